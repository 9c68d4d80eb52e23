// Users who join a running session wait on hold until every machine holds
// their profile: the host's tracking, the answers, the release and the kick.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "tests/game/online/KyOnlineTestFakes.h"
#include "tests/game/online/KyOnlineTestLog.h"

namespace
{
// The host (local user 0) with remote users seated by the test, and the
// delegates recorded.
class GameUserOnHoldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        KyGameUserManager::OnHoldDelegates delegates;
        delegates.m_object = this;
        // The delegates take plain function pointers, so these lambdas capture nothing and reach
        // the fixture through the object pointer passed as self.
        delegates.m_requestStatus = [](void* self, uint32_t serial) {
            static_cast<GameUserOnHoldTest*>(self)->m_requests.push_back(serial);
            return true;
        };
        delegates.m_kickUser = [](void* self, KyGameUser* user) {
            static_cast<GameUserOnHoldTest*>(self)->m_kicks.push_back(user);
            return true;
        };
        m_users.SetOnHoldDelegates(delegates);
        m_host = Player(0, true, true);
        Seat(m_users.GetLocalGameUserIncludingOnHold(0), m_host, 0);
    }
    void TearDown() override { m_users.ReleaseUsers(); }
    KyFakeNetPlayer* Player(uint64_t machine, bool local, bool host)
    {
        // Users keep raw pointers to their players. Each player is allocated on its own, so those
        // pointers stay valid when the vector grows.
        m_players.push_back(std::make_unique<KyFakeNetPlayer>(&m_sent, machine, local, host));
        return m_players.back().get();
    }
    static void Seat(KyGameUser* user, IKyNetPlayer* player, int32_t index)
    {
        user->SetNetworkPlayer(player);
        user->SetSessionPlayerIndex(index);
    }
    KyGameUser* Remote(int32_t i) const { return m_users.GetRemoteGameUser(i); }
    // Advances only the tracking: it neither updates the users' own timers nor resolves anyone, so
    // no kick or release can come from it. Steps of 0.25 are exact in a float, so Run(0.75f) makes
    // three updates and Run(2.0f) eight.
    void Run(float seconds, float step = 0.25f)
    {
        for (float t = 0.0f; t < seconds; t += step)
            m_users.UpdateOnHoldTracking(step);
    }

    KyOnlineLogCapture m_log;
    std::vector<KyFakeSend> m_sent;
    std::vector<std::unique_ptr<KyFakeNetPlayer>> m_players;
    KyGameUserManager m_users;
    KyFakeNetPlayer* m_host = nullptr;
    std::vector<uint32_t> m_requests;
    std::vector<KyGameUser*> m_kicks;
};

TEST_F(GameUserOnHoldTest, TheHostAsksOncePerSecondAfterTheFirstWithOneSerial)
{
    KyFakeNetPlayer* a = Player(1, false, false);
    Seat(Remote(0), a, 1);
    Remote(0)->SetOnHold(true);
    m_users.UpdateOnHoldTracking(0.25f);
    ASSERT_TRUE(m_users.IsOnHoldTracking());
    Run(0.75f);
    EXPECT_TRUE(m_requests.empty()) << "nothing in the first second";
    Run(0.25f);
    Run(2.0f);
    // The opening update and the runs of three, one and eight make 13 updates, 3.25 s in all. The
    // first four brought no request, and the other nine bring three, a second apart.
    ASSERT_EQ(m_requests.size(), 3u);
    EXPECT_EQ(m_requests[0], m_requests[2]);
    const uint32_t serial = m_requests[0];

    // A late answer of an earlier period changes nothing; the current one is kept.
    m_users.RecordOnHoldProfileStatus(a, serial - 1, 0b10);
    EXPECT_EQ(m_users.GetOnHoldStatusCount(), 0u);
    // Bit n of the mask stands for session index n, so 0b10 says that this machine holds the
    // profile of the user at index 1.
    m_users.RecordOnHoldProfileStatus(a, serial, 0b10);
    EXPECT_EQ(m_users.GetOnHoldStatusCount(), 1u);

    // Nobody left on hold ends the period; the next one has a new serial.
    Remote(0)->SetOnHold(false);
    // The end of the period is noticed by the tracking update, not by SetOnHold, and that update
    // also drops the recorded answers.
    m_users.UpdateOnHoldTracking(0.25f);
    EXPECT_FALSE(m_users.IsOnHoldTracking());
    EXPECT_EQ(m_users.GetOnHoldStatusCount(), 0u);
    Remote(0)->SetOnHold(true);
    // Five updates are enough to start a new period and reach its first request.
    Run(1.25f);
    ASSERT_EQ(m_requests.size(), 4u);
    EXPECT_EQ(m_requests.back(), serial + 1);
}

// Remote(1) sits at session index 2, so its confirmation is bit 2, 0b100. It needs that bit from
// both remote players, its own machine included, and its profile must have reached the host, hence
// SetProfileReady.
TEST_F(GameUserOnHoldTest, AUserConfirmedByEveryRemotePlayerIsReleased)
{
    KyFakeNetPlayer* a = Player(1, false, false);
    KyFakeNetPlayer* b = Player(2, false, false);
    Seat(Remote(0), a, 1);
    Seat(Remote(1), b, 2);
    Remote(1)->SetOnHold(true);
    Remote(1)->SetProfileReady(true);
    m_users.GetLocalGameUserIncludingOnHold(0)->SetOnHold(true);
    // An update of 0 s opens the period, and so gives a serial to answer with, without any time
    // passing.
    m_users.UpdateOnHoldTracking(0.0f);
    const uint32_t serial = m_users.GetOnHoldRequestSerial();
    m_users.RecordOnHoldProfileStatus(a, serial, 0b100);
    m_users.ResolveOnHoldUsers();
    EXPECT_FALSE(m_users.GetLocalGameUserIncludingOnHold(0)->IsOnHold()) << "local users never wait on the host";
    EXPECT_TRUE(Remote(1)->IsOnHold()) << "one remote player has not confirmed";
    m_users.RecordOnHoldProfileStatus(b, serial, 0b100);
    m_users.ResolveOnHoldUsers();
    EXPECT_FALSE(Remote(1)->IsOnHold());
}

TEST_F(GameUserOnHoldTest, AnUnconfirmedUserIsKickedAfterFifteenSecondsThenEveryTwoAtMost)
{
    KyFakeNetPlayer* a = Player(1, false, false);
    Seat(Remote(0), a, 1);
    Remote(0)->SetOnHold(true);
    Remote(0)->SetProfileReady(true);
    m_users.GetRemoteGameUser(0)->Update(0.0f);
    // Sixty steps of 0.25 add up to exactly 15 s, and the limit has to be exceeded, so the kick
    // comes with the next step at 15.25 s. Each frame advances the user's own time and the
    // tracking before resolving, so the decision sees the current times.
    for (int frame = 0; frame < 60; ++frame)  // 15 s
    {
        Remote(0)->Update(0.25f);
        m_users.UpdateOnHoldTracking(0.25f);
        m_users.ResolveOnHoldUsers();
    }
    EXPECT_TRUE(m_kicks.empty()) << "not more than 15 s yet";
    Remote(0)->Update(0.25f);
    m_users.UpdateOnHoldTracking(0.25f);
    m_users.ResolveOnHoldUsers();
    ASSERT_EQ(m_kicks.size(), 1u);
    EXPECT_EQ(m_kicks[0], Remote(0));
    // Eight steps bring the time since the kick to exactly 2 s, which is not enough; the ninth
    // makes it 2.25 s. The delegate only records the call, so the user stays on hold and can be
    // kicked again.
    for (int frame = 0; frame < 8; ++frame)  // 2 s
    {
        Remote(0)->Update(0.25f);
        m_users.UpdateOnHoldTracking(0.25f);
        m_users.ResolveOnHoldUsers();
    }
    EXPECT_EQ(m_kicks.size(), 1u) << "the next kick only after more than 2 s";
    Remote(0)->Update(0.25f);
    m_users.UpdateOnHoldTracking(0.25f);
    m_users.ResolveOnHoldUsers();
    EXPECT_EQ(m_kicks.size(), 2u);

    // A user whose profile has not reached the host is never kicked.
    Remote(0)->SetProfileReady(false);
    // Twenty frames are 5 s, well beyond the 2 s between kicks, so the interval cannot be what
    // holds the kick back.
    for (int frame = 0; frame < 20; ++frame)
    {
        m_users.UpdateOnHoldTracking(0.25f);
        m_users.ResolveOnHoldUsers();
    }
    EXPECT_EQ(m_kicks.size(), 2u);
}

// A joiner on a slow or loaded machine sends its profile late: the fifteen
// seconds it has to be confirmed start when the profile reaches the host, not
// when the player joined.
TEST_F(GameUserOnHoldTest, AJoinerWhoseProfileArrivesLateIsNotKickedAtOnce)
{
    KyFakeNetPlayer* a = Player(1, false, false);
    Seat(Remote(0), a, 1);
    Remote(0)->SetOnHold(true);
    const auto frames = [&](int count) {
        for (int frame = 0; frame < count; ++frame)
        {
            Remote(0)->Update(0.25f);
            m_users.UpdateOnHoldTracking(0.25f);
            m_users.ResolveOnHoldUsers();
        }
    };
    frames(80);  // 20 s on hold, still joining
    // The time on hold is already past fifteen seconds, so a limit measured from it would kick the
    // user as soon as the profile arrives.
    EXPECT_GT(Remote(0)->GetTimeOnHold(), 15.0f);
    Remote(0)->SetProfileReady(true);
    frames(56);  // 14 s with the profile
    EXPECT_TRUE(m_kicks.empty()) << "its machine has not had fifteen seconds to confirm it";
    // Eight more frames make 16 s with the profile: past the limit, but too soon after the first
    // kick for a second one.
    frames(8);
    ASSERT_EQ(m_kicks.size(), 1u);
    EXPECT_EQ(m_kicks[0], Remote(0));
}

// The senders need not be seated: an answer is kept by its player and serial alone. Remote(0)
// stays on hold throughout, because a period that ended would empty the table.
TEST_F(GameUserOnHoldTest, TheStatusTableKeepsSixSendersAndForgetsOnesWhoLeft)
{
    KyFakeNetPlayer* a = Player(1, false, false);
    Seat(Remote(0), a, 1);
    Remote(0)->SetOnHold(true);
    m_users.UpdateOnHoldTracking(0.0f);
    const uint32_t serial = m_users.GetOnHoldRequestSerial();
    std::vector<KyFakeNetPlayer*> senders;
    for (uint64_t i = 0; i < 8; ++i)
        senders.push_back(Player(20 + i, false, false));
    // Senders 0 to 5 fill the table, and 6 and 7 find no room. Sender 7 gets in at the end only
    // because forgetting sender 2 freed an entry.
    for (KyFakeNetPlayer* sender : senders)
        m_users.RecordOnHoldProfileStatus(sender, serial, 1);
    EXPECT_EQ(m_users.GetOnHoldStatusCount(), 6u) << "senders beyond the table are not recorded";
    m_users.RecordOnHoldProfileStatus(senders[2], serial, 3);
    EXPECT_EQ(m_users.GetOnHoldStatusCount(), 6u) << "a known sender's entry is replaced";
    m_users.ForgetOnHoldProfileStatus(senders[2]);
    EXPECT_EQ(m_users.GetOnHoldStatusCount(), 5u);
    m_users.RecordOnHoldProfileStatus(senders[7], serial, 1);
    EXPECT_EQ(m_users.GetOnHoldStatusCount(), 6u);
}

TEST_F(GameUserOnHoldTest, TheHostsMaskSetsAndClearsByIndexAndLogsOnlyChanges)
{
    // A client: the remote user 0 carries the host's player.
    m_host->SetHost(false);
    Seat(Remote(0), Player(1, false, true), 1);
    Seat(Remote(1), Player(2, false, false), 2);
    Seat(Remote(2), Player(3, false, false), 3);
    Remote(2)->SetOnHold(true);
    // Empties the log, so that the comparison below sees only what SetOnHoldUsers writes.
    m_log.m_lines.clear();
    // Bits 0 and 2 are set, so the users at indices 0 and 2 go on hold. Bits 1 and 3 are clear:
    // index 3 is taken off hold, while index 1 was not on hold and gets no log line.
    m_users.SetOnHoldUsers(0b0101);
    EXPECT_TRUE(m_users.GetLocalGameUserIncludingOnHold(0)->IsOnHold());
    EXPECT_FALSE(Remote(0)->IsOnHold());
    EXPECT_TRUE(Remote(1)->IsOnHold());
    EXPECT_FALSE(Remote(2)->IsOnHold());
    std::vector<std::string> lines;
    for (const auto& line : m_log.m_lines)
        lines.push_back(line.text);
    EXPECT_EQ(lines, std::vector<std::string>({"Setting local user with game user index 0 on hold flag",
                                               "Setting remote user with game user index 2 on hold flag",
                                               "Clearing remote user with game user index 3 on hold flag"}));
    // The mask read back is built from the users' flags, the local user's included: indices 0 and
    // 2 give 0b101.
    EXPECT_EQ(m_users.GetOnHoldMask(), 0b101u);
}
}  // namespace
