#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyCoreObject.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyUuid.h"
#include "engine/resource/storage/KyControlBindingTable.h"
#include "game/profile/KyGameUserGuideProgress.h"
#include "game/profile/KyGameUserNodeMapInfo.h"
#include "game/profile/KyInventory.h"
#include "game/data/KyPerformanceScoreDataManager.h"
#include "game/profile/KyProfileStatistics.h"

class IKyProfileTickSource;
class KyGameUserManagerBase;
class KyGamePreferencesManager;
class KyTypeRecord;
template <class... Args>
class KyCallbackList;

// The base of the profiles a game user holds: the valid flag, set when the
// profile was loaded or created for its user and in every copy.
class KyUserProfile : public KyCoreObject
{
public:
    KyUserProfile() = default;
    // A copy is a profile handed out for use: valid.
    KyUserProfile(const KyUserProfile& other) : KyCoreObject(other), m_valid(1) {}
    KyUserProfile& operator=(const KyUserProfile&) = delete;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    bool IsValid() const { return m_valid != 0; }
    void SetValid(bool valid) { m_valid = valid ? 1 : 0; }

protected:
    uint8_t m_valid = 0;
};

// The persistent record of one game user: the five inventories and what is
// equipped, the world-map and guide progress, the statistics, the currencies,
// the performance scores, the progression flags and the bookkeeping that
// saving and the exchange with peers need (changed flag, change stamp,
// timestamps, play time). Game thread only; the copy that a save writes is
// the one exception and shares nothing with its source.
// The unlock records (saved and exchanged) come with a summary derived from
// them, rebuilt after every change, that loot and menus ask.
struct KyGameUserProfile : public KyUserProfile
{
public:
    using tMissionStats = KyMissionStats;
    using tLifetimeStats = KyLifetimeStats;
    using EventList = KyCallbackList<KyGameUserProfile*>;

    // A performance max reward gain (at most 16 per list).
    using tPerformanceMaxRewardGain = KyPerformanceRewardGain;

    struct tStoryProgressItem
    {
        KyStringFixed<64> name;
        KyStringFixed<64> value;
    };

    struct tGuideEntry
    {
        uint32_t first = 0;
        uint32_t second = 0;
        bool operator==(const tGuideEntry&) const = default;
        bool operator<(const tGuideEntry& other) const
        {
            return first != other.first ? first < other.first : second < other.second;
        }
    };

    struct tShopUnlocks
    {
        std::vector<uint32_t> hats;
        std::vector<uint32_t> guns;
        std::vector<uint32_t> palettes;
        uint32_t maxShopHearts = 0;
    };

    // A reward the profile was given, with the hash of the reward set it came
    // from (invalid for a fixed reward).
    struct tRewardRecord
    {
        KyPerformanceRewardItem reward;
        uint32_t rewardSet = 0xFFFFFFFFu;
        uint8_t currentRun = 0;
        int32_t performanceLevel = -1;
        uint32_t tierId = 0xFFFFFFFFu;
    };

    // What the unlock list opens, derived from it.
    struct tUnlockSummary
    {
        uint8_t boostSlotOpen[2] = {0, 0};
        uint8_t relicSlotOpen = 0;
        std::vector<KyStringFixed<64>> gunUnlocks;
        KyBitArray<512> hatUnlocks;
        std::vector<KyStringFixed<64>> paletteUnlocks;
        uint8_t statusEffectGunFlag = 0;
    };

    struct tLockboxLevelData
    {
        uint32_t seed = 0;
        std::vector<uint32_t> items;
        std::vector<uint32_t> itemsV3;
    };

    static constexpr uint64_t kUnsetCurrency = ~uint64_t(0);
    static constexpr uint64_t kMaxCurrency = 99999;
    static constexpr uint64_t kMaxMothershipCoins = 99;
    static constexpr int32_t kMaxRewardGains = 16;
    // The user label is kept to this many bytes.
    static constexpr int32_t kUserLabelBytes = 24;

    explicit KyGameUserProfile(IKyProfileTickSource* tickSource = nullptr,
                               KyGamePreferencesManager* preferences = nullptr);
    KyGameUserProfile(const KyGameUserProfile& other);
    KyGameUserProfile& operator=(const KyGameUserProfile&) = delete;
    ~KyGameUserProfile() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // A new profile with a new UUID; null when it cannot be made.
    static KyGameUserProfile* Create(IKyProfileTickSource* tickSource, KyGamePreferencesManager* preferences);
    // As Create; with a preferences manager the ready events are invoked.
    static KyGameUserProfile* CreateDefault(IKyProfileTickSource* tickSource, KyGamePreferencesManager* preferences);
    // A copy with its valid flag set (the copy a save writes); null on failure.
    static KyGameUserProfile* Clone(const KyGameUserProfile& profile);

    // Every field to its default; the manager pointers and the valid flag stay.
    void Reset();

    // The profile as text. Unless flags bit 0 is set, stamps the save time
    // and, once, the creation time. False for a null profile.
    static bool SaveToString(KyStringFixed<0>& out, KyGameUserProfile* profile, int32_t slot, uint32_t flags);
    // length counts the terminating zero. Resets the profile and reads the
    // text; on failure the reader's flags are in result (low word first).
    static bool LoadFromBuffer(const char* text, int32_t length, KyGameUserProfile* profile, uint32_t result[2]);

    // The events every profile shares: after a reset, and when a profile is
    // complete (created or loaded). Hooks: nothing depends on them.
    static void CreateStaticData();
    static void DestroyStaticData();
    static EventList* GetResetEvents();
    static EventList* GetReadyEvents();

    // The factors of the performance score by permadeath mode (0 and 1);
    // 1.0 until the performance data sets them. Other indexes are ignored.
    static void SetPerformanceScoreFactor(int32_t index, float value);
    static double GetPerformanceScoreFactor(int32_t index);

    // The changed flag; setting it records the change stamp from the tick source.
    void SetDirty(bool changed);
    bool IsDirty() const { return m_dirty != 0; }
    uint64_t GetChangeTick() const { return m_changeTick; }
    float GetChangeSeconds() const { return m_changeSeconds; }

    // Adds value x the factor of the permadeath mode to the pending score.
    void AddPerformanceScore(double value);

    KyInventory& GetInventory() { return m_inventory; }
    const KyInventory& GetInventory() const { return m_inventory; }
    KyInventory& GetCollectedItemInventory() { return m_collectedItems; }
    KyInventory& GetPrevCollectedItemInventory() { return m_prevCollectedItems; }
    KyInventory& GetSpecialItemInventory() { return m_specialItems; }
    KyInventory& GetPrevSpecialItemInventory() { return m_prevSpecialItems; }
    KyEquippedItems& GetEquippedItems() { return m_equipped; }
    const KyEquippedItems& GetEquippedItems() const { return m_equipped; }
    KyEquippedItems& GetLevelStartEquippedItems() { return m_levelStartEquipped; }
    KyInventoryItemList& GetSpecialistAlternateGuns() { return m_specialistAlternate; }
    KyControlBindingTable& GetBindings() { return m_bindings; }
    KyGameUserNodeMapInfo& GetNodeMapInfo() { return m_nodeMap; }
    const KyGameUserNodeMapInfo& GetNodeMapInfo() const { return m_nodeMap; }
    KyGameUserGuideProgress& GetGuideProgress() { return m_guide; }

    uint32_t GetDifficultyCategory() const { return m_difficulty; }
    void SetDifficultyCategory(uint32_t category) { m_difficulty = category; }
    bool IsFriendlyFireEnabled() const { return m_friendlyFire != 0; }
    void SetFriendlyFireEnabled(bool on) { m_friendlyFire = on ? 1 : 0; }

    int64_t GetTotalPlayTime() const { return m_totalPlayTime; }
    void SetTotalPlayTime(int64_t seconds) { m_totalPlayTime = seconds; }
    int64_t GetPlayTimeReference() const { return m_playTimeReference; }
    void SetPlayTimeReference(int64_t time) { m_playTimeReference = time; }
    int64_t GetPlayTimeOffset() const { return m_playTimeOffset; }
    void SetPlayTimeOffset(int64_t seconds) { m_playTimeOffset = seconds; }
    int64_t GetCreationTime() const { return m_creationTime; }
    void SetCreationTime(int64_t time) { m_creationTime = time; }
    int64_t GetSaveTime() const { return m_saveTime; }
    void SetSaveTime(int64_t time) { m_saveTime = time; }
    int64_t GetLevelSeconds() const { return m_levelSeconds; }
    void SetLevelSeconds(int64_t seconds) { m_levelSeconds = seconds; }
    int64_t GetNonTutorialLevelSeconds() const { return m_nonTutorialLevelSeconds; }
    void SetNonTutorialLevelSeconds(int64_t seconds) { m_nonTutorialLevelSeconds = seconds; }
    float GetLevelTime() const { return m_levelTime; }
    void AddLevelTime(float seconds) { m_levelTime += seconds; }
    void ClearLevelTime() { m_levelTime = 0.0f; }
    float GetStandardLevelTime() const { return m_standardLevelTime; }
    void AddStandardLevelTime(float seconds) { m_standardLevelTime += seconds; }
    void ClearStandardLevelTime() { m_standardLevelTime = 0.0f; }

    const char* GetUserLabel() const { return m_userLabel.CStr(); }
    void SetUserLabel(const char* text);
    const char* GetValidatedUserLabel() const { return m_validatedUserLabel.CStr(); }
    void SetValidatedUserLabel(const char* text);
    const char* GetCachedValidatedUserLabel() const { return m_cachedValidatedUserLabel.CStr(); }
    uint32_t GetCachedValidatedUserLabelKey() const { return m_cachedValidatedUserLabelKey; }
    void SetCachedValidatedUserLabel(uint32_t key, const char* text);

    void SetPendingMissionCompleteRewards(uint8_t pending) { m_pendingMissionCompleteRewards = pending; }
    // Where the mission was left between its levels: 1 on the node map, 2 on
    // the player setup screen that leads back to it, 0 neither (a level or a
    // lockbox level was begun, or a new map was made). 1 and 2 resume on the
    // node map when the mission is entered again; saved as "nodemapmode".
    uint8_t GetNodeMapMode() const { return m_nodeMapMode; }
    void SetNodeMapMode(uint8_t mode) { m_nodeMapMode = mode; }
    bool IsNodeMapResumeMode() const { return m_nodeMapMode == 1 || m_nodeMapMode == 2; }
    void UpdateMissionsInCurrentRun(bool add) { m_missionsInCurrentRun = add ? m_missionsInCurrentRun + 1 : 0; }
    static uint64_t GetUnsetCurrency() { return kUnsetCurrency; }

    const std::vector<KyGameUserNodeMapInfo::tPersistentRuleState>& GetPersistentNodeMapStates() const
    {
        return m_persistentNodeMapStates;
    }
    void SetPersistentNodeMapStates(const std::vector<KyGameUserNodeMapInfo::tPersistentRuleState>& states);

    void AddAwardedItemId(uint32_t id);
    const std::vector<uint32_t>& GetAwardedItemIds() const { return m_awardedItemIds; }
    void ClearAwardedItemIds() { m_awardedItemIds.clear(); }
    bool HasPickedUpItem(const KyUuid& uuid) const;
    bool SetPickedUpItem(const KyUuid& uuid, bool pickedUp);

    void SetStoryProgressItem(const char* name, const char* value);
    const char* FindStoryProgressValue(const char* name) const;
    int32_t GetStoryProgressItemCount() const { return static_cast<int32_t>(m_storyProgress.size()); }
    const char* GetStoryProgressItemName(int32_t index) const;
    const char* GetStoryProgressItemValue(int32_t index) const;
    void ClearStoryProgressItems() { m_storyProgress.clear(); }

    const std::vector<tGuideEntry>& GetGuideVisitUnclaimedNew() const { return m_guideVisitUnclaimedNew; }
    void SetGuideVisitUnclaimedNew(const std::vector<tGuideEntry>& entries) { m_guideVisitUnclaimedNew = entries; }
    bool IsGuideVisitUnclaimedNewEqual(const std::vector<tGuideEntry>& entries) const
    {
        return entries == m_guideVisitUnclaimedNew;
    }

    void AddInsaneBossCompletion(uint32_t hash);
    int32_t GetInsaneBossCompletionCount() const { return static_cast<int32_t>(m_insaneBossCompletions.size()); }
    int64_t GetInsaneBossCompletion(int32_t index) const;
    void ClearInsaneBossCompletions() { m_insaneBossCompletions.clear(); }
    void AddSeenNodeMapModifier(uint32_t id);
    int32_t GetSeenNodeMapModifierCount() const { return static_cast<int32_t>(m_seenNodeMapModifiers.size()); }
    int64_t GetSeenNodeMapModifier(int32_t index) const;
    void ClearSeenNodeMapModifiers() { m_seenNodeMapModifiers.clear(); }
    void RecordNodeMapModifiersSeen();

    // Unlocks (KyGameUserProfile_unlocks.cpp). AddUnlock gives a record
    // without a hash the hash of its id; both rebuild the summary.
    void AddUnlock(const KyPerformanceRewardItem& unlock);
    void AddUnlocks(const std::vector<KyPerformanceRewardItem>& unlocks);
    // False for a record whose unlock flag is clear.
    bool HasUnlock(const KyPerformanceRewardItem& unlock) const;
    const std::vector<KyPerformanceRewardItem>& GetUnlocks() const { return m_unlocks; }
    void ClearUnlocks()
    {
        m_unlocks.clear();
        RebuildUnlockSummary();
    }
    void RebuildUnlockSummary();
    // Slots 0 and 1; any other slot is locked.
    bool IsBoostSlotLocked(int32_t slot) const;
    bool IsRelicSlotLocked() const { return m_unlockSummary.relicSlotOpen == 0; }
    const std::vector<KyStringFixed<64>>& GetGunUnlocks() const { return m_unlockSummary.gunUnlocks; }
    const KyBitArray<512>& GetHatUnlocks() const { return m_unlockSummary.hatUnlocks; }
    const std::vector<KyStringFixed<64>>& GetPaletteUnlocks() const { return m_unlockSummary.paletteUnlocks; }
    // Set when an unlocked gun applies a status effect the menus show.
    bool GetLootFlag() const { return m_unlockSummary.statusEffectGunFlag != 0; }
    bool IsMothershipCoinsEnabled() const { return (m_surveyAndCoinBits & 0x2) != 0; }
    void SetMothershipCoinsEnabled(bool on)
    {
        m_surveyAndCoinBits = static_cast<uint8_t>(on ? (m_surveyAndCoinBits | 0x2) : (m_surveyAndCoinBits & ~0x2));
    }
    void AddReward(const KyPerformanceRewardItem& reward, bool currentRun, int32_t performanceLevel, uint32_t tierId,
                   uint32_t rewardSet);
    // The rewards the last mission end granted (shown, not stored).
    void AddGrantedReward(const KyPerformanceRewardItem& reward, bool success, int32_t performanceLevel,
                          uint32_t tierId, uint32_t rewardSet)
    {
        m_grantedRewards.push_back({reward, rewardSet, uint8_t(success ? 1 : 0), performanceLevel, tierId});
    }
    void ClearGrantedRewards() { m_grantedRewards.clear(); }
    const std::vector<tRewardRecord>& GetGrantedRewards() const { return m_grantedRewards; }
    // Fills a brand-new profile: starting items, palettes, unlocks, UUID.
    // Nothing without the loot manager, the profile or its preferences manager.
    static void InitializeNewProfile(KyGameUserProfile* profile, uint8_t mothershipCoinsEnabled);
    // Up to count starting palettes into out, avoiding the palettes of the
    // other profiles on this machine while others are left.
    bool GenerateStartingPalettes(int32_t count, std::vector<KyInventoryItem>& out);
    // Appends the name of every palette item of the list not yet in names.
    static void CollectPaletteNames(const std::vector<KyInventoryItem>& items, std::vector<KyStringFixed<64>>& names);
    KyGamePreferencesManager* GetPreferencesManager() const { return m_preferences; }

    void AddPerformanceMaxRewardGain(const tPerformanceMaxRewardGain& gain);
    void AddRecentPerformanceMaxRewardGain(const tPerformanceMaxRewardGain& gain);
    const std::vector<tPerformanceMaxRewardGain>& GetPerformanceMaxRewardGains() const { return m_maxRewardGains; }
    const std::vector<tPerformanceMaxRewardGain>& GetRecentPerformanceMaxRewardGains() const
    {
        return m_recentMaxRewardGains;
    }

    // Stored values without rules of their own, as the stored form and the
    // economy operations read and write them.
    tMissionStats m_currentMissionStats;
    tMissionStats m_levelStartMissionStats;
    tMissionStats m_runMissionStats;
    tLifetimeStats m_lifetimeStats;
    tLifetimeStats m_levelStartLifetimeStats;
    tLockboxLevelData m_lockboxLevelData;
    // The three grade values of the last level and of the level before it,
    // and the best of each per level kind (standard, headquarters, bonus,
    // checkpoint).
    uint32_t m_lastLevelGrades[3] = {};
    uint32_t m_previousLevelGrades[3] = {};
    uint32_t m_bestLevelGrades[4][3] = {};
    uint32_t m_levelStartHearts[3] = {};
    KyUuid m_uuid;
    uint32_t m_profileVersionFlags = 0;
    uint8_t m_pendingMissionEnd = 0;
    uint8_t m_pendingMissionCompleteRewards = 0;
    uint8_t m_pendingMissionFailCollect = 0;
    uint8_t m_tutorialCompleted = 0;
    uint8_t m_tutorialLevelCompleted = 0;
    uint8_t m_viewNodeMap = 0;
    uint8_t m_viewedLootBoxPrompt = 0;
    uint8_t m_viewedMothershipCoinPrompt = 0;
    uint8_t m_viewObjective = 0;
    uint8_t m_viewedBonus = 0;
    uint8_t m_viewedLockboxLevelVideo = 0;
    uint8_t m_viewedFirstLevelVideo = 0;
    uint8_t m_lastMissionCompleted = 0;
    uint8_t m_surveyAndCoinBits = 0;  // bit 0 survey completed, bit 1 mothership coins enabled
    uint8_t m_maxCompletedBonusWaves = 0;
    // A relic the player is still to choose; the choose-relic screen offers it
    // before the next equipment choice. Held while the game runs.
    uint8_t m_pendingRelicChoice = 0;
    uint32_t m_miscFlags = 0;
    double m_levelScore = 0.0;
    int32_t m_levelScoreLevel = 1;
    double m_lifetimeScore = 0.0;
    int32_t m_lifetimeScoreLevel = 1;
    double m_pendingScore = 0.0;
    double m_bestRunScore = 0.0;
    uint32_t m_missionsCompleted = 0;
    uint32_t m_hqsCompleted = 0;
    uint32_t m_levelsCompleted = 0;
    uint32_t m_levelsFailed = 0;
    uint32_t m_itemsBought = 0;
    uint32_t m_itemsSold = 0;
    uint64_t m_currency = 0;
    uint64_t m_levelStartCurrency = kUnsetCurrency;
    // What the level's coin pickups have paid into the balance since the
    // level started (or the player joined it); kept while playing, not saved.
    uint64_t m_levelPickupCurrency = 0;
    uint64_t m_mothershipCoins = 0;
    uint32_t m_missionsInCurrentRun = 0;
    float m_baseAggressionTime = 0.0f;
    uint32_t m_permadeathMode = 0;  // 0 keep, 1 permanent death
    int32_t m_tokenState = -1;      // the token text is stored only while this is 0
    KyStringFixed<64> m_tokenText;
    tShopUnlocks m_shopUnlocks;
    uint32_t m_convertedItemsRemoved = 0;
    uint32_t m_convertedSpecialItemsRemoved = 0;
    uint32_t m_conversionSeed = 0;
    int32_t m_performanceRewardLevel = 0;
    std::vector<tRewardRecord> m_rewards;
    std::vector<tRewardRecord> m_grantedRewards;

private:
    IKyProfileTickSource* m_tickSource;
    KyGamePreferencesManager* m_preferences;

    KyInventory m_inventory;
    KyInventory m_collectedItems;
    KyInventory m_prevCollectedItems;
    KyInventory m_specialItems;
    KyInventory m_prevSpecialItems;
    KyEquippedItems m_equipped;
    KyEquippedItems m_levelStartEquipped;
    KyInventoryItemList m_specialistAlternate;
    KyControlBindingTable m_bindings;
    KyGameUserNodeMapInfo m_nodeMap;
    KyGameUserGuideProgress m_guide;
    int64_t m_creationTime = 0;
    int64_t m_saveTime = 0;
    int64_t m_playTimeReference = 0;
    int64_t m_playTimeOffset = 0;
    int64_t m_totalPlayTime = 0;
    uint8_t m_dirty = 1;
    uint64_t m_changeTick = 0;
    float m_changeSeconds = 0.0f;
    uint8_t m_friendlyFire = 0;
    float m_levelTime = 0.0f;
    float m_standardLevelTime = 0.0f;
    int64_t m_levelSeconds = 0;
    int64_t m_nonTutorialLevelSeconds = 0;
    KyStringFixed<64> m_userLabel;
    KyStringFixed<64> m_validatedUserLabel;
    KyStringFixed<64> m_cachedValidatedUserLabel;
    uint32_t m_cachedValidatedUserLabelKey = 0xFFFFFFFFu;
    uint32_t m_difficulty = 1;
    uint8_t m_nodeMapMode = 0;
    std::vector<KyGameUserNodeMapInfo::tPersistentRuleState> m_persistentNodeMapStates;
    std::vector<tPerformanceMaxRewardGain> m_maxRewardGains;
    std::vector<tPerformanceMaxRewardGain> m_recentMaxRewardGains;
    std::vector<uint32_t> m_awardedItemIds;
    std::vector<KyUuid> m_pickedUpItems;
    std::vector<tStoryProgressItem> m_storyProgress;
    std::vector<tGuideEntry> m_guideVisitUnclaimedNew;
    std::vector<uint32_t> m_insaneBossCompletions;
    std::vector<uint32_t> m_seenNodeMapModifiers;
    std::vector<KyPerformanceRewardItem> m_unlocks;
    tUnlockSummary m_unlockSummary;
};

namespace KyGameUserProfileUtils
{
// The profile of the game user of that player index, or null.
KyGameUserProfile* GetProfile(KyGameUserManagerBase* userManager, int32_t playerIndex);
// The first pending reward of the profile at that performance level, else
// the first gain (the lasting ones, then the recent ones) of that level.
struct tRewardRecordMatch
{
    const KyGameUserProfile::tRewardRecord* reward = nullptr;
    const KyGameUserProfile::tPerformanceMaxRewardGain* gain = nullptr;
};
void FindRewardRecord(tRewardRecordMatch& out, const KyGameUserProfile* profile, int32_t value);
}  // namespace KyGameUserProfileUtils
