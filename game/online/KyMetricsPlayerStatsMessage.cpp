/*
 * Turns gameplay events into entity messages and sends them to the subscribers of KyEntityMgr.
 * Each public function hashes a fixed name into the message id and mostly hands over to a small
 * helper that checks the player, fills the message and sends it. Reports about a player handle
 * usually carry the player index as argument and the value, if there is one, as result; broadcasts
 * put their data in the argument. Larger data travels as a pointer to a local or to the caller's
 * object, so a receiver must not keep that pointer after the call. One function works the other
 * way and reads an answer back from its message.
 */
#include "game/online/KyMetricsPlayerStatsMessage.h"

#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/KyDamageMessage.h"
#include "game/online/KyPlayerCharacterQueries.h"

namespace
{
using namespace KyMetricsPlayerStatsMessage;
using namespace KyMetricsPlayerStatsMessageDefs;

// How much a report asks of its player before it goes out.
enum class Guard
{
    // With this guard a report still goes out when the entity has no player index, and its
    // argument is then negative.
    HandleSet,  // the player handle names a slot
    Index,      // and the entity has a player index
};

// The manager to report through, and the reporting player's index; null when
// the guard refuses.
KyEntityMgr* ManagerForPlayer(const KyEntityHandle& player, Guard guard, int32_t& playerIndex)
{
    // A missing manager ends the report quietly here, whereas ReportForIndex and Broadcast create
    // one.
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr || player.IsNull())
        return nullptr;
    // Written only after the manager and handle tests passed; the callers set -1 beforehand and
    // use the index only when they get a manager.
    playerIndex = KyGameEntityUtils::GetPlayerIndex(player);
    if (guard == Guard::Index && playerIndex < 0)
        return nullptr;
    return manager;
}

// A report of one player with no value.
void Report(uint32_t id, const KyEntityHandle& player, Guard guard)
{
    int32_t playerIndex = -1;
    KyEntityMgr* manager = ManagerForPlayer(player, guard, playerIndex);
    if (manager == nullptr)
        return;
    KyEntityMessage message(id);
    message.SetArgument(playerIndex);
    manager->SendMsgToSubscribers(message);
}

// A report of one player with a value in the result.
template <class T>
void Report(uint32_t id, const KyEntityHandle& player, Guard guard, const T& value)
{
    int32_t playerIndex = -1;
    KyEntityMgr* manager = ManagerForPlayer(player, guard, playerIndex);
    if (manager == nullptr)
        return;
    KyEntityMessage message(id);
    message.SetArgument(playerIndex);
    // T comes from the caller's value. A call with &data makes T a pointer, so the message then
    // holds an address and not the data.
    message.SetResult<T>(value);
    manager->SendMsgToSubscribers(message);
}

// A heal of a player, reported only when something was asked for.
template <class T>
void ReportHeal(uint32_t id, const KyEntityHandle& player, float requested, const T& value)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative amounts.
    if (!(requested > 0.0f))
        return;
    Report(id, player, Guard::Index, value);
}

// A report with the player index given by the caller; the manager is created
// when missing.
template <class T>
void ReportForIndex(uint32_t id, int32_t playerIndex, const T& value)
{
    // The index is not checked, so a negative one is sent as it is.
    KyEntityMessage message(id);
    message.SetArgument(playerIndex);
    message.SetResult<T>(value);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
}

// Here the argument slot holds the data itself; no player index is sent and no result is set.
template <class T>
void Broadcast(uint32_t id, const T& argument)
{
    KyEntityMessage message(id);
    message.SetArgument<T>(argument);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
}

// The spelling of the name is the link to the subscribers: one changed letter gives another id,
// and they would no longer get the message.
constexpr uint32_t Id(const char* name) { return KyHash::Compute(name); }
}  // namespace

namespace KyMetricsPlayerStatsMessage
{
void ArmorBreak(const KyEntityHandle& player) { Report(Id("PlayerStatsArmorBreak"), player, Guard::HandleSet); }
// The count goes out as an unsigned int result in a single message, not as one message per bullet.
void BulletDodged(const KyEntityHandle& player, unsigned int count)
{
    Report(Id("PlayerStatsBulletDodged"), player, Guard::HandleSet, count);
}
void Dig(const KyEntityHandle& player) { Report(Id("PlayerStatsDig"), player, Guard::HandleSet); }
void DigTime(const KyEntityHandle& player, float seconds)
{
    Report(Id("PlayerStatsDigTime"), player, Guard::HandleSet, seconds);
}
void Dive(const KyEntityHandle& player) { Report(Id("PlayerStatsDive"), player, Guard::HandleSet); }
void HeartCollected(const KyEntityHandle& player)
{
    Report(Id("PlayerStatsHeartCollected"), player, Guard::HandleSet);
}
void Jump(const KyEntityHandle& player, bool flag) { Report(Id("PlayerStatsJump"), player, Guard::HandleSet, flag); }
void LootCollected(const KyEntityHandle& player) { Report(Id("PlayerStatsLootCollected"), player, Guard::HandleSet); }
void MoveAction(const KyEntityHandle& player) { Report(Id("PlayerStatsMoveAction"), player, Guard::HandleSet); }
void ObjectiveCompleted(const KyEntityHandle& player)
{
    Report(Id("PlayerStatsObjectiveCompleted"), player, Guard::HandleSet);
}
// This id has no "Stats" in its name, unlike its neighbours; subscribers must use the same
// spelling.
void PlayerExtracted(const KyEntityHandle& player) { Report(Id("PlayerExtracted"), player, Guard::HandleSet); }
void Revived(const KyEntityHandle& player) { Report(Id("PlayerStatsRevived"), player, Guard::HandleSet); }
void Roll(const KyEntityHandle& player) { Report(Id("PlayerStatsRoll"), player, Guard::HandleSet); }
void Torpedo(const KyEntityHandle& player) { Report(Id("PlayerStatsTorpedo"), player, Guard::HandleSet); }

void PlayerHealthReported(const KyEntityHandle& player, float time, float health, float maximumHealth)
{
    // Lives on this stack frame and is sent by address, so it is gone once this function returns.
    tPlayerHealthData data{time, health, maximumHealth};
    Report(Id("PlayerStatsPlayerHealthReported"), player, Guard::HandleSet, &data);
}

void Death(const KyEntityHandle& player, const tDeathInfo& info, const KyEntityHandle* damagers, int32_t count)
{
    // Needed only for the guard call. The message carries the death info in the argument slot
    // where other player reports carry the index.
    int32_t playerIndex = -1;
    KyEntityMgr* manager = ManagerForPlayer(player, Guard::HandleSet, playerIndex);
    if (manager == nullptr)
        return;
    // A local copy gives subscribers a pointer that is not const, while anything they change in it
    // does not reach the caller's info.
    tDeathInfo copy = info;
    // A null list gets a count of 0 whatever the caller passed, so the count never promises
    // entries that are not there. The array itself stays the caller's and is not copied.
    DeathData data{damagers, damagers != nullptr ? count : 0};
    KyEntityMessage message(Id("PlayerStatsDeath"));
    message.SetArgument(&copy);
    message.SetResult(&data);
    manager->SendMsgToSubscribers(message);
}

// Needs a player index of 0 or more, so shots of entities that are not players send nothing.
void BasicShot(const KyEntityHandle& player, bool flag) { Report(Id("PlayerStatsBasicShot"), player, Guard::Index, flag); }
void ChargeShot(const KyEntityHandle& player) { Report(Id("PlayerStatsChargeShot"), player, Guard::Index); }
void ModifierDamageDefendedTriggered(const KyEntityHandle& player, float amount)
{
    Report(Id("PlayerModifierDamageDefendedTriggered"), player, Guard::Index, amount);
}
void DamageShielded(const KyEntityHandle& player, float amount)
{
    Report(Id("PlayerStatsDamageShielded"), player, Guard::Index, amount);
}
void DeflectTriggered(const KyEntityHandle& player, float value)
{
    Report(Id("PlayerStatsDeflectTriggered"), player, Guard::Index, value);
}

// The amount is both the test and the value sent: 0 sends nothing, 2.5 sends 2.5.
void ModifierRegenTriggered(const KyEntityHandle& player, float amount)
{
    ReportHeal(Id("PlayerModifierRegenTriggered"), player, amount, amount);
}
void RegenMedicGrenadeTriggered(const KyEntityHandle& player, float amount)
{
    ReportHeal(Id("PlayerStatsRegenMedicGrenadeTriggered"), player, amount, amount);
}
void RegenTriggered(const KyEntityHandle& player, float amount)
{
    ReportHeal(Id("PlayerStatsRegenTriggered"), player, amount, amount);
}
// The test is on what was requested, not on what was healed: healed 0 of requested 12 is still
// reported, with both numbers in the info.
void LifestealTriggered(const KyEntityHandle& player, float healed, float requested)
{
    const tAbilityHealInfo info{healed, requested};
    ReportHeal(Id("PlayerStatsLifestealTriggered"), player, requested, &info);
}
void ReplenishLifeTriggered(const KyEntityHandle& player, float healed, float requested)
{
    const tAbilityHealInfo info{healed, requested};
    ReportHeal(Id("PlayerStatsReplenishLifeTriggered"), player, requested, &info);
}

void JuiceAcquired(const KyEntityHandle& player, float previousTotal, float gained, float timeStep)
{
    // Drops steps of zero or negative length, and NaN, so receivers can divide by the time step.
    if (!(timeStep > 0.0f))
        return;
    const tJuiceValues values{previousTotal, gained, timeStep};
    Report(Id("PlayerStatsJuiceAcquired"), player, Guard::Index, &values);
}

void InformControlStyle(int32_t playerIndex, uint8_t value1, uint8_t value2)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return;
    // Both bytes travel together in one result, by address. The player index is sent without a
    // check.
    InformControlStyleData data{value1, value2};
    KyEntityMessage message(Id("PlayerStatsInformControlStyle"));
    message.SetArgument(playerIndex);
    message.SetResult(&data);
    manager->SendMsgToSubscribers(message);
}

void InformBossSpawned()
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return;
    // Carries neither argument nor result; the id alone is the news.
    KyEntityMessage message(Id("PlayerStatsInformBossSpawned"));
    manager->SendMsgToSubscribers(message);
}

// Only the pointer to the name is put in the message, so the text has to stay valid during the
// call.
void AchievementUnlocked(int32_t playerIndex, const char* name)
{
    ReportForIndex(Id("PlayerStatsAchievementUnlocked"), playerIndex, name);
}
void ItemSold(int32_t playerIndex, uint64_t amount) { ReportForIndex(Id("PlayerStatsItemSold"), playerIndex, amount); }
void MothershipItemPurchased(int32_t playerIndex, const tMothershipPurchaseInfo& purchase)
{
    ReportForIndex(Id("PlayerStatsMothershipItemPurchased"), playerIndex, &purchase);
}

void NonStandardDeath(int32_t breaker, uint32_t damagers, const KyHash* shieldName, KyHash attackName)
{
    // A null shield name becomes a default KyHash, so receivers get a value in every case. The
    // damage source is always the unknown one here.
    const tNonStandardDeathInfo info{breaker, damagers, shieldName != nullptr ? *shieldName : KyHash(), attackName,
                                     kDamageSourceUnknown};
    Broadcast(Id("PlayerStatsNonStandardDeath"), &info);
}

void DamageTaken(float damageTaken, const KyDamageMessage::tApplyDamageInfo& hit)
{
    // The damage is replaced in a copy, leaving the caller's hit as it was. For a hit of 50 with
    // damageTaken 30, subscribers see 30 and the other fields unchanged.
    KyDamageMessage::tApplyDamageInfo copy = hit;
    copy.damage = damageTaken;
    Broadcast(Id("PlayerStatsDamageTaken"), &copy);
}

void DuvevRidingOtherDuvevReported(const KyEntityHandle& mount, const KyEntityHandle& rider, float time)
{
    // Passed as the struct itself, not as a pointer like most of the other structs here.
    Broadcast(Id("DuvevRidingOtherDuvevReported"), DuvevRidingOtherDuvevData{mount, rider, time});
}

// The argument type is a pointer to const here, while the joined message below carries a plain
// pointer.
void PlayerDroppedDuringLevel(const KyGameUserBase* user) { Broadcast(Id("PlayerDroppedDuringLevel"), user); }
void PlayerJoinedDuringLevel(KyGameUserBase* user) { Broadcast(Id("PlayerJoinedDuringLevel"), user); }

void GuideMenuOpened()
{
    KyEntityMessage message(Id("PlayerStatsGuideMenuOpened"));
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
}

float RequestAggressionLevel()
{
    KyEntityMessage message(Id("PlayerStatsRequestAggressionLevel"));
    // The answer if no subscriber writes one. Subscribers reply by overwriting this argument, so
    // it has to be set before sending and read from the same message afterwards; with several
    // replies the last one written counts.
    message.SetArgument(0.0f);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
    return message.GetArgument<float>();
}
}  // namespace KyMetricsPlayerStatsMessage
