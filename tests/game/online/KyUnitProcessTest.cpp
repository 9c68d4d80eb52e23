// The FBI's units and the city's machines between two games running as
// separate processes on 127.0.0.1: a sky van the host's director sends drops
// its agents on the host and the joiner holds a copy of each, no more; a surf
// missile the host's player shoots down blows up once on each machine; the
// street's turret shoots on the joiner when it shoots on the host; and a
// bombard's strikes lay their reticles at the same points on both. The test
// program runs itself as each machine.
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/actors/KyProjectileComponent.h"
#include "game/actors/fbi/KyFbiSkyVanStateMachineComponent.h"
#include "game/actors/fbi/KyFbiStateMachineComponent.h"
#include "game/actors/fbi/KyFbiSurfMissileStateMachineComponent.h"
#include "game/actors/machines/KyBombardStateMachineComponent.h"
#include "tests/game/online/KyEnemyProcessSupport.h"

namespace
{
constexpr int kUnitProcessMaxFrames = 6000;
constexpr int kUnitProcessMostFrames = 1800;  // the host's script ends by then
constexpr int kUnitProcessLeastFrames = 420;  // the sky van has dropped agents by then
constexpr int kUnitProcessShootMissileAt = 90;
constexpr float kUnitProcessDropReach = 3.0f;

// What each machine writes beside the enemies: "blast ID" for each shot of
// the surf missile ID that appears in its world (its blast), "strike ID
// FRAME I X Y ..." once strike I of the bombard ID attacks, with the points
// of its reticles, and "dropped ID FRAME" for an agent first seen at the sky
// van (FRAME: the machine's network frame).
struct UnitProcessWatch
{
    std::set<int32_t> blastsPresent;
    std::set<std::pair<int32_t, uint32_t>> strikesWritten;
    std::set<int32_t> agentsSeen;
    KyEntityHandle van;

    void operator()(std::ofstream& out)
    {
        std::set<int32_t> present;
        const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
        for (int32_t index = 1; table != nullptr && index < table->GetSlotCount(); ++index)
        {
            KyEntity* entity = table->Resolve(index);
            if (entity == nullptr)
                continue;
            if (const auto* shot = entity->GetComponent<KyProjectileComponent>())
            {
                const KyEntity* shooter = shot->GetShooter().IsValid() ? shot->GetShooter().Get() : nullptr;
                if (shooter != nullptr && shooter->GetComponent<KyFbiSurfMissileStateMachineComponent>() != nullptr)
                {
                    present.insert(index);
                    if (blastsPresent.count(index) == 0)
                        out << "blast " << shooter->GetNetworkId() << "\n";
                }
            }
            if (const auto* bombard = entity->GetComponent<KyBombardStateMachineComponent>())
                WriteStrikes(out, entity->GetNetworkId(), *bombard);
            if (entity->GetComponent<KyFbiSkyVanStateMachineComponent>() != nullptr)
                van = entity->GetHandle();
        }
        blastsPresent = present;
        WriteDrops(out, *table);
    }

    // Agents first seen within reach of the sky van's doors: its drop.
    void WriteDrops(std::ofstream& out, const KyEntityReferenceTable& table)
    {
        const KyEntity* flying = van.IsValid() ? van.Get() : nullptr;
        for (int32_t index = 1; index < table.GetSlotCount(); ++index)
        {
            const KyEntity* entity = table.Resolve(index);
            if (entity == nullptr || entity->GetNetworkId() < 0 ||
                entity->GetComponent<KyFbiStateMachineComponent>() == nullptr ||
                !agentsSeen.insert(entity->GetNetworkId()).second || flying == nullptr)
                continue;
            const float dx = entity->GetPosition().x - flying->GetPosition().x;
            const float dy = entity->GetPosition().y - flying->GetPosition().y;
            if (dx * dx + dy * dy < kUnitProcessDropReach * kUnitProcessDropReach)
                out << "dropped " << entity->GetNetworkId() << " " << KyGameEntityUtils::GetNetworkFrame() << "\n";
        }
    }

    void WriteStrikes(std::ofstream& out, int32_t id, const KyBombardStateMachineComponent& bombard)
    {
        for (const auto& strike : bombard.GetStrikes())
        {
            const char* top = strike->GetTopStateName();
            if (top == nullptr || std::string(top) != "attack" || !strikesWritten.insert({id, strike->index}).second)
                continue;
            out << "strike " << id << " " << KyGameEntityUtils::GetNetworkFrame() << " " << strike->index;
            for (const KyBombardStateMachineComponent::tReticle& reticle : strike->reticles)
            {
                const KyEntity* mark = reticle.entity.IsValid() ? reticle.entity.Get() : nullptr;
                if (mark != nullptr)
                    out << " " << mark->GetPosition().x << " " << mark->GetPosition().y;
            }
            out << "\n";
        }
    }
};

// The host's part: the director sends a sky van over the player, a bombard
// and a surf missile, which the player shoots down after a while. Over once
// the missile is gone and two of the bombard's strikes have attacked (or at
// the frame limit).
struct UnitProcessScript
{
    std::ofstream* result = nullptr;
    KyEntityHandle missile;
    KyEntityHandle bombard;
    std::set<uint32_t> attacked;

    bool operator()(int frame)
    {
        KyEntity* player = KyEnemyProcessGame::Player();
        if (player == nullptr)
            return false;
        const Math::KyVector2 at(player->GetPosition().x, player->GetPosition().y);
        // The director's own spawns go on: the sky van drops its agents
        // only while they may come.
        if (frame == 0)
        {
            KyEnemyProcessGame::GiveTheStreetRoom();
            Ask("skyvan", Math::KyVector2(at.x, at.y - 5.0f));
        }
        if (frame == 5)
            bombard = Ask("bombard", at);
        if (frame == 10)
            missile = Ask("surfmissile", at);
        if (frame >= kUnitProcessShootMissileAt && missile.IsValid() && missile.Get() != nullptr &&
            KyHealthUtils::IsAlive(missile) && frame % 10 == 0)
        {
            KyDamageMessage::tApplyDamageInfo hit;
            hit.victim = missile;
            hit.attacker = player->GetHandle();
            hit.damage = 30.0f;
            hit.bypassDamageLimiter = true;
            KyDamageMessage::ApplyDamage(hit);
        }
        if (const KyEntity* striking = bombard.IsValid() ? bombard.Get() : nullptr)
            if (const auto* body = striking->GetComponent<KyBombardStateMachineComponent>())
                for (const auto& strike : body->GetStrikes())
                    if (const char* top = strike->GetTopStateName(); top != nullptr && std::string(top) == "attack")
                        attacked.insert(strike->index);
        const bool missileGone = missile.IsValid() && missile.Get() == nullptr;
        const bool over = (frame > kUnitProcessLeastFrames && missileGone && attacked.size() >= 2) ||
                          frame > kUnitProcessMostFrames;
        // What happened by now has the host's stay after the script to reach the joiner.
        if (over)
            *result << "ending " << KyGameEntityUtils::GetNetworkFrame() << "\n";
        return over;
    }
    KyEntityHandle Ask(const char* category, const Math::KyVector2& at)
    {
        const KyEntityHandle made = KyEnemyProcessGame::AskDirector(category, at);
        const KyEntity* entity = made.IsValid() ? made.Get() : nullptr;
        *result << "spawned " << category << " " << (entity != nullptr ? entity->GetNetworkId() : -1) << "\n";
        return made;
    }
};

int UnitProcessChild(bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    int exitCode = 0;
    {
        KyEnemyProcessGame game(host, result, {"city_01.xml", "standard.xml", 20261410u});
        UnitProcessWatch watch;
        game.SetWatcher([&](std::ofstream& out) { watch(out); });
        UnitProcessScript script;
        script.result = &result;
        exitCode = game.Run(kUnitProcessMaxFrames, [&](int frame) { return script(frame); });
    }
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}

// The network id the host's script wrote for the category; -1 when none.
int32_t UnitProcessSpawned(const std::string& host, const std::string& category)
{
    const size_t at = host.find("spawned " + category + " ");
    return at == std::string::npos ? -1 : std::atoi(host.c_str() + at + category.size() + 9);
}

// The lines of the kind: the words after the kind, by the first of them.
std::multimap<int32_t, std::vector<float>> UnitProcessLines(const std::string& text, const std::string& kind)
{
    std::multimap<int32_t, std::vector<float>> found;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string first;
        int32_t id = -1;
        if (!(words >> first >> id) || first != kind)
            continue;
        std::vector<float> values;
        float value = 0.0f;
        while (words >> value)
            values.push_back(value);
        found.emplace(id, values);
    }
    return found;
}
}  // namespace

// Runs one machine when the parent test starts this program as a child.
TEST(KyUnitProcessChild, Run)
{
    if (!KySessionProcessRunAsChild(&UnitProcessChild))
        GTEST_SKIP() << "runs only as a child of KyUnitProcess";
}

TEST(KyUnitProcess, DropsBlastsTurretShotsAndStrikesHappenAlikeOnBothMachines)
{
    int codes[2];
    std::string results[2];
    KySessionProcessRunPair("KyUnitProcessChild.Run", codes, results, 600);
    if (std::getenv("KYSESSION_PROCESS_LOGS") != nullptr)
        std::printf("host:\n%s\njoiner:\n%s\n", results[0].c_str(), results[1].c_str());
    ASSERT_EQ(codes[0], 0) << "host:\n" << results[0];
    ASSERT_EQ(codes[1], 0) << "joiner:\n" << results[1];
    const KyEnemyProcessSeen host(results[0]);
    const KyEnemyProcessSeen joiner(results[1]);
    // The host's events up to the end of its script (later ones may not
    // reach the joiner before the host leaves).
    const size_t endAt = results[0].find("ending ");
    ASSERT_NE(endAt, std::string::npos) << "host:\n" << results[0];
    const float ending = float(std::atof(results[0].c_str() + endAt + 7));

    // The sky van's drop: the agents the host's van dropped have their copies
    // on the joiner, and every agent at the joiner's van is one the host made.
    {
        SCOPED_TRACE("sky van");
        ASSERT_GE(UnitProcessSpawned(results[0], "skyvan"), 0) << "the host's director made no sky van";
        std::set<int32_t> hostDrops, joinerDrops;
        for (const auto& [id, values] : UnitProcessLines(results[0], "dropped"))
            if (!values.empty() && values[0] <= ending)
                hostDrops.insert(id);
        for (const auto& [id, values] : UnitProcessLines(results[1], "dropped"))
            joinerDrops.insert(id);
        EXPECT_FALSE(hostDrops.empty()) << "the van dropped no agent";
        for (const int32_t id : hostDrops)
            EXPECT_EQ(joiner.enemies.count(id), 1u) << "dropped agent " << id << " has no copy on the joiner";
        for (const int32_t id : joinerDrops)
            EXPECT_EQ(host.enemies.count(id), 1u) << "agent " << id << " came from the joiner's van";
    }
    // The surf missile blows up once on each machine.
    {
        SCOPED_TRACE("surf missile");
        const int32_t id = UnitProcessSpawned(results[0], "surfmissile");
        ASSERT_GE(id, 0) << "the host's director made no surf missile";
        ASSERT_EQ(joiner.enemies.count(id), 1u) << "the joiner holds no copy";
        const KyEnemyProcessSeen::Enemy& original = host.enemies.at(id);
        const KyEnemyProcessSeen::Enemy& copy = joiner.enemies.at(id);
        EXPECT_EQ(KyEnemyProcessJoined(original.states), "run death");
        EXPECT_EQ(KyEnemyProcessJoined(copy.states), "run death");
        EXPECT_EQ(original.deaths, 1);
        EXPECT_EQ(copy.deaths, 1);
        EXPECT_TRUE(original.gone);
        EXPECT_TRUE(copy.gone);
        EXPECT_EQ(UnitProcessLines(results[0], "blast").count(id), 1u) << "host";
        EXPECT_EQ(UnitProcessLines(results[1], "blast").count(id), 1u) << "joiner";
    }
    // A turret that shoots on the host shoots on the joiner too.
    {
        SCOPED_TRACE("turrets");
        int shooting = 0;
        for (const auto& [id, enemy] : host.enemies)
        {
            const std::string states = KyEnemyProcessJoined(enemy.states);
            if (enemy.templateName != "turret" || states.find("shoot") == std::string::npos)
                continue;
            ++shooting;
            ASSERT_EQ(joiner.enemies.count(id), 1u) << "the joiner holds no copy of turret " << id;
            const std::string copyStates = KyEnemyProcessJoined(joiner.enemies.at(id).states);
            EXPECT_NE(copyStates.find("shoot"), std::string::npos) << "host: " << states << "\njoiner: " << copyStates;
        }
        EXPECT_GT(shooting, 0) << "no turret shot on the host";
    }
    // Each strike of the bombard lays its reticles at the same points on both.
    {
        SCOPED_TRACE("bombard");
        const int32_t id = UnitProcessSpawned(results[0], "bombard");
        ASSERT_GE(id, 0) << "the host's director made no bombard";
        const auto hostStrikes = UnitProcessLines(results[0], "strike");
        const auto joinerStrikes = UnitProcessLines(results[1], "strike");
        // By strike: the reticles' points (the words after the frame and the index).
        std::map<int32_t, std::vector<float>> hostByStrike, joinerByStrike;
        auto points = [](const std::vector<float>& words) {
            return std::vector<float>(words.begin() + 2, words.end());
        };
        for (auto [from, to] = hostStrikes.equal_range(id); from != to; ++from)
            if (from->second.size() >= 2 && from->second[0] <= ending)
                hostByStrike[int32_t(from->second[1])] = points(from->second);
        for (auto [from, to] = joinerStrikes.equal_range(id); from != to; ++from)
            if (from->second.size() >= 2)
                joinerByStrike[int32_t(from->second[1])] = points(from->second);
        ASSERT_GE(hostByStrike.size(), 2u) << "the host's bombard struck fewer than twice";
        for (const auto& [strike, marks] : hostByStrike)
        {
            ASSERT_EQ(joinerByStrike.count(strike), 1u) << "strike " << strike << " is missing on the joiner";
            const std::vector<float>& copy = joinerByStrike.at(strike);
            ASSERT_EQ(copy.size(), marks.size()) << "strike " << strike << ": reticles";
            for (size_t i = 0; i < marks.size(); ++i)
                EXPECT_NEAR(copy[i], marks[i], 0.25f) << "strike " << strike << ", value " << i;
        }
    }
}
