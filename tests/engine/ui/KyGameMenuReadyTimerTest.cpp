/*
 * Checks the ready timer that lets players in a menu agree to go on, both as host and as peer,
 * along with the ReadyState that holds each slot's value. The host's Tick reads the ready values,
 * starts, stops or finishes a countdown and sends its state to the peers; a peer instead follows
 * the countdown messages it receives. A recording service object stands in for the network, the
 * join monitor and the countdown factory. Time moves only through the ticks the tests make, so
 * message counts depend on the exact number of ticks.
 */
#include "engine/ui/KyGameMenuReadyTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/KyGameTimerManager.h"
#include "engine/core/KyHash.h"
#include "tests/engine/ui/KyMenuTestSupport.h"
#include "tests/engine/ui/KyReadyTestCountdown.h"

namespace
{
// Records what the timer sends and hands out one countdown it keeps an eye on.
class KyReadyTestServices : public IKyReadyTimerServices
{
public:
    bool IsNetworkSessionActive() const override { return m_session; }
    bool BroadcastMessage(const uint8_t* message, uint32_t flags) override
    {
        // Copies the 12 bytes, since the pointer need not stay valid after the call. The buffer
        // must hold at least that many.
        m_broadcasts.push_back({std::vector<uint8_t>(message, message + 12), flags});
        return true;
    }
    bool CanSendMessage(bool localDelivery, int32_t target, int32_t) const override
    {
        // Only slot 1, the other machine's player, can be reached, so each round of countdown
        // messages adds a single entry to m_sent.
        return !localDelivery && target == 1 && m_canSend;
    }
    bool SendMessage(const uint8_t* message, int32_t, uint32_t flags) override
    {
        m_sent.push_back({std::vector<uint8_t>(message, message + 12), flags});
        return true;
    }
    bool SubscribeCountdown(KyGameMenuReadyTimer*) override
    {
        ++m_subscriptions;
        return true;
    }
    // Subscribing adds one and unsubscribing takes one away, so 0 after Deactivate means the two
    // were balanced.
    void UnsubscribeCountdown(KyGameMenuReadyTimer*) override { --m_subscriptions; }
    bool IsJoinMonitorActive() const override { return m_joinActive; }
    // The default joining slot of -1 matches no valid slot, so every player counts as idle until a
    // test names one.
    bool IsUserJoinIdle(int32_t slot) const override { return slot != m_joiningSlot; }
    std::unique_ptr<IKyReadyCountdown> CreateCountdown() override
    {
        auto countdown = std::make_unique<KyReadyTestCountdown>();
        // Ownership goes to the caller and only a plain pointer is kept. It is null until a
        // countdown is created and usable only as long as the caller keeps that object.
        m_countdown = countdown.get();
        return countdown;
    }

    struct Sent
    {
        std::vector<uint8_t> m_bytes;
        uint32_t m_flags;
    };
    bool m_session = true;
    bool m_canSend = true;
    bool m_joinActive = false;
    int32_t m_joiningSlot = -1;
    int32_t m_subscriptions = 0;
    std::vector<Sent> m_broadcasts;
    std::vector<Sent> m_sent;
    KyReadyTestCountdown* m_countdown = nullptr;
};

// Slot 0: the host's local player; slot 1: a player of another machine.
class KyGameMenuReadyTimerTest : public KyMenuTest::MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // Makes slot 1 remote in every respect the tests use: not local, a peer id different from
        // the host's, and a session index matching its place in the array.
        KyGameUserBase* remote = m_users.GetRemoteUser(0);
        remote->m_local = false;
        remote->m_peerId.value = 2;
        remote->SetSessionPlayerIndex(1);
        m_users.m_users[1] = remote;
        m_users.m_users[0]->m_peerId.value = 1;
    }
    void TearDown() override
    {
        // The timer manager is shared by the whole process, so it is removed here to keep one
        // test's timers out of the next.
        KyGameTimerManager::DestroyInstance();
        MenuFixture::TearDown();
    }
    float SentRemaining(size_t index) const
    {
        float value = 0.0f;
        std::memcpy(&value, m_services.m_sent[index].m_bytes.data() + 8, 4);
        return value;
    }
    // Byte 4 holds the countdown's state: bit 0 for running, bit 1 for paused. A running countdown
    // that is not paused gives 1, a stopped one 0.
    uint8_t SentFlags(size_t index) const { return m_services.m_sent[index].m_bytes[4]; }

    KyMenuTest::TestUsers m_users{2};
    KyReadyTestServices m_services;
};

TEST_F(KyGameMenuReadyTimerTest, MessagesAreByteExact)
{
    uint8_t ready[12];
    KyGameMenuReadyTimer::BuildReadyMessage(ready, 1, 3, 2, 0xAABBCCDDu);
    // The first byte is the length, 12, and the fourth the message type. The value, the slot and
    // the third number follow in bytes 4 to 6, and the hash lies at offset 8 with its lowest byte
    // first.
    const uint8_t readyBytes[12] = {0x0C, 0x00, 0x00, 0x77, 0x01, 0x03, 0x02, 0x00, 0xDD, 0xCC, 0xBB, 0xAA};
    EXPECT_EQ(std::vector<uint8_t>(ready, ready + 12), std::vector<uint8_t>(readyBytes, readyBytes + 12));
    uint8_t countdown[12];
    KyGameMenuReadyTimer::BuildCountdownMessage(countdown, true, true, 2.5f);
    // Running and paused together give 3 in byte 4. The float 2.5 is 0x40200000, stored from its
    // lowest byte as 00 00 20 40.
    const uint8_t countdownBytes[12] = {0x0C, 0x00, 0x00, 0x79, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x40};
    EXPECT_EQ(std::vector<uint8_t>(countdown, countdown + 12),
              std::vector<uint8_t>(countdownBytes, countdownBytes + 12));
}

TEST_F(KyGameMenuReadyTimerTest, CountdownLengthLeavesAMillisecond)
{
    // One millisecond comes off the requested length, so 5 gives 4.999. A length of 0 must not go
    // negative and ends at 0.001.
    EXPECT_FLOAT_EQ(KyGameMenuReadyTimer(&m_services, &m_users, "M", 0, 5.0f).GetCountdownTime(), 4.999f);
    EXPECT_FLOAT_EQ(KyGameMenuReadyTimer(&m_services, &m_users, "M", 0, 0.0f).GetCountdownTime(), 0.001f);
}

TEST_F(KyGameMenuReadyTimerTest, OneOfTwoReadyStartsTheHostsCountdownUntilItExpires)
{
    KyGameMenuReadyTimer timer(&m_services, &m_users, "Staging", 0, 5.0f);
    timer.Activate();
    EXPECT_EQ(m_services.m_subscriptions, 1);
    timer.Tick(0.01f);
    ASSERT_EQ(m_services.m_sent.size(), 1u);  // at once: not running
    EXPECT_EQ(SentFlags(0), 0);
    timer.SetReadyFlag(0, 1);
    // This tick starts the countdown, but the message about it leaves on the next one.
    timer.Tick(0.01f);
    EXPECT_TRUE(timer.IsCountdownRunning());
    EXPECT_FALSE(timer.IsAllReady());
    timer.Tick(0.01f);  // the start asked for a message at once
    ASSERT_EQ(m_services.m_sent.size(), 2u);
    EXPECT_EQ(SentFlags(1), 1);
    EXPECT_EQ(m_services.m_sent[1].m_flags, 3u);
    // Twenty ticks make 0.2 s, still within the quarter-second interval between messages. The ten
    // after them pass it and bring exactly one more.
    for (int32_t i = 0; i < 20; ++i)
        timer.Tick(0.01f);
    EXPECT_EQ(m_services.m_sent.size(), 2u);
    for (int32_t i = 0; i < 10; ++i)
        timer.Tick(0.01f);  // past 0.25 s
    EXPECT_EQ(m_services.m_sent.size(), 3u);
    // The limit of 600 ticks is 6 s, more than the 4.999 s countdown, so a timer that never
    // finishes fails the test instead of hanging it.
    for (int32_t i = 0; i < 600 && !timer.IsAllReady(); ++i)
        timer.Tick(0.01f);
    EXPECT_TRUE(m_services.m_countdown->IsExpired());
    EXPECT_TRUE(timer.IsAllReady());
    timer.Deactivate();
    EXPECT_EQ(m_services.m_subscriptions, 0);
}

TEST_F(KyGameMenuReadyTimerTest, EveryoneReadyFinishesAtOnceUnlessTold)
{
    for (bool finish : {true, false})
    {
        KyGameMenuReadyTimer timer(&m_services, &m_users, "Staging", 0, 1.0f);
        timer.SetFinishWhenAllReady(finish);
        timer.Activate();
        timer.SetReadyFlag(0, 1);
        timer.SetReadyFlag(1, 1);
        timer.Tick(0.01f);
        EXPECT_EQ(timer.IsAllReady(), finish);
        // 120 ticks are 1.2 s, enough for the 1 s countdown to run out. With finishing at once
        // turned off, that is what ends the wait.
        for (int32_t i = 0; i < 120; ++i)
            timer.Tick(0.01f);
        EXPECT_TRUE(timer.IsAllReady()) << finish;
    }
}

TEST_F(KyGameMenuReadyTimerTest, WithdrawingStopsTheCountdownAndTellsThePeersAtOnce)
{
    KyGameMenuReadyTimer timer(&m_services, &m_users, "Staging", 0, 5.0f);
    timer.Activate();
    timer.SetReadyFlag(0, 1);
    timer.Tick(0.01f);
    timer.Tick(0.01f);
    ASSERT_TRUE(timer.IsCountdownRunning());
    timer.SetReadyFlag(0, 0);
    timer.Tick(0.01f);
    EXPECT_FALSE(timer.IsCountdownRunning());
    // Taken after the tick that stopped the countdown, so the extra message has to come from the
    // very next tick rather than a quarter of a second later.
    const size_t sent = m_services.m_sent.size();
    timer.Tick(0.01f);
    ASSERT_EQ(m_services.m_sent.size(), sent + 1);
    EXPECT_EQ(SentFlags(sent), 0);
    EXPECT_FALSE(timer.IsAllReady());
}

TEST_F(KyGameMenuReadyTimerTest, WithoutRemotePlayersTheCountdownMayBeBarred)
{
    m_users.m_users[1] = m_users.GetLocalUser(1);  // both players on this machine
    KyGameMenuReadyTimer timer(&m_services, &m_users, "Staging", 0, 1.0f);
    timer.SetCountdownWithoutRemotePlayers(false);
    timer.Activate();
    timer.SetReadyFlag(0, 1);
    // Three seconds is three times the countdown's length, so a countdown started by mistake would
    // have finished the timer by now.
    for (int32_t i = 0; i < 300; ++i)
        timer.Tick(0.01f);
    EXPECT_FALSE(timer.IsCountdownRunning());
    EXPECT_FALSE(timer.IsAllReady());
    // Barring the countdown does not stop the timer from finishing once both players are ready.
    timer.SetReadyFlag(1, 1);
    timer.Tick(0.01f);
    EXPECT_TRUE(timer.IsAllReady());
}

TEST_F(KyGameMenuReadyTimerTest, AJoiningLocalPlayerKeepsTheHostFromFinishingEarly)
{
    // The second local player has no session slot yet, and the join monitor reports that player as
    // busy. Both occupied slots are ready, but the host has to run the countdown instead of
    // finishing.
    m_users.GetLocalUser(1)->SetSessionPlayerIndex(-1);
    m_services.m_joinActive = true;
    m_services.m_joiningSlot = 1;
    KyGameMenuReadyTimer timer(&m_services, &m_users, "Staging", 0, 5.0f);
    timer.Activate();
    timer.SetReadyFlag(0, 1);
    timer.SetReadyFlag(1, 1);
    timer.Tick(0.01f);
    EXPECT_FALSE(timer.IsAllReady());
    EXPECT_TRUE(timer.IsCountdownRunning());
    // Nobody is joining any more, so the next tick may finish at once.
    m_services.m_joiningSlot = -1;
    timer.Tick(0.01f);
    EXPECT_TRUE(timer.IsAllReady());
}

TEST_F(KyGameMenuReadyTimerTest, OnlyTheHostRestarts)
{
    m_users.m_host = false;
    KyGameMenuReadyTimer timer(&m_services, &m_users, "Staging", 0, 5.0f);
    timer.Activate();
    // On a peer this logs a message and changes nothing. The host's call further down starts the
    // countdown, and its argument of true starts it paused.
    timer.Restart(false);
    EXPECT_EQ(m_log.Count("Only the host can restart the ready timer"), 1);
    EXPECT_FALSE(timer.IsCountdownRunning());
    m_users.m_host = true;
    timer.Restart(true);
    EXPECT_TRUE(timer.IsCountdownRunning());
    EXPECT_TRUE(m_services.m_countdown->IsPaused());
}

TEST_F(KyGameMenuReadyTimerTest, PeersFollowOnlyTheHostsWellFormedCountdown)
{
    m_users.m_host = false;
    KyGameMenuReadyTimer timer(&m_services, &m_users, "Staging", 0, 5.0f);
    timer.Activate();
    uint8_t message[12];
    KyGameMenuReadyTimer::BuildCountdownMessage(message, true, false, 3.0f);
    timer.OnTimerMessage(message, 12, false);
    EXPECT_FALSE(timer.IsCountdownRunning()) << "not from the host";
    timer.OnTimerMessage(message, 11, true);
    EXPECT_FALSE(timer.IsCountdownRunning()) << "cut short";
    // NaN compares false with every number, so limiting the value to a range may not catch it; the
    // message has to be rejected.
    KyGameMenuReadyTimer::BuildCountdownMessage(message, true, false, std::numeric_limits<float>::quiet_NaN());
    timer.OnTimerMessage(message, 12, true);
    EXPECT_FALSE(timer.IsCountdownRunning()) << "not a number";
    // A huge remaining time is accepted but limited to this timer's own length of 4.999 s.
    KyGameMenuReadyTimer::BuildCountdownMessage(message, true, true, 1e30f);
    timer.OnTimerMessage(message, 12, true);
    ASSERT_TRUE(timer.IsCountdownRunning());
    EXPECT_FLOAT_EQ(m_services.m_countdown->GetRemaining(), 4.999f);
    EXPECT_TRUE(m_services.m_countdown->IsPaused());
    // A message with the running bit clear stops the peer's countdown.
    KyGameMenuReadyTimer::BuildCountdownMessage(message, false, false, 0.0f);
    timer.OnTimerMessage(message, 12, true);
    EXPECT_FALSE(timer.IsCountdownRunning());
}

TEST_F(KyGameMenuReadyTimerTest, ReadyValuesAreTakenOnlyForTheSendersOwnSlots)
{
    KyGameMenuReadyTimer::ReadyState state(&m_users, &m_services);
    struct Case
    {
        uint8_t value;
        uint8_t slot;
        int32_t sender;
        bool taken;
    };
    const Case cases[] = {
        {1, 1, 1, true},    // the remote player's own slot
        {1, 0, 1, false},   // a slot of this machine
        {3, 1, 1, false},   // no such value
        {2, 200, 1, false}, // no such slot
        {1, 1, 0, false},   // sent for another machine's player
        {1, 1, -1, false},  // an unknown sender
    };
    for (const Case& c : cases)
    {
        // Clears the values left by the previous case, so a rejected message must leave slot 1 at
        // 0.
        state.Stop();
        // The body is the 12-byte message without its first four bytes, so the value comes first
        // and the slot second.
        const uint8_t body[8] = {c.value, c.slot, 0, 0};
        EXPECT_EQ(state.OnReadyMessage(body, 8, c.sender), c.taken) << int(c.value) << " " << int(c.slot);
        EXPECT_EQ(state.GetValue(1), c.taken ? c.value : 0);
        EXPECT_EQ(state.GetValue(0), 0);
    }
    // One byte holds a value but no slot, so the message is refused.
    const uint8_t shortBody[1] = {1};
    EXPECT_FALSE(state.OnReadyMessage(shortBody, 1, 1));
}

TEST_F(KyGameMenuReadyTimerTest, LocalValuesGoOutOncePerSecondPerLocalPlayer)
{
    KyGameMenuReadyTimer::ReadyState state(&m_users, &m_services);
    state.SetReadyFlag(0, 2);
    state.SendReadyState("Staging", 3, 0.0f);
    ASSERT_EQ(m_services.m_broadcasts.size(), 1u);  // a change goes out at once
    // Refers into the recorder's vector, which may move its entries when another broadcast is
    // added. It must not be used after the next send.
    const std::vector<uint8_t>& bytes = m_services.m_broadcasts[0].m_bytes;
    EXPECT_EQ(bytes[3], 119);
    EXPECT_EQ(bytes[0], 12);
    EXPECT_EQ(bytes[4], 2);
    EXPECT_EQ(bytes[5], 0);
    EXPECT_EQ(bytes[6], 3);
    uint32_t hash = 0;
    std::memcpy(&hash, bytes.data() + 8, 4);
    EXPECT_EQ(hash, KyHash::Compute("Staging"));
    EXPECT_EQ(m_services.m_broadcasts[0].m_flags, 1u);
    state.SendReadyState("Staging", 3, 0.9f);
    EXPECT_EQ(m_services.m_broadcasts.size(), 1u);
    // 0.9 s and 0.1 s add up to the one-second interval, so the unchanged value is sent again.
    state.SendReadyState("Staging", 3, 0.1f);
    EXPECT_EQ(m_services.m_broadcasts.size(), 2u);
    m_services.m_session = false;
    // Without a session nothing is sent, however much time has passed.
    state.SendReadyState("Staging", 3, 5.0f);
    EXPECT_EQ(m_services.m_broadcasts.size(), 2u);
}

TEST_F(KyGameMenuReadyTimerTest, FillModesDecideTheMissingVotes)
{
    m_users.m_users[2] = m_users.GetLocalUser(1);
    struct Case
    {
        int32_t mode;
        int32_t filled;
    };
    // One vote for each choice; slot 2 has not chosen.
    const Case cases[] = {{0, 2}, {1, 1}, {2, 2}, {3, 1}};
    for (const Case& c : cases)
    {
        KyGameMenuReadyTimer::ReadyState state(&m_users, &m_services);
        state.m_fillMode = c.mode;
        state.SetReadyFlag(0, 1);
        state.SetReadyFlag(1, 2);
        state.OnTimerDone();
        EXPECT_EQ(state.GetValue(2), c.filled) << c.mode;
        EXPECT_EQ(state.GetValue(3), 0) << "no user in slot 3";
    }
}

TEST_F(KyGameMenuReadyTimerTest, AutoStartRunsTheOwnCountdownWhileAnyValueIsSet)
{
    KyGameMenuReadyTimer::ReadyState state(&m_users, &m_services);
    state.SetAutoStart(true);
    state.SetCountdownLength(2.0f);
    // With automatic start on, setting a value creates the countdown, so the length has to be set
    // before this.
    state.SetReadyFlag(1, 1);
    ASSERT_TRUE(state.GetTimer());
    EXPECT_FLOAT_EQ(state.GetTimer()->GetPeriod(), 2.0f);
    // 2.5 s runs past the 2 s period. The countdown ends, and slot 0, which had not chosen, takes
    // the value 1.
    KyGameTimerManager::GetInstance()->Tick(2.5f);
    EXPECT_EQ(state.GetValue(0), 1) << "filled when the countdown ran out";
    EXPECT_FALSE(state.GetTimer()->IsRunning());
    // Slot 0 was filled when the countdown ended, so both slots have to be cleared before no value
    // is left and the timer goes away.
    state.SetReadyFlag(0, 0);
    state.SetReadyFlag(1, 0);
    EXPECT_FALSE(state.GetTimer());
    EXPECT_TRUE(state.AllLocalUsersHave(0));
    EXPECT_FALSE(state.AnyLocalUserHas(1));
}
}  // namespace
