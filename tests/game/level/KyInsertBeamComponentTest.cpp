/*
 * Drives the insert beam and the objective target through messages and checks where they end up.
 * The fixture's listener subscribes to the two messages that the static start call sends, and
 * notes their order and the camera point. Player characters sit in a registry outside the fixture,
 * so a test adds them before it makes a beam or starts the insert, and TearDown empties it. Time
 * passes only when a test sends "PostTick" through Tick.
 */
#include "game/level/KyInsertBeamComponent.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/actors/KyPlayerCharacterRegistry.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{

class InsertBeamTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        auto* listener = new KyEntity();
        auto* recorder = new KyEntityTest::RecordingComponent("l", 0);
        recorder->m_onMessage = [this](KyEntityMessage& m) {
            // The comma joins both effects under the one if. The camera's x travels in the
            // argument slot and its y in the result slot.
            if (m.GetId() == KyHash::Compute("TeleportCamera"))
                m_sent.push_back("TeleportCamera"), m_camera = {m.GetArgument<float>(), m.GetResult<float>()};
            if (m.GetId() == KyHash::Compute("PlayerStartInsertBeamState"))
                m_sent.push_back("PlayerStartInsertBeamState");
            return kMsgResultHandled;
        };
        listener->AddComponent(recorder);
        for (const char* name : {"TeleportCamera", "PlayerStartInsertBeamState"})
            Mgr()->SubscribeToMsg(listener->GetHandle(), KyHash::Compute(name));
    }
    void TearDown() override
    {
        // The registry outlives the fixture. Left filled, it would break the tests that expect no
        // players at their start.
        KyGameEntityUtils::ClearPlayerCharacters();
        EntityFixture::TearDown();
    }
    void AddPlayer(float x, float y)
    {
        auto* player = new KyEntity();
        player->SetPosition(x, y);
        KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
    }
    KyInsertBeamComponent* MakeBeam(float beamTime, float retractTime, KyEntity*& entity)
    {
        entity = new KyEntity();
        auto* beam = new KyInsertBeamComponent();
        // The times are set before the components are initialised; the start and end heights can
        // be read as soon as MakeBeam returns.
        beam->SetTimes(beamTime, retractTime);
        entity->AddComponent(beam);
        entity->InitializeComponents();
        return beam;
    }
    void Tick(float dt)
    {
        KyEntityMessage tick(KyHash("PostTick"));
        tick.SetArgument(dt);
        tick.SetResult(false);
        Mgr()->SendMsgToSubscribers(tick);
    }
    std::vector<std::string> m_sent;
    std::pair<float, float> m_camera;
};

TEST_F(InsertBeamTest, TheBeamStartsAboveThePlayersAndSlidesDownThenGoes)
{
    AddPlayer(10.0f, 100.0f);
    AddPlayer(30.0f, 120.0f);
    KyEntity* entity = nullptr;
    KyInsertBeamComponent* beam = MakeBeam(1.0f, 2.0f, entity);
    // Midpoint of the two players: x is (10 + 30) / 2 = 20 and y is (100 + 120) / 2 = 110. The
    // beam begins 59.5 above that.
    EXPECT_EQ(beam->GetEndY(), 110.0f);
    EXPECT_EQ(beam->GetStartY(), 110.0f + 59.5f);
    EXPECT_EQ(entity->GetPosition().x, 20.0f);
    EXPECT_EQ(entity->GetPosition().y, 169.5f);

    Tick(1.0f);  // beam time over
    EXPECT_EQ(beam->GetPhase(), KyInsertBeamComponent::kPhaseRetracting);
    Tick(1.0f);  // half of the retract time
    EXPECT_FLOAT_EQ(entity->GetPosition().y, 110.0f + 59.5f * 0.5f);
    EXPECT_TRUE(entity->IsAlive());
    Tick(1.0f);
    EXPECT_EQ(entity->GetPosition().y, 110.0f);
    EXPECT_FALSE(entity->IsAlive());
}

TEST_F(InsertBeamTest, ARetractTimeOfZeroDestroysTheBeamOnTheFirstRetractingTick)
{
    KyEntity* entity = nullptr;
    KyInsertBeamComponent* beam = MakeBeam(0.5f, 0.0f, entity);
    EXPECT_EQ(entity->GetPosition().y, 0.0f);  // no players: not moved
    // Using up the beam time only changes the phase. Even with nothing to retract, removal waits
    // for the following tick.
    Tick(0.5f);
    EXPECT_EQ(beam->GetPhase(), KyInsertBeamComponent::kPhaseRetracting);
    EXPECT_TRUE(entity->IsAlive());
    Tick(0.016f);
    EXPECT_FALSE(entity->IsAlive());
}

TEST_F(InsertBeamTest, PlayersInsertMovesTheCameraThenStartsTheState)
{
    EXPECT_FALSE(KyInsertBeamComponent::StartPlayersInsertBeam());
    EXPECT_TRUE(m_sent.empty());
    AddPlayer(4.0f, 8.0f);
    EXPECT_TRUE(KyInsertBeamComponent::StartPlayersInsertBeam());
    EXPECT_EQ(m_sent, (std::vector<std::string>{"TeleportCamera", "PlayerStartInsertBeamState"}));
    // For one player at (4, 8) the camera goes 2.5 higher, to 8 + 2.5 = 10.5.
    EXPECT_EQ(m_camera, std::make_pair(4.0f, 10.5f));
}

TEST_F(InsertBeamTest, ObjectiveTargetsAreClearedByTheObjective)
{
    auto* entity = new KyEntity();
    auto* target = new KyObjectiveTargetComponent();
    entity->AddComponent(target);
    entity->InitializeComponents();
    bool answer = false;
    KyEntityMessage query{KyHash("QueryObjectiveTarget")};
    query.SetArgument<bool*>(&answer);
    EXPECT_EQ(entity->HandleMessage(query), kMsgResultHandled);
    EXPECT_TRUE(answer);
    KyEntityMessage clear{KyHash("ClearObjectiveTarget")};
    entity->HandleMessage(clear);
    // The answer is still true from the first query, so the false below must be written by this
    // second one.
    entity->HandleMessage(query);
    EXPECT_FALSE(answer);
}
}  // namespace
