/*
 * Publishes statistics events to the entity manager's message subscribers and gives those
 * subscribers typed access to the payload. Each sender fills a record on its stack, puts a pointer
 * to it in the message and sends; without an entity manager the event is dropped. The matching
 * reader checks the message id before it interprets the argument, so one handler can try the
 * readers in turn.
 */
#include "game/online/KyUpdateStatsMessage.h"

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace
{
constexpr uint32_t kMsgUpdateStatsDeath = KyHash::Compute("UpdateStatsDeath");
constexpr uint32_t kMsgUpdateStatsHealthChange = KyHash::Compute("UpdateStatsHealthChange");
constexpr uint32_t kMsgUpdateStatsArmorDamage = KyHash::Compute("UpdateStatsArmorDamage");
}  // namespace

namespace KyUpdateStatsMessage
{
void Death(const KyEntityHandle& killer, const KyEntityHandle* assists, int32_t assistCount, uint32_t damageName,
           int32_t deathKind, const KyEntityHandle& dying)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return;
    // Filled by position, so the values must follow the order of the fields in tDeathInfo. The
    // assists array is borrowed, not copied: the caller's array has to stay alive through the
    // send, and a subscriber that needs it later must copy assistCount entries.
    tDeathInfo info{killer, assists, assistCount, damageName, deathKind, dying};
    KyEntityMessage message(kMsgUpdateStatsDeath);
    message.SetArgument(&info);
    manager->SendMsgToSubscribers(message);
}

void HealthChange(const KyEntityHandle& source, const KyEntityHandle& changed, float oldHealth, float newHealth,
                  float maxHealth)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return;
    // Both values travel, not their difference: a drop from 80 to 55 arrives as 80 and 55.
    const tHealthChangeInfo info{source, changed, oldHealth, newHealth, maxHealth};
    KyEntityMessage message(kMsgUpdateStatsHealthChange);
    message.SetArgument<const tHealthChangeInfo*>(&info);
    manager->SendMsgToSubscribers(message);
}

void ArmorDamage(const KyEntityHandle& first, const KyEntityHandle& second, float amount, bool flag)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return;
    const tArmorDamageInfo info{first, second, amount, flag};
    KyEntityMessage message(kMsgUpdateStatsArmorDamage);
    message.SetArgument<const tArmorDamageInfo*>(&info);
    manager->SendMsgToSubscribers(message);
}

const tDeathInfo* ReadDeath(const KyEntityMessage& message)
{
    // Asks for the same pointer type that Death stored, here without const unlike the other two
    // pairs; change both ends together.
    return message.GetId() == kMsgUpdateStatsDeath ? message.GetArgument<tDeathInfo*>() : nullptr;
}

const tHealthChangeInfo* ReadHealthChange(const KyEntityMessage& message)
{
    return message.GetId() == kMsgUpdateStatsHealthChange ? message.GetArgument<const tHealthChangeInfo*>() : nullptr;
}

const tArmorDamageInfo* ReadArmorDamage(const KyEntityMessage& message)
{
    return message.GetId() == kMsgUpdateStatsArmorDamage ? message.GetArgument<const tArmorDamageInfo*>() : nullptr;
}
}  // namespace KyUpdateStatsMessage
