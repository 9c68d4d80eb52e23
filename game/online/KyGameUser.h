#pragma once

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/input/KyGameUserBase.h"

class IKyNetPlayer;
class PlatformTexture;
class PlatformUser;

// One player seat of the game: a person at this machine (bound to a platform
// user, whose devices drive its pads) or a person on another machine of the
// network session (known by its network player and session player index). The
// game user manager creates four of each at start-up and only binds and
// unbinds them. Game thread only.
class KyGameUser : public KyGameUserBase
{
public:
    using ReleasedListeners = KyCallbackList<KyGameUser*>;
    using OnHoldListeners = KyCallbackList<KyGameUser*, bool>;

    KyGameUser();
    // Leaves its platform user's release list and calls the released listeners.
    ~KyGameUser() override;

    // --- What the engine asks of a user, answered from the bindings ---
    int32_t GetNumInputDevices() const override;
    KyInputDevice* GetInputDevice(int32_t index) const override;
    bool HasPlatformUser() const override { return m_platformUser != nullptr; }
    // The platform user's time since its devices last changed.
    float GetClock() const override;
    const KyNetPeerId* GetPeerId() const override;
    bool IsNetPlayerLocal() const override;

    KyInputDevice* GetPrimaryInputDevice() const { return GetInputDevice(0); }
    bool HasInputDevice(const KyInputDevice* device) const;
    bool HasInputDeviceOfType(int32_t inputType) const;
    bool HasConnectedInputDevice() const;
    bool HasConnectedInputDeviceOfType(int32_t inputType) const;

    // Binds the platform user, handing the previous one back to the platform
    // user manager; nothing when unchanged.
    void SetPlatformUser(PlatformUser* platformUser);
    PlatformUser* GetPlatformUser() const { return m_platformUser; }
    // Forgets the platform user without handing it back (it moves to another seat).
    void DetachPlatformUser();
    // Session player index -1, no network player, the platform user handed
    // back unless it is to be kept.
    virtual void ResetPlatformBinding();
    void SetKeepPlatformUserOnReset(bool keep) { m_keepPlatformUserOnReset = keep; }
    bool GetKeepPlatformUserOnReset() const { return m_keepPlatformUserOnReset; }
    // Set while the user goes to the front end to accept an invitation.
    void SetAcceptingInvite(bool accepting) { m_acceptingInvite = accepting; }
    bool IsAcceptingInvite() const { return m_acceptingInvite; }

    void SetNetworkPlayer(IKyNetPlayer* player);
    IKyNetPlayer* GetNetworkPlayer() const { return m_networkPlayer; }
    // The network player's role (type and count); nothing without one.
    void SetNetPlayerRole(int32_t type, int32_t count) const;
    // The network player's smoothed round trip in milliseconds; false without one.
    bool GetNetPlayerRoundTrip(uint32_t& milliseconds) const;
    void SetSessionPlayerIndex(int32_t index) { m_sessionPlayerIndex = index; }

    // Stores the flag; a change restarts the time on hold and calls the
    // on-hold listeners with (user, flag).
    void SetOnHold(bool onHold);
    bool IsOnHold() const { return m_onHold; }
    float GetTimeOnHold() const { return m_timeOnHold; }
    // The part of the time on hold since the profile became ready: how long
    // the other machines have had to confirm it. A joiner whose machine is
    // slow to finish its join has not sent its profile yet and is not
    // counted as late.
    float GetTimeOnHoldWithProfile() const { return m_timeOnHoldWithProfile; }
    // The user's profile is loaded (local) or was received (remote).
    void SetProfileReady(bool ready)
    {
        if (ready != m_profileReady)
            m_timeOnHoldWithProfile = 0.0f;
        m_profileReady = ready;
    }
    bool IsProfileReady() const { return m_profileReady; }
    // The profile code asked this user's machine for the profile and has not
    // received it yet.
    void SetProfileRequested(bool requested) { m_profileRequested = requested; }
    bool IsProfileRequested() const { return m_profileRequested; }

    // The platform's avatar picture, owned; null until one was downloaded.
    // Setting another deletes the one held.
    void SetAvatarTexture(PlatformTexture* texture);
    PlatformTexture* GetAvatarTexture() const { return m_avatarTexture; }

    int32_t GetLastInputType() const { return m_lastInputType; }
    void ClearLastInputType() { m_lastInputType = 0; }

    // With a platform user, the pads with dt and the platform user's clock;
    // the last input type follows the pads; the time on hold grows.
    void Update(float dt);

    // False when b is null; with a network player, whether both players sit
    // on one machine; else whether b has no network player either.
    static bool IsOnSameMachine(const KyGameUser* a, const KyGameUser* b);

    ReleasedListeners& GetReleasedListeners() { return m_releasedListeners; }
    OnHoldListeners& GetOnHoldListeners() { return m_onHoldListeners; }
    // The platform took the seat's platform user away (it signed out).
    ReleasedListeners& GetSignedOutListeners() { return m_signedOutListeners; }
    // The seat was given a network player (another than the one it had).
    ReleasedListeners& GetNetworkPlayerSetListeners() { return m_networkPlayerSetListeners; }

private:
    static void OnPlatformUserReleased(void* self, PlatformUser* platformUser);

    ReleasedListeners m_releasedListeners;
    OnHoldListeners m_onHoldListeners;
    ReleasedListeners m_signedOutListeners;
    ReleasedListeners m_networkPlayerSetListeners;
    PlatformUser* m_platformUser = nullptr;
    IKyNetPlayer* m_networkPlayer = nullptr;
    KyNetPeerId m_networkPeer;
    int32_t m_lastInputType = 0;
    float m_timeOnHold = 0.0f;
    float m_timeOnHoldWithProfile = 0.0f;
    bool m_onHold = false;
    PlatformTexture* m_avatarTexture = nullptr;
    bool m_profileReady = false;
    bool m_profileRequested = false;
    bool m_keepPlatformUserOnReset = false;
    bool m_acceptingInvite = false;
};
