// The game as a player runs it: the shipped city built as the game builds it
// (start-up, front end, the run-mission state, the level and its HUD), one to
// four local players (the first on the keyboard, the others on pads) playing a
// loop of the keys and buttons the flow tests press (healed to full before
// each tick, so that the agents' fire never ends the level), the director's enemies
// with shipped agents added up to a count, projectiles of the shipped blaster
// kept in flight and coins lying about. Each iteration is one game tick at
// 1/60 s, called directly, so nothing paces it (the engine's frame loop, which
// would, is not running); the movie clips advance on every second tick, as
// that loop lets them.
//
// Counters: ticks_per_s (one over the mean tick), median_us and p99_us;
// advancing_tick_us and holding_tick_us, the mean tick in which the movie
// clips advance and the mean tick in which they hold (their difference is
// the clips' step, every second tick); spawn_us, the mean time of a tick spent replacing agents, coins and
// projectiles (part of the tick); the mean live entities of the kinds held
// (enemies, projectiles, pickups: with the fixed seed they come out the same
// in every run of the same code, so a change that alters play shows there;
// enemies count the director's own too, which may pass the row's count by a
// few); players_in_level, the mean players with an entity in the level (a
// player who is down leaves its turns of spawning and shooting to the next
// one, so that the counts hold; the level's extraction beam is disabled, as
// a level modifier does, so that the objectives the players complete never
// end the city during a row, and a lower number shows players who are down);
// sliced_share, the share of the world layers' split ticks whose first step
// ran in slices (by cost: see KyParallelTickChoice); allocs_per_tick, the
// requests the engine heap served over a tick on every thread (the row's own replacements included; 0 where the heap does not
// serve global new); and share_<part>, the share of each part of the game
// manager's tick; tick_vs_box2d, the tick's time over the time of its own
// Box2D steps (the world's two steps of every physics step, timed inside the
// tick, the game's contact callbacks included), and tick_vs_bare_box2d, the
// tick's time over that of a bare Box2D world made after the row from the
// level's world (the same bodies, fixtures, filters, masses and velocities,
// no listeners) stepped as many times, the same way: the game's share of the
// tick is what these leave out.
// The rows grow the players (1, 2, 4 at 300 entities) and the entities (60,
// 150, 300, 600 with 4 players): entities are split 1:5 enemies, 2:3 projectiles,
// the rest pickups (300: 60 enemies, 200 projectiles, 40 pickups). The rows
// at 4 players and 300 and 600 entities are run with 0, 1 and 3 job workers
// (0: no job threads, as the other rows; otherwise a job manager with that
// many workers started for the whole row as the engine's frame loop starts
// its own).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/KyEngine.h"
#include "engine/core/KyEngineHeap.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyJobThreadManager.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/render/KyLayer.h"
#include "engine/physics/KyPhysicsManager.h"
#include "engine/physics/KyPhysicsStepAccumulator.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyProjectileComponent.h"
#include "game/actors/KyProjectileUtil.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyRunMissionGameState.h"
#include "game/flow/KyRunMissionSubStates.h"
#include "game/level/KyLevelManager.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/objective/KyObjectiveTrackerComponent.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/KyGameUser.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "game/online/KyGameUserManager.h"
#include "tests/game/flow/KyGameStartTestSupport.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/online/KyOnlineTestDevices.h"

#include <box2d/box2d.h>

namespace
{
constexpr float kTick = 1.0f / 60.0f;
constexpr uint32_t kSeed = 20261216u;
constexpr int kWarmUpTicks = 300;
constexpr int kMeasuredTicks = 3000;
// The program's reference-table capacities.
constexpr uint32_t kMovieClipTableCapacity = 4096;
constexpr float kPixelsPerWorldUnit = 96.0f;
constexpr uint32_t kInstanceMovieClipTableCapacity = 100000;

// One tick's time in each part of the game manager's tick.
struct TickParts
{
    using Clock = std::chrono::steady_clock;
    static inline Clock::time_point s_last;
    static inline std::array<double, KyGameManager::kTickPartCount> s_seconds{};

    static void Begin() { s_last = Clock::now(); }
    static void OnPart(KyGameManager::TickPart part)
    {
        const Clock::time_point now = Clock::now();
        s_seconds[size_t(part)] += std::chrono::duration<double>(now - s_last).count();
        s_last = now;
    }
    static constexpr const char* kNames[KyGameManager::kTickPartCount] = {
        "share_services", "share_layers", "share_physics", "share_states", "share_particles",
        "share_presentation", "share_entity_frame", "share_animation", "share_input"};
};

// The time of the Box2D steps inside the ticks, and how many physics steps
// made them.
struct WorldSteps
{
    using Clock = std::chrono::steady_clock;
    static inline Clock::time_point s_start;
    static inline double s_seconds = 0.0;
    static inline int64_t s_steps = 0;

    static void OnStep(bool finished)
    {
        const Clock::time_point now = Clock::now();
        if (!finished)
        {
            s_start = now;
            return;
        }
        s_seconds += std::chrono::duration<double>(now - s_start).count();
        ++s_steps;
    }
};

// A world of its own with copies of another's bodies: their type, place,
// velocities, damping, flags and mass, and their fixtures' shapes, material,
// sensor flags and filters; no listeners, no joints.
class BareWorld
{
public:
    explicit BareWorld(const b2World& source) : m_world(source.GetGravity())
    {
        m_world.SetAllowSleeping(source.GetAllowSleeping());
        m_world.SetWarmStarting(source.GetWarmStarting());
        m_world.SetContinuousPhysics(source.GetContinuousPhysics());
        m_world.SetSubStepping(source.GetSubStepping());
        m_world.SetAutoClearForces(source.GetAutoClearForces());
        for (const b2Body* body = source.GetBodyList(); body != nullptr; body = body->GetNext())
        {
            b2BodyDef definition;
            definition.type = body->GetType();
            definition.position = body->GetPosition();
            definition.angle = body->GetAngle();
            definition.linearVelocity = body->GetLinearVelocity();
            definition.angularVelocity = body->GetAngularVelocity();
            definition.linearDamping = body->GetLinearDamping();
            definition.angularDamping = body->GetAngularDamping();
            definition.allowSleep = body->IsSleepingAllowed();
            definition.awake = body->IsAwake();
            definition.fixedRotation = body->IsFixedRotation();
            definition.bullet = body->IsBullet();
            definition.enabled = body->IsEnabled();
            definition.gravityScale = body->GetGravityScale();
            b2Body* copy = m_world.CreateBody(&definition);
            for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            {
                b2FixtureDef shape;
                shape.shape = fixture->GetShape();
                shape.friction = fixture->GetFriction();
                shape.restitution = fixture->GetRestitution();
                shape.restitutionThreshold = fixture->GetRestitutionThreshold();
                shape.density = fixture->GetDensity();
                shape.isSensor = fixture->IsSensor();
                shape.filter = fixture->GetFilterData();
                copy->CreateFixture(&shape);
                ++m_fixtures;
            }
            if (body->GetType() == b2_dynamicBody)
            {
                b2MassData mass;
                body->GetMassData(&mass);
                copy->SetMassData(&mass);
            }
            ++m_bodies;
        }
    }
    // One physics step as the game makes it: a step of the tick's length at
    // the game's iterations, then one of length 0.
    void Step()
    {
        m_world.Step(KyPhysicsStepAccumulator::kStepTime, KyPhysicsStepAccumulator::kVelocityIterations,
                     KyPhysicsStepAccumulator::kPositionIterations);
        m_world.Step(0.0f, KyPhysicsStepAccumulator::kVelocityIterations,
                     KyPhysicsStepAccumulator::kPositionIterations);
    }
    int Bodies() const { return m_bodies; }
    int Fixtures() const { return m_fixtures; }

private:
    b2World m_world;
    int m_bodies = 0;
    int m_fixtures = 0;
};

// A job manager with the row's workers, started and made the process's
// instance as the engine's frame loop does with its own, so that the world
// layers tick their children in slices on the workers; none for a row without
// workers (the layers then tick on the game thread alone).
class RowJobs
{
public:
    explicit RowJobs(int workers)
    {
        if (workers <= 0)
            return;
        m_jobs = std::make_unique<KyJobThreadManager>();
        m_jobs->Initialize(workers + 1);
        KyJobThreadManager::SetInstance(m_jobs.get());
    }
    ~RowJobs()
    {
        if (!m_jobs)
            return;
        KyJobThreadManager::SetInstance(nullptr);
        m_jobs->Shutdown();
    }
    int Workers() const { return m_jobs ? m_jobs->GetWorkerCount() : 0; }

private:
    std::unique_ptr<KyJobThreadManager> m_jobs;
};

// What the keyboard player presses in each frame of a four-second loop (the
// keys of the flow tests: the arrows, fire on "D"), and a pad player's
// buttons and stick: run one way, then the other, shooting in bursts, a jump
// now and then. Each pad player is a second later in the loop than the one
// before, so that they do not move as one.
constexpr int kLoopFrames = 240;
constexpr uint8_t kKeyLeft = 0x25;
constexpr uint8_t kKeyUp = 0x26;
constexpr uint8_t kKeyRight = 0x27;
constexpr uint8_t kKeyFire = 0x44;

void PlayKeyboard(KyTestKeyboard& keyboard, int frame)
{
    const int f = frame % kLoopFrames;
    keyboard.m_state.SetKey(kKeyRight, f < 100);
    keyboard.m_state.SetKey(kKeyLeft, f >= 120 && f < 220);
    keyboard.m_state.SetKey(kKeyUp, f >= 60 && f < 70);
    keyboard.m_state.SetKey(kKeyFire, f % 10 < 4);
}

void PlayPad(KyTestPad& pad, int frame, int seat)
{
    const int f = (frame + 60 * seat) % kLoopFrames;
    pad.m_state.m_leftX = f < 100 ? 1.0f : (f >= 120 && f < 220 ? -1.0f : 0.0f);
    uint16_t buttons = 0;
    if (f % 12 < 5)
        buttons |= kPadButtonFaceLeft;  // shoot
    if (f % 80 < 4)
        buttons |= kPadButtonFaceBottom;  // jump
    pad.m_state.m_buttons = buttons;
}

class WholeLevel
{
public:
    WholeLevel(int players, int entities)
        : m_enemies(entities / 5), m_projectiles(entities * 2 / 3), m_pickups(entities - m_enemies - m_projectiles)
    {
        KySingleton<KyLogManager>::GetInstance()->SetChannelMask(0);
        PlatformUserManager::SetInstance(&m_platformUsers);
        m_game = StartShippedGame();
        m_ready = KyGameStartResources::UseNetwork(&m_net);
        KyRandNumManager::GetInstance()->SetSeed(kSeed);
        KyRandNonDetNumManager::GetInstance()->SetSeed(kSeed);
        m_game->SetStartMissionAtFrontEnd(true);
        m_ready = m_ready && m_start.RunTicksUntil([&] { return InRunLevel(); });
        // The first player lands from the insert beam.
        m_start.RunTicksUntil([] { return false; }, 240);
        m_ready = m_ready && KeepTheCityOpen();
        for (int seat = 1; seat < players && m_ready; ++seat)
            m_ready = AddPadPlayer(seat);
        m_players = players;
        m_attack = KyGameCollisionUtil::SerializeStringToCollisionFlag("playerattackvolume").m_categoryBits;
        // The measured ticks run on the clock and web-request wait of the flow
        // tests' ticks, so that a run does the same work each time.
        m_previousClock = KyTimer::GetClock();
        m_clock = std::make_unique<KyGameStartClock>(m_previousClock->NowSeconds());
        KyTimer::SetClock(m_clock.get());
        m_ticketWait = PlatformUtilNetworkDefs::GetTicketWaitLimitMs();
        PlatformUtilNetworkDefs::SetTicketWaitLimitMs(std::min(m_ticketWait, KyGameStartResources::kTicketWaitMs));
    }
    ~WholeLevel()
    {
        PlatformUtilNetworkDefs::SetTicketWaitLimitMs(m_ticketWait);
        KyTimer::SetClock(m_previousClock);
        m_start.StopGame();
        KyEngine::SetPixelsPerWorldUnit(1.0f / m_previousPixelToWorld);
        PlatformUserManager::SetInstance(nullptr);
    }
    bool IsReady() const { return m_ready; }

    // One tick: the players' input for this frame, the counts topped up, the
    // game's tick and the loads it queued.
    void Tick()
    {
        PlayKeyboard(m_machine.keyboard, m_frame);
        for (int seat = 1; seat < m_players; ++seat)
            PlayPad(m_machine.pads[seat - 1], m_frame, seat);
        ++m_frame;
        const auto start = std::chrono::steady_clock::now();
        TopUp();
        m_spawnSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        TickParts::Begin();
        // Movie clips advance on every second tick, as the engine's frame
        // loop lets them (animation runs at half the tick rate).
        m_clipsAdvance = ++m_tickParity >= 2;
        if (m_clipsAdvance)
        {
            KyMovieClipObject::SetClipStepAdvance();
            m_tickParity = 0;
        }
        KyGameManager::OnTick(kTick);
        KyMovieClipObject::SetClipStepNone();
        m_start.m_creator->WaitUntilIdle();
    }
    // Whether the movie clips advanced in the last tick.
    bool ClipsAdvanced() const { return m_clipsAdvance; }
    // The time spent replacing entities (creating agents, coins, projectiles).
    double TakeSpawnSeconds()
    {
        const double seconds = m_spawnSeconds;
        m_spawnSeconds = 0.0;
        return seconds;
    }

    int LiveEnemies() const { return int(Director() != nullptr ? Director()->GetActiveEnemies().size() : 0) + Live(m_agents); }
    int LiveProjectiles() const { return KyProjectileComponent::GetLiveCount(); }
    int LivePickups() const { return Live(m_coins); }
    int PlayersInLevel() const
    {
        int present = 0;
        for (int seat = 0; seat < m_players; ++seat)
            present += SeatPlayer(seat) != nullptr ? 1 : 0;
        return present;
    }

private:
    // The game started on the shipped data as the program starts it: the
    // animation runtime with the game's pool and table sizes (the flow tests'
    // smaller runtime would make a level of this size search its pools).
    KyGameManager* StartShippedGame()
    {
        m_start.Install(KyGameStartResources::ShippedData());
        // Clips in world units at the program's scale (it starts the engine
        // with 96 pixels to the unit): the particles' bounds, and so where
        // edge spawns start and when a particle has left the view, and the
        // boxes read from clips are the game's.
        m_previousPixelToWorld = KyEngine::GetPixelToWorld();
        KyEngine::SetPixelsPerWorldUnit(kPixelsPerWorldUnit);
        KyFlashObjectAllocator::DestroyInstance();
        KyFlashObjectAllocator::GetInstance()->Init();
        KyMovieClipReferenceTable::GetInstance()->SetCapacity(kMovieClipTableCapacity);
        KyInstanceMovieClipReferenceTable::GetInstance()->SetCapacity(kInstanceMovieClipTableCapacity);
        KyFlashMovieClipMgr::GetInstance();
        KyMovieClipObject::SetClipStepAdvance();
        KyEntityMgr::DestroyInstance();
        KyGameManager::OnInit();
        return KyGameManager::GetInstance();
    }
    bool InRunLevel() const
    {
        const auto* mission =
            static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
        return m_game->IsTopGameState(KyGameStateNames::kRunMission) &&
               mission->IsSubStateOnTop(KyRunMissionStateNames::kRunLevel);
    }
    // The players complete the city's objectives within a row, and the
    // extraction that follows would end the level and measure the post-level
    // state: the level modifier that disables the extraction beam (as a
    // level's own modifiers do) keeps the city open for the whole row.
    static bool KeepTheCityOpen()
    {
        KyObjectiveTrackerComponent* tracker = KyObjectiveTrackerComponent::GetInstance();
        KyEntityMgr* manager = KyEntityMgr::PeekInstance();
        if (tracker == nullptr || manager == nullptr)
            return false;
        KyLevelModifier modifier;
        modifier.statId = KyHash::Compute("disableextractbeam");
        KyEntityMessage apply(KyHash::Compute("ApplyLevelModifier"));
        apply.SetArgument(static_cast<const KyLevelModifier*>(&modifier));
        apply.SetResult(true);
        manager->SendMsg(tracker->GetEntityHandle(), apply);
        return true;
    }
    KyAiDirectorComponent* Director() const
    {
        const auto* mission =
            static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
        KyEntity* utility = mission != nullptr ? mission->GetLevelManager()->GetUtilEntity() : nullptr;
        return utility != nullptr ? utility->GetComponent<KyAiDirectorComponent>() : nullptr;
    }
    static int Live(const std::vector<KyEntityHandle>& handles)
    {
        int live = 0;
        for (const KyEntityHandle& handle : handles)
            live += handle.IsValid() && handle.Get() != nullptr ? 1 : 0;
        return live;
    }
    // A person with a pad joins the running city and drops in, as a second
    // player at one machine does.
    bool AddPadPlayer(int seat)
    {
        m_machine.connectedPads = seat;
        PlatformUser* person = m_platformUsers.FindOrCreateUserForInputDevice(&m_machine.pads[seat - 1]);
        if (person == nullptr)
            return false;
        const int32_t slot = m_game->GetJoinMonitor()->AssignPlatformUserToAvailableGameUser(person);
        auto* users = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
        if (slot < 0 || users == nullptr)
            return false;
        m_game->AssignProfileToGameUser(users->GetLocalGameUserIncludingOnHold(slot), -1);
        if (m_game->GetSessionManager()->AddLocalPlayerToSession(slot) != 0)
            return false;
        const bool joined =
            m_start.RunTicksUntil([&] { return KyGameEntityUtils::GetPlayerEntityHandle(slot).Get() != nullptr; }, 600);
        m_start.RunTicksUntil([] { return false; }, 300);  // its drop and landing
        return joined;
    }
    KyEntity* SeatPlayer(int seat) const { return KyGameEntityUtils::GetPlayerEntityHandle(seat).Get(); }
    // The player of the seat, or while it is out of the level (down, or
    // still on its way back in) the next seat's, so that the spawns and the
    // shots of its turns still happen and the counts hold.
    KyEntity* Player(int seat) const
    {
        for (int next = 0; next < m_players; ++next)
            if (KyEntity* player = SeatPlayer((seat + next) % m_players))
                return player;
        return nullptr;
    }

    // Dead agents, spent projectiles and collected coins are replaced near a
    // player, a few a tick, as a director's waves and a boss's patterns do.
    void TopUp()
    {
        KeepPlayersAlive();
        const KyEntity* anchor = Player(m_frame);
        if (anchor == nullptr)
            return;
        const float x = anchor->GetPosition().x;
        const float y = anchor->GetPosition().y;
        Prune(m_agents);
        Prune(m_coins);
        for (int made = 0; made < 2 && LiveEnemies() < m_enemies; ++made)
        {
            const float at[2] = {x + float((m_frame * 7 + made * 3) % 24) - 12.0f, y - 1.0f};
            // Made as the director makes its enemies, so that a dead one
            // despawns and leaves room for the next.
            KyEnemyCharacterSpawnInfo info;
            info.characterName = "agent_grunt";
            info.positionX = at[0];
            info.positionY = at[1];
            if (KyEntity* agent = KyGameEntityUtils::CreateEnemyCharacterOnLocalPeer(info, "DynamicEntities"))
                m_agents.push_back(agent->GetHandle());
        }
        for (int made = 0; made < 2 && Live(m_coins) < m_pickups; ++made)
        {
            const float at[2] = {x + float((m_frame * 5 + made * 11) % 30) - 15.0f, y - 2.0f};
            // Ephemeral, as the game's creator makes its coins: they go with the level.
            if (KyEntity* coin = KyGameEntityUtils::CreateGenericEntityOnLocalPeer(at, 100, "coinpickup", 1, true,
                                                                                   true, {}))
                m_coins.push_back(coin->GetHandle());
        }
        for (int made = 0; made < 8 && LiveProjectiles() < m_projectiles; ++made)
            FireFrom(Player(m_frame + made), made);
    }
    // The agents shoot back, and players who stand in the open and fire in a
    // loop fall within seconds; the level would then fail and leave the city.
    // The players are healed to full before every tick so that the level runs
    // on for the whole measurement.
    void KeepPlayersAlive()
    {
        for (int seat = 0; seat < m_players; ++seat)
            if (KyEntity* player = SeatPlayer(seat))
                if (auto* health = player->GetComponent<KyHealthComponent>())
                    if (health->GetHealth() < health->GetMaxHealth())
                        health->SetHealth(health->GetMaxHealth());
    }
    void FireFrom(KyEntity* shooter, int made)
    {
        if (shooter == nullptr)
            return;
        const float angle = float((m_frame * 13 + made * 29) % 360) * 0.01745329f;
        KyProjectileUtil::tShotInfo shot;
        shot.weaponId = KyHash::Compute("blaster");
        shot.shotKind = 1;
        shot.owner = shooter->GetHandle();
        shot.reporter = shot.owner;
        shot.attackCategory = m_attack;
        shot.position = Math::KyVector2(shooter->GetPosition().x, shooter->GetPosition().y - 1.0f);
        shot.direction = Math::KyVector2(std::cos(angle), std::sin(angle));
        shot.velocity = Math::KyVector2(shot.direction.x * 6.0f, shot.direction.y * 6.0f);
        shot.facingScale = Math::KyVector2(shot.direction.x < 0.0f ? -1.0f : 1.0f, 1.0f);
        shot.lifetime = 2.0f;
        shot.damage = 3.0f;
        KyProjectileUtil::CreateProjectile(shot, false);
    }
    static void Prune(std::vector<KyEntityHandle>& handles)
    {
        handles.erase(std::remove_if(handles.begin(), handles.end(),
                                     [](const KyEntityHandle& h) { return !h.IsValid() || h.Get() == nullptr; }),
                      handles.end());
    }

    const int m_enemies;
    const int m_projectiles;
    const int m_pickups;
    int m_players = 1;
    int m_frame = 0;
    int m_tickParity = 0;
    bool m_clipsAdvance = false;
    uint16_t m_attack = 0;
    bool m_ready = false;
    double m_spawnSeconds = 0.0;
    IKyClock* m_previousClock = nullptr;
    std::unique_ptr<KyGameStartClock> m_clock;
    uint32_t m_ticketWait = 0;
    float m_previousPixelToWorld = 1.0f;
    std::vector<KyEntityHandle> m_agents;
    std::vector<KyEntityHandle> m_coins;

    KyLocalSessionNet m_net;
    KyOnlineTestMachine m_machine;
    PlatformUserManager m_platformUsers{m_machine.Source()};
    KyGameStartResources m_start;
    KyGameManager* m_game = nullptr;
};

void BM_WholeLevel(benchmark::State& state)
{
    const int players = int(state.range(0));
    const int entities = int(state.range(1));
    RowJobs jobs(int(state.range(2)));
    WholeLevel level(players, entities);
    if (!level.IsReady())
    {
        state.SkipWithError("the city did not start with its players");
        return;
    }
    for (int i = 0; i < kWarmUpTicks; ++i)
        level.Tick();

    level.TakeSpawnSeconds();
    std::vector<double> ticks;
    ticks.reserve(kMeasuredTicks);
    TickParts::s_seconds.fill(0.0);
    KyGameManager::SetTickPartObserver(&TickParts::OnPart);
    WorldSteps::s_seconds = 0.0;
    WorldSteps::s_steps = 0;
    KyPhysicsManager::SetWorldStepObserver(&WorldSteps::OnStep);
    double enemies = 0.0, projectiles = 0.0, pickups = 0.0, present = 0.0;
    const uint64_t splitTicksBefore = KyLayer::GetSplitTickCount();
    const uint64_t sliceTicksBefore = KyLayer::GetSliceTickCount();
    double advancing[2] = {0.0, 0.0};  // seconds and ticks of the ticks the clips advanced in
    KyEngineHeap* heap = KyEngineHeap::PeekInstance();
    const uint64_t allocationsBefore = heap != nullptr ? heap->GetAllocationCount() : 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        level.Tick();
        ticks.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (level.ClipsAdvanced())
        {
            advancing[0] += ticks.back();
            advancing[1] += 1.0;
        }
        enemies += level.LiveEnemies();
        projectiles += level.LiveProjectiles();
        pickups += level.LivePickups();
        present += level.PlayersInLevel();
    }
    KyGameManager::SetTickPartObserver(nullptr);
    KyPhysicsManager::SetWorldStepObserver(nullptr);
    const uint64_t allocations = heap != nullptr ? heap->GetAllocationCount() - allocationsBefore : 0;

    const double count = double(ticks.size());
    double total = 0.0;
    for (double t : ticks)
        total += t;
    std::sort(ticks.begin(), ticks.end());
    state.counters["ticks_per_s"] = total > 0.0 ? count / total : 0.0;
    state.counters["median_us"] = ticks[ticks.size() / 2] * 1e6;
    state.counters["p99_us"] = ticks[std::min(ticks.size() - 1, size_t(count * 0.99))] * 1e6;
    state.counters["spawn_us"] = level.TakeSpawnSeconds() / count * 1e6;
    state.counters["advancing_tick_us"] = advancing[1] > 0.0 ? advancing[0] / advancing[1] * 1e6 : 0.0;
    state.counters["holding_tick_us"] =
        count > advancing[1] ? (total - advancing[0]) / (count - advancing[1]) * 1e6 : 0.0;
    state.counters["enemies"] = enemies / count;
    state.counters["projectiles"] = projectiles / count;
    state.counters["pickups"] = pickups / count;
    state.counters["players_in_level"] = present / count;
    state.counters["allocs_per_tick"] = double(allocations) / count;
    double parts = 0.0;
    for (double seconds : TickParts::s_seconds)
        parts += seconds;
    for (int part = 0; part < KyGameManager::kTickPartCount; ++part)
        state.counters[TickParts::kNames[part]] = parts > 0.0 ? TickParts::s_seconds[size_t(part)] / parts : 0.0;

    state.counters["workers"] = jobs.Workers();
    const uint64_t splitTicks = KyLayer::GetSplitTickCount() - splitTicksBefore;
    state.counters["sliced_share"] =
        splitTicks > 0 ? double(KyLayer::GetSliceTickCount() - sliceTicksBefore) / double(splitTicks) : 0.0;
    state.counters["tick_vs_box2d"] = WorldSteps::s_seconds > 0.0 ? total / WorldSteps::s_seconds : 0.0;
    const KyPhysicsManager* physics = KyGameManager::GetInstance()->GetPhysicsManager();
    if (physics != nullptr && physics->GetWorld() != nullptr && WorldSteps::s_steps > 0)
    {
        BareWorld bare(*physics->GetWorld());
        const auto start = std::chrono::steady_clock::now();
        for (int64_t step = 0; step < WorldSteps::s_steps; ++step)
            bare.Step();
        const double bareSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["tick_vs_bare_box2d"] = bareSeconds > 0.0 ? total / bareSeconds : 0.0;
        state.counters["bodies"] = bare.Bodies();
        state.counters["fixtures"] = bare.Fixtures();
        state.counters["steps_per_tick"] = double(WorldSteps::s_steps) / count;
    }
}
BENCHMARK(BM_WholeLevel)
    ->ArgNames({"players", "entities", "workers"})
    ->Args({1, 300, 0})
    ->Args({2, 300, 0})
    ->Args({4, 60, 0})
    ->Args({4, 150, 0})
    ->Args({4, 300, 0})
    ->Args({4, 600, 0})
    ->Args({4, 300, 1})
    ->Args({4, 300, 3})
    ->Args({4, 600, 1})
    ->Args({4, 600, 3})
    ->Iterations(kMeasuredTicks)
    ->Unit(benchmark::kMicrosecond);
}  // namespace
