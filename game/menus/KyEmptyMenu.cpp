#include "game/menus/KyEmptyMenu.h"

#include "engine/render/KyColorTransform.h"
#include "engine/ui/KyMenuItemView.h"

KyEmptyMenu::KyEmptyMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link)
    : KyMenuBase(users, link, 1280.0f, 720.0f)
{
}

KyPlatformOsMenu::KyPlatformOsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link)
    : KyMenuBase(users, link, 0.0f, 0.0f)
{
    KyMenuItemView* root = GetRootView();
    root->SetColorTransform(KyColorTransform::FromRGBA32(kDimColour));
    // The menu has no size of its own: its one view covers the same nothing,
    // centred on it, so that no item of it can take the focus.
    AddItem(new KyMenuItemViewGrid(0.0f, 0.0f));
    root->SetItemFlag(KyMenuItem::kItemFocusable, false);
}
