#pragma once

#include <cstdint>

#include "engine/ui/KyMenuItem.h"

class KyButtonHelp;
class KyMenuItemImage;
class KyMenuItemLabel;

// The glyph of the input bound to an action with a label beside it,
// optionally on a background clip; it can answer taps on the glyph. By
// default it is drawn only while its menu is the menu manager's top menu.
class KyMenuItemButtonHelp : public KyMenuItem
{
public:
    using TapCallback = bool (*)(void* userData, int32_t user);

    KyMenuItemButtonHelp(uint32_t action, uint32_t textId, const char* backgroundClip, const char* glyphClip);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void Destroy() override;
    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool HitTestPointer(const Math::KyVector2& point) override;

    // The label's literal text; SetTextKey shows the localised text of a key.
    void SetText(const char* text);
    void SetTextKey(const char* key);
    void SetTextId(uint32_t keyHash);
    void Refresh();
    void SetMaxWidth(float width);
    void SetSqueezeFactor(float factor);
    // Moves the label to the glyph's right (1, 2) or left (0) side.
    void SetLabelAlignment(int32_t alignment);
    // The gap between the glyph's edge and its label (15 by default).
    void SetGlyphSpacing(float spacing);
    float GetGlyphSpacing() const { return m_glyphSpacing; }
    void SetTapCallback(TapCallback callback, void* userData)
    {
        m_tapCallback = callback;
        m_tapUserData = userData;
    }
    void SetOnlyWhenMenuOnTop(bool only) { m_onlyWhenMenuOnTop = only; }
    KyButtonHelp* GetGlyph() const { return m_glyph; }
    KyMenuItemLabel* GetLabel() const { return m_label; }
    // Whether Render drew the item last time (menu on top and a glyph to show).
    bool WasDrawn() const { return m_drawn; }

private:
    void PlaceLabel();

    void* m_tapUserData = nullptr;
    TapCallback m_tapCallback = nullptr;
    KyButtonHelp* m_glyph = nullptr;
    KyMenuItemLabel* m_label = nullptr;
    KyMenuItemImage* m_background = nullptr;
    float m_glyphSpacing;
    bool m_onlyWhenMenuOnTop = true;
    bool m_drawn = false;
};
