/*
 * Drives PlatformThread through create, start and join on real pthreads and checks what the body
 * saw from inside the new thread. Create leaves the thread suspended, so name, affinity and
 * priority can be set before Start and are in place when the body begins. Results travel back
 * through the void* argument, which has to outlive the thread and is read after Join. The last
 * test runs in a child process, because an exception leaving a body ends the whole program.
 */
#include "engine/core/PlatformThread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "engine/core/KyCrashHandler.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"

namespace
{
// What a thread body saw of itself.
struct BodyRecord
{
    // Atomic because it is also read while the created thread is alive. The plain fields are read
    // only after Join, which orders the body's writes before the test's reads.
    std::atomic<int> runs{0};
    uint32_t threadId = 0;
    char systemName[32] = {};
    size_t stackSize = 0;
    int nice = 0;
    // Has no initial value, so it means something only once the body has run.
    cpu_set_t affinity;
    void* argument = nullptr;
};

void RecordingBody(void* argument)
{
    BodyRecord* record = static_cast<BodyRecord*>(argument);
    record->threadId = PlatformThread::GetCurrentThreadId();
    pthread_getname_np(pthread_self(), record->systemName, sizeof(record->systemName));
    pthread_attr_t attributes;
    // On failure stackSize stays 0, which the lower bound in HonoursTheStackSize then catches.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0)
    {
        pthread_attr_getstacksize(&attributes, &record->stackSize);
        pthread_attr_destroy(&attributes);
    }
    // On Linux the nice value belongs to the thread, and 0 here names the calling thread, not the
    // whole process.
    record->nice = getpriority(PRIO_PROCESS, 0);
    CPU_ZERO(&record->affinity);
    sched_getaffinity(0, sizeof(record->affinity), &record->affinity);
    record->argument = argument;
    record->runs.fetch_add(1);
}

// Picks a processor from the caller's own allowed set, since processor 0 may be excluded: with {2,
// 3} allowed it returns 2. The search ends at 31 because SetAffinity refuses 32 and above.
int LowestAllowedProcessor()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return -1;
    for (int cpu = 0; cpu < 32; ++cpu)
        if (CPU_ISSET(cpu, &set))
            return cpu;
    return -1;
}
} // namespace

TEST(PlatformThreadTest, RunsBodyOnlyAfterStartWithItsNameAndArgument)
{
    BodyRecord record;
    PlatformThread thread;
    EXPECT_FALSE(thread.HasThread());
    EXPECT_FALSE(thread.Start());

    ASSERT_TRUE(thread.Create(0, &RecordingBody, &record));
    EXPECT_TRUE(thread.HasThread());
    EXPECT_NE(thread.GetThreadId(), 0u);
    EXPECT_NE(thread.GetThreadId(), PlatformThread::GetCurrentThreadId());
    EXPECT_FALSE(thread.Create(0, &RecordingBody, &record)) << "a second thread over a live one";
    EXPECT_EQ(record.runs.load(), 0);

    const std::string longName = "WorkerWithAVeryLongNameThatGoesOn"; // 33 characters
    thread.SetName(longName.c_str());
    EXPECT_EQ(std::string(thread.GetName()), longName.substr(0, 31));

    ASSERT_TRUE(thread.Start());
    // Taken before Join, after which the object no longer has a thread.
    const uint32_t id = thread.GetThreadId();
    thread.Join();

    EXPECT_EQ(record.runs.load(), 1);
    EXPECT_EQ(record.threadId, id);
    EXPECT_EQ(record.argument, &record);
    // Linux keeps 16 bytes for a thread name, terminator included, so the system has
    // "WorkerWithAVery" while GetName still gives 31 characters.
    EXPECT_EQ(std::string(record.systemName), longName.substr(0, 15));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.HasThread());
    EXPECT_EQ(thread.GetStackSize(), 0u);

    thread.Join(); // nothing left to join
    EXPECT_FALSE(thread.Start());
}

TEST(PlatformThreadTest, CanBeCreatedAgainAfterJoin)
{
    BodyRecord first;
    BodyRecord second;
    PlatformThread thread;
    ASSERT_TRUE(thread.Create(0, &RecordingBody, &first));
    ASSERT_TRUE(thread.Start());
    thread.Join();
    ASSERT_TRUE(thread.Create(0, &RecordingBody, &second));
    ASSERT_TRUE(thread.Start());
    thread.Join();
    EXPECT_EQ(first.runs.load(), 1);
    EXPECT_EQ(second.runs.load(), 1);
}

TEST(PlatformThreadTest, JoinBeforeStartEndsTheThreadWithoutRunningTheBody)
{
    BodyRecord record;
    {
        PlatformThread thread;
        ASSERT_TRUE(thread.Create(0, &RecordingBody, &record));
        // The thread is still suspended, so Join has to release it as well as wait, or this would
        // hang.
        thread.Join();
        EXPECT_FALSE(thread.HasThread());
    }
    {
        PlatformThread thread; // destroyed while suspended
        ASSERT_TRUE(thread.Create(0, &RecordingBody, &record));
    }
    EXPECT_EQ(record.runs.load(), 0);
}

TEST(PlatformThreadTest, RejectsANullBody)
{
    PlatformThread thread;
    EXPECT_FALSE(thread.Create(0, nullptr, nullptr));
    EXPECT_FALSE(thread.HasThread());
}

TEST(PlatformThreadTest, HonoursTheStackSize)
{
    const uint32_t kStack = 0x40000;
    BodyRecord record;
    PlatformThread thread;
    ASSERT_TRUE(thread.Create(kStack, &RecordingBody, &record));
    EXPECT_EQ(thread.GetStackSize(), kStack);
    ASSERT_TRUE(thread.Start());
    thread.Join();
    // The system may give somewhat more than was asked for, so the test accepts 262,144 up to just
    // under 524,288 bytes.
    EXPECT_GE(record.stackSize, size_t(kStack));
    EXPECT_LT(record.stackSize, size_t(kStack) * 2);
}

namespace
{
// Static thread-local data larger than the stack the thread below asks for:
// glibc takes every thread's copy out of the thread's own stack.
thread_local uint8_t t_largeThreadLocalBlock[64 * 1024];

void LargeThreadLocalBody(void* argument)
{
    t_largeThreadLocalBlock[sizeof(t_largeThreadLocalBlock) - 1] = 1;
    // Frames that need half of the requested stack still fit.
    volatile uint8_t frame[32 * 1024];
    // volatile keeps the compiler from dropping the array. The 1 passes from the thread-local
    // block through both ends of the frame to the caller, so both memory areas are really touched.
    frame[0] = t_largeThreadLocalBlock[sizeof(t_largeThreadLocalBlock) - 1];
    frame[sizeof(frame) - 1] = frame[0];
    static_cast<std::atomic<int>*>(argument)->store(frame[sizeof(frame) - 1]);
}
} // namespace

TEST(PlatformThreadTest, ASmallStackStillRunsBesideLargeThreadLocalData)
{
    std::atomic<int> ran{0};
    PlatformThread thread;
    // 0x10000 is 65,536 bytes, exactly the size of the thread-local block, so without extra room
    // nothing would be left for the body's 32 KB frame.
    ASSERT_TRUE(thread.Create(0x10000, &LargeThreadLocalBody, &ran));
    ASSERT_TRUE(thread.Start());
    thread.Join();
    EXPECT_EQ(ran.load(), 1);
}

TEST(PlatformThreadTest, AffinityPinsTheThreadAndRefusesProcessorsItCannotName)
{
    PlatformThread thread;
    EXPECT_FALSE(thread.SetAffinity(0)) << "no thread yet";

    BodyRecord record;
    ASSERT_TRUE(thread.Create(0, &RecordingBody, &record));
    EXPECT_FALSE(thread.SetAffinity(32));
    EXPECT_FALSE(thread.SetAffinity(1000));
    const long configured = sysconf(_SC_NPROCESSORS_CONF);
    // Processors count from 0, so with 8 configured, 8 is the first number that doesn't exist.
    // From 32 up, the checks above already cover it.
    if (configured > 0 && configured < 32)
    {
        EXPECT_FALSE(thread.SetAffinity(uint32_t(configured)));
    }

    const int cpu = LowestAllowedProcessor();
    // Pinning can be refused by the system, so the affinity is checked only if it succeeded.
    const bool pinned = cpu >= 0 && thread.SetAffinity(uint32_t(cpu));
    ASSERT_TRUE(thread.Start());
    thread.Join();
    if (pinned)
    {
        EXPECT_EQ(CPU_COUNT(&record.affinity), 1);
        EXPECT_TRUE(CPU_ISSET(cpu, &record.affinity));
    }
}

TEST(PlatformThreadTest, LowerPriorityReachesTheThreadAndRefusalsAreHarmless)
{
    PlatformThread thread;
    EXPECT_FALSE(thread.SetPriority(0)) << "no thread yet";

    BodyRecord record;
    ASSERT_TRUE(thread.Create(0, &RecordingBody, &record));
    thread.SetPriority(4); // usually refused without privileges; must not matter
    // Raising the nice value needs no privilege, but a process already running above 5 may be
    // refused, hence the condition on the check below.
    const bool lowered = thread.SetPriority(1);
    ASSERT_TRUE(thread.Start());
    thread.Join();
    EXPECT_EQ(record.runs.load(), 1);
    if (lowered)
    {
        EXPECT_EQ(record.nice, 5);
    }
}

namespace
{
// Copies log messages to stderr, the only output a death test matches against. Function and text
// are joined by one space, as the expected pattern has them.
class StderrLogListener : public KyLogListener
{
public:
    void OnLogMessage(int32_t, const KyLogChannel&, const char*, const char* function,
                      const char* text) override
    {
        std::fprintf(stderr, "%s %s\n", function ? function : "", text);
    }
};

void ThrowingBody(void*)
{
    throw std::runtime_error("boom");
}
} // namespace

TEST(PlatformThreadDeathTest, AnEscapingExceptionIsLoggedAndEndsTheProgram)
{
    if (KyCrashHandler::IsDebuggerPresent())
        GTEST_SKIP() << "under a debugger the exception is left to the debugger";
    // This style starts the test binary afresh for the child instead of only forking, which
    // matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The exit(0) at the end is reached only if the exception did not end the program, and then
    // fails the test, which wants 255.
    EXPECT_EXIT(
        {
            static StderrLogListener listener;
            KyLogManager* manager = KyLogManager::GetInstance();
            manager->SetChannelMask(~uint64_t(0));
            manager->AddListener(&listener, ~uint64_t(0));
            PlatformThread thread;
            thread.Create(0, &ThrowingBody, nullptr);
            thread.Start();
            thread.Join();
            std::exit(0);
        },
        testing::ExitedWithCode(255),
        "PlatformThread::PrivateThreadFunction An exception occurred in a secondary thread"
        ".*A crash has been detected");
}
