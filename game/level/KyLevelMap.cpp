/*
 * Builds the row of chunks for one plane of a level, either from weighted random picks or by
 * replacing the chunks of another map. Create fills the whole row with chunks of one tag, cuts it
 * to the width limit, lays runs of tagged chunks into it, pads it with untagged chunks and finally
 * logs seams that do not match. The row is a vector of chunk name hashes, and runs and validation
 * treat it as a ring. CreateDuplicate instead goes through the source row slot by slot and applies
 * the plane's replacement rules, with a generator of its own.
 */
#include "game/level/KyLevelMap.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumGenerator.h"
#include "game/data/KyLevelLibrary.h"
#include "game/level/KyLevelMap_local.h"
#include "game/level/KyLevelSectionData.h"
#include "game/level/KyLevelUtils_lists.h"

// Map generation. Every choice is drawn, in a fixed order, from one generator
// reseeded with the plane's seed, so host and peers that share the seed and
// the data build the same rows: keep the order of the draws below.
namespace KyLevelMapDefs
{
using TagPair = std::pair<uint32_t, uint32_t>;

constexpr uint32_t kMaxWeights = KyLevelMap::kMaxWeights;
// The most slots a plane may have; wider planes in a level file are refused,
// and padding stops growing a map here.
constexpr uint32_t kMaxMapWidth = 4096;

// Returns a value in [0, n); a draw of 17 with n = 5 gives 2. For n below 2 nothing is drawn and
// the generator does not advance, so a list of one element and a list of two lead to different
// sequences afterwards: peers stay in step only if their lists have the same sizes.
uint32_t DrawBelow(Generator& generator, uint32_t n)
{
    return n < 2 ? 0u : generator.Draw() % n;
}

float ChunkWidth(const KyLevelChunkMetadata* chunk)
{
    return chunk != nullptr ? chunk->max.x - chunk->min.x : 0.0f;
}

void CountInstances(const uint32_t* slots, uint32_t slotCount, InstanceCounts& counts)
{
    counts.clear();
    for (uint32_t i = 0; i < slotCount; ++i)
        ++counts[slots[i]];
}

// trunc(1000 x weight scale clamped to [0, 256]); 1000 without metadata.
uint32_t ChunkWeight(const KyLevelChunkMetadata* chunk)
{
    if (chunk == nullptr)
        return 1000u;
    // NaN clamps to 0 as well: the comparison keeps it out of the range.
    const float scale = chunk->weightScale > 0.0f ? std::min(chunk->weightScale, 256.0f) : 0.0f;
    // A scale of 2.5 gives 2500, 300 is held at 256 and gives 256000, and 0.0005 is cut to 0,
    // which keeps the chunk out of the draw while another one has weight.
    return uint32_t(1000.0f * scale);
}

// Candidates beyond capacity are left out, and weights beyond the candidates are set to 0 so that
// no stale stack value can take part in a pick.
void InitWeights(const KyLevelLibrary* library, const std::vector<uint32_t>& candidates, uint32_t* weights,
                 uint32_t capacity)
{
    const uint32_t n = std::min<uint32_t>(uint32_t(candidates.size()), capacity);
    for (uint32_t i = 0; i < n; ++i)
        weights[i] = ChunkWeight(library->FindChunkMetadata(candidates[i]));
    for (uint32_t i = n; i < capacity; ++i)
        weights[i] = 0;
}

void LogInstanceLimitExceeded(uint32_t tags, size_t choices)
{
    KyLog(kLogWarning, g_logChannelDefault, "KyLevelMapDefs::AdjustWeightsByInstanceCount",
          "The chunk map could not be generated within chunk instance limits, so some chunks will exceed their "
          "max count. Generating run for tags 0x%x, num choices=%u",
          tags, uint32_t(choices));
}

// Takes candidates without metadata, or with their instance limit reached, out of the draw. If
// that leaves no weight at all, the initial weights come back with a warning, so the limit gives
// way rather than the slot staying empty. For example, weights 1000 and 500 become 0 and 500 once
// the first chunk is used up, and 1000 and 500 again when both are.
void AdjustWeightsByInstanceCount(const KyLevelLibrary* library, const std::vector<uint32_t>& candidates,
                                  uint32_t tags, const InstanceCounts& counts, uint32_t* weights,
                                  uint32_t weightCount)
{
    const uint32_t n = std::min<uint32_t>(uint32_t(candidates.size()), weightCount);
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const KyLevelChunkMetadata* chunk = library->FindChunkMetadata(candidates[i]);
        const auto found = counts.find(candidates[i]);
        const uint32_t used = found != counts.end() ? found->second : 0u;
        if (chunk == nullptr || used >= chunk->maxInstances)
            weights[i] = 0;
        sum += weights[i];
    }
    if (sum == 0)
    {
        LogInstanceLimitExceeded(tags, candidates.size());
        InitWeights(library, candidates, weights, weightCount);
    }
}

// Picks one candidate by weight after the usual init and adjustment.
uint32_t PickOne(const KyLevelLibrary* library, const std::vector<uint32_t>& candidates, uint32_t tags,
                 const InstanceCounts& counts, Generator& generator)
{
    uint32_t weights[kMaxWeights];
    const uint32_t n = std::min<uint32_t>(uint32_t(candidates.size()), kMaxWeights);
    InitWeights(library, candidates, weights, kMaxWeights);
    AdjustWeightsByInstanceCount(library, candidates, tags, counts, weights, n);
    return uint32_t(generator.RandWeightedIndex(weights, int32_t(n)));
}

// Fills length slots from start on, wrapping at the end of the row, and adds the picks to counts.
// Returns the candidate index of the last pick, or -1 if nothing was placed.
int32_t GenerateMapRange(const KyLevelLibrary* library, const std::vector<uint32_t>& candidates,
                         InstanceCounts& counts, Generator& generator, uint32_t tags, uint32_t length, uint32_t start,
                         uint32_t* slots, uint32_t slotCount)
{
    if (candidates.empty() || candidates.size() >= kMaxWeights || slotCount == 0)
        return -1;
    const uint32_t n = uint32_t(candidates.size());
    // The candidates' metadata and instance counts are looked up once: the
    // same steps as InitWeights and AdjustWeightsByInstanceCount, per pick,
    // without a lookup per candidate. A chunk listed twice shares its count.
    std::vector<const KyLevelChunkMetadata*> chunks(n);
    // owner maps a candidate to the first place its hash appears, and used is kept at that place
    // alone. For candidates A, B, A the owners are 0, 1, 0, so a pick of either A raises used[0].
    std::vector<uint32_t> owner(n);
    std::vector<uint32_t> used(n, 0);
    std::map<uint32_t, uint32_t> firstIndex;
    for (uint32_t i = 0; i < n; ++i)
    {
        chunks[i] = library->FindChunkMetadata(candidates[i]);
        owner[i] = firstIndex.emplace(candidates[i], i).first->second;
        if (owner[i] == i)
        {
            const auto found = counts.find(candidates[i]);
            used[i] = found != counts.end() ? found->second : 0u;
        }
    }
    uint32_t weights[kMaxWeights];
    const auto init = [&]() {
        for (uint32_t i = 0; i < n; ++i)
            weights[i] = ChunkWeight(chunks[i]);
    };
    const auto adjust = [&]() {
        uint64_t sum = 0;
        for (uint32_t i = 0; i < n; ++i)
        {
            if (chunks[i] == nullptr || used[owner[i]] >= chunks[i]->maxInstances)
                weights[i] = 0;
            sum += weights[i];
        }
        if (sum == 0)
        {
            LogInstanceLimitExceeded(tags, n);
            init();
        }
    };
    // Called once before the loop: afterwards the weights carry over from pick to pick, so the
    // halving below adds up. Only when adjust finds no weight left does init run again, which also
    // undoes the halving.
    init();
    adjust();
    int32_t previous = -1;
    for (uint32_t i = 0; i < length; ++i)
    {
        uint32_t saved = 0;
        if (previous >= 0)
        {
            // The previous pick is left out of this draw and its weight is put back right after.
            // If it holds the whole sum it stays in, because without it there would be no weight
            // to choose by.
            saved = weights[previous];
            uint64_t sum = 0;
            for (uint32_t k = 0; k < n; ++k)
                sum += weights[k];
            // Not the same chunk twice in a row while another one is possible.
            if (sum != saved)
                weights[previous] = 0;
        }
        const int32_t index = generator.RandWeightedIndex(weights, int32_t(n));
        if (previous >= 0)
            weights[previous] = saved;
        // Halving makes a chunk rarer with each use: 1000, 500, 250, 125, 62, 31, 15, 7, 3, 1. The
        // floor of 1 keeps it in the draw until adjust finds its instance limit reached.
        weights[index] = weights[index] < 4 ? 1u : weights[index] / 2;
        // Computed in 64 bits so that the sum cannot wrap. In a row of 10, start 8 and length 4
        // fill slots 8, 9, 0 and 1.
        slots[(uint64_t(start) + i) % slotCount] = candidates[index];
        ++counts[candidates[index]];
        ++used[owner[index]];
        adjust();
        previous = index;
    }
    return previous;
}

// Writes the entry chunk, the exit chunk and then the middle, so that the two ends already count
// against the instance limits of the middle. With start 9, length 4 and 10 slots, the entry goes
// to slot 9, the exit to 2 and the middle to 0 and 1. Without a middle list the inner slots keep
// their chunks, which is why the caller sets length to 2 in that case.
void GenerateRunChunks(const KyLevelLibrary* library, const std::vector<uint32_t>& entry,
                       const std::vector<uint32_t>& exit, const std::vector<uint32_t>* middle, Generator& generator,
                       uint32_t start, uint32_t length, uint32_t tags, uint32_t* slots, uint32_t slotCount)
{
    if (library == nullptr || slots == nullptr || slotCount == 0 || length <= 1 || entry.empty() || exit.empty())
        return;
    InstanceCounts counts;
    CountInstances(slots, slotCount, counts);
    const uint32_t first = entry[PickOne(library, entry, tags, counts, generator)];
    slots[start % slotCount] = first;
    ++counts[first];
    const uint32_t last = exit[PickOne(library, exit, tags, counts, generator)];
    slots[(uint64_t(start) + length - 1) % slotCount] = last;
    ++counts[last];
    if (length > 2 && middle != nullptr)
        GenerateMapRange(library, *middle, counts, generator, tags, length - 2, (start + 1) % slotCount, slots,
                         slotCount);
}

// The chunk set the plane uses: its only one, or the one the selection
// variable picks. A value outside the list takes the first set.
const KyLevelChunkSet* ChooseChunkSet(const KyLevelLibrary* library, const KyLevelPlaneData& plane,
                                      const std::vector<KyLevelSelectionValue>& values, const char* function)
{
    // With a single set the selection variable is not looked up. The list must not be empty, since
    // the fallback index 0 is used as it is; Create and CreateDuplicate check this first.
    int32_t index = 0;
    if (plane.chunkSets.size() != 1)
        index = KyLevelUtils::GetSelectionValue(plane.chunkSetVar.CStr(), values);
    if (index < 0 || size_t(index) >= plane.chunkSets.size())
    {
        KyLog(kLogWarning, g_logChannelDefault, function,
              "Selection value %d of '%s' is outside the plane's %u chunk sets; using the first", index,
              plane.chunkSetVar.CStr(), uint32_t(plane.chunkSets.size()));
        index = 0;
    }
    const char* name = plane.chunkSets[size_t(index)].CStr();
    const KyLevelChunkSet* set = library->FindChunkSet(name);
    if (set == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "Failed to find chunk set %s", name);
        return nullptr;
    }
    if (set->chunkNames.empty())
    {
        KyLog(kLogError, g_logChannelDefault, function, "Chunk set %s has no chunks.", name);
        return nullptr;
    }
    return set;
}

struct DuplicateInstance
{
    uint32_t hash = 0;
    uint32_t used = 0;
    uint32_t max = 0;
};

DuplicateInstance* FindDuplicateInstance(std::vector<DuplicateInstance>& table, uint32_t hash)
{
    for (DuplicateInstance& entry : table)
        if (entry.hash == hash)
            return &entry;
    return nullptr;
}

uint32_t ChooseDuplicateDestChunk(const char* target, const KyLevelLibrary* library, const KyLevelChunkSet& set,
                                  std::vector<DuplicateInstance>& table, Generator& generator)
{
    if (std::strcmp(target, "<random chunk in set>") == 0)
    {
        std::vector<uint32_t> candidates;
        for (const KyStringFixed<64>& name : set.chunkNames)
        {
            const uint32_t hash = KyHash::Compute(name.CStr());
            const KyLevelChunkMetadata* chunk = library->FindChunkMetadata(hash);
            // The random choice knows nothing of the neighbouring slots, so it is held to chunks
            // without tags on either side. weightScale plays no part here.
            if (chunk == nullptr || chunk->maxInstances == 0 || chunk->leftTags != 0 || chunk->rightTags != 0)
                continue;
            const DuplicateInstance* entry = FindDuplicateInstance(table, hash);
            if (entry != nullptr && entry->used >= entry->max)
                continue;
            candidates.push_back(hash);
        }
        if (candidates.empty())
            return KyLevelMap::kEmptyCell;
        return candidates[DrawBelow(generator, uint32_t(candidates.size()))];
    }
    const uint32_t hash = KyHash::Compute(target);
    // A target that is not in the table, because the chunk set does not list it or it has no
    // metadata, passes without a limit.
    if (const DuplicateInstance* entry = FindDuplicateInstance(table, hash))
    {
        if (entry->max == 0)
        {
            KyLog(kLogError, g_logChannelDefault, "KyLevelMap::ChooseDuplicateDestChunk",
                  "Dest chunk %s in duplicate config has a max instance count of 0 so it won't be used", target);
            return KyLevelMap::kEmptyCell;
        }
        if (entry->used >= entry->max)
            return KyLevelMap::kEmptyCell;
    }
    return hash;
}
}  // namespace KyLevelMapDefs


// What the steps of one Create call share. The steps take it by reference so that they draw from
// one sequence; a copied generator would repeat draws.
struct KyLevelMap::Generation
{
    const KyLevelLibrary* library = nullptr;
    const KyLevelChunkSet* set = nullptr;
    KyLevelMapDefs::Generator generator;

    const KyLevelChunkMetadata* Chunk(uint32_t hash) const { return library->FindChunkMetadata(hash); }
};

// Leaves out applyTint, because the two callers take it from different places: Create from the
// plane, CreateDuplicate from the source map.
void KyLevelMap::CopyPlaneSettings(const KyLevelPlaneData& plane, const KyLevelChunkSet& set)
{
    m_layer = plane.layer;
    m_planeId = plane.id;
    m_chunkSetName = set.name;
    m_cameraScale[0] = plane.cameraScale[0];
    m_cameraScale[1] = plane.cameraScale[1];
    m_autoScrollVelocity[0] = plane.autoScrollVelocity[0];
    m_autoScrollVelocity[1] = plane.autoScrollVelocity[1];
    m_z = plane.z;
    m_duplicate = plane.duplicate;
}

void KyLevelMap::Clear()
{
    m_cells.clear();
    m_applyTint = true;
    m_layer = 0;
    m_planeId = "";
    m_chunkSetName = "";
    m_cameraScale[0] = m_cameraScale[1] = 1.0f;
    m_autoScrollVelocity[0] = m_autoScrollVelocity[1] = 0.0f;
    m_z = 0;
    m_duplicate = KyLevelPlaneDuplicate();
}

float KyLevelMap::GetMapWidth(const KyLevelLibrary* library) const
{
    float width = 0.0f;
    if (library == nullptr)
        return width;
    for (uint32_t cell : m_cells)
        width += KyLevelMapDefs::ChunkWidth(library->FindChunkMetadata(cell));
    return width;
}

namespace
{
// The run of a tag over the whole row; false (logged) when the set has no chunk of those tags.
bool LevelMapGenerateRun(const KyLevelLibrary* library, const KyLevelChunkSet* set, KyLevelMapDefs::Generator& generator,
                         std::vector<uint32_t>& slots, uint32_t start, uint32_t length, uint32_t tags)
{
    const uint32_t capacity = uint32_t(slots.size());
    if (library == nullptr || set == nullptr || capacity == 0 || capacity < length)
        return false;
    std::vector<uint32_t> candidates;
    bool known = false;
    for (const KyStringFixed<64>& name : set->chunkNames)
    {
        const uint32_t hash = KyHash::Compute(name.CStr());
        const KyLevelChunkMetadata* chunk = library->FindChunkMetadata(hash);
        if (chunk == nullptr)
            continue;
        known = true;
        // The same tags on both sides mean that the chosen chunks fit next to one another in
        // whatever order they are drawn.
        if (chunk->maxInstances != 0 && chunk->leftTags == tags && chunk->rightTags == tags)
            candidates.push_back(hash);
    }
    if (!known)
    {
        KyLog(kLogError, g_logChannelDefault, "KyLevelMap::GenerateRun", "Chunk set '%s' has no valid chunks",
              set->name.CStr());
        return false;
    }
    if (candidates.empty())
    {
        KyLog(kLogError, g_logChannelDefault, "KyLevelMap::GenerateRun",
              "Failed to find valid chunks for allNonDefaultTags 0x%x", tags);
        return false;
    }
    KyLevelMapDefs::InstanceCounts counts;
    KyLevelMapDefs::CountInstances(slots.data(), capacity, counts);
    KyLevelMapDefs::GenerateMapRange(library, candidates, counts, generator, tags, length, start, slots.data(), capacity);
    return true;
}
}  // namespace

bool KyLevelMap::Create(const KyLevelLibrary* library, const KyLevelPlaneData& plane,
                        const std::vector<KyLevelSelectionValue>& selectionValues)
{
    constexpr const char* kFunction = "KyLevelMap::Create";
    if (library == nullptr)
        return false;
    if (plane.chunkSets.empty())
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Plane has no chunk sets.");
        return false;
    }
    const KyLevelChunkSet* set = KyLevelMapDefs::ChooseChunkSet(library, plane, selectionValues, kFunction);
    if (set == nullptr)
        return false;
    Clear();
    // A plane of width 0 is not an error: it yields a cleared map with default settings.
    if (plane.mapWidth == 0)
        return true;
    if (plane.mapWidth > KyLevelMapDefs::kMaxMapWidth)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Map width %u of plane '%s' is above the limit of %u slots.",
              plane.mapWidth, plane.id.CStr(), KyLevelMapDefs::kMaxMapWidth);
        return false;
    }
    m_cells.assign(plane.mapWidth, kEmptyCell);
    m_applyTint = plane.applyTint;
    CopyPlaneSettings(plane, *set);

    Generation gen;
    gen.library = library;
    gen.set = set;
    gen.generator.Reseed(plane.seed);

    std::vector<uint32_t> tags;
    for (uint32_t i = 0; i < KyLevelLibrary::GetChunkTagCount(); ++i)
    {
        const char* name = library->GetChunkTagName(i);
        if (name != nullptr && name[0] != '\0')
            tags.push_back(1u << i);
    }
    // A shuffle from the back: three named tags take two draws, one below 3 and one below 2. It
    // runs even when the untagged chunks below suffice, so its draws belong to the fixed sequence.
    for (size_t i = tags.size(); i-- > 1;)
        std::swap(tags[i], tags[KyLevelMapDefs::DrawBelow(gen.generator, uint32_t(i + 1))]);
    // Untagged chunks are tried first; the shuffled tags are fallbacks for a set without usable
    // untagged chunks.
    tags.insert(tags.begin(), 0u);

    bool placed = false;
    for (uint32_t tag : tags)
    {
        if (LevelMapGenerateRun(library, set, gen.generator, m_cells, 0, GetCellCount(), tag))
        {
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "Generated default chunk array with tag 0x%x", tag);
            placed = true;
            break;
        }
    }
    if (!placed)
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to generate default layer for level.");

    // Cuts from the end until the row fits; a limit of 0 or less means no limit. Ten chunks of 10
    // units with a limit of 95 become nine, and PadToWidth may later use the remaining 5 units.
    const float limit = plane.mapWidthLimit;
    if (limit > 0.0f)
        while (!m_cells.empty() && GetMapWidth(library) > limit)
            m_cells.pop_back();
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Map width after base run: %f units", GetMapWidth(library));
    // Runs come after the cut, which could otherwise chop one off at the end of the row, and
    // before the padding, which fills the width they leave free.
    if (!GenerateNonDefaultRuns(gen, plane))
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to generate non-default runs for level.");
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Map width after non-default runs: %f units",
          GetMapWidth(library));
    if (limit > 0.0f)
        PadToWidth(gen, limit);
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Map width after padding: %f units", GetMapWidth(library));
    ValidateMap(library, plane.seed);
    return true;
}

// Lays runs of tagged chunks over the base row. The entry chunk must fit the slot before the run
// on its left and have the tag on its right, and the exit chunk the other way round; groups holds
// the chunks by their (left, right) pair to find them. For tag 4 between untagged slots these are
// the pairs (0, 4) and (4, 0), with (4, 4) in between.
bool KyLevelMap::GenerateNonDefaultRuns(Generation& gen, const KyLevelPlaneData& plane)
{
    if (gen.library == nullptr || gen.set == nullptr || !IsValid())
        return false;
    // A std::set is walked in ascending order, so the tags make their draws in the same order on
    // every machine.
    std::set<uint32_t> tagValues;
    std::map<KyLevelMapDefs::TagPair, std::vector<uint32_t>> groups;
    for (const KyStringFixed<64>& name : gen.set->chunkNames)
    {
        const uint32_t hash = KyHash::Compute(name.CStr());
        const KyLevelChunkMetadata* chunk = gen.Chunk(hash);
        if (chunk == nullptr)
            continue;
        tagValues.insert(chunk->leftTags);
        tagValues.insert(chunk->rightTags);
        if (chunk->leftTags != 0 || chunk->rightTags != 0)
        {
            std::vector<uint32_t>& group = groups[KyLevelMapDefs::TagPair(chunk->leftTags, chunk->rightTags)];
            // Entry and exit picks weigh at most this many chunks.
            if (group.size() < KyLevelMapDefs::kMaxWeights)
                group.push_back(hash);
        }
    }
    if (groups.empty())
        return true;

    for (uint32_t tag : tagValues)
    {
        if (tag == 0)
            continue;
        const KyLevelPlaneRun* run = nullptr;
        for (const KyLevelPlaneRun& candidate : plane.runs)
            if (candidate.tagBits == tag)
            {
                run = &candidate;
                break;
            }
        if (run == nullptr || run->minRuns > run->maxRuns || run->minLength > run->maxLength || run->maxRuns == 0 ||
            run->maxLength == 0)
            continue;
        // Both ends of a range are included: minRuns 1 and maxRuns 3 give 1, 2 or 3 runs. The
        // length is drawn once and shared by the runs of this tag.
        uint32_t runs = run->minRuns + KyLevelMapDefs::DrawBelow(gen.generator, run->maxRuns - run->minRuns + 1);
        uint32_t length = run->minLength + KyLevelMapDefs::DrawBelow(gen.generator, run->maxLength - run->minLength + 1);
        if (runs == 0 || length <= 1 || length >= GetCellCount())
            continue;
        // A run never spans more slots than a saved run holds, and no row
        // takes more runs than it has slots.
        length = std::min(length, kMaxRunLength);
        runs = std::min(runs, GetCellCount());
        const auto middle = groups.find(KyLevelMapDefs::TagPair(tag, tag));
        if (middle == groups.end())
            length = 2;
        for (uint32_t r = 0; r < runs; ++r)
        {
            // Up to four places are tried per run, and a run that fits nowhere is left out. The
            // slot count is read again for each try, since fitting an earlier run may have
            // shortened the row.
            for (int attempt = 0; attempt < 4; ++attempt)
            {
                const uint32_t count = GetCellCount();
                if (length >= count)
                    break;
                // s is the slot before the run and after is the one behind it. In a row of 10 with
                // s = 7 and length 3, start is 8, the run covers 8, 9 and 0, and after is 1.
                const uint32_t s = KyLevelMapDefs::DrawBelow(gen.generator, count);
                const uint32_t start = (s + 1) % count;
                const uint32_t after = ((s + length) % count + 1) % count;
                const KyLevelChunkMetadata* before = gen.Chunk(m_cells[s]);
                const KyLevelChunkMetadata* next = gen.Chunk(m_cells[after]);
                if (before == nullptr || next == nullptr)
                    continue;
                const auto entry = groups.find(KyLevelMapDefs::TagPair(before->rightTags, tag));
                const auto exit = groups.find(KyLevelMapDefs::TagPair(tag, next->leftTags));
                if (entry == groups.end() || exit == groups.end())
                    continue;
                // The whole row is kept, so that a run that does not fit can
                // be taken back together with the chunks removed to fit it.
                const std::vector<uint32_t> saved = m_cells;
                KyLevelMapDefs::GenerateRunChunks(gen.library, entry->second, exit->second,
                                  middle != groups.end() ? &middle->second : nullptr, gen.generator, start, length,
                                  tag, m_cells.data(), count);
                if (plane.mapWidthLimit <= 0.0f)
                    break;
                // In a row whose seams match, taking out a chunk without tags joins two sides that
                // are untagged too, so the seams still match. One try may cost the row at most ten
                // chunks.
                for (int k = 0; k < 10 && GetMapWidth(gen.library) > plane.mapWidthLimit; ++k)
                    RemoveRandomDefaultChunk(gen);
                if (GetMapWidth(gen.library) <= plane.mapWidthLimit)
                    break;
                // Restores the row but not the generator: the draws spent stay spent, so the next
                // try goes on in the sequence instead of repeating this one.
                m_cells = saved;
            }
        }
    }
    return true;
}

// Removes a single slot, and leaves the row alone if it has one slot left or no untagged chunk.
// Tagged chunks are spared because a run would lose its matching sides without them.
void KyLevelMap::RemoveRandomDefaultChunk(Generation& gen)
{
    if (m_cells.size() <= 1)
        return;
    std::vector<uint32_t> untagged;
    for (uint32_t i = 0; i < GetCellCount(); ++i)
    {
        const KyLevelChunkMetadata* chunk = gen.Chunk(m_cells[i]);
        if (chunk != nullptr && chunk->leftTags == 0 && chunk->rightTags == 0)
            untagged.push_back(i);
    }
    if (!untagged.empty())
        m_cells.erase(m_cells.begin() + untagged[KyLevelMapDefs::DrawBelow(gen.generator, uint32_t(untagged.size()))]);
}

void KyLevelMap::PadToWidth(Generation& gen, float limit)
{
    const float width = GetMapWidth(gen.library);
    if (!(width < limit) || m_cells.size() <= 1)
        return;
    float remaining = limit - width;
    struct Filler
    {
        uint32_t hash;
        const KyLevelChunkMetadata* chunk;
        uint32_t used;
    };
    std::vector<Filler> fillers;
    for (const KyStringFixed<64>& name : gen.set->chunkNames)
    {
        const uint32_t hash = KyHash::Compute(name.CStr());
        const KyLevelChunkMetadata* chunk = gen.Chunk(hash);
        if (chunk == nullptr || chunk->maxInstances == 0 || !(chunk->weightScale > 0.0f) || chunk->leftTags != 0 ||
            chunk->rightTags != 0 || !(KyLevelMapDefs::ChunkWidth(chunk) <= remaining))
            continue;
        fillers.push_back({hash, chunk, uint32_t(std::count(m_cells.begin(), m_cells.end(), hash))});
    }
    // The slot limit also ends padding with chunks of no width.
    while (m_cells.size() > 1 && m_cells.size() < KyLevelMapDefs::kMaxMapWidth)
    {
        // Takes the first ten seams from the left that have no tag on either side; an untagged
        // chunk fits there without a mismatch. The seam between the last and the first slot is not
        // considered.
        uint32_t gaps[10];
        uint32_t gapCount = 0;
        for (uint32_t i = 0; i + 1 < GetCellCount() && gapCount < 10; ++i)
        {
            const KyLevelChunkMetadata* left = gen.Chunk(m_cells[i]);
            const KyLevelChunkMetadata* right = gen.Chunk(m_cells[i + 1]);
            if (left != nullptr && right != nullptr && left->rightTags == 0 && right->leftTags == 0)
                gaps[gapCount++] = i;
        }
        if (gapCount == 0)
            return;
        // Rebuilt in each round because the free width shrinks and used grows. With 25 units left
        // and fillers of 10 and 20, picking the 20 leaves 5, nothing fits any more and padding
        // ends. The pointers stay valid because fillers no longer changes size.
        std::vector<Filler*> eligible;
        for (Filler& filler : fillers)
            if (eligible.size() < KyLevelMapDefs::kMaxWeights && filler.used < filler.chunk->maxInstances &&
                KyLevelMapDefs::ChunkWidth(filler.chunk) <= remaining)
                eligible.push_back(&filler);
        if (eligible.empty())
            return;
        Filler* chosen = eligible[KyLevelMapDefs::DrawBelow(gen.generator, uint32_t(eligible.size()))];
        const uint32_t gap = gaps[KyLevelMapDefs::DrawBelow(gen.generator, gapCount)];
        m_cells.insert(m_cells.begin() + gap + 1, chosen->hash);
        ++chosen->used;
        remaining -= KyLevelMapDefs::ChunkWidth(chosen->chunk);
    }
}

// Reports problems without changing or rejecting the map. The row is checked as a ring: in a row
// of 8, slot 0 has slot 7 before it. A bad seam is looked at from both of its slots and so may be
// logged twice. An empty row skips the loop, so the modulo never sees a count of 0.
void KyLevelMap::ValidateMap(const KyLevelLibrary* library, uint32_t seed) const
{
    constexpr const char* kFunction = "KyLevelMap::ValidateMap";
    constexpr const char* kTagMismatch = "Expected adjacent chunks to have same tags: '%s' right=%u '%s' left=%u";
    const uint32_t count = GetCellCount();
    bool reported = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const KyLevelChunkMetadata* previous = library->FindChunkMetadata(m_cells[(i + count - 1) % count]);
        const KyLevelChunkMetadata* chunk = library->FindChunkMetadata(m_cells[i]);
        const KyLevelChunkMetadata* next = library->FindChunkMetadata(m_cells[(i + 1) % count]);
        if (previous == nullptr || chunk == nullptr || next == nullptr)
            continue;
        if (chunk->leftTags != previous->rightTags)
        {
            KyLog(kLogWarning, g_logChannelDefault, kFunction, kTagMismatch, previous->name.CStr(),
                  previous->rightTags, chunk->name.CStr(), chunk->leftTags);
            reported = true;
        }
        if (chunk->rightTags != next->leftTags)
        {
            KyLog(kLogWarning, g_logChannelDefault, kFunction, kTagMismatch, chunk->name.CStr(), chunk->rightTags,
                  next->name.CStr(), next->leftTags);
            reported = true;
        }
        if (m_cells[i] == m_cells[(i + count - 1) % count])
        {
            KyLog(kLogWarning, g_logChannelDefault, kFunction, "Identical chunks appear adjacent: '%s'",
                  chunk->name.CStr());
            reported = true;
        }
    }
    if (reported)
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Level validation errors occurred with seed %u", seed);
}

// Fills a row of the same length as the source, slot for slot. Slots without a replacement stay
// empty rather than being removed, so that slot numbers still match the source.
bool KyLevelMap::CreateDuplicate(const KyLevelLibrary* library, const KyLevelPlaneData& plane, const KyLevelMap* source,
                                 const std::vector<KyLevelSelectionValue>& selectionValues)
{
    constexpr const char* kFunction = "KyLevelMap::CreateDuplicate";
    if (plane.duplicate.sourcePlane.IsEmpty() || source == nullptr || !source->IsValid() || library == nullptr ||
        plane.chunkSets.empty())
        return false;
    const KyLevelChunkSet* set = KyLevelMapDefs::ChooseChunkSet(library, plane, selectionValues, kFunction);
    if (set == nullptr)
        return false;
    const std::vector<uint32_t> sourceCells = source->m_cells;  // source may be this map
    const bool applyTint = source->m_applyTint;
    Clear();
    m_cells.assign(sourceCells.size(), kEmptyCell);
    KyLevelMapDefs::Generator generator;
    generator.Reseed(plane.seed);
    m_applyTint = applyTint;
    CopyPlaneSettings(plane, *set);

    const char* wildcard = nullptr;
    for (const KyLevelPlaneDuplicateReplacement& rule : plane.duplicate.replacements)
        if (std::strcmp(rule.from.CStr(), "<any chunk>") == 0)
        {
            wildcard = rule.to.CStr();
            break;
        }
    std::vector<KyLevelMapDefs::DuplicateInstance> table;
    for (const KyStringFixed<64>& name : set->chunkNames)
    {
        const uint32_t hash = KyHash::Compute(name.CStr());
        if (const KyLevelChunkMetadata* chunk = library->FindChunkMetadata(hash))
            table.push_back({hash, 0, chunk->maxInstances});
    }
    for (size_t i = 0; i < sourceCells.size(); ++i)
    {
        uint32_t dest = kEmptyCell;
        bool matched = false;
        // The loop does not stop at a match: if several rules name the same chunk, the last one
        // decides, and the earlier ones may still have drawn from the generator.
        for (const KyLevelPlaneDuplicateReplacement& rule : plane.duplicate.replacements)
            if (KyHash::Compute(rule.from.CStr()) == sourceCells[i])
            {
                dest = KyLevelMapDefs::ChooseDuplicateDestChunk(rule.to.CStr(), library, *set, table, generator);
                matched = true;
            }
        if (!matched && wildcard != nullptr)
            dest = KyLevelMapDefs::ChooseDuplicateDestChunk(wildcard, library, *set, table, generator);
        m_cells[i] = dest;
        // Counting after each slot is what enforces the limit: with a maximum of 2, the third slot
        // that asks for a listed chunk by name gets kEmptyCell.
        if (dest != kEmptyCell)
            if (KyLevelMapDefs::DuplicateInstance* entry = KyLevelMapDefs::FindDuplicateInstance(table, dest))
                ++entry->used;
    }
    return true;
}
