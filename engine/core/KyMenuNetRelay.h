#pragma once

#include <cstdint>

class KyGameUserBase;
class KyGameUserManagerBase;

// What the menus need of the game's session: whether a network session runs,
// and sending a finished menu message to every peer. The menus build their
// messages byte for byte themselves (engine/ui/KyMenuMessages.h) and decide
// who may send; the game's session manager implements this and puts the bytes
// on the wire. Game thread only.
class IKyMenuSessionLink
{
public:
    virtual ~IKyMenuSessionLink() = default;
    virtual bool IsNetworkSessionActive() const = 0;
    // Sends the whole message (its 4-byte header included; size is the total)
    // to every peer from the network player of the given local user, with send
    // flags 3. False when it could not be sent.
    virtual bool BroadcastFromUser(const KyGameUserBase* from, const uint8_t* message, uint32_t size) = 0;
};

// Hands the game's session link and user manager to the menus, which keep
// other machines in step, so that the menu code does not depend on the game.
// The game manager fills the slots at start-up and clears them at shutdown.
// Game thread only.
namespace KyMenuNetRelay
{
void SetSessionLink(IKyMenuSessionLink* link);
IKyMenuSessionLink* GetSessionLink();
void SetUserManager(KyGameUserManagerBase* manager);
KyGameUserManagerBase* GetUserManager();

}  // namespace KyMenuNetRelay
