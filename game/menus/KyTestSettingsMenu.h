#pragma once

#include "engine/ui/KyMenuBase.h"

class IKyMenuSessionLink;
class IKyGameFlow;
class KyGameUserManagerBase;
class KyMenuManager;

// The last screen of start-up, shown once every menu is registered. It holds
// the front end back until the remote data the start-up asked for has
// arrived (or there is none to wait for), then closes itself; the start-up
// state moves on to the front end when it has closed.
class KyTestSettingsMenu : public KyMenuBase
{
public:
    KyTestSettingsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, IKyGameFlow* game,
                       KyMenuManager* menus);

    void Tick(float dt) override;
    // True while the menu waits for the remote data.
    bool IsWaiting() const;

private:
    IKyGameFlow* m_game;
    KyMenuManager* m_menus;
};
