#pragma once

#include "game/online/IKyJoinMonitorHost.h"

class KyGameUserJoinMonitor;
class KyGameUserManager;
class KyGameUserProfileManager;
class KyMenuManager;

// The chooser and prompt items the join monitor's states show on a joining
// user's player panel: the save-slot list, the permadeath and difficulty
// choosers and the small prompt, each made for one request and hung under
// the monitor's display node (which ticks, places and draws it).
namespace KyJoinItems
{
struct Services
{
    KyGameUserManager* m_users = nullptr;
    KyMenuManager* m_menus = nullptr;
    KyGameUserProfileManager* m_profiles = nullptr;
    KyGameUserJoinMonitor* m_monitor = nullptr;
};

// Null when the request's kind cannot be made or its services are missing.
IKyJoinItem* Create(const KyJoinItemRequest& request, const Services& services);
}  // namespace KyJoinItems
