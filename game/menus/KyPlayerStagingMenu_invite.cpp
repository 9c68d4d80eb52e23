// The staging screen's invitation mode (the invited user, the join code of a
// private session, the online popup that joins it) and the player cards'
// state shared with the other machines.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLog.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyChooseSessionPopupMenu.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyOnlinePopupMenu.h"
#include "game/menus/KyPlayerInfoMenuItem.h"
#include "game/menus/KyPlayerStagingMenu.h"
#include "game/menus/KyReadyCountdownItem.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/PlatformUser.h"
#include "game/profile/KyProfileLabelText.h"
#include "game/story/KyPlayerSetupTimerMenuItem.h"
#include "net/KyNetConfig.h"

namespace
{
// Runs the accept step of an invitation and keeps the player cards alike across machines.
// CheckInvitation picks one path at a time: a notice, the join code entry or the online popup. The
// popups report back through static callbacks that receive the menu as self, and these go on to
// the next step, restart the ready timer or leave for the front end. m_stagingMode is 1 while an
// invitation is pending, and two flags record which popup listeners are attached so that they can
// be taken off again. The card half is separate: a clock sends each local user's card state, and
// the message handler applies states from remote users.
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

// A null text is stored as empty, so the notice for a missing user can format it without a test.
void KyPlayerStagingMenu::SetInviteRecord(const char* text, uint32_t joinCode, bool required)
{
    m_inviteText = text != nullptr ? text : "";
    m_inviteJoinCode = joinCode;
    m_inviteJoinCodeRequired = required;
}

bool KyPlayerStagingMenu::IsInvitedUserMissing() const
{
    if (m_stagingMode != 1)
        return false;
    const KyGameUserManagerBase* users = GetUserManager();
    const KyGameSessionManagerBase* sessions = InviteSessions();
    // In invitation mode a missing user manager counts as the invited user being absent.
    if (users == nullptr)
        return true;
    KyNetInviteInfo invite;
    if (sessions != nullptr)
        sessions->GetInviteInfo(invite);
    // A lobby id of 0 means there is no invitation to match, so nobody is reported missing and
    // CheckInvitation can go on.
    if (invite.lobbyId == 0)
        return false;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        const auto* user = dynamic_cast<const KyGameUser*>(users->GetActiveGameUser(i));
        const PlatformUser* platform = user != nullptr ? user->GetPlatformUser() : nullptr;
        // The match is made on the platform account, not on the seat, so the invited user may sit
        // anywhere. Seats without a platform user are passed over.
        if (platform != nullptr && platform->GetSteamId() == invite.userId)
            return false;
    }
    return true;
}

// On the screen's next frame, outside the popups' listeners. The countdown
// item is the screen's child: the old one is destroyed (released alone it
// would leave its texts on their clips) and the new one added.
void KyPlayerStagingMenu::RestartReadyTimer() { m_readyRestartPending = true; }

void KyPlayerStagingMenu::RunPendingReadyRestart()
{
    // Without a timer the request stays pending and is tried again on a later call.
    if (!m_readyRestartPending || m_readyTimer == nullptr)
        return;
    m_readyRestartPending = false;
    // The countdown is looked up through the timer, so it is destroyed before Deactivate. After
    // Activate it is looked up afresh, because the earlier pointer belongs to the destroyed item.
    if (KyPlayerSetupTimerMenuItem* countdown = KyReadyCountdownItem::ItemOf(m_readyTimer.get()))
        countdown->Destroy();
    m_readyTimer->Deactivate();
    m_readyTimer->Activate();
    if (KyPlayerSetupTimerMenuItem* countdown = KyReadyCountdownItem::ItemOf(m_readyTimer.get()))
        AddItem(countdown);
}

void KyPlayerStagingMenu::ResetUsersAndGoBack(const char* reason)
{
    // The reason goes in as an argument to "%s", so a percent sign in it is not read as a format.
    KyLog(kLogStatus, g_logChannelDefault, "KyPlayerStagingMenu::ResetUsersAndGoBack", "%s", reason);
    LeaveToFrontEnd();
}

// The accept step of the invitation: once the users are ready or the invited
// user sits here, the missing user's notice, the join code or the join itself.
bool KyPlayerStagingMenu::CheckInvitation(bool readyToExit)
{
    if (m_stagingMode != 1 || !KyGameSessionUtils::IsNetworkSessionActive())
        return false;
    KyMenuManager* menus = GetMenuManager();
    // While one of these menus is open the step is held, so repeated calls do not stack a second
    // popup on the first.
    if (menus != nullptr && (menus->IsMenuActive(kInvitePopupName) || menus->IsMenuActive(kInviteJoinCodeName) ||
                             menus->IsMenuActive(kInvitePromptName)))
        return true;
    const bool missing = IsInvitedUserMissing();
    if (!readyToExit && missing)
        return true;
    if (missing)
        ShowMissingInvitedUserPrompt();
    else if (m_inviteJoinCodeRequired && menus != nullptr)
    {
        auto* entry = dynamic_cast<KyJoinCodePopupMenu*>(menus->FindRegisteredMenu(kInviteJoinCodeName));
        if (entry == nullptr)
            return true;
        // Earlier listeners are removed before new ones are added, so a single accept or cancel is
        // not handled twice. Passing false leaves the entry menu itself alone.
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
    // A prompt already on top is left there rather than covered by another.
    if (menus != nullptr && menus->IsMenuOnTop(kInvitePromptName))
        return;
    char lines[4][256] = {};
    const char* shown[4] = {};
    for (int32_t i = 0; i < 4; ++i)
    {
        char key[48];
        std::snprintf(key, sizeof(key), "ksiConfirmMissingInvitedUser%d", int(i + 1));
        const char* format = InviteText(key);
        // The line comes from the localised strings, so it is used as a format only after this
        // check. A line such as "100%" goes through "%s" instead and shows unchanged. Text longer
        // than 255 characters is cut to fit the buffer.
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

void KyPlayerStagingMenu::OnMissingInvitedUserAnswer(void* self, int32_t)
{
    static_cast<KyPlayerStagingMenu*>(self)->RestartReadyTimer();
}

void KyPlayerStagingMenu::OpenOnlinePopupForJoinInvite()
{
    KyOnlinePopupMenu* popup = FindOnlinePopup();
    KyMenuManager* menus = GetMenuManager();
    // An open or missing popup is logged and left alone; no listener is added, so
    // m_invitePopupListening still matches what is attached.
    if (popup == nullptr || menus == nullptr || menus->IsMenuActive(kInvitePopupName))
    {
        KyLog(kLogError, g_logChannelDefault, "KyPlayerStagingMenu::OpenOnlinePopupForJoinInvite",
              "Unable to open the online popup for the invitation");
        return;
    }
    // Drops a listener left from an earlier opening before the new one is added, so one close
    // gives one callback.
    ForgetInvitePopup();
    popup->SetRequestedAction(KyOnlinePopupMenu::kActionJoinInvite);
    popup->m_onClosed.Add(&KyPlayerStagingMenu::OnCloseOnlinePopupMenuFromJoinInvite, this);
    m_invitePopupListening = true;
    menus->PushMenu(kInvitePopupName);
}

void KyPlayerStagingMenu::ForgetInvitePopup()
{
    // The flag makes repeated calls harmless: the second finds nothing attached and returns. It is
    // cleared even when the popup can no longer be found.
    if (!m_invitePopupListening)
        return;
    if (KyOnlinePopupMenu* popup = FindOnlinePopup())
        popup->m_onClosed.Remove(&KyPlayerStagingMenu::OnCloseOnlinePopupMenuFromJoinInvite, this);
    m_invitePopupListening = false;
}

void KyPlayerStagingMenu::OnCloseOnlinePopupMenuFromJoinInvite(void* self, int32_t, int32_t result)
{
    auto* menu = static_cast<KyPlayerStagingMenu*>(self);
    menu->ForgetInvitePopup();
    // Result 2 leaves the mode and the timer untouched. Result 0 ends invitation mode, after which
    // CheckInvitation returns false. Result 1 sends everyone back to the front end. Another value
    // just restarts the timer.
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
    // The listeners are removed only if this screen attached them, but the flag is cleared in
    // either case. The entry is taken off the menu stack only on request and only when it is on
    // top, so a menu above it is not disturbed.
    if (m_joinCodeListening && menus != nullptr)
        if (auto* entry = dynamic_cast<KyJoinCodePopupMenu*>(menus->FindRegisteredMenu(kInviteJoinCodeName)))
        {
            entry->GetAcceptListeners().Remove(&KyPlayerStagingMenu::OnInviteJoinCodeText, this);
            entry->GetCancelListeners().Remove(&KyPlayerStagingMenu::OnInviteJoinCodeCancelled, this);
        }
    m_joinCodeListening = false;
    if (removeEntry && menus != nullptr && menus->IsMenuOnTop(kInviteJoinCodeName))
        menus->RemoveMenu(kInviteJoinCodeName);
}

void KyPlayerStagingMenu::OnInviteJoinCodeText(void* self, const char* text)
{
    static_cast<KyPlayerStagingMenu*>(self)->OnAcceptInviteJoinCode(text);
}

// The typed code is the player's: decoded only when it has the code's
// length and alphabet (lower case reads as upper case).
void KyPlayerStagingMenu::OnAcceptInviteJoinCode(const char* text)
{
    static constexpr const char* kFunction = "KyPlayerStagingMenu::OnAcceptInviteJoinCode";
    // The listeners come off before any prompt is shown, which lets the next CheckInvitation
    // attach a fresh pair.
    ForgetJoinCodePopup(false);
    RestartReadyTimer();
    uint32_t code = 0;
    const char* error = "ksiErrorJoinCode";
    // The null test must precede strlen, and the length test keeps text of the wrong size from
    // reaching the decoder. A text that fails here gets the general error; one that decodes to a
    // different number gets the incorrect-code error.
    if (text != nullptr && std::strlen(text) == KyGameSessionUtils::GetJoinCodeLength() &&
        KyGameSessionUtils::DecodeJoinCode(text, code))
    {
        if (code == m_inviteJoinCode)
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "Correct join code was entered");
            // A correct code does not join yet: the new mission warning comes first, and its
            // answer opens the popup. If the warning cannot be shown, the failure is logged and no
            // join starts.
            if (!KyGameMenuUtils::ShowNewMissionWarning(
                    GetMenuManager(), &KyPlayerStagingMenu::OnAcceptInviteNewMissionWarningResponse, this, -1, 0))
                LogPromptFailure(kFunction);
            return;
        }
        error = "ksiErrorIncorrectJoinCode";
    }
    const char* lines[4] = {InviteText(error), "", "", ""};
    // This notice has no callback. The mode and the required flag stay as they were, so a later
    // CheckInvitation can ask for the code again.
    if (KyGameMenuUtils::ShowPromptOfTexts(GetMenuManager(), lines, kInvitePromptOk, kInviteNoticeKind, nullptr,
                                           nullptr) != 1)
        LogPromptFailure(kFunction);
}

void KyPlayerStagingMenu::OnAcceptInviteNewMissionWarningResponse(void* self, int32_t answer)
{
    auto* menu = static_cast<KyPlayerStagingMenu*>(self);
    // Answers 1 and 2 both give the invitation up; any other answer goes on to join.
    if (answer == 1 || answer == 2)
        menu->ResetUsersAndGoBack(kCancelledInviteLog);
    else
        menu->OpenOnlinePopupForJoinInvite();
}

void KyPlayerStagingMenu::OnInviteJoinCodeCancelled(void* self)
{
    static constexpr const char* kFunction = "KyPlayerStagingMenu::ShowCancelInviteAfterCancelJoinCodePrompt";
    auto* menu = static_cast<KyPlayerStagingMenu*>(self);
    menu->ForgetJoinCodePopup(false);
    menu->RestartReadyTimer();
    const char* lines[] = {"ksiWarningCancelInviteAfterCancelJoinCode1", "ksiWarningCancelInviteAfterCancelJoinCode2",
                           "ksiWarningCancelInviteAfterCancelJoinCode3", "ksiWarningCancelInviteAfterCancelJoinCode4"};
    // This call is given string ids, whereas ShowPromptOfTexts elsewhere is given text already
    // looked up.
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
    // The clock runs without a session too. It restarts from zero instead of keeping the
    // remainder, so a very long frame causes one broadcast and not several in a row.
    m_playerInfoClock += dt;
    if (m_playerInfoClock < kPlayerInfoBroadcastSeconds)
        return;
    m_playerInfoClock = 0.0f;
    if (KyGameSessionUtils::IsNetworkSessionActive())
        BroadcastPlayerInfoState();
}

void KyPlayerStagingMenu::BroadcastPlayerInfoState()
{
    const KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr)
        return;
    for (int32_t user = 0; user < kPanelCount && user < users->GetUserCount(); ++user)
    {
        const KyGameUserBase* game = users->GetActiveGameUser(user);
        const KyPlayerInfoMenuItem* card = GetPanel(user);
        // A machine speaks only for its own users; the cards of remote users are driven by their
        // owners' messages.
        if (game == nullptr || !game->IsNetPlayerLocal() || card == nullptr)
            continue;
        uint8_t message[kPlayerInfoStateSize] = {};
        KyGameSessionMessageDefs::WriteHeader(message, kMsgPlayerInfoState, kPlayerInfoStateSize);
        // The bytes after the header are the seat, the stats flag and the scroll position. The
        // fraction is clamped first so that the product fits a byte: 0.5 gives 127.5, stored as
        // 127, and the receiver reads back about 0.498. The ends 0 and 1 survive exactly as 0 and
        // 255.
        message[4] = uint8_t(user);
        message[5] = card->IsStatsShown() ? 1 : 0;
        message[6] = uint8_t(std::clamp(card->GetStatsScrollFraction(), 0.0f, 1.0f) * 255.0f);
        if (!KyGameSessionUtils::SendMessage(message, kSendTargetAll, kInviteSendFlags, nullptr,
                                             nullptr))
        {
            KyLog(kLogWarning, g_logChannelDefault, "KyPlayerStagingMenu::BroadcastPlayerInfoState",
                  "Failed to inform remote users of player info state");
            // One failed send ends the round. The remaining cards wait for the next period, which
            // sends the full state again.
            return;
        }
    }
}

bool KyPlayerStagingMenu::OnPlayerInfoStateMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    const KyGameUserManagerBase* users = GetUserManager();
    // The size stated in the header is checked before bytes 4 to 6 are read. Unusable messages are
    // dropped, and true is returned for them as for applied ones.
    if (message == nullptr || !m_active || users == nullptr ||
        KyGameSessionMessageDefs::ReadSize(message) < kPlayerInfoStateSize)
        return true;
    const int32_t user = message[4];
    // The seat comes from an unsigned byte, so only the upper bound needs testing, and it is
    // tested before the seat is used as an index. The sender must own that user, so one machine
    // cannot change the card of another's player.
    if (user >= kPanelCount || !KyGameSessionUtils::IsRemoteUserOfSender(users->GetActiveGameUser(user), from))
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyPlayerStagingMenu::OnPlayerInfoStateMessage",
              "Ignored a player card state for user %d not of its sender", user);
        return true;
    }
    KyPlayerInfoMenuItem* card = GetPanel(user);
    if (card == nullptr)
        return true;
    // Only the lowest bit counts. The state is repeated every period, so ShowStats and HideStats
    // are called only on a change, while the scroll position is set each time the stats are shown.
    if ((message[5] & 1u) != 0)
    {
        if (!card->IsStatsShown())
            card->ShowStats();
        card->SetStatsScrollFraction(float(message[6]) / 255.0f);
    }
    else if (card->IsStatsShown())
        card->HideStats();
    return true;
}
