/*
 * Maps drop event words to numbers and back by scanning one table, where the first matching row
 * wins.
 */
#include "game/level/KyDropRateUtils.h"

#include <cstring>

namespace
{
struct EventWord
{
    const char* word;
    // Separate from the row's position: playerkillsenemy_coin sits at index 11 with 11, but
    // killdestructible follows introhazardmodifier at index 13 with 12. Lookups therefore compare
    // values and never index the table.
    int32_t value;
};

// In the order the words are tried.
constexpr EventWord kEvents[] = {
    {"playerkillsenemy", 0},
    {"objectivecomplete", 1},
    {"finalobjectivecomplete", 2},
    {"finalobjectivebosscomplete", 3},
    {"playerkillsboss", 4},
    {"playerkillsminiboss", 5},
    {"playerdefeatspreviewboss", 6},
    {"playerkillsfinalboss", 7},
    {"playerdamageboss", 8},
    {"playerdamagevan", 9},
    {"missionobjectivecomplete", 10},
    {"playerkillsenemy_coin", 11},
    {"introhazardmodifier", 13},
    {"killdestructible", 12},
    {"kidwhispersmc", 14},
    {"levelstartloot", 15},
    {"tuttask_juice", 16},
    {"finalbonusobjectivecomplete", 17},
};
}  // namespace

namespace KyDropRateUtils
{
int32_t ParseDropEvent(const char* text)
{
    // strcmp needs a real string, so null gets the unknown answer here.
    if (text == nullptr)
        return -1;
    for (const EventWord& entry : kEvents)
        if (std::strcmp(text, entry.word) == 0)
            return entry.value;
    return -1;
}

const char* GetDropEventName(int32_t event)
{
    for (const EventWord& entry : kEvents)
        if (entry.value == event)
            return entry.word;
    return nullptr;
}
}
