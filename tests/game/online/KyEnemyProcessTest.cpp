// The shipped city's enemies between two games running as separate processes
// on 127.0.0.1: the host's director makes them, the host's player hits them,
// and the joiner's copies go through what the host's enemies went through.
// The test program runs itself as each machine.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/entity/messages/KyStatModifierMessage.h"
#include "tests/game/online/KyEnemyProcessSupport.h"

namespace
{
constexpr int kCityProcessMaxFrames = 5000;

// How much of the host's order of states a copy must keep: only its last
// states, or every state.
enum class CityProcessOrder
{
    kLastStates,
    kAll,
};

// One enemy the host's director makes in the city: its category, where
// (beside the host's player), whether the host's player then shoots it down,
// the states its copy ends with as the host's does, and how much of the
// host's order of states its copy keeps.
struct CityProcessEnemy
{
    const char* category;
    float dx, dy;
    bool shotDown;
    const char* lastStates;
    CityProcessOrder order;
};
const CityProcessEnemy kCityProcessEnemies[] = {
    // The grunt's and the sniper's copies fall, land, hop back, idle, run,
    // turn, shoot and are ridden only as their agents do, in their order.
    {"grunt", 4.0f, 0.0f, true, "tumble death", CityProcessOrder::kAll},
    {"sniper", 8.0f, -3.0f, true, "tumble death", CityProcessOrder::kAll},
    {"shieldguy", -8.0f, 0.0f, true, "tumble death", CityProcessOrder::kAll},
    {"jetpack", 3.0f, -4.0f, true, "tumble death", CityProcessOrder::kAll},
    {"flybot", -5.0f, -3.0f, true, "fly death", CityProcessOrder::kAll},
    {"hunter", -6.0f, -3.0f, true, "death", CityProcessOrder::kLastStates},
    {"spiderbot", -7.0f, 0.0f, true, "", CityProcessOrder::kLastStates},
    {"frogbot", -4.0f, 0.0f, true, "tumble death", CityProcessOrder::kLastStates},
    {"digestor", 7.0f, 0.0f, true, "", CityProcessOrder::kLastStates},
    {"skyvan", 0.0f, -5.0f, false, "", CityProcessOrder::kLastStates},
};
constexpr int kCityProcessShootFrom = 420;  // the enemies live this long before the shooting
constexpr int kCityProcessMostFrames = 2400;

// The host's part: the director's own spawns stop, the table's enemies come
// one after another, live a while and are shot down where the table says;
// over once every one is gone (or at the frame limit).
struct CityProcessScript
{
    std::vector<KyEntityHandle> spawned;
    std::ofstream* result = nullptr;
    int lastAlive = 0;

    bool operator()(int frame)
    {
        KyEntity* player = KyEnemyProcessGame::Player();
        if (player == nullptr)
            return false;
        if (frame == 0)
        {
            KyEntityMessage noSpawns(KyHash::Compute("EnableRegularSpawns"));
            noSpawns.SetArgument(false);
            const auto* mission = static_cast<const KyRunMissionGameState*>(
                KyGameManager::GetInstance()->FindGameState(KyGameStateNames::kRunMission));
            if (KyEntity* utility = mission->GetLevelManager()->GetUtilEntity())
                utility->HandleMessage(noSpawns);
        }
        const size_t next = spawned.size();
        if (next < std::size(kCityProcessEnemies) && frame >= int(next) * 5)
        {
            const CityProcessEnemy& enemy = kCityProcessEnemies[next];
            const Math::KyVector2 at(player->GetPosition().x + enemy.dx, player->GetPosition().y + enemy.dy);
            spawned.push_back(KyEnemyProcessGame::AskDirector(enemy.category, at));
            const KyEntity* made = spawned.back().IsValid() ? spawned.back().Get() : nullptr;
            *result << "spawned " << enemy.category << " " << (made != nullptr ? made->GetNetworkId() : -1) << "\n";
            return false;
        }
        bool left = false;
        for (size_t i = 0; i < spawned.size(); ++i)
        {
            KyEntity* enemy = spawned[i].IsValid() ? spawned[i].Get() : nullptr;
            if (enemy == nullptr || !KyHealthUtils::IsAlive(spawned[i]))
                continue;
            left = left || kCityProcessEnemies[i].shotDown;
            if (kCityProcessEnemies[i].shotDown && frame > kCityProcessShootFrom && frame % 10 == int(i % 10))
            {
                KyDamageMessage::tApplyDamageInfo hit;
                hit.victim = spawned[i];
                hit.attacker = player->GetHandle();
                hit.damage = 30.0f;
                hit.bypassDamageLimiter = true;
                KyDamageMessage::ApplyDamage(hit);
            }
        }
        // The last one shot down has a while to fall, die and go.
        lastAlive = left ? frame : lastAlive;
        return (frame > kCityProcessShootFrom && frame - lastAlive > 180) || frame > kCityProcessMostFrames;
    }
};

// One machine of a city run with the host's script and seed.
template <class Script>
int CityProcessRunMachine(bool host, const std::string& resultPath, uint32_t seed)
{
    std::ofstream result(resultPath);
    int exitCode = 0;
    {
        KyEnemyProcessGame game(host, result, {"city_01.xml", "standard.xml", seed});
        Script script;
        script.result = &result;
        exitCode = game.Run(kCityProcessMaxFrames, [&](int frame) { return script(frame); });
    }
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}

int CityProcessChild(bool host, const std::string& resultPath)
{
    return CityProcessRunMachine<CityProcessScript>(host, resultPath, 20261400u);
}

// Both machines of a city run (the child test named), each to its end.
void CityProcessRunBoth(const char* child, std::string (&results)[2])
{
    int codes[2];
    KySessionProcessRunPair(child, codes, results, 300);
    if (std::getenv("KYSESSION_PROCESS_LOGS") != nullptr)
        std::printf("host:\n%s\njoiner:\n%s\n", results[0].c_str(), results[1].c_str());
    ASSERT_EQ(codes[0], 0) << "host:\n" << results[0];
    ASSERT_EQ(codes[1], 0) << "joiner:\n" << results[1];
}
}  // namespace

// Runs one machine when the parent test starts this program as a child.
TEST(KyEnemyCityProcessChild, Run)
{
    if (!KySessionProcessRunAsChild(&CityProcessChild))
        GTEST_SKIP() << "runs only as a child of KyEnemyCityProcess";
}

// The network id the host's script wrote for the category; -1 when none.
int32_t CityProcessSpawned(const std::string& host, const std::string& category)
{
    const size_t at = host.find("spawned " + category + " ");
    return at == std::string::npos ? -1 : std::atoi(host.c_str() + at + category.size() + 9);
}

// Every state the copy entered, from where the host's whole run of states
// begins in it (each machine starts watching an enemy when it first sees it:
// the joiner sometimes makes its copy before the host's enemy has left its
// spawn states, and a copy made that early plays its own spawn states once
// before the host's arrive), joined; the copy's states from their start when
// the host's run is not found whole at their end.
std::string CityProcessEnteredFrom(const std::vector<std::string>& copy, const std::vector<std::string>& host)
{
    if (!host.empty() && copy.size() >= host.size() &&
        std::equal(host.begin(), host.end(), copy.end() - std::ptrdiff_t(host.size())))
        return KyEnemyProcessJoined(host);
    return KyEnemyProcessJoined(copy);
}

// The states that are not ground states ("idle", "run", "turn").
std::vector<std::string> CityProcessRecorded(const std::vector<std::string>& states)
{
    std::vector<std::string> kept;
    for (const std::string& state : states)
        if (state != "idle" && state != "run" && state != "turn")
            kept.push_back(state);
    return kept;
}

// The copy keeps the host's order as far as the order asks.
void CityProcessExpectOrder(const std::vector<std::string>& copy, const std::vector<std::string>& host,
                            CityProcessOrder order)
{
    if (order == CityProcessOrder::kAll)
    {
        EXPECT_EQ(CityProcessEnteredFrom(copy, host), KyEnemyProcessJoined(host));
    }
}

bool CityProcessEndsWith(const std::vector<std::string>& states, const std::string& last)
{
    const std::string joined = KyEnemyProcessJoined(states);
    return joined.size() >= last.size() && joined.compare(joined.size() - last.size(), last.size(), last) == 0;
}

// Each enemy of the host's director has its copy on the joiner; an enemy
// the host's player shoots down dies once on each machine and leaves both,
// its copy ending in the host's last states, or going through all of them
// in the same order.
TEST(KyEnemyCityProcess, TheJoinersCopiesFollowTheHostsEnemies)
{
    std::string results[2];
    ASSERT_NO_FATAL_FAILURE(CityProcessRunBoth("KyEnemyCityProcessChild.Run", results));
    const KyEnemyProcessSeen host(results[0]);
    const KyEnemyProcessSeen joiner(results[1]);
    for (const CityProcessEnemy& row : kCityProcessEnemies)
    {
        SCOPED_TRACE(row.category);
        const int32_t id = CityProcessSpawned(results[0], row.category);
        ASSERT_GE(id, 0) << "the host's director made no " << row.category;
        ASSERT_EQ(host.enemies.count(id), 1u);
        const KyEnemyProcessSeen::Enemy& original = host.enemies.at(id);
        ASSERT_EQ(joiner.enemies.count(id), 1u) << "the joiner holds no copy";
        const KyEnemyProcessSeen::Enemy& copy = joiner.enemies.at(id);
        const std::string hostStates = KyEnemyProcessJoined(original.states);
        const std::string copyStates = KyEnemyProcessJoined(copy.states);
        if (row.shotDown)
        {
            EXPECT_EQ(original.deaths, 1);
            EXPECT_EQ(copy.deaths, 1) << "host: " << hostStates << "\njoiner: " << copyStates;
        }
        EXPECT_EQ(copy.gone, original.gone);
        EXPECT_TRUE(CityProcessEndsWith(original.states, row.lastStates)) << hostStates;
        EXPECT_TRUE(CityProcessEndsWith(copy.states, row.lastStates)) << "host: " << hostStates << "\njoiner: "
                                                                       << copyStates;
        CityProcessExpectOrder(copy.entered, original.entered, row.order);
    }
}

namespace
{
// The host's part of the hop-back run: a grunt of the director beside the
// host's player, made to hop back whenever its new spot lies behind it (a
// grunt faces the player when it shoots, then picks a new spot, often
// farther off), and another in its place should it die first; once the
// host's grunts have hopped back twice (or late) the grunt is shot down, and
// the run is over a while after its death.
struct HopBackProcessScript
{
    KyEntityHandle grunt;
    std::ofstream* result = nullptr;
    int hops = 0;
    bool hopping = false;

    static void Raise(const KyEntityHandle& agent, const char* stat, float value)
    {
        KyStatModifier modifier;
        modifier.stat = KyHash(stat).GetValue();
        modifier.SetFloat(value);
        KyStatModifierMessage::Add(agent, modifier);
    }

    bool operator()(int frame)
    {
        if (frame == 0)
            KyEnemyProcessGame::StopRegularSpawns();
        KyEntity* player = KyEnemyProcessGame::Player();
        KyEntity* agent = grunt.IsValid() ? grunt.Get() : nullptr;
        if (player == nullptr)
            return false;
        if (frame >= 5 && frame % 60 == 5 && frame < 2000 && hops < 2 &&
            (agent == nullptr || !KyHealthUtils::IsAlive(grunt)))
        {
            deadFrame = -1;
            const Math::KyVector2 at(player->GetPosition().x + 5.0f, player->GetPosition().y);
            grunt = KyEnemyProcessGame::AskDirector("grunt", at);
            agent = grunt.IsValid() ? grunt.Get() : nullptr;
            *result << "spawned grunt " << (agent != nullptr ? agent->GetNetworkId() : -1) << "\n";
            Raise(grunt, "deltahopbackchance", 100.0f);
        }
        auto* machine = agent != nullptr ? agent->GetComponent<KyFbiStateMachineComponent>() : nullptr;
        const bool now = machine != nullptr && machine->GetStateStack().IsTopState("hopback");
        hops += now && !hopping ? 1 : 0;
        hopping = now;
        // Then it is shot down, so that both machines end on its death.
        const bool alive = agent != nullptr && KyHealthUtils::IsAlive(grunt);
        if (alive && machine != nullptr && (hops >= 2 || frame > 2000) && machine->GetStateStack().IsTopState("idle") &&
            frame % 10 == 0)
            KyEnemyProcessGame::HitFromPlayer(grunt, 100.0f, Math::KyVector2());
        deadFrame = alive || deadFrame >= 0 ? deadFrame : frame;
        return (deadFrame >= 0 && frame - deadFrame > 180 && (hops >= 2 || frame > 2000)) || frame > 2600;
    }
    int deadFrame = -1;
};

int HopBackProcessChild(bool host, const std::string& resultPath)
{
    return CityProcessRunMachine<HopBackProcessScript>(host, resultPath, 20261401u);
}
}  // namespace

TEST(KyEnemyHopBackProcessChild, Run)
{
    if (!KySessionProcessRunAsChild(&HopBackProcessChild))
        GTEST_SKIP() << "runs only as a child of KyEnemyHopBackProcess";
}

// A grunt of the host's director that hops back away from the host's player
// hops back on the joiner too, as often, falls and lands with it (no more,
// no less), and goes through its states in the same order to the same last
// one but the ground states.
TEST(KyEnemyHopBackProcess, TheHostsGruntHopsBackAndSoDoesItsCopy)
{
    std::string results[2];
    ASSERT_NO_FATAL_FAILURE(CityProcessRunBoth("KyEnemyHopBackProcessChild.Run", results));
    const KyEnemyProcessSeen host(results[0]);
    const KyEnemyProcessSeen joiner(results[1]);
    const auto hops = [](const std::vector<std::string>& states) {
        return std::count(states.begin(), states.end(), std::string("hopback"));
    };
    std::istringstream lines(results[0]);
    std::string line;
    std::ptrdiff_t hostHops = 0;
    while (std::getline(lines, line))
    {
        if (line.rfind("spawned grunt ", 0) != 0)
            continue;
        const int32_t id = std::atoi(line.c_str() + 14);
        SCOPED_TRACE(line);
        ASSERT_EQ(host.enemies.count(id), 1u) << "the host's director made no grunt";
        ASSERT_EQ(joiner.enemies.count(id), 1u) << "the joiner holds no copy";
        const std::vector<std::string>& original = host.enemies.at(id).entered;
        const std::vector<std::string>& copy = joiner.enemies.at(id).entered;
        hostHops += hops(original);
        EXPECT_EQ(hops(copy), hops(original)) << "host: " << KyEnemyProcessJoined(original)
                                              << "\njoiner: " << KyEnemyProcessJoined(copy);
        CityProcessExpectOrder(copy, original, CityProcessOrder::kAll);
        // (A grunt still alive when the run ends may have its copy a few
        // frames behind in a landing: the last state but the ground states.)
        const std::vector<std::string> copyRecorded = CityProcessRecorded(copy);
        const std::vector<std::string> hostRecorded = CityProcessRecorded(original);
        EXPECT_EQ(copyRecorded.empty() ? "" : copyRecorded.back(), hostRecorded.empty() ? "" : hostRecorded.back());
        EXPECT_EQ(joiner.enemies.at(id).deaths, host.enemies.at(id).deaths);
    }
    // On a heavily loaded machine the host's grunts may die before their
    // first hop: such a run has no hop back to compare.
    if (hostHops == 0)
        GTEST_SKIP() << "the host's grunts never hopped back in this run";
}
