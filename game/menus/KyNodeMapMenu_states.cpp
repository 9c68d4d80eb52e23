// The node map menu's own state machine: it waits for the level-setup
// session monitor, shares the node-map information, plays the entrance
// cinematic, shows the one-time prompts (the first visit's tutorial, the
// level-mismatch prompt, a permadeath notice for each local player whose
// profile holds one, then the mothership reminders), runs the map and
// leaves it.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/anim/KyFlashRenderDelegate.h"
#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "game/story/KyPlayerSetupTimerMenuItem.h"
#include "engine/core/KyLocalizedText.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/ui/KyMenuManager.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/components/KyStateStack_local.h"
#include "game/menus/IKyNodeMapProfileSteps.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyNodeMapMenu.h"
#include "game/mission/hud/IKyPromptBox.h"
#include "game/mission/hud/KyControlsText.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserJoinMonitorStates.h"
#include "game/profile/KyGameUserProfileExchangeHandler.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"
#include "game/profile/KyProfileLabelText.h"

namespace
{
constexpr const char* kStateIdle = "IdleState";
constexpr const char* kStateLoad = "LoadState";
constexpr const char* kStatePostLoad = "PostLoadState";
constexpr const char* kStateWaitSessionMonitor = "WaitSessionMonitor";
constexpr const char* kStateExchangeInfo = "ExchangeInfoState";
constexpr const char* kStateCinematic = "CinematicState";
constexpr const char* kStateCheckTutorial = "CheckTutorialPromptState";
constexpr const char* kStateCheckLevelMismatch = "CheckLevelMismatchPromptState";
constexpr const char* kStateCheckPermadeath = "CheckPermadeathPromptState";
constexpr const char* kStateCheckMothership = "CheckMothershipMessagesState";
constexpr const char* kStateRun = "RunState";
constexpr const char* kStateExchangeProfiles = "ExchangeProfilesBeforeLevel";
constexpr const char* kStateExitToLevel = "ExitToLevelState";
constexpr const char* kStateExitToPlayerSetup = "ExitToPlayerSetup";
constexpr const char* kStateExitToShowSelectLevel = "ExitToShowSelectLevel";
constexpr const char* kStateExitToShowSelectLockbox = "ExitToShowSelectLockbox";
constexpr const char* kStateIdleDuringLockbox = "IdleDuringLockboxLevel";
constexpr const char* kStateGoToPlayerSetupOnEntry = "GoToPlayerSetupOnEntry";
// The profile's node-map mode of a mission left on the player setup.
constexpr int32_t kNodeMapModeOnPlayerSetup = 2;
// Changes queued within one update are carried out in it, up to this many.
constexpr int32_t kMaxChangesPerUpdate = KyNodeMapMenu::kNestedStateCount;

KyGameLoadingScreen* LoadingScreen()
{
    IKyGameFlow* flow = IKyGameFlow::Peek();
    return flow != nullptr ? flow->GetLoadingScreen() : nullptr;
}
}  // namespace

const char* const KyNodeMapMenu::kNestedStateNames[kNestedStateCount] = {
    kStateIdle,           kStateLoad, kStatePostLoad,         kStateWaitSessionMonitor,    kStateExchangeInfo,           kStateCinematic,
    kStateCheckTutorial,  kStateCheckLevelMismatch,      kStateCheckPermadeath,       kStateCheckMothership,        kStateRun,
    kStateExchangeProfiles, kStateExitToLevel,           kStateExitToPlayerSetup,     kStateExitToShowSelectLevel,  kStateExitToShowSelectLockbox,
    kStateIdleDuringLockbox, kStateGoToPlayerSetupOnEntry};

// Every state reaches the menu through its owner.
class KyNodeMapMenu::BaseState : public KyBaseEmptyState
{
public:
    explicit BaseState(KyNodeMapMenu* owner) : m_owner(owner) {}

protected:
    // The map's screen is made again for this visit; every user keeps his
    // cursor (figure, block and flag).
    void CreateNodeMapWidgets()
    {
        Cursor kept[kCursorCount];
        std::copy(std::begin(m_owner->m_cursors), std::end(m_owner->m_cursors), std::begin(kept));
        m_owner->AssignCursors();
        for (const Cursor& cursor : kept)
            if (Cursor* same = cursor.user >= 0 ? m_owner->FindCursor(cursor.user) : nullptr)
                *same = cursor;
        if (m_owner->m_mapBuilt)
            m_owner->CreateFlagClips();
        m_owner->CreateScreenItem();
    }

    KyNodeMapMenu* m_owner;
};

// The menu's animation files are requested with the other start-up files;
// this state waits until the default queue has made them.
class KyNodeMapMenu::LoadState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override
    {
        m_owner->m_levelCreationReceived = false;
        m_owner->m_animFilesLoaded = false;
    }
    void Tick(float) override
    {
        const KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance();
        if (creator != nullptr && creator->IsQueueBusy(creator->GetDefaultQueue()))
            return;
        m_owner->m_animFilesLoaded = true;
        m_owner->ChangeNestedState(kStatePostLoad);
    }
};

class KyNodeMapMenu::PostLoadState : public BaseState
{
public:
    using BaseState::BaseState;
};

class KyNodeMapMenu::WaitSessionMonitorConnectedState : public BaseState
{
public:
    using BaseState::BaseState;
    void Tick(float) override
    {
        if (m_owner->IsSessionMonitorConnected())
            m_owner->ChangeNestedState(kStateExchangeInfo);
    }
};

// Every machine builds the host's map: the information goes out on entry
// and every 2 s until every player is known to hold it.
class KyNodeMapMenu::ExchangeInfoState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override
    {
        m_timer = 0.0f;
        if (!m_owner->IsSessionClient() && m_owner->m_exchangedUsersMask == 0)
            m_owner->HostReloadNodeMapInfo();
        m_owner->SendPopulateNodeRandGenSeed();
    }
    void Tick(float dt) override
    {
        if (m_owner->m_mapBuilt && m_owner->HaveAllUsersExchangedInfo() && !m_owner->m_infoExchanged)
        {
            m_owner->m_infoExchanged = true;
            KyLog(kLogStatus, g_logChannelDefault, "KyNodeMapMenu::ExchangeInfoState::Tick",
                  "Every player holds the node map (users 0x%x)", unsigned(m_owner->m_exchangedUsersMask));
            if (!m_owner->IsSessionClient())
            {
                KyGameUserProfileUtils::BroadcastChangedLocalProfiles(nullptr, false);
                KyGameUserProfileUtils::RequestChangedRemoteProfiles(false);
            }
            m_owner->ChangeNestedState(m_owner->m_entryRequest.kind == 3 ? kStateGoToPlayerSetupOnEntry : kStateCinematic);
        }
        else if (!m_owner->m_mapBuilt && !m_owner->IsSessionClient())
            m_owner->HostLeaveWithoutMap();
        m_timer += dt;
        if (m_timer >= kInfoResendSeconds)
        {
            m_timer = 0.0f;
            m_owner->SendPopulateNodeRandGenSeed();
        }
    }

private:
    float m_timer = 0.0f;
};

// The entrance cinematic of a new run's map ("intro") or of the next city
// once the HQ has fallen ("cycle"), shown once: the map seen last and this
// visit's map play in "nodemap.cinematic" under the caption.
class KyNodeMapMenu::CinematicState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override
    {
        m_label = "";
        m_step = 0;
        m_elapsed = 0.0f;
        KyLog(kLogStatus, g_logChannelDefault, "KyNodeMapMenu::CinematicState::OnEnter",
              "Creating node map widgets from cinematic state");
        CreateNodeMapWidgets();
        m_owner->SnapCameraToCursors();
        m_caption.SetStyle(0, kCaptionColour, kIntroTextScale, KyScreenFontRenderDelegate::kAlignCentre, 0, 0.0f);
        m_caption.SetMaxWidth(kCaptionMaxWidth);
        m_caption.SetFitVerticalShare(kCaptionVerticalShare);
        const uint32_t kind = m_owner->m_nodeMapInfo.m_cinematic;
        if (kind != 0)
        {
            // Shown once: the profiles forget it at once.
            m_owner->m_nodeMapInfo.m_cinematic = 0;
            if (IKyNodeMapProfileSteps* steps = IKyNodeMapProfileSteps::Peek();
                steps != nullptr && m_owner->GetUserManager() != nullptr)
                steps->SetLocalUsersNodeMapInfo(const_cast<KyGameUserManagerBase*>(m_owner->GetUserManager()),
                                                m_owner->m_nodeMapInfo);
        }
        if (kind == 1)
        {
            m_caption.SetText("ksiEntranceCinematicIntro", true);
            m_caption.SetScaleXY(kIntroTextScale, kIntroTextScale);
            m_label = "intro";
        }
        else if (kind == 2)
        {
            m_caption.SetText("ksiEntranceCinematicCycle", true);
            m_caption.SetScaleXY(kCycleTextScale, kCycleTextScale);
            m_label = "cycle";
        }
        else
            return;
        if (m_owner->ShowCinematic(m_label.CStr()))
            m_step = 2;
    }
    void Tick(float dt) override
    {
        KyGameLoadingScreen* loading = LoadingScreen();
        if (loading != nullptr && loading->IsShowing())
        {
            // The loading screen that covered the way here fades out first.
            if (loading->GetTransitionState() == KyGameLoadingScreen::kCovered)
                loading->UpdateTransition();
            return;
        }
        KyMovieClipObject* clip = m_owner->m_oldMapItem.Get();
        if (clip != nullptr && m_step == 2)
        {
            m_elapsed = 0.0f;
            AttachDrawings(*clip);
            m_step = 3;
            return;
        }
        if (clip != nullptr && m_step == 3)
        {
            AttachDrawings(*clip);
            // The cinematic runs on the menu's own time, whatever pace the
            // game's clips keep.
            m_elapsed += dt;
            KyMovieClipRef anim = clip->GetChildByName("anim");
            const int32_t frame = 1 + int32_t(m_elapsed * kCinematicFramesPerSecond);
            if (anim.IsValid() && frame < int32_t(anim.GetTotalFrames()))
            {
                anim.GotoFrame(uint16_t(frame), false);
                return;
            }
            anim.GotoFrame(anim.GetTotalFrames(), false);
            m_step = 0;
        }
        m_owner->ChangeNestedState(kStateCheckTutorial);
    }
    void OnExit(const char*) override
    {
        m_caption.SetTarget(nullptr);
        m_owner->ClearOldNeighborhood();
    }
    void OnDestroy() override { m_caption.SetTarget(nullptr); }
    const KyScreenFontRenderDelegate* GetCaption() const
    {
        return m_step == 3 && m_caption.GetOwnerClip() != nullptr ? &m_caption : nullptr;
    }

private:
    static constexpr uint32_t kCaptionColour = 0xAD74FFFF;
    static constexpr float kIntroTextScale = 1.3843917f;
    static constexpr float kCycleTextScale = 2.646631f;
    static constexpr float kCaptionMaxWidth = 360.0f;
    static constexpr float kCaptionVerticalShare = 0.8f;
    // Both maps and the caption into their places of the playing frame.
    void AttachDrawings(KyMovieClipObject& clip)
    {
        m_owner->AttachNeighborhoodDelegate(true);
        m_owner->AttachOldNeighborhoodDelegate(true);
        KyMovieClipRef text = clip.GetChildByName("anim").GetChild("hehehe").GetChild("text");
        m_caption.SetTarget(text.IsValid() ? text.GetClip() : nullptr);
    }

    KyStringFixed<64> m_label;
    int32_t m_step = 0;
    float m_elapsed = 0.0f;
    KyScreenFontRenderDelegate m_caption;
};

const KyScreenFontRenderDelegate* KyNodeMapMenu::GetCinematicCaption() const
{
    const auto* state = m_stateStack != nullptr && m_stateStack->IsTopState(kStateCinematic)
                            ? dynamic_cast<const CinematicState*>(m_stateStack->FindState(kStateCinematic))
                            : nullptr;
    return state != nullptr ? state->GetCaption() : nullptr;
}

// The one-time prompts (KyNodeMapMenu_prompts.cpp) share this ending.
void KyNodeMapMenu::ChooseStateAfterPrompts(const char* successor)
{
    switch (m_entryRequest.kind)
    {
    case 0:
        ChangeNestedState(successor);
        break;
    case 1:
        EnsureSelectedNode();
        ChangeNestedState(kStateExitToShowSelectLevel);
        break;
    case 2:
        EnsureSelectedNode();
        ChangeNestedState(kStateExitToShowSelectLockbox);
        break;
    default:
        break;  // the machine stays in the finished prompt state
    }
}

void KyNodeMapMenu::Refresh(int32_t code, int32_t x, int32_t y)
{
    m_refreshCode = code;
    m_refreshNode[0] = x;
    m_refreshNode[1] = y;
    ++m_refreshCount;
    if (code == 1 || code == 2)
    {
        SetEntryRequest(code, x, y);
        return;
    }
    IKyNodeMapProfileSteps* steps = code == 3 ? IKyNodeMapProfileSteps::Peek() : nullptr;
    auto* users = const_cast<KyGameUserManagerBase*>(GetUserManager());
    if (steps == nullptr || users == nullptr)
        return;
    // A map whose entrance cinematic has not been shown yet (a new one, made
    // after the last mission) is first seen on the way back from the player
    // setup: the group gears up first and the cinematic plays on its return.
    KyGameUserNodeMapInfo local;
    const bool cinematicDue = steps->GetLocalUserNodeMapInfo(users, local) && local.m_cinematic != 0;
    if (cinematicDue || steps->GetHostNodeMapMode(users) == kNodeMapModeOnPlayerSetup)
        SetEntryRequest(3, -1, -1);
}

void KyNodeMapMenu::EnsureSelectedNode()
{
    if (m_selected[0] >= 0 || !m_mapBuilt)
        return;
    if (const Node* node = m_map.GetNode(m_entryRequest.x, m_entryRequest.y))
    {
        m_selected[0] = node->gridX;
        m_selected[1] = node->gridY;
    }
}

// The map runs: the players move, vote and point out blocks.
class KyNodeMapMenu::RunState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override
    {
        m_timer = 0.0f;
        // Scripts and logs read this line: from here on the cursors move and vote.
        KyLog(kLogStatus, g_logChannelDefault, "KyNodeMapMenu::RunState::OnEnter", "The node map takes the players' input");
    }
    void Tick(float dt) override
    {
        m_timer += dt;
        if (m_timer >= kInfoResendSeconds)
        {
            m_owner->SendPopulateNodeRandGenSeed();
            m_timer = 0.0f;
        }
        m_owner->TickRunState(dt);
    }

private:
    float m_timer = 0.0f;
};

// The host counts down before the level while the others show its choice;
// the count holds while a remote player's machine has not said it shows it.
class KyNodeMapMenu::ExitToShowSelectLevelState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override
    {
        m_owner->m_exitCountdown = kExitCountdownSeconds + m_owner->PlaySelectedNodeFeedback();
        m_owner->m_readyReplyBits = 0;
        m_owner->m_queryReadyTimer = kQueryReadySeconds;  // the first question goes out on the next tick
    }
    void Tick(float dt) override
    {
        if (m_owner->m_exitUnderWay)
            return;
        if (m_owner->IsSessionClient())
        {
            // A client shows the count and waits for the host's word.
            if (m_owner->m_exitCountdown >= 0.0f)
                m_owner->m_exitCountdown = m_owner->m_exitCountdown - dt > 0.0f ? m_owner->m_exitCountdown - dt : -1.0f;
            return;
        }
        if (!m_owner->TickQueryPeersReady(dt))
            return;
        // A machine that became the host after its count ran out (as a
        // client) leaves once the others show the block.
        m_owner->m_exitCountdown = std::max(m_owner->m_exitCountdown, 0.0f) - dt;
        if (m_owner->m_exitCountdown > 0.0f)
            return;
        m_owner->m_exitCountdown = -1.0f;
        if (!m_owner->HostExitToLevel())
            m_owner->m_exitCountdown = dt;  // again next frame
    }
};

class KyNodeMapMenu::ExitToShowSelectLockboxState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override
    {
        m_owner->m_exitCountdown = kExitCountdownSeconds + m_owner->PlaySelectedNodeFeedback();
        // Nobody joins while the group is in the lockbox level.
        IKyGameFlow* flow = IKyGameFlow::Peek();
        if (KyGameUserJoinMonitor* joins = flow != nullptr ? flow->GetJoinMonitor() : nullptr)
            joins->Deactivate(true);
    }
    void Tick(float dt) override
    {
        if (m_owner->m_exitUnderWay)
            return;
        m_owner->m_exitCountdown -= dt;
        if (m_owner->m_exitCountdown > 0.0f)
            return;
        m_owner->m_exitCountdown = -1.0f;
        if (!m_owner->HostOrClientExitToLockboxLevel())
            m_owner->m_exitCountdown = dt;
    }
};

// Every machine holds every player's profile before the level; an
// exchange the host's migration broke begins again, and one that has not
// ended after 30 s is given up (the level's load exchanges them too).
class KyNodeMapMenu::ExchangeProfilesBeforeLevelState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override { Begin(); }
    void Tick(float dt) override
    {
        static constexpr const char* kFunction = "KyNodeMapMenu::ExchangeProfilesBeforeLevelState::Tick";
        const int32_t result = m_exchange != nullptr ? m_exchange->Update(dt) : 1;
        m_elapsed += dt;
        if (result == 2)
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "The host changed during the profile exchange");
            End();
            if (m_owner->HandleHostMigrationDuringExchangeProfiles())
                Begin();
            return;
        }
        if (result != 1 && m_elapsed < kProfileExchangeSeconds)
            return;
        if (result != 1)
            KyLog(kLogWarning, g_logChannelDefault, kFunction,
                  "The profile exchange did not end within %.0f s, going on", double(kProfileExchangeSeconds));
        else
            // Every profile here now holds the host's map.
            KyGameUserProfileUtils::CopyHostNodeMapToCurrentUsers();
        m_owner->ChangeNestedState(kStateExitToLevel);
    }
    void OnExit(const char*) override { End(); }
    void OnDestroy() override { End(); }
    bool IsExchanging() const { return m_exchange != nullptr; }

private:
    void Begin()
    {
        m_elapsed = 0.0f;
        auto* users = dynamic_cast<KyGameUserManager*>(m_owner->GetUserManager());
        if (users == nullptr)
            return;
        m_exchange = std::make_unique<KyGameUserProfileExchangeHandler>(users, KyGameServices::Get().m_sessionManager);
        m_exchange->Configure(kProfileExchangeId);
        m_exchange->Begin();
    }
    void End()
    {
        if (m_exchange != nullptr)
            m_exchange->End();
        m_exchange.reset();
    }

    std::unique_ptr<KyGameUserProfileExchangeHandler> m_exchange;
    float m_elapsed = 0.0f;
};

// The host goes on at once, a client once the host's level is here; every
// profile takes the host's mission first.
class KyNodeMapMenu::ExitToLevelState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override { KyGameUserProfileUtils::CopyHostMissionIdToCurrentUsers(); }
    void Tick(float) override
    {
        if (m_owner->IsSessionClient() && !m_owner->m_levelCreationReceived)
            return;
        m_owner->ChangeNestedState(kStateIdle);
        m_owner->ExitToLevel(-1, -1);
    }
};

class KyNodeMapMenu::ExitToPlayerSetupState : public BaseState
{
public:
    using BaseState::BaseState;
    void Tick(float) override
    {
        m_owner->ChangeNestedState(kStateIdle);
        m_owner->m_playerSetup.Invoke(false);
    }
};

class KyNodeMapMenu::IdleDuringLockboxLevelState : public BaseState
{
public:
    using BaseState::BaseState;
};

// The group goes straight on to the player setup (once the loading screen
// has come up, if one is coming); the map is made for the way back.
class KyNodeMapMenu::GoToPlayerSetupOnEntryState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override
    {
        m_sent = false;
        KyLog(kLogStatus, g_logChannelDefault, "KyNodeMapMenu::GoToPlayerSetupOnEntryState::OnEnter",
              "Creating node map widgets from goto player setup on entry state");
        CreateNodeMapWidgets();
    }
    void Tick(float) override
    {
        const KyGameLoadingScreen* loading = LoadingScreen();
        if (m_sent || (loading != nullptr && loading->IsShowing() &&
                       loading->GetTransitionState() == KyGameLoadingScreen::kTransitionIn))
            return;
        m_sent = true;
        m_owner->m_exitUnderWay = true;
        m_owner->m_playerSetup.Invoke(true);
    }

private:
    bool m_sent = false;
};

// The machine is made with the menu and goes first when the menu goes.
KyNodeMapMenu::KyNodeMapMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link)
    : KyLevelSetupMenu(users, link),
      m_neighborhoodDelegate(std::make_unique<KyFlashRenderDelegate>()),
      m_oldNeighborhoodDelegate(std::make_unique<KyFlashRenderDelegate>())
{
    // Each player moves a cursor of their own.
    SetInputMode(kInputEveryUser);
    CreateMessageReceiver();
    CreateStates();
    // The level-setup session monitor links itself to the menu (SetHost) once it runs.
    SetSessionMonitorConnectedDelegate(&KyNodeMapMenu::IsLevelSetupHostConnected, this);
}

KyNodeMapMenu::~KyNodeMapMenu()
{
    StopWaitingForLevelLoading();
    m_stateStack.reset();
    ReleaseScreenTexts();
    ReleaseScreenPrompts();
    ReleaseCursorCards();
    ClearOldNeighborhood();
    AttachNeighborhoodDelegate(false);
    DestroyMessageReceiver();
}

void KyNodeMapMenu::RenderNestedStates(KyRenderer* renderer, KyRenderContext* context)
{
    if (m_stateStack != nullptr)
        m_stateStack->Render(renderer, context);
}

void KyNodeMapMenu::CreateStates()
{
    m_stateStack = std::make_unique<KyStateStack>();
    KyStateStack& stack = *m_stateStack;
    stack.AddState(kStateIdle, new KyBaseEmptyState());
    stack.AddState(kStateLoad, new LoadState(this));
    stack.AddState(kStatePostLoad, new PostLoadState(this));
    stack.AddState(kStateWaitSessionMonitor, new WaitSessionMonitorConnectedState(this));
    stack.AddState(kStateExchangeInfo, new ExchangeInfoState(this));
    stack.AddState(kStateCinematic, new CinematicState(this));
    stack.AddState(kStateCheckTutorial, NewTutorialPromptState());
    stack.AddState(kStateCheckLevelMismatch, NewLevelMismatchPromptState());
    stack.AddState(kStateCheckPermadeath, NewPermadeathPromptState());
    stack.AddState(kStateCheckMothership, NewMothershipMessagesState());
    stack.AddState(kStateRun, new RunState(this));
    stack.AddState(kStateExchangeProfiles, new ExchangeProfilesBeforeLevelState(this));
    stack.AddState(kStateExitToLevel, new ExitToLevelState(this));
    stack.AddState(kStateExitToPlayerSetup, new ExitToPlayerSetupState(this));
    stack.AddState(kStateExitToShowSelectLevel, new ExitToShowSelectLevelState(this));
    stack.AddState(kStateExitToShowSelectLockbox, new ExitToShowSelectLockboxState(this));
    stack.AddState(kStateIdleDuringLockbox, new IdleDuringLockboxLevelState(this));
    stack.AddState(kStateGoToPlayerSetupOnEntry, new GoToPlayerSetupOnEntryState(this));
    ChangeNestedState(kStateIdle);
}

void KyNodeMapMenu::GetRegisteredStateNames(std::vector<const char*>& out) const
{
    out.clear();
    for (const char* name : kNestedStateNames)
        if (m_stateStack != nullptr && m_stateStack->FindState(name) != nullptr)
            out.push_back(m_stateStack->FindState(name)->GetName());
}

void KyNodeMapMenu::ChangeNestedState(const char* name)
{
    if (m_stateStack != nullptr)
        m_stateStack->ChangeState(name, 0.0f, false);
}

bool KyNodeMapMenu::IsNestedStateActiveOrPending(const char* name) const
{
    return m_stateStack != nullptr && (m_stateStack->IsTopState(name) || m_stateStack->IsStatePending(name));
}

const char* KyNodeMapMenu::GetNestedStateName() const
{
    const char* name = m_stateStack != nullptr ? m_stateStack->GetTopStateName() : nullptr;
    return name != nullptr ? name : "";
}

void KyNodeMapMenu::UpdateNestedStates(float dt)
{
    // A change asked for from within a state is carried out by the update under way.
    if (m_stateStack == nullptr || m_updatingStates)
        return;
    m_updatingStates = true;
    m_stateStack->Update(dt);
    for (int32_t i = 0; i < kMaxChangesPerUpdate && m_stateStack->HasPendingTransitions(); ++i)
        m_stateStack->Update(0.0f);
    m_updatingStates = false;
}

bool KyNodeMapMenu::IsSessionMonitorConnected() const
{
    return m_isSessionMonitorConnected != nullptr && m_isSessionMonitorConnected(m_sessionMonitorContext);
}

bool KyNodeMapMenu::IsLevelSetupHostConnected(void* self)
{
    const IKyLevelSetupMenuHost* host = static_cast<KyNodeMapMenu*>(self)->m_host;
    return host != nullptr && host->IsInLevelSetup();
}

bool KyNodeMapMenu::IsIdleDuringLockboxLevel() const { return IsNestedStateActiveOrPending(kStateIdleDuringLockbox); }

bool KyNodeMapMenu::CanAnswerReadyQuery() const
{
    if (!m_isScreenReady || m_stateStack == nullptr)
        return false;
    for (const char* name : {kStateRun, kStateExitToShowSelectLevel, kStateExitToShowSelectLockbox, kStateCheckTutorial})
        if (m_stateStack->IsTopState(name))
            return true;
    return false;
}

bool KyNodeMapMenu::IsExiting() const
{
    return IsNestedStateActiveOrPending(kStateExitToShowSelectLevel) || IsNestedStateActiveOrPending(kStateExchangeProfiles) ||
           IsNestedStateActiveOrPending(kStateExitToLevel);
}

void KyNodeMapMenu::Load() { ChangeNestedState(kStateLoad); }

bool KyNodeMapMenu::IsLoaded()
{
    if (m_stateStack == nullptr)
        return true;
    m_stateStack->Update(0.0f);
    return m_stateStack->IsTopState(kStatePostLoad);
}

void KyNodeMapMenu::LeaveForLevelUnderLoadingScreen()
{
    StopWaitingForLevelLoading();
    KyGameLoadingScreen* loading = LoadingScreen();
    if (loading == nullptr || loading->IsShowing() ||
        !KyMovieClipHandle::IsExportedClip(KyGameLoadingScreen::GetKind(kLevelLoadingKind).m_clip))
    {
        ChangeNestedState("ExchangeProfilesBeforeLevel");
        return;
    }
    loading->GetCallbacks().Add(&KyNodeMapMenu::OnLevelLoadingCovered, this);
    m_waitingForLevelLoading = true;
    if (!loading->Show(kLevelLoadingKind))
    {
        StopWaitingForLevelLoading();
        ChangeNestedState("ExchangeProfilesBeforeLevel");
    }
}

void KyNodeMapMenu::OnLevelLoadingCovered(void* self, int32_t phase)
{
    auto* menu = static_cast<KyNodeMapMenu*>(self);
    if (phase != 0)
        return;
    menu->StopWaitingForLevelLoading();
    menu->ChangeNestedState("ExchangeProfilesBeforeLevel");
}

void KyNodeMapMenu::StopWaitingForLevelLoading()
{
    if (!m_waitingForLevelLoading)
        return;
    m_waitingForLevelLoading = false;
    if (KyGameLoadingScreen* loading = LoadingScreen())
        loading->GetCallbacks().Remove(&KyNodeMapMenu::OnLevelLoadingCovered, this);
}

void KyNodeMapMenu::Unload()
{
    StopWaitingForLevelLoading();
    m_camera = KyNodeMapCameraController();
    ChangeNestedState(kStateIdle);
}

// --- The one-time prompts before the map runs ------------------------------------------------

namespace
{
constexpr int32_t kPromptButtonsOk = 0;
constexpr int32_t kMismatchPromptKind = 5;
constexpr int32_t kPermadeathPromptKind = 5;
// The tutorial box, and the information box of the reminders.
constexpr int32_t kTutorialPromptKind = 4;
constexpr int32_t kReminderPromptKind = 5;

IKyPromptBox* PeekPromptBox()
{
    KyMenuManager* menus = KyMenuManager::PeekInstance();
    return menus != nullptr ? dynamic_cast<IKyPromptBox*>(menus->FindRegisteredMenu("PromptMenu")) : nullptr;
}

// Each player on this machine whose profile is loaded, with the profile
// steps that reach it: visit(steps, users, game-user index).
template <class Visit>
void ForEachLocalProfile(const KyNodeMapMenu* menu, Visit visit)
{
    auto* users = const_cast<KyGameUserManagerBase*>(menu->GetUserManager());
    IKyNodeMapProfileSteps* steps = IKyNodeMapProfileSteps::Peek();
    for (int32_t i = 0; users != nullptr && steps != nullptr && i < users->GetUserCount(); ++i)
    {
        const KyGameUserBase* user = users->GetActiveGameUser(i);
        if (user != nullptr && user->IsNetPlayerLocal() && steps->GetNoticeSeen(users, i, IKyNodeMapProfileSteps::kNoticeHowTo) >= 0)
            visit(*steps, users, i);
    }
}

// The localised text, else the key itself.
const char* PromptText(const char* key)
{
    const char* text = KyGetLocalizedText(key);
    return text != nullptr ? text : key;
}
}  // namespace

void KyNodeMapMenu::FormatPermadeathLine(const char* text, const char* name, char* out, size_t size)
{
    if (out == nullptr || size == 0)
        return;
    text = text != nullptr ? text : "";
    name = name != nullptr ? name : "";
    // The text comes from the dictionary: it is a format only when it takes
    // exactly the one name.
    if (KyProfileLabelText::FormatTakesOne(text, false))
        std::snprintf(out, size, text, name);
    else
        std::snprintf(out, size, "%s %s", text, name);
}

// The prompt states' steps: 1 see whether the prompt is due, 2 shown and
// waiting for its answer, 3 done.
class KyNodeMapMenu::PromptStateBase : public KyBaseEmptyState
{
public:
    explicit PromptStateBase(KyNodeMapMenu* owner) : m_owner(owner) {}
    void OnEnter(const char*) override { m_step = 1; }
    static void OnAnswered(void* self, int32_t) { static_cast<PromptStateBase*>(self)->m_step = 3; }

protected:
    KyNodeMapMenu* m_owner;
    int32_t m_step = 0;
};

// The first visit's how-to prompt; once answered no local player sees it again.
class KyNodeMapMenu::CheckTutorialPromptState : public PromptStateBase
{
public:
    using PromptStateBase::PromptStateBase;
    void OnEnter(const char* previous) override
    {
        PromptStateBase::OnEnter(previous);
        m_elapsed = 0.0f;
    }
    void Tick(float dt) override
    {
        if (m_step == 1 && m_owner->m_isScreenReady)
            CheckDisplayPrompt();
        if (m_step == 2)
        {
            // A trade-show machine goes on by itself.
            m_elapsed += dt;
            const KyGameSessionManagerBase* sessions = KyGameServices::Get().m_sessionManager;
            if (sessions != nullptr && sessions->GetPlayMode() == 1 && m_elapsed >= kTradeShowPromptSeconds)
            {
                OnTutorialAnswered(this, 0);
                if (IKyPromptBox* prompt = PeekPromptBox())
                    prompt->ForgetInvoker(this);
                KyMenuManager* menus = KyMenuManager::PeekInstance();
                if (menus != nullptr && menus->IsMenuActive("PromptMenu"))
                    menus->RemoveMenu("PromptMenu");
            }
        }
        if (m_step != 3)
            return;
        m_step = 0;
        m_owner->ChangeNestedState("CheckLevelMismatchPromptState");
    }
    static void OnTutorialAnswered(void* self, int32_t)
    {
        auto* state = static_cast<CheckTutorialPromptState*>(self);
        ForEachLocalProfile(state->m_owner, [](IKyNodeMapProfileSteps& steps, KyGameUserManagerBase* users, int32_t i) {
            steps.MarkNoticeSeen(users, i, IKyNodeMapProfileSteps::kNoticeHowTo);
        });
        state->m_step = 3;
    }

private:
    static constexpr float kTradeShowPromptSeconds = 15.0f;
    void CheckDisplayPrompt()
    {
        m_step = 3;
        const int32_t kind = m_owner->m_entryRequest.kind;
        // Seen once any local player has seen it; with no local player's
        // profile there is nobody to show it to.
        bool seen = kind == 1 || kind == 2;
        int32_t profiles = 0;
        ForEachLocalProfile(m_owner, [&](IKyNodeMapProfileSteps& steps, KyGameUserManagerBase* users, int32_t i) {
            ++profiles;
            seen = seen || steps.GetNoticeSeen(users, i, IKyNodeMapProfileSteps::kNoticeHowTo) == 1;
        });
        if (seen || profiles == 0)
            return;
        // The second line names the keys or buttons that move the pin and vote.
        const KyStringFixed<256> controls = HowToControlsLine(-1);
        const char* lines[] = {PromptText("ksiTutorialNodeMapPrompt1"), controls.CStr(),
                               PromptText("ksiTutorialNodeMapPrompt3"), PromptText("ksiTutorialNodeMapPrompt4")};
        if (KyGameMenuUtils::ShowPromptOfTexts(KyMenuManager::PeekInstance(), lines, kPromptButtonsOk,
                                               kTutorialPromptKind, &OnTutorialAnswered, this) == 1)
        {
            m_step = 2;
            return;
        }
        KyLog(kLogError, g_logChannelDefault, "KyNodeMapMenu::CheckTutorialPromptState::CheckDisplayPrompt",
              "Unable to display prompt");
    }

    float m_elapsed = 0.0f;
};

// This machine built a map other than the first build's.
class KyNodeMapMenu::CheckLevelMismatchPromptState : public PromptStateBase
{
public:
    using PromptStateBase::PromptStateBase;
    void Tick(float) override
    {
        if (m_step == 1 && m_owner->m_isScreenReady)
            CheckDisplayPrompt();
        if (m_step != 3)
            return;
        m_step = 0;
        m_owner->ChooseStateAfterPrompts("CheckPermadeathPromptState");
    }

private:
    void CheckDisplayPrompt()
    {
        m_step = 3;
        const int32_t kind = m_owner->m_entryRequest.kind;
        if (kind == 1 || kind == 2 || !m_owner->m_mapMismatch)
            return;
        m_owner->m_mapMismatch = false;
        const char* lines[] = {"ksiLevelMismatchNodeMapPrompt1", "ksiLevelMismatchNodeMapPrompt2",
                               "ksiLevelMismatchNodeMapPrompt3", "ksiLevelMismatchNodeMapPrompt4"};
        if (KyGameMenuUtils::ShowPromptOfIds(KyMenuManager::PeekInstance(), lines, kPromptButtonsOk,
                                             kMismatchPromptKind, &PromptStateBase::OnAnswered, this) == 1)
        {
            m_step = 2;
            return;
        }
        KyLog(kLogError, g_logChannelDefault, "KyNodeMapMenu::CheckLevelMismatchPromptState::CheckDisplayPrompt",
              "Unable to display prompt");
    }
};

// Each local player's pending permadeath notice, one player after the other.
class KyNodeMapMenu::CheckPermadeathPromptState : public PromptStateBase
{
public:
    using PromptStateBase::PromptStateBase;
    void OnEnter(const char* previous) override
    {
        PromptStateBase::OnEnter(previous);
        m_nextUser = 0;
    }
    void Tick(float) override
    {
        if (m_step == 1 && m_owner->m_isScreenReady)
            CheckDisplayPrompt();
        if (m_step != 3)
            return;
        m_step = 0;
        m_owner->ChooseStateAfterPrompts("CheckMothershipMessagesState");
    }
    static void OnNoticeAnswered(void* self, int32_t)
    {
        auto* state = static_cast<CheckPermadeathPromptState*>(self);
        ++state->m_owner->m_answeredPermadeathPrompts;
        // The scan goes on from the same player: his notice is gone now.
        state->m_step = 1;
    }

private:
    void CheckDisplayPrompt()
    {
        const int32_t kind = m_owner->m_entryRequest.kind;
        auto* users = const_cast<KyGameUserManagerBase*>(m_owner->GetUserManager());
        IKyNodeMapProfileSteps* steps = IKyNodeMapProfileSteps::Peek();
        for (; kind != 1 && kind != 2 && users != nullptr && steps != nullptr && m_nextUser < 4 &&
               m_nextUser < users->GetUserCount();
             ++m_nextUser)
        {
            const KyGameUserBase* user = users->GetActiveGameUser(m_nextUser);
            if (user == nullptr || !user->IsNetPlayerLocal() || !steps->HasPermadeathNotice(users, m_nextUser))
                continue;
            char name[256] = {};
            std::snprintf(name, sizeof(name), "%s", PromptText("ksiUnknownUser"));
            steps->GetUserName(users, m_nextUser, name, sizeof(name));
            char first[512] = {};
            FormatPermadeathLine(PromptText("ksiPostPermadeathPrompt1"), name, first, sizeof(first));
            const char* lines[] = {first, PromptText("ksiPostPermadeathPrompt2"), PromptText("ksiPostPermadeathPrompt3"),
                                   PromptText("ksiPostPermadeathPrompt4")};
            // A notice that cannot show yet is tried again the next frame.
            if (KyGameMenuUtils::ShowPromptOfTexts(KyMenuManager::PeekInstance(), lines, kPromptButtonsOk,
                                                   kPermadeathPromptKind, &OnNoticeAnswered, this) != 1)
                return;
            steps->ClearPermadeathNotice(users, m_nextUser);
            m_step = 2;
            return;
        }
        m_step = 3;
    }

    int32_t m_nextUser = 0;
};

// The reminders of what the mothership offers: the lockbox reminder when
// every local player carries loot to spend, the mothership-coin reminder
// when every local player holds coins; each is shown once a profile.
class KyNodeMapMenu::CheckMothershipMessagesState : public PromptStateBase
{
public:
    using PromptStateBase::PromptStateBase;
    enum Reminder : int32_t
    {
        kLockboxReminder = 0,
        kMothershipCoinReminder = 1,
    };
    void OnEnter(const char*) override
    {
        m_queue.clear();
        m_step = 3;
        const int32_t kind = m_owner->m_entryRequest.kind;
        if (kind == 1 || kind == 2)
            return;
        // Every local player must qualify, and there must be one.
        int32_t profiles = 0;
        bool lockbox = true;
        bool coins = true;
        ForEachLocalProfile(m_owner, [&](IKyNodeMapProfileSteps& steps, KyGameUserManagerBase* users, int32_t i) {
            ++profiles;
            lockbox = lockbox && Qualifies(steps, users, i, kLockboxReminder);
            coins = coins && Qualifies(steps, users, i, kMothershipCoinReminder);
        });
        lockbox = lockbox && profiles > 0;
        coins = coins && profiles > 0;
        if (lockbox)
            m_queue.push_back(kLockboxReminder);
        if (coins)
            m_queue.push_back(kMothershipCoinReminder);
    }
    void Tick(float) override
    {
        if (m_step == 1)
            HandleDisplayNextPrompt();
        if (m_step == 3)
            m_step = m_queue.empty() ? 4 : 1;
        if (m_step == 1)
            HandleDisplayNextPrompt();
        if (m_step != 4)
            return;
        m_step = 0;
        m_owner->ChooseStateAfterPrompts("RunState");
    }

private:
    // Not yet seen, and the loot (both inventories) or the coins to go with it.
    static int32_t NoticeOf(int32_t type)
    {
        return type == kLockboxReminder ? IKyNodeMapProfileSteps::kNoticeLockbox
                                        : IKyNodeMapProfileSteps::kNoticeMothershipCoins;
    }
    static bool Qualifies(IKyNodeMapProfileSteps& steps, KyGameUserManagerBase* users, int32_t user, int32_t type)
    {
        return steps.GetNoticeSeen(users, user, NoticeOf(type)) == 0 && steps.HasNoticeCause(users, user, NoticeOf(type));
    }
    static void OnReminderAnswered(void* self, int32_t) { static_cast<CheckMothershipMessagesState*>(self)->m_step = 3; }
    void HandleDisplayNextPrompt()
    {
        static constexpr const char* kFunction = "KyNodeMapMenu::CheckMothershipMessagesState::HandleDisplayNextPrompt";
        m_step = 3;
        if (m_queue.empty())
            return;
        const int32_t type = m_queue.front();
        m_queue.erase(m_queue.begin());
        if (type != kLockboxReminder && type != kMothershipCoinReminder)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "trying to display prompt with invalid reminder type!");
            return;
        }
        const char* lockbox[] = {PromptText("ksTutorialLunchMoneyPrompt1"), PromptText("ksTutorialLunchMoneyPrompt2")};
        const char* coins[] = {PromptText("ksiTutorialMothershipCoinPrompt1"),
                               PromptText("ksiTutorialMothershipCoinPrompt2")};
        IKyPromptBox* prompt = PeekPromptBox();
        bool shown = false;
        if (prompt != nullptr)
        {
            prompt->SetMultiUser(false);
            prompt->SetupPrompt(2, type == kLockboxReminder ? lockbox : coins, &OnReminderAnswered, this,
                                kPromptButtonsOk);
            KyPromptSettings settings;
            settings.kind = kReminderPromptKind;
            settings.textColor = 0xFFFFFFFF;
            settings.maxLineWidth = kReminderWidth;
            shown = prompt->Show(settings, "PromptMenu");
        }
        if (!shown)
        {
            KyLog(kLogError, g_logChannelDefault, kFunction,
                  type == kLockboxReminder ? "Unable to display Lockbox prompt!"
                                           : "Unable to display mothership coin prompt!");
            return;
        }
        m_step = 2;
        ForEachLocalProfile(m_owner, [type](IKyNodeMapProfileSteps& steps, KyGameUserManagerBase* users, int32_t i) {
            if (Qualifies(steps, users, i, type))
                steps.MarkNoticeSeen(users, i, NoticeOf(type));
        });
    }

    static constexpr float kReminderWidth = 450.0f;
    std::vector<int32_t> m_queue;
};

IBaseState* KyNodeMapMenu::NewTutorialPromptState() { return new CheckTutorialPromptState(this); }
IBaseState* KyNodeMapMenu::NewLevelMismatchPromptState() { return new CheckLevelMismatchPromptState(this); }
IBaseState* KyNodeMapMenu::NewPermadeathPromptState() { return new CheckPermadeathPromptState(this); }
IBaseState* KyNodeMapMenu::NewMothershipMessagesState() { return new CheckMothershipMessagesState(this); }

KyStringFixed<256> KyNodeMapMenu::HowToControlsLine(int32_t user)
{
    KyStringFixed<64> move, vote;
    KyControlsText::MoveKeysText(user, move);
    KyControlsText::ActionKeyText(KyHash::Compute("MenuSelect"), user, vote);
    const char* keys[] = {move.CStr(), vote.CStr()};
    return KyControlsText::Fill(PromptText("ksiTutorialNodeMapPrompt2"), keys, 2);
}
