/*
 * Sets up the engine's managers, runs the frame loop on the game thread and takes the managers
 * down again. Run repeats RunFrame until a quit is requested, then calls EndRun. RunFrame hands
 * the last frame's duration to Update, which turns it into ticks according to the time step mode,
 * and then to Render, which blends by the time the ticks left over. The quit and busy marks are
 * guarded by s_quitLock, and drawing is done under s_renderLock.
 */
#include "engine/core/KyEngine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashObjectAllocator.h"
#include "engine/anim/KyFlashRuntimeParser.h"
#include "engine/anim/KyVxaPaletteResolver.h"
#include "engine/core/KyAssert.h"
#include "engine/core/KyJobThreadManager.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyConsoleLogger.h"
#include "engine/core/KyEngineParams.h"
#include "engine/core/KyLogManager.h"
#include "engine/core/KyMemoryBlock.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyStringUtils.h"
#include "engine/core/KyTimer.h"
#include "engine/core/KyUtilCompress.h"
#include "engine/input/KyGestureMgr.h"
#include "engine/input/KyMouseInputDevice.h"
#include "engine/input/KyRumbleManager.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/input/PlatformSerialPortUtils.h"
#include "engine/media/KyAudioManager.h"
#include "engine/media/KyProfiler.h"
#include "engine/media/KyVideoManager.h"
#include "engine/render/KyLayer.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderer.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/render/PlatformRenderer.h"
#include "engine/render/PlatformTextureLoader.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/KyInstanceMovieClipReferenceTable.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "engine/resource/KyLocalizationResourceReader.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/storage/KyStorageManager.h"
#include "engine/resource/KyTextureReferenceTable.h"
#include "engine/resource/KyVxaReferenceTable.h"

namespace
{
char g_commandLine[1024] = {0};

// Names of the engine heap's allocation tags 2 to 57.
const char* const kAllocationTagNames[] = {
    "Core_Global", "Core_FileSys", "Core_StartingLevel", "Core_Dictionary", "Core_Player",
    "Core_ConstantPool", "Core_Character", "Core_Character_Clone", "Core_ActScript",
    "Core_ActScript_Clone", "Core_ActScript_DefFunc", "Core_ActScript_NewObject",
    "Core_ActScript_SetFrameEndActions", "Core_MovieClip", "Core_Clip_Init", "Core_Clip_Clone",
    "Core_Clip_CharToFunc_InternalFlash", "Core_Clip_CharToFunc_Standard", "Core_Clip_CharToFunc_Custom1",
    "Core_Clip_CharToFunc_Custom2", "Core_Scene", "Core_Parser", "Core_Parser_InitPools",
    "Core_Parser_PreParse", "Core_Parser_Parser", "Core_Parser_Console_DefGraphic",
    "Core_Parser_Console_DefSound", "Core_Parser_StartSound", "Core_Parser_PlaceObject", "Core_Profiler",
    "Core_ObjectAllocator", "Core_Sound", "Core_PlatformRenderer", "Core_HeapRsrcPager_DefragMem",
    "Core_InternalFlash", "Core_LinearMap", "Core_Audio", "Core_StorageSystem", "Core_VideoMovie",
    "Core_VectorRender", "Core_FilePackage", "Core_Test1", "Core_Test2", "Core_Test3", "Core_Test4",
    "Core_Test5", "Core_Test6", "Core_Test7", "Core_Test8", "Core_Test9", "Core_Test10", "Core_Texture",
    "Core_Shader", "Core_Music", "Core_HighLevelSound", "Core_VxaMesh",
};
// Initialize_Eng walks the table with a literal 56, so a name added or removed here must change
// that loop too.
static_assert(sizeof(kAllocationTagNames) / sizeof(kAllocationTagNames[0]) == 56);

// Refresh pacing rounds each frame's dt to whole refresh periods, which is
// right only while presentation really waits for the display. A frame shorter
// than this share of a period did not wait (a quarter of slack covers timer
// jitter around a vertical blank)...
constexpr float kShortFrameShareOfPeriod = 0.75f;
// ...and this many short frames in a row (two seconds at 60 Hz, long enough
// that a burst after a stall does not count) turn the rounding off for good.
constexpr uint32_t kShortFramesBeforePacingStops = 120;
// A frame of the fixed step runs at most this many ticks; the time beyond
// them is dropped (and caught up by the game's catch-up shares).
constexpr uint32_t kMostFixedTicksAFrame = 2;

// The fixed ticks that `kept` seconds of accumulated time run in one frame.
uint32_t FixedTicksIn(float kept)
{
    // Works on its own copy of the time, so asking changes nothing. FixedTick and TicksForFrame
    // both count through here and therefore agree. Three and a half steps of time give 2 ticks,
    // because of the limit.
    uint32_t ticks = 0;
    while (kept >= KyEngine::kFixedStep && ticks < kMostFixedTicksAFrame)
    {
        kept -= KyEngine::kFixedStep;
        ++ticks;
    }
    return ticks;
}

// Loads the textures of animation files; exists while a device renderer does.
PlatformTextureLoader* s_animationTextureLoader = nullptr;

// Run by the animation pools just before they are freed: movie-clip handles
// still waiting for release would otherwise drop pooled clips afterwards.
void ReleasePendingClipHandles(void*) { KyMovieClipHandle::DisableDeferredRelease(); }

// The pools' second shutdown hook: calls the hook it is handed.
void CallPoolShutdownHook(void* hook)
{
    // The hook travels as a plain pointer and is cast back to its function type here; a null one
    // is skipped.
    if (hook != nullptr)
        reinterpret_cast<KyFlashObjectAllocator::ShutdownCallback>(hook)(nullptr);
}

template <class T>
void Destroy()
{
    KySingleton<T>::DestroyInstance();
}
}  // namespace

void KyEngine::CreateLocks()
{
    // An existing lock is kept, so a repeated call cannot replace a section that a thread is
    // holding.
    if (s_quitLock == nullptr)
        s_quitLock = new KyCriticalSection();
    if (s_renderLock == nullptr)
        s_renderLock = new KyCriticalSection();
}

struct KyEngine::Impl
{
    // Filled by the port scan at the end of Initialize_Eng.
    std::vector<std::pair<KyStringFixed<64>, KyStringFixed<64>>> m_serialPorts;
    // The engine's own copy of the folder list, so scanning does not depend on the caller's
    // parameters staying alive.
    std::vector<KyEngineParams::FolderPair> m_dataFolders;
};

KyEngine::KyEngine() : m_impl(new Impl())
{
    CreateLocks();
    KyResourceManager::GetInstance();
    KyLocalizationResourceReader::Install();
    KyAudioManager::GetInstance();
    KyVideoManager::GetInstance();
    KyConsoleLogger::GetShared();
    // From here until the mask is set again, the startup channel is the only one in it.
    KySingleton<KyLogManager>::GetInstance()->SetChannelMask(g_logChannelStartup.Bit());
}

KyEngine::~KyEngine()
{
    Destroy<KyVideoManager>();
    Destroy<KyAudioManager>();
    Destroy<KyResourceManager>();
    // Run creates the job manager and EndRun leaves it in place, so it ends here.
    if (m_jobSystem)
    {
        // The shared pointer is withdrawn before the shutdown, so that nobody picks up a manager
        // that is ending. The comparison leaves alone an instance that someone else has set since.
        if (KyJobThreadManager::PeekInstance() == m_jobSystem)
            KyJobThreadManager::SetInstance(nullptr);
        m_jobSystem->Shutdown();
        delete m_jobSystem;
        m_jobSystem = nullptr;
    }
    // Goes after the managers above and the job system, whose teardown may still log.
    Destroy<KyLogManager>();
    if (s_instance == this)
        s_instance = nullptr;
    delete m_impl;
    m_impl = nullptr;
}

void KyEngine::SetCommandLine(const char* text)
{
    KyStringUtils::CopyTruncate(g_commandLine, sizeof(g_commandLine), text ? text : "");
}

const char* KyEngine::GetCommandLine() { return g_commandLine; }

namespace
{
std::atomic<int> g_exitStatus{0};
}  // namespace

void KyEngine::SetExitStatus(int status) { g_exitStatus.store(status); }

int KyEngine::GetExitStatus() { return g_exitStatus.load(); }

void KyEngine::ApplyResourceFolders(const KyEngineParams& params)
{
    if (&params.m_dataFolders != &m_impl->m_dataFolders)
        m_impl->m_dataFolders = params.m_dataFolders;
    KyResourceManager* resources = KyResourceManager::GetInstance();
    // Emptying the resource list first makes a second call replace the earlier scan instead of
    // adding to it.
    resources->ClearResources();
    const std::vector<KyEngineParams::FolderPair>& folders = m_impl->m_dataFolders;
    const size_t count = folders.size();
    for (size_t i = 0; i < count; ++i)
    {
        // With several folders the first is scanned with flag 1 and the others with 0; a single
        // folder gets 0. Three folders therefore get 1, 0, 0.
        const uint32_t flags = (i == 0 && count > 1) ? 1u : 0u;
        resources->ScanForResources(folders[i].first.CStr(), folders[i].second.CStr(), flags);
    }
    // zlib's work buffers come from global allocation, which is the engine heap
    // in builds that enable it.
    KyUtilCompress::SetAllocator([](size_t bytes) { return ::operator new(bytes, std::nothrow); },
                                 [](void* pointer) { ::operator delete(pointer); });
}

bool KyEngine::Initialize_Eng(KyEngineParams& params)
{
    // Index 0 names tag 2 and index 55 names tag 57; tags 0 and 1 are not named here.
    for (int i = 0; i < 56; ++i)
        KyMemoryBlock::SetTagName(i + 2, kAllocationTagNames[i]);

    m_applicationId = params.m_applicationId;

    KyAsyncResourceCreator::GetInstance();
    m_timeStepMode = params.m_timeStepMode;

    // Read before the flag is rewritten below: when an earlier call fixed the view size, this call
    // leaves the size as it is.
    const bool wasFixed = (m_flags & kEngineGameViewFixed) != 0;
    uint32_t width, height;
    // Both sides must be given. A width of 1280 with a height of 0 falls back to the back buffer's
    // size for both.
    if (params.m_gameViewWidth != 0 && params.m_gameViewHeight != 0)
    {
        width = params.m_gameViewWidth;
        height = params.m_gameViewHeight;
        m_flags |= kEngineGameViewFixed;
    }
    else
    {
        width = params.m_backBufferWidth;
        height = params.m_backBufferHeight;
        m_flags &= ~kEngineGameViewFixed;
    }
    if (!wasFixed)
    {
        m_gameViewWidth = width;
        m_gameViewHeight = height;
        if (m_renderer)
            m_renderer->SetGameViewSize(width, height);
    }

    SetPixelsPerWorldUnit(params.m_pixelsPerWorldUnit);

    KyFlashMovieClipMgr::GetInstance();
    KyFlashObjectAllocator* pools = KyFlashObjectAllocator::GetInstance();
    pools->Init();
    pools->SetShutdownCallbacks(&ReleasePendingClipHandles, &CallPoolShutdownHook);
    // Switched on once the pools are initialised; EndRun switches it off again before it destroys
    // the movie-clip tables.
    KyMovieClipHandle::EnableDeferredRelease();
    // The cast gives null for a missing renderer or one of another kind, and then no texture
    // loader is installed.
    if (PlatformRenderer* device = dynamic_cast<PlatformRenderer*>(m_renderer))
    {
        delete s_animationTextureLoader;
        s_animationTextureLoader = new PlatformTextureLoader(device);
        KyFlashRuntimeParser::SetTextureLoader(s_animationTextureLoader);
    }
    KyTextureReferenceTable::GetInstance()->SetCapacity(params.m_textureTableCapacity);
    KyVxaReferenceTable::GetInstance()->SetCapacity(params.m_vxaMeshTableCapacity);
    KyVxaPaletteResolver::Install();
    KyMovieClipReferenceTable::GetInstance()->SetCapacity(params.m_movieClipTableCapacity);
    KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(params.m_instancedMovieClipTableCapacity);
    KyLog(kLogStatus, g_logChannelStartup, "KyEngine::Initialize_Eng", "allocated textures and movie clips");

    KyAudioManager* audio = KyAudioManager::GetInstance();
    audio->Initialize();
    if (params.m_audioOutputDevice.Length() > 0)
        audio->SetOutputDevice(params.m_audioOutputDevice.CStr());
    audio->SetMasterVolume(kDefaultMasterVolume);

    // Video is opened on the audio manager's output handle, so audio has to be initialised and its
    // device chosen before this line.
    KyVideoManager::GetInstance()->OpenPlatformVideo(audio->GetOutputHandle());

    KyScreenFontMgr::GetInstance();
    KyGestureMgr::GetInstance();
    PlatformInputDeviceManager::GetInstance();
    KyRumbleManager::GetInstance();
    if (s_services)
        s_services->CreateEngineServices();

    PlatformSerialPortUtils::ScanSerialPortsBlocking(m_impl->m_serialPorts);
    return true;
}

void KyEngine::RequestQuit()
{
    {
        // The inner scope releases the lock before OnQuitRequested runs. A handler that waits for
        // another thread would otherwise block for ever if that thread were calling
        // IsQuitRequested.
        KyScopedLock lock(s_quitLock);
        m_quitRequested = 1;
    }
    OnQuitRequested();
}

bool KyEngine::IsQuitRequested()
{
    KyScopedLock lock(s_quitLock);
    return m_quitRequested != 0;
}

void KyEngine::SetDeviceBusy(bool busy)
{
    KyScopedLock lock(s_quitLock);
    m_deviceBusy = busy ? 1 : 0;
}

bool KyEngine::IsDeviceBusy()
{
    KyScopedLock lock(s_quitLock);
    return m_deviceBusy != 0;
}

void KyEngine::SetInactive(bool inactive)
{
    // Listeners hear only of a change, not of a repeated call with the same value. They run before
    // m_flags is written, so the flag still shows the old state to them.
    if (inactive != IsInactive())
    {
        if (inactive)
            m_deactivatedListeners.Invoke();
        else
            m_activatedListeners.Invoke();
    }
    if (inactive)
        m_flags |= kEngineInactive;
    else
        m_flags &= ~kEngineInactive;
}

void KyEngine::SetRenderOnGameThread(bool enabled)
{
    if (enabled)
        m_flags |= kEngineRenderOnGameThread;
    else
        m_flags &= ~kEngineRenderOnGameThread;
}

void KyEngine::GetWindowRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height)
{
    x = -1;
    y = -1;
    width = 0;
    height = 0;
}

bool KyEngine::IsFrameRateLockedToRefresh()
{
    if ((m_flags & kEngineRefreshPacingAllowed) == 0 || (m_flags & kEngineInactive) != 0)
        return false;
    if (IsDeviceBusy() || m_renderer == nullptr)
        return false;
    // The refresh rate must be known, because Update divides by it whenever this function answers
    // true.
    return m_renderer->IsVerticalSyncEnabled() && m_renderer->IsActive() && m_renderer->HasRefreshRate();
}

void KyEngine::Run()
{
    // Must come first: RunFrame, Update, Tick and EndRun all assert that they run on the game
    // thread.
    KyGameThread::SetCurrent();
    // The job manager serves the world layers' ticks (KyLayer): it is the
    // instance they ask for from here to the end of the run.
    m_jobSystem = new KyJobThreadManager();
    // A negative setting is passed as -1; any other has one added, so 0 asks for 1 and 3 asks for
    // 4.
    m_jobSystem->Initialize(s_jobWorkers < 0 ? -1 : s_jobWorkers + 1);
    KyJobThreadManager::SetInstance(m_jobSystem);
    KyLog(kLogStatus, g_logChannelStartup, "KyEngine::Run", "job workers: %d", m_jobSystem->GetWorkerCount());
    if (s_initCallback)
        s_initCallback();
    OnStarted();

    // No frame has been measured yet, so the first one is given one animation step.
    float dt = kAnimationStep;
    while (!IsQuitRequested())
    {
        if (!RunFrame(dt))
            break;
    }
    KyLog(kLogStatus, g_logChannelStartup, "KyEngine::Run", "the frame loop ended after %llu frames",
          static_cast<unsigned long long>(m_frameCount));
    if (m_drawKeptFramesOnly)
        KyLog(kLogStatus, g_logChannelStartup, "KyEngine::Run",
              "frames drawn: %llu of %llu (the kept ones and those asked for)",
              static_cast<unsigned long long>(m_drawnFrameCount), static_cast<unsigned long long>(m_frameCount));
    KyLog(kLogStatus, g_logChannelStartup, "KyEngine::Run",
          "the world layers' ticks: %llu, %llu of them in slices; jobs run on the workers: %llu",
          static_cast<unsigned long long>(KyLayer::GetSplitTickCount()),
          static_cast<unsigned long long>(KyLayer::GetSliceTickCount()),
          static_cast<unsigned long long>(KyJobThreadManager::GetJobsRunOnWorkers()));
    // Runs before the thread mark is cleared, since EndRun asserts the game thread.
    EndRun();
    KyGameThread::Clear();
}

bool KyEngine::RunFrame(float& dt)
{
    KY_ASSERT_GAME_THREAD();
    IKyClock* clock = KyTimer::GetClock();
    const double frameStart = clock->NowSeconds();
    const double workStart = frameStart;

    MessagePump();
    // A quit that arrives with the messages ends the run before any update, and this frame is not
    // counted.
    if (IsQuitRequested())
        return false;

    KyProfiler::BeginFrame();
    Update(dt);
    // The query is asked every frame, also one kept anyway: it counts them.
    const bool asked = m_drawKeptFramesOnly && m_frameDrawQuery != nullptr && m_frameDrawQuery();
    // Drawing needs the game thread flag in every case. When only kept frames are drawn, it also
    // takes a remaining kept frame or a yes from the query.
    if ((m_flags & kEngineRenderOnGameThread) != 0 && (!m_drawKeptFramesOnly || m_framesToKeep != 0 || asked))
    {
        Render(dt);
        ++m_drawnFrameCount;
    }
    if (m_framesToKeep != 0)
        --m_framesToKeep;

    const double work = clock->NowSeconds() - workStart;
    const bool locked = IsFrameRateLockedToRefresh();
    // An explicit cap wins. Without one, a frame locked to the refresh gets no cap, as
    // presentation already waits for the display, and any other frame uses the unpaced rate.
    const uint32_t cap = m_frameRateCap != 0 ? m_frameRateCap : locked ? 0 : GetUnpacedFrameRate();
    // With a cap of 60 and 5 ms of work, the sleep lasts until about 16.7 ms after the frame's
    // start. Work that took longer than the cap allows is not followed by a timed sleep.
    if (cap != 0 && work < 1.0 / cap)
    {
        // To the frame's end on the clock, also when less than a millisecond
        // is left (a cap above 1000 frames a second).
        clock->SleepUntil(workStart + 1.0 / cap);
    }
    else if (!locked)
    {
        clock->SleepMs(0);
    }

    KyProfiler::EndFrame();
    // The measured time includes the sleep, so it is the whole length of the frame. With the fixed
    // frame step the clock is ignored and the run advances by the same amount each frame.
    dt = m_fixedFrameStep ? kFixedStep : float(clock->NowSeconds() - frameStart);

    ++m_frameCount;
    // With a limit of 100, the hundredth frame is completed and asks to quit; the loop condition
    // in Run then ends the run.
    if (m_frameLimit != 0 && m_frameCount >= m_frameLimit)
        RequestQuit();
    return true;
}

void KyEngine::KeepFrames(uint32_t count)
{
    KY_ASSERT_GAME_THREAD();
    // Overlapping requests do not add up: asking for 2 while 3 remain leaves 3.
    m_framesToKeep = std::max(m_framesToKeep, count);
}

void KyEngine::Update(float dt)
{
    KY_ASSERT_GAME_THREAD();
    // Stored before rounding and clamping, so it keeps the duration the caller passed in.
    m_lastFrameDt = dt;

    if (IsFrameRateLockedToRefresh())
    {
        const float period = 1.0f / float(m_renderer->GetRefreshRate());
        // At 60 Hz a period is about 16.7 ms, so a frame below 12.5 ms counts as short; one longer
        // frame starts the count again.
        if (dt < kShortFrameShareOfPeriod * period)
        {
            ++m_shortFrameCount;
            if (m_shortFrameCount >= kShortFramesBeforePacingStops)
            {
                KyLog(kLogWarning, g_logChannelDefault, "KyEngine::Update", "Not rounding to refresh rate!");
                // Clearing the flag also makes IsFrameRateLockedToRefresh answer false in
                // RunFrame, so the unpaced frame rate applies there from now on unless a cap is
                // set.
                m_flags &= ~kEngineRefreshPacingAllowed;
            }
        }
        else
        {
            m_shortFrameCount = 0;
        }
        // Rounds to the nearest whole number of periods, but never below one. At 60 Hz, 30 ms is
        // 1.8 periods and becomes 2, or 33.3 ms; 4 ms becomes one full period.
        const float steps = std::floor(dt / period + 0.5f);
        dt = (steps > 1.0f ? steps : 1.0f) * period;
    }

    // The part of a millisecond that cannot be counted is carried over, so the total does not fall
    // behind. A dt of 16.7 ms counts 16 and carries 0.7; the next one makes 17.4 and counts 17.
    const float t = dt + m_millisecondCarry;
    const int64_t ms = int64_t(t * 1000.0f);
    m_totalMilliseconds += uint64_t(ms);
    m_millisecondCarry = t - float(ms) / 1000.0f;

    if (m_timeStepMode == 0)
    {
        // Limits the variable step on both sides: after a stall of two seconds the game advances
        // by 0.1 s only.
        if (dt < 1.0f / 240.0f)
            dt = 1.0f / 240.0f;
        else if (dt > 0.1f)
            dt = 0.1f;
    }

    // The managers are updated once a frame, ahead of the ticks, however many ticks the mode then
    // runs.
    KyAudioManager::GetInstance()->Update(dt);
    KyVideoManager::GetInstance()->Update(dt);
    KyGestureMgr::GetInstance()->Update(dt);
    KyRumbleManager::GetInstance()->Update(dt);
    PlatformInputDeviceManager::GetInstance()->Update(dt);
    if (s_services)
        s_services->UpdatePlatformUsers(dt);
    KyAsyncResourceCreator::GetInstance()->Update(dt);
    if (KyStorageManager* storage = KyStorageManager::GetInstance())
        storage->Update(dt);
    if (s_services)
        s_services->RunOnlineCallbacks();

    const int32_t mode = ActiveTimeStepMode();
    switch (mode)
    {
    case 0:
        m_droppedSteps = 0;
        m_catchUpShare = 0;
        m_animationPhase += dt;
        if (m_animationPhase >= kAnimationStep)
        {
            // Clips advance at most once a frame in this mode. A phase of 2.6 steps is cut to one
            // full step, and the time beyond that is dropped.
            m_animationPhase = std::clamp(m_animationPhase - kAnimationStep, 0.0f, kAnimationStep);
            KyMovieClipObject::SetClipStepAdvance();
        }
        Tick(dt);
        break;
    case 1:
        FixedTick(dt);
        break;
    case 2:
    {
        m_droppedSteps = 0;
        m_catchUpShare = 0;
        IKyClock* clock = KyTimer::GetClock();
        const double start = clock->NowSeconds();
        // Runs fixed ticks back to back for a tenth of a second of real time, whatever dt was; the
        // test at the end guarantees at least one tick.
        do
        {
            // Clips advance on every second tick, here and in FixedTick, which share the parity
            // counter.
            if (++m_tickParity >= 2)
            {
                KyMovieClipObject::SetClipStepAdvance();
                m_tickParity = 0;
            }
            Tick(kFixedStep);
        } while (clock->NowSeconds() - start <= 0.1);
        break;
    }
    case 3:
        // Feeds in an eighth of the time: a frame of 16 ms adds 2 ms to the accumulator. The ticks
        // keep their full step and simply come less often.
        FixedTick(dt * 0.125f);
        break;
    default:
        break;
    }
}

void KyEngine::FixedTick(float dt)
{
    KY_ASSERT_GAME_THREAD();
    const float h = kFixedStep;
    m_accumulator += dt;
    // Takes over the steps the previous frame dropped and starts a new count for this one.
    uint32_t d = m_droppedSteps;
    m_ticksThisFrame = 0;
    m_droppedSteps = 0;
    uint32_t n = 2;

    // Settled before the loop, which subtracts one step per tick just as the count did.
    const uint32_t ticks = FixedTicksIn(m_accumulator);
    while (m_ticksThisFrame < ticks)
    {
        uint32_t share;
        if (d == 0)
        {
            share = 0;
        }
        else if (n > 1)
        {
            // Divides the dropped steps over the possible ticks, rounding up so that the earlier
            // tick takes more. Five dropped steps give 3 to the first tick; the second takes the
            // remaining 2 in the branch below.
            share = (d + n - 1) / n;
            d -= share;
            --n;
        }
        else
        {
            share = d;
            d = 0;
            n = 0;
        }
        // Set before the tick runs, so the share is in place for the code called from it.
        m_catchUpShare = share;

        if (++m_tickParity >= 2)
        {
            KyMovieClipObject::SetClipStepAdvance();
            m_tickParity = 0;
        }

        Tick(h);
        ++m_ticksThisFrame;
        m_accumulator -= h;
    }
    // Whole steps can remain only when the tick limit was reached. With 4.5 steps of time, two
    // run, two are counted as dropped and half a step stays, so the accumulator ends below one
    // step.
    if (ticks == kMostFixedTicksAFrame)
    {
        while (m_accumulator >= h)
        {
            m_accumulator -= h;
            ++m_droppedSteps;
        }
    }

    // Rebuilds the phase from the ticks since the last clip advance plus the unused time: parity 1
    // and half a step left give 1.5 steps. The clamp keeps the blend factor in RenderWith between
    // 0 and 1.
    m_animationPhase = std::clamp(float(m_tickParity) * h + m_accumulator, 0.0f, kAnimationStep);
}

uint32_t KyEngine::TicksForFrame(float dt) const
{
    // Predicts the tick count without touching the accumulator; dt must be the value that Update
    // would hand to the switch, after its rounding.
    const int32_t mode = ActiveTimeStepMode();
    if (mode == 1)
        return FixedTicksIn(m_accumulator + dt);
    if (mode == 3)
        return FixedTicksIn(m_accumulator + dt * 0.125f);
    return 1;
}

void KyEngine::Tick(float dt)
{
    KY_ASSERT_GAME_THREAD();
    // The clock values are taken before the callback, so the game code in it sees the time of its
    // own tick.
    const double seconds = KyTimer::GetSecondsSinceStart();
    m_secondsSinceStart = uint64_t(seconds);
    m_millisecondsSinceStart = uint64_t(seconds * 1000.0);
    if (s_tickCallback)
        s_tickCallback(dt);
    PlatformInputDeviceManager::GetInstance()->EndTick();
    // Ends the clip advance that was requested before this tick, so a following tick does not move
    // the clips again unless it asks anew.
    KyMovieClipObject::SetClipStepNone();
}

void KyEngine::Render(float dt) { RenderWith(s_renderCallback, dt); }

void KyEngine::RenderFirstFrame()
{
    if (s_firstFrameCallback != nullptr)
        RenderWith(s_firstFrameCallback, kFixedStep);
}

void KyEngine::RenderWith(RenderCallback callback, float dt)
{
    // Nothing is drawn and no callback is called while the device is busy or missing.
    if (IsDeviceBusy() || m_renderer == nullptr)
        return;

    KyScopedLock lock(s_renderLock);
    // A factor of 1 stands for the newest state and is used when interpolation is off. With it on,
    // an accumulator holding half a step gives 0.5.
    float tickFactor = 1.0f;
    float animationFactor = 1.0f;
    if (m_interpolation)
    {
        tickFactor = m_accumulator / kFixedStep;
        animationFactor = m_animationPhase / kAnimationStep;
    }
    m_renderer->BeginFrame(dt, tickFactor, animationFactor);
    if (callback)
        callback(m_renderer, dt);
    // Overlays come after the callback so that they lie on top of its picture, and before EndFrame
    // closes the frame.
    PlatformInputDeviceManager::GetInstance()->DrawOverlays(m_renderer, m_renderer->GetRenderContext());
    m_renderer->EndFrame(dt);
    m_lastRenderTime = m_renderer->GetPresentDuration();
}

void KyEngine::EndRun()
{
    KY_ASSERT_GAME_THREAD();
    // The game's own shutdown goes first, while the managers and tables destroyed below still
    // exist.
    if (s_shutdownCallback)
        s_shutdownCallback();
    // Peeking avoids creating an instance just to end it.
    if (KyMouseInputDevice* mouse = KyMouseInputDevice::PeekInstance())
        mouse->ReleaseCursorClip();
    if (KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance())
        creator->WaitUntilIdle();
    KyMovieClipHandle::DisableDeferredRelease();
    // The parser lets go of the loader before it is deleted, so that it does not keep a dangling
    // pointer.
    KyFlashRuntimeParser::SetTextureLoader(nullptr);
    delete s_animationTextureLoader;
    s_animationTextureLoader = nullptr;
    Destroy<KyGestureMgr>();
    Destroy<KyScreenFontMgr>();
    Destroy<KyLocalizationManager>();
    Destroy<KyTextureReferenceTable>();
    KyVxaPaletteResolver::Uninstall();
    Destroy<KyVxaReferenceTable>();
    Destroy<KyInstanceMovieClipReferenceTable>();
    Destroy<KyMovieClipReferenceTable>();
    Destroy<KyFlashMovieClipMgr>();
    Destroy<KyRandNonDetNumManager>();
    Destroy<KyRandNumManager>();
    Destroy<KyAsyncResourceCreator>();
}

void KyEngine::Shutdown()
{
    // Covers managers that EndRun leaves standing. Video goes before audio, as it was opened on
    // the audio output handle.
    Destroy<KyVideoManager>();
    Destroy<KyAudioManager>();
    Destroy<KyResourceManager>();
    Destroy<KyRumbleManager>();
    Destroy<PlatformInputDeviceManager>();
    if (s_services)
        s_services->DestroyEngineServices();
}
