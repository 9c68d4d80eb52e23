/*
 * Shows a mission's time, its outcome and a comparison card per playing user, and ends the screen
 * on all machines together. OnEnter resets the visit and starts the load state; when UpdateState
 * returns true, Tick goes to the run state, which builds the widgets, or straight to the exit if
 * the skip flag is set. The run fills the cards from the opener's callback and activates the ready
 * timer that accepts feed. The host tests that timer, starts its own leave and messages the peers,
 * which follow through OnLeaveMessage.
 */
#include "game/menus/KyPostLevelMetricsMenu.h"

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyLog.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyBetweenMissionScreens_local.h"
#include "game/menus/KyPostLevelMetricsMenuItem.h"
#include "game/menus/KyReadyCountdownItem.h"
#include "game/menus/KySynopsisUserMenuItem.h"
#include "game/online/KyBuildMode.h"
#include "game/online/KyGameSessionUtils.h"

namespace
{
constexpr int32_t kMetricsResultsDepth = -100;
// The header's title, over the mission time: red for a lost level, green
// for a won one.
constexpr uint32_t kMetricsFailedRed = 0xFF4C4CFFu;
constexpr uint32_t kMetricsWonGreen = 0x5CE65CFFu;
constexpr uint32_t kMetricsHeaderOutline = 0x191919FFu;
constexpr float kMetricsOutcomeScale = 0.7f;
constexpr float kMetricsOutcomeWidth = 360.0f;
}  // namespace

KyPostLevelMetricsMenu::KyPostLevelMetricsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link)
    : KyPostLevelScreenBase(users, link)
{
    AddSessionHandler<KyPostLevelMetricsMenu, &KyPostLevelMetricsMenu::OnLeaveMessage>(kMsgLeave, this);
}

// The index counts filled cards, not users: if users 1 and 3 play, index 1 is user 3's card. The
// result is null outside 0 to 3 and while no widgets exist.
KyPostLevelMetricsMenuItem* KyPostLevelMetricsMenu::GetPanel(int32_t index) const
{
    return index >= 0 && index < kPanelCount ? m_panels[index].Get() : nullptr;
}

// --- Entering and leaving ------------------------------------------------------------------

void KyPostLevelMetricsMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    SetInputMode(kInputEveryUser);
    m_missionTime = 0;
    m_entered = true;
    for (bool& kind : m_missionKind)
        kind = false;
    // Counts from entry, time in the load state included; the accept delay is measured against it.
    m_elapsed = 0.0f;
    CreateReadyTimer(kMenuName, kReadySeconds);
    m_state = kIdleState;
    ChangeState(kLoadState);
}

void KyPostLevelMetricsMenu::OnExit(const char* nextState)
{
    Teardown();
    KyMenuBase::OnExit(nextState);
}

void KyPostLevelMetricsMenu::OnDestroy() { Teardown(); }

// Called by both OnExit and OnDestroy, so a second run must do no harm; DestroyWidgets manages
// that with its null checks. The skip flag is cleared and counts for one visit, while the results
// callback stays set.
void KyPostLevelMetricsMenu::Teardown()
{
    SubscribeSessionMessages(false);
    StopListeningToLoadingScreen();
    DestroyWidgets();
    ReleaseAnimFile();
    ReleaseReadyTimer();
    ResetState();
    m_entered = false;
    m_skipToExit = false;
}

// --- States --------------------------------------------------------------------------------

void KyPostLevelMetricsMenu::OnLeaving()
{
    KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelMetricsMenu::ExitToNextState::Tick", "Metrics screen left");
}

// --- Widgets -------------------------------------------------------------------------------

void KyPostLevelMetricsMenu::CreateWidgets()
{
    // Clears an earlier set first, so a repeated call cannot leave doubled items. This also stops
    // the ready timer, so the timer has to be activated after it.
    DestroyWidgets();
    LoadAnimFile(kAnimFile);
    float centreX = 0.0f, centreY = 0.0f;
    KyReadyCountdownItem::ViewCentre(centreX, centreY);
    m_results = new KyMenuItemImage(kResultsClip);
    m_results->SetPosition(centreX, centreY);
    m_results->SetDepth(kMetricsResultsDepth);
    KySynopsisUserMenuItem::ShowTime(m_results->GetClip(), m_missionTime);
    AddItem(m_results.Get());
    KyGameMenuUtils::InitializePlayerSetupClipPositions();
    for (int32_t i = 0; i < kPanelCount; ++i)
    {
        auto* panel = new KyPostLevelMetricsMenuItem(GetUserManager());
        // A provisional place by slot; LoadResults moves the cards it fills to their users'
        // places. The others stay hidden, as a card is invisible until SetUser.
        float position[3] = {};
        KyGameMenuUtils::GetPlayerSetupClipPosition(i, position);
        panel->SetPosition(position[0], position[1]);
        m_panels[i] = panel;
        AddItem(panel);
    }
    ActivateReadyTimer(true);
    LoadResults();
}

// The playing users take the panels in user order; each panel stands where
// its user's player setup panel stood.
void KyPostLevelMetricsMenu::LoadResults()
{
    KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr)
        return;
    // Starts out zeroed, so without a callback the header shows a won level at time 0, and the
    // record count of 0 leaves the cards hidden.
    auto results = std::make_unique<KyPostLevelMetricsResults>();
    if (m_fill != nullptr)
        m_fill(m_fillOwner, *results);
    for (int32_t k = 0; k < 3; ++k)
        m_missionKind[k] = results->missionKind[k];
    m_missionTime = results->missionTime;
    if (m_results != nullptr)
        KySynopsisUserMenuItem::ShowTime(m_results->GetClip(), m_missionTime);
    ShowOutcome(results->levelFailed);
    KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelMetricsMenu::LoadResults", "The metrics screen's time: %d s",
          int(m_missionTime));
    // The record arrays hold four entries, so a larger count is cut to 4; a negative one fills no
    // card.
    const int32_t records = results->recordCount < kPanelCount ? results->recordCount : kPanelCount;
    int32_t next = 0;
    for (int32_t user = 0; user < users->GetUserCount() && user < records && next < kPanelCount; ++user)
    {
        if (!KyReadyCountdownItem::Plays(users->GetActiveGameUser(user)))
            continue;
        // Cards fill without gaps while records and places stay indexed by user. With users 0 and
        // 2 playing and four records, card 1 takes defense[2] and comparison[2] and stands at
        // place 2.
        KyPostLevelMetricsMenuItem* panel = m_panels[next++].Get();
        panel->SetUser(user);
        // The mission kind goes in before the figures, because the card's damage text and
        // SetComparison's choice of best flags depend on it.
        panel->m_hqMission = m_missionKind[0];
        panel->RefreshLabels();
        panel->m_bonusWave = m_missionKind[1];
        panel->RefreshLabels();
        panel->m_thirdKind = m_missionKind[2];
        panel->RefreshLabels();
        panel->SetDefenseStats(results->defense[user]);
        panel->SetComparison(results->comparison[user]);
        float position[3] = {};
        KyGameMenuUtils::GetPlayerSetupClipPosition(user, position);
        panel->SetPosition(position[0], position[1]);
    }
}

// The header says how the level ended, on its title's anchor.
void KyPostLevelMetricsMenu::ShowOutcome(bool failed)
{
    KyMovieClipObject* clip = m_results != nullptr ? m_results->GetClip() : nullptr;
    const KyMovieClipRef anchor = clip != nullptr ? clip->GetChildByPath("totalresults") : KyMovieClipRef();
    if (!anchor.IsValid())
        return;
    if (m_outcomeText == nullptr)
        m_outcomeText = new KyScreenFontRenderDelegate();
    m_outcomeText->SetStyle(0, failed ? kMetricsFailedRed : kMetricsWonGreen, kMetricsOutcomeScale,
                            KyScreenFontRenderDelegate::kAlignCentre, kMetricsHeaderOutline, 0.125f);
    m_outcomeText->SetMaxWidth(kMetricsOutcomeWidth);
    m_outcomeText->SetText(failed ? "ksiPostGameLevelFailed" : "ksiPostGameLevelComplete", true);
    m_outcomeText->SetTarget(anchor.GetClip());
}

void KyPostLevelMetricsMenu::DestroyWidgets()
{
    if (m_outcomeText != nullptr)
    {
        // The text points at a clip inside the results item, so it is detached and deleted before
        // that item is destroyed.
        m_outcomeText->SetTarget(nullptr);
        delete m_outcomeText;
        m_outcomeText = nullptr;
    }
    if (m_results != nullptr)
    {
        RemoveItem(m_results.Get());
        m_results->Destroy();
    }
    m_results = nullptr;
    for (auto& panel : m_panels)
    {
        if (panel != nullptr)
        {
            RemoveItem(panel.Get());
            panel->Destroy();
        }
        panel = nullptr;
    }
    StopReadyTimer();
}

// --- Per frame -----------------------------------------------------------------------------

void KyPostLevelMetricsMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    // The skip flag bypasses the run state, so no widgets are built and no accepts are taken on
    // that path.
    if (UpdateState(dt, kAutoReadyDelay))
        ChangeState(m_skipToExit ? kExitToPlayerSetupState : kRunState);
    // Checked before the timer ticks and before time is added, so a countdown that ends in this
    // frame is acted on in the next.
    CheckExit();
    if (m_readyTimer != nullptr)
        m_readyTimer->Tick(dt);
    if (m_entered)
        m_elapsed += dt;
}

// Acts on the host alone. The state, loading screen and listener tests also keep a leave already
// under way from being started again on later frames.
void KyPostLevelMetricsMenu::CheckExit()
{
    const KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || !users->IsHost() || KyIsLoadingScreenShowing() || m_readyTimer == nullptr ||
        !m_entered || m_state != kRunState || IsListeningToLoadingScreen() ||
        !KyReadyCountdownItem::ReadyToLeave(users, *m_readyTimer, m_elapsed >= kAcceptDelay))
        return;
    // The host starts its own leave first, so it moves on even when the session cannot send. The
    // message carries no payload.
    BeginLeave();
    if (KyGameSessionUtils::CanSendMessage(false, kSendTargetAllIfHost, -1))
        SendFromHost(kMsgLeave, kLeaveSize, nullptr, 0, "KyPostLevelMetricsMenu::CheckExit",
                     "Failed to inform remote users to transition to level.");
}

// Covers the screen; once covered the screen goes to its exit state.
// Without a loading screen it goes there at once.
void KyPostLevelMetricsMenu::BeginLeave()
{
    if (KyIsLoadingScreenShowing())
        return;
    if (m_readyTimer != nullptr)
        m_readyTimer->Deactivate();
    CoverScreen();
}

// Returns false only on the host, which does not obey this message. A peer returns true whether it
// starts to leave or ignores the message.
bool KyPostLevelMetricsMenu::OnLeaveMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    const KyGameUserManagerBase* users = GetUserManager();
    if (users != nullptr && users->IsHost())
        return false;
    // Only the session's host decides when the screen is left.
    if (message == nullptr || !KyIsSessionHostPlayer(from) || m_state != kRunState || KyIsLoadingScreenShowing())
        return true;
    BeginLeave();
    return true;
}

// --- Input ---------------------------------------------------------------------------------

bool KyPostLevelMetricsMenu::OnAcceptSelection(int32_t user)
{
    if (m_elapsed < kAcceptDelay || KyIsLoadingScreenShowing() || m_state != kRunState || m_readyTimer == nullptr ||
        user < 0 || user >= KyGameMenuReadyTimer::kSlotCount)
        return false;
    // Only the change to ready is logged; a repeated accept writes the same flag again and still
    // returns true.
    if (m_readyTimer->GetReadyFlag(user) != 1)
        KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelMetricsMenu::OnAcceptSelection",
              "Ready on the metrics: user %d", user);
    m_readyTimer->SetReadyFlag(user, 1);
    m_readyTimer->SetFinishWhenAllReady(true);
    return true;
}
