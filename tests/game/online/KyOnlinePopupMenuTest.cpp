// The online popup as the owner of the operation machines: a fresh machine
// per operation, Back as cancel, the prompts of the failures and the close
// once an operation is over.
#include "game/menus/KyOnlinePopupMenu.h"
#include "game/online/KyGameSessionOperationStatus.h"
#include "tests/game/online/KySessionOperationTestSupport.h"

namespace
{
class OnlinePopupTest : public KySessionOperationFixture
{
protected:
    void Frames(int count, float dt = 0.1f)
    {
        for (int i = 0; i < count; ++i)
        {
            Tick(dt);
            m_popup.Update(dt);
        }
    }
    static void Count(void* count) { ++*static_cast<int*>(count); }

    KyOnlinePopupMenu m_popup{&m_session, &m_users};
};

TEST_F(OnlinePopupTest, AHostThatFailsShowsTheHostErrorAndACancelShowsNone)
{
    int closed = 0;
    m_popup.m_onClosed.Add(&Count, &closed);
    m_net.m_hostResult = 1;
    m_popup.StartHost(true);
    Frames(10);
    EXPECT_STREQ(m_popup.GetLastPrompt(), "ksiErrorHost");
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(m_popup.IsBusy());

    m_net.m_hostResult = 0;
    m_popup.StartHost(false);
    Frames(5);
    EXPECT_FALSE(m_popup.Back());  // not before a second
    Frames(6);
    KyGameSessionOperationStatus status;
    m_popup.GetStatus(status);
    EXPECT_STREQ(status.m_text.CStr(), "ksiSessionHosting");
    ASSERT_TRUE(m_popup.CanCancel());
    ASSERT_TRUE(m_popup.Back());
    m_net.EnterLobby();
    Frames(10);
    EXPECT_STREQ(m_popup.GetLastPrompt(), "");
    EXPECT_EQ(closed, 2);
}

TEST_F(OnlinePopupTest, ASmallOperationClosesAfterATenthOfASecond)
{
    int closed = 0;
    m_popup.m_onClosed.Add(&Count, &closed);
    m_popup.StartModify(false);  // already public
    Frames(2, 0.04f);
    EXPECT_TRUE(m_popup.IsBusy() || closed == 0);
    Frames(4, 0.04f);
    EXPECT_EQ(closed, 1);
    m_popup.StartInvite();  // the dialog opens and closes at once
    Frames(4, 0.05f);
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(m_net.TakeCalls(), std::vector<std::string>({"invite dialog"}));
}
}  // namespace
