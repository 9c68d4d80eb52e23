#pragma once

#include <condition_variable>
#include <cstdint>
#include <set>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/PlatformThread.h"

struct KyGameUserProfile;

// A thread of its own that turns a copy of a profile into its XML text, so
// that the game thread never spends a frame on it. One job at a time: a job
// offered while another is accepted or being written is refused. The profile
// copy and the text stay the caller's, who keeps them until the job's
// callbacks have reported; the callbacks run on the write thread.
class KyGameUserProfileThreadWriteHandler
{
public:
    // Called with (object, success, local slot, target save slot).
    struct tCallback
    {
        void* object = nullptr;
        void (*function)(void* object, bool success, int32_t localSlot, int32_t targetSaveSlot) = nullptr;

        bool operator<(const tCallback& other) const
        {
            return object != other.object ? std::less<void*>()(object, other.object)
                                          : std::less<void*>()(reinterpret_cast<void*>(function),
                                                               reinterpret_cast<void*>(other.function));
        }
    };
    using CallbackSet = std::set<tCallback>;

    // Starts the thread.
    KyGameUserProfileThreadWriteHandler();
    // Finishes a job that was accepted (writes it and calls its callbacks),
    // then ends the thread.
    ~KyGameUserProfileThreadWriteHandler();
    KyGameUserProfileThreadWriteHandler(const KyGameUserProfileThreadWriteHandler&) = delete;
    KyGameUserProfileThreadWriteHandler& operator=(const KyGameUserProfileThreadWriteHandler&) = delete;

    // False from the acceptance of a job until its callbacks have returned.
    bool IsIdle();
    // Hands one job to the thread; false for a null profile or text, or
    // while a job is in progress (the job is then not queued).
    bool QueueWrite(KyGameUserProfile* profile, KyStringFixed<0>* output, int32_t writeSlot, int32_t writeFlags,
                    int32_t localSlot, int32_t targetSaveSlot, CallbackSet callbacks);

private:
    struct tJob
    {
        KyGameUserProfile* profile = nullptr;
        KyStringFixed<0>* output = nullptr;
        int32_t writeSlot = 0;
        int32_t writeFlags = 0;
        int32_t localSlot = -1;
        int32_t targetSaveSlot = -1;
    };

    static void ThreadMain(void* self);
    void Run();

    bool m_stopRequested = false;  // guarded by m_lock
    PlatformThread m_thread;
    KyCriticalSection m_lock;
    tJob m_job;
    CallbackSet m_callbacks;
    bool m_busy = false;
    std::condition_variable_any m_wake;
};
