/*
 * Gives the level-setup screens their common behaviour: it tracks whether a screen is entered,
 * stores the user statuses and countdown it is told, and decides whether to draw. Entering also
 * turns on profile auto-save through the game flow. Ready votes that arrive as menu messages are
 * not counted here but passed to the host set on the screen, while other messages fall through to
 * the menu base.
 */
#include "game/menus/KyLevelSetupMenus.h"

#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "engine/ui/KyMenuManager.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/menus/KyPauseMenu.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/profile/KyGameUserProfileMonitor.h"
#include "net/session/IKyNetPlayer.h"

bool KyIsSessionHostPlayer(const IKyNetPlayer* player) { return player != nullptr && player->IsHost(); }

bool KyIsLoadingScreenShowing()
{
    IKyGameFlow* flow = IKyGameFlow::Peek();
    const KyGameLoadingScreen* loading = flow != nullptr ? flow->GetLoadingScreen() : nullptr;
    return loading != nullptr && loading->IsShowing();
}

// --- Level-setup screens --------------------------------------------------------------

KyLevelSetupMenu::KyLevelSetupMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link)
    : KyMenuBase(users, link, 1280.0f, 720.0f)
{
}

void KyLevelSetupMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    m_showing = true;
    // The screens between levels (the node map, the player setup, the
    // lockbox level's) save the changed profiles as they rest.
    IKyGameFlow* flow = IKyGameFlow::Peek();
    // Without a game flow or a profile monitor this step is skipped. OnExit does not turn
    // auto-save off again.
    if (KyGameUserProfileMonitor* saves = flow != nullptr ? flow->GetProfileMonitor() : nullptr)
        saves->SetAutoSaveEnabled(true);
}

void KyLevelSetupMenu::OnExit(const char* nextState)
{
    KyMenuBase::OnExit(nextState);
    m_showing = false;
}

bool KyLevelSetupMenu::IsDrawn() const
{
    // This tests m_inView, not m_showing, so being entered plays no part in whether the screen
    // draws.
    return m_inView && !KyPauseMenu::CoversScreenBeneath(KyMenuManager::PeekInstance());
}

void KyLevelSetupMenu::Render(KyRenderer* renderer, KyRenderContext* context)
{
    if (IsDrawn())
        KyMenuBase::Render(renderer, context);
}

void KyLevelSetupMenu::SetUserStatus(int32_t index, bool status)
{
    if (index >= 0 && index < 10)
        m_status[index] = status;
}

void KyLevelSetupMenu::ShowCountdown(bool running, float seconds)
{
    m_countdownRunning = running;
    m_countdownSeconds = seconds;
}

bool KyLevelSetupMenu::OnMenuMessage(int32_t user, const uint8_t* message, uint32_t size)
{
    // The size test comes before ReadType, so a null or short message is never read for its type.
    if (message == nullptr || size < KyGameMenuReadyTimer::kMessageSize ||
        KyGameSessionMessageDefs::ReadType(message) != KyGameMenuReadyTimer::kReadyMessageType)
        return KyMenuBase::OnMenuMessage(user, message, size);
    // The body starts after the 4 header bytes, so the body's byte 2 is byte 6 of the whole
    // message. Without a host the vote is dropped but still reported as handled.
    if (m_host != nullptr)
        m_host->OnMenuReadyMessage(message + 4, size - 4, user);
    return true;
}
