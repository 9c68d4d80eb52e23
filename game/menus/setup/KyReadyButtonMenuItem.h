#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItem.h"

class KyScreenFontRenderDelegate;

// A player's "continue" button on a post-game or staging panel: a button
// clip (frame 1 not ready, 2 ready; its "selected" child frame 1 lit, 2 not)
// and a caption drawn on a text clip of the panel. The button shows only for
// a local player: a remote player's button stays hidden while the panel
// shows. Up to two further items are shown and hidden with it. Game thread only.
class KyReadyButtonMenuItem : public KyMenuItem
{
public:
    static constexpr float kDefaultTextScale = 0.85506f;
    static constexpr float kCaptionScale = 0.8f;
    static constexpr uint32_t kCaptionColour = 0xFFFFFFFFu;
    static constexpr uint32_t kCaptionOutline = 0x262129FFu;
    static constexpr float kCaptionOutlineWidth = 0.3f;
    // The caption keeps this share of the plate's width clear on each side:
    // a longer label shrinks (both ways) to fit between the margins.
    static constexpr float kCaptionMarginShare = 0.08f;

    explicit KyReadyButtonMenuItem(KyGameUserManagerBase* users);
    ~KyReadyButtonMenuItem() override;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // The item's update, then Refresh.
    void Tick(float dt) override;
    // The clips as the button's state stands: shown for a local player
    // while the item is visible, the ready frame and the "selected" part.
    void Refresh();
    void Destroy() override;
    // Over the button clip's "button" child (screen point), while shown.
    bool HitTestPointer(const Math::KyVector2& point) override;

    // Binds the button and its caption's clip; the item and both clips are
    // shown or hidden by visible.
    void SetClips(const KyMovieClipRef& button, const KyMovieClipRef& text, bool visible);
    void SetUserIndex(int32_t index) { m_userIndex = index; }
    int32_t GetUserIndex() const { return m_userIndex; }
    void SetReady(bool ready) { m_ready = ready; }
    bool IsReady() const { return m_ready; }
    // A selectable button lights its "selected" part while not ready.
    void SetSelectable(bool selectable) { m_selectable = selectable; }
    void SetText(const char* text, bool isKey);
    void SetTextScale(float scale);
    float GetTextScale() const { return m_textScale; }
    // The world bounds of the button clip's "button"; invalid without a button clip.
    void GetButtonBounds(KyBounds2D& out) const;
    // Items shown and hidden with the button (owned; the previous one is destroyed).
    void SetCompanion(int32_t index, KyMenuItem* item);
    KyMenuItem* GetCompanion(int32_t index) const { return index >= 0 && index < 2 ? m_companions[index] : nullptr; }
    const KyMovieClipRef& GetButtonClip() const { return m_button; }
    const KyMovieClipRef& GetTextClip() const { return m_text; }
    KyScreenFontRenderDelegate* GetCaption() const { return m_caption; }
    // Whether the button shows this frame (the last update's answer).
    bool IsShown() const { return m_shown; }
    // The widest the caption is drawn (the plate's width less its margins,
    // in the caption clip's units; 0 until the plate is placed).
    float GetCaptionMaxWidth() const;
    // The widest a caption centred on its clip may be drawn and keep the
    // margins inside the plate, in the caption clip's own units; 0 while
    // either clip has no place or size yet.
    static float CaptionWidthInside(const KyMovieClipRef& plate, const KyMovieClipRef& caption);
    // The same inside a plate's world bounds.
    static float CaptionWidthInside(const KyBounds2D& plate, const KyMovieClipRef& caption);

private:
    bool IsLocalUser() const;
    // Fits the caption between the plate's margins once the plate has a size.
    void FitCaption();

    KyGameUserManagerBase* m_users;
    int32_t m_userIndex = -1;
    bool m_ready = false;
    bool m_selectable = false;
    bool m_shown = false;
    float m_textScale = kDefaultTextScale;
    KyMovieClipRef m_button;
    KyMovieClipRef m_text;
    KyScreenFontRenderDelegate* m_caption;
    KyMenuItem* m_companions[2] = {};
};
