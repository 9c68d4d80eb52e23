// A frame of 4 players' relic containers (juice regeneration, pickups, the
// charge count for the HUD and the activation cycle), beside the same frame of
// 4 bare components that only receive "PostTick": the floor of the message
// path each container's frame rides on. A second run gives the players a
// relic whose ability, once triggered, runs a speed burst and melee sweeps
// every frame it is active.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <tinyxml2.h>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "game/actors/KyRelicContainerComponent.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyRelicLibrary.h"

namespace
{
constexpr int kPlayers = 4;
constexpr float kDt = 1.0f / 60.0f;

// Answers "PostTick" and nothing else.
class BareComponent : public KyComponentBase
{
public:
    BareComponent() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "bare"; }
    // Handles one message by the hash of its name and passes the rest to the base class, which
    // includes the pickup and trigger messages that Frame sends. The argument is read as a float,
    // the type Frame stores.
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        if (message.GetId() != KyHash::Compute("PostTick"))
            return KyComponentBase::HandleMessage(message);
        m_time += message.GetArgument<float>();
        return kMsgResultHandled;
    }
    float m_time = 0.0f;
};

// Runs identical frames for whichever component is given, so the ratio between two worlds comes
// from the component alone. The type needs ReadXml and HandleMessage and must be default
// constructible.
template <class Component>
struct Players
{
    Players()
    {
        // The entity table has to be in place before the first entity is created.
        KyEntityMgr::GetInstance()->InitializeEntityTable(64);
        tinyxml2::XMLDocument document;
        document.Parse("<reliccontainer><mutationactivation><juicerequired>10</juicerequired>"
                       "<juiceregen>2</juiceregen><stashcapacity>3</stashcapacity>"
                       "<activatecooldown>1</activatecooldown></mutationactivation></reliccontainer>");
        for (int i = 0; i < kPlayers; ++i)
        {
            auto* entity = new KyEntity();
            auto* component = new Component();
            // Settings are read before the component is attached and initialised, so
            // initialisation already sees them. The document is local to this constructor, so a
            // component must not hold on to its elements.
            component->ReadXml(document.RootElement());
            entity->AddComponent(component);
            entity->InitializeComponents();
            components.push_back(component);
        }
    }
    // The one cleanup step here: the entities are torn down with their manager, and the pointers
    // in components must not be used afterwards.
    ~Players() { KyEntityMgr::DestroyInstance(); }

    // Messages go straight to the component, not through its entity. With 60 ticks to the second,
    // a pickup comes every half second and a trigger every two seconds. On tick 0, and every 120th
    // after it, all three are sent, with the pickup ahead of the trigger.
    void Frame(int tick)
    {
        for (Component* component : components)
        {
            if (tick % 30 == 0)
            {
                KyEntityMessage pickup(KyHash::Compute("AcquireMutationJuice"));
                pickup.SetArgument(1.0f);
                // The casts here and below fix the stored type, which has to be the one the
                // handler reads. The results are set beforehand, so a component that doesn't
                // answer leaves a defined value.
                pickup.SetResult(int32_t(-1));
                component->HandleMessage(pickup);
            }
            if (tick % 120 == 0)
            {
                KyEntityMessage trigger(KyHash::Compute("CharacterControlTriggerAbility"));
                trigger.SetArgument(uint32_t(0));
                trigger.SetResult(KyControlCharacterMessage::tAbilityData{true, false});
                component->HandleMessage(trigger);
            }
            KyEntityMessage post(KyHash::Compute("PostTick"));
            post.SetArgument(kDt);
            post.SetResult(false);
            component->HandleMessage(post);
        }
    }

    std::vector<Component*> components;
};

void BM_BareComponents4PostTick(benchmark::State& state)
{
    Players<BareComponent> world;
    int tick = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        world.Frame(tick++);
    // Both container benchmarks are measured against this "frame" entry, so it has to be recorded
    // before they run.
    KyBenchRatio::RecordReference("frame", state, clock);
    // One item is one player's frame, so the rate counts four per pass.
    state.SetItemsProcessed(state.iterations() * kPlayers);
}
BENCHMARK(BM_BareComponents4PostTick);

void BM_RelicContainers4Frame(benchmark::State& state)
{
    Players<KyRelicContainerComponent> world;
    int tick = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        world.Frame(tick++);
    KyBenchRatio::ReportRatio("frame", state, clock);
    state.SetItemsProcessed(state.iterations() * kPlayers);
}
BENCHMARK(BM_RelicContainers4Frame);

// The order matters: the design data is installed and its library filled before any component
// looks up the relic, and the world is gone before the data is withdrawn.
void BM_RelicContainers4FrameWithActiveAbility(benchmark::State& state)
{
    KyGameDesignData design;
    KyGameDesignData::SetInstance(&design);
    KyRelicData relic;
    relic.m_name = "sprinter";
    relic.m_id = KyHash::Compute("sprinter");
    relic.m_activeAbilityType = kRelicAbilityModApplication;
    // Counted in steps of kDt, 1.5 is 90 frames and the burst's 1.0 is 60, both shorter than the
    // 120 frames between triggers. The run therefore mixes active and idle frames.
    relic.m_activeAbilitySettings.time = 1.5f;
    relic.m_activeAbilitySettings.burstSpeedDeltaPercent = 50.0f;
    relic.m_activeAbilitySettings.burstSpeedTime = 1.0f;
    relic.m_activeAbilitySettings.melee = {KyStringFixed<64>("ram"), 0.0f, 0.1f};
    design.GetRelicLibrary()->SetRelics({relic});
    {
        // The inner scope ends the world, and its components with it, while the design data is
        // still installed.
        Players<KyRelicContainerComponent> world;
        for (KyRelicContainerComponent* component : world.components)
        {
            component->SetRelic(relic.m_id, 1);
            // Three times the 10 juice an activation requires, and the stash capacity is 3, so the
            // trigger on tick 0 already finds enough.
            component->SetJuice(30.0f);
        }
        int tick = 0;
        KyBenchRatio::LoopClock clock;
        for (auto _ : state)
            world.Frame(tick++);
        KyBenchRatio::ReportRatio("frame", state, clock);
        state.SetItemsProcessed(state.iterations() * kPlayers);
    }
    KyGameDesignData::SetInstance(nullptr);
}
BENCHMARK(BM_RelicContainers4FrameWithActiveAbility);
}  // namespace
