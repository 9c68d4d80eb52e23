#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "game/online/IKyUserJoinState.h"

class IKyJoinMonitorHost;
class IKyJoinProfiles;
class KyEntity;
class KyGameManager;
class KyGamePreferencesManager;
class KyGameSessionManagerBase;
class KyGameUser;
class KyGameUserManager;
class KyInputDevice;
class KyLootDataManager;
class KyMenuGamePad;
class KyMenuManager;
class KyDisplayNodeObject;
class KyRenderContext;
class KyRenderer;
class KyStateStack;
class PlatformUser;
struct KyInputEvent;

// Turns a press on an input device that belongs to nobody into a local game
// user. Four join slots each run a state stack that walks one person through
// sign-in, the save slot, the profile and the new-profile choices until a
// local game user is bound to a platform user, holds a profile and, online,
// has joined the network session. The monitor decides when a join may start,
// claims a slot for the device, binds platform users to free local game
// users, removes users whose flow fails, watches session joins with a
// time-out, places the slots' items on the player panels and routes pointer
// and menu input to the slot states. Made once by the game manager; screens
// activate and deactivate it. Game thread only.
class KyGameUserJoinMonitor final : public IKyUserJoinState
{
public:
    static constexpr int32_t kSlotCount = 4;
    static constexpr int32_t kMaxSaveSlots = 8;
    static constexpr int32_t kMaxDeviceSaveSlots = 8;
    static constexpr float kPendingJoinTimeout = 15.0f;
    static constexpr float kPadStartGate = 0.1f;
    static constexpr float kJoinPromptPeriod = 1.5f;
    static constexpr int32_t kLabelMaxLength = 24;
    // Mode bits.
    static constexpr uint8_t kModeProfileFlow = 0x01;
    static constexpr uint8_t kModeTryBypassSlot = 0x02;

    class StateBase;
    class StateChooseBase;
    class StateIdle;
    class StateSignIn;
    class StateErrorBase;
    class StateErrorChoseExistingUser;
    class StateShowGuestWarning;
    class StateAssignPlatformUserToGameUser;
    class StateTryBypassChooseSlot;
    class StateChooseSlot;
    class StateLoadGlobalUserPreferences;
    class StateLoadProfileBase;
    class StateLoadProfile;
    class StateWarnNewMission;
    class StateSucceedUserAssignment;
    class StateErrorLoadingProfile;
    class StateErrorSavingProfile;
    class StateSetNewProfileLabel;
    class StateChoosePermadeath;
    class StateChooseDifficulty;
    class StateWaitForPendingJoin;
    class StateChooseInputDevice;
    class StateInvalidPlatformUser;
    class StateSignInWithSecondaryController;
    class StateSyncRemoteProfile;
    class StateErrorControllerAlreadyInUse;
    class StatePromptSponsoredUser;
    class StateWaitWhileOnHold;

    // One join slot.
    struct UserData
    {
        KyGameUserJoinMonitor* m_monitor = nullptr;
        KyInputDevice* m_device = nullptr;
        PlatformUser* m_platformUser = nullptr;
        int32_t m_gameUserIndex = -1;
        uint8_t m_createNewProfile = 0;
        uint8_t m_skipChoices = 0;
        // 1 while the error prompt of a profile file that did not parse
        // shows: afterwards the flow carries on with the new profile.
        uint8_t m_continueWithNewProfile = 0;
        uint8_t m_reserved = 0;
        // 0: the game user is removed when the flow ends without success.
        int32_t m_keepUserOnCancel = 0;
        // Bit n: save slot n claimed by this joining user.
        int32_t m_saveSlotClaims = 0;
        int32_t m_panelIndex = -1;
        KyStateStack* m_stateMachine = nullptr;

        bool IsFree() const { return m_device == nullptr && m_platformUser == nullptr; }
    };

    struct PendingJoin
    {
        int32_t m_localIndex = -1;
        float m_seconds = 0.0f;
    };

    struct DeviceSaveSlot
    {
        KyInputDevice* m_device = nullptr;
        int32_t m_saveSlot = -1;
        int64_t m_time = 0;
    };

    struct JoiningUsers
    {
        uint32_t m_count = 0;
        int32_t m_indices[kSlotCount] = {-1, -1, -1, -1};
    };

    using Event = KyCallbackList<>;
    using UserAssignedEvent = KyCallbackList<int32_t, PlatformUser*>;
    using ProfileLoadVetoEvent = KyCallbackList<int32_t, bool*>;
    using InputVetoEvent = KyCallbackList<bool*>;
    using UserRemovedEvent = KyCallbackList<int32_t>;
    // Fills one player panel index per game user index 0-3 (-1 none).
    using PanelIndexProvider = void (*)(void* object, int32_t panels[kSlotCount]);
    using WarningOverride = void (*)(void* object, bool& warn);
    // The wall clock in seconds since 1970 (replaceable for tests).
    using Clock = int64_t (*)();

    KyGameUserJoinMonitor(KyGameManager* gameManager, KyGameUserManager* userManager,
                          KyGameSessionManagerBase* sessionManager, KyGamePreferencesManager* preferencesManager,
                          KyMenuManager* menuManager, KyLootDataManager* lootDataManager);
    ~KyGameUserJoinMonitor();
    KyGameUserJoinMonitor(const KyGameUserJoinMonitor&) = delete;
    KyGameUserJoinMonitor& operator=(const KyGameUserJoinMonitor&) = delete;

    // The game's menus (also its notifications) and the profile side; either may be null.
    void SetHost(IKyJoinMonitorHost* host) { m_host = host; }
    void SetProfiles(IKyJoinProfiles* profiles) { m_profiles = profiles; }
    void SetClock(Clock clock);

    // --- Activation ---
    void Activate(uint8_t modeFlags, int32_t sessionRemovalArgument);
    void Deactivate(bool removeUsers);
    void StopListening(bool resetSlots);
    bool IsActive() const override { return m_active; }

    // --- Per frame ---
    void Tick(float dt);
    void Render(KyRenderer* renderer, KyRenderContext* context);
    void UpdateMouseCursor();

    // --- Joining ---
    void ProcessUnassignedInputDevice(KyInputDevice* device, KyMenuGamePad* menuPad);
    bool JoinWithMouse();
    bool RequestChooseSaveSlotForUser(int32_t localIndex);
    // A local user seated without the join prompts (a game started straight
    // into a level) gets its profile the way a join gives it: the save slot's
    // file is loaded ("LoadGlobalUserPreferences", "LoadProfile"; a new
    // profile when there is none) and the slot runs on to "Idle". A failed
    // load shows its error and leaves the user seated without a profile.
    // False when the user is missing or already in a join slot, the save
    // slot is outside 0-7, there are no profiles or no join slot is free.
    bool LoadUserProfileFromSaveSlot(int32_t localIndex, int32_t saveSlot);
    void SetKeepUserOnCancel(int32_t localIndex, bool removeOnCancel);
    // The save slot the user's list opens on becomes `flag` - 1: false
    // forgets the one remembered from the device's last choice (the list
    // opens on its first row). Nothing without a join slot or a remembered slot.
    void ResetSlotChoice(int32_t localIndex, bool flag);
    UserData* AddUserData(PlatformUser* platformUser, KyInputDevice* device);
    int32_t AssignPlatformUserToAvailableGameUser(PlatformUser* platformUser);
    void RemoveUser(int32_t localIndex);
    void AddPendingJoin(int32_t localIndex);
    void OnLocalUserKicked(int32_t localIndex);
    void ShowLocalJoinFailedNotification(int32_t localIndex);

    // --- Queries and settings ---
    uint32_t CountUsersInUse() const;
    // Users of other machines in the session.
    uint32_t CountRemoteSessionUsers() const;
    void GetJoiningUserIndices(JoiningUsers& out) const;
    bool AreAllSlotsIdle() const;
    bool IsUserIdle(int32_t localIndex) const;
    // The ready timer's question: true when the local slot is -1, is in none
    // of the join slots, or its join slot is in the state "Idle".
    bool IsUserJoinIdle(int32_t localSlot) const override;
    bool IsPanelIdle(int32_t panel) const;
    int32_t GetJoinPromptMode() const { return m_joinPromptMode; }
    // A connected pad that no seated user holds: a second person can join on
    // it. Without one, a second person has no device of his own (the
    // keyboard and the mouse belong to the keyboard's user).
    bool HasFreePad() const;
    bool HasConnectedPad() const;
    uint32_t GetJoinPromptAction() const { return m_joinPromptAction; }
    float GetElapsedTime() const { return m_elapsedTime; }
    // The node the slots' items hang under; it follows the menu camera.
    KyDisplayNodeObject* GetDisplayNode() const { return m_displayNode.Get(); }
    void ResetElapsedTime() { m_elapsedTime = 0.0f; }
    void SetAllowMultipleJoins(bool allow) { m_allowMultipleJoins = allow; }
    bool GetAllowMultipleJoins() const { return m_allowMultipleJoins; }
    void SetAllowMouseJoin(bool allow) { m_allowMouseJoin = allow; }
    void SetJoinButtonEnabled(bool enabled) { m_joinButtonEnabled = enabled; }
    bool IsJoinButtonEnabled() const { return m_joinButtonEnabled; }
    void SetSaveSlotMenuDelay(float seconds) { m_saveSlotMenuDelay = seconds; }
    float GetSaveSlotMenuDelay() const { return m_saveSlotMenuDelay; }
    void SetRequiredUser(uint64_t onlineId, const char* name);
    void ClearRequiredUser();
    bool HasRequiredUser() const { return m_requiredUser; }
    uint64_t GetRequiredUserId() const { return m_requiredUserId; }
    const char* GetRequiredUserName() const { return m_requiredUserName.CStr(); }
    uint8_t GetModeFlags() const { return m_modeFlags; }
    void SetPointerOverJoinItem() { m_pointerOverJoinItem = true; }
    bool IsPointerOverJoinItem() const { return m_pointerOverJoinItem; }
    void SetPanelIndexProvider(PanelIndexProvider provider, void* object);
    void SetNewMissionWarningOverride(WarningOverride override, void* object);
    // False when no override is installed.
    bool ApplyNewMissionWarningOverride(bool& warn) const;
    const void* GetNewMissionWarningOverrideObject() const { return m_warningOverrideObject; }

    // --- Save-slot claims ---
    void SetSaveSlotClaimed(int32_t localIndex, int32_t slot, bool claimed);
    bool IsSaveSlotClaimed(int32_t localIndex, int32_t slot) const;
    void NotifySaveSlotTaken(int32_t localIndex, int32_t slot);
    void RememberDeviceSaveSlot(KyInputDevice* device, int32_t slot);
    DeviceSaveSlot* FindDeviceSaveSlot(const KyInputDevice* device);
    int32_t GetDeviceSaveSlotCount() const { return m_deviceSaveSlotCount; }
    void InitSaveSlotStates(int32_t localIndex);
    void SetSaveSlotState(int32_t localIndex, int32_t slot, int32_t state);
    const int32_t* GetSaveSlotStates(uint64_t onlineId) const;
    void SetUserSaveSlot(int32_t localIndex, int32_t slot);
    // The save slot of the user's profile file name; -1 without one.
    int32_t GetUserSaveSlot(int32_t localIndex) const;
    // The slot number of "user<n>.dat" (0-7); -1 for any other name.
    static int32_t GetSlotFromFileName(const char* name);

    void RaiseUserAssigned(int32_t localIndex, PlatformUser* platformUser);
    void RequestRemoteProfileSync(int32_t localIndex);
    void RaiseJoinRequested() { m_joinRequested.Invoke(); }
    void ClearJoinRequestListeners() { m_joinRequested.Clear(); }
    // False when a listener refuses input now.
    bool IsInputAllowed() const;

    // --- Input routing to the slot states ---
    StateBase* FindUserState(int32_t localIndex) const;
    bool ForwardNavigate(int32_t localIndex, int32_t direction);
    bool ForwardAccept(int32_t localIndex);
    bool ForwardHoldSelectComplete(int32_t localIndex);
    bool ForwardBack(int32_t localIndex);
    bool ForwardDelete(int32_t localIndex);
    StateBase* FindKeyboardUserState() const;
    bool ForwardMenuPointer(int32_t a, int32_t b);
    bool ForwardMenuPointerEvent(int32_t a, int32_t b);
    bool OnPointerGesture(const KyInputEvent& event);
    bool OnPointerEvent(const KyInputEvent& event);

    // --- Slots ---
    UserData& GetSlot(int32_t slot) { return m_slots[slot]; }
    const UserData& GetSlot(int32_t slot) const { return m_slots[slot]; }
    // The slot's top state name; "Idle" before the first update.
    const char* GetSlotStateName(int32_t slot) const;
    // The transition is pending or the top state is not "Idle".
    bool IsSlotBusy(int32_t slot) const;
    void ChangeSlotState(UserData& data, const char* name);
    // Slot record reset: device, platform user, indices and flags cleared.
    void ResetSlot(UserData& data);
    // Gives the slot a device; the slot lets go of it when the device is destroyed.
    void SetSlotDevice(UserData& data, KyInputDevice* device);
    // Clears the profile of the slot's game user and, unless the slot keeps
    // it, removes the user.
    void ReleaseJoiningUser(UserData& data);
    const PendingJoin& GetPendingJoin(int32_t index) const { return m_pendingJoins[index]; }
    // Whether the game user is in one of the pending records.
    bool HasPendingJoin(int32_t localIndex) const;
    // The host's localised text of a key; the key itself without one.
    const char* GetText(const char* key) const;

    // --- Collaborators ---
    KyGameManager* GetGameManager() const { return m_gameManager; }
    KyGameUserManager* GetUserManager() const { return m_userManager; }
    KyGameSessionManagerBase* GetSessionManager() const { return m_sessionManager; }
    KyGamePreferencesManager* GetPreferencesManager() const { return m_preferencesManager; }
    KyMenuManager* GetMenuManager() const { return m_menuManager; }
    // The game makes its menu manager after the users (and ends it before them).
    void SetMenuManager(KyMenuManager* menuManager) { m_menuManager = menuManager; }
    IKyJoinMonitorHost* GetHost() const { return m_host; }
    IKyJoinProfiles* GetProfiles() const { return m_profiles; }
    int32_t GetPlayMode() const;
    int64_t Now() const { return m_clock(); }
    // The local game user of the index (null when missing or on hold).
    KyGameUser* GetLocalUser(int32_t localIndex) const;
    // The host's game user: the user of the session's host player, offline
    // the first local player.
    KyGameUser* GetHostGameUser() const;
    // Adds the joined local user to the network session when one runs. False
    // when the add failed; waiting is set when the user's network player is
    // still to come.
    bool AddLocalUserToSession(int32_t localIndex, bool& waiting);

    // --- Events ---
    Event& GetJoinStartedEvent() { return m_joinStarted; }
    Event& GetAssignmentStartingEvent() { return m_assignmentStarting; }
    Event& GetSlotIdleEvent() { return m_slotIdle; }
    UserAssignedEvent& GetUserAssignedEvent() { return m_userAssigned; }
    ProfileLoadVetoEvent& GetProfileLoadVetoEvent() { return m_profileLoadVeto; }
    InputVetoEvent& GetInputVetoEvent() { return m_inputVeto; }
    UserRemovedEvent& GetUserRemovedEvent() { return m_userRemoved; }
    // Raised with the local index before the monitor takes a user out
    // (RemoveUser), ahead of the user-removed event.
    UserRemovedEvent& GetPreResetUserListeners() { return m_preResetUser; }
    Event& GetActivatedEvent() { return m_activated; }
    Event& GetDeactivatedEvent() { return m_deactivated; }
    Event& GetJoinRequestedEvent() { return m_joinRequested; }

private:
    struct SaveSlotStateCache;

    void BuildSlotStates();
    void UpdatePendingJoins(float dt);
    void PlaceDisplayNode();
    void UpdateJoinPrompt(float dt);
    void AssignPanelIndices();
    void PlaceSlotOnPanel(UserData& data, int32_t panel);
    bool IsJoinPress(KyInputDevice* device, KyMenuGamePad* menuPad);
    // The keyboard's join key held from a press the monitor has not taken
    // yet: offered again every tick until it seats its person or lets go.
    void UpdateHeldKeyboardJoin();
    void StartSlot(UserData* data, const char* state, bool sound);
    int32_t FindSlotOfPlatformUser(const PlatformUser* platformUser) const;
    UserData* FindSlotOfUser(int32_t localIndex);
    uint32_t CountUserDevicesOfType(int32_t inputType) const;
    void WatchDevice(KyInputDevice* device, bool watch);
    static void OnUnassignedDevice(void* self, KyInputDevice* device, KyMenuGamePad* pad);
    static void OnLocalUserKickedEvent(void* self, int32_t localIndex);
    static void OnDeviceDestroyed(void* self, KyInputDevice* device);
    static bool OnPointerGestureType8(KyEntity* entity, const KyInputEvent& event);
    static bool OnPointerGestureType1(KyEntity* entity, const KyInputEvent& event);

    Event m_joinStarted;
    Event m_assignmentStarting;
    Event m_slotIdle;
    UserAssignedEvent m_userAssigned;
    ProfileLoadVetoEvent m_profileLoadVeto;
    InputVetoEvent m_inputVeto;
    UserRemovedEvent m_userRemoved;
    UserRemovedEvent m_preResetUser;
    Event m_activated;
    Event m_deactivated;
    PanelIndexProvider m_panelProvider = nullptr;
    void* m_panelProviderObject = nullptr;
    WarningOverride m_warningOverride = nullptr;
    void* m_warningOverrideObject = nullptr;
    Event m_joinRequested;

    KyGameManager* m_gameManager;
    KyGameUserManager* m_userManager;
    KyGameSessionManagerBase* m_sessionManager;
    KyGamePreferencesManager* m_preferencesManager;
    KyMenuManager* m_menuManager;
    KyLootDataManager* m_lootDataManager;
    IKyJoinMonitorHost* m_host = nullptr;
    IKyJoinProfiles* m_profiles = nullptr;
    Clock m_clock;

    float m_elapsedTime = 0.0f;
    KySmartPointer<KyDisplayNodeObject> m_displayNode;
    PendingJoin m_pendingJoins[kSlotCount];
    UserData m_slots[kSlotCount];
    DeviceSaveSlot m_deviceSaveSlots[kMaxDeviceSaveSlots];
    int32_t m_deviceSaveSlotCount = 0;
    SaveSlotStateCache* m_saveSlotStates;
    int32_t m_sessionRemovalArgument = 0;
    bool m_active = false;
    bool m_allowMouseJoin = false;
    bool m_joinButtonEnabled = false;
    bool m_allowMultipleJoins = true;
    bool m_pointerOverJoinItem = false;
    float m_saveSlotMenuDelay = 0.0f;
    uint8_t m_modeFlags = kModeProfileFlow;
    int32_t m_joinPromptMode = 1;
    uint32_t m_joinPromptAction;
    float m_joinPromptTimer = 0.0f;
    bool m_requiredUser = false;
    uint64_t m_requiredUserId = 0;
    KyStringFixed<64> m_requiredUserName;
    int32_t m_forcedJoinDepth = 0;
    // The keyboard's join key was seen up since its last press, and a press
    // seen down waits to be taken.
    bool m_keyboardJoinKeyUp = false;
    bool m_keyboardJoinPending = false;

    // The monitor whose pointer receivers are registered with the input
    // dispatcher (its receivers carry no object).
    static inline KyGameUserJoinMonitor* s_listening = nullptr;
};
