/*
 * Keeps a button clip, its caption and up to two further items in step with one player's state.
 * Ready, selectable and user index are only stored by their setters; Refresh, run by every Tick,
 * turns them into visibility and frames. SetClips binds the clips and starts the caption's fit,
 * which Refresh repeats until the plate has a size. The caption belongs to this item and lives
 * until the destructor, so Destroy only detaches it.
 */
#include "game/menus/setup/KyReadyButtonMenuItem.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyMenuUtils.h"

KY_DEFINE_TYPE_RECORD(KyReadyButtonMenuItem, KyMenuItem::GetStaticType())

KyReadyButtonMenuItem::KyReadyButtonMenuItem(KyGameUserManagerBase* users)
    : m_users(users), m_caption(new KyScreenFontRenderDelegate())
{
    m_caption->SetText("ksiContinue", true);
    m_caption->SetUniformScale(kCaptionScale);
}

KyReadyButtonMenuItem::~KyReadyButtonMenuItem()
{
    // Detached before it is deleted, so that no clip stays bound to a deleted caption.
    if (m_caption != nullptr)
        m_caption->SetTarget(nullptr);
    delete m_caption;
}

void KyReadyButtonMenuItem::SetClips(const KyMovieClipRef& button, const KyMovieClipRef& text, bool visible)
{
    m_button = button;
    m_text = text;
    SetVisible(visible);
    m_button.SetVisible(visible);
    m_text.SetVisible(visible);
    // The caption moves to the new text clip.
    m_caption->SetTarget(m_text.IsValid() ? m_text.GetClip() : nullptr);
    // Zero marks the caption as not yet fitted: the limit found for an earlier clip is dropped,
    // and Refresh tries again if the plate cannot be measured now.
    m_caption->SetMaxWidth(0.0f);
    FitCaption();
    m_caption->SetStyle(0, kCaptionColour, m_textScale, KyScreenFontRenderDelegate::kAlignCentre, kCaptionOutline,
                        kCaptionOutlineWidth);
}

void KyReadyButtonMenuItem::SetText(const char* text, bool isKey) { m_caption->SetText(text, isKey); }

void KyReadyButtonMenuItem::SetTextScale(float scale)
{
    m_textScale = scale;
    m_caption->SetUniformScale(scale);
}

void KyReadyButtonMenuItem::SetCompanion(int32_t index, KyMenuItem* item)
{
    // The same item has to stop here, since the code below would destroy it and then add it back.
    if (index < 0 || index >= 2 || m_companions[index] == item)
        return;
    if (m_companions[index] != nullptr)
        m_companions[index]->Destroy();
    m_companions[index] = item;
    if (item != nullptr)
        AddChild(item, index);
}

bool KyReadyButtonMenuItem::IsLocalUser() const
{
    const KyGameUserBase* user = m_users != nullptr ? m_users->GetActiveGameUser(m_userIndex) : nullptr;
    return user != nullptr && user->GetPeerId() != nullptr && user->IsNetPlayerLocal();
}

void KyReadyButtonMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    Refresh();
}

float KyReadyButtonMenuItem::GetCaptionMaxWidth() const { return m_caption->GetMaxWidth(); }

float KyReadyButtonMenuItem::CaptionWidthInside(const KyMovieClipRef& plate, const KyMovieClipRef& caption)
{
    KyBounds2D bounds;
    return KyMenuUtils::GetClipWorldBounds(plate, bounds) ? CaptionWidthInside(bounds, caption) : 0.0f;
}

float KyReadyButtonMenuItem::CaptionWidthInside(const KyBounds2D& bounds, const KyMovieClipRef& caption)
{
    const KyFlashMovieClip* text = caption.GetClip();
    if (!bounds.m_valid || bounds.m_right <= bounds.m_left || text == nullptr)
        return 0.0f;
    // The caption is centred on its clip, which need not stand at the
    // plate's middle: the nearer edge decides.
    const KyFlashMatrix at = text->GetWorldMatrix(false);
    // The bounds are in world units and the result in the caption's own, hence the division by its
    // scale. A plate from 0 to 200 with the caption at 90 and a scale of 0.5 has a margin of 16, a
    // half width of min(90, 110) - 16 = 74 and a result of 148 / 0.5 = 296.
    const float clipScale = std::fabs(at.m_scaleX) / KyFlashMatrix::kScaleUnit;
    const float margin = (bounds.m_right - bounds.m_left) * kCaptionMarginShare;
    const float half = std::min(at.m_translateX - bounds.m_left, bounds.m_right - at.m_translateX) - margin;
    return clipScale > 0.0f && half > 0.0f ? 2.0f * half / clipScale : 0.0f;
}

void KyReadyButtonMenuItem::FitCaption()
{
    const float width = m_button.IsValid() ? CaptionWidthInside(m_button.GetChild("button"), m_text) : 0.0f;
    if (width <= 0.0f)
        return;
    m_caption->SetMaxWidth(width);
    m_caption->SetFitVerticalShare(1.0f);
}

void KyReadyButtonMenuItem::Refresh()
{
    if (m_caption->GetMaxWidth() <= 0.0f)
        FitCaption();
    // The item's own visibility is only read here, so a button hidden for a remote player appears
    // by itself once the user is local.
    m_shown = IsLocalUser() && IsVisible();
    m_text.SetVisible(m_shown);
    if (m_button.IsValid())
    {
        m_button.SetVisible(m_shown);
        const uint16_t frame = m_ready ? 2 : 1;
        if (m_button.GetCurrentFrame() != frame)
            m_button.GotoFrame(frame, true);
        // Lit needs both conditions: a selectable button stands on frame 1 and moves to 2 as soon
        // as it is ready.
        m_button.GetChild("selected").GotoFrame(!m_selectable || m_ready ? 2 : 1, true);
    }
    for (KyMenuItem* item : m_companions)
        if (item != nullptr)
            item->SetVisible(m_shown);
}

void KyReadyButtonMenuItem::GetButtonBounds(KyBounds2D& out) const
{
    // Reset first, so a missing button clip does not leave the caller with bounds from an earlier
    // call.
    out = KyBounds2D();
    if (m_button.IsValid())
        KyMenuUtils::GetClipWorldBounds(m_button.GetChild("button"), out);
}

bool KyReadyButtonMenuItem::HitTestPointer(const Math::KyVector2& point)
{
    if (!IsVisible() || m_button.IsEmpty())
        return false;
    KyBounds2D bounds;
    GetButtonBounds(bounds);
    // The pointer comes in screen coordinates and has to be converted before it is compared with
    // the clip's bounds; a point on an edge counts as a hit.
    const Math::KyVector2 at = KyMenuUtils::ScreenToMenuPoint(point);
    return bounds.m_valid && at.x >= bounds.m_left && at.x <= bounds.m_right && at.y >= bounds.m_top &&
           at.y <= bounds.m_bottom;
}

void KyReadyButtonMenuItem::Destroy()
{
    m_caption->SetTarget(nullptr);
    // Taken by reference so that the array slot itself is cleared and GetCompanion cannot return a
    // destroyed item.
    for (KyMenuItem*& item : m_companions)
    {
        if (item != nullptr)
            item->Destroy();
        item = nullptr;
    }
    m_button = KyMovieClipRef();
    m_text = KyMovieClipRef();
    KyMenuItem::Destroy();
}
