// The mothership's arms with their shipped clips (anim/bosses_mothership,
// "mothership_arms"): the pieces of a multi-piece arm follow their root, the
// grab arm throws once on hand frame 41 and only the last arm out reports
// the finished attack, and an appendage reports low health once. The
// controller is a plain entity that answers "SeekAppendageController" as the
// mothership does.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/entity/KyStateStack.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/actors/bosses/KyBossMothershipGrabArmStateMachineComponent.h"
#include "game/actors/bosses/KyMultiPieceArmComponent.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyLevelQueries.h"
#include "game/data/KyGlobalSettings.h"
#include "tests/game/actors/bosses/KyBossTestSupport.h"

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

class MothershipArmsTest : public KyBossTest::BossFixture
{
protected:
    void SetUp() override
    {
        BossFixture::SetUp();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyFlashObjectAllocator::DestroyInstance();
        KyFlashObjectAllocator::Sizes sizes;
        sizes.m_movieClips = 1024;
        sizes.m_graphics = 2048;
        sizes.m_colorTransforms = 256;
        sizes.m_bitmaps = 4;
        sizes.m_plainObjects = 4;
        KyFlashObjectAllocator::GetInstance()->Init(sizes);
        KyMovieClipReferenceTable::GetInstance()->SetCapacity(256);
        KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(256);
        KyVxaReferenceTable::GetInstance()->SetCapacity(16);
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/bosses_mothership", "mothership_arms");
        // The mothership: answers the appendages' search with its own handle.
        m_controller = Listen("SeekAppendageController", [this](KyEntityMessage& m) {
            m.SetResult(m_controller->GetEntityHandle());
            return int32_t(kMsgResultHandled);
        });
    }
    void TearDown() override
    {
        KyLevelUtils::SetGlobalSettings(nullptr);
        BossFixture::TearDown();
        KyMovieClipObject::ProcessFinishedNodes();
        KyInstanceMovieClipReferenceTable::DestroyInstance();
        KyFlashMovieClipMgr::DestroyInstance();
        KyMovieClipReferenceTable::DestroyInstance();
        KyVxaReferenceTable::DestroyInstance();
        KyResourceManager::GetInstance()->ClearResources();
        KyFlashObjectAllocator::DestroyInstance();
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
        ArmOf(arm)->Tick(dt);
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
}  // namespace
