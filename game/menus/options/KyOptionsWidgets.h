#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemButton.h"
#include "engine/ui/KyMenuListenerList.h"

class KyMenuItemLabel;
class KyMenuItemMarquee;
class KyMenuItemSlider;
class KyMovieClipObject;

// The rows of an options page, all drawn with the clip "options.button": a
// plain button, an on/off toggle, a list of choices stepped left and right and
// a slider. A widget holds only what it shows; pages read it and write the
// preferences from the callbacks they add. Frame labels of "button1":
// "idle" for a normal row, "selected" (buttons, lists) or "select" (toggles,
// sliders) for a focused or pressed one.
class KyOptionsButtonMenuItem : public KyMenuItemButton
{
public:
    static constexpr const char* kClipName = "options.button";
    // The label's colour (RGBA, multipliers only), focused or not.
    static constexpr uint32_t kLabelColour = 0x00000099u;

    KyOptionsButtonMenuItem();

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // States 2 and 3 (pressed, focused) show "button1" at "selected".
    void SetVisualState(int32_t state) override;
    // "button1.icon" goes to the frame label.
    void SetIcon(const char* iconLabel);
    // The box at the "tooltip" child's x, half the row's height above its y,
    // added as a child at depth -100.
    virtual void PlaceTooltip(KyMenuItem* box);
    // The world bounds of the clip; none without a clip.
    bool GetBounds(KyBounds2D& out) override;
    bool ContainsPoint(const Math::KyVector2& point) override;
    // Press timings of 0 make the accept fire on the next tick.
    void SetPressTimes(float shortPress, float longPress)
    {
        m_shortPressTime = shortPress;
        m_longPressTime = longPress;
    }
    // The row's clip and its child by path ("button1.icon"); empty when missing.
    KyMovieClipObject* GetRowClip() const;
    KyMovieClipRef GetRowChild(const char* path) const;
    // The width the label may take in the row's units: from where it starts
    // to the left edge of the value area ("setting"), or to the body's right
    // end on a row without one, less a gap.
    float GetLabelRoom() const;
    // The label at most `widest` and no wider than the row's room; a wider
    // text shrinks evenly (its height with its width).
    void FitLabel(float widest);
    // Scales the label to `scale`, or less so that its text is at most
    // `width` wide; the scale it took.
    static float FitLabelScale(KyMenuItemLabel* label, float width, float scale);

protected:
    // The clip root goes to the frame label and stops there.
    void ShowKind(const char* rootLabel);
    static bool IsPointInChild(const KyMovieClipRef& child, const Math::KyVector2& menuPoint);
    static Math::KyVector2 MenuPoint(const KyInputEvent& event);

private:
    // The body's bounds in the row clip's space. Finding them walks every
    // frame of every child of the body, too slow for a pointer over a long
    // list: they are kept while the body clip, its frame and its placement
    // stay the same, and only brought to world space on each test.
    struct BodyBounds
    {
        const void* m_body = nullptr;
        uint16_t m_rootFrame = 0;
        uint16_t m_frame = 0;
        float m_placement[6] = {};
        Math::KyVector2 m_minimum;
        Math::KyVector2 m_maximum;
    };
    BodyBounds m_bodyBounds;
};

// On/off: "setting" frame 1 on, 2 off; "highlight1" is the on area and
// "highlight0" the off area, lit while focused.
class KyOptionsToggleButtonMenuItem : public KyOptionsButtonMenuItem
{
public:
    KyOptionsToggleButtonMenuItem();

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // Sets and shows the value; calls nothing.
    void SetValue(bool value);
    bool GetValue() const { return m_value; }

    void SetVisualState(int32_t state) override;
    // Flips the value when the press starts; a refused accept flips nothing.
    bool OnAcceptSelection(int32_t user) override;
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool OnGestureMove(int32_t user, const KyInputEvent& event) override;

private:
    void ShowHighlights(bool lit);

    bool m_value = false;
    bool m_overOn = false;
    bool m_overOff = false;
};

// A list of texts; left and right step through them, wrapping both ways. The
// value changed listeners hear the new index after each step.
class KyOptionsListMenuItem : public KyOptionsButtonMenuItem
{
public:
    static constexpr float kValueWidth = 230.0f;
    // The value's text at most this wide (the field less the marquee's
    // margins), shrunk evenly when longer, so that it reads whole.
    static constexpr float kValueRoom = kValueWidth - 12.0f;

    explicit KyOptionsListMenuItem(uint32_t labelKeyHash);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // The dictionary text of the key ("<null>" without one).
    void AddOption(uint32_t keyHash);
    // The text as given ("<null>" for none). The first option is selected
    // without calling the listeners.
    void AddOptionText(const char* text);
    // Nothing for an index out of range or equal to the current one.
    void SetSelectedIndex(int32_t index);
    void SelectPrevious();
    void SelectNext();
    int32_t GetSelectedIndex() const { return m_index; }
    int32_t GetOptionCount() const { return int32_t(m_options.size()); }
    const char* GetShownText() const;

    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool OnGestureMove(int32_t user, const KyInputEvent& event) override;
    void RemoveFocusUser(int32_t user) override;

    KyMenuListenerList<int32_t>& GetValueChangedListeners() { return m_valueChanged; }
    // Made for the pages; the widget never calls it.
    KyMenuListenerList<int32_t>& GetSecondListeners() { return m_second; }

    KyMenuItemLabel* GetValueLabel() const { return m_valueLabel; }

private:
    void Select(int32_t index);
    void ShowValue(const char* text);
    void ShowArrows();

    KyMenuListenerList<int32_t> m_valueChanged;
    KyMenuListenerList<int32_t> m_second;
    std::vector<KyStringFixed<64>> m_options;
    KyMenuItemMarquee* m_valueMarquee = nullptr;
    KyMenuItemLabel* m_valueLabel = nullptr;
    int32_t m_index = -1;
    bool m_overLeft = false;
    bool m_overRight = false;
};

// A slider from 0 to 1 on the "setting" child: the knob moves between "min"
// and "max". Navigation and the stick go to the inner slider; the knob is
// dragged with the pointer. Value changed listeners hear the value while or
// after it changes (while dragging when it reports continuously), change
// finished listeners when a change ends.
class KyOptionsSliderMenuItem : public KyOptionsButtonMenuItem
{
public:
    static constexpr uint8_t kKnobHovered = 0x01;
    static constexpr uint8_t kDragging = 0x02;
    static constexpr uint8_t kVolumeStyle = 0x04;

    KyOptionsSliderMenuItem(uint32_t labelKeyHash, bool volumeStyle);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // Clamped, knob moved, no listener called.
    void SetValue(float value);
    float GetValue() const;
    // Whether the value changed listeners hear every change (else once a change).
    void SetReportsContinuously(bool continuous);
    bool ReportsContinuously() const;
    KyMenuItemSlider* GetSlider() const { return m_slider.Get(); }
    uint8_t GetSliderFlags() const { return m_sliderFlags; }

    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void Destroy() override;
    void SetVisualState(int32_t state) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnLeftStick(int32_t user, const float* xy) override;
    bool OnGestureMove(int32_t user, const KyInputEvent& event) override;
    // The knob drag: phase 0 on the knob starts it, 1 moves, later phases end it.
    bool OnGestureLongPress(int32_t user, const KyInputEvent& event) override;
    // The drag in menu coordinates (the gesture handler converts).
    void DragTo(float menuX);

    KyMenuListenerList<float>& GetValueChangedListeners() { return m_valueChanged; }
    KyMenuListenerList<float>& GetChangeFinishedListeners() { return m_changeFinished; }

private:
    static void OnSliderCommit(void* self, float value);
    static void OnSliderDragEnd(void* self, float value);
    void ShowVolumeIcon();

    KyMenuListenerList<float> m_valueChanged;
    KyMenuListenerList<float> m_changeFinished;
    KySmartPointer<KyMenuItemSlider> m_slider;
    uint8_t m_sliderFlags = 0;
};
