/*
 * Checks the armory helpers against a small hand-built design whose expected numbers can be worked
 * out on paper. The fixture fills the libraries of its own design object and installs that object
 * as the global instance, which is where the static helpers find their data. Gun ratings also go
 * through a replaceable rate function, so damage and fire rate are fixed inputs and only the terms
 * added on top are under test. Some tests take the instance away near their end to pin the empty
 * answers.
 */
#include "game/data/KyArmoryUtils.h"

#include <gtest/gtest.h>

#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KyGrenadeData.h"
#include "game/data/KyGunData.h"
#include "game/data/KyStatusEffectLibrary.h"
#include "game/data/KyArmoryLibrary.h"
#include "tests/engine/core/KyEngineTestSupport.h"

namespace
{
// FixedRates is a free function and cannot see the fixture, so the rates travel through this
// global: damage per second, then shots per second. It outlives a test, which is why SetUp resets
// it.
KyGunRates g_rates;
KyGunRates FixedRates(const KyGunData&, const KyItemStatDelta&, const KyItemRateDelta*) { return g_rates; }

// The value is the chance to apply the effect in percent, so 50 means every second shot on
// average.
KyApplyStatusEffect Entry(const char* type, float value)
{
    KyApplyStatusEffect entry;
    entry.type = type;
    entry.value = value;
    return entry;
}

// Design data with an armory of two guns, a grenade, a melee weapon and a
// hazard trigger, and three status effects whose ratings are worked out by hand.
class ArmoryUtilsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~0ull);
        KyArmoryLibrary& armory = *m_design.GetArmoryLibrary();
        KyGunData blaster;
        blaster.id = "blaster";
        blaster.basicProjectile.deathtrigger = "blaster_death";
        // The maxpower values 11, 22 and 33 differ so that the number alone tells which projectile
        // a lookup returned.
        blaster.basicProjectile.explodepush.maxpower = 11.0f;
        blaster.chargeProjectile.deathtrigger = "blaster_charge_death";
        blaster.chargeProjectile.explodepush.maxpower = 22.0f;
        // Net ids follow the order of adding, from 1: the blaster gets 1 and the ray 2. Swapping
        // the two calls breaks GunNetIdsBothWays.
        armory.AddGunData(blaster);
        KyGunData ray;
        ray.id = "ray";
        armory.AddGunData(ray);
        KyGrenadeData frag;
        frag.id = "frag";
        frag.projectile.deathtrigger = "frag_death";
        frag.projectile.explodepush.maxpower = 33.0f;
        armory.AddGrenadeData(frag);
        KyMeleeData chomp;
        chomp.id = "vampire_chomp";
        chomp.deathtrigger = "chomp_death";
        armory.AddMeleeData(chomp);
        armory.AddHazardDeathTrigger("lava", "lava_death");

        KyStatusEffectLibrary& effects = *m_design.GetStatusEffectLibrary();
        KyStatusEffectTemplate burn;  // D(init) 15, D(time) 5 four times over 2 s
        burn.name = "burn";
        burn.duration = 2.0f;
        burn.initDamage.min = 10.0f;
        burn.initDamage.max = 20.0f;
        burn.timeDamage.min = 4.0f;
        burn.timeDamage.max = 6.0f;
        burn.timeDamage.interval = 0.5f;
        burn.menuDisplay = false;
        effects.AddTemplate(burn);
        KyStatusEffectTemplate shock;  // D(init) = 3 + 2 from the health percentages
        shock.name = "shock";
        shock.duration = 1.0f;
        shock.initDamage.curHealthPct = 100.0f;
        shock.initDamage.maxHealthPct = 50.0f;
        effects.AddTemplate(shock);
        KyStatusEffectTemplate rod;  // 20 arcs of 3 over 10 s
        rod.name = "rod";
        rod.duration = 10.0f;
        rod.lightningRod.asset = "arc";
        rod.lightningRod.range = 50.0f;
        rod.lightningRod.damageMin = 2.0f;
        rod.lightningRod.damageMax = 4.0f;
        rod.lightningRod.damageInterval = 0.5f;
        // One cycle is 0.5 s of delay plus 2 s of striking. Four of these fit into the 10 s, each
        // with 2 / 0.5 + 1 = 5 arcs.
        rod.lightningRod.time = 2.0f;
        rod.lightningRod.delay = 0.5f;
        effects.AddTemplate(rod);

        KyGameDesignData::SetInstance(&m_design);
        KyArmoryUtils::SetGunRateFunction(&FixedRates);
        g_rates = {100.0f, 2.0f};
    }
    void TearDown() override
    {
        // m_design dies with the fixture, so both globals are reset here to keep a dangling
        // pointer and the fixed rates out of the next test.
        KyArmoryUtils::SetGunRateFunction(nullptr);
        KyGameDesignData::SetInstance(nullptr);
    }

    KyGameDesignData m_design;
    KyCapturingLogListener m_log;
};
}  // namespace

// The position in the list is the expected enum value, so the order of the names pins the enum
// from 0 to 10.
TEST_F(ArmoryUtilsTest, DamageSourceNamesParseCaseSensitively)
{
    const char* names[] = {"unknown", "basicshot",   "chargeshot",  "grenade",          "melee",    "statuseffect",
                           "hazard",  "deathimpact", "createddead", "vampireinstakill", "propdeath"};
    for (int32_t i = 0; i < 11; ++i)
        EXPECT_EQ(KyArmoryUtils::DamageSourceTypeFromString(names[i]), i) << names[i];
    EXPECT_EQ(KyArmoryUtils::DamageSourceTypeFromString("propdeath"), kDamageSourcePropDeath);
    // Wrong case, a trailing blank and a mere prefix of vampireinstakill do not match: nothing is
    // trimmed or completed.
    for (const char* other : {"PropDeath", "", "basicshot ", "vampire"})
        EXPECT_EQ(KyArmoryUtils::DamageSourceTypeFromString(other), kDamageSourceUnknown) << other;
    EXPECT_EQ(KyArmoryUtils::DamageSourceTypeFromString(nullptr), kDamageSourceUnknown);
}

// Zero stands for no gun: an unknown name gives id 0, and the ids 0 and 99 give an empty name.
TEST_F(ArmoryUtilsTest, GunNetIdsBothWays)
{
    EXPECT_EQ(KyArmoryUtils::GunNetIdFromName(KyStringFixed<64>("blaster")), 1);
    EXPECT_EQ(KyArmoryUtils::GunNetIdFromName(KyStringFixed<64>("ray")), 2);
    EXPECT_STREQ(KyArmoryUtils::GunNameFromNetId(2).CStr(), "ray");
    EXPECT_TRUE(KyArmoryUtils::GunNameFromNetId(0).IsEmpty());
    EXPECT_TRUE(KyArmoryUtils::GunNameFromNetId(99).IsEmpty());
    // Drops what the lookups above may have logged, so the emptiness check covers the next call
    // alone.
    m_log.m_lines.clear();
    EXPECT_EQ(KyArmoryUtils::GunNetIdFromName(KyStringFixed<64>()), 0);
    EXPECT_TRUE(m_log.m_lines.empty());  // no registry lookup for an empty name
    EXPECT_EQ(KyArmoryUtils::GunNetIdFromName(KyStringFixed<64>("frag")), 0);  // a grenade, not a gun

    KyGameDesignData::SetInstance(nullptr);
    EXPECT_EQ(KyArmoryUtils::GunNetIdFromName(KyStringFixed<64>("blaster")), 0);
    EXPECT_TRUE(KyArmoryUtils::GunNameFromNetId(1).IsEmpty());
}

// The source decides which kind of weapon the id is looked up as. A vampire instant kill goes the
// same way as melee.
TEST_F(ArmoryUtilsTest, DeathTriggerByDamageSource)
{
    struct Case
    {
        const char* weapon;
        eKyDamageSourceType source;
        const char* expected;
    };
    const Case cases[] = {
        {"blaster", kDamageSourceBasicShot, "blaster_death"},
        {"blaster", kDamageSourceChargeShot, "blaster_charge_death"},
        {"frag", kDamageSourceGrenade, "frag_death"},
        {"vampire_chomp", kDamageSourceMelee, "chomp_death"},
        {"vampire_chomp", kDamageSourceVampireInstaKill, "chomp_death"},
        {"lava", kDamageSourceHazard, "lava_death"},
        {"blaster", kDamageSourceStatusEffect, ""},
        {"blaster", kDamageSourceGrenade, ""},  // a gun is not a grenade
        {"ray", kDamageSourceBasicShot, ""},    // known gun without a trigger
        {"nothing", kDamageSourceMelee, ""},
    };
    for (const Case& c : cases)
    {
        // Filled beforehand to show that a failed lookup empties the output instead of leaving an
        // old trigger in it.
        KyStringFixed<64> out("stale");
        // True only when a non-empty trigger comes back, so the ray gives false although the gun
        // exists.
        EXPECT_EQ(KyArmoryUtils::GetDeathTriggerForDamageSource(KyHash(c.weapon), c.source, out), c.expected[0] != 0)
            << c.weapon << " " << c.source;
        EXPECT_STREQ(out.CStr(), c.expected) << c.weapon << " " << c.source;
    }
    KyStringFixed<64> out("stale");
    EXPECT_FALSE(KyArmoryUtils::GetDeathTriggerForDamageSource(KyHash(), kDamageSourceHazard, out));
    EXPECT_TRUE(out.IsEmpty());

    KyMeleeData melee;
    EXPECT_TRUE(KyArmoryUtils::GetMeleeData(KyHash("vampire_chomp"), melee));
    EXPECT_STREQ(melee.deathtrigger.CStr(), "chomp_death");
    EXPECT_FALSE(KyArmoryUtils::GetMeleeData(KyHash(), melee));
    EXPECT_FALSE(KyArmoryUtils::GetMeleeData(KyHash("blaster"), melee));
}

TEST_F(ArmoryUtilsTest, WeaponNamesListsAndProjectilesPerShot)
{
    // The old entry must vanish: the function replaces the list rather than appending, so 4 names
    // remain and not 5.
    std::vector<KyStringFixed<64>> names{KyStringFixed<64>("stale")};
    KyArmoryUtils::GetAllWeaponNames(names);
    ASSERT_EQ(names.size(), 4u);
    // Guns (in the library's order), then the grenade, then the melee weapon.
    EXPECT_TRUE((names[0] == KyStringFixed<64>("blaster") && names[1] == KyStringFixed<64>("ray")) ||
                (names[0] == KyStringFixed<64>("ray") && names[1] == KyStringFixed<64>("blaster")));
    EXPECT_STREQ(names[2].CStr(), "frag");
    EXPECT_STREQ(names[3].CStr(), "vampire_chomp");

    std::vector<KyStringFixed<64>> filtered;
    // The filter matches inside a name: "blaster" contains it, "ray" does not.
    m_design.GetArmoryLibrary()->GetGunNames(filtered, "las");
    ASSERT_EQ(filtered.size(), 1u);
    EXPECT_STREQ(filtered[0].CStr(), "blaster");

    KyShotStyleData shot;
    EXPECT_EQ(KyArmoryUtils::GetProjectilesPerShot(shot), 1u);
    shot.burstExtrashot = 2;
    shot.spreadExtrashot = 3;
    shot.parallelExtrashot = 1;
    // Extra shots are added to the one basic shot, 1 + 2 + 3 + 1 = 7, not multiplied with each
    // other.
    EXPECT_EQ(KyArmoryUtils::GetProjectilesPerShot(shot), 7u);

    KyGameDesignData::SetInstance(nullptr);
    KyArmoryUtils::GetAllWeaponNames(names);
    EXPECT_TRUE(names.empty());
}

// Each effect contributes its total damage divided by a period: its duration plus the mean wait
// for the next application, 100 / (chance x shots per second). The chance is first scaled by the
// bonus and capped at 100.
TEST_F(ArmoryUtilsTest, StatusEffectRating)
{
    const KyStatusEffectLibrary* library = m_design.GetStatusEffectLibrary();
    struct Case
    {
        std::vector<KyApplyStatusEffect> effects;
        float chanceBonus;
        float shotsPerSecond;
        float expected;
    };
    // A chance or fire rate of zero would turn the wait into a division by zero. The rows with a
    // -100 bonus, a value of 0 and 0 shots per second pin a plain 0 for these.
    const Case cases[] = {
        // period 2 + 100 / (50 x 2) = 3: 15 / 3 + 4 x 5 / 3
        {{Entry("burn", 50.0f)}, 0.0f, 2.0f, 5.0f + 20.0f / 3.0f},
        // 250 counts as 100: period 2.5
        {{Entry("burn", 250.0f)}, 0.0f, 2.0f, 35.0f / 2.5f},
        // a 100 % bonus doubles the 50
        {{Entry("burn", 50.0f)}, 100.0f, 2.0f, 35.0f / 2.5f},
        // a -100 % bonus leaves nothing
        {{Entry("burn", 50.0f)}, -100.0f, 2.0f, 0.0f},
        // health percentages: 100 x 3 / 100 + 50 x 4 / 100 = 5 over a period of 2
        {{Entry("shock", 100.0f)}, 0.0f, 1.0f, 2.5f},
        // lightning rod: max(1, floor(10 / 2.5) x (floor(2 / 0.5) + 1)) = 20 arcs of 3 over 11 s
        {{Entry("rod", 100.0f)}, 0.0f, 1.0f, 60.0f / 11.0f},
        // entries add up; invalid and unknown ones count nothing
        {{Entry("shock", 100.0f), Entry("", 50.0f), Entry("burn", 0.0f), Entry("frost", 50.0f),
          Entry("rod", 100.0f)},
         0.0f,
         1.0f,
         2.5f + 60.0f / 11.0f},
        {{}, 0.0f, 2.0f, 0.0f},
        {{Entry("burn", 50.0f)}, 0.0f, 0.0f, 0.0f},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        KyItemStatDelta stats;
        stats.statusChanceBonus = cases[i].chanceBonus;
        EXPECT_NEAR(KyArmoryUtils::CalculateStatusEffectRating(cases[i].effects, library, stats,
                                                               cases[i].shotsPerSecond),
                    cases[i].expected, 1e-4f)
            << i;
    }
    EXPECT_EQ(KyArmoryUtils::CalculateStatusEffectRating({Entry("burn", 50.0f)}, nullptr, {}, 2.0f), 0.0f);

    // A rod that waits longer than the effect lasts never strikes.
    KyStatusEffectTemplate lateRod;
    ASSERT_TRUE(library->FindTemplate("rod", lateRod));
    lateRod.name = "laterod";
    // Exactly the 10 s duration, the boundary case. The arc formula would still give max(1,
    // floor(10 / 12) x 5) = 1 arc and a rating of 3 / 11, so the 0 has to come from a separate
    // check of the delay.
    lateRod.lightningRod.delay = 10.0f;
    m_design.GetStatusEffectLibrary()->AddTemplate(lateRod);
    EXPECT_EQ(KyArmoryUtils::CalculateStatusEffectRating({Entry("laterod", 100.0f)}, library, {}, 1.0f), 0.0f);
}

TEST_F(ArmoryUtilsTest, GunRatingStepsAndLimits)
{
    // The basic gun: 100 damage per second, 2 shots per second, one parallel
    // extra shot (4 shots per second), burn at 50: status 35 / 2.5 = 14.
    auto base = []() {
        KyGunData gun;
        gun.id = "rated";
        gun.basicShot.parallelExtrashot = 1;
        // Does not count in the base fire rate of 4. Once burstassinglepull is set it doubles the
        // rate to 8 and shortens the status period from 2.5 to 2 + 100 / (50 x 8) = 2.25.
        gun.basicShot.burstExtrashot = 1;
        gun.basicProjectile.applystatus = {Entry("burn", 50.0f)};
        return gun;
    };
    struct Case
    {
        const char* what;
        void (*change)(KyGunData&, KyItemStatDelta&);
        float expected;
    };
    // With the 100 of plain damage taken off, the status part of 14 becomes 28 with the forced
    // adjustment, 35 with two spread shots, 21 with the area and 28 with one pierce, whether that
    // comes from the gun or from the stats.
    const Case cases[] = {
        {"base", [](KyGunData&, KyItemStatDelta&) {}, 114.0f},
        {"no status", [](KyGunData& g, KyItemStatDelta&) { g.basicProjectile.applystatus.clear(); }, 100.0f},
        {"burst as single pull", [](KyGunData& g, KyItemStatDelta&) { g.statdisplay.burstassinglepull = true; },
         100.0f + 35.0f / 2.25f},
        {"force status adjust", [](KyGunData& g, KyItemStatDelta&) { g.statdisplay.forcestatusadjust = 2.0f; },
         128.0f},
        {"spread", [](KyGunData& g, KyItemStatDelta&) { g.basicShot.spreadExtrashot = 2; }, 135.0f},
        {"area", [](KyGunData& g, KyItemStatDelta&) { g.basicProjectile.damageRadius = 10.0f; }, 121.0f},
        {"area without radius mult",
         [](KyGunData& g, KyItemStatDelta&) {
             // The same radius as in the row before, where it raised the rating by 7. A radiusmult
             // of 0 cancels that gain.
             g.basicProjectile.damageRadius = 10.0f;
             g.statdisplay.radiusmult = 0.0f;
         },
         114.0f},
        {"pierce", [](KyGunData& g, KyItemStatDelta&) { g.basicProjectile.pierce = 1; }, 128.0f},
        {"pierce bonus", [](KyGunData&, KyItemStatDelta& s) { s.piercingBonus = 1; }, 128.0f},
    };
    for (const Case& c : cases)
    {
        KyGunData gun = base();
        KyItemStatDelta stats;
        c.change(gun, stats);
        // The rows share the id "rated", so the gun of the previous row has to go first.
        m_design.GetArmoryLibrary()->Clear();
        m_design.GetArmoryLibrary()->AddGunData(gun);
        EXPECT_NEAR(KyArmoryUtils::CalculateGunRating(KyStringFixed<64>("rated"), stats, nullptr), c.expected, 1e-3f)
            << c.what;
    }

    // Ratings are held between 0 and 999: 5000 damage per second ends at the upper limit, -50 at
    // the lower.
    g_rates = {5000.0f, 2.0f};
    EXPECT_EQ(KyArmoryUtils::CalculateGunRating(KyStringFixed<64>("rated"), {}, nullptr), 999.0f);
    g_rates = {-50.0f, 2.0f};
    m_design.GetArmoryLibrary()->Clear();
    KyGunData plain;
    plain.id = "rated";
    m_design.GetArmoryLibrary()->AddGunData(plain);
    EXPECT_EQ(KyArmoryUtils::CalculateGunRating(KyStringFixed<64>("rated"), {}, nullptr), 0.0f);
    // Back to positive rates, so that the zeros below come from the empty name, the unknown name
    // and the missing rate function, not from the lower limit.
    g_rates = {100.0f, 2.0f};
    EXPECT_EQ(KyArmoryUtils::CalculateGunRating(KyStringFixed<64>(), {}, nullptr), 0.0f);
    EXPECT_EQ(KyArmoryUtils::CalculateGunRating(KyStringFixed<64>("unknown"), {}, nullptr), 0.0f);
    KyArmoryUtils::SetGunRateFunction(nullptr);
    EXPECT_EQ(KyArmoryUtils::CalculateGunRating(KyStringFixed<64>("rated"), {}, nullptr), 0.0f);
}

// One visible effect on either projectile is enough. The flag is read from the effect's template,
// not from the gun.
TEST_F(ArmoryUtilsTest, MenuDisplayStatusEffectOnEitherShot)
{
    KyGunData gun;
    EXPECT_FALSE(KyArmoryUtils::HasMenuDisplayStatusEffect(gun));
    gun.basicProjectile.applystatus = {Entry("burn", 10.0f)};  // burn is hidden from menus
    EXPECT_FALSE(KyArmoryUtils::HasMenuDisplayStatusEffect(gun));
    gun.chargeProjectile.applystatus = {Entry("shock", 10.0f)};
    EXPECT_TRUE(KyArmoryUtils::HasMenuDisplayStatusEffect(gun));
    gun.chargeProjectile.applystatus = {Entry("frost", 10.0f)};  // not in the library
    EXPECT_FALSE(KyArmoryUtils::HasMenuDisplayStatusEffect(gun));
}

// Kinds 1 and 2 look among the guns, where the alternate flag picks the charge projectile. Kind 3
// looks among the grenades and ignores the flag.
TEST_F(ArmoryUtilsTest, WeaponProjectileDataByIdAndKind)
{
    struct Case
    {
        const char* weapon;
        int32_t kind;
        bool alternate;
        float power;  // 0: not found
    };
    const Case cases[] = {{"blaster", 1, false, 11.0f}, {"blaster", 1, true, 22.0f}, {"blaster", 2, false, 11.0f},
                          {"blaster", 2, true, 22.0f},  {"frag", 3, false, 33.0f},   {"frag", 3, true, 33.0f},
                          {"blaster", 3, false, 0.0f},  {"frag", 1, false, 0.0f},    {"blaster", 4, false, 0.0f},
                          {"blaster", 0, false, 0.0f},  {"nothing", 1, false, 0.0f}};
    for (const Case& c : cases)
    {
        KyProjectileData data;
        // A marker that none of the weapons has: on failure the caller's data must stay untouched,
        // unlike in the death trigger lookup, which clears its output.
        data.explodepush.maxpower = -7.0f;
        const bool found = KyProjectileUtil::GetWeaponProjectileData(KyHash(c.weapon), c.kind, c.alternate, data);
        EXPECT_EQ(found, c.power != 0.0f) << c.weapon << " " << c.kind;
        EXPECT_EQ(data.explodepush.maxpower, found ? c.power : -7.0f) << c.weapon << " " << c.kind;
    }
    EXPECT_EQ(KyProjectileUtil::GetWeaponShotValue(KyHash("blaster"), 1), 11.0f);
    // Kind 2 is enough to select the charge projectile here, while GetWeaponProjectileData gives
    // 11 for kind 2 unless the alternate flag is set.
    EXPECT_EQ(KyProjectileUtil::GetWeaponShotValue(KyHash("blaster"), 2), 22.0f);
    EXPECT_EQ(KyProjectileUtil::GetWeaponShotValue(KyHash("frag"), 3), 33.0f);
    EXPECT_EQ(KyProjectileUtil::GetWeaponShotValue(KyHash("frag"), 1), 0.0f);
    EXPECT_EQ(KyProjectileUtil::GetWeaponShotValue(KyHash("blaster"), 5), 0.0f);
    KyGameDesignData::SetInstance(nullptr);
    EXPECT_EQ(KyProjectileUtil::GetWeaponShotValue(KyHash("blaster"), 1), 0.0f);
}

TEST_F(ArmoryUtilsTest, DisplayMultipliersAreKept)
{
    KyArmoryUtils::SetEnemyVisibleMultiplier(2.5f);
    KyArmoryUtils::SetDuvevVisibleMultiplier(0.5f);
    EXPECT_EQ(KyArmoryUtils::GetEnemyVisibleMultiplier(), 2.5f);
    EXPECT_EQ(KyArmoryUtils::GetDuvevVisibleMultiplier(), 0.5f);
    // The multipliers are static state shared by the whole process, so they go back to 1 for the
    // tests that follow.
    KyArmoryUtils::SetEnemyVisibleMultiplier(1.0f);
    KyArmoryUtils::SetDuvevVisibleMultiplier(1.0f);
}
