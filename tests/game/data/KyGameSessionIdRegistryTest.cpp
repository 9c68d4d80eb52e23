/*
 * Registers ids with names in a KyGameSessionIdRegistry and looks them up in both directions, by
 * id, by name and by hash. Each test works on a registry of its own that starts empty, and
 * categories are independent of each other. The fixture's log separates failures that are reported
 * from those that must stay silent, so some checks compare the error count before and after.
 */
#include "game/data/KyGameSessionIdRegistry.h"

#include <gtest/gtest.h>

#include "engine/core/KyHash.h"
#include "game/data/KyDesignDataTestSupport.h"

namespace
{
using KyGameSessionIdRegistryTest = KyDesignDataTest;

TEST_F(KyGameSessionIdRegistryTest, ARepeatedIdOrNameIsRefusedWithItsOwnMessage)
{
    KyGameSessionIdRegistry registry;
    ASSERT_TRUE(registry.RegisterU8Id(4, 1, "Haste"));
    // One clash of ids, one of names, and one of names that differ only in case. Each call also
    // brings something new, so the message shows which part was refused.
    const struct
    {
        uint8_t id;
        const char* text;
        const char* message;
    } cases[] = {
        {1, "Shield", "Registering id 1 that is already registered"},
        {2, "Haste", "Registering string Haste that is already registered"},
        {2, "HASTE", "Registering string HASTE that is already registered"},
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(registry.RegisterU8Id(4, c.id, c.text)) << c.message;
        EXPECT_TRUE(HasError(c.message)) << c.message;
    }
    // The refused calls changed nothing: the first entry is intact and still the only one.
    EXPECT_STREQ(registry.GetStringFromU8Id(4, 1), "Haste");
    EXPECT_EQ(registry.GetU8IdFromString(4, "Haste"), 1);
    EXPECT_EQ(registry.GetCount(4), 1u);

    // Id 0 is "none": refused without a message. Other categories are apart.
    const int errors = ErrorCount();
    EXPECT_FALSE(registry.RegisterU8Id(4, 0, "Zero"));
    EXPECT_EQ(ErrorCount(), errors);
    EXPECT_TRUE(registry.RegisterU8Id(5, 1, "Haste"));
    // kCategoryCount is 12, so the valid categories run from 0 to 11.
    EXPECT_FALSE(registry.RegisterU8Id(KyGameSessionIdRegistry::kCategoryCount, 1, "x"));
    EXPECT_TRUE(HasError("Unknown id category 12"));
    EXPECT_FALSE(registry.RegisterU8Id(-1, 1, "x"));
    EXPECT_TRUE(HasError("Unknown id category -1"));
}

TEST_F(KyGameSessionIdRegistryTest, NamesFoldCaseAndSeparatorsAndUnknownCategoriesAnswerNothing)
{
    KyGameSessionIdRegistry registry;
    ASSERT_TRUE(registry.RegisterU8Id(8, 3, "A\\b"));
    EXPECT_FALSE(registry.RegisterU8Id(8, 4, "a/b"));  // the same name
    // Case and slash direction are folded on lookup, so "a/B" finds "A\b". The stored text is
    // returned exactly as it was registered.
    EXPECT_EQ(registry.GetU8IdFromString(8, "a/B"), 3);
    EXPECT_EQ(registry.GetU8IdFromHash(8, KyHash::Compute("A/B")), 3);
    EXPECT_TRUE(registry.IsStringRegistered(8, "a\\b"));
    EXPECT_STREQ(registry.GetStringFromU8Id(8, 3), "A\\b");
    EXPECT_FALSE(registry.RegisterU8Id(8, 3, "Pistol"));
    EXPECT_STREQ(registry.GetStringFromU8Id(8, 3), "A\\b");

    // Category 12 is beyond the twelve: lookups answer nothing and log nothing.
    const int errors = ErrorCount();
    EXPECT_EQ(registry.GetU8IdFromString(12, "a/b"), 0);
    EXPECT_EQ(registry.GetU8IdFromHash(12, KyHash::Compute("a/b")), 0);
    EXPECT_EQ(registry.GetStringFromU8Id(12, 3), nullptr);
    EXPECT_FALSE(registry.IsStringRegistered(12, "a/b"));
    EXPECT_FALSE(registry.HasIds(12));
    // An empty name gives id 0 without an error, as the count compared below confirms.
    EXPECT_EQ(registry.GetU8IdFromString(8, ""), 0);
    // "none" is the data's word for no name: id 0, no error, unless a
    // category registers it as a name of its own.
    EXPECT_EQ(registry.GetU8IdFromString(8, "none"), 0);
    EXPECT_EQ(ErrorCount(), errors);
    ASSERT_TRUE(registry.RegisterU8Id(9, 5, "none"));
    EXPECT_EQ(registry.GetU8IdFromString(9, "none"), 5);
    EXPECT_EQ(registry.GetU8IdFromString(8, "Rifle"), 0);
    // An ordinary name that is not registered gives 0 as well, but this time with a message.
    EXPECT_TRUE(HasError("Failed to find registered id for string 'Rifle'"));

    ASSERT_TRUE(registry.RegisterU8Id(2, 1, "Door"));
    EXPECT_TRUE(registry.HasIds(2));
    registry.ClearCategory(2);
    EXPECT_FALSE(registry.HasIds(2));
    // Clearing removes the names along with the ids, and category 8 keeps its entries.
    EXPECT_EQ(registry.GetU8IdFromString(2, "Door"), 0);
    EXPECT_TRUE(registry.HasIds(8));
}
}  // namespace
