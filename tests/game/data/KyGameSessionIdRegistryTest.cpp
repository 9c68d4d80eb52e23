#include "game/data/KyGameSessionIdRegistry.h"

#include <gtest/gtest.h>

#include "game/data/KyDesignDataTestSupport.h"

namespace
{
using KyGameSessionIdRegistryTest = KyDesignDataTest;

TEST_F(KyGameSessionIdRegistryTest, ARepeatedIdOrNameIsRefusedWithItsOwnMessage)
{
    KyGameSessionIdRegistry registry;
    ASSERT_TRUE(registry.RegisterU8Id(4, 1, "Haste"));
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
    EXPECT_STREQ(registry.GetStringFromU8Id(4, 1), "Haste");
    EXPECT_EQ(registry.GetU8IdFromString(4, "Haste"), 1);
    EXPECT_EQ(registry.GetCount(4), 1u);

    // Id 0 is "none": refused without a message. Other categories are apart.
    const int errors = ErrorCount();
    EXPECT_FALSE(registry.RegisterU8Id(4, 0, "Zero"));
    EXPECT_EQ(ErrorCount(), errors);
    EXPECT_TRUE(registry.RegisterU8Id(5, 1, "Haste"));
    EXPECT_FALSE(registry.RegisterU8Id(KyGameSessionIdRegistry::kCategoryCount, 1, "x"));
    EXPECT_TRUE(HasError("Unknown id category 16"));
}
}  // namespace
