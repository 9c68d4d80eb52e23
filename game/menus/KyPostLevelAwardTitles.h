#pragma once

#include <cstdint>
#include <vector>

class KyQuirksDataManager;

// One user's award statistics of a level: the 80-byte block that travels with
// the post-level results (byte 0 present, then the figures from byte 4 on).
struct KyPlayerQuirkMetrics
{
    static constexpr uint32_t kBytes = 80;

    bool present = false;
    float extractionTime = 0.0f;  // 0: did not extract
    float intel = 0.0f;
    float ridingTime = 0.0f;
    float carryingTime = 0.0f;
    uint32_t robotsKilled = 0;
    uint32_t flyersKilled = 0;
    uint32_t propsDestroyed = 0;
    uint32_t armourBreaks = 0;
    uint64_t coinsCollected = 0;
    uint32_t dives = 0;
    uint32_t digs = 0;
    uint32_t rolls = 0;
    uint32_t abilitiesActivated = 0;
    uint32_t bulletsDodged = 0;
    uint32_t timesRevived = 0;
    float timeInLevel = 0.0f;
    float lowHealthTime = 0.0f;

    // Reads the block's byte form (little-endian words as the level end writes them).
    static KyPlayerQuirkMetrics Read(const uint8_t* bytes);
};

// One award title a user earned: the hash of the quirk record's id and the
// value its text lines print.
struct KyQuirkCandidate
{
    uint32_t id = 0;
    int32_t value = 0;
};

using KyQuirkCandidateLists = std::vector<KyQuirkCandidate>[4];

namespace KyPostLevelAwardTitles
{
// Empties the four lists, then lists every title each user earned, in the
// fixed title order; a title without a design record is never listed.
void CollectCandidates(const KyQuirksDataManager* quirks, const KyPlayerQuirkMetrics (&records)[4],
                       KyQuirkCandidateLists& lists);

// The seed of the choice: (count of the host's visited nodes + 1) x the host's
// node-map seed, wrapping in 32 bits.
uint32_t ChoiceSeed(uint32_t setNodeFlags, uint32_t nodeMapSeed);

// At most one title per user, none given twice: the users with the fewest
// candidates left choose first, and a chosen title is struck from every list.
// out[u] is a position in list u, or -1 (all -1 without quirk records).
// Logs each choice on "Default".
void Choose(const KyQuirksDataManager* quirks, uint32_t seed, const KyQuirkCandidateLists& lists,
            int32_t (&out)[4]);
}  // namespace KyPostLevelAwardTitles
