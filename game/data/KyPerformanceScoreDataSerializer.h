#pragma once

#include <cstdint>
#include <vector>

#include "game/data/KyPerformanceScoreDataManager.h"

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;

// Reads "design\global\performance_score.xml" into the performance score data
// manager. The manager's data is replaced only by a read that gets through the
// level caps and the level rewards; otherwise it keeps what it held.
namespace KyPerformanceScoreDataSerializer
{
constexpr const char* kVerificationKey = "performancescore";

void LoadPerformanceScoreData(const char* fileName, KyResourceManager* resources,
                              KyPerformanceScoreDataManager* manager);
// True when the data was stored.
bool ParsePerformanceScoreData(const tinyxml2::XMLElement* root, KyPerformanceScoreDataManager* manager);
bool ParseRewardSets(const tinyxml2::XMLElement* element, const char* itemName,
                     std::vector<KyPerformanceRewardSet>& sets);
// A missing list leaves the items as they are (true); otherwise false when
// there were items and none read.
bool ParseRewardItems(const tinyxml2::XMLElement* parent, const char* listName, const char* itemName,
                      std::vector<KyPerformanceRewardItem>& items);
// "mothershipcoin" 7, "lunchmoney" 8, "lootbox" 9, "lootboxitem" 10; -1 otherwise.
int32_t GetCurrencyTypeFromString(const char* text);
// The word of a currency type; the empty text for any other value.
const char* GetCurrencyTypeName(int32_t type);
}  // namespace KyPerformanceScoreDataSerializer

namespace KyPerformanceScoreDataUtils
{
// The currency rewards of the element's children of that name that read;
// false for a null element or when there were items and none read.
bool ParseCurrencyRewardList(const tinyxml2::XMLElement* element, const char* itemName,
                             std::vector<KyPerformanceCurrencyReward>& rewards);
}  // namespace KyPerformanceScoreDataUtils

namespace KySerialize
{
bool FromXML(const tinyxml2::XMLElement* element, KyPerformanceRewardItem& item);
bool FromXML(const tinyxml2::XMLElement* element, KyPerformanceCurrencyReward& reward);
bool FromXML(const tinyxml2::XMLElement* element, KyPerformanceRewardGain& gain);
// Fills the element with the gain's children, the zero and unset ones left
// out; false (nothing left behind) when a child cannot be written.
bool ToXML(const KyPerformanceRewardGain& gain, tinyxml2::XMLElement* element);
}  // namespace KySerialize
