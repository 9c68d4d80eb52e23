// The standard prompts and the user queries of the menus.
#include "engine/core/KyCompletionCode.h"
#include "engine/core/KyMenuNetRelay.h"
#include "engine/core/KyLog.h"
#include "engine/input/KyBaseGamePad.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyContiguousMenu.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyPromptMenu.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameUser.h"
#include "game/mission/hud/KyCounterClips.h"
#include "game/online/PlatformUser.h"

namespace
{
// The cast gives null both for a name that is not registered and for a menu of another class, so
// callers need a single null test.
KyPromptMenu* FindPrompt(KyMenuManager* menus, const char* name)
{
    return menus != nullptr ? dynamic_cast<KyPromptMenu*>(menus->FindRegisteredMenu(name)) : nullptr;
}

// The answer colour of the invitation prompt: text and buttons alike.
constexpr uint32_t kInviteColor = 0xDD83FFFF;
}  // namespace

// A missing manager, a negative index and an empty slot all end as a null user and answer false. A
// user without a peer id is not counted either, even if local.
bool KyGameMenuUtils::IsLocalNetworkUser(const KyGameUserManagerBase* users, int32_t user)
{
    const KyGameUserBase* u = users != nullptr && user >= 0 ? users->GetActiveGameUser(user) : nullptr;
    return u != nullptr && u->GetPeerId() != nullptr && u->IsNetPlayerLocal();
}

// Collects the local slots that have a platform user and are not leaving, opens a session around
// the first if it is not in one, then sets the roles. With slots 1 and 3 taken, slot 1 creates the
// session and slot 3 is added to it.
void KyGameMenuUtils::AddLocalUsersToSession(KyGameSessionManagerBase* sessions, KyGameUserManagerBase* users)
{
    if (sessions == nullptr || users == nullptr)
        return;
    // Each slot is stored at most once, so count cannot pass the array's size.
    int32_t slots[KyGameUserManagerBase::kMaxUsers];
    int32_t count = 0;
    for (int32_t slot = 0; slot < KyGameUserManagerBase::kMaxUsers; ++slot)
        if (const KyGameUserBase* user = users->GetLocalUser(slot); user != nullptr && !user->m_leaving && user->HasPlatformUser())
            slots[count++] = slot;
    if (count == 0)
        return;
    // The first one's session is the group's: once it is in, the others
    // joined it with it (or join it through the staging screen).
    if (!sessions->IsLocalSlotInSession(slots[0]))
    {
        // The order matters: the session has to exist before the others are added, and the lobby
        // starts once the whole group is in.
        sessions->CreateLocalSession(slots[0]);
        for (int32_t i = 1; i < count; ++i)
            sessions->AddLocalPlayerToSession(slots[i]);
        sessions->StartSessionLobby();
    }
    // Each player joins as one of no particular role.
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
        if (const auto* user = dynamic_cast<const KyGameUser*>(users->GetActiveGameUser(i)))
            user->SetNetPlayerRole(0, 1);
}

// Acts on local network users only; for anyone else the call does nothing.
void KyGameMenuUtils::ClearUserMenuInput(const KyGameUserManagerBase* users, int32_t user)
{
    if (!IsLocalNetworkUser(users, user))
        return;
    // The check above has shown that users is set and that this index yields a user, so the result
    // is used without another test.
    if (KyBaseGamePad* pad = users->GetActiveGameUser(user)->FindGamePad("menu"))
        pad->ClearTransitions();
}

// Asks for each menu by name and removes those that are active. The invitation prompt goes by
// another name and is not closed here.
void KyGameMenuUtils::CloseOverlayMenus(KyMenuManager* menus)
{
    if (menus == nullptr)
        return;
    for (const char* name : {"PromptMenu", "PauseMenu", "FeedbackMenu"})
        if (menus->IsMenuActive(name))
            menus->RemoveMenu(name);
}

namespace
{
// Returns -1 when no PromptMenu is registered, 0 when the prompt refuses to show and 1 when it is
// up. A caller that tests the result as a plain truth value would take -1 for success.
int32_t ShowFourLinePrompt(KyMenuManager* menus, const char* const* lines, bool linesAreIds, int32_t buttonMode,
                           int32_t kind, KyGameMenuUtils::PromptAnswer answer, void* target)
{
    KyPromptMenu* prompt = FindPrompt(menus, "PromptMenu");
    if (prompt == nullptr)
        return -1;
    prompt->SetupPrompt(4, lines, linesAreIds, answer, target, buttonMode, false, false);
    // A negative kind leaves the default of KyPromptSettings in place.
    KyPromptSettings settings;
    if (kind >= 0)
        settings.kind = kind;
    return prompt->Show(settings, "PromptMenu") ? 1 : 0;
}
}  // namespace

// lines must point at four entries, because the count handed to the prompt is fixed at 4. They are
// passed as text ids here.
int32_t KyGameMenuUtils::ShowPromptOfIds(KyMenuManager* menus, const char* const* lines, int32_t buttonMode,
                                         int32_t kind, PromptAnswer answer, void* target)
{
    return ShowFourLinePrompt(menus, lines, true, buttonMode, kind, answer, target);
}

// Also needs four entries, but these are passed on as finished texts, not ids.
int32_t KyGameMenuUtils::ShowPromptOfTexts(KyMenuManager* menus, const char* const* lines, int32_t buttonMode,
                                           int32_t kind, PromptAnswer answer, void* target)
{
    return ShowFourLinePrompt(menus, lines, false, buttonMode, kind, answer, target);
}

// Uses a menu registered under its own name rather than the shared PromptMenu. Nothing is
// returned, so the caller does not learn whether the prompt was shown.
void KyGameMenuUtils::ShowAcceptGameInvitePrompt(KyMenuManager* menus, PromptAnswer answer, void* target)
{
    KyPromptMenu* prompt = FindPrompt(menus, "AcceptGameInvite");
    if (prompt == nullptr)
        return;
    const char* lines[] = {"ksiAcceptGameInvite1", "ksiAcceptGameInvite2", "ksiAcceptGameInvite3",
                           "ksiAcceptGameInvite4"};
    prompt->SetupPrompt(4, lines, true, answer, target, KyGameMenuItemPrompt::kButtonsYesNo, false, false);
    KyPromptSettings settings;
    settings.kind = 9;
    settings.textColor = kInviteColor;
    settings.buttonColor = kInviteColor;
    prompt->Show(settings, "AcceptGameInvite");
}

// Returns true only once the prompt is showing. A missing menu fails silently, while a refused
// Show is logged under the caller's name given in function.
bool KyGameMenuUtils::ShowOwnedYesNoPrompt(KyMenuManager* menus, const char* const* lines, int32_t ownerUser,
                                           PromptAnswer answer, void* target, const char* function)
{
    KyPromptMenu* prompt = FindPrompt(menus, "PromptMenu");
    if (prompt == nullptr)
        return false;
    prompt->SetupPrompt(4, lines, true, answer, target, KyGameMenuItemPrompt::kButtonsYesNo, false, false);
    // -1 stands for no owner: neither the input mode nor the owner is set then.
    if (ownerUser != -1)
    {
        prompt->SetInputMode(KyMenuBase::kInputOwnerUser);
        prompt->SetOwnerUser(ownerUser);
    }
    KyPromptSettings settings;
    settings.kind = 9;
    settings.yesLabelId = 2;
    settings.noLabelId = 3;
    if (!prompt->Show(settings, "PromptMenu"))
    {
        KyLog(kLogError, g_logChannelDefault, function, "Unable to display prompt");
        return false;
    }
    return true;
}

// localSlot becomes the prompt's owner, so -1 leaves it without one.
bool KyGameMenuUtils::ShowNewMissionWarning(KyMenuManager* menus, PromptAnswer answer, void* target,
                                            int32_t localSlot, int32_t glyphInputType)
{
    const char* lines[] = {"ksiWarnJoinMission1", "ksiWarnJoinMission2", "ksiWarnJoinMission3",
                           "ksiWarnJoinMission4"};
    (void)glyphInputType;  // the glyphs follow their users' devices
    return ShowOwnedYesNoPrompt(menus, lines, localSlot, answer, target, "KyGameMenuUtils::ShowNewMissionWarning");
}

// The button mode and the settings' kind both follow threeButtons (kind 11 with three buttons, 9
// with two) and have to be changed together.
bool KyGameMenuUtils::ShowTutorialPrompt(KyMenuManager* menus, const char* anchorClip, bool threeButtons,
                                         PromptAnswer answer, void* target)
{
    KyPromptMenu* prompt = FindPrompt(menus, "PromptMenu");
    if (prompt == nullptr)
        return false;
    const char* lines[] = {"ksiPlayTutorialPrompt1", "ksiPlayTutorialPrompt2", "ksiPlayTutorialPrompt3",
                           "ksiPlayTutorialPrompt4"};
    prompt->SetupPrompt(4, lines, true, answer, target,
                        threeButtons ? KyGameMenuItemPrompt::kButtonsYesNoCancel : KyGameMenuItemPrompt::kButtonsYesNo,
                        false, false);
    KyPromptSettings settings;
    settings.kind = threeButtons ? 11 : 9;
    if (anchorClip != nullptr)
        settings.anchorClip = anchorClip;
    if (!prompt->Show(settings, "PromptMenu"))
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameMenuUtils::ShowTutorialPrompt", "Unable to display prompt");
        return false;
    }
    // Runs one update with no time passed as soon as the prompt is up, without waiting for the
    // next regular tick.
    prompt->Tick(0.0f);
    return true;
}

// Without a contiguous menu the answer is an empty string, not null.
const char* KyGameMenuUtils::GetCurrentContiguousScreenName(KyMenuManager* menus)
{
    KyContiguousMenu* host = KyContiguousMenu::Find(menus);
    return host != nullptr ? host->GetCurrentScreenName() : "";
}

// --- Completion code -----------------------------------------------------------------

KyStringFixed<64> KyGameMenuUtils::GetCompletionCode(const KyGameUserBase* user)
{
    static constexpr const char* kCompletionWord = "kybutterflyopal";
    // Stays empty on every path that yields no code: a user of another class, no platform user, a
    // Steam id of 0, or a result of the wrong length.
    KyStringFixed<64> text;
    const auto* gameUser = dynamic_cast<const KyGameUser*>(user);
    const PlatformUser* platform = gameUser != nullptr ? gameUser->GetPlatformUser() : nullptr;
    if (platform == nullptr || platform->GetSteamId() == 0)
        return text;
    const std::string code = KyCompletionCode::Build(platform->GetSteamId(), kCompletionWord);
    // Only a code of exactly kLength characters is passed on; callers see either a whole code or
    // an empty text.
    if (code.size() == KyCompletionCode::kLength)
        text = code.c_str();
    return text;
}

void KyGameMenuUtils::UpdateWifiIndicator(const KyMovieClipRef& clip, const KyGameUserBase* user)
{
    KyCounterClips::UpdateWifiIndicator(clip, user);
}
