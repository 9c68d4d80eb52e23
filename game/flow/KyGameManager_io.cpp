// The game manager's game users, input, audio and video: the session services
// the preferences and the pause agreement use, rumble, the Steam Input
// actions, the audio low-pass, the video's subtitles, the soundtracks, the
// key names and the optional LED controller.
#include <cctype>
#include <cstring>
#include <string>

#include "engine/anim/KyParticleManager.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizedText.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySmartPointer.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputDispatcher.h"
#include "engine/input/KyInputUtils.h"
#include "engine/input/KyLEDController.h"
#include "engine/input/KyRumbleManager.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/media/KyAudioManager.h"
#include "engine/media/KySoundTrackManager.h"
#include "engine/media/KySubtitleManager.h"
#include "engine/media/KyVideoManager.h"
#include "engine/media/PlatformVideo.h"
#include "engine/render/KyRenderContext.h"
#include "game/flow/KyGameFlow_local.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/KyVxaPaletteLibrary.h"
#include "engine/ui/KyMenuManager.h"
#include "game/online/KyReadyTimerServices.h"
#include "game/online/KyStringValidatorServices.h"
#include "game/profile/KyGameUserProfileUtils.h"
#include "game/profile/KyGameUserProfileManager.h"
#include "game/profile/KyGameUserProfileMonitor.h"
#include "game/profile/KyProfileSessionHooks.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameplayQueries.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/components/KyGameLoadingScreen.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/online/KyGoreMessage.h"
#include "game/flow/KyGameManager.h"
#include "game/mission/chat/KyTextChat.h"
#include "engine/input/PlatformMouseInputDevice.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityMessage.h"
#include "game/online/PlatformUser.h"
#include "game/online/KyGameUser.h"
#include "net/IKyNet.h"
#include "engine/ui/KyMenuBase.h"
#include "game/flow/KyGameErrorHandler.h"
#include "game/menus/KyNotificationMenu.h"
#include "game/flow/KyGameParticles.h"
#include "game/flow/KyGameStateNames.h"
#include "engine/core/KyMenuNetRelay.h"
#include "game/online/KyGameSessionManager.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "game/profile/KyGameJoinProfiles.h"
#include "game/flow/KyGameJoinMonitorHost.h"
#include "game/online/KyGameRichPresenceManager.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/online/KyGameUserManager.h"
#include "game/services/KyLeaderboardManager.h"
#include "game/online/KyNetworkPauseSync.h"
#include "net/KyNetConfig.h"
#include "platform/input/PlatformSteamInput.h"
#include "platform/online/PlatformOnline.h"

namespace
{
// The queue the network layer's background jobs run on.
constexpr const char* kNetworkQueue = "KyNetworkResourceCreatorQueue";
// The music channel, muffled by a low-pass filter while the game asks for it.
constexpr int32_t kMusicChannel = 1;

// Key display names come from the language table once it is loaded; a key
// without an entry shows as itself.
const char* KeyNameText(const char* key)
{
    const char* text = KyGetLocalizedText(key);
    return text != nullptr ? text : key;
}

const char* LocaliseSubtitle(void*, const char* key)
{
    return KyGetLocalizedText(key);
}

// One pass of a subtitle line in the screen fonts, centred on its anchor; the
// outline pass draws with the outline text effect.
void DrawSubtitleText(void*, KyRenderer* renderer, KyRenderContext* context, const KySubtitleTextDraw& draw)
{
    KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
    if (fonts == nullptr || context == nullptr || draw.m_text == nullptr)
        return;
    constexpr int32_t kCentred = 2;
    // Popped only when it went on: a full stack keeps the entries of the code around.
    const bool outlinePushed = draw.m_outline && context->PushTextEffect(KyTextEffect{0x00000000u, 0.3f});
    fonts->DrawFontTextUtf8(renderer, context, draw.m_anchor.x, draw.m_anchor.y, draw.m_scale, draw.m_scale,
                            draw.m_font, draw.m_color, draw.m_text, kCentred);
    if (outlinePushed)
        context->PopTextEffect();
}


// The game's answers to the gameplay code's questions while no other code
// gives them: the play mode is the build mode; no gameplay camera exists yet
// (the camera coordinator comes with the mission cameras).
class KyGameManagerGameplayQueries : public KyGameplayQueries
{
public:
    uint32_t GetPlayMode() const override { return uint32_t(KyGameManager::GetBuildMode()); }
    bool IsGamePaused() const override
    {
        const KyGameManager* game = KyGameManager::PeekInstance();
        return game != nullptr && game->IsGamePaused();
    }
    bool IsLoadingScreenShowing() const override
    {
        const KyGameManager* game = KyGameManager::PeekInstance();
        return game != nullptr && game->GetLoadingScreen() != nullptr && game->GetLoadingScreen()->IsShowing();
    }
    Math::KyVector3 ProjectToScreen(const Math::KyVector3& world) const override
    {
        Math::KyVector3 screen;
        KyGameEntityUtils::ProjectToScreen(screen, world);
        return screen;
    }
};
KyGameManagerGameplayQueries g_gameManagerGameplayQueries;
// The session manager's hooks: profiles go to the profile code, error
// requests (the lost network connection, type 4) to the game's error handler.
class KyGameManagerSessionHooks : public KyProfileSessionHooks
{
public:
    void RequestError(int32_t requestKind, int32_t argument) override
    {
        const KyGameManager* game = KyGameManager::PeekInstance();
        KyGameErrorHandler* errors = game != nullptr ? game->GetErrorHandler() : nullptr;
        if (errors == nullptr)
        {
            KyProfileSessionHooks::RequestError(requestKind, argument);
            return;
        }
        errors->RequestError(KyGameErrorHandler::MakeRequest(requestKind, argument));
    }
    // The game session became ready: a banner says so.
    void ShowNotification(int32_t stringId) override
    {
        const KyGameManager* game = KyGameManager::PeekInstance();
        KyNotificationQueue* queue = game != nullptr ? game->GetNotificationQueue() : nullptr;
        if (queue == nullptr || stringId != KyGameSessionManager::kNoticeSessionReady)
        {
            KyProfileSessionHooks::ShowNotification(stringId);
            return;
        }
        KyNotificationRecord record;
        record.SetGameSessionReady();
        queue->Push(record);
    }
};
KyGameManagerSessionHooks g_gameProfileSessionHooks;
KyGameNodeMapFigures g_gameNodeMapFigures;

// The menus that are no real menu: the three roots and the video.
bool KyGameManagerIsRealMenu(const KyMenuBase* menu)
{
    if (menu == nullptr || menu->GetName() == nullptr)
        return false;
    for (const char* name : {"EmptyLowMenu", "EmptyMediumMenu", "EmptyHighMenu", "VideoMenu"})
        if (std::strcmp(menu->GetName(), name) == 0)
            return false;
    return true;
}

IKyNetPlayer* KyGameManagerNetPlayerOf(KyGameUserBase* user)
{
    auto* gameUser = dynamic_cast<KyGameUser*>(user);
    return gameUser != nullptr ? gameUser->GetNetworkPlayer() : nullptr;
}

// The subtitle display mode of the shared preferences (0 none, 1 subtitles,
// 2 subtitles and closed captions).
int32_t SubtitleModeOf(const KyGamePreferences& preferences) { return int32_t(preferences.m_subtitles); }
}  // namespace

// The LED controller and the entity that hands it the messages "FlashScreen",
// "InformTradeshowDuvevPalette" and "ClearStickLED".
class KyGameLEDLink
{
public:
    explicit KyGameLEDLink(KyGamePreferencesManager* preferences)
    {
        m_controller.SetPortNameSource(
            [preferences]() { return preferences->GetSystemPreferences().m_ledControllerSerialPort; });
        m_receiver = new KyEntityMessageReceiver<KyGameLEDLink>(this);
        uint32_t count = 0;
        const uint32_t* ids = KyLEDController::GetMessageIds(count);
        for (uint32_t i = 0; i < count; ++i)
            m_receiver->Subscribe(ids[i]);
    }
    ~KyGameLEDLink()
    {
        uint32_t count = 0;
        const uint32_t* ids = KyLEDController::GetMessageIds(count);
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            for (uint32_t i = 0; i < count; ++i)
                entities->UnSubscribeToMsg(m_receiver->GetHandle(), ids[i]);
        }
        m_receiver->SetOwner(nullptr);
        if (m_receiver->IsAlive() && KyEntityMgr::PeekInstance() != nullptr)
            m_receiver->Destroy();
    }
    KyGameLEDLink(const KyGameLEDLink&) = delete;
    KyGameLEDLink& operator=(const KyGameLEDLink&) = delete;

    int32_t HandleMessage(KyEntityMessage& message)
    {
        // The trade-show palette arrives as a pointer to the character's palette handle.
        const KyPaletteHandle* palette = message.GetPointerArgument<KyPaletteHandle>();
        const KyVxaPaletteKey key = palette != nullptr ? KyVxaPaletteKey(palette->groupHash, palette->paletteHash)
                                                       : KyVxaPaletteKey();
        return m_controller.HandleMessage(message.GetId(), palette != nullptr ? &key : nullptr);
    }

    KyLEDController m_controller;
    KySmartPointer<KyEntityMessageReceiver<KyGameLEDLink>> m_receiver;
};

KyLEDController* KyGameManager::GetLEDController() const { return m_led != nullptr ? &m_led->m_controller : nullptr; }

void KyGameManager::InitializeGameUsers()
{
    KyGameServices& services = KyGameServices::Get();
    if (services.m_userManager == nullptr)
    {
        m_ownedGameUsers = new KyGameUserManager();
        services.m_userManager = m_ownedGameUsers;
    }
    m_gameUsers = services.m_userManager;
    // Four local users with their pads, four remote ones without.
    m_gameUsers->CreateUsers(KyGameUserManagerBase::kMaxUsers, &KyGameManager::CreateGameUser);
    KyLog(kLogStatus, g_logChannelStartup, "KyGameManager::Initialize", "created %d local and %d remote game users",
          m_gameUsers->GetCreatedUserCount(), m_gameUsers->GetCreatedUserCount());
    // The session manager over the users; one made elsewhere (a test's) is used as it is.
    if (services.m_sessionManager == nullptr)
    {
        // The metrics manager is handed over once the design data exists.
        m_ownedSessionManager = new KyGameSessionManager(m_gameUsers, nullptr);
        // The network system needs the online platform; without it the game plays offline.
        if (PlatformOnline::IsInitialised() && !m_ownedSessionManager->Initialize())
            KyLog(kLogError, g_logChannelStartup, "KyGameManager::Initialize", "no network system: offline only");
        services.m_sessionManager = m_ownedSessionManager;
        // Profiles asked for and received by peers go to the profile code.
        m_ownedSessionManager->SetHooks(&g_gameProfileSessionHooks);
    }
    SetNodeMapFigures(&g_gameNodeMapFigures);
    m_sessionManager = services.m_sessionManager;
    m_sessionManager->SetPlayModeSource(&KyGameManager::PlayModeOf, this);
    // Answers installed elsewhere (a test's) are kept.
    if (services.m_gameplayQueries == nullptr)
        services.m_gameplayQueries = &g_gameManagerGameplayQueries;
    m_preferences->SetManagers(m_sessionManager);
    if (services.m_preferences == nullptr)
        services.m_preferences = m_preferences;
    KyMenuNetRelay::SetSessionLink(m_sessionManager);
    KyMenuNetRelay::SetUserManager(m_gameUsers);
    if (auto* seats = dynamic_cast<KyGameUserManager*>(m_gameUsers))
    {
        // Profiles are saved on the way out, so a change made just before
        // quitting reaches storage.
        m_profiles = new KyGameUserProfileManager(seats, m_preferences, nullptr, this);
        m_profiles->EnableFinishAtShutdown();
        m_profileMonitor = new KyGameUserProfileMonitor(seats, m_profiles, m_preferences, this,
                                                        KyGameServices::Get().m_gameplayQueries);
        KyRenderer* renderer = KyEngine::GetInstance() != nullptr ? KyEngine::GetInstance()->GetRenderer() : nullptr;
        m_textChat = new KyTextChat(m_sessionManager, m_preferences, seats, renderer);
        // Labels received with other players' profiles, and chat lines, are
        // filtered before they are shown.
        m_stringValidator = new KyStringValidator();
        m_textChat->SetStringValidator(m_stringValidator);
        m_filterJobs = new KyStringFilterJobs();
        m_stringValidator->SetFilterJobs(m_filterJobs);
        m_gameStringValidator = new KyGameStringValidator(m_stringValidator);
        m_labelProfiles = new KyGameUserLabelProfiles();
        seats->SetUserLabelServices(m_gameStringValidator, m_labelProfiles);
    }
    if (auto* seats = dynamic_cast<KyGameUserManager*>(m_gameUsers))
    {
        m_joinMonitor = new KyGameUserJoinMonitor(this, seats, m_sessionManager, m_preferences,
                                                  KyMenuManager::PeekInstance(), nullptr);
        m_joinProfiles = new KyGameJoinProfiles(m_profiles, seats);
        m_joinMonitor->SetProfiles(m_joinProfiles);
        m_joinHost = new KyGameJoinMonitorHost(this);
        m_joinMonitor->SetHost(m_joinHost);
        m_joinMonitor->GetInputVetoEvent().Add(&KyGameManager::CanJoinMonitorTakeInput, this);
        // The menus' ready timers count a local player who is still joining.
        KyReadyTimerServices::InstallJoinState(m_joinMonitor);
    }
    // The web service's leaderboards (keys 1, 2 and 3) and the rich presence.
    m_leaderboards = new KyLeaderboardManager();
    m_leaderboards->RegisterLeaderboard("levelscore0", 0);
    m_leaderboards->RegisterLeaderboard("leveltime", 1);
    m_leaderboards->RegisterLeaderboard("score24h", 2);
    m_richPresence = new KyGameRichPresenceManager(dynamic_cast<KyGameUserManager*>(m_gameUsers), m_sessionManager);
}

void KyGameManager::CanJoinMonitorTakeInput(void* self, bool* allow)
{
    (void)self;
    *allow = true;
    const KyMenuManager* menus = KyMenuManager::PeekInstance();
    if (menus == nullptr)
        return;
    for (const char* name : {"PauseMenu", "PromptMenu", "TextInputMenu", "OnlinePopupMenu", "AcceptGameInvite"})
    {
        if (menus->IsMenuOnTop(name))
        {
            *allow = false;
            return;
        }
    }
}

namespace
{
// Deletes a service this manager made, and unpublishes it when it is still the one published.
template <class Service>
void KyGameManagerReleaseOwned(Service*& owned, Service*& published)
{
    if (owned == nullptr)
        return;
    if (published == owned)
        published = nullptr;
    delete owned;
    owned = nullptr;
}
}  // namespace

int32_t KyGameManager::PlayModeOf(const void*) { return GetBuildMode(); }

void KyGameManager::ShutdownGameUsers()
{
    delete m_richPresence;
    m_richPresence = nullptr;
    if (m_leaderboards != nullptr)
        for (const char* board : {"levelscore0", "leveltime", "score24h"})
            m_leaderboards->UnregisterLeaderboard(m_leaderboards->FindLeaderboard(board));
    if (m_leaderboards != nullptr)
        m_leaderboards->Shutdown();
    delete m_leaderboards;
    m_leaderboards = nullptr;
    if (KyReadyTimerServices::GetJoinState() == m_joinMonitor)
        KyReadyTimerServices::InstallJoinState(nullptr);
    delete m_joinMonitor;
    m_joinMonitor = nullptr;
    delete m_joinProfiles;
    m_joinProfiles = nullptr;
    delete m_joinHost;
    m_joinHost = nullptr;
    if (auto* seats = dynamic_cast<KyGameUserManager*>(m_gameUsers))
        seats->SetUserLabelServices(nullptr, nullptr);
    // The chat cancels its validation requests as it goes.
    delete m_textChat;
    m_textChat = nullptr;
    if (m_stringValidator != nullptr)
        m_stringValidator->Shutdown();
    delete m_gameStringValidator;
    m_gameStringValidator = nullptr;
    delete m_labelProfiles;
    m_labelProfiles = nullptr;
    delete m_stringValidator;
    m_stringValidator = nullptr;
    delete m_filterJobs;
    m_filterJobs = nullptr;
    if (m_profileMonitor != nullptr)
        m_profileMonitor->WaitForSaves();
    delete m_profileMonitor;
    m_profileMonitor = nullptr;
    if (m_profiles != nullptr)
        m_profiles->FinishPendingOperations();
    delete m_profiles;
    m_profiles = nullptr;
    if (m_preferences != nullptr)
        m_preferences->SetManagers(nullptr);
    KyMenuNetRelay::SetSessionLink(nullptr);
    KyMenuNetRelay::SetUserManager(nullptr);
    if (m_sessionManager != nullptr)
        m_sessionManager->SetPlayModeSource(nullptr, nullptr);
    KyGameServices& services = KyGameServices::Get();
    if (services.m_gameplayQueries == &g_gameManagerGameplayQueries)
        services.m_gameplayQueries = nullptr;
    if (services.m_preferences == m_preferences)
        services.m_preferences = nullptr;
    if (m_ownedSessionManager != nullptr && services.m_sessionManager == m_ownedSessionManager)
        services.m_sessionManager = nullptr;
    if (GetNodeMapFigures() == &g_gameNodeMapFigures)
        SetNodeMapFigures(nullptr);
    delete m_ownedSessionManager;
    m_ownedSessionManager = nullptr;
    m_sessionManager = nullptr;
    if (auto* seats = dynamic_cast<KyGameUserManager*>(m_gameUsers))
        seats->DestroyMissionStatsHandler();
    if (m_gameUsers != nullptr)
        m_gameUsers->ReleaseUsers();
    KyGameManagerReleaseOwned(m_ownedGameUsers, services.m_userManager);
    m_gameUsers = nullptr;
}

void KyGameManager::InitializeInputAndMedia()
{
    ParseCommandLineSwitches(KyEngine::GetCommandLine());
    if (KyRumbleManager* rumble = KyRumbleManager::PeekInstance())
    {
        rumble->SetUserManager(m_gameUsers);
        rumble->SetRumbleAllowed(&KyGameManager::IsRumbleAllowed);
    }
    // The Steam controllers' manager lives inside the input device manager and
    // takes actions only once it has Steam Input, which it looks for when made.
    if (PlatformInputDeviceManager::PeekInstance() != nullptr && PlatformSteamInput::Get() != nullptr)
        DefineSteamInputActionsCallback();
    m_networkPauseSync = new KyNetworkPauseSync(m_sessionManager, m_gameUsers);
    if (KyAudioManager* audio = KyAudioManager::PeekInstance())
        audio->AddChannelLowPass(kMusicChannel);

    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    if (!creator->HasQueue(KyHash(kNetworkQueue)))
        creator->RegisterQueue(KyHash(kNetworkQueue));

    m_subtitles = new KySubtitleManager();
    m_subtitles->SetTextDrawer(nullptr, &DrawSubtitleText);
    m_subtitles->SetLocaliser(nullptr, &LocaliseSubtitle);
    m_subtitles->SetDisplayMode(SubtitleModeOf(m_preferences->GetSharedPreferences()));
    m_preferences->GetSharedPreferencesChangedEvents().Add(&KyGameManager::OnSharedPreferencesChanged, this);
    if (KyVideoManager* video = KyVideoManager::PeekInstance())
    {
        KyEngine* engine = KyEngine::GetInstance();
        video->AttachToRenderer(engine != nullptr ? engine->GetRenderer() : nullptr);
        video->SetSubtitleManager(m_subtitles);
    }
    m_soundTracks = new KySoundTrackManager(m_preferences);

    // Key display names come from the language table (the start-up state
    // builds them once its loads are done).
    KyInputUtils::SetTextLookup(&KeyNameText);

    if (m_ledEnabled)
        m_led = new KyGameLEDLink(m_preferences);
}

bool KyGameManager::IsChatInputActive() const { return m_textChat != nullptr && m_textChat->IsInputActive(); }

void KyGameManager::TickInputAndMedia(float dt)
{
    if (KyVideoManager* video = KyVideoManager::PeekInstance())
        video->SetVolume(m_preferences->GetSystemPreferences().m_masterVolume *
                         m_preferences->GetSharedPreferences().m_videoVolume);
    if (m_subtitles != nullptr)
        m_subtitles->Tick(dt);
    if (m_networkPauseSync != nullptr)
        m_networkPauseSync->Tick(dt, IsPaused() || IsGameStateInStack(KyGameStateNames::kPause));
    if (m_led != nullptr)
        m_led->m_controller.Update(dt);
    if (m_gameUsers != nullptr)
        m_gameUsers->Update(dt);
    if (m_errorHandler != nullptr)
        m_errorHandler->Tick(dt);
    if (m_joinMonitor != nullptr)
        m_joinMonitor->Tick(dt);
    if (m_stringValidator != nullptr)
        m_stringValidator->Update();
    if (m_profiles != nullptr)
        m_profiles->Update(dt);
    if (m_profileMonitor != nullptr)
    {
        m_profileMonitor->Update(dt);
        ShowSaveFailures();
    }
    if (m_notifications != nullptr)
        m_notifications->Tick(dt);
    // Runs the network system, which delivers its notifications from here.
    if (m_sessionManager != nullptr)
        m_sessionManager->Update(dt);
    if (m_leaderboards != nullptr)
        m_leaderboards->Update(dt);
    if (m_richPresence != nullptr)
        m_richPresence->Update(dt);
}

void KyGameManager::ShutdownInputAndMedia()
{
    // Every initialisation makes the pause tracker; nothing to undo without it.
    if (m_networkPauseSync == nullptr)
        return;
    delete m_led;
    m_led = nullptr;
    KyInputUtils::SetTextLookup(nullptr);
    // Start-up and subtitle jobs complete into the managers below.
    if (m_soundTracks != nullptr || m_subtitles != nullptr)
    {
        KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance();
        if (creator != nullptr && creator->IsQueueBusy(creator->GetDefaultQueue()))
            creator->WaitUntilIdle();
    }
    delete m_soundTracks;
    m_soundTracks = nullptr;
    if (m_subtitles != nullptr)
    {
        if (KyVideoManager* video = KyVideoManager::PeekInstance())
        {
            video->SetSubtitleManager(nullptr);
            video->AttachToRenderer(nullptr);
        }
        m_preferences->GetSharedPreferencesChangedEvents().Remove(&KyGameManager::OnSharedPreferencesChanged, this);
        delete m_subtitles;
        m_subtitles = nullptr;
    }
    delete m_networkPauseSync;
    m_networkPauseSync = nullptr;
    // The gesture receivers' dispatcher, made on first use, goes with the game.
    KyInputDispatcher::DestroyInstance();
    if (m_gameUsers != nullptr)
    {
        if (KyRumbleManager* rumble = KyRumbleManager::PeekInstance())
        {
            rumble->SetUserManager(nullptr);
            rumble->SetRumbleAllowed(nullptr);
        }
    }
}

// The subtitle mode and the particles' gore follow the shared preferences; a
// changed gore choice is also told to the entities that hold gore (the decal
// utility shows or hides its gore decals).
void KyGameManager::OnSharedPreferencesChanged(void* self, const KyGamePreferences* shared)
{
    KyGameManager* game = static_cast<KyGameManager*>(self);
    if (shared == nullptr)
        return;
    if (game->m_subtitles != nullptr)
        game->m_subtitles->SetDisplayMode(SubtitleModeOf(*shared));
    if (game->m_particles != nullptr)
        game->m_particles->GetManager()->SetGoreEnabled(shared->m_gore != 0);
    if (game->m_preferences != nullptr && game->m_preferences->HasGoreChanged())
        KyGoreMessage::InformChangedGoreEnabled(shared->m_gore != 0);
}

KyGameUserBase* KyGameManager::CreateGameUser(bool withPads) { return KyGameUserManager::CreateUser(withPads); }

void KyGameManager::ParseCommandLineSwitches(const char* commandLine)
{
    if (commandLine == nullptr)
        return;
    std::string word;
    for (const char* c = commandLine;; ++c)
    {
        if (*c == '\0' || *c == ' ')
        {
            if (word == "-led")
                m_ledEnabled = true;
            word.clear();
            if (*c == '\0')
                break;
            continue;
        }
        word += char(std::tolower(static_cast<unsigned char>(*c)));
    }
}

const KyGamePreferences* KyGameManager::GetUserPreferencesOrDefault(const KyGameUserBase* user)
{
    KyGameManager* game = PeekInstance();
    KyGamePreferencesManager* preferences = game != nullptr ? game->m_preferences : nullptr;
    if (preferences == nullptr)
        return nullptr;
    // The profile carries no preferences of its own yet: the user's record,
    // else the default record.
    const KyGamePreferences* record = nullptr;
    uint64_t id = 0;
    if (user != nullptr && game->m_sessionManager != nullptr && game->m_sessionManager->GetPlatformUserId(user, id))
        record = preferences->GetUserPreferences(id);
    return record != nullptr ? record : &preferences->GetFallbackPreferences();
}

bool KyGameManager::IsRumbleAllowed(const KyGameUserBase* user)
{
    const KyGamePreferences* record = GetUserPreferencesOrDefault(user);
    return record != nullptr && record->m_controls.m_rumble != 0;
}

void KyGameManager::DefineSteamInputActionsCallback() { KyInputUtils::DefineSteamInputActions(); }

// --- Mouse cursor --------------------------------------------------------------

void KyGameManager::UpdateMouseCursor()
{
    PlatformInputDeviceManager* input = PlatformInputDeviceManager::PeekInstance();
    KyMouseInputDevice* mouse = input != nullptr ? input->GetMouse() : nullptr;
    if (mouse == nullptr)
        return;
    bool shown = false;
    int32_t mode = KyMouseInputDevice::kClipFree;
    if (!IsTopGameState(KyGameStateNames::kStartup))
    {
        KyMenuManager* menus = KyMenuManager::PeekInstance();
        const bool realMenu = menus != nullptr && KyGameManagerIsRealMenu(menus->GetTopMenu());
        const bool lock = m_preferences != nullptr && m_preferences->GetSharedPreferences().m_lockCursorToWindow != 0;
        if (realMenu || !IsTopGameState(KyGameStateNames::kRunMission))
        {
            shown = true;
            mode = lock && IsEngineFullScreen() ? KyMouseInputDevice::kClipConfined : KyMouseInputDevice::kClipFree;
        }
        else
        {
            mode = lock ? KyMouseInputDevice::kClipConfined : KyMouseInputDevice::kClipFree;
        }
    }
    // Both go to the window thread: only changes are sent.
    if (mouse->IsCursorEnabled() != shown)
        mouse->SetCursorEnabled(shown);
    if (mouse->GetCursorMode() != mode)
        mouse->SetCursorClipMode(mode);
}

// --- Players joining and leaving the session ---

// A player's leaving is heard from the session's leaving notice: by its
// later "left" notice the user has already let go of its network player,
// whose name the banner shows.
void KyGameManager::SubscribeSessionNotices(bool on)
{
    if (m_sessionManager == nullptr)
        return;
    if (on)
    {
        m_sessionManager->GetPlayerJoinedList().Add(&KyGameManager::OnPlayerJoinedEvent, this);
        m_sessionManager->GetPlayerLeavingList().Add(&KyGameManager::OnPlayerLeftEvent, this);
    }
    else
    {
        m_sessionManager->GetPlayerJoinedList().Remove(&KyGameManager::OnPlayerJoinedEvent, this);
        m_sessionManager->GetPlayerLeavingList().Remove(&KyGameManager::OnPlayerLeftEvent, this);
    }
}

void KyGameManager::OnPlayerJoinedEvent(void* self, KyGameUserBase* user)
{
    static_cast<KyGameManager*>(self)->OnSessionPlayerJoined(user);
}

void KyGameManager::OnPlayerLeftEvent(void* self, KyGameUserBase* user)
{
    static_cast<KyGameManager*>(self)->OnSessionPlayerLeft(user);
}

void KyGameManager::ShowSaveFailures()
{
    for (const int32_t index : m_profileMonitor->TakeSaveFailureNotices())
    {
        if (m_notifications == nullptr)
            continue;
        auto* users = dynamic_cast<KyGameUserManager*>(m_gameUsers);
        KyGameUser* user = users != nullptr ? users->FindActiveGameUser(index) : nullptr;
        char name[64] = "";
        if (user == nullptr || !users->GetUserName(user, name, sizeof(name)))
            name[0] = '\0';
        KyNotificationRecord record;
        record.SetSaveFailed(name);
        m_notifications->Push(record);
    }
}

void KyGameManager::OnSessionPlayerJoined(KyGameUserBase* user)
{
    if (m_notifications == nullptr || m_sessionManager == nullptr)
        return;
    IKyNetPlayer* player = KyGameManagerNetPlayerOf(user);
    if (player == nullptr || player->IsLocal())
        return;
    IKyNet* net = m_sessionManager->GetNetworkSystem();
    const uint32_t state = net != nullptr ? net->GetState() : 0;
    if (state == 7 || state == 4 || state == 2)
    {
        KyNotificationRecord record;
        record.SetPlayerJoined(player->GetName());
        m_notifications->Push(record);
    }
}

void KyGameManager::OnSessionPlayerLeft(KyGameUserBase* user)
{
    if (m_notifications == nullptr)
        return;
    IKyNetPlayer* player = KyGameManagerNetPlayerOf(user);
    if (player == nullptr || player->IsLocal())
        return;
    IKyNet* net = m_sessionManager != nullptr ? m_sessionManager->GetNetworkSystem() : nullptr;
    const uint32_t state = net != nullptr ? net->GetState() : 0;
    if (state != 0 && state != 9)
    {
        KyNotificationRecord record;
        record.SetPlayerLeft(player->GetName());
        m_notifications->Push(record);
    }
}

void KyGameManager::OnUserPreferencesSet(void* self, uint64_t platformUserId, const KyGamePreferences* record)
{
    auto* game = static_cast<KyGameManager*>(self);
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (record == nullptr || entities == nullptr || game->m_gameUsers == nullptr || game->m_sessionManager == nullptr)
        return;
    static constexpr uint32_t kMsgGlowIgnoresZoom = KyHash::Compute("InformChangeGlowIgnoresZoom ");
    for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        auto* user = dynamic_cast<KyGameUser*>(game->m_gameUsers->GetLocalUser(i));
        const PlatformUser* platform = user != nullptr ? user->GetPlatformUser() : nullptr;
        uint64_t id = 0;
        if (platform == nullptr || platform->IsGuest() || !game->m_sessionManager->GetPlatformUserId(user, id) ||
            id != platformUserId)
            continue;
        KyEntityMessage message(kMsgGlowIgnoresZoom);
        message.SetArgument(i);
        message.SetResult(record->m_glowIgnoresZoom != 0);
        entities->SendMsgToSubscribers(message);
    }
}
