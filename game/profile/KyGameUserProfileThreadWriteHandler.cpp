/*
 * Runs a single worker thread that serves one job slot. QueueWrite fills the slot under m_lock and
 * wakes Run, which moves the job into locals, writes the text and calls the callbacks without the
 * lock, then clears m_busy to let the next job in.
 */
#include "game/profile/KyGameUserProfileThreadWriteHandler.h"

#include <utility>

#include "game/profile/KyGameUserProfile.h"

KyGameUserProfileThreadWriteHandler::KyGameUserProfileThreadWriteHandler()
{
    m_thread.Create(0x10000, &KyGameUserProfileThreadWriteHandler::ThreadMain, this);
    m_thread.SetName("KyGameUserProfileThreadWriteHandler Thread");
    // Starting in the constructor body means that every member, including those declared after
    // m_thread, is ready before Run uses it.
    m_thread.Start();
}

KyGameUserProfileThreadWriteHandler::~KyGameUserProfileThreadWriteHandler()
{
    {
        KyScopedLock lock(m_lock);
        // Set under the lock so that the change cannot fall between Run's check of the condition
        // and its sleep, where the wake-up would be lost.
        m_stopRequested = true;
    }
    m_wake.notify_all();
    m_thread.Join();
}

bool KyGameUserProfileThreadWriteHandler::IsIdle()
{
    KyScopedLock lock(m_lock);
    return !m_busy;
}

bool KyGameUserProfileThreadWriteHandler::QueueWrite(KyGameUserProfile* profile, KyStringFixed<0>* output,
                                                     int32_t writeSlot, int32_t writeFlags, int32_t localSlot,
                                                     int32_t targetSaveSlot, CallbackSet callbacks)
{
    if (profile == nullptr || output == nullptr)
        return false;
    {
        KyScopedLock lock(m_lock);
        if (m_busy)
            return false;
        m_job = tJob{profile, output, writeSlot, writeFlags, localSlot, targetSaveSlot};
        m_callbacks = std::move(callbacks);
        m_busy = true;
    }
    m_wake.notify_all();
    return true;
}

void KyGameUserProfileThreadWriteHandler::ThreadMain(void* self)
{
    static_cast<KyGameUserProfileThreadWriteHandler*>(self)->Run();
}

void KyGameUserProfileThreadWriteHandler::Run()
{
    for (;;)
    {
        tJob job;
        CallbackSet callbacks;
        {
            KyScopedLock lock(m_lock);
            // A pending job is taken before the stop is looked at, so that a
            // job accepted just before the destruction is still written.
            m_wake.wait(m_lock, [this] { return m_job.profile != nullptr || m_stopRequested; });
            if (m_job.profile == nullptr)
                return;
            job = m_job;
            callbacks = std::move(m_callbacks);
            // Emptying the slot makes the wait condition false again; otherwise the same job would
            // be taken twice.
            m_job = tJob();
            m_callbacks.clear();
        }
        if (job.profile != nullptr && job.output != nullptr)
        {
            const bool written =
                KyGameUserProfile::SaveToString(*job.output, job.profile, job.writeSlot, uint32_t(job.writeFlags));
            for (const tCallback& callback : callbacks)
            {
                if (callback.function != nullptr)
                    callback.function(callback.object, written, job.localSlot, job.targetSaveSlot);
            }
            // Reached after the last callback, so a callback that calls QueueWrite is still
            // refused.
            KyScopedLock lock(m_lock);
            m_busy = false;
        }
    }
}
