#pragma once

#include <cstdint>

class KyGameUser;
struct KyGameUserProfile;

// What the game's session manager asks of the profile exchange, the
// notification menu and the error handler. The game installs one object that
// answers them; without it the manager only logs what it would have asked.
class IKyGameSessionHooks
{
public:
    virtual ~IKyGameSessionHooks() = default;

    // --- Profiles ---
    // A peer asked for this machine's profiles (message 42): send every local
    // profile to the asking user.
    virtual void SendLocalProfilesToUser(KyGameUser* requester) = 0;
    // A profile arrived (message 41) from the sending user.
    virtual void HandleProfileMessage(KyGameUser* sender, const uint8_t* data, uint32_t size) = 0;
    // Message 49 marks a loaded profile; the manager then flags it changed.
    virtual void MarkProfileFromSession(KyGameUserProfile* profile) = 0;
    // A local player became known to the peers: its profile goes to everyone.
    virtual void SendProfile(KyGameUser* localUser) = 0;
    // A remote player connected: the local profiles that changed go out.
    virtual void BroadcastChangedLocalProfiles(KyGameUser* remoteUser, bool force) = 0;

    // --- Notification menu ---
    virtual void ShowNotification(int32_t stringId) = 0;

    // --- Error handler ---
    virtual void RequestError(int32_t requestKind, int32_t argument) = 0;
};
