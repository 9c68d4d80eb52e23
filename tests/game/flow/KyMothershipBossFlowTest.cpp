// The mothership's level, played headless: the boss objective has the
// director spawn the mothership as the last boss with its bar and its slam's
// safety lid, with half its health for one player and all of it for two;
// it sinks in
// through its arrival, idles, and its brain sends it tractor beams, which
// target, pull and lock; on the host it spawns its grab arms and its M-beam
// arm, which the story's attack requests send in, and its two probe
// launchers, which drop an evil clone and launch a probe when sent in and take
// the probe home once it has scanned a player, dropping a clone for it; hits
// bring the boss to its final phase, where its brain sends its fists in by
// itself, and its death wins the level: the players are taken out by
// themselves; the level's drawings hold
// every label and child the boss's, the beams' and the arms' states use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/actors/bosses/KyBossCommonComponent.h"
#include "game/actors/bosses/KyBossMothershipFists.h"
#include "game/actors/bosses/KyBossMothershipGrabArmStateMachineComponent.h"
#include "game/actors/bosses/KyBossMothershipMBeamArmStateMachineComponent.h"
#include "game/actors/bosses/KyBossMothershipProbeLauncherStateMachineComponent.h"
#include "game/actors/bosses/KyBosses_local.h"
#include "game/actors/bosses/KyMothershipProbeAiComponent.h"
#include "game/actors/bosses/KyMultiPieceArmComponent.h"
#include "game/actors/bosses/KyRisingBoulderStateMachineComponent.h"
#include "game/actors/bosses/KyMothershipMainAiComponent.h"
#include "game/actors/bosses/KyMothershipMainStateMachineComponent.h"
#include "game/actors/bosses/KyTractorBeamStateMachineComponent.h"
#include "game/flow/KyGameManager.h"
#include "game/objective/KyObjectiveTrackerComponent.h"
#include "game/online/KyHealthUtils.h"
#include "game/mission/hud/KyBossHealthBarComponent.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"
#include "tests/game/profile/KyProfileTestSupport.h"

namespace
{
class KyMothershipBossFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    static KyEntity* FindBoss() { return FindEntityWith<KyBossMothershipMainAiComponent>(); }
    // The top state of a piece whose body is one of the two machines ("" for none).
    template <class First, class Second>
    static std::string TopOf(const KyEntityHandle& piece)
    {
        const KyEntity* live = piece.Get();
        const KyEnemyStateMachineComponent* machine = nullptr;
        if (live != nullptr && live->GetComponent<First>() != nullptr)
            machine = live->GetComponent<First>();
        else if (live != nullptr)
            machine = live->GetComponent<Second>();
        const char* name = machine != nullptr ? machine->GetTopStateName() : nullptr;
        return name != nullptr ? name : "";
    }
    bool StartInLevel(KyEntity*& player, bool padPlayer = false)
    {
        m_seatPadPlayer = padPlayer;
        return KyShippedLevelFlowTest::StartInLevel("level_mothershipboss.xml", "mothershipboss.xml", 5u, player,
                                                    padPlayer ? 2 : 1);
    }
    // The level started with the player kept alive (and a second player at
    // the first pad with `padPlayer`), until the boss is there.
    bool StartWithBoss(KyEntityHandle& playerHandle, KyEntityHandle& bossHandle, bool padPlayer = false)
    {
        KyEntity* player = nullptr;
        if (!StartInLevel(player, padPlayer))
            return false;
        playerHandle = player->GetHandle();
        KeepAlive(playerHandle);
        if (!m_start.RunTicksUntil([&] { return FindBoss() != nullptr; }, 1800))
            return false;
        bossHandle = FindBoss()->GetHandle();
        return true;
    }
    // With the pad player asked for, a second person sits down at the first
    // pad in the first level with a new profile.
    bool SeatFurtherPlayersInFirstLevel() override
    {
        if (!m_seatPadPlayer)
            return true;
        if (SeatPadPlayer() != 1)
            return false;
        auto* users = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
        KyGameUser* seated = users != nullptr ? users->GetLocalGameUserIncludingOnHold(1) : nullptr;
        if (seated == nullptr || seated->m_profile == nullptr)
            return false;
        // Its new profile, played without storage, as a fresh save slot gives it.
        seated->m_profile->SetValid(true);
        return m_start.RunTicksUntil([] { return KyGameEntityUtils::GetPlayerEntityHandle(1).Get() != nullptr; },
                                     600);
    }

    bool m_seatPadPlayer = false;
};

// The boss arrives as the last boss with its bar, idles, and sends down
// tractor beams that go through their colour phases.
TEST_F(KyMothershipBossFlowTest, TheMothershipArrivesWithItsBarAndSendsDownTractorBeams)
{
    KyEntity* player = nullptr;
    ASSERT_TRUE(StartInLevel(player));
    const KyEntityHandle playerHandle = player->GetHandle();
    KeepAlive(playerHandle);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return FindBoss() != nullptr; }, 1800));
    KyEntity* boss = FindBoss();
    const KyEntityHandle bossHandle = boss->GetHandle();
    ASSERT_NE(boss->GetComponent<KyBossCommonComponent>(), nullptr);
    EXPECT_TRUE(boss->GetComponent<KyBossCommonComponent>()->CountsAsBoss());
    EXPECT_TRUE(boss->GetComponent<KyBossCommonComponent>()->GetSettings().isFinalBoss);
    const KyBossHealthBarComponent* bar = boss->GetComponent<KyBossHealthBarComponent>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_NE(boss->GetComponent<KyBossMothershipMainStateMachineComponent>()->GetSafetyLid().Get(), nullptr)
        << "the boss lays its orbital slam's safety lid ready";
    std::set<std::string> bossStates, beamStates;
    const bool beamed = m_start.RunTicksUntil(
        [&] {
            KeepAlive(playerHandle);
            if (const KyEntity* live = bossHandle.Get())
                if (const char* top = live->GetComponent<KyBossMothershipMainStateMachineComponent>()->GetTopStateName())
                    bossStates.insert(top);
            const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
            for (int32_t index = 1; table != nullptr && index < int32_t(KyGameManager::kEntityTableSlots); ++index)
                if (const KyEntity* entity = table->Resolve(index))
                    if (const auto* beam = entity->GetComponent<KyMothershipBossTractorBeamStateMachineComponent>())
                        if (const char* top = beam->GetTopStateName())
                            beamStates.insert(top);
            return beamStates.count("lockentitiesinbeam") > 0;
        },
        7200);
    std::string seen;
    for (const std::string& s : bossStates)
        seen += s + " ";
    seen += "| ";
    for (const std::string& s : beamStates)
        seen += s + " ";
    EXPECT_TRUE(bossStates.count("arrival") > 0) << seen;
    EXPECT_TRUE(bossStates.count("idle") > 0) << seen;
    EXPECT_TRUE(bossStates.count("extractsmack") > 0) << seen;
    EXPECT_TRUE(beamed) << seen;
    EXPECT_TRUE(beamStates.count("constantpullupbeam") > 0) << seen;
}

// The saucer is tuned to the number of players by the shipped global
// settings: the director spawns it with half its health for one player and
// with its full 1,500 for two. The parameter: the players in the level.
class KyMothershipBossPlayersFlowTest : public KyMothershipBossFlowTest, public ::testing::WithParamInterface<int32_t>
{
};

TEST_P(KyMothershipBossPlayersFlowTest, TheMothershipComesWithTheHealthItsNumberOfPlayersGivesIt)
{
    const int32_t count = GetParam();
    KyEntityHandle playerHandle, bossHandle;
    ASSERT_TRUE(StartWithBoss(playerHandle, bossHandle, count == 2));
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    ASSERT_EQ(players.count, count) << "the players in the level as the boss comes";
    float health = 0.0f, maxHealth = 0.0f;
    KyHealthUtils::QueryOwnHealth(bossHandle, health, maxHealth);
    EXPECT_FLOAT_EQ(maxHealth, count == 1 ? 750.0f : 1500.0f);
    EXPECT_FLOAT_EQ(health, maxHealth) << "it comes unhurt";
}

INSTANTIATE_TEST_SUITE_P(OneAndTwo, KyMothershipBossPlayersFlowTest, ::testing::Values(1, 2));

// On the host the boss spawns its two grab arms and its M-beam arm, living
// enemies built of their pieces; an agent toss and an M-beam sweep that the
// story requests send the arms in: a grab arm tosses its agent, the M-beam
// arm sweeps its beam.
TEST_F(KyMothershipBossFlowTest, TheMothershipSpawnsItsArmsAndSendsThemInWhenTheStoryRequestsTheirAttacks)
{
    using Boss = KyBossMothershipMainStateMachineComponent;
    KyCapturingLogListener log;
    KyEntityHandle playerHandle, bossHandle;
    ASSERT_TRUE(StartWithBoss(playerHandle, bossHandle));
    const Boss* body = FindBoss()->GetComponent<Boss>();
    const KyEntityHandle arms[] = {body->GetSlot(Boss::kGrabArmLeft).entity, body->GetSlot(Boss::kGrabArmRight).entity,
                                   body->GetSlot(Boss::kMBeamArm).entity};
    for (const KyEntityHandle& arm : arms)
    {
        const KyEntity* live = arm.Get();
        ASSERT_NE(live, nullptr) << "the boss spawns every arm of its appendage list";
        EXPECT_NE(live->GetComponent<KyMultiPieceArmComponent>(), nullptr);
        EXPECT_TRUE(live->GetComponent<KyMultiPieceArmComponent>()->IsBuilt()) << "the arm's clips ship";
        EXPECT_TRUE(KyHealthUtils::IsAlive(arm));
    }
    EXPECT_NE(arms[0].Get()->GetComponent<KyBossMothershipGrabArmStateMachineComponent>(), nullptr);
    EXPECT_NE(arms[1].Get()->GetComponent<KyBossMothershipGrabArmStateMachineComponent>(), nullptr);
    EXPECT_NE(arms[2].Get()->GetComponent<KyBossMothershipMBeamArmStateMachineComponent>(), nullptr);
    auto top = TopOf<KyBossMothershipGrabArmStateMachineComponent, KyBossMothershipMBeamArmStateMachineComponent>;
    auto away = [&](int index) { return top(arms[index]) != "idleinactive" && top(arms[index]) != "idleinactivehidden"; };
    auto idle = [&](const std::vector<int>& used) {
        KeepAlive(playerHandle);
        const KyEntity* live = bossHandle.Get();
        const char* state = live != nullptr ? live->GetComponent<Boss>()->GetTopStateName() : nullptr;
        bool out = false;
        for (int index : used)
            out = out || away(index);
        return state != nullptr && std::string(state) == "idle" && !out;
    };
    // The request is sent as soon as the boss idles with the arms put away,
    // well before its own attack timer (3 s at least) runs out: an arm that
    // moves out within a few ticks was sent by the request.
    struct Case
    {
        const char* attack;
        std::vector<int> arms;
        const char* logged;
    };
    for (const Case& c : {Case{"agenttoss", {0, 1}, "[ GMA ] grab arm tosses its agent"},
                          Case{"mbeam", {2}, "[ GMA ] m-beam arm sweeps its beam"}})
    {
        SCOPED_TRACE(c.attack);
        ASSERT_TRUE(m_start.RunTicksUntil([&] { return idle(c.arms); }, 3600));
        const int before = log.Count(c.logged);
        KyEntityMessage request(KyHash::Compute("Story.RequestAttack"));
        request.SetArgument(KyStringFixed<64>(c.attack));
        bossHandle.Get()->HandleMessage(request);
        std::set<std::string> seen;
        auto watch = [&](const char* wanted) {
            KeepAlive(playerHandle);
            bool found = false;
            for (int index : c.arms)
            {
                seen.insert(top(arms[index]));
                found = found || (wanted == nullptr ? away(index) : top(arms[index]) == wanted);
            }
            return found;
        };
        EXPECT_TRUE(m_start.RunTicksUntil([&] { return watch(nullptr); }, 20)) << "sent at once";
        const bool attacked = m_start.RunTicksUntil([&] { return watch("attack"); }, 3600);
        std::string states;
        for (const std::string& name : seen)
            states += name + " ";
        EXPECT_TRUE(attacked) << states;
        EXPECT_TRUE(m_start.RunTicksUntil([&] {
            KeepAlive(playerHandle);
            return log.Count(c.logged) > before;
        }, 600)) << states;
    }
}

// When its last phase begins the boss spawns its giant fists from the level's
// templates; the fists-together attack the story requests sends both fists
// at each other until they smack, and the throw-hands attack hurls the other
// two across the screen.
TEST_F(KyMothershipBossFlowTest, TheFinalPhaseFistsSmackTogetherAndAreThrownWhenTheStoryRequestsIt)
{
    using Boss = KyBossMothershipMainStateMachineComponent;
    KyEntityHandle playerHandle, bossHandle;
    ASSERT_TRUE(StartWithBoss(playerHandle, bossHandle));
    KyEntityMessage spawn(KyHash::Compute("SpawnFinalPhaseResources"));
    bossHandle.Get()->HandleMessage(spawn);
    const Boss* body = bossHandle.Get()->GetComponent<Boss>();
    ASSERT_TRUE(body->IsFinalPhaseReady());
    const KyEntityHandle together[] = {body->GetFistsTogetherLeftFist(), body->GetFistsTogetherRightFist()};
    const KyEntityHandle thrown[] = {body->GetThrowHandsLeftFist(), body->GetThrowHandsRightFist()};
    auto top = TopOf<KyBossMothershipFistsTogetherFistStateMachineComponent, KyBossMothershipThrowHandsFistStateMachineComponent>;
    auto bossIdle = [&] {
        KeepAlive(playerHandle);
        const KyEntity* live = bossHandle.Get();
        const char* state = live != nullptr ? live->GetComponent<Boss>()->GetTopStateName() : nullptr;
        return state != nullptr && std::string(state) == "idle";
    };
    struct Case
    {
        const char* attack;
        const KyEntityHandle* fists;
        const char* wanted;
    };
    for (const Case& c : {Case{"fiststogether", together, "smack"}, Case{"throwhands", thrown, "boostforward"}})
    {
        SCOPED_TRACE(c.attack);
        ASSERT_TRUE(m_start.RunTicksUntil(bossIdle, 3600));
        KyEntityMessage request(KyHash::Compute("Story.RequestAttack"));
        request.SetArgument(KyStringFixed<64>(c.attack));
        bossHandle.Get()->HandleMessage(request);
        std::set<std::string> seen;
        bool reached[2] = {false, false};
        const bool struck = m_start.RunTicksUntil(
            [&] {
                KeepAlive(playerHandle);
                for (int i = 0; i < 2; ++i)
                {
                    seen.insert(top(c.fists[i]));
                    reached[i] = reached[i] || top(c.fists[i]) == c.wanted;
                }
                return reached[0] && reached[1];
            },
            1800);
        std::string states;
        for (const std::string& name : seen)
            states += name + " ";
        EXPECT_TRUE(struck) << states;
    }
    // The boss idles again once its fists have hidden.
    EXPECT_TRUE(m_start.RunTicksUntil(bossIdle, 3600));
}

// On the host the boss spawns its two probe launchers, hidden under it. Sent
// in by the story's "probelauncher" request, one drops an evil clone (the
// director spawns it), launches the one probe the boss allows it with one
// player and hides again. Its probe scans the player, flies home to the
// launcher and is taken there, and the launcher drops a clone for it.
TEST_F(KyMothershipBossFlowTest, ALaunchersProbeScansThePlayerAndItsLauncherTakesItAndDropsAClone)
{
    using Boss = KyBossMothershipMainStateMachineComponent;
    using Launcher = KyBossMothershipProbeLauncherStateMachineComponent;
    KyCapturingLogListener log;
    KyEntityHandle playerHandle, bossHandle;
    ASSERT_TRUE(StartWithBoss(playerHandle, bossHandle));
    const Boss* body = FindBoss()->GetComponent<Boss>();
    const KyEntityHandle launchers[] = {body->GetSlot(Boss::kProbeLauncherLeft).entity,
                                        body->GetSlot(Boss::kProbeLauncherRight).entity};
    for (const KyEntityHandle& launcher : launchers)
    {
        ASSERT_NE(launcher.Get(), nullptr) << "the boss spawns both probe launchers";
        ASSERT_NE(launcher.Get()->GetComponent<Launcher>(), nullptr);
    }
    auto sum = [&](uint32_t (Launcher::*count)() const) {
        uint32_t n = 0;
        for (const KyEntityHandle& launcher : launchers)
            if (const KyEntity* live = launcher.Get())
                n += (live->GetComponent<Launcher>()->*count)();
        return n;
    };
    auto idle = [&] {
        KeepAlive(playerHandle);
        const KyEntity* live = bossHandle.Get();
        const char* state = live != nullptr ? live->GetComponent<Boss>()->GetTopStateName() : nullptr;
        return state != nullptr && std::string(state) == "idle";
    };
    ASSERT_TRUE(m_start.RunTicksUntil(idle, 3600));
    const uint32_t clonesBefore = sum(&Launcher::GetClonesReleased);
    const uint32_t probesBefore = sum(&Launcher::GetProbesLaunched);
    KyEntityMessage request(KyHash::Compute("Story.RequestAttack"));
    request.SetArgument(KyStringFixed<64>("probelauncher"));
    bossHandle.Get()->HandleMessage(request);
    // The launcher sent in holds the attack's record as the boss sent it.
    const Launcher* sent = nullptr;
    for (const KyEntityHandle& launcher : launchers)
        if (launcher.Get()->GetComponent<Launcher>()->GetAttack() == KyHash("probelauncher"))
            sent = launcher.Get()->GetComponent<Launcher>();
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->GetProbesAllowedToSpawn(), 1) << "one player: one probe allowed";
    EXPECT_TRUE(m_start.RunTicksUntil([&] {
        KeepAlive(playerHandle);
        return sum(&Launcher::GetClonesReleased) > clonesBefore;
    }, 1800)) << "a launcher sent in drops a clone";
    EXPECT_EQ(sum(&Launcher::GetProbesLaunched), probesBefore + 1) << "and launches its one probe";
    EXPECT_EQ(log.Count("but nobody spawned it"), 0) << "the director spawns the clone and the probe";

    // The probe is the launcher's own, with the brain of a probe.
    KyEntityHandle probe;
    for (const Launcher::ProbeVisit& visit : sent->GetHomeProbes())
        probe = visit.probe;
    ASSERT_NE(probe.Get(), nullptr);
    ASSERT_NE(probe.Get()->GetComponent<KyMothershipProbeAiComponent>(), nullptr);
    const uint32_t clonesBeforeProbe = sum(&Launcher::GetClonesReleased);
    const bool scanned = m_start.RunTicksUntil([&] {
        KeepAlive(playerHandle);
        return log.Count("[ Probe ] scanned a player") > 0;
    }, 3600);
    ASSERT_TRUE(scanned) << "the probe reaches the player and scans it";
    const bool dropped = m_start.RunTicksUntil([&] {
        KeepAlive(playerHandle);
        return sum(&Launcher::GetClonesReleased) > clonesBeforeProbe;
    }, 3600);
    EXPECT_TRUE(dropped) << "the launcher takes the probe home and drops a clone";
    EXPECT_TRUE(m_start.RunTicksUntil([&] { return probe.Get() == nullptr; }, 120)) << "the probe is taken";
    EXPECT_EQ(log.Count("but nobody spawned it"), 0);
}

// The players' hits bring the boss below its last threshold: it plays its
// final-phase sequence, spawns its fists, and once the fight is playable
// again its brain sends the fists in by itself until they strike. The end of
// a last-phase trigger attack sends down the huge tractor beam under it.
TEST_F(KyMothershipBossFlowTest, HitsBringTheBossToItsFinalPhaseWhereItsFistsStrikeByThemselves)
{
    using Boss = KyBossMothershipMainStateMachineComponent;
    using Ai = KyBossMothershipMainAiComponent;
    KyCapturingLogListener log;
    KyEntityHandle playerHandle, bossHandle;
    ASSERT_TRUE(StartWithBoss(playerHandle, bossHandle));
    auto fraction = [&] {
        float health = 0.0f, maxHealth = 0.0f;
        KyHealthUtils::QueryOwnHealth(bossHandle, health, maxHealth);
        return maxHealth > 0.0f ? health / maxHealth : 0.0f;
    };
    for (int i = 0; i < 400 && bossHandle.Get() != nullptr && fraction() >= 0.3f; ++i)
    {
        KyDamageMessage::tApplyDamageInfo hit;
        hit.victim = bossHandle;
        hit.attacker = playerHandle;
        hit.damage = 50.0f;
        hit.bypassDamageLimiter = true;
        KyDamageMessage::ApplyDamage(hit);
        m_start.RunTicksUntil([&] {
            KeepAlive(playerHandle);
            return false;
        }, 3);
    }
    ASSERT_LT(fraction(), 0.3f);
    ASSERT_TRUE(KyHealthUtils::IsAlive(bossHandle)) << "the shield keeps the boss alive until its final phase";
    // The last phase opens with its trigger attack, the orbital slam; when
    // it has landed the huge beam comes down under the boss, grows to fill
    // the screen and lifts the player up in yellow, holds it in red, and once
    // it has settled there the final phase is playable.
    const Boss* body = bossHandle.Get()->GetComponent<Boss>();
    std::set<std::string> hugeStates;
    std::set<int32_t> emitterStates;
    float playerLift = 0.0f;
    const bool playable = m_start.RunTicksUntil([&] {
        KeepAlive(playerHandle);
        const KyEntity* live = bossHandle.Get();
        if (live != nullptr)
            emitterStates.insert(body->GetEmitterState());
        if (const KyEntity* beam = live != nullptr ? body->GetHugeTractorBeam().Get() : nullptr)
        {
            const char* state = beam->GetComponent<KyMothershipBossTractorBeamStateMachineComponent>()->GetTopStateName();
            if (state != nullptr)
                hugeStates.insert(state);
            if (const KyEntity* player = playerHandle.Get())
                playerLift = beam->GetPosition().y - player->GetPosition().y;
        }
        return live != nullptr && live->GetComponent<Ai>()->GetPhase() == Ai::kIsInPlayableFinalPhase;
    }, 3600);
    ASSERT_TRUE(playable) << "phase " << (bossHandle.Get() ? bossHandle.Get()->GetComponent<Ai>()->GetPhase() : -1);
    EXPECT_EQ(log.Count("[ GMA AI ] attacks enabled via state change to kIsInPlayableFinalPhase"), 1);
    EXPECT_EQ(log.Count("[ GMA AI ] Attempted desperation sub phase trigger attack and succeeded"), 1);
    EXPECT_EQ(log.Count("[ GMA ] disabling attacks due to subphase trigger attack finished"), 1);
    EXPECT_EQ(log.Count("desp attack: orbitalslam | Going to kBringsPlayersToFinalPlaySpace"), 1)
        << "the last trigger attack's end brings the players to the final play space";
    EXPECT_GT(log.Count("detected trigger attack active as still active"), 0) << "the slam ran a while";
    const KyEntity* huge = body->GetHugeTractorBeam().Get();
    ASSERT_NE(huge, nullptr) << "the huge beam is down";
    EXPECT_TRUE(huge->GetComponent<KyMothershipBossTractorBeamStateMachineComponent>()->GetSettings().isHuge);
    EXPECT_NEAR(huge->GetPosition().x, bossHandle.Get()->GetPosition().x, 3.0f);
    for (const char* state : {"whitegrow2yellowfs", "yellowfs", "yellowfs2redfs", "redfs"})
        EXPECT_EQ(hugeStates.count(state), 1u) << state;
    EXPECT_EQ(log.Count("not every player settled in the huge tractor beam"), 0) << "the beam settled the player";
    EXPECT_EQ(emitterStates.count(Boss::kEmitterExtend), 1u) << "the emitters slide out for the beam";
    EXPECT_EQ(emitterStates.count(Boss::kEmitterWhite), 1u) << "and glow white once out";
    EXPECT_GT(playerLift, 1.0f) << "lifted off the floor";
    EXPECT_LT(playerLift, 6.0f) << "and held inside the light, under the boss";

    const int chosenBefore = log.Count("[ GMA AI ] succeeded in requesting attack");
    ASSERT_TRUE(body->IsFinalPhaseReady()) << "the fists are spawned";
    const KyEntityHandle fists[] = {body->GetFistsTogetherLeftFist(), body->GetFistsTogetherRightFist(),
                                    body->GetThrowHandsLeftFist(), body->GetThrowHandsRightFist()};
    auto top = TopOf<KyBossMothershipFistsTogetherFistStateMachineComponent, KyBossMothershipThrowHandsFistStateMachineComponent>;
    std::set<std::string> seen;
    const bool struck = m_start.RunTicksUntil([&] {
        KeepAlive(playerHandle);
        bool hit = false;
        for (const KyEntityHandle& fist : fists)
        {
            const std::string state = top(fist);
            seen.insert(state);
            hit = hit || state == "smack" || state == "boostforward";
        }
        return hit;
    }, 7200);
    std::string states;
    for (const std::string& name : seen)
        states += name + " ";
    EXPECT_TRUE(struck) << states;
    EXPECT_GT(log.Count("[ GMA AI ] succeeded in requesting attack"), chosenBefore) << "the brain chose the attack";
}

// The level loads the mothership's drawings: every label the boss's and the
// beams' states play, the launcher children and the platforms.
TEST_F(KyMothershipBossFlowTest, TheMothershipDrawingsHoldEveryLabelAndChildTheirStatesUse)
{
    KyEntity* player = nullptr;
    ASSERT_TRUE(StartInLevel(player));
    struct Clip
    {
        const char* name;
        std::vector<const char*> labels;
        std::vector<const char*> children;
    };
    const Clip clips[] = {
        {"mothershipboss",
         {"arrival", "idle", "shudder", "angry_intro", "die", "death1"},
         {"guy", "probe_launcher1", "probe_launcher2", "emitter_l1", "emitter_l2", "emitter_r1", "emitter_r2"}},
        {"mothershipboss.emitter", {"idle", "extend", "white", "retract"}, {"guy"}},
        {"mothershipboss.tractorbeam",
         {"target_on", "target_idle", "target2yellow", "yellow_idle", "yellow_charge", "yellow2red", "red_idle",
          "red_off", "grow", "fullscreen_yel", "fullscreen_yel2red", "fullscreen"},
         {"guy"}},
        {"mothershipboss.platform.small", {}, {}},
        {"mothershipboss.platform.medium", {}, {}},
        {"mothershipboss.platform.large", {}, {}},
        {"grabarm.arm", {}, {}},
        {"grabarm.hand", {"idle", "reload", "loaded", "throw", "die"}, {}},
        {"mbeamarm.arm", {}, {}},
        {"mbeamarm.wrist", {"idle", "extend"}, {}},
        {"mbeamarm.hand", {"idle", "charge", "sweep", "die"}, {}},
        {"mothership.moltenboulder", {"idle", "die"}, {}},
        {"mothership.boulderlaunch", {}, {}},
        {"mothershipfist.fist", {"idle", "smack", "shake", "backoff", "death"}, {}},
        {"mothershipprobe", {}, {"body", "eyes", "warning", "fx"}},
        {"mothershipprobelauncher", {"idle", "appear", "clonedrop", "hatchclose", "destroyed"}, {"guy"}},
    };
    for (const Clip& c : clips)
    {
        KyMovieClipHandle handle;
        KyMovieClipHandle::NewMovieClip(handle, c.name);
        KyMovieClipObject* clip = handle.Get();
        ASSERT_NE(clip, nullptr) << c.name;
        for (const char* child : c.children)
            EXPECT_TRUE(clip->GetChildByName(child).IsValid()) << c.name << " " << child;
        for (const char* label : c.labels)
        {
            ASSERT_GT(clip->GetFrameNumberFromLabel(label), 0) << c.name << " " << label;
            clip->GotoAndStopLabel(label, false);
            EXPECT_TRUE(clip->GetChildByName("guy").IsValid()) << c.name << " " << label;
        }
        handle.Release();
    }
}

// Sent in by the story, the M-beam arm hovers at its screen edge, turns its
// cannon down and sweeps its beam along the floor away from it: each marker
// the beam's floor point passes is shown, and a moment later the host raises
// a molten boulder of the level's template there, which rises above the
// floor.
TEST_F(KyMothershipBossFlowTest, TheMBeamSweepRaisesAMoltenBoulderAtEachMarkerItsBeamPasses)
{
    using Boss = KyBossMothershipMainStateMachineComponent;
    using Arm = KyBossMothershipMBeamArmStateMachineComponent;
    KyCapturingLogListener log;
    KyEntityHandle playerHandle, bossHandle;
    ASSERT_TRUE(StartWithBoss(playerHandle, bossHandle));
    const KyEntityHandle arm = FindBoss()->GetComponent<Boss>()->GetSlot(Boss::kMBeamArm).entity;
    ASSERT_NE(arm.Get(), nullptr);
    auto idle = [&] {
        KeepAlive(playerHandle);
        const KyEntity* live = bossHandle.Get();
        const char* state = live != nullptr ? live->GetComponent<Boss>()->GetTopStateName() : nullptr;
        return state != nullptr && std::string(state) == "idle";
    };
    ASSERT_TRUE(m_start.RunTicksUntil(idle, 3600));
    KyEntityMessage request(KyHash::Compute("Story.RequestAttack"));
    request.SetArgument(KyStringFixed<64>("mbeam"));
    bossHandle.Get()->HandleMessage(request);
    // The markers of the sweep, as the arm holds them when it fires, and
    // every boulder that comes up: where it started and how high it rose.
    std::vector<float> markers;
    struct Boulder
    {
        float x, startY, topY;
        bool local;
    };
    std::map<int32_t, Boulder> boulders;
    // Records the boulders standing now; answers how many there are.
    auto watchBoulders = [&] {
        KeepAlive(playerHandle);
        size_t standing = 0;
        const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
        for (int32_t index = 1; table != nullptr && index < int32_t(KyGameManager::kEntityTableSlots); ++index)
        {
            const KyEntity* entity = table->Resolve(index);
            if (entity == nullptr || !entity->IsAlive() || entity->GetComponent<KyRisingBoulderStateMachineComponent>() == nullptr)
                continue;
            ++standing;
            const float x = entity->GetPosition().x;
            const float y = entity->GetPosition().y;
            auto found = boulders.emplace(index, Boulder{x, y, y, entity->GetAuthorityState() == kEntityAuthorityLocal}).first;
            found->second.topY = std::min(found->second.topY, y);
        }
        return standing;
    };
    const bool swept = m_start.RunTicksUntil(
        [&] {
            watchBoulders();
            const Arm* beam = arm.Get() != nullptr ? arm.Get()->GetComponent<Arm>() : nullptr;
            if (beam != nullptr && markers.empty() && beam->IsFiring() && !beam->GetGroups().empty())
                for (const Arm::Marker& marker : beam->GetGroups().back().markers)
                    markers.push_back(marker.x);
            return !markers.empty() && boulders.size() >= markers.size() && beam != nullptr && beam->GetGroups().empty();
        },
        1800);
    EXPECT_TRUE(m_start.RunTicksUntil([&] { return watchBoulders() == 0; }, 600)) << "the boulders fall and burst";
    EXPECT_TRUE(swept) << markers.size() << " markers, " << boulders.size() << " boulders";
    ASSERT_FALSE(markers.empty()) << "the sweep asks for its row of floor markers";
    EXPECT_GE(markers.size(), 3u) << "the arm's data asks for 3 to 5";
    EXPECT_LE(markers.size(), 5u);
    EXPECT_GE(log.Count("[ GMA ] m-beam arm raises a molten boulder"), int(markers.size()));
    for (const auto& [index, boulder] : boulders)
    {
        SCOPED_TRACE(boulder.x);
        EXPECT_TRUE(boulder.local) << "the host makes the boulders";
        EXPECT_TRUE(std::any_of(markers.begin(), markers.end(), [&](float x) { return std::abs(x - boulder.x) < 0.01f; }))
            << "each boulder comes up where a marker was";
        EXPECT_LT(boulder.topY, boulder.startY - 1.0f) << "and rises out of the floor";
    }
}

// The saucer is the story's last boss: when it dies its objective ends the
// fight for good. The players are made safe, every enemy left goes and no
// more come, and after a short wait the players are taken out without
// walking to a beam, so the level is won and the run goes on to its end.
TEST_F(KyMothershipBossFlowTest, TheSaucersDeathTakesThePlayersOutAndWinsTheLevel)
{
    KyCapturingLogListener log;
    KyEntityHandle playerHandle, bossHandle;
    ASSERT_TRUE(StartWithBoss(playerHandle, bossHandle));
    // Hits until it dies: its shield holds it through its phases until the
    // last one is playable.
    int tick = 0;
    const bool dead = m_start.RunTicksUntil([&] {
        KeepAlive(playerHandle);
        if (!KyHealthUtils::IsAlive(bossHandle))
            return true;
        if (++tick % 3 == 0)
        {
            KyDamageMessage::tApplyDamageInfo hit;
            hit.victim = bossHandle;
            hit.attacker = playerHandle;
            hit.damage = 50.0f;
            hit.bypassDamageLimiter = true;
            KyDamageMessage::ApplyDamage(hit);
        }
        return false;
    }, 20000);
    ASSERT_TRUE(dead) << "the saucer never died";

    // The player is not moved: the level must end by itself, by the players'
    // extraction and never by their loss.
    const auto* mission =
        static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
    ASSERT_NE(mission, nullptr);
    bool autoExtracted = false, extracting = false, failing = false, spawnsStopped = false;
    const bool ended = m_start.RunTicksUntil([&] {
        extracting = extracting || (mission->GetFlags() & KyRunMissionGameState::kFlagExtract) != 0;
        failing = failing || (mission->GetFlags() & KyRunMissionGameState::kFlagFail) != 0;
        if (!InRunLevel())
            return true;
        if (const KyObjectiveTrackerComponent* tracker = KyObjectiveTrackerComponent::GetInstance())
            autoExtracted = autoExtracted || tracker->IsAutoExtractInProgress();
        // Once the players are being taken out, the director sends no one.
        if (const KyEntity* director = autoExtracted ? FindEntityWith<KyAiDirectorComponent>() : nullptr)
            spawnsStopped = (director->GetComponent<KyAiDirectorComponent>()->GetSpawnAllowedFlags() & 2u) == 0;
        return false;
    }, 3600);
    EXPECT_EQ(log.Count("Ending objective boss_mothership with autoextract=true"), 1);
    EXPECT_EQ(log.Count("Starting autoextract because pre-autoextract timer hit 0"), 1);
    EXPECT_TRUE(autoExtracted);
    EXPECT_TRUE(spawnsStopped) << "no more enemies after the last boss";
    ASSERT_TRUE(ended) << "the level never ended after the saucer's death";
    EXPECT_TRUE(extracting) << "the players were taken out";
    EXPECT_FALSE(failing) << "won, not lost";
    EXPECT_TRUE(mission->IsSubStateOnTop(KyRunMissionStateNames::kPostLevel) ||
                mission->IsSubStateOnTop(KyRunMissionStateNames::kPostLevelMetrics) ||
                mission->IsSubStateOnTop(KyRunMissionStateNames::kCompleteMission));
}
}  // namespace
