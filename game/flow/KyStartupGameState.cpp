#include "game/flow/KyStartupGameState.h"
#include "game/services/KyAchievementManager.h"

#include <algorithm>
#include <new>
#include <vector>

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/anim/KyFlashRuntimeParser.h"
#include "engine/core/KyMatrix44.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/anim/KyMultiLineScreenFontRenderDelegate.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyGamePathUtils.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTimer.h"
#include "engine/core/PlatformThread.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/input/KyInputAction.h"
#include "engine/input/KyInputUtils.h"
#include "game/flow/KyGameFlow_local.h"
#include "engine/input/KyMouseInputDevice.h"
#include "engine/input/KyRumbleManager.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/media/KyAudioManager.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderer.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/KyGameOverridePackageLoader.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/ui/KyMenuManager.h"
#include "game/actors/KyEntityCreation.h"
#include "game/data/KyEntityLibrary.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KyLevelPlaylist_local.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/components/KyGameLayerManager.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyMainMenuHost.h"
#include "game/flow/KyPlayerStagingHost.h"
#include "game/flow/KyPauseMenuHost.h"
#include "game/flow/KyGameParticles.h"
#include "game/flow/KyGameStateNames.h"
#include "game/flow/KyStartupGameStateDefs.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyTestSettingsMenu.h"
#include "game/online/KyGameRemoteData.h"

namespace
{
constexpr const char* kStartupLegalFile = "legal";
constexpr const char* kStartupRecommendClip = "legal.recommend";
constexpr const char* kStartupMovieClip = "legal.movie";
constexpr const char* kStartupLegalName = "legal";
constexpr int32_t kStartupLegalPlayMode = 2;
constexpr int32_t kStartupOverrideContext = 1;
constexpr int32_t kStartupBackgroundDepth = -100;
// The movie is cut short only once the menu pad has run this long, so a press
// held from the recommend screen does not skip it.
constexpr float kStartupSkipPadClock = 0.1f;
constexpr int32_t kStartupCentred = 2;
constexpr uint32_t kStartupRussian = 16;
constexpr uint32_t kStartupOwnerMode = 2;
// The id category of the level-modifier names, which the boss objectives share.
constexpr int32_t kStartupBossObjectiveCategory = 11;

// "fauxduvev" is loaded here, with the game, rather than with a level: the AI
// director's faux aliens may outlive the level that spawned them.
const char* const kStartupAnimations[] = {"load", "ui",  "bug_feedback", "duvev",        "fbi",       "fbi_units",
                                          "fauxduvev", "ui_playersetup", "hud", "reminder", "achievements", "shots",
                                          "robots",
                                          // the director's machines (hunters, inchworms and their
                                          // bolts, bombards), which it sends into any level
                                          "machines",
                                          // the mechanical bosses, which a show's last level may meet
                                          "bosses_mech", "ui_nodemap",
                                          // the guns' display clips, which the menus' item cells
                                          // draw out of a level as well (the player setup on the map)
                                          "pickups"};
constexpr const char* kStartupGuideAnimation = "ui_guide";
// The animation files above that the game cannot run without: the loading
// screen, the menus and cursor, the characters, the HUD and the shots. (The
// game runs on without the report form's file: only the form goes blank.)
const char* const kStartupRequiredAnimations[] = {"load",     "ui",  "duvev",        "fbi",  "fbi_units", "fauxduvev",
                                                  "reminder", "hud", "achievements", "shots"};
// Claimed in this order; the story and boss files are not loaded at start-up
// and are skipped until they are.
const char* const kStartupClaimed[] = {"load",
                                       "ui",
                                       "bug_feedback",
                                       "duvev",
                                       "fbi",
                                       "fbi_units",
                                       "fauxduvev",
                                       "fbi_story",
                                       "fbi_boss_installball",
                                       "fbi_boss_wasp",
                                       "fbi_boss_grandmother",
                                       "fbi_boss_bustletron",
                                       "fbi_boss_juiceman",
                                       "ui_playersetup",
                                       "hud",
                                       "reminder",
                                       "achievements",
                                       "shots",
                                       "robots",
                                       "machines",
                                       "bosses_mech",
                                       "ui_nodemap",
                                       "pickups"};

bool StartupQueue(KyAsyncResourceCreator::ResourceCreator* job, const char* name)
{
    if (job == nullptr)
        return false;
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    if (creator->QueueTask(creator->GetDefaultQueue(), job, name))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyStartupGameState::UpdateLoading", "Failed to queue the load of '%s'",
          name);
    return false;
}

bool StartupActionPressed(const KyMenuGamePad& pad, const char* action)
{
    const KyInputAction* found = pad.FindAction(KyHash::Compute(action));
    return found != nullptr && found->m_pressed;
}

void StartupCentre(KyMovieClipObject* clip)
{
    float width = 1280.0f, height = 720.0f;
    if (KyEngine* engine = KyEngine::GetInstance())
    {
        width = float(engine->GetGameViewWidth());
        height = float(engine->GetGameViewHeight());
    }
    clip->SetPosition(width * 0.5f, height * 0.5f);
}
}  // namespace

class KyStartupGameState::Background : public KyDisplayNodeObject
{
public:
    explicit Background(KyStartupGameState* state) : m_state(state) {}
    void Render(KyRenderer* renderer, KyRenderContext* context) override
    {
        KyMovieClipObject* clip = m_state != nullptr ? m_state->m_legalClip.Get() : nullptr;
        if (clip == nullptr || context == nullptr)
            return;
        context->PushCamera();
        clip->Render(renderer, context);
        context->PopCamera();
    }
    void Detach() { m_state = nullptr; }

private:
    KyStartupGameState* m_state;
};

const char* const* KyStartupGameState::GetClaimedAnimations(int32_t& count)
{
    count = int32_t(std::size(kStartupClaimed));
    return kStartupClaimed;
}

const char* const* KyStartupGameState::GetStartupAnimations(int32_t& count)
{
    count = int32_t(std::size(kStartupAnimations));
    return kStartupAnimations;
}

KyStartupGameState::KyStartupGameState(KyGameManager* game, KyGameUserManagerBase* users,
                                       KyGameSessionManagerBase* sessions, KyGamePreferencesManager* preferences)
    : m_game(game), m_users(users), m_sessions(sessions), m_preferences(preferences)
{
}

KyStartupGameState::~KyStartupGameState()
{
    ReleaseLegalScreens();
    delete m_recommendText;
    m_recommendText = nullptr;
    delete m_overrideLoader;
    m_overrideLoader = nullptr;
}

void KyStartupGameState::RenderFirstFrame(KyRenderer* renderer, float)
{
    KyFlashMovieClipMgr* clips = KyFlashMovieClipMgr::PeekInstance();
    if (clips == nullptr)
        return;
    if (clips->FindParser(kStartupLegalFile) == nullptr)
        clips->LoadAnimFile(KyGamePathUtils::GetAnimPath(kStartupLegalFile).CStr(), kStartupLegalFile);
    KyRenderContext* context = renderer != nullptr ? renderer->GetRenderContext() : nullptr;
    if (context == nullptr || !KyMovieClipHandle::IsExportedClip(kStartupRecommendClip))
        return;
    KyMovieClipHandle still;
    KyMovieClipHandle::NewMovieClip(still, kStartupRecommendClip);
    if (KyMovieClipObject* clip = still.Get())
    {
        StartupCentre(clip);
        context->PushCamera();
        clip->Render(renderer, context);
        context->PopCamera();
    }
    still.Release();
}

void KyStartupGameState::OnEnter(const char*)
{
    m_step = 0;
    m_legalState = kLegalIdle;
    m_settingsMenuTicks = 0;
    KyGameLayerManager* layers = m_game != nullptr ? m_game->GetLayerManager() : nullptr;
    if (m_background.Get() == nullptr && layers != nullptr)
    {
        m_background = new Background(this);
        layers->AddToLayer(KyGameLayerManager::kLayerMenu, m_background.Get(), kStartupBackgroundDepth);
    }
    // The window's first frame loaded the legal file: the state takes that
    // load over (released with the legal screens) and shows the same still,
    // so that the window never goes black before the legal screens start.
    KyFlashMovieClipMgr* clips = KyFlashMovieClipMgr::PeekInstance();
    if (!m_legalFileLoaded && clips != nullptr && clips->FindParser(kStartupLegalFile) != nullptr)
    {
        m_legalFileLoaded = true;
        ClaimAnimation(kStartupLegalFile);
        if (ShowLegalClip(kStartupRecommendClip))
            m_legalClip.Get()->Stop();
    }
}

void KyStartupGameState::Tick(float dt)
{
    UpdateLoading();
    UpdateLegalScreens(dt);
    CoverLastSteps();
}

void KyStartupGameState::CoverLastSteps()
{
    // The loading screen's own file is in from step 5 on; the steps up to 9
    // are the loads. Step 100 only registers the menus; the settings menu of
    // step 101 closes on its first tick unless a first start times the GPU:
    // a longer stay is covered too.
    const bool loadingFiles = m_step >= 5 && m_step <= 9;
    const bool settingsMenuStays = m_step == kStepWaitForSettingsMenu && m_settingsMenuTicks > 0;
    if (m_coverShown || m_legalState != kLegalFinished || !(loadingFiles || settingsMenuStays))
        return;
    if (KyGameLoadingScreen* loading = m_game != nullptr ? m_game->GetLoadingScreen() : nullptr)
        m_coverShown = !loading->IsShowing() && loading->Show(0);
}

// A first start's graphics timing shows how far it has come on the cover.
void KyStartupGameState::ShowSettingsMenuProgress(bool staying)
{
    KyGameLoadingScreen* loading = m_game != nullptr ? m_game->GetLoadingScreen() : nullptr;
    if (loading == nullptr)
        return;
    const auto* menu = staying ? dynamic_cast<const KyTestSettingsMenu*>(
                                     KyMenuManager::GetInstance()->FindRegisteredMenu(KyTestSettingsMenu::kMenuName))
                               : nullptr;
    loading->SetProgress(menu != nullptr ? menu->GetProgress() : -1.0f);
}

void KyStartupGameState::EndLastStepsCover()
{
    KyGameLoadingScreen* loading = m_game->GetLoadingScreen();
    const bool coverShown = m_coverShown;
    m_coverShown = false;
    if (loading == nullptr)
        return;
    if (m_game->ShouldStartMissionAtFrontEnd() && !m_game->ShouldQuitAtFrontEnd())
    {
        // Straight into a level: the cover stays up (or comes up now, as the
        // legal screens leave) over the wait for the seated player's profile
        // and the level's load; the level takes it over.
        if (!loading->IsShowing())
            loading->Show(0);
        return;
    }
    if (coverShown && loading->IsShowing())
        loading->UpdateTransition();
}

void KyStartupGameState::OnExit(const char*) { ReleaseLegalScreens(); }

void KyStartupGameState::OnDestroy() { ReleaseLegalScreens(); }

void KyStartupGameState::ReleaseLegalScreens()
{
    if (KyAudioManager* audio = KyAudioManager::PeekInstance())
    {
        audio->StopSound(m_logoSound);
        audio->StopSound(m_recommendSound);
    }
    m_logoSound = KySoundPlayHandle();
    m_recommendSound = KySoundPlayHandle();
    DetachRecommendText();
    if (!m_legalClip.IsEmpty())
        m_legalClip.Release();
    if (m_legalFileLoaded)
    {
        if (KyFlashMovieClipMgr* clips = KyFlashMovieClipMgr::PeekInstance())
            clips->UnloadAnimFile(kStartupLegalFile);
        m_legalFileLoaded = false;
    }
    m_legalState = kLegalIdle;
    if (m_background.Get() != nullptr)
    {
        m_background->Detach();
        if (KyGameLayerManager* layers = m_game != nullptr ? m_game->GetLayerManager() : nullptr)
            layers->RemoveFromLayer(KyGameLayerManager::kLayerMenu, m_background.Get());
        m_background = nullptr;
    }
}

bool KyStartupGameState::IsQueueIdle()
{
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    return !creator->IsQueueBusy(creator->GetDefaultQueue());
}

void KyStartupGameState::QueueAnimation(const char* name)
{
    StartupQueue(new (std::nothrow) KyFlashMovieClipMgr::ResourceCreator(), KyGamePathUtils::GetAnimPath(name).CStr());
}

void KyStartupGameState::ClaimAnimation(const char* name)
{
    KyFlashMovieClipMgr* clips = KyFlashMovieClipMgr::PeekInstance();
    if (clips != nullptr && clips->FindParser(name) != nullptr)
        clips->SetFileOwnerThread(name, PlatformThread::GetCurrentThreadId(), kStartupOwnerMode);
}

void KyStartupGameState::UpdateLoading()
{
    KyGameDesignData* design = m_game != nullptr ? m_game->GetDesignData() : nullptr;
    KyResourceManager* resources = KyResourceManager::PeekInstance();
    switch (m_step)
    {
    case 0:
        m_startSeconds = KyTimer::GetClock()->NowSeconds();
        delete m_overrideLoader;
        m_overrideLoader = new KyGameOverridePackageLoader(m_game != nullptr ? m_game->GetOverridePackageSession() : nullptr);
        m_overrideLoader->BeginActivateCachedOverridePackage(kStartupOverrideContext);
        if (KyGameRemoteData* remote = m_game != nullptr ? m_game->GetRemoteData() : nullptr)
            remote->Load();
        m_step = 1;
        return;
    case 1:
        if (m_overrideLoader != nullptr)
        {
            m_overrideLoader->Update(0.0f);
            if (!m_overrideLoader->IsDone())
                return;
        }
        delete m_overrideLoader;
        m_overrideLoader = nullptr;
        m_step = 2;
        return;
    case 2:
        if (!IsQueueIdle())
            return;
        if (!m_legalFileLoaded)
            QueueAnimation(kStartupLegalFile);
        m_legalFileLoaded = true;
        if (KyAudioManager::PeekInstance() != nullptr)
            KyStartupGameStateDefs::QueueAudioLibraryLoads();
        m_step = 3;
        return;
    case 3:
        if (!IsQueueIdle())
            return;
        if (!CheckRequiredAnimations(&kStartupLegalFile, 1))
            return;
        if (PlatformInputDeviceManager::PeekInstance() != nullptr)
            KyInputUtils::SetupKeyNames();
        ClaimAnimation(kStartupLegalFile);
        m_legalState = kLegalShowRecommend;
        KyStartupGameStateDefs::QueueScreenFontLoads();
        StartupQueue(new (std::nothrow) KyStartupGameStateDefs::LoadVideoLibrary(resources),
                     KyStartupGameStateDefs::kVideoLibraryFile);
        KyStartupGameStateDefs::QueuePaletteLibraryLoad();
        KyStartupGameStateDefs::QueueCameraSettingsLoad();
        if (KyRumbleManager::PeekInstance() != nullptr)
            KyStartupGameStateDefs::QueueRumbleEffectsLoad();
        for (const char* name : kStartupAnimations)
            QueueAnimation(name);
        // The guide's file, which lies in the menus' folder, holds the palette
        // swatch that the item cells draw for a worn palette: it stays loaded
        // with the game (the guide only adds its own reference).
        if (KyFlashMovieClipMgr* clips = KyFlashMovieClipMgr::PeekInstance())
            clips->LoadAnimFile(KyGamePathUtils::GetAnimPath("ui").CStr(), kStartupGuideAnimation);
        m_step = 4;
        return;
    case 4:
        if (!IsQueueIdle())
            return;
        if (!CheckRequiredAnimations(kStartupRequiredAnimations, int32_t(std::size(kStartupRequiredAnimations))))
            return;
        if (m_game != nullptr && m_game->IsStartupContentRequired() &&
            (KyScreenFontMgr::PeekInstance() == nullptr || KyScreenFontMgr::PeekInstance()->GetFontCount() == 0))
        {
            StopStartup("fonts\\gamefont.fnt");
            return;
        }
        for (const char* name : kStartupClaimed)
            ClaimAnimation(name);
        // The achievement popup plays a clip of the "achievements" file loaded above.
        if (KyAchievementManager* achievements = m_game != nullptr ? m_game->GetAchievementManager() : nullptr)
            achievements->CreateNotificationItem();
        if (KyGameLoadingScreen* loading = m_game != nullptr ? m_game->GetLoadingScreen() : nullptr)
            loading->CreateGlyphItem();
        if (KyMouseInputDevice* mouse = KyMouseInputDevice::PeekInstance())
            if (mouse->GetCursorMode() != 1)
            {
                mouse->SetSoftwareCursor("ui.win_cursor");
                // A software cursor hides the native one: without a clip to
                // draw in its place the player would have no cursor at all.
                if (mouse->GetCursorClip() == nullptr)
                {
                    KyLog(kLogWarning, g_logChannelDefault, "KyStartupGameState::Tick",
                          "No software cursor clip 'ui.win_cursor'; keeping the native cursor");
                    mouse->ClearSoftwareCursor();
                }
            }
        m_step = 5;
        return;
    case 5:
        if (design != nullptr)
            KyStartupGameStateDefs::QueueDesignLoads(KyStartupGameStateDefs::kDesignStepVocabularies, *design,
                                                     resources);
        m_step = 6;
        return;
    case 6:
        if (!IsQueueIdle())
            return;
        if (design != nullptr)
            KyStartupGameStateDefs::QueueDesignLoads(KyStartupGameStateDefs::kDesignStepLibraries, *design,
                                                     resources);
        KyStartupGameStateDefs::QueueSoundTrackLoad();
        if (KyGameParticles* particles = m_game != nullptr ? m_game->GetParticles() : nullptr)
            KyStartupGameStateDefs::QueueParticlesLoad(resources, particles->GetManager(),
                                                       "design\\global\\particles.xml");
        StartupQueue(new (std::nothrow) KyStartupGameStateDefs::Delay(m_startSeconds, kMinimumSeconds), "");
        m_step = 7;
        return;
    case 7:
    {
        if (!IsQueueIdle())
            return;
        KySmartPointer<KyEntityLibrary> library(new KyEntityLibrary(resources));
        KyGameEntityUtils::SetMenuEntityLibrary(library.Get());
        library->BeginLoad({KyStringFixed<64>("duvev")});
        m_step = 8;
        return;
    }
    case 8:
    {
        KyEntityLibrary* library = KyGameEntityUtils::GetMenuEntityLibrary();
        if (library != nullptr && library->IsLoading())
            return;
        if (design != nullptr)
            KyStartupGameStateDefs::QueueEntityVerifyData(*design, resources);
        m_step = 9;
        return;
    }
    case 9:
        if (!IsQueueIdle())
            return;
        ValidateAndRegisterModifierIds();
        RegisterBossObjectiveIds();
        m_step = kStepRegisterMenus;
        return;
    case kStepRegisterMenus:
        if (m_legalState != kLegalFinished)
            return;
        RegisterMenus();
        KyMenuManager::GetInstance()->PushMenu("TestSettingsMenu");
        m_settingsMenuTicks = 0;
        m_step = kStepWaitForSettingsMenu;
        return;
    case kStepWaitForSettingsMenu:
        if (KyMenuManager::GetInstance()->IsMenuActive("TestSettingsMenu"))
        {
            ++m_settingsMenuTicks;
            ShowSettingsMenuProgress(true);
            return;
        }
        ShowSettingsMenuProgress(false);
        KyLog(kLogStatus, g_logChannelStartup, "KyStartupGameState::UpdateLoading",
              "start-up done after %.1f s: entering %s", KyTimer::GetClock()->NowSeconds() - m_startSeconds,
              KyGameStateNames::kFrontEnd);
        if (m_game != nullptr)
        {
            EndLastStepsCover();
            m_game->ChangeGameState(KyGameStateNames::kFrontEnd);
        }
        m_step = kStepNone;
        return;
    default:
        return;
    }
}

bool KyStartupGameState::CheckRequiredAnimations(const char* const* names, int32_t count)
{
    if (m_game == nullptr || !m_game->IsStartupContentRequired())
        return true;
    KyFlashMovieClipMgr* clips = KyFlashMovieClipMgr::PeekInstance();
    for (int32_t i = 0; i < count; ++i)
    {
        // A file that failed to load stays registered, without its content.
        const KyFlashRuntimeParser* parser = clips != nullptr ? clips->FindParser(names[i]) : nullptr;
        if (parser == nullptr || !parser->IsLoaded())
        {
            StopStartup(KyGamePathUtils::GetAnimPath(names[i]).CStr());
            return false;
        }
    }
    return true;
}

void KyStartupGameState::StopStartup(const char* file)
{
    // Going on would only reach a front end with nothing to show.
    KyLog(kLogError, g_logChannelStartup, "KyStartupGameState::UpdateLoading",
          "the start-up stopped: the required file '%s' did not load", file);
    m_step = kStepNone;
    KyEngine::SetExitStatus(1);
    if (KyEngine* engine = KyEngine::GetInstance())
        engine->RequestQuit();
}

void KyStartupGameState::ValidateAndRegisterModifierIds()
{
    if (KyGameDesignData* design = m_game != nullptr ? m_game->GetDesignData() : nullptr)
    {
        design->ValidateAndRegisterModifierIds();
        design->FinishLoading();
    }
}

void KyStartupGameState::RegisterBossObjectiveIds()
{
    // The playlists' mini-boss and preview objectives travel as one-byte ids
    // of the level-modifier names' category, after the names already there.
    KyGameDesignData* design = m_game != nullptr ? m_game->GetDesignData() : nullptr;
    KyGameSessionIdRegistry* registry = design != nullptr ? design->GetIdRegistry() : nullptr;
    if (registry == nullptr)
        return;
    uint32_t next = registry->GetCount(kStartupBossObjectiveCategory) + 1;
    for (const auto& entry : design->GetLevelPlaylistLibrary()->GetPlaylists())
        for (const KyLevelPlaylistBossSettings& boss : entry.second->GetBossSettings())
            for (const KyStringFixed<64>* name : {&boss.miniBossObjective, &boss.previewObjective})
            {
                if (name->IsEmpty() || next > 255 ||
                    registry->IsStringRegistered(kStartupBossObjectiveCategory, name->CStr()))
                    continue;
                registry->RegisterU8Id(kStartupBossObjectiveCategory, uint8_t(next++), name->CStr());
            }
}

void KyStartupGameState::RegisterMenus()
{
    KyGameMenuServices services;
    services.m_game = m_game;
    services.m_flow = m_game;
    services.m_users = m_users;
    services.m_sessions = m_sessions;
    services.m_sessionLink = m_game != nullptr ? m_game->GetMenuSessionLink() : nullptr;
    services.m_menus = KyMenuManager::GetInstance();
    services.m_preferences = m_preferences;
    services.m_resources = KyResourceManager::PeekInstance();
    services.m_audio = KyAudioManager::PeekInstance();
    services.m_soundTracks = m_game != nullptr ? m_game->GetSoundTrackManager() : nullptr;
    if (KyGameDesignData* design = m_game != nullptr ? m_game->GetDesignData() : nullptr)
    {
        services.m_statModifiers = design->GetStatModifierDataManager();
        services.m_buffs = design->GetBuffLibrary();
        services.m_quirks = design->GetQuirksDataManager();
        services.m_relics = design->GetRelicLibrary();
        services.m_armory = design->GetArmoryLibrary();
    }
    services.m_pauseHost = KyGamePauseMenuHost::Get();
    services.m_leaderboards = m_game != nullptr ? m_game->GetLeaderboardManager() : nullptr;
    services.m_stringValidator = m_game != nullptr ? m_game->GetStringValidator() : nullptr;
    services.m_mainMenuHost = KyGameMainMenuHost::Get();
    IKyPlayerStagingHost::Install(KyGamePlayerStagingHost::Get());
    KyGameMenuUtils::RegisterAllMenus(services);
}

bool KyStartupGameState::ShowLegalClip(const char* name)
{
    DetachRecommendText();
    if (!m_legalClip.IsEmpty())
        m_legalClip.Release();
    if (!KyMovieClipHandle::IsExportedClip(name))
        return false;
    KyMovieClipHandle::NewMovieClip(m_legalClip, name);
    KyMovieClipObject* clip = m_legalClip.Get();
    if (clip == nullptr)
        return false;
    clip->AddTargetPath(kStartupLegalName);
    clip->SetPlayMode(kStartupLegalPlayMode);
    clip->Play();
    StartupCentre(clip);
    return true;
}

bool KyStartupGameState::ShowLegalMovie()
{
    if (!ShowLegalClip(kStartupMovieClip))
        return false;
    if (KyAudioManager* audio = KyAudioManager::PeekInstance())
    {
        audio->StopSound(m_logoSound);
        m_logoSound = audio->PlaySnd("sound_legal_logo");
    }
    m_legalState = kLegalMoviePlaying;
    return true;
}

void KyStartupGameState::ConfigureRecommendText()
{
    if (m_recommendText == nullptr)
        m_recommendText = new KyMultiLineScreenFontRenderDelegate(2);
    m_recommendText->SetLineText(0, "ksiWeRecommendAController1", true);
    m_recommendText->SetLineText(1, "ksiWeRecommendAController2", true);
    m_recommendText->SetStyle(0, 255u, 1.8322830f, kStartupCentred, 0xFFFFFFFFu, 0.22f);
    // Scaled to 0.65 about the anchor, then moved up by 30. The weight w stays
    // 1: glyph corners are transformed without a divide by w, so a scaled w
    // would scale the anchor's own position and pull the text off-centre.
    Math::KyMatrix44 scale;
    scale.MakeDiagonal(0.65f, 0.65f, 0.65f, 1.0f);
    Math::KyMatrix44 move;
    move.MakeTranslation(0.0f, -30.0f, 0.0f);
    Math::KyMatrix44 transform;
    move.Multiply(transform, scale);
    m_recommendText->SetTransform(transform);
    // The Asian fonts and the Cyrillic one set their lines closer than their own height.
    const uint32_t language = KyLocalizationUtils::GetLanguageId();
    if (KyLocalizationUtils::IsAsianLanguage(language))
        m_recommendText->SetLineHeight(68.0f);
    else if (language == kStartupRussian)
        m_recommendText->SetLineHeight(80.0f);
    else
        m_recommendText->SetLineHeight(-1.0f);
}

void KyStartupGameState::UpdateRecommendTextTarget()
{
    KyMovieClipObject* clip = m_legalClip.Get();
    if (m_recommendText == nullptr || clip == nullptr)
        return;
    // The shipped recommend screen carries no text of its own, so the lines
    // are drawn in every language.
    KyMovieClipRef anchor = clip->GetChildByPath("clip.recommendtext");
    if (anchor.IsValid() && m_recommendText->GetOwnerClip() == nullptr)
        m_recommendText->SetTarget(anchor.GetClip());
    else if (!anchor.IsValid() && m_recommendText->GetOwnerClip() != nullptr)
        m_recommendText->SetTarget(nullptr);
}

void KyStartupGameState::DetachRecommendText()
{
    if (m_recommendText != nullptr && m_recommendText->GetOwnerClip() != nullptr)
        m_recommendText->SetTarget(nullptr);
}

void KyStartupGameState::UpdateLegalScreens(float dt)
{
    // Until the legal screens start, the first screen's still (if any) stays as it is.
    if (m_legalState == kLegalIdle)
        return;
    // The recommend screen starts afresh over the still.
    if (m_legalClip.IsEmpty() || m_legalState == kLegalShowRecommend)
    {
        if (m_legalState == kLegalShowRecommend)
        {
            if (ShowLegalClip(kStartupRecommendClip))
            {
                if (KyAudioManager* audio = KyAudioManager::PeekInstance())
                {
                    audio->StopSound(m_recommendSound);
                    m_recommendSound = audio->PlaySnd("sound_legal_recommend");
                }
                m_legalState = kLegalRecommendPlaying;
                ConfigureRecommendText();
            }
            else if (!KyMovieClipHandle::IsExportedClip(kStartupMovieClip))
            {
                // Neither screen is in the animation file (a file that did not
                // load): nothing would ever show, so start-up goes on.
                KyLog(kLogError, g_logChannelDefault, "KyStartupGameState::UpdateLegalScreens",
                      "The legal screens '%s' and '%s' are missing; skipping them", kStartupRecommendClip,
                      kStartupMovieClip);
                m_legalState = kLegalFinished;
            }
        }
        else if (m_legalState == kLegalShowMovie)
        {
            if (!ShowLegalMovie())
            {
                // Without the logo movie the legal screens are over.
                KyLog(kLogError, g_logChannelDefault, "KyStartupGameState::UpdateLegalScreens",
                      "The legal screen '%s' is missing; skipping it", kStartupMovieClip);
                m_legalState = kLegalFinished;
            }
        }
    }
    KyMovieClipObject* clip = m_legalClip.Get();
    if (clip == nullptr || m_legalState == kLegalFinished)
        return;
    if (m_legalState == kLegalRecommendPlaying)
        UpdateRecommendTextTarget();
    clip->Tick(dt);
    // The screen has finished when its "clip" child reaches its last frame;
    // a screen without that child finishes at its own last frame.
    KyMovieClipRef child = clip->GetChildByName("clip");
    bool finished = false;
    if (child.IsValid())
    {
        finished = child.GetCurrentFrame() >= child.GetTotalFrames();
        if (finished)
            child.Stop();
    }
    else
    {
        finished = clip->GetCurrentFrame() >= clip->GetFrameCount();
    }
    if (finished)
    {
        clip->Stop();
        if (m_legalState != kLegalRecommendPlaying)
            m_legalState = kLegalFinished;
        else if (!ShowLegalMovie())
            m_legalState = kLegalShowMovie;
        return;
    }
    if (m_legalState == kLegalMoviePlaying)
    {
        KyMenuManager* menus = KyMenuManager::PeekInstance();
        if (menus != nullptr)
        {
            const KyMenuGamePad& pad = menus->GetSharedPad();
            if (pad.GetClock() > kStartupSkipPadClock &&
                (StartupActionPressed(pad, "MenuSelect") || StartupActionPressed(pad, "MenuStart")))
                m_legalState = kLegalFinished;
        }
    }
}
