/*
 * Builds each kind of menu item with new, places it through one shared helper and returns it
 * without a parent. Relative placement affects only the position: widths, heights and bounds go to
 * the constructors unchanged. Some items get a last setting on their label after placement.
 */
#include "engine/ui/KyMenuItemFactory.h"

#include "engine/ui/KyMenuItemButton.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemCounter.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "engine/ui/KyMenuItemTextInput.h"
#include "engine/ui/KyMenuItemVideo.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemView.h"

// Fractions go through the viewport setter and plain coordinates through the ordinary one, so
// (0.5, 0.5) is the middle of the view only when relative is true. A null item is ignored.
void KyMenuItemFactory::PlaceItem(KyMenuItem* item, float x, float y, bool relative)
{
    if (item == nullptr)
        return;
    if (relative)
        item->SetPositionInViewport(x, y);
    else
        item->SetPosition(x, y);
}

// A clip that could not be made still gives an item, one with no clip as its child.
KyMenuItemImage* KyMenuItemFactory::CreateImage(const char* clipName, float x, float y, bool relative)
{
    KyMenuItemImage* image = new KyMenuItemImage(clipName);
    PlaceItem(image, x, y, relative);
    return image;
}

// KyMenuItemButtonHelp builds its own label through this with relative off, since its x is an
// offset from the glyph and not a fraction of the view.
KyMenuItemLabel* KyMenuItemFactory::CreateLabel(uint32_t textId, float x, float y, bool relative)
{
    KyMenuItemLabel* label = new KyMenuItemLabel(textId);
    PlaceItem(label, x, y, relative);
    return label;
}

KyMenuItemButtonHelp* KyMenuItemFactory::CreateButtonHelp(uint32_t action, uint32_t textId,
                                                          const char* backgroundClip, const char* glyphClip, float x,
                                                          float y, bool relative)
{
    KyMenuItemButtonHelp* item = new KyMenuItemButtonHelp(action, textId, backgroundClip, glyphClip);
    PlaceItem(item, x, y, relative);
    // Set here and not in the item's constructor, so a button help made directly with new does not
    // get this value.
    if (KyMenuItemLabel* label = item->GetLabel())
        label->SetFontValueB(0.7f);
    return item;
}

KyMenuItemButton* KyMenuItemFactory::CreateButton(const char* clipName, uint32_t labelTextId, float x, float y,
                                                  bool relative)
{
    KyMenuItemButton* button = new KyMenuItemButton(clipName);
    PlaceItem(button, x, y, relative);
    // The constructor takes only the clip name, so the text reaches the label in this separate
    // step.
    button->GetLabel()->SetTextId(labelTextId);
    return button;
}

KyMenuItemView* KyMenuItemFactory::CreateView(float width, float height, float x, float y, bool relative)
{
    KyMenuItemView* view = new KyMenuItemView(width, height);
    PlaceItem(view, x, y, relative);
    return view;
}

KyMenuItemViewGrid* KyMenuItemFactory::CreateViewGrid(float width, float height, float x, float y, bool relative)
{
    KyMenuItemViewGrid* grid = new KyMenuItemViewGrid(width, height);
    PlaceItem(grid, x, y, relative);
    return grid;
}

KyMenuItemListBox* KyMenuItemFactory::CreateListBox(const KyBounds2D& view, float x, float y, bool relative)
{
    KyMenuItemListBox* list = new KyMenuItemListBox(view);
    PlaceItem(list, x, y, relative);
    return list;
}

KyMenuItemTextInput* KyMenuItemFactory::CreateTextInput(bool multiLine, bool allowCopy, bool allowPaste,
                                                        bool pointerInMenuSpace, const char* initialText, float x,
                                                        float y, bool relative)
{
    KyMenuItemTextInput* input =
        new KyMenuItemTextInput(multiLine, allowCopy, allowPaste, pointerInMenuSpace, initialText);
    PlaceItem(input, x, y, relative);
    return input;
}

// The counter comes back hidden, with no clip name and no timer. It shows digits only after the
// owner has called SetClip, SetTimer and SetVisible(true).
KyMenuItemCounter* KyMenuItemFactory::CreateCounter(float x, float y, bool relative)
{
    KyMenuItemCounter* counter = new KyMenuItemCounter();
    PlaceItem(counter, x, y, relative);
    return counter;
}

KyMenuItemMarquee* KyMenuItemFactory::CreateMarquee(float width, float height, int32_t clipMode, float x, float y,
                                                    bool relative)
{
    KyMenuItemMarquee* marquee = new KyMenuItemMarquee(width, height, clipMode);
    PlaceItem(marquee, x, y, relative);
    return marquee;
}

// Here the position comes before the size, the reverse of CreateView and CreateMarquee; all four
// are floats, so swapped arguments still compile.
KyMenuItemVideo* KyMenuItemFactory::CreateVideo(float x, float y, float width, float height, const char* videoName,
                                                const char* subtitleName)
{
    KyMenuItemVideo* video = new KyMenuItemVideo(width, height, videoName, subtitleName);
    video->SetPosition(x, y);
    return video;
}
