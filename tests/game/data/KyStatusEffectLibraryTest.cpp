/*
 * Feeds status effect XML through the loader and checks the templates that come out, with a few
 * tests calling the parse and write helpers directly on small XML snippets. The fixture owns the
 * design data and installs it as the global instance before anything is loaded. Gore and modifier
 * files go in first, because the effect tests rely on their default flags and known stats. A test
 * then writes a status file, loads it into the fixture's library and looks templates up by name.
 * The error log is part of the result: bad entries and bad files are recognised by their messages.
 */
#include "game/data/KyStatusEffectLibrary.h"

#include <gtest/gtest.h>

#include <string>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "game/data/KyDesignDataTestSupport.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KyGoreLibrary.h"
#include "game/data/KyStatModifierDataSerializer.h"
#include "game/data/KyStatusEffectSerializer.h"
#include "game/data/KyStatModifierDataManager.h"

namespace
{
// Files are written with forward slashes and loaded with backslashes, so the tests depend on both
// spellings reaching the same file.
constexpr const char* kStatusPath = "design\\global\\status.xml";

class KyStatusEffectLibraryTest : public KyDesignDataTest
{
protected:
    void SetUp() override
    {
        KyDesignDataTest::SetUp();
        KyGameDesignData::SetInstance(&m_design);
        // With "burn" as the status damage default, tests below expect flags 2 where an effect
        // names no gore type and flags 1 where it names "blood".
        WriteFile("design/global/gore.xml",
                  "<gore><template><id>blood</id><apply>ondamage</apply></template>"
                  "<template><id>burn</id><apply>ondeath</apply></template>"
                  "<defaults><statusdamage>burn</statusdamage></defaults></gore>");
        KyGoreLibrarySerializer::Load("design\\global\\gore.xml", &m_resources, m_design.GetGoreLibrary());
        // Makes deltamovespeed a known stat. A modifier naming a stat that is not declared here is
        // dropped on load.
        WriteFile("design/global/modifiers.xml",
                  "<modifiers><metadata><modifier><stat>deltamovespeed</stat></modifier></metadata></modifiers>");
        KyStatModifierDataSerializer::LoadModifierData("design\\global\\modifiers.xml", &m_resources,
                                                       m_design.GetStatModifierDataManager());
    }
    void TearDown() override
    {
        // The global instance points at a member of this fixture, so it has to be cleared before
        // that member is destroyed.
        KyGameDesignData::SetInstance(nullptr);
        // The gore defaults live outside m_design and outlast the fixture. Without this reset the
        // "burn" default would leak into later tests in the same process.
        KyGoreDefaults::Get() = KyGoreDefaults();
        KyDesignDataTest::TearDown();
    }

    // Each call overwrites the same file and loads into the same library, so a second call in one
    // test acts on what the first left there.
    void Load(const std::string& effects)
    {
        WriteFile("design/global/status.xml", "<status>" + effects + "</status>");
        KyStatusEffectSerializer::LoadEffectLibrary(kStatusPath, &m_resources, Library());
    }
    KyStatusEffectLibrary* Library() { return m_design.GetStatusEffectLibrary(); }
    // A miss is reported but does not stop the test: the caller then goes on with a
    // default-constructed template, and its later checks may fail as a consequence.
    KyStatusEffectTemplate Find(const char* name)
    {
        KyStatusEffectTemplate effect;
        EXPECT_TRUE(Library()->FindTemplate(name, effect)) << name;
        return effect;
    }

    KyGameDesignData m_design;
};

TEST_F(KyStatusEffectLibraryTest, TemplatesReadWithTheirDefaults)
{
    Load("<statuseffect><name>burning</name><duration>3</duration>"
         "<initdamage><min>1</min><max>2</max></initdamage>"
         "<timedamage><min>1</min><max>1</max><interval>0.5</interval><goretype>blood</goretype></timedamage>"
         "<statechange><name>onfire</name></statechange>"
         "<lightningrod><asset>arc</asset><range>4</range><attack>foe</attack></lightningrod>"
         "<modifierlist><modifier><stat>deltamovespeed</stat><value>-0.5</value></modifier>"
         "<modifier><stat>unknown</stat><value>1</value></modifier></modifierlist>"
         "</statuseffect>");
    // The file says "burning", so this also shows that lookup by name ignores case.
    const KyStatusEffectTemplate effect = Find("BURNING");
    EXPECT_TRUE(effect.menuDisplay);
    EXPECT_TRUE(effect.harmful);
    EXPECT_FALSE(effect.lockGaze);
    EXPECT_TRUE(effect.initDamage.DealsDamage());
    // The interval makes damage periodic: initdamage has none, while timedamage gives 0.5.
    EXPECT_FALSE(effect.initDamage.IsPeriodic());
    EXPECT_TRUE(effect.timeDamage.IsPeriodic());
    // Damage starts from the gore defaults' status damage flags; "goretype" replaces them.
    EXPECT_EQ(ToBits(effect.initDamage.goreFlags), 2);
    EXPECT_EQ(ToBits(effect.timeDamage.goreFlags), 1);
    EXPECT_EQ(ToBits(effect.lightningRod.goreFlags), 2);
    // The state change names no chance, which reads as 100, so a bare name is enough for a valid
    // change.
    EXPECT_EQ(effect.stateChange.chance, 100.0f);
    EXPECT_TRUE(effect.stateChange.IsValid());
    EXPECT_TRUE(effect.lightningRod.disableWhenRidden);
    EXPECT_TRUE(effect.lightningRod.IsValid());
    EXPECT_EQ(effect.lightningRod.attackType, KyLightningRodData::kAttackFoe);
    EXPECT_EQ(effect.lightningRod.arcLifetime, 0.0f);
    // Two modifiers are listed, but "unknown" is not a declared stat, so one remains. The check
    // must be an ASSERT because the next line indexes the list.
    ASSERT_EQ(effect.modifiers.size(), 1u);
    EXPECT_EQ(effect.modifiers[0].GetFloat(), -0.5f);
    EXPECT_TRUE(effect.tint.IsIdentity());
    uint32_t hash = 0;
    // A good load leaves an entry under this name in the load verification data. The broken file
    // test relies on the opposite result after a failed load.
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("statuseffectlibrary", hash));

    KyStatusEffectDamage scaled = effect.initDamage;
    // Scaling multiplies the damage numbers, here a max of 2 * 2 = 4, and leaves the gore flags
    // alone.
    scaled.Scale(2.0f);
    EXPECT_EQ(scaled.max, 4.0f);
    EXPECT_EQ(ToBits(scaled.goreFlags), 2);
}

TEST_F(KyStatusEffectLibraryTest, InvalidEntriesAreSkippedAndTheNextStartsFresh)
{
    // Of these four entries the first has no name, the second no duration and the third an empty
    // name. Each is dropped on its own and reading goes on, so "acid" is the one template stored.
    Load("<statuseffect><duration>2</duration></statuseffect>"
         "<statuseffect><name>noduration</name><harmful>0</harmful></statuseffect>"
         "<statuseffect><name/><duration>1</duration></statuseffect>"
         "<statuseffect><name>acid</name><duration>1</duration></statuseffect>");
    EXPECT_TRUE(HasError("Failed to find tag name"));
    EXPECT_EQ(Library()->GetTemplateCount(), 1u);
    KyStatusEffectTemplate missing;
    // The 9 is a marker: a failed lookup must leave the caller's template untouched rather than
    // reset it.
    missing.duration = 9.0f;
    EXPECT_FALSE(Library()->FindTemplate("noduration", missing));
    EXPECT_EQ(missing.duration, 9.0f);
    EXPECT_FALSE(Library()->FindTemplate("", missing));
    // The dropped "noduration" entry had set harmful to 0. If the loader reused its working
    // template without resetting it, "acid" would come out harmless.
    EXPECT_TRUE(Find("acid").harmful);
}

TEST_F(KyStatusEffectLibraryTest, LaterEntriesOverwriteAndHashClashesAreReported)
{
    // The duration goes 1, 5, 7 as each entry replaces the one before. "acid" and "ACID" hash
    // alike but are spelled differently, so the third is reported as a clash and still wins, name
    // included.
    Load("<statuseffect><name>acid</name><duration>1</duration></statuseffect>"
         "<statuseffect><name>acid</name><duration>5</duration></statuseffect>"
         "<statuseffect><name>ACID</name><duration>7</duration></statuseffect>");
    EXPECT_TRUE(HasError("Overwriting 'acid'"));
    EXPECT_TRUE(HasError("Hashmap clash 'acid' == 'ACID'"));
    EXPECT_EQ(Library()->GetTemplateCount(), 1u);
    EXPECT_EQ(Find("acid").duration, 7.0f);
    EXPECT_STREQ(Find("acid").name.CStr(), "ACID");
}

TEST_F(KyStatusEffectLibraryTest, ClassifiedStringsTintsAndArcs)
{
    Load("<statuseffect><name>zap</name><duration>1</duration>"
         "<frame>one</frame><frame>two</frame><frame><classify>robot</classify><value>sparks</value></frame>"
         "<frame><classify>robot</classify></frame>"
         "<tint><mulblue>0</mulblue><addred>255</addred></tint>"
         "<lightningrod><attack>FOE</attack><arc><lifetime>2</lifetime><numperspawn>3</numperspawn></arc>"
         "<applystatus><type>acid</type><value>5</value></applystatus>"
         "<applystatus><type>acid</type><value>0</value></applystatus></lightningrod>"
         "</statuseffect>"
         "<statuseffect><name>plain</name><duration>1</duration><tint><mulred>255</mulred></tint></statuseffect>");
    const KyStatusEffectTemplate zap = Find("zap");
    // Plain frames set the default text, and the last one wins. A classified frame adds an
    // override, but the one without a value adds nothing, which leaves a single override.
    EXPECT_STREQ(zap.frame.defaultText.CStr(), "two");
    EXPECT_STREQ(zap.frame.Get("Robot").CStr(), "sparks");
    // A class without an override falls back to the default text.
    EXPECT_STREQ(zap.frame.Get("human").CStr(), "two");
    EXPECT_EQ(zap.frame.overrides.size(), 1u);
    // Tint channels are given from 0 to 255 and stored as fractions: addred 255 becomes 1.0 and
    // mulblue 0 becomes 0.0. Multipliers that are not mentioned stay at 1.
    EXPECT_EQ(zap.tint.m_multiply[0], 1.0f);
    EXPECT_EQ(zap.tint.m_multiply[2], 0.0f);
    EXPECT_EQ(zap.tint.m_multiply[3], 1.0f);
    EXPECT_EQ(zap.tint.m_add[0], 1.0f);
    // Attack names are matched by exact case. "foe" is accepted in the first test, while "FOE" is
    // reported and leaves the rod on kAttackFriend.
    EXPECT_TRUE(HasError("Failed to resolve type 'FOE'"));
    EXPECT_EQ(zap.lightningRod.attackType, KyLightningRodData::kAttackFriend);
    EXPECT_EQ(zap.lightningRod.arcLifetime, 2.0f);
    EXPECT_EQ(zap.lightningRod.arcNumPerSpawn, 3u);
    // Two statuses are listed, but the one with value 0 is left out.
    ASSERT_EQ(zap.lightningRod.applyStatus.size(), 1u);
    EXPECT_EQ(zap.lightningRod.applyStatus[0].value, 5.0f);
    // A mulred of 255 is a factor of 1.0, so this tint changes nothing although its tag is
    // present.
    EXPECT_TRUE(Find("plain").tint.IsIdentity());

    // A rod read again without "arc" loses the arc values.
    KyXmlFixture noArc("<lightningrod><range>1</range></lightningrod>");
    KyLightningRodData rod = zap.lightningRod;
    EXPECT_TRUE(KyStatusEffectSerializerDefs::ParseLightningRod(rod, noArc.Root()));
    EXPECT_EQ(rod.arcLifetime, 0.0f);
    EXPECT_EQ(rod.arcNumPerSpawn, 0u);
}

TEST_F(KyStatusEffectLibraryTest, NetworkIdsFollowHashOrderNotFileOrder)
{
    // The same three effects are loaded in opposite orders into two libraries. If ids followed
    // file order, "burning" would get the first id in one and the last in the other, and two
    // machines with differently ordered files would disagree.
    const char* names[3] = {"burning", "acid", "frozen"};
    std::string forward, backward;
    for (int i = 0; i < 3; ++i)
    {
        forward += std::string("<statuseffect><name>") + names[i] + "</name><duration>1</duration></statuseffect>";
        backward += std::string("<statuseffect><name>") + names[2 - i] + "</name><duration>1</duration></statuseffect>";
    }
    Load(forward);
    KyGameSessionIdRegistry first;
    Library()->RegisterNetworkIds(first);

    // A library of its own, apart from the one in m_design, so the second load cannot overwrite
    // the first.
    KyStatusEffectLibrary other;
    WriteFile("design/global/status2.xml", "<status>" + backward + "</status>");
    KyStatusEffectSerializer::LoadEffectLibrary("design\\global\\status2.xml", &m_resources, &other);
    KyGameSessionIdRegistry second;
    other.RegisterNetworkIds(second);
    for (const char* name : names)
    {
        const uint8_t id = first.GetU8IdFromString(KyStatusEffectLibrary::kIdCategory, name);
        // Zero is kept out of the ids handed to templates, which is why numbering starts at 1.
        EXPECT_NE(id, 0);
        EXPECT_EQ(second.GetU8IdFromString(KyStatusEffectLibrary::kIdCategory, name), id) << name;
    }
    // Ids run in the order of GetTemplateAt, shifted by one: the template at index 0 has id 1, at
    // index 2 id 3.
    for (uint32_t i = 0; i < Library()->GetTemplateCount(); ++i)
        EXPECT_STREQ(first.GetStringFromU8Id(KyStatusEffectLibrary::kIdCategory, uint8_t(i + 1)),
                     Library()->GetTemplateAt(i).name.CStr());
}

TEST_F(KyStatusEffectLibraryTest, BrokenFilesLeaveTheLibraryAsItWas)
{
    // One good template goes in first, so that each failed load below has something it could
    // damage.
    Load("<statuseffect><name>acid</name><duration>1</duration></statuseffect>");
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"<status><statuseffect><name>x</name>", "failed to parse file 'design\\global\\status.xml'"},
        {"<effects/>", "failed to find 'status' section"},
        {"\xEF\xBB\xBF", "failed to parse file 'design\\global\\status.xml'"},
    };
    for (const Case& c : cases)
    {
        WriteFile("design/global/status.xml", c.text);
        // The loader is called directly because Load would wrap the text in a "status" root and
        // hide the fault.
        KyStatusEffectSerializer::LoadEffectLibrary(kStatusPath, &m_resources, Library());
        EXPECT_TRUE(HasError(c.message)) << c.message;
        EXPECT_EQ(Library()->GetTemplateCount(), 1u);
        uint32_t hash = 0;
        // The good load registered this entry, so its absence shows that a failed load withdraws
        // it even though the old templates stay.
        EXPECT_FALSE(KyEngineVerifyLoadData::FindEntry("statuseffectlibrary", hash));
    }
    KyStatusEffectSerializer::LoadEffectLibrary("design\\global\\none.xml", &m_resources, Library());
    EXPECT_TRUE(HasError("failed to load file 'design\\global\\none.xml'"));
    // A null resource manager is caught before any file is touched, with a message of its own.
    KyStatusEffectSerializer::LoadEffectLibrary(kStatusPath, nullptr, Library());
    EXPECT_TRUE(HasError("missing required parameters"));
}

TEST_F(KyStatusEffectLibraryTest, ApplyListsAndResistanceEntries)
{
    KyXmlFixture xml("<r><applystatus><type>acid</type><value>x</value></applystatus>"
                     "<applystatus><value>1</value></applystatus></r>");
    // The list starts with two elements so that the failed read is seen to empty it.
    KyApplyStatusEffectList list(2);
    EXPECT_FALSE(KySerialize::FromXML(xml.Root(), "applystatus", list));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(HasError("Failed to find tag type"));
    // Finding no matching tag counts as success, since the list is optional. A null parent is a
    // failure.
    EXPECT_TRUE(KySerialize::FromXML(xml.Root(), "nothing", list));
    EXPECT_FALSE(KySerialize::FromXML(nullptr, "applystatus", list));

    KyXmlFixture immune("<e><type>acid</type><immune>true</immune></e>");
    KyStatusEffectResistance resistance;
    ASSERT_TRUE(KySerialize::FromXML(immune.Root(), resistance));
    EXPECT_TRUE(resistance.IsImmune());
    // Elements belong to their tinyxml2 document, so the document must stay alive for as long as
    // "out" is used.
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* out = document.NewElement("entry");
    document.InsertEndChild(out);
    ASSERT_TRUE(KyStatusEffectSerializerDefs::WriteResistance(resistance, out));
    // The input gave no threshold. Being immune is enough to have this value written along with
    // the immune tag.
    EXPECT_STREQ(out->FirstChildElement("threshold")->GetText(), "1048576");
    EXPECT_STREQ(out->FirstChildElement("immune")->GetText(), "true");

    KyStatusEffectResistance plain;
    EXPECT_EQ(plain.threshold, 100.0f);
    plain.type = "acid";
    // Naming a type does not count as a change: a resistance whose threshold is still 100 remains
    // a default one.
    EXPECT_TRUE(plain.IsDefault());
    EXPECT_FALSE(plain.IsImmune());

    KyStringFixed<64> classify;
    // An empty class succeeds without adding a tag, so absence stands for "no class". The second
    // write adds the tag that ParseClassify reads back.
    EXPECT_TRUE(KyStatusEffectSerializerDefs::WriteClassify(classify, out));
    EXPECT_EQ(out->FirstChildElement("classify"), nullptr);
    classify = "robot";
    EXPECT_TRUE(KyStatusEffectSerializerDefs::WriteClassify(classify, out));
    KyStringFixed<64> back;
    EXPECT_TRUE(KyStatusEffectSerializerDefs::ParseClassify(out, back));
    EXPECT_STREQ(back.CStr(), "robot");
}
}  // namespace
