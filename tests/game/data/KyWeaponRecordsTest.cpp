/*
 * Checks the small records that weapons are built from, mostly by calling FromXML on one and
 * comparing fields. Several tests read twice into the same record to see which fields are reset
 * and which keep their old value. The explosion push is also tested as arithmetic, with its fields
 * set by hand. Positions there use a y axis that grows downwards, so an upward push is negative.
 */
#include "tests/game/KyHeavyGameHeaders.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/data/KyDesignDataTestSupport.h"

namespace
{
using KyWeaponRecordsTest = KyDesignDataTest;

TEST_F(KyWeaponRecordsTest, ExplodePushRewritesItsNumbersOverPresets)
{
    KyExplodePushData push;
    // Both presets are markers. Neither tag is in the XML, and the read replaces them with 10 and
    // 0 instead of keeping them.
    push.minpower = 99.0f;
    push.mingroundangle = 30.0f;
    KyXmlFixture xml("<explodepush><maxpower>20</maxpower><particleposttime>2</particleposttime></explodepush>");
    EXPECT_TRUE(push.FromXML(xml.Root()));
    EXPECT_EQ(push.range, -1.0f);
    // With no range given the value is -1, and that leaves the push disabled whatever its powers
    // are.
    EXPECT_FALSE(push.IsEnabled());
    EXPECT_EQ(push.rangemaxpower, 0.0f);
    EXPECT_EQ(push.minpower, 10.0f);
    EXPECT_EQ(push.maxpower, 20.0f);
    EXPECT_EQ(push.mingroundangle, 0.0f);
    EXPECT_EQ(push.minairangle, 0.0f);
    EXPECT_EQ(push.warning, -1.0f);
    EXPECT_EQ(push.particleposttime, 2.0f);

    KyXmlFixture negative("<explodepush><range>-3</range><rangemaxpower>-2</rangemaxpower>"
                          "<warning>-0.5</warning><range>0</range></explodepush>");
    push.FromXML(negative.Root());
    // Neither -3 nor 0 is a usable range, so the result is -1 again. A negative rangemaxpower
    // becomes 0 instead.
    EXPECT_EQ(push.range, -1.0f);
    EXPECT_EQ(push.rangemaxpower, 0.0f);
    EXPECT_EQ(push.warning, -1.0f);
}

TEST_F(KyWeaponRecordsTest, ComputePushFallsFromMaxToMinPowerBetweenTheRanges)
{
    KyExplodePushData push;
    push.range = 10.0f;
    push.rangemaxpower = 2.0f;
    push.minpower = 5.0f;
    push.maxpower = 15.0f;
    const struct
    {
        float distance;
        float power;
    } cases[] = {{1.0f, 15.0f}, {2.0f, 15.0f}, {6.0f, 10.0f}, {10.0f, 5.0f}, {12.0f, 5.0f}};
    for (const auto& c : cases)
    {
        // Straight up (y grows downwards), so no angle rule applies.
        const Math::KyVector2 result = push.ComputePush({3.0f, 4.0f - c.distance}, {3.0f, 4.0f}, true);
        EXPECT_NEAR(result.x, 0.0f, 1e-5f) << c.distance;
        EXPECT_NEAR(result.y, -c.power, 1e-4f) << c.distance;
    }
    // Without rangemaxpower the whole range is the falloff.
    push.rangemaxpower = 0.0f;
    // Distance 5 is half of the range of 10, so the power is again 15 - 0.5 * 10 = 10.
    EXPECT_NEAR(push.ComputePush({0.0f, -5.0f}, {}, true).y, -10.0f, 1e-4f);
}

TEST_F(KyWeaponRecordsTest, ComputePushLiftsFlatPushesToTheMinimumAngle)
{
    KyExplodePushData push;
    push.range = 10.0f;
    push.mingroundangle = 90.0f;
    push.minairangle = 30.0f;
    // Equal powers give a push of length 2 at any distance, so these checks depend on direction
    // alone.
    push.minpower = push.maxpower = 2.0f;
    // The last argument picks the angle: false uses minairangle. A flat push to the left is lifted
    // to 30 degrees, giving x = -2 * cos 30 = -1.73 and y = -2 * sin 30 = -1.
    const Math::KyVector2 air = push.ComputePush({-4.0f, 0.0f}, {}, false);
    EXPECT_NEAR(air.x, -2.0f * std::cos(3.1415927 / 6.0), 1e-4);
    EXPECT_NEAR(air.y, -1.0f, 1e-4f);
    // The pushed point lies slightly below the centre, yet a minimum of 90 degrees turns the push
    // straight up.
    const Math::KyVector2 ground = push.ComputePush({4.0f, 1.0f}, {}, true);
    EXPECT_NEAR(ground.x, 0.0f, 1e-4f);
    EXPECT_NEAR(ground.y, -2.0f, 1e-4f);
    // Already steeper than the angle: unchanged direction.
    const Math::KyVector2 steep = push.ComputePush({1.0f, -10.0f}, {}, false);
    EXPECT_GT(steep.x, 0.0f);
    // Undisturbed, x is 2 * 1 / sqrt(101), about 0.2. A push turned down to 30 degrees would have
    // an x of about 1.73.
    EXPECT_LT(steep.x, 0.3f);
    // A zero-power push keeps its unit direction scaled by 0.
    push.minpower = push.maxpower = 0.0f;
    const Math::KyVector2 none = push.ComputePush({4.0f, 0.0f}, {}, true);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
}

TEST_F(KyWeaponRecordsTest, ImpactTintClampsAndResetsWhatIsMissing)
{
    KyImpactTint tint;
    KyXmlFixture xml("<impacttint><decay>150</decay><mulred>300</mulred><mulgreen>-4</mulgreen>"
                     "<addblue>-400</addblue><addred>12</addred></impacttint>");
    tint.FromXML(xml.Root());
    // Decay is limited to 0 to 100, multipliers to 0 to 255 and added colours to -255 to 255, so
    // an added colour may darken but a multiplier cannot go negative.
    EXPECT_EQ(tint.decay, 100);
    EXPECT_EQ(tint.mulred, 255);
    EXPECT_EQ(tint.mulgreen, 0);
    EXPECT_EQ(tint.addblue, -255);
    EXPECT_EQ(tint.addred, 12);
    EXPECT_FLOAT_EQ(tint.GetDecaySteps(), 1.0f);

    KyXmlFixture durationOnly("<impacttint><duration>0.5</duration></impacttint>");
    tint.FromXML(durationOnly.Root());
    EXPECT_EQ(tint.duration, 0.5f);
    // This reads into the record filled above. Missing tags fall back to their neutral or default
    // values, so nothing of the first tint remains.
    EXPECT_EQ(tint.decay, 25);
    EXPECT_EQ(tint.mulred, 255);
    EXPECT_EQ(tint.mulgreen, 255);
    EXPECT_EQ(tint.addred, 0);
    // The number of steps is 100 / decay, so 25 gives 4 and 100 gives 1.
    EXPECT_FLOAT_EQ(tint.GetDecaySteps(), 4.0f);
    tint.decay = 0;
    // A decay of 0 yields a large finite count instead of a division by zero.
    EXPECT_FLOAT_EQ(tint.GetDecaySteps(), 1000.0f);
}

TEST_F(KyWeaponRecordsTest, DetonationNeedsARadiusAndSomethingToApply)
{
    KyProjectileDetonateData detonate;
    KyXmlFixture clamped("<detonate><damage>10<max>5</max></damage><damageradius>2</damageradius>"
                         "<overrideattackflag>terrain,enemyhitvolume</overrideattackflag></detonate>");
    detonate.FromXML(clamped.Root());
    EXPECT_EQ(detonate.damageMin, 10.0f);
    // The text of the tag gives 10 and the child asks for a max of 5. The max is raised to the
    // min, so the range is never inverted here.
    EXPECT_EQ(detonate.damageMax, 10.0f);
    // The comma-separated names are combined into one mask with a bit for each.
    EXPECT_EQ(detonate.overrideAttackFlag, 0x0101);
    EXPECT_TRUE(detonate.enabled);

    KyProjectileDetonateData noDamage;
    KyXmlFixture radiusOnly("<detonate><damageradius>2</damageradius><overrideattackflag>Terrain</overrideattackflag></detonate>");
    noDamage.FromXML(radiusOnly.Root());
    // A radius alone is not enough: with neither damage nor a status to apply, the detonation
    // stays off.
    EXPECT_FALSE(noDamage.enabled);
    EXPECT_EQ(noDamage.overrideAttackFlag, 0);
    EXPECT_TRUE(HasError("Failed to parse collision flag 'Terrain"));

    KyXmlFixture statuses("<detonate><damageradius>2</damageradius>"
                          "<applystatus><type>burn</type><value>3</value></applystatus></detonate>");
    noDamage.FromXML(statuses.Root());
    // A status is enough to enable the detonation without any damage.
    EXPECT_TRUE(noDamage.enabled);
    ASSERT_EQ(noDamage.applystatus.size(), 1u);
    // The list is read afresh each time.
    noDamage.FromXML(radiusOnly.Root());
    EXPECT_TRUE(noDamage.applystatus.empty());
    EXPECT_FALSE(noDamage.enabled);
}

TEST_F(KyWeaponRecordsTest, OrbitNeedsRadiusAndSeekDistance)
{
    KyProjectileOrbitData orbit;
    KyXmlFixture noRadius("<orbit><seekdist>4</seekdist><turnrate>10</turnrate></orbit>");
    EXPECT_FALSE(orbit.FromXML(noRadius.Root()));
    EXPECT_TRUE(HasError("Failed to find tag radius"));
    // The read fails before anything is stored: the seek distance of 4 is not taken, and the turn
    // rate is 720 instead of 10.
    EXPECT_EQ(orbit.seekdist, 0.0f);
    EXPECT_EQ(orbit.turnrate, 720.0f);

    KyXmlFixture full("<orbit><radius>2</radius><seekdist>4</seekdist><followbuffer>1</followbuffer></orbit>");
    EXPECT_TRUE(orbit.FromXML(full.Root()));
    // The outer radius is the radius plus the follow buffer, 2 + 1 = 3.
    EXPECT_FLOAT_EQ(orbit.GetOuterRadius(), 3.0f);
}

TEST_F(KyWeaponRecordsTest, SmallRecordsKeepTheirRules)
{
    KyKickbackData kickback;
    KyXmlFixture kick("<kickback><decay>3</decay><velocity><x>2</x></velocity></kickback>");
    kickback.FromXML(kick.Root());
    EXPECT_EQ(kickback.decay, 1.0f);
    EXPECT_EQ(kickback.velocity.x, 2.0f);
    EXPECT_FALSE(kickback.IsEnabled());

    KyWeaponDisplayData display;
    // Old values are set first, because both the clip and its flag have to be replaced by the
    // read.
    display.clip = "old";
    display.exportclip = true;
    KyXmlFixture clips("<weapondisplay><exportclip/><instanceclip>inst</instanceclip><frame>3</frame></weapondisplay>");
    display.FromXML(clips.Root());
    // An empty "exportclip" counts as absent, so the instance clip is used and the flag is
    // cleared. When both have text, the export clip wins, as the second read shows.
    EXPECT_STREQ(display.clip.CStr(), "inst");
    EXPECT_FALSE(display.exportclip);
    EXPECT_TRUE(display.HasFrame());
    KyXmlFixture exported("<weapondisplay><exportclip>exp</exportclip><instanceclip>inst</instanceclip></weapondisplay>");
    display.FromXML(exported.Root());
    EXPECT_STREQ(display.clip.CStr(), "exp");
    EXPECT_TRUE(display.exportclip);

    KyGunStatDisplayData stats;
    KyXmlFixture statText("<statdisplay><pierceworth>abc</pierceworth><pressurelerp>7</pressurelerp></statdisplay>");
    stats.FromXML(statText.Root());
    // Text that is not a number leaves the default of 0.25, while a number out of range is
    // clamped: 7 becomes 1.
    EXPECT_EQ(stats.pierceworth, 0.25f);
    EXPECT_EQ(stats.pressurelerp, 1.0f);

    // NaN and infinity never pass the clamps: they are refused and the
    // defaults stay.
    KyGunStatDisplayData nonFinite;
    KyXmlFixture nonFiniteText("<statdisplay><pierceworth>nan</pierceworth><pressurelerp>-inf</pressurelerp>"
                               "</statdisplay>");
    nonFinite.FromXML(nonFiniteText.Root());
    EXPECT_EQ(nonFinite.pierceworth, 0.25f);
    EXPECT_EQ(nonFinite.pressurelerp, 0.5f);
    KyKickbackData nanKick;
    const float decay = nanKick.decay;
    KyXmlFixture nanKickText("<kickback><decay>nan</decay><velocity><x>inf</x></velocity></kickback>");
    nanKick.FromXML(nanKickText.Root());
    // NaN is not equal to itself, so this comparison would also fail if NaN had been stored.
    EXPECT_EQ(nanKick.decay, decay);
    EXPECT_EQ(nanKick.velocity.x, 0.0f);
    EXPECT_TRUE(HasError("Refusing the non-finite value 'nan'"));

    KyProjectileTrailGraphicData trail;
    KyXmlFixture trailText("<trailgraphic>line<refwidth>2</refwidth></trailgraphic>");
    trail.FromXML(trailText.Root());
    EXPECT_STREQ(trail.asset.CStr(), "line");
    KyXmlFixture trailChild("<trailgraphic>line<asset>beam</asset></trailgraphic>");
    // The tag's own text serves as the asset until an "asset" child is present, which then takes
    // precedence.
    trail.FromXML(trailChild.Root());
    EXPECT_STREQ(trail.asset.CStr(), "beam");

    KyProjectileSpeedData speed;
    KyXmlFixture speedText("<speed>12<delay>1</delay></speed>");
    speed.FromXML(speedText.Root());
    EXPECT_EQ(speed.start.m_from, 12.0f);
    EXPECT_EQ(speed.end.m_to, 12.0f);
    EXPECT_EQ(speed.delay.m_from, 1.0f);
    // Equality includes the delay: both speeds are 12 throughout, and they match once the delay is
    // cleared.
    EXPECT_FALSE(speed == KyProjectileSpeedData(12.0f));
    speed.delay = {};
    EXPECT_TRUE(speed == KyProjectileSpeedData(12.0f));

    KyProjectileRotMotionData rot;
    rot.radius = 1.0f;
    // A radius alone does not enable the motion: it takes a time as well.
    EXPECT_FALSE(rot.IsEnabled());
    rot.time = 0.5f;
    EXPECT_TRUE(rot.IsEnabled());
}

TEST_F(KyWeaponRecordsTest, DamageSourceNamesAndDeflectClasses)
{
    // The position in this list is the number passed to GetDamageSourceTypeName, so a new source
    // type has to be added at the matching index and the loop bound raised with it.
    const char* expected[] = {"unknown",     "basicshot",  "chargeshot",  "grenade",
                              "melee",       "statuseffect", "hazard",    "deathimpact",
                              "createddead", "vampireinstakill", "propdeath"};
    for (int32_t i = 0; i < 11; ++i)
        EXPECT_STREQ(KyDamageMessage::GetDamageSourceTypeName(i), expected[i]) << i;
    // Numbers past either end of the table give "unknown" instead of reading outside it.
    EXPECT_STREQ(KyDamageMessage::GetDamageSourceTypeName(11), "unknown");
    EXPECT_STREQ(KyDamageMessage::GetDamageSourceTypeName(-1), "unknown");

    // With the second argument true, the first decides between 3 and 2. With both false the class
    // is 1.
    EXPECT_EQ(KyDeflectResponseData::Classify(true, true), 3);
    EXPECT_EQ(KyDeflectResponseData::Classify(false, true), 2);
    EXPECT_EQ(KyDeflectResponseData::Classify(false, false), 1);
    EXPECT_EQ(KyDeflectResponseData(2.5f).value, 2.5f);
}
}  // namespace
