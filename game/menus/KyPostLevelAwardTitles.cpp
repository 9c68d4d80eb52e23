// The award titles of the results screen: which titles each user earned in a
// level, and the choice of at most one per user that every machine repeats.
#include "game/menus/KyPostLevelAwardTitles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumGenerator.h"
#include "game/data/KyQuirksDataManager.h"

namespace
{
// Decodes each player's raw metrics block, lists the titles those figures earn, and draws at most
// one title per user. Read fills a record, CollectCandidates measures the four records against the
// thresholds in the quirk data, and Choose serves the user with the fewest titles left first,
// striking each drawn title from everybody's list. The draw depends on the seed and on the order
// of the lists, so machines agree only if both are equal. A result is a position in the user's
// candidate list, or -1 for none.
uint32_t ReadWord(const uint8_t* bytes, int32_t word)
{
    const uint8_t* p = bytes + 4 + 4 * word;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Reinterprets the word's bits instead of converting its number: 0x3F800000 becomes 1.0f. Any bit
// pattern gets through, so NaN and infinity can reach the code below.
float ReadFloat(const uint8_t* bytes, int32_t word) { return std::bit_cast<float>(ReadWord(bytes, word)); }

// A float figure as a whole count, truncated. The records of remote users
// come from their machines, so a non-finite or out-of-range figure is held to
// the count's range instead of being converted as it stands.
template <class Count>
Count Whole(float value)
{
    // Half the maximum rounds up to a power of two as a float, and doubling it is exact: 2^31 for
    // int32_t, 2^64 for uint64_t. Every float below the limit therefore fits the type.
    constexpr float kLimit = float(std::numeric_limits<Count>::max() / 2) * 2.0f;  // exactly representable
    // Written as a negation so that NaN, which fails every comparison, gives 0 along with zero and
    // negative values.
    if (!(value > 0.0f))
        return 0;
    return value >= kLimit ? std::numeric_limits<Count>::max() : Count(value);
}

int32_t Truncated(float value) { return Whole<int32_t>(value); }
// The fraction is dropped: a threshold of 2.9 becomes 2, so a test for more than the threshold
// passes from 3 on.
uint64_t CountThreshold(float threshold) { return Whole<uint64_t>(threshold); }

// Needs a non-null manager, which CollectCandidates checks before any lookup. A null result means
// the data lacks the title, and the callers then skip it.
const KyQuirkMetaData* Find(const KyQuirksDataManager* quirks, const char* id)
{
    return quirks->FindQuirkMetaData(KyHash::Compute(id));
}

void Append(KyQuirkCandidateLists& lists, int32_t user, const char* id, int32_t value)
{
    lists[user].push_back({KyHash::Compute(id), value});
}

// "earlyRiser" (smallest extraction time, sign +1) and "lateRiser" (largest,
// sign -1): the winner's time must stand apart from the next one by the
// threshold. Ties go to the lower index.
void Riser(const KyQuirksDataManager* quirks, const KyPlayerQuirkMetrics (&records)[4], KyQuirkCandidateLists& lists,
           const char* id, float sign)
{
    const KyQuirkMetaData* quirk = Find(quirks, id);
    // A threshold of zero, below zero or NaN switches the title off.
    if (quirk == nullptr || !(quirk->threshold > 0.0f))
        return;
    // The extracted record with the smallest signed time other than `skip`;
    // a later record replaces the current one only when strictly smaller.
    const auto extreme = [&](int32_t skip) {
        // A time of exactly 0 counts as not extracted, so such a user can be neither the winner
        // nor the runner-up.
        int32_t found = -1;
        for (int32_t i = 0; i < 4; ++i)
            if (i != skip && records[i].present && records[i].extractionTime != 0.0f &&
                (found < 0 || sign * records[i].extractionTime < sign * records[found].extractionTime))
                found = i;
        return found;
    };
    const int32_t winner = extreme(-1);
    const int32_t second = winner >= 0 ? extreme(winner) : -1;
    // With fewer than two extracted users there is nobody to stand apart from, so no title is
    // given.
    if (second < 0)
        return;
    // The sign keeps the gap non-negative in both directions. With times 100, 130 and 200 and a
    // threshold of 20, the early gap is 130 - 100 = 30 and the late one -(130 - 200) = 70, so both
    // titles are given.
    const float gap = sign * (records[second].extractionTime - records[winner].extractionTime);
    if (gap >= quirk->threshold)
        Append(lists, winner, id, 0);
}

// The statistic is widened to 64 bits so that the coins and the 32-bit counts share one
// comparison.
struct MostTitle
{
    const char* id;
    uint64_t (*statistic)(const KyPlayerQuirkMetrics&);
};

// Titles are appended in table order, and Choose draws by position, so reordering the rows changes
// which titles a given seed picks.
const MostTitle kMostTitles[] = {
    {"armorBuster", [](const KyPlayerQuirkMetrics& r) -> uint64_t { return r.armourBreaks; }},
    {"diveCaptain", [](const KyPlayerQuirkMetrics& r) -> uint64_t { return r.dives; }},
    {"holyMoleY", [](const KyPlayerQuirkMetrics& r) -> uint64_t { return r.digs; }},
    {"urbanRePlanner", [](const KyPlayerQuirkMetrics& r) -> uint64_t { return r.propsDestroyed; }},
    {"coinCollector", [](const KyPlayerQuirkMetrics& r) -> uint64_t { return r.coinsCollected; }},
    {"gremlin", [](const KyPlayerQuirkMetrics& r) -> uint64_t { return r.flyersKilled; }},
    {"tumblingTumbleweed", [](const KyPlayerQuirkMetrics& r) -> uint64_t { return r.rolls; }},
    {"technoTerror", [](const KyPlayerQuirkMetrics& r) -> uint64_t { return r.robotsKilled; }},
    {"MOMGenes", [](const KyPlayerQuirkMetrics& r) -> uint64_t { return r.abilitiesActivated; }},
    {"theOne", [](const KyPlayerQuirkMetrics& r) -> uint64_t { return r.bulletsDodged; }},
};
}  // namespace

// Byte 0 is the presence flag and word n starts at byte 4 + 4n, little-endian. Word 18 ends at
// byte 79, so the caller must supply at least 80 readable bytes. Null gives a default-constructed
// record.
KyPlayerQuirkMetrics KyPlayerQuirkMetrics::Read(const uint8_t* bytes)
{
    KyPlayerQuirkMetrics r;
    if (bytes == nullptr)
        return r;
    // The block's words by index; word 8 is reserved, 9-10 the coins.
    static constexpr std::pair<int32_t, float KyPlayerQuirkMetrics::*> kFloats[] = {
        {0, &KyPlayerQuirkMetrics::extractionTime}, {1, &KyPlayerQuirkMetrics::intel},
        {2, &KyPlayerQuirkMetrics::ridingTime},     {3, &KyPlayerQuirkMetrics::carryingTime},
        {17, &KyPlayerQuirkMetrics::timeInLevel},   {18, &KyPlayerQuirkMetrics::lowHealthTime}};
    static constexpr std::pair<int32_t, uint32_t KyPlayerQuirkMetrics::*> kCounts[] = {
        {4, &KyPlayerQuirkMetrics::robotsKilled},        {5, &KyPlayerQuirkMetrics::flyersKilled},
        {6, &KyPlayerQuirkMetrics::propsDestroyed},      {7, &KyPlayerQuirkMetrics::armourBreaks},
        {11, &KyPlayerQuirkMetrics::dives},              {12, &KyPlayerQuirkMetrics::digs},
        {13, &KyPlayerQuirkMetrics::rolls},              {14, &KyPlayerQuirkMetrics::abilitiesActivated},
        {15, &KyPlayerQuirkMetrics::bulletsDodged},      {16, &KyPlayerQuirkMetrics::timesRevived}};
    r.present = bytes[0] != 0;
    for (const auto& [word, field] : kFloats)
        r.*field = ReadFloat(bytes, word);
    for (const auto& [word, field] : kCounts)
        r.*field = ReadWord(bytes, word);
    // Word 9 is the low half and word 10 the high half: 5 and 1 make 4294967301.
    r.coinsCollected = uint64_t(ReadWord(bytes, 9)) | (uint64_t(ReadWord(bytes, 10)) << 32);
    return r;
}

namespace KyPostLevelAwardTitles
{
void CollectCandidates(const KyQuirksDataManager* quirks, const KyPlayerQuirkMetrics (&records)[4],
                       KyQuirkCandidateLists& lists)
{
    // Cleared before the null check, so that a caller without quirk data gets empty lists rather
    // than those of an earlier level.
    for (auto& list : lists)
        list.clear();
    if (quirks == nullptr)
        return;
    int32_t present = 0;
    for (const auto& record : records)
        present += record.present ? 1 : 0;

    // These titles compare players with each other, so they need two present records. The ones
    // after this block measure a user alone and can be earned solo too.
    if (present >= 2)
    {
        Riser(quirks, records, lists, "earlyRiser", 1.0f);
        Riser(quirks, records, lists, "lateRiser", -1.0f);
        if (const KyQuirkMetaData* fax = Find(quirks, "justTheFaxPlz"); fax != nullptr && fax->threshold > 0.0f)
        {
            const float share = fax->threshold / 100.0f;
            float total = 0.0f;
            for (const auto& record : records)
                if (record.present)
                    total += record.intel;
            // Guards the division below against a zero, NaN or infinite total. With a threshold of
            // 50 and intel of 30 and 10, the first user's share is 0.75, which earns the title
            // with the value 75.
            if (total > 0.0f && std::isfinite(total))
                for (int32_t i = 0; i < 4; ++i)
                    if (records[i].present && records[i].intel / total > share)
                        Append(lists, i, "justTheFaxPlz", Truncated(records[i].intel / total * 100.0f));
        }
        for (const MostTitle& title : kMostTitles)
        {
            const KyQuirkMetaData* quirk = Find(quirks, title.id);
            if (quirk == nullptr)
                continue;
            const uint64_t floor = CountThreshold(quirk->threshold);
            int32_t winner = -1;
            uint64_t best = 0;
            for (int32_t i = 0; i < 4; ++i)
            {
                const uint64_t value = title.statistic(records[i]);
                // Both tests are strict, so the floor itself does not qualify and a tie stays with
                // the lower index. With a threshold of 3.5 and counts 3, 5, 5 and 0, the floor is
                // 3 and user 1 wins with 5.
                if (records[i].present && value > floor && value > best)
                {
                    winner = i;
                    best = value;
                }
            }
            // A best count of 1 earns nothing, even where the threshold is 0.
            if (winner >= 0 && best >= 2)
                Append(lists, winner, title.id, int32_t(uint32_t(best)));
        }
    }

    if (const KyQuirkMetaData* necro = Find(quirks, "necroFancy"))
        for (int32_t i = 0; i < 4; ++i)
            if (records[i].present && records[i].timesRevived > CountThreshold(necro->threshold))
                Append(lists, i, "necroFancy", int32_t(records[i].timesRevived & 0x7FFFFFFFu));
    if (const KyQuirkMetaData* bloody = Find(quirks, "bloodyBuddy"))
        for (int32_t i = 0; i < 4; ++i)
        {
            const KyPlayerQuirkMetrics& r = records[i];
            // Also keeps the ratio below from dividing by zero.
            if (!r.present || !(r.timeInLevel > 0.0f))
                continue;
            const float ratio = r.lowHealthTime / r.timeInLevel;
            // Reaching the threshold is enough here. Low health for 45 of 60 gives 0.75, stored as
            // 75; the clamp lifts a share under one percent to 1 and holds one above the whole
            // level to 100.
            if (ratio >= bloody->threshold / 100.0f)
                Append(lists, i, "bloodyBuddy", std::clamp(Truncated(ratio * 100.0f), 1, 100));
        }
    // This title and the next go to every present user whose time reaches the threshold, and store
    // the time without its fraction.
    if (const KyQuirkMetaData* ride = Find(quirks, "rideOrDie"))
        for (int32_t i = 0; i < 4; ++i)
            if (records[i].present && records[i].ridingTime >= ride->threshold)
                Append(lists, i, "rideOrDie", Truncated(records[i].ridingTime));
    if (const KyQuirkMetaData* lift = Find(quirks, "needALift"))
        for (int32_t i = 0; i < 4; ++i)
            if (records[i].present && records[i].carryingTime >= lift->threshold)
                Append(lists, i, "needALift", Truncated(records[i].carryingTime));
}

// Unsigned arithmetic wraps the same way on every machine. The added 1 keeps the map's seed in
// play when no flags are set: flags 0 and seed 7 give 7, flags 2 give 21.
uint32_t ChoiceSeed(uint32_t setNodeFlags, uint32_t nodeMapSeed) { return (setNodeFlags + 1u) * nodeMapSeed; }

void Choose(const KyQuirksDataManager* quirks, uint32_t seed, const KyQuirkCandidateLists& lists, int32_t (&out)[4])
{
    struct Entry
    {
        uint32_t id;
        // The index in the caller's list, kept because erasing drawn titles shifts the entries of
        // the working copy.
        int32_t position;
    };
    std::vector<Entry> working[4];
    int32_t toServe[4];
    int32_t serveCount = 0;
    for (int32_t u = 0; u < 4; ++u)
    {
        // Set for all four users before the null check, so that out is valid on every return.
        out[u] = -1;
        for (size_t k = 0; k < lists[u].size(); ++k)
            working[u].push_back({lists[u][k].id, int32_t(k)});
        if (!lists[u].empty())
            toServe[serveCount++] = u;
    }
    if (quirks == nullptr)
        return;
    // Local and reseeded on each call, so no earlier random draw influences the choice.
    KyRandNumGenerator<KyRandomSeed> random;
    random.Reseed(seed);
    while (serveCount > 0)
    {
        // Sorted again each round, since a drawn title shortens other lists. Serving the shortest
        // list first lowers the risk that its titles are gone. The sort must be stable: equal
        // lengths would otherwise have no fixed order, and machines could differ.
        std::stable_sort(toServe, toServe + serveCount,
                         [&](int32_t a, int32_t b) { return working[a].size() < working[b].size(); });
        const int32_t u = toServe[0];
        std::copy(toServe + 1, toServe + serveCount, toServe);
        --serveCount;
        // Earlier picks may have taken all of this user's titles. The user keeps -1 and no random
        // number is used up.
        if (working[u].empty())
        {
            KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelV2Menu::ChooseQuirks",
                  "There are no available quirks for user %d", u);
            continue;
        }
        const int32_t k = random.RandIndex(int32_t(working[u].size()));
        const uint32_t chosen = working[u][size_t(k)].id;
        out[u] = working[u][size_t(k)].position;
        // The lookup serves the log text alone; the pick stands even when the id is unknown.
        const KyQuirkMetaData* record = quirks->FindQuirkMetaData(chosen);
        if (record != nullptr)
            KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelV2Menu::ChooseQuirks",
                  "Choosing quirk index %d (%s) for user %d", out[u], record->id.CStr(), u);
        else
            KyLog(kLogStatus, g_logChannelDefault, "KyPostLevelV2Menu::ChooseQuirks",
                  "Choosing quirk index %d (<unknown>) for user %d", out[u], u);
        // Makes each title unique among the users. With lists {A, B} and {A}, user 1 is served
        // first and takes A at position 0; user 0 then has only B left and gets its original
        // position, 1.
        for (auto& list : working)
            std::erase_if(list, [chosen](const Entry& e) { return e.id == chosen; });
    }
}
}  // namespace KyPostLevelAwardTitles
