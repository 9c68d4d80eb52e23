/*
 * Loads relics.xml texts into a relic library and checks relics, their modifiers, abilities and
 * buffs, and the pools that refer to relics by id. Relics are stored before the pools are read, so
 * a load can fail and still have replaced the relics. The library lives as long as the fixture,
 * and tests load several times to see which half a file changed. Ability settings and level
 * modifiers are also read from single elements; the modifiers need the global design data that the
 * base fixture provides.
 */
#include "game/data/KyRelicLibrary.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "game/data/KyLevelModifierTestSupport.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameObjectiveReader.h"
#include "game/data/KyLevelModifierDataSerializer.h"

namespace
{
constexpr const char* kRelicsPath = "design\\global\\relics.xml";

std::string Relic(const std::string& name, const std::string& more = "")
{
    return "<relic><name>" + name + "</name>" + more + "</relic>";
}

class KyRelicLibraryTest : public KyLevelModifierDesignDataTest
{
protected:
    bool LoadText(const std::string& text)
    {
        WriteFile("design/global/relics.xml", text);
        return KyRelicLibraryReader::Load(kRelicsPath, &m_resources, &m_library);
    }
    // The pools text goes in as it is, so a test can leave the pools tag out, which differs from
    // giving an empty one.
    bool Load(const std::string& relics, const std::string& pools = "")
    {
        return LoadText("<reliclibrary><relics>" + relics + "</relics>" + pools + "</reliclibrary>");
    }
    const KyRelicData* Find(const char* name) const { return m_library.FindRelic(KyHash::Compute(name)); }

    KyRelicLibrary m_library;
};

TEST_F(KyRelicLibraryTest, RelicsWithPassiveModifiersAbilitiesAndPools)
{
    ASSERT_TRUE(Load(
        Relic("Jetpack",
              "<tieramount>3</tieramount><icon>ico</icon><displayname>dn</displayname><description1>d1</description1>"
              "<deltaabilitycapacity>7</deltaabilitycapacity>"
              "<guidedescriptions><desc>a</desc><desc/><desc>b</desc></guidedescriptions>"
              "<passive><levelmodifiers>"
              "<modifier><modifier>fog</modifier><type>0.5</type><amount>2.5</amount></modifier>"
              "<modifier><modifier>unknown</modifier></modifier>"
              "<modifier><modifier>waves</modifier><type>4</type><amount>big</amount></modifier>"
              "<modifier><type>1</type></modifier></levelmodifiers>"
              "<buffs><group><bufflist><buff>haste</buff><buff>tough</buff></bufflist></group><group/></buffs>"
              "</passive>"
              "<activeability><type>weaponswap</type><settings><time>2</time><grenade>frag</grenade></settings>"
              "<buffs><group><bufflist><buff>shield</buff></bufflist></group></buffs></activeability>") +
            Relic("plain") + "<relic><displayname>nameless</displayname></relic><relic><name/></relic>" +
            Relic("jetpack", "<tieramount>9</tieramount>"),
        "<pools><pool><names><name>plain</name><name>missing</name><name>PLAIN</name></names></pool>"
        "<pool/><pool><names><name>jetpack</name></names></pool></pools>"));
    // Jetpack, plain and the second jetpack stay. The relic without a name tag and the one with an
    // empty name are dropped.
    ASSERT_EQ(m_library.GetRelics().size(), 3u);
    const KyRelicData* jetpack = Find("jetpack");
    ASSERT_NE(jetpack, nullptr);
    // Ids need not be unique: the first relic of the id is found.
    EXPECT_EQ(jetpack, &m_library.GetRelics()[0]);
    EXPECT_EQ(jetpack->m_id, KyHash::Compute("Jetpack"));
    EXPECT_EQ(jetpack->m_tierAmount, 3u);
    EXPECT_EQ(jetpack->m_deltaAbilityCapacity, 7u);
    EXPECT_STREQ(jetpack->m_icon.CStr(), "ico");
    EXPECT_STREQ(jetpack->m_displayName.CStr(), "dn");
    EXPECT_STREQ(jetpack->m_description1.CStr(), "d1");
    // The empty description between "a" and "b" is skipped, so "b" moves up to index 1.
    ASSERT_EQ(jetpack->m_guideDescriptions.size(), 2u);
    EXPECT_STREQ(jetpack->m_guideDescriptions[1].CStr(), "b");

    // Of four modifiers, "unknown" has no metadata and the last one has no name; both are dropped
    // with an error.
    ASSERT_EQ(jetpack->m_passiveLevelModifiers.size(), 2u);
    EXPECT_EQ(jetpack->m_passiveLevelModifiers[0].statId, KyHash::Compute("fog"));
    EXPECT_FLOAT_EQ(jetpack->m_passiveLevelModifiers[0].paramValue.f, 0.5f);
    EXPECT_FLOAT_EQ(jetpack->m_passiveLevelModifiers[0].amountValue.f, 2.5f);
    // The stat decides how its values are read: "fog" gives floats, while "waves" has an integer
    // parameter and keeps its amount as text. The union member read here has to match the stat.
    EXPECT_EQ(jetpack->m_passiveLevelModifiers[1].paramValue.i, 4);
    EXPECT_STREQ(jetpack->m_passiveLevelModifiers[1].amountText.CStr(), "big");
    EXPECT_TRUE(HasError("Ignoring unknown stat modifier unknown."));
    EXPECT_TRUE(HasError("Failed to find tag modifier"));
    ASSERT_EQ(jetpack->m_passiveBuffGroups.size(), 2u);
    EXPECT_EQ(jetpack->m_passiveBuffGroups[0].size(), 2u);
    // An empty group is kept, so the indexes of the groups follow the file.
    EXPECT_TRUE(jetpack->m_passiveBuffGroups[1].empty());

    EXPECT_EQ(jetpack->m_activeAbilityType, kRelicAbilityWeaponSwap);
    EXPECT_FLOAT_EQ(jetpack->m_activeAbilitySettings.time, 2.0f);
    EXPECT_STREQ(jetpack->m_activeAbilitySettings.grenade.CStr(), "frag");
    ASSERT_EQ(jetpack->m_activeAbilityBuffGroups.size(), 1u);
    EXPECT_STREQ(jetpack->m_activeAbilityBuffGroups[0][0].CStr(), "shield");

    const KyRelicData* plain = Find("plain");
    ASSERT_NE(plain, nullptr);
    // These are the defaults of a relic that gives just its name. A tier amount of 1, a speed of
    // -1 and a true flag are not zero values, so clearing the object to zero would break them.
    EXPECT_EQ(plain->m_tierAmount, 1u);
    EXPECT_EQ(plain->m_activeAbilityType, kRelicAbilityNone);
    EXPECT_FLOAT_EQ(plain->m_activeAbilitySettings.initialSpeed, -1.0f);
    EXPECT_TRUE(plain->m_activeAbilitySettings.lowerGravityExitOnGround);

    // Unknown names are skipped; a name listed twice is kept twice.
    ASSERT_EQ(m_library.GetPoolCount(), 3u);
    const KyRelicLibrary::Pool expected{KyHash::Compute("plain"), KyHash::Compute("plain")};
    EXPECT_EQ(*m_library.GetPool(0), expected);
    // A pool without names stays as an empty pool, which keeps "jetpack" at index 2.
    EXPECT_TRUE(m_library.GetPool(1)->empty());
    EXPECT_EQ(m_library.GetPool(2)->size(), 1u);
    // An index equal to the count gives null instead of reading past the end.
    EXPECT_EQ(m_library.GetPool(3), nullptr);
    EXPECT_EQ(m_library.FindRelic(KyHash::Compute("missing")), nullptr);
    uint32_t hash = 0;
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("reliclibrary", hash));
}

TEST_F(KyRelicLibraryTest, AbilityTypeWordsAndMissingType)
{
    ASSERT_TRUE(Load(Relic("capital", "<activeability><type>Fly</type><settings><radius>5</radius></settings>"
                                      "</activeability>") +
                     Relic("typeless", "<activeability><settings><radius>5</radius></settings>"
                                       "<buffs><group/></buffs></activeability>") +
                     Relic("empty", "<activeability><type/><settings><radius>5</radius></settings></activeability>") +
                     Relic("spawner", "<activeability><type>spawnassist</type></activeability>")));
    ASSERT_EQ(m_library.GetRelics().size(), 4u);
    EXPECT_EQ(Find("capital")->m_activeAbilityType, kRelicAbilityNone);
    // An unknown word leaves the type at none but does not stop the read, so the radius of 5
    // arrives.
    EXPECT_FLOAT_EQ(Find("capital")->m_activeAbilitySettings.radius, 5.0f);
    // Without a type the settings and buff groups are not read, but the relic stays.
    EXPECT_FLOAT_EQ(Find("typeless")->m_activeAbilitySettings.radius, 0.0f);
    EXPECT_TRUE(Find("typeless")->m_activeAbilityBuffGroups.empty());
    // An empty type stops the read as a missing one does.
    EXPECT_FLOAT_EQ(Find("empty")->m_activeAbilitySettings.radius, 0.0f);
    EXPECT_EQ(Find("spawner")->m_activeAbilityType, kRelicAbilitySpawnAssist);
    EXPECT_TRUE(HasError("Failed to find tag type"));
    // The one error is from "typeless"; the empty type and the unknown word "Fly" log nothing.
    EXPECT_EQ(ErrorCount(), 1);

    // The type is passed in and changed in place. Starting from another valid ability shows that
    // "leapkill" writes it and that the later calls, with wrong case and null, do not.
    int32_t type = kRelicAbilityFly;
    KyRelicUtils::GetAbilityTypeFromString("leapkill", type);
    EXPECT_EQ(type, kRelicAbilityLeapKill);
    KyRelicUtils::GetAbilityTypeFromString("LeapKill", type);
    KyRelicUtils::GetAbilityTypeFromString(nullptr, type);
    EXPECT_EQ(type, kRelicAbilityLeapKill);
}

// Several groups have a child they cannot do without. When it is missing, an error is logged and
// the group's other values stay as they were, but the settings as a whole still read and return
// true.
TEST_F(KyRelicLibraryTest, AbilitySettingsGroupsWithRequiredChildren)
{
    KyXmlFixture xml(
        "<settings><graphic>g</graphic><minactivationtimespeed>2</minactivationtimespeed>"
        "<melee><name>slam</name><minspeed>3</minspeed><frequency>0.5</frequency></melee>"
        "<airmelee><minspeed>9</minspeed></airmelee>"
        "<sound><other>x</other></sound>"
        "<headland><applystatus><type>burning</type><value>2</value></applystatus>"
        "<applystatus><type>frozen</type></applystatus><particleeffect>dust</particleeffect></headland>"
        "<lowergravity><timeafter>4</timeafter><exitonground>false</exitonground></lowergravity>"
        "<particleeffect><postabilitytime>3</postabilitytime></particleeffect>"
        "<burstspeed><time>1</time></burstspeed>"
        "<groundeffects><effect><name>crack</name><distance><min>1</min><max>3</max></distance></effect>"
        "<effect><name>nodist</name></effect><effect><distance>4</distance></effect>"
        "<effect><name/><distance>2</distance></effect><effect><name>flat</name><distance>6</distance></effect>"
        "</groundeffects>"
        "<abilitycollision><collision>wall</collision><collision/></abilitycollision>"
        "<ignoremelee>1</ignoremelee><offset><x>1</x><y>-2</y></offset></settings>");
    KyRelicAbilitySettings settings;
    // A value set beforehand shows that the group is left alone: neither the 9 of the file nor a
    // reset to a default may replace the 5.
    settings.airMelee.minSpeed = 5.0f;
    EXPECT_TRUE(KySerialize::FromXML(xml.Root(), settings));
    EXPECT_STREQ(settings.graphic.CStr(), "g");
    EXPECT_FLOAT_EQ(settings.minActivationTimeSpeed, 2.0f);
    EXPECT_STREQ(settings.melee.name.CStr(), "slam");
    EXPECT_FLOAT_EQ(settings.melee.minSpeed, 3.0f);
    EXPECT_FLOAT_EQ(settings.melee.frequency, 0.5f);
    // A melee without a name reads nothing else.
    EXPECT_FLOAT_EQ(settings.airMelee.minSpeed, 5.0f);
    // "frozen" has no value and is dropped, but the particle effect after it is still read.
    ASSERT_EQ(settings.headLandStatuses.size(), 1u);
    EXPECT_STREQ(settings.headLandStatuses[0].type.CStr(), "burning");
    EXPECT_STREQ(settings.headLandParticleEffect.CStr(), "dust");
    // Without "value" the rest of the lower gravity group is not read.
    EXPECT_FLOAT_EQ(settings.lowerGravityTimeAfter, 0.0f);
    // The file says false here, so the default of true proves that the flag was not read.
    EXPECT_TRUE(settings.lowerGravityExitOnGround);
    EXPECT_FLOAT_EQ(settings.particleEffectPostAbilityTime, -1.0f);
    EXPECT_FLOAT_EQ(settings.burstSpeedTime, 0.0f);
    // "crack" and "flat" remain. The effects without a distance, without a name and with an empty
    // name are dropped.
    ASSERT_EQ(settings.groundEffects.size(), 2u);
    EXPECT_STREQ(settings.groundEffects[0].name.CStr(), "crack");
    EXPECT_FLOAT_EQ(settings.groundEffects[0].distance.base, 1.0f);
    // The range 1 to 3 is held as base 1 and span 3 - 1 = 2. The plain number 6 of "flat" becomes
    // the base.
    EXPECT_FLOAT_EQ(settings.groundEffects[0].distance.span, 2.0f);
    EXPECT_FLOAT_EQ(settings.groundEffects[1].distance.base, 6.0f);
    ASSERT_EQ(settings.abilityCollision.size(), 1u);
    EXPECT_TRUE(settings.ignoreMelee);
    EXPECT_FLOAT_EQ(settings.offset.y, -2.0f);
    // The tags are the required children missing above, for example "mainsound" for the sound
    // group and "deltaspeedpercent" for the burst speed.
    for (const char* tag : {"name", "mainsound", "value", "deltaspeedpercent", "distance"})
        EXPECT_TRUE(HasError(std::string("Failed to find tag ") + tag)) << tag;

    // The counterpart to the first half: with the required children present, the values that
    // stayed at their defaults above are now read.
    KyXmlFixture full("<settings><lowergravity><value>0.5</value><timeafter>4</timeafter><decaytime>2</decaytime>"
                      "<exitonground>0</exitonground></lowergravity>"
                      "<particleeffect><name>p</name><postabilitytime>3</postabilitytime></particleeffect>"
                      "<burstspeed><deltaspeedpercent>50</deltaspeedpercent><time>1</time></burstspeed></settings>");
    KyRelicAbilitySettings read;
    EXPECT_TRUE(KySerialize::FromXML(full.Root(), read));
    EXPECT_FLOAT_EQ(read.lowerGravityDecayTime, 2.0f);
    EXPECT_FALSE(read.lowerGravityExitOnGround);
    EXPECT_FLOAT_EQ(read.particleEffectPostAbilityTime, 3.0f);
    EXPECT_FLOAT_EQ(read.burstSpeedDeltaPercent, 50.0f);
    EXPECT_FLOAT_EQ(read.burstSpeedTime, 1.0f);
}

// Relics and pools follow different rules when their list is missing: a file without relics
// empties them, a file without pools leaves the pools alone.
TEST_F(KyRelicLibraryTest, PoolsAndRelicListRules)
{
    ASSERT_TRUE(Load(Relic("a"), "<pools><pool><names><name>a</name></names></pool></pools>"));
    // Neither list: no relics, the pools stay.
    EXPECT_TRUE(LoadText("<reliclibrary/>"));
    EXPECT_TRUE(m_library.GetRelics().empty());
    EXPECT_EQ(m_library.GetPoolCount(), 1u);

    // A pool of only empty names fails after the relics were set.
    EXPECT_FALSE(Load(Relic("b"), "<pools><pool><names><name/><name/></names></pool></pools>"));
    EXPECT_NE(Find("b"), nullptr);
    EXPECT_EQ(m_library.GetPoolCount(), 1u);

    // "pools" without a pool empties them.
    EXPECT_TRUE(Load(Relic("b"), "<pools/>"));
    EXPECT_EQ(m_library.GetPoolCount(), 0u);
}

TEST_F(KyRelicLibraryTest, BadFilesLeaveTheLibraryAsItWas)
{
    ASSERT_TRUE(Load(Relic("keep"), "<pools><pool><names><name>keep</name></names></pool></pools>"));
    const std::string path = "design\\global\\relics.xml";
    const struct
    {
        const char* text;
        std::string message;
    } cases[] = {
        {"", "Failed to relics file " + path + "."},
        {"<reliclibrary><relics><relic><name>x</name></relic>", "Failed to parse XML document for " + path + "."},
        {"<relics><relic><name>x</name></relic></relics>", "Failed to find reliclibrary XML node in " + path + "."},
        {"<reliclibrary><relics><relic><icon>x</icon></relic><relic><name/></relic></relics></reliclibrary>",
         "Failed to find tag name"},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(LoadText(c.text)) << c.message;
        EXPECT_TRUE(HasError(c.message)) << c.message;
        // Stops at the first text that changed the relics, since the texts after it are checked
        // against the same "keep" state.
        ASSERT_EQ(m_library.GetRelics().size(), 1u) << c.message;
        EXPECT_NE(Find("keep"), nullptr) << c.message;
        EXPECT_EQ(m_library.GetPoolCount(), 1u) << c.message;
    }
    // Bytes outside ASCII, an oversized number and a pool of one empty name:
    // the relic is kept, the number clamps, and the pools stay.
    EXPECT_FALSE(LoadText("<reliclibrary><relics><relic><name>\xff\xfe</name>"
                          "<tieramount>99999999999999999999</tieramount></relic>"
                          "</relics><pools><pool><names><name></name></names></pool></pools></reliclibrary>"));
    ASSERT_EQ(m_library.GetRelics().size(), 1u);
    // The name is hashed byte by byte as it stands in the file, so it need not be valid text.
    EXPECT_EQ(m_library.GetRelics()[0].m_id, KyHash::Compute("\xff\xfe"));
    EXPECT_EQ(m_library.GetRelics()[0].m_tierAmount, 0xFFFFFFFFu);
    EXPECT_EQ(m_library.GetPoolCount(), 1u);
    uint32_t hash = 0;
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("reliclibrary", hash));
    // The entry found above may stem from the first good load. It is removed so that the next
    // check can show that a refused file does not register itself.
    KyEngineVerifyLoadData::Unregister("reliclibrary");
    EXPECT_FALSE(LoadText("<relics/>"));
    EXPECT_FALSE(KyEngineVerifyLoadData::FindEntry("reliclibrary", hash));
    EXPECT_FALSE(KyRelicLibraryReader::Load(kRelicsPath, nullptr, &m_library));
    EXPECT_FALSE(KyRelicLibraryReader::Load(kRelicsPath, &m_resources, nullptr));
}

TEST_F(KyRelicLibraryTest, LevelModifiersNeedTheDesignDataMetadata)
{
    // The parameter "abc" is not a number, yet the modifier still reads, because the stat name
    // alone decides success.
    KyXmlFixture xml("<modifier><modifier>fog</modifier><type>abc</type></modifier>");
    KyLevelModifier modifier;
    EXPECT_TRUE(KySerialize::FromXML(xml.Root(), modifier));
    EXPECT_EQ(modifier.statId, KyHash::Compute("fog"));
    KyGameDesignData::SetInstance(nullptr);
    // A second object is needed because the first already holds the id of "fog". Without design
    // data the read fails before setting an id, and the initial 0xFFFFFFFF stays.
    KyLevelModifier untouched;
    EXPECT_FALSE(KySerialize::FromXML(xml.Root(), untouched));
    EXPECT_EQ(untouched.statId, 0xFFFFFFFFu);
}
}  // namespace
