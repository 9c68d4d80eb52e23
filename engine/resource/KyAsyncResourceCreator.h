#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyHash.h"
#include "engine/core/KySingleton.h"

// Runs the program's background jobs on named task queues. Each queue has a
// server thread of its own that runs its jobs' Create one at a time, in the
// order they were queued; the game thread then runs their OnCreated, in the
// same order, when the engine's per-frame update pumps the creator. Queues run
// in parallel with each other. A queued job belongs to the creator, which
// destroys it after its OnCreated.
class KyAsyncResourceCreator : public KySingleton<KyAsyncResourceCreator>
{
public:
    // Base of every background job.
    class ResourceCreator
    {
    public:
        // The job's work, on the queue's server thread.
        virtual void Create(const char* name) = 0;
        // Completion, on the game thread after Create has returned.
        virtual void OnCreated(const char* name) { (void)name; }
        // Asks a running job to stop early; jobs that honour it answer true.
        // The creator never calls it: cancelling belongs to the job's owner.
        virtual bool RequestCancel() { return false; }
        virtual bool IsCancelable() const { return false; }
        // Called on the game thread at each update while Create runs, with the
        // queue's lock held (queueing more work from here is allowed).
        virtual void TickWhileRunning() {}
        virtual ~ResourceCreator() = default;
    };

    static constexpr uint32_t kServerThreadStackSize = 0x200000;
    static constexpr const char* kServerThreadName = "KyAsyncResourceCreator Server Thread";
    static constexpr double kCompletionBudgetSeconds = 0.01;
    static constexpr uint32_t kIdleWaitMs = 100;
    static constexpr KyHash kDefaultQueue = KyHash("Default");

    // Registers the "Default" queue.
    KyAsyncResourceCreator();
    // Stops and joins every server thread. Jobs still waiting are neither run
    // nor destroyed: owners call WaitUntilIdle first.
    ~KyAsyncResourceCreator();

    KyAsyncResourceCreator(const KyAsyncResourceCreator&) = delete;
    KyAsyncResourceCreator& operator=(const KyAsyncResourceCreator&) = delete;

    // Creates a queue and starts its server thread, bound to the processor when
    // it is 0 or more. False (with an error line) when the name is taken or the
    // thread cannot be made.
    bool RegisterQueue(KyHash name, int32_t processor = -1);
    bool HasQueue(KyHash name) const;
    KyHash GetDefaultQueue() const { return kDefaultQueue; }

    // Hands the job to the queue; the name is copied (null counts as empty) and
    // given to Create and OnCreated. False for a null job, and for a queue that
    // does not exist, in which case the job is destroyed at once.
    bool QueueTask(KyHash queue, ResourceCreator* job, const char* name);

    // True while the queue holds a job that is waiting, running, or whose
    // OnCreated has not yet returned. False for an unknown queue.
    bool IsQueueBusy(KyHash queue) const;

    // The game-thread pump: ticks the running jobs, then runs finished jobs'
    // OnCreated, about 10 ms of them per queue. The frame time is not used:
    // the budget is measured. Each queue is served once per update; a queue
    // registered during an update (from a tick or an OnCreated) joins from the
    // next one.
    void Update(float dt = 0.0f);

    // In lockstep every update first waits until the jobs queued before it
    // have run (ticking a running job meanwhile) and then runs every finished
    // job's OnCreated, with no time budget: a job then completes at the first
    // update after it was queued, however long its work takes, so a run with
    // a fixed frame step repeats frame for frame. Off by default; set before
    // the game thread starts.
    static void SetLockstep(bool lockstep);
    static bool IsLockstep();

    // Pumps (and runs the online callbacks, sleeping 100 ms between rounds)
    // until no queue has a job waiting, running or finished.
    void WaitUntilIdle();

private:
    struct TaskQueue;
    // The queues themselves (defined in KyAsyncResourceCreator.cpp, so that
    // this header needs no standard containers).
    struct QueueList;
    class UpdateQueues;

    static void ServerThreadProc(void* argument);

    TaskQueue* FindQueue(KyHash name) const;
    // The queue at a position of the ascending-hash order; null past the end.
    TaskQueue* QueueAt(size_t index) const;
    void ProcessCompletions(TaskQueue& queue);
    // Lockstep: returns once the queue has nothing waiting or running.
    void FinishQueuedWork(TaskQueue& queue);

    // Queues in ascending order of name hash. Queues are never removed before
    // the destructor, so their addresses stay valid without the lock.
    mutable KyCriticalSection m_queuesLock;
    QueueList* m_queueList;
};
