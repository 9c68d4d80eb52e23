// The beam weapon in a physics world: its length by charge and walls, the
// damage of a pulse along targets in line, and one pulse per frame.
#include "game/actors/KyBeamWeaponComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/messages/KyBeamWeaponMessage.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/data/KyProjectileData.h"
#include "game/actors/KyProjectileDeflectorComponents.h"
#include "tests/engine/anim/KyParticleTestSupport.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/game/actors/KyCombatTestSupport.h"

namespace KyBeamTestLocal
{
// Targets and walls stand in a row along the x axis and the beam is aimed from the origin. A test
// first changes m_data where it needs to, builds what the beam should meet, calls MakeBeam, and
// then drives the beam by hand with SetAim, fire messages and UpdateFrame.
class BeamTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        // Target describes a health component in its XML, so the factory must know that name
        // before the first target is built.
        KyComponentFactory::RegisterCreateFunction("health", &KyHealthComponent::Create);
        KyComponentFactory::RegisterCloneFunction("health", &KyHealthComponent::Clone);
        // The charge picks the length between these two ends: 0 gives 4, 1 gives 8 and 0.5 gives
        // 6.
        m_data.rangeMin = KyFromToRange<float>{4.0f, 8.0f};
        m_data.attackshape.extentx = 0.05f;
        m_data.attackshape.extenty = 0.05f;
        // Both ranges hold nothing but 1, so the damage a test expects does not depend on which
        // value is picked from them.
        m_data.damageMin = KyFromToRange<float>{1.0f, 1.0f};
        m_data.damageMax = KyFromToRange<float>{1.0f, 1.0f};
        // More than the three targets of the longest row below, so the pulse test can expect
        // damage on the last one too.
        m_data.pierce = 8;
    }
    // Expects m_data to be final, since it is handed over here. Bodies built earlier take part
    // from the step at the end; whatever a test builds or moves afterwards needs a Step of its own
    // before the beam can meet it.
    KyBeamWeaponComponent* MakeBeam(bool retainParticle = false, const KyEntityHandle& owner = KyEntityHandle())
    {
        auto* entity = new KyEntity();
        m_entities.push_back(entity->GetHandle());
        auto* beam = new KyBeamWeaponComponent();
        beam->SetProjectileData(m_data);
        beam->SetSweep(256 | 1, 0);  // finds enemy hit volumes and terrain
        beam->SetGraphic(96.0f, 0.0f);
        beam->SetImpactOptions(false, retainParticle, false, 0.0f, 0.1f);
        beam->SetOwner(owner);
        entity->AddComponent(beam);
        entity->InitializeComponents();
        Step();  // the bodies built so far enter the world
        return beam;
    }
    // The circle's radius of 0.25 puts the near side at x - 0.25, which is where impacts and a
    // deflected beam's end are expected. The health of 100 is the figure Taken subtracts from.
    KyEntity* Target(float x)
    {
        return Build("<collision serial='1'><body/><shapes><shape><category>enemyhitvolume</category>"
                     "<volumetype>hit</volumetype><type>circle</type><radius>0.25</radius></shape></shapes>"
                     "</collision><health serial='2'><maxhealth>100</maxhealth></health>",
                     Math::KyVector2(x, 0.0f));
    }
    // The box reaches 0.5 to each side of its centre, so shifting it by 0.5 puts the face towards
    // the beam exactly at x.
    KyEntity* Wall(float x)
    {
        return Build("<collision serial='1'><body/><shapes><shape><category>terrain</category>"
                     "<mask>playercollide</mask><type>box</type><extentsx>0.5</extentsx><extentsy>4</extentsy>"
                     "</shape></shapes></collision>",
                     Math::KyVector2(x + 0.5f, 0.0f));
    }
    // A target that answers the deflection question with the given flags
    // (both set: it reflects) and writes down what it is sent.
    KyEntity* Deflector(float x, bool reflect, KyEntityTest::Journal* journal)
    {
        KyEntity* target = Target(x);
        auto* answer = new KyEntityTest::RecordingComponent("deflector", 50, journal);
        answer->m_onMessage = [this, reflect](KyEntityMessage& m) {
            // Noted before any answer is chosen, so a message that falls through unanswered, such
            // as InformDeflectProjectile, is counted as well.
            m_seen.push_back(m.GetId());
            if (m.GetId() == KyHash::Compute("QueryDeflectProjectile"))
            {
                // With reflect false both flags are cleared and the query still counts as handled,
                // which makes a plain deflection. A query that brings no response object is only
                // marked as handled.
                if (auto* response = m.GetResult<KyDeflectResponseData*>())
                    response->firstFlag = response->secondFlag = reflect;
                return int32_t(kMsgResultHandled);
            }
            if (m.GetId() == KyHash::Compute("DamageApplyStatusForDeflectHit"))
                return int32_t(kMsgResultHandled);
            // Stands in for the status-effect library: every status gets through.
            if (m.GetId() == KyHash::Compute("PruneStatusListForDeflectHit"))
            {
                *m.GetResult<KyApplyStatusEffectList*>() = *m.GetArgument<const KyApplyStatusEffectList*>();
                return int32_t(kMsgResultHandled);
            }
            return int32_t(kMsgResultNotHandled);
        };
        target->AddComponent(answer);
        m_deflectAnswerers.Enter(*target);
        KyEntityMgr::GetInstance()->SubscribeToMsg(target->GetHandle(), KyHash::Compute("PruneStatusListForDeflectHit"));
        return target;
    }
    // Damage since the target was built. Works only for entities made by Target or Deflector: it
    // counts from their 100 health and uses the health component without a null check.
    static float Taken(const KyEntity* target) { return 100.0f - target->GetComponent<KyHealthComponent>()->GetHealth(); }

    KyProjectileData m_data;
    KyEntityTest::Journal m_journal;  // outlives the entities that write to it
    std::vector<uint32_t> m_seen;     // messages the deflector was sent
    KyCombatTest::DeflectAnswerers m_deflectAnswerers;
    // Counts since m_seen was last cleared. A test that wants the messages of one frame clears the
    // list just before that UpdateFrame.
    int Seen(const char* name) const
    {
        return int(std::count(m_seen.begin(), m_seen.end(), KyHash::Compute(name)));
    }
};
}  // namespace KyBeamTestLocal

using namespace KyBeamTestLocal;

// SetAim alone is not enough: the length, scale and rotation are read after the UpdateFrame that
// follows it.
TEST_F(BeamTest, TheBeamIsAsLongAsItsChargeAndStopsAtAWall)
{
    KyBeamWeaponComponent* beam = MakeBeam();
    struct Case
    {
        float charge;
        float length;
    };
    // The half charge comes last on purpose: it leaves the beam 6 long for the scale check after
    // the loop.
    for (const Case& c : {Case{0.0f, 4.0f}, Case{1.0f, 8.0f}, Case{0.5f, 6.0f}})
    {
        beam->SetAim(Math::KyVector2(0.0f, 0.0f), Math::KyVector2(1.0f, 0.0f), c.charge);
        beam->UpdateFrame();
        EXPECT_NEAR(beam->GetLength(), c.length, 0.01f) << c.charge;
    }
    // The graphic stretches to the beam: 96 wide at scale 1.
    EXPECT_NEAR(beam->GetEntity()->GetScale().x, 6.0f / 96.0f, 1e-3f);
    // The wall is built after MakeBeam has done its step, so it needs another one to enter the
    // world. At full charge the beam would reach 8, past the wall's face at 3.
    Wall(3.0f);
    Step();
    beam->SetAim(Math::KyVector2(0.0f, 0.0f), Math::KyVector2(1.0f, 0.0f), 1.0f);
    beam->UpdateFrame();
    // The tolerance is wider than the 0.05 extent of the beam's attack shape.
    EXPECT_NEAR(beam->GetLength(), 3.0f, 0.1f);
    // Pointing left mirrors the graphic; straight down turns it.
    beam->SetAim(Math::KyVector2(0.0f, 0.0f), Math::KyVector2(-1.0f, 0.0f), 0.0f);
    beam->UpdateFrame();
    // Left is shown by a negative x scale and not by half a turn, which is why the rotation stays
    // 0.
    EXPECT_LT(beam->GetEntity()->GetScale().x, 0.0f);
    EXPECT_FLOAT_EQ(beam->GetEntity()->GetRotation(), 0.0f);
    beam->SetAim(Math::KyVector2(0.0f, 0.0f), Math::KyVector2(0.0f, 1.0f), 0.0f);
    beam->UpdateFrame();
    // The y axis points down, so the direction (0, 1) is a quarter turn of 90 degrees.
    EXPECT_FLOAT_EQ(beam->GetEntity()->GetRotation(), 90.0f);
}

// Uncharged, the beam is 4 long and covers the targets at 1, 2 and 3.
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
    // Fire only leaves a pulse pending; the damage is dealt in UpdateFrame. If both messages
    // counted, the first target would lose 2 and not 1.
    KyBeamWeaponMessage::Fire(beam->GetEntityHandle(), beam->GetEntityHandle(), info);
    EXPECT_TRUE(beam->IsFirePending());
    beam->UpdateFrame();
    EXPECT_FALSE(beam->IsFirePending());
    EXPECT_NEAR(Taken(targets[0]), 1.0f, 1e-4f);
    EXPECT_NEAR(Taken(targets[1]), 0.5f, 1e-4f);
    // Each hit halves what goes on to the next target: 1, then 1 * 0.5 = 0.5, then 0.5 * 0.5 =
    // 0.25.
    EXPECT_NEAR(Taken(targets[2]), 0.25f, 1e-4f);
    // A frame without a pulse damages nothing.
    beam->UpdateFrame();
    // The beam still lies across the targets, but UpdateFrame has used up the pending pulse.
    EXPECT_NEAR(Taken(targets[0]), 1.0f, 1e-4f);
}

TEST_F(BeamTest, DeactivatingEndsTheBeamOnTheNextFrame)
{
    KyBeamWeaponComponent* beam = MakeBeam();
    // Taken up front, because the handle can still be asked for validity once the entity and its
    // beam component are gone.
    const KyEntityHandle handle = beam->GetEntityHandle();
    KyBeamWeaponMessage::tBeamInfo info;
    info.end = true;
    KyBeamWeaponMessage::Update(handle, handle, info);
    // The end message does not destroy the entity on the spot. It takes the next UpdateFrame and
    // the release of pending entities before the handle goes invalid.
    EXPECT_TRUE(handle.IsValid());
    beam->UpdateFrame();
    KyEntityMgr::GetInstance()->ReleasePendingEntities();
    EXPECT_FALSE(handle.IsValid());
}

TEST_F(BeamTest, RetainedImpactsStayOnTheirTargetsAndGoWhenTheTargetLeaves)
{
    KyParticleManager particles(nullptr);
    particles.AddEffectTemplate("spark", new KyParticleEffectTemplate());
    KyProjectileUtil::SetParticleManager(&particles);
    m_data.impactparticle = "spark";
    KyEntity* first = Target(1.0f);
    KyEntity* second = Target(2.0f);
    // Retained impacts need no pulse: this test never sends a fire message, and touching the
    // targets is enough to show them.
    KyBeamWeaponComponent* beam = MakeBeam(true);
    beam->SetAim(Math::KyVector2(0.0f, 0.0f), Math::KyVector2(1.0f, 0.0f), 0.0f);
    beam->UpdateFrame();
    ASSERT_EQ(particles.GetLiveEffectCount(), 2) << "one impact on each target the beam touches";
    // Finds the live impact slot that belongs to a target, or null when there is none. The result
    // points into the beam's own slots, so it is looked up afresh after frames have run.
    auto onTarget = [&](const KyEntity* target) -> const KyBeamWeaponComponent::tImpactVisual* {
        for (const KyBeamWeaponComponent::tImpactVisual& slot : beam->GetImpactVisuals())
            if (slot.IsAlive() && slot.target.GetIndex() == target->GetHandle().GetIndex())
                return &slot;
        return nullptr;
    };
    ASSERT_NE(onTarget(first), nullptr);
    // Remembered so that a later comparison can tell the same effect living on from a new one
    // started in its place.
    const KyParticleEffect* kept = onTarget(first)->particle;
    // The next frames keep the same visuals on the same targets.
    for (int i = 0; i < 3; ++i)
        beam->UpdateFrame();
    EXPECT_EQ(particles.GetLiveEffectCount(), 2);
    ASSERT_NE(onTarget(first), nullptr);
    EXPECT_EQ(onTarget(first)->particle, kept);
    ASSERT_NE(onTarget(second), nullptr);
    // Fetched while the slot can still be found; after the target has left, onTarget returns null
    // and gives no way to the effect.
    const KyParticleEffect* leaving = onTarget(second)->particle;
    EXPECT_NEAR(kept->m_position.x, 1.0f - 0.25f, 0.1f) << "on the near side of the target";
    // A target that leaves the beam loses its impact on that frame.
    second->SetPosition(2.0f, 5.0f);
    // The beam finds its targets through the physics world, so the body is moved along with the
    // entity and a step follows before the next frame. At y = 5 it is far off the beam's line.
    CollisionOf(second)->SetBodyPosition(Math::KyVector2(2.0f, 5.0f));
    Step();
    beam->UpdateFrame();
    EXPECT_FALSE(leaving->IsAlive()) << "its particle effect ended";
    EXPECT_EQ(onTarget(second), nullptr);
    EXPECT_NE(onTarget(first), nullptr);
    KyProjectileUtil::SetParticleManager(nullptr);
}

TEST_F(BeamTest, OneShotImpactsComeOnlyWithAPulse)
{
    KyParticleManager particles(nullptr);
    particles.AddEffectTemplate("spark", new KyParticleEffectTemplate());
    KyProjectileUtil::SetParticleManager(&particles);
    m_data.impactparticle = "spark";
    Target(1.0f);
    KyBeamWeaponComponent* beam = MakeBeam();
    beam->SetAim(Math::KyVector2(0.0f, 0.0f), Math::KyVector2(1.0f, 0.0f), 0.0f);
    beam->UpdateFrame();
    EXPECT_EQ(particles.GetLiveEffectCount(), 0) << "no pulse, no impact";
    KyBeamWeaponMessage::tBeamInfo info;
    // The info names no direction. The pulse goes along the aim set above, as the single impact on
    // the target shows.
    KyBeamWeaponMessage::Fire(beam->GetEntityHandle(), beam->GetEntityHandle(), info);
    beam->UpdateFrame();
    EXPECT_EQ(particles.GetLiveEffectCount(), 1);
    // The manager is a local of this test, so the shared pointer to it is cleared before it goes
    // out of scope.
    KyProjectileUtil::SetParticleManager(nullptr);
}

TEST_F(BeamTest, ADeflectingTargetTakesOnlyTheStatusesAndEndsThePulse)
{
    m_data.applystatus.push_back(KyApplyStatusEffect{"burn", 1.0f});
    KyEntity* shield = Deflector(1.0f, false, &m_journal);
    // At 2 it is within the uncharged length of 4, so only the shield in front can keep the pulse
    // from it.
    KyEntity* behind = Target(2.0f);
    KyBeamWeaponComponent* beam = MakeBeam();
    beam->SetAim(Math::KyVector2(0.0f, 0.0f), Math::KyVector2(1.0f, 0.0f), 0.0f);
    KyBeamWeaponMessage::tBeamInfo info;
    KyBeamWeaponMessage::Fire(beam->GetEntityHandle(), beam->GetEntityHandle(), info);
    // Drops whatever the shield was sent during set-up, so the counts below belong to this one
    // frame.
    m_seen.clear();
    beam->UpdateFrame();
    EXPECT_FLOAT_EQ(Taken(shield), 0.0f);
    EXPECT_FLOAT_EQ(Taken(behind), 0.0f);
    // A plain deflection ends the beam at the shield (radius 0.25), as a
    // flagged one does.
    EXPECT_NEAR(beam->GetLength(), 0.75f, 0.05f);
    // Told of the deflection, then handed the statuses it lets through.
    EXPECT_EQ(Seen("InformDeflectProjectile"), 1);
    EXPECT_EQ(Seen("DamageApplyStatusForDeflectHit"), 1);
    // A frame without a pulse tells nothing.
    m_seen.clear();
    beam->UpdateFrame();
    EXPECT_EQ(Seen("InformDeflectProjectile"), 0);
    EXPECT_EQ(Seen("DamageApplyStatusForDeflectHit"), 0);
}

TEST_F(BeamTest, AReflectorSendsTheBeamBackAsItsOwnersAndDropsItWhenTheBeamStops)
{
    KyCombatTest::Weapons weapons(KyCombatTest::Weapons::Pistol());
    KyMeleeData melee;
    melee.id = "mirror";
    melee.damage.base = 2.0f;
    weapons.design.GetArmoryLibrary()->AddMeleeData(melee);
    KyProjectileUtil::SetLayerManager(&weapons.layers);
    KyEntity* shooter = Build("");
    KyEntity* owner = Build("");
    // Despite its name this is a target with health, not a Wall, so the test can show that
    // reflecting costs it nothing.
    KyEntity* wall = Target(1.0f);
    auto* reflector = new KyProjectileReflectorComponent();
    KyProjectileReflectParams params;
    // Must equal the id of the melee data added to the library above.
    params.weaponid = "mirror";
    params.inaccuracy = 20.0f;
    reflector->Configure(owner->GetHandle(), params);
    wall->AddComponent(reflector);
    reflector->Initialize();  // as an entity built with it starts it
    // The beam belongs to the shooter and the reflector to another entity, as a reflector refuses
    // beams of its own owner.
    KyBeamWeaponComponent* beam = MakeBeam(false, shooter->GetHandle());
    beam->SetAim(Math::KyVector2(0.0f, 0.0f), Math::KyVector2(1.0f, 0.0f), 0.0f);
    KyBeamWeaponMessage::tBeamInfo info;
    KyBeamWeaponMessage::Fire(beam->GetEntityHandle(), beam->GetEntityHandle(), info);
    beam->UpdateFrame();
    EXPECT_FLOAT_EQ(Taken(wall), 0.0f) << "a reflector is not hurt";
    // An assertion, because the next line reads the first element.
    ASSERT_EQ(reflector->GetReflectedBeams().size(), 1u);
    const KyEntityHandle reflected = reflector->GetReflectedBeams()[0].beam;
    ASSERT_TRUE(reflected.IsValid());
    const auto* back = reflected.Get()->GetComponent<KyBeamWeaponComponent>();
    ASSERT_NE(back, nullptr);
    EXPECT_LT(back->GetEnd().x, 1.0f) << "it points back the way the beam came";
    // Frames without a pulse keep it; a reflection of the owner's own beam is refused.
    beam->UpdateFrame();
    // Each UpdateFrame of the incoming beam renews the reflection's 0.0625 s. The two ticks add up
    // to 0.1 s, so without the renewal in between the reflection would be gone by the check.
    reflector->Tick(0.05f);
    beam->UpdateFrame();
    reflector->Tick(0.05f);
    EXPECT_EQ(reflector->GetReflectedBeams().size(), 1u);
    // When the beam stops asking, the reflection ends 0.0625 s later.
    reflector->Tick(0.07f);
    // The last renewal came before the second tick of 0.05, so 0.12 s have passed by now.
    EXPECT_TRUE(reflector->GetReflectedBeams().empty());
    KyProjectileUtil::SetLayerManager(nullptr);
}
