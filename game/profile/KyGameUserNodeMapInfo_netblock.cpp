/*
 * Carries a user's node-map record across the network as a block of bytes at fixed offsets, and
 * applies the progressive rule changes that wait in the record. Each area has a Copy member that
 * fills it and an Assign member that reads it, and the two must agree on offset, stride and
 * empty-slot mark. WriteNodeMapInfoNetBlock zeroes the block and runs the copies;
 * ReadNodeMapInfoNetBlock runs the assigns, taking the grid size first because the path rows are
 * sized from it. Patrol ids and palettes travel as small numbers that the session registry and the
 * armory translate, so both ends need matching tables.
 */
#include <algorithm>
#include <cstring>

#include "engine/core/KyLog.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/profile/KyLootManager_local.h"
#include "game/profile/KyGameUserNodeMapInfo.h"
#include "game/profile/KyNodeMapInfoNetBlock.h"

// The node-map information's progressive rule steps and its fixed network
// block: each area of the block is filled from, and read back into, the
// record by one member; the whole-block copies run them in a fixed order.

namespace
{
using Block = KyNodeMapInfoNetBlock;
// The registry category for patrol ids. Writing and reading must use the same one, or an id byte
// would resolve to a different string.
constexpr int32_t kPatrolIdCategory = 7;
// Fills unused hash slots on writing; GetHashes drops it again on reading.
constexpr uint32_t kInvalid = KyGameUserNodeMapInfo::kInvalidHash;

// Looks up a playlist by id. Null when the design data or its playlist library is not there, so
// callers must test the result before using it.
const KyLevelPlaylist* NetBlockPlaylist(uint32_t id)
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyLevelPlaylistLibrary* library = design != nullptr ? design->GetLevelPlaylistLibrary() : nullptr;
    return library != nullptr ? library->GetPlaylistById(id) : nullptr;
}

// The index of the palette in the armory's alien palette list, or -1.
int32_t AlienPaletteIndex(const KyArmoryLibrary* armory, uint32_t hash)
{
    // Without an armory no palette has an index. The shop copy then sends an empty purchase mask
    // instead of failing.
    if (armory == nullptr)
        return -1;
    const std::vector<uint32_t>& hashes = armory->GetDuvevPaletteHashes();
    const auto found = std::find(hashes.begin(), hashes.end(), hash);
    return found != hashes.end() ? int32_t(found - hashes.begin()) : -1;
}

// Writes exactly `slots` hashes of four bytes each from offset `at`. A shorter list is padded with
// the invalid hash; entries beyond the slots are not sent. With 3 slots and the list {A, B}, the
// area holds A, B, 0xFFFFFFFF.
void PutHashes(Block& block, uint32_t at, const std::vector<uint32_t>& hashes, int32_t slots)
{
    for (int32_t i = 0; i < slots; ++i)
        block.PutU32(at + uint32_t(i) * 4, size_t(i) < hashes.size() ? hashes[size_t(i)] : kInvalid);
}

// The reverse of PutHashes. Replaces the list and closes gaps: slots A, 0, B, 0xFFFFFFFF give {A,
// B}, so a position in the list need not be the slot number.
void GetHashes(const Block& block, uint32_t at, std::vector<uint32_t>& hashes, int32_t slots)
{
    hashes.clear();
    for (int32_t i = 0; i < slots; ++i)
    {
        const uint32_t hash = block.GetU32(at + uint32_t(i) * 4);
        // Zero counts as empty as well as the padding value, so an area that was only zeroed reads
        // as an empty list.
        if (hash != 0 && hash != kInvalid)
            hashes.push_back(hash);
    }
}
}  // namespace

// Stores the low byte first whatever the machine's own byte order: 0x1234 becomes 34 12. The
// caller must keep at + 1 inside the block.
void KyNodeMapInfoNetBlock::PutU16(uint32_t at, uint16_t value)
{
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

// Low byte first, as in PutU16, and with no alignment needed for `at`. The four bytes from `at`
// must lie inside the block.
void KyNodeMapInfoNetBlock::PutU32(uint32_t at, uint32_t value)
{
    for (uint32_t i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

void KyNodeMapInfoNetBlock::PutF32(uint32_t at, float value)
{
    uint32_t bits = 0;
    // The float's bits are copied unchanged into an integer, so it gets the same fixed byte order
    // as the other values. A pointer cast instead would break the aliasing rules.
    std::memcpy(&bits, &value, sizeof(bits));
    PutU32(at, bits);
}

uint16_t KyNodeMapInfoNetBlock::GetU16(uint32_t at) const { return uint16_t(bytes[at] | (bytes[at + 1] << 8)); }

uint32_t KyNodeMapInfoNetBlock::GetU32(uint32_t at) const
{
    // Each byte is widened to unsigned before its shift. Left as a promoted int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    return uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) | (uint32_t(bytes[at + 2]) << 16) |
           (uint32_t(bytes[at + 3]) << 24);
}

float KyNodeMapInfoNetBlock::GetF32(uint32_t at) const
{
    const uint32_t bits = GetU32(at);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// ---- Progressive rule steps ----

void KyGameUserNodeMapInfo::ApplyProgressiveRuleStateChanges()
{
    // Without the playlist the method leaves before the clearing at its end, so the pending
    // changes stay and can be applied by a later call.
    const KyLevelPlaylist* playlist = NetBlockPlaylist(m_versionHashId);
    if (playlist == nullptr)
        return;
    // The states may have come from a block or the stored form and need not match the playlist's
    // rule count, so only the indices both lists have are walked.
    const size_t count = std::min(m_progRuleStates.size(), playlist->m_progressiveRules.size());
    for (size_t i = 0; i < count; ++i)
    {
        tProgRuleState& state = m_progRuleStates[i];
        const KyProgressiveModPlacementRule& rule = playlist->m_progressiveRules[i];
        const uint8_t bit = uint8_t(1u << (i % 32));
        // At most one of the three changes applies to a rule, even when several masks carry its
        // bit. A reset restores the percent but leaves `enabled` as it was. A raise from 90 by a
        // delta of 25 stops at 100.
        if ((m_ruleStateChanges.resetMask & bit) != 0)
            state.percent = rule.initialPercent;
        else if ((m_ruleStateChanges.disableMask & bit) != 0)
            state.enabled = false;
        else if ((m_ruleStateChanges.incMask & bit) != 0)
            state.percent = std::min(state.percent + rule.deltaPercent, 100.0f);
        // The position is independent of the masks and is taken only when both coordinates are
        // set, so -1 in either one keeps the old active node. Only the first four rules have an
        // entry in `instances`.
        if (i < 4 && m_ruleStateChanges.instances[i][0] != -1 && m_ruleStateChanges.instances[i][1] != -1)
        {
            state.activeX = m_ruleStateChanges.instances[i][0];
            state.activeY = m_ruleStateChanges.instances[i][1];
        }
    }
    // Back to empty masks and -1 positions, so a second call does not raise the same rules again.
    m_ruleStateChanges = tProgRuleStateChanges();
}

// Frees the active node of a rule once the user has been there, by setting both coordinates to -1.
// Percent and enabled state are not touched.
void KyGameUserNodeMapInfo::ClearVisitedRuleLocations()
{
    const KyLevelPlaylist* playlist = NetBlockPlaylist(m_versionHashId);
    if (playlist == nullptr)
        return;
    const size_t count = std::min(m_progRuleStates.size(), playlist->m_progressiveRules.size());
    for (size_t i = 0; i < count; ++i)
    {
        tProgRuleState& state = m_progRuleStates[i];
        // Rules without an active node hold -1 and are skipped here. The column bound matters
        // because nodes are numbered row by row: a column equal to the width would name the first
        // node of the next row.
        if (state.activeX < 0 || state.activeX >= m_width || state.activeY < 0 || state.activeY > m_height)
            continue;
        // The node number is width * y + x. On a grid 7 wide, column 3 of row 2 is node 7 * 2 + 3
        // = 17.
        if (IsVisited(m_width * state.activeY + state.activeX))
            state.activeX = state.activeY = -1;
    }
}

// ---- Copies into the block ----

void KyGameUserNodeMapInfo::CopyScalarsToNetBlock(KyNodeMapInfoNetBlock& block) const
{
    block.PutU32(Block::kRandSeed, m_randSeed);
    block.PutU32(Block::kVersionHashId, m_versionHashId);
    block.PutU32(Block::kGenDiff, uint32_t(m_genDiff));
    block.PutU32(Block::kGenMissions, uint32_t(m_genMissions));
    block.PutU32(Block::kBossMissions, uint32_t(m_bossMissionInfo.bossMissions));
    block.PutU32(Block::kBossSeqSeed, m_bossMissionInfo.bossSeqSeed);
    block.PutU32(Block::kGenMissionCurRun, m_genMissionCurRun);
    // Changes bit 0 alone and keeps the other bits of the byte. This reads the block, so its bytes
    // must have been set before, as WriteNodeMapInfoNetBlock does by zeroing them.
    block.PutU8(Block::kFlags, uint8_t((block.GetU8(Block::kFlags) & ~1u) | (m_genMcEnabled ? 1u : 0u)));
    // AssignGenerationInfoFromNetBlock reads these by index, so the order is part of the format:
    // start at 0 to 2, pending at 3 to 5, width at 6, height at 7. Each is cut to one byte; -1
    // goes out as 0xFF and comes back as -1 through the signed read.
    const int32_t positions[8] = {m_startX, m_startY, m_startSpan, m_pendingX, m_pendingY, m_pendingSpan,
                                  m_width,  m_height};
    for (uint32_t i = 0; i < 8; ++i)
        block.PutU8(Block::kPositions + i, uint8_t(positions[i]));
    block.PutU8(Block::kOccupyingLockbox, m_occupyingLockbox ? 1 : 0);
    block.PutU8(Block::kRegenerated, m_regenerated ? 1 : 0);
    block.PutU8(Block::kCinematic, uint8_t(m_cinematic));
    block.PutU8(Block::kDeadMiniBoss, uint8_t(m_deadMiniBoss));
    // Only the low 16 bits are sent, so the value read back is at most 65535.
    block.PutU16(Block::kValRand, uint16_t(m_valRand));
    block.PutU16(Block::kValAlg, m_valAlg);
    block.PutU8(Block::kLastHazardPicks, uint8_t(m_lastHazardPicks[0]));
    block.PutU8(Block::kLastHazardPicks + 1, uint8_t(m_lastHazardPicks[1]));
    block.PutU32(Block::kInitPerfScoreOnGen, m_initPerfScoreOnGen);
    block.PutU32(Block::kAvgPerfScorePerLevel, m_avgPerfScorePerLevel);
    block.PutU32(Block::kPendingObjective, m_pendingObjective);
    block.PutU32(Block::kCurrentPatrolStep, m_currentPatrolStep);
    block.PutU32(Block::kPatrolsPendingRemoval, m_patrolsPendingRemoval);
}

void KyGameUserNodeMapInfo::CopyVisitedToNetBlock(KyNodeMapInfoNetBlock& block) const
{
    for (uint32_t i = 0; i < 8; ++i)
        block.PutU32(Block::kVisited + i * 4, m_visited[i]);
}

void KyGameUserNodeMapInfo::CopyPathToNetBlock(KyNodeMapInfoNetBlock& block) const
{
    for (int32_t i = 0; i < Block::kPathRows; ++i)
    {
        // Column 255 with span 0, the mark of a row that was not entered. It fills the rows beyond
        // the end of the path.
        uint16_t value = 0xFF00;
        // The column is the high byte and the span the low one: column 3 with span -2 gives
        // 0x03FE. The span is cast to unsigned first, because the sign bits of a negative span
        // would otherwise overwrite the column.
        if (size_t(i) < m_path.size())
            value = uint16_t((m_path[size_t(i)].column << 8) | uint8_t(m_path[size_t(i)].span));
        block.PutU16(Block::kPath + uint32_t(i) * 2, value);
    }
}

void KyGameUserNodeMapInfo::CopyRecentObjectivesToNetBlock(KyNodeMapInfoNetBlock& block) const
{
    for (uint32_t i = 0; i < 4; ++i)
        block.PutU32(Block::kRecentObjectives + i * 4, m_recentObjectives[i]);
}

void KyGameUserNodeMapInfo::CopyFlagLocationsToNetBlock(KyNodeMapInfoNetBlock& block) const
{
    for (uint32_t i = 0; i < uint32_t(kFlagSlots); ++i)
    {
        // A slot takes 18 bytes: the user, the position and 16 bytes of owner id.
        // AssignFlagLocationsFromNetBlock uses the same stride.
        const uint32_t at = Block::kFlagSlots + i * 18;
        const tFlagLocation& flag = m_flags[i];
        block.PutU8(at, uint8_t(flag.user));
        block.PutU8(at + 1, flag.pos);
        // An empty slot sends zeros for the owner, so an id left in an unused slot does not go
        // out.
        for (uint32_t b = 0; b < 16; ++b)
            block.PutU8(at + 2 + b, flag.user >= 0 ? flag.owner.m_data[b] : 0);
    }
}

void KyGameUserNodeMapInfo::CopyPatrolsToNetBlock(const KyGameSessionIdRegistry* registry,
                                                  KyNodeMapInfoNetBlock& block) const
{
    // Turns an id string into its one-byte registry number, or 0 without a registry. The receiver
    // needs a registry that maps the same numbers to the same strings.
    auto idOf = [&](const KyStringFixed<64>& id) -> uint8_t {
        return registry != nullptr ? registry->GetU8IdFromString(kPatrolIdCategory, id.CStr()) : 0;
    };
    // One loop serves two areas with different strides: 4 bytes for a patrol, and 3 for a removed
    // one, which has no state. Entries beyond the slot count are not sent.
    for (uint32_t i = 0; i < uint32_t(Block::kPatrolSlots); ++i)
    {
        const uint32_t at = Block::kPatrols + i * 4;
        // Supplies the values for a slot past the end of the list: position -1, -1 and state 255.
        const tPatrol empty;
        const tPatrol& patrol = i < m_patrols.size() ? m_patrols[i] : empty;
        block.PutU8(at, i < m_patrols.size() ? idOf(patrol.id) : 0);
        block.PutU8(at + 1, uint8_t(patrol.x));
        block.PutU8(at + 2, uint8_t(patrol.y));
        block.PutU8(at + 3, patrol.state);
        const uint32_t removedAt = Block::kRemovedPatrols + i * 3;
        const tRemovedPatrol noRemoved;
        const tRemovedPatrol& removed = i < m_removedPatrols.size() ? m_removedPatrols[i] : noRemoved;
        block.PutU8(removedAt, i < m_removedPatrols.size() ? idOf(removed.id) : 0);
        block.PutU8(removedAt + 1, uint8_t(removed.x));
        block.PutU8(removedAt + 2, uint8_t(removed.y));
    }
}

void KyGameUserNodeMapInfo::CopyProgressiveRuleStatesToNetBlock(KyNodeMapInfoNetBlock& block) const
{
    for (uint32_t i = 0; i < uint32_t(Block::kRuleStateSlots); ++i)
    {
        // The stride is 8 bytes though a state uses 7: four for the percent, then enabled, x and
        // y.
        const uint32_t at = Block::kRuleStates + i * 8;
        if (i < m_progRuleStates.size())
        {
            const tProgRuleState& state = m_progRuleStates[i];
            block.PutF32(at, state.percent);
            block.PutU8(at + 4, state.enabled ? 1 : 0);
            block.PutU8(at + 5, uint8_t(state.activeX));
            block.PutU8(at + 6, uint8_t(state.activeY));
        }
        else
        {
            // The negative percent marks the slot as empty. A zero here would be read back as a
            // real rule state at 0 percent.
            block.PutF32(at, -1.0f);
            block.PutU8(at + 4, 0);
            block.PutU8(at + 5, 0xFF);
            block.PutU8(at + 6, 0xFF);
        }
    }
}

void KyGameUserNodeMapInfo::CopyNodeMapModifiersToNetBlock(KyNodeMapInfoNetBlock& block) const
{
    for (uint32_t i = 0; i < uint32_t(Block::kModifierSlots); ++i)
    {
        const uint32_t at = Block::kModifiers + i * Block::kModifierBytes;
        // Cleared before the size test, so an unused slot has a zero id hash, which the reader
        // takes as empty. It also gives the text below its ending zero.
        std::memset(block.bytes + at, 0, Block::kModifierBytes);
        if (i >= m_nodeMapModifiers.size())
            continue;
        const tNodeMapModifier& modifier = m_nodeMapModifiers[i];
        block.PutU32(at, modifier.modIdHash);
        block.PutU32(at + 4, modifier.ruleIdHash);
        block.PutU32(at + 8, modifier.guideIdHash);
        block.PutU32(at + 12, uint32_t(modifier.param0));
        // At most one byte less than the field is copied, so the last byte stays zero and the text
        // is always ended.
        const size_t length = std::min<size_t>(std::strlen(modifier.string0.CStr()), Block::kModifierTextBytes - 1);
        std::memcpy(block.bytes + at + 16, modifier.string0.CStr(), length);
    }
}

// Sends each shop's position, hearts, item states and purchased palettes. A palette is sent as a
// bit at its index in the armory's list, so the receiver's list must have the same order. Shops
// beyond the slot count are left out.
void KyGameUserNodeMapInfo::CopySharedShopStateToNetBlock(const KyArmoryLibrary* armory,
                                                          KyNodeMapInfoNetBlock& block) const
{
    for (uint32_t i = 0; i < uint32_t(Block::kShopSlots); ++i)
    {
        const uint32_t at = Block::kShopStates + i * Block::kShopBytes;
        const bool held = i < m_shopStates.size();
        const tShopState* shop = held ? &m_shopStates[i] : nullptr;
        // -1 in both coordinates marks a slot without a shop; the reader skips a slot when either
        // coordinate is negative.
        block.PutU8(at, held ? uint8_t(shop->x) : 0xFF);
        block.PutU8(at + 1, held ? uint8_t(shop->y) : 0xFF);
        block.PutU32(at + 4, held ? uint32_t(shop->numPurchasedHearts) : 0);
        uint64_t mask = 0;
        // The conditional yields a temporary vector in both cases, a copy of the palettes or an
        // empty one. The range loop keeps it alive until the loop ends.
        for (uint32_t palette : held ? shop->purchasedPalettes : std::vector<uint32_t>())
        {
            const int32_t index = AlienPaletteIndex(armory, palette);
            // Palettes the armory does not list, and those at index 64 or above, have no bit and
            // are not sent. Index 37 sets bit 37, which lands as bit 5 of the upper word.
            if (index >= 0 && index < 64)
                mask |= uint64_t(1) << index;
        }
        block.PutU32(at + 8, uint32_t(mask));
        block.PutU32(at + 12, uint32_t(mask >> 32));
        for (uint32_t s = 0; s < uint32_t(Block::kShopItemStates); ++s)
            block.PutU8(at + 16 + s, held && s < shop->itemStates.size() ? shop->itemStates[s] : 0);
    }
}

void KyGameUserNodeMapInfo::CopyActiveMissionBoostsToNetBlock(KyNodeMapInfoNetBlock& block) const
{
    PutHashes(block, Block::kMissionBoosts, m_activeMissionBoosts, Block::kMissionBoostSlots);
}

void KyGameUserNodeMapInfo::CopyPrevCompletedObjectivesToNetBlock(KyNodeMapInfoNetBlock& block) const
{
    PutHashes(block, Block::kPrevCompletedObjectives, m_prevCompletedObjectives, Block::kPrevCompletedSlots);
}

// ---- Assignments from a peer's block ----

void KyGameUserNodeMapInfo::AssignGenerationInfoFromNetBlock(const KyNodeMapInfoNetBlock& block)
{
    m_genDiff = block.GetI32(Block::kGenDiff);
    m_genMissions = block.GetI32(Block::kGenMissions);
    m_bossMissionInfo.bossMissions = block.GetI32(Block::kBossMissions);
    m_bossMissionInfo.bossSeqSeed = block.GetU32(Block::kBossSeqSeed);
    m_genMcEnabled = (block.GetU8(Block::kFlags) & 1) != 0;
    m_randSeed = block.GetU32(Block::kRandSeed);
    m_versionHashId = block.GetU32(Block::kVersionHashId);
    m_startX = block.GetI8(Block::kPositions);
    m_startY = block.GetI8(Block::kPositions + 1);
    m_startSpan = block.GetI8(Block::kPositions + 2);
    m_pendingX = block.GetI8(Block::kPositions + 3);
    m_pendingY = block.GetI8(Block::kPositions + 4);
    m_pendingSpan = block.GetI8(Block::kPositions + 5);
    // A grid the visited set cannot hold is refused; the map is then empty.
    if (!SetSize(block.GetI8(Block::kPositions + 6), block.GetI8(Block::kPositions + 7)))
        SetSize(0, 0);
    m_initPerfScoreOnGen = block.GetU32(Block::kInitPerfScoreOnGen);
    m_avgPerfScorePerLevel = block.GetU32(Block::kAvgPerfScorePerLevel);
    m_currentPatrolStep = block.GetU32(Block::kCurrentPatrolStep);
    m_patrolsPendingRemoval = block.GetU32(Block::kPatrolsPendingRemoval);
}

void KyGameUserNodeMapInfo::AssignVisitedFromNetBlock(const KyNodeMapInfoNetBlock& block)
{
    for (uint32_t i = 0; i < 8; ++i)
        m_visited[i] = block.GetU32(Block::kVisited + i * 4);
}

void KyGameUserNodeMapInfo::AssignPathFromNetBlock(const KyNodeMapInfoNetBlock& block)
{
    // Fills the rows the path already has and never adds any, so the grid size must be set first.
    // Rows beyond those the block carries become blank instead of keeping old steps.
    for (size_t i = 0; i < m_path.size(); ++i)
    {
        if (i < size_t(Block::kPathRows))
        {
            const uint16_t value = block.GetU16(Block::kPath + uint32_t(i) * 2);
            m_path[i].column = uint8_t(value >> 8);
            m_path[i].span = int8_t(value & 0xFF);
        }
        else
            m_path[i] = tPathRow();
    }
}

void KyGameUserNodeMapInfo::AssignRecentObjectivesFromNetBlock(const KyNodeMapInfoNetBlock& block)
{
    for (uint32_t i = 0; i < 4; ++i)
        m_recentObjectives[i] = block.GetU32(Block::kRecentObjectives + i * 4);
}

void KyGameUserNodeMapInfo::AssignFlagLocationsFromNetBlock(const KyNodeMapInfoNetBlock& block)
{
    for (uint32_t i = 0; i < uint32_t(kFlagSlots); ++i)
    {
        const uint32_t at = Block::kFlagSlots + i * 18;
        tFlagLocation& flag = m_flags[i];
        flag.user = block.GetI8(at);
        flag.pos = block.GetU8(at + 1);
        std::memcpy(flag.owner.m_data, block.bytes + at + 2, 16);
        // Validity is not sent as such; it follows from the user index. A slot with user -1 gets
        // an invalid owner whatever its 16 bytes hold.
        flag.owner.m_valid = flag.user >= 0;
    }
}

void KyGameUserNodeMapInfo::AssignPatrolsFromNetBlock(const KyGameSessionIdRegistry* registry,
                                                      const KyNodeMapInfoNetBlock& block)
{
    // Both lists are emptied before the registry is tested, so without a registry the record ends
    // with no patrols rather than with stale ones.
    m_patrols.clear();
    m_removedPatrols.clear();
    if (registry == nullptr)
        return;
    for (uint32_t i = 0; i < uint32_t(Block::kPatrolSlots); ++i)
    {
        const uint32_t at = Block::kPatrols + i * 4;
        // A slot whose number has no string in the registry is skipped, which moves later patrols
        // forward in the list. The removed patrol of the same index is tested separately below.
        if (const char* id = registry->GetStringFromU8Id(kPatrolIdCategory, block.GetU8(at)))
        {
            tPatrol patrol;
            patrol.id = id;
            patrol.x = block.GetI8(at + 1);
            patrol.y = block.GetI8(at + 2);
            patrol.state = block.GetU8(at + 3);
            m_patrols.push_back(patrol);
        }
        const uint32_t removedAt = Block::kRemovedPatrols + i * 3;
        if (const char* id = registry->GetStringFromU8Id(kPatrolIdCategory, block.GetU8(removedAt)))
        {
            tRemovedPatrol removed;
            removed.id = id;
            removed.x = block.GetI8(removedAt + 1);
            removed.y = block.GetI8(removedAt + 2);
            m_removedPatrols.push_back(removed);
        }
    }
}

// Rebuilds the list from the filled slots. The index of a state is what ties it to a playlist
// rule, and the order holds because the writer puts its empty slots after the last state.
void KyGameUserNodeMapInfo::AssignProgressiveRuleStatesFromNetBlock(const KyNodeMapInfoNetBlock& block)
{
    m_progRuleStates.clear();
    for (uint32_t i = 0; i < uint32_t(Block::kRuleStateSlots); ++i)
    {
        const uint32_t at = Block::kRuleStates + i * 8;
        const float percent = block.GetF32(at);
        if (!(percent >= 0.0f))  // empty slots and values that are no number
            continue;
        tProgRuleState state;
        state.percent = percent;
        state.enabled = block.GetU8(at + 4) != 0;
        state.activeX = block.GetI8(at + 5);
        state.activeY = block.GetI8(at + 6);
        m_progRuleStates.push_back(state);
    }
}

void KyGameUserNodeMapInfo::AssignNodeMapModifiersFromNetBlock(const KyNodeMapInfoNetBlock& block)
{
    m_nodeMapModifiers.clear();
    for (uint32_t i = 0; i < uint32_t(Block::kModifierSlots); ++i)
    {
        const uint32_t at = Block::kModifiers + i * Block::kModifierBytes;
        // An id hash of zero marks an unused slot, as the writer leaves it.
        if (block.GetU32(at) == 0)
            continue;
        tNodeMapModifier modifier;
        modifier.modIdHash = block.GetU32(at);
        modifier.ruleIdHash = block.GetU32(at + 4);
        modifier.guideIdHash = block.GetU32(at + 8);
        modifier.param0 = block.GetI32(at + 12);
        // The text is read within its field whether or not the peer ended it.
        char text[Block::kModifierTextBytes] = {};
        std::memcpy(text, block.bytes + at + 16, Block::kModifierTextBytes - 1);
        modifier.string0 = text;
        m_nodeMapModifiers.push_back(modifier);
    }
}

void KyGameUserNodeMapInfo::AssignSharedShopStateFromNetBlock(const KyArmoryLibrary* armory,
                                                              const KyNodeMapInfoNetBlock& block)
{
    // The old shops go first, so a shop that is absent from the block does not survive in the
    // record.
    m_shopStates.clear();
    for (uint32_t i = 0; i < uint32_t(Block::kShopSlots); ++i)
    {
        const uint32_t at = Block::kShopStates + i * Block::kShopBytes;
        const int8_t x = block.GetI8(at);
        const int8_t y = block.GetI8(at + 1);
        if (x < 0 || y < 0)
            continue;
        // Once the record is full, each further shop in the block is logged and skipped; the
        // earliest slots win.
        if (int32_t(m_shopStates.size()) >= kMaxShopStates)
        {
            KyLog(kLogError, g_logChannelDefault, "KyGameUserNodeMapInfo::AssignSharedShopStateFromNetBlock",
                  "Failed to add shop state from message because shop state vector is full at %d items",
                  kMaxShopStates);
            continue;
        }
        tShopState shop;
        shop.x = x;
        shop.y = y;
        shop.numPurchasedHearts = block.GetI32(at + 4);
        const uint64_t mask = uint64_t(block.GetU32(at + 8)) | (uint64_t(block.GetU32(at + 12)) << 32);
        if (armory != nullptr)
        {
            const std::vector<uint32_t>& hashes = armory->GetDuvevPaletteHashes();
            // Palettes come back in the order of the armory's list, not in the order of purchase,
            // and a palette held twice comes back once. The bound of 64 also keeps the shift
            // within the width of the mask.
            for (size_t p = 0; p < hashes.size() && p < 64; ++p)
                if ((mask >> p) & 1)
                    shop.purchasedPalettes.push_back(hashes[p]);
        }
        // The item states can be written by index because a new tShopState starts with four
        // entries.
        for (uint32_t s = 0; s < 4; ++s)
            shop.itemStates[s] = block.GetU8(at + 16 + s);
        m_shopStates.push_back(shop);
    }
}

void KyGameUserNodeMapInfo::AssignActiveMissionBoostsFromNetBlock(const KyNodeMapInfoNetBlock& block)
{
    GetHashes(block, Block::kMissionBoosts, m_activeMissionBoosts, Block::kMissionBoostSlots);
}

void KyGameUserNodeMapInfo::AssignPrevCompletedObjectivesFromNetBlock(const KyNodeMapInfoNetBlock& block)
{
    GetHashes(block, Block::kPrevCompletedObjectives, m_prevCompletedObjectives, Block::kPrevCompletedSlots);
}

// Takes the values that sit outside the lists and the generation data. The pending hazard picks
// are not in the block and keep their values.
void KyGameUserNodeMapInfo::AssignTrailingScalarsFromNetBlock(const KyNodeMapInfoNetBlock& block)
{
    m_regenerated = block.GetU8(Block::kRegenerated) != 0;
    m_occupyingLockbox = block.GetU8(Block::kOccupyingLockbox) != 0;
    m_cinematic = block.GetU8(Block::kCinematic);
    m_deadMiniBoss = block.GetI8(Block::kDeadMiniBoss);
    m_valRand = block.GetU16(Block::kValRand);
    m_valAlg = block.GetU16(Block::kValAlg);
    ClearLastHazardPicks();
    m_lastHazardPicks[0] = block.GetI8(Block::kLastHazardPicks);
    m_lastHazardPicks[1] = block.GetI8(Block::kLastHazardPicks + 1);
}

namespace KyGameMenuUtils
{
void WriteNodeMapInfoNetBlock(const KyGameUserNodeMapInfo& info, const KyGameSessionIdRegistry* registry,
                              const KyArmoryLibrary* armory, KyNodeMapInfoNetBlock& block)
{
    // The gaps between the areas go out as zeros, never as whatever the
    // caller's buffer held before.
    std::memset(block.bytes, 0, sizeof(block.bytes));
    // The copies write to their own areas, but the scalars also read the flag byte back, so they
    // rely on the zeroing above.
    info.CopyScalarsToNetBlock(block);
    info.CopyVisitedToNetBlock(block);
    info.CopyPathToNetBlock(block);
    info.CopyRecentObjectivesToNetBlock(block);
    info.CopyFlagLocationsToNetBlock(block);
    info.CopyPatrolsToNetBlock(registry, block);
    info.CopyProgressiveRuleStatesToNetBlock(block);
    info.CopyNodeMapModifiersToNetBlock(block);
    info.CopySharedShopStateToNetBlock(armory, block);
    info.CopyActiveMissionBoostsToNetBlock(block);
    info.CopyPrevCompletedObjectivesToNetBlock(block);
    const KyGameUserNodeMapInfo::tProgRuleStateChanges& changes = info.GetRuleStateChanges();
    // The masks go out as reset, raise, disable, which is not the order of the struct's fields.
    block.PutU8(Block::kRuleStateChanges, changes.resetMask);
    block.PutU8(Block::kRuleStateChanges + 1, changes.incMask);
    block.PutU8(Block::kRuleStateChanges + 2, changes.disableMask);
    for (uint32_t i = 0; i < 4; ++i)
    {
        // The x and y pairs follow the three mask bytes: instance 2 lands at offsets 7 and 8 from
        // the start of the area, and the whole area takes 11 bytes.
        block.PutU8(Block::kRuleStateChanges + 3 + i * 2, uint8_t(changes.instances[i][0]));
        block.PutU8(Block::kRuleStateChanges + 4 + i * 2, uint8_t(changes.instances[i][1]));
    }
}

KyGameUserNodeMapInfo::tProgRuleStateChanges ReadNodeMapInfoNetBlock(const KyNodeMapInfoNetBlock& block,
                                                                     const KyGameSessionIdRegistry* registry,
                                                                     const KyArmoryLibrary* armory,
                                                                     KyGameUserNodeMapInfo& info)
{
    // Comes first because it sets the width and height; the path steps below depend on them.
    info.AssignGenerationInfoFromNetBlock(block);
    info.m_genMissionCurRun = block.GetU32(Block::kGenMissionCurRun);
    // Brings the path to the row count of the new grid before AssignPathFromNetBlock fills the
    // rows in place.
    info.ResizePath();
    info.AssignVisitedFromNetBlock(block);
    info.AssignPathFromNetBlock(block);
    info.SetPendingObjective(block.GetU32(Block::kPendingObjective));
    info.AssignRecentObjectivesFromNetBlock(block);
    info.AssignFlagLocationsFromNetBlock(block);
    info.AssignPatrolsFromNetBlock(registry, block);
    info.AssignProgressiveRuleStatesFromNetBlock(block);
    info.AssignNodeMapModifiersFromNetBlock(block);
    info.AssignSharedShopStateFromNetBlock(armory, block);
    info.AssignActiveMissionBoostsFromNetBlock(block);
    info.AssignPrevCompletedObjectivesFromNetBlock(block);
    info.AssignTrailingScalarsFromNetBlock(block);
    return info.GetRuleStateChanges();
}

// Tells whether the walk covered the column in that row. A row for which GetPathRow gives nothing
// is not on the path.
bool IsColumnOnPath(int32_t column, int32_t row, const KyGameUserNodeMapInfo& info)
{
    int32_t start = 0;
    int32_t span = 0;
    if (!info.GetPathRow(row, start, span))
        return false;
    // The span is signed, since a row can be walked either way, so the ends are sorted first.
    // Start 5 with span -2 covers columns 3 to 5, and start 2 with span 3 covers 2 to 5, both ends
    // included.
    const int32_t lo = std::min(start, start + span);
    const int32_t hi = std::max(start, start + span);
    return column >= lo && column <= hi;
}
}  // namespace KyGameMenuUtils
