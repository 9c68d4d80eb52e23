// An invitation that arrives while a level runs: the game asks "AcceptGameInvite"
// (yes/no) and goes by the answer. Yes covers the screen, returns to the
// front end and joins the invited lobby through the online popup's join-invite
// machine; No forgets the invitation and gives the join monitor its input back.
#include <gtest/gtest.h>

#include <ostream>

#include "engine/core/KyRandNumManager.h"
#include "engine/ui/KyMenuManager.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/flow/KyGameManager.h"
#include "game/menus/KyOnlinePopupMenu.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
// The local session that also keeps the lobby of the invitation it is asked to join.
class KyInviteJoinNet : public KyLocalSessionNet
{
public:
    // Stands in for the online join: it notes which lobby was requested and returns 0 at once, so
    // the test can watch the request without a real lobby.
    int32_t JoinGameFromInviteInfo(int32_t, const KyNetInviteInfo& invite) override
    {
        m_joinedLobby = invite.lobbyId;
        return 0;
    }
    // Zero means that no join has been requested; both branches of the test rely on it.
    uint64_t m_joinedLobby = 0;
};

// One answer to the prompt: `answer` goes to AnswerPrompt as it is, and `joins` picks which half
// of the test body runs.
struct KyInviteAnswerCase
{
    const char* name;
    int32_t answer;
    bool joins;
};
// GoogleTest finds this by argument lookup and prints the case name in its output instead of the
// struct's raw bytes.
void PrintTo(const KyInviteAnswerCase& c, std::ostream* out) { *out << c.name; }

class KyAcceptInvitePromptFlowTest : public KyShippedLevelFlowTest<KyInviteJoinNet>,
                                     public ::testing::WithParamInterface<KyInviteAnswerCase>
{
protected:
    bool JoinInputAllowed() const
    {
        // Starts as false, so a query that leaves it unwritten reads as not allowed.
        bool allow = false;
        KyGameManager::CanJoinMonitorTakeInput(m_game, &allow);
        return allow;
    }
};

// Must not be zero, which stands for no join. It also needs more than 32 bits: an id cut to its
// low half would arrive as 0x1234 and fail the comparison.
constexpr uint64_t kInvitedLobby = 0x0180000000001234ull;

TEST_P(KyAcceptInvitePromptFlowTest, TheAnswerJoinsTheInvitedLobbyOrForgetsTheInvitation)
{
    const KyInviteAnswerCase& c = GetParam();
    KyRandNumManager::GetInstance()->SetSeed(45);
    KyRandNonDetNumManager::GetInstance()->SetSeed(45);
    m_game->SetStartMissionAtFrontEnd(true);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return !m_game->GetLoadingScreen()->IsShowing(); }, 300));
    KyMenuManager* menus = KyMenuManager::GetInstance();
    KyGameSessionManagerBase* session = m_game->GetSessionManager();
    // The baseline: without it, the refusal expected under the prompt could have been there before
    // the invitation.
    ASSERT_TRUE(JoinInputAllowed());

    KyNetInviteInfo invite;
    invite.lobbyId = kInvitedLobby;
    session->NotifyInviteReceived(invite);
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return menus->IsMenuOnTop("AcceptGameInvite"); }, 10));
    auto* prompt = dynamic_cast<KyPromptMenu*>(menus->FindRegisteredMenu("AcceptGameInvite"));
    ASSERT_NE(prompt, nullptr);
    EXPECT_FALSE(JoinInputAllowed()) << "the question holds the join input";
    prompt->AnswerPrompt(c.answer);

    if (c.joins)
    {
        ASSERT_TRUE(m_start.RunTicksUntil([&] { return m_net.m_joinedLobby != 0; }, 600));
        EXPECT_EQ(m_net.m_joinedLobby, kInvitedLobby);
        EXPECT_EQ(m_game->GetReturnReason(), 4);
        KyOnlinePopupMenu* popup = m_game->GetOnlinePopup();
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(popup->IsJoiningInvite());
        EXPECT_FALSE(session->HasInvite()) << "taken by the join";
        return;
    }
    // The condition turns true on its 31st call, which gives a late join or a reopened prompt time
    // to show before the checks.
    int32_t ticks = 0;
    m_start.RunTicksUntil([&] { return ++ticks > 30; });
    EXPECT_FALSE(menus->IsMenuActive("AcceptGameInvite"));
    EXPECT_FALSE(m_game->HasPendingInvite());
    EXPECT_FALSE(session->HasInvite());
    EXPECT_TRUE(JoinInputAllowed());
    EXPECT_TRUE(InRunLevel()) << "the level plays on";
    EXPECT_EQ(m_net.m_joinedLobby, 0u);
}

// The last argument names the instances, ending in /Yes and /No; these names must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Answers, KyAcceptInvitePromptFlowTest,
                         ::testing::Values(KyInviteAnswerCase{"Yes", 0, true}, KyInviteAnswerCase{"No", 2, false}),
                         [](const ::testing::TestParamInfo<KyInviteAnswerCase>& info) { return info.param.name; });
}  // namespace
