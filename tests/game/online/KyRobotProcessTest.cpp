// The shipped city's robots between two games running as separate processes
// on 127.0.0.1: the host's director makes key bots, a fly bot, a digestor, a
// frog bot and a spider bot beside the host's player, and the joiner's
// copies must show the robots' one-off moments as the host's do: a key bot's
// ricochet, its lit fuse and its detonation, the fly bot's lit fuse and
// detonation, a key bot's death bomb, the digestor's mount and dismount, the
// spider's jumps, and the frog's leaps.
// The test program runs itself as each machine.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/actors/robots/KyFlyBotAiComponent.h"
#include "game/actors/robots/KyFrogBotStateMachineComponent.h"
#include "tests/game/online/KyEnemyProcessSupport.h"

namespace
{
constexpr int kRobotProcessMaxFrames = 5000;

// One robot the host's director makes beside the host's player: the first
// frame of the host's hits (counted from its making; -1 none by age), their
// damage and direction, and whether they go on every 10 frames until it
// dies (else one hit).
struct RobotProcessRow
{
    const char* category;
    float dx, dy;
    int hitFrom;
    float damage;
    float dirX, dirY;
    bool untilDead;
};
// 0: made on the player, so its fuse lights at once; a light hit from the
//    side knocks it away first (a ricochet), and the fuse then blows it up.
// 1: shot down at once: its death bomb goes off.
// 2: a fly bot made on the player: its fuse lights and blows it up.
// 3: the digestor is shot down once it has left the first head it mounted.
// 4: the frog waits, walks up and leaps over the player; it is shot down
//    half a second after it has landed twice (or fifteen seconds on): a hit
//    in the frame of a landing can reach the copy before the landing has
//    played there, so that the copy tumbles out of its jump.
// 5: the spider comes once the digestor is dead and the frog has leapt (or
//    a while later); the host's player keeps beside it, so that it runs on in
//    view, until it has jumped, and then shoots it down. (Led away by the
//    spider, the player would leave the frog behind before its first leap.)
const RobotProcessRow kRobotProcessRows[] = {
    {"keybot", 0.0f, -1.0f, 40, 2.0f, 1.0f, -0.5f, false},
    {"keybot", 6.0f, -3.0f, 30, 30.0f, 0.0f, 0.0f, true},
    {"flybot", 0.0f, -0.5f, -1, 0.0f, 0.0f, 0.0f, false},
    {"digestor", 5.0f, 0.0f, 700, 30.0f, 0.0f, 0.0f, true},
    {"frogbot", -6.0f, -1.0f, 900, 30.0f, 0.0f, 0.0f, true},
    {"spiderbot", -5.0f, 0.0f, 700, 30.0f, 0.0f, 0.0f, true},
};
constexpr size_t kRobotProcessFlyBot = 2;
constexpr size_t kRobotProcessDigestor = 3;
constexpr size_t kRobotProcessFrog = 4;
constexpr size_t kRobotProcessSpider = 5;
constexpr int kRobotProcessFrogLandings = 2;
constexpr int kRobotProcessFrogHitAfterLanding = 30;
constexpr float kRobotProcessSpiderGap = 5.0f;
constexpr int kRobotProcessSpiderAt = 300;
constexpr int kRobotProcessSpiderLatest = 900;
constexpr int kRobotProcessMostFrames = 1800;

// The top state of the robot's body, or "".
std::string RobotProcessTop(const KyEntity& robot)
{
    for (KyComponentBase* component : robot.GetComponents())
        if (const auto* machine = dynamic_cast<const KyEnemyStateMachineComponent*>(component))
            return machine->GetTopStateName() != nullptr ? machine->GetTopStateName() : "";
    return "";
}

// The host's part: the director's own spawns stop, the rows' robots come
// one after another and are hit as their rows say; over once every one is
// gone (or at the frame limit).
struct RobotProcessScript
{
    std::vector<KyEntityHandle> spawned;
    std::vector<int> hitFrom;
    std::ofstream* result = nullptr;
    int lastAlive = 0;
    std::string digestorTop;
    std::string frogTop;
    int frogLandings = 0;
    int spiderJumps = 0;
    std::string spiderTop;

    void Spawn(size_t row, const KyEntity& player, int frame)
    {
        const RobotProcessRow& made = kRobotProcessRows[row];
        const Math::KyVector2 at(player.GetPosition().x + made.dx, player.GetPosition().y + made.dy);
        spawned.push_back(KyEnemyProcessGame::AskDirector(made.category, at));
        hitFrom.push_back(frame + made.hitFrom);
        const KyEntity* robot = spawned.back().IsValid() ? spawned.back().Get() : nullptr;
        *result << "spawned " << row << " " << (robot != nullptr ? robot->GetNetworkId() : -1) << "\n";
    }
    bool Alive(size_t row) const
    {
        return row < spawned.size() && spawned[row].IsValid() && KyHealthUtils::IsAlive(spawned[row]);
    }

    bool operator()(int frame)
    {
        KyEntity* player = KyEnemyProcessGame::Player();
        if (player == nullptr)
            return false;
        if (frame == 0)
            KyEnemyProcessGame::StopRegularSpawns();
        const size_t next = spawned.size();
        if (next < kRobotProcessSpider && frame >= int(next) * 5)
        {
            Spawn(next, *player, frame);
            return false;
        }
        if (next == kRobotProcessSpider &&
            ((frame >= kRobotProcessSpiderAt && !Alive(kRobotProcessDigestor) &&
              (frogLandings >= 1 || !Alive(kRobotProcessFrog))) ||
             frame >= kRobotProcessSpiderLatest))
            Spawn(next, *player, frame);
        // The digestor is shot down as soon as it leaves its first mount.
        if (Alive(kRobotProcessDigestor))
        {
            const std::string top = RobotProcessTop(*spawned[kRobotProcessDigestor].Get());
            if (digestorTop == "ride" && top != "ride")
                hitFrom[kRobotProcessDigestor] = std::min(hitFrom[kRobotProcessDigestor], frame);
            digestorTop = top;
        }
        // The frog is shot down once it has leapt and landed twice.
        if (Alive(kRobotProcessFrog))
        {
            const std::string top = RobotProcessTop(*spawned[kRobotProcessFrog].Get());
            frogLandings += frogTop == "jump" && top != "jump" ? 1 : 0;
            frogTop = top;
            if (frogLandings >= kRobotProcessFrogLandings)
                hitFrom[kRobotProcessFrog] =
                    std::min(hitFrom[kRobotProcessFrog], frame + kRobotProcessFrogHitAfterLanding);
        }
        if (Alive(kRobotProcessSpider))
        {
            const KyEntity& spider = *spawned[kRobotProcessSpider].Get();
            const std::string top = RobotProcessTop(spider);
            spiderJumps += top == "JumpState" && spiderTop != "JumpState" ? 1 : 0;
            spiderTop = top;
            if (spiderJumps >= 1)
                hitFrom[kRobotProcessSpider] = std::min(hitFrom[kRobotProcessSpider], frame);
            else
                player->Teleport(Math::KyVector2(spider.GetPosition().x + kRobotProcessSpiderGap,
                                                 player->GetPosition().y),
                                 false);
        }
        bool alive = false;
        for (size_t i = 0; i < spawned.size(); ++i)
        {
            if (!Alive(i))
                continue;
            alive = true;
            const RobotProcessRow& row = kRobotProcessRows[i];
            if (frame == hitFrom[i] || (row.untilDead && frame > hitFrom[i] && (frame - hitFrom[i]) % 10 == 0))
            {
                KyEnemyProcessGame::HitFromPlayer(spawned[i], row.damage, Math::KyVector2(row.dirX, row.dirY));
                *result << "hit " << i << " " << frame << "\n";
            }
        }
        // The last one has a while to fall, blow up or die, and go.
        lastAlive = alive ? frame : lastAlive;
        return (spawned.size() == std::size(kRobotProcessRows) && frame - lastAlive > 180) ||
               frame > kRobotProcessMostFrames;
    }
};

// Each machine's own lines beside the enemy lines: "fuse ID" when a robot's
// fuse lights, "landed ID X Y" where a frog's leap ended (its landing point).
struct RobotProcessWatcher
{
    std::map<int32_t, bool> fuseLit;
    std::map<int32_t, std::string> frogTop;

    void operator()(const KyEntity& robot, const char* top, std::ofstream& result)
    {
        const int32_t id = robot.GetNetworkId();
        if (const auto* frog = robot.GetComponent<KyFrogBotStateMachineComponent>())
        {
            const std::string now = top != nullptr ? top : "";
            if (frogTop[id] == "jump" && now != "jump" && (now == "idle" || now == "alienride"))
            {
                char line[96];
                std::snprintf(line, sizeof(line), "landed %d %.5f %.5f\n", int(id), frog->GetLandingPoint().x,
                              frog->GetLandingPoint().y);
                result << line;
            }
            frogTop[id] = now;
        }
        for (KyComponentBase* component : robot.GetComponents())
            if (const auto* brain = dynamic_cast<const KyFlyBotAiComponent*>(component))
            {
                const bool lit = brain->GetFuseTimer() > 0.0f;
                if (lit && !fuseLit[id])
                    result << "fuse " << id << "\n";
                fuseLit[id] = lit;
            }
    }
};

int RobotProcessChild(bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    int exitCode = 0;
    {
        KyEnemyProcessGame game(host, result, {"city_01.xml", "standard.xml", 20261801u});
        game.WatchEachEnemy(RobotProcessWatcher());
        RobotProcessScript script;
        script.result = &result;
        exitCode = game.Run(kRobotProcessMaxFrames, [&](int frame) { return script(frame); });
    }
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}

// The network id the host's script wrote for the row; -1 when none.
int32_t RobotProcessSpawned(const std::string& host, size_t row)
{
    const std::string key = "spawned " + std::to_string(row) + " ";
    const size_t at = host.find(key);
    return at == std::string::npos ? -1 : std::atoi(host.c_str() + at + key.size());
}

int RobotProcessCount(const std::vector<std::string>& states, const char* state)
{
    return int(std::count(states.begin(), states.end(), std::string(state)));
}

// The lines "WORD ID ..." of a result file for one robot, each without the
// word and id.
std::vector<std::string> RobotProcessLines(const std::string& result, const std::string& word, int32_t id)
{
    std::vector<std::string> found;
    std::istringstream lines(result);
    std::string line;
    const std::string key = word + " " + std::to_string(id);
    while (std::getline(lines, line))
        if (line.compare(0, key.size(), key) == 0 && (line.size() == key.size() || line[key.size()] == ' '))
            found.push_back(line.substr(key.size()));
    return found;
}
}  // namespace

// Runs one machine when the parent test starts this program as a child.
TEST(KyRobotProcessChild, Run)
{
    if (!KySessionProcessRunAsChild(&RobotProcessChild))
        GTEST_SKIP() << "runs only as a child of KyRobotProcess";
}

// What the host's robots do once, their copies on the joiner do once too:
// the key bot's ricochet, lit fuse and detonation, the fly bot's lit fuse and
// detonation, the other key bot's death bomb, the digestor's mount and
// dismount, the spider's jumps and the frog's leaps.
TEST(KyRobotProcess, TheJoinersRobotsShowTheHostsOneOffMoments)
{
    int codes[2];
    std::string results[2];
    KySessionProcessRunPair("KyRobotProcessChild.Run", codes, results, 300);
    if (std::getenv("KYSESSION_PROCESS_LOGS") != nullptr)
        std::printf("host:\n%s\njoiner:\n%s\n", results[0].c_str(), results[1].c_str());
    ASSERT_EQ(codes[0], 0) << "host:\n" << results[0];
    ASSERT_EQ(codes[1], 0) << "joiner:\n" << results[1];
    const KyEnemyProcessSeen host(results[0]);
    const KyEnemyProcessSeen joiner(results[1]);
    int32_t ids[std::size(kRobotProcessRows)];
    for (size_t row = 0; row < std::size(kRobotProcessRows); ++row)
    {
        ids[row] = RobotProcessSpawned(results[0], row);
        ASSERT_GE(ids[row], 0) << "the host's director made no " << kRobotProcessRows[row].category;
        ASSERT_EQ(host.enemies.count(ids[row]), 1u) << row;
        ASSERT_EQ(joiner.enemies.count(ids[row]), 1u) << "the joiner holds no copy of row " << row;
    }
    const auto both = [&](size_t row) {
        return std::make_pair(host.enemies.at(ids[row]).states, joiner.enemies.at(ids[row]).states);
    };
    const auto trace = [&](size_t row) {
        return "host: " + KyEnemyProcessJoined(host.enemies.at(ids[row]).states) +
               "\njoiner: " + KyEnemyProcessJoined(joiner.enemies.at(ids[row]).states);
    };
    // Once on each machine: (row, state).
    const std::pair<size_t, const char*> once[] = {
        {0, "ricochetstunned"}, {0, "bombexplode"}, {1, "bombexplode"}, {kRobotProcessFlyBot, "bombexplode"},
    };
    for (const auto& [row, state] : once)
    {
        const auto [original, copy] = both(row);
        EXPECT_EQ(RobotProcessCount(original, state), 1) << state << "\n" << trace(row);
        EXPECT_EQ(RobotProcessCount(copy, state), 1) << state << "\n" << trace(row);
    }
    for (size_t row : {size_t(0), kRobotProcessFlyBot})
        for (const std::string& result : results)
            EXPECT_EQ(RobotProcessLines(result, "fuse", ids[row]).size(), 1u) << row;
    EXPECT_EQ(host.enemies.at(ids[1]).deaths, 1);
    EXPECT_EQ(joiner.enemies.at(ids[1]).deaths, 1) << trace(1);
    for (size_t row : {size_t(0), size_t(1), kRobotProcessFlyBot})
    {
        EXPECT_TRUE(host.enemies.at(ids[row]).gone);
        EXPECT_TRUE(joiner.enemies.at(ids[row]).gone);
    }

    // The digestor mounts a head and leaves it as often on both (steered by
    // its own brain alone, it need not reach a head in the fight's time);
    // the spider jumps as often on both.
    const auto [digestor, digestorCopy] = both(kRobotProcessDigestor);
    EXPECT_LE(RobotProcessCount(digestor, "ride"), 1) << trace(kRobotProcessDigestor);
    EXPECT_EQ(RobotProcessCount(digestorCopy, "ride"), RobotProcessCount(digestor, "ride"))
        << trace(kRobotProcessDigestor);
    EXPECT_NE(digestorCopy.back(), "ride") << trace(kRobotProcessDigestor);
    // The frog leaps as often on both.
    const size_t leaps = RobotProcessLines(results[0], "landed", ids[kRobotProcessFrog]).size();
    EXPECT_GE(leaps, 1u) << trace(kRobotProcessFrog);
    const std::vector<std::string> copyLandings = RobotProcessLines(results[1], "landed", ids[kRobotProcessFrog]);
    EXPECT_EQ(copyLandings.size(), leaps) << trace(kRobotProcessFrog);
    // Each leap ends at the same point on both, within 1/64.
    const std::vector<std::string> landings = RobotProcessLines(results[0], "landed", ids[kRobotProcessFrog]);
    for (size_t leap = 0; leap < std::min(landings.size(), copyLandings.size()); ++leap)
    {
        float x = 0.0f, y = 0.0f, copyX = 1e9f, copyY = 1e9f;
        std::istringstream(landings[leap]) >> x >> y;
        std::istringstream(copyLandings[leap]) >> copyX >> copyY;
        EXPECT_NEAR(copyX, x, 1.0f / 64.0f) << "leap " << leap << "\n" << trace(kRobotProcessFrog);
        EXPECT_NEAR(copyY, y, 1.0f / 64.0f) << "leap " << leap << "\n" << trace(kRobotProcessFrog);
    }
    const auto [spider, spiderCopy] = both(kRobotProcessSpider);
    EXPECT_GE(RobotProcessCount(spider, "JumpState"), 1) << trace(kRobotProcessSpider);
    EXPECT_EQ(RobotProcessCount(spiderCopy, "JumpState"), RobotProcessCount(spider, "JumpState"))
        << trace(kRobotProcessSpider);
}
