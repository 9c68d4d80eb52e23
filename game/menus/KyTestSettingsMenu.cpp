/*
 * Runs the GPU timing in a state stack that exists from the menu's entry to its exit. OnEnter
 * chooses the timing state or the exit state from the stored preference, and Tick and Render hand
 * on to the stack. The timing state draws between timer marks in Render, while its Tick collects
 * the readings and steps through the levels; its OnExit logs the averages, stores the result and
 * restores the display mode. Once the exit state is on top, the menu's Tick has the menu removed.
 */
#include "game/menus/KyTestSettingsMenu.h"

#include <cstdint>

#include "engine/core/KyCallbackList.h"
#include "engine/core/KyDisplayChangeRequest.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTimer.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySmartPointer.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/render/PlatformGpuTimer.h"
#include "engine/render/PlatformRenderTarget.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/ui/KyMenuManager.h"
#include "game/components/KyStateStack_local.h"
#include "game/online/IKyGameFlow.h"
#include "game/profile/KyGameUserJoinMonitor_local.h"

namespace
{
constexpr const char* kClipName = "duvev";
constexpr uint32_t kLevelCount = 5;
// Which limit ends a level depends on the tick rate: at 60 ticks a second the 0.75 seconds are up
// after 45 ticks, while at 120 a second the 60 ticks are done in half a second.
constexpr uint32_t kTicksPerLevel = 60;
// A level's timing ends after its ticks or after this much real time,
// whichever comes first: a slow renderer (a software one draws a few frames a
// second) would otherwise hold the first start on this test for a minute.
constexpr double kSecondsPerLevel = 0.75;
constexpr uint32_t kDrawsPerFrame = 100;
constexpr int32_t kGpuTimer = 1;
constexpr float kScatterWidth = 1280.0f;
constexpr float kScatterHeight = 720.0f;

// Samples of a multisampling level; any other level counts as one.
uint32_t SampleCount(uint32_t level)
{
    // Needed for the log line only; CreateTarget hands the level itself to the render target, not
    // this count.
    switch (level)
    {
    case 1: return 2;
    case 2: return 4;
    case 3: return 8;
    case 4: return 16;
    default: return 1;
    }
}

KyRenderer* EngineRenderer()
{
    // Null when there is no engine, so callers have to check the result.
    KyEngine* engine = KyEngine::GetInstance();
    return engine != nullptr ? engine->GetRenderer() : nullptr;
}

// The display mode the engine runs in, as the game's own display changes
// build it: the window's kind from the system preferences that chose it, the
// back buffer, vertical sync and multisampling from the renderer.
KyDisplayChangeRequest CurrentDisplayMode(KyGamePreferencesManager* preferences, uint32_t& width, uint32_t& height)
{
    KyDisplayChangeRequest mode;
    // Both sizes stay 0 without a renderer, which CreateTarget takes as a reason to make no
    // target.
    width = 0;
    height = 0;
    KyEngine* engine = KyEngine::GetInstance();
    const KyRenderer* renderer = engine != nullptr ? engine->GetRenderer() : nullptr;
    if (preferences != nullptr)
    {
        const KySystemPreferences& system = preferences->GetSystemPreferences();
        // The flags are cleared only when preferences can fill them in again; otherwise the
        // request keeps its default flags. This must happen before the vertical sync flag is set
        // below.
        mode.m_flags = 0;
        mode.SetFlag(KyDisplayChangeRequest::kWindowMode, system.m_windowIsWindowMode != 0);
        mode.SetFlag(KyDisplayChangeRequest::kFullscreen, system.m_windowIsFullscreen != 0);
    }
    if (renderer != nullptr)
    {
        width = renderer->GetBackBufferWidth();
        height = renderer->GetBackBufferHeight();
        mode.SetFlag(KyDisplayChangeRequest::kVerticalSync, renderer->IsVerticalSyncEnabled());
        mode.m_refreshRate = int32_t(renderer->GetRefreshRate());
        mode.m_antialiasingMode = int32_t(renderer->GetAntialiasingKind());
        mode.m_antialiasingLevel = int32_t(renderer->GetAntialiasingLevel());
    }
    mode.m_width = int32_t(width);
    mode.m_height = int32_t(height);
    return mode;
}
}  // namespace

// --- States ----------------------------------------------------------------------

class KyTestSettingsMenu::BaseState : public KyBaseEmptyState
{
public:
    // The menu owns the stack that runs the states, so a plain pointer back to it is enough.
    explicit BaseState(KyTestSettingsMenu* menu) : m_menu(menu) {}

protected:
    KyTestSettingsMenu* m_menu;
};

class KyTestSettingsMenu::IdleState final : public BaseState
{
public:
    using BaseState::BaseState;
};

// Does no work of its own: being on top of the stack is the signal on which
// KyTestSettingsMenu::Tick removes the menu.
class KyTestSettingsMenu::ExitState final : public BaseState
{
public:
    using BaseState::BaseState;
};

// Times one multisampling level after another. Render makes the load and Tick counts it;
// m_currentLevel, m_tickCounter and m_levelStarted hold the place in the test. The device
// listeners can drop the target and make it again at any point in between.
class KyTestSettingsMenu::TestGpuState final : public BaseState
{
public:
    using BaseState::BaseState;

    void OnEnter(const char* previousState) override
    {
        (void)previousState;
        // While this is false CreateTarget does nothing, so a device event that arrives during the
        // set-up below cannot make a target too early.
        m_active = false;
        KyMovieClipHandle::NewMovieClip(m_clip, kClipName);
        // Kept so that ReleaseAll takes the listeners off the same renderer they were added to.
        m_renderer = EngineRenderer();
        if (m_renderer != nullptr)
        {
            m_renderer->GetDeviceLostListeners().Add(&OnDeviceInvalidated, this);
            m_renderer->GetDeviceRestoredListeners().Add(&OnDeviceRestored, this);
        }
        IKyGameFlow* game = m_menu->GetGame();
        // Also fills m_width and m_height, which stay fixed for the whole test, so the levels are
        // timed at one size.
        m_savedMode = CurrentDisplayMode(game != nullptr ? game->GetPreferencesManager() : nullptr, m_width, m_height);
        m_displayChanged = false;
        if (m_savedMode.IsVerticalSync())
        {
            // With vertical sync on, frames wait for the display. The request differs from the
            // saved mode in this one flag, and m_displayChanged notes that OnExit has something to
            // put back; with sync already off the display is left alone.
            KyDisplayChangeRequest unsynced = m_savedMode;
            unsynced.SetFlag(KyDisplayChangeRequest::kVerticalSync, false);
            if (KyEngine* engine = KyEngine::GetInstance())
            {
                engine->RequestDisplayChange(unsynced);
                m_displayChanged = true;
            }
        }
        for (uint32_t i = 0; i < kLevelCount; ++i)
            m_levels[i] = Level{i, 0, 0};
        m_levelCount = kLevelCount;
        m_currentLevel = 0;
        m_tickCounter = 0;
        m_active = true;
        // Has to follow m_active = true, or CreateTarget would return at once.
        CreateTarget(0);
        m_levelStarted = KyTimer::GetClock()->NowSeconds();
        m_menu->SetProgress(0.0f);
    }

    void Render(KyRenderer* renderer, KyRenderContext* context) override
    {
        // Without a target the timer is not started either, and Tick counts no measurement.
        if (m_target.Get() == nullptr || context == nullptr)
            return;
        PlatformGpuTimer* timer = renderer != nullptr ? renderer->GetSectionGpuTimer(kGpuTimer) : nullptr;
        if (timer != nullptr)
            timer->Begin(context);
        context->PushRenderTarget(m_target.Get(), true);
        KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
        if (KyMovieClipObject* clip = m_clip.Get())
            for (uint32_t i = 0; i < kDrawsPerFrame; ++i)
            {
                // One clip is moved and drawn again for each of the hundred draws. The scatter
                // area stays 1280 by 720 whatever the size of the target.
                const float x = random->RandUnit() * kScatterWidth;
                const float y = random->RandUnit() * kScatterHeight;
                clip->SetPosition(x, y);
                clip->Render(renderer, context);
            }
        context->PopRenderTarget();
        // The timer stops before the preview is drawn, so the reading covers the work on the
        // target and not the quad on screen.
        if (timer != nullptr)
            timer->End(context);

        // A small preview of the target on screen.
        const float bottom = 100.0f + (m_width > 0 ? 100.0f * float(m_height) / float(m_width) : 0.0f);
        const bool coloured = context->PushColorTransform(KyColorTransform::Identity(), true);
        context->SetTexture(0, m_target->GetTexture());
        // The preview is 100 wide and keeps the target's proportions: for 1920 by 1080 the bottom
        // is 100 + 56.25 = 156.25.
        context->DrawQuad({100.0f, 100.0f, 0.0f}, {200.0f, 100.0f, 0.0f}, {200.0f, bottom, 0.0f},
                          {100.0f, bottom, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f});
        // The texture is unbound because the target is drawn into again on the next frame, and
        // Direct3D does not allow a resource to be read as a texture and written as a target at
        // once.
        context->SetTexture(0, nullptr);
        if (coloured)
            context->PopColorTransform();
    }

    void Tick(float dt) override
    {
        (void)dt;
        // The index test matters after the last level: the change of state is queued, so Tick may
        // run again with m_currentLevel already at 5, past the end of m_levels.
        if (m_target.Get() != nullptr && m_currentLevel < m_levelCount)
        {
            Level& level = m_levels[m_currentLevel];
            ++level.m_measurements;
            const PlatformGpuTimer* timer = m_renderer != nullptr ? m_renderer->GetSectionGpuTimer(kGpuTimer) : nullptr;
            level.m_totalNanoseconds += timer != nullptr ? timer->GetElapsedNanoseconds() : 0;
        }
        const double now = KyTimer::GetClock()->NowSeconds();
        // The count goes up before the comparison, so the sixtieth tick ends the level. Time comes
        // from the real clock, not from dt.
        if (++m_tickCounter < kTicksPerLevel && now - m_levelStarted < kSecondsPerLevel)
        {
            ShowProgress(now);
            return;
        }
        m_tickCounter = 0;
        if (++m_currentLevel >= m_levelCount)
        {
            m_menu->SetProgress(1.0f);
            m_menu->ChangeState(kExitState);
            return;
        }
        // The old target is let go first; assigning the new one directly would keep both alive
        // while it is being made.
        m_target = nullptr;
        CreateTarget(m_currentLevel);
        // Uses the reading taken before CreateTarget, so making the target counts towards the new
        // level's time.
        m_levelStarted = now;
        ShowProgress(now);
    }

    void OnExit(const char* nextState) override
    {
        (void)nextState;
        // Only finished levels are logged: leaving during level 2 logs levels 1 and 0. The loop
        // tests before it decrements, so the unsigned index stops at 0 without wrapping round.
        const uint32_t measured = m_currentLevel < m_levelCount ? m_currentLevel : m_levelCount;
        for (uint32_t i = measured; i-- > 0;)
        {
            const Level& level = m_levels[i];
            // Nanoseconds to an average in milliseconds: 120,000,000 over 60 measurements gives
            // 2.0. A level without measurements gives 0 instead of a division by zero.
            const double milliseconds =
                level.m_measurements > 0 ? double(level.m_totalNanoseconds) / level.m_measurements / 1000000.0 : 0.0;
            KyLog(kLogStatus, g_logChannelDefault, "KyTestSettingsMenu::TestGpuState::OnExit",
                  "%ux%u %ux: %fms (%u samples)", m_width, m_height, SampleCount(level.m_multisampleLevel),
                  milliseconds, level.m_measurements);
        }
        IKyGameFlow* game = m_menu->GetGame();
        if (KyGamePreferencesManager* preferences = game != nullptr ? game->GetPreferencesManager() : nullptr)
        {
            // The value is no longer negative, so the next OnEnter goes straight to the exit
            // state. It is stored even if no level got a sample.
            preferences->GetSystemPreferences().m_gpuTestResult = 1;
            preferences->SaveSystemPreferences(true);
        }
        // Comes before the display request, so device events caused by the mode change no longer
        // reach this state.
        ReleaseAll();
        if (m_displayChanged)
        {
            if (KyEngine* engine = KyEngine::GetInstance())
                engine->RequestDisplayChange(m_savedMode);
            m_displayChanged = false;
        }
    }

    // The menu went during the test: nothing is logged or stored, so the
    // next start runs the test again.
    void OnDestroy() override { ReleaseAll(); }

private:
    // The levels done and the current one's share, by its ticks or its
    // real time, whichever is further on.
    void ShowProgress(double now)
    {
        const double byTicks = double(m_tickCounter) / double(kTicksPerLevel);
        const double byTime = (now - m_levelStarted) / kSecondsPerLevel;
        double share = byTicks > byTime ? byTicks : byTime;
        share = share < 0.0 ? 0.0 : share > 1.0 ? 1.0 : share;
        // Each level fills a fifth of the range. In level 2, after 30 ticks and 0.15 seconds, the
        // shares are 0.5 and 0.2, so the progress is (2 + 0.5) / 5 = 0.5.
        m_menu->SetProgress(float((double(m_currentLevel) + share) / double(m_levelCount)));
    }

    struct Level
    {
        uint32_t m_multisampleLevel = 0;
        uint32_t m_measurements = 0;
        // 64 bits because the sum can outgrow 32: 60 measurements of 80 ms are 4.8 billion
        // nanoseconds.
        uint64_t m_totalNanoseconds = 0;
    };

    void CreateTarget(uint32_t level)
    {
        if (!m_active)
            return;
        // A refused target (a multisampling level the device does not take)
        // leaves none, as does a run without a graphics device: the level
        // counts no measurements.
        if (PlatformDirectX::GetDevice() == nullptr || m_width == 0 || m_height == 0)
        {
            m_target = nullptr;
            return;
        }
        m_target = PlatformRenderTarget::Create(m_width, m_height, level, KyRenderTarget::ClearColor(), 1.0f, 0);
    }

    void ReleaseAll()
    {
        // May run twice, from OnExit and again from OnDestroy: m_renderer is null after the first
        // run, so the listeners are removed once. Each removal names the same function and object
        // as the matching Add.
        m_active = false;
        m_target = nullptr;
        m_clip.Release();
        if (m_renderer != nullptr)
        {
            m_renderer->GetDeviceLostListeners().Remove(&OnDeviceInvalidated, this);
            m_renderer->GetDeviceRestoredListeners().Remove(&OnDeviceRestored, this);
            m_renderer = nullptr;
        }
    }

    // The test goes on without a target: ticks and time still count, but no measurements are added
    // until the device is back.
    static void OnDeviceInvalidated(void* self) { static_cast<TestGpuState*>(self)->m_target = nullptr; }
    static void OnDeviceRestored(void* self)
    {
        auto* state = static_cast<TestGpuState*>(self);
        // Makes the target of the level under way again and keeps its measurements so far. Once
        // the last level is done, level 0 stands in to keep the number in range.
        state->CreateTarget(state->m_currentLevel < state->m_levelCount ? state->m_currentLevel : 0);
    }

    Level m_levels[kLevelCount];
    uint32_t m_levelCount = kLevelCount;
    uint32_t m_currentLevel = 0;
    bool m_displayChanged = false;
    bool m_active = false;
    uint32_t m_tickCounter = 0;
    double m_levelStarted = 0.0;  // real seconds (KyTimer's clock) when the current level began
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    KyMovieClipHandle m_clip;
    KySmartPointer<PlatformRenderTarget> m_target;
    KyDisplayChangeRequest m_savedMode;
    // The renderer whose device events the state listens to.
    KyRenderer* m_renderer = nullptr;
};

// --- The menu --------------------------------------------------------------------

KyTestSettingsMenu::KyTestSettingsMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, IKyGameFlow* game,
                                       KyMenuManager* menus)
    : KyMenuBase(users, link, 1280.0f, 720.0f), m_game(game), m_menus(menus)
{
}

// Defined here because the header only declares KyStateStack, and a unique_ptr needs the complete
// type to delete it.
KyTestSettingsMenu::~KyTestSettingsMenu() = default;

void KyTestSettingsMenu::OnEnter(const char* previousState)
{
    // The base keeps the framework's flags; the menu has no items of its own.
    KyMenuBase::OnEnter(previousState);
    m_progress = -1.0f;
    m_states = std::make_unique<KyStateStack>();
    m_states->AddState(kIdleState, new IdleState(this));
    m_states->AddState(kTestGpuState, new TestGpuState(this));
    m_states->AddState(kExitState, new ExitState(this));
    KyGamePreferencesManager* preferences = m_game != nullptr ? m_game->GetPreferencesManager() : nullptr;
    // A stored -1 starts the test, while 0 or above skips it. Without preferences the test is
    // skipped too, as there is nowhere to read or store its result.
    ChangeState(preferences != nullptr && preferences->GetSystemPreferences().m_gpuTestResult < 0 ? kTestGpuState
                                                                                                  : kExitState);
}

void KyTestSettingsMenu::Tick(float dt)
{
    if (m_states == nullptr)
        return;
    m_states->Update(dt);
    // The stack is checked again because Update runs state code, and OnExit and OnDestroy both
    // reset the stack.
    if (m_states != nullptr && m_states->IsTopState(kExitState) && m_menus != nullptr)
        m_menus->RemoveMenu(GetName() != nullptr ? GetName() : kMenuName);
}

void KyTestSettingsMenu::Render(KyRenderer* renderer, KyRenderContext* context)
{
    if (m_states != nullptr)
        m_states->Render(renderer, context);
}

void KyTestSettingsMenu::OnExit(const char* nextState)
{
    m_states.reset();
    m_progress = -1.0f;
    KyMenuBase::OnExit(nextState);
}

void KyTestSettingsMenu::OnDestroy()
{
    m_states.reset();
    m_progress = -1.0f;
}

void KyTestSettingsMenu::ChangeState(const char* name)
{
    if (m_states != nullptr)
        m_states->ChangeState(name);
}
