/*
 * Builds and drives a panel that lists users by name and reports the active user index behind the
 * highlighted row. Show makes every piece from scratch and places the pieces by named anchors in
 * the card's movie clip; Hide and Destroy both go through TearDown, which leaves the pointers null
 * for the next Show. Rows carry the index from the user manager, and GetSelectedSponsor reads it
 * back from the list. Taps on the prompts come in through static functions that pass them on to
 * the owner's callbacks.
 */
#include "game/menus/setup/KyChooseSponsorMenuItem.h"

#include "engine/core/KyVector3.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyButtonHelpRenderDelegate.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/PlatformUser.h"

namespace
{
constexpr const char* kSponsorCardClip = "ui.playersetup";
constexpr const char* kSponsorCardLabel = "confirmation";
// The anchors are paths from the card's root clip, and they give places alone: the list and the
// prompts are separate objects put there by Show.
constexpr const char* kSponsorListAnchor = "confirmation.body1";
constexpr const char* kSponsorOkAnchor = "confirmation.prompt0";
constexpr const char* kSponsorCancelAnchor = "confirmation.prompt1";
constexpr float kSponsorListHeight = 160.0f;
constexpr int32_t kSponsorTextAlignment = 2;
}  // namespace

// --- The row -----------------------------------------------------------------------------------

KyChooseSponsorListBoxItem::KyChooseSponsorListBoxItem(float width, float height)
{
    SetWidth(width);
    SetHeight(height);
}

void KyChooseSponsorListBoxItem::SetText(const char* text)
{
    // This compares addresses, not characters: handing the row its own GetText() pointer returns
    // before the string is assigned from its own buffer.
    if (text == m_text.CStr())
        return;
    m_text = text != nullptr ? text : "";
}

void KyChooseSponsorListBoxItem::Render(KyRenderer* renderer, KyRenderContext* context)
{
    // The row draws its text only, not the entity below it.
    if (context == nullptr || m_text.Length() == 0)
        return;
    const Math::KyVector3& position = GetWorldPosition();
    const Math::KyVector3& scale = GetScale();
    // The colour is asked for at each draw, so a change of selection shows without anyone updating
    // the row.
    KyMenuUtils::DrawText(renderer, context, position.x, position.y, scale.x, scale.y, m_fontIndex, GetTextColour(),
                          m_text.CStr(), kSponsorTextAlignment);
}

// --- The panel ---------------------------------------------------------------------------------

KyChooseSponsorMenuItem::KyChooseSponsorMenuItem(KyGameUserManagerBase* users) : m_userManager(users)
{
    // The panel takes no focus itself; moves reach the list through OnNavigate.
    SetItemFlag(kItemFocusable, false);
}

KyChooseSponsorMenuItem::~KyChooseSponsorMenuItem()
{
    // The delegates are plain heap objects outside the item tree, so they are deleted by hand.
    // After Hide or Destroy both are null and this does nothing. The list, the panel image and the
    // prompts are not released here, which is why one of those calls has to come first.
    delete m_okDelegate;
    delete m_cancelDelegate;
}

void KyChooseSponsorMenuItem::Show()
{
    if (m_shown)
        return;
    m_shown = true;
    // After a Hide the pointers are null already and this does nothing; it guarantees that the
    // assignments below overwrite no live object.
    TearDown();
    m_panel = new KyMenuItemImage(kSponsorCardClip);
    AddChild(m_panel, 0);
    // The clip may be null. The list and prompts are still made then, but the list is not moved to
    // an anchor and the delegates get no target.
    KyMovieClipObject* clip = m_panel->GetClip();
    if (clip != nullptr)
        clip->GotoAndStopLabel(kSponsorCardLabel, true);
    KyBounds2D box;
    box.m_left = 0.0f;
    box.m_top = 0.0f;
    box.m_right = kRowWidth;
    box.m_bottom = kSponsorListHeight;
    box.m_valid = true;
    m_list = new KyMenuItemListBox(box);
    AddChild(m_list, 1);
    if (KyMovieClipRef anchor = clip != nullptr ? clip->GetChildByPath(kSponsorListAnchor) : KyMovieClipRef();
        anchor.IsValid())
    {
        // The list sits where the card's second line would.
        Math::KyVector3 at;
        anchor.GetWorldPosition(at);
        // The anchor's position is in world space while the list is a child of this item, so the
        // item's own origin is taken off: an anchor at x 500 with the panel at x 120 puts the list
        // at 380.
        const Math::KyVector3& origin = GetWorldPosition();
        m_list->SetPosition(at.x - origin.x, at.y - origin.y);
    }
    // The table holds the addresses of the members, so one loop can fill both prompts and their
    // delegates.
    const struct
    {
        KyMenuItemButtonHelp** help;
        KyButtonHelpRenderDelegate** delegate;
        uint32_t action;
        const char* key;
        KyMenuItemButtonHelp::TapCallback tap;
        const char* anchor;
    } kPrompts[] = {
        {&m_okHelp, &m_okDelegate, KyInputActionNames::kMenuSelect, "ksiOK", &OnOkTapped, kSponsorOkAnchor},
        {&m_cancelHelp, &m_cancelDelegate, KyInputActionNames::kMenuBack, "ksiCancel", &OnCancelTapped,
         kSponsorCancelAnchor},
    };
    for (const auto& prompt : kPrompts)
    {
        auto* help = new KyMenuItemButtonHelp(prompt.action, 0, nullptr, nullptr);
        help->SetTextKey(prompt.key);
        // The item itself is the context; OnOkTapped and OnCancelTapped cast it back, so the two
        // types must stay in step.
        help->SetTapCallback(prompt.tap, this);
        help->SetScale(kPromptScale, kPromptScale);
        help->SetOnlyWhenMenuOnTop(false);
        help->Refresh();
        *prompt.help = help;
        // Drawn inside the card's prompt place, not as a child of the item.
        *prompt.delegate = new KyButtonHelpRenderDelegate(help, true);
        if (KyMovieClipRef anchor = clip != nullptr ? clip->GetChildByPath(prompt.anchor) : KyMovieClipRef();
            anchor.IsValid())
            (*prompt.delegate)->SetTarget(anchor.GetClip());
    }

    // One row per active user with a platform user, the first one selected.
    for (int32_t i = 0; m_userManager != nullptr && i < m_userManager->GetUserCount(); ++i)
    {
        // An empty slot or a user of another type gives null here and is skipped.
        const auto* user = dynamic_cast<const KyGameUser*>(m_userManager->GetActiveGameUser(i));
        const PlatformUser* platform = user != nullptr ? user->GetPlatformUser() : nullptr;
        if (platform == nullptr)
            continue;
        auto* row = new KyChooseSponsorListBoxItem(kRowWidth, kRowHeight);
        row->SetText(platform->GetDisplayName());
        // The slot is the user manager's index, not the row's number: with platform users in slots
        // 0 and 2, the second row stores 2.
        row->SetUserSlot(i);
        row->SetScale(kRowScale, kRowScale);
        m_list->AddItem(row);
        // The test is on the item count, not on i, so the first row added is selected even when
        // slot 0 was skipped.
        if (m_list->GetItemCount() == 1)
            m_list->SelectItem(row, false);
    }
}

void KyChooseSponsorMenuItem::Hide()
{
    if (!m_shown)
        return;
    TearDown();
    m_shown = false;
}

void KyChooseSponsorMenuItem::TearDown()
{
    // The delegates go first: each is taken off its clip while the help item it draws and the
    // panel with the clip still exist.
    for (KyButtonHelpRenderDelegate** delegate : {&m_okDelegate, &m_cancelDelegate})
    {
        if (*delegate != nullptr)
            (*delegate)->SetTarget(nullptr);
        delete *delegate;
        *delegate = nullptr;
    }
    // The prompts were never added as children, so they must be destroyed here by name. Each
    // pointer is nulled afterwards, which lets Hide be followed by Destroy without destroying
    // anything twice.
    for (KyMenuItem** item : {reinterpret_cast<KyMenuItem**>(&m_okHelp), reinterpret_cast<KyMenuItem**>(&m_cancelHelp),
                              reinterpret_cast<KyMenuItem**>(&m_list), reinterpret_cast<KyMenuItem**>(&m_panel)})
    {
        if (*item != nullptr)
            (*item)->Destroy();
        *item = nullptr;
    }
}

int32_t KyChooseSponsorMenuItem::GetSelectedSponsor() const
{
    // A hidden panel has no list, and a list may have no selection; both end in -1, which callers
    // must check before using the result as an index.
    const auto* row = m_list != nullptr ? dynamic_cast<const KyChooseSponsorListBoxItem*>(m_list->GetSelectedItem())
                                        : nullptr;
    return row != nullptr ? row->GetUserSlot() : -1;
}

void KyChooseSponsorMenuItem::Tick(float dt)
{
    if (m_shown)
        KyMenuItem::Tick(dt);
}

void KyChooseSponsorMenuItem::Render(KyRenderer* renderer, KyRenderContext* context)
{
    if (m_shown)
        KyMenuItem::Render(renderer, context);
}

void KyChooseSponsorMenuItem::Destroy()
{
    // The panel's own pieces go before the base class is destroyed, whether or not it is shown.
    TearDown();
    m_shown = false;
    KyMenuItem::Destroy();
}

bool KyChooseSponsorMenuItem::OnNavigate(int32_t user, int32_t direction)
{
    // Without a list the move counts as handled; otherwise the list's own answer is returned.
    return m_list == nullptr || m_list->OnNavigate(user, direction);
}

// Returns the owner's answer, or false when no callback is set. The panel does not hide itself on
// a tap; that is left to the owner.
bool KyChooseSponsorMenuItem::OnOkTapped(void* self, int32_t user)
{
    auto* item = static_cast<KyChooseSponsorMenuItem*>(self);
    return item->m_accept != nullptr && item->m_accept(item->m_acceptContext, user);
}

bool KyChooseSponsorMenuItem::OnCancelTapped(void* self, int32_t user)
{
    auto* item = static_cast<KyChooseSponsorMenuItem*>(self);
    return item->m_cancel != nullptr && item->m_cancel(item->m_cancelContext, user);
}
