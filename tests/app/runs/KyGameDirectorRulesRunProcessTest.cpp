// The director's shipped rules in the running game, by the program's own
// "--script" runner under fixed seeds: the first city's street fought from
// the first screen to its win, where the rules send a hacker, a sniper, a
// shield guy or a bulldozer beside the agents and robots when a slot is free;
// and the long avenue, whose hold-out brings a bombard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/KyGameScriptRun.h"

// Unity builds put this file beside others with helpers of these names.
namespace DirectorRules = KyGameScriptRun;

namespace
{
// The settings' "hardmax": no more enemies are registered at once.
constexpr int kHardMaximum = 14;

// The number after `mark` in the line, or -1.
int NumberAfter(const std::string& line, const std::string& mark)
{
    const size_t at = line.find(mark);
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + mark.size());
}
}  // namespace

// Both runs are played once for the suite, at once (each a few minutes of
// the wall clock).
class KyGameDirectorRulesRunProcessTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::make_unique<KyGameProcessSupport::TempFolder>();
        s_city = std::make_unique<DirectorRules::ScriptRun>();
        s_avenue = std::make_unique<DirectorRules::ScriptRun>();
        if (s_folder->m_path.empty())
            return;
        std::thread avenue([] {
            *s_avenue = DirectorRules::RunScript(s_folder->m_path, "avenue",
                                                 DirectorRules::ShippedScript("avenue_hold_out_one_player.script.txt"),
                                                 240.0, "", "", false, {"--level", "city_03.xml"});
        });
        *s_city = DirectorRules::RunScript(s_folder->m_path, "city",
                                           DirectorRules::ShippedScript("city_director_rules.script.txt"), 540.0, "",
                                           "", false, {"--seed", "2"});
        avenue.join();
    }
    static void TearDownTestSuite()
    {
        s_city.reset();
        s_avenue.reset();
        s_folder.reset();
    }

    static std::unique_ptr<KyGameProcessSupport::TempFolder> s_folder;
    static std::unique_ptr<DirectorRules::ScriptRun> s_city;
    static std::unique_ptr<DirectorRules::ScriptRun> s_avenue;
};
std::unique_ptr<KyGameProcessSupport::TempFolder> KyGameDirectorRulesRunProcessTest::s_folder;
std::unique_ptr<DirectorRules::ScriptRun> KyGameDirectorRulesRunProcessTest::s_city;
std::unique_ptr<DirectorRules::ScriptRun> KyGameDirectorRulesRunProcessTest::s_avenue;

// One keyboard player on friendly, under seed 2, fights the first city's
// street to its win. Among the enemies the rules send when a slot is free,
// one or more of the four special kinds (a hacker, a sniper, a shield guy, a
// bulldozer) come, each its first logged once (the street's four slots, which
// its agents mostly hold, and a short fight leave no room for every kind);
// the street's crowd never passes the hard maximum, and those the slots hold
// stay within them; neither the director nor the bodies of its enemies log
// an error.
TEST_F(KyGameDirectorRulesRunProcessTest, TheFirstCitySendsItsSpecialKindsWithinItsSlots)
{
    ASSERT_FALSE(s_folder->m_path.empty());
    const DirectorRules::ScriptRun& run = *s_city;
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(DirectorRules::LinesWith(run.output, "Host chose node 3,0: level city_01.xml").size(), 1u)
        << run.output;
    EXPECT_EQ(DirectorRules::LinesWith(run.output, "fight over after").size(), 1u) << run.output;

    struct Kind
    {
        const char* rule;
        const char* category;
    };
    const Kind kinds[] = {{"hackerpatrol", "hacker"},
                          {"sniperwatch", "sniper"},
                          {"shieldwall", "shieldguy"},
                          {"bulldozerpush", "bulldozer"}};
    size_t came = 0;
    for (const Kind& kind : kinds)
    {
        SCOPED_TRACE(kind.category);
        const std::string first =
            std::string("spawn rule '") + kind.rule + "' sent the level's first " + kind.category + " (";
        const size_t sent = DirectorRules::LinesWith(run.output, first).size();
        EXPECT_LE(sent, 1u) << run.output;
        came += sent;
        // Logged once for the level at most, whichever rule sends one.
        EXPECT_EQ(DirectorRules::LinesWith(run.output, std::string("sent the level's first ") + kind.category + " (")
                      .size(),
                  sent)
            << run.output;
    }
    EXPECT_GE(came, 1u) << "none of the four kinds came into a free slot\n" << run.output;
    std::printf("of the hacker, the sniper, the shield guy and the bulldozer, %zu came\n", came);

    // Every trigger counts the enemies present before it spawns.
    const std::vector<std::string> triggers = DirectorRules::LinesWith(run.output, "spawn rule triggered (try to spawn");
    ASSERT_FALSE(triggers.empty()) << run.output;
    int most = 0;
    for (const std::string& line : triggers)
        most = std::max(most, NumberAfter(line, " enemies; "));
    EXPECT_LE(most, kHardMaximum) << run.output;
    std::printf("the most enemies present at a trigger: %d (hard maximum %d)\n", most, kHardMaximum);
    // The director's census each minute: the enemies its slots hold stay within them.
    const std::vector<std::string> censuses = DirectorRules::LinesWith(run.output, "crowd: ");
    ASSERT_FALSE(censuses.empty()) << run.output;
    for (const std::string& line : censuses)
    {
        int alive = -1, held = -1, cap = -1;
        float slots = -1.0f;
        ASSERT_EQ(std::sscanf(line.c_str(), "crowd: %d enemies alive, %d held to the slot cap taking %f of its %d slots",
                              &alive, &held, &slots, &cap),
                  4)
            << line;
        EXPECT_LE(slots, float(cap)) << line;
    }
    // Neither the director nor the bodies of what it sends log an error.
    for (const char* source : {"*ERROR*: KyAiDirector", "*ERROR*: KyPhysicsManager", "*ERROR*: KyCharacterManager"})
        EXPECT_EQ(DirectorRules::LinesWith(run.output, source).size(), 0u) << source << "\n" << run.output;
}

// A new player on the long avenue ("--level city_03.xml"): its first
// objective, the hold-out, asks for the bombardment, and the director sends
// the bombard while the player is in the street; the log holds no error.
TEST_F(KyGameDirectorRulesRunProcessTest, TheLongAvenuesHoldOutBringsABombard)
{
    ASSERT_FALSE(s_folder->m_path.empty());
    const DirectorRules::ScriptRun& run = *s_avenue;
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_GE(DirectorRules::LinesWith(run.output, "Chose level city_03.xml").size(), 1u) << run.output;
    const std::vector<std::string> objectives = DirectorRules::LinesWith(run.output, "Created objective ");
    ASSERT_FALSE(objectives.empty()) << run.output;
    EXPECT_EQ(objectives.front(), "Created objective hold_out") << run.output;
    EXPECT_EQ(DirectorRules::LinesWith(run.output, "spawn rule 'bombardment' sent the level's first bombard").size(),
              1u)
        << run.output;
    EXPECT_EQ(DirectorRules::LinesWith(run.output, "*ERROR*").size(), 0u) << run.output;
}
