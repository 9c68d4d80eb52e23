// The Juiceman: its AI's rules (pursuit, facing, rolled counts), its state
// machine's deflect and laser, and its replay on a machine that follows the
// one deciding for it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyGameEntityUtils_lists.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/bosses/KyJuicemanAiComponent.h"
#include "game/actors/bosses/KyJuicemanStateMachineComponent.h"
#include "game/online/KyCurrentLevelRange.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"
#include "tests/game/actors/bosses/KyBossTestSupport.h"

namespace
{
using Ai = KyJuicemanAiComponent;
using Machine = KyJuicemanStateMachineComponent;
constexpr float kDt = 1.0f / 60.0f;

const char* const kJuicemanXml =
    "<tunablevars serial='3'/>"
    "<bosscommon serial='4'/>"
    "<juicemanstatemachine serial='5'><move><idleaccel>40</idleaccel><runspeed>3</runspeed>"
    "<runaccel>40</runaccel><laseraccel>80</laseraccel><lasermodespeed>2</lasermodespeed>"
    "<lasersweepspeed>24</lasersweepspeed><laserrisespeed>12</laserrisespeed><laserdivespeed>8</laserdivespeed>"
    "</move><laserattack><risecamtop>-4</risecamtop><sweepplayerflyover>-3</sweepplayerflyover>"
    "</laserattack></juicemanstatemachine>"
    "<juicemanai serial='6'/>";

class JuicemanTest : public KyBossTest::BossFixture
{
protected:
    void SetUp() override
    {
        BossFixture::SetUp();
        BuildGround(-200.0f, 200.0f, 1.0f);
    }
    KyEntity* MakeJuiceman(const Math::KyVector2& at = {0.0f, 0.5f}) { return MakeBoss(kJuicemanXml, at); }
    static Machine* MachineOf(KyEntity* boss) { return boss->GetComponent<Machine>(); }
    static Ai* AiOf(KyEntity* boss) { return boss->GetComponent<Ai>(); }
    static std::string Top(KyEntity* boss)
    {
        const char* name = MachineOf(boss)->GetTopStateName();
        return name != nullptr ? name : "";
    }
    // One frame: the world's step, then the machine's tick and post-tick.
    void Frame(KyEntity* boss)
    {
        Step();
        MachineOf(boss)->Tick(kDt);
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(kDt);
        tick.SetResult(false);
        MachineOf(boss)->HandleMessage(tick);
    }
};

TEST_F(JuicemanTest, PursuitKeepsTheTargetInRangeAndFacingLooksPastOneEighth)
{
    const Ai::Range range{2.0f, 2.0f};
    struct Case
    {
        float dx;
        uint8_t direction;
    };
    const Case cases[] = {
        {1.0f, 1}, {3.0f, 0}, {5.0f, 2}, {-1.0f, 2}, {-3.0f, 0}, {-5.0f, 1}, {0.125f, 0}, {-0.1f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ai::PursuitDirection(c.dx, range, false, false), c.direction) << c.dx;
    // A successful jump probe pursues toward the target at any distance.
    EXPECT_EQ(Ai::PursuitDirection(3.0f, range, false, true), 2);
    EXPECT_EQ(Ai::PursuitDirection(-3.0f, range, true, false), 1);
    for (const auto& [dx, facing] : {std::pair{0.125f, 0}, {0.2f, 2}, {-0.2f, 1}, {-0.125f, 0}})
        EXPECT_EQ(Ai::FacingToward(dx), facing) << dx;
}

TEST_F(JuicemanTest, RolledCountsCoverTheRoundedRangeAndTheDiggerCountFitsSixBits)
{
    std::set<int32_t> seen;
    for (uint32_t draw = 0; draw < 300; ++draw)
        seen.insert(Ai::IntegerRoll({2.0f, 1.6f}, draw));
    EXPECT_EQ(seen, (std::set<int32_t>{2, 3, 4}));
    EXPECT_EQ(Ai::IntegerRoll({5.0f, 0.0f}, 12345), 5);
    EXPECT_EQ(Ai::IntegerRoll({2.5f, 0.0f}, 7), 3);  // halves away from zero
    for (const auto& [count, sent] : {std::pair{64, 63}, {63, 63}, {0, 1}, {1, 1}, {200, 63}})
        EXPECT_EQ(Ai::ClampDiggerCount(count), sent) << count;
}

TEST_F(JuicemanTest, ADeflectOfNoTimeStillDeflectsForASixteenthOfASecond)
{
    KyEntity* boss = MakeJuiceman();
    for (int i = 0; i < 3; ++i)
        Frame(boss);
    ASSERT_EQ(Top(boss), "idle");
    MachineOf(boss)->RequestDeflect(2);
    Frame(boss);
    ASSERT_EQ(Top(boss), "deflect");
    EXPECT_TRUE(MachineOf(boss)->IsInvulnerable());
    int frames = 0;
    while (Top(boss) == "deflect" && frames < 60)
    {
        Frame(boss);
        ++frames;
    }
    EXPECT_EQ(frames, 4);  // 0.0625 s at 60 frames a second
    EXPECT_FALSE(MachineOf(boss)->IsInvulnerable());
}

TEST_F(JuicemanTest, ThreeLaserPassesSweepLeftRightLeftThenDive)
{
    KyEntity* player = Build("", {3.0f, 0.0f});
    KyGameEntityUtils::ClearPlayerCharacters();
    KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
    KyEntity* boss = MakeJuiceman();
    struct Report
    {
        std::vector<std::pair<uint8_t, float>> sweeps;
        int ends = 0;
    } report;
    MachineOf(boss)->SetCallbacks(
        &report, [](void*) {}, [](void* r) { ++static_cast<Report*>(r)->ends; },
        [](void* r, uint8_t side, float height) { static_cast<Report*>(r)->sweeps.push_back({side, height}); });
    for (int i = 0; i < 3; ++i)
        Frame(boss);
    MachineOf(boss)->RequestLaser(2, 3);
    Frame(boss);
    ASSERT_EQ(Top(boss), "laser");
    for (int i = 0; i < 900 && Top(boss) != "idle"; ++i)
    {
        Frame(boss);
    }
    EXPECT_EQ(Top(boss), "idle");
    ASSERT_EQ(report.sweeps.size(), 4u);
    EXPECT_EQ(report.sweeps[0].first, 1);
    EXPECT_EQ(report.sweeps[1].first, 2);
    EXPECT_EQ(report.sweeps[2].first, 1);
    EXPECT_EQ(report.sweeps[3].first, 2);  // the dive
    EXPECT_EQ(report.sweeps[3].second, 0.0f);
    EXPECT_NE(report.sweeps[0].second, 0.0f);
    EXPECT_EQ(report.ends, 1);
    KyGameEntityUtils::ClearPlayerCharacters();
}

TEST_F(JuicemanTest, AFollowerReplaysTheDecisionsAndChecksThePeersBytes)
{
    KyFakeNetChannel channel;
    KyEntity* host = MakeJuiceman();
    KyEntity* client = MakeJuiceman({0.0f, 0.5f});
    client->SetAuthorityState(kEntityAuthorityRemote);

    // The host decides: a digger attack of a clamped count after a laser,
    // a laser, a sweep report far below; each goes out as one event.
    AiOf(host)->StartDigger(true);
    AiOf(host)->StartLaser();
    ASSERT_EQ(channel.m_sent.size(), 2u);
    EXPECT_EQ(channel.Codes(), (std::vector<uint8_t>{Ai::kEventDigger, Ai::kEventLaser}));
    EXPECT_EQ(channel.m_sent[0].kind, 6);  // the AI's serial
    const std::vector<uint8_t>& digger = channel.m_sent[0].body;
    ASSERT_EQ(digger.size(), 3u);
    EXPECT_EQ(digger[2] & 0x80, 0x80);
    EXPECT_EQ(digger[2] & 0x3F, 1);

    // The client replays them at the playback frame: the same requests.
    channel.Store(1, 6, channel.m_sent[0].body);
    channel.Store(2, 6, {Ai::kEventSweep, 1, 0x00, 0x2C, 0xFE, 0xFF});  // 0xFFFE2C00 in 1/256ths
    channel.m_playback = 2;
    AiOf(client)->Tick(kDt);
    EXPECT_EQ(AiOf(client)->GetMode(), Ai::kModeDigger);
    EXPECT_EQ(MachineOf(client)->GetPendingRequest().type, Machine::kRequestDigger);
    EXPECT_EQ(MachineOf(client)->GetPendingRequest().count, 1);
    EXPECT_EQ(MachineOf(client)->GetPendingRequest().flag, 1);
    EXPECT_EQ(MachineOf(client)->GetSweepSide(), 1);
    EXPECT_FLOAT_EQ(MachineOf(client)->GetSweepHeight(), -468.0f);  // 0xFFFE2C00 / 256

    // Bytes out of range from a peer are refused whole.
    const std::vector<std::vector<uint8_t>> refused = {
        {Ai::kEventRun, 3}, {Ai::kEventDigger, 2, 0x80}, {Ai::kEventLaser, 1, 0}, {Ai::kEventDeflect},
        {Ai::kEventSweep, 7, 0, 0, 0, 0}, {42, 1},
    };
    for (const std::vector<uint8_t>& bytes : refused)
        EXPECT_FALSE(AiOf(client)->ApplyEvent(bytes.data(), bytes.size())) << int(bytes[0]);
    const uint8_t run[2] = {Ai::kEventRun, 2};
    EXPECT_TRUE(AiOf(client)->ApplyEvent(run, 2));
    EXPECT_EQ(AiOf(client)->GetMode(), Ai::kModePursuit);
}

// Twelve events waiting at once: a tick replays the first eight, the next
// tick the other four; none is skipped.
TEST_F(JuicemanTest, MoreThanEightWaitingEventsAreReplayedOverTwoTicksWithoutLoss)
{
    KyFakeNetChannel channel;
    KyEntity* client = MakeJuiceman({0.0f, 0.5f});
    client->SetAuthorityState(kEntityAuthorityRemote);
    // Event i reports a sweep at height i (in 1/256ths).
    for (uint8_t i = 1; i <= 12; ++i)
        channel.Store(i, 6, {Ai::kEventSweep, 1, 0x00, i, 0x00, 0x00});
    channel.m_playback = 12;
    AiOf(client)->Tick(kDt);
    EXPECT_FLOAT_EQ(MachineOf(client)->GetSweepHeight(), 8.0f);
    AiOf(client)->Tick(kDt);
    EXPECT_FLOAT_EQ(MachineOf(client)->GetSweepHeight(), 12.0f);
}

// The host deflects at frame 10; its deflect ends by itself four frames on,
// it stands idle one frame, runs at frame 16 and dies at 17. The copy's
// playback frame jumps from 10 to 20 (its process ticked slower): it still
// gives the run the host's six ticks after the deflect, so it stands in the
// idle between, and its death waits for the run.
TEST_F(JuicemanTest, ACopyWhosePlaybackJumpsStillEntersTheHostsOneFrameIdleBetweenTwoCommands)
{
    KyFakeNetChannel channel;
    KyEntity* client = MakeJuiceman({0.0f, 0.5f});
    client->SetAuthorityState(kEntityAuthorityRemote);
    channel.Store(10, 6, {Ai::kEventDeflect, 2});
    channel.Store(16, 6, {Ai::kEventRun, 1});
    channel.Store(17, 5, {KyBossRemoteDeath::kDeathEvent});
    std::vector<std::string> entered;
    for (uint32_t playback = 1; playback <= 40; ++playback)
    {
        channel.m_playback = playback <= 10 ? playback : playback + 10;
        AiOf(client)->Tick(kDt);
        Frame(client);
        if (entered.empty() || entered.back() != Top(client))
            entered.push_back(Top(client));
    }
    EXPECT_EQ(entered, (std::vector<std::string>{"idle", "deflect", "idle", "run", "death"}));
}

// The copy's own deflect runs longer than the host's did (the host's run
// comes two frames after its deflect, its death one more on): the host
// pursued only from idle, so the copy's deflect ends into idle for a tick
// before it runs, and it dies only once it runs.
TEST_F(JuicemanTest, ARunThatComesDuringTheCopysAttackFollowsAnIdleAsOnTheHost)
{
    KyFakeNetChannel channel;
    KyEntity* client = MakeJuiceman({0.0f, 0.5f});
    client->SetAuthorityState(kEntityAuthorityRemote);
    channel.Store(10, 6, {Ai::kEventDeflect, 2});
    channel.Store(12, 6, {Ai::kEventRun, 1});
    channel.Store(13, 5, {KyBossRemoteDeath::kDeathEvent});
    std::vector<std::string> entered;
    for (uint32_t playback = 1; playback <= 30; ++playback)
    {
        channel.m_playback = playback;
        AiOf(client)->Tick(kDt);
        Frame(client);
        if (entered.empty() || entered.back() != Top(client))
            entered.push_back(Top(client));
    }
    EXPECT_EQ(entered, (std::vector<std::string>{"idle", "deflect", "idle", "run", "death"}));
}

TEST_F(JuicemanTest, TheSnapshotCarriesWideHeightsAndIsWrappedIntoTheLevel)
{
    KyLevelRange range;
    range.m_left = 0.0f;
    range.m_right = 100.0f;
    range.m_width = 100.0f;
    KyLevelUtils::SetCurrentLevelRange(&range);
    KyEntity* host = MakeJuiceman({104.0f, -300.0f});
    KyEntity* client = MakeJuiceman({50.0f, 0.5f});
    client->SetAuthorityState(kEntityAuthorityRemote);
    MachineOf(host)->SetLaserSweepValues(2, 1, 200.0f);
    KyMemoryOutputStream out;
    ASSERT_TRUE(AiOf(host)->ToSnapshot(out, 0));
    std::vector<uint8_t> bytes(out.GetData(), out.GetData() + out.GetSize());
    ASSERT_EQ(bytes[0], 6);  // the serial
    KyMemoryInputStream in(bytes.data() + 1, bytes.size() - 1);
    ASSERT_TRUE(AiOf(client)->FromSnapshot(in));
    EXPECT_EQ(MachineOf(client)->GetSweepSide(), 2);
    EXPECT_EQ(MachineOf(client)->GetSweepFlag(), 1);
    EXPECT_FLOAT_EQ(MachineOf(client)->GetSweepHeight(), 200.0f);
    EXPECT_FLOAT_EQ(MachineOf(client)->GetNetworkTarget().x, 4.0f);
    EXPECT_FLOAT_EQ(MachineOf(client)->GetNetworkTarget().y, -300.0f);
    // The follower steers toward that point.
    const float before = client->GetPosition().x;
    for (int i = 0; i < 30; ++i)
        Frame(client);
    EXPECT_LT(client->GetPosition().x, before);
    KyLevelUtils::SetCurrentLevelRange(nullptr);
}
}  // namespace
