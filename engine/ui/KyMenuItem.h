#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/entity/KyEntity.h"

class KyActionsManager;
class KyGameUserManagerBase;
class KyMenuBase;
class KyMenuItemView;
class IKyMenuSessionLink;
struct KyInputEvent;
struct KyMenuPointerState;

// The base of every widget of every menu. An item is an entity (a display
// node with a name); its child items are its display children that are items
// themselves. On top of the entity it keeps an enabled flag, a focus model for
// up to ten users (one shared flag, or one entry per user), pointer hit tests,
// one virtual operation per menu input (false: not handled), pass-through of
// pointer input to its children, a runner of named tweening actions, and the
// messages that tell the peers of a session what a local user did on it.
//
// User indices are 0-9; any other index (-1 included) never touches a
// per-user entry, it only sets and clears the shared focused flag.
// Directions: 0 up, 1 down, 2 left, 3 right. Game thread only.
class KyMenuItem : public KyEntity
{
public:
    static constexpr int32_t kMaxUsers = 10;
    // Pass-through offers input to at most this many children.
    static constexpr int32_t kMaxPassThroughChildren = 32;

    // Item flags.
    static constexpr uint8_t kItemEnabled = 0x01;
    static constexpr uint8_t kItemFocusable = 0x02;
    static constexpr uint8_t kItemFocused = 0x04;
    static constexpr uint8_t kItemPerUserFocus = 0x08;
    static constexpr uint8_t kItemFocusPerUserEvents = 0x10;
    static constexpr uint8_t kItemPointerSelectable = 0x40;

    // Kinds of an item interaction (session message 5) and of a relayed menu input (message 4).
    enum InteractionKind : uint8_t
    {
        kInteractAccept = 0,
        kInteractHoldSelectComplete = 1,
        kInteractBack = 2,
        kInteractLeftTrigger = 3,
        kInteractRightTrigger = 4,
        kInteractLeftBumper = 5,
        kInteractRightBumper = 6,
        kInteractRPadUp = 7,
        kInteractRPadLeft = 8,
        kInteractRPadRight = 9,
        kInteractNavigate = 10,
        kInteractCustom = 11,
    };

    KyMenuItem();
    ~KyMenuItem() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // The entity's tick, then (while the node is active) the running action.
    void Tick(float dt) override;
    // Destroys the child items, leaves the parent, then the entity's Destroy.
    void Destroy() override;

    // Gestures and the pointer: offered to the visible children.
    virtual bool OnGestureTapLeft(int32_t user, const KyInputEvent& event);
    virtual bool OnGestureTapMiddle(int32_t user, const KyInputEvent& event);
    virtual bool OnGestureTapRight(int32_t user, const KyInputEvent& event);
    virtual bool OnGestureTap2(int32_t user, const KyInputEvent& event);
    virtual bool OnGestureType6(int32_t user, const KyInputEvent& event);
    virtual bool OnGestureType4(int32_t user, const KyInputEvent& event);
    virtual bool OnGestureLongPress(int32_t user, const KyInputEvent& event);
    virtual bool OnGestureMove(int32_t user, const KyInputEvent& event);
    // Screen coordinates: true when the point lies over a pointer-selectable
    // enabled item of this subtree.
    virtual bool HitTestPointer(const Math::KyVector2& point);

    virtual bool OnAcceptSelection(int32_t user);
    virtual bool OnHoldSelect(int32_t user);
    virtual bool OnHoldSelectComplete(int32_t user);
    virtual bool OnHoldSelectReleased(int32_t user);
    virtual bool OnBack(int32_t user);
    virtual bool OnHoldBackComplete(int32_t user);
    virtual bool OnHoldBackReleased(int32_t user);
    // The reactions to a user's focus arriving and leaving.
    virtual void AddFocusUser(int32_t user, int32_t direction);
    virtual void RemoveFocusUser(int32_t user);
    virtual bool OnNavigate(int32_t user, int32_t direction);
    // The change replayed from session message 6 (64 bytes of data).
    virtual bool OnChangeTo(int32_t user, const uint8_t* data);
    virtual bool OnLeftStick(int32_t user, const float* xy);
    virtual bool OnRightStick(int32_t user, const float* xy);
    virtual bool OnDirectionMask(int32_t user, uint32_t mask);
    virtual bool OnRPadLeft(int32_t user);
    virtual bool OnHoldRPadLeftComplete(int32_t user);
    virtual bool OnHoldRPadLeftReleased(int32_t user);
    virtual bool OnRPadRight(int32_t user);
    virtual bool OnRPadUp(int32_t user);
    virtual bool OnHoldRPadUpComplete(int32_t user);
    virtual bool OnHoldRPadUpReleased(int32_t user);
    virtual bool OnLeftBumper(int32_t user);
    virtual bool OnRightBumper(int32_t user);
    virtual bool OnHoldLeftBumperComplete(int32_t user);
    virtual bool OnHoldRightBumperComplete(int32_t user);
    virtual bool OnHoldLeftBumperReleased(int32_t user);
    virtual bool OnHoldRightBumperReleased(int32_t user);
    virtual bool OnHoldLeftMouseButtonComplete(int32_t user);
    virtual bool OnHoldLeftMouseButtonReleased(int32_t user);
    virtual bool OnRightTrigger(int32_t user);
    virtual bool OnLeftTrigger(int32_t user);
    virtual bool OnView(int32_t user);
    virtual bool OnDelete(int32_t user);
    virtual bool OnRename(int32_t user);
    virtual bool OnScroll(int32_t user, float amount);
    virtual bool OnPointer(int32_t user, const KyMenuPointerState& pointer);
    virtual bool OnNextWidget(int32_t user);
    virtual bool OnPassThroughInput(int32_t user);
    // Kind 11 of message 5: data is the message's 8-byte data field.
    virtual bool OnRemoteCustomInput(int32_t user, const uint8_t* data);
    // Views move the user's focus to the item; plain items do nothing.
    virtual void FocusItemByName(const char* name, int32_t user);
    virtual void FocusItem(KyMenuItem* item, int32_t user);
    virtual void SetPerUserFocus(bool perUser);
    // Views search their subtree; plain items answer null.
    virtual KyMenuItem* FindItemByName(const char* name);
    // The only ways focus is given and taken; true when the reaction ran.
    virtual bool TryRemoveFocusUser(int32_t user);
    virtual bool TryAddFocusUser(int32_t user, int32_t direction);
    // Replays of session messages 5 and 6 (bodies without the header); views replay them.
    virtual bool OnMenuItemInteraction(int32_t user, const uint8_t* body);
    virtual bool OnMenuItemChangeTo(int32_t user, const uint8_t* body);
    // The menu was entered: focus of local users is reset.
    virtual void OnMenuEnter(KyGameUserManagerBase* users);
    // Menu coordinates; edges inclusive.
    virtual bool ContainsPoint(const Math::KyVector2& point);
    // Centred on the world position, half the node's size each way.
    virtual bool GetBounds(KyBounds2D& out);
    virtual bool IsEnabled();
    virtual void ClearChildItems();
    virtual void SetEnabled(bool enabled);
    virtual float GetHalfWidth();
    virtual float GetHalfHeight();
    // The menu of the outermost view among the ancestors (a view: its own).
    virtual KyMenuBase* GetMenu();
    // Message 9 for every local user whose focus lies on the item.
    virtual bool SendFocusToPeers(KyGameUserManagerBase* users, IKyMenuSessionLink* link);
    virtual void OnEnabledChanged(bool enabled);

    // Message 5 for the item: nothing unless a session runs, the item has a
    // name and the user is an active user with a local network player.
    bool SendInteractionToPeers(int32_t user, uint8_t kind, uint8_t argument, const uint32_t* data);
    // Message 9 for one user, under the same conditions.
    bool SendFocusMessage(int32_t user);
    // The smallest user whose focus entry is set, or -1.
    int32_t GetFirstFocusUser() const;
    bool IsFocusedBy(int32_t user) const;
    // OnMenuEnter on this item, then on each direct child item.
    void OnMenuEnterRecursive(KyGameUserManagerBase* users);
    Math::KyVector2 GetWorldPosition2D();

    uint8_t GetItemFlags() const { return m_itemFlags; }
    bool HasItemFlag(uint8_t flag) const { return (m_itemFlags & flag) != 0; }
    void SetItemFlag(uint8_t flag, bool set)
    {
        m_itemFlags = static_cast<uint8_t>(set ? (m_itemFlags | flag) : (m_itemFlags & ~flag));
    }
    bool IsFocusable() const { return HasItemFlag(kItemFocusable); }
    bool IsFocused() const { return HasItemFlag(kItemFocused); }
    bool IsPerUserFocus() const { return HasItemFlag(kItemPerUserFocus); }
    int32_t GetItemSerial() const { return m_itemSerial; }
    KyActionsManager& GetActions() { return *m_actions; }

    // Node as a menu item or a view (by the type record chain); null otherwise.
    static KyMenuItem* AsItem(KyDisplayNodeObject* node);
    static KyMenuItemView* AsView(KyDisplayNodeObject* node);
    static bool IsValidUser(int32_t user) { return user >= 0 && user < kMaxUsers; }

protected:
    // The child items, at most kMaxPassThroughChildren, those the user's focus
    // lies on first (stable); answers the count.
    int32_t CollectChildren(int32_t user, KyMenuItem** out);
    // Offers an operation to the visible collected children until one takes it.
    template <class Call>
    bool PassThrough(int32_t user, Call call)
    {
        KyMenuItem* children[kMaxPassThroughChildren];
        const int32_t count = CollectChildren(user, children);
        for (int32_t i = 0; i < count; ++i)
            if (children[i]->IsVisible() && call(children[i]))
                return true;
        return false;
    }
    // Sets or clears the user's focus entry (valid users only) and the focused flag.
    void SetFocusEntry(int32_t user, bool focused);

    KyActionsManager* m_actions;
    int32_t m_itemSerial;
    uint8_t m_focusEntries[kMaxUsers];
    uint8_t m_itemFlags;
};
