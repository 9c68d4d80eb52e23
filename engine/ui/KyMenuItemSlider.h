#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItem.h"
#include "engine/ui/KyMenuListenerList.h"

class KyMenuItemLabel;

// A value slider drawn by a movie clip whose "knob" child moves between its
// "min" and "max" markers. The value changes by dragging the knob, by
// left/right (up/down for vertical sliders) navigation at (maximum - minimum)
// x 5 a second, and by the stick; commit listeners hear final values (every
// change when continuous), drag-end listeners the end of a drag or stick move.
// A slider without a track (zero length) or without a range (equal minimum
// and maximum) ignores input.
class KyMenuItemSlider : public KyMenuItem
{
public:
    static constexpr uint8_t kFlagDragging = 0x01;
    static constexpr uint8_t kFlagDrawFill = 0x02;
    static constexpr uint8_t kFlagAnimate = 0x04;
    static constexpr uint8_t kFlagPeriodicCommit = 0x08;
    static constexpr uint8_t kFlagContinuous = 0x10;
    static constexpr uint8_t kFlagPadMovement = 0x20;
    // Navigation moves the value by this many ranges a second.
    static constexpr float kPadSpeed = 5.0f;

    KyMenuItemSlider(const KyMovieClipRef& clip, uint32_t labelTextId);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void SetValue(float value);
    float GetValue() const { return m_value; }
    void SetRange(double minimum, double maximum)
    {
        m_minimum = minimum;
        m_maximum = maximum;
    }
    void SetOrientation(int32_t orientation) { m_orientation = orientation; }
    void SetFlag(uint8_t flag, bool set) { m_flags = uint8_t(set ? (m_flags | flag) : (m_flags & ~flag)); }
    bool HasFlag(uint8_t flag) const { return (m_flags & flag) != 0; }
    void SetTargetValue(float value) { m_targetValue = value; }
    void SetCommitInterval(float seconds) { m_commitInterval = seconds; }
    void SetFillColours(uint32_t fill, uint32_t rest)
    {
        m_fillColour = fill;
        m_restColour = rest;
    }
    KyMenuListenerList<float>& GetCommitListeners() { return m_commit; }
    KyMenuListenerList<float>& GetDragEndListeners() { return m_dragEnd; }
    float GetTrackStart() const { return m_orientation == 0 ? m_trackStart[0] : m_trackStart[1]; }
    float GetTrackEnd() const { return m_orientation == 0 ? m_trackEnd[0] : m_trackEnd[1]; }
    const KyMovieClipRef& GetKnob() const { return m_knob; }

    // The pointer (screen point) along the track becomes the value.
    void SetFromPointer(const Math::KyVector2& point);

    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnLeftStick(int32_t user, const float* xy) override;
    bool OnGestureType4(int32_t user, const KyInputEvent& event) override;
    bool OnGestureLongPress(int32_t user, const KyInputEvent& event) override;
    bool OnGestureMove(int32_t user, const KyInputEvent& event) override;
    void RemoveFocusUser(int32_t user) override;

private:
    // Input changes nothing without a track or a range.
    bool TakesInput() const;
    void ReadTrack();
    void UpdateKnob();
    void PlaceKnob();
    float TrackPosition() const;
    bool KnobContains(const Math::KyVector2& point) const;
    void FireCommit() { m_commit.Invoke(m_value); }

    KyMenuListenerList<float> m_commit;
    KyMenuListenerList<float> m_dragEnd;
    KyMenuItemLabel* m_label = nullptr;
    KyMovieClipRef m_clip;
    KyMovieClipRef m_knob;
    KyBounds2D m_knobBounds;
    float m_trackStart[2] = {0.0f, 0.0f};
    float m_trackEnd[2] = {0.0f, 0.0f};
    float m_value = 0.5f;
    double m_minimum = 0.0;
    double m_maximum = 1.0;
    float m_commitTimer = 0.0f;
    float m_commitInterval = 0.0f;
    float m_targetValue = 0.5f;
    int32_t m_orientation = 0;
    uint32_t m_fillColour = 0xFF0000FFu;
    uint32_t m_restColour = 0;
    float m_velocity = 0.0f;
    float m_stickX = 0.0f;
    float m_stickY = 0.0f;
    uint8_t m_flags = kFlagDrawFill | kFlagContinuous;
};
