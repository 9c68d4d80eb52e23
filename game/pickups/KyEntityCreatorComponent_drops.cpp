// The item creator's drop procedure: what a drop event's table lets fall
// where the event happened, for enemy deaths, drop triggers and objective ends.
#include <algorithm>

#include "engine/core/KyHash.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/level/KyDropRateChoice.h"
#include "game/data/KyDropRateUtils.h"
#include "game/components/KyLevelQueries.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/objective/KyObjectiveTrackerComponent.h"
#include "game/pickups/KyEntityCreatorComponent.h"
#include "game/pickups/KyEntityCreatorComponent_local.h"
#include "game/pickups/KyCoinGeneratorComponent.h"
#include "game/pickups/KyIntelPickupComponent.h"
#include "game/pickups/KyItemCarrierComponent.h"
#include "game/pickups/KyRewardDispenserComponent.h"
#include "game/online/KyRewardMessage.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyDropRateDataManager.h"
#include "game/profile/KyPickupItemData.h"

#include "engine/core/KyRandNumManager.h"

namespace
{
// The message ids are hashes of the quoted names worked out at compile time, so editing a text
// changes which message is sent, and nothing here would report a mismatch with the receivers.
constexpr uint32_t kDropsMsgIsBoss = KyHash::Compute("IsBoss");
constexpr uint32_t kDropsMsgIsFinalBoss = KyHash::Compute("IsFinalBoss");
constexpr uint32_t kDropsMsgIsHq = KyHash::Compute("PlayerStatsIsHqLevel");
constexpr uint32_t kDropsMsgGameMode = KyHash::Compute("GetCurrentGameMode");
constexpr uint32_t kDropsMsgCoinMultiplier = KyHash::Compute("QueryModifierCoinChanceMultiplier");
// Gap kept between a drop and the ground by GroundClamp; 0.015625 is 1/64, which a float holds
// exactly.
constexpr float kDropsGroundOffset = 0.015625f;

// Asks one entity a yes/no question whose answer is the send result itself: handled means yes. A
// missing entity manager or an invalid target counts as no, so callers need no checks of their
// own.
bool DropsAsk(const KyEntityHandle& target, uint32_t id)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || !target.IsValid())
        return false;
    KyEntityMessage message(id);
    return entities->SendMsg(target, message) == kMsgResultHandled;
}

// Whether any subscriber answers the yes/no question with yes.
bool DropsAskSubscribers(uint32_t id)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return false;
    KyEntityMessage message(id);
    // The argument is preset to false so that the answer is no when no subscriber writes to it.
    message.SetArgument(false);
    entities->SendMsgToSubscribers(message);
    return message.GetArgument<bool>();
}

// Copies the weights of an override row into the form ChooseDropType takes. Without a row the
// default-constructed parameters go back untouched, so Roll can pass the result on in either case.
// The coin count range is taken from the row's coin generator record.
KyDropRateUtils::tDropRateOverrides DropsParameters(const KyDropRateOverrideData* override)
{
    KyDropRateUtils::tDropRateOverrides parameters;
    if (override == nullptr)
        return parameters;
    parameters.chance = override->chance;
    parameters.lootWeight = override->lootWeight;
    parameters.specialLootWeight = override->specialLootWeight;
    parameters.powerupWeight = override->powerupWeight;
    parameters.heartWeight = override->heartWeight;
    parameters.coinWeight = override->coinWeight;
    parameters.coinGeneratorWeight = override->coinGeneratorWeight;
    parameters.coinCountMin = override->coinGenerator.countMin;
    parameters.coinCountMax = override->coinGenerator.countMax;
    return parameters;
}
}  // namespace

// Without a ground function the answer is the largest float, the same value the function gives
// when it finds no ground, so callers test for one case.
float KyEntityCreatorComponent::GroundUnder(float x) const
{
    return m_geometry.ground != nullptr ? m_geometry.ground(m_geometry.context, x) : 3.402823466e38f;
}

// Lifts a point that lies in or under the ground to just above it, and leaves higher points where
// they are. Y grows downward here: with the ground at 10, a point at y 12 moves to 9.984375, while
// one at y 5 stays in the air.
Math::KyVector2 KyEntityCreatorComponent::GroundClamp(const Math::KyVector2& point) const
{
    Math::KyVector2 clamped = point;
    const float ground = GroundUnder(point.x);
    // The comparison with the largest float comes first because that value means no ground; the
    // point then keeps its height.
    if (ground < 3.402823466e38f && clamped.y > ground - kDropsGroundOffset)
        clamped.y = ground - kDropsGroundOffset;
    return clamped;
}

// Gives the place of a live source and returns true. Otherwise it still fills both outputs with a
// fallback and returns false, so a caller that ignores the result gets usable values: near the
// first live player, or the origin if there is none.
bool KyEntityCreatorComponent::SourcePosition(const KyEntityHandle& source, Math::KyVector2& position,
                                              int32_t& depth) const
{
    if (KyEntity* entity = source.Get(); entity != nullptr && entity->IsAlive())
    {
        const Math::KyVector3& world = entity->GetWorldPosition();
        position = Math::KyVector2(world.x, world.y);
        depth = entity->GetDepth();
        return true;
    }
    position = Math::KyVector2(0.0f, 0.0f);
    // The fallback depth stays 110 even when a player supplies the position; the loop below
    // changes the position alone.
    depth = 110;
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    for (int32_t i = 0; i < players.count; ++i)
        if (KyEntity* player = players.handles[i].Get(); player != nullptr && player->IsAlive())
        {
            const Math::KyVector3& world = player->GetWorldPosition();
            // Y grows downward, so subtracting 1 puts the fallback point one unit above the
            // player's position.
            position = Math::KyVector2(world.x, world.y - 1.0f);
            break;
        }
    return false;
}

// Runs the table's extra rewards one after another, each with its own chance, and then hands over
// to Roll for the weighted choice, so one event can give several kinds of drop. In direct mode the
// rewards go to the user profiles without a host test; otherwise they become pickups in the level.
void KyEntityCreatorComponent::CreateDropsForEvent(int32_t event, float scale, bool scaled,
                                                   const KyEntityHandle& source)
{
    using namespace KyEntityCreatorLocal;
    // Events outside the table of drop events create nothing and touch no counter.
    if (event < 0 || event >= kDropEventCount)
        return;
    // The level-wide drop scale applies on request, and below it reaches the hearts, the juice,
    // the mothership coins and the final roll. Special loot and extra coins use the caller's scale
    // alone. With a level scale of 1.5 and a caller scale of 0.5, a heart chance of 20 becomes 15
    // and a coin chance of 20 becomes 10.
    const float m = scaled ? m_dropChanceScale : 1.0f;
    const KyDropRateDataManager* rates = DropRates();
    const KyDropRateData* table = rates != nullptr ? rates->FindDropRateData(event) : nullptr;
    if (table == nullptr)
        return;
    const bool direct = table->applyDirectlyToProfiles;
    const bool host = IsHostHere();
    const bool sourceExists = source.IsValid();

    // Level type 1 gets no heart pickups: the same test guards the hearts in Roll and in
    // OnEndObjective. Each entry of the list is a separate draw, so two entries can give two
    // hearts.
    if (KyLevelUtils::GetLevelType() != 1)
        for (float chance : table->additionalHearts)
            if (m * chance * scale >= PercentDraw())
            {
                if (direct)
                    KyEntityCreatorLocal::AwardHeartDirectly();
                else if (host && m_lootManager != nullptr && m_performance != nullptr && sourceExists)
                {
                    // The place is worked out inside the loop for hearts, which need a valid
                    // source handle. The rewards after it share one position that may be the
                    // fallback near a player.
                    Math::KyVector2 at;
                    int32_t depth = 0;
                    SourcePosition(source, at, depth);
                    CreateHeartPickup(GroundClamp(at), depth, NewLootData(CurrentPerformanceLevel(), event));
                }
            }

    Math::KyVector2 position;
    int32_t depth = 0;
    SourcePosition(source, position, depth);
    // Clamped once here, so the special items, coins, juice and mothership coins below start from
    // the same point above the ground.
    position = GroundClamp(position);

    for (const KySpecialLootChance& special : table->additionalSpecialLoot)
        if (special.chance * scale >= PercentDraw())
        {
            if (direct)
                KyGameUserProfileUtils::AwardSpecialLootDirectlyToCurrentUsers(special.deltaTier, special.deltaTier);
            else if (host && m_lootManager != nullptr)
                CreateSpecialItem(position, depth, -1, special.deltaTier, special.deltaTier);
        }

    if (table->additionalCoinsChance * scale >= PercentDraw())
    {
        // The bonus is applied to the drawn count before the choice between profile and pickups,
        // so both ways pay the same. With a 25 percent bonus a draw of 10 becomes trunc(12.5 +
        // 0.5) = 13.
        const int32_t n = ApplyCoinBonus(
            CountDraw(table->additionalCoinsGenerator.countMin, table->additionalCoinsGenerator.countMax));
        if (direct)
            KyGameUserProfileUtils::AddCurrencyToCurrentUsers(uint64_t(std::max(n, 0)));
        else
            CreateCoinPickups(n, position, depth);
    }

    // Drawn before any condition is tested, so this step takes one number from the random source
    // whether or not juice can drop.
    const float juiceDraw = PercentDraw();
    // A negative chance switches juice off. The scale here is the level-wide one; the caller's
    // scale plays no part. Juice has no direct form, so a table that pays into profiles gives
    // none.
    if (table->additionalJuiceChance >= 0.0f && table->additionalJuiceChance * m > juiceDraw && !direct && host)
    {
        const int32_t n = CountDraw(table->juiceCountMin, table->juiceCountMax);
        for (int32_t i = 0; i < n; ++i)
        {
            // Starts the juice 0.4375 units above the clamped point, as y grows downward.
            const float at[2] = {position.x, position.y - 0.4375f};
            if (KyEntity* juice = KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(at, depth, "juicepickup",
                                                                                              1, true, {}))
                KyGameEntityUtils::ReplicateLocalEntity(juice, at, depth, "juicepickup", 1);
        }
    }

    const float mothership = m * table->additionalMothershipCoinsChance;
    // The first test skips the draw when the chance is zero or less, so such a table takes no
    // number from the random source here.
    if (mothership > 0.0f && mothership > PercentDraw())
    {
        const int32_t n = CountDraw(table->mothershipCoinsCountMin, table->mothershipCoinsCountMax);
        // A table may name its own coin template; an empty name selects the standard one. The
        // pointer refers to text inside the table, so the table has to outlive the loop that uses
        // it.
        const char* name =
            table->mothershipCoinEntity.IsEmpty() ? "mothershipcoinpickup" : table->mothershipCoinEntity.CStr();
        KyPickupItemData data;
        data.m_vacuumOnExtract = table->autoVacuumOnExtract;
        if (direct)
            KyGameUserProfileUtils::AddMothershipCoinsToCurrentUsers(uint64_t(std::max(n, 0)));
        else if (host)
            for (int32_t i = 0; i < n; ++i)
                CreateMothershipCoinPickupItem(position, depth, data, name);
    }

    // No reward position is passed, so Roll takes its place from the source again. With an invalid
    // source it creates no loot, special item, powerup, heart or coin pickup, even though the
    // rewards above could use the fallback point.
    Roll(event, scale, source, nullptr, depth, nullptr, direct, true, m * scale);
}

// Makes the weighted choice for an event once or several times and carries out each result. The
// override row for the event's current counter supplies the weights and the number of rolls.
// Callers set the place either by rewardPosition, which wins, or by the source. The event must be
// a valid index, because it addresses m_eventCounters unchecked.
void KyEntityCreatorComponent::Roll(int32_t event, float scale, const KyEntityHandle& source,
                                    const Math::KyVector2* rewardPosition, int32_t depth, int32_t* hearts,
                                    bool direct, bool scaleOverrideChance, float rollScale)
{
    using namespace KyEntityCreatorLocal;
    const KyDropRateDataManager* rates = DropRates();
    const KyDropRateData* table = rates != nullptr ? rates->FindDropRateData(event) : nullptr;
    // Looked up once before the loop, so all rolls of this call use the same row even if the
    // counter changes during them.
    const KyDropRateOverrideData* override =
        rates != nullptr && table != nullptr ? rates->FindDropRateOverride(table->eventId, m_eventCounters[event])
                                             : nullptr;
    KyDropRateUtils::tDropRateOverrides parameters = DropsParameters(override);
    // Only a positive chance from an actual override row is scaled; a zero or negative one keeps
    // its value. OnEndObjective passes false to leave the row's chance as it is.
    if (override != nullptr && scaleOverrideChance && parameters.chance > 0.0f)
        parameters.chance *= scale;
    // Without an override there is one roll. A row with a count of 0 makes the loop below do
    // nothing.
    const int32_t rolls = override != nullptr ? override->rollCount : 1;
    const bool host = IsHostHere();

    // Where the roll's pickups land: the reward position, else the source's ground.
    Math::KyVector2 at;
    int32_t atDepth = depth;
    const bool sourceExists = source.IsValid();
    if (rewardPosition != nullptr)
        at = *rewardPosition;
    else if (sourceExists)
    {
        SourcePosition(source, at, atDepth);
        at = GroundClamp(at);
    }
    // Records whether a place is known. Without one, `at` was never given a meaningful value, so
    // the cases that use it for pickups test this first or test rewardPosition.
    const bool placed = rewardPosition != nullptr || sourceExists;

    for (int32_t roll = 0; roll < rolls; ++roll)
    {
        // The first part of the pair is the kind of drop; the second is read for coins alone, as
        // their count before the bonus.
        const std::pair<int32_t, int32_t> drop = KyDropRateUtils::ChooseDropType(
            event, m_eventCounters[event], rollScale, parameters, *KyRandNumManager::GetInstance());
        switch (drop.first)
        {
        case KyDropRateUtils::kDropLoot:
            // The performance level goes into the loot data, which is why the pickup branch also
            // requires m_performance.
            if (direct)
                KyGameUserProfileUtils::AwardLootDirectlyToCurrentUsers(NewLootData(CurrentPerformanceLevel(), event));
            else if (host && m_lootManager != nullptr && m_performance != nullptr && placed)
                CreateLootPickupItem(at, atDepth, NewLootData(CurrentPerformanceLevel(), event));
            break;
        case KyDropRateUtils::kDropSpecialLoot:
            if (direct)
                KyGameUserProfileUtils::AwardSpecialLootDirectlyToCurrentUsers(2, 2);
            else if (host && m_lootManager != nullptr && placed)
                CreateSpecialItem(at, atDepth, -1, 2, 2);
            break;
        case KyDropRateUtils::kDropPowerup:
            // Powerups exist as pickups only, so a direct table gives nothing for this result.
            if (!direct && host && placed)
            {
                const KyStringFixed<64> name = KyDropRateUtils::ChoosePowerup(event);
                // The choice can come back empty; hashing the empty name would ask for a powerup
                // nobody chose.
                if (!name.IsEmpty())
                    CreatePowerupItem(at, atDepth, KyHash::Compute(name.CStr()));
            }
            break;
        case KyDropRateUtils::kDropHeart:
            if (direct)
                KyEntityCreatorLocal::AwardHeartDirectly();
            else if (host && m_lootManager != nullptr && m_performance != nullptr && placed &&
                     KyLevelUtils::GetLevelType() != 1)
                if (CreateHeartPickup(at, atDepth, NewLootData(CurrentPerformanceLevel(), event)) != nullptr &&
                    hearts != nullptr)
                    ++*hearts;
            break;
        case KyDropRateUtils::kDropCoins:
        {
            const int32_t n = ApplyCoinBonus(drop.second);
            if (direct)
                KyGameUserProfileUtils::AddCurrencyToCurrentUsers(uint64_t(std::max(n, 0)));
            else if (rewardPosition != nullptr)
                CreateCoinPickups(n, at, atDepth);
            else if (host && m_lootManager != nullptr && placed)
                for (int32_t i = 0; i < n; ++i)
                    CreateCoinPickup(at, atDepth);
            break;
        }
        case KyDropRateUtils::kDropCoinGenerator:
            if (direct || table == nullptr)
                break;
            // The override's generator record takes precedence, but only if its maximum count is
            // positive; otherwise the table's own record is tried under the same condition. With
            // neither, the roll ends without a drop.
            if (override != nullptr && override->coinGenerator.countMax > 0)
                CreateCoinGenerator(override->coinGenerator);
            else if (table->coinGenerator.countMax > 0)
                CreateCoinGenerator(table->coinGenerator);
            break;
        default:
            break;
        }
    }
}

// Sorts the death into a drop event, lets a carried intel paper fall, and then runs the drops. The
// dead entity should still be alive as an entity at this point: the paper requires it, and the
// drops otherwise fall back to a place near a player.
void KyEntityCreatorComponent::OnEnemyDeath(const KyEntityHandle& dead, const KyEntityHandle& killer)
{
    int32_t event = kDropEventPlayerKillsEnemy;
    if (DropsAsk(dead, kDropsMsgIsBoss))
    {
        // A boss counts as a mini boss unless a subscriber says this is an HQ level; only there is
        // the entity asked whether it is the final boss.
        if (DropsAskSubscribers(kDropsMsgIsHq))
            event = DropsAsk(dead, kDropsMsgIsFinalBoss) ? kDropEventPlayerKillsFinalBoss : kDropEventPlayerKillsBoss;
        else
            event = kDropEventPlayerKillsMiniBoss;
    }

    KyEntity* enemy = dead.Get();
    if (enemy != nullptr && enemy->IsAlive() && KyLevelUtils::GetLevelType() == 0 && IsHostHere() &&
        m_lootManager != nullptr)
    {
        KyEntityMgr* entities = KyEntityMgr::PeekInstance();
        KyEntityMessage mode(kDropsMsgGameMode);
        // Preset to 0, so an unanswered question cannot pass the test for mode 1 below and no
        // paper falls.
        mode.SetArgument(int32_t(0));
        if (entities != nullptr)
            entities->SendMsgToSubscribers(mode);
        const KyItemCarrierComponent* carrier = enemy->GetComponent<KyItemCarrierComponent>();
        const KyCarriedItem* intel = carrier != nullptr && carrier->IsCarrierActive()
                                         ? carrier->FindCarriedItem(kItemCarrierIntel)
                                         : nullptr;
        // The paper needs game mode 1 and an active carrier that still holds a positive amount; an
        // empty or already released entry drops nothing.
        if (mode.GetArgument<int32_t>() == 1 && intel != nullptr && intel->m_held && intel->m_amount > 0.0f)
        {
            Math::KyVector2 at;
            int32_t depth = 0;
            SourcePosition(dead, at, depth);
            at = GroundClamp(at);
            const float position[2] = {at.x, at.y};
            if (KyEntity* pickup = KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(
                    position, depth, "intelpickup", 1, true, {}))
            {
                if (KyComponentCollision* collision = pickup->GetComponent<KyComponentCollision>())
                    collision->SetLinearVelocity(Math::KyVector2(0.0f, -10.0f));
                // The paper carries what the enemy held; its copies learn it from the creation snapshot.
                if (KyIntelPickupComponent* paper = pickup->GetComponent<KyIntelPickupComponent>())
                    paper->SetIntelValue(intel->m_amount);
                KyGameEntityUtils::ReplicateLocalEntity(pickup, position, depth, "intelpickup", 1);
            }
        }
    }

    float coinScale = 1.0f;
    // The coin multiplier is asked of the killer only if it is a player. It is preset to 1, so a
    // killer that does not answer leaves the chances unchanged.
    if (KyGameEntityUtils::GetPlayerIndex(killer) >= 0)
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage multiplier(kDropsMsgCoinMultiplier);
            multiplier.SetArgument(coinScale);
            entities->SendMsg(killer, multiplier);
            coinScale = multiplier.GetArgument<float>();
        }
    // One death runs two events: the one for the kind of enemy, then a separate coin event with
    // the killer's multiplier as its scale. A multiplier of 2 turns an extra-coin chance of 10 in
    // the coin table into 20. The final boss skips the coin event.
    CreateDropsForEvent(event, 1.0f, true, dead);
    if (event != kDropEventPlayerKillsFinalBoss)
        CreateDropsForEvent(kDropEventPlayerKillsEnemyCoin, coinScale, true, dead);
}

// Creates the kid locally, starts it and replicates it last, so its velocity and its generator are
// set before the other peers hear of it. Returns null off the host or when the creation fails.
KyEntity* KyEntityCreatorComponent::CreateSmallRewardKid(const Math::KyVector2& position,
                                                        const Math::KyVector2& impulse, int32_t depth)
{
    if (!IsHostHere())
        return nullptr;
    const float at[2] = {position.x, position.y};
    KyEntity* kid =
        KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(at, depth, "reward_kid_small", 1, true, {});
    if (kid == nullptr)
        return nullptr;
    if (KyComponentCollision* collision = kid->GetComponent<KyComponentCollision>())
        collision->SetLinearVelocity(impulse);
    // Its own settings decide the count; a range that resolves to nothing spills nothing.
    if (KyCoinGeneratorComponent* generator = kid->GetComponent<KyCoinGeneratorComponent>())
        generator->Start({-1, -1, 0.0f, 0.0f});
    KyGameEntityUtils::ReplicateLocalEntity(kid, at, depth, "reward_kid_small", 1);
    return kid;
}

// Works in two stages: the ice cream falls for any call on the host, while the fort and the kids
// need a valid reward list. The positions of all kids derive from the fort, so the fort search has
// to come first.
void KyEntityCreatorComponent::CreateBonusRewards(const KyInformEndObjectiveMessageData& data)
{
    using namespace KyEntityCreatorLocal;
    const bool host = IsHostHere();
    const Math::KyVector2 at(data.position[0], data.position[1]);
    const int32_t depth = int32_t(data.position[2]);
    if (host)
    {
        // The sideways speed is the draw mapped by 6u - 3, so 0.5 gives 0 and 0.25 gives -1.5; the
        // upward speed is fixed.
        const Math::KyVector2 impulse(UnitDraw() * 6.0f - 3.0f, -10.0f);
        const float position[2] = {at.x, at.y};
        if (KyEntity* treat = KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(
                position, depth, "bonus_icecream_pickup", 1, true, {}))
        {
            if (KyComponentCollision* collision = treat->GetComponent<KyComponentCollision>())
                collision->SetLinearVelocity(impulse);
            KyGameEntityUtils::ReplicateLocalEntity(treat, position, depth, "bonus_icecream_pickup", 1);
        }
    }
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyRewardDataManager* rewards = design != nullptr ? design->GetRewardDataManager() : nullptr;
    const KyAwardEventData* award = rewards != nullptr ? rewards->FindAwardEvent(data.awardEvent) : nullptr;
    // A non-null award implies that the reward manager exists, so it can be used without a further
    // test as long as the null check stays first. The all-ones id stands for no list.
    if (award == nullptr || award->completionList == 0xFFFFFFFFu || !rewards->HasValidReward(award->completionList))
        return;
    KyFortPositionInData search;
    // The search starts 30 units to the smaller-x side of the finished objective, at the same
    // height.
    search.x = at.x - 30.0f;
    search.y = at.y;
    const KyFortPositionOutData fort = SearchForBonusFortSpawnPosition(search);
    const float fortAt[2] = {fort.x, fort.y};
    if (host && GetEntity() != nullptr)
        if (KyEntity* built =
                KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(fortAt, depth, "bonus_fort", 1, true, {}))
            KyGameEntityUtils::ReplicateLocalEntity(built, fortAt, depth, "bonus_fort", 1);
    const int32_t count = KyRewardMessage::GetRewardCountFromRewardListId(KyHash::FromValue(award->completionList));
    // Each index becomes one kid carrying that single entry of the list. A kid that cannot be
    // created is skipped and the later ones keep their own index, so no reward is handed out
    // twice.
    for (int32_t i = 0; i < count && host; ++i)
    {
        // Kids start 7 units above the fort. For a fort at (100, 20) the reward kids share (97.5,
        // 13), and the two small ones below start at (95, 13) and (102.5, 13).
        const float kidAt[2] = {fort.x - 2.5f, fort.y - 7.0f};
        KyEntity* kid =
            KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(kidAt, depth, "reward_kid", 1, true, {});
        if (kid == nullptr)
            continue;
        if (KyComponentCollision* collision = kid->GetComponent<KyComponentCollision>())
            collision->SetLinearVelocity(Math::KyVector2(0.0f, 0.0f));
        // Set before replication, so the kid already holds its reward when it is announced to the
        // other peers.
        if (KyRewardDispenserComponent* dispenser = kid->GetComponent<KyRewardDispenserComponent>())
            dispenser->SetSingleRewardFromList(award->completionList, uint32_t(i));
        KyGameEntityUtils::ReplicateLocalEntity(kid, kidAt, depth, "reward_kid", 1);
    }
    CreateSmallRewardKid(Math::KyVector2(fort.x - 5.0f, fort.y - 7.0f), Math::KyVector2(0.0f, 0.0f), depth);
    CreateSmallRewardKid(Math::KyVector2(fort.x + 2.5f, fort.y - 7.0f), Math::KyVector2(0.0f, 0.0f), depth);
}

const KyObjectiveTrackerComponent* KyEntityCreatorComponent::FindOwnerTracker() const
{
    const KyEntity* owner = GetEntity();
    return owner != nullptr ? owner->GetComponent<KyObjectiveTrackerComponent>() : nullptr;
}

// Passes the event on to CreateDropsForEvent, except for one case: the preview boss can give the
// level's special item in place of the normal drops. That needs a tracker with at most one
// objective remaining, a special item kind, a valid source and an item not yet given.
void KyEntityCreatorComponent::OnTriggerDropEvent(const KyEntityHandle& source, int32_t event, float scale, bool scaled)
{
    // The preview boss gives the special item only before the last objective.
    const KyObjectiveTrackerComponent* tracker = FindOwnerTracker();
    if (event == kDropEventPlayerDefeatsPreviewBoss && tracker != nullptr && tracker->GetObjectivesRemaining() <= 1 &&
        !m_specialItemGiven && m_specialItemKind != -1 && source.IsValid())
    {
        Math::KyVector2 at;
        int32_t depth = 0;
        SourcePosition(source, at, depth);
        if (IsHostHere() && m_lootManager != nullptr)
            CreateSpecialItem(at, depth, -1, 2, 2);
        // Set outside the host test, so a peer that creates nothing still records the item as
        // given, and a repeat of the event takes the normal path.
        m_specialItemGiven = true;
        return;
    }
    CreateDropsForEvent(event, scale, scaled, source);
}

// Pays out a finished objective at the position in the message. The order matters: the extra
// hearts and the roll add to one count, and the loop at the end fills that count up to the
// promised minimum. Unlike CreateDropsForEvent, it doesn't read the table's direct flag, so
// rewards appear as pickups.
void KyEntityCreatorComponent::OnEndObjective(const KyInformEndObjectiveMessageData& data)
{
    using namespace KyEntityCreatorLocal;
    // Only result 2 pays out; any other result leaves every counter and flag untouched.
    if (data.result != 2)
        return;
    // The utility entity's tracker counts the objectives; without one the
    // record's flag says whether another follows. A random playlist always
    // has more, so the tracker's own count decides when the last one ended.
    const KyObjectiveTrackerComponent* tracker = FindOwnerTracker();
    // Two separate questions: `more` picks the drop event, `noneLeft` decides on the special item
    // at the end. With a tracker they come from different calls, so neither can be replaced by the
    // negation of the other.
    const bool more = data.moreObjectives != 0 && (tracker == nullptr || tracker->IsBonusRewardAvailable());
    const bool noneLeft = tracker != nullptr ? tracker->GetObjectivesRemaining() < 1 : !more;
    // With more to come it is the ordinary completion event. Otherwise a boss objective is tested
    // first, and so wins over level type 1, which in turn wins over the plain final event.
    const int32_t event = more ? kDropEventObjectiveComplete
                               : (data.isBoss != 0 ? kDropEventFinalObjectiveBossComplete
                                                   : (KyLevelUtils::GetLevelType() == 1
                                                          ? kDropEventFinalBonusObjectiveComplete
                                                          : kDropEventFinalObjectiveComplete));
    const Math::KyVector2 at(data.position[0], data.position[1]);
    const int32_t depth = int32_t(data.position[2]);
    if (more && KyLevelUtils::GetLevelType() == 1)
        CreateBonusRewards(data);
    const KyDropRateDataManager* rates = DropRates();
    const KyDropRateData* table = rates != nullptr ? rates->FindDropRateData(event) : nullptr;
    const bool host = IsHostHere();
    int32_t hearts = 0;
    if (table != nullptr)
    {
        if (KyLevelUtils::GetLevelType() != 1)
            for (float chance : table->additionalHearts)
                if (m_dropChanceScale * chance * (1.0f + m_heartChanceDelta) >= PercentDraw() && host &&
                    m_lootManager != nullptr && m_performance != nullptr &&
                    CreateHeartPickup(at, depth, NewLootData(CurrentPerformanceLevel(), event)) != nullptr)
                    ++hearts;
        for (const KySpecialLootChance& special : table->additionalSpecialLoot)
            if (special.chance >= PercentDraw() && host && m_lootManager != nullptr)
                CreateSpecialItem(at, depth, -1, special.deltaTier, special.deltaTier);
        if (table->additionalCoinsChance >= PercentDraw())
            CreateCoinPickups(ApplyCoinBonus(CountDraw(table->additionalCoinsGenerator.countMin,
                                                       table->additionalCoinsGenerator.countMax)),
                              at, depth);
        const float mothership = m_dropChanceScale * table->additionalMothershipCoinsChance;
        if (mothership > 0.0f && mothership > PercentDraw())
        {
            const int32_t n = CountDraw(table->mothershipCoinsCountMin, table->mothershipCoinsCountMax);
            KyPickupItemData coin;
            coin.m_vacuumOnExtract = table->autoVacuumOnExtract;
            const char* name =
                table->mothershipCoinEntity.IsEmpty() ? "mothershipcoinpickup" : table->mothershipCoinEntity.CStr();
            for (int32_t i = 0; i < n && host; ++i)
                CreateMothershipCoinPickupItem(at, depth, coin, name);
        }
    }
    // The override of this completion: by the completed objective count.
    const int32_t completed = tracker != nullptr ? tracker->GetObjectivesSucceeded() : m_eventCounters[event];
    const KyDropRateOverrideData* override =
        rates != nullptr && table != nullptr ? rates->FindDropRateOverride(table->eventId, completed) : nullptr;
    const float generatorWeight = override != nullptr ? override->coinGeneratorWeight : -1.0f;
    // When the level has a special item, a row with several rolls or a positive generator weight
    // is replaced by a single special item: a row of 3 rolls gives that one item and no roll. The
    // host test sits inside the branch, so other peers skip the roll too.
    if (((override != nullptr && override->rollCount > 1) || generatorWeight > 0.0f) && m_specialItemKind != -1)
    {
        if (host && m_lootManager != nullptr)
            CreateSpecialItem(at, depth, -1, 2, 2);
    }
    else
        Roll(event, 1.0f, KyEntityHandle(), &at, depth, &hearts, false, false, m_dropChanceScale);

    // The end of the last objective gives the special item if the preview boss has not done so
    // already. The plain final event gives it in any case, even after an earlier one.
    if (noneLeft && (!m_specialItemGiven || event == kDropEventFinalObjectiveComplete) && m_specialItemKind != -1)
    {
        if (host && m_lootManager != nullptr)
            CreateSpecialItem(at, depth, -1, 2, 2);
        m_specialItemGiven = true;
    }
    // Fills up the hearts: with a minimum of 3 and one already created, two more follow. The host
    // test also keeps other peers out, where the count stays at 0.
    while (hearts < int32_t(data.minHeartsOnCompletion) && host && m_lootManager != nullptr &&
           m_performance != nullptr && KyLevelUtils::GetLevelType() != 1)
    {
        if (CreateHeartPickup(at, depth, NewLootData(CurrentPerformanceLevel(), event)) == nullptr)
            break;
        ++hearts;
    }
}
