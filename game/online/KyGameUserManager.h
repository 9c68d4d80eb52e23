#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/input/KyGameUserBase.h"

class IKyNetPlayer;
class IKyStringValidator;
class IKyUserLabelProfiles;
class KyGameUserMissionStatsMessageHandler;
class KyGameUser;
class PlatformUser;

// The game's player seats: four local users (slot i is local user i) and four
// remote users, made once by CreateUsers and only bound and unbound later.
// Offline (no user has a network player) a game user index is a local slot;
// online it is a session player index, searched over the local users in slot
// order and then the remote users. Users on hold are not active. Keeps the
// host flag, watches the local users' input devices, and keeps users who
// joined a running session on hold until every machine holds their profile
// (KyGameUserManager_onhold.cpp), and has received user labels filtered.
// Game thread only.
class KyGameUserManager : public KyGameUserManagerBase
{
public:
    using DeviceLostListeners = KyCallbackList<KyGameUser*, float>;
    using UserListeners = KyCallbackList<KyGameUser*, bool>;
    using ProfileListeners = KyCallbackList<KyGameUser*>;

    KyGameUserManager();
    ~KyGameUserManager() override;

    // Makes the users of the seats (creator must make KyGameUser) and seats them.
    static KyGameUserBase* CreateUser(bool withPads);

    // --- Lookups (null, -1 or false when nothing matches) ---
    bool AnyUserHasNetworkPlayer() const;
    KyGameUser* GetGameUser(int32_t index) const;
    KyGameUserBase* GetActiveGameUser(int32_t index) const override;
    KyGameUser* FindActiveGameUser(int32_t index) const;
    int32_t GetGameUserIndex(const KyGameUser* user) const;
    KyGameUser* GetLocalGameUser(int32_t slot) const;
    KyGameUser* GetLocalGameUserIncludingOnHold(int32_t slot) const;
    KyGameUser* GetRemoteGameUser(int32_t index) const;
    int32_t GetLocalSlotOfUser(const KyGameUser* user) const;
    KyGameUser* FindGameUserBySessionIndex(int32_t index) const;
    KyGameUser* FindGameUserByNetworkPlayer(const IKyNetPlayer* player) const;
    KyGameUser* FindGameUserByNetworkPlayerIncludingOnHold(const IKyNetPlayer* player) const;
    KyGameUserBase* GetFirstSessionLocalUser() const override;
    KyGameUser* GetFirstSessionLocalUserIncludingOnHold() const;
    int32_t GetPrimaryLocalGameUserIndex() const;
    KyGameUser* FindLocalUserByPlatformUser(const PlatformUser* platformUser) const;
    bool FindFreeLocalSlot(KyGameUser*& outUser, int32_t& outSlot) const;
    KyGameUser* FindFreeRemoteUser() const;
    // An active local user whose network player's online id or platform
    // user's id is the id, else an active remote user by its player's id.
    KyGameUser* FindGameUserByOnlineId(uint64_t id) const;
    // The smallest index without a game user, or -1.
    int32_t GetFirstFreeGameUserIndex() const;
    // The first user (local, then remote, on hold or not) holding the session
    // player index gives it up (-1) and is returned.
    KyGameUser* TakeSessionIndex(int32_t index);
    // The user's game user index, on hold or not; -1 when not found.
    int32_t GetGameUserIndexIncludingOnHold(const KyGameUser* user) const;

    // --- Host flag ---
    bool IsHost() const override { return m_host; }
    bool HasNoRemotePlayers() const override { return m_noRemotePlayers; }
    int32_t GetNumSessionUsers() const { return m_sessionUserCount; }
    void RecomputeHostFlag();
    // Computed now rather than at the last update.
    bool IsLocalMachineHost() const;
    // False when some remote user (on-hold ones skipped when asked) plays on another machine.
    bool CheckNoRemotePlayers(bool skipOnHold) const;

    // --- Binding ---
    // Takes the platform user from every other local user and binds it to
    // this one; a guest is named "Player n" after the slot.
    void AssignPlatformUser(PlatformUser* platformUser, KyGameUser* user);
    void ClearLocalPlatformUsers();
    // The player's name: the platform user's display name (with " <n>" for
    // slots after the first), or the network player's name; false (and the
    // text empty) for a user on hold without platform user or without a name.
    bool GetUserName(const KyGameUser* user, char* out, uint32_t capacity) const;

    // Every frame: the users, the host flag, the input device loss, the
    // on-hold tracking.
    void Update(float dt) override;

    // --- On hold (host: tracks and resolves; others: answer and follow) ---
    // The session manager's side of the on-hold messages; each answers true
    // when its message went out.
    struct OnHoldDelegates
    {
        void* m_object = nullptr;
        bool (*m_requestStatus)(void* object, uint32_t serial) = nullptr;
        bool (*m_informStatus)(void* object, uint32_t serial, uint8_t mask) = nullptr;
        bool (*m_kickUser)(void* object, KyGameUser* user) = nullptr;
        bool (*m_requestRemoteProfile)(void* object, KyGameUser* user) = nullptr;
    };
    void SetOnHoldDelegates(const OnHoldDelegates& delegates) { m_onHoldDelegates = delegates; }
    const OnHoldDelegates& GetOnHoldDelegates() const { return m_onHoldDelegates; }
    // Bit s for each user on hold with a platform user or session player index s (0..31).
    uint32_t GetOnHoldMask() const;
    int32_t CountOnHoldLocalSessionUsers() const;
    void UpdateOnHoldTracking(float dt);
    void HandleRequestOnHoldProfileStatusMessage(uint32_t serial);
    void RecordOnHoldProfileStatus(const IKyNetPlayer* sender, uint32_t serial, uint8_t mask);
    // A player who left no longer counts as an answer of this period.
    void ForgetOnHoldProfileStatus(const IKyNetPlayer* sender);
    bool IsOnHoldProfileConfirmed(int32_t gameUserIndex) const;
    void ResolveOnHoldUsers();
    // The host's on-hold mask: bit p is the wanted flag of session player index p.
    void SetOnHoldUsers(uint32_t mask);
    bool IsOnHoldTracking() const { return m_onHoldTracking; }

    // --- User labels (KyGameUserManager_labels.cpp) ---
    // A received profile's label passes the platform's text filter before it
    // is shown; the validated text is stored in the profile.
    void SetUserLabelServices(IKyStringValidator* validator, IKyUserLabelProfiles* profiles);
    IKyStringValidator* GetStringValidator() const { return m_stringValidator; }
    // True when a validation request was queued.
    bool RequestValidateUserLabel(KyGameUser* user);
    // The validator's completion: (this manager, handle, failed, text, game user index).
    static void OnValidateUserLabel(void* self, int32_t handle, bool failed, const char* text, int64_t context);
    uint32_t GetOnHoldRequestSerial() const { return m_onHoldSerial; }
    float GetOnHoldTrackingTime() const { return m_onHoldTrackingTime; }
    uint32_t GetOnHoldStatusCount() const { return m_onHoldStatusCount; }

    DeviceLostListeners& GetDeviceLostListeners() { return m_deviceLostListeners; }
    DeviceLostListeners& GetPadLostListeners() { return m_padLostListeners; }
    UserListeners& GetOnHoldListeners() { return m_onHoldListeners; }
    // Raised by the profile code: a user's profile was loaded or received; a
    // profile arrived from the session before its user was profile ready; a
    // joined local user's profile is to be sent to the other machines.
    ProfileListeners& GetProfileAvailableListeners() { return m_profileAvailableListeners; }
    ProfileListeners& GetProfileReceivedListeners() { return m_profileReceivedListeners; }
    ProfileListeners& GetProfileSyncListeners() { return m_profileSyncListeners; }
    // Relayed from every seat: its platform user signed out; it was given a
    // network player.
    ProfileListeners& GetSignedOutListeners() { return m_signedOutListeners; }
    ProfileListeners& GetNetworkPlayerSetListeners() { return m_networkPlayerSetListeners; }

    // Who gives a user a new default profile (the game manager registers
    // itself at start-up): (context, user, save slot or -1).
    using ProfileAssigner = void (*)(void* context, KyGameUserBase* user, int32_t saveSlot);
    void SetProfileAssigner(ProfileAssigner assigner, void* context)
    {
        m_profileAssigner = assigner;
        m_profileAssignerContext = context;
    }
    // False without a registered assigner or user.
    bool AssignProfile(KyGameUserBase* user, int32_t saveSlot) const;

    // The per-user mission statistics handler, made and started once (the
    // game manager does it at start-up), stopped and deleted at shutdown.
    void CreateMissionStatsHandler();
    void DestroyMissionStatsHandler();
    KyGameUserMissionStatsMessageHandler* GetMissionStatsHandler() const { return m_missionStats; }
    float GetDeviceLostTime(int32_t slot) const { return slot >= 0 && slot < kMaxUsers ? m_deviceLostTime[slot] : 0.0f; }

private:
    static void OnUserOnHoldChanged(void* self, KyGameUser* user, bool onHold);
    static void OnUserSignedOut(void* self, KyGameUser* user);
    static void OnUserNetworkPlayerSet(void* self, KyGameUser* user);
    KyGameUser* Local(int32_t i) const;
    KyGameUser* Remote(int32_t i) const;
    KyGameUser* SearchSessionIndex(int32_t index, bool skipOnHold) const;
    void AttachUser(KyGameUserBase* user) override;
    void DetachUser(KyGameUserBase* user) override;
    void UpdateInputDeviceLoss(float dt);
    // The engine's player slots follow the active users.
    void SeatUsers();

    void StopOnHoldTracking();

    // The last status mask each answering player reported in this period;
    // the sender is only compared, never followed.
    struct OnHoldStatus
    {
        const IKyNetPlayer* m_sender = nullptr;
        uint8_t m_mask = 0;
    };
    static constexpr uint32_t kOnHoldStatusEntries = 6;

    // The made users as game users (null where the creator made another
    // class), cast once when each is made: the lookups run many times a frame.
    KyGameUser* m_localGameUsers[kMaxUsers] = {};
    KyGameUser* m_remoteGameUsers[kMaxUsers] = {};
    IKyStringValidator* m_stringValidator = nullptr;
    IKyUserLabelProfiles* m_labelProfiles = nullptr;
    OnHoldDelegates m_onHoldDelegates;
    OnHoldStatus m_onHoldStatus[kOnHoldStatusEntries];
    uint32_t m_onHoldStatusCount = 0;
    uint32_t m_onHoldSerial = 0;
    float m_onHoldRequestTimer = 0.0f;
    float m_onHoldTrackingTime = 0.0f;
    float m_remoteProfileTimer = 0.0f;
    bool m_onHoldTracking = false;
    DeviceLostListeners m_deviceLostListeners;
    DeviceLostListeners m_padLostListeners;
    UserListeners m_onHoldListeners;
    ProfileListeners m_profileAvailableListeners;
    ProfileListeners m_profileReceivedListeners;
    ProfileListeners m_profileSyncListeners;
    ProfileListeners m_signedOutListeners;
    ProfileListeners m_networkPlayerSetListeners;
    ProfileAssigner m_profileAssigner = nullptr;
    void* m_profileAssignerContext = nullptr;
    KyGameUserMissionStatsMessageHandler* m_missionStats = nullptr;
    float m_deviceLostTime[kMaxUsers] = {};
    int32_t m_sessionUserCount = 0;
    bool m_noRemotePlayers = true;
};
