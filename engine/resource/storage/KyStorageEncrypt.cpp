/*
 * Packs a payload with zero padding, a pad count and a checksum, enciphers the whole, and reverses
 * this on opening. Both directions derive the key from the id and the container length, so the
 * stored size must be kept exactly. Encrypt writes the info block before enciphering; Decrypt
 * deciphers first and hands out the payload once that block verifies. The key and checksum
 * constants are shared settings behind a mutex, and they must be the same for writing and reading.
 */
#include "engine/resource/storage/KyStorageEncrypt.h"

#include <cstring>
#include <mutex>
#include <new>

#include "engine/core/KyLog.h"
#include "engine/resource/storage/KyBlowfish.h"

namespace
{
std::mutex g_settingsLock;
KyStorageEncryptSettings g_settings;

// The finaliser of the SplitMix64 generator: every input bit reaches every output bit.
uint64_t Mix64(uint64_t z)
{
    // Each xor-shift and each multiplication by an odd constant can be undone modulo 2^64, so
    // different inputs give different results.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A running checksum in which each byte is first masked with the high half of a 16-bit state, so
// the order of bytes matters as well as their values. Null or empty input gives 0.
uint32_t CheckSumWith(const KyStorageEncryptSettings& settings, const uint8_t* bytes, int32_t count)
{
    if (bytes == nullptr || count <= 0)
        return 0;
    uint16_t state = settings.m_checkSumSeed;
    uint32_t sum = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        // With a state of 0x1200, byte 0x41 becomes 0x41 ^ 0x12 = 0x53, and 0x53 is what gets
        // summed.
        const uint8_t c = uint8_t(bytes[i] ^ (state >> 8));
        // The masked byte feeds the next state, so a changed byte also affects the masks after it.
        // The uint32_t cast keeps the product unsigned: it may wrap, and the low 16 bits kept are
        // still right.
        state = uint16_t((uint32_t(c) + state) * settings.m_checkSumMultiplier + settings.m_checkSumIncrement);
        sum += c;
    }
    return sum;
}
}  // namespace

KyStorageEncryptSettings KyStorageEncrypt::GetSettings()
{
    std::lock_guard<std::mutex> lock(g_settingsLock);
    return g_settings;
}

void KyStorageEncrypt::SetSettings(const KyStorageEncryptSettings& settings)
{
    std::lock_guard<std::mutex> lock(g_settingsLock);
    g_settings = settings;
}

// The lock is taken inside SetSettings; holding it here as well would deadlock, since std::mutex
// is not recursive.
void KyStorageEncrypt::ResetSettings() { SetSettings(KyStorageEncryptSettings()); }

int32_t KyStorageEncrypt::GetContainerLength(int32_t payloadSize)
{
    if (payloadSize <= 0 || payloadSize > kMaxPayloadSize)
        return 0;
    // Adds the 8 info bytes and rounds up to a multiple of 16. A payload of 8 gives 31 & ~15 = 16,
    // pad 8; a payload of 9 gives 32, pad 23. These are the two ends of the accepted pad range.
    return (payloadSize + 23) & ~15;
}

void KyStorageEncrypt::BuildKey(uint64_t id, int32_t containerLength, uint8_t key[kKeySize])
{
    // One copy serves the whole key, so a concurrent SetSettings cannot mix old and new material
    // within it.
    const KyStorageEncryptSettings settings = GetSettings();
    // The length takes part in the starting state, so for one id, containers of different lengths
    // get different keys.
    uint64_t state = Mix64(id ^ (uint64_t(uint32_t(containerLength)) * 0x9E3779B97F4A7C15ull));
    for (int32_t word = 0; word < kKeySize / 8; ++word)
    {
        uint64_t material = 0;
        for (int32_t i = 0; i < 8; ++i)
            material |= uint64_t(settings.m_keyMaterial[word * 8 + i]) << (8 * i);
        // The state carries over between the three words: a change in the first eight material
        // bytes alters the whole key, a change in the last eight alters the last word alone.
        state += material + 0x9E3779B97F4A7C15ull;
        const uint64_t value = Mix64(state);
        // Bytes are taken out by shifting, lowest first, so the key does not depend on the
        // machine's byte order.
        for (int32_t i = 0; i < 8; ++i)
            key[word * 8 + i] = uint8_t(value >> (8 * i));
    }
}

uint32_t KyStorageEncrypt::ComputeCheckSum(const uint8_t* bytes, int32_t count)
{
    return CheckSumWith(GetSettings(), bytes, count);
}

uint8_t* KyStorageEncrypt::GetInfoPointer(const uint8_t* buffer, int32_t containerLength)
{
    if (buffer == nullptr || containerLength <= kInfoSize)
    {
        KyLog(kLogError, g_logChannelDefault, "KyStorageEncrypt::GetInfoPointer", "invalid data");
        return nullptr;
    }
    return const_cast<uint8_t*>(buffer) + containerLength - kInfoSize;
}

bool KyStorageEncrypt::AppendCheckSum(uint8_t* buffer, int32_t payloadSize, int32_t containerLength)
{
    uint8_t* info = GetInfoPointer(buffer, containerLength);
    // The payload must end where the info block begins at the latest.
    if (info == nullptr || payloadSize < 0 || payloadSize > containerLength - kInfoSize)
    {
        KyLog(kLogError, g_logChannelDefault, "KyStorageEncrypt::AppendCheckSum", "invalid data params");
        return false;
    }
    // For a payload of 100 bytes the container is 112: the pad count is 12, bytes 100 to 103 stay
    // zero and the info block fills 104 to 111.
    KyBlowfish::StoreWord(info, uint32_t(containerLength - payloadSize));
    KyBlowfish::StoreWord(info + 4, ComputeCheckSum(buffer, payloadSize));
    return true;
}

bool KyStorageEncrypt::VerifyCheckSum(const uint8_t* buffer, int32_t containerLength)
{
    const uint8_t* info = GetInfoPointer(buffer, containerLength);
    if (info == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyStorageEncrypt::VerifyCheckSum", "invalid data params");
        return false;
    }
    // Pad counts below 8 would put the info block inside the payload (and
    // leave no room for a text terminator): only 8 to 23 are ever written.
    const uint32_t pad = KyBlowfish::LoadWord(info);
    if (pad > uint32_t(kMaxPadBytes) || pad < uint32_t(kMinPadBytes) || pad > uint32_t(containerLength))
    {
        KyLog(kLogError, g_logChannelDefault, "KyStorageEncrypt::VerifyCheckSum",
              "invalid pad bytes, decryption probably failed");
        return false;
    }
    // The pad count is at most the container length by now, so the payload length cannot be
    // negative.
    return ComputeCheckSum(buffer, containerLength - int32_t(pad)) == KyBlowfish::LoadWord(info + 4);
}

bool KyStorageEncrypt::Encrypt(uint64_t id, const KyStorageEncryptInput* input, KyStorageEncryptOutput* output)
{
    if (input == nullptr || output == nullptr || input->m_data == nullptr || input->m_size <= 0)
        return false;
    // The size is known to be positive, so 0 can mean just one thing here: too large.
    const int32_t length = GetContainerLength(input->m_size);
    if (length == 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KyStorageEncrypt::Encrypt", "payload of %d bytes is too large",
              input->m_size);
        return false;
    }
    uint8_t* buffer = new (std::nothrow) uint8_t[size_t(length)];
    if (buffer == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyStorageEncrypt::Encrypt", "failed to allocate %d bytes", length);
        return false;
    }
    // Clearing first gives the gap between payload and info block defined bytes; the payload must
    // then be in place before AppendCheckSum sums it.
    std::memset(buffer, 0, size_t(length));
    std::memcpy(buffer, input->m_data, size_t(input->m_size));

    uint8_t key[kKeySize];
    // The key uses the container length, not the payload size, because Decrypt knows nothing but
    // the former when it starts.
    BuildKey(id, length, key);
    if (!AppendCheckSum(buffer, input->m_size, length))
    {
        delete[] buffer;
        return false;
    }
    KyBlowfish cipher;
    cipher.SetKey(key, kKeySize);
    cipher.EncryptBuffer(buffer, buffer, length);

    // Ownership of the buffer passes to the caller. A buffer the output already held is
    // overwritten, not freed, so release it beforehand.
    output->m_data = buffer;
    output->m_size = length;
    output->m_capacity = length;
    return true;
}

bool KyStorageEncrypt::Decrypt(uint64_t id, const KyStorageEncryptInput* input, KyStorageEncryptOutput* output)
{
    if (output == nullptr)
        return false;
    *output = KyStorageEncryptOutput();
    if (input == nullptr || input->m_data == nullptr || input->m_size <= 0)
        return false;
    const int32_t length = input->m_size;
    // A damaged file need not be a whole number of blocks: the last block is
    // then deciphered as if zero-filled, into room of its own, and the
    // container fails to verify.
    const int32_t capacity = KyBlowfish::RoundUpToBlocks(length);
    uint8_t* buffer = capacity > 0 ? new (std::nothrow) uint8_t[size_t(capacity)] : nullptr;
    if (buffer == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyStorageEncrypt::Decrypt", "failed to allocate %d bytes", length);
        return false;
    }
    uint8_t key[kKeySize];
    BuildKey(id, length, key);
    KyBlowfish cipher;
    cipher.SetKey(key, kKeySize);
    cipher.DecryptBuffer(input->m_data, buffer, length);

    // Checked against the stored length, not the rounded capacity, because the info block is
    // sought in the last 8 stored bytes.
    if (!VerifyCheckSum(buffer, length))
    {
        delete[] buffer;
        // A warning: the open is refused, and the reader of the file (a
        // profile, the achievements) logs the error, naming the file.
        KyLog(kLogWarning, g_logChannelDefault, "KyStorageEncrypt::Decrypt", "failed to verify checksum");
        return false;
    }
    // Read before the clearing below wipes the info block. Verification has bounded it, so a
    // container of 112 with pad 12 yields a payload of 100.
    const int32_t pad = int32_t(KyBlowfish::LoadWord(buffer + length - kInfoSize));
    const int32_t payload = length - pad;
    // Padding and info block become zero bytes behind the payload.
    std::memset(buffer + payload, 0, size_t(capacity - payload));
    output->m_data = buffer;
    output->m_size = payload;
    output->m_capacity = capacity;
    return true;
}

void KyStorageEncrypt::FreeOutput(KyStorageEncryptOutput* output)
{
    if (output == nullptr)
        return;
    // Deleting null is allowed, and the record is cleared afterwards, so a second call on the same
    // output does nothing.
    delete[] output->m_data;
    *output = KyStorageEncryptOutput();
}
