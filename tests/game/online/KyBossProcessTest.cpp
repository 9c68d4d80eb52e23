// The bosses between two games running as separate processes on 127.0.0.1:
// both machines play a boss's shipped level, the host's boss comes and
// attacks a while, the host's player shoots it down, and the joiner's copy
// follows the host's boss and dies once: it goes through the host's states in
// the same order (the Juiceman, the Megabot, the Bustletron and the WASP),
// plays back each state record with its sub-state as the host sent it (the
// Megabot), each command as the host gave it (the install ball and the WASP),
// and its mini wasps hold the slots the host's hold (the WASP).
// The test program runs itself as each machine; the parent names the boss
// to its children through the environment.
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/actors/KyMinionComponent.h"
#include "game/actors/bosses/KyBossCommonComponent.h"
#include "game/actors/bosses/KyBustletronStateMachineComponent.h"
#include "game/actors/bosses/KyInstallBallAiComponent.h"
#include "game/actors/bosses/KyJuicemanStateMachineComponent.h"
#include "game/actors/bosses/KyMegabotStateMachineComponent.h"
#include "game/actors/bosses/KyWaspAiComponent.h"
#include "tests/game/flow/KyBossLevelFlowTest.h"
#include "tests/game/online/KyEnemyProcessSupport.h"

namespace
{
constexpr int kBossProcessMaxFrames = 6000;
constexpr int kBossProcessMostFrames = 3000;

// A boss's level, and whether its copy goes through the host's states in
// the same order or only dies at the end like the host's (the install ball's
// copy follows the host's commands with its own state timing: where a state
// of its runs a frame or two longer it goes straight on to the next command
// without the host's idle between); the commands, state records and slots
// are compared for every boss that has them.
// The WASP's host calls its mini wasps alone, long enough for them to come
// to their slots and dive.
struct BossProcessLevel
{
    const char* name;
    KyEnemyProcessLevel level;
    bool sameStates;
    const char* onlyAttack;
    int attackFrames;
};
const BossProcessLevel kBossProcessLevels[] = {
    {"juiceman", {"level_juiceman.xml", "juiceman.xml", 11u}, true, nullptr, 360},
    {"megabot", {"level_megabot.xml", "megabot.xml", 5u}, true, nullptr, 360},
    {"bustletron", {"level_bustletron.xml", "bustletron.xml", 7u}, true, nullptr, 360},
    {"installball", {"level_installball.xml", "installball.xml", 5u}, false, nullptr, 360},
    {"wasp", {"level_wasp.xml", "wasp.xml", 5u}, true, "miniwasp", 720},
};
const BossProcessLevel* BossProcessFind(const char* name)
{
    for (const BossProcessLevel& candidate : kBossProcessLevels)
        if (name != nullptr && std::string(name) == candidate.name)
            return &candidate;
    return nullptr;
}
// The lines of a result file that start with one of the words and the id.
std::vector<std::string> BossProcessLines(const std::string& result, int32_t id,
                                          std::initializer_list<const char*> words, bool withFrames = true)
{
    std::istringstream lines(result);
    std::string line;
    std::vector<std::string> out;
    while (std::getline(lines, line))
        for (const char* word : words)
        {
            const std::string start = std::string(word) + " " + std::to_string(id) + " ";
            if (line.rfind(start, 0) != 0)
                continue;
            // Without the frames: "cmd ID KIND DETAIL" (the frames follow after " net ").
            const size_t frames = line.find(" net ");
            out.push_back(withFrames || frames == std::string::npos ? line : line.substr(0, frames));
        }
    return out;
}
std::string BossProcessJoinedLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

// What each machine writes beside the enemy lines for the boss:
//   "cmd ID KIND DETAIL net N play P"  a command or state record that the
//                                      boss published (host) or played back (joiner)
//   "slots ID C0 C1 ..."               the slot columns of its minions, on each change
struct BossProcessReplayLog
{
    struct Watch
    {
        std::ofstream* result = nullptr;
        int32_t id = -1;
        std::string slots;
    };
    std::map<int32_t, Watch> watches;

    static void OnReplay(void* context, int32_t kind, int32_t detail)
    {
        const auto* watch = static_cast<const Watch*>(context);
        *watch->result << "cmd " << watch->id << " " << kind << " " << detail << " net "
                       << KyGameEntityUtils::GetNetworkFrame() << " play " << KyGameEntityUtils::GetPlaybackFrame()
                       << "\n";
    }

    void operator()(const KyEntity& enemy, std::ofstream& result)
    {
        KyEntity* boss = enemy.GetHandle().Get();
        if (boss == nullptr || boss->GetComponent<KyBossCommonComponent>() == nullptr)
            return;
        const int32_t id = boss->GetNetworkId();
        auto found = watches.find(id);
        if (found == watches.end())
        {
            found = watches.emplace(id, Watch{&result, id, ""}).first;
            Watch* watch = &found->second;
            if (auto* megabot = boss->GetComponent<KyMegabotStateMachineComponent>())
                megabot->GetReplayWatch().Set(&OnReplay, watch);
            if (auto* ball = boss->GetComponent<KyInstallBallAiComponent>())
                ball->GetReplayWatch().Set(&OnReplay, watch);
            if (auto* wasp = boss->GetComponent<KyWaspAiComponent>())
                wasp->GetReplayWatch().Set(&OnReplay, watch);
        }
        if (const auto* minions = boss->GetComponent<KyMinionComponent>())
        {
            std::string slots;
            for (const KyMinionComponent::MinionRecord& record : minions->GetMinions())
                if (record.column != KyMinionComponent::kNoColumn)
                    slots += " " + std::to_string(record.column);
            if (slots != found->second.slots)
            {
                found->second.slots = slots;
                result << "slots " << id << slots << "\n";
            }
        }
    }
};

const char* const kBossProcessVariable = "KYBOSS_PROCESS_LEVEL";

// The host's part: it waits for its level's boss, lets it attack, then
// shoots it down and leaves it a while to die.
// The host hits its boss only while the boss has stood in its state for half
// a second: a copy that runs on the host's commands changes state on its own
// timers a few frames from where the host did (its playback frame jitters,
// and the Bustletron's copy has raised its gun tower up to ten frames sooner
// or later), and a boss that died just after a change of state would have its
// copy die, where the host died, before it came to that state. A boss whose
// copy runs on the host's commands (the Juiceman, the Bustletron) is hit only
// while it stands in a state that only a command ends: the copy leaves its
// other states on its own timers (the Bustletron's gun tower rises at its own
// pace, and the host's tower is held back by the hits), and a death just
// before the host's own change of state would find the copy past it.
constexpr int kBossProcessSettledFrames = 30;

bool BossProcessMayBeHit(const KyEntity& boss)
{
    if (const auto* juiceman = boss.GetComponent<KyJuicemanStateMachineComponent>())
        return juiceman->WaitsForRequest();
    if (const auto* bustletron = boss.GetComponent<KyBustletronStateMachineComponent>())
        return bustletron->WaitsForRequest();
    return true;
}

struct BossProcessScript
{
    const BossProcessLevel* level = nullptr;
    KyEntityHandle boss;
    int seenAt = -1;
    int deadAt = -1;
    std::string top;
    int topSince = 0;

    static std::string TopStateOf(const KyEntity& entity)
    {
        for (KyComponentBase* component : entity.GetComponents())
            if (const auto* machine = dynamic_cast<const KyEnemyStateMachineComponent*>(component))
                if (const char* name = machine->GetTopStateName())
                    return name;
        return "";
    }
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
                if (level->onlyAttack != nullptr)
                    NarrowBossAttacksTo(found, level->onlyAttack);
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
        if (const KyEntity* live = boss.Get(); live != nullptr && TopStateOf(*live) != top)
        {
            top = TopStateOf(*live);
            topSince = frame;
        }
        const KyEntity* live = boss.Get();
        if (frame - seenAt > level->attackFrames && frame % 3 == 0 && frame - topSince >= kBossProcessSettledFrames &&
            live != nullptr && BossProcessMayBeHit(*live))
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
        BossProcessReplayLog replays;
        game.WatchEachEnemy([&](const KyEntity& enemy, const char*, std::ofstream& out) { replays(enemy, out); });
        BossProcessScript script;
        script.level = level;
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
    const std::string seen = "host:\n" + BossProcessJoinedLines(BossProcessLines(results[0], id, {"enter", "dead", "cmd"})) +
                             "joiner:\n" + BossProcessJoinedLines(BossProcessLines(results[1], id, {"enter", "dead", "cmd"}));
    const BossProcessLevel& level = *BossProcessFind(GetParam());
    if (level.sameStates)
    {
        // The copy enters each of the host's states in the host's order,
        // those the host held for one frame too.
        EXPECT_EQ(KyEnemyProcessJoined(copy.entered), KyEnemyProcessJoined(boss.entered)) << seen;
    }
    // The commands and state records, each as the host published it and
    // the joiner played it back, and the slots of the mini wasps.
    const std::vector<std::string> commands = BossProcessLines(results[0], id, {"cmd"}, false);
    EXPECT_EQ(BossProcessJoinedLines(BossProcessLines(results[1], id, {"cmd"}, false)), BossProcessJoinedLines(commands))
        << seen;
    const bool commanded = std::string(GetParam()) == "megabot" || std::string(GetParam()) == "installball" ||
                           std::string(GetParam()) == "wasp";
    if (commanded)
    {
        EXPECT_GT(commands.size(), 2u) << "the host's boss published hardly anything:\n" << seen;
    }
    const std::vector<std::string> slots = BossProcessLines(results[0], id, {"slots"});
    EXPECT_EQ(BossProcessJoinedLines(BossProcessLines(results[1], id, {"slots"})), BossProcessJoinedLines(slots));
    if (std::string(GetParam()) == "wasp")
    {
        EXPECT_FALSE(slots.empty()) << "the host's mini wasps took no slots:\n" << seen;
    }
    ASSERT_FALSE(copy.entered.empty());
    EXPECT_EQ(copy.entered.back(), "death") << seen;
    ASSERT_FALSE(boss.entered.empty());
    EXPECT_EQ(boss.entered.back(), "death") << seen;
    EXPECT_EQ(boss.deaths, 1);
    EXPECT_EQ(copy.deaths, 1);
    // For a look at a run that passed.
    RecordProperty("seen", seen);
}

INSTANTIATE_TEST_SUITE_P(Bosses, KyBossProcess,
                         ::testing::Values("juiceman", "megabot", "bustletron", "installball", "wasp"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
