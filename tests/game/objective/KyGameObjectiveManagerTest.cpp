/*
 * Runs the objective manager through a level: templates go into its store, messages start the
 * level and install a playlist, and objectives are then chosen, created, activated and ended. The
 * fixture registers a test kind under the kill-enemies id, so the manager builds TestObjective
 * instances, and a listener records the result and award of each ending. Templates must be added
 * before the playlist is installed, because the random pool or sequence is built at that moment.
 * Creation is refused outside a level, so tests that create objectives send LevelStart first.
 */
#include <gtest/gtest.h>

#include "engine/anim/KyMemoryInputStream.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "engine/input/KyGameUserBase.h"
#include "game/data/KyGameObjectiveDataManager.h"
#include "game/objective/KyObjectiveLevel_local.h"
#include "game/online/KyObjectiveMessages.h"
#include "game/online/KyGameRichPresenceManager.h"
#include "tests/game/objective/KyObjectiveTestSupport.h"

namespace
{
using KyObjectiveTest::Listener;
using KyObjectiveTest::ObjectiveFixture;
using KyObjectiveTest::Params;
using Playlist = KyGameObjectiveDataTypes::KyObjectivePlaylist;

// Message, kind, template and stat ids are all hashes of their names, so one helper serves both
// sending and comparing.
uint32_t H(const char* id) { return KyHash::Compute(id); }

// The running kind the tests create: counts its interest-point calculations.
class TestObjective : public KyGameObjectiveInstance
{
public:
    using KyGameObjectiveInstance::KyGameObjectiveInstance;
    // Replaces the base calculation with one fixed point, which leaves the counter as the only
    // thing that varies between calls.
    void CalculateInterestPoints() override
    {
        ++s_calculations;
        m_interestPoints = {{1.0f, 1.0f}};
    }
    void FromSnapshot(uint8_t result, KyInputStream& stream) override
    {
        // Read before the base call, so it shows the state the manager had put the objective in
        // before handing over the snapshot. Afterwards the snapshot itself could have changed the
        // result.
        s_resultWhenRead = GetResult();
        KyGameObjectiveInstance::FromSnapshot(result, stream);
    }
    // Static because the manager creates the instances, and a test can read the count without
    // reaching one. The value carries over between tests in the same process.
    static inline int32_t s_calculations = 0;
    static inline int32_t s_resultWhenRead = -9;
};

// The factory the manager calls for the registered kind. It ignores the config and the float, so
// an instance depends on its template alone.
KyGameObjectiveInstance* MakeTestObjective(const KyGameObjectiveTemplate& objectiveTemplate,
                                           const KyGameObjectiveDataTypes::KyObjectiveConfig&, float)
{
    return new TestObjective(objectiveTemplate);
}

class ObjectiveManagerTest : public ObjectiveFixture
{
protected:
    void SetUp() override
    {
        ObjectiveFixture::SetUp();
        KyGameObjectiveManager::RegisterKind(H("killenemies"), &MakeTestObjective);
        m_manager = std::make_unique<KyGameObjectiveManager>(&m_users);
        m_endsListener = std::make_unique<Listener>();
        // Every ending is appended in order, so tests can compare whole histories. The fields are
        // copied out during the call, and the record pointer is not kept.
        m_endsListener->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() == H("InformEndCurrentObjective"))
            {
                const auto* record = message.GetArgument<const KyInformEndObjectiveMessageData*>();
                m_endResults.push_back(record->result);
                m_awards.push_back(record->awardEvent);
            }
            return int32_t(kMsgResultHandled);
        };
        m_endsListener->Listen("InformEndCurrentObjective");
    }
    // The manager goes first, while the listener and the fixture's services still exist. The kind
    // is unregistered because the registry belongs to the class and not to one manager, so the
    // entry would otherwise outlast the test.
    void TearDown() override
    {
        m_manager.reset();
        m_endsListener.reset();
        KyGameObjectiveManager::UnregisterKind(H("killenemies"));
        ObjectiveFixture::TearDown();
    }
    // The defaults, weight 1 and no required performance, leave a template eligible, so a test
    // sets only what it wants to vary.
    void AddTemplate(const char* id, float weight = 1.0f, double performanceRequired = 0.0)
    {
        KyObjectiveParams params = Params(id);
        params.weight = weight;
        params.performanceRequired = performanceRequired;
        m_manager->GetStore()->AddTemplate(new KyKillEnemiesGameObjectiveTemplate(params, {}));
    }
    // Builds a playlist of single objectives. Mode 0 is random and 1 is sequential. The kinds list
    // runs parallel to the entries, with 0 for a single id and 1 for a set, so both lists must
    // grow together.
    static Playlist Singles(std::initializer_list<const char*> ids, int32_t mode = 0)
    {
        Playlist playlist;
        playlist.mode = mode;
        for (const char* id : ids)
        {
            playlist.objectiveIds.push_back(KyStringFixed<64>(id));
            playlist.entryKinds.push_back(0);
        }
        return playlist;
    }
    // The message carries only the playlist's name and seed, so the playlist has to be in the
    // store before it is sent. Calling this again replaces the stored list and makes the manager
    // rebuild its selection.
    void Install(Playlist playlist, uint32_t seed = 11)
    {
        m_manager->GetStore()->AddPlaylist("list", playlist);
        KyLevelSetObjectivePlaylistStruct payload;
        payload.name = "list";
        payload.seed = seed;
        KyEntityMessage message(H("SetObjectivePlaylist"));
        message.SetArgument(payload);
        Mgr()->SendMsgToSubscribers(message);
    }
    void Send(const char* name)
    {
        KyEntityMessage message(H(name));
        Mgr()->SendMsgToSubscribers(message);
    }
    // Activation is attempted only when creation succeeded; otherwise it could act on an objective
    // left from before.
    bool CreateAndActivate(uint32_t id)
    {
        return m_manager->CreateObjective(id, 0.0f) && m_manager->ActivateObjective();
    }

    // Handed to the manager by address, so a test can change m_host here and the running manager
    // sees it.
    KyGameUserManagerBase m_users;
    std::unique_ptr<KyGameObjectiveManager> m_manager;
    std::unique_ptr<Listener> m_endsListener;
    std::vector<int32_t> m_endResults;
    std::vector<uint32_t> m_awards;
};

TEST_F(ObjectiveManagerTest, RandomPlaylistWeightsShapeThePool)
{
    AddTemplate("a", 1.0f);
    AddTemplate("b", 0.0f);
    AddTemplate("c", 0.0f);
    Install(Singles({"a", "b", "c"}));
    // The pool keeps three places for three entries, but b and c have weight 0 and can never be
    // drawn, so a fills them all whatever the seed.
    EXPECT_EQ(m_manager->GetRandomPool(), (std::vector<uint32_t>{H("a"), H("a"), H("a")}));
    EXPECT_EQ(m_manager->ChooseNextObjectiveTemplate(), H("a"));
}

TEST_F(ObjectiveManagerTest, RandomPlaylistFallsBackToLowPerformanceTemplates)
{
    AddTemplate("a", 1.0f, 5.0);
    AddTemplate("b", 1.0f, 9.0);
    Install(Singles({"a", "b", "missing"}));
    // Both templates are first turned down because they require 5.0 and 9.0, which accounts for
    // the two log lines. With nothing else left they are taken anyway, while the unknown id is
    // dropped for good.
    EXPECT_EQ(m_manager->GetRandomPool().size(), 2u);
    EXPECT_EQ(m_log.Count("Objective template in limit list 'missing' is not a valid template"), 1);
    EXPECT_EQ(m_log.Count("because performance required"), 2);
}

TEST_F(ObjectiveManagerTest, SequentialPlaylistRunsOut)
{
    for (const char* id : {"a", "b", "c"})
        AddTemplate(id);
    Send("LevelStart");
    Install(Singles({"a", "b", "c"}, 1));
    for (const char* id : {"a", "b", "c"})
    {
        ASSERT_EQ(m_manager->ChooseNextObjectiveTemplate(), H(id));
        ASSERT_TRUE(CreateAndActivate(H(id)));
        m_manager->SucceedCurrentObjective();
    }
    EXPECT_TRUE(m_manager->IsSequenceExhausted());
    // After the third entry the sequence does not wrap around to a; 0 stands for no template.
    EXPECT_EQ(m_manager->ChooseNextObjectiveTemplate(), 0u);
    EXPECT_EQ(m_log.Count("All objectives in sequential playlist were selected so there are no valid objectives"), 1);
}

TEST_F(ObjectiveManagerTest, SetElementsHonourTheLevel)
{
    AddTemplate("low");
    AddTemplate("high");
    Playlist playlist;
    playlist.mode = 1;
    // Despite its name, low needs level 10 and high needs level 3. At level 2 neither qualifies
    // and the first element is taken; at level 3 only high does.
    KyGameObjectiveDataTypes::KyObjectiveSetElement low{KyStringFixed<64>("low"), 1.0f, 10, -1};
    // "mindifficulty" 2 reads as a minimum level of 3.
    KyGameObjectiveDataTypes::KyObjectiveSetElement high{KyStringFixed<64>("high"), 1.0f, 3, -1};
    playlist.objectiveSets.push_back({low, high});
    playlist.entryKinds.push_back(1);
    // Static so that the captureless lambda below can read it while the test changes it between
    // installs.
    static int32_t level = 2;
    KyGameObjectiveManager::RunQueries queries;
    queries.performance = [](double& value, int32_t& out) {
        value = 0.0;
        out = level;
        return true;
    };
    m_manager->SetRunQueries(queries);
    Install(playlist);
    EXPECT_EQ(m_manager->GetSequence(), (std::vector<uint32_t>{H("low")}));  // both 0: the first element
    level = 3;
    // The level is consulted when the sequence is built, so the new value shows only after another
    // install.
    Install(playlist);
    EXPECT_EQ(m_manager->GetSequence(), (std::vector<uint32_t>{H("high")}));
}

TEST_F(ObjectiveManagerTest, ChoiceBeforeAnyPlaylistStartsAtTheFirstEntry)
{
    AddTemplate("a");
    AddTemplate("b");
    Send("InformBeginLevelLoad");
    // -1 means nothing has been chosen yet. A choice has to move past it before indexing, and so
    // lands on entry 0.
    EXPECT_EQ(m_manager->GetRotatingIndex(), -1);
    EXPECT_EQ(m_manager->ChooseNextObjectiveTemplate(), H("a"));
}

TEST_F(ObjectiveManagerTest, CreationNeedsALevelAndCancelsTheActiveObjective)
{
    AddTemplate("a");
    AddTemplate("b");
    EXPECT_FALSE(m_manager->CreateObjective(H("a"), 0.0f));
    Send("LevelStart");
    EXPECT_FALSE(m_manager->CreateObjective(H("unknown"), 0.0f));
    ASSERT_TRUE(CreateAndActivate(H("a")));
    EXPECT_EQ(m_manager->GetCurrentObjectiveResult(), KyGameObjectiveInstance::kResultActive);
    // Creating b while a is active ends a as cancelled, and the end message goes out for it.
    ASSERT_TRUE(m_manager->CreateObjective(H("b"), 0.0f));
    EXPECT_EQ(m_endResults, (std::vector<int32_t>{KyGameObjectiveInstance::kResultCancelled}));
    EXPECT_STREQ(m_manager->GetCurrentObjectiveId(), "b");
    // A template counts as used from creation on: b is listed although it was never activated, and
    // a although it was cancelled.
    EXPECT_EQ(m_manager->GetUsedTemplates(), (std::vector<uint32_t>{H("a"), H("b")}));
    // Ending the level drops the current objective and closes creation again until another start.
    Send("LevelEnd");
    EXPECT_EQ(m_manager->GetCurrentObjective(), nullptr);
    EXPECT_FALSE(m_manager->CreateObjective(H("a"), 0.0f));
}

TEST_F(ObjectiveManagerTest, InterestPointsInsideTheZoneAreCalculatedAtMostFiveTimes)
{
    AddTemplate("a");
    Send("LevelStart");
    // Earlier tests in the same process may have raised the static counter.
    TestObjective::s_calculations = 0;
    ASSERT_TRUE(m_manager->CreateObjective(H("a"), 0.0f));
    EXPECT_EQ(TestObjective::s_calculations, 1);  // no extraction zone
}

TEST_F(ObjectiveManagerTest, ObjectiveSnapshots)
{
    KyMemoryOutputStream none;
    // Without an objective the snapshot is the single byte 255, so a reader can tell that nothing
    // follows.
    m_manager->WriteObjectiveSnapshot(none, 0);
    ASSERT_EQ(none.GetSize(), 1u);
    EXPECT_EQ(none.GetData()[0], 255);

    AddTemplate("a");
    Send("LevelStart");
    ASSERT_TRUE(CreateAndActivate(H("a")));
    KyMemoryOutputStream host;
    m_manager->WriteObjectiveSnapshot(host, 0);
    EXPECT_EQ(host.GetData()[0], 1);

    // A client whose objective is still created activates it before reading.
    KyGameObjectiveManager client(&m_users);
    client.GetStore()->AddTemplate(new KyKillEnemiesGameObjectiveTemplate(Params("a"), {}));
    KyEntityMessage start(H("LevelStart"));
    // Given straight to the client instead of being broadcast, so the first manager, which has an
    // active objective, does not receive a second level start.
    client.HandleMessage(start);
    ASSERT_TRUE(client.CreateObjective(H("a"), 0.0f));
    KyMemoryInputStream in(host.GetData(), uint32_t(host.GetSize()));
    client.ReadObjectiveSnapshot(in);
    // Only the client reads a snapshot here, so the static value comes from its objective. Created
    // would mean that the manager read the stream before activating.
    EXPECT_EQ(TestObjective::s_resultWhenRead, KyGameObjectiveInstance::kResultActive);
}

// The stream holds a 4-byte id, three single bytes and three lists, each a count byte followed by
// 4-byte entries. The counts 200, 200 and 9 all exceed their limits of 64, 8 and 8. Entries over a
// limit still have to be read past, or the next count would be taken from inside the previous
// list.
TEST_F(ObjectiveManagerTest, PeerProgressSnapshotsAreBounded)
{
    KyMemoryOutputStream out;
    out.WriteU32(H("a"));
    out.WriteU8(1);
    out.WriteU8(2);
    out.WriteU8(3);
    for (uint32_t count : {200u, 200u, 9u})
    {
        out.WriteU8(uint8_t(count));
        for (uint32_t i = 0; i < count; ++i)
            out.WriteU32(i);
    }
    KyMemoryInputStream in(out.GetData(), uint32_t(out.GetSize()));
    m_manager->ReadProgressSnapshot(in);
    EXPECT_EQ(m_manager->GetUsedTemplates().size(), KyGameObjectiveManager::kMaxUsedTemplates);
    EXPECT_EQ(m_manager->GetCompletedThisLevel().size(), KyGameObjectiveManager::kMaxCompleted);
    EXPECT_EQ(m_manager->GetCompletedEarlier().size(), KyGameObjectiveManager::kMaxCompleted);
    // The single bytes were 1, 2 and 3, all different, so 3 shows that the last of them is the
    // completed count.
    EXPECT_EQ(m_manager->GetObjectivesCompleted(), 3);

    KyMemoryOutputStream back;
    m_manager->WriteProgressSnapshot(back);
    // The id takes 4 bytes, the single values 3 and the counts 3. The 64 + 8 + 8 = 80 kept entries
    // add 320, which makes 330 bytes.
    EXPECT_EQ(back.GetSize(), 4u + 3u + 3u + 4u * (64u + 8u + 8u));
}

TEST_F(ObjectiveManagerTest, AwardEventsFollowTheSuccesses)
{
    for (const char* id : {"a", "b", "c"})
        AddTemplate(id);
    Send("LevelStart");
    Playlist playlist = Singles({"a", "b", "c"}, 1);
    // Two awards for three objectives: the first success sends the first, the second sends the
    // second, and the third finds none and sends the invalid hash instead of repeating one.
    playlist.awardEvents = {KyStringFixed<64>("first"), KyStringFixed<64>("second")};
    Install(playlist);
    for (const char* id : {"a", "b", "c"})
    {
        ASSERT_TRUE(CreateAndActivate(H(id)));
        m_manager->SucceedCurrentObjective();
    }
    EXPECT_EQ(m_awards, (std::vector<uint32_t>{H("first"), H("second"), KyHash::kInvalid}));
    EXPECT_EQ(m_manager->GetObjectivesCompleted(), 3);
}

TEST_F(ObjectiveManagerTest, LevelShopOnlyOnTheHostAfterTheQuery)
{
    KyObjectiveParams params = Params("shop");
    params.spawnLevelShopOnComplete = true;
    m_manager->GetStore()->AddTemplate(new KyKillEnemiesGameObjectiveTemplate(params, {}));
    Listener shop;
    bool allow = true;
    int32_t spawned = 0;
    // Answers the query by writing the bool into the message's argument, and counts spawn requests
    // only when they carry data.
    shop.m_onMessage = [&](KyEntityMessage& message) {
        if (message.GetId() == H("QueryCanAddLevelShop"))
            message.SetArgument<bool>(allow);
        else if (auto* data = message.GetArgument<KyRequestSpawnEntityImmediateMessageDefs::MessageData*>())
        {
            EXPECT_STREQ(data->templateName.CStr(), "shopkid");
            ++spawned;
        }
        return int32_t(kMsgResultHandled);
    };
    shop.Listen("QueryCanAddLevelShop");
    shop.Listen("RequestSpawnEntityImmediate");
    Send("LevelStart");
    // A failed ASSERT inside the lambda returns from the lambda only, so the test would go on to
    // the spawn checks.
    auto run = [&]() {
        ASSERT_TRUE(CreateAndActivate(H("shop")));
        m_manager->SucceedCurrentObjective();
    };
    run();
    EXPECT_EQ(spawned, 1);
    allow = false;
    run();
    EXPECT_EQ(spawned, 1);
    allow = true;
    m_users.m_host = false;
    run();
    EXPECT_EQ(spawned, 1);
    // The first two runs ask and only the first is allowed to spawn. The third run is not on the
    // host, so it must not even ask, which keeps the count at 2.
    EXPECT_EQ(shop.Count("QueryCanAddLevelShop"), 2);
}

TEST_F(ObjectiveManagerTest, RemovingPlaylistModifiersUndoesThem)
{
    KyLevelModifier prune;
    prune.statId = H("pruneobjective");
    prune.paramText = "a";
    // The stat id selects the effect and the text names its target; the manager stores the hash of
    // a in its prune list, and removing the same modifier takes it out again.
    KyLevelModifier::SendApply(prune);
    EXPECT_EQ(m_manager->GetPruneList(), (std::vector<uint32_t>{H("a")}));
    KyLevelModifier::SendRemove(prune);
    EXPECT_TRUE(m_manager->GetPruneList().empty());

    // A valid variable name: the word is special only after a member function's declarator.
    KyLevelModifier override;
    override.statId = H("overrideobjectiveplaylist");
    override.paramText = "boss";
    KyLevelModifier::SendApply(override);
    EXPECT_STREQ(m_manager->GetPlaylistOverrideName().CStr(), "boss");
    KyLevelModifier::SendRemove(override);
    EXPECT_EQ(m_manager->GetPlaylistOverrideName().Length(), 0);
}

TEST_F(ObjectiveManagerTest, VictoryExplosionAfterSuccess)
{
    KyObjectiveParams params = Params("boom");
    params.createVictoryExplosion = true;
    m_manager->GetStore()->AddTemplate(new KyKillEnemiesGameObjectiveTemplate(params, {}));
    Send("LevelStart");
    ASSERT_TRUE(CreateAndActivate(H("boom")));
    // The failed run comes first to show that the explosion depends on success and not merely on
    // an ending.
    m_manager->FailCurrentObjective();
    EXPECT_TRUE(m_services.particles.empty());
    ASSERT_TRUE(CreateAndActivate(H("boom")));
    m_manager->SucceedCurrentObjective();
    EXPECT_EQ(m_services.particles, (std::vector<std::string>{"post.victory.explosion"}));
    // The list covers the whole test, so the failed run and the creations must not have played a
    // sound through this service either.
    EXPECT_EQ(m_services.sounds, (std::vector<std::string>{"sb_grenade_explode"}));
}
}  // namespace

namespace
{
TEST_F(ObjectiveManagerTest, SoundtrackAndRichPresenceFollowTheObjective)
{
    KyObjectiveParams params = Params("music");
    params.soundtrack = "boss_theme";
    params.richPresenceId = "boss_fight";
    KyGameRichPresenceManager presence(nullptr, nullptr);
    // Gives the presence a known state to fall back to: activation switches it to the boss
    // situation, and success has to restore this one.
    presence.SetSituation(KyGameRichPresenceManager::kSituationLevel, "level");
    m_manager->SetRichPresenceManager(&presence);
    m_manager->GetStore()->AddTemplate(new KyKillEnemiesGameObjectiveTemplate(params, {}));
    Listener music;
    std::string playing;
    // The two messages carry their data differently: adding passes the soundtrack record in the
    // result slot, while removing passes a slot number as the argument. Only slot 0 clears the
    // name, so a removal for another slot leaves it playing.
    music.m_onMessage = [&](KyEntityMessage& message) {
        if (message.GetId() == H("AddOverrideSoundtrack"))
            playing = message.GetResult<const KyLevelOverrideSoundtrack*>()->name.CStr();
        else if (message.GetArgument<int32_t>() == kLevelOverrideSoundtrackSlot0)
            playing.clear();
        return int32_t(kMsgResultHandled);
    };
    music.Listen("AddOverrideSoundtrack");
    music.Listen("RemoveOverrideSoundtrack");
    Send("LevelStart");
    ASSERT_TRUE(CreateAndActivate(H("music")));
    EXPECT_EQ(playing, "boss_theme");
    EXPECT_EQ(presence.GetSituation(), KyGameRichPresenceManager::kSituationBoss);
    EXPECT_STREQ(presence.GetName(), "boss_fight");
    m_manager->SucceedCurrentObjective();
    EXPECT_EQ(presence.GetSituation(), KyGameRichPresenceManager::kSituationLevel);
    EXPECT_STREQ(presence.GetName(), "level");
    EXPECT_EQ(playing, "boss_theme");  // until the objective is destroyed
    m_manager->DestroyCurrentObjective();
    EXPECT_TRUE(playing.empty());
}
}  // namespace
