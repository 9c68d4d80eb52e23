/*
 * Builds the blocking operations on top of the asynchronous request queue. Each one registers a
 * completion callback, queues its request through RunBlocking and polls a flag until the storage
 * thread has filled the matching result slot. The slots and the flag are shared by all callers, so
 * m_blockingTurn admits one operation at a time and m_lock guards the handover.
 */
#include "engine/resource/storage/KyStorageManager.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/core/KyLog.h"

namespace
{
constexpr int32_t kBlockingPollMs = 10;
std::atomic<bool> s_lockstep{false};
}  // namespace

KyStorageManager::KyStorageManager() { s_instance = this; }

KyStorageManager::~KyStorageManager()
{
    // If a newer manager has registered itself in the meantime, destroying the older one must
    // leave that registration in place.
    if (s_instance == this)
        s_instance = nullptr;
}

void KyStorageManager::SetLockstep(bool lockstep) { s_lockstep.store(lockstep); }

bool KyStorageManager::IsLockstep() { return s_lockstep.load(); }

void KyStorageManager::Update(float) {}

// An override runs while the waiting thread holds m_blockingTurn, so it must not start another
// blocking operation.
void KyStorageManager::PumpWhileWaiting() {}

void KyStorageManager::OnBlockingLoadDone(void* self, KyStorageLoadResult* result)
{
    KyStorageManager* manager = static_cast<KyStorageManager*>(self);
    KyScopedLock lock(manager->m_lock);
    // Only the pointer to the loaded bytes is copied, so the slot now holds the buffer for the
    // waiting caller. The slot is filled before the flag is cleared, because the waiter reads it
    // once it sees 0.
    manager->m_loadResult = *result;
    manager->m_waiting.store(0);
}

void KyStorageManager::OnBlockingSaveDone(void* self, KyStorageResult* result)
{
    KyStorageManager* manager = static_cast<KyStorageManager*>(self);
    KyScopedLock lock(manager->m_lock);
    manager->m_saveResult = *result;
    manager->m_waiting.store(0);
}

void KyStorageManager::OnBlockingDeleteDone(void* self, KyStorageResult* result)
{
    KyStorageManager* manager = static_cast<KyStorageManager*>(self);
    KyScopedLock lock(manager->m_lock);
    manager->m_deleteResult = *result;
    manager->m_waiting.store(0);
}

template <class QueueRequest, class TakeResult>
bool KyStorageManager::RunBlocking(const char* function, QueueRequest queueRequest, TakeResult takeResult)
{
    // Checked before taking a turn: the storage thread must never wait on a
    // caller that waits for it.
    if (IsServerThread())
    {
        KyLog(kLogError, g_logChannelDefault, function, "blocking storage call on the storage thread refused");
        return false;
    }
    std::lock_guard<std::mutex> turn(m_blockingTurn);
    {
        KyScopedLock lock(m_lock);
        m_loadResult = KyStorageLoadResult();
        m_saveResult = KyStorageResult();
        m_deleteResult = KyStorageResult();
        // The flag must be raised before queueing: the storage thread may finish before
        // queueRequest returns, and raising it afterwards would overwrite the callback's 0 and
        // wait forever.
        m_waiting.store(1);
    }
    if (queueRequest() != 0)
    {
        // Nothing was queued, so no callback will lower the flag. The caller's out is left
        // untouched.
        m_waiting.store(0);
        return false;
    }
    while (m_waiting.load() != 0)
    {
        PumpWhileWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(kBlockingPollMs));
    }
    // The callback clears the flag while still holding m_lock, so taking the lock also waits for
    // it to leave.
    KyScopedLock lock(m_lock);
    takeResult();
    return true;
}

bool KyStorageManager::LoadBlocking(void* context, const char* path, KyStorageLocation location,
                                    const KyStorageLoadOptions* options, KyStorageLoadResult* out)
{
    KyStorageLoadCallbacks callbacks;
    callbacks.Add(&KyStorageManager::OnBlockingLoadDone, this);
    return RunBlocking(
        "KyStorageManager::LoadBlocking", [&] { return RequestLoad(context, path, location, options, callbacks); },
        [&] {
            if (out != nullptr)
                *out = m_loadResult;
            else
                FreeLoadResult(&m_loadResult);  // nobody takes the buffer
            // The buffer has been handed over or freed, so the slot must not keep a second pointer
            // to it.
            m_loadResult = KyStorageLoadResult();
        });
}

bool KyStorageManager::SaveBlocking(void* context, const void* data, int32_t size, const char* path,
                                    KyStorageLocation location, const KyStorageSaveOptions* options,
                                    KyStorageResult* out)
{
    // The call returns only after the callback has run or queueing has failed, so the caller's
    // data needs to stay valid just for the length of this call.
    KyStorageSaveCallbacks callbacks;
    callbacks.Add(&KyStorageManager::OnBlockingSaveDone, this);
    return RunBlocking(
        "KyStorageManager::SaveBlocking",
        [&] { return RequestSave(context, data, size, path, location, options, callbacks); },
        [&] {
            if (out != nullptr)
                *out = m_saveResult;
        });
}

bool KyStorageManager::DeleteBlocking(void* context, const char* path, KyStorageLocation location,
                                      const KyStorageDeleteOptions* options, KyStorageResult* out)
{
    KyStorageDeleteCallbacks callbacks;
    callbacks.Add(&KyStorageManager::OnBlockingDeleteDone, this);
    return RunBlocking(
        "KyStorageManager::DeleteBlocking",
        [&] { return RequestDelete(context, path, location, options, callbacks); },
        [&] {
            // Without out the status is lost: the true returned says only that the request was
            // served, even if the delete failed.
            if (out != nullptr)
                *out = m_deleteResult;
        });
}
