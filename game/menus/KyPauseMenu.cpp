/*
 * Runs the pause menu: it builds the button column from a movie clip, opens the pages and
 * questions behind the buttons, and carries a leaving player out of the session, to the front end
 * or out of the game. OnEnter builds the items and OnExit tears them down, so item pointers hold
 * only between the two. Resume and the extra choice merely raise a flag, which Tick acts on later
 * in the frame. A way out goes from the leave item to a prompt, whose answer comes back through a
 * static function with this menu as its object. The exit to the main menu then passes through a
 * small state machine, which also blocks input while it exists.
 */
#include "game/menus/KyPauseMenu.h"
#include "game/menus/KyPauseMenuMiniMap.h"

#include "engine/core/KyEngine.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyStateStack.h"
#include "engine/media/KyAudioManager.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/level/KyLevelUtils.h"
#include "game/menus/KyContiguousMenu.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyLeaveMenuItem.h"
#include "game/menus/KyOnlineStatusBarMenuItem.h"
#include "game/menus/KyPromptMenu.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/profile/KyGameUserProfile.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "net/IKyNet.h"
#include "net/session/IKyNetPlayer.h"

namespace
{
// These names are keys into the menu manager: FindRegisteredMenu, IsMenuActive, PushMenu and
// RemoveMenu are all called with them, so they must match the names the menus are registered
// under.
constexpr const char* kPauseMenuName = "PauseMenu";
constexpr const char* kPausePromptName = "PromptMenu";
constexpr const char* kPauseOptionsPromptName = "OptionsPromptMenu";
constexpr const char* kPausePanelClip = "ui.playersetup";
constexpr const char* kPausePanelLabel = "pause_menu";
constexpr const char* kPauseBackgroundClip = "ui.pause";
constexpr uint32_t kPauseLabelColour = 0xffcc88ffu;
constexpr uint32_t kPauseFocusAdd = 0x20202000u;
constexpr float kPauseLabelScale = 0.75f;
// The extra choice's caption comes from whoever opened the menu, so it is the one label given a
// maximum width.
constexpr float kPauseExtraLabelWidth = 270.0f;
// The prompt kind of the pause menu's questions.
constexpr int16_t kPausePromptKind = 9;
constexpr const char* kRemoteSyncIdle = "RemoteSyncIdle";
constexpr const char* kRemoteSyncQuitToFrontEnd = "RemoteSyncQuitToFrontEnd";
constexpr uint32_t kMsgDisableInterceptCloseApp = KyHash::Compute("QueryDisablePauseMenuInterceptCloseApp");
constexpr uint32_t kMsgGuideMenuOpened = KyHash::Compute("PlayerStatsGuideMenuOpened");
// The options pages closed with the menu when its user goes or it idles.
constexpr const char* kPauseOptionsPages[] = {"GameplaySettingsMenu", "VideoSettingsMenu",  "AudioSettingsMenu",
                                              "ControllerSettingsMenu", "OnlineSettingsMenu", "StreamerSettingsMenu",
                                              "PlayersMenu",          "OptionsMenu"};

// Indexed by button number, in the order Resume, extra, guide, options, invitation, Leave. The
// extra choice has no key because its label is set from m_settings.extraLabel instead.
const char* const kPauseButtonKeys[KyPauseMenu::kButtonCount] = {"ksiResume",  nullptr,    "ksiGuideButton",
                                                                 "ksiOptions", "ksiInvite", "ksiLeave"};

// The five ids of a penalty line set.
struct PenaltySet
{
    const char* lines[KyPauseMenu::kPenaltyLines];
};
constexpr PenaltySet kPenaltyPlain = {{"ksiConfirmExitLevelPenalty1", "ksiConfirmExitLevelPenalty2",
                                       "ksiConfirmExitLevelPenalty3", "ksiConfirmExitLevelPenalty4",
                                       "ksiConfirmExitLevelPenalty5"}};
// Shown when a permadeath player with heart items leaves and others play on; on level type 1 it is
// shown to a permadeath player whether or not hearts are left.
constexpr PenaltySet kPenaltyRejoin = {{"ksiConfirmExitLevelPenaltyRejoin1", "ksiConfirmExitLevelPenaltyRejoin2",
                                        "ksiConfirmExitLevelPenaltyRejoin3", "ksiConfirmExitLevelPenaltyRejoin4",
                                        "ksiConfirmExitLevelPenaltyRejoin5"}};
// For a permadeath player without heart items who leaves an offline game that others go on
// playing.
constexpr PenaltySet kPenaltyRejoinLocalEmpty = {
    {"ksiConfirmExitLevelPenaltyRejoinLocalEmpty1", "ksiConfirmExitLevelPenaltyRejoinLocalEmpty2",
     "ksiConfirmExitLevelPenaltyRejoinLocalEmpty3", "ksiConfirmExitLevelPenaltyRejoinLocalEmpty4",
     "ksiConfirmExitLevelPenaltyRejoinLocalEmpty5"}};
// The online counterpart of the set above: same player, same lack of hearts, but the remaining
// players are in a network game.
constexpr PenaltySet kPenaltyRejoinOnlineEmpty = {
    {"ksiConfirmExitLevelPenaltyRejoinOnlineEmpty1", "ksiConfirmExitLevelPenaltyRejoinOnlineEmpty2",
     "ksiConfirmExitLevelPenaltyRejoinOnlineEmpty3", "ksiConfirmExitLevelPenaltyRejoinOnlineEmpty4",
     "ksiConfirmExitLevelPenaltyRejoinOnlineEmpty5"}};
// For a permadeath player who still has heart items when nobody stays behind to keep the game
// going.
constexpr PenaltySet kPenaltyNoRejoin = {{"ksiConfirmExitLevelPenaltyNoRejoin1", "ksiConfirmExitLevelPenaltyNoRejoin2",
                                          "ksiConfirmExitLevelPenaltyNoRejoin3", "ksiConfirmExitLevelPenaltyNoRejoin4",
                                          "ksiConfirmExitLevelPenaltyNoRejoin5"}};
// For a permadeath player without heart items when nobody stays behind.
constexpr PenaltySet kPenaltyNoRejoinEmpty = {
    {"ksiConfirmExitLevelPenaltyNoRejoinEmpty1", "ksiConfirmExitLevelPenaltyNoRejoinEmpty2",
     "ksiConfirmExitLevelPenaltyNoRejoinEmpty3", "ksiConfirmExitLevelPenaltyNoRejoinEmpty4",
     "ksiConfirmExitLevelPenaltyNoRejoinEmpty5"}};
// For leaving as a whole group when the loss falls on another local player: one in permadeath mode
// with no hearts, while the player who asked is not in that position.
constexpr PenaltySet kPenaltyGeneralPermadeathEmpty = {
    {"ksiConfirmExitLevelPenaltyGeneralPermadeathEmpty1", "ksiConfirmExitLevelPenaltyGeneralPermadeathEmpty2",
     "ksiConfirmExitLevelPenaltyGeneralPermadeathEmpty3", "ksiConfirmExitLevelPenaltyGeneralPermadeathEmpty4",
     "ksiConfirmExitLevelPenaltyGeneralPermadeathEmpty5"}};

const char* const kConfirmDropOut[4] = {"ksiConfirmDropOut1", "ksiConfirmDropOut2", "ksiConfirmDropOut3",
                                        "ksiConfirmDropOut4"};
const char* const kConfirmDropOutRequired[4] = {"ksiConfirmDropOutRequiredUser1", "ksiConfirmDropOutRequiredUser2",
                                                "ksiConfirmDropOutRequiredUser3", "ksiConfirmDropOutRequiredUser4"};
// Exiting from here leaves a game under way; the main menu asks a question of
// its own, since nothing is lost there.
const char* const kConfirmExit[4] = {"ksiConfirmExitInLevel1", "ksiConfirmExitInLevel2", "ksiConfirmExitInLevel3",
                                     "ksiConfirmExitInLevel4"};
const char* const kConfirmExitToMainMenu[4] = {"ksiConfirmExitToMainMenu1", "ksiConfirmExitToMainMenu2",
                                               "ksiConfirmExitToMainMenu3", "ksiConfirmExitToMainMenu4"};

// Taking the destination as a reference to an array of kPenaltyLines lets the compiler reject a
// shorter one. Only pointers to string literals are copied, so the lines stay valid after the set
// goes out of use.
void CopyPenaltySet(const PenaltySet& set, const char* (&lines)[KyPauseMenu::kPenaltyLines])
{
    for (int32_t i = 0; i < KyPauseMenu::kPenaltyLines; ++i)
        lines[i] = set.lines[i];
}

// Folds three cases into null: no user manager, no profile at that index, and a profile that is
// not valid. Callers need just the one check before reading fields.
const KyGameUserProfile* ValidProfile(KyGameUserManagerBase* users, int32_t index)
{
    const KyGameUserProfile* profile = users != nullptr ? KyGameUserProfileUtils::GetProfile(users, index) : nullptr;
    return profile != nullptr && profile->IsValid() ? profile : nullptr;
}

// The text of a line id in the current language; the id itself when the
// dictionary has none (an empty id stays an empty line).
const char* PauseLineText(const char* id)
{
    if (id == nullptr || id[0] == '\0')
        return "";
    const KyLocalizationManager* strings = KyLocalizationManager::PeekInstance();
    const char* text = strings != nullptr ? strings->GetString(id) : nullptr;
    return text != nullptr ? text : id;
}

// The unused parameter gives this the shape of an exitGame callback, so ShowExitConfirmPrompt can
// install it with a null object.
void QuitEngine(void*)
{
    if (KyEngine* engine = KyEngine::GetInstance())
        engine->RequestQuit();
}
}  // namespace

// --- The exit to the main menu's state machine --------------------------------------------------

class KyPauseMenu::RemoteSyncBaseState : public KyBaseEmptyState
{
public:
    explicit RemoteSyncBaseState(KyPauseMenu* menu) : m_menu(menu) {}

protected:
    // Borrowed, not owned. The menu's TearDown deletes the state machine, and the menu's
    // destructor calls TearDown, so the states do not outlive the menu they point to.
    KyPauseMenu* m_menu;
};

// Adds no entry action, so being in this state asks nothing of the menu.
class KyPauseMenu::RemoteSyncIdleState : public KyPauseMenu::RemoteSyncBaseState
{
public:
    using RemoteSyncBaseState::RemoteSyncBaseState;
};

class KyPauseMenu::RemoteSyncQuitToFrontEndState : public KyPauseMenu::RemoteSyncBaseState
{
public:
    using RemoteSyncBaseState::RemoteSyncBaseState;
    // The state does all its work on entry, and it only files a request. The actual return runs
    // from Tick through m_quitRequested, which lets the owner's quitToFrontEnd callback take
    // precedence over the built-in road.
    void OnEnter(const char*) override { m_menu->RequestQuitToFrontEnd(); }
};

// --- Penalty wording ------------------------------------------------------------------------------

void KyPauseMenu::GetExitPenaltyTextIds(const PenaltyContext& context, const char* (&lines)[kPenaltyLines])
{
    // Two of the exits take all local players along; a drop-out takes just one. This decides which
    // head count tells whether somebody stays behind.
    const bool whole = context.kind == kExitToMainMenu || context.kind == kExitGame;
    bool othersRemain = false;
    // totalUsers includes the player who is leaving, hence the comparison with 1. With two local
    // players online and no remote one, a drop-out leaves somebody (2 > 1) but an exit to the main
    // menu does not (0 remote users). Offline, a whole-group exit can leave nobody.
    if (context.online)
        othersRemain = whole ? context.remoteUsers > 0 : context.totalUsers > 1;
    else
        othersRemain = !whole && context.totalUsers > 1;
    // Level type 1 is settled before the rest, and hearts play no part in its wording.
    if (context.levelType == 1)
    {
        if (othersRemain)
        {
            CopyPenaltySet(context.permadeath ? kPenaltyRejoin : kPenaltyPlain, lines);
            return;
        }
        // Nobody remains: the plain lines of the first stage with an empty last line.
        CopyPenaltySet(kPenaltyPlain, lines);
        // Only the caller's array is changed, not the shared set. The count stays at five, and
        // PauseLineText turns the empty id into an empty line.
        lines[kPenaltyLines - 1] = "";
        return;
    }
    // The first test keeps a leaving player who is in permadeath without hearts out of this
    // branch, since the sets below describe that case more exactly. Example: a non-permadeath
    // player exits the game while another local player is in permadeath with 0 hearts, so the
    // general set is chosen. A drop-out never gets here, as it affects nobody else's profile.
    if (whole && !(context.permadeath && !context.hearts) &&
        (!context.hasUserManager || context.otherLocalPermadeathWithoutHearts))
    {
        CopyPenaltySet(kPenaltyGeneralPermadeathEmpty, lines);
        return;
    }
    // What is left depends on three facts: permadeath, hearts, and whether others remain. For
    // example permadeath, no hearts, online, one remote player staying gives the online rejoin set
    // without hearts; the same player alone gets the no-rejoin set without hearts.
    if (!context.permadeath)
        CopyPenaltySet(kPenaltyPlain, lines);
    else if (othersRemain)
        CopyPenaltySet(context.hearts ? kPenaltyRejoin
                                      : (context.online ? kPenaltyRejoinOnlineEmpty : kPenaltyRejoinLocalEmpty),
                       lines);
    else
        CopyPenaltySet(context.hearts ? kPenaltyNoRejoin : kPenaltyNoRejoinEmpty, lines);
}

// --- Construction and building ----------------------------------------------------------------------

KyPauseMenu::KyPauseMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus,
                         KyGameSessionManagerBase* sessions, IKyPauseMenuHost* host,
                         KyGamePreferencesManager* preferences)
    : KyMenuBase(users, link, kViewWidth, kViewHeight), m_menus(menus), m_sessions(sessions), m_host(host),
      m_preferences(preferences)
{
    // -1 means no neighbour. Filling the table here lets GetNavigationTarget answer -1 even before
    // the first Build.
    for (auto& row : m_navigation)
        for (int32_t& target : row)
            target = -1;
}

KyPauseMenu::~KyPauseMenu()
{
    // The menu manager may be going down with its menus: leave it alone (an
    // exit has already told the prompt to forget this menu).
    m_menus = nullptr;
    // With m_menus cleared, TearDown skips the prompt lookup but still releases the sound pause,
    // the items and the state machine.
    TearDown();
    delete m_miniMap;
}

bool KyPauseMenu::IsOnline() const
{
    // An active session counts as online even when it has no network system to ask; where there is
    // one, state 3 is the exception that makes it offline.
    if (m_sessions == nullptr || !m_sessions->IsNetworkSessionActive())
        return false;
    IKyNet* net = m_sessions->GetNetworkSystem();
    return net == nullptr || net->GetState() != 3;
}

// Creates all items anew for the current session and settings. The button count, the slots and the
// up/down links are all derived from the same two facts, extra and online, and must agree with one
// another.
void KyPauseMenu::Build()
{
    // Build may run on a menu that was built before, so the old items go first; otherwise they
    // would stay in the root beside the new ones.
    TearDown();
    PlaceRoot();
    // The centre of the game's view, else of this menu's view.
    float width = 0.0f, height = 0.0f;
    ViewSize(width, height);
    const float centreX = 0.5f * width;
    const float centreY = 0.5f * height;
    m_background = new KyMenuItemImage(kPauseBackgroundClip);
    m_background->SetPosition(centreX, centreY);
    AddItem(m_background);

    // The online status and the join code; shown only while a session runs.
    m_statusBar = new KyOnlineStatusBarMenuItem(m_users, m_sessions, m_menus, m_preferences);
    m_statusBar->SetLayout(KyOnlineStatusBarMenuItem::kLayoutStaging);
    m_statusBar->SetPosition(centreX, centreY);
    m_statusBar->SetVisible(m_sessions != nullptr && m_sessions->IsNetworkSessionActive());
    AddItem(m_statusBar);
    BuildMiniMap(centreX, centreY);

    m_buttonPanel = new KyMenuItemImage(kPausePanelClip);
    m_buttonPanel->SetPosition(centreX, centreY);
    // Stays invalid when the panel has no clip or the clip has no such child. The buttons are then
    // built with empty clip references, and the code below tests for that.
    KyMovieClipRef pause;
    if (KyMovieClipObject* clip = m_buttonPanel->GetClip())
    {
        // The panel is moved to its pause frame before the child is looked up, so the lookup runs
        // against that frame's content.
        clip->GotoAndStopLabel(kPausePanelLabel, true);
        pause = clip->GetChildByName("pause");
    }
    AddItem(m_buttonPanel);

    const bool online = IsOnline();
    const bool extra = m_settings.extra.IsSet();
    // Resume, guide, options and Leave are always present, so the count runs from 4 to 6. It
    // serves both as the frame of the pause clip and as the base for numbering the slots.
    const int32_t count = 4 + (extra ? 1 : 0) + (online ? 1 : 0);
    if (pause.IsValid())
        pause.GotoFrame(uint16_t(count), true);

    m_grid = new KyMenuItemViewGrid(GetRootWidth(), GetRootHeight());
    m_grid->m_layout = KyMenuItemViewGrid::kLayoutGrid;
    m_grid->m_columns = 1;
    m_grid->m_rows = kButtonCount;
    // Automatic layout stays off because each button takes its place from a child of the pause
    // clip, not from its grid cell. Wrapping is off too, so the ends of the column are real ends.
    m_grid->SetViewFlag(KyMenuItemView::kViewAutoLayout, false);
    m_grid->SetViewFlag(KyMenuItemView::kViewWrap, false);
    AddItem(m_grid);

    // Slots from the top: Resume, the extra choice, the guide, the options,
    // the invitation (online) and Leave at "b0".
    int32_t slot[kButtonCount] = {count - 1, extra ? count - 2 : -1, 0, 0, online ? 1 : -1, 0};
    // Slot numbers count upward from the bottom. With the extra choice and online, count is 6:
    // Resume 5, extra 4, guide 3, options 2, invitation 1, Leave 0. With neither, count is 4:
    // Resume 3, guide 2, options 1, Leave 0. In each combination the used slots are distinct and
    // without gaps, and -1 marks a button that is left out.
    slot[kButtonGuide] = count - (extra ? 3 : 2);
    slot[kButtonOptions] = slot[kButtonGuide] - 1;
    // The order must follow the button numbers, as the loop below picks the handler by index.
    static constexpr void (*kAccepted[kButtonCount])(void*, int32_t) = {
        &KyPauseMenu::OnResumeAccepted, &KyPauseMenu::OnExtraAccepted,  &KyPauseMenu::OnGuideAccepted,
        &KyPauseMenu::OnOptionsAccepted, &KyPauseMenu::OnInviteAccepted, &KyPauseMenu::OnLeaveAccepted};
    // All buttons are created even when some have no slot. That keeps the indices of m_buttons,
    // m_slots and m_navigation the same in every combination.
    for (int32_t b = 0; b < kButtonCount; ++b)
    {
        auto* button = new InternalButton();
        // Frame 3 of the background for Leave, frame 1 for the others. It is kept in the button so
        // that OnButtonRefresh can put the same frame back later.
        button->m_colourIndex = b == kButtonLeave ? 3 : 1;
        KyMenuItemLabel* label = button->GetLabel();
        if (b == kButtonExtra)
        {
            label->SetTextId(m_settings.extraLabel);
            label->SetMaxWidth(kPauseExtraLabelWidth);
        }
        else
        {
            label->SetTextKey(kPauseButtonKeys[b]);
        }
        label->SetScale(kPauseLabelScale, kPauseLabelScale);
        button->SetNormalColour(kPauseLabelColour, 0);
        button->SetFocusedColour(kPauseLabelColour, kPauseFocusAdd);
        button->GetStateListeners().Add(&KyPauseMenu::OnButtonRefresh, nullptr);
        // An empty slot name is how ShowButtons, IsButtonSelectable and LayoutButtons recognise a
        // button that is not in use. The names survive TearDown, so one from an earlier Build has
        // to be cleared here.
        m_slots[b].Clear();
        KyMovieClipRef clip;
        if (slot[b] >= 0)
        {
            // One digit is enough because the highest slot is 5; slot 3 gives the child name b3.
            const char name[3] = {'b', char('0' + slot[b]), '\0'};
            m_slots[b] = name;
            clip = pause.IsValid() ? pause.GetChild(name) : KyMovieClipRef();
        }
        if (clip.IsValid())
        {
            clip.GetChild("bgcolor").GotoFrame(uint16_t(button->m_colourIndex), true);
            clip.GetChild("icon").GotoFrame(1, true);
        }
        button->SetClipRef(clip);
        // A button without a slot is not shown and cannot be chosen.
        button->SetEnabled(slot[b] >= 0);
        button->SetVisible(slot[b] >= 0);
        button->GetAcceptedListeners().Add(kAccepted[b], this);
        m_buttons[b] = button;
        m_grid->AddItem(button);
    }

    m_leaveItem = new KyLeaveMenuItem(m_users);
    // Hidden until Leave is chosen. Its visibility is more than looks: IsBusy and the input
    // methods treat a visible leave item as the part that has control.
    m_leaveItem->SetVisible(false);
    m_leaveItem->GetCancelListeners().Add(&KyPauseMenu::OnLeaveBack, this);
    m_leaveItem->GetDropOutListeners().Add(&KyPauseMenu::OnLeaveDropOut, this);
    m_leaveItem->GetQuitToMainMenuListeners().Add(&KyPauseMenu::OnLeaveExitToMainMenu, this);
    m_leaveItem->GetExitToDesktopListeners().Add(&KyPauseMenu::OnLeaveExitGame, this);
    AddItem(m_leaveItem);

    // Up and down, top to bottom; the buttons without a slot are skipped.
    auto link = [&](int32_t button, int32_t up, int32_t down) {
        // The columns of a row are the directions 0 to 3; up is 0 and down is 1. The last two stay
        // at -1 because the menu is a single column.
        m_navigation[button][0] = up;
        m_navigation[button][1] = down;
        m_navigation[button][2] = -1;
        m_navigation[button][3] = -1;
    };
    // The neighbours of the extra choice and the invitation go straight past them when they are
    // absent. Offline without an extra choice the chain is Resume, guide, options, Leave.
    link(kButtonResume, -1, extra ? kButtonExtra : kButtonGuide);
    link(kButtonExtra, kButtonResume, kButtonGuide);
    link(kButtonGuide, extra ? kButtonExtra : kButtonResume, kButtonOptions);
    // The link follows the online state alone. When the invitation exists but is disabled by a
    // full session, GetNavigationTarget steps over it through the invitation's own links.
    link(kButtonOptions, kButtonGuide, online ? kButtonInvite : kButtonLeave);
    link(kButtonInvite, kButtonOptions, kButtonLeave);
    link(kButtonLeave, online ? kButtonInvite : kButtonOptions, -1);
    BuildPlayerInfo();
    // Comes last because it moves the panel and the leave item, fits the buttons' hit areas and
    // may disable the invitation, so all of them must exist already.
    LayoutButtons();
}

// Brings the menu back to its unbuilt state. It is called from Build, OnExit and the destructor
// and may run twice in a row: each step checks for or tolerates what is already gone. m_settings
// is left alone, because callers fill it before the menu is pushed.
void KyPauseMenu::TearDown()
{
    // The flag records that this menu paused the game's sound, so a menu that did not, such as one
    // opened only for the quit question, does not resume it.
    if (m_soundPaused)
    {
        if (KyAudioManager* audio = KyAudioManager::PeekInstance())
            audio->SetGamePaused(false);
        m_soundPaused = false;
    }
    if (m_menus != nullptr)
        if (auto* prompt = dynamic_cast<KyPromptMenu*>(m_menus->FindRegisteredMenu(kPausePromptName)))
            prompt->ForgetInvoker(this);
    m_idleTime = 0.0f;
    m_quitRequested = m_resumeRequested = m_extraRequested = m_promptShown = m_returnPending = false;
    m_resumeUser = m_extraUser = m_exitUser = m_dropOutUser = -1;
    ClearMiniMap();
    if (m_root)
    {
        m_root->ClearChildItems();
    }
    // The item pointers refer to the children just cleared from the root. Setting them to null is
    // what the null checks in the other methods rely on after a close.
    m_grid = nullptr;
    m_background = nullptr;
    m_buttonPanel = nullptr;
    m_leaveItem = nullptr;
    m_statusBar = nullptr;
    for (KyPlayerInfoMenuItem*& info : m_playerInfo)
        info = nullptr;
    for (InternalButton*& button : m_buttons)
        button = nullptr;
    delete m_remoteSync;
    m_remoteSync = nullptr;
}

// Static and registered without an object, since the button brings all that is needed. The cast
// below holds because Build adds this listener to InternalButton objects.
void KyPauseMenu::OnButtonRefresh(void*, KyMenuItemInternalButton* button)
{
    const KyMovieClipRef& clip = button->GetClipRef();
    // Buttons without a slot carry an empty clip reference and have nothing to refresh.
    if (clip.IsEmpty())
        return;
    clip.GetChild("highlight").GotoFrame(1, true);
    clip.GetChild("bgcolor").GotoFrame(uint16_t(static_cast<InternalButton*>(button)->m_colourIndex), true);
}

// --- Life cycle -----------------------------------------------------------------------------------------

void KyPauseMenu::OnEnter(const char* previousState)
{
    m_quitRequested = m_promptShown = m_resumeRequested = m_extraRequested = false;
    m_resumeUser = m_extraUser = -1;
    // The items must be there before the base class enters the menu and before the layout calls
    // further down.
    Build();
    KyMenuBase::OnEnter(previousState);
    if (m_menus != nullptr)
    {
        // The quit question is answered by the controlling user alone, so control goes to the
        // pointer's user before the input mode is chosen.
        if (m_settings.exitPromptAtOnce)
            m_menus->SetControllingUserIndex(KyMenuUtils::GetPointerUserIndex(m_users));
        // A negative index means nobody controls the menu yet. Every user's input is then accepted
        // until Tick sees a controlling user and narrows the mode.
        SetInputMode(m_menus->GetControllingUserIndex() < 0 ? kInputEveryUser : kInputControllingUser);
    }
    LayoutPlayerInfo();
    m_dropOutPenalty = m_dropOutRequired = false;
    m_joinCode.Clear();
    // Returns before the sound is paused: a menu opened just to ask about quitting leaves the
    // game's sound running.
    if (m_settings.exitPromptAtOnce)
    {
        ShowExitConfirmPrompt(KyMenuUtils::GetPointerUserIndex(m_users));
        return;
    }
    if (KyAudioManager* audio = KyAudioManager::PeekInstance())
    {
        audio->SetGamePaused(true);
        m_soundPaused = true;
    }
}

void KyPauseMenu::OnExit(const char* nextState)
{
    KyMenuBase::OnExit(nextState);
    // Called before TearDown, while the items and the settings are still in place for the
    // callback.
    m_settings.exitCallback.Call();
    TearDown();
}

// Falls back in steps: the user who controls the menu, then the first local player in the session,
// then index 0. The result is used for placing the column, so it has to name some player even when
// there is none.
int32_t KyPauseMenu::ControllingUser() const
{
    const int32_t user = m_menus != nullptr ? m_menus->GetControllingUserIndex() : -1;
    if (user >= 0)
        return user;
    const KyGameUserBase* first = m_users != nullptr ? m_users->GetFirstSessionLocalUser() : nullptr;
    return first != nullptr ? first->GetSessionPlayerIndex() : 0;
}

void KyPauseMenu::UpdateJoinCodeText()
{
    // Zero stands for no code, which covers both a missing session manager and a session without
    // one.
    const uint32_t code = m_sessions != nullptr ? m_sessions->GetJoinCode() : 0;
    // One more than the code's length for the terminator, and zeroed so that the text is
    // terminated from the start.
    char text[KyGameSessionUtils::kJoinCodeLength + 1] = {};
    if (code != 0 && KyGameSessionUtils::EncodeJoinCode(code, text))
        m_joinCode = text;
    else
        m_joinCode.Clear();
    // The bar receives the empty text too, so a code that has gone disappears from it.
    if (m_statusBar != nullptr)
        m_statusBar->SetJoinCode(m_joinCode.CStr());
}

void KyPauseMenu::PlaceRoot()
{
    if (!m_root)
        return;
    // The menu draws in view coordinates: under a menu camera (the front
    // end's screens lie side by side on one plane) its root follows the
    // camera's offset from the view centre.
    const KyCameraOrthographic* camera = m_menus != nullptr ? m_menus->GetCamera() : nullptr;
    // Without a menu camera, view coordinates and root coordinates coincide.
    if (camera == nullptr)
    {
        m_root->SetPosition(0.0f, 0.0f);
        return;
    }
    float width = 0.0f, height = 0.0f;
    ViewSize(width, height);
    // Example with a 1920 by 1080 view: a camera at (2880, 540) gives the root (1920, 0), one
    // screen to the right. A camera at the view centre gives (0, 0), the same as having none.
    m_root->SetPosition(camera->GetPositionX() - 0.5f * width, camera->GetPositionY() - 0.5f * height);
}

void KyPauseMenu::ViewSize(float& width, float& height) const
{
    const KyEngine* engine = KyEngine::GetInstance();
    // A view size of 0 counts as unknown and falls back to the root's size. Width and height are
    // decided separately.
    width = engine != nullptr && engine->GetGameViewWidth() > 0 ? float(engine->GetGameViewWidth()) : GetRootWidth();
    height =
        engine != nullptr && engine->GetGameViewHeight() > 0 ? float(engine->GetGameViewHeight()) : GetRootHeight();
}

// Runs at the end of Build and again in each Tick of the open menu, so the column follows a change
// of the controlling player and the invitation follows players joining or leaving.
void KyPauseMenu::LayoutButtons()
{
    if (m_grid == nullptr)
        return;
    // The buttons (and the ways out in their place) stand in the column of
    // the player who controls the menu, under that player's card.
    float at[3] = {};
    KyGameMenuUtils::GetPlayerSetupClipPosition(ControllingUser(), at);
    if (m_buttonPanel != nullptr)
        m_buttonPanel->SetPosition(at[0], at[1]);
    if (m_leaveItem != nullptr)
        m_leaveItem->SetPosition(at[0], at[1]);
    for (InternalButton* button : m_buttons)
        KyGameMenuUtils::FitHitBoundsToBackground(button, false);
    // The invitation only while the session has room for another player.
    if (InternalButton* invite = m_buttons[kButtonInvite]; invite != nullptr && !m_slots[kButtonInvite].IsEmpty())
    {
        // Counts active users who hold a session index, local and remote alike; a user who is
        // active but not in the session takes no place.
        int32_t inSession = 0;
        for (int32_t i = 0; m_users != nullptr && i < m_users->GetUserCount(); ++i)
        {
            const KyGameUserBase* user = m_users->GetActiveGameUser(i);
            inSession += user != nullptr && user->GetSessionPlayerIndex() >= 0 ? 1 : 0;
        }
        const bool selectable = inSession < 4;
        // Acting only on a change keeps the button from being set again each frame. With a fourth
        // player in, the invitation turns off; when one leaves, it turns on again and the focus
        // stays where it is.
        if (selectable != invite->IsEnabled())
        {
            const int32_t user = ControllingUser();
            // Read before the button is disabled, so the answer does not depend on what disabling
            // does to the focus. The focus then moves to the options, which are present in every
            // layout.
            const bool focused = GetFocusedButton(user) == kButtonInvite;
            invite->SetEnabled(selectable);
            if (!selectable && focused)
                m_grid->FocusItem(m_buttons[kButtonOptions], user);
        }
    }
}

bool KyPauseMenu::IsLeaveItemVisible() const { return m_leaveItem != nullptr && m_leaveItem->IsVisible(); }

// Looks at the leave item's buttons as well as the column's. A press still in progress holds back
// closing the menu and opening a page or a question.
bool KyPauseMenu::IsAnyButtonPressed() const
{
    for (const InternalButton* button : m_buttons)
        if (button != nullptr && (button->GetButtonFlags() & KyMenuItemButton::kButtonPressed) != 0)
            return true;
    if (m_leaveItem != nullptr)
        for (int32_t b = 0; b < KyLeaveMenuItem::kButtonCount; ++b)
            if (const auto* button = m_leaveItem->GetButton(b);
                button != nullptr && (button->GetButtonFlags() & KyMenuItemButton::kButtonPressed) != 0)
                return true;
    return false;
}

// The common gate for closing the menu and opening pages. The leave item counts as busy, so
// handlers called from that item cannot use this test and check the other conditions themselves.
bool KyPauseMenu::IsBusy() const
{
    return IsAnyButtonPressed() || IsLeaveItemVisible() || m_remoteSync != nullptr ||
           (m_host != nullptr && m_host->IsLoadingScreenShowing());
}

// The removal is by name and can lead to OnExit and TearDown, so callers in Tick return straight
// after it instead of touching the items again.
void KyPauseMenu::RemoveSelf()
{
    if (m_menus != nullptr)
        m_menus->RemoveMenu(kPauseMenuName);
}

// One call opens or closes the menu, for screens other than a level's own pause. It returns true
// whenever a menu manager exists, even if an open menu refused to close because it was busy.
bool KyPauseMenu::ToggleOverScreen(KyMenuManager* menus, int32_t user, const UserCallback& extra, uint32_t extraLabel)
{
    if (menus == nullptr)
        return false;
    auto* pause = dynamic_cast<KyPauseMenu*>(menus->FindRegisteredMenu(kPauseMenuName));
    if (menus->IsMenuActive(kPauseMenuName))
    {
        // Closing goes through CloseForUser so that the busy check applies. The other branch
        // serves a menu registered under this name that is not a KyPauseMenu.
        if (pause != nullptr)
            pause->CloseForUser(user);
        else
            menus->RemoveMenu(kPauseMenuName);
        return true;
    }
    // Settings a level's pause left behind (its extra choice, the quit
    // question) do not carry over to the screen's.
    if (pause != nullptr)
    {
        pause->ResetPauseSettings();
        if (extra.IsSet())
        {
            pause->m_settings.extra = extra;
            pause->m_settings.extraLabel = extraLabel;
        }
    }
    // The controlling user is set before the push because OnEnter reads it to choose the input
    // mode and the layout reads it to choose the column.
    menus->SetControllingUserIndex(user);
    menus->PushMenu(kPauseMenuName);
    return true;
}

bool KyPauseMenu::ToggleOverScreen(KyMenuManager* menus, int32_t user)
{
    // An unset callback means no extra choice, so the label id given with it is not used.
    return ToggleOverScreen(menus, user, UserCallback(), 0);
}

// True when the open menu shows the players' cards. A menu opened only for the quit question does
// not count, since Render leaves the screen beneath visible while the question stands.
bool KyPauseMenu::CoversScreenBeneath(const KyMenuManager* menus)
{
    if (menus == nullptr || !menus->IsMenuActive(kPauseMenuName))
        return false;
    const auto* pause = dynamic_cast<const KyPauseMenu*>(menus->FindRegisteredMenu(kPauseMenuName));
    return pause != nullptr && pause->m_settings.showPlayerInfo && !pause->m_settings.exitPromptAtOnce;
}

// The user plays no part in the decision; the menu closes for whoever asks unless it is busy. The
// result tells Tick whether the menu went away.
bool KyPauseMenu::CloseForUser(int32_t)
{
    if (IsBusy())
    {
        KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundRefused);
        return false;
    }
    RemoveSelf();
    return true;
}

void KyPauseMenu::CloseOptionsPages()
{
    if (m_menus == nullptr)
        return;
    for (const char* page : kPauseOptionsPages)
        if (m_menus->IsMenuActive(page))
            m_menus->RemoveMenu(page);
}

// A button without a slot stays hidden in either case; showing all of them would bring up choices
// this build left out.
void KyPauseMenu::ShowButtons(bool shown)
{
    if (m_buttonPanel != nullptr)
        m_buttonPanel->SetVisible(shown);
    for (int32_t b = 0; b < kButtonCount; ++b)
        if (m_buttons[b] != nullptr)
            m_buttons[b]->SetVisible(shown && !m_slots[b].IsEmpty());
}

void KyPauseMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    // Checked after the base class has ticked, as nothing below applies to a menu that is not
    // active.
    if (!IsActive())
        return;
    PlaceRoot();
    // Input: any user's pad until somebody controls the menu, then that user's.
    const int32_t controlling = m_menus != nullptr ? m_menus->GetControllingUserIndex() : -1;
    // This goes one way: once a user controls the menu, Tick does not open it to everybody again.
    if ((GetInputMode() == kInputEveryUser || GetInputMode() == kInputSharedDevices) && controlling >= 0)
        SetInputMode(kInputControllingUser);
    // The controlling user is no longer active, so nobody could answer. The options pages are
    // closed as well, since they would otherwise remain on screen without the menu they were
    // opened from.
    if (GetInputMode() == kInputControllingUser && m_users != nullptr && controlling >= 0 &&
        m_users->GetActiveGameUser(controlling) == nullptr)
    {
        CloseOptionsPages();
        if (m_leaveItem != nullptr)
            m_leaveItem->Hide(), m_leaveItem->SetVisible(false);
        RemoveSelf();
        return;
    }
    // Nobody can reach the menu without an input device: it closes itself.
    if (GetInputMode() != kInputSharedDevices && m_users != nullptr)
    {
        bool anyDevice = false;
        for (int32_t i = 0; i < m_users->GetUserCount() && !anyDevice; ++i)
        {
            const KyGameUserBase* user = m_users->GetActiveGameUser(i);
            anyDevice = user != nullptr && user->GetNumInputDevices() > 0;
        }
        // The time adds up only while no active user has an input device; a single device sets it
        // back to 0.
        m_idleTime = anyDevice ? 0.0f : m_idleTime + dt;
        const bool systemPrompt = m_menus != nullptr && m_menus->IsLayerActive(2);
        // A prompt on layer 2 or a pending error holds the closing back but not the clock. If the
        // limit passes meanwhile, the menu closes on the first tick after they are gone.
        if (m_idleTime > kIdleCloseSeconds && !systemPrompt && (m_host == nullptr || !m_host->HasPendingError()))
        {
            CloseOptionsPages();
            if (m_leaveItem != nullptr)
                m_leaveItem->Hide(), m_leaveItem->SetVisible(false);
            ShowButtons(true);
            RemoveSelf();
            return;
        }
    }
    LayoutPlayerInfo();
    UpdateMiniMap(dt);
    LayoutButtons();
    UpdateJoinCodeText();
    // Updated before the quit request is looked at, so a request raised by the update is carried
    // out in the same tick.
    if (m_remoteSync != nullptr)
        m_remoteSync->Update(dt);
    if (m_quitRequested)
    {
        // Cleared before the call, so one request leads to one return even if the callback comes
        // back into this menu.
        m_quitRequested = false;
        if (m_settings.quitToFrontEnd.IsSet())
            m_settings.quitToFrontEnd.Call(m_exitUser);
        else
            ReturnToFrontEndBuiltIn();
    }
    if (m_resumeRequested)
    {
        m_resumeRequested = false;
        // The request is used up before the attempt. If the menu is busy, the refusal sound plays
        // once and the player has to choose again.
        const int32_t user = m_resumeUser;
        m_resumeUser = -1;
        // Once the menu has closed, an extra choice raised in the same frame is dropped with it.
        if (CloseForUser(user))
            return;
    }
    if (m_extraRequested)
    {
        m_extraRequested = false;
        const int32_t user = m_extraUser;
        m_extraUser = -1;
        // Tests a narrower set of conditions than IsBusy: a loading screen does not stop the extra
        // choice. A refused request is discarded, not kept for the next frame.
        if (!IsAnyButtonPressed() && !IsLeaveItemVisible() && m_remoteSync == nullptr)
            m_settings.extra.Call(user);
    }
}

void KyPauseMenu::Render(KyRenderer* renderer, KyRenderContext* context)
{
    // A menu opened just for the quit question draws nothing of its own while the prompt or the
    // loading screen is up, which leaves the screen beneath as the backdrop.
    if (m_settings.exitPromptAtOnce && m_menus != nullptr &&
        (m_menus->IsMenuActive(kPausePromptName) || m_menus->IsMenuActive(kPauseOptionsPromptName) ||
         (m_host != nullptr && m_host->IsLoadingScreenShowing())))
        return;
    KyMenuBase::Render(renderer, context);
    DrawMiniMap(renderer, context);
}

// --- Input ------------------------------------------------------------------------------------------------

int32_t KyPauseMenu::GetFocusedButton(int32_t user) const
{
    // Focus is held per user, so two users can get different answers. -1 covers no grid, no focus,
    // and a focused item that is not one of the buttons.
    const KyMenuItem* focused = m_grid != nullptr ? m_grid->GetFocusedItem(user) : nullptr;
    for (int32_t b = 0; b < kButtonCount; ++b)
        if (focused != nullptr && m_buttons[b] == focused)
            return b;
    return -1;
}

bool KyPauseMenu::IsButtonSelectable(int32_t button) const
{
    const InternalButton* item = GetButton(button);
    return item != nullptr && !m_slots[button].IsEmpty() && const_cast<InternalButton*>(item)->IsEnabled();
}

// Follows the links in one direction until it meets a button that can be chosen. Online with four
// players in, down from the options meets the disabled invitation and goes on to Leave. From no
// focus (-1), or past the end of the column, the result is -1.
int32_t KyPauseMenu::GetNavigationTarget(int32_t button, int32_t direction) const
{
    if (button < 0 || button >= kButtonCount || direction < 0 || direction > 3)
        return -1;
    int32_t next = m_navigation[button][direction];
    // The guard limits the walk to kButtonCount steps, so links that formed a ring of disabled
    // buttons could not loop without end. The check after the loop covers a walk that was cut
    // short.
    for (int32_t guard = 0; next >= 0 && guard < kButtonCount && !IsButtonSelectable(next); ++guard)
        next = m_navigation[next][direction];
    return next >= 0 && IsButtonSelectable(next) ? next : -1;
}

int32_t KyPauseMenu::GetButtonPanelFrame() const
{
    // 0 means there is no clip to ask. Otherwise Build has set the frame to the number of buttons,
    // 4 to 6.
    KyMovieClipObject* clip = m_buttonPanel != nullptr ? m_buttonPanel->GetClip() : nullptr;
    const KyMovieClipRef pause = clip != nullptr ? clip->GetChildByName("pause") : KyMovieClipRef();
    return pause.IsValid() ? pause.GetCurrentFrame() : 0;
}

bool KyPauseMenu::OnNavigate(int32_t user, int32_t direction)
{
    // The return to the main menu is under way, and a change of focus no longer has a purpose.
    if (m_remoteSync != nullptr)
        return false;
    if (IsLeaveItemVisible())
        return m_leaveItem->OnNavigate(user, direction);
    const int32_t target = GetNavigationTarget(GetFocusedButton(user), direction);
    if (target < 0 || m_grid == nullptr)
        return false;
    m_grid->FocusItem(m_buttons[target], user);
    return true;
}

bool KyPauseMenu::OnAcceptSelection(int32_t user)
{
    if (m_remoteSync != nullptr)
        return false;
    if (IsLeaveItemVisible())
        return m_leaveItem->OnAcceptSelection(user);
    return KyMenuBase::OnAcceptSelection(user);
}

bool KyPauseMenu::OnBack(int32_t user)
{
    // Returns true, so the press counts as handled and is not offered elsewhere while the return
    // is running.
    if (m_remoteSync != nullptr)
        return true;
    if (IsLeaveItemVisible())
        return m_leaveItem->OnBack(user);
    // The press is handled even when closing is refused; the refusal sound is then the player's
    // answer.
    CloseForUser(user);
    return true;
}

bool KyPauseMenu::OnStart(int32_t user)
{
    // Unlike Back, this does not step out of the leave item. With that item open the menu is busy,
    // so the press ends in the refusal sound.
    if (m_remoteSync == nullptr)
        CloseForUser(user);
    return true;
}

// --- Buttons ----------------------------------------------------------------------------------------------

void KyPauseMenu::OnResumeAccepted(void* self, int32_t user)
{
    auto* menu = static_cast<KyPauseMenu*>(self);
    // Only noted here and carried out by Tick. Closing at this point would clear the items while
    // the button that called is still handling its own acceptance.
    menu->m_resumeRequested = true;
    menu->m_resumeUser = user;
}

void KyPauseMenu::OnExtraAccepted(void* self, int32_t user)
{
    auto* menu = static_cast<KyPauseMenu*>(self);
    // Deferred to Tick in the same way as Resume, because the owner's callback may close this
    // menu.
    menu->m_extraRequested = true;
    menu->m_extraUser = user;
}

// Returns true only when the page was pushed; OnGuideAccepted depends on that to count real
// openings.
bool KyPauseMenu::PushPage(const char* name)
{
    if (IsBusy() || m_menus == nullptr)
        return false;
    // An empty stand-in page nobody could use or leave would cover the pause
    // menu for good; a real page (the guide reads the pad itself) opens.
    const KyMenuBase* page = m_menus->FindRegisteredMenu(name);
    if (KyGameMenuUtils::IsEmptyStandIn(page) && !KyGameMenuUtils::HasFocusableItem(page))
    {
        KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundRefused);
        return false;
    }
    m_menus->PushMenu(name);
    return true;
}

void KyPauseMenu::OnGuideAccepted(void* self, int32_t)
{
    // The players' statistics count the guide's openings.
    if (static_cast<KyPauseMenu*>(self)->PushPage("GuideMenu"))
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            // Sent only after the page has opened, and only if an entity manager exists to carry
            // it to its subscribers.
            KyEntityMessage opened(kMsgGuideMenuOpened);
            entities->SendMsgToSubscribers(opened);
        }
}

void KyPauseMenu::OnOptionsAccepted(void* self, int32_t)
{
    static_cast<KyPauseMenu*>(self)->PushPage("OptionsMenu");
}

void KyPauseMenu::OnInviteAccepted(void* self, int32_t)
{
    auto* menu = static_cast<KyPauseMenu*>(self);
    IKyNet* net = menu->m_sessions != nullptr ? menu->m_sessions->GetNetworkSystem() : nullptr;
    if (net != nullptr)
        net->ShowInviteDialog(0);
}

void KyPauseMenu::OnLeaveAccepted(void* self, int32_t user)
{
    auto* menu = static_cast<KyPauseMenu*>(self);
    if (menu->m_leaveItem == nullptr)
        return;
    // The leave item takes the column's place at the same position, so the buttons have to go
    // before it appears.
    menu->ShowButtons(false);
    menu->m_leaveItem->Show(user, menu->m_settings.leaveExtra.object, menu->m_settings.leaveExtra.function,
                            menu->m_settings.leaveExtraLabel);
    menu->m_leaveItem->SetVisible(true);
}

void KyPauseMenu::OnLeaveBack(void* self, int32_t)
{
    auto* menu = static_cast<KyPauseMenu*>(self);
    if (menu->m_leaveItem == nullptr)
        return;
    menu->m_leaveItem->Hide();
    // Hiding the item also ends the busy state it caused, so the menu can be closed again.
    menu->m_leaveItem->SetVisible(false);
    menu->ShowButtons(true);
}

void KyPauseMenu::OnLeaveDropOut(void* self, int32_t user)
{
    auto* menu = static_cast<KyPauseMenu*>(self);
    // IsBusy cannot be used here: the leave item is visible whenever this handler is called, and
    // that alone would make it true. The remaining conditions are tested one by one.
    if (menu->IsAnyButtonPressed() || menu->m_remoteSync != nullptr ||
        (menu->m_host != nullptr && menu->m_host->IsLoadingScreenShowing()))
        return;
    // The prompt's answer brings only the choice, so the user is kept here until OnDropOutAnswer
    // needs it.
    menu->m_dropOutUser = user;
    menu->ShowDropOutConfirmPrompt(user);
}

void KyPauseMenu::OnLeaveExitToMainMenu(void* self, int32_t user)
{
    auto* menu = static_cast<KyPauseMenu*>(self);
    if (menu->IsAnyButtonPressed() || menu->m_remoteSync != nullptr ||
        (menu->m_host != nullptr && menu->m_host->IsLoadingScreenShowing()))
        return;
    // Kept for the answer, for asking again, and in the end for DoReturnToFrontEnd, which passes
    // it to the host.
    menu->m_exitUser = user;
    menu->ShowExitToMainMenuConfirmPrompt(user);
}

void KyPauseMenu::OnLeaveExitGame(void* self, int32_t user)
{
    auto* menu = static_cast<KyPauseMenu*>(self);
    if (menu->IsAnyButtonPressed() || menu->m_remoteSync != nullptr ||
        (menu->m_host != nullptr && menu->m_host->IsLoadingScreenShowing()))
        return;
    // No user is stored for this exit. If the question must be repeated, OnExitAnswer takes the
    // controlling user, which ShowPrompt has set to this one.
    menu->ShowExitConfirmPrompt(user);
}

// --- Confirmations ------------------------------------------------------------------------------------------

bool KyPauseMenu::IsExitPenaltyApplicable() const
{
    if (!KyLevelUtils::IsExitLevelPenaltyActive())
        return false;
    // Without users there are no profiles to look at, and the active level penalty alone decides.
    if (m_users == nullptr)
        return true;
    for (int32_t i = 0; i < m_users->GetUserCount(); ++i)
    {
        const KyGameUserBase* user = m_users->GetActiveGameUser(i);
        if (user == nullptr || !user->IsNetPlayerLocal())
            continue;
        const KyGameUserProfile* profile = ValidProfile(m_users, i);
        // One local player with a heart item is enough for all. With two local players holding 0
        // and 2 items the penalty applies; with 0 and 0 it does not and the plain question is
        // asked. Remote players are passed over above, as their exit is not being decided here.
        if (profile != nullptr && KyGameUserProfileUtils::GetNumHeartItems(*profile) > 0)
            return true;
    }
    return false;
}

bool KyPauseMenu::IsUserNetworkPlayerRequired(int32_t) const
{
    // No platform in use marks a network player as required.
    return false;
}

// Collects the facts GetExitPenaltyTextIds works from, so that the choice of wording itself needs
// no managers or profiles.
KyPauseMenu::PenaltyContext KyPauseMenu::MakePenaltyContext(int32_t kind, int32_t user) const
{
    PenaltyContext context;
    context.kind = kind;
    context.levelType = KyLevelUtils::GetLevelType();
    context.hasUserManager = m_users != nullptr;
    context.online = IsOnline();
    // Without a valid profile, permadeath and hearts keep the defaults of PenaltyContext.
    if (const KyGameUserProfile* profile = ValidProfile(m_users, user))
    {
        context.permadeath = profile->m_permadeathMode == 1;
        context.hearts = KyGameUserProfileUtils::GetNumHeartItems(*profile) > 0;
    }
    for (int32_t i = 0; m_users != nullptr && i < m_users->GetUserCount(); ++i)
    {
        const KyGameUserBase* other = m_users->GetActiveGameUser(i);
        if (other == nullptr || other->GetSessionPlayerIndex() < 0)
            continue;
        // The leaving player is counted too. Example: player 0 leaves, player 1 is local in
        // permadeath with 0 hearts, player 2 is remote. The total is 3, remote users 1, and the
        // flag for another local player without hearts is set.
        ++context.totalUsers;
        if (!other->IsNetPlayerLocal())
            ++context.remoteUsers;
        else if (i != user)
            if (const KyGameUserProfile* profile = ValidProfile(m_users, i))
                if (profile->m_permadeathMode == 1 && KyGameUserProfileUtils::GetNumHeartItems(*profile) == 0)
                    context.otherLocalPermadeathWithoutHearts = true;
    }
    return context;
}

// The common path of the three questions. It translates up to kPenaltyLines ids and shows them
// with yes and no; false means no question is on screen and no answer will follow from this call.
bool KyPauseMenu::ShowPrompt(const char* function, const char* const* lines, int32_t count,
                             void (*answer)(void*, int32_t), int32_t user)
{
    auto* prompt = m_menus != nullptr ? dynamic_cast<KyPromptMenu*>(m_menus->FindRegisteredMenu(kPausePromptName))
                                      : nullptr;
    // A prompt that is already up is not taken over, as its answer belongs to somebody else. An
    // answer handler that asks again therefore needs the prompt to have left the active menus by
    // then.
    if (prompt == nullptr || m_menus->IsMenuActive(kPausePromptName))
    {
        KyLog(kLogError, g_logChannelDefault, function, "Unable to display prompt");
        return false;
    }
    // The prompt listens to the controlling user alone, so control passes to the one who asked. A
    // negative user leaves it as it is.
    if (user >= 0)
        m_menus->SetControllingUserIndex(user);
    // The prompt shows the lines in the players' language.
    const char* texts[kPenaltyLines] = {};
    for (int32_t i = 0; i < count && i < kPenaltyLines; ++i)
        texts[i] = PauseLineText(lines[i]);
    // The menu itself is handed over as the callback's object, which is why TearDown and
    // ClosePromptMenus must tell the prompt to forget it.
    prompt->SetupPrompt(count, texts, answer, this, KyGameMenuItemPrompt::kButtonsYesNo);
    prompt->SetInputMode(kInputControllingUser);
    KyPromptSettings settings;
    settings.kind = kPausePromptKind;
    if (!prompt->Show(settings, kPausePromptName))
    {
        KyLog(kLogError, g_logChannelDefault, function, "Unable to display prompt");
        return false;
    }
    return true;
}

void KyPauseMenu::ShowDropOutConfirmPrompt(int32_t user)
{
    const char* lines[kPenaltyLines] = {};
    int32_t count = 4;
    if (IsExitPenaltyApplicable() && !m_dropOutPenalty)
    {
        GetExitPenaltyTextIds(MakePenaltyContext(kExitDropOut, user), lines);
        count = kPenaltyLines;
        // Records that the penalty lines were used, so that OnDropOutAnswer accepts the next yes
        // instead of asking again.
        m_dropOutPenalty = true;
    }
    else if (IsUserNetworkPlayerRequired(user) && !m_dropOutRequired)
    {
        for (int32_t i = 0; i < 4; ++i)
            lines[i] = kConfirmDropOutRequired[i];
        m_dropOutRequired = true;
    }
    else
    {
        for (int32_t i = 0; i < 4; ++i)
            lines[i] = kConfirmDropOut[i];
    }
    // m_promptShown marks the prompt as this menu's own; ClosePromptMenus removes the shared
    // prompt only when it is set. It stays unset when the prompt could not be shown.
    if (ShowPrompt("KyPauseMenu::ShowDropOutConfirmPrompt", lines, count, &KyPauseMenu::OnDropOutAnswer, user))
        m_promptShown = true;
}

void KyPauseMenu::ShowExitConfirmPrompt(int32_t user)
{
    const char* lines[kPenaltyLines] = {};
    int32_t count = 4;
    if (IsExitPenaltyApplicable())
    {
        GetExitPenaltyTextIds(MakePenaltyContext(kExitGame, user), lines);
        count = kPenaltyLines;
        // Remembers which wording the player is answering, so that OnExitAnswer can tell whether
        // the penalty was mentioned.
        m_exitGamePenalty = true;
        // Leaving with the penalty quits outright.
        m_settings.exitGame.object = nullptr;
        // This replaces the callback the owner may have set, and OnExitAnswer tries exitGame
        // first, so neither the owner's function nor the host's QuitGame runs on this path.
        m_settings.exitGame.function = &QuitEngine;
    }
    else
    {
        for (int32_t i = 0; i < 4; ++i)
            lines[i] = kConfirmExit[i];
        m_exitGamePenalty = false;
    }
    ShowPrompt("KyPauseMenu::ShowExitConfirmPrompt", lines, count, &KyPauseMenu::OnExitAnswer, user);
}

void KyPauseMenu::ShowExitToMainMenuConfirmPrompt(int32_t user)
{
    const char* lines[kPenaltyLines] = {};
    int32_t count = 4;
    if (IsExitPenaltyApplicable())
    {
        GetExitPenaltyTextIds(MakePenaltyContext(kExitToMainMenu, user), lines);
        count = kPenaltyLines;
        // Tells OnExitToMainMenuAnswer that the penalty has been mentioned and a yes may go ahead.
        m_exitToMainMenuPenalty = true;
    }
    else
    {
        for (int32_t i = 0; i < 4; ++i)
            lines[i] = kConfirmExitToMainMenu[i];
        m_exitToMainMenuPenalty = false;
    }
    if (ShowPrompt("KyPauseMenu::ShowExitToMainMenuConfirmPrompt", lines, count,
                   &KyPauseMenu::OnExitToMainMenuAnswer, user))
        m_promptShown = true;
}

void KyPauseMenu::OnDropOutAnswer(void* self, int32_t choice)
{
    auto* menu = static_cast<KyPauseMenu*>(self);
    menu->m_promptShown = false;
    const int32_t user = menu->m_dropOutUser;
    // Choice 0 is yes. Anything else cancels and resets the flags, so the next attempt begins with
    // a fresh decision about the penalty.
    if (choice != 0)
    {
        menu->m_dropOutPenalty = menu->m_dropOutRequired = false;
        menu->m_dropOutUser = -1;
        return;
    }
    // The penalty (or the required player) came up after the plain question:
    // ask again with those lines.
    if ((!menu->m_dropOutPenalty && menu->IsExitPenaltyApplicable()) ||
        (!menu->m_dropOutRequired && !menu->m_dropOutPenalty && menu->IsUserNetworkPlayerRequired(user)))
    {
        // m_dropOutUser is kept on this path because the repeated question ends in this same
        // function and needs it again.
        menu->ShowDropOutConfirmPrompt(user);
        return;
    }
    auto* gameUser = menu->m_users != nullptr ? menu->m_users->GetActiveGameUser(user) : nullptr;
    // Counts the active users who are backed by a platform user; guests without one do not add to
    // it.
    int32_t platformUsers = 0;
    for (int32_t i = 0; menu->m_users != nullptr && i < menu->m_users->GetUserCount(); ++i)
    {
        const KyGameUserBase* other = menu->m_users->GetActiveGameUser(i);
        platformUsers += other != nullptr && other->HasPlatformUser() ? 1 : 0;
    }
    // True when the leaver is the one platform user left. With a platform user and a guest, the
    // platform user's leaving takes everybody to the front end (count 1), while the guest's
    // leaving removes only the guest. With two platform users the count is 2 and just the leaver
    // goes.
    const bool onlyLocal =
        menu->m_users == nullptr || (platformUsers <= 1 && gameUser != nullptr && gameUser->HasPlatformUser());
    if (onlyLocal)
    {
        // The last local player leaving is a return to the front end.
        menu->m_exitUser = user;
        if (menu->m_settings.quitToFrontEnd.IsSet())
            menu->m_settings.quitToFrontEnd.Call(user);
        else
            menu->ReturnToFrontEndBuiltIn();
    }
    else if (menu->m_sessions != nullptr && gameUser != nullptr)
    {
        // The session removes players by local slot, which is not the index the menu works with,
        // so the slot is found by comparing the user objects.
        for (int32_t slot = 0; slot < KyGameUserManagerBase::kMaxUsers; ++slot)
            if (menu->m_users->GetLocalUser(slot) == gameUser)
                menu->m_sessions->RemoveLocalPlayerFromSession(slot, 0);
    }
    menu->m_dropOutUser = -1;
}

void KyPauseMenu::OnExitAnswer(void* self, int32_t choice)
{
    auto* menu = static_cast<KyPauseMenu*>(self);
    menu->m_promptShown = false;
    if (choice != 0)
    {
        // The menu was opened only to ask this question, so a no leaves it without a purpose and
        // it closes.
        if (menu->m_settings.exitPromptAtOnce)
            menu->RemoveSelf();
        return;
    }
    // The penalty may have begun to apply while the plain question was on screen. A yes to that
    // question does not cover it, so the player is asked again with the penalty lines.
    if (!menu->m_exitGamePenalty && menu->IsExitPenaltyApplicable())
    {
        menu->ShowExitConfirmPrompt(menu->m_menus != nullptr ? menu->m_menus->GetControllingUserIndex() : -1);
        return;
    }
    // The owner's callback comes first, then the host, and the engine is asked directly when there
    // is neither.
    if (menu->m_settings.exitGame.IsSet())
        menu->m_settings.exitGame.Call();
    else if (menu->m_host != nullptr)
        menu->m_host->QuitGame();
    else
        QuitEngine(nullptr);
}

void KyPauseMenu::OnExitToMainMenuAnswer(void* self, int32_t choice)
{
    auto* menu = static_cast<KyPauseMenu*>(self);
    menu->m_promptShown = false;
    if (choice != 0)
    {
        // Forgets who asked, so a later return does not name a player who said no.
        menu->m_exitUser = -1;
        return;
    }
    if (!menu->m_exitToMainMenuPenalty && menu->IsExitPenaltyApplicable())
    {
        // Same rule as for quitting: a penalty that came up during the question is put to the
        // player first. m_exitUser stays set for the second answer.
        menu->ShowExitToMainMenuConfirmPrompt(menu->m_exitUser);
        return;
    }
    menu->StartRemoteSync();
}

// While m_remoteSync exists, navigation, accept and back do nothing and IsBusy holds the menu
// open. TearDown is what ends that, normally when the return to the front end closes the menu.
void KyPauseMenu::StartRemoteSync()
{
    // A second start replaces the first machine instead of leaking it; deleting null has no
    // effect.
    delete m_remoteSync;
    m_remoteSync = new KyStateStack();
    m_remoteSync->AddState(kRemoteSyncIdle, new RemoteSyncIdleState(this));
    m_remoteSync->AddState(kRemoteSyncQuitToFrontEnd, new RemoteSyncQuitToFrontEndState(this));
    m_remoteSync->ChangeState(kRemoteSyncQuitToFrontEnd);
}

// --- The road back to the front end ----------------------------------------------------------------------

void KyPauseMenu::ReturnToFrontEndBuiltIn()
{
    if (m_host == nullptr)
        return;
    // If the loading screen already covers the game, there is nothing to wait for and the return
    // happens at once. Otherwise it waits for the screen's callback, so the change takes place
    // behind it.
    if (m_host->IsLoadingScreenShowing())
    {
        DoReturnToFrontEnd();
        return;
    }
    // A return is already waiting for the loading screen; a second one would ask for the screen
    // and the return twice.
    if (m_returnPending)
        return;
    m_returnPending = m_host->ShowLoadingScreen(&KyPauseMenu::OnLoadingScreenCovered, this);
}

void KyPauseMenu::OnLoadingScreenCovered(void* self)
{
    auto* menu = static_cast<KyPauseMenu*>(self);
    // The wait is over, so the mark is cleared before the return, which may tear this menu down.
    menu->m_returnPending = false;
    menu->DoReturnToFrontEnd();
}

void KyPauseMenu::DoReturnToFrontEnd()
{
    // Copied and cleared first: the host may close this menu during the call, so nothing of the
    // menu is read after it.
    const int32_t user = m_exitUser;
    m_exitUser = -1;
    if (m_host != nullptr)
        m_host->ReturnToFrontEnd(user);
}

// --- Prompts and the close request ---------------------------------------------------------------------

void KyPauseMenu::ClosePromptMenus()
{
    if (m_menus == nullptr)
        return;
    m_menus->RemoveMenu(kPauseOptionsPromptName);
    // The prompt menu is shared, so it is removed only if this menu marked it as its own. It
    // forgets the menu before the removal, so that closing it cannot be delivered here as an
    // answer.
    if (m_promptShown)
    {
        if (auto* prompt = dynamic_cast<KyPromptMenu*>(m_menus->FindRegisteredMenu(kPausePromptName)))
            prompt->ForgetInvoker(this);
        m_menus->RemoveMenu(kPausePromptName);
    }
    m_promptShown = false;
}

// Answers a request to close the application. True means the request was taken over, normally by
// asking the player first; false lets it take its course.
bool KyPauseMenu::InterceptCloseApp()
{
    // Only a mission's screens take the request over: the front end's pages
    // stand on their own here rather than inside the contiguous menu, so the
    // mission's presence tells a front-end page from the mission's screens.
    if (KyEntityMgr::PeekInstance() == nullptr || m_host == nullptr || !m_host->IsMissionRunning())
        return false;
    // Empty means none of the known screens is up, which further down is treated as being in the
    // level itself.
    const char* page = "";
    if (m_menus != nullptr)
    {
        auto* contiguous = dynamic_cast<KyContiguousMenu*>(m_menus->FindRegisteredMenu("ContiguousMenu"));
        if (contiguous != nullptr && m_menus->IsMenuActive("ContiguousMenu"))
            page = contiguous->GetCurrentScreenName();
        // Consulted only while no page has been found. The contiguous menu's current screen wins,
        // then the first active name in this order.
        for (const char* screen : {"NodeMapMenu", "PlayerSetupMenu", "LockboxLevelMenu"})
            if (page[0] == '\0' && m_menus->IsMenuActive(screen))
                page = screen;
    }
    const KyStringFixed<64> top(page);
    const bool mapOrSetup = top.EqualsCString("NodeMapMenu") || top.EqualsCString("PlayerSetupMenu");
    // Some other page of the contiguous menu is showing, and the request is not taken over there.
    if (!top.IsEmpty() && !mapOrSetup && !top.EqualsCString("LockboxLevelMenu"))
        return false;
    KyEntityMessage query(kMsgDisableInterceptCloseApp);
    // The answer is preset to false, so a query that no subscriber touches reads as no objection.
    // A subscriber that sets it to true keeps the request from being intercepted.
    query.SetArgument<bool>(false);
    KyEntityMgr::PeekInstance()->SendMsgToSubscribers(query);
    if (query.GetArgument<bool>())
        return false;
    if (m_menus == nullptr)
        return false;
    // A question or system prompt is already on screen. The request is swallowed so that no second
    // one is put on top.
    if (m_menus->IsLayerActive(2) || m_menus->IsMenuActive(kPausePromptName))
        return true;
    if (mapOrSetup)
    {
        if (m_menus->IsMenuActive(kPauseMenuName))
        {
            ClosePromptMenus();
            ShowExitConfirmPrompt(KyMenuUtils::GetPointerUserIndex(m_users));
        }
        else
        {
            // The settings are reset and then filled before the push, because OnEnter reads
            // exitPromptAtOnce to go straight to the question. The reset also drops an extra
            // choice from an earlier pause.
            ResetPauseSettings();
            m_settings.showPlayerInfo = false;
            m_settings.exitPromptAtOnce = true;
            m_menus->PushMenu(kPauseMenuName);
        }
        return true;
    }
    if (m_host == nullptr)
        return false;
    // In a level that is not paused, the host has to pause the mission first and brings up the
    // quit question as part of that.
    if (!m_host->IsPauseStateActive())
    {
        m_host->PauseWithExitPrompt();
        return true;
    }
    if (m_host->IsLoadingScreenShowing())
        return false;
    // Reached when the mission is paused already, so the question can be asked from this menu
    // directly, on behalf of the user who has the pointer.
    m_menus->RemoveMenu(kPausePromptName);
    m_promptShown = false;
    ShowExitConfirmPrompt(KyMenuUtils::GetPointerUserIndex(m_users));
    return true;
}
