#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "game/data/KyGoreFlags.h"

// Gore events and the process-wide table of the gore flags that apply on each,
// which the health component reads when it produces gore. Stand-in for the
// combat code's damage request type: only the gore part lives here yet.
namespace KyGoreDamageRequestType
{
enum eGoreEvent : int32_t
{
    kGoreEventOnDamage = 0,
    kGoreEventOnTumble = 1,
    kGoreEventOnDeath = 2,
    // An event word that did not resolve; never stored.
    kGoreEventCount = 3,
};

// "ondamage", "ontumble", "ondeath" (exact); anything else is logged and
// gives kGoreEventCount.
eGoreEvent ParseGoreEventFromString(const char* text);

void ResetEventFlags();
// Events outside 0-2 are ignored.
void SetEventFlags(int32_t goreEvent, KyGoreFlags flags);
// 0 for events outside 0-2 and until the gore file has been read.
KyGoreFlags GetEventFlags(int32_t goreEvent);

// The bit of one gore flag word through the gore library; 0 for an empty word
// or when there is no gore library.
KyGoreFlags ParseFlag(const KyStringFixed<64>& word);
}
