#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "engine/resource/storage/KyStorageManager.h"

struct KyStorageEncryptOutput;

// How the storage thread serves the requests of one kind of location: local
// files or cloud files. The storage manager checks a request's path, picks the
// backend of its location and hands the request over; each operation
// completes its request exactly once through the request's callbacks. Used by
// the storage thread only.
class KyStorageLocationBackend
{
public:
    // The owner's fault injection settings apply to every operation.
    explicit KyStorageLocationBackend(const KyStorageManager& owner) : m_owner(owner) {}
    virtual ~KyStorageLocationBackend() = default;

    KyStorageLocationBackend(const KyStorageLocationBackend&) = delete;
    KyStorageLocationBackend& operator=(const KyStorageLocationBackend&) = delete;

    // The path is a full local path or a cloud file name, as the backend uses.
    virtual void Load(void* context, const char* path, const KyStorageLoadOptions* options,
                      KyStorageLoadCallbacks callbacks) = 0;
    virtual void Save(void* context, const void* data, int32_t size, const char* path,
                      const KyStorageSaveOptions* options, KyStorageSaveCallbacks callbacks) = 0;
    virtual void Delete(void* context, const char* path, const KyStorageDeleteOptions* options,
                        KyStorageDeleteCallbacks callbacks) = 0;
    virtual void List(void* context, const char* prefix, KyStorageListCallbacks callbacks) = 0;

    // A result with only a status.
    static void CompleteLoad(int32_t status, void* context, const KyStorageLoadCallbacks& callbacks);
    static void CompleteSave(int32_t status, void* context, const KyStorageSaveCallbacks& callbacks);
    static void CompleteList(int32_t status, void* context, const KyStorageListCallbacks& callbacks);

protected:
    // The delay-and-draw step; true when the operation is to fail on purpose.
    bool SimulateFault() const;

    // Enciphers a save's bytes for the context's player when the options ask
    // for it: bytes and count then name the container, which the caller frees
    // with KyStorageEncrypt::FreeOutput. False when enciphering fails.
    static bool SealForSave(void* context, const KyStorageSaveOptions& options, const void*& bytes, int32_t& count,
                            KyStorageEncryptOutput& container);
    // Deciphers and terminates loaded bytes, then completes the load. Takes
    // ownership of buffer.
    static void FinishLoad(void* context, uint8_t* buffer, int32_t length, const KyStorageLoadOptions& options,
                           const KyStorageLoadCallbacks& callbacks);

    static int32_t ClampToInt32(uint64_t value) { return value > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(value); }
    static bool EndsWithSeparator(const char* text);
    static bool StartsWith(const char* text, const char* prefix, size_t prefixLength);

private:
    const KyStorageManager& m_owner;
};
