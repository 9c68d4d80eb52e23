// The Megabot: its state-name table and the state records a peer replays,
// its sound rule, when it attacks, its charge, its bombing run and what its
// anger brings.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/physics/KyCollisionVolume.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyGameEntityUtils_lists.h"
#include "game/actors/bosses/KyMegabotStateMachineComponent.h"
#include "game/components/KyStateStack_local.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"
#include "tests/game/actors/bosses/KyBossTestSupport.h"

// Named: the unity build joins this file with the other bosses' tests.
namespace MegabotTests
{
using Machine = KyMegabotStateMachineComponent;
constexpr float kDt = 1.0f / 60.0f;
// Must match the serial of megabotstatemachine in MegabotXml: a record the machine sends goes out
// under this number.
constexpr uint8_t kSerial = 5;

// One attack in the table: the boss common component chooses it.
std::string MegabotXml(const char* attack)
{
    // The tests lean on these numbers: a dash costs 7 health, a target 12 units away is out of
    // reach at 10, and a range of 6 puts a bombing run's ends 3 units either side of its target.
    // The interval and preparation are short (6 and 3 frames at 1/60 s) so that attacks start
    // within the frame limits used below.
    return std::string("<tunablevars serial='3'><attackinterval>0.1</attackinterval><dashpreptime>0.05</dashpreptime>"
                       "<dashtime>1</dashtime><dashdamage>7</dashdamage><maxattackdistance>10</maxattackdistance>"
                       "<bombinghorizontalrange>6</bombinghorizontalrange></tunablevars>"
                       "<bosscommon serial='4'><standardattacks><attack><name>") +
           attack +
           "</name><weight>1</weight></attack></standardattacks></bosscommon>"
           "<megabotstatemachine serial='5'><missilesound><sound>sb_megabot_missile</sound><time>0.5</time>"
           "</missilesound></megabotstatemachine>";
}

std::vector<uint8_t> F32(float value)
{
    // Low byte first, as the records hold floats: 1.5 is 0x3FC00000 and becomes 00 00 C0 3F.
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    return {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
}

// Runs a Megabot's state machine by hand, frame by frame, and reads the outcome from the top
// state's name, its snapshot bytes and the records it sends. Host and follower are the same entity
// setup; a test makes a follower by setting remote authority.
class MegabotTest : public KyBossTest::BossFixture
{
protected:
    KyEntity* MakeMegabot(const Math::KyVector2& at = {0.0f, -3.0f}, const char* attack = "charge")
    {
        return MakeBoss(MegabotXml(attack), at);
    }
    // With the platform on its head that players stand on.
    KyEntity* MakeMegabotWithHead(const Math::KyVector2& at)
    {
        // Smaller y is higher here. The head box spans y -0.6 to -0.5, so its underside rests on
        // the top of the body circle of radius 0.5. The id head_stand is what HeadStandOn looks
        // up.
        KyEntity* boss = Build(
            "<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body><shapes>"
            "<shape><primary>true</primary><category>enemycollide</category><mask>terrain,platform</mask>"
            "<type>circle</type><radius>0.5</radius></shape><shape><id>head_stand</id><category>platform</category>"
            "<mask>playercollide</mask><type>box</type><center><x>0</x><y>-0.55</y></center>"
            "<halfextent><x>0.4</x><y>0.05</y></halfextent></shape></shapes></collision>"
            "<health serial='2'><maxhealth>100</maxhealth></health>" +
                MegabotXml("charge"),
            at);
        CollisionOf(boss)->SetStepTime(1.0f / 60.0f);
        return boss;
    }
    static bool HeadStandOn(KyEntity* boss)
    {
        // The volume may still be listed while it has no fixture, so both are checked; a missing
        // volume also counts as off.
        const KyCollisionVolume* volume = CollisionOf(boss)->GetVolumeById(KyHash::Compute("head_stand"));
        return volume != nullptr && volume->GetFixture() != nullptr;
    }
    // A living player with a hit box and health that the Megabot may choose.
    KyEntity* MakePlayer(const Math::KyVector2& at)
    {
        KyEntity* player =
            Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body><shapes>"
                  "<shape><primary>true</primary><category>playercollide</category><mask>terrain,platform</mask>"
                  "<type>circle</type><radius>0.5</radius></shape><shape><volumetype>hit</volumetype><sensor>true</sensor>"
                  "<category>playerhitvolume</category><mask>enemyattackvolume</mask><type>circle</type>"
                  "<radius>0.5</radius></shape></shapes></collision>"
                  "<health serial='2'><maxhealth>100</maxhealth></health>",
                  at);
        // Without gravity the player stays at the height where a test puts it. The flag alone is
        // not enough: the scale is worked out again from it on the next line.
        CollisionOf(player)->m_gravityEnabled = false;
        CollisionOf(player)->UpdateGravityScale();
        // Despite the variable's name this component only answers the target search; the player's
        // health comes from the XML above.
        auto* health = new KyEntityTest::RecordingComponent("target", 10);
        const KyEntityHandle handle = player->GetHandle();
        // The handle is captured by value because the callback is used long after this function
        // has returned.
        health->m_onMessage = [handle](KyEntityMessage& message) {
            if (message.GetId() != KyHash::Compute("FindFbiTargetEntities"))
                return int32_t(kMsgResultNotHandled);
            // A search that carries no list is still answered as handled, but adds no candidate.
            if (auto* list = message.GetArgument<KyFbiTargetCandidateList*>())
                list->push_back({handle, 1});
            return int32_t(kMsgResultHandled);
        };
        player->AddComponent(health);
        // Subscribed by handle once the answering component is in place, so a search that reaches
        // the player finds its answer.
        KyEntityMgr::GetInstance()->SubscribeToMsg(handle, KyHash::Compute("FindFbiTargetEntities"));
        return player;
    }
    static Machine* MachineOf(KyEntity* boss) { return boss->GetComponent<Machine>(); }
    static std::string Top(KyEntity* boss)
    {
        // A std::string must not be built from a null pointer, so a machine without a top state
        // reads as an empty name, which matches no state a test waits for.
        const char* name = MachineOf(boss)->GetTopStateName();
        return name != nullptr ? name : "";
    }
    void Frame(KyEntity* boss)
    {
        // One frame in a fixed order: the fixture's step, the machine's Tick, then the PostTick
        // message with the same time step. Tests that count frames rely on both halves running
        // once per call.
        Step();
        MachineOf(boss)->Tick(kDt);
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(kDt);
        tick.SetResult(false);
        MachineOf(boss)->HandleMessage(tick);
    }
    // Frames until the top state is the name; false after the limit.
    bool RunUntil(KyEntity* boss, const std::string& state, int limit = 600)
    {
        // The state is checked before each frame, so one already on top costs no frame, and once
        // more after the last. The default 600 frames are 10 seconds of play; a limit of 30 is
        // half a second.
        for (int i = 0; i < limit; ++i)
        {
            if (Top(boss) == state)
                return true;
            Frame(boss);
        }
        return Top(boss) == state;
    }
    // The top state's snapshot after the serial and the state index.
    static std::vector<uint8_t> StateSnapshot(KyEntity* boss)
    {
        KyMemoryOutputStream out;
        EXPECT_TRUE(MachineOf(boss)->ToSnapshot(out, 0));
        // What remains is the state's own data, and its layout depends on the state: for the
        // charge and the bombing run byte 0 is the sub-state, while the chase starts straight with
        // its two floats.
        return std::vector<uint8_t>(out.GetData() + 2, out.GetData() + out.GetSize());
    }
};

TEST_F(MegabotTest, TheStateTableNamesNineStatesAndAPeersIndexPastItIsIgnoredAfterItsLog)
{
    // Name to index and index to hash must agree for each entry, since peers exchange only the
    // index.
    for (uint8_t i = 0; i < Machine::kStateCount; ++i)
    {
        EXPECT_EQ(Machine::GetStateNameIndex(KyHash(Machine::kStateNames[i])), i);
        EXPECT_EQ(Machine::GetStateHashFromNameIndex(i), KyHash(Machine::kStateNames[i]));
    }
    // Created after the round trip above and kept to the end of the test, so the counts below add
    // up over all the calls in between.
    KyCapturingLogListener log;
    EXPECT_EQ(Machine::GetStateNameIndex(KyHash("hover")), Machine::kInvalidStateIndex);
    EXPECT_EQ(log.Count("Unrecognized state(0x"), 1);

    KyEntity* client = MakeMegabot();
    client->SetAuthorityState(kEntityAuthorityRemote);
    ASSERT_TRUE(RunUntil(client, "chase"));
    // An event is its kind, the state index and the part flags. With nine states the valid indices
    // are 0 to 8, so 9 is the first one past the table.
    const uint8_t past[3] = {Machine::kEventState, 9, 0};
    // The refused index leaves two lines in the log, one from the table lookup and one from the
    // event, and the follower stays in its state.
    EXPECT_FALSE(MachineOf(client)->ApplyEvent(past, sizeof(past)));
    EXPECT_EQ(Top(client), "chase");
    EXPECT_EQ(log.Count("Unrecognized state index(9)"), 1);
    EXPECT_EQ(log.Count("Failed to resolve remote state from index 9"), 1);

    // A dead Megabot takes only "death" from a peer.
    SetHealth(client, 0.0f);
    // Index 2 is the bombing run, which a living follower accepts in the next test; here only the
    // lack of health makes it refuse.
    const uint8_t bombing[3] = {Machine::kEventState, 2, 0};
    EXPECT_FALSE(MachineOf(client)->ApplyEvent(bombing, sizeof(bombing)));
    EXPECT_EQ(log.Count("Ignoring state request because we are dead index(2)"), 1);
    // Index 7 is death, the one change that must still get through at zero health, or the copy
    // would stay in its old state.
    const uint8_t death[3] = {Machine::kEventState, 7, 0};
    EXPECT_TRUE(MachineOf(client)->ApplyEvent(death, sizeof(death)));
    EXPECT_EQ(Top(client), "death");
}

TEST_F(MegabotTest, AStateRecordCarriesEachPartItsFlagNamesAndThePeerHandsItToTheState)
{
    // What each flag adds to a record: sub-state 1 byte, points and the value
    // pair 8, facing 1.
    KyFakeNetChannel channel;
    KyEntity* host = MakeMegabot();
    // Pairs of flags and body size. The bare record is 3 bytes: kind, index and flags. With all
    // five flags (31) it is 3 + 1 + 8 + 8 + 8 + 1 = 29.
    const std::pair<uint8_t, size_t> sizes[] = {{0, 3}, {1, 4}, {2, 11}, {4, 11}, {8, 11}, {16, 4}, {31, 29}};
    for (const auto& [flags, size] : sizes)
    {
        Machine::StateRecord record;
        record.index = 2;
        record.flags = flags;
        // Emptied on each pass so that the size check sees just the record sent by this one.
        channel.m_sent.clear();
        MachineOf(host)->SendStateRecord(record);
        ASSERT_EQ(channel.m_sent.size(), 1u);
        // The channel's kind is the component's serial; the event kind is the first byte of the
        // body.
        EXPECT_EQ(channel.m_sent[0].kind, kSerial);
        EXPECT_EQ(channel.m_sent[0].body.size(), size) << int(flags);
    }

    // A follower changes to the record's state and hands the parts on.
    KyEntity* client = MakeMegabot();
    client->SetAuthorityState(kEntityAuthorityRemote);
    ASSERT_TRUE(RunUntil(client, "chase"));
    // Point A (1.5, -2) and point B (7.5, -2) follow the 3 header bytes, 19 bytes in all.
    std::vector<uint8_t> points = {Machine::kEventState, 2, Machine::kPartPointA | Machine::kPartPointB};
    for (float value : {1.5f, -2.0f, 7.5f, -2.0f})
        for (uint8_t byte : F32(value))
            points.push_back(byte);
    ASSERT_TRUE(MachineOf(client)->ApplyEvent(points.data(), points.size()));
    EXPECT_EQ(Top(client), "bombingrun");
    // The record carried no sub-state, so the run's snapshot must begin with sub-state 0, followed
    // by the 16 point bytes just as they arrived.
    std::vector<uint8_t> expected = {0};
    for (size_t i = 3; i < points.size(); ++i)
        expected.push_back(points[i]);
    EXPECT_EQ(StateSnapshot(client), expected);
    // A record for the state already on top is accepted too: here it carries only sub-state 2,
    // which replaces the 0 in the snapshot's first byte.
    const uint8_t subState[4] = {Machine::kEventState, 2, Machine::kPartSubState, 2};
    ASSERT_TRUE(MachineOf(client)->ApplyEvent(subState, sizeof(subState)));
    EXPECT_EQ(StateSnapshot(client)[0], 2);

    // Index 1 is the chase, whose data is the value pair. Its snapshot has no sub-state byte, so
    // it must equal the 8 bytes after the header.
    std::vector<uint8_t> values = {Machine::kEventState, 1, Machine::kPartValues};
    for (float value : {3.0f, -4.0f})
        for (uint8_t byte : F32(value))
            values.push_back(byte);
    ASSERT_TRUE(MachineOf(client)->ApplyEvent(values.data(), values.size()));
    EXPECT_EQ(Top(client), "chase");
    EXPECT_EQ(StateSnapshot(client), std::vector<uint8_t>(values.begin() + 3, values.end()));

    // Index 4 is the charge. The facing byte does not go through the snapshot check; it shows up
    // as the machine's turn request.
    const uint8_t facing[4] = {Machine::kEventState, 4, Machine::kPartFacing, 1};
    ASSERT_TRUE(MachineOf(client)->ApplyEvent(facing, sizeof(facing)));
    EXPECT_EQ(Top(client), "charge");
    EXPECT_EQ(MachineOf(client)->m_turnRequest, 1);
}

// Each machine gets angry and retreats on its own checks, but the host sends
// both states too: a copy whose health has not yet come down to the anger
// (it hears of the host's hits a few frames late) gets angry at the host's
// record, before the host's next state arrives.
TEST_F(MegabotTest, TheHostsAngerAndRetreatReachTheCopiesAsStateRecords)
{
    for (const char* state : {"getangry", "bossretreat"})
    {
        KyFakeNetChannel channel;
        KyEntity* host = MakeMegabot();
        ASSERT_TRUE(RunUntil(host, "chase"));
        // Drops what the host sent on its way to the chase, leaving only what the forced change
        // sends.
        channel.m_sent.clear();
        MachineOf(host)->GetStateStack().ChangeState(state, 0.0f, true);
        const uint8_t index = Machine::GetStateNameIndex(KyHash(state));
        ASSERT_FALSE(channel.m_sent.empty()) << state;
        // Copied out of the channel because the follower built below replays these bytes. With no
        // part flags the record is just 3 bytes.
        const std::vector<uint8_t> record = channel.m_sent.back().body;
        EXPECT_EQ(record, (std::vector<uint8_t>{Machine::kEventState, index, 0})) << state;

        // This copy has taken no hits, so its own health check cannot make it angry; the replayed
        // record must do it.
        KyEntity* client = MakeMegabot();
        client->SetAuthorityState(kEntityAuthorityRemote);
        ASSERT_TRUE(RunUntil(client, "chase"));
        ASSERT_TRUE(MachineOf(client)->ApplyEvent(record.data(), record.size()));
        EXPECT_EQ(Top(client), state);
        // Replaying the anger state sets the angry flag as well as the top state, while a replayed
        // retreat leaves the flag off.
        EXPECT_EQ(MachineOf(client)->IsAngry(), std::string(state) == "getangry");
    }
}

TEST_F(MegabotTest, AFifthDelayedSoundIsDroppedWithAWarningAndAChanceOfNothingNeverPlays)
{
    KyEntity* boss = MakeMegabot();
    KyCapturingLogListener log;
    Machine::SoundRecord delayed;
    delayed.name = "sb_megabot_missile";
    // The delay puts the sound in the queue. No tick runs while the five are added, so none can
    // leave early and the fifth finds the queue full.
    delayed.time = 0.25f;
    for (int i = 0; i < 5; ++i)
        MachineOf(boss)->PlaySound(delayed);
    EXPECT_EQ(MachineOf(boss)->GetQueuedSoundCount(), Machine::kMaxQueuedSounds);
    EXPECT_EQ(log.Count("Too many queued megabot sounds"), 1);
    // 20 ticks are about 0.33 s, past the 0.25 s delay, so the queue must have drained.
    for (int i = 0; i < 20; ++i)
        MachineOf(boss)->Tick(kDt);
    EXPECT_EQ(MachineOf(boss)->GetQueuedSoundCount(), 0u);

    // Strictly below the chance: a chance of 0 stays silent even on a draw of 0.
    const struct
    {
        float chance, draw;
        bool plays;
    } cases[] = {{0.0f, 0.0f, false}, {0.5f, 0.25f, true}, {0.5f, 0.5f, false}, {1.0f, 0.99f, true}, {2.0f, 1.0f, true}};
    // The sound plays when the draw is below the chance: 0.25 < 0.5 plays, 0.5 against 0.5 does
    // not, and a chance of 2 plays even on a draw of 1.
    for (const auto& c : cases)
        EXPECT_EQ(Machine::ChancePlays(c.chance, c.draw), c.plays) << c.chance << " " << c.draw;
}

TEST_F(MegabotTest, ItAttacksOnlyATargetWithinItsReachAndAChargeHitsEachPlayerOnce)
{
    KyEntity* boss = MakeMegabotWithHead({0.0f, -3.0f});
    EXPECT_TRUE(HeadStandOn(boss));
    KyEntity* player = MakePlayer({20.0f, -3.0f});
    ASSERT_TRUE(RunUntil(boss, "chase"));
    // Beyond "maxattackdistance" (10) the timer runs out and no attack starts.
    for (int i = 0; i < 60; ++i)
    {
        Frame(boss);
        // The boss may move during the frame, so the player is put back 12 units from where it now
        // stands. Over 60 frames the 0.1 s attack timer could run out about ten times.
        player->Teleport(Math::KyVector2(boss->GetPosition().x + 12.0f, boss->GetPosition().y), true);
    }
    EXPECT_EQ(Top(boss), "chase");
    player->Teleport(Math::KyVector2(boss->GetPosition().x + 3.0f, boss->GetPosition().y), true);
    // Only the distance has changed, now 3 units, so a charge within half a second shows that
    // reach was what held it back.
    ASSERT_TRUE(RunUntil(boss, "charge", 30));

    // The dash: a player touched twice is hit once.
    for (int i = 0; i < 120 && StateSnapshot(boss)[0] != 1; ++i)
        Frame(boss);
    // Sub-state 1 is the dash. The rest of the test means nothing outside it, so a miss ends the
    // test here.
    ASSERT_EQ(StateSnapshot(boss)[0], 1);
    EXPECT_FALSE(HeadStandOn(boss)) << "nobody rides its head through the dash";
    const float before = player->GetComponent<KyHealthComponent>()->GetHealth();
    // The touches are sent as messages, so the test does not depend on the two bodies really
    // meeting. If each one counted, the player would lose 14 instead of 7.
    for (int touch = 0; touch < 2; ++touch)
        KyTriggerMessage::Send(boss->GetHandle(), boss->GetHandle(), player->GetHandle(), KyTriggerMessage::kFlagEntered);
    EXPECT_FLOAT_EQ(player->GetComponent<KyHealthComponent>()->GetHealth(), before - 7.0f);
    // Braking after the dash, its head carries players again.
    for (int i = 0; i < 120 && Top(boss) == "charge" && StateSnapshot(boss)[0] != 2; ++i)
        Frame(boss);
    EXPECT_TRUE(HeadStandOn(boss));
}

TEST_F(MegabotTest, ABombingRunAgainstATargetOnTheLeftStartsAtTheRightEnd)
{
    KyFakeNetChannel channel;
    KyEntity* boss = MakeMegabot({0.0f, -3.0f}, "bombs");
    KyEntity* player = MakePlayer({-4.0f, -3.0f});
    ASSERT_TRUE(RunUntil(boss, "chase"));
    // The boss may have moved before it reached the chase, so the player is placed again, 4 units
    // to its left and within reach.
    player->Teleport(Math::KyVector2(boss->GetPosition().x - 4.0f, boss->GetPosition().y), true);
    ASSERT_TRUE(RunUntil(boss, "bombingrun", 60));
    // Read only once the run has begun; the player has no gravity and is not moved again, so this
    // is still the x the run was planned around.
    const float targetX = player->GetPosition().x;
    // The run's record: point A the start, point B the end, range 6 about the target.
    const std::vector<uint8_t> snapshot = StateSnapshot(boss);
    // Starts after the sub-state byte. The points follow as A.x, A.y, B.x, B.y, and A.y has to be
    // read and thrown away to get to B.x.
    KyMemoryInputStream in(snapshot.data() + 1, snapshot.size() - 1);
    const float startX = std::bit_cast<float>(in.ReadU32());
    in.ReadU32();
    const float endX = std::bit_cast<float>(in.ReadU32());
    // Half of the range 6 lies on each side: for a target near x = -4 the run goes from about -1
    // to -7, right to left.
    EXPECT_NEAR(startX, targetX + 3.0f, 0.2f);
    EXPECT_NEAR(endX, targetX - 3.0f, 0.2f);
}

TEST_F(MegabotTest, LeavingItsAngerStartsTheHeldBeamAndTheBuddiesUnlessItRetreatsOrDies)
{
    const struct
    {
        const char* next;
        bool beamAndBuddies;
    } cases[] = {{"chase", true}, {"bossretreat", false}, {"death", false}};
    for (const auto& c : cases)
    {
        m_heard.clear();
        KyEntity* boss = MakeMegabot();
        // A value the beam's shot does not use, so an angle still at -1 at the end means that no
        // shot was requested.
        float angle = -1.0f;
        Hear(boss, [&angle](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("EnemyControlShoot"))
                angle = KyControlEnemyMessage::GetShootData(m).aimAngle;
            return int32_t(kMsgResultNotHandled);
        });
        ASSERT_TRUE(RunUntil(boss, "chase"));
        KyStateStack& stack = MachineOf(boss)->GetStateStack();
        stack.ChangeState("getangry", 0.0f, true);
        EXPECT_TRUE(MachineOf(boss)->IsAngry());
        // No frame runs between the two changes, so the beam, the buddy request and the shot must
        // come from leaving the anger state itself, judged by the state that follows.
        stack.ChangeState(c.next, 0.0f, true);
        EXPECT_EQ(MachineOf(boss)->IsBeamActive(), c.beamAndBuddies) << c.next;
        EXPECT_EQ(MachineOf(boss)->IsBuddyRequestPending(), c.beamAndBuddies) << c.next;
        EXPECT_FLOAT_EQ(angle, c.beamAndBuddies ? 90.0f : -1.0f) << c.next;
    }
}
}  // namespace MegabotTests
