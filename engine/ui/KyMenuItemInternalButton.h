#pragma once

#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemButton.h"

class KyMenuItemView;

// A button without a clip of its own that drives a clip found inside another
// item's clip (the buttons drawn inside a larger menu graphic): the referenced
// clip shows the visual states, the button follows its world position and
// places its label at the clip's "label" child.
class KyMenuItemInternalButton : public KyMenuItemButton
{
public:
    KyMenuItemInternalButton();

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Tick(float dt) override;
    void SetVisualState(int32_t state) override;

    void SetClipRef(const KyMovieClipRef& clip);
    void ClearClipRef() { SetClipRef(KyMovieClipRef()); }
    const KyMovieClipRef& GetClipRef() const { return m_clipRef; }
    // Places the button at the referenced clip's current position (no
    // blending between ticks), relative to the view's world position when a
    // view is given; nothing without a clip. The main menu places its
    // buttons this way before they first tick.
    void PlaceAtClip(KyMenuItemView* view);

    // (button) whenever its visual state is shown on the referenced clip.
    KyMenuListenerList<KyMenuItemInternalButton*>& GetStateListeners() { return m_stateListeners; }

private:
    void FollowClip();

    KyMenuListenerList<KyMenuItemInternalButton*> m_stateListeners;
    KyMovieClipRef m_clipRef;
};
