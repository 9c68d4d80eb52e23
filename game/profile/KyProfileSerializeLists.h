#pragma once

#include <vector>

#include "engine/core/KyUuid.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "game/data/KyPerformanceScoreDataManager.h"

namespace tinyxml2
{
class XMLElement;
}

// The record lists of the profile document: a container child of a node and
// its item children. Readers keep the records that read, in document order;
// a missing container leaves the list as it was. Writers add the container
// and one child per record, and remove what they added when writing fails.
namespace KySerialize
{
// True when there were no items or at least one read.
bool FromXML(const tinyxml2::XMLElement* node, const char* containerName, const char* itemName,
             std::vector<KyPerformanceRewardGain>& list);
// Max level rewards directly under the node; false without a node.
bool FromXMLDirect(const tinyxml2::XMLElement* node, const char* itemName,
                   std::vector<KyPerformanceCurrencyReward>& list);

bool ToXML(const std::vector<KyPerformanceRewardGain>& list, tinyxml2::XMLElement* parent, const char* containerName,
           const char* itemName);
bool ToXML(const std::vector<KyStatModifier>& list, tinyxml2::XMLElement* parent, const char* containerName,
           const char* itemName);
// A child with the 32 lower-case hex digits of a valid UUID; an invalid one
// leaves the child empty (and is written).
bool ToXML(const KyUuid& uuid, tinyxml2::XMLElement* parent, const char* name);
}  // namespace KySerialize
