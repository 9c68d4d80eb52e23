/*
 * Lays out an input glyph with a text label beside it, decides at each draw whether the pair is
 * shown, and passes taps on the glyph to a callback. The constructor builds the parts and shifts
 * them onto the background clip's "button" child when there is one. Later changes of alignment or
 * spacing place the label again from the glyph's current position. Destroy clears the part
 * pointers, which is why the setters test them before use. The function at the end chooses the
 * users a glyph is shown for.
 */
#include "engine/ui/KyMenuItemButtonHelp.h"

#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputDispatcher.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemFactory.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"

KY_DEFINE_TYPE_RECORD(KyMenuItemButtonHelp, KyMenuItem::GetStaticType())

namespace
{
// A glyph's cap is 60 wide: its label starts the spacing beyond its edge.
constexpr float kButtonHelpGlyphHalfWidth = 30.0f;
// Counted from the glyph's edge, so by default the label starts 30 + 15 = 45 from the glyph's
// position.
constexpr float kButtonHelpDefaultSpacing = 15.0f;
constexpr float kButtonHelpLabelOffsetNoGlyph = 20.0f;
}  // namespace

KyMenuItemButtonHelp::KyMenuItemButtonHelp(uint32_t action, uint32_t textId, const char* backgroundClip,
                                           const char* glyphClip)
    : m_glyphSpacing(kButtonHelpDefaultSpacing)
{
    m_glyph = new KyButtonHelp(glyphClip);
    m_glyph->SetAction(action);
    // Render works out whether the menu is on top and hands the result to the glyph, so this
    // option stays off.
    m_glyph->SetOption(KyButtonHelp::kOptionTestMenuOnTop, false);
    const float labelX = m_glyph != nullptr ? kButtonHelpGlyphHalfWidth + m_glyphSpacing : kButtonHelpLabelOffsetNoGlyph;
    m_label = KyMenuItemFactory::CreateLabel(textId, labelX, 0.0f, false);
    m_label->SetAlignment(1);
    SetHeight(73.0f);
    SetWidth(m_label->GetWidth() + 70.0f);
    SetItemFlag(kItemPointerSelectable, true);
    if (backgroundClip != nullptr && backgroundClip[0] != '\0')
    {
        m_background = new KyMenuItemImage(backgroundClip);
        if (KyMovieClipObject* clip = m_background->GetClip())
        {
            // Glyph and label move by the same offset, which keeps the gap between them. With
            // "button" at (10, 5) the label goes from (45, 0) to (55, 5).
            const KyMovieClipRef button = clip->GetChildByName("button");
            if (button.IsValid())
            {
                const Math::KyVector3& glyphAt = m_glyph->GetPosition();
                m_glyph->SetPosition(glyphAt.x + button.GetX(), glyphAt.y + button.GetY());
                const Math::KyVector3& labelAt = m_label->GetPosition();
                m_label->SetPosition(labelAt.x + button.GetX(), labelAt.y + button.GetY());
            }
        }
        AddChild(m_background, 0);
    }
    AddChild(m_glyph, 0);
    AddChild(m_label, 0);
}

void KyMenuItemButtonHelp::Destroy()
{
    if (m_label != nullptr)
        m_label->Destroy();
    if (m_background != nullptr)
        m_background->Destroy();
    if (m_glyph != nullptr)
        m_glyph->Destroy();
    // With the pointers cleared, a second Destroy skips the parts and later setter calls do
    // nothing.
    m_label = nullptr;
    m_background = nullptr;
    m_glyph = nullptr;
    KyMenuItem::Destroy();
}

void KyMenuItemButtonHelp::Render(KyRenderer* renderer, KyRenderContext* context)
{
    m_drawn = true;
    if (m_onlyWhenMenuOnTop && m_glyph != nullptr)
    {
        const KyMenuManager* manager = KyMenuManager::PeekInstance();
        // The null test matters: without it an item that has no menu would count as on top
        // whenever the manager has no top menu.
        const bool onTop = manager != nullptr && manager->GetTopMenu() != nullptr &&
                           manager->GetTopMenu() == GetMenu();
        m_glyph->SetOption(KyButtonHelp::kOptionMenuOnTop, onTop);
        // The option must be set before UpdateGlyph runs, and UpdateGlyph is not called at all
        // while another menu is on top.
        m_drawn = onTop && m_glyph->UpdateGlyph();
    }
    if (m_drawn)
        KyMenuItem::Render(renderer, context);
}

bool KyMenuItemButtonHelp::HitTestPointer(const Math::KyVector2& point)
{
    return (m_tapCallback != nullptr || m_tapUserData != nullptr) && KyMenuItem::HitTestPointer(point);
}

bool KyMenuItemButtonHelp::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    if (m_tapCallback == nullptr || m_glyph == nullptr)
        return false;
    KyBounds2D bounds;
    const Math::KyVector2 point = KyMenuUtils::ScreenToMenuPoint(Math::KyVector2(event.m_x, event.m_y));
    // Only the glyph's bounds count, edges included; a tap on the label or the background beyond
    // them is refused.
    if (!m_glyph->GetBounds(bounds) || point.x < bounds.m_left || point.x > bounds.m_right ||
        point.y < bounds.m_top || point.y > bounds.m_bottom)
        return false;
    return m_tapCallback(m_tapUserData, user);
}

void KyMenuItemButtonHelp::SetText(const char* text)
{
    if (m_label != nullptr)
        m_label->SetText(text);
}

void KyMenuItemButtonHelp::SetTextKey(const char* key)
{
    if (m_label != nullptr)
        m_label->SetTextKey(key);
}

void KyMenuItemButtonHelp::SetTextId(uint32_t keyHash)
{
    if (m_label != nullptr)
        m_label->SetTextId(keyHash);
}

void KyMenuItemButtonHelp::Refresh()
{
    if (m_label != nullptr)
        m_label->Refresh();
}

void KyMenuItemButtonHelp::SetMaxWidth(float width)
{
    if (m_label != nullptr)
        m_label->SetMaxWidth(width);
}

void KyMenuItemButtonHelp::SetSqueezeFactor(float factor)
{
    if (m_label != nullptr)
        m_label->SetSqueezeFactor(factor);
}

void KyMenuItemButtonHelp::SetLabelAlignment(int32_t alignment)
{
    if (m_label == nullptr || m_label->GetAlignment() == alignment)
        return;
    // PlaceLabel reads the alignment to pick the side, so it has to be set first.
    m_label->SetAlignment(alignment);
    PlaceLabel();
}

void KyMenuItemButtonHelp::SetGlyphSpacing(float spacing)
{
    m_glyphSpacing = spacing;
    PlaceLabel();
}

// The label beside the glyph on its side, the spacing from the glyph's edge
// (on a background clip, beside its "button").
void KyMenuItemButtonHelp::PlaceLabel()
{
    if (m_label == nullptr)
        return;
    const float x = m_glyph != nullptr ? kButtonHelpGlyphHalfWidth + m_glyphSpacing : kButtonHelpLabelOffsetNoGlyph;
    const Math::KyVector3& glyphAt = m_glyph != nullptr ? m_glyph->GetPosition() : Math::KyVector3();
    // With the glyph at x = 100 and a spacing of 15 the label lands at 145, or at 55 for alignment
    // 0. This replaces any position the label was given directly.
    m_label->SetPosition(glyphAt.x + (m_label->GetAlignment() == 0 ? -x : x), glyphAt.y);
}

void KyMenuUtils::UpdateButtonHelpUsers(const KyGameUserManagerBase* users, KyMenuItemButtonHelp* item)
{
    KyButtonHelp* glyph = item != nullptr ? item->GetGlyph() : nullptr;
    if (users == nullptr || glyph == nullptr)
        return;
    // The loop index is the user number given to the glyph. Users who do not qualify are removed
    // as well, so calling this again after a change of users brings the glyph up to date.
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        const KyGameUserBase* user = users->GetActiveGameUser(i);
        if (user != nullptr && user->GetPeerId() != nullptr && user->IsNetPlayerLocal())
            glyph->AddShownUser(i);
        else
            glyph->RemoveShownUser(i);
    }
}
