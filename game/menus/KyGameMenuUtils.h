#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/KyStringFixed.h"

class IKyMainMenuHost;
class IKyMenuSessionLink;
class IKyPauseMenuHost;
class KyArmoryLibrary;
class KyAudioManager;
class KyBuffLibrary;
class IKyGameFlow;
class KyGameManager;
class KyGameSessionManagerBase;
class KyGameUserBase;
struct KyGameUserProfile;
class KyMovieClipRef;
class KyGameUserManagerBase;
class KyGamePreferencesManager;
class KyLeaderboardManager;
class KyLocalizationManager;
class KyMenuBase;
class KyMenuItemInternalButton;
class KyMenuManager;
class KyQuirksDataManager;
class KyRelicLibrary;
class KyResourceManager;
class KySoundTrackManager;
class KyStatModifierDataManager;
class KyStringValidator;
struct KyAveragePlayerMetrics;
struct KyMissionData;
struct KyPlayerMetrics;

// The services the game's menus are built with.
struct KyGameMenuServices
{
    KyGameManager* m_game = nullptr;
    // The same game manager, as the menus that ask it for its managers know it.
    IKyGameFlow* m_flow = nullptr;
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
    // What the front end's menus need: the leaderboards, the names' checker
    // and the main menu's view of the game.
    KyLeaderboardManager* m_leaderboards = nullptr;
    KyStringValidator* m_stringValidator = nullptr;
    IKyMainMenuHost* m_mainMenuHost = nullptr;
};

// Every menu of the game is made once and registered with the menu manager by
// name; afterwards menus are pushed, popped and removed only by those names.
namespace KyGameMenuUtils
{
// Whether the "hidejoincode" preference masks join codes on screen (false
// without the preferences). (KyChooseSessionPopupMenu.cpp)
bool IsJoinCodeHidden(KyGamePreferencesManager* preferences);
// The player's own preferences (when they have a record) skip the tutorial offer.
bool IsTutorialOfferSkipped(KyGamePreferencesManager* preferences, uint64_t platformUserId);
// Whether the user's menu pad holds its right bumper down. (KyChooseSettingMenuItems.cpp)
bool IsHoldingMenuRightBumper(KyGameUserBase* user);
// The number of menus RegisterAllMenus registers.
constexpr int32_t kGameMenuCount = 51;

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
// True for no menu and for a name still registered with the empty stand-in.
bool IsEmptyStandIn(const KyMenuBase* menu);
// A text from elsewhere (a player's name, a session's name) as the menus keep
// it: at most 63 bytes, cut before a partial UTF-8 character, terminated.
KyStringFixed<64> CutToNameField(const char* text);
// Sets an internal button's hit rectangle to the bounds of its clip's
// "bgcolor" child, narrowed about its middle to 75 % of its height (vertical)
// or of its width. Nothing for a null button, a button without a clip or a
// child without bounds.
void FitHitBoundsToBackground(KyMenuItemInternalButton* button, bool vertical);

// The three empty root menus: "EmptyLowMenu" (layer 0), "EmptyMediumMenu"
// (layer 1) and "EmptyHighMenu" (layer 2). The menu manager is made when missing.
void RegisterRootMenus(KyGameUserManagerBase* users, IKyMenuSessionLink* sessions);
// Every other menu, in the table's order (start-up, once the design data is
// loaded); false when one was refused.
bool RegisterAllMenus(const KyGameMenuServices& services);
// The menus the game manager takes down at shutdown (the other pages stay
// registered until the menu manager goes).
void UnregisterMenus();

// --- the four player panels ---
// Where player i's panel sits: panel order 2, 0, 1, 3.
int32_t GetPanelOrder(int32_t player);
// Reads the panels' places from the clip "ui.playersetup.placement" (its
// descendants "p0" .. "p3" placed at the centre of the display).
void InitializePlayerSetupClipPositions();
// The table entry (0-3), else (0, 0, 0).
void GetPlayerSetupClipPosition(int32_t index, float (&out)[3]);
void GetPlayerSetupClipPositionInOrder(int32_t player, float (&out)[3]);

// --- card clips ---
// A card's name tag: "nametag", its plate placed from "ui.nametag" and its
// "diff" go to frame 3 - category (category 2 insane frame 1, 1 normal
// frame 2, 0 friendly frame 3), frame 2 for -1 (none).
void SetNameTag(const KyMovieClipRef& clip, int32_t difficultyCategory);
// "nametag"/"permakeep": hidden for -1; otherwise shown, frame 1 for
// permadeath (1) and frame 2 for any other choice.
void SetPermadeathBadge(const KyMovieClipRef& clip, int32_t permadeath);
// Every connection mark placed from "ui.wifi": shown only for a user with a
// network player in an active network session, frame 3 for a player on this
// machine, else the quality frame of half the player's round trip; hidden
// on frame 1 otherwise (a null user too). (KyCounterClips::UpdateWifiIndicator,
// which the items below the menus call.)
void UpdateWifiIndicator(const KyMovieClipRef& clip, const KyGameUserBase* user);
// An item icon clip as a card shows a relic: frame 24, its marks hidden but
// "trash" by the flag, "icon" on the relic's label (its last frame for no
// relic) and "selected" on frame 1 when selected, else 2.
void SetItemIcon(const KyMovieClipRef& clip, uint32_t relicId, bool selected, bool trash);
// The clip on the label of the relic's icon (with "e" appended when
// hovered); its last frame when the relic is unknown.
void GotoRelicLabel(const KyMovieClipRef& clip, uint32_t relicId, bool hover);
// A whole profile summary: "ff", "currentlevel", the name tag, permadeath
// badge and lives, the relic on "mutate" and the "currency" counters; the
// defaults of a new profile for null.
void SetProfileSummary(const KyMovieClipRef& clip, const KyGameUserProfile* profile);

// --- users and prompts ---
// The user is active and has a local network player.
bool IsLocalNetworkUser(const KyGameUserManagerBase* users, int32_t user);
// Puts the seated local users (those with a platform user) in one session:
// unless the first is in one already, a local session made by the first,
// the others added, in lobby mode. Every user's network player then joins
// with role type 0 and role count 1.
void AddLocalUsersToSession(KyGameSessionManagerBase* sessions, KyGameUserManagerBase* users);
// Clears the edges of every action of a local network user's menu pad, so the
// press that answered a prompt does not act again.
void ClearUserMenuInput(const KyGameUserManagerBase* users, int32_t user);
// Removes "PromptMenu", "PauseMenu" and "FeedbackMenu", each only while active.
void CloseOverlayMenus(KyMenuManager* menus);
// Asks the invitation question on "AcceptGameInvite" (Yes and No).
using PromptAnswer = void (*)(void* target, int32_t answer);
// Four localisation ids on "PromptMenu", no reveal, no vote; the settings'
// kind when kind is not negative. 1 shown, 0 refused, -1 no prompt menu.
int32_t ShowPromptOfIds(KyMenuManager* menus, const char* const* lines, int32_t buttonMode, int32_t kind,
                        PromptAnswer answer, void* target);
// The same with four texts as they stand (not looked up).
int32_t ShowPromptOfTexts(KyMenuManager* menus, const char* const* lines, int32_t buttonMode, int32_t kind,
                          PromptAnswer answer, void* target);
void ShowAcceptGameInvitePrompt(KyMenuManager* menus, PromptAnswer answer, void* target);
// Four localisation ids with Yes and No on "PromptMenu", answered by
// ownerUser only (-1: any user); false, logged as function's "Unable to
// display prompt", when it cannot show.
bool ShowOwnedYesNoPrompt(KyMenuManager* menus, const char* const* lines, int32_t ownerUser, PromptAnswer answer,
                          void* target, const char* function);
// The new-mission warning (Yes and No) on "PromptMenu"; localSlot -1: any
// user; glyphInputType 0: each glyph follows its user. False when it cannot show.
bool ShowNewMissionWarning(KyMenuManager* menus, PromptAnswer answer, void* target, int32_t localSlot,
                           int32_t glyphInputType);
// The tutorial offer on "PromptMenu" (Yes, No and with threeButtons Cancel).
bool ShowTutorialPrompt(KyMenuManager* menus, const char* anchorClip, bool threeButtons, PromptAnswer answer,
                        void* target);
// Whether a player is offered the tutorial: an active local user playing
// from a save slot, with a platform user whose preferences do not skip the
// offer, and every other save slot of their choice empty.
bool ShouldOfferTutorial(int32_t user);
// The current screen of "ContiguousMenu"; "" without it.
const char* GetCurrentContiguousScreenName(KyMenuManager* menus);

// --- level set-ups ---
// Each set-up appends its modifiers in a fixed order, every one fresh (a
// value set for one never carries to the next); a value also travels as
// the instance name (the alien buff is applied by its name).
//
// Makes the mission the tutorial level: "level_tutorial.xml" with the seed,
// level type 3, no node, lockbox or door index, and the tutorial's modifiers
// appended to those the record holds ("enableregularenemyspawn" false,
// "usetutorialhud", "disableaggression", "disableinsertbeam", "alienbuff"
// "tutorial_alienbuff", "disableleaderboards", "disablepickupchance"). The
// record is not reset first, so callers pass a fresh one.
void SetupTutorialLevel(KyMissionData& mission, int32_t seed);
// Resets the mission to the lockbox level: "level_kid_hideout.xml", level
// type 4, no seed, no indices, and the lockbox modifiers ("disableinsertbeam",
// "uselockboxlevelhud", "enableregularenemyspawn" false, "alienbuff"
// "hideout_alienbuff", "disablepickupchance", "disableaggression",
// "disableextractbeam"). With a boss entry index of 0 or more and a current
// level playlist with boss entries, the entry's "lockboxlevel" names the
// level (past the end: the last entry's "postlockboxlevel", else its
// "lockboxlevel"; an empty text keeps the hideout) and the index is kept.
void SetupLockboxLevel(int32_t bossEntryIndex, KyMissionData& mission);
// Resets the mission to the mothership level: "level_mothership.xml", level
// type 5, no seed, no indices and the lockbox level's modifiers.
void SetupMothershipLevel(KyMissionData& mission);

// --- performance grades ---
// A player's kills, damage dealt and a third statistic (damage taken, or on a
// bonus level the objectives completed + 1) rated against the averages of all
// players: a percentile 0-100 each, and for each the value that would reach
// grades 8, 7, 6, 5, 4, 3 and 2 (21 values: kills, damage, then the third).
constexpr int32_t kPerformancePercentiles = 3;
constexpr int32_t kPerformanceGradeValues = 21;
constexpr int32_t kPerformanceGradesPerStat = 7;
// The percentile each grade 0-9 aims at.
constexpr int32_t kGradePercentiles[10] = {1, 1, 20, 45, 58, 71, 85, 94, 99, 0};
// The level kind picks the deciles, the average time and the damage (to the
// boss alone on an HQ level); HQ wins over bonus, bonus over checkpoint. The
// rates are per second of the player's level time.
void ComputePerformanceGrades(const KyPlayerMetrics& player, const KyAveragePlayerMetrics& averages, bool hqLevel,
                              bool bonusLevel, bool checkpointLevel, int32_t (&percentiles)[kPerformancePercentiles],
                              float (&gradeValues)[kPerformanceGradeValues]);
// Where value per second of level time lies among the ascending deciles (per
// second of average time): 0-100; past the top 100, at the first decile 1,
// below it 0 (mirrored when lower is better). Times not above 0 count as 1.
int32_t GetPercentileOfValue(float levelTime, float value, float averageTime, const float* deciles, size_t count,
                             bool higherIsBetter);
// The value over the level time that reaches the grade's percentile; 0 when
// the deciles do not hold it.
float GetValueForGrade(int32_t grade, float levelTime, float averageTime, const float* deciles, size_t count,
                       bool higherIsBetter);

// --- level grades ---
// The words of a user's level grades as the post-level stat block carries
// them: words 0-2 the three performance percentiles (kills, damage dealt,
// third statistic), words 3-23 the 21 grade values as float bits, words
// 24-26 zero (the stat block keeps its best-grade flags in their bytes).
// Without player statistics or the averages everything is 0.
constexpr int32_t kLevelGradeWords = 27;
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

// The completion code of a game user (20 characters) from the platform
// user's id; empty without a user, platform user or id.
KyStringFixed<64> GetCompletionCode(const KyGameUserBase* user);
}  // namespace KyGameMenuUtils
