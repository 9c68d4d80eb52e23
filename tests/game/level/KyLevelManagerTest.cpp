/*
 * Drives a level manager through creation, section changes, level ends, loss penalties, lost items
 * and joining, with a fake backend, session link and users in place of files and network. The main
 * fixture fills a context, makes the manager at its first use and ticks it by hand, running queued
 * jobs between ticks, so time and job order are the test's own. Tests act through entity messages
 * or direct calls and judge by getters, captured log lines, sent message bytes and the messages a
 * listener entity collects. A manager builds one level, so a test that runs several cases resets
 * it and begins creation again for each.
 */
#include "game/mission/hud/KyLevelHudParticleComponent.h"
#include "game/level/KyLevelManager.h"
#include "game/flow/KyLevelEntityBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/core/PlatformThread.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/media/KyVideoManager.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyCharacterComponent.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyPlayerControlComponent.h"
#include "game/online/KyGoreMessage.h"
#include "game/data/KyLifeformLibrary.h"
#include "game/online/KyGameServices.h"
#include "game/level/KyLevel.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/level/KyHazardManagerComponent.h"
#include "game/level/KyLevelUtilityComponents.h"
#include "game/data/KyLevelPlaylist_local.h"
#include "game/level/KyLevelUtils.h"
#include "game/data/KyStoryLibrary.h"
#include "game/mission/KyLevelTrackerComponents.h"
#include "game/data/KyMissionData.h"
#include "game/profile/KyDropTemplateLibrary.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/resource/storage/KyPreferencesTestSupport.h"
#include "tests/game/profile/KyProfileTestSupport.h"
#include "tests/game/level/KyLevelManagerTestSupport.h"
#include "tests/game/online/KySessionBaseTestSupport.h"
#include "tests/game/level/KyLevelTestSupport.h"

namespace
{
using KyLevelManagerTest::FakeBackend;
using KyLevelManagerTest::FakeSessionLink;
using KyLevelManagerTest::MakeLevelFile;

// The third text goes to amountText, not to instanceName, which keeps its default. A test that
// needs instanceName, as the boss animation test does, sets it on the returned modifier.
KyLevelModifier Modifier(const char* type, const char* param = "", const char* instance = "", float amount = 0.0f)
{
    KyLevelModifier modifier;
    modifier.statId = KyHash::Compute(type);
    modifier.paramText = param;
    modifier.amountText = instance;
    modifier.amountValue.f = amount;
    return modifier;
}

// Records every message of one id that reaches its subscribers.
class Listener
{
public:
    // The handler captures this, so a listener must stay at one address while its entity lives. It
    // hears messages from its construction on: make it before the step whose messages are to be
    // counted.
    Listener(KyEntityMgr* entities, const char* id) : m_entity(new KyEntity())
    {
        auto* component = new KyEntityTest::RecordingComponent("listener", 0);
        component->m_onMessage = [this](KyEntityMessage& message) {
            // The copy is taken before m_answer runs, so m_messages holds each message as it
            // arrived, without what the answer wrote. A pointer inside a stored message may no
            // longer be valid once the send has returned.
            m_messages.push_back(message);
            if (m_answer)
                m_answer(message);
            return int32_t(kMsgResultHandled);
        };
        m_entity->AddComponent(component);
        entities->SubscribeToMsg(m_entity->GetHandle(), KyHash::Compute(id));
    }
    ~Listener()
    {
        // The entity may already have been destroyed by the time the listener goes out of scope,
        // and it must not be destroyed twice.
        if (m_entity->IsAlive())
            m_entity->Destroy();
    }
    size_t Count() const { return m_messages.size(); }
    KySmartPointer<KyEntity> m_entity;
    std::vector<KyEntityMessage> m_messages;
    std::function<void(KyEntityMessage&)> m_answer;
};

class LevelManagerTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        // Levels of several sections hold more entities than the fixture's table.
        Mgr()->InitializeEntityTable(1024);
        // The two ranges do not overlap: 100 to 999 and 1000 to 1099. A host's manager takes ids
        // for its utility and HUD entities, so the ranges must exist before a level is created.
        Mgr()->AddNetworkIdRange("LevelEntities", 100, 999);
        Mgr()->AddNetworkIdRange("LevelGlobalEntities", 1000, 1099);
        // The creator is published as the global instance before any manager exists, because level
        // creation queues its jobs there and PumpJobs runs them from the same object.
        m_creator = std::make_unique<KyAsyncResourceCreator>();
        KyAsyncResourceCreator::SetInstance(m_creator.get());
        m_backend.m_gameThread = PlatformThread::GetCurrentThreadId();
        m_backend.m_files["level_main.xml"] = MakeLevelFile({"ground", "sky"});
        m_users.m_host = true;
        m_context.entities = Mgr();
        m_context.users = &m_users;
        m_context.backend = &m_backend;
        m_context.entityBuilder = &KyLevelEntityBuilder::Get();
        m_context.sessionLink = &m_link;
        // Only the addresses of the two ints count here. No library or resource manager lives at
        // them, so nothing on a tested path may read through these pointers; the backend serves
        // the level files instead.
        m_context.levelLibrary = reinterpret_cast<KyLevelLibrary*>(&m_libraryStandIn);
        m_context.resources = reinterpret_cast<KyResourceManager*>(&m_resourcesStandIn);
        m_mission.levelFile = "level_main.xml";
        m_mission.seed = 0x1234u;
    }
    void TearDown() override
    {
        // The order matters. The manager goes first, while the objects in its context still exist;
        // then running jobs finish; then the global pointer is cleared before the creator it
        // points to is freed.
        m_manager.reset();
        m_creator->WaitUntilIdle();
        KyAsyncResourceCreator::SetInstance(nullptr);
        m_creator.reset();
        // Derived fixtures register player characters in a global registry. Clearing it keeps one
        // test's players out of the next.
        KyGameEntityUtils::ClearPlayerCharacters();
        EntityFixture::TearDown();
    }
    KyLevelManager& Manager()
    {
        // The manager is made at the first call, so a test can still change m_context and
        // m_settings before that. After m_manager.reset() the next call makes a fresh one from
        // their present values.
        if (!m_manager)
            m_manager = std::make_unique<KyLevelManager>(m_context, m_settings);
        return *m_manager;
    }
    // Ticks (pumping the jobs between ticks) until the level is built or failed.
    std::vector<std::string> Build(int32_t maxTicks = 200)
    {
        // The state names in the order they were seen, with neighbouring repeats folded: ticks
        // that show A, A, B give {A, B}. The name is read after each tick, so a state entered and
        // left within one tick would not appear.
        std::vector<std::string> states;
        // The loop ends when the status leaves 0 (1 is built, -1 is failed), when a failure sets
        // an exit mode, or after maxTicks, so a creation that hangs fails the test's checks
        // instead of blocking the run.
        for (int32_t i = 0; i < maxTicks && Manager().GetLevelStatus() == 0 && Manager().GetExitMode() == -1; ++i)
        {
            // A step of zero seconds moves the creation on without moving the level's timers, so
            // tests that measure time start from a known point.
            Manager().Tick(0.0f, false);
            if (const char* name = Manager().GetCreationStateName())
                if (states.empty() || states.back() != name)
                    states.push_back(name);
            KyLevelManagerTest::PumpJobs(*m_creator);
        }
        // The section goes live when the creation machine leaves its last state.
        Manager().Tick(0.0f, false);
        KyLevelManagerTest::PumpJobs(*m_creator);
        if (const char* name = Manager().GetCreationStateName())
            if (states.empty() || states.back() != name)
                states.push_back(name);
        return states;
    }
    void StartLevel(float seconds = 6.0f)
    {
        // The message goes out before the ticks, so they count as time after the start. Steps of
        // 0.5 add up exactly in floats: the default 6 seconds are twelve ticks, and 1 second is
        // two.
        KyEntityMessage start(KyHash::Compute("LevelStart"));
        Mgr()->SendMsgToSubscribers(start);
        for (float t = 0.0f; t < seconds; t += 0.5f)
            Manager().Tick(0.5f, false);
    }

    std::unique_ptr<KyAsyncResourceCreator> m_creator;
    FakeBackend m_backend;
    FakeSessionLink m_link;
    KyGameUserManagerBase m_users;
    KyLevelManagerContext m_context;
    KyLevelManagerSettings m_settings;
    KyMissionData m_mission;
    std::unique_ptr<KyLevelManager> m_manager;
    int m_libraryStandIn = 0;
    int m_resourcesStandIn = 0;
    KyLevelTest::FakeLevelAudio m_audio;
};

// --- Creation ------------------------------------------------------------------

TEST_F(LevelManagerTest, CreationRunsTheStatesInOrderAndLoadsEveryAnimationOnceOnTheGameThread)
{
    KyCapturingLogListener log;
    m_backend.m_files["level_pre.xml"] = MakeLevelFile({"ground"});
    m_mission.levelModifiers.push_back(Modifier("prelevel", "level_pre.xml"));
    // After the mission come the HQ level, the start section and two values that travel on with
    // the objective playlist, as the tests further down show by varying them.
    ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
    EXPECT_EQ(0, Manager().GetLevelStatus());
    // A second begin while the first is still at status 0 is refused with a log line and must not
    // disturb the creation under way, which the rest of the test then follows to its end.
    EXPECT_FALSE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
    EXPECT_EQ(1, log.Count("Level cannot be created unless it's currently invalid."));

    std::vector<std::string> states = Build();
    ASSERT_EQ(1, Manager().GetLevelStatus());
    const std::vector<std::string> expected = {"LoadLevelFiles", "LoadAnimsState",    "LoadPrefabsState",
                                               "LoadStoryState", "CreateChunksState", "IdleState"};
    EXPECT_EQ(expected, states);
    // ground and sky of two sections: "rocks_anim" is named by every plane but loaded once.
    const std::vector<std::string> loads = {"anim\\ground_anim", "anim\\rocks_anim", "anim\\sky_anim"};
    EXPECT_EQ(loads, m_backend.m_animLoads);
    const std::vector<std::string> owned = {"ground_anim:2:game", "rocks_anim:2:game", "sky_anim:2:game"};
    EXPECT_EQ(owned, m_backend.m_owned);
    EXPECT_EQ(0, Manager().GetCurrentSection());
    EXPECT_TRUE(Manager().IsSectionReady());
}

// Guards the spreading of animation loads over ticks. Jobs are pumped after each tick, so a tick
// that queued two loads would make the list grow by two and break the limit of previous + 1.
TEST_F(LevelManagerTest, AnimationsAreQueuedOnePerTick)
{
    ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
    size_t previous = 0;
    for (int32_t i = 0; i < 100 && Manager().GetLevelStatus() == 0; ++i)
    {
        Manager().Tick(0.0f, false);
        KyLevelManagerTest::PumpJobs(*m_creator);
        EXPECT_LE(m_backend.m_animLoads.size(), previous + 1);
        previous = m_backend.m_animLoads.size();
    }
    // Two planes give three loads: ground_anim, sky_anim and the rocks_anim that both planes name.
    EXPECT_EQ(3u, previous);
}

// Sections follow the order of the prelevel modifiers, with the main level last. The third
// modifier, "hqdoor", adds nothing here because no story playlist is published, so the count is 2
// + 1 = 3 and not 4.
TEST_F(LevelManagerTest, TwoPreLevelsGiveThreeSectionsAndTheMainLevelKeepsItsModifiers)
{
    m_backend.m_files["pre_a.xml"] = MakeLevelFile({"a"});
    m_backend.m_files["pre_b.xml"] = MakeLevelFile({"b"});
    m_mission.levelModifiers = {Modifier("prelevel", "pre_a.xml"), Modifier("prelevel", "pre_b.xml"),
                                Modifier("prelevel", "hqdoor")};
    ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
    Build();
    ASSERT_EQ(3, Manager().GetSectionCount());
    EXPECT_STREQ("a", Manager().GetSection(0)->planes[0].id.CStr());
    EXPECT_STREQ("b", Manager().GetSection(1)->planes[0].id.CStr());
    EXPECT_STREQ("ground", Manager().GetSection(2)->planes[0].id.CStr());
    // The first pre-level's own list: the seven pre-level modifiers, undone when it is left.
    EXPECT_EQ(7u, Manager().GetSection(0)->levelModifiers.size());
    // The modifiers a pre-level brings are put on the first section alone; a second pre-level gets
    // no list of its own.
    EXPECT_TRUE(Manager().GetSection(1)->levelModifiers.empty());
}

// The game's story playlist and host playlist, published for one test.
class PublishedPlaylists
{
public:
    // The library and the playlist source are process-wide, so at most one object of this type may
    // exist at a time, and it must be alive whenever a level is begun that should see the
    // playlists.
    PublishedPlaylists()
    {
        s_playlist = &m_playlist;
        KyLevelUtils::SetStoryLibrary(&m_story);
        // The lambda captures nothing and reads the static s_playlist, which is why the playlist's
        // address is stored there first.
        KyLevelUtils::SetHostLevelPlaylistSource([]() -> const KyLevelPlaylist* { return s_playlist; });
    }
    ~PublishedPlaylists()
    {
        // Both globals are withdrawn here because they lead to members of this object, which would
        // dangle in the next test.
        KyLevelUtils::SetStoryLibrary(nullptr);
        KyLevelUtils::SetHostLevelPlaylistSource(nullptr);
        s_playlist = nullptr;
    }
    static KyLevelPlaylistBossSettings Boss(const char* playlist, const char* miniBoss, const char* preview, const char* anim)
    {
        KyLevelPlaylistBossSettings boss;
        boss.objectivePlaylist = playlist;
        boss.miniBossObjective = miniBoss;
        boss.previewObjective = preview;
        boss.animFile = anim;
        return boss;
    }
    KyStoryLibrary m_story;
    KyLevelPlaylist m_playlist;
    static inline const KyLevelPlaylist* s_playlist = nullptr;
};

// The index counts from 0, so 1 picks "hq_second.xml". The backend has no entry for
// "hq_first.xml", so a wrong pick could not produce the "hq" plane that is expected in section 0.
TEST_F(LevelManagerTest, AnHqDoorPreLevelPlaysTheStoryPlaylistsLevel)
{
    PublishedPlaylists published;
    ASSERT_TRUE(published.m_story.AddHqDoorPlaylistEntry("hq_first.xml"));
    ASSERT_TRUE(published.m_story.AddHqDoorPlaylistEntry("hq_second.xml"));
    m_backend.m_files["hq_second.xml"] = MakeLevelFile({"hq"});
    m_mission.hqDoorLevelIndex = 1;
    m_mission.levelModifiers = {Modifier("prelevel", "hqdoor")};
    ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
    Build();
    ASSERT_EQ(2, Manager().GetSectionCount());
    EXPECT_STREQ("hq", Manager().GetSection(0)->planes[0].id.CStr());
    EXPECT_STREQ("ground", Manager().GetSection(1)->planes[0].id.CStr());
    // The pre-level's seven modifiers and the HQ door's played-time lock.
    const auto& own = Manager().GetSection(0)->levelModifiers;
    ASSERT_EQ(8u, own.size());
    EXPECT_EQ(KyHash::Compute("disableupdatelevelplayedtime"), own.back().statId);
}

// With one entry in the playlist, 0 is the sole valid index. The cases are one below it, the first
// past the end and one far past it; each leaves just the main level, and creation does not fail.
TEST_F(LevelManagerTest, AnHqDoorPastTheStoryPlaylistAddsNoSection)
{
    PublishedPlaylists published;
    ASSERT_TRUE(published.m_story.AddHqDoorPlaylistEntry("hq_first.xml"));
    for (int32_t index : {-1, 1, 5})
    {
        // BeginCreateLevel accepts a manager only while its level is invalid, so each case needs a
        // new one.
        m_manager.reset();
        m_mission.hqDoorLevelIndex = index;
        m_mission.levelModifiers = {Modifier("prelevel", "hqdoor")};
        ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
        Build();
        EXPECT_EQ(1, Manager().GetSectionCount()) << index;
    }
}

TEST_F(LevelManagerTest, TheBossAnimationComesFromTheHostPlaylistsBossCycle)
{
    PublishedPlaylists published;
    published.m_playlist.SetBossSettings({PublishedPlaylists::Boss("boss_wasp", "mini_wasp", "preview_wasp", "fbi_boss_wasp"),
                                          PublishedPlaylists::Boss("boss_gran", "mini_gran", "preview_gran",
                                                                   "fbi_boss_grandmother")});
    // Boss modifiers are matched by instanceName, which the shared Modifier helper does not fill.
    auto modifier = [](const char* type, const char* instance) {
        KyLevelModifier out = Modifier(type);
        out.instanceName = instance;
        return out;
    };
    struct Case
    {
        const char* objectivePlaylist;
        std::vector<KyLevelModifier> modifiers;
        const char* expected;
    };
    // The objective playlist is looked up first, then the modifiers. In the fifth case
    // "preview_wasp" is no mini-boss objective, so that modifier finds nothing and the second one
    // decides through "preview_gran". In the last case neither the unknown playlist nor a "hazard"
    // modifier selects a boss, although its instance names one.
    const Case cases[] = {
        {"boss_gran", {}, "fbi_boss_grandmother"},
        // The objective playlist wins over a modifier naming another boss.
        {"boss_wasp", {modifier("enableminiboss", "mini_gran")}, "fbi_boss_wasp"},
        {"", {modifier("enableminiboss", "mini_gran")}, "fbi_boss_grandmother"},
        {"", {modifier("enablebosspreview", "preview_wasp")}, "fbi_boss_wasp"},
        // A mini-boss modifier does not match a preview objective, nor the other way round.
        {"", {modifier("enableminiboss", "preview_wasp"), modifier("enablebosspreview", "preview_gran")},
         "fbi_boss_grandmother"},
        {"unknown", {modifier("hazard", "mini_wasp")}, ""},
    };
    for (const Case& c : cases)
    {
        m_manager.reset();
        m_mission.objectivePlaylist = c.objectivePlaylist;
        m_mission.levelModifiers = c.modifiers;
        ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
        // The choice is made inside BeginCreateLevel, before any tick. That is what lets the file
        // join the level's animation list, checked after Build.
        EXPECT_STREQ(c.expected, Manager().GetBossAnimFile().CStr()) << c.objectivePlaylist;
        Build();
        const auto& anims = Manager().GetAnimFiles();
        // The left side is true when a name is expected. With no boss expected the check turns
        // round: the list must not hold an empty name, which would be a load of nothing.
        EXPECT_EQ(*c.expected != 0, std::find(anims.begin(), anims.end(), KyStringFixed<64>(c.expected)) != anims.end())
            << "the boss animation is loaded with the level";
    }
    // Without a host playlist no boss animation is chosen.
    KyLevelUtils::SetHostLevelPlaylistSource(nullptr);
    m_manager.reset();
    m_mission.objectivePlaylist = "boss_gran";
    ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
    EXPECT_TRUE(Manager().GetBossAnimFile().IsEmpty());
}

// The story ends when two things hold together: the level is an HQ level, and the mission's
// playlistLevelIndex is that of the last boss. With two bosses that index is 1, so {1, 1} ends the
// story, {1, 0} is the first boss, {0, 1} is no HQ level and {1, -1} is no boss at all.
TEST_F(LevelManagerTest, TheLastBossesHqLevelEndsTheStoryAndGradesByItsBoss)
{
    PublishedPlaylists published;
    KyLevelPlaylistBossSettings first = PublishedPlaylists::Boss("a", "", "", "");
    KyLevelPlaylistBossSettings last = PublishedPlaylists::Boss("b", "", "", "");
    // Only the last boss asks for the kill grade, so a true kill grade also proves that the
    // settings were read from the right boss.
    last.firstCycleKillStatGradeMode = 1;
    published.m_playlist.SetBossSettings({first, last});
    struct Case
    {
        uint8_t hqLevel;
        int32_t bossMissionCount;
        bool endStory;
        bool killGrade;
    };
    const Case cases[] = {{1, 1, true, true}, {1, 0, false, false}, {0, 1, false, false}, {1, -1, false, false}};
    for (const Case& c : cases)
    {
        m_manager.reset();
        m_mission.playlistLevelIndex = c.bossMissionCount;
        ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, c.hqLevel, 0, 0, 0));
        EXPECT_EQ(c.endStory, Manager().GetEndStoryOnCompletion()) << int(c.hqLevel) << " " << c.bossMissionCount;
        // The kill grade is read through the state query, which fills the struct behind the
        // pointer during the send. The state therefore has to be a local that outlives the call.
        KyLevelManagerState state;
        KyEntityMessage query(KyHash::Compute("QueryLevelManagerState"));
        query.SetArgument<KyLevelManagerState*>(&state);
        Mgr()->SendMsgToSubscribers(query);
        EXPECT_EQ(c.killGrade, state.killStateGradeOnCompletion) << int(c.hqLevel) << " " << c.bossMissionCount;
    }
}

// A soundtrack moves on only if this level really played it. The first half leaves the song empty
// and expects no advance; the second half gives the song, lets the start play it and expects
// exactly one.
TEST_F(LevelManagerTest, ASequencedSoundtrackTheLevelHasPlayedMovesToItsNextSong)
{
    KyLevelTest::FakeLevelAudio audio;
    audio.m_song = "default";  // the section's soundtrack, as the playlist names it
    m_context.levelAudio = &audio;
    auto advances = [&audio]() { return std::count(audio.m_calls.begin(), audio.m_calls.end(), "advance default"); };
    ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
    Build();
    KyEntityMessage music(KyHash::Compute("RequestEnableLevelMusic"));
    Mgr()->SendMsgToSubscribers(music);
    // Building the level already made audio calls. Clearing them leaves only what the start and
    // the advance add.
    audio.m_calls.clear();
    // Not played yet: the next level starts where this one would have.
    audio.m_song = "";
    StartLevel(1.0f);
    Manager().AdvanceSectionSoundtrack();
    EXPECT_EQ(0, advances());
    audio.m_song = "default";
    // With the fake reporting that no music plays, the start has to issue "play" itself; the next
    // check makes sure it did before the advance is judged.
    audio.m_musicPlaying = false;
    StartLevel(1.0f);
    ASSERT_NE(std::find(audio.m_calls.begin(), audio.m_calls.end(), "play"), audio.m_calls.end());
    Manager().AdvanceSectionSoundtrack();
    EXPECT_EQ(1, advances());
    // The audio object is a local and dies when the test body ends, before TearDown, so the
    // manager that holds its address must go now.
    m_manager.reset();
}

TEST_F(LevelManagerTest, TheObjectivePlaylistGetsTheLevelSeedWithItsMask)
{
    // The listener exists before creation begins, because the playlist message is sent while the
    // level is being created.
    Listener playlist(Mgr(), "SetObjectivePlaylist");
    m_mission.seed = 0x12345678u;
    m_mission.objectivePlaylist = "boss_a";
    ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 7, 9));
    Build();
    ASSERT_EQ(1u, playlist.Count());
    const auto payload = playlist.m_messages[0].GetArgument<KyLevelSetObjectivePlaylistStruct>();
    // The message carries the masked seed, not the mission's: 0x12345678 comes out as 0. The two
    // values behind it are the last arguments of BeginCreateLevel, unchanged and in the same
    // order.
    EXPECT_EQ(0u, payload.seed);
    EXPECT_STREQ("boss_a", payload.name.CStr());
    EXPECT_EQ(7, payload.valueA);
    EXPECT_EQ(9, payload.valueB);
}

// The invalid plane stands in the middle, so the test also shows that the planes after it are
// still created. Compare the chunk creator error below, which fails the whole level.
TEST_F(LevelManagerTest, AnInvalidMapIsSkippedAndTheOthersAreCreated)
{
    m_backend.m_files["level_main.xml"] = MakeLevelFile({"ground", "invalid_mid", "sky"});
    ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
    Build();
    ASSERT_EQ(1, Manager().GetLevelStatus());
    const std::vector<std::string> created = {"ground", "sky"};
    EXPECT_EQ(created, m_backend.m_chunkCreators);
    ASSERT_NE(nullptr, Manager().GetCurrentLevel());
    EXPECT_EQ(2, Manager().GetCurrentLevel()->GetPlaneCount());
}

TEST_F(LevelManagerTest, BadLevelFilesAndStartSectionsFailCreation)
{
    struct Case
    {
        const char* file;
        int32_t startSection;
        const char* log;
        bool begins;
    };
    // The two kinds of failure come at different times. A missing file lets creation begin and
    // fails it during the ticks; a start section outside the level is refused at once, and with
    // one section only 0 is inside. Both end with exit mode 1 and no section live.
    const Case cases[] = {
        {"missing.xml", 0, "Failed to create level maps.", true},
        {"level_main.xml", 1, "Invalid start section 1 (there are 1 sections)", false},
        {"level_main.xml", -1, "Invalid start section -1 (there are 1 sections)", false},
    };
    for (const Case& c : cases)
    {
        KyCapturingLogListener log;
        m_manager.reset();
        m_mission.levelFile = c.file;
        EXPECT_EQ(c.begins, Manager().BeginCreateLevel(m_mission, 0, c.startSection, 0, 0)) << c.file;
        // For a refused begin the exit mode is already set, so Build's loop ends at once; for the
        // missing file its ticks are what bring the failure out.
        Build();
        EXPECT_EQ(1, log.Count(c.log)) << c.file;
        EXPECT_EQ(1, Manager().GetExitMode()) << c.file;
        EXPECT_EQ(-1, Manager().GetCurrentSection());
    }
}

// Unlike an invalid map, an error from a chunk creator is not skipped, even though "ground" alone
// could have been created: the status becomes -1 and no section goes live.
TEST_F(LevelManagerTest, AChunkCreatorErrorFailsTheLevel)
{
    KyCapturingLogListener log;
    m_backend.m_files["level_main.xml"] = MakeLevelFile({"ground", "broken"});
    ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
    Build();
    EXPECT_EQ(-1, Manager().GetLevelStatus());
    EXPECT_EQ(1, log.Count("Failed to create chunks."));
    EXPECT_EQ(-1, Manager().GetCurrentSection());
}

TEST_F(LevelManagerTest, StoryFilesAreLoadedPerSectionAndTheSectionStartActionRuns)
{
    KyStoryActionManager story(nullptr, nullptr);
    m_context.story = &story;
    m_backend.m_files["level_main.xml"] = MakeLevelFile({"ground"}, "main_story.xml");
    // The level file names just "main_story.xml"; the manager puts the design\story folder in
    // front, so the backend's key has to carry it.
    m_backend.m_stories["design\\story\\main_story.xml"] = {"OnSectionStart", "OnLevelLoaded"};
    ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
    Build();
    // Loading and starting are separate. Both root actions belong to the section, but going live
    // starts only OnSectionStart; OnLevelLoaded waits for the message sent below.
    ASSERT_EQ(2u, Manager().GetSection(0)->storyActions.size());
    ASSERT_EQ(1u, story.GetRootActionCount());
    EXPECT_STREQ("OnSectionStart", story.GetRootAction(0)->GetName());
    KyEntityMessage loaded(KyHash::Compute("InformLevelLoaded"));
    loaded.SetArgument<bool>(false);
    Mgr()->SendMsgToSubscribers(loaded);
    ASSERT_EQ(2u, story.GetRootActionCount());
    EXPECT_STREQ("OnLevelLoaded", story.GetRootAction(1)->GetName());
    // Leaving the section runs its end action, which this level has none of.
    m_manager.reset();
    // Destroying the manager leaves the section. With no end action in this story nothing is
    // started, so the count stays at 2.
    EXPECT_EQ(2u, story.GetRootActionCount());
}

// --- Weather, selection and tint draws --------------------------------------------------

KyLevelSectionData WeatherSection(std::vector<std::pair<float, const char*>> entries)
{
    KyLevelSectionData section;
    int i = 0;
    for (const auto& [chance, group] : entries)
    {
        KyLevelWeatherData weather;
        // Names follow the position in the list, weather0, weather1 and so on, so a modifier can
        // address an entry by name.
        weather.name.Format("weather%d", i++);
        weather.chance = chance;
        weather.exclusiveGroup = group;
        section.weather.push_back(weather);
    }
    return section;
}

TEST(LevelManagerWeather, AGroupShortOfOneHundredSometimesChoosesNothing)
{
    int none = 0;
    int both = 0;
    for (uint32_t seed = 0; seed < 2000; ++seed)
    {
        // Chances within one exclusive group add up: 30 + 30 leaves 40 in 100 draws with no
        // weather. The second section sums to 150, past 100, so one of its two entries is chosen
        // for each seed, never both.
        KyLevelSectionData section = WeatherSection({{30.0f, "rain"}, {30.0f, "rain"}});
        KyLevelManager::ChooseWeather({}, section, seed);
        none += section.chosenWeather.empty() ? 1 : 0;
        both += section.chosenWeather.size() > 1 ? 1 : 0;
        KyLevelSectionData full = WeatherSection({{80.0f, "rain"}, {70.0f, "rain"}});
        KyLevelManager::ChooseWeather({}, full, seed);
        EXPECT_EQ(1u, full.chosenWeather.size());
    }
    EXPECT_EQ(0, both);
    // The seeds are the fixed run 0 to 1999, so the result repeats from run to run. The tolerance
    // of 0.04 is more than three standard deviations (about 0.011) for this number of draws.
    EXPECT_NEAR(0.4, none / 2000.0, 0.04);
}

// "weatherchance" lifts weather0 from 0 to 100, and "weatheradd" appends snow with a chance of
// 1024, far over 100, so both are certain for any seed. The chosen list holds indices into
// section.weather, not names.
TEST(LevelManagerWeather, WeatherModifiersRaiseOrAddEntries)
{
    KyLevelSectionData section = WeatherSection({{0.0f, ""}});
    KyLevelManager::ChooseWeather({Modifier("weatheradd", "snow"), Modifier("weatherchance", "weather0", "", 100.0f)},
                                  section, 5);
    ASSERT_EQ(2u, section.weather.size());
    EXPECT_EQ(1024.0f, section.weather[1].chance);
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), section.chosenWeather);

    // A section without weather of its own stays without: the same "weatheradd" adds nothing to an
    // empty list.
    KyLevelSectionData empty;
    KyLevelManager::ChooseWeather({Modifier("weatheradd", "snow")}, empty, 5);
    EXPECT_TRUE(empty.weather.empty());
    EXPECT_TRUE(empty.chosenWeather.empty());
}

TEST(LevelManagerWeather, OneSeedGivesEverySectionTheSameDraws)
{
    KyLevelSectionData sections[2];
    for (KyLevelSectionData& section : sections)
    {
        section = WeatherSection({{50.0f, ""}, {40.0f, "g"}, {40.0f, "g"}});
        // Each variable is a name with a first and a last value. "road" draws from 0 to 9, "fixed"
        // has one possible value, and "upside", whose last value 2 is below its first value 5,
        // yields its first.
        section.selectionVars = {{KyStringFixed<64>("road"), 0, 9}, {KyStringFixed<64>("fixed"), 3, 3},
                                 {KyStringFixed<64>("upside"), 5, 2}};
        section.tints.resize(5);
        for (size_t i = 0; i < section.tints.size(); ++i)
            section.tints[i].lerp = 0.1f * float(i + 1);
        // Each draw takes the seed as an argument and keeps no state between sections, so two
        // equal sections with seed 77 must agree on weather, variables and tint. State carried
        // from one section to the next would break this.
        KyLevelManager::ChooseWeather({}, section, 77);
        KyLevelManager::ResolveSelectionVars(section, 77);
    }
    EXPECT_EQ(sections[0].chosenWeather, sections[1].chosenWeather);
    ASSERT_EQ(3u, sections[0].selectionValues.size());
    EXPECT_EQ(sections[0].selectionValues[0].value, sections[1].selectionValues[0].value);
    EXPECT_EQ(3, sections[0].selectionValues[1].value);
    EXPECT_EQ(5, sections[0].selectionValues[2].value);
    EXPECT_EQ(KyLevelManager::ComputeSectionTint(sections[0], 77), KyLevelManager::ComputeSectionTint(sections[1], 77));
}

// --- Sections, exits and the end of the level ---------------------------------------------

TEST_F(LevelManagerTest, SectionsOutsideTheLevelAreRefusedAndTheFirstExitRequestWins)
{
    ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
    Build();
    KyCapturingLogListener log;
    // Section numbers run from 0, and -1 stands for "no section live". So 3 and -2 are refused
    // with a log line and leave section 0 running, while -1 is accepted below.
    Manager().ActivateLevelSection(3);
    Manager().ActivateLevelSection(-2);
    EXPECT_EQ(1, log.Count("Invalid level section activated: 3 (there are 1 sections)"));
    EXPECT_EQ(1, log.Count("Invalid level section activated: -2 (there are 1 sections)"));
    EXPECT_EQ(0, Manager().GetCurrentSection());

    // Leaving the level's only section: its end, then no section live.
    Listener ended(Mgr(), "InformEndLevelSection");
    Listener created(Mgr(), "InformLevelSectionEntitiesCreated");
    Manager().ActivateLevelSection(-1);
    // Asking again for what is already the case raises no second pair of messages, hence the
    // counts of 1.
    Manager().ActivateLevelSection(-1);
    ASSERT_EQ(1u, ended.Count());
    // The two messages carry different numbers: the end message names the section that was left,
    // 0, and the created message names the one now live, -1.
    EXPECT_EQ(0, ended.m_messages[0].GetArgument<int32_t>());
    ASSERT_EQ(1u, created.Count());
    EXPECT_EQ(-1, created.m_messages[0].GetArgument<int32_t>());
    EXPECT_EQ(nullptr, KyLevelUtils::GetCurrentLevel());

    // The first request holds until it is cleared. 5 is refused while 3 stands, the exit mode
    // stays 3, and the same request succeeds after ClearExitMode.
    EXPECT_TRUE(Manager().RequestExitMode(3));
    EXPECT_FALSE(Manager().RequestExitMode(5));
    EXPECT_EQ(3, Manager().GetExitMode());
    EXPECT_EQ(1, log.Count("Failed to request exit mode 5 because there is already a request for exit mode 3"));
    Manager().ClearExitMode();
    EXPECT_TRUE(Manager().RequestExitMode(5));
}

// A failed send is an error only in a network session: a machine playing
// alone has nobody to inform.
TEST_F(LevelManagerTest, OnlyTheHostSendsTheAdvanceAndItAdvancesEvenWhenSendingFails)
{
    m_backend.m_files["pre.xml"] = MakeLevelFile({"a"});
    m_mission.levelModifiers = {Modifier("prelevel", "pre.xml")};
    // The client comes first so that after the loop m_sent still holds the host's message, whose
    // bytes are checked below.
    for (bool host : {false, true})
    {
        m_manager.reset();
        m_link.m_sent.clear();
        m_users.m_host = host;
        // The fake link refuses each send. Only the host tries to send, so only the host can log
        // the failure, and it must advance all the same.
        m_link.m_sendResult = false;
        m_link.m_online = host;
        ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
        Build();
        ASSERT_EQ(0, Manager().GetCurrentSection());
        Listener advanced(Mgr(), "InformAdvanceToLevelSection");
        KyCapturingLogListener log;
        EXPECT_TRUE(Manager().RequestAdvanceToNextSection());
        EXPECT_EQ(host ? 1 : 0, m_link.Count(168));
        EXPECT_EQ(host ? 1 : 0, log.Count("Failed to inform remote users to advance section."));
        // The old section is left within the request itself, while the next one needs several
        // ticks to come up. Until then no section is live and a second request is refused.
        EXPECT_EQ(-1, Manager().GetCurrentSection());
        EXPECT_FALSE(Manager().RequestAdvanceToNextSection());
        for (int32_t i = 0; i < 20 && Manager().GetCurrentSection() != 1; ++i)
        {
            Manager().Tick(0.0f, false);
            KyLevelManagerTest::PumpJobs(*m_creator);
        }
        EXPECT_EQ(1, Manager().GetCurrentSection());
        ASSERT_EQ(1u, advanced.Count());
        EXPECT_EQ(1, advanced.m_messages[0].GetArgument<int32_t>());
        // The old section's level is gone; the new one is live.
        EXPECT_EQ(nullptr, Manager().GetSection(0)->level.Get());
        EXPECT_EQ(KyLevelUtils::GetCurrentLevel(), Manager().GetCurrentLevel());
        // Section 1 is the last of the two, so there is nothing left to advance to.
        EXPECT_FALSE(Manager().RequestAdvanceToNextSection());
    }
    ASSERT_EQ(1, m_link.Count(168));
    // The message body begins after a header of four bytes; its first byte is the number of the
    // section to go to, read as a signed value.
    EXPECT_EQ(1, int8_t(m_link.m_sent.back().bytes[4]));

    // The host of a one-machine game sends too, and its send that finds no
    // session is not logged as a failure.
    m_manager.reset();
    m_link.m_sent.clear();
    m_link.m_online = false;
    ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
    Build();
    KyCapturingLogListener log;
    EXPECT_TRUE(Manager().RequestAdvanceToNextSection());
    EXPECT_EQ(1, m_link.Count(168));
    EXPECT_EQ(0, log.Count("Failed to inform remote users to advance section."));
}

TEST_F(LevelManagerTest, AnAdvanceHeldForExactlyATenthDoesNotYetExit)
{
    m_backend.m_files["pre.xml"] = MakeLevelFile({"a"});
    m_mission.levelModifiers = {Modifier("prelevel", "pre.xml")};
    ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
    Build();
    KyEntityMessage advance(KyHash::Compute("RequestAdvanceToNextLevelSection"));
    Mgr()->SendMsgToSubscribers(advance);
    // 0.05f + 0.05f gives exactly 0.1f, so the check falls right on the boundary: the held time
    // has to exceed a tenth of a second, and one more millisecond is enough.
    Manager().Tick(0.05f, false);
    Manager().Tick(0.05f, false);
    EXPECT_EQ(-1, Manager().GetExitMode());
    Manager().Tick(0.001f, false);
    EXPECT_EQ(2, Manager().GetExitMode());
}

TEST_F(LevelManagerTest, PickupsAreCountedInTheFormsOfBothTheirSenders)
{
    m_backend.m_files["level_pre.xml"] = MakeLevelFile({"ground"});
    m_mission.levelModifiers.push_back(Modifier("prelevel", "level_pre.xml"));
    ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
    Build();
    // The registry's record by value and a player's HUD record by pointer.
    const float at[3] = {0.0f, 0.0f, 0.0f};
    KyEntityMessage byValue(KyHash::Compute("InformPickupTaken"));
    // The same message id arrives with two argument types, a KyPickupTakenInfo by value and a
    // pointer to a KyLootHudParticleStruct, and the manager must tell them apart. Kind 1 comes
    // once in each form, giving 2; kind 2 comes once; the kind 5 record has an amount of 3, and
    // its total grows by that amount.
    byValue.SetArgument(KyPickupTakenInfo{at, 1, 1});
    Mgr()->SendMsgToSubscribers(byValue);
    const Math::KyVector3 where;
    for (const KyLootHudParticleStruct& loot :
         {KyLootHudParticleStruct{&where, 1, 1}, KyLootHudParticleStruct{&where, 2, 1}, KyLootHudParticleStruct{&where, 5, 3}})
    {
        KyEntityMessage byPointer(KyHash::Compute("InformPickupTaken"));
        byPointer.SetArgument(&loot);
        Mgr()->SendMsgToSubscribers(byPointer);
    }
    EXPECT_EQ(Manager().GetPickupCounts().kind1, 2u);
    EXPECT_EQ(Manager().GetPickupCounts().kind2, 1u);
    EXPECT_EQ(Manager().GetPickupCounts().kind5Total, 3u);
}

// A dead player character and the answers of the end animations.
class LevelEndTest : public LevelManagerTest
{
protected:
    void SetUp() override
    {
        LevelManagerTest::SetUp();
        m_player = new KyEntity();
        auto* component = new KyEntityTest::RecordingComponent("player", 0);
        // The answers read the fixture's flags when a message arrives, so a test changes the
        // player's state by setting a flag between ticks. Outside the pod the launch pod message
        // returns "no match" rather than a false argument.
        component->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() == KyHash::Compute("QueryInDeathNoReviveState"))
                message.SetArgument<bool>(m_dead);
            else if (message.GetId() == KyHash::Compute("QueryExtracted"))
                message.SetArgument<bool>(m_extracted);
            else if (message.GetId() == KyHash::Compute("PlayerLaunchPodModeActive") && !m_inPod)
                return int32_t(kMsgResultNoMatch);
            return int32_t(kMsgResultHandled);
        };
        m_player->AddComponent(component);
        auto* control = new KyPlayerControlComponent();
        control->SetPlayerIndex(0);
        m_player->AddComponent(control);
        KyGameEntityUtils::RegisterPlayerCharacter(m_player->GetHandle());
        KyGameEntityUtils::SetPlayerCharacterSlot(m_player->GetHandle(), 0);
        m_gameOver = std::make_unique<Listener>(Mgr(), "QueryGameOverAnimComplete");
        m_pendingFail = std::make_unique<Listener>(Mgr(), "InformPendingFailLevel");
        m_gameOver->m_answer = [this](KyEntityMessage& message) { message.SetArgument<bool>(m_animDone); };
        // The level is already built when a test body starts. A test that wants other settings for
        // its level has to reset the manager and begin again.
        ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
        Build();
    }
    // Ticks of 0.1 s until the exit mode is set; the seconds that took.
    float SecondsToExit()
    {
        float t = 0.0f;
        // The limit of 30 seconds lies well past the longest wait tested, about 15 seconds, so an
        // end that never comes shows up as a failed check and not as an endless loop.
        for (; t < 30.0f && Manager().GetExitMode() == -1; t += 0.1f)
        {
            Manager().Tick(0.1f, false);
            // The host handles its own pending message as every peer does.
            for (size_t i = m_handled; i < m_link.m_sent.size(); ++i)
                if (m_link.m_sent[i].type == 165)
                    Manager().OnPendingFailMessage(m_link.m_sent[i].bytes.data(), nullptr, nullptr);
            // Remembering how far the list has been read keeps a message from being handed back
            // twice.
            m_handled = m_link.m_sent.size();
        }
        return t;
    }

    KySmartPointer<KyEntity> m_player;
    std::unique_ptr<Listener> m_gameOver;
    std::unique_ptr<Listener> m_pendingFail;
    bool m_dead = false;
    bool m_extracted = false;
    bool m_inPod = true;
    bool m_animDone = true;
    size_t m_handled = 0;
};

TEST_F(LevelEndTest, AGameOverWaitsTenSecondsOnlineAndATenthOffline)
{
    struct Case
    {
        bool online;
        bool animDone;
        float from;
        float to;
    };
    // The ranges leave room for steps of 0.1 s and float rounding. Offline the level ends after
    // about a tenth of a second, online after ten seconds, and online with an end animation that
    // never reports itself done after fifteen.
    for (const Case& c : {Case{false, true, 0.1f, 0.45f}, Case{true, true, 9.9f, 10.4f}, Case{true, false, 14.9f, 15.4f}})
    {
        m_manager.reset();
        m_dead = false;
        // Messages of the level before are marked as read, or its fail message would be delivered
        // to the new manager and end that level early.
        m_handled = m_link.m_sent.size();
        ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
        Build();
        m_link.m_online = c.online;
        m_animDone = c.animDone;
        m_dead = false;
        // With the player alive the end timer must stay at 0, so the seconds measured next run
        // from the moment of death.
        for (int i = 0; i < 5; ++i)
            Manager().Tick(0.1f, false);
        EXPECT_EQ(0.0f, Manager().GetEndLevelTimer());
        m_dead = true;
        const float seconds = SecondsToExit();
        EXPECT_EQ(5, Manager().GetExitMode());
        EXPECT_GE(seconds, c.from);
        EXPECT_LE(seconds, c.to);
    }
    // The fail message went out once a level and was taken once a level.
    EXPECT_EQ(3, m_link.Count(165));
    EXPECT_EQ(3u, m_pendingFail->Count());
}

TEST_F(LevelEndTest, AnExtractionLeavesTheLevelAsWonATenthLaterAndOnlyOnce)
{
    m_extracted = true;
    // One tick of 0.05 s is too short, and the second, which makes a tenth, leaves with exit mode
    // 3. Here reaching the tenth is enough, whereas a held section advance has to exceed it.
    Manager().Tick(0.05f, false);
    EXPECT_EQ(-1, Manager().GetExitMode());
    Manager().Tick(0.05f, false);
    EXPECT_EQ(3, Manager().GetExitMode());
    KyCapturingLogListener log;
    // The player still reports being extracted on these ticks. The manager must not ask for the
    // exit again, or the refused request would be logged.
    for (int i = 0; i < 3; ++i)
        Manager().Tick(0.1f, false);
    EXPECT_EQ(3, Manager().GetExitMode());
    EXPECT_EQ(0, log.Count("Failed to request exit mode"));
    EXPECT_EQ(0, m_link.Count(165));
}

TEST_F(LevelEndTest, APendingEndReachesALateJoinerOnly)
{
    // Any distinct address serves as a player here: the pointer is stored and compared with the
    // receiver, never read through as a player.
    IKyNetPlayer* joiner = reinterpret_cast<IKyNetPlayer*>(&m_handled);
    m_link.m_players[0] = joiner;
    m_dead = true;
    Manager().Tick(0.1f, false);
    ASSERT_EQ(1, m_link.Count(165));
    // The death has already sent the fail message once. The new character sits in slot 0, so the
    // second copy goes to the player the link knows for that slot and not to everyone.
    KyEntityMessage created(KyHash::Compute("InformPlayerCharacterCreated"));
    created.SetArgument<KyEntityHandle>(m_player->GetHandle());
    Mgr()->SendMsgToSubscribers(created);
    ASSERT_EQ(2, m_link.Count(165));
    EXPECT_EQ(joiner, m_link.m_sent.back().receiver);

    // Every peer takes the fail once, however often it arrives.
    Manager().OnPendingFailMessage(nullptr, nullptr, nullptr);
    Manager().OnPendingFailMessage(nullptr, nullptr, nullptr);
    EXPECT_EQ(1u, m_pendingFail->Count());

    KyEntityMessage pending(KyHash::Compute("QueryPendingEndLevel"));
    // The query now answers 2, the pending mission complete, although a fail was pending before
    // it.
    Manager().OnPendingMissionCompleteMessage(nullptr, nullptr, nullptr);
    Mgr()->SendMsgToSubscribers(pending);
    EXPECT_EQ(2, pending.GetArgument<int32_t>());
}

// Each minute the level names what carries a riding player: the mount's
// network id, its name, whose it is and where, read from the mount entity
// alone (a mount of any kind has those); a mount that is gone gives no line.
TEST_F(LevelEndTest, TheMinuteLineNamesWhatCarriesARidingPlayer)
{
    KyLogManager* logs = KySingleton<KyLogManager>::GetInstance();
    logs->SetLevelEnabled(kLogStatus, true);
    logs->SetLevelMask(kLogStatus, ~0ull);
    m_player->AddComponent(new KyCharacterComponent());
    KySmartPointer<KyEntity> mount(new KyEntity());
    mount->SetName("minimech");
    mount->AddComponent(new KyCharacterComponent());
    mount->SetPosition(329.0f, 5.0f);
    ASSERT_TRUE(KyCharacterUtils::Mount(m_player->GetHandle(), mount->GetHandle()));
    const std::string rides = "Player slot 0 rides network id " + std::to_string(mount->GetNetworkId()) +
                              " (minimech, local), at 329 5";
    struct Case
    {
        const char* what;
        int lines;
    };
    // The riding case has to come first, since destroying the mount cannot be undone for a later
    // case.
    for (const Case c : {Case{"riding", 1}, Case{"its mount gone", 0}})
    {
        if (c.lines == 0)
        {
            mount->Destroy();
            mount = nullptr;
        }
        KyCapturingLogListener log;
        // 610 ticks of 0.1 s are 61 seconds, so each pass crosses one full minute and writes one
        // line: the first at 60 s, the second, which runs from 61 to 122 s, at 120 s.
        for (int i = 0; i < 610; ++i)
            Manager().Tick(0.1f, false);
        EXPECT_EQ(log.Count("Players at "), 1) << c.what;
        EXPECT_EQ(log.Count(" rides network id "), c.lines) << c.what;
        EXPECT_EQ(log.Count(rides), c.lines) << c.what;
    }
}

// The minute line tells a player with a sliver of health (to the hundredth)
// from one at none, and a dead player the launch pod brings back reads
// "reviving", not "alive".
TEST_F(LevelEndTest, TheMinuteLineTellsASliverOfHealthAndARevivalFromLife)
{
    KyLogManager* logs = KySingleton<KyLogManager>::GetInstance();
    logs->SetLevelEnabled(kLogStatus, true);
    logs->SetLevelMask(kLogStatus, ~0ull);
    auto* health = new KyHealthComponent();
    m_player->AddComponent(health);
    health->SetMaxHealth(54.0f, true);
    struct Case
    {
        float health;
        bool inPod;
        const char* reads;
    };
    // Only health 0 together with the launch pod reads "reviving"; 0 outside the pod and 30 inside
    // it both read "alive". The sliver prints with two decimals as 0.30, so it cannot be taken for
    // the plain 0 of an empty bar.
    const Case cases[] = {{0.3f, false, "[slot 0 local alive (), health 0.30 of 54,"},
                          {0.0f, true, "[slot 0 local reviving () in the launch pod, health 0 of 54,"},
                          {0.0f, false, "[slot 0 local alive (), health 0 of 54,"},
                          {30.0f, true, "[slot 0 local alive () in the launch pod, health 30 of 54,"}};
    for (const Case& c : cases)
    {
        health->SetHealth(c.health);
        m_inPod = c.inPod;
        KyCapturingLogListener log;
        for (int i = 0; i < 610; ++i)
            Manager().Tick(0.1f, false);
        EXPECT_EQ(log.Count("Players at "), 1) << c.reads;
        EXPECT_EQ(log.Count(c.reads), 1) << c.reads;
    }
}

int ComponentCount(const KyEntity* entity)
{
    int n = 0;
    // The component list can hold null entries, so its size would count too many.
    for (KyComponentBase* component : entity->GetComponents())
        n += component != nullptr ? 1 : 0;
    return n;
}

// --- Utility entities and initial loot ----------------------------------------------------

TEST_F(LevelManagerTest, TheUtilityAndHudEntitiesCarryTheirComponentsAndHostNetIds)
{
    // Surfaces that report no depth of their own lie in the characters' plane.
    const int32_t characterZ = KyGameCollisionUtil::GetCharacterZ();
    // The depth is global to the game, so the old value is kept and put back at the end. 7 is set
    // before the level is created, because the hazard manager picks up its default surface depth
    // then.
    KyGameCollisionUtil::SetCharacterZ(7);
    for (bool host : {true, false})
    {
        KyCapturingLogListener log;
        m_manager.reset();
        m_users.m_host = host;
        ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
        Build();
        KyEntity* util = Manager().GetUtilEntity();
        KyEntity* hud = Manager().GetHudEntity();
        ASSERT_NE(nullptr, util);
        ASSERT_NE(nullptr, hud);
        EXPECT_STREQ("Level.UtilEntity", util->GetName().CStr());
        EXPECT_STREQ("Level.LevelHud", hud->GetName().CStr());
        // These counts pin the entity builder's work: adding a component to either entity, or
        // taking one away, has to change the number here as well.
        EXPECT_EQ(18, ComponentCount(util));
        EXPECT_EQ(4, ComponentCount(hud));
        EXPECT_EQ(host ? 1 : 0, log.Count("Assigned util entity net id"));
        EXPECT_EQ(host ? 1 : 0, log.Count("Assigned level hud entity net id"));
        auto* score = util->GetComponent<KyScoreTrackerComponent>();
        ASSERT_NE(nullptr, score);
        // Seven barriers are in use; asking for the eighth gives -1, which marks the end of the
        // list.
        const int32_t barriers[] = {23, 40, 55, 62, 74, 88, 98, -1};
        for (int32_t i = 0; i < 8; ++i)
            EXPECT_EQ(barriers[i], score->GetBarrier(i).value);
        EXPECT_EQ(m_mission.seed, util->GetComponent<KyHazardManagerComponent>()->GetSeed());
        EXPECT_EQ(7, util->GetComponent<KyHazardManagerComponent>()->GetDefaultSurfaceDepth());
    }
    KyGameCollisionUtil::SetCharacterZ(characterZ);
}

TEST_F(LevelManagerTest, TheUtilityEntityAnswersTheGoreQueriesFromTheGamesLibraries)
{
    KyGamePreferencesManager preferences;
    preferences.GetSharedPreferences().m_gore = 1;
    KyLifeformLibrary lifeforms;
    KyLifeformTemplate grunt;
    grunt.id = "grunt";
    KyLifeformTemplate::tGoreItem burst;
    burst.particles.resize(1);
    grunt.AddGoreItem(0x02, burst);
    lifeforms.AddTemplate(grunt);
    m_context.preferences = &preferences;
    m_context.lifeformLibrary = &lifeforms;
    ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
    Build();
    ASSERT_NE(nullptr, Manager().GetUtilEntity()->GetComponent<KyGoreUtilityComponent>());
    // The queries name no entity. They are answered by the gore component on the utility entity,
    // which in turn reads the preferences and the lifeform library of the context, so the level
    // has to be built first.
    EXPECT_TRUE(KyGoreMessage::QueryGoreEnabled());
    KyGoreMessage::tGoreItem item;
    EXPECT_TRUE(KyGoreMessage::QueryGoreItemByLifeformType("grunt", 0x02, &item));
    EXPECT_EQ(item.particles.size(), 1u);
    m_manager.reset();
}

TEST_F(LevelManagerTest, InitialLootFollowsTheChancesOfEachDropEntry)
{
    KyDropTemplateLibrary drops;
    KyDropTemplate drop;
    drop.name = "default";
    // Each of the three chances is rolled on its own: 100 always drops, 50 drops half the time, 0
    // never does. One call therefore spawns one or two pieces, and counts[n] tells how many seeds
    // gave n.
    drop.entries.push_back({0.0f, {100.0f, 50.0f, 0.0f}});
    drops.Add(drop);
    m_context.dropTemplates = &drops;
    ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
    Build();
    Listener loot(Mgr(), "SpawnLevelStartLoot");
    int counts[4] = {};
    for (uint32_t seed = 0; seed < 400; ++seed)
    {
        const size_t before = loot.Count();
        Manager().SpawnInitialLoot(0, seed);
        ++counts[loot.Count() - before];
    }
    EXPECT_EQ(0, counts[0]);
    EXPECT_EQ(0, counts[3]);
    EXPECT_NEAR(0.5, counts[2] / 400.0, 0.08);
}

// --- Messages, penalties and lost items ---------------------------------------------------

// A local player 0 whose profile holds the given number of collected and special items.
class DeathPenaltyTest : public LevelManagerTest
{
protected:
    // The penalties and the profile have to be in place before the level is begun, so that comes
    // last. Item ids run on across both inventories: Prepare(2, 1, ...) puts 0 and 1 among the
    // collected items and 2 among the special ones.
    void Prepare(int32_t collected, int32_t special, float percent)
    {
        m_user.m_profile = &m_profile;
        m_users.m_users[0] = &m_user;
        for (int32_t i = 0; i < collected + special; ++i)
        {
            KyInventoryItem item;
            item.InitPickupItem(KyLootPickupItemData{}, 0);
            item.SetUniqueId(i);
            (i < collected ? m_profile.GetCollectedItemInventory() : m_profile.GetSpecialItemInventory())
                .AddPickupItem(item);
        }
        m_settings.deathPenalty[0] = m_settings.deathPenalty[1] = percent;
        m_player = new KyEntity();
        auto* control = new KyPlayerControlComponent();
        control->SetPlayerIndex(0);
        m_player->AddComponent(control);
        m_player->AddComponent(new KyHealthComponent());  // alive: a death is no wipe
        KyGameEntityUtils::RegisterPlayerCharacter(m_player->GetHandle());
        KyGameEntityUtils::SetPlayerCharacterSlot(m_player->GetHandle(), 0);
        ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
        Build();
    }
    void Die(int32_t sourceType)
    {
        KyEntityMessage death(KyHash::Compute("InformPlayerDeath"));
        death.SetArgument<KyEntityHandle>(m_player->GetHandle());
        // The result slot carries a second input here, not an answer: a pair whose second number
        // is the source type of the death.
        death.SetResult(std::pair<uint32_t, int32_t>(0u, sourceType));
        Mgr()->SendMsgToSubscribers(death);
    }
    // The unique ids of the records of the last message 173.
    std::vector<int> LostIds() const
    {
        std::vector<int> ids;
        const std::vector<uint8_t>& body = m_link.m_sent.back().bytes;
        // Bytes 4 and 5 count the collected and the special records, which follow from byte 20 in
        // steps of 16. Only the low byte of each id is read, enough for the ids below 256 used
        // here.
        for (int i = 0; i < body[4] + body[5]; ++i)
            ids.push_back(body[20 + i * 16]);
        return ids;
    }
    KyGameUserBase m_user;
    KyGameUserProfile m_profile;
    KySmartPointer<KyEntity> m_player;
};

TEST_F(DeathPenaltyTest, ADeathWithManyItemsLosesEightAndOneOfSourceEightNothing)
{
    Prepare(50, 50, 50.0f);
    KyCapturingLogListener log;
    // A death of source type 8 costs nothing: no message is sent and no profile flag is set.
    Die(8);
    EXPECT_TRUE(m_link.m_sent.empty());
    EXPECT_EQ(0u, m_profile.m_miscFlags);

    Die(1);
    // Half of 100 items would be 50; the limit of 8 is what one message can hold, 20 bytes in
    // front and 8 records of 16 bytes, which makes the 148 checked below.
    EXPECT_EQ(1, log.Count("Limiting number of items to lose (should be 50, limiting to 8)"));
    ASSERT_EQ(1, m_link.Count(173));
    const std::vector<uint8_t>& body = m_link.m_sent[0].bytes;
    ASSERT_EQ(148u, body.size());
    EXPECT_EQ(8, body[4] + body[5]);
    // Only the first 32 items can be chosen.
    for (int id : LostIds())
        EXPECT_LT(id, 32);
    EXPECT_NE(0u, m_profile.m_miscFlags & 0x08);
}

TEST_F(DeathPenaltyTest, APlayerNeverLosesMoreItemsThanItHolds)
{
    // 300 percent of three items would be nine. The loss stops at what the player holds, and each
    // item is taken once: ids 0, 1 and 2, two of them collected and one special.
    Prepare(2, 1, 300.0f);
    Die(1);
    ASSERT_EQ(1, m_link.Count(173));
    std::vector<int> ids = LostIds();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ((std::vector<int>{0, 1, 2}), ids);
    EXPECT_EQ(2, m_link.m_sent.back().bytes[4]);
    EXPECT_EQ(1, m_link.m_sent.back().bytes[5]);
}

// The level's currency comes from the real tracker on the util entity: a
// death asks it what the level holds, a failed mission takes it all back.
TEST_F(DeathPenaltyTest, TheCurrencyADeathCostsIsAskedOfTheLevelsTracker)
{
    // Entries 2 and 3 are the currency percentages, 0 and 1 the item ones. They are set before
    // Prepare because that call makes the manager from the settings.
    m_settings.deathPenalty[2] = m_settings.deathPenalty[3] = 50.0f;
    Prepare(0, 0, 0.0f);
    auto* tracker = Manager().GetUtilEntity()->GetComponent<KyCurrencyTrackerComponent>();
    ASSERT_NE(nullptr, tracker);
    const struct
    {
        uint64_t held;
        uint32_t lost;  // half of it; 0: no request is sent
    } cases[] = {{40, 20}, {1, 0}, {0, 0}, {1000, 500}};
    for (const auto& c : cases)
    {
        m_link.m_sent.clear();
        // The tracker is emptied first, so each case holds exactly its own amount and nothing left
        // by the case before.
        tracker->SubtractCurrency(int64_t(tracker->GetCurrency()));
        tracker->AddCurrency(c.held, 1);
        Die(1);
        ASSERT_EQ(c.lost != 0 ? 1 : 0, m_link.Count(176)) << c.held;
        if (c.lost == 0)
            continue;
        const std::vector<uint8_t>& body = m_link.m_sent.back().bytes;
        ASSERT_EQ(20u, body.size());
        // The amount lies in bytes 8 to 11, lowest byte first. For 1000 held the loss is 500, or
        // 0x01F4: 0xF4 in byte 8 and 0x01 in byte 9. Half of 1 rounds down to 0, and then no
        // message goes out.
        EXPECT_EQ(c.lost, uint32_t(body[8]) | uint32_t(body[9]) << 8 | uint32_t(body[10]) << 16 |
                              uint32_t(body[11]) << 24)
            << c.held;
    }
    // A failed mission asks the same tracker and takes back all it holds.
    for (uint64_t held : {0u, 35u})
    {
        tracker->SubtractCurrency(int64_t(tracker->GetCurrency()));
        tracker->AddCurrency(held, 1);
        KyEntityMessage fail(KyHash::Compute("SpawnFailCurrency"));
        Mgr()->SendMsgToSubscribers(fail);
        EXPECT_EQ(0u, tracker->GetCurrency()) << held;
    }
}

class LostItemsTest : public LevelManagerTest
{
protected:
    void SetUp() override
    {
        LevelManagerTest::SetUp();
        // The addresses of separate ints give each player its own identity. The manager compares
        // these pointers with the sender of a message; no player object is behind them.
        m_link.m_hostPlayer = reinterpret_cast<IKyNetPlayer*>(&m_hostTag);
        m_link.m_players[1] = reinterpret_cast<IKyNetPlayer*>(&m_ownerTag);
        ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
        Build();
    }
    // Message 173 for player 1 with a + b records numbered from first.
    static std::vector<uint8_t> Request(uint32_t a, uint32_t b, uint32_t first, uint32_t size = 148)
    {
        // The buffer has at least the full 148 bytes even when the header claims fewer, so a test
        // of a short size stays within allocated memory whatever the handler reads.
        std::vector<uint8_t> message(std::max<uint32_t>(size, 148), 0);
        KyGameSessionMessageDefs::WriteHeader(message.data(), 173, size, true);
        message[4] = uint8_t(a);
        message[5] = uint8_t(b);
        message[6] = 1;
        // Writing stops at eight records, the last ending at byte 147, while the counts may claim
        // more, as in Request(5, 4, 0). Ids take two bytes, low byte first.
        for (uint32_t i = 0; i < a + b && i < 8; ++i)
            message[20 + i * 16] = uint8_t(first + i), message[21 + i * 16] = uint8_t((first + i) >> 8);
        return message;
    }
    static std::vector<uint8_t> Broadcast(uint32_t n, uint32_t size)
    {
        // The spare room for 70 records lets a test claim 65, one over the limit, or a size too
        // small for its count, without reading outside the buffer.
        std::vector<uint8_t> message(std::max<uint32_t>(size, 8) + 16 * 70, 0);
        KyGameSessionMessageDefs::WriteHeader(message.data(), 174, size, false);
        message[4] = uint8_t(n);
        for (uint32_t i = 0; i < n && i < 70; ++i)
            message[8 + i * 16] = uint8_t(i + 1);
        return message;
    }
    IKyNetPlayer* Host() { return m_link.m_hostPlayer; }
    IKyNetPlayer* Owner() { return m_link.m_players[1]; }
    int m_hostTag = 0;
    int m_ownerTag = 0;
    int m_strangerTag = 0;
};

TEST_F(LostItemsTest, TheHostKeepsAtMostSixtyFourLostItemsAndChecksEveryRequest)
{
    Listener changes(Mgr(), "InformLostItemCollectionChange");
    IKyNetPlayer* stranger = reinterpret_cast<IKyNetPlayer*>(&m_strangerTag);
    struct Case
    {
        std::vector<uint8_t> message;
        IKyNetPlayer* from;
        bool taken;
    };
    const Case refused[] = {
        {Request(5, 4, 0), Owner(), false},       // more than eight records
        {Request(2, 0, 0, 100), Owner(), false},  // shorter than the message
        {Request(2, 0, 0), stranger, false},      // not the owner's machine nor the host
    };
    for (const Case& c : refused)
        EXPECT_EQ(c.taken, Manager().OnRequestLostItemsMessage(c.message.data(), c.from, nullptr));
    EXPECT_TRUE(Manager().GetLostItems().empty());

    // Ten requests of eight new ids offer 80 items, the first five from the owner and the others
    // from the host, who may both ask. The first eight requests fill the 64 places; the last two
    // are still answered with true but add nothing.
    for (uint32_t first = 0; first < 80; first += 8)
        EXPECT_TRUE(Manager().OnRequestLostItemsMessage(Request(4, 4, first).data(), first < 40 ? Owner() : Host(), nullptr));
    EXPECT_TRUE(Manager().OnRequestLostItemsMessage(Request(2, 0, 0).data(), Owner(), nullptr));  // already held
    EXPECT_EQ(64u, Manager().GetLostItems().size());
    // Each of the eight requests that added records holds four collected and four special items,
    // and each group raises its own message: 8 x 2 = 16. The full and the repeated requests raise
    // none.
    EXPECT_EQ(16u, changes.Count());  // one per group of each request that added records
}

TEST_F(LostItemsTest, ABonusLevelKeepsNoLostItems)
{
    m_manager.reset();
    m_mission.levelType = 1;
    ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
    Build();
    // True means the message was valid and dealt with, not that its items were kept.
    EXPECT_TRUE(Manager().OnRequestLostItemsMessage(Request(3, 0, 0).data(), Owner(), nullptr));
    EXPECT_TRUE(Manager().GetLostItems().empty());
}

TEST_F(LostItemsTest, AClientFollowsTheHostsBroadcastAndAnUnchangedOneRaisesNothing)
{
    m_users.m_host = false;
    Listener changes(Mgr(), "InformLostItemCollectionChange");
    // Three broadcasts a client must turn down without changing anything: one that does not come
    // from the host, one with 65 records where 64 is the limit, and one whose 40 bytes cannot hold
    // the 3 records it claims, which need 8 + 48 = 56.
    EXPECT_FALSE(Manager().OnLostItemsMessage(Broadcast(3, 8 + 48).data(), Owner(), nullptr));
    EXPECT_FALSE(Manager().OnLostItemsMessage(Broadcast(65, 8 + 16 * 65).data(), Host(), nullptr));
    EXPECT_FALSE(Manager().OnLostItemsMessage(Broadcast(3, 8 + 32).data(), Host(), nullptr));
    EXPECT_EQ(0u, changes.Count());
    EXPECT_TRUE(Manager().OnLostItemsMessage(Broadcast(3, 8 + 48).data(), Host(), nullptr));
    EXPECT_TRUE(Manager().OnLostItemsMessage(Broadcast(3, 8 + 48).data(), Host(), nullptr));
    EXPECT_EQ(3u, Manager().GetLostItems().size());
    EXPECT_EQ(1u, changes.Count());
    // A valid broadcast with no records is not ignored: it empties the client's list and counts as
    // a change.
    EXPECT_TRUE(Manager().OnLostItemsMessage(Broadcast(0, 8).data(), Host(), nullptr));
    EXPECT_TRUE(Manager().GetLostItems().empty());
    EXPECT_EQ(2u, changes.Count());
}

TEST_F(LostItemsTest, TheHostBroadcastsItsLostItemsEveryFourSecondsOnline)
{
    m_link.m_online = true;
    ASSERT_TRUE(Manager().OnRequestLostItemsMessage(Request(2, 1, 0).data(), Owner(), nullptr));
    m_link.m_sent.clear();
    Manager().UpdateBroadcastLostItems(0.01f);
    EXPECT_EQ(1, m_link.Count(174));  // the added items armed the timer
    ASSERT_EQ(8u + 48u, m_link.m_sent[0].bytes.size());
    EXPECT_EQ(3, m_link.m_sent[0].bytes[4]);
    // 39 steps of 0.1 s come to 3.9 s, still short of four seconds. The next 0.15 s passes the
    // mark and sends the second broadcast.
    for (int i = 0; i < 39; ++i)
        Manager().UpdateBroadcastLostItems(0.1f);
    EXPECT_EQ(1, m_link.Count(174));
    Manager().UpdateBroadcastLostItems(0.15f);
    EXPECT_EQ(2, m_link.Count(174));
}

TEST_F(LostItemsTest, LostCurrencyIsCheckedAndCapped)
{
    Listener spawn(Mgr(), "SpawnLostCurrency");
    std::vector<uint8_t> message(20, 0);
    KyGameSessionMessageDefs::WriteHeader(message.data(), 176, 20, true);
    message[4] = 1;
    // The amount is 0xFFFFFFFF, 4294967295 unsigned, which would read as -1 in the signed count
    // that goes out. The cap of 1000000 is applied before that.
    message[8] = message[9] = message[10] = message[11] = 0xFF;
    const float x = 12.5f, y = -3.0f;
    std::memcpy(message.data() + 12, &x, 4);
    std::memcpy(message.data() + 16, &y, 4);
    // The item creator reads a signed count and a pointer to the position.
    Math::KyVector2 at;
    // The position is copied while the message is being sent, since the pointer in the stored
    // message need not stay valid after the call.
    spawn.m_answer = [&](KyEntityMessage& m) {
        if (const Math::KyVector2* position = m.GetResult<const Math::KyVector2*>())
            at = *position;
    };
    EXPECT_FALSE(Manager().OnRequestLostCurrencyMessage(message.data(), reinterpret_cast<IKyNetPlayer*>(&m_strangerTag), nullptr));
    EXPECT_TRUE(Manager().OnRequestLostCurrencyMessage(message.data(), Owner(), nullptr));
    ASSERT_EQ(1u, spawn.Count());
    EXPECT_EQ(1000000, spawn.m_messages[0].GetArgument<int32_t>());
    EXPECT_EQ(x, at.x);
    EXPECT_EQ(y, at.y);
}

TEST_F(LevelManagerTest, JoiningOpensFiveSecondsAfterTheStartAndClosesWhileAnEndIsPending)
{
    ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
    Build();
    KyEntityMessage start(KyHash::Compute("LevelStart"));
    Mgr()->SendMsgToSubscribers(start);
    // 4.9 s is just short of the five seconds after the start and 5.1 s just past them. The
    // pending bonus victory then closes joining again at the next tick.
    Manager().Tick(4.9f, false);
    EXPECT_FALSE(Manager().IsJoinAllowed());
    Manager().Tick(0.2f, false);
    EXPECT_TRUE(Manager().IsJoinAllowed());
    Manager().OnPendingBonusVictoryMessage(nullptr, nullptr, nullptr);
    Manager().Tick(0.1f, false);
    EXPECT_FALSE(Manager().IsJoinAllowed());
}

// A network session that records its host opening it to joiners.
class JoinRecordingNet : public KySessionBaseFakeNet
{
public:
    int32_t SetJoiningAllowed(bool allowed) override
    {
        m_joining = allowed;
        // Counts each call, whichever value it passes, so a repeated opening would be seen even
        // though m_joining stays true.
        ++m_opened;
        return 0;
    }
    bool IsJoiningAllowed() override { return m_joining; }
    bool m_joining = false;
    int32_t m_opened = 0;
};

TEST_F(LevelManagerTest, TheHostOpensTheSessionToJoinersWhenJoiningIsAllowed)
{
    JoinRecordingNet net;
    net.m_inSession = 1;
    KySessionBaseRecorder session(&m_users);
    ASSERT_TRUE(session.Initialize(&net));
    KyGameSessionManagerBase* previous = KyGameServices::Get().m_sessionManager;
    // The session is also published globally. The old pointer is put back at the end, after the
    // manager is gone, because this session is a local of the test.
    KyGameServices::Get().m_sessionManager = &session;
    m_context.session = &session;
    ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
    Build();
    KyEntityMessage start(KyHash::Compute("LevelStart"));
    Mgr()->SendMsgToSubscribers(start);
    Manager().Tick(4.9f, false);
    EXPECT_EQ(net.m_opened, 0) << "not before joining is allowed";
    Manager().Tick(0.2f, false);
    EXPECT_TRUE(net.m_joining);
    Manager().Tick(0.1f, false);
    EXPECT_EQ(net.m_opened, 1) << "an open session is left as it is";
    // A client never opens the session.
    net.m_joining = false;
    // Joining is still allowed by time and the session reads as closed, so being a client is the
    // one thing left that keeps it from being opened.
    m_users.m_host = false;
    Manager().Tick(0.1f, false);
    EXPECT_EQ(net.m_opened, 1);
    m_manager.reset();
    KyGameServices::Get().m_sessionManager = previous;
}

TEST_F(LevelManagerTest, AUserLeavingWithNobodyUpMarksTheOthersUnlessTheSessionIsInState9)
{
    KyGameUserBase stayer;
    KyGameUserBase leaver;
    KyGameUserProfile profile;
    stayer.m_profile = &profile;
    m_users.m_users[0] = &stayer;
    m_users.m_users[1] = &leaver;
    JoinRecordingNet net;
    net.m_inSession = 1;
    net.m_state = 9;
    KySessionBaseRecorder session(&m_users);
    ASSERT_TRUE(session.Initialize(&net));
    m_context.session = &session;
    // No level is created and no player character is registered, so nobody counts as being up. The
    // handler has to work on a manager in that state too.
    Manager().HandleGameUserLeft(&leaver);
    EXPECT_EQ(0u, profile.m_miscFlags) << "waited out in state 9";
    net.m_state = 7;
    Manager().HandleGameUserLeft(&leaver);
    // The mark is bit 0x40 in the flags of the remaining user's profile. It is set when the
    // session is in state 7, while the same call in state 9 left the flags at 0.
    EXPECT_NE(0u, profile.m_miscFlags & 0x40) << "everybody else is down";
    m_manager.reset();
    // Both users are locals of this test, so the user manager, a fixture member that lives longer,
    // must not keep their addresses.
    m_users.m_users[0] = m_users.m_users[1] = nullptr;
}

TEST_F(LevelManagerTest, ASecondInLevelVideoIsRefused)
{
    KyVideoManager videos;
    videos.Initialize(nullptr);
    ASSERT_TRUE(videos.AddVideoMetadata("clip", "clip.bik", false));
    m_context.videos = &videos;
    ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
    Build();
    KyRequestPlayVideoInLevelData request;
    request.videoName = "clip";
    KyCapturingLogListener log;
    // The first request starts the clip and answers true; the second meets a running video and
    // answers false with one log line. The same request succeeds again after CloseVideoMenu.
    for (bool expected : {true, false})
    {
        KyEntityMessage play(KyHash::Compute("RequestPlayVideoInLevel"));
        play.SetArgument<const KyRequestPlayVideoInLevelData*>(&request);
        Mgr()->SendMsgToSubscribers(play);
        EXPECT_EQ(expected, play.GetResult<bool>());
    }
    EXPECT_EQ(1, log.Count("Failed to start in-level video when an in-level video is already playing"));
    Manager().CloseVideoMenu();
    KyEntityMessage again(KyHash::Compute("RequestPlayVideoInLevel"));
    again.SetArgument<const KyRequestPlayVideoInLevelData*>(&request);
    Mgr()->SendMsgToSubscribers(again);
    EXPECT_TRUE(again.GetResult<bool>());
}

TEST_F(LevelManagerTest, PlayedTimeStopsWhilePausedOrLocked)
{
    ASSERT_TRUE(Manager().BeginCreateLevel(m_mission, 0, 0, 0, 0));
    Build();
    StartLevel(1.0f);
    const float played = Manager().GetPlayedTime();
    EXPECT_FLOAT_EQ(1.0f, played);
    Manager().Tick(1.0f, true);
    const KyLevelModifier lock = Modifier("disableupdatelevelplayedtime");
    // Locks are counted, not just switched: two applied and one released leave one in force, so
    // the unpaused tick below adds no played time. A plain flag would have been cleared by the
    // release.
    for (bool applied : {true, true, false})
    {
        KyEntityMessage apply(KyHash::Compute("ApplyLevelModifier"));
        apply.SetArgument<const KyLevelModifier*>(&lock);
        apply.SetResult<bool>(applied);
        Mgr()->SendMsgToSubscribers(apply);
    }
    Manager().Tick(1.0f, false);
    EXPECT_FLOAT_EQ(played, Manager().GetPlayedTime());
}
}  // namespace
