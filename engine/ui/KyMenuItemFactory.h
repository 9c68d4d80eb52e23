/*
 * Declares the creation functions for menu items, all static and without shared state, so no
 * factory object is needed. Each one makes a single item and positions it before returning it.
 */
#pragma once

#include <cstdint>

// Pointers and references need only these names, which keeps the item headers out of every user of
// the factory. Code that calls methods on a returned item must include that item's own header.
class KyMenuItem;
class KyMenuItemButton;
class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyMenuItemLabel;
class KyMenuItemCounter;
class KyMenuItemListBox;
class KyMenuItemMarquee;
class KyMenuItemTextInput;
class KyMenuItemVideo;
class KyMenuItemView;
class KyMenuItemViewGrid;
struct KyBounds2D;

// Creates menu items and places them; the caller adds them to a parent.
// Relative placement takes x and y as fractions of the current view size.
class KyMenuItemFactory
{
public:
    // Public, so that items made elsewhere can be placed by the same rule.
    static void PlaceItem(KyMenuItem* item, float x, float y, bool relative);
    static KyMenuItemImage* CreateImage(const char* clipName, float x, float y, bool relative);
    static KyMenuItemLabel* CreateLabel(uint32_t textId, float x, float y, bool relative);
    static KyMenuItemButtonHelp* CreateButtonHelp(uint32_t action, uint32_t textId, const char* backgroundClip,
                                                  const char* glyphClip, float x, float y, bool relative);
    // The label text is given by id; literal text has to be set on the button's label afterwards.
    static KyMenuItemButton* CreateButton(const char* clipName, uint32_t labelTextId, float x, float y,
                                          bool relative);
    static KyMenuItemView* CreateView(float width, float height, float x, float y, bool relative);
    static KyMenuItemViewGrid* CreateViewGrid(float width, float height, float x, float y, bool relative);
    static KyMenuItemListBox* CreateListBox(const KyBounds2D& view, float x, float y, bool relative);
    // The four leading flags share one type, so their order at the call is not checked by the
    // compiler.
    static KyMenuItemTextInput* CreateTextInput(bool multiLine, bool allowCopy, bool allowPaste,
                                                bool pointerInMenuSpace, const char* initialText, float x, float y,
                                                bool relative);
    static KyMenuItemCounter* CreateCounter(float x, float y, bool relative);
    static KyMenuItemMarquee* CreateMarquee(float width, float height, int32_t clipMode, float x, float y,
                                            bool relative);
    // Placed at (x, y) as given, never relative.
    static KyMenuItemVideo* CreateVideo(float x, float y, float width, float height, const char* videoName,
                                        const char* subtitleName);
};
