/*
 * Runs a menu around one root view: input, ticks and drawing go to the root, while state flags
 * follow the menu through enter, suspend, resume and exit. OnExit only begins the exit; Tick
 * completes it once the root's running action is done. Input permission is kept per user, and
 * changes for local users can be broadcast to peers. SendRemoteInput relays a local user's input,
 * and ApplyRemoteInput turns a relayed body back into calls of the same handlers that local input
 * uses. Sending goes through the menu's own session link or, without one, the relay's.
 */
#include "engine/ui/KyMenuBase.h"

#include "engine/anim/KyTweenActionsManager.h"
#include "engine/anim/KyTweenAction.h"
#include "engine/core/KyMenuNetRelay.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputDevice.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuMessages.h"
#include "engine/ui/KyMenuUtils.h"

namespace
{
// The user's game user when it plays through a local network player.
const KyGameUserBase* KyMenuBaseLocalUser(const KyGameUserManagerBase* users, int32_t index)
{
    // A negative index is stopped here before the user manager is asked. Remote players and users
    // without a peer id give null, so callers need a single null test.
    const KyGameUserBase* user = users != nullptr && index >= 0 ? users->GetActiveGameUser(index) : nullptr;
    return user != nullptr && user->GetPeerId() != nullptr && user->IsNetPlayerLocal() ? user : nullptr;
}

// Either mark is enough, and local and remote users both qualify; the ready timer counts its
// participants by the same test.
bool KyMenuBaseTakesPart(const KyGameUserBase* user)
{
    return user != nullptr && (user->HasPlatformUser() || user->GetSessionPlayerIndex() != -1);
}
}  // namespace

KyMenuBase::KyMenuBase(KyGameUserManagerBase* users, IKyMenuSessionLink* link, float viewWidth, float viewHeight)
    : m_root(new KyMenuItemView(viewWidth, viewHeight)), m_users(users), m_link(link)
{
    m_root->SetScale(1.0f, 1.0f);
    m_root->SetViewFlag(KyMenuItemView::kViewWrap, true);
    // Links the root back to this menu; the destructor has to undo it before the root is
    // destroyed.
    m_root->SetMenu(this);
}

// The input device goes first, because its destruction listener carries a raw pointer to this
// menu. The root then loses its link to the menu before Destroy, so nothing that runs during the
// teardown can reach the menu through it.
KyMenuBase::~KyMenuBase()
{
    SetInputDevice(nullptr);
    if (m_root)
    {
        m_root->SetMenu(nullptr);
        m_root->Destroy();
    }
    m_root = nullptr;
}

// The items hear of the entry before the menu turns active, gives focus or enables input, so their
// own set-up is done by the time a user can act on them.
void KyMenuBase::OnEnter(const char* previousState)
{
    SetStateFlag(kStateEntered, true);
    for (KyDisplayNodeObject* node = m_root->GetFirstChild(); node != nullptr; node = node->GetNextSibling())
        if (KyMenuItem* item = KyMenuItem::AsItem(node))
            item->OnMenuEnterRecursive(m_users);
    SetStateFlag(kStateExiting, false);
    SetStateFlag(kStateActive, true);
    if ((m_stateFlags & kStateFocusOnEnter) != 0 && m_users != nullptr)
    {
        const KyGameUserBase* first = m_users->GetFirstSessionLocalUser();
        // With no local session user the focus goes to user 0.
        AddFocusUser(first != nullptr ? first->GetSessionPlayerIndex() : 0, 1);
    }
    SetLocalUsersInputEnabled(true);
    // The same name twice in a row clears the field: entering from A stores A, and entering from A
    // again leaves it empty.
    if (previousState == nullptr || m_enteredFrom.EqualsCString(previousState))
        m_enteredFrom.Clear();
    else
        m_enteredFrom = previousState;
    // Filled once and then kept, so later entries from elsewhere do not change it.
    if (m_firstEnteredFrom.Length() == 0 && previousState != nullptr)
        m_firstEnteredFrom = previousState;
}

void KyMenuBase::OnExit(const char* nextState)
{
    SetStateFlag(kStateEntered, false);
    SetStateFlag(kStateActive, false);
    SetStateFlag(kStateExiting, true);
    // A running action clears the flag so that IsExitDone waits for it. Without one the flag is
    // left as it is, and the next Tick sets it.
    if (m_root->GetActions().GetRunningAction() != nullptr)
        SetStateFlag(kStateExitDone, false);
    // Sent while the menu is already marked as left, so peers with a shared menu learn that these
    // users' input is off.
    SetLocalUsersInputEnabled(false);
    m_exitedTo = nextState != nullptr ? nextState : "";
    SetStateFlag(kStateSuspended, false);
}

void KyMenuBase::Tick(float dt)
{
    // The root ticks before the exit check, so an action that ends in this step completes the exit
    // in the same Tick.
    m_root->Tick(dt);
    if ((m_stateFlags & kStateExiting) != 0)
    {
        const KyAction* running = m_root->GetActions().GetRunningAction();
        if (running == nullptr || running->IsDone())
            SetStateFlag(kStateExitDone, true);
    }
    if ((m_stateFlags & kStateRemoteFocusPending) != 0)
    {
        // Cleared before the call, so a request raised while SyncRemoteFocus runs is kept for the
        // next Tick.
        SetStateFlag(kStateRemoteFocusPending, false);
        SyncRemoteFocus();
    }
    // A menu tied to one device closes when that device is unplugged or destroyed. While another
    // menu lies on top nothing is popped, and the attempt repeats each Tick.
    if (m_inputMode == kInputOneDevice && (m_inputDevice == nullptr || !m_inputDevice->IsConnected()))
        CloseIfOnTop();
    ++m_tickCount;
}

void KyMenuBase::Render(KyRenderer* renderer, KyRenderContext* context) { m_root->Render(renderer, context); }

// kStateEntered stays set while suspended, so SyncRemoteFocus still treats the local users' input
// as enabled.
void KyMenuBase::OnSuspend(const char*)
{
    SetStateFlag(kStateActive, false);
    SetStateFlag(kStateSuspended, true);
}

void KyMenuBase::OnResume(const char*)
{
    SetStateFlag(kStateSuspended, false);
    SetStateFlag(kStateActive, true);
}

// The flag is set in Tick, so a menu that is leaving has to be ticked on until this turns true.
bool KyMenuBase::IsExitDone() { return (m_stateFlags & kStateExitDone) != 0; }

void KyMenuBase::PlaySound(int32_t sound, int32_t) { KyMenuUtils::PlayMenuSound(sound); }

// The handlers from here on mostly pass the event to the root view and return its answer.
// ApplyRemoteInput calls several of them for relayed input, so a change to one of those affects
// local and remote users alike.
bool KyMenuBase::OnGestureTapLeft(int32_t user, const KyInputEvent& event) { return m_root->OnGestureTapLeft(user, event); }
bool KyMenuBase::OnGestureTapMiddle(int32_t user, const KyInputEvent& event) { return m_root->OnGestureTapMiddle(user, event); }
bool KyMenuBase::OnGestureTapRight(int32_t user, const KyInputEvent& event) { return m_root->OnGestureTapRight(user, event); }
bool KyMenuBase::OnGestureTap2(int32_t user, const KyInputEvent& event) { return m_root->OnGestureTap2(user, event); }
bool KyMenuBase::OnGestureType6(int32_t user, const KyInputEvent& event) { return m_root->OnGestureType6(user, event); }
bool KyMenuBase::OnGestureType4(int32_t user, const KyInputEvent& event) { return m_root->OnGestureType4(user, event); }
bool KyMenuBase::OnGestureLongPress(int32_t user, const KyInputEvent& event) { return m_root->OnGestureLongPress(user, event); }
bool KyMenuBase::OnGestureMove(int32_t user, const KyInputEvent& event) { return m_root->OnGestureMove(user, event); }
bool KyMenuBase::HitTestPointer(const Math::KyVector2& point) { return m_root->HitTestPointer(point); }
bool KyMenuBase::OnAcceptSelection(int32_t user) { return m_root->OnAcceptSelection(user); }
bool KyMenuBase::OnHoldSelect(int32_t user) { return m_root->OnHoldSelect(user); }
bool KyMenuBase::OnHoldSelectComplete(int32_t user) { return m_root->OnHoldSelectComplete(user); }
bool KyMenuBase::OnHoldSelectReleased(int32_t user) { return m_root->OnHoldSelectReleased(user); }
bool KyMenuBase::OnBack(int32_t user) { return m_root->OnBack(user); }
bool KyMenuBase::OnHoldBackComplete(int32_t user) { return m_root->OnHoldBackComplete(user); }
bool KyMenuBase::OnHoldBackReleased(int32_t user) { return m_root->OnHoldBackReleased(user); }
bool KyMenuBase::OnLeftTrigger(int32_t user) { return m_root->OnLeftTrigger(user); }
bool KyMenuBase::OnRightTrigger(int32_t user) { return m_root->OnRightTrigger(user); }
bool KyMenuBase::OnLeftBumper(int32_t user) { return m_root->OnLeftBumper(user); }
bool KyMenuBase::OnRightBumper(int32_t user) { return m_root->OnRightBumper(user); }
bool KyMenuBase::OnHoldLeftBumperComplete(int32_t user) { return m_root->OnHoldLeftBumperComplete(user); }
bool KyMenuBase::OnHoldRightBumperComplete(int32_t user) { return m_root->OnHoldRightBumperComplete(user); }
bool KyMenuBase::OnHoldLeftBumperReleased(int32_t user) { return m_root->OnHoldLeftBumperReleased(user); }
bool KyMenuBase::OnHoldRightBumperReleased(int32_t user) { return m_root->OnHoldRightBumperReleased(user); }
bool KyMenuBase::OnRPadUp(int32_t user) { return m_root->OnRPadUp(user); }
bool KyMenuBase::OnHoldRPadUpComplete(int32_t user) { return m_root->OnHoldRPadUpComplete(user); }
bool KyMenuBase::OnHoldRPadUpReleased(int32_t user) { return m_root->OnHoldRPadUpReleased(user); }
bool KyMenuBase::OnRPadLeft(int32_t user) { return m_root->OnRPadLeft(user); }
bool KyMenuBase::OnHoldRPadLeftComplete(int32_t user) { return m_root->OnHoldRPadLeftComplete(user); }
bool KyMenuBase::OnHoldRPadLeftReleased(int32_t user) { return m_root->OnHoldRPadLeftReleased(user); }
bool KyMenuBase::OnHoldLeftMouseButtonComplete(int32_t user) { return m_root->OnHoldLeftMouseButtonComplete(user); }
bool KyMenuBase::OnHoldLeftMouseButtonReleased(int32_t user) { return m_root->OnHoldLeftMouseButtonReleased(user); }
bool KyMenuBase::OnRPadRight(int32_t user) { return m_root->OnRPadRight(user); }
// Answered here without asking the root, unlike its neighbours.
bool KyMenuBase::OnStart(int32_t) { return false; }
bool KyMenuBase::OnView(int32_t user) { return m_root->OnView(user); }
bool KyMenuBase::OnRename(int32_t user) { return m_root->OnRename(user); }
bool KyMenuBase::OnDelete(int32_t user) { return m_root->OnDelete(user); }
bool KyMenuBase::OnNavigate(int32_t user, int32_t direction) { return m_root->OnNavigate(user, direction); }
bool KyMenuBase::OnLeftStick(int32_t user, const float* xy) { return m_root->OnLeftStick(user, xy); }
bool KyMenuBase::OnRightStick(int32_t user, const float* xy) { return m_root->OnRightStick(user, xy); }
bool KyMenuBase::OnDirectionMask(int32_t user, uint32_t mask) { return m_root->OnDirectionMask(user, mask); }
bool KyMenuBase::OnScroll(int32_t user, float amount) { return m_root->OnScroll(user, amount); }
bool KyMenuBase::OnPointer(int32_t user, const KyMenuPointerState& pointer) { return m_root->OnPointer(user, pointer); }
bool KyMenuBase::OnNextWidget(int32_t user) { return m_root->OnNextWidget(user); }
bool KyMenuBase::OnPassThroughInput(int32_t user) { return m_root->OnPassThroughInput(user); }
// Relayed input of the custom kind ends here; the base accepts none of it.
bool KyMenuBase::OnRemoteCustomInput(int32_t, const uint8_t*) { return false; }
bool KyMenuBase::SetsControllingUserOnInput() { return true; }
bool KyMenuBase::OnMenuMessage(int32_t, const uint8_t*, uint32_t) { return true; }
void KyMenuBase::AddFocusUser(int32_t user, int32_t direction) { m_root->AddFocusUser(user, direction); }
void KyMenuBase::RemoveFocusUser(int32_t user) { m_root->RemoveFocusUser(user); }
bool KyMenuBase::AllowsHeldNavigation(int32_t, int32_t) { return false; }
bool KyMenuBase::UsesDirectionMask(int32_t) { return false; }
// Changes the flag on this machine alone; SetLocalUsersInputEnabled is the path that can also tell
// the peers.
void KyMenuBase::EnableUser(int32_t user) { SetUserInputEnabled(user, true); }
void KyMenuBase::DisableUser(int32_t user) { SetUserInputEnabled(user, false); }
bool KyMenuBase::CountsAsOpen() { return true; }
bool KyMenuBase::AllowsPause() { return true; }

// Uses PeekInstance and accepts a null manager. The pop goes by name, so the menu first makes sure
// that it is active and is itself the top one.
bool KyMenuBase::CloseIfOnTop()
{
    KyMenuManager* manager = KyMenuManager::PeekInstance();
    if (!IsActive() || manager == nullptr || manager->GetTopMenu() != this)
        return false;
    manager->PopMenu(GetName());
    return true;
}

// An index outside 0 to kMaxUsers - 1 is ignored here and reads as disabled in IsUserInputEnabled,
// so callers may pass -1 for no user.
void KyMenuBase::SetUserInputEnabled(int32_t user, bool enabled)
{
    if (user >= 0 && user < kMaxUsers)
        m_userInputEnabled[user] = enabled ? 1 : 0;
}

void KyMenuBase::ClearUserInputEnabled()
{
    for (uint8_t& flag : m_userInputEnabled)
        flag = 0;
}

bool KyMenuBase::IsUserInputEnabled(int32_t user) const
{
    return user >= 0 && user < kMaxUsers && m_userInputEnabled[user] != 0;
}

// Repeats the input permission first and the focus second. The permission follows kStateEntered,
// which is set from OnEnter until OnExit, so a late call after the exit sends disabled.
void KyMenuBase::SyncRemoteFocus()
{
    SetLocalUsersInputEnabled((m_stateFlags & kStateEntered) != 0);
    m_root->SendFocusToPeers(m_users, m_link != nullptr ? m_link : KyMenuNetRelay::GetSessionLink());
}

void KyMenuBase::AddItem(KyMenuItem* item) { m_root->AddItem(item); }

void KyMenuBase::RemoveItem(KyMenuItem* item) { m_root->RemoveItem(item); }

void KyMenuBase::DestroyItem(KyMenuItem* item)
{
    if (item == nullptr)
        return;
    // Held while it leaves the menu, so that the last reference goes last.
    const KySmartPointer<KyMenuItem> held(item);
    // Taken out of the root before Destroy, so the root does not hold an item that is being torn
    // down.
    if (m_root)
        RemoveItem(item);
    item->Destroy();
}

float KyMenuBase::GetRootWidth() const { return m_root ? m_root->GetWidth() : 0.0f; }

float KyMenuBase::GetRootHeight() const { return m_root ? m_root->GetHeight() : 0.0f; }

// Called by the device's destruction listeners with the menu registered as self. It just drops the
// pointer; in one-device mode the next Tick then finds null and tries to close the menu.
void KyMenuBase::OnInputDeviceRemoved(void* self, KyInputDevice* device)
{
    KyMenuBase* menu = static_cast<KyMenuBase*>(self);
    if (menu->m_inputDevice == device)
        menu->m_inputDevice = nullptr;
}

void KyMenuBase::SetInputDevice(KyInputDevice* device)
{
    // The listener moves along with the device: it leaves the old one before the pointer is
    // overwritten. Setting the same device again removes and adds it, so it is not registered
    // twice.
    if (m_inputDevice != nullptr)
        m_inputDevice->GetDestructionListeners().Remove(&KyMenuBase::OnInputDeviceRemoved, this);
    m_inputDevice = device;
    if (m_inputDevice != nullptr)
        m_inputDevice->GetDestructionListeners().Add(&KyMenuBase::OnInputDeviceRemoved, this);
}

// Unlike CloseIfOnTop, this does not check which menu is on top; being active is enough.
void KyMenuBase::PopSelf()
{
    if (IsActive())
        KyMenuManager::GetInstance()->PopMenu(GetName());
}

void KyMenuBase::EnableUserAndFocus(KyMenuItem* item, int32_t user)
{
    SetUserInputEnabled(user, true);
    m_root->FocusItem(item, user);
}

// Covers remote players as well as local ones, and does nothing without a user manager. The
// permissions are set on this machine without a broadcast.
void KyMenuBase::EnableAllUsersAndFocus(KyMenuItem* item)
{
    if (m_users == nullptr)
        return;
    for (int32_t i = 0; i < m_users->GetUserCount(); ++i)
    {
        if (!KyMenuBaseTakesPart(m_users->GetActiveGameUser(i)))
            continue;
        SetUserInputEnabled(i, true);
        m_root->FocusItem(item, i);
    }
}

// False when there is no link, no active session or no local user at that index, so a remote
// player's input is not relayed a second time. The kind and argument bytes are the ones
// ApplyRemoteInput reads on the receiving side.
bool KyMenuBase::SendRemoteInput(int32_t user, uint8_t kind, uint8_t argument)
{
    IKyMenuSessionLink* link = m_link != nullptr ? m_link : KyMenuNetRelay::GetSessionLink();
    if (link == nullptr || m_users == nullptr || !link->IsNetworkSessionActive())
        return false;
    const KyGameUserBase* sender = KyMenuBaseLocalUser(m_users, user);
    if (sender == nullptr)
        return false;
    uint8_t message[KyMenuMessages::kRelayedInputSize];
    KyMenuMessages::BuildRelayedInput(message, GetName(), kind, argument);
    return link->BroadcastFromUser(sender, message, sizeof(message));
}

// Sets the local flags in every case and broadcasts only in an active session with remote players,
// when the menu shares its input state.
void KyMenuBase::SetLocalUsersInputEnabled(bool enabled)
{
    if (m_users == nullptr)
        return;
    IKyMenuSessionLink* link = m_link != nullptr ? m_link : KyMenuNetRelay::GetSessionLink();
    const bool broadcast = link != nullptr && link->IsNetworkSessionActive() &&
                           (m_stateFlags & kStateShareInputEnabling) != 0 && !m_users->HasNoRemotePlayers();
    uint8_t message[KyMenuMessages::kInputEnabledSize];
    KyMenuMessages::BuildInputEnabled(message, enabled, GetName());
    for (int32_t i = 0; i < m_users->GetUserCount(); ++i)
    {
        const KyGameUserBase* user = KyMenuBaseLocalUser(m_users, i);
        if (user == nullptr)
            continue;
        SetUserInputEnabled(i, enabled);
        // The message holds the state and the menu's name but no user index, so it goes out once
        // per local user with that user as sender: two local users make two broadcasts.
        if (broadcast)
            link->BroadcastFromUser(user, message, sizeof(message));
    }
}

// No size is passed in, so the caller must have made sure that the body reaches the kind and
// argument offsets.
bool KyMenuBase::ApplyRemoteInput(int32_t user, const uint8_t* body)
{
    const uint8_t kind = body[KyMenuMessages::kRelayedKindOffset];
    const uint8_t argument = body[KyMenuMessages::kRelayedArgumentOffset];
    switch (kind)
    {
    case KyMenuItem::kInteractAccept: return OnAcceptSelection(user);
    case KyMenuItem::kInteractHoldSelectComplete: return OnHoldSelectComplete(user);
    case KyMenuItem::kInteractBack: return OnBack(user);
    case KyMenuItem::kInteractLeftTrigger: return OnLeftTrigger(user);
    case KyMenuItem::kInteractRightTrigger: return OnRightTrigger(user);
    case KyMenuItem::kInteractLeftBumper: return OnLeftBumper(user);
    case KyMenuItem::kInteractRightBumper: return OnRightBumper(user);
    case KyMenuItem::kInteractRPadUp: return OnRPadUp(user);
    case KyMenuItem::kInteractRPadLeft: return OnRPadLeft(user);
    case KyMenuItem::kInteractRPadRight: return OnRPadRight(user);
    // Navigation is the one kind that uses the argument byte, as its direction. Custom input gets
    // the whole body instead, and an unknown kind gives false.
    case KyMenuItem::kInteractNavigate: return OnNavigate(user, argument);
    case KyMenuItem::kInteractCustom: return OnRemoteCustomInput(user, body);
    default: return false;
    }
}

// The body is passed on unread, so its layout is a matter for the sender and the root view, whose
// answer is returned.
bool KyMenuBase::ForwardItemInteraction(int32_t user, const uint8_t* body)
{
    return m_root->OnMenuItemInteraction(user, body);
}

bool KyMenuBase::ForwardItemChangeTo(int32_t user, const uint8_t* body) { return m_root->OnMenuItemChangeTo(user, body); }
