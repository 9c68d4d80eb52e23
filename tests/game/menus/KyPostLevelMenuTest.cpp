// The first results screen through the real menu on the shipped clips: quick
// accepts skip the team score's count while slow ones do not, the playing
// users' panels come up half a second apart at their users' places, and the
// host ends the screen with message 46 while a peer takes it only from the
// host.
#include "game/menus/KyPostLevelMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyPostLevelDigits.h"
#include "game/menus/KyPostLevelUserMenuItem.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/engine/ui/KyMenuTestSupport.h"
#include "tests/game/mission/chat/KyTextChatTestSupport.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
// Four seats on a machine in a session with remote players.
class FirstResultsUsers : public KyMenuTest::TestUsers
{
public:
    FirstResultsUsers() : TestUsers(4) {}
    void SetHost(bool host) { m_host = host; }
    bool HasNoRemotePlayers() const override { return false; }
};

class KyPostLevelMenuTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        // The services are shared by the whole program and now point at members of this fixture,
        // so TearDown has to clear them before those members are gone.
        KyGameServices::Get().m_userManager = &m_users;
        KyGameServices::Get().m_sessionManager = &m_session;
        m_menu.GetExitListeners().Add([](void* self) { ++static_cast<KyPostLevelMenuTest*>(self)->m_exits; },
                                      this);
    }
    void TearDown() override
    {
        // The menu leaves while the services are still set. Some tests have already called OnExit
        // by then, so a repeated exit must do no harm.
        m_menu.OnExit("");
        KyGameServices::Get().m_userManager = nullptr;
        KyGameServices::Get().m_sessionManager = nullptr;
        KyGlyphDataFixture::TearDown();
    }
    // Both ticks have zero length: loading and building the widgets each take one, and no menu
    // time passes before the test starts its own ticks.
    void Enter()
    {
        m_menu.OnEnter("");
        m_menu.Tick(0.0f);  // loaded
        m_menu.Tick(0.0f);  // the widgets
    }
    // The state is looked at before each tick, so a menu already in the wanted state isn't
    // advanced. Time spent here is added to m_seconds, and a state that isn't reached ends the
    // loop with false at the limit, 20 seconds or about 1200 ticks by default.
    bool TickUntil(const char* state, float limit = 20.0f)
    {
        for (float t = 0.0f; t < limit; t += kDt, m_seconds += kDt)
        {
            if (std::string(m_menu.GetStateName()) == state)
                return true;
            m_menu.Tick(kDt);
        }
        return false;
    }
    // Counts over the whole test, since the record of sent messages isn't cleared when the menu is
    // entered again.
    int32_t SentOfType(uint8_t type) const
    {
        int32_t count = 0;
        for (const auto& sent : m_session.m_sent)
            count += KyGameSessionMessageDefs::ReadType(sent.bytes.data()) == type ? 1 : 0;
        return count;
    }
    static constexpr float kDt = 1.0f / 60.0f;
    // The menu is given the address of the users, so they are declared before it: members are
    // built in this order and destroyed in reverse.
    FirstResultsUsers m_users;
    KyTextChatTest::RecordingSession m_session;
    KyPostLevelMenu m_menu{&m_users, nullptr};
    float m_seconds = 0.0f;
    int32_t m_exits = 0;
};

struct SkipCase
{
    const char* name;
    int32_t presses;
    // With 0, the presses fall within one tick. With 30 ticks of 1/60 second they are half a
    // second apart, too slow to skip the count.
    int32_t ticksBetween;
    bool skipped;
};

TEST_F(KyPostLevelMenuTest, ThreeQuickAcceptsSkipTheScoreCountButSlowOrFewerDoNot)
{
    const SkipCase cases[] = {
        {"three in three ticks", 3, 1, true},
        {"two in one tick", 2, 0, true},
        {"two quick ones", 2, 1, false},
        {"three half a second apart", 3, 30, false},
    };
    for (const SkipCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set before the menu is entered. The shown score reaches 123456 early only if the count
        // is skipped, which is how the two outcomes are told apart.
        m_menu.GetInputs().teamScore = 123456;
        Enter();
        ASSERT_TRUE(TickUntil("DisplayTeamScoreState"));
        m_menu.Tick(kDt);
        for (int32_t p = 0; p < c.presses; ++p)
        {
            // The press is turned down and the ready flag stays 0, so accepts used to skip the
            // count don't also make the user ready for the next screen.
            EXPECT_FALSE(m_menu.OnAcceptSelection(0)) << "the count takes no ready";
            for (int32_t t = 0; t < c.ticksBetween; ++t)
                m_menu.Tick(kDt);
        }
        m_menu.Tick(kDt);
        m_menu.Tick(kDt);
        EXPECT_EQ(std::string(m_menu.GetStateName()) != "DisplayTeamScoreState", c.skipped);
        EXPECT_EQ(m_menu.GetShownScore() == 123456, c.skipped);
        EXPECT_EQ(m_menu.GetReadyTimer()->GetReadyFlag(0), 0);
        // The cases share one menu, so it must be left before the next round enters it again.
        m_menu.OnExit("");
    }
}

TEST_F(KyPostLevelMenuTest, ThePlayingUsersPanelsComeUpHalfASecondApartAtTheirOwnPlaces)
{
    // Seat 1 is emptied before the menu is entered and put back at the end of the test. Users 0, 2
    // and 3 remain, and they fill panels 0, 1 and 2 without a gap.
    KyGameUserBase* seat1 = m_users.m_users[1];
    m_users.m_users[1] = nullptr;  // seat 1 is empty
    m_menu.GetInputs().mothershipCoins = 0;
    Enter();
    ASSERT_TRUE(TickUntil("ShowPlayer1PerformanceState"));
    std::vector<float> revealedAt(4, -1.0f);
    // A panel's time is noted the first time it is seen revealed; -1 marks one not seen yet. The
    // limit of 30 seconds ends the loop if the ready state isn't reached.
    while (std::string(m_menu.GetStateName()) != "ReadyForInputState" && m_seconds < 30.0f)
    {
        for (int32_t s = 0; s < 4; ++s)
            if (revealedAt[size_t(s)] < 0.0f && m_menu.GetPanel(s)->IsRevealed())
                revealedAt[size_t(s)] = m_seconds;
        m_menu.Tick(kDt);
        m_seconds += kDt;
    }
    const float readyAt = m_seconds;
    // Stops the test if the third panel never came up, because the -1 left in its place would make
    // the differences below meaningless.
    ASSERT_GE(revealedAt[2], 0.0f);
    // A reveal is noticed only between ticks, so the measured gap may be off by about a tick; the
    // tolerance is one and a half ticks, 0.025 seconds.
    EXPECT_NEAR(revealedAt[1] - revealedAt[0], KyPostLevelMenu::kPanelSeconds, 1.5f * kDt);
    EXPECT_NEAR(revealedAt[2] - revealedAt[1], KyPostLevelMenu::kPanelSeconds, 1.5f * kDt);
    EXPECT_NEAR(readyAt - revealedAt[2], KyPostLevelMenu::kPanelSeconds, 1.5f * kDt);
    EXPECT_LT(revealedAt[3], 0.0f) << "three users play: the fourth panel stays down";
    EXPECT_EQ(m_menu.GetPanel(1)->GetShownUser(), 2);
    EXPECT_EQ(m_menu.GetPanel(2)->GetShownUser(), 3);
    float place[3];
    // The place is asked for by user index, 3, although that user's panel is number 2.
    KyGameMenuUtils::GetPlayerSetupClipPosition(3, place);
    EXPECT_FLOAT_EQ(m_menu.GetPanel(2)->GetPosition().x, place[0]) << "user 3's panel stands at setup place 3";
    EXPECT_EQ(m_menu.GetPanel(3)->GetShownUser(), -1);
    // The achievements ask for the level a user's panel shows.
    const struct
    {
        // User 1 has an empty seat and 7 is beyond the four seats. Both queries are still handled,
        // with the answer -1.
        int32_t user;
        int32_t handled;
        int32_t answer;
    } queries[] = {{3, 1, m_menu.GetPanel(2)->GetLevel()}, {1, 1, -1}, {7, 1, -1}};
    for (const auto& q : queries)
    {
        KyEntityMessage message(KyHash::Compute("QueryEffectivePerformanceLevel"));
        message.SetArgument<int32_t>(q.user);
        message.SetResult<int32_t>(-1);
        EXPECT_EQ(m_menu.HandleMessage(message), q.handled) << q.user;
        EXPECT_EQ(message.GetResult<int32_t>(), q.answer) << q.user;
    }
    KyEntityMessage other(KyHash::Compute("QueryAllUsersInLevel"));
    // A message the menu doesn't know returns 2, which differs from the 1 given for a handled
    // query.
    EXPECT_EQ(m_menu.HandleMessage(other), 2);
    m_users.m_users[1] = seat1;
}

TEST_F(KyPostLevelMenuTest, TheHostLeavesWithMessage46AndAPeerOnlyOnTheHostsWord)
{
    m_users.SetHost(true);
    Enter();
    ASSERT_TRUE(TickUntil("ReadyForInputState"));
    // Three of the four users accept. The transition needs all of them, so the tick that follows
    // must not send it.
    for (int32_t user = 0; user < 3; ++user)
        EXPECT_TRUE(m_menu.OnAcceptSelection(user));
    m_menu.Tick(kDt);
    EXPECT_EQ(SentOfType(KyPostLevelMenu::kMsgTransition), 0) << "one user still to accept";
    EXPECT_TRUE(m_menu.OnAcceptSelection(3));
    m_menu.Tick(kDt);
    // An ASSERT, because the next check reads the last sent message, which has to exist.
    ASSERT_EQ(SentOfType(KyPostLevelMenu::kMsgTransition), 1);
    EXPECT_EQ(KyGameSessionMessageDefs::ReadSize(m_session.m_sent.back().bytes.data()), 12u);
    m_menu.Tick(kDt);
    m_menu.Tick(kDt);
    EXPECT_EQ(m_exits, 1);
    EXPECT_EQ(SentOfType(KyPostLevelMenu::kMsgTransition), 1) << "sent once";
    m_menu.OnExit("");

    m_users.SetHost(false);
    Enter();
    ASSERT_TRUE(TickUntil("DisplayTeamScoreState"));
    // A zeroed message of 12 bytes, the size the host's own message had, with its header written
    // in.
    std::vector<uint8_t> message(12, 0);
    KyGameSessionMessageDefs::WriteHeader(message.data(), KyPostLevelMenu::kMsgTransition, 12);
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer host(&sent, 1, false, true), peer(&sent, 2, false, false);
    // The call returns true for the peer's message as well, so the result doesn't tell whether it
    // was obeyed; the state after a tick does.
    EXPECT_TRUE(m_menu.OnTransitionMessage(message.data(), &peer, nullptr));
    m_menu.Tick(kDt);
    EXPECT_STREQ(m_menu.GetStateName(), "DisplayTeamScoreState") << "not from the host: ignored";
    EXPECT_TRUE(m_menu.OnTransitionMessage(message.data(), &host, nullptr));
    m_menu.Tick(kDt);
    m_menu.Tick(kDt);
    // The host's visit earlier in the test made one exit and one sent message. The exits go up to
    // 2 while the messages stay at 1.
    EXPECT_EQ(m_exits, 2) << "the peer leaves during the count on the host's word";
    EXPECT_EQ(SentOfType(KyPostLevelMenu::kMsgTransition), 1) << "a peer sends nothing";
}
}  // namespace

namespace
{
// The score's digit count: 1 for 0 to 9, each power of ten one more, and the
// largest score a counter holds (2^64 - 1) has 20 digits: the count ends there.
TEST(KyPostLevelDigitsTest, TheDigitCountGrowsAtEachPowerOfTenAndEndsAtTwentyDigits)
{
    // 2^64 - 1 is 18446744073709551615. 10^19 still fits in 64 bits but 10^20 doesn't, so a count
    // that compares with the next power of ten has to end at 20 digits before that power
    // overflows.
    const struct
    {
        uint64_t value;
        int32_t digits;
    } cases[] = {{0, 1}, {9, 1}, {10, 2}, {999, 3}, {1000, 4}, {999999999999999ull, 15},
                 {10000000000000000000ull, 20}, {~uint64_t(0), 20}};
    for (const auto& c : cases)
        EXPECT_EQ(KyPostLevelDigits::CountDigits(c.value), c.digits) << c.value;
}
}  // namespace
