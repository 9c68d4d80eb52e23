/*
 * Sets off an explosion push in a small physics world and checks which entities it reaches, what
 * is forwarded to the peers and how the warning clip scales. The fixture puts the component on a
 * bomb entity and swaps in a replication manager that records instead of sending. Targets are
 * entities with collision circles and a recorder that answers the component's queries by message
 * and counts the pushes. A test loads its settings through SetPush before it calls Explode or
 * UpdateWarning, and a later SetPush replaces the earlier range.
 */
#include "game/actors/KyExplodePushComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/KyGameServices.h"
#include "tests/game/online/KyReplicationTestSupport.h"  // the session replication manager
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
// Keeps a copy of each forwarded message in order and does not call the base class, so a test can
// read what would have gone out.
class EpRecordingReplication : public KyGameSessionReplicationManager
{
public:
    void SendForwarded(const KyReplicationForward& f) override { m_sent.push_back(f); }
    std::vector<KyReplicationForward> m_sent;
};

// A target that answers the hit-box and health queries as told and counts its pushes.
struct EpTarget
{
    KyEntity* entity = nullptr;
    bool alive = true;
    bool hitBox = true;
    int32_t pushes = 0;
    // Holds the centre of the latest push only; a target hit twice overwrites it.
    Math::KyVector2 centre;
};

class ExplodePushTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        // The services keep a plain pointer to a fixture member, so TearDown has to clear it
        // before the fixture is destroyed.
        KyGameServices::Get().m_replicationManager = &m_replication;
        m_bomb = Build("");
        m_push = new KyExplodePushComponent();
        m_push->SetQueryCategories(0xFFFF);
        m_bomb->AddComponent(m_push);
        // The name and the 3 turn up again in the forwarded messages as name and value.
        m_push->SetSource(KyEntityHandle(), KyHash("grenade"), 3, false);
    }
    void TearDown() override
    {
        KyGameServices::Get().m_replicationManager = nullptr;
        ComponentCollisionFixture::TearDown();
    }
    // A failed ASSERT leaves only this helper; the calling test runs on.
    void SetPush(const char* xml)
    {
        tinyxml2::XMLDocument document;
        document.Parse(xml);
        ASSERT_TRUE(m_push->ReadXml(document.RootElement()));
    }
    // All shapes of a target are equal circles at the same spot, so their number changes how many
    // fixtures are hit but not the reach. At x = 1 a circle spans 0.75 to 1.25.
    EpTarget* AddTarget(float x, int32_t shapes = 1)
    {
        std::string body;
        for (int32_t i = 0; i < shapes; ++i)
            body += "<shape><type>circle</type><radius>0.25</radius><category>playercollide</category></shape>";
        auto* target = new EpTarget();
        // The target lives on the heap, so the pointer held by the recorder and the test stays
        // valid when the vector grows.
        m_targets.emplace_back(target);
        target->entity = Build("<collision serial='1'><body/><shapes>" + body + "</shapes></collision>", {x, 0.0f});
        auto* recorder = new KyEntityTest::RecordingComponent("target", 0);
        // The flags are read through the pointer at each message, so a test may change them after
        // AddTarget and before Explode.
        recorder->m_onMessage = [target](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("RequestCollisionHitBoxEnabled"))
            {
                // This query is answered in the argument, while the health query below is answered
                // by the return code alone.
                m.SetArgument(target->hitBox);
                return int32_t(kMsgResultHandled);
            }
            if (m.GetId() == KyHash::Compute("HealthIsAlive"))
                return int32_t(target->alive ? kMsgResultHandled : kMsgResultNotHandled);
            if (m.GetId() == KyHash::Compute("RequestExplodePush"))
            {
                ++target->pushes;
                // The burst centre arrives in the result and the push settings in the argument.
                target->centre = m.GetResult<Math::KyVector2>();
                return int32_t(m.GetArgument<const KyExplodePushData*>() != nullptr ? kMsgResultHandled
                                                                                    : kMsgResultNotHandled);
            }
            return int32_t(kMsgResultNotHandled);
        };
        target->entity->AddComponent(recorder);
        return target;
    }

    EpRecordingReplication m_replication;
    KyEntity* m_bomb = nullptr;
    KyExplodePushComponent* m_push = nullptr;
    // Destroyed after TearDown has run, so recorders can still reach their targets while the world
    // is taken down.
    std::vector<std::unique_ptr<EpTarget>> m_targets;
};

TEST_F(ExplodePushTest, TheBurstPushesWhatItReachesOncePerFixtureAndTellsThePeers)
{
    // With range 2 the circles at 1 and -1 are in reach, while the nearest edge of the one at 5 is
    // 4.75 away.
    SetPush("<explodepush><range>2</range></explodepush>");
    EpTarget* near = AddTarget(1.0f);
    EpTarget* twoShapes = AddTarget(-1.0f, 2);
    EpTarget* far = AddTarget(5.0f);
    m_push->Explode(KyEntityHandle(), {0.0f, 0.0f});
    EXPECT_EQ(near->pushes, 1);
    EXPECT_EQ(twoShapes->pushes, 2);
    EXPECT_EQ(far->pushes, 0);
    EXPECT_EQ(near->centre, Math::KyVector2(0.0f, 0.0f));
    // One message per push: 1 for the near target plus 2 for the one with two shapes.
    ASSERT_EQ(m_replication.m_sent.size(), 3u);
    EXPECT_EQ(m_replication.m_sent[0].messageType, 73);
    EXPECT_EQ(m_replication.m_sent[0].name, KyHash("grenade"));
    EXPECT_EQ(m_replication.m_sent[0].value, 3u);
}

// Both hit boxes are off, so only the answer to the health query separates the two targets.
TEST_F(ExplodePushTest, ADisabledHitBoxSparesTheLivingButNotTheDead)
{
    SetPush("<explodepush><range>3</range></explodepush>");
    EpTarget* living = AddTarget(1.0f);
    living->hitBox = false;
    EpTarget* dead = AddTarget(-1.0f);
    dead->hitBox = false;
    dead->alive = false;
    m_push->Explode(KyEntityHandle(), {0.0f, 0.0f});
    EXPECT_EQ(living->pushes, 0);
    EXPECT_EQ(dead->pushes, 1);
}

TEST_F(ExplodePushTest, SingleTargetAndInvalidRanges)
{
    EpTarget* a = AddTarget(0.5f);
    EpTarget* b = AddTarget(-0.5f);
    SetPush("<explodepush><range>-0.5</range></explodepush>");
    // A negative range is stored as -1 whatever its size, and the burst then pushes nobody, not
    // even targets half a unit away.
    EXPECT_FLOAT_EQ(m_push->GetPushData().range, -1.0f);
    m_push->Explode(a->entity->GetHandle(), {0.0f, 0.0f});
    EXPECT_EQ(a->pushes + b->pushes, 0);
    SetPush("<explodepush><range>5</range><singletarget>true</singletarget></explodepush>");
    // Both targets are well inside range 5, but only the entity passed to Explode is pushed.
    m_push->Explode(a->entity->GetHandle(), {0.0f, 0.0f});
    EXPECT_EQ(a->pushes, 1);
    EXPECT_EQ(b->pushes, 0);
    // Range 0 is valid: a point query.
    SetPush("<explodepush><range>0</range></explodepush>");
    EXPECT_TRUE(m_push->GetPushData().IsEnabled());
}

TEST_F(ExplodePushTest, TheWarningClipShrinksTowardsTheBurst)
{
    KyClipTestBuilder clips;
    clips.Init();
    clips.Sprite(1, 1);
    clips.Export("warn", 1);
    SetPush("<explodepush><range>1</range><warning>2</warning><warningclip>warn</warningclip></explodepush>");
    // More time is left than the warning of 2 covers, so no clip exists yet.
    m_push->UpdateWarning(2.5f);
    EXPECT_EQ(m_push->GetWarningClip().Get(), nullptr);
    struct Case
    {
        float left, scale;
    };
    // The expected scale is 0.25 + 0.5 * left / warning: with 1 of 2 left that is 0.25 + 0.25 =
    // 0.5. It ends at 0.25, not at zero.
    for (const Case c : {Case{2.0f, 0.75f}, Case{1.0f, 0.5f}, Case{0.0f, 0.25f}})
    {
        m_push->UpdateWarning(c.left);
        KyMovieClipObject* clip = m_push->GetWarningClip().Get();
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->GetParent(), static_cast<KyDisplayNodeObject*>(m_bomb));
        EXPECT_FLOAT_EQ(clip->GetScale().x, c.scale);
    }
    SetPush("<explodepush><range>1</range><warning>0</warning><warningclip>warn</warningclip></explodepush>");
    m_bomb->Destroy();
    // The bomb still has the clip as a child, so it is released before the clip data is shut down.
    KyEntityMgr::GetInstance()->ReleasePendingEntities();
    clips.Shutdown();
}
}  // namespace
