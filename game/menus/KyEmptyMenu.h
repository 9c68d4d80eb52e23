#pragma once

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
