// The armory's reader of the "damage" element of guns and projectiles.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "game/data/KyArmorySerializer.h"
#include "game/data/KyProjectileData.h"

namespace
{
// One row of the table: the XML to read, the expected return value and the expected fields. A -1
// means that the reader must leave the field as MarkedDamage set it.
struct DamageReaderCase
{
    const char* xml;
    bool answer;
    float minFrom, minTo, maxFrom, maxTo, radius, bonusPropDamage;
};

// The record before the read: every field marked so that untouched ones show.
KyProjectileDamageValues MarkedDamage()
{
    KyProjectileDamageValues damage;
    damage.min = {-1.0f, -1.0f};
    damage.max = {-1.0f, -1.0f};
    damage.radius = -1.0f;
    damage.lossperhit = -1.0f;
    damage.critchance = -1.0f;
    damage.lifesteal = -1.0f;
    damage.replenishlife = -1.0f;
    damage.bonuspropdamage = -1.0f;
    return damage;
}
}  // namespace

TEST(DamageDataReaderTest, ReadsOnlyTheChildrenPresentAndBothRangeForms)
{
    // A plain number in a range fills both ends, so <min>3</min> gives 3 and 3, while
    // <max><to>9</to></max> changes one end and leaves max at -1 to 9. Text that is no number,
    // such as the radius "x", leaves the field alone without failing the read, and an empty damage
    // element still counts as found.
    const DamageReaderCase cases[] = {
        {"<gun><damage><radius>2.5</radius></damage></gun>", true, -1, -1, -1, -1, 2.5f, -1},
        {"<gun><damage><min><from>2</from><to>5</to></min></damage></gun>", true, 2, 5, -1, -1, -1, -1},
        {"<gun><damage><min>3</min><max><to>9</to></max></damage></gun>", true, 3, 3, -1, 9, -1, -1},
        {"<gun><damage><bonuspropdamage>4</bonuspropdamage><radius>x</radius></damage></gun>", true, -1, -1, -1, -1,
         -1, 4},
        {"<gun><damage/></gun>", true, -1, -1, -1, -1, -1, -1},
        {"<gun><other><radius>2</radius></other></gun>", false, -1, -1, -1, -1, -1, -1},
    };
    for (const DamageReaderCase& c : cases)
    {
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(c.xml), tinyxml2::XML_SUCCESS) << c.xml;
        // Each row needs a fresh record, or values from the row before would pass for untouched
        // fields.
        KyProjectileDamageValues damage = MarkedDamage();
        EXPECT_EQ(KyArmorySerializer::ParseDamageData(document.RootElement(), "damage", damage), c.answer) << c.xml;
        EXPECT_FLOAT_EQ(damage.min.m_from, c.minFrom) << c.xml;
        EXPECT_FLOAT_EQ(damage.min.m_to, c.minTo) << c.xml;
        EXPECT_FLOAT_EQ(damage.max.m_from, c.maxFrom) << c.xml;
        EXPECT_FLOAT_EQ(damage.max.m_to, c.maxTo) << c.xml;
        EXPECT_FLOAT_EQ(damage.radius, c.radius) << c.xml;
        EXPECT_FLOAT_EQ(damage.bonuspropdamage, c.bonusPropDamage) << c.xml;
        // No row holds a critchance, so its mark must survive each read.
        EXPECT_FLOAT_EQ(damage.critchance, -1.0f) << c.xml;
    }
    // A null parent element gives false and leaves the record as it was.
    KyProjectileDamageValues damage = MarkedDamage();
    EXPECT_FALSE(KyArmorySerializer::ParseDamageData(nullptr, "damage", damage));
    EXPECT_FLOAT_EQ(damage.radius, -1.0f);
}
