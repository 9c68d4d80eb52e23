#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/core/KyAssert.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyTimer.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyStateStack.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyStartupGameState.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyChooseRelicMenu.h"
#include "game/menus/KyContiguousMenu.h"
#include "game/menus/KyGameMenuEstablishController.h"
#include "engine/input/KyGameUserBase.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/KyPostLevelMetricsMenu.h"
#include "game/menus/KyPostLevelV2Menu.h"
#include "game/menus/KyEndStoryMenu.h"
#include "game/menus/KyMissionSynopsisMenu.h"
#include "game/menus/KyThanksForPlayingMenu.h"
#include "game/menus/KyPromptMenu.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "engine/resource/KyResourceManager.h"
#include "platform/http/PlatformUtilNetworkDefs.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/engine/resource/storage/KyPreferencesTestSupport.h"

// A clock that the worker thread and the game thread may both read and sleep
// on: sleeping advances it at once, so waits of the start-up (its
// five-second hold) pass without real time.
class KyGameStartClock : public IKyClock
{
public:
    explicit KyGameStartClock(double now) : m_now(now) {}
    double NowSeconds() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_now;
    }
    void SleepMs(uint32_t milliseconds) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_now += milliseconds / 1000.0;
    }
    void Advance(double seconds)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_now += seconds;
    }

private:
    std::mutex m_lock;
    double m_now;
};

// The animation runtime the engine sets up before the game starts, smaller
// than the game's but with room for a level's HUD, player and pickups: the
// object pools, the two movie-clip tables and the animation file manager;
// every tick steps the clips one frame.
struct KyGameStartClips
{
    static void Init()
    {
        KyFlashObjectAllocator::DestroyInstance();
        KyFlashObjectAllocator::Sizes sizes;
        // Drawn characters and backdrops are many shapes each: a city with
        // four players, its agents and effects holds well over 4,096.
        sizes.m_movieClips = 32768;
        sizes.m_graphics = 32768;
        sizes.m_colorTransforms = 8192;
        sizes.m_bitmaps = 8;
        sizes.m_plainObjects = 8;
        KyFlashObjectAllocator::GetInstance()->Init(sizes);
        // The game's own table sizes (app/KyGame.cpp): a city with its rain,
        // effects and drawn backdrops holds more than a thousand clips.
        KyMovieClipReferenceTable::GetInstance()->SetCapacity(4096);
        KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(100000);
        KyFlashMovieClipMgr::GetInstance();
        KyMovieClipObject::SetClipStepAdvance();
    }
    static void Shutdown()
    {
        KyMovieClipObject::SetClipStepNone();
        KyMovieClipObject::ProcessFinishedNodes();
        KyInstanceMovieClipReferenceTable::DestroyInstance();
        KyFlashMovieClipMgr::DestroyInstance();
        KyMovieClipReferenceTable::DestroyInstance();
        KyFlashObjectAllocator::DestroyInstance();
    }
};

// What the game's start-up reads from: a resource manager over a data folder
// and a resource creator of the test's own, installed as the program's for
// the test and put back after it.
class KyGameStartResources
{
public:
    // The data folder the program runs on.
    static std::string ShippedData() { return std::string(KY_SOURCE_DIR) + "/data/"; }

    void Install(const std::string& folder)
    {
        m_previousResources = KyResourceManager::PeekInstance();
        m_resources.ClearResources();
        m_resources.ScanForResources(folder.c_str(), folder.c_str(), 0);
        KyResourceManager::SetInstance(&m_resources);
        m_previousCreator = KyAsyncResourceCreator::PeekInstance();
        m_creator = new KyAsyncResourceCreator();
        KyAsyncResourceCreator::SetInstance(m_creator);
        // The test's thread is the game thread, as the engine's loop thread
        // is in the program: work that must run there (a level's chunks are
        // built on it, not on the loading worker) waits for it.
        KyGameThread::SetCurrent();
        m_installed = true;
    }
    // The game initialised on the shipped data with the small animation
    // runtime, and its end (the game manager and the entities go too).
    KyGameManager* StartShippedGame()
    {
        Install(ShippedData());
        // World-unit clips at the program's scale (it starts the engine with
        // 96 pixels to the unit), so that boxes read from clips, such as the
        // extraction beam's, are the game's.
        m_previousPixelToWorld = KyEngine::GetPixelToWorld();
        KyEngine::SetPixelsPerWorldUnit(96.0f);
        KyGameStartClips::Init();
        KyEntityMgr::DestroyInstance();
        KyGameManager::OnInit();
        PresetAfterFirstStart();
        return KyGameManager::GetInstance();
    }
    // As on every start after the first: the GPU timing of a first start is
    // done ("gputestresult" 1), so the settings menu closes on its first tick
    // and the start-up reaches the front end at its usual tick.
    static void PresetAfterFirstStart(int32_t result = 1)
    {
        KyGameManager* game = KyGameManager::PeekInstance();
        if (KyGamePreferencesManager* preferences = game != nullptr ? game->GetPreferencesManager() : nullptr)
            preferences->GetSystemPreferences().m_gpuTestResult = result;
    }
    // The game's session manager on a network system of the test's (which
    // must outlive the game), and its players' notices raised as the session
    // raises them.
    static bool UseNetwork(IKyNet* net)
    {
        KyGameManager* game = KyGameManager::PeekInstance();
        return game != nullptr && game->GetSessionManager() != nullptr && game->GetSessionManager()->Initialize(net);
    }
    static void RaisePlayerJoined(KyGameUserBase* user)
    {
        KyGameManager::GetInstance()->GetSessionManager()->GetPlayerJoinedList().Invoke(user);
    }
    // A player's leaving as the session tells it: its leaving notice, then
    // (the user's binding let go) its left notice.
    static void RaisePlayerLeft(KyGameUserBase* user)
    {
        KyGameSessionManagerBase* sessions = KyGameManager::GetInstance()->GetSessionManager();
        sessions->GetPlayerLeavingList().Invoke(user);
        if (auto* gameUser = dynamic_cast<KyGameUser*>(user))
            gameUser->ResetPlatformBinding();
        sessions->GetPlayerLeftList().Invoke(user);
    }
    void StopGame()
    {
        if (KyGameManager::PeekInstance() != nullptr && KyGameManager::GetInstance()->IsInitialized())
            KyGameManager::OnShutdown();
        KyGameManager::DestroyInstance();
        KyEntityMgr::DestroyInstance();
        KyGameStartClips::Shutdown();
        KyEngine::SetPixelsPerWorldUnit(1.0f / m_previousPixelToWorld);
        Restore();
    }
    void Restore()
    {
        if (!m_installed)
            return;
        KyAsyncResourceCreator::SetInstance(m_previousCreator);
        delete m_creator;
        m_creator = nullptr;
        KyResourceManager::SetInstance(m_previousResources);
        KyGameThread::Clear();
        m_installed = false;
    }
    // Runs every queued load to its end (the creator's waits use the fake clock).
    void Drain()
    {
        KyScopedFakeClock clock;
        m_creator->WaitUntilIdle();
    }

    // Ticks the game, each tick followed by the queue draining, until done()
    // answers true (at most maxTicks ticks); the start-up clock is a
    // KyGameStartClock from the time now, so the start-up's hold passes at
    // once. True when done() was reached. A web request's ticket wait on the
    // queue (real time, up to its limit when the online layer never answers)
    // is cut to kTicketWaitMs, so that draining cannot stall on it.
    static constexpr uint32_t kTicketWaitMs = 50;
    // Nobody sits at the controls: the game's prompts answer OK by themselves,
    // unless a test answers them itself (SetAnswerPrompts(false)).
    void SetAnswerPrompts(bool on) { m_answerPrompts = on; }
    void AnswerPromptsAtOnce()
    {
        if (!m_answerPrompts)
            return;
        KyMenuManager* menus = KyMenuManager::PeekInstance();
        for (const char* name : {"PromptMenu", "ErrorPromptMenu", "AcceptGameInvite", "ErrorSignedOutMenu",
                                 "OptionsPromptMenu", "HighPriorityErrorPromptMenu"})
            if (auto* prompt = menus != nullptr ? dynamic_cast<KyPromptMenu*>(menus->FindRegisteredMenu(name)) : nullptr)
                prompt->SetAnswerOnFirstTick(true);
        // The mission synopsis is continued by every user once it takes accepts.
        if (auto* synopsis = menus != nullptr ? dynamic_cast<KyMissionSynopsisMenu*>(
                                                    menus->FindRegisteredMenu(KyMissionSynopsisMenu::kMenuName))
                                              : nullptr;
            synopsis != nullptr && synopsis->GetElapsed() >= KyMissionSynopsisMenu::kAcceptDelay)
            for (int32_t user = 0; user < KyMissionSynopsisMenu::kSlotCount; ++user)
                synopsis->OnAcceptSelection(user);
        if (auto* story = menus != nullptr ? dynamic_cast<KyEndStoryMenu*>(
                                                 menus->FindRegisteredMenu(KyEndStoryMenu::kMenuName))
                                           : nullptr;
            story != nullptr && story->GetClock() >= KyEndStoryMenu::kAcceptDelay)
            for (int32_t user = 0; user < KyEndStoryMenu::kPanelCount; ++user)
                story->OnAcceptSelection(user);
        // The thanks-for-playing screen is confirmed by every user once it takes accepts.
        if (auto* thanks = menus != nullptr ? dynamic_cast<KyThanksForPlayingMenu*>(
                                                  menus->FindRegisteredMenu(KyThanksForPlayingMenu::kMenuName))
                                            : nullptr;
            thanks != nullptr && thanks->GetTimeShown() >= KyThanksForPlayingMenu::kConfirmDelay)
            for (int32_t user = 0; user < 4; ++user)
                thanks->OnAcceptSelection(user);
        // The metrics screen is continued by every user once it takes accepts.
        if (auto* metrics = menus != nullptr ? dynamic_cast<KyPostLevelMetricsMenu*>(
                                                   menus->FindRegisteredMenu(KyPostLevelMetricsMenu::kMenuName))
                                             : nullptr;
            metrics != nullptr && metrics->GetElapsed() >= KyPostLevelMetricsMenu::kAcceptDelay)
            for (int32_t user = 0; user < KyPostLevelMetricsMenu::kPanelCount; ++user)
                metrics->OnAcceptSelection(user);
        // Every user with a relic to choose takes the highlighted one.
        if (auto* relic = menus != nullptr ? dynamic_cast<KyChooseRelicMenu*>(
                                                 menus->FindRegisteredMenu(KyChooseRelicMenu::kMenuName))
                                           : nullptr;
            relic != nullptr && relic->IsActive())
            for (int32_t user = 0; user < KyChooseRelicMenu::kPanelCount; ++user)
                if (relic->GetPanel(user) != nullptr && relic->GetPanel(user)->GetUserIndex() >= 0)
                    relic->OnAcceptSelection(user);
        // A controller that went is taken as found again.
        if (auto* controller = menus != nullptr ? dynamic_cast<KyGameMenuEstablishController*>(
                                                      menus->FindRegisteredMenu("ErrorControllerRemovedMenu"))
                                                : nullptr)
            controller->SetCloseOnFirstTick(true);
        // The results screen is confirmed by every seated user as soon as it
        // waits (the first press finishes a running meter, the next readies).
        if (auto* results = menus != nullptr ? dynamic_cast<KyPostLevelV2Menu*>(
                                                   menus->FindRegisteredMenu("PostLevelV2Menu"))
                                             : nullptr;
            results != nullptr && menus->IsMenuActive("PostLevelV2Menu") && results->GetUserManager() != nullptr)
            for (int32_t user = 0; user < 4; ++user)
                if (results->GetUserManager()->GetActiveGameUser(user) != nullptr)
                    results->OnAcceptSelection(user);
    }
    bool RunTicksUntil(const std::function<bool()>& done, int maxTicks = 3000, float dt = 1.0f / 60.0f)
    {
        IKyClock* previous = KyTimer::GetClock();
        KyGameStartClock clock(previous->NowSeconds());
        KyTimer::SetClock(&clock);
        const uint32_t ticketWait = PlatformUtilNetworkDefs::GetTicketWaitLimitMs();
        PlatformUtilNetworkDefs::SetTicketWaitLimitMs(std::min(ticketWait, kTicketWaitMs));
        bool reached = done();
        for (int i = 0; i < maxTicks && !reached; ++i)
        {
            AnswerPromptsAtOnce();
            KyGameManager::OnTick(dt);
            m_creator->WaitUntilIdle();
            reached = done();
        }
        PlatformUtilNetworkDefs::SetTicketWaitLimitMs(ticketWait);
        KyTimer::SetClock(previous);
        return reached;
    }
    // The start-up state's step, -1 without one.
    static int32_t StartupStep()
    {
        KyGameManager* game = KyGameManager::PeekInstance();
        auto* state = game != nullptr ? static_cast<KyStartupGameState*>(game->FindGameState(KyGameStateNames::kStartup))
                                      : nullptr;
        return state != nullptr ? state->GetStep() : -1;
    }
    // Runs the start-up through its loading steps (to the menu registration).
    bool RunStartUpLoads()
    {
        return RunTicksUntil([] { return StartupStep() >= KyStartupGameState::kStepRegisterMenus; });
    }
    // Runs the start-up to the front end.
    // Until the front end stands: its first screens loaded by the contiguous
    // host, unless the front end goes on at once (to a level, to quit, to
    // another state) or waits for the last session to wind down.
    bool RunToFrontEnd()
    {
        return RunTicksUntil([] {
            KyGameManager* game = KyGameManager::PeekInstance();
            if (game == nullptr || !game->IsTopGameState(KyGameStateNames::kFrontEnd))
                return false;
            if (game->ShouldStartMissionAtFrontEnd() || game->ShouldQuitAtFrontEnd() || !game->IsNetworkSessionIdle() ||
                game->GetGameStates()->HasPendingTransitions())
                return true;
            KyMenuManager* menus = KyMenuManager::PeekInstance();
            const KyContiguousMenu* host = KyContiguousMenu::Find(menus);
            return host == nullptr || (menus->IsMenuActive("ContiguousMenu") && host->IsLoaded() && host->GetPendingCount() == 0);
        });
    }

    KyResourceManager m_resources;
    KyAsyncResourceCreator* m_creator = nullptr;

private:
    KyResourceManager* m_previousResources = nullptr;
    KyAsyncResourceCreator* m_previousCreator = nullptr;
    bool m_installed = false;
    float m_previousPixelToWorld = 1.0f;
    bool m_answerPrompts = true;
};
