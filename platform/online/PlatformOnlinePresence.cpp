#include "platform/online/PlatformOnlinePresence.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformSteamInterfaces.h"

namespace
{
using PlatformPresencePairs = std::vector<std::pair<std::string, std::string>>;

std::mutex g_presenceLock;
PlatformPresencePairs g_localPresence;
std::map<uint64_t, PlatformPresencePairs> g_remotePresence;
PlatformOnlinePresence::Transport* g_presenceTransport = nullptr;

bool PlatformPresencePairValid(const char* key, const char* value)
{
    if (key == nullptr || value == nullptr)
        return false;
    const size_t keyLength = std::strlen(key);
    return keyLength > 0 && keyLength <= PlatformOnlinePresence::kMaxKeyLength &&
           std::strlen(value) <= PlatformOnlinePresence::kMaxValueLength;
}

// Sets or removes one pair of a list, within the key limit; the lock is held.
bool PlatformPresenceSet(PlatformPresencePairs& pairs, const char* key, const char* value)
{
    if (!PlatformPresencePairValid(key, value))
        return false;
    for (auto it = pairs.begin(); it != pairs.end(); ++it)
    {
        if (it->first == key)
        {
            if (value[0] == 0)
                pairs.erase(it);
            else
                it->second = value;
            return true;
        }
    }
    if (value[0] == 0)
        return true;
    if (pairs.size() >= PlatformOnlinePresence::kMaxKeys)
        return false;
    pairs.emplace_back(key, value);
    return true;
}
}  // namespace

namespace PlatformOnlinePresence
{
bool SetLocal(const char* key, const char* value)
{
    std::lock_guard<std::mutex> lock(g_presenceLock);
    return PlatformPresenceSet(g_localPresence, key, value);
}

void ClearLocal()
{
    std::lock_guard<std::mutex> lock(g_presenceLock);
    g_localPresence.clear();
}

void Get(uint64_t userId, const char* key, char* out, uint32_t capacity)
{
    if (out == nullptr || capacity == 0)
        return;
    out[0] = 0;
    if (key == nullptr)
        return;
    const bool local = userId != 0 && userId == PlatformOnline::GetLocalUserId();
    std::lock_guard<std::mutex> lock(g_presenceLock);
    const PlatformPresencePairs* pairs = &g_localPresence;
    if (!local)
    {
        auto found = g_remotePresence.find(userId);
        if (found == g_remotePresence.end())
            return;
        pairs = &found->second;
    }
    for (const auto& pair : *pairs)
    {
        if (pair.first == key)
        {
            const size_t length = std::min<size_t>(pair.second.size(), capacity - 1);
            std::memcpy(out, pair.second.data(), length);
            out[length] = 0;
            return;
        }
    }
}

int32_t GetKeyCount(uint64_t userId)
{
    const bool local = userId != 0 && userId == PlatformOnline::GetLocalUserId();
    std::lock_guard<std::mutex> lock(g_presenceLock);
    if (local)
        return int32_t(g_localPresence.size());
    auto found = g_remotePresence.find(userId);
    return found == g_remotePresence.end() ? 0 : int32_t(found->second.size());
}

void Clear()
{
    std::lock_guard<std::mutex> lock(g_presenceLock);
    g_localPresence.clear();
    g_remotePresence.clear();
}

uint32_t WriteLocal(uint8_t* out, uint32_t capacity)
{
    std::lock_guard<std::mutex> lock(g_presenceLock);
    uint32_t size = 1;
    for (const auto& pair : g_localPresence)
        size += 1 + uint32_t(pair.first.size()) + 2 + uint32_t(pair.second.size());
    if (out == nullptr || size > capacity)
        return 0;
    uint8_t* cursor = out;
    *cursor++ = uint8_t(g_localPresence.size());
    for (const auto& pair : g_localPresence)
    {
        *cursor++ = uint8_t(pair.first.size());
        std::memcpy(cursor, pair.first.data(), pair.first.size());
        cursor += pair.first.size();
        *cursor++ = uint8_t(pair.second.size());
        *cursor++ = uint8_t(pair.second.size() >> 8);
        std::memcpy(cursor, pair.second.data(), pair.second.size());
        cursor += pair.second.size();
    }
    return size;
}

bool StoreRemote(uint64_t userId, const uint8_t* data, uint32_t size)
{
    if (userId == 0 || data == nullptr || size < 1 || data[0] > kMaxKeys)
        return false;
    PlatformPresencePairs pairs;
    uint32_t at = 1;
    for (uint32_t i = 0; i < data[0]; ++i)
    {
        if (at >= size)
            return false;
        const uint32_t keyLength = data[at++];
        if (keyLength == 0 || keyLength > kMaxKeyLength || size - at < keyLength + 2)
            return false;
        std::string key(reinterpret_cast<const char*>(data + at), keyLength);
        at += keyLength;
        const uint32_t valueLength = uint32_t(data[at]) | (uint32_t(data[at + 1]) << 8);
        at += 2;
        if (valueLength > kMaxValueLength || size - at < valueLength)
            return false;
        std::string value(reinterpret_cast<const char*>(data + at), valueLength);
        at += valueLength;
        // Texts with a terminator inside would read differently here and there.
        if (key.find('\0') != std::string::npos || value.find('\0') != std::string::npos ||
            !PlatformPresenceSet(pairs, key.c_str(), value.c_str()))
            return false;
    }
    if (at != size)
        return false;
    std::lock_guard<std::mutex> lock(g_presenceLock);
    g_remotePresence[userId] = std::move(pairs);
    return true;
}

void InstallTransport(Transport* transport)
{
    std::lock_guard<std::mutex> lock(g_presenceLock);
    g_presenceTransport = transport;
}

bool Request(uint64_t userId)
{
    Transport* transport = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_presenceLock);
        transport = g_presenceTransport;
    }
    return transport != nullptr && transport->RequestUserPresence(userId);
}

void Pump()
{
    Transport* transport = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_presenceLock);
        transport = g_presenceTransport;
    }
    if (transport != nullptr)
        transport->Poll();
}

}  // namespace PlatformOnlinePresence

bool ISteamFriends::SetRichPresence(const char* key, const char* value)
{
    return PlatformOnlinePresence::SetLocal(key, value);
}

void ISteamFriends::ClearRichPresence() { PlatformOnlinePresence::ClearLocal(); }

const char* ISteamFriends::GetFriendRichPresence(uint64_t id, const char* key)
{
    // Valid until this thread's next call, as the platform promises.
    thread_local char value[PlatformOnlinePresence::kMaxValueLength + 1];
    PlatformOnlinePresence::Get(id, key, value, sizeof(value));
    return value;
}

bool ISteamFriends::RequestFriendRichPresence(uint64_t id) { return PlatformOnlinePresence::Request(id); }
