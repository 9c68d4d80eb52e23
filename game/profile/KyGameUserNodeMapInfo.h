#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyUuid.h"

class KyArmoryLibrary;
class KyGameSessionIdRegistry;
struct KyNodeMapInfoNetBlock;

namespace tinyxml2
{
class XMLElement;
}

// A user's progress on the world map between missions: the values the map
// was generated from, where the user stands and what is pending, the visited
// grid nodes and the walked path, patrols, progressive rule states, node-map
// modifiers, placed flags, the shared shop states, mission boosts and recent
// objectives. A plain record, copied field by field with its profile.
class KyGameUserNodeMapInfo
{
public:
    static constexpr uint32_t kInvalidHash = 0xFFFFFFFFu;
    static constexpr int32_t kVisitedBits = 256;
    static constexpr int32_t kFlagSlots = 4;
    static constexpr int32_t kMaxNodeMapModifiers = 10;
    static constexpr int32_t kMaxShopStates = 8;

    struct tBossMissionInfo
    {
        int32_t bossMissions = -1;
        uint32_t bossSeqSeed = 0;
    };

    struct tFlagLocation
    {
        KyUuid owner;
        int8_t user = -1;  // -1: the slot is empty
        uint8_t pos = 255;
    };

    struct tPathRow
    {
        uint8_t column = 255;  // 255: the row was not entered
        int8_t span = 0;
    };

    struct tPatrol
    {
        KyStringFixed<64> id;
        int8_t x = -1;
        int8_t y = -1;
        uint8_t state = 255;
    };

    struct tRemovedPatrol
    {
        KyStringFixed<64> id;
        int8_t x = -1;
        int8_t y = -1;
    };

    struct tProgRuleState
    {
        float percent = 0.0f;
        int8_t activeX = -1;
        int8_t activeY = -1;
        bool enabled = false;
    };

    struct tProgRuleStateChanges
    {
        uint8_t incMask = 0;
        uint8_t resetMask = 0;
        uint8_t disableMask = 0;
        int8_t instances[4][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
    };

    struct tNodeMapModifier
    {
        uint32_t modIdHash = kInvalidHash;
        uint32_t ruleIdHash = kInvalidHash;
        uint32_t guideIdHash = kInvalidHash;
        int32_t param0 = 0;
        KyStringFixed<64> string0;
    };

    // A player's profile identity and the user index it has now.
    struct tFlagOwnerIndex
    {
        KyUuid owner;
        int32_t user = -1;
    };

    struct tShopState
    {
        int8_t x = -1;
        int8_t y = -1;
        std::vector<uint8_t> itemStates = std::vector<uint8_t>(4, 0);
        int32_t numPurchasedHearts = 0;
        std::vector<uint32_t> purchasedPalettes;
    };

    // An entry of the profile's persistent node-map state.
    struct tPersistentRuleState
    {
        float percent = 0.0f;
        bool enabled = false;
    };

    KyGameUserNodeMapInfo();

    // The generation values, positions, size, objectives, flags, hazard
    // picks, visited set and path back to their defaults; patrols, rule
    // states, shop states, boosts and the menu's values stay.
    void Reset();

    bool HasStart() const { return m_startX != -1 && m_startY != -1; }
    bool HasRandSeed() const { return m_randSeed != 0; }
    bool IsOccupyingLockbox() const { return m_occupyingLockbox; }
    void SetOccupyingLockbox(bool on) { m_occupyingLockbox = on; }

    // The grid size. Refused (false, nothing changed) when either side is
    // negative or the grid has more nodes than the visited set has bits; the
    // path is resized to height + 1 rows.
    bool SetSize(int32_t width, int32_t height);
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }

    uint32_t GetPendingObjective() const { return m_pendingObjective; }
    void SetPendingObjective(uint32_t hash) { m_pendingObjective = hash; }
    uint32_t GetPatrolsPendingRemoval() const { return m_patrolsPendingRemoval; }
    void SetPatrolsPendingRemoval(uint32_t mask) { m_patrolsPendingRemoval = mask; }
    uint32_t GetRecentObjective(int32_t index) const;
    void PushRecentObjective(uint32_t hash);
    const tProgRuleStateChanges& GetRuleStateChanges() const { return m_ruleStateChanges; }
    void SetRuleStateChanges(const tProgRuleStateChanges& changes) { m_ruleStateChanges = changes; }
    void AddActiveMissionBoost(uint32_t hash) { m_activeMissionBoosts.push_back(hash); }
    void ClearActiveMissionBoosts() { m_activeMissionBoosts.clear(); }
    const std::vector<uint32_t>& GetActiveMissionBoosts() const { return m_activeMissionBoosts; }

    // Hazard picks: the last two (latest first) and those not yet committed.
    int32_t GetLastHazardPick(int32_t index) const;
    void SetPendingHazardPick(int32_t index, int32_t pick);
    int32_t GetPendingHazardPick(int32_t index) const;
    int32_t CountLastHazardPicks() const;
    int32_t CountPendingHazardPicks() const;
    bool IsLastHazardPick(int32_t value) const;
    bool IsPendingHazardPick(int32_t value) const;
    void ClearLastHazardPicks();
    void ClearPendingHazardPicks();
    void CommitPendingHazardPicks();

    // Visited nodes 0-255; others read false and change nothing.
    bool IsVisited(int32_t node) const;
    void SetVisited(int32_t node, bool on);
    int32_t CountVisited() const;
    // Marks every node of every entered path row between its entry column
    // and where it left the row; nodes outside the set are skipped.
    void SetVisitedAlongPath();

    void ResetPath();
    void ResizePath();
    int32_t GetPathRowCount() const { return static_cast<int32_t>(m_path.size()); }
    bool GetPathRow(int32_t row, int32_t& column, int32_t& span) const;
    // A row as a stored form or a peer gives it (column 255: not entered);
    // false for a row outside the path.
    bool SetPathRow(int32_t row, uint8_t column, int8_t span);
    int32_t GetLastEnteredPathRow() const;
    // The user arrived at block column `column` of row `row`, the block being
    // `span` columns wide: records the entry and how the rows join.
    void RecordPathStep(int32_t column, int32_t row, int32_t span);
    int32_t GetPathDrawPointCount() const;

    bool GetFlagLocation(int32_t slot, int32_t& user, int32_t& pos, KyUuid& owner) const;
    void SetFlagLocation(int32_t slot, int32_t user, int32_t pos, const KyUuid& owner);
    void ClearFlagLocation(int32_t slot);
    void ClearFlagLocations();
    void RemoveFlagLocationAt(int32_t slot);
    void RemoveFlagLocationAtPosition(int32_t pos);
    void RemoveFlagLocationsOfUser(int32_t user);
    uint32_t HashFlagLocations() const;
    // Keeps the flags whose valid owner is in the list, with the owner's user
    // index (clamped to 0-127), packed to the front; the rest become blank.
    void RemapFlagLocationUsers(const std::vector<tFlagOwnerIndex>& owners);

    // Replaces the patrols by those the playlist's patrol rules give for the
    // mission count, drawn from a generator with the seed; at most 8 patrols
    // of one rule. Nothing more without the installed design data or the playlist.
    void GeneratePatrols(uint32_t seed, uint32_t missions, uint32_t playlistId);
    // One state per progressive rule of the playlist, in its order: the rule's
    // initial percent, no active node, enabled. Empty without the playlist.
    void InitProgressiveRuleStates(uint32_t playlistId);
    // The pending rule state changes applied to the rules of the playlist
    // named by the version id (reset, else disable, else raise, capped at
    // 100; then the instances' positions), and cleared. Nothing without it.
    void ApplyProgressiveRuleStateChanges();
    // Rule states whose active node was visited lose their position.
    void ClearVisitedRuleLocations();
    // The patrols of the removal mask go to the removed list (once) and get state 2.
    void RemovePendingPatrols(int32_t x, int32_t y);
    // Patrols whose state is none of 1, 2 and 255 get state 1; the count changed.
    int32_t ActivatePatrols();
    std::vector<tPatrol>& GetPatrols() { return m_patrols; }
    const std::vector<tPatrol>& GetPatrols() const { return m_patrols; }
    const std::vector<tRemovedPatrol>& GetRemovedPatrols() const { return m_removedPatrols; }

    // At most ten; the eleventh is refused with a log of what is held.
    bool AddNodeMapModifier(const tNodeMapModifier& modifier);
    const std::vector<tNodeMapModifier>& GetNodeMapModifiers() const { return m_nodeMapModifiers; }
    void ClearNodeMapModifiers() { m_nodeMapModifiers.clear(); }

    tShopState* FindShopState(int32_t x, int32_t y);
    // At most eight; null when not asked to create or full.
    tShopState* FindOrAddShopState(int32_t x, int32_t y, bool create);
    // Drops the blank states, then appends one new blank state.
    void CompactShopStates();
    const std::vector<tShopState>& GetShopStates() const { return m_shopStates; }
    void ClearShopStates() { m_shopStates.clear(); }
    static bool ShopStatesEqual(const tShopState& a, const tShopState& b);
    // The stored form (the children of the profile's "nodemap" element).
    // FromXML starts from the reset lists and always succeeds; a grid size
    // the visited set cannot hold is not taken. ToXML stops at the first
    // child it cannot write, removing that child.
    bool FromXML(const tinyxml2::XMLElement* element);
    bool ToXML(tinyxml2::XMLElement* element) const;
    // The profile's persistent rule states (its "persnodemapstate" child):
    // false when the profile element or the child is missing.
    static bool ReadPersistentStateXML(const tinyxml2::XMLElement* profileElement, const char* name,
                                       std::vector<tPersistentRuleState>& out);
    static bool WritePersistentStateXML(tinyxml2::XMLElement* profileElement, const char* name,
                                        const std::vector<tPersistentRuleState>& states);

    // The areas of the node-map network block (KyNodeMapInfoNetBlock.h):
    // each copy fills its area of the block; each assign empties the
    // record's list and takes what the block carries.
    void CopyVisitedToNetBlock(KyNodeMapInfoNetBlock& block) const;
    void CopyPathToNetBlock(KyNodeMapInfoNetBlock& block) const;
    void CopyRecentObjectivesToNetBlock(KyNodeMapInfoNetBlock& block) const;
    void CopyFlagLocationsToNetBlock(KyNodeMapInfoNetBlock& block) const;
    void CopyPatrolsToNetBlock(const KyGameSessionIdRegistry* registry, KyNodeMapInfoNetBlock& block) const;
    void CopyProgressiveRuleStatesToNetBlock(KyNodeMapInfoNetBlock& block) const;
    void CopyNodeMapModifiersToNetBlock(KyNodeMapInfoNetBlock& block) const;
    void CopySharedShopStateToNetBlock(const KyArmoryLibrary* armory, KyNodeMapInfoNetBlock& block) const;
    void CopyActiveMissionBoostsToNetBlock(KyNodeMapInfoNetBlock& block) const;
    void CopyPrevCompletedObjectivesToNetBlock(KyNodeMapInfoNetBlock& block) const;
    void CopyScalarsToNetBlock(KyNodeMapInfoNetBlock& block) const;
    void AssignGenerationInfoFromNetBlock(const KyNodeMapInfoNetBlock& block);
    void AssignVisitedFromNetBlock(const KyNodeMapInfoNetBlock& block);
    void AssignPathFromNetBlock(const KyNodeMapInfoNetBlock& block);
    void AssignRecentObjectivesFromNetBlock(const KyNodeMapInfoNetBlock& block);
    void AssignFlagLocationsFromNetBlock(const KyNodeMapInfoNetBlock& block);
    void AssignPatrolsFromNetBlock(const KyGameSessionIdRegistry* registry, const KyNodeMapInfoNetBlock& block);
    void AssignProgressiveRuleStatesFromNetBlock(const KyNodeMapInfoNetBlock& block);
    void AssignNodeMapModifiersFromNetBlock(const KyNodeMapInfoNetBlock& block);
    void AssignSharedShopStateFromNetBlock(const KyArmoryLibrary* armory, const KyNodeMapInfoNetBlock& block);
    void AssignActiveMissionBoostsFromNetBlock(const KyNodeMapInfoNetBlock& block);
    void AssignPrevCompletedObjectivesFromNetBlock(const KyNodeMapInfoNetBlock& block);
    void AssignTrailingScalarsFromNetBlock(const KyNodeMapInfoNetBlock& block);

    static bool IsItemStateEmpty(uint8_t state) { return state == 255; }
    static bool IsItemStateFlagged(uint8_t state) { return state != 255 && (state & 1) != 0; }
    static int32_t GetItemStateGeneration(uint8_t state) { return state >> 1; }

    // The generation values, as the generator and the stored forms set them.
    int32_t m_genDiff = -1;
    int32_t m_genMissions = -1;
    uint32_t m_genMissionCurRun = 0;
    uint32_t m_randSeed = 0;
    uint32_t m_versionHashId = 0;
    int32_t m_startX = -1;
    int32_t m_startY = -1;
    int32_t m_startSpan = 0;
    int32_t m_pendingX = -1;
    int32_t m_pendingY = -1;
    int32_t m_pendingSpan = 0;
    uint32_t m_avgPerfScorePerLevel = 1000;
    uint32_t m_initPerfScoreOnGen = 0;
    uint32_t m_currentPatrolStep = 0;
    tBossMissionInfo m_bossMissionInfo;
    std::vector<tProgRuleState> m_progRuleStates;
    std::vector<uint32_t> m_prevCompletedObjectives;
    uint16_t m_valAlg = 0;
    uint32_t m_valRand = 0;
    bool m_genMcEnabled = false;
    bool m_regenerated = false;
    uint32_t m_cinematic = 0;
    int32_t m_deadMiniBoss = -1;

private:
    void BlankFlagSlot(int32_t slot);

    int32_t m_width = 0;
    int32_t m_height = 0;
    uint32_t m_patrolsPendingRemoval = 0;
    int32_t m_lastHazardPicks[2] = {-1, -1};
    int32_t m_pendingHazardPicks[2] = {-1, -1};
    uint32_t m_visited[8] = {};
    uint32_t m_pendingObjective = kInvalidHash;
    uint32_t m_recentObjectives[4] = {kInvalidHash, kInvalidHash, kInvalidHash, kInvalidHash};
    tFlagLocation m_flags[kFlagSlots];
    std::vector<tPathRow> m_path;
    std::vector<tPatrol> m_patrols;
    std::vector<tRemovedPatrol> m_removedPatrols;
    tProgRuleStateChanges m_ruleStateChanges;
    std::vector<tNodeMapModifier> m_nodeMapModifiers;
    std::vector<tShopState> m_shopStates;
    std::vector<uint32_t> m_activeMissionBoosts;
    bool m_occupyingLockbox = false;
};
