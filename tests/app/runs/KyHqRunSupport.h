#pragma once

// What the runs through a mission's HQ share: a first run to the first
// mission's map, its save moved on to stand below the HQ (as a group that
// won a level block on every row leaves it), a shipped script on the same
// user folder, and what the save holds at the end.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "game/profile/KyInventory.h"
#include "tests/app/KyGameScriptRun.h"
#include "tests/app/KyPlayedProfileFile.h"

namespace KyHqRun
{
// The rows of the map the run built ("Node map row N: [...]", 'L' a level
// block), row 0 first.
inline std::vector<std::string> MapRows(const std::string& output)
{
    std::vector<std::string> rows;
    for (int32_t row = 0;; ++row)
    {
        const std::string mark = "Node map row " + std::to_string(row) + ": [";
        const std::vector<std::string> lines = KyGameScriptRun::LinesWith(output, mark);
        if (lines.empty())
            return rows;
        const std::string& line = lines.front();
        rows.push_back(line.substr(mark.size(), line.find(']', mark.size()) - mark.size()));
    }
}

// Moves the saved map on as a group that won a level block on every row
// leaves it: the path up a column of level blocks (the one nearest the
// previous row's), each block visited, the group standing on the top row's.
// False when a row has no level block.
inline bool StandBelowTheHq(KyGameUserNodeMapInfo& info, const std::vector<std::string>& rows)
{
    info.ResetPath();
    int32_t column = 0;
    for (size_t row = 0; row < rows.size(); ++row)
    {
        int32_t best = -1;
        for (int32_t at = 0; at < int32_t(rows[row].size()); ++at)
            if (rows[row][size_t(at)] == 'L' && (best < 0 || std::abs(at - column) < std::abs(best - column)))
                best = at;
        if (best < 0)
            return false;
        column = best;
        if (row == 0)
        {
            info.m_startX = column;
            info.m_startY = 0;
            info.m_startSpan = 1;
        }
        info.RecordPathStep(column, int32_t(row), 1);
        info.SetVisited(info.GetWidth() * int32_t(row) + column, true);
    }
    info.m_pendingX = column;
    info.m_pendingY = int32_t(rows.size()) - 1;
    info.m_pendingSpan = 1;
    return true;
}

// What the save holds when a run has played to its end.
struct SavedRun
{
    uint32_t missionsCompleted = 0;
    uint32_t hqsCompleted = 0;
    uint32_t levelsCompleted = 0;
    uint32_t levelsFailed = 0;
    int32_t storyItems = 0;
    uint64_t coins = 0;
    uint64_t levelStartCoins = 0;
    int32_t items = 0;
    uint32_t mapSeed = 0;
    int32_t bossMissions = -1;
    bool mapStarted = false;
};

inline SavedRun ReadSavedRun(const PlayedProfileFile& file)
{
    SavedRun saved;
    KyGameUserProfile::CreateStaticData();
    KyGameUserProfile profile;
    if (file.Read(profile))
    {
        saved.missionsCompleted = profile.m_missionsCompleted;
        saved.hqsCompleted = profile.m_hqsCompleted;
        saved.levelsCompleted = profile.m_levelsCompleted;
        saved.levelsFailed = profile.m_levelsFailed;
        saved.storyItems = profile.GetStoryProgressItemCount();
        saved.coins = uint64_t(profile.m_currency);
        saved.levelStartCoins = uint64_t(profile.m_levelStartCurrency);
        saved.items = int32_t(profile.GetInventory().GetTotalItemCount());
        saved.mapSeed = profile.GetNodeMapInfo().m_randSeed;
        saved.bossMissions = profile.GetNodeMapInfo().m_bossMissionInfo.bossMissions;
        saved.mapStarted = profile.GetNodeMapInfo().HasStart();
    }
    KyGameUserProfile::DestroyStaticData();
    return saved;
}

// The profile file of another save slot beside the one a run left (slot 1
// is "user2.dat"), opened with the same player id.
inline PlayedProfileFile SlotProfile(const PlayedProfileFile& first, int32_t slot)
{
    PlayedProfileFile file = first;
    if (!file.path.empty())
        file.path = (KyGameProcessSupport::fs::path(file.path).parent_path() / ("user" + std::to_string(slot + 1) + ".dat"))
                        .string();
    return file;
}

// The relics a save holds (their definitions' name hashes) and the one it
// wears (0 when none or the file does not open).
struct SavedRelics
{
    std::vector<uint32_t> owned;
    uint32_t worn = 0;
};

inline SavedRelics ReadSavedRelics(const PlayedProfileFile& file)
{
    SavedRelics saved;
    KyGameUserProfile::CreateStaticData();
    {
        KyGameUserProfile profile;
        if (file.Read(profile))
        {
            KyInventory& inventory = profile.GetInventory();
            const int32_t wornId = profile.GetEquippedItems().GetRelicId();
            for (int32_t i = 0; i < inventory.GetRelicCount(); ++i)
                if (const KyInventoryItem* item = inventory.GetRelicItem(i); item != nullptr && item->AsRelic() != nullptr)
                {
                    saved.owned.push_back(item->AsRelic()->relicId);
                    if (item->GetUniqueId() == wornId)
                        saved.worn = item->AsRelic()->relicId;
                }
        }
    }
    KyGameUserProfile::DestroyStaticData();
    return saved;
}

// A first run to the first mission's map, its save moved on by `moveOn`
// (after the group is stood below the HQ), then the shipped script on the
// same user folder (`options` on its command line, at most `seconds`);
// `before` is the moved-on save.
struct HqRun
{
    KyGameScriptRun::ScriptRun first;
    KyGameScriptRun::ScriptRun run;
    PlayedProfileFile file;
    SavedRun before;
    bool ready = false;
};

// The first run and the move of its save (the part of PlayTheHq before the
// shipped script): `hq.ready` once the moved-on save is written; the user
// folder is `folder`/"shared-user".
inline HqRun MoveOnToTheHq(const KyGameProcessSupport::fs::path& folder,
                           const std::function<void(KyGameUserProfile&)>& moveOn)
{
    HqRun hq;
    hq.first = KyGameScriptRun::RunScript(folder, "first",
                                       KyGameScriptRun::ShippedScript("lockbox_node_first_map.script.txt"), 300.0,
                                       "shared");
    const std::vector<std::string> rows = MapRows(hq.first.output);
    if (hq.first.status != 0 || rows.size() != 5u)
        return hq;
    hq.file = FindPlayedProfile((folder / "shared-user").string());
    KyGameUserProfile::CreateStaticData();
    {
        KyGameUserProfile profile;
        hq.ready = !hq.file.path.empty() && hq.file.Read(profile) && profile.GetNodeMapInfo().HasRandSeed() &&
                   StandBelowTheHq(profile.GetNodeMapInfo(), rows);
        if (hq.ready)
        {
            // Five won level blocks, one a row.
            profile.m_levelsCompleted += 5;
            profile.m_currentMissionStats.levelsCompleted += 5;
            moveOn(profile);
            hq.ready = hq.file.Write(profile);
        }
    }
    KyGameUserProfile::DestroyStaticData();
    if (!hq.ready)
        return hq;
    hq.before = ReadSavedRun(hq.file);
    // With KYGAME_HQ_SAVE_TO set, the moved-on user folder is copied there
    // before the HQ run, for tools/script_route.py --from.
    if (const char* copy = std::getenv("KYGAME_HQ_SAVE_TO"); copy != nullptr && copy[0] != '\0')
    {
        std::error_code ignored;
        KyGameProcessSupport::fs::copy(folder / "shared-user", copy,
                                       KyGameProcessSupport::fs::copy_options::recursive |
                                           KyGameProcessSupport::fs::copy_options::overwrite_existing,
                                       ignored);
    }
    return hq;
}

inline HqRun PlayTheHq(const KyGameProcessSupport::fs::path& folder, const std::function<void(KyGameUserProfile&)>& moveOn,
                       const char* script, const std::vector<std::string>& options = {}, double seconds = 540.0)
{
    HqRun hq = MoveOnToTheHq(folder, moveOn);
    if (!hq.ready)
        return hq;
    hq.run = KyGameScriptRun::RunScript(folder, "hq", KyGameScriptRun::ShippedScript(script), seconds, "shared", "",
                                       false, options);
    return hq;
}

// The HQ won under the first of `seeds` whose run ends with status 0, each
// seed on a moved-on save of its own under `root` ("seed-N"): the fighter is
// no perfect player and each seed draws other squads. The won run, or the
// last one (or the first whose save could not be moved on); `folder` is its.
inline HqRun PlayTheHqUnderSeeds(const KyGameProcessSupport::fs::path& root, const char* script,
                                 const std::vector<const char*>& seeds, double seconds,
                                 KyGameProcessSupport::fs::path& folder)
{
    HqRun hq;
    for (const char* seed : seeds)
    {
        folder = root / (std::string("seed-") + seed);
        KyGameProcessSupport::fs::create_directories(folder);
        hq = PlayTheHq(folder, [](KyGameUserProfile&) {}, script, {"--seed", seed}, seconds);
        if (!hq.ready)
            return hq;
        std::printf("[ HQ       ] %s under seed %s: %s\n", script, seed, hq.run.status == 0 ? "won" : "lost");
        if (hq.run.status == 0)
            break;
    }
    return hq;
}
}  // namespace KyHqRun
