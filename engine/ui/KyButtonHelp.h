#pragma once

#include <cstdint>

#include "engine/anim/KyFlashRenderDelegate.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntity.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyMovieClipHandle.h"

class KyMenuItem;

// The binding the game's lookup reports for an action: the device family, the
// pad type and the family's value (button mask, stick, key code, mouse
// button, wheel direction) or, for a named glyph, a frame label.
struct KyButtonHelpBinding
{
    enum Family : int32_t
    {
        kPadButton = 0,
        kPadStick = 1,
        kKeyboardKey = 2,
        kMouseButton = 3,
        kMouseWheel = 4,
        kDeviceImage = 5,
        kNamedGlyph = 6,
    };
    int32_t m_family = -1;
    int32_t m_padType = -1;
    int32_t m_value = 0;
    KyStringFixed<64> m_name;
};

// Shows which button performs an action: the glyph of the input bound to it,
// for the users whose prompt is wanted, from a glyph animation ("ui.glyph" by
// default) whose root frames are labelled by device family and whose "device"
// child's frames are labelled by button. With several users shown it cycles
// between them every 1.5 s (90 ticks); it can also cycle through a user's
// bindings or alternate between two device kinds. It draws as a node of its
// own or inside a placeholder clip of a menu animation. Game thread only.
class KyButtonHelp : public KyEntity
{
public:
    // (action, user or -1, binding index, device hint, out) -> found. The game registers it.
    using BindingLookup = bool (*)(uint32_t action, int32_t user, int32_t bindingIndex, int32_t deviceHint,
                                   KyButtonHelpBinding& out);
    static void SetBindingLookup(BindingLookup lookup);
    static BindingLookup GetBindingLookup();

    static constexpr float kCycleSeconds = 1.5f;
    static constexpr float kTickSeconds = 1.0f / 60.0f;

    // State flags.
    static constexpr uint8_t kStateCycleBindings = 0x01;
    static constexpr uint8_t kStateAlternate = 0x02;
    static constexpr uint8_t kStateHasGlyph = 0x04;
    static constexpr uint8_t kStateFixedGlyph = 0x08;
    // Options.
    static constexpr uint8_t kOptionLookUpWithoutUsers = 0x01;
    static constexpr uint8_t kOptionDrawEmbeddedClip = 0x02;
    static constexpr uint8_t kOptionEmbeddedScale = 0x04;
    static constexpr uint8_t kOptionTestMenuOnTop = 0x08;
    static constexpr uint8_t kOptionMenuOnTop = 0x10;
    static constexpr uint8_t kOptionTextScale = 0x20;
    static constexpr uint8_t kOptionTextInClipSpace = 0x40;
    // Family mask bits.
    static constexpr uint32_t kFamilyPad = 0x02;
    static constexpr uint32_t kFamilyKeyboard = 0x04;
    static constexpr uint32_t kFamilyMouse = 0x08;
    static constexpr uint32_t kFamilyAll = 31;

    explicit KyButtonHelp(const char* glyphClipName = nullptr);
    ~KyButtonHelp() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Tick(float dt) override;
    // Draws the glyph as a node of its own; an embedded glyph draws through
    // its placeholder's render delegate instead.
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    // The drawing itself, with the render context of the node or of the
    // placeholder clip (embedded).
    void RenderInternal(KyRenderer* renderer, KyRenderContext* context);
    void Destroy() override;
    int32_t HandleMessage(KyEntityMessage& message) override;

    // The per-tick step ("PostTick"): the cycle, the glyph, the placeholder.
    void OnPostTick();

    void SetAction(uint32_t action) { m_action = action; }
    uint32_t GetAction() const { return m_action; }
    void SetUser(int32_t user);
    void AddShownUser(int32_t user);
    void RemoveShownUser(int32_t user);
    void SetHoldProgress(bool visible, float fraction);
    void SetPlaceholderRoot(const KyMovieClipRef& root) { m_placeholderRoot = root; }
    // The first path switches the glyph to embedded drawing and hides its own
    // node; the placeholder is looked up each tick and the glyph's render
    // delegate follows it.
    void SetPlaceholderPath(const char* path);
    bool IsEmbedded() const { return m_embedded; }
    void SetEmbeddedScale(float x, float y)
    {
        m_embeddedScaleX = x;
        m_embeddedScaleY = y;
    }
    const KyFlashRenderDelegate& GetRenderDelegate() const { return m_delegate; }
    const KyMovieClipRef& GetPlaceholder() const { return m_placeholder; }
    bool GetBounds(KyBounds2D& out);
    void SetFocusItem(KyMenuItem* item) { m_focusItem = item; }
    void SetFamilyMask(uint32_t mask) { m_familyMask = mask; }
    void SetStateFlag(uint8_t flag, bool set)
    {
        m_stateFlags = static_cast<uint8_t>(set ? (m_stateFlags | flag) : (m_stateFlags & ~flag));
    }
    void SetOption(uint8_t option, bool set)
    {
        m_options = static_cast<uint8_t>(set ? (m_options | option) : (m_options & ~option));
    }
    uint8_t GetOptions() const { return m_options; }
    bool HasGlyph() const { return (m_stateFlags & kStateHasGlyph) != 0; }
    int32_t GetCurrentUser() const { return m_currentUser; }
    int32_t GetBindingIndex() const { return m_bindingIndex; }
    uint32_t GetShownUsers() const { return m_shownUsers; }
    const KyButtonHelpBinding& GetBinding() const { return m_binding; }
    const char* GetKeyText() const { return m_keyText.CStr(); }
    // The frame labels last chosen for the root clip and its "device" child.
    const char* GetFamilyLabel() const { return m_familyLabel.CStr(); }
    const char* GetDeviceLabel() const { return m_deviceLabel.CStr(); }
    KyMovieClipObject* GetGlyphClip() const { return m_glyph.Get(); }

    // Shows this glyph whatever the action's binding: the family (0-6), the
    // input device whose pad kind picks the pictures (its index in the input
    // device manager, -1 for none) and the family's value (a pad button bit, a
    // virtual-key code, a wheel direction). A family outside 0-6 goes back to
    // the binding, as ClearForcedGlyph does.
    void ForceGlyph(int32_t family, int32_t deviceIndex, int32_t value);
    void ClearForcedGlyph() { SetStateFlag(kStateFixedGlyph, false); }
    bool IsGlyphForced() const { return (m_stateFlags & kStateFixedGlyph) != 0; }

    // Looks the binding up again; answers whether there is a glyph to show.
    bool UpdateGlyph();
    // Chooses the frames for the binding found; false for a family without frames.
    bool ApplyBindingFrames();

    // The root clip's label of a pad type ("generic" for any type not listed).
    static const char* GetPadTypeLabel(int32_t padType);
    // The "device" label of one pad button; face buttons swap on pad types 8-12.
    static const char* GetPadButtonLabel(uint32_t mask, int32_t padType);
    // What the cap of one pad button prints: the name on the button's face
    // for the pad's kind ("A", "LB", "R2", "Start"; "" for a mask that is no
    // single button). The pads' frames are one blank cap for every button,
    // so the name is what tells the buttons apart.
    static const char* GetPadButtonText(uint32_t mask, int32_t padType);

private:
    void Advance();
    void NextShownUser();
    bool LookUp();
    bool IsAllowed(const KyButtonHelpBinding& binding) const;
    int32_t CountShownUsers() const;
    void KeyboardGlyph(uint32_t key);
    void GotoFrames();
    void DrawKeyText(KyRenderer* renderer, KyRenderContext* context);
    void DrawEmbeddedClip(KyRenderer* renderer, KyRenderContext* context);
    void DrawDeviceImage(KyRenderer* renderer, KyRenderContext* context);
    void ResolvePlaceholder();
    static void DrawThroughDelegate(void* glyph, KyRenderer* renderer, KyRenderContext* context,
                                    KyFlashRenderDelegate* delegate);

    uint32_t m_action = 0xFFFFFFFFu;
    uint32_t m_shownUsers = 0;
    int32_t m_currentUser = -1;
    int32_t m_bindingIndex = 0;
    float m_cycleTimer = 0.0f;
    int32_t m_toggle = 0;
    uint32_t m_familyMask = kFamilyAll;
    KyMenuItem* m_focusItem = nullptr;
    KyMovieClipHandle m_glyph;
    KyStringFixed<64> m_keyText;
    bool m_embedded = false;
    KyMovieClipRef m_placeholderRoot;
    KyStringFixed<64> m_placeholderPath;
    KyMovieClipRef m_placeholder;
    KyFlashRenderDelegate m_delegate;
    float m_embeddedScaleX = 1.0f;
    float m_embeddedScaleY = 1.0f;
    uint8_t m_stateFlags = 0;
    KyButtonHelpBinding m_binding;
    uint8_t m_options = kOptionLookUpWithoutUsers | kOptionDrawEmbeddedClip | kOptionTestMenuOnTop |
                        kOptionMenuOnTop | kOptionTextScale;
    KyStringFixed<64> m_familyLabel;
    KyStringFixed<64> m_deviceLabel;
    // What the glyph clip was last moved to: going to a frame rebuilds the
    // clip's children, so an unchanged binding moves nothing on later frames.
    const KyMovieClipObject* m_shownGlyph = nullptr;
    KyStringFixed<64> m_shownFamily;
    KyStringFixed<64> m_shownDevice;
    KyStringFixed<64> m_shownKey;
};
