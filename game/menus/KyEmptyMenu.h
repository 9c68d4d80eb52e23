#pragma once

#include <cstdint>

#include "engine/ui/KyMenuBase.h"

class IKyMenuSessionLink;
class KyGameUserManagerBase;

// A menu with nothing in it: the root of each menu layer, and the menu
// registered under the name of a page whose own class is not built yet, so
// that the names are known and can be pushed, found and removed.
class KyEmptyMenu : public KyMenuBase
{
public:
    KyEmptyMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link);
};

// "PlatformOsMenu": stands over the menus while the platform's own sign-in
// interface is open (the join flow pushes and removes it), dimming the
// screen and taking the input so that no menu underneath reacts meanwhile.
class KyPlatformOsMenu : public KyMenuBase
{
public:
    static constexpr uint32_t kDimColour = 0x80808080u;
    KyPlatformOsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link);
};
