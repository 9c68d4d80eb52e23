// One frame of the mothership in a level of 500 fixtures: its body's tick and
// post-tick (the idle state, the drift after its target, the beam
// destinations), its brain's post-tick (desperation tracking, phase, attack
// timer, target), and two tractor beams, each pulling a player along its
// length; beside it the reference delivers the same frame's "PostTick" to the
// same entities with components that only count the message.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/actors/bosses/KyMothershipMainAiComponent.h"
#include "game/actors/bosses/KyMothershipStates_local.h"
#include "game/actors/bosses/KyTractorBeamComponent.h"
#include "game/flow/KyGameComponentUtils.h"
#include "bench/KyBenchEntityWorld.h"  // after the physics headers it uses

namespace
{
constexpr int kFixtures = 500;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kFrames = 32;

const char* const kBeam = "<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body>"
                          "<shapes><shape><primary>true</primary><category>none</category><type>circle</type>"
                          "<radius>0.2</radius></shape></shapes></collision>"
                          "<tractorbeam serial='3'><pullamount>3</pullamount><ramptime>0.5</ramptime>"
                          "<beamstart><method>entityoffset</method><dir><x>0</x><y>-1</y></dir></beamstart>"
                          "<beamend><method>ray</method><mask>terrain</mask></beamend></tractorbeam>";
const char* const kPlayer = "<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body>"
                            "<shapes><shape><primary>true</primary><category>playercollide</category>"
                            "<mask>terrain,platform</mask><type>circle</type><radius>0.5</radius></shape></shapes>"
                            "</collision>";

// A component that only counts the messages it hears.
class KyBenchCounter : public KyComponentBase
{
public:
    KyBenchCounter() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "benchcounter"; }
    int32_t HandleMessage(KyEntityMessage&) override
    {
        ++count;
        return kMsgResultNotHandled;
    }
    uint32_t count = 0;
};

struct MothershipWorld : KyBenchEntityWorld
{
    explicit MothershipWorld(bool reference)
    {
        KyBenchGamePhysics::SetSurfaceAngles();
        KyEntityMgr::GetInstance()->InitializeEntityTable(kFixtures + 64);
        KyBenchGamePhysics::Start(physics, Math::KyVector2(0.0f, 28.0f), 1);
        KyGameComponentUtils::RegisterComponentTypes();
        BuildLedgeRows(kFixtures);
        if (reference)
        {
            for (int i = 0; i < 3; ++i)
            {
                entities.push_back(Build("<health serial='2'><maxhealth>100</maxhealth></health>", 0.0f, -4.0f));
                entities.back()->AddComponent(new KyBenchCounter());
            }
            return;
        }
        entities.push_back(Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation>"
                                 "</body><shapes><shape><primary>true</primary><category>enemycollide</category>"
                                 "<mask>terrain</mask><type>circle</type><radius>1</radius></shape></shapes></collision>"
                                 "<health serial='2'><maxhealth>1000</maxhealth></health><tunablevars serial='3'>"
                                 "<desperationphases><phase><maxhealthpct>100</maxhealthpct><numberofbeams>2"
                                 "</numberofbeams></phase><phase><maxhealthpct>30</maxhealthpct></phase>"
                                 "</desperationphases></tunablevars><bossmothershipmainstatemachine serial='5'>"
                                 "<maxspeed>3</maxspeed></bossmothershipmainstatemachine><mothershipmainai serial='6'/>",
                                 0.0f, -4.0f));
        machine = entities.back()->GetComponent<KyBossMothershipMainStateMachineComponent>();
        for (float x : {-3.0f, 3.0f})
        {
            KyEntity* beam = Build(kBeam, x, -0.5f);
            KyEntity* player = Build(kPlayer, x, -1.0f);
            KyTriggerMessage::Send(beam->GetHandle(), player->GetHandle(), player->GetHandle(),
                                   KyTriggerMessage::kFlagEntered);
            entities.push_back(beam);
        }
        for (int i = 0; i < 4; ++i)
            machine->Tick(kStep);
        machine->SetTargetPosition(Math::KyVector2(8.0f, -1.0f));
    }
    void Frame()
    {
        if (machine != nullptr)
            machine->Tick(kStep);
        for (KyEntity* entity : entities)
        {
            KyEntityMessage tick(KyHash::Compute("PostTick"));
            tick.SetArgument(kStep);
            tick.SetResult(false);
            entity->HandleMessage(tick);
        }
    }

    std::vector<KyEntity*> entities;
    KyBossMothershipMainStateMachineComponent* machine = nullptr;
};

void BM_MothershipFramePostTickReference(benchmark::State& state)
{
    MothershipWorld world(true);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (int i = 0; i < kFrames; ++i)
            world.Frame();
    KyBenchRatio::RecordReference("mothership frame", state, clock);
}
BENCHMARK(BM_MothershipFramePostTickReference);

void BM_MothershipFrameTwoBeams500Fixtures(benchmark::State& state)
{
    MothershipWorld world(false);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (int i = 0; i < kFrames; ++i)
            world.Frame();
    KyBenchRatio::ReportRatio("mothership frame", state, clock);
}
BENCHMARK(BM_MothershipFrameTwoBeams500Fixtures);
}  // namespace
