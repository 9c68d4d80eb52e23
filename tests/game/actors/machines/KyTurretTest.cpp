// The gun turret: its aim angles and facing for art drawn either way, lob
// shots, the beam that fires every tick, several shots per visit to "shoot",
// the death that starts over, the hurt flash, the AI's authority and enable
// switches, the copy that shoots the host's shot cycles, the blow it takes
// when its spawner dies, and the shipped drawing with every pose its states
// play.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/machines/KyMachines_local.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyGameEntityUtils_lists.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/machines/KyTurretAiComponent.h"
#include "game/actors/machines/KyTurretStateMachineComponent.h"
#include "game/actors/machines/KyTurretStates_local.h"
#include "game/components/KyGraphicComponent.h"
#include "game/data/KyStatusEffectTypes.h"
#include "game/flow/KyGameComponentUtils.h"
#include "engine/render/KyMovieClipObject.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "tests/game/actors/KyClipTestSupport.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"

using Turret = KyTurretStateMachineComponent;

namespace
{
// One tick of a 60 Hz game. The tests measure time by counting ticks of this length, so 18 ticks
// stand for 0.3 s and 12 for 0.2 s.
constexpr float kTurretDt = 1.0f / 60.0f;

// What the recorder keeps of a shoot request: the aim angle in degrees and, as beam, the hold flag
// that came with the request.
struct Shot
{
    float angle = 0.0f;
    bool beam = false;
};

// The test switches and the records below are shared by the turrets a test builds. The recorder
// reads the switches at the moment a message arrives, so a test can change an answer between two
// ticks without rebuilding anything. The records pile up until the test clears them, which matters
// where a loop or a second turret follows.
class TurretTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
    }

    // A turret with both components; a recorder stands in for its health
    // and armory: it lives, may fire, fires lobs when asked to, and records
    // the shots, beam ends, despawns and damage it is sent.
    KyEntity* MakeTurret(const std::string& settings, const Math::KyVector2& at = {0.0f, 0.0f},
                         const std::string& extra = "")
    {
        // The extra components are placed before the state machine and the AI in the XML. The
        // recorder joins after Build has returned, so messages sent while the entity is being
        // built are neither answered nor recorded by it.
        KyEntity* turret = Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation>"
                                 "</body><shapes><shape><primary>true</primary><category>enemycollide</category>"
                                 "<type>box</type><halfextent><x>0.45</x><y>0.45</y></halfextent></shape></shapes>"
                                 "</collision>" +
                                     extra + "<turretstatemachine>" + settings + "</turretstatemachine><turretai/>",
                                 at);
        auto* recorder = new KyEntityTest::RecordingComponent("armory", 10);
        // The callback holds a pointer to the fixture, so the turret must not be sent messages
        // after the fixture is gone.
        recorder->m_onMessage = [this](KyEntityMessage& message) { return Answer(message); };
        turret->AddComponent(recorder);
        return turret;
    }
    // Tells messages apart by the hash of their name. Questions return from their own branch; the
    // notices that are merely counted or copied fall through to the last line and come back as not
    // handled.
    int32_t Answer(KyEntityMessage& message)
    {
        const uint32_t id = message.GetId();
        if (id == KyHash::Compute("EnemyControlShoot"))
        {
            // The shot is recorded when the request arrives, so the length of m_shots is the
            // number of requests, in the order they were sent.
            const KyControlEnemyMessage::tShootData data = KyControlEnemyMessage::GetShootData(message);
            m_shots.push_back({data.aimAngle, data.hold});
            return kMsgResultHandled;
        }
        if (id == KyHash::Compute("ArmoryIsLobShot"))
            return m_lob ? kMsgResultHandled : 0;
        if (id == KyHash::Compute("ArmoryIsFiringComplete"))
            return kMsgResultHandled;
        // The answer travels in the message's result, and the return value says handled either
        // way. With m_mayFire false the question is therefore answered with a no, which is not the
        // same as finding nobody to answer it.
        if (id == KyHash::Compute("CanRequestShoot"))
        {
            message.SetResult(m_mayFire);
            return kMsgResultHandled;
        }
        if (id == KyHash::Compute("EnemyControlEndBeamShoot"))
            ++m_beamEnds;
        if (id == KyHash::Compute("RequestDespawnDueToDeath"))
            ++m_despawns;
        // The message carries a pointer to the damage data. A copy is stored, so a test can read
        // the blow after the sender's data has gone.
        if (id == KyHash::Compute("DamageApplyDamage"))
            if (const auto* info = message.GetArgument<const KyDamageMessage::tApplyDamageInfo*>())
                m_damage.push_back(*info);
        // The health question has no result value: handled means alive, not handled means dead.
        return int32_t(id == KyHash::Compute("HealthIsAlive") && m_alive ? kMsgResultHandled : kMsgResultNotHandled);
    }
    // A living player character for the AI to choose.
    KyEntity* MakePlayer(const Math::KyVector2& at)
    {
        KyEntity* player = Build("", at);
        auto* health = new KyEntityTest::RecordingComponent("health", 10);
        const KyEntityHandle handle = player->GetHandle();
        // Captures the handle and not the fixture, so m_alive speaks for the turret alone. A test
        // can declare the turret dead while its target goes on living.
        health->m_onMessage = [handle](KyEntityMessage& message) {
            if (message.GetId() == KyHash::Compute("FindFbiTargetEntities"))
            {
                // The player offers itself by adding its own handle to the list the searcher
                // passed in. A message without a list is still reported as handled, but nothing is
                // added.
                if (auto* list = message.GetArgument<KyFbiTargetCandidateList*>())
                    list->push_back({handle, 1});
                return int32_t(kMsgResultHandled);
            }
            return int32_t(message.GetId() == KyHash::Compute("HealthIsAlive") ? kMsgResultHandled
                                                                                : kMsgResultNotHandled);
        };
        player->AddComponent(health);
        // The search for targets goes out to subscribers, so having a component that can answer is
        // not enough. The player has to be subscribed as well as registered as a player character.
        KyEntityMgr::GetInstance()->SubscribeToMsg(handle, KyHash::Compute("FindFbiTargetEntities"));
        KyGameEntityUtils::RegisterPlayerCharacter(handle);
        return player;
    }
    static Turret* MachineOf(KyEntity* turret) { return turret->GetComponent<Turret>(); }
    static std::string Top(Turret* machine)
    {
        // A machine without a current state gives a null name, from which a std::string must not
        // be built. The empty string lets the comparisons fail in the normal way.
        return machine->GetTopStateName() != nullptr ? machine->GetTopStateName() : "";
    }
    static void Send(KyEntity* turret, const char* name)
    {
        KyEntityMessage message(KyHash::Compute(name));
        turret->HandleMessage(message);
    }
    static void Spawn(KyEntity* turret)
    {
        // The spawn info lives on this stack frame and is passed by pointer, so it is valid for
        // the length of the call and no longer.
        KyEnemyCharacterSpawnInfo info;
        KyEntityMessage message(KyHash::Compute("SetSpawnInfo"));
        message.SetArgument<const KyEnemyCharacterSpawnInfo*>(&info);
        turret->HandleMessage(message);
    }
    static void Die(KyEntity* turret)
    {
        KyEntityMessage death(KyHash::Compute("InformDeath"));
        // An empty handle as the argument: the death is reported without naming an entity.
        death.SetArgument(KyEntityHandle());
        turret->HandleMessage(death);
    }
    // Spawned and idle, then told to shoot.
    static Turret* ReadyToShoot(KyEntity* turret)
    {
        Turret* machine = MachineOf(turret);
        Spawn(turret);
        // This tick brings the spawned machine to "idle". The order matters, because a request to
        // shoot is taken up from "idle" and would be lost in another state.
        machine->Tick(kTurretDt);
        Send(turret, "EnemyControlStartShoot");
        // The request takes effect on this tick, which also fires the first shot. Callers have to
        // count it: with a beam, this tick and 29 more make 30 shots.
        machine->Tick(kTurretDt);
        return machine;
    }

    bool m_alive = true;
    bool m_lob = false;
    bool m_mayFire = true;
    int32_t m_beamEnds = 0;
    int32_t m_despawns = 0;
    std::vector<Shot> m_shots;
    std::vector<KyDamageMessage::tApplyDamageInfo> m_damage;
};

// A target to the turret's right keeps it as it is placed; one to its left
// turns it on its x scale. The angle depends only on which way the art
// faces and on the lob, never on the facing.
TEST_F(TurretTest, AimsByItsArtAndTheLobAndTurnsOnItsScale)
{
    struct Case
    {
        bool artRight;
        bool lob;
        float targetX;
        float angle;
        float scaleX;
    };
    // Art drawn to the right aims at 0 and lobs at 30. Art drawn to the left mirrors that, 180 - 0
    // = 180 and 180 - 30 = 150. The rows with a target at -5 keep the angle of their art and
    // differ in the scale: right-drawn art turns to -1, while left-drawn art already looks that
    // way and stays at 1.
    const Case cases[] = {
        {true, false, 5.0f, 0.0f, 1.0f},    {true, true, 5.0f, 30.0f, 1.0f},
        {true, false, -5.0f, 0.0f, -1.0f},  {false, false, 5.0f, 180.0f, -1.0f},
        {false, true, 5.0f, 150.0f, -1.0f}, {false, true, -5.0f, 150.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        m_shots.clear();
        m_lob = c.lob;
        MakePlayer({c.targetX, 0.0f});
        KyEntity* turret = MakeTurret(std::string("<artfacingright>") + (c.artRight ? "true" : "false") +
                                      "</artfacingright>");
        // The brain ticks once before the spawn and once more when the machine has reached "idle".
        // The exact count of one shot below covers both ticks.
        turret->GetComponent<KyTurretAiComponent>()->Tick(kTurretDt);
        Turret* machine = MachineOf(turret);
        Spawn(turret);
        machine->Tick(kTurretDt);
        turret->GetComponent<KyTurretAiComponent>()->Tick(kTurretDt);
        machine->Tick(kTurretDt);
        const std::string what = std::string(c.artRight ? "art right" : "art left") + (c.lob ? ", lob" : "") +
                                 ", target at " + std::to_string(c.targetX);
        ASSERT_EQ(m_shots.size(), 1u) << what;
        EXPECT_FLOAT_EQ(m_shots[0].angle, c.angle) << what;
        EXPECT_FALSE(m_shots[0].beam) << what;
        EXPECT_FLOAT_EQ(turret->GetScale().x, c.scaleX) << what;
        // Starts the next case in a fresh world, so that the player just placed is no candidate
        // there. The closing SetUp also leaves something for the test framework's own TearDown to
        // take down. Plain members such as m_shots and m_lob survive this, hence their reset at
        // the top of the loop.
        TearDown();
        SetUp();
    }
}

TEST_F(TurretTest, FacingFlipsTheScaleOnlyTowardsTheOtherSide)
{
    // The arguments are the present scale, the side to face (1 is left, 2 is right) and whether
    // the art is drawn to the right. Right-drawn art looks right at a positive scale, so facing
    // left gives -1; for left-drawn art the signs are swapped.
    EXPECT_FLOAT_EQ(Turret::FacedScaleX(1.0f, 1, true), -1.0f);
    EXPECT_FLOAT_EQ(Turret::FacedScaleX(1.0f, 2, true), 1.0f);
    EXPECT_FLOAT_EQ(Turret::FacedScaleX(-1.0f, 2, true), 1.0f);
    EXPECT_FLOAT_EQ(Turret::FacedScaleX(1.0f, 1, false), 1.0f);
    EXPECT_FLOAT_EQ(Turret::FacedScaleX(1.0f, 2, false), -1.0f);
    EXPECT_FLOAT_EQ(Turret::FacedScaleX(0.0f, 1, true), 0.0f) << "a zero scale is never flipped";
    EXPECT_FLOAT_EQ(Turret::FacedScaleX(1.0f, 0, true), 1.0f) << "no side, no turn";
}

TEST_F(TurretTest, ABeamTurretFiresAtNinetyEveryTickAndStaysInShoot)
{
    KyEntity* turret = MakeTurret("<usebeam>true</usebeam>");
    Turret* machine = ReadyToShoot(turret);
    // ReadyToShoot has already fired once on its last tick, so these 29 ticks bring the total to
    // 30.
    for (int32_t i = 0; i < 29; ++i)
        machine->Tick(kTurretDt);
    ASSERT_EQ(m_shots.size(), 30u) << "one beam shot a tick";
    for (const Shot& shot : m_shots)
    {
        EXPECT_FLOAT_EQ(shot.angle, 90.0f);
        EXPECT_TRUE(shot.beam);
    }
    EXPECT_EQ(Top(machine), "shoot");
    EXPECT_EQ(m_beamEnds, 0);
    Die(turret);
    // The count is read straight after the death message with no tick in between, so the state has
    // to be left, and the beam ended, while that message is being handled.
    EXPECT_EQ(m_beamEnds, 1) << "leaving \"shoot\" ends the beam";
}

TEST_F(TurretTest, FiresItsShotsPerAttackThenIdles)
{
    struct Case
    {
        float shotsPerAttack;
        size_t shots;
    };
    // Zero and negative values still give one shot: an attack that has started is not allowed to
    // end without firing.
    for (const Case c : {Case{3.0f, 3u}, Case{1.0f, 1u}, Case{0.0f, 1u}, Case{-4.0f, 1u}})
    {
        m_shots.clear();
        KyEntity* turret = MakeTurret("");
        Turret* machine = MachineOf(turret);
        KyStatModifier modifier;
        // The stat is named by its hash. The modifier is applied before the spawn, so the new
        // number already holds when the first visit to "shoot" begins.
        modifier.stat = KyHash::Compute("shotsperattack");
        modifier.SetFloat(c.shotsPerAttack);
        KyEntityMessage apply(KyHash::Compute("ApplyStatModifier"));
        apply.SetArgument<const KyStatModifier*>(&modifier);
        apply.SetResult(true);
        EXPECT_EQ(turret->HandleMessage(apply), kMsgResultHandled);
        ReadyToShoot(turret);
        // The first shot has been fired by now. The limit of 20 ticks makes a turret that stays in
        // "shoot" fail the checks below and not hang the test.
        for (int32_t i = 0; i < 20 && Top(machine) == "shoot"; ++i)
            machine->Tick(kTurretDt);
        EXPECT_EQ(m_shots.size(), c.shots) << "shots per attack " << c.shotsPerAttack;
        EXPECT_EQ(Top(machine), "idle") << "shots per attack " << c.shotsPerAttack;
    }
}

TEST_F(TurretTest, ASecondDeathStartsTheDeathOverAndTheTurretGoesAfterItsDelay)
{
    KyEntity* turret = MakeTurret("");
    Turret* machine = MachineOf(turret);
    Spawn(turret);
    machine->Tick(kTurretDt);
    Die(turret);
    EXPECT_EQ(Top(machine), "death");
    // Without a drawing the death animation counts as over at once.
    for (int32_t i = 0; i < 18; ++i)
        machine->Tick(kTurretDt);
    // The same state object serves both deaths, so this pointer stays good for the second one. The
    // cast is unchecked and relies on the name "death" belonging to StateDeath.
    auto* death = static_cast<Turret::StateDeath*>(machine->GetStateStack().FindState("death"));
    // A tolerance is needed because the clock is a sum of 18 steps of 1/60, which floats do not
    // hold exactly.
    EXPECT_NEAR(death->GetElapsed(), 0.3f, 1e-4f);
    Die(turret);
    EXPECT_FLOAT_EQ(death->GetElapsed(), 0.0f) << "the second death restarts \"die\"";
    for (int32_t i = 0; i < 18; ++i)
        machine->Tick(kTurretDt);
    // By now 36 ticks, 0.6 s, have gone by since the first death. A clock that had kept running
    // would have passed 0.4 s long ago, so the zero proves the restart.
    EXPECT_EQ(m_despawns, 0) << "0.3 s after the restart";
    for (int32_t i = 0; i < 12; ++i)
        machine->Tick(kTurretDt);
    // 18 + 12 = 30 ticks are 0.5 s after the restart. The check asks for more than zero and not
    // for exactly one, so a request repeated on later ticks is allowed.
    EXPECT_GT(m_despawns, 0) << "removed once 0.4 s have passed";
}

TEST_F(TurretTest, AHitFlashesOrangeAndFadesInAQuarterSecond)
{
    KyEntity* turret = MakeTurret("");
    Turret* machine = MachineOf(turret);
    KyDamageMessage::tApplyDamageInfo hit;
    KyEntityMessage hurt(KyHash::Compute("Damage.InformHurt"));
    hurt.SetArgument<const KyDamageMessage::tApplyDamageInfo*>(&hit);
    turret->HandleMessage(hurt);
    EXPECT_FLOAT_EQ(machine->GetHurtFlash(), 0.7f);
    machine->Tick(0.1f);
    // The flash loses 3 per second: 0.7 - 3 * 0.1 = 0.4. From 0.7 it is gone after about 0.23 s.
    EXPECT_NEAR(machine->GetHurtFlash(), 0.4f, 1e-5f);
    // This step would take off 0.6 from the 0.4 that is left, so the zero below also shows that
    // the fade stops there and does not turn negative.
    machine->Tick(0.2f);
    EXPECT_FLOAT_EQ(machine->GetHurtFlash(), 0.0f);
}

TEST_F(TurretTest, TheAiShootsOnlyWithAuthorityWhileEnabledAliveAndAllowed)
{
    MakePlayer({5.0f, 0.0f});
    KyEntity* turret = MakeTurret("");
    auto* ai = turret->GetComponent<KyTurretAiComponent>();
    Spawn(turret);
    // Brings the machine to "idle". It is not ticked again in this test, so the steps below look
    // at the AI's decision and not at the shots that follow from it.
    MachineOf(turret)->Tick(kTurretDt);
    struct Step
    {
        const char* what;
        int32_t authority;
        bool enabled;
        bool alive;
        bool mayFire;
        bool starts;
    };
    // The steps that must not start a shot each differ from the "local" step in a single switch,
    // so a failure points at that switch. Since a step sets all four, nothing carries over from
    // the one before.
    const Step steps[] = {
        {"local", 0, true, true, true, true},          {"remote", 2, true, true, true, false},
        {"requested locally", 1, true, true, true, true}, {"disabled", 0, false, true, true, false},
        {"dead", 0, true, false, true, false},        {"armory busy", 0, true, true, false, false},
    };
    for (const Step& step : steps)
    {
        KyEntityMessage authority(KyHash::Compute("InformAuthPeer"));
        authority.SetArgument(step.authority);
        turret->HandleMessage(authority);
        KyEntityMessage enable(KyHash::Compute("Enable"));
        enable.SetArgument(step.enabled);
        turret->HandleMessage(enable);
        m_alive = step.alive;
        m_mayFire = step.mayFire;
        // The counter keeps growing over the steps, so a start shows as a rise against this value.
        const uint32_t before = ai->GetStartShootCount();
        ai->Tick(kTurretDt);
        EXPECT_EQ(ai->GetStartShootCount() > before, step.starts) << step.what;
    }
}

// The host's turret sends each shot cycle it starts once, with the point it
// aims at; the copy's AI picks no target of its own but starts the host's
// cycle and turns to the host's aim, and drops an aim that is no number.
TEST_F(TurretTest, ACopyShootsTheHostsShotCyclesTowardsTheHostsAim)
{
    KyFakeNetChannel channel;
    MakePlayer({-5.0f, 0.0f});
    KyEntity* host = MakeTurret("", {0.0f, 0.0f});
    Turret* machine = MachineOf(host);
    auto* ai = host->GetComponent<KyTurretAiComponent>();
    Spawn(host);
    machine->Tick(kTurretDt);
    // The brain goes before the machine in a round, so a request it makes can be taken up in the
    // same round. Eight rounds are enough for at least two shot cycles.
    for (int32_t i = 0; i < 8; ++i)
    {
        ai->Tick(kTurretDt);
        machine->Tick(kTurretDt);
    }
    ASSERT_GE(m_shots.size(), 2u);
    ASSERT_EQ(channel.m_sent.size(), m_shots.size()) << "one event a cycle, not one a tick";
    // A copy of the first event, since it is replayed later and also serves as the pattern for the
    // damaged one.
    const std::vector<uint8_t> start = channel.m_sent[0].body;
    ASSERT_EQ(start.size(), KyTurretAiComponent::kStartShootEventSize);
    EXPECT_EQ(start[0], KyTurretAiComponent::kEventStartShoot);
    float aim[2] = {0.0f, 0.0f};
    // The body is one byte for the kind of event, followed by the x and y of the aim as floats.
    // The floats start at offset 1, which is not aligned for a float, so they are copied out and
    // not read through a cast pointer.
    std::memcpy(aim, start.data() + 1, sizeof(aim));
    EXPECT_FLOAT_EQ(aim[0], -5.0f);

    // Both turrets report to the same list. The host is not ticked from here on, so the shots
    // counted below are the copy's.
    m_shots.clear();
    // Placed at x = 20, the copy has the host's aim at x = -5 on its left, so taking over the aim
    // must turn it.
    KyEntity* copy = MakeTurret("", {20.0f, 0.0f});
    copy->SetAuthorityState(kEntityAuthorityRemote);
    Turret* copyMachine = MachineOf(copy);
    auto* copyAi = copy->GetComponent<KyTurretAiComponent>();
    Spawn(copy);
    copyMachine->Tick(kTurretDt);
    auto tick = [&] {
        copyAi->Tick(kTurretDt);
        copyMachine->Tick(kTurretDt);
    };
    tick();
    EXPECT_EQ(copyAi->GetStartShootCount(), 0u) << "the copy decides nothing itself";
    // Same length and kind as the good event, with an x that is not a number. The aim's value is
    // thus the one reason left to drop it.
    std::vector<uint8_t> far = start;
    const float nan[2] = {std::nanf(""), 0.0f};
    std::memcpy(far.data() + 1, nan, sizeof(nan));
    channel.Store(1, 0, far);
    channel.Store(2, 0, start);
    // Playback reaches the first stored event here and the second further down, so the effect of
    // each can be checked by itself.
    channel.m_playback = 1;
    tick();
    EXPECT_EQ(copyAi->GetStartShootCount(), 0u) << "an aim that is no number is dropped";
    channel.m_playback = 2;
    tick();
    EXPECT_EQ(copyAi->GetStartShootCount(), 1u);
    tick();
    EXPECT_EQ(m_shots.size(), 1u) << "the copy went through the host's shot";
    EXPECT_LT(copy->GetScale().x, 0.0f) << "it turned to the host's aim, left of it";
}

TEST_F(TurretTest, WhenItsSpawnerDiesItTakesFiftyFromTheKillerPushedUp)
{
    KyEntity* turret = MakeTurret("", {2.0f, 3.0f});
    KyEntity* spawner = Build("", {0.0f, 0.0f});
    KyEntity* killer = Build("", {1.0f, 0.0f});
    KyEntity* stranger = Build("", {1.0f, 0.0f});
    KyEntityMessage death(KyHash::Compute("InformSpawnerEntityDeath"));
    death.SetArgument(spawner->GetHandle());
    death.SetResult(killer->GetHandle());
    // The messages go to the AI component directly, so the value returned is the AI's own answer
    // and not that of another component on the turret.
    auto* ai = turret->GetComponent<KyTurretAiComponent>();
    EXPECT_EQ(ai->HandleMessage(death), 0) << "no spawn parent yet";
    // From here on the turret knows its spawner. The death message refused above is sent again
    // below unchanged, so the stored parent is what makes the difference.
    KyEntityMessage parent(KyHash::Compute("SetSpawnParentEntityMessage"));
    parent.SetArgument(spawner->GetHandle());
    turret->HandleMessage(parent);
    KyEntityMessage other(KyHash::Compute("InformSpawnerEntityDeath"));
    other.SetArgument(stranger->GetHandle());
    other.SetResult(killer->GetHandle());
    EXPECT_EQ(ai->HandleMessage(other), 0) << "not its spawner";
    EXPECT_TRUE(m_damage.empty());
    EXPECT_EQ(ai->HandleMessage(death), kMsgResultHandled);
    ASSERT_EQ(m_damage.size(), 1u);
    const KyDamageMessage::tApplyDamageInfo& blow = m_damage[0];
    EXPECT_FLOAT_EQ(blow.damage, 50.0f);
    EXPECT_EQ(blow.attacker, killer->GetHandle());
    EXPECT_EQ(int32_t(blow.sourceType), 7);
    // Up is negative y. The sideways part is not fixed, so it is checked against a range of a
    // quarter either way.
    EXPECT_FLOAT_EQ(blow.direction.y, -1.0f);
    EXPECT_GE(blow.direction.x, -0.25f);
    EXPECT_LE(blow.direction.x, 0.25f);
    // The blow lands at the turret's own position, (2, 3), and not at the killer's.
    EXPECT_FLOAT_EQ(blow.hitPoint.x, 2.0f);
    EXPECT_FLOAT_EQ(blow.hitPoint.y, 3.0f);
}

TEST_F(TurretTest, StatusEffectsFreezeAndThawThroughIdle)
{
    KyEntity* turret = MakeTurret("");
    Turret* machine = MachineOf(turret);
    Spawn(turret);
    machine->Tick(kTurretDt);
    // Both messages below point to this object, and the first of them is sent again at the end, so
    // it has to live as long as the test.
    KyStatusEffectStateChange frozen;
    frozen.stateName = "frozen";
    KyEntityMessage on(KyHash::Compute("StatusEffectRequestState"));
    on.SetArgument(true);
    on.SetResult<const KyStatusEffectStateChange*>(&frozen);
    EXPECT_EQ(turret->HandleMessage(on), kMsgResultHandled);
    // The request is accepted at once, but the state changes on the next tick. The thaw below
    // works the same way.
    machine->Tick(kTurretDt);
    EXPECT_EQ(Top(machine), "frozen");
    Send(turret, "EnemyControlStartShoot");
    machine->Tick(kTurretDt);
    EXPECT_EQ(Top(machine), "frozen") << "only \"idle\" starts a shot";
    KyEntityMessage off(KyHash::Compute("StatusEffectRequestState"));
    off.SetArgument(false);
    off.SetResult<const KyStatusEffectStateChange*>(&frozen);
    turret->HandleMessage(off);
    machine->Tick(kTurretDt);
    // The turret wakes in "idle" and not in "shoot", so the request sent while it was frozen was
    // dropped and not saved up.
    EXPECT_EQ(Top(machine), "idle");
    m_alive = false;
    EXPECT_EQ(turret->HandleMessage(on), kMsgResultNotHandled) << "a dead turret takes no effect";
}

// The shipped drawing: the clip "turret" of anim/machines with every pose a
// state plays, the body child "guy" and the eyes.
class TurretDrawingTest : public TurretTest
{
protected:
    void SetUp() override
    {
        TurretTest::SetUp();
        m_clips.Init();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyMenuAnimData::AddFile("anim/machines", "machines");
    }
    void TearDown() override
    {
        // Entities go first, since the turret's graphic uses a clip, then the clip support, and
        // the resources last.
        ComponentCollisionFixture::TearDown();
        m_clips.Shutdown();
        KyResourceManager::GetInstance()->ClearResources();
        KyVxaReferenceTable::DestroyInstance();
    }
    KyClipTestBuilder m_clips;
};

TEST_F(TurretDrawingTest, TheShippedDrawingHasEveryPoseAndItsDeathHoldsThenGoes)
{
    KyEntity* turret = MakeTurret("", {0.0f, 0.0f}, "<graphic><asset>turret</asset></graphic>");
    const KyGraphicComponent* graphic = turret->GetComponent<KyGraphicComponent>();
    ASSERT_NE(graphic, nullptr);
    KyMovieClipObject* clip = graphic->GetClip();
    ASSERT_NE(clip, nullptr) << "anim/machines holds \"turret\"";
    // The labels are checked without stopping at a failure, so one run names each pose that is
    // absent.
    for (const char* label : {"idle", "shoot", "die", "turn", "landing2", "recover", "melee"})
        EXPECT_TRUE(graphic->HasLabel(label)) << label;
    EXPECT_TRUE(clip->GetChildByName("guy").IsValid());
    EXPECT_EQ(clip->GetChildByName("guy").GetChild("head").GetChild("eyes").GetTotalFrames(), 2u);

    Turret* machine = MachineOf(turret);
    Spawn(turret);
    machine->Tick(kTurretDt);
    EXPECT_TRUE(clip->GetChildByName("guy").IsPlaying()) << "idle loops";
    Die(turret);
    KyMovieClipRef guy = clip->GetChildByName("guy");
    const uint16_t frames = guy.GetTotalFrames();
    ASSERT_GT(frames, 4u);
    int32_t ticks = 0;
    while (m_despawns == 0 && ticks < 240)
    {
        machine->Tick(kTurretDt);
        // The test moves the body's frames by hand, one a tick from frame 2 on, and holds the last
        // one. With 10 frames, ticks 0 to 8 go through frames 2 to 10. The limit of 240 ticks, 4
        // s, ends the loop if the removal is not asked for.
        clip->GetChildByName("guy").GotoAndPlay(uint16_t(std::min<int32_t>(ticks + 2, frames)));
        ++ticks;
    }
    EXPECT_GT(m_despawns, 0);
    // 0.4 s are 24 ticks. Asking for 20 beyond the frame count leaves some room for the tick on
    // which the last frame is reached.
    EXPECT_GE(ticks, int32_t(frames) + 20) << "the last frame held 0.4 s before the removal";
}
}  // namespace
