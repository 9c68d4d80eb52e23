/*
 * Ties a player seat to a platform user and a network player, and answers device and network
 * questions through those two pointers, with a neutral answer when one is null. While a platform
 * user is bound, its release list holds this seat's callback, so binding, detaching and
 * destruction keep the list and the pointer in step. When the platform drops the user, that
 * callback clears the seat and calls the signed-out listeners; a seat that gives its user back
 * unhooks first and stays silent. Update advances the pads and the on-hold times.
 */
#include "game/online/KyGameUser.h"

#include "engine/render/PlatformTexture.h"

#include "engine/input/KyBaseGamePad.h"
#include "engine/input/KyInputDevice.h"
#include "game/online/PlatformUser.h"
#include "game/online/PlatformUserManager.h"
#include "net/session/IKyNetPlayer.h"

KyGameUser::KyGameUser()
{
    // A free seat: no network player and no session player index.
    m_hasNetPlayer = false;
    m_sessionPlayerIndex = -1;
}

KyGameUser::~KyGameUser()
{
    // Without this the platform user could later call back into a deleted seat.
    if (m_platformUser != nullptr)
        m_platformUser->GetReleaseListeners().Remove(&KyGameUser::OnPlatformUserReleased, this);
    delete m_avatarTexture;
    m_avatarTexture = nullptr;
    // Listeners run while the seat is being destroyed: any derived part is already gone, so they
    // should use it as a KyGameUser at most.
    m_releasedListeners.Invoke(this);
}

void KyGameUser::SetAvatarTexture(PlatformTexture* texture)
{
    // Setting the held texture again must stop here, or it would be deleted and then kept.
    if (texture == m_avatarTexture)
        return;
    delete m_avatarTexture;
    m_avatarTexture = texture;
}

int32_t KyGameUser::GetNumInputDevices() const
{
    return m_platformUser != nullptr ? m_platformUser->GetNumInputDevices() : 0;
}

KyInputDevice* KyGameUser::GetInputDevice(int32_t index) const
{
    return m_platformUser != nullptr ? m_platformUser->GetInputDevice(index) : nullptr;
}

float KyGameUser::GetClock() const
{
    return m_platformUser != nullptr ? m_platformUser->GetTimeSinceDeviceChange() : 0.0f;
}

// Points into the seat itself, so the value behind it changes with the next SetNetworkPlayer.
const KyNetPeerId* KyGameUser::GetPeerId() const { return m_networkPlayer != nullptr ? &m_networkPeer : nullptr; }

bool KyGameUser::IsNetPlayerLocal() const { return m_networkPlayer != nullptr && m_networkPlayer->IsLocal(); }

void KyGameUser::SetNetPlayerRole(int32_t type, int32_t count) const
{
    if (m_networkPlayer == nullptr)
        return;
    m_networkPlayer->SetRoleType(type);
    m_networkPlayer->SetRoleCount(count);
}

bool KyGameUser::GetNetPlayerRoundTrip(uint32_t& milliseconds) const
{
    if (m_networkPlayer == nullptr)
        return false;
    milliseconds = m_networkPlayer->GetRoundTripTime();
    return true;
}

bool KyGameUser::HasInputDevice(const KyInputDevice* device) const
{
    return m_platformUser != nullptr && m_platformUser->HasInputDevice(device);
}

bool KyGameUser::HasInputDeviceOfType(int32_t inputType) const
{
    return m_platformUser != nullptr && m_platformUser->HasInputDeviceOfType(inputType);
}

bool KyGameUser::HasConnectedInputDevice() const { return HasConnectedInputDeviceOfType(-1); }

// A negative inputType accepts any type, which is how HasConnectedInputDevice uses it.
bool KyGameUser::HasConnectedInputDeviceOfType(int32_t inputType) const
{
    for (int32_t i = 0; i < GetNumInputDevices(); ++i)
    {
        const KyInputDevice* device = GetInputDevice(i);
        if (device != nullptr && device->IsConnected() &&
            (inputType < 0 || PlatformUserDeviceInputType(device) == inputType))
            return true;
    }
    return false;
}

void KyGameUser::SetPlatformUser(PlatformUser* platformUser)
{
    if (platformUser == m_platformUser)
        return;
    if (PlatformUser* previous = m_platformUser)
    {
        // Unhooked and cleared before ReleaseUser, so handing the user back is not taken for a
        // sign-out.
        previous->GetReleaseListeners().Remove(&KyGameUser::OnPlatformUserReleased, this);
        m_platformUser = nullptr;
        if (PlatformUserManager* platformUsers = PlatformUserManager::PeekInstance())
            platformUsers->ReleaseUser(previous);
    }
    if (platformUser != nullptr)
        platformUser->GetReleaseListeners().Add(&KyGameUser::OnPlatformUserReleased, this);
    m_platformUser = platformUser;
}

void KyGameUser::DetachPlatformUser()
{
    if (m_platformUser == nullptr)
        return;
    m_platformUser->GetReleaseListeners().Remove(&KyGameUser::OnPlatformUserReleased, this);
    m_platformUser = nullptr;
}

void KyGameUser::OnPlatformUserReleased(void* self, PlatformUser* platformUser)
{
    auto* user = static_cast<KyGameUser*>(self);
    platformUser->GetReleaseListeners().Remove(&KyGameUser::OnPlatformUserReleased, user);
    // A late release of a user the seat no longer holds must not clear the present one.
    if (user->m_platformUser != platformUser)
        return;
    // Not handed back by the seat itself: the platform dropped the person.
    user->m_platformUser = nullptr;
    user->m_signedOutListeners.Invoke(user);
}

void KyGameUser::ResetPlatformBinding()
{
    m_sessionPlayerIndex = -1;
    m_profileReady = false;
    // Also clears the peer id; the network player listeners are not called for null.
    SetNetworkPlayer(nullptr);
    if (!m_keepPlatformUserOnReset || m_platformUser == nullptr)
        SetPlatformUser(nullptr);
}

void KyGameUser::SetNetworkPlayer(IKyNetPlayer* player)
{
    const bool changed = player != m_networkPlayer;
    m_networkPlayer = player;
    m_hasNetPlayer = player != nullptr;
    // The machine that carries the player.
    m_networkPeer.value = player != nullptr ? player->GetMemberId() : 0;
    // Called last, so listeners see the new player and peer id. Setting the same player again
    // refreshes the id without a call.
    if (changed && player != nullptr)
        m_networkPlayerSetListeners.Invoke(this);
}

void KyGameUser::SetOnHold(bool onHold)
{
    if (onHold == m_onHold)
        return;
    m_onHold = onHold;
    // Both times restart on entering and on leaving hold, so they read 0 once the hold ends.
    m_timeOnHold = 0.0f;
    m_timeOnHoldWithProfile = 0.0f;
    m_onHoldListeners.Invoke(this, onHold);
}

void KyGameUser::Update(float dt)
{
    if (m_platformUser != nullptr)
    {
        UpdateGamePads(dt);
        // "menu" comes second, so its type wins when both pads report one; a type of 0 keeps the
        // last known value.
        for (const char* name : {"DuvevGamePad", "menu"})
        {
            const KyBaseGamePad* pad = FindGamePad(name);
            if (pad != nullptr && pad->GetLastDeviceInputType() != 0)
                m_lastInputType = pad->GetLastDeviceInputType();
        }
    }
    if (m_onHold)
    {
        m_timeOnHold += dt;
        // If the profile becomes ready 2 seconds into a 5-second hold, the times end at 5 and 3.
        if (m_profileReady)
            m_timeOnHoldWithProfile += dt;
    }
}

bool KyGameUser::IsOnSameMachine(const KyGameUser* a, const KyGameUser* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    // Compares member ids and not player pointers, so two different players carried by one machine
    // still match.
    if (a->m_networkPlayer != nullptr)
        return b->m_networkPlayer != nullptr && a->m_networkPlayer->GetMemberId() == b->m_networkPlayer->GetMemberId();
    return b->m_networkPlayer == nullptr;
}
