#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyStringFixed.h"

// Where a request's file lives:
//   0 cloud storage (the online layer's cloud folder; the user's data folder
//     when there is no cloud storage), the path being the remote file name;
//   1 the user's data folder;
//   2, 3 the path unchanged (relative to the working folder, or absolute).
// Paths of locations 0 and 1 must stay inside their folder; paths of 2 and 3
// may not contain "..". Any other value is refused.
typedef int32_t KyStorageLocation;

enum : KyStorageLocation
{
    kStorageLocationCloud = 0,
    kStorageLocationUserData = 1,
    kStorageLocationPath = 2,
    kStorageLocationPathAlt = 3,
};

// Status of every result.
enum : int32_t
{
    kStorageStatusDone = 0,
    kStorageStatusFailed = -1,
    kStorageStatusNotFound = -2,
    kStorageStatusCloudFull = -4,
};

struct KyStorageLoadOptions
{
    uint8_t m_text = 0;       // a zero byte is appended after the data
    uint8_t m_encrypted = 0;  // the file is an enciphered container for the request's context
    uint32_t m_maxBytes = 0;  // read at most this many bytes (local files only); 0 reads all
};

struct KyStorageSaveOptions
{
    uint8_t m_text = 0;       // line feeds become CR LF on local disk, unless enciphered
    uint8_t m_encrypted = 0;  // enciphered for the request's context before writing
};

struct KyStorageDeleteOptions
{
    // A local folder is deleted with everything in it; a cloud name that is no
    // file deletes every cloud file whose name begins with it.
    uint8_t m_enableDeleteDirectory = 0;
};

// Result of a save or a delete.
struct KyStorageResult
{
    void* m_context = nullptr;
    int32_t m_status = kStorageStatusFailed;
};

// Result of a load. The receiver owns m_data (allocated with new[]) and gives
// it back with KyStorageManager::FreeLoadResult; when a request has several
// receivers, exactly one of them keeps it. m_size counts the bytes in the
// buffer, the appended zero byte of a text load included.
struct KyStorageLoadResult
{
    void* m_context = nullptr;
    int32_t m_status = kStorageStatusFailed;
    uint8_t* m_data = nullptr;
    int32_t m_size = 0;
};

// Result of a list: names relative to the prefix, with "/" separators.
struct KyStorageListResult
{
    void* m_context = nullptr;
    int32_t m_status = kStorageStatusFailed;
    std::vector<KyStringFixed<0>> m_names;
};

// Completion callbacks, called on the storage thread with the result.
typedef KyCallbackList<KyStorageLoadResult*> KyStorageLoadCallbacks;
typedef KyCallbackList<KyStorageResult*> KyStorageSaveCallbacks;
typedef KyCallbackList<KyStorageResult*> KyStorageDeleteCallbacks;
typedef KyCallbackList<KyStorageListResult*> KyStorageListCallbacks;

// A queued request; only the fields of its kind are set.
struct KyStorageRequest
{
    enum Kind : int32_t
    {
        kKindNone = -1,
        kKindLoad = 0,
        kKindSave = 1,
        kKindDelete = 2,
        kKindList = 3,
        kKindFinish = 4,
    };

    int32_t m_kind = kKindNone;
    void* m_context = nullptr;
    KyStringFixed<0> m_path;
    KyStorageLocation m_location = -1;
    KyStorageLoadCallbacks m_loadCallbacks;
    KyStorageLoadOptions m_loadOptions;
    KyStorageSaveCallbacks m_saveCallbacks;
    const void* m_saveData = nullptr;  // the caller's bytes, read when the request is served
    int32_t m_saveSize = 0;
    KyStorageSaveOptions m_saveOptions;
    KyStorageDeleteOptions m_deleteOptions;
    KyStorageDeleteCallbacks m_deleteCallbacks;
    KyStorageListCallbacks m_listCallbacks;
};

// The one way the game reads, writes, lists and deletes its player files. A
// request is queued by any thread and served, one at a time in queue order,
// by the storage thread, which calls the request's callbacks exactly once
// with the result. The blocking operations wait for their request.
class KyStorageManager
{
public:
    KyStorageManager();
    virtual ~KyStorageManager();

    KyStorageManager(const KyStorageManager&) = delete;
    KyStorageManager& operator=(const KyStorageManager&) = delete;

    // The live manager, or null.
    static KyStorageManager* GetInstance() { return s_instance; }

    // Queue a request and return 0. Null options mean all-zero options. A save
    // reads data when it is served: the caller keeps the bytes valid and
    // unchanged until its callback has run.
    virtual int32_t RequestLoad(void* context, const char* path, KyStorageLocation location,
                                const KyStorageLoadOptions* options, KyStorageLoadCallbacks callbacks) = 0;
    virtual int32_t RequestSave(void* context, const void* data, int32_t size, const char* path,
                                KyStorageLocation location, const KyStorageSaveOptions* options,
                                KyStorageSaveCallbacks callbacks) = 0;
    virtual int32_t RequestDelete(void* context, const char* path, KyStorageLocation location,
                                  const KyStorageDeleteOptions* options, KyStorageDeleteCallbacks callbacks) = 0;
    virtual int32_t RequestList(void* context, const char* prefix, KyStorageLocation location,
                                KyStorageListCallbacks callbacks) = 0;

    // Frees the buffer and zeroes data, size and context; null does nothing.
    virtual void FreeLoadResult(KyStorageLoadResult* result) = 0;

    // Bit 0: requests are queued; bit 1: a load or list is being served; bit
    // 2: a save or delete is being served. 0 when idle.
    virtual int32_t GetState() = 0;

    // The full local path of a request's file, or empty when the location has
    // no local path (cloud storage) or the path is refused.
    virtual KyStringFixed<0> GetFullPath(const char* path, KyStorageLocation location) = 0;

    // Once a frame on the game thread.
    virtual void Update(float dt);
    // Lockstep (scripted runs): a request's result reaches the game at the
    // frame after it was queued, not when the storage thread happens to get
    // to it, so that a run repeats frame for frame. A manager that serves
    // requests on a thread holds them until its Update and serves them
    // there, whole.
    static void SetLockstep(bool lockstep);
    static bool IsLockstep();
    // Called between the sleeps of a blocking operation.
    virtual void PumpWhileWaiting();

    // Queue a request and wait until it has been served; out receives the
    // result. True when the request was served (read the status for the
    // outcome); false when it could not be queued, or when called on the
    // storage thread itself (which would wait for itself forever). Blocking
    // calls from several threads take turns.
    bool LoadBlocking(void* context, const char* path, KyStorageLocation location,
                      const KyStorageLoadOptions* options, KyStorageLoadResult* out);
    bool SaveBlocking(void* context, const void* data, int32_t size, const char* path,
                      KyStorageLocation location, const KyStorageSaveOptions* options, KyStorageResult* out);
    bool DeleteBlocking(void* context, const char* path, KyStorageLocation location,
                        const KyStorageDeleteOptions* options, KyStorageResult* out);

    // Fault injection: a delay before every operation, and a share of the
    // operations (0-100) that fail on purpose. Both 0 unless set. Atomic: set
    // by the game or a test while the storage thread reads them.
    std::atomic<float> m_simulatedDelayMs{0.0f};
    std::atomic<float> m_randomFailurePercent{0.0f};

protected:
    // True on the thread that serves requests.
    virtual bool IsServerThread() const { return false; }

private:
    static void OnBlockingLoadDone(void* self, KyStorageLoadResult* result);
    static void OnBlockingSaveDone(void* self, KyStorageResult* result);
    static void OnBlockingDeleteDone(void* self, KyStorageResult* result);
    // Takes the blocking turn, clears the result slots, queues the request,
    // waits until its completion clears the waiting flag and hands the slot
    // over under the lock. False when the request cannot be queued or the
    // caller is the storage thread.
    template <class QueueRequest, class TakeResult>
    bool RunBlocking(const char* function, QueueRequest queueRequest, TakeResult takeResult);

    KyCriticalSection m_lock;           // the waiting flag and the result slots
    std::atomic<uint8_t> m_waiting{0};  // read without the lock by the waiting thread
    KyStorageResult m_saveResult;
    KyStorageLoadResult m_loadResult;
    KyStorageResult m_deleteResult;
    std::mutex m_blockingTurn;          // one blocking operation at a time

    static inline KyStorageManager* s_instance = nullptr;
};
