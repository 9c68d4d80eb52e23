// The entity messages that fill the running metrics records.
#include <algorithm>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/input/KyGameUserBase.h"
#include "game/online/KyDamageMessage.h"
#include "game/online/KyUpdateStatsMessage.h"
#include "game/online/KyMetricsPlayerStatsMessage.h"
#include "game/online/KyPlayerCharacterQueries.h"
#include "game/online/IKyMetricsGameLink.h"
#include "game/online/KyMetricsManager.h"
#include "game/online/KyMetricsManager_local.h"

namespace KyMetricsMessages
{
using namespace KyMetricsPlayerStatsMessage;
using namespace KyMetricsPlayerStatsMessageDefs;

// Being constexpr, this lets the table below be hashed while compiling, so matching a message at
// run time compares plain integers and touches no strings.
constexpr uint32_t H(const char* name) { return KyHash::Compute(name); }

// In the order the handler compares them.
constexpr uint32_t kIds[] = {
    H("PlayerStatsMoveAction"),
    H("PlayerStatsJump"),
    H("PlayerStatsRoll"),
    H("PlayerStatsDive"),
    H("PlayerStatsDig"),
    H("PlayerStatsDigTime"),
    H("PlayerStatsTorpedo"),
    H("PlayerStatsBulletDodged"),
    H("PlayerStatsChargeShot"),
    H("PlayerStatsBasicShot"),
    H("PlayerStatsDamageTaken"),
    H("CharacterChangeWeaponMetrics"),
    H("PlayerStatsLifestealTriggered"),
    H("PlayerStatsReplenishLifeTriggered"),
    H("PlayerStatsRegenTriggered"),
    H("PlayerStatsRegenMedicGrenadeTriggered"),
    H("PlayerModifierRegenTriggered"),
    H("PlayerStatsJuiceAcquired"),
    H("PlayerStatsDeflectTriggered"),
    H("PlayerModifierDamageDefendedTriggered"),
    H("PlayerStatsDamageShielded"),
    H("PlayerStatsDeath"),
    H("PlayerStatsRevived"),
    H("PlayerStatsRevivedOther"),
    H("PlayerStatsLootCollected"),
    H("PlayerStatsHeartCollected"),
    H("PlayerStatsObjectiveCompleted"),
    H("PlayerStatsInformControlStyle"),
    H("PlayerJoinedDuringLevel"),
    H("PlayerDroppedDuringLevel"),
    H("InformEndCurrentObjective"),
    H("PlayerStatsInformBossSpawned"),
    H("PlayerStatsItemSold"),
    H("InformAbilityActivated"),
    H("UpdateStatsDeath"),
    H("PlayerStatsPlayerHealthReported"),
    H("PlayerExtracted"),
    H("InformIntelAcquired"),
    H("DuvevRidingOtherDuvevReported"),
    H("PlayerStatsRobotDeathHappened"),
    H("PlayerStatsFlyerDeathHappened"),
    H("PlayerStatsPropDeathHappened"),
    H("PlayerStatsCoinsCollected"),
    H("PlayerStatsArmorBreak"),
    H("PlayerStatsMothershipItemPurchased"),
    H("PlayerStatsAchievementUnlocked"),
    H("PlayerStatsNonStandardDeath"),
    H("PlayerStatsGuideMenuOpened"),
};
// The 48 is repeated in Index, and the position of each id is the case number in HandleMessage.
// Inserting or moving an id shifts the cases after it, so the table, the slot ranges and the
// switch must change together.
static_assert(sizeof(kIds) / sizeof(kIds[0]) == 48);

// Turns a message id into its position in kIds, the number HandleMessage switches on; -1 for an id
// that is not in the table.
int32_t Index(uint32_t id)
{
    for (int32_t i = 0; i < 48; ++i)
        if (kIds[i] == id)
            return i;
    // The caller tests for a negative index before it works out a slot or reads a value from the
    // message.
    return -1;
}

// Guards each use of a slot as an index or shift count. A slot of -1, which stands for no player
// here, fails the first test.
bool InRange(int32_t slot) { return slot >= 0 && slot < KyMetricsManager::kMaxPlayers; }

// A null handle gives -1 without a lookup. Other results are passed on unchecked, so callers test
// them with InRange before indexing the player records.
int32_t SlotOf(const KyEntityHandle& handle) { return handle.IsNull() ? -1 : KyGameEntityUtils::GetPlayerIndex(handle); }

// The slot an entity answers to "QueryUserIndex"; -1 without an answer.
int32_t QueryUserIndex(const KyEntityHandle& handle)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || handle.IsNull())
        return -1;
    // The player control answers through the pointer it is given.
    int32_t slot = -1;
    // The message carries the address of a local variable, so the receiver has to write its answer
    // before SendMsg returns. A receiver that handles the message without writing leaves -1 in
    // place.
    KyEntityMessage message(H("QueryUserIndex"));
    message.SetArgument<int32_t*>(&slot);
    if (entities->SendMsg(handle, message) != kMsgResultHandled)
        return -1;
    return slot;
}

// A kill counted for the killer by damage source.
void CountKill(KyPlayerMetrics& killer, int32_t source, bool currentGun)
{
    // Sources 1, 2 and 6 share one counter and 4 and 7 another, while source 5 is split by whether
    // the current gun made the kill. Sources without a case, such as 8, raise no counter here.
    switch (source)
    {
    case 1:
    case 2:
    case 6:
        ++killer.killsSource126;
        break;
    case 3:
        ++killer.killsSource3;
        break;
    case 4:
    case 7:
        ++killer.killsSource47;
        break;
    case 5:
        ++(currentGun ? killer.killsSource5CurrentGun : killer.killsSource5OtherGun);
        break;
    case 9:
        ++killer.killsSource9;
        break;
    default:
        break;
    }
}
}  // namespace KyMetricsMessages

// Registers the receiver for each id in kIds. Without a receiver or an entity manager nothing is
// registered and no error is reported, so both must exist before the call.
void KyMetricsManager::SubscribeMessages()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (m_receiver == nullptr || entities == nullptr)
        return;
    for (uint32_t id : KyMetricsMessages::kIds)
        entities->SubscribeToMsg(m_receiver->GetHandle(), id);
}

// Walks the same table as SubscribeMessages, so an id added there is also released here. It needs
// the receiver that was subscribed, because its handle identifies the subscription.
void KyMetricsManager::UnsubscribeMessages()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (m_receiver == nullptr || entities == nullptr)
        return;
    for (uint32_t id : KyMetricsMessages::kIds)
        entities->UnSubscribeToMsg(m_receiver->GetHandle(), id);
}

// Finds the message's position in the table, reads the player slot where the message has one, then
// updates the matching record. The literal results differ by case when a report cannot be used:
// some return 1 regardless, others 0 or 2, so keep the value of the case being edited.
int32_t KyMetricsManager::HandleMessage(KyEntityMessage& message)
{
    using namespace KyMetricsMessages;
    const int32_t index = Index(message.GetId());
    if (index < 0)
        return kMsgResultNotHandled;
    // Most reports name a slot in their first value.
    const bool carriesSlot = index <= 9 || (index >= 12 && index <= 20) || (index >= 22 && index <= 27) ||
                             index == 32 || index == 35 || index == 36 || (index >= 43 && index <= 45);
    // Cases outside these ranges carry a pointer, a handle or another value first, which must not
    // be read as a slot. A new message that starts with a slot has to be added to the ranges, or p
    // stays null and its report is dropped.
    const int32_t slot = carriesSlot ? message.GetArgument<int32_t>() : -1;
    KyPlayerMetrics* p = InRange(slot) ? &m_playerRecords[slot] : nullptr;
    // A report with a bad slot still returns 1: it is taken as dealt with, but nothing is counted.
    auto counter = [&](uint32_t KyPlayerMetrics::*field) {
        if (p != nullptr)
            ++(p->*field);
        return 1;
    };
    // Adds the message's float result to a running total, under the same slot rule as the counter
    // above. The amount is not checked for sign, unlike in cases 19 and 20.
    auto add = [&](float KyPlayerMetrics::*field) {
        if (p != nullptr)
            p->*field += message.GetResult<float>();
        return 1;
    };

    switch (index)
    {
    case 0: return counter(&KyPlayerMetrics::moveActions);
    case 1:
        return counter(message.GetResult<bool>() ? &KyPlayerMetrics::doubleJumps : &KyPlayerMetrics::jumps);
    case 2: return counter(&KyPlayerMetrics::rolls);
    case 3: return counter(&KyPlayerMetrics::dives);
    case 4: return counter(&KyPlayerMetrics::digs);
    case 5: return add(&KyPlayerMetrics::digTime);
    case 6: return counter(&KyPlayerMetrics::torpedoes);
    case 7: return counter(&KyPlayerMetrics::bulletsDodged);
    case 8: return counter(&KyPlayerMetrics::chargeShots);
    case 9:
        if (p != nullptr)
        {
            // The first counter takes in flagged shots too, so the flagged ones are a part of it
            // and not a separate group.
            ++p->basicShots;
            if (message.GetResult<bool>())
                ++p->basicShotsFlagged;
        }
        return 1;
    case 10:
    {
        const auto* hit = message.GetArgument<KyDamageMessage::tApplyDamageInfo*>();
        if (hit == nullptr)
            return 1;
        // Attacker and victim are resolved separately, so a hit can count for one side or both.
        // When one player hits another, the same amount is added to the attacker's damage and to
        // the victim's damage taken.
        const int32_t a = SlotOf(hit->attacker);
        const int32_t d = SlotOf(hit->victim);
        const float amount = hit->damage;
        if (InRange(a))
        {
            KyPlayerMetrics& attacker = m_playerRecords[a];
            // The grouping differs from CountKill: source 4 has its own total here, and source 7
            // falls into the other sources instead of sharing with 4.
            switch (hit->sourceType)
            {
            case 1:
            case 2:
            case 6: attacker.damageSource126 += amount; break;
            case 3: attacker.damageSource3 += amount; break;
            case 4: attacker.damageSource4 += amount; break;
            case 5:
                (hit->attackName.GetValue() == attacker.gunHash ? attacker.damageSource5CurrentGun
                                                                 : attacker.damageSource5OtherGun) += amount;
                break;
            case 9: attacker.damageSource9 += amount; break;
            default: attacker.damageOtherSources += amount; break;
            }
            if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            {
                // The victim answers by handling the message at all; no value is read back. Boss
                // damage is added on top of the total by source, so the two overlap.
                KyEntityMessage isBoss(H("IsBoss"));
                if (!hit->victim.IsNull() && entities->SendMsg(hit->victim, isBoss) == kMsgResultHandled)
                    attacker.damageToBosses += amount;
            }
        }
        if (InRange(d))
        {
            // Weapon damage is recorded inside the victim's branch, so that table holds damage
            // done to players. Hits on other entities do not reach it.
            m_playerRecords[d].damageTaken += amount;
            if (hit->attackName.IsValid())
                m_weaponDamage[hit->attackName.GetValue()].damage += amount;
        }
        return 1;
    }
    case 11:
    {
        const char* name = message.GetArgument<const char*>();
        const int32_t s = SlotOf(message.GetResult<KyEntityHandle>());
        if (InRange(s) && name != nullptr)
        {
            m_playerRecords[s].gunName = name;
            // Cases 10 and 21 compare this hash with the attack name to tell the current gun from
            // others, so it has to change together with the name.
            m_playerRecords[s].gunHash = KyHash::Compute(name);
        }
        return 1;
    }
    case 12:
    case 13:
    {
        const auto* info = message.GetResult<const tAbilityHealInfo*>();
        if (p != nullptr && info != nullptr)
        {
            // The share of the asked-for heal that was gained.
            const float share = info->requested > 0.0f ? info->healed / info->requested : 0.0f;
            // Both heals keep the amount and the share. A heal of 30 out of 40 requested adds 30
            // to the player's healing and 0.75 to the quirk share; a request of zero adds a share
            // of 0 instead of dividing by zero.
            if (index == 12)
            {
                p->lifestealHealing += info->healed;
                m_quirkMetrics[slot].lifestealShare += share;
            }
            else
            {
                p->replenishLifeHealing += info->healed;
                m_quirkMetrics[slot].replenishShare += share;
            }
        }
        return 1;
    }
    case 14: return add(&KyPlayerMetrics::regenHealing);
    case 15: return add(&KyPlayerMetrics::medicGrenadeHealing);
    case 16:
        if (p != nullptr)
            m_quirkMetrics[slot].modifierRegen += message.GetResult<float>();
        return 1;
    case 17:
    {
        const auto* juice = message.GetResult<const tJuiceValues*>();
        if (p != nullptr && juice != nullptr)
        {
            // The two amounts are added only when positive, but the time step is added for each
            // report that arrives with a valid slot and values.
            if (juice->previousTotal > 0.0f)
                p->juiceValue0 += juice->previousTotal;
            if (juice->gained > 0.0f)
                p->juiceValue1 += juice->gained;
            p->juiceValue2 += juice->timeStep;
        }
        return 1;
    }
    case 18: return add(&KyPlayerMetrics::deflectAmount);
    case 19:
        // Zero and negative amounts are passed over, so this total cannot fall.
        if (p != nullptr && message.GetResult<float>() > 0.0f)
            m_quirkMetrics[slot].modifierDamageDefended += message.GetResult<float>();
        return 1;
    case 20:
        if (p != nullptr && message.GetResult<float>() > 0.0f)
            p->damageShielded += message.GetResult<float>();
        return 1;
    case 21:
    {
        // One death can feed several records: the victim's death entry, the killer's counters,
        // kills by enemy type, assists and the level's kill count. The second value is optional,
        // while the first is required.
        const auto* info = message.GetArgument<tDeathInfo*>();
        const auto* data = message.GetResult<DeathData*>();
        if (info == nullptr)
            return 1;
        const int32_t v = SlotOf(info->victim);
        const int32_t k = SlotOf(info->killer);
        if (InRange(v))
        {
            ++m_playerRecords[v].deaths;
            KyDeathMetrics death;
            // The id is taken before the record is appended, as it is one more than the largest id
            // present. The victim's record then refers to the death by this id.
            death.id = KyMetricsNextId(m_deaths);
            death.weaponHash = info->attackName.GetValue();
            death.aggressionLevel = RequestAggressionLevel();
            m_deaths.push_back(death);
            m_playerRecords[v].deathIds.push_back(death.id);
        }
        // Missing damager data becomes a count of zero, which keeps both loops below from touching
        // a null pointer.
        const int32_t damagerCount = data != nullptr && data->damagers != nullptr ? data->count : 0;
        if (InRange(k))
        {
            KyPlayerMetrics& killer = m_playerRecords[k];
            CountKill(killer, info->sourceType, info->attackName.GetValue() == killer.gunHash);
            if (info->enemyType.IsValid())
            {
                // One bit per slot for those who took part. With killer 0 and damagers 0 and 2 the
                // set is 5 (binary 101): slot 0 is listed twice but counts once.
                uint32_t set = 1u << k;
                for (int32_t i = 0; i < damagerCount; ++i)
                {
                    const int32_t s = SlotOf(data->damagers[i]);
                    if (InRange(s))
                        set |= 1u << s;
                }
                // Slots without a valid uuid are passed over. The count stops at the largest
                // 32-bit value, so it cannot wrap to zero.
                for (int32_t s = 0; s < kMaxPlayers; ++s)
                    if (m_playerRecords[s].uuid.IsValid())
                    {
                        uint32_t& kills = m_playerRecords[s].killsByEnemyType[info->enemyType.GetValue()];
                        if ((set >> s & 1u) != 0 && kills != 0xFFFFFFFFu)
                            ++kills;
                    }
            }
        }
        bool tookPart = InRange(k);
        for (int32_t i = 0; i < damagerCount; ++i)
        {
            // The killer is often among the damagers and already has the kill, so the same handle
            // earns no assist.
            if (data->damagers[i] == info->killer)
                continue;
            const int32_t s = SlotOf(data->damagers[i]);
            if (InRange(s))
            {
                ++m_playerRecords[s].assists;
                tookPart = true;
            }
        }
        // Raised once per death however many players helped. A death in which no player slot was
        // killer or damager leaves the level's count alone.
        if (tookPart)
            ++m_currentLevel.missionKillCount;
        return 1;
    }
    case 22: return counter(&KyPlayerMetrics::revived);
    case 23: return counter(&KyPlayerMetrics::revivedOthers);
    case 24: return counter(&KyPlayerMetrics::lootCollected);
    case 25: return counter(&KyPlayerMetrics::heartsCollected);
    case 26:
        if (p == nullptr)
            return 0;
        ++p->objectivesCompleted;
        return 1;
    case 27:
    {
        const auto* style = message.GetResult<InformControlStyleData*>();
        // The style is stored only while the current level has a nonzero id and the slot holds a
        // player with a valid uuid; otherwise the result is 0.
        if (m_currentLevel.id == 0 || p == nullptr || !p->uuid.IsValid())
            return 0;
        if (style != nullptr)
        {
            p->analogDirectionUsed = style->value1 != 0;
            p->digitalDirectionUsed = style->value2 != 0;
        }
        return 1;
    }
    case 28:
    case 29:
    {
        // Joins carry the user, drops a read-only user.
        KyGameUserBase* user = message.GetArgument<KyGameUserBase*>();
        if (user == nullptr)
            user = const_cast<KyGameUserBase*>(message.GetArgument<const KyGameUserBase*>());
        const int32_t userIndex = GetUserIndex(user);
        if (userIndex >= 0)
        {
            // A join opens the player's part in the level, and a drop stores the record gathered
            // so far. Both need the user index found above, and a negative one is ignored.
            if (index == 28)
                AddPlayerToLevel(userIndex, user);
            else
                StorePlayerRecord(userIndex);
        }
        return 1;
    }
    case 30:
    {
        const auto* end = message.GetArgument<const ObjectiveEndData*>();
        // Only results 2 (succeeded) and 3 (failed) make an objective record. Other endings return
        // before either counter changes.
        if (end == nullptr || (end->result != 2 && end->result != 3))
            return 1;
        ++(end->result == 2 ? m_currentLevel.objectivesSucceeded : m_currentLevel.objectivesFailed);
        KyObjectiveMetrics objective;
        objective.uuid.Create();
        objective.id = KyMetricsNextId(m_objectives);
        objective.name = end->name != nullptr ? end->name : "";
        objective.succeeded = end->result == 2;
        m_objectives.push_back(objective);
        m_currentLevel.objectiveIds.push_back(objective.id);
        return 1;
    }
    case 31: ++m_currentLevel.bossesSpawned; return 1;
    case 32:
    {
        const int32_t host = m_link != nullptr ? m_link->GetHostUserIndex() : -1;
        if (!HasOpenSession() || p == nullptr || !InRange(host))
            return 0;
        // Only sales by the host's own slot add to the session's value. A sale by another player
        // returns 1 without being added.
        if (host == slot)
            m_currentSession.hostItemsSoldValue += message.GetResult<uint64_t>();
        return 1;
    }
    case 33:
    {
        // The relic container names its owner through a pointer.
        const KyEntityHandle* owner = message.GetPointerArgument<KyEntityHandle>();
        // The pointer form is tried first, and a plain handle is the fallback for senders that
        // pass the entity itself.
        const int32_t s = QueryUserIndex(owner != nullptr ? *owner : message.GetArgument<KyEntityHandle>());
        if (InRange(s))
            ++m_playerRecords[s].abilitiesActivated;
        return 1;
    }
    case 34:
    {
        const auto* death = message.GetArgument<KyUpdateStatsMessage::tDeathInfo*>();
        if (death == nullptr || m_link == nullptr)
            return 1;
        const int32_t s = QueryUserIndex(death->killer);
        if (InRange(s) && m_link->IsJetpackExplosionGrenade(death->damageName))
            ++m_playerRecords[s].jetpackExplosionKills;
        return 1;
    }
    case 35:
    {
        const auto* health = message.GetResult<tPlayerHealthData*>();
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // health. Such a report leaves the low-health state as it was.
        if (p == nullptr || health == nullptr || !(health->health > 0.0f))
            return 2;
        const float ratio = health->maximumHealth > 0.0f ? health->health / health->maximumHealth : 1.0f;
        // Reports below 30 percent form an episode. At 25 of 100 the first report opens it and
        // adds no time, the next one at 20 adds its time, and one at 50 closes it. An unknown
        // maximum gives a ratio of 1 and so counts as healthy.
        if (ratio < 0.3f)
        {
            if (p->lowHealthActive)
                p->lowHealthTime += health->time;
            else
            {
                ++p->lowHealthEpisodes;
                p->lowHealthActive = true;
            }
        }
        else
            p->lowHealthActive = false;
        return 1;
    }
    case 36:
        if (p != nullptr)
            p->extractionTime = m_link != nullptr ? m_link->GetLevelPlayTime() : 0.0f;
        return 1;
    case 37:
    {
        const int32_t s = SlotOf(message.GetResult<KyEntityHandle>());
        if (!InRange(s))
            return 2;
        m_playerRecords[s].intelAcquired += std::max(0.0f, message.GetArgument<float>());
        return 1;
    }
    case 38:
    {
        const auto riding = message.GetArgument<DuvevRidingOtherDuvevData>();
        const int32_t m = SlotOf(riding.mount);
        const int32_t r = SlotOf(riding.rider);
        // A negative slot means that side is not a player. With two players the time goes to both,
        // in fields separate from those used when one side is another entity.
        if (r < 0)
        {
            if (InRange(m))
                m_playerRecords[m].riddenByOtherTime += riding.time;
        }
        else if (m < 0)
        {
            if (InRange(r))
                m_playerRecords[r].ridingOtherTime += riding.time;
        }
        else if (InRange(m) && InRange(r))
        {
            m_playerRecords[m].riddenByPlayerTime += riding.time;
            m_playerRecords[r].ridingPlayerTime += riding.time;
        }
        return 2;
    }
    case 39:
    case 40:
    case 41:
    {
        const int32_t s = SlotOf(message.GetArgument<KyEntityHandle>());
        if (!InRange(s))
            return 2;
        ++(index == 39 ? m_playerRecords[s].robotDeaths
                       : index == 40 ? m_playerRecords[s].flyerDeaths : m_playerRecords[s].propDeaths);
        return 1;
    }
    case 42:
    {
        const int32_t s = SlotOf(message.GetArgument<KyEntityHandle>());
        if (!InRange(s))
            return 2;
        m_playerRecords[s].coinsCollected += message.GetResult<uint32_t>();
        return 1;
    }
    case 43:
        if (p == nullptr)
            return 2;
        ++p->armorBreaks;
        return 1;
    case 44:
    {
        const auto* purchase = message.GetResult<const tMothershipPurchaseInfo*>();
        // A purchase without a valid item uuid is refused before an id is taken. The slot is not
        // required here; it serves only to look up the difficulty name.
        if (purchase == nullptr || !purchase->itemUuid.IsValid())
            return 2;
        KyMothershipPurchaseMetrics record;
        record.id = KyMetricsNextId(m_mothershipPurchases);
        record.uuid.Create();
        record.itemUuid = purchase->itemUuid;
        record.licenceName = purchase->licenceName != nullptr ? purchase->licenceName : "";
        record.flag = purchase->flag;
        record.itemName = purchase->itemName != nullptr ? purchase->itemName : "";
        record.value = purchase->value;
        record.difficultyName = DifficultyNameOfSlot(slot);
        m_mothershipPurchases.push_back(record);
        // The session keeps the id and not the record, so the purchase table and this list must be
        // filled together.
        m_currentSession.mothershipPurchaseIds.push_back(record.id);
        return 1;
    }
    case 45:
    {
        if (p == nullptr)
            return 2;
        const char* name = message.GetResult<const char*>();
        KyAchievementUnlockMetrics unlock;
        unlock.uuid.Create();
        unlock.id = KyMetricsNextId(m_achievementUnlocks);
        unlock.achievementName = name != nullptr ? name : "";
        unlock.difficultyName = DifficultyNameOfSlot(slot);
        m_achievementUnlocks.push_back(unlock);
        m_currentSession.achievementUnlockIds.push_back(unlock.id);
        return 1;
    }
    case 46:
    {
        const auto* info = message.GetArgument<const tNonStandardDeathInfo*>();
        if (info == nullptr)
            return 2;
        // The breaker arrives as a slot number and the damagers as a bit mask, so no handles are
        // resolved here. The mask is cut to its low four bits, one per player.
        const int32_t k = info->breaker;
        const uint32_t mask = info->damagers & 0xFu;
        if (InRange(k))
        {
            // Passing true files source 5 under the current gun, as no attack name is compared in
            // this case.
            CountKill(m_playerRecords[k], info->sourceType, true);
            if (info->shieldName.IsValid() && mask != 0)
                for (int32_t s = 0; s < kMaxPlayers; ++s)
                    if (m_playerRecords[s].uuid.IsValid())
                    {
                        uint32_t& kills = m_playerRecords[s].killsByEnemyType[info->shieldName.GetValue()];
                        if ((mask >> s & 1u) != 0 && kills != 0xFFFFFFFFu)
                            ++kills;
                    }
        }
        if (mask != 0)
        {
            bool counted = false;
            // The breaker's own bit earns no assist. With breaker 1 and mask 6 (slots 1 and 2),
            // slot 2 gets one assist and the level's kill count rises by one. An empty mask skips
            // this whole step, even with a valid breaker.
            for (int32_t s = 0; s < kMaxPlayers; ++s)
                if ((mask >> s & 1u) != 0 && s != k)
                {
                    ++m_playerRecords[s].assists;
                    counted = true;
                }
            if (InRange(k) || counted)
                ++m_currentLevel.missionKillCount;
        }
        return 1;
    }
    case 47: ++m_currentSession.guideMenuOpenedCount; return 1;
    default: return kMsgResultNotHandled;
    }
}
