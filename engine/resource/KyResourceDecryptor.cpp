#include "engine/resource/KyResourceDecryptor.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/core/KyLog.h"
#include "engine/resource/storage/KyBlowfish.h"

namespace
{
const KyResourceDecryptorSettings kDefaultSettings = {
    {
        {0x91, 0x3C, 0xFD, 0xB1, 0x11, 0xC2, 0x2B, 0x92, 0x3D, 0xD4, 0xCD, 0xE7, 0xB6, 0xC2, 0x6E, 0x0B, 0xB9, 0xAD},
        {0x28, 0xA9, 0xB8, 0x46, 0xC5, 0xF2, 0xF9, 0xCE, 0x3A, 0x9C, 0xA9, 0x0A, 0xF8, 0x53, 0x9B, 0x22, 0x41, 0x65},
        {0x09, 0x69, 0x83, 0x69, 0xC0, 0xB1, 0x09, 0x39, 0xDF, 0xED, 0x92, 0x70, 0xD4, 0xCF, 0x9B, 0xF7, 0x66, 0x58},
        {0x0F, 0x22, 0x3D, 0x92, 0xDF, 0x04, 0x29, 0x75, 0xDA, 0xC6, 0xEB, 0x4F, 0x29, 0xBC, 0x75, 0x01, 0xDB, 0xEC},
    },
    {
        {2, 7, 11, 16},
        {0, 5, 9, 14},
        {3, 6, 12, 17},
        {1, 8, 10, 15},
    },
    0xC1A5,
    0x6D2B,
    0x3F71,
};

KyResourceDecryptorSettings g_settings = kDefaultSettings;
std::once_flag g_settingsOnce;

const char kSettingsVariable[] = "KY_RESOURCE_DECRYPTOR_SETTINGS";

void LoadSettingsFromEnvironment()
{
    const char* path = std::getenv(kSettingsVariable);
    if (path == nullptr || path[0] == '\0')
        return;
    KyResourceDecryptorSettings loaded;
    if (KyResourceDecryptorSettings::LoadFromFile(path, loaded))
        g_settings = loaded;
}

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

bool ParseHexBytes(const std::string& text, uint8_t* out, int32_t count)
{
    if (text.size() != size_t(count) * 2)
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        const char pair[3] = {text[size_t(i) * 2], text[size_t(i) * 2 + 1], 0};
        if (!std::isxdigit(static_cast<unsigned char>(pair[0])) || !std::isxdigit(static_cast<unsigned char>(pair[1])))
            return false;
        out[i] = static_cast<uint8_t>(std::strtoul(pair, nullptr, 16));
    }
    return true;
}

bool ParseNumber(const std::string& text, unsigned long limit, unsigned long& out)
{
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    char* end = nullptr;
    out = std::strtoul(text.c_str(), &end, 0);
    return end != nullptr && *end == '\0' && out <= limit;
}

bool ParsePositions(const std::string& text, uint8_t (&out)[KyResourceDecryptorSettings::kPositionCount])
{
    const char* p = text.c_str();
    for (int32_t i = 0; i < KyResourceDecryptorSettings::kPositionCount; ++i)
    {
        char* end = nullptr;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
        const unsigned long value = std::strtoul(p, &end, 10);
        if (value >= unsigned(KyResourceDecryptorSettings::kKeyLength))
            return false;
        out[i] = static_cast<uint8_t>(value);
        p = end;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    return *p == '\0';
}

// One "name = value" line of a settings file.
bool ApplySetting(const std::string& name, const std::string& value, KyResourceDecryptorSettings& out)
{
    for (int32_t i = 0; i < KyResourceDecryptorSettings::kKeyCount; ++i)
    {
        if (name == "key" + std::to_string(i))
        {
            std::memset(out.m_baseKeys[i], 0, sizeof(out.m_baseKeys[i]));
            return ParseHexBytes(value, out.m_baseKeys[i], KyResourceDecryptorSettings::kKeyLength);
        }
        if (name == "positions" + std::to_string(i))
            return ParsePositions(value, out.m_keyPositions[i]);
    }
    uint16_t* word = nullptr;
    if (name == "checksum_seed")
        word = &out.m_checksumSeed;
    else if (name == "checksum_multiplier")
        word = &out.m_checksumMultiplier;
    else if (name == "checksum_addend")
        word = &out.m_checksumAddend;
    unsigned long number = 0;
    if (word == nullptr || !ParseNumber(value, 0xFFFF, number))
        return false;
    *word = static_cast<uint16_t>(number);
    return true;
}
// Key schedules built so far, so that each key's schedule is built once: the
// most recently used kScheduleCacheSize keys, shared with the deciphers using
// them (an evicted schedule lives until its last decipher ends). Loads on any
// thread use it under its lock; a schedule is built outside the lock.
using CipherKey = std::array<uint8_t, KyResourceDecryptorSettings::kKeyLength>;

struct CipherKeyHash
{
    size_t operator()(const CipherKey& key) const
    {
        uint64_t hash = 1469598103934665603ull;
        for (uint8_t byte : key)
            hash = (hash ^ byte) * 1099511628211ull;
        return static_cast<size_t>(hash);
    }
};

constexpr size_t kScheduleCacheSize = 256;

class KeyScheduleCache
{
public:
    std::shared_ptr<const KyBlowfish> Get(const CipherKey& key)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            auto found = m_byKey.find(key);
            if (found != m_byKey.end())
            {
                m_order.splice(m_order.begin(), m_order, found->second.second);
                return found->second.first;
            }
        }
        auto cipher = std::make_shared<KyBlowfish>();
        cipher->SetKey(key.data(), KyResourceDecryptorSettings::kKeyLength);
        std::lock_guard<std::mutex> lock(m_lock);
        auto [it, inserted] = m_byKey.try_emplace(key);
        if (!inserted)
            return it->second.first;  // another thread built it meanwhile
        m_order.push_front(key);
        it->second = {cipher, m_order.begin()};
        if (m_byKey.size() > kScheduleCacheSize)
        {
            m_byKey.erase(m_order.back());
            m_order.pop_back();
        }
        return cipher;
    }

private:
    std::mutex m_lock;
    // Most recently used first.
    std::list<CipherKey> m_order;
    std::unordered_map<CipherKey, std::pair<std::shared_ptr<const KyBlowfish>, std::list<CipherKey>::iterator>,
                       CipherKeyHash>
        m_byKey;
};

KeyScheduleCache& GetKeyScheduleCache()
{
    static KeyScheduleCache s_cache;
    return s_cache;
}
}  // namespace

const KyResourceDecryptorSettings& KyResourceDecryptorSettings::GetDefaults() { return kDefaultSettings; }

const KyResourceDecryptorSettings& KyResourceDecryptorSettings::Get()
{
    std::call_once(g_settingsOnce, LoadSettingsFromEnvironment);
    return g_settings;
}

bool KyResourceDecryptorSettings::Set(const KyResourceDecryptorSettings& settings)
{
    // The environment is read first so that it cannot overwrite these values later.
    std::call_once(g_settingsOnce, LoadSettingsFromEnvironment);
    if (!settings.IsValid())
        return false;
    g_settings = settings;
    return true;
}

bool KyResourceDecryptorSettings::IsValid() const
{
    for (const auto& positions : m_keyPositions)
    {
        for (uint8_t position : positions)
        {
            if (position >= kKeyLength)
                return false;
        }
    }
    return true;
}

bool KyResourceDecryptorSettings::LoadFromFile(const char* path, KyResourceDecryptorSettings& out)
{
    FILE* file = path != nullptr ? std::fopen(path, "r") : nullptr;
    if (file == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyResourceDecryptorSettings::LoadFromFile",
              "failed to open resource key settings '%s'", path ? path : "");
        return false;
    }
    KyResourceDecryptorSettings settings = kDefaultSettings;
    char line[512];
    int32_t lineNumber = 0;
    bool ok = true;
    while (ok && std::fgets(line, sizeof(line), file) != nullptr)
    {
        ++lineNumber;
        std::string text = Trim(line);
        if (text.empty() || text[0] == '#')
            continue;
        const size_t equals = text.find('=');
        ok = equals != std::string::npos &&
             ApplySetting(Trim(text.substr(0, equals)), Trim(text.substr(equals + 1)), settings);
    }
    std::fclose(file);
    if (!ok)
    {
        KyLog(kLogError, g_logChannelDefault, "KyResourceDecryptorSettings::LoadFromFile",
              "invalid line %d in resource key settings '%s'", lineNumber, path);
        return false;
    }
    out = settings;
    return true;
}

void KyResourceDecryptor::BuildKey(uint32_t length, uint32_t nameHash,
                                   uint8_t (&key)[KyResourceDecryptorSettings::kKeyLength],
                                   const KyResourceDecryptorSettings& settings)
{
    const uint32_t keyIndex = (length >> 4) & 3;
    const uint32_t listIndex = (length >> 6) & 3;
    std::memcpy(key, settings.m_baseKeys[keyIndex], KyResourceDecryptorSettings::kKeyLength);
    for (int32_t i = 0; i < KyResourceDecryptorSettings::kPositionCount; ++i)
    {
        const uint8_t position = settings.m_keyPositions[listIndex][i];
        if (position < KyResourceDecryptorSettings::kKeyLength)
            key[position] = static_cast<uint8_t>(nameHash >> (8 * i));
    }
}

uint32_t KyResourceDecryptor::ComputeChecksum(const uint8_t* data, uint32_t count,
                                              const KyResourceDecryptorSettings& settings)
{
    // running = (t + running) x multiplier + addend, modulo 2^16, written as
    // t x multiplier + (running x multiplier + addend): the bracket does not
    // wait for t, which shortens the chain from one byte to the next.
    const uint32_t multiplier = settings.m_checksumMultiplier;
    const uint32_t addend = settings.m_checksumAddend;
    uint32_t running = settings.m_checksumSeed;
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t t = (data[i] ^ (running >> 8)) & 0xFFu;
        running = (t * multiplier + (running * multiplier + addend)) & 0xFFFFu;
        sum += t;
    }
    return sum;
}

const uint8_t* KyResourceDecryptor::GetInfoPointer(const uint8_t* data, uint32_t length)
{
    if (data == nullptr || length < kInfoSize)
    {
        KyLog(kLogError, g_logChannelDefault, "KyResourceDecryptor::GetInfoPointer", "invalid data");
        return nullptr;
    }
    return data + (length - kInfoSize);
}

uint8_t* KyResourceDecryptor::GetInfoPointer(uint8_t* data, uint32_t length)
{
    return const_cast<uint8_t*>(GetInfoPointer(static_cast<const uint8_t*>(data), length));
}

uint32_t KyResourceDecryptor::GetClearDataSize(const uint8_t* data, uint32_t length)
{
    const uint8_t* info = GetInfoPointer(data, length);
    if (info == nullptr)
        return length;
    const uint32_t padCount = KyBlowfish::LoadWord(info);
    // The pad count covers the info block itself, so it is at least 8.
    if (padCount < kInfoSize || padCount > kMaxPadCount || padCount > length)
    {
        KyLog(kLogError, g_logChannelDefault, "KyResourceDecryptor::GetClearDataSize", "invalid pad data %d bytes",
              static_cast<int32_t>(padCount));
        return length;
    }
    return length - padCount;
}

bool KyResourceDecryptor::Decrypt(uint8_t* data, uint32_t length, uint32_t nameHash)
{
    if (GetInfoPointer(data, length) == nullptr)
        return false;
    // Whole blocks only: a partial last block would be read and written past the end.
    if (length % KyBlowfish::kBlockSize != 0 || length > uint32_t(KyBlowfish::kMaxBufferLength))
    {
        KyLog(kLogError, g_logChannelDefault, "KyResourceDecryptor::Decrypt",
              "invalid data length %u (not whole 8-byte blocks)", length);
        return false;
    }
    uint8_t keyBytes[KyResourceDecryptorSettings::kKeyLength];
    BuildKey(length, nameHash, keyBytes);
    CipherKey key;
    std::memcpy(key.data(), keyBytes, sizeof(keyBytes));
    const std::shared_ptr<const KyBlowfish> cipher = GetKeyScheduleCache().Get(key);
    cipher->DecryptBuffer(data, data, static_cast<int32_t>(length));

    uint8_t* info = GetInfoPointer(data, length);
    const uint32_t stored = KyBlowfish::LoadWord(info + 4);
    std::memset(info + 4, 0, 4);
    const uint32_t computed = ComputeChecksum(data, length);
    if (stored != computed)
    {
        KyLog(kLogError, g_logChannelDefault, "KyResourceDecryptor::Decrypt", "invalid checksum %d != %d",
              static_cast<int32_t>(stored), static_cast<int32_t>(computed));
        return false;
    }
    return true;
}
