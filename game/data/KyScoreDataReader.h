#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "game/data/KyScoreDataManager.h"

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;

// Reads "design\global\score.xml" into the score data manager: the score
// events (cleared first) and the multiplier settings.
namespace KyScoreDataReader
{
constexpr const char* kVerificationKey = "score";

// One score event as the file names it.
struct ScoreEventEntry
{
    KyStringFixed<64> type;
    int32_t value = 0;
    bool unlockBarrier = false;
    bool applyMultiplier = false;
};

// False when the file fails, or when its events are listed and none reads
// (the multiplier settings are then left as they were).
bool LoadScoreData(const char* fileName, KyResourceManager* resources, KyScoreDataManager* manager);
// The entries with a type, in order; false for a null element, or when there
// were items and none read.
bool ParseScoreEvents(const tinyxml2::XMLElement* element, const char* itemName, std::vector<ScoreEventEntry>& entries);
}  // namespace KyScoreDataReader

namespace KySerialize
{
// Each element present replaces its field; a null element changes nothing. Always true.
bool FromXML(const tinyxml2::XMLElement* element, KyScoreMultiplierData& data);
}  // namespace KySerialize
