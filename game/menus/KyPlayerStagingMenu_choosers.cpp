// The staging screen's permadeath and difficulty choosers (a panel's states
// 1-4, the question asked before a lower heart cap, and the change itself),
// its invitation mode (the invited user, the join code of a private session,
// the online popup that joins it) and the player cards' state shared with
// the other machines.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/KyChooseSessionPopupMenu.h"
#include "game/menus/KyChooseSettingMenuItems.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyOnlinePopupMenu.h"
#include "game/menus/KyPlayerInfoMenuItem.h"
#include "game/menus/KyPlayerStagingMenu.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "game/profile/KyGameUserProfileManager.h"
#include "game/profile/KyGameUserProfileQueries.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"
#include "game/profile/KyProfileLabelText.h"
#include "net/KyNetConfig.h"

namespace
{
constexpr int32_t kChooserSoundSelect = 5;
constexpr const char* kReduceHeartCapLines[] = {"ksiConfirmReduceHeartCap1", "ksiConfirmReduceHeartCap2",
                                                "ksiConfirmReduceHeartCap3", "ksiConfirmReduceHeartCap4"};

// Null stands for three cases alike: no manager, a user of another class, or a user who plays on
// another machine. Callers test only for null before they touch a profile or build a chooser.
KyGameUser* StagingLocalUser(KyGameUserManagerBase* users, int32_t user)
{
    auto* game = users != nullptr ? dynamic_cast<KyGameUser*>(users->GetActiveGameUser(user)) : nullptr;
    return game != nullptr && game->IsNetPlayerLocal() ? game : nullptr;
}

// The user's profile values, the given defaults without a valid profile.
void ProfileChoices(KyGameUserManagerBase* users, int32_t user, int32_t& mode, int32_t& category)
{
    // Both outputs are overwritten before the query, so whatever the caller initialised them to
    // has no effect on the result.
    mode = 0;
    category = 1;
    KyGameUserProfileUtils::GetPermadeathAndDifficulty(users != nullptr ? users->GetActiveGameUser(user) : nullptr,
                                                       mode, category);
}
}  // namespace

KyChoosePermadeathMenuItem* KyPlayerStagingMenu::GetPermadeathChooser(int32_t user) const
{
    return user >= 0 && user < kPanelCount ? m_permadeathChoosers[user] : nullptr;
}

KyChooseDifficultyCategoryMenuItem* KyPlayerStagingMenu::GetDifficultyChooser(int32_t user) const
{
    return user >= 0 && user < kPanelCount ? m_difficultyChoosers[user] : nullptr;
}

// The permadeath chooser wins if both exist. ShowChoosers removes the other kind before it adds
// one, so normally at most one pointer of a panel is set.
KyMenuItem* KyPlayerStagingMenu::ShownChooser(int32_t user) const
{
    if (user < 0 || user >= kPanelCount)
        return nullptr;
    if (m_permadeathChoosers[user] != nullptr)
        return m_permadeathChoosers[user];
    return m_difficultyChoosers[user];
}

// The pointer is cleared together with the Destroy call, because UpdateChoosers polls these arrays
// and ShowChoosers builds a new item only where it finds null. A user outside the panels is
// ignored.
void KyPlayerStagingMenu::RemoveChoosers(int32_t user, bool permadeath, bool difficulty)
{
    if (user < 0 || user >= kPanelCount)
        return;
    if (permadeath && m_permadeathChoosers[user] != nullptr)
    {
        m_permadeathChoosers[user]->Destroy();
        m_permadeathChoosers[user] = nullptr;
    }
    if (difficulty && m_difficultyChoosers[user] != nullptr)
    {
        m_difficultyChoosers[user]->Destroy();
        m_difficultyChoosers[user] = nullptr;
    }
}

// States 1 and 3 show the mode's chooser, 2 and 4 the category's; only a
// local user gets one. Each starts on the panel's choice, else the profile's.
void KyPlayerStagingMenu::ShowChoosers(int32_t user, int32_t state)
{
    KyGameUserManagerBase* users = GetUserManager();
    KyGameUser* local = StagingLocalUser(users, user);
    int32_t profileMode = 0;
    int32_t profileCategory = 1;
    ProfileChoices(users, user, profileMode, profileCategory);
    float position[3] = {};
    KyGameMenuUtils::GetPlayerSetupClipPosition(user, position);
    const bool mode = state == kPanelChooseModeThenCategory || state == kPanelChooseModeOnly;
    // Only the other kind goes. In state 2, mode is false, so the permadeath chooser is destroyed
    // and a difficulty chooser already there stays. This comes before the check for a local user,
    // so the outdated kind disappears for a remote or missing user too.
    RemoveChoosers(user, !mode, mode);
    if (local == nullptr)
        return;
    // Stays null when the wanted chooser already exists. That one then keeps its value, its
    // outcome and its position, so a caller who wants a fresh chooser has to call RemoveChoosers
    // first.
    KyChooseSettingMenuItem* chooser = nullptr;
    if (mode && m_permadeathChoosers[user] == nullptr)
    {
        auto* item = new KyChoosePermadeathMenuItem(users, GetMenuManager());
        // -1 means nothing chosen yet; 0 can't serve for that because it is a real mode, the
        // default in ProfileChoices.
        item->SetValue(m_chosenModes[user] != -1 ? m_chosenModes[user] : profileMode);
        m_permadeathChoosers[user] = item;
        chooser = item;
    }
    else if (!mode && m_difficultyChoosers[user] == nullptr)
    {
        auto* item = new KyChooseDifficultyCategoryMenuItem(users, GetMenuManager());
        // The category chooser is told the mode it will be combined with. With mode 0 in the
        // profile and mode 1 just picked in state 1, it is set up for 1, although the profile
        // still holds 0.
        item->SetPermadeathMode(m_chosenModes[user] != -1 ? m_chosenModes[user] : profileMode);
        item->SetValue(m_chosenCategories[user] != -1 ? m_chosenCategories[user] : profileCategory);
        m_difficultyChoosers[user] = item;
        chooser = item;
    }
    // Nothing new was built, so nothing may be added to the screen a second time.
    if (chooser == nullptr)
        return;
    chooser->SetLocalUser(user);
    const PlatformUser* platform = local->GetPlatformUser();
    chooser->SetUserName(platform != nullptr ? platform->GetDisplayName() : "");
    chooser->SetPosition(position[0], position[1]);
    AddItem(chooser);
}

// Starts the choice of mode and then category for a local user's occupied panel. It returns true
// on every path, also when the press is ignored because the screen is inactive, input is blocked
// or the panel is empty.
bool KyPlayerStagingMenu::OnLeftBumper(int32_t user)
{
    if (!m_active || InputBlocked())
        return true;
    if (user < 0 || user >= kPanelCount || m_panelStates[user] == kPanelEmpty ||
        StagingLocalUser(GetUserManager(), user) == nullptr)
        return true;
    // Leftover choices are dropped before the state changes, so that the choosers start on the
    // profile's values.
    m_chosenModes[user] = -1;
    m_chosenCategories[user] = -1;
    SetUserPanelState(user, kPanelChooseModeThenCategory);
    KyMenuUtils::PlayMenuSound(kChooserSoundSelect);
    return true;
}

// Each frame: a chooser's outcome moves its panel on.
void KyPlayerStagingMenu::UpdateChoosers()
{
    for (int32_t i = 0; i < kPanelCount; ++i)
    {
        if (KyChoosePermadeathMenuItem* mode = m_permadeathChoosers[i])
        {
            if (mode->GetResult() == KyChooseSettingMenuItem::kBackedOut)
            {
                m_chosenModes[i] = -1;
                SetUserPanelState(i, kPanelInformation);
            }
            else if (mode->GetResult() == KyChooseSettingMenuItem::kAccepted)
            {
                const int32_t chosen = mode->GetValue();
                // In state 1 the mode is only remembered. The profile stays untouched until a
                // category is accepted as well, so backing out halfway changes nothing there.
                if (m_panelStates[i] == kPanelChooseModeThenCategory)
                {
                    m_chosenModes[i] = chosen;
                    SetUserPanelState(i, kPanelChooseCategoryAfterMode);
                }
                else
                {
                    // In state 3 no category question follows, so the new mode is applied at once
                    // together with the category the profile already has.
                    int32_t profileMode = 0;
                    int32_t profileCategory = 1;
                    ProfileChoices(GetUserManager(), i, profileMode, profileCategory);
                    ChangePermadeathModeAndDifficultyCategory(i, chosen, profileCategory);
                    m_chosenModes[i] = -1;
                    SetUserPanelState(i, kPanelInformation);
                }
            }
        }
        // The array is read after the mode part has run, so this sees whatever the change of state
        // above left in the panel, not what was there when the pass began.
        if (KyChooseDifficultyCategoryMenuItem* category = m_difficultyChoosers[i])
        {
            if (category->GetResult() == KyChooseSettingMenuItem::kBackedOut)
            {
                m_chosenCategories[i] = -1;
                // Backing out after state 2 returns to the mode question. m_chosenModes is kept on
                // purpose here: the mode chooser starts again on the mode picked before, not on
                // the profile's.
                SetUserPanelState(i, m_panelStates[i] == kPanelChooseCategoryAfterMode ? kPanelChooseModeThenCategory
                                                                                       : kPanelInformation);
            }
            else if (category->GetResult() == KyChooseSettingMenuItem::kAccepted)
            {
                // This runs again on each frame in which the chooser still reports an accepted
                // value, also while the question is open. The prompt method therefore has to
                // tolerate repeated calls for the same user.
                m_chosenCategories[i] = category->GetValue();
                ShowChangeDifficultyCategoryPrompt(i);
            }
        }
    }
}

// A category with a lower heart cap than the profile's is asked about
// first, one user at a time; any other is taken at once.
void KyPlayerStagingMenu::ShowChangeDifficultyCategoryPrompt(int32_t user)
{
    static constexpr const char* kFunction = "KyPlayerStagingMenu::ShowChangeDifficultyCategoryPrompt";
    const int32_t chosen = m_chosenCategories[user];
    int32_t profileMode = 0;
    int32_t profileCategory = 1;
    ProfileChoices(GetUserManager(), user, profileMode, profileCategory);
    // The first test also covers a user who isn't local, since StagingLocalUser then gives null.
    // Without a valid profile there is no heart cap to compare with, so no question is asked.
    if (!KyGameUserProfileUtils::HasValidProfile(StagingLocalUser(GetUserManager(), user)) ||
        !KyGameUserProfileUtils::HoldsFewerHearts(chosen, profileCategory))
    {
        ApplyChosenCategory(user);
        return;
    }
    // The question for this user is already open. Without this return, the polling in
    // UpdateChoosers would ask it again on the next frame.
    if (m_confirmingUser == user)
        return;
    // There is only one pair of confirming fields, so a second user's question would overwrite the
    // first one's. The second user's choice is dropped and the panel goes back to its information.
    if (m_confirmingUser != -1)
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction,
              "A user is currently confirming change difficulty so we can't show a prompt for a different user");
        m_chosenCategories[user] = -1;
        SetUserPanelState(user, kPanelInformation);
        return;
    }
    // Both fields are set before the prompt is shown, because OnReduceHeartCapAnswer learns from
    // them alone whose answer it got and for which category.
    m_confirmingUser = user;
    m_confirmingCategory = chosen;
    // A question nobody can answer would hold the panel for ever: the choice goes.
    if (!KyGameMenuUtils::ShowOwnedYesNoPrompt(GetMenuManager(), kReduceHeartCapLines, user,
                                               &KyPlayerStagingMenu::OnReduceHeartCapAnswer, this, kFunction))
    {
        m_confirmingUser = -1;
        m_confirmingCategory = -1;
        m_chosenCategories[user] = -1;
        SetUserPanelState(user, kPanelInformation);
    }
}

// The chosen category with the chosen mode (state 2) or the profile's.
void KyPlayerStagingMenu::ApplyChosenCategory(int32_t user)
{
    int32_t profileMode = 0;
    int32_t profileCategory = 1;
    ProfileChoices(GetUserManager(), user, profileMode, profileCategory);
    // A remembered mode counts only in state 2. With profile mode 0 and chosen mode 1, state 2
    // applies 1, while state 4 applies 0. The panel's state must therefore still be the chooser's
    // when this runs, which is why SetUserPanelState comes last.
    const int32_t mode = m_panelStates[user] == kPanelChooseCategoryAfterMode && m_chosenModes[user] != -1
                             ? m_chosenModes[user]
                             : profileMode;
    // The result isn't looked at: whether or not the change was taken, the choices are cleared and
    // the panel returns to its information.
    ChangePermadeathModeAndDifficultyCategory(user, mode, m_chosenCategories[user]);
    m_chosenModes[user] = -1;
    m_chosenCategories[user] = -1;
    SetUserPanelState(user, kPanelInformation);
}

// Gets the answer to the lower heart cap question, where 0 is yes and anything else counts as no.
void KyPlayerStagingMenu::OnReduceHeartCapAnswer(void* self, int32_t answer)
{
    auto* menu = static_cast<KyPlayerStagingMenu*>(self);
    // The fields are copied and released before any return. If they kept their values when the
    // screen is no longer active, each later question for another user would be refused.
    const int32_t user = menu->m_confirmingUser;
    const int32_t category = menu->m_confirmingCategory;
    menu->m_confirmingUser = -1;
    menu->m_confirmingCategory = -1;
    if (!menu->m_active || user < 0 || user >= kPanelCount)
        return;
    if (answer == 0)
    {
        // The category that was asked about is put back, so that the answer applies to exactly
        // that one, whatever m_chosenCategories holds by now.
        menu->m_chosenCategories[user] = category;
        menu->ApplyChosenCategory(user);
        return;
    }
    // Not taken: the panel's chooser again, fresh.
    const int32_t state = menu->m_panelStates[user];
    // The state stays the same, so the choosers have to be removed explicitly: ShowChoosers would
    // keep the old one, and its accepted outcome would raise the same question again.
    // m_chosenCategories isn't cleared, so a new chooser starts on the category just declined.
    menu->RemoveChoosers(user, true, true);
    menu->SetUserPanelState(user, state);
}

// Changes the profile first and only then tells subscribers, requests the save and sends the
// profile, so that each of these steps works on the new values. False means that the user isn't
// local or the profile didn't take the change; a failed save request is logged but still returns
// true.
bool KyPlayerStagingMenu::ChangePermadeathModeAndDifficultyCategory(int32_t user, int32_t mode, int32_t category)
{
    static constexpr const char* kFunction = "KyPlayerStagingMenu::ChangePermadeathModeAndDifficultyCategory";
    KyGameUserManagerBase* users = GetUserManager();
    KyGameUser* local = StagingLocalUser(users, user);
    if (local == nullptr || !KyGameUserProfileUtils::ChangePermadeathAndDifficulty(local, mode, category))
        return false;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(KyHash::Compute("InformChangeUserDifficultyCategory"));
        message.SetArgument(user);
        entities->SendMsgToSubscribers(message);
    }
    IKyGameFlow* flow = IKyGameFlow::Peek();
    auto* seats = dynamic_cast<KyGameUserManager*>(users);
    // Saving goes by the local slot, not by the user's index. -1 is passed on if the manager isn't
    // a KyGameUserManager.
    const int32_t localSlot = seats != nullptr ? seats->GetLocalSlotOfUser(local) : -1;
    KyGameUserProfileManager* profiles = flow != nullptr ? flow->GetProfileManager() : nullptr;
    if (profiles == nullptr || !profiles->RequestSaveSaveSlotPreferences(localSlot))
        KyLog(kLogError, g_logChannelDefault, kFunction,
              "Failed to save save slot preferences after changing difficulty category");
    // Other machines need the new profile only while a network session is active; otherwise the
    // change stays local.
    KyGameSessionManagerBase* sessions = flow != nullptr ? flow->GetSessionManager() : nullptr;
    if (sessions != nullptr && sessions->IsNetworkSessionActive())
        KyGameUserProfileUtils::SendProfile(sessions, flow->GetPreferencesManager(), local, nullptr);
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "User %d plays permadeath mode %d, difficulty category %d",
          int(user), int(mode), int(category));
    return true;
}

// --- Invitations ----------------------------------------------------------------------------

namespace
{
constexpr const char* kInvitePopupName = "OnlinePopupMenu";
constexpr const char* kInviteJoinCodeName = "JoinCodePopupMenu";
constexpr const char* kInvitePromptName = "PromptMenu";
constexpr int32_t kInvitePromptOk = 0;
constexpr int32_t kInvitePromptYesNo = 1;
constexpr int32_t kInviteNoticeKind = 5;
constexpr int32_t kInviteQuestionKind = 9;
constexpr uint8_t kInviteSendFlags = 3;
constexpr const char* kCancelledInviteLog = "Resetting all users after canceling invite after canceling join code";

KyGameSessionManagerBase* InviteSessions()
{
    IKyGameFlow* flow = IKyGameFlow::Peek();
    return flow != nullptr ? flow->GetSessionManager() : nullptr;
}

// The localised text; a missing one is empty.
const char* InviteText(const char* key)
{
    const KyLocalizationManager* strings = KyLocalizationManager::PeekInstance();
    const char* text = strings != nullptr ? strings->GetString(key) : nullptr;
    return text != nullptr ? text : "";
}

void LogPromptFailure(const char* function)
{
    KyLog(kLogWarning, g_logChannelDefault, function, "Unable to display prompt");
}
}  // namespace

// Stores what the invitation steps need later: the text goes into the missing user's notice, the
// code is compared with the typed one, and the flag makes CheckInvitation ask for it. A null text
// is kept as an empty one.
void KyPlayerStagingMenu::SetInviteRecord(const char* text, uint32_t joinCode, bool required)
{
    m_inviteText = text != nullptr ? text : "";
    m_inviteJoinCode = joinCode;
    m_inviteJoinCodeRequired = required;
}

// Only ever raises the warning and never clears it, so a value already set to true by someone else
// survives. An invitation that still needs its join code doesn't raise it.
void KyPlayerStagingMenu::OnJoinMonitorNewUser(void* self, bool& warn)
{
    const auto* menu = static_cast<const KyPlayerStagingMenu*>(self);
    if (menu->m_stagingMode == 1 && !menu->m_inviteJoinCodeRequired)
        warn = true;
}

bool KyPlayerStagingMenu::IsInvitedUserMissing() const
{
    if (m_stagingMode != 1)
        return false;
    const KyGameUserManagerBase* users = GetUserManager();
    const KyGameSessionManagerBase* sessions = InviteSessions();
    // Without a user manager nobody can be matched, so the invited user counts as missing.
    if (users == nullptr)
        return true;
    KyNetInviteInfo invite;
    if (sessions != nullptr)
        sessions->GetInviteInfo(invite);
    // A lobby id of 0 means there is no invitation on record, so there is nobody to miss.
    if (invite.lobbyId == 0)
        return false;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        const auto* user = dynamic_cast<const KyGameUser*>(users->GetActiveGameUser(i));
        const PlatformUser* platform = user != nullptr ? user->GetPlatformUser() : nullptr;
        // The match is by Steam id, not by name or slot, so the invited user may sit in any slot.
        // Users without a platform user are skipped.
        if (platform != nullptr && platform->GetSteamId() == invite.userId)
            return false;
    }
    return true;
}

// On the screen's next frame, outside the popups' listeners. The countdown
// item is the screen's child: the old one is destroyed (released alone it
// would leave its texts on their clips) and the new one added.
void KyPlayerStagingMenu::RestartReadyTimer() { m_readyRestartPending = true; }

// The reason goes only to the log, and is passed through "%s" so that a percent sign in it isn't
// read as a format. BeginTransitionBack does the leaving.
void KyPlayerStagingMenu::ResetUsersAndGoBack(const char* reason)
{
    KyLog(kLogStatus, g_logChannelDefault, "KyPlayerStagingMenu::ResetUsersAndGoBack", "%s", reason);
    BeginTransitionBack();
}

// The accept step of the invitation: once the users are ready or the invited
// user sits here, the missing user's notice, the join code or the join itself.
bool KyPlayerStagingMenu::CheckInvitation(bool readyToExit)
{
    // False means that there is no invitation to handle here. From this point on every path
    // returns true, including those that only wait.
    if (m_stagingMode != 1 || !KyGameSessionUtils::IsNetworkSessionActive())
        return false;
    KyMenuManager* menus = GetMenuManager();
    // While one of the three menus is active, its answer is still to come; opening another step
    // now would stack menus or ask twice.
    if (menus != nullptr && (menus->IsMenuActive(kInvitePopupName) || menus->IsMenuActive(kInviteJoinCodeName) ||
                             menus->IsMenuActive(kInvitePromptName)))
        return true;
    const bool missing = IsInvitedUserMissing();
    // A missing user is reported only once the others are ready. If the invited user is present,
    // the next step starts even with readyToExit false; if missing, false just waits and true
    // shows the notice.
    if (!readyToExit && missing)
        return true;
    if (missing)
        ShowMissingInvitedUserPrompt();
    else if (m_inviteJoinCodeRequired && menus != nullptr)
    {
        auto* entry = dynamic_cast<KyJoinCodePopupMenu*>(menus->FindRegisteredMenu(kInviteJoinCodeName));
        if (entry == nullptr)
            return true;
        // Earlier listeners are taken off first, so that this screen isn't registered twice and
        // one typed code isn't handled twice. m_joinCodeListening is then set, because without it
        // ForgetJoinCodePopup would leave the new ones in place.
        ForgetJoinCodePopup(false);
        entry->GetAcceptListeners().Add(&KyPlayerStagingMenu::OnInviteJoinCodeText, this);
        entry->GetCancelListeners().Add(&KyPlayerStagingMenu::OnInviteJoinCodeCancelled, this);
        m_joinCodeListening = true;
        menus->PushMenu(kInviteJoinCodeName);
    }
    else
    {
        OpenOnlinePopupForJoinInvite();
        RestartReadyTimer();
    }
    return true;
}

// Each line is a format of the session's name, used only when it takes
// exactly that one text; another line shows as it stands.
void KyPlayerStagingMenu::ShowMissingInvitedUserPrompt()
{
    static constexpr const char* kFunction = "KyPlayerStagingMenu::ShowMissingInvitedUserPrompt";
    KyMenuManager* menus = GetMenuManager();
    // The notice is already showing, so a repeated call must not put a second one on top.
    if (menus != nullptr && menus->IsMenuOnTop(kInvitePromptName))
        return;
    char lines[4][256] = {};
    const char* shown[4] = {};
    for (int32_t i = 0; i < 4; ++i)
    {
        // The keys count from 1 while the loop counts from 0: i = 0 gives
        // "ksiConfirmMissingInvitedUser1" and i = 3 ends in 4.
        char key[48];
        std::snprintf(key, sizeof(key), "ksiConfirmMissingInvitedUser%d", int(i + 1));
        const char* format = InviteText(key);
        // A translated text is used as a format only after this check. Otherwise it goes through
        // "%s", so a stray percent sign is shown instead of making snprintf read arguments that
        // aren't there. Either way a line is cut at 255 characters plus the terminator.
        if (KyProfileLabelText::FormatTakesOne(format, false))
            std::snprintf(lines[i], sizeof(lines[i]), format, m_inviteText.CStr());
        else
            std::snprintf(lines[i], sizeof(lines[i]), "%s", format);
        shown[i] = lines[i];
    }
    if (KyGameMenuUtils::ShowPromptOfTexts(menus, shown, kInvitePromptOk, kInviteNoticeKind,
                                           &KyPlayerStagingMenu::OnMissingInvitedUserAnswer, this) != 1)
        LogPromptFailure(kFunction);
}

// The answer doesn't matter; closing the notice just restarts the ready countdown, which gives the
// invited user time to join.
void KyPlayerStagingMenu::OnMissingInvitedUserAnswer(void* self, int32_t)
{
    static_cast<KyPlayerStagingMenu*>(self)->RestartReadyTimer();
}

void KyPlayerStagingMenu::OpenOnlinePopupForJoinInvite()
{
    KyOnlinePopupMenu* popup = FindOnlinePopup();
    KyMenuManager* menus = GetMenuManager();
    if (popup == nullptr || menus == nullptr || menus->IsMenuActive(kInvitePopupName))
    {
        KyLog(kLogError, g_logChannelDefault, "KyPlayerStagingMenu::OpenOnlinePopupForJoinInvite",
              "Unable to open the online popup for the invitation");
        return;
    }
    // A listener from an earlier opening goes first, so that one close isn't reported twice. The
    // action and the new listener are set before PushMenu, so the popup starts with its task known
    // and can't close unheard.
    ForgetInvitePopup();
    popup->SetRequestedAction(KyOnlinePopupMenu::kActionJoinInvite);
    popup->m_onClosed.Add(&KyPlayerStagingMenu::OnCloseOnlinePopupMenuFromJoinInvite, this);
    m_invitePopupListening = true;
    menus->PushMenu(kInvitePopupName);
}

// Takes this screen's listener off the online popup. It may be called at any time: without a
// registered listener it does nothing, and the flag is cleared even if the popup can't be found.
void KyPlayerStagingMenu::ForgetInvitePopup()
{
    if (!m_invitePopupListening)
        return;
    if (KyOnlinePopupMenu* popup = FindOnlinePopup())
        popup->m_onClosed.Remove(&KyPlayerStagingMenu::OnCloseOnlinePopupMenuFromJoinInvite, this);
    m_invitePopupListening = false;
}

// Listens for one close only, so it unregisters itself whatever the result. 2 leaves the countdown
// and the mode alone. 0 ends the invitation mode, after which CheckInvitation returns false. 1
// leaves the screen, and any other value only restarts the countdown.
void KyPlayerStagingMenu::OnCloseOnlinePopupMenuFromJoinInvite(void* self, int32_t, int32_t result)
{
    auto* menu = static_cast<KyPlayerStagingMenu*>(self);
    menu->ForgetInvitePopup();
    if (result == 2)
        return;
    menu->RestartReadyTimer();
    if (result == 0)
        menu->m_stagingMode = 0;
    else if (result == 1)
        menu->ResetUsersAndGoBack("Resetting all users after online popup fail/cancel");
}

// The entry closes itself once its listeners heard how it ended; a screen
// that leaves takes it away itself.
void KyPlayerStagingMenu::ForgetJoinCodePopup(bool removeEntry)
{
    KyMenuManager* menus = GetMenuManager();
    // The listeners come off before the menu may be removed below, so closing the entry from here
    // can't call back into this screen as a cancelled join code.
    if (m_joinCodeListening && menus != nullptr)
        if (auto* entry = dynamic_cast<KyJoinCodePopupMenu*>(menus->FindRegisteredMenu(kInviteJoinCodeName)))
        {
            entry->GetAcceptListeners().Remove(&KyPlayerStagingMenu::OnInviteJoinCodeText, this);
            entry->GetCancelListeners().Remove(&KyPlayerStagingMenu::OnInviteJoinCodeCancelled, this);
        }
    m_joinCodeListening = false;
    // The entry is removed only when it is on top, so a menu lying over it isn't disturbed.
    if (removeEntry && menus != nullptr && menus->IsMenuOnTop(kInviteJoinCodeName))
        menus->RemoveMenu(kInviteJoinCodeName);
}

void KyPlayerStagingMenu::OnInviteJoinCodeText(void* self, const char* text)
{
    static_cast<KyPlayerStagingMenu*>(self)->OnAcceptInviteJoinCode(text);
}

// The typed code is the player's: read as every screen reads a typed code
// (the code's length and alphabet, either case, and a number that encodes
// back to the text).
void KyPlayerStagingMenu::OnAcceptInviteJoinCode(const char* text)
{
    static constexpr const char* kFunction = "KyPlayerStagingMenu::OnAcceptInviteJoinCode";
    ForgetJoinCodePopup(false);
    RestartReadyTimer();
    uint32_t code = 0;
    // Two errors are told apart: text that can't be read as a code keeps this one, while a
    // readable code that differs from the invitation's gets "ksiErrorIncorrectJoinCode".
    const char* error = "ksiErrorJoinCode";
    if (KyGameSessionUtils::ReadTypedJoinCode(text, code))
    {
        if (code == m_inviteJoinCode)
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "Correct join code was entered");
            // The right code doesn't join yet. The new mission warning comes first, and its answer
            // opens the online popup or gives the invitation up.
            if (!KyGameMenuUtils::ShowNewMissionWarning(
                    GetMenuManager(), &KyPlayerStagingMenu::OnAcceptInviteNewMissionWarningResponse, this, -1, 0))
                LogPromptFailure(kFunction);
            return;
        }
        error = "ksiErrorIncorrectJoinCode";
    }
    // The notice has no answer handler. The invitation still requires its code, so CheckInvitation
    // opens the entry again once this prompt is gone.
    const char* lines[4] = {InviteText(error), "", "", ""};
    if (KyGameMenuUtils::ShowPromptOfTexts(GetMenuManager(), lines, kInvitePromptOk, kInviteNoticeKind, nullptr,
                                           nullptr) != 1)
        LogPromptFailure(kFunction);
}

// Answers 1 and 2 both give the invitation up; every other value, 0 included, goes on to join.
void KyPlayerStagingMenu::OnAcceptInviteNewMissionWarningResponse(void* self, int32_t answer)
{
    auto* menu = static_cast<KyPlayerStagingMenu*>(self);
    if (answer == 1 || answer == 2)
        menu->ResetUsersAndGoBack(kCancelledInviteLog);
    else
        menu->OpenOnlinePopupForJoinInvite();
}

// Giving up the code isn't yet giving up the invitation. The listeners are removed and the
// countdown restarted first, then a yes/no question decides, with the screen itself as the
// handler's argument.
void KyPlayerStagingMenu::OnInviteJoinCodeCancelled(void* self)
{
    static constexpr const char* kFunction = "KyPlayerStagingMenu::ShowCancelInviteAfterCancelJoinCodePrompt";
    auto* menu = static_cast<KyPlayerStagingMenu*>(self);
    menu->ForgetJoinCodePopup(false);
    menu->RestartReadyTimer();
    const char* lines[] = {"ksiWarningCancelInviteAfterCancelJoinCode1", "ksiWarningCancelInviteAfterCancelJoinCode2",
                           "ksiWarningCancelInviteAfterCancelJoinCode3", "ksiWarningCancelInviteAfterCancelJoinCode4"};
    if (KyGameMenuUtils::ShowPromptOfIds(menu->GetMenuManager(), lines, kInvitePromptYesNo, kInviteQuestionKind,
                                         &KyPlayerStagingMenu::OnCancelInviteAfterCancelJoinCodeResponse, menu) != 1)
        LogPromptFailure(kFunction);
}

// Yes gives the invitation up; no brings the join code back at the next
// ready evaluation.
void KyPlayerStagingMenu::OnCancelInviteAfterCancelJoinCodeResponse(void* self, int32_t answer)
{
    if (answer == 0)
        static_cast<KyPlayerStagingMenu*>(self)->ResetUsersAndGoBack(kCancelledInviteLog);
}

// --- The player cards on every machine --------------------------------------------------------

void KyPlayerStagingMenu::TickPlayerInfoBroadcast(float dt)
{
    // The clock restarts at zero instead of keeping the surplus, so a frame longer than several
    // intervals sends one broadcast, not a burst. It also runs on without a session, where nothing
    // is sent.
    m_playerInfoClock += dt;
    if (m_playerInfoClock < kPlayerInfoBroadcastSeconds)
        return;
    m_playerInfoClock = 0.0f;
    if (KyGameSessionUtils::IsNetworkSessionActive())
        BroadcastPlayerInfoState();
}

// Sends one message for each local user with a card. Every message holds the card's whole state
// rather than a change, so a machine that missed one is right again after the next.
void KyPlayerStagingMenu::BroadcastPlayerInfoState()
{
    const KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr)
        return;
    for (int32_t user = 0; user < kPanelCount && user < users->GetUserCount(); ++user)
    {
        const KyGameUserBase* game = users->GetActiveGameUser(user);
        const KyPlayerInfoMenuItem* card = GetPanel(user);
        if (game == nullptr || !game->IsNetPlayerLocal() || card == nullptr)
            continue;
        // Zeroed first, so that no stale stack bytes are sent. The header takes the front, byte 4
        // is the user, byte 5 whether the stats are shown and byte 6 how far they are scrolled.
        uint8_t message[kPlayerInfoStateSize] = {};
        KyGameSessionMessageDefs::WriteHeader(message, kMsgPlayerInfoState, kPlayerInfoStateSize);
        message[4] = uint8_t(user);
        message[5] = card->IsStatsShown() ? 1 : 0;
        // The fraction is packed into one byte and rounded down: 0.5 gives 127.5, sent as 127 and
        // read back as about 0.498, while 1.0 gives 255 and comes back exactly. The clamp keeps
        // the product within a byte, since converting a float outside its range is undefined.
        message[6] = uint8_t(std::clamp(card->GetStatsScrollFraction(), 0.0f, 1.0f) * 255.0f);
        if (!KyGameSessionUtils::SendMessage(message, kSendTargetAll, kInviteSendFlags, nullptr,
                                             nullptr))
        {
            KyLog(kLogWarning, g_logChannelDefault, "KyPlayerStagingMenu::BroadcastPlayerInfoState",
                  "Failed to inform remote users of player info state");
            // One failed send ends this round for the remaining users too; the next interval tries
            // all of them again.
            return;
        }
    }
}

// Applies another machine's card state to the panel shown here. It returns true on every path,
// also for messages it ignores.
bool KyPlayerStagingMenu::OnPlayerInfoStateMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    const KyGameUserManagerBase* users = GetUserManager();
    // The null test has to stand before ReadSize, and the size test before bytes 4 to 6 are read.
    // A longer message is accepted and its extra bytes are ignored.
    if (message == nullptr || !m_active || users == nullptr ||
        KyGameSessionMessageDefs::ReadSize(message) < kPlayerInfoStateSize)
        return true;
    const int32_t user = message[4];
    // The user comes from the message, so it can be anything from 0 to 255; the range is tested
    // before it is used as an index. The sender must also own that user, or one machine could
    // switch another player's card.
    if (user >= kPanelCount || !KyGameSessionUtils::IsRemoteUserOfSender(users->GetActiveGameUser(user), from))
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyPlayerStagingMenu::OnPlayerInfoStateMessage",
              "Ignored a player card state for user %d not of its sender", user);
        return true;
    }
    KyPlayerInfoMenuItem* card = GetPanel(user);
    if (card == nullptr)
        return true;
    // Only the lowest bit of the byte counts, so other bits set there change nothing.
    if ((message[5] & 1u) != 0)
    {
        // The same state arrives again at each interval, so ShowStats is called only on a change,
        // while the scroll position is set every time.
        if (!card->IsStatsShown())
            card->ShowStats();
        card->SetStatsScrollFraction(float(message[6]) / 255.0f);
    }
    else if (card->IsStatsShown())
        card->HideStats();
    return true;
}
