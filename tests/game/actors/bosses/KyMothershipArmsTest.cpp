// The mothership's arms with their shipped clips (anim/mothership_arms,
// "mothership_arms"): the pieces of a multi-piece arm follow their root, the
// grab arm throws once on hand frame 41 and only the last arm out reports
// the finished attack, and an appendage reports low health once. The
// controller is a plain entity that answers "SeekAppendageController" as the
// mothership does.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/KySmartPointer.h"
#include "engine/entity/KyEntityNetworkReferenceMap.h"
#include "engine/entity/KyEntityTemplate.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyCharacterTemplates.h"
#include "game/actors/bosses/KyBaseBossMothershipAppendageStateMachineComponent.h"
#include "game/actors/bosses/KyBossMothershipGrabArmStateMachineComponent.h"
#include "game/actors/bosses/KyBossMothershipMBeamArmStateMachineComponent.h"
#include "game/actors/bosses/KyMothershipMainAiComponent.h"
#include "game/actors/bosses/KyMothershipMainStateMachineComponent.h"
#include "game/actors/bosses/KyMultiPieceArmComponent.h"
#include "game/actors/bosses/KyRisingBoulderStateMachineComponent.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyLevelQueries.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/actors/bosses/KyMechBossTestSupport.h"
#include "tests/game/camera/KyActiveCameraStub.h"

namespace
{
using Arm = KyBossMothershipGrabArmStateMachineComponent;

// The enemy common component stands first: the arm's components answer
// "SetSpawnInfo" themselves, which ends its round.
const char* const kGrabArm =
    "<enemycommon serial='3'/><graphic serial='4'><asset>grabarm.hand</asset><playback>holdonframe</playback><frame>1</frame></graphic>"
    "<multipiecearm serial='5'><piece><clip>grabarm.arm</clip><label>arm</label><pieces>"
    "<piece><label>hand</label><usegraphiccomponent>true</usegraphiccomponent>"
    "<parenttocliponto>wrist</parenttocliponto></piece></pieces></piece></multipiecearm>"
    "<bossmothershipgrabarmstatemachine serial='6'><spawninbasetime>0.5</spawninbasetime>"
    "<spawnoutbasetime>0.5</spawnoutbasetime></bossmothershipgrabarmstatemachine>";

const char* const kMBeamArm =
    "<enemycommon serial='3'/><graphic serial='4'><asset>mbeamarm.hand</asset><playback>holdonframe</playback>"
    "<frame>1</frame></graphic>"
    "<multipiecearm serial='5'><piece><clip>mbeamarm.arm</clip><label>arm</label><pieces>"
    "<piece><clip>mbeamarm.wrist</clip><label>wrist</label><parenttocliponto>wrist</parenttocliponto><pieces>"
    "<piece><label>hand</label><usegraphiccomponent>true</usegraphiccomponent>"
    "<parenttocliponto>hand</parenttocliponto></piece></pieces></piece></pieces></piece></multipiecearm>"
    "<positionalmarkermanager serial='6'/>"
    "<bossmothershipmbeamarmstatemachine serial='7'><numberofprojectiles>3</numberofprojectiles>"
    "</bossmothershipmbeamarmstatemachine>";

// The mechanical bosses' fixture (shipped templates and clips) with the
// arms' clips loaded too.
class MothershipArmsTest : public KyMechBossTest::MechBossFixture
{
protected:
    void SetUp() override
    {
        MechBossFixture::SetUp();
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/mothership_arms", "mothership_arms");
        // The mothership: answers the appendages' search with its own handle.
        m_controller = Listen("SeekAppendageController", [this](KyEntityMessage& m) {
            m.SetResult(m_controller->GetEntityHandle());
            return int32_t(kMsgResultHandled);
        });
    }
    void TearDown() override
    {
        KyLevelUtils::SetGlobalSettings(nullptr);
        MechBossFixture::TearDown();
    }

    KyEntity* MakeGrabArm()
    {
        KyEntity* arm = MakeBoss(kGrabArm, {0.0f, -2.0f});
        KyEnemyCharacterSpawnInfo info;
        info.enemyDefinitionName = Arm::kCategory;
        KyEntityMessage spawn(KyHash::Compute("SetSpawnInfo"));
        spawn.SetArgument<const KyEnemyCharacterSpawnInfo*>(&info);
        arm->HandleMessage(spawn);
        SetHealth(arm, 100.0f);
        return arm;
    }
    static Arm* ArmOf(KyEntity* entity) { return entity->GetComponent<Arm>(); }
    static KyMultiPieceArmComponent* PiecesOf(KyEntity* entity) { return entity->GetComponent<KyMultiPieceArmComponent>(); }
    static void Tick(KyEntity* arm, float dt = 1.0f / 30.0f)
    {
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(dt);
        tick.SetResult(false);
        arm->HandleMessage(tick);
        if (Arm* grab = ArmOf(arm))
            grab->Tick(dt);
        else
            arm->GetComponent<KyBossMothershipMBeamArmStateMachineComponent>()->Tick(dt);
    }
    static KyMovieClipRef HandGuy(KyEntity* arm)
    {
        return arm->GetComponent<KyGraphicComponent>()->GetClip()->GetChildByName("guy");
    }
    static Math::KyVector2 Root(KyEntity* arm)
    {
        Math::KyVector2 at;
        ArmOf(arm)->GetRootPosition(at);
        return at;
    }

    KyEntityTest::RecordingComponent* m_controller = nullptr;
    int m_shots = 0;
};

TEST_F(MothershipArmsTest, TheHandFollowsTheWristOfItsArmAsTheArmMovesTurnsAndFaces)
{
    KyEntity* arm = MakeGrabArm();
    ASSERT_TRUE(PiecesOf(arm)->IsBuilt());
    ASSERT_NE(PiecesOf(arm)->GetPieceClip(*PiecesOf(arm)->FindPiece("arm")), nullptr) << "grabarm.arm ships";
    struct Case
    {
        float rootX, rootY, degrees;
        uint8_t facing;
        int sx, sy;  // the side of the root the hand is on: -1, 0 (level) or 1
    };
    for (const Case& c : {Case{3.0f, -1.0f, 0.0f, 2, 1, 0}, Case{-4.0f, 2.0f, 0.0f, 1, -1, 0},
                          Case{1.0f, 1.0f, 90.0f, 2, 0, 1}, Case{0.0f, 0.0f, -90.0f, 2, 0, -1}})
    {
        SCOPED_TRACE(c.degrees);
        KyEntityMessage face(KyHash::Compute("SetRootFaceDirection"));
        face.SetArgument(c.facing);
        arm->HandleMessage(face);
        ArmOf(arm)->RotateGlobalByLabel("arm", c.degrees);
        ArmOf(arm)->MoveRootPosition({c.rootX, c.rootY}, false);
        Tick(arm);
        const Math::KyVector2 root = Root(arm);
        EXPECT_NEAR(root.x, c.rootX, 1e-4f);
        EXPECT_NEAR(root.y, c.rootY, 1e-4f);
        const float dx = arm->GetPosition().x - root.x;
        const float dy = arm->GetPosition().y - root.y;
        const float reach = std::sqrt(dx * dx + dy * dy);
        EXPECT_GT(reach, 0.5f) << "the hand sits at the wrist, away from the shoulder";
        auto side = [reach](float d) { return std::fabs(d) < 0.05f * reach ? 0 : (d > 0.0f ? 1 : -1); };
        EXPECT_EQ(side(dx), c.sx) << dx;
        EXPECT_EQ(side(dy), c.sy) << dy;
    }
}

TEST_F(MothershipArmsTest, TheThrowFiresOnceOnTheTickTheHandReachesFrame41)
{
    struct Case
    {
        std::vector<uint16_t> frames;
        int shots;
    };
    int& shots = m_shots;  // the arms hear messages until the fixture ends
    for (const Case& c : {Case{{39, 40, 41, 41, 41, 42}, 1}, Case{{40, 42, 43}, 0}, Case{{41, 42, 41}, 2}})
    {
        KyEntity* arm = MakeGrabArm();
        shots = 0;
        Hear(arm, [this](KyEntityMessage& m) {
            m_shots += m.GetId() == KyHash::Compute("EnemyControlShoot") ? 1 : 0;
            return int32_t(kMsgResultNotHandled);
        });
        ArmOf(arm)->GetStateStack().ChangeState("attack", 0.0f, true);
        KyMovieClipRef guy = HandGuy(arm);
        ASSERT_EQ(guy.GetTotalFrames(), 50) << "the throw pose";
        for (uint16_t frame : c.frames)
        {
            guy.GotoFrame(frame, true);
            Tick(arm);
        }
        EXPECT_EQ(shots, c.shots);
        EXPECT_STREQ(ArmOf(arm)->GetTopStateName(), "attack");
    }
}

TEST_F(MothershipArmsTest, OnlyTheLastArmToWithdrawReportsTheFinishedAttack)
{
    KyEntity* first = MakeGrabArm();
    KyEntity* second = MakeGrabArm();
    ASSERT_EQ(ArmOf(first)->GetController(), m_controller->GetEntityHandle());
    for (KyEntity* arm : {first, second})
    {
        KyAppendageReInitializeData data;
        data.faceDirection = arm == first ? 1 : 2;
        data.attack = KyHash("agenttoss");
        KyEntityMessage start(KyHash::Compute("Appendage.InitializeForAttack"));
        start.SetArgument(data);
        EXPECT_EQ(arm->HandleMessage(start), int32_t(kMsgResultHandled));
        EXPECT_STREQ(ArmOf(arm)->GetTopStateName(), "simulatespawnin");
        ArmOf(arm)->GetStateStack().ChangeState("simulatespawnout", 0.0f, true);
    }
    // The first withdraws while the second is still out: no report.
    for (int i = 0; i < 20; ++i)
        Tick(first);
    EXPECT_STREQ(ArmOf(first)->GetTopStateName(), "idleinactive");
    EXPECT_EQ(Heard("AppendageFinishedAttacking"), 0);
    // The second comes home last and reports, once.
    for (int i = 0; i < 20; ++i)
        Tick(second);
    EXPECT_STREQ(ArmOf(second)->GetTopStateName(), "idleinactive");
    EXPECT_EQ(Heard("AppendageFinishedAttacking"), 1);
    EXPECT_FALSE(ArmOf(second)->GetAttack().IsValid());
}

TEST_F(MothershipArmsTest, LowHealthIsReportedOnceWithinTheThreshold)
{
    KyGlobalSettings settings;
    settings.m_lowHealthThreshold = 0.25f;
    KyLevelUtils::SetGlobalSettings(&settings);
    struct Case
    {
        std::vector<float> healths;
        int reports;
    };
    for (const Case& c : {Case{{100.0f, 26.0f, 25.0f, 10.0f, 5.0f}, 1}, Case{{30.0f, 0.0f}, 0},
                          Case{{24.0f, 100.0f, 20.0f}, 1}, Case{{60.0f, 25.01f}, 0}})
    {
        m_heard.clear();
        KyEntity* arm = MakeGrabArm();
        EXPECT_FLOAT_EQ(ArmOf(arm)->GetLowHealthThreshold(), 25.0f);
        for (float health : c.healths)
        {
            SetHealth(arm, health);
            Tick(arm);
        }
        EXPECT_EQ(Heard("AppendageLowHealthReached"), c.reports);
    }
}
TEST_F(MothershipArmsTest, TheBeamSweepsFromHandFrame30UntilTheHandPasses56)
{
    struct Case
    {
        std::vector<uint16_t> frames;
        std::vector<bool> firing;  // after each frame
    };
    const Case cases[] = {
        {{28, 29, 30, 31, 55, 56, 57, 58}, {false, false, true, true, true, true, false, false}},
        // The hand skipping frame 30 never starts the beam.
        {{29, 31, 40}, {false, false, false}},
        // The beam stops only right after the hand showed 56.
        {{30, 50, 55, 57, 60}, {true, true, true, true, true}},
    };
    for (const Case& c : cases)
    {
        KyEntity* arm = MakeBoss(kMBeamArm, {0.0f, -2.0f});
        auto* beam = arm->GetComponent<KyBossMothershipMBeamArmStateMachineComponent>();
        ASSERT_NE(beam, nullptr);
        EXPECT_EQ(beam->RollMarkerCount(), 3);
        beam->GetStateStack().ChangeState("attack", 0.0f, true);
        KyMovieClipRef guy = HandGuy(arm);
        ASSERT_EQ(guy.GetTotalFrames(), 20) << "the charge pose";
        guy.GotoFrame(20, true);
        Tick(arm);
        guy = HandGuy(arm);
        ASSERT_EQ(guy.GetTotalFrames(), 64) << "the sweep pose follows the charge";
        for (size_t i = 0; i < c.frames.size(); ++i)
        {
            guy.GotoFrame(c.frames[i], true);
            Tick(arm);
            EXPECT_EQ(beam->IsFiring(), c.firing[i]) << "frame " << c.frames[i];
        }
    }
}

// Facing right, the beam's floor point reaches only the markers between its
// first hit and where it is now (one more a tick), the first of a group is
// shown at once and each further one a time offset after the one before;
// each shown marker goes after its delay, and once the beam is off a group
// with no marker reached is dropped, as is the group of a sweep that never
// met the floor.
TEST_F(MothershipArmsTest, TheSweepReachesOnlyTheMarkersItsFloorPointPassesAndShowsAGroupsMarkersApart)
{
    using Beam = KyBossMothershipMBeamArmStateMachineComponent;
    KyEntity* arm = MakeBoss("<positionalmarkermanager serial='6'/><bossmothershipmbeamarmstatemachine serial='7'>"
                             "<numberofprojectiles>3</numberofprojectiles><initialrelativexoffset>1</initialrelativexoffset>"
                             "<projectileoffsetrange>2</projectileoffsetrange><projectiletimeoffset>0.2</projectiletimeoffset>"
                             "<projectileinitialdelay>0.4</projectileinitialdelay></bossmothershipmbeamarmstatemachine>",
                             {0.0f, 0.0f});
    Beam* beam = arm->GetComponent<Beam>();
    ASSERT_EQ(beam->GetFaceDirection(), Beam::kFaceRight);
    const float x0 = arm->GetWorldPosition().x;
    const float dt = 0.05f;
    auto at = [&](float dx) { return Math::KyVector2(x0 + dx, 0.0f); };
    auto shown = [&](size_t i) { return beam->GetGroups()[0].markers[i].marker.IsValid(); };

    beam->StartBeamSweep();
    ASSERT_EQ(beam->GetGroups().size(), 1u);
    ASSERT_EQ(beam->GetGroups()[0].markers.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(beam->GetGroups()[0].markers[i].x, x0 + 3.0f + 2.0f * float(i), 1e-4f);
    beam->UpdateSweep(dt, true, at(3.5f));  // the first hit, past the first marker
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(beam->GetGroups()[0].markers[i].reached) << i;
    beam->UpdateSweep(dt, true, at(8.0f));  // past the two others: one a tick
    EXPECT_TRUE(beam->GetGroups()[0].markers[1].reached);
    EXPECT_FALSE(beam->GetGroups()[0].markers[2].reached);
    EXPECT_TRUE(shown(1)) << "the group's first is shown at once";
    beam->UpdateSweep(dt, true, at(8.0f));
    EXPECT_TRUE(beam->GetGroups()[0].markers[2].reached);
    EXPECT_FALSE(shown(2));
    // 0.2 s after the first was shown (four ticks of 0.05 s) the next one is.
    int ticks = 1;
    while (!shown(2) && ticks < 20)
    {
        beam->UpdateSweep(dt, true, at(8.0f));
        ++ticks;
    }
    EXPECT_EQ(ticks, 4);
    EXPECT_FALSE(beam->GetGroups()[0].markers[0].reached) << "left of the first hit: never reached";
    // The first shown goes 0.4 s after it was shown, the second 0.2 s later;
    // then only the unreached one is left, and the group goes with the beam.
    for (int i = 0; i < 4; ++i)
        beam->UpdateSweep(dt, true, at(8.0f));
    EXPECT_EQ(beam->GetGroups()[0].markers.size(), 2u);
    for (int i = 0; i < 4; ++i)
        beam->UpdateSweep(dt, true, at(8.0f));
    ASSERT_EQ(beam->GetGroups()[0].markers.size(), 1u);
    EXPECT_NEAR(beam->GetGroups()[0].markers[0].x, x0 + 3.0f, 1e-4f);
    beam->StopFiring();
    beam->UpdateSweep(dt, false, Math::KyVector2());
    EXPECT_TRUE(beam->GetGroups().empty());

    // A sweep whose beam never meets the floor reaches nothing; its group
    // goes once the beam is off.
    beam->StartBeamSweep();
    for (int i = 0; i < 10; ++i)
        beam->UpdateSweep(dt, false, Math::KyVector2());
    ASSERT_EQ(beam->GetGroups().size(), 1u);
    for (const Beam::Marker& marker : beam->GetGroups()[0].markers)
        EXPECT_FALSE(marker.reached);
    beam->StopFiring();
    beam->UpdateSweep(dt, false, Math::KyVector2());
    EXPECT_TRUE(beam->GetGroups().empty());
}

TEST_F(MothershipArmsTest, ANegativeMarkerSpreadRequestsTheBaseCount)
{
    // "min" 4 and "max" 2: a spread of -2, which counts as none.
    KyEntity* arm = MakeBoss("<bossmothershipmbeamarmstatemachine serial='7'><numberofprojectiles><min>4</min>"
                             "<max>2</max></numberofprojectiles></bossmothershipmbeamarmstatemachine>");
    auto* beam = arm->GetComponent<KyBossMothershipMBeamArmStateMachineComponent>();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(beam->RollMarkerCount(), 4);
}

TEST_F(MothershipArmsTest, ABoulderWithNoGroundBelowIsRemovedWhenItStartsToFall)
{
    struct Case
    {
        bool ground;
        bool aliveWhenFalling;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}})
    {
        SCOPED_TRACE(c.ground);
        if (c.ground)  // terrain, which the boulder's ground ray looks for
            Build("<collision serial='1'><body/><shapes><shape><category>terrain</category><type>edge</type>"
                  "<v0><x>-21</x><y>0</y></v0><v1><x>-20</x><y>0</y></v1><v2><x>20</x><y>0</y></v2>"
                  "<v3><x>21</x><y>0</y></v3></shape></shapes></collision>",
                  Math::KyVector2(0.0f, 4.0f));
        KyEntity* boulder = MakeBoss("<risingboulderstatemachine serial='3'><risingspeed>6</risingspeed>"
                                     "<hangtime>0.1</hangtime><fallaccel>20</fallaccel></risingboulderstatemachine>",
                                     {c.ground ? 0.0f : 500.0f, 3.0f});
        const KyEntityHandle handle = boulder->GetHandle();
        KyEntityMessage init(KyHash::Compute("SetBoulderInitData"));
        init.SetArgument(1.0f);
        init.SetResult(-2.0f);
        boulder->HandleMessage(init);
        auto* machine = boulder->GetComponent<KyRisingBoulderStateMachineComponent>();
        auto alive = [&handle] { return handle.Get() != nullptr && handle.Get()->IsAlive(); };
        bool fell = false;
        for (int i = 0; i < 120 && alive() && !fell; ++i)
        {
            KyEntityMessage tick(KyHash::Compute("PostTick"));
            tick.SetArgument(1.0f / 30.0f);
            tick.SetResult(false);
            boulder->HandleMessage(tick);
            machine->Tick(1.0f / 30.0f);
            fell = machine->GetStateStack().IsTopState("drop");
        }
        EXPECT_EQ(alive(), c.aliveWhenFalling);
        if (c.ground)
        {
            EXPECT_NEAR(boulder->GetPosition().y, 1.0f, 0.05f) << "it fell from its apex";
        }
    }
}

// An agent toss while a living grab arm is still out. On the host the brain
// asks the body first and refuses: nothing starts. A peer's body, whose arms
// the host's start already sent out, hears the host's toss through the brain
// and refuses it with its own line; the brain still takes the host's list of
// running attacks.
TEST_F(MothershipArmsTest, AnAgentTossWhileALivingArmIsOutIsRefusedOnTheHostAndLoggedByThePeersBody)
{
    using Body = KyBossMothershipMainStateMachineComponent;
    using Brain = KyBossMothershipMainAiComponent;
    const char* const refused = "[ GMA ] Failed to request agent toss because all existing arms were not available";
    const std::string boss =
        "<tunablevars serial='7'><appendages>"
        "<appendage><type>grabarm_left</type><enemycategory>grab</enemycategory><facedir>right</facedir></appendage>"
        "<appendage><type>grabarm_right</type><enemycategory>grab</enemycategory><facedir>left</facedir></appendage>"
        "</appendages></tunablevars><bossmothershipmainstatemachine serial='8'/><mothershipmainai serial='9'/>";
    // The slots as the host's spawn fills them and a peer hears them: each
    // arm by its network id.
    std::vector<uint32_t> ids;
    auto name = [&ids](Body* body, uint8_t type, KyEntity* arm) {
        const uint8_t id = uint8_t(60 + ids.size());
        arm->SetNetworkId(id);
        KyEntityNetworkReferenceMap::GetInstance()->Add(id, arm);
        ids.push_back(id);
        const uint8_t slot[] = {Body::kSyncAppendage, type, 0, id, 0, 0, 0};
        return body->ApplySync(slot, sizeof(slot));
    };
    KyCapturingLogListener log;
    KyEntity* host = MakeBoss(boss);
    Body* body = host->GetComponent<Body>();
    KyEntity* arms[] = {MakeGrabArm(), MakeGrabArm()};
    ASSERT_TRUE(name(body, Body::kGrabArmLeft, arms[0]));
    ASSERT_TRUE(name(body, Body::kGrabArmRight, arms[1]));
    const KyEntityHandle left = body->GetSlot(Body::kGrabArmLeft).entity;
    const KyEntityHandle right = body->GetSlot(Body::kGrabArmRight).entity;
    ASSERT_EQ(left.Get(), arms[0]);
    ASSERT_EQ(right.Get(), arms[1]);
    auto attack = [](KyEntity* entity, const char* name) {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(KyHash("agenttoss"));
        return entity->HandleMessage(message);
    };
    ASSERT_EQ(attack(host, "IsAttackAbleToExecute"), kMsgResultHandled) << "both arms are in";
    const std::string resting = ArmOf(arms[1])->GetTopStateName();
    // The left arm goes out alone.
    KyAppendageReInitializeData data;
    data.attack = KyHash("agenttoss");
    KyEntityMessage out(KyHash::Compute("Appendage.InitializeForAttack"));
    out.SetArgument(data);
    left.Get()->HandleMessage(out);
    ASSERT_NE(attack(host, "IsAttackAbleToExecute"), kMsgResultHandled);
    KyEntityMessage story(KyHash::Compute("Story.RequestAttack"));
    story.SetArgument(KyStringFixed<64>("agenttoss"));
    host->HandleMessage(story);
    EXPECT_EQ(log.Count("[ GMA AI ] attempt request attack agenttoss"), 0) << "the brain asked first";
    EXPECT_TRUE(host->GetComponent<Brain>()->GetCurrentAttacks().empty());
    EXPECT_EQ(ArmOf(right.Get())->GetTopStateName(), resting) << "nothing starts";
    EXPECT_EQ(log.Count(refused), 0);
    // The body itself refuses a toss it is told to start.
    EXPECT_NE(attack(host, "RequestAttack"), kMsgResultHandled);
    EXPECT_EQ(log.Count(refused), 1);
    EXPECT_EQ(ArmOf(right.Get())->GetTopStateName(), resting);

    // The peer: its arms are named by the host's slots, and the host's start
    // of a toss (the body's update) sends both out before the brain's update
    // of the same toss is read.
    KyEntity* peer = MakeBoss(boss);
    peer->SetAuthorityState(kEntityAuthorityRemote);
    Body* peerBody = peer->GetComponent<Body>();
    KyEntity* copies[] = {MakeGrabArm(), MakeGrabArm()};
    const uint32_t toss = KyHash::Compute("agenttoss");
    for (uint8_t type = 0; type < 2; ++type)
    {
        ASSERT_TRUE(name(peerBody, type, copies[type]));
        const uint8_t start[22] = {Body::kSyncAppendageAttack, type, uint8_t(toss), uint8_t(toss >> 8), uint8_t(toss >> 16),
                                   uint8_t(toss >> 24)};
        ASSERT_TRUE(peerBody->ApplySync(start, sizeof(start)));
        EXPECT_NE(ArmOf(copies[type])->GetTopStateName(), resting) << "sent out by the host's start";
    }
    const uint8_t h[4] = {uint8_t(toss), uint8_t(toss >> 8), uint8_t(toss >> 16), uint8_t(toss >> 24)};
    const uint8_t request[] = {1, h[0], h[1], h[2], h[3], 1, h[0], h[1], h[2], h[3]};
    ASSERT_TRUE(peer->GetComponent<Brain>()->ApplySync(request, sizeof(request)));
    EXPECT_EQ(log.Count(refused), 2);
    EXPECT_EQ(log.Count("[ GMA AI ] Non-authoritative peer requested attack, but failed to execute attack agenttoss!"), 1);
    EXPECT_EQ(peer->GetComponent<Brain>()->GetCurrentAttacks(), std::vector<KyHash>{KyHash("agenttoss")})
        << "the host's list, not one more";
    for (uint32_t id : ids)
        KyEntityNetworkReferenceMap::GetInstance()->Remove(id);
}

// The point an arm comes in to stands 200 screen pixels beyond the edge it
// enters from: left of the screen for an arm that faces right, right of it
// for one that faces left; the arm's root is put there.
TEST_F(MothershipArmsTest, AnArmComesInTwoHundredPixelsBeyondTheScreenEdgeItEntersFrom)
{
    KyActiveCameraStub stub;
    KyCameraOrthographic camera;
    camera.SetSize(20.0f, 10.0f);
    camera.SetPosition(7.0f, 8.0f);
    stub.Set(&camera);  // its copy takes the least zoom, 1
    float width = 0.0f, height = 0.0f;
    KyCameraOrthographic::GetScreenSize(width, height);
    ASSERT_GT(width, 0.0f);
    KyEntity* arm = MakeGrabArm();
    struct Case
    {
        uint8_t facing;
        float screenX;
    };
    for (const Case& c : {Case{2, -200.0f}, Case{1, width + 200.0f}})
    {
        SCOPED_TRACE(c.screenX);
        ArmOf(arm)->InitializeForSide(c.facing);
        Math::KyVector2 at;
        ASSERT_TRUE(ArmOf(arm)->GetInPositionPoint(at));
        // The view is 20 units wide about x = 7.
        const float expected = 7.0f + (c.screenX / width - 0.5f) * 20.0f;
        EXPECT_NEAR(at.x, expected, 1e-3f);
        EXPECT_NEAR(Root(arm).x, expected, 1e-3f);
    }
}

// The shipped arms and probe launchers are worth killing: each one a player
// destroys takes its share of the mothership's maximum health, a share never
// larger than its own health (shooting the part is never worth more than
// shooting the saucer as long), and a part the mothership itself destroys
// takes nothing.
TEST_F(MothershipArmsTest, AShippedAppendageAPlayerDestroysTakesItsShareFromTheMothership)
{
    KyEntity* boss = MakeBoss("", {0.0f, -8.0f});
    boss->GetComponent<KyHealthComponent>()->SetMaxHealth(1500.0f, true);
    Hear(boss, [](KyEntityMessage& m) {
        return m.GetId() == KyHash::Compute("AllowedToDamageControllingEntity") ? int32_t(kMsgResultHandled)
                                                                               : int32_t(kMsgResultNotHandled);
    });
    KyEntity* player = MakeBoss("", {3.0f, 0.0f});
    for (const char* name : {"mothershipboss_grabarm", "mothershipboss_mbeamarm", "mothershipboss_probelauncher"})
    {
        SCOPED_TRACE(name);
        const KyEntityTemplate* shipped = KyCharacterTemplates::Find(name);
        ASSERT_NE(shipped, nullptr);
        KySmartPointer<KyEntity> part(new KyEntity());
        ASSERT_TRUE(shipped->PopulateEntity(part.Get()));
        auto* appendage = part->GetComponent<KyBaseBossMothershipAppendageStateMachineComponent>();
        ASSERT_NE(appendage, nullptr);
        KyEntityMessage control(KyHash::Compute("Appendage.UpdateControllingEntity"));
        control.SetArgument(boss->GetHandle());
        appendage->HandleMessage(control);
        const float ownHealth = part->GetComponent<KyHealthComponent>()->GetMaxHealth();

        boss->GetComponent<KyHealthComponent>()->SetHealth(1500.0f);
        appendage->DamageControllingEntity(player->GetHandle());
        const float share = 1500.0f - boss->GetComponent<KyHealthComponent>()->GetHealth();
        EXPECT_GT(share, 0.0f);
        EXPECT_LE(share, ownHealth);

        boss->GetComponent<KyHealthComponent>()->SetHealth(1500.0f);
        appendage->DamageControllingEntity(boss->GetHandle());
        EXPECT_FLOAT_EQ(boss->GetComponent<KyHealthComponent>()->GetHealth(), 1500.0f);
    }
}
}  // namespace
