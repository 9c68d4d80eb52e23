/*
 * Turns an error code into a sign and, for some codes, a word beneath it. The sign is created on
 * the first SetError and reused after that, while the label exists just as long as the current
 * code has a word.
 */
#include "game/menus/lockbox/KyShopErrorIconMenuItem.h"

#include "engine/core/KyHash.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"

namespace
{
constexpr uint32_t kLabelShade = 0x202020FFu;
constexpr float kLabelShadeSize = 0.25f;
}  // namespace

void KyShopErrorIconMenuItem::Destroy()
{
    m_icon = nullptr;
    m_label = nullptr;
    KyMenuItem::Destroy();
}

void KyShopErrorIconMenuItem::SetError(int32_t code)
{
    m_error = code;
    if (m_icon == nullptr)
    {
        m_icon = new KyMenuItemImage("shop.cannot.purchase");
        AddChild(m_icon, 0);
    }
    KyMovieClipObject* clip = m_icon->GetClip();
    // Codes 5 and 6 share one frame, so only the word tells them apart.
    const char* frame = code == 4 ? "max_lives" : code == 5 || code == 6 ? "pigment_owned" : nullptr;
    m_textKey = code == 4 ? "ksiFull" : code == 5 ? "ksiLocked" : code == 6 ? "ksiOwned" : nullptr;
    if (clip != nullptr)
    {
        if (frame != nullptr)
            clip->GotoAndStopLabel(frame, true);
        else
            clip->GotoAndStop(1, true);
    }
    // A code without a word, such as 3, removes the label an earlier code left. Going from 4 to 5
    // keeps the label and changes its text.
    if (m_textKey == nullptr)
    {
        if (m_label != nullptr)
        {
            KyMenuItemLabel* label = m_label;
            m_label = nullptr;
            label->Destroy();  // which takes it out of this item
            if (label->GetParent() == this)
                RemoveChild(label);
        }
        return;
    }
    if (m_label == nullptr)
    {
        m_label = new KyMenuItemLabel(0);
        m_label->SetAlignment(2);
        m_label->SetRenderOverride(kLabelShade, kLabelShadeSize);
        AddChild(m_label, 1);
    }
    // Read after the frame change above, so the anchor is the one of the new frame. Without an
    // anchor the label stays where it was.
    if (clip != nullptr)
        if (const KyMovieClipRef anchor = clip->GetChildByName("label"); !anchor.IsEmpty())
            m_label->SetPosition(anchor.GetX(), anchor.GetY());
    m_label->ResetInterpolation();
    m_label->SetTextId(KyHash::Compute(m_textKey));
}
