// 12 shield guys holding their ground before 4 players on a ground, one AI
// tick each per iteration: the decision with its on-shield probe of every
// player (a short downward ray at each player's feet that looks for the
// shield's body), beside the bare reference of the same 48 rays cast from the
// same points with no shield guy around them. "rays_per_tick" counts the
// rays the shield guys cast in one tick of all twelve.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <tinyxml2.h>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyCollisionQueryRayCast.h"
#include "game/actors/KyCombat_local.h"
#include "engine/physics/KyPhysicsManager.h"
#include "game/actors/KyGameEntityUtils_lists.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/fbi/KyFbiShieldGuyAiComponent.h"
#include "game/flow/KyGameComponentUtils.h"
#include "bench/KyBenchEntityWorld.h"  // after the physics headers it uses

namespace
{
// Times the AI tick of a row of shield guys facing four players, against bare rays cast at the
// players' feet. ShieldGuyWorld builds the platform, the players and the guys and lets the physics
// settle; both benchmarks run in such a world, and neither steps the physics while timed.
// PlayerAnswer stands in the players' entities and replies to the messages by which targets are
// found and questioned. The bare rays record under "48 on-shield rays" and are registered first,
// as the tick reports against them.
constexpr int kGuys = 12;
constexpr int kPlayers = 4;
constexpr float kStep = 1.0f / 60.0f;
// The ids are hashes of these exact names. A changed letter gives another id, and the players
// would stop answering that message.
constexpr uint32_t kMsgFindTargets = KyHash::Compute("FindFbiTargetEntities");
constexpr uint32_t kMsgAlive = KyHash::Compute("HealthIsAlive");
constexpr uint32_t kMsgOnGround = KyHash::Compute("RequestIsOnGround");

// Gives x = 2, 3, 4 and 5 for the four players. The world and the bare rays both use it, so the
// rays stay under the players if the spacing changes.
float PlayerX(int i) { return 2.0f + float(i) * 1.0f; }

// A player as the shield guys see it: alive, on the ground, a target.
class PlayerAnswer : public KyComponentBase
{
public:
    PlayerAnswer() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "benchplayer"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        const uint32_t id = message.GetId();
        if (id == kMsgFindTargets)
        {
            // A search without a list adds nothing but still counts as handled. With one, each
            // player that receives the message appends its own handle.
            if (auto* list = message.GetArgument<KyFbiTargetCandidateList*>())
                list->push_back({GetEntityHandle(), 1});
            return kMsgResultHandled;
        }
        // The handled result is itself the yes; nothing is written into the message.
        if (id == kMsgAlive || id == kMsgOnGround)
            return kMsgResultHandled;
        return KyComponentBase::HandleMessage(message);
    }
};

struct ShieldGuyWorld : KyBenchEntityWorld
{
    ShieldGuyWorld()
    {
        KyBenchGamePhysics::SetSurfaceAngles();
        KyEntityMgr::GetInstance()->InitializeEntityTable(256);
        KyBenchGamePhysics::Start(physics, Math::KyVector2(0.0f, 28.0f), 1);
        // The component types are registered before the first Build, whose XML names components by
        // element.
        KyGameComponentUtils::RegisterComponentTypes();
        // Positive y points down, as the gravity of 28 shows. The box is centred at y = 1 with a
        // half height of 0.5, so its top lies at 0.5, where a guy's circle of radius 0.5 centred
        // at 0 just touches it.
        Build("<collision serial='1'><body/><shapes><shape><category>platform</category><type>box</type>"
              "<halfextent><x>100</x><y>0.5</y></halfextent></shape></shapes></collision>",
              0.0f, 1.0f);
        for (int i = 0; i < kPlayers; ++i)
        {
            KyEntity* player = Build("", PlayerX(i), 0.0f);
            player->AddComponent(new PlayerAnswer());
            // The target search reaches the players through this subscription; the alive and
            // on-ground messages are not subscribed here.
            KyEntityMgr::GetInstance()->SubscribeToMsg(player->GetHandle(), kMsgFindTargets);
            KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
            players.push_back(player->GetHandle());
        }
        // The view spans x from -20 to 20, which holds the players up to 5 and the guys down to
        // -6.5.
        KyBounds2D view;
        view.m_left = -20.0f;
        view.m_right = 20.0f;
        view.m_top = -10.0f;
        view.m_bottom = 10.0f;
        view.m_valid = true;
        // The guys stand half a unit apart, from x = -1 for the first to -6.5 for the twelfth.
        for (int i = 0; i < kGuys; ++i)
        {
            // Facing the players from the left, each holding its ground.
            KyEntity* guy =
                Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body>"
                      "<shapes><shape><primary>true</primary><category>enemycollide</category><type>circle</type>"
                      "<radius>0.5</radius></shape></shapes></collision>"
                      "<fbishield serial='2'><collision><body><dynamic>true</dynamic><fixrotation>true</fixrotation>"
                      "</body><shapes><shape><id>shield</id><category>enemyhitvolume</category><type>box</type>"
                      "<width>0.25</width><height>1.25</height></shape></shapes></collision></fbishield>"
                      "<fbishieldguyai serial='3'/>"
                      "<tunablevars serial='4'><nodamagechargetime>1000</nodamagechargetime></tunablevars>",
                      -1.0f - 0.5f * float(i), 0.0f);
            // The lookup relies on the fbishieldguyai element in the XML above; the pointer is
            // used directly.
            auto* ai = guy->GetComponent<KyFbiShieldGuyAiComponent>();
            ai->SetViewBounds(view);
            ai->ChangeMode(KyFbiShieldGuyAiComponent::kModeHold);
            guys.push_back(ai);
        }
        // Ten steps of 1/60 second settle the bodies for a sixth of a second before anything is
        // timed.
        for (int i = 0; i < 10; ++i)
            physics.Step(kStep, 8, 3);
    }
    // This body runs before the base class destructor, so the player registry is emptied before
    // the base is torn down.
    ~ShieldGuyWorld()
    {
        KyGameEntityUtils::ClearPlayerCharacters();
    }
    // Adds up the running counters of all guys, so a count for one stretch is the difference of
    // two calls.
    uint64_t Rays() const
    {
        uint64_t rays = 0;
        for (const KyFbiShieldGuyAiComponent* ai : guys)
            rays += ai->GetRaysCast();
        return rays;
    }

    // Plain pointers to components that belong to their entities; use them only while the world
    // lives.
    std::vector<KyFbiShieldGuyAiComponent*> guys;
    std::vector<KyEntityHandle> players;
};

struct AnyHit
{
    bool OnHit(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal, float fraction)
    {
        (void)fixture;
        (void)point;
        (void)fraction;
        // Once set, found stays set through later hits. A negative y normal points up, so only
        // surfaces facing upward count.
        found = found || normal.y < 0.0f;
        return true;
    }
    bool found = false;
};

void BM_Bare48OnShieldRays(benchmark::State& state)
{
    // The bare rays get the full world too, so they cross the same kinds of bodies as the guys'
    // own rays.
    ShieldGuyWorld world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (int g = 0; g < kGuys; ++g)
            for (int p = 0; p < kPlayers; ++p)
            {
                // A new hit per ray starts with found at false. The query's callback holds its
                // address, so it must live until RunQuery returns.
                AnyHit hit;
                KyCollisionQueryRayCast ray;
                ray.m_categoryFilter = 0x7;
                ray.m_callback.Set<&AnyHit::OnHit>(&hit);
                // Runs from 0.1 above the player's origin to 0.1 below it. The four points repeat
                // for each of the 12 guys, which makes 48 rays.
                ray.RunQuery(Math::KyVector2(PlayerX(p), -0.1f), Math::KyVector2(PlayerX(p), 0.1f));
                benchmark::DoNotOptimize(hit.found);
            }
    KyBenchRatio::RecordReference("48 on-shield rays", state, clock);
    state.SetItemsProcessed(state.iterations() * kGuys);
}
BENCHMARK(BM_Bare48OnShieldRays);

void BM_ShieldGuyTick12Guys4Players(benchmark::State& state)
{
    ShieldGuyWorld world;
    // Taken after the world is built, so rays cast during setup stay out of the count.
    const uint64_t before = world.Rays();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (KyFbiShieldGuyAiComponent* guy : world.guys)
            guy->Tick(kStep);
    KyBenchRatio::ReportRatio("48 on-shield rays", state, clock);
    // The test avoids a division by zero when no pass ran. As an example, 4800 rays over 100
    // passes give 48.
    state.counters["rays_per_tick"] =
        state.iterations() > 0 ? double(world.Rays() - before) / double(state.iterations()) : 0.0;
    state.SetItemsProcessed(state.iterations() * kGuys);
}
BENCHMARK(BM_ShieldGuyTick12Guys4Players);
}  // namespace
