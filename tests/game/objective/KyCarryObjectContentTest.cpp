// The entity templates the carry-object and pick-up-objects objectives ask
// the item creator for ship in data and build what the objectives read.
#include <fstream>
#include <iterator>
#include <string>

#include "engine/physics/KyPhysicsUtils.h"
#include "tests/engine/physics/KyCollisionTestSupport.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyEntityCreation.h"
#include "game/level/KyCarryObjectComponent.h"
#include "game/components/KyTriggerComponent.h"
#include "game/objective/KyCarryObjectGameObjectiveInstance.h"
#include "game/data/KyGameObjectiveTemplates.h"
#include "game/objective/KyPickUpObjectsGameObjectiveInstance.h"
#include "tests/game/pickups/KyPickupTestSupport.h"

namespace
{
// Reads the whole file in binary mode. A file that cannot be opened gives an empty string rather
// than an error, which is why SetUp checks the text for emptiness.
std::string ReadCarryData(const std::string& relative)
{
    std::ifstream in(std::string(KY_SOURCE_DIR) + "/data/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Adds a real physics manager and the data files' templates to the pickup fixture, so that
// entities with collision and triggers can be built from them.
class CarryContentTest : public KyPickupTest::Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        m_physics = new KyPhysicsManager();
        KyPhysicsInitParams params;
        params.m_gravity = Math::KyVector2(0.0f, 28.0f);
        params.m_worldScale = 1.0f;
        params.m_sleepMode = 1;
        ASSERT_TRUE(m_physics->Initialize(params));
        // The manager is initialized and registered before a test builds an entity, since shapes
        // from the templates need a world to go into.
        KyCollisionInterface::SetPhysicsManager(m_physics);
        // Each name serves twice, as the file name under design/item and as the name the template
        // is stored under.
        for (const char* name : {"carryobject", "targetlocator", "objectivepickup"})
        {
            const std::string text = ReadCarryData(std::string("design/item/") + name + ".xml");
            ASSERT_FALSE(text.empty()) << name;
            m_templates.Add(name, text);
        }
    }
    void TearDown() override
    {
        // The base fixture is torn down while the physics manager still exists. The interface then
        // lets go of the manager before it is deleted, so it never points at freed memory. The
        // world scale is static state and is set back to 1 for later tests.
        Fixture::TearDown();
        KyCollisionInterface::ClearPhysicsManager();
        delete m_physics;
        KyPhysicsUtils::SetWorldScale(1.0f);
    }
    KyPhysicsManager* m_physics = nullptr;
};

// A carry objective whose interest points the test sets.
class PlacedCarry : public KyCarryObjectGameObjectiveInstance
{
public:
    using KyCarryObjectGameObjectiveInstance::KyCarryObjectGameObjectiveInstance;
    // The first point is for the object and the second for the target. They lie 25 units apart.
    void Place() { m_interestPoints = {{5.0f, 0.0f}, {30.0f, 0.0f}}; }
};

TEST_F(CarryContentTest, TheItemCreatorBuildsTheCarryObjectivesEntities)
{
    // Outside a session the creator builds the entities without replication.
    KyDeferredSpawnQueue queue([](const float* position, int32_t depth, const char* name, int32_t layer, bool ephemeral,
                                  bool, const KyAnyValue&) {
        return KyGameEntityUtils::CreateGenericEntityNonNetworked(position, depth, name, layer, ephemeral);
    });
    Listen("RequestSpawnEntityDeferred");
    // Requests heard from the objective go into the queue, which only stores them; entities appear
    // when Process runs.
    m_onHeard = [&](KyEntityMessage& message) { return queue.HandleRequest(message); };
    KyObjectiveParams params;
    params.id = "carry";
    params.typeHash = KyHash::Compute("carryobject");
    // The property list is empty, so the entity names requested are the template's own defaults.
    // The test thus checks that those defaults match the data loaded in SetUp.
    KyCarryObjectGameObjectiveTemplate objectiveTemplate(params, {});
    PlacedCarry objective(objectiveTemplate, KyGameObjectiveDataTypes::KyObjectiveConfig(), 0.0f);
    objective.SetUserManager(&m_users);
    // The points must be set before the objective begins, because beginning sends the spawn
    // requests.
    objective.Place();
    objective.BeginAndActivate();
    // One request is for the object and one for the target.
    EXPECT_EQ(queue.GetPendingCount(), 2u);
    queue.Process();
    ASSERT_EQ(objective.GetObjects().size(), 1u);
    KyEntity* object = objective.GetObjects().front().handle.Get();
    ASSERT_NE(object, nullptr);
    EXPECT_NE(object->GetComponent<KyCarryObjectComponent>(), nullptr);
    KyEntity* target = objective.GetTarget().Get();
    ASSERT_NE(target, nullptr);
    EXPECT_NE(target->GetComponent<KyTriggerComponent>(), nullptr);
    // From x 5 to x 30.
    EXPECT_FLOAT_EQ(objective.GetStartDistance(), 25.0f);

    const float at[2] = {0.0f, 0.0f};
    // The carry objective does not ask for this template, so it is built directly, through the
    // same function the queue uses.
    KyEntity* pickup = KyGameEntityUtils::CreateGenericEntityNonNetworked(at, 0, "objectivepickup", 1, false);
    ASSERT_NE(pickup, nullptr);
    EXPECT_NE(pickup->GetComponent<KyTriggerComponent>(), nullptr);
}
}  // namespace
