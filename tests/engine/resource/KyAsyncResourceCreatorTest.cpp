#include "engine/resource/KyAsyncResourceCreator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/KyEngineTestSupport.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "engine/core/KyThreadTestSupport.h"

namespace
{
using KyThreadTest::Latch;

// What the jobs did, in order, from every thread.
struct Journal
{
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(entry);
    }
    std::vector<std::string> Entries()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }

    std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

// Records Create, OnCreated and its destruction; optionally holds Create
// until released, signals when Create began, and advances the fake clock in OnCreated.
class RecordingJob : public KyAsyncResourceCreator::ResourceCreator
{
public:
    RecordingJob(Journal& journal, std::string tag) : m_journal(journal), m_tag(std::move(tag)) {}
    ~RecordingJob() override { m_journal.Add("~" + m_tag); }

    void Create(const char* name) override
    {
        m_createThread = std::this_thread::get_id();
        m_journal.Add("create " + m_tag + " " + name + " begin");
        if (m_started)
            m_started->Open();
        if (m_release)
            m_release->Wait();
        m_journal.Add("create " + m_tag + " end");
    }
    void OnCreated(const char* name) override
    {
        m_journal.Add("done " + m_tag + " " + name + (std::this_thread::get_id() == m_gameThread ? " game" : " other"));
        if (m_createThread == m_gameThread)
            m_journal.Add("create ran on the game thread");
        if (m_clock)
            m_clock->Advance(0.001);
        if (m_onCreated)
            m_onCreated();
    }
    void TickWhileRunning() override
    {
        ++m_ticks;
        if (m_onTick)
            m_onTick();
    }

    Journal& m_journal;
    std::string m_tag;
    std::thread::id m_gameThread = std::this_thread::get_id();
    std::thread::id m_createThread;
    Latch* m_started = nullptr;
    Latch* m_release = nullptr;
    KyFakeClock* m_clock = nullptr;
    std::function<void()> m_onCreated;
    std::function<void()> m_onTick;
    std::atomic<int> m_ticks{0};
};

const KyHash kDefault("Default");
const KyHash kNetwork("KyNetworkResourceCreatorQueue");

class KyAsyncResourceCreatorTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        m_creator->WaitUntilIdle();
        m_creator.reset();
    }

    // Runs updates until the queue is idle; the fake clock makes the waits instant.
    void Drain()
    {
        KyScopedFakeClock clock;
        m_creator->WaitUntilIdle();
    }

    // OnCreated calls so far.
    int Completions()
    {
        int n = 0;
        for (const std::string& entry : m_journal.Entries())
            n += entry.rfind("done ", 0) == 0 ? 1 : 0;
        return n;
    }

    Journal m_journal;
    std::unique_ptr<KyAsyncResourceCreator> m_creator = std::make_unique<KyAsyncResourceCreator>();
};

TEST_F(KyAsyncResourceCreatorTest, JobsOfOneQueueRunOneAtATimeAndCompleteInOrderOnTheGameThread)
{
    Latch started, release;
    RecordingJob* first = new RecordingJob(m_journal, "1");
    first->m_started = &started;
    first->m_release = &release;
    ASSERT_TRUE(m_creator->QueueTask(kDefault, first, "first.xml"));
    ASSERT_TRUE(m_creator->QueueTask(kDefault, new RecordingJob(m_journal, "2"), "second.xml"));
    ASSERT_TRUE(m_creator->QueueTask(kDefault, new RecordingJob(m_journal, "3"), nullptr));

    started.Wait();
    m_creator->Update();
    // The first job still runs: nothing else started, nothing completed.
    EXPECT_EQ(m_journal.Entries(), std::vector<std::string>{"create 1 first.xml begin"});
    EXPECT_GE(first->m_ticks.load(), 1);
    EXPECT_TRUE(m_creator->IsQueueBusy(kDefault));

    release.Open();
    Drain();
    EXPECT_FALSE(m_creator->IsQueueBusy(kDefault));

    std::vector<std::string> creates, completions;
    for (const std::string& entry : m_journal.Entries())
        (entry.rfind("create", 0) == 0 ? creates : completions).push_back(entry);
    EXPECT_EQ(creates, (std::vector<std::string>{"create 1 first.xml begin", "create 1 end",
                                                 "create 2 second.xml begin", "create 2 end",
                                                 "create 3  begin", "create 3 end"}));
    EXPECT_EQ(completions, (std::vector<std::string>{"done 1 first.xml game", "~1", "done 2 second.xml game", "~2",
                                                     "done 3  game", "~3"}));
}

TEST_F(KyAsyncResourceCreatorTest, QueuesRunInParallel)
{
    ASSERT_TRUE(m_creator->RegisterQueue(kNetwork, -1));
    EXPECT_TRUE(m_creator->HasQueue(kNetwork));

    Latch longStarted, releaseLong, networkStarted;
    RecordingJob* longJob = new RecordingJob(m_journal, "long");
    longJob->m_started = &longStarted;
    longJob->m_release = &releaseLong;
    RecordingJob* networkJob = new RecordingJob(m_journal, "net");
    networkJob->m_started = &networkStarted;

    ASSERT_TRUE(m_creator->QueueTask(kDefault, longJob, "long"));
    longStarted.Wait();
    ASSERT_TRUE(m_creator->QueueTask(kNetwork, networkJob, "net"));
    // Would never return if the network queue waited for the default queue.
    networkStarted.Wait();
    releaseLong.Open();
    Drain();
    EXPECT_FALSE(m_creator->IsQueueBusy(kDefault));
    EXPECT_FALSE(m_creator->IsQueueBusy(kNetwork));
}

TEST_F(KyAsyncResourceCreatorTest, RefusedJobsAreDestroyedWithoutRunning)
{
    EXPECT_FALSE(m_creator->QueueTask(KyHash("NeverRegistered"), new RecordingJob(m_journal, "lost"), "x"));
    EXPECT_EQ(m_journal.Entries(), std::vector<std::string>{"~lost"});
    EXPECT_FALSE(m_creator->QueueTask(kDefault, nullptr, "x"));
    EXPECT_FALSE(m_creator->IsQueueBusy(KyHash("NeverRegistered")));
    EXPECT_FALSE(m_creator->HasQueue(KyHash("NeverRegistered")));
}

TEST_F(KyAsyncResourceCreatorTest, RegisteringATakenNameFailsWithItsHashAndKeepsTheQueue)
{
    KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~0ull);
    KyCapturingLogListener log;
    EXPECT_EQ(m_creator->GetDefaultQueue(), kDefault);
    EXPECT_FALSE(m_creator->RegisterQueue(kDefault, -1));

    char expected[64];
    std::snprintf(expected, sizeof(expected), "Task queue with name hash 0x%x already exists.", kDefault.GetValue());
    ASSERT_EQ(log.Count(expected), 1);
    for (const KyCapturingLogListener::Line& line : log.m_lines)
        if (line.text == expected)
        {
            EXPECT_EQ(line.level, kLogError);
            EXPECT_EQ(line.channel, "Default");
        }

    // The existing queue still serves.
    ASSERT_TRUE(m_creator->QueueTask(kDefault, new RecordingJob(m_journal, "a"), "a"));
    Drain();
    EXPECT_EQ(m_journal.Entries().back(), "~a");
}

TEST_F(KyAsyncResourceCreatorTest, QueueStaysBusyUntilOnCreatedHasReturned)
{
    Latch started, release;
    RecordingJob* job = new RecordingJob(m_journal, "a");
    job->m_started = &started;
    job->m_release = &release;
    bool busyDuringCompletion = false;
    bool completed = false;
    job->m_onCreated = [&] {
        busyDuringCompletion = m_creator->IsQueueBusy(kDefault);
        completed = true;
    };
    ASSERT_TRUE(m_creator->QueueTask(kDefault, job, "a"));
    started.Wait();
    EXPECT_TRUE(m_creator->IsQueueBusy(kDefault));
    release.Open();

    // Create has returned (or is about to); until the game thread completes the job the queue is busy.
    while (!completed)
    {
        EXPECT_TRUE(m_creator->IsQueueBusy(kDefault));
        m_creator->Update();
        std::this_thread::yield();
    }
    EXPECT_TRUE(busyDuringCompletion);
    EXPECT_FALSE(m_creator->IsQueueBusy(kDefault));
}

TEST_F(KyAsyncResourceCreatorTest, CompletionsAreBudgetedPerUpdate)
{
    KyScopedFakeClock clock;
    for (int i = 0; i < 20; ++i)
    {
        RecordingJob* job = new RecordingJob(m_journal, std::to_string(i));
        job->m_clock = &clock.Get();
        ASSERT_TRUE(m_creator->QueueTask(kDefault, job, "timed"));
    }
    // A last job that holds the queue: once it runs, the twenty are all finished.
    Latch started, release;
    RecordingJob* holder = new RecordingJob(m_journal, "holder");
    holder->m_started = &started;
    holder->m_release = &release;
    // Work queued from the tick of a running job lands behind it without blocking the game thread.
    holder->m_onTick = [&] {
        if (holder->m_ticks == 1)
            m_creator->QueueTask(kDefault, new RecordingJob(m_journal, "from-tick"), "tick");
    };
    ASSERT_TRUE(m_creator->QueueTask(kDefault, holder, "holder"));
    started.Wait();

    m_creator->Update();
    const int first = Completions();
    EXPECT_TRUE(first == 10 || first == 11) << first;
    m_creator->Update();
    EXPECT_EQ(Completions(), 20);

    release.Open();
    m_creator->WaitUntilIdle();
    EXPECT_EQ(Completions(), 22);
    EXPECT_EQ(m_journal.Entries().back(), "~from-tick");
}

// Lockstep for the life of the scope.
struct ScopedLockstep
{
    ScopedLockstep() { KyAsyncResourceCreator::SetLockstep(true); }
    ~ScopedLockstep() { KyAsyncResourceCreator::SetLockstep(false); }
};

// A queue name that sorts before the given one (queues are kept in hash order).
KyHash NameBefore(KyHash other)
{
    for (int i = 0;; ++i)
    {
        const std::string name = "Earlier" + std::to_string(i);
        if (KyHash(name.c_str()) < other)
            return KyHash(name.c_str());
    }
}

// A queue registered while an update walks the queues (from a completion or a
// running job's tick) sorts in ahead of the queue being served; it joins from
// the next update and the walk serves every other queue once.
TEST_F(KyAsyncResourceCreatorTest, QueuesRegisteredDuringAnUpdateJoinFromTheNextOne)
{
    KyScopedFakeClock clock;
    const KyHash fromCompletion = NameBefore(kDefault);
    const KyHash fromTick = NameBefore(fromCompletion);
    for (int i = 0; i < 20; ++i)
    {
        RecordingJob* job = new RecordingJob(m_journal, std::to_string(i));
        job->m_clock = &clock.Get();
        if (i == 0)
        {
            job->m_onCreated = [&] { EXPECT_TRUE(m_creator->RegisterQueue(fromCompletion)); };
        }
        ASSERT_TRUE(m_creator->QueueTask(kDefault, job, "timed"));
    }
    // A job that holds the queue, ticking while it runs.
    Latch started, release;
    RecordingJob* holder = new RecordingJob(m_journal, "holder");
    holder->m_started = &started;
    holder->m_release = &release;
    holder->m_onTick = [&] {
        if (holder->m_ticks == 2)
        {
            EXPECT_TRUE(m_creator->RegisterQueue(fromTick));
        }
    };
    ASSERT_TRUE(m_creator->QueueTask(kDefault, holder, "holder"));
    started.Wait();

    // One budget's worth of completions, not two.
    m_creator->Update();
    EXPECT_TRUE(m_creator->HasQueue(fromCompletion));
    const int first = Completions();
    EXPECT_TRUE(first == 10 || first == 11) << first;
    // One tick of the running job per update.
    EXPECT_EQ(holder->m_ticks.load(), 1);
    m_creator->Update();
    EXPECT_TRUE(m_creator->HasQueue(fromTick));
    EXPECT_EQ(holder->m_ticks.load(), 2);
    EXPECT_EQ(Completions(), 20);

    // The new queues serve from then on.
    ASSERT_TRUE(m_creator->QueueTask(fromTick, new RecordingJob(m_journal, "late"), "late"));
    release.Open();
    m_creator->WaitUntilIdle();
    EXPECT_EQ(Completions(), 22);
}

TEST_F(KyAsyncResourceCreatorTest, WaitUntilIdleReturnsAtOnceWhenNothingIsQueued)
{
    KyScopedFakeClock clock;
    m_creator->WaitUntilIdle();
    EXPECT_TRUE(clock.Get().m_sleeps.empty());
}

TEST_F(KyAsyncResourceCreatorTest, WaitUntilIdleFromACompletionDoesNotWaitForItself)
{
    KyScopedFakeClock clock;
    RecordingJob* outer = new RecordingJob(m_journal, "outer");
    outer->m_onCreated = [&] {
        m_creator->QueueTask(kDefault, new RecordingJob(m_journal, "inner"), "inner");
        m_creator->WaitUntilIdle();
        m_journal.Add("outer waited");
    };
    ASSERT_TRUE(m_creator->QueueTask(kDefault, outer, "outer"));
    m_creator->WaitUntilIdle();
    const std::vector<std::string> entries = m_journal.Entries();
    const auto innerDone = std::find(entries.begin(), entries.end(), "done inner inner game");
    const auto waited = std::find(entries.begin(), entries.end(), "outer waited");
    ASSERT_NE(innerDone, entries.end());
    ASSERT_NE(waited, entries.end());
    EXPECT_LT(innerDone, waited);
}
} // namespace

// In lockstep an update does not return before the jobs queued ahead of it
// have run and completed, however long their work takes: a job that goes on
// working until it has been ticked three times, and twenty finished jobs whose
// completions together overrun the time budget, are all completed by one
// update each.
TEST_F(KyAsyncResourceCreatorTest, InLockstepAnUpdateCompletesEveryJobQueuedBeforeIt)
{
    const ScopedLockstep lockstep;
    KyScopedFakeClock clock;
    struct Case
    {
        const char* what;
        int jobs;
        int ticksNeeded;
    };
    const Case cases[] = {
        {"a job still working after the update began", 1, 3},
        {"more completions than the budget allows", 20, 0},
    };
    std::vector<std::unique_ptr<Latch>> latches;
    int completed = 0;
    for (const Case& c : cases)
    {
        for (int i = 0; i < c.jobs; ++i)
        {
            RecordingJob* job = new RecordingJob(m_journal, std::string(c.what) + std::to_string(i));
            job->m_clock = &clock.Get();
            if (c.ticksNeeded > 0)
            {
                latches.push_back(std::make_unique<Latch>());
                Latch* ticked = latches.back().get();
                job->m_release = ticked;
                job->m_onTick = [job, ticked, needed = c.ticksNeeded] {
                    if (job->m_ticks >= needed)
                        ticked->Open();
                };
            }
            ASSERT_TRUE(m_creator->QueueTask(kDefault, job, "lockstep"));
        }
        m_creator->Update();
        completed += c.jobs;
        EXPECT_EQ(Completions(), completed) << c.what;
        EXPECT_FALSE(m_creator->IsQueueBusy(kDefault)) << c.what;
    }
}

// An update serves every queue registered before it, once each and in
// ascending order of the queues' name hashes, however many there are (more
// than a program usually registers, and than an update keeps on its own
// stack): in lockstep one update completes a job queued on each of them,
// the queues' completions in that order.
TEST_F(KyAsyncResourceCreatorTest, AnUpdateServesEveryQueueOnceInAscendingHashOrder)
{
    const ScopedLockstep lockstep;
    KyScopedFakeClock clock;
    const int counts[] = {3, 40};
    int completed = 0;
    for (const int count : counts)
    {
        std::vector<std::pair<KyHash, std::string>> queues;
        for (int i = 0; i < count; ++i)
        {
            const std::string name = "Queue" + std::to_string(count) + "_" + std::to_string(i);
            ASSERT_TRUE(m_creator->RegisterQueue(KyHash(name.c_str()))) << name;
            queues.emplace_back(KyHash(name.c_str()), name);
        }
        for (const auto& [hash, name] : queues)
            ASSERT_TRUE(m_creator->QueueTask(hash, new RecordingJob(m_journal, name), "each"));
        m_creator->Update();
        completed += count;
        EXPECT_EQ(Completions(), completed) << count << " queues";

        std::sort(queues.begin(), queues.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> expected;
        for (const auto& queue : queues)
            expected.push_back("done " + queue.second + " each game");
        std::vector<std::string> done;
        for (const std::string& entry : m_journal.Entries())
            if (entry.rfind("done Queue" + std::to_string(count) + "_", 0) == 0)
                done.push_back(entry);
        EXPECT_EQ(done, expected) << count << " queues";
    }
}
