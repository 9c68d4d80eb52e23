// The join slot states that work without an item of their own: sign-in,
// binding the platform user to a game user, the save-slot bypass, loading
// the preferences and the profile, the session join and the error prompts.

#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "game/profile/KyGameUserJoinMonitor_local.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/ui/KyMenuManager.h"
#include "game/online/IKyJoinMonitorHost.h"
#include "game/online/KyGameUser.h"
#include "game/profile/KyGameUserJoinMonitorStates.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/KyMetricsManager.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/PlatformUser.h"
#include "game/online/PlatformUserManager.h"
#include "game/online/PlatformUtils.h"
#include "game/profile/KyGameUserProfileManager.h"

namespace
{
// Says whether a status code counts as a failed save. CheckStatuses puts the save status through
// this test, while it compares the load status with -1 directly.
bool KyJoinStatesIsErrorStatus(int32_t status) { return KyGameUserProfileManager::IsSaveStatusError(status); }

// The constructors at the end of the file pass these tables with their lengths as bare numbers: 2,
// 1, 4 and 4. Whoever adds or removes a line must change the number in the matching constructor
// too, since the host learns the length from nothing else.
constexpr const char* kJoinStatesLoadProfileLines[] = {"ksiErrorFailedLoadProfile1", "ksiErrorFailedLoadProfile2"};
constexpr const char* kJoinStatesSaveProfileLines[] = {"ksiErrorFailedSaveProfile1"};
constexpr const char* kJoinStatesChoseExistingLines[] = {"ksiErrorChoseExistingUser1", "ksiErrorChoseExistingUser2",
                                                         "ksiErrorChoseExistingUser3", "ksiErrorChoseExistingUser4"};
// Used by ErrorControllerAlreadyInUse, which EndSignIn enters when the platform user found for the
// device already has a local game user.
constexpr const char* kJoinStatesControllerInUseLines[] = {
    "ksiErrorSwitchedToExistingUserPC1", "ksiErrorSwitchedToExistingUserPC2", "ksiErrorSwitchedToExistingUserPC3",
    "ksiErrorSwitchedToExistingUserPC4"};
}  // namespace

// --- StateBase ---

KyGameUser* KyGameUserJoinMonitor::StateBase::User() const { return m_data->m_monitor->GetLocalUser(m_data->m_gameUserIndex); }

// Passes an empty text, so the log line carries just the function name. States call this on entry,
// which leaves a trace of the order in which a slot went through them.
void KyGameUserJoinMonitor::StateBase::LogEntry(const char* function) const { KyLog(kLogStatus, g_logChannelDefault, function, "%s", ""); }

void KyGameUserJoinMonitor::StateBase::GiveUpSaveSlot(int32_t slot)
{
    // Undoes a slot choice in two steps: the claim on the slot is dropped, then the profile held
    // for this game user is cleared. The second step is skipped when no profile service is
    // present, but the claim is released either way.
    KyGameUserJoinMonitor* monitor = m_data->m_monitor;
    monitor->SetSaveSlotClaimed(m_data->m_gameUserIndex, slot, false);
    if (IKyJoinProfiles* profiles = monitor->GetProfiles())
        profiles->ClearUserProfile(m_data->m_gameUserIndex);
}

// --- "Idle" ---

void KyGameUserJoinMonitor::StateIdle::OnEnter(const char* previousState)
{
    LogEntry("KyGameUserJoinMonitor::StateIdle::OnEnter");
    // The idle event tells listeners that a slot has come back from some other state. The first
    // entry after the stack is set up has kInvalidStateName as its previous state and raises
    // nothing, as no join has ended there. A null name counts as a real return.
    if (previousState == nullptr || std::strcmp(previousState, KyStateStack::kInvalidStateName) != 0)
        Monitor()->GetSlotIdleEvent().Invoke();
    // The reset comes after the event, so listeners still find the slot's old device, person and
    // game user index while they run.
    Monitor()->ResetSlot(*m_data);
}

void KyGameUserJoinMonitor::StateIdle::Tick(float /*dt*/)
{
    KyGameUserJoinMonitor* monitor = Monitor();
    IKyJoinMonitorHost* host = monitor->GetHost();
    KyMenuManager* menus = monitor->GetMenuManager();
    // Without a host, its loading screen or the menus, the conditions below cannot be judged, so
    // the press is ignored for this tick.
    if (host == nullptr || !host->HasLoadingScreen() || menus == nullptr)
        return;
    KyMenuGamePad& pad = menus->GetSharedPad();
    // The press has to be new and the pad's clock must have passed kPadStartGate. Presses made
    // before that moment do not start a join.
    if (!pad.GetAction(KyMenuGamePad::kJoinGame).m_pressed || pad.GetClock() <= kPadStartGate)
        return;
    // Local and remote players share four places. With 2 users in use here and 2 remote ones the
    // sum is 4 and the press is dropped; with 2 and 1 it goes on.
    const uint32_t inUse = monitor->CountUsersInUse();
    const uint32_t remote = monitor->CountRemoteSessionUsers();
    // A press also has no effect while a loading screen, layer 2, the pause menu or the guide menu
    // is up, because the same button may be meant for those.
    if (!monitor->IsJoinButtonEnabled() || host->IsLoadingScreenShowing() || menus->IsLayerActive(2) ||
        menus->IsMenuOnTop("PauseMenu") || menus->IsMenuOnTop("GuideMenu") || inUse >= 4 || inUse + remote >= 4)
        return;
    // An inactive monitor does not move the slot itself: it raises the join request and the slot
    // stays idle. An active one starts the join by sending the slot to choose its input device.
    if (!monitor->IsActive())
        monitor->RaiseJoinRequested();
    else if (monitor->CountUsersInUse() < 4)
        ChangeSlotState("ChooseInputDevice");
}

bool KyGameUserJoinMonitor::StateIdle::RequestChooseSaveSlot(int32_t localIndex)
{
    KyGameUserJoinMonitor* monitor = Monitor();
    KyGameUser* user = monitor->GetLocalUser(localIndex);
    // Refuses with false when the monitor is inactive, the game user does not exist, or that user
    // already has a valid profile. The last test keeps a user who is playing from being sent
    // through slot choice again. The slot's data is untouched on refusal.
    if (!monitor->IsActive() || user == nullptr || (user->m_profile != nullptr && user->m_profile->IsValid()))
        return false;
    // Device and person are saved first, because ResetSlot is about to clear the slot they belong
    // to. This lets a user who is already bound enter the flow at the save slot, skipping the
    // sign-in and assignment states.
    KyInputDevice* device = m_data->m_device;
    PlatformUser* platformUser = m_data->m_platformUser;
    monitor->ResetSlot(*m_data);
    monitor->SetSlotDevice(*m_data, device);
    m_data->m_platformUser = platformUser;
    // The index is set after the reset and before the state change, as TryBypassChooseSlot reads
    // it to request preferences for this game user.
    m_data->m_gameUserIndex = localIndex;
    KyLog(kLogStatus, g_logChannelDefault, "KyGameUserJoinMonitor::StateIdle::RequestChooseSaveSlot",
          "Changing to kStateTryBypassChooseSlot");
    ChangeSlotState("TryBypassChooseSlot");
    return true;
}

// --- "AssignPlatformUserToGameUser" ---

void KyGameUserJoinMonitor::StateAssignPlatformUserToGameUser::OnEnter(const char* /*previousState*/)
{
    static constexpr const char* kFunction = "KyGameUserJoinMonitor::StateAssignPlatformUserToGameUser::OnEnter";
    LogEntry(kFunction);
    KyGameUserJoinMonitor* monitor = Monitor();
    // Raised before a game user is picked, so listeners run while the slot has no result yet. It
    // is raised even if the assignment then fails.
    monitor->GetAssignmentStartingEvent().Invoke();
    KyGameUserManager* users = monitor->GetUserManager();
    // Stays -1 unless one of the branches below succeeds, and -1 is the one failure test for both
    // of them.
    int32_t index = -1;
    // A target of -1 means that whichever game user is available will do. Otherwise the caller
    // wants a certain one; if GetLocalUser finds none for that index, the index stays -1 and the
    // join fails rather than taking another place.
    if (m_targetGameUserIndex == -1)
        index = monitor->AssignPlatformUserToAvailableGameUser(m_data->m_platformUser);
    else if (KyGameUser* target = monitor->GetLocalUser(m_targetGameUserIndex))
    {
        users->AssignPlatformUser(m_data->m_platformUser, target);
        index = m_targetGameUserIndex;
    }
    // Nothing has been bound yet at this point, so clearing the slot and going idle is enough;
    // there is no game user to remove.
    if (index == -1)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to assign user to available game user");
        monitor->ResetSlot(*m_data);
        ChangeSlotState("Idle");
        return;
    }
    // Ties the device to the person who has just been given a game user. ErrorChoseExistingUser
    // makes the same call after it assigns one.
    if (PlatformUserManager* platformUsers = PlatformUserManager::PeekInstance())
        platformUsers->ReassignInputDevice(m_data->m_platformUser, m_data->m_device);
    m_data->m_gameUserIndex = index;
    monitor->ResetElapsedTime();

    // The identity check comes after the binding, so a mismatch has to take the game user away
    // again with RemoveUser before the slot moves on.
    if (monitor->HasRequiredUser() &&
        !PlatformUtils::IsUserOnlineId(m_data->m_platformUser, monitor->GetRequiredUserId()))
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Required user did not sign in");
        monitor->RemoveUser(index);
        // The slot keeps its device and person so that the prompt can answer them.
        KyInputDevice* device = m_data->m_device;
        PlatformUser* platformUser = m_data->m_platformUser;
        // The reset drops the index of the removed game user, so InvalidPlatformUser starts with a
        // device and a person but no stale index.
        monitor->ResetSlot(*m_data);
        monitor->SetSlotDevice(*m_data, device);
        m_data->m_platformUser = platformUser;
        ChangeSlotState("InvalidPlatformUser");
        return;
    }
    // Play mode 1 is tested before the guest restrictions, so a guest in that mode goes straight
    // to the save slot without the warning.
    if (monitor->GetPlayMode() == 1)
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Continuing as a real user in 2-player tradeshow mode");
        ChangeSlotState("TryBypassChooseSlot");
        return;
    }
    const KyGameUser* user = monitor->GetLocalUser(index);
    // Just the lowest restriction bit matters here: a value of 3 shows the warning, a value of 2
    // does not.
    if (user != nullptr && user->GetPlatformUser() != nullptr && (user->GetPlatformUser()->GetGuestRestrictions() & 1) != 0)
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Signed in as a guest user - showing warning");
        ChangeSlotState("ShowGuestWarning");
        return;
    }
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Signed in as a real user - going to load profile");
    ChangeSlotState("TryBypassChooseSlot");
}

void KyGameUserJoinMonitor::StateAssignPlatformUserToGameUser::OnExit(const char* /*nextState*/)
{
    // A target holds for one assignment. Left in place, it would tie the next join through this
    // state to the same game user instead of an available one.
    m_targetGameUserIndex = -1;
}

// --- "SignIn" ---

void KyGameUserJoinMonitor::StateSignIn::OnEnter(const char* /*previousState*/)
{
    LogEntry("KyGameUserJoinMonitor::StateSignIn::OnEnter");
    // Cleared before BeginSignIn, which would otherwise take a flag left from an earlier visit for
    // a request still running and refuse.
    m_signingIn = false;
    // BeginSignIn returns false on each of its paths here, so entering this state clears the slot
    // and sends it back to idle. EndSignIn holds the handling of a sign-in result.
    if (!BeginSignIn())
    {
        Monitor()->ResetSlot(*m_data);
        ChangeSlotState("Idle");
    }
}

bool KyGameUserJoinMonitor::StateSignIn::BeginSignIn()
{
    static constexpr const char* kFunction = "KyGameUserJoinMonitor::StateSignIn::BeginSignIn";
    // Guards against a second request while one is open. The flag is raised further down and
    // lowered again by EndSignIn or by the refusal.
    if (m_signingIn)
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Sign-in is already in progress");
        return false;
    }
    // Checked before the menu is pushed, so this early return leaves no menu behind.
    if (PlatformInputDeviceManager::PeekInstance() == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "PlatformInputDeviceManager does not exits");
        return false;
    }
    // This platform has no sign-in service: the request is refused at once.
    KyMenuManager* menus = Monitor()->GetMenuManager();
    // Push and pop must stay paired around the request. The menu manager may be absent, and then
    // both are skipped while the result is the same.
    if (menus != nullptr)
        menus->PushMenu("PlatformOsMenu");
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Signing in");
    m_signingIn = true;
    if (menus != nullptr)
        menus->PopMenu("PlatformOsMenu");
    m_signingIn = false;
    KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to sign in");
    return false;
}

void KyGameUserJoinMonitor::StateSignIn::EndSignIn(int32_t result)
{
    static constexpr const char* kFunction = "KyGameUserJoinMonitor::StateSignIn::EndSignIn";
    // The flag and the menu are cleaned up before the result is looked at, so none of the many
    // returns below can leave the sign-in marked as open or its menu on screen.
    m_signingIn = false;
    if (KyMenuManager* menus = Monitor()->GetMenuManager())
        menus->RemoveMenu("PlatformOsMenu");
    // Three cases follow from the result: 3 leads to the prompt about an existing user, another
    // value that is not 0 counts as cancelled and goes idle, and 0 goes on to check who signed in.
    if (result == 3)
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Detected that user switched to an existing user");
        ChangeSlotState("ErrorChoseExistingUser");
        return;
    }
    if (result != 0)
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Canceled signing in");
        ChangeSlotState("Idle");
        return;
    }
    PlatformUserManager* platformUsers = PlatformUserManager::PeekInstance();
    if (platformUsers == nullptr)
    {
        ChangeSlotState("Idle");
        KyLog(kLogError, g_logChannelDefault, kFunction, "PlatformUserManager does not exist");
        return;
    }
    // A result of 0 is not taken as proof. The person is looked up by the slot's device, must
    // exist, must be signed in or a guest, and must not own a local game user yet.
    PlatformUser* platformUser = platformUsers->FindUserByInputDevice(m_data->m_device);
    if (platformUser == nullptr)
    {
        ChangeSlotState("Idle");
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Controller is associated with an existing user");
        return;
    }
    // A guest passes without being signed in. The slot goes back to idle only if the person is
    // neither.
    if (!platformUser->IsSignedIn() && !platformUser->IsGuest())
    {
        ChangeSlotState("Idle");
        KyLog(kLogError, g_logChannelDefault, kFunction, "User did not successfully sign in");
        return;
    }
    KyGameUserManager* users = Monitor()->GetUserManager();
    // Binding this person again would give one platform user two local game users, so the join
    // ends in a prompt instead.
    if (users != nullptr && users->FindLocalUserByPlatformUser(platformUser) != nullptr)
    {
        ChangeSlotState("ErrorControllerAlreadyInUse");
        KyLog(kLogStatus, g_logChannelDefault, kFunction,
              "Detected that user switched to an existing user (controller already in use)");
        return;
    }
    // A player who signed in may change whether metrics are sent: ask again.
    if (IKyGameFlow* game = IKyGameFlow::Peek())
        if (KyMetricsManager* metrics = game->GetMetricsManager())
            metrics->BeginLoadRemoteEnableMetrics();
    // Stored before the state change, because AssignPlatformUserToGameUser reads the person from
    // the slot as soon as it is entered.
    m_data->m_platformUser = platformUser;
    ChangeSlotState("AssignPlatformUserToGameUser");
}

// --- "TryBypassChooseSlot" ---

void KyGameUserJoinMonitor::StateTryBypassChooseSlot::OnEnter(const char* /*previousState*/)
{
    LogEntry("KyGameUserJoinMonitor::StateTryBypassChooseSlot::OnEnter");
    KyGameUserJoinMonitor* monitor = Monitor();
    IKyJoinProfiles* profiles = monitor->GetProfiles();
    // -1 means that no slot has been asked for. Tick reads it as a sign to fall back to
    // ChooseSlot.
    m_requestedSaveSlot = -1;
    bool issued = false;
    // Looks for a way to skip the slot menu: with kModeTryBypassSlot set, the preferences of the
    // lowest free slot are requested, and the callback decides whether the join can go on with
    // that slot.
    if ((monitor->GetModeFlags() & kModeTryBypassSlot) != 0 && profiles != nullptr)
    {
        const int32_t slot = FindFreeSaveSlot();
        if (slot >= 0)
        {
            // Stored before the request is made, so that the callback finds the slot number
            // whenever it comes.
            m_requestedSaveSlot = slot;
            // The callback receives this state as a raw pointer, so the state must still exist
            // when it is called.
            issued = profiles->RequestLoadSaveSlotPreferences(m_data->m_gameUserIndex, slot,
                                                              &StateTryBypassChooseSlot::OnSaveSlotPreferencesLoaded,
                                                              this);
        }
    }
    const int32_t freeSlot = profiles != nullptr ? FindFreeSaveSlot() : -1;
    // Play mode 1 with kModeProfileFlow needs no answer from storage: the free slot is given to
    // the user at once and the profile is marked as new. With m_createNewProfile at 1,
    // LoadGlobalUserPreferences later continues to SetNewProfileLabel.
    if (monitor->GetPlayMode() == 1 && (monitor->GetModeFlags() & kModeProfileFlow) != 0 && freeSlot >= 0)
    {
        monitor->SetUserSaveSlot(m_data->m_gameUserIndex, freeSlot);
        m_data->m_createNewProfile = 1;
        m_data->m_skipChoices = 0;
        ChangeSlotState("LoadGlobalUserPreferences");
        return;
    }
    // Reached with no request under way, because the mode flag is off, no slot is free or the
    // request was refused. The player then chooses a slot.
    if (!issued)
    {
        m_requestedSaveSlot = -1;
        ChangeSlotState("ChooseSlot");
    }
}

// Collects the slots held by active users as bits and returns the lowest one not held. If slots 0
// and 2 are taken, the mask is 5 and the answer is 1. Returns -1 when all slots are held or a
// manager is missing. It claims nothing, so calling it again without a change gives the same slot.
int32_t KyGameUserJoinMonitor::StateTryBypassChooseSlot::FindFreeSaveSlot() const
{
    KyGameUserJoinMonitor* monitor = Monitor();
    KyGameUserManager* users = monitor->GetUserManager();
    IKyJoinProfiles* profiles = monitor->GetProfiles();
    if (users == nullptr || profiles == nullptr)
        return -1;
    uint32_t used = 0;
    for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        const KyGameUser* user = users->FindActiveGameUser(i);
        // The loop runs over game user indices, but profile file names are kept by local slot,
        // hence the conversion. A user without a local slot, or with a file name that yields no
        // slot, adds no bit.
        const int32_t local = user != nullptr ? users->GetLocalSlotOfUser(user) : -1;
        const int32_t slot = local >= 0 ? GetSlotFromFileName(profiles->GetUserProfileFileName(local)) : -1;
        if (slot >= 0)
            used |= 1u << slot;
    }
    for (int32_t slot = 0; slot < kMaxSaveSlots; ++slot)
        if ((used & (1u << slot)) == 0)
            return slot;
    return -1;
}

void KyGameUserJoinMonitor::StateTryBypassChooseSlot::Tick(float /*dt*/)
{
    // Does nothing while a request is open; its callback moves the slot on.
    if (m_requestedSaveSlot == -1)
        ChangeSlotState("ChooseSlot");
}

void KyGameUserJoinMonitor::StateTryBypassChooseSlot::OnSaveSlotPreferencesLoaded(void* self, bool found, bool newProfile,
                                                                     int32_t error, int32_t detail)
{
    auto* state = static_cast<StateTryBypassChooseSlot*>(self);
    // A slot that was not found or came with an error code is not forced on the player: the slot
    // menu opens instead and nothing is written to the user.
    if (!found || error != 0 || detail != 0)
    {
        state->ChangeSlotState("ChooseSlot");
        return;
    }
    UserData* data = state->m_data;
    // The slot is fixed first, then the two flags that later states read. m_createNewProfile
    // decides between loading a profile and naming a new one.
    data->m_monitor->SetUserSaveSlot(data->m_gameUserIndex, state->m_requestedSaveSlot);
    data->m_createNewProfile = newProfile ? 1 : 0;
    data->m_skipChoices = 1;
    state->ChangeSlotState("LoadGlobalUserPreferences");
}

// --- "LoadGlobalUserPreferences" ---

void KyGameUserJoinMonitor::StateLoadGlobalUserPreferences::OnEnter(const char* /*previousState*/)
{
    LogEntry("KyGameUserJoinMonitor::StateLoadGlobalUserPreferences::OnEnter");
    KyGameUserJoinMonitor* monitor = Monitor();
    IKyJoinProfiles* profiles = monitor->GetProfiles();
    KyGamePreferencesManager* preferences = monitor->GetPreferencesManager();
    // Tick acts only while this is set. It is cleared first so that a wait left from an earlier
    // join cannot continue this one.
    m_waiting = false;
    if (monitor->GetPlayMode() != 1 && profiles != nullptr && preferences != nullptr)
    {
        const KyGameUser* user = User();
        // A user without a platform user is looked up under id 0.
        const uint64_t id = user != nullptr && user->GetPlatformUser() != nullptr ? user->GetPlatformUser()->GetSteamId()
                                                                                  : 0;
        // Preferences already in memory need no load. If they are missing, the state waits when
        // the request is accepted and goes straight on when it is refused.
        if (preferences->GetUserPreferences(id) == nullptr && profiles->RequestLoadGlobalUserPreferences(id))
        {
            m_waiting = true;
            return;
        }
    }
    Continue();
}

void KyGameUserJoinMonitor::StateLoadGlobalUserPreferences::Tick(float /*dt*/)
{
    if (!m_waiting)
        return;
    IKyJoinProfiles* profiles = Monitor()->GetProfiles();
    // Waits for the load to end, not for it to succeed: failed or missing preferences do not stop
    // the join. A profile service that has gone away also ends the wait.
    if (profiles != nullptr && profiles->IsLoadInProgress())
        return;
    // Cleared before Continue, so a further tick in this state cannot continue the same join
    // twice.
    m_waiting = false;
    Continue();
}

void KyGameUserJoinMonitor::StateLoadGlobalUserPreferences::Continue()
{
    // An existing profile keeps what its file holds. The LoadProfile state outlives a single join,
    // so choices made for an earlier new profile are wiped here; otherwise its label and
    // difficulty could be written over the loaded one.
    if (m_data->m_createNewProfile == 0)
    {
        auto* load = Sibling<StateLoadProfile>("LoadProfile");
        load->m_applyNewSettings = false;
        load->m_applyStartingHearts = false;
        load->m_permadeathChoice = -1;
        load->m_difficulty = -1;
        load->m_label = "";
        ChangeSlotState("LoadProfile");
    }
    else
        ChangeSlotState("SetNewProfileLabel");
}

// --- "LoadProfile" ---

void KyGameUserJoinMonitor::StateLoadProfile::OnEnter(const char* /*previousState*/)
{
    static constexpr const char* kFunction = "KyGameUserJoinMonitor::StateLoadProfile::OnEnter";
    LogEntry(kFunction);
    // The phases run in order: 0 waits for the load, 1 for the save of the profile, 2 for the save
    // of the slot preferences, and -1 means finished or failed. An existing profile goes from 0 to
    // -1 directly.
    m_phase = 0;
    KyGameUserJoinMonitor* monitor = Monitor();
    IKyJoinProfiles* profiles = monitor->GetProfiles();
    const int32_t index = m_data->m_gameUserIndex;
    const bool profileFlow = (monitor->GetModeFlags() & kModeProfileFlow) != 0;
    // Play mode 1 requests no file. The profile is set up in memory and the join goes straight to
    // WarnNewMission.
    if (monitor->GetPlayMode() == 1)
    {
        KyGameUser* user = User();
        if (profileFlow && profiles != nullptr && user != nullptr)
        {
            profiles->SetupTradeshowUser(index);
            KyGameUserProfile* profile = user->m_profile;
            // Looks for the first other user with a valid profile who has a platform user or a
            // place in the session, and copies that user's settings. If nobody fits, the profile
            // keeps what SetupTradeshowUser gave it.
            for (int32_t i = 0; profile != nullptr && i < KyGameUserManagerBase::kMaxUsers; ++i)
            {
                const KyGameUser* other = monitor->GetLocalUser(i);
                if (i == index || other == nullptr || other->m_profile == nullptr || !other->m_profile->IsValid() ||
                    (other->GetPlatformUser() == nullptr && other->GetSessionPlayerIndex() == -1))
                    continue;
                profiles->CopyTradeshowSettings(*other->m_profile, *profile);
                break;
            }
            if (profile != nullptr)
            {
                // The player's own choices are written after the copy, so copied settings cannot
                // replace them.
                profile->m_permadeathMode = static_cast<uint32_t>(m_permadeathChoice);
                profile->SetDifficultyCategory(static_cast<uint32_t>(m_difficulty));
                ApplyNewSettings(*profile);
                if (m_applyStartingHearts)
                    profiles->ApplyDifficultyStartingHearts(*profile);
            }
        }
        ChangeSlotState("WarnNewMission");
        return;
    }
    if (!profileFlow)
    {
        ChangeSlotState("WarnNewMission");
        return;
    }
    // Back from the error prompt of a profile file that did not parse: the
    // new profile made in its place is there, loaded, and is played.
    if (m_data->m_continueWithNewProfile != 0)
    {
        // The flag is used up here, so a later entry loads normally. No new request is made; the
        // phase is 0, and the next Tick finds the statuses and goes on with the profile already in
        // memory.
        m_data->m_continueWithNewProfile = 0;
        return;
    }
    // An error left from an earlier attempt must go before the new request, or CheckStatuses would
    // read it as a failure of this load.
    if (profiles != nullptr)
        profiles->ClearLoadError(index);
    if (profiles == nullptr || !profiles->RequestLoadProfile(index))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to load profile");
        ChangeSlotState("ErrorLoadingProfile");
    }
}

void KyGameUserJoinMonitor::StateLoadProfile::ApplyNewSettings(KyGameUserProfile& profile)
{
    // The label is stored as plain, validated and cached text. The hash in the last call is
    // computed from the same string, so the two must be changed together.
    profile.SetUserLabel(m_label.CStr());
    profile.SetValidatedUserLabel(m_label.CStr());
    profile.SetCachedValidatedUserLabel(KyHash::Compute(m_label.CStr()), m_label.CStr());
}

// Has three outcomes. True means load and save are both at 0. False with failed unset means work
// is still under way, so ask again next tick. False with failed set means the slot has already
// been sent to errorState, and the caller must not change the state again. Callers make sure that
// the profile service exists first.
bool KyGameUserJoinMonitor::StateLoadProfile::CheckStatuses(const char* errorState, bool& failed)
{
    IKyJoinProfiles* profiles = Monitor()->GetProfiles();
    const int32_t index = m_data->m_gameUserIndex;
    const int32_t load = profiles->GetLoadStatus(index);
    const int32_t save = profiles->GetSaveStatus(index);
    failed = false;
    if (load == -1 || KyJoinStatesIsErrorStatus(save))
    {
        // A file that did not parse: the player is told once, then goes on
        // with the new profile that replaced it.
        m_data->m_continueWithNewProfile =
            load == 0 && save == KyGameUserProfileManager::kSaveStatusProfileDamaged && m_phase == 0 ? 1 : 0;
        // The statuses have been read into locals by now, so clearing them loses nothing and stops
        // the same failure from being reported again.
        profiles->ClearLoadError(index);
        ChangeSlotState(errorState);
        failed = true;
        return false;
    }
    return load == 0 && save == 0;
}

void KyGameUserJoinMonitor::StateLoadProfile::Tick(float /*dt*/)
{
    KyGameUserJoinMonitor* monitor = Monitor();
    IKyJoinProfiles* profiles = monitor->GetProfiles();
    if (m_phase == 0)
    {
        UpdateLoadingProfile();
        return;
    }
    // The new settings are in the profile once phase 1 begins. Dropping the flag keeps a later
    // pass through phase 0 from applying and saving them again.
    if (m_phase == 1)
        m_applyNewSettings = false;
    if ((m_phase != 1 && m_phase != 2) || profiles == nullptr || User() == nullptr)
        return;
    bool failed = false;
    if (!CheckStatuses("ErrorSavingProfile", failed))
    {
        // Phase -1 matches no branch in Tick, so a tick after the failure does no further work.
        if (failed)
            m_phase = -1;
        return;
    }
    const int32_t index = m_data->m_gameUserIndex;
    if (m_phase == 1)
    {
        // The slot preferences are saved after the profile itself has been written. If this second
        // request is refused, the join ends in the saving error, although the profile save has
        // finished.
        if (profiles->RequestSaveSaveSlotPreferences(index))
            m_phase = 2;
        else
        {
            profiles->ClearLoadError(index);
            ChangeSlotState("ErrorSavingProfile");
            m_phase = -1;
        }
        return;
    }
    // Reached from phase 2, when both saves are done, so listeners are told of a new profile that
    // is already in storage.
    monitor->GetUserManager()->GetProfileAvailableListeners().Invoke(User());
    ChangeSlotState("WarnNewMission");
    m_phase = -1;
}

void KyGameUserJoinMonitor::StateLoadProfile::UpdateLoadingProfile()
{
    KyGameUserJoinMonitor* monitor = Monitor();
    IKyJoinProfiles* profiles = monitor->GetProfiles();
    KyGameUser* user = User();
    if (user == nullptr || profiles == nullptr)
        return;
    bool failed = false;
    // Covers both a load still running and a failure. On failure CheckStatuses has changed the
    // state already, so there is nothing left to do here.
    if (!CheckStatuses("ErrorLoadingProfile", failed))
        return;
    const int32_t index = m_data->m_gameUserIndex;
    bool allow = true;
    // Listeners can refuse the loaded profile by setting allow to false; it starts as true, so
    // having no listeners means consent. The question comes before the upgrade and the new
    // settings, so a refused profile is left unchanged.
    monitor->GetProfileLoadVetoEvent().Invoke(index, &allow);
    if (!allow)
    {
        // A refusal undoes the join: the user is released and the load status is reset, then the
        // slot goes idle without an error prompt.
        monitor->ReleaseJoiningUser(*m_data);
        profiles->ResetLoadStatus(index);
        ChangeSlotState("Idle");
        return;
    }
    KyGameUserProfile* profile = user->m_profile;
    if (profile != nullptr)
    {
        // Bit 0x100 asks for an upgrade. It is cleared afterwards, with the other bits kept, so
        // the upgrade is not repeated on the same profile: 0x103 becomes 0x003.
        if ((profile->m_profileVersionFlags & 0x100) != 0)
        {
            profiles->UpgradeProfile(*profile);
            profile->m_profileVersionFlags &= ~0x100u;
        }
        if (m_applyNewSettings)
        {
            profile->m_permadeathMode = static_cast<uint32_t>(m_permadeathChoice);
            profile->SetDifficultyCategory(static_cast<uint32_t>(m_difficulty));
            KyLog(kLogStatus, g_logChannelDefault, "KyGameUserJoinMonitor::StateLoadProfile::UpdateLoadingProfile",
                  "Treating user label as valid since this was edited by a local user");
            ApplyNewSettings(*profile);
            // Starting hearts follow the difficulty, so they are set after SetDifficultyCategory
            // has stored the chosen one.
            if (m_applyStartingHearts)
                profiles->ApplyDifficultyStartingHearts(*profile);
        }
        KyLog(kLogStatus, g_logChannelDefault, "KyGameUserJoinMonitor::StateLoadProfile::UpdateLoadingProfile",
              "game user %d plays a %s profile: %llu coins, %lld s played", index,
              m_data->m_createNewProfile != 0 ? "new" : "loaded", static_cast<unsigned long long>(profile->m_currency),
              static_cast<long long>(profile->GetTotalPlayTime()));
        // Only changed settings need a save. An accepted request moves to phase 1 and Tick takes
        // over; in the other cases the join goes on to WarnNewMission from here.
        if (m_applyNewSettings && profiles->RequestSaveProfile(index, 1))
        {
            m_phase = 1;
            return;
        }
    }
    ChangeSlotState("WarnNewMission");
    m_phase = -1;
}

void KyGameUserJoinMonitor::StateLoadProfile::OnExit(const char* /*nextState*/)
{
    KyGameUserJoinMonitor* monitor = Monitor();
    const int32_t index = m_data->m_gameUserIndex;
    // Runs on leaving for whatever reason, errors and refusals included. A user who has been
    // removed by then has no slot to look up, so -1 is reported.
    monitor->NotifySaveSlotTaken(index, monitor->GetLocalUser(index) != nullptr ? monitor->GetUserSaveSlot(index) : -1);
}

// --- "SucceedUserAssignment" and the waits after it ---

void KyGameUserJoinMonitor::StateSucceedUserAssignment::OnEnter(const char* /*previousState*/)
{
    LogEntry("KyGameUserJoinMonitor::StateSucceedUserAssignment::OnEnter");
    KyGameUserJoinMonitor* monitor = Monitor();
    const int32_t index = m_data->m_gameUserIndex;
    // AddLocalUserToSession reports two things: its result says whether the user could join, and
    // this flag says whether the answer is still pending.
    bool waiting = false;
    if (!monitor->AddLocalUserToSession(index, waiting))
    {
        // The user already has a game user and a profile at this point, so a refused session join
        // must release them before the slot goes idle.
        monitor->ReleaseJoiningUser(*m_data);
        ChangeSlotState("Idle");
        return;
    }
    // Raised once the session has accepted the user or the join is pending, and before the state
    // change, so the slot still holds the person passed along.
    monitor->RaiseUserAssigned(index, m_data->m_platformUser);
    if (KyGamePreferencesManager* preferences = monitor->GetPreferencesManager())
        preferences->SaveSystemPreferences(false);
    ChangeSlotState(waiting ? "WaitForPendingJoin" : "WaitWhileOnHold");
}

void KyGameUserJoinMonitor::StateWaitForPendingJoin::OnEnter(const char* /*previousState*/)
{
    LogEntry("KyGameUserJoinMonitor::StateWaitForPendingJoin::OnEnter");
}

void KyGameUserJoinMonitor::StateWaitForPendingJoin::Tick(float /*dt*/)
{
    KyGameUserJoinMonitor* monitor = Monitor();
    const int32_t index = m_data->m_gameUserIndex;
    // A slot without a game user has nothing to wait for and falls through to the choice below.
    if (index != -1 && monitor->HasPendingJoin(index))
        return;
    const KyGameUser* user = User();
    // The end of the pending join does not tell whether it worked. A network player on the user is
    // taken as success; without one the slot goes idle.
    ChangeSlotState(index != -1 && user != nullptr && user->GetNetworkPlayer() != nullptr ? "WaitWhileOnHold" : "Idle");
}

void KyGameUserJoinMonitor::StateWaitWhileOnHold::OnEnter(const char* /*previousState*/)
{
    LogEntry("KyGameUserJoinMonitor::StateWaitWhileOnHold::OnEnter");
    // The state is reused between joins, so the time has to start from zero. When the user is
    // there already, the hold is skipped on entry.
    m_secondsOnHold = 0.0f;
    if (User() != nullptr)
        ChangeSlotState("SyncRemoteProfile");
}

void KyGameUserJoinMonitor::StateWaitWhileOnHold::Tick(float dt)
{
    // The user is tested before the time is added, so one who appears in the very tick that would
    // reach the limit is still accepted.
    if (User() != nullptr)
    {
        ChangeSlotState("SyncRemoteProfile");
        return;
    }
    m_secondsOnHold += dt;
    // Adds up frame times until kOnHoldTimeout. A slot that still has an index is then reported as
    // kicked, so the monitor can drop the place it kept, and the slot becomes idle.
    if (m_secondsOnHold >= kOnHoldTimeout)
    {
        if (m_data->m_gameUserIndex != -1)
            Monitor()->OnLocalUserKicked(m_data->m_gameUserIndex);
        ChangeSlotState("Idle");
        m_secondsOnHold = 0.0f;
    }
}

void KyGameUserJoinMonitor::StateSyncRemoteProfile::OnEnter(const char* /*previousState*/)
{
    LogEntry("KyGameUserJoinMonitor::StateSyncRemoteProfile::OnEnter");
    // The request is sent and not waited for: the slot goes idle in the same call, which ends a
    // successful join.
    Monitor()->RequestRemoteProfileSync(m_data->m_gameUserIndex);
    ChangeSlotState("Idle");
}

void KyGameUserJoinMonitor::StateSyncRemoteProfile::OnExit(const char* /*nextState*/)
{
    LogEntry("KyGameUserJoinMonitor::StateSyncRemoteProfile::OnExit");
}

// --- Error states ---

void KyGameUserJoinMonitor::StateErrorBase::OnEnter(const char* /*previousState*/)
{
    // Shared by the error prompts, whose constructors supply the function name, the kind and the
    // lines. Without a host no prompt is requested, and Tick then moves on by itself.
    LogEntry(m_function);
    if (IKyJoinMonitorHost* host = Monitor()->GetHost())
        host->RequestError(3, m_kind, m_lines, m_lineCount);
}

void KyGameUserJoinMonitor::StateErrorBase::Tick(float /*dt*/)
{
    KyMenuManager* menus = Monitor()->GetMenuManager();
    // Stays while the prompt is open. If the menu is not registered or not active, the slot moves
    // on, so a prompt that could not be shown does not hold it here.
    if (menus != nullptr && menus->FindRegisteredMenu("ErrorPromptMenu") != nullptr &&
        menus->IsMenuActive("ErrorPromptMenu"))
        return;
    // AfterPrompt does the clean-up and names the next state. Error states that need something
    // else override it and leave the waiting to this Tick.
    ChangeSlotState(AfterPrompt());
}

const char* KyGameUserJoinMonitor::StateErrorBase::AfterPrompt()
{
    // The usual end of a failed join: give the user back and start over from idle.
    Monitor()->ReleaseJoiningUser(*m_data);
    return "Idle";
}

const char* KyGameUserJoinMonitor::StateErrorLoadingProfile::AfterPrompt()
{
    // Set by CheckStatuses for a damaged file. The user is not released here, since LoadProfile
    // goes on with the new profile; its OnEnter sees the same flag, clears it and makes no second
    // load request.
    if (m_data->m_continueWithNewProfile != 0)
        return "LoadProfile";
    return StateErrorBase::AfterPrompt();
}

KyGameUserJoinMonitor::StateErrorLoadingProfile::StateErrorLoadingProfile(UserData* data)
    : StateErrorBase(data, "KyGameUserJoinMonitor::StateErrorLoadingProfile::OnEnter", 0, kJoinStatesLoadProfileLines, 2)
{
}

KyGameUserJoinMonitor::StateErrorSavingProfile::StateErrorSavingProfile(UserData* data)
    : StateErrorBase(data, "KyGameUserJoinMonitor::StateErrorSavingProfile::OnEnter", 1, kJoinStatesSaveProfileLines, 1)
{
}

KyGameUserJoinMonitor::StateErrorChoseExistingUser::StateErrorChoseExistingUser(UserData* data)
    : StateErrorBase(data, "KyGameUserJoinMonitor::StateErrorChoseExistingUser::OnEnter", 5,
                     kJoinStatesChoseExistingLines, 4)
{
}

const char* KyGameUserJoinMonitor::StateErrorChoseExistingUser::AfterPrompt()
{
    KyGameUserJoinMonitor* monitor = Monitor();
    // A slot can reach this prompt before it has a game user. One is bound first, with its device,
    // so that the release below has a game user to work on. When none is available there is
    // nothing to release and the slot goes idle.
    if (m_data->m_gameUserIndex == -1)
    {
        const int32_t index = monitor->AssignPlatformUserToAvailableGameUser(m_data->m_platformUser);
        if (index == -1)
            return "Idle";
        if (PlatformUserManager* platformUsers = PlatformUserManager::PeekInstance())
            platformUsers->ReassignInputDevice(m_data->m_platformUser, m_data->m_device);
        m_data->m_gameUserIndex = index;
        monitor->ResetElapsedTime();
    }
    monitor->ReleaseJoiningUser(*m_data);
    // The device is taken off the person as well, so it no longer counts as theirs when the player
    // tries again. Both may be missing, hence the tests.
    if (m_data->m_device != nullptr && m_data->m_platformUser != nullptr)
        m_data->m_platformUser->RemoveInputDevice(m_data->m_device);
    return "Idle";
}

KyGameUserJoinMonitor::StateErrorControllerAlreadyInUse::StateErrorControllerAlreadyInUse(UserData* data)
    : StateErrorBase(data, "KyGameUserJoinMonitor::StateErrorControllerAlreadyInUse::OnEnter", 6,
                     kJoinStatesControllerInUseLines, 4)
{
}

const char* KyGameUserJoinMonitor::StateErrorControllerAlreadyInUse::AfterPrompt()
{
    // Unlike the prompt for an existing user, this one binds no game user first: it releases what
    // the slot has and detaches the device.
    Monitor()->ReleaseJoiningUser(*m_data);
    if (m_data->m_device != nullptr && m_data->m_platformUser != nullptr)
        m_data->m_platformUser->RemoveInputDevice(m_data->m_device);
    return "Idle";
}
