// The sound, video and weather story actions.
#include "engine/media/PlatformAudio.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuManager.h"
#include "game/online/KySoundMessage.h"
#include "game/level/KyLevelManager.h"
#include "game/story/KyStoryActionManager.h"
#include "game/story/KyStoryActions_Media.h"
#include "platform/audio/PlatformMixer.h"
#include "tests/engine/resource/KyResourceTestSupport.h"
#include "tests/game/level/KyLevelAudioTestSupport.h"
#include "tests/game/story/KyStoryTestSupport.h"
#include "tools/KySoundWriter.h"

namespace
{
// Runs the media actions against a headless audio manager, a real menu manager and recording
// entities in place of emitters and the level. Sound passes from the action to an emitter, whose
// play handle comes back and is registered by instance name in the story action manager, where
// later parameter, cue and stop actions look it up. Time moves only when a test mixes frames or
// ticks a menu or an action. Videos are judged by the copied request and by whether the video menu
// is still open.
constexpr uint32_t kMediaRate = 48000;
constexpr float kMediaFrame = 1.0f / 60.0f;

class StoryMediaActionsTest : public KyStoryTest::StoryFixture
{
protected:
    void SetUp() override
    {
        StoryFixture::SetUp();
        // "hum" is an event held at its sustain point until it is keyed off;
        // "theme" is the same event registered as music.
        m_data.Write("sounds/hum.wav", KySoundWriter::MakeWav(KySoundWriter::Constant(4800, 16384), kMediaRate));
        // The event has one parameter, "intensity", from 0 to 1. Tests rely on this being the only
        // name that can be set successfully.
        KySoundWriter::BankEvent hum{"event:/story/hum", "sounds/hum.wav", false, true, 0.0f,
                                     "<parameter name=\"intensity\" min=\"0\" max=\"1\" default=\"1\" volume=\"1\"/>"};
        m_data.Write("highlevelsounds/story.bank", KySoundWriter::MakeBank({hum}));
        // The scan comes after both files are written, and the sound group is loaded after the
        // scan, because each step needs what the one before it produced.
        KyResourceManager::GetInstance()->ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0);
        m_audio = KyLevelAudioTest::StartHeadlessAudio();
        ASSERT_NE(m_audio, nullptr);
        ASSERT_TRUE(m_audio->LoadHighLevelSoundGroup("story.bank"));
        m_audio->RegisterSound("hum", "event:/story/hum", 0, false, false, false, false);
        // Music is started and looked up by this id, so it is kept for the tests.
        m_theme = m_audio->RegisterMusic("theme", "event:/story/hum", 1, false, false, false, false);
        m_manager = std::make_unique<KyStoryActionManager>(nullptr, nullptr);
        // The last argument makes the recorder hear broadcasts. Its entries stay in order, so
        // tests can count the root actions requested so far.
        m_requests = Recorder({"RequestStoryAction", "RequestSetWeatherActive", "SetAmbientSoundParam"}, true);
    }
    void TearDown() override
    {
        // Torn down against the order of setup: the manager with its sound handles goes before the
        // audio manager, and the audio before the resources it loaded from.
        m_manager.reset();
        KyMenuManager::DestroyInstance();
        KyAudioManager::DestroyInstance();
        KyResourceManager::DestroyInstance();
        StoryFixture::TearDown();
    }

    // Mixes the frames and runs the audio frame update, as the device and the game loop would.
    void Mix(int32_t frames)
    {
        // Two floats per frame, one for each stereo channel. The mixed samples are thrown away;
        // what counts is that the playing sounds advance.
        std::vector<float> out(size_t(frames) * 2);
        m_audio->GetPlatformAudio()->GetMixer()->Mix(out.data(), frames);
        // The update follows the mix so that it sees sounds that have just ended. It gets one
        // frame of time however many samples were mixed.
        m_audio->Update(kMediaFrame);
    }
    // An entity named name whose sound emitter plays "hum" for every
    // "RequestPlaySound" (or nothing when silent), keeping the sound info.
    KyEntity* Emitter(const char* name, bool silent)
    {
        auto* entity = new KyEntity();
        entity->SetName(name);
        Mgr()->AddEntityToSearchMap(entity->GetHandle());
        auto* emitter = new KyEntityTest::RecordingComponent("emitter", 10);
        emitter->m_onMessage = [this, silent](KyEntityMessage& m) -> int32_t {
            if (m.GetId() != KyHash::Compute("RequestPlaySound"))
                return kMsgResultNotHandled;
            // The info is copied, as the message data belongs to the sender and tests read it
            // later.
            if (const KySoundMessage::tSoundInfo* info = KySoundMessage::GetSoundInfo(m))
                m_soundInfos.push_back(*info);
            // A silent emitter also handles the request but answers with an empty handle, which
            // stands for a sound that did not start.
            KySoundMessage::SetPlayHandleResult(silent ? KySoundPlayHandle() : m_audio->PlaySnd("hum"), m);
            return kMsgResultHandled;
        };
        entity->AddComponent(emitter);
        return entity;
    }
    // A level that answers "RequestPlayVideoInLevel" as started (or not),
    // keeping the request, and the menu manager with a "VideoMenu".
    void VideoLevel(bool starts)
    {
        // Set on every call, also when the level already exists. Tests call this again to change
        // the answer without adding a second listener.
        m_videoStarts = starts;
        KyMenuManager* menus = KyMenuManager::GetInstance();
        // Menus are registered once for each menu manager. If a test has destroyed the manager,
        // the next call sets them up again.
        if (menus->FindRegisteredMenu("VideoMenu") == nullptr)
        {
            // The layer's root stays below every menu, as in the game.
            ASSERT_TRUE(menus->RegisterMenu("RootMenu", new KyMenuBase(nullptr, nullptr, 100.0f, 100.0f), 0));
            ASSERT_TRUE(menus->RegisterMenu("VideoMenu", new KyMenuBase(nullptr, nullptr, 100.0f, 100.0f), 0));
            menus->PushMenu("RootMenu");
        }
        // A second level would record every request twice and spoil the request counts.
        if (m_videoLevel != nullptr)
            return;
        m_videoLevel = new KyEntity();
        auto* level = new KyEntityTest::RecordingComponent("level", 10);
        level->m_onMessage = [this](KyEntityMessage& m) -> int32_t {
            if (m.GetId() != KyHash::Compute("RequestPlayVideoInLevel"))
                return kMsgResultNotHandled;
            const auto* request = m.GetPointerArgument<KyRequestPlayVideoInLevelData>();
            // The request is copied before anything else, so a refused video is recorded as well.
            if (request != nullptr)
                m_videoRequests.push_back(*request);
            if (bool* started = m.GetResult<bool*>())
                *started = m_videoStarts;
            // The menu opens while the request is still being handled, so it is already there when
            // a waiting action first looks for it.
            if (m_videoStarts)
                SetVideoMenuOpen(true);
            return kMsgResultHandled;
        };
        m_videoLevel->AddComponent(level);
        Mgr()->SubscribeToMsg(m_videoLevel->GetHandle(), KyHash::Compute("RequestPlayVideoInLevel"));
    }
    static void SetVideoMenuOpen(bool open)
    {
        KyMenuManager* menus = KyMenuManager::GetInstance();
        if (open)
            menus->PushMenu("VideoMenu");
        else
            menus->RemoveMenu("VideoMenu");
        // A queued removal leaves the stack over the next updates.
        for (int pass = 0; pass < 3; ++pass)
            menus->Tick(kMediaFrame);
    }

    KyTempFolder m_data;
    // Borrowed from the singleton. It is no longer valid once a test destroys the audio manager,
    // so nothing may use it afterwards.
    KyAudioManager* m_audio = nullptr;
    uint32_t m_theme = kNoSound;
    std::unique_ptr<KyStoryActionManager> m_manager;
    KyEntity* m_requests = nullptr;
    // One entry for each sound request that carried info, in order of arrival.
    std::vector<KySoundMessage::tSoundInfo> m_soundInfos;
    KyEntity* m_videoLevel = nullptr;
    bool m_videoStarts = true;
    std::vector<KyRequestPlayVideoInLevelData> m_videoRequests;
};

// Follows one named sound through its whole life: registered, changed, cued, ended and removed.
TEST_F(StoryMediaActionsTest, ASoundInstanceIsRegisteredFoundByNameCuedAndStopped)
{
    Emitter("radio", false);
    auto play = Run("<playsoundbank value='sb_radio'><entity value='radio'/><instance value='song'/></playsoundbank>");
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(play->IsComplete());
    EXPECT_EQ(m_log.Count("Playing sound via entity radio"), 1);
    ASSERT_EQ(m_soundInfos.size(), 1u);
    EXPECT_STREQ(m_soundInfos[0].name.CStr(), "sb_radio");
    EXPECT_EQ(m_soundInfos[0].fromLibrary, 1) << "a bank of the audio library";
    EXPECT_EQ(m_soundInfos[0].playOption, 0);
    EXPECT_EQ(m_soundInfos[0].tracked, 1);
    EXPECT_EQ(m_log.Count("Registering sound to instance name song"), 1);
    ASSERT_EQ(m_manager->GetSoundInstances().size(), 1u);
    // The handle is copied out because the entry is erased by the stop action, while the sound is
    // still queried before that.
    const KySoundPlayHandle sound = m_manager->GetSoundInstances()[0].sound;
    EXPECT_FALSE(sound.IsEmpty());

    auto set = Run("<setaudioparameter instance='song' param='intensity' value='0.5'/>");
    EXPECT_TRUE(set->IsComplete());
    EXPECT_EQ(m_log.Count("Successfully set sound parameter 'intensity' to 0.500000 for instance 'song'"), 1);
    // The instance exists but its event has no such parameter. This gives a different message from
    // the unknown instance name below.
    Run("<setaudioparameter instance='song' param='nothing' value='1'/>");
    EXPECT_EQ(m_log.Count("Failed to set sound parameter 'nothing' to 1.000000 for instance 'song'"), 1);
    auto unknown = Run("<setaudioparameter instance='ghost' param='intensity' value='1'/>");
    EXPECT_TRUE(unknown->IsComplete());
    EXPECT_EQ(m_log.Count("Failed to find sound instance with name 'ghost'"), 1);

    // 9600 frames are 0.2 seconds, twice the length of the sample. Without the sustain point the
    // sound would have ended by now.
    Mix(9600);
    EXPECT_TRUE(m_audio->IsSoundPlaying(sound)) << "held at its sustain point";
    Run("<setaudioparameter instance='song' cue='true'/>");
    EXPECT_EQ(m_log.Count("Successfully triggered sound cue for instance 'song'"), 1);
    // The long mix runs the released sound past its end. The short one adds another audio update,
    // after which the sound must no longer count as playing.
    Mix(9600);
    Mix(16);
    EXPECT_FALSE(m_audio->IsSoundPlaying(sound)) << "the cue released the sustain point";

    // The sound itself has already ended; what the stop action still has to do is remove the
    // instance name from the manager.
    auto stop = Run("<stopsound><instance value='song'/></stopsound>");
    EXPECT_TRUE(stop->IsComplete());
    EXPECT_EQ(m_log.Count("Broadcast message to stop sound song"), 1);
    EXPECT_TRUE(m_manager->GetSoundInstances().empty());
}

// An instance name is given in both cases, so an empty list shows that registration depends on the
// sound starting and not on the name.
TEST_F(StoryMediaActionsTest, ASoundThatDoesNotStartRegistersNothingAndAnUnknownEntityPlaysGlobally)
{
    Emitter("mute", true);
    Run("<playsoundbank value='sb_radio'><entity value='mute'/><instance value='quiet'/></playsoundbank>");
    EXPECT_EQ(m_log.Count("Playing sound via entity mute"), 1);
    // Matches on the beginning of the message, so a registration under whatever name would be
    // counted.
    EXPECT_EQ(m_log.Count("Registering sound"), 0);
    EXPECT_TRUE(m_manager->GetSoundInstances().empty());

    // No audio library here, so the global sound does not start either.
    auto global = Run("<playsoundbank value='sb_radio'><entity value='nobody'/><instance value='x'/></playsoundbank>");
    EXPECT_TRUE(global->IsComplete());
    EXPECT_EQ(m_log.Count("Playing global sound because entity is not valid"), 1);
    EXPECT_TRUE(m_manager->GetSoundInstances().empty());
}

// Sends a cue and a parameter in one action to show that the cue takes precedence.
TEST_F(StoryMediaActionsTest, AMusicCueReleasesTheMusicAndIgnoresParamAndValue)
{
    ASSERT_TRUE(m_audio->PlayMusic(m_theme, 0.0f));
    const KySoundPlayHandle music = m_audio->GetMusicHandle(m_theme);
    ASSERT_FALSE(music.IsEmpty());
    Mix(9600);
    ASSERT_TRUE(m_audio->IsSoundPlaying(music)) << "held at its sustain point";

    // Had "intensity" been applied as well, the parameter count below would be 1 instead of 0.
    auto cue = Run("<setaudioparameter music='true' cue='true' param='intensity' value='0.3'/>");
    ASSERT_NE(cue, nullptr);
    EXPECT_TRUE(cue->IsComplete());
    EXPECT_EQ(m_log.Count("Successfully triggered music cue"), 1);
    EXPECT_EQ(m_audio->GetMusicParameterCount(), 0u) << "a cue sets no parameter";
    Mix(9600);
    Mix(16);
    EXPECT_FALSE(m_audio->IsSoundPlaying(music));

    // The music has ended by now. The persistent value is stored all the same, which raises the
    // count to 1.
    Run("<setaudioparameter music='true' param='intensity' value='0.25' persistent='true'/>");
    EXPECT_EQ(m_log.Count("Successfully set music parameter 'intensity' to 0.250000 (persistent=1)"), 1);
    EXPECT_EQ(m_audio->GetMusicParameterCount(), 1u) << "kept for the next music";

    // Without an audio manager the action logs the failure and completes. m_audio points to
    // nothing usable from here on.
    KyAudioManager::DestroyInstance();
    auto without = Run("<setaudioparameter music='true' cue='true'/>");
    EXPECT_TRUE(without->IsComplete());
    EXPECT_EQ(m_log.Count("Failed to find audio manager"), 1);
}

// A waiting video is driven by polling: each Tick looks whether the video menu is open, and the
// action completes on the first one that finds it closed.
TEST_F(StoryMediaActionsTest, AWaitingVideoEndsOnTheFirstTickAfterTheVideoMenuCloses)
{
    VideoLevel(true);
    auto video = Run("<playvideo value='intro'><delayuntildone value='true'/><endbehavior value='loop'/>"
                     "<endtransition value='truecolorsfade'/><enablecancel value='false'/>"
                     "<creditsoverlay value='4.5'/></playvideo>");
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(m_videoRequests.size(), 1u);
    // Flags 0 and 2 are not mentioned in the XML, so their value of 1 is the action's default.
    // Flag 1 is 0 because cancelling was switched off.
    const KyRequestPlayVideoInLevelData& request = m_videoRequests[0];
    EXPECT_STREQ(request.videoName.CStr(), "intro");
    EXPECT_EQ(request.flags[0], 1) << "stop sounds";
    EXPECT_EQ(request.flags[1], 0) << "enable cancel";
    EXPECT_EQ(request.flags[2], 1) << "rich presence";
    EXPECT_EQ(request.mode, 1);
    EXPECT_EQ(request.value, 2);
    EXPECT_EQ(request.overlayStartTime, 4.5f);
    EXPECT_EQ(m_log.Count("Started playing video 'intro' and delaying until done"), 1);
    EXPECT_FALSE(video->IsComplete());
    for (int i = 0; i < 3; ++i)
        video->Tick(kMediaFrame);
    EXPECT_FALSE(video->IsComplete()) << "the video menu is still open";
    // Closing the menu does not notify the action, which is why it is still incomplete until the
    // Tick below.
    SetVideoMenuOpen(false);
    EXPECT_FALSE(video->IsComplete());
    video->Tick(kMediaFrame);
    EXPECT_TRUE(video->IsComplete());
    EXPECT_EQ(m_log.Count("Video 'intro' is finished"), 1);

    // The level now refuses. A waiting action must complete in its start, as no menu will open
    // whose closing it could wait for.
    VideoLevel(false);
    auto refused = Run("<playvideo value='outro'><delayuntildone value='true'/></playvideo>");
    EXPECT_TRUE(refused->IsComplete());
    EXPECT_EQ(m_log.Count("Failed to play video 'outro'"), 1);
    // Without the wait the level's answer makes no difference: the log reports a start although
    // the video was refused.
    auto passing = Run("<playvideo value='outro'/>");
    EXPECT_TRUE(passing->IsComplete()) << "without waiting it completes even when refused";
    EXPECT_EQ(m_log.Count("Started playing video 'outro' and continuing story actions"), 1);

    VideoLevel(true);
    auto waiting = Run("<playvideo value='intro'><delayuntildone value='true'/></playvideo>");
    // The manager disappears while the action waits. The end of the video can no longer be seen,
    // so the next Tick completes the action instead of waiting for good.
    KyMenuManager::DestroyInstance();
    waiting->Tick(kMediaFrame);
    EXPECT_TRUE(waiting->IsComplete());
    EXPECT_EQ(m_log.Count("Menu manager does not exist so we cannot detect end of video"), 1);
}

TEST_F(StoryMediaActionsTest, TheFirstFrameCallbackStartsTheNamedRootActionOnceAfterTheActionIsGone)
{
    VideoLevel(true);
    // The returned action is a temporary and is gone at the end of this statement. The callback
    // used below must therefore not rely on it.
    Run("<playvideo value='intro'><firstframeaction value='OnIntroShown'/></playvideo>");  // destroyed at once
    ASSERT_EQ(m_videoRequests.size(), 1u);
    // Copied out because later requests may make the vector move its elements.
    const KyRequestPlayVideoInLevelData first = m_videoRequests[0];
    ASSERT_NE(first.callback, nullptr);
    EXPECT_TRUE(Named("RequestStoryAction").empty()) << "nothing before the first frame";

    first.callback(first.context);
    const std::vector<KyStoryTest::Heard> started = Named("RequestStoryAction");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].text, "OnIntroShown");
    EXPECT_TRUE(started[0].handle.IsNull()) << "started for no entity";
    // The first call used up the pending root action, so a repeated callback finds nothing left to
    // start.
    first.callback(first.context);
    EXPECT_EQ(Named("RequestStoryAction").size(), 1u) << "only once";

    // A newer request makes an older callback stale; a refused one never calls.
    SetVideoMenuOpen(false);
    Run("<playvideo value='a'><firstframeaction value='OnA'/></playvideo>");
    SetVideoMenuOpen(false);
    Run("<playvideo value='b'><firstframeaction value='OnB'/></playvideo>");
    ASSERT_EQ(m_videoRequests.size(), 3u);
    // Index 1 is the request of "a". Its callback comes after "b" was requested and must be
    // ignored, while index 2 is the current one and starts "OnB".
    m_videoRequests[1].callback(m_videoRequests[1].context);
    EXPECT_EQ(Named("RequestStoryAction").size(), 1u) << "the request of 'a' was replaced";
    m_videoRequests[2].callback(m_videoRequests[2].context);
    ASSERT_EQ(Named("RequestStoryAction").size(), 2u);
    EXPECT_EQ(Named("RequestStoryAction")[1].text, "OnB");

    VideoLevel(false);
    Run("<playvideo value='c'><firstframeaction value='OnC'/></playvideo>");
    ASSERT_EQ(m_videoRequests.size(), 4u);
    // The callback is called by hand as if a frame had been shown. The refusal already dropped the
    // pending action, so the count stays at 2.
    m_videoRequests[3].callback(m_videoRequests[3].context);
    EXPECT_EQ(Named("RequestStoryAction").size(), 2u) << "a refused video has no first frame";
    // A null context must be tolerated and start nothing.
    KyPlayVideoStoryAction::OnFirstFrame(nullptr);
    EXPECT_EQ(Named("RequestStoryAction").size(), 2u);
}

// None of these actions has anything to wait for, so each must be complete without a Tick, whoever
// is listening.
TEST_F(StoryMediaActionsTest, WeatherAmbientAndStopCompleteInStartWithOrWithoutReceivers)
{
    std::string weather;
    bool active = false;
    std::string ambient;
    float ambientValue = 0.0f;
    auto* receiver = new KyEntity();
    auto* component = new KyEntityTest::RecordingComponent("weather", 10);
    // Both messages carry a name in the argument and their value in the result slot, a bool for
    // the weather and a float for the ambient sound.
    component->m_onMessage = [&](KyEntityMessage& m) -> int32_t {
        if (m.GetId() == KyHash::Compute("RequestSetWeatherActive"))
        {
            weather = m.GetArgument<const char*>();
            active = m.GetResult<bool>();
        }
        else if (m.GetId() == KyHash::Compute("SetAmbientSoundParam"))
        {
            // Read as the level reads it.
            ambient = m.GetArgument<const char*>();
            ambientValue = m.GetResult<float>();
        }
        return kMsgResultHandled;
    };
    receiver->AddComponent(component);
    // Subscribed before the first Run, because the messages are sent during the start and would
    // otherwise be missed.
    for (const char* name : {"RequestSetWeatherActive", "SetAmbientSoundParam"})
        Mgr()->SubscribeToMsg(receiver->GetHandle(), KyHash::Compute(name));

    auto rain = Run("<setweatheractive value='true'><id value='rain'/></setweatheractive>");
    ASSERT_NE(rain, nullptr);
    EXPECT_TRUE(rain->IsComplete());
    EXPECT_EQ(weather, "rain");
    EXPECT_TRUE(active);
    auto wind = Run("<setambientsoundparam><name>wind</name><value>0.75</value></setambientsoundparam>");
    ASSERT_NE(wind, nullptr);
    EXPECT_TRUE(wind->IsComplete());
    EXPECT_EQ(ambient, "wind");
    // 0.75 is exact in a float, so a plain equality check is enough.
    EXPECT_EQ(ambientValue, 0.75f);

    // The frame ends so that the receiver is really gone, and the manager goes too, which leaves
    // the stop action without anyone to keep its instance names.
    receiver->Destroy();
    EndFrame();
    m_manager.reset();
    // The ambient action leaves out its value here, which must not keep it from being created or
    // from completing.
    for (const char* xml : {"<setweatheractive value='false'><id value='rain'/></setweatheractive>",
                            "<setambientsoundparam><name>wind</name></setambientsoundparam>",
                            "<stopsound><instance value='song'/></stopsound>"})
    {
        auto action = Run(xml);
        ASSERT_NE(action, nullptr) << xml;
        EXPECT_TRUE(action->IsComplete()) << xml;
    }
}
}  // namespace
