#include "engine/core/KyMenuNetRelay.h"

#include "engine/core/KyAssert.h"

namespace
{
KyGameSessionManagerBase* g_sessionManager = nullptr;
KyGameUserManagerBase* g_userManager = nullptr;
}  // namespace

void KyMenuNetRelay::SetSessionManager(KyGameSessionManagerBase* manager)
{
    KY_ASSERT_GAME_THREAD();
    g_sessionManager = manager;
}

void KyMenuNetRelay::SetUserManager(KyGameUserManagerBase* manager)
{
    KY_ASSERT_GAME_THREAD();
    g_userManager = manager;
}

KyGameSessionManagerBase* KyMenuNetRelay::GetSessionManager() { return g_sessionManager; }
KyGameUserManagerBase* KyMenuNetRelay::GetUserManager() { return g_userManager; }

bool KyMenuNetRelay::SendItemEvent(IKyMenuPeerItem* item, int32_t localUserSlot, uint32_t value1, uint32_t value2,
                                   const KyMenuPeerValues* pair)
{
    KY_ASSERT_GAME_THREAD();
    if (item == nullptr)
        return false;
    return item->SendItemEventToPeers(localUserSlot, g_userManager, g_sessionManager, value1, value2, pair);
}

void KyMenuNetRelay::SendItemFocus(IKyMenuPeerItem* item, int32_t localUserSlot)
{
    KY_ASSERT_GAME_THREAD();
    if (item == nullptr)
        return;
    item->SendItemFocusToPeers(localUserSlot, g_userManager, g_sessionManager);
}
