#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "app/KyGame.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyEngineHeap.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/input/hid/PlatformHidDeviceManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyStateStackPairs.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/actors/KyHealthComponent.h"
#include "game/data/KyLevelModifierDataManager.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyRunMissionGameState.h"
#include "game/level/KyLevelManager.h"
#include "game/objective/KyGameObjectiveInstance.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/online/KyGameServices.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyPlayerCharacterQueries.h"
#include "tests/app/KyGameProcessSupport.h"
#include "tests/app/KyGameScriptRun.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KY_STEADY_FRAME_PROBE 1
// The sanitizer runtime's hook interface (GCC installs no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocate)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
extern "C" void __sanitizer_print_stack_trace();
#endif

namespace
{
// Every heap allocation of the process, on any thread, while counting is on.
// Sanitizer builds watch them through the sanitizer allocator's hooks (with
// KY_STEADY_FRAME_STACKS set in the environment each counted allocation
// prints its stack, to find the caller); builds in which the engine heap
// serves global new read the heap's count of the requests it served, on
// every thread. Elsewhere the test skips.
struct SteadyFrameAllocations
{
    static inline std::atomic<bool> s_counting{false};
    static inline std::atomic<uint64_t> s_count{0};
    static inline std::atomic<uint64_t> s_bytes{0};
    [[maybe_unused]] static inline bool s_printStacks = false;
    static inline KyEngineHeap* s_heap = nullptr;
    static inline uint64_t s_heapCountAtStart = 0;

    static void OnAllocate(const volatile void*, size_t size)
    {
        if (!s_counting.load(std::memory_order_relaxed))
            return;
        s_count.fetch_add(1, std::memory_order_relaxed);
        s_bytes.fetch_add(size, std::memory_order_relaxed);
#if defined(KY_STEADY_FRAME_PROBE)
        if (s_printStacks)
        {
            std::fprintf(stderr, "allocation of %zu bytes during a steady frame:\n", size);
            __sanitizer_print_stack_trace();
        }
#endif
    }
    static void OnFree(const volatile void*) {}

    // The process-wide engine heap when global new is served from it.
    static KyEngineHeap* HeapServingNew()
    {
        void* probe = ::operator new(1);
        KyEngineHeap* heap = KyEngineHeap::PeekInstance();
        const bool served = heap != nullptr && heap->Owns(probe);
        ::operator delete(probe);
        return served ? heap : nullptr;
    }

    static bool Install()
    {
#if defined(KY_STEADY_FRAME_PROBE)
        s_printStacks = getenv("KY_STEADY_FRAME_STACKS") != nullptr;
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&OnAllocate, &OnFree) != 0;
        return installed;
#else
        s_heap = HeapServingNew();
        return s_heap != nullptr;
#endif
    }

    // Neither allocates.
    static void Start()
    {
        s_count = 0;
        s_bytes = 0;
        if (s_heap != nullptr)
            s_heapCountAtStart = s_heap->GetAllocationCount();
        s_counting = true;
    }
    static void Stop()
    {
        if (!s_counting.exchange(false))
            return;
        if (s_heap != nullptr)
            s_count = s_heap->GetAllocationCount() - s_heapCountAtStart;
    }
};

void SteadyFrameSleep()
{
    const timespec pause = {0, 1000000};  // 1 ms
    nanosleep(&pause, nullptr);
}

// The frames the running engine has finished; 0 before it exists and after it is gone.
uint64_t SteadyFrameCount()
{
    const KyEngine* engine = KyEngine::GetInstance();
    return engine != nullptr ? engine->GetFrameCount() : 0;
}

// Whether the start-up's one-time work that waits for game time is behind:
// the pad manager's first device scan runs after some seconds of play (and
// the system's device enumeration allocates).
bool SteadyFrameStartUpDone()
{
    const PlatformInputDeviceManager* input = PlatformInputDeviceManager::PeekInstance();
    const PlatformHidDeviceManager* pads = input != nullptr ? input->GetHidDeviceManager() : nullptr;
    return pads == nullptr || pads->GetElapsed() > PlatformHidDeviceManager::kInitialScanDelay + 1.0f;
}
}  // namespace

// The game on its own data, headless: after a warm-up (1,000 frames and the
// start-up's delayed device scan), a run of frames of steady play allocates
// nothing on any thread (the game thread, the mixer, the workers).
// Allocations per frame cost a lock of the heap and scatter objects; steady
// play keeps its buffers.
TEST(KyGameSteadyFrameTest, SteadyHeadlessFramesAllocateNothing)
{
    if (!SteadyFrameAllocations::Install())
        GTEST_SKIP() << "only sanitizer builds and builds with the engine heap can watch every allocation";

    constexpr uint64_t kWarmUpFrames = 1000;
    constexpr uint64_t kCountedFrames = 1000;
    // A cap only: the watcher ends the run once it has counted.
    constexpr uint64_t kFrames = 50000;

    char pattern[] = "/tmp/ky_steady_frames_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    KyGameProcessSupport::PresetAfterFirstStart(folder);

    KyAppOptions options;
    options.m_headless = true;
    options.m_quiet = true;
    options.m_frameLimit = kFrames;
    options.m_userFolder = folder;
    options.m_dataFolder = std::string(KY_SOURCE_DIR) + "/data";
    KySingleton<KyLogManager>::GetInstance()->SetLevelEnabled(kLogStatus, false);

    // Watches the frame count from outside the game: counts from the end of
    // the warm-up for kCountedFrames frames. It allocates nothing while it counts.
    uint64_t firstFrame = 0;
    uint64_t lastFrame = 0;
    std::atomic<bool> ended{false};
    std::thread watcher([&] {
        while (SteadyFrameCount() < kWarmUpFrames || !SteadyFrameStartUpDone())
        {
            if (ended)
                return;
            SteadyFrameSleep();
        }
        firstFrame = SteadyFrameCount();
        SteadyFrameAllocations::Start();
        while (SteadyFrameCount() < firstFrame + kCountedFrames && !ended)
            SteadyFrameSleep();
        SteadyFrameAllocations::Stop();
        lastFrame = SteadyFrameCount();
        if (KyEngine* engine = KyEngine::GetInstance(); engine != nullptr && !ended)
            engine->RequestQuit();
    });
    EXPECT_EQ(KyGame::Main("--headless", options), 0);
    ended = true;
    watcher.join();
    SteadyFrameAllocations::Stop();
    KySingleton<KyLogManager>::GetInstance()->SetLevelEnabled(kLogStatus, true);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);

    ASSERT_GE(lastFrame, firstFrame + kCountedFrames) << "the run ended before the counted frames";
    EXPECT_EQ(SteadyFrameAllocations::s_count.load(), 0u)
        << "over frames " << firstFrame << "-" << lastFrame << " (" << SteadyFrameAllocations::s_bytes.load()
        << " bytes where the sanitizer's hooks count them)";
}

namespace
{
// The city fought by one keyboard player: the route of the shop run's script
// into the level (up to the level's own screen after its opening pages),
// then loops of turning right and left where the player landed, shooting in
// bursts each way, with a jump between them, while the director's agents
// come and shoot back.
std::string SteadyFightScript(int loops)
{
    std::istringstream route(KyGameScriptRun::ShippedScript("city_shop_one_player.script.txt"));
    std::ostringstream script;
    std::string line;
    bool inLevel = false;
    while (!inLevel && std::getline(route, line))
    {
        script << line << '\n';
        inLevel = line.rfind("wait EmptyLowMenu", 0) == 0;
    }
    if (!inLevel)
        return std::string();
    for (int loop = 0; loop < loops; ++loop)
    {
        for (const char* way : {"right", "left"})
        {
            script << "press keyboard " << way << " 3\n";
            for (int burst = 0; burst < 10; ++burst)
                script << "press keyboard shoot 4\nidle 5\n";
            script << "idle 20\n";
        }
        script << "press keyboard jump 4\n";
    }
    return script.str();
}

// The level's director, or null outside a running level.
KyAiDirectorComponent* SteadyFightDirector()
{
    const KyGameManager* game = KyGameManager::PeekInstance();
    auto* mission = game != nullptr
                        ? static_cast<KyRunMissionGameState*>(game->FindGameState(KyGameStateNames::kRunMission))
                        : nullptr;
    KyLevelManager* level = mission != nullptr ? mission->GetLevelManager() : nullptr;
    KyEntity* util = level != nullptr ? level->GetUtilEntity() : nullptr;
    return util != nullptr ? util->GetComponent<KyAiDirectorComponent>() : nullptr;
}

// What the level's objectives stand at: the current one and how it went.
struct SteadyObjectiveMark
{
    const void* m_objective = nullptr;
    int32_t m_result = 0;
    int32_t m_completed = 0;
    bool operator!=(const SteadyObjectiveMark& other) const
    {
        return m_objective != other.m_objective || m_result != other.m_result || m_completed != other.m_completed;
    }
};

SteadyObjectiveMark SteadyObjectives()
{
    SteadyObjectiveMark mark;
    if (const KyGameObjectiveManager* objectives = KyGameServices::Get().m_objectiveManager)
    {
        const KyGameObjectiveInstance* current = objectives->GetCurrentObjective();
        mark.m_objective = current;
        mark.m_result = current != nullptr ? current->GetResult() : 0;
        mark.m_completed = objectives->GetObjectivesCompleted();
    }
    return mark;
}

// On the game thread, once a frame: keeps the player alive (the agents' fire
// would otherwise end the level within a minute, and a death and revive are
// not steady play) and counts the allocations of kCountedFrames frames. An
// objective that ends or begins is no steady frame either (the profiles take
// the objective's count and are saved, a new objective sets up its world):
// counted frames that meet one are dropped, and the count starts again
// kSettleFrames after it. The
// warm-up lasts kWarmUpFrames frames of play in the level (the frames while
// the level waits, behind its opening pages, are not counted: its world does
// not move then) and until the director's register has once been full (its
// hard maximum of agents) kSettleFrames before: the counted frames then hold
// no larger crowd than one already met, whenever the spawns land.
struct SteadyFight
{
    static constexpr uint64_t kWarmUpFrames = 3000;
    static constexpr uint64_t kSettleFrames = 600;
    static constexpr uint64_t kCountedFrames = 1000;
    static inline uint64_t s_framesInLevel = 0;
    static inline uint64_t s_fullAt = 0;
    static inline uint64_t s_countFrom = 0;
    static inline uint64_t s_counted = 0;
    static inline uint64_t s_objectiveChangedAt = 0;
    static inline uint64_t s_countsDropped = 0;
    static inline bool s_quitRequested = false;
    static inline bool s_roomier = false;
    static inline SteadyObjectiveMark s_objectives;

    static void Reset()
    {
        s_framesInLevel = 0;
        s_fullAt = 0;
        s_countFrom = 0;
        s_counted = 0;
        s_objectiveChangedAt = 0;
        s_countsDropped = 0;
        s_quitRequested = false;
        s_roomier = false;
        s_objectives = SteadyObjectiveMark();
    }

    static void OnFrame(double)
    {
        KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
        if (player == nullptr)
            return;
        if (auto* health = player->GetComponent<KyHealthComponent>())
            if (health->GetHealth() < health->GetMaxHealth())
                health->SetHealth(health->GetMaxHealth());
        const auto* game = dynamic_cast<const KyGameManager*>(IKyGameFlow::Peek());
        if (game != nullptr && game->IsGamePaused())
            return;
        ++s_framesInLevel;
        if (const SteadyObjectiveMark objectives = SteadyObjectives(); objectives != s_objectives)
        {
            s_objectives = objectives;
            s_objectiveChangedAt = s_framesInLevel;
            if (s_countFrom != 0 && s_counted < kCountedFrames)
            {
                SteadyFrameAllocations::Stop();
                s_countFrom = 0;
                s_counted = 0;
                ++s_countsDropped;
            }
        }
        // The street's slots keep a crowd a person can fight; the steady
        // frames are counted with the register full, ten more slots given.
        if (!s_roomier)
            if (KyAiDirectorComponent* director = SteadyFightDirector())
            {
                KyLevelModifier roomier;
                roomier.statId = KyHash::Compute("modifysoftmaxenemycount");
                roomier.amountValue.i = 10;
                director->HandleApplyLevelModifierMessage(&roomier, true);
                s_roomier = true;
            }
        if (s_fullAt == 0)
            if (const KyAiDirectorComponent* director = SteadyFightDirector())
                if (int32_t(director->GetActiveEnemies().size()) >= director->GetHardMaximum())
                    s_fullAt = s_framesInLevel;
        if (s_countFrom == 0 && s_fullAt != 0 && s_framesInLevel >= kWarmUpFrames &&
            s_framesInLevel >= s_fullAt + kSettleFrames && s_framesInLevel >= s_objectiveChangedAt + kSettleFrames)
        {
            s_countFrom = s_framesInLevel;
            SteadyFrameAllocations::Start();
        }
        else if (s_countFrom != 0 && s_framesInLevel == s_countFrom + kCountedFrames)
            SteadyFrameAllocations::Stop();
        if (s_countFrom != 0 && s_framesInLevel > s_countFrom && s_framesInLevel <= s_countFrom + kCountedFrames)
            ++s_counted;
        // Counted: the rest of the fight's script is not needed.
        if (s_counted == kCountedFrames && !s_quitRequested)
            if (KyEngine* engine = KyEngine::GetInstance())
            {
                engine->RequestQuit();
                s_quitRequested = true;
            }
    }
};
}  // namespace

// The same over the city with the fight on: after a warm-up in the level,
// frames of agents spawning, running and firing, the player's shots, hits,
// gore and pickups allocate nothing on any thread, but for the few blocks a
// new peak of the crowd takes once. Run it with KY_STEADY_FRAME_STACKS=1 to
// see the callers of any allocation.
TEST(KyGameSteadyFrameTest, SteadyFramesOfTheFoughtCityAllocateOnlyAtANewPeak)
{
    if (!SteadyFrameAllocations::Install())
        GTEST_SKIP() << "only sanitizer builds and builds with the engine heap can watch every allocation";

    char pattern[] = "/tmp/ky_steady_fight_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    KyGameProcessSupport::PresetAfterFirstStart(folder);
    const std::string script = SteadyFightScript(80);
    ASSERT_FALSE(script.empty()) << "the shop run's script no longer reaches the level";
    const std::string scriptPath = folder + "/steady_fight.script.txt";
    std::ofstream(scriptPath) << script;
    std::string fault;
    ASSERT_TRUE(KyGame::LoadScript(scriptPath, fault)) << fault;

    KyAppOptions options;
    options.m_headless = true;
    options.m_quiet = true;
    options.m_userFolder = folder;
    options.m_dataFolder = std::string(KY_SOURCE_DIR) + "/data";
    options.m_script = scriptPath;
    SteadyFight::Reset();
    KyGame::SetFrameObserver(&SteadyFight::OnFrame);
    // Ended by the test once counted, the script stops short of its last
    // steps: the run's status then says so (3), and nothing else went wrong.
    const int status = KyGame::Main("--headless", options);
    EXPECT_TRUE(status == 0 || (SteadyFight::s_quitRequested && status == 3))
        << "the scripted fight did not run until it was counted (status " << status << ")";
    KyGame::SetFrameObserver(nullptr);
    SteadyFrameAllocations::Stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::cout << "[steady fight] " << SteadyFight::s_framesInLevel << " frames in the level, register full at "
              << SteadyFight::s_fullAt << ", counted from " << SteadyFight::s_countFrom << ", "
              << SteadyFight::s_countsDropped << " counts dropped" << std::endl;

    ASSERT_NE(SteadyFight::s_fullAt, 0u) << "the director's register was never full in " << SteadyFight::s_framesInLevel
                                         << " frames of the fight";
    ASSERT_EQ(SteadyFight::s_counted, SteadyFight::kCountedFrames)
        << "the fight ended before the counted frames (" << SteadyFight::s_countsDropped
        << " counts dropped at an objective's end or start)";
    // A new peak (more agents of a kind alive at once than any earlier wave,
    // more of them lying dead, a first melee sweep, the first spawn of a kind
    // the director's slots let in late, an objective's end that the counted
    // frames reach) may still take a few blocks once, and each agent that
    // comes in its place in the session's register: some 20 to 30 in the
    // street as the slot cap holds it. Anything that allocates every frame, or
    // every shot of the street's crowd (hundreds in these frames), is far past
    // this. The world layers slice their ticks onto the job workers when that
    // has lately cost less, a choice made on the clock: the first slicing at
    // a layer's new size (its slices' lists of children due for the rest of
    // their tick grow then) can fall inside the counted frames on a busy
    // machine, and such runs counted up to 41 where quiet ones count 28.
    constexpr uint64_t kPeakAllocations = 48;
    EXPECT_LE(SteadyFrameAllocations::s_count.load(), kPeakAllocations)
        << "over " << SteadyFight::kCountedFrames << " frames of the fight ("
        << SteadyFrameAllocations::s_bytes.load() << " bytes where the sanitizer's hooks count them)";
    // The fight's state machines settle: none went between the same two
    // states more than five times a second over a minute of the level (the
    // fight's own turns and shots make two or three; a body ordered on and
    // withdrawn every other frame made ten and more).
    const KyStateStackBusiestPair busiest = KyStateStackPairs::GetBusiestPair();
    std::cout << "[steady fight] the busiest pair of states: " << busiest.m_changes << " changes between '"
              << busiest.m_from.CStr() << "' and '" << busiest.m_to.CStr() << "' within a minute" << std::endl;
    constexpr uint32_t kMostChangesInAMinute = 5 * 60;
    EXPECT_LE(busiest.m_changes, kMostChangesInAMinute)
        << busiest.m_from.CStr() << " and " << busiest.m_to.CStr();
}
