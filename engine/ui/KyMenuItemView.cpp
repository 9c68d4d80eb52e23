/*
 * Manages a container of menu items: a list of focusable entries plus a focus index per user, or
 * one shared index, through which input reaches the focused entry. AddItem places, parents and
 * lists an item; navigation picks an enabled entry, stores its index and has MoveFocus hand the
 * focus over and tell the listeners. Views nest, so a call runs down to the innermost focused item
 * first, and a move it does not handle comes back to the enclosing view. The grid variant swaps in
 * its own placement and navigation for rows and grids.
 */
#include "engine/ui/KyMenuItemView.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyRenderContext.h"
#include "engine/ui/KyMenuMessages.h"

KY_DEFINE_TYPE_RECORD(KyMenuItemView, KyMenuItem::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyMenuItemViewGrid, KyMenuItemView::GetStaticType())

namespace
{
bool KyMenuItemViewNameEquals(const KyMenuItem* item, const char* name)
{
    // A null name matches no item, so a search for it finds nothing.
    return name != nullptr && item->GetName().EqualsCString(name);
}

// Replays one interaction kind on the item.
bool KyMenuItemViewReplay(KyMenuItem* item, int32_t user, uint8_t kind, uint8_t argument, const uint8_t* data)
{
    // The kind comes out of a message body, so an unlisted value is simply answered with false.
    // Only navigate uses the argument, as its direction, and only custom input uses the data.
    switch (kind)
    {
    case KyMenuItem::kInteractAccept: return item->OnAcceptSelection(user);
    case KyMenuItem::kInteractHoldSelectComplete: return item->OnHoldSelectComplete(user);
    case KyMenuItem::kInteractBack: return item->OnBack(user);
    case KyMenuItem::kInteractLeftTrigger: return item->OnLeftTrigger(user);
    case KyMenuItem::kInteractRightTrigger: return item->OnRightTrigger(user);
    case KyMenuItem::kInteractLeftBumper: return item->OnLeftBumper(user);
    case KyMenuItem::kInteractRightBumper: return item->OnRightBumper(user);
    case KyMenuItem::kInteractRPadUp: return item->OnRPadUp(user);
    case KyMenuItem::kInteractRPadLeft: return item->OnRPadLeft(user);
    case KyMenuItem::kInteractRPadRight: return item->OnRPadRight(user);
    case KyMenuItem::kInteractNavigate: return item->OnNavigate(user, argument);
    case KyMenuItem::kInteractCustom: return item->OnRemoteCustomInput(user, data);
    default: return false;
    }
}
}  // namespace

KyMenuItemView::KyMenuItemView(float width, float height)
{
    SetWidth(width);
    SetHeight(height);
    // Makes AddItem of an enclosing view list this view as one of its own entries.
    SetItemFlag(kItemFocusable, true);
}

// The array comes from realloc in AddItem, hence free; the items it points to are not released
// here.
KyMenuItemView::~KyMenuItemView() { std::free(m_focusList); }

void KyMenuItemView::Render(KyRenderer* renderer, KyRenderContext* context)
{
    // Colour 0 means no background. The rectangle is drawn before the base renders, and it extends
    // from the world position as a corner, not as its centre.
    if (m_backgroundColour != 0 && context != nullptr)
    {
        const Math::KyVector3& p = GetWorldPosition();
        const float w = GetWidth();
        const float h = GetHeight();
        const Math::KyVector2 corners[4] = {{p.x, p.y + h}, {p.x + w, p.y + h}, {p.x + w, p.y}, {p.x, p.y}};
        // The background fades and tints with whatever colour transform the
        // menu is drawn under (a menu fading out takes its rectangle with it).
        context->DrawPolygon(corners, 4, context->GetColorTransform().MultiplyRGBA32(m_backgroundColour));
    }
    KyMenuItem::Render(renderer, context);
}

int32_t KyMenuItemView::HandleMessage(KyEntityMessage& message)
{
    // Child items hear the message before the view does. Their answers are dropped, and the view
    // reports the message as handled in any case.
    for (KyDisplayNodeObject* node = GetFirstChild(); node != nullptr; node = node->GetNextSibling())
        if (KyMenuItem* child = AsItem(node))
            child->HandleMessage(message);
    KyMenuItem::HandleMessage(message);
    return kMsgResultHandled;
}

// With shared focus everyone reads slot 0. An invalid user also reads slot 0 instead of running
// outside the array, whereas StoreFocusIndex drops a write for such a user when focus is per user.
int32_t KyMenuItemView::FocusSlot(int32_t user) const { return IsPerUserFocus() && IsValidUser(user) ? user : 0; }

bool KyMenuItemView::IsEntryEnabled(int32_t index) const
{
    KyMenuItem* item = GetFocusListEntry(index);
    // A missing entry counts as disabled, so a caller may index m_focusList directly once this has
    // answered true.
    return item != nullptr && item->IsEnabled();
}

int32_t KyMenuItemView::GetFocusIndex(int32_t user) const { return m_focusIndex[FocusSlot(user)]; }

KyMenuItem* KyMenuItemView::GetFocusedItem(int32_t user) const
{
    const int32_t index = GetFocusIndex(user);
    // An entry disabled after it took the focus is no longer reported, although its index stays
    // stored.
    return IsEntryEnabled(index) ? m_focusList[index] : nullptr;
}

KyMenuItem* KyMenuItemView::GetFocusableItem(int32_t index) const
{
    return IsEntryEnabled(index) ? m_focusList[index] : nullptr;
}

int32_t KyMenuItemView::IndexOf(const KyMenuItem* item) const
{
    for (int32_t i = 0; i < m_focusCount; ++i)
        if (m_focusList[i] == item)
            return i;
    // An unlisted item answers 0, just like the first entry, so the result alone does not show
    // whether the item is listed.
    return 0;
}

void KyMenuItemView::StoreFocusIndex(int32_t user, int32_t index)
{
    if (!IsPerUserFocus())
        m_focusIndex[0] = index;
    else if (IsValidUser(user))
        m_focusIndex[user] = index;
}

// Looks from either end for an enabled entry and hands back the fallback if there is none. With
// four entries, the last one disabled, a search from the end gives 2.
int32_t KyMenuItemView::FindEnabledEntry(bool fromEnd, int32_t fallback) const
{
    for (int32_t n = 0; n < m_focusCount; ++n)
    {
        const int32_t i = fromEnd ? m_focusCount - 1 - n : n;
        if (IsEntryEnabled(i))
            return i;
    }
    return fallback;
}

void KyMenuItemView::SetFocusIndex(int32_t user, int32_t index)
{
    // The focus is taken away before the index changes, because GetFocusedItem finds the old entry
    // through that index.
    if (KyMenuItem* focused = GetFocusedItem(user))
        focused->TryRemoveFocusUser(user);
    if (IsEntryEnabled(index))
        StoreFocusIndex(user, index);
    else if (!IsEntryEnabled(GetFocusIndex(user)))
        return;
    const int32_t stored = GetFocusIndex(user);
    // Direction 1 makes an entry that is itself a view start at its first enabled entry. The
    // listeners hear the index only if the entry takes the focus.
    if (m_focusList[stored]->TryAddFocusUser(user, 1))
        m_focusListeners.Invoke(user, stored);
}

void KyMenuItemView::AddFocusUser(int32_t user, int32_t direction)
{
    if (m_focusCount == 0)
        return;
    // Direction 0 steps backwards through the list and so enters at the last enabled entry; 1
    // steps forwards and enters at the first. Any other direction keeps the index the user had
    // before.
    if (direction == 0)
        StoreFocusIndex(user, FindEnabledEntry(true, m_focusCount - 1));
    else if (direction == 1)
        StoreFocusIndex(user, FindEnabledEntry(false, 0));
    if (KyMenuItem* entry = GetFocusedItem(user))
        entry->TryAddFocusUser(user, direction);
}

void KyMenuItemView::RemoveFocusUser(int32_t user)
{
    if (KyMenuItem* focused = GetFocusedItem(user))
        focused->TryRemoveFocusUser(user);
}

bool KyMenuItemView::TryRemoveFocusUser(int32_t user)
{
    KyMenuItem* focused = GetFocusedItem(user);
    return focused != nullptr && focused->TryRemoveFocusUser(user);
}

bool KyMenuItemView::TryAddFocusUser(int32_t user, int32_t direction)
{
    AddFocusUser(user, direction);
    KyMenuItem* focused = GetFocusedItem(user);
    return focused != nullptr && focused->TryAddFocusUser(user, direction);
}

// Takes the old item as a pointer because the callers have already stored the new index, so
// GetFocusedItem would no longer find it. The edge answer is returned when there is nothing to
// move between, including a move that ended where it began.
bool KyMenuItemView::MoveFocus(int32_t user, KyMenuItem* previous, int32_t index, int32_t direction, bool edgeAnswer)
{
    KyMenuItem* next = GetFocusableItem(index);
    if (previous == nullptr || next == nullptr || next == previous)
        return edgeAnswer;
    previous->TryRemoveFocusUser(user);
    if (next->TryAddFocusUser(user, direction))
        m_focusListeners.Invoke(user, index);
    return true;
}

bool KyMenuItemView::OnNavigate(int32_t user, int32_t direction)
{
    if (!IsEnabled())
        return false;
    KyMenuItem* focused = GetFocusedItem(user);
    // The focused entry goes first, so a nested view moves within itself until it answers false;
    // only then does this view move.
    if (focused != nullptr && focused->OnNavigate(user, direction))
        return true;
    const bool edge = (m_viewFlags & kViewEdgeAnswer) != 0;
    const int32_t start = GetFocusIndex(user);
    int32_t index = start;
    // Only 0 and 1 move here. For 2 and 3 the index stays put, and MoveFocus answers with the edge
    // value.
    if (direction == 0 || direction == 1)
    {
        const int32_t step = direction == 1 ? 1 : -1;
        const bool wrap = (m_viewFlags & kViewWrap) != 0;
        int32_t i = start;
        bool found = false;
        // Takes at most one step per entry, so the loop ends even if none is enabled. With three
        // entries and 1 disabled, going forwards from 0 skips 1 and stops at 2; a further step
        // wraps to 0.
        for (int32_t n = 0; n < m_focusCount && !found; ++n)
        {
            i += step;
            if (i >= m_focusCount || i < 0)
            {
                if (!wrap)
                    return edge;
                i = i < 0 ? m_focusCount - 1 : 0;
            }
            found = IsEntryEnabled(i);
        }
        if (found)
            index = i;
    }
    StoreFocusIndex(user, index);
    return MoveFocus(user, focused, index, direction, edge);
}

void KyMenuItemView::AddItem(KyMenuItem* item)
{
    if (item == nullptr)
        return;
    // Placing comes before the extent is taken below, which reads the item's final position.
    PlaceAddedItem(item);
    item->SetPerUserFocus(IsPerUserFocus());
    if (!AddChild(item, item->GetDepth()))
        return;
    if (item->IsFocusable())
    {
        if (m_focusCount == m_focusCapacity)
        {
            const int32_t capacity = m_focusCapacity == 0 ? 8 : m_focusCapacity * 2;
            void* grown = std::realloc(m_focusList, sizeof(KyMenuItem*) * size_t(capacity));
            // A failed realloc leaves the old block valid, so list and capacity still agree. The
            // item is then a child without a focus entry.
            if (grown == nullptr)
                return;
            m_focusList = static_cast<KyMenuItem**>(grown);
            m_focusCapacity = capacity;
        }
        m_focusList[m_focusCount++] = item;
    }
    const Math::KyVector3& position = item->GetPosition();
    const float right = position.x + item->GetHalfWidth();
    const float bottom = position.y - item->GetHalfHeight();
    m_contentRight = right > m_contentRight ? right : m_contentRight;
    m_contentBottom = bottom > m_contentBottom ? bottom : m_contentBottom;
}

void KyMenuItemView::RemoveItem(KyMenuItem* item)
{
    if (item == nullptr)
        return;
    if (item->IsFocusable())
    {
        int32_t kept = 0;
        // Closes the gap in place, which keeps the navigation order of the other entries and drops
        // the item even if it was listed more than once.
        for (int32_t i = 0; i < m_focusCount; ++i)
            if (m_focusList[i] != item)
                m_focusList[kept++] = m_focusList[i];
        m_focusCount = kept;
    }
    if (item->GetParent() == this)
        RemoveChild(item);
}

// Input that goes to the user's focused item only.
#define KY_MENU_VIEW_FORWARD(Operation)                          \
    bool KyMenuItemView::Operation(int32_t user)                 \
    {                                                            \
        KyMenuItem* focused = GetFocusedItem(user);              \
        return focused != nullptr && focused->Operation(user);   \
    }
// These need only an enabled focused item and do not ask the view's own IsEnabled, unlike
// OnNavigate and the sticks. If that item is a view, it forwards again, so the call ends at the
// innermost one.
KY_MENU_VIEW_FORWARD(OnHoldSelect)
KY_MENU_VIEW_FORWARD(OnHoldSelectComplete)
KY_MENU_VIEW_FORWARD(OnHoldSelectReleased)
KY_MENU_VIEW_FORWARD(OnBack)
KY_MENU_VIEW_FORWARD(OnHoldBackComplete)
KY_MENU_VIEW_FORWARD(OnHoldBackReleased)
KY_MENU_VIEW_FORWARD(OnRPadLeft)
KY_MENU_VIEW_FORWARD(OnHoldRPadLeftComplete)
KY_MENU_VIEW_FORWARD(OnHoldRPadLeftReleased)
KY_MENU_VIEW_FORWARD(OnRPadUp)
KY_MENU_VIEW_FORWARD(OnHoldRPadUpComplete)
KY_MENU_VIEW_FORWARD(OnHoldRPadUpReleased)
KY_MENU_VIEW_FORWARD(OnLeftBumper)
KY_MENU_VIEW_FORWARD(OnRightBumper)
KY_MENU_VIEW_FORWARD(OnHoldLeftBumperComplete)
KY_MENU_VIEW_FORWARD(OnHoldRightBumperComplete)
KY_MENU_VIEW_FORWARD(OnHoldLeftBumperReleased)
KY_MENU_VIEW_FORWARD(OnHoldRightBumperReleased)
KY_MENU_VIEW_FORWARD(OnRightTrigger)
KY_MENU_VIEW_FORWARD(OnLeftTrigger)
KY_MENU_VIEW_FORWARD(OnView)
KY_MENU_VIEW_FORWARD(OnDelete)
KY_MENU_VIEW_FORWARD(OnRename)
#undef KY_MENU_VIEW_FORWARD

bool KyMenuItemView::OnRemoteCustomInput(int32_t user, const uint8_t* data)
{
    KyMenuItem* focused = GetFocusedItem(user);
    return focused != nullptr && focused->OnRemoteCustomInput(user, data);
}

bool KyMenuItemView::OnNextWidget(int32_t user)
{
    KyMenuItem* focused = GetFocusedItem(user);
    return focused != nullptr && focused->OnNextWidget(user);
}

// Goes to the base and not to the focused item, unlike the operations above.
bool KyMenuItemView::OnPassThroughInput(int32_t user) { return KyMenuItem::OnPassThroughInput(user); }

bool KyMenuItemView::OnAcceptSelection(int32_t user)
{
    KyMenuItem* focused = GetFocusedItem(user);
    if (focused == nullptr)
        return false;
    const bool handled = focused->OnAcceptSelection(user);
    // The listeners hear of the accept whether or not the item handled it. The index is read after
    // the item has acted, so if its handler moved the focus they get the new one.
    m_acceptListeners.Invoke(user, GetFocusIndex(user));
    return handled;
}

bool KyMenuItemView::OnLeftStick(int32_t user, const float* xy)
{
    KyMenuItem* focused = IsEnabled() ? GetFocusedItem(user) : nullptr;
    return focused != nullptr && focused->OnLeftStick(user, xy);
}

bool KyMenuItemView::OnRightStick(int32_t user, const float* xy)
{
    KyMenuItem* focused = IsEnabled() ? GetFocusedItem(user) : nullptr;
    return focused != nullptr && focused->OnRightStick(user, xy);
}

bool KyMenuItemView::OnScroll(int32_t user, float amount)
{
    KyMenuItem* focused = GetFocusedItem(user);
    return focused != nullptr && focused->OnScroll(user, amount);
}

// Pointer and gestures: the focused item only when the view asks for it, else every visible child.
#define KY_MENU_VIEW_POINTER(Operation, ArgType)                                   \
    bool KyMenuItemView::Operation(int32_t user, ArgType argument)                 \
    {                                                                              \
        KyMenuItem* focused = GetFocusedItem(user);                                \
        if ((m_viewFlags & kViewPointerToFocused) != 0 && focused != nullptr)      \
            return focused->Operation(user, argument);                             \
        return KyMenuItem::Operation(user, argument);                              \
    }
// The flag alone does not shut out the other children: without an enabled focused item the base
// handling still runs.
KY_MENU_VIEW_POINTER(OnGestureTapLeft, const KyInputEvent&)
KY_MENU_VIEW_POINTER(OnGestureTapMiddle, const KyInputEvent&)
KY_MENU_VIEW_POINTER(OnGestureTapRight, const KyInputEvent&)
KY_MENU_VIEW_POINTER(OnGestureTap2, const KyInputEvent&)
KY_MENU_VIEW_POINTER(OnGestureType6, const KyInputEvent&)
KY_MENU_VIEW_POINTER(OnGestureType4, const KyInputEvent&)
KY_MENU_VIEW_POINTER(OnGestureLongPress, const KyInputEvent&)
KY_MENU_VIEW_POINTER(OnGestureMove, const KyInputEvent&)
KY_MENU_VIEW_POINTER(OnPointer, const KyMenuPointerState&)
#undef KY_MENU_VIEW_POINTER

template <class Match, class Recurse>
void KyMenuItemView::FocusMatching(int32_t user, Match match, Recurse recurse)
{
    // Each child loses the user's focus before it is tested, so a match made earlier in the walk
    // is not undone by later siblings. If two enabled, listed children match, the later one ends
    // up with the focus, since SetFocusIndex takes it from the earlier.
    StoreFocusIndex(user, 0);
    for (KyDisplayNodeObject* node = GetFirstChild(); node != nullptr; node = node->GetNextSibling())
    {
        KyMenuItem* child = AsItem(node);
        if (child == nullptr)
            continue;
        child->TryRemoveFocusUser(user);
        if (match(child))
            SetFocusIndex(user, IndexOf(child));
        recurse(child);
    }
    // A view is normally not in its own list, so IndexOf gives 0 and its first entry is focused if
    // enabled. This matters for a matched child view: the recursion has just cleared the focus
    // inside it, and this step restores it.
    if (match(this))
        SetFocusIndex(user, IndexOf(this));
}

void KyMenuItemView::FocusItemByName(const char* name, int32_t user)
{
    FocusMatching(
        user, [name](const KyMenuItem* item) { return KyMenuItemViewNameEquals(item, name); },
        [name, user](KyMenuItem* child) { child->FocusItemByName(name, user); });
}

void KyMenuItemView::FocusItem(KyMenuItem* item, int32_t user)
{
    FocusMatching(
        user, [item](const KyMenuItem* other) { return other == item; },
        [item, user](KyMenuItem* child) { child->FocusItem(item, user); });
}

// Brings the present children in line; items added later get the setting from AddItem.
void KyMenuItemView::SetPerUserFocus(bool perUser)
{
    KyMenuItem::SetPerUserFocus(perUser);
    for (KyDisplayNodeObject* node = GetFirstChild(); node != nullptr; node = node->GetNextSibling())
        if (KyMenuItem* child = AsItem(node))
            child->SetPerUserFocus(perUser);
}

KyMenuItem* KyMenuItemView::FindItemByName(const char* name)
{
    // Searches depth first in child order and returns the first match. The view's own name is
    // tested last, so a child of the same name is preferred.
    for (KyDisplayNodeObject* node = GetFirstChild(); node != nullptr; node = node->GetNextSibling())
    {
        KyMenuItem* child = AsItem(node);
        if (child == nullptr)
            continue;
        if (KyMenuItemViewNameEquals(child, name))
            return child;
        if (KyMenuItem* found = child->FindItemByName(name))
            return found;
    }
    return KyMenuItemViewNameEquals(this, name) ? this : nullptr;
}

KyMenuItem* KyMenuItemView::FindMessageItem(const uint8_t* body, const char* function)
{
    char view[KyMenuMessages::kNameSize];
    char itemName[KyMenuMessages::kNameSize];
    // The view name serves only the log line; the search uses the item name alone, starting from
    // this view.
    KyMenuMessages::ReadName(body, view);
    KyMenuMessages::ReadName(body + KyMenuMessages::kInteractionItemOffset, itemName);
    KyMenuItem* item = FindItemByName(itemName);
    if (item == nullptr)
        KyLog(kLogError, g_logChannelDefault, function, "Could not find menu item \"%s\" in menu \"%s\"", itemName,
              view);
    return item;
}

bool KyMenuItemView::OnMenuItemInteraction(int32_t user, const uint8_t* body)
{
    KyMenuItem* item = FindMessageItem(body, "KyMenuItemView::OnMenuItemInteraction");
    // The named item gets the call directly, whether or not it holds the user's focus here.
    return item != nullptr && KyMenuItemViewReplay(item, user, body[KyMenuMessages::kInteractionKindOffset],
                                                   body[KyMenuMessages::kInteractionArgumentOffset],
                                                   body + KyMenuMessages::kInteractionDataOffset);
}

bool KyMenuItemView::OnMenuItemChangeTo(int32_t user, const uint8_t* body)
{
    if (KyMenuItem* item = FindMessageItem(body, "KyMenuItemView::OnMenuItemChangeTo"))
        item->OnChangeTo(user, body + KyMenuMessages::kChangeDataOffset);
    // The answer is false even when the item was found and took the change.
    return false;
}

void KyMenuItemView::OnMenuEnter(KyGameUserManagerBase* users)
{
    for (int32_t user = 0; user < kMaxUsers; ++user)
    {
        // With per-user focus, a user who has a peer id and is not local keeps the stored index.
        // Every other slot goes back to 0.
        if (IsPerUserFocus() && users != nullptr)
        {
            const KyGameUserBase* gameUser = users->GetActiveGameUser(user);
            if (gameUser != nullptr && gameUser->GetPeerId() != nullptr && !gameUser->IsNetPlayerLocal())
                continue;
        }
        // Only the stored number changes: no item gains or loses the focus here, and no listener
        // is called.
        m_focusIndex[user] = 0;
    }
}

bool KyMenuItemView::IsEnabled()
{
    if (!HasItemFlag(kItemEnabled))
        return false;
    // A view without an enabled entry counts as disabled, and so does an empty one. An enclosing
    // view therefore skips it when navigating, and becomes enabled again with its first usable
    // entry.
    for (int32_t i = 0; i < m_focusCount; ++i)
        if (IsEntryEnabled(i))
            return true;
    return false;
}

void KyMenuItemView::ClearChildItems()
{
    // The list is emptied before the base clears the children, so it holds no entry for a child
    // that is gone. The array is kept for reuse.
    m_focusCount = 0;
    KyMenuItem::ClearChildItems();
}

KyMenuBase* KyMenuItemView::GetMenu() { return m_menu; }

bool KyMenuItemView::SendFocusToPeers(KyGameUserManagerBase* users, IKyMenuSessionLink* link)
{
    bool sent = KyMenuItem::SendFocusToPeers(users, link);
    for (KyDisplayNodeObject* node = GetFirstChild(); node != nullptr; node = node->GetNextSibling())
        if (KyMenuItem* child = AsItem(node))
            sent = child->SendFocusToPeers(users, link) || sent;
    return sent;
}

// ---------------------------------------------------------------------------

KyMenuItemViewGrid::KyMenuItemViewGrid(float width, float height) : KyMenuItemView(width, height)
{
    SetViewFlag(kViewWrap, true);
}

void KyMenuItemViewGrid::PlaceAddedItem(KyMenuItem* item)
{
    if ((m_viewFlags & kViewAutoLayout) == 0)
        return;
    const Math::KyVector3& position = item->GetPosition();
    if (m_layout == kLayoutColumn)
    {
        // The item's own position acts as an offset from the cursor. With cursor 0, half height 20
        // and gap 10 the first item lands at y 20 and the cursor at 50, so a second one like it
        // lands at 70.
        const float half = item->GetHalfHeight();
        const float y = m_cursorY + position.y + half;
        item->SetPosition(GetWidth() * 0.5f + position.x, y);
        m_lastY = y;
        m_cursorY = y + m_gapY + half;
    }
    else if (m_layout == kLayoutRow)
    {
        // A row ignores the item's own position and centres it vertically. Two items 100 wide with
        // a gap of 10 get x 50 and 160.
        item->SetPosition(m_cursorX + item->GetHalfWidth(), GetHeight() * 0.5f);
        m_cursorX += m_gapX;
        m_cursorX += item->GetWidth();
    }
    else if (m_layout == kLayoutGrid)
    {
        // Zero columns count as one, which keeps the modulo and the division below valid.
        const uint32_t columns = m_columns > 0 ? m_columns : 1;
        const uint32_t column = m_placed % columns;
        const uint32_t row = m_placed / columns;
        // Here the gaps are the distance from one cell to the next, not the space between items.
        // With three columns the fifth item, m_placed 4, goes to column 1, row 1.
        item->SetPosition(m_originX + float(column) * m_gapX, m_originY + float(row) * m_gapY);
        ++m_placed;
    }
}

void KyMenuItemViewGrid::AddFocusUser(int32_t user, int32_t direction)
{
    if (m_layout != kLayoutRow)
    {
        KyMenuItemView::AddFocusUser(user, direction);
        return;
    }
    if (m_focusCount == 0)
        return;
    // Direction 2 steps backwards in a row, so it enters at the last enabled entry. All others
    // enter at the first, and the earlier index is not kept.
    StoreFocusIndex(user, direction == 2 ? FindEnabledEntry(true, m_focusCount - 1) : FindEnabledEntry(false, 0));
    if (KyMenuItem* entry = GetFocusedItem(user))
        entry->TryAddFocusUser(user, direction);
}

bool KyMenuItemViewGrid::OnNavigate(int32_t user, int32_t direction)
{
    if (m_layout == kLayoutRow)
        return NavigateRow(user, direction);
    if (m_layout == kLayoutGrid)
        return NavigateGrid(user, direction);
    return KyMenuItemView::OnNavigate(user, direction);
}

bool KyMenuItemViewGrid::NavigateRow(int32_t user, int32_t direction)
{
    if (m_focusCount < 1)
        return false;
    KyMenuItem* focused = GetFocusedItem(user);
    if (focused != nullptr && focused->OnNavigate(user, direction))
        return true;
    // A row does not move for 0 and 1, so they get the edge answer.
    if (direction != 2 && direction != 3)
        return (m_viewFlags & kViewEdgeAnswer) != 0;
    const bool wrap = (m_viewFlags & kViewWrap) != 0;
    const int32_t step = direction == 3 ? 1 : -1;
    const int32_t start = GetFocusIndex(user);
    int32_t i = start;
    int32_t index = start;
    for (int32_t n = 0; n < m_focusCount; ++n)
    {
        i += step;
        if (i >= m_focusCount || i < 0)
        {
            if (!wrap)
                return false;
            i = i < 0 ? m_focusCount - 1 : 0;
        }
        if (IsEntryEnabled(i))
        {
            index = i;
            break;
        }
    }
    StoreFocusIndex(user, index);
    return MoveFocus(user, focused, index, direction, false);
}

bool KyMenuItemViewGrid::NavigateGrid(int32_t user, int32_t direction)
{
    if (m_focusCount < 1)
        return false;
    KyMenuItem* focused = GetFocusedItem(user);
    if (focused != nullptr && focused->OnNavigate(user, direction))
        return true;
    const bool wrap = (m_viewFlags & kViewWrap) != 0;
    const bool edge = (m_viewFlags & kViewEdgeAnswer) != 0;
    // Entries lie row by row in the focus list, so moving by c changes the row and moving by 1 the
    // column.
    const int32_t c = int32_t(m_columns > 0 ? m_columns : 1);
    const int32_t r = int32_t(m_rows > 0 ? m_rows : 1);
    const int32_t count = m_focusCount;
    const int32_t a = GetFocusIndex(user);
    int32_t index = a;
    if (direction >= 0 && direction <= 3)
    {
        // Each step repeats over disabled entries until it comes back to a.
        for (int32_t guard = 0; guard <= count + c * r; ++guard)
        {
            switch (direction)
            {
            case 0:
                if (index < c)
                {
                    if (!wrap)
                        return edge;
                    // Wraps to the last row of the same column: with 3 columns and 3 rows, entry 2
                    // goes to 8.
                    index += c * (r - 1);
                }
                else
                    index -= c;
                break;
            case 1:
                index += c;
                if (index >= count)
                {
                    if (!wrap)
                        return edge;
                    // Wraps to the top of the same column: with 3 columns and 9 entries, entry 7
                    // steps to 10 and lands on 1.
                    index %= c;
                }
                break;
            case 2:
                // Sideways moves follow the flat list, so with 3 columns entry 3 goes to 2, the
                // end of the row before. Wrapping applies only at the ends of the list.
                if (--index < 0)
                {
                    if (!wrap)
                        return edge;
                    index = count - 1;
                }
                break;
            default:
                if (++index >= count)
                {
                    if (!wrap)
                        return edge;
                    index = 0;
                }
                break;
            }
            if (IsEntryEnabled(index) || index == a)
                break;
        }
    }
    // If the steps found no enabled entry, the first enabled one among the grid's c * r cells is
    // taken.
    if (!IsEntryEnabled(index))
    {
        for (int32_t i = 0; i < c * r; ++i)
        {
            if (IsEntryEnabled(i))
            {
                index = i;
                break;
            }
        }
    }
    StoreFocusIndex(user, index);
    // A search that came back to its start has the same item as old and new, so the answer is
    // false.
    return MoveFocus(user, focused, index, direction, false);
}

void KyMenuItemViewGrid::OnMenuEnter(KyGameUserManagerBase* users)
{
    KyMenuItemView::OnMenuEnter(users);
    // Items added in grid layout from now on fill the cells from the first again; those already
    // placed do not move.
    m_placed = 0;
}

void KyMenuItemViewGrid::ClearChildItems()
{
    KyMenuItemView::ClearChildItems();
    m_lastY = 0.0f;
    m_cursorY = 0.0f;
    m_cursorX = 0.0f;
}

void KyMenuItemViewGrid::AddSpacing(float amount)
{
    if ((m_viewFlags & kViewAutoLayout) != 0)
        m_cursorY += amount;
}

void KyMenuItemViewGrid::CenterContentVertically()
{
    // Content taller than the view keeps its place.
    if (GetHeight() < m_cursorY)
        return;
    const Math::KyVector3& position = GetPosition();
    // m_lastY is the centre of the last column item: with height 400 and m_lastY 220, y becomes
    // 90. The old y is not used, so calling this twice gives the same place.
    SetPosition(position.x, GetHeight() * 0.5f - m_lastY * 0.5f);
}
