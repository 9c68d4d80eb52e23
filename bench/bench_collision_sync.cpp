// The step's sync of 300 bodies with their entities, a third of them moving
// and the rest at rest (as coins lying about and agents standing), each
// entity with three nodes under it whose world positions are read after the
// step (as drawing and the game's logic read them): one physics step per
// iteration. The reference writes every body's position back into its
// entity, moved or not (as the sync did before it passed the bodies at rest
// by), so that every entity's subtree computes its transforms again.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/physics/KyContactClosestPoints.h"
#include "engine/physics/KyCollisionHitRecord.h"
#include "engine/physics/KyCornerContactAngle.h"
#include "engine/physics/KyGameCollisionStepWorldListener.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/physics/KyPhysicsManager.h"
#include "engine/physics/KyPhysicsUtils.h"
#include "engine/physics/KyPhysicalCollisionVolume.h"
#include "engine/physics/KyCollisionVolume.h"
#include "bench/KyBenchEntityWorld.h"  // after the physics headers it uses

namespace
{
constexpr int kBodies = 300;
constexpr int kNodesPerEntity = 3;
constexpr float kStep = 1.0f / 60.0f;

// A game physics world of the surface angles the game sets, with room for
// `entities` entities of collision components.
void StartCollisionWorld(KyBenchEntityWorld& world, int entities)
{
    KyBenchGamePhysics::SetSurfaceAngles();
    KyEntityMgr::GetInstance()->InitializeEntityTable(entities);
    KyBenchGamePhysics::Start(world.physics, Math::KyVector2(0.0f, 28.0f), 0);
    KyComponentFactory::RegisterCreateFunction("collision", &KyComponentCollision::Create);
    KyComponentFactory::RegisterCloneFunction("collision", &KyComponentCollision::Clone);
}

struct SyncWorld : KyBenchEntityWorld
{
    SyncWorld()
    {
        StartCollisionWorld(*this, kBodies + 64);
        for (int i = 0; i < kBodies; ++i)
        {
            // Apart from each other: no contacts, the sync alone.
            KyEntity* entity = Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation>"
                                     "</body><shapes><shape><primary>true</primary><type>circle</type>"
                                     "<radius>0.4</radius></shape></shapes></collision>",
                                     float(i % 30) * 4.0f, float(i / 30) * -4.0f);
            KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>();
            collision->GetInterface().SetGravityScale(0.0f);
            if (i % 3 == 0)
                collision->SetLinearVelocity(Math::KyVector2(0.5f, 0.0f));
            for (int n = 0; n < kNodesPerEntity; ++n)
            {
                KySmartPointer<KyDisplayNodeObject> node(new KyDisplayNodeObject());
                node->SetPosition(float(n), -1.0f);
                entity->AddChild(node.Get(), n);
                nodes.push_back(node);
            }
            bodies.push_back(entity);
        }
    }

    void Tick(bool rewriteEvery)
    {
        physics.Step(kStep, 16, 16);
        if (rewriteEvery)
        {
            for (KyEntity* entity : bodies)
                entity->SetPosition(entity->GetPosition().x, entity->GetPosition().y);
        }
        float sum = 0.0f;
        for (const KySmartPointer<KyDisplayNodeObject>& node : nodes)
            sum += node->GetWorldPosition().x;
        benchmark::DoNotOptimize(sum);
    }

    std::vector<KyEntity*> bodies;
    std::vector<KySmartPointer<KyDisplayNodeObject>> nodes;
};

void BM_StepSyncRewritingEveryBody300(benchmark::State& state)
{
    SyncWorld world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        world.Tick(true);
    KyBenchRatio::RecordReference("step_sync", state, clock);
}
BENCHMARK(BM_StepSyncRewritingEveryBody300);

void BM_StepSync300OneThirdMoving(benchmark::State& state)
{
    SyncWorld world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        world.Tick(false);
    KyBenchRatio::ReportRatio("step_sync", state, clock);
}
BENCHMARK(BM_StepSync300OneThirdMoving);
// A level's ground under 450 balls at rest on it, each ball an entity with
// a collision component: the ground's physical volume has no contact handler
// (the ground reports nothing) and holds a record of every ball, the balls'
// volumes keep one of the ground each. One iteration is the ground's step
// sync. The reference's ground answers that it reports contacts, as every
// volume did before the sync passed the records of silent ones by: each of
// its records resolves the ball's volume (its entity, its collision
// component, its interface) only for a report that does nothing.
constexpr int kGroundBalls = 450;

class AskingGround : public KyPhysicalCollisionVolume
{
public:
    bool ReportsContacts() const override { return true; }
};

struct GroundWorld : KyBenchEntityWorld
{
    explicit GroundWorld(bool asking)
    {
        StartCollisionWorld(*this, kGroundBalls + 64);
        KyEntity* ground = Build("<collision serial='1'><body><dynamic>false</dynamic></body><shapes/></collision>",
                                 0.0f, 0.0f);
        collision = &ground->GetComponent<KyComponentCollision>()->GetInterface();
        KyPhysicsShapeDefinition box;
        box.m_type = kPhysicsShapeBox;
        box.m_extents = Math::KyVector2(300.0f, 1.0f);
        box.m_offset = Math::KyVector2(0.0f, 1.0f);
        KyCollisionVolume* volume = asking ? new AskingGround() : new KyPhysicalCollisionVolume();
        collision->AddVolume(volume, collision->GetComponentSerial(), box);
        for (int i = 0; i < kGroundBalls; ++i)
            Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body>"
                  "<shapes><shape><primary>true</primary><type>circle</type><radius>0.4</radius></shape></shapes>"
                  "</collision>",
                  float(i) * 1.2f - 270.0f, -0.4f);
        for (int i = 0; i < 30; ++i)
            physics.Step(kStep, 16, 16);
    }

    KyCollisionInterface* collision = nullptr;
};

void GroundSync(benchmark::State& state, bool asking)
{
    GroundWorld world(asking);
    if (world.collision->GetContacts().Count() != size_t(kGroundBalls))
        state.SkipWithError("the ground does not hold a record of every ball");
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        world.collision->StepSync();
    if (world.collision->GetContacts().Count() != size_t(kGroundBalls))
        state.SkipWithError("the ground lost records");
    if (asking)
        KyBenchRatio::RecordReference("silent_ground", state, clock);
    else
        KyBenchRatio::ReportRatio("silent_ground", state, clock);
}

void BM_GroundSyncResolvingEveryBall(benchmark::State& state) { GroundSync(state, true); }
BENCHMARK(BM_GroundSyncResolvingEveryBall);

void BM_GroundSyncPassingItsSilentRecordsBy(benchmark::State& state) { GroundSync(state, false); }
BENCHMARK(BM_GroundSyncPassingItsSilentRecordsBy);

// The closest points of the contacts of 40 characters, each touching six
// boxes of one ground in a step: the pre-solve of the step's last collision
// pass computes each contact's point, and the step sync asks for it again.
// The reference keeps the answers as the points did before: in four slots
// chosen by the fixture's address and the child, each holding the last
// answer of its slot, so that contacts whose fixtures share a slot compute
// their points twice.
class SlotClosestPoints
{
public:
    bool Compute(int32_t childIndex, int32_t userValue, const b2Fixture* fixture, int32_t shapeType,
                 const Math::KyVector2& point, KyClosestPointResult& out)
    {
        const bool found =
            KyGameCollisionUtil::GetClosestPointOnFixture(childIndex, userValue, fixture, shapeType, point, out);
        Slot& slot = m_slots[SlotOf(fixture, childIndex)];
        slot.m_fixture = fixture;
        slot.m_childIndex = childIndex;
        slot.m_userValue = userValue;
        slot.m_shapeType = shapeType;
        Inputs(fixture, point, slot.m_inputs);
        slot.m_found = found;
        if (found)
            slot.m_result = out;
        return found;
    }
    bool Find(int32_t childIndex, int32_t userValue, const b2Fixture* fixture, int32_t shapeType,
              const Math::KyVector2& point, KyClosestPointResult& out)
    {
        const Slot& slot = m_slots[SlotOf(fixture, childIndex)];
        if (slot.m_fixture == fixture && slot.m_childIndex == childIndex && slot.m_userValue == userValue &&
            slot.m_shapeType == shapeType)
        {
            uint32_t inputs[6];
            Inputs(fixture, point, inputs);
            if (std::memcmp(slot.m_inputs, inputs, sizeof(inputs)) == 0)
            {
                if (slot.m_found)
                    out = slot.m_result;
                return slot.m_found;
            }
        }
        return Compute(childIndex, userValue, fixture, shapeType, point, out);
    }
    void Clear()
    {
        for (Slot& slot : m_slots)
            slot.m_fixture = nullptr;
    }

private:
    static void Inputs(const b2Fixture* fixture, const Math::KyVector2& point, uint32_t (&out)[6])
    {
        const b2Transform& xf = fixture->GetBody()->GetTransform();
        const float values[6] = {point.x, point.y, xf.p.x, xf.p.y, xf.q.s, xf.q.c};
        std::memcpy(out, values, sizeof(values));
    }
    static uint32_t SlotOf(const b2Fixture* fixture, int32_t childIndex)
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(fixture);
        return uint32_t((address >> 6) ^ (address >> 8) ^ uintptr_t(uint32_t(childIndex))) & 3u;
    }
    struct Slot
    {
        const b2Fixture* m_fixture = nullptr;
        int32_t m_childIndex = 0;
        int32_t m_userValue = 0;
        int32_t m_shapeType = 0;
        uint32_t m_inputs[6] = {};
        bool m_found = false;
        KyClosestPointResult m_result;
    };
    Slot m_slots[4];
};

constexpr int kCharacters = 40;
constexpr int kBoxesTouched = 6;

struct TouchedBoxesWorld : KyBenchEntityWorld
{
    TouchedBoxesWorld()
    {
        StartCollisionWorld(*this, 64);
        std::string shapes;
        for (int i = 0; i < kBoxesTouched; ++i)
            shapes += "<shape><category>terrain</category><type>box</type><center><x>" + std::to_string(i) +
                      "</x><y>1</y></center><halfextent><x>0.5</x><y>1</y></halfextent></shape>";
        KyEntity* ground = Build("<collision serial='1'><body><dynamic>false</dynamic></body><shapes>" + shapes +
                                     "</shapes></collision>",
                                 0.0f, 0.0f);
        for (const auto& entry : ground->GetComponent<KyComponentCollision>()->GetInterface().GetVolumes())
            if (const b2Fixture* fixture = entry.second->GetFixture())
                boxes.push_back({fixture, entry.second->GetShapeType()});
        for (int c = 0; c < kCharacters; ++c)
            points.emplace_back(float(c % 8) * 0.6f, -0.3f - 0.01f * float(c));
    }

    // Every character's step: its contacts pre-solved, then classified.
    template <typename Kept>
    float Step(std::vector<Kept>& kept) const
    {
        float sum = 0.0f;
        KyClosestPointResult out;
        for (int c = 0; c < kCharacters; ++c)
        {
            Kept& character = kept[size_t(c)];
            character.Clear();
            for (const Box& box : boxes)
                character.Compute(0, 0, box.fixture, box.shapeType, points[size_t(c)], out);
            for (const Box& box : boxes)
                if (character.Find(0, 0, box.fixture, box.shapeType, points[size_t(c)], out))
                    sum += out.m_point.y;
        }
        return sum;
    }

    struct Box
    {
        const b2Fixture* fixture;
        int32_t shapeType;
    };
    std::vector<Box> boxes;
    std::vector<Math::KyVector2> points;
};

void BM_ClosestPointsInFourSlots(benchmark::State& state)
{
    TouchedBoxesWorld world;
    std::vector<SlotClosestPoints> kept(kCharacters);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(world.Step(kept));
    KyBenchRatio::RecordReference("closest_points", state, clock);
}
BENCHMARK(BM_ClosestPointsInFourSlots);

void BM_ClosestPointsKeptForEveryContact(benchmark::State& state)
{
    TouchedBoxesWorld world;
    std::vector<SlotClosestPoints> slots(kCharacters);
    std::vector<KyContactClosestPoints> kept(kCharacters);
    if (int(world.boxes.size()) != kBoxesTouched)
        state.SkipWithError("the ground lacks its boxes");
    if (world.Step(kept) != world.Step(slots))
        state.SkipWithError("the answers differ");
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(world.Step(kept));
    KyBenchRatio::ReportRatio("closest_points", state, clock);
}
BENCHMARK(BM_ClosestPointsKeptForEveryContact);
// The closest points of 40 characters on the six boxes of a ground, each
// point computed afresh (as every pre-solve before the step's last collision
// pass does). The reference finds a box's side as the query did before: each
// corner put through the body's transform again for every wedge that reads
// it and again for the side found, eleven transforms a query where five do
// (the side's point and normal compared: the reference leaves out the second
// normal of a corner, which the query finds as before).
namespace ReferenceBox
{
float Cross(const Math::KyVector2& a, const Math::KyVector2& b) { return a.x * b.y - a.y * b.x; }
float Dot(const Math::KyVector2& a, const Math::KyVector2& b) { return a.x * b.x + a.y * b.y; }
int32_t WedgeSide(const b2Transform& xf, const b2PolygonShape& polygon, const Math::KyVector2& p)
{
    const Math::KyVector2 centre = KyPhysicsUtils::WorldPointInGameUnits(xf, polygon.m_centroid);
    const Math::KyVector2 rel = p - centre;
    for (int32_t i = 0; i < polygon.m_count; ++i)
    {
        const Math::KyVector2 v0 = KyPhysicsUtils::WorldPointInGameUnits(xf, polygon.m_vertices[i]) - centre;
        const Math::KyVector2 v1 =
            KyPhysicsUtils::WorldPointInGameUnits(xf, polygon.m_vertices[(i + 1) % polygon.m_count]) - centre;
        if (Cross(v0, rel) >= 0.0f && Cross(v1, rel) <= 0.0f)
            return i;
    }
    return -1;
}
Math::KyVector2 SideNormal(const b2Transform& xf, const b2PolygonShape& polygon, int32_t side)
{
    const b2Vec2 n = b2Mul(xf.q, polygon.m_normals[side]);
    return Math::KyVector2(n.x, n.y);
}
bool Closest(const b2Fixture* fixture, const Math::KyVector2& p, KyClosestPointResult& out)
{
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    const auto* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
    const int32_t side = WedgeSide(xf, *polygon, p);
    if (side < 0)
        return false;
    const int32_t next = (side + 1) % polygon->m_count;
    const Math::KyVector2 a = KyPhysicsUtils::WorldPointInGameUnits(xf, polygon->m_vertices[side]);
    const Math::KyVector2 b = KyPhysicsUtils::WorldPointInGameUnits(xf, polygon->m_vertices[next]);
    const Math::KyVector2 d = b - a;
    const float lengthSquared = d.LengthSquared();
    const float t = lengthSquared <= 0.0f ? 0.0f : std::clamp(Dot(p - a, d) / lengthSquared, 0.0f, 1.0f);
    out.m_point = a + d * t;
    out.m_normal = SideNormal(xf, *polygon, side);
    return true;
}
}  // namespace ReferenceBox

template <typename Query>
float BoxPointsOfEveryCharacter(const TouchedBoxesWorld& world, Query query)
{
    float sum = 0.0f;
    for (const Math::KyVector2& point : world.points)
        for (const TouchedBoxesWorld::Box& box : world.boxes)
            if (KyClosestPointResult out; query(box, point, out))
                sum += out.m_point.x + out.m_point.y + out.m_normal.x + out.m_normal.y;
    return sum;
}

bool ReferenceBoxPoint(const TouchedBoxesWorld::Box& box, const Math::KyVector2& point, KyClosestPointResult& out)
{
    return ReferenceBox::Closest(box.fixture, point, out);
}
bool BoxPoint(const TouchedBoxesWorld::Box& box, const Math::KyVector2& point, KyClosestPointResult& out)
{
    return KyGameCollisionUtil::GetClosestPointOnFixture(0, 0, box.fixture, box.shapeType, point, out);
}

void BM_BoxClosestPointsTransformingEachCornerPerWedge(benchmark::State& state)
{
    TouchedBoxesWorld world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(BoxPointsOfEveryCharacter(world, &ReferenceBoxPoint));
    KyBenchRatio::RecordReference("box_closest_points", state, clock);
}
BENCHMARK(BM_BoxClosestPointsTransformingEachCornerPerWedge);

void BM_BoxClosestPointsCornersOnce(benchmark::State& state)
{
    TouchedBoxesWorld world;
    const float reference = BoxPointsOfEveryCharacter(world, &ReferenceBoxPoint);
    const float fresh = BoxPointsOfEveryCharacter(world, &BoxPoint);
    if (std::memcmp(&reference, &fresh, sizeof(float)) != 0)
        state.SkipWithError("the answers differ");
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(BoxPointsOfEveryCharacter(world, &BoxPoint));
    KyBenchRatio::ReportRatio("box_closest_points", state, clock);
}
BENCHMARK(BM_BoxClosestPointsCornersOnce);
// The foot and the primary physical volume asked of 300 bodies at a step,
// two of three of them shots (an attack volume and a hit volume, no
// physical volume) and the rest characters (a physical circle over a hit
// box). The reference walks every body's volumes for the physical ones, as
// the walks did before the volumes' map kept the kinds it holds.
namespace ReferenceKindWalk
{
void AddFootOffset(const KyCollisionInterface& collision, Math::KyVector2& point)
{
    const b2Body* body = collision.GetBody();
    Math::KyVector2 reference = point;
    if (body != nullptr)
        KyPhysicsUtils::FromPhysics(reference, Math::KyVector2(body->GetPosition().x, body->GetPosition().y));
    bool found = false;
    float bestDrop = 0.0f;
    Math::KyVector2 best;
    for (const auto& entry : collision.GetVolumes())
    {
        if (entry.kind != kCollisionVolumePhysical)
            continue;
        Math::KyVector2 lowest;
        if (!KyPhysicsUtils::GetFixtureLowestPoint(entry.second->GetFixture(), lowest))
            continue;
        const float drop = lowest.y - reference.y;
        if (drop > bestDrop)
        {
            bestDrop = drop;
            best = lowest;
            found = true;
        }
    }
    if (found)
        point += best - reference;
}
KyCollisionVolume* GetVolume(const KyCollisionInterface& collision, int32_t kind)
{
    for (const auto& entry : collision.GetVolumes())
        if (entry.kind == kind && entry.second->IsPrimary())
            return entry.second;
    return nullptr;
}
}  // namespace ReferenceKindWalk

struct ShotsAndCharactersWorld : KyBenchEntityWorld
{
    explicit ShotsAndCharactersWorld(bool withShots = true, int bodies = kBodies)
    {
        StartCollisionWorld(*this, bodies + 64);
        const std::string shot =
            "<collision serial='1'><body><dynamic>true</dynamic></body><shapes>"
            "<shape><primary>true</primary><volumetype>attack</volumetype><type>circle</type><radius>0.1</radius>"
            "</shape><shape><volumetype>hit</volumetype><type>circle</type><radius>0.1</radius></shape>"
            "</shapes></collision>";
        const std::string character =
            "<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body><shapes>"
            "<shape><primary>true</primary><type>circle</type><center><x>0</x><y>-0.4</y></center>"
            "<radius>0.4</radius></shape><shape><primary>true</primary><volumetype>hit</volumetype><type>box</type>"
            "<halfextent><x>0.4</x><y>0.8</y></halfextent></shape></shapes></collision>";
        for (int i = 0; i < bodies; ++i)
        {
            KyEntity* entity =
                Build(i % 3 == 0 || !withShots ? character : shot, float(i % 50) * 4.0f, float(i / 50) * -4.0f);
            interfaces.push_back(&entity->GetComponent<KyComponentCollision>()->GetInterface());
        }
    }

    template <typename Foot, typename Volume>
    float Walk(Foot foot, Volume volume) const
    {
        float sum = 0.0f;
        for (const KyCollisionInterface* collision : interfaces)
        {
            Math::KyVector2 point(0.0f, 0.0f);
            foot(*collision, point);
            sum += point.y;
            if (volume(*collision, kCollisionVolumePhysical) != nullptr)
                sum += 1.0f;
        }
        return sum;
    }
    float ReferenceWalk() const { return Walk(&ReferenceKindWalk::AddFootOffset, &ReferenceKindWalk::GetVolume); }
    float KindWalk() const
    {
        return Walk([](const KyCollisionInterface& collision, Math::KyVector2& point) { collision.AddFootOffset(point); },
                    [](const KyCollisionInterface& collision, int32_t kind) { return collision.GetVolume(kind); });
    }

    KyEntity* Get(int i) const { return entities[size_t(i)].Get(); }

    std::vector<const KyCollisionInterface*> interfaces;
};

// Both ways of one world: the reference's walks, or the interface's answers
// after a check that the two give the same.
void FootWalks(benchmark::State& state, const ShotsAndCharactersWorld& world, bool reference, const char* name)
{
    if (!reference)
    {
        const float walked = world.ReferenceWalk();
        const float answered = world.KindWalk();
        if (std::memcmp(&walked, &answered, sizeof(float)) != 0 || !(walked != 0.0f))
            state.SkipWithError("the answers differ");
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(reference ? world.ReferenceWalk() : world.KindWalk());
    if (reference)
        KyBenchRatio::RecordReference(name, state, clock);
    else
        KyBenchRatio::ReportRatio(name, state, clock);
}

void BM_FootAndVolumeOfShotsWalkingEveryVolume(benchmark::State& state)
{
    FootWalks(state, ShotsAndCharactersWorld(), true, "kind_walks");
}
BENCHMARK(BM_FootAndVolumeOfShotsWalkingEveryVolume);

void BM_FootAndVolumeOfShotsByTheKindsHeld(benchmark::State& state)
{
    FootWalks(state, ShotsAndCharactersWorld(), false, "kind_walks");
}
BENCHMARK(BM_FootAndVolumeOfShotsByTheKindsHeld);

// The foot of 4,000 characters, each a physical circle over a hit box. The
// reference walks the volumes to each physical fixture's shape, as the foot
// did before it kept the circles of the physical volumes.
void BM_FootOfCharactersWalkingToEachShape(benchmark::State& state)
{
    FootWalks(state, ShotsAndCharactersWorld(false, 4000), true, "foot_circles");
}
BENCHMARK(BM_FootOfCharactersWalkingToEachShape);

void BM_FootOfCharactersFromTheKeptCircles(benchmark::State& state)
{
    FootWalks(state, ShotsAndCharactersWorld(false, 4000), false, "foot_circles");
}
BENCHMARK(BM_FootOfCharactersFromTheKeptCircles);
// The step sync of 2,700 shots in flight (beside 1,300 characters), none of
// them touching anything, each with a post-step delegate that resolves the
// contacts its shot booked (an object of its own on the heap, apart from the
// collision component, as a shot's component is). The reference runs every
// delegate after every step, as the post step did before it kept the shot's
// delegate for steps with attack contacts.
struct BookedShot
{
    void Book(const KyCollisionHitRecord& hit) { booked.push_back(hit); }
    void Resolve()
    {
        for (const KyCollisionHitRecord& hit : booked)
            resolved += hit.m_blockPierce + 1;
        booked.clear();
    }
    std::vector<KyCollisionHitRecord> booked;
    int resolved = 0;
    char rest[1024] = {};  // the rest of a shot's component
};

void ShotsPostStep(benchmark::State& state, bool keptForAttackContacts)
{
    constexpr int kManyBodies = 4000;
    ShotsAndCharactersWorld world(true, kManyBodies);
    std::vector<std::unique_ptr<BookedShot>> shots;
    std::vector<KyCollisionInterface*> syncs;
    for (int i = 0; i < kManyBodies; ++i)
    {
        if (i % 3 == 0)
            continue;
        KyComponentCollision* collision = world.Get(i)->GetComponent<KyComponentCollision>();
        shots.push_back(std::make_unique<BookedShot>());
        collision->m_attackContactHandler.Set<&BookedShot::Book>(shots.back().get());
        KyComponentCollision::Delegate resolve;
        resolve.Set<&BookedShot::Resolve>(shots.back().get());
        collision->m_postStepDelegates.push_back(resolve);
        if (keptForAttackContacts)
            collision->m_attackContactsDelegate = resolve;
        syncs.push_back(&collision->GetInterface());
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        for (KyCollisionInterface* sync : syncs)
            sync->StepSync();
    int resolved = 0;
    for (const auto& shot : shots)
        resolved += shot->resolved;
    if (resolved != 0)
        state.SkipWithError("a shot touched something");
    if (keptForAttackContacts)
        KyBenchRatio::ReportRatio("shots_post_step", state, clock);
    else
        KyBenchRatio::RecordReference("shots_post_step", state, clock);
}

void BM_ShotsPostStepRunningEveryDelegate(benchmark::State& state) { ShotsPostStep(state, false); }
BENCHMARK(BM_ShotsPostStepRunningEveryDelegate);

void BM_ShotsPostStepKeepingTheResolveForAttackContacts(benchmark::State& state) { ShotsPostStep(state, true); }
BENCHMARK(BM_ShotsPostStepKeepingTheResolveForAttackContacts);

// The walks around a step over 4,000 bodies (two of three of them shots,
// the rest characters, none touching), each walk begun with the caches
// full of other work, as the game's tick and the world step leave them:
// every body and its owner are cold. One iteration is the walk before the
// step and the one after it (no world step between, the bodies stay). The
// reference walks along the bodies' links and fetches ahead only the first
// line of the next body's owner, as the walks did before they ran along the
// manager's array of the bodies, fetching bodies and owners some turns
// ahead.
constexpr size_t kOtherWorkBytes = size_t(48) << 20;

void FillCachesWithOtherWork()
{
    static std::vector<uint64_t> other(kOtherWorkBytes / sizeof(uint64_t), 1);
    for (size_t i = 0; i < other.size(); i += 8)
        other[i] += 1;
    benchmark::ClobberMemory();
}

void WalkAlongTheLinks(KyPhysicsManager& physics, KyIPhysicsStepWorldListener& listener, bool afterStep)
{
    for (b2Body* body = physics.GetWorld()->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        if (b2Body* next = body->GetNext())
            __builtin_prefetch(reinterpret_cast<const void*>(next->GetUserData().pointer));
        if (afterStep)
            listener.OnPostStep(body);
        else
            listener.OnPreStep(body);
    }
}

void ColdWalks(benchmark::State& state, bool alongTheLinks)
{
    ShotsAndCharactersWorld world(true, 4000);
    KyGameCollisionStepWorldListener listener;
    world.physics.Step(kStep, 16, 16);
    double seconds = 0.0;
    for (auto _ : state)
    {
        for (const bool afterStep : {false, true})
        {
            FillCachesWithOtherWork();
            const auto start = std::chrono::steady_clock::now();
            if (alongTheLinks)
                WalkAlongTheLinks(world.physics, listener, afterStep);
            else
                world.physics.WalkBodiesForStep(afterStep);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    const double perIteration = state.iterations() > 0 ? seconds / double(state.iterations()) : 0.0;
    state.counters["walks_us"] = perIteration * 1e6;
    if (alongTheLinks)
        KyBenchRatio::References()["cold_walks"] = perIteration;
    else if (const auto it = KyBenchRatio::References().find("cold_walks");
             it != KyBenchRatio::References().end() && perIteration > 0.0)
        state.counters["vs_reference"] = it->second / perIteration;
}

void BM_ColdStepWalksAlongTheBodiesLinks(benchmark::State& state) { ColdWalks(state, true); }
BENCHMARK(BM_ColdStepWalksAlongTheBodiesLinks);

void BM_ColdStepWalksFetchingBodiesAndOwnersAhead(benchmark::State& state) { ColdWalks(state, false); }
BENCHMARK(BM_ColdStepWalksFetchingBodiesAndOwnersAhead);

// The corner test of 400 contacts of round characters (a step's worth at 4
// players and 300 entities): grounds and slopes met from above, mostly near
// the normal and some over a corner, and walls met from the side. The
// reference normalises both vectors through their lengths, as every contact
// did before; the test now decides most contacts without a square root.
struct CornerContacts
{
    CornerContacts()
    {
        KyBenchGamePhysics::SetSurfaceAngles();
        groundLimit = KyGameCollisionUtil::GetGroundEdgeLimit();
        wallLimit = KyGameCollisionUtil::GetWallEdgeLimit();
        for (int i = 0; i < 400; ++i)
        {
            const bool wall = i % 5 == 4;
            const float slope = Math::DegreesToRadians(float(i % 7 - 3) * 10.0f);
            const Math::KyVector2 normal = wall ? Math::KyVector2(i % 2 == 0 ? -1.0f : 1.0f, 0.0f)
                                                : Math::KyVector2(std::sin(slope), -std::cos(slope));
            const float tilt = Math::DegreesToRadians(float(i % 11) * (i % 3 == 0 ? 8.0f : 1.5f) - 10.0f);
            const float c = std::cos(tilt);
            const float s = std::sin(tilt);
            const Math::KyVector2 offset(0.4f * (c * normal.x - s * normal.y), 0.4f * (s * normal.x + c * normal.y));
            const Math::KyVector2 bent =
                wall ? normal + Math::KyVector2(normal.x, 0.0f) : normal + Math::KyVector2(0.0f, -1.0f);
            contacts.push_back({offset, bent, wall ? wallLimit : groundLimit});
        }
    }
    template <typename Test>
    int Count(Test test) const
    {
        int shallow = 0;
        for (const Contact& contact : contacts)
            shallow += test(contact.offset, contact.bent, contact.limit) ? 1 : 0;
        return shallow;
    }
    struct Contact
    {
        Math::KyVector2 offset;
        Math::KyVector2 bent;
        float limit;
    };
    std::vector<Contact> contacts;
    float groundLimit = 0.0f;
    float wallLimit = 0.0f;
};

void BM_CornerTestNormalisingBothVectors(benchmark::State& state)
{
    const CornerContacts world;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(world.Count(&KyCornerContactAngle::IsShallowNormalised));
    KyBenchRatio::RecordReference("corner_test", state, clock);
}
BENCHMARK(BM_CornerTestNormalisingBothVectors);

void BM_CornerTestWithoutSquareRoots(benchmark::State& state)
{
    const CornerContacts world;
    const int reference = world.Count(&KyCornerContactAngle::IsShallowNormalised);
    if (reference != world.Count(&KyCornerContactAngle::IsShallow) || reference == 0)
        state.SkipWithError("the answers differ");
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(world.Count(&KyCornerContactAngle::IsShallow));
    KyBenchRatio::ReportRatio("corner_test", state, clock);
}
BENCHMARK(BM_CornerTestWithoutSquareRoots);
}  // namespace
