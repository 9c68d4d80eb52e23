// The player's alien built from its shipped template, with the shipped pistol,
// shooting through its pad at a target in a physics world.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityTemplate.h"
#include "engine/input/KyDuvevGamePad.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "game/actors/KyArmoryComponent.h"
#include "game/actors/KyCharacterComponent.h"
#include "game/actors/KyCharacterStateMachineComponent.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyPlayerControlComponent_local.h"
#include "game/actors/KyProjectileComponent.h"
#include "game/actors/KyProjectileUtil.h"
#include "game/actors/KyRelicContainerComponent.h"
#include "game/data/KyGrenadeData.h"
#include "game/data/KyGunData.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/game/actors/KyCombatTestSupport.h"
#include "tests/game/actors/KyPlayerCharacterTestSupport.h"

namespace KyPlayerShootTestLocal
{
constexpr float kDt = 1.0f / 60.0f;
constexpr float kFloorY = 10.0f;

// A file that cannot be opened gives an empty string and no error, so callers have to check what
// they got.
std::string ReadData(const std::string& path)
{
    std::ifstream file(std::string(KY_SOURCE_DIR) + "/data/" + path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The failed checks here do not stop the test: they are EXPECTs, because an ASSERT cannot be used
// in a function that returns a value. After a failure the gun comes back as far as it was filled.
KyGunData ShippedPistol()
{
    tinyxml2::XMLDocument document;
    const std::string xml = ReadData("design/weapon/duvev_blaster.xml");
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    KyGunData gun;
    EXPECT_TRUE(KySerialize::FromXML(document.RootElement(), gun));
    return gun;
}

template <class T>
void Register(const char* name)
{
    KyComponentFactory::RegisterCreateFunction(name, &T::Create);
    KyComponentFactory::RegisterCloneFunction(name, &T::Clone);
}

// Puts the shipped player on a floor with the shipped pistol and one made-up grenade. Tests work
// the pad, advance with Frame and judge the outcome by the number of live projectiles, the ammo
// and the health of a target.
class PlayerShootTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyGameEntityUtils::ClearPlayerCharacters();
        Register<KyHealthComponent>("health");
        Register<KyPlayerControlComponent>("playercontrol");
        Register<KyCharacterComponent>("character");
        Register<KyMovementStatsComponent>("movementstats");
        Register<KyCharacterStateMachineComponent>("charstatemachine");
        Register<KyArmoryComponent>("armory");
        Register<KyRelicContainerComponent>("reliccontainer");
        // The weapon data is set up before the entity is populated and initialized, so the armory
        // can find its gun by then.
        m_weapons = std::make_unique<KyCombatTest::Weapons>(ShippedPistol());
        KyGrenadeData frag;  // a strong grenade, for the player's caps
        frag.id = "frag";
        // Damage 30 and radius 4 lie well above the player's limits of 6 and 2.5. With smaller
        // values the cap test could pass without any capping.
        frag.projectile.damageMin = KyFromToRange<float>{30.0f, 30.0f};
        frag.projectile.damageMax = KyFromToRange<float>{30.0f, 30.0f};
        frag.projectile.damageRadius = 4.0f;
        m_weapons->design.GetArmoryLibrary()->AddGrenadeData(frag);
        const std::string xml = ReadData("design/character/duvev.xml");
        m_template.CopyData(xml.data(), xml.size());
        ASSERT_TRUE(m_template.HasPrototype());
        Build(Ground(-40.0f, 40.0f), Math::KyVector2(0.0f, kFloorY));

        m_player = new KyEntity();
        m_entities.push_back(m_player->GetHandle());
        ASSERT_TRUE(m_template.PopulateEntity(m_player));
        m_player->SetPosition(0.0f, kFloorY - 0.6f);
        auto* control = m_player->GetComponent<KyPlayerControlComponent>();
        ASSERT_NE(control, nullptr);
        control->SetPlayerIndex(0);
        control->SetGamePad(&m_pad);
        m_player->InitializeComponents();
        m_armory = m_player->GetComponent<KyArmoryComponent>();
        ASSERT_NE(m_armory, nullptr);
    }
    void TearDown() override
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        // Released explicitly, because as a member it would otherwise live on until after the base
        // fixture has been torn down.
        m_weapons.reset();
        ComponentCollisionFixture::TearDown();
    }
    static std::string Ground(float x0, float x1)
    {
        auto v = [](const char* name, float x) {
            return "<" + std::string(name) + "><x>" + std::to_string(x) + "</x><y>0</y></" + name + ">";
        };
        return "<collision serial='1'><body/><shapes><shape><category>terrain</category>"
               "<mask>playercollide</mask><type>edge</type>" +
               v("v0", x0 - 1.0f) + v("v1", x0) + v("v2", x1) + v("v3", x1 + 1.0f) + "</shape></shapes></collision>";
    }
    // A standing enemy body that bullets hit.
    KyEntity* Target(float x, float y)
    {
        // With 100 health the target survives a shot of at most 6 damage, so its health can still
        // be read after the hit.
        return Build("<collision serial='1'><body/><shapes><shape><category>enemyhitvolume</category>"
                     "<volumetype>hit</volumetype><type>circle</type><radius>0.5</radius></shape></shapes>"
                     "</collision><health serial='2'><maxhealth>100</maxhealth></health>",
                     Math::KyVector2(x, y));
    }
    // One frame in the game's order: the ticks, the physics step, then "PostTick".
    void Frame()
    {
        m_player->Tick(kDt);
        // The layer tree is ticked in addition to the player, since this fixture has more in
        // motion than the player entity.
        m_weapons->layers.GetRoot()->Tick(kDt);
        Step();
        KyEntityMessage post(KyHash::Compute("PostTick"));
        post.SetArgument(kDt);
        post.SetResult(false);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(post);
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        // Both edges, pressed and released, last one frame, while m_down stays as set. A tap thus
        // takes two frames: PressShoot and Frame, then ReleaseShoot and Frame.
        for (int i = 0; i < KyDuvevGamePad::kActionCount; ++i)
            m_pad.GetAction(i).m_pressed = m_pad.GetAction(i).m_released = false;
    }
    void PressShoot()
    {
        m_pad.GetAction(KyPlayerCharacterTest::kShoot).m_pressed = true;
        m_pad.GetAction(KyPlayerCharacterTest::kShoot).m_down = true;
    }
    void ReleaseShoot()
    {
        m_pad.GetAction(KyPlayerCharacterTest::kShoot).m_down = false;
        // The release is an event of its own and not just the end of m_down, because a gun with a
        // charged shot fires on it.
        m_pad.GetAction(KyPlayerCharacterTest::kShoot).m_released = true;
    }

    std::unique_ptr<KyCombatTest::Weapons> m_weapons;
    KyEntityTemplate m_template{"duvev"};
    KyDuvevGamePad m_pad;
    KyEntity* m_player = nullptr;
    KyArmoryComponent* m_armory = nullptr;
};
}  // namespace KyPlayerShootTestLocal

using namespace KyPlayerShootTestLocal;

TEST_F(PlayerShootTest, TheShippedAlienCarriesThePistolAndItsShotsAreDrawn)
{
    ASSERT_TRUE(m_armory->GetCurrentGun().HasGun());
    EXPECT_STREQ(m_armory->GetCurrentGun().GetGunData().id.CStr(), "duvev_blaster");
    EXPECT_TRUE(m_armory->GetCurrentGun().IsPlayerGun());
    // The full magazine of 12 is the starting point for the ammo checks in the tests below.
    EXPECT_EQ(m_armory->GetCurrentGun().m_ammo, 12u);
    // The pistol's shots draw a clip the shots' animation file exports.
    const std::string source = ReadData("anim/shots/shots.anim.txt");
    const KyGunData& pistol = m_armory->GetCurrentGun().GetGunData();
    // The space after the name makes the search match the whole word, so a longer export name that
    // merely begins with the asset's name does not count.
    for (const KyStringFixed<64>* asset : {&pistol.basicProjectile.asset, &pistol.chargeProjectile.asset})
        EXPECT_NE(source.find("export " + std::string(asset->CStr()) + " "), std::string::npos) << asset->CStr();
    EXPECT_FALSE(ReadData("anim/shots/shots.vxa").empty());
}

TEST_F(PlayerShootTest, APlayersGrenadeIsCapped)
{
    KyProjectileUtil::tShotInfo shot;
    ASSERT_TRUE(m_armory->BuildGrenadeThrow(1, shot));
    // The grenade's 30 damage is cut to 6, and its radius of 4 to 2.5 below.
    EXPECT_FLOAT_EQ(shot.damage, 6.0f);
    EXPECT_FLOAT_EQ(shot.radius, 2.5f);
}

TEST_F(PlayerShootTest, APressFiresAShotThatDamagesWhatItHits)
{
    // Twenty frames, a third of a second, let the player come to rest first, because the height of
    // the target is taken from the player's position.
    for (int i = 0; i < 20; ++i)
        Frame();
    KyEntity* target = Target(4.0f, m_player->GetPosition().y - 0.5f);
    const KyHealthComponent* health = target->GetComponent<KyHealthComponent>();
    ASSERT_NE(health, nullptr);
    const float full = health->GetHealth();

    // Projectiles are counted globally, so the test compares with the number from before the press
    // instead of expecting an absolute one.
    const int before = KyProjectileUtil::GetLiveProjectileCount();
    // The pistol has a charged shot, so a tap fires when it is let go.
    PressShoot();
    Frame();
    EXPECT_EQ(KyProjectileUtil::GetLiveProjectileCount() - before, 0);
    ReleaseShoot();
    Frame();
    EXPECT_EQ(KyProjectileUtil::GetLiveProjectileCount() - before, 1);
    EXPECT_EQ(m_armory->GetCurrentGun().m_ammo, 11u);
    // The loop ends with the first loss of health, or after half a second. Only one shot was
    // fired, so the loss measured below is that of a single hit.
    for (int i = 0; i < 30 && health->GetHealth() == full; ++i)
        Frame();
    EXPECT_LT(health->GetHealth(), full);
    EXPECT_GE(full - health->GetHealth(), 4.0f);  // the pistol's 4-6, capped at 6 for a player
    EXPECT_LE(full - health->GetHealth(), 6.0f);
}

TEST_F(PlayerShootTest, TapsFireAtTheGunsRateAndAHeldChargeFiresTheChargedShot)
{
    for (int i = 0; i < 20; ++i)
        Frame();
    // A tap every other frame for one second: the pistol's 0.25 s rate lets
    // four of them through.
    int shots = 0;
    // Thirty taps of two frames each make 60 frames, or one second.
    for (int i = 0; i < 30; ++i)
    {
        PressShoot();
        Frame();
        // Taken between the press and the release, since the shot leaves on the release. A higher
        // count after the next frame means that this tap fired.
        const int live = KyProjectileUtil::GetLiveProjectileCount();
        ReleaseShoot();
        Frame();
        shots += KyProjectileUtil::GetLiveProjectileCount() > live ? 1 : 0;
    }
    // At 60 frames per second 0.25 s is 15 frames, but releases come on even frames only. Shots on
    // frames 2, 18, 34 and 50 make four. The upper bound of five leaves room for a shot allowed
    // one frame earlier, as in 2, 16, 30, 44 and 58.
    EXPECT_GE(shots, 4);
    EXPECT_LE(shots, 5);
    // Each shot costs one round, and taps that came too early cost none: four shots leave 8 of the
    // 12.
    EXPECT_EQ(m_armory->GetCurrentGun().m_ammo, 12u - uint32_t(shots));

    // Held past the charge time (1 s) and let go: the charged shot.
    for (int i = 0; i < 30; ++i)
        Frame();
    PressShoot();
    // Seventy frames are about 1.17 s, a little more than the charge time of 1 s.
    for (int i = 0; i < 70; ++i)
    {
        Frame();
        m_pad.GetAction(KyPlayerCharacterTest::kShoot).m_down = true;
    }
    // Counted after the hold, so the difference covers just the frame of the release.
    const int live = KyProjectileUtil::GetLiveProjectileCount();
    ReleaseShoot();
    Frame();
    EXPECT_EQ(KyProjectileUtil::GetLiveProjectileCount() - live, 1);
    EXPECT_EQ(m_armory->GetPendingShot(), 0u);
}

TEST_F(PlayerShootTest, WithoutARelicTheGrenadeButtonThrowsAFragForACharge)
{
    auto* relic = m_player->GetComponent<KyRelicContainerComponent>();
    ASSERT_NE(relic, nullptr);
    // Forty frames are about 0.67 s.
    for (int i = 0; i < 40; ++i)  // past the start's manual control delay
        Frame();
    EXPECT_EQ(relic->GetRelicData(), nullptr);  // nothing equipped, nothing built
    ASSERT_GT(relic->GetCapacity(), 0);

    // No juice yet: the press is refused.
    const int before = KyProjectileUtil::GetLiveProjectileCount();
    // The press is used up by the following frame, so the refused throw cannot go off later when
    // juice arrives.
    m_pad.GetAction(KyPlayerCharacterTest::kGrenade).m_pressed = true;
    Frame();
    EXPECT_EQ(KyProjectileUtil::GetLiveProjectileCount(), before);

    KyEntityMessage juice(KyHash::Compute("AcquireMutationJuice"));
    // Filling up to the maximum gives at least one ready charge, whatever a single charge costs.
    juice.SetArgument(relic->GetMaxJuice());
    juice.SetResult(m_player->GetNetworkId());
    // Sent to the entity and not to the relic component, so the juice takes the route through the
    // entity's message handling.
    m_player->HandleMessage(juice);
    Frame();
    ASSERT_GE(relic->GetChargesReady(), 1);
    const int charges = relic->GetChargesReady();
    m_pad.GetAction(KyPlayerCharacterTest::kGrenade).m_pressed = true;
    Frame();
    // The reference count dates from before the refused press, so exactly one projectile for both
    // presses also confirms that the first threw nothing.
    EXPECT_EQ(KyProjectileUtil::GetLiveProjectileCount() - before, 1);
    // The throw is paid with one charge and leaves the others ready.
    EXPECT_EQ(relic->GetChargesReady(), charges - 1);
}
