/*
 * Runs the name standardizer over a table of names and buffer sizes, and checks its result, the
 * written text and the heap log together.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyResourceUtils.h"
#include "tests/engine/core/KyHeapTestLog.h"

TEST(KyResourceUtilsTest, StandardizeResourceName)
{
    struct Case
    {
        const char* name;
        uint32_t bufferSize;
        bool ok;
        const char* expected;
    };
    // "Data/A.XML" has 10 characters, so 11 bytes hold it with its terminator and 10 do not. Even
    // the empty name needs one byte.
    const Case cases[] = {
        {"Data/A.XML", 11, true, "data\\a.xml"},
        {"Data/A.XML", 10, false, nullptr},
        {"", 1, true, ""},
        {"", 0, false, nullptr},
        {"anim\\Hero_Idle.vxa", 256, true, "anim\\hero_idle.vxa"},
        // Only A-Z change case; other bytes (UTF-8 included) are kept.
        {"Loc/\xC3\x84@[`{Z", 64, true, "loc\\\xC3\x84@[`{z"},
    };
    for (const Case& c : cases)
    {
        // A fresh log for each case keeps one refusal's message out of the next case's count.
        KyHeapTestLog log;
        char buffer[300];
        std::fill(std::begin(buffer), std::end(buffer), '#');
        EXPECT_EQ(KyResourceUtils::StandardizeResourceName(c.name, buffer, c.bufferSize), c.ok) << c.name;
        if (c.ok)
        {
            EXPECT_STREQ(buffer, c.expected);
            EXPECT_TRUE(log.Messages().empty());
        }
        else
        {
            ASSERT_EQ(log.Messages().size(), 1u);
            EXPECT_EQ(log.Messages()[0], "KyResourceUtils::StandardizeResourceName|Name too long (max is " +
                                             std::to_string(c.bufferSize) + ")");
        }
    }
    // A null name or a null buffer gives false even where the size would do.
    char buffer[8];
    EXPECT_FALSE(KyResourceUtils::StandardizeResourceName(nullptr, buffer, 8));
    EXPECT_FALSE(KyResourceUtils::StandardizeResourceName("a", nullptr, 8));
}
