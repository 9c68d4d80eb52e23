/*
 * Loads modifier generation data from XML text and checks what the manager holds afterwards. A
 * test passes entries to the fixture, which writes them to a file, runs the serializer on it and
 * then looks records up by the hash of their name. How an instance's type and amount are read
 * depends on the modifier metadata in the installed design data, so the fixture sets that up
 * before the first load. Loads within one test go into the same manager, which lets a test check
 * that a refused file leaves earlier entries in place.
 */
#include "game/data/KyLevelModifierChanceDataSerializer.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "game/data/KyLevelModifierTestSupport.h"

namespace
{
// The loader gets this path with backslashes, while the fixture writes the file with forward
// slashes. Both must name the same file, so change them together.
constexpr const char* kModifierChancesPath = "design\\global\\level_modifier_chances.xml";

std::string Entry(const std::string& reference, const std::string& more = "")
{
    return "<modifiergenerationdata><referencename>" + reference + "</referencename>" + more +
           "</modifiergenerationdata>";
}

// Passing an empty string for the name builds a list without a name tag, which is how the unnamed
// list case is made.
std::string Lists(const std::string& instances, const std::string& name = "<name>l</name>")
{
    return "<lists><instancelist>" + name + "<instances>" + instances + "</instances></instancelist></lists>";
}

class KyLevelModifierChanceDataTest : public KyLevelModifierDesignDataTest
{
protected:
    // The base class must run first: it installs the design data and loads the "fog" and "waves"
    // metadata. "spawner" is then added directly to that manager with a text parameter and a
    // dynamic instance name, which neither of the other two has.
    void SetUp() override
    {
        KyLevelModifierDesignDataTest::SetUp();
        KyLevelModifierMetadata dynamic;
        dynamic.statHash = KyHash::Compute("spawner");
        dynamic.statName = "spawner";
        dynamic.paramType = kLevelModifierParamString;
        dynamic.dynamicInstanceName = true;
        m_design.GetLevelModifierDataManager()->AddLevelModifierMetadata(dynamic);
    }
    // The manager is not cleared here, so a second call in the same test loads on top of the
    // first.
    void LoadText(const std::string& text)
    {
        WriteFile("design/global/level_modifier_chances.xml", text);
        KyLevelModifierChanceDataSerializer::LoadLevelModifierChanceData(kModifierChancesPath, &m_resources, &m_manager);
    }
    void Load(const std::string& entries)
    {
        LoadText("<levelmodifierchances><metadata>" + entries + "</metadata></levelmodifierchances>");
    }
    const KyLevelModifierGenerationData* Find(const char* name) const
    {
        return m_manager.FindGenerationData(KyHash::Compute(name));
    }

    KyLevelModifierChanceDataManager m_manager;
};

TEST_F(KyLevelModifierChanceDataTest, ValuesReadByTheModifierTypes)
{
    // "waves" has an integer parameter and a text amount, so its type lands in the integer pair
    // and its rangeamount in the text. The three instances give the type as a plain value, as a
    // full range and as a range without its lower end.
    Load(Entry("waves", Lists("<instance><weight>2</weight><type>3</type><rangeamount>big</rangeamount>"
                              "<icon>i</icon><iconpriority>-4</iconpriority><metricskey>m</metricskey>"
                              "<noadjacent>1</noadjacent></instance>"
                              "<instance><type><from>2</from><to>5</to></type></instance>"
                              "<instance><type><to>5</to></type></instance>",
                              "")) +
         Entry("fog", "<nodelimit>4</nodelimit>" +
                          Lists("<instance><type>0.5</type><rangeamount><from>1.5</from><to>2.5</to></rangeamount>"
                                "</instance>")) +
         Entry("spawner", Lists("<instance><type>named</type><rangeamount>7</rangeamount></instance>")));
    const KyLevelModifierGenerationData* waves = Find("waves");
    ASSERT_NE(waves, nullptr);
    // -1 is what a missing nodelimit tag leaves.
    EXPECT_EQ(waves->nodeLimit, -1);
    ASSERT_EQ(waves->lists.size(), 1u);
    // A list without a name tag gets 0xFFFFFFFF in place of a name hash.
    EXPECT_EQ(waves->lists[0].nameHash, 0xFFFFFFFFu);
    const auto& instances = waves->lists[0].instances;
    ASSERT_EQ(instances.size(), 3u);
    EXPECT_FLOAT_EQ(instances[0].weight, 2.0f);
    EXPECT_TRUE(instances[0].noAdjacent);
    // A plain value fills both ends of the range: 3 reads as 3 to 3.
    EXPECT_EQ(instances[0].type.m_from.i, 3);
    EXPECT_EQ(instances[0].type.m_to.i, 3);
    EXPECT_STREQ(instances[0].amountText.CStr(), "big");
    // The amount went to the text, so the numeric pair stays at zero.
    EXPECT_EQ(instances[0].amount.m_to.i, 0);
    EXPECT_STREQ(instances[0].icon.CStr(), "i");
    EXPECT_EQ(instances[0].iconPriority, -4);
    EXPECT_STREQ(instances[0].metricsKey.CStr(), "m");
    EXPECT_EQ(instances[1].type.m_from.i, 2);
    EXPECT_EQ(instances[1].type.m_to.i, 5);
    // A range with just an upper end starts at 0, so this one reads as 0 to 5.
    EXPECT_EQ(instances[2].type.m_from.i, 0);
    EXPECT_EQ(instances[2].type.m_to.i, 5);

    const KyLevelModifierGenerationData* fog = Find("fog");
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->nodeLimit, 4);
    EXPECT_EQ(fog->lists[0].nameHash, KyHash::Compute("l"));
    // "fog" takes float values, so the same tags are read here through the float member of the
    // pair.
    EXPECT_FLOAT_EQ(fog->lists[0].instances[0].type.m_to.f, 0.5f);
    EXPECT_FLOAT_EQ(fog->lists[0].instances[0].amount.m_from.f, 1.5f);
    EXPECT_FLOAT_EQ(fog->lists[0].instances[0].amount.m_to.f, 2.5f);

    // Text parameters go to the text; the dynamic instance name draws one warning for the list, which stays.
    const KyLevelModifierGenerationData* spawner = Find("spawner");
    ASSERT_NE(spawner, nullptr);
    EXPECT_STREQ(spawner->lists[0].instances[0].typeText.CStr(), "named");
    EXPECT_EQ(spawner->lists[0].instances[0].type.m_to.i, 0);
    EXPECT_TRUE(HasWarning("Modifier generation data for spawner specifies instances even though metadata indicates "
                           "a dynamic instance name"));
    EXPECT_EQ(ErrorCount(), 0);
    uint32_t hash = 0;
    // A successful load also records an entry under this name in the load verification data.
    EXPECT_TRUE(KyEngineVerifyLoadData::FindEntry("levelmodifierchancedata", hash));
}

TEST_F(KyLevelModifierChanceDataTest, EntriesListsAndInstancesThatDropOut)
{
    // Each entry covers one way to be kept or dropped: "fog" has no lists, "spawner" has lists
    // without instances, "unknown" has no metadata, "waves" has a misplaced instance, two entries
    // lack a usable reference name, and "FOG" repeats an earlier name in another case.
    Load(Entry("fog") +
         Entry("spawner", "<lists><instancelist><name>empty</name></instancelist>"
                          "<instancelist><instances/></instancelist></lists>") +
         // Only failing instances: the list goes, and with it the entry.
         Entry("unknown", Lists("<instance><weight>1</weight></instance>")) +
         Entry("waves", "<lists><instancelist><instance><type>3</type></instance></instancelist>"
                        "<instancelist><name>b</name><instances><instance><type>4</type></instance>"
                        "</instances></instancelist></lists>") +
         "<modifiergenerationdata><nodelimit>3</nodelimit></modifiergenerationdata>" + Entry("", Lists("<instance/>")) +
         Entry("FOG", "<nodelimit>9</nodelimit>"));
    ASSERT_NE(Find("fog"), nullptr);
    EXPECT_TRUE(Find("fog")->lists.empty());
    EXPECT_EQ(Find("fog")->nodeLimit, -1);
    // Both lists stay although one has no instances tag and the other an empty one. A list is
    // dropped when it had instances and they failed, not for being empty.
    ASSERT_EQ(Find("spawner")->lists.size(), 2u);
    EXPECT_TRUE(Find("spawner")->lists[0].instances.empty());
    // "spawner" has a dynamic instance name, but the warning needs actual instances, and these
    // lists have none.
    EXPECT_FALSE(HasWarning("Modifier generation data"));
    EXPECT_EQ(Find("unknown"), nullptr);
    // An instance directly under its list is not read at all.
    ASSERT_EQ(Find("waves")->lists.size(), 2u);
    EXPECT_TRUE(Find("waves")->lists[0].instances.empty());
    EXPECT_EQ(Find("waves")->lists[1].instances[0].type.m_from.i, 4);
    // The three left are "fog", "spawner" and "waves".
    EXPECT_EQ(m_manager.GetGenerationData().size(), 3u);
    EXPECT_TRUE(HasError("Failed to find tag referencename"));
    // The name lookup ignores case, so "FOG" collides with "fog". The first entry wins, which is
    // why the node limit above is still -1 and not 9.
    EXPECT_TRUE(HasError("Trying to add multple level modifier metadata with modifier 'FOG'."));
}

TEST_F(KyLevelModifierChanceDataTest, InstancesNeedTheirNestingAndMetadata)
{
    // This instance has no enclosing entry, so the reader cannot tell which modifier it belongs to
    // and fails. The old icon is cleared all the same: the record is reset even when the read
    // fails, so a caller must not expect its previous values back.
    KyXmlFixture loose("<instance><weight>2</weight><type>3</type></instance>");
    KyLevelModifierChanceInstance instance;
    instance.icon = "old";
    EXPECT_FALSE(KySerialize::FromXML(loose.Root(), instance));
    EXPECT_TRUE(instance.icon.IsEmpty());

    KyXmlFixture nested("<modifiergenerationdata><referencename>waves</referencename><lists><instancelist><instances>"
                        "<instance><type>3</type></instance></instances></instancelist></lists>"
                        "</modifiergenerationdata>");
    // Passing the innermost element alone is enough, because the modifier name is found through
    // the elements around it.
    const tinyxml2::XMLElement* item = nested.Root()
                                           ->FirstChildElement("lists")
                                           ->FirstChildElement("instancelist")
                                           ->FirstChildElement("instances")
                                           ->FirstChildElement("instance");
    EXPECT_TRUE(KySerialize::FromXML(item, instance));
    // With no design data installed there is no metadata to look up, so the element that was just
    // read now fails.
    KyGameDesignData::SetInstance(nullptr);
    EXPECT_FALSE(KySerialize::FromXML(item, instance));
    // Without the metadata nothing is added.
    Load(Entry("fog"));
    // "fog" has no instances that could fail, yet it is refused too: the metadata is needed for
    // the entry itself.
    EXPECT_TRUE(m_manager.GetGenerationData().empty());
}

TEST_F(KyLevelModifierChanceDataTest, BadFiles)
{
    // This good load comes first so that the last callback below can check that "fog" is still
    // there after bad input.
    Load(Entry("fog"));
    ExpectBadFiles(
        SectionReaderBadFiles(kModifierChancesPath, "levelmodifierchances"), [&](const std::string& text) { LoadText(text); },
        [&] { EXPECT_NE(Find("fog"), nullptr); });
    // The node limit is far above the 32-bit maximum. The hex escape ends at the "<", which is not
    // a hex digit, so the type holds the single byte 0xFF.
    LoadText("<levelmodifierchances><metadata><modifiergenerationdata><referencename>waves</referencename>"
             "<nodelimit>99999999999999</nodelimit><lists><instancelist><instances><instance><type>\xff</type>"
             "</instance></instances></instancelist></lists></modifiergenerationdata></metadata>"
             "</levelmodifierchances>");
    // The oversized number clamps and the unreadable type keeps its default.
    ASSERT_NE(Find("waves"), nullptr);
    EXPECT_EQ(Find("waves")->nodeLimit, 2147483647);
    EXPECT_EQ(Find("waves")->lists[0].instances[0].type.m_to.i, 0);
    // The file on disk is still readable at this point, so the error comes from the null manager.
    KyLevelModifierChanceDataSerializer::LoadLevelModifierChanceData(kModifierChancesPath, &m_resources, nullptr);
    EXPECT_TRUE(HasError("Missing required manager"));
}
}  // namespace
