// The host, leave, modify and invite operation machines over the game's
// session manager, its matchmaking and a scripted network system.
#include "game/online/KyGameSessionOperationStateMachines.h"
#include "game/online/KyGameSessionOperationStatus.h"
#include "game/online/KyGameSessionUtils.h"
#include "tests/game/online/KySessionOperationTestSupport.h"

namespace
{
using MM = KyGameSessionMatchMaking;

void OperationsCount(void* count) { ++*static_cast<int*>(count); }
void OperationsRecordCode(void* codes, int32_t code) { static_cast<std::vector<int32_t>*>(codes)->push_back(code); }

class HostMachineTest : public KySessionOperationFixture
{
protected:
    void SetUp() override
    {
        KySessionOperationFixture::SetUp();
        m_host.m_onHostSucceeded.Add(&OperationsCount, &m_succeeded);
        m_host.m_onHostFailed.Add(&OperationsRecordCode, &m_failed);
    }
    // One frame: the session manager (matchmaking) first, then the machine.
    void Frame()
    {
        Tick(0.1f);
        m_host.Update(0.1f);
    }
    // Frames until the session is reached after the given number of frames;
    // answers the frame whose update raised success (-1: none in 40).
    int SucceedsAtFrame(int connectAfter)
    {
        m_host.BeginHost(0, 1, 0, false, false);
        for (int frame = 1; frame <= 40; ++frame)
        {
            if (frame == connectAfter + 1)
                m_net.EnterLobby();
            Frame();
            if (m_succeeded > 0)
                return frame;
        }
        return -1;
    }

    KyGameSessionHostStateMachine m_host{&m_session};
    int m_succeeded = 0;
    std::vector<int32_t> m_failed;
};

TEST_F(HostMachineTest, SucceedsAtOnceBeforeOneSecondAndOnlyAtTwoSecondsAfter)
{
    // Matchmaking is connected in the frame after the lobby is reached; the
    // machine sees it in the same frame and changes at the next.
    EXPECT_EQ(SucceedsAtFrame(5), 7);
    EXPECT_STREQ(m_host.GetStateName(), "HostSucceed");
    EXPECT_TRUE(m_failed.empty());
}

TEST_F(HostMachineTest, ConnectedBetweenOneAndTwoSecondsWaitsUntilTwo)
{
    const int frame = SucceedsAtFrame(15);
    EXPECT_GE(frame, 21);  // not before 2 s have passed in "Host"
    EXPECT_LE(frame, 22);
}

TEST_F(HostMachineTest, CancelIsRefusedBeforeOneSecondThenLeavesAndFailsWithThree)
{
    m_host.BeginHost(0, 1, 0, true, false);
    for (int i = 0; i < 9; ++i)
        Frame();
    EXPECT_FALSE(m_host.CanCancel());
    EXPECT_FALSE(m_host.Cancel());
    EXPECT_STREQ(m_host.GetStateName(), "Host");
    Frame();
    EXPECT_TRUE(m_host.CanCancel());
    ASSERT_TRUE(m_host.Cancel());
    EXPECT_EQ(State(), MM::kSessionMatchMakingLeavingBeforeStartingState);
    m_net.EnterLobby();  // the session being created is then left
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(State(), MM::kSessionMatchMakingIdleState);
    EXPECT_EQ(m_failed, std::vector<int32_t>({KyGameSessionHostStateMachine::kHostErrorCancelled}));
    EXPECT_EQ(m_succeeded, 0);
}

TEST_F(HostMachineTest, MatchMakingThatGivesUpFailsWithSixOnce)
{
    m_net.m_hostResult = 1;  // the network layer refuses to host
    m_host.BeginHost(0, 1, 0, false, false);
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(m_failed, std::vector<int32_t>({KyGameSessionHostStateMachine::kHostErrorMatchMakingFailed}));
}

TEST_F(HostMachineTest, ARefusedBeginChangesNothing)
{
    m_host.BeginHost(2, 1, 0, false, false);
    Frame();
    m_log.m_lines.clear();
    m_host.BeginHost(3, 3, 1, true, true);
    EXPECT_TRUE(m_log.HasError("Default", "Failed to begin search; state machine is not in idle state."));
    EXPECT_EQ(m_host.GetLocalUserSlot(), 2);  // the running operation keeps its user
    EXPECT_EQ(m_host.GetFailLeaveType(), 1);
    EXPECT_STREQ(m_host.GetStateName(), "Host");
}

TEST_F(HostMachineTest, StatusFollowsMatchMaking)
{
    KyGameSessionOperationStatus status;
    m_host.GetStatus(status);
    EXPECT_TRUE(status.m_valid);
    EXPECT_STREQ(status.m_iconLabel.CStr(), "disconnected");
    EXPECT_STREQ(status.m_text.CStr(), "ksiSessionIdle");
    m_host.BeginHost(0, 1, 0, false, false);
    Frame();
    m_host.GetStatus(status);
    EXPECT_STREQ(status.m_text.CStr(), "ksiSessionHosting");
    EXPECT_STREQ(status.m_iconLabel.CStr(), "connected");
    KyGameSessionManager bare(&m_users, nullptr);  // no matchmaking
    KyGameSessionHostStateMachine orphan(&bare);
    orphan.GetStatus(status);
    EXPECT_FALSE(status.m_valid);
}

class SmallMachinesTest : public KySessionOperationFixture
{
};

TEST_F(SmallMachinesTest, LeaveSucceedsOnceMatchMakingSettles)
{
    int succeeded = 0;
    KyGameSessionManager bare(&m_users, nullptr);
    KyGameSessionLeaveStateMachine orphan(&bare);
    orphan.m_onLeaveSucceeded.Add(&OperationsCount, &succeeded);
    orphan.BeginLeave();
    orphan.Update(0.1f);
    orphan.Update(0.1f);
    EXPECT_EQ(succeeded, 1);  // without matchmaking: at the first update after the change

    KyGameSessionLeaveStateMachine leave(&m_session);
    leave.m_onLeaveSucceeded.Add(&OperationsCount, &succeeded);
    EXPECT_TRUE(leave.IsIdle());
    leave.BeginLeave();
    leave.Update(0.1f);
    EXPECT_EQ(State(), MM::kSessionMatchMakingLeavingBeforeStartingState);
    leave.Update(0.1f);
    EXPECT_EQ(succeeded, 1);
    Tick();
    leave.Update(0.1f);
    leave.Update(0.1f);
    EXPECT_EQ(succeeded, 2);
    EXPECT_EQ(m_net.TakeCalls(), std::vector<std::string>({"leave 1", "lobby"}));
}

TEST_F(SmallMachinesTest, ModifyPollsThePrivateFlagUntilItChangesOrTenSecondsPass)
{
    int succeeded = 0, failed = 0;
    auto run = [&](bool value, int frames) {
        auto machine = std::make_unique<KyGameSessionModifyStateMachine>(&m_session);
        machine->m_onModifySucceeded.Add(&OperationsCount, &succeeded);
        machine->m_onModifyFailed.Add(&OperationsCount, &failed);
        machine->BeginModify(value);
        for (int i = 0; i < frames; ++i)
            machine->Update(0.5f);
        return machine;
    };
    // Already public: success without asking the network layer.
    run(false, 2);
    EXPECT_EQ(succeeded, 1);
    EXPECT_TRUE(m_net.TakeCalls().empty());
    // Never changes: 10 s, then failure.
    auto waiting = run(true, 20);
    EXPECT_EQ(failed, 0);
    waiting->Update(0.5f);
    waiting->Update(0.5f);
    EXPECT_EQ(failed, 1);
    EXPECT_TRUE(m_log.HasError("Default", "Timeout when setting visibility"));
    EXPECT_EQ(m_net.TakeCalls(), std::vector<std::string>({"prop 3 1"}));
    // The lobby's data comes back private: success.
    auto changing = run(true, 3);
    m_net.m_current->SetIntPropCount(4);
    m_net.m_current->SetIntProp(3, "private", 1);
    m_session.NotifyUpdatedSessionProperties();
    changing->Update(0.1f);
    changing->Update(0.1f);
    EXPECT_EQ(succeeded, 2);
    // A network layer that refuses the change fails at once.
    m_net.m_propResult = 1;
    m_net.m_current->SetIntProp(3, "private", 0);
    m_session.NotifyUpdatedSessionProperties();
    run(true, 2);
    EXPECT_EQ(failed, 2);
    EXPECT_TRUE(m_log.HasError("Default", "Failed to apply private property value"));
}

TEST_F(SmallMachinesTest, InviteNeedsALocalUserWithANetworkPlayerAndFollowsTheDialog)
{
    int succeeded = 0, failed = 0;
    auto make = [&](int32_t slot) {
        auto machine = std::make_unique<KyGameSessionInviteStateMachine>(&m_session, &m_users);
        machine->m_onInviteSucceeded.Add(&OperationsCount, &succeeded);
        machine->m_onInviteFailed.Add(&OperationsCount, &failed);
        machine->BeginInvite(slot);
        machine->Update(0.1f);
        machine->Update(0.1f);
        return machine;
    };
    make(1);  // nobody in slot 1
    EXPECT_EQ(failed, 1);
    m_users.GetLocalGameUserIncludingOnHold(1)->SetPlatformUser(m_platform.get());
    make(1);  // signed in, but no network player
    EXPECT_EQ(failed, 2);
    EXPECT_TRUE(m_net.TakeCalls().empty());

    m_net.m_dialogState = 1;  // open
    auto open = make(0);
    EXPECT_EQ(m_net.TakeCalls(), std::vector<std::string>({"invite dialog"}));
    EXPECT_FALSE(open->IsIdle());
    EXPECT_EQ(succeeded + failed, 2);
    m_net.m_dialogState = 2;  // shown and closed
    open->Update(0.1f);
    open->Update(0.1f);
    EXPECT_EQ(succeeded, 1);
    m_net.m_dialogResult = 1;  // no session
    make(0);
    EXPECT_EQ(failed, 3);
    m_log.m_lines.clear();
    open->BeginInvite(0);
    EXPECT_TRUE(m_log.HasError("Default", "Failed to begin search; state machine is not in idle state."));
}
}  // namespace

namespace
{
TEST_F(SmallMachinesTest, OnlyTheHostOfANetworkSessionOpensItForJoining)
{
    m_net.m_isHost = true;
    EXPECT_FALSE(KyGameSessionUtils::OpenSessionForJoining());  // no network session
    m_net.EnterLobby();
    m_net.m_isHost = false;
    EXPECT_FALSE(KyGameSessionUtils::OpenSessionForJoining());
    EXPECT_FALSE(KyGameSessionUtils::IsSessionOpenForJoining());
    m_net.m_isHost = true;
    EXPECT_TRUE(KyGameSessionUtils::OpenSessionForJoining());
    EXPECT_TRUE(KyGameSessionUtils::IsSessionOpenForJoining());
}
}  // namespace
