#pragma once

#include <cstdint>

#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemListBox.h"

// The scroll bar of a list box: a movie clip whose first frame is the thumb
// and whose last frame is the track. Each tick the thumb is stretched to the
// visible share of the list and moved to its position; a tap on the track
// steps the list, dragging the thumb scrolls it. The list box fills the four
// callbacks (extent, step up, step down, drag to a fraction).
class KyMenuItemVerticalScrollBar : public KyMenuItem
{
public:
    using ExtentQuery = KyMenuItemListBox::ScrollExtent (*)(void* target);
    using StepCallback = void (*)(void* target);
    using DragCallback = void (*)(void* target, float fraction);

    KyMenuItemVerticalScrollBar();

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void SetCallbacks(void* target, ExtentQuery extent, StepCallback stepUp, StepCallback stepDown,
                      DragCallback drag)
    {
        m_target = target;
        m_extent = extent;
        m_stepUp = stepUp;
        m_stepDown = stepDown;
        m_drag = drag;
    }
    // An empty clip unbinds; the same clip does nothing; another is measured.
    void Bind(const KyMovieClipRef& clip);
    bool IsBound() const { return m_bound; }

    void Tick(float dt) override;
    bool HitTestPointer(const Math::KyVector2& point) override;
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool OnPointer(int32_t user, const KyMenuPointerState& pointer) override;
    void Destroy() override;

    float GetThumbCentre() const { return m_thumbCentre; }
    float GetThumbLength() const { return m_thumbLength; }
    float GetTrackTop() const { return m_trackTop; }
    float GetTrackBottom() const { return m_trackBottom; }

private:
    void ReadClip();
    // The point in the bar clip's space (through the menu camera).
    Math::KyVector2 ToBarSpace(const Math::KyVector2& screenPoint) const;
    bool InTrack(const Math::KyVector2& point) const;

    void* m_target = nullptr;
    ExtentQuery m_extent = nullptr;
    StepCallback m_stepUp = nullptr;
    StepCallback m_stepDown = nullptr;
    DragCallback m_drag = nullptr;
    KyMovieClipRef m_clip;
    bool m_bound = false;
    float m_thumbHeight = 0.0f;
    float m_thumbOrigin = 0.0f;
    float m_xPosition = 0.0f;
    float m_thumbScale = 1.0f;
    float m_trackLength = 0.0f;
    float m_trackTop = 0.0f;
    float m_trackBottom = 0.0f;
    float m_trackLeft = 0.0f;
    float m_trackRight = 0.0f;
    float m_thumbCentre = 0.0f;
    float m_thumbLength = 0.0f;
    bool m_dragging = false;
    float m_dragOffset = 0.0f;
};
