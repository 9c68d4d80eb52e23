/*
 * Turns a profile's lifetime summary into the value texts of a fixed list of rows. A constant
 * table pairs each row's label key with a format and an index into one of the summary's two
 * arrays, counters or figures. A list calls ReadFigures once, then walks GetEntry and passes each
 * entry to FormatValue. FormatStatValue does the same for a single row and adds the text for a
 * missing profile.
 */
#include "game/menus/KyProfileStatTable.h"

#include <cmath>
#include <cstdio>

#include "game/profile/KyGameUserProfileQueries.h"

// GetLifetimeSummary receives the two arrays of Figures, so their sizes must match the profile
// code's. A change on one side alone stops the build here.
static_assert(KyProfileStatTable::Figures::kCounters == KyGameUserProfileUtils::kLifetimeCounters);
static_assert(KyProfileStatTable::Figures::kFigures == KyGameUserProfileUtils::kLifetimeFigures);

// Named, not anonymous: the folder's sources are compiled joined.
namespace KyProfileStatRows
{
using KyProfileStatTable::Entry;
// Counters and figures of the lifetime summary (FillMissionSummary).
enum Counter : int32_t
{
    // These values are positions in Figures::counters, so a changed number makes a row show
    // another statistic. The numbers skipped have no row in the table.
    kObjectives = 0,
    kKills = 2,
    kDeaths = 3,
    kLoot = 4,
    kSpecialLoot = 5,
    kLevels = 6,
    kHqs = 7,
    kLockboxes = 8,
    kRolls = 9,
    kDodged = 10,
    kAbilities = 11,
    kCurrency = 12,
    kBought = 15,
    kSold = 16,
    kCoins = 17,
};
enum Figure : int32_t
{
    // Positions in Figures::figures, a separate numbering from the counters: 0 is kills per level
    // here but objectives above.
    kKillsPerLevel = 0,
    kDealtPerLevel = 4,
    kTakenPerLevel = 5,
    kDpm = 6,
    kApm = 7,
    kDeathsPerLevel = 8,
    kGunsPercent = 9,
    kPalettesPercent = 10,
    kHatsPercent = 11,
    kLifeSteal = 12,
    kDefended = 13,
    kDeflected = 14,
};

// Each helper sets the index its kind doesn't use to -1, so a row reads from one array at most.
constexpr Entry Count(const char* key, int32_t counter) { return {KyProfileStatTable::kInteger, key, counter, -1}; }
constexpr Entry Real(int32_t kind, const char* key, int32_t figure) { return {kind, key, -1, figure}; }
constexpr Entry Gap() { return {KyProfileStatTable::kSeparator, nullptr, -1, -1}; }

constexpr int32_t kRound = KyProfileStatTable::kRounded;
// Row order is display order, and callers address rows by index. An extra row fails to compile,
// but a missing one goes unnoticed: the last element would be default-built as a separator with a
// null key.
constexpr Entry kEntries[KyProfileStatTable::kEntryCount] = {
    Count("ksiProfileStatLifetimeKills", kKills),
    Real(kRound, "ksiProfileStatLifetimeAvgKillsPerLevel", kKillsPerLevel),
    Count("ksiProfileStatLifetimeObjectivesCompleted", kObjectives),
    Real(kRound, "ksiProfileStatLifetimeAvgDamageDealtPerLevel", kDealtPerLevel),
    Real(kRound, "ksiProfileStatLifetimeAvgDamageTakenPerLevel", kTakenPerLevel),
    Real(kRound, "ksiProfileStatLifetimeDpm", kDpm),
    Real(kRound, "ksiProfileStatLifetimeApm", kApm),
    Gap(),
    Count("ksiProfileStatLifetimeCityBlocksDestroyed", kLevels),
    Count("ksiProfileStatLifetimeHqsDestroyed", kHqs),
    Count("ksiProfileStatLifetimeLockboxes", kLockboxes),
    Gap(),
    Count("ksiProfileStatLifetimeCurrency", kCurrency),
    Count("ksiProfileStatLifetimeMothershipCoins", kCoins),
    Count("ksiProfileStatLifetimeLootSecured", kLoot),
    Count("ksiProfileStatLifetimeSpecialLootSecured", kSpecialLoot),
    Real(KyProfileStatTable::kPercent, "ksiProfileStatPercentGunsUnlocked", kGunsPercent),
    Real(KyProfileStatTable::kPercent, "ksiProfileStatPercentPalettesUnlocked", kPalettesPercent),
    Real(KyProfileStatTable::kPercent, "ksiProfileStatPercentHatsFound", kHatsPercent),
    Gap(),
    Count("ksiProfileStatLifetimeMutationAbilities", kAbilities),
    Count("ksiProfileStatLifetimeBulletsDodged", kDodged),
    Count("ksiProfileStatLifetimeRolls", kRolls),
    Real(KyProfileStatTable::kTruncated, "ksiProfileStatLifetimeLifeSteal", kLifeSteal),
    Real(KyProfileStatTable::kTruncated, "ksiProfileStatLifetimeDamageDeflected", kDeflected),
    Real(kRound, "ksiProfileStatLifetimeDamageDefended", kDefended),
    Gap(),
    Count("ksiProfileStatLifetimeDeaths", kDeaths),
    Real(KyProfileStatTable::kReal, "ksiProfileStatLifetimeAvgDeathsPerLevel", kDeathsPerLevel),
    Count("ksiProfileStatLifetimeItemsBought", kBought),
    Count("ksiProfileStatLifetimeItemsSold", kSold),
};
}  // namespace KyProfileStatRows

const KyProfileStatTable::Entry* KyProfileStatTable::GetEntry(int32_t index)
{
    // The table is constant and static, so the pointer stays valid for the whole run.
    return index >= 0 && index < kEntryCount ? &KyProfileStatRows::kEntries[index] : nullptr;
}

bool KyProfileStatTable::ReadFigures(const KyGameUserProfile* profile, Figures& out)
{
    // Cleared first, so a null profile still leaves zeroes to format instead of an earlier
    // profile's numbers.
    out = Figures();
    return profile != nullptr && KyGameUserProfileUtils::GetLifetimeSummary(profile, out.counters, out.figures);
}

void KyProfileStatTable::FormatValue(const Figures& summary, const Entry& entry, char (&text)[32])
{
    // Separators and unknown kinds fall through to the default case and keep this empty text.
    text[0] = '\0';
    const bool counted = entry.counter >= 0 && entry.counter < Figures::kCounters;
    const bool figured = entry.figure >= 0 && entry.figure < Figures::kFigures;
    // An index out of range, -1 included, formats as zero rather than reading outside the array.
    const double value = figured ? double(summary.figures[entry.figure]) : 0.0;
    switch (entry.kind)
    {
    case kInteger:
        std::snprintf(text, sizeof(text), "%u", counted ? unsigned(summary.counters[entry.counter]) : 0u);
        break;
    case kReal:
        std::snprintf(text, sizeof(text), "%.1f", value);
        break;
    case kRounded:
        // Halves go up: 2.5 becomes trunc(3.0), "3", whereas "%.0f" alone would typically round
        // the tie to the even "2".
        std::snprintf(text, sizeof(text), "%.0f", std::trunc(value + 0.5));
        break;
    case kTruncated:
        // Drops the fraction, so 7.9 shows as "7".
        std::snprintf(text, sizeof(text), "%.0f", std::trunc(value));
        break;
    case kPercent:
        // The figure is already in percent and isn't scaled: 49.5 gives "50%".
        std::snprintf(text, sizeof(text), "%.0f%%", std::trunc(value + 0.5));
        break;
    default:
        break;
    }
}

std::string KyProfileStatTable::FormatStatValue(const KyGameUserProfile* profile, const Entry& entry)
{
    // Tested before the profile, so that a gap stays empty instead of showing "-".
    if (entry.kind == kSeparator)
        return std::string();
    if (profile == nullptr)
        return "-";
    // The whole summary is read for this one value; a caller with many rows does better with
    // ReadFigures and FormatValue.
    Figures summary;
    ReadFigures(profile, summary);
    char text[32];
    FormatValue(summary, entry, text);
    return text;
}
