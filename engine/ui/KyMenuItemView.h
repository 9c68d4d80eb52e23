#pragma once

#include <cstdint>

#include "engine/ui/KyMenuItem.h"
#include "engine/ui/KyMenuListenerList.h"

class KyMenuBase;

// The container item that holds a menu's focusable items and moves each
// user's focus between them: an ordered focus list of its focusable child
// items (not owned; they are also its display children) and, per user, the
// index of the focused entry. Every menu input of a user goes to that user's
// focused item; the view replays the items' peer messages, may draw a
// background rectangle and tells listeners when a user's focus moves or an
// accept happens. Every menu's root item is a view.
class KyMenuItemView : public KyMenuItem
{
public:
    // View flags.
    static constexpr uint8_t kViewWrap = 0x02;
    static constexpr uint8_t kViewAutoLayout = 0x04;
    static constexpr uint8_t kViewEdgeAnswer = 0x08;
    static constexpr uint8_t kViewPointerToFocused = 0x10;

    KyMenuItemView(float width, float height);
    ~KyMenuItemView() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    int32_t HandleMessage(KyEntityMessage& message) override;

    bool OnGestureTapLeft(int32_t user, const KyInputEvent& event) override;
    bool OnGestureTapMiddle(int32_t user, const KyInputEvent& event) override;
    bool OnGestureTapRight(int32_t user, const KyInputEvent& event) override;
    bool OnGestureTap2(int32_t user, const KyInputEvent& event) override;
    bool OnGestureType6(int32_t user, const KyInputEvent& event) override;
    bool OnGestureType4(int32_t user, const KyInputEvent& event) override;
    bool OnGestureLongPress(int32_t user, const KyInputEvent& event) override;
    bool OnGestureMove(int32_t user, const KyInputEvent& event) override;
    bool OnPointer(int32_t user, const KyMenuPointerState& pointer) override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnHoldSelect(int32_t user) override;
    bool OnHoldSelectComplete(int32_t user) override;
    bool OnHoldSelectReleased(int32_t user) override;
    bool OnBack(int32_t user) override;
    bool OnHoldBackComplete(int32_t user) override;
    bool OnHoldBackReleased(int32_t user) override;
    void AddFocusUser(int32_t user, int32_t direction) override;
    void RemoveFocusUser(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    bool OnLeftStick(int32_t user, const float* xy) override;
    bool OnRightStick(int32_t user, const float* xy) override;
    bool OnRPadLeft(int32_t user) override;
    bool OnHoldRPadLeftComplete(int32_t user) override;
    bool OnHoldRPadLeftReleased(int32_t user) override;
    bool OnRPadUp(int32_t user) override;
    bool OnHoldRPadUpComplete(int32_t user) override;
    bool OnHoldRPadUpReleased(int32_t user) override;
    bool OnLeftBumper(int32_t user) override;
    bool OnRightBumper(int32_t user) override;
    bool OnHoldLeftBumperComplete(int32_t user) override;
    bool OnHoldRightBumperComplete(int32_t user) override;
    bool OnHoldLeftBumperReleased(int32_t user) override;
    bool OnHoldRightBumperReleased(int32_t user) override;
    bool OnRightTrigger(int32_t user) override;
    bool OnLeftTrigger(int32_t user) override;
    bool OnView(int32_t user) override;
    bool OnDelete(int32_t user) override;
    bool OnRename(int32_t user) override;
    bool OnScroll(int32_t user, float amount) override;
    bool OnNextWidget(int32_t user) override;
    bool OnPassThroughInput(int32_t user) override;
    bool OnRemoteCustomInput(int32_t user, const uint8_t* data) override;
    void FocusItemByName(const char* name, int32_t user) override;
    void FocusItem(KyMenuItem* item, int32_t user) override;
    void SetPerUserFocus(bool perUser) override;
    KyMenuItem* FindItemByName(const char* name) override;
    bool TryRemoveFocusUser(int32_t user) override;
    bool TryAddFocusUser(int32_t user, int32_t direction) override;
    bool OnMenuItemInteraction(int32_t user, const uint8_t* body) override;
    bool OnMenuItemChangeTo(int32_t user, const uint8_t* body) override;
    void OnMenuEnter(KyGameUserManagerBase* users) override;
    bool IsEnabled() override;
    // Also empties the focus list, which would otherwise point at destroyed items.
    void ClearChildItems() override;
    KyMenuBase* GetMenu() override;
    bool SendFocusToPeers(KyGameUserManagerBase* users, IKyMenuSessionLink* link) override;

    // Adds the item as a display child (and to the focus list when focusable).
    virtual void AddItem(KyMenuItem* item);
    // Takes the item off the focus list and the display children; focus
    // indices are not corrected.
    virtual void RemoveItem(KyMenuItem* item);

    int32_t GetFocusIndex(int32_t user) const;
    KyMenuItem* GetFocusedItem(int32_t user) const;
    KyMenuItem* GetFocusableItem(int32_t index) const;
    int32_t IndexOf(const KyMenuItem* item) const;
    void StoreFocusIndex(int32_t user, int32_t index);
    void SetFocusIndex(int32_t user, int32_t index);
    int32_t GetFocusListCount() const { return m_focusCount; }
    KyMenuItem* GetFocusListEntry(int32_t index) const
    {
        return index >= 0 && index < m_focusCount ? m_focusList[index] : nullptr;
    }

    void SetMenu(KyMenuBase* menu) { m_menu = menu; }
    uint8_t GetViewFlags() const { return m_viewFlags; }
    void SetViewFlag(uint8_t flag, bool set)
    {
        m_viewFlags = static_cast<uint8_t>(set ? (m_viewFlags | flag) : (m_viewFlags & ~flag));
    }
    void SetBackgroundColour(uint32_t rgba) { m_backgroundColour = rgba; }
    float GetContentRight() const { return m_contentRight; }
    float GetContentBottom() const { return m_contentBottom; }

    // (user, focus index) after an accept went to the focused item.
    KyMenuListenerList<int32_t, int32_t>& GetAcceptListeners() { return m_acceptListeners; }
    // (user, new focus index) after a user's focus moved to another item.
    KyMenuListenerList<int32_t, int32_t>& GetFocusListeners() { return m_focusListeners; }

protected:
    // The user's index into m_focusIndex (0 in shared mode and for users outside 0-9).
    int32_t FocusSlot(int32_t user) const;
    bool IsEntryEnabled(int32_t index) const;
    // Moves the user's focus from the previous item to the entry at index (already stored).
    bool MoveFocus(int32_t user, KyMenuItem* previous, int32_t index, int32_t direction, bool edgeAnswer);
    // Places the item before it is added; grids lay items out here.
    virtual void PlaceAddedItem(KyMenuItem*) {}
    // Focus for the user on the child (or this view) that matches, asking every child to do the same.
    template <class Match, class Recurse>
    void FocusMatching(int32_t user, Match match, Recurse recurse);
    // The item a received message 5 or 6 names (names cut to their fields); logged when missing.
    KyMenuItem* FindMessageItem(const uint8_t* body, const char* function);
    // The first (forward) or last enabled entry; fallback when none is.
    int32_t FindEnabledEntry(bool fromEnd, int32_t fallback) const;

    KyMenuListenerList<int32_t, int32_t> m_acceptListeners;
    KyMenuListenerList<int32_t, int32_t> m_focusListeners;
    KyMenuBase* m_menu = nullptr;
    KyMenuItem** m_focusList = nullptr;
    int32_t m_focusCount = 0;
    int32_t m_focusCapacity = 0;
    float m_contentRight = 0.0f;
    float m_contentBottom = 0.0f;
    int32_t m_focusIndex[kMaxUsers] = {};
    uint32_t m_backgroundColour = 0;
    uint8_t m_viewFlags = kViewAutoLayout;
};

// A view that places the items added to it: in a column (centred, downwards
// from the cursor), a row (rightwards from the cursor) or a grid of cells,
// and moves focus in two dimensions in a grid.
class KyMenuItemViewGrid : public KyMenuItemView
{
public:
    enum Layout : int32_t
    {
        kLayoutColumn = 0,
        kLayoutRow = 1,
        kLayoutGrid = 2,
    };

    KyMenuItemViewGrid(float width, float height);

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    void AddFocusUser(int32_t user, int32_t direction) override;
    bool OnNavigate(int32_t user, int32_t direction) override;
    void OnMenuEnter(KyGameUserManagerBase* users) override;
    void ClearChildItems() override;

    void AddSpacing(float amount);
    void CenterContentVertically();

    float m_lastY = 0.0f;
    float m_gapX = 0.0f;
    float m_gapY = 3.0f;
    float m_cursorY = 5.0f;
    float m_cursorX = 20.0f;
    float m_originX = 0.0f;
    float m_originY = 0.0f;
    uint32_t m_columns = 1;
    uint32_t m_rows = 1;
    uint32_t m_placed = 0;
    int32_t m_layout = kLayoutColumn;

protected:
    void PlaceAddedItem(KyMenuItem* item) override;
    bool NavigateRow(int32_t user, int32_t direction);
    bool NavigateGrid(int32_t user, int32_t direction);
};
