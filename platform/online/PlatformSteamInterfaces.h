#pragma once

#include <cstdint>

// The online platform's interfaces as the game reaches them, one accessor each.
// An accessor answers null while the layer is not running; every caller tests
// for null and skips its online work then. Each interface offers the
// operations its callers need; the ones without operations yet get theirs with
// their first caller.

// Numbers of the layer's asynchronous answers and results.
constexpr int32_t kEncryptedAppTicketResponseCallbackId = 154;
constexpr int32_t kPlatformResultOK = 1;
constexpr int32_t kPlatformResultFail = 2;

// The answer to an encrypted application ticket request.
struct EncryptedAppTicketResponse_t
{
    int32_t m_eResult = kPlatformResultFail;
};

// Receives the answer to one asynchronous call. Answers are delivered only by
// the layer's callback pump (PlatformOnline::RunCallbacks), on the pumping thread.
class PlatformCallResultHandler
{
public:
    virtual ~PlatformCallResultHandler() = default;
    virtual void OnCallResult(int32_t callbackId, const void* data, uint32_t size) = 0;
};

class ISteamUser
{
public:
    virtual ~ISteamUser() = default;
    virtual uint64_t GetSteamID() = 0;
    virtual bool BLoggedOn() = 0;
    // Asks for a ticket for the signed-in user. The answer
    // (EncryptedAppTicketResponse_t) arrives at a later pump through the call
    // result bound to the returned handle; 0 when the request cannot be made
    // (not logged on).
    virtual uint64_t RequestEncryptedAppTicket(const void* dataToInclude, int32_t size) = 0;
    // Copies the last ticket into ticket; size receives its byte count. False
    // when there is none or maxSize is too small (size still set).
    virtual bool GetEncryptedAppTicket(void* ticket, int32_t maxSize, uint32_t* size) = 0;
};

class ISteamUtils
{
public:
    virtual ~ISteamUtils() = default;
    virtual bool IsSteamRunningOnSteamDeck() = 0;
    // Text filtering and images: PlatformOnlineUtils.cpp.
    virtual int32_t FilterText(int32_t context, uint64_t sourceId, const char* input, char* output, uint32_t capacity);
    virtual bool GetImageSize(int32_t image, uint32_t* width, uint32_t* height);
    virtual bool GetImageRGBA(int32_t image, uint8_t* dest, int32_t size);
};

class ISteamRemotePlay
{
public:
    virtual ~ISteamRemotePlay() = default;
    virtual uint32_t GetSessionCount() = 0;
};

class ISteamApps
{
public:
    virtual ~ISteamApps() = default;
    virtual const char* GetCurrentGameLanguage();  // PlatformOnlineUtils.cpp
};

class ISteamFriends
{
public:
    virtual ~ISteamFriends() = default;
    // The friends list and avatars: PlatformOnlineFriends.cpp.
    virtual int32_t GetFriendCount(int32_t flags);
    virtual uint64_t GetFriendByIndex(int32_t index, int32_t flags);
    virtual const char* GetFriendPersonaName(uint64_t id);
    virtual int32_t GetMediumFriendAvatar(uint64_t id);
    virtual void ActivateGameOverlayToUser(const char* dialog, uint64_t id);
    virtual void ActivateGameOverlayInviteDialogConnectString(const char* connect);
    // The game a friend runs (its application id in the low 24 bits of
    // gameId) and the lobby it plays in (0 none); false when the friend runs
    // no game that this layer heard of.
    virtual bool GetFriendGamePlayed(uint64_t id, uint64_t* gameId, uint64_t* lobbyId);
    // Rich presence: PlatformOnlinePresence.cpp. Keys of at most 64 bytes,
    // values of at most 256, 30 keys; an empty value removes the key.
    virtual bool SetRichPresence(const char* key, const char* value);
    virtual void ClearRichPresence();
    // "" when unknown; the text stays valid until the thread's next call.
    virtual const char* GetFriendRichPresence(uint64_t id, const char* key);
    // Asks the friend's game for its keys; they arrive at a later pump.
    virtual bool RequestFriendRichPresence(uint64_t id);
};

class ISteamInput
{
public:
    virtual ~ISteamInput() = default;
};

class ISteamNetworking
{
public:
    virtual ~ISteamNetworking() = default;
};

class ISteamRemoteStorage
{
public:
    virtual ~ISteamRemoteStorage() = default;
};

class ISteamUserStats
{
public:
    virtual ~ISteamUserStats() = default;
    // Stats and achievements of the signed-in account: PlatformOnlineStats.cpp.
    // Asks for the account's states; UserStatsReceived_t arrives at a later
    // pump. False while not logged on.
    virtual bool RequestCurrentStats();
    // False until the states were received, and for an empty or overlong name.
    virtual bool GetAchievement(const char* name, bool* achieved);
    // Changes wait for StoreStats; what GetAchievement answers stays as it was
    // until then.
    virtual bool SetAchievement(const char* name);
    virtual bool ClearAchievement(const char* name);
    // Keeps the changes; UserAchievementStored_t for each unlock and then
    // UserStatsStored_t arrive at a later pump.
    virtual bool StoreStats();
};

ISteamApps* SteamApps();
ISteamFriends* SteamFriends();
ISteamInput* SteamInput();
ISteamNetworking* SteamNetworking();
ISteamRemoteStorage* SteamRemoteStorage();
ISteamUser* SteamUser();
ISteamUserStats* SteamUserStats();
ISteamUtils* SteamUtils();
ISteamRemotePlay* SteamRemotePlay();
