/*
 * Checks how lists of profile records are read from and written to XML, including what happens to
 * a list when one of its records fails. Reading drops a bad record and keeps the rest, while
 * writing gives up the whole container. Output is compared as compact text, so element order and
 * skipped defaults are part of what is checked.
 */
#include "game/profile/KyProfileSerializeLists.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

namespace
{
// Prints in compact mode, without line breaks or indentation, so the expected text can be one
// exact string.
std::string SerializeListsTestPrint(const tinyxml2::XMLDocument& document)
{
    tinyxml2::XMLPrinter printer(nullptr, true);
    document.Print(&printer);
    return printer.CStr();
}
}  // namespace

TEST(ProfileSerializeListsTest, AListKeepsTheChildrenThatRead)
{
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse("<node><gains>"
                             "<gain><type>lunchmoney</type><amount>5</amount></gain>"
                             "<gain><amount>6</amount></gain>"
                             "<gain><type>lootbox</type><currun>true</currun><perflev>3</perflev></gain>"
                             "</gains><empty/></node>"),
              tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* node = document.FirstChildElement("node");
    // Starts with five entries so that the final size of 2 shows the list being replaced, not
    // appended to. The gain without a type is dropped, yet the read as a whole succeeds.
    std::vector<KyPerformanceRewardGain> gains(5);
    EXPECT_TRUE(KySerialize::FromXML(node, "gains", "gain", gains));
    ASSERT_EQ(gains.size(), 2u);
    EXPECT_EQ(gains[0].type, kPerformanceRewardLunchMoney);
    EXPECT_EQ(gains[0].amount, 5);
    EXPECT_EQ(gains[1].type, kPerformanceRewardLootBox);
    EXPECT_TRUE(gains[1].currun);
    EXPECT_EQ(gains[1].perflev, 3);

    // An empty element and a missing one both succeed but differ in effect: the first clears the
    // list, the second leaves its one entry in place.
    EXPECT_TRUE(KySerialize::FromXML(node, "empty", "gain", gains));
    EXPECT_TRUE(gains.empty());
    gains.resize(1);
    EXPECT_TRUE(KySerialize::FromXML(node, "missing", "gain", gains));
    EXPECT_EQ(gains.size(), 1u);

    std::vector<KyPerformanceCurrencyReward> rewards;
    // Reading directly from a parent element needs that element; null is a failure here, unlike a
    // missing list.
    EXPECT_FALSE(KySerialize::FromXMLDirect(nullptr, "gain", rewards));
    EXPECT_TRUE(KySerialize::FromXMLDirect(node->FirstChildElement("gains"), "gain", rewards));
    EXPECT_EQ(rewards.size(), 2u);
}

TEST(ProfileSerializeListsTest, WritersSkipDefaultsAndInvalidUuidsStayEmpty)
{
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = document.NewElement("root");
    document.InsertEndChild(root);
    KyPerformanceRewardGain plain;
    plain.type = kPerformanceRewardMothershipCoin;
    KyPerformanceRewardGain full = plain;
    full.amount = 2;
    full.currun = true;
    full.perflev = 4;
    full.tierId = 9;
    // The plain gain is written as its type alone, since its other fields hold defaults. An
    // invalid uuid still leaves an empty element.
    EXPECT_TRUE(KySerialize::ToXML(std::vector<KyPerformanceRewardGain>{plain, full}, root, "gains", "gain"));
    EXPECT_TRUE(KySerialize::ToXML(KyUuid(), root, "uuid"));
    KyUuid uuid = KyUuid::FromString("00112233445566778899aabbccddeeff");
    EXPECT_TRUE(KySerialize::ToXML(uuid, root, "id"));
    EXPECT_EQ(SerializeListsTestPrint(document),
              "<root><gains><gain><type>mothershipcoin</type></gain><gain><type>mothershipcoin</type>"
              "<amount>2</amount><currun>true</currun><perflev>4</perflev><tierid>9</tierid></gain></gains>"
              "<uuid/><id>00112233445566778899aabbccddeeff</id></root>");

    // A record that cannot be written (a stat the game does not know)
    // takes its container with it.
    tinyxml2::XMLElement* other = document.NewElement("other");
    document.InsertEndChild(other);
    EXPECT_FALSE(KySerialize::ToXML(std::vector<KyStatModifier>(2), other, "mods", "mod"));
    EXPECT_EQ(other->FirstChildElement(), nullptr);
    // An empty list is no failure: its container is written with nothing in it.
    EXPECT_TRUE(KySerialize::ToXML(std::vector<KyStatModifier>(), other, "mods", "mod"));
    EXPECT_NE(other->FirstChildElement("mods"), nullptr);
}
