#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

#include "engine/core/KySingleton.h"

struct KyJob;
// One per participating thread (the initialising thread and each worker): its
// queue, its worker thread and the flags that stop and pause it.
class KyJobThreadContext;

// Called as function(job, nullptr) on whichever context runs the job; the job's
// data is in its payload.
typedef void (*KyJobFunction)(KyJob* job, void* unused);

// A small unit of work. Jobs live in the manager's fixed table of 64; creating,
// queueing and running them never allocates.
struct KyJob
{
    static constexpr uint32_t kPayloadSize = 116;

    KyJobFunction m_function;  // null: no work of its own
    KyJob* m_parent;           // the job that waits for this one, or null
    alignas(8) uint8_t m_payload[kPayloadSize]; // the caller's data, zeroed at creation
    // 1 for the job itself plus 1 per unfinished child; -1 once the job and its
    // children are complete.
    std::atomic<int32_t> m_unfinished;

    bool IsComplete() const { return m_unfinished.load() < 0; }

    // The payload seen as a record of the caller's.
    template <class T>
    T* GetPayload()
    {
        static_assert(sizeof(T) <= kPayloadSize, "job payload is 116 bytes");
        static_assert(alignof(T) <= 8, "job payload is 8-byte aligned");
        static_assert(std::is_trivially_copyable_v<T>, "job payload holds plain data");
        return reinterpret_cast<T*>(m_payload);
    }
};
// Function pointer, parent pointer, the 116-byte payload and the 32-bit count:
// 136 bytes with 64-bit pointers (the payload keeps its size, the pointers grow).
static_assert(sizeof(KyJob) == 136, "KyJob layout changed");

// The per-context work-stealing deque (Chase-Lev). The owner pushes and pops at
// the bottom; other contexts steal from the top.
class KyJobQueue
{
public:
    static constexpr int64_t kCapacity = 1024;
    static constexpr int64_t kMask = kCapacity - 1;

    KyJobQueue();

    void Push(KyJob* job);   // owner only
    KyJob* Pop();            // owner only; null when empty or a thief took the last job
    KyJob* Steal();          // any thread; null when empty or another claim won
    bool IsEmpty() const;    // a snapshot

    std::atomic<uint32_t> m_threadId; // the owning thread

private:
    alignas(64) std::atomic<int64_t> m_top;    // changed only by compare-exchange
    alignas(64) std::atomic<int64_t> m_bottom; // written only by the owner
    alignas(64) std::atomic<KyJob*> m_ring[kCapacity];
};

// Runs small jobs on up to eight contexts: the thread that initialised it and up
// to seven workers. Jobs are created, submitted, waited for and released only by
// the initialising thread; job functions run on any context and create no jobs.
// Workers take queued jobs, their own or stolen from other contexts' queues,
// and sleep while nothing is queued or while they are paused; a submission or
// a resume with work queued wakes them.
class KyJobThreadManager : public KySingleton<KyJobThreadManager>
{
public:
    static constexpr int32_t kMaxContexts = 8;
    static constexpr int32_t kMaxJobs = 64;
    static constexpr uint32_t kWorkerStackSize = 0x40000;

    KyJobThreadManager();
    virtual ~KyJobThreadManager();

    // Starts the workers. contextCount < 0 takes min(8, processors); other values
    // are clamped to 1..8 (1 = no workers: jobs run inside Wait).
    void Initialize(int32_t contextCount = -1);
    void Shutdown();

    KyJob* CreateJob(KyJob* parent); // null (and an error) when all 64 are in use
    KyJob* CreateRootJob();          // null when all 64 are in use
    void Submit(KyJob* job);
    void Wait(KyJob* job);           // runs jobs on this thread until the job is complete
    void Release(KyJob* job);        // waits without working, then frees the slot
    void ResumeWorkers();
    void PauseWorkers();

    bool IsInitialized() const { return m_initContext != nullptr; }
    int32_t GetWorkerCount() const { return m_workerCount; }
    int32_t GetContextCount() const { return m_initContext != nullptr ? m_workerCount + 1 : 0; }
    static int32_t GetJobsInUse();
    static int32_t GetPeakJobsInUse();
    // The jobs the workers (not the initialising thread) have run since the
    // process started.
    static uint64_t GetJobsRunOnWorkers();

    // Complete one unit of a job's count (its own work or one child), completing
    // its parent chain when the job thereby becomes complete.
    static void CompleteJob(KyJob* job);

private:
    static void WorkerLoop(void* context);
    static void RunJob(KyJob* job);
    KyJob* AllocateJob(KyJob* parent);

    int32_t m_workerCount;
    KyJobThreadContext** m_workerContexts;
    KyJobThreadContext* m_initContext;
};
