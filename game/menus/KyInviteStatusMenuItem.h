#pragma once

#include <cstdint>
#include <string>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuItem.h"

class KyMenuItemButtonHelp;
class KyMenuItemImage;
class KyScreenFontRenderDelegate;

// The status box the first screen shows while it follows an invitation: the
// invitation is being fetched, then the player waits for whoever invited
// them (their name in the box, OK and Cancel glyphs under it). It reuses the
// prompts' large box ("ui.prompt.large") but decides nothing: the screen
// reads the OK and Cancel tap areas and acts on them.
class KyInviteStatusMenuItem : public KyMenuItem
{
public:
    static constexpr int32_t kStateHidden = -1;
    static constexpr int32_t kStateGetting = 1;
    static constexpr int32_t kStateError = 2;
    static constexpr int32_t kStateWaiting = 3;
    static constexpr int32_t kLineCount = 5;
    static constexpr uint32_t kTextColour = 0xDD83FFFFu;
    // The longest name the box keeps, in bytes.
    static constexpr int32_t kMaxNameLength = 255;

    KyInviteStatusMenuItem();
    ~KyInviteStatusMenuItem() override;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void Destroy() override;
    bool HitTestPointer(const Math::KyVector2& point) override;

    bool ShowGettingInvite();
    // False (and hidden) without a name.
    bool ShowWaiting(const char* name);
    bool Hide();
    bool ShowError();
    bool IsInAcceptBox(const Math::KyVector2& point) const;
    bool IsInCancelBox(const Math::KyVector2& point) const;

    int32_t GetState() const { return m_state; }
    const char* GetName() const { return m_name.c_str(); }
    KyMenuItemImage* GetBox() const { return m_box; }
    KyMenuItemButtonHelp* GetOkGlyph() const { return m_okGlyph; }
    KyMenuItemButtonHelp* GetCancelGlyph() const { return m_cancelGlyph; }
    // The status line drawn into the box's "line<n>" (1-4); null when none.
    const KyScreenFontRenderDelegate* GetLineOn(int32_t anchor) const;
    const char* GetLineText(int32_t anchor) const;

private:
    void DetachTexts();
    void RestartBoxFrom(int32_t previousState);
    void SetBoxFrame(uint16_t frame);
    void PutLine(int32_t line, int32_t anchor, const char* text, bool isKey);

    int32_t m_state = kStateHidden;
    KyMenuItemImage* m_box = nullptr;
    KyMenuItemButtonHelp* m_okGlyph = nullptr;
    KyMenuItemButtonHelp* m_cancelGlyph = nullptr;
    KyScreenFontRenderDelegate* m_lines[kLineCount] = {};
    int32_t m_lineAnchors[kLineCount] = {};
    std::string m_name;
    KyBounds2D m_yesArea;
    KyBounds2D m_noArea;
};
