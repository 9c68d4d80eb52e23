#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/resource/KyVxaPaletteLibrary.h"
#include "game/data/KyWeaponRecords.h"

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;

// What a guide tab pays out: 0 "lunchmoney", 1 "specialloot".
enum KyGuideRewardType : int32_t
{
    kGuideRewardLunchMoney = 0,
    kGuideRewardSpecialLoot = 1,
};

namespace KyGuideSettingsDefs
{
struct TabReward
{
    uint32_t tabIdHash = 0xFFFFFFFFu;
    int32_t rewardType = kGuideRewardLunchMoney;
    int32_t amount = 0;
    int32_t progressWeight = 0;
};

// One "tab" as read.
struct TabInfo
{
    KyStringFixed<64> id;
    int32_t rewardType = kGuideRewardLunchMoney;
    int32_t amount = 0;
    int32_t progressWeight = 0;
};

// An enemy group of the enemies tab, with the mannequin that previews it.
struct EnemyGroup
{
    KyStringFixed<64> id;
    KyStringFixed<64> name;
    KyStringFixed<64> asset;
    KyStringFixed<64> anim;
    std::vector<KyStringFixed<64>> descriptions;
    std::vector<KyWeaponDisplayData> equipment;
    KyVxaPaletteKey palette;
    float scale = 1.0f;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    bool viewSeen = false;
};

// A descriptive entry of a boost or node-map modifier.
struct GuideEntry
{
    KyStringFixed<64> id;
    KyStringFixed<64> icon;
    KyStringFixed<64> name;
    KyStringFixed<64> desc;
};

// "lunchmoney" 0, "specialloot" 1 (exact); any other text is logged and gives 0.
int32_t GetRewardTypeFromString(const char* text);
}  // namespace KyGuideSettingsDefs

// The design data of the in-game guide: tab rewards, enemy groups, boost and
// node-map modifier entries and a default reward. Written by the start-up
// reader; read on the game thread afterwards. No lock.
struct KyGuideSettings
{
    static constexpr const char* kVerificationKey = "guidesettings";

    std::map<uint32_t, KyGuideSettingsDefs::TabReward> m_tabRewards;
    std::vector<KyGuideSettingsDefs::EnemyGroup> m_enemyGroups;
    std::vector<KyGuideSettingsDefs::GuideEntry> m_boosts;
    std::vector<KyGuideSettingsDefs::GuideEntry> m_nodeMapModifiers;
    int32_t m_defaultRewardType = kGuideRewardLunchMoney;
    int32_t m_defaultRewardAmount = 0;

    // Reads "design\global\guide.xml" over the record.
    void Load(KyResourceManager* resources, const char* path);
};

namespace KySerialize
{
bool FromXML(const tinyxml2::XMLElement* element, KyGuideSettingsDefs::TabInfo& tab);
bool FromXML(const tinyxml2::XMLElement* element, KyGuideSettingsDefs::EnemyGroup& group);
// Refills the entries from the children of that name that have an id; true
// when there are no children or one read.
bool FromXML(const tinyxml2::XMLElement* parent, const char* itemName,
             std::vector<KyGuideSettingsDefs::GuideEntry>& entries);
}  // namespace KySerialize
