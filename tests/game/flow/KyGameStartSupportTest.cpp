// The flow tests' tick helper: draining the job queue after every tick must
// not stall on a web request whose ticket never comes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "game/online/PlatformSteamManager.h"
#include "platform/http/PlatformHttpRequest.h"
#include "platform/http/PlatformUtilNetworkDefs.h"
#include "platform/online/PlatformOnline.h"
#include "tests/game/flow/KyGameStartTestSupport.h"

namespace
{
TEST(KyGameStartSupportTest, DrainingTheQueueCutsAWebRequestsTicketWait)
{
    char pattern[] = "/tmp/ky_start_support_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    KyGameStartResources start;
    start.StartShippedGame();
    // The game's web requests wait for their ticket on its job queue; the
    // online layer's answer comes only through its callback pump, which no
    // flow test runs.
    ASSERT_TRUE(PlatformSteamManager::Initialize(folder.c_str()));
    PlatformOnline::SetLoggedOn(true);
    PlatformOnline::SetTicketKey("0123456789abcdef0123456789abcdef");
    PlatformOnline::SetTicketRefused(false);
    PlatformUtilNetworkDefs::ClearEncryptedAppTicket();
    KyCapturingLogListener log;

    PlatformHttpRequestSettings settings;
    settings.m_method = PlatformHttpRequestSettings::kMethodGet;
    settings.m_host = "127.0.0.1";
    settings.m_path = "/never";
    std::unique_ptr<PlatformHttpRequest> request(
        PlatformHttpRequest::Create(PlatformOnline::GetLocalUserId(), settings));
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->IsIdle()) << "waits for its ticket";
    // Give the worker time to begin its wait under the game's own limit: the
    // cut must reach a wait already under way, not only one started later.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    EXPECT_FALSE(start.RunTicksUntil([] { return false; }, 1));
    EXPECT_TRUE(request->IsIdle());
    EXPECT_EQ(log.Count("No encrypted app ticket arrived within 50 ms; request /never is not sent"), 1);
    EXPECT_EQ(PlatformUtilNetworkDefs::GetTicketWaitLimitMs(), PlatformUtilNetworkDefs::kTicketWaitLimitMs)
        << "the game's own limit is back";

    request.reset();
    // The answer still waiting frees its call result.
    PlatformSteamManager::RunCallbacks();
    start.StopGame();
    PlatformSteamManager::Shutdown();
    PlatformOnline::SetTicketKey("");
    PlatformUtilNetworkDefs::ClearEncryptedAppTicket();
    std::filesystem::remove_all(folder);
}
}  // namespace
