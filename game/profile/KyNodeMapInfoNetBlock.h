#pragma once

#include <cstdint>

#include "game/profile/KyGameUserNodeMapInfo.h"

class KyArmoryLibrary;
class KyGameSessionIdRegistry;

// The fixed 976-byte wire form of a user's node-map information, carried
// inside the node-map session messages. All values little-endian; the
// record's lists are cut to the block's capacities. Bytes no area writes
// go out as zeros (the two at kMenuValue belong to the sending menu, which
// sets them after the write).
struct KyNodeMapInfoNetBlock
{
    static constexpr uint32_t kSize = 976;

    enum Offset : uint32_t
    {
        kRandSeed = 0x000,
        kVersionHashId = 0x004,
        kGenDiff = 0x008,
        kGenMissions = 0x00C,
        kBossMissions = 0x010,
        kBossSeqSeed = 0x014,
        kGenMissionCurRun = 0x018,
        kPendingObjective = 0x01C,
        kRecentObjectives = 0x020,
        kInitPerfScoreOnGen = 0x030,
        kAvgPerfScorePerLevel = 0x034,
        kCurrentPatrolStep = 0x038,
        kPatrolsPendingRemoval = 0x03C,
        kMenuValue = 0x040,
        kPositions = 0x042,  // startx, starty, startspan, pendingx, pendingy, pendingspan, width, height
        kOccupyingLockbox = 0x04A,
        kRegenerated = 0x04B,
        kCinematic = 0x04C,
        kDeadMiniBoss = 0x04D,
        kLastHazardPicks = 0x04E,
        kVisited = 0x050,
        kValRand = 0x070,
        kValAlg = 0x072,
        kPath = 0x074,
        kFlagSlots = 0x084,
        kFlags = 0x0CC,
        kPatrols = 0x0CD,
        kRemovedPatrols = 0x0DD,
        kRuleStates = 0x0EC,
        kRuleStateChanges = 0x10C,
        kModifiers = 0x118,
        kShopStates = 0x2A8,
        kMissionBoosts = 0x368,
        kPrevCompletedObjectives = 0x3B8,
    };
    static constexpr int32_t kPathRows = 8;
    static constexpr int32_t kPatrolSlots = 4;
    static constexpr int32_t kRuleStateSlots = 4;
    static constexpr int32_t kModifierSlots = 10;
    static constexpr int32_t kModifierBytes = 40;
    static constexpr int32_t kModifierTextBytes = 24;
    static constexpr int32_t kShopSlots = 8;
    static constexpr int32_t kShopBytes = 24;
    static constexpr int32_t kShopItemStates = 7;
    static constexpr int32_t kMissionBoostSlots = 20;
    static constexpr int32_t kPrevCompletedSlots = 6;

    uint8_t bytes[kSize];

    void PutU8(uint32_t at, uint8_t value) { bytes[at] = value; }
    void PutU16(uint32_t at, uint16_t value);
    void PutU32(uint32_t at, uint32_t value);
    void PutF32(uint32_t at, float value);
    uint8_t GetU8(uint32_t at) const { return bytes[at]; }
    int8_t GetI8(uint32_t at) const { return static_cast<int8_t>(bytes[at]); }
    uint16_t GetU16(uint32_t at) const;
    uint32_t GetU32(uint32_t at) const;
    int32_t GetI32(uint32_t at) const { return static_cast<int32_t>(GetU32(at)); }
    float GetF32(uint32_t at) const;
};
static_assert(sizeof(KyNodeMapInfoNetBlock) == KyNodeMapInfoNetBlock::kSize);

namespace KyGameMenuUtils
{
// Fills the whole block from the record: the scalars, then the areas in
// their fixed order, the rule state changes last. The armory gives the
// palette bits of the shop states (none without it); the registry the
// one-byte patrol ids.
void WriteNodeMapInfoNetBlock(const KyGameUserNodeMapInfo& info, const KyGameSessionIdRegistry* registry,
                              const KyArmoryLibrary* armory, KyNodeMapInfoNetBlock& block);
// Whether the path's row covers the column: from its start to start + span
// inclusive, either way; false for a row outside the path or not entered.
bool IsColumnOnPath(int32_t column, int32_t row, const KyGameUserNodeMapInfo& info);
// Fills the record from a peer's block; the block's rule state changes are
// not taken: the record's own changes come back to the caller.
KyGameUserNodeMapInfo::tProgRuleStateChanges ReadNodeMapInfoNetBlock(const KyNodeMapInfoNetBlock& block,
                                                                     const KyGameSessionIdRegistry* registry,
                                                                     const KyArmoryLibrary* armory,
                                                                     KyGameUserNodeMapInfo& info);
}  // namespace KyGameMenuUtils
