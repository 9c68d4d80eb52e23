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
// for one load or one save. The performance data and the steps after a load
// belong to other parts of the game, which install hooks for them; a group
// without a hook is left out of the text and keeps its reset value on a load.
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
        // The "performance" element: scores, unlocks, reward gains and rewards.
        void (*readPerformance)(const tinyxml2::XMLElement* element, KyGameUserProfile& profile) = nullptr;
        bool (*writePerformance)(tinyxml2::XMLElement* element, const KyGameUserProfile& profile) = nullptr;
        // The steps after a successful read of the profile element.
        void (*afterLoad)(KyGameUserProfile& profile) = nullptr;
    };
    static void SetHooks(const Hooks& hooks);
    static const Hooks& GetHooks();
    // Installs the game's own hooks: the performance group
    // (KyGameUserProfileXMLHandler_performance.cpp) and the post-load steps.
    static void InstallGameHooks();

    // The "performance" element and its lists. The readers keep what does
    // not read at its reset value and skip unreadable items.
    static void ParsePerformanceMeterData(const tinyxml2::XMLElement* performance, KyGameUserProfile& profile);
    static void ParseUnlocksData(const tinyxml2::XMLElement* performance, KyGameUserProfile& profile);
    static void ParseRewardsData(const tinyxml2::XMLElement* performance, KyGameUserProfile& profile);
    static bool WritePerformanceMeterData(tinyxml2::XMLElement* performance, const KyGameUserProfile& profile);
    static bool WriteUnlocksData(tinyxml2::XMLElement* performance, const KyGameUserProfile& profile);
    static bool WriteRewardsData(tinyxml2::XMLElement* performance, const KyGameUserProfile& profile);

    explicit KyGameUserProfileXMLHandler(KyGameUserProfile* profile) : m_profile(profile) {}

    // length counts the terminating zero, which must be the last byte.
    bool LoadFromBuffer(const char* text, int32_t length);
    bool SaveToString(KyStringFixed<0>& out, int32_t slot, uint32_t flags);
    uint64_t GetLoadResult() const { return m_result; }

    // One inventory element (KyGameUserProfileXMLHandler_inventory.cpp). The
    // equipped records, the specialist list and the awarded list only for the
    // main inventory. A list that fails sets kLoadItemListFailed; always true.
    bool ParseInventory(const tinyxml2::XMLElement* element, KyGameUserProfile* profile, KyInventory& inventory,
                        KyEquippedItems* equipped, KyEquippedItems* levelStartEquipped,
                        KyInventoryItemList* alternates, bool honourAwarded);
    // False when the new-item flag could not be written.
    static bool WriteInventory(tinyxml2::XMLElement* element, const KyGameUserProfile& profile, KyInventory& inventory,
                               const KyEquippedItems* equipped, const KyEquippedItems* levelStartEquipped,
                               const std::vector<uint32_t>* awarded, bool writeIds);
    // The statistics records (KyGameUserProfileXMLHandler_stats.cpp). The
    // mission reader resets the record when the element is present, the
    // lifetime reader always; writers stop at the first child that fails.
    static void ParseMissionStats(const tinyxml2::XMLElement* element, KyMissionStats& stats);
    static bool WriteMissionStats(tinyxml2::XMLElement* element, const KyMissionStats& stats);
    static void ParseLifetimeStats(const tinyxml2::XMLElement* element, KyLifetimeStats& stats);
    static bool WriteLifetimeStats(tinyxml2::XMLElement* element, const KyLifetimeStats& stats);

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
