/*
 * Checks how stat modifier metadata and tunables load from XML into the manager, and how single
 * modifier entries are read, written, interpolated and cleared against that metadata. Tests write
 * a small modifiers file, run the serializer over it, then query the manager, the id registry and
 * the logged messages. Entry operations take no manager argument: they reach the metadata through
 * the global design data instance, so the fixture must install it and a test must load the
 * metadata before using entries.
 */
#include "game/data/KyStatModifier.h"

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <string>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "game/data/KyDesignDataTestSupport.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KyStatModifierDataSerializer.h"
#include "game/data/KyStatModifierDataManager.h"

namespace
{
// Backslashes are kept here because the load errors quote the path exactly as it was passed in,
// while the fixture writes the same file using forward slashes.
constexpr const char* kStatModifiersPath = "design\\global\\modifiers.xml";

// Six modifier elements yield three stats: the empty and absent stat tags are dropped, and
// DeltaCapacity counts as a repeat of deltacapacity because letter case does not distinguish
// names. Four tunables yield two in the same way. The capital in the oddtype paramtype is
// deliberate, since that value, unlike names, is matched with case. Changing an entry here shifts
// the sizes and ids expected in several tests.
const char kModifiers[] =
    "<modifiers>"
    "<tunables><tunevar><name>critscale</name><value>1.5</value></tunevar><tunevar><value>2</value></tunevar>"
    "<tunevar><name>noval</name></tunevar><tunevar><name>CritScale</name><value>9</value></tunevar></tunables>"
    "<metadata>"
    "<modifier><stat>deltacapacity</stat><paramtype>int</paramtype><newprofile>false</newprofile></modifier>"
    "<modifier><stat>deltashotspersecond</stat><display>Rate</display><ineffectivedisadvantage>1</ineffectivedisadvantage>"
    "<displaymaxcumulative>50</displaymaxcumulative></modifier>"
    "<modifier><stat>oddtype</stat><paramtype>Int</paramtype></modifier>"
    "<modifier><stat/></modifier><modifier><display>no stat</display></modifier>"
    "<modifier><stat>DeltaCapacity</stat><paramtype>float</paramtype></modifier>"
    "</metadata></modifiers>";

class KyStatModifierTest : public KyDesignDataTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, and TearDown undoes the two steps in reverse.
        KyDesignDataTest::SetUp();
        KyGameDesignData::SetInstance(&m_design);
    }
    void TearDown() override
    {
        // The global pointer refers to a member of this fixture, so it has to be cleared before
        // the fixture is destroyed or it would dangle into the next test.
        KyGameDesignData::SetInstance(nullptr);
        KyDesignDataTest::TearDown();
    }

    // Can be called repeatedly within a test: the file is overwritten, but the manager is the same
    // one, so metadata from earlier calls is still there and repeated stats are refused as
    // duplicates.
    void LoadModifiers(const char* text = kModifiers)
    {
        WriteFile("design/global/modifiers.xml", text);
        KyStatModifierDataSerializer::LoadModifierData(kStatModifiersPath, &m_resources, Manager());
    }
    KyStatModifierDataManager* Manager() { return m_design.GetStatModifierDataManager(); }

    // Returns the parse result and leaves the modifier in whatever state the read produced.
    // Callers reuse one modifier over several reads to see what a failed read changes and what it
    // keeps.
    bool Read(const char* xml, KyStatModifier& modifier)
    {
        KyXmlFixture fixture(xml);
        return KySerialize::FromXML(fixture.Root(), modifier);
    }

    // GoogleTest builds a new fixture for each test, so metadata, tunables and stat ids never
    // carry over from one test to another.
    KyGameDesignData m_design;
};

// The shipped file carries the times of the post-kill, riding and bullet-dodge
// bonuses that the movement stats and the health component look up.
TEST_F(KyStatModifierTest, TheShippedFileHasTheBonusTimes)
{
    // Read from the source tree rather than the test's own data, then fed through the same
    // write-and-load path as the inline text. Binary mode keeps the bytes unchanged.
    std::ifstream file(std::string(KY_SOURCE_DIR) + "/data/design/global/modifiers.xml", std::ios::binary);
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    LoadModifiers(text.str().c_str());
    for (const char* name : {"postkillmovespeedtime", "postkilldefensetime", "ridingregentime", "dodgebulletregentime"})
    {
        const KyStatModifierTunableVar* var = Manager()->FindStatModifierTunableVar(KyHash::Compute(name));
        ASSERT_NE(var, nullptr) << name;
        EXPECT_GT(var->value, 0.0f) << name;
    }
}

TEST_F(KyStatModifierTest, MetadataIsSortedByHashWithDefaultsAndDuplicatesRefused)
{
    LoadModifiers();
    const auto& metadata = Manager()->GetMetadata();
    ASSERT_EQ(metadata.size(), 3u);
    // The strict comparison proves two things at once: ascending hash order and no two entries
    // with an equal hash.
    for (size_t i = 1; i < metadata.size(); ++i)
        EXPECT_LT(metadata[i - 1].statHash, metadata[i].statHash);
    EXPECT_TRUE(HasError("Trying to add multple stat modifier metadata with stat 'DeltaCapacity'."));
    EXPECT_TRUE(HasError("Failed to find tag stat"));

    // This entry also shows which duplicate survives: the later DeltaCapacity asked for float, yet
    // the type is still int, so the first definition wins.
    const KyStatModifierMetadata* capacity = Manager()->FindStatModifierMetadata(KyHash::Compute("deltacapacity"));
    ASSERT_NE(capacity, nullptr);
    EXPECT_EQ(capacity->paramType, kStatParamInt);
    EXPECT_FALSE(capacity->newProfile);
    const KyStatModifierMetadata* rate = Manager()->FindStatModifierMetadata(KyHash::Compute("deltashotspersecond"));
    ASSERT_NE(rate, nullptr);
    // No paramtype or newprofile was given for this stat, so these are the defaults: float and
    // true.
    EXPECT_EQ(rate->paramType, kStatParamFloat);
    EXPECT_TRUE(rate->newProfile);
    EXPECT_STREQ(rate->display.CStr(), "Rate");
    EXPECT_EQ(rate->displayMaxCumulative, 50.0f);
    const KyStatModifierMetadata* odd = Manager()->FindStatModifierMetadata(KyHash::Compute("oddtype"));
    ASSERT_NE(odd, nullptr);
    // An unrecognised type name does not reject the stat; it is stored with the invalid type,
    // which later decides which entry operations accept it.
    EXPECT_EQ(odd->paramType, kStatParamInvalid);
    // The largest finite float is the default, so a stat without the tag has effectively no
    // cumulative display limit.
    EXPECT_EQ(odd->displayMaxCumulative, 3.4028235e38f);

    // Derived lists hold stat hashes, not names. Only deltacapacity sets newprofile to false; the
    // other two keep the default and stay out.
    EXPECT_EQ(Manager()->GetNonNewProfileStats(), (std::vector<uint32_t>{KyHash::Compute("deltacapacity")}));
    EXPECT_EQ(Manager()->GetIneffectiveDisadvantageStats(),
              (std::vector<uint32_t>{KyHash::Compute("deltashotspersecond")}));

    // Tunables: the nameless one is dropped with a message, the second "critscale" refused.
    ASSERT_EQ(Manager()->GetTunableVars().size(), 2u);
    EXPECT_LT(Manager()->GetTunableVars()[0].nameHash, Manager()->GetTunableVars()[1].nameHash);
    EXPECT_EQ(Manager()->FindStatModifierTunableVar(KyHash::Compute("critscale"))->value, 1.5f);
    // A tunable without a value tag is kept with zero, whereas one without a name is dropped.
    EXPECT_EQ(Manager()->FindStatModifierTunableVar(KyHash::Compute("noval"))->value, 0.0f);
    EXPECT_EQ(Manager()->FindStatModifierTunableVar(KyHash::Compute("other")), nullptr);
    EXPECT_TRUE(HasError("Failed to find tag name"));
    EXPECT_TRUE(HasError("Trying to add multple stat modifier tunable vars with name 'CritScale'."));
    uint32_t hash = 0;
    // A successful load leaves an entry under this name; the broken-file test relies on its
    // absence after a failure.
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("statmodifierdata", hash));
}

TEST_F(KyStatModifierTest, StatsGetOneByteIdsInMetadataOrder)
{
    LoadModifiers();
    KyGameSessionIdRegistry* registry = m_design.GetIdRegistry();
    const auto& metadata = Manager()->GetMetadata();
    ASSERT_EQ(registry->GetCount(KyStatModifierDataManager::kStatIdCategory), 3u);
    // Ids start at 1, so the stat at index i has id i + 1: with three stats, indexes 0 to 2 map to
    // ids 1 to 3.
    for (size_t i = 0; i < metadata.size(); ++i)
        EXPECT_STREQ(registry->GetStringFromU8Id(KyStatModifierDataManager::kStatIdCategory, uint8_t(i + 1)),
                     metadata[i].statName.CStr());
    // Reading the file again gives the same ids.
    LoadModifiers();
    EXPECT_EQ(registry->GetU8IdFromString(KyStatModifierDataManager::kStatIdCategory, metadata[0].statName.CStr()), 1);
}

TEST_F(KyStatModifierTest, IdsThatWouldWrapPast255AreRefused)
{
    std::string text = "<modifiers><metadata>";
    // Two stats more than the 255 usable ids, so the last two in hash order must go without one.
    for (int i = 0; i < 257; ++i)
        text += "<modifier><stat>stat" + std::to_string(i) + "</stat></modifier>";
    text += "</metadata></modifiers>";
    LoadModifiers(text.c_str());
    ASSERT_EQ(Manager()->GetMetadata().size(), 257u);
    KyGameSessionIdRegistry* registry = m_design.GetIdRegistry();
    EXPECT_EQ(registry->GetCount(KyStatModifierDataManager::kStatIdCategory), 255u);
    // Index 254 holds the last id that fits. Had the counter wrapped, the next stat would have
    // taken id 0, which the lookup below shows is unassigned.
    EXPECT_STREQ(registry->GetStringFromU8Id(KyStatModifierDataManager::kStatIdCategory, 255),
                 Manager()->GetMetadata()[254].statName.CStr());
    EXPECT_EQ(registry->GetStringFromU8Id(KyStatModifierDataManager::kStatIdCategory, 0), nullptr);
    EXPECT_TRUE(m_log.Count("No one-byte id left in category 3") > 0);
}

TEST_F(KyStatModifierTest, BrokenFilesEndTheReadWithEmptyDerivedLists)
{
    // A good load first, so that the emptied lists and the vanished load entry below are real
    // changes and not just the initial state.
    LoadModifiers();
    ASSERT_FALSE(Manager()->GetNonNewProfileStats().empty());
    struct Case
    {
        const char* text;
        const char* message;
    };
    // The first text is malformed XML, the second is well formed but has the wrong root, so each
    // stops the load at a different stage.
    const Case cases[] = {
        {"<modifiers><metadata><modifier><stat>x", "failed to parse file 'design\\global\\modifiers.xml'"},
        {"<mods/>", "failed to find 'modifiers' section"},
    };
    for (const Case& c : cases)
    {
        LoadModifiers(c.text);
        EXPECT_TRUE(HasError(c.message)) << c.message;
        EXPECT_TRUE(Manager()->GetNonNewProfileStats().empty());
        uint32_t hash = 0;
        EXPECT_FALSE(KyEngineVerifyLoadData::FindEntry("statmodifierdata", hash));
        // What was added before stays.
        EXPECT_EQ(Manager()->GetMetadata().size(), 3u);
    }
    KyStatModifierDataSerializer::LoadModifierData("design\\global\\absent.xml", &m_resources, Manager());
    EXPECT_TRUE(HasError("Failed to load file 'design\\global\\absent.xml'"));
    KyStatModifierDataSerializer::LoadModifierData(kStatModifiersPath, &m_resources, nullptr);
    EXPECT_TRUE(HasError("Missing required manager"));
}

TEST_F(KyStatModifierTest, EntriesReadByNameOrHashWithTheStatsType)
{
    LoadModifiers();
    KyStatModifier modifier;
    EXPECT_TRUE(Read("<m><stat>deltacapacity</stat><value>3.7</value></m>", modifier));
    EXPECT_EQ(modifier.stat, KyHash::Compute("deltacapacity"));
    // The value is truncated, not rounded: 3.7 becomes 3 because the stat's metadata says int.
    EXPECT_EQ(modifier.GetInt(), 3);
    EXPECT_TRUE(Read("<m><stat>DELTASHOTSPERSECOND</stat><value>0.25</value></m>", modifier));
    EXPECT_EQ(modifier.GetFloat(), 0.25f);
    // An integer-typed stat of another spelling still reads integers.
    EXPECT_TRUE(Read("<m><stat>oddtype</stat><value>2.9</value></m>", modifier));
    EXPECT_EQ(modifier.GetInt(), 2);

    const std::string byHash =
        "<m><stathash>" + std::to_string(KyHash::Compute("deltacapacity")) + "</stathash><value>5</value></m>";
    EXPECT_TRUE(Read(byHash.c_str(), modifier));
    EXPECT_EQ(modifier.GetInt(), 5);
    // With both, the name wins.
    EXPECT_TRUE(Read("<m><stat>deltashotspersecond</stat><stathash>1</stathash><value>2</value></m>", modifier));
    EXPECT_EQ(modifier.stat, KyHash::Compute("deltashotspersecond"));

    EXPECT_FALSE(Read("<m><stathash>12345</stathash><value>1</value></m>", modifier));
    EXPECT_TRUE(HasWarning("Ignoring unknown stat modifier 12345."));
    // An unknown stat overwrites the previous hash with all bits set, so a reused modifier does
    // not keep pointing at the stat it held before.
    EXPECT_EQ(modifier.stat, 0xFFFFFFFFu);
    EXPECT_FALSE(Read("<m><stat>nothing</stat><value>1</value></m>", modifier));
    EXPECT_TRUE(HasWarning("Ignoring unknown stat modifier nothing."));
    // An empty stat tag counts as no name, so the read falls back to stathash and reports that tag
    // as the missing one.
    EXPECT_FALSE(Read("<m><stat/><value>1</value></m>", modifier));
    EXPECT_TRUE(HasError("Failed to find tag stathash"));
    EXPECT_FALSE(Read("<m><stat>deltacapacity</stat></m>", modifier));
    EXPECT_TRUE(HasError("Failed to find tag value"));
    // A marker value: the unreadable number below must fail without overwriting it.
    modifier.SetInt(77);
    EXPECT_FALSE(Read("<m><stat>deltacapacity</stat><value>x</value></m>", modifier));
    EXPECT_EQ(modifier.GetInt(), 77);
}

TEST_F(KyStatModifierTest, EntriesWriteTheStatNameAndRoundTrip)
{
    LoadModifiers();
    KyStatModifier modifier;
    // Starting from a hash shows that the written name comes from the loaded metadata, as the
    // entry was never given one.
    const std::string byHash =
        "<m><stathash>" + std::to_string(KyHash::Compute("deltacapacity")) + "</stathash><value>-4</value></m>";
    ASSERT_TRUE(Read(byHash.c_str(), modifier));
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* parent = document.NewElement("modifier");
    document.InsertEndChild(parent);
    ASSERT_TRUE(KySerialize::ToXML(modifier, parent));
    EXPECT_STREQ(parent->FirstChildElement("stat")->GetText(), "deltacapacity");
    EXPECT_STREQ(parent->FirstChildElement("value")->GetText(), "-4");
    KyStatModifier back;
    ASSERT_TRUE(KySerialize::FromXML(parent, back));
    EXPECT_EQ(back.stat, modifier.stat);
    EXPECT_EQ(back.GetInt(), -4);

    KyStatModifier unknown;
    unknown.stat = 1;
    EXPECT_FALSE(KySerialize::ToXML(unknown, parent));
    EXPECT_FALSE(KySerialize::ToXML(modifier, nullptr));
}

TEST_F(KyStatModifierTest, InterpolationAndClearingFollowTheStatsType)
{
    LoadModifiers();
    // Sets an integer whatever the stat's type, so float stats need SetFloat afterwards. It only
    // hashes the name and therefore also works with no design data installed.
    auto make = [](const char* stat, int32_t value) {
        KyStatModifier m;
        m.stat = KyHash::Compute(stat);
        m.SetInt(value);
        return m;
    };
    struct Case
    {
        int32_t a, b;
        float t;
        int32_t expected;
    };
    // Integers round to nearest: halfway from -1 to -2 is -1.5 and gives -2, where adding 0.5 and
    // flooring would give -1. At 0.24 the result 2.4 gives 2. Factors outside 0 to 1 are clamped,
    // so 3.0 returns the end value 10 and -1.0 the start value 0.
    const Case cases[] = {{1, 2, 0.5f, 2}, {-1, -2, 0.5f, -2}, {0, 10, 3.0f, 10}, {0, 10, -1.0f, 0}, {0, 10, 0.24f, 2}};
    for (const Case& c : cases)
    {
        KyStatModifier out;
        ASSERT_TRUE(KyStatModifier::Interpolate(make("deltacapacity", c.a), make("deltacapacity", c.b), out, c.t));
        EXPECT_EQ(out.GetInt(), c.expected) << c.a << " " << c.b << " " << c.t;
    }
    KyStatModifier from = make("deltashotspersecond", 0);
    KyStatModifier to = from;
    from.SetFloat(1.0f);
    to.SetFloat(2.0f);
    KyStatModifier out;
    ASSERT_TRUE(KyStatModifier::Interpolate(from, to, out, 0.25f));
    EXPECT_FLOAT_EQ(out.GetFloat(), 1.25f);

    // Both ends must be the same stat; the next line shows that a matching pair still fails when
    // its type is invalid.
    EXPECT_FALSE(KyStatModifier::Interpolate(from, make("deltacapacity", 1), out, 0.5f));
    EXPECT_FALSE(KyStatModifier::Interpolate(make("oddtype", 1), make("oddtype", 2), out, 0.5f));
    KyStatModifier odd = make("oddtype", 5);
    // Stricter than reading, which accepts this invalid-typed stat as an integer; here the call is
    // refused and the value stays 5.
    EXPECT_FALSE(KyStatModifier::ClearValue(odd));
    EXPECT_EQ(odd.GetInt(), 5);
    EXPECT_TRUE(KyStatModifier::ClearValue(to));
    EXPECT_EQ(to.GetFloat(), 0.0f);

    // Without the game's design data every entry operation fails quietly.
    KyGameDesignData::SetInstance(nullptr);
    KyStatModifier entry = make("deltacapacity", 3);
    EXPECT_FALSE(KyStatModifier::ClearValue(entry));
    EXPECT_FALSE(Read("<m><stat>deltacapacity</stat><value>1</value></m>", entry));
    EXPECT_EQ(entry.GetInt(), 3);
}

TEST_F(KyStatModifierTest, ListsKeepTheEntriesThatRead)
{
    LoadModifiers();
    KyXmlFixture xml("<r><modifierlist><modifier><stat>deltacapacity</stat><value>1</value></modifier>"
                     "<modifier><stat>nothing</stat><value>1</value></modifier>"
                     "<modifier><stat>deltashotspersecond</stat><value>0.5</value></modifier></modifierlist>"
                     "<bad><modifier><stat>nothing</stat><value>1</value></modifier></bad></r>");
    // Three default entries are put in beforehand, so a size of 2 afterwards shows that the list
    // is replaced, not appended to.
    std::vector<KyStatModifier> list(3);
    EXPECT_TRUE(KySerialize::FromXML(xml.Root(), "modifierlist", "modifier", list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].GetFloat(), 0.5f);
    // An absent list element counts as success and leaves the earlier contents alone, unlike a
    // present one.
    EXPECT_TRUE(KySerialize::FromXML(xml.Root(), "missing", "modifier", list));
    EXPECT_EQ(list.size(), 2u);
    // The element exists but none of its entries can be read, so the call fails and the old
    // contents are gone as well.
    EXPECT_FALSE(KySerialize::FromXML(xml.Root(), "bad", "modifier", list));
    EXPECT_TRUE(list.empty());
}
}  // namespace
