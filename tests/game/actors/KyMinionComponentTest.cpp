// The minion controller of a boss: the size of the swarm, its spawning, its
// attack phase, the start, release and stop events and its snapshot, on a
// boss entity under a 20-unit-wide camera with minions from a template.
#include "game/actors/KyMinionComponent.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyLogManager.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityTemplate.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyMinionMessage.h"
#include "game/online/KyGameUserManagerBase.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyCombatTestSupport.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"
#include "tests/game/camera/KyActiveCameraStub.h"
#include "tests/game/online/KyReplicationTestSupport.h"

namespace
{
using Minion = KyMinionComponent;

// Owns the templates by name and hands out plain pointers, which stay valid until the same name is
// added again or the source is destroyed. An unknown name gives null.
class MinionTemplates : public KyEntityTemplateSource
{
public:
    void Add(const char* name, const char* text)
    {
        auto entityTemplate = std::make_unique<KyEntityTemplate>(name);
        entityTemplate->CopyData(text, std::strlen(text));
        m_templates[name] = std::move(entityTemplate);
    }
    KyEntityTemplate* FindTemplate(const char* name) override
    {
        auto it = m_templates.find(name);
        return it != m_templates.end() ? it->second.get() : nullptr;
    }
    std::map<std::string, std::unique_ptr<KyEntityTemplate>> m_templates;
};

// Several bosses can live in one test, usually a local "host" and a remote "peer". They share the
// camera, the log, m_alive and m_bossHeard, so counts taken from these add up over all bosses of
// the test.
class MinionTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyLogManager* log = KySingleton<KyLogManager>::GetInstance();
        // The tests count log lines, so every level and mask bit is switched on; a filtered level
        // would make those counts come out as zero.
        for (int32_t level = kLogStatus; level <= kLogDebug; ++level)
        {
            log->SetLevelEnabled(level, true);
            log->SetLevelMask(level, ~0ull);
        }
        Mgr()->AddNetworkIdRange("DynamicEntities", 5001, 10000);
        // The name has to match the minionspawn tag that Xml writes.
        m_templates.Add("wasp", "<t><entity name='wasp'/></t>");
        m_user.m_peerId.value = 42;
        m_users.m_users[0] = &m_user;
        m_users.m_host = true;
        KyGameServices& services = KyGameServices::Get();
        // The services point at members of this fixture from here on; TearDown replaces the whole
        // services object so that none of these pointers is left behind.
        services.m_levelTemplates = &m_templates;
        m_layers.CreateLayers(3);
        services.m_layerManager = &m_layers;
        services.m_replicationManager = &m_replication;
        m_replication.SetGameUserManager(&m_users);
        services.m_userManager = &m_users;
        m_camera.SetSize(20.0f, 10.0f);
        // Zoom is pinned to 1 and the camera centred on 0, so the view runs from -10 to 10. The
        // swarm sizes and columns expected below all rest on this width.
        m_camera.SetZoomRange(1.0f, 1.0f);
        m_camera.SetZoom(1.0f);
        m_camera.SetPosition(0.0f, 0.0f);
        m_cameraStub = new KyActiveCameraStub();
        m_cameraStub->Set(&m_camera);
    }
    void TearDown() override
    {
        // Tests may already have destroyed some bosses, so each handle is resolved and checked
        // first. EndFrame follows while the camera and services are still in place, and the stub
        // and services go after it.
        for (const KyEntityHandle& handle : m_entities)
            if (KyEntity* entity = handle.Get(); entity != nullptr && entity->IsAlive())
                entity->Destroy();
        EndFrame();
        delete m_cameraStub;
        KyGameServices::Get() = KyGameServices();
        EntityFixture::TearDown();
    }

    // The three builders nest: Group goes into Pattern and Pattern into Xml. The extra text lands
    // at the level of its builder, so Xml's extra sets values of the whole controller and Group's
    // extra sets values of one subpattern.
    static std::string Xml(const std::string& patterns, const std::string& extra = "")
    {
        return "<minion><minionspawn>wasp</minionspawn>" + extra + "<patterns>" + patterns + "</patterns></minion>";
    }
    static std::string Group(int32_t amount, const std::string& extra = "")
    {
        return "<subpattern><groupamount>" + std::to_string(amount) + "</groupamount>" + extra + "</subpattern>";
    }
    static std::string Pattern(float total, const std::string& subpatterns)
    {
        return "<pattern><totaltime>" + std::to_string(total) + "</totaltime><subpatterns>" + subpatterns +
               "</subpatterns></pattern>";
    }

    // A boss with health, a recorder of what it is told, and the controller.
    Minion* MakeBoss(const std::string& xml, uint32_t seed = 99, KyEntityAuthorityState authority = kEntityAuthorityLocal)
    {
        auto* boss = new KyEntity();
        boss->SetAuthorityState(authority);
        m_entities.push_back(boss->GetHandle());
        auto* health = new KyEntityTest::RecordingComponent("health", 50);
        // Notes each message before answering, including the HealthIsAlive queries. Apart from
        // those it answers "not handled", so that it does not claim messages meant for the
        // controller.
        health->m_onMessage = [this](KyEntityMessage& message) {
            m_bossHeard.push_back(message.GetId());
            if (message.GetId() == KyHash::Compute("HealthIsAlive"))
                return int32_t(m_alive ? kMsgResultHandled : kMsgResultNotHandled);
            return int32_t(kMsgResultNotHandled);
        };
        boss->AddComponent(health);
        auto* minion = new Minion();
        tinyxml2::XMLDocument document;
        EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        // The data is read before the components are initialized. m_readResult holds the result
        // for the latest boss alone, so a test with two bosses sees the second one's.
        m_readResult = minion->ReadXml(document.RootElement());
        // The tests meet this 3 again as the kind of the events and as the first byte of the
        // snapshot.
        minion->SetSerial(3);
        boss->AddComponent(minion);
        boss->InitializeComponents();
        KyEnemyCharacterSpawnInfo data;
        data.spawnSeed = seed;
        KyEntityMessage spawnInfo(KyHash::Compute("SetSpawnInfo"));
        // The message carries a pointer to the local data, which is valid during the HandleMessage
        // call below. The seed it brings decides the choice of pattern and the order of the
        // minions.
        spawnInfo.SetArgument<const KyEnemyCharacterSpawnInfo*>(&data);
        minion->HandleMessage(spawnInfo);
        return minion;
    }
    static void Trigger(Minion* minion)
    {
        KyEntityMessage trigger(KyHash::Compute("TriggerMinionSpawn"));
        minion->HandleMessage(trigger);
    }
    // Goes to all subscribers, so host and peer advance together in one call. With a dt of 0 the
    // tick still plays back events and updates columns while no time passes.
    void PostTick(float dt)
    {
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(dt);
        tick.SetResult(false);
        Mgr()->SendMsgToSubscribers(tick);
    }

    MinionTemplates m_templates;
    KyLayerManager m_layers;
    KyGameSessionReplicationManager m_replication;
    KyGameUserManagerBase m_users;
    KyGameUserBase m_user;
    KyCameraOrthographic m_camera;
    KyActiveCameraStub* m_cameraStub = nullptr;
    std::vector<KyEntityHandle> m_entities;
    std::vector<uint32_t> m_bossHeard;
    bool m_alive = true;
    bool m_readResult = false;
    KyCapturingLogListener m_log;
};

TEST_F(MinionTest, ATwentyWideViewWithUnitColumnsFieldsTwentyFourMinions)
{
    // 20 units of view with columns 1 wide need 20 / 1 + 1 = 21 columns. Groups of 4 cover them in
    // 6 rounds, since 5 give just 20, and 6 x 4 = 24 minions.
    Minion* minion = MakeBoss(Xml(Pattern(5.0f, Group(4))));
    ASSERT_TRUE(m_readResult);
    Trigger(minion);
    EXPECT_EQ(minion->GetControllerState(), Minion::kSpawning);
    // The whole list exists as soon as the trigger returns; the ticks that follow spawn the
    // entities for it.
    EXPECT_EQ(minion->GetMinions().size(), 24u);
    EXPECT_EQ(m_log.Count("** Minions ** alloc(24) window(21) pattern(4) num(6)"), 1);
    // The schedule lays the group of four over the list six times.
    ASSERT_EQ(minion->GetSchedule().size(), 6u);
    // The sixth group starts after five groups of four: 5 x 4 = 20.
    EXPECT_EQ(minion->GetSchedule()[5].first, 20);
    // Every order appears once.
    std::vector<bool> seen(24, false);
    // 24 records that fill 24 distinct places form a permutation. An order of 24 or more makes
    // at() throw, which fails the test instead of writing past the end.
    for (const Minion::MinionRecord& record : minion->GetMinions())
        seen.at(record.order) = true;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 24);
}

TEST_F(MinionTest, DerivedGroupSizesAndTheCapOnTheSwarm)
{
    // An amount of 0 asks the controller to work out the group size. With an attack time of 1.0, a
    // delay of 1.0 and 0.5 between attacks it has to come to four, which again takes six groups
    // for 21 columns.
    const std::string derived =
        Group(0, "<postattackdelay>1.0</postattackdelay><timebetweenattackswithingroup>0.5</timebetweenattackswithingroup>");
    Minion* minion = MakeBoss(Xml(Pattern(5.0f, derived), "<attacktime>1.0</attacktime>"));
    Trigger(minion);
    EXPECT_EQ(m_log.Count("pattern(4) num(6)"), 1) << "a group amount of 0 counts as four";
    EXPECT_EQ(minion->GetPatterns()[0].subpatterns[0].groupAmount, 4) << "the derived size is kept";

    // Narrow columns would ask for 401 minions: the swarm stops at 255.
    Minion* wide = MakeBoss(Xml(Pattern(5.0f, Group(1)), "<distbetweenminions>0.05</distbetweenminions>"));
    Trigger(wide);
    // 20 / 0.05 + 1 = 401 columns in groups of one. The log keeps the uncapped window and group
    // count beside the capped allocation, so the limit shows in alloc alone.
    EXPECT_EQ(wide->GetMinions().size(), 255u);
    EXPECT_EQ(m_log.Count("alloc(255) window(401) pattern(1) num(401)"), 1);

    // A column width of 0 or less is refused when the data is read.
    for (const char* bad : {"0", "-2", "nan"})
    {
        // "nan" is in the list because every ordered comparison with it is false, so a test for "0
        // or less" alone would let it through. A refused width leaves the value at 1.
        Minion* refused =
            MakeBoss(Xml(Pattern(5.0f, Group(4)), std::string("<distbetweenminions>") + bad + "</distbetweenminions>"));
        EXPECT_EQ(refused->GetDistBetweenMinions(), 1.0f) << bad;
    }
}

TEST_F(MinionTest, PatternsWithoutTotalTimeAreDroppedAndNoPatternSpawnsNothing)
{
    // The missing totaltime makes the read fail, yet the boss is still built and can be triggered;
    // the controller has to cope with an empty pattern list.
    Minion* minion = MakeBoss(Xml("<pattern><subpatterns>" + Group(2) + "</subpatterns></pattern>"));
    EXPECT_FALSE(m_readResult);
    EXPECT_EQ(m_log.Count("Failed to find tag totaltime"), 1);
    Trigger(minion);
    EXPECT_EQ(m_log.Count("No Attack patterns to choose from"), 1);
    EXPECT_TRUE(minion->GetMinions().empty());
    // It waits at the slots with nothing there and gives up after 1.5 s.
    for (int i = 0; i < 200 && minion->GetControllerState() != Minion::kIdle; ++i)
        PostTick(0.01f);
    EXPECT_EQ(minion->GetControllerState(), Minion::kIdle);
    // 1.5 s in ticks of 0.01 s is about 150 waiting ticks, so 100 is a loose lower bound that does
    // not depend on the exact tick the wait starts or ends.
    EXPECT_GE(m_log.Count("NO minions have spawned, fail safe timer value"), 100);
}

TEST_F(MinionTest, TwentyFourMinionsAFifthOfASecondApartTakeFourPointSixSeconds)
{
    Minion* minion = MakeBoss(Xml(Pattern(5.0f, Group(4)), "<spawninterval>0.2</spawninterval>"));
    Trigger(minion);
    std::vector<float> attempts;
    float time = 0.0f;
    int32_t last = 0;
    for (int i = 0; i < 600 && minion->GetControllerState() == Minion::kSpawning; ++i)
    {
        PostTick(0.01f);
        // One entry is stored per tick in which the counter changed. Two attempts in the same tick
        // would give one entry, so the 24 entries expected below also show that attempts do not
        // bunch up.
        if (minion->GetSpawnAttempts() != last)
        {
            last = minion->GetSpawnAttempts();
            attempts.push_back(time);
        }
        time += 0.01f;
    }
    ASSERT_EQ(attempts.size(), 24u);
    EXPECT_NEAR(attempts.front(), 0.0f, 1e-4f);
    // 24 attempts have 23 gaps, and 23 x 0.2 = 4.6. The tolerance is a little over one tick of
    // 0.01 s, because an attempt can fall due between two ticks.
    EXPECT_NEAR(attempts.back() - attempts.front(), 4.6f, 0.011f);
    EXPECT_EQ(minion->GetMinionsPlaced(), 24);
    // Minions take their slots in spawn order; every minion has a column.
    for (const Minion::MinionRecord& record : minion->GetMinions())
    {
        EXPECT_TRUE(record.minion.IsValid());
        EXPECT_NE(record.column, Minion::kNoColumn);
    }
}

TEST_F(MinionTest, OneSeedAndBuildCounterGiveTheSamePatternAndOrderOnTwoPeers)
{
    // Three patterns make the choice depend on the seed. They also differ in size: groups of 4 or
    // 6 give 24 minions, groups of 3 give 7 x 3 = 21, so the size check can catch some wrong
    // choices.
    const std::string xml = Xml(Pattern(5.0f, Group(4)) + Pattern(5.0f, Group(3)) + Pattern(5.0f, Group(6)));
    for (uint32_t seed : {1u, 2u, 3u, 12345u})
    {
        // A new channel for each seed starts with an empty list, which the count of one sent event
        // relies on.
        KyFakeNetChannel channel;
        Minion* host = MakeBoss(xml, seed);
        Minion* peer = MakeBoss(xml, seed, kEntityAuthorityRemote);
        Trigger(peer);
        EXPECT_EQ(peer->GetControllerState(), Minion::kIdle) << "only the authority starts on the trigger";
        Trigger(host);
        ASSERT_EQ(channel.m_sent.size(), 1u);
        // This refers into the channel's list, so it is used up before PostTick runs, as a tick
        // can send further events and change that list.
        const std::vector<uint8_t>& start = channel.m_sent.back().body;
        ASSERT_EQ(start.size(), 5u);
        EXPECT_EQ(start[0], 0);
        EXPECT_EQ(channel.m_sent.back().kind, 3);
        // The event is stored for frame 1 and playback is moved to frame 1, but the peer acts on
        // it in its next tick. Until then it stays idle.
        channel.Store(1, 3, start);
        channel.m_playback = 1;
        PostTick(0.0f);
        EXPECT_EQ(peer->GetControllerState(), Minion::kSpawning) << seed;
        EXPECT_EQ(peer->GetPatternIndex(), host->GetPatternIndex()) << seed;
        ASSERT_EQ(peer->GetMinions().size(), host->GetMinions().size());
        for (size_t i = 0; i < host->GetMinions().size(); ++i)
            EXPECT_EQ(peer->GetMinions()[i].order, host->GetMinions()[i].order);
    }
}

TEST_F(MinionTest, SnapshotTimersTravelInSteps0fOne256th)
{
    // 1.5 x 256 = 384. 200 x 256 = 51200 does not fit 16 signed bits and is clamped to 32767, and
    // the negative side to -32768. Not a number becomes 0, since converting it to an integer has
    // no defined result in C++.
    EXPECT_EQ(Minion::PackTimer(1.5f), 384);
    EXPECT_EQ(Minion::PackTimer(200.0f), 32767);
    EXPECT_NEAR(32767 / 256.0f, 127.996f, 1e-3f);
    EXPECT_EQ(Minion::PackTimer(-200.0f), -32768);
    EXPECT_EQ(Minion::PackTimer(std::nanf("")), 0);

    // Host and peer use the same patterns and the same seed, 99, the default of MakeBoss.
    Minion* host = MakeBoss(Xml(Pattern(5.0f, Group(4))));
    Minion* peer = MakeBoss(Xml(Pattern(5.0f, Group(4))), 99, kEntityAuthorityRemote);
    Trigger(host);
    for (int i = 0; i < 30; ++i)
        PostTick(0.01f);
    KyMemoryOutputStream out;
    ASSERT_TRUE(host->ToSnapshot(out, 1));
    // 83 bytes for 24 minions, three of them per minion. The first byte is the serial, which
    // FromSnapshot does not expect; the streams below therefore begin at the second byte.
    ASSERT_EQ(out.GetSize(), 1u + 1 + 4 + 4 + 1 + 24 * 3);
    EXPECT_EQ(out.GetData()[0], 3);
    // A cut snapshot changes nothing.
    KyMemoryInputStream cut(out.GetData() + 1, uint32_t(out.GetSize() - 3));
    EXPECT_FALSE(peer->FromSnapshot(cut));
    EXPECT_EQ(peer->GetControllerState(), Minion::kIdle);

    KyMemoryInputStream in(out.GetData() + 1, uint32_t(out.GetSize() - 1));
    ASSERT_TRUE(peer->FromSnapshot(in));
    // The reader has to consume exactly what the writer produced, otherwise data that follows in
    // the same stream would be read from the wrong place.
    EXPECT_TRUE(in.IsEndOfStream());
    EXPECT_EQ(peer->GetControllerState(), host->GetControllerState());
    EXPECT_EQ(peer->GetBuildCounter(), host->GetBuildCounter());
    ASSERT_EQ(peer->GetMinions().size(), 24u);
    for (size_t i = 0; i < 24; ++i)
    {
        EXPECT_EQ(peer->GetMinions()[i].order, host->GetMinions()[i].order);
        EXPECT_EQ(peer->GetMinions()[i].state, host->GetMinions()[i].state);
        // A timer travels in whole steps, so it may differ from the host's by up to one step of
        // 1/256 s.
        EXPECT_NEAR(peer->GetMinions()[i].timer, host->GetMinions()[i].timer, 1.0f / 256.0f);
    }
}

TEST_F(MinionTest, TheSwarmAttacksInGroupsAndTheBosssDeathStopsIt)
{
    // A total time of 30 s keeps the release out of this test, while the zero spawn interval and
    // the short positioning time bring the attack phase within the 400 ticks allowed below.
    Minion* minion = MakeBoss(Xml(Pattern(30.0f, Group(4, "<timebetweenattackswithingroup>0.1</timebetweenattackswithingroup>")),
                                  "<spawninterval>0.0</spawninterval><initpostime>0.1</initpostime>"));
    std::vector<int32_t> states;
    Trigger(minion);
    for (int i = 0; i < 400 && minion->GetControllerState() != Minion::kAttacking; ++i)
        PostTick(0.01f);
    ASSERT_EQ(minion->GetControllerState(), Minion::kAttacking);
    EXPECT_EQ(std::count(m_bossHeard.begin(), m_bossHeard.end(), KyHash::Compute("EnableAsCameraTarget")), 1);
    // 0.05 s into the attack phase lies before the 0.1 s gap is over: the first member already
    // attacks while the second still waits.
    for (int i = 0; i < 5; ++i)
        PostTick(0.01f);
    // Member k of a group attacks 0.1 s after member k - 1.
    EXPECT_EQ(minion->GetMinions()[0].state, Minion::kMinionAttack);
    EXPECT_EQ(minion->GetMinions()[1].state, Minion::kMinionWait);

    // The boss dies while the minions attack.
    std::vector<int32_t> told;
    for (const Minion::MinionRecord& record : minion->GetMinions())
    {
        KyEntity* entity = record.minion.Get();
        ASSERT_NE(entity, nullptr);
        // Each live minion gets a listener before the boss dies, because the controller empties
        // its list on death and the records can no longer be asked what the minions were told.
        auto* ear = new KyEntityTest::RecordingComponent("minion", 0);
        ear->m_onMessage = [&told](KyEntityMessage& message) {
            if (const auto* info = message.GetPointerArgument<KyMinionMessage::tMinionStateInfo>())
                told.push_back(info->state);
            return int32_t(kMsgResultNotHandled);
        };
        entity->AddComponent(ear);
    }
    // The health answer changes before the death message is sent, so a controller that asks
    // HealthIsAlive while handling it gets an answer that agrees.
    m_alive = false;
    KyEntityMessage death(KyHash::Compute("InformDeath"));
    EXPECT_EQ(minion->HandleMessage(death), int32_t(kMsgResultHandled));
    EXPECT_EQ(minion->GetControllerState(), Minion::kIdle);
    EXPECT_TRUE(minion->GetMinions().empty());
    // Exactly one state message per minion, all of them "released": a second message to one minion
    // or a missed minion would change the list.
    EXPECT_EQ(told, std::vector<int32_t>(24, Minion::kMinionReleased));
    EXPECT_EQ(std::count(m_bossHeard.begin(), m_bossHeard.end(), KyHash::Compute("BossCommon.ClearOverrideAttackSets")), 1);
    KyEntityMessage active(KyHash::Compute("AreMinionsActive"));
    EXPECT_EQ(minion->HandleMessage(active), int32_t(kMsgResultNoMatch));
}
}  // namespace

namespace
{
TEST_F(MinionTest, TheAuthorityReleasesAfterTheTotalTimeAndCleansUpOnceTheMinionsAreGone)
{
    KyFakeNetChannel channel;
    Minion* minion = MakeBoss(Xml(Pattern(0.5f, Group(4)), "<spawninterval>0.0</spawninterval><initpostime>0.1</initpostime>"));
    Minion* peer = MakeBoss(Xml(Pattern(0.5f, Group(4)), "<spawninterval>0.0</spawninterval><initpostime>0.1</initpostime>"),
                            99, kEntityAuthorityRemote);
    // The trigger goes to the host alone. Playback stays where it is, so the peer remains idle
    // until the replay at the end and adds nothing to the counts before it.
    Trigger(minion);
    for (int i = 0; i < 400 && minion->GetControllerState() != Minion::kReleasing; ++i)
        PostTick(0.01f);
    // The phase events, without the window's column (sent as the camera moves).
    const auto phases = [&channel] {
        std::vector<std::vector<uint8_t>> bodies;
        for (const auto& sent : channel.m_sent)
            if (sent.body.empty() || sent.body[0] != 3)
                bodies.push_back(sent.body);
        return bodies;
    };
    const auto codes = [&phases] {
        std::vector<uint8_t> firsts;
        // An empty body is kept and shown as 255, so such an event breaks the comparison instead
        // of going unnoticed.
        for (const std::vector<uint8_t>& body : phases())
            firsts.push_back(body.empty() ? 255 : body[0]);
        return firsts;
    };
    ASSERT_EQ(minion->GetControllerState(), Minion::kReleasing);
    EXPECT_EQ(codes(), std::vector<uint8_t>({0, 1}));
    for (const Minion::MinionRecord& record : minion->GetMinions())
        EXPECT_EQ(record.state, Minion::kMinionReleased);
    PostTick(0.01f);
    EXPECT_EQ(minion->GetControllerState(), Minion::kReleasing) << "while released minions live";
    // The order matters: the minions are destroyed, EndFrame completes the frame, and the next
    // tick finds none left and goes idle. The tick above showed that live minions hold the
    // controller in the releasing state.
    for (const Minion::MinionRecord& record : minion->GetMinions())
        if (KyEntity* entity = record.minion.Get())
            entity->Destroy();
    EndFrame();
    PostTick(0.01f);
    EXPECT_EQ(minion->GetControllerState(), Minion::kIdle);
    EXPECT_EQ(codes(), std::vector<uint8_t>({0, 1, 2}));
    EXPECT_EQ(std::count(m_bossHeard.begin(), m_bossHeard.end(), KyHash::Compute("BossCommon.ClearOverrideAttackSets")), 1);

    // The peer replays the three events in order, whatever arrives in one tick.
    for (uint32_t frame = 1; frame <= 3; ++frame)
        channel.Store(frame, 3, phases()[frame - 1]);
    channel.m_playback = 3;
    PostTick(0.0f);
    EXPECT_EQ(peer->GetControllerState(), Minion::kIdle);
    EXPECT_TRUE(peer->GetMinions().empty());
    // Both bosses write to m_bossHeard: one message came from the host's clean-up above, the
    // second comes from the peer's.
    EXPECT_EQ(std::count(m_bossHeard.begin(), m_bossHeard.end(), KyHash::Compute("BossCommon.ClearOverrideAttackSets")), 2)
        << "the peer started, released and stopped its own swarm";
}

TEST_F(MinionTest, SlotColumnsFollowTheCameraOneColumnAtATime)
{
    Minion* minion = MakeBoss(Xml(Pattern(5.0f, Group(4))));
    Trigger(minion);
    PostTick(0.0f);
    std::vector<int32_t> before;
    for (const Minion::MinionRecord& record : minion->GetMinions())
        before.push_back(record.column);
    // 24 columns from -12 on; record k holds the one congruent to k.
    EXPECT_EQ(*std::min_element(before.begin(), before.end()), -12);
    EXPECT_EQ(*std::max_element(before.begin(), before.end()), 11);
    // With 24 columns a record's column differs from its index by a multiple of 24. Record 0 holds
    // column 0, and record 12 holds 12 - 24 = -12, the left end.
    EXPECT_EQ(before[0], 0);
    // 1.2 units move the view on by one column. The window then runs from -11 to 12, and record 12
    // goes from -12 to 12, again a step of 24; the other records keep their columns.
    m_camera.SetPosition(1.2f, 0.0f);
    PostTick(0.0f);
    int32_t moved = 0;
    for (size_t k = 0; k < before.size(); ++k)
        if (minion->GetMinions()[k].column != before[k])
        {
            ++moved;
            EXPECT_EQ(before[k], -12);
            EXPECT_EQ(minion->GetMinions()[k].column, 12);
        }
    EXPECT_EQ(moved, 1) << "only the column that left on the left moves to the right";
}

// Each machine's camera frames its own view: the authority sends the camera
// column its window starts from on each change, and a follower whose camera
// stands a column away puts every minion in the authority's column. A peer's
// column past any camera's is refused.
TEST_F(MinionTest, AFollowerPutsEachMinionInTheColumnOfTheAuthoritysWindow)
{
    KyFakeNetChannel channel;
    const std::string xml = Xml(Pattern(5.0f, Group(4)));
    Minion* host = MakeBoss(xml);
    Minion* peer = MakeBoss(xml, 99, kEntityAuthorityRemote);
    Trigger(host);
    // Taken right after the trigger, when the start event is the last one sent; the tick below
    // adds a window event behind it.
    channel.Store(1, 3, channel.m_sent.back().body);
    channel.m_playback = 1;
    m_camera.SetPosition(3.5f, 0.0f);
    PostTick(0.0f);
    const auto windows = [&] {
        std::vector<std::vector<uint8_t>> sent;
        for (const auto& event : channel.m_sent)
            if (!event.body.empty() && event.body[0] == 3)
                sent.push_back(event.body);
        return sent;
    };
    ASSERT_EQ(windows().size(), 1u);
    // The code 3, then the column as four bytes with the lowest first. The camera at 3.5 stands in
    // column 3, since columns are 1 wide.
    EXPECT_EQ(windows()[0], (std::vector<uint8_t>{3, 3, 0, 0, 0}));
    PostTick(0.0f);
    EXPECT_EQ(windows().size(), 1u) << "sent only when it changes";

    // Then the follower's camera stands a column to the left of where the
    // host's stood (the host's next word is not played back yet).
    std::vector<int32_t> hostColumns;
    // The host's columns are copied now, because both bosses share one camera and the host moves
    // its own window in the ticks below.
    for (const Minion::MinionRecord& record : host->GetMinions())
        hostColumns.push_back(record.column);
    // Playback stops at this event. When the camera moves to 2.5 the host's window changes too,
    // but that news is not stored for the peer, which has to hold on to column 3.
    channel.Store(2, 3, windows()[0]);
    channel.m_playback = 2;
    PostTick(0.0f);
    m_camera.SetPosition(2.5f, 0.0f);
    PostTick(0.0f);
    PostTick(0.0f);
    ASSERT_EQ(peer->GetMinions().size(), hostColumns.size());
    int32_t column = 0;
    ASSERT_TRUE(peer->GetWindowColumn(column));
    EXPECT_EQ(column, 3);
    for (size_t k = 0; k < hostColumns.size(); ++k)
        EXPECT_EQ(peer->GetMinions()[k].column, hostColumns[k]) << k;
    // Without this check the comparison above could pass simply because the camera move had no
    // effect on anyone.
    bool hostMoved = false;
    for (size_t k = 0; k < hostColumns.size(); ++k)
        hostMoved = hostMoved || host->GetMinions()[k].column != hostColumns[k];
    EXPECT_TRUE(hostMoved) << "the host's own window has moved with its camera";

    // Fits a signed 32-bit value, so the event itself is well formed and it is the column's size
    // that gets it refused. The peer keeps column 3 from the earlier event.
    const int32_t far = 2000000000;
    channel.Store(3, 3, {3, uint8_t(far), uint8_t(far >> 8), uint8_t(far >> 16), uint8_t(far >> 24)});
    channel.m_playback = 3;
    PostTick(0.0f);
    ASSERT_TRUE(peer->GetWindowColumn(column));
    EXPECT_EQ(column, 3);
}
}  // namespace
