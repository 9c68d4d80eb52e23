/*
 * Builds, sends and unpacks the messages that other code exchanges with a character's armory. A
 * message has an argument slot and a result slot, and the functions at the end read or fill them
 * with the types the senders here use, so both sides must change together. Larger payloads travel
 * as pointers to the sender's data, which works because the message is delivered before the sender
 * returns; the posted melee attack carries its payload by value instead. Some queries answer
 * through the result slot, others through the handled status alone.
 */
#include "engine/entity/messages/KyArmoryMessage.h"

#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/messages/KyMessageSendUtils.h"

using namespace KyMessageSendUtils;

namespace
{
// The ids are hashes of the exact texts, and some have a dot after "Armory" while others do not. A
// receiver must hash the identical spelling to recognise the message.
constexpr uint32_t kMsgChangeGrenade = KyHash::Compute("Armory.ChangeGrenade");
constexpr uint32_t kMsgQueryAttackFlag = KyHash::Compute("ArmoryQueryAttackFlag");
constexpr uint32_t kMsgQueryRecoverHealthModifiers = KyHash::Compute("Armory.QueryRecoverHealthModifiers");
constexpr uint32_t kMsgCanRequestShoot = KyHash::Compute("CanRequestShoot");
constexpr uint32_t kMsgCancelShoot = KyHash::Compute("Armory.CancelShoot");
constexpr uint32_t kMsgEndMeleeSweepAttack = KyHash::Compute("ArmoryEndMeleeSweepAttack");
constexpr uint32_t kMsgEndExpirationMeleeSweepAttack = KyHash::Compute("ArmoryEndExpirationMeleeSweepAttack");
constexpr uint32_t kMsgGetAiFireDistance = KyHash::Compute("GetAiFireDistance");
constexpr uint32_t kMsgGetMaxFireCooldown = KyHash::Compute("GetMaxFireCooldown");
constexpr uint32_t kMsgQueryMuzzlePosition = KyHash::Compute("Armory.QueryMuzzlePosition");
constexpr uint32_t kMsgGenerateDirectMeleeAttack = KyHash::Compute("Armory.GenerateDirectMeleeAttack");
constexpr uint32_t kMsgRequestMeleeSweepAttack = KyHash::Compute("ArmoryRequestMeleeSweepAttack");
constexpr uint32_t kMsgRequestStopBurstFire = KyHash::Compute("RequestStopBurstFire");
constexpr uint32_t kMsgIsCooldownReady = KyHash::Compute("ArmoryIsCooldownReady");
constexpr uint32_t kMsgIsFiringComplete = KyHash::Compute("ArmoryIsFiringComplete");

void SendPlain(uint32_t id, const KyEntityHandle& sender, const KyEntityHandle& target)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return;
    KyEntityMessage message(id);
    MarkOwn(message, sender, target);
    manager->SendMsg(target, message);
}

// A query whose answer the receiver (the armory) writes into the result; the manager is
// created when missing.
template <class T>
T AskResult(uint32_t id, const KyEntityHandle& sender, const KyEntityHandle& target)
{
    // Tested before GetInstance, so a null target does not create the manager.
    if (target.IsNull())
        return T{};
    KyEntityMessage message(id);
    MarkOwn(message, sender, target);
    // The result is read only from a handled message; otherwise the caller gets the zero value of
    // T, which is false for CanRequestShoot and 0 for the distance and cooldown.
    if (!IsHandled(KyEntityMgr::GetInstance()->SendMsg(target, message)))
        return T{};
    return message.GetResult<T>();
}

// The weapon queries: marked as own when the component's owner is the target.
int32_t SendFromComponent(KyEntityMessage& message, const KyComponentBase* component, const KyEntityHandle& target)
{
    if (target.IsNull())
        return kMsgResultUnresolved;
    const KyEntity* owner = component != nullptr ? component->GetEntity() : nullptr;
    // Without a component, or with one that has no entity, the message still goes out, only
    // unmarked.
    if (owner != nullptr)
        MarkOwn(message, owner->GetHandle(), target);
    return KyEntityMgr::GetInstance()->SendMsg(target, message);
}

void SendSweep(const KyEntityHandle& target, const char* attackName, const Math::KyVector2& start,
               const Math::KyVector2& end, float extraDamage, bool blockTest, float expiry,
               KyArmoryMessage::tMeleeSweepAttackProxyInfo* proxy)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr || attackName == nullptr)
        return;
    // Lives on this stack frame, as does the proxy of the overload that has one. A receiver that
    // needs the data after handling the message must copy it.
    KyArmoryMessage::tMeleeSweepAttackInfo info{attackName, start, end, extraDamage, blockTest, expiry};
    KyEntityMessage message(kMsgRequestMeleeSweepAttack);
    message.SetArgument(&info);
    // The result slot carries input here, not an answer. The overload without a proxy passes null,
    // and GetMeleeSweepAttackProxyInfo then returns null.
    message.SetResult(proxy);
    manager->SendMsg(target, message);
}
}  // namespace

namespace KyArmoryMessage
{
KyEntityMessage& MakeChangeGrenade(KyEntityMessage& message, const KyStringFixed<64>* grenadeName)
{
    // Assigning a new message discards whatever the caller's message held before.
    message = KyEntityMessage(kMsgChangeGrenade);
    message.SetArgument(grenadeName);
    return message;
}

void ChangeGrenade(const KyEntityHandle& target, const KyStringFixed<64>* grenadeName)
{
    KyEntityMgr* manager = ManagerForValid(target);
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgChangeGrenade);
    MakeChangeGrenade(message, grenadeName);
    // Sent at once because the message holds only a pointer to the caller's name, which need not
    // outlive this call.
    manager->SendMsg(target, message);
}

KyEntityMessage& MakeQueryAttackFlag(KyEntityMessage& message)
{
    message = KyEntityMessage(kMsgQueryAttackFlag);
    return message;
}

KyEntityMessage& MakeQueryRecoverHealthModifiers(KyEntityMessage& message)
{
    message = KyEntityMessage(kMsgQueryRecoverHealthModifiers);
    // Both slots are outputs of this query. Presetting them to 0 makes GetRecoverHealthModifiers
    // return {0, 0} when nobody answers, and fixes float as the type to read.
    message.SetArgument(0.0f);
    message.SetResult(0.0f);
    return message;
}

bool CanRequestShoot(const KyEntityHandle& sender, const KyEntityHandle& target)
{
    return AskResult<bool>(kMsgCanRequestShoot, sender, target);
}

float GetAiFireDistance(const KyEntityHandle& sender, const KyEntityHandle& target)
{
    return AskResult<float>(kMsgGetAiFireDistance, sender, target);
}

float GetMaxFireCooldown(const KyEntityHandle& sender, const KyEntityHandle& target)
{
    return AskResult<float>(kMsgGetMaxFireCooldown, sender, target);
}

void CancelShoot(const KyEntityHandle& target)
{
    KyEntityMgr* manager = ManagerForValid(target);
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgCancelShoot);
    // The message has no payload, so a delayed delivery has no pointer that could go stale.
    SendOrPostInWorldTick(*manager, target, message);
}

void EndMeleeSweepAttack(const KyEntityHandle& sender, const KyEntityHandle& target)
{
    SendPlain(kMsgEndMeleeSweepAttack, sender, target);
}

void EndExpirationMeleeSweepAttack(const KyEntityHandle& sender, const KyEntityHandle& target)
{
    SendPlain(kMsgEndExpirationMeleeSweepAttack, sender, target);
}

void EndMeleeSweepAttack(const KyEntityHandle& sender, const KyEntityHandle& target, float expiry)
{
    // Takes the same kind of expiry as RequestMeleeSweepAttack: 0.5 sends the message for expiring
    // sweeps, while 0 sends the plain one.
    SendPlain(expiry > 0.0f ? kMsgEndExpirationMeleeSweepAttack : kMsgEndMeleeSweepAttack, sender, target);
}

bool QueryMuzzlePosition(const KyEntityHandle& target, uint32_t gunNameHash, int32_t muzzleIndex,
                         Math::KyVector2* position)
{
    KyEntityMgr* manager = ManagerForValid(target);
    if (manager == nullptr || gunNameHash == kInvalidGunNameHash)
        return false;
    tQueryMuzzleInfo info{gunNameHash, muzzleIndex};
    KyEntityMessage message(kMsgQueryMuzzlePosition);
    message.SetArgument(&info);
    // The receiver writes through this pointer with SetMuzzlePositionAnswer, which skips a null
    // one. When the checks above refuse the query, the position is left untouched.
    message.SetResult(position);
    return IsHandled(manager->SendMsg(target, message));
}

void PostGenerateDirectMeleeAttack(const KyEntityHandle& target, const KyEntityHandle& victim,
                                   uint32_t attackNameHash, float extraDamage)
{
    KyEntityMgr* manager = ManagerForSlot(target);
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgGenerateDirectMeleeAttack);
    // The struct goes in by value because a posted message is delivered after this function has
    // returned, when a pointer to a local would dangle.
    message.SetArgument(tMeleeDirectAttackInfo{victim, attackNameHash, extraDamage});
    manager->PostMsg(target, message);
}

void RequestMeleeSweepAttack(const KyEntityHandle& target, const char* attackName, const Math::KyVector2& start,
                             const Math::KyVector2& end, float extraDamage, bool blockTest, float expiry)
{
    SendSweep(target, attackName, start, end, extraDamage, blockTest, expiry, nullptr);
}

void RequestMeleeSweepAttack(const KyEntityHandle& target, const char* attackName, const Math::KyVector2& start,
                             const Math::KyVector2& end, float extraDamage, bool blockTest, float expiry,
                             const KyEntityHandle& proxyAttacker, int32_t attackFlag)
{
    tMeleeSweepAttackProxyInfo proxy{proxyAttacker, attackFlag};
    // The proxy is a local whose address goes into the message; SendSweep delivers it before
    // returning, so it is still alive when read.
    SendSweep(target, attackName, start, end, extraDamage, blockTest, expiry, &proxy);
}

void RequestStopBurstFire(const KyComponentBase* component, const KyEntityHandle& target)
{
    KyEntityMessage message(kMsgRequestStopBurstFire);
    SendFromComponent(message, component, target);
}

bool IsCooldownReady(const KyComponentBase* component, const KyEntityHandle& target,
                     const KyStringFixed<64>& weaponName)
{
    KyEntityMessage message(kMsgIsCooldownReady);
    // The name is stored by value here, while IsFiringComplete stores a pointer to one. The
    // receiver has to read each with the matching type.
    message.SetArgument(weaponName);
    // The handled status is the whole answer; no result is read.
    return IsHandled(SendFromComponent(message, component, target));
}

bool IsFiringComplete(const KyComponentBase* component, const KyEntityHandle& target)
{
    return IsFiringComplete(component, target, KyStringFixed<64>());
}

bool IsFiringComplete(const KyComponentBase* component, const KyEntityHandle& target,
                      const KyStringFixed<64>& weaponName)
{
    // The message carries a non-const pointer, so it points to a copy and the caller's name stays
    // out of the receiver's reach.
    KyStringFixed<64> name = weaponName;
    KyEntityMessage message(kMsgIsFiringComplete);
    message.SetArgument(&name);
    return IsHandled(SendFromComponent(message, component, target));
}

uint16_t GetAttackFlag(const KyEntityMessage& message) { return message.GetArgument<uint16_t>(); }
uint16_t GetAttackCollisionCategory(const KyEntityMessage& message) { return message.GetResult<uint16_t>(); }

void SetAttackFlagAnswer(uint16_t flag, uint16_t category, KyEntityMessage& message)
{
    // The answer fills both slots, so the argument slot is an output here as well. GetAttackFlag
    // and GetAttackCollisionCategory read them back as the same 16-bit type.
    message.SetArgument(flag);
    message.SetResult(category);
}

std::pair<float, float> GetRecoverHealthModifiers(const KyEntityMessage& message)
{
    return {message.GetArgument<float>(), message.GetResult<float>()};
}

KyStringFixed<64> GetChangeGrenadeName(const KyEntityMessage& message)
{
    // A null name pointer, which ChangeGrenade passes on unchecked, reads as an empty name.
    const KyStringFixed<64>* name = message.GetArgument<const KyStringFixed<64>*>();
    return name != nullptr ? *name : KyStringFixed<64>();
}

tMeleeDirectAttackInfo GetMeleeDirectAttackInfo(const KyEntityMessage& message)
{
    // Returns a copy, unlike the sweep and muzzle getters below, whose pointers lead into the
    // sender's stack and hold only while the message is being handled.
    return message.GetArgument<tMeleeDirectAttackInfo>();
}

tMeleeSweepAttackInfo* GetMeleeSweepAttackInfo(const KyEntityMessage& message)
{
    return message.GetArgument<tMeleeSweepAttackInfo*>();
}

tMeleeSweepAttackProxyInfo* GetMeleeSweepAttackProxyInfo(const KyEntityMessage& message)
{
    return message.GetResult<tMeleeSweepAttackProxyInfo*>();
}

tQueryMuzzleInfo* GetQueryMuzzleInfo(const KyEntityMessage& message)
{
    return message.GetArgument<tQueryMuzzleInfo*>();
}

void SetMuzzlePositionAnswer(const Math::KyVector2& position, KyEntityMessage& message)
{
    // The asker owns the vector, so the answer goes through its pointer and the slot itself stays
    // unchanged.
    if (Math::KyVector2* out = message.GetResult<Math::KyVector2*>())
        *out = position;
}

int32_t GetWeaponSourceType(const KyEntityMessage& message) { return message.GetArgument<int32_t>(); }

void SetWeaponIdAnswer(const KyStringFixed<64>& weaponId, KyEntityMessage& message)
{
    KyStringFixed<64>* out = message.GetResult<KyStringFixed<64>*>();
    if (out != nullptr && out != &weaponId)
        *out = weaponId;
}
}  // namespace KyArmoryMessage
