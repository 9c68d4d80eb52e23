// The session manager's join-code refresh: every 120 s while the online
// session carries a code, never without one.
#include <gtest/gtest.h>

#include <vector>

#include "tests/net/KyNetSessionTestSupport.h"
#include "net/session/KyNetJoinCodeRefresher.h"

namespace
{
// Records the refreshes asked for.
struct JoinCodeRefreshRecorder : IKyNetJoinCodeRefresh
{
    uint32_t code = 0;
    std::vector<int32_t> refreshed;
    uint32_t GetSessionJoinCode() override { return code; }
    int32_t RefreshJoinCode(int32_t joinCode) override
    {
        refreshed.push_back(joinCode);
        return 0;
    }
};
}  // namespace

TEST(KyNetJoinCodeRefresher, RefreshesEveryTwoMinutesWhileTheSessionHasACode)
{
    JoinCodeRefreshRecorder session;
    KyNetJoinCodeRefresher refresher;
    for (int i = 0; i < 300; ++i)
        refresher.Update(1.0f, session);
    EXPECT_TRUE(session.refreshed.empty());  // no code
    session.code = 4321;
    for (int i = 0; i < 119; ++i)
        refresher.Update(1.0f, session);
    EXPECT_TRUE(session.refreshed.empty());
    refresher.Update(1.0f, session);
    EXPECT_EQ(session.refreshed, (std::vector<int32_t>{4321}));
    for (int i = 0; i < 240; ++i)
        refresher.Update(1.0f, session);
    EXPECT_EQ(session.refreshed.size(), 3u);
    // A session that loses its code starts over once it has one again.
    session.code = 0;
    refresher.Update(100.0f, session);
    session.code = 5;
    refresher.Update(119.0f, session);
    EXPECT_EQ(session.refreshed.size(), 3u);
    refresher.Update(1.0f, session);
    EXPECT_EQ(session.refreshed.back(), 5);
}

TEST(KyNetJoinCodeRefresher, ReadsTheNetworkSystemsSession)
{
    KyNetSessionFixture f;
    KyNetJoinCodeRefresher refresher;
    refresher.Update(KyNetJoinCodeRefresher::kRefreshSeconds, f.net);  // no session yet
    PlatformKyNetSessionProps props;
    props.SetMaxSlots(4);
    props.SetIntPropCount(1);
    props.SetIntProp(0, "joincode", 4321);
    ASSERT_EQ(f.net->HostSession(0, 1, &props), 0);
    for (int i = 0; i < 20 && f.net->GetState() != KYNET_STATE_SESSION_LOBBY; ++i)
        f.Frames(nullptr, 1);
    ASSERT_EQ(f.net->GetState(), uint32_t(KYNET_STATE_SESSION_LOBBY));
    // The code the session carries is refreshed (no web service answers here).
    f.Session()->GetSessionProps()->SetIntProp(0, "joincode", 4321);
    refresher.Update(KyNetJoinCodeRefresher::kRefreshSeconds, f.net);
    EXPECT_EQ(f.log.Count("Failed to send http request to refresh join code"), 1);
}
