/*
 * Serves load, save, delete and list requests on the local disk by path and reports every outcome
 * through the request's callbacks. A save runs in a fixed order: check the input, seal it, make
 * the folder, convert line ends for plain text, then let WriteFileReplacing put the file in place.
 * A load sizes its buffer from stat, limited by the options, and hands the filled buffer to
 * FinishLoad. Folder deletes must pass several checks before RemoveTree runs, the first being the
 * permission fixed when the backend is built.
 */
#include "engine/resource/storage/PlatformLocalStorageBackend.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/KyFileUtils.h"
#include "engine/core/KyLog.h"
#include "engine/resource/storage/KyStorageEncrypt.h"
#include "engine/resource/storage/KyStorageFileUtils.h"

// Log lines carry the storage manager's operation names: one request, one
// name, whichever backend serves it.

namespace
{
// Largest file a load reads into memory (its size must fit the result's
// 32-bit count with room for a text terminator).
constexpr uint64_t kMaxLoadBytes = 0x7FFFFFF0u;
// Longest file name a save accepts.
constexpr size_t kMaxFileNameLength = 255;
// A directory delete needs a full path at least this long.
constexpr int32_t kMinDeleteDirectoryPath = 10;
}  // namespace

PlatformLocalStorageBackend::PlatformLocalStorageBackend(const KyStorageManager& owner, bool mayDeleteFolders)
    : KyStorageLocationBackend(owner), m_mayDeleteFolders(mayDeleteFolders)
{
}

// Folders, devices and empty files are answered as not found, like a missing file. stat follows
// symbolic links, so a link to a regular file loads the file it points to.
void PlatformLocalStorageBackend::Load(void* context, const char* fullPath, const KyStorageLoadOptions* options,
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
    // A limit of 0 means no limit. With m_maxBytes at 100, a 4096 byte file yields its first 100
    // bytes and the load still succeeds; a 60 byte file is read whole.
    if (loadOptions.m_maxBytes != 0 && loadOptions.m_maxBytes < bytes)
        bytes = loadOptions.m_maxBytes;
    // The extra byte leaves room for a text terminator and is not counted in the size given to
    // FinishLoad. Encrypted files get none, even when marked as text.
    const uint64_t bufferSize = bytes + ((loadOptions.m_text && !loadOptions.m_encrypted) ? 1 : 0);
    // The limit is tested before the allocation, and a file above it ends in the same failure as a
    // lack of memory. It also makes the int32_t casts of bytes further down exact. The limit
    // applies after m_maxBytes, so the start of a larger file can still be loaded.
    uint8_t* buffer = bytes <= kMaxLoadBytes ? new (std::nothrow) uint8_t[size_t(bufferSize)] : nullptr;
    if (buffer == nullptr)
    {
        // bufferSize may exceed 32 bits on this path, so it is clamped for the %d of the log line.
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
    // A file that shrank after the stat call gives a short read, which fails the load; the caller
    // never sees a partly filled buffer.
    if (read != size_t(bytes))
    {
        delete[] buffer;
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to read %d bytes from %s", int32_t(bytes), fullPath);
        CompleteLoad(kStorageStatusFailed, context, callbacks);
        return;
    }
    FinishLoad(context, buffer, int32_t(bytes), loadOptions, callbacks);
}

// Every check that can refuse the request comes before WriteFileReplacing, so a refused save
// leaves the existing file as it was. An empty save (size 0) is allowed, even with null data.
void PlatformLocalStorageBackend::Save(void* context, const void* data, int32_t size, const char* fullPath,
                                       const KyStorageSaveOptions* options, KyStorageSaveCallbacks callbacks)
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
    // sealed and sealedSize start as the caller's data. What they hold after SealForSave is used
    // from here on, and it may lie in container, which therefore has to outlive the write.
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
    // 255 + 2 = 257 bytes hold 256 characters and the terminating zero, so a name of 256
    // characters is seen at its full length and refused by the test below.
    std::vector<char> fileName(kMaxFileNameLength + 2, '\0');
    KyFileUtils::SplitPath(fullPath, folder.data(), folder.size(), fileName.data(), fileName.size());
    const size_t nameLength = std::strlen(fileName.data());
    // An empty name means that the path has no file part to write to.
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
    // Encrypted content is left out because inserted bytes would change the sealed data. Without a
    // line feed no copy is made, and bytes keeps pointing at the sealed data.
    if (saveOptions.m_text && !saveOptions.m_encrypted && count > 0)
    {
        size_t lineFeeds = 0;
        for (size_t i = 0; i < count; ++i)
            lineFeeds += bytes[i] == '\n' ? 1 : 0;
        if (lineFeeds > 0)
        {
            // Each line feed adds one byte: "a\nb\n" has 4 bytes and 2 line feeds, so the copy
            // takes 6. The loop below fills it exactly, and out ends at count + lineFeeds.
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
                // The carriage return goes in first and the line feed follows from the common line
                // below. Existing carriage returns are copied like any other byte, so "\r\n" in
                // the input comes out as "\r\r\n".
                if (bytes[i] == '\n')
                    converted[out++] = '\r';
                converted[out++] = bytes[i];
            }
            bytes = converted;
            count = out;
        }
    }

    // bytes can point into converted or into container, so both are released only after the write
    // has returned. converted is still null when nothing was converted, and delete[] accepts that.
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

// Files and symbolic links are removed directly. A directory must get past m_mayDeleteFolders, the
// m_enableDeleteDirectory option and a minimum path length, in that order. Answers go out through
// CompleteSave, as for saves.
void PlatformLocalStorageBackend::Delete(void* context, const char* fullPath, const KyStorageDeleteOptions* options,
                                         KyStorageDeleteCallbacks callbacks)
{
    static const char* const kFunction = "PlatformStorageManager::ProcessDeleteRequest";
    const KyStorageDeleteOptions deleteOptions = options ? *options : KyStorageDeleteOptions();
    struct stat info;
    // lstat looks at the link itself where stat would follow it. A link to a directory is thus not
    // taken for a directory: only the link is removed, and the tree behind it stays.
    if (lstat(fullPath, &info) != 0)
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Failed to find %s", fullPath);
        CompleteSave(kStorageStatusNotFound, context, callbacks);
        return;
    }
    // Stands ahead of the options, so a request cannot switch on folder deletes for a backend
    // built without them.
    if (S_ISDIR(info.st_mode) && !m_mayDeleteFolders)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Refusing to delete directory %s", fullPath);
        CompleteSave(kStorageStatusFailed, context, callbacks);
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
            // Called with null and 0, getcwd allocates the buffer itself, which is why it is
            // released with free. When it fails, cwd is null: the join is skipped and free does
            // nothing.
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
        // The length is measured on the absolute path, so a short relative path is judged by where
        // it really lies. "/var/save" has 9 characters and is refused; "a/b" below "/home/u"
        // becomes "/home/u/a/b" with 11 and passes.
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
        // The file can vanish between lstat and remove. ENOENT is then answered as not found, as
        // if it had been missing from the start.
        if (std::remove(fullPath) == 0)
            CompleteSave(kStorageStatusDone, context, callbacks);
        else
            CompleteSave(errno == ENOENT ? kStorageStatusNotFound : kStorageStatusFailed, context, callbacks);
        return;
    }
    // Reached by what is neither directory, regular file nor link, such as a socket or a device.
    // These are left in place.
    CompleteSave(kStorageStatusFailed, context, callbacks);
}

void PlatformLocalStorageBackend::ListLocalFiles(const char* directory, std::vector<KyStringFixed<0>>& list)
{
    KyStorageFileUtils::ListFiles(directory, list);
}

void PlatformLocalStorageBackend::List(void* context, const char* fullPath, KyStorageListCallbacks callbacks)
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
    // The closing "/" is what ListLocalFiles expects, and it also makes the cut below fall right
    // after the separator.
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
        // Only paths longer than the folder are kept, so no empty name is listed. With
        // "/data/saves/" (12 characters), "/data/saves/slot1/a.dat" is listed as "slot1/a.dat".
        if (size_t(file.Length()) > directoryLength && StartsWith(file.CStr(), directory.CStr(), directoryLength))
        {
            KyStringFixed<0> name;
            KyStorageFileUtils::ToFileSystemPath(file.CStr() + directoryLength, name);
            result.m_names.push_back(name);
        }
    }
    // The callback gets a pointer to a local object, good only while the call runs.
    callbacks.Invoke(&result);
}
