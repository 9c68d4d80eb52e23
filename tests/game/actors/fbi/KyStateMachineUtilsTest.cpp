// The walkers' ledge probe beside their own body: it casts the ground the
// body touches before the world's tree, and must answer as the probe over
// the whole world does, whichever fixture takes the ray (the touched ground,
// ground the body does not touch, or none), and whatever the probe's filters
// refuse (a category it does not look for, a surface facing away, a fixture
// its volume has let go of) counts for neither.
#include <gtest/gtest.h>

#include <box2d/b2_body.h>
#include <box2d/b2_contact.h>
#include <box2d/b2_fixture.h>

#include <string>
#include <vector>

#include "engine/entity/KyEntity.h"
#include "engine/physics/KyCollisionVolume.h"
#include "engine/physics/KyComponentCollision.h"
#include "engine/physics/KyPhysicsQueryScope.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"

namespace
{
// The walkers' ground: terrain, platforms and dig-through ground.
constexpr uint16_t kGround = 0x1 | 0x2 | 0x4;

class FbiLedgeProbeTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    struct Slab
    {
        float left;
        float right;
        float top;  // y grows downwards: the slab lies from top to top + 0.5
        const char* category;
    };

    // A static slab, half a unit deep, whose top runs from left to right.
    KyEntity* BuildSlab(const Slab& slab)
    {
        const float halfWidth = (slab.right - slab.left) * 0.5f;
        return Build("<collision serial='1'><body/><shapes><shape><primary>true</primary><category>" + std::string(slab.category) +
                         "</category><mask>enemycollide</mask><type>box</type><halfextent><x>" +
                         std::to_string(halfWidth) + "</x><y>0.25</y></halfextent></shape></shapes></collision>",
                     Math::KyVector2(slab.left + halfWidth, slab.top + 0.25f));
    }
    // An agent's body: a circle of radius 0.5 at the origin, standing on y = 0.5,
    // that collides with the ground and with "misc" fixtures too.
    KyEntity* BuildWalker()
    {
        return Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body>"
                     "<shapes><shape><primary>true</primary><category>enemycollide</category>"
                     "<mask>terrain,platform,digthrough,misc</mask><type>circle</type><radius>0.5</radius></shape>"
                     "</shapes></collision>",
                     Math::KyVector2(0.0f, 0.0f));
    }
    static b2Body* BodyOf(KyEntity* entity) { return CollisionOf(entity)->GetInterface().GetBody(); }
    static bool Touches(const b2Body* body, const b2Body* other)
    {
        for (const b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next)
        {
            if (edge->other == other)
                return true;
        }
        return false;
    }
    static void DestroyAll(const std::vector<KyEntity*>& entities)
    {
        for (KyEntity* entity : entities)
            entity->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
    }
};

TEST_F(FbiLedgeProbeTest, TheProbeBesideTheBodyAnswersAsTheProbeOverTheWorld)
{
    struct Case
    {
        const char* what;
        std::vector<Slab> slabs;  // the walker stands on the first
        bool firstTouched;        // the walker's body has a contact with the first slab (and none with the others)
        float rayX;
        float fromY;
        float toY;
        bool upFacingOnly;
        bool wantSecond;  // only the second slab's surface counts
        bool found;
    };
    const Slab ground{-2.0f, 2.0f, 0.5f, "terrain"};
    const Slab shortGround{-2.0f, 0.05f, 0.5f, "platform"};
    const Slab farGround{5.0f, 9.0f, 0.5f, "terrain"};
    const std::vector<Case> cases = {
        {"the touched ground runs on under the ray", {ground}, true, 0.1f, -0.1f, 0.9f, true, false, true},
        {"the touched ground ends short of the ray, nothing below it", {shortGround}, true, 0.1f, -0.1f, 0.9f, true,
         false, false},
        {"the touched ground ends short, a lower ledge it does not touch lies under the ray",
         {shortGround, {0.08f, 3.0f, 0.8f, "digthrough"}}, true, 0.1f, -0.1f, 0.9f, true, false, true},
        {"the touched fixture is of a category the probe does not look for", {{-2.0f, 2.0f, 0.5f, "misc"}}, true,
         0.1f, -0.1f, 0.9f, true, false, false},
        {"the ray rises into the touched ground's underside, which faces away", {ground}, true, 0.1f, 1.2f, 0.8f,
         true, false, false},
        {"the same underside, for a probe that takes any surface", {ground}, true, 0.1f, 1.2f, 0.8f, false, false,
         true},
        {"the touched ground under the ray is not the wanted entity's", {ground, farGround}, true, 0.1f, -0.1f, 0.9f,
         true, true, false},
        {"the wanted entity's ground is far from the body", {ground, farGround}, true, 6.0f, -0.1f, 0.9f, true, true,
         true},
        {"the ground far from the body: no contact to try", {farGround}, false, 6.0f, -0.1f, 0.9f, true, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<KyEntity*> built;
        for (const Slab& slab : c.slabs)
            built.push_back(BuildSlab(slab));
        KyEntity* walker = BuildWalker();
        built.push_back(walker);
        Step();
        b2Body* body = BodyOf(walker);
        ASSERT_EQ(Touches(body, BodyOf(built[0])), c.firstTouched);
        for (size_t i = 1; i < c.slabs.size(); ++i)
            ASSERT_FALSE(Touches(body, BodyOf(built[i])));
        const Math::KyVector2 from(c.rayX, c.fromY);
        const Math::KyVector2 to(c.rayX, c.toY);
        const KyEntityHandle wanted = c.wantSecond ? built[1]->GetHandle() : KyEntityHandle();
        EXPECT_EQ(KyStateMachineUtils::ProbeSurface(from, to, kGround, c.upFacingOnly, wanted), c.found);
        EXPECT_EQ(KyStateMachineUtils::ProbeSurfaceBeside(body, from, to, kGround, c.upFacingOnly, wanted), c.found);
        EXPECT_EQ(KyStateMachineUtils::ProbeSurfaceBeside(nullptr, from, to, kGround, c.upFacingOnly, wanted),
                  c.found);
        DestroyAll(built);
    }
}

// A fixture that its volume has let go of stays in Box2D, contacts and all,
// while removals wait (inside a batch of queries); the probes pass over it,
// the one beside the body too.
TEST_F(FbiLedgeProbeTest, GroundItsVolumeLetGoOfIsPassedOverWhileItsRemovalWaits)
{
    KyEntity* slab = BuildSlab({-2.0f, 2.0f, 0.5f, "terrain"});
    KyEntity* walker = BuildWalker();
    Step();
    b2Body* body = BodyOf(walker);
    const Math::KyVector2 from(0.1f, -0.1f);
    const Math::KyVector2 to(0.1f, 0.9f);
    ASSERT_TRUE(KyStateMachineUtils::ProbeSurfaceBeside(body, from, to, kGround, true, KyEntityHandle()));
    {
        const KyPhysicsQueryScope batch(m_physics);
        KyCollisionInterface& ground = CollisionOf(slab)->GetInterface();
        ASSERT_TRUE(ground.RemoveVolumeFixture(ground.GetVolume(kCollisionVolumePhysical)));
        ASSERT_TRUE(Touches(body, BodyOf(slab)));  // the contact waits with the fixture
        EXPECT_FALSE(KyStateMachineUtils::ProbeSurface(from, to, kGround, true, KyEntityHandle()));
        EXPECT_FALSE(KyStateMachineUtils::ProbeSurfaceBeside(body, from, to, kGround, true, KyEntityHandle()));
    }
    EXPECT_FALSE(Touches(body, BodyOf(slab)));
    EXPECT_FALSE(KyStateMachineUtils::ProbeSurfaceBeside(body, from, to, kGround, true, KyEntityHandle()));
    DestroyAll({slab, walker});
}
}  // namespace
