// Which award titles users earn in a level, and the choice of one title per
// user that every machine repeats from the same lists and host profile.
#include "game/menus/KyPostLevelAwardTitles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumGenerator.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "game/data/KyQuirksDataManager.h"

namespace
{
using Metrics = KyPlayerQuirkMetrics;

// An expected candidate, with its id as readable text; it is hashed when compared, because the
// lists hold hashes.
struct Title
{
    const char* id;
    int32_t value;
};

struct CandidateCase
{
    const char* name;
    // These become the whole design data of the case, so a title left out here has no record and
    // can't be listed.
    std::vector<std::pair<const char*, float>> thresholds;
    std::vector<Metrics> records;  // user indices 0.., present unless said
    // One list per user index. Users beyond its end are expected to have no titles.
    std::vector<std::vector<Title>> expected;
};

// A default record counts as absent, so a record that should take part has to pass through here.
Metrics Present(Metrics m)
{
    m.present = true;
    return m;
}

KyQuirksDataManager Quirks(const std::vector<std::pair<const char*, float>>& thresholds)
{
    KyQuirksDataManager quirks;
    for (const auto& [id, threshold] : thresholds)
    {
        // The hash is filled in beside the text id, because candidates carry the hash of an id and
        // not its text.
        KyQuirkMetaData record;
        record.id = id;
        record.idHash = KyHash::Compute(id);
        record.threshold = threshold;
        quirks.AddQuirkMetaData(record);
    }
    return quirks;
}

// A time of 0 means that the user didn't extract; the riser cases use it for a user who takes no
// part.
Metrics Extracted(float t) { Metrics m; m.extractionTime = t; return Present(m); }
Metrics Intel(float v) { Metrics m; m.intel = v; return Present(m); }
Metrics Armour(uint32_t v) { Metrics m; m.armourBreaks = v; return Present(m); }
Metrics Health(float low, float in) { Metrics m; m.lowHealthTime = low; m.timeInLevel = in; return Present(m); }

TEST(KyPostLevelAwardTitlesTest, CandidatesFollowTheTitleRules)
{
    Metrics coins = Present(Metrics());
    // The count needs 64 bits, but a title's figure has 32: the low half of 2^32 + 5 is 5.
    coins.coinsCollected = (uint64_t(1) << 32) + 5;
    Metrics busy = Present(Metrics());
    busy.timesRevived = 3;
    // The figure is cut to a whole number, 12, not rounded to 13.
    busy.ridingTime = 12.7f;
    busy.carryingTime = 1e30f;  // a peer's figure out of range
    busy.armourBreaks = 9;
    // A record in its travelling form: present, 7 armour breaks at byte 32,
    // 2^32 + 3 coins at byte 40, 4 s of 8 s in the level at low health (72, 76).
    uint8_t block[KyPlayerQuirkMetrics::kBytes] = {1};
    block[32] = 7;
    // The count is stored with its lowest byte first: 3 at byte 40 and 1 at byte 44 make 3 + 2^32,
    // of which the title shows 3.
    block[40] = 3;
    block[44] = 1;
    const float inLevel = 8.0f, lowHealth = 4.0f;
    std::memcpy(block + 72, &inLevel, 4);
    std::memcpy(block + 76, &lowHealth, 4);
    const Metrics read = KyPlayerQuirkMetrics::Read(block);
    // With 50 breaks this record would beat the 4 and 3 of the others, so the case fails if an
    // absent user is counted.
    Metrics absent = Armour(50);
    absent.present = false;

    // Intel is judged by its percentage of the users' total: 30 and 70 give 30% and 70%, so a
    // threshold of 50 leaves the second user alone. Risers need a gap between the first and last
    // extraction: 40 and 50 are 10 apart, which meets a threshold of 10, while two at 50 don't
    // reach 0.5. Low health is a percentage of the time in the level: 0.04 of 10 seconds is 0.4%,
    // raised to 1, and no time in the level gives no title, which also avoids dividing by zero.
    const CandidateCase cases[] = {
        {"intel above the share: only the second user", {{"justTheFaxPlz", 50}}, {Intel(30), Intel(70)},
         {{}, {{"justTheFaxPlz", 70}}}},
        {"intel with a low share: both", {{"justTheFaxPlz", 20}}, {Intel(30), Intel(70)},
         {{{"justTheFaxPlz", 30}}, {{"justTheFaxPlz", 70}}}},
        {"armour tie goes to the lower index", {{"armorBuster", 3}}, {Armour(6), Armour(6)}, {{{"armorBuster", 6}}, {}}},
        {"the best value must be at least 2", {{"armorBuster", 0}}, {Armour(1), Armour(0)}, {{}, {}}},
        {"an absent record takes no part", {{"armorBuster", 0}}, {Armour(4), Armour(3), absent},
         {{{"armorBuster", 4}}, {}, {}}},
        {"comparative titles need two present users", {{"armorBuster", 0}, {"necroFancy", 2}}, {busy},
         {{{"necroFancy", 3}}}},
        {"extraction gap below the threshold", {{"earlyRiser", 0.5f}}, {Extracted(50), Extracted(50)}, {{}, {}}},
        {"early and late risers", {{"earlyRiser", 10}, {"lateRiser", 10}}, {Extracted(40), Extracted(50), Extracted(0)},
         {{{"earlyRiser", 0}}, {{"lateRiser", 0}}, {}}},
        {"one extracted user is neither", {{"earlyRiser", 1}}, {Extracted(40), Extracted(0)}, {{}, {}}},
        {"coins give their low 32 bits", {{"coinCollector", 0}}, {coins, Present(Metrics())},
         {{{"coinCollector", 5}}, {}}},
        {"titles in their fixed order, figures held in range",
         {{"needALift", 5}, {"rideOrDie", 10}, {"necroFancy", 2}, {"armorBuster", 0}},
         {busy, Present(Metrics())},
         {{{"armorBuster", 9}, {"necroFancy", 3}, {"rideOrDie", 12}, {"needALift", 2147483647}}, {}}},
        {"low health: none without time in level, 100 at the whole, 1 at the least", {{"bloodyBuddy", 0}},
         {Health(5, 0), Health(10, 10), Health(0.04f, 10)}, {{}, {{"bloodyBuddy", 100}}, {{"bloodyBuddy", 1}}}},
        {"a record read from its bytes", {{"armorBuster", 0}, {"coinCollector", 0}, {"bloodyBuddy", 10}},
         {read, Present(Metrics())}, {{{"armorBuster", 7}, {"coinCollector", 3}, {"bloodyBuddy", 50}}, {}}},
        {"a title without its record is never listed", {{"armorBuster", 0}}, {busy, Intel(5)},
         {{{"armorBuster", 9}}, {}}},
    };
    for (const CandidateCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const KyQuirksDataManager quirks = Quirks(c.thresholds);
        Metrics records[4];
        for (size_t i = 0; i < c.records.size(); ++i)
            records[i] = c.records[i];
        KyQuirkCandidateLists lists;
        // No case expects a title for the fourth user, so this stale entry shows up as a wrong
        // size unless CollectCandidates empties the lists.
        lists[3].push_back({1, 1});  // emptied first
        KyPostLevelAwardTitles::CollectCandidates(&quirks, records, lists);
        for (size_t u = 0; u < 4; ++u)
        {
            const std::vector<Title> want = u < c.expected.size() ? c.expected[u] : std::vector<Title>();
            EXPECT_EQ(lists[u].size(), want.size()) << "user " << u;
            // An EXPECT doesn't stop the test, so lists of different sizes are skipped here to
            // keep the loop below from indexing past the end.
            if (lists[u].size() != want.size())
                continue;
            for (size_t k = 0; k < want.size(); ++k)
            {
                // Compared place by place, so the order of a user's titles is checked as well as
                // their presence.
                EXPECT_EQ(lists[u][k].id, KyHash::Compute(want[k].id)) << want[k].id;
                EXPECT_EQ(lists[u][k].value, want[k].value) << want[k].id;
            }
        }
    }
}

struct ChoiceCase
{
    const char* name;
    std::vector<std::vector<const char*>> lists;
    // An index into the user's own list as it was handed in, or -1 for no title.
    int32_t expected[4];
    int logLines;
};

TEST(KyPostLevelAwardTitlesTest, ChoiceServesTheFewestFirstAndGivesNoTitleTwice)
{
    // The seed is (first + 1) x second in 32 bits: 256 x 0x80000001 is 0x8000000100, which wraps
    // to 0x100, and 3 x 7 is 21.
    EXPECT_EQ(KyPostLevelAwardTitles::ChoiceSeed(255, 0x80000001u), 0x100u);  // the product wraps
    EXPECT_EQ(KyPostLevelAwardTitles::ChoiceSeed(2, 7), 21u);

    const uint32_t seed = KyPostLevelAwardTitles::ChoiceSeed(3, 12345);
    // The draws the choice must make, in serving order: user 1 (two left),
    // then user 0 (three left).
    KyRandNumGenerator<KyRandomSeed> reference;
    // The generator's state moves on with each draw, so the two draws must be made in serving
    // order and with the same ranges, first 2 and then 3, to match those inside Choose.
    reference.Reseed(seed);
    const int32_t firstDraw = reference.RandIndex(2);
    const int32_t secondDraw = reference.RandIndex(3);

    // In the fourth case user 3 has one candidate and is served first, taking "armorBuster". User
    // 1 is left with "gremlin", reported as index 1 because striking a title doesn't renumber the
    // list. A user whose candidates were all struck gets -1 and still logs a line; one whose list
    // was empty from the start logs nothing.
    const ChoiceCase cases[] = {
        {"four empty lists", {}, {-1, -1, -1, -1}, 0},
        {"a single candidate takes no draw", {{}, {}, {"gremlin"}}, {-1, -1, 0, -1}, 1},
        {"the lower index is served first among equals", {{"gremlin"}, {}, {"gremlin"}}, {0, -1, -1, -1}, 2},
        {"fewest first, the taken title struck", {{}, {"armorBuster", "gremlin"}, {}, {"armorBuster"}},
         {-1, 1, -1, 0}, 2},
        {"a title held twice loses both entries", {{"theOne", "theOne"}, {"theOne"}}, {-1, 0, -1, -1}, 2},
        {"draws in serving order", {{"a", "b", "c"}, {"d", "e"}}, {secondDraw, firstDraw, -1, -1}, 2},
    };
    const KyQuirksDataManager quirks = Quirks({{"armorBuster", 0}, {"gremlin", 0}, {"theOne", 0}});
    for (const ChoiceCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        KyQuirkCandidateLists lists;
        for (size_t u = 0; u < c.lists.size(); ++u)
            for (const char* id : c.lists[u])
                lists[u].push_back({KyHash::Compute(id), 7});
        KyCapturingLogListener log;
        // Filled with 9, which no case expects, so an entry that Choose leaves unwritten is
        // noticed.
        int32_t out[4] = {9, 9, 9, 9};
        KyPostLevelAwardTitles::Choose(&quirks, seed, lists, out);
        for (int u = 0; u < 4; ++u)
            EXPECT_EQ(out[u], c.expected[u]) << "user " << u;
        EXPECT_EQ(log.Count("Choosing quirk index") + log.Count("There are no available quirks"), c.logLines);
    }

    KyCapturingLogListener log;
    KyQuirkCandidateLists lists;
    lists[0].push_back({KyHash::Compute("unheard"), 1});
    lists[1].push_back({KyHash::Compute("gremlin"), 1});
    int32_t out[4];
    KyPostLevelAwardTitles::Choose(&quirks, seed, lists, out);
    EXPECT_EQ(out[0], 0);  // chosen though the design data lacks it
    EXPECT_EQ(log.Count("Choosing quirk index 0 (<unknown>) for user 0"), 1);
    EXPECT_EQ(log.Count("Choosing quirk index 0 (gremlin) for user 1"), 1);
    EXPECT_EQ(log.Count("There are no available quirks for user 2"), 0);
    // The lists are still passed in, so the -1 comes from the missing design data; the call above
    // had left 0 in this place.
    KyPostLevelAwardTitles::Choose(nullptr, seed, lists, out);
    EXPECT_EQ(out[0], -1);  // without the design data nobody gets a title
}
}  // namespace
