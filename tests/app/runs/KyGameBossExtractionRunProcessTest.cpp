// The boss fights won by the scripted player's "fight" step under fixed
// seeds end with the player taken up by the extraction beam: the beam comes
// down on the boss street's ground, where he can walk into it, whichever
// way the street's seam lies from where the boss fell.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/KyGameScriptRun.h"

// Unity builds put this file beside others with helpers of these names.
namespace BossExtraction = KyGameScriptRun;

namespace
{
// The boss level's two opening pages, then the fight until the won level's
// results: the boss down, the beam reached on foot.
constexpr const char* kBossScript = "wait PromptMenu 240\n"
                                    "idle 120\n"
                                    "press keyboard select 6\n"
                                    "idle 120\n"
                                    "press keyboard select 6\n"
                                    "wait EmptyLowMenu 60\n"
                                    "fight keyboard 0 PostLevelV2Menu 900\n";

struct KyBossRun
{
    const char* boss;
    const char* seed;
};
// Megabot under seeds 2 and 3 and the WASP under 1 and 4 once let the beam
// down beyond the street's seam, out of reach.
const KyBossRun kBossRuns[] = {{"megabot", "1"}, {"megabot", "2"}, {"megabot", "3"}, {"megabot", "4"}, {"megabot", "5"},
                         {"wasp", "1"},    {"wasp", "2"},    {"wasp", "3"},    {"wasp", "4"},    {"wasp", "5"}};
// Runs at once (each a minute or two of the wall clock).
constexpr size_t kBossRunsAtOnce = 3;
}  // namespace

// A friendly profile made on the staging screen fights each boss under each
// seed ("--boss NAME --seed N" on a copy of its folder): the boss falls, the
// beam comes down, the player walks into it and is taken up alive, and the
// won level's results follow.
TEST(KyGameBossExtractionRunProcessTest, EachBossFightWonUnderFiveSeedsEndsWithThePlayerExtracted)
{
    KyGameProcessSupport::TempFolder folder;
    ASSERT_FALSE(folder.m_path.empty());
    ASSERT_TRUE(BossExtraction::MakeFriendlyProfile(folder.m_path, "player"));
    const BossExtraction::fs::path made = BossExtraction::fs::path(folder.m_path) / "player-user";
    std::vector<BossExtraction::ScriptRun> runs;
    for (size_t first = 0; first < std::size(kBossRuns); first += kBossRunsAtOnce)
    {
        std::vector<std::future<BossExtraction::ScriptRun>> running;
        for (size_t i = first; i < std::min(first + kBossRunsAtOnce, std::size(kBossRuns)); ++i)
        {
            const std::string user = std::string(kBossRuns[i].boss) + "-" + kBossRuns[i].seed;
            std::error_code copied;
            BossExtraction::fs::copy(made, BossExtraction::fs::path(folder.m_path) / (user + "-user"),
                                     BossExtraction::fs::copy_options::recursive, copied);
            ASSERT_FALSE(copied) << copied.message();
            const KyBossRun run = kBossRuns[i];
            const std::string path = folder.m_path;
            running.push_back(std::async(std::launch::async, [path, user, run] {
                return BossExtraction::RunScript(path, user, kBossScript, 900.0, user, "", false,
                                                 {"--boss", run.boss, "--seed", run.seed});
            }));
        }
        for (std::future<BossExtraction::ScriptRun>& run : running)
            runs.push_back(run.get());
    }
    ASSERT_EQ(runs.size(), std::size(kBossRuns));
    for (size_t i = 0; i < runs.size(); ++i)
    {
        SCOPED_TRACE(std::string("--boss ") + kBossRuns[i].boss + " --seed " + kBossRuns[i].seed);
        const BossExtraction::ScriptRun& run = runs[i];
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(BossExtraction::LinesWith(run.output, std::string("level level_") + kBossRuns[i].boss + ".xml").size(),
                  1u)
            << run.output;
        EXPECT_GE(BossExtraction::LinesWith(run.output, "the beam down: in the beam").size(), 1u) << run.output;
        EXPECT_EQ(BossExtraction::LinesWith(run.output, "players 0x1, extracted 0x1").size(), 1u) << run.output;
        EXPECT_EQ(BossExtraction::LinesWith(run.output, "Results panel 0 shows user 0 (lived").size(), 1u)
            << run.output;
    }
}
