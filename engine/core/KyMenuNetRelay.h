#pragma once

#include <cstdint>

class KyGameSessionManagerBase;
class KyGameUserManagerBase;

// An optional pair of 32-bit values carried with a menu item event.
struct KyMenuPeerValues
{
    uint32_t m_first = 0;
    uint32_t m_second = 0;
};

// What the relays need of a menu item: its two peer-sync operations. The menu
// item implements them; each does nothing while either service is missing.
class IKyMenuPeerItem
{
public:
    virtual ~IKyMenuPeerItem() = default;
    virtual bool SendItemEventToPeers(int32_t localUserSlot, KyGameUserManagerBase* users,
                                      KyGameSessionManagerBase* sessions, uint32_t value1, uint32_t value2,
                                      const KyMenuPeerValues* pair) = 0;
    virtual void SendItemFocusToPeers(int32_t localUserSlot, KyGameUserManagerBase* users,
                                      KyGameSessionManagerBase* sessions) = 0;
};

// Hands the game's session and user managers to menu items that keep other
// machines in step, so that the menu code does not depend on the game. The
// game manager fills both slots at start-up and clears them at shutdown.
// Game thread only.
namespace KyMenuNetRelay
{
void SetSessionManager(KyGameSessionManagerBase* manager);
void SetUserManager(KyGameUserManagerBase* manager);
KyGameSessionManagerBase* GetSessionManager();
KyGameUserManagerBase* GetUserManager();

// The item's event relay with both services; false without an item.
bool SendItemEvent(IKyMenuPeerItem* item, int32_t localUserSlot, uint32_t value1, uint32_t value2,
                   const KyMenuPeerValues* pair = nullptr);
// The item's focus relay with both services; nothing without an item.
void SendItemFocus(IKyMenuPeerItem* item, int32_t localUserSlot);
}  // namespace KyMenuNetRelay
