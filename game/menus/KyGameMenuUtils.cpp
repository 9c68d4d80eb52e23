/*
 * Creates the game's menus and registers each with the menu manager by name and layer, and also
 * holds small menu helpers and the set-up of levels whose mission data is fixed in code. A table
 * pairs each menu name and layer with a factory function; RegisterAllMenus walks it, calls each
 * factory with the shared services and hands the result to the manager. UnregisterMenus works from
 * a name list of its own, so the two have to be kept in step by hand. The level functions fill a
 * KyMissionData passed in by the caller, first the plain fields and then a fixed list of level
 * modifiers.
 */
#include "game/menus/KyGameMenuUtils.h"

#include <algorithm>
#include <iterator>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/ui/KyMenuItemInternalButton.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuUtils.h"
#include "engine/ui/KyMenuManager.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/online/KyGameSessionManager.h"
#include "game/online/KyGameUserManager.h"
#include "game/menus/KyChooseRelicMenu.h"
#include "game/menus/KyChooseSessionPopupMenu.h"
#include "game/menus/KyChooseSlotMenu.h"
#include "game/menus/KyContiguousMenu.h"
#include "game/menus/KyContiguousMenuDefs.h"
#include "game/menus/KyBuildModeMenu.h"
#include "game/menus/KyEmptyMenu.h"
#include "game/menus/KyGameMenuEstablishController.h"
#include "game/menus/KyInitialInteractiveMenu.h"
#include "game/menus/KyNodeMapMenu.h"
#include "game/menus/lockbox/KyLockboxLevelMenu.h"
#include "game/menus/KyMainMenu.h"
#include "game/menus/KySurveyMenu.h"
#include "game/menus/KyPostLevelBackgroundMenu.h"
#include "game/menus/KyPostLevelMetricsMenu.h"
#include "game/menus/KyPostLevelMenu.h"
#include "game/menus/KyPostLevelV2Menu.h"
#include "game/menus/KyMissionSynopsisMenu.h"
#include "game/menus/KyEndStoryMenu.h"
#include "game/menus/KyFeedbackMenu.h"
#include "game/menus/KyEmptyContiguousMenu.h"
#include "game/menus/KyOnlinePopupMenu.h"
#include "game/menus/KyPauseMenu.h"
#include "game/menus/KyPlayerStagingMenu.h"
#include "game/menus/KyPromptMenu.h"
#include "game/menus/KyTestSettingsMenu.h"
#include "game/menus/KyTestMenu.h"
#include "game/menus/KyTextInputMenu.h"
#include "game/menus/KyThanksForPlayingMenu.h"
#include "game/menus/KyVideoMenu.h"
#include "game/menus/guide/KyGuideMenu.h"
#include "game/menus/options/KyOptionsPages.h"

namespace
{
using KyGameMenuFactory = KyMenuBase* (*)(const KyGameMenuServices& services);

// The factories share one signature so that the table can hold them as plain function pointers.
// Each returns a new menu that belongs to the caller until the menu manager accepts it.
KyMenuBase* GameMenuPause(const KyGameMenuServices& services)
{
    return new KyPauseMenu(services.m_users, services.m_sessionLink, services.m_menus, services.m_sessions,
                           services.m_pauseHost, services.m_preferences);
}

KyMenuBase* GameMenuTest(const KyGameMenuServices& services)
{
    return new KyTestMenu(services.m_flow, services.m_users, services.m_sessionLink);
}

KyMenuBase* GameMenuTestSettings(const KyGameMenuServices& services)
{
    return new KyTestSettingsMenu(services.m_users, services.m_sessionLink, services.m_flow, services.m_menus);
}

KyMenuBase* GameMenuMain(const KyGameMenuServices& services)
{
    return new KyMainMenu(services.m_users, services.m_sessionLink, services.m_menus, services.m_sessions,
                          services.m_leaderboards, services.m_stringValidator, services.m_soundTracks,
                          services.m_mainMenuHost);
}

KyMenuBase* GameMenuFirstScreen(const KyGameMenuServices& services)
{
    return new KyInitialInteractiveMenu(services.m_users, services.m_sessionLink, services.m_menus, services.m_sessions);
}

KyMenuBase* GameMenuContiguous(const KyGameMenuServices& services)
{
    return new KyContiguousMenu(services.m_flow, services.m_users, services.m_sessionLink, services.m_menus);
}

KyMenuBase* GameMenuOnlinePopup(const KyGameMenuServices& services)
{
    // The menu needs the concrete game managers, while the services carry base pointers. If a
    // service is null or of another type, the cast gives null and the menu is still created with
    // that null.
    return new KyOnlinePopupMenu(services.m_users, services.m_sessionLink, services.m_menus,
                                 dynamic_cast<KyGameSessionManager*>(services.m_sessions),
                                 dynamic_cast<KyGameUserManager*>(services.m_users), services.m_game);
}

KyMenuBase* GameMenuEstablishController(const KyGameMenuServices& services)
{
    // Only the session manager is cast down here; the users are passed on as the services hold
    // them.
    return new KyGameMenuEstablishController(services.m_users, services.m_sessionLink, services.m_menus,
                                             dynamic_cast<KyGameSessionManager*>(services.m_sessions));
}

KyMenuBase* GameMenuChooseSlot(const KyGameMenuServices& services)
{
    return new KyChooseSlotMenu(services.m_users, services.m_sessionLink, services.m_flow, services.m_menus,
                                services.m_sessions);
}

KyMenuBase* GameMenuGuide(const KyGameMenuServices& services)
{
    return new KyGuideMenu(services.m_users, services.m_sessionLink, services.m_menus, services.m_flow);
}

KyMenuBase* GameMenuJoinCode(const KyGameMenuServices& services)
{
    return new KyJoinCodePopupMenu(services.m_users, services.m_sessionLink, services.m_menus, services.m_preferences);
}

// For menus whose constructor takes just the users and the session link. Each instantiation is a
// separate function, so a table row can name it like a handwritten factory.
template <class Menu>
KyMenuBase* GameMenuPlain(const KyGameMenuServices& services)
{
    return new Menu(services.m_users, services.m_sessionLink);
}

// For menus that also take the menu manager. One class can stand in several rows: each
// KyPromptMenu row makes an instance of its own, so an error prompt and an ordinary prompt are
// separate objects, found by different names.
template <class Menu>
KyMenuBase* GameMenuWithManager(const KyGameMenuServices& services)
{
    return new Menu(services.m_users, services.m_sessionLink, services.m_menus);
}

// The options pages read the preference records through the game flow and
// the session manager's view of the users.
template <class Page>
KyMenuBase* GameMenuOptions(const KyGameMenuServices& services)
{
    KyOptionsServices options;
    options.m_flow = services.m_flow;
    options.m_menus = services.m_menus;
    // The session manager goes into the field named for users, while the page's own first argument
    // is the user manager. The two are different objects and must not be swapped.
    options.m_users = services.m_sessions;
    options.m_preferences = services.m_preferences;
    return new Page(services.m_users, services.m_sessionLink, options);
}

// One table row. The table's size is fixed by kGameMenuCount, so a new row needs that constant
// raised as well: too many rows do not compile, and a count larger than the rows leaves null
// factories at the end, which RegisterAllMenus would call.
struct GameMenuEntry
{
    // Name and layer, kept apart from the factory so that GetMenuRow can hand them out without
    // exposing how the menu is made. The layers run from 0 to 2, matching the three root menus.
    KyGameMenuUtils::MenuRow m_row;
    KyGameMenuFactory m_create;
};

// Every page is registered under its name with its own class, so that every
// name resolves on its layer; the empty menus are only the layers' roots.
// The key-binding page is registered as "KeyBindindsMenu": the other menus
// and the stored menu names look it up under that spelling.
const GameMenuEntry kGameMenus[KyGameMenuUtils::kGameMenuCount] = {
    {{"PlatformOsMenu", 0}, &GameMenuPlain<KyPlatformOsMenu>},
    {{KyContiguousMenuDefs::kInitialInteractiveMenu, 0}, &GameMenuFirstScreen},
    {{"ContiguousMenu", 0}, &GameMenuContiguous},
    {{KyContiguousMenuDefs::kMainMenu, 0}, &GameMenuMain},
    {{"TestMenu", 0}, &GameMenuTest},
    {{"PromptMenu", 0}, &GameMenuWithManager<KyPromptMenu>},
    {{"ErrorPromptMenu", 0}, &GameMenuWithManager<KyPromptMenu>},
    {{"PauseMenu", 0}, &GameMenuPause},
    {{KyContiguousMenuDefs::kPlayerSetupMenu, 0}, &GameMenuPlain<KyPlayerSetupMenu>},
    {{KyContiguousMenuDefs::kNodeMapMenu, 0}, &GameMenuPlain<KyNodeMapMenu>},
    {{KyContiguousMenuDefs::kLockboxLevelMenu, 0}, &GameMenuPlain<KyLockboxLevelMenu>},
    {{"PostLevelBackgroundMenu", 0}, &GameMenuPlain<KyPostLevelBackgroundMenu>},
    {{"PostLevelMenu", 0}, &GameMenuPlain<KyPostLevelMenu>},
    {{"PostLevelV2Menu", 0}, &GameMenuPlain<KyPostLevelV2Menu>},
    {{"PostLevelMetricsMenu", 0}, &GameMenuPlain<KyPostLevelMetricsMenu>},
    {{"SynopsisMenu", 0}, &GameMenuPlain<KyMissionSynopsisMenu>},
    {{"TextInputMenu", 0}, &GameMenuWithManager<KyTextInputMenu>},
    {{KyContiguousMenuDefs::kPlayerStagingMenu, 0}, &GameMenuWithManager<KyPlayerStagingMenu>},
    {{"ChooseSlotMenu", 0}, &GameMenuChooseSlot},
    {{"OnlinePopupMenu", 0}, &GameMenuOnlinePopup},
    {{"BuildModeMenu", 0}, &GameMenuWithManager<KyBuildModeMenu>},
    {{"SurveyMenu", 0}, &GameMenuWithManager<KySurveyMenu>},
    {{"ChooseSessionPopupMenu", 0}, &GameMenuWithManager<KyChooseSessionPopupMenu>},
    {{"JoinCodePopupMenu", 0}, &GameMenuJoinCode},
    {{"TestSettingsMenu", 0}, &GameMenuTestSettings},
    {{"VideoMenu", 0}, &GameMenuWithManager<KyVideoMenu>},
    {{"FeedbackMenu", 0}, &GameMenuWithManager<KyFeedbackMenu>},
    {{KyContiguousMenuDefs::kEmptyContiguous, 0}, &GameMenuWithManager<KyEmptyContiguousMenu>},
    {{"AcceptGameInvite", 0}, &GameMenuWithManager<KyPromptMenu>},
    {{"ChooseRelicMenu", 0}, &GameMenuPlain<KyChooseRelicMenu>},
    {{"EndStoryMenu", 0}, &GameMenuPlain<KyEndStoryMenu>},
    {{KyThanksForPlayingMenu::kMenuName, 0}, &GameMenuWithManager<KyThanksForPlayingMenu>},
    {{"OptionsMenu", 1}, &GameMenuOptions<KyOptionsMenu>},
    {{"GameplaySettingsMenu", 1}, &GameMenuOptions<KyOptionsGameplaySettingsMenu>},
    {{"VideoSettingsMenu", 1}, &GameMenuOptions<KyOptionsVideoSettingsMenu>},
    {{"AudioSettingsMenu", 1}, &GameMenuOptions<KyOptionsAudioSettingsMenu>},
    {{"ControllerSettingsMenu", 1}, &GameMenuOptions<KyOptionsControllerSettingsMenu>},
    {{"OnlineSettingsMenu", 1}, &GameMenuOptions<KyOptionsOnlineSettingsMenu>},
    {{"StreamerSettingsMenu", 1}, &GameMenuOptions<KyOptionsStreamerSettingsMenu>},
    {{"PlayersMenu", 1}, &GameMenuOptions<KyOptionsPlayersMenu>},
    {{"PlayerMenu", 1}, &GameMenuOptions<KyOptionsPlayerMenu>},
    {{"KeyBindindsMenu", 1}, &GameMenuOptions<KyOptionsKeyBindingsMenu>},
    {{"VideoConfirmMenu", 1}, &GameMenuOptions<KyOptionsVideoConfirmMenu>},
    {{"AdjustScreenMenu", 1}, &GameMenuOptions<KyOptionsAdjustScreenMenu>},
    {{"GuideMenu", 1}, &GameMenuGuide},
    {{"CreditsMenu", 1}, &GameMenuOptions<KyOptionsCreditsMenu>},
    {{"AttributionsMenu", 1}, &GameMenuOptions<KyOptionsAttributionsMenu>},
    {{"ErrorControllerRemovedMenu", 2}, &GameMenuEstablishController},
    {{"ErrorSignedOutMenu", 2}, &GameMenuWithManager<KyPromptMenu>},
    {{"OptionsPromptMenu", 2}, &GameMenuWithManager<KyPromptMenu>},
    {{"HighPriorityErrorPromptMenu", 2}, &GameMenuWithManager<KyPromptMenu>},
};

// Written as literal names, not taken from kGameMenus. A name has to match its registered spelling
// exactly, because UnregisterMenus silently skips one that the manager does not know. Adding a
// table row does not add it here.
const char* const kGameMenusUnregisteredAtShutdown[] = {
    "PlatformOsMenu",   "InitialInteractiveMenu", "ContiguousMenu",         "MainMenu",
    "PromptMenu",       "ErrorPromptMenu",        "PauseMenu",              "PlayerSetupMenu",
    "NodeMapMenu",      "LockboxLevelMenu",       "PostLevelBackgroundMenu", "PostLevelMenu",
    "PostLevelMetricsMenu", "SynopsisMenu",       "TextInputMenu",          "PlayerStagingMenu",
    "ChooseSlotMenu",   "OnlinePopupMenu",        "BuildModeMenu",          "SurveyMenu",
    "ChooseSessionPopupMenu", "TestSettingsMenu", "EmptyContiguous",        "ErrorSignedOutMenu",
    "ErrorControllerRemovedMenu",
};

// Settles who owns the menu: on success the manager keeps it, on refusal it is deleted here. The
// menu must therefore come from new, and the caller must not touch the pointer after a false
// result.
bool GameMenuRegister(KyMenuManager* menus, const char* name, KyMenuBase* menu, int32_t layer)
{
    if (menus->RegisterMenu(name, menu, layer))
        return true;
    delete menu;  // refused: still ours
    return false;
}
}  // namespace

namespace KyGameMenuUtils
{
const MenuRow& GetMenuRow(int32_t index)
{
    // An index outside the table yields the first row, so the returned reference is always valid.
    // A loop has to stop at kGameMenuCount, since it cannot recognise the end from the result.
    if (index < 0 || index >= kGameMenuCount)
        index = 0;
    return kGameMenus[index].m_row;
}

// Cuts a text to at most 63 bytes plus the terminator without splitting a UTF-8 character. Null
// gives an empty string.
KyStringFixed<64> CutToNameField(const char* text)
{
    constexpr size_t kMaxBytes = 63;
    // Zero-filled, so the copy below needs no terminator of its own, whatever the length.
    char out[kMaxBytes + 1] = {};
    size_t length = 0;
    // Stops at the terminator or at 63. A non-zero byte at this position afterwards means the text
    // was too long. If a two-byte character fills bytes 62 and 63, byte 63 is a continuation byte
    // (10xxxxxx), so the length drops to 62 and the whole character goes. If byte 63 starts a
    // character, all 63 bytes stay.
    while (text != nullptr && length < kMaxBytes && text[length] != '\0')
        ++length;
    // A cut inside a character drops the character's first bytes too.
    if (text != nullptr && text[length] != '\0')
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0u) == 0x80u)
            --length;
    for (size_t i = 0; i < length; ++i)
        out[i] = text[i];
    return KyStringFixed<64>(out);
}

bool IsEmptyStandIn(const KyMenuBase* menu) { return menu == nullptr || dynamic_cast<const KyEmptyMenu*>(menu) != nullptr; }

bool HasFocusableItem(const KyMenuBase* menu)
{
    const KyMenuItemView* root = menu != nullptr ? menu->GetRootView() : nullptr;
    // A missing menu or root view skips the loop and gives false; null entries in the focus list
    // are passed over.
    for (int32_t i = 0; root != nullptr && i < root->GetFocusListCount(); ++i)
        if (const KyMenuItem* item = root->GetFocusListEntry(i); item != nullptr && item->IsFocusable())
            return true;
    return false;
}

// Gives each of the three layers an empty menu as its root. The results are not checked: a refused
// menu is deleted by GameMenuRegister and the others are still tried.
void RegisterRootMenus(KyGameUserManagerBase* users, IKyMenuSessionLink* sessions)
{
    KyMenuManager* menus = KyMenuManager::GetInstance();
    GameMenuRegister(menus, "EmptyLowMenu", new KyEmptyMenu(users, sessions), 0);
    GameMenuRegister(menus, "EmptyMediumMenu", new KyEmptyMenu(users, sessions), 1);
    GameMenuRegister(menus, "EmptyHighMenu", new KyEmptyMenu(users, sessions), 2);
}

// Returns true only if every menu was accepted. A refusal does not stop the run, so after false
// the other menus are registered all the same.
bool RegisterAllMenus(const KyGameMenuServices& services)
{
    KyMenuManager* menus = services.m_menus != nullptr ? services.m_menus : KyMenuManager::GetInstance();
    // The services are copied because the caller's are const and may lack a manager. The factories
    // read m_menus from the copy, so the menus get the same manager they are registered with.
    KyGameMenuServices withManager = services;
    withManager.m_menus = menus;
    bool all = true;
    // The registration stands to the left of the && on purpose. With the flag first, one failure
    // would short-circuit the rest, and the menus after it would be created but neither registered
    // nor deleted.
    for (const GameMenuEntry& entry : kGameMenus)
        all = GameMenuRegister(menus, entry.m_row.m_name, entry.m_create(withManager), entry.m_row.m_layer) && all;
    return all;
}

void UnregisterMenus()
{
    // Uses the peeking accessor and accepts null, so a shutdown without a menu manager simply does
    // nothing.
    KyMenuManager* menus = KyMenuManager::PeekInstance();
    if (menus == nullptr)
        return;
    // A shutdown during the start-up comes before some menus were made.
    for (const char* name : kGameMenusUnregisteredAtShutdown)
        if (menus->IsMenuRegistered(name))
            menus->UnRegisterMenu(name);
}

// --- levels prepared in code ---
namespace
{
// A fixed level modifier of a set-up: its stat name and its value (empty for none).
struct NamedLevelModifier
{
    const char* stat;
    const char* value;
};

constexpr NamedLevelModifier kTutorialModifiers[] = {
    {"enableregularenemyspawn", "false"}, {"usetutorialhud", ""},          {"disableaggression", ""},
    {"disableinsertbeam", ""},            {"alienbuff", "tutorial_alienbuff"}, {"disableleaderboards", ""},
    {"disablepickupchance", ""}};

// Both lockbox levels', in the order every peer applies them.
constexpr NamedLevelModifier kLockboxModifiers[] = {
    {"disableinsertbeam", ""},          {"uselockboxlevelhud", ""}, {"enableregularenemyspawn", "false"},
    {"alienbuff", "hideout_alienbuff"}, {"disablepickupchance", ""}, {"disableaggression", ""},
    {"disableextractbeam", ""}};

// Appends in array order and keeps what the mission already has. The array size is deduced, so
// entries can be added to a list without changing a count.
template <size_t N>
void AppendNamedLevelModifiers(KyMissionData& mission, const NamedLevelModifier (&modifiers)[N])
{
    for (const NamedLevelModifier& named : modifiers)
    {
        KyLevelModifier modifier;
        // The modifier is identified by the hash of its stat name, so a misspelt name still
        // compiles and merely yields a different id.
        modifier.statId = KyHash::Compute(named.stat);
        modifier.paramText = named.value;
        // The alien buff is applied by its name, which travels as the instance.
        modifier.instanceName = named.value;
        mission.levelModifiers.push_back(modifier);
    }
}

// Assigns a fresh KyMissionData first, which drops modifiers and other values from an earlier use.
// It has to run before anything else is written to the mission.
void ResetToLockboxLevel(KyMissionData& mission, const char* levelFile, int32_t levelType)
{
    mission = KyMissionData();
    mission.nodeValue = -1;
    mission.lockboxIndex = -1;
    mission.hqDoorLevelIndex = -1;
    mission.playlistLevelIndex = -1;
    mission.levelFile = levelFile;
    mission.levelType = levelType;
    mission.seed = uint32_t(-1);
}

// Null when the design data or its playlist library is not there, or when the lookup by the
// current id finds nothing; callers must check.
const KyLevelPlaylist* CurrentPlaylist()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyLevelPlaylistLibrary* library = design != nullptr ? design->GetLevelPlaylistLibrary() : nullptr;
    return library != nullptr ? library->GetPlaylistById(library->GetCurrentPlaylistId()) : nullptr;
}
}  // namespace

// Unlike the lockbox set-ups, this does not reset the mission. Fields not set here keep their
// values, and the modifiers are added behind existing ones, so a second call on the same mission
// would list them twice.
void SetupTutorialLevel(KyMissionData& mission, int32_t seed)
{
    mission.levelFile = "level_tutorial.xml";
    mission.objectivePlaylist = "";
    mission.seed = uint32_t(seed);
    mission.levelType = kMissionLevelTutorial;
    mission.nodeValue = -1;
    mission.lockboxIndex = -1;
    mission.hqDoorLevelIndex = -1;
    mission.playlistLevelIndex = -1;
    AppendNamedLevelModifiers(mission, kTutorialModifiers);
}

// Starts from the hideout level and lets the current playlist replace it. A negative index, no
// playlist or a playlist without boss settings leaves the hideout and a lockboxIndex of -1.
void SetupLockboxLevel(int32_t bossEntryIndex, KyMissionData& mission)
{
    ResetToLockboxLevel(mission, "level_kid_hideout.xml", kMissionLevelMidMissionLockbox);
    const KyLevelPlaylist* playlist = bossEntryIndex >= 0 ? CurrentPlaylist() : nullptr;
    if (playlist != nullptr && !playlist->GetBossSettings().empty())
    {
        const std::vector<KyLevelPlaylistBossSettings>& entries = playlist->GetBossSettings();
        const KyStringFixed<64>* level = nullptr;
        // With three entries, index 1 takes the lockbox level of entry 1. Index 3 or higher is
        // past the end and takes the last entry's post-lockbox level, or its lockbox level if the
        // former is empty.
        if (size_t(bossEntryIndex) < entries.size())
            level = &entries[size_t(bossEntryIndex)].lockboxLevel;
        else
            level = entries.back().postLockboxLevel.IsEmpty() ? &entries.back().lockboxLevel
                                                              : &entries.back().postLockboxLevel;
        // A playlist that names no level keeps the hideout.
        if (!level->IsEmpty())
            mission.levelFile = *level;
        // Stored as passed in, even when it lies past the last entry or the playlist named no
        // level.
        mission.lockboxIndex = bossEntryIndex;
    }
    AppendNamedLevelModifiers(mission, kLockboxModifiers);
}

// Same modifiers as the lockbox level but its own file and level type. The playlist is not
// consulted, and lockboxIndex stays -1.
void SetupMothershipLevel(KyMissionData& mission)
{
    ResetToLockboxLevel(mission, "level_mothership.xml", kMissionLevelPostMissionLockbox);
    AppendNamedLevelModifiers(mission, kLockboxModifiers);
}

// Narrows the button's hit area to the middle three quarters of its "bgcolor" clip along one axis:
// top to bottom if vertical, else left to right. The other axis keeps the full background.
void FitHitBoundsToBackground(KyMenuItemInternalButton* button, bool vertical)
{
    if (button == nullptr || button->GetClipRef().IsEmpty())
        return;
    KyBounds2D bounds;
    // Without usable bounds for the background, the button keeps the hit bounds it had.
    if (!KyMenuUtils::GetClipWorldBounds(button->GetClipRef().GetChild("bgcolor"), bounds))
        return;
    // References into bounds, so the writes below change the chosen edges in place and one
    // calculation serves both axes.
    float& low = vertical ? bounds.m_top : bounds.m_left;
    float& high = vertical ? bounds.m_bottom : bounds.m_right;
    const float middle = 0.5f * (low + high);
    // Half of 75 percent of the extent. Edges at 100 and 300 give a middle of 200 and a half of
    // 75, so the new edges are 125 and 275. Both values are computed before either edge is
    // overwritten.
    const float half = 0.375f * (high - low);
    low = middle - half;
    high = middle + half;
    button->SetHitBounds(bounds);
}
}  // namespace KyGameMenuUtils
