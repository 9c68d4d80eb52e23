#pragma once

#include <cstdint>

// The drop events that key drop rates and level-start spawns.
// Stand-in for the drop utilities: only the event words live here yet.
namespace KyDropRateUtils
{
// The event of an exact, case-sensitive word; -1 for any other text, silently.
int32_t ParseDropEvent(const char* text);
// The word of an event; null for an event without one.
const char* GetDropEventName(int32_t event);
}
