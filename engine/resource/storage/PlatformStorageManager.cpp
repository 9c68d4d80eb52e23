#include "engine/resource/storage/PlatformStorageManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "engine/core/KyFileUtils.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/resource/storage/KyStorageEncrypt.h"
#include "engine/resource/storage/KyStorageFileUtils.h"
#include "engine/resource/storage/KyUtilEncrypt.h"
#include "platform/online/PlatformOnline.h"

namespace
{
// Largest file a load reads into memory (its size must fit the result's
// 32-bit count with room for a text terminator).
constexpr uint64_t kMaxLoadBytes = 0x7FFFFFF0u;
// Longest file name a save accepts.
constexpr size_t kMaxFileNameLength = 255;
// A directory delete needs a full path at least this long.
constexpr int32_t kMinDeleteDirectoryPath = 10;

int32_t ClampToInt32(uint64_t value) { return value > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(value); }

bool EndsWithSeparator(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    return length > 0 && (text[length - 1] == '/' || text[length - 1] == '\\');
}

bool StartsWith(const char* text, const char* prefix, size_t prefixLength)
{
    return std::strncmp(text, prefix, prefixLength) == 0;
}

// Enciphers a save's bytes for the context's player when the options ask for
// it: bytes and count then name the container, which the caller frees with
// KyStorageEncrypt::FreeOutput. False when enciphering fails.
bool SealForSave(void* context, const KyStorageSaveOptions& options, const void*& bytes, int32_t& count,
                 KyStorageEncryptOutput& container)
{
    if (!options.m_encrypted)
        return true;
    KyStorageEncryptInput input;
    input.m_data = static_cast<const uint8_t*>(bytes);
    input.m_size = count;
    if (!KyUtilEncrypt::Encrypt(context, &input, &container))
        return false;
    bytes = container.m_data;
    count = container.m_size;
    return true;
}

// Deciphers and terminates loaded bytes, then completes the load. Takes
// ownership of buffer.
void FinishLoad(void* context, uint8_t* buffer, int32_t length, const KyStorageLoadOptions& options,
                const KyStorageLoadCallbacks& callbacks)
{
    uint8_t* data = buffer;
    if (options.m_encrypted)
    {
        KyStorageEncryptInput input;
        input.m_data = buffer;
        input.m_size = length;
        KyStorageEncryptOutput output;
        const bool opened = KyUtilEncrypt::Decrypt(context, &input, &output);
        delete[] buffer;
        if (!opened)
        {
            PlatformStorageManager::CompleteLoad(kStorageStatusFailed, context, callbacks);
            return;
        }
        // At least 8 zero bytes follow the payload inside the buffer.
        data = output.m_data;
        length = output.m_size;
    }
    int32_t size = length;
    if (options.m_text)
    {
        data[length] = 0;
        size = length + 1;
    }
    KyStorageLoadResult result;
    result.m_context = context;
    result.m_status = kStorageStatusDone;
    result.m_data = data;
    result.m_size = size;
    callbacks.Invoke(&result);
    if (callbacks.IsEmpty())
        delete[] data;  // no receiver took the buffer
}
}  // namespace

PlatformStorageManager::PlatformStorageManager()
    : m_fixedFolders(false)
{
    Start();
}

PlatformStorageManager::PlatformStorageManager(const char* userFolder, const char* cloudFolder)
    : m_fixedFolders(true)
{
    KyStorageFileUtils::ToFileSystemPath(userFolder, m_userFolder);
    KyStorageFileUtils::ToFileSystemPath(cloudFolder, m_cloudFolder);
    Start();
}

PlatformStorageManager::~PlatformStorageManager()
{
    m_quit.store(1);
    {
        KyStorageRequest finish;
        finish.m_kind = KyStorageRequest::kKindFinish;
        Push(std::move(finish));
    }
    m_thread.Join();
    size_t dropped = 0;
    {
        KyScopedLock lock(m_queueLock);
        for (const KyStorageRequest& request : m_queue)
            if (request.m_kind != KyStorageRequest::kKindFinish)
                ++dropped;
        m_queue.clear();
    }
    if (dropped > 0)
        KyLog(kLogWarning, g_logChannelDefault, "PlatformStorageManager::~PlatformStorageManager",
              "dropped %d queued storage requests", int32_t(dropped));
}

PlatformStorageManager* PlatformStorageManager::Create() { return new PlatformStorageManager(); }

void PlatformStorageManager::Destroy() { delete GetInstance(); }

void PlatformStorageManager::Start()
{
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
    return m_thread.HasThread() && m_thread.GetThreadId() == PlatformThread::GetCurrentThreadId();
}

void PlatformStorageManager::Push(KyStorageRequest&& request)
{
    {
        KyScopedLock lock(m_queueLock);
        m_queue.push_back(std::move(request));
    }
    m_queueCondition.notify_all();
}

KyStorageRequest PlatformStorageManager::MakeRequest(int32_t kind, void* context, const char* path,
                                                     KyStorageLocation location)
{
    KyStorageRequest request;
    request.m_kind = kind;
    request.m_context = context;
    request.m_path = path ? path : "";
    request.m_location = location;
    return request;
}

int32_t PlatformStorageManager::Queue(KyStorageRequest&& request)
{
    // Without a server thread nothing would ever serve it.
    if (!m_thread.HasThread())
        return -1;
    Push(std::move(request));
    return 0;
}

int32_t PlatformStorageManager::RequestLoad(void* context, const char* path, KyStorageLocation location,
                                            const KyStorageLoadOptions* options, KyStorageLoadCallbacks callbacks)
{
    KyStorageRequest request = MakeRequest(KyStorageRequest::kKindLoad, context, path, location);
    request.m_loadCallbacks = callbacks;
    request.m_loadOptions = options ? *options : KyStorageLoadOptions();
    return Queue(std::move(request));
}

int32_t PlatformStorageManager::RequestSave(void* context, const void* data, int32_t size, const char* path,
                                            KyStorageLocation location, const KyStorageSaveOptions* options,
                                            KyStorageSaveCallbacks callbacks)
{
    KyStorageRequest request = MakeRequest(KyStorageRequest::kKindSave, context, path, location);
    request.m_saveCallbacks = callbacks;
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
    delete[] result->m_data;
    result->m_data = nullptr;
    result->m_size = 0;
    result->m_context = nullptr;
}

int32_t PlatformStorageManager::GetState()
{
    KyScopedLock lock(m_queueLock);
    int32_t state = 0;
    if (!m_queue.empty())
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
    return int32_t(m_queue.size());
}

void PlatformStorageManager::SetCloudQuota(uint64_t totalBytes) { m_remoteStorage.SetQuota(totalBytes); }

KyStringFixed<0> PlatformStorageManager::GetFullPath(const char* path, KyStorageLocation location)
{
    KyStringFixed<0> full;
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

bool PlatformStorageManager::SimulateFault()
{
    const float delayMs = m_simulatedDelayMs.load();
    const float failurePercent = m_randomFailurePercent.load();
    if (delayMs > 0.0f)
        std::this_thread::sleep_for(std::chrono::milliseconds(uint32_t(delayMs)));
    if (failurePercent > 0.0f)
    {
        const float unit = KySingleton<KyRandNonDetNumManager>::GetInstance()->RandUnit();
        if (failurePercent >= unit * 100.0f)
            return true;
    }
    return false;
}

void PlatformStorageManager::CompleteLoad(int32_t status, void* context, const KyStorageLoadCallbacks& callbacks)
{
    KyStorageLoadResult result;
    result.m_context = context;
    result.m_status = status;
    callbacks.Invoke(&result);
}

void PlatformStorageManager::CompleteSave(int32_t status, void* context, const KyStorageSaveCallbacks& callbacks)
{
    KyStorageResult result;
    result.m_context = context;
    result.m_status = status;
    callbacks.Invoke(&result);
}

void PlatformStorageManager::CompleteList(int32_t status, void* context, const KyStorageListCallbacks& callbacks)
{
    KyStorageListResult result;
    result.m_context = context;
    result.m_status = status;
    callbacks.Invoke(&result);
}

void PlatformStorageManager::ServerThreadMain(void* self)
{
    PlatformStorageManager* manager = static_cast<PlatformStorageManager*>(self);
    while (manager->m_quit.load() == 0)
    {
        KyStorageRequest request;
        {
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
        if (request.m_kind >= KyStorageRequest::kKindLoad && request.m_kind <= KyStorageRequest::kKindList)
            manager->Serve(request);
        {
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
        KyLog(kLogError, g_logChannelDefault, "PlatformStorageManager::ServerThreadMain",
              "Refusing path '%s' at location %d", path, request.m_location);
        switch (kind)
        {
        case KyStorageRequest::kKindLoad: CompleteLoad(kStorageStatusFailed, context, request.m_loadCallbacks); break;
        case KyStorageRequest::kKindSave: CompleteSave(kStorageStatusFailed, context, request.m_saveCallbacks); break;
        case KyStorageRequest::kKindDelete:
            CompleteSave(kStorageStatusFailed, context, request.m_deleteCallbacks);
            break;
        default: CompleteList(kStorageStatusFailed, context, request.m_listCallbacks); break;
        }
        return;
    }

    // Paths at these locations are taken as given and may name any folder of
    // the machine: they delete files, never folders.
    if (kind == KyStorageRequest::kKindDelete &&
        (request.m_location == kStorageLocationPath || request.m_location == kStorageLocationPathAlt))
    {
        struct stat info;
        if (lstat(fullPath.CStr(), &info) == 0 && S_ISDIR(info.st_mode))
        {
            KyLog(kLogError, g_logChannelDefault, "PlatformStorageManager::ProcessDeleteRequest",
                  "Refusing to delete directory %s at location %d", fullPath.CStr(), request.m_location);
            CompleteSave(kStorageStatusFailed, context, request.m_deleteCallbacks);
            return;
        }
    }

    switch (kind)
    {
    case KyStorageRequest::kKindLoad:
        if (cloud)
            ProcessLoadRequestCloud(context, path, &request.m_loadOptions, request.m_loadCallbacks);
        else
            ProcessLoadRequest(context, fullPath.CStr(), &request.m_loadOptions, request.m_loadCallbacks);
        break;
    case KyStorageRequest::kKindSave:
        if (cloud)
            ProcessSaveRequestCloud(context, request.m_saveData, request.m_saveSize, path, &request.m_saveOptions,
                                    request.m_saveCallbacks);
        else
            ProcessSaveRequest(context, request.m_saveData, request.m_saveSize, fullPath.CStr(),
                               &request.m_saveOptions, request.m_saveCallbacks);
        break;
    case KyStorageRequest::kKindDelete:
        if (cloud)
            ProcessDeleteRequestCloud(context, path, &request.m_deleteOptions, request.m_deleteCallbacks);
        else
            ProcessDeleteRequest(context, fullPath.CStr(), &request.m_deleteOptions, request.m_deleteCallbacks);
        break;
    default:
        if (cloud)
            ProcessListRequestCloud(context, path, request.m_listCallbacks);
        else
            ProcessListRequest(context, fullPath.CStr(), request.m_listCallbacks);
        break;
    }
}

void PlatformStorageManager::ProcessLoadRequest(void* context, const char* fullPath,
                                                const KyStorageLoadOptions* options,
                                                KyStorageLoadCallbacks callbacks)
{
    static const char* const kFunction = "PlatformStorageManager::ProcessLoadRequest";
    const KyStorageLoadOptions loadOptions = options ? *options : KyStorageLoadOptions();
    struct stat info;
    if (stat(fullPath, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0)
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Could not find %s", fullPath);
        CompleteLoad(kStorageStatusNotFound, context, callbacks);
        return;
    }
    if (SimulateFault())
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Random failure loading %s", fullPath);
        CompleteLoad(kStorageStatusFailed, context, callbacks);
        return;
    }
    uint64_t bytes = uint64_t(info.st_size);
    if (loadOptions.m_maxBytes != 0 && loadOptions.m_maxBytes < bytes)
        bytes = loadOptions.m_maxBytes;
    const uint64_t bufferSize = bytes + ((loadOptions.m_text && !loadOptions.m_encrypted) ? 1 : 0);
    uint8_t* buffer = bytes <= kMaxLoadBytes ? new (std::nothrow) uint8_t[size_t(bufferSize)] : nullptr;
    if (buffer == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to allocated %d bytes for %s",
              ClampToInt32(bufferSize), fullPath);
        CompleteLoad(kStorageStatusFailed, context, callbacks);
        return;
    }
    FILE* file = std::fopen(fullPath, "rb");
    if (file == nullptr)
    {
        delete[] buffer;
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to open %s for reading", fullPath);
        CompleteLoad(kStorageStatusFailed, context, callbacks);
        return;
    }
    const size_t read = std::fread(buffer, 1, size_t(bytes), file);
    std::fclose(file);
    if (read != size_t(bytes))
    {
        delete[] buffer;
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to read %d bytes from %s", int32_t(bytes), fullPath);
        CompleteLoad(kStorageStatusFailed, context, callbacks);
        return;
    }
    FinishLoad(context, buffer, int32_t(bytes), loadOptions, callbacks);
}

void PlatformStorageManager::ProcessLoadRequestCloud(void* context, const char* name,
                                                     const KyStorageLoadOptions* options,
                                                     KyStorageLoadCallbacks callbacks)
{
    static const char* const kFunction = "PlatformStorageManager::ProcessLoadRequestCloud";
    PlatformRemoteStorage* remote = GetRemoteStorage();
    if (remote == nullptr)
    {
        KyStringFixed<0> fullPath;
        if (BuildFullPath(fullPath, name, kStorageLocationUserData))
            ProcessLoadRequest(context, fullPath.CStr(), options, callbacks);
        else
            CompleteLoad(kStorageStatusFailed, context, callbacks);
        return;
    }
    const KyStorageLoadOptions loadOptions = options ? *options : KyStorageLoadOptions();
    if (!remote->FileExists(name))
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Could not find %s", name);
        CompleteLoad(kStorageStatusNotFound, context, callbacks);
        return;
    }
    if (SimulateFault())
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Random failure loading %s", name);
        CompleteLoad(kStorageStatusFailed, context, callbacks);
        return;
    }
    const int32_t size = remote->GetFileSize(name);
    if (size == 0)
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction,
              "File %s exists according to Steam but its size is 0 so it's not present locally", name);
        CompleteLoad(kStorageStatusNotFound, context, callbacks);
        return;
    }
    if (size < 0)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "invalid file size %d bytes for '%s'", size, name);
        CompleteLoad(kStorageStatusFailed, context, callbacks);
        return;
    }
    const int32_t bufferSize = size + ((loadOptions.m_text && !loadOptions.m_encrypted) ? 1 : 0);
    uint8_t* buffer = new (std::nothrow) uint8_t[size_t(bufferSize)];
    if (buffer == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to allocated %d bytes for %s", bufferSize, name);
        CompleteLoad(kStorageStatusFailed, context, callbacks);
        return;
    }
    if (remote->FileRead(name, buffer, size) != size)
    {
        delete[] buffer;
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to read %d bytes from %s", size, name);
        CompleteLoad(kStorageStatusFailed, context, callbacks);
        return;
    }
    FinishLoad(context, buffer, size, loadOptions, callbacks);
}

void PlatformStorageManager::ProcessSaveRequest(void* context, const void* data, int32_t size, const char* fullPath,
                                                const KyStorageSaveOptions* options,
                                                KyStorageSaveCallbacks callbacks)
{
    static const char* const kFunction = "PlatformStorageManager::ProcessSaveRequest";
    const KyStorageSaveOptions saveOptions = options ? *options : KyStorageSaveOptions();
    if (SimulateFault())
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Random failure saving %s", fullPath);
        CompleteSave(kStorageStatusFailed, context, callbacks);
        return;
    }
    if (size < 0 || (data == nullptr && size > 0))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to write %d bytes to %s", size, fullPath);
        CompleteSave(kStorageStatusFailed, context, callbacks);
        return;
    }
    KyStorageEncryptOutput container;
    const void* sealed = data;
    int32_t sealedSize = size;
    if (!SealForSave(context, saveOptions, sealed, sealedSize, container))
    {
        CompleteSave(kStorageStatusFailed, context, callbacks);
        return;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(sealed);
    size_t count = size_t(sealedSize);

    // The name buffer has room for one character more than a name may have,
    // so that a longer name shows instead of being cut.
    std::vector<char> folder(std::strlen(fullPath) + 1, '\0');
    std::vector<char> fileName(kMaxFileNameLength + 2, '\0');
    KyFileUtils::SplitPath(fullPath, folder.data(), folder.size(), fileName.data(), fileName.size());
    const size_t nameLength = std::strlen(fileName.data());
    if (nameLength == 0 || nameLength > kMaxFileNameLength)
    {
        KyStorageEncrypt::FreeOutput(&container);
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to split path %s", fullPath);
        CompleteSave(kStorageStatusFailed, context, callbacks);
        return;
    }
    // A folder that cannot be made shows up as the open failure below.
    if (folder[0] != '\0')
        KyStorageFileUtils::CreateFolders(folder.data());

    // Text files get the line ends of text mode: every line feed becomes CR LF.
    uint8_t* converted = nullptr;
    if (saveOptions.m_text && !saveOptions.m_encrypted && count > 0)
    {
        size_t lineFeeds = 0;
        for (size_t i = 0; i < count; ++i)
            lineFeeds += bytes[i] == '\n' ? 1 : 0;
        if (lineFeeds > 0)
        {
            converted = new (std::nothrow) uint8_t[count + lineFeeds];
            if (converted == nullptr)
            {
                KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to write %d bytes to %s", size, fullPath);
                CompleteSave(kStorageStatusFailed, context, callbacks);
                return;
            }
            size_t out = 0;
            for (size_t i = 0; i < count; ++i)
            {
                if (bytes[i] == '\n')
                    converted[out++] = '\r';
                converted[out++] = bytes[i];
            }
            bytes = converted;
            count = out;
        }
    }

    const KyStorageFileUtils::WriteResult written = KyStorageFileUtils::WriteFileReplacing(fullPath, bytes, count);
    delete[] converted;
    KyStorageEncrypt::FreeOutput(&container);
    if (written == KyStorageFileUtils::kWriteOpenFailed)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to open %s for writing", fullPath);
        CompleteSave(kStorageStatusFailed, context, callbacks);
        return;
    }
    if (written != KyStorageFileUtils::kWriteDone)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to write %d bytes to %s", ClampToInt32(count),
              fullPath);
        CompleteSave(kStorageStatusFailed, context, callbacks);
        return;
    }
    CompleteSave(kStorageStatusDone, context, callbacks);
}

void PlatformStorageManager::ProcessSaveRequestCloud(void* context, const void* data, int32_t size,
                                                     const char* name, const KyStorageSaveOptions* options,
                                                     KyStorageSaveCallbacks callbacks)
{
    static const char* const kFunction = "PlatformStorageManager::ProcessSaveRequestCloud";
    PlatformRemoteStorage* remote = GetRemoteStorage();
    if (remote == nullptr)
    {
        KyStringFixed<0> fullPath;
        if (BuildFullPath(fullPath, name, kStorageLocationUserData))
            ProcessSaveRequest(context, data, size, fullPath.CStr(), options, callbacks);
        else
            CompleteSave(kStorageStatusFailed, context, callbacks);
        return;
    }
    const KyStorageSaveOptions saveOptions = options ? *options : KyStorageSaveOptions();
    if (SimulateFault())
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Random failure saving %s", name);
        CompleteSave(kStorageStatusFailed, context, callbacks);
        return;
    }
    KyStorageEncryptOutput container;
    const void* bytes = data;
    int32_t count = size;
    if (!SealForSave(context, saveOptions, bytes, count, container))
    {
        CompleteSave(kStorageStatusFailed, context, callbacks);
        return;
    }
    const bool written = remote->FileWrite(name, bytes, count);
    KyStorageEncrypt::FreeOutput(&container);
    if (written)
    {
        CompleteSave(kStorageStatusDone, context, callbacks);
        return;
    }
    uint64_t total = 0;
    uint64_t available = 0;
    if (remote->GetQuota(&total, &available) && available == 0)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to write in the cloud, out of space");
        CompleteSave(kStorageStatusCloudFull, context, callbacks);
        return;
    }
    KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to write in the cloud %d bytes to %s", count, name);
    CompleteSave(kStorageStatusFailed, context, callbacks);
}

void PlatformStorageManager::ProcessDeleteRequest(void* context, const char* fullPath,
                                                  const KyStorageDeleteOptions* options,
                                                  KyStorageDeleteCallbacks callbacks)
{
    static const char* const kFunction = "PlatformStorageManager::ProcessDeleteRequest";
    const KyStorageDeleteOptions deleteOptions = options ? *options : KyStorageDeleteOptions();
    struct stat info;
    if (lstat(fullPath, &info) != 0)
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Failed to find %s", fullPath);
        CompleteSave(kStorageStatusNotFound, context, callbacks);
        return;
    }
    if (SimulateFault())
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Random failure deleting %s", fullPath);
        CompleteSave(kStorageStatusFailed, context, callbacks);
        return;
    }
    if (S_ISDIR(info.st_mode))
    {
        if (!deleteOptions.m_enableDeleteDirectory)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction,
                  "Requesting to delete directory %s but m_enableDeleteDirectory is not set in options", fullPath);
            CompleteSave(kStorageStatusFailed, context, callbacks);
            return;
        }
        KyStringFixed<0> absolute;
        if (fullPath[0] == '/')
        {
            absolute = fullPath;
        }
        else
        {
            char* cwd = getcwd(nullptr, 0);
            const bool joined = cwd != nullptr && KyStorageFileUtils::JoinPath(cwd, fullPath, absolute);
            std::free(cwd);
            if (!joined)
            {
                KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to get full paht name for %s", fullPath);
                CompleteSave(kStorageStatusFailed, context, callbacks);
                return;
            }
        }
        if (absolute.Length() < kMinDeleteDirectoryPath)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction,
                  "Directory to delete is less than 10 characters, which may be invalid");
            CompleteSave(kStorageStatusFailed, context, callbacks);
            return;
        }
        if (!KyStorageFileUtils::RemoveTree(absolute.CStr()))
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to delete directory %s", fullPath);
            CompleteSave(kStorageStatusFailed, context, callbacks);
            return;
        }
        CompleteSave(kStorageStatusDone, context, callbacks);
        return;
    }
    if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))
    {
        if (std::remove(fullPath) == 0)
            CompleteSave(kStorageStatusDone, context, callbacks);
        else
            CompleteSave(errno == ENOENT ? kStorageStatusNotFound : kStorageStatusFailed, context, callbacks);
        return;
    }
    CompleteSave(kStorageStatusFailed, context, callbacks);
}

void PlatformStorageManager::ProcessDeleteRequestCloud(void* context, const char* name,
                                                       const KyStorageDeleteOptions* options,
                                                       KyStorageDeleteCallbacks callbacks)
{
    static const char* const kFunction = "PlatformStorageManager::ProcessDeleteRequestCloud";
    PlatformRemoteStorage* remote = GetRemoteStorage();
    if (remote == nullptr)
    {
        KyStringFixed<0> fullPath;
        if (BuildFullPath(fullPath, name, kStorageLocationUserData))
            ProcessDeleteRequest(context, fullPath.CStr(), options, callbacks);
        else
            CompleteSave(kStorageStatusFailed, context, callbacks);
        return;
    }
    const KyStorageDeleteOptions deleteOptions = options ? *options : KyStorageDeleteOptions();
    if (!remote->FileExists(name))
    {
        if (deleteOptions.m_enableDeleteDirectory && DeleteCloudDirectory(remote, name) > 0)
        {
            CompleteSave(kStorageStatusDone, context, callbacks);
            return;
        }
        KyLog(kLogStatus, g_logChannelDefault, kFunction,
              "Failed to find %s (if this is a directory, then m_enableDeleteDirectory needs to be set in delete "
              "options)",
              name);
        CompleteSave(kStorageStatusNotFound, context, callbacks);
        return;
    }
    if (SimulateFault())
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Random failure deleting %s", name);
        CompleteSave(kStorageStatusFailed, context, callbacks);
        return;
    }
    if (!remote->FileDelete(name))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed deleting %s", name);
        CompleteSave(kStorageStatusFailed, context, callbacks);
        return;
    }
    CompleteSave(kStorageStatusDone, context, callbacks);
}

int32_t PlatformStorageManager::DeleteCloudDirectory(PlatformRemoteStorage* remoteStorage, const char* prefix)
{
    if (remoteStorage == nullptr)
        return 0;
    KyStringFixed<0> match;
    KyStorageFileUtils::ToFileSystemPath(prefix, match);
    const size_t matchLength = size_t(match.Length());
    // The prefix names a folder: "saves" takes "saves/a.dat" but never a
    // neighbour such as "saves_old.dat".
    const bool needsSeparator = matchLength > 0 && !EndsWithSeparator(match.CStr());
    int32_t deleted = 0;
    const int32_t count = remoteStorage->GetFileCount();
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t size = 0;
        const char* name = remoteStorage->GetFileNameAndSize(i, &size);
        if (name == nullptr || !StartsWith(name, match.CStr(), matchLength))
            continue;
        if (needsSeparator && name[matchLength] != '/')
            continue;
        if (remoteStorage->FileDelete(name))
            ++deleted;
        else
            KyLog(kLogError, g_logChannelDefault, "PlatformStorageManager::DeleteCloudDirectory",
                  "Failed to delete remote file %s", name);
    }
    return deleted;
}

void PlatformStorageManager::ListLocalFiles(const char* directory, std::vector<KyStringFixed<0>>& list)
{
    KyStorageFileUtils::ListFiles(directory, list);
}

void PlatformStorageManager::ProcessListRequest(void* context, const char* fullPath, KyStorageListCallbacks callbacks)
{
    if (SimulateFault())
    {
        KyLog(kLogError, g_logChannelDefault, "PlatformStorageManager::ProcessListRequest",
              "Random failure listing prefix %s", fullPath);
        CompleteList(kStorageStatusFailed, context, callbacks);
        return;
    }
    KyStringFixed<0> directory;
    KyStorageFileUtils::ToFileSystemPath(fullPath, directory);
    if (!EndsWithSeparator(directory.CStr()))
        directory.Append("/");
    std::vector<KyStringFixed<0>> files;
    ListLocalFiles(directory.CStr(), files);

    KyStorageListResult result;
    result.m_context = context;
    result.m_status = kStorageStatusDone;
    const size_t directoryLength = size_t(directory.Length());
    for (const KyStringFixed<0>& file : files)
    {
        if (size_t(file.Length()) > directoryLength && StartsWith(file.CStr(), directory.CStr(), directoryLength))
        {
            KyStringFixed<0> name;
            KyStorageFileUtils::ToFileSystemPath(file.CStr() + directoryLength, name);
            result.m_names.push_back(name);
        }
    }
    callbacks.Invoke(&result);
}

void PlatformStorageManager::ProcessListRequestCloud(void* context, const char* prefix,
                                                     KyStorageListCallbacks callbacks)
{
    static const char* const kFunction = "PlatformStorageManager::ProcessListRequestCloud";
    PlatformRemoteStorage* remote = GetRemoteStorage();
    if (remote == nullptr)
    {
        KyStringFixed<0> fullPath;
        if (BuildFullPath(fullPath, prefix, kStorageLocationUserData))
            ProcessListRequest(context, fullPath.CStr(), callbacks);
        else
            CompleteList(kStorageStatusFailed, context, callbacks);
        return;
    }
    if (SimulateFault())
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Random failure listing prefix %s", prefix);
        CompleteList(kStorageStatusFailed, context, callbacks);
        return;
    }
    KyStringFixed<0> match(prefix ? prefix : "");
    if (match.IsEmpty() || !EndsWithSeparator(match.CStr()))
        match.Append("/");
    KyStorageFileUtils::ToFileSystemPath(match.CStr(), match);
    const size_t matchLength = size_t(match.Length());

    KyStorageListResult result;
    result.m_context = context;
    result.m_status = kStorageStatusDone;
    const int32_t count = remote->GetFileCount();
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t size = 0;
        const char* name = remote->GetFileNameAndSize(i, &size);
        if (name != nullptr && std::strlen(name) > matchLength && StartsWith(name, match.CStr(), matchLength))
            result.m_names.emplace_back(name + matchLength);
    }
    callbacks.Invoke(&result);
}
