// The level utilities that read the game's playlists: the story playlist's
// HQ door levels and the host user's level playlist with its boss cycle.
#include <cstdint>

#include "engine/core/KyLog.h"
#include "game/data/KyLevelPlaylist_local.h"
#include "game/level/KyLevelUtils.h"
#include "game/data/KyStoryLibrary.h"

namespace
{
// Neither pointer is owned here. The library must stay valid for as long as it is set, and setting
// null switches the lookups that need it back to their empty answers.
const KyStoryLibrary* g_levelUtilsStoryLibrary = nullptr;
KyLevelUtils::tHostLevelPlaylistSource g_levelUtilsHostPlaylist = nullptr;

// The host playlist, logged as missing under the asking function.
const KyLevelPlaylist* LevelUtilsActivePlaylist(const char* function)
{
    // The source is asked anew on each call and nothing is cached, so a change of host playlist is
    // seen by the next caller.
    const KyLevelPlaylist* playlist = KyLevelUtils::GetHostLevelPlaylist();
    if (playlist == nullptr)
        KyLog(kLogError, g_logChannelDefault, function, "Failed to get active level playlist");
    return playlist;
}
}  // namespace

namespace KyLevelUtils
{
void SetStoryLibrary(const KyStoryLibrary* library) { g_levelUtilsStoryLibrary = library; }

void SetHostLevelPlaylistSource(tHostLevelPlaylistSource source) { g_levelUtilsHostPlaylist = source; }

const KyLevelPlaylist* GetHostLevelPlaylist()
{
    return g_levelUtilsHostPlaylist != nullptr ? g_levelUtilsHostPlaylist() : nullptr;
}

const char* GetStoryPlaylistEntry(int32_t index)
{
    // The index is tested for negative values before the cast to size_t below, which would turn -1
    // into a huge number.
    if (index < 0 || g_levelUtilsStoryLibrary == nullptr)
        return nullptr;
    const auto& entries = g_levelUtilsStoryLibrary->GetHqDoorPlaylistEntries();
    if (size_t(index) >= entries.size())
        return nullptr;
    return entries[size_t(index)].CStr();
}

// True when exactly one boss mission is still missing from the count: with 4 boss settings only a
// count of 3 gives true, while 2 and 4 give false. The sum is done in 64 bits so that the largest
// int32_t count can't overflow.
bool GetEndStoryOnLevelComplete(bool hqLevel, int32_t bossMissionCount)
{
    // Without an installed source the answer is a silent false; the error is logged only when a
    // source exists but returns no playlist.
    if (!hqLevel || g_levelUtilsHostPlaylist == nullptr)
        return false;
    const KyLevelPlaylist* playlist = LevelUtilsActivePlaylist("KyLevelUtils::GetEndStoryOnLevelComplete");
    if (playlist == nullptr)
        return false;
    return int64_t(bossMissionCount) + 1 == int64_t(playlist->GetBossSettings().size());
}

int8_t GetKillStateGradeModeOnLevelComplete(bool hqLevel, int32_t bossMissionCount)
{
    if (!hqLevel || g_levelUtilsHostPlaylist == nullptr)
        return 0;
    const KyLevelPlaylist* playlist = LevelUtilsActivePlaylist("KyLevelUtils::GetKillStateGradeModeOnLevelComplete");
    if (playlist == nullptr)
        return 0;
    const auto& bosses = playlist->GetBossSettings();
    // Here the count serves as a zero-based index into the boss settings, so with 4 bosses the
    // counts 0 to 3 give a mode and anything else gives 0.
    if (bossMissionCount < 0 || size_t(bossMissionCount) >= bosses.size())
        return 0;
    return bosses[size_t(bossMissionCount)].firstCycleKillStatGradeMode;
}
}  // namespace KyLevelUtils
