/*
 * Drives collision components through real entities built from XML, stepping a Box2D world and
 * checking what comes out in bodies, volumes, contacts, snapshots and messages. Most tests build
 * an entity, fetch its component with CollisionOf, act on it directly or by message, call Step,
 * and read the state back. Position y grows downward, so falling raises it and ground lies at a
 * larger y than the body above it. Steps have to run between moving a body and reading its
 * contacts, since contact state is refreshed by stepping. Delegates and messages are given
 * pointers to locals of the test, which must outlive the steps and calls that use them.
 */
#include <gtest/gtest.h>
#include <box2d/box2d.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "engine/physics/KyCollisionHitRecord.h"
#include "engine/physics/KyCollisionMaterial.h"
#include "engine/physics/KyCollisionMaterialLibrary.h"
#include "engine/physics/KyAttackCollisionVolume.h"
#include "engine/physics/KyCollisionVolumeMap.h"
#include "engine/physics/KyCollisionVolumeLookup.h"
#include "engine/physics/KyLevelEdgeConnector.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/physics/KyPhysicalCollisionVolume.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/platform/PlatformAllocationProbe.h"

namespace
{
using namespace KyPhysicsTest;

std::string Print(const tinyxml2::XMLElement* element)
{
    // A null file makes the printer write to memory, and the second argument selects compact
    // output without indentation or line breaks, so two printed documents can be compared as plain
    // strings.
    tinyxml2::XMLPrinter printer(nullptr, true);
    element->Accept(&printer);
    // The text belongs to the local printer; returning a std::string copies it before the printer
    // is destroyed.
    return printer.CStr();
}

// Gives the general tests their own suite name, apart from the snapshot and data suites, which add
// helpers to the same base fixture.
class ComponentCollisionTest : public ComponentCollisionFixture
{
};

// An actor with one shape of each volume kind. The first shape has no volumetype and becomes the
// physical volume. Serials run from 1 to 4 in document order, and the tests depend on the
// component serial 3, zoffset 2, material dirt and the id feet, so changing any of these changes
// expectations in more than one test.
const char kActorXml[] =
    "<collision serial='3'><zoffset>2</zoffset><material>dirt</material>"
    "<body><dynamic>true</dynamic><fixrotation>1</fixrotation></body>"
    "<shapes>"
    "<shape serial='1'><primary>true</primary><id>feet</id><category>playercollide</category>"
    "<mask>terrain,platform</mask><type>circle</type><center><x>0</x><y>2</y></center><radius>1.5</radius></shape>"
    "<shape serial='2'><volumetype>hit</volumetype><category>playerhitvolume</category><type>box</type>"
    "<halfextent><x>1</x><y>2</y></halfextent></shape>"
    "<shape serial='3'><volumetype>attack</volumetype><meleeimmunity>true</meleeimmunity><type>circle</type>"
    "<radius>1</radius></shape>"
    "<shape serial='4'><volumetype>trigger</volumetype><type>box</type><halfextent><x>4</x><y>4</y></halfextent>"
    "</shape>"
    "</shapes></collision>";

TEST_F(ComponentCollisionTest, AnEntityBuiltFromXmlGetsItsBodyAndOneVolumePerShape)
{
    // The position is deliberately off the origin, so that the body position and the foot position
    // below can only be right if the entity's place was carried over.
    KyEntity* entity = Build(kActorXml, Math::KyVector2(40.0f, -10.0f));
    KyComponentCollision* collision = CollisionOf(entity);
    // ASSERT rather than EXPECT where the pointer is dereferenced next: a failed ASSERT leaves the
    // test instead of crashing the whole run.
    ASSERT_NE(collision, nullptr);
    const b2Body* body = collision->GetInterface().GetBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetType(), b2_dynamicBody);
    EXPECT_TRUE(body->IsFixedRotation());
    EXPECT_EQ(body->GetPosition(), b2Vec2(40.0f, -10.0f));
    EXPECT_FLOAT_EQ(collision->GetGravity(), 28.0f);
    ASSERT_EQ(collision->GetInterface().GetVolumes().Count(), 4u);
    std::vector<int32_t> kinds;
    for (const auto& entry : collision->GetInterface().GetVolumes())
        kinds.push_back(entry.second->GetKind());
    // The comparison covers order as well as content: volumes come out in the order of their
    // shapes, physical 0, hit 1, attack 2 and trigger 3.
    EXPECT_EQ(kinds, (std::vector<int32_t>{0, 1, 2, 3}));
    // Non-physical volumes became sensors when the data were upgraded... only for old data: here they are not.
    KyCollisionVolume* feet = collision->GetVolumeById(KyHash::Compute("feet"));
    // The lookup goes by the hash of the shape's id, so the volume is found whatever its place in
    // the map.
    ASSERT_NE(feet, nullptr);
    EXPECT_FALSE(feet->IsGloballyControlled());
    EXPECT_TRUE(feet->IsPrimary());
    EXPECT_EQ(feet->GetFixture()->GetFilterData().categoryBits, 0x10);
    // The foot position lies at the bottom of the physical volume.
    EXPECT_EQ(collision->GetFootPosition(), Math::KyVector2(40.0f, -6.5f));

    const KyCollisionVolume* attack = nullptr;
    for (const auto& entry : collision->GetInterface().GetVolumes())
        if (entry.second->GetKind() == kCollisionVolumeAttack)
            attack = entry.second;
    // The attack shape carries meleeimmunity and feet does not, so the two fixtures must answer
    // differently. The question is asked by fixture, which means the component has to get from a
    // fixture back to its volume.
    EXPECT_FALSE(collision->IsFixtureMeleeable(attack->GetFixture()));
    EXPECT_TRUE(collision->IsFixtureMeleeable(feet->GetFixture()));

    // A named volume loses its fixture when disabled and gets it back from its shape.
    EXPECT_TRUE(collision->SetVolumeEnabledByName("feet", false));
    // Disabling removes the fixture but keeps the volume object, so the feet pointer taken earlier
    // stays usable. A fixture pointer fetched before the call would not be, which is why
    // GetFixture is called anew each time.
    EXPECT_EQ(feet->GetFixture(), nullptr);
    EXPECT_FALSE(collision->IsMainVolumeEnabled());
    EXPECT_TRUE(collision->SetVolumeEnabledByName("feet", true));
    ASSERT_NE(feet->GetFixture(), nullptr);
    // The return value reports whether something changed: enabling a volume that is already
    // enabled gives false, and so does a name that no volume has.
    EXPECT_FALSE(collision->SetVolumeEnabledByName("feet", true));
    EXPECT_FALSE(collision->SetVolumeEnabledByName("hands", true));

    entity->Destroy();
    // Destroy takes the body and the volumes down at once, while the component object itself can
    // still be asked. That holds because pending entities have not been released in between.
    EXPECT_EQ(collision->GetInterface().GetBody(), nullptr);
    EXPECT_EQ(collision->GetVolumeById(KyHash::Compute("feet")), nullptr);
}

// The shots' collision kept before play: a new peak of shots in flight (more
// than any before) builds each one's component, shapes, volumes and volume
// map from the kept memory.
TEST_F(ComponentCollisionTest, ReservedShotCollisionsServeANewPeakOfShotsWithoutTheHeap)
{
    // GTEST_SKIP returns from the test, so nothing below runs in a build where the probe could not
    // count and a zero would prove nothing.
    if (!PlatformAllocationProbe::IsAvailable())
        GTEST_SKIP() << "only sanitizer builds can watch allocations";
    constexpr size_t kShots = 300;
    // With 300 shots this asks for 2400 shape infos, besides the 300 components and 600 volumes.
    constexpr size_t kShapesPerShot = 8;
    // The reserve has to come before the probe is created, as filling it is the allocation the
    // test allows. The two vectors are sized beforehand for the same reason: their own buffers
    // would otherwise be counted.
    KyComponentCollision::ReserveShotCollisions(kShots);
    std::vector<std::unique_ptr<KyComponentCollision>> shots(kShots);
    std::vector<KyCollisionVolumeMap> maps(kShots);
    const KyCollisionShapeInfo info;
    {
        // Scoped to the building loop, so that neither the preparation above nor the teardown at
        // the end of the test falls under the count.
        PlatformAllocationProbe probe;
        for (size_t i = 0; i < kShots; ++i)
        {
            shots[i].reset(new KyComponentCollision());
            for (size_t shape = 0; shape < kShapesPerShot; ++shape)
                shots[i]->AddShapeInfo(info);
            maps[i].Insert(new KyAttackCollisionVolume());
            maps[i].Insert(new KyPhysicalCollisionVolume());
        }
        // Read while the probe is still alive and after the last shot is built; a single
        // allocation by any of the 300 shots makes it fail.
        EXPECT_EQ(probe.GetCount(), 0u) << "a shot took its collision's memory from the heap";
    }
    // Guards against an empty success: the last shot really holds its eight shapes, so the zero
    // count was not reached by adding nothing.
    EXPECT_EQ(shots.back()->GetShapeInfos().size(), kShapesPerShot);
}

TEST_F(ComponentCollisionTest, StaticTerrainEdgesBecomeEdgeBoxesAndUnknownVolumeTypesAreSkipped)
{
    // The middle shape has a volume type that is not known. It is placed between two good ones to
    // show that skipping it does not stop the shapes after it from being built.
    KyEntity* entity = Build("<collision serial='1'><body/><shapes>"
                             "<shape><category>terrain</category><type>edge</type>"
                             "<v1><x>0</x><y>0</y></v1><v2><x>10</x><y>0</y></v2></shape>"
                             "<shape><volumetype>wobbly</volumetype><type>circle</type><radius>1</radius></shape>"
                             "<shape><category>platform</category><type>edge</type>"
                             "<v1><x>0</x><y>5</y></v1><v2><x>10</x><y>5</y></v2></shape>"
                             "</shapes></collision>");
    KyComponentCollision* collision = CollisionOf(entity);
    // Three shapes give two volumes. The ASSERT also protects the iterator below, which is
    // advanced once and dereferenced without a check against the end.
    ASSERT_EQ(collision->GetInterface().GetVolumes().Count(), 2u);
    auto it = collision->GetInterface().GetVolumes().begin();
    // The same XML type, edge, ends in two shape types: the static terrain edge becomes an edge
    // box, while the platform edge stays an edge.
    EXPECT_EQ(it->second->GetShapeType(), kPhysicsShapeEdgeBox);
    ++it;
    EXPECT_EQ(it->second->GetShapeType(), kPhysicsShapeEdge);
    EXPECT_EQ(CountLog("Failed! unhandled type"), 1);
    // Static physical shapes of the ground kinds are impacts.
    EXPECT_EQ(it->second->GetImpactAttribute(), 0x8000);
}

TEST_F(ComponentCollisionTest, WithoutBodyNothingIsCreatedAndQueriesAnswerEmpty)
{
    // The body tag is left out altogether, unlike the empty body tag of other tests, which is
    // enough to create a static body.
    KyEntity* entity = Build("<collision serial='1'><shapes/></collision>");
    KyComponentCollision* collision = CollisionOf(entity);
    ASSERT_NE(collision, nullptr);
    EXPECT_EQ(CountLog("Failed to find tag body"), 1);
    EXPECT_EQ(collision->GetInterface().GetBody(), nullptr);
    // With no body to read from, velocity and angle come back as zero, so callers need not check
    // for a body first.
    EXPECT_EQ(collision->GetLinearVelocity(), Math::KyVector2(0.0f, 0.0f));
    EXPECT_EQ(collision->GetAngle(), 0.0f);
    KyEntityMessage onGround(KyHash::Compute("RequestIsOnGround"));
    // The component reports no match rather than answering that it is not on the ground, so the
    // sender can tell a missing answer from a negative one.
    EXPECT_EQ(collision->HandleMessage(onGround), kMsgResultNoMatch);
    KyMemoryOutputStream stream;
    EXPECT_FALSE(collision->ToSnapshot(stream, 0));
}

// A contact record keeps its other owner's first collision component between
// steps: the same answers as without, and a component taken out of the list
// is not asked again; the list's new first one is.
TEST_F(ComponentCollisionTest, AKeptFirstCollisionComponentLastsAsLongAsItsOwnersList)
{
    const std::string shapes = "<shapes><shape><type>circle</type><radius>1</radius></shape></shapes>";
    // Two collision components on one entity, told apart by serials 3 and 5, each with its own
    // body and a single circle.
    KyEntity* entity = Build("<collision serial='3'><body/>" + shapes + "</collision><collision serial='5'><body/>" +
                             shapes + "</collision>");
    std::vector<KyComponentCollision*> collisions;
    // The component list may hold other kinds too; the cast gives null for those, and list order
    // is kept, so index 0 is the entity's first collision component.
    for (KyComponentBase* component : entity->GetComponents())
        if (auto* collision = KyDynamicCast<KyComponentCollision>(component))
            collisions.push_back(collision);
    ASSERT_EQ(collisions.size(), 2u);
    KyCollisionVolume* firstVolume = collisions[0]->GetInterface().GetVolumes().begin()->second;
    KyCollisionVolume* secondVolume = collisions[1]->GetInterface().GetVolumes().begin()->second;
    // The ids are copied by value while the volumes exist. They are used below after the first
    // component has been taken out, when firstVolume may no longer be used.
    const KyCollisionVolumeId first = firstVolume->GetId();
    const KyCollisionVolumeId second = secondVolume->GetId();

    KyCollisionComponentCache cache;
    // Starts with the second component's volume on purpose: the cache keeps the owner's first
    // collision component, not the one that held the answer, and the search goes on from there.
    EXPECT_EQ(second.Resolve(cache), secondVolume);
    EXPECT_EQ(cache.m_component, collisions[0]);
    EXPECT_EQ(first.Resolve(cache), firstVolume);
    EXPECT_EQ(second.Resolve(cache), secondVolume);
    // Switching a component off does not empty the cache. The active state therefore has to be
    // checked on every resolve and cannot be remembered along with the pointer.
    collisions[0]->SetActive(false);
    EXPECT_EQ(first.Resolve(cache), nullptr) << "a kept component switched off answers no more";
    collisions[0]->SetActive(true);

    // From here on collisions[0] is no longer touched; only the id taken earlier is used. The
    // resolve after the removal must notice that the list changed before it follows the kept
    // pointer.
    entity->RemoveComponent(collisions[0]);
    EXPECT_EQ(first.Resolve(cache), nullptr);
    // Even a resolve that finds nothing refreshes the cache, which now names the new first
    // component.
    EXPECT_EQ(cache.m_component, collisions[1]);
    EXPECT_EQ(second.Resolve(cache), secondVolume);
}

// Contacts resolve the other volume's id every step: the answer is the one
// "QueryCollisionVolume" gives, from the owner's collision component of the
// id's serial, and none from a component that is switched off (a message does
// not reach it) or for a serial no component has.
TEST_F(ComponentCollisionTest, VolumeIdsResolveThroughTheirOwnersActiveCollisionComponents)
{
    const std::string shapes = "<shapes><shape><type>circle</type><radius>1</radius></shape></shapes>";
    KyEntity* entity = Build("<collision serial='3'><body/>" + shapes + "</collision><collision serial='5'><body/>" +
                             shapes + "</collision>");
    std::vector<KyComponentCollision*> collisions;
    for (KyComponentBase* component : entity->GetComponents())
        if (auto* collision = KyDynamicCast<KyComponentCollision>(component))
            collisions.push_back(collision);
    ASSERT_EQ(collisions.size(), 2u);
    std::vector<KyCollisionVolume*> volumes;
    for (KyComponentCollision* collision : collisions)
    {
        // With exactly one volume in each component, begin() is that volume, and an index moved up
        // by 7 below is sure to miss.
        ASSERT_EQ(collision->GetInterface().GetVolumes().Count(), 1u);
        volumes.push_back(collision->GetInterface().GetVolumes().begin()->second);
    }
    const KyCollisionVolumeId first = volumes[0]->GetId();
    const KyCollisionVolumeId second = volumes[1]->GetId();
    // If both ids carried the same serial, the checks below could not tell which component had
    // answered.
    ASSERT_NE(first.m_serial, second.m_serial);
    EXPECT_EQ(first.Resolve(), volumes[0]);
    EXPECT_EQ(second.Resolve(), volumes[1]);
    // Read from the components themselves, without the message: the second
    // component's volume too, past a first one that does not hold it.
    EXPECT_EQ(KyCollisionVolumeLookup::FromCollisionComponents(first), volumes[0]);
    EXPECT_EQ(KyCollisionVolumeLookup::FromCollisionComponents(second), volumes[1]);
    KyCollisionVolumeId noSuchSerial = first;
    // Serial 4 lies between the two that exist, 3 and 5, so the lookup has to match exactly and
    // may not settle for a neighbour.
    noSuchSerial.m_serial = 4;
    EXPECT_EQ(noSuchSerial.Resolve(), nullptr);
    KyCollisionVolumeId noSuchVolume = first;
    // Owner and serial still match here, so the component is found and the miss has to come from
    // its volume map.
    noSuchVolume.m_volumeIndex += 7;
    EXPECT_EQ(noSuchVolume.Resolve(), nullptr);

    // Only the first component is switched off. Its volume must vanish from both ways of asking,
    // while the second one's still resolves past the inactive first.
    collisions[0]->SetActive(false);
    EXPECT_EQ(first.Resolve(), nullptr);
    EXPECT_EQ(second.Resolve(), volumes[1]);
    EXPECT_EQ(KyCollisionVolumeLookup::FromCollisionComponents(first), nullptr);
    EXPECT_EQ(KyCollisionVolumeLookup::FromCollisionComponents(second), volumes[1]);
    collisions[0]->SetActive(true);
    EXPECT_EQ(first.Resolve(), volumes[0]);

    // Destroyed this frame, its slot not yet released: no volume, and no
    // message sent to the removed entity (which would log an error).
    entity->Destroy();
    // The handle still leads to the entity object, so the null results below come from the entity
    // being marked as removed and not from a handle that has gone stale.
    ASSERT_NE(first.m_owner.Get(), nullptr);
    EXPECT_EQ(first.Resolve(), nullptr);
    EXPECT_EQ(second.Resolve(), nullptr);
    EXPECT_EQ(CountLog("called on Removed Entity"), 0);
}

// Eye sight reads its own body straight from the entity's collision
// components: the answer must be the one "QueryPhysicsBody" gives, which every
// active collision component answers in turn (the last one's stands), and the
// message is left to ask when no active collision component is there.
TEST_F(ComponentCollisionTest, TheBodyIsReadFromTheCollisionComponentsAsTheMessageGivesIt)
{
    // Used twice, so the first and third components share serial 3. Looking for a body by serial
    // could not separate them; the result depends on list order and on which of them are active.
    const std::string body = "<collision serial='3'><body/><shapes><shape><type>circle</type><radius>1</radius>"
                             "</shape></shapes></collision>";
    KyEntity* entity = Build(body + "<collision serial='5'><body/><shapes/></collision>" + body);
    std::vector<KyComponentCollision*> collisions;
    for (KyComponentBase* component : entity->GetComponents())
        if (auto* collision = KyDynamicCast<KyComponentCollision>(component))
            collisions.push_back(collision);
    ASSERT_EQ(collisions.size(), 3u);
    // Three bodies, told apart.
    for (int i = 0; i < 3; ++i)
    {
        // Comparing each body with the next, wrapping round at 3, covers the pairs 0-1, 1-2 and
        // 2-0, so all three bodies are proved different.
        ASSERT_NE(collisions[i]->GetInterface().GetBody(), nullptr);
        ASSERT_NE(collisions[i]->GetInterface().GetBody(), collisions[(i + 1) % 3]->GetInterface().GetBody());
    }
    // Which of the three components are switched on, and whether the direct
    // read answers.
    const struct
    {
        // Flags stand in the order of the component list. With {true, true, false}, for instance,
        // the second component is the last active one, and its body is the one expected.
        bool active[3];
        // False just for the row with no active component. The out flag is needed because a null
        // body alone would not say whether a component had answered.
        bool answered;
    } kCases[] = {
        {{true, true, true}, true},    {{true, false, false}, true}, {{false, true, false}, true},
        {{true, true, false}, true},   {{true, false, true}, true},  {{false, false, true}, true},
        {{false, false, false}, false},
    };
    for (const auto& c : kCases)
    {
        // Adds the three flags to any failure message, since all rows share the same lines of
        // checks.
        SCOPED_TRACE(testing::Message() << c.active[0] << c.active[1] << c.active[2]);
        // All three states are set for every row, so no row inherits a switch from the one before.
        for (int i = 0; i < 3; ++i)
            collisions[i]->SetActive(c.active[i]);
        bool answered = false;
        b2Body* direct = KyCollisionVolumeLookup::BodyFromCollisionComponents(*entity, answered);
        EXPECT_EQ(answered, c.answered);
        // Compared in the last row as well, where answered is false: the direct read and the
        // message must agree there too.
        EXPECT_EQ(direct, KyCollisionMessage::QueryPhysicsBody(entity->GetHandle()));
    }
}

TEST_F(ComponentCollisionTest, DynamicBodiesMoveTheirEntityEveryStepAndStaticOnesNever)
{
    // Only the dynamic tag separates the two entities' bodies: without it a body is static and
    // gravity does not move it.
    KyEntity* faller = Build("<collision serial='1'><body><dynamic>true</dynamic></body><shapes>"
                             "<shape><type>circle</type><radius>1</radius></shape></shapes></collision>",
                             Math::KyVector2(5.0f, 0.0f));
    KyEntity* rock = Build("<collision serial='1'><body/><shapes>"
                           "<shape><type>box</type><halfextent><x>1</x><y>1</y></halfextent></shape></shapes></collision>",
                           Math::KyVector2(-50.0f, 0.0f));
    for (int i = 0; i < 30; ++i)
        Step();
    // Gravity acts along y alone, so x must keep its starting value apart from rounding.
    EXPECT_NEAR(faller->GetPosition().x, 5.0f, 1e-4f);
    EXPECT_GT(faller->GetPosition().y, 2.0f);
    // Ties the entity to its body: a fall alone could also come from the entity being moved by
    // something else.
    EXPECT_NEAR(faller->GetPosition().y, CollisionOf(faller)->GetInterface().GetBody()->GetPosition().y, 1e-4f);
    EXPECT_EQ(rock->GetPosition().x, -50.0f);

    // Step sync off: the body goes on, the entity stays.
    CollisionOf(faller)->SetStepSyncEnabled(false);
    // Taken after the sync is switched off and before the next step, so an exact comparison is
    // right: nothing may write the position in between.
    const float held = faller->GetPosition().y;
    Step();
    EXPECT_EQ(faller->GetPosition().y, held);
}

// A body at rest leaves its entity, and the node under it, untouched by the
// step's sync (their transforms stay as they were computed); a moving body
// moves its entity, and an entity moved by hand is put back on its body.
TEST_F(ComponentCollisionTest, TheStepSyncLeavesTheEntityOfABodyAtRestUntouched)
{
    const char xml[] = "<collision serial='1'><body><dynamic>true</dynamic></body><shapes>"
                       "<shape><type>circle</type><radius>1</radius></shape></shapes></collision>";
    KyEntity* resting = Build(xml, Math::KyVector2(5.0f, 0.0f));
    KyEntity* moving = Build(xml, Math::KyVector2(-40.0f, 0.0f));
    // Without this both bodies would fall, and the resting one would be moved by each step.
    for (KyEntity* entity : {resting, moving})
        CollisionOf(entity)->GetInterface().SetGravityScale(0.0f);
    CollisionOf(moving)->SetLinearVelocity(Math::KyVector2(6.0f, 0.0f));
    // The node is held by a smart pointer of its own besides being added as a child, and its local
    // position is left as created, so its world position equals that of the entity.
    KySmartPointer<KyDisplayNodeObject> child(new KyDisplayNodeObject());
    resting->AddChild(child.Get(), 0);
    Step();
    // Reads the flag without asking for a world position, which would compute the transform and
    // clear the very thing being checked.
    auto Dirty = [](KyDisplayNodeObject& node) {
        return (node.GetNodeFlags() & KyDisplayNodeObject::kNodeTransformDirty) != 0;
    };
    for (int i = 0; i < 3; ++i)
    {
        const float movingX = moving->GetPosition().x;
        child->GetWorldPosition();  // computes the transforms of the entity and its node
        // Clears the moving entity's flag as well, so that finding it dirty after Step can only be
        // the work of that step's sync.
        moving->GetWorldPosition();
        Step();
        EXPECT_FALSE(Dirty(*resting)) << i;
        EXPECT_FALSE(Dirty(*child)) << i;
        EXPECT_EQ(resting->GetPosition().x, 5.0f);
        EXPECT_TRUE(Dirty(*moving)) << i;
        EXPECT_GT(moving->GetPosition().x, movingX) << i;
    }

    // Moves the entity and not the body, which stays at (5, 0). The sync must compare entity with
    // body: skipping merely because the body did not move would leave the entity at (9, 3).
    resting->SetPosition(9.0f, 3.0f);
    Step();
    EXPECT_EQ(resting->GetPosition().x, 5.0f);
    EXPECT_EQ(resting->GetPosition().y, 0.0f);
    // The child was never moved itself. Its world position is right only if putting the entity
    // back also marked the node below it for recomputing.
    EXPECT_EQ(child->GetWorldPosition().x, 5.0f);
}

// Counts the calls of an after-sync delegate.
struct SyncCounter
{
    void Count() { ++calls; }
    int calls = 0;
};

// Every step starts from cleared contacts, gathered afresh, whether the body
// gathers any or not: a character standing on the ground has a contact
// and the ground's depth step after step; moved off the ground it has
// neither the next step. A body that gathers nothing still takes a new
// character depth, and runs an after-sync delegate added to it from the next
// step on.
TEST_F(ComponentCollisionTest, EachStepStartsFromClearedContactsWhetherTheBodyGathersAnyOrNot)
{
    // The edge runs from v1 to v2; v0 and v3 are the neighbouring points Box2D uses for smooth
    // passage over the ends. The zoffset of 2 is what the character later reports as its ground
    // depth.
    Build("<collision serial='1'><zoffset>2</zoffset><body/><shapes><shape><category>platform</category>"
          "<mask>playercollide</mask><type>edge</type><v0><x>-11</x><y>0</y></v0><v1><x>-10</x><y>0</y></v1>"
          "<v2><x>10</x><y>0</y></v2><v3><x>11</x><y>0</y></v3></shape></shapes></collision>",
          Math::KyVector2(0.0f, 5.0f));
    KyEntity* character = BuildCharacter(Math::KyVector2(0.0f, 4.0f));
    KyEntity* drifter = Build("<collision serial='1'><body><dynamic>true</dynamic></body><shapes>"
                              "<shape><type>circle</type><radius>1</radius></shape></shapes></collision>",
                              Math::KyVector2(40.0f, 0.0f));
    CollisionOf(drifter)->GetInterface().SetGravityScale(0.0f);
    // Time for the character to drop from y 4 and come to rest on the ground at y 5 before its
    // contacts are watched.
    for (int i = 0; i < 40; ++i)
        Step();
    // A reference into the component and not a copy, so each check below sees the state after the
    // latest step.
    const KyCollisionContactAccumulator& standing = CollisionOf(character)->GetContacts();
    for (int i = 0; i < 3; ++i)
    {
        // Repeated because one good step proves little: the contacts are cleared each time and
        // have to be gathered again although the character has not moved.
        Step();
        EXPECT_TRUE(standing.m_hadContact) << i;
        EXPECT_EQ(standing.m_groundDepth, 2) << i;
    }
    // Gravity goes off first; otherwise the character would start falling back towards the ground
    // from its new place at y -20.
    CollisionOf(character)->GetInterface().SetGravityScale(0.0f);
    CollisionOf(character)->GetInterface().SetPosition(Math::KyVector2(0.0f, -20.0f));
    Step();
    Step();
    EXPECT_FALSE(standing.m_hadContact);
    EXPECT_EQ(standing.m_groundDepth, 0);

    KyComponentCollision* quiet = CollisionOf(drifter);
    EXPECT_EQ(quiet->GetContacts().m_groundDepth, 0);
    // A static call, so the value is not tied to this component. It has to be put back to 0 at the
    // end of the test, or it would still be set for whatever runs later.
    KyGameCollisionUtil::SetCharacterZ(7);
    Step();
    // The depth goes from 0 to 7 in a single step, though the drifter has touched nothing: a
    // shortcut for quiet bodies must still notice that the character depth changed.
    EXPECT_EQ(quiet->GetContacts().m_groundDepth, 7);
    SyncCounter counter;
    KyComponentCollision::Delegate delegate;
    // The delegate refers to the local counter, so no step may run once the counter is out of
    // scope.
    delegate.Set<&SyncCounter::Count>(&counter);
    // Added straight to the list, with no call to tell the component. A step has to look at the
    // list itself instead of trusting an earlier finding that there was nothing to run.
    quiet->m_afterSyncDelegates.push_back(delegate);
    Step();
    Step();
    // Two steps give two calls, so the first step after the adding already ran the delegate.
    EXPECT_EQ(counter.calls, 2);
    KyGameCollisionUtil::SetCharacterZ(0);
}

// The ground follow's probe finds ground for a body that touches nothing
// (a shot over the floor): the next step's sync forgets it again, so that
// a body out of the probe's reach has no ground fixture left.
TEST_F(ComponentCollisionTest, TheGroundTheFollowFoundIsForgottenOnceTheBodyIsOutOfItsReach)
{
    BuildGround(-20.0f, 20.0f, 10.0f);
    // Follow is switched on by usegroundz with a search distance of 3. At y 8 the circle's bottom
    // is at 8.5, which leaves a gap of 1.5 to the ground at 10: within reach, but not touching.
    KyEntity* hoverer =
        Build("<collision serial='1'><usegroundz>true</usegroundz><groundsearchdist>3</groundsearchdist>"
              "<body><dynamic>true</dynamic></body><shapes><shape><primary>true</primary>"
              "<category>playercollide</category><mask>terrain,platform</mask><type>circle</type>"
              "<radius>0.5</radius></shape></shapes></collision>",
              Math::KyVector2(0.0f, 8.0f));
    KyComponentCollision* collision = CollisionOf(hoverer);
    collision->GetInterface().SetGravityScale(0.0f);
    const KyCollisionContactAccumulator& contacts = collision->GetContacts();
    struct Case
    {
        float y;         // the body's height (the ground lies at 10)
        bool hasGround;  // the follow's ground after the step
    };
    // The order matters, since the bodies are not rebuilt between rows: found, lost, found again,
    // still found while staying in place, lost again. A ground fixture that was kept by mistake
    // would show at -20 or -30.
    const Case cases[] = {{8.0f, true}, {-20.0f, false}, {8.5f, true}, {8.5f, true}, {-30.0f, false}};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.y);
        // Moves the body directly. With gravity off and no velocity it stays at that height
        // through the step.
        collision->GetInterface().SetPosition(Math::KyVector2(0.0f, k.y));
        Step();
        // Shows that a found ground comes from the probe: the circle's bottom never gets lower
        // than 9, so there is no touching contact to supply the fixture.
        EXPECT_FALSE(contacts.m_hadContact);
        EXPECT_EQ(contacts.m_groundFixture != nullptr, k.hasGround);
    }
}

TEST_F(ComponentCollisionTest, AttackContactsBecomeHitRecordsWithTheTargetsBlockPierce)
{
    // A local type is enough here, because the handler is bound to one of its methods and to an
    // object that lives to the end of the test.
    struct Receiver
    {
        void OnHit(const KyCollisionHitRecord& record) { records.push_back(record); }
        std::vector<KyCollisionHitRecord> records;
    } receiver;
    // The box reaches from x 1 to x 3, and the sword's circle of radius 1 starts at x 0 moving
    // right, so the two meet at once.
    KyEntity* target = Build("<collision serial='1'><body/><shapes><shape><volumetype>hit</volumetype>"
                             "<sensor>true</sensor><category>enemyhitvolume</category><type>box</type>"
                             "<halfextent><x>1</x><y>1</y></halfextent></shape></shapes></collision>",
                             Math::KyVector2(2.0f, 0.0f));
    // The value belongs to the target, not to the sword. It has to be set before the steps, as the
    // hit record is filled when the contact is reported.
    KyEntityMessage pierce(KyHash::Compute("SetBlockPierce"));
    pierce.SetArgument(int32_t(3));
    EXPECT_EQ(CollisionOf(target)->HandleMessage(pierce), kMsgResultHandled);
    KyEntity* sword = Build("<collision serial='1'><body><dynamic>true</dynamic></body><shapes>"
                            "<shape><volumetype>attack</volumetype><sensor>true</sensor><type>circle</type>"
                            "<radius>1</radius></shape></shapes></collision>",
                            Math::KyVector2(0.0f, 0.0f));
    CollisionOf(sword)->m_attackContactHandler.Set<&Receiver::OnHit>(&receiver);
    // Keeps the sword at the target's height, so that the hit direction comes out along x.
    CollisionOf(sword)->GetInterface().SetGravityScale(0.0f);
    CollisionOf(sword)->SetLinearVelocity(Math::KyVector2(30.0f, 0.0f));
    Step();
    // Box2D evaluates contacts at the start of a step, before the bodies move, so an overlap
    // reached by moving in the first step is seen in the second.
    Step();
    // An ASSERT, because the checks below index the first record.
    ASSERT_FALSE(receiver.records.empty());
    EXPECT_EQ(receiver.records[0].m_entity.GetIndex(), target->GetHandle().GetIndex());
    EXPECT_EQ(receiver.records[0].m_blockPierce, 3);
    EXPECT_EQ(receiver.records[0].m_categoryBits, 0x0100u);
    // The direction points from the sword towards the target: with the target to the right, x is 1
    // and not -1.
    EXPECT_NEAR(receiver.records[0].m_direction.x, 1.0f, 1e-4f);
}

// A post-step delegate kept for attack contacts runs after the steps whose
// syncs called the attack contact handler and after no other, in its place
// among the other post-step delegates, which run after every step: a sword
// swung through a target, before it, across it and past it.
TEST_F(ComponentCollisionTest, TheAttackContactsDelegateRunsOnlyAfterAStepThatReportedOne)
{
    // Collects the order of the delegates as text, and counts hits separately, so a step's hits
    // can be compared with the delegates that ran after it.
    struct Journal
    {
        void OnHit(const KyCollisionHitRecord&) { ++hits; }
        void Before() { lines.push_back("before"); }
        void Contacts() { lines.push_back("contacts"); }
        void After() { lines.push_back("after"); }
        int hits = 0;
        std::vector<std::string> lines;
    } journal;
    Build("<collision serial='1'><body/><shapes><shape><volumetype>hit</volumetype>"
          "<sensor>true</sensor><category>enemyhitvolume</category><type>box</type>"
          "<halfextent><x>1</x><y>1</y></halfextent></shape></shapes></collision>",
          Math::KyVector2(2.0f, 0.0f));
    // The circle overlaps the target while its centre is between x 0.5 and 3.5. Starting at -6
    // gives the run a stretch without contact before it.
    KyEntity* sword = Build("<collision serial='1'><body><dynamic>true</dynamic></body><shapes>"
                            "<shape><volumetype>attack</volumetype><sensor>true</sensor><type>circle</type>"
                            "<radius>0.5</radius></shape></shapes></collision>",
                            Math::KyVector2(-6.0f, 0.0f));
    KyComponentCollision* collision = CollisionOf(sword);
    collision->m_attackContactHandler.Set<&Journal::OnHit>(&journal);
    KyComponentCollision::Delegate before;
    before.Set<&Journal::Before>(&journal);
    KyComponentCollision::Delegate contacts;
    contacts.Set<&Journal::Contacts>(&journal);
    KyComponentCollision::Delegate after;
    after.Set<&Journal::After>(&journal);
    // The contacts delegate is put in the middle, so that leaving it out must not disturb its
    // neighbours and running it must not shift it to the front or the back.
    collision->m_postStepDelegates.push_back(before);
    collision->m_postStepDelegates.push_back(contacts);
    collision->m_postStepDelegates.push_back(after);
    // An equal delegate stands in the list as well. This member does not add a call; it marks
    // which entry of the list has to wait for attack contacts.
    collision->m_attackContactsDelegate = contacts;
    collision->GetInterface().SetGravityScale(0.0f);
    collision->SetLinearVelocity(Math::KyVector2(20.0f, 0.0f));
    int stepsWithHits = 0;
    int stepsWithout = 0;
    for (int i = 0; i < 60; ++i)
    {
        SCOPED_TRACE(i);
        // Hits add up over the whole run, so the count before the step is needed to tell whether
        // this step reported one.
        const int hits = journal.hits;
        // Cleared for every step, so the comparison below also catches a delegate that ran twice.
        journal.lines.clear();
        Step();
        const bool reported = journal.hits != hits;
        (reported ? stepsWithHits : stepsWithout) += 1;
        const std::vector<std::string> expected =
            reported ? std::vector<std::string>{"before", "contacts", "after"} : std::vector<std::string>{"before", "after"};
        EXPECT_EQ(journal.lines, expected);
    }
    // Before the target, across it and past it.
    EXPECT_GT(stepsWithHits, 0);
    // Between x -6 and 6 the sword overlaps for 3 units of 12 and is clear for the other 9, so
    // steps without a hit must be in the majority.
    EXPECT_GT(stepsWithout, stepsWithHits);
    // Makes sure the run went well past the target's far side at x 3; otherwise the part after the
    // contact would not have been tested.
    EXPECT_GT(sword->GetPosition().x, 6.0f);

    // Without a kept delegate every post-step delegate runs after every step.
    collision->m_attackContactsDelegate.Clear();
    // The sword is past the target by now, so this step reports no hit, and contacts can only run
    // because its mark was cleared.
    journal.lines.clear();
    Step();
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"before", "contacts", "after"}));
}

// --- Snapshots -----------------------------------------------------------------------

class CollisionSnapshotTest : public ComponentCollisionFixture
{
protected:
    // An empty result stands for a refusal by ToSnapshot. A written record has at least the serial
    // byte and the flag byte, so the two cannot be confused.
    std::vector<uint8_t> Write(KyComponentCollision* collision)
    {
        KyMemoryOutputStream stream;
        if (!collision->ToSnapshot(stream, 0))
            return {};
        // Copies the bytes out, since the stream and its buffer end with this method.
        return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
    }
    // Appends the float's bit pattern with the lowest byte first, whatever the machine's own
    // order. For example 1.0f is 0x3F800000 and goes in as 00 00 80 3F.
    static void PutFloat(std::vector<uint8_t>& bytes, float value)
    {
        uint32_t bits = 0;
        // Copying the bytes is the well-defined way to get at a float's bits; reading them through
        // a cast pointer would break the aliasing rules.
        std::memcpy(&bits, &value, 4);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(bits >> (8 * i)));
    }
};

TEST_F(CollisionSnapshotTest, VelocityAndReplicatedMotionTravelToAPeer)
{
    KyEntity* sender = BuildCharacter(Math::KyVector2(0.0f, 0.0f));
    KyComponentCollision* from = CollisionOf(sender);
    // Without this switch only the plain body state would be sent; it has to be set before the
    // snapshot is written.
    from->m_replicateCharacterMotion = true;
    from->SetMoveVelocity(Math::KyVector2(3.0f, 0.0f));
    Step();
    const std::vector<uint8_t> bytes = Write(from);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 1);
    // Velocity x and y, motion, move speed, vertical speed, gravity.
    EXPECT_EQ(bytes[1], 0x3F);
    // Six flags but five floats: the motion flag only announces the values that follow it and has
    // none of its own. Serial byte, flag byte and 5 times 4 bytes make 22.
    EXPECT_EQ(bytes.size(), 2u + 4u * 5u);

    // Placed 50 units away, which also keeps the two characters from touching each other.
    KyEntity* receiver = BuildCharacter(Math::KyVector2(50.0f, 0.0f));
    KyComponentCollision* to = CollisionOf(receiver);
    // Skips the leading serial byte: FromSnapshot begins with the flags, as the serial is there to
    // choose the component before it is called.
    KyMemoryInputStream in(bytes.data() + 1, uint32_t(bytes.size() - 1));
    ASSERT_TRUE(to->FromSnapshot(in));
    // Everything was consumed, so writer and reader agree on the length that the flags imply.
    EXPECT_TRUE(in.IsEndOfStream());
    // Exact comparison is right here, because floats travel as raw bits and are not rounded.
    EXPECT_EQ(to->GetMoveSpeed(), from->GetMoveSpeed());
    EXPECT_EQ(to->GetVerticalSpeed(), from->GetVerticalSpeed());
    // The push flag, 0x40, is not among the bits of 0x3F, so nothing was sent for it and the value
    // has to be zero.
    EXPECT_EQ(to->GetPushVelocity(), 0.0f);
    EXPECT_EQ(to->GetLinearVelocity(), from->GetLinearVelocity());
}

TEST_F(CollisionSnapshotTest, SleepingOrStaticBodiesWriteNothingAndRestingOnesOnlyTheirFlags)
{
    KyEntity* resting = Build("<collision serial='2'><body><dynamic>true</dynamic></body><shapes>"
                              "<shape><type>circle</type><radius>1</radius></shape></shapes></collision>");
    KyComponentCollision* collision = CollisionOf(resting);
    // Keeps the velocity at zero, so that no velocity flag is due.
    collision->GetInterface().SetGravityScale(0.0f);
    // The serial 2 from the XML, then a flag byte with nothing set and therefore no floats. An
    // awake body still sends this, which tells the peer that it stands still.
    EXPECT_EQ(Write(collision), (std::vector<uint8_t>{2, 0}));
    collision->GetInterface().GetBody()->SetAwake(false);
    EXPECT_TRUE(Write(collision).empty());
    // Woken again first, so that the next empty result can only come from m_snapshotEnabled.
    collision->GetInterface().GetBody()->SetAwake(true);
    collision->m_snapshotEnabled = false;
    EXPECT_TRUE(Write(collision).empty());
    KyEntity* wall = Build("<collision serial='2'><body/><shapes>"
                           "<shape><type>circle</type><radius>1</radius></shape></shapes></collision>");
    EXPECT_TRUE(Write(CollisionOf(wall)).empty());
}

TEST_F(CollisionSnapshotTest, APeersMalformedRecordIsRefusedWithoutTouchingTheBody)
{
    KyEntity* entity = BuildCharacter(Math::KyVector2(0.0f, 0.0f));
    KyComponentCollision* collision = CollisionOf(entity);
    // Values different from all those in the records below, so that even a partly applied record
    // would be noticed.
    collision->SetLinearVelocity(Math::KyVector2(4.0f, -2.0f));
    collision->SetMoveVelocity(Math::KyVector2(1.0f, 2.0f));
    const Math::KyVector2 before = collision->GetLinearVelocity();

    // Bit 0x01 is good and has its float, but 0x80 has no meaning to the reader. The record must
    // be refused as a whole instead of using the part that is understood.
    std::vector<uint8_t> unknownBit{0x81};
    PutFloat(unknownBit, 1.0f);
    // A move speed, 0x08, without the motion flag 0x04 that has to come with it.
    std::vector<uint8_t> motionWithoutBit{0x08};
    PutFloat(motionWithoutBit, 1.0f);
    // The flags promise x and y, 8 bytes in all, but only 5 follow: one whole float and a single
    // stray byte.
    std::vector<uint8_t> truncated{0x07};
    PutFloat(truncated, 1.0f);
    truncated.push_back(0);
    // Flags 0x1F ask for four floats: x, y, move speed and vertical speed. The first three are
    // fine and the last is not a number, so the reader may apply nothing until all values have
    // been checked.
    std::vector<uint8_t> notANumber{0x1F};
    for (float value : {1.0f, 2.0f, 3.0f})
        PutFloat(notANumber, value);
    PutFloat(notANumber, std::numeric_limits<float>::quiet_NaN());
    std::vector<uint8_t> infinite{0x01};
    PutFloat(infinite, std::numeric_limits<float>::infinity());
    // Not even a flag byte: the reader must report failure on an empty stream.
    const std::vector<uint8_t> empty;
    const std::vector<const std::vector<uint8_t>*> records{&unknownBit, &motionWithoutBit, &truncated, &notANumber, &infinite, &empty};
    for (const std::vector<uint8_t>* record : records)
    {
        // A new stream for each record, so that a failed read leaves no position or error state
        // behind for the next one.
        KyMemoryInputStream in(record->data(), uint32_t(record->size()));
        EXPECT_FALSE(collision->FromSnapshot(in));
        EXPECT_EQ(collision->GetLinearVelocity(), before);
        EXPECT_EQ(collision->GetMoveSpeed(), 1.0f);
        EXPECT_EQ(collision->GetVerticalSpeed(), 2.0f);
    }
}

// Values that are numbers but no body's: speeds beyond what the world moves
// a body in a step, a negative gravity or one that adds more than that in a
// step. The probe's -3.37e38 made the body's position no number one step
// later; each is refused and the body keeps its motion and stays a number.
TEST_F(CollisionSnapshotTest, ValuesBeyondTheWorldsLimitsAreRefusedAndTheLimitItselfTravels)
{
    KyEntity* entity = BuildCharacter(Math::KyVector2(0.0f, 0.0f));
    KyComponentCollision* collision = CollisionOf(entity);
    // Set to small values well within the limits, so that an unchanged body is easy to tell from
    // one that took over a refused value.
    collision->SetLinearVelocity(Math::KyVector2(4.0f, -2.0f));
    collision->SetMoveVelocity(Math::KyVector2(1.0f, 2.0f));
    const Math::KyVector2 before = collision->GetLinearVelocity();
    const float limit = KyComponentCollision::kMaxSnapshotSpeed;
    // The length of the pair is the square root of 0.64 + 0.64, about 1.13 times the limit, so
    // checking x and y one by one would let it through.
    const float diagonal = limit * 0.8f;  // each within, together beyond
    const struct
    {
        // Gives the fields that follow, in order of their bits. Rows for motion values include
        // 0x04, since without it they would be refused for the missing flag and not for their
        // size.
        uint8_t flags;
        std::vector<float> values;
    } kRefused[] = {
        {0x01, {-3.37e38f}},
        {0x02, {1e38f}},
        {0x01, {limit * 1.01f}},
        {0x03, {diagonal, diagonal}},
        {0x0C, {limit * 2.0f}},                    // move speed
        {0x14, {-limit * 2.0f}},                   // vertical speed
        {0x24, {-1.0f}},                           // gravity below 0
        {0x24, {KyComponentCollision::kMaxSnapshotGravity * 1.01f}},
        {0x44, {1e30f}},                           // push velocity
    };
    for (const auto& record : kRefused)
    {
        std::vector<uint8_t> bytes{record.flags};
        for (const float value : record.values)
            PutFloat(bytes, value);
        KyMemoryInputStream in(bytes.data(), uint32_t(bytes.size()));
        EXPECT_FALSE(collision->FromSnapshot(in)) << int(record.flags) << " " << record.values[0];
        EXPECT_EQ(collision->GetLinearVelocity(), before);
        EXPECT_EQ(collision->GetMoveSpeed(), 1.0f);
        EXPECT_EQ(collision->GetVerticalSpeed(), 2.0f);
    }
    // A bad velocity does harm only when the body is moved by it, so a step is needed before the
    // position says anything.
    Step();
    const Math::KyVector2 position(entity->GetWorldPosition().x, entity->GetWorldPosition().y);
    EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.y));
    // A body at the limit, and the world's gravity, are a body's.
    std::vector<uint8_t> atLimit{0x27};
    // Flags 0x27 stand for x, y, motion and gravity, hence three floats. Both bounds are
    // inclusive: exactly the limit is accepted, while 1.01 times it was refused above.
    for (const float value : {limit, 0.0f, KyComponentCollision::kMaxSnapshotGravity})
        PutFloat(atLimit, value);
    KyMemoryInputStream in(atLimit.data(), uint32_t(atLimit.size()));
    EXPECT_TRUE(collision->FromSnapshot(in));
    EXPECT_EQ(collision->GetLinearVelocity().x, limit);
}

// --- Cloning and level edges ---------------------------------------------------------

TEST_F(ComponentCollisionTest, ClonesCarryShapesAndBodyButNotTheMaterialName)
{
    KyEntity* entity = Build(kActorXml);
    KyComponentCollision* source = CollisionOf(entity);
    EXPECT_STREQ(source->GetMaterialName().CStr(), "dirt");
    // The clone comes from the factory and is attached to no entity, so the test owns it and
    // deletes it at the end.
    KyComponentBase* copy = KyComponentFactory::CloneComponent(source);
    ASSERT_NE(copy, nullptr);
    auto* clone = static_cast<KyComponentCollision*>(copy);
    // Four as in the XML, with the body's flags carried over too: the clone has all it needs to
    // build a body later, though it has none yet.
    EXPECT_EQ(clone->GetShapeInfos().size(), 4u);
    EXPECT_TRUE(clone->IsBodyInfoValid());
    EXPECT_EQ(clone->GetBodyInfo().m_flags, source->GetBodyInfo().m_flags);
    EXPECT_EQ(clone->GetZOffset(), 2);
    EXPECT_EQ(clone->GetSerial(), 3u);
    // The one thing not copied among those checked here. Code that clones a component and needs
    // the name has to set it itself.
    EXPECT_STREQ(clone->GetMaterialName().CStr(), "");
    // A body belongs to a component that has been set up on an entity; sharing the source's
    // pointer would leave two components claiming one body.
    EXPECT_EQ(clone->GetInterface().GetBody(), nullptr);
    delete copy;
}

TEST_F(ComponentCollisionTest, LevelEdgesOfSeparateEntitiesConnectThroughTheirSubscription)
{
    // The two edges meet at x 10, which is what makes them neighbours for the connector.
    KyEntity* left = BuildGround(0.0f, 10.0f, 0.0f);
    KyEntity* right = BuildGround(10.0f, 20.0f, 0.0f);
    KyLevelEdgeConnector connector;
    connector.ConnectAll();
    EXPECT_EQ(connector.GetEdgeCount(), 2u);
    const auto* a = static_cast<const b2EdgeShape*>(CollisionOf(left)->GetInterface().GetBody()->GetFixtureList()->GetShape());
    const auto* b = static_cast<const b2EdgeShape*>(CollisionOf(right)->GetInterface().GetBody()->GetFixtureList()->GetShape());
    // In a Box2D edge, m_vertex3 is the point after its end and m_vertex0 the point before its
    // start. The left edge takes the right one's far end (20, 0), and the right edge takes the
    // left one's start (0, 0).
    EXPECT_EQ(a->m_vertex3, b2Vec2(20.0f, 0.0f));
    EXPECT_EQ(b->m_vertex0, b2Vec2(0.0f, 0.0f));
    right->Destroy();
    // Destroy only marks the entity; the release is what finally removes it, after which the
    // connector must count one edge and hold on to nothing of the other.
    KyEntityMgr::GetInstance()->ReleasePendingEntities();
    connector.ConnectAll();
    EXPECT_EQ(connector.GetEdgeCount(), 1u);
}

// --- Collision data --------------------------------------------------------------------

class CollisionDataTest : public ComponentCollisionFixture
{
protected:
    // Parses the text and lets a new component read it, without an entity. The document ends with
    // this method, so the component must copy all it needs from the XML.
    KyComponentCollision* Read(const std::string& xml, bool expectOk = true)
    {
        tinyxml2::XMLDocument document;
        EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        auto* collision = new KyComponentCollision();
        // Stored before reading, so the component is freed even if a later check fails; the
        // returned pointer is valid until the fixture object ends.
        m_owned.emplace_back(collision);
        EXPECT_EQ(collision->ReadXml(document.FirstChildElement()), expectOk);
        return collision;
    }
    std::string Write(KyComponentCollision* collision)
    {
        tinyxml2::XMLDocument document;
        // WriteXml appends its element to a parent, so one is supplied here, and only the child is
        // printed.
        tinyxml2::XMLElement* parent = document.NewElement("entity");
        document.InsertEndChild(parent);
        EXPECT_TRUE(collision->WriteXml(parent));
        return Print(parent->FirstChildElement());
    }
    std::vector<std::unique_ptr<KyComponentCollision>> m_owned;
};

TEST_F(CollisionDataTest, WrittenDataReadsBackTheSame)
{
    KyComponentCollision* first = Read(
        "<collision serial='4'><zoffset>-3</zoffset><zstandoffset>5</zstandoffset>"
        "<groundsearchdist>2.5</groundsearchdist><wallsearchdist>1</wallsearchdist><usegroundz>true</usegroundz>"
        "<useabsolutezorder>1</useabsolutezorder><ignoredropdownedges>true</ignoredropdownedges>"
        "<softenforcegroundnormal>false</softenforcegroundnormal>"
        "<body><dynamic>true</dynamic><startactive>false</startactive><allowsleep>0</allowsleep>"
        "<gravityscale>0.5</gravityscale><lineardampen>0.25</lineardampen></body>"
        "<nextshapeserial>9</nextshapeserial><material>rock</material><skipfootheightcalc>true</skipfootheightcalc>"
        "<ignorepushvector>true</ignorepushvector>"
        "<friendlyfire><category>playerhitvolume</category><mask>playerattackvolume</mask></friendlyfire>"
        "<shapes>"
        "<shape serial='7'><id>arm</id><allowdropdown>true</allowdropdown><transporter>1</transporter>"
        "<category>platform,bonusfort</category><mask>playercollide</mask><impactsearch>bullet</impactsearch>"
        "<friction>0.5</friction><type>edge</type><v0><x>-1</x><y>0</y></v0><v1><x>0</x><y>0</y></v1>"
        "<v2><x>8</x><y>1</y></v2><v3><x>9.5</x></v3></shape>"
        "<shape serial='8'><volumetype>hit</volumetype><enabled>false</enabled><sensor>true</sensor>"
        "<type>box</type><center><x>1</x><y>2</y></center><halfextent><x>3</x><y>4</y></halfextent></shape>"
        "<shape serial='6'><deleted>true</deleted><type>circle</type><radius>1</radius></shape>"
        "</shapes></collision>");
    // Three shapes are listed, but the one marked deleted is dropped on reading. Order is kept
    // among the others, which the indices 0 and 1 below rely on.
    ASSERT_EQ(first->GetShapeInfos().size(), 2u);
    const std::string written = Write(first);
    KyComponentCollision* second = Read(written);
    // Writes the component that was read back and compares text with text: this also catches
    // fields that have no check of their own below, provided they are written at all.
    EXPECT_EQ(Write(second), written);

    EXPECT_EQ(second->GetZOffset(), -3);
    EXPECT_EQ(second->GetGroundSearchDistance(), 2.5f);
    EXPECT_TRUE(second->IsUsingGroundZ());
    EXPECT_EQ(second->GetDropDownFlags(), KyComponentCollision::kDropDownIgnoreEdges);
    EXPECT_EQ(second->GetPushVectorLock(), KyComponentCollision::kPushVectorLockIgnore);
    // The stored number is kept, as it lies above the highest serial in use, 8.
    EXPECT_EQ(second->GetNextShapeSerial(), 9u);
    EXPECT_STREQ(second->GetMaterialName().CStr(), "rock");
    // Dynamic is the only flag left: startactive and allowsleep are both given as false and must
    // come out cleared.
    EXPECT_EQ(second->GetBodyInfo().m_flags, KyCollisionBodyInfo::kFlagDynamic);
    EXPECT_EQ(second->GetBodyInfo().m_gravityScale, 0.5f);
    EXPECT_EQ(second->GetBodyInfo().m_linearDamping, 0.25f);
    // The XML has no angular damping, and -1 marks it as not set, unlike a damping of 0.
    EXPECT_EQ(second->GetBodyInfo().m_angularDamping, -1.0f);
    const KyCollisionShapeInfo& edge = second->GetShapeInfos()[0];
    EXPECT_EQ(edge.m_serial, 7u);
    EXPECT_TRUE(edge.m_allowDropDown);
    EXPECT_TRUE(edge.m_transporter);
    EXPECT_FALSE(edge.m_globalControl);
    EXPECT_EQ(edge.m_id, KyHash::Compute("arm"));
    EXPECT_EQ(edge.m_shape.m_categoryBits, 0x8002);
    EXPECT_EQ(edge.m_extraCollisionFlags, 0x1u);
    EXPECT_EQ(edge.m_shape.m_maskBits, 0x10);
    EXPECT_EQ(edge.m_impactSearch, 0x1);
    EXPECT_EQ(edge.m_shape.m_friction, 0.5f);
    EXPECT_EQ(edge.m_shape.m_extraPoint1, Math::KyVector2(-1.0f, 0.0f));
    // For an edge the fields are reused: m_extents holds the end point v2, and the two extra
    // points hold the neighbours v0 and v3. For the box below, m_extents is the half extent.
    EXPECT_EQ(edge.m_shape.m_extents, Math::KyVector2(8.0f, 1.0f));
    // The y of v3 is absent from the XML and is read as 0.
    EXPECT_EQ(edge.m_shape.m_extraPoint2, Math::KyVector2(9.5f, 0.0f));
    const KyCollisionShapeInfo& box = second->GetShapeInfos()[1];
    EXPECT_EQ(box.m_volumeType, kCollisionVolumeHit);
    EXPECT_FALSE(box.m_enabled);
    EXPECT_EQ(box.m_shape.m_flags, KyPhysicsShapeDefinition::kFlagSensor);
    EXPECT_EQ(box.m_shape.m_offset, Math::KyVector2(1.0f, 2.0f));
    EXPECT_EQ(box.m_shape.m_extents, Math::KyVector2(3.0f, 4.0f));
    // A false globalcontrol is written out, while a false softenforcegroundnormal is left out, so
    // the absence of a tag does not mean the same for both.
    EXPECT_NE(written.find("<globalcontrol>false</globalcontrol>"), std::string::npos);
    EXPECT_EQ(written.find("softenforcegroundnormal"), std::string::npos);
}

TEST_F(CollisionDataTest, OlderVersionsAreUpgraded)
{
    // Version 1 data with the old flat tags offsetx, extentsx and extentsy in place of nested
    // points. The shapes have no serials, and the stored next serial is 0.
    KyComponentCollision* old = Read("<collision version='1'><body/><nextshapeserial>0</nextshapeserial><shapes>"
                                     "<shape><category>terrain</category><type>edgebox</type>"
                                     "<offsetx>0</offsetx><extentsx>10</extentsx></shape>"
                                     "<shape><volumetype>hit</volumetype><type>circle</type><radius>0</radius>"
                                     "<extentsx>2</extentsx></shape>"
                                     "<shape><category>platform</category><type>box</type>"
                                     "<offsetx>1</offsetx><extentsx>3</extentsx><extentsy>4</extentsy></shape>"
                                     "</shapes></collision>");
    ASSERT_EQ(old->GetShapeInfos().size(), 3u);
    const KyCollisionShapeInfo& terrain = old->GetShapeInfos()[0];
    // None of these settings is in the XML: the upgrade derives them from the category, terrain
    // here and platform further down.
    EXPECT_TRUE(terrain.m_allowDig);
    EXPECT_TRUE(terrain.m_skipVelocityEdgeCheck);
    EXPECT_EQ(terrain.m_impactAttribute, 0x8003);
    EXPECT_EQ(terrain.m_shape.m_extents, Math::KyVector2(10.0f, 0.0f));
    const KyCollisionShapeInfo& circle = old->GetShapeInfos()[1];
    // The radius is 0, so the old extentsx of 2 supplies the size.
    EXPECT_EQ(circle.m_shape.m_extents.x, 2.0f);
    // The data have no sensor tag. The flag is added because this is a hit volume in old data,
    // whereas current data must state it.
    EXPECT_EQ(circle.m_shape.m_flags, KyPhysicsShapeDefinition::kFlagSensor);
    const KyCollisionShapeInfo& platform = old->GetShapeInfos()[2];
    EXPECT_TRUE(platform.m_allowDropDown);
    EXPECT_EQ(platform.m_impactAttribute, 0x8002);
    // A missing offsety counts as 0, which leaves (1, 0).
    EXPECT_EQ(platform.m_shape.m_offset, Math::KyVector2(1.0f, 0.0f));
    EXPECT_EQ(platform.m_shape.m_extents, Math::KyVector2(3.0f, 4.0f));
    // Numbered on reading; the version is the current one afterwards.
    EXPECT_EQ(terrain.m_serial, 1u);
    EXPECT_EQ(platform.m_serial, 3u);
    // Three shapes receive 1, 2 and 3, so the next free serial is 4, whatever the stored 0 said.
    EXPECT_EQ(old->GetNextShapeSerial(), 4u);
    EXPECT_EQ(old->GetVersion(), 6u);
}

TEST_F(CollisionDataTest, BrokenDataIsReportedAndKeepsNoBody)
{
    // A shape type that is not known fails the whole read, unlike an unknown volume type, which
    // only costs that one shape later on.
    KyComponentCollision* unknown = Read("<collision><body/><shapes><shape serial='5'><type>blob</type></shape>"
                                         "</shapes></collision>",
                                         false);
    // The body tag itself was fine, but a failed read must not leave a body description that could
    // still be used.
    EXPECT_FALSE(unknown->IsBodyInfoValid());
    EXPECT_EQ(CountLog("Invalid shape type 'blob' in shape serial number 5"), 1);
    // Unreadable numbers keep the defaults; unknown volume types survive reading as 4.
    KyComponentCollision* garbled = Read("<collision version='x'><zoffset>abc</zoffset>"
                                         "<groundsearchdist>-1</groundsearchdist><body><dynamic>maybe</dynamic>"
                                         "<gravityscale>nan</gravityscale></body><shapes>"
                                         "<shape serial='99999999999'><volumetype>weird</volumetype><type>circle</type>"
                                         "<center><x>1e40</x></center><radius>1</radius></shape></shapes></collision>");
    EXPECT_EQ(garbled->GetZOffset(), 0);
    // A negative search distance is refused like text that is no number, and the default of 0.25
    // stays.
    EXPECT_EQ(garbled->GetGroundSearchDistance(), 0.25f);
    EXPECT_FALSE(garbled->GetBodyInfo().IsDynamic());
    // The text nan could pass a plain float parser, so it needs a check of its own before it may
    // replace the unset marker.
    EXPECT_EQ(garbled->GetBodyInfo().m_gravityScale, KyCollisionBodyInfo::kUnsetGravityScale);
    ASSERT_EQ(garbled->GetShapeInfos().size(), 1u);
    EXPECT_EQ(garbled->GetShapeInfos()[0].m_volumeType, 4);
    // 1e40 is beyond the range of a float, so it is treated as unreadable and does not become
    // infinity.
    EXPECT_EQ(garbled->GetShapeInfos()[0].m_shape.m_offset.x, 0.0f);
    KyComponentCollision none;
    EXPECT_FALSE(none.ReadXml(nullptr));
}

// --- Messages ------------------------------------------------------------------------------

TEST_F(ComponentCollisionTest, BlockPierceGravityAndPropertyMessages)
{
    KyEntity* entity = BuildCharacter(Math::KyVector2(0.0f, 0.0f));
    KyComponentCollision* collision = CollisionOf(entity);
    // Goes through the entity manager as game code would; the direct HandleMessage calls below ask
    // this one component and show its own result.
    auto send = [&](KyEntityMessage& message) { return KyEntityMgr::GetInstance()->SendMsg(entity->GetHandle(), message); };

    KyEntityMessage query(KyHash::Compute("QueryBlockPierce"));
    // Filled with -1 beforehand, so that the 0 read afterwards is proved to have been written by
    // the component, although it reports no match.
    query.SetArgument(int32_t(-1));
    EXPECT_EQ(collision->HandleMessage(query), kMsgResultNoMatch);
    EXPECT_EQ(query.GetArgument<int32_t>(), 0);
    KyEntityMessage set(KyHash::Compute("SetBlockPierce"));
    set.SetArgument(int32_t(3));
    EXPECT_EQ(send(set), kMsgResultHandled);
    KyEntityMessage remove(KyHash::Compute("StatusEffectBlockPierce"));
    // The argument chooses between removing and adding. On removal the pierce goes from 3 to 0,
    // and the 5 carried in the result has no influence.
    remove.SetArgument(false);
    remove.SetResult(int32_t(5));
    EXPECT_EQ(collision->HandleMessage(remove), kMsgResultHandled);
    EXPECT_EQ(collision->GetBlockPierce(), 0);
    KyEntityMessage add(KyHash::Compute("StatusEffectBlockPierce"));
    add.SetArgument(true);
    add.SetResult(int32_t(0));
    EXPECT_EQ(collision->HandleMessage(add), kMsgResultHandled);
    EXPECT_EQ(collision->GetBlockPierce(), 0);

    KyStatModifier modifier;
    modifier.stat = KyHash::Compute("lowerfallgravity");
    modifier.SetFloat(-40.0f);
    KyEntityMessage stat(KyHash::Compute("ApplyStatModifier"));
    // The cast makes the stored argument a pointer to const. The message holds only the pointer,
    // so the modifier has to outlive the call.
    stat.SetArgument(static_cast<const KyStatModifier*>(&modifier));
    stat.SetResult(true);
    // Not handled, although the value was taken over: this result cannot be read as a sign that
    // the modifier had no effect.
    EXPECT_EQ(collision->HandleMessage(stat), kMsgResultNotHandled);
    EXPECT_EQ(collision->GetLowerFallGravity(), -40.0f);

    KyEntityMessage gravity(KyHash::Compute("ChangeGravityPercent"));
    gravity.SetArgument(kGravityScaleSlot1);
    gravity.SetResult(0.5f);
    EXPECT_EQ(collision->HandleMessage(gravity), kMsgResultHandled);
    EXPECT_EQ(collision->GetGravityMultiplier(1), 0.5f);
    EXPECT_FLOAT_EQ(collision->GetEffectiveGravityScale(), 0.5f);
    KyEntityMessage badSlot(KyHash::Compute("ChangeGravityPercent"));
    // There is no gravity slot 3. The message still counts as handled, but its 0.1 is dropped and
    // the effective scale stays at 0.5.
    badSlot.SetArgument(int32_t(3));
    badSlot.SetResult(0.1f);
    EXPECT_EQ(collision->HandleMessage(badSlot), kMsgResultHandled);
    EXPECT_FLOAT_EQ(collision->GetEffectiveGravityScale(), 0.5f);

    KyStringFixed<64> answer;
    KyEntityMessage get(KyHash::Compute("GetProperty"));
    get.SetArgument(KyHash("gravityscale"));
    // The caller passes its own buffer by pointer, and the component writes the answer there as
    // text.
    get.SetResult(&answer);
    EXPECT_EQ(collision->HandleMessage(get), kMsgResultHandled);
    EXPECT_STREQ(answer.CStr(), "-1024.000000");
    KyEntityMessage setZ(KyHash::Compute("SetProperty"));
    setZ.SetArgument(KyHash("zoffset"));
    // Property values travel as text; the component turns "7" into the number.
    setZ.SetResult(static_cast<const char*>("7"));
    EXPECT_EQ(collision->HandleMessage(setZ), kMsgResultHandled);
    EXPECT_EQ(collision->GetZOffset(), 7);
    KyEntityMessage getOther(KyHash::Compute("GetProperty"));
    getOther.SetArgument(KyHash("colour"));
    // For an unknown property the component reports no match, which leaves the question open to
    // others.
    getOther.SetResult(&answer);
    EXPECT_EQ(collision->HandleMessage(getOther), kMsgResultNoMatch);
}

TEST_F(ComponentCollisionTest, PushesForcedMovesAndTurbinesChangeTheMotion)
{
    KyEntity* entity = BuildCharacter(Math::KyVector2(0.0f, 0.0f));
    KyComponentCollision* collision = CollisionOf(entity);
    KyCollisionMessage::ApplyPushVector(entity->GetHandle(), Math::KyVector2(10.0f, -4.0f), 0.0f, -1.0f);
    // The horizontal part of the push arrives in full as the push velocity.
    EXPECT_EQ(collision->GetPushVelocity(), 10.0f);
    // Lift -1 first, then the push's -4 limited to what it adds beyond the current -1.
    EXPECT_EQ(collision->GetVerticalSpeed(), -4.0f);

    // The message carries a pointer to this local, so both force and other are declared here and
    // live past the calls that use them.
    tCharMotionForceMove force(2.0f, -5.0f, 0.5f);
    KyEntityMessage forced(KyHash::Compute("Collison.SetCharMotionForceMove"));
    forced.SetArgument(static_cast<const tCharMotionForceMove*>(&force));
    EXPECT_EQ(collision->HandleMessage(forced), kMsgResultHandled);
    EXPECT_EQ(collision->GetDropDownFlags(), KyComponentCollision::kDropDownForcedMove);
    // While the lock is set, a new forced move must not replace the one in progress: x stays 2 and
    // does not become 9.
    collision->m_forcedMoveLock = true;
    tCharMotionForceMove other(9.0f, 9.0f, 9.0f);
    forced.SetArgument(static_cast<const tCharMotionForceMove*>(&other));
    collision->HandleMessage(forced);
    EXPECT_EQ(collision->GetForcedMove().x, 2.0f);

    // With the push-vector lock the push is refused and nothing changes.
    KyComponentCollision locked;
    tCharMotionTurbineMove turbine(1.0f, -1.0f, 3.0f, 1.0f, 2.0f);
    KyEntityMessage turbineMessage(KyHash::Compute("Collision.SetCharMotionTurbineMove"));
    turbineMessage.SetArgument(static_cast<const tCharMotionTurbineMove*>(&turbine));
    turbineMessage.SetResult(true);
    // Starts with a downward speed, so that the change to -1 below is visible. The component has
    // no entity or body here, so the handler has to work without them.
    locked.SetVerticalSpeed(2.0f);
    EXPECT_EQ(locked.HandleMessage(turbineMessage), kMsgResultHandled);
    // The vertical direction is not kept in the stored move: it reads 0, while the vertical speed
    // has gone from 2 to -1.
    EXPECT_EQ(locked.GetTurbineMove().directionY, 0.0f);
    EXPECT_EQ(locked.GetVerticalSpeed(), -1.0f);
    KyEntity* heavy = Build("<collision serial='1'><ignorepushvector>true</ignorepushvector>"
                            "<body><dynamic>true</dynamic></body><shapes><shape><type>circle</type><radius>1</radius>"
                            "</shape></shapes></collision>");
    const Math::KyVector2 before = CollisionOf(heavy)->GetLinearVelocity();
    KyCollisionMessage::tApplyPushInfo push;
    push.push = Math::KyVector2(50.0f, 0.0f);
    KyEntityMessage pushMessage(KyHash::Compute("ApplyPushVector"));
    pushMessage.SetArgument(static_cast<const KyCollisionMessage::tApplyPushInfo*>(&push));
    // A refused push is reported as not handled, in contrast to the locked forced move above,
    // whose result is not checked.
    EXPECT_EQ(CollisionOf(heavy)->HandleMessage(pushMessage), kMsgResultNotHandled);
    EXPECT_EQ(CollisionOf(heavy)->GetLinearVelocity(), before);
}
}  // namespace
