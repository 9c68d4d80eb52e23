// One frame of the mothership in a level of 500 fixtures: its body's tick and
// post-tick (the idle state, the drift after its target, the beam
// destinations, the launchers kept at their hatches), its brain's post-tick
// (desperation tracking, phase, attack timer, target), its five appendages
// in their slots (two grab arms, the M-beam arm, two probe launchers, each
// ticked and post-ticked, drawn by no clip), and two tractor beams, each
// pulling a player along its length; beside it the reference delivers the
// same frame's "PostTick" to the same number of entities with components
// that only count the message.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityNetworkReferenceMap.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/actors/bosses/KyBaseBossMothershipAppendageStateMachineComponent.h"
#include "game/actors/bosses/KyMothershipMainAiComponent.h"
#include "game/actors/bosses/KyMothershipStates_local.h"
#include "game/actors/bosses/KyTractorBeamComponent.h"
#include "game/flow/KyGameComponentUtils.h"
#include "bench/KyBenchEntityWorld.h"  // after the physics headers it uses

namespace
{
// Both worlds get this many ledges, so the terrain is the same on either side of the ratio.
constexpr int kFixtures = 500;
constexpr float kStep = 1.0f / 60.0f;
// Frames per benchmark iteration; at 1/60 second a step, one iteration covers about 0.53 seconds
// of game time. Both benchmarks must use the same number, or the ratio compares different amounts
// of work.
constexpr int kFrames = 32;
constexpr int kAppendages = 5;
// Only the reference's entity count reads this. The full world places its beams from the list of x
// positions in the constructor, so a change to either must be made in both.
constexpr int kBeams = 2;

// The five slots' appendages, in slot order.
const char* const kAppendageXml[kAppendages] = {
    "<health serial='2'><maxhealth>100</maxhealth></health><enemycommon serial='3'/>"
    "<bossmothershipgrabarmstatemachine serial='6'/>",
    "<health serial='2'><maxhealth>100</maxhealth></health><enemycommon serial='3'/>"
    "<bossmothershipgrabarmstatemachine serial='6'/>",
    "<health serial='2'><maxhealth>100</maxhealth></health><enemycommon serial='3'/>"
    "<positionalmarkermanager serial='6'/><bossmothershipmbeamarmstatemachine serial='7'/>",
    "<health serial='2'><maxhealth>100</maxhealth></health><bossmothershipprobelauncherstatemachine serial='6'/>",
    "<health serial='2'><maxhealth>100</maxhealth></health><bossmothershipprobelauncherstatemachine serial='6'/>",
};
// Matched by index with the appendage XML above: entry 2 is the M-beam arm in both arrays.
// Reordering one alone would put an appendage into a slot of another type.
const char* const kAppendageTypes[kAppendages] = {"grabarm_left", "grabarm_right", "m-beam", "probelauncher_left",
                                                  "probelauncher_right"};

// The beam starts at an offset from its entity and ends where a ray meets terrain, so its length
// depends on the ledges built before it.
const char* const kBeam = "<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body>"
                          "<shapes><shape><primary>true</primary><category>none</category><type>circle</type>"
                          "<radius>0.2</radius></shape></shapes></collision>"
                          "<tractorbeam serial='3'><pullamount>3</pullamount><ramptime>0.5</ramptime>"
                          "<beamstart><method>entityoffset</method><dir><x>0</x><y>-1</y></dir></beamstart>"
                          "<beamend><method>ray</method><mask>terrain</mask></beamend></tractorbeam>";
// Has a body but no health or brain: it is there only to be pulled.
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
    // Counts whatever message arrives, not just PostTick, and answers not handled, so the cost
    // measured is that of delivery.
    int32_t HandleMessage(KyEntityMessage&) override
    {
        ++count;
        return kMsgResultNotHandled;
    }
    uint32_t count = 0;
};

// One type serves both benchmarks. The constructor flag decides whether the boss and its parts
// exist, and Frame then runs the same code over whatever was built.
struct MothershipWorld : KyBenchEntityWorld
{
    // The order matters: the entity table, the physics and the component types have to be ready
    // before the first Build call creates an entity from XML.
    explicit MothershipWorld(bool reference)
    {
        KyBenchGamePhysics::SetSurfaceAngles();
        // Room for the ledges plus 64 more; the full world adds ten entities (boss, five
        // appendages, two beams, two players) and the reference eight.
        KyEntityMgr::GetInstance()->InitializeEntityTable(kFixtures + 64);
        KyBenchGamePhysics::Start(physics, Math::KyVector2(0.0f, 28.0f), 1);
        KyGameComponentUtils::RegisterComponentTypes();
        BuildLedgeRows(kFixtures);
        if (reference)
        {
            // 1 + 5 + 2 = 8 entities, the same number that the full world puts in its list: the
            // boss, five appendages and two beams. The players are left out of both counts.
            for (int i = 0; i < 1 + kAppendages + kBeams; ++i)
            {
                entities.push_back(Build("<health serial='2'><maxhealth>100</maxhealth></health>", 0.0f, -4.0f));
                entities.back()->AddComponent(new KyBenchCounter());
            }
            // Returning here leaves machine null and appendageMachines empty, which is how Frame
            // knows to deliver messages only.
            return;
        }
        // The slots are written in the order of kAppendageTypes, so the index i used in the sync
        // below names the slot of the same type.
        std::string slots = "<appendages>";
        for (const char* type : kAppendageTypes)
            slots += std::string("<appendage><type>") + type + "</type></appendage>";
        slots += "</appendages>";
        // Two desperation phases: one from full health with two beams, one at 30 percent, which is
        // 300 of the 1000 health.
        entities.push_back(Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation>"
                                 "</body><shapes><shape><primary>true</primary><category>enemycollide</category>"
                                 "<mask>terrain</mask><type>circle</type><radius>1</radius></shape></shapes></collision>"
                                 "<health serial='2'><maxhealth>1000</maxhealth></health><tunablevars serial='3'>"
                                 "<desperationphases><phase><maxhealthpct>100</maxhealthpct><numberofbeams>2"
                                 "</numberofbeams></phase><phase><maxhealthpct>30</maxhealthpct></phase>"
                                 "</desperationphases>" + slots + "</tunablevars><bossmothershipmainstatemachine serial='5'>"
                                 "<maxspeed>3</maxspeed></bossmothershipmainstatemachine><mothershipmainai serial='6'/>",
                                 0.0f, -4.0f));
        // Borrowed from the boss entity, and fetched before the loop because the loop hands each
        // appendage to it.
        machine = entities.back()->GetComponent<KyBossMothershipMainStateMachineComponent>();
        // Each appendage named in its slot as the host's spawn names it.
        for (int i = 0; i < kAppendages; ++i)
        {
            // The five stand in a row at x = -4, -2, 0, 2 and 4, one unit below the boss, as
            // gravity points towards positive y.
            KyEntity* appendage = Build(kAppendageXml[i], float(i) * 2.0f - 4.0f, -3.0f);
            // Ids 200 to 204 fit in one byte, which the sync bytes below rely on.
            const uint8_t id = uint8_t(200 + i);
            appendage->SetNetworkId(id);
            // The sync carries only the id, so the map has to know the appendage before ApplySync
            // is called.
            KyEntityNetworkReferenceMap::GetInstance()->Add(id, appendage);
            // The slot index is the second byte and the network id the fourth: appendage 3 is sent
            // as 1, 3, 0, 203, 0, 0, 0.
            const uint8_t slot[] = {1, uint8_t(i), 0, id, 0, 0, 0};
            machine->ApplySync(slot, sizeof(slot));
            // Kept by base type, so that Frame can tick arms and launchers in one loop.
            appendageMachines.push_back(appendage->GetComponent<KyBaseBossMothershipAppendageStateMachineComponent>());
            entities.push_back(appendage);
            ids.push_back(id);
        }
        for (float x : {-3.0f, 3.0f})
        {
            KyEntity* beam = Build(kBeam, x, -0.5f);
            KyEntity* player = Build(kPlayer, x, -1.0f);
            // Frame takes no physics step of its own, so the beam is told directly that the player
            // has entered it. The player starts at the beam's x, half a unit above it.
            KyTriggerMessage::Send(beam->GetHandle(), player->GetHandle(), player->GetHandle(),
                                   KyTriggerMessage::kFlagEntered);
            // Only the beam joins the list; the player receives no PostTick from Frame, which
            // keeps the message count equal to the reference's.
            entities.push_back(beam);
        }
        // Four steps, about 0.07 seconds, run ahead of the measured loop so that the work of the
        // boss's first ticks stays out of it.
        for (int i = 0; i < 4; ++i)
            machine->Tick(kStep);
        // Set after those ticks, and 8 units across and 3 down from where the boss was built, so
        // there is a distance to drift.
        machine->SetTargetPosition(Math::KyVector2(8.0f, -1.0f));
    }
    // The reference map is a singleton that outlives this world. Without the removal it would keep
    // ids of entities that are gone, and the next world adds the same ids again. In the reference
    // world the list is empty.
    ~MothershipWorld()
    {
        for (uint32_t id : ids)
            KyEntityNetworkReferenceMap::GetInstance()->Remove(id);
    }
    // Ticks run first, the boss before its appendages, and PostTick follows for the whole list, so
    // no entity is post-ticked before the ticks of this frame are done. With reference set, only
    // the second part has anything to do.
    void Frame()
    {
        if (machine != nullptr)
            machine->Tick(kStep);
        for (KyBaseBossMothershipAppendageStateMachineComponent* appendage : appendageMachines)
            appendage->Tick(kStep);
        for (KyEntity* entity : entities)
        {
            // A fresh message for each entity, so that a result set by one receiver cannot carry
            // over to the next. Hashing the name is part of the cost on both sides.
            KyEntityMessage tick(KyHash::Compute("PostTick"));
            tick.SetArgument(kStep);
            tick.SetResult(false);
            entity->HandleMessage(tick);
        }
    }

    // The receivers of PostTick in delivery order: boss, appendages in slot order, beams.
    std::vector<KyEntity*> entities;
    std::vector<KyBaseBossMothershipAppendageStateMachineComponent*> appendageMachines;
    std::vector<uint32_t> ids;
    // Null in the reference world, so Frame tests it before use.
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

// The world is built once and goes on from iteration to iteration: each batch of 32 frames begins
// in the state the last one left.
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
