#include "engine/core/KyJobThreadManager.h"

#include <algorithm>
#include <cassert>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/core/KyLog.h"
#include "engine/core/PlatformThread.h"

class KyJobThreadContext
{
public:
    KyJobThreadContext() : m_thread(nullptr), m_stop(0), m_pause(0), m_queueIndex(-1) {}
    ~KyJobThreadContext() { delete m_thread; }

    KyJobThreadContext(const KyJobThreadContext&) = delete;
    KyJobThreadContext& operator=(const KyJobThreadContext&) = delete;

    PlatformThread* m_thread;        // null for the initialising thread
    // The stop and a resume change them under the idle lock, so that a
    // sleeping worker cannot miss the change (a pause needs no wake); the
    // worker reads them without it between jobs.
    std::atomic<uint8_t> m_stop;
    std::atomic<uint8_t> m_pause;
    KyJobQueue m_queue;
    int32_t m_queueIndex;            // index in the process-wide queue list
};

namespace
{
// The job table. Its mask and counters are changed only by the initialising thread.
KyJob s_jobs[KyJobThreadManager::kMaxJobs];
uint64_t s_jobMask = 0;
int32_t s_jobsInUse = 0;
int32_t s_jobsPeak = 0;

// Every context's queue, so that idle contexts can steal.
std::atomic<KyJobQueue*> s_queues[KyJobThreadManager::kMaxContexts];
int32_t s_queueCount = 0;
// The highest queue index that has received a job; -1 before the first submission.
std::atomic<int32_t> s_highestQueue(-1);

uint32_t s_initThreadId = 0;
std::atomic<uint64_t> s_jobsRunOnWorkers(0);
thread_local KyJobThreadContext* t_context = nullptr;

// Idle workers sleep until work arrives. s_queuedJobs counts the jobs submitted
// to a queue and not yet taken from one; a worker sleeps only while it is 0
// (or while it is paused). s_sleepers counts the sleeping workers that are not
// paused and that no wake has claimed yet. A submitter raises the job count
// before it reads s_sleepers, and a worker counts itself a sleeper before it
// reads the job count, both sequentially consistent: either the submitter sees
// the sleeper and wakes it under the lock, or the worker sees the job and does
// not sleep. A wake claims every counted sleeper at once (s_sleepers back to 0,
// a new s_wakeEpoch), so that a burst of submissions wakes the workers once.
std::atomic<int32_t> s_queuedJobs(0);
std::atomic<int32_t> s_sleepers(0);
uint64_t s_wakeEpoch = 0; // guarded by s_idleLock
// Never destroyed: an exit() from under the program (a library's) runs the
// static destructors while workers may still wait on them, and destroying a
// condition that a thread waits on blocks for ever.
std::mutex& s_idleLock = *new std::mutex;
std::condition_variable& s_idleWake = *new std::condition_variable;

// How long an idle worker keeps looking for queued work before it sleeps.
constexpr std::chrono::microseconds kIdleSpin(200);

// True when work was queued within the idle spin (and the worker is neither
// paused nor stopped meanwhile).
bool WaitBrieflyForWork(KyJobThreadContext* context)
{
    const auto end = std::chrono::steady_clock::now() + kIdleSpin;
    do
    {
        std::this_thread::yield();
        if (context->m_stop.load() != 0 || context->m_pause.load() != 0)
            return false;
        if (s_queuedJobs.load() > 0)
            return true;
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

void WakeSleepers()
{
    if (s_sleepers.load() == 0)
        return;
    {
        // Under the lock, every counted sleeper is inside its wait.
        std::lock_guard<std::mutex> lock(s_idleLock);
        if (s_sleepers.load() == 0)
            return;
        s_sleepers.store(0);
        ++s_wakeEpoch;
    }
    s_idleWake.notify_all();
}

// Victims are picked with a cheap per-thread generator. The game's seeded
// generator must not be drawn from here: its sequence has to stay the same on
// every peer, and workers draw at unpredictable times.
thread_local uint32_t t_victimRandom = 0;

uint32_t NextVictimRandom()
{
    uint32_t x = t_victimRandom;
    if (x == 0)
        x = (PlatformThread::GetCurrentThreadId() * 2654435761u) | 1u;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    t_victimRandom = x;
    return x;
}

enum TakeResult
{
    kTakeFound,
    kTakeNothingQueued, // no queue has received work yet
    kTakeStealFailed,   // the victim was our own queue, empty, or another thief won
};

TakeResult TakeJobFor(KyJobThreadContext* context, KyJob** job)
{
    *job = context->m_queue.Pop();
    if (*job != nullptr)
    {
        s_queuedJobs.fetch_sub(1);
        return kTakeFound;
    }

    const int32_t highest = s_highestQueue.load();
    if (highest < 0)
        return kTakeNothingQueued;

    const int32_t victim = int32_t(NextVictimRandom() % uint32_t(highest + 1));
    if (victim == context->m_queueIndex)
        return kTakeStealFailed;
    KyJobQueue* queue = s_queues[victim].load();
    if (queue == nullptr)
        return kTakeStealFailed;
    *job = queue->Steal();
    if (*job == nullptr)
        return kTakeStealFailed;
    s_queuedJobs.fetch_sub(1);
    return kTakeFound;
}

void AddQueue(KyJobThreadContext* context)
{
    context->m_queueIndex = s_queueCount;
    s_queues[s_queueCount].store(&context->m_queue);
    ++s_queueCount;
}
} // namespace

// ---------------------------------------------------------------------------
// KyJobQueue

KyJobQueue::KyJobQueue() : m_threadId(0), m_top(0), m_bottom(0)
{
    for (std::atomic<KyJob*>& slot : m_ring)
        slot.store(nullptr, std::memory_order_relaxed);
}

void KyJobQueue::Push(KyJob* job)
{
    const int64_t bottom = m_bottom.load(std::memory_order_relaxed);
    m_ring[bottom & kMask].store(job, std::memory_order_relaxed);
    // Publishes the slot to thieves that read the new bottom.
    m_bottom.store(bottom + 1, std::memory_order_release);
}

KyJob* KyJobQueue::Pop()
{
    const int64_t bottom = m_bottom.load(std::memory_order_relaxed) - 1;
    // Full barrier between publishing the new bottom and reading top: a thief
    // either sees the lowered bottom or the owner sees the thief's new top.
    m_bottom.store(bottom, std::memory_order_seq_cst);
    int64_t top = m_top.load(std::memory_order_seq_cst);

    if (top > bottom)
    {
        // Empty.
        m_bottom.store(top, std::memory_order_relaxed);
        return nullptr;
    }

    KyJob* job = m_ring[bottom & kMask].load(std::memory_order_relaxed);
    if (top < bottom)
        return job;

    // The last job: a thief may be claiming it at the same moment. Whoever moves
    // top first owns it.
    const int64_t expected = top;
    const bool won = m_top.compare_exchange_strong(top, expected + 1, std::memory_order_seq_cst,
                                                   std::memory_order_relaxed);
    m_bottom.store(expected + 1, std::memory_order_relaxed);
    return won ? job : nullptr;
}

KyJob* KyJobQueue::Steal()
{
    int64_t top = m_top.load(std::memory_order_seq_cst);
    const int64_t bottom = m_bottom.load(std::memory_order_seq_cst);
    if (top >= bottom)
        return nullptr;

    KyJob* job = m_ring[top & kMask].load(std::memory_order_relaxed);
    const int64_t expected = top;
    if (!m_top.compare_exchange_strong(top, expected + 1, std::memory_order_seq_cst,
                                       std::memory_order_relaxed))
        return nullptr;
    return job;
}

bool KyJobQueue::IsEmpty() const
{
    return m_bottom.load() <= m_top.load();
}

// ---------------------------------------------------------------------------
// KyJobThreadManager

KyJobThreadManager::KyJobThreadManager()
    : m_workerCount(0), m_workerContexts(nullptr), m_initContext(nullptr)
{
}

KyJobThreadManager::~KyJobThreadManager()
{
    Shutdown();
}

void KyJobThreadManager::Initialize(int32_t contextCount)
{
    if (m_initContext != nullptr)
        return;

    s_initThreadId = PlatformThread::GetCurrentThreadId();
    s_jobMask = 0;
    s_jobsInUse = 0;
    s_jobsPeak = 0;
    s_highestQueue.store(-1);
    s_queuedJobs.store(0);
    s_queueCount = 0;
    for (std::atomic<KyJobQueue*>& queue : s_queues)
        queue.store(nullptr);

    int32_t contexts = contextCount;
    if (contexts < 0)
        contexts = int32_t(std::min<uint32_t>(kMaxContexts, std::max<uint32_t>(1, PlatformThread::GetProcessorCount())));
    contexts = std::clamp(contexts, 1, kMaxContexts);

    m_initContext = new KyJobThreadContext();
    AddQueue(m_initContext);
    m_initContext->m_queue.m_threadId.store(s_initThreadId);
    t_context = m_initContext;

    m_workerCount = 0;
    m_workerContexts = new KyJobThreadContext*[kMaxContexts - 1]();
    for (int32_t i = 0; i < contexts - 1; ++i)
    {
        KyJobThreadContext* context = new KyJobThreadContext();
        context->m_thread = new PlatformThread();
        AddQueue(context);
        if (!context->m_thread->Create(kWorkerStackSize, &KyJobThreadManager::WorkerLoop, context))
        {
            KyLog(kLogError, g_logChannelDefault, "KyJobThreadManager::Initialize",
                  "Failed to create job worker %d", i);
            --s_queueCount;
            s_queues[s_queueCount].store(nullptr);
            delete context;
            break;
        }
        char name[PlatformThread::kMaxNameLength + 1];
        std::snprintf(name, sizeof(name), "KyJobWorker%d", i + 1);
        context->m_thread->SetName(name);
        context->m_thread->SetPriority(2);
        // Worker i goes to processor i + 1 of those the process may use (the
        // first stays the initialising thread's), so that a process kept to
        // some processors does not put its workers on the others. A refusal
        // leaves the worker unpinned.
        context->m_thread->SetAffinity(PlatformThread::GetAllowedProcessor(uint32_t(i + 1)));
        m_workerContexts[i] = context;
        ++m_workerCount;
        context->m_thread->Start();
    }
}

void KyJobThreadManager::Shutdown()
{
    if (m_initContext == nullptr)
        return;

    for (int32_t i = 0; i < m_workerCount; ++i)
    {
        KyJobThreadContext* context = m_workerContexts[i];
        {
            std::lock_guard<std::mutex> lock(s_idleLock);
            context->m_stop.store(1);
            context->m_pause.store(0);
        }
        s_idleWake.notify_all();
        context->m_thread->Join();
    }
    for (int32_t i = 0; i < m_workerCount; ++i)
    {
        KyJobThreadContext* context = m_workerContexts[i];
        s_queues[context->m_queueIndex].store(nullptr);
        delete context;
    }
    delete[] m_workerContexts;
    m_workerContexts = nullptr;
    m_workerCount = 0;

    s_queues[m_initContext->m_queueIndex].store(nullptr);
    if (t_context == m_initContext)
        t_context = nullptr;
    delete m_initContext;
    m_initContext = nullptr;
    s_queueCount = 0;
    s_highestQueue.store(-1);
}

KyJob* KyJobThreadManager::AllocateJob(KyJob* parent)
{
    // The table is not locked: only the initialising thread may create jobs.
    assert(s_initThreadId == 0 || s_initThreadId == PlatformThread::GetCurrentThreadId());
    if (s_jobMask == ~uint64_t(0))
        return nullptr;

    const int slot = std::countr_zero(~s_jobMask);
    s_jobMask |= uint64_t(1) << slot;
    ++s_jobsInUse;
    s_jobsPeak = std::max(s_jobsPeak, s_jobsInUse);

    KyJob* job = &s_jobs[slot];
    std::memset(job->m_payload, 0, sizeof(job->m_payload));
    job->m_parent = parent;
    job->m_function = nullptr;
    job->m_unfinished.exchange(1);
    return job;
}

KyJob* KyJobThreadManager::CreateJob(KyJob* parent)
{
    // The parent counts the child before the search, so that it cannot complete
    // while its child is being set up.
    if (parent != nullptr)
        parent->m_unfinished.fetch_add(1);

    KyJob* job = AllocateJob(parent);
    if (job == nullptr)
    {
        // Take the count back, or a waiter on the parent would wait for a child
        // that does not exist.
        if (parent != nullptr)
            CompleteJob(parent);
        KyLog(kLogError, g_logChannelDefault, "KyJobThreadManager::CreateJob", "Failed to allocate job");
    }
    return job;
}

KyJob* KyJobThreadManager::CreateRootJob()
{
    return AllocateJob(nullptr);
}

void KyJobThreadManager::CompleteJob(KyJob* job)
{
    if (job->m_unfinished.fetch_sub(1) == 1)
    {
        // The job and all its children are done: tell the parent first, then
        // mark the job complete (-1).
        if (job->m_parent != nullptr)
            CompleteJob(job->m_parent);
        job->m_unfinished.fetch_sub(1);
    }
}

void KyJobThreadManager::RunJob(KyJob* job)
{
    if (job->m_function != nullptr)
        job->m_function(job, nullptr);
    CompleteJob(job);
}

void KyJobThreadManager::Submit(KyJob* job)
{
    if (job == nullptr)
        return;

    KyJobThreadContext* context = t_context;
    if (context == nullptr)
    {
        // A thread outside the job system has no queue: the job runs right here.
        RunJob(job);
        return;
    }

    int32_t highest = s_highestQueue.load();
    while (highest < context->m_queueIndex &&
           !s_highestQueue.compare_exchange_weak(highest, context->m_queueIndex))
    {
    }
    // Counted before the push, so that the count never falls below zero when a
    // thief takes the job at once; a worker woken a moment early finds it a
    // moment later.
    s_queuedJobs.fetch_add(1);
    context->m_queue.Push(job);
    WakeSleepers();
}

void KyJobThreadManager::Wait(KyJob* job)
{
    if (job == nullptr)
        return;

    KyJobThreadContext* context = t_context;
    while (job->m_unfinished.load() >= 0)
    {
        if (context == nullptr)
        {
            std::this_thread::yield();
            continue;
        }
        KyJob* found = nullptr;
        switch (TakeJobFor(context, &found))
        {
        case kTakeFound:
            RunJob(found);
            break;
        case kTakeStealFailed:
            std::this_thread::yield();
            std::this_thread::yield();
            break;
        case kTakeNothingQueued:
            std::this_thread::yield();
            break;
        }
    }
}

void KyJobThreadManager::Release(KyJob* job)
{
    if (job == nullptr)
        return;

    while (job->m_unfinished.load() >= 0)
        std::this_thread::yield();

    assert(s_initThreadId == 0 || s_initThreadId == PlatformThread::GetCurrentThreadId());
    const uintptr_t address = reinterpret_cast<uintptr_t>(job);
    const uintptr_t first = reinterpret_cast<uintptr_t>(&s_jobs[0]);
    if (address < first || address >= first + sizeof(s_jobs))
        return;
    const uint64_t bit = uint64_t(1) << ((address - first) / sizeof(KyJob));
    if ((s_jobMask & bit) != 0)
    {
        s_jobMask &= ~bit;
        --s_jobsInUse;
    }
}

void KyJobThreadManager::ResumeWorkers()
{
    {
        std::lock_guard<std::mutex> lock(s_idleLock);
        for (int32_t i = 0; i < m_workerCount; ++i)
            m_workerContexts[i]->m_pause.store(0);
    }
    // Workers that slept paused wake: with work queued they take it, without
    // they sleep on as workers that submissions wake.
    s_idleWake.notify_all();
}

void KyJobThreadManager::PauseWorkers()
{
    for (int32_t i = 0; i < m_workerCount; ++i)
        m_workerContexts[i]->m_pause.store(1);
}

int32_t KyJobThreadManager::GetJobsInUse()
{
    return s_jobsInUse;
}

uint64_t KyJobThreadManager::GetJobsRunOnWorkers()
{
    return s_jobsRunOnWorkers.load(std::memory_order_relaxed);
}

int32_t KyJobThreadManager::GetPeakJobsInUse()
{
    return s_jobsPeak;
}

void KyJobThreadManager::WorkerLoop(void* argument)
{
    KyJobThreadContext* context = static_cast<KyJobThreadContext*>(argument);
    t_context = context;
    context->m_queue.m_threadId.store(PlatformThread::GetCurrentThreadId());

    while (context->m_stop.load() == 0)
    {
        if (context->m_pause.load() == 0 && s_queuedJobs.load() > 0)
        {
            // Work is queued somewhere: take it, or yield while another
            // context takes it.
            KyJob* job = nullptr;
            const TakeResult result = TakeJobFor(context, &job);
            if (result == kTakeFound)
            {
                RunJob(job);
                s_jobsRunOnWorkers.fetch_add(1, std::memory_order_relaxed);
            }
            else
                std::this_thread::yield();
            continue;
        }
        // Nothing queued: look again for a short while before sleeping, as
        // jobs come in bursts (a resume, then the section's submissions), and
        // a sleeping worker takes long to wake on a busy machine.
        if (context->m_pause.load() == 0 && WaitBrieflyForWork(context))
            continue;
        // Paused, or still nothing queued: sleep until a submission, a resume
        // or the stop. Only a worker that may take work counts as a sleeper,
        // so that submissions while the workers are paused wake nobody; a
        // resume wakes every sleeper. Whatever woke it, the worker looks for
        // work (and spins briefly) before it sleeps again.
        std::unique_lock<std::mutex> lock(s_idleLock);
        if (context->m_stop.load() != 0)
            break;
        const bool paused = context->m_pause.load() != 0;
        if (paused)
        {
            s_idleWake.wait(lock);
            continue;
        }
        s_sleepers.fetch_add(1);
        if (s_queuedJobs.load() > 0)
        {
            s_sleepers.fetch_sub(1);
            continue;
        }
        const uint64_t epoch = s_wakeEpoch;
        s_idleWake.wait(lock);
        // Woken by anything but a submission's wake (a resume, the stop, a
        // spurious wake-up), the worker still counts itself: it takes itself
        // off the count.
        if (s_wakeEpoch == epoch)
            s_sleepers.fetch_sub(1);
    }
    t_context = nullptr;
}
