// The results screen after a level: its states and phases, the team's
// score, loot boxes and coins, the players' panels and the way out.
#include "game/menus/KyPostLevelV2Menu.h"

#include "game/menus/KyPostLevelV2Menu_local.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "game/components/KyStateStack_local.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/media/KySoundTrackManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyGameMenuReadyTimer.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/data/KyGameDesignData.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/menus/KyPostLevelDigits.h"
#include "game/menus/KyPostLevelV2UserMenuItem.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGamePerformance.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionMessageDispatcher.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyReadyTimerServices.h"
#include "game/profile/KyGameUserProfileManager_local.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"
#include "game/profile/KyGameUserProfileMonitor.h"
#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/render/KyScreenFont.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "game/menus/KyPostLevelStyle.h"
#include "engine/ui/KyDisplayNodeRenderDelegate.h"
#include "game/menus/setup/KyPlayerSetupDuvevMenuItem.h"
#include "game/online/KyInformPaletteMessage.h"
#include "engine/anim/KyParticleUtil.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyLayer.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuLayerRenderer.h"
#include "game/components/KyGameLayerManager.h"

namespace
{
constexpr const char* kMenuName = "PostLevelV2Menu";

// A countdown the ready timers run without a display of their own.
class ResultsPostLevelCountdown : public IKyReadyCountdown
{
public:
    static std::unique_ptr<IKyReadyCountdown> Create() { return std::make_unique<ResultsPostLevelCountdown>(); }
    void Tick(float dt) override
    {
        // A total of zero means the countdown is not in use. After SetTime(10), a Tick(4) leaves
        // 6, and a Tick(7) then stops at 0 instead of going to -1.
        if (m_total > 0.0f && !m_paused)
            m_remaining = std::max(0.0f, m_remaining - dt);
    }
    void Render(KyRenderer*, KyRenderContext*, float, float) override {}
    float GetRemaining() const override { return m_remaining; }
    // Changes only the time left; the total, and with it IsActive, stays as it was.
    void SetRemaining(float seconds) override { m_remaining = seconds; }
    bool IsActive() const override { return m_total > 0.0f; }
    // The test on the total keeps a stopped countdown, whose time left is also 0, from counting as
    // expired.
    bool IsExpired() const override { return m_total > 0.0f && m_remaining <= 0.0f; }
    void Pause() override { m_paused = true; }
    void Resume() override { m_paused = false; }
    bool IsPaused() const override { return m_paused; }
    void SetTime(float seconds) override { m_total = m_remaining = seconds; }
    void Stop() override { m_total = m_remaining = 0.0f; }

private:
    float m_total = 0.0f;
    float m_remaining = 0.0f;
    bool m_paused = false;
};

// The screen's states: each calls its menu; the menu owns the displays.
class ResultsMenuState : public KyBaseEmptyState
{
public:
    explicit ResultsMenuState(KyPostLevelV2Menu* menu) : m_menu(menu) {}

protected:
    // A plain pointer that does not own the menu. The menu owns the state machine and deletes it
    // in TearDown.
    KyPostLevelV2Menu* m_menu;
};

class ResultsCreateWidgetState : public ResultsMenuState
{
public:
    using ResultsMenuState::ResultsMenuState;
    void OnEnter(const char*) override
    {
        m_menu->CreateWidgets();
        // The next state is requested on entry, so no tick is spent here once the widgets exist.
        m_menu->ChangeState("ShowObjectiveStateState");
    }
};

class ResultsShowObjectiveInfo : public ResultsMenuState
{
public:
    using ResultsMenuState::ResultsMenuState;
    void OnEnter(const char*) override { m_countdown = KyPostLevelV2Menu::kObjectiveSeconds; }
    void Tick(float dt) override
    {
        m_countdown -= dt;
        if (m_countdown <= 0.0f)
            m_menu->ChangeState("ShowTeamScoreState");
    }

private:
    float m_countdown = 0.0f;
};

class ResultsShowTeamScoreInfo : public ResultsMenuState
{
public:
    using ResultsMenuState::ResultsMenuState;
    void OnEnter(const char*) override { m_menu->BeginTeamScore(); }
    void Tick(float dt) override
    {
        if (m_menu->TickTeamScore(dt))
            m_menu->ChangeState("ShowLootBoxesState");
    }
};

class ResultsShowLootBoxesInfo : public ResultsMenuState
{
public:
    using ResultsMenuState::ResultsMenuState;
    void OnEnter(const char*) override { m_menu->BeginLootBoxes(); }
    void Tick(float dt) override
    {
        if (m_menu->TickLootBoxes(dt))
            m_menu->ChangeState("ShowMothershipCoinsState");
    }
};

class ResultsShowMothershipCoinsInfo : public ResultsMenuState
{
public:
    using ResultsMenuState::ResultsMenuState;
    // The score, loot and coin phases share m_displayTime, so each has to set it back to zero when
    // it begins.
    void OnEnter(const char*) override { m_menu->m_displayTime = 0.0f; }
    void Tick(float dt) override
    {
        // Without coins the phase ends on its first tick instead of waiting out kCoinSeconds.
        if (m_menu->GetResults().mothershipCoins == 0 || m_menu->TickCoins(dt))
            m_menu->ChangeState("WaitForTransitionToPhase2State");
    }
};

// Used for both waits: phase 0 before the players' panels and phase 1 before the exit. The state
// keeps the elapsed time and the auto-ready mark, and TickWait updates them by reference. Leaving
// the wait is decided by CheckExit, not here.
class ResultsWaitState : public ResultsMenuState
{
public:
    ResultsWaitState(KyPostLevelV2Menu* menu, int32_t phase) : ResultsMenuState(menu), m_phase(phase) {}
    void OnEnter(const char*) override
    {
        m_elapsed = 0.0f;
        m_autoReady = false;
        m_menu->EnterWait(m_phase);
    }
    void Tick(float dt) override { m_menu->TickWait(m_phase, m_elapsed, m_autoReady, dt); }

private:
    int32_t m_phase;
    float m_elapsed = 0.0f;
    bool m_autoReady = false;
};

class ResultsTransitionToPhase2State : public ResultsMenuState
{
public:
    using ResultsMenuState::ResultsMenuState;
    void OnEnter(const char*) override { m_menu->BeginPhase2(); }
    void Tick(float) override
    {
        if (m_menu->TickPhase2())
            m_menu->ChangeState("ShowUserItemsState");
    }
    // The final placing of the cards hangs on the state's exit, so it also happens when the state
    // is left before its animation has finished.
    void OnExit(const char*) override { m_menu->EndPhase2(); }
};

class ResultsShowUserItemsState : public ResultsMenuState
{
public:
    using ResultsMenuState::ResultsMenuState;
    void OnEnter(const char*) override
    {
        m_timer = 0.0f;
        m_slot = -1;
    }
    void Tick(float dt) override
    {
        // StartNextUserPanel sets the slot to 4 when no panel is left, which stops further calls.
        if (m_slot >= 4)
            return;
        m_timer += dt;
        if (m_timer < KyPostLevelV2Menu::kUserItemSeconds)
            return;
        m_timer = 0.0f;
        // One panel's meter starts per interval, the first after a full kUserItemSeconds. With
        // users in slots 0 and 1, the first interval starts slot 0, the second starts slot 1, and
        // the third finds nobody and moves on to the wait.
        if (!m_menu->StartNextUserPanel(m_slot))
            m_menu->ChangeState("WaitForExitToNextMenuState");
    }

private:
    float m_timer = 0.0f;
    int32_t m_slot = -1;
};

class ResultsAutoShowStatsState : public ResultsMenuState
{
public:
    using ResultsMenuState::ResultsMenuState;
    void OnEnter(const char*) override
    {
        m_timer = 0.0f;
        m_menu->BeginAutoShowStats();
    }
    void Tick(float dt) override
    {
        // Comparing the time before and after the step makes the call happen once, on the tick
        // that crosses the limit, although the state itself stays active afterwards.
        const bool before = m_timer < KyPostLevelV2Menu::kAutoShowStatsSeconds;
        m_timer += dt;
        if (before && m_timer >= KyPostLevelV2Menu::kAutoShowStatsSeconds)
            m_menu->ExitAfterAutoShowStats();
    }

private:
    float m_timer = 0.0f;
};

class ResultsExitToNextMenuState : public ResultsMenuState
{
public:
    using ResultsMenuState::ResultsMenuState;
    void Tick(float) override
    {
        // Going idle first keeps the next tick from calling the exit listeners again.
        m_menu->ChangeState("IdleState");
        m_menu->CallExitListeners();
    }
};

}  // namespace

void KyPostLevelV2Menu::WriteTransitionValue(uint8_t* out, double value)
{
    KyResultsLocal::ResultsWriteDouble(out, value);
}

double KyPostLevelV2Menu::ReadTransitionValue(const uint8_t* in) { return KyResultsLocal::ResultsReadDouble(in); }

KyPostLevelV2Menu::KyPostLevelV2Menu(KyGameUserManagerBase* users, IKyMenuSessionLink* link)
    : KyPostLevelScreenBase(users, link), m_sceneCapture(std::make_unique<KyMenuLayerRenderer>())
{
    using M = KyPostLevelV2Menu;
    // The handlers are registered once per menu object, while CreateWidgets and TearDown turn the
    // subscription itself on and off.
    AddSessionHandler<M, &M::OnPhaseMessage>(kMsgPhase, this);
    AddSessionHandler<M, &M::OnTransitionMessage>(kMsgTransition, this);
    AddSessionHandler<M, &M::OnItemStatesMessage>(kMsgItemStates, this);
}

KyPostLevelV2Menu::~KyPostLevelV2Menu() { TearDown(); }

bool KyPostLevelV2Menu::LoadingScreenShows() const { return KyIsLoadingScreenShowing(); }

// The results have to be set before this call: skipToExit, missionFailed and rewardsPending are
// read here, and TearDown puts them back to their defaults.
void KyPostLevelV2Menu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    SetInputMode(2);
    m_entered = true;
    IKyGameFlow* flow = KyResultsLocal::ResultsFlow();
    KyGameSessionManagerBase* sessions = flow != nullptr ? flow->GetSessionManager() : nullptr;
    // The flag keeps a second entry from adding the same listener twice, and tells TearDown
    // whether there is one to remove.
    if (sessions != nullptr && !m_leavingSubscribed)
        m_leavingSubscribed = sessions->GetPlayerLeavingList().Add(&KyPostLevelV2Menu::OnUserLeaving, this);
    m_globalRank = 1;
    m_globalRankValid = false;
    m_shownScore = 0;
    m_shownLoot = m_shownCoins = 0;
    // A machine left from an earlier entry is freed before the new one replaces it.
    delete m_stateMachine;
    m_stateMachine = new KyStateStack();
    // ChangeState finds states by these exact names, and GetStateName is compared with them
    // elsewhere, so a renamed state has to be renamed in each of those places. "AutoShowStats" is
    // registered without the "State" ending of the others.
    m_stateMachine->AddState("IdleState", new KyBaseEmptyState());
    m_stateMachine->AddState("CreateWidgetState", new ResultsCreateWidgetState(this));
    m_stateMachine->AddState("ShowObjectiveStateState", new ResultsShowObjectiveInfo(this));
    m_stateMachine->AddState("ShowTeamScoreState", new ResultsShowTeamScoreInfo(this));
    m_stateMachine->AddState("ShowLootBoxesState", new ResultsShowLootBoxesInfo(this));
    m_stateMachine->AddState("ShowMothershipCoinsState", new ResultsShowMothershipCoinsInfo(this));
    m_stateMachine->AddState("WaitForTransitionToPhase2State", new ResultsWaitState(this, 0));
    m_stateMachine->AddState("ExitToNextMenuState", new ResultsExitToNextMenuState(this));
    m_stateMachine->AddState("TransitionToPhase2State", new ResultsTransitionToPhase2State(this));
    m_stateMachine->AddState("WaitForExitToNextMenuState", new ResultsWaitState(this, 1));
    m_stateMachine->AddState("ShowUserItemsState", new ResultsShowUserItemsState(this));
    m_stateMachine->AddState("AutoShowStats", new ResultsAutoShowStatsState(this));
    // The mission's bookkeeping: the saves in progress finish first, then what
    // the players collected becomes theirs.
    if (KyGameUserProfileMonitor* saves = flow != nullptr ? flow->GetProfileMonitor() : nullptr)
    {
        saves->RequestFlush();
        saves->WaitForSaves();
        saves->SetAutoSaveEnabled(true);
    }
    KyGameUserProfileUtils::TransferCollectedItemsToInventories();
    KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelV2Menu::OnEnter",
          "Moved the collected items into the inventories");
    // The scene layer (the beams' layer) is drawn inside the screen, just
    // above its root, instead of in the layer manager's own pass.
    if (KyGameLayerManager* layers = flow != nullptr ? flow->GetLayerManager() : nullptr)
        m_sceneCapture->Attach(layers, kSceneLayer, GetRootView(), 1);
    // Started only after all states are registered. With skipToExit no widgets or timers are ever
    // created, which is why so many methods check for a missing results item, panel or timer.
    m_stateMachine->ChangeState(m_results.skipToExit ? "ExitToNextMenuState" : "CreateWidgetState");
    m_itemStateTime = 0.0f;
    if (KySoundTrackManager* music = flow != nullptr ? flow->GetSoundTrackManager() : nullptr)
        music->PlayMenuMusic(m_results.missionFailed ? "fail" : "postgame", false, -1.0f);
    if (m_results.rewardsPending && LoadingScreenShows())
        flow->GetLoadingScreen()->UpdateTransition();
}

void KyPostLevelV2Menu::ChangeState(const char* name)
{
    if (m_stateMachine != nullptr)
        m_stateMachine->ChangeState(name);
}

const char* KyPostLevelV2Menu::GetStateName() const
{
    const char* name = m_stateMachine != nullptr ? m_stateMachine->GetTopStateName() : nullptr;
    // An empty name stands for "no state", so callers can pass the result to strcmp without a null
    // check.
    return name != nullptr ? name : "";
}

bool KyPostLevelV2Menu::IsWaitingForExit() const
{
    // A loading screen over the menu counts as not waiting, even though the state is already the
    // right one.
    return !LoadingScreenShows() && std::strcmp(GetStateName(), "WaitForExitToNextMenuState") == 0;
}

KyGameMenuReadyTimer* KyPostLevelV2Menu::GetPhaseTimer(int32_t phase) const
{
    return phase == 0 || phase == 1 ? m_phaseTimers[phase].get() : nullptr;
}

KyPostLevelV2UserMenuItem* KyPostLevelV2Menu::GetUserPanel(int32_t slot) const
{
    return slot >= 0 && slot < 4 ? m_slots[slot].panel.Get() : nullptr;
}

KyPostLevelV2UserStatsMenuItem* KyPostLevelV2Menu::GetStatsPanel(int32_t slot) const
{
    return slot >= 0 && slot < 4 ? m_slots[slot].stats.Get() : nullptr;
}

// Slots are filled in order by playing users, so a slot number is not a user number and has to be
// searched for by the user its panel shows. A negative user is never found, which keeps empty
// panels from matching.
int32_t KyPostLevelV2Menu::FindUserSlot(int32_t user) const
{
    for (int32_t s = 0; s < 4; ++s)
        if (m_slots[s].panel.Get() != nullptr && user >= 0 && m_slots[s].panel->GetShownUser() == user)
            return s;
    return -1;
}

// On false the level is left untouched.
bool KyPostLevelV2Menu::GetShownPerformanceLevel(int32_t user, int32_t& level) const
{
    const int32_t slot = FindUserSlot(user);
    if (slot < 0)
        return false;
    level = int32_t(m_slots[slot].panel->GetDisplayLevel());
    return true;
}

// Builds everything the later phases show, in an order that matters: the results item comes before
// the texts and counts placed on it, the clip positions before the cards that read them, and the
// panels before SetupUserPanels fills them.
void KyPostLevelV2Menu::CreateWidgets()
{
    ListenForPerformanceQueries(true);
    SubscribeSessionMessages(true);
    IKyGameFlow* flow = KyResultsLocal::ResultsFlow();
    // The services go to the timers as a plain pointer, so they have to outlive them; TearDown
    // frees the timers first.
    m_readyServices = std::make_unique<KyReadyTimerServices>(flow != nullptr ? flow->GetSessionManager() : nullptr,
                                                             &ResultsPostLevelCountdown::Create);
    for (uint8_t phase = 0; phase < 2; ++phase)
        m_phaseTimers[phase] = std::make_unique<KyGameMenuReadyTimer>(m_readyServices.get(), GetUserManager(),
                                                                      kMenuName, phase, kReadySeconds);
    m_resultsItem = new KyMenuItemImage("ui.playersetup.postgame");
    // The clip rests on frame 1 during the team's results, until BeginPhase2 plays it from frame
    // 2.
    if (KyMovieClipObject* clip = m_resultsItem->GetClip())
        clip->GotoAndStop(1, true);
    m_resultsItem->SetPosition(GetRootWidth() * 0.5f, GetRootHeight() * 0.5f - 10.0f);
    AddItem(m_resultsItem.Get());
    CreateResultTexts();
    ShowTeamScore(0);
    ShowLootBoxes(0.0f);
    ShowCoins(0);
    KyGameMenuUtils::InitializePlayerSetupClipPositions();
    const KyQuirksDataManager* quirks =
        flow != nullptr && flow->GetDesignData() != nullptr ? flow->GetDesignData()->GetQuirksDataManager() : nullptr;
    for (int32_t s = 0; s < 4; ++s)
    {
        Slot& slot = m_slots[s];
        float place[3];
        KyGameMenuUtils::GetPlayerSetupClipPosition(s, place);
        // The card comes first because the panel and the statistics are both handed a plain
        // pointer to it. It stays hidden until RevealUserPanels.
        slot.card = new KyMenuItemImage("ui.playersetup");
        slot.card->SetPosition(place[0], place[1]);
        slot.card->SetVisible(false);
        slot.panel = new KyPostLevelV2UserMenuItem(GetUserManager(), flow != nullptr ? flow->GetAchievementManager()
                                                                                      : nullptr,
                                                   quirks, slot.card.Get());
        slot.stats = new KyPostLevelV2UserStatsMenuItem(GetUserManager(), slot.card.Get());
        slot.panel->SetCallbacks(this, &IsWaitingQuery, &AcceptQuery, &ToggleQuery);
        slot.stats->SetCallbacks(this, &IsWaitingQuery, &AcceptQuery, &ToggleQuery);
        // (The statistics show damage in health points, as the level counted it.)
        slot.panel->SetVisible(false);
        AddItem(slot.card.Get());
        AddItem(slot.panel.Get());
        AddItem(slot.stats.Get());
    }
    CreatePreviewCharacters();
    if (KyMovieClipObject* clip = m_resultsItem->GetClip())
    {
        // Hidden until their own phases begin: BeginTeamScore shows the score and BeginLootBoxes
        // the loot.
        clip->GetChildByPath("loot").SetVisible(false);
        clip->GetChildByPath("score").SetVisible(false);
    }
    m_phaseTimers[0]->Activate();
    m_phaseTimers[1]->Activate();
    SetupUserPanels();
    KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelV2Menu::CreateWidgets",
          "Results phase 1: team score %llu (best %llu), %u loot boxes, %u mothership coins",
          static_cast<unsigned long long>(m_results.teamScore),
          static_cast<unsigned long long>(m_results.bestTeamScore), m_results.lootBoxes + m_results.litLootBoxes,
          m_results.mothershipCoins);
}

bool KyPostLevelV2Menu::IsPlayingUser(int32_t user) const
{
    const KyGameUserBase* game = GetUserManager() != nullptr ? GetUserManager()->GetActiveGameUser(user) : nullptr;
    // A local player has a platform user and a remote one has a session player index; a seat with
    // neither is empty.
    return game != nullptr && (game->HasPlatformUser() || game->GetSessionPlayerIndex() != -1);
}

void KyPostLevelV2Menu::ChooseQuirks(const KyQuirkCandidateLists& lists, int32_t (&out)[4]) const
{
    // Every entry starts as -1, meaning no title, and stays that way if the users, quirk data or
    // host profile are missing.
    for (int32_t& position : out)
        position = -1;
    IKyGameFlow* flow = KyResultsLocal::ResultsFlow();
    const KyQuirksDataManager* quirks =
        flow != nullptr && flow->GetDesignData() != nullptr ? flow->GetDesignData()->GetQuirksDataManager() : nullptr;
    const KyGameUserProfile* host = KyGameUserProfileUtils::GetHostGameUserProfile();
    if (GetUserManager() == nullptr || quirks == nullptr || host == nullptr)
        return;
    const KyGameUserNodeMapInfo& map = host->GetNodeMapInfo();
    // The seed comes from the host's node map, so the choice depends on the state of the run and
    // not on a local random generator.
    KyPostLevelAwardTitles::Choose(
        quirks, KyPostLevelAwardTitles::ChoiceSeed(uint32_t(map.CountVisited()), map.m_randSeed), lists, out);
}

// Playing users are packed into the slots from the left. With users 0 and 2 playing, slot 0 shows
// user 0 and slot 1 shows user 2. The results, masks and chosen titles stay indexed by user, only
// the panels by slot.
void KyPostLevelV2Menu::SetupUserPanels()
{
    IKyGameFlow* flow = KyResultsLocal::ResultsFlow();
    const KyQuirksDataManager* quirks =
        flow != nullptr && flow->GetDesignData() != nullptr ? flow->GetDesignData()->GetQuirksDataManager() : nullptr;
    KyQuirkCandidateLists lists;
    KyPostLevelAwardTitles::CollectCandidates(quirks, m_results.quirks, lists);
    int32_t chosen[4];
    ChooseQuirks(lists, chosen);
    KyGameUserManagerBase* users = GetUserManager();
    int32_t slot = 0;
    for (int32_t u = 0; users != nullptr && u < users->GetUserCount() && u < 4 && slot < 4; ++u)
    {
        if (!IsPlayingUser(u))
            continue;
        // The chosen value is a position in the user's own candidate list; without one, an id of
        // 0xFFFFFFFF marks that there is no title.
        m_chosenQuirks[u] = chosen[u] >= 0 ? lists[u][size_t(chosen[u])] : KyQuirkCandidate{0xFFFFFFFFu, 0};
        Slot& s = m_slots[slot++];
        // Each bit of the mask is one user: a deadUserMask of 4 is binary 100, so only user 2 is
        // shown as dead.
        s.panel->SetUser(u, (m_results.deadUserMask >> u) & 1u, m_chosenQuirks[u]);
        s.stats->SetStats(u, m_results.levelFlags, m_results.stats[u], m_results.grades[u]);
        KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelV2Menu::SetupUserPanels",
              "Results panel %d shows user %d (%s, award title %u)", slot - 1, u,
              ((m_results.deadUserMask >> u) & 1u) != 0 ? "died" : "lived", m_chosenQuirks[u].id);
    }
}

void KyPostLevelV2Menu::ShowTeamScore(uint64_t score)
{
    // Limited to what the digit clips can show. The comparison with the best score below uses the
    // full value.
    m_shownScore = std::min(score, KyPostLevelDigits::kMaxShown);
    KyMovieClipObject* clip = m_resultsItem.Get() != nullptr ? m_resultsItem->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    KyMovieClipRef digits = clip->GetChildByPath("score");
    // The clip has one frame per number of digits, so 12345 goes to frame 5. The frame is set
    // before the digits are filled in, since it decides which digit clips exist.
    digits.GotoFrame(uint16_t(KyPostLevelDigits::CountDigits(m_shownScore)), true);
    // "best" only for a won level's score above the best team score: a lost
    // level's score is no best.
    digits.GetChild("best").SetVisible(!m_results.missionFailed && score > m_results.bestTeamScore);
    KyPostLevelDigits::Show(digits, m_shownScore);
}

void KyPostLevelV2Menu::BeginTeamScore()
{
    if (KyMovieClipObject* clip = m_resultsItem.Get() != nullptr ? m_resultsItem->GetClip() : nullptr)
    {
        clip->GetChildByPath("score").SetVisible(true);
        // Hidden for the start of the count. ShowTeamScore decides again on each tick, so for a
        // won level "best" appears at the moment the running count passes the old best.
        clip->GetChildByPath("score.best").SetVisible(false);
    }
    m_displayTime = 0.0f;
}

bool KyPostLevelV2Menu::TickTeamScore(float dt)
{
    if (m_displayTime < kScoreSeconds)
        m_displayTime += dt;
    if (m_displayTime >= kScoreSeconds)
    {
        // The last step shows the exact score, so no rounding from the count remains.
        ShowTeamScore(m_results.teamScore);
        return true;
    }
    // A cubic ease-in over the count.
    const double t = double(m_displayTime) / double(kScoreSeconds);
    // Halfway through the time t is 0.5 and its cube 0.125, so a score of 8000 shows 1000. The
    // work is done in double because a float would lose the low digits of a large score.
    ShowTeamScore(uint64_t(std::floor(double(m_results.teamScore) * t * t * t)));
    return false;
}

void KyPostLevelV2Menu::BeginLootBoxes()
{
    KyMovieClipObject* clip = m_resultsItem.Get() != nullptr ? m_resultsItem->GetClip() : nullptr;
    KyMovieClipRef loot = clip != nullptr ? clip->GetChildByPath("loot") : KyMovieClipRef();
    loot.SetVisible(true);
    loot.GetChild("hint").GotoFrame(1, true);
    loot.GetChild("mothershipcoins").GotoFrame(1, true);
    loot.GetChild("mothershipcoins").SetVisible(false);
    const uint32_t frames = loot.IsValid() ? loot.GetTotalFrames() : 0;
    // There is no more than one order entry per frame of the loot clip, so a large count of boxes
    // cannot ask for icons beyond it.
    const uint32_t n = std::min(m_results.lootBoxes + m_results.litLootBoxes, frames);
    m_lootOrder.reserve(kMaxLootIcons);
    m_lootOrder.resize(n);
    if (n > 0)
    {
        // Every machine draws the same order from the same seed.
        KyRandNumGenerator<KyRandomSeed> random;
        random.Reseed(m_results.lootSeed);
        // The first litLootBoxes entries of this order are the icons that ShowLootBoxes lights up.
        random.Permutation(m_lootOrder.data(), int32_t(n));
    }
    m_displayTime = 0.0f;
}

bool KyPostLevelV2Menu::TickLootBoxes(float dt)
{
    m_displayTime += dt;
    if (m_displayTime >= kLootSeconds)
    {
        ShowLootBoxes(1.0f);
        return true;
    }
    ShowLootBoxes(std::clamp(m_displayTime / kLootSeconds, 0.0f, 1.0f));
    return false;
}

void KyPostLevelV2Menu::ShowLootBoxes(float fraction)
{
    KyMovieClipObject* clip = m_resultsItem.Get() != nullptr ? m_resultsItem->GetClip() : nullptr;
    KyMovieClipRef loot = clip != nullptr ? clip->GetChildByPath("loot") : KyMovieClipRef();
    // Plain and lit boxes are counted together, and the fraction says how many of them have
    // appeared so far.
    const float v = float(m_results.lootBoxes + m_results.litLootBoxes) * std::clamp(fraction, 0.0f, 1.0f);
    ShowRewardCount(kLootCountText, uint32_t(v));
    if (v < 1.0f)
    {
        // Below one whole box the clip goes back to frame 1 with its first icon hidden, because
        // frame 1 would otherwise show one box.
        m_shownLoot = 0;
        loot.GotoFrame(1, true);
        loot.GetChild("loot0").SetVisible(false);
        return;
    }
    const uint32_t k = uint32_t(v);
    m_shownLoot = k;
    loot.GotoFrame(uint16_t(std::min<uint32_t>(k, 0xFFFF)), true);
    loot.GetChild("loot0").SetVisible(true);
    // The smallest of the three limits keeps the loop inside both the order and the icons. Before
    // BeginLootBoxes has run, the order is empty and no icon is touched.
    const size_t icons = std::min({size_t(loot.GetTotalFrames()), size_t(kMaxLootIcons), m_lootOrder.size()});
    char name[16];
    for (size_t i = 0; i < icons; ++i)
    {
        // Takes the icons in the drawn order but skips those that have not appeared yet. With 3
        // plain and 2 lit boxes, the order 3, 0, 4, 1, 2 lights loot3 and loot0. At half time v is
        // 2.5 and k is 2, so only loot0, lit, and loot1, plain, are set.
        const uint32_t j = m_lootOrder[i];
        if (j >= k)
            continue;
        std::snprintf(name, sizeof(name), "loot%u", j);
        loot.GetChild(name).GotoFrame(i < m_results.litLootBoxes ? 2 : 1, true);
    }
}

bool KyPostLevelV2Menu::TickCoins(float dt)
{
    m_displayTime += dt;
    if (m_displayTime >= kCoinSeconds)
    {
        ShowCoins(m_results.mothershipCoins);
        return true;
    }
    // The count runs at half the total per second: with 10 coins, a display time of 1 second gives
    // 10 * 1 * 0.5 = 5. The exact total is shown when kCoinSeconds is reached.
    ShowCoins(uint32_t(float(m_results.mothershipCoins) * m_displayTime * 0.5f));
    return false;
}

void KyPostLevelV2Menu::ShowCoins(uint32_t coins)
{
    m_shownCoins = coins;
    ShowRewardCount(kCoinCountText, coins);
    KyMovieClipObject* clip = m_resultsItem.Get() != nullptr ? m_resultsItem->GetClip() : nullptr;
    KyMovieClipRef stack = clip != nullptr ? clip->GetChildByPath("loot.mothershipcoins") : KyMovieClipRef();
    // With no coins the stack is hidden and its frame left alone, since there is no frame for
    // zero.
    stack.SetVisible(coins != 0);
    if (coins != 0)
        stack.GotoFrame(uint16_t(std::min<uint32_t>(coins, 0xFFFF)), true);
}

void KyPostLevelV2Menu::EnterWait(int32_t phase)
{
    // The phase timer may be missing, so it is fetched through GetPhaseTimer and checked.
    if (KyGameMenuReadyTimer* timer = GetPhaseTimer(phase))
        timer->SetFinishWhenAllReady(true);
    ShowContinuePrompt(true);
}

void KyPostLevelV2Menu::TickWait(int32_t phase, float& elapsed, bool& autoReady, float dt)
{
    elapsed += dt;
    KyGameMenuReadyTimer* timer = GetPhaseTimer(phase);
    // Only play mode 1 readies the players by itself, and the autoReady mark makes it happen once
    // per wait.
    if (m_results.playMode != 1 || elapsed < kAutoReadySeconds || autoReady || timer == nullptr)
        return;
    // Finishing on ready is turned off before the flags are set, so setting them does not end the
    // timer here. CheckExit sees the flags and makes the move.
    timer->SetFinishWhenAllReady(false);
    for (int32_t u = 0; u < 4; ++u)
        if (IsPlayingUser(u))
            timer->SetReadyFlag(u, 1);
    autoReady = true;
}

void KyPostLevelV2Menu::BeginPhase2()
{
    KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelV2Menu::TransitionToPhase2State::OnEnter",
          "Results phase 2: the players' panels");
    ShowContinuePrompt(false);
    m_panelsRevealed = false;
    // A neutral speed for each slot; RevealUserPanels replaces it for the slots it shows.
    for (Slot& slot : m_slots)
        slot.slideSpeed = 1.0f;
    if (KyMovieClipObject* clip = m_resultsItem.Get() != nullptr ? m_resultsItem->GetClip() : nullptr)
        clip->GotoAndPlay(2);
    SpawnBeams();
    PlaceBeams();
}

bool KyPostLevelV2Menu::TickPhase2()
{
    KyMovieClipObject* clip = m_resultsItem.Get() != nullptr ? m_resultsItem->GetClip() : nullptr;
    const KyMovieClipRef root = clip != nullptr ? KyMovieClipRef(clip->GetClip(), clip) : KyMovieClipRef();
    // The panels come in at the clip's "playersetup" frame (at once without
    // the results clip), then slide up into their places.
    if (!m_panelsRevealed && (!root.IsValid() || clip->IsCurrentFrameLabel("playersetup")))
        RevealUserPanels();
    else if (m_panelsRevealed)
        SlideUserPanels();
    if (root.IsValid() && root.GetCurrentFrame() < root.GetTotalFrames())
        return false;
    ResetBeams();
    if (clip != nullptr)
        clip->Stop();
    return true;
}

// Each slot showing a present user: its card below the view in the user's
// palette, the panel shown, and a slide speed of its own.
void KyPostLevelV2Menu::RevealUserPanels()
{
    m_panelsRevealed = true;
    KyGameUserManagerBase* users = GetUserManager();
    KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
    for (int32_t s = 0; s < 4; ++s)
    {
        Slot& slot = m_slots[s];
        const int32_t user = slot.panel.Get() != nullptr ? slot.panel->GetShownUser() : -1;
        // Users who left since the results were made have had their bit cleared by OnUserLeaving,
        // so their panels do not come in.
        if (user < 0 || ((m_results.presentUserMask >> user) & 1u) == 0 || slot.panel->GetShownState() == 1)
            continue;
        slot.card->SetVisible(true);
        // Only the height changes; the card keeps its column and starts below the row it will
        // slide up to.
        slot.card->SetPosition(slot.card->GetPosition().x, 1024.0f);
        const KyGameUserBase* game = users != nullptr ? users->GetActiveGameUser(user) : nullptr;
        const KyPaletteHandle palette =
            KyPostLevelV2UserMenuItem::EquippedPalette(game != nullptr ? game->m_profile : nullptr);
        // A palette hash of 0 means there is none to apply, and the card keeps the colours it has.
        if (palette.paletteHash != 0 && slot.card->GetClip() != nullptr)
            slot.card->GetClip()->SetPalette(KyHash::Compute("duvev"), palette.paletteHash);
        slot.panel->SetVisible(true);
        slot.panel->SetShown(true);
        // A random value of 0.5 gives 0.86 + 0.445 = 1.305, which makes SlideUserPanels cover
        // about 19.6 percent of the remaining way per tick. Different values keep the cards from
        // moving in step.
        slot.slideSpeed = 0.86f + 0.89f * random->RandUnit();
    }
}

// A step of a fixed share of the way left per tick (not scaled by time), up
// to the row of the players' panels.
void KyPostLevelV2Menu::SlideUserPanels()
{
    float first[3];
    // The height of the first place serves as the goal for all the cards.
    KyGameMenuUtils::GetPlayerSetupClipPosition(0, first);
    for (Slot& slot : m_slots)
    {
        if (slot.panel.Get() == nullptr || slot.panel->GetShownUser() < 0 || !slot.card->IsVisible())
            continue;
        const Math::KyVector3 at = slot.card->GetPosition();
        // With a speed of 1 and a goal of 500, a card at 1024 moves 15 percent of 524, to 945.4,
        // and on the next tick to about 878.6. The steps shrink and never quite arrive, so
        // EndPhase2 sets the final position.
        slot.card->SetPosition(at.x, at.y + (first[1] - at.y) * slot.slideSpeed * 0.15f);
    }
}

// The panels stand in their places and the aliens of the team's results go.
void KyPostLevelV2Menu::EndPhase2()
{
    for (int32_t s = 0; s < 4; ++s)
        if (m_slots[s].card.Get() != nullptr && m_slots[s].panel->GetShownUser() >= 0)
        {
            float place[3];
            KyGameMenuUtils::GetPlayerSetupClipPosition(s, place);
            m_slots[s].card->SetPosition(place[0], place[1]);
        }
    DestroyPreviewCharacters();
}

bool KyPostLevelV2Menu::StartNextUserPanel(int32_t& slot)
{
    // The search starts after the slot passed in, so the -1 of a fresh state begins at slot 0.
    // Slots without a user are skipped.
    for (int32_t s = slot + 1; s < 4; ++s)
        if (m_slots[s].panel.Get() != nullptr && m_slots[s].panel->GetShownUser() >= 0)
        {
            slot = s;
            m_slots[s].panel->StartMeter();
            return true;
        }
    // One past the last slot, the value by which the calling state knows that all panels are done.
    slot = 4;
    return false;
}

// The panel and the statistics share one card, so the one being shown is hidden before the other
// appears.
void KyPostLevelV2Menu::ShowStats(int32_t s, bool stats, bool playSound)
{
    Slot& slot = m_slots[s];
    if (stats)
    {
        slot.panel->SetShown(false);
        slot.panel->SetVisible(false);
        slot.stats->SetVisible(true);
        slot.stats->SetShown(1);
    }
    else
    {
        slot.stats->SetShown(0);
        slot.stats->SetVisible(false);
        slot.panel->SetVisible(true);
        slot.panel->SetShown(true);
    }
    if (playSound)
        KyMenuUtils::PlayMenuSound(KyResultsLocal::kSoundSelect);
}

void KyPostLevelV2Menu::BeginAutoShowStats()
{
    for (Slot& slot : m_slots)
        if (slot.panel.Get() != nullptr)
        {
            // The same swap as in ShowStats, but for all the slots at once, without a sound and
            // with a display state of 2 instead of 1.
            slot.panel->SetShown(false);
            slot.panel->SetVisible(false);
            slot.stats->SetVisible(true);
            slot.stats->SetShown(2);
        }
}

// Covers the screen, then goes to its exit (at once without a loading screen).
void KyPostLevelV2Menu::ListenToLoadingScreen()
{
    if (!LoadingScreenShows())
        CoverScreen();
}

void KyPostLevelV2Menu::ExitAfterAutoShowStats()
{
    // Only the host goes on from here. The state is checked by name as well, so a late call after
    // the screen has moved on does nothing.
    if (m_stateMachine == nullptr || !m_entered || GetUserManager() == nullptr || !GetUserManager()->IsHost() ||
        std::strcmp(GetStateName(), "AutoShowStats") != 0)
        return;
    // The host's own screen is covered before the message is tried, so its exit does not depend on
    // the message being sent.
    ListenToLoadingScreen();
    IKyGameFlow* flow = KyResultsLocal::ResultsFlow();
    KyGamePerformance* performance = flow != nullptr ? flow->GetGamePerformance() : nullptr;
    const double value = performance != nullptr ? performance->GetPerformance() : 0.0;
    if (!KyGameSessionUtils::CanSendMessage(false, kSendTargetAllIfHost, -1))
        return;
    uint8_t message[KyResultsLocal::kTransitionSize] = {};
    KyGameSessionMessageDefs::WriteHeader(message, kMsgTransition, sizeof(message));
    // The message is the header followed by the performance as one double, or 0 when there is no
    // performance object.
    KyResultsLocal::ResultsWriteDouble(message + KyResultsLocal::kHeader, value);
    if (!KyGameSessionUtils::SendMessage(message, kSendTargetAllIfHost,
                                         kSendFlagReliable |
                                             kSendFlagOncePerMachine,
                                         nullptr, nullptr))
        KyLog(kLogError, g_logChannelDefault, "KyPostLevelV2Menu::ExitAfterAutoShowStats",
              "Failed to inform remote users to transition to exit post level.");
}

void KyPostLevelV2Menu::CallExitListeners()
{
    KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelV2Menu::ExitToNextMenuState", "Leaving the results");
    m_done.Invoke();
}

void KyPostLevelV2Menu::SendPhase(uint8_t code)
{
    if (!KyGameSessionUtils::CanSendMessage(false, kSendTargetAllIfHost, -1))
        return;
    uint8_t message[KyResultsLocal::kPhaseSize] = {};
    KyGameSessionMessageDefs::WriteHeader(message, kMsgPhase, sizeof(message));
    // The phase message is the header and a single byte: CheckExit sends 2 when the players'
    // panels begin and 3 when the statistics are shown before the exit.
    message[KyResultsLocal::kHeader] = code;
    if (!KyGameSessionUtils::SendMessage(message, kSendTargetAllIfHost,
                                         kSendFlagReliable |
                                             kSendFlagOncePerMachine,
                                         nullptr, nullptr))
        KyLog(kLogError, g_logChannelDefault, "KyPostLevelV2Menu::CheckExit",
              "Failed to inform remote users to transition to next phase.");
}

// The host alone decides when everyone moves on. It runs on each tick, but each branch also
// requires its wait state, so a finished timer is acted on once, and the else allows at most one
// move per call.
void KyPostLevelV2Menu::CheckExit()
{
    if (GetUserManager() == nullptr || !GetUserManager()->IsHost() || LoadingScreenShows() || !m_entered)
        return;
    const char* state = GetStateName();
    // Without a playing user (a game run without seats) nobody is waited for.
    bool anyPlaying = false;
    for (int32_t u = 0; u < 4 && !anyPlaying; ++u)
        anyPlaying = IsPlayingUser(u);
    const auto ready = [anyPlaying](const std::unique_ptr<KyGameMenuReadyTimer>& timer) {
        // A missing timer is never ready, even when there is no playing user.
        return timer != nullptr && (timer->IsAllReady() || !anyPlaying);
    };
    if (ready(m_phaseTimers[0]) &&
        std::strcmp(state, "WaitForTransitionToPhase2State") == 0)
    {
        ChangeState("TransitionToPhase2State");
        SendPhase(2);
        m_phaseTimers[0]->Deactivate();
    }
    else if (ready(m_phaseTimers[1]) &&
             std::strcmp(state, "WaitForExitToNextMenuState") == 0)
    {
        SendPhase(3);
        m_phaseTimers[1]->Deactivate();
        ChangeState("AutoShowStats");
    }
}

void KyPostLevelV2Menu::UpdateRemoteItemStates(float dt)
{
    m_itemStateTime += dt;
    if (m_itemStateTime < kItemStateInterval)
        return;
    // Set back before anything can fail, so an unsent message is not retried until a full interval
    // has passed.
    m_itemStateTime = 0.0f;
    KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr)
        return;
    uint8_t message[KyResultsLocal::kItemStatesSize];
    KyGameSessionMessageDefs::WriteHeader(message, kMsgItemStates, sizeof(message));
    for (int32_t e = 0; e < 4; ++e)
    {
        // There are four entries of two bytes, a user and a state. All start as user 255, which
        // marks an unused entry, so the message has the same size for any number of local players.
        message[KyResultsLocal::kHeader + 2 * e] = 255;
        message[KyResultsLocal::kHeader + 2 * e + 1] = 0;
    }
    const char* state = GetStateName();
    // Without a state machine GetStateName is empty, and the menu counts as being in its second
    // phase.
    const bool phase2 = std::strcmp(state, "ShowUserItemsState") == 0 ||
                        std::strcmp(state, "WaitForExitToNextMenuState") == 0 || m_stateMachine == nullptr;
    int32_t entry = 0;
    for (const Slot& slot : m_slots)
    {
        if (slot.panel.Get() == nullptr || slot.stats.Get() == nullptr)
            continue;
        const int32_t user = slot.panel->GetShownUser();
        const KyGameUserBase* game = user >= 0 ? users->GetActiveGameUser(user) : nullptr;
        // Each machine reports only its own players; the others arrive in their machines'
        // messages.
        if (game == nullptr || !game->IsNetPlayerLocal())
            continue;
        message[KyResultsLocal::kHeader + 2 * entry] = uint8_t(user);
        // The state is 1 outside the second phase, 2 for the panel and 3 for open statistics. If
        // user 2 is the only local player and has the statistics open, the bytes after the header
        // are 2, 3 and then three pairs of 255, 0.
        message[KyResultsLocal::kHeader + 2 * entry + 1] = !phase2 ? 1 : slot.stats->IsActive() ? 3 : 2;
        // Counts only the entries written, so local users fill the message from its start whatever
        // slot they are in.
        ++entry;
    }
    if (!KyGameSessionUtils::CanSendMessage(false, kSendTargetAll, -1))
        return;
    if (!KyGameSessionUtils::SendMessage(message, kSendTargetAll,
                                         kSendFlagReliable |
                                             kSendFlagOncePerMachine,
                                         nullptr, nullptr))
        KyLog(kLogError, g_logChannelDefault, "KyPostLevelV2Menu::UpdateRemoteItemStates",
              "Failed to send local menu state to remote users.");
}

void KyPostLevelV2Menu::UpdateReadyMarks()
{
    // The marks follow the second timer alone, because the panels are there for the exit wait and
    // not for the first one.
    if (m_phaseTimers[1] == nullptr)
        return;
    for (Slot& slot : m_slots)
    {
        if (slot.panel.Get() != nullptr && slot.panel->GetShownUser() >= 0)
            slot.panel->SetReadyMark(m_phaseTimers[1]->GetReadyFlag(slot.panel->GetShownUser()) == 1);
        if (slot.stats.Get() != nullptr && slot.stats->GetUser() >= 0)
            slot.stats->SetReady(m_phaseTimers[1]->GetReadyFlag(slot.stats->GetUser()) == 1);
    }
}

// The states run before the timers, and CheckExit comes last, so that ready flags set by TickWait
// are seen in the same tick.
void KyPostLevelV2Menu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    if (m_stateMachine != nullptr)
        m_stateMachine->Update(dt);
    for (auto& timer : m_phaseTimers)
        if (timer != nullptr)
            timer->Tick(dt);
    UpdateHintLabel();
    UpdatePreviews(dt);
    PlaceContinuePrompt();
    UpdateGlobalRank();
    UpdateReadyMarks();
    UpdateRemoteItemStates(dt);
    CheckExit();
}

void KyPostLevelV2Menu::OnUserLeaving(void* self, KyGameUserBase* user)
{
    // A static function, as the listener list calls it with the pointer given to Add, which is the
    // menu.
    auto* menu = static_cast<KyPostLevelV2Menu*>(self);
    KyGameUserManagerBase* users = menu->GetUserManager();
    if (users == nullptr || user == nullptr)
        return;
    for (int32_t u = 0; u < users->GetUserCount() && u < 4; ++u)
    {
        if (users->m_users[u] != user)
            continue;
        // Clearing the bit keeps RevealUserPanels from bringing the panel in later: a mask of
        // binary 1011 without user 1 becomes 1001. The mask changes even when the user has no
        // slot.
        menu->m_results.presentUserMask &= ~(1u << u);
        const int32_t slot = menu->FindUserSlot(u);
        if (slot < 0)
            return;
        Slot& s = menu->m_slots[slot];
        s.panel->SetShown(false);
        s.panel->SetVisible(false);
        s.stats->SetShown(0);
        s.stats->SetVisible(false);
        // SlideUserPanels passes over hidden cards, so a user who leaves in the middle of the
        // slide is dropped from it too.
        s.card->SetVisible(false);
    }
}

// Runs from OnExit, from OnDestroy and from the destructor, so it has to be harmless when
// repeated: each owned object is checked before use and cleared after it.
void KyPostLevelV2Menu::TearDown()
{
    if (m_sceneCapture != nullptr)
        m_sceneCapture->Detach();
    ResetBeams();
    // Messages, queries and the leaving list are let go first, so nothing calls into the menu
    // while its panels and timers are being taken apart.
    SubscribeSessionMessages(false);
    ListenForPerformanceQueries(false);
    StopListeningToLoadingScreen();
    IKyGameFlow* flow = KyResultsLocal::ResultsFlow();
    if (m_leavingSubscribed && flow != nullptr && flow->GetSessionManager() != nullptr)
        flow->GetSessionManager()->GetPlayerLeavingList().Remove(&KyPostLevelV2Menu::OnUserLeaving, this);
    m_leavingSubscribed = false;
    for (auto& timer : m_phaseTimers)
    {
        // A timer is deactivated before it is freed, and the services it points to are freed after
        // both timers.
        if (timer != nullptr)
            timer->Deactivate();
        timer.reset();
    }
    m_readyServices.reset();
    DestroyPreviewCharacters();
    DestroyResultTexts();
    if (m_resultsItem.Get() != nullptr)
    {
        RemoveItem(m_resultsItem.Get());
        m_resultsItem->Destroy();
        m_resultsItem = nullptr;
    }
    for (Slot& slot : m_slots)
    {
        // The card goes last, because the statistics and the panel were both given a pointer to
        // it.
        for (KyMenuItem* item : {static_cast<KyMenuItem*>(slot.stats.Get()), static_cast<KyMenuItem*>(slot.panel.Get()),
                                 static_cast<KyMenuItem*>(slot.card.Get())})
            if (item != nullptr)
            {
                RemoveItem(item);
                item->Destroy();
            }
        // Drops the last references held here and puts the slot back to its starting values for
        // the next entry.
        slot = Slot();
    }
    if (m_stateMachine != nullptr)
        m_stateMachine->Shutdown();
    delete m_stateMachine;
    m_stateMachine = nullptr;
    m_lootOrder.clear();
    // The results go back to their defaults, so those of one level cannot show up in the next. A
    // caller has to set them again before each entry.
    const KyPostLevelV2Results defaults;
    m_results = defaults;
}

void KyPostLevelV2Menu::OnExit(const char* nextState)
{
    // Taken apart before the base class leaves, while the root that the items were added to is
    // still in place.
    TearDown();
    KyMenuBase::OnExit(nextState);
}

void KyPostLevelV2Menu::OnDestroy()
{
    TearDown();
    KyMenuBase::OnDestroy();
}
