/*
 * Exercises the tutorial task component from outside, mostly by handing it the same entity
 * messages the game sends and then reading its task, counts and outgoing traffic. The fixture
 * surrounds the component with a level entity that answers name lookups and records broadcasts,
 * with player entities, and with a replication manager that stores calls instead of sending them.
 * Events such as dodges and grenade kills first become pending, and a later PostTick moves them to
 * the shown count, ends tasks and sends network data. The user manager's host flag decides whether
 * a test plays the host or a peer. Level objects have to be named before the task that switches
 * them begins.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyDictionary.h"
#include "engine/core/KySerialize.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/mission/KyTutorialTaskManagerComponent.h"
#include "tests/engine/core/KyShippedDictionaries.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/level/camera/KyGameplayCameraTestSupport.h"
#include "tests/game/online/KyReplicationTestSupport.h"
#include "game/online/KyReplicationRecords.h"
#include "engine/input/KyGameUserBase.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

#include <tinyxml2.h>

namespace
{
using Tutorial = KyTutorialTaskManagerComponent;
// Messages and properties are identified by the hash of their name, so the tests compare ids with
// H("...") rather than strings.
constexpr uint32_t H(const char* name) { return KyHash::Compute(name); }

// Keeps what the component sends over the network.
class TutorialReplication : public KyGameSessionReplicationManager
{
public:
    // States and reports share one list, so its size also proves that nothing of the other kind
    // was sent in between.
    struct Sent
    {
        bool state;  // false: a report
        // For a state this is the task number; for a report it is the report byte, which carries
        // the task with bit 7 set.
        uint8_t first;
        uint8_t packed;
        bool reliable;
    };
    void SendTutorialTaskState(const KyEntityHandle&, uint8_t task, uint8_t packed, bool reliable) override
    {
        m_sent.push_back({true, task, packed, reliable});
    }
    // A report has no progress byte and no reliable argument, so packed is stored as 0 and
    // reliable as true; neither says anything about the component.
    void SendTutorialTaskReport(const KyEntityHandle&, uint8_t report) override
    {
        m_sent.push_back({false, report, 0, true});
    }
    std::vector<Sent> m_sent;
};

class TutorialTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        // The services point at members of the fixture, and they are set before the component is
        // created and initialised, so it finds the recording manager from its first message on.
        KyGameServices::Get().m_userManager = &m_users;
        KyGameServices::Get().m_replicationManager = &m_replication;
        // The level: answers the name lookup and hears the broadcasts.
        m_level = new KyEntity();
        auto* level = new KyEntityTest::RecordingComponent("level", 0);
        level->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() == H("FindEntityByLevelEntityName"))
            {
                // The name arrives as the argument and the entity goes back through the result.
                // For a name not added with Named the result stays as the sender left it, while
                // the message still counts as handled.
                const auto found = m_named.find(message.GetArgument<const char*>());
                if (found != m_named.end())
                    message.SetResult<KyEntity*>(found->second);
                return kMsgResultHandled;
            }
            // Whatever is not a lookup is kept in order of arrival, which lets a test ask for the
            // last broadcast or count one kind of them.
            m_broadcasts.push_back(message.GetId());
            return kMsgResultHandled;
        };
        m_level->AddComponent(level);
        // The level entity is reached through these subscriptions; a broadcast that a new test
        // wants to see must be added to this list.
        for (const char* name : {"FindEntityByLevelEntityName", "ForceShowPlayerHuds", "EnterTutorialExtractArea"})
            Mgr()->SubscribeToMsg(m_level->GetHandle(), H(name));
        m_entity = new KyEntity();
        m_tutorial = new Tutorial();
        m_tutorial->SetSerial(1);
        m_entity->AddComponent(m_tutorial);
        m_entity->InitializeComponents();
    }
    void TearDown() override
    {
        // The player registry is global, so players are taken out again by handle; one left behind
        // would raise the player count, and with it the targets, in the next test.
        for (KyEntity* player : m_players)
            KyGameEntityUtils::UnregisterPlayerCharacter(player->GetHandle());
        KyGameEntityUtils::ClearPlayerCharacters();
        m_entity->Destroy();
        EndFrame();
        // Assigning a fresh object drops the pointers to m_users and m_replication before the
        // fixture that owns them goes away.
        KyGameServices::Get() = KyGameServices();
        EntityFixture::TearDown();
    }

    KyEntity* AddPlayer(float x = 0.0f, KyEntityAuthorityState authority = kEntityAuthorityLocal)
    {
        auto* player = new KyEntity();
        player->SetPositionXYZ(Math::KyVector3(x, 0.0f, 0.0f));
        player->SetAuthorityState(authority);
        auto* control = new KyPlayerControlComponent();
        // The size is read before push_back, so the first player gets index 0 and the second index
        // 1. Dodge uses these same numbers.
        control->SetPlayerIndex(int32_t(m_players.size()));
        player->AddComponent(control);
        KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
        KyGameEntityUtils::SetPlayerCharacterSlot(player->GetHandle(), int32_t(m_players.size()));
        m_players.push_back(player);
        return player;
    }
    // A named level object that records the messages it receives.
    std::vector<uint32_t>* Named(const std::string& name, const char* property)
    {
        auto* entity = new KyEntity();
        auto* recorder = new KyEntityTest::RecordingComponent(name, 0);
        // Elements of a std::map keep their address when others are inserted, so both the lambda
        // and the caller can hold this pointer while more objects are named.
        std::vector<uint32_t>* seen = &m_received[name];
        recorder->m_onMessage = [seen](KyEntityMessage& message) {
            // The bool argument is folded into the lowest bit of the id. Switching on is recorded
            // as H("ActivateSpawner") ^ 1u and switching off as plain H("ActivateSpawner"), so one
            // number tells both the message and its direction.
            seen->push_back(message.GetId() ^ (message.GetArgument<bool>() ? 1u : 0u));
            return kMsgResultHandled;
        };
        entity->AddComponent(recorder);
        m_named[name] = entity;
        // The entity is in m_named before the component learns its name, so a lookup succeeds
        // whenever it is made.
        SetProperty(property, name.c_str());
        return seen;
    }
    bool SetProperty(const char* property, const char* value)
    {
        KyEntityMessage message(H("SetProperty"));
        message.SetArgument<uint32_t>(H(property));
        // The result slot serves as a second input here: the property hash travels as the argument
        // and the text value as the result. PostTick and Dodge pass their second value in the same
        // way.
        message.SetResult<const char*>(value);
        return m_tutorial->HandleMessage(message) == kMsgResultHandled;
    }
    // Sends one frame of dt seconds. Time for the task durations, the display delay and the send
    // interval is advanced through this message, while the grenade tests advance time with the
    // entity's Tick.
    void PostTick(float dt, bool paused = false)
    {
        KyEntityMessage message(H("PostTick"));
        message.SetArgument<float>(dt);
        message.SetResult<bool>(paused);
        m_tutorial->HandleMessage(message);
    }
    void Dodge(int32_t player, uint32_t bullet)
    {
        KyEntityMessage message(H("PlayerStatsBulletDodged"));
        message.SetArgument<int32_t>(player);
        message.SetResult<uint32_t>(bullet);
        m_tutorial->HandleMessage(message);
    }
    // With the defaults the attack name "grenade" alone has to identify the kill, since the source
    // type is unknown. Passing another name together with a source type tests the second way of
    // recognising a grenade.
    void Kill(KyEntity* killer, const char* damage = "grenade", eKyDamageSourceType source = kDamageSourceUnknown)
    {
        KyMetricsPlayerStatsMessage::tDeathInfo info;
        info.killer = killer->GetHandle();
        info.attackName = KyHash(damage);
        info.sourceType = source;
        KyEntityMessage message(H("PlayerStatsDeath"));
        // The message holds a pointer to this local, which is enough because HandleMessage
        // finishes before the function returns.
        message.SetArgument(&info);
        m_tutorial->HandleMessage(message);
    }
    // Feeds the two raw bytes of a network request to the component. A first byte below 0x80 is a
    // state of that task; with bit 7 set it is a report, and the tests pass 0 as the second byte.
    void Remote(uint8_t first, uint8_t packed)
    {
        KyRemoteRequest request;
        request.bytes[0] = first;
        request.bytes[1] = packed;
        KyEntityMessage message(H("SetRemoteTutorialTaskState"));
        message.SetArgument<const KyRemoteRequest*>(&request);
        m_tutorial->HandleMessage(message);
    }
    // Changes whether the component believes the player is in the area; the player's position is
    // not touched, so a test has to set both.
    void Enter(KyEntity* player, bool leaving = false)
    {
        KyTriggerMessageDefs::MessageData data{m_entity->GetHandle(), player->GetHandle(),
                                               leaving ? KyTriggerMessage::kFlagLeft : KyTriggerMessage::kFlagEntered};
        KyEntityMessage message(H("Trigger"));
        message.SetArgument<const KyTriggerMessageDefs::MessageData*>(&data);
        m_tutorial->HandleMessage(message);
    }
    uint32_t Count() const
    {
        uint32_t count = 0;
        uint32_t target = 0;
        m_tutorial->GetProgress(count, target);
        return count;
    }
    uint32_t Target() const
    {
        uint32_t count = 0;
        uint32_t target = 0;
        m_tutorial->GetProgress(count, target);
        return target;
    }
    // Counts the HUD broadcasts since SetUp, so a test can also prove that a second one did not
    // follow.
    int ForceShows() const
    {
        int n = 0;
        for (uint32_t id : m_broadcasts)
            n += id == H("ForceShowPlayerHuds") ? 1 : 0;
        return n;
    }

    // Left unchanged it makes the component act as the host; tests of a peer clear m_host.
    KyGameUserManagerBase m_users;
    TutorialReplication m_replication;
    KyEntity* m_level = nullptr;
    KyEntity* m_entity = nullptr;
    Tutorial* m_tutorial = nullptr;
    // The position in this vector is the player index given to the control component and the
    // registry slot.
    std::vector<KyEntity*> m_players;
    std::map<std::string, KyEntity*> m_named;
    std::map<std::string, std::vector<uint32_t>> m_received;
    std::vector<uint32_t> m_broadcasts;
};

// Every text the tutorial screen and its intro sign show is in the shipped
// English dictionary (data/loc/en.dct, written by kytextdata).
TEST_F(TutorialTest, TheScreenAndSignTextsAreInTheShippedDictionary)
{
    std::ifstream file(KY_SOURCE_DIR "/data/loc/en.dct", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A file that cannot be opened yields an empty vector, which the next line
    // reports instead of failing on each key.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    KyDictionary english;
    english.LoadFromMemory("en.dct", bytes.data(), uint32_t(bytes.size()));
    for (int32_t i = 0; i < Tutorial::kHudTextCount; ++i)
    {
        const KyScreenFontRenderDelegate* text = m_tutorial->GetHudText(i);
        ASSERT_NE(text, nullptr) << i;
        // A text whose key equals the default hash has no dictionary entry to look for, so it is
        // skipped.
        if (text->GetTextKey().GetValue() != KyHash().GetValue())
        {
            EXPECT_NE(english.Find(text->GetTextKey().GetValue(), nullptr, nullptr), nullptr) << "HUD text " << i;
        }
    }
    for (const char* key : {"ksiIntroTutorialSign1", "ksiIntroTutorialSign1a", "ksiIntroTutorialSign2",
                            "ksiIntroTutorialSign3", "ksiIntroTutorialSign4", "ksiIntroTutorialSign5",
                            "ksiIntroTutorialSign6", "ksiIntroTutorialSign7", "ksiIntroTutorialSign8",
                            "ksiIntroTutorialSign9", "ksiIntroTutorialSign10"})
        EXPECT_NE(english.FindByName(key, nullptr, nullptr), nullptr) << key;
}

TEST_F(TutorialTest, CountingTasksNeedThreeEventsForUpToTwoPlayersAndFiveForMore)
{
    const struct
    {
        int players;
        uint32_t target;
    } cases[] = {{1, 3}, {2, 3}, {3, 5}, {4, 5}};
    for (const auto& c : cases)
    {
        // Players stay from one case to the next, so only the missing ones are added and the cases
        // must be ordered by rising player count.
        while (int(m_players.size()) < c.players)
            AddPlayer();
        for (int32_t task : {Tutorial::kTaskDodge, Tutorial::kTaskRelic})
        {
            m_tutorial->BeginTask(task);
            EXPECT_EQ(Target(), c.target) << c.players << " players, task " << task;
        }
        // A task that counts nothing reports a target of 0, so the target of the counting task
        // before it must not linger.
        m_tutorial->BeginTask(Tutorial::kTaskDodgeComplete);
        EXPECT_EQ(Target(), 0u);
    }
}

TEST_F(TutorialTest, GrenadeKillsWithinAQuarterSecondCountOncePerPlayer)
{
    KyEntity* first = AddPlayer();
    KyEntity* second = AddPlayer();
    Kill(first);  // not the grenade task yet
    m_tutorial->BeginTask(Tutorial::kTaskRelic);
    EXPECT_EQ(m_tutorial->GetPending(), 0u);
    Kill(first);
    m_entity->Tick(0.1f);
    Kill(first);
    EXPECT_EQ(m_tutorial->GetPending(), 1u);
    Kill(second);
    EXPECT_EQ(m_tutorial->GetPending(), 2u);
    Kill(second, "bullet");
    EXPECT_EQ(m_tutorial->GetPending(), 2u);
    m_entity->Tick(0.2f);  // the first player's grenade is 0.3 s old
    // The window runs from the last counted kill, not from the last attempt. The refused kill at
    // 0.1 s is just 0.2 s old here, so if it had restarted the window this one would be refused
    // too.
    Kill(first);
    EXPECT_EQ(m_tutorial->GetPending(), 3u);
    // A grenade named by its own id counts by its kind of damage.
    m_entity->Tick(0.3f);
    // The 0.3 s tick has ended the first player's window, so the source type alone decides. The
    // refused shot opens no new window either, or the grenade kill right after it would not count.
    Kill(first, "frag", kDamageSourceBasicShot);
    EXPECT_EQ(m_tutorial->GetPending(), 3u);
    Kill(first, "frag", kDamageSourceGrenade);
    EXPECT_EQ(m_tutorial->GetPending(), 4u);
    // A remote player's kill is counted on its own machine.
    KyEntity* remote = AddPlayer(0.0f, kEntityAuthorityRemote);
    Kill(remote);
    EXPECT_EQ(m_tutorial->GetPending(), 4u);
}

// The death of a tracked enemy reaches the task manager as the health
// component reports it: a player's grenade kill counts, a shot kill does not.
TEST_F(TutorialTest, AGrenadeKillReportedByTheVictimsHealthCounts)
{
    KyEntity* player = AddPlayer();
    m_tutorial->BeginTask(Tutorial::kTaskRelic);
    // Builds a victim with a real health component and kills it in one hit, 6 damage against 5
    // health, so the death message comes from that component and not from the test.
    auto kill = [&](eKyDamageSourceType source) {
        auto* victim = new KyEntity();
        tinyxml2::XMLDocument document;
        document.Parse("<health><maxhealth>5</maxhealth><trackstats>true</trackstats></health>");
        auto* health = new KyHealthComponent();
        health->ReadXml(document.RootElement());
        victim->AddComponent(health);
        victim->InitializeComponents();
        KyDamageMessage::tApplyDamageInfo hit;
        hit.victim = victim->GetHandle();
        hit.attacker = player->GetHandle();
        // The name is deliberately not "grenade", which leaves the source type as the one
        // difference between the two kills.
        hit.attackName = KyHash("frag");
        hit.sourceType = source;
        hit.damage = 6.0f;
        KyEntityMessage message(H("DamageApplyDamage"));
        message.SetArgument(&hit);
        Mgr()->SendMsg(victim->GetHandle(), message);
        EXPECT_TRUE(health->IsDead());
        victim->Destroy();
    };
    // The shot goes first, so the later count of 1 can come only from the grenade.
    kill(kDamageSourceBasicShot);
    EXPECT_EQ(m_tutorial->GetPending(), 0u);
    kill(kDamageSourceGrenade);
    EXPECT_EQ(m_tutorial->GetPending(), 1u);
}

TEST_F(TutorialTest, DodgesCountEachBulletOnceAndAtMostEight)
{
    AddPlayer();
    // The second player gets index 1, the one used below for the dodge that must be ignored.
    AddPlayer(0.0f, kEntityAuthorityRemote);
    m_tutorial->BeginTask(Tutorial::kTaskDodge);
    Dodge(0, 0);   // no bullet
    Dodge(-1, 5);  // no player
    Dodge(1, 5);   // a remote player
    EXPECT_EQ(m_tutorial->GetPending(), 0u);
    Dodge(0, 5);
    Dodge(0, 5);
    EXPECT_EQ(m_tutorial->GetPending(), 1u);
    // Ten new bullets meet one already pending. Seven of them fill the eight places and the last
    // three are dropped.
    for (uint32_t bullet = 10; bullet < 20; ++bullet)
        Dodge(0, bullet);
    EXPECT_EQ(m_tutorial->GetPending(), 8u);
}

TEST_F(TutorialTest, TheVacuumRangeIs32DuringTheTasksBetweenStartAndExtraction)
{
    for (int32_t task = Tutorial::kTaskBarriersOn; task <= Tutorial::kTaskExtract; ++task)
    {
        m_tutorial->BeginTask(task);
        // Starts from a value other than 32, so an override that was not written can be told from
        // one that was. The query counts as handled in both cases; during the extract task the 4
        // is simply left alone.
        float range = 4.0f;
        KyEntityMessage query(H("QueryOverrideVacuumRange"));
        query.SetArgument<float*>(&range);
        EXPECT_EQ(m_tutorial->HandleMessage(query), kMsgResultHandled);
        EXPECT_EQ(range, task <= Tutorial::kTaskBarriersOff ? 32.0f : 4.0f) << task;
    }
}

TEST_F(TutorialTest, TheHostSendsItsStateOnChangeReliablyAndEveryInterval)
{
    AddPlayer();
    PostTick(1.0f);  // task 0 sends nothing
    EXPECT_TRUE(m_replication.m_sent.empty());
    m_tutorial->BeginTask(Tutorial::kTaskDodge);
    // Entering the task is a change, so the state goes out on the next frame without waiting for
    // the interval.
    PostTick(0.01f);
    ASSERT_EQ(m_replication.m_sent.size(), 1u);
    EXPECT_TRUE(m_replication.m_sent[0].state);
    EXPECT_EQ(m_replication.m_sent[0].first, 2);
    EXPECT_EQ(m_replication.m_sent[0].packed, Tutorial::PackProgress(0, 0, 3));
    EXPECT_TRUE(m_replication.m_sent[0].reliable);
    PostTick(0.3f);
    EXPECT_EQ(m_replication.m_sent.size(), 1u);
    // Together with the 0.3 s before it, 0.375 s have passed since the last send, and that reaches
    // the interval. Nothing has changed, so this repeat goes out unreliably.
    PostTick(0.075f);
    ASSERT_EQ(m_replication.m_sent.size(), 2u);
    EXPECT_FALSE(m_replication.m_sent[1].reliable);
    // Without a delay the dodge would move to the shown count in the very next frame. Holding it
    // back makes the packed byte carry one pending event: 1 << 6 plus the target 3, which is 0x43.
    SetProperty("DisplayDelay", "1.0");
    Dodge(0, 7);
    PostTick(0.01f);
    ASSERT_EQ(m_replication.m_sent.size(), 3u);
    EXPECT_EQ(m_replication.m_sent[2].packed, (1 << 6) | (0 << 3) | 3);
    EXPECT_TRUE(m_replication.m_sent[2].reliable);
}

// The byte holds pending in its top two bits, the count in the next three and the target in the
// lowest three. A value too large for its field is clamped and does not spill over: 9, 12 and 5
// become 3, 7 and 5, which is 0xC0 | 0x38 | 0x05 = 0xFD.
TEST_F(TutorialTest, PackedProgressSaturates)
{
    const struct
    {
        uint32_t pending, count, target;
        uint8_t packed;
    } cases[] = {{0, 0, 0, 0}, {1, 2, 3, 0x53}, {3, 7, 7, 0xFF}, {9, 12, 5, 0xFD}, {2, 1, 9, 0x8F}};
    for (const auto& c : cases)
        EXPECT_EQ(Tutorial::PackProgress(c.pending, c.count, c.target), c.packed) << c.pending << c.count << c.target;
}

TEST_F(TutorialTest, APeerReportsItsEventsAsTaskWithBitSeven)
{
    m_users.m_host = false;
    AddPlayer();
    m_tutorial->BeginTask(Tutorial::kTaskDodge);
    Dodge(0, 4);
    PostTick(0.01f);
    ASSERT_EQ(m_replication.m_sent.size(), 1u);
    EXPECT_FALSE(m_replication.m_sent[0].state);
    // 0x80 marks a report and 2 is the dodge task, so the host can tell which task the event
    // belongs to.
    EXPECT_EQ(m_replication.m_sent[0].first, 0x82);
    // Half a second is longer than the interval after which a host would have repeated its state.
    PostTick(0.5f);  // reported once; a peer never sends its state
    EXPECT_EQ(m_replication.m_sent.size(), 1u);
}

TEST_F(TutorialTest, TheHostCountsAPeersReportOnlyForItsCurrentTask)
{
    AddPlayer();
    m_tutorial->BeginTask(Tutorial::kTaskRelic);
    Remote(0x82, 0);  // a report of another task
    Remote(4, 0);     // a state: only the host sends those
    EXPECT_EQ(m_tutorial->GetPending(), 0u);
    // 0x80 | 4 names the task the host is in, so the report adds one pending event.
    Remote(0x84, 0);
    EXPECT_EQ(m_tutorial->GetPending(), 1u);
}

TEST_F(TutorialTest, ALateJoinerInTheGrenadeTaskShowsTheHudsAndTakesTheHostsProgress)
{
    m_users.m_host = false;
    AddPlayer();
    std::vector<uint32_t>* juice = Named("juice", "JuiceSpawnerName");
    // Packs to 0x15, count 2 and target 5. The peer knows just one player and would work out a
    // target of 3 itself, so the 5 checked below must have come from the host.
    Remote(4, Tutorial::PackProgress(0, 2, 5));
    EXPECT_EQ(ForceShows(), 1);
    EXPECT_EQ(m_tutorial->GetTask(), Tutorial::kTaskRelic);
    EXPECT_EQ(Count(), 2u);
    EXPECT_EQ(Target(), 5u);
    // Only the entered task's steps ran: the juice spawner is on.
    ASSERT_EQ(juice->size(), 1u);
    EXPECT_EQ(juice->back(), H("ActivateSpawner") ^ 1u);
    // Later states merge; a lower task never takes the peer back.
    Remote(4, Tutorial::PackProgress(1, 1, 5));
    // Merging keeps the larger value of each field: the host's count of 1 does not lower the 2
    // already shown, while its pending 1 replaces the peer's 0.
    EXPECT_EQ(Count(), 2u);
    EXPECT_EQ(m_tutorial->GetPending(), 1u);
    // Task 2 lies behind the peer's task 4, so the whole message is dropped, including its count
    // of 7.
    Remote(2, Tutorial::PackProgress(0, 7, 3));
    EXPECT_EQ(m_tutorial->GetTask(), Tutorial::kTaskRelic);
    EXPECT_EQ(Count(), 2u);
    EXPECT_EQ(ForceShows(), 1);
}

TEST_F(TutorialTest, APeerIgnoresStatesOfTasksThatDoNotExistAndReports)
{
    m_users.m_host = false;
    AddPlayer();
    // 8 is the first number after the last task and 0x7F the largest without bit 7. 0x84 and 255
    // have bit 7 set and so are reports, which a peer does not take.
    for (uint8_t first : {uint8_t(8), uint8_t(0x7F), uint8_t(0x84), uint8_t(255)})
    {
        // 0x3B unpacks to count 7 and target 3, so progress taken over by mistake would show up in
        // Count().
        Remote(first, 0x3B);
        EXPECT_EQ(m_tutorial->GetTask(), Tutorial::kTaskWaiting) << int(first);
        EXPECT_EQ(Count(), 0u);
    }
    EXPECT_EQ(ForceShows(), 0);
}

TEST_F(TutorialTest, TheTutorialStartsWhenEveryPlayerIsInsideAndOneIsPastThePlane)
{
    m_entity->SetPositionXYZ(Math::KyVector3(10.0f, 0.0f, 0.0f));
    // Puts the start plane at x = 10 + 5 = 15. The far player at 16 is beyond it and the near one
    // at 12 is not.
    SetProperty("ActivatePlaneOffsetX", "5");
    KyEntity* near = AddPlayer(12.0f);
    KyEntity* far = AddPlayer(16.0f);
    Enter(far);
    PostTick(0.01f);
    EXPECT_EQ(m_tutorial->GetTask(), Tutorial::kTaskWaiting) << "one player is outside the area";
    far->SetPositionXYZ(Math::KyVector3(14.0f, 0.0f, 0.0f));
    Enter(near);
    // Entering twice must not list the player twice, because the start depends on how many players
    // are inside.
    Enter(near);
    EXPECT_EQ(m_tutorial->GetPlayersInArea().size(), 2u);
    PostTick(0.01f);
    EXPECT_EQ(m_tutorial->GetTask(), Tutorial::kTaskWaiting) << "nobody is past the plane";
    Enter(far, true);
    // At 15.5 the player is past the plane but no longer in the area, so position alone does not
    // start the tutorial.
    far->SetPositionXYZ(Math::KyVector3(15.5f, 0.0f, 0.0f));
    PostTick(0.01f);
    EXPECT_EQ(m_tutorial->GetTask(), Tutorial::kTaskWaiting) << "the player past the plane left the area";
    Enter(far);
    PostTick(0.01f);
    EXPECT_EQ(m_tutorial->GetTask(), Tutorial::kTaskBarriersOn);
    EXPECT_EQ(ForceShows(), 1);
    // A peer never starts it.
    m_users.m_host = false;
    Tutorial peer;
    peer.CheckTutorialStart();
    EXPECT_EQ(peer.GetTask(), Tutorial::kTaskWaiting);
}

TEST_F(TutorialTest, TimedTasksAdvanceAndTheCountingTasksEndAtTheirTarget)
{
    AddPlayer();
    std::vector<uint32_t>* zone = Named("zone", "NoShootZoneName");
    std::vector<uint32_t>* dodge = Named("dodge", "DodgeSpawnerName");
    std::vector<uint32_t>* billboard = Named("dive", "DiveBillboardName");
    m_tutorial->BeginTask(Tutorial::kTaskBarriersOn);
    EXPECT_EQ(zone->back(), H("SetCollisionEnabled") ^ 1u);
    PostTick(1.4f);
    EXPECT_EQ(m_tutorial->GetTask(), Tutorial::kTaskBarriersOn);
    // Brings the time in the task to 1.51 s. The two frames place its end between 1.4 s and 1.51
    // s, and the dodge task follows by itself.
    PostTick(0.11f);
    EXPECT_EQ(m_tutorial->GetTask(), Tutorial::kTaskDodge);
    EXPECT_EQ(dodge->back(), H("ActivateSpawner") ^ 1u);
    // Three different bullet ids are needed, as a repeated one would not count; three is the
    // target for one player.
    for (uint32_t bullet = 1; bullet <= 3; ++bullet)
        Dodge(0, bullet);
    PostTick(0.01f);  // no display delay: shown now
    EXPECT_EQ(Count(), 3u);
    PostTick(0.01f);
    EXPECT_EQ(m_tutorial->GetTask(), Tutorial::kTaskDodgeComplete);
    EXPECT_EQ(dodge->back(), H("ActivateSpawner"));
    PostTick(2.0f);
    EXPECT_EQ(m_tutorial->GetTask(), Tutorial::kTaskRelic);
    // Jumps over the grenade task, which would otherwise wait for kills.
    m_tutorial->BeginTask(Tutorial::kTaskBarriersOff);
    PostTick(2.0f);
    EXPECT_EQ(m_tutorial->GetTask(), Tutorial::kTaskExtract);
    EXPECT_EQ(zone->back(), H("SetCollisionEnabled"));
    EXPECT_EQ(billboard->back(), H("SetCollisionEnabled") ^ 1u);
    EXPECT_EQ(m_broadcasts.back(), H("EnterTutorialExtractArea"));
}

TEST_F(TutorialTest, ADisplayDelayHoldsTheCountUntilNoNewerEventRestartsIt)
{
    AddPlayer();
    SetProperty("DisplayDelay", "0.5");
    m_tutorial->BeginTask(Tutorial::kTaskDodge);
    Dodge(0, 1);
    PostTick(0.3f);
    Dodge(0, 2);  // restarts the delay
    // 0.6 s have passed since the first dodge but 0.3 s since the second, so the delay of 0.5 s is
    // still running.
    PostTick(0.3f);
    EXPECT_EQ(Count(), 0u);
    // Now 0.55 s after the newest event, both pending dodges move to the count together.
    PostTick(0.25f);
    EXPECT_EQ(Count(), 2u);
    EXPECT_EQ(m_tutorial->GetPending(), 0u);
    // Nothing moves while paused.
    Dodge(0, 3);
    // One paused second is twice the delay, so the third dodge would have been shown had time gone
    // on.
    PostTick(1.0f, true);
    EXPECT_EQ(Count(), 2u);
}

// The format comes from text data, so it is checked before use. A specifier such as %s would treat
// an integer as a pointer and %n would write through one; a string that does not fit is returned
// unformatted. %% takes no argument and so does not count towards the two.
TEST_F(TutorialTest, TheProgressTextIsAFormatOnlyWithExactlyTwoIntegers)
{
    const struct
    {
        const char* format;
        const char* expected;
    } cases[] = {
        {"%d / %d", "2 / 3"}, {"%u of %u dodged", "2 of 3 dodged"}, {"%s %d", "%s %d"}, {"%d", "%d"},
        {"%d %d %d", "%d %d %d"}, {"%n%d", "%n%d"}, {"100%% %d/%d", "100% 2/3"}, {"plain", "plain"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Tutorial::FormatProgress(c.format, 2, 3).CStr(), c.expected) << c.format;
    EXPECT_STREQ(Tutorial::FormatProgress(nullptr, 2, 3).CStr(), "");
}

TEST_F(TutorialTest, NamesAndFloatsRoundTripThroughXmlPropertiesAndClones)
{
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse("<tutorialtaskmanager><hudobject>hud</hudobject><leftbar>lb</leftbar>"
                             "<upticksound>tick</upticksound><activeplanex>2.5</activeplanex>"
                             "<displaydelay>0.75</displaydelay></tutorialtaskmanager>"),
              tinyxml2::XML_SUCCESS);
    Tutorial read;
    ASSERT_TRUE(read.ReadXml(document.RootElement()));
    EXPECT_STREQ(read.GetName(Tutorial::kNameHudObject).CStr(), "hud");
    EXPECT_STREQ(read.GetName(Tutorial::kNameUptickSound).CStr(), "tick");
    EXPECT_EQ(read.GetActivatePlaneOffset(), 2.5f);
    KyStringFixed<64> value;
    ASSERT_TRUE(read.HandleGetPropertyMessage(H("LeftBarrierName"), value));
    // The XML element and the property have different names, leftbar and LeftBarrierName, but lead
    // to the same stored value.
    EXPECT_STREQ(value.CStr(), "lb");
    ASSERT_TRUE(read.HandleGetPropertyMessage(H("DisplayDelay"), value));
    // Floats are turned into text with six decimals, so 0.75 reads back as this string.
    EXPECT_STREQ(value.CStr(), "0.750000");
    EXPECT_FALSE(read.HandleGetPropertyMessage(H("Nothing"), value));
    EXPECT_FALSE(read.HandleSetPropertyMessage(H("Nothing"), "x"));

    tinyxml2::XMLDocument out;
    tinyxml2::XMLElement* root = out.NewElement("entity");
    out.InsertEndChild(root);
    ASSERT_TRUE(read.WriteXml(root));
    const tinyxml2::XMLElement* own = root->FirstChildElement("tutorialtaskmanager");
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->FirstChildElement("leftbar")->GetText(), "lb");
    // A name that was never set writes no element at all, not an empty one.
    EXPECT_EQ(own->FirstChildElement("rightbar"), nullptr);
    Tutorial again;
    ASSERT_TRUE(again.ReadXml(own));
    EXPECT_EQ(again.GetDisplayDelay(), 0.75f);

    KyGameComponentUtils::RegisterComponentTypes();
    KyComponentBase* clone = Tutorial::Clone(&read);
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(static_cast<Tutorial*>(clone)->GetName(Tutorial::kNameHudObject).CStr(), "hud");
    EXPECT_EQ(static_cast<Tutorial*>(clone)->GetDisplayDelay(), 0.75f);
    // The clone was not added to an entity, so the test has to delete it.
    delete clone;
}
}  // namespace

// Each task entered is logged once at status level with its number and
// name (what a script of the level waits for); a number outside the tasks
// enters nothing and logs nothing.
TEST_F(TutorialTest, EachTaskEnteredIsLoggedOnceWithItsName)
{
    AddPlayer();
    const struct
    {
        int32_t task;
        const char* line;  // nullptr: nothing logged
    } cases[] = {
        {0, nullptr},
        {1, "Tutorial task 1 begins: barriers on"},
        {2, "Tutorial task 2 begins: dodge"},
        {3, "Tutorial task 3 begins: dodge complete"},
        {4, "Tutorial task 4 begins: grenades"},
        {5, "Tutorial task 5 begins: grenades complete"},
        {6, "Tutorial task 6 begins: barriers off"},
        {7, "Tutorial task 7 begins: extract"},
        {8, nullptr},
        {-1, nullptr},
    };
    for (const auto& c : cases)
    {
        // The log keeps growing over the loop, so only lines after this mark belong to the current
        // task.
        const size_t before = m_log.Snapshot().size();
        m_tutorial->BeginTask(c.task);
        std::vector<std::string> logged;
        const auto lines = m_log.Snapshot();
        for (size_t i = before; i < lines.size(); ++i)
            if (lines[i].text.find("Tutorial task") != std::string::npos)
            {
                EXPECT_EQ(lines[i].level, kLogStatus) << c.task;
                logged.push_back(lines[i].text);
            }
        // Comparing whole lists checks number and text at once: a missing line, a second one or a
        // wrong name all fail.
        const std::vector<std::string> wanted =
            c.line != nullptr ? std::vector<std::string>{c.line} : std::vector<std::string>{};
        EXPECT_EQ(logged, wanted) << "task " << c.task;
    }
}
