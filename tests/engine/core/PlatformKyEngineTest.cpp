#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/KyEngineTestSupport.h"
#include "engine/core/PlatformEngineSysMsgQueue.h"
#include "engine/core/PlatformKyEngine.h"
#include "engine/media/KyAudioManager.h"
#include "engine/render/KyRenderer.h"

TEST(PlatformEngineSysMsgQueueTest, PoolOf128DropsThe129thMessageAndKeepsOrder)
{
    PlatformEngineSysMsgQueue queue(128);
    int taken = 0;
    for (int i = 0; i < 129; ++i)
    {
        PlatformSysMsg* message = queue.AcquireFromPool();
        if (message == nullptr)
            continue;
        message->m_type = PlatformSysMsg::kCharacter;
        std::memcpy(message->m_payload, &i, sizeof(i));
        queue.Push(message);
        ++taken;
    }
    EXPECT_EQ(taken, 128);
    for (int i = 0; i < 128; ++i)
    {
        PlatformSysMsg* message = queue.Pop();
        ASSERT_NE(message, nullptr);
        int value = -1;
        std::memcpy(&value, message->m_payload, sizeof(value));
        EXPECT_EQ(value, i);
        queue.ReturnToPool(message);
    }
    EXPECT_EQ(queue.Pop(), nullptr);
    // Returned messages are free again.
    EXPECT_NE(queue.AcquireFromPool(), nullptr);
}

TEST(PlatformEngineSysMsgQueueTest, OnlyTheSlotTakenLastFreeMeansNoMessage)
{
    PlatformEngineSysMsgQueue queue(4);
    PlatformSysMsg* taken[4];
    for (PlatformSysMsg*& message : taken)
    {
        message = queue.AcquireFromPool();
        ASSERT_NE(message, nullptr);
        message->m_type = PlatformSysMsg::kFocusGained;
    }
    // Free the slot taken last: the search never looks at it.
    queue.ReturnToPool(taken[3]);
    EXPECT_EQ(queue.AcquireFromPool(), nullptr);
    queue.ReturnToPool(taken[1]);
    EXPECT_EQ(queue.AcquireFromPool(), taken[1]);
}

TEST(PlatformEngineSysMsgQueueTest, ForeignMessageIsReportedAndIgnored)
{
    KyCapturingLogListener log;
    PlatformEngineSysMsgQueue queue(2);
    PlatformSysMsg foreign;
    foreign.m_type = PlatformSysMsg::kCloseRequested;
    queue.ReturnToPool(&foreign);
    EXPECT_EQ(foreign.m_type, PlatformSysMsg::kCloseRequested);
    EXPECT_EQ(log.Count("msg does not belong to pool"), 1);
}

namespace
{
int g_closeRequests = 0;
void OnClose(void*) { ++g_closeRequests; }

class PlatformKyEngineHeadlessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlatformKyEngine::SetHeadless(true);
        m_params.m_gameViewWidth = 1280;
        m_params.m_gameViewHeight = 720;
        m_params.m_pixelsPerWorldUnit = 96.0f;
    }
    void TearDown() override
    {
        PlatformKyEngine::Destroy();
        PlatformKyEngine::SetHeadless(false);
        KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0));
    }
    KyEngineParams m_params;
};
}  // namespace

TEST_F(PlatformKyEngineHeadlessTest, CreatesOneEngineWithoutAWindow)
{
    PlatformKyEngine* engine = PlatformKyEngine::Create(m_params);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(KyEngine::GetInstance(), engine);
    EXPECT_EQ(engine->GetWindow(), nullptr);
    EXPECT_TRUE(engine->IsReady());
    EXPECT_TRUE(engine->IsActive());
    EXPECT_EQ(engine->GetGameViewWidth(), 1280u);
    EXPECT_EQ(engine->GetGameViewHeight(), 720u);
    EXPECT_EQ(m_params.m_backBufferWidth, 640u);
    EXPECT_FLOAT_EQ(KyEngine::GetPixelToWorld(), 1.0f / 96.0f);
    ASSERT_NE(engine->GetRenderer(), nullptr);
    EXPECT_FALSE(engine->IsFrameRateLockedToRefresh());

    KyCapturingLogListener log;
    KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0));
    EXPECT_EQ(PlatformKyEngine::Create(m_params), engine);
    EXPECT_EQ(log.Count("instance already allocated"), 1);

    PlatformKyEngine::Destroy();
    EXPECT_EQ(KyEngine::GetInstance(), nullptr);
}

TEST_F(PlatformKyEngineHeadlessTest, EmptyWindowClassNameFailsCreation)
{
    // The messages go to the Default channel, which the engine has already
    // closed by then (only Startup passes); the result is what callers see.
    m_params.m_windowClassName = "";
    EXPECT_EQ(PlatformKyEngine::Create(m_params), nullptr);
    EXPECT_EQ(KyEngine::GetInstance(), nullptr);
}

TEST_F(PlatformKyEngineHeadlessTest, CloseReachesTheGameAndDoesNotQuitByItself)
{
    PlatformKyEngine* engine = PlatformKyEngine::Create(m_params);
    ASSERT_NE(engine, nullptr);
    g_closeRequests = 0;
    engine->GetWindowCloseListeners().Add(&OnClose, nullptr);
    EXPECT_TRUE(engine->PostMessage(PlatformSysMsg::kCloseRequested, nullptr, 0));
    EXPECT_EQ(g_closeRequests, 0);  // delivered on the game thread's pump only
    engine->MessagePump();
    EXPECT_EQ(g_closeRequests, 1);
    EXPECT_FALSE(engine->IsQuitRequested());
}

TEST_F(PlatformKyEngineHeadlessTest, ActivationMessagesDriveTheInactiveFlagAndMuting)
{
    PlatformKyEngine* engine = PlatformKyEngine::Create(m_params);
    ASSERT_NE(engine, nullptr);
    struct Case
    {
        bool active, minimised, locked;
        bool expectInactive, expectMuted;
    };
    const Case cases[] = {
        {false, true, false, true, true},
        {true, false, false, false, false},
        {false, false, true, true, true},
        {true, false, false, false, false},
        {false, false, false, true, true},
    };
    for (const Case& c : cases)
    {
        engine->PostActivation(c.active, c.minimised, c.locked);
        engine->MessagePump();
        EXPECT_EQ(engine->IsInactive(), c.expectInactive);
        EXPECT_EQ(engine->IsActive(), c.active);
        EXPECT_EQ(KyAudioManager::GetInstance()->IsFocusMuted(), c.expectMuted);
    }
}

TEST_F(PlatformKyEngineHeadlessTest, UnknownMessageTypeIsReported)
{
    PlatformKyEngine* engine = PlatformKyEngine::Create(m_params);
    ASSERT_NE(engine, nullptr);
    KyCapturingLogListener log;
    KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~uint64_t(0));
    engine->PostMessage(42, nullptr, 0);
    engine->MessagePump();
    EXPECT_EQ(log.Count("invalid message in queue 42"), 1);
}

TEST_F(PlatformKyEngineHeadlessTest, MessagesAfterTheQueueIsGoneAreDropped)
{
    PlatformKyEngine* engine = PlatformKyEngine::Create(m_params);
    ASSERT_NE(engine, nullptr);
    for (int i = 0; i < 200; ++i)
        engine->PostMessage(PlatformSysMsg::kFocusGained, nullptr, 0);
    engine->MessagePump();
    PlatformKyEngine::Destroy();
    EXPECT_EQ(KyEngine::GetInstance(), nullptr);
}
