/*
 * Serves load, save, delete and list requests by file name against the remote storage and reports
 * every outcome through the request's callbacks. A load reads the whole file into a heap buffer
 * and hands it to FinishLoad; a save passes its bytes through SealForSave before the write.
 * Folders exist here only as the start of a name, so folder deletes and lists walk the file list
 * that GetFileCount takes and compare prefixes. TellFailure and ClearFailure share a set of
 * failing names under a mutex, which limits the log to one line per run of failed writes.
 */
#include "engine/resource/storage/PlatformCloudStorageBackend.h"

#include <cstring>
#include <new>

#include "engine/core/KyLog.h"
#include "engine/resource/storage/KyStorageEncrypt.h"
#include "engine/resource/storage/KyStorageFileUtils.h"
#include "engine/resource/storage/PlatformRemoteStorage.h"

// Log lines carry the storage manager's operation names: one request, one
// name, whichever backend serves it.

PlatformCloudStorageBackend::PlatformCloudStorageBackend(const KyStorageManager& owner, PlatformRemoteStorage& remote)
    : KyStorageLocationBackend(owner), m_remote(remote)
{
}

// Every path that gives up completes the request itself and returns, and the path that succeeds
// ends in FinishLoad, so the caller gets one answer per request. A missing or empty file counts as
// not found, while a file that is there but cannot be read counts as failed.
void PlatformCloudStorageBackend::Load(void* context, const char* name, const KyStorageLoadOptions* options,
                                       KyStorageLoadCallbacks callbacks)
{
    static const char* const kFunction = "PlatformStorageManager::ProcessLoadRequestCloud";
    PlatformRemoteStorage* remote = &m_remote;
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
    // FileExists has already said yes, so 0 here means an empty file, or one that went away
    // between the two calls. Both are told to the caller as not found.
    if (size == 0)
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction,
              "File %s exists according to Steam but its size is 0 so it's not present locally", name);
        CompleteLoad(kStorageStatusNotFound, context, callbacks);
        return;
    }
    // GetFileSize gives -1 for a file above 0x7FFFFFF0 bytes. This test must come before the
    // allocation, where a negative count would turn into a huge size_t.
    if (size < 0)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "invalid file size %d bytes for '%s'", size, name);
        CompleteLoad(kStorageStatusFailed, context, callbacks);
        return;
    }
    // Plain text gets one byte more than the file holds, as room for a terminator: a 10 byte text
    // file takes an 11 byte buffer, yet 10 is the size read and passed on. The sum cannot
    // overflow, because GetFileSize stops at 0x7FFFFFF0.
    const int32_t bufferSize = size + ((loadOptions.m_text && !loadOptions.m_encrypted) ? 1 : 0);
    uint8_t* buffer = new (std::nothrow) uint8_t[size_t(bufferSize)];
    if (buffer == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to allocated %d bytes for %s", bufferSize, name);
        CompleteLoad(kStorageStatusFailed, context, callbacks);
        return;
    }
    // FileRead may return fewer bytes than asked, for instance when the file shrank after its size
    // was taken. A partial read is dropped as a failure, never passed on as a shorter file.
    if (remote->FileRead(name, buffer, size) != size)
    {
        delete[] buffer;
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to read %d bytes from %s", size, name);
        CompleteLoad(kStorageStatusFailed, context, callbacks);
        return;
    }
    FinishLoad(context, buffer, size, loadOptions, callbacks);
}

// The quota is asked about only after a write has failed, to choose between the "cloud full" and
// the plain failure status. Simulated faults and seal failures return earlier and leave the set of
// failing names untouched.
void PlatformCloudStorageBackend::Save(void* context, const void* data, int32_t size, const char* name,
                                       const KyStorageSaveOptions* options, KyStorageSaveCallbacks callbacks)
{
    static const char* const kFunction = "PlatformStorageManager::ProcessSaveRequestCloud";
    PlatformRemoteStorage* remote = &m_remote;
    const KyStorageSaveOptions saveOptions = options ? *options : KyStorageSaveOptions();
    if (SimulateFault())
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Random failure saving %s", name);
        CompleteSave(kStorageStatusFailed, context, callbacks);
        return;
    }
    // bytes and count start as the caller's data and size. Whatever they hold after SealForSave is
    // what gets written, so the count checked against the quota is the sealed one.
    KyStorageEncryptOutput container;
    const void* bytes = data;
    int32_t count = size;
    if (!SealForSave(context, saveOptions, bytes, count, container))
    {
        CompleteSave(kStorageStatusFailed, context, callbacks);
        return;
    }
    const bool written = remote->FileWrite(name, bytes, count);
    // The container is released only after FileWrite has returned, because bytes may point into
    // it.
    KyStorageEncrypt::FreeOutput(&container);
    if (written)
    {
        ClearFailure(name);
        CompleteSave(kStorageStatusDone, context, callbacks);
        return;
    }
    uint64_t total = 0;
    uint64_t available = 0;
    // Worked out before TellFailure and not inside its branch, since the status needs it on every
    // failure, also on those that are no longer logged. When GetQuota itself fails, the save is
    // reported as a plain failure.
    const bool full = remote->GetQuota(&total, &available) && available == 0;
    if (TellFailure(name))
    {
        if (full)
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to write in the cloud, out of space");
        else
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to write in the cloud %d bytes to %s", count,
                  name);
    }
    CompleteSave(full ? kStorageStatusCloudFull : kStorageStatusFailed, context, callbacks);
}

// The insert reports true only when the name was not yet in the set. Three failed writes of
// "a.dat" in a row give true, false, false; after ClearFailure the next failure gives true again.
bool PlatformCloudStorageBackend::TellFailure(const char* name)
{
    std::lock_guard<std::mutex> lock(m_failingLock);
    // A null name is stored as "", because building a std::string from a null pointer is
    // undefined.
    return m_failing.insert(name != nullptr ? name : "").second;
}

void PlatformCloudStorageBackend::ClearFailure(const char* name)
{
    std::lock_guard<std::mutex> lock(m_failingLock);
    // erase returns 1 only when an earlier write of this name had failed, so ordinary successful
    // saves log nothing here.
    if (m_failing.erase(name != nullptr ? name : "") != 0)
        KyLog(kLogStatus, g_logChannelDefault, "PlatformStorageManager::ProcessSaveRequestCloud",
              "Wrote %s in the cloud again after failed writes", name);
}

// Tries the name as a file first and treats it as a folder only when no such file exists and the
// options allow it. Deletes have no completion call of their own and answer through CompleteSave.
void PlatformCloudStorageBackend::Delete(void* context, const char* name, const KyStorageDeleteOptions* options,
                                         KyStorageDeleteCallbacks callbacks)
{
    static const char* const kFunction = "PlatformStorageManager::ProcessDeleteRequestCloud";
    PlatformRemoteStorage* remote = &m_remote;
    const KyStorageDeleteOptions deleteOptions = options ? *options : KyStorageDeleteOptions();
    if (!remote->FileExists(name))
    {
        // A count of 0 means that no file lay under the prefix or none could be deleted, and the
        // request then falls through to the not found answer.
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

int32_t PlatformCloudStorageBackend::DeleteCloudDirectory(PlatformRemoteStorage* remoteStorage, const char* prefix)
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
    // Deleting inside the loop skips no file: the indices refer to the list taken by GetFileCount,
    // which FileDelete does not change. For the same reason name stays valid after its file is
    // gone.
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t size = 0;
        const char* name = remoteStorage->GetFileNameAndSize(i, &size);
        if (name == nullptr || !StartsWith(name, match.CStr(), matchLength))
            continue;
        // Reading name[matchLength] stays inside the string, because the name has just matched
        // that many characters. A name equal to the prefix has its terminating zero there and is
        // passed over.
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

void PlatformCloudStorageBackend::List(void* context, const char* prefix, KyStorageListCallbacks callbacks)
{
    static const char* const kFunction = "PlatformStorageManager::ProcessListRequestCloud";
    PlatformRemoteStorage* remote = &m_remote;
    if (SimulateFault())
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Random failure listing prefix %s", prefix);
        CompleteList(kStorageStatusFailed, context, callbacks);
        return;
    }
    KyStringFixed<0> match(prefix ? prefix : "");
    // The closing separator makes the prefix stand for a folder: "saves" becomes "saves/", which
    // does not match "saves_old.dat".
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
        // The name must be longer than the prefix, so that no empty name is listed. With "saves/"
        // (6 characters), "saves/slot1/a.dat" is listed as "slot1/a.dat".
        if (name != nullptr && std::strlen(name) > matchLength && StartsWith(name, match.CStr(), matchLength))
            result.m_names.emplace_back(name + matchLength);
    }
    // The result is a local object, so the pointer given to the callback is good only during this
    // call. A folder without files still answers done, with no names.
    callbacks.Invoke(&result);
}
