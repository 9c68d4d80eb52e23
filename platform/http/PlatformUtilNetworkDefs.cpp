/*
 * Formats and reads the English date names of web requests, and keeps one encrypted ticket for the
 * process. RequestEncryptedAppTicket asks the online layer and binds a loader object to the call;
 * when the callback pump delivers the answer, the loader fills the cache or marks the refusal,
 * then deletes itself. GetEncryptedAppTicket serves copies from that cache and returns false while
 * there is neither a ticket nor a refusal. One recursive lock guards the cache.
 */
#include "platform/http/PlatformUtilNetworkDefs.h"

#include "platform/http/PlatformHttpHost.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformSteamInterfaces.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace
{
// The process's ticket cache; under PlatformUtilNetworkTicketLock().
struct PlatformUtilNetworkTicketCache
{
    // Three states: no bytes and no failure means no answer yet, m_failed means refused, bytes
    // mean a ticket is held.
    uint8_t* m_bytes = nullptr;
    uint32_t m_count = 0;
    bool m_failed = false;
};

PlatformUtilNetworkTicketCache s_ticketCache;
std::atomic<uint32_t> s_ticketWaitLimitMs{PlatformUtilNetworkDefs::kTicketWaitLimitMs};

std::recursive_mutex& PlatformUtilNetworkTicketLock()
{
    static std::recursive_mutex s_lock;
    return s_lock;
}

// Under the ticket lock: forgets the ticket bytes.
void PlatformUtilNetworkDropTicket()
{
    // m_failed is left alone here; each caller sets it right afterwards.
    if (s_ticketCache.m_bytes)
        std::memset(s_ticketCache.m_bytes, 0, s_ticketCache.m_count);
    delete[] s_ticketCache.m_bytes;
    s_ticketCache.m_bytes = nullptr;
    s_ticketCache.m_count = 0;
}

// Receives the layer's answer to a ticket request inside the callback pump,
// keeps the ticket (or the refusal) and deletes itself.
class EncryptedAppTicketLoader : public PlatformCallResultHandler
{
public:
    explicit EncryptedAppTicketLoader(uint64_t call) : m_call(call) {}

    void OnCallResult(int32_t callbackId, const void* data, uint32_t size) override
    {
        // Both the id and the size are checked before the copy, so a short or foreign answer is
        // never read as a ticket response.
        if (callbackId == kEncryptedAppTicketResponseCallbackId && size >= sizeof(EncryptedAppTicketResponse_t))
        {
            EncryptedAppTicketResponse_t response;
            std::memcpy(&response, data, sizeof(response));
            OnEncryptedAppTicketResponse(response);
        }
        // Reads m_call, so it has to precede the delete; nothing may touch the object afterwards.
        PlatformOnline::UnbindCallResult(m_call);
        delete this;
    }

private:
    static void OnEncryptedAppTicketResponse(const EncryptedAppTicketResponse_t& response)
    {
        std::lock_guard<std::recursive_mutex> lock(PlatformUtilNetworkTicketLock());
        PlatformUtilNetworkDropTicket();
        // Assumed refused first, so every early return below leaves a final answer; only the
        // complete copy at the end clears it.
        s_ticketCache.m_failed = true;
        ISteamUser* user = SteamUser();
        if (user == nullptr || response.m_eResult != kPlatformResultOK)
            return;
        uint32_t size = 0;
        user->GetEncryptedAppTicket(nullptr, 0, &size);
        if (size == 0)
            return;
        auto* bytes = new uint8_t[size];
        uint32_t written = 0;
        // A count different from the announced one is treated as a refusal rather than cached in
        // part.
        if (!user->GetEncryptedAppTicket(bytes, int32_t(size), &written) || written != size)
        {
            delete[] bytes;
            return;
        }
        s_ticketCache.m_bytes = bytes;
        s_ticketCache.m_count = size;
        s_ticketCache.m_failed = false;
    }

    uint64_t m_call;
};

// Indexed by tm_wday, as the months are by tm_mon; both count from 0, with Sunday and January
// first.
constexpr const char* kPlatformUtilDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kPlatformUtilMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

bool PlatformUtilNetworkDefs::FormatHttpDate(time_t time, char* out, size_t size)
{
    if (out == nullptr || size == 0)
        return false;
    // Emptied first so every later failure leaves an empty text.
    out[0] = '\0';
    struct tm parts;
    if (gmtime_r(&time, &parts) == nullptr || parts.tm_wday < 0 || parts.tm_wday > 6 || parts.tm_mon < 0 ||
        parts.tm_mon > 11)
        return false;
    // Names from our own tables: strftime's would follow the locale.
    const int written = std::snprintf(out, size, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                                      kPlatformUtilDays[parts.tm_wday], parts.tm_mday,
                                      kPlatformUtilMonths[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour,
                                      parts.tm_min, parts.tm_sec);
    // snprintf returns the length it needed. Time 0 gives "Thu, 01 Jan 1970 00:00:00 GMT", 29
    // characters, so a size of 30 fits and 29 fails.
    if (written < 0 || size_t(written) >= size || size_t(written) > kHttpDateMaxLength)
    {
        out[0] = '\0';
        return false;
    }
    return true;
}

bool PlatformUtilNetworkDefs::GetCurrentHttpDate(char* out, size_t size)
{
    return FormatHttpDate(std::time(nullptr), out, size);
}

int32_t PlatformUtilNetworkDefs::GetMonthFromName(const char* name)
{
    if (name == nullptr)
        return -1;
    // "Mar" matches at index 2 and gives 3.
    for (int32_t month = 0; month < 12; ++month)
        if (std::strcmp(name, kPlatformUtilMonths[month]) == 0)
            return month + 1;
    return -1;
}

bool PlatformUtilNetworkDefs::GetEncryptedAppTicket(uint8_t*& bytes, uint32_t& count)
{
    std::lock_guard<std::recursive_mutex> lock(PlatformUtilNetworkTicketLock());
    bytes = nullptr;
    count = 0;
    // A refusal is also an answer: true with null and 0 lets the caller go on without a ticket.
    if (s_ticketCache.m_failed)
        return true;
    if (s_ticketCache.m_bytes == nullptr)
        return false;
    // A copy, because a later drop frees the cached bytes.
    bytes = new uint8_t[s_ticketCache.m_count];
    std::memcpy(bytes, s_ticketCache.m_bytes, s_ticketCache.m_count);
    count = s_ticketCache.m_count;
    return true;
}

bool PlatformUtilNetworkDefs::RequestEncryptedAppTicket()
{
    ISteamUser* user = SteamUser();
    if (user == nullptr)
        return false;
    // The callback lock keeps the pump from delivering the answer before its
    // call result is bound.
    PlatformOnline::LockCallbacks();
    const uint64_t call = user->RequestEncryptedAppTicket(nullptr, 0);
    // The loader frees itself when its result arrives, so nothing here keeps or deletes it.
    if (call != 0)
        PlatformOnline::BindCallResult(call, new EncryptedAppTicketLoader(call));
    PlatformOnline::UnlockCallbacks();
    if (call == 0)
    {
        // No answer will ever come for this request: count it as refused.
        PlatformHttpLog(PlatformHttpHost::kLevelError, "PlatformUtilNetworkDefs::RequestEncryptedAppTicket",
                        "The online platform did not take the encrypted app ticket request; requests go out "
                        "without a ticket");
        // The callback lock is already released, so this path does not hold both locks together.
        std::lock_guard<std::recursive_mutex> lock(PlatformUtilNetworkTicketLock());
        PlatformUtilNetworkDropTicket();
        s_ticketCache.m_failed = true;
    }
    // True even after a refused call: the cache already holds the final answer.
    return true;
}

void PlatformUtilNetworkDefs::ClearEncryptedAppTicket()
{
    std::lock_guard<std::recursive_mutex> lock(PlatformUtilNetworkTicketLock());
    PlatformUtilNetworkDropTicket();
    // Back to the state before any request, where GetEncryptedAppTicket returns false.
    s_ticketCache.m_failed = false;
}

uint32_t PlatformUtilNetworkDefs::GetTicketWaitLimitMs() { return s_ticketWaitLimitMs.load(); }
void PlatformUtilNetworkDefs::SetTicketWaitLimitMs(uint32_t limitMs) { s_ticketWaitLimitMs.store(limitMs); }
