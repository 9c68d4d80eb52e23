/*
 * Runs a modal question around one prompt item, which holds the lines, takes the input and reports
 * the answer. SetupPrompt stores the caller's callback, and Show applies the settings and pushes
 * the menu under the given name. While it is open, Tick keeps it centred, decides whose input
 * counts and dismisses it when the user it waits for is gone. The item's answer comes back through
 * OnItemAnswer, which closes the menu before calling the caller. Votes take a separate path,
 * through OnItemVote to the session.
 */
#include "game/menus/KyPromptMenu.h"

#include <cstring>

#include "engine/core/KyLog.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyMenuNetRelay.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"

namespace
{
constexpr float kDisplayWidth = 1280.0f;
constexpr float kDisplayHeight = 720.0f;
}  // namespace

KyPromptMenu::KyPromptMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus)
    : KyMenuBase(users, link, 480.0f, 320.0f), m_menus(menus)
{
    m_item = new KyGameMenuItemPrompt(users, link, menus, 0.0f, 0.0f);
    // The item sits at (640, 360) inside the root view; PlaceRoot relies on this offset.
    m_item->SetPosition(kDisplayWidth * 0.5f, kDisplayHeight * 0.5f);
    m_item->SetVoteListener(&KyPromptMenu::OnItemVote, this);
    AddItem(m_item);
    KyMenuBase::SetInputMode(kInputEveryUser);
}

void KyPromptMenu::SetupPrompt(uint32_t count, const char* const* lines, bool linesAreIds, Answer answer,
                               void* invoker, int32_t buttonMode, bool revealText, bool vote)
{
    // Tick may have switched an earlier showing to the shared devices, so each question starts
    // again from every user. A caller wanting another mode must set it after this call.
    KyMenuBase::SetInputMode(kInputEveryUser);
    // Replaces a callback still waiting, without calling it.
    m_answer = answer;
    m_invoker = invoker;
    m_multiUser = vote;
    m_item->Setup(count, lines, linesAreIds, &KyPromptMenu::OnItemAnswer, this, buttonMode, revealText, vote);
}

bool KyPromptMenu::Show(const KyPromptSettings* settings, const char* name)
{
    if (m_menus == nullptr || name == nullptr || name[0] == '\0' || m_menus->IsMenuActive(name))
        return false;
    // Without settings the prompt doesn't allow pausing.
    m_allowsPause = settings != nullptr && settings->allowsPause;
    m_item->ApplySettings(settings);
    // Worked out at each showing, because one menu object can be shown under different names and
    // only some of them are error prompts.
    m_unattended = IsUnattendedErrorPrompt(name);
    if (m_unattended)
    {
        KyStringFixed<0> said;
        for (int32_t i = 0; i < GetLineCount(); ++i)
        {
            // Each line is quoted and parted by a space, as in "A" "B"; a null line is logged as
            // "".
            const char* line = GetLine(i);
            said.Append(i == 0 ? "\"" : " \"");
            said.Append(line != nullptr ? line : "");
            said.Append("\"");
        }
        KyLog(kLogWarning, g_logChannelStartup, "KyPromptMenu::Show",
              "%s says %s: nobody is at the controls, so it is answered with its default", name, said.CStr());
    }
    m_menus->PushMenu(name);
    // The push's own answer: a refused push leaves nobody waiting for an answer.
    return m_menus->IsMenuActive(name);
}

bool KyPromptMenu::IsUnattendedErrorPrompt(const char* name)
{
    if (!s_unattendedErrorPrompts || name == nullptr)
        return false;
    for (const char* error : {"ErrorPromptMenu", "HighPriorityErrorPromptMenu", "ErrorSignedOutMenu"})
        if (std::strcmp(name, error) == 0)
            return true;
    return false;
}

bool KyPromptMenu::DismissIfOnTop()
{
    // A prompt covered by another menu is left open and unanswered.
    if (m_menus == nullptr || m_menus->GetTopMenu() != this)
        return false;
    return m_item->Dismiss();
}

bool KyPromptMenu::CloseIfOnTop() { return DismissIfOnTop(); }

void KyPromptMenu::PlaceRoot()
{
    // Centred on the menus' camera; without one the menus draw in screen
    // pixels, where the item's own place is already the screen's centre.
    const KyCameraOrthographic* camera = m_menus != nullptr ? m_menus->GetCamera() : nullptr;
    // Subtracting half the display cancels the item's own offset: with the camera at (1000, 500)
    // the root goes to (360, 140) and the item lands on (1000, 500).
    if (camera != nullptr)
        GetRootView()->SetPosition(camera->GetPositionX() - kDisplayWidth * 0.5f,
                                   camera->GetPositionY() - kDisplayHeight * 0.5f);
    else
        GetRootView()->SetPosition(0.0f, 0.0f);
}

void KyPromptMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    // OnItemAnswer leaves this flag set when a prompt closes, so it must be cleared before the
    // same menu is shown again.
    SetStateFlag(kStateExitDone, false);
    PlaceRoot();
    m_item->OnShow();
}

void KyPromptMenu::OnExit(const char* nextState)
{
    m_item->OnHide();
    KyMenuBase::OnExit(nextState);
}

void KyPromptMenu::Tick(float dt)
{
    // Repeated each tick so that the prompt follows a camera that moves.
    PlaceRoot();
    // The menu's own link comes first, and the relay's serves only when there is none.
    IKyMenuSessionLink* link = m_link != nullptr ? m_link : KyMenuNetRelay::GetSessionLink();
    const bool noSession = link == nullptr || !link->IsNetworkSessionActive();
    if (noSession && GetInputMode() != kInputOwnerUser)
    {
        // Before anybody has joined a session the shared devices answer; a
        // question asked of one seated player stays that player's.
        KyMenuBase::SetInputMode(kInputSharedDevices);
    }
    else if (GetInputMode() == kInputEveryUser)
    {
        // One active platform user with an input device is enough to keep this mode. After the
        // switch to shared devices this branch no longer runs, so a device connected later doesn't
        // switch it back.
        bool anyDevice = false;
        for (int32_t i = 0; m_users != nullptr && i < m_users->GetUserCount(); ++i)
        {
            const KyGameUserBase* user = m_users->GetActiveGameUser(i);
            anyDevice = anyDevice || (user != nullptr && user->HasPlatformUser() && user->GetNumInputDevices() > 0);
        }
        if (!anyDevice)
            KyMenuBase::SetInputMode(kInputSharedDevices);
    }
    else if (GetInputMode() == kInputControllingUser)
    {
        // If the controlling user is gone nobody could answer, so the prompt is dismissed instead
        // of staying open.
        const int32_t controlling = m_menus != nullptr ? m_menus->GetControllingUserIndex() : -1;
        if (m_users == nullptr || controlling < 0 || m_users->GetActiveGameUser(controlling) == nullptr)
            DismissIfOnTop();
    }
    // Checked with or without a session, since the owner's mode is exempt from the switch to
    // shared devices above.
    if (GetInputMode() == kInputOwnerUser)
    {
        const KyGameUserBase* owner =
            m_users != nullptr && GetOwnerUser() >= 0 ? m_users->GetLocalUser(GetOwnerUser()) : nullptr;
        if (owner == nullptr || !owner->HasPlatformUser())
            DismissIfOnTop();
    }
    KyMenuBase::Tick(dt);
    const KyPromptSettings& settings = m_item->GetSettings();
    // Tried again each tick until okEnabled agrees; a null okEnabled counts as enabled. IsAnswered
    // keeps a prompt from being answered twice.
    if ((m_answerOnFirstTick || m_unattended) && !m_item->IsAnswered() &&
        (settings.okEnabled == nullptr || settings.okEnabled(settings.okEnabledContext)))
        m_item->AnswerWith(KyGameMenuItemPrompt::kAnswerAccept);
}

bool KyPromptMenu::OnAcceptSelection(int32_t user) { return m_item->OnAcceptSelection(user); }
bool KyPromptMenu::OnBack(int32_t user) { return m_item->OnBack(user); }
bool KyPromptMenu::OnRPadLeft(int32_t user) { return m_item->OnRPadLeft(user); }

void KyPromptMenu::AnswerPrompt(int32_t choice) { m_item->AnswerWith(choice); }

void KyPromptMenu::OnItemAnswer(void* self, int32_t answer)
{
    auto* menu = static_cast<KyPromptMenu*>(self);
    // The item has played its closing animation already.
    menu->SetStateFlag(kStateExitDone, true);
    if (menu->m_menus != nullptr && menu->GetName() != nullptr && menu->m_menus->IsMenuActive(menu->GetName()))
        menu->m_menus->RemoveMenu(menu->GetName());
    // The callback is copied and the fields cleared before the call, because the callback may set
    // up the next question on this same menu. Clearing afterwards would wipe the new answer. After
    // ForgetInvoker the callback is null and the menu just closes.
    Answer callback = menu->m_answer;
    void* invoker = menu->m_invoker;
    menu->m_answer = nullptr;
    menu->m_invoker = nullptr;
    if (callback != nullptr)
        callback(invoker, answer);
}

void KyPromptMenu::OnItemVote(void* self, int32_t user, int32_t action)
{
    auto* menu = static_cast<KyPromptMenu*>(self);
    // Sent only for a local user with a network player while a session runs.
    menu->SendRemoteInput(user, uint8_t(action), 1);
}
