/*
 * Queues load, save, delete and list requests from callers and serves them one by one on a single
 * server thread. A request is built by MakeRequest, passes through Queue to the back of m_queue,
 * is taken off the front by ServerThreadMain, and reaches a storage backend in Serve, which picks
 * the backend from the location after checking the path. In lockstep, requests wait in m_held
 * until Update or PumpWhileWaiting releases them. The two queues and the busy flags are shared
 * between threads and are touched under m_queueLock; the lock is not held while a request is
 * served.
 */
#include "engine/resource/storage/PlatformStorageManager.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/core/KyLog.h"
#include "engine/resource/storage/KyStorageFileUtils.h"
#include "platform/online/PlatformOnline.h"

PlatformStorageManager::PlatformStorageManager()
    : m_fixedFolders(false), m_userBackend(*this, true), m_pathBackend(*this, false),
      m_cloudBackend(*this, m_remoteStorage)
{
    // The thread starts in the constructor body, after the member initialisers, because it uses
    // the queue, the lock and the backends as soon as it runs.
    Start();
}

PlatformStorageManager::PlatformStorageManager(const char* userFolder, const char* cloudFolder)
    : m_fixedFolders(true), m_userBackend(*this, true), m_pathBackend(*this, false),
      m_cloudBackend(*this, m_remoteStorage)
{
    // The fixed folders are converted before Start, so the server thread finds them complete and
    // needs no lock to read them.
    KyStorageFileUtils::ToFileSystemPath(userFolder, m_userFolder);
    KyStorageFileUtils::ToFileSystemPath(cloudFolder, m_cloudFolder);
    Start();
}

PlatformStorageManager::~PlatformStorageManager()
{
    // The flag alone is not enough: a thread asleep on an empty queue would not look at it. The
    // finish request wakes such a thread, while a busy one sees the flag after its current request
    // and leaves the rest of the queue alone.
    m_quit.store(1);
    {
        KyStorageRequest finish;
        finish.m_kind = KyStorageRequest::kKindFinish;
        Push(std::move(finish));
    }
    // The thread must be gone before the members are destroyed, since it uses them until it
    // returns. If a request is being served, this blocks until that is over.
    m_thread.Join();
    size_t dropped = 0;
    {
        KyScopedLock lock(m_queueLock);
        // The finish request may still be here when the thread left because of the flag. It is not
        // a caller's request, so it is not counted: three saves and the finish request report 3.
        for (const KyStorageRequest& request : m_queue)
            if (request.m_kind != KyStorageRequest::kKindFinish)
                ++dropped;
        dropped += m_held.size();
        m_queue.clear();
        m_held.clear();
    }
    if (dropped > 0)
        KyLog(kLogWarning, g_logChannelDefault, "PlatformStorageManager::~PlatformStorageManager",
              "dropped %d queued storage requests", int32_t(dropped));
}

PlatformStorageManager* PlatformStorageManager::Create() { return new PlatformStorageManager(); }

// Blocks for as long as the destructor does, that is, until the request in progress has been
// served.
void PlatformStorageManager::Destroy() { delete GetInstance(); }

void PlatformStorageManager::Start()
{
    // When creation fails the object stays usable, but Queue then answers every request with -1
    // and their callbacks never run.
    if (!m_thread.Create(kServerStackSize, &PlatformStorageManager::ServerThreadMain, this))
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformStorageManager::Create", "failed to create %s",
              kServerThreadName);
        return;
    }
    m_thread.SetName(kServerThreadName);
    m_thread.Start();
}

bool PlatformStorageManager::IsServerThread() const
{
    // The thread id is asked for only when there is a thread to compare with.
    return m_thread.HasThread() && m_thread.GetThreadId() == PlatformThread::GetCurrentThreadId();
}

void PlatformStorageManager::Push(KyStorageRequest&& request)
{
    {
        KyScopedLock lock(m_queueLock);
        m_queue.push_back(std::move(request));
    }
    // Notified after the lock is released, so the woken thread does not run straight into a lock
    // still held here.
    m_queueCondition.notify_all();
}

KyStorageRequest PlatformStorageManager::MakeRequest(int32_t kind, void* context, const char* path,
                                                     KyStorageLocation location)
{
    KyStorageRequest request;
    request.m_kind = kind;
    request.m_context = context;
    // A null path becomes an empty one. Serve refuses that for everything but a list, so the
    // caller gets a failed status through its callback and not a -1 from the request call.
    request.m_path = path ? path : "";
    request.m_location = location;
    return request;
}

int32_t PlatformStorageManager::Queue(KyStorageRequest&& request)
{
    // Without a server thread nothing would ever serve it.
    if (!m_thread.HasThread())
        return -1;
    // In lockstep the request is only parked: the server thread watches m_queue, not m_held, and
    // is not notified here.
    if (IsLockstep())
    {
        KyScopedLock lock(m_queueLock);
        m_held.push_back(std::move(request));
        return 0;
    }
    Push(std::move(request));
    return 0;
}

void PlatformStorageManager::ReleaseHeld()
{
    {
        KyScopedLock lock(m_queueLock);
        if (m_held.empty())
            return;
        // Appending from front to back keeps the order in which the requests were made.
        for (KyStorageRequest& request : m_held)
            m_queue.push_back(std::move(request));
        m_held.clear();
    }
    m_queueCondition.notify_all();
}

void PlatformStorageManager::Update(float)
{
    // A callback runs on the server thread. If it called Update and waited here, it would wait for
    // its own request to end, which it never could.
    if (!IsLockstep() || IsServerThread())
        return;
    ReleaseHeld();
    for (;;)
    {
        {
            KyScopedLock lock(m_queueLock);
            // Both tests are needed: the queue is already empty while the last request is being
            // served, and only the busy flags show that. Requests made by callbacks go to m_held,
            // which is not tested, so a callback that queues a new request each time cannot keep
            // this loop going.
            if (m_queue.empty() && m_reading == 0 && m_writing == 0)
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void PlatformStorageManager::PumpWhileWaiting()
{
    // A caller that blocks on a request in lockstep does not reach Update, so its request would
    // stay in m_held and the wait would not end. Unlike Update, this does not wait for the
    // requests to be served.
    if (IsLockstep())
        ReleaseHeld();
}

int32_t PlatformStorageManager::RequestLoad(void* context, const char* path, KyStorageLocation location,
                                            const KyStorageLoadOptions* options, KyStorageLoadCallbacks callbacks)
{
    KyStorageRequest request = MakeRequest(KyStorageRequest::kKindLoad, context, path, location);
    request.m_loadCallbacks = callbacks;
    // The options are copied into the request, so the caller's object may go away once this
    // returns. Null selects the defaults.
    request.m_loadOptions = options ? *options : KyStorageLoadOptions();
    return Queue(std::move(request));
}

int32_t PlatformStorageManager::RequestSave(void* context, const void* data, int32_t size, const char* path,
                                            KyStorageLocation location, const KyStorageSaveOptions* options,
                                            KyStorageSaveCallbacks callbacks)
{
    KyStorageRequest request = MakeRequest(KyStorageRequest::kKindSave, context, path, location);
    request.m_saveCallbacks = callbacks;
    // Only the address is kept here, and the backend gets it later on the server thread. The
    // caller must keep the buffer alive and unchanged until then.
    request.m_saveData = data;
    request.m_saveSize = size;
    request.m_saveOptions = options ? *options : KyStorageSaveOptions();
    return Queue(std::move(request));
}

int32_t PlatformStorageManager::RequestDelete(void* context, const char* path, KyStorageLocation location,
                                              const KyStorageDeleteOptions* options,
                                              KyStorageDeleteCallbacks callbacks)
{
    KyStorageRequest request = MakeRequest(KyStorageRequest::kKindDelete, context, path, location);
    request.m_deleteCallbacks = callbacks;
    request.m_deleteOptions = options ? *options : KyStorageDeleteOptions();
    return Queue(std::move(request));
}

int32_t PlatformStorageManager::RequestList(void* context, const char* prefix, KyStorageLocation location,
                                            KyStorageListCallbacks callbacks)
{
    KyStorageRequest request = MakeRequest(KyStorageRequest::kKindList, context, prefix, location);
    request.m_listCallbacks = callbacks;
    return Queue(std::move(request));
}

void PlatformStorageManager::FreeLoadResult(KyStorageLoadResult* result)
{
    if (result == nullptr)
        return;
    // The data must come from new[]. Clearing the pointer lets a second call on the same result
    // delete null, which does nothing.
    delete[] result->m_data;
    result->m_data = nullptr;
    result->m_size = 0;
    result->m_context = nullptr;
}

// Returns a set of bits: 1 for requests waiting or held, 2 while a load or list is served, 4 while
// a save or delete is. A save in progress with two loads behind it reads 1 + 4 = 5. Held requests
// count too, so in lockstep the value does not fall to 0 until they are released.
int32_t PlatformStorageManager::GetState()
{
    KyScopedLock lock(m_queueLock);
    int32_t state = 0;
    if (!m_queue.empty() || !m_held.empty())
        state |= 1;
    if (m_reading)
        state |= 2;
    if (m_writing)
        state |= 4;
    return state;
}

int32_t PlatformStorageManager::GetQueueLength()
{
    KyScopedLock lock(m_queueLock);
    return int32_t(m_queue.size() + m_held.size());
}

void PlatformStorageManager::SetCloudQuota(uint64_t totalBytes) { m_remoteStorage.SetQuota(totalBytes); }

KyStringFixed<0> PlatformStorageManager::GetFullPath(const char* path, KyStorageLocation location)
{
    KyStringFixed<0> full;
    // An empty string is the only sign of failure, so whatever a failed build left in the string
    // is cleared.
    if (!BuildFullPath(full, path, location))
        full.Clear();
    return full;
}

bool PlatformStorageManager::GetUserFolder(KyStringFixed<0>& out) const
{
    if (m_fixedFolders)
        out = m_userFolder;
    else if (PlatformOnline::IsInitialised())
        out = PlatformOnline::GetUserDataFolder();
    else
        out.Clear();
    // An empty folder counts as no folder, be it a fixed one or one from the online layer.
    return !out.IsEmpty();
}

PlatformRemoteStorage* PlatformStorageManager::GetRemoteStorage()
{
    KyStringFixed<0> folder;
    if (m_fixedFolders)
        folder = m_cloudFolder;
    else if (PlatformOnline::IsInitialised())
        KyStorageFileUtils::ToFileSystemPath(PlatformOnline::GetCloudFolder(), folder);
    if (folder.IsEmpty())
        return nullptr;
    // The folder is worked out anew for each request, but the storage is told only when it differs
    // from the one in use.
    if (!folder.EqualsCString(m_remoteStorage.GetFolder()))
        m_remoteStorage.SetFolder(folder.CStr());
    return &m_remoteStorage;
}

bool PlatformStorageManager::BuildFullPath(KyStringFixed<0>& out, const char* path, KyStorageLocation location)
{
    switch (location)
    {
    case kStorageLocationUserData:
    {
        KyStringFixed<0> folder;
        // The path must stay inside the user folder. An empty path for anything but a list has
        // already been turned away when the call comes from Serve.
        if (!KyStorageFileUtils::IsContainedPath(path, true) || !GetUserFolder(folder))
            return false;
        return KyStorageFileUtils::JoinPath(folder.CStr(), path, out);
    }
    case kStorageLocationPath:
    case kStorageLocationPathAlt:
        if (!KyStorageFileUtils::IsPlainPathAllowed(path))
            return false;
        KyStorageFileUtils::ToFileSystemPath(path, out);
        return true;
    default:
        return false;
    }
}

void PlatformStorageManager::ServerThreadMain(void* self)
{
    PlatformStorageManager* manager = static_cast<PlatformStorageManager*>(self);
    while (manager->m_quit.load() == 0)
    {
        KyStorageRequest request;
        {
            // The lock covers only the wait and the removal. It is released before serving, so
            // callers can queue more while a slow file operation runs.
            std::unique_lock<KyCriticalSection> lock(manager->m_queueLock);
            manager->m_queueCondition.wait(lock, [manager] { return !manager->m_queue.empty(); });
            request = std::move(manager->m_queue.front());
            manager->m_queue.pop_front();
            // Marked busy in the same step that takes the request off the
            // queue, so that GetState never reads 0 while a request is pending.
            const bool reading =
                request.m_kind == KyStorageRequest::kKindLoad || request.m_kind == KyStorageRequest::kKindList;
            const bool writing =
                request.m_kind == KyStorageRequest::kKindSave || request.m_kind == KyStorageRequest::kKindDelete;
            manager->m_reading = reading ? 1 : 0;
            manager->m_writing = writing ? 1 : 0;
        }
        if (request.m_kind == KyStorageRequest::kKindFinish)
            return;
        // Serve treats a kind it does not name as a list, so kinds outside this range must not
        // reach it.
        if (request.m_kind >= KyStorageRequest::kKindLoad && request.m_kind <= KyStorageRequest::kKindList)
            manager->Serve(request);
        {
            // Cleared only after Serve has returned, so the state is still busy while a request's
            // callback runs.
            KyScopedLock lock(manager->m_queueLock);
            manager->m_reading = 0;
            manager->m_writing = 0;
        }
    }
}

void PlatformStorageManager::Serve(KyStorageRequest& request)
{
    void* context = request.m_context;
    const char* path = request.m_path.CStr();
    const int32_t kind = request.m_kind;
    const bool isList = kind == KyStorageRequest::kKindList;

    // Only a list may name the folder itself (the empty prefix).
    bool allowed = isList || !request.m_path.IsEmpty();
    bool cloud = false;
    KyStringFixed<0> fullPath;
    if (allowed && request.m_location == kStorageLocationCloud)
    {
        // The name is checked before the cloud is asked for, and the check holds for the fallback
        // to the user folder as well.
        allowed = KyStorageFileUtils::IsContainedPath(path, isList);
        cloud = allowed && GetRemoteStorage() != nullptr;
        // Without cloud storage the file lives at the same name in the user folder.
        if (allowed && !cloud)
            allowed = BuildFullPath(fullPath, path, kStorageLocationUserData);
    }
    else if (allowed)
    {
        allowed = BuildFullPath(fullPath, path, request.m_location);
    }
    if (!allowed)
    {
        // A refused request still completes, with a failed status, so that a caller waiting for
        // its callback is not left hanging. Deletes share CompleteSave with saves.
        KyLog(kLogError, g_logChannelDefault, "PlatformStorageManager::ServerThreadMain",
              "Refusing path '%s' at location %d", path, request.m_location);
        using Backend = KyStorageLocationBackend;
        switch (kind)
        {
        case KyStorageRequest::kKindLoad:
            Backend::CompleteLoad(kStorageStatusFailed, context, request.m_loadCallbacks);
            break;
        case KyStorageRequest::kKindSave:
            Backend::CompleteSave(kStorageStatusFailed, context, request.m_saveCallbacks);
            break;
        case KyStorageRequest::kKindDelete:
            Backend::CompleteSave(kStorageStatusFailed, context, request.m_deleteCallbacks);
            break;
        default: Backend::CompleteList(kStorageStatusFailed, context, request.m_listCallbacks); break;
        }
        return;
    }

    // The user backend serves the user data location and also cloud requests when there is no
    // cloud storage; both have their full path in fullPath.
    KyStorageLocationBackend* backend = &m_userBackend;
    const char* target = fullPath.CStr();
    if (cloud)
    {
        backend = &m_cloudBackend;
        // The cloud backend gets the name as the caller gave it. On this route fullPath was not
        // built and is empty.
        target = path;
    }
    else if (request.m_location == kStorageLocationPath || request.m_location == kStorageLocationPathAlt)
    {
        backend = &m_pathBackend;
    }
    switch (kind)
    {
    case KyStorageRequest::kKindLoad:
        backend->Load(context, target, &request.m_loadOptions, request.m_loadCallbacks);
        break;
    case KyStorageRequest::kKindSave:
        backend->Save(context, request.m_saveData, request.m_saveSize, target, &request.m_saveOptions,
                      request.m_saveCallbacks);
        break;
    case KyStorageRequest::kKindDelete:
        backend->Delete(context, target, &request.m_deleteOptions, request.m_deleteCallbacks);
        break;
    default:
        backend->List(context, target, request.m_listCallbacks);
        break;
    }
}
