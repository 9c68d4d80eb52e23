/*
 * Fills KyMissionData records for levels whose file, type and modifiers are set here. The lockbox
 * and mothership set-ups replace the whole record and then append one shared modifier table, while
 * the tutorial set-up writes over a record the caller prepared. Of these, just the lockbox
 * consults the current playlist, whose boss entries can replace its default level file. The
 * mini-boss look-up works on the entries it is handed and leaves the missions alone.
 */
#include <algorithm>
#include <iterator>

#include "engine/core/KyHash.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/data/KyMissionData.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyGameMenuUtils_playlist.h"

// The levels prepared in code (tutorial, lockbox, mothership) and the
// look-ups into the current playlist's boss entries.

namespace KyGameMenuUtils
{
namespace
{
// A fixed level modifier of a set-up: its stat name and its value (empty for none).
struct NamedLevelModifier
{
    // Hashed into the modifier's statId, so this text itself does not reach the mission.
    const char* stat;
    const char* value;
};

constexpr NamedLevelModifier kTutorialModifiers[] = {
    {"enableregularenemyspawn", "false"}, {"usetutorialhud", ""},          {"disableaggression", ""},
    {"disableinsertbeam", ""},            {"alienbuff", "tutorial_alienbuff"}, {"disableleaderboards", ""},
    {"disablepickupchance", ""}};

// Both lockbox levels', in the order every peer applies them.
constexpr NamedLevelModifier kLockboxModifiers[] = {
    {"disableinsertbeam", ""},          {"uselockboxlevelhud", ""}, {"enableregularenemyspawn", "false"},
    {"alienbuff", "hideout_alienbuff"}, {"disablepickupchance", ""}, {"disableaggression", ""},
    {"disableextractbeam", ""}};

// The array reference lets N be deduced, so the loop covers a whole table whatever its length.
// Entries go behind modifiers the mission already has: a second call on the same record adds them
// twice.
template <size_t N>
void AppendNamedLevelModifiers(KyMissionData& mission, const NamedLevelModifier (&modifiers)[N])
{
    for (const NamedLevelModifier& named : modifiers)
    {
        KyLevelModifier modifier;
        modifier.statId = KyHash::Compute(named.stat);
        modifier.paramText = named.value;
        // The alien buff is applied by its name, which travels as the instance.
        modifier.instanceName = named.value;
        mission.levelModifiers.push_back(modifier);
    }
}

// Assigning a fresh record drops whatever the mission held, earlier modifiers included, so callers
// must append theirs after this.
void ResetToLockboxLevel(KyMissionData& mission, const char* levelFile, int32_t levelType)
{
    mission = KyMissionData();
    mission.nodeValue = -1;
    mission.lockboxIndex = -1;
    mission.hqDoorLevelIndex = -1;
    mission.playlistLevelIndex = -1;
    mission.levelFile = levelFile;
    mission.levelType = levelType;
    // The conversion wraps to 4294967295, the largest 32-bit seed.
    mission.seed = uint32_t(-1);
}

// Null when there is no design data or no library, so callers must test the result before use.
const KyLevelPlaylist* CurrentPlaylist()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyLevelPlaylistLibrary* library = design != nullptr ? design->GetLevelPlaylistLibrary() : nullptr;
    return library != nullptr ? library->GetPlaylistById(library->GetCurrentPlaylistId()) : nullptr;
}
}  // namespace

// Does not reset the record: fields not assigned here keep the caller's values, and modifiers
// already present stay in front.
void SetupTutorialLevel(KyMissionData& mission, int32_t seed)
{
    mission.levelFile = "level_tutorial.xml";
    mission.objectivePlaylist = "";
    mission.seed = uint32_t(seed);
    mission.levelType = kMissionLevelTutorial;
    mission.nodeValue = -1;
    mission.lockboxIndex = -1;
    mission.hqDoorLevelIndex = -1;
    mission.playlistLevelIndex = -1;
    AppendNamedLevelModifiers(mission, kTutorialModifiers);
}

// With three boss entries, index 1 takes entry 1's lockboxLevel, while index 3 or above takes the
// last entry's postLockboxLevel, or its lockboxLevel if that is empty. A negative index skips the
// playlist and leaves lockboxIndex at -1.
void SetupLockboxLevel(int32_t bossEntryIndex, KyMissionData& mission)
{
    ResetToLockboxLevel(mission, "level_kid_hideout.xml", kMissionLevelMidMissionLockbox);
    const KyLevelPlaylist* playlist = bossEntryIndex >= 0 ? CurrentPlaylist() : nullptr;
    if (playlist != nullptr && !playlist->GetBossSettings().empty())
    {
        const std::vector<KyLevelPlaylistBossSettings>& entries = playlist->GetBossSettings();
        const KyStringFixed<64>* level = nullptr;
        if (size_t(bossEntryIndex) < entries.size())
            level = &entries[size_t(bossEntryIndex)].lockboxLevel;
        else
            level = entries.back().postLockboxLevel.IsEmpty() ? &entries.back().lockboxLevel
                                                              : &entries.back().postLockboxLevel;
        // A playlist that names no level keeps the hideout.
        if (!level->IsEmpty())
            mission.levelFile = *level;
        // Stored as passed, not clamped: 5 stays 5 even with three entries.
        mission.lockboxIndex = bossEntryIndex;
    }
    AppendNamedLevelModifiers(mission, kLockboxModifiers);
}

void SetupMothershipLevel(KyMissionData& mission)
{
    ResetToLockboxLevel(mission, "level_mothership.xml", kMissionLevelPostMissionLockbox);
    AppendNamedLevelModifiers(mission, kLockboxModifiers);
}

void GetMiniBossEntryIndices(const std::vector<KyLevelPlaylistBossSettings>& entries, uint32_t limit,
                             std::vector<int32_t>& out)
{
    // std::min needs one type for both operands, so the 32-bit limit is widened to size_t.
    const size_t count = std::min<size_t>(entries.size(), limit);
    for (size_t i = 0; i < count; ++i)
        if (!entries[i].miniBossObjective.IsEmpty())
            out.push_back(int32_t(i));
}
}  // namespace KyGameMenuUtils
