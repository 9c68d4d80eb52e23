/*
 * Runs the front end's main menu: a column of choices placed over an animated background clip,
 * with two leaderboards and a looping video. Activation picks a controlling user, starts the
 * boards, music and video and sets the focus; after that Tick keeps the clips at rest and Render
 * lays the choices out from the clip's current pose. Going online can pass through a save-slot
 * chooser and then a popup. Their callbacks only set flags, and Tick moves on once the other menu
 * has left its stack. Callbacks registered with those menus hold a raw pointer to this screen, so
 * OnDestroy withdraws them.
 */
#include "game/menus/KyMainMenu.h"

#include <cstdio>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyVector3.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/media/KySoundTrackManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyRenderContext.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemInternalButton.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemVideo.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/KyChooseSlotMenu.h"
#include "game/menus/KyContiguousMenu.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyLeaderboardMenuItem.h"
#include "game/menus/KyOnlinePopupMenu.h"
#include "game/menus/KyPlayerStagingMenu.h"
#include "game/menus/KyPromptMenu.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameUser.h"
#include "game/profile/KyGameUserProfileQueries.h"
#include "net/session/IKyNetPlayer.h"

namespace
{
constexpr const char* kMainMenuName = "MainMenu";
constexpr const char* kMainMenuContiguousName = "ContiguousMenu";
constexpr const char* kMainMenuStagingName = "PlayerStagingMenu";
constexpr const char* kMainMenuOptionsName = "OptionsMenu";
constexpr const char* kMainMenuFirstScreenName = "InitialInteractiveMenu";
constexpr const char* kMainMenuPromptName = "PromptMenu";
constexpr const char* kMainMenuOnlinePopupName = "OnlinePopupMenu";
constexpr const char* kMainMenuChooseSlotName = "ChooseSlotMenu";
constexpr const char* kMainMenuBackgroundClip = "ui.mainmenu";
constexpr const char* kMainMenuChoiceClip = "mmenu.butt0";
constexpr const char* kMainMenuVideoName = "video_mainmenu_01";
constexpr const char* kMainMenuLevelScoreBoard = "levelscore0";
constexpr const char* kMainMenu24hBoard = "score24h";
constexpr const char* kMainMenuLogoPath = "logoanimation.logotexture.marrowfall.holiday";
// The video's own format: 768 wide for 1080 high.
constexpr float kMainMenuVideoAspect = 768.0f / 1080.0f;
constexpr float kMainMenuLabelFitX = 0.7f;
constexpr float kMainMenuLabelFitY = 0.4f;
constexpr uint32_t kMainMenuDisabledMultiply = 0xFFFFFF80u;
// The video starts again from its first frame after its last.
constexpr int32_t kMainMenuVideoEndsLoop = 1;
// The leave type of a user who backs out of the front end.
constexpr uint32_t kMainMenuLeaveBackOut = 0;

// One row of the choice table. m_name doubles as the frame label of the choice's icon, m_label is
// the text key, and m_chosen is a static callback that gets the menu back as its first argument.
struct MainMenuChoiceRow
{
    const char* m_name;
    const char* m_label;
    void (*m_chosen)(void*, int32_t);
};

float MainMenuViewWidth()
{
    const KyEngine* engine = KyEngine::GetInstance();
    // A missing engine, or a view width of 0 or less, falls back to the contiguous screen's fixed
    // width, so the layout never works with a zero size.
    return engine != nullptr && engine->GetGameViewWidth() > 0 ? float(engine->GetGameViewWidth())
                                                               : KyContiguousMenuBase::kScreenWidth;
}

float MainMenuViewHeight()
{
    const KyEngine* engine = KyEngine::GetInstance();
    return engine != nullptr && engine->GetGameViewHeight() > 0 ? float(engine->GetGameViewHeight())
                                                                : KyContiguousMenuBase::kScreenHeight;
}

// The slot clip "button<index>" of the choices' column.
KyMovieClipRef MainMenuSlotClip(const KyMovieClipRef& choices, int32_t index)
{
    // Room enough for any index: "button" is 6 characters, a 32-bit unsigned number at most 10 and
    // the terminator 1, 17 in all.
    char name[24];
    std::snprintf(name, sizeof(name), "button%u", unsigned(index));
    return choices.IsValid() ? choices.GetChild(name) : KyMovieClipRef();
}
}  // namespace

KyMainMenu::KyMainMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus,
                       KyGameSessionManagerBase* sessions, KyLeaderboardManager* leaderboards,
                       KyStringValidator* validator, KySoundTrackManager* soundTracks, IKyMainMenuHost* host)
    : KyContiguousMenuBase(users, link, menus),
      m_menus(menus),
      m_sessions(sessions),
      m_leaderboards(leaderboards),
      m_validator(validator),
      m_soundTracks(soundTracks),
      m_host(host)
{
    SetInputMode(kInputEveryUser);
    // Pushed on its own, the screen activates on entry and deactivates on exit.
    SetEnterMode(1);
    SetExitMode(1);
    // Build comes last because it hands the boards the managers and the validator stored by the
    // initialisers above.
    Build();
}

KyMainMenu::~KyMainMenu() { OnDestroy(); }

void KyMainMenu::Build()
{
    m_background = new KyMenuItemImage(kMainMenuBackgroundClip);
    m_background->SetPosition(MainMenuViewWidth() * 0.5f, MainMenuViewHeight() * 0.5f);
    if (KyMovieClipObject* clip = m_background->GetClip())
        clip->GetChildByName("color").SetVisible(false);
    AddItem(m_background);

    // The row order matters twice. Row i fills m_choices[i], which other code reaches through
    // kChoiceOnline and kChoicePlay, and it is placed at the slot clip "button<i>", so "online"
    // goes to "button0". Reordering the rows means changing those indices too.
    static const MainMenuChoiceRow kRows[kChoiceCount] = {
        {"online", "ksiMainMenuOnlinePlay", &KyMainMenu::OnOnlineChosen},
        {"play", "ksiMainMenuLocalPlay", &KyMainMenu::OnPlayChosen},
        {"options", "ksiMainMenuOptions", &KyMainMenu::OnOptionsChosen},
        {"quit", "ksiExitToDesktop", &KyMainMenu::OnQuitChosen},
    };
    m_onlineChoice = kChoiceOnline;
    m_choiceCount = kChoiceCount;
    for (int32_t i = 0; i < kChoiceCount; ++i)
    {
        Choice& choice = m_choices[i];
        choice.m_name = kRows[i].m_name;
        choice.m_image = new KyMenuItemImage(kMainMenuChoiceClip);
        AddItem(choice.m_image);
        auto* button = new KyMenuItemInternalButton();
        KyMenuItemLabel* label = button->GetLabel();
        label->SetTextKey(kRows[i].m_label);
        label->SetScale(1.0f, 1.0f);
        label->SetMaxWidth(kLabelMaxWidth);
        label->SetFontValueA(kMainMenuLabelFitX);
        label->SetFontValueB(kMainMenuLabelFitY);
        // The listener stores this screen as a raw pointer, and the static callback casts it back
        // to KyMainMenu.
        button->GetAcceptedListeners().Add(kRows[i].m_chosen, this);
        button->SetNormalColour(kColourNormal, 0);
        button->SetFocusedColour(kColourFocused, 0);
        button->SetDisabledColour(kMainMenuDisabledMultiply, 0);
        // The button works on the "mainbutton" part inside the choice's own artwork, so it depends
        // on the image created just before it.
        if (KyMovieClipObject* clip = choice.m_image->GetClip())
            button->SetClipRef(clip->GetChildByName("mainbutton"));
        choice.m_button = button;
        AddItem(button);
    }

    m_selectGlyph = new KyMenuItemButtonHelp(KyInputActionNames::kMenuSelect, 0, nullptr, nullptr);
    m_selectGlyph->SetVisible(false);
    AddItem(m_selectGlyph);

    m_leaderboardLevelScore = new KyLeaderboardMenuItem(m_leaderboards, m_users, m_sessions, kMainMenuLevelScoreBoard);
    m_leaderboard24h = new KyLeaderboardMenuItem(m_leaderboards, m_users, m_sessions, kMainMenu24hBoard);
    // Both boards report to the same callback, so whichever is ready first reveals the shared
    // leaderboard area.
    for (KyLeaderboardMenuItem* board : {m_leaderboardLevelScore, m_leaderboard24h})
    {
        board->SetStringValidator(m_validator);
        board->GetListeners().Add(&KyMainMenu::OnLeaderboardReady, this);
        AddItem(board);
    }
    CreateVideo();
}

void KyMainMenu::CreateVideo()
{
    // Activation calls this again after Build has; the check keeps a second video from being
    // added.
    if (m_video != nullptr)
        return;
    const float height = MainMenuViewHeight();
    // The width follows from the view height to keep the video's shape: a height of 720 gives 720
    // * 768 / 1080 = 512.
    m_video = new KyMenuItemVideo(height * kMainMenuVideoAspect, height, kMainMenuVideoName, nullptr);
    m_video->SetPosition(0.0f, 0.0f);
    // Behind every other item of the screen.
    m_video->SetDepth(-1);
    AddItem(m_video);
}

// --- Activation ---------------------------------------------------------------------------------------------

void KyMainMenu::OnEnterActivate(const char*)
{
    // Leftovers of an earlier stay are dropped, so the first ticks cannot follow a popup or slot
    // choice that belongs to the past. Clearing m_handedOver also allows one new hand-over in this
    // stay.
    m_handedOver = false;
    m_stagingAfterPopup = false;
    m_onlineAfterSlot = false;
    // The screen hands over (play mode 1) on a tick of its own, not while it enters.
    m_activating = true;
    if (m_menus != nullptr && m_users != nullptr)
    {
        const auto* controlling =
            static_cast<const KyGameUser*>(m_users->GetActiveGameUser(m_menus->GetControllingUserIndex()));
        // A controlling user who has a platform user is kept. Otherwise the first slot that has
        // one takes over: with slot 0 controlling but not signed in, and slots 2 and 3 signed in,
        // slot 2 is chosen. If no slot qualifies the index stays as it was.
        if (controlling == nullptr || !controlling->HasPlatformUser())
            for (int32_t slot = 0; slot < m_users->GetUserCount(); ++slot)
                if (const KyGameUserBase* user = m_users->GetActiveGameUser(slot); user != nullptr && user->HasPlatformUser())
                {
                    m_menus->SetControllingUserIndex(slot);
                    break;
                }
    }
    // Read only after the search above, so the boards and the focus below use the newly chosen
    // user. It is -1 without a menu manager.
    const int32_t controllingUser = m_menus != nullptr ? m_menus->GetControllingUserIndex() : -1;
    KyMovieClipRef boards;
    if (KyMovieClipObject* clip = m_background->GetClip())
        boards = clip->GetChildByName("leaderboards");
    const struct
    {
        KyLeaderboardMenuItem* board;
        const char* area;
        const char* header;
        int32_t headerId;
    } setups[] = {{m_leaderboardLevelScore, "scissorrect0", "header0", kLeaderboard0Header},
                  {m_leaderboard24h, "scissorrect1", "header1", kLeaderboard1Header}};
    // A background without a clip gives the boards invalid references for their area and header;
    // they are still set up and started.
    for (const auto& setup : setups)
    {
        setup.board->SetUser(controllingUser);
        setup.board->Setup(boards.IsValid() ? boards.GetChild(setup.area) : KyMovieClipRef(),
                           boards.IsValid() ? boards.GetChild(setup.header) : KyMovieClipRef(), setup.headerId);
        setup.board->Start();
    }
    if (m_host != nullptr)
        m_host->SetPastTitleScreen();
    // A tick of zero time brings the clips and items up to date without advancing them. It cannot
    // leave the screen, because the two follow-up flags were cleared above and m_activating blocks
    // the direct hand-over.
    Tick(0.0f);
    if (m_soundTracks != nullptr)
        m_soundTracks->PlayMenuMusic("main", false, -1.0f);
    // Play mode 2 turns the online choice off. It is decided anew at each activation, and without
    // a host the choice stays on.
    if (m_onlineChoice >= 0 && m_choices[m_onlineChoice].m_button != nullptr)
        m_choices[m_onlineChoice].m_button->SetEnabled(m_host == nullptr || m_host->GetPlayMode() != 2);
    // Each choice's artwork starts again from its first frame, so its animation plays on every
    // activation and not just the first.
    for (int32_t i = 0; i < m_choiceCount; ++i)
        if (KyMovieClipObject* clip = m_choices[i].m_image->GetClip())
            clip->GotoAndPlay(1);
    Tick(0.0f);
    // The loading screen goes away only now, after the boards are set up and the choices
    // restarted, so it covers those steps.
    if (m_host != nullptr && m_host->IsLoadingScreenShowing())
        m_host->HideLoadingScreen();
    CreateVideo();
    // CreateVideo leaves m_video set, which is why these calls need no null check.
    m_video->SetLooping(true);
    m_video->RegisterCallback(1.0f, kMainMenuVideoEndsLoop);
    m_video->SetVisible(true);
    EnableAllUsersAndFocus(m_choices[kChoicePlay].m_button);
    // Nobody signed in yet: the controlling user (or the first) has the menu.
    if (!m_choices[kChoicePlay].m_button->IsFocused())
        EnableUserAndFocus(m_choices[kChoicePlay].m_button, controllingUser >= 0 ? controllingUser : 0);
    // From here on a tick may hand over to local play in play mode 1.
    m_activating = false;
}

void KyMainMenu::OnExitDeactivate()
{
    // Boards and video are stopped but not removed, since the next activation starts the same
    // items again.
    for (KyLeaderboardMenuItem* board : {m_leaderboardLevelScore, m_leaderboard24h})
        if (board != nullptr)
            board->Stop();
    if (m_video != nullptr)
    {
        m_video->Stop();
        m_video->SetVisible(false);
    }
}

void KyMainMenu::Unload()
{
    if (m_video != nullptr)
        m_video->Stop();
    // The items stay in the root after this; OnDestroy is what drops them.
    for (KyLeaderboardMenuItem* board : {m_leaderboardLevelScore, m_leaderboard24h})
        if (board != nullptr)
            board->Reset();
}

// Also run from the destructor, so it must cope with a second call: the pointers are nulled at the
// end and tested before use at the start.
void KyMainMenu::OnDestroy()
{
    if (m_video != nullptr)
        m_video->Stop();
    for (KyLeaderboardMenuItem* board : {m_leaderboardLevelScore, m_leaderboard24h})
        if (board != nullptr)
            board->Reset();
    // The prompt, the popup and the slot chooser are found through the menu manager and can
    // outlive this screen. Each may still hold a pointer to it, so all three are told to forget it
    // before it goes.
    if (m_menus != nullptr)
        if (auto* prompt = dynamic_cast<KyPromptMenu*>(m_menus->FindRegisteredMenu(kMainMenuPromptName)))
            prompt->ForgetInvoker(this);
    ForgetOnlinePopup();
    ForgetSlotChoice();
    // The video and the boards are stopped and reset above while the root still has them. The
    // members are nulled right after the clearing, so nothing here reaches an item through an old
    // pointer.
    if (m_root)
        m_root->ClearChildItems();
    m_video = nullptr;
    m_leaderboardLevelScore = m_leaderboard24h = nullptr;
    m_selectGlyph = nullptr;
    m_background = nullptr;
    for (Choice& choice : m_choices)
        choice = Choice();
    // A count of zero makes the choice loops in Tick and LayoutChoices do nothing.
    m_choiceCount = 0;
}

// --- Frame ---------------------------------------------------------------------------------------------------

void KyMainMenu::HoldChoicesAnimation()
{
    KyMovieClipObject* background = m_background != nullptr ? m_background->GetClip() : nullptr;
    if (background == nullptr)
        return;
    KyMovieClipRef choices = background->GetChildByName("choices");
    // Until its last frame the column's clip plays on undisturbed. From then on it is pinned
    // there, so the slots keep their final places. Tick and LayoutChoices both call this, the
    // latter before it reads any slot position.
    if (choices.IsValid() && choices.GetCurrentFrame() >= choices.GetTotalFrames())
    {
        choices.GotoFrame(choices.GetTotalFrames(), false);
        choices.Stop();
    }
}

void KyMainMenu::LayoutChoices()
{
    // Hidden first and shown again only for a focused choice, so the glyph does not linger where
    // the focus was before.
    if (m_selectGlyph != nullptr)
        m_selectGlyph->SetVisible(false);
    HoldChoicesAnimation();
    KyMovieClipObject* background = m_background != nullptr ? m_background->GetClip() : nullptr;
    KyMovieClipRef choices = background != nullptr ? background->GetChildByName("choices") : KyMovieClipRef();
    const bool pointer = m_menus != nullptr && m_menus->GetCamera() != nullptr;
    for (int32_t i = 0; i < m_choiceCount; ++i)
    {
        Choice& choice = m_choices[i];
        KyMovieClipRef slot = MainMenuSlotClip(choices, i);
        KyMovieClipObject* clip = choice.m_image != nullptr ? choice.m_image->GetClip() : nullptr;
        // A choice without its slot, artwork or button is passed over and keeps the position and
        // hit area it had.
        if (!slot.IsValid() || clip == nullptr || choice.m_button == nullptr)
            continue;
        if (slot.GetCurrentFrame() >= slot.GetTotalFrames())
            slot.Stop();
        // The choice has no fixed coordinates: it takes the slot clip's current world position at
        // each layout, and so travels with the column's animation.
        Math::KyVector3 at;
        slot.GetWorldPosition(at);
        choice.m_image->SetPosition(at.x, at.y);
        // The choice's name picks the icon's frame by label, and the stop that follows holds it on
        // that picture.
        clip->GetChildByName("icon").GotoLabel(choice.m_name.CStr(), true);
        clip->GetChildByName("icon").Stop();
        KyMovieClipRef glyph = clip->GetChildByPath("mainbutton.glyph");
        glyph.SetVisible(false);
        // This comes after the image has moved to its slot, because the button's clip is a child
        // of the image's clip.
        choice.m_button->PlaceAtClip(nullptr);
        // The clip's own glyph, hidden above, serves only as a position marker. One shared item is
        // drawn there instead, so if several choices had the focus the last one in order would get
        // it.
        if (choice.m_button->IsFocused() && glyph.IsValid() && m_selectGlyph != nullptr)
        {
            Math::KyVector3 glyphAt;
            glyph.GetWorldPosition(glyphAt);
            m_selectGlyph->SetPosition(glyphAt.x, glyphAt.y);
            m_selectGlyph->SetVisible(true);
        }
        // The pointer takes a choice only inside its "mousebox", and only
        // where the menus have a camera to map it.
        KyBounds2D hit;
        if (!pointer || !KyMenuUtils::GetClipWorldBounds(clip->GetChildByName("mousebox"), hit) || !hit.m_valid)
        {
            // An empty area (a valid one holds no point), not the button's own bounds.
            hit = KyBounds2D();
            // With left at 1 and right at 0, no x is both at least 1 and at most 0, and the same
            // goes for y.
            hit.m_left = hit.m_top = 1.0f;
            hit.m_right = hit.m_bottom = 0.0f;
            hit.m_valid = true;
        }
        choice.m_button->SetHitBounds(hit);
    }
}

void KyMainMenu::Tick(float dt)
{
    // Out of view nothing advances, so a pending follow-up or hand-over waits until the screen is
    // in view again.
    if (!IsInView())
        return;
    if (m_selectGlyph != nullptr)
        m_selectGlyph->SetVisible(false);
    HoldChoicesAnimation();
    KyMovieClipObject* background = m_background != nullptr ? m_background->GetClip() : nullptr;
    KyMovieClipRef choices = background != nullptr ? background->GetChildByName("choices") : KyMovieClipRef();
    for (int32_t i = 0; i < m_choiceCount; ++i)
    {
        KyMovieClipRef slot = MainMenuSlotClip(choices, i);
        if (slot.IsValid() && slot.GetCurrentFrame() >= slot.GetTotalFrames())
            slot.Stop();
    }
    // The base ticks before the follow-ups below, which may change the menu stack. Those that do
    // return at once, so a single tick carries out at most one of them.
    KyMenuBase::Tick(dt);
    if (background != nullptr)
    {
        KyMovieClipRef logo = background->GetChildByName("logo");
        // Both holiday clips are put back on frame 1 and made visible on every tick, so they show
        // a still picture. A background without a logo simply yields an invalid entry, which the
        // loop skips.
        for (KyMovieClipRef holiday : {logo.IsValid() ? logo.FindByPath(kMainMenuLogoPath) : KyMovieClipRef(),
                                              background->GetChildByName("holiday2")})
        {
            if (!holiday.IsValid())
                continue;
            holiday.GotoFrame(1, false);
            holiday.SetVisible(true);
        }
    }
    // The chooser reports its result while it may still be on the stack, so the popup waits until
    // the chooser is no longer active. The flag is cleared first, so one choice opens the popup
    // once.
    if (m_onlineAfterSlot && m_menus != nullptr && !m_menus->IsMenuActive(kMainMenuChooseSlotName))
    {
        m_onlineAfterSlot = false;
        OpenOnlinePopup();
        return;
    }
    if (m_stagingAfterPopup && m_menus != nullptr && !m_menus->IsMenuActive(kMainMenuOnlinePopupName))
    {
        m_stagingAfterPopup = false;
        GoToStaging(true);
        return;
    }
    // Play mode 1 skips the main menu: straight on to local play.
    if (m_host != nullptr && m_host->GetPlayMode() == 1 && !m_handedOver && !m_activating)
    {
        // Set before the calls, because the play mode may still be 1 on the next tick. If
        // GoToStaging finds no screen to move to, the attempt is not repeated until the next
        // activation.
        m_handedOver = true;
        m_host->ResetForDirectPlay();
        GoToStaging(false);
    }
}

void KyMainMenu::Render(KyRenderer* renderer, KyRenderContext* context)
{
    if (!IsInView())
        return;
    // Layout happens at draw time, so it uses the pose the clips have reached after the frame's
    // ticks.
    LayoutChoices();
    KyMenuScreenRect rect;
    // Drawing is limited to the screen area that the 1280 by 720 layout covers under the current
    // camera.
    GetScreenRect(context != nullptr ? context->GetCurrentOrthographicCamera() : nullptr, 1280, 720, rect);
    if (context != nullptr)
    {
        KyScissorState scissor;
        scissor.m_enable = 1;
        scissor.m_x = rect.m_x;
        scissor.m_y = rect.m_y;
        scissor.m_width = rect.m_width;
        scissor.m_height = rect.m_height;
        context->PushScissorState(scissor);
    }
    KyMenuBase::Render(renderer, context);
    // Tested as at the push above, so each pushed scissor state is popped exactly once.
    if (context != nullptr)
        context->PopScissorState();
}

// --- Choices --------------------------------------------------------------------------------------------------

void KyMainMenu::GoToStaging(bool online)
{
    // The local users join the session before the menus are looked up, so this takes effect even
    // when one of the returns below keeps the main menu in place.
    KyGameMenuUtils::AddLocalUsersToSession(m_sessions, m_users);
    if (m_menus == nullptr || m_menus->FindRegisteredMenu(kMainMenuContiguousName) == nullptr)
        return;
    KyMenuBase* staging = m_menus->FindRegisteredMenu(kMainMenuStagingName);
    if (staging == nullptr)
        return;
    // Also set when a user's choice led here, which keeps Tick from handing over a second time in
    // play mode 1.
    m_handedOver = true;
    if (auto* screen = dynamic_cast<KyContiguousMenuBase*>(staging))
    {
        // The mode and the flag are set before the move, so they are in place when the staging
        // screen is entered. The flag tells it which way it was reached: 1 for online, 0 for local
        // play.
        screen->SetEnterMode(0);
        screen->SetEnterFlag(online ? 1 : 0);
    }
    // The staging screen takes this screen's place.
    KyContiguousMenu::MoveToScreen(m_menus, kMainMenuName, kMainMenuStagingName);
}

void KyMainMenu::ShowExitConfirmPrompt()
{
    if (m_menus == nullptr)
        return;
    auto* prompt = dynamic_cast<KyPromptMenu*>(m_menus->FindRegisteredMenu(kMainMenuPromptName));
    static const char* const kLines[] = {"ksiConfirmExit1", "ksiConfirmExit2", "ksiConfirmExit3", "ksiConfirmExit4"};
    bool shown = false;
    if (prompt != nullptr)
    {
        // The count of 4 must match the number of entries in kLines. That array is static, so its
        // pointers stay valid after this method returns.
        prompt->SetupPrompt(4, kLines, true, &KyMainMenu::OnExitPromptAnswered, this,
                            KyGameMenuItemPrompt::kButtonsYesNo, false, false);
        prompt->SetInputMode(kInputControllingUser);
        shown = prompt->Show(nullptr, kMainMenuPromptName);
    }
    if (!shown)
        KyLog(kLogError, g_logChannelDefault, "KyMainMenu::ShowExitConfirmPrompt", "Unable to display prompt");
}

void KyMainMenu::OnExitPromptAnswered(void* self, int32_t answer)
{
    auto* menu = static_cast<KyMainMenu*>(self);
    // Answer 0 quits the game; any other answer leaves the menu as it is.
    if (answer == 0 && menu->m_host != nullptr)
        menu->m_host->QuitGame();
}

void KyMainMenu::OpenOnlinePopup()
{
    auto* popup = m_menus != nullptr
                      ? dynamic_cast<KyOnlinePopupMenu*>(m_menus->FindRegisteredMenu(kMainMenuOnlinePopupName))
                      : nullptr;
    // With no popup registered, the online choice goes straight to the staging screen.
    if (popup == nullptr)
    {
        GoToStaging(true);
        return;
    }
    // ChooseSlotBeforeOnline stands last because it acts as well as tests: when it returns true it
    // has already pushed the chooser. The earlier tests make repeated presses do nothing while the
    // popup or the chooser is pending.
    if (m_menus->IsMenuActive(kMainMenuOnlinePopupName) || m_awaitingSlotChoice || ChooseSlotBeforeOnline())
        return;
    popup->SetRequestedAction(KyOnlinePopupMenu::kActionChoices);
    // The listeners are added before the push, so no event of the popup is missed.
    // m_awaitingOnlinePopup records that they are in place, which is how ForgetOnlinePopup knows
    // to remove them.
    popup->m_onClosed.Add(&KyMainMenu::OnOnlinePopupClosed, this);
    popup->m_onJoinNodeMap.Add(&KyMainMenu::OnOnlinePopupJoinedNodeMap, this);
    popup->m_onJoinPostLevel.Add(&KyMainMenu::OnOnlinePopupJoinedPostLevel, this);
    popup->m_onJoinRunMission.Add(&KyMainMenu::OnOnlinePopupJoinedRunMission, this);
    m_awaitingOnlinePopup = true;
    m_menus->PushMenu(kMainMenuOnlinePopupName);
}

void KyMainMenu::ForgetOnlinePopup()
{
    // The list of removals must mirror the additions in OpenOnlinePopup; a listener added there
    // and not removed here would be added again at the next opening and keep pointing at this
    // screen.
    if (m_awaitingOnlinePopup && m_menus != nullptr)
        if (auto* popup = dynamic_cast<KyOnlinePopupMenu*>(m_menus->FindRegisteredMenu(kMainMenuOnlinePopupName)))
        {
            popup->m_onClosed.Remove(&KyMainMenu::OnOnlinePopupClosed, this);
            popup->m_onJoinNodeMap.Remove(&KyMainMenu::OnOnlinePopupJoinedNodeMap, this);
            popup->m_onJoinPostLevel.Remove(&KyMainMenu::OnOnlinePopupJoinedPostLevel, this);
            popup->m_onJoinRunMission.Remove(&KyMainMenu::OnOnlinePopupJoinedRunMission, this);
        }
    m_awaitingOnlinePopup = false;
}

void KyMainMenu::FollowHostFromMainMenu(bool postLevel, const KyLevelResultsData* results)
{
    auto* staging =
        m_menus != nullptr ? dynamic_cast<KyPlayerStagingMenu*>(m_menus->FindRegisteredMenu(kMainMenuStagingName)) : nullptr;
    if (staging == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyMainMenu::FollowHostFromMainMenu",
              "No staging screen to follow the host with");
        return;
    }
    KyLog(kLogStatus, g_logChannelDefault, "KyMainMenu::FollowHostFromMainMenu", "Following the host to its %s",
          postLevel ? "results" : "node map");
    // The staging screen carries out the move itself. The results go with it only for a host that
    // is past its level; for the node map they are null.
    staging->FollowHostFromMainMenu(postLevel, results);
}

void KyMainMenu::OnOnlinePopupJoinedNodeMap(void* self, int32_t)
{
    static_cast<KyMainMenu*>(self)->FollowHostFromMainMenu(false, nullptr);
}

void KyMainMenu::OnOnlinePopupJoinedPostLevel(void* self, int32_t, const KyLevelResultsData* results)
{
    static_cast<KyMainMenu*>(self)->FollowHostFromMainMenu(true, results);
}

void KyMainMenu::OnOnlinePopupJoinedRunMission(void* self, int32_t, const KyMissionData* mission, uint8_t)
{
    // The popup has handed the host's level to the mission already; this
    // screen only stays where it is (the popup closes itself without a result).
    if (mission != nullptr)
        static_cast<KyMainMenu*>(self)->m_stagingAfterPopup = false;
}

void KyMainMenu::OnOnlinePopupClosed(void* self, int32_t, int32_t result)
{
    auto* menu = static_cast<KyMainMenu*>(self);
    // The listeners go first, so the next opening starts with none of this screen's left over.
    menu->ForgetOnlinePopup();
    // A session hosted or joined: on to the staging screen, online, on the
    // screen's next tick (the popup is still leaving its stack now). Any
    // other outcome leaves the main menu as it was.
    menu->m_stagingAfterPopup = result == KyOnlinePopupMenu::kResultSuccess;
}

bool KyMainMenu::ChooseSlotBeforeOnline()
{
    // m_menus is used unchecked: the caller gets here only after finding the popup through it.
    const int32_t controlling = m_menus->GetControllingUserIndex();
    const KyGameUserBase* user = m_users != nullptr ? m_users->GetActiveGameUser(controlling) : nullptr;
    auto* chooser = dynamic_cast<KyChooseSlotMenu*>(m_menus->FindRegisteredMenu(kMainMenuChooseSlotName));
    // The chooser is wanted only for a signed-in controlling user without a valid profile. In
    // every other case false lets OpenOnlinePopup carry on with the popup.
    if (user == nullptr || !user->HasPlatformUser() || KyGameUserProfileUtils::HasValidProfile(user) ||
        chooser == nullptr || m_menus->IsMenuActive(kMainMenuChooseSlotName))
        return false;
    KyLog(kLogStatus, g_logChannelDefault, "KyMainMenu::ChooseSlotBeforeOnline",
          "User %d chooses a save slot before going online", int(controlling));
    // The follow-up is registered before the chooser is pushed, and the flag notes that it must be
    // withdrawn if this screen is destroyed first.
    chooser->SetFollowUp(this, &KyMainMenu::OnSlotChosenForOnline);
    m_awaitingSlotChoice = true;
    m_menus->PushMenu(kMainMenuChooseSlotName);
    return true;
}

void KyMainMenu::ForgetSlotChoice()
{
    // The follow-up is cleared only while this screen is waiting for it, so one set by someone
    // else is left alone.
    if (m_awaitingSlotChoice && m_menus != nullptr)
        if (auto* chooser = dynamic_cast<KyChooseSlotMenu*>(m_menus->FindRegisteredMenu(kMainMenuChooseSlotName)))
            chooser->SetFollowUp(nullptr, nullptr);
    m_awaitingSlotChoice = false;
    m_onlineAfterSlot = false;
}

// Only the outcome is recorded here; Tick opens the popup once the chooser has left the stack.
void KyMainMenu::OnSlotChosenForOnline(void* self, int32_t, bool chosen)
{
    auto* menu = static_cast<KyMainMenu*>(self);
    menu->m_awaitingSlotChoice = false;
    // Backed out of the list: the main menu stays as it was.
    menu->m_onlineAfterSlot = chosen;
}

// The user index is ignored here and in the other choice callbacks, so it makes no difference
// which user pressed the button.
void KyMainMenu::OnOnlineChosen(void* self, int32_t) { static_cast<KyMainMenu*>(self)->OpenOnlinePopup(); }
void KyMainMenu::OnPlayChosen(void* self, int32_t) { static_cast<KyMainMenu*>(self)->GoToStaging(false); }

void KyMainMenu::OnOptionsChosen(void* self, int32_t)
{
    auto* menu = static_cast<KyMainMenu*>(self);
    // Options are pushed on top of this screen, unlike staging, which takes its place.
    if (menu->m_menus != nullptr)
        menu->m_menus->PushMenu(kMainMenuOptionsName);
}

void KyMainMenu::OnQuitChosen(void* self, int32_t) { static_cast<KyMainMenu*>(self)->ShowExitConfirmPrompt(); }

void KyMainMenu::OnLeaderboardReady(void* self, bool ready)
{
    auto* menu = static_cast<KyMainMenu*>(self);
    KyMovieClipObject* clip = menu->m_background != nullptr ? menu->m_background->GetClip() : nullptr;
    // One ready board is enough to show the area, and a later report of not ready does not hide it
    // again.
    if (ready && clip != nullptr)
        clip->GetChildByName("leaderboards").SetVisible(true);
}

bool KyMainMenu::OnBack(int32_t)
{
    // While the loading screen shows, the press is not taken and nobody leaves the session.
    if (m_host != nullptr && m_host->IsLoadingScreenShowing())
        return false;
    if (m_sessions != nullptr && m_users != nullptr)
        for (int32_t i = 0; i < m_users->GetUserCount(); ++i)
        {
            const auto* user = static_cast<const KyGameUser*>(m_users->GetActiveGameUser(i));
            const IKyNetPlayer* player = user != nullptr ? user->GetNetworkPlayer() : nullptr;
            // Only local players who are in the session are removed. The session is addressed by
            // the player's local user index, not by the loop's slot number, as the two need not
            // agree.
            if (player != nullptr && player->IsLocal() && m_sessions->IsLocalSlotInSession(player->GetLocalUserIndex()))
                m_sessions->RemoveLocalPlayerFromSession(player->GetLocalUserIndex(), kMainMenuLeaveBackOut);
        }
    // The return to the first screen happens whether or not anyone had to be removed.
    KyContiguousMenu::MoveToScreen(m_menus, kMainMenuName, kMainMenuFirstScreenName);
    return true;
}
