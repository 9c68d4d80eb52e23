/*
 * Builds, resets, copies, saves and loads a game user's profile and keeps its small lists bounded
 * or free of duplicates. Construction and loading both pass through Reset, so each starts from the
 * same defaults before anything is filled in. The text form is left to an XML handler made for one
 * call. Two process-wide event lists tell hooks when a profile was reset and when it is ready;
 * they exist only between CreateStaticData and DestroyStaticData, and without them profiles work
 * but announce nothing.
 */
#include "game/profile/KyGameUserProfile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyTypeRecord.h"
#include "game/profile/KyGameUserProfileDefaultsCreator.h"
#include "game/profile/KyGameUserProfileObjectives.h"
#include "game/profile/KyGameUserProfileXMLHandler.h"
#include "game/data/KyPerformanceScoreDataManager.h"
#include "game/profile/KyProfileTickSource.h"

// Each record names its parent's, so the chain runs from KyGameUserProfile through KyUserProfile
// to KyCoreObject.
KY_DEFINE_TYPE_RECORD(KyUserProfile, KyCoreObject::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyGameUserProfile, KyUserProfile::GetStaticType())

namespace
{
// Shared by all profiles. Null means no static data exists, which ProfileInvokeEvents accepts.
KyGameUserProfile::EventList* g_profileResetEvents = nullptr;
KyGameUserProfile::EventList* g_profileReadyEvents = nullptr;

// The null test lets a profile be made or reset before CreateStaticData and after
// DestroyStaticData.
void ProfileInvokeEvents(const KyGameUserProfile::EventList* events, KyGameUserProfile* profile)
{
    if (events != nullptr)
        events->Invoke(profile);
}

// Keeps insertion order and ignores a value already held, so adding 5, 7, 5 leaves 5, 7. The
// search is linear, which suits short lists.
template <class List, class Value>
void ProfileAddOnce(List& list, const Value& value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}
}  // namespace

// The two pointers are kept but not owned; the destructor does not delete them.
KyGameUserProfile::KyGameUserProfile(IKyProfileTickSource* tickSource, KyGamePreferencesManager* preferences)
    : m_tickSource(tickSource), m_preferences(preferences)
{
    // Reset leaves this flag alone, so it is settled here.
    m_valid = 0;
    // Reserving before Reset is fine, since clearing a vector keeps its capacity.
    m_insaneBossCompletions.reserve(8);
    m_maxRewardGains.reserve(kMaxRewardGains);
    m_recentMaxRewardGains.reserve(kMaxRewardGains);
    m_seenNodeMapModifiers.reserve(32);
    Reset();
}

// Copies member by member, UUID included, and the tick source and preferences pointers still point
// to the same objects. The base copy constructor sets the valid flag whatever the source held.
KyGameUserProfile::KyGameUserProfile(const KyGameUserProfile& other) = default;

// What the objectives kept beside the profile goes with it.
KyGameUserProfile::~KyGameUserProfile() { KyGameUserProfileUtils::ForgetObjectiveRecords(this); }

// The caller owns the result. The constructor's Reset leaves the UUID blank, so it is made
// afterwards. The valid flag stays clear and no ready event is invoked.
KyGameUserProfile* KyGameUserProfile::Create(IKyProfileTickSource* tickSource, KyGamePreferencesManager* preferences)
{
    KyGameUserProfile* profile = new (std::nothrow) KyGameUserProfile(tickSource, preferences);
    if (profile != nullptr)
        profile->m_uuid.Create();
    return profile;
}

// Without a preferences manager this ends as Create does: a bare profile with no default items and
// no ready event.
KyGameUserProfile* KyGameUserProfile::CreateDefault(IKyProfileTickSource* tickSource,
                                                    KyGamePreferencesManager* preferences)
{
    KyGameUserProfile* profile = Create(tickSource, preferences);
    if (profile != nullptr && preferences != nullptr)
    {
        // This second Reset invokes the reset events again and blanks the UUID that Create has
        // just made.
        profile->Reset();
        KyGameUserProfileDefaultsCreator::AddDefaultItemsIfNotPresent(profile);
        // Needed because of the Reset above; a UUID set while the defaults were added is kept.
        if (!profile->m_uuid.IsValid())
            profile->m_uuid.Create();
        // Comes last, so hooks see the default items and the final UUID.
        ProfileInvokeEvents(g_profileReadyEvents, profile);
    }
    return profile;
}

// The caller owns the copy. It has the same UUID as its source, and neither reset nor ready events
// are invoked for it.
KyGameUserProfile* KyGameUserProfile::Clone(const KyGameUserProfile& profile)
{
    return new (std::nothrow) KyGameUserProfile(profile);
}

void KyGameUserProfile::Reset()
{
    m_creationTime = 0;
    m_saveTime = 0;
    m_playTimeReference = 0;
    m_playTimeOffset = 0;
    m_totalPlayTime = 0;
    // Written directly rather than through SetDirty, so a reset profile counts as changed while
    // its change stamp stays zero.
    m_dirty = 1;
    m_changeTick = 0;
    m_changeSeconds = 0.0f;
    // Blank from here on: whoever resets a profile must load or create a UUID before using it as
    // an identity.
    m_uuid = KyUuid();
    m_profileVersionFlags = 0;
    m_friendlyFire = 0;
    m_pendingMissionEnd = 0;
    m_pendingMissionCompleteRewards = 0;
    m_pendingMissionFailCollect = 0;
    m_tutorialCompleted = 0;
    m_tutorialLevelCompleted = 0;
    m_viewNodeMap = 0;
    m_viewedLootBoxPrompt = 0;
    m_viewedMothershipCoinPrompt = 0;
    m_viewObjective = 0;
    m_viewedBonus = 0;
    m_viewedLockboxLevelVideo = 0;
    m_viewedFirstLevelVideo = 0;
    m_lastMissionCompleted = 0;
    // Clears only bits 0 and 1 and keeps the upper six; 0x07 becomes 0x04.
    m_surveyAndCoinBits = static_cast<uint8_t>(m_surveyAndCoinBits & ~3u);
    m_maxCompletedBonusWaves = 0;
    m_miscFlags = 0;
    m_levelScore = 0.0;
    m_levelScoreLevel = 1;
    m_lifetimeScore = 0.0;
    m_lifetimeScoreLevel = 1;
    m_pendingScore = 0.0;
    m_bestRunScore = 0.0;
    m_levelTime = 0.0f;
    m_standardLevelTime = 0.0f;
    m_levelSeconds = 0;
    m_nonTutorialLevelSeconds = 0;
    m_userLabel.Clear();
    m_validatedUserLabel.Clear();
    m_cachedValidatedUserLabel.Clear();
    // Reset together with the cached label, so an old key is not left beside an emptied text.
    m_cachedValidatedUserLabelKey = 0xFFFFFFFFu;
    m_tokenState = -1;
    m_tokenText.Clear();
    m_lockboxLevelData = tLockboxLevelData();
    std::fill(std::begin(m_levelStartHearts), std::end(m_levelStartHearts), 0u);
    std::fill(std::begin(m_lastLevelGrades), std::end(m_lastLevelGrades), 0u);
    std::fill(std::begin(m_previousLevelGrades), std::end(m_previousLevelGrades), 0u);
    // Bound by reference to keep the row an array of three, which std::begin and std::end need.
    for (uint32_t(&best)[3] : m_bestLevelGrades)
        std::fill(std::begin(best), std::end(best), 0u);
    m_permadeathMode = 0;
    m_difficulty = 1;
    m_nodeMapMode = 0;
    m_performanceRewardLevel = 0;
    m_rewards.clear();
    m_grantedRewards.clear();
    m_bindings = KyControlBindingTable();
    for (KyInventory* inventory :
         {&m_inventory, &m_collectedItems, &m_prevCollectedItems, &m_specialItems, &m_prevSpecialItems})
        inventory->Clear();
    m_equipped.Reset();
    m_levelStartEquipped.Reset();
    m_specialistAlternate.Clear();
    m_nodeMap.Reset();
    m_guide.Clear();
    m_currentMissionStats = tMissionStats();
    m_levelStartMissionStats = tMissionStats();
    m_runMissionStats = tMissionStats();
    m_lifetimeStats = tLifetimeStats();
    m_levelStartLifetimeStats = tLifetimeStats();
    m_persistentNodeMapStates.clear();
    m_maxRewardGains.clear();
    m_recentMaxRewardGains.clear();
    m_awardedItemIds.clear();
    m_pickedUpItems.clear();
    m_storyProgress.clear();
    m_guideVisitUnclaimedNew.clear();
    m_insaneBossCompletions.clear();
    m_seenNodeMapModifiers.clear();
    m_missionsCompleted = 0;
    m_hqsCompleted = 0;
    m_levelsCompleted = 0;
    m_levelsFailed = 0;
    m_itemsBought = 0;
    m_itemsSold = 0;
    m_currency = 0;
    // Not 0, because 0 is a real balance; the unset value lies far above kMaxCurrency.
    m_levelStartCurrency = kUnsetCurrency;
    m_mothershipCoins = 0;
    m_missionsInCurrentRun = 0;
    m_baseAggressionTime = 0.0f;
    m_shopUnlocks = tShopUnlocks();
    m_convertedItemsRemoved = 0;
    m_convertedSpecialItemsRemoved = 0;
    m_conversionSeed = 0;
    m_unlocks.clear();
    m_unlockSummary = tUnlockSummary();
    // Runs before the summary is rebuilt, so unlocks a hook changes are still counted. In a
    // constructor call the hook gets a profile that has no UUID yet.
    ProfileInvokeEvents(g_profileResetEvents, this);
    RebuildUnlockSummary();
}

// Writes the time stamps into the profile itself before the text is made, so they stay even if the
// handler then fails.
bool KyGameUserProfile::SaveToString(KyStringFixed<0>& out, KyGameUserProfile* profile, int32_t slot, uint32_t flags)
{
    if (profile == nullptr)
        return false;
    if ((flags & KyGameUserProfileXMLHandler::kSaveKeepTimes) == 0)
    {
        const int64_t now = KyGameUserProfileXMLHandler::Now();
        profile->m_saveTime = now;
        // Zero means never stamped. Saves at 1000 and then 2000 leave a creation time of 1000 and
        // a save time of 2000.
        if (profile->m_creationTime == 0)
            profile->m_creationTime = now;
    }
    KyGameUserProfileXMLHandler handler(profile);
    return handler.SaveToString(out, slot, flags);
}

// The old contents are gone once Reset runs, even if reading then fails. A null profile returns
// false with both result words zero, as does nothing else before the handler runs.
bool KyGameUserProfile::LoadFromBuffer(const char* text, int32_t length, KyGameUserProfile* profile,
                                       uint32_t result[2])
{
    if (result != nullptr)
    {
        result[0] = 0;
        result[1] = 0;
    }
    if (profile == nullptr)
        return false;
    profile->Reset();
    KyGameUserProfileXMLHandler handler(profile);
    if (handler.LoadFromBuffer(text, length))
    {
        // Text without a valid UUID still yields a profile with an identity, made before the ready
        // hooks run.
        if (!profile->m_uuid.IsValid())
            profile->m_uuid.Create();
        ProfileInvokeEvents(g_profileReadyEvents, profile);
        return true;
    }
    if (result != nullptr)
    {
        const uint64_t flags = handler.GetLoadResult();
        // Splits the 64-bit flags: 0x0000000500000002 gives result[0] = 2 and result[1] = 5.
        result[0] = static_cast<uint32_t>(flags);
        result[1] = static_cast<uint32_t>(flags >> 32);
    }
    return false;
}

// Calling it again keeps the existing lists and the hooks in them.
void KyGameUserProfile::CreateStaticData()
{
    if (g_profileResetEvents == nullptr)
        g_profileResetEvents = new EventList();
    if (g_profileReadyEvents == nullptr)
        g_profileReadyEvents = new EventList();
}

// The pointers are nulled so that later resets skip the events and CreateStaticData can make new
// lists.
void KyGameUserProfile::DestroyStaticData()
{
    delete g_profileResetEvents;
    delete g_profileReadyEvents;
    g_profileResetEvents = nullptr;
    g_profileReadyEvents = nullptr;
}

// Null while the static data does not exist, so callers must check before adding a hook.
KyGameUserProfile::EventList* KyGameUserProfile::GetResetEvents() { return g_profileResetEvents; }
KyGameUserProfile::EventList* KyGameUserProfile::GetReadyEvents() { return g_profileReadyEvents; }

// The factor is shared, not held per profile: a change affects later AddPerformanceScore calls on
// any profile but not scores already pending.
void KyGameUserProfile::SetPerformanceScoreFactor(int32_t index, float value)
{
    KyPerformanceScoreDataManager::SetScoreFactor(index, value);
}

double KyGameUserProfile::GetPerformanceScoreFactor(int32_t index)
{
    return KyPerformanceScoreDataManager::GetScoreFactor(index);
}

// Clearing the flag keeps the last change stamp. Without a tick source the flag is still set, but
// the stamp keeps its old value.
void KyGameUserProfile::SetDirty(bool changed)
{
    m_dirty = changed ? 1 : 0;
    if (changed && m_tickSource != nullptr)
    {
        m_changeTick = m_tickSource->GetProfileTickCount();
        m_changeSeconds = m_tickSource->GetSecondsSinceTickStart();
    }
}

// A mode other than 0 or 1 counts the value unscaled. With a factor of 1.5, a value of 100 adds
// 150 to the pending score.
void KyGameUserProfile::AddPerformanceScore(double value)
{
    float factor = 1.0f;
    if (m_permadeathMode == 0 || m_permadeathMode == 1)
        factor = static_cast<float>(GetPerformanceScoreFactor(static_cast<int32_t>(m_permadeathMode)));
    m_pendingScore += static_cast<double>(factor) * value;
}

void KyGameUserProfile::SetUserLabel(const char* text)
{
    // Compares pointers, not text: a caller passing back what GetUserLabel returned would
    // otherwise assign the string from its own buffer. Null stores an empty label.
    if (text != m_userLabel.CStr())
        m_userLabel = text != nullptr ? text : "";
}

void KyGameUserProfile::SetValidatedUserLabel(const char* text)
{
    if (text != m_validatedUserLabel.CStr())
        m_validatedUserLabel = text != nullptr ? text : "";
}

void KyGameUserProfile::SetCachedValidatedUserLabel(uint32_t key, const char* text)
{
    // Set outside the pointer test, so the key is updated even when the same text is passed back.
    m_cachedValidatedUserLabelKey = key;
    if (text != m_cachedValidatedUserLabel.CStr())
        m_cachedValidatedUserLabel = text != nullptr ? text : "";
}

void KyGameUserProfile::SetPersistentNodeMapStates(const std::vector<KyGameUserNodeMapInfo::tPersistentRuleState>& states)
{
    // The getter returns a reference to this very list; passing it back changes nothing.
    if (&states != &m_persistentNodeMapStates)
        m_persistentNodeMapStates = states;
}

void KyGameUserProfile::AddAwardedItemId(uint32_t id) { ProfileAddOnce(m_awardedItemIds, id); }

// Two UUIDs match only when both the valid flag and all data bytes agree.
bool KyGameUserProfile::HasPickedUpItem(const KyUuid& uuid) const
{
    for (const KyUuid& held : m_pickedUpItems)
    {
        if (held.m_valid == uuid.m_valid && std::memcmp(held.m_data, uuid.m_data, sizeof(uuid.m_data)) == 0)
            return true;
    }
    return false;
}

// Marking a held item or unmarking an absent one changes nothing. The result is true in each case,
// so it does not tell whether the list changed.
bool KyGameUserProfile::SetPickedUpItem(const KyUuid& uuid, bool pickedUp)
{
    for (auto it = m_pickedUpItems.begin(); it != m_pickedUpItems.end(); ++it)
    {
        if (it->m_valid == uuid.m_valid && std::memcmp(it->m_data, uuid.m_data, sizeof(uuid.m_data)) == 0)
        {
            // Erasing invalidates the iterator; the return right after keeps the loop from using
            // it.
            if (!pickedUp)
                m_pickedUpItems.erase(it);
            return true;
        }
    }
    if (pickedUp)
        m_pickedUpItems.push_back(uuid);
    return true;
}

// Updates an existing name in place, so its index stays the same; a new name goes to the end. A
// null name counts as the empty name, and a null value is stored as empty text.
void KyGameUserProfile::SetStoryProgressItem(const char* name, const char* value)
{
    const char* const text = value != nullptr ? value : "";
    for (tStoryProgressItem& item : m_storyProgress)
    {
        if (item.name.EqualsCString(name != nullptr ? name : ""))
        {
            if (text != item.value.CStr())
                item.value = text;
            return;
        }
    }
    tStoryProgressItem item;
    item.name = name != nullptr ? name : "";
    item.value = text;
    m_storyProgress.push_back(item);
}

// Null means the name is not stored, whereas an item stored without text gives an empty string.
// The pointer belongs to the item, so do not hold it across changes to the list.
const char* KyGameUserProfile::FindStoryProgressValue(const char* name) const
{
    for (const tStoryProgressItem& item : m_storyProgress)
    {
        if (item.name.EqualsCString(name != nullptr ? name : ""))
            return item.value.CStr();
    }
    return nullptr;
}

// With three items, indexes 0 to 2 give a name, while -1 and 3 give null.
const char* KyGameUserProfile::GetStoryProgressItemName(int32_t index) const
{
    return index >= 0 && index < GetStoryProgressItemCount() ? m_storyProgress[static_cast<size_t>(index)].name.CStr()
                                                             : nullptr;
}

const char* KyGameUserProfile::GetStoryProgressItemValue(int32_t index) const
{
    return index >= 0 && index < GetStoryProgressItemCount() ? m_storyProgress[static_cast<size_t>(index)].value.CStr()
                                                             : nullptr;
}

void KyGameUserProfile::AddInsaneBossCompletion(uint32_t hash) { ProfileAddOnce(m_insaneBossCompletions, hash); }

// The wider signed return type keeps -1 apart from every hash: 0xFFFFFFFF comes back as
// 4294967295.
int64_t KyGameUserProfile::GetInsaneBossCompletion(int32_t index) const
{
    if (index < 0 || index >= GetInsaneBossCompletionCount())
        return -1;
    return m_insaneBossCompletions[static_cast<size_t>(index)];
}

void KyGameUserProfile::AddSeenNodeMapModifier(uint32_t id) { ProfileAddOnce(m_seenNodeMapModifiers, id); }

// As with the boss hashes, -1 can only mean an index out of range.
int64_t KyGameUserProfile::GetSeenNodeMapModifier(int32_t index) const
{
    if (index < 0 || index >= GetSeenNodeMapModifierCount())
        return -1;
    return m_seenNodeMapModifiers[static_cast<size_t>(index)];
}

// Can be called repeatedly for the same map, since known modifiers are skipped; those of earlier
// maps stay in the list.
void KyGameUserProfile::RecordNodeMapModifiersSeen()
{
    for (const KyGameUserNodeMapInfo::tNodeMapModifier& modifier : m_nodeMap.GetNodeMapModifiers())
        AddSeenNodeMapModifier(modifier.modIdHash);
}

// Keeps the first kMaxRewardGains entries: once 16 are held, a 17th is dropped without notice.
void KyGameUserProfile::AddPerformanceMaxRewardGain(const tPerformanceMaxRewardGain& gain)
{
    if (static_cast<int32_t>(m_maxRewardGains.size()) < kMaxRewardGains)
        m_maxRewardGains.push_back(gain);
}

// Keeps the latest entries instead: a 17th gain pushes out the oldest, and the order stays oldest
// first.
void KyGameUserProfile::AddRecentPerformanceMaxRewardGain(const tPerformanceMaxRewardGain& gain)
{
    if (static_cast<int32_t>(m_recentMaxRewardGains.size()) >= kMaxRewardGains)
        m_recentMaxRewardGains.erase(m_recentMaxRewardGains.begin());
    m_recentMaxRewardGains.push_back(gain);
}
