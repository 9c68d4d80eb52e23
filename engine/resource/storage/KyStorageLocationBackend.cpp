/*
 * Holds the steps shared by storage backends: completing requests with a bare status, injecting
 * faults, and turning file bytes into callers' data and back. A save passes through SealForSave
 * before its bytes are written; a load ends in FinishLoad, which deciphers, terminates and
 * delivers the buffer. Result objects live on the stack here, so a callback must copy what it
 * wants to keep before it returns.
 */
#include "engine/resource/storage/KyStorageLocationBackend.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "engine/core/KyRandNumManager.h"
#include "engine/resource/storage/KyStorageEncrypt.h"
#include "engine/resource/storage/KyUtilEncrypt.h"

void KyStorageLocationBackend::CompleteLoad(int32_t status, void* context, const KyStorageLoadCallbacks& callbacks)
{
    // The default result has null data and size 0, so a receiver finds no buffer to free.
    KyStorageLoadResult result;
    result.m_context = context;
    result.m_status = status;
    callbacks.Invoke(&result);
}

// Delete callbacks have the same type as save callbacks, so this can complete a delete too.
void KyStorageLocationBackend::CompleteSave(int32_t status, void* context, const KyStorageSaveCallbacks& callbacks)
{
    KyStorageResult result;
    result.m_context = context;
    result.m_status = status;
    callbacks.Invoke(&result);
}

void KyStorageLocationBackend::CompleteList(int32_t status, void* context, const KyStorageListCallbacks& callbacks)
{
    KyStorageListResult result;
    result.m_context = context;
    result.m_status = status;
    callbacks.Invoke(&result);
}

bool KyStorageLocationBackend::SimulateFault() const
{
    const float delayMs = m_owner.m_simulatedDelayMs.load();
    const float failurePercent = m_owner.m_randomFailurePercent.load();
    // The delay comes before the draw, so operations that fail on purpose are delayed as well. The
    // cast drops fractions: 0.9 ms sleeps 0 ms.
    if (delayMs > 0.0f)
        std::this_thread::sleep_for(std::chrono::milliseconds(uint32_t(delayMs)));
    if (failurePercent > 0.0f)
    {
        const float unit = KySingleton<KyRandNonDetNumManager>::GetInstance()->RandUnit();
        // With 25 percent set, a draw of 0.20 gives 20 and fails the operation; 0.30 gives 30 and
        // lets it run.
        if (failurePercent >= unit * 100.0f)
            return true;
    }
    return false;
}

bool KyStorageLocationBackend::SealForSave(void* context, const KyStorageSaveOptions& options, const void*& bytes, int32_t& count,
                 KyStorageEncryptOutput& container)
{
    if (!options.m_encrypted)
        return true;
    KyStorageEncryptInput input;
    input.m_data = static_cast<const uint8_t*>(bytes);
    input.m_size = count;
    if (!KyUtilEncrypt::Encrypt(context, &input, &container))
        return false;
    // From here bytes points into container, so container must stay alive until the write is
    // finished. The failure return above leaves bytes and count as they were.
    bytes = container.m_data;
    count = container.m_size;
    return true;
}

void KyStorageLocationBackend::FinishLoad(void* context, uint8_t* buffer, int32_t length, const KyStorageLoadOptions& options,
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
        // The enciphered buffer is released whether or not deciphering worked; from here only the
        // output's buffer matters.
        delete[] buffer;
        if (!opened)
        {
            CompleteLoad(kStorageStatusFailed, context, callbacks);
            return;
        }
        // At least 8 zero bytes follow the payload inside the buffer.
        data = output.m_data;
        length = output.m_size;
    }
    int32_t size = length;
    if (options.m_text)
    {
        // This writes one byte past the payload, so a plain text load needs a buffer of at least
        // length + 1 bytes. A 10-byte file is reported with size 11.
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

bool KyStorageLocationBackend::EndsWithSeparator(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    // The length test comes first because text[length - 1] would be out of range for null or empty
    // text.
    return length > 0 && (text[length - 1] == '/' || text[length - 1] == '\\');
}

bool KyStorageLocationBackend::StartsWith(const char* text, const char* prefix, size_t prefixLength)
{
    return std::strncmp(text, prefix, prefixLength) == 0;
}
