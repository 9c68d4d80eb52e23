// The bosses between two games running as separate processes on 127.0.0.1:
// both machines play a boss's shipped level, the host's boss comes and
// attacks a while, the host's player shoots it down, and the joiner's copy
// goes through the host's boss's states in the same order and dies once.
// The test program runs itself as each machine; the parent names the boss
// to its children through the environment.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "game/actors/bosses/KyBossCommonComponent.h"
#include "tests/game/online/KyEnemyProcessSupport.h"

namespace
{
constexpr int kBossProcessMaxFrames = 6000;
constexpr int kBossProcessAttackFrames = 360;  // the boss attacks this long before it is shot down
constexpr int kBossProcessMostFrames = 3000;

// A boss's level, and how closely its copy follows the host's states: all of
// them in the same order; or some left out, the rest in the host's order
// (the Megabot's copy sometimes misses the host's "getangry" under its last
// hits; the Bustletron's copy raises its gun tower in its own time and may
// die before it fires); or only its death at the end (the install ball's copy follows the
// host's commands with its own state timing: where a state of its runs a
// frame or two longer it goes straight on to the next command without the
// host's idle between, or into an idle the host never had before its death).
enum class BossProcessFollow
{
    kSameOrder,
    kInOrder,
    kDeathLast,
};
struct BossProcessLevel
{
    const char* name;
    KyEnemyProcessLevel level;
    BossProcessFollow follow;
};
const BossProcessLevel kBossProcessLevels[] = {
    {"juiceman", {"level_juiceman.xml", "juiceman.xml", 11u}, BossProcessFollow::kSameOrder},
    {"megabot", {"level_megabot.xml", "megabot.xml", 5u}, BossProcessFollow::kInOrder},
    {"bustletron", {"level_bustletron.xml", "bustletron.xml", 7u}, BossProcessFollow::kInOrder},
    {"installball", {"level_installball.xml", "installball.xml", 5u}, BossProcessFollow::kDeathLast},
    {"wasp", {"level_wasp.xml", "wasp.xml", 5u}, BossProcessFollow::kSameOrder},
};
const BossProcessLevel* BossProcessFind(const char* name)
{
    for (const BossProcessLevel& candidate : kBossProcessLevels)
        if (name != nullptr && std::string(name) == candidate.name)
            return &candidate;
    return nullptr;
}
// The boss's entered states and death of a result file, with their frames.
std::string BossProcessLines(const std::string& result, int32_t id)
{
    std::istringstream lines(result);
    std::string line, out;
    const std::string enter = "enter " + std::to_string(id) + " ", dead = "dead " + std::to_string(id) + " ";
    while (std::getline(lines, line))
        if (line.rfind(enter, 0) == 0 || line.rfind(dead, 0) == 0)
            out += line + "\n";
    return out;
}
// Whether every state of part comes in whole in the same order (a
// subsequence).
bool BossProcessInOrder(const std::vector<std::string>& part, const std::vector<std::string>& whole)
{
    size_t at = 0;
    for (const std::string& state : whole)
        if (at < part.size() && part[at] == state)
            ++at;
    return at == part.size();
}
const char* const kBossProcessVariable = "KYBOSS_PROCESS_LEVEL";

// The host's part: it waits for its level's boss, lets it attack, then
// shoots it down and leaves it a while to die.
struct BossProcessScript
{
    KyEntityHandle boss;
    int seenAt = -1;
    int deadAt = -1;
    std::ofstream* result = nullptr;

    static KyEntity* FindBoss()
    {
        const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
        for (int32_t index = 1; table != nullptr && index < table->GetSlotCount(); ++index)
            if (KyEntity* entity = table->Resolve(index))
                if (const auto* common = entity->GetComponent<KyBossCommonComponent>();
                    common != nullptr && common->CountsAsBoss() && KyHealthUtils::IsAlive(entity->GetHandle()))
                    return entity;
        return nullptr;
    }

    bool operator()(int frame)
    {
        KyEntity* player = KyEnemyProcessGame::Player();
        if (player == nullptr || frame > kBossProcessMostFrames)
            return frame > kBossProcessMostFrames;
        if (seenAt < 0)
        {
            if (KyEntity* found = FindBoss())
            {
                boss = found->GetHandle();
                seenAt = frame;
                *result << "boss " << found->GetNetworkId() << "\n";
            }
            return false;
        }
        if (deadAt >= 0)
            return frame - deadAt > 180;
        if (!KyHealthUtils::IsAlive(boss))
        {
            deadAt = frame;
            return false;
        }
        if (frame - seenAt > kBossProcessAttackFrames && frame % 3 == 0)
        {
            KyDamageMessage::tApplyDamageInfo hit;
            hit.victim = boss;
            hit.attacker = player->GetHandle();
            hit.damage = 50.0f;
            hit.bypassDamageLimiter = true;
            KyDamageMessage::ApplyDamage(hit);
        }
        return false;
    }
};

int BossProcessChild(bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    const BossProcessLevel* level = BossProcessFind(std::getenv(kBossProcessVariable));
    if (level == nullptr)
    {
        result << "FAIL no boss level\n";
        return 3;
    }
    int exitCode = 0;
    {
        KyEnemyProcessGame game(host, result, level->level);
        BossProcessScript script;
        script.result = &result;
        exitCode = game.Run(kBossProcessMaxFrames, [&](int frame) { return script(frame); });
    }
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}

class KyBossProcess : public ::testing::TestWithParam<const char*>
{
};
}  // namespace

// Runs one machine when the parent test starts this program as a child.
TEST(KyBossProcessChild, Run)
{
    if (!KySessionProcessRunAsChild(&BossProcessChild))
        GTEST_SKIP() << "runs only as a child of KyBossProcess";
}

TEST_P(KyBossProcess, TheJoinersBossGoesThroughTheHostsStatesAndDiesOnce)
{
    setenv(kBossProcessVariable, GetParam(), 1);
    int codes[2];
    std::string results[2];
    KySessionProcessRunPair("KyBossProcessChild.Run", codes, results, 300);
    unsetenv(kBossProcessVariable);
    ASSERT_EQ(codes[0], 0) << "host:\n" << results[0];
    ASSERT_EQ(codes[1], 0) << "joiner:\n" << results[1];
    const size_t at = results[0].find("boss ");
    ASSERT_NE(at, std::string::npos) << "no boss came on the host:\n" << results[0];
    const int32_t id = std::atoi(results[0].c_str() + at + 5);
    const KyEnemyProcessSeen host(results[0]);
    const KyEnemyProcessSeen joiner(results[1]);
    ASSERT_EQ(host.enemies.count(id), 1u);
    ASSERT_EQ(joiner.enemies.count(id), 1u) << "the joiner holds no copy of the boss";
    const KyEnemyProcessSeen::Enemy& boss = host.enemies.at(id);
    const KyEnemyProcessSeen::Enemy& copy = joiner.enemies.at(id);
    // Every state the boss's stack put on top, on each machine, in order.
    EXPECT_GT(boss.entered.size(), 2u) << "the host's boss hardly moved";
    const std::string seen = "host:\n" + BossProcessLines(results[0], id) + "joiner:\n" + BossProcessLines(results[1], id);
    const BossProcessFollow follow = BossProcessFind(GetParam())->follow;
    if (follow == BossProcessFollow::kSameOrder)
    {
        EXPECT_EQ(KyEnemyProcessJoined(copy.entered), KyEnemyProcessJoined(boss.entered)) << seen;
    }
    if (follow == BossProcessFollow::kInOrder)
    {
        EXPECT_TRUE(BossProcessInOrder(copy.entered, boss.entered)) << seen;
    }
    ASSERT_FALSE(copy.entered.empty());
    EXPECT_EQ(copy.entered.back(), "death") << seen;
    ASSERT_FALSE(boss.entered.empty());
    EXPECT_EQ(boss.entered.back(), "death") << seen;
    EXPECT_EQ(boss.deaths, 1);
    EXPECT_EQ(copy.deaths, 1);
}

INSTANTIATE_TEST_SUITE_P(Bosses, KyBossProcess,
                         ::testing::Values("juiceman", "megabot", "bustletron", "installball", "wasp"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
