#pragma once

#include <cstddef>
#include <cstdint>

class IKyMenuSessionLink;
class IKyPauseMenuHost;
class KyArmoryLibrary;
class KyAudioManager;
class KyBuffLibrary;
class KyGameManager;
class KyGameSessionManagerBase;
class KyGameUserManagerBase;
class KyGamePreferencesManager;
class KyLocalizationManager;
class KyMenuBase;
class KyMenuManager;
class KyMovieClipRef;
class KyQuirksDataManager;
class KyRelicLibrary;
class KyResourceManager;
class KySoundTrackManager;
class KyStatModifierDataManager;
struct KyAveragePlayerMetrics;
struct KyMissionData;
struct KyPlayerMetrics;

// The services the game's menus are built with.
struct KyGameMenuServices
{
    KyGameManager* m_game = nullptr;
    KyGameUserManagerBase* m_users = nullptr;
    KyGameSessionManagerBase* m_sessions = nullptr;
    // The same session manager as the menus' session link.
    IKyMenuSessionLink* m_sessionLink = nullptr;
    KyMenuManager* m_menus = nullptr;
    KyGamePreferencesManager* m_preferences = nullptr;
    KyStatModifierDataManager* m_statModifiers = nullptr;
    KyResourceManager* m_resources = nullptr;
    KyAudioManager* m_audio = nullptr;
    KyBuffLibrary* m_buffs = nullptr;
    KyLocalizationManager* m_localization = nullptr;
    KySoundTrackManager* m_soundTracks = nullptr;
    KyQuirksDataManager* m_quirks = nullptr;
    KyRelicLibrary* m_relics = nullptr;
    KyArmoryLibrary* m_armory = nullptr;
    // What the pause menu needs of the game flow.
    IKyPauseMenuHost* m_pauseHost = nullptr;
};

// Every menu of the game is made once and registered with the menu manager by
// name; afterwards menus are pushed, popped and removed only by those names.
namespace KyGameMenuUtils
{
// The number of menus RegisterAllMenus registers.
constexpr int32_t kGameMenuCount = 50;

// One row of the registration table, in registration order.
struct MenuRow
{
    const char* m_name;
    int32_t m_layer;
};
const MenuRow& GetMenuRow(int32_t index);

// Whether a player can reach anything in the menu: its root view holds an
// item that can take the focus. A menu without one (an empty stand-in page)
// can be neither used nor closed by a player; false for no menu.
bool HasFocusableItem(const KyMenuBase* menu);

// The three empty root menus: "EmptyLowMenu" (layer 0), "EmptyMediumMenu"
// (layer 1) and "EmptyHighMenu" (layer 2). The menu manager is made when missing.
void RegisterRootMenus(KyGameUserManagerBase* users, IKyMenuSessionLink* sessions);
// Every other menu, in the table's order (start-up, once the design data is
// loaded); false when one was refused.
bool RegisterAllMenus(const KyGameMenuServices& services);
// The menus the game manager takes down at shutdown (the other pages stay
// registered until the menu manager goes).
void UnregisterMenus();

// --- counters of the menus and the HUD ---
// The most a counter shows.
constexpr uint64_t kCounterMax = 99999;
// Shows value (at most kCounterMax) on the digit children "ones", "tens",
// "hundreds", "thousands", "tenthousands" of the counter (a digit clip shows d
// on frame d, 0 on its last frame), leading zeros hidden unless keepZeros;
// the "max" child shows while the value is capped. second is added to value.
void SetCounterDigits(const KyMovieClipRef& counter, uint64_t value, uint64_t second, bool hideLeadingZeros);
// The frame of a connection indicator for an average round trip in ms: 3
// below 176, 2 up to 350, else 1.
int32_t GetConnectionFrame(int32_t averageMs);
// Whether the game is still in its boot state (the players' first run): false
// when a or b is set or there is no user manager. The profiles carry no boot
// flag yet, so no user's profile ends the boot state here.
bool IsBootState(const KyGameUserManagerBase* users, bool a, bool b);

// --- level set-ups ---
// Makes the mission the tutorial level: "level_tutorial.xml" with the seed,
// level type 3, no node, lockbox or door index, and the tutorial's modifiers
// appended to those the record holds ("enableregularenemyspawn" false,
// "usetutorialhud", "disableaggression", "disableinsertbeam", "alienbuff"
// "tutorial_alienbuff", "disableleaderboards", "disablepickupchance"). The
// record is not reset first, so callers pass a fresh one.
void SetupTutorialLevel(KyMissionData& mission, int32_t seed);
// A fixed level modifier of a set-up: its stat name and its value (empty for none).
struct NamedLevelModifier
{
    const char* stat;
    const char* value;
};
// Appends the modifiers to the mission in their order; a value also travels
// as the instance name (the alien buff is applied by its name).
void AppendNamedLevelModifiers(KyMissionData& mission, const NamedLevelModifier* modifiers, size_t count);

// --- level grades ---
// The words of a user's level grades: grades 0-2 are the level's three grade
// values (damage dealt, kills, damage taken), each 0-10, the number of the
// party's deciles for the level's kind that the player reached (for damage
// taken: stayed at or below); words 3-5 the measured values in whole units.
constexpr int32_t kLevelGradeWords = 27;
constexpr uint32_t kMaxLevelGrade = 10;
// The level kind picks the deciles: headquarters (damage to bosses), bonus,
// checkpoint, else standard. Without player statistics everything is 0; a
// missing or empty decile list grades 0.
void ComputeLevelGrades(const KyPlayerMetrics* player, const KyAveragePlayerMetrics* party, bool hqLevel,
                        bool bonusLevel, bool checkpointLevel, uint32_t (&grades)[kLevelGradeWords]);

// --- quirk metrics ---
// The nineteen values of a user's quirk metrics, in order: extraction time,
// intel, riding time (on a player's alien and on any other), carrying time
// (likewise), robots, flyers and props destroyed, armour breaks, an unused
// word, the coins collected (64 bits, low word first), dives, digs, rolls,
// abilities activated, bullets dodged, times revived, time in the level
// before extraction and time at low health. Times and amounts are floats
// held as their bits. False (all zero) without player statistics.
constexpr int32_t kQuirkMetricsWords = 19;
bool ComputeQuirkMetrics(const KyPlayerMetrics* player, uint32_t (&words)[kQuirkMetricsWords]);
}  // namespace KyGameMenuUtils
