// The game manager owns the metrics manager: made and set loading at
// initialisation, closed at shutdown.
#include <gtest/gtest.h>

#include "engine/entity/KyEntityMgr.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "game/flow/KyGameManager.h"
#include "game/online/KyGameSessionManager.h"
#include "game/online/KyMetricsManager.h"
#include "tests/engine/core/KyEngineTestSupport.h"

TEST(GameManagerMetricsTest, InitialisationStartsTheRemoteLoadsAndShutdownClosesTheSession)
{
    // Capturing has to start before OnInit, or messages logged during initialisation would be
    // missed.
    KyCapturingLogListener log;
    KyEntityMgr::DestroyInstance();
    KyGameManager::OnInit();
    KyMetricsManager* metrics = KyGameManager::GetInstance()->GetMetricsManager();
    ASSERT_NE(metrics, nullptr);
    // The loads run asynchronously, so the log counts and the switch are read only after the
    // creator is idle.
    KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
    // The shipped settings name no store: the switch stays off.
    EXPECT_EQ(log.Count("Disabling game metrics"), 1);
    EXPECT_EQ(log.Count("Did not acquire player average game metrics"), 1);
    EXPECT_FALSE(metrics->IsRemoteMetricsEnabled());
    auto* session = dynamic_cast<KyGameSessionManager*>(KyGameManager::GetInstance()->GetSessionManager());
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->GetMetricsManager(), metrics) << "a started session opens its record here";

    // Opening a session here means that OnShutdown meets one that is still open. The local pointer
    // is not used after that call; the manager is asked again and must give null.
    metrics->BeginSession();
    EXPECT_TRUE(metrics->HasOpenSession());
    KyGameManager::OnShutdown();
    EXPECT_EQ(KyGameManager::GetInstance()->GetMetricsManager(), nullptr);
    KyGameManager::DestroyInstance();
    KyEntityMgr::DestroyInstance();
}
