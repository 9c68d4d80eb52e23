/*
 * Checks the shots per second and damage per second that KyGunData estimates, starting from a gun
 * whose numbers can be worked out by hand and changing a few fields at a time. Changes to the gun
 * stay in force for later lines of the same test, so fields are reset where a later check needs
 * them plain.
 */
#include <gtest/gtest.h>

#include "game/data/KyGunData.h"

namespace
{
// A gun with plain numbers: firerate 0.2 s, no burst, clip or bonuses.
KyGunData PlainGun()
{
    // Equal range ends give a fixed hit of 10, and 1 / 0.2 s gives 5 shots a second, hence the
    // base of 50 damage per second used below.
    KyGunData gun;
    gun.firerate = {0.2f, 0.2f};
    gun.statdisplay.pressurelerp = 0.0f;
    gun.statdisplay.pierceworth = 0.0f;
    gun.basicProjectile.damageMin = {10.0f, 10.0f};
    gun.basicProjectile.damageMax = {10.0f, 10.0f};
    gun.basicProjectile.aimUp = 0.0f;
    gun.basicProjectile.aimDown = 0.0f;
    gun.basicProjectile.inaccuracyUp = 0.0f;
    gun.basicProjectile.inaccuracyDown = 0.0f;
    return gun;
}

TEST(KyGunEstimates, ShotsPerSecondFollowTheFireRateClipAndBonuses)
{
    KyGunData gun = PlainGun();
    EXPECT_FLOAT_EQ(gun.GetShotsPerSecond({}), 5.0f);
    EXPECT_FLOAT_EQ(gun.GetShotsPerSecond({100.0f, 0.0f, 0.0f}), 2.5f);  // the fire time doubles
    gun.basicShot.burstExtrashot = 2;
    // Two extra burst shots make three per interval: 3 / 0.2 = 15.
    EXPECT_FLOAT_EQ(gun.GetShotsPerSecond({}), 15.0f);
    gun.basicShot.burstExtrashot = 0;
    gun.basicShot.reloadClip = 5;
    gun.basicShot.reloadTime = 1.0f;
    EXPECT_FLOAT_EQ(gun.GetShotsPerSecond({}), 2.5f);  // 5 shots in 1 + 1 s
    // The second bonus doubles the clip to 10 and the third halves the reload to 0.5 s: 10 × 0.2 +
    // 0.5 = 2.5 s, or 4 shots a second.
    EXPECT_FLOAT_EQ(gun.GetShotsPerSecond({0.0f, 100.0f, -50.0f}), 10.0f / 2.5f);
    gun.firerate = {0.0f, 0.0f};
    // A zero fire interval gives 0 instead of a division by zero, even though the clip and reload
    // time are still set.
    EXPECT_FLOAT_EQ(gun.GetShotsPerSecond({}), 0.0f);
    EXPECT_FLOAT_EQ(gun.GetDamagePerSecond({}, {}, nullptr), 0.0f);
}

TEST(KyGunEstimates, DamagePerSecondTakesAccuracyAndCritInto)
{
    KyGunData gun = PlainGun();
    EXPECT_FLOAT_EQ(gun.GetDamagePerSecond({}, {}, nullptr), 50.0f);
    gun.basicProjectile.inaccuracyUp = 90.0f;  // accuracy value 90
    // An accuracy value of 90 costs about 4 percent, so 50 becomes about 48; a value of 10 below
    // costs nothing.
    EXPECT_FLOAT_EQ(gun.GetDamagePerSecond({}, {}, nullptr), 50.0f * (1.0f - 0.04000002f));
    gun.basicProjectile.inaccuracyUp = 10.0f;
    EXPECT_FLOAT_EQ(gun.GetDamagePerSecond({}, {}, nullptr), 50.0f);
    gun.basicProjectile.inaccuracyUp = 0.0f;

    // Without settings the crit multiplier is 1: crit adds nothing.
    KyGunDamageBonuses bonuses;
    bonuses.critChance = 150.0f;
    EXPECT_FLOAT_EQ(gun.GetDamagePerSecond(bonuses, {}, nullptr), 50.0f);
    bonuses = {};
    // The 100 percent bonus raises the hit from 10 to 20. The B bonus then adds 50 percent of 2 ×
    // 20, another 20, giving 40 × 5 = 200.
    bonuses.damagePercent = 100.0f;
    bonuses.bonusDamageB = 50.0f;  // half of twice the hit without A
    EXPECT_FLOAT_EQ(gun.GetDamagePerSecond(bonuses, {}, nullptr), (20.0f + 20.0f) * 5.0f);
    gun.basicShot.spreadExtrashot = 2;
    // Two extra spread shots make three projectiles: 3 × 50. The bonuses above are not passed in
    // here.
    EXPECT_FLOAT_EQ(gun.GetDamagePerSecond({}, {}, nullptr), 150.0f);
}
}  // namespace
