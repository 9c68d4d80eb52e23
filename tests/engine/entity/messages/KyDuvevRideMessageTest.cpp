/*
 * Checks the KyDuvevRideMessage helpers with two entities, a mount and a rider, whose components
 * record what arrives. A dismount is addressed to the mount: the helper first asks it for its
 * rider and then sends the order to that rider. The tests compare the recorded members and a
 * journal that keeps the order of calls. Messages that are posted rather than sent show up only
 * after EndFrame.
 */
#include <gtest/gtest.h>

#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

using namespace KyEntityTest;
using namespace KyDuvevRideMessage;

namespace
{
bool IsRideMessage(const KyEntityMessage& message, const char* name) { return message.GetId() == KyHash::Compute(name); }

// A mount that may have a rider, and a rider that records what reaches it.
class RideMessageTest : public EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_mount = new KyEntity();
        m_rider = new KyEntity();
        auto* mount = new RecordingComponent("mount", 0, &m_journal);
        mount->m_onMessage = [this](KyEntityMessage& m) {
            if (IsRideMessage(m, "GetDuvevRider"))
            {
                m_journal.push_back("GetDuvevRider");
                if (m_mountHasRider)
                {
                    *m.GetArgument<KyEntityHandle*>() = m_rider->GetHandle();
                    return int32_t(kMsgResultHandled);
                }
                // The handle behind the argument is left unwritten, so a mount without a rider
                // yields a null handle.
                return int32_t(kMsgResultNotHandled);
            }
            if (IsRideMessage(m, "RequestGetFlippped"))
            {
                m_mode = m.GetArgument<eGetFlippedMode>();
                // The mode-only form of the request passes no record, hence the null check;
                // otherwise the record is copied because the slot holds just a pointer.
                const tGetFlippedInfo* info = m.GetResult<const tGetFlippedInfo*>();
                m_hadInfo = info != nullptr;
                if (info != nullptr)
                    m_flipped = *info;
            }
            if (IsRideMessage(m, "DuvevRideRequestMove"))
                m_move = m.GetArgument<eRideMove>();
            return int32_t(kMsgResultHandled);
        };
        m_mount->AddComponent(mount);
        auto* rider = new RecordingComponent("rider", 0);
        rider->m_onMessage = [this](KyEntityMessage& m) {
            if (IsRideMessage(m, "DuvevRideForceDismount"))
            {
                // The flag picks the word: true is noted as Tumble, false as Fall.
                m_journal.push_back(m.GetResult<bool>() ? "Tumble" : "Fall");
                m_velocity = m.GetArgument<Math::KyVector2>();
            }
            if (IsRideMessage(m, "DuvevRide.RemoteRideDenyStationary"))
            {
                m_deny = *m.GetArgument<const tRemoteRideDenyStationaryInfo*>();
                // A member holds the answer, so a test can make the rider leave the message
                // unhandled.
                return m_denyAnswer;
            }
            return int32_t(kMsgResultHandled);
        };
        m_rider->AddComponent(rider);
        // Only the record of what the rider handled matters below.
        m_journal.clear();
    }

    KyEntity* m_mount = nullptr;
    KyEntity* m_rider = nullptr;
    bool m_mountHasRider = true;
    Journal m_journal;
    Math::KyVector2 m_velocity;
    eGetFlippedMode m_mode = kGetFlippedRide;
    bool m_hadInfo = false;
    tGetFlippedInfo m_flipped;
    eRideMove m_move = kRideMoveNone;
    tRemoteRideDenyStationaryInfo m_deny;
    int32_t m_denyAnswer = kMsgResultHandled;
};

// Drops the entries that begin with "mount.", leaving those the lambdas push. With a start
// position of 0, rfind can match only at the beginning, so it works as a prefix test.
std::vector<std::string> Calls(const Journal& journal)
{
    std::vector<std::string> calls;
    for (const std::string& entry : journal)
        if (entry.rfind("mount.", 0) != 0)
            calls.push_back(entry);
    return calls;
}
}  // namespace

TEST_F(RideMessageTest, DismountIsPostedInsideTheWorldTickAndSentOutsideIt)
{
    ForceDismount(m_mount->GetHandle(), true, Math::KyVector2(3.0f, -4.0f));
    EXPECT_EQ(Calls(m_journal), (Journal{"GetDuvevRider", "Tumble"}));
    EXPECT_FLOAT_EQ(m_velocity.x, 3.0f);
    EXPECT_FLOAT_EQ(m_velocity.y, -4.0f);

    m_journal.clear();
    Mgr()->SetInWorldTick(true);
    // Inside the tick the mount is still asked at once; only the order to the rider waits.
    ForceDismount(m_mount->GetHandle(), false, Math::KyVector2());
    EXPECT_EQ(Calls(m_journal), (Journal{"GetDuvevRider"}));
    Mgr()->SetInWorldTick(false);
    EndFrame();
    EXPECT_EQ(Calls(m_journal), (Journal{"GetDuvevRider", "Fall"}));

    // A mount without a rider is only asked for it.
    m_journal.clear();
    m_mountHasRider = false;
    ForceDismount(m_mount->GetHandle(), true, Math::KyVector2());
    // Ends the frame to show that nothing was queued either.
    EndFrame();
    EXPECT_EQ(Calls(m_journal), (Journal{"GetDuvevRider"}));
    EXPECT_TRUE(GetDuvevRider(m_mount->GetHandle()).IsNull());
}

TEST_F(RideMessageTest, FlipRequestsCarryTheirModeAndClampedValues)
{
    RequestGetFlipped(m_mount->GetHandle(), kGetFlippedThrown);
    EXPECT_EQ(m_mode, kGetFlippedThrown);
    EXPECT_FALSE(m_hadInfo);

    // 300 is cut to 255 and -200 to -127; below, -4 becomes 0 while 100 passes unchanged. The
    // first value thus has a floor of 0 and the second one of -127.
    RequestGetFlipped(m_mount->GetHandle(), m_rider->GetHandle(), Math::KyVector2(-5.0f, 2.0f), 300, -200);
    EXPECT_EQ(m_mode, kGetFlippedByPlayer);
    ASSERT_TRUE(m_hadInfo);
    EXPECT_EQ(m_flipped.flipper.GetIndex(), m_rider->GetHandle().GetIndex());
    EXPECT_EQ(m_flipped.value1, 255);
    EXPECT_EQ(m_flipped.value2, -127);
    RequestGetFlipped(m_mount->GetHandle(), m_rider->GetHandle(), Math::KyVector2(), -4, 100);
    EXPECT_EQ(m_flipped.value1, 0);
    EXPECT_EQ(m_flipped.value2, 100);

    // A posted move waits for the end of the frame even outside the world tick.
    PostRequestMove(m_mount->GetHandle(), kRideMove2);
    EXPECT_EQ(m_move, kRideMoveNone);
    EndFrame();
    EXPECT_EQ(m_move, kRideMove2);
}

TEST_F(RideMessageTest, StationaryDenialsReportTheirDelivery)
{
    // Code 2 arrives as kind 3 with position.x at 0. The form with coordinates uses kind 0, which
    // lets the receiver tell the two apart.
    EXPECT_TRUE(RemoteRideDenyStationary(m_rider->GetHandle(), m_mount->GetHandle(), 7, uint8_t(2)));
    EXPECT_EQ(m_deny.kind, 3);
    EXPECT_EQ(m_deny.rideNumber, 7);
    EXPECT_FLOAT_EQ(m_deny.position.x, 0.0f);

    EXPECT_TRUE(RemoteRideDenyStationary(m_rider->GetHandle(), m_mount->GetHandle(), 8, 10.0f, 20.0f));
    EXPECT_EQ(m_deny.kind, 0);
    EXPECT_FLOAT_EQ(m_deny.position.y, 20.0f);
    // From here on the rider leaves the message unhandled, which the form with coordinates reports
    // as false.
    m_denyAnswer = kMsgResultNotHandled;
    EXPECT_FALSE(RemoteRideDenyStationary(m_rider->GetHandle(), m_mount->GetHandle(), 8, 10.0f, 20.0f));
    // The code form answers for the handle only.
    EXPECT_TRUE(RemoteRideDenyStationary(m_rider->GetHandle(), m_mount->GetHandle(), 8, uint8_t(0)));

    // A destroyed rider makes even the code form fail.
    m_rider->Destroy();
    EXPECT_FALSE(RemoteRideDenyStationary(m_rider->GetHandle(), m_mount->GetHandle(), 8, uint8_t(0)));
    EXPECT_FALSE(RemoteRideDenyStationary(KyEntityHandle(), m_mount->GetHandle(), 8, 1.0f, 1.0f));
}

TEST(RideMessageNoManager, QueriesAnswerTheirDefaultsWithoutCreatingTheManager)
{
    // Needs a state in which no earlier test left a manager behind; otherwise the checks below
    // would prove nothing.
    ASSERT_EQ(KyEntityMgr::PeekInstance(), nullptr);
    EXPECT_TRUE(GetDuvevRider(KyEntityHandle(3, -1)).IsNull());
    EXPECT_FALSE(CanContinueRide(KyEntityHandle(3, -1), KyEntityHandle()));
    EXPECT_FALSE(RequestCanFlipRide(KyEntityHandle(3, -1)));
    ForceDismount(KyEntityHandle(3, -1), true, Math::KyVector2());
    EXPECT_EQ(KyEntityMgr::PeekInstance(), nullptr);
    EXPECT_FALSE(CanRide(KyEntityHandle()));
    EXPECT_EQ(KyEntityMgr::PeekInstance(), nullptr);
}
