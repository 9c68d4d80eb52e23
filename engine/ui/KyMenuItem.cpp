/*
 * Gives menu widgets their shared behaviour as nodes of a display tree: input routing, focus, hit
 * testing, teardown and messages to session peers. Gestures and pointer events go down to the
 * children, while button and stick handlers merely report the input as unhandled. Focus lives in
 * one flag for the whole item plus, in per-user mode, an entry for each user, and the two are kept
 * in step mainly by SetFocusEntry. Callers normally go through TryAddFocusUser and
 * TryRemoveFocusUser, which decide whether the overridable add and remove steps run. Peers find an
 * item by name, so an unnamed one sends nothing.
 */
#include "engine/ui/KyMenuItem.h"

#include <cstring>

#include "engine/anim/KyTweenActionsManager.h"
#include "engine/core/KyAssert.h"
#include "engine/core/KyMenuNetRelay.h"
#include "engine/entity/IBaseState.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuMessages.h"
#include "engine/ui/KyMenuUtils.h"

KY_DEFINE_TYPE_RECORD(KyMenuItem, KyEntity::GetStaticType())

namespace
{
// Every item takes the next number of this program-wide counter.
int32_t g_menuItemNextSerial = 0;

// The user's game user when it plays through a local network player; null otherwise.
KyGameUserBase* KyMenuItemLocalSender(KyGameUserManagerBase* users, int32_t user)
{
    if (users == nullptr || user < 0)
        return nullptr;
    KyGameUserBase* gameUser = users->GetActiveGameUser(user);
    return gameUser != nullptr && gameUser->GetPeerId() != nullptr && gameUser->IsNetPlayerLocal() ? gameUser
                                                                                                     : nullptr;
}

// The outermost view among the item's ancestors (the item itself included).
KyMenuItemView* KyMenuItemOutermostView(KyMenuItem* item)
{
    KyMenuItemView* outer = nullptr;
    // The walk goes on to the top instead of stopping at the first view, so a button in a view
    // nested in the root view yields the root view.
    for (KyDisplayNodeObject* node = item; node != nullptr; node = node->GetParent())
        if (KyMenuItemView* view = KyMenuItem::AsView(node))
            outer = view;
    return outer;
}
}  // namespace

// A new item is enabled, unfocused and in shared-focus mode. It owns its actions manager through a
// raw pointer that the destructor deletes.
KyMenuItem::KyMenuItem()
    : m_actions(new KyActionsManager()), m_itemSerial(g_menuItemNextSerial++), m_focusEntries{},
      m_itemFlags(kItemEnabled)
{
    // Menus always draw their latest state, never a blend with the last tick.
    SetInterpolationAllowed(false);
}

KyMenuItem::~KyMenuItem() { delete m_actions; }

KyMenuItem* KyMenuItem::AsItem(KyDisplayNodeObject* node) { return KyDynamicCast<KyMenuItem>(node); }

KyMenuItemView* KyMenuItem::AsView(KyDisplayNodeObject* node) { return KyDynamicCast<KyMenuItemView>(node); }

void KyMenuItem::Tick(float dt)
{
    KyEntity::Tick(dt);
    // Checked after the base tick, so an item deactivated during that tick no longer advances its
    // actions.
    if (IsActive())
        m_actions->Tick(dt);
}

void KyMenuItem::Destroy()
{
    KY_ASSERT_GAME_THREAD();
    // Leaving the parent may drop the last reference, so one is held until the end. With a count
    // of zero none is taken, since letting go of it would delete the item inside its own method.
    KySmartPointer<KyMenuItem> keepAlive(GetRefCount() > 0 ? this : nullptr);
    // An item that never got an entity slot (a full table) is taken out of
    // its parent all the same: left there it would tick on after its owner
    // let go of its parts.
    ClearChildItems();
    if (KyDisplayNodeObject* parent = GetParent())
        parent->RemoveChild(this);
    if (IsAlive())
        KyEntity::Destroy();
}

// Fills out, which needs room for kMaxPassThroughChildren entries, with the child items in the
// order they should get input. Children past that limit are left out before focus is looked at.
// Non-item nodes are skipped.
int32_t KyMenuItem::CollectChildren(int32_t user, KyMenuItem** out)
{
    int32_t count = 0;
    for (KyDisplayNodeObject* node = GetFirstChild(); node != nullptr && count < kMaxPassThroughChildren;
         node = node->GetNextSibling())
    {
        if (KyMenuItem* item = AsItem(node))
            out[count++] = item;
    }
    // Stable insertion: the items the user's focus lies on move to the front.
    int32_t focused = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (!out[i]->IsFocusedBy(user))
            continue;
        KyMenuItem* item = out[i];
        // Shifts the unfocused items up one place, which keeps the order within both groups: with
        // B and D focused, A B C D becomes B A C D and then B D A C.
        for (int32_t j = i; j > focused; --j)
            out[j] = out[j - 1];
        out[focused++] = item;
    }
    return count;
}

// This and the handlers below differ only in the child method the lambda calls. An override that
// still wants its children to see the event has to call the base version.
bool KyMenuItem::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    return PassThrough(user, [&](KyMenuItem* child) { return child->OnGestureTapLeft(user, event); });
}
bool KyMenuItem::OnGestureTapMiddle(int32_t user, const KyInputEvent& event)
{
    return PassThrough(user, [&](KyMenuItem* child) { return child->OnGestureTapMiddle(user, event); });
}
bool KyMenuItem::OnGestureTapRight(int32_t user, const KyInputEvent& event)
{
    return PassThrough(user, [&](KyMenuItem* child) { return child->OnGestureTapRight(user, event); });
}
bool KyMenuItem::OnGestureTap2(int32_t user, const KyInputEvent& event)
{
    return PassThrough(user, [&](KyMenuItem* child) { return child->OnGestureTap2(user, event); });
}
bool KyMenuItem::OnGestureType6(int32_t user, const KyInputEvent& event)
{
    return PassThrough(user, [&](KyMenuItem* child) { return child->OnGestureType6(user, event); });
}
bool KyMenuItem::OnGestureType4(int32_t user, const KyInputEvent& event)
{
    return PassThrough(user, [&](KyMenuItem* child) { return child->OnGestureType4(user, event); });
}
bool KyMenuItem::OnGestureLongPress(int32_t user, const KyInputEvent& event)
{
    return PassThrough(user, [&](KyMenuItem* child) { return child->OnGestureLongPress(user, event); });
}
bool KyMenuItem::OnGestureMove(int32_t user, const KyInputEvent& event)
{
    return PassThrough(user, [&](KyMenuItem* child) { return child->OnGestureMove(user, event); });
}
bool KyMenuItem::OnPointer(int32_t user, const KyMenuPointerState& pointer)
{
    return PassThrough(user, [&](KyMenuItem* child) { return child->OnPointer(user, pointer); });
}
bool KyMenuItem::OnNextWidget(int32_t user)
{
    return PassThrough(user, [&](KyMenuItem* child) { return child->OnNextWidget(user); });
}
bool KyMenuItem::OnPassThroughInput(int32_t user)
{
    return PassThrough(user, [&](KyMenuItem* child) { return child->OnPassThroughInput(user); });
}

bool KyMenuItem::HitTestPointer(const Math::KyVector2& point)
{
    // A hidden item rules out its whole subtree, whereas a disabled or unselectable one only fails
    // its own test and still lets its children be hit.
    if (!IsVisible())
        return false;
    if (IsEnabled() && HasItemFlag(kItemPointerSelectable) && ContainsPoint(KyMenuUtils::ScreenToMenuPoint(point)))
        return true;
    KyMenuItem* children[kMaxPassThroughChildren];
    // User 0 affects only the order of the children, not whether one is hit. They get the
    // unconverted point because each converts it to menu space itself.
    const int32_t count = CollectChildren(0, children);
    for (int32_t i = 0; i < count; ++i)
        if (children[i]->HitTestPointer(point))
            return true;
    return false;
}

// Unlike the gestures above, these inputs are not passed to children, so a container has to
// override the ones it wants to route.
bool KyMenuItem::OnAcceptSelection(int32_t) { return false; }
bool KyMenuItem::OnHoldSelect(int32_t) { return false; }
bool KyMenuItem::OnHoldSelectComplete(int32_t) { return false; }
bool KyMenuItem::OnHoldSelectReleased(int32_t) { return false; }
bool KyMenuItem::OnBack(int32_t) { return false; }
bool KyMenuItem::OnHoldBackComplete(int32_t) { return false; }
bool KyMenuItem::OnHoldBackReleased(int32_t) { return false; }
bool KyMenuItem::OnNavigate(int32_t, int32_t) { return false; }
bool KyMenuItem::OnChangeTo(int32_t, const uint8_t*) { return false; }
bool KyMenuItem::OnLeftStick(int32_t, const float*) { return false; }
bool KyMenuItem::OnRightStick(int32_t, const float*) { return false; }
bool KyMenuItem::OnDirectionMask(int32_t, uint32_t) { return false; }
bool KyMenuItem::OnRPadLeft(int32_t) { return false; }
bool KyMenuItem::OnHoldRPadLeftComplete(int32_t) { return false; }
bool KyMenuItem::OnHoldRPadLeftReleased(int32_t) { return false; }
bool KyMenuItem::OnRPadRight(int32_t) { return false; }
bool KyMenuItem::OnRPadUp(int32_t) { return false; }
bool KyMenuItem::OnHoldRPadUpComplete(int32_t) { return false; }
bool KyMenuItem::OnHoldRPadUpReleased(int32_t) { return false; }
bool KyMenuItem::OnLeftBumper(int32_t) { return false; }
bool KyMenuItem::OnRightBumper(int32_t) { return false; }
bool KyMenuItem::OnHoldLeftBumperComplete(int32_t) { return false; }
bool KyMenuItem::OnHoldRightBumperComplete(int32_t) { return false; }
bool KyMenuItem::OnHoldLeftBumperReleased(int32_t) { return false; }
bool KyMenuItem::OnHoldRightBumperReleased(int32_t) { return false; }
bool KyMenuItem::OnHoldLeftMouseButtonComplete(int32_t) { return false; }
bool KyMenuItem::OnHoldLeftMouseButtonReleased(int32_t) { return false; }
bool KyMenuItem::OnRightTrigger(int32_t) { return false; }
bool KyMenuItem::OnLeftTrigger(int32_t) { return false; }
bool KyMenuItem::OnView(int32_t) { return false; }
bool KyMenuItem::OnDelete(int32_t) { return false; }
bool KyMenuItem::OnRename(int32_t) { return false; }
bool KyMenuItem::OnScroll(int32_t, float) { return false; }
bool KyMenuItem::OnRemoteCustomInput(int32_t, const uint8_t*) { return false; }
void KyMenuItem::FocusItemByName(const char*, int32_t) {}
void KyMenuItem::FocusItem(KyMenuItem*, int32_t) {}
KyMenuItem* KyMenuItem::FindItemByName(const char*) { return nullptr; }
bool KyMenuItem::OnMenuItemInteraction(int32_t, const uint8_t*) { return false; }
bool KyMenuItem::OnMenuItemChangeTo(int32_t, const uint8_t*) { return false; }
void KyMenuItem::OnEnabledChanged(bool) {}

// Switches the mode only; the entries and kItemFocused keep their values.
void KyMenuItem::SetPerUserFocus(bool perUser) { SetItemFlag(kItemPerUserFocus, perUser); }

void KyMenuItem::SetFocusEntry(int32_t user, bool focused)
{
    // Shared mode leaves the entries alone. In per-user mode with users 0 and 3 focused, removing
    // 0 keeps kItemFocused because entry 3 remains, and removing 3 then clears it.
    if (IsPerUserFocus() && IsValidUser(user))
        m_focusEntries[user] = focused ? 1 : 0;
    if (focused)
    {
        SetItemFlag(kItemFocused, true);
        return;
    }
    // Per-user: focused while some entry is left; shared: cleared for everyone.
    SetItemFlag(kItemFocused, IsPerUserFocus() && GetFirstFocusUser() >= 0);
}

void KyMenuItem::AddFocusUser(int32_t user, int32_t) { SetFocusEntry(user, true); }

void KyMenuItem::RemoveFocusUser(int32_t user) { SetFocusEntry(user, false); }

// True means AddFocusUser ran. The peers are told first, even when the item already has focus.
bool KyMenuItem::TryAddFocusUser(int32_t user, int32_t direction)
{
    SendFocusMessage(user);
    if (IsFocused() && !HasItemFlag(kItemFocusPerUserEvents))
    {
        // A further user on a focused item is just recorded, so overrides of AddFocusUser don't
        // repeat their work. If user 0 has focus and user 1 arrives, entry 1 is set and the result
        // is false.
        if (IsPerUserFocus() && IsValidUser(user))
            m_focusEntries[user] = 1;
        return false;
    }
    AddFocusUser(user, direction);
    return true;
}

bool KyMenuItem::TryRemoveFocusUser(int32_t user)
{
    // Mirrors TryAddFocusUser: while others stay focused only the entry is cleared. With users 0
    // and 1 focused, removing 1 returns false, and removing 0 then runs RemoveFocusUser and
    // returns true.
    if (IsPerUserFocus() && !HasItemFlag(kItemFocusPerUserEvents))
    {
        int32_t set = 0;
        for (uint8_t entry : m_focusEntries)
            set += entry != 0 ? 1 : 0;
        if (set > 1)
        {
            if (IsValidUser(user))
                m_focusEntries[user] = 0;
            return false;
        }
    }
    if (!IsFocusedBy(user))
        return false;
    RemoveFocusUser(user);
    return true;
}

// Returns the lowest focused user, or -1. SetFocusEntry writes entries only in per-user mode, so
// an item focused in shared mode can still give -1.
int32_t KyMenuItem::GetFirstFocusUser() const
{
    for (int32_t user = 0; user < kMaxUsers; ++user)
        if (m_focusEntries[user] != 0)
            return user;
    return -1;
}

bool KyMenuItem::IsFocusedBy(int32_t user) const
{
    if (IsPerUserFocus() && IsValidUser(user))
        return m_focusEntries[user] != 0;
    // In shared mode, or for a user out of range, the answer is that of the item as a whole.
    return IsFocused();
}

// Resets the entries only; kItemFocused is not touched. In shared mode, or without a user manager,
// every entry is cleared.
void KyMenuItem::OnMenuEnter(KyGameUserManagerBase* users)
{
    for (int32_t user = 0; user < kMaxUsers; ++user)
    {
        // A remote user's focus survives the menu being entered again here.
        if (IsPerUserFocus() && users != nullptr)
        {
            const KyGameUserBase* gameUser = users->GetActiveGameUser(user);
            if (gameUser != nullptr && gameUser->GetPeerId() != nullptr && !gameUser->IsNetPlayerLocal())
                continue;
        }
        m_focusEntries[user] = 0;
    }
}

void KyMenuItem::OnMenuEnterRecursive(KyGameUserManagerBase* users)
{
    OnMenuEnter(users);
    // Goes one level down: the children get OnMenuEnter, not this method.
    for (KyDisplayNodeObject* node = GetFirstChild(); node != nullptr; node = node->GetNextSibling())
        if (KyMenuItem* child = AsItem(node))
            child->OnMenuEnter(users);
}

// The world position is the centre and y grows downwards: an item of 40 by 20 at (100, 50) gives
// left 80, right 120, top 40, bottom 60.
bool KyMenuItem::GetBounds(KyBounds2D& out)
{
    const Math::KyVector3& position = GetWorldPosition();
    const float halfWidth = GetHalfWidth();
    const float halfHeight = GetHalfHeight();
    out.m_left = position.x - halfWidth;
    out.m_right = position.x + halfWidth;
    out.m_top = position.y - halfHeight;
    out.m_bottom = position.y + halfHeight;
    out.m_valid = true;
    return true;
}

bool KyMenuItem::ContainsPoint(const Math::KyVector2& point)
{
    KyBounds2D bounds;
    GetBounds(bounds);
    // Edges count as inside, so a point on the border shared by two touching items is in both.
    return bounds.m_valid && point.x >= bounds.m_left && point.x <= bounds.m_right && point.y >= bounds.m_top &&
           point.y <= bounds.m_bottom;
}

bool KyMenuItem::IsEnabled() { return HasItemFlag(kItemEnabled); }

void KyMenuItem::ClearChildItems()
{
    KySmartPointer<KyDisplayNodeObject> node = GetFirstChild();
    while (node)
    {
        // The next sibling is taken, and held, before Destroy, because the item removes itself
        // from this parent and may lose its link. Destroy calls back into this method for the
        // item's own children, so a subtree goes from the leaves up. Nodes that aren't items are
        // only detached by the final call.
        KySmartPointer<KyDisplayNodeObject> next = node->GetNextSibling();
        if (KyMenuItem* item = AsItem(node.Get()))
            item->Destroy();
        node = next;
    }
    RemoveAllChildren(true);
}

void KyMenuItem::SetEnabled(bool enabled)
{
    // The flag changes before the hook runs, so the hook sees the new state. The hook is called
    // even when the value is the same as before.
    SetItemFlag(kItemEnabled, enabled);
    OnEnabledChanged(enabled);
}

float KyMenuItem::GetHalfWidth() { return GetWidth() * 0.5f; }

float KyMenuItem::GetHalfHeight() { return GetHeight() * 0.5f; }

KyMenuBase* KyMenuItem::GetMenu()
{
    KyMenuItemView* outer = KyMenuItemOutermostView(this);
    // Null without a view above, and also when this item is itself the outermost view, which keeps
    // the call from coming straight back to the same object.
    return outer != nullptr && outer != this ? outer->GetMenu() : nullptr;
}

Math::KyVector2 KyMenuItem::GetWorldPosition2D()
{
    const Math::KyVector3& position = GetWorldPosition();
    return {position.x, position.y};
}

bool KyMenuItem::SendInteractionToPeers(int32_t user, uint8_t kind, uint8_t argument, const uint32_t* data)
{
    IKyMenuSessionLink* link = KyMenuNetRelay::GetSessionLink();
    KyGameUserManagerBase* users = KyMenuNetRelay::GetUserManager();
    if (link == nullptr || users == nullptr || !link->IsNetworkSessionActive() || GetName().Length() == 0)
        return false;
    // Only a local player's input goes out; for a remote user this returns false, so an
    // interaction replayed from a peer is not echoed.
    const KyGameUserBase* sender = KyMenuItemLocalSender(users, user);
    if (sender == nullptr)
        return false;
    const KyMenuItemView* outer = KyMenuItemOutermostView(this);
    uint8_t message[KyMenuMessages::kItemInteractionSize];
    // The address is the outermost view's name, or an empty one without a view, plus the item's
    // name. Focus messages use the menu's name instead.
    KyMenuMessages::BuildItemInteraction(message, outer != nullptr ? outer->GetName().CStr() : "", GetName().CStr(),
                                         data, kind, argument);
    return link->BroadcastFromUser(sender, message, sizeof(message));
}

bool KyMenuItem::SendFocusMessage(int32_t user)
{
    IKyMenuSessionLink* link = KyMenuNetRelay::GetSessionLink();
    KyGameUserManagerBase* users = KyMenuNetRelay::GetUserManager();
    if (link == nullptr || users == nullptr || !link->IsNetworkSessionActive() || GetName().Length() == 0)
        return false;
    const KyGameUserBase* sender = KyMenuItemLocalSender(users, user);
    const KyMenuBase* menu = GetMenu();
    if (sender == nullptr || menu == nullptr)
        return false;
    uint8_t message[KyMenuMessages::kItemFocusSize];
    KyMenuMessages::BuildItemFocus(message, menu->GetName(), GetName().CStr());
    return link->BroadcastFromUser(sender, message, sizeof(message));
}

// Announces focus that is already held, once for each local user who has it. In shared mode a
// focused item counts for everyone, so with users 0 and 2 local and 1 remote, two messages go out.
bool KyMenuItem::SendFocusToPeers(KyGameUserManagerBase* users, IKyMenuSessionLink* link)
{
    if (link == nullptr || GetName().Length() == 0 || !link->IsNetworkSessionActive() || users == nullptr)
        return false;
    const KyMenuBase* menu = GetMenu();
    if (menu == nullptr)
        return false;
    bool sent = false;
    for (int32_t user = 0; user < users->GetUserCount(); ++user)
    {
        const KyGameUserBase* sender = KyMenuItemLocalSender(users, user);
        if (sender == nullptr || !IsFocusedBy(user))
            continue;
        uint8_t message[KyMenuMessages::kItemFocusSize];
        KyMenuMessages::BuildItemFocus(message, menu->GetName(), GetName().CStr());
        link->BroadcastFromUser(sender, message, sizeof(message));
        // Records that a message was handed over; the result of the broadcast itself is not looked
        // at.
        sent = true;
    }
    return sent;
}
