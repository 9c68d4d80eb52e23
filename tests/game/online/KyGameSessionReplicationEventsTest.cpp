// Entity events, projectile spawn keys, damage forwarding, names, the pause
// value and the request receivers, each on one machine fed with crafted
// byte messages (the other machines are fake players).
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityTemplate.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/gameplay/KyControlWordHistory.h"
#include "game/level/KyLevelCollision_local.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/data/KyArmoryLibrary.h"
#include "game/online/KyProjectileShotInfo.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyReplicationLayouts.h"
#include "tests/game/online/KyReplicationTestSupport.h"
#include "tests/game/actors/KyCombatTestSupport.h"  // the layer manager of the spawned copies

namespace
{
using KyReplicationLayouts::Body;

constexpr uint32_t kMsgDamageFromRemote = KyHash::Compute("DamageApplyDamageFromRemotePeer");
constexpr uint32_t kMsgQuerySync = KyHash::Compute("NetworkPos.QuerySynchIndex");
constexpr uint32_t kMsgPlaceClearZone = KyHash::Compute("Hazard.PlaceClearZone");

// Records the entity messages its entity receives; answers the sync index
// query with m_syncIndex.
class KyRequestRecorder : public KyComponentBase
{
public:
    KyRequestRecorder() : KyComponentBase(0) {}
    const char* GetTypeName() const override { return "KyRequestRecorder"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        Seen seen;
        seen.id = message.GetId();
        if (const auto* const* request = message.Argument().Cast<const KyRemoteRequest*>())
            seen.request = **request;
        if (const int32_t* networkId = message.Argument().Cast<int32_t>())
            seen.networkId = *networkId;
        if (const auto* const* deny = message.Argument().Cast<const KyDuvevRideMessage::tRemoteRideDenyStationaryInfo*>())
            seen.deny = **deny;
        if (const auto* const* hit = message.Argument().Cast<const KyDamageMessage::tApplyDamageInfo*>())
        {
            seen.damage = (*hit)->damage;
            seen.attacker = (*hit)->attacker;
        }
        if (const auto* const* stat = message.Argument().Cast<KyDamageMessage::tApplyDamageInfo*>())
            seen.victim = (*stat)->victim;
        m_seen.push_back(seen);
        if (message.GetId() == kMsgQuerySync)
        {
            message.SetResult<int32_t>(m_syncIndex);
            return kMsgResultHandled;
        }
        return kMsgResultNotHandled;
    }
    int Count(const char* name) const
    {
        int n = 0;
        for (const Seen& seen : m_seen)
            n += seen.id == KyHash::Compute(name) ? 1 : 0;
        return n;
    }
    // The broadcasts of that name about one victim.
    int CountFor(const char* name, const KyEntityHandle& victim) const
    {
        int n = 0;
        for (const Seen& seen : m_seen)
            n += seen.id == KyHash::Compute(name) && seen.victim == victim ? 1 : 0;
        return n;
    }
    struct Seen
    {
        uint32_t id = 0;
        KyRemoteRequest request;
        float damage = 0.0f;
        KyEntityHandle attacker;
        KyEntityHandle victim;
        int32_t networkId = 0;
        KyDuvevRideMessage::tRemoteRideDenyStationaryInfo deny;
    };
    std::vector<Seen> m_seen;
    int32_t m_syncIndex = 0;
};

class KyReplicationEventsTest : public KyReplicationFixture
{
protected:
    // A replicated entity with a recorder.
    KyRequestRecorder* Recorded(int32_t networkId, const KyNetPeerId& peer, KyEntity** out = nullptr)
    {
        KyEntity* entity = Replicated(networkId, peer);
        entity->SetAutoSyncPosition(false);
        auto* recorder = new KyRequestRecorder();
        entity->AddComponent(recorder);
        if (out != nullptr)
            *out = entity;
        return recorder;
    }
    static std::vector<uint8_t> Bytes(const Body& body)
    {
        std::vector<uint8_t> bytes(1100);
        bytes.resize(KyReplicationLayouts::Write(body, bytes.data(), uint32_t(bytes.size())));
        EXPECT_FALSE(bytes.empty());
        return bytes;
    }
    Body Make(uint8_t type) const
    {
        Body body;
        body.type = type;
        return body;
    }
    // A frame stamped request of two ids (most types: frame, id, second id).
    std::vector<uint8_t> Request(uint8_t type, int32_t id, int32_t second = 0)
    {
        Body body = Make(type);
        body.Set(0, m_replication->GetNetworkFrame());
        body.Set(1, id);
        body.Set(2, second);
        return Bytes(body);
    }
    std::vector<uint8_t> Event(int32_t id, uint32_t frame, uint8_t serial, uint8_t length = 4)
    {
        uint8_t payload[KyEntityNetworkEvent::kMaxPayload] = {1, 2, 3, 4};
        Body body = Make(100);
        body.Set(0, id);
        body.Set(1, frame);
        body.Set(2, serial);
        body.tail = payload;
        body.tailLength = length;
        return Bytes(body);
    }
    // Steps until every message stamped now has been played back.
    void PlayBack() { Step(m_replication->GetPlaybackDelay() + 2); }

    static KyEntity* CreateProjectile(void* self, const KyProjectileUtil::tShotInfo& shot)
    {
        auto* test = static_cast<KyReplicationEventsTest*>(self);
        test->m_shots.push_back(shot);
        auto* entity = new KyEntity();
        test->m_projectiles.push_back(entity->GetHandle());
        return entity;
    }
    void Start(bool host, int32_t remotes = 2)
    {
        Seat(host, remotes);
        m_replication->SetReplicationActive(true);
        m_replication->SetProjectileCreator(&KyReplicationEventsTest::CreateProjectile, this);
        Step(20);
        m_sent.clear();
    }

    // A grenade shot of the entity `owner` stamped now (message 71).
    Body Shot(int32_t owner) const
    {
        Body shot = Make(71);
        shot.Set(0, m_replication->GetNetworkFrame());
        shot.Set(9, uint32_t(owner));
        shot.Set(10, uint32_t(owner));
        shot.Set(13, 3);
        return shot;
    }

    // A client receives a shot of remote 0 (session index 1, the host) with
    // key 2 << 24 | 5, and the host's id for it before or after its playback.
    void RunProjectileIds(bool idFirst)
    {
        Start(false);
        const uint32_t key = (2u << 24) | 5u;
        Recorded(5002, RemotePeer(0));
        Body shot = Shot(5002);
        shot.Set(1, 1.25);
        shot.Set(35, key);
        Body id = Make(66);
        id.Set(0, key);
        id.Set(1, 5100);
        if (idFirst)
            Receive(m_remotes[0], Bytes(id));
        Receive(m_remotes[0], Bytes(shot));
        EXPECT_EQ(m_replication->GetPendingProjectileKeyCount(), 1u);
        PlayBack();
        ASSERT_EQ(m_projectiles.size(), 1u);
        EXPECT_EQ(m_shots[0].position.x, 1.25f);
        KyEntity* projectile = m_projectiles[0].Get();
        ASSERT_NE(projectile, nullptr);
        if (!idFirst)
        {
            EXPECT_EQ(projectile->GetNetworkId(), KyEntityHandle::kNoNetworkId);
            EXPECT_EQ(m_replication->GetPendingProjectileKeyCount(), 1u);
            Receive(m_remotes[0], Bytes(id));
        }
        EXPECT_EQ(projectile->GetNetworkId(), 5100);
        EXPECT_EQ(projectile->GetAuthorityState(), kEntityAuthorityRemote);
        EXPECT_EQ(m_replication->GetPendingProjectileKeyCount(), 0u);
        // Only the host names ids.
        Body other = id;
        other.Set(0, key + 1);
        Receive(m_remotes[1], Bytes(other));
        EXPECT_EQ(m_replication->GetPendingProjectileKeyCount(), 0u);
    }

    std::vector<KyProjectileUtil::tShotInfo> m_shots;
    std::vector<KyEntityHandle> m_projectiles;
};
}  // namespace

// --- Entity events ---

TEST_F(KyReplicationEventsTest, AnEventThreeFramesLateIsStoredForTheFrameAfterPlaybackAndLoggedOnce)
{
    Start(false);
    KyEntity* entity = nullptr;
    Recorded(5002, RemotePeer(0), &entity);
    const uint32_t playback = m_replication->GetPlaybackFrame();
    ASSERT_GT(playback, 3u);
    Receive(m_remotes[0], Event(5002, playback - 3, 7));
    Receive(m_remotes[0], Event(5002, playback + 2, 7));
    // A second late one of the same peer is stored as well, counted, not logged.
    Receive(m_remotes[0], Event(5002, playback - 2, 7));
    EXPECT_EQ(m_log.Count("too late for playback(3)"), 1);
    EXPECT_EQ(m_log.Count("event with frame count"), 1);
    // It is played late, not lost: a warning, never an error.
    EXPECT_EQ(m_log.Errors(), 0);
    const KyEntityNetworkEvent* events[4] = {};
    ASSERT_EQ(m_replication->GetEntityEvents(entity->GetHandle(), 0, 1000, 0, events, 4), 3u);
    EXPECT_EQ(events[0]->networkFrame, playback + 1);
    EXPECT_EQ(events[1]->networkFrame, playback + 1);
    EXPECT_EQ(events[2]->networkFrame, playback + 2);
    EXPECT_EQ(events[0]->length, 4);
    EXPECT_EQ(events[0]->payload[3], 4);
    // A reader that has read through the playback frame still finds it.
    EXPECT_EQ(m_replication->GetEntityEvents(entity->GetHandle(), playback + 1, playback + 1, 0, events, 4), 2u);
    EXPECT_EQ(m_replication->GetLateMessageCount(), 2u);
    // An event of an entity without a record, or a malformed one, stores nothing.
    Receive(m_remotes[0], Event(5999, playback, 7));
    std::vector<uint8_t> bad = Event(5002, playback, 7, 10);
    bad[13] = 200;  // a payload longer than the record and than what arrived
    Receive(m_remotes[0], bad);
    EXPECT_EQ(m_replication->GetStoredEventCount(5002), 3u);
}

// An event for the playback frame itself may arrive after this frame's
// readers have read through it: it waits for the next frame, unlogged.
TEST_F(KyReplicationEventsTest, AnEventForThePlaybackFrameItselfWaitsForTheNextFrameUnlogged)
{
    Start(false);
    KyEntity* entity = nullptr;
    Recorded(5002, RemotePeer(0), &entity);
    const uint32_t playback = m_replication->GetPlaybackFrame();
    Receive(m_remotes[0], Event(5002, playback, 7));
    const KyEntityNetworkEvent* events[4] = {};
    ASSERT_EQ(m_replication->GetEntityEvents(entity->GetHandle(), playback + 1, playback + 1, 0, events, 4), 1u)
        << "a reader that read through the playback frame finds it";
    EXPECT_EQ(m_log.Count("event with frame count"), 0);
    EXPECT_EQ(m_replication->GetLateMessageCount(), 0u);
}

// Several updates of one tick share a frame, and a late one is moved onto the
// next frame beside the ones already there: readers replay them in the order
// they were sent, so the sort must keep arrival order within a frame.
TEST_F(KyReplicationEventsTest, EventsOfOneFrameComeBackInTheOrderTheyArrived)
{
    Start(false);
    KyEntity* entity = nullptr;
    Recorded(5002, RemotePeer(0), &entity);
    const uint32_t base = m_replication->GetPlaybackFrame() + 100;
    // 60 events over three frames, later frames sent first; the kind numbers the arrival.
    for (uint32_t i = 0; i < 60; ++i)
        Receive(m_remotes[0], Event(5002, base + 2 - i % 3, uint8_t(1 + i)));
    const KyEntityNetworkEvent* events[64] = {};
    ASSERT_EQ(m_replication->GetEntityEvents(entity->GetHandle(), 0, 0xFFFFFFFFu, 0, events, 64), 60u);
    for (uint32_t i = 1; i < 60; ++i)
    {
        ASSERT_LE(events[i - 1]->networkFrame, events[i]->networkFrame);
        if (events[i - 1]->networkFrame == events[i]->networkFrame)
        {
            EXPECT_LT(events[i - 1]->kind, events[i]->kind) << "at " << i;
        }
    }
}

TEST_F(KyReplicationEventsTest, GetEntityEventsGivesAtMost128SortedByFrame)
{
    Start(false);
    KyEntity* entity = nullptr;
    Recorded(5002, RemotePeer(0), &entity);
    const uint32_t base = m_replication->GetPlaybackFrame() + 100;
    // 200 events in falling frame order, two serials.
    for (uint32_t i = 0; i < 200; ++i)
        Receive(m_remotes[0], Event(5002, base + 200 - i, uint8_t(1 + i % 2)));
    const KyEntityNetworkEvent* events[256] = {};
    const uint32_t all = m_replication->GetEntityEvents(entity->GetHandle(), 0, 0xFFFFFFFFu, 0, events, 256);
    EXPECT_EQ(all, 128u);
    for (uint32_t i = 1; i < all; ++i)
        EXPECT_LE(events[i - 1]->networkFrame, events[i]->networkFrame);
    EXPECT_EQ(m_replication->GetEntityEvents(entity->GetHandle(), 0, 0xFFFFFFFFu, 0, events, 10), 10u);
    // A window and a serial.
    const uint32_t some = m_replication->GetEntityEvents(entity->GetHandle(), base + 10, base + 19, 2, events, 256);
    EXPECT_EQ(some, 5u);
    for (uint32_t i = 0; i < some; ++i)
    {
        EXPECT_EQ(events[i]->kind, 2);
        EXPECT_GE(events[i]->networkFrame, base + 10);
        EXPECT_LE(events[i]->networkFrame, base + 19);
    }
    EXPECT_EQ(m_replication->GetEntityEvents(entity->GetHandle(), 20, 10, 0, events, 256), 0u);
    EXPECT_EQ(m_replication->GetEntityEvents(entity->GetHandle(), 0, 100, 0, nullptr, 256), 0u);
}

TEST_F(KyReplicationEventsTest, EventsGoToAllAndOldOnesArePruned)
{
    Start(true);
    KyEntity* entity = nullptr;
    Recorded(5001, LocalPeer(), &entity);
    KyEntityNetworkEvent event;
    event.networkId = 5001;
    event.networkFrame = 77;
    event.kind = 3;
    event.length = 130;
    event.payload[129] = 0xAB;
    m_replication->SendEntityNetworkEvent(event);
    const auto sent = SentOfType(100);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 146u);
    EXPECT_EQ(sent[0][13], 130);
    EXPECT_EQ(sent[0][14 + 129], 0xAB);
    // Stored events older than the playback frame by more than 10 go.
    Recorded(5002, RemotePeer(0));
    Receive(m_remotes[0], Event(5002, m_replication->GetPlaybackFrame() + 1, 1));
    EXPECT_EQ(m_replication->GetStoredEventCount(5002), 1u);
    Step(20);
    EXPECT_EQ(m_replication->GetStoredEventCount(5002), 0u);
}

// --- Projectile spawn keys ---

TEST_F(KyReplicationEventsTest, TheHostGivesItsProjectilesAKeyAndAnIdAtOnce)
{
    Start(true);
    auto* first = new KyEntity();
    auto* second = new KyEntity();
    const uint32_t key1 = m_replication->RegisterRemoteProjectile(first->GetHandle());
    const uint32_t key2 = m_replication->RegisterRemoteProjectile(second->GetHandle());
    // ((session player index 0) + 1) << 24 | counter
    EXPECT_EQ(key1, (1u << 24) | 0u);
    EXPECT_EQ(key2, (1u << 24) | 1u);
    EXPECT_GE(first->GetNetworkId(), 5001);
    EXPECT_NE(first->GetNetworkId(), second->GetNetworkId());
    const auto ids = SentOfType(66);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(KyReplicationGet(ids[0], 4), key1);
    EXPECT_EQ(int32_t(KyReplicationGet(ids[0], 8)), first->GetNetworkId());
    EXPECT_EQ(m_replication->GetPendingProjectileKeyCount(), 0u);
}

TEST_F(KyReplicationEventsTest, AnIdBeforeItsProjectileWaitsUntilThePlayback) { RunProjectileIds(true); }

TEST_F(KyReplicationEventsTest, AnIdAfterItsProjectileIsAssignedAtOnce) { RunProjectileIds(false); }

// A received shot becomes a copy that acts for the shooter's copy here; a
// shot of an unknown shooter or of one this machine owns (its copy would deal
// damage beside the shooter's own) and a corrupted record make nothing, and
// the shots after them still arrive.
TEST_F(KyReplicationEventsTest, AReceivedShotIsBuiltOnlyForARemoteShooter)
{
    Start(false);
    Recorded(5002, RemotePeer(0));
    Recorded(5003, LocalPeer());
    Body corrupt = Shot(5002);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(corrupt.blocks[0] + 4, &nan, sizeof(nan));  // the damage
    corrupt.Set(35, (2u << 24) | 9u);
    Receive(m_remotes[0], Bytes(corrupt));
    EXPECT_EQ(m_replication->GetPendingProjectileKeyCount(), 0u);
    Receive(m_remotes[0], Bytes(Shot(5003)));
    Receive(m_remotes[0], Bytes(Shot(6000)));
    Body good = Shot(5002);
    good.Set(9, uint32_t(KyEntityHandle::kNoNetworkId));  // no reporter here: the copy reports to nobody
    good.Set(1, 4.0);
    Receive(m_remotes[0], Bytes(good));
    PlayBack();
    ASSERT_EQ(m_shots.size(), 1u);
    EXPECT_EQ(m_shots[0].position.x, 4.0f);
    EXPECT_EQ(m_shots[0].owner, KyEntityHandle::FromNetworkId(5002));
    EXPECT_FALSE(m_shots[0].reporter.IsValid());
}

TEST_F(KyReplicationEventsTest, AShotTravelsWithItsShootersIdsAndNotWithoutThem)
{
    Start(true);
    KyEntity* shooter = nullptr;
    Recorded(5001, LocalPeer(), &shooter);
    KyProjectileUtil::tShotInfo shot;
    shot.owner = shooter->GetHandle();
    shot.shotKind = 1;
    shot.spawnKey = 42;
    m_replication->SendRemoteProjectile(shot);
    shot.owner = (new KyEntity())->GetHandle();  // no network id: no peer could tie the shot to it
    m_replication->SendRemoteProjectile(shot);
    const auto sent = SentOfType(71);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 136u);
    EXPECT_EQ(int32_t(KyReplicationGet(sent[0], 40)), KyEntityHandle::kNoNetworkId);
    EXPECT_EQ(KyReplicationGet(sent[0], 44), 5001u);
    EXPECT_EQ(KyReplicationGet(sent[0], 132), 42u);
}

// --- Damage and its forwarding ---

TEST_F(KyReplicationEventsTest, DamageForARemoteTargetGoesToItsOwnerAtArrivalAndAtPlayback)
{
    Start(true);
    Replicated(5006, RemotePeer(0));  // the source, remote 0's
    KyEntity* target = nullptr;
    KyRequestRecorder* recorder = Recorded(5005, RemotePeer(1), &target);  // remote 1 owns it
    KyDamageMessage::tApplyDamageInfo hit;
    hit.damage = 12.5f;
    Body body = Make(67);
    KyEntity* owned = nullptr;
    KyRequestRecorder* ownedRecorder = Recorded(5007, LocalPeer(), &owned);

    // At arrival: remote here, so on to remote 1, not applied.
    body.Set(0, m_replication->GetNetworkFrame());
    body.Set(1, 5005);
    body.Set(2, 5006);
    body.Set(7, 12.5);
    Receive(m_remotes[0], Bytes(body));
    auto sent = SentOfType(67);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(m_sent.back().receiver, m_remotes[1]);
    PlayBack();
    EXPECT_EQ(recorder->Count("DamageApplyDamageFromRemotePeer"), 0);

    // Local at arrival, remote 1's by playback: forwarded then.
    m_sent.clear();
    body.Set(0, m_replication->GetNetworkFrame());
    body.Set(1, 5007);
    Receive(m_remotes[0], Bytes(body));
    EXPECT_TRUE(SentOfType(67).empty());
    m_replication->FindEntityData(5007)->peer = RemotePeer(1).value;
    m_replication->SetEntityAuthority(owned->GetHandle(), kEntityAuthorityRemote);
    PlayBack();
    ASSERT_EQ(SentOfType(67).size(), 1u);
    EXPECT_EQ(m_sent.back().receiver, m_remotes[1]);
    EXPECT_EQ(ownedRecorder->Count("DamageApplyDamageFromRemotePeer"), 0);

    // Local throughout: applied with the body's values.
    m_replication->FindEntityData(5007)->peer = LocalPeer().value;
    m_replication->SetEntityAuthority(owned->GetHandle(), kEntityAuthorityLocal);
    body.Set(0, m_replication->GetNetworkFrame());
    Receive(m_remotes[0], Bytes(body));
    PlayBack();
    ASSERT_EQ(ownedRecorder->Count("DamageApplyDamageFromRemotePeer"), 1);
    EXPECT_EQ(ownedRecorder->m_seen.back().damage, 12.5f);
    EXPECT_EQ(ownedRecorder->m_seen.back().attacker.GetNetworkId(), 5006);
}

TEST_F(KyReplicationEventsTest, DamageIsSentToTheOwnerOfItsTarget)
{
    Start(true);
    KyEntity* source = Replicated(5001, LocalPeer());
    KyEntity* target = Replicated(5002, RemotePeer(1));
    KyDamageMessage::tApplyDamageInfo hit;
    hit.attacker = source->GetHandle();
    hit.victim = target->GetHandle();
    hit.damage = 3.0f;
    hit.lifesteal = 200.0f;
    m_replication->SendRemoteDamage(hit);
    ASSERT_EQ(SentOfType(67).size(), 1u);
    EXPECT_EQ(m_sent.back().receiver, m_remotes[1]);
    const std::vector<uint8_t> bytes = SentOfType(67)[0];
    EXPECT_EQ(bytes.size(), 72u);
    EXPECT_EQ(bytes[32] | (bytes[33] << 8), 0x7FFF);
    // A status effect without a registered name goes as 68 with an empty slot.
    hit.statusEffects.push_back(KyApplyStatusEffect{KyStringFixed<64>("burn"), 2.0f});
    m_registry.RegisterU8Id(0, 3, "burn");
    m_replication->SendRemoteDamage(hit);
    const auto with = SentOfType(68);
    ASSERT_EQ(with.size(), 1u);
    EXPECT_EQ(with[0][72], 3);
    // Damage to its own entity is not sent.
    hit.victim = source->GetHandle();
    m_sent.clear();
    m_replication->SendRemoteDamage(hit);
    EXPECT_TRUE(m_sent.empty());
}

// --- Names ---

TEST_F(KyReplicationEventsTest, NamesOf31CharactersTravelAndLongerOnesAreRefused)
{
    Start(true);
    KyEntity* entity = Replicated(5001, LocalPeer());
    const std::string name31(31, 'n');
    entity->SetName(name31.c_str());
    m_replication->SendRemoteSetEntityName(entity->GetHandle());
    const auto sent = SentOfType(65);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 44u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[0].data() + 12)), name31);

    m_sent.clear();
    entity->SetName(std::string(32, 'n').c_str());
    m_replication->SendRemoteSetEntityName(entity->GetHandle());
    EXPECT_TRUE(m_sent.empty());
    EXPECT_EQ(m_log.Count("Entity(5001) name " + std::string(32, 'n') + " will not fit in space 32 >= 32"), 1);
    entity->SetName("");
    m_replication->SendRemoteSetEntityName(entity->GetHandle());
    EXPECT_EQ(m_log.Count("Entity(5001) name is empty cannot send remote"), 1);

    m_replication->RequestRemoteProjSpawnItem(entity->GetHandle(), std::string(32, 'p').c_str(), {}, 0, 0, 0, 0);
    EXPECT_EQ(m_log.Count("Failed to RequestRemoteSpawn : Name(" + std::string(32, 'p') + ") too long"), 1);
    EXPECT_TRUE(m_sent.empty());
    m_replication->RequestRemoteProjSpawnItem(entity->GetHandle(), std::string(31, 'p').c_str(), {}, 0, 0, 0, 0);
    EXPECT_EQ(SentOfType(75).size(), 1u);
}

TEST_F(KyReplicationEventsTest, AReceivedNameNamesOnlyACopyWithoutOne)
{
    Start(false);
    KyEntity* unnamed = Replicated(5002, RemotePeer(0));
    KyEntity* named = Replicated(5003, RemotePeer(0));
    named->SetName("kept");
    for (int32_t id : {5002, 5003})
    {
        Body body = Make(65);
        body.Set(0, m_replication->GetNetworkFrame());
        body.Set(1, id);
        std::strcpy(body.name, "arrived");
        Receive(m_remotes[0], Bytes(body));
    }
    PlayBack();
    EXPECT_STREQ(unnamed->GetName().CStr(), "arrived");
    EXPECT_STREQ(named->GetName().CStr(), "kept");
    EXPECT_EQ(KyEntityMgr::GetInstance()->GetEntityByName("arrived", true).GetNetworkId(), 5002);
}

// A projectile's spawn-on-remove entity is copied as its own machine made it:
// in the play layer at the sent depth (the body's value), not in layer 0 at depth 0.
TEST_F(KyReplicationEventsTest, ASpawnOnRemoveCopyStandsInThePlayLayerAtTheSentDepth)
{
    struct BlastTemplate : KyEntityTemplateSource
    {
        KyEntityTemplate blast{"blast"};
        KyEntityTemplate* FindTemplate(const char* name) override
        {
            return std::strcmp(name, "blast") == 0 ? &blast : nullptr;
        }
    } templates;
    const std::string text = "<t><entity/></t>";
    templates.blast.CopyData(text.c_str(), text.size());
    KyLayerManager layers;
    layers.CreateLayers(3);
    KyGameServices::Get().m_levelTemplates = &templates;
    KyGameServices::Get().m_layerManager = &layers;
    Start(false);
    KyEntity* shooter = Replicated(5002, RemotePeer(0));
    Body body = Make(75);
    body.Set(0, m_replication->GetNetworkFrame());
    std::strcpy(body.name, "blast");
    body.Set(2, shooter->GetNetworkId());
    body.Set(3, 4.0f);
    body.Set(4, 2.0f);
    body.Set(5, 7u);      // depth
    body.Set(6, 90.0f);  // angle
    Receive(m_remotes[0], Bytes(body));
    PlayBack();
    // The layers hang under the root in their order.
    const KyDisplayNodeObject* layer0 = layers.GetRoot()->GetFirstChild();
    ASSERT_NE(layer0, nullptr);
    const KyDisplayNodeObject* layer1 = layer0->GetNextSibling();
    ASSERT_NE(layer1, nullptr);
    EXPECT_EQ(layer0->GetChildCount(), 0);
    ASSERT_EQ(layer1->GetChildCount(), 1);
    const KyDisplayNodeObject* copy = layer1->GetFirstChild();
    EXPECT_EQ(copy->GetDepth(), 7);
    EXPECT_FLOAT_EQ(copy->GetPosition().x, 4.0f);
    KyGameServices::Get().m_levelTemplates = nullptr;
    KyGameServices::Get().m_layerManager = nullptr;
}

// --- Receivers ---

// The owner answers a question of its entity's sync index with its own when
// it differs, once an interval; a copy here answers nothing.
TEST_F(KyReplicationEventsTest, ASyncIndexAnswerGoesOnlyWhenItDiffers)
{
    Start(false);
    KyRequestRecorder* own = Recorded(5005, LocalPeer());
    KyRequestRecorder* copy = Recorded(5002, RemotePeer(0));
    own->m_syncIndex = 9;
    copy->m_syncIndex = 9;
    const auto ask = [&](int32_t id, int32_t index, bool playBack = true) {
        Body body = Make(105);
        body.Set(0, m_replication->GetNetworkFrame());
        body.Set(1, id);
        body.Set(2, index);
        Receive(m_remotes[0], Bytes(body));
        if (playBack)
            PlayBack();
    };
    ask(5005, 9);
    ask(5002, 4);
    EXPECT_TRUE(SentOfType(106).empty());
    ask(5005, 4);
    // A flood of questions within the interval gets no more answers.
    for (int i = 0; i < 5; ++i)
        ask(5005, 3, false);
    PlayBack();
    auto answers = SentOfType(106);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0][12], 9);
    Step(KyGameSessionReplicationManager::kSyncAnswerFrames);
    ask(5005, 3);
    EXPECT_EQ(SentOfType(106).size(), 2u);
}

TEST_F(KyReplicationEventsTest, ControlHistoryFollowsTheLevelSection)
{
    Start(false);
    KyEntity* player = Replicated(5002, RemotePeer(0));
    auto* recorder = new KyRequestRecorder();
    player->AddComponent(recorder);
    KyControlWordHistory history;
    history.Add(100, 0x11);
    history.Add(101, 0x12);
    // Sent with the section; nothing from a section outside 0-255.
    m_level.m_section = 256;
    m_replication->SendControlHistory(player->GetHandle(), history);
    EXPECT_TRUE(SentOfType(96).empty());
    m_level.m_section = 3;
    m_replication->SendControlHistory(player->GetHandle(), history);
    const auto sent = SentOfType(96);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][12], 3);
    // Received: applied in the same section only.
    Receive(m_remotes[0], sent[0]);
    EXPECT_EQ(recorder->Count("PlayerControl.ApplyRemoteHistory"), 1);
    m_level.m_section = 4;
    Receive(m_remotes[0], sent[0]);
    EXPECT_EQ(recorder->Count("PlayerControl.ApplyRemoteHistory"), 1);
}

TEST_F(KyReplicationEventsTest, ControlHistoryCarriesTheLatestFourRunsAndRefusesMore)
{
    Start(false);
    m_level.m_section = 0;
    KyEntity* player = Replicated(5002, RemotePeer(0));
    auto* recorder = new KyRequestRecorder();
    player->AddComponent(recorder);
    KyControlWordHistory history;
    for (uint32_t frame = 100; frame < 106; ++frame)
        history.Add(frame, uint16_t(frame));  // six runs of one frame
    m_replication->SendControlHistory(player->GetHandle(), history);
    const auto sent = SentOfType(96);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 16u + 12u);
    EXPECT_EQ(KyGameSessionMessageDefs::ReadSize(sent[0].data()), 28u);
    uint32_t first = 0;
    std::memcpy(&first, sent[0].data() + 8, 4);
    EXPECT_EQ(first, 102u);
    Receive(m_remotes[0], sent[0]);
    EXPECT_EQ(recorder->Count("PlayerControl.ApplyRemoteHistory"), 1);
    // Five runs, a run cut short and a body shorter than its head are dropped.
    struct Case
    {
        const char* what;
        uint32_t runBytes;
        uint32_t cutBy;
    };
    for (const Case& c : {Case{"five runs", 15, 0}, Case{"a cut run", 4, 0}, Case{"short of its size", 6, 4}})
    {
        uint8_t runs[15] = {};
        for (uint32_t i = 0; i < 15; i += 3)
            runs[i + 2] = 1;
        Body body = Make(96);
        body.Set(0, 5002);
        body.Set(1, 200);
        body.Set(2, 0);
        body.tail = runs;
        body.tailLength = c.runBytes;
        std::vector<uint8_t> bytes = Bytes(body);
        bytes.resize(bytes.size() - c.cutBy);
        Receive(m_remotes[0], bytes);
        EXPECT_EQ(recorder->Count("PlayerControl.ApplyRemoteHistory"), 1) << c.what;
    }
}

TEST_F(KyReplicationEventsTest, ClearZonesOfModes0And1OnlyAndOnlyFromTheHost)
{
    Start(false);
    KyEntity* manager = nullptr;
    KyRequestRecorder* recorder = Recorded(5009, RemotePeer(0), &manager);
    KyEntityMgr::GetInstance()->SubscribeToMsg(manager->GetHandle(), kMsgPlaceClearZone);
    struct Case
    {
        uint8_t mode;
        bool fromHost;
        int expected;
    };
    const Case cases[] = {{0, true, 1}, {1, true, 1}, {2, true, 0}, {1, false, 0}};
    int total = 0;
    for (const Case& c : cases)
    {
        Body body = Make(108);
        body.Set(0, m_replication->GetNetworkFrame());
        body.Set(1, 4.0);
        body.Set(2, 5.0);
        body.Set(3, 2.0);
        body.Set(4, 3.0);
        body.Set(6, c.mode);
        body.Set(7, 6);
        Receive(c.fromHost ? m_remotes[0] : m_remotes[1], Bytes(body));
        PlayBack();
        total += c.expected;
        EXPECT_EQ(recorder->Count("Hazard.PlaceClearZone"), total) << int(c.mode);
    }
}

TEST_F(KyReplicationEventsTest, ASpawnReachesTheSpawnerAsANetworkIdFromTheHostOnly)
{
    Start(false);
    KyRequestRecorder* spawner = Recorded(3005, RemotePeer(0));
    Receive(m_remotes[1], Request(103, 3005, 3006));  // not the host
    Receive(m_remotes[0], Request(103, 3005, 3007));
    PlayBack();
    ASSERT_EQ(spawner->Count("Spawner.AddRemoteSpawnedEntity"), 1);
    for (const auto& seen : spawner->m_seen)
    {
        if (seen.id == KyHash::Compute("Spawner.AddRemoteSpawnedEntity"))
        {
            EXPECT_EQ(seen.networkId, 3007);
        }
    }
}

TEST_F(KyReplicationEventsTest, LevelEntityRequestsAndSpinnerPushesActOnRemoteEntitiesOnly)
{
    Start(false);
    KyRequestRecorder* remote = Recorded(3001, RemotePeer(0));
    KyRequestRecorder* local = Recorded(3002, LocalPeer());
    for (int32_t id : {3001, 3002})
    {
        Body health = Make(101);
        health.Set(0, id);
        health.Set(1, m_replication->GetNetworkFrame());
        health.Set(2, 0.25);
        Receive(m_remotes[0], Bytes(health));
        Body hurt = Make(102);
        hurt.Set(0, id);
        hurt.Set(1, m_replication->GetNetworkFrame());
        hurt.Set(2, 0.75);
        hurt.Set(3, 1.0);
        hurt.Set(4, 2.0);
        Receive(m_remotes[0], Bytes(hurt));
        Body spin = Make(76);
        spin.Set(0, m_replication->GetNetworkFrame());
        spin.Set(1, id);
        spin.Set(4, 9.0);
        Receive(m_remotes[0], Bytes(spin));
    }
    PlayBack();
    EXPECT_EQ(remote->Count("HealthSetLevelEntityHealthProportion"), 1);
    EXPECT_EQ(remote->Count("HurtLevelEntity"), 1);
    EXPECT_EQ(remote->Count("RequestExplodePush"), 1);
    EXPECT_EQ(local->Count("HealthSetLevelEntityHealthProportion"), 0);
    EXPECT_EQ(local->Count("HurtLevelEntity"), 0);
    EXPECT_EQ(local->Count("RequestExplodePush"), 0);
    ASSERT_EQ(remote->Count("HurtLevelEntity"), 1);
    for (const auto& seen : remote->m_seen)
        if (seen.id == KyHash::Compute("HurtLevelEntity"))
        {
            EXPECT_EQ(seen.request.amount, 0.75f);
            EXPECT_EQ(seen.request.point.y, 2.0f);
        }
    // A proportion that is not a number is refused before it is queued.
    std::vector<uint8_t> bad = Request(101, 3001);
    KyReplicationPut(bad, 4, 3001);
    KyReplicationPut(bad, 8, m_replication->GetNetworkFrame());
    KyReplicationPut(bad, 12, 0x7FC00000u);
    const size_t queued = m_replication->GetQueuedMessageCount();
    Receive(m_remotes[0], bad);
    EXPECT_EQ(m_replication->GetQueuedMessageCount(), queued);
}

// The two messages a prop sends for its health, byte for byte: header (size,
// type), network id, network frame, proportion, and for the hurt the hit point;
// reliable and once per machine, to every peer.
TEST_F(KyReplicationEventsTest, LevelEntityHealthAndHurtLeaveByteForByte)
{
    Start(true);
    KyEntity* crate = Replicated(3001, LocalPeer());
    const uint32_t frame = m_replication->GetNetworkFrame();
    auto expected = [&](uint8_t type, std::vector<float> values) {
        std::vector<uint8_t> bytes(4 + 8 + 4 * values.size(), 0);
        KyGameSessionMessageDefs::WriteHeader(bytes.data(), type, uint32_t(bytes.size()));
        KyReplicationPut(bytes, 4, 3001u);
        KyReplicationPut(bytes, 8, frame);
        for (size_t i = 0; i < values.size(); ++i)
        {
            uint32_t raw = 0;
            std::memcpy(&raw, &values[i], 4);
            KyReplicationPut(bytes, 12 + 4 * uint32_t(i), raw);
        }
        return bytes;
    };
    KyGameEntityUtils::SendLevelEntityHealthProportion(crate->GetHandle(), 0.25f);
    KyGameEntityUtils::SendHurtLevelEntity(crate->GetHandle(), 0.5f, -1.5f, 3.0e38f);
    const std::vector<std::vector<uint8_t>> health = SentOfType(101);
    const std::vector<std::vector<uint8_t>> hurt = SentOfType(102);
    ASSERT_FALSE(health.empty());
    ASSERT_FALSE(hurt.empty());
    const std::vector<uint8_t> health16 = expected(101, {0.25f});
    const std::vector<uint8_t> hurt24 = expected(102, {0.5f, -1.5f, 3.0e38f});
    ASSERT_EQ(health16.size(), 16u);
    ASSERT_EQ(hurt24.size(), 24u);
    for (const std::vector<uint8_t>& bytes : health)
        EXPECT_EQ(bytes, health16);
    for (const std::vector<uint8_t>& bytes : hurt)
        EXPECT_EQ(bytes, hurt24);
    for (const KyFakeSend& send : m_sent)
    {
        EXPECT_EQ(send.flags, uint32_t(kSendFlagReliable | kSendFlagOncePerMachine));
        EXPECT_EQ(send.receiver, nullptr) << "to every peer";
    }

    // A destroyed entity sends nothing.
    m_sent.clear();
    crate->Destroy();
    KyGameEntityUtils::SendLevelEntityHealthProportion(crate->GetHandle(), 0.25f);
    EXPECT_TRUE(SentOfType(101).empty());
}

// Message 77 steers a copy's homing: a velocity that is no number never
// reaches the copy, and a target for an unknown projectile is dropped with a
// log line.
TEST_F(KyReplicationEventsTest, AProjectileTargetReachesOnlyAKnownCopyWithAFiniteVelocity)
{
    Start(false);
    KyRequestRecorder* copy = Recorded(3101, RemotePeer(0));
    Recorded(3102, RemotePeer(0));
    const auto target = [this](int32_t id, uint32_t vxBits) {
        Body body = Make(77);
        body.Set(0, m_replication->GetNetworkFrame());
        body.Set(1, id);
        body.Set(2, 3102);
        body.Set(4, 2.0f);
        std::vector<uint8_t> bytes = Bytes(body);
        KyReplicationPut(bytes, 16, vxBits);  // the writer would not send a non-finite value
        Receive(m_remotes[0], bytes);
    };
    target(3101, 0x40A00000u);  // 5.0
    target(3101, 0x7F800000u);  // infinity
    target(3999, 0x40A00000u);
    PlayBack();
    ASSERT_EQ(copy->Count("Projectile.SetTarget"), 1);
    for (const auto& seen : copy->m_seen)
        if (seen.id == KyHash::Compute("Projectile.SetTarget"))
        {
            EXPECT_EQ(seen.request.point.x, 5.0f);
            EXPECT_EQ(seen.request.other.GetNetworkId(), 3102);
        }
    // Nobody owns a projectile this machine does not know: nothing to steer, nothing to report.
    EXPECT_EQ(m_log.Count("Dropped projectile target for 3999"), 0);
    EXPECT_EQ(m_replication->GetPeerRefusals(m_remotes[0]->GetMemberId()).requests, 0u);
}

TEST_F(KyReplicationEventsTest, CreatedIdsComeFromTheHostOnlyAndInRange)
{
    Start(false);
    Body ids = Make(118);
    ids.Set(0, 5001);
    ids.Set(1, -5);
    ids.Set(2, 2000000000);
    ids.Set(3, 5002);
    Receive(m_remotes[1], Bytes(ids));
    EXPECT_TRUE(m_replication->GetCreatedEntityIds().empty());
    Receive(m_remotes[0], Bytes(ids));
    EXPECT_EQ(m_replication->GetCreatedEntityIds(), (std::vector<int32_t>{5001, 5002}));
}

// --- The pause value ---

TEST_F(KyReplicationEventsTest, TheHostsPauseValueReachesTheClients)
{
    Start(true);
    m_session.SetSessionPaused(true);
    EXPECT_TRUE(m_session.IsSessionPaused());
    const auto sent = SentOfType(56);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 12u);
    EXPECT_EQ(sent[0][8], 1);
}

TEST_F(KyReplicationEventsTest, AClientTakesThePauseValueAtPlaybackFromTheHostOnly)
{
    Start(false);
    Body pause = Make(56);
    pause.Set(0, m_replication->GetNetworkFrame());
    pause.Set(1, 1);
    Receive(m_remotes[1], Bytes(pause));
    PlayBack();
    EXPECT_FALSE(m_session.IsSessionPaused());
    Receive(m_remotes[0], Bytes(pause));
    EXPECT_FALSE(m_session.IsSessionPaused());
    PlayBack();
    EXPECT_TRUE(m_session.IsSessionPaused());
    // A client's own pause request does not go out as 56.
    m_session.SetSessionPaused(false);
    EXPECT_TRUE(SentOfType(56).empty());
}

// --- The debug overlay ---

TEST_F(KyReplicationEventsTest, TheDebugOverlayShowsFramesEntitiesAndEachUsersPing)
{
    Start(true, 2);
    m_remotes[1]->m_ping = 48;
    Replicated(5001, LocalPeer());
    Replicated(5002, RemotePeer(1));
    std::vector<std::string> lines;
    m_replication->BuildDebugOverlayLines(lines);
    auto has = [&lines](const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    };
    EXPECT_TRUE(has("frame: " + std::to_string(m_replication->GetNetworkFrame()) + "        offset: 0"));
    EXPECT_TRUE(has("playback: " + std::to_string(m_replication->GetPlaybackFrame())));
    EXPECT_TRUE(has("entities: 2"));
    EXPECT_TRUE(has("host user index: 0"));
    // The local user and the two remote ones, by active game user index.
    EXPECT_TRUE(has("user 0 max ping: 0ms"));
    EXPECT_TRUE(has("user 2 max ping: 48ms")) << ::testing::PrintToString(lines);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("max ping") != std::string::npos; }),
              3);
}

TEST_F(KyReplicationEventsTest, ImmediateNoticesAreHeardOnlyFromThePlayersOfTheSession)
{
    Start(false);
    KyRequestRecorder* recorder = Recorded(5002, RemotePeer(0));
    Body despawned = Make(93);
    despawned.Set(0, 5002);
    KyReplicationFakePlayer* stranger = Player(77, false, false);
    Receive(stranger, Bytes(despawned));
    EXPECT_EQ(recorder->Count("RemoteSetDespawnedFromDistance"), 0);
    Receive(m_remotes[1], Bytes(despawned));
    EXPECT_EQ(recorder->Count("RemoteSetDespawnedFromDistance"), 1) << "at arrival, not at playback";
    // A truncated one is dropped before a field is read.
    std::vector<uint8_t> shortMessage = Bytes(despawned);
    shortMessage.resize(7);
    KyGameSessionMessageDefs::WriteHeader(shortMessage.data(), 93, 7);
    Receive(m_remotes[1], shortMessage);
    EXPECT_EQ(recorder->Count("RemoteSetDespawnedFromDistance"), 1);
}

// Message 97 gives a remote character's collision component the turbine move
// in the record it reads (it was handed another type and dropped), on remote
// copies only; a throw keeps its move horizontal.
TEST_F(KyReplicationEventsTest, ATurbineMoveReachesTheCollisionOfARemoteCopy)
{
    Start(false);
    KyEntity* remote = nullptr;
    KyEntity* local = nullptr;
    Recorded(3011, RemotePeer(0), &remote);
    Recorded(3012, LocalPeer(), &local);
    KyComponentCollision* remoteBody = static_cast<KyComponentCollision*>(KyComponentCollision::Create());
    KyComponentCollision* localBody = static_cast<KyComponentCollision*>(KyComponentCollision::Create());
    remote->AddComponent(remoteBody);
    local->AddComponent(localBody);
    for (int32_t id : {3011, 3012})
    {
        Body move = Make(97);
        move.Set(0, m_replication->GetNetworkFrame());
        move.Set(1, id);
        move.Set(2, -1.0);                   // direction x
        move.Set(3, 0.5 * 4096.0);           // direction y, 1/4096 steps for a pull
        move.Set(4, 6.0 * 256.0);            // speed, 1/256 steps
        move.Set(5, 0.75);                   // time to reach it: acceleration 8
        move.Set(6, 0.25);                   // ramp
        move.Set(7, 0);
        Receive(m_remotes[0], Bytes(move));
    }
    PlayBack();
    const tCharMotionTurbineMove& got = remoteBody->GetTurbineMove();
    EXPECT_FLOAT_EQ(got.directionX, -1.0f);
    EXPECT_FLOAT_EQ(got.directionY, 0.5f);
    EXPECT_FLOAT_EQ(got.strength, 6.0f);
    EXPECT_FLOAT_EQ(got.decay, 8.0f);
    EXPECT_FLOAT_EQ(got.scale, 0.25f);
    EXPECT_EQ(localBody->GetTurbineMove().strength, 0.0f);
}

namespace
{
// Sends message 110 with the two bytes and counts what reaches the manager.
struct TutorialCase
{
    bool fromHost;  // the sender is the session's host
    uint8_t first;  // task, or report with bit 7
    bool delivered;
};
}  // namespace

TEST_F(KyReplicationEventsTest, ATutorialStateReachesAClientOnlyFromTheHostAndOnlyForATaskThatExists)
{
    Start(false);
    KyRequestRecorder* manager = Recorded(3010, RemotePeer(0));
    const TutorialCase cases[] = {{true, 4, true},   {true, 7, true},     {true, 8, false},   {true, 0x7F, false},
                                  {false, 4, false}, {true, 0x84, false}, {false, 0x84, false}};
    int expected = 0;
    for (const TutorialCase& c : cases)
    {
        Body body = Make(110);
        body.Set(0, m_replication->GetNetworkFrame());
        body.Set(1, 3010);
        body.Set(2, c.first);
        body.Set(3, 0x5B);
        Receive(c.fromHost ? m_remotes[0] : m_remotes[1], Bytes(body));
        PlayBack();
        expected += c.delivered ? 1 : 0;
        ASSERT_EQ(manager->Count("SetRemoteTutorialTaskState"), expected) << int(c.first) << " " << c.fromHost;
        if (c.delivered)
        {
            EXPECT_EQ(manager->m_seen.back().request.bytes[0], c.first);
            EXPECT_EQ(manager->m_seen.back().request.bytes[1], 0x5B);
        }
    }
}

TEST_F(KyReplicationEventsTest, TheHostHearsATutorialReportFromAnyPeer)
{
    Start(true);
    KyRequestRecorder* manager = Recorded(3010, LocalPeer());
    Body body = Make(110);
    body.Set(0, m_replication->GetNetworkFrame());
    body.Set(1, 3010);
    body.Set(2, 0x84);
    Receive(m_remotes[1], Bytes(body));
    PlayBack();
    ASSERT_EQ(manager->Count("SetRemoteTutorialTaskState"), 1);
    EXPECT_EQ(manager->m_seen.back().request.bytes[0], 0x84);
}

// Message 90, the answer to a ride, names the rider, the mount, the ride
// request and the kind: a refusal reaches the rider at once (as kind 1), the
// rider's getting off reaches it at its frame (as kind 2); other kinds are
// dropped. It leaves with the same layout, only for the party this machine holds.
TEST_F(KyReplicationEventsTest, ARideAnswerReachesTheRiderWithItsMountRequestAndKind)
{
    Start(false);
    KyEntity* riderEntity = nullptr;
    KyEntity* mountEntity = nullptr;
    KyRequestRecorder* rider = Recorded(3002, LocalPeer(), &riderEntity);
    Recorded(3001, RemotePeer(0), &mountEntity);
    // The host's rider on a mount: its getting off comes from the host.
    KyRequestRecorder* hostsRider = Recorded(3003, RemotePeer(0));
    const auto answer = [&](uint32_t kind, uint32_t request) {
        Body body = Make(90);
        body.Set(0, m_replication->GetNetworkFrame());
        body.Set(1, kind == 0 ? 3002 : 3003);
        body.Set(2, 3001);
        body.Set(3, request);
        body.Set(4, kind);
        Receive(m_remotes[0], Bytes(body));
    };
    const char* const kDeny = "DuvevRide.RemoteRideDenyStationary";
    answer(0, 7);
    ASSERT_EQ(rider->Count(kDeny), 1) << "a refusal acts on arrival";
    const auto last = [&](const KyRequestRecorder* recorder) {
        KyDuvevRideMessage::tRemoteRideDenyStationaryInfo info;
        for (const auto& seen : recorder->m_seen)
            if (seen.id == KyHash::Compute(kDeny))
                info = seen.deny;
        return info;
    };
    EXPECT_EQ(last(rider).mount.GetIndex(), mountEntity->GetHandle().GetIndex());
    EXPECT_EQ(last(rider).rideNumber, 7);
    EXPECT_EQ(last(rider).kind, 1);
    answer(1, 8);
    EXPECT_EQ(hostsRider->Count(kDeny), 0) << "getting off waits for its frame";
    PlayBack();
    ASSERT_EQ(hostsRider->Count(kDeny), 1);
    EXPECT_EQ(last(hostsRider).rideNumber, 8);
    EXPECT_EQ(last(hostsRider).kind, 2);
    answer(5, 9);
    PlayBack();
    EXPECT_EQ(hostsRider->Count(kDeny), 1) << "an unknown kind was taken";
    EXPECT_EQ(rider->Count(kDeny), 1);

    // Leaving: the rider is held here, so it may say it got off (kind 1), but
    // a refusal in the name of another machine's mount does not leave.
    m_sent.clear();
    KyGameEntityUtils::SendRemoteRideDenyStationary(riderEntity->GetHandle(), mountEntity->GetHandle(), 11, 0);
    EXPECT_TRUE(SentOfType(90).empty());
    KyGameEntityUtils::SendRemoteRideDenyStationary(riderEntity->GetHandle(), mountEntity->GetHandle(), 11, 1);
    const std::vector<std::vector<uint8_t>> sent = SentOfType(90);
    ASSERT_FALSE(sent.empty());
    for (const std::vector<uint8_t>& bytes : sent)
    {
        ASSERT_EQ(bytes.size(), 24u);
        uint32_t fields[4] = {};
        std::memcpy(fields, bytes.data() + 8, sizeof(fields));
        EXPECT_EQ(fields[0], 3002u);
        EXPECT_EQ(fields[1], 3001u);
        EXPECT_EQ(fields[2], 11u);
        EXPECT_EQ(fields[3], 1u);
    }
}

namespace
{
// Who sends a request in a row of the sender table below.
enum eRequestSenderKind
{
    kSentByOwner,
    kSentByHost,
    kSentByOtherClient,
};

// The entities of the sender tables below, on a client whose host is the
// first remote machine of three: the host's enemy and prop, this machine's
// character and the second remote machine's, each with a client that owns
// it not.
struct KySenderTarget
{
    const char* what;
    int32_t id;
    KyReplicationFakePlayer* owner;  // null: this machine
    KyReplicationFakePlayer* other;
};

std::vector<KySenderTarget> KySenderTargets(const std::vector<KyReplicationFakePlayer*>& remotes)
{
    return {{"host's enemy", 5002, remotes[0], remotes[1]},
            {"host's prop", 3001, remotes[0], remotes[1]},
            {"this machine's character", 5005, nullptr, remotes[1]},
            {"other client's character", 5006, remotes[1], remotes[2]}};
}

// Whether the sender may say a request of the type: what only the owner (or,
// for a death, the host) says about an entity, what states a fact about it
// from the owner or the host; a pickup that names no collector from the host
// alone.
bool KyRequestSenderAllowed(uint8_t type, eRequestSenderKind sender, bool ownerHosts)
{
    if (type == 94)
        return sender == kSentByHost || (sender == kSentByOwner && ownerHosts);
    return sender != kSentByOtherClient;
}
}  // namespace

// A client (with the host and two more clients as fake players) receives a
// death, a turbine move, a health proportion, an arena wall and a pickup
// without a collector for the host's enemy and prop, its own character and
// another client's, each from the owner, the host and a client that owns
// none of them: only the rows the sender allows reach the entity (turbine
// moves and health proportions copies only), and the others are counted
// against their sender.
TEST_F(KyReplicationEventsTest, RequestsReachAnEntityOnlyFromTheSendersItsTypeAllows)
{
    Start(false, 3);
    const std::vector<KySenderTarget> targets = KySenderTargets(m_remotes);
    KyRequestRecorder* recorders[4] = {};
    for (size_t i = 0; i < std::size(targets); ++i)
    {
        const KySenderTarget& t = targets[i];
        recorders[i] = Recorded(t.id, t.owner != nullptr ? KyNetPeerId{t.owner->GetMemberId()} : LocalPeer());
    }
    const auto message = [&](uint8_t type, int32_t id) {
        if (type != 101 && type != 97)
            return Request(type, id);
        Body body = Make(type);
        body.Set(type == 101 ? 1 : 0, m_replication->GetNetworkFrame());
        body.Set(type == 101 ? 0 : 1, id);
        body.Set(2, type == 101 ? 0.5 : -1.0);
        if (type == 97)
            body.Set(4, 6.0 * 256.0);
        return Bytes(body);
    };
    const struct
    {
        uint8_t type;
        const char* effect;
    } kinds[] = {{78, "HealthRemoteZeroHealth"},
                 {97, "Collision.SetCharMotionTurbineMove"},
                 {101, "HealthSetLevelEntityHealthProportion"},
                 {104, "OpenArenaWall"},
                 {94, "RemotePickupItem"}};
    uint32_t refusedByOther = 0;
    for (const auto& kind : kinds)
        for (size_t i = 0; i < std::size(targets); ++i)
            for (eRequestSenderKind sender : {kSentByOwner, kSentByHost, kSentByOtherClient})
            {
                const KySenderTarget& t = targets[i];
                KyReplicationFakePlayer* from =
                    sender == kSentByOwner ? t.owner : (sender == kSentByHost ? m_remotes[0] : t.other);
                if (from == nullptr)
                    continue;  // this machine's own word does not come over the network
                const int before = recorders[i]->Count(kind.effect);
                Receive(from, message(kind.type, t.id));
                PlayBack();
                const bool allowed = KyRequestSenderAllowed(kind.type, sender, t.owner == m_remotes[0]);
                const bool expected = allowed && (t.owner != nullptr || (kind.type != 97 && kind.type != 101));
                EXPECT_EQ(recorders[i]->Count(kind.effect) - before, expected ? 1 : 0)
                    << int(kind.type) << " for the " << t.what << " from the "
                    << (sender == kSentByOwner ? "owner" : sender == kSentByHost ? "host" : "other client");
                if (!allowed && from == m_remotes[1])
                    ++refusedByOther;
            }
    EXPECT_EQ(m_replication->GetPeerRefusals(m_remotes[0]->GetMemberId()).requests, 0u);
    EXPECT_EQ(m_replication->GetPeerRefusals(m_remotes[1]->GetMemberId()).requests, refusedByOther);
    // Told at the first refusal, then with the counts once per interval.
    EXPECT_EQ(m_log.Count("Refused 0 snapshots and 1 requests from peer 11 about entities it has no authority over"), 1);
    EXPECT_LE(m_log.Count("requests from peer 11"), 2);
}

namespace
{
// A pickup, a ride severed, a spawn and a damage taken, sent by a machine
// about its own character (5005), another machine's (5006) and the host's
// enemy (5002) or prop (3001): whether it goes out from a client and from
// the host.
struct KyToldRow
{
    uint8_t type;
    int32_t entity;
    int32_t other;
    bool byClient;
    bool byHost;
};

class KyReplicationToldTest : public KyReplicationEventsTest
{
protected:
    void Run(bool host)
    {
        const KyToldRow rows[] = {
            {94, 3001, 5005, true, true},    // this machine's collector
            {94, 3001, 5006, false, true},   // another machine's collector
            {87, 5006, 5005, true, true},    // this machine's mount leaves another's rider
            {87, 5006, 5002, false, true},   // another machine's mount (the host's own, on the host)
            {103, 3001, 5005, false, true},  // a spawn
            {95, 5005, 5006, true, true},    // this machine's character hit
            {95, 5006, 5005, false, false},  // another machine's character hit
        };
        Start(host);
        Replicated(3001, host ? LocalPeer() : RemotePeer(0));
        Replicated(5002, host ? LocalPeer() : RemotePeer(0));
        Replicated(5005, LocalPeer());
        Replicated(5006, RemotePeer(1));
        for (const KyToldRow& row : rows)
        {
            m_sent.clear();
            const KyEntityHandle entity = KyEntityHandle::FromNetworkId(row.entity);
            const KyEntityHandle other = KyEntityHandle::FromNetworkId(row.other);
            if (row.type == 94)
                KyGameEntityUtils::SendRemotePickup(entity, other);
            else if (row.type == 87)
                KyGameEntityUtils::SendRemoteRideSevered(entity, other);
            else if (row.type == 103)
                KyGameEntityUtils::SendRemoteSpawnedEntity(entity, other);
            else
            {
                KyDamageMessage::tApplyDamageInfo hit;
                hit.attacker = other;
                hit.victim = entity;
                m_replication->SendRemoteDamageTakenStat(hit, entity, 2.0f);
            }
            EXPECT_EQ(SentOfType(row.type).size(), (host ? row.byHost : row.byClient) ? 1u : 0u)
                << int(row.type) << " about " << row.entity << " and " << row.other;
        }
    }
};
}  // namespace

// A machine tells only what the others take from it: a pickup its own
// character collected, a ride its own character ends as the mount, the
// damage its own character took; the host also the others', and the spawns
// of its spawners. The others' rows would only be refused.
TEST_F(KyReplicationToldTest, AClientTellsPickupsRidesAndDamageTakenOfItsOwnCharacterOnly) { Run(false); }

TEST_F(KyReplicationToldTest, TheHostTellsPickupsRidesAndSpawnsOfAnyMachine) { Run(true); }

// A client's word of the host's boss's death does not end the fight: the
// boss is told nothing and keeps its health.
TEST_F(KyReplicationEventsTest, TheHostsBossKeepsItsLifeWhenAClientReportsItsDeath)
{
    Start(true);
    KyEntity* boss = nullptr;
    KyRequestRecorder* recorder = Recorded(5010, LocalPeer(), &boss);
    auto* health = new KyHealthComponent();
    boss->AddComponent(health);
    health->SetMaxHealth(400.0f, true);
    for (KyReplicationFakePlayer* client : m_remotes)
        Receive(client, Request(78, 5010, 5001));
    PlayBack();
    EXPECT_EQ(recorder->Count("HealthRemoteZeroHealth"), 0);
    EXPECT_EQ(recorder->Count("InformDeath"), 0);
    EXPECT_EQ(health->GetHealth(), 400.0f);
    EXPECT_EQ(m_replication->GetPeerRefusals(m_remotes[0]->GetMemberId()).requests, 1u);
}

// The owner's health proportion of a copy is a proportion: far beyond 1,
// below 0 or no number leaves the copy's health as it was.
TEST_F(KyReplicationEventsTest, AHealthProportionOutsideZeroToOneLeavesTheCopysHealth)
{
    Start(false);
    KyEntity* prop = nullptr;
    Recorded(3001, RemotePeer(0), &prop);
    auto* health = new KyHealthComponent();
    prop->AddComponent(health);
    health->SetMaxHealth(80.0f, true);
    const auto send = [&](uint8_t type, uint32_t bits) {
        std::vector<uint8_t> bytes = KyReplicationMessage(type, type == 101 ? 16 : 24);
        KyReplicationPut(bytes, 4, 3001);
        KyReplicationPut(bytes, 8, m_replication->GetNetworkFrame());
        KyReplicationPut(bytes, 12, bits);
        Receive(m_remotes[0], bytes);
        PlayBack();
    };
    const auto bitsOf = [](float value) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    };
    for (uint8_t type : {uint8_t(101), uint8_t(102)})
    {
        for (uint32_t bits : {bitsOf(1e30f), bitsOf(-5.0f), bitsOf(1.0001f), 0x7FC00000u})
        {
            send(type, bits);
            EXPECT_EQ(health->GetHealth(), 80.0f) << int(type) << " " << bits;
        }
    }
    send(101, bitsOf(0.25f));
    EXPECT_EQ(health->GetHealth(), 20.0f);
    send(102, bitsOf(0.5f));
    EXPECT_EQ(health->GetHealth(), 40.0f);
}

// A client (with the host and two more clients as fake players) receives
// hits without an attacker (69), hits of an attacker (67), armour breaks
// (107), sync indexes (106), pushes (74), rides severed by a mount (87),
// pickups by a collector (94), damage taken (95) and spawns (103) for the
// host's enemy and prop, its own character and another client's, each from
// the owner, the host, a third client naming its own character as the
// attacker (mount, collector) and a third client naming one it does not
// own: only the rows of a machine that may have dealt the hit change
// anything, and the others are counted against their sender. A hit beyond
// what the attacker's weapon deals is refused.
TEST_F(KyReplicationEventsTest, HitsAndArmourBreaksReachAnEntityOnlyFromAMachineThatMayHaveDealtThem)
{
    Start(false, 3);
    KyArmoryLibrary armory;
    KyGunData blaster;
    blaster.id = "blaster";
    blaster.basicProjectile.damageMax = {3.0f, 3.0f};
    armory.AddGunData(blaster);
    m_replication->SetArmoryLibrary(&armory);
    const std::vector<KySenderTarget> targets = KySenderTargets(m_remotes);
    // Each remote machine's own character, the attacker it names.
    const int32_t characters[] = {5010, 5011, 5012};
    for (int32_t i = 0; i < 3; ++i)
        Replicated(characters[i], RemotePeer(i));
    const auto characterOf = [&](const KyReplicationFakePlayer* player) {
        for (int32_t i = 0; i < 3; ++i)
            if (m_remotes[size_t(i)] == player)
                return characters[i];
        return 0;
    };
    KyRequestRecorder* recorders[4] = {};
    KyHealthComponent* healths[4] = {};
    for (size_t i = 0; i < std::size(targets); ++i)
    {
        const KySenderTarget& t = targets[i];
        KyEntity* entity = nullptr;
        recorders[i] = Recorded(t.id, t.owner != nullptr ? KyNetPeerId{t.owner->GetMemberId()} : LocalPeer(), &entity);
        healths[i] = new KyHealthComponent();
        entity->AddComponent(healths[i]);
        healths[i]->SetMaxHealth(10.0f, true);
    }
    enum eSender
    {
        kOwner,
        kHost,
        kThirdOwnAttacker,
        kThirdForged,
    };
    const auto message = [&](uint8_t type, int32_t id, int32_t attacker, float amount) {
        Body body = Make(type);
        body.Set(0, m_replication->GetNetworkFrame());
        body.Set(1, id);
        if (type == 69)
        {
            body.Set(2, uint32_t(kDamageSourceUnknown));
            body.Set(3, amount);
        }
        else if (type == 67)
        {
            body.Set(2, attacker);
            body.Set(3, KyHash::Compute("blaster"));
            body.Set(7, amount);
        }
        else if (type == 74)
        {
            body.Set(4, 1.0);  // a push of range 1
            body.Set(6, 2.0);
            body.Set(7, 2.0);
        }
        else
            body.Set(2, type == 106 ? 4 : attacker);
        if (type == 95)
            body.Set(4, amount);
        return Bytes(body);
    };
    // The damage taken reaches the subscribers of the players' statistics.
    KyEntity* statistics = nullptr;
    KyRequestRecorder* stats = Recorded(3900, LocalPeer(), &statistics);
    KyEntityMgr::GetInstance()->SubscribeToMsg(statistics->GetHandle(), KyHash::Compute("PlayerStatsDamageTaken"));
    const auto effects = [&](size_t i, const char* effect) {
        return std::strcmp(effect, "PlayerStatsDamageTaken") == 0
                   ? stats->CountFor(effect, KyEntityHandle::FromNetworkId(targets[i].id))
                   : recorders[i]->Count(effect);
    };
    const struct
    {
        uint8_t type;
        const char* effect;
    } kinds[] = {{69, "DamageApplyDamage"},
                 {67, "DamageApplyDamageFromRemotePeer"},
                 {107, "CharacterForceArmorBreak"},
                 {106, "NetworkPos.RemotSynchIndexResponse"},
                 {74, "RequestExplodePush"},
                 {87, "InformRemoteEntityRideSever"},
                 {94, "RemotePickupItem"},
                 {95, "PlayerStatsDamageTaken"},
                 {103, "Spawner.AddRemoteSpawnedEntity"}};
    // Whether the sender may say the row: 69 and a spawn (103) the host
    // alone, 67, a ride severed (87) and a pickup (94) the host or the owner
    // of the attacker (the mount, the collector), 107 also the entity's
    // owner, 106 the owner alone, a push (74) and the damage taken (95) the
    // host or the entity's owner.
    // Hits reach this machine's own entities only; a hit of a copy goes on to
    // its owner at arrival and is judged there.
    const auto senderMay = [](uint8_t type, bool fromHost, bool fromOwner, bool ownsAttacker) {
        switch (type)
        {
        case 69:
        case 103:
            return fromHost;
        case 67:
        case 87:
        case 94:
            return fromHost || ownsAttacker;
        case 107:
            return fromHost || fromOwner || ownsAttacker;
        case 74:
        case 95:
            return fromHost || fromOwner;
        default:
            return fromOwner;
        }
    };
    uint32_t refused[3] = {};
    for (const auto& kind : kinds)
        for (size_t i = 0; i < std::size(targets); ++i)
            for (eSender sender : {kOwner, kHost, kThirdOwnAttacker, kThirdForged})
            {
                const KySenderTarget& t = targets[i];
                KyReplicationFakePlayer* from =
                    sender == kOwner ? t.owner : (sender == kHost ? m_remotes[0] : t.other);
                if (from == nullptr)
                    continue;  // this machine's own word does not come over the network
                // The forged row names the owner's character (or the host's).
                const int32_t attacker =
                    sender == kThirdForged ? characterOf(t.owner != nullptr ? t.owner : m_remotes[0]) : characterOf(from);
                const bool local = t.owner == nullptr;
                const bool may = senderMay(kind.type, from == m_remotes[0], from == t.owner, sender != kThirdForged);
                const bool expected = may && (local || (kind.type != 69 && kind.type != 67));
                const int before = effects(i, kind.effect);
                const float health = healths[i]->GetHealth();
                Receive(from, message(kind.type, t.id, attacker, 1.0f));
                PlayBack();
                const char* senderName = sender == kOwner ? "owner" : sender == kHost ? "host"
                                                          : sender == kThirdOwnAttacker ? "third client"
                                                                                        : "forging third client";
                EXPECT_EQ(effects(i, kind.effect) - before, expected ? 1 : 0)
                    << int(kind.type) << " for the " << t.what << " from the " << senderName;
                if (!expected)
                {
                    EXPECT_EQ(healths[i]->GetHealth(), health) << int(kind.type) << " for the " << t.what
                                                               << " from the " << senderName;
                }
                // A spawn of another than the host is dropped on arrival,
                // as every message only the host sends.
                const bool refusal = !may && !(kind.type == 67 && !local) && kind.type != 103;
                for (size_t r = 0; r < 3; ++r)
                    refused[r] += refusal && from == m_remotes[r] ? 1 : 0;
            }
    for (size_t r = 0; r < 3; ++r)
        EXPECT_EQ(m_replication->GetPeerRefusals(m_remotes[r]->GetMemberId()).requests, refused[r]) << "remote " << r;

    // A spawn rule of the host's director activated by a client: refused.
    const uint32_t refusedBefore = m_replication->GetPeerRefusals(m_remotes[2]->GetMemberId()).requests;
    Body rule = Make(109);
    rule.Set(0, m_replication->GetNetworkFrame());
    rule.Set(1, KyHash::Compute("ambush"));
    Receive(m_remotes[2], Bytes(rule));
    PlayBack();
    EXPECT_EQ(m_replication->GetPeerRefusals(m_remotes[2]->GetMemberId()).requests, refusedBefore + 1);
    rule.Set(0, m_replication->GetNetworkFrame());
    Receive(m_remotes[0], Bytes(rule));
    PlayBack();
    EXPECT_EQ(m_replication->GetPeerRefusals(m_remotes[0]->GetMemberId()).requests, refused[0]);

    // The attacker's owner with a hit beyond its blaster: refused, counted.
    const uint32_t before = m_replication->GetPeerRefusals(m_remotes[1]->GetMemberId()).requests;
    const int hits = recorders[2]->Count("DamageApplyDamageFromRemotePeer");
    for (const float amount : {1000.0f, 3.0f * 4.0f * 2.0f + 0.5f, -1.0f})
    {
        Receive(m_remotes[1], message(67, 5005, 5011, amount));
        PlayBack();
        EXPECT_EQ(recorders[2]->Count("DamageApplyDamageFromRemotePeer"), hits) << amount;
    }
    EXPECT_EQ(recorders[2]->Count("DamageApplyDamageFromRemotePeer"), hits);
    EXPECT_EQ(m_replication->GetPeerRefusals(m_remotes[1]->GetMemberId()).requests, before + 3);
    Receive(m_remotes[1], message(67, 5005, 5011, 3.0f * 4.0f * 2.0f));
    PlayBack();
    EXPECT_EQ(recorders[2]->Count("DamageApplyDamageFromRemotePeer"), hits + 1);

    // The host's hit that names no attack: within the most any weapon deals.
    const int valued = recorders[2]->Count("DamageApplyDamage");
    Receive(m_remotes[0], message(69, 5005, 0, 1000.0f));
    PlayBack();
    EXPECT_EQ(recorders[2]->Count("DamageApplyDamage"), valued);
    Receive(m_remotes[0], message(69, 5005, 0, 3.0f * 4.0f * 2.0f));
    PlayBack();
    EXPECT_EQ(recorders[2]->Count("DamageApplyDamage"), valued + 1);
    m_replication->SetArmoryLibrary(nullptr);
}
