#pragma once

#include <cstdint>
#include <string>

class KyGameUserProfile;

// The rows of a user's lifetime statistics as the player cards list them:
// 31 rows in a fixed order, each a kind (how its value is written), the
// label's text key and the figure of the profile's lifetime summary it shows.
namespace KyProfileStatTable
{
enum Kind : int32_t
{
    kInteger = 0,    // "%u"
    kReal = 1,       // "%.1f"
    kRounded = 2,    // "%.0f" of trunc(v + 0.5)
    kTruncated = 3,  // "%.0f" of trunc(v)
    kPercent = 4,    // "%.0f%%" of trunc(v + 0.5)
    kSeparator = 5,  // an empty row between groups
};

struct Entry
{
    int32_t kind = kSeparator;
    const char* nameKey = nullptr;
    // The summary's counter (integer kinds) or figure (real kinds); -1 none.
    int32_t counter = -1;
    int32_t figure = -1;
};

constexpr int32_t kEntryCount = 31;
// The entry at index 0-30, null beyond.
const Entry* GetEntry(int32_t index);

// A profile's lifetime summary, read once for every row a list shows.
struct Figures
{
    static constexpr int32_t kCounters = 19;
    static constexpr int32_t kFigures = 15;
    uint32_t counters[kCounters] = {};
    float figures[kFigures] = {};
};
// The summary of the profile (zeroes without one); false without a profile.
bool ReadFigures(const KyGameUserProfile* profile, Figures& out);
// The entry's value text from the summary (empty for a separator).
void FormatValue(const Figures& figures, const Entry& entry, char (&out)[32]);
// The entry's value for the profile: "-" without a profile, empty for a separator.
std::string FormatStatValue(const KyGameUserProfile* profile, const Entry& entry);
}  // namespace KyProfileStatTable
