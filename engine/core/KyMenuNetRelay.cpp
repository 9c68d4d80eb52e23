/*
 * Keeps two process-wide pointers that start out null and are handed back as last set. The setters
 * assert the game thread; the getters check nothing, so callers must be ready for null.
 */
#include "engine/core/KyMenuNetRelay.h"

#include "engine/core/KyAssert.h"

namespace
{
IKyMenuSessionLink* g_menuSessionLink = nullptr;
KyGameUserManagerBase* g_menuUserManager = nullptr;
}  // namespace

void KyMenuNetRelay::SetSessionLink(IKyMenuSessionLink* link)
{
    KY_ASSERT_GAME_THREAD();
    g_menuSessionLink = link;
}

IKyMenuSessionLink* KyMenuNetRelay::GetSessionLink() { return g_menuSessionLink; }

void KyMenuNetRelay::SetUserManager(KyGameUserManagerBase* manager)
{
    KY_ASSERT_GAME_THREAD();
    g_menuUserManager = manager;
}

KyGameUserManagerBase* KyMenuNetRelay::GetUserManager() { return g_menuUserManager; }
