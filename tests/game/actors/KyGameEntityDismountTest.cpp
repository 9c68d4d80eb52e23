/*
 * Checks the rule that throws a rider off a mount too far from the players' group, and the wrapped
 * distance used for it in a network session. Recording components play the other parties: the
 * director reports m_group, the mount names its rider, and the rider notes the dismount message.
 * Each call also leaves its trace in the shared m_journal, which shows who was asked. StartSession
 * switches the measure from the mount's local x to its world x on a level that wraps around.
 */
#include <gtest/gtest.h>

#include "engine/core/KySmartPointer.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/level/KyLevel.h"
#include "game/level/KyLevelUtils.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/level/KyLevelTestSupport.h"

using namespace KyEntityTest;

namespace
{
// A ridden entity (the mount) with its rider, one player character and an AI
// director that places the players' group.
class DismountTest : public EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_director = new KyEntity();
        auto* director = new RecordingComponent("director", 0, &m_journal);
        // The answer goes through the pointer in the message's argument, so a test moves the whole
        // group by setting m_group before the call.
        director->m_onMessage = [this](KyEntityMessage& m) {
            if (auto* out = m.GetArgument<Math::KyVector2*>())
                *out = m_group;
            return int32_t(kMsgResultHandled);
        };
        m_director->AddComponent(director);
        Mgr()->SubscribeToMsg(m_director->GetHandle(), KyHash::Compute("AiDirector.GetPlayerGroupPosition"));

        m_rider = new KyEntity();
        auto* rider = new RecordingComponent("rider", 0, &m_journal);
        rider->m_onMessage = [this](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("DuvevRideForceDismount"))
            {
                // The dismount message carries the tumble flag in its result and the velocity in
                // its argument. Both are kept for the test to check.
                m_tumble = m.GetResult<bool>();
                m_velocity = m.GetArgument<Math::KyVector2>();
            }
            return int32_t(kMsgResultHandled);
        };
        m_rider->AddComponent(rider);

        m_mount = new KyEntity();
        auto* mount = new RecordingComponent("mount", 0, &m_journal);
        mount->m_onMessage = [this](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("GetDuvevRider"))
                *m.GetArgument<KyEntityHandle*>() = m_rider->GetHandle();
            return int32_t(kMsgResultHandled);
        };
        m_mount->AddComponent(mount);

        m_player = new KyEntity();
        // A registered player is a precondition of the far check; without one the answer is false.
        KyGameEntityUtils::RegisterPlayerCharacter(m_player->GetHandle());
    }
    void TearDown() override
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        // The session is a member of this fixture, so the global pointer to it is cleared before
        // the fixture goes away. The level was built on the entity manager and is released before
        // the base class tears down.
        KyGameServices::Get().m_sessionManager = nullptr;
        KyLevelUtils::SetCurrentLevel(nullptr);
        m_level = nullptr;
        EntityFixture::TearDown();
    }
    // With a level whose one plane spans [0, width].
    void StartSession(float width)
    {
        m_session.m_networkSessionActive = true;
        KyGameServices::Get().m_sessionManager = &m_session;
        // A width of zero or less means a session without a level, and so without a range to wrap
        // around.
        if (width <= 0.0f)
        {
            KyLevelUtils::SetCurrentLevel(nullptr);
            return;
        }
        m_level = new KyLevel(nullptr, nullptr, nullptr, Mgr(), nullptr, nullptr, 1);
        m_level->AddLevelPlaneRoot(0, KyLevelTest::MakePlaneRoot(1, width).Get(), "", KyLevelPlaneSettings(), true, 1);
        m_level->UpdateLevelRange();
        KyLevelUtils::SetCurrentLevel(m_level.Get());
    }
    bool Dismounted() const
    {
        // Looks for the trace of any message to the rider. Tests that call this more than once
        // have to clear the journal in between where an earlier message would count.
        return std::find(m_journal.begin(), m_journal.end(), "rider.Msg") != m_journal.end();
    }

    Journal m_journal;  // outlives the entities, whose components write into it
    KyEntity* m_director = nullptr;
    KyEntity* m_rider = nullptr;
    KyEntity* m_mount = nullptr;
    KyEntity* m_player = nullptr;
    KySmartPointer<KyLevel> m_level;
    Math::KyVector2 m_group;
    bool m_tumble = false;
    // Starts away from zero, so a zero velocity must have come from the message.
    Math::KyVector2 m_velocity{5.0f, 5.0f};
    // A session that is running or not, without a network system.
    struct DismountSession : KyGameSessionManagerBase
    {
        bool IsNetworkSessionActive() const override { return m_networkSessionActive; }
        bool m_networkSessionActive = false;
    } m_session;
};
}  // namespace

TEST_F(DismountTest, AwayFromASessionAFarMountThrowsItsRiderOff)
{
    // Only the x distance counts. The mount is 100 away in x and 30 in y, about 104.4 in a
    // straight line, yet 100.5 is not reached. The limit itself counts as far, as the case of 100
    // shows.
    m_mount->SetPosition(0.0f, 30.0f);
    m_group = Math::KyVector2(-100.0f, 0.0f);
    struct Case
    {
        KyEntityAuthorityState authority;
        float distance;
        bool far;
    };
    const Case cases[] = {
        {kEntityAuthorityLocal, 50.0f, true},      {kEntityAuthorityLocal, 100.0f, true},
        {kEntityAuthorityLocal, 100.5f, false},    {kEntityAuthorityRequested, 99.0f, true},
        {kEntityAuthorityRequested, 150.0f, false},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, so a dismount from the case before cannot pass for this one.
        m_journal.clear();
        m_tumble = false;
        m_mount->SetAuthorityState(c.authority);
        EXPECT_EQ(KyGameEntityUtils::ForceDismountIfFarFromGroup(m_mount->GetHandle(), c.distance), c.far)
            << c.authority << " " << c.distance;
        EXPECT_EQ(Dismounted(), c.far) << c.distance;
        if (c.far)
        {
            EXPECT_TRUE(m_tumble);
            EXPECT_EQ(m_velocity.x, 0.0f);
            EXPECT_EQ(m_velocity.y, 0.0f);
        }
    }
}

TEST_F(DismountTest, RemoteOwnedUnknownOrPlayerlessEntitiesAreNeverFar)
{
    // The group is 1000 away and the limit is 1, so distance alone would always say far. A false
    // answer can only come from the checks made before measuring.
    m_group = Math::KyVector2(1000.0f, 0.0f);
    m_mount->SetAuthorityState(kEntityAuthorityRemote);
    EXPECT_FALSE(KyGameEntityUtils::ForceDismountIfFarFromGroup(m_mount->GetHandle(), 1.0f));
    EXPECT_TRUE(m_journal.empty());  // not even the group is asked

    m_mount->SetAuthorityState(kEntityAuthorityLocal);
    EXPECT_FALSE(KyGameEntityUtils::ForceDismountIfFarFromGroup(KyEntityHandle(), 1.0f));
    KyGameEntityUtils::ClearPlayerCharacters();
    EXPECT_FALSE(KyGameEntityUtils::ForceDismountIfFarFromGroup(m_mount->GetHandle(), 1.0f));
    EXPECT_TRUE(m_journal.empty());
}

TEST_F(DismountTest, InASessionTheWrappedWorldDistanceCountsAndNothingIsRequested)
{
    // The mount sits at world x 950 (a layer offset of 900 under local x 50);
    // the group at 50 is 100 away across the wrap of [0, 1000].
    KySmartPointer<KyDisplayNodeObject> layer(new KyDisplayNodeObject());
    layer->SetPosition(900.0f, 0.0f);
    layer->AddChild(m_mount, 0);
    m_mount->SetPosition(50.0f, 0.0f);
    m_group = Math::KyVector2(50.0f, 0.0f);

    // With a session but no level there is no range, and even a limit of 1 is not reached.
    StartSession(0.0f);
    EXPECT_FALSE(KyGameEntityUtils::ForceDismountIfFarFromGroup(m_mount->GetHandle(), 1.0f));  // no level range

    StartSession(1000.0f);
    m_journal.clear();
    // Straight across the distance is 950 - 50 = 900, and around the wrap it is 1000 - 900 = 100.
    // In a session the call only answers; the rider gets no message.
    EXPECT_TRUE(KyGameEntityUtils::ForceDismountIfFarFromGroup(m_mount->GetHandle(), 100.0f));
    EXPECT_FALSE(KyGameEntityUtils::ForceDismountIfFarFromGroup(m_mount->GetHandle(), 100.5f));
    EXPECT_FALSE(Dismounted());

    // The session ended: the local x (50) is measured straight, and a far
    // mount is thrown off.
    m_session.m_networkSessionActive = false;
    // From local x 50 to -60 is 110, so 111 is not reached and 110 is. From world x 950 the
    // distance would be 1010 straight or 10 wrapped, and one of the two checks would fail.
    m_group = Math::KyVector2(-60.0f, 0.0f);
    EXPECT_FALSE(KyGameEntityUtils::ForceDismountIfFarFromGroup(m_mount->GetHandle(), 111.0f));
    EXPECT_TRUE(KyGameEntityUtils::ForceDismountIfFarFromGroup(m_mount->GetHandle(), 110.0f));
    EXPECT_TRUE(Dismounted());
    // The mount is taken off the layer before the layer is released at the end of the test.
    layer->RemoveChild(m_mount);
}

TEST(WrappedDistanceTest, TakesTheShorterWayAroundTheRange)
{
    struct Case
    {
        float a, b, minimum, maximum, expected;
    };
    // The difference is first brought into one span and then the shorter way is taken: 2050 to 0
    // in a span of 1000 leaves 50, and -900 to 900 in a span of 2000 is 2000 - 1800 = 200. An
    // empty or reversed range gives the plain distance, 30.
    const Case cases[] = {
        {100.0f, 300.0f, 0.0f, 1000.0f, 200.0f}, {950.0f, 50.0f, 0.0f, 1000.0f, 100.0f},
        {50.0f, 950.0f, 0.0f, 1000.0f, 100.0f},  {0.0f, 500.0f, 0.0f, 1000.0f, 500.0f},
        {-900.0f, 900.0f, -1000.0f, 1000.0f, 200.0f}, {2050.0f, 0.0f, 0.0f, 1000.0f, 50.0f},
        {10.0f, 40.0f, 5.0f, 5.0f, 30.0f},       {10.0f, 40.0f, 100.0f, 0.0f, 30.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(KyMathUtils::WrappedDistance(c.a, c.b, c.minimum, c.maximum), c.expected)
            << c.a << " " << c.b << " [" << c.minimum << ", " << c.maximum << "]";
    }
}
