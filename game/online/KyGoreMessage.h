#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/render/KyColorTransform.h"
#include "game/data/KyGoreDamageRequestType.h"
#include "game/data/KyLifeformLibrary.h"

class KyEntityMessage;

namespace tinyxml2
{
class XMLElement;
}

// Gore is optional (a preference): the gore utility answers whether it is on
// and hands out a lifeform's gore item, the decal utility follows changes of
// the preference and the health component is told to check an event's gore.
namespace KyGoreMessage
{
struct tGoreQuery
{
    KyStringFixed<64> goreName;
    int32_t lifeformType = 0;  // never 0 in a query that is sent
};

using tGoreItem = KyLifeformTemplate::tGoreItem;

// False without an entity manager or when nobody sets it.
bool QueryGoreEnabled();
void InformChangedGoreEnabled(bool enabled);
// False without sending for an empty name, lifeform type 0 or no entity
// manager; else whether the item holds anything afterwards.
bool QueryGoreItemByLifeformType(const char* goreName, int32_t lifeformType, tGoreItem* item);
// Posted while the world ticks, sent at once otherwise.
void CheckTriggerGoreType(const KyEntityHandle& target, KyGoreDamageRequestType::eGoreEvent goreEvent);
// The gore utility's answer: both lists copied into the caller's item.
void SetGoreItemResult(const tGoreItem& item, KyEntityMessage& message);
}  // namespace KyGoreMessage

// The table of enabled gore events over the per-event flags the gore file set.
namespace KyGoreDamageRequestType
{
void ClearEnabledEvents();
bool IsEventEnabled(int32_t goreEvent);
}

namespace KyGoreUtils
{
// 0 for an empty name or without a gore library.
KyGoreFlags ParseGoreFlag(const char* name);
// The element's text as a list of gore flag names; the output stays without
// a gore library or text. Always true.
bool GoreFlagsFromXML(const tinyxml2::XMLElement* element, KyGoreFlags& flags);
}
