// A sky-ranger flight that crashes drops the relic's ground-impact grenade
// at the flier's launch point; one that only lands on a screen edge push, or
// crashes too slowly, drops nothing.
#include "tests/game/actors/KyPlayerPlayTestSupport.h"

#include "game/actors/KyProjectileComponent.h"
#include "game/data/KyGrenadeData.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/actors/KyCombatTestSupport.h"

using namespace KyPlayerPlayTestLocal;

namespace KyProjectileDropTestLocal
{
class SkyRangerDropTest : public PlayerPlayTest
{
protected:
    void SetUp() override
    {
        PlayerPlayTest::SetUp();
        KyGrenadeData grenade;
        grenade.id = "crashbomb";
        grenade.launchoffsetx = 0.5f;
        grenade.launchoffsety = -0.25f;
        grenade.projectile.life = 2.0f;
        m_weapons.design.GetArmoryLibrary()->AddGrenadeData(grenade);
    }

    // Flies the player straight down onto the platform at the speed; the
    // live projectiles the flight added.
    int32_t CrashAt(float speed, bool named)
    {
        const int32_t before = KyProjectileComponent::GetLiveCount();
        m_player->Teleport(Math::KyVector2(0.0f, kPlatformY - 4.0f), true);
        Collision()->SetMoveVelocity(Math::KyVector2(0.0f, 0.0f));
        m_machine->ChangeState("skyrangerfly");
        auto* fly = static_cast<KyCharacterStateMachineComponent::StateSkyRangerFly*>(m_machine->GetTopState());
        fly->m_settings.initialSpeed = -1.0f;
        fly->m_settings.speed = speed;
        fly->m_settings.groundImpactGrenade = named ? "crashbomb" : "";
        Collision()->GetInterface().SetBodyAngle(3.14159265f);
        for (int i = 0; i < 90 && Top() == "skyrangerfly"; ++i)
            Frame();
        Collision()->GetInterface().SetBodyAngle(0.0f);
        m_machine->ChangeState("idle");
        return KyProjectileComponent::GetLiveCount() - before;
    }

    KyCombatTest::Weapons m_weapons{KyCombatTest::Weapons::Pistol()};
};

TEST_F(SkyRangerDropTest, ACrashDropsTheGroundImpactGrenade)
{
    EXPECT_EQ(CrashAt(11.65f, true), 1);
    EXPECT_EQ(CrashAt(11.65f, false), 0);
    EXPECT_EQ(CrashAt(5.0f, true), 0);
}
}  // namespace KyProjectileDropTestLocal
