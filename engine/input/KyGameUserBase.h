#pragma once

#include <cstdint>

class KyBaseGamePad;
template <class User>
class KyActiveUserList;
class KyInputDevice;
struct KyGameUserProfile;

// The identity of a network peer.
struct KyNetPeerId
{
    uint64_t value = 0;
    bool operator==(const KyNetPeerId&) const = default;
};

// A game user: a player of the session, local or remote, as the engine and the
// game see it. The input pads need its devices and its pads; the session
// layer's users derive from it and answer with their platform user's devices.
// The game's users (KyGameUser) answer the virtual queries from their platform
// user and network player; this base's plain device list and session fields
// serve the engine and its tests, which drive pads without a session.
class KyGameUserBase
{
public:
    KyGameUserBase();
    virtual ~KyGameUserBase();
    KyGameUserBase(const KyGameUserBase&) = delete;
    KyGameUserBase& operator=(const KyGameUserBase&) = delete;

    // 0 devices (and null) without a platform user.
    virtual int32_t GetNumInputDevices() const;
    virtual KyInputDevice* GetInputDevice(int32_t index) const;
    virtual bool HasPlatformUser() const { return m_hasPlatformUser; }
    // The platform user's clock, handed to each pad's update.
    virtual float GetClock() const { return m_clock; }
    // The user's player index in the session (-1 without one).
    virtual int32_t GetSessionPlayerIndex() const { return m_sessionPlayerIndex; }
    // The input type the user plays with, from its platform user (0: any).
    virtual int32_t GetInputTypeFilter() const { return m_inputTypeFilter; }

    // True when one of the devices has data of that input type.
    bool HasDeviceOfInputType(int32_t inputType) const;

    // Registers a pad under a name; a second pad of the same name is refused.
    bool AddGamePad(const char* name, KyBaseGamePad* pad);
    KyBaseGamePad* FindGamePad(const char* name) const;
    // With a platform user, updates every pad with dt, the user and the clock.
    void UpdateGamePads(float dt);

    // The plain device list of this base.
    void AddInputDevice(KyInputDevice* device);
    void RemoveInputDevice(KyInputDevice* device);
    void SetHasPlatformUser(bool has) { m_hasPlatformUser = has; }
    void SetClock(float clock) { m_clock = clock; }
    void SetSessionPlayerIndex(int32_t index) { m_sessionPlayerIndex = index; }
    void SetInputTypeFilter(int32_t inputType) { m_inputTypeFilter = inputType; }

    // The peer that carries the user's network player, or null without one.
    virtual const KyNetPeerId* GetPeerId() const { return m_hasNetPlayer ? &m_peerId : nullptr; }
    virtual bool IsNetPlayerLocal() const { return m_hasNetPlayer && m_local; }

    KyNetPeerId m_peerId;
    bool m_hasNetPlayer = true;
    bool m_local = true;
    bool m_leaving = false;
    int32_t m_sessionPlayerIndex = -1;  // -1: no session player
    KyGameUserProfile* m_profile = nullptr;

private:
    static void OnDeviceRemoved(void* self, KyInputDevice* device);

    KyInputDevice* m_devices[8] = {};
    int32_t m_deviceCount = 0;
    bool m_hasPlatformUser = true;
    float m_clock = 0.0f;
    int32_t m_inputTypeFilter = 0;
    // The pads by name hash, made with the first pad added (kept out of this
    // header, which most of the input code includes).
    struct GamePads;
    GamePads* m_pads = nullptr;
};

// The game users of the session by player index: four slots and a host flag.
// The manager owns the users it made with CreateUsers: local users (one per
// pad slot, with pads) and remote users (without). The game's manager
// (KyGameUserManager) answers the lookups from its seats and keeps the slots
// filled with the active users; without it the owner fills them.
class KyGameUserManagerBase
{
public:
    static constexpr int32_t kMaxUsers = 4;
    // Makes one user, with or without its pads.
    using UserCreator = KyGameUserBase* (*)(bool withPads);

    KyGameUserManagerBase() = default;
    virtual ~KyGameUserManagerBase();
    KyGameUserManagerBase(const KyGameUserManagerBase&) = delete;
    KyGameUserManagerBase& operator=(const KyGameUserManagerBase&) = delete;
    // Once: count local users from creator(true), then count remote users
    // from creator(false) (count at most kMaxUsers). Later calls do nothing.
    // Each made user is handed to AttachUser.
    void CreateUsers(int32_t count, UserCreator creator);
    void ReleaseUsers();
    int32_t GetCreatedUserCount() const { return m_createdCount; }
    KyGameUserBase* GetLocalUser(int32_t index) const;
    KyGameUserBase* GetRemoteUser(int32_t index) const;
    // Every frame: the pads of local user i, then of remote user i, for each i.
    virtual void Update(float dt);
    virtual int32_t GetUserCount() const { return kMaxUsers; }
    // The user of that index unless it is leaving; null otherwise.
    virtual KyGameUserBase* GetActiveGameUser(int32_t index) const;
    // The local user with a network player, not leaving, with the smallest
    // session player index; null when none.
    virtual KyGameUserBase* GetFirstSessionLocalUser() const;
    // The local machine holds authority.
    virtual bool IsHost() const { return m_host; }
    // No active user plays through a network player of another machine.
    virtual bool HasNoRemotePlayers() const;
    // Empties the list, then appends the users that take part now: the local
    // users (m_local set) when flag bit 0 is set, then the remote ones when bit
    // 1 is set, each group in slot order. The list is sized for every slot.
    void CollectActiveUsers(KyActiveUserList<KyGameUserBase>& out, uint32_t flags) const;

    KyGameUserBase* m_users[kMaxUsers] = {};
    bool m_host = true;

protected:
    // A user CreateUsers made, for the derived manager to subscribe to.
    virtual void AttachUser(KyGameUserBase*) {}
    // A user ReleaseUsers is about to delete, for the derived manager to forget.
    virtual void DetachUser(KyGameUserBase*) {}

public:
    // World layers ticking now (raised and lowered around each world layer's tick).
    int32_t m_worldTickCount = 0;

private:
    KyGameUserBase* m_localUsers[kMaxUsers] = {};
    KyGameUserBase* m_remoteUsers[kMaxUsers] = {};
    int32_t m_createdCount = 0;
};
