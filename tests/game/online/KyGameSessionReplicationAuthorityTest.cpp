// Only the owner of an entity speaks for it: snapshots, entity events and
// control histories from any other machine of the session change nothing, a
// hand-over of authority moves whose word counts at the granted frame, a
// snapshot whose position is not a number moves nothing, and an entity's
// event store stays bounded in frames and in count.
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "engine/entity/gameplay/KyControlWordHistory.h"
#include "tests/game/online/KyReplicationTestSupport.h"

namespace
{
// This machine is a client; the host (remote 0, machine 10) and a second
// client (remote 1, machine 11) are the other players. Each has one entity.
class KyReplicationOwnerTest : public KyReplicationFixture
{
protected:
    static constexpr int32_t kHostEntity = 5001;
    static constexpr int32_t kOwnEntity = 5002;
    static constexpr int32_t kOtherEntity = 5003;

    void SetUp() override
    {
        KyReplicationFixture::SetUp();
        Seat(false, 2);
        m_replication->SetReplicationActive(true);
        for (const auto& [id, peer] : {std::pair{kHostEntity, RemotePeer(0)}, std::pair{kOwnEntity, LocalPeer()},
                                       std::pair{kOtherEntity, RemotePeer(1)}})
        {
            KyEntity* entity = Replicated(id, peer);
            entity->SetPosition(10.0f, 20.0f);
            auto* component = new KyReplicationSnapshotComponent(0);
            entity->AddComponent(component);
            m_components[id] = component;
        }
        Step(30);
    }

    static KyEntity* Entity(int32_t id) { return KyEntityHandle::FromNetworkId(id).Get(); }

    // A snapshot stamped with the frame: the position (x as float bits, y x
    // 256) when given, then the test component's record with the value.
    static std::vector<uint8_t> Snapshot(int32_t id, uint32_t frame, uint8_t value, const float* x = nullptr)
    {
        std::vector<uint8_t> bytes = KyReplicationMessage(61, x != nullptr ? 22 : 16);
        KyReplicationPut(bytes, 4, uint32_t(id));
        KyReplicationPut(bytes, 8, frame);
        size_t at = 13;
        bytes[at++] = x != nullptr ? 1 : 0;
        if (x != nullptr)
        {
            std::memcpy(bytes.data() + at, x, 4);
            at += 4;
            const int16_t y = 20 * 256;
            std::memcpy(bytes.data() + at, &y, 2);
            at += 2;
        }
        bytes[at++] = 3;
        bytes[at] = value;
        return bytes;
    }
    static std::vector<uint8_t> Event(int32_t id, uint32_t frame, uint8_t marker)
    {
        std::vector<uint8_t> bytes = KyReplicationMessage(100, 16 + 2);
        KyReplicationPut(bytes, 4, uint32_t(id));
        KyReplicationPut(bytes, 8, frame);
        bytes[12] = 7;
        bytes[13] = 2;
        bytes[14] = marker;
        bytes[15] = 0;
        return bytes;
    }
    // Steps until a message stamped at the frame has been played back,
    // counting the snapshots refused on the way.
    uint32_t PlayBackTo(uint32_t frame)
    {
        uint32_t refused = 0;
        while (m_replication->GetPlaybackFrame() <= frame)
        {
            Step();
            refused += m_replication->GetRefusedSnapshotCount();
        }
        return refused;
    }

    std::map<int32_t, KyReplicationSnapshotComponent*> m_components;
};
}  // namespace

TEST_F(KyReplicationOwnerTest, ASnapshotIsAppliedOnlyFromTheEntitysOwner)
{
    struct Case
    {
        const char* what;
        int32_t entity;
        int32_t sender;  // the remote: 0 the host, 1 the other client
        bool applied;
    };
    const Case cases[] = {
        {"the host's entity from the host", kHostEntity, 0, true},
        {"the host's entity from the other client", kHostEntity, 1, false},
        {"this machine's entity from the host", kOwnEntity, 0, false},
        {"this machine's entity from the other client", kOwnEntity, 1, false},
        {"the other client's entity from the host", kOtherEntity, 0, false},
    };
    uint8_t value = 0x40;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        KyReplicationSnapshotComponent* component = m_components[c.entity];
        component->m_received.clear();
        const uint32_t frame = m_replication->GetPlaybackFrame() + 2;
        const float x = 55.0f;
        Receive(m_remotes[size_t(c.sender)], Snapshot(c.entity, frame, ++value, &x));
        const uint32_t refused = PlayBackTo(frame);
        EXPECT_EQ(m_replication->GetQueuedMessageCount(), 0u);
        EXPECT_EQ(component->m_received, c.applied ? std::vector<uint8_t>{value} : std::vector<uint8_t>{});
        EXPECT_EQ(Entity(c.entity)->GetPosition().x, c.applied ? 55.0f : 10.0f);
        EXPECT_EQ(refused, c.applied ? 0u : 1u);
        Entity(c.entity)->SetPosition(10.0f, 20.0f);
    }
    // One warning per peer that spoke for an entity it does not own.
    EXPECT_EQ(m_log.Count("from a peer without its authority"), 2);
}

TEST_F(KyReplicationOwnerTest, ASnapshotWhosePositionIsNotANumberMovesNothing)
{
    KyEntity* entity = Entity(kHostEntity);
    KyReplicationSnapshotComponent* component = m_components[kHostEntity];
    for (const float x : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity()})
    {
        const uint32_t frame = m_replication->GetPlaybackFrame() + 2;
        Receive(Host(), Snapshot(kHostEntity, frame, 0x51, &x));
        PlayBackTo(frame);
        EXPECT_EQ(entity->GetPosition().x, 10.0f) << x;
        EXPECT_EQ(entity->GetPosition().y, 20.0f) << x;
        EXPECT_TRUE(component->m_received.empty()) << "the rest of the snapshot is not read";
    }
    // Told once; the two after it in the same interval are held back and counted.
    EXPECT_EQ(m_log.Count("Refused a snapshot whose position is cut or not a number"), 1);
    EXPECT_EQ(KyNetDatagramLog::GetHeldBack(Host()->GetMemberId()), 2u);
    // The owner's next sound snapshot is applied as ever.
    const float x = 12.5f;
    const uint32_t frame = m_replication->GetPlaybackFrame() + 2;
    Receive(Host(), Snapshot(kHostEntity, frame, 0x52, &x));
    PlayBackTo(frame);
    EXPECT_EQ(entity->GetPosition().x, 12.5f);
    EXPECT_EQ(entity->GetPosition().y, 20.0f);
    EXPECT_EQ(component->m_received, std::vector<uint8_t>{0x52});
}

// The host grants the other client authority over its entity at frame F.
TEST_F(KyReplicationOwnerTest, AHandOverMovesWhoseSnapshotsCountAtTheGrantedFrame)
{
    KyReplicationSnapshotComponent* component = m_components[kHostEntity];
    const uint32_t grant = m_replication->GetPlaybackFrame() + 20;
    std::vector<uint8_t> change = KyReplicationMessage(55, 16);
    KyReplicationPut(change, 4, grant);
    KyReplicationPut(change, 8, kHostEntity);
    KyReplicationPut(change, 12, uint32_t(m_users.GetGameUserIndex(m_users.GetRemoteGameUser(1))));
    Receive(Host(), change);
    ASSERT_EQ(m_replication->GetIncomingAuthorityChangeCount(), 1u);
    EXPECT_EQ(m_replication->GetAuthorityPeerAt(kHostEntity, grant - 1), RemotePeer(0).value);
    EXPECT_EQ(m_replication->GetAuthorityPeerAt(kHostEntity, grant), RemotePeer(1).value);

    // Sent before the grant is played back: each machine's words before and after F.
    Receive(m_remotes[0], Snapshot(kHostEntity, grant - 2, 0x61));  // the old owner, before F: applied
    Receive(m_remotes[1], Snapshot(kHostEntity, grant - 2, 0x62));  // the new owner, before F: refused
    Receive(m_remotes[0], Snapshot(kHostEntity, grant + 2, 0x63));  // the old owner, after F: refused
    Receive(m_remotes[1], Snapshot(kHostEntity, grant + 2, 0x64));  // the new owner, after F: applied
    EXPECT_EQ(PlayBackTo(grant + 2), 2u);
    EXPECT_EQ(component->m_received, (std::vector<uint8_t>{0x61, 0x64}));
    EXPECT_EQ(m_replication->GetIncomingAuthorityChangeCount(), 0u);
    EXPECT_EQ(m_replication->FindEntityData(kHostEntity)->peer, RemotePeer(1).value);

    // Once the change is played back, the new owner's word alone counts.
    const uint32_t later = m_replication->GetPlaybackFrame() + 2;
    Receive(m_remotes[0], Snapshot(kHostEntity, later, 0x65));
    Receive(m_remotes[1], Snapshot(kHostEntity, later, 0x66));
    EXPECT_EQ(PlayBackTo(later), 1u);
    EXPECT_EQ(component->m_received, (std::vector<uint8_t>{0x61, 0x64, 0x66}));
    // Only the new owner's word before its frame was warned of: the former
    // owner's last words around a hand-over are expected.
    EXPECT_EQ(m_log.Count("from a peer without its authority"), 1);
}

TEST_F(KyReplicationOwnerTest, EventsAreStoredOnlyFromTheOwnerWithinTheBoundAndTheCap)
{
    // Far ahead and from the wrong sender, then from the owner: nothing stays.
    for (uint32_t i = 0; i < 20000; ++i)
        Receive(m_remotes[1], Event(kHostEntity, 0xF0000000u + i, 1));
    EXPECT_EQ(m_replication->GetStoredEventCount(kHostEntity), 0u) << "wrong sender";
    for (uint32_t i = 0; i < 20000; ++i)
        Receive(Host(), Event(kHostEntity, 0xF0000000u + i, 1));
    EXPECT_EQ(m_replication->GetStoredEventCount(kHostEntity), 0u) << "too far ahead";
    EXPECT_EQ(m_log.Count("too far ahead of playback"), 1) << "one warning per peer";
    Step(120);
    EXPECT_EQ(m_replication->GetStoredEventCount(kHostEntity), 0u);

    // Another machine's events about this machine's or the other client's entity.
    const uint32_t now = m_replication->GetPlaybackFrame() + 1;
    Receive(Host(), Event(kOwnEntity, now, 1));
    Receive(Host(), Event(kOtherEntity, now, 1));
    Receive(m_remotes[1], Event(kOwnEntity, now, 1));
    EXPECT_EQ(m_replication->GetStoredEventCount(kOwnEntity), 0u);
    EXPECT_EQ(m_replication->GetStoredEventCount(kOtherEntity), 0u);

    // The owner's events within the bound are kept up to the cap, the oldest
    // going first.
    const uint32_t cap = Replication::kMaxStoredEvents;
    for (uint32_t i = 0; i < cap + 100; ++i)
        Receive(Host(), Event(kHostEntity, now + i, uint8_t(i)));
    EXPECT_EQ(m_replication->GetStoredEventCount(kHostEntity), cap);
    EXPECT_EQ(m_log.Count("keeps at most 512 events"), 1);
    const KyEntityNetworkEvent* events[4] = {};
    KyEntity* entity = Entity(kHostEntity);
    EXPECT_EQ(m_replication->GetEntityEvents(entity->GetHandle(), now, now + 99, 0, events, 4), 0u);
    ASSERT_EQ(m_replication->GetEntityEvents(entity->GetHandle(), now + 100, now + 100, 0, events, 4), 1u);
    EXPECT_EQ(events[0]->payload[0], 100);
}

TEST_F(KyReplicationOwnerTest, AControlHistoryIsTakenOnlyFromThePlayersMachine)
{
    auto* recorder = new KyReplicationHistoryCounter();
    Entity(kOtherEntity)->AddComponent(recorder);
    KyControlWordHistory history;
    history.Add(m_replication->GetNetworkFrame(), 0x11);
    m_replication->SendControlHistory(Entity(kOtherEntity)->GetHandle(), history);
    const auto sent = SentOfType(96);
    ASSERT_EQ(sent.size(), 1u);
    Receive(Host(), sent[0]);
    EXPECT_EQ(recorder->m_histories, 0) << "the host does not play the other client's character";
    Receive(m_remotes[1], sent[0]);
    EXPECT_EQ(recorder->m_histories, 1);
}
