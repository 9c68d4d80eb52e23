/*
 * Runs the game manager through start-up, ticks and shutdown without a display and checks what it
 * connects: sound, rumble, video, sessions, preferences, pause, leaderboards and user pads. The
 * fixture writes a tiny content set to a temporary folder and brings up the engine services on it;
 * a test then calls OnInit, plays the start-up loads if it needs loaded data, ticks, and shuts
 * down. Most state sits in process-wide singletons and in the KyGameServices pointers, so every
 * fixture test depends on the teardown putting them back. The command line test and the shipped
 * media test work without the fixture, and the latter does its own set-up and clean-up.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyDuvevGamePad.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/KyInputDispatcher.h"
#include "engine/input/KyLEDController.h"
#include "engine/input/KyMenuGamePad.h"
#include "engine/input/KyRumbleManager.h"
#include "engine/input/PlatformKeyboardInputDevice.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/online/KyGameUserMissionStatsMessageHandler.h"
#include "game/online/PlatformUserManager.h"
#include "engine/media/KyAudioLibrary.h"
#include "engine/media/KyAudioManager.h"
#include "engine/media/KySoundTrackManager.h"
#include "engine/media/KySubtitleManager.h"
#include "engine/media/KyVideoManager.h"
#include "engine/media/PlatformVideo.h"
#include "engine/render/KyNullRenderContext.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/KyGamePreferencesManager.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/core/KyMenuNetRelay.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameplayQueries.h"
#include "game/data/KyAiDirectorSettings.h"
#include "game/flow/KyGameErrorHandler.h"
#include "game/flow/KyGameManager.h"
#include "game/mission/chat/KyTextChat.h"
#include "game/online/KyGameRichPresenceManager.h"
#include "game/online/KyGameRichPresenceUtils.h"
#include "game/online/KyGameSessionManager.h"
#include "game/services/KyLeaderboardManager.h"
#include "game/online/KyGameUser.h"
#include "game/online/IKyJoinMonitorHost.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "engine/ui/KyMenuManager.h"
#include "game/online/IKyUserLabelValidation.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/PlatformUser.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyNetworkPauseSync.h"
#include "platform/online/PlatformOnline.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/engine/resource/KyResourceTestSupport.h"
#include "tools/KySoundWriter.h"
#include "tests/game/flow/KyGameStartTestSupport.h"

namespace
{
// A pad that records the rumble it is sent.
class RecordingPad : public KyInputDevice
{
public:
    // The base class reads device state through m_data, which here points into this same object,
    // so the pad has to stay where it was built while anyone uses it.
    RecordingPad() { m_data = &m_state; }
    // Polling changes nothing, so the pad's state stays as constructed and the test sees only the
    // rumble sent to it.
    void Poll(bool) override {}
    void SetRumble(const KyRumbleRequest& request) override { m_requests.push_back(request); }
    KyGamePadInputDeviceData m_state;
    std::vector<KyRumbleRequest> m_requests;
};

// A network session that records what is broadcast.
class RecordingSession : public KyGameSessionManagerBase
{
public:
    bool IsNetworkSessionActive() const override { return m_networkSessionActive; }
    // Off by default; the pause test turns it on so that the game behaves as if other machines
    // were connected.
    bool m_networkSessionActive = false;
    bool BroadcastMessage(IKyNetPlayer*, const void* message, uint32_t) override
    {
        // The length comes from the message's own header and the size argument is ignored. The
        // bytes are copied, so a test can compare them after the sender's buffer is gone.
        const auto* bytes = static_cast<const uint8_t*>(message);
        m_sent.emplace_back(bytes, bytes + KyGameSessionMessageDefs::ReadSize(bytes));
        return true;
    }
    std::vector<std::vector<uint8_t>> m_sent;
};

// The game's start-up with the engine's input, audio and video managers in
// place, headless, on a small content set of its own.
class GameManagerIOTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both points hold the motors at 1, so the effect has full strength at whatever moment
        // between 0 and 1 a test samples it.
        m_data.Write("design/global/rumble.xml",
                     std::string("<rumble><effect name=\"buzz\">"
                                 "<point><time>0</time><slow>1</slow><fast>1</fast></point>"
                                 "<point><time>1</time><slow>1</slow><fast>1</fast></point>"
                                 "</effect></rumble>"));
        m_data.Write("music/a.wav", KySoundWriter::MakeWav(KySoundWriter::Constant(48000, 16384), 48000));
        m_data.Write("design/audio/highlevelsounds.xml", std::string("<soundgroups/>"));
        // The label m1 ties four files together: this entry maps it to a.wav, the bank and the
        // soundtrack refer to it by label, and the tests request it by the same name. Renaming it
        // means changing all of them.
        m_data.Write("design/audio/audio.xml",
                     std::string("<audio><sound label=\"m1\" filename=\"a.wav\" music=\"true\"/></audio>"));
        m_data.Write("design/audio/soundbank.xml",
                     std::string("<audio><soundbank name=\"hits\"><sound label=\"m1\"/></soundbank></audio>"));
        m_data.Write("design/audio/soundtrack.xml",
                     std::string("<soundtrack><music type=\"gameplay\" name=\"default\"><track value=\"m1\"/>"
                                 "</music></soundtrack>"));
        // The intro file itself is never written to the folder, so tests can check that the list
        // was read but cannot play the video.
        m_data.Write("design/video/video.xml",
                     std::string("<videos><video id=\"intro\" filename=\"video\\intro.bk2\"/>"
                                 "<video id=\"logo\" binklogo=\"true\"/></videos>"));
        // Comes last because installing the resources scans the folder; a file written afterwards
        // is not seen until Restore and Install are run again.
        StartEngineServices(m_data.Path());
    }
    // Undoes the set-up for the next test, whether the test shut the game down itself or stopped
    // early at a failed assertion.
    void TearDown() override
    {
        KyGameManager::SetBuildMode(0);  // the build mode is the program's
        // PeekInstance asks whether a game exists without making one. OnShutdown leaves the
        // instance alive but uninitialised, so the second check keeps a test that already shut
        // down from doing it twice.
        if (KyGameManager::PeekInstance() != nullptr && KyGameManager::GetInstance()->IsInitialized())
            Shutdown();
        // The game goes before the managers it used, so nothing of it is left holding them when
        // they are destroyed.
        KyGameManager::DestroyInstance();
        KyEntityMgr::DestroyInstance();
        KyAudioLibrary::DestroyInstance();
        PlatformInputDeviceManager::DestroyInstance();
        KyVideoManager::DestroyInstance();
        KyAudioManager::DestroyInstance();
        KyRumbleManager::DestroyInstance();
        // One test publishes a session that lives on its own stack, and that object is gone by
        // now. Another test requires this pointer to be null before its OnInit.
        KyGameServices::Get().m_sessionManager = nullptr;
        m_start.Restore();
        // The LED test sets a command line that later games would otherwise read at their start.
        KyEngine::SetCommandLine("");
    }
    // What the engine makes before the game starts.
    void StartEngineServices(const std::string& data)
    {
        // The resources have to be installed first, since what follows may look for its data
        // through them.
        m_start.Install(data);
        // An audio library left by an earlier test would still hold that test's sounds; the
        // start-up makes a new one.
        KyAudioLibrary::DestroyInstance();
        ASSERT_TRUE(KyAudioManager::GetInstance()->Initialize(false));
        ASSERT_TRUE(KyVideoManager::GetInstance()->Initialize(nullptr));
        KyRumbleManager::GetInstance();
        PlatformInputDeviceManager::GetInstance();
        // Dropped for the same reason: subscriptions from an earlier game must not receive this
        // game's messages.
        KyEntityMgr::DestroyInstance();
    }
    void Drain() { m_start.Drain(); }
    void Shutdown()
    {
        // The fake clock is in force for this one call and ends with the function, so it does not
        // affect ticks made by the test.
        KyScopedFakeClock clock;
        KyGameManager::OnShutdown();
    }
    KyGameManager* Game() { return KyGameManager::GetInstance(); }

    // Members are destroyed in reverse order: the start-up resources go first, then the folder
    // they read from, and the log capture last, so it covers the lifetime of both.
    KyResourceLogCapture m_log;
    KyTempFolder m_data;
    KyGameStartResources m_start;
};

TEST_F(GameManagerIOTest, StartUpLoadsSoundRumbleAndMusicAndNamesTheKeys)
{
    // OnInit only begins the start-up. The loads run afterwards, so the checks on sounds, effects
    // and playlists below need both calls.
    KyGameManager::OnInit();
    ASSERT_TRUE(m_start.RunStartUpLoads());

    KyAudioLibrary* library = KyAudioLibrary::PeekInstance();
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->HasBank("hits")) << "the banks come after the sounds they name";
    EXPECT_FALSE(KyIsNoSound(KyAudioManager::GetInstance()->RequestMusicById("m1")));
    EXPECT_NE(KyRumbleManager::GetInstance()->FindEffect("buzz"), nullptr);
    ASSERT_NE(Game()->GetSoundTrackManager(), nullptr);
    const KySoundTrackGameplay* playlist = Game()->GetSoundTrackManager()->FindGameplayPlaylist("default");
    ASSERT_NE(playlist, nullptr);
    // A track whose sound is unknown would be missing from the play order, so a size of 1 shows
    // that m1 was already registered when the soundtrack was read.
    EXPECT_EQ(playlist->m_playOrder.size(), 1u) << "the soundtrack loads after the music it names";

    PlatformInputDeviceManager* input = PlatformInputDeviceManager::GetInstance();
    // The two keys cover both ways of naming: 0x41 gives its letter, while 0x20 goes through a
    // language lookup that finds nothing here and returns the lookup key.
    EXPECT_STREQ(input->GetKeyName(0x41).CStr(), "A");
    EXPECT_STREQ(input->GetKeyName(0x20).CStr(), "ksiSpaceKey") << "no language entry: the key itself";

    EXPECT_TRUE(m_start.m_creator->HasQueue(KyHash("KyNetworkResourceCreatorQueue")));
    EXPECT_TRUE(KyAudioManager::GetInstance()->SetChannelLowPassCutoff(1, 500.0f)) << "the music has its low-pass";
    // Channel 2 is the counterexample: the same call fails there, so the success on channel 1 is
    // not just a call that accepts every channel.
    EXPECT_FALSE(KyAudioManager::GetInstance()->SetChannelLowPassCutoff(2, 500.0f));
}

TEST_F(GameManagerIOTest, TheGameMakesPublishesAndEndsItsSessionManager)
{
    // Without the online platform the session manager plays offline.
    ASSERT_EQ(KyGameServices::Get().m_sessionManager, nullptr);
    KyGameManager::OnInit();
    // The same object has to be reachable by three routes: from the game, from the services and
    // from the menu relay. Code that uses one route would otherwise miss changes made through
    // another.
    KyGameSessionManagerBase* session = Game()->GetSessionManager();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(KyGameServices::Get().m_sessionManager, session);
    EXPECT_EQ(KyMenuNetRelay::GetSessionLink(), session);
    EXPECT_EQ(KyMenuNetRelay::GetUserManager(), Game()->GetGameUserManager());
    EXPECT_EQ(session->GetUserManager(), Game()->GetGameUserManager());
    auto* users = dynamic_cast<KyGameUserManager*>(Game()->GetGameUserManager());
    ASSERT_NE(users, nullptr);
    ASSERT_NE(users->GetMissionStatsHandler(), nullptr);
    EXPECT_TRUE(users->GetMissionStatsHandler()->IsStarted());
    EXPECT_EQ(users->GetMissionStatsHandler()->GetUserManager(), users);
    EXPECT_FALSE(session->IsInitialized());
    // The join monitor reaches the menus, which are made after the users.
    ASSERT_NE(Game()->GetJoinMonitor(), nullptr);
    EXPECT_NE(Game()->GetJoinMonitor()->GetMenuManager(), nullptr);
    EXPECT_EQ(Game()->GetJoinMonitor()->GetMenuManager(), KyMenuManager::PeekInstance());
    EXPECT_NE(Game()->GetJoinMonitor()->GetProfiles(), nullptr) << "joins load profiles through the profile manager";
    // The monitor sees the loading screen only through this host interface, so its answer is
    // compared with the real loading screen's state.
    IKyJoinMonitorHost* host = Game()->GetJoinMonitor()->GetHost();
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->HasLoadingScreen());
    EXPECT_EQ(host->IsLoadingScreenShowing(), Game()->GetLoadingScreen()->IsShowing());
    KyGameManager::SetBuildMode(1);
    EXPECT_EQ(session->GetPlayMode(), 1u) << "the preferences see the game's play mode";
    // The gameplay code (the AI director's costs, the profile saves) sees it too.
    ASSERT_NE(KyGameServices::Get().m_gameplayQueries, nullptr);
    EXPECT_EQ(KyGameServices::Get().m_gameplayQueries->GetPlayMode(), 1u);
    // The category holds two costs and picks one by the play mode it reads through the gameplay
    // queries: 9 in mode 1 and 4 in mode 0. It is never told about the change directly.
    KyAiEnemyCategory enemy;
    enemy.performancerequired = 4;
    enemy.tradeshowperformancerequired = 9;
    EXPECT_EQ(enemy.GetPerformanceRequired(), 9);
    KyGameManager::SetBuildMode(0);
    EXPECT_EQ(enemy.GetPerformanceRequired(), 4);
    // One tick with a session that was never initialised shows that offline play runs through the
    // same update.
    KyGameManager::OnTick(1.0f / 60.0f);
    KyGameManager::OnShutdown();
    // The published pointers must be cleared at shutdown, because the objects they point to end
    // with the game.
    EXPECT_EQ(KyGameServices::Get().m_gameplayQueries, nullptr);
    EXPECT_EQ(Game()->GetSessionManager(), nullptr);
    EXPECT_EQ(KyGameServices::Get().m_sessionManager, nullptr);
    EXPECT_EQ(KyMenuNetRelay::GetSessionLink(), nullptr);

    // With it, the network system is made and runs with the game.
    char folder[] = "/tmp/ky_game_session_XXXXXX";
    // mkdtemp replaces the six X characters in place, so the name must be a writable array, and
    // afterwards it holds the real folder.
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_TRUE(PlatformOnline::Init(folder));
    // The same game instance is started a second time after its shutdown. The platform has to be
    // up before this call, as that decides whether the session gets a network system.
    KyGameManager::OnInit();
    ASSERT_NE(Game()->GetSessionManager(), nullptr);
    EXPECT_TRUE(Game()->GetSessionManager()->IsInitialized());
    EXPECT_NE(Game()->GetSessionManager()->GetNetworkSystem(), nullptr);
    // Any value other than 0 would do here; the tick has to consume it and leave 0 behind.
    Game()->GetSessionManager()->SetPendingNetworkError(12);
    KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_EQ(Game()->GetSessionManager()->GetPendingNetworkError(), 0) << "the game's tick updates the session";
    EXPECT_EQ(Game()->GetSessionManager()->GetSessionStatus(), 0) << "idle until a session is made";
    KyGameManager::OnShutdown();
    // The platform closes after the game that uses it, and its folder is removed once neither
    // needs it.
    PlatformOnline::Shutdown();
    std::filesystem::remove_all(folder);
}

TEST_F(GameManagerIOTest, ALostNetworkConnectionReachesTheErrorHandlerAsType4)
{
    KyGameManager::OnInit();
    // The game returns the base type, so the cast also confirms that the concrete session manager
    // was made.
    auto* session = dynamic_cast<KyGameSessionManager*>(Game()->GetSessionManager());
    ASSERT_NE(session, nullptr);
    ASSERT_NE(Game()->GetErrorHandler(), nullptr);
    EXPECT_FALSE(Game()->GetErrorHandler()->IsErrorActive());
    // Error 10 (no usable connection) is the one network error shown here.
    session->SetPendingNetworkError(10);
    // Shows the pending error set just above. It travels from the session to the game's error
    // handler, which turns network error 10 into its own type 4 and pauses the game.
    session->DisplayNetworkError();
    EXPECT_TRUE(Game()->GetErrorHandler()->IsErrorActive());
    EXPECT_EQ(Game()->GetErrorHandler()->GetCurrentError(), 4);
    EXPECT_TRUE(Game()->IsGamePaused()) << "an error shows with the game paused";
    KyGameManager::OnShutdown();
}

TEST_F(GameManagerIOTest, TheGameRegistersItsLeaderboardsAndTicksTheRichPresence)
{
    KyGameManager::OnInit();
    KyLeaderboardManager* leaderboards = Game()->GetLeaderboardManager();
    ASSERT_NE(leaderboards, nullptr);
    // The ids follow the order of registration starting at 1, so inserting a leaderboard before
    // these would shift them.
    EXPECT_EQ(leaderboards->FindLeaderboard("levelscore0"), 1u);
    EXPECT_EQ(leaderboards->FindLeaderboard("leveltime"), 2u);
    EXPECT_EQ(leaderboards->FindLeaderboard("score24h"), 3u);
    KyGameRichPresenceManager* presence = Game()->GetRichPresenceManager();
    ASSERT_NE(presence, nullptr);
    // A static call with no reference to the game, so the situation read back shows that it
    // reached this game's own manager.
    KyGameRichPresenceUtils::SetSituationForScreen("NodeMapMenu");
    EXPECT_EQ(presence->GetSituation(), KyGameRichPresenceManager::kSituationNodeMap);
    // Ticked with the game: the first refresh clears the change.
    for (int frame = 0; frame < 70; ++frame)
        KyGameManager::OnTick(1.0f / 60.0f);
    // 70 ticks of 1/60 s are about 1.17 s of game time, enough for the first refresh to have run.
    EXPECT_FALSE(presence->IsDirty());
    KyGameManager::OnShutdown();
    EXPECT_EQ(Game()->GetLeaderboardManager(), nullptr);
    EXPECT_EQ(Game()->GetRichPresenceManager(), nullptr);
}

TEST_F(GameManagerIOTest, RumbleReachesTheGameUsersPadsWhileTheirSettingAllowsIt)
{
    KyGameManager::OnInit();
    // The loads are needed here because the buzz effect comes from the rumble file.
    ASSERT_TRUE(m_start.RunStartUpLoads());
    KyGameUserManagerBase* users = Game()->GetGameUserManager();
    ASSERT_NE(users, nullptr);
    EXPECT_EQ(KyGameServices::Get().m_userManager, users);
    // The first local seat, bound to a person who plays with the pad.
    auto* seats = dynamic_cast<KyGameUserManager*>(users);
    ASSERT_NE(seats, nullptr);
    KyGameUser* user = seats->GetLocalGameUserIncludingOnHold(0);
    // The pad and the person live on this test's stack while the seat keeps referring to them,
    // hence the detach before the shutdown below.
    RecordingPad pad;
    PlatformUser person;
    person.AddInputDevice(&pad);
    seats->AssignPlatformUser(&person, user);

    KyRumbleManager* rumble = KyRumbleManager::GetInstance();
    rumble->Update(0.0f);
    rumble->PlayEffectForUser(0, "buzz");
    // At 0.1 s the effect is still inside its 0 to 1 span with both motors at 1, so the request is
    // well above the 0.5 checked below.
    rumble->Update(0.1f);
    ASSERT_FALSE(pad.m_requests.empty()) << "the rumble manager knows the game's users";
    EXPECT_GT(pad.m_requests.back().m_slow, 0.5f) << "the default preferences allow rumble";

    // No profile was loaded for this user, so the fallback record decides whether rumble is
    // allowed.
    Game()->GetPreferencesManager()->GetFallbackPreferences().m_controls.m_rumble = 0;
    EXPECT_FALSE(KyGameManager::IsRumbleAllowed(user));
    rumble->Update(0.1f);
    // The manager must send an explicit zero when rumble is turned off; a pad that simply got no
    // more requests would keep its last strength.
    EXPECT_EQ(pad.m_requests.back().m_slow, 0.0f);

    user->DetachPlatformUser();
    Shutdown();
    EXPECT_EQ(KyGameServices::Get().m_userManager, nullptr);
    EXPECT_FALSE(KyGameManager::IsRumbleAllowed(nullptr)) << "no preferences after the game";
}

TEST_F(GameManagerIOTest, ThePreferencesAndThePauseAgreementReachTheSession)
{
    RecordingSession session;
    session.m_networkSessionActive = true;
    // Set before OnInit, because the game keeps a session manager that is already published
    // instead of making its own. The pause messages below therefore arrive at the recorder.
    KyGameServices::Get().m_sessionManager = &session;
    KyGameManager::OnInit();
    KyGamePreferencesManager* preferences = Game()->GetPreferencesManager();

    // Play mode 1 routes every user to the single record: only with the game as its host.
    KyGameManager::SetBuildMode(1);
    // No user 42 exists. In mode 1 the lookup still yields the shared single record, and in mode 0
    // it yields null, so the mode alone makes the difference.
    EXPECT_EQ(preferences->GetUserPreferences(42), &preferences->GetSingleUserPreferences());
    KyGameManager::SetBuildMode(0);
    EXPECT_EQ(preferences->GetUserPreferences(42), nullptr);

    ASSERT_NE(Game()->GetNetworkPauseSync(), nullptr);
    KyGameManager::OnTick(1.0f / 60.0f);
    // A tick without a change of the pause state sends nothing; only a transition is broadcast.
    EXPECT_TRUE(session.m_sent.empty());
    Game()->SetPauseReason(0x4, true);
    KyGameManager::OnTick(1.0f / 60.0f);
    uint8_t paused[KyNetworkPauseSync::kPauseMessageSize];
    // The expected bytes come from the same writer the game uses, so the test checks which message
    // is sent and when, without repeating its layout.
    KyNetworkPauseSync::WriteMessage(paused, true);
    ASSERT_EQ(session.m_sent.size(), 1u) << "a pause is told to the other machines";
    EXPECT_EQ(session.m_sent[0], std::vector<uint8_t>(std::begin(paused), std::end(paused)));
    Game()->SetPauseReason(0x4, false);
    KyGameManager::OnTick(1.0f / 60.0f);
    uint8_t running[KyNetworkPauseSync::kPauseMessageSize];
    KyNetworkPauseSync::WriteMessage(running, false);
    // One message per transition: the pause made the first and its release the second, with no
    // repeats in between.
    ASSERT_EQ(session.m_sent.size(), 2u);
    EXPECT_EQ(session.m_sent[1], std::vector<uint8_t>(std::begin(running), std::end(running)));

    Shutdown();
    EXPECT_EQ(Game()->GetNetworkPauseSync(), nullptr);
    // The preferences manager was obtained before the shutdown and is still usable after it. In
    // mode 1 the lookup now fails, since nobody is left to report the play mode.
    KyGameManager::SetBuildMode(1);
    EXPECT_EQ(preferences->GetUserPreferences(42), nullptr) << "the host is withdrawn at shutdown";
}

TEST_F(GameManagerIOTest, TheVideoShowsTheGamesSubtitlesAtTheVolumeOfThePreferences)
{
    KyGameManager::OnInit();
    ASSERT_TRUE(m_start.RunStartUpLoads());
    EXPECT_TRUE(KyVideoManager::GetInstance()->HasVideo("intro")) << "the design data's video list reaches the video";
    EXPECT_TRUE(KyVideoManager::GetInstance()->HasVideo("logo"));
    KySubtitleManager* subtitles = Game()->GetSubtitleManager();
    ASSERT_NE(subtitles, nullptr);
    PlatformVideo* video = KyVideoManager::GetInstance()->GetPlatformVideo();
    EXPECT_EQ(video->GetSubtitleManager(), subtitles);

    KyGamePreferencesManager* preferences = Game()->GetPreferencesManager();
    // The two volumes multiply: 0.5 master times 0.5 video gives the 0.25 expected after the tick.
    // Neither value reaches the video until the game ticks.
    preferences->GetSystemPreferences().m_masterVolume = 0.5f;
    preferences->GetSharedPreferences().m_videoVolume = 0.5f;
    KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(video->GetVolume(), 0.25f);

    KyGamePreferences shared;
    shared.m_subtitles = KyGamePreferences::kSubtitlesClosedCaptions;
    // The event is raised by hand with a separate record, so the subtitles must take their mode
    // from the record passed along and not from the stored preferences.
    preferences->GetSharedPreferencesChangedEvents().Invoke(&shared);
    EXPECT_EQ(subtitles->GetDisplayMode(), 2);
    shared.m_subtitles = KyGamePreferences::kSubtitlesNone;
    preferences->GetSharedPreferencesChangedEvents().Invoke(&shared);
    EXPECT_EQ(subtitles->GetDisplayMode(), 0);

    // The outline pass pops its text effect only when the push went on: a full
    // stack keeps the entries of the code around the subtitles.
    KySubtitleManager::TextDrawer drawer = subtitles->GetTextDrawer();
    ASSERT_NE(drawer, nullptr);
    // Remembered so that the font manager is destroyed at the end only if this test made it.
    const bool hadFonts = KyScreenFontMgr::PeekInstance() != nullptr;
    KyScreenFontMgr::GetInstance();
    KyNullRenderContext context;
    // Starts at 1 because the base entry already takes one place: the loop's pushes fill the rest
    // of the stack and each must succeed. The next push, made by the drawer, finds no room.
    for (int level = 1; level < KyRenderContext::kTextEffectStackSize; ++level)
        ASSERT_TRUE(context.PushTextEffect(KyTextEffect{uint32_t(level), float(level)}));
    const KyTextEffect top = context.GetTextEffect();
    KySubtitleTextDraw draw;
    draw.m_text = "line";
    draw.m_outline = true;
    // Were the drawer to pop after its failed push, the top would drop to the entry one level
    // below, and both colour and width would differ from the saved ones.
    drawer(nullptr, nullptr, &context, draw);
    EXPECT_EQ(context.GetTextEffect().m_outlineColor, top.m_outlineColor);
    EXPECT_FLOAT_EQ(context.GetTextEffect().m_outlineWidth, top.m_outlineWidth);
    if (!hadFonts)
        KyScreenFontMgr::DestroyInstance();

    // Made here on purpose, so that its absence after the shutdown shows that the shutdown
    // destroyed it.
    KyInputDispatcher::GetInstance();
    Shutdown();
    EXPECT_EQ(video->GetSubtitleManager(), nullptr);
    EXPECT_EQ(Game()->GetSubtitleManager(), nullptr);
    EXPECT_EQ(Game()->GetSoundTrackManager(), nullptr);
    EXPECT_EQ(KyInputDispatcher::PeekInstance(), nullptr);
}

TEST_F(GameManagerIOTest, GameUsersGetTheMenuAndGameplayPadsWhenAsked)
{
    KyGameManager::OnInit();
    KyGameUserBase* user = Game()->CreateGameUser(true);
    KyBaseGamePad* menu = user->FindGamePad("menu");
    KyBaseGamePad* gameplay = user->FindGamePad("DuvevGamePad");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(gameplay, nullptr);
    EXPECT_EQ(menu->GetType(), KyMenuGamePad::GetStaticType());
    EXPECT_EQ(gameplay->GetType(), KyDuvevGamePad::GetStaticType());
    // The caller owns a user made by CreateGameUser and has to delete it, with or without pads.
    delete user;

    KyGameUserBase* bare = Game()->CreateGameUser(false);
    EXPECT_EQ(bare->FindGamePad("menu"), nullptr);
    EXPECT_EQ(bare->FindGamePad("DuvevGamePad"), nullptr);
    delete bare;
}

TEST_F(GameManagerIOTest, TheCachedOverridePackageIsActivatedAtStartUpAndTheLoaderThenGoes)
{
    KyGameManager::OnInit();
    // A single tick gets the start-up to step 1 but not past it, as the activation has not yet
    // reported its end.
    KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_EQ(KyGameStartResources::StartupStep(), 1) << "the start-up waits for the activation";
    // Without a storage manager the activation ends at once with no package.
    EXPECT_TRUE(m_start.RunTicksUntil([] { return KyGameStartResources::StartupStep() >= 2; }, 20));
    const auto* session = dynamic_cast<const KyGameSessionManager*>(Game()->GetSessionManager());
    ASSERT_NE(session, nullptr) << "the game makes the game's session manager";
    EXPECT_EQ(session->GetOverridePackageId(), 0u);
}

TEST(GameManagerCommandLineTest, TheLEDSwitchIsOneWordInAnyCase)
{
    struct Case
    {
        const char* commandLine;
        bool led;
    };
    // The switch must stand as a whole word: -ledx has an extra letter, --led an extra dash, and
    // x-led does not begin with the dash. Case, position and extra spaces make no difference.
    const Case cases[] = {
        {"kygame -led", true},   {"kygame -LeD --headless", true}, {"-led", true},
        {"kygame -ledx", false}, {"kygame --led", false},          {"kygame x-led", false},
        {"", false},             {"kygame  -led ", true},
    };
    for (const Case& c : cases)
    {
        // A new game for each case, so a switch found in one line cannot carry over to the next.
        // Parsing needs no OnInit.
        KyGameManager game;
        game.ParseCommandLineSwitches(c.commandLine);
        EXPECT_EQ(game.IsLEDEnabled(), c.led) << c.commandLine;
    }
}

TEST_F(GameManagerIOTest, WithTheLEDSwitchTheControllerRunsAndHearsItsMessages)
{
    KyGameManager::OnInit();
    EXPECT_EQ(Game()->GetLEDController(), nullptr) << "no switch, no controller";
    Shutdown();
    // The first game ran without the switch; destroying it and the entity manager lets the second
    // half start from nothing.
    KyGameManager::DestroyInstance();
    KyEntityMgr::DestroyInstance();

    // Has to be set before OnInit, which reads the command line and decides there whether to make
    // the controller.
    KyEngine::SetCommandLine("kygame --headless -LED");
    KyGameManager::OnInit();
    KyLEDController* led = Game()->GetLEDController();
    ASSERT_NE(led, nullptr);
    // Names a port that does not exist in the temporary folder, so the controller runs with its
    // port closed and the commands stay in the queue for the check below.
    Game()->GetPreferencesManager()->GetSystemPreferences().m_ledControllerSerialPort = m_data.Path("no_port").c_str();
    KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_FALSE(led->IsPortOpen());

    KyEntityMessage flash(KyHash("FlashScreen"));
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(flash);
    bool flashQueued = false;
    // The whole queue is searched because other commands may have been queued before the flash.
    for (const KyLEDController::Command& command : led->GetQueue())
        flashQueued = flashQueued || command.m_kind == KyLEDController::kCommandScreenFlash;
    EXPECT_TRUE(flashQueued) << "the controller hears the entity messages";

    Shutdown();
    EXPECT_EQ(Game()->GetLEDController(), nullptr);
}

// The game's own content set loads its sound, rumble and music files cleanly.
TEST(GameManagerShippedMediaTest, TheShippedMediaFilesLoadWithoutErrors)
{
    // Capturing starts before the resources are installed, so complaints from every later step are
    // kept.
    KyResourceLogCapture log;
    KyGameStartResources start;
    start.Install(KyGameStartResources::ShippedData());
    KyAudioLibrary::DestroyInstance();
    ASSERT_TRUE(KyAudioManager::GetInstance()->Initialize(false));
    KyRumbleManager::GetInstance();
    KyEntityMgr::DestroyInstance();

    KyGameManager::OnInit();
    ASSERT_TRUE(start.RunStartUpLoads());
    EXPECT_NE(KyRumbleManager::GetInstance()->FindEffect("playerdamage"), nullptr);
    for (const auto& line : log.m_lines)
    {
        // rfind with position 0 can match only at the very start, which makes it a prefix test: a
        // name that merely contains KyRumbleXMLParser further along does not count. Messages from
        // other systems are ignored.
        const bool media = line.function.rfind("KyAudioLibrary", 0) == 0 ||
                           line.function.rfind("KySoundTrack", 0) == 0 ||
                           line.function.rfind("KyRumbleXMLParser", 0) == 0 ||
                           line.function.rfind("KyXMLDocument", 0) == 0;
        EXPECT_FALSE(media && (line.level == kLogError || line.level == kLogWarning))
            << line.function << ": " << line.text;
    }
    {
        KyScopedFakeClock clock;
        KyGameManager::OnShutdown();
    }
    // There is no fixture here, so the singletons this test used are destroyed by hand, the game
    // first.
    KyGameManager::DestroyInstance();
    KyEntityMgr::DestroyInstance();
    KyAudioLibrary::DestroyInstance();
    KyAudioManager::DestroyInstance();
    KyRumbleManager::DestroyInstance();
    start.Restore();
}
}  // namespace

namespace
{
// Collects what the validator's callback reports. The flag starts as failed, so the test passes
// only if an answer really clears it, and the counter reveals a request answered twice.
struct GameManagerIOFilterAnswer
{
    int calls = 0;
    bool failed = true;
    std::string text;
};
}  // namespace

// Players' labels go through the game's string validator, which the game's
// tick drives (its Update each tick) until the platform's text filter answers.
TEST_F(GameManagerIOTest, PlayersTextsPassTheGamesStringValidator)
{
    char folder[] = "/tmp/ky_game_filter_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_TRUE(PlatformOnline::Init(folder));
    KyGameManager::OnInit();
    auto* users = dynamic_cast<KyGameUserManager*>(Game()->GetGameUserManager());
    ASSERT_NE(users, nullptr);
    IKyStringValidator* validator = users->GetStringValidator();
    ASSERT_NE(validator, nullptr);
    GameManagerIOFilterAnswer answer;
    // The callback is a plain function without captures, so the answer is reached through the
    // object pointer passed after it. That object must outlive the request, which is why the ticks
    // below wait for the answer.
    validator->Request(
        0, 1234, "Bob",
        [](void* object, int32_t, bool failed, const char* text, int64_t) {
            auto* seen = static_cast<GameManagerIOFilterAnswer*>(object);
            ++seen->calls;
            seen->failed = failed;
            seen->text = text != nullptr ? text : "";
        },
        &answer, 7);
    // Only the validator's Update, run by the game's tick, hands the request
    // to the filter: without it no answer comes. (The start-up's jobs sleep
    // on the clock meanwhile, so the ticks run on the thread-safe start clock.)
    EXPECT_TRUE(m_start.RunTicksUntil([&answer] { return answer.calls != 0; }, 600));
    // Exactly one answer per request, even though the ticks go on calling the validator.
    EXPECT_EQ(answer.calls, 1);
    EXPECT_FALSE(answer.failed);
    EXPECT_EQ(answer.text, "Bob");
    KyGameManager::OnShutdown();
    PlatformOnline::Shutdown();
    std::filesystem::remove_all(folder);
}

// The game owns one text chat from initialisation to shutdown and ticks it;
// without a network session it builds no window and no input is being typed.
TEST_F(GameManagerIOTest, TheGameOwnsTheTextChat)
{
    KyGameManager::OnInit();
    KyTextChat* chat = Game()->GetTextChat();
    ASSERT_NE(chat, nullptr);
    KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_FALSE(chat->IsCreated());
    EXPECT_FALSE(Game()->IsChatInputActive());
    KyGameManager::OnShutdown();
    EXPECT_EQ(Game()->GetTextChat(), nullptr);
}

// A sound that ducks the others brings the music and the effects toward a
// quarter by 5 % of the way a tick, not at once; held, the volumes stay.
TEST_F(GameManagerIOTest, ADuckingSoundFadesMusicAndEffectsFivePercentATick)
{
    // Replaces the files from the fixture's set-up. The new sound must appear both in the sound
    // list and in the bank, and it loops so that it keeps ducking for the whole test.
    m_data.Write("design/audio/audio.xml",
                 std::string("<audio><sound label=\"m1\" filename=\"a.wav\" music=\"true\"/>"
                             "<sound label=\"talk\" filename=\"a.wav\" music=\"true\" duckothers=\"true\" loop=\"true\"/></audio>"));
    m_data.Write("design/audio/soundbank.xml",
                 std::string("<audio><soundbank name=\"hits\"><sound label=\"m1\"/><sound label=\"talk\"/>"
                             "</soundbank></audio>"));
    m_start.Restore();  // the resources are scanned again with the new files
    m_start.Install(m_data.Path());
    KyGameManager::OnInit();
    ASSERT_TRUE(m_start.RunStartUpLoads());
    KyAudioManager* audio = KyAudioManager::GetInstance();
    KyGamePreferences& shared = Game()->GetPreferencesManager()->GetSharedPreferences();
    shared.m_musicVolume = 0.8f;
    shared.m_sfxVolume = 0.6f;
    // With nothing ducking, this tick leaves the fade at 1.
    KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(Game()->GetAudioFadeLevel(), 1.0f);
    KySoundParams params;
    params.m_loop = true;
    const KySoundPlayHandle talk = audio->PlaySnd("talk", &params);
    ASSERT_FALSE(talk.IsEmpty()) << "the ducking sound plays";
    ASSERT_TRUE(audio->HasDuckingSource());
    float expected = 1.0f;
    for (int tick = 0; tick < 10; ++tick)
    {
        KyGameManager::OnTick(1.0f / 60.0f);
        // Repeats the game's step: a twentieth of the remaining distance to 0.25 each tick. The
        // first gives 1 - 0.75 * 0.05 = 0.9625, and ten give 0.25 + 0.75 * 0.95^10, about 0.699.
        expected += (0.25f - expected) * 0.05f;
    }
    EXPECT_NEAR(Game()->GetAudioFadeLevel(), expected, 1e-4f);
    EXPECT_GT(Game()->GetAudioFadeLevel(), 0.6f) << "not at once";
    // The fade scales the preference volume: 0.8 * 0.699 is about 0.559 for music and 0.6 * 0.699
    // about 0.419 for effects, while channel 2 keeps the plain 0.6.
    EXPECT_NEAR(audio->GetChannelVolume(1), 0.8f * expected, 1e-4f) << "music";
    EXPECT_NEAR(audio->GetChannelVolume(0), 0.6f * expected, 1e-4f) << "effects";
    EXPECT_NEAR(audio->GetChannelVolume(2), 0.6f, 1e-4f) << "the unfaded effects group";
    // The ducking sound is still playing, so without the hold the next tick would lower the level
    // again. The decrement afterwards balances the count.
    Game()->IncrementAudioHold();
    const float held = Game()->GetAudioFadeLevel();
    KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_EQ(Game()->GetAudioFadeLevel(), held) << "held by the options menus";
    Game()->DecrementAudioHold();
    // The looping sound would not end by itself.
    audio->StopAllSounds();
}

// Under a fixed seed (a scripted run) the stamps a tick hands out for the
// order of what happens in it (a profile's change, its save) follow each
// other as they are taken, however long the machine takes between them,
// and start over with each tick.
TEST_F(GameManagerIOTest, UnderAFixedSeedTheStampsOfATickCountUpInOrderNotByTheClock)
{
    // The destructor clears the seed even when an assertion leaves the test early, so later tests
    // run on the normal clock. It is set before OnInit so that the whole run is under the seed.
    struct FixedSeed
    {
        FixedSeed() { KyGameManager::SetFixedSeed(5); }
        ~FixedSeed() { KyGameManager::SetFixedSeed(0); }
    } seed;
    KyGameManager::OnInit();
    KyGameManager::OnTick(1.0f / 60.0f);
    const float first = Game()->GetSecondsSinceTickStart();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const float second = Game()->GetSecondsSinceTickStart();
    EXPECT_GT(second, first);
    // The sleep is 0.03 s, thirty times this limit, so a stamp taken from the real clock would
    // fail here.
    EXPECT_LT(second - first, 0.001f) << "not the 30 ms slept between them";
    KyGameManager::OnTick(1.0f / 60.0f);
    // The new tick's first stamp is below the previous tick's second one, so stamps can be
    // compared only within one tick.
    EXPECT_LT(Game()->GetSecondsSinceTickStart(), second) << "the next tick's stamps start over";
    KyGameManager::OnShutdown();
}
