// The step sync's question of every contact record: is the other volume's
// fixture still in a contact of the body's Box2D list. A terrain ground under
// a crowd of 120 balls in three rows, touching their neighbours, so that the
// ground's list is long and each ball's holds its neighbours' contacts beside
// the ground's; every record of every body asked once per iteration. The
// reference: the walk as it was, which read the fixtures of every contact it
// passed in the body's own list. And the other volume of every record,
// through the record's kept first collision component of its owner beside
// the lookup of that component for every record.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <string>
#include <utility>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyCollisionVolume.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/physics/KyHitCollisionVolume.h"
#include "engine/physics/KyPhysicsManager.h"
#include "bench/KyBenchEntityWorld.h"  // after the physics headers it uses

namespace
{
constexpr int kBalls = 120;
constexpr float kStep = 1.0f / 60.0f;

// The walk as the sync made it: both lists in turn, the body's own list read
// to each contact's fixtures.
bool ListedByFixturesOfEveryContact(const b2Body* body, const b2Fixture* fixture)
{
    const b2Body* otherBody = fixture->GetBody();
    const b2ContactEdge* own = body->GetContactList();
    const b2ContactEdge* other = otherBody->GetContactList();
    while (true)
    {
        if (own == nullptr)
            return false;
        if (own->contact->GetFixtureA() == fixture || own->contact->GetFixtureB() == fixture)
            return true;
        own = own->next;
        if (other == nullptr)
            return false;
        if (other->other == body && (other->contact->GetFixtureA() == fixture || other->contact->GetFixtureB() == fixture))
            return true;
        other = other->next;
    }
}

struct CrowdWorld : KyBenchEntityWorld
{
    // With overlaps, each ball of the lowest row has a hit box beside its
    // feet that overlaps the ground without touching it.
    explicit CrowdWorld(bool overlaps = false)
    {
        KyBenchGamePhysics::SetSurfaceAngles();
        KyEntityMgr::GetInstance()->InitializeEntityTable(kBalls + 64);
        KyBenchGamePhysics::Start(physics, Math::KyVector2(0.0f, 28.0f), 0);
        KyComponentFactory::RegisterCreateFunction("collision", &KyComponentCollision::Create);
        KyComponentFactory::RegisterCloneFunction("collision", &KyComponentCollision::Clone);
        owners.push_back(Build("<collision serial='1'><body><dynamic>false</dynamic></body><shapes><shape>"
                               "<primary>true</primary><category>terrain</category><type>box</type>"
                               "<center><x>0</x><y>1</y></center><halfextent><x>60</x><y>1</y></halfextent>"
                               "</shape></shapes></collision>",
                               0.0f, 0.0f));
        for (int i = 0; i < kBalls; ++i)
        {
            // Rows of 40, each ball overlapping its neighbours a little.
            owners.push_back(Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation>"
                                   "</body><shapes><shape><primary>true</primary><type>circle</type>"
                                   "<radius>0.5</radius></shape></shapes></collision>",
                                   float(i % 40) * 0.95f - 19.0f, -0.45f - float(i / 40) * 0.9f));
        }
        for (int step = 0; step < 3; ++step)
            physics.Step(kStep, 16, 16);
        if (overlaps)
        {
            // Made after the balls' contacts, so that each box's contact
            // with the ground comes first in its ball's list.
            KyPhysicsShapeDefinition box;
            box.m_type = kPhysicsShapeBox;
            box.m_extents = Math::KyVector2(0.1f, 0.1f);
            box.m_offset = Math::KyVector2(0.3f, -0.15f);
            for (int i = 1; i <= 40; ++i)
            {
                KyCollisionInterface& sync = owners[size_t(i)]->GetComponent<KyComponentCollision>()->GetInterface();
                sync.AddVolume(new KyHitCollisionVolume(), sync.GetComponentSerial(), box);
            }
            for (int step = 0; step < 3; ++step)
                physics.Step(kStep, 16, 16);
        }
        for (KyEntity* entity : owners)
        {
            const KyCollisionInterface& sync = entity->GetComponent<KyComponentCollision>()->GetInterface();
            const KyCollisionContactList& contacts = sync.GetContacts();
            for (size_t i = 0; i < contacts.Count(); ++i)
            {
                ids.push_back(contacts[i].m_other);
                if (const KyCollisionVolume* other = contacts[i].m_other.Resolve())
                    if (const b2Fixture* fixture = other->GetFixture())
                        asked.emplace_back(&sync, fixture);
            }
        }
        caches.resize(ids.size());
    }

    std::vector<KyEntity*> owners;
    std::vector<std::pair<const KyCollisionInterface*, const b2Fixture*>> asked;
    // The other side of every record, and a cache for each, as the records keep.
    std::vector<KyCollisionVolumeId> ids;
    std::vector<KyCollisionComponentCache> caches;
};

void BM_ContactListByFixturesOfEveryContact(benchmark::State& state)
{
    CrowdWorld world;
    if (world.asked.size() < size_t(kBalls) * 2)
        state.SkipWithError("the crowd holds too few contacts");
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        int listed = 0;
        for (const auto& [sync, fixture] : world.asked)
            listed += ListedByFixturesOfEveryContact(sync->GetBody(), fixture) ? 1 : 0;
        benchmark::DoNotOptimize(listed);
    }
    KyBenchRatio::RecordReference("contact_list", state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(world.asked.size()));
}
BENCHMARK(BM_ContactListByFixturesOfEveryContact);

// The walk that follows an edge of the body's own list to its contact only
// when the edge names the other fixture's body.
void BM_ContactListByEdgesOfTheOtherBody(benchmark::State& state)
{
    CrowdWorld world;
    int before = 0, after = 0;
    for (const auto& [sync, fixture] : world.asked)
    {
        before += ListedByFixturesOfEveryContact(sync->GetBody(), fixture) ? 1 : 0;
        after += sync->IsInContactList(fixture) ? 1 : 0;
    }
    if (before != after)
        state.SkipWithError("the answers differ");
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        int listed = 0;
        for (const auto& [sync, fixture] : world.asked)
            listed += sync->IsInContactList(fixture) ? 1 : 0;
        benchmark::DoNotOptimize(listed);
    }
    KyBenchRatio::ReportRatio("contact_list", state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(world.asked.size()));
    state.counters["records"] = double(world.asked.size());
}
BENCHMARK(BM_ContactListByEdgesOfTheOtherBody);

// The other volume of every record, its owner's first collision component
// looked up for each.
void BM_OtherVolumeByLookup(benchmark::State& state)
{
    CrowdWorld world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (const KyCollisionVolumeId& id : world.ids)
            benchmark::DoNotOptimize(id.Resolve());
    KyBenchRatio::RecordReference("other_volume", state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(world.ids.size()));
}
BENCHMARK(BM_OtherVolumeByLookup);

// The same through each record's cache of that component.
void BM_OtherVolumeByKeptComponent(benchmark::State& state)
{
    CrowdWorld world;
    for (size_t i = 0; i < world.ids.size(); ++i)
        if (world.ids[i].Resolve(world.caches[i]) != world.ids[i].Resolve())
            state.SkipWithError("the answers differ");
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (size_t i = 0; i < world.ids.size(); ++i)
            benchmark::DoNotOptimize(world.ids[i].Resolve(world.caches[i]));
    KyBenchRatio::ReportRatio("other_volume", state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(world.ids.size()));
}
BENCHMARK(BM_OtherVolumeByKeptComponent);
}  // namespace

// The sync of every body of the crowd, as after a step: each record's report
// runs. The reference: a contact of every body ended just before, so that
// every touching record walks the lists.
void StepSyncCrowd(benchmark::State& state, bool endedEverywhere)
{
    CrowdWorld world;
    std::vector<KyCollisionInterface*> syncs;
    for (KyEntity* entity : world.owners)
        syncs.push_back(&entity->GetComponent<KyComponentCollision>()->GetInterface());
    for (KyCollisionInterface* sync : syncs)
        sync->StepSync();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (KyCollisionInterface* sync : syncs)
        {
            if (endedEverywhere)
                sync->NoteContactEnded();
            sync->StepSync();
        }
    }
    size_t records = 0;
    for (KyCollisionInterface* sync : syncs)
        records += sync->GetContacts().Count();
    if (records != world.ids.size())
        state.SkipWithError("records went");
    if (endedEverywhere)
        KyBenchRatio::RecordReference("step_sync", state, clock);
    else
        KyBenchRatio::ReportRatio("step_sync", state, clock);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(records));
}

void BM_StepSyncAfterAnEndOnEveryBody(benchmark::State& state) { StepSyncCrowd(state, true); }
BENCHMARK(BM_StepSyncAfterAnEndOnEveryBody);

// No contact ended since the last sync: touching records skip the walk.
void BM_StepSyncOfASteadyCrowd(benchmark::State& state) { StepSyncCrowd(state, false); }
BENCHMARK(BM_StepSyncOfASteadyCrowd);

// The crowd's sync when the lowest row's balls have a box beside their feet
// overlapping the ground without touching: the first contact of the ground
// in each such ball's list is the box's. A body's sync that asks the lists
// finds each record's own contact touching, and the next syncs keep the
// records without asking. The reference asks the lists at every sync, as
// such a body's sync did before (the untouching contact found first left
// the body unlisted, so that every sync after one walk walked again).
void StepSyncCrowdWithOverlaps(benchmark::State& state, bool walkEverySync)
{
    CrowdWorld world(true);
    std::vector<KyCollisionInterface*> syncs;
    for (KyEntity* entity : world.owners)
        syncs.push_back(&entity->GetComponent<KyComponentCollision>()->GetInterface());
    // One end everywhere: every body asks the lists once.
    for (KyCollisionInterface* sync : syncs)
    {
        sync->NoteContactEnded();
        sync->StepSync();
    }
    int listed = 0;
    for (KyCollisionInterface* sync : syncs)
        listed += sync->FoundEveryTouchingRecordListed() ? 1 : 0;
    if (listed != int(syncs.size()))
        state.SkipWithError("a body was left unlisted");
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        for (KyCollisionInterface* sync : syncs)
        {
            if (walkEverySync)
                sync->NoteContactEnded();
            sync->StepSync();
        }
    }
    if (walkEverySync)
        KyBenchRatio::RecordReference("overlap_sync", state, clock);
    else
        KyBenchRatio::ReportRatio("overlap_sync", state, clock);
}

void BM_StepSyncOfACrowdWithOverlapsAskingAtEverySync(benchmark::State& state)
{
    StepSyncCrowdWithOverlaps(state, true);
}
BENCHMARK(BM_StepSyncOfACrowdWithOverlapsAskingAtEverySync);

void BM_StepSyncOfACrowdWithOverlapsKeptListed(benchmark::State& state) { StepSyncCrowdWithOverlaps(state, false); }
BENCHMARK(BM_StepSyncOfACrowdWithOverlapsKeptListed);
