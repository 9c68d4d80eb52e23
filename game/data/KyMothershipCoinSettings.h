#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;

// One effect of a purchase. The parameters that matter depend on the type
// (the hash of "addcurrency", "nodemapmodifier" or "unlockweapon"); the
// others stay zero.
struct KyMothershipPurchaseEffect
{
    struct WeaponSet
    {
        char name[12] = {};
        uint32_t threshold = 0;
    };

    uint32_t type = 0xFFFFFFFFu;
    KyStringFixed<64> text;
    // "addcurrency"
    uint32_t amount = 0;
    // "nodemapmodifier"
    uint32_t modifierId = 0xFFFFFFFFu;
    uint32_t ruleId = 0xFFFFFFFFu;
    uint32_t guideId = 0xFFFFFFFFu;
    int32_t param0 = 0;
    char string0[24] = {};
    // "unlockweapon": sorted by ascending threshold
    WeaponSet sets[4];
};

// An item the lockbox shop offers for coins.
struct KyMothershipPurchaseItem
{
    int32_t displayName = -1;
    KyStringFixed<16> icon;
    uint32_t id = 0xFFFFFFFFu;
    KyStringFixed<64> idName;
    uint32_t cost = 0;
    bool alwaysAvailable = false;
    std::vector<KyMothershipPurchaseEffect> effects;
};

// An item of the pooled shop generation; its cost comes from elsewhere.
struct KyMothershipPurchaseItemV3
{
    int32_t displayName = -1;
    KyStringFixed<16> icon;
    uint32_t id = 0xFFFFFFFFu;
    KyStringFixed<64> idName;
    std::vector<KyMothershipPurchaseEffect> effects;
};

struct KyMothershipCoinPoolEntry
{
    uint32_t weight = 1;
    uint32_t id = 0xFFFFFFFFu;
};

// A weighted pool of purchase items v3.
struct KyMothershipCoinPool
{
    uint32_t id = 0xFFFFFFFFu;
    std::vector<KyMothershipCoinPoolEntry> entries;
};

// A reward given when the collected coins reach the count: 2 the second boost slot.
struct KyMothershipCoinCustomReward
{
    static constexpr int32_t kSecondBoostSlot = 2;

    uint32_t count = 0;
    int32_t type = 0;
};

// What mothership coins buy and give. Replaced whole by the start-up reader;
// read on the game thread afterwards. No lock.
class KyMothershipCoinSettings
{
public:
    static constexpr uint32_t kInvalidIndex = 0xFFFFFFFFu;

    // The first purchase item with the id, or kInvalidIndex.
    uint32_t FindPurchaseItemIndex(uint32_t id) const;
    uint32_t GetPurchaseItemCount() const { return static_cast<uint32_t>(m_purchaseItems.size()); }
    const KyMothershipPurchaseItem* GetPurchaseItem(uint32_t index) const;
    const KyMothershipPurchaseItemV3* FindPurchaseItemV3(uint32_t id) const;
    const KyMothershipCoinPool* FindPool(uint32_t id) const;
    uint32_t GetSlotCount() const { return static_cast<uint32_t>(m_slots.size()); }
    // The pool id of the slot, or the invalid hash.
    uint32_t GetSlot(uint32_t index) const;

    std::vector<KyMothershipPurchaseItem> m_purchaseItems;
    std::vector<KyMothershipPurchaseItemV3> m_purchaseItemsV3;
    std::vector<KyMothershipCoinPool> m_pools;
    std::vector<uint32_t> m_slots;
    uint32_t m_rewardInterval = 3;
    // Ascending by count.
    std::vector<KyMothershipCoinCustomReward> m_customRewards;
};

// Reads "design\global\mothershipcoins.xml". The settings are replaced only
// when the whole file read; otherwise they stay as they were.
namespace KyMothershipCoinSettingsSerializer
{
constexpr const char* kVerificationKey = "mothershipcoinsettings";

bool Load(const char* fileName, KyResourceManager* resources, KyMothershipCoinSettings* settings);
}  // namespace KyMothershipCoinSettingsSerializer

namespace KySerialize
{
bool FromXML(const tinyxml2::XMLElement* element, KyMothershipPurchaseItem& item);
bool FromXML(const tinyxml2::XMLElement* element, KyMothershipPurchaseItemV3& item);
bool FromXML(const tinyxml2::XMLElement* element, KyMothershipPurchaseEffect& effect);
// Refills the effects from the "effect" children that read.
bool FromXML(const tinyxml2::XMLElement* effects, std::vector<KyMothershipPurchaseEffect>& list);
bool FromXML(const tinyxml2::XMLElement* element, KyMothershipCoinPool& pool);
bool FromXML(const tinyxml2::XMLElement* element, KyMothershipCoinCustomReward& reward);
}  // namespace KySerialize
