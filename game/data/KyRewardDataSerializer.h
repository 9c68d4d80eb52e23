#pragma once

#include <cstdint>

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;
class KyRewardDataManager;
struct KyRewardData;

// Reads "design\global\rewards.xml": rewards, reward lists and award events.
namespace KyRewardDataSerializer
{
constexpr const char* kVerificationKey = "rewarddata";

// Replaces the manager's three lists; false on every path (the loader ignores it).
bool LoadRewardData(const char* fileName, KyResourceManager* resources, KyRewardDataManager* manager);
// Each empties its kind in the manager, even without its section element.
bool ParseRewards(const tinyxml2::XMLElement* section, KyRewardDataManager* manager);
bool ParseRewardLists(const tinyxml2::XMLElement* section, KyRewardDataManager* manager);
bool ParseAwardEvents(const tinyxml2::XMLElement* section, KyRewardDataManager* manager);
// "heart" 0, "coin" 1, "loot" 2, "specialloot" 3 (exact); -1 otherwise, silently.
uint32_t ParseRewardType(const char* text);
}

namespace KySerialize
{
// A component's reward: a library reward named by "id", then the overrides
// present. Always true; the element may be null.
bool FromXML(const tinyxml2::XMLElement* element, KyRewardData& reward);
}
