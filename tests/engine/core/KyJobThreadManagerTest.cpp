/*
 * Tests the job manager through its public calls and the work-stealing queue on its own. A job is
 * created, given a function and a payload, submitted, waited for through its root and at last
 * released. With one context the calling thread does all the work, which makes counts and slots
 * predictable; with more, workers steal from its queue. A hand-off between two jobs forces such a
 * steal, and the tests on binding, random numbers and sleeping build on it. The table counters are
 * static, so tests bring the number of jobs in use back to zero.
 */
#include "engine/core/KyJobThreadManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <barrier>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <sched.h>
#include <unistd.h>
#include <vector>

#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/PlatformThread.h"

namespace
{
// Holds its own copies of the strings, so an entry can be read after the log call that delivered
// it has returned.
struct LogEntry
{
    int32_t level;
    int32_t channelId;
    std::string function;
    std::string text;
};

class CapturingLogListener : public KyLogListener
{
public:
    void OnLogMessage(int32_t level, const KyLogChannel& channel, const char*, const char* function,
                      const char* text) override
    {
        // A worker may log while the test thread reads, so both sides take the lock. Null strings
        // are stored as empty ones, because std::string cannot be built from a null pointer.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back({level, channel.m_id, function ? function : "", text ? text : ""});
    }

    std::vector<LogEntry> Entries()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Returns a copy, so a caller can index the entries without holding the lock.
        return m_entries;
    }

private:
    std::mutex m_mutex;
    std::vector<LogEntry> m_entries;
};

// The payload of the test jobs: where to count the run and note the thread.
struct CountingPayload
{
    // Both pointers refer to variables of the test, which must stay alive until the job has run.
    // The thread id is a plain integer, so read it only after waiting for the job.
    std::atomic<int32_t>* runs;
    uint32_t* threadId;
};

void CountingJob(KyJob* job, void*)
{
    CountingPayload* payload = job->GetPayload<CountingPayload>();
    payload->runs->fetch_add(1);
    if (payload->threadId != nullptr)
        *payload->threadId = PlatformThread::GetCurrentThreadId();
}

void SetCounting(KyJob* job, std::atomic<int32_t>* runs, uint32_t* threadId = nullptr)
{
    // Call this before Submit: once submitted, a job may be picked up by a worker at once, and
    // function and payload must be complete by then.
    job->m_function = &CountingJob;
    *job->GetPayload<CountingPayload>() = {runs, threadId};
}

class KyJobThreadManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Admits all channels for the test and remembers the old mask, since the log manager is
        // shared by the whole process.
        KyLogManager* log = KyLogManager::GetInstance();
        m_savedChannelMask = log->GetChannelMask();
        log->SetChannelMask(~uint64_t(0));
        log->AddListener(&m_log, ~uint64_t(0));
    }

    void TearDown() override
    {
        // Stops the workers before the listener goes, so none of them is left to log into it. This
        // also runs after tests that were skipped before Initialize or that already called
        // Shutdown, so Shutdown has to accept both states.
        m_manager.Shutdown();
        KyLogManager* log = KyLogManager::GetInstance();
        log->RemoveListener(&m_log);
        log->SetChannelMask(m_savedChannelMask);
    }

    KyJobThreadManager m_manager;
    // Declared after the manager and therefore destroyed before it, which is one more reason why
    // TearDown has to stop the workers and unregister this listener first.
    CapturingLogListener m_log;
    uint64_t m_savedChannelMask = 0;
};
} // namespace

TEST_F(KyJobThreadManagerTest, ContextCountIsTheRequestOrTheProcessorsClampedToEight)
{
    // A request of -1 means one context per processor, up to eight.
    const int32_t processors = int32_t(std::min<uint32_t>(8, PlatformThread::GetProcessorCount()));
    const struct
    {
        int32_t requested;
        int32_t contexts;
    } cases[] = {{-1, processors}, {0, 1}, {1, 1}, {3, 3}, {8, 8}, {20, 8}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.requested);
        m_manager.Initialize(c.requested);
        EXPECT_EQ(m_manager.GetContextCount(), c.contexts);
        // The calling thread is itself a context, so a request for 3 starts 2 workers and a
        // request for 0 or 1 starts none.
        EXPECT_EQ(m_manager.GetWorkerCount(), c.contexts - 1);
        // None of the fixed rows expects 5, so a second call that took effect would show in the
        // count.
        m_manager.Initialize(5); // a second call changes nothing
        EXPECT_EQ(m_manager.GetContextCount(), c.contexts);
        m_manager.Shutdown();
        EXPECT_FALSE(m_manager.IsInitialized());
    }
}

TEST_F(KyJobThreadManagerTest, WithOneContextEveryJobRunsInsideWaitOnTheCallingThread)
{
    // One context means no workers, so nothing can run behind the test's back and the counts below
    // are exact.
    m_manager.Initialize(1);
    ASSERT_EQ(m_manager.GetWorkerCount(), 0);

    std::atomic<int32_t> runs[4] = {};
    uint32_t threads[4] = {};
    KyJob* root = m_manager.CreateRootJob();
    ASSERT_NE(root, nullptr);
    SetCounting(root, &runs[0], &threads[0]);
    KyJob* children[3];
    for (int i = 0; i < 3; ++i)
    {
        children[i] = m_manager.CreateJob(root);
        ASSERT_NE(children[i], nullptr);
        EXPECT_EQ(children[i]->m_parent, root);
        SetCounting(children[i], &runs[i + 1], &threads[i + 1]);
        // Children are submitted before the root, but they count towards it from CreateJob on, not
        // from Submit.
        m_manager.Submit(children[i]);
    }
    m_manager.Submit(root);

    EXPECT_EQ(root->m_unfinished.load(), 4) << "the job itself and three children";
    for (const auto& r : runs)
        EXPECT_EQ(r.load(), 0) << "nothing runs before Wait without workers";

    m_manager.Wait(root);

    // The count of a completed job reads -1, not 0.
    EXPECT_EQ(root->m_unfinished.load(), -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(children[i]->m_unfinished.load(), -1);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(runs[i].load(), 1);
        EXPECT_EQ(threads[i], PlatformThread::GetCurrentThreadId());
    }

    for (KyJob* child : children)
        m_manager.Release(child);
    // A job stays in the table after it completes; its slot is given back only by Release.
    m_manager.Release(root);
    EXPECT_EQ(KyJobThreadManager::GetJobsInUse(), 0);
}

TEST_F(KyJobThreadManagerTest, ParentBecomesCompleteOnlyAfterItsOwnWorkAndEveryChild)
{
    // No job is submitted here. CompleteJob is called by hand, so each step of the counting can be
    // checked alone.
    m_manager.Initialize(1);
    KyJob* root = m_manager.CreateRootJob();
    KyJob* a = m_manager.CreateJob(root);
    KyJob* b = m_manager.CreateJob(root);
    KyJob* c = m_manager.CreateJob(b); // a grandchild
    ASSERT_TRUE(root && a && b && c);
    // The root holds 1 for itself plus 1 each for a and b. The grandchild c counts only towards
    // its direct parent b, which therefore holds 2.
    EXPECT_EQ(root->m_unfinished.load(), 3);
    EXPECT_EQ(b->m_unfinished.load(), 2);

    // Takes a from 1 to completion and passes one step up, so the root goes from 3 to 2.
    KyJobThreadManager::CompleteJob(a);
    EXPECT_EQ(a->m_unfinished.load(), -1);
    EXPECT_EQ(root->m_unfinished.load(), 2);

    KyJobThreadManager::CompleteJob(root); // its own work
    EXPECT_FALSE(root->IsComplete());

    // Takes b from 2 to 1. As b is not complete, nothing is passed up and the root stays at 1.
    KyJobThreadManager::CompleteJob(b); // b's own work; its child is still open
    EXPECT_FALSE(b->IsComplete());
    EXPECT_EQ(root->m_unfinished.load(), 1);

    // The last grandchild completes the whole chain.
    KyJobThreadManager::CompleteJob(c);
    EXPECT_EQ(c->m_unfinished.load(), -1);
    EXPECT_EQ(b->m_unfinished.load(), -1);
    EXPECT_EQ(root->m_unfinished.load(), -1);

    for (KyJob* job : {c, b, a, root})
        m_manager.Release(job);
    EXPECT_EQ(KyJobThreadManager::GetJobsInUse(), 0);
}

TEST_F(KyJobThreadManagerTest, FullTableRefusesTheNextJobWithAnErrorAndTheParentStillCompletes)
{
    // Without workers nothing runs while the table is being filled.
    m_manager.Initialize(1);
    std::atomic<int32_t> runs[KyJobThreadManager::kMaxJobs] = {};
    std::vector<KyJob*> jobs;
    KyJob* root = m_manager.CreateRootJob();
    ASSERT_NE(root, nullptr);
    SetCounting(root, &runs[0]);
    jobs.push_back(root);
    // Starts at 1 because the root already holds a slot; 63 children fill the rest of the 64.
    for (int i = 1; i < KyJobThreadManager::kMaxJobs; ++i)
    {
        KyJob* child = m_manager.CreateJob(root);
        ASSERT_NE(child, nullptr) << i;
        SetCounting(child, &runs[i]);
        jobs.push_back(child);
    }
    EXPECT_EQ(KyJobThreadManager::GetJobsInUse(), 64);
    EXPECT_EQ(KyJobThreadManager::GetPeakJobsInUse(), 64);
    // Filling the very last slot is not an error; the message comes only with the job after it.
    EXPECT_TRUE(m_log.Entries().empty());

    EXPECT_EQ(m_manager.CreateJob(root), nullptr);
    const std::vector<LogEntry> entries = m_log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, kLogError);
    EXPECT_EQ(entries[0].channelId, g_logChannelDefault.m_id);
    EXPECT_EQ(entries[0].function, "KyJobThreadManager::CreateJob");
    EXPECT_EQ(entries[0].text, "Failed to allocate job");

    EXPECT_EQ(m_manager.CreateRootJob(), nullptr);
    EXPECT_EQ(m_log.Entries().size(), 1u) << "a refused root job is not logged";

    // The refused child must not be counted, or waiting on the root never ends.
    ASSERT_EQ(root->m_unfinished.load(), 64);

    // The jobs pile up on the calling thread until Wait, so its queue must hold a full table of
    // 64.
    for (size_t i = 1; i < jobs.size(); ++i)
        m_manager.Submit(jobs[i]);
    m_manager.Submit(root);
    m_manager.Wait(root);
    for (const auto& r : runs)
        EXPECT_EQ(r.load(), 1);
    for (KyJob* job : jobs)
        m_manager.Release(job);
    EXPECT_EQ(KyJobThreadManager::GetJobsInUse(), 0);
}

TEST_F(KyJobThreadManagerTest, ReleaseFreesTheSlotAndTheLowestFreeSlotIsReusedClean)
{
    m_manager.Initialize(1);
    KyJob* a = m_manager.CreateRootJob();
    KyJob* b = m_manager.CreateRootJob();
    KyJob* c = m_manager.CreateJob(a);
    ASSERT_TRUE(a && b && c);
    // Jobs live side by side in one array and the lowest free slot is handed out first. With an
    // empty table, three calls in a row give neighbouring addresses.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);

    // Dirty b, run it and give it back.
    std::atomic<int32_t> runs{0};
    SetCounting(b, &runs);
    m_manager.Submit(b);
    m_manager.Wait(b);
    m_manager.Release(b);
    // Two jobs remain, a and c, with a gap between them where b was.
    EXPECT_EQ(KyJobThreadManager::GetJobsInUse(), 2);

    KyJob* again = m_manager.CreateRootJob();
    EXPECT_EQ(again, b);
    // A reused slot must show nothing of its earlier job: left-over function, parent or payload
    // would run or complete the wrong work, and the old count of -1 would make the new job look
    // finished.
    EXPECT_EQ(again->m_function, nullptr);
    EXPECT_EQ(again->m_parent, nullptr);
    EXPECT_EQ(again->m_unfinished.load(), 1);
    EXPECT_TRUE(std::all_of(again->m_payload, again->m_payload + KyJob::kPayloadSize,
                            [](uint8_t byte) { return byte == 0; }));

    KyJob* fresh = m_manager.CreateRootJob();
    EXPECT_EQ(fresh, a + 3) << "no freed slot below it";

    for (KyJob* job : {c, a, again, fresh})
    {
        // None of these four jobs was given a function. They must complete all the same, or the
        // waits below would not return.
        m_manager.Submit(job);
    }
    // Covers c as well, because c is a child of a; that is why c can be released without a wait of
    // its own.
    m_manager.Wait(a);
    m_manager.Wait(again);
    m_manager.Wait(fresh);
    m_manager.Release(c);
    m_manager.Release(a);
    m_manager.Release(a); // a second release frees nothing more
    m_manager.Release(nullptr);
    // Four jobs were in use. Releasing c and a leaves two, and neither the repeated release nor
    // the null one lowers the count further.
    EXPECT_EQ(KyJobThreadManager::GetJobsInUse(), 2);
    m_manager.Release(again);
    m_manager.Release(fresh);
    EXPECT_EQ(KyJobThreadManager::GetJobsInUse(), 0);
    // The table is empty again, so the next job gets the first slot.
    EXPECT_EQ(m_manager.CreateRootJob(), a);
    m_manager.Submit(a);
    m_manager.Wait(a);
    m_manager.Release(a);
}

TEST_F(KyJobThreadManagerTest, EightContextsRunEveryJobExactlyOnce)
{
    m_manager.Initialize(8);
    ASSERT_EQ(m_manager.GetWorkerCount(), 7);

    constexpr int kRounds = 100;
    // Static: a failed assertion returns while workers may still be running jobs.
    static std::atomic<int32_t> runs[KyJobThreadManager::kMaxJobs];
    KyJob* jobs[KyJobThreadManager::kMaxJobs];
    for (int round = 0; round < kRounds; ++round)
    {
        // Safe to reset without further locking, since the previous round waited for its root and
        // so for every child.
        for (auto& r : runs)
            r.store(0);
        // Alternate between resumed workers and jobs left to the waiting thread.
        if (round % 2 == 0)
            m_manager.ResumeWorkers();
        else
            m_manager.PauseWorkers();

        // The round must come out the same whether workers help or not: Wait has to finish the
        // jobs by itself when the workers are paused.
        KyJob* root = m_manager.CreateRootJob();
        ASSERT_NE(root, nullptr);
        SetCounting(root, &runs[0]);
        jobs[0] = root;
        for (int i = 1; i < KyJobThreadManager::kMaxJobs; ++i)
        {
            jobs[i] = m_manager.CreateJob(root);
            ASSERT_NE(jobs[i], nullptr);
            SetCounting(jobs[i], &runs[i]);
            m_manager.Submit(jobs[i]);
        }
        m_manager.Submit(root);
        // The root completes only after all 63 children, so one wait is enough before every job is
        // released.
        m_manager.Wait(root);
        for (KyJob* job : jobs)
            m_manager.Release(job);

        // A count of 0 means a job was lost between queues, a count of 2 that two threads took the
        // same one.
        for (int i = 0; i < KyJobThreadManager::kMaxJobs; ++i)
            ASSERT_EQ(runs[i].load(), 1) << "round " << round << " job " << i;
        ASSERT_EQ(KyJobThreadManager::GetJobsInUse(), 0);
    }
    m_manager.PauseWorkers();
}

// A pair of jobs that can only finish with a steal: the waiting thread runs
// the blocker (the newest job of its queue), which waits until the other job
// has run, and that job lies below it in the same queue, where only a worker
// can take it.
struct HandOffPayload
{
    // Shared by both jobs: 0 until the stolen job has run, 1 afterwards.
    std::atomic<int32_t>* stage;
    uint32_t* threadId;
    cpu_set_t* processors;  // where the stolen job's thread may run, when not null
};

void StolenJob(KyJob* job, void*)
{
    // The results are written before the stage is raised. The stage lives on the stack of
    // RunHandOff, which stays in Wait until this function has returned, so notify_all still has a
    // valid object.
    HandOffPayload* payload = job->GetPayload<HandOffPayload>();
    *payload->threadId = PlatformThread::GetCurrentThreadId();
    // A process id of 0 asks for the calling thread, so this reports the binding of whichever
    // thread runs the job.
    if (payload->processors != nullptr)
        sched_getaffinity(0, sizeof(cpu_set_t), payload->processors);
    payload->stage->store(1);
    payload->stage->notify_all();
}

void BlockerJob(KyJob* job, void*)
{
    HandOffPayload* payload = job->GetPayload<HandOffPayload>();
    // Blocks while the stage is 0 and returns at once if the stolen job has already raised it.
    payload->stage->wait(0);
}

// Runs one hand-off; returns the thread that ran the stolen job (and the
// processors it may run on, when asked).
uint32_t RunHandOff(KyJobThreadManager& manager, cpu_set_t* processors = nullptr)
{
    // Needs a worker that is awake or can be woken. With none, the waiting thread would sit in the
    // blocker for good.
    std::atomic<int32_t> stage{0};
    uint32_t thread = 0;
    KyJob* root = manager.CreateRootJob();
    KyJob* stolen = manager.CreateJob(root);
    KyJob* blocker = manager.CreateJob(root);
    EXPECT_TRUE(root && stolen && blocker);
    // A result of 0 stands for failed creation. The expectation above has already marked the test
    // as failed.
    if (!(root && stolen && blocker))
        return 0;
    stolen->m_function = &StolenJob;
    *stolen->GetPayload<HandOffPayload>() = {&stage, &thread, processors};
    blocker->m_function = &BlockerJob;
    *blocker->GetPayload<HandOffPayload>() = {&stage, &thread, nullptr};
    // The order decides who runs what. Thieves take the oldest job, so a worker gets the stolen
    // job first, while the waiting thread takes the newest: the root, then the blocker. With the
    // first two swapped, a worker could take the blocker and the waiting thread would run the
    // other job itself.
    manager.Submit(stolen);
    manager.Submit(blocker);
    manager.Submit(root);
    manager.Wait(root);
    for (KyJob* job : {blocker, stolen, root})
        manager.Release(job);
    // Read after Wait, when the stolen job has finished writing it.
    return thread;
}

// Workers are bound inside the set of processors the starting thread may use,
// so that a process kept to some processors keeps its workers there as well.
TEST_F(KyJobThreadManagerTest, WorkersAreBoundWithinTheProcessorsTheProcessMayUse)
{
    // The binding is kept as it was at the start, both to choose processors from and to restore at
    // the end.
    cpu_set_t original;
    CPU_ZERO(&original);
    ASSERT_EQ(sched_getaffinity(0, sizeof(original), &original), 0);
    std::vector<int> allowed;
    for (int processor = 0; processor < CPU_SETSIZE; ++processor)
    {
        if (CPU_ISSET(processor, &original))
            allowed.push_back(processor);
    }
    if (allowed.size() < 4)
        GTEST_SKIP() << "needs four processors";
    // The last three: a process free to use every processor binds its first
    // two workers to processors 1 and 2, which are not among them.
    const std::vector<int> kept(allowed.end() - 3, allowed.end());
    cpu_set_t keptSet;
    CPU_ZERO(&keptSet);
    for (const int processor : kept)
        CPU_SET(processor, &keptSet);
    // Restores the binding on each way out, a failed assertion included. It is created before the
    // binding is narrowed, so no return can slip in between.
    struct RestoreAffinity
    {
        cpu_set_t set;
        ~RestoreAffinity() { sched_setaffinity(0, sizeof(set), &set); }
    } restore{original};
    ASSERT_EQ(sched_setaffinity(0, sizeof(keptSet), &keptSet), 0);

    // The index counts through the allowed processors. If 0 to 7 are allowed, 5, 6 and 7 are kept:
    // index 0 gives 5, index 2 gives 7, and index 3 falls outside and gives 3.
    EXPECT_EQ(PlatformThread::GetAllowedProcessor(0), uint32_t(kept[0]));
    EXPECT_EQ(PlatformThread::GetAllowedProcessor(2), uint32_t(kept[2]));
    EXPECT_EQ(PlatformThread::GetAllowedProcessor(3), 3u);  // beyond the set: the index itself

    // Three processors are left, so -1 gives three contexts: the calling thread and two workers.
    m_manager.Initialize(-1);
    ASSERT_EQ(m_manager.GetWorkerCount(), 2);
    m_manager.ResumeWorkers();
    std::vector<uint32_t> workers;
    // The same worker may win the steal many times in a row, so the loop goes on until both were
    // seen, at most 100 times.
    for (int round = 0; round < 100 && workers.size() < 2; ++round)
    {
        cpu_set_t processors;
        CPU_ZERO(&processors);
        const uint32_t thread = RunHandOff(m_manager, &processors);
        if (std::find(workers.begin(), workers.end(), thread) == workers.end())
            workers.push_back(thread);
        // Exactly one processor means the worker is bound. If that one survives the intersection
        // with the kept set, it is bound to a permitted one.
        EXPECT_EQ(CPU_COUNT(&processors), 1) << "round " << round;
        CPU_AND(&processors, &processors, &keptSet);
        EXPECT_EQ(CPU_COUNT(&processors), 1) << "round " << round << ": a worker bound outside the kept processors";
    }
    EXPECT_FALSE(workers.empty());
    m_manager.PauseWorkers();
    m_manager.Shutdown();
}

TEST_F(KyJobThreadManagerTest, StealingNeverDrawsFromTheGamesSeededGenerator)
{
    KyRandNumManager* game = KyRandNumManager::GetInstance();
    constexpr uint32_t kSeed = 20240611;
    // A separate generator with the same seed supplies the numbers the shared one must still
    // produce after all the stealing.
    KyRandNumGenerator<KyRandomSeed> expected;
    expected.SetSeed(kSeed);
    game->SetSeed(kSeed);
    std::srand(kSeed);
    const int firstRand = std::rand();
    // Seeds again after the first number was noted, so the next rand() repeats it unless something
    // drew in between.
    std::srand(kSeed);

    m_manager.Initialize(4);
    ASSERT_EQ(m_manager.GetWorkerCount(), 3);
    for (int round = 0; round < 50; ++round)
    {
        // Each round cannot end without a steal, so the code that picks a queue to steal from has
        // certainly run.
        const uint32_t thread = RunHandOff(m_manager);
        ASSERT_NE(thread, 0u) << "round " << round;
        ASSERT_NE(thread, PlatformThread::GetCurrentThreadId()) << "round " << round << ": the job was not stolen";
    }
    // Stops the workers before the comparison, so none can draw while the outputs are checked.
    m_manager.Shutdown();

    // Has to come before the loop below, which draws numbers itself.
    EXPECT_EQ(game->GetDrawCount(), 0u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(game->NextUInt32(), expected.NextUInt32()) << "output " << i;
    EXPECT_EQ(std::rand(), firstRand) << "the C library's generator is not drawn from either";
}

// The scheduler's state of every thread of this process named like a job
// worker: 'S' while it sleeps, 'R' while it runs or waits for a processor.
std::vector<char> JobWorkerStates()
{
    // Linux lists each thread as a folder under /proc/self/task, with its name in "comm" and its
    // state in "stat".
    std::vector<char> states;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return states;
    while (const dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        const std::string folder = std::string("/proc/self/task/") + entry->d_name;
        std::string name;
        // A thread may end between the listing and this read. The name then stays empty and the
        // entry is skipped.
        std::getline(std::ifstream(folder + "/comm"), name);
        // With position 0, rfind tests for a prefix, so whatever follows the common part of the
        // name does not matter.
        if (name.rfind("KyJobWorker", 0) != 0)
            continue;
        std::string stat;
        std::getline(std::ifstream(folder + "/stat"), stat);
        // The name stands in parentheses and may contain one itself, hence the search from the
        // end. In "42 (KyJobWorker) S 1" the closing one is at 15 and the state at 17.
        const size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size())
            states.push_back(stat[close + 2]);
    }
    closedir(tasks);
    return states;
}

// Waits (without a deadline: the test program's time limit ends a worker that
// never sleeps) until count workers or more are found and all of them sleep.
bool WaitUntilWorkersSleep(size_t count)
{
    for (;;)
    {
        const std::vector<char> states = JobWorkerStates();
        // The size check is needed because all_of is true for an empty list, as when the workers
        // have not started yet.
        if (states.size() >= count && std::all_of(states.begin(), states.end(), [](char s) { return s == 'S'; }))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST_F(KyJobThreadManagerTest, IdleWorkersSleepUntilWorkArrivesAndAfterIt)
{
    // An empty list alone is normal before Initialize; the test is skipped only if the folder
    // cannot be read either.
    if (JobWorkerStates().empty() && access("/proc/self/task", R_OK) != 0)
        GTEST_SKIP() << "no /proc to read thread states from";
    m_manager.Initialize(4);
    ASSERT_EQ(m_manager.GetWorkerCount(), 3);
    // Resumed and idle: every worker sleeps rather than spins.
    ASSERT_TRUE(WaitUntilWorkersSleep(3));
    // A sleeping worker still wakes for work: the hand-off needs one.
    EXPECT_NE(RunHandOff(m_manager), PlatformThread::GetCurrentThreadId());
    ASSERT_TRUE(WaitUntilWorkersSleep(3));
    // Paused workers sleep too, and resumed ones take work again.
    m_manager.PauseWorkers();
    ASSERT_TRUE(WaitUntilWorkersSleep(3));
    m_manager.ResumeWorkers();
    EXPECT_NE(RunHandOff(m_manager), PlatformThread::GetCurrentThreadId());
}

// ---------------------------------------------------------------------------
// The work-stealing queue on its own.

TEST(KyJobQueueTest, OwnerTakesNewestFirstAndThievesOldestFirst)
{
    KyJobQueue queue;
    KyJob jobs[3];
    EXPECT_TRUE(queue.IsEmpty());
    // Taking from an empty queue gives null at both ends.
    EXPECT_EQ(queue.Pop(), nullptr);
    EXPECT_EQ(queue.Steal(), nullptr);

    for (KyJob& job : jobs)
        queue.Push(&job);
    // The thief's end gives the job pushed first, the owner's end the last one, so they meet in
    // the middle.
    EXPECT_EQ(queue.Steal(), &jobs[0]);
    EXPECT_EQ(queue.Pop(), &jobs[2]);
    EXPECT_EQ(queue.Pop(), &jobs[1]);
    EXPECT_EQ(queue.Pop(), nullptr);
    EXPECT_EQ(queue.Steal(), nullptr);
    EXPECT_TRUE(queue.IsEmpty());

    // Indexes keep counting past the ring's size.
    for (int i = 0; i < 3 * KyJobQueue::kCapacity; ++i)
    {
        queue.Push(&jobs[0]);
        queue.Push(&jobs[1]);
        ASSERT_EQ(queue.Steal(), &jobs[0]) << i;
        ASSERT_EQ(queue.Pop(), &jobs[1]) << i;
        ASSERT_EQ(queue.Pop(), nullptr) << i;
    }
}

TEST(KyJobQueueTest, LastJobContestedByOwnerAndThiefGoesToExactlyOne)
{
    constexpr int kIterations = 4000;
    KyJobQueue queue;
    KyJob job;
    // Bytes, not vector<bool>, whose packed bits could not be written by two threads at once. Each
    // thread writes one vector, and both are read after the join. Index 0 stays unused.
    std::vector<uint8_t> stolen(kIterations + 1, 0);
    std::vector<uint8_t> popped(kIterations + 1, 0);
    // Two meetings per iteration: after the push (both then race for the job)
    // and after both tried (before the next push). The barrier blocks rather
    // than spins, so the hand-overs stay quick on a busy machine.
    std::barrier meeting(2);

    std::thread thief([&] {
        for (int i = 1; i <= kIterations; ++i)
        {
            meeting.arrive_and_wait();
            // The second meeting follows the attempt, so the owner cannot push the next job while
            // this steal is still under way.
            stolen[i] = queue.Steal() == &job ? 1 : 0;
            meeting.arrive_and_wait();
        }
    });

    for (int i = 1; i <= kIterations; ++i)
    {
        queue.Push(&job);
        meeting.arrive_and_wait();
        // Vary the moment of the pop so that both orders and the true race occur.
        for (int spin = 0; spin < (i % 32) * 8; ++spin)
            asm volatile("" ::: "memory");
        popped[i] = queue.Pop() == &job ? 1 : 0;
        meeting.arrive_and_wait();
    }
    thief.join();

    int stolenCount = 0;
    for (int i = 1; i <= kIterations; ++i)
    {
        // A sum of 0 means the job was lost, 2 that both sides got it.
        ASSERT_EQ(stolen[i] + popped[i], 1) << "iteration " << i;
        stolenCount += stolen[i];
    }
    EXPECT_TRUE(queue.IsEmpty());
    // Recorded, not checked, because the split between the two sides depends on timing.
    RecordProperty("stolen", stolenCount);
}

TEST(KyJobQueueTest, OwnerAndTwoThievesTakeEveryJobExactlyOnce)
{
    constexpr int kRounds = 300;
    constexpr int kJobs = KyJobThreadManager::kMaxJobs;
    KyJobQueue queue;
    KyJob jobs[kJobs];
    std::atomic<int32_t> taken[kJobs];
    std::atomic<int32_t> remaining{0};
    std::atomic<bool> finished{false};

    auto take = [&](KyJob* job) {
        // The job's count is raised before the remainder falls. In the other order the owner could
        // see 0 remaining and check a count that is not there yet.
        taken[job - jobs].fetch_add(1);
        remaining.fetch_sub(1);
    };
    auto thiefLoop = [&] {
        // The thieves live through all rounds; between rounds they find the queue empty and yield.
        while (!finished.load())
        {
            if (KyJob* job = queue.Steal())
                take(job);
            else
                std::this_thread::yield();
        }
    };
    std::thread thieves[2] = {std::thread(thiefLoop), std::thread(thiefLoop)};

    // Ends the rounds early without leaving the function. A fatal assertion would return past the
    // joins, and destroying a running std::thread terminates the program.
    bool allOnce = true;
    for (int round = 0; round < kRounds && allOnce; ++round)
    {
        // Counts and remainder are set before the first push, because a thief may take a job the
        // moment it is queued.
        for (auto& t : taken)
            t.store(0);
        remaining.store(kJobs);
        for (int i = 0; i < kJobs; ++i)
        {
            queue.Push(&jobs[i]);
            if (i % 4 == 3) // the owner works while it fills the queue
                if (KyJob* job = queue.Pop())
                    take(job);
        }
        // An empty queue is not the end of the round: a thief may hold a job it has not counted
        // yet, so the loop watches the remainder.
        while (remaining.load() > 0)
        {
            if (KyJob* job = queue.Pop())
                take(job);
            else
                std::this_thread::yield();
        }
        for (int i = 0; i < kJobs; ++i)
        {
            EXPECT_EQ(taken[i].load(), 1) << "round " << round << " job " << i;
            allOnce = allOnce && taken[i].load() == 1;
        }
    }
    // Set before the joins, since the thieves leave their loop only when they see it.
    finished.store(true);
    for (std::thread& thief : thieves)
        thief.join();
}
