#pragma once

#include <cstdint>

#include "engine/ui/KyMenuBase.h"

class IKyMenuSessionLink;
class KyGameUserManagerBase;

// A menu with nothing in it: the root of each menu layer ("EmptyLowMenu",
// "EmptyMediumMenu", "EmptyHighMenu"), under which the layer's pages are
// pushed, found and removed.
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
