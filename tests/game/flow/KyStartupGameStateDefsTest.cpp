// The start-up jobs' own rules: the one-byte palette ids and the delay that
// holds the queue.
#include "game/flow/KyStartupGameStateDefs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/KyLogManager.h"
#include "engine/core/KyTimer.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/flow/KyGameStartTestSupport.h"

namespace
{
// Fills a library with more palette names than one byte can number, registers them once, then
// checks which names got ids and what was logged.
TEST(KyStartupGameStateDefsTest, PaletteIdsStopAt255WithTheMessage)
{
    // 300 distinct palette names in two groups, and one name in both.
    auto first = std::make_unique<KyVxaPaletteGroup>("first");
    auto second = std::make_unique<KyVxaPaletteGroup>("second");
    for (int i = 0; i < 150; ++i)
    {
        first->AddPalette(std::make_unique<KyVxaPalette>(("a" + std::to_string(i)).c_str()));
        second->AddPalette(std::make_unique<KyVxaPalette>(("b" + std::to_string(i)).c_str()));
    }
    // Comes after b149 in the second group, so the name repeats when 255 ids are already taken.
    second->AddPalette(std::make_unique<KyVxaPalette>("a0"));
    KyVxaPaletteLibrary library;
    ASSERT_TRUE(library.AddPaletteGroup(std::move(first)));
    ASSERT_TRUE(library.AddPaletteGroup(std::move(second)));
    // Made before the registration so that it is there to capture the error checked below.
    KyCapturingLogListener log;
    KyGameSessionIdRegistry registry;
    KyStartupGameStateDefs::LoadPaletteLibrary::RegisterPaletteIds(library, registry);

    const int32_t category = KyStartupGameStateDefs::kPaletteIdCategory;
    EXPECT_EQ(registry.GetCount(category), 255u);
    EXPECT_EQ(registry.GetU8IdFromString(category, "a0"), 1);
    // Ids start at 1 and follow group order: a0 to a149 take 1 to 150, so b0 gets 151.
    EXPECT_EQ(registry.GetU8IdFromString(category, "b0"), 151);
    // 151 + 104 = 255, the last id a byte holds; b105 to b149 are left over.
    EXPECT_EQ(registry.GetU8IdFromString(category, "b104"), 255);
    EXPECT_STREQ(registry.GetStringFromU8Id(category, 1), "a0") << "no later name took an id already given";
    // One message, and no name offered under an id already given.
    std::vector<std::string> errors;
    // Only error lines are compared, so messages of other levels cannot upset the exact match.
    for (const auto& line : log.m_lines)
        if (line.level == kLogError)
            errors.push_back(line.text);
    EXPECT_EQ(errors, std::vector<std::string>{"There are too many palette names to fit in an 8-bit id"});
}

TEST(KyStartupGameStateDefsTest, TheDelayHoldsUntilFiveSecondsOfTheMonotonicClock)
{
    KyGameStartClock clock(1000.0);
    KyTimer::SetClock(&clock);
    KyStartupGameStateDefs::Delay fresh(1000.0, 5.0);
    fresh.Create("");
    EXPECT_GE(clock.NowSeconds(), 1005.0);
    // 313 steps of 0.016 s make 5.008 s, so the wait ends near 1005.008.
    EXPECT_LT(clock.NowSeconds(), 1005.0 + 0.017) << "in steps of 16 ms";
    // Started long enough ago: no wait at all.
    const double before = clock.NowSeconds();
    // Six seconds have passed of a five-second delay, so it is already over.
    KyStartupGameStateDefs::Delay late(before - 6.0, 5.0);
    late.Create("");
    EXPECT_EQ(clock.NowSeconds(), before);
    // The clock is local to this test, so the timer must drop its pointer before it goes.
    KyTimer::SetClock(nullptr);
}
}  // namespace
