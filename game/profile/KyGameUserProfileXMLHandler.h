#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "game/profile/KyGameUserNodeMapInfo.h"

namespace tinyxml2
{
class XMLElement;
}

struct KyGameUserProfile;
struct KyLifetimeStats;
struct KyMissionStats;
class KyEquippedItems;
class KyInventory;
class KyInventoryItemList;

// Turns one profile into its XML document and fills a profile from one. Made
// for one load or one save; the document's groups that other parts of the
// game own (inventories, statistics, node map, performance data) are read and
// written through hooks that those parts install, and a group without a hook
// is left out of the text and keeps its reset value on a load.
class KyGameUserProfileXMLHandler
{
public:
    // Result flags of a load.
    static constexpr uint64_t kLoadMalformed = 0x8;
    static constexpr uint64_t kLoadNoVersion = 0x20;
    static constexpr uint64_t kLoadNoUser = 0x40;
    static constexpr uint64_t kLoadItemListFailed = 0x80;
    // Save flags: bit 0 leaves the times as they are (no stamp, no fold);
    // bit 1 writes every item's id and each heart separately (for peers).
    static constexpr uint32_t kSaveKeepTimes = 0x1;
    static constexpr uint32_t kSaveForPeers = 0x2;

    struct Hooks
    {
        // One inventory element; the equipped records, the specialist list and
        // the profile (for its awarded items) only for the main inventory.
        // False when an item list could not be read completely.
        bool (*readInventory)(const tinyxml2::XMLElement* element, KyInventory& inventory, KyEquippedItems* equipped,
                              KyEquippedItems* levelStartEquipped, KyInventoryItemList* alternates,
                              KyGameUserProfile* awardedOwner) = nullptr;
        bool (*writeInventory)(tinyxml2::XMLElement* element, const KyInventory& inventory,
                               const KyEquippedItems* equipped, const KyEquippedItems* levelStartEquipped,
                               const std::vector<uint32_t>* awarded, uint32_t saveFlags) = nullptr;
        void (*readMissionStats)(const tinyxml2::XMLElement* element, KyMissionStats& stats) = nullptr;
        bool (*writeMissionStats)(tinyxml2::XMLElement* element, const KyMissionStats& stats) = nullptr;
        void (*readLifetimeStats)(const tinyxml2::XMLElement* element, KyLifetimeStats& stats) = nullptr;
        bool (*writeLifetimeStats)(tinyxml2::XMLElement* element, const KyLifetimeStats& stats) = nullptr;
        void (*readNodeMap)(const tinyxml2::XMLElement* element, KyGameUserNodeMapInfo& info) = nullptr;
        bool (*writeNodeMap)(tinyxml2::XMLElement* element, const KyGameUserNodeMapInfo& info) = nullptr;
        void (*readPersistentStates)(const tinyxml2::XMLElement* profileElement,
                                     std::vector<KyGameUserNodeMapInfo::tPersistentRuleState>& states) = nullptr;
        bool (*writePersistentStates)(tinyxml2::XMLElement* profileElement,
                                      const std::vector<KyGameUserNodeMapInfo::tPersistentRuleState>& states) =
            nullptr;
        // The "performance" element: scores, unlocks, reward gains and rewards.
        void (*readPerformance)(const tinyxml2::XMLElement* element, KyGameUserProfile& profile) = nullptr;
        bool (*writePerformance)(tinyxml2::XMLElement* element, const KyGameUserProfile& profile) = nullptr;
        // The steps after a successful read of the profile element.
        void (*afterLoad)(KyGameUserProfile& profile) = nullptr;
    };
    static void SetHooks(const Hooks& hooks);
    static const Hooks& GetHooks();

    explicit KyGameUserProfileXMLHandler(KyGameUserProfile* profile) : m_profile(profile) {}

    // length counts the terminating zero, which must be the last byte.
    bool LoadFromBuffer(const char* text, int32_t length);
    bool SaveToString(KyStringFixed<0>& out, int32_t slot, uint32_t flags);
    uint64_t GetLoadResult() const { return m_result; }

    // Zeroes the loot UUIDs of the hats, guns, boosts and pickup items.
    static void ClearItemUuids(KyInventory& inventory);
    // The user label as stored: at most 24 bytes, cut before a character
    // that would not fit whole.
    static void CutUserLabel(const char* text, KyStringFixed<64>& out);
    // Seconds since 1970 by the system clock.
    static int64_t Now();

private:
    bool ParseVersion(const tinyxml2::XMLElement* user);
    void ParseProfile(const tinyxml2::XMLElement* element);
    void ParseProgressionFlags(const tinyxml2::XMLElement* element);
    void WriteTimestamp(tinyxml2::XMLElement* user);
    void WriteProfile(tinyxml2::XMLElement* element, uint32_t flags);
    void WriteProgressionFlags(tinyxml2::XMLElement* element);

    KyGameUserProfile* m_profile;
    uint64_t m_result = 0;
};
