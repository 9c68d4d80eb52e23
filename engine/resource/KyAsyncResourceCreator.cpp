#include "engine/resource/KyAsyncResourceCreator.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTimer.h"
#include "engine/core/PlatformThread.h"
#include "engine/core/KyAssert.h"

struct KyAsyncResourceCreator::TaskQueue
{
    struct Task
    {
        ResourceCreator* m_job = nullptr; // null: the wake-up entry that ends the server thread
        std::string m_name;
    };

    explicit TaskQueue(KyHash name) : m_name(name) {}

    // Nothing waiting, running or finished-but-not-completed. Call under the lock.
    bool IsIdleLocked() const
    {
        KY_ASSERT(m_lock.IsHeldByCurrentThread());
        return m_pending.empty() && !m_busy && m_completed.empty();
    }

    KyHash m_name;
    KyCriticalSection m_lock;            // guards the lists, the flags and the running job
    std::condition_variable_any m_wake;  // the server thread sleeps on it while nothing is pending
    std::deque<Task> m_pending;
    bool m_busy = false;                  // the server thread holds a task
    ResourceCreator* m_running = nullptr; // the job whose Create runs
    std::deque<Task> m_completed;         // Create returned, OnCreated not run yet
    uint32_t m_finishing = 0;             // jobs whose OnCreated runs on the game thread right now
    std::atomic<bool> m_stop{false};      // read by the server thread between tasks
    PlatformThread m_thread;
};

struct KyAsyncResourceCreator::QueueList
{
    std::vector<std::unique_ptr<TaskQueue>> m_items;
};

// The queues one update serves, in order: on the update's own stack (updates
// nest, from a completion that waits), spilling to the heap only past the
// few queues a program registers.
class KyAsyncResourceCreator::UpdateQueues
{
public:
    void Add(TaskQueue* queue)
    {
        if (m_count < kInline)
            m_inline[m_count] = queue;
        else
            m_spill.push_back(queue);
        ++m_count;
    }
    size_t Count() const { return m_count; }
    TaskQueue* At(size_t index) const { return index < kInline ? m_inline[index] : m_spill[index - kInline]; }

private:
    static constexpr size_t kInline = 16;
    TaskQueue* m_inline[kInline];
    std::vector<TaskQueue*> m_spill;
    size_t m_count = 0;
};

KyAsyncResourceCreator::KyAsyncResourceCreator() : m_queueList(new QueueList())
{
    RegisterQueue(GetDefaultQueue(), -1);
}

KyAsyncResourceCreator::~KyAsyncResourceCreator()
{
    for (const std::unique_ptr<TaskQueue>& queue : m_queueList->m_items)
    {
        queue->m_stop.store(true);
        {
            KyScopedLock lock(queue->m_lock);
            queue->m_pending.push_back(TaskQueue::Task());
        }
        queue->m_wake.notify_all();
    }
    for (const std::unique_ptr<TaskQueue>& queue : m_queueList->m_items)
        queue->m_thread.Join();
    m_queueList->m_items.clear();
    delete m_queueList;
    m_queueList = nullptr;
}

bool KyAsyncResourceCreator::RegisterQueue(KyHash name, int32_t processor)
{
    KyScopedLock lock(m_queuesLock);
    if (FindQueue(name) != nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyAsyncResourceCreator::RegisterQueue",
              "Task queue with name hash 0x%x already exists.", name.GetValue());
        return false;
    }

    std::unique_ptr<TaskQueue> queue = std::make_unique<TaskQueue>(name);
    if (!queue->m_thread.Create(kServerThreadStackSize, &KyAsyncResourceCreator::ServerThreadProc, queue.get()))
    {
        // A queue without its thread would never run a job and WaitUntilIdle would never return.
        KyLog(kLogError, g_logChannelDefault, "KyAsyncResourceCreator::RegisterQueue",
              "Failed to create the server thread of task queue 0x%x.", name.GetValue());
        return false;
    }
    queue->m_thread.SetName(kServerThreadName);
    if (processor >= 0)
        queue->m_thread.SetAffinity(uint32_t(processor));
    queue->m_thread.Start();

    auto position = std::lower_bound(m_queueList->m_items.begin(), m_queueList->m_items.end(), name,
                                     [](const std::unique_ptr<TaskQueue>& q, KyHash key) { return q->m_name < key; });
    m_queueList->m_items.insert(position, std::move(queue));
    return true;
}

bool KyAsyncResourceCreator::HasQueue(KyHash name) const
{
    return FindQueue(name) != nullptr;
}

bool KyAsyncResourceCreator::QueueTask(KyHash queueName, ResourceCreator* job, const char* name)
{
    if (job == nullptr)
        return false;
    TaskQueue* queue = FindQueue(queueName);
    if (queue == nullptr)
    {
        delete job;
        return false;
    }
    {
        KyScopedLock lock(queue->m_lock);
        TaskQueue::Task task;
        task.m_job = job;
        task.m_name = name != nullptr ? name : "";
        queue->m_pending.push_back(std::move(task));
    }
    queue->m_wake.notify_all();
    return true;
}

bool KyAsyncResourceCreator::IsQueueBusy(KyHash queueName) const
{
    TaskQueue* queue = FindQueue(queueName);
    if (queue == nullptr)
        return false;
    KyScopedLock lock(queue->m_lock);
    return !queue->IsIdleLocked() || queue->m_finishing != 0;
}

namespace
{
std::atomic<bool> s_lockstep{false};
}  // namespace

void KyAsyncResourceCreator::SetLockstep(bool lockstep) { s_lockstep.store(lockstep); }

bool KyAsyncResourceCreator::IsLockstep() { return s_lockstep.load(); }

void KyAsyncResourceCreator::FinishQueuedWork(TaskQueue& queue)
{
    for (;;)
    {
        {
            KyScopedLock lock(queue.m_lock);
            if (queue.m_pending.empty() && !queue.m_busy)
                return;
            if (queue.m_running != nullptr)
                queue.m_running->TickWhileRunning();
        }
        KyTimer::GetClock()->SleepMs(1);
    }
}

void KyAsyncResourceCreator::Update(float /*dt*/)
{
    KY_ASSERT_GAME_THREAD();
    // The queues registered before the update began, taken under one lock:
    // the walks below serve exactly these, once each, in ascending-hash order.
    // A queue registered meanwhile (from a tick or an OnCreated, or by another
    // thread) is not among them, and since queues are never removed before
    // the destructor the ones taken stay valid without the lock.
    UpdateQueues queues;
    {
        KyScopedLock lock(m_queuesLock);
        for (const std::unique_ptr<TaskQueue>& queue : m_queueList->m_items)
            queues.Add(queue.get());
    }
    if (s_lockstep.load())
        for (size_t i = 0; i < queues.Count(); ++i)
            FinishQueuedWork(*queues.At(i));
    for (size_t i = 0; i < queues.Count(); ++i)
    {
        TaskQueue* queue = queues.At(i);
        KyScopedLock lock(queue->m_lock);
        if (queue->m_running != nullptr)
            queue->m_running->TickWhileRunning();
    }
    for (size_t i = 0; i < queues.Count(); ++i)
        ProcessCompletions(*queues.At(i));
}

void KyAsyncResourceCreator::ProcessCompletions(TaskQueue& queue)
{
    IKyClock* clock = KyTimer::GetClock();
    double spent = 0.0;
    // The budget is tested before each completion, so a waiting completion
    // always gets one run per call and the last one may overrun it.
    const bool lockstep = s_lockstep.load();
    while (lockstep || spent < kCompletionBudgetSeconds)
    {
        TaskQueue::Task task;
        {
            KyScopedLock lock(queue.m_lock);
            if (queue.m_completed.empty())
                return;
            task = std::move(queue.m_completed.front());
            queue.m_completed.pop_front();
            // Still busy for IsQueueBusy until OnCreated has returned.
            ++queue.m_finishing;
        }
        const double start = clock->NowSeconds();
        task.m_job->OnCreated(task.m_name.c_str());
        delete task.m_job;
        spent += clock->NowSeconds() - start;
        {
            KyScopedLock lock(queue.m_lock);
            --queue.m_finishing;
        }
    }
}

void KyAsyncResourceCreator::WaitUntilIdle()
{
    for (size_t i = 0; TaskQueue* queue = QueueAt(i); ++i)
    {
        for (;;)
        {
            {
                // Completions running further up this thread's stack (a wait
                // started from an OnCreated) do not count: they end after the wait.
                KyScopedLock lock(queue->m_lock);
                if (queue->IsIdleLocked())
                    break;
            }
            Update();
            if (IKyEngineServices* services = KyEngine::GetServices())
                services->RunOnlineCallbacks();
            KyTimer::GetClock()->SleepMs(kIdleWaitMs);
        }
    }
}

void KyAsyncResourceCreator::ServerThreadProc(void* argument)
{
    TaskQueue* queue = static_cast<TaskQueue*>(argument);
    while (!queue->m_stop.load())
    {
        TaskQueue::Task task;
        {
            std::unique_lock<KyCriticalSection> lock(queue->m_lock);
            queue->m_wake.wait(lock, [queue] { return !queue->m_pending.empty(); });
            task = std::move(queue->m_pending.front());
            queue->m_pending.pop_front();
            queue->m_busy = true;
            queue->m_running = task.m_job;
        }
        if (task.m_job != nullptr)
            task.m_job->Create(task.m_name.c_str());
        KyScopedLock lock(queue->m_lock);
        if (task.m_job != nullptr)
            queue->m_completed.push_back(std::move(task));
        queue->m_running = nullptr;
        queue->m_busy = false;
    }
}

KyAsyncResourceCreator::TaskQueue* KyAsyncResourceCreator::FindQueue(KyHash name) const
{
    KyScopedLock lock(m_queuesLock);
    auto position = std::lower_bound(m_queueList->m_items.begin(), m_queueList->m_items.end(), name,
                                     [](const std::unique_ptr<TaskQueue>& q, KyHash key) { return q->m_name < key; });
    return (position != m_queueList->m_items.end() && (*position)->m_name == name) ? position->get() : nullptr;
}

KyAsyncResourceCreator::TaskQueue* KyAsyncResourceCreator::QueueAt(size_t index) const
{
    KyScopedLock lock(m_queuesLock);
    return index < m_queueList->m_items.size() ? m_queueList->m_items[index].get() : nullptr;
}
