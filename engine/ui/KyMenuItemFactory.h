#pragma once

#include <cstdint>

class KyMenuItem;
class KyMenuItemButton;
class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyMenuItemLabel;
class KyMenuItemView;
class KyMenuItemViewGrid;

// Creates menu items and places them; the caller adds them to a parent.
// Relative placement takes x and y as fractions of the current view size.
class KyMenuItemFactory
{
public:
    static void PlaceItem(KyMenuItem* item, float x, float y, bool relative);
    static KyMenuItemImage* CreateImage(const char* clipName, float x, float y, bool relative);
    static KyMenuItemLabel* CreateLabel(uint32_t textId, float x, float y, bool relative);
    static KyMenuItemButtonHelp* CreateButtonHelp(uint32_t action, uint32_t textId, const char* backgroundClip,
                                                  const char* glyphClip, float x, float y, bool relative);
    static KyMenuItemButton* CreateButton(const char* clipName, uint32_t labelTextId, float x, float y,
                                          bool relative);
    static KyMenuItemView* CreateView(float width, float height, float x, float y, bool relative);
    static KyMenuItemViewGrid* CreateViewGrid(float width, float height, float x, float y, bool relative);
};
