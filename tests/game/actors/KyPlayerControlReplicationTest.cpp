// The player's control word between machines: recording and sending on the
// machine that controls the character, replay on the others, and the
// component's network events.
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/entity/gameplay/KyControlWordHistory.h"
#include "engine/input/KyDuvevGamePad.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerControlComponent_local.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"
#include "tests/game/actors/KyPlayerCharacterTestSupport.h"
#include "tests/game/online/KyReplicationTestSupport.h"

namespace KyPlayerReplicationTests
{
using namespace KyPlayerCharacterTest;
using Control = KyPlayerControlComponent;

namespace
{
constexpr float kStep = 1.0f / 60.0f;

// A replication manager that keeps the histories handed to it.
class HistoryReplication : public KyGameSessionReplicationManager
{
public:
    void SendControlHistory(const KyEntityHandle&, const KyControlWordHistory& history) override
    {
        m_sent.push_back(history);
    }
    std::vector<KyControlWordHistory> m_sent;
};

// Sets up one character with a pad, a recorder and a replication manager. It starts under local
// authority. A test that wants a remote copy calls Remote() and then ticks once, because the
// component takes up the change in its next Tick and empties its history there; entries handed
// over before that tick would be lost.
class PlayerReplicationTest : public PlayerFixture
{
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        KyGameServices::Get().m_replicationManager = &m_replication;
        m_replication.SetNetworkFrameBase(1000);
        // The playback frame is the network frame less this delay. With 0 the two are the same; a
        // test that sets 10 and calls Frame(1010) replays frame 1000.
        m_replication.SetPlaybackDelay(0);
        m_entity = new KyEntity();
        m_control = new Control();
        ReadFrom(*m_control, "<playercontrol serial=\"3\"/>");
        m_control->SetPlayerIndex(0);
        m_control->SetGamePad(&m_pad);
        m_entity->AddComponent(m_control);
        m_recorder = new RecorderComponent();
        m_recorder->Answer("HealthIsAlive");
        m_entity->AddComponent(m_recorder);
        m_entity->InitializeComponents();
    }
    void TearDown() override
    {
        KyGameServices::Get().m_replicationManager = nullptr;
        PlayerFixture::TearDown();
    }
    void Remote() { m_entity->SetAuthorityState(kEntityAuthorityRemote); }
    void Frame(uint32_t frame) { m_replication.SetNetworkFrameBase(frame); }
    uint32_t Tick(float dt = kStep)
    {
        m_control->Tick(dt);
        return m_control->GetLastWord();
    }
    // A received history of consecutive entries from the first frame on.
    int32_t Receive(uint32_t first, std::initializer_list<uint16_t> entries)
    {
        KyControlWordHistory history;
        uint32_t frame = first;
        for (uint16_t entry : entries)
            history.Add(frame++, entry);
        KyEntityMessage apply(KyHash::Compute("PlayerControl.ApplyRemoteHistory"));
        // The message carries a pointer to a local that is gone once Receive returns. Later ticks
        // still replay the entries, so the handler has to copy them during the call.
        apply.SetArgument<const KyControlWordHistory*>(&history);
        return m_control->HandleMessage(apply);
    }
    int32_t Tell(const char* name)
    {
        KyEntityMessage message(KyHash::Compute(name));
        return m_control->HandleMessage(message);
    }

    HistoryReplication m_replication;
    KyFakeNetChannel m_channel;
    KyDuvevGamePad m_pad;
    KyEntity* m_entity = nullptr;
    Control* m_control = nullptr;
    RecorderComponent* m_recorder = nullptr;
};

// A word with every bit the entry carries, and some it does not.
constexpr uint32_t kFullWord = 0x3FFu | (1u << 10) | (1u << 11) | (1u << 15) | (1u << 16) | (1u << 20) |
                               (1u << 21) | (3u << 22);
}  // namespace

TEST(PlayerControlHistoryEntry, CarriesMovementJumpChargingReloadAwayAndVerticalOnly)
{
    // The ten low bits stay where they are; bits 15, 20 and 21 move down to 10, 11 and 12, and the
    // pair at 22 moves to 13 and 14. That leaves entry bit 15 for the stationary flag, given
    // separately as the second argument, so a full word with the flag set fills all sixteen bits.
    const uint16_t entry = Control::EncodeHistoryEntry(kFullWord, true);
    EXPECT_EQ(entry, 0xFFFF);
    // The shoot block, the shoot edges and the grenade bits do not travel.
    EXPECT_EQ(Control::DecodeHistoryEntry(entry), 0x3FFu | (1u << 15) | (1u << 20) | (1u << 21) | (3u << 22));
    struct Case
    {
        uint32_t word;
        uint16_t entry;
    };
    // Each case goes both ways with the flag off. 2u << 22 is word bit 23 and comes out as entry
    // bit 14, so the two-bit field keeps its order. The last case has only bits that do not
    // travel: it encodes to 0, and the mask takes them off before the decoded word is compared.
    for (const Case& c : {Case{1u << 8, 1u << 8}, Case{1u << 9, 1u << 9}, Case{1u << 15, 1u << 10},
                          Case{1u << 20, 1u << 11}, Case{1u << 21, 1u << 12}, Case{2u << 22, 2u << 13},
                          Case{1u << 10 | 1u << 12 | 1u << 17, 0}})
    {
        EXPECT_EQ(Control::EncodeHistoryEntry(c.word, false), c.entry) << std::hex << c.word;
        EXPECT_EQ(Control::DecodeHistoryEntry(c.entry), c.word & ~(1u << 10 | 1u << 12 | 1u << 17)) << c.word;
    }
}

TEST_F(PlayerReplicationTest, TheControllingMachineRecordsEveryFrameAndSendsEveryTick)
{
    m_control->Tick(0.2f);  // past the first tenth of a second: the pad is sampled
    m_replication.m_sent.clear();
    m_pad.GetAction(kMoveRight).m_down = true;
    m_recorder->Answer("Character.IsStationary");
    for (uint32_t frame = 1001; frame <= 1003; ++frame)
    {
        Frame(frame);
        Tick();
    }
    ASSERT_EQ(m_replication.m_sent.size(), 3u);
    uint16_t entry = 0;
    ASSERT_TRUE(m_control->GetHistory().Get(1003, entry));
    EXPECT_EQ(entry & 3u, 2u);        // moving right
    EXPECT_NE(entry & 0x8000u, 0u);   // stationary answered
    // A skipped frame is filled; a second word in one frame is not recorded.
    Frame(1005);
    // Frame 1004 was never ticked. Its entry repeats the last one recorded, so it reads 2 (right)
    // although the pad has turned left by the time the gap is filled; 1005 gets the new value 1.
    m_pad.GetAction(kMoveRight).m_down = false;
    m_pad.GetAction(kMoveLeft).m_down = true;
    Tick();
    Tick();
    ASSERT_TRUE(m_control->GetHistory().Get(1004, entry));
    EXPECT_EQ(entry & 3u, 2u);
    ASSERT_TRUE(m_control->GetHistory().Get(1005, entry));
    EXPECT_EQ(entry & 3u, 1u);
    EXPECT_EQ(m_control->GetHistory().m_latestFrame, 1005u);
    // Below 1/64 s a tick does not send.
    const size_t sent = m_replication.m_sent.size();
    // Time adds up across ticks: 0.01 s is short of 0.015625 s and sends nothing, and the second
    // tick brings the two to 0.02 s, which sends once.
    Frame(1006);
    Tick(0.01f);
    EXPECT_EQ(m_replication.m_sent.size(), sent);
    Frame(1007);
    Tick(0.01f);
    EXPECT_EQ(m_replication.m_sent.size(), sent + 1);
}

TEST_F(PlayerReplicationTest, TheSendPhaseFollowsTheUserIndex)
{
    struct Case
    {
        int32_t user;
        float phase;
    };
    // For indexes 0 to 3 the starting value is the index modulo 3 times 1/64 s, so 2 gives 0.03125
    // and 3 wraps round to 0. The negative index gives 0 too, not a negative start. The reset is
    // also expected to leave the history empty.
    for (const Case& c : {Case{0, 0.0f}, Case{1, 0.015625f}, Case{2, 0.03125f}, Case{3, 0.0f}, Case{-1, 0.0f}})
    {
        m_control->SetPlayerIndex(c.user);
        EXPECT_EQ(Tell("ResetNetworkingData"), kMsgResultHandled);
        EXPECT_FLOAT_EQ(m_control->GetSendAccumulator(), c.phase) << c.user;
        EXPECT_EQ(m_control->GetHistory().m_count, 0u);
    }
}

TEST_F(PlayerReplicationTest, ARemoteCopyReplaysThePlaybackFrameAndStandsStillWhenItRunsOut)
{
    Remote();
    m_replication.SetPlaybackDelay(10);
    Frame(1010);  // playback frame 1000
    Tick();       // the first step starts over with an empty history
    // Movement and jump have the same bit numbers in the entry and in the word, so the replayed
    // words can be read straight off the entries: 2, then 2 | 256 = 258, then 2.
    const uint16_t right = 2, jump = 1u << 8;
    ASSERT_EQ(Receive(1000, {right, uint16_t(right | jump), right}), kMsgResultHandled);
    m_recorder->m_received.clear();
    EXPECT_EQ(Tick(), 2u);
    Frame(1011);
    EXPECT_EQ(Tick(), 2u | (1u << 8));
    Frame(1012);
    EXPECT_EQ(Tick(), 2u);
    // The state machine hears a move every tick and the jump once; the
    // replay never shoots.
    EXPECT_EQ(m_recorder->Count("CharacterControlMove"), 3);
    EXPECT_EQ(m_recorder->Count("CharacterControlJump"), 1);
    EXPECT_EQ(m_recorder->Count("CharacterControlShoot"), 0);
    EXPECT_EQ(m_recorder->Count("Armory.RemoteCharging"), 3);
    // One missing frame repeats the last word, the second gives 0.
    Frame(1013);
    // The history ends at 1002 and playback is now at 1003, so the word 2 is held for this one
    // frame; at 1004 it drops to 0.
    EXPECT_EQ(Tick(), 2u);
    Frame(1014);
    EXPECT_EQ(Tick(), 0u);
    // A second without any history: away only.
    for (int i = 0; i < 61; ++i)
    {
        // Sixty-one ticks of 1/60 s make about 1.017 s, one tick more than a second needs, so
        // rounding in the sum cannot leave it short. Playback moves along with the frame and ends
        // at 1065.
        Frame(1015 + uint32_t(i));
        Tick();
    }
    EXPECT_EQ(m_control->GetLastWord(), 0x200000u);
}

TEST_F(PlayerReplicationTest, ALocalCopyRefusesHistoriesAndAnAuthorityChangeStartsOver)
{
    EXPECT_EQ(Receive(1000, {1, 1}), kMsgResultNotHandled);
    Remote();
    Tick();
    EXPECT_EQ(Receive(1000, {1, 1}), kMsgResultHandled);
    EXPECT_TRUE(m_control->IsHistoryReceived());
    // The copy becomes this machine's: it records again, from an empty history.
    m_entity->SetAuthorityState(kEntityAuthorityLocal);
    m_control->Tick(0.2f);
    // The received entries were for frames 1000 and 1001. A count of 1 with 1000 as the latest
    // frame shows that they are gone and that just the entry recorded in this tick is there.
    EXPECT_EQ(m_control->GetHistory().m_count, 1u);
    EXPECT_EQ(m_control->GetHistory().m_latestFrame, 1000u);
}

TEST_F(PlayerReplicationTest, TheControlLeadIsReportedOnlyOnceAHistoryArrived)
{
    Remote();
    m_replication.SetPlaybackDelay(10);
    Frame(1010);
    m_replication.Update(KyGameSessionReplicationManager::kStepSeconds);
    const float before = m_replication.GetSmoothedHistory();
    Frame(1010);
    Tick();  // nothing received yet: nothing reported
    m_replication.Update(KyGameSessionReplicationManager::kStepSeconds);
    EXPECT_FLOAT_EQ(m_replication.GetSmoothedHistory(), before);
    Receive(1000, {1, 1, 1, 1, 1});  // the last frame 1004 is 4 ahead of playback
    Frame(1010);
    Tick();
    m_replication.Update(KyGameSessionReplicationManager::kStepSeconds);
    // The old value weighs 0.625 and the new one 0.375. The lead of 1004 - 1000 = 4 adds 1.5, so a
    // start of 0 would end at 1.5 and a start of 4 would stay at 4.
    EXPECT_FLOAT_EQ(m_replication.GetSmoothedHistory(), before * 0.625f + 4.0f * 0.375f);
}

TEST_F(PlayerReplicationTest, StationaryIsPredictedFromTheEntryFifteenFramesAhead)
{
    Remote();
    m_replication.SetPlaybackDelay(20);
    Frame(1020);  // playback 1000
    Tick();
    std::vector<uint16_t> moving(20, uint16_t(2));
    // Index 15 is frame 1015, fifteen after playback frame 1000, and 0x8000 is the stationary
    // flag. One frame later the look ahead lands on 1016, a moving entry, and the prediction turns
    // false. Twenty entries reach to 1019, so both frames are inside the history.
    moving[15] = 0x8000;
    KyControlWordHistory history;
    for (uint32_t i = 0; i < moving.size(); ++i)
        history.Add(1000 + i, moving[i]);
    KyEntityMessage apply(KyHash::Compute("PlayerControl.ApplyRemoteHistory"));
    apply.SetArgument<const KyControlWordHistory*>(&history);
    m_control->HandleMessage(apply);
    Tick();
    EXPECT_TRUE(m_control->IsPredictedStationary());
    EXPECT_EQ(Tell("Character.PredictStationary"), kMsgResultHandled);
    Frame(1021);
    Tick();
    EXPECT_FALSE(m_control->IsPredictedStationary());
    // Entries before the playback frame are gone.
    EXPECT_EQ(m_control->GetHistory().GetOldestFrame(), 1001u);
}

TEST_F(PlayerReplicationTest, StateRequestsGoOutAsEventsOfTheComponentsSerial)
{
    Tell("PlayerControl.RequestRemoteExtractState");
    Tell("InformEnterInteractWithMenuState");
    Tell("InformExitInteractWithMenuState");
    {
        KyEntityMessage bounce(KyHash::Compute("PlayerControl.RequestRemoteShieldBounceState"));
        bounce.SetArgument(1.5f);
        // SetResult fills a second input here, not an answer: what is set before the call goes in
        // with the message. The tumble below shows it, its bool coming out as the last byte of the
        // event.
        bounce.SetResult(-2.0f);
        m_control->HandleMessage(bounce);
    }
    {
        const Math::KyVector2 push(3.0f, 4.0f);
        KyEntityMessage tumble(KyHash::Compute("PlayerControl.RequestRemoteTumble"));
        tumble.SetArgument<const Math::KyVector2*>(&push);
        tumble.SetResult(true);
        m_control->HandleMessage(tumble);
    }
    {
        KyEntityMessage noRevive(KyHash::Compute("InformNoReviveState"));
        noRevive.SetArgument(true);
        m_control->HandleMessage(noRevive);
    }
    // The first byte of a body is the event's code, listed here in the order of the calls: extract
    // 1, enter menu 5, exit menu 6, shield bounce 2, tumble 4, no revive 7.
    EXPECT_EQ(m_channel.Codes(), (std::vector<uint8_t>{1, 5, 6, 2, 4, 7}));
    for (const auto& sent : m_channel.m_sent)
        EXPECT_EQ(sent.kind, 3);
    float a = 0.0f;
    // The float starts at byte 1, behind the code, where it need not be aligned, so it is copied
    // out and not read through a cast pointer. The tumble's body is 1 + 2 * 4 + 1 = 10 bytes:
    // code, two floats, flag.
    std::memcpy(&a, m_channel.m_sent[3].body.data() + 1, 4);
    EXPECT_EQ(a, 1.5f);
    EXPECT_EQ(m_channel.m_sent[4].body.size(), 10u);
    EXPECT_EQ(m_channel.m_sent[4].body[9], 1);
    // A copy that another machine controls does not report its no-revive state.
    Remote();
    KyEntityMessage noRevive(KyHash::Compute("InformNoReviveState"));
    noRevive.SetArgument(true);
    m_control->HandleMessage(noRevive);
    EXPECT_EQ(m_channel.m_sent.size(), 6u);
}

TEST_F(PlayerReplicationTest, EventsAreAppliedAtTheirFrameAndNonNumbersAreDropped)
{
    Remote();
    Tick();  // the authority change: events are read from the playback frame on
    auto floats = [](uint8_t kind, std::initializer_list<float> values, std::vector<uint8_t> tail = {}) {
        std::vector<uint8_t> body{kind};
        for (float value : values)
        {
            uint8_t bytes[4];
            std::memcpy(bytes, &value, 4);
            body.insert(body.end(), bytes, bytes + 4);
        }
        body.insert(body.end(), tail.begin(), tail.end());
        return body;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    m_channel.m_playback = 1000;
    // The NaN is in the second float here and in the first float of the next two events: one bad
    // value in either place is enough to drop the whole event.
    m_channel.Store(1000, 3, floats(2, {1.0f, nan}));        // shield bounce: dropped
    m_channel.Store(1000, 3, floats(4, {nan, 1.0f}, {1}));   // tumble: dropped
    m_channel.Store(1000, 3, floats(0, {nan, 2.0f}));        // aim: dropped
    m_channel.Store(1000, 9, {1});                           // another component's
    m_channel.Store(1001, 3, {1});                           // extract, not yet due
    m_channel.Store(1001, 3, floats(3, {0.5f}));
    m_channel.Store(1001, 3, floats(0, {7.0f, 8.0f}));
    m_channel.Store(1001, 3, {7, 1});
    m_recorder->m_received.clear();
    Tick();
    EXPECT_EQ(m_recorder->Count("PlayerControl.ApplyRemoteShieldBounceState"), 0);
    EXPECT_EQ(m_recorder->Count("PlayerControl.ApplyRemoteTumble"), 0);
    EXPECT_EQ(m_recorder->Count("PlayerControl.ApplyRemoteExtractState"), 0);
    m_channel.m_playback = 1001;
    Tick();
    EXPECT_EQ(m_recorder->Count("PlayerControl.ApplyRemoteExtractState"), 1);
    ASSERT_EQ(m_recorder->Count("PlayerControl.ApplyRemoteVampireBiteState"), 1);
    EXPECT_EQ(m_recorder->Named("PlayerControl.ApplyRemoteVampireBiteState")[0].GetArgument<float>(), 0.5f);
    ASSERT_EQ(m_recorder->Count("PlayerControl.ApplyRemoteSetNoRevive"), 1);
    EXPECT_TRUE(m_recorder->Named("PlayerControl.ApplyRemoteSetNoRevive")[0].GetArgument<bool>());
    EXPECT_EQ(m_control->GetRemoteLaunchPodAim().x, 7.0f);
    EXPECT_EQ(m_control->GetLastEventFrame(), 1001u);
    // Applied once only.
    Tick();
    EXPECT_EQ(m_recorder->Count("PlayerControl.ApplyRemoteExtractState"), 1);
}

TEST_F(PlayerReplicationTest, MoreThanEightEventsInATickWaitForTheNext)
{
    Remote();
    Tick();
    m_channel.m_playback = 1005;
    for (uint32_t frame = 1000; frame <= 1004; ++frame)
    {
        m_channel.Store(frame, 3, {1});
        m_channel.Store(frame, 3, {1});
    }
    m_recorder->m_received.clear();
    Tick();
    const int first = m_recorder->Count("PlayerControl.ApplyRemoteExtractState");
    // Two events share each frame, ten in all, and all are due. The first tick may end at 8 or 9
    // as long as some are left. The recorder is not cleared between the ticks, so the final 10
    // means that the rest came through with none lost or applied twice.
    EXPECT_GE(first, 8);
    EXPECT_LT(first, 10);
    Tick();
    EXPECT_EQ(m_recorder->Count("PlayerControl.ApplyRemoteExtractState"), 10);
}

TEST_F(PlayerReplicationTest, OutsideASessionTheWordIsLeftAlone)
{
    // Without a manager there is no network frame to replay, so the pad's word stands even for a
    // remote copy: left gives 1 in the low two bits, and no entry is recorded.
    KyGameServices::Get().m_replicationManager = nullptr;
    Remote();
    m_control->Tick(0.2f);
    m_pad.GetAction(kMoveLeft).m_down = true;
    EXPECT_EQ(Tick() & 3u, 1u);
    EXPECT_EQ(m_control->GetHistory().m_count, 0u);
}
}  // namespace KyPlayerReplicationTests
