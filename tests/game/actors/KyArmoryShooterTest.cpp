// The shooter information the armory hands its gun, in a physics world: the
// shots leave from the hit volumes' centre, inherit the velocity of the last
// physics step of the bottom of the mount chain, follow the slope just ahead,
// carry the visual-only flag and the slow factor, and a vehicle's shots are
// its rider's.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/entity/KyEntity.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "game/actors/KyArmoryComponent.h"
#include "tests/game/actors/KyPlayerPlayTestSupport.h"  // with the character component
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/KyProjectileDeflectorComponents.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/actors/KyCombatTestSupport.h"

namespace KyArmoryShooterTestLocal
{
KyGunData Gun()
{
    KyGunData gun;
    gun.id = "pistol";
    gun.firerate = KyFromToRange<float>{0.25f, 0.25f};
    return gun;
}

// A character whose hit box sits a quarter unit above its body's centre.
const char* kBody = "<collision serial='1'>"
                    "<body><dynamic>true</dynamic><fixrotation>true</fixrotation><allowsleep>false</allowsleep></body>"
                    "<shapes><shape><primary>true</primary><category>playercollide</category>"
                    "<mask>terrain,platform,digthrough</mask><type>circle</type><radius>0.5</radius></shape>"
                    "<shape><volumetype>hit</volumetype><sensor>true</sensor><category>playerhitvolume</category>"
                    "<mask>enemyattackvolume</mask><type>box</type><halfextent><x>0.4</x><y>0.3</y></halfextent>"
                    "<center><x>0</x><y>-0.25</y></center></shape></shapes></collision>";

class ArmoryShooterTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyComponentFactory::RegisterCreateFunction("armory", &KyArmoryComponent::Create);
        KyComponentFactory::RegisterCloneFunction("armory", &KyArmoryComponent::Clone);
        m_weapons = std::make_unique<KyCombatTest::Weapons>(Gun());
    }
    void TearDown() override
    {
        m_weapons.reset();
        ComponentCollisionFixture::TearDown();
    }
    // A character with an armory at the position; the extra component (when
    // given) is added before the components are initialised.
    KyEntity* Shooter(const Math::KyVector2& at, KyComponentBase* extra = nullptr)
    {
        const std::string text = std::string("<entity>") + kBody +
                                 "<armory serial='2'><gun>pistol</gun><attack>playerattackvolume</attack></armory>"
                                 "</entity>";
        tinyxml2::XMLDocument document;
        EXPECT_EQ(document.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
        auto* entity = new KyEntity();
        m_entities.push_back(entity->GetHandle());
        entity->SetPosition(at.x, at.y);
        KyComponentFactory::ParseComponentsForEntity(document.FirstChildElement(), entity);
        entity->AddComponent(new KyCharacterComponent());
        if (extra != nullptr)
            entity->AddComponent(extra);
        entity->InitializeComponents();
        KyComponentCollision* collision = CollisionOf(entity);
        collision->m_characterMotion = true;
        collision->UpdateGravityScale();
        collision->SetStepTime(1.0f / 60.0f);
        return entity;
    }
    static KyGunFireContext Context(KyEntity* shooter)
    {
        KyGunFireContext context;
        shooter->GetComponent<KyArmoryComponent>()->BuildFireContext(context);
        return context;
    }
    // A component that answers the named messages with 1.
    static KyEntityTest::RecordingComponent* Answering(std::vector<uint32_t> ids)
    {
        auto* answer = new KyEntityTest::RecordingComponent("answers", 50);
        answer->m_onMessage = [ids](KyEntityMessage& m) {
            for (uint32_t id : ids)
                if (m.GetId() == id)
                {
                    m.SetResult(true);
                    return int32_t(kMsgResultHandled);
                }
            return int32_t(kMsgResultNotHandled);
        };
        return answer;
    }

    std::unique_ptr<KyCombatTest::Weapons> m_weapons;
};
}  // namespace KyArmoryShooterTestLocal

using namespace KyArmoryShooterTestLocal;

TEST_F(ArmoryShooterTest, ShotsLeaveTheHitBoxCentreWithTheLastStepsVelocity)
{
    KyEntity* shooter = Shooter(Math::KyVector2(2.0f, -3.0f));
    Step();
    KyComponentCollision* collision = CollisionOf(shooter);
    // The last physics step's velocity counts, not one set since.
    collision->CacheStepVelocity(Math::KyVector2(3.0f, 1.0f));
    collision->SetLinearVelocity(Math::KyVector2(-7.0f, 0.0f));
    const KyGunFireContext context = Context(shooter);
    EXPECT_EQ(context.shooter, shooter->GetHandle());
    EXPECT_NEAR(context.origin.x, shooter->GetPosition().x, 1e-4f);
    EXPECT_NEAR(context.origin.y, shooter->GetPosition().y - 0.25f, 1e-4f) << "the hit box's centre";
    EXPECT_FLOAT_EQ(context.velocity.x, 3.0f);
    EXPECT_FLOAT_EQ(context.velocity.y, 1.0f);
    EXPECT_FALSE(context.onGround);
    EXPECT_EQ(context.beamFlags, 0);
    EXPECT_FLOAT_EQ(context.movement.x, 0.0f);
    EXPECT_FLOAT_EQ(context.movement.y, 0.0f);
    EXPECT_LE(context.speedScale, 0.0f) << "no slow factor";

    // Slowed, its shots are slowed as well.
    KyEntityMessage slow(KyHash::Compute("ApplySlowSpeed"));
    slow.SetArgument(0.5f);
    shooter->GetComponent<KyArmoryComponent>()->HandleMessage(slow);
    EXPECT_FLOAT_EQ(Context(shooter).speedScale, 0.5f);
}

TEST_F(ArmoryShooterTest, AShooterOnGroundFollowsTheRiseJustAheadOfIt)
{
    BuildGround(-10.0f, 10.0f, 0.0f);
    KyEntity* shooter = Shooter(Math::KyVector2(0.0f, -0.6f));
    for (int i = 0; i < 30; ++i)
        Step();
    ASSERT_TRUE(CollisionOf(shooter)->IsOnGround());
    // Flat ground lies beyond the ray's reach below the body's centre.
    KyGunFireContext context = Context(shooter);
    EXPECT_TRUE(context.onGround);
    EXPECT_FLOAT_EQ(context.movement.x, 0.0f);
    EXPECT_FLOAT_EQ(context.movement.y, 0.0f);

    // A block whose top is half a unit up, just ahead of a shooter facing right.
    const float x = shooter->GetPosition().x;
    const float y = shooter->GetPosition().y;
    Build("<collision serial='1'><body/><shapes><shape><category>terrain</category><mask>playercollide</mask>"
          "<type>box</type><extentsx>0.2</extentsx><extentsy>0.5</extentsy></shape></shapes></collision>",
          Math::KyVector2(x + 0.625f, y));
    Step();
    context = Context(shooter);
    EXPECT_NEAR(context.movement.x, 0.0f, 1e-4f);
    EXPECT_NEAR(context.movement.y, -1.0f, 1e-4f) << "the normal of the block's top";

    // Facing left, the ray looks the other way and finds nothing.
    shooter->SetScale(-1.0f, 1.0f);
    context = Context(shooter);
    EXPECT_FLOAT_EQ(context.movement.y, 0.0f);
    EXPECT_TRUE(context.facingLeft);

    // An aim value of the AI replaces the slope.
    shooter->SetScale(1.0f, 1.0f);
    KyEntityMessage shoot(KyHash::Compute("EnemyControlShoot"));
    shoot.SetArgument(KyControlEnemyMessage::tShootData(nullptr, 10.0f, false));
    shooter->GetComponent<KyArmoryComponent>()->HandleMessage(shoot);
    context = Context(shooter);
    EXPECT_FLOAT_EQ(context.aim, 10.0f);
    EXPECT_FLOAT_EQ(context.movement.y, 0.0f);
}

TEST_F(ArmoryShooterTest, AVehiclesShotsAreItsRidersAndVisualOnlyFiringIsFlagged)
{
    KyEntity* rider = Shooter(Math::KyVector2(0.0f, -5.0f));
    KyEntity* vehicle = Shooter(Math::KyVector2(0.0f, -4.0f),
                                Answering({KyHash::Compute("Vehicle.RequestIsVehicle"),
                                           KyHash::Compute("Armory.IsFiringVisualOnly")}));
    ASSERT_TRUE(KyCharacterUtils::Mount(rider->GetHandle(), vehicle->GetHandle()));
    KyGunFireContext context = Context(vehicle);
    EXPECT_EQ(context.shooter, rider->GetHandle());
    EXPECT_EQ(context.beamFlags, 1);
    // The rider's own shots are its own, with the velocity of the vehicle it rides.
    CollisionOf(vehicle)->CacheStepVelocity(Math::KyVector2(4.0f, 0.0f));
    CollisionOf(rider)->CacheStepVelocity(Math::KyVector2(-1.0f, 0.0f));
    context = Context(rider);
    EXPECT_EQ(context.shooter, rider->GetHandle());
    EXPECT_FLOAT_EQ(context.velocity.x, 4.0f);
    EXPECT_EQ(context.beamFlags, 0);
}

// The add-ons that travel with something: a deflector takes its owner's
// velocity of the last physics step.
TEST_F(ArmoryShooterTest, ADeflectorMovesWithItsOwnersLastStepVelocity)
{
    KyEntity* owner = Shooter(Math::KyVector2(0.0f, -5.0f));
    KyEntity* shield = Build("<collision serial='1'><body><dynamic>true</dynamic></body><shapes><shape>"
                             "<sensor>true</sensor><category>playerhitvolume</category><type>circle</type>"
                             "<radius>0.5</radius></shape></shapes></collision>",
                             Math::KyVector2(0.0f, -5.0f));
    auto* deflector = new KyProjectileDeflectorComponent();
    deflector->Configure(owner->GetHandle(), Math::KyVector2(1.0f, 0.0f), 1.0f, KyStringFixed<64>("ping"));
    shield->AddComponent(deflector);
    deflector->PostInitialize();
    Step();
    CollisionOf(owner)->CacheStepVelocity(Math::KyVector2(2.5f, -1.0f));
    KyEntityMessage follow(KyHash::Compute("InheritMotion.UpdateTravelerMovement"));
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(follow);
    EXPECT_FLOAT_EQ(shield->GetPosition().x, owner->GetPosition().x + 1.0f);
    const Math::KyVector2 velocity = CollisionOf(shield)->GetLinearVelocity();
    EXPECT_NEAR(velocity.x, 2.5f, 1e-4f);
    EXPECT_NEAR(velocity.y, -1.0f, 1e-4f);
}

TEST_F(ArmoryShooterTest, AGrenadeLeavesOnThisSideOfAWallWithTheLastStepsVelocity)
{
    KyGrenadeData lob;
    lob.id = "lob";
    lob.launchoffsetx = 1.0f;
    lob.launchoffsety = 0.0f;
    lob.baseangle = lob.spreadup = lob.spreaddown = 0.0f;
    lob.projectile.velfactor = Math::KyVector2(1.0f, 0.0f);
    lob.projectile.physicalImpactSearch = 1;  // stopped by terrain
    m_weapons->design.GetArmoryLibrary()->AddGrenadeData(lob);
    KyEntity* thrower = Shooter(Math::KyVector2(0.0f, -3.0f));
    const KyStringFixed<64> name("lob");
    KyEntityMessage change(0u);
    thrower->GetComponent<KyArmoryComponent>()->HandleMessage(KyArmoryMessage::MakeChangeGrenade(change, &name));
    Step();
    CollisionOf(thrower)->CacheStepVelocity(Math::KyVector2(2.0f, 0.0f));
    CollisionOf(thrower)->SetLinearVelocity(Math::KyVector2(-7.0f, 0.0f));

    // In the open the grenade leaves from the launch point.
    KyProjectileUtil::tShotInfo shot;
    ASSERT_TRUE(thrower->GetComponent<KyArmoryComponent>()->BuildGrenadeThrow(1, shot));
    EXPECT_NEAR(shot.position.x, thrower->GetPosition().x + 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(shot.velocity.x, 2.0f) << "the thrower's velocity of the last step";

    // A wall half a unit ahead: the grenade leaves on this side of it.
    Build("<collision serial='1'><body/><shapes><shape><category>terrain</category><mask>playercollide</mask>"
          "<type>box</type><extentsx>0.5</extentsx><extentsy>4</extentsy></shape></shapes></collision>",
          Math::KyVector2(thrower->GetPosition().x + 1.0f, -3.0f));
    Step();
    ASSERT_TRUE(thrower->GetComponent<KyArmoryComponent>()->BuildGrenadeThrow(1, shot));
    EXPECT_LT(shot.position.x, thrower->GetPosition().x + 0.5f);
    EXPECT_GT(shot.position.x, thrower->GetPosition().x + 0.45f);
}

// The armory's shot goes where the gun's aiming cone turns it: the push of
// "forcemovechar" leaves along the shot's angle, so the shooter's forced move
// shows the aim the armory fired with.
TEST_F(ArmoryShooterTest, TheArmorysShotTurnsTowardATargetInTheGunsAimingCone)
{
    KyGunData gun = Gun();
    gun.basicProjectile.speedMin = KyProjectileSpeedData(20.0f);
    gun.basicProjectile.speedMax = gun.basicProjectile.speedMin;
    gun.basicProjectile.life = 0.5f;
    gun.basicProjectile.aimUp = 10.0f;
    gun.basicProjectile.aimDown = 10.0f;
    gun.basicShot.forceMoveSpeed = 2.0f;
    gun.basicShot.forceMoveRange = 1.0f;
    m_weapons.reset();
    m_weapons = std::make_unique<KyCombatTest::Weapons>(gun);

    KyEntity* shooter = Shooter(Math::KyVector2(0.0f, -3.0f));
    // An enemy 4 units ahead of the muzzle (half a unit above the shooter),
    // 5 degrees up; its hit box centre is a quarter unit above its body.
    const float up = 4.0f * std::tan(5.0f / 57.29578f);
    KyEntity* enemy = Build("<collision serial='1'><body/><shapes><shape><volumetype>hit</volumetype>"
                            "<sensor>true</sensor><category>enemyhitvolume</category><mask>playerattackvolume</mask>"
                            "<type>box</type><halfextent><x>0.4</x><y>0.3</y></halfextent>"
                            "<center><x>0</x><y>-0.25</y></center></shape></shapes></collision>",
                            Math::KyVector2(4.0f, -3.5f - up + 0.25f));
    auto* health = new KyHealthComponent();
    enemy->AddComponent(health);
    Step();

    auto* armory = shooter->GetComponent<KyArmoryComponent>();
    const Math::KyVector2 muzzle(shooter->GetPosition().x, shooter->GetPosition().y - 0.5f);
    const float toEnemy = std::atan2(-3.5f - up - muzzle.y, 4.0f - muzzle.x) * 57.29578f;
    ASSERT_NEAR(toEnemy, -5.0f, 0.5f);
    const auto fired = [&]() {
        armory->Tick(1.0f);  // the cool-down of the last shot runs out
        KyEntityMessage shoot(KyHash::Compute("EnemyControlShoot"));
        shoot.SetArgument(KyControlEnemyMessage::tShootData(nullptr, 0.0f, false));
        armory->HandleMessage(shoot);
        KyPlayerCharacterTest::PostTick(*armory, 1.0f);
        const tCharMotionForceMove& move = CollisionOf(shooter)->GetForcedMove();
        EXPECT_NEAR(std::sqrt(move.x * move.x + move.y * move.y), 2.0f, 1e-4f);
        EXPECT_NEAR(move.time, 0.5f, 1e-6f);
        return std::atan2(move.y, move.x) * 57.29578f;
    };
    EXPECT_NEAR(fired(), toEnemy, 0.01f);
    // Once the enemy is dead the shot leaves level.
    health->SetHealth(0.0f);
    EXPECT_NEAR(fired(), 0.0f, 0.01f);
}
