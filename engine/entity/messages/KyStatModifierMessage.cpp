/*
 * Sends stat changes to one target, with every public function ending in the same local Send,
 * which differs only by message id, apply value and flag. The pointer forms let the caller choose
 * between tracked and not tracked, while the reference forms choose by the modifier's stat. A
 * change must be removed by the same route it was added by, or it is taken from the other set of
 * sums.
 */
#include "engine/entity/messages/KyStatModifierMessage.h"

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace
{
constexpr uint32_t kMsgApplyStatModifier = KyHash::Compute("ApplyStatModifier");
constexpr uint32_t kMsgApplyStatModifierNotTracked = KyHash::Compute("ApplyStatModifierNotTracked");
constexpr KyHash kStatDeflectChance("deltadeflectchance");
constexpr KyHash kStatHealthRegenRate("deltahealthregenrate");

int32_t Send(uint32_t id, const KyEntityHandle& target, const KyStatModifier* modifier, bool apply, bool own)
{
    KyEntityMessage message(id);
    // Only the pointer travels and it is not checked here, so the modifier must stay alive until
    // the call returns.
    message.SetArgument(modifier);
    message.SetResult(apply);
    if (own)
        message.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
    return KyEntityMgr::GetInstance()->SendMsg(target, message);
}

// Add and Remove both ask this one function, which keeps the two directions on the same route for
// a given stat.
bool IsUntrackedStat(const KyStatModifier& modifier)
{
    return modifier.stat == kStatDeflectChance.GetValue() || modifier.stat == kStatHealthRegenRate.GetValue();
}
}  // namespace

namespace KyStatModifierMessage
{
int32_t Apply(const KyEntityHandle& target, const KyStatModifier* modifier, bool apply, bool fromOwnComponent)
{
    return Send(kMsgApplyStatModifier, target, modifier, apply, fromOwnComponent);
}
int32_t Add(const KyEntityHandle& target, const KyStatModifier* modifier)
{
    return Send(kMsgApplyStatModifier, target, modifier, true, false);
}
int32_t Remove(const KyEntityHandle& target, const KyStatModifier* modifier)
{
    return Send(kMsgApplyStatModifier, target, modifier, false, false);
}
int32_t AddNotTracked(const KyEntityHandle& target, const KyStatModifier* modifier)
{
    return Send(kMsgApplyStatModifierNotTracked, target, modifier, true, false);
}
int32_t RemoveNotTracked(const KyEntityHandle& target, const KyStatModifier* modifier)
{
    return Send(kMsgApplyStatModifierNotTracked, target, modifier, false, false);
}
int32_t Add(const KyEntityHandle& target, const KyStatModifier& modifier)
{
    // Taking the address selects the pointer overload of Add, so this does not call itself.
    return IsUntrackedStat(modifier) ? AddNotTracked(target, &modifier) : Add(target, &modifier);
}
int32_t Remove(const KyEntityHandle& target, const KyStatModifier& modifier)
{
    return IsUntrackedStat(modifier) ? RemoveNotTracked(target, &modifier) : Remove(target, &modifier);
}
}  // namespace KyStatModifierMessage
