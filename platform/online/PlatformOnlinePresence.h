#pragma once

#include <cstdint>

// Rich presence of the online layer: key and value pairs per user. The local
// user's own are set by the game; another user's are kept as that user's
// game last answered them. Values are shared with lobby members and with
// friends (from the settings) on the LAN who ask, through the presence
// transport (PlatformOnlinePresenceUdp). Thread-safe.
namespace PlatformOnlinePresence
{
constexpr uint32_t kMaxKeys = 30;
constexpr uint32_t kMaxKeyLength = 64;
constexpr uint32_t kMaxValueLength = 256;

// Sets a key of the local user; an empty value removes it. False (nothing
// changed) for an empty or too long key, a too long value, or a new key past
// kMaxKeys.
bool SetLocal(const char* key, const char* value);
void ClearLocal();
// The value of a user's key ("" when unknown), copied into out (capacity
// bytes, always terminated). The local user's id reads the local keys.
void Get(uint64_t userId, const char* key, char* out, uint32_t capacity);
int32_t GetKeyCount(uint64_t userId);
// Forgets every user's keys, the local ones included.
void Clear();

// The local pairs as the transport sends them: a count byte, then per pair
// a key length byte, the key, a 16-bit little-endian value length and the
// value. The bytes written; 0 when the capacity is too small.
uint32_t WriteLocal(uint8_t* out, uint32_t capacity);
// Replaces a user's keys with pairs in that form. False (nothing stored) for
// a truncated, oversized or malformed list, or a pair over the limits.
bool StoreRemote(uint64_t userId, const uint8_t* data, uint32_t size);

// The transport that answers and asks (null: presence stays on this machine).
class Transport
{
public:
    virtual ~Transport() = default;
    virtual bool RequestUserPresence(uint64_t userId) = 0;
    // Receives asks and answers; on the pumping thread.
    virtual void Poll() = 0;
};
void InstallTransport(Transport* transport);
// Asks the user's game for its keys; false without a transport.
bool Request(uint64_t userId);
// Runs the installed transport (from the layer's callback pump).
void Pump();
}  // namespace PlatformOnlinePresence
