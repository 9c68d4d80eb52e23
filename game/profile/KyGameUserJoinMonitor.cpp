/*
 * Runs the join flow of local players: up to four slots, each with its own state stack, take a
 * device from its first join press to a seated user with a profile. Presses arrive from the menu
 * pad's listener, the held keyboard key or JoinWithMouse, and all go through
 * ProcessUnassignedInputDevice, which applies the gates, fills a slot and queues its first state.
 * Tick then advances the stacks, pending session joins, prompt and panels. Queued state changes
 * count as busy, which keeps one press from starting two flows. Menu and pointer input is routed
 * to the top state of the matching slot.
 */
#include "game/profile/KyGameUserJoinMonitor.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/input/KyGestureMgr.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/KyInputDispatcher.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/input/PlatformKeyboardInputDevice.h"
#include "game/profile/KyGameUserJoinMonitor_local.h"
#include "engine/input/KyMouseInputDevice.h"
#include "engine/input/steam/PlatformSteamControllerInputDevice.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/online/KyBuildMode.h"
#include "game/online/IKyJoinMonitorHost.h"
#include "game/online/KyGameUser.h"
#include "game/profile/KyGameUserJoinMonitorStates.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "game/online/PlatformUserManager.h"
#include "game/online/PlatformUtils.h"
#include "game/profile/KyGameUserProfileManager.h"

namespace
{
// Seconds since the epoch, used to stamp remembered device save slots unless SetClock installs
// another source.
int64_t KyJoinMonitorWallClock() { return static_cast<int64_t>(std::time(nullptr)); }

// Key codes in the form KyKeyboardInputDeviceData::IsKeyDown takes; either one counts as the join
// key.
constexpr uint8_t kJoinMonitorKeyEnter = 13;
constexpr uint8_t kJoinMonitorKeyNumpadEnter = 108;
}  // namespace

// The cached save-slot states of each platform user seen, by online id.
struct KyGameUserJoinMonitor::SaveSlotStateCache
{
    struct States
    {
        // Zeroed, so an id that gets its first state through SetSaveSlotState reads 0 for the
        // other save slots.
        int32_t m_states[kMaxSaveSlots] = {};
    };
    // Entries of a std::map do not move when others are added, so the array returned by
    // GetSaveSlotStates stays in place while more users are seen.
    std::map<uint64_t, States> m_byId;
};

// The states built here hold pointers to the entries of m_slots and each entry points back to the
// monitor, so the object must stay at its address for its whole life.
KyGameUserJoinMonitor::KyGameUserJoinMonitor(KyGameManager* gameManager, KyGameUserManager* userManager,
                                             KyGameSessionManagerBase* sessionManager,
                                             KyGamePreferencesManager* preferencesManager,
                                             KyMenuManager* menuManager, KyLootDataManager* lootDataManager)
    : m_gameManager(gameManager),
      m_userManager(userManager),
      m_sessionManager(sessionManager),
      m_preferencesManager(preferencesManager),
      m_menuManager(menuManager),
      m_lootDataManager(lootDataManager),
      m_clock(&KyJoinMonitorWallClock),
      m_saveSlotStates(new SaveSlotStateCache()),
      m_joinPromptAction(KyHash::Compute("MenuSelect"))
{
    (void)m_lootDataManager;
    m_displayNode = new KyDisplayNodeObject();
    BuildSlotStates();
}

// Ends listening without removing players from the game; Deactivate(true) is the way to do that.
// The "Idle" changes queued by StopListening are not run any more, since the stacks are deleted
// right after.
KyGameUserJoinMonitor::~KyGameUserJoinMonitor()
{
    if (m_active)
    {
        // Cleared before StopListening, so listeners of the deactivation event already find the
        // monitor inactive.
        m_active = false;
        StopListening(true);
    }
    for (UserData& data : m_slots)
    {
        KyInputDevice* device = data.m_device;
        // WatchDevice keeps the listener while a busy slot still holds the device, so the slot
        // lets go first. It also means that slots handled earlier no longer match a device, and
        // their deleted stack is not touched.
        data.m_device = nullptr;
        WatchDevice(device, false);
        delete data.m_stateMachine;
        data.m_stateMachine = nullptr;
    }
    delete m_saveSlotStates;
}

// Null brings back the wall clock, so m_clock can be called without a test.
void KyGameUserJoinMonitor::SetClock(Clock clock) { m_clock = clock != nullptr ? clock : &KyJoinMonitorWallClock; }

// Gives each slot its own stack and its own set of states. The names are the keys that
// ChangeSlotState, IsSlotBusy and the flows pass as text, so renaming one here means changing it
// wherever it is used.
void KyGameUserJoinMonitor::BuildSlotStates()
{
    for (UserData& data : m_slots)
    {
        data.m_monitor = this;
        KyStateStack* stack = new KyStateStack();
        data.m_stateMachine = stack;
        UserData* d = &data;
        // The 24 states of a slot, "Idle" first.
        stack->AddState("Idle", new StateIdle(d));
        stack->AddState("SignIn", new StateSignIn(d));
        stack->AddState("ErrorChoseExistingUser", new StateErrorChoseExistingUser(d));
        stack->AddState("ShowGuestWarning", new StateShowGuestWarning(d));
        stack->AddState("AssignPlatformUserToGameUser", new StateAssignPlatformUserToGameUser(d));
        stack->AddState("TryBypassChooseSlot", new StateTryBypassChooseSlot(d));
        stack->AddState("ChooseSlot", new StateChooseSlot(d));
        stack->AddState("LoadGlobalUserPreferences", new StateLoadGlobalUserPreferences(d));
        stack->AddState("LoadProfile", new StateLoadProfile(d));
        stack->AddState("WarnNewMission", new StateWarnNewMission(d));
        stack->AddState("SucceedUserAssignment", new StateSucceedUserAssignment(d));
        stack->AddState("ErrorLoadingProfile", new StateErrorLoadingProfile(d));
        stack->AddState("ErrorSavingProfile", new StateErrorSavingProfile(d));
        stack->AddState("SetNewProfileLabel", new StateSetNewProfileLabel(d));
        stack->AddState("ChoosePermadeath", new StateChoosePermadeath(d));
        stack->AddState("ChooseDifficulty", new StateChooseDifficulty(d));
        stack->AddState("WaitForPendingJoin", new StateWaitForPendingJoin(d));
        stack->AddState("ChooseInputDevice", new StateChooseInputDevice(d));
        stack->AddState("InvalidPlatformUser", new StateInvalidPlatformUser(d));
        stack->AddState("SignInWithSecondaryController", new StateSignInWithSecondaryController(d));
        stack->AddState("SyncRemoteProfile", new StateSyncRemoteProfile(d));
        stack->AddState("ErrorControllerAlreadyInUse", new StateErrorControllerAlreadyInUse(d));
        stack->AddState("PromptSponsoredUser", new StatePromptSponsoredUser(d));
        stack->AddState("WaitWhileOnHold", new StateWaitWhileOnHold(d));
        // The change is only queued until the stack updates. Running it at once with no elapsed
        // time makes the slot idle from the start; otherwise IsSlotBusy would report it busy until
        // the first Tick.
        stack->ChangeState("Idle");
        stack->Update(0.0f);
    }
}

// --- Activation ---

void KyGameUserJoinMonitor::Activate(uint8_t modeFlags, int32_t sessionRemovalArgument)
{
    // A second call while active keeps the first mode flags and registers nothing twice; only the
    // session removal argument below is renewed.
    if (!m_active)
    {
        m_modeFlags = modeFlags;
        m_active = true;
        if (m_menuManager != nullptr)
            m_menuManager->GetMenuPadEventListeners().Add(&KyGameUserJoinMonitor::OnUnassignedDevice, this);
        if (m_sessionManager != nullptr)
            m_sessionManager->GetLocalUserSlotList().Add(&KyGameUserJoinMonitor::OnLocalUserKickedEvent, this);
        ClearJoinRequestListeners();
        // The dispatcher's receivers are static functions without an object argument, so this
        // pointer tells them which monitor to serve. The last one activated gets the pointer
        // input.
        s_listening = this;
        KyInputDispatcher* dispatcher = KyInputDispatcher::GetInstance();
        // Pointer moves end in OnPointerGesture and taps in OnPointerEvent.
        dispatcher->RegisterReceiver(KyInputEvent::kTypePointerMove, 0, &KyGameUserJoinMonitor::OnPointerGestureType8, 0);
        dispatcher->RegisterReceiver(KyInputEvent::kTypeTap, 0, &KyGameUserJoinMonitor::OnPointerGestureType1, 0);
        // Raised last, when the listeners are in place and the monitor already counts as active.
        m_activated.Invoke();
    }
    // Passed to the session by each later RemoveUser, until Deactivate sets it back to 0.
    m_sessionRemovalArgument = sessionRemovalArgument;
}

// With removeUsers, the players still in a slot are taken out of the game and the slots go back to
// "Idle". Without it, the slots keep the state they were in.
void KyGameUserJoinMonitor::Deactivate(bool removeUsers)
{
    if (m_active)
    {
        m_active = false;
        if (removeUsers)
            for (UserData& data : m_slots)
                if (data.m_gameUserIndex != -1)
                    RemoveUser(data.m_gameUserIndex);
        // Comes after the removals, because RemoveUser is driven by the user index that each slot
        // holds.
        StopListening(removeUsers);
    }
    // Reset only now, since the removals above hand this value to the session. Both resets also
    // happen when the monitor was not active.
    m_sessionRemovalArgument = 0;
    m_modeFlags = kModeProfileFlow;
}

// Undoes what Activate registered. Shared by Deactivate and the destructor.
void KyGameUserJoinMonitor::StopListening(bool resetSlots)
{
    // Peeked rather than created: the dispatcher may not exist any more, and this must not bring
    // up a new one.
    if (KyInputDispatcher* dispatcher = KyInputDispatcher::PeekInstance())
    {
        dispatcher->UnregisterReceiver(&KyGameUserJoinMonitor::OnPointerGestureType8);
        dispatcher->UnregisterReceiver(&KyGameUserJoinMonitor::OnPointerGestureType1);
    }
    // Another monitor may have been activated since; its claim on the pointer input is left alone.
    if (s_listening == this)
        s_listening = nullptr;
    // The menu manager may be gone already when the game shuts down.
    if (m_menuManager != nullptr && m_menuManager == KyMenuManager::PeekInstance())
        m_menuManager->GetMenuPadEventListeners().Remove(&KyGameUserJoinMonitor::OnUnassignedDevice, this);
    if (m_sessionManager != nullptr)
        m_sessionManager->GetLocalUserSlotList().Remove(&KyGameUserJoinMonitor::OnLocalUserKickedEvent, this);
    ClearJoinRequestListeners();
    // Only queues the change; a slot counts as busy until its stack has updated.
    if (resetSlots)
        for (UserData& data : m_slots)
            ChangeSlotState(data, "Idle");
    m_deactivated.Invoke();
}

// --- Per frame ---

void KyGameUserJoinMonitor::Tick(float dt)
{
    // The order matters: the slot states run first, so a held keyboard key is judged against where
    // the slots stand this frame, and panels are assigned after new joins have been started.
    m_elapsedTime += dt;
    m_displayNode->Tick(dt);
    // Starts each frame as false, so a hover seen in an earlier frame does not keep the hover
    // cursor in UpdateMouseCursor.
    m_pointerOverJoinItem = false;
    for (UserData& data : m_slots)
        data.m_stateMachine->Update(dt);
    UpdateHeldKeyboardJoin();
    UpdatePendingJoins(dt);
    UpdateJoinPrompt(dt);
    AssignPanelIndices();
    PlaceDisplayNode();
}

void KyGameUserJoinMonitor::PlaceDisplayNode()
{
    // The items are placed in screen units; the node keeps them on screen
    // wherever the menu camera looks.
    const KyCameraOrthographic* camera = m_menuManager != nullptr ? m_menuManager->GetCamera() : nullptr;
    if (camera == nullptr)
    {
        m_displayNode->SetPositionXYZ(Math::KyVector3(0.0f, 0.0f, 0.0f));
        return;
    }
    float width = 0.0f;
    float height = 0.0f;
    KyCameraOrthographic::GetScreenSize(width, height);
    // Moves the node to the screen corner that lies half a screen from the camera. With a 1920 by
    // 1080 screen, a camera at (960, 540) gives (0, 0), and one at (1000, 540) gives (40, 0).
    m_displayNode->SetPositionXYZ(
        Math::KyVector3(camera->GetPositionX() - width * 0.5f, camera->GetPositionY() - height * 0.5f, 0.0f));
}

void KyGameUserJoinMonitor::Render(KyRenderer* renderer, KyRenderContext* context)
{
    m_displayNode->Render(renderer, context);
    // The join items draw as children of the node; the states draw nothing.
    for (UserData& data : m_slots)
        if (IBaseState* state = data.m_stateMachine->GetTopState())
            state->Render(renderer, context);
}

// Only ever turns the hover cursor on. Needs the flag of the current frame, so it belongs after
// Tick.
void KyGameUserJoinMonitor::UpdateMouseCursor()
{
    KyMouseInputDevice* mouse = KyMouseInputDevice::PeekInstance();
    if (m_active && mouse != nullptr && m_pointerOverJoinItem)
        mouse->SetCursorHover(true);
}

// Counts devices, not players: a user with two pads adds 2. Users without a platform user add
// nothing.
uint32_t KyGameUserJoinMonitor::CountUserDevicesOfType(int32_t inputType) const
{
    uint32_t count = 0;
    for (int32_t i = 0; m_userManager != nullptr && i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        const KyGameUser* user = m_userManager->FindActiveGameUser(i);
        const PlatformUser* platformUser = user != nullptr ? user->GetPlatformUser() : nullptr;
        for (int32_t d = 0; platformUser != nullptr && d < platformUser->GetNumInputDevices(); ++d)
            count += PlatformUserDeviceInputType(platformUser->GetInputDevice(d)) == inputType ? 1 : 0;
    }
    return count;
}

// Compares pads held by active users with pads connected: one held out of two connected gives 1 <
// 2, so one is free. Without a host no pad is known.
bool KyGameUserJoinMonitor::HasFreePad() const
{
    return m_host != nullptr && CountUserDevicesOfType(kInputTypePad) < static_cast<uint32_t>(m_host->CountConnectedPads());
}

bool KyGameUserJoinMonitor::HasConnectedPad() const { return m_host != nullptr && m_host->CountConnectedPads() > 0; }

// Switches the prompt between the select action (mode 1) and the join action (mode 2), at most
// once per period. When a pad is free and the keyboard is unused, both conditions hold in turn and
// the prompt alternates.
void KyGameUserJoinMonitor::UpdateJoinPrompt(float dt)
{
    m_joinPromptTimer -= dt;
    if (m_joinPromptTimer > 0.0f)
        return;
    // Set to a full period rather than increased by one, so a long frame causes one switch and not
    // several in a row.
    m_joinPromptTimer = kJoinPromptPeriod;
    const PlatformUserManager* platformUsers = PlatformUserManager::PeekInstance();
    if (m_joinPromptMode == 1)
    {
        // The join action is shown when the keyboard's user also has a pad, or when no active user
        // holds a keyboard. Otherwise mode 1 stays.
        const bool keyboardHasPad = platformUsers != nullptr && platformUsers->KeyboardUserHasPad();
        if (keyboardHasPad || CountUserDevicesOfType(kInputTypeKeyboard) == 0)
        {
            m_joinPromptMode = 2;
            m_joinPromptAction = KyHash::Compute("MenuJoinGame");
        }
    }
    else if (m_host != nullptr &&
             CountUserDevicesOfType(kInputTypePad) < static_cast<uint32_t>(m_host->CountConnectedPads()))
    {
        m_joinPromptMode = 1;
        m_joinPromptAction = KyHash::Compute("MenuSelect");
    }
}

// Watches the joins that AddLocalUserToSession left waiting. Each ends when the user gets a
// network player, or is undone after kPendingJoinTimeout seconds.
void KyGameUserJoinMonitor::UpdatePendingJoins(float dt)
{
    if (m_userManager == nullptr)
        return;
    for (PendingJoin& pending : m_pendingJoins)
    {
        if (pending.m_localIndex == -1)
            continue;
        const int32_t index = pending.m_localIndex;
        KyGameUser* user = m_userManager->GetLocalGameUser(index);
        // While no user is found for the index, the entry stays and its time does not run.
        if (user == nullptr)
            continue;
        if (user->GetNetworkPlayer() != nullptr)
        {
            KyLog(kLogDebug, g_logChannelDefault, "KyGameUserJoinMonitor::UpdatePendingJoins",
                  "Local user %d successfully joined the session", index);
            // A default PendingJoin has the index -1, which marks the entry as free.
            pending = PendingJoin();
            continue;
        }
        pending.m_seconds += dt;
        if (pending.m_seconds >= kPendingJoinTimeout)
        {
            KyLog(kLogStatus, g_logChannelDefault, "KyGameUserJoinMonitor::UpdatePendingJoins",
                  "Local user %d was unsuccessful in joining the session (timeout)", index);
            // The notice comes first because it shows the user's name, and RemoveUser may unbind
            // the platform user behind it.
            ShowLocalJoinFailedNotification(index);
            if (m_profiles != nullptr)
                m_profiles->ClearUserProfile(index);
            RemoveUser(index);
            for (PendingJoin& other : m_pendingJoins)
                if (other.m_localIndex == index)
                {
                    other = PendingJoin();
                    break;
                }
        }
    }
}

// Records the panel in the slot and passes it to the state on top. When only one player may join,
// the item is centred on the screen after that, whatever its panel.
void KyGameUserJoinMonitor::PlaceSlotOnPanel(UserData& data, int32_t panel)
{
    data.m_panelIndex = panel;
    // The cast is unchecked, here and elsewhere, so every state that BuildSlotStates adds has to
    // derive from StateBase.
    StateBase* state = static_cast<StateBase*>(data.m_stateMachine->GetTopState());
    if (state == nullptr)
        return;
    state->SetPanelIndex(panel);
    if (!m_allowMultipleJoins)
        state->CenterOnScreen();
}

void KyGameUserJoinMonitor::AssignPanelIndices()
{
    // The value -1 means no panel. A provider may leave entries as they are, and such players take
    // up no panel.
    int32_t panelOf[kSlotCount] = {-1, -1, -1, -1};
    // A user counts as seated with either a platform user or a place in the session, so remote
    // players keep their panels too.
    auto seated = [](const KyGameUser* user) {
        return user != nullptr && (user->GetPlatformUser() != nullptr || user->GetSessionPlayerIndex() != -1);
    };
    if (m_panelProvider != nullptr)
        m_panelProvider(m_panelProviderObject, panelOf);
    else
        for (int32_t i = 0; m_userManager != nullptr && i < kSlotCount; ++i)
            if (seated(m_userManager->FindActiveGameUser(i)))
                panelOf[i] = i;

    // Players' panels are 0-3; a joining slot takes only those and waits
    // without a panel while all four are used.
    uint32_t used = 0;
    for (int32_t i = 0; m_userManager != nullptr && i < kSlotCount; ++i)
    {
        const KyGameUser* user = m_userManager->FindActiveGameUser(i);
        if (!seated(user) || panelOf[i] < 0 || panelOf[i] >= kSlotCount)
            continue;
        // One bit per panel: players on panels 0 and 2 give 0b0101.
        used |= 1u << panelOf[i];
        const int32_t slot = FindSlotOfPlatformUser(user->GetPlatformUser());
        // A seated player whose slot is running a flow sees that flow on its own panel.
        if (user->GetPlatformUser() != nullptr && slot >= 0 && IsSlotBusy(slot))
            PlaceSlotOnPanel(m_slots[slot], panelOf[i]);
    }
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        UserData& data = m_slots[slot];
        if (!IsSlotBusy(slot))
            continue;
        if (data.m_gameUserIndex != -1 && m_userManager != nullptr)
        {
            const KyGameUser* user = m_userManager->GetLocalGameUser(data.m_gameUserIndex);
            // Such a slot belongs to a seated player and was dealt with in the loop above, so it
            // must not be given a second panel.
            if (user != nullptr && m_userManager->GetGameUserIndex(user) != -1 && seated(user) &&
                FindSlotOfPlatformUser(user->GetPlatformUser()) == slot)
                continue;
        }
        // A slot with only a device has no person yet and takes no panel from the others.
        if (data.m_gameUserIndex == -1 && data.m_platformUser == nullptr)
            continue;
        // A slot keeps its panel from frame to frame while nobody else uses it. If its panel is 2
        // and used is 0b0101, it moves to 1, the lowest free one, and used becomes 0b0111 for the
        // slots after it.
        int32_t panel = data.m_panelIndex;
        if (panel < 0 || panel >= kSlotCount || (used & (1u << panel)) != 0)
        {
            panel = -1;
            for (int32_t p = 0; p < kSlotCount && panel == -1; ++p)
                if ((used & (1u << p)) == 0)
                    panel = p;
            if (panel == -1)
                continue;
        }
        PlaceSlotOnPanel(data, panel);
        used |= 1u << panel;
    }
}

// --- Joining ---

bool KyGameUserJoinMonitor::IsInputAllowed() const
{
    // Listeners get a pointer to the answer and may write false. Without listeners input is
    // allowed.
    bool allow = true;
    m_inputVeto.Invoke(&allow);
    return allow;
}

// Decides by the kind of device whether a join is being pressed. Without a menu pad, a game pad
// counts as pressed, while a keyboard still needs its key down.
bool KyGameUserJoinMonitor::IsJoinPress(KyInputDevice* device, KyMenuGamePad* menuPad)
{
    const KyInputDeviceData* data = device != nullptr ? device->GetData() : nullptr;
    if (data == nullptr)
        return false;
    // Does not test menuPad, so the callers below check it for null first. The clock test ignores
    // presses until the menu pad has run longer than kPadStartGate.
    auto padPressed = [menuPad](KyMenuGamePad::Action action) {
        return menuPad->GetAction(action).m_pressed && menuPad->GetClock() > kPadStartGate;
    };
    // Read from the controller's own digital actions; the menu pad plays no part here.
    if (const auto* steam = KyDynamicCast<const KySteamControllerInputDeviceData>(data))
        return steam->IsDigitalActionDown(KyHash::Compute("MenuSelect")) ||
               steam->IsDigitalActionDown(KyHash::Compute("MenuStart"));
    if (KyIsKindOf<KyGamePadInputDeviceData>(data))
        return menuPad == nullptr || padPressed(KyMenuGamePad::kStart) || padPressed(KyMenuGamePad::kSelect);
    // With a menu pad, both its select press and a key that is down are needed, so a select that
    // came from some other key does not join.
    if (const auto* keyboard = KyDynamicCast<const KyKeyboardInputDeviceData>(data))
        return (menuPad == nullptr || padPressed(KyMenuGamePad::kSelect)) &&
               (keyboard->IsKeyDown(kJoinMonitorKeyEnter) || keyboard->IsKeyDown(kJoinMonitorKeyNumpadEnter));
    if (const auto* mouse = KyDynamicCast<const KyMouseInputDeviceData>(data))
    {
        // A click joins only where mouse joins are allowed. JoinWithMouse raises the depth and
        // gets through without a click.
        if (!((m_allowMouseJoin && mouse->IsButtonDown(0)) || m_forcedJoinDepth > 0))
            return false;
        // Gestures in progress are dropped, so the click that joins is not carried on as the
        // beginning of another gesture. The test therefore has an effect and is made only after
        // the other gates.
        if (KyGestureMgr* gestures = KyGestureMgr::PeekInstance())
            gestures->ResetRecognizers();
        return true;
    }
    return false;
}

// The menu pad reports a press for one tick, and only while no gate of the
// join (a prompt on top, the loading screen, a screen between its exit and
// entry, the pad's last device being another one) is closed in that very
// tick: a keyboard press landing on such a tick was lost although the key
// was still down. The keyboard's own key state is read here instead: a press
// of the join key counts from the tick it is seen down until it is let go,
// and is offered on every tick in between until it starts a join.
void KyGameUserJoinMonitor::UpdateHeldKeyboardJoin()
{
    PlatformInputDeviceManager* devices = PlatformInputDeviceManager::PeekInstance();
    KyInputDevice* keyboard = devices != nullptr ? devices->GetKeyboard() : nullptr;
    const auto* data =
        keyboard != nullptr ? KyDynamicCast<const KyKeyboardInputDeviceData>(keyboard->GetData()) : nullptr;
    const bool down =
        data != nullptr && (data->IsKeyDown(kJoinMonitorKeyEnter) || data->IsKeyDown(kJoinMonitorKeyNumpadEnter));
    // Letting go ends the press: an offer that has not started a join yet is withdrawn, and the
    // next key down counts as a new press.
    if (!down)
    {
        m_keyboardJoinKeyUp = true;
        m_keyboardJoinPending = false;
        return;
    }
    // True on the first tick the key is seen down. Later ticks of the same press leave the pending
    // flag as it is, so a press that has already joined is not offered again.
    if (m_keyboardJoinKeyUp)
    {
        m_keyboardJoinKeyUp = false;
        m_keyboardJoinPending = true;
    }
    // A press made while the monitor is inactive stays pending, so a key still held when it
    // becomes active starts the join then.
    if (!m_keyboardJoinPending || !m_active)
        return;
    // A keyboard that a player holds already is that player's own (the menu
    // pad's own test, so that both ways to a join agree).
    if (m_menuManager != nullptr && m_menuManager->GetSharedPad().FindUserOfDevice(keyboard) != nullptr)
    {
        m_keyboardJoinPending = false;
        return;
    }
    // Called without a menu pad, so IsJoinPress looks only at the key itself. A closed gate simply
    // returns, and the next tick tries again.
    ProcessUnassignedInputDevice(keyboard, nullptr);
    // A slot that now holds the keyboard shows that the join has started, which uses up this
    // press.
    for (const UserData& slot : m_slots)
        if (slot.m_device == keyboard)
            m_keyboardJoinPending = false;
}

// Tells the listeners first and then queues the state. The sound goes through the host when there
// is one, and otherwise straight to the menu utilities.
void KyGameUserJoinMonitor::StartSlot(UserData* data, const char* state, bool sound)
{
    m_joinStarted.Invoke();
    ChangeSlotState(*data, state);
    if (sound)
    {
        if (m_host != nullptr)
            m_host->PlayMenuSound(KyMenuUtils::kSoundSelect);
        else
            KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundSelect);
    }
}

// The single way in for a device that no player holds yet. Each gate that is closed returns
// without changing anything; past them, the device's platform user decides which state the flow
// starts in.
void KyGameUserJoinMonitor::ProcessUnassignedInputDevice(KyInputDevice* device, KyMenuGamePad* menuPad)
{
    if (!m_active)
        return;
    // A device whose slot is already under way is that person joining: a
    // second press (even in the same tick) must not make the platform hand
    // the device to a new person. Checked first: it is the cheapest answer.
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (m_slots[slot].m_device == device && IsSlotBusy(slot))
            return;
    // Joins wait while layer 2, the pause menu or the guide covers the screen.
    if (m_menuManager != nullptr &&
        (m_menuManager->IsLayerActive(2) || m_menuManager->IsMenuOnTop("PauseMenu") ||
         m_menuManager->IsMenuOnTop("GuideMenu")))
        return;
    if (m_host != nullptr && m_host->HasError())
        return;

    const uint32_t inUse = CountUsersInUse();
    const uint32_t remote = CountRemoteSessionUsers();
    // Four seats are shared by local and remote players: two local and two remote users leave
    // none. When multiple joins are off, one local user is enough to close the game to others.
    if (inUse >= 4 || inUse + remote >= 4 || (!m_allowMultipleJoins && inUse >= 1))
        return;

    if (!IsInputAllowed() || (m_host != nullptr && m_host->IsLoadingScreenShowing()))
        return;
    for (int32_t i = 0; m_userManager != nullptr && i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        const KyGameUser* user = m_userManager->FindActiveGameUser(i);
        const int32_t slot = user != nullptr ? FindSlotOfPlatformUser(user->GetPlatformUser()) : -1;
        // The slot of an active user may show something that has to be answered alone, and then
        // nobody else can start to join.
        if (user != nullptr && user->GetPlatformUser() != nullptr && slot >= 0)
            if (StateBase* state = static_cast<StateBase*>(m_slots[slot].m_stateMachine->GetTopState()))
                if (state->BlocksNewJoins())
                    return;
    }

    // Tested before the platform is asked, because the next step may create a user for the device,
    // and that should happen only for a real press.
    if (!IsJoinPress(device, menuPad))
        return;

    PlatformUserManager* platformUsers = PlatformUserManager::PeekInstance();
    if (platformUsers == nullptr)
        return;
    PlatformUser* platformUser = platformUsers->FindOrCreateUserForInputDevice(device);

    int32_t slot = -1;
    if (platformUser != nullptr)
    {
        slot = FindSlotOfPlatformUser(platformUser);
        // A slot whose change is still pending counts as busy, so a second
        // press in the same tick does not start another flow.
        if (slot >= 0 && IsSlotBusy(slot))
            return;
    }

    UserData* data = nullptr;
    const char* state = nullptr;
    bool sound = false;
    // No person is known for the device, or one who is neither signed in nor a guest, so someone
    // has to be chosen first.
    if (platformUser == nullptr || (!platformUser->IsSignedIn() && !platformUser->IsGuest()))
    {
        data = AddUserData(platformUser, device);
        state = "PromptSponsoredUser";
        sound = true;
    }
    else if (m_requiredUser && slot >= 0 && !PlatformUtils::IsUserOnlineId(platformUser, m_requiredUserId))
    {
        // The slot found belongs to someone other than the required user. It is idle at this
        // point, as a busy one has returned above, so it is used again as it stands.
        StartSlot(&m_slots[slot], "InvalidPlatformUser", false);
        return;
    }
    else if (m_userManager != nullptr && m_userManager->FindLocalUserByPlatformUser(platformUser) != nullptr)
    {
        // The person already plays, and this is one more device in the same hands, so no new game
        // user is needed. This start is silent.
        data = AddUserData(platformUser, device);
        state = "SignInWithSecondaryController";
    }
    else
    {
        // A known person without a game user: the ordinary start of a join.
        data = AddUserData(platformUser, device);
        state = "AssignPlatformUserToGameUser";
        sound = true;
    }
    // AddUserData refuses a platform user or device that a slot already holds, and fails when no
    // slot is free.
    if (data == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameUserJoinMonitor::ProcessUnassignedInputDevice",
              "Failed to add user data for platform user %p and input device %p", static_cast<void*>(platformUser),
              static_cast<void*>(device));
        return;
    }
    StartSlot(data, state, sound);
}

// Joins with the mouse from code, where no click is needed. The result says only that there is a
// mouse; a closed gate can still have refused the join.
bool KyGameUserJoinMonitor::JoinWithMouse()
{
    KyMouseInputDevice* mouse = KyMouseInputDevice::PeekInstance();
    if (mouse == nullptr)
        return false;
    // A depth and not a flag, so a nested call does not end the forcing of the outer one. It has
    // to return to its old value after the call, or later mouse checks would join without a click.
    ++m_forcedJoinDepth;
    ProcessUnassignedInputDevice(mouse, nullptr);
    --m_forcedJoinDepth;
    return true;
}

// Opens the save-slot choice for a user who is already in the game. Refused while the platform
// user has a slot or four users are in use.
bool KyGameUserJoinMonitor::RequestChooseSaveSlotForUser(int32_t localIndex)
{
    KyGameUser* user = GetLocalUser(localIndex);
    if (user == nullptr)
        return false;
    if (FindSlotOfPlatformUser(user->GetPlatformUser()) >= 0 || CountUsersInUse() >= 4)
        return false;
    UserData* data = AddUserData(user->GetPlatformUser(), user->GetPrimaryInputDevice());
    if (data == nullptr)
        return false;
    StateBase* state = static_cast<StateBase*>(data->m_stateMachine->GetTopState());
    // The state on top may decline. The slot has been filled by then, so it is cleared again or it
    // would stay taken.
    if (state == nullptr || !state->RequestChooseSaveSlot(localIndex))
    {
        ResetSlot(*data);
        return false;
    }
    return true;
}

// Loads a given save slot for a user in the game without showing the choices. Refused when a slot
// already belongs to that user, since two flows would then load into one profile.
bool KyGameUserJoinMonitor::LoadUserProfileFromSaveSlot(int32_t localIndex, int32_t saveSlot)
{
    KyGameUser* user = GetLocalUser(localIndex);
    if (user == nullptr || m_profiles == nullptr || saveSlot < 0 || saveSlot >= kMaxSaveSlots ||
        FindSlotOfUser(localIndex) != nullptr ||
        (user->GetPlatformUser() != nullptr && FindSlotOfPlatformUser(user->GetPlatformUser()) >= 0))
        return false;
    UserData* data = AddUserData(user->GetPlatformUser(), user->GetPrimaryInputDevice());
    if (data == nullptr)
        return false;
    // Set here because the flow begins past the state that would give a new player its game user.
    data->m_gameUserIndex = localIndex;
    data->m_createNewProfile = 0;
    data->m_skipChoices = 1;
    // The user was seated before the flow: a failure leaves it seated.
    data->m_keepUserOnCancel = -1;
    // The file names must be in place before the load state runs, as they decide which files are
    // read.
    SetUserSaveSlot(localIndex, saveSlot);
    KyLog(kLogStatus, g_logChannelDefault, "KyGameUserJoinMonitor::LoadUserProfileFromSaveSlot",
          "Loading the profile of save slot %d for game user %d", saveSlot, localIndex);
    ChangeSlotState(*data, "LoadGlobalUserPreferences");
    return true;
}

void KyGameUserJoinMonitor::SetKeepUserOnCancel(int32_t localIndex, bool removeOnCancel)
{
    // The stored value is 0 for removing the user and -1 for keeping it. ReleaseJoiningUser tests
    // for 0, which is also what ResetSlot leaves.
    if (UserData* data = FindSlotOfUser(localIndex))
        data->m_keepUserOnCancel = removeOnCancel ? 0 : -1;
}

void KyGameUserJoinMonitor::ResetSlotChoice(int32_t localIndex, bool flag)
{
    const UserData* data = FindSlotOfUser(localIndex);
    // Turns the flag into a slot number: false gives 0 - 1 = -1, no slot, and true gives 1 - 1 =
    // 0, the first slot.
    if (DeviceSaveSlot* remembered = data != nullptr ? FindDeviceSaveSlot(data->m_device) : nullptr)
        remembered->m_saveSlot = int32_t(flag) - 1;
}

// Claims a free slot for a person and a device, either of which may be null. Returns null, with
// nothing changed, on a duplicate or when all slots are taken.
KyGameUserJoinMonitor::UserData* KyGameUserJoinMonitor::AddUserData(PlatformUser* platformUser, KyInputDevice* device)
{
    // Only noted during the loop, which runs to the end so that a duplicate in a later slot is
    // still found.
    UserData* free = nullptr;
    for (UserData& data : m_slots)
    {
        if (platformUser != nullptr && data.m_platformUser == platformUser)
        {
            KyLog(kLogError, g_logChannelDefault, "KyGameUserJoinMonitor::AddUserData",
                  "A user data entry for platform user %p already exists", static_cast<void*>(platformUser));
            return nullptr;
        }
        if (device != nullptr && data.m_device == device)
        {
            KyLog(kLogError, g_logChannelDefault, "KyGameUserJoinMonitor::AddUserData",
                  "A user data entry for input device %p already exists", static_cast<void*>(device));
            return nullptr;
        }
        // A slot whose return to "Idle" is still pending is not free yet.
        if (free == nullptr && data.IsFree() && !data.m_stateMachine->HasPendingTransitions())
            free = &data;
    }
    if (free == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameUserJoinMonitor::AddUserData",
              "Failed to find a free index for new user");
        return nullptr;
    }
    // Clears what an earlier flow left, such as claims or the panel, before the new values go in.
    ResetSlot(*free);
    SetSlotDevice(*free, device);
    free->m_platformUser = platformUser;
    return free;
}

// Binds the person to a free local game user and returns that user's local index, or -1 when there
// is none.
int32_t KyGameUserJoinMonitor::AssignPlatformUserToAvailableGameUser(PlatformUser* platformUser)
{
    KyGameUser* user = nullptr;
    int32_t slot = -1;
    if (m_userManager == nullptr || !m_userManager->FindFreeLocalSlot(user, slot) || user == nullptr)
        return -1;
    // A slot reported as free may still have a person bound to it; replacing that person here
    // would take the seat away.
    if (user->GetPlatformUser() != nullptr)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyGameUserJoinMonitor::AssignPlatformUserToAvailableGameUser",
              "Failed to assign PlatformUser to game user (too many slots in use already?)");
        return -1;
    }
    KyLog(kLogDebug, g_logChannelDefault, "KyGameUserJoinMonitor::AssignPlatformUserToAvailableGameUser",
          "Platform user being assigned %p", static_cast<void*>(platformUser));
    m_userManager->AssignPlatformUser(platformUser, user);
    return slot;
}

// Takes a local user out of the game: listeners, session, then the platform user. The profile is
// not touched, so callers that want it gone clear it themselves beforehand.
void KyGameUserJoinMonitor::RemoveUser(int32_t localIndex)
{
    if (localIndex == -1)
        return;
    // Both events run while the user still has its platform user, so listeners can look up who is
    // leaving.
    m_preResetUser.Invoke(localIndex);
    m_userRemoved.Invoke(localIndex);
    if (m_sessionManager != nullptr)
        m_sessionManager->RemoveLocalPlayerFromSession(localIndex, static_cast<uint32_t>(m_sessionRemovalArgument));
    // A user on hold (one whose session join timed out) is removed as well.
    KyGameUser* user =
        m_userManager != nullptr ? m_userManager->GetLocalGameUserIncludingOnHold(localIndex) : nullptr;
    // Users marked to keep their platform user stay bound and lose only their place in the
    // session.
    if (user != nullptr && !user->GetKeepPlatformUserOnReset())
        user->SetPlatformUser(nullptr);
}

void KyGameUserJoinMonitor::AddPendingJoin(int32_t localIndex)
{
    // Takes the first entry with index -1 and starts its time at zero.
    for (PendingJoin& pending : m_pendingJoins)
        if (pending.m_localIndex == -1)
        {
            pending.m_localIndex = localIndex;
            pending.m_seconds = 0.0f;
            return;
        }
}

bool KyGameUserJoinMonitor::HasPendingJoin(int32_t localIndex) const
{
    for (const PendingJoin& pending : m_pendingJoins)
        if (pending.m_localIndex == localIndex)
            return true;
    return false;
}

// The session turned the user away, so the join is undone just as after a timeout, in the same
// order: notice, profile, user, then the waiting entry.
void KyGameUserJoinMonitor::OnLocalUserKicked(int32_t localIndex)
{
    ShowLocalJoinFailedNotification(localIndex);
    if (m_profiles != nullptr)
        m_profiles->ClearUserProfile(localIndex);
    RemoveUser(localIndex);
    for (PendingJoin& pending : m_pendingJoins)
        if (pending.m_localIndex == localIndex)
        {
            pending = PendingJoin();
            break;
        }
}

void KyGameUserJoinMonitor::ShowLocalJoinFailedNotification(int32_t localIndex)
{
    if (m_host == nullptr)
        return;
    char body[256] = {};
    const KyGameUser* user = m_userManager != nullptr ? m_userManager->GetLocalGameUserIncludingOnHold(localIndex)
                                                      : nullptr;
    // A user implies a user manager, so the second test can use it. Without a user or a name, a
    // general text stands in.
    if (user == nullptr || !m_userManager->GetUserName(user, body, sizeof(body)))
        std::snprintf(body, sizeof(body), "%s", GetText("ksiUnknownUser"));
    m_host->ShowNotification(0, GetText("ksiNotifyLocalJoinFailed"), body);
}

// --- Queries ---

KyGameUser* KyGameUserJoinMonitor::GetLocalUser(int32_t localIndex) const
{
    return m_userManager != nullptr ? m_userManager->GetLocalGameUser(localIndex) : nullptr;
}

// In a session this is the user of the host player, who may be remote. Without a session or a
// host, it is the primary local user.
KyGameUser* KyGameUserJoinMonitor::GetHostGameUser() const
{
    if (m_userManager == nullptr)
        return nullptr;
    if (m_sessionManager != nullptr)
        if (IKyNetPlayer* host = m_sessionManager->GetHostPlayer())
            return m_userManager->FindGameUserByNetworkPlayer(host);
    return m_userManager->GetLocalGameUser(m_userManager->GetPrimaryLocalGameUserIndex());
}

// False only when the session refuses the player. True with waiting set means that the network
// player is still to come and UpdatePendingJoins follows it; true without it means that the flow
// can go on.
bool KyGameUserJoinMonitor::AddLocalUserToSession(int32_t localIndex, bool& waiting)
{
    waiting = false;
    if (m_sessionManager == nullptr)
        return true;
    const int32_t status = m_sessionManager->GetSessionStatus();
    if (status == 1)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameUserJoinMonitor::StateSucceedUserAssignment::OnEnter",
              "Tried to add local player to session while session is still initialzing");
        return true;
    }
    // Nothing to add when the status is 0 or when the slot is in the session already, so a
    // repeated call does no harm.
    if (status == 0 || m_sessionManager->IsLocalSlotInSession(localIndex))
        return true;
    if (m_sessionManager->AddLocalPlayerToSession(localIndex) != 0)
        return false;
    const KyGameUser* user = GetLocalUser(localIndex);
    // The session may have made the network player at once, and then there is nothing to wait for.
    if (user != nullptr && user->GetNetworkPlayer() == nullptr)
    {
        AddPendingJoin(localIndex);
        waiting = true;
    }
    return true;
}

int32_t KyGameUserJoinMonitor::GetPlayMode() const
{
    return m_gameManager != nullptr ? KyBuildMode::Get() : -1;
}

// Falls back to the key itself, so a missing text shows up as its key and callers need no null
// test.
const char* KyGameUserJoinMonitor::GetText(const char* key) const
{
    const char* text = m_host != nullptr ? m_host->GetText(key) : nullptr;
    return text != nullptr ? text : key;
}

uint32_t KyGameUserJoinMonitor::CountUsersInUse() const
{
    uint32_t count = 0;
    for (int32_t i = 0; m_userManager != nullptr && i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        // A local player counts once it holds its profile. Offline the local
        // users have no network player, so a bound platform user stands for it.
        const KyGameUser* user = m_userManager->FindActiveGameUser(i);
        if (user == nullptr || user->m_profile == nullptr || !user->m_profile->IsValid())
            continue;
        if (user->GetNetworkPlayer() != nullptr ? user->IsNetPlayerLocal() : user->GetPlatformUser() != nullptr)
            ++count;
    }
    // A joining slot counts as soon as it has a game user, which holds the seat while the profile
    // is still loading.
    for (const UserData& data : m_slots)
        count += data.m_gameUserIndex != -1 ? 1 : 0;
    return count;
}

// Counts the players from other machines; ProcessUnassignedInputDevice adds them to the local ones
// when it checks for a free seat.
uint32_t KyGameUserJoinMonitor::CountRemoteSessionUsers() const
{
    uint32_t count = 0;
    for (int32_t i = 0; m_userManager != nullptr && i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        const KyGameUser* user = m_userManager->GetRemoteGameUser(i);
        count += user != nullptr && user->GetNetworkPlayer() != nullptr && !user->IsNetPlayerLocal() ? 1 : 0;
    }
    return count;
}

void KyGameUserJoinMonitor::GetJoiningUserIndices(JoiningUsers& out) const
{
    // Adds behind the entries already in out and stops at kSlotCount, so the caller provides the
    // starting count.
    for (const UserData& data : m_slots)
        if (data.m_gameUserIndex != -1 && out.m_count < kSlotCount)
            out.m_indices[out.m_count++] = data.m_gameUserIndex;
}

// A queued change counts as well as a state other than "Idle". A slot that has just been started
// and one on its way back to idle are both busy until the stack updates.
bool KyGameUserJoinMonitor::IsSlotBusy(int32_t slot) const
{
    const KyStateStack* stack = m_slots[slot].m_stateMachine;
    return stack->HasPendingTransitions() || !stack->IsTopState("Idle");
}

const char* KyGameUserJoinMonitor::GetSlotStateName(int32_t slot) const
{
    const char* name = m_slots[slot].m_stateMachine->GetTopStateName();
    return name != nullptr ? name : "Idle";
}

bool KyGameUserJoinMonitor::AreAllSlotsIdle() const
{
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (IsSlotBusy(slot))
            return false;
    return true;
}

// Counts queued changes, unlike IsUserJoinIdle. A user in no slot, and the index -1, are idle.
bool KyGameUserJoinMonitor::IsUserIdle(int32_t localIndex) const
{
    if (localIndex == -1)
        return true;
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (m_slots[slot].m_gameUserIndex == localIndex && IsSlotBusy(slot))
            return false;
    return true;
}

// Looks only at the state on top. Right after a flow is queued from "Idle", this still returns
// true while IsUserIdle already returns false.
bool KyGameUserJoinMonitor::IsUserJoinIdle(int32_t localSlot) const
{
    if (localSlot == -1)
        return true;
    for (const UserData& slot : m_slots)
        if (slot.m_gameUserIndex == localSlot)
            return slot.m_stateMachine->IsTopState("Idle");
    return true;
}

bool KyGameUserJoinMonitor::IsPanelIdle(int32_t panel) const
{
    if (panel > 3)
        return true;
    // Slots without a panel hold -1, so asking for panel -1 tells whether such a slot is busy.
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (m_slots[slot].m_panelIndex == panel && IsSlotBusy(slot))
            return false;
    return true;
}

void KyGameUserJoinMonitor::SetRequiredUser(uint64_t onlineId, const char* name)
{
    // While this is set, ProcessUnassignedInputDevice sends the idle slot of a different person to
    // "InvalidPlatformUser".
    m_requiredUser = true;
    m_requiredUserId = onlineId;
    m_requiredUserName = name != nullptr ? name : "";
}

void KyGameUserJoinMonitor::ClearRequiredUser()
{
    m_requiredUser = false;
    m_requiredUserId = 0;
    m_requiredUserName = "";
}

void KyGameUserJoinMonitor::SetPanelIndexProvider(PanelIndexProvider provider, void* object)
{
    // Asked on each Tick with the object given here, which must therefore outlive its use. Null
    // goes back to a panel equal to the user's index.
    m_panelProvider = provider;
    m_panelProviderObject = object;
}

void KyGameUserJoinMonitor::SetNewMissionWarningOverride(WarningOverride override, void* object)
{
    m_warningOverride = override;
    m_warningOverrideObject = object;
}

// Returns true when an override has been asked, and warn then holds its answer. On false warn is
// untouched and the caller decides.
bool KyGameUserJoinMonitor::ApplyNewMissionWarningOverride(bool& warn) const
{
    if (m_warningOverride == nullptr)
        return false;
    m_warningOverride(m_warningOverrideObject, warn);
    return true;
}

// --- Slots ---

int32_t KyGameUserJoinMonitor::FindSlotOfPlatformUser(const PlatformUser* platformUser) const
{
    // Null is turned away up front: free slots have a null platform user, and one of them would
    // match otherwise.
    for (int32_t slot = 0; platformUser != nullptr && slot < kSlotCount; ++slot)
        if (m_slots[slot].m_platformUser == platformUser)
            return slot;
    return -1;
}

// Goes through the platform user instead of the slot's stored user index, so it also works before
// the flow has set that index. Users on hold are found as well.
KyGameUserJoinMonitor::UserData* KyGameUserJoinMonitor::FindSlotOfUser(int32_t localIndex)
{
    const KyGameUser* user = m_userManager != nullptr ? m_userManager->GetLocalGameUserIncludingOnHold(localIndex)
                                                      : nullptr;
    const int32_t slot = user != nullptr ? FindSlotOfPlatformUser(user->GetPlatformUser()) : -1;
    return slot >= 0 ? &m_slots[slot] : nullptr;
}

void KyGameUserJoinMonitor::ChangeSlotState(UserData& data, const char* name)
{
    // Takes effect when the stack next updates, so code after this call still sees the old state
    // on top.
    data.m_stateMachine->ChangeState(name, 0.0f, false);
}

// Clears the slot's data but leaves its state alone; a flow that is under way has to be sent to
// "Idle" separately.
void KyGameUserJoinMonitor::ResetSlot(UserData& data)
{
    KyInputDevice* device = data.m_device;
    // Let go of before WatchDevice is called, as that one looks for busy slots that still hold the
    // device.
    data.m_device = nullptr;
    WatchDevice(device, false);
    data.m_platformUser = nullptr;
    data.m_gameUserIndex = -1;
    data.m_createNewProfile = 0;
    data.m_skipChoices = 0;
    data.m_continueWithNewProfile = 0;
    data.m_reserved = 0;
    data.m_keepUserOnCancel = 0;
    data.m_saveSlotClaims = 0;
    data.m_panelIndex = -1;
}

void KyGameUserJoinMonitor::SetSlotDevice(UserData& data, KyInputDevice* device)
{
    KyInputDevice* previous = data.m_device;
    // The new device is stored first, so the slot no longer counts as a holder of the previous one
    // when its listener is taken off.
    data.m_device = device;
    WatchDevice(previous, false);
    WatchDevice(device, true);
}

// Undoes the game side of a cancelled join. The profile is cleared in either case, while the user
// leaves only if it was not seated before the flow. The slot keeps its user index, which the
// caller resets.
void KyGameUserJoinMonitor::ReleaseJoiningUser(UserData& data)
{
    if (data.m_gameUserIndex == -1)
        return;
    if (m_profiles != nullptr)
        m_profiles->ClearUserProfile(data.m_gameUserIndex);
    if (data.m_keepUserOnCancel == 0)
        RemoveUser(data.m_gameUserIndex);
}

void KyGameUserJoinMonitor::WatchDevice(KyInputDevice* device, bool watch)
{
    if (device == nullptr)
        return;
    if (watch)
    {
        device->GetDestructionListeners().Add(&KyGameUserJoinMonitor::OnDeviceDestroyed, this);
        return;
    }
    // Called once the slot has let go of the device.
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        if (m_slots[slot].m_device == device && IsSlotBusy(slot))
            return;
    device->GetDestructionListeners().Remove(&KyGameUserJoinMonitor::OnDeviceDestroyed, this);
}

void KyGameUserJoinMonitor::OnDeviceDestroyed(void* self, KyInputDevice* device)
{
    // A device that goes away mid-flow ends that flow: its slot must not keep
    // a pointer to it.
    auto* monitor = static_cast<KyGameUserJoinMonitor*>(self);
    for (UserData& data : monitor->m_slots)
    {
        if (data.m_device != device)
            continue;
        // Cleared without WatchDevice, since the listener list goes away together with the device.
        data.m_device = nullptr;
        monitor->ReleaseJoiningUser(data);
        // Has to be decided before the index is reset below. A user who stays in the game keeps
        // its platform user in the slot; otherwise the person is let go too.
        if (data.m_gameUserIndex == -1 || data.m_keepUserOnCancel == 0)
            data.m_platformUser = nullptr;
        data.m_gameUserIndex = -1;
        monitor->ChangeSlotState(data, "Idle");
    }
    // The entry stays in the list without a device, ready for RememberDeviceSaveSlot to use again.
    // A new device at the same address then cannot inherit the old choice.
    for (DeviceSaveSlot& remembered : monitor->m_deviceSaveSlots)
        if (remembered.m_device == device)
            remembered.m_device = nullptr;
}

// --- Save slots ---

void KyGameUserJoinMonitor::SetSaveSlotClaimed(int32_t localIndex, int32_t slot, bool claimed)
{
    if (slot < 0 || slot >= kMaxSaveSlots)
        return;
    // One bit per save slot: claims 0b001 with slot 2 claimed become 0b101, and releasing slot 0
    // then leaves 0b100.
    if (UserData* data = FindSlotOfUser(localIndex))
        data->m_saveSlotClaims = claimed ? (data->m_saveSlotClaims | (1 << slot)) : (data->m_saveSlotClaims & ~(1 << slot));
}

bool KyGameUserJoinMonitor::IsSaveSlotClaimed(int32_t localIndex, int32_t slot) const
{
    (void)localIndex;
    if (slot < 0 || slot >= kMaxSaveSlots)
        return false;
    // A claim by any joining player counts, the asking one included. Slots without a device or a
    // person are passed over, so a claim left behind there blocks nobody.
    for (const UserData& data : m_slots)
        if (data.m_device != nullptr && data.m_platformUser != nullptr && (data.m_saveSlotClaims & (1 << slot)) != 0)
            return true;
    return false;
}

void KyGameUserJoinMonitor::NotifySaveSlotTaken(int32_t localIndex, int32_t slot)
{
    (void)localIndex;
    // Tells every slot's top state, the one that took the save slot included, so an open choice
    // can react.
    for (UserData& data : m_slots)
        if (StateBase* state = static_cast<StateBase*>(data.m_stateMachine->GetTopState()))
            state->OnSaveSlotTaken(slot);
}

// Looks for a place in this order: the device's own entry, a new one, one whose device is gone,
// and last the oldest. A device therefore has at most one entry.
void KyGameUserJoinMonitor::RememberDeviceSaveSlot(KyInputDevice* device, int32_t slot)
{
    if (device == nullptr)
        return;
    const int64_t now = m_clock();
    DeviceSaveSlot* target = FindDeviceSaveSlot(device);
    if (target == nullptr && m_deviceSaveSlotCount < kMaxDeviceSaveSlots)
        target = &m_deviceSaveSlots[m_deviceSaveSlotCount++];
    for (int32_t i = 0; target == nullptr && i < m_deviceSaveSlotCount; ++i)
        if (m_deviceSaveSlots[i].m_device == nullptr)
            target = &m_deviceSaveSlots[i];
    if (target == nullptr)
    {
        // Times 50, 20 and 20 pick index 1: the oldest wins, and on a tie the first of them. Its
        // former device is forgotten.
        target = &m_deviceSaveSlots[0];
        for (int32_t i = 1; i < m_deviceSaveSlotCount; ++i)
            if (m_deviceSaveSlots[i].m_time < target->m_time)
                target = &m_deviceSaveSlots[i];
    }
    target->m_device = device;
    target->m_saveSlot = slot;
    target->m_time = now;
}

// The pointer leads into the fixed array and may be handed to another device by a later
// RememberDeviceSaveSlot, so it should not be kept.
KyGameUserJoinMonitor::DeviceSaveSlot* KyGameUserJoinMonitor::FindDeviceSaveSlot(const KyInputDevice* device)
{
    for (int32_t i = 0; device != nullptr && i < m_deviceSaveSlotCount; ++i)
        if (m_deviceSaveSlots[i].m_device == device)
            return &m_deviceSaveSlots[i];
    return nullptr;
}

void KyGameUserJoinMonitor::InitSaveSlotStates(int32_t localIndex)
{
    const KyGameUser* user = GetLocalUser(localIndex);
    if (user == nullptr || user->GetPlatformUser() == nullptr)
        return;
    // Replaces the whole entry, so states from an earlier visit of the same person go back to 0.
    m_saveSlotStates->m_byId[user->GetPlatformUser()->GetSteamId()] = SaveSlotStateCache::States();
}

void KyGameUserJoinMonitor::SetSaveSlotState(int32_t localIndex, int32_t slot, int32_t state)
{
    const KyGameUser* user = GetLocalUser(localIndex);
    if (user == nullptr || user->GetPlatformUser() == nullptr || slot < 0 || slot >= kMaxSaveSlots)
        return;
    // Creates the entry when the id is new, so InitSaveSlotStates is not required first.
    m_saveSlotStates->m_byId[user->GetPlatformUser()->GetSteamId()].m_states[slot] = state;
}

const int32_t* KyGameUserJoinMonitor::GetSaveSlotStates(uint64_t onlineId) const
{
    // Null means that nothing has been recorded for this person, which differs from an entry whose
    // states are all 0.
    auto found = m_saveSlotStates->m_byId.find(onlineId);
    return found != m_saveSlotStates->m_byId.end() ? found->second.m_states : nullptr;
}

void KyGameUserJoinMonitor::SetUserSaveSlot(int32_t localIndex, int32_t slot)
{
    if (m_profiles == nullptr)
        return;
    // The profile manager's own names, so that the slot chosen here is the file it reads.
    m_profiles->SetUserFileNames(localIndex, KyGameUserProfileManager::GetProfileFileName(slot).CStr(),
                                 KyGameUserProfileManager::GetSaveSlotPreferencesFileName(slot).CStr());
}

// The save slot is not stored as a number; it is worked out from the profile's file name. The
// result is -1 without profiles, without a user or for a name that belongs to no slot.
int32_t KyGameUserJoinMonitor::GetUserSaveSlot(int32_t localIndex) const
{
    return m_profiles != nullptr && GetLocalUser(localIndex) != nullptr
               ? GetSlotFromFileName(m_profiles->GetUserProfileFileName(localIndex))
               : -1;
}

int32_t KyGameUserJoinMonitor::GetSlotFromFileName(const char* name)
{
    const int32_t slot = KyGameUserProfileManager::GetSlotFromFileName(name);
    // The profile manager may know of more slots than the join offers; those outside the range
    // read as no slot.
    return slot >= 0 && slot < kMaxSaveSlots ? slot : -1;
}

void KyGameUserJoinMonitor::RaiseUserAssigned(int32_t localIndex, PlatformUser* platformUser)
{
    m_userAssigned.Invoke(localIndex, platformUser);
}

void KyGameUserJoinMonitor::RequestRemoteProfileSync(int32_t localIndex)
{
    // A user can only come from the user manager, so the manager needs no test of its own inside.
    if (KyGameUser* user = GetLocalUser(localIndex))
        m_userManager->GetProfileSyncListeners().Invoke(user);
}

// --- Input routing ---

KyGameUserJoinMonitor::StateBase* KyGameUserJoinMonitor::FindUserState(int32_t localIndex) const
{
    // Goes from the local index to the user, its platform user and that person's slot. The result
    // may be the idle state, which then decides for itself whether it handles the input.
    if (!m_active || m_userManager == nullptr)
        return nullptr;
    const KyGameUser* user = m_userManager->FindActiveGameUser(localIndex);
    const int32_t slot = user != nullptr ? FindSlotOfPlatformUser(user->GetPlatformUser()) : -1;
    return slot >= 0 ? static_cast<StateBase*>(m_slots[slot].m_stateMachine->GetTopState()) : nullptr;
}

// As in the other forwards for a user, false means that no state took the input, and the caller
// may use it for something else.
bool KyGameUserJoinMonitor::ForwardNavigate(int32_t localIndex, int32_t direction)
{
    StateBase* state = FindUserState(localIndex);
    return state != nullptr && state->HandleNavigate(direction);
}

bool KyGameUserJoinMonitor::ForwardAccept(int32_t localIndex)
{
    StateBase* state = FindUserState(localIndex);
    return state != nullptr && state->HandleAccept();
}

bool KyGameUserJoinMonitor::ForwardHoldSelectComplete(int32_t localIndex)
{
    StateBase* state = FindUserState(localIndex);
    return state != nullptr && state->HandleHoldSelectComplete();
}

bool KyGameUserJoinMonitor::ForwardBack(int32_t localIndex)
{
    StateBase* state = FindUserState(localIndex);
    return state != nullptr && state->HandleBack();
}

bool KyGameUserJoinMonitor::ForwardDelete(int32_t localIndex)
{
    StateBase* state = FindUserState(localIndex);
    return state != nullptr && state->HandleDelete();
}

// Pointer input carries no player, so it goes to whoever holds the keyboard. The slots are
// searched by their own platform user first, and then the active users by the devices they report.
KyGameUserJoinMonitor::StateBase* KyGameUserJoinMonitor::FindKeyboardUserState() const
{
    if (!m_active)
        return nullptr;
    for (const UserData& data : m_slots)
        if (data.m_platformUser != nullptr && data.m_platformUser->HasInputDeviceOfType(kInputTypeKeyboard))
            return static_cast<StateBase*>(data.m_stateMachine->GetTopState());
    for (int32_t i = 0; m_userManager != nullptr && i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        const KyGameUser* user = m_userManager->FindActiveGameUser(i);
        if (user == nullptr || !user->HasInputDeviceOfType(kInputTypeKeyboard))
            continue;
        const int32_t slot = FindSlotOfPlatformUser(user->GetPlatformUser());
        if (slot >= 0)
            return static_cast<StateBase*>(m_slots[slot].m_stateMachine->GetTopState());
    }
    return nullptr;
}

// Goes straight to the state once input is allowed, without the test for menus on top that the
// other pointer paths make.
bool KyGameUserJoinMonitor::ForwardMenuPointer(int32_t a, int32_t b)
{
    if (!IsInputAllowed())
        return false;
    StateBase* state = FindKeyboardUserState();
    return state != nullptr && state->HandlePointerInput(a, b);
}

bool KyGameUserJoinMonitor::ForwardMenuPointerEvent(int32_t a, int32_t b)
{
    if (!IsInputAllowed())
        return false;
    // Layer 2 or a prompt on top gets the pointer itself; without this test a click there would
    // also reach the join item below.
    if (m_menuManager != nullptr && (m_menuManager->IsLayerActive(2) || m_menuManager->IsMenuActive("PromptMenu")))
        return false;
    StateBase* state = FindKeyboardUserState();
    // The staging menu's pointer event carries two plain values; the state
    // gets them as the user and no gesture record.
    (void)b;
    return state != nullptr && state->HandlePointerEvent(a, nullptr);
}

bool KyGameUserJoinMonitor::OnPointerGesture(const KyInputEvent& event)
{
    if (!IsInputAllowed())
        return false;
    if (m_menuManager != nullptr && (m_menuManager->IsLayerActive(2) || m_menuManager->IsMenuActive("PromptMenu")))
        return false;
    StateBase* state = FindKeyboardUserState();
    return state != nullptr && state->HandlePointerGesture(KyMenuUtils::GetPointerUserIndex(m_userManager), &event);
}

bool KyGameUserJoinMonitor::OnPointerEvent(const KyInputEvent& event)
{
    if (!IsInputAllowed())
        return false;
    if (m_menuManager != nullptr && (m_menuManager->IsLayerActive(2) || m_menuManager->IsMenuActive("PromptMenu")))
        return false;
    // Only phase 0 and events without a phase count, so the later phases of one gesture do not
    // trigger the item again.
    if (event.m_phase != 0 && event.m_phase != KyInputEvent::kPhaseNone)
        return false;
    if (m_gameManager == nullptr)
        return false;
    StateBase* state = FindKeyboardUserState();
    return state != nullptr && state->HandlePointerEvent(KyMenuUtils::GetPointerUserIndex(m_userManager), &event);
}

bool KyGameUserJoinMonitor::OnPointerGestureType8(KyEntity* entity, const KyInputEvent& event)
{
    (void)entity;
    // False while no monitor is listening, which leaves the event to other receivers.
    return s_listening != nullptr && s_listening->OnPointerGesture(event);
}

bool KyGameUserJoinMonitor::OnPointerGestureType1(KyEntity* entity, const KyInputEvent& event)
{
    (void)entity;
    return s_listening != nullptr && s_listening->OnPointerEvent(event);
}

void KyGameUserJoinMonitor::OnUnassignedDevice(void* self, KyInputDevice* device, KyMenuGamePad* pad)
{
    // The object is the one passed to Add in Activate, which must be this monitor for the cast to
    // hold.
    static_cast<KyGameUserJoinMonitor*>(self)->ProcessUnassignedInputDevice(device, pad);
}

void KyGameUserJoinMonitor::OnLocalUserKickedEvent(void* self, int32_t localIndex)
{
    static_cast<KyGameUserJoinMonitor*>(self)->OnLocalUserKicked(localIndex);
}
