/*
 * Reads projectiles, guns, grenades and melee weapons from small XML snippets and checks where
 * each field ends up. The recurring question is what a missing, zero, out-of-range or misspelled
 * value does: some fields keep what they had, some are clamped and some are reset. Tests therefore
 * often preset a field, read over it and compare. Gore defaults are shared state that records copy
 * when constructed, so a test sets them before creating the record and the fixture restores them
 * afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "game/data/KyDesignDataTestSupport.h"
#include "game/data/KyGoreFlags.h"
#include "game/data/KyGrenadeData.h"
#include "game/data/KyGunData.h"
#include "game/data/KyProjectileData.h"
#include "game/data/KySerialize.h"

namespace
{
class KyWeaponDataTest : public KyDesignDataTest
{
protected:
    void TearDown() override
    {
        // Two tests change these shared defaults. Records built by later tests would pick the
        // changes up if they were not put back.
        KyGoreDefaults::Get() = KyGoreDefaults();
        KyDesignDataTest::TearDown();
    }
    // Reads a projectile from "<shot><projectile>body</projectile></shot>".
    static KyProjectileData Projectile(const std::string& body, KyProjectileData start = KyProjectileData())
    {
        // The start record is passed by value, so a test can preset fields without having its own
        // copy changed. The extra wrapping is needed because the reader looks for a "projectile"
        // tag below the element it is given.
        KyXmlFixture xml(("<shot><projectile>" + body + "</projectile></shot>").c_str());
        EXPECT_TRUE(KySerialize::FromXML(xml.Root(), start));
        return start;
    }
    static KyGunData Gun(const std::string& body)
    {
        KyGunData gun;
        // A gun without an id is refused, so the helper supplies one and tests pass just the part
        // they care about.
        KyXmlFixture xml(("<gun><id>g</id>" + body + "</gun>").c_str());
        EXPECT_TRUE(KySerialize::FromXML(xml.Root(), gun));
        return gun;
    }
};

TEST_F(KyWeaponDataTest, ProjectileDefaultsAndMissingDefinition)
{
    KyGoreDefaults::Get().m_projectile = GoreFlagsFromBits(0x05);
    KyProjectileData projectile;
    EXPECT_EQ(ToBits(projectile.goretype), 0x05);
    // The type is still -1 when no shape name has been resolved, as the "Box" case further down
    // shows.
    EXPECT_EQ(projectile.physicalshape.type, -1);
    EXPECT_EQ(projectile.physicalshape.flags & 1, 0);
    EXPECT_EQ(projectile.attackshape.flags & 1, 1);
    EXPECT_EQ(projectile.deflectshape.friction, -1.0f);
    EXPECT_EQ(projectile.body.flags, 0x17);
    EXPECT_EQ(projectile.impactzoffset, 2);
    EXPECT_EQ(projectile.zinfrequentstart, 3);
    EXPECT_EQ(projectile.rangeMin.m_from, -1.0f);
    EXPECT_EQ(projectile.velfactor.y, 1.0f);
    EXPECT_TRUE(projectile.orienttovel);
    EXPECT_TRUE(projectile.deflectimpactisoccluder);

    // A marker value: when the "projectile" tag is missing, the read must fail without touching
    // the record.
    projectile.asset = "kept";
    KyXmlFixture noProjectile("<shot><asset>x</asset></shot>");
    EXPECT_FALSE(KySerialize::FromXML(noProjectile.Root(), projectile));
    EXPECT_STREQ(projectile.asset.CStr(), "kept");
}

TEST_F(KyWeaponDataTest, ProjectileDamageRules)
{
    KyProjectileData p = Projectile("<damage><min>5</min><radius>0</radius></damage>");
    EXPECT_EQ(p.damageMin.m_from, 5.0f);
    // A plain number fills both ends of the range, so 5 becomes 5 to 5. The max is not raised to
    // match and stays at 0.
    EXPECT_EQ(p.damageMin.m_to, 5.0f);
    EXPECT_EQ(p.damageMax.m_from, 0.0f);
    // A radius of 0 is not taken over, so the field remains at -1.
    EXPECT_EQ(p.damageRadius, -1.0f);

    const struct
    {
        const char* text;
        // The loss is given in percent and kept as a fraction within 0 to 1: 25 gives 0.25, 150 is
        // cut to 1 and -10 is raised to 0. A value as tiny as 0.0000005, one that is not finite,
        // or 1e39, which is too large for a float, leaves the field as it was.
        float expected;
    } losses[] = {{"25", 0.25f},  {"150", 1.0f}, {"-10", 0.0f}, {"0.0000005", 0.5f},
                  {"nan", 0.5f}, {"inf", 0.5f}, {"-inf", 0.5f}, {"1e39", 0.5f}};
    for (const auto& loss : losses)
    {
        KyProjectileData start;
        // Preset to 0.5, which neither clamp can produce, so an untouched field can be told from
        // one clamped to 0 or 1.
        start.lossperhit = 0.5f;
        const KyProjectileData read =
            Projectile(std::string("<damage><lossperhit>") + loss.text + "</lossperhit></damage>", start);
        EXPECT_FLOAT_EQ(read.lossperhit, loss.expected) << loss.text;
    }
    p = Projectile("<damage><critchance>0.3</critchance><radius>2</radius><max><from>1</from><to>4</to></max></damage>");
    // Unlike lossperhit, this is read as a fraction and is not divided by 100.
    EXPECT_FLOAT_EQ(p.critchance, 0.3f);
    EXPECT_EQ(p.damageRadius, 2.0f);
    EXPECT_EQ(p.damageMax.m_to, 4.0f);
}

TEST_F(KyWeaponDataTest, ProjectileMoveRules)
{
    KyProjectileData p = Projectile("<move><speed>12</speed><range>0</range><velfactor><x>2</x></velfactor></move>");
    // A plain speed of 12 sets the minimum and the maximum alike, including the start and end of
    // each.
    EXPECT_TRUE(p.speedMin == p.speedMax);
    EXPECT_EQ(p.speedMin.start.m_from, 12.0f);
    EXPECT_EQ(p.speedMax.end.m_to, 12.0f);
    EXPECT_EQ(p.rangeMin.m_from, -1.0f);
    EXPECT_EQ(p.rangeMax.m_to, -1.0f);
    EXPECT_EQ(p.velfactor.x, 2.0f);
    // Giving just x turns y into 0, not back into its default of 1, so a partial velfactor stops
    // vertical movement from counting.
    EXPECT_EQ(p.velfactor.y, 0.0f);

    KyProjectileData start;
    start.speedMin = KyProjectileSpeedData(3.0f);
    start.shootupextraspeedy = 5.0f;
    p = Projectile("<move><speed><max>20</max></speed><life>0</life><impactonremove>true</impactonremove></move>", start);
    // When speed has a max child and no min, the preset minimum of 3 survives.
    EXPECT_EQ(p.speedMin.start.m_from, 3.0f);
    EXPECT_EQ(p.speedMax.start.m_from, 20.0f);
    // A life of 0 ends up as -1, so it does not mean a projectile that expires at once.
    EXPECT_EQ(p.life, -1.0f);
    EXPECT_TRUE(p.impactonremove);
    // Always written, 0 when "move" lacks it.
    EXPECT_EQ(p.shootupextraspeedy, 0.0f);
    p = Projectile("<move><range><min>3</min><max>6</max></range><onremovecalcpoint>0</onremovecalcpoint></move>");
    EXPECT_EQ(p.rangeMin.m_from, 3.0f);
    EXPECT_EQ(p.rangeMax.m_to, 6.0f);
    EXPECT_EQ(p.onremovecalcpoint, 0.0f);
}

TEST_F(KyWeaponDataTest, ProjectileShapesSearchFlagsAndAltHit)
{
    KyProjectileData start;
    start.attackshape.extentx = 0.5f;
    KyProjectileData p = Projectile(
        "<attackshape><type>circle</type><extentx>0</extentx><category>projectile</category>"
        "<impactsearch>bullet,grenade</impactsearch></attackshape>"
        "<physicalshape><type>Box</type><extentx>3</extentx><impactsearch>impact,,rocket</impactsearch></physicalshape>"
        "<groundsearchdist>0</groundsearchdist>",
        start);
    EXPECT_EQ(p.attackshape.type, 1);
    // An extent of 0 is ignored in favour of the preset 0.5, while the type and category beside it
    // are taken.
    EXPECT_EQ(p.attackshape.extentx, 0.5f);
    EXPECT_EQ(p.attackshape.category, 0x4000);
    EXPECT_EQ(p.attackImpactSearch, 0x0003);
    // Shape names are matched by exact case. "Box" resolves to nothing, and the extentx of 3 given
    // with it is not taken either.
    EXPECT_EQ(p.physicalshape.type, -1);
    EXPECT_EQ(p.physicalshape.extentx, 0.0f);
    EXPECT_EQ(p.physicalImpactSearch, 0x8000);
    // A ground search distance of 0 comes out as 1.
    EXPECT_EQ(p.groundsearchdist, 1.0f);

    p = Projectile("<althit><category>Terrain</category><damage><min>4</min></damage>"
                   "<applystatus><type>burn</type><value>1</value></applystatus></althit>");
    // "Terrain" does not resolve to a category, and without one the rest of "althit" is skipped:
    // neither the damage nor the status is read.
    EXPECT_EQ(p.altHitCategory, 0);
    EXPECT_EQ(p.altDamageMin.m_from, 0.0f);
    EXPECT_TRUE(p.altApplystatus.empty());
    p = Projectile("<althit><category>enemycollide</category><damage><min>4</min></damage>"
                   "<applystatus><type>burn</type><value>1</value></applystatus></althit>"
                   "<body><fixrotation>0</fixrotation><gravityscale>2</gravityscale></body>"
                   "<goretype>nothing</goretype>");
    // The same body with a category that resolves has its damage and status read.
    EXPECT_EQ(p.altHitCategory, 0x0080);
    EXPECT_EQ(p.altDamageMin.m_to, 4.0f);
    EXPECT_EQ(p.altApplystatus.size(), 1u);
    // Turning fixrotation off clears bit 0x04 of the default flags: 0x17 becomes 0x13.
    EXPECT_EQ(p.body.flags, 0x13);
    EXPECT_EQ(p.body.gravityscale, 2.0f);
}

TEST_F(KyWeaponDataTest, GunWithOnlyAnIdKeepsDefaultsButRecoilDecay)
{
    const KyGunData gun = Gun("");
    EXPECT_STREQ(gun.id.CStr(), "g");
    EXPECT_EQ(gun.firerate.m_from, 0.2f);
    EXPECT_EQ(gun.autoshootfirerate.base, 0.125f);
    // The range is stored as a base and a width, so the upper end is 0.125 + 0.3125 = 0.4375.
    EXPECT_EQ(gun.autoshootfirerate.span, 0.3125f);
    EXPECT_EQ(gun.chargeTime, -1.0f);
    EXPECT_EQ(gun.chargeTap, 0.2f);
    // A missing "recoil" sets the decay to 0, which differs from the 0.25 that a negative decay
    // gives in the next test.
    EXPECT_EQ(gun.recoilDecay, 0.0f);
    EXPECT_EQ(gun.recoilDecayExpTime, 0.75f);
    EXPECT_EQ(gun.enemyguidegroup, 0xFFFFFFFFu);
    EXPECT_TRUE(gun.icons.empty());
    EXPECT_EQ(gun.basicShot.pressureRecharge, 1.0f);
    // This is 1/1024, which a float holds exactly, so comparing with EXPECT_EQ is sound.
    EXPECT_EQ(gun.basicShot.pressureDelay, 0.0009765625f);
    EXPECT_EQ(gun.basicShot.cycleDivision, 0);

    KyGunData noId;
    KyXmlFixture missing("<gun><name>x</name></gun>");
    EXPECT_FALSE(KySerialize::FromXML(missing.Root(), noId));
    EXPECT_TRUE(HasError("Failed to find tag id"));
    KyXmlFixture empty("<gun><id/></gun>");
    EXPECT_FALSE(KySerialize::FromXML(empty.Root(), noId));
    // A missing id is logged, but an empty one is refused quietly, so there is one error after two
    // failed reads.
    EXPECT_EQ(ErrorCount(), 1);
}

TEST_F(KyWeaponDataTest, GunRecoilChargeFireRateAndIcons)
{
    KyGunData gun = Gun("<recoil><decay>2.5</decay><upinc>0</upinc><delay>0.5</delay></recoil>"
                        "<chargeshot><tap>0</tap><time>1.5</time><chargingsound>hum</chargingsound></chargeshot>"
                        "<firerate>0.1</firerate><icons>a,,b, c</icons><enemyguidegroup/>");
    // Decay is capped at 1, so 2.5 becomes 1.
    EXPECT_EQ(gun.recoilDecay, 1.0f);
    // Zero is a real value for upinc, whereas a tap of 0 is ignored and leaves the default 0.2.
    EXPECT_EQ(gun.recoilUpInc, 0.0f);
    EXPECT_EQ(gun.recoilDelay, 0.5f);
    EXPECT_EQ(gun.chargeTap, 0.2f);
    EXPECT_EQ(gun.chargeTime, 1.5f);
    EXPECT_STREQ(gun.chargingsound.CStr(), "hum");
    EXPECT_EQ(gun.firerate.m_from, 0.1f);
    EXPECT_EQ(gun.firerate.m_to, 0.1f);
    // The list is split at commas. Empty pieces are dropped but spaces are kept, so "a,,b, c"
    // gives "a", "b" and " c".
    ASSERT_EQ(gun.icons.size(), 3u);
    EXPECT_STREQ(gun.icons[1].CStr(), "b");
    EXPECT_STREQ(gun.icons[2].CStr(), " c");
    // An empty tag gives the same "no group" value as a missing one, not the hash of an empty
    // name.
    EXPECT_EQ(gun.enemyguidegroup, 0xFFFFFFFFu);

    gun = Gun("<recoil><decay>-1</decay></recoil><firerate><to>0.3</to></firerate>"
              "<enemyguidegroup>Group</enemyguidegroup><basicshot><projectile><pierce>2</pierce></projectile></basicshot>");
    EXPECT_EQ(gun.recoilDecay, 0.25f);
    // With just "to" given, the lower end keeps its default of 0.2. A plain number would have set
    // both ends.
    EXPECT_EQ(gun.firerate.m_from, 0.2f);
    EXPECT_EQ(gun.firerate.m_to, 0.3f);
    // The group is stored as a hash that ignores case, so "Group" and "group" are the same group.
    EXPECT_EQ(gun.enemyguidegroup, KyHash::Compute("group"));
    // A projectile nested in "basicshot" fills the gun's basic projectile and leaves the one for
    // the charged shot alone.
    EXPECT_EQ(gun.basicProjectile.pierce, 2);
    EXPECT_EQ(gun.chargeProjectile.pierce, 0);
}

TEST_F(KyWeaponDataTest, ShotStyles)
{
    KyGunData gun = Gun("<basicshot><cycleshot><division>3</division></cycleshot>"
                        "<waveshot><style>Bounce</style><time>2</time></waveshot>"
                        "<deflectorshot><radius>2</radius><sound>s</sound></deflectorshot>"
                        "<activatebuff><name>haste</name></activatebuff></basicshot>"
                        "<chargeshot><cycleshot/><waveshot><style>loop</style></waveshot>"
                        "<deflectorshot><time>1</time><radius>2</radius><sound>s</sound></deflectorshot></chargeshot>");
    // A division of 3 is stored as 4, and the empty "cycleshot" further down as -2. A shot without
    // the tag keeps 0, so the empty tag is not the same as none.
    EXPECT_EQ(gun.basicShot.cycleDivision, 4);
    EXPECT_EQ(gun.basicShot.wave.style, kWaveShotNone);
    // An unknown style is reported and leaves the style at none, but the time beside it is still
    // read.
    EXPECT_EQ(gun.basicShot.wave.time, 2.0f);
    EXPECT_TRUE(HasError("Failed to resolve waveshot style 'Bounce"));
    EXPECT_TRUE(HasError("Failed to find tag time"));
    // The deflector needs a time. Without it the radius and sound are left unread although both
    // are present, so a half-filled deflector cannot result.
    EXPECT_EQ(gun.basicShot.deflectorRadius, 0.0f);
    EXPECT_TRUE(gun.basicShot.deflectorSound.IsEmpty());
    EXPECT_STREQ(gun.basicShot.activateBuffName.CStr(), "haste");
    EXPECT_EQ(gun.chargeShot.cycleDivision, -2);
    EXPECT_EQ(gun.chargeShot.wave.style, kWaveShotLoop);
    EXPECT_TRUE(gun.chargeShot.IsDeflectorShot());
    EXPECT_STREQ(gun.chargeShot.deflectorSound.CStr(), "s");
}

TEST_F(KyWeaponDataTest, GrenadeRules)
{
    KyGrenadeData grenade;
    // Grenades change this projectile default on construction, so it has to survive a file that
    // does not mention it.
    EXPECT_TRUE(grenade.projectile.unmovedbydeflection);
    KyXmlFixture xml("<grenade><id>frag</id><baseangle>-5</baseangle><lobspeed>0</lobspeed>"
                     "<minspin>-3</minspin><maxnumactive>2</maxnumactive></grenade>");
    EXPECT_TRUE(KySerialize::FromXML(xml.Root(), grenade));
    // A negative base angle ends up as 40, while a lob speed of 0 and a negative spin are accepted
    // as written.
    EXPECT_EQ(grenade.baseangle, 40.0f);
    EXPECT_EQ(grenade.lobspeed, 0.0f);
    EXPECT_EQ(grenade.minspin, -3.0f);
    EXPECT_EQ(grenade.maxnumactive, 2);
    // A grenade without a "projectile" tag still reads successfully, and its projectile keeps what
    // the constructor gave it.
    EXPECT_TRUE(grenade.projectile.unmovedbydeflection);
    EXPECT_EQ(grenade.projectile.impactzoffset, 2);

    KyXmlFixture withProjectile("<grenade><id>f</id><projectile><unmovedbydeflection>false</unmovedbydeflection>"
                                "</projectile></grenade>");
    KyGrenadeData second;
    KySerialize::FromXML(withProjectile.Root(), second);
    EXPECT_FALSE(second.projectile.unmovedbydeflection);
}

TEST_F(KyWeaponDataTest, MeleeRules)
{
    // This has to come before the record is created, because the flags are copied at construction.
    KyGoreDefaults::Get().m_meleeAttack = GoreFlagsFromBits(0x02);
    KyMeleeData melee;
    EXPECT_EQ(ToBits(melee.goretype), 0x02);
    KyXmlFixture xml("<melee><id>bat</id><damage><min>4</min><max>10</max></damage>"
                     "<althit><category>misc</category><damage>3</damage></althit></melee>");
    EXPECT_TRUE(KySerialize::FromXML(xml.Root(), melee));
    EXPECT_EQ(melee.damage.base, 4.0f);
    // Damage is kept as a base and a span: 4 to 10 becomes base 4 and span 10 - 4 = 6.
    EXPECT_EQ(melee.damage.span, 6.0f);
    EXPECT_EQ(melee.altHitCategory, 0x0400);
    EXPECT_EQ(melee.altDamage.base, 3.0f);
    EXPECT_EQ(ToBits(melee.goretype), 0x02);
    EXPECT_EQ(melee.attackrange, -1.0f);

    KyXmlFixture noMax("<melee><id>bat</id><damage><min>1</min></damage>"
                       "<althit><category>Misc</category><damage>9</damage></althit></melee>");
    EXPECT_TRUE(KySerialize::FromXML(noMax.Root(), melee));
    EXPECT_TRUE(HasError("Failed to find tag max"));
    // Damage with a min but no max is reported and dropped whole, so the base stays at the earlier
    // 4 rather than 1. The read as a whole still succeeds.
    EXPECT_EQ(melee.damage.base, 4.0f);
    // The earlier category stays, so the damage is read.
    EXPECT_EQ(melee.altDamage.base, 9.0f);

    KyMeleeData fresh;
    KySerialize::FromXML(noMax.Root(), fresh);
    // "Misc" is not resolved because of its capital letter. A fresh record has no earlier category
    // to fall back on, so the damage of 9 is skipped.
    EXPECT_EQ(fresh.altHitCategory, 0);
    EXPECT_EQ(fresh.altDamage.base, 0.0f);
}
}  // namespace
