/*
 * Builds the screen on entry, runs it on a clock and a ready timer, and tears it down through one
 * shared Cleanup. An accept, whether it comes from a panel's callback or straight to
 * OnAcceptSelection, only marks that user as ready in the timer. Leaving is decided in CheckExit
 * on the host, and the message it sends brings every machine to OnLeaveMessage, which raises the
 * done event. m_active is set at the end of OnEnter and cleared once leaving is decided; accepts
 * and the exit check depend on it.
 */
#include "game/menus/KyEndStoryMenu.h"

#include "engine/core/KyLog.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/KyEndStoryUserMenuItem.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyBetweenMissionScreens_local.h"
#include "game/menus/KyReadyCountdownItem.h"
#include "game/online/KyGameSessionUtils.h"

namespace
{
constexpr int32_t kEndStorySoundSelect = 5;
constexpr int32_t kEndStoryBackgroundDepth = -200;
}  // namespace

KyEndStoryMenu::KyEndStoryMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link)
    : KyPostLevelScreenBase(users, link)
{
    AddSessionHandler<KyEndStoryMenu, &KyEndStoryMenu::OnLeaveMessage>(kMsgLeave, this);
}

KyEndStoryUserMenuItem* KyEndStoryMenu::GetPanelOfUser(int32_t user) const
{
    // A negative index never matches, not even a panel that holds one itself.
    for (const auto& panel : m_panels)
        if (panel != nullptr && panel->GetUser() == user && user >= 0)
            return panel.Get();
    return nullptr;
}

void KyEndStoryMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    // Runs before anything is created, so entering again without an exit leaves no second set of
    // panels behind.
    Cleanup();
    SetInputMode(kInputEveryUser);
    CreateReadyTimer(kMenuName, kReadySeconds);
    float centre[2] = {};
    KyReadyCountdownItem::ViewCentre(centre[0], centre[1]);
    m_background = new KyMenuItemImage(kBackgroundClip);
    m_background->SetPosition(centre[0], centre[1]);
    m_background->SetDepth(kEndStoryBackgroundDepth);
    AddItem(m_background.Get());
    ActivateReadyTimer(true);
    SubscribeSessionMessages(true);
    // The panels go to the playing users in user order.
    KyGameMenuUtils::InitializePlayerSetupClipPositions();
    KyGameUserManagerBase* users = GetUserManager();
    // Counts filled slots, not users: if users 0 and 2 play, they take slots 0 and 1 but keep the
    // screen positions of users 0 and 2. A slot number is therefore no user index, and
    // GetPanelOfUser has to search.
    int32_t next = 0;
    for (int32_t user = 0; users != nullptr && user < users->GetUserCount() && next < kPanelCount; ++user)
    {
        if (!KyReadyCountdownItem::Plays(users->GetActiveGameUser(user)))
            continue;
        auto* panel = new KyEndStoryUserMenuItem(users);
        float position[3] = {};
        KyGameMenuUtils::GetPlayerSetupClipPosition(user, position);
        panel->SetPosition(position[0], position[1]);
        panel->SetClickCallback(this, &KyEndStoryMenu::AcceptFromPanel);
        panel->SetUser(user);
        m_panels[next++] = panel;
        AddItem(panel);
    }
    m_active = true;
    m_clock = 0.0f;
}

void KyEndStoryMenu::OnExit(const char* nextState)
{
    Cleanup();
    KyMenuBase::OnExit(nextState);
}

void KyEndStoryMenu::OnDestroy() { Cleanup(); }

// May run repeatedly, since entry, exit and destruction all call it: each pointer is tested and
// then cleared. Items leave the menu before they are destroyed.
void KyEndStoryMenu::Cleanup()
{
    SubscribeSessionMessages(false);
    StopReadyTimer();
    if (m_background != nullptr)
    {
        RemoveItem(m_background.Get());
        m_background->Destroy();
    }
    m_background = nullptr;
    for (auto& panel : m_panels)
    {
        if (panel != nullptr)
        {
            RemoveItem(panel.Get());
            panel->Destroy();
        }
        panel = nullptr;
    }
    ReleaseReadyTimer();
    m_active = false;
}

void KyEndStoryMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    // The timer advances before CheckExit looks at it, so a countdown that ends in this tick can
    // end the screen in the same tick.
    if (m_readyTimer != nullptr)
        m_readyTimer->Tick(dt);
    if (!m_active)
        return;
    // Comparing the clock before and after the step makes this happen once per entry: 3.98 to 4.01
    // crosses the delay, while the next tick already starts above it.
    const float before = m_clock;
    m_clock += dt;
    if (before < kAcceptDelay && m_clock >= kAcceptDelay)
        for (auto& panel : m_panels)
            if (panel != nullptr)
                panel->ShowReadyButton();
    CheckExit();
}

// The host leaves once its timer finished; message 52 reaches every machine
// and the host's own copy. Without a session to send it on, the host's copy
// is delivered at once.
void KyEndStoryMenu::CheckExit()
{
    const KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || !users->IsHost() || KyIsLoadingScreenShowing() || m_readyTimer == nullptr ||
        !KyReadyCountdownItem::ReadyToLeave(users, *m_readyTimer, m_clock >= kAcceptDelay))
        return;
    m_readyTimer->Deactivate();
    // Cleared before the message goes out, so later ticks return before CheckExit and the exit is
    // decided only once.
    m_active = false;
    // The done event is raised here only when there is no session or the send fails. After a
    // successful send the host's own copy raises it in OnLeaveMessage, so it does not fire twice.
    if (!KyGameSessionUtils::IsNetworkSessionActive() ||
        !SendFromHost(kMsgLeave, kLeaveSize, nullptr, 0, "KyEndStoryMenu::CheckExit",
                      "Failed to inform remote users to exit", true))
        m_done.Invoke();
}

// Does not look at m_active, because on the host CheckExit has already cleared it when its own
// copy arrives. An ignored message returns true as well.
bool KyEndStoryMenu::OnLeaveMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    // Only the session's host ends the screen (its own copy comes from itself).
    if (message == nullptr || !KyIsSessionHostPlayer(from))
        return true;
    m_active = false;
    m_done.Invoke();
    return true;
}

bool KyEndStoryMenu::OnAcceptSelection(int32_t user)
{
    // The user index selects a slot of the timer, hence the range check before the flag is set.
    // Accepting again just sets the same flag.
    if (!m_active || m_clock < kAcceptDelay || KyIsLoadingScreenShowing() || m_readyTimer == nullptr || user < 0 ||
        user >= KyGameMenuReadyTimer::kSlotCount)
        return false;
    KyMenuUtils::PlayMenuSound(kEndStorySoundSelect);
    m_readyTimer->SetReadyFlag(user, 1);
    m_readyTimer->SetFinishWhenAllReady(true);
    if (KyEndStoryUserMenuItem* panel = GetPanelOfUser(user))
        panel->SetReady(true);
    return true;
}

bool KyEndStoryMenu::AcceptFromPanel(void* self, int32_t user)
{
    // self is the menu that OnEnter handed to the panel together with this function.
    return static_cast<KyEndStoryMenu*>(self)->OnAcceptSelection(user);
}

bool KyEndStoryMenu::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    // The panel tests whether the tap hit its button and then calls back into AcceptFromPanel; the
    // tap itself is not an accept here.
    KyEndStoryUserMenuItem* panel = user >= 0 && user < kPanelCount ? GetPanelOfUser(user) : nullptr;
    return panel != nullptr && panel->OnGestureTapLeft(user, event);
}
