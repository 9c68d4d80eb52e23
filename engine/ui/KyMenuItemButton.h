#pragma once

#include <cstdint>

#include "engine/render/KyColorTransform.h"
#include "engine/ui/KyMenuItem.h"
#include "engine/ui/KyMenuListenerList.h"

class KyMenuItemImage;
class KyMenuItemLabel;

// The clickable item of every menu: a movie clip whose frames show its visual
// states (1 normal, 2 pressed, 3 focused, 4 disabled), a text label placed at
// the clip's "label" child, listeners for accepted presses and for focus
// gained and lost, and a short press between the accept and the moment the
// accepted listeners run. An accept during a running press is refused.
class KyMenuItemButton : public KyMenuItem
{
public:
    enum VisualState : int32_t
    {
        kStateNormal = 1,
        kStatePressed = 2,
        kStateFocused = 3,
        kStateDisabled = 4,
    };
    // Button flags.
    static constexpr uint8_t kButtonPressed = 0x01;
    static constexpr uint8_t kButtonPressOnGesture = 0x02;
    static constexpr uint8_t kButtonAcceptPending = 0x04;
    static constexpr uint8_t kButtonToggle = 0x08;
    static constexpr uint8_t kButtonHasFocusedFrame = 0x20;
    static constexpr uint8_t kButtonHasDisabledFrame = 0x40;
    static constexpr uint8_t kButtonCompletesOnRelease = 0x80;
    static constexpr float kShortPressTime = 0.12f;
    static constexpr float kLongPressTime = 0.25f;
    static constexpr int32_t kDefaultLabelFont = 2;

    explicit KyMenuItemButton(const char* clipName);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool OnGestureLongPress(int32_t user, const KyInputEvent& event) override;
    bool OnGestureMove(int32_t user, const KyInputEvent& event) override;
    // Only a button someone listens to can be hit.
    bool HitTestPointer(const Math::KyVector2& point) override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnHoldSelectReleased(int32_t user) override;
    void AddFocusUser(int32_t user, int32_t direction) override;
    void RemoveFocusUser(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    void OnMenuEnter(KyGameUserManagerBase* users) override;
    bool ContainsPoint(const Math::KyVector2& point) override;
    bool GetBounds(KyBounds2D& out) override;
    void SetEnabled(bool enabled) override;
    // Shows the state's frame when the clip has it; always records the state.
    virtual void SetVisualState(int32_t state);

    void SetNormalColour(uint32_t multiply, uint32_t add);
    void SetFocusedColour(uint32_t multiply, uint32_t add);
    void SetDisabledColour(uint32_t multiply, uint32_t add);
    void SetPressFeedback(bool on);
    void StartPress(float seconds);
    void SetButtonFlag(uint8_t flag, bool set)
    {
        m_buttonFlags = static_cast<uint8_t>(set ? (m_buttonFlags | flag) : (m_buttonFlags & ~flag));
    }
    uint8_t GetButtonFlags() const { return m_buttonFlags; }
    void SetLongPressEnabled(bool enabled) { m_longPressEnabled = enabled; }
    void SetHitBounds(const KyBounds2D& bounds) { m_hitBounds = bounds; }
    int32_t GetVisualState() const { return m_visualState; }
    float GetPressTimer() const { return m_pressTimer; }
    KyMenuItemImage* GetClipItem() const { return m_clipItem; }
    KyMenuItemLabel* GetLabel() const { return m_label; }
    static const char* GetLabelNodeName() { return "label"; }

    KyMenuListenerList<int32_t>& GetAcceptedListeners() { return m_accepted; }
    KyMenuListenerList<int32_t>& GetFocusGainedListeners() { return m_focusGained; }
    KyMenuListenerList<int32_t>& GetFocusLostListeners() { return m_focusLost; }

protected:
    // The state a finished press returns to.
    int32_t RestingState() const;
    void EndPress();
    void SetTextColour(const KyColorTransform& colour);

    KyMenuListenerList<int32_t> m_accepted;
    KyMenuListenerList<int32_t> m_focusGained;
    KyMenuListenerList<int32_t> m_focusLost;
    KyMenuItemImage* m_clipItem = nullptr;
    KyMenuItemLabel* m_label = nullptr;
    float m_pressTimer = 0.0f;
    int32_t m_actingUser = 0;
    KyColorTransform m_focusedColour;
    KyColorTransform m_normalColour;
    KyColorTransform m_disabledColour;
    int32_t m_visualState = kStateNormal;
    KyColorTransform m_textColour;
    float m_shortPressTime = kShortPressTime;
    float m_longPressTime = kLongPressTime;
    KyBounds2D m_hitBounds;
    uint8_t m_buttonFlags = 0;
    bool m_released = false;
    bool m_longPressEnabled = false;
};
