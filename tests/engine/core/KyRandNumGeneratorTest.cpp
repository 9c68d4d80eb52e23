/*
 * Checks a Mersenne Twister generator template whose type parameter supplies the Fill that turns a
 * seed into the 624 state words. Three fills are used: the standard library's, for comparison with
 * std::mt19937; the linear one of KyRandomSeed; and one that works backwards from the outputs a
 * test wants. With outputs scripted, the expected results of the index, range, weight and
 * permutation calls can be worked out by hand. Other tests use fixed seeds and check shares, valid
 * permutations and draw counts. The count matters because sequences seeded alike stay equal only
 * while each call takes the same number of draws.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <vector>

#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyRandNumManager.h"

namespace
{
using KyGenerator = KyRandNumGenerator<KyRandomSeed>;

// The initialisation of std::mt19937 (by 1812433253), so that the generator's
// core can be checked against the standard library's known outputs.
struct KyPublishedSeed
{
    // Each word depends on the one before it, so the loop must run upwards, and the product relies
    // on unsigned arithmetic wrapping modulo 2^32.
    static void Fill(uint32_t (&words)[624], uint32_t seed)
    {
        words[0] = seed;
        for (uint32_t i = 1; i < 624; ++i)
            words[i] = 1812433253u * (words[i - 1] ^ (words[i - 1] >> 30)) + i;
    }
};

// Inverts value = x ^ (x >> shift). The top shift bits of x are unchanged in value, and each pass
// uses the bits already known to recover the next shift bits below them. The shift must be 1 to
// 31: 0 would divide by zero.
uint32_t UndoRightShift(uint32_t value, int shift)
{
    uint32_t result = value;
    // For a shift of 11 this makes 3 passes: the correct bits grow from 11 to 22, 33 and 44, which
    // covers all 32.
    for (int i = 0; i < 32 / shift + 1; ++i)
        result = value ^ (result >> shift);
    return result;
}

// Inverts value = x ^ ((x << shift) & mask) in the same way but from the bottom up: the low shift
// bits are right at the start and each pass settles the next ones. A shift of 7 takes 5 passes,
// from 7 bits to 42.
uint32_t UndoLeftShift(uint32_t value, int shift, uint32_t mask)
{
    uint32_t result = value;
    for (int i = 0; i < 32 / shift + 1; ++i)
        result = value ^ ((result << shift) & mask);
    return result;
}

// Fills the state so that the next raw outputs are the scripted ones (up to
// 227): with words 0..227 zero, regeneration copies words 397.. to the front,
// where tempering turns them into the scripted outputs.
struct KyScriptedSeed
{
    // Fill is static and is handed only the words and a seed, so the script reaches it through
    // this shared variable. It must be set before the generator is seeded.
    static inline std::vector<uint32_t> s_outputs;

    // The seed is ignored; the state depends on s_outputs alone.
    static void Fill(uint32_t (&words)[624], uint32_t)
    {
        // Zeros also make the unscripted outputs, up to the 227th, come out as 0, since tempering
        // turns 0 into 0.
        std::fill(std::begin(words), std::end(words), 0u);
        // 227 is 624 - 397: the last scripted word is 397 + 226 = 623, the end of the array.
        for (size_t k = 0; k < s_outputs.size() && k < 227; ++k)
        {
            // Tempering shifts by 11, 7, 15 and then 18, so the steps are undone from the last to
            // the first.
            uint32_t v = s_outputs[k];
            v = UndoRightShift(v, 18);
            v = UndoLeftShift(v, 15, 0xEFC60000u);
            v = UndoLeftShift(v, 7, 0x9D2C5680u);
            v = UndoRightShift(v, 11);
            words[397 + k] = v;
        }
    }
};

using KyScriptedGenerator = KyRandNumGenerator<KyScriptedSeed>;

// A generator whose next raw outputs are the given values.
KyScriptedGenerator Scripted(std::vector<uint32_t> outputs)
{
    // The script has to be in place before SetSeed, which fills the state from it and sets the
    // draw count to 0.
    KyScriptedSeed::s_outputs = std::move(outputs);
    KyScriptedGenerator generator;
    generator.SetSeed(0);
    return generator;
}

// A std::mt19937 whose state is the older linear seeding, loaded through the
// standard library's text form of the state (the 624 words, then the index).
std::mt19937 StdWithLinearSeed(uint32_t seed)
{
    // Every word is the previous one times 69069 modulo 2^32. Seed 0 therefore gives a state of
    // zeros, whose outputs are all 0.
    std::ostringstream text;
    uint32_t word = seed;
    for (int i = 0; i < 624; ++i)
    {
        text << word << ' ';
        word *= 69069u;
    }
    // An index of 624 marks every word as used, so the first output regenerates the state instead
    // of tempering the seeded words.
    text << 624;
    std::mt19937 engine;
    std::istringstream in(text.str());
    in >> engine;
    return engine;
}

// Sorting a copy and comparing it with 0, 1, 2 and so on rejects repeated as well as out-of-range
// indices. An empty order passes.
bool IsPermutation(const std::vector<uint32_t>& order)
{
    std::vector<uint32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i] != i)
            return false;
    return true;
}
}

TEST(KyRandNumGeneratorTest, CoreMatchesStdMt19937)
{
    KyRandNumGenerator<KyPublishedSeed> generator;
    generator.Seed(5489);
    std::mt19937 reference(5489);
    uint32_t last = 0;
    // 10000 outputs go through sixteen whole blocks of 624, so an error in the regeneration or at
    // its wrap-around would show.
    for (int i = 0; i < 10000; ++i)
    {
        last = generator.NextUInt32();
        ASSERT_EQ(last, reference()) << "output " << i;
    }
    EXPECT_EQ(last, 4123659995u);  // the standard's check value
}

TEST(KyRandNumGeneratorTest, LinearSeedingMatchesTheRecurrence)
{
    // Seed 0 keeps the whole state at zero, and 0xFFFFFFFF makes the multiplication wrap from the
    // first step.
    for (uint32_t seed : {4357u, 1234567u, 0u, 0xFFFFFFFFu})
    {
        KyGenerator generator;
        generator.SetSeed(seed);
        std::mt19937 reference = StdWithLinearSeed(seed);
        for (int i = 0; i < 1500; ++i)  // crosses a regeneration
            ASSERT_EQ(generator.NextUInt32(), reference()) << "seed " << seed << " output " << i;
    }
    // The published results of the original generator seeded with 4357.
    KyGenerator generator;
    // This generator was never seeded by the test, so the values also show that construction alone
    // seeds with 4357.
    EXPECT_EQ(generator.NextUInt32(), 3510405877u);
    EXPECT_EQ(generator.NextUInt32(), 4290933890u);
}

// Checks the helpers themselves, as later tests trust scripted draws. The outputs come back with
// the top bit intact, so NextUInt32 does not apply the mask.
TEST(KyRandNumGeneratorTest, ScriptedSeedGivesTheScriptedOutputs)
{
    const std::vector<uint32_t> outputs = {0xFFFFFFFFu, 0, 0x80000000u, 12345u, 0x7FFFFFFFu};
    KyScriptedGenerator generator = Scripted(outputs);
    for (uint32_t expected : outputs)
        EXPECT_EQ(generator.NextUInt32(), expected);
}

TEST(KyRandNumGeneratorTest, ReseedMakesGeneratorsAgree)
{
    KyGenerator a;
    KyGenerator b;
    // 700 draws take b past a regeneration, so it differs from a in words, position and count
    // before Reseed has to bring them together.
    b.SetSeed(99);
    for (int i = 0; i < 700; ++i)
        b.RandUnit();
    a.Reseed(777);
    b.Reseed(777);
    EXPECT_EQ(a.GetSeed(), 777u);
    EXPECT_EQ(b.GetDrawCount(), 0u);
    EXPECT_EQ(b.GetMask(), 0x7FFFFFFFu);
    for (int i = 0; i < 50; ++i)
    {
        ASSERT_EQ(a.RandIndex(1000), b.RandIndex(1000));
        ASSERT_EQ(a.RandUnit(), b.RandUnit());
    }
    // Each of the 50 rounds makes two calls of one draw each.
    EXPECT_EQ(a.GetDrawCount(), 100u);
    EXPECT_EQ(a.GetDrawCount(), b.GetDrawCount());
}

// Seed replaces only the state words, while SetSeed also records the seed and clears the count.
// After Seed alone, GetSeed therefore no longer names the seed the state came from.
TEST(KyRandNumGeneratorTest, SeedAloneKeepsSeedAndCount)
{
    KyGenerator generator;
    generator.SetSeed(5);
    generator.RandUnit();
    generator.Seed(6);
    EXPECT_EQ(generator.GetSeed(), 5u);
    EXPECT_EQ(generator.GetDrawCount(), 1u);
    generator.SetSeed(6);
    EXPECT_EQ(generator.GetDrawCount(), 0u);
}

// Every operation either draws exactly once or not at all; a call that does
// not draw must leave the sequence where it was.
TEST(KyRandNumGeneratorTest, DrawCounting)
{
    const uint32_t zeros[] = {0, 0, 0};
    const uint32_t totalOne[] = {0, 1, 0};
    const uint32_t weights[] = {2, 0, 5};
    const uint32_t lastOnly[] = {0, 0, 5};
    const uint32_t secondOfTwo[] = {0, 1};
    const float zeroFloats[] = {0.0f, 0.0f};
    const float floats[] = {0.5f, 1.5f};
    // Only a place for the orders to go; this test looks at draws, not at the contents.
    uint32_t order[4] = {};
    // The name labels a failure, and draws is how many raw outputs the call may consume.
    struct Case
    {
        const char* name;
        uint32_t draws;
        std::function<void(KyGenerator&)> call;
    };
    // Integer weights draw only while their total is above 1, as a remainder modulo 1 can only be
    // 0. Float weights draw for any positive total, so {0.5, 1.5} costs two draws even though one
    // index is left for the second. Permutation(n) costs n - 1 draws, because the first element
    // has nothing to swap with.
    const Case cases[] = {
        {"RandIndex(1)", 0, [](KyGenerator& g) { g.RandIndex(1); }},
        {"RandIndex(0)", 0, [](KyGenerator& g) { g.RandIndex(0); }},
        {"RandIndex(-4)", 0, [](KyGenerator& g) { g.RandIndex(-4); }},
        {"RandIndex(2)", 1, [](KyGenerator& g) { g.RandIndex(2); }},
        {"RandRange(3,3)", 0, [](KyGenerator& g) { EXPECT_EQ(g.RandRange(3.0f, 3.0f), 3.0f); }},
        {"RandRange(3,4)", 1, [](KyGenerator& g) { g.RandRange(3.0f, 4.0f); }},
        {"RandSymmetric(0)", 0, [](KyGenerator& g) { EXPECT_EQ(g.RandSymmetric(0.0f), 0.0f); }},
        {"RandSymmetric(-1)", 0, [](KyGenerator& g) { EXPECT_EQ(g.RandSymmetric(-1.0f), 0.0f); }},
        {"RandSymmetric(1)", 1, [](KyGenerator& g) { g.RandSymmetric(1.0f); }},
        {"RandUnit", 1, [](KyGenerator& g) { g.RandUnit(); }},
        {"WeightedIndex zeros", 0, [&](KyGenerator& g) { EXPECT_EQ(g.RandWeightedIndex(zeros, 3), 0); }},
        {"WeightedIndex total 1", 0, [&](KyGenerator& g) { EXPECT_EQ(g.RandWeightedIndex(totalOne, 3), 1); }},
        {"WeightedIndex none", 0, [](KyGenerator& g) { EXPECT_EQ(g.RandWeightedIndex(nullptr, 3), 0); }},
        {"WeightedIndex", 1, [&](KyGenerator& g) { g.RandWeightedIndex(weights, 3); }},
        // One weight over 1 still draws (and always lands on it); a total of 1 does not.
        {"WeightedIndex last only", 1, [&](KyGenerator& g) { EXPECT_EQ(g.RandWeightedIndex(lastOnly, 3), 2); }},
        {"WeightedIndex {0, 1}", 0, [&](KyGenerator& g) { EXPECT_EQ(g.RandWeightedIndex(secondOfTwo, 2), 1); }},
        {"WeightedIndexFloat zeros", 0,
         [&](KyGenerator& g) { EXPECT_EQ(g.RandWeightedIndexFloat(zeroFloats, 2), 0); }},
        {"WeightedIndexFloat", 1, [&](KyGenerator& g) { g.RandWeightedIndexFloat(floats, 2); }},
        {"Permutation(1)", 0, [&](KyGenerator& g) { g.Permutation(order, 1); }},
        {"Permutation(0)", 0, [&](KyGenerator& g) { g.Permutation(order, 0); }},
        {"Permutation(null)", 0, [](KyGenerator& g) { g.Permutation(nullptr, 3); }},
        {"Permutation(3)", 2, [&](KyGenerator& g) { g.Permutation(order, 3); }},
        {"Permutation(4)", 3, [&](KyGenerator& g) { g.Permutation(order, 4); }},
        {"WeightedOrder zeros", 0, [&](KyGenerator& g) { g.WeightedOrder(zeros, order, 3); }},
        {"WeightedOrder total 1", 0, [&](KyGenerator& g) { g.WeightedOrder(totalOne, order, 3); }},
        // Totals 7, then 5 or 2; then only the zero weight is left.
        {"WeightedOrder", 2, [&](KyGenerator& g) { g.WeightedOrder(weights, order, 3); }},
        {"WeightedOrderFloat zeros", 0, [&](KyGenerator& g) { g.WeightedOrderFloat(zeroFloats, order, 2); }},
        {"WeightedOrderFloat", 2, [&](KyGenerator& g) { g.WeightedOrderFloat(floats, order, 2); }},
    };
    for (const Case& c : cases)
    {
        KyGenerator generator;
        KyGenerator twin;
        generator.SetSeed(31337);
        twin.SetSeed(31337);
        c.call(generator);
        EXPECT_EQ(generator.GetDrawCount(), c.draws) << c.name;
        // The twin skips the expected number of raw outputs. If both then give the same next
        // output, the sequence really moved that far, which the counter alone would not prove.
        for (uint32_t i = 0; i < c.draws; ++i)
            twin.NextUInt32();
        EXPECT_EQ(generator.NextUInt32(), twin.NextUInt32()) << c.name;
    }
}

TEST(KyRandNumGeneratorTest, UnitRangeAndIndexUseTheMaskedDraw)
{
    // The top bit is masked off: 0xFFFFFFFF is the largest draw, 0x80000000 the smallest.
    KyScriptedGenerator generator = Scripted({0xFFFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x80000000u, 0x80000017u,
                                              0xFFFFFFFFu, 0x3FFFFFFFu});
    // The unit value is the masked draw divided by the mask, so both 0 and 1 can occur.
    EXPECT_EQ(generator.RandUnit(), 1.0f);
    EXPECT_EQ(generator.RandUnit(), 0.0f);
    // A unit value of 1 gives 2 + 1 * 2 = 4: the upper end is part of the range.
    EXPECT_EQ(generator.RandRange(2.0f, 4.0f), 4.0f);
    // A unit value of 0 gives the lower end, -3.
    EXPECT_EQ(generator.RandSymmetric(3.0f), -3.0f);
    // The index is the masked draw modulo the count: 23 mod 10 = 3.
    EXPECT_EQ(generator.RandIndex(10), 3);  // 0x17 = 23
    EXPECT_EQ(generator.RandSymmetric(3.0f), 3.0f);
    // 0x3FFFFFFF / 0x7FFFFFFF, both rounded to float first: exactly one half.
    EXPECT_EQ(generator.RandUnit(), 0.5f);
    EXPECT_EQ(generator.GetDrawCount(), 7u);
}

TEST(KyRandNumGeneratorTest, WeightedIndexWalksTheWeights)
{
    const uint32_t weights[] = {0, 0, 5};
    // The draw is taken modulo the total: 7 mod 5 = 2. No r is below a weight of 0, so the walk
    // passes both zeros and stops at index 2.
    KyScriptedGenerator generator = Scripted({7u, 4u, 0u});
    EXPECT_EQ(generator.RandWeightedIndex(weights, 3), 2);
    const uint32_t three[] = {2, 1, 3};  // r = 4 lands in the third weight
    EXPECT_EQ(generator.RandWeightedIndex(three, 3), 2);
    // r = 0 is below the first weight, 2.
    EXPECT_EQ(generator.RandWeightedIndex(three, 3), 0);

    // Float weights: r = RandRange(0, total); a value equal to a weight stops there.
    const float floats[] = {1.0f, 0.0f, 2.0f};
    KyScriptedGenerator floatGenerator = Scripted({0xFFFFFFFFu, 0x80000000u});
    // 3 passes the weight 1 and leaves 2, passes the weight 0, and stops at the last weight
    // because 2 is not greater than 2. Without the stop on equality the largest draw would run off
    // the end.
    EXPECT_EQ(floatGenerator.RandWeightedIndexFloat(floats, 3), 2);  // r = 3
    EXPECT_EQ(floatGenerator.RandWeightedIndexFloat(floats, 3), 0);  // r = 0
}

TEST(KyRandNumGeneratorTest, PermutationIsInsideOutFisherYates)
{
    // i = 1: j = 1 mod 2 = 1 (stays); i = 2: j = 0 mod 3 = 0 (swaps with the front).
    KyScriptedGenerator generator = Scripted({1u, 0u});
    // The 9s show that the call writes the starting indices itself and does not shuffle what the
    // buffer held.
    uint32_t out[3] = {9, 9, 9};
    generator.Permutation(out, 3);
    // The order grows from {0} to {0, 1}; then 2 takes the front and the 0 from there moves to the
    // end.
    EXPECT_EQ(std::vector<uint32_t>(out, out + 3), (std::vector<uint32_t>{2, 1, 0}));

    KyGenerator random;
    random.SetSeed(2024);
    for (int count = 1; count <= 40; ++count)
    {
        // The filler is no valid index, so a slot left unwritten fails the check.
        std::vector<uint32_t> order(count, 12345u);
        random.Permutation(order.data(), count);
        ASSERT_TRUE(IsPermutation(order)) << count;
    }
}

TEST(KyRandNumGeneratorTest, PermutationIsUniform)
{
    KyGenerator generator;
    generator.SetSeed(7);
    std::map<std::vector<uint32_t>, int> seen;
    for (int i = 0; i < 6000; ++i)
    {
        std::vector<uint32_t> order(3);
        generator.Permutation(order.data(), 3);
        ++seen[order];
    }
    // Three elements have 3! = 6 orders, and each must turn up.
    ASSERT_EQ(seen.size(), 6u);
    // The expected count is 6000 / 6 = 1000 with a standard deviation of about 29, so 150 is a
    // wide margin. The fixed seed makes every run give the same counts.
    for (const auto& [order, hits] : seen)
        EXPECT_NEAR(hits, 1000, 150);
}

TEST(KyRandNumGeneratorTest, WeightedOrderPutsZeroWeightsLastWithoutRepeats)
{
    struct Case
    {
        std::vector<uint32_t> weights;
        std::vector<uint32_t> draws;
        std::vector<uint32_t> expected;
        uint32_t drawCount;
    };
    // In the first case r = 3 falls in the weight 5, so index 1 leads and the zeros follow in
    // index order. In the last, the total is 5 and r = 4 passes the weight 4 to reach index 3;
    // then the total is 4 and r = 0 picks index 1.
    const Case cases[] = {
        {{0, 5, 0}, {3}, {1, 0, 2}, 1},
        {{1, 0}, {}, {0, 1}, 0},
        {{0, 0, 0}, {}, {0, 1, 2}, 0},
        // Totals 5 and 4 (r = 2 passes weight 1); index 1 alone totals 1: no draw.
        {{1, 1, 3}, {0, 2}, {0, 2, 1}, 2},
        {{0, 4, 0, 1}, {4, 0}, {3, 1, 0, 2}, 2},
    };
    for (const Case& c : cases)
    {
        KyScriptedGenerator generator = Scripted(c.draws);
        std::vector<uint32_t> out(c.weights.size(), 99u);
        generator.WeightedOrder(c.weights.data(), out.data(), static_cast<int32_t>(out.size()));
        EXPECT_EQ(out, c.expected) << "first weight " << c.weights[0];
        // A superfluous draw past the script would return 0 and might leave the order unchanged,
        // so the count is checked as well.
        EXPECT_EQ(generator.GetDrawCount(), c.drawCount);
    }
}

TEST(KyRandNumGeneratorTest, WeightedOrdersAreAlwaysPermutations)
{
    KyGenerator generator;
    generator.SetSeed(11);
    // The tables come from a generator of their own, so that building them does not advance the
    // one being tested.
    KyGenerator tables;
    tables.SetSeed(12);
    for (int round = 0; round < 300; ++round)
    {
        const int32_t count = 1 + tables.RandIndex(12);
        std::vector<uint32_t> weights(count);
        std::vector<float> floatWeights(count);
        for (int32_t i = 0; i < count; ++i)
        {
            // About half of the weights are zero.
            weights[i] = tables.RandIndex(2) == 0 ? 0u : static_cast<uint32_t>(tables.RandIndex(50));
            // A weight of 0 stays exactly 0 after the scaling.
            floatWeights[i] = static_cast<float>(weights[i]) * 0.1f;
        }
        std::vector<uint32_t> order(count);
        generator.WeightedOrder(weights.data(), order.data(), count);
        ASSERT_TRUE(IsPermutation(order)) << "round " << round;
        // Positive weights are all chosen before any zero weight.
        bool zeroSeen = false;
        for (uint32_t index : order)
        {
            ASSERT_FALSE(zeroSeen && weights[index] != 0) << "round " << round;
            zeroSeen = zeroSeen || weights[index] == 0;
        }
        // Only the permutation is checked here: a float draw of 0 stops at a zero weight, so zeros
        // may come before positive weights.
        generator.WeightedOrderFloat(floatWeights.data(), order.data(), count);
        ASSERT_TRUE(IsPermutation(order)) << "round " << round;
    }

    // Weights that are not numbers or negative give an order all the same.
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), -1.0f, 2.0f, 0.0f,
                         std::numeric_limits<float>::infinity()};
    // A plain sum of these weights is NaN, and ordered comparisons with NaN are false. So no
    // particular order is expected, only that each index appears once.
    std::vector<uint32_t> order(5);
    for (int round = 0; round < 20; ++round)
    {
        generator.WeightedOrderFloat(odd, order.data(), 5);
        ASSERT_TRUE(IsPermutation(order));
    }
}

TEST(KyRandNumGeneratorTest, WeightedOrderFloatStopsAtAnEqualWeight)
{
    // t = 0 is not greater than the weight 0, so index 0 comes first; the next
    // draw of 0 must not pick index 0 again.
    const float weights[] = {0.0f, 2.0f};
    // Both outputs mask to 0, so t is 0 at each step.
    KyScriptedGenerator generator = Scripted({0x80000000u, 0x80000000u});
    uint32_t out[2] = {};
    generator.WeightedOrderFloat(weights, out, 2);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 1u);
    // The second step draws although only index 1 is left, because the remaining total is 2.
    EXPECT_EQ(generator.GetDrawCount(), 2u);
}

TEST(KyRandNumGeneratorTest, WeightedOrderFollowsTheWeights)
{
    const uint32_t weights[] = {1, 3};
    const float floatWeights[] = {1.0f, 3.0f};
    KyGenerator generator;
    generator.SetSeed(5);
    int firstIsHeavy = 0;
    int floatFirstIsHeavy = 0;
    uint32_t out[2];
    for (int i = 0; i < 4000; ++i)
    {
        generator.WeightedOrder(weights, out, 2);
        firstIsHeavy += out[0] == 1 ? 1 : 0;
        generator.WeightedOrderFloat(floatWeights, out, 2);
        floatFirstIsHeavy += out[0] == 1 ? 1 : 0;
    }
    // The weight 3 of a total of 4 should come first in 3/4 of 4000 rounds, which is 3000. The
    // standard deviation is about 27, so 200 leaves ample room.
    EXPECT_NEAR(firstIsHeavy, 3000, 200);
    EXPECT_NEAR(floatFirstIsHeavy, 3000, 200);
}

TEST(KyRandNumManagerTest, ManagersStartFromTheFixedSeed)
{
    KyRandNumManager* game = KySingleton<KyRandNumManager>::GetInstance();
    game->Reseed(KyRandNumManager::kInitialSeed);  // another test may have drawn from it
    // The seed is written out here, so a change of kInitialSeed fails the test.
    std::mt19937 reference = StdWithLinearSeed(1234567);
    // Copied before the loop advances the reference, so it still stands at the first output for
    // the second manager.
    std::mt19937 referenceTwin = reference;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(game->NextUInt32(), reference());

    // A new instance of the other manager starts from the same seed.
    KySingleton<KyRandNonDetNumManager>::DestroyInstance();
    // DestroyInstance comes first, so this call builds a new manager, whose seed, count and mask
    // are those of construction and not of a Reseed.
    KyRandNonDetNumManager* effects = KySingleton<KyRandNonDetNumManager>::GetInstance();
    EXPECT_EQ(effects->GetSeed(), 1234567u);
    EXPECT_EQ(effects->GetDrawCount(), 0u);
    EXPECT_EQ(effects->GetMask(), 0x7FFFFFFFu);
    EXPECT_EQ(effects->NextUInt32(), referenceTwin());
    KySingleton<KyRandNonDetNumManager>::DestroyInstance();
}
