// The level manager's data, its construction and destruction, and the start
// of a level's creation: sections from the mission record, the weather, tint
// and selection draws, and the set-up of the creation states.
#include "game/level/KyLevelUtils_lists.h"
#include "game/level/KyLevelManager.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>

#include "engine/core/KyGamePathUtils.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyStateStack.h"
#include "engine/resource/KyResourceManager.h"
#include "game/data/KyWeatherLibrary.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyBuildMode.h"
#include "game/level/IKyLevelAudio.h"
#include "game/level/KyHqLevelModifiers.h"
#include "game/level/KyLevelManager_local.h"
#include "game/data/KyLevelPlaylist_local.h"
#include "game/level/KyPickupUtils.h"
#include "game/level/KyLevelUtils.h"
#include "game/data/KyMissionData.h"
#include "game/level/KyStoryAction.h"

namespace
{
// Modifier types are compared as hashes with statId. LevelManagerModifier below hashes its type
// text with the same function, so a modifier built here and one tested against these constants
// agree as long as the texts do.
constexpr uint32_t kLevelManagerModPreLevel = KyHash::Compute("prelevel");
constexpr uint32_t kLevelManagerModMiniBoss = KyHash::Compute("enableminiboss");
constexpr uint32_t kLevelManagerModBossPreview = KyHash::Compute("enablebosspreview");
constexpr uint32_t kLevelManagerModStory = KyHash::Compute("story");
constexpr uint32_t kLevelManagerModWeatherChance = KyHash::Compute("weatherchance");
constexpr uint32_t kLevelManagerModWeatherAdd = KyHash::Compute("weatheradd");
constexpr uint32_t kLevelManagerModDisablePlayedTime = KyHash::Compute("disableupdatelevelplayedtime");
constexpr uint32_t kLevelManagerMsgDestroyManager = KyHash::Compute("InformDestroyLevelManager");
// Above 100 on purpose: in ChooseWeather an entry without a group and with a chance of 100 or more
// is taken without a roll. Inside an exclusive group it is only a very large share: next to an
// entry of 50 the total is 1074, and the other entry can still win.
constexpr float kLevelManagerWeatherAddChance = 1024.0f;

// Fills only the type hash and the two texts. The third argument lands in amountText, and
// amountValue, which ChooseWeather reads for its chances, is not set here.
KyLevelModifier LevelManagerModifier(const char* type, const char* param = "", const char* instance = "")
{
    KyLevelModifier modifier;
    modifier.statId = KyHash::Compute(type);
    modifier.paramText = param;
    modifier.amountText = instance;
    return modifier;
}

// A draw of a fresh generator as a unit value.
float LevelManagerUnit(KyRandNumGenerator<KyRandomSeed>& generator)
{
    // The mask keeps 31 bits, so the result runs from 0 to 1 with both ends possible. The division
    // is done in double because a float cannot hold every 31-bit integer exactly.
    return float(double(generator.NextUInt32() & 0x7FFFFFFFu) / double(0x7FFFFFFFu));
}

// Plain byte order. The sorts use it to bring equal names next to each other, which std::unique
// needs to drop repeats.
bool LevelManagerNameLess(const KyStringFixed<64>& a, const KyStringFixed<64>& b)
{
    return std::strcmp(a.CStr(), b.CStr()) < 0;
}
}  // namespace

// The session link and the backend fall back to defaults when the context has none. Later code
// calls m_backend without a null test and so relies on this fallback, while the context's entity
// manager, resources and weather library are tested where they are used.
KyLevelManager::KyLevelManager(const KyLevelManagerContext& context, const KyLevelManagerSettings& settings)
    : m_context(context),
      m_link(context.sessionLink != nullptr ? context.sessionLink : KyLevelManagerDefs::GetDefaultSessionLink()),
      m_settings(settings),
      m_backend(context.backend != nullptr ? context.backend : KyLevelCreationBackend::GetDefault())
{
    // Only saves early reallocations; the list may grow past 16 names.
    m_animFiles.reserve(16);
}

// The order matters. Subscribers hear of the end before anything is torn down, and the creation
// states go before the prefab serializer because two of them hold a pointer to it. The owned audio
// object is deleted last, after the sections have let go of their levels.
KyLevelManager::~KyLevelManager()
{
    if (m_context.entities != nullptr)
    {
        KyEntityMessage message(kLevelManagerMsgDestroyManager);
        m_context.entities->SendMsgToSubscribers(message);
    }
    DestroyLevel();
    DestroyCreationStateMachine();
    if (m_prefabSerializer != nullptr)
    {
        // The serializer came from the backend's CreatePrefabSerializer, so it goes back through
        // the backend and not through delete.
        m_backend->DestroyPrefabSerializer(m_prefabSerializer);
        m_prefabSerializer = nullptr;
    }
    ReleaseAnimFiles();
    DestroySections();
    DestroyMessageReceiver();
    // These pointers are only forgotten here; nothing is deleted through them at this point.
    m_hudEntity = nullptr;
    m_utilEntity = nullptr;
    m_decalUtilEntity = nullptr;
    delete m_ownedAudio;
}

// Gives null for any index outside the list, negative ones included. The pointer refers into
// m_sections, so it must not be kept across DestroySections or BeginCreateLevel, which clear and
// resize that vector.
const KyLevelSectionData* KyLevelManager::GetSection(int32_t index) const
{
    return index >= 0 && index < GetSectionCount() ? &m_sections[size_t(index)] : nullptr;
}

// Null both when the current section index is out of range and when that section exists but its
// level has not been set.
KyLevel* KyLevelManager::GetCurrentLevel() const
{
    const KyLevelSectionData* section = GetSection(m_currentSection);
    return section != nullptr ? section->level.Get() : nullptr;
}

// Null when there is no creation state machine, which is also the case after
// ReleaseCreationResources has dropped it for a level with a single section.
const char* KyLevelManager::GetCreationStateName() const
{
    return m_creation != nullptr ? m_creation->GetTopStateName() : nullptr;
}

// A section owns its story actions through raw pointers, so clearing m_sections alone would leak
// them. Anything that empties or replaces the list has to come through here first.
void KyLevelManager::DestroySections()
{
    for (KyLevelSectionData& section : m_sections)
    {
        // The section lets go of its level before its story actions are deleted.
        section.level = nullptr;
        for (KyStoryAction* action : section.storyActions)
            delete action;
        section.storyActions.clear();
    }
    m_sections.clear();
}

// Builds the list of sections, creates the state machine, hands its states their input and enters
// the first one; the loading itself is left to those states. startSection counts from zero over
// the pre-levels followed by the mission's level: with one pre-level, 0 starts there and 1 starts
// at the mission's own level. Several members are already overwritten when a later step returns
// false.
bool KyLevelManager::BeginCreateLevel(const KyMissionData& mission, uint8_t hqLevel, int32_t startSection,
                                      int32_t objectiveA, int32_t objectiveB)
{
    static constexpr const char* kFunction = "KyLevelManager::BeginCreateLevel";
    // A status of -1 means that no level exists or is being created. This test comes before any
    // member is changed, so a refused call leaves the running level's data as it was.
    if (m_levelStatus != -1)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Level cannot be created unless it's currently invalid.");
        return false;
    }

    // The mission record's four node-map values, in their order.
    m_levelSeed = mission.seed;
    m_levelFileName = mission.levelFile;
    m_bossIndexDuringLevel = mission.nodeValue;
    m_nodeValue = mission.lockboxIndex;
    // Must be set before the loop over the modifiers, which uses it to look up the story level for
    // a pre-level named hqdoor.
    m_storyPlaylistIndex = mission.hqDoorLevelIndex;
    m_bossMissionCountDuringLevel = mission.playlistLevelIndex;
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "level creation random seed = 0x%x", m_levelSeed);

    m_playedTimeLock = 0;
    m_joinLock = 0;
    m_postLevelBackground = "";
    m_pickups = PickupCollectionCounts();
    m_levelStarted = 0;
    m_joinErrorPending = 0;
    m_timeSinceLevelStart = 0.0f;
    m_timeSinceSectionStart = 0.0f;
    m_achievementTimer = 0.0f;
    m_saveTimer = 0.0f;
    // Cleared here and set again from the level type or the boss cycle only near the end, so a
    // call that fails on the way does not leave the last level's flags standing.
    m_tutorial = m_endStoryOnCompletion = m_bonus = m_checkpoint = 0;
    m_killStateGradeOnCompletion = m_midMissionLockbox = m_postMissionLockbox = 0;
    m_hqLevel = 0;

    // Sections: the pre-levels in modifier order, then the mission's own level.
    std::vector<KyLevelSectionEntry> entries;
    bool preLevel = false;
    bool hqDoor = false;
    for (const KyLevelModifier& modifier : mission.levelModifiers)
    {
        // A mission can carry several pre-level modifiers; each one that yields a file name
        // becomes a section of its own, in the order of the modifiers.
        if (modifier.statId != kLevelManagerModPreLevel)
            continue;
        KyLevelSectionEntry entry;
        entry.levelFile = modifier.paramText;
        entry.mainEntry = 1;
        if (std::strcmp(modifier.paramText.CStr(), "hqdoor") == 0)
        {
            // The text hqdoor is not a file name but stands for the story playlist's level at this
            // index. If the playlist has no entry the name becomes empty, and the pre-level is
            // dropped below.
            const char* storyLevel = KyLevelUtils::GetStoryPlaylistEntry(m_storyPlaylistIndex);
            entry.levelFile = storyLevel != nullptr ? storyLevel : "";
            if (!entry.levelFile.IsEmpty())
            {
                entry.levelModifiers.push_back(LevelManagerModifier("disableupdatelevelplayedtime"));
                // A pre-level taken from the story playlist is not a main entry, unlike one that
                // the modifier names directly.
                entry.mainEntry = 0;
                hqDoor = true;
            }
        }
        // Skipped before preLevel is set, so a mission whose pre-levels all lack a file is treated
        // as one without pre-levels.
        if (entry.levelFile.IsEmpty())
            continue;
        KyGameMenuUtils::AddHqLevelModifiers(entry.levelModifiers);
        entries.push_back(std::move(entry));
        preLevel = true;
    }
    ChooseBossAnimFile(mission);
    // The mission's own level is added last and without condition, so the list has at least one
    // entry. The mission's modifiers go to this entry alone; the pre-levels get only the ones
    // added above.
    KyLevelSectionEntry mainEntry;
    mainEntry.levelFile = mission.levelFile;
    mainEntry.levelModifiers = mission.levelModifiers;
    mainEntry.mainEntry = 1;
    entries.push_back(std::move(mainEntry));

    // The start section indexes the sections: one outside them would make the
    // creation states read past the list, so such a level fails at once.
    if (startSection < 0 || startSection >= int32_t(entries.size()))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Invalid start section %d (there are %u sections)",
              startSection, unsigned(entries.size()));
        RequestExitMode(1);
        return false;
    }

    // Emptying the list first frees the old story actions and makes the resize create fresh
    // sections; resize alone would keep the old contents of those that remain.
    DestroySections();
    m_sections.resize(entries.size());
    if (preLevel)
    {
        // Pre-levels were pushed ahead of the mission's level, so with preLevel set, section 0 is
        // the first of them.
        KyGameMenuUtils::AddHqLevelModifiers(m_sections[0].levelModifiers);
        if (hqDoor)
            m_sections[0].levelModifiers.push_back(LevelManagerModifier("disableupdatelevelplayedtime"));
    }

    // The states have to exist before the lines below can fill them, since m_loadLevelFiles and
    // m_createChunks point into this machine. On failure the status has not been moved on to 0.
    if (!CreateCreationStateMachine())
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to create level creation state machine.");
        DestroySections();
        return false;
    }

    m_loadLevelFiles->m_seed = m_levelSeed;
    m_loadLevelFiles->m_entries = entries;

    KyLevelManagerDefs::CreateChunksState& chunks = *m_createChunks;
    // One modifier list for each entry, in the same order as the entries, so an index into the
    // sections also fits this list.
    chunks.m_entryModifiers.clear();
    for (const KyLevelSectionEntry& entry : entries)
        chunks.m_entryModifiers.push_back(entry.levelModifiers);
    // Derived from the level seed, so the same mission seed gives the same objective seed again.
    chunks.m_objectiveSeed = m_levelSeed ^ kObjectiveSeedMask;
    chunks.m_objectivePlaylist = mission.objectivePlaylist;
    chunks.m_levelType = mission.levelType;
    chunks.m_enemyBlacklist = mission.enemyBlacklist;
    chunks.m_objectiveA = objectiveA;
    chunks.m_objectiveB = objectiveB;
    chunks.m_sectionIndex = startSection;
    chunks.m_informAdvance = chunks.m_hideLoadingScreen = chunks.m_applyWeather = 0;

    if (m_context.entities != nullptr)
        if (KyEntityNetworkIdRange* range = m_context.entities->GetNetworkIdRange("LevelGlobalEntities"))
            range->Reset();

    // Whether completing this HQ level ends the story, and how its boss grades
    // kills, come from the host user's boss cycle.
    m_endStoryOnCompletion = KyLevelUtils::GetEndStoryOnLevelComplete(hqLevel != 0, m_bossMissionCountDuringLevel) ? 1 : 0;
    m_killStateGradeOnCompletion =
        uint8_t(KyLevelUtils::GetKillStateGradeModeOnLevelComplete(hqLevel != 0, m_bossMissionCountDuringLevel));

    // Entered only after the seed, the entries and the chunk settings are in place, because a
    // state may use its input as soon as it becomes active.
    m_creation->ChangeState(KyLevelManagerDefs::kLoadLevelFiles);
    // The member was cleared to 0 at the top and gets its value only here, which is why the boss
    // cycle queries above test the parameter instead.
    m_hqLevel = hqLevel;
    // From here on the status is no longer -1, so another BeginCreateLevel is refused.
    m_levelStatus = 0;
    // The entities made while the level is built take the play time as their
    // start (a counter's or a pickup's cool-down runs from it): the last
    // level's time must not carry over into the new one.
    m_levelTime = 0.0f;
    KyPickupUtils::SetLevelPlayTime(0.0f);
    m_pendingEnd = 0;
    m_levelEndHeld = UINT32_MAX;
    m_playerReportTimer = 0.0f;
    m_levelType = mission.levelType;
    // The state machines' busiest pair is counted for each level anew.
    KyStateStackPairs::ResetBusiestPair();
    // These flags all come from the one level type; a type that none of them names leaves them at
    // 0.
    m_bonus = mission.levelType == kMissionLevelBonus ? 1 : 0;
    m_checkpoint = mission.levelType == kMissionLevelCheckpoint ? 1 : 0;
    m_tutorial = mission.levelType == kMissionLevelTutorial ? 1 : 0;
    m_midMissionLockbox = mission.levelType == kMissionLevelMidMissionLockbox ? 1 : 0;
    m_postMissionLockbox = mission.levelType == kMissionLevelPostMissionLockbox ? 1 : 0;
    // Pickups count in every level type except the two lockbox ones.
    m_countsPickups = (m_midMissionLockbox == 0 && m_postMissionLockbox == 0) ? 1 : 0;

    // Reached only when every step that can fail has succeeded, so a failed call registers no
    // handlers and creates no receiver.
    CreateDecalUtilEntity();
    RegisterSessionHandlers();
    CreateMessageReceiver();
    return true;
}

// Looks in three places and stops at the first hit: the tradeshow's boss, the boss whose objective
// playlist is the mission's, then the mission's modifiers in order. An empty m_bossAnimFile means
// no boss, and SetupChunkCreationStates then adds no file for it.
void KyLevelManager::ChooseBossAnimFile(const KyMissionData& mission)
{
    m_bossAnimFile = "";
    const KyLevelPlaylist* playlist = KyLevelUtils::GetHostLevelPlaylist();
    if (playlist == nullptr)
        return;
    // The tradeshow's last level meets the boss chosen for the show.
    if (const IKyGameFlow* game = IKyGameFlow::Peek();
        game != nullptr && KyBuildMode::Get() == 1 && game->IsTradeshowLastLevel())
    {
        // A missing name becomes an empty one, and the return follows either way: on the show's
        // last level the playlist's bosses are not considered.
        m_bossAnimFile = game->GetTradeshowBossName() != nullptr ? game->GetTradeshowBossName() : "";
        return;
    }
    // A mission playlist that matches no boss does not end the search; it goes on with the
    // modifiers below.
    const std::vector<KyLevelPlaylistBossSettings>& bosses = playlist->GetBossSettings();
    if (!mission.objectivePlaylist.IsEmpty())
        for (const KyLevelPlaylistBossSettings& boss : bosses)
            if (boss.objectivePlaylist == mission.objectivePlaylist)
            {
                m_bossAnimFile = boss.animFile;
                return;
            }
    // Otherwise a mini-boss or a boss preview among the mission's modifiers.
    for (const KyLevelModifier& modifier : mission.levelModifiers)
    {
        // The modifier's type decides which field of a boss is compared: a mini-boss modifier is
        // matched with miniBossObjective, a preview modifier with previewObjective.
        const bool miniBoss = modifier.statId == kLevelManagerModMiniBoss;
        if (!miniBoss && modifier.statId != kLevelManagerModBossPreview)
            continue;
        for (const KyLevelPlaylistBossSettings& boss : bosses)
            if ((miniBoss ? boss.miniBossObjective : boss.previewObjective) == modifier.instanceName)
            {
                m_bossAnimFile = boss.animFile;
                return;
            }
    }
}

// Makes all the states before handing any to the stack, so that a failed allocation can free
// everything in one place. The members are set only once the machine is complete; after a failure
// they are all null, because the old machine was destroyed first.
bool KyLevelManager::CreateCreationStateMachine()
{
    using namespace KyLevelManagerDefs;
    DestroyCreationStateMachine();
    KyStateStack* stack = new (std::nothrow) KyStateStack();
    if (stack == nullptr)
        return false;
    auto* loadFiles = new (std::nothrow) LoadLevelFilesState(this);
    auto* loadAnims = new (std::nothrow) LoadAnimsState(this);
    auto* loadPrefabs = new (std::nothrow) LoadPrefabsState(this);
    auto* loadStory = new (std::nothrow) LoadStoryState(this);
    auto* createChunks = new (std::nothrow) CreateChunksState(this);
    auto* error = new (std::nothrow) ErrorState(this);
    auto* idle = new (std::nothrow) IdleState(this);
    // LoadLevelFilesState also brings an object of its own in m_loading, so the state can exist
    // and still be unusable; that counts as a failed allocation too.
    if (loadFiles == nullptr || loadFiles->m_loading == nullptr || loadAnims == nullptr || loadPrefabs == nullptr ||
        loadStory == nullptr || createChunks == nullptr || error == nullptr || idle == nullptr)
    {
        // Deleting a null pointer does nothing, so the states that were not made need no test.
        delete loadFiles;
        delete loadAnims;
        delete loadPrefabs;
        delete loadStory;
        delete createChunks;
        delete error;
        delete idle;
        delete stack;
        return false;
    }
    stack->AddState(kIdleState, idle);
    stack->AddState(kLoadLevelFiles, loadFiles);
    stack->AddState(kLoadAnimsState, loadAnims);
    stack->AddState(kLoadPrefabsState, loadPrefabs);
    stack->AddState(kLoadStoryState, loadStory);
    stack->AddState(kCreateChunksState, createChunks);
    stack->AddState(kErrorState, error);
    m_creation = stack;
    m_loadLevelFiles = loadFiles;
    m_loadAnims = loadAnims;
    m_loadPrefabs = loadPrefabs;
    m_loadStory = loadStory;
    m_createChunks = createChunks;
    m_errorState = error;
    return true;
}

// Only the stack is deleted. The other members are plain pointers to states that belong to it, and
// they are nulled so that none is left pointing at a deleted state. Calling this without a machine
// is harmless.
void KyLevelManager::DestroyCreationStateMachine()
{
    delete m_creation;
    m_creation = nullptr;
    m_loadLevelFiles = nullptr;
    m_loadAnims = nullptr;
    m_loadPrefabs = nullptr;
    m_loadStory = nullptr;
    m_createChunks = nullptr;
    m_errorState = nullptr;
}

// With two or more sections nothing is released, since the states and the serializer are still
// needed to create another section. Otherwise the machine goes first, because its states hold the
// serializer's pointer.
void KyLevelManager::ReleaseCreationResources()
{
    if (m_sections.size() > 1)
        return;
    DestroyCreationStateMachine();
    if (m_prefabSerializer != nullptr)
    {
        m_backend->DestroyPrefabSerializer(m_prefabSerializer);
        m_prefabSerializer = nullptr;
    }
}

// Gives back one reference for each name. SetupChunkCreationStates leaves no repeats in the list,
// and clearing it here makes a second call do nothing.
void KyLevelManager::ReleaseAnimFiles()
{
    for (const KyStringFixed<64>& name : m_animFiles)
        m_backend->DecAnimFileRefCount(name.CStr());
    m_animFiles.clear();
}

// Applies the modifiers to the section's weather entries, then draws which of them are active and
// stores their indices in list order. The same seed, entries and modifiers give the same choice.
// The changed chances and added entries stay in section.weather.
void KyLevelManager::ChooseWeather(const std::vector<KyLevelModifier>& modifiers, KyLevelSectionData& section,
                                   uint32_t seed)
{
    section.chosenWeather.clear();
    // This comes before the modifiers, so weatheradd brings no weather to a section that lists
    // none.
    if (section.weather.empty())
        return;
    // Modifiers act in their order. An entry of 30 with a weatherchance of 25 becomes 55; a
    // negative amount can take it to 0 or below, which rules the entry out.
    for (const KyLevelModifier& modifier : modifiers)
    {
        if (modifier.statId == kLevelManagerModWeatherChance)
        {
            for (KyLevelWeatherData& entry : section.weather)
                if (entry.name == modifier.paramText)
                    entry.chance += modifier.amountValue.f;
        }
        else if (modifier.statId == kLevelManagerModWeatherAdd)
        {
            bool matched = false;
            for (KyLevelWeatherData& entry : section.weather)
            {
                if (entry.name == modifier.paramText)
                {
                    entry.chance = kLevelManagerWeatherAddChance;
                    matched = true;
                }
            }
            if (!matched)
            {
                KyLevelWeatherData added;
                added.name = modifier.paramText;
                added.chance = kLevelManagerWeatherAddChance;
                section.weather.push_back(added);
            }
        }
    }

    KyRandNumGenerator<KyRandomSeed> generator;
    generator.Reseed(seed);
    // An ordered map, so the groups take their draws in the order of their hashes and a seed gives
    // the same rolls on each run.
    std::map<uint32_t, float> groups;  // total chance, then the roll, by group hash
    for (const KyLevelWeatherData& entry : section.weather)
        if (entry.chance > 0.0f && !entry.exclusiveGroup.IsEmpty())
            groups[KyHash::Compute(entry.exclusiveGroup.CStr())] += entry.chance;
    // The total is raised to at least 100 so that small groups can end with no weather. Chances of
    // 20 and 30 roll within 0 to 100 and choose nothing above 50; chances of 90 and 60 roll within
    // 0 to 150, so one of them is taken in proportion to its share.
    for (auto& group : groups)
        group.second = std::max(100.0f, group.second) * LevelManagerUnit(generator);

    for (uint32_t i = 0; i < section.weather.size(); ++i)
    {
        const KyLevelWeatherData& entry = section.weather[i];
        if (!(entry.chance > 0.0f))
            continue;
        if (!entry.exclusiveGroup.IsEmpty())
        {
            float& roll = groups[KyHash::Compute(entry.exclusiveGroup.CStr())];
            // A negative roll marks a group that already has its weather, so its remaining entries
            // are passed over.
            if (roll < 0.0f)
                continue;
            // Walks through the group's shares. With chances of 20 and 30 and a roll of 45, the
            // first entry is passed and leaves 25, which lies within 30, so the second is chosen.
            if (roll > entry.chance)
            {
                roll -= entry.chance;
                continue;
            }
            roll = -1.0f;
        }
        else if (entry.chance < 100.0f && LevelManagerUnit(generator) * 100.0f > entry.chance)
        {
            // An entry without a group has its own draw: at a chance of 30 a draw of 0.42 gives 42
            // and it is left out. Chances of 100 or more use up no draw, so moving an entry across
            // that limit shifts the draws of the entries after it.
            continue;
        }
        section.chosenWeather.push_back(i);
    }
}

// Gives each variable a value between its minimum and maximum, both included. The draws follow the
// order of the variables, so reordering them changes the values that a seed gives.
void KyLevelManager::ResolveSelectionVars(KyLevelSectionData& section, uint32_t seed)
{
    section.selectionValues.clear();
    KyRandNumGenerator<KyRandomSeed> generator;
    generator.Reseed(seed);
    for (const KyLevelSelectionVar& var : section.selectionVars)
    {
        KyLevelSelectionValue value;
        value.name = var.name;
        // Taken in 64 bits because the difference of two 32-bit values can overflow. For 2 to 5
        // the span is 3, and a draw of 10 gives 10 % 4 + 2 = 4. Equal or reversed limits give the
        // minimum and use up no draw.
        const int64_t span = int64_t(var.maximum) - int64_t(var.minimum);
        if (span < 1)
            value.value = var.minimum;
        else
            value.value =
                int32_t(int64_t(generator.NextUInt32() & 0x7FFFFFFFu) % (span + 1) + int64_t(var.minimum));
        section.selectionValues.push_back(value);
    }
}

// Needs the choice made by ChooseWeather and has to run before the planes' chunk sets are used.
// Every chunk set name of a matching plane is replaced while their number stays the same. If two
// chosen weathers name the same plane, the later one wins, and the former names are not kept.
void KyLevelManager::ApplyWeatherPlaneOverrides(KyLevelSectionData& section)
{
    for (uint32_t index : section.chosenWeather)
    {
        if (index >= section.weather.size())
            continue;
        for (const KyLevelWeatherPlaneOverride& override : section.weather[index].planeOverrides)
            for (KyLevelPlaneData& plane : section.planes)
                if (plane.id == override.planeId)
                    for (KyStringFixed<64>& chunkSet : plane.chunkSets)
                        chunkSet = override.chunkSet;
    }
}

// Turns one tint into a multiply and an add for each colour channel. With a colour of 0.8 and a
// lerp of 0.25 the factors are 0.75 and 0.2, so an input of 0.4 becomes 0.5. Without a tint the
// lerp stays 0 and the transform changes nothing.
KyColorTransform KyLevelManager::ComputeSectionTint(const KyLevelSectionData& section, uint32_t seed)
{
    float color[3] = {0.0f, 0.0f, 0.0f};
    float lerp = 0.0f;
    if (!section.tints.empty())
    {
        size_t pick = 0;
        // The generator is needed only when there is a choice; a single tint is used whatever the
        // seed.
        if (section.tints.size() > 1)
        {
            KyRandNumGenerator<KyRandomSeed> generator;
            generator.Reseed(seed);
            pick = size_t(generator.NextUInt32() & 0x7FFFFFFFu) % section.tints.size();
        }
        const KyLevelTint& tint = section.tints[pick];
        color[0] = tint.color.x;
        color[1] = tint.color.y;
        color[2] = tint.color.z;
        lerp = tint.lerp;
    }
    // A chosen weather with a tint replaces the section's tint and does not blend with it. With
    // several such weathers the last one in the chosen order counts.
    for (uint32_t index : section.chosenWeather)
    {
        if (index >= section.weather.size() || !(section.weather[index].tint.lerp > 0.0f))
            continue;
        const KyLevelTint& tint = section.weather[index].tint;
        color[0] = tint.color.x;
        color[1] = tint.color.y;
        color[2] = tint.color.z;
        lerp = tint.lerp;
    }
    KyColorTransform transform;
    for (int32_t c = 0; c < 3; ++c)
    {
        transform.m_multiply[c] = 1.0f - lerp;
        transform.m_add[c] = color[c] * lerp;
    }
    // The fourth component passes through unchanged.
    transform.m_multiply[3] = 1.0f;
    transform.m_add[3] = 0.0f;
    return transform;
}

// Adds the animation files of the chosen weathers to the list without repeating a name already
// there. They are gathered and sorted apart, so the entries already in the list keep their places.
// Without a weather library nothing is added.
void KyLevelManager::CollectWeatherAnimFiles(const KyLevelSectionData& section,
                                             std::vector<KyStringFixed<64>>& list) const
{
    if (m_context.weatherLibrary == nullptr)
        return;
    std::vector<KyStringFixed<64>> gathered;
    for (uint32_t index : section.chosenWeather)
    {
        if (index >= section.weather.size())
            continue;
        const KyWeatherTemplate* weather = m_context.weatherLibrary->FindTemplate(section.weather[index].name.CStr());
        if (weather == nullptr)
            continue;
        for (const KyStringFixed<64>& file : weather->animfiles)
        {
            // A file that does not ship is left out of the loads (its load
            // would fail naming only a hash): the weather runs without its
            // clips, which its manager reports by name.
            const KyStringFixed<64> folder = KyGamePathUtils::GetAnimPath(file.CStr());
            // Without a resource manager there is nothing to check against, and the file is kept.
            if (m_context.resources != nullptr &&
                !m_context.resources->ResourceExists(
                    KyResourceManager::CalculateResourceNameHash(folder.CStr(), file.CStr(), "vxa")))
            {
                KyLog(kLogWarning, g_logChannelDefault, "KyLevelManager::CollectWeatherAnimFiles",
                      "Weather %s names the animation file %s, which does not ship", weather->id.CStr(),
                      file.CStr());
                continue;
            }
            gathered.push_back(file);
        }
    }
    std::sort(gathered.begin(), gathered.end(), LevelManagerNameLess);
    gathered.erase(std::unique(gathered.begin(), gathered.end()), gathered.end());
    for (const KyStringFixed<64>& name : gathered)
        if (std::find(list.begin(), list.end(), name) == list.end())
            list.push_back(name);
}

// Gathers the prefabs and animation files of all sections and hands them to the creation states.
// The state machine must exist, since its states are used without a null test, and the weather
// must have been chosen, since the chosen entries decide which clips are added.
bool KyLevelManager::SetupChunkCreationStates()
{
    static constexpr const char* kFunction = "KyLevelManager::SetupChunkCreationStates";
    m_animFiles.clear();
    std::vector<KyStringFixed<64>> prefabs;
    for (const KyLevelSectionData& section : m_sections)
    {
        std::vector<KyStringFixed<64>> sectionPrefabs;
        std::vector<KyStringFixed<64>> sectionAnims;
        if (!m_backend->CollectReferencedFiles(m_context.levelLibrary, section.levelMaps, sectionPrefabs, sectionAnims))
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to collect anim files referenced by prefabs.");
            return false;
        }
        CollectWeatherAnimFiles(section, sectionAnims);
        prefabs.insert(prefabs.end(), sectionPrefabs.begin(), sectionPrefabs.end());
        m_animFiles.insert(m_animFiles.end(), sectionAnims.begin(), sectionAnims.end());
    }
    m_animFiles.insert(m_animFiles.end(), m_settings.extraAnimFiles.begin(), m_settings.extraAnimFiles.end());
    if (m_hqLevel != 0)
        m_animFiles.push_back(KyStringFixed<64>("fbi_story"));
    if (!m_bossAnimFile.IsEmpty())
        m_animFiles.push_back(m_bossAnimFile);
    // Sections often share files. Sorting and dropping repeats leaves each name once, which
    // matches the single reference that ReleaseAnimFiles gives back for it. The prefab list is
    // passed on with its repeats.
    std::sort(m_animFiles.begin(), m_animFiles.end(), LevelManagerNameLess);
    m_animFiles.erase(std::unique(m_animFiles.begin(), m_animFiles.end()), m_animFiles.end());

    // Two states may still point at the old serializer after this; they get the new one a few
    // lines below and must not run in between.
    if (m_prefabSerializer != nullptr)
        m_backend->DestroyPrefabSerializer(m_prefabSerializer);
    m_prefabSerializer = m_backend->CreatePrefabSerializer();

    // The states get copies; m_animFiles itself stays with the manager as the record of what to
    // release.
    m_loadAnims->m_files = m_animFiles;
    m_loadPrefabs->m_files = prefabs;
    m_loadPrefabs->m_serializer = m_prefabSerializer;
    m_createChunks->m_serializer = m_prefabSerializer;
    m_createChunks->m_animFiles = m_animFiles;
    return true;
}

// Builds the level object from finished planes and gives it the section's sound, camera, ceiling
// and faux-alien settings. The result is a null pointer when there are no planes or the allocation
// fails, so the caller has to test it.
KySmartPointer<KyLevel> KyLevelManager::CreateLevel(KyLevelSectionData& section,
                                                    const std::vector<KyLevelCreatedPlane>& planes)
{
    if (planes.empty())
        return KySmartPointer<KyLevel>();
    KySmartPointer<KyLevel> level(new (std::nothrow) KyLevel(m_context.layers, m_context.cameras, m_context.levelAudio,
                                                             m_context.entities, m_context.postProcess,
                                                             KyLevelManagerDefs::PauseHostOf(m_context.session),
                                                             int32_t(planes.size())));
    if (level.Get() == nullptr)
        return level;
    for (size_t i = 0; i < planes.size(); ++i)
    {
        const KyLevelCreatedPlane& plane = planes[i];
        // A plane's index in the level is its position in planes; LinkPlaneBounds below relies on
        // the same numbering.
        level->AddLevelPlaneRoot(int32_t(i), plane.rootNode.Get(), plane.chunkSetName.CStr(), plane.settings,
                                 plane.applyTint != 0, plane.layer);
    }
    // A second pass, because a duplicate may name a source plane that comes later in the list, and
    // both must have been added before they are linked. The first plane with the id is taken; if
    // none has it, no link is made.
    for (size_t i = 0; i < planes.size(); ++i)
    {
        if (planes[i].duplicate.sourcePlane.IsEmpty())
            continue;
        for (size_t j = 0; j < planes.size(); ++j)
            if (planes[j].planeId == planes[i].duplicate.sourcePlane)
            {
                level->LinkPlaneBounds(int32_t(i), int32_t(j));
                break;
            }
    }
    level->SetMusicSoundtrack(section.soundtrack.CStr(), section.soundtrackMode);
    level->SetAmbientSound(section.ambient.CStr());
    level->SetCameraSettingsId(section.cameraSettingsId.CStr());
    level->CreateCeilings(section.ceilingY);
    level->UpdateLevelRange();
    // The parameters of all chosen weathers are joined in the chosen order and handed over in one
    // call, with any repeats left in.
    std::vector<KyLevelAmbientParam> ambient;
    for (uint32_t index : section.chosenWeather)
        if (index < section.weather.size())
            ambient.insert(ambient.end(), section.weather[index].ambientParams.begin(),
                           section.weather[index].ambientParams.end());
    level->SetAmbientParams(ambient);
    KyLevelFauxDuvevSpawnInfo faux;
    faux.initial = section.initialFauxAliens;
    faux.ambient = section.ambientFauxAliens;
    faux.groupSpawnChances = section.fauxAlienGroupSpawnChances;
    level->SetFauxDuvevSpawnInfo(faux);
    // This value is not tied to the level object, so creating the level of another section
    // replaces it.
    KyLevelUtils::SetCeilingHeight(section.ceilingY);
    return level;
}

// Appends without looking at what the list holds, so a second call on the same list doubles the
// entries. BeginCreateLevel uses it for every pre-level entry and again for the first section's
// own list.
void KyGameMenuUtils::AddHqLevelModifiers(std::vector<KyLevelModifier>& modifiers)
{
    modifiers.push_back(LevelManagerModifier("enableregularenemyspawn", "false"));
    modifiers.push_back(LevelManagerModifier("usehqdoorhud"));
    modifiers.push_back(LevelManagerModifier("disableinsertbeam"));
    modifiers.push_back(LevelManagerModifier("disableaggression"));
    modifiers.push_back(LevelManagerModifier("disablepickupchance"));
    modifiers.push_back(LevelManagerModifier("pauseremindertime"));
    // The one modifier here that uses both texts: the second argument goes to paramText and the
    // third to amountText.
    modifiers.push_back(LevelManagerModifier("showdestroypropbackpack", "destroypropbackpack_hq", "juicetank;juicetank"));
}
