/*
 * Builds a column of three to five buttons on Show and turns an accepted button into an event or a
 * call of the extra function. Input is passed to the view that holds the buttons, and the button's
 * accept listener works out from the user's focus which choice was meant. Nothing here hides the
 * panel after a choice; that is left to the listeners, which may call Hide. As they can do so from
 * inside the item's own tick, m_ticking and m_destroyPending put the teardown off until that tick
 * is over.
 */
#include "game/menus/KyLeaveMenuItem.h"

#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/online/KyGameUserManagerBase.h"

namespace
{
constexpr const char* kLeaveClip = "ui.playersetup";
constexpr const char* kLeaveClipLabel = "pause_menu";
constexpr uint32_t kLeaveLabelColour = 0xffcc88ffu;
constexpr uint32_t kLeaveFocusAdd = 0x20202000u;
constexpr float kLeaveLabelWidth = 270.0f;
constexpr float kLeaveLabelScale = 0.75f;
// The "icon" frames of the buttons, top to bottom.
constexpr uint16_t kLeaveIconFrames[KyLeaveMenuItem::kButtonCount] = {1, 6, 8, 7, 2};
// Indexed by the Button values, so the order must follow the enum. The extra button has no key
// because Show gives it a text id.
constexpr const char* kLeaveTextKeys[KyLeaveMenuItem::kButtonCount] = {nullptr, "ksiDropOut", "ksiExitToDesktop",
                                                                       "ksiQuitToMainMenu", "ksiCancel"};

// More than one local player among the active users with a network player.
bool LeaveOffersDropOut(const KyGameUserManagerBase* users)
{
    if (users == nullptr)
        return false;
    int32_t local = 0;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        const KyGameUserBase* user = users->GetActiveGameUser(i);
        if (user != nullptr && user->IsNetPlayerLocal())
            ++local;
    }
    // Remote players do not count: one local player with three remote ones gives 1, and drop out
    // is not offered.
    return local > 1;
}
}  // namespace

KyLeaveMenuItem::KyLeaveMenuItem(KyGameUserManagerBase* users) : m_users(users)
{
    SetItemFlag(kItemFocusable, false);
}

KyLeaveMenuItem::~KyLeaveMenuItem() = default;

void KyLeaveMenuItem::Show(int32_t user, void* extraObject, void (*extraFunction)(void*, int32_t),
                           uint32_t extraTextId)
{
    // Removes a panel that is still up. It also clears a pending teardown, so a Hide followed by a
    // Show within one tick does not cost the new panel its buttons.
    DestroyButtons();
    m_userIndex = user;
    m_extraObject = extraObject;
    m_extraFunction = extraFunction;
    m_extraTextId = extraTextId;
    m_clip = new KyMenuItemImage(kLeaveClip);
    m_clip->SetPosition(0.0f, 0.0f);
    KyMovieClipRef pause;
    // Without a clip "pause" stays empty. The buttons are still built and work as choices, only
    // with no art attached.
    if (KyMovieClipObject* clip = m_clip->GetClip())
    {
        clip->GotoAndStopLabel(kLeaveClipLabel, true);
        pause = clip->GetChildByName("pause");
    }
    AddChild(m_clip, 0);
    m_view = new KyMenuItemView(0.0f, 0.0f);
    m_view->SetViewFlag(KyMenuItemView::kViewWrap, false);
    AddChild(m_view, 1);

    // Either argument is enough to show the extra button. With an object but no function,
    // accepting it does nothing.
    const bool extra = extraObject != nullptr || extraFunction != nullptr;
    const bool dropOut = LeaveOffersDropOut(m_users);
    // Exit, quit and cancel are always there, which makes three. The count also selects the frame
    // of the "pause" clip, so it must equal the number of buttons built below.
    const int32_t count = 3 + (extra ? 1 : 0) + (dropOut ? 1 : 0);
    m_panelFrame = count;
    if (pause.IsValid())
        pause.GotoFrame(uint16_t(count), true);
    // Anchors: cancel "b0", quit "b1", exit "b2", drop out "b3", extra the top one.
    const int32_t slots[kButtonCount] = {count - 1, 3, 2, 1, 0};
    // Slots count from the bottom, buttons from the top. With all five choices the extra one sits
    // in slot 4, above drop out in 3; without drop out the count is 4 and the extra one moves down
    // to slot 3.
    for (int32_t b = 0; b < kButtonCount; ++b)
    {
        if ((b == kButtonExtra && !extra) || (b == kButtonDropOut && !dropOut))
            continue;
        auto* button = new InternalButton();
        button->m_colourIndex = b == kButtonCancel ? 1 : 3;
        KyMenuItemLabel* label = button->GetLabel();
        if (b == kButtonExtra)
            label->SetTextId(m_extraTextId);
        else
            label->SetTextKey(kLeaveTextKeys[b]);
        label->SetMaxWidth(kLeaveLabelWidth);
        label->SetScale(kLeaveLabelScale, kLeaveLabelScale);
        button->SetNormalColour(kLeaveLabelColour, 0);
        button->SetFocusedColour(kLeaveLabelColour, kLeaveFocusAdd);
        // Registered without an object, as OnButtonRefresh works from the button alone.
        button->GetStateListeners().Add(&KyLeaveMenuItem::OnButtonRefresh, nullptr);
        // One digit is enough, since the slots run from 0 to 4: slot 3 gives "b3".
        char name[4] = {'b', char('0' + slots[b]), '\0', '\0'};
        const KyMovieClipRef slot = pause.IsValid() ? pause.GetChild(name) : KyMovieClipRef();
        if (slot.IsValid())
        {
            slot.GetChild("bgcolor").GotoFrame(uint16_t(button->m_colourIndex), true);
            slot.GetChild("icon").GotoFrame(kLeaveIconFrames[b], true);
        }
        button->SetClipRef(slot);
        button->GetAcceptedListeners().Add(&KyLeaveMenuItem::OnButtonAccepted, this);
        m_buttons[b] = button;
        m_view->AddItem(button);
    }
    if (KyMenuItem* menuRoot = m_view)
        menuRoot->OnMenuEnterRecursive(m_users);
    // Cancel is built in every case, so there is always a button to focus, and an accept without
    // any navigation leaves nothing.
    m_view->FocusItem(m_buttons[kButtonCancel], user);
}

void KyLeaveMenuItem::Hide()
{
    m_userIndex = -1;
    m_extraObject = nullptr;
    m_extraFunction = nullptr;
    m_extraTextId = 0;
    // Cancel pressed through its button hides the item from inside the
    // item's own tick: the buttons go once that tick is over.
    if (m_ticking)
        m_destroyPending = true;
    else
        DestroyButtons();
}

// The button pointers are only dropped; the buttons were added to the view and go with it. With
// everything already null a repeated call changes nothing.
void KyLeaveMenuItem::DestroyButtons()
{
    m_destroyPending = false;
    for (InternalButton*& button : m_buttons)
        button = nullptr;
    m_panelFrame = 0;
    if (m_view != nullptr)
        m_view->Destroy();
    if (m_clip != nullptr)
        m_clip->Destroy();
    m_view = nullptr;
    m_clip = nullptr;
}

void KyLeaveMenuItem::Destroy()
{
    DestroyButtons();
    KyMenuItem::Destroy();
}

// The flag covers only the base tick, from which a button's listener can call Hide. A teardown put
// off there is done before the hit rectangles are fitted, so that loop does not see buttons that
// are gone. Choices not offered are null in it.
void KyLeaveMenuItem::Tick(float dt)
{
    m_ticking = true;
    KyMenuItem::Tick(dt);
    m_ticking = false;
    if (m_destroyPending)
        DestroyButtons();
    // Each button's hit rectangle: its "bgcolor" child, 75 % of its height.
    for (InternalButton* button : m_buttons)
        KyGameMenuUtils::FitHitBoundsToBackground(button, true);
}

bool KyLeaveMenuItem::OnAcceptSelection(int32_t user)
{
    return m_view == nullptr || m_view->OnAcceptSelection(user);
}

bool KyLeaveMenuItem::OnNavigate(int32_t user, int32_t direction)
{
    return m_view == nullptr || m_view->OnNavigate(user, direction);
}

// Only tells the listeners; the panel stays up until one of them calls Hide.
bool KyLeaveMenuItem::OnBack(int32_t user)
{
    m_onCancel.Invoke(user);
    return true;
}

int32_t KyLeaveMenuItem::GetFocusedButton(int32_t user) const
{
    // The test for null in the loop is needed because choices not offered are null in m_buttons:
    // without it, no focus would match the first of them.
    const KyMenuItem* focused = m_view != nullptr ? m_view->GetFocusedItem(user) : nullptr;
    for (int32_t b = 0; b < kButtonCount; ++b)
        if (focused != nullptr && m_buttons[b] == focused)
            return b;
    return -1;
}

// The listener is told the user but not the button, so the choice is read from that user's focus.
// With no button focused the result is -1 and nothing fires.
void KyLeaveMenuItem::OnButtonAccepted(void* self, int32_t user)
{
    auto* item = static_cast<KyLeaveMenuItem*>(self);
    const int32_t button = item->GetFocusedButton(user);
    switch (button)
    {
    case kButtonExtra:
        if (item->m_extraFunction != nullptr)
            item->m_extraFunction(item->m_extraObject, user);
        break;
    case kButtonDropOut: item->m_onDropOut.Invoke(user); break;
    case kButtonExitToDesktop: item->m_onExitToDesktop.Invoke(user); break;
    case kButtonQuitToMainMenu: item->m_onQuitToMainMenu.Invoke(user); break;
    case kButtonCancel: item->m_onCancel.Invoke(user); break;
    default: break;
    }
}

// Puts the background back on the button's own colour frame when its state changes. The cast holds
// because Show registers this listener on InternalButton objects only.
void KyLeaveMenuItem::OnButtonRefresh(void*, KyMenuItemInternalButton* button)
{
    const KyMovieClipRef& clip = button->GetClipRef();
    if (clip.IsEmpty())
        return;
    clip.GetChild("highlight").GotoFrame(1, true);
    clip.GetChild("bgcolor").GotoFrame(uint16_t(static_cast<InternalButton*>(button)->m_colourIndex), true);
}
