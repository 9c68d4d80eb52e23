// The beam weapon in a physics world: its length by charge and walls, the
// damage of a pulse along targets in line, and one pulse per frame.
#include "game/actors/KyBeamWeaponComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/messages/KyBeamWeaponMessage.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/data/KyProjectileData.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"

namespace KyBeamTestLocal
{
class BeamTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyComponentFactory::RegisterCreateFunction("health", &KyHealthComponent::Create);
        KyComponentFactory::RegisterCloneFunction("health", &KyHealthComponent::Clone);
        m_data.rangeMin = KyFromToRange<float>{4.0f, 8.0f};
        m_data.attackshape.extentx = 0.05f;
        m_data.attackshape.extenty = 0.05f;
        m_data.damageMin = KyFromToRange<float>{1.0f, 1.0f};
        m_data.damageMax = KyFromToRange<float>{1.0f, 1.0f};
        m_data.pierce = 8;
    }
    KyBeamWeaponComponent* MakeBeam()
    {
        auto* entity = new KyEntity();
        m_entities.push_back(entity->GetHandle());
        auto* beam = new KyBeamWeaponComponent();
        beam->SetProjectileData(m_data);
        beam->SetSweep(256 | 1, 0);  // finds enemy hit volumes and terrain
        beam->SetGraphic(96.0f, 0.0f);
        entity->AddComponent(beam);
        entity->InitializeComponents();
        Step();  // the bodies built so far enter the world
        return beam;
    }
    KyEntity* Target(float x)
    {
        return Build("<collision serial='1'><body/><shapes><shape><category>enemyhitvolume</category>"
                     "<volumetype>hit</volumetype><type>circle</type><radius>0.25</radius></shape></shapes>"
                     "</collision><health serial='2'><maxhealth>100</maxhealth></health>",
                     Math::KyVector2(x, 0.0f));
    }
    KyEntity* Wall(float x)
    {
        return Build("<collision serial='1'><body/><shapes><shape><category>terrain</category>"
                     "<mask>playercollide</mask><type>box</type><extentsx>0.5</extentsx><extentsy>4</extentsy>"
                     "</shape></shapes></collision>",
                     Math::KyVector2(x + 0.5f, 0.0f));
    }
    static float Taken(const KyEntity* target) { return 100.0f - target->GetComponent<KyHealthComponent>()->GetHealth(); }

    KyProjectileData m_data;
};
}  // namespace KyBeamTestLocal

using namespace KyBeamTestLocal;

TEST_F(BeamTest, TheBeamIsAsLongAsItsChargeAndStopsAtAWall)
{
    KyBeamWeaponComponent* beam = MakeBeam();
    struct Case
    {
        float charge;
        float length;
    };
    for (const Case& c : {Case{0.0f, 4.0f}, Case{1.0f, 8.0f}, Case{0.5f, 6.0f}})
    {
        beam->SetAim(Math::KyVector2(0.0f, 0.0f), Math::KyVector2(1.0f, 0.0f), c.charge);
        beam->UpdateFrame();
        EXPECT_NEAR(beam->GetLength(), c.length, 0.01f) << c.charge;
    }
    // The graphic stretches to the beam: 96 wide at scale 1.
    EXPECT_NEAR(beam->GetEntity()->GetScale().x, 6.0f / 96.0f, 1e-3f);
    Wall(3.0f);
    Step();
    beam->SetAim(Math::KyVector2(0.0f, 0.0f), Math::KyVector2(1.0f, 0.0f), 1.0f);
    beam->UpdateFrame();
    EXPECT_NEAR(beam->GetLength(), 3.0f, 0.1f);
    // Pointing left mirrors the graphic; straight down turns it.
    beam->SetAim(Math::KyVector2(0.0f, 0.0f), Math::KyVector2(-1.0f, 0.0f), 0.0f);
    beam->UpdateFrame();
    EXPECT_LT(beam->GetEntity()->GetScale().x, 0.0f);
    EXPECT_FLOAT_EQ(beam->GetEntity()->GetRotation(), 0.0f);
    beam->SetAim(Math::KyVector2(0.0f, 0.0f), Math::KyVector2(0.0f, 1.0f), 0.0f);
    beam->UpdateFrame();
    EXPECT_FLOAT_EQ(beam->GetEntity()->GetRotation(), 90.0f);
}

TEST_F(BeamTest, APulseLosesItsLossPerHitAlongTheTargetsAndFiresOncePerFrame)
{
    m_data.lossperhit = 0.5f;
    std::vector<KyEntity*> targets{Target(1.0f), Target(2.0f), Target(3.0f)};
    KyBeamWeaponComponent* beam = MakeBeam();
    beam->SetAim(Math::KyVector2(0.0f, 0.0f), Math::KyVector2(1.0f, 0.0f), 0.0f);
    KyBeamWeaponMessage::tBeamInfo info;
    info.direction = Math::KyVector2(1.0f, 0.0f);
    info.directionGiven = true;
    // Two fire messages in one frame: one pulse.
    KyBeamWeaponMessage::Fire(beam->GetEntityHandle(), beam->GetEntityHandle(), info);
    KyBeamWeaponMessage::Fire(beam->GetEntityHandle(), beam->GetEntityHandle(), info);
    EXPECT_TRUE(beam->IsFirePending());
    beam->UpdateFrame();
    EXPECT_FALSE(beam->IsFirePending());
    EXPECT_NEAR(Taken(targets[0]), 1.0f, 1e-4f);
    EXPECT_NEAR(Taken(targets[1]), 0.5f, 1e-4f);
    EXPECT_NEAR(Taken(targets[2]), 0.25f, 1e-4f);
    // A frame without a pulse damages nothing.
    beam->UpdateFrame();
    EXPECT_NEAR(Taken(targets[0]), 1.0f, 1e-4f);
}

TEST_F(BeamTest, DeactivatingEndsTheBeamOnTheNextFrame)
{
    KyBeamWeaponComponent* beam = MakeBeam();
    const KyEntityHandle handle = beam->GetEntityHandle();
    KyBeamWeaponMessage::tBeamInfo info;
    info.end = true;
    KyBeamWeaponMessage::Update(handle, handle, info);
    EXPECT_TRUE(handle.IsValid());
    beam->UpdateFrame();
    KyEntityMgr::GetInstance()->ReleasePendingEntities();
    EXPECT_FALSE(handle.IsValid());
}
