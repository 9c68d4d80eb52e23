#pragma once

#include <cstdint>

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/IBaseState.h"

class IKyMenuSessionLink;
class KyGameUserManagerBase;
class KyInputDevice;
class KyMenuItem;
class KyMenuItemView;
struct KyInputEvent;
struct KyMenuPointerState;
namespace Math
{
class KyVector2;
}

// The base of every menu: a named state in one of the menu manager's layers
// that owns a root view holding its widgets, declares which input drives it
// (its input mode), keeps one input-enabled flag per user and has one
// operation per menu input. The base forwards nearly every input to the root
// view, so a menu of plain items needs no overrides. It also tells the peers
// of a session when its local users gain or lose input (messages 7 and 8),
// relays and replays menu input (message 4). Game thread only.
class KyMenuBase : public IBaseState
{
public:
    static constexpr int32_t kMaxUsers = 10;

    // Which pad drives the menu (the menu manager applies it).
    enum InputMode : int32_t
    {
        kInputControllingUser = 1,  // the controlling user's menu pad
        kInputEveryUser = 2,        // every present user's pad in turn
        kInputSharedDevices = 3,    // the manager's shared pad; user 0
        kInputOwnerUser = 4,        // the pad of the local user in the owner slot
        kInputOneDevice = 5,        // the manager's pad fed from the menu's device; user 0
    };

    // State flags.
    static constexpr uint8_t kStateEntered = 0x01;
    static constexpr uint8_t kStateActive = 0x02;
    static constexpr uint8_t kStateExitDone = 0x04;
    static constexpr uint8_t kStateExiting = 0x08;
    static constexpr uint8_t kStateFocusOnEnter = 0x10;
    static constexpr uint8_t kStateSuspended = 0x20;
    static constexpr uint8_t kStateShareInputEnabling = 0x40;
    static constexpr uint8_t kStateRemoteFocusPending = 0x80;

    // Kind flags.
    static constexpr uint32_t kKindContiguous = 0x01;

    KyMenuBase(KyGameUserManagerBase* users, IKyMenuSessionLink* link, float viewWidth, float viewHeight);
    ~KyMenuBase() override;
    KyMenuBase(const KyMenuBase&) = delete;
    KyMenuBase& operator=(const KyMenuBase&) = delete;

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void OnExit(const char* nextState) override;
    void OnSuspend(const char* coveringState) override;
    void OnResume(const char* uncoveredFrom) override;
    bool IsExitDone() override;
    virtual void PlaySound(int32_t sound, int32_t user);

    virtual bool OnGestureTapLeft(int32_t user, const KyInputEvent& event);
    virtual bool OnGestureTapMiddle(int32_t user, const KyInputEvent& event);
    virtual bool OnGestureTapRight(int32_t user, const KyInputEvent& event);
    virtual bool OnGestureTap2(int32_t user, const KyInputEvent& event);
    virtual bool OnGestureType6(int32_t user, const KyInputEvent& event);
    virtual bool OnGestureType4(int32_t user, const KyInputEvent& event);
    virtual bool OnGestureLongPress(int32_t user, const KyInputEvent& event);
    virtual bool OnGestureMove(int32_t user, const KyInputEvent& event);
    virtual bool HitTestPointer(const Math::KyVector2& point);
    virtual bool OnAcceptSelection(int32_t user);
    virtual bool OnHoldSelect(int32_t user);
    virtual bool OnHoldSelectComplete(int32_t user);
    virtual bool OnHoldSelectReleased(int32_t user);
    virtual bool OnBack(int32_t user);
    virtual bool OnHoldBackComplete(int32_t user);
    virtual bool OnHoldBackReleased(int32_t user);
    virtual bool OnLeftTrigger(int32_t user);
    virtual bool OnRightTrigger(int32_t user);
    virtual bool OnLeftBumper(int32_t user);
    virtual bool OnRightBumper(int32_t user);
    virtual bool OnHoldLeftBumperComplete(int32_t user);
    virtual bool OnHoldRightBumperComplete(int32_t user);
    virtual bool OnHoldLeftBumperReleased(int32_t user);
    virtual bool OnHoldRightBumperReleased(int32_t user);
    virtual bool OnRPadUp(int32_t user);
    virtual bool OnHoldRPadUpComplete(int32_t user);
    virtual bool OnHoldRPadUpReleased(int32_t user);
    virtual bool OnRPadLeft(int32_t user);
    virtual bool OnHoldRPadLeftComplete(int32_t user);
    virtual bool OnHoldRPadLeftReleased(int32_t user);
    virtual bool OnHoldLeftMouseButtonComplete(int32_t user);
    virtual bool OnHoldLeftMouseButtonReleased(int32_t user);
    virtual bool OnRPadRight(int32_t user);
    // Never forwarded: a menu that wants the start button overrides it.
    virtual bool OnStart(int32_t user);
    virtual bool OnView(int32_t user);
    virtual bool OnRename(int32_t user);
    virtual bool OnDelete(int32_t user);
    virtual bool OnNavigate(int32_t user, int32_t direction);
    virtual bool OnLeftStick(int32_t user, const float* xy);
    virtual bool OnRightStick(int32_t user, const float* xy);
    virtual bool OnDirectionMask(int32_t user, uint32_t mask);
    virtual bool OnScroll(int32_t user, float amount);
    virtual bool OnPointer(int32_t user, const KyMenuPointerState& pointer);
    virtual bool OnNextWidget(int32_t user);
    virtual bool OnPassThroughInput(int32_t user);
    // Relayed input of kind 11: the body of message 4 (without the header).
    virtual bool OnRemoteCustomInput(int32_t user, const uint8_t* body);
    // Pops the menu when it is active and the manager's top menu.
    virtual bool CloseIfOnTop();
    virtual bool SetsControllingUserOnInput();
    // A peer's message 119 addressed to this menu (the whole message, size bytes).
    virtual bool OnMenuMessage(int32_t user, const uint8_t* message, uint32_t size);
    virtual void AddFocusUser(int32_t user, int32_t direction);
    virtual void RemoveFocusUser(int32_t user);
    virtual bool AllowsHeldNavigation(int32_t user, int32_t direction);
    virtual bool UsesDirectionMask(int32_t user);
    virtual void EnableUser(int32_t user);
    virtual void DisableUser(int32_t user);
    virtual void SyncRemoteFocus();
    virtual bool CountsAsOpen();
    virtual bool AllowsPause();
    // Users outside 0-9 are ignored.
    virtual void SetUserInputEnabled(int32_t user, bool enabled);
    virtual void ClearUserInputEnabled();

    void AddItem(KyMenuItem* item);
    void RemoveItem(KyMenuItem* item);
    // Takes the item out of the menu (when the menu still has its view) and
    // destroys it; the item is held until both are done. Null does nothing.
    void DestroyItem(KyMenuItem* item);
    float GetRootWidth() const;
    float GetRootHeight() const;
    KyMenuItemView* GetRootView() const { return m_root.Get(); }
    void SetOwnerUser(int32_t slot)
    {
        m_ownerSlot = slot;
        m_tickCount = 0;
    }
    int32_t GetOwnerUser() const { return m_ownerSlot; }
    // Follows the device's removal, after which the field is null.
    void SetInputDevice(KyInputDevice* device);
    KyInputDevice* GetInputDevice() const { return m_inputDevice; }
    void SetKindFlags(uint32_t flags) { m_kindFlags = flags; }
    uint32_t GetKindFlags() const { return m_kindFlags; }
    int32_t GetInputMode() const { return m_inputMode; }
    void SetInputMode(int32_t mode) { m_inputMode = mode; }
    uint32_t GetTickCount() const { return m_tickCount; }
    uint8_t GetStateFlags() const { return m_stateFlags; }
    void SetStateFlag(uint8_t flag, bool set)
    {
        m_stateFlags = static_cast<uint8_t>(set ? (m_stateFlags | flag) : (m_stateFlags & ~flag));
    }
    bool IsActive() const { return (m_stateFlags & kStateActive) != 0; }
    bool IsUserInputEnabled(int32_t user) const;
    const char* GetEnteredFromName() const { return m_enteredFrom.CStr(); }
    const char* GetFirstEnteredFromName() const { return m_firstEnteredFrom.CStr(); }
    const char* GetExitedToName() const { return m_exitedTo.CStr(); }
    KyGameUserManagerBase* GetUserManager() const { return m_users; }
    IKyMenuSessionLink* GetSessionLink() const { return m_link; }

    // Asks the menu manager to pop the menu while it is active.
    void PopSelf();
    void EnableUserAndFocus(KyMenuItem* item, int32_t user);
    void EnableAllUsersAndFocus(KyMenuItem* item);
    // Message 4 for the input, from the user's local network player.
    bool SendRemoteInput(int32_t user, uint8_t kind, uint8_t argument);
    // Every local user's flag, and message 7 or 8 to the peers when sharing.
    void SetLocalUsersInputEnabled(bool enabled);
    // Replays a received message 4 (body without the header); false for kinds above 11.
    bool ApplyRemoteInput(int32_t user, const uint8_t* body);
    bool ForwardItemInteraction(int32_t user, const uint8_t* body);
    bool ForwardItemChangeTo(int32_t user, const uint8_t* body);

protected:
    static void OnInputDeviceRemoved(void* self, KyInputDevice* device);

    KySmartPointer<KyMenuItemView> m_root;
    KyGameUserManagerBase* m_users;
    IKyMenuSessionLink* m_link;
    KyStringFixed<64> m_enteredFrom;
    KyStringFixed<64> m_exitedTo;
    KyStringFixed<64> m_firstEnteredFrom;
    int32_t m_inputMode = kInputSharedDevices;
    int32_t m_ownerSlot = -1;
    KyInputDevice* m_inputDevice = nullptr;
    uint32_t m_tickCount = 0;
    uint32_t m_kindFlags = 0;
    uint8_t m_userInputEnabled[kMaxUsers] = {};
    uint8_t m_stateFlags = kStateExitDone | kStateFocusOnEnter;
};
