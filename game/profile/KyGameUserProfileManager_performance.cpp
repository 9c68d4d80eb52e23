/*
 * Entity messages come in through a receiver entity, and HandleMessage turns them into pending
 * score, a new multiplier or a label check. Pending score builds up in each profile's
 * m_pendingScore until a level-loaded message sets it back to zero. At the end of a mission
 * AddPendingPerformanceScores has to run before ApplyPerformanceLevelRewards, because the latter
 * finds the old level by subtracting the pending score from the lifetime score. Each level gained
 * then goes through AddPerformanceReward or AddPerformanceMaxReward, which change the profile's
 * unlocks, currencies and inventory. Loot box items are drawn from a seeded generator, so equal
 * inputs give equal seeds.
 */
#include <algorithm>
#include <cmath>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "game/online/KyPlayerCharacterQueries.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/KyObjectiveMessageData.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserProfileEconomy_local.h"
#include "game/profile/KyGameUserProfileManager.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"
#include "game/profile/KyInformScoreMessage.h"
#include "game/profile/KyLootUtils.h"
#include "game/profile/KyPickupItemData.h"
#include "game/profile/KyPerformanceScoreDataUtils.h"

// The profile manager's side of the performance score: the level's score and
// objective messages add pending score to the players' profiles, and at the
// end of a mission the levels gained become rewards.

namespace
{
// Message ids are hashes of the message names, so the text here has to match the sender's name
// character for character.
constexpr uint32_t kPerfMsgInformScore = KyHash::Compute("InformScore");
constexpr uint32_t kPerfMsgInformLevelLoaded = KyHash::Compute("InformLevelLoaded");
constexpr uint32_t kPerfMsgInformEndCurrentObjective = KyHash::Compute("InformEndCurrentObjective");
constexpr uint32_t kPerfMsgSetMultiplier = KyHash::Compute("SetMultiplayerPerformancePointMultiplier");
constexpr uint32_t kPerfMsgValidateUserLabel = KyHash::Compute("ValidateUserLabel");
// Creating and destroying the receiver both walk this one list, which keeps subscriptions and
// unsubscriptions paired. A new message needs its id here as well as a branch in HandleMessage.
constexpr uint32_t kPerfSubscriptions[] = {kPerfMsgInformScore, kPerfMsgInformLevelLoaded,
                                           kPerfMsgInformEndCurrentObjective, kPerfMsgSetMultiplier,
                                           kPerfMsgValidateUserLabel};
constexpr int32_t kPerfHandled = 1;
constexpr int32_t kPerfNotHandled = 2;

const KyPerformanceScoreData* PerformanceData()
{
    KyGameDesignData* design = KyProfileEconomy::Design();
    KyPerformanceScoreDataManager* data = design != nullptr ? design->GetPerformanceScoreDataManager() : nullptr;
    // Null when the design data or its score manager is not there; the message handlers then work
    // with a score value of 0 instead of failing.
    return data != nullptr ? &data->GetData() : nullptr;
}

KyLootManager* PerformanceLoot()
{
    KyGameDesignData* design = KyProfileEconomy::Design();
    return design != nullptr ? design->GetLootManager() : nullptr;
}

// A player's profile that takes score: its user has a network player and a
// valid game profile.
KyGameUserProfile* ScoringProfile(KyGameUserManagerBase* users, int32_t playerIndex)
{
    KyGameUserBase* user = users != nullptr ? users->GetActiveGameUser(playerIndex) : nullptr;
    if (user == nullptr || user->GetPeerId() == nullptr)
        return nullptr;
    return KyProfileEconomy::ProfileOf(user);
}

// The users the end-of-mission steps visit: a platform user or a session
// player index, and a valid game profile.
template <class Fn>
void ForEachRewardedUser(KyGameUserManagerBase* users, Fn fn)
{
    KyProfileEconomy::ForEachCurrentUser(users, [&](int32_t, KyGameUserBase& user, KyGameUserProfile& profile) {
        // Unlike ScoringProfile this asks for no peer id, so a platform user without a network
        // player still gets the end-of-mission steps.
        if (user.HasPlatformUser() || user.GetSessionPlayerIndex() >= 0)
            fn(profile);
    });
}

// An item added to "inventory" with a new id and its new flag, its
// modifiers recorded in the guide and its id among the awarded ones.
void GrantItem(KyInventoryItem item, KyGameUserProfile& profile, bool recordGuide)
{
    KyInventory& inventory = profile.GetInventory();
    // The item was passed by value, so the id and the new flag go on this copy and the caller's
    // item stays as it was. Whatever the caller wants stored, such as a loot tier, has to be set
    // before the call.
    item.SetUniqueId(static_cast<int32_t>(inventory.NextItemId()));
    item.SetFlag(KyInventoryItem::kFlagNew, true);
    // An item the inventory refuses leaves no trace in the guide or among the awarded ids.
    if (!KyInventoryUtils::AddItemToInventory(item, inventory))
        return;
    if (recordGuide)
        KyGameUserProfileUtils::RecordGuideBoostsOfItem(item, profile);
    profile.AddAwardedItemId(static_cast<uint32_t>(item.GetUniqueId()));
}

// Loot boxes: one pickup record with the level and a new UUID, added amount
// times (each box its own id, the running number as the notice's user index).
void AddLootBoxes(KyGameUserProfile& profile, uint32_t level, uint32_t amount)
{
    KyPickupItemData pickup;
    pickup.m_perfLevel = level;
    pickup.m_uuid.Create();
    for (uint32_t i = 0; i < amount; ++i)
        KyGameUserProfileUtils::AddCollectedPickupItem(pickup, static_cast<int32_t>(i), profile);
}

void AddLootBoxItems(KyLootManager* loot, KyGameUserProfile& profile, uint32_t level, int32_t extraLevel,
                     uint32_t amount, uint32_t& tierIndex)
{
    for (uint32_t i = 0; i < amount; ++i)
    {
        KyInventoryItem item;
        // The running number i feeds the seed, so the boxes of one call differ in their seeds. A
        // second call with the same level and unchanged mission counts starts again at 0 and
        // reuses those seeds. A box whose item cannot be made is skipped, so fewer than amount
        // items may arrive.
        if (!KyGameUserProfileManager::GenerateLootBoxItemReward(loot, profile, 0, level, level, extraLevel, i, item))
            continue;
        GrantItem(item, profile, true);
        // Keeps the highest tier of the batch: items of tier index 2, 4 and 3 report 4. A negative
        // index is raised to 0 first, since as an unsigned value it would win every comparison.
        tierIndex = std::max(tierIndex, static_cast<uint32_t>(std::max(0, KyInventoryUtils::GetItemTierIndex(item))));
    }
}

// Kinds 7-10: amounts and boxes granted directly.
bool GrantDirectReward(KyLootManager* loot, int32_t kind, uint32_t amount, uint32_t level, int32_t extraLevel,
                       KyGameUserProfile& profile, uint32_t& tierIndex)
{
    // The result says whether the kind is one of these four, not how much was given: an amount of
    // 0, or boxes whose items could not be made, still returns true. AddPerformanceMaxReward
    // relies on false to detect an unsupported kind.
    switch (kind)
    {
    case kPerformanceRewardMothershipCoin:
        KyGameUserProfileUtils::AddMothershipCoins(profile, amount);
        return true;
    case kPerformanceRewardLunchMoney:
        KyGameUserProfileUtils::AddCurrency(profile, amount);
        return true;
    case kPerformanceRewardLootBox:
        AddLootBoxes(profile, level, amount);
        return true;
    case kPerformanceRewardLootBoxItem:
        AddLootBoxItems(loot, profile, level, extraLevel, amount, tierIndex);
        return true;
    default:
        return false;
    }
}
}  // namespace

void KyGameUserProfileManager::CreateMessageReceiver()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // Does nothing while there is no entity manager, so the call can be repeated until one exists.
    // The receiver test keeps a repeated call from making a second receiver and subscribing twice.
    if (entities == nullptr || m_receiver != nullptr)
        return;
    m_receiver = new KyEntityMessageReceiver<KyGameUserProfileManager>(this);
    // This reference belongs to m_receiver and is given back by the Release in
    // DestroyMessageReceiver.
    m_receiver->AddRef();
    for (uint32_t id : kPerfSubscriptions)
        entities->SubscribeToMsg(m_receiver->GetHandle(), id);
}

void KyGameUserProfileManager::DestroyMessageReceiver()
{
    if (m_receiver == nullptr)
        return;
    // The entity manager may already be gone at this point; then there is nothing to unsubscribe
    // from, and only the owner link and our reference are dropped.
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities != nullptr)
        for (uint32_t id : kPerfSubscriptions)
            entities->UnSubscribeToMsg(m_receiver->GetHandle(), id);
    // Cuts the link back to this manager before our reference goes, so that a receiver still
    // referenced elsewhere does not keep a pointer to a destroyed owner.
    m_receiver->SetOwner(nullptr);
    if (entities != nullptr)
        m_receiver->Destroy();
    m_receiver->Release();
    // With the pointer cleared, a second call returns early and CreateMessageReceiver can build a
    // new receiver.
    m_receiver = nullptr;
}

int32_t KyGameUserProfileManager::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kPerfMsgInformScore)
        return HandleInformScoreMessage(message);
    if (id == kPerfMsgInformEndCurrentObjective)
        return HandleInformEndCurrentObjectiveMessage(message);
    if (id == kPerfMsgInformLevelLoaded)
    {
        // Score still pending from an earlier level is discarded here, so the end-of-mission steps
        // must have run before the next level reports itself loaded.
        ForEachRewardedUser(m_users, [](KyGameUserProfile& profile) { profile.m_pendingScore = 0.0; });
        return kPerfHandled;
    }
    if (id == kPerfMsgSetMultiplier)
    {
        // Applies to score and objective messages handled from now on; score already pending is
        // not rescaled, and the level-loaded branch leaves the multiplier alone.
        m_performancePointMultiplier = static_cast<double>(message.GetArgument<float>());
        return kPerfHandled;
    }
    if (id == kPerfMsgValidateUserLabel)
    {
        // The user index travels as the message's argument, while the label text is read from its
        // result slot.
        HandleValidateUserLabel(message.GetArgument<int32_t>(), message.GetResult<const char*>());
        return kPerfHandled;
    }
    return kPerfNotHandled;
}

int32_t KyGameUserProfileManager::HandleInformScoreMessage(const KyEntityMessage& message)
{
    const KyInformScoreMessage::tInformScoreInfo* info = KyInformScoreMessage::GetScoreInfo(message);
    if (m_users == nullptr || info == nullptr || info->added == 0)
        return kPerfNotHandled;
    const KyPerformanceScoreData* data = PerformanceData();
    // The percentage becomes a factor, 50 giving 0.5. Without score data the factor is 0, so the
    // performance score gains nothing while the mission statistics below still count.
    const double percentage = data != nullptr ? data->playerScorePercent / 100.0 : 0.0;
    const int32_t amount = info->added;
    auto award = [&](KyGameUserProfile* profile) {
        if (profile == nullptr)
            return;
        // With 200 points added, a factor of 0.5 and a multiplier of 1.5, the performance score
        // gets 200 * 0.5 * 1.5 = 150, while both mission statistics get the plain 200.
        profile->AddPerformanceScore(amount * percentage * m_performancePointMultiplier);
        // Widening through int64_t first keeps the sign, so a negative amount lowers the unsigned
        // sum by wrapping: 100 plus -30 ends at 70.
        profile->m_currentMissionStats.score += static_cast<uint64_t>(static_cast<int64_t>(amount));
        profile->m_runMissionStats.score += static_cast<uint64_t>(static_cast<int64_t>(amount));
    };
    const int32_t scorer = KyGameEntityUtils::GetPlayerIndex(info->entity);
    if (scorer >= 0)
        award(ScoringProfile(m_users, scorer));
    else
    {
        // A score by no player is shared: every player gets the full amount.
        KyPlayerHandleArray players;
        KyGameEntityUtils::GetPlayerCharacters(players);
        for (int32_t i = 0; i < players.count; ++i)
            award(ScoringProfile(m_users, KyGameEntityUtils::GetPlayerIndex(players.handles[i])));
    }
    return kPerfHandled;
}

int32_t KyGameUserProfileManager::HandleInformEndCurrentObjectiveMessage(const KyEntityMessage& message)
{
    const KyInformEndObjectiveMessageData* end = message.GetPointerArgument<KyInformEndObjectiveMessageData>();
    // Objectives that end with any result other than 2 earn nothing and are reported as not
    // handled.
    if (end == nullptr || end->result != 2)
        return kPerfNotHandled;
    const KyPerformanceScoreData* data = PerformanceData();
    // A fixed value per objective, scaled by the multiplier but not by the player score
    // percentage: 500 at a multiplier of 1.5 gives each player 750. The mission statistics are not
    // touched.
    const double value = (data != nullptr ? data->completeObjective : 0.0) * m_performancePointMultiplier;
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    for (int32_t i = 0; i < players.count; ++i)
        if (KyGameUserProfile* profile =
                ScoringProfile(m_users, KyGameEntityUtils::GetPlayerIndex(players.handles[i])))
            profile->AddPerformanceScore(value);
    return kPerfHandled;
}

void KyGameUserProfileManager::AddPendingPerformanceScores()
{
    ForEachRewardedUser(m_users, [](KyGameUserProfile& profile) {
        // m_pendingScore has to keep its value after this step, as ApplyPerformanceLevelRewards
        // reads it again to work out the level before the mission.
        KyGameUserProfileUtils::AddPendingPerformanceScore(profile, profile.m_pendingScore);
    });
}

void KyGameUserProfileManager::ApplyPerformanceLevelRewards()
{
    KyLootManager* loot = PerformanceLoot();
    ForEachRewardedUser(m_users, [&](KyGameUserProfile& profile) {
        auto levelValue = [](double score) {
            KyPerformanceScoreDataUtils::tLevelProgress progress;
            KyPerformanceScoreDataUtils::GetPerformanceLevelProgress(progress, score);
            // The level as one number with its progress as the fraction: level 4 with 250 of a
            // 1000 step is 4.25. A step of 0 counts as no progress, which avoids the division.
            return progress.level + (progress.step > 0.0 ? progress.progress / progress.step : 0.0);
        };
        const double newValue = levelValue(profile.m_lifetimeScore);
        // Correct only once the pending score is part of the lifetime score; otherwise it would
        // subtract points that were never added and start from too low a level.
        const double oldValue = levelValue(profile.m_lifetimeScore - profile.m_pendingScore);
        // Counts whole levels crossed by cutting off both fractions: from 4.25 to 6.1 is 6 - 4 =
        // 2. A fall in level gives a negative count and the loop does not run.
        const int64_t gained = static_cast<int64_t>(static_cast<uint64_t>(std::max(0.0, newValue))) -
                               static_cast<int64_t>(static_cast<uint64_t>(std::max(0.0, oldValue)));
        // Runs even when no level was gained, so the granted list holds just the rewards of this
        // call.
        profile.ClearGrantedRewards();
        uint32_t level = static_cast<uint32_t>(std::max(0.0, oldValue));
        // The level starts at the old one, so going from 4 to 6 hands out rewards with levels 4
        // and 5. It advances in the loop header, so a level skipped by continue still counts.
        for (int64_t i = 0; i < gained; ++i, ++level)
        {
            KyPerformanceRewardItem reward;
            uint32_t rewardSet = 0xFFFFFFFFu;
            KyPerformanceCurrencyReward max;
            // The profile passed in already carries the rewards recorded by earlier rounds of this
            // loop, so each round has to finish its recording before the next lookup.
            if (!KyPerformanceScoreDataUtils::GetNextPerformanceScoreLevelReward(&profile, reward, rewardSet, max))
                continue;
            uint32_t tierIndex = 0;
            if (reward.type != kPerformanceRewardInvalid)
            {
                // A reward that was already unlocked (code 3) is still recorded below, with
                // success false. Rewards that set no tier leave tierIndex at 0 and are recorded
                // with the tier id of index 0.
                const bool success = AddPerformanceReward(loot, reward, level, 0, profile, tierIndex) != 3;
                const uint32_t tierId = loot != nullptr ? loot->GetTierId(int32_t(tierIndex)) : 0xFFFFFFFFu;
                profile.AddReward(reward, success, int32_t(level), tierId, rewardSet);
                profile.AddGrantedReward(reward, success, int32_t(level), tierId, rewardSet);
            }
            else if (max.type != -1)
            {
                KyPerformanceRewardGain gain;
                gain.type = max.type;
                gain.amount = max.amount;
                // A kind that cannot be granted directly is skipped before anything is recorded
                // for it.
                if (!AddPerformanceMaxReward(loot, gain, level, 0, profile, tierIndex))
                    continue;
                const uint32_t tierId = loot != nullptr ? loot->GetTierId(int32_t(tierIndex)) : 0xFFFFFFFFu;
                KyPerformanceRewardItem granted;
                granted.type = max.type;
                granted.amount = static_cast<uint32_t>(max.amount);
                profile.AddGrantedReward(granted, true, int32_t(level), tierId, 0xFFFFFFFFu);
                gain.currun = true;
                gain.perflev = int32_t(level);
                gain.tierId = tierId;
                profile.AddPerformanceMaxRewardGain(gain);
                profile.AddRecentPerformanceMaxRewardGain(gain);
            }
        }
    });
}

int32_t KyGameUserProfileManager::AddPerformanceReward(KyLootManager* loot, const KyPerformanceRewardItem& reward,
                                                       uint32_t performanceLevel, int32_t extraLevel,
                                                       KyGameUserProfile& profile, uint32_t& outTierIndex)
{
    outTierIndex = 0;
    // The range test needs the four direct kinds to stay next to each other in the enumeration.
    // They are granted before the unlock test, so they can be given again and again.
    if (reward.instance && reward.type >= kPerformanceRewardMothershipCoin &&
        reward.type <= kPerformanceRewardLootBoxItem)
    {
        GrantDirectReward(loot, reward.type, reward.amount, performanceLevel, extraLevel, profile, outTierIndex);
        return 0;
    }
    // Has to come before AddUnlock, which would otherwise make a first-time reward look already
    // owned. It also stops instance-only rewards: an item whose unlock the profile holds is not
    // handed out again.
    if (profile.HasUnlock(reward))
        return 3;
    if (reward.unlock)
    {
        if (reward.type == kPerformanceRewardGun)
            KyLog(kLogStatus, g_logChannelDefault, "KyGameUserProfileManager::AddPerformanceReward",
                  "Adding unlock for gun %s", reward.id.CStr());
        profile.AddUnlock(reward);
    }
    if (loot == nullptr)
        return 4;
    if (reward.instance)
    {
        KyInventoryItem item;
        switch (reward.type)
        {
        case kPerformanceRewardGun:
            // When no gun can be made for this id and level, nothing is granted and the tier index
            // stays 0.
            if (KyLootUtils::MakeGunItemForPerformanceLevel(reward.id.CStr(), performanceLevel, item))
            {
                GrantItem(item, profile, true);
                outTierIndex = static_cast<uint32_t>(std::max(0, loot->GetTierIndex(KyInventoryUtils::GetItemTierId(item))));
            }
            break;
        case kPerformanceRewardHat:
        {
            item.InitHat(KyInventoryItem::kHat, reward.numberId);
            int32_t tiers[KyLootManager::kTierSlots];
            loot->ChooseStandardLootTierIndices(tiers, performanceLevel, performanceLevel, extraLevel != 0, 0);
            int32_t tier = -1;
            // The tier comes from the modifiers generated for the hat. If that fails or gives an
            // unknown tier, the one that belongs to the performance level is used, so the hat
            // still gets a tier.
            if (loot->GenerateUniqueModifiersForHat(&profile, tiers, item))
                tier = loot->GetTierIndex(KyInventoryUtils::GetItemTierId(item));
            if (tier < 0)
                tier = loot->GetTierIndexForPerformanceLevel(performanceLevel);
            // Must precede GrantItem, which stores a copy of the item.
            KyInventoryUtils::SetLootTierId(item, loot->GetTierId(tier));
            GrantItem(item, profile, true);
            outTierIndex = static_cast<uint32_t>(std::max(0, tier));
            break;
        }
        case kPerformanceRewardPalette:
            item.InitGun(KyInventoryItem::kPalette, reward.id.CStr());
            // Palettes are the one item kind here granted without recording boosts in the guide.
            GrantItem(item, profile, false);
            break;
        case kPerformanceRewardRelic:
            item.InitRelic(KyInventoryItem::kRelic, KyHash::Compute(reward.id.CStr()));
            GrantItem(item, profile, true);
            break;
        default:
            break;
        }
    }
    // The code follows from the reward's two flags, not from whether an item was actually made.
    if (reward.unlock && reward.instance)
        return 2;
    if (reward.unlock)
        return 1;
    return reward.instance ? 0 : 4;
}

bool KyGameUserProfileManager::AddPerformanceMaxReward(KyLootManager* loot, const KyPerformanceRewardGain& gain,
                                                       uint32_t performanceLevel, int32_t extraLevel,
                                                       KyGameUserProfile& profile, uint32_t& outTierIndex)
{
    outTierIndex = 0;
    // A negative amount becomes 0; cast directly, -5 would turn into 4294967291 coins or boxes.
    const uint32_t amount = static_cast<uint32_t>(std::max(0, gain.amount));
    if (GrantDirectReward(loot, gain.type, amount, performanceLevel, extraLevel, profile, outTierIndex))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileManager::AddPerformanceMaxReward",
          "Unsupported max reward type %u", static_cast<uint32_t>(gain.type));
    return false;
}

bool KyGameUserProfileManager::GenerateLootBoxItemReward(KyLootManager* loot, KyGameUserProfile& profile,
                                                         int32_t dropEvent, uint32_t level, uint32_t levelB,
                                                         int32_t adjust, uint32_t index, KyInventoryItem& out)
{
    if (loot == nullptr)
        return false;
    const uint32_t uuidHash = KyHash::Compute(profile.m_uuid.ToString().CStr());
    // The mission counts, level, box index and profile id make the seed, cut to 32 bits. With 3
    // missions completed, 1 failed and level 4, index 0 gives 4 * 5 * 7 = 140 and index 1 gives 4
    // * 5 * 8 = 160, each times the hash and 71. The + 1 and + 7 keep level 0 and index 0 from
    // zeroing the product. Changing any factor changes which items players receive.
    const uint32_t seed =
        (profile.m_levelsCompleted + profile.m_levelsFailed) * (level + 1) * (index + 7) * uuidHash * 71u;
    KyLootManager::Generator generator;
    generator.Reseed(seed);
    // From here to PopOverrideGenerator the loot manager draws from the seeded generator. No
    // return may be placed in between, or the override would stay in force for later loot.
    loot->PushOverrideGenerator(generator);
    KyGameUserProfileUtils::tResolvedLoadout loadout;
    KyGameUserProfileUtils::FindEquippedItems(profile.GetEquippedItems(), profile.GetInventory(), loadout);
    KyGameUserProfileUtils::StatModifierList modifiers;
    KyGameDesignData* design = KyProfileEconomy::Design();
    KyGameUserProfileUtils::CollectEquippedStatModifiers(loadout, &profile.GetNodeMapInfo(), loot,
                                                         design != nullptr ? design->GetBuffLibrary() : nullptr, true,
                                                         true, 0, modifiers);
    // Sums every equipped modifier of this stat, so several items that raise the chance add up.
    float boostBonus = 0.0f;
    const uint32_t boostStat = KyHash::Compute("deltaboostfindchance");
    for (const KyStatModifier& pair : modifiers)
        if (pair.stat == boostStat)
            boostBonus += pair.GetFloat();
    int32_t tiers[KyLootManager::kTierSlots];
    loot->ChooseStandardLootTierIndices(tiers, level, levelB, adjust != 0, 0);
    // Generation gets an empty inventory instead of the profile's own; AddLootBoxItems adds the
    // finished item to the profile through GrantItem.
    KyInventory scratch;
    const bool made = loot->GenerateItemForPickup(&profile, &scratch, dropEvent, tiers, boostBonus, out);
    // Popped before the result is tested, so the failure path restores the previous generator too.
    loot->PopOverrideGenerator();
    if (!made)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameUserProfileManager::GenerateLootBoxItemReward",
              "Item could not be generated for pickup (event=%d)", dropEvent);
        return false;
    }
    return true;
}
