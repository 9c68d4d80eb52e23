/*
 * Runs the first results screen as a chain of named states: load, create widgets, pause on the
 * objective, count up score, loot and coins, reveal the players' panels one by one, then wait for
 * accepts. The states hold only timing and order and call back into the menu, which owns the
 * clips, panels and ready timer. The three count-ups share m_displayTime, so they have to run one
 * after another. The host decides in CheckExit when to leave and sends the team performance along;
 * clients leave when that message arrives. DestroyWidgets undoes an entry.
 */
#include "game/menus/KyPostLevelMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/KyLog.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/media/KySoundTrackManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/components/KyStateStack_local.h"
#include "game/menus/KyBetweenMissionScreens_local.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyPostLevelDigits.h"
#include "game/menus/KyPostLevelUserMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"
#include "game/menus/KyPostLevelV2Menu.h"
#include "game/menus/KyReadyCountdownItem.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyBuildMode.h"
#include "game/online/KyGamePerformance.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/profile/KyGameUserProfileMonitor.h"

namespace
{
constexpr uint32_t kFirstResultsHeader = KyGameSessionMessageDefs::kHeaderSize;
// The header plus the 8 bytes that carry the performance value; sender and receiver both use this
// size.
constexpr uint32_t kFirstResultsTransitionSize = kFirstResultsHeader + 8;
constexpr int32_t kFirstResultsLootIcons = 3;

IKyGameFlow* FirstResultsFlow() { return IKyGameFlow::Peek(); }

// The screen's states: each calls its menu; the menu owns the displays.
class FirstResultsState : public KyBaseEmptyState
{
public:
    explicit FirstResultsState(KyPostLevelMenu* menu) : m_menu(menu) {}

protected:
    KyPostLevelMenu* m_menu;
};

// Polls FinishLoading each tick until it answers true. A skipping entry goes straight to the exit
// state, so CreateWidgets does not run and the code after it has to cope without clips, panels or
// ready timer.
class FirstResultsLoadState : public FirstResultsState
{
public:
    FirstResultsLoadState(KyPostLevelMenu* menu, bool skip) : FirstResultsState(menu), m_skip(skip) {}
    void Tick(float) override
    {
        if (m_menu->FinishLoading())
            m_menu->ChangeState(m_skip ? "ExitToNextMenuState" : "CreateWidgetState");
    }

private:
    bool m_skip;
};

// Does its work on entry and changes state from there, so it needs no Tick of its own.
class FirstResultsCreateWidgetState : public FirstResultsState
{
public:
    using FirstResultsState::FirstResultsState;
    void OnEnter(const char*) override
    {
        m_menu->CreateWidgets();
        m_menu->ChangeState("DisplayObjectiveStateState");
    }
};

// Waits its countdown, then moves on to the next state.
class FirstResultsPauseState : public FirstResultsState
{
public:
    FirstResultsPauseState(KyPostLevelMenu* menu, float seconds, const char* next)
        : FirstResultsState(menu), m_seconds(seconds), m_next(next)
    {
    }
    // The countdown restarts on entry, not in the constructor, so the state can be entered again.
    void OnEnter(const char*) override { m_countdown = m_seconds; }
    void Tick(float dt) override
    {
        m_countdown -= dt;
        if (m_countdown <= 0.0f)
            m_menu->ChangeState(m_next);
    }

protected:
    float m_seconds;
    const char* m_next;
    float m_countdown = 0.0f;
};

// A count-up (0 the team score, 1 the loot boxes, 2 the mothership coins):
// begun on entry, ticked until it has shown its value, then on to the next
// state.
class FirstResultsCountState : public FirstResultsState
{
public:
    FirstResultsCountState(KyPostLevelMenu* menu, int32_t count) : FirstResultsState(menu), m_count(count) {}
    void OnEnter(const char*) override
    {
        if (m_count == 0)
            m_menu->BeginTeamScoreDisplay();
        else if (m_count == 1)
            m_menu->BeginLootBoxDisplay();
        else
            m_menu->BeginCoinDisplay();
    }
    void Tick(float dt) override
    {
        // Indexed by m_count, so the order here has to match the numbers used in OnEnter and in
        // the choice below.
        static const char* const kNext[3] = {"DisplayLootBoxesState", "DisplayMothershipCoinsState",
                                             "ShowPlayer1PerformanceState"};
        const bool shown = m_count == 0   ? m_menu->TickTeamScore(dt)
                           : m_count == 1 ? m_menu->TickLootBoxes(dt)
                                          : m_menu->TickMothershipCoins(dt);
        if (shown)
            m_menu->ChangeState(kNext[m_count]);
    }

private:
    int32_t m_count;
};

// Reveals panel `slot`, then after half a second the next panel or, past
// the playing users, the wait for the users' accepts.
class FirstResultsPlayerState : public FirstResultsState
{
public:
    FirstResultsPlayerState(KyPostLevelMenu* menu, int32_t slot) : FirstResultsState(menu), m_slot(slot) {}
    void OnEnter(const char*) override
    {
        m_menu->ShowUserPanel(m_slot);
        m_countdown = KyPostLevelMenu::kPanelSeconds;
    }
    void Tick(float dt) override
    {
        m_countdown -= dt;
        if (m_countdown > 0.0f)
            return;
        static const char* const kNext[4] = {"ShowPlayer2PerformanceState", "ShowPlayer3PerformanceState",
                                              "ShowPlayer4PerformanceState", "ReadyForInputState"};
        // With two playing users, slot 0 leads to the second panel, and slot 1 leads to
        // ReadyForInputState because 2 <= 1 + 1. The test on slot 3 also keeps a larger user count
        // from asking for a fifth panel.
        m_menu->ChangeState(m_slot >= 3 || m_menu->CountPlayingUsers() <= m_slot + 1 ? "ReadyForInputState"
                                                                                     : kNext[m_slot]);
    }

private:
    int32_t m_slot;
    float m_countdown = 0.0f;
};

// Holds the waiting time and the once-only flag that TickReadyForInput updates by reference; both
// start afresh on each entry.
class FirstResultsReadyForInputState : public FirstResultsState
{
public:
    using FirstResultsState::FirstResultsState;
    void OnEnter(const char*) override
    {
        m_menu->EnterReadyForInput();
        m_elapsed = 0.0f;
        m_autoReadyDone = false;
    }
    void Tick(float dt) override { m_menu->TickReadyForInput(dt, m_elapsed, m_autoReadyDone); }

private:
    float m_elapsed = 0.0f;
    bool m_autoReadyDone = false;
};

// Works in Tick rather than on entry, so whoever requested the change can finish first; CheckExit
// relies on this to send its message before the listeners run. IdleState is requested before the
// listeners are called, so that they are not called again on the next tick, and the state touches
// nothing of its own after the call.
class FirstResultsExitState : public FirstResultsState
{
public:
    using FirstResultsState::FirstResultsState;
    void Tick(float) override
    {
        m_menu->ChangeState("IdleState");
        m_menu->CallExitListeners();
    }
};

}  // namespace

KyPostLevelMenu::KyPostLevelMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link)
    : KyPostLevelScreenBase(users, link, 480.0f, 320.0f)
{
    // The handler is registered once for the menu's lifetime; CreateWidgets and DestroyWidgets
    // switch the subscription on and off around it.
    AddSessionHandler<KyPostLevelMenu, &KyPostLevelMenu::OnTransitionMessage>(kMsgTransition, this);
}

KyPostLevelMenu::~KyPostLevelMenu() { DestroyWidgets(); }

// Rebuilds the state machine for this entry and starts it in LoadState. The inputs skipToExit and
// missionFailed are read here, so they have to be set before the menu is entered; changing them
// later affects neither the path nor the music.
void KyPostLevelMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    SetInputMode(2);
    m_entered = true;
    m_scoreShown = m_lootShown = false;
    m_shownScore = 0;
    m_shownLoot = m_shownCoins = 0;
    delete m_stateMachine;
    m_stateMachine = new KyStateStack();
    m_stateMachine->AddState("IdleState", new KyBaseEmptyState());
    m_stateMachine->AddState("LoadState", new FirstResultsLoadState(this, m_inputs.skipToExit));
    m_stateMachine->AddState("CreateWidgetState", new FirstResultsCreateWidgetState(this));
    m_stateMachine->AddState("DisplayObjectiveStateState",
                             new FirstResultsPauseState(this, kObjectiveSeconds, "DisplayTeamScoreState"));
    m_stateMachine->AddState("DisplayTeamScoreState", new FirstResultsCountState(this, 0));
    m_stateMachine->AddState("DisplayLootBoxesState", new FirstResultsCountState(this, 1));
    m_stateMachine->AddState("DisplayMothershipCoinsState", new FirstResultsCountState(this, 2));
    m_stateMachine->AddState("ShowPlayer1PerformanceState", new FirstResultsPlayerState(this, 0));
    m_stateMachine->AddState("ShowPlayer2PerformanceState", new FirstResultsPlayerState(this, 1));
    m_stateMachine->AddState("ShowPlayer3PerformanceState", new FirstResultsPlayerState(this, 2));
    m_stateMachine->AddState("ShowPlayer4PerformanceState", new FirstResultsPlayerState(this, 3));
    m_stateMachine->AddState("ReadyForInputState", new FirstResultsReadyForInputState(this));
    m_stateMachine->AddState("ExitToNextMenuState", new FirstResultsExitState(this));
    m_stateMachine->ChangeState("LoadState");
    IKyGameFlow* flow = FirstResultsFlow();
    if (KySoundTrackManager* music = flow != nullptr ? flow->GetSoundTrackManager() : nullptr)
        music->PlayMenuMusic(m_inputs.missionFailed ? "fail" : "postgame", false, -1.0f);
}

void KyPostLevelMenu::ChangeState(const char* name)
{
    // Without a state machine, before the first entry or after DestroyWidgets, the request is
    // dropped.
    if (m_stateMachine != nullptr)
        m_stateMachine->ChangeState(name);
}

const char* KyPostLevelMenu::GetStateName() const
{
    // The result is an empty string rather than null, so that callers can pass it straight to
    // strcmp.
    const char* name = m_stateMachine != nullptr ? m_stateMachine->GetTopStateName() : nullptr;
    return name != nullptr ? name : "";
}

KyPostLevelUserMenuItem* KyPostLevelMenu::GetPanel(int32_t slot) const
{
    return slot >= 0 && slot < 4 ? m_panels[slot].Get() : nullptr;
}

// Returns false while the gate holds, with nothing done yet. The bookkeeping below the gate runs
// once per entry, since the first true makes the load state move on. Without a game flow it is
// skipped and loading counts as finished.
bool KyPostLevelMenu::FinishLoading()
{
    if (m_loadGate != nullptr && !m_loadGate(m_loadGateObject))
        return false;
    IKyGameFlow* flow = FirstResultsFlow();
    if (flow == nullptr)
        return true;
    // The mission's bookkeeping: the saves in progress finish first, then what
    // the players collected becomes theirs.
    if (KyGameUserProfileMonitor* saves = flow->GetProfileMonitor())
    {
        saves->RequestFlush();
        saves->WaitForSaves();
        saves->SetAutoSaveEnabled(true);
    }
    KyGameUserProfileUtils::TransferCollectedItemsToInventories();
    return true;
}

bool KyPostLevelMenu::IsPlayingUser(int32_t user) const
{
    return GetUserManager() != nullptr && KyReadyCountdownItem::Plays(GetUserManager()->GetActiveGameUser(user));
}

int32_t KyPostLevelMenu::CountPlayingUsers() const
{
    int32_t count = 0;
    for (int32_t u = 0; GetUserManager() != nullptr && u < GetUserManager()->GetUserCount(); ++u)
        count += IsPlayingUser(u) ? 1 : 0;
    return count;
}

// Writes level only when a panel shows this user; on false the caller's value is untouched.
bool KyPostLevelMenu::GetShownPerformanceLevel(int32_t user, int32_t& level) const
{
    for (const auto& panel : m_panels)
        if (panel.Get() != nullptr && panel->GetShownUser() == user)
        {
            level = panel->GetLevel();
            return true;
        }
    return false;
}

// Creates everything the later states draw on, hidden at first. The results item has to exist
// before the Show calls, which otherwise only store their numbers, and the panels have to exist
// before PlaceUserPanels assigns users to them.
void KyPostLevelMenu::CreateWidgets()
{
    SubscribeSessionMessages(true);
    ListenForPerformanceQueries(true);
    IKyGameFlow* flow = FirstResultsFlow();
    CreateReadyTimer(kMenuName, kReadySeconds);
    m_resultsItem = new KyMenuItemImage("ui.playersetup.postgame");
    if (KyMovieClipObject* clip = m_resultsItem->GetClip())
        clip->GotoAndStop(1, true);
    float centreX = 0.0f, centreY = 0.0f;
    KyReadyCountdownItem::ViewCentre(centreX, centreY);
    m_resultsItem->SetPosition(centreX, centreY - 10.0f);
    AddItem(m_resultsItem.Get());
    ShowTeamScore(0);
    ShowLootBoxes(0);
    ShowCoins(0);
    for (int32_t i = 0; i < kFirstResultsLootIcons; ++i)
    {
        char name[8];
        std::snprintf(name, sizeof(name), "loot%d", i);
        // Frame 2 is the unlit look; TickLootBoxes later puts the lit ones on frame 1.
        if (KyMovieClipObject* clip = m_resultsItem->GetClip())
            clip->GetChildByPath("loot").GetChild(name).GotoFrame(2, true);
    }
    // The positions are set up before the loop below reads them.
    KyGameMenuUtils::InitializePlayerSetupClipPositions();
    for (int32_t s = 0; s < 4; ++s)
    {
        float place[3];
        KyGameMenuUtils::GetPlayerSetupClipPosition(s, place);
        m_panels[s] = new KyPostLevelUserMenuItem(GetUserManager(), flow != nullptr ? flow->GetSessionManager() : nullptr,
                                                  flow != nullptr ? flow->GetAchievementManager() : nullptr);
        // A starting position by slot; PlaceUserPanels moves the panels in use to their users'
        // places.
        m_panels[s]->SetPosition(place[0], place[1]);
        m_panels[s]->SetVisible(false);
        AddItem(m_panels[s].Get());
    }
    if (KyMovieClipObject* clip = m_resultsItem->GetClip())
    {
        // Both groups stay hidden through the objective pause until their own count-up begins.
        clip->GetChildByPath("loot").SetVisible(false);
        clip->GetChildByPath("score").SetVisible(false);
    }
    ActivateReadyTimer(false);
    PlaceUserPanels();
    KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelMenu::CreateWidgets",
          "First results: team score %llu (best %llu), %u loot boxes, %u mothership coins",
          static_cast<unsigned long long>(m_inputs.teamScore),
          static_cast<unsigned long long>(m_inputs.bestTeamScore), m_inputs.lootBoxCount + m_inputs.litLootBoxCount,
          m_inputs.mothershipCoins);
}

// Packs the playing users into the panels without gaps, so the reveal can simply walk the slots.
// If users 0 and 2 play, they get panels 0 and 1, but panel 1 stands at the position of user 2.
// Playing users beyond the fourth get no panel.
void KyPostLevelMenu::PlaceUserPanels()
{
    KyGameUserManagerBase* users = GetUserManager();
    int32_t slot = 0;
    for (int32_t u = 0; users != nullptr && u < users->GetUserCount() && slot < 4; ++u)
    {
        if (!IsPlayingUser(u))
            continue;
        KyPostLevelUserMenuItem* panel = m_panels[slot++].Get();
        // Bit u of the mask stands for user u: a mask of 5 selects users 0 and 2. The bound on u
        // keeps the shift below 32.
        if (u < 32 && ((m_inputs.previewGunUserMask >> u) & 1u) != 0)
            panel->SetPreviewGun(m_inputs.previewGunName.CStr());
        // A panel stands where the user's own player setup panel stood.
        float place[3];
        KyGameMenuUtils::GetPlayerSetupClipPosition(u, place);
        panel->SetPosition(place[0], place[1]);
        panel->SetUser(u);
    }
}

void KyPostLevelMenu::ShowTeamScore(uint64_t score)
{
    m_shownScore = std::min(score, KyPostLevelDigits::kMaxShown);
    KyMovieClipObject* clip = m_resultsItem.Get() != nullptr ? m_resultsItem->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    KyMovieClipRef digits = clip->GetChildByPath("score");
    // The frame is the number of digits, so the layout follows the length of the number: 1234
    // selects frame 4.
    digits.GotoFrame(uint16_t(std::min<int32_t>(KyPostLevelDigits::CountDigits(score), 0xFFFF)), true);
    // Strictly greater, so equalling the best score does not show it. During the count it appears
    // at the moment the running value passes the old best.
    digits.GetChild("best").SetVisible(score > m_inputs.bestTeamScore);
    KyPostLevelDigits::Show(digits, m_shownScore);
}

void KyPostLevelMenu::BeginTeamScoreDisplay()
{
    if (KyMovieClipObject* clip = m_resultsItem.Get() != nullptr ? m_resultsItem->GetClip() : nullptr)
    {
        clip->GetChildByPath("score").SetVisible(true);
        clip->GetChildByPath("score.best").SetVisible(false);
    }
    // Restarts the shared display time and puts the skip factor back to its resting value of 1, so
    // presses from an earlier count have no effect.
    m_scoreShown = false;
    m_displayTime = 0.0f;
    m_skipFactor = 1.0f;
}

bool KyPostLevelMenu::TickTeamScore(float dt)
{
    if (m_displayTime < kScoreSeconds)
    {
        m_displayTime += dt;
        // The factor falls by 1 per second and stops at 1, so only presses in quick succession add
        // up to a skip.
        if (m_skipFactor > 1.0f)
            m_skipFactor = std::max(1.0f, m_skipFactor - dt);
    }
    if (m_displayTime >= kScoreSeconds)
    {
        // The last step shows the exact score instead of a computed one, so rounding in the curve
        // cannot leave it short. A skip from OnAcceptSelection ends up here too.
        ShowTeamScore(m_inputs.teamScore);
        m_scoreShown = true;
        return true;
    }
    // The cube makes the count start slowly and finish fast: halfway through, a score of 8000
    // shows 8000 x 0.125 = 1000.
    const double r = double(m_displayTime) / double(kScoreSeconds);
    ShowTeamScore(uint64_t(double(m_inputs.teamScore) * r * r * r));
    return false;
}

void KyPostLevelMenu::ShowLootBoxes(uint32_t count)
{
    m_shownLoot = count;
    KyMovieClipObject* clip = m_resultsItem.Get() != nullptr ? m_resultsItem->GetClip() : nullptr;
    KyMovieClipRef loot = clip != nullptr ? clip->GetChildByPath("loot") : KyMovieClipRef();
    // Zero hides the whole group instead of choosing a frame; any other count is its own frame
    // number, limited to what 16 bits hold.
    loot.SetVisible(count != 0);
    if (count != 0)
        loot.GotoFrame(uint16_t(std::min<uint32_t>(count, 0xFFFF)), true);
}

void KyPostLevelMenu::BeginLootBoxDisplay()
{
    // Without loot boxes the score's time still stands past the loot's, so
    // the display finishes on its first tick.
    if (m_resultsItem.Get() == nullptr || m_inputs.lootBoxCount == 0)
        return;
    if (KyMovieClipObject* clip = m_resultsItem->GetClip())
        clip->GetChildByPath("loot").SetVisible(true);
    m_lootShown = false;
    m_displayTime = 0.0f;
}

// Counts ordinary and lit boxes together, in proportion to the time passed and rounded down: of 5
// boxes, 3 show at 70 percent, since 3.5 is cut. The final tick sets the full total.
bool KyPostLevelMenu::TickLootBoxes(float dt)
{
    m_displayTime += dt;
    const uint32_t total = m_inputs.lootBoxCount + m_inputs.litLootBoxCount;
    if (m_displayTime >= kLootSeconds)
    {
        ShowLootBoxes(total);
        m_lootShown = true;
    }
    else
        ShowLootBoxes(uint32_t((m_displayTime / kLootSeconds) * float(total)));
    // Repeated each tick, after the group's own frame has been set. With two lit boxes, loot0 and
    // loot1 go to frame 1 and loot2 to frame 2; more than three lit boxes light all three icons.
    if (KyMovieClipObject* clip = m_resultsItem.Get() != nullptr ? m_resultsItem->GetClip() : nullptr)
        for (int32_t i = 0; i < kFirstResultsLootIcons; ++i)
        {
            char name[8];
            std::snprintf(name, sizeof(name), "loot%d", i);
            clip->GetChildByPath("loot").GetChild(name).GotoFrame(uint32_t(i) < m_inputs.litLootBoxCount ? 1 : 2, true);
        }
    return m_lootShown;
}

void KyPostLevelMenu::ShowCoins(uint32_t coins)
{
    m_shownCoins = coins;
    KyMovieClipObject* clip = m_resultsItem.Get() != nullptr ? m_resultsItem->GetClip() : nullptr;
    KyMovieClipRef stack = clip != nullptr ? clip->GetChildByPath("loot.mothershipcoins") : KyMovieClipRef();
    stack.SetVisible(coins != 0);
    if (coins != 0)
        stack.GotoFrame(uint16_t(std::min<uint32_t>(coins, 0xFFFF)), true);
}

void KyPostLevelMenu::BeginCoinDisplay()
{
    m_coinsShown = false;
    m_displayTime = 0.0f;
}

bool KyPostLevelMenu::TickMothershipCoins(float dt)
{
    // Without coins the state ends on its first tick and the stack stays hidden, as CreateWidgets
    // left it.
    if (m_inputs.mothershipCoins == 0)
        return true;
    m_displayTime += dt;
    if (m_displayTime >= kCoinSeconds)
    {
        ShowCoins(m_inputs.mothershipCoins);
        m_coinsShown = true;
        return true;
    }
    // Half of the coins are added per second: of 10 coins, 5 show after one second. The branch
    // above sets the exact number at the end.
    ShowCoins(uint32_t(m_displayTime * 0.5f * float(m_inputs.mothershipCoins)));
    return false;
}

void KyPostLevelMenu::ShowUserPanel(int32_t slot)
{
    // GetPanel answers null for a slot out of range or a panel not created, in which case nothing
    // is revealed.
    if (KyPostLevelUserMenuItem* panel = GetPanel(slot))
    {
        panel->SetVisible(true);
        panel->SetRevealed(true);
    }
}

void KyPostLevelMenu::EnterReadyForInput()
{
    // From here the timer may finish early once the users are ready. OnAcceptSelection sets no
    // ready flag in the display states before this one.
    if (m_readyTimer != nullptr)
        m_readyTimer->SetFinishWhenAllReady(true);
}

void KyPostLevelMenu::TickReadyForInput(float dt, float& elapsed, bool& autoReadyDone)
{
    elapsed += dt;
    // Automatic readiness happens only in build mode 1, once per entry into the state, after
    // kAutoReadySeconds. The elapsed time and the flag belong to the calling state.
    if (KyBuildMode::Get() != 1 || elapsed < kAutoReadySeconds || autoReadyDone || m_readyTimer == nullptr)
        return;
    ReadyEveryPlayingUser();
    autoReadyDone = true;
}

void KyPostLevelMenu::CallExitListeners()
{
    KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelMenu::ExitToNextMenuState", "Leaving the first results");
    m_done.Invoke();
}

// Called every tick, but acts only on the host, with no loading screen showing, the ready check
// passed and the state machine in ReadyForInputState. The last condition also makes it act once,
// because it leaves that state itself.
void KyPostLevelMenu::CheckExit()
{
    const KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || !users->IsHost() || KyIsLoadingScreenShowing() || m_readyTimer == nullptr ||
        !m_entered || !KyReadyCountdownItem::ReadyToLeave(users, *m_readyTimer, true) ||
        std::strcmp(GetStateName(), "ReadyForInputState") != 0)
        return;
    ChangeState("ExitToNextMenuState");
    // The team performance: the mean performance score of the playing users.
    IKyGameFlow* flow = FirstResultsFlow();
    // Users without a profile count neither in the sum nor in the divisor: scores of 100, 200 and
    // 300 give 200. If nobody counts, the value is 0, which avoids a division by zero and is still
    // sent.
    double value = 0.0;
    if (KyGamePerformance* performance = flow != nullptr ? flow->GetGamePerformance() : nullptr)
    {
        int32_t count = 0;
        for (int32_t u = 0; u < users->GetUserCount(); ++u)
            if (const KyGameUserProfile* profile =
                    IsPlayingUser(u) ? KyGameUserProfileUtils::GetProfile(GetUserManager(), u) : nullptr)
            {
                value += profile->m_lifetimeScore;
                ++count;
            }
        value = count > 0 ? value / count : 0.0;
        performance->SetPerformance(value);
    }
    // The host's own exit is already under way at this point and does not depend on whether the
    // message can be sent.
    if (!KyGameSessionUtils::CanSendMessage(false, kSendTargetAllIfHost, -1))
        return;
    // Holds only the part after the header, 8 bytes; the total size is passed separately.
    uint8_t body[kFirstResultsTransitionSize - kFirstResultsHeader] = {};
    KyPostLevelV2Menu::WriteTransitionValue(body, value);
    SendFromHost(kMsgTransition, kFirstResultsTransitionSize, body, sizeof(body), "KyPostLevelMenu::CheckExit",
                 "Failed to inform remote users to transition to level.");
}

// The states and the timer advance before CheckExit looks at them, so the host can leave in the
// same tick in which the timer finishes.
void KyPostLevelMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    if (m_stateMachine != nullptr)
        m_stateMachine->Update(dt);
    if (m_readyTimer != nullptr)
        m_readyTimer->Tick(dt);
    CheckExit();
}

// Returns false on the host, which does not act on this message, and true on a client, even if the
// message was ignored. The sender and size check has to pass before the value is read from behind
// the header.
bool KyPostLevelMenu::OnTransitionMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    if (GetUserManager() == nullptr || GetUserManager()->IsHost())
        return false;
    // Only the host ends the screen, with a value it could have reached.
    if (!FromSessionHost(message, kFirstResultsTransitionSize, from, "KyPostLevelMenu::OnTransitionMessage",
                         "Ignored a transition message not from the host"))
        return true;
    const double value = KyPostLevelV2Menu::ReadTransitionValue(message + kFirstResultsHeader);
    IKyGameFlow* flow = FirstResultsFlow();
    // NaN, infinite and negative values are not stored, but the screen still ends below, so a bad
    // number does not leave the client behind.
    if (!std::isfinite(value) || value < 0.0)
        KyLog(kLogWarning, g_logChannelDefault, "KyPostLevelMenu::OnTransitionMessage",
              "Ignored a performance value out of range");
    else if (KyGamePerformance* performance = flow != nullptr ? flow->GetGamePerformance() : nullptr)
        performance->SetPerformance(value);
    // No check of the current state here: a client still counting or revealing panels breaks off
    // and follows the host.
    ChangeState("ExitToNextMenuState");
    return true;
}

// An accept has two uses: during the score count it works towards the skip, and in
// ReadyForInputState it marks the user ready. In the other states it does nothing, and true is
// returned only when a ready flag was set.
bool KyPostLevelMenu::OnAcceptSelection(int32_t user)
{
    if (KyIsLoadingScreenShowing())
        return false;
    if (m_stateMachine != nullptr)
    {
        const char* state = GetStateName();
        if (std::strcmp(state, "DisplayTeamScoreState") == 0)
        {
            // Quick presses during the count skip it: each adds half, and the
            // factor falls back by the time passed.
            m_skipFactor += kSkipPressFactor;
            // Only the time is moved; the next TickTeamScore shows the full score and ends the
            // state.
            if (m_skipFactor >= kSkipFactor)
                m_displayTime = kScoreSeconds;
        }
        if (std::strcmp(state, "ReadyForInputState") != 0)
            return false;
    }
    if (m_readyTimer == nullptr || user < 0 || user >= KyGameMenuReadyTimer::kSlotCount)
        return false;
    m_readyTimer->SetReadyFlag(user, 1);
    m_readyTimer->SetFinishWhenAllReady(true);
    return true;
}

bool KyPostLevelMenu::OnNavigate(int32_t user, int32_t direction)
{
    if (KyIsLoadingScreenShowing())
        return false;
    // Looked up by shown user rather than by index, because the panels are packed and slot and
    // user number can differ.
    for (const auto& panel : m_panels)
        if (panel.Get() != nullptr && panel->GetShownUser() == user)
            return panel->OnNavigate(user, direction);
    return false;
}

// Reached from OnExit, OnDestroy and the destructor, possibly in turn and possibly without
// CreateWidgets having run, so each pointer is tested before use and cleared afterwards.
void KyPostLevelMenu::DestroyWidgets()
{
    SubscribeSessionMessages(false);
    ListenForPerformanceQueries(false);
    ReleaseReadyTimer();
    if (m_resultsItem.Get() != nullptr)
    {
        RemoveItem(m_resultsItem.Get());
        m_resultsItem->Destroy();
        m_resultsItem = nullptr;
    }
    for (auto& panel : m_panels)
        if (panel.Get() != nullptr)
        {
            RemoveItem(panel.Get());
            panel->Destroy();
            panel = nullptr;
        }
    // Shut down before deletion, and set to null so that ChangeState and GetStateName still work
    // afterwards.
    if (m_stateMachine != nullptr)
        m_stateMachine->Shutdown();
    delete m_stateMachine;
    m_stateMachine = nullptr;
    // These two inputs apply to one entry only; the other inputs are left as they are.
    m_inputs.skipToExit = false;
    m_inputs.missionFailed = false;
}

void KyPostLevelMenu::OnExit(const char* nextState)
{
    DestroyWidgets();
    KyMenuBase::OnExit(nextState);
}

void KyPostLevelMenu::OnDestroy()
{
    DestroyWidgets();
    KyMenuBase::OnDestroy();
}
