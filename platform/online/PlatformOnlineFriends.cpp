#include "platform/online/PlatformOnlineFriends.h"

#include "platform/online/PlatformOnlineLobbies.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformSteamInterfaces.h"

namespace
{
struct PlatformOnlineFriend
{
    uint64_t id;
    std::string name;
};

std::mutex g_friendsLock;
std::vector<PlatformOnlineFriend> g_friends;
std::string g_lastInviteConnect;
}  // namespace

namespace PlatformOnlineFriends
{
bool AddFromSetting(const char* value)
{
    if (value == nullptr || *value < '0' || *value > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const uint64_t id = std::strtoull(value, &end, 10);
    if (id == 0 || errno != 0 || (*end != ' ' && *end != 0))
        return false;
    Add(id, *end == ' ' ? end + 1 : "");
    return true;
}

void Clear()
{
    std::lock_guard<std::mutex> lock(g_friendsLock);
    g_friends.clear();
}

void Add(uint64_t id, const char* name)
{
    std::lock_guard<std::mutex> lock(g_friendsLock);
    for (PlatformOnlineFriend& entry : g_friends)
    {
        if (entry.id == id)
        {
            entry.name = name != nullptr ? name : "";
            return;
        }
    }
    g_friends.push_back({id, name != nullptr ? name : ""});
}

int32_t GetCount()
{
    std::lock_guard<std::mutex> lock(g_friendsLock);
    return int32_t(g_friends.size());
}

uint64_t GetId(int32_t index)
{
    std::lock_guard<std::mutex> lock(g_friendsLock);
    return index >= 0 && size_t(index) < g_friends.size() ? g_friends[size_t(index)].id : 0;
}

const char* GetName(uint64_t id)
{
    std::lock_guard<std::mutex> lock(g_friendsLock);
    // Names are not changed while the game runs, only replaced by a new
    // list, so the text stays valid until then.
    for (const PlatformOnlineFriend& entry : g_friends)
        if (entry.id == id)
            return entry.name.c_str();
    return "";
}
}  // namespace PlatformOnlineFriends

int32_t ISteamFriends::GetFriendCount(int32_t) { return PlatformOnlineFriends::GetCount(); }

uint64_t ISteamFriends::GetFriendByIndex(int32_t index, int32_t) { return PlatformOnlineFriends::GetId(index); }

const char* ISteamFriends::GetFriendPersonaName(uint64_t id)
{
    if (id == PlatformOnline::GetLocalUserId())
        return PlatformOnline::GetPersonaName();
    return PlatformOnlineFriends::GetName(id);
}

bool ISteamFriends::GetFriendGamePlayed(uint64_t id, uint64_t* gameId, uint64_t* lobbyId)
{
    uint32_t appId = 0;
    uint64_t lobby = 0;
    PlatformOnlineLobbies* lobbies = PlatformOnlineLobbies::GetInstalled();
    const bool playing = lobbies != nullptr && lobbies->GetFriendGamePlayed(id, appId, lobby);
    if (gameId)
        *gameId = playing ? appId : 0;
    if (lobbyId)
        *lobbyId = playing ? lobby : 0;
    return playing;
}

// No avatar images on this platform: the handle of no image.
int32_t ISteamFriends::GetMediumFriendAvatar(uint64_t) { return 0; }

// The platform has no overlay.
void ISteamFriends::ActivateGameOverlayToUser(const char*, uint64_t) {}

void ISteamFriends::ActivateGameOverlayInviteDialogConnectString(const char* connect)
{
    std::lock_guard<std::mutex> lock(g_friendsLock);
    g_lastInviteConnect = connect ? connect : "";
}

const char* PlatformOnlineFriends::GetLastInviteConnectString()
{
    std::lock_guard<std::mutex> lock(g_friendsLock);
    return g_lastInviteConnect.c_str();
}
