/*
 * Checks the handler that writes a profile out as text on its own thread and then reports through
 * callbacks. A gate blocks that thread inside a callback, so the test can look at the handler at a
 * known moment without relying on timing. The handler takes one job at a time and counts as busy
 * until the callbacks have returned. Profile, text and gate are used from the other thread, so
 * they must outlive the job.
 */
#include "game/profile/KyGameUserProfileThreadWriteHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "tests/game/profile/KyProfileTestSupport.h"

namespace
{
// Blocks the write thread inside the callback until released.
struct WriteHandlerTestGate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    std::atomic<int32_t> calls{0};
    bool success = false;
    // No test passes -9 as a slot, so any other value here came from a callback.
    int32_t localSlot = -9;
    int32_t targetSlot = -9;

    static void OnWritten(void* self, bool success, int32_t localSlot, int32_t targetSlot)
    {
        WriteHandlerTestGate& gate = *static_cast<WriteHandlerTestGate*>(self);
        std::unique_lock<std::mutex> lock(gate.mutex);
        gate.success = success;
        gate.localSlot = localSlot;
        gate.targetSlot = targetSlot;
        gate.entered = true;
        gate.changed.notify_all();
        // Waiting gives up the mutex, without which WaitEntered and Release could never get in.
        gate.changed.wait(lock, [&] { return gate.released; });
        // Counted after the release, so calls holds finished callbacks, not begun ones.
        ++gate.calls;
    }
    void WaitEntered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a callback that entered before this wait began; its notification
        // alone would be missed.
        changed.wait(lock, [&] { return entered; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    KyGameUserProfileThreadWriteHandler::CallbackSet Callbacks()
    {
        return {{this, &WriteHandlerTestGate::OnWritten}};
    }
};
}  // namespace

TEST(GameUserProfileThreadWriteHandlerTest, BusyFromAcceptanceUntilTheCallbacksReturnedAndASecondJobIsRefused)
{
    KyGameUserProfileThreadWriteHandler writer;
    EXPECT_TRUE(writer.IsIdle());
    KyGameUserProfile profile;
    profile.SetUserLabel("writer");
    KyStringFixed<0> text, other;
    WriteHandlerTestGate gate;
    EXPECT_FALSE(writer.QueueWrite(nullptr, &text, 0, 1, 2, 3, gate.Callbacks()));
    EXPECT_FALSE(writer.QueueWrite(&profile, nullptr, 0, 1, 2, 3, gate.Callbacks()));
    ASSERT_TRUE(writer.QueueWrite(&profile, &text, 0, 1, 2, 3, gate.Callbacks()));
    EXPECT_FALSE(writer.IsIdle());
    gate.WaitEntered();
    EXPECT_FALSE(writer.IsIdle());
    WriteHandlerTestGate second;
    // Opened ahead of time, so that if the job were accepted by mistake its callback would not
    // block the thread forever.
    second.Release();
    EXPECT_FALSE(writer.QueueWrite(&profile, &other, 0, 1, 0, -1, second.Callbacks()));
    gate.Release();
    // Idle means the callbacks have returned, so the results are read only after this loop.
    while (!writer.IsIdle())
        std::this_thread::yield();
    EXPECT_EQ(gate.calls.load(), 1);
    EXPECT_EQ(second.calls.load(), 0);
    EXPECT_TRUE(gate.success);
    EXPECT_EQ(gate.localSlot, 2);
    EXPECT_EQ(gate.targetSlot, 3);
    EXPECT_NE(std::string(text.CStr()).find("<userlabel>writer</userlabel>"), std::string::npos);
    EXPECT_TRUE(other.IsEmpty());
}

TEST(GameUserProfileThreadWriteHandlerTest, DestructionFinishesAnAcceptedJob)
{
    KyGameUserProfile profile;
    KyStringFixed<0> text;
    WriteHandlerTestGate gate;
    // Must come before the handler's destructor, which waits for the job; a closed gate would
    // leave both waiting forever.
    gate.Release();
    {
        KyGameUserProfileThreadWriteHandler writer;
        ASSERT_TRUE(writer.QueueWrite(&profile, &text, 0, 1, 0, -1, gate.Callbacks()));
    }
    EXPECT_EQ(gate.calls.load(), 1);
    EXPECT_FALSE(text.IsEmpty());
    // An idle handler ends at once.
    { KyGameUserProfileThreadWriteHandler idle; }
}
