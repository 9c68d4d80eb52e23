#include "platform/online/PlatformSteamInterfaces.h"

#include "platform/online/PlatformOnline.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace
{
// The signed-in user of the online layer and the ticket it was last given.
class PlatformOnlineUserInterface : public ISteamUser
{
public:
    uint64_t GetSteamID() override { return PlatformOnline::GetLocalUserId(); }
    bool BLoggedOn() override { return PlatformOnline::IsLoggedOn(); }

    uint64_t RequestEncryptedAppTicket(const void*, int32_t) override
    {
        if (!PlatformOnline::IsLoggedOn())
            return 0;
        EncryptedAppTicketResponse_t response;
        std::vector<uint8_t> ticket(PlatformOnline::kTicketSize);
        if (PlatformOnline::MakeEncryptedAppTicket(ticket.data()))
            response.m_eResult = kPlatformResultOK;
        else
        {
            ticket.clear();
            PlatformOnline::Warn(1, "Encrypted app ticket refused: no ticket key, or tickets are switched off");
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_ticket = std::move(ticket);
        }
        return PlatformOnline::StartCall(kEncryptedAppTicketResponseCallbackId, &response, sizeof(response));
    }

    bool GetEncryptedAppTicket(void* ticket, int32_t maxSize, uint32_t* size) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (size)
            *size = uint32_t(m_ticket.size());
        if (m_ticket.empty() || ticket == nullptr || maxSize < 0 || size_t(maxSize) < m_ticket.size())
            return false;
        std::memcpy(ticket, m_ticket.data(), m_ticket.size());
        return true;
    }

private:
    std::mutex m_lock;
    std::vector<uint8_t> m_ticket;
};

// No handheld of this platform exists.
class PlatformOnlineUtilsInterface : public ISteamUtils
{
public:
    bool IsSteamRunningOnSteamDeck() override { return false; }
};

class PlatformOnlineRemotePlayInterface : public ISteamRemotePlay
{
public:
    uint32_t GetSessionCount() override { return PlatformOnline::GetRemotePlaySessionCount(); }
};

PlatformOnlineUserInterface s_onlineUser;
PlatformOnlineUtilsInterface s_onlineUtils;
PlatformOnlineRemotePlayInterface s_onlineRemotePlay;
ISteamApps s_onlineApps;
ISteamFriends s_onlineFriends;
ISteamInput s_onlineInput;
ISteamNetworking s_onlineNetworking;
ISteamRemoteStorage s_onlineRemoteStorage;
ISteamUserStats s_onlineUserStats;

template <class T>
T* PlatformOnlineInterfaceIfRunning(T& instance)
{
    return PlatformOnline::IsInitialised() ? &instance : nullptr;
}
}  // namespace

ISteamApps* SteamApps() { return PlatformOnlineInterfaceIfRunning(s_onlineApps); }
ISteamFriends* SteamFriends() { return PlatformOnlineInterfaceIfRunning(s_onlineFriends); }
ISteamInput* SteamInput() { return PlatformOnlineInterfaceIfRunning(s_onlineInput); }
ISteamNetworking* SteamNetworking() { return PlatformOnlineInterfaceIfRunning(s_onlineNetworking); }
ISteamRemoteStorage* SteamRemoteStorage() { return PlatformOnlineInterfaceIfRunning(s_onlineRemoteStorage); }
ISteamUser* SteamUser() { return PlatformOnlineInterfaceIfRunning<ISteamUser>(s_onlineUser); }
ISteamUserStats* SteamUserStats() { return PlatformOnlineInterfaceIfRunning(s_onlineUserStats); }
ISteamUtils* SteamUtils() { return PlatformOnlineInterfaceIfRunning<ISteamUtils>(s_onlineUtils); }
ISteamRemotePlay* SteamRemotePlay() { return PlatformOnlineInterfaceIfRunning<ISteamRemotePlay>(s_onlineRemotePlay); }
