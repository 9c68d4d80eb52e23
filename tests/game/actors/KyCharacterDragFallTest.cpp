// The shipped player's alien caught by a dragger's drag edge in a physics
// world: a contender while above the edge, dragged once the edge passed it,
// held on the edge as it moves, and let go over the ground or on release.
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyCharacterStateMachineComponent_local.h"
#include "game/online/KyGameSessionReplicationManager_local.h"
#include "game/online/KyReplicationRecords.h"
#include "game/online/KyGameServices.h"
#include "tests/game/actors/KyPlayerPlayTestSupport.h"

namespace KyDragFallTests
{
using namespace KyPlayerPlayTestLocal;
using Machine = KyCharacterStateMachineComponent;

namespace
{
// The drag starts this machine tells the others about (message 88).
class DragConnectRecorder : public KyGameSessionReplicationManager
{
public:
    void SendRemoteDragConnect(const KyEntityHandle& dragger, const KyDragConnectInfo& info) override
    {
        m_sent.push_back({dragger, info});
    }
    std::vector<std::pair<KyEntityHandle, KyDragConnectInfo>> m_sent;
};

class DragFallTest : public PlayerPlayTest
{
protected:
    void SetUp() override
    {
        PlayerPlayTest::SetUp();
        KyGameServices::Get().m_replicationManager = &m_replication;
        // The alien standing on the platform (y 10), its centre at about 9.5.
        ASSERT_TRUE(RunUntil("idle"));
    }
    void TearDown() override
    {
        KyGameServices::Get().m_replicationManager = nullptr;
        PlayerPlayTest::TearDown();
    }
    // A dragger whose drag edge runs from x -2 to 2 at its y; its normal
    // points up (toward smaller y).
    KyEntity* Dragger(float y, const char* shapeId = "dragfallshape", const char* type = "edge")
    {
        const std::string shape =
            std::string("<shape><id>") + shapeId + "</id><sensor>true</sensor><category>misc</category><type>" + type +
            "</type>" +
            (std::string(type) == "edge" ? "<v1><x>-2</x><y>0</y></v1><v2><x>2</x><y>0</y></v2>"
                                         : "<halfextent><x>2</x><y>0.1</y></halfextent>") +
            "</shape>";
        return Build("<collision serial='1'><body/><shapes>" + shape + "</shapes></collision>",
                     Math::KyVector2(0.0f, y));
    }
    static void MoveTo(KyEntity* dragger, float y) { dragger->Teleport(Math::KyVector2(0.0f, y), false); }
    int32_t Tell(const char* name, const KyEntityHandle& dragger)
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(dragger);
        return m_machine->HandleMessage(message);
    }
    float Y() const { return m_player->GetPosition().y; }

    DragConnectRecorder m_replication;
};
}  // namespace

TEST_F(DragFallTest, AnEdgeThatPassesTheAlienDragsItDownUntilItMeetsTheGround)
{
    KyEntity* dragger = Dragger(11.0f);
    // Below the alien, the edge only makes it a contender.
    Tell("DraggerIsDragging", dragger->GetHandle());
    EXPECT_TRUE(m_machine->IsDragFallContact(dragger->GetHandle()));
    EXPECT_EQ(Top(), "idle");
    // The edge rises past the alien: now it is inside and dragged.
    MoveTo(dragger, 9.0f);
    Step();
    Tell("DraggerIsDragging", dragger->GetHandle());
    ASSERT_EQ(Top(), "dragfall");
    ASSERT_EQ(m_replication.m_sent.size(), 1u);
    EXPECT_EQ(m_replication.m_sent[0].second.dragged.GetIndex(), m_player->GetHandle().GetIndex());
    EXPECT_FLOAT_EQ(m_replication.m_sent[0].second.contactPoint.y, 9.0f);
    EXPECT_FALSE(Collision()->m_gravityEnabled);

    // Held on the edge while it moves down, frame after frame.
    for (float y = 9.5f; y < 13.9f; y += 0.5f)
    {
        MoveTo(dragger, y);
        Frame();
        ASSERT_EQ(Top(), "dragfall") << y;
        EXPECT_NEAR(Y(), y, 1e-4f);
    }
    // The edge reaches the floor (y 14): the alien is let go standing on it.
    MoveTo(dragger, 14.0f);
    Frame();
    EXPECT_EQ(Top(), "idle");
    EXPECT_NEAR(Y(), kFloorY, 1e-4f);
    EXPECT_TRUE(Collision()->m_gravityEnabled);
}

TEST_F(DragFallTest, AReleaseOrAShapeThatIsNoEdgeEndsTheDragAtOnce)
{
    KyEntity* dragger = Dragger(11.0f);
    Tell("DraggerIsDragging", dragger->GetHandle());
    MoveTo(dragger, 9.0f);
    Step();
    Tell("DraggerIsDragging", dragger->GetHandle());
    ASSERT_EQ(Top(), "dragfall");
    MoveTo(dragger, 9.5f);
    Frame();
    EXPECT_EQ(Top(), "dragfall");
    Tell("DraggerIsNoLongerDragging", dragger->GetHandle());
    Frame();
    EXPECT_NE(Top(), "dragfall");
    // The release also drops the dragger from the contenders after physics.
    EXPECT_FALSE(m_machine->IsDragFallContact(dragger->GetHandle()));

    // A dragger without the named edge never makes the alien a contender.
    ASSERT_TRUE(RunUntil("idle"));
    for (KyEntity* other : {Dragger(11.0f, "othershape"), Dragger(11.0f, "dragfallshape", "box")})
    {
        Tell("DraggerIsDragging", other->GetHandle());
        EXPECT_FALSE(m_machine->IsDragFallContact(other->GetHandle()));
        MoveTo(other, 9.0f);
        Step();
        Tell("DraggerIsDragging", other->GetHandle());
        EXPECT_EQ(Top(), "idle");
    }
}

TEST_F(DragFallTest, ACopyOfAnotherMachinesAlienIsNeverDraggedHere)
{
    KyEntity* dragger = Dragger(11.0f);
    m_player->SetAuthorityState(kEntityAuthorityRemote);
    Tell("DraggerIsDragging", dragger->GetHandle());
    MoveTo(dragger, 9.0f);
    Step();
    Tell("DraggerIsDragging", dragger->GetHandle());
    EXPECT_FALSE(m_machine->IsDragFallContact(dragger->GetHandle()));
    EXPECT_EQ(Top(), "idle");
    EXPECT_TRUE(m_replication.m_sent.empty());
}
}  // namespace KyDragFallTests
