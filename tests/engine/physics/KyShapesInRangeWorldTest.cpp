// The nearby-shapes query in the world the game builds: bodies and hit boxes
// made by the collision component from XML, some of them moving, found by a
// circle around a point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics/KyCollisionQueryShapesInRange.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"

namespace
{
using Math::KyVector2;

// Every fixture the query reports, with its owner.
struct Found
{
    bool OnShape(const KyEntityHandle& owner, b2Fixture* fixture, const KyCollisionSweep&)
    {
        owners.push_back(owner);
        fixtures.push_back(fixture);
        return true;
    }
    bool Has(const KyEntityHandle& owner) const
    {
        for (const KyEntityHandle& h : owners)
            if (h == owner)
                return true;
        return false;
    }
    std::vector<KyEntityHandle> owners;
    std::vector<b2Fixture*> fixtures;
};

class ShapesInRangeWorldTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    // A character-like target: a dynamic body with a solid circle and an
    // enemy hit box (a sensor) above its centre.
    KyEntity* Target(const KyVector2& at, bool dynamic = true)
    {
        return Build(std::string("<collision serial='1'><body><dynamic>") + (dynamic ? "true" : "false") +
                         "</dynamic><fixrotation>true</fixrotation><allowsleep>false</allowsleep></body><shapes>"
                         "<shape><primary>true</primary><category>enemycollide</category>"
                         "<mask>terrain,platform</mask><type>circle</type><radius>0.5</radius></shape>"
                         "<shape><volumetype>hit</volumetype><sensor>true</sensor><category>enemyhitvolume</category>"
                         "<mask>playerattackvolume</mask><type>box</type><halfextent><x>0.4</x><y>0.3</y>"
                         "</halfextent><center><x>0</x><y>-0.25</y></center></shape></shapes></collision>",
                     at);
    }

    Found Query(const KyVector2& centre, float range, uint16_t category)
    {
        Found found;
        KyCollisionQueryShapesInRange query(centre, range);
        query.m_categoryFilter = category;
        query.m_callback.Set<&Found::OnShape>(&found);
        EXPECT_EQ(query.RunQuery(), 1);
        return found;
    }
};
}  // namespace

TEST_F(ShapesInRangeWorldTest, ATargetFourUnitsAwayIsFoundBeforeAndAfterTheWorldSteps)
{
    constexpr uint16_t kEnemyHit = 0x0100;
    KyEntity* target = Target({4.0f, 0.0f});
    KyEntity* standing = Target({-4.0f, 0.0f}, false);
    const struct
    {
        float range;
        uint16_t category;
        bool found;
    } cases[] = {
        {10.0f, 0, true},
        {10.0f, kEnemyHit, true},
        {5.0f, kEnemyHit, true},
        {3.7f, kEnemyHit, true},   // the hit boxes' near sides are 3.6 away
        {3.5f, kEnemyHit, false},  // short of them, though the solid circles are in reach
        {10.0f, 0x0020, false},    // players' hit boxes only
    };
    for (int steps = 0; steps < 2; ++steps)
    {
        for (const auto& c : cases)
        {
            const Found found = Query({0.0f, 0.0f}, c.range, c.category);
            EXPECT_EQ(found.Has(target->GetHandle()), c.found) << "range " << c.range << " step " << steps;
            EXPECT_EQ(found.Has(standing->GetHandle()), c.found) << "range " << c.range << " step " << steps;
        }
        Step();
    }
    // The hit box alone answers the category filter.
    const Found hitBoxes = Query({0.0f, 0.0f}, 10.0f, kEnemyHit);
    ASSERT_EQ(hitBoxes.fixtures.size(), 2u);
    for (b2Fixture* fixture : hitBoxes.fixtures)
        EXPECT_EQ(fixture->GetFilterData().categoryBits, kEnemyHit);
}

TEST_F(ShapesInRangeWorldTest, ATargetMovedSinceTheLastStepIsFoundWhereItStandsNow)
{
    KyEntity* target = Target({20.0f, 0.0f});
    Step();
    // Moved by the game between steps (a teleport, a spawn placement).
    CollisionOf(target)->SetBodyPosition(KyVector2(4.0f, 0.0f));
    EXPECT_TRUE(Query({0.0f, 0.0f}, 5.0f, 0x0100).Has(target->GetHandle()));
    EXPECT_FALSE(Query({20.0f, 0.0f}, 2.0f, 0x0100).Has(target->GetHandle()));

    // Teleported before its first step.
    KyEntity* late = Target({30.0f, 0.0f});
    late->Teleport(KyVector2(0.0f, 4.0f), true);
    EXPECT_TRUE(Query({0.0f, 0.0f}, 5.0f, 0x0100).Has(late->GetHandle()));
}
