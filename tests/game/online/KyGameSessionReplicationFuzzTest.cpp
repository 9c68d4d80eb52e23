// Random and corrupted replication messages of every type of the layout
// table (creation, snapshots, entity events and requests) from every kind of
// sender, on a host and on a client, between fixed steps: nothing is read past what
// arrived (AddressSanitizer watches), no queue or list grows without bound,
// and the machine keeps replicating afterwards. Then well-formed snapshots
// and events from owners and from others, with positions that are not
// numbers, and requests from peers that may not send them: only the owners'
// are taken, every position stays a number and no request acts.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "game/online/KyReplicationLayouts.h"
#include "tests/game/online/KyReplicationTestSupport.h"

namespace
{
class KyReplicationFuzzTest : public KyReplicationFixture
{
protected:
    static KyEntity* Create(void*, int32_t networkId, const KyEntityCreationData&, const KyNetPeerId*)
    {
        auto* entity = new KyEntity();
        if (!KyEntityMgr::GetInstance()->SetEntityNetworkIdInRange("DynamicEntities", entity, networkId))
        {
            entity->Destroy();
            return nullptr;
        }
        return entity;
    }

    void Run(bool host, uint32_t seed, int32_t messages)
    {
        Seat(host, 2);
        m_replication->SetCreationCallback(&KyReplicationFuzzTest::Create, this);
        m_replication->SetReplicationActive(true);
        for (int32_t category : {1, 2, 3, 4, 5, 6, 8})
            for (int32_t id = 1; id <= 4; ++id)
                m_registry.RegisterU8Id(category, uint8_t(id), ("name" + std::to_string(category * 10 + id)).c_str());
        Replicated(5001, LocalPeer());
        Replicated(5002, RemotePeer(0));
        Replicated(5003, RemotePeer(1));
        KyReplicationFakePlayer* stranger = Player(77, false, false);
        KyReplicationFakePlayer* senders[] = {m_remotes[0], m_remotes[1], m_local, stranger};

        // Every type of the layout table, at its table size.
        std::vector<uint8_t> types;
        std::vector<uint32_t> sizes;
        for (uint32_t type = 0; type < 256; ++type)
            if (const KyReplicationLayouts::Layout* layout = KyReplicationLayouts::Find(uint8_t(type)))
            {
                types.push_back(uint8_t(type));
                sizes.push_back(KyReplicationLayouts::SizeOf(*layout, 0));
            }
        std::mt19937 random(seed);
        for (int32_t i = 0; i < messages; ++i)
        {
            const size_t kind = random() % types.size();
            // Around the type's own size, sometimes far off.
            uint32_t size = sizes[kind];
            switch (random() % 4)
            {
            case 0:
                size = random() % 1100;
                break;
            case 1:
                size = size + random() % 300;
                break;
            case 2:
                size = size > 4 ? size - 1 - random() % 4 : size;
                break;
            default:
                break;
            }
            size = std::max<uint32_t>(size, 4);
            std::vector<uint8_t> bytes(size);
            for (uint8_t& byte : bytes)
                byte = uint8_t(random());
            // Mostly plausible ids and frames, so the checks past the size are reached.
            if (size >= 16 && random() % 2 == 0)
            {
                KyReplicationPut(bytes, 4, random() % 4);
                KyReplicationPut(bytes, 8, 5000 + random() % 20);
                KyReplicationPut(bytes, 12, m_replication->GetPlaybackFrame() + random() % 40);
            }
            // Request bodies: a frame at 4 and ids at 8 and 12, or the
            // level entity layout (id at 4, frame at 8).
            else if (size >= 16 && random() % 2 == 0)
            {
                const bool levelEntity = types[kind] == 101 || types[kind] == 102 || types[kind] == 100;
                KyReplicationPut(bytes, levelEntity ? 8 : 4, m_replication->GetPlaybackFrame() + random() % 40);
                KyReplicationPut(bytes, levelEntity ? 4 : 8, 5001 + random() % 4);
                if (!levelEntity)
                    KyReplicationPut(bytes, 12, 5001 + random() % 4);
                if (types[kind] == 100)
                    bytes[13] = uint8_t(random() % 140);
            }
            const uint32_t claimed = random() % 8 == 0 ? uint32_t(random() % 2000) : size;
            KyGameSessionMessageDefs::WriteHeader(bytes.data(), types[kind], claimed);
            Receive(senders[random() % std::size(senders)], bytes);
            if (i % 16 == 0)
                Step();
        }
        // Fresh entities of the three owners, which no fuzzed removal reaches.
        KyFuzzEffectCounter* counters[] = {Counted(Replicated(6001, LocalPeer())),
                                           Counted(Replicated(6002, RemotePeer(0))),
                                           Counted(Replicated(6003, RemotePeer(1)))};
        SpeakForOthers(random, senders, std::size(senders), messages / 4);
        Step(int32_t(Replication::kMaxFramesAhead) + 100);
        // Whatever was queued has been played back or was refused; on a
        // client the fuzzed host frame counts may have moved the network
        // frame anywhere, so what still waits is applied at once.
        if (host)
        {
            EXPECT_LE(m_replication->GetQueuedMessageCount(), 64u);
        }
        m_replication->ApplyAllQueuedMessages();
        EXPECT_EQ(m_replication->GetQueuedMessageCount(), 0u);
        EXPECT_LE(m_replication->GetDeferredRemovalCount(), 64u);
        EXPECT_LE(m_replication->GetIncomingAuthorityChangeCount(), 64u);
        EXPECT_LE(m_replication->GetEntries().size(), 64u);
        EXPECT_LE(m_replication->GetPendingProjectileKeyCount(), 4096u);
        for (int32_t id : {5001, 5002, 5003, 6001, 6002, 6003})
            EXPECT_LE(m_replication->GetStoredEventCount(id), size_t(Replication::kMaxStoredEvents));
        for (int32_t id : {6001, 6002, 6003})
        {
            // Nobody but the owner moved an entity, and nothing made x no number.
            const KyEntity* entity = KyEntityHandle::FromNetworkId(id).Get();
            ASSERT_NE(entity, nullptr);
            EXPECT_TRUE(std::isfinite(entity->GetPosition().x)) << id;
            EXPECT_NE(entity->GetPosition().x, kForeignX) << id;
            // Nor did anybody else's requests reach it, nor name it.
            EXPECT_EQ(counters[id - 6001]->m_effects, 0) << id;
            EXPECT_TRUE(entity->GetName().IsEmpty()) << id;
        }
    }

    // Counts the entity messages by which requests act on their entity.
    class KyFuzzEffectCounter : public KyComponentBase
    {
    public:
        KyFuzzEffectCounter() : KyComponentBase(0) {}
        const char* GetTypeName() const override { return "KyFuzzEffectCounter"; }
        int32_t HandleMessage(KyEntityMessage& message) override
        {
            for (const char* name : {"HealthRemoteZeroHealth", "InformDeath", "Collision.SetCharMotionTurbineMove",
                                     "HealthSetLevelEntityHealthProportion", "HurtLevelEntity", "OpenArenaWall",
                                     "RequestExplodePush", "Projectile.SetTarget", "ArmoryReceiveRemoteUpdateShootState",
                                     "PlayerTriggerLaunchPod"})
                m_effects += message.GetId() == KyHash::Compute(name) ? 1 : 0;
            return kMsgResultNotHandled;
        }
        int m_effects = 0;
    };
    KyFuzzEffectCounter* Counted(KyEntity* entity)
    {
        auto* counter = new KyFuzzEffectCounter();
        entity->AddComponent(counter);
        return counter;
    }

    // A request that only the owner of its entity (or for the facts about
    // it, the host as well) may send, from a sender that is neither.
    void SpeakRequest(std::mt19937& random, int32_t id, KyReplicationFakePlayer* from, uint32_t frame)
    {
        static const uint8_t kOwnersTypes[] = {65, 72, 76, 77, 85};
        static const uint8_t kOwnersOrHostsTypes[] = {78, 97, 101, 102, 104};
        const bool fact = random() % 2 == 0;
        if (from->IsHost() && fact)
            return;
        const uint8_t type = fact ? kOwnersOrHostsTypes[random() % std::size(kOwnersOrHostsTypes)]
                                  : kOwnersTypes[random() % std::size(kOwnersTypes)];
        const KyReplicationLayouts::Layout* layout = KyReplicationLayouts::Find(type);
        ASSERT_NE(layout, nullptr);
        std::vector<uint8_t> bytes = KyReplicationMessage(type, KyReplicationLayouts::SizeOf(*layout, 0));
        const bool levelEntity = type == 101 || type == 102;
        KyReplicationPut(bytes, levelEntity ? 8 : 4, frame);
        KyReplicationPut(bytes, levelEntity ? 4 : 8, uint32_t(id));
        // A name, a proportion, a strength: values the owner could send.
        const float half = 0.5f;
        if (bytes.size() >= 16)
            std::memcpy(bytes.data() + 12, &half, sizeof(half));
        if (type == 65)
            std::memcpy(bytes.data() + 12, "fuzzed", 7);
        Receive(from, bytes);
    }

    // Well-formed snapshots and events of the three entities from every
    // sender, stamped around the playback frame or far ahead, with positions
    // that are numbers or not; a sender that does not own the entity says
    // x = kForeignX.
    static constexpr float kForeignX = -777.0f;
    void SpeakForOthers(std::mt19937& random, KyReplicationFakePlayer* const* senders, size_t senderCount,
                        int32_t messages)
    {
        const float positions[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(), 3.0f};
        for (int32_t i = 0; i < messages; ++i)
        {
            const int32_t id = 6001 + int32_t(random() % 3);
            KyReplicationFakePlayer* from = senders[random() % senderCount];
            const uint32_t playback = m_replication->GetPlaybackFrame();
            const uint32_t frame = random() % 8 == 0 ? 0xF0000000u + uint32_t(random() % 1000)
                                                     : playback - 5 + uint32_t(random() % 50);
            const bool owner = m_replication->GetAuthorityPeerAt(id, frame) == from->GetMemberId();
            if (random() % 3 == 0)
            {
                if (!owner)
                    SpeakRequest(random, id, from, frame);
            }
            else if (random() % 2 == 0)
            {
                std::vector<uint8_t> snapshot = KyReplicationMessage(61, 13 + 1 + 6);
                KyReplicationPut(snapshot, 4, uint32_t(id));
                KyReplicationPut(snapshot, 8, frame);
                snapshot[13] = 1;
                const float x = owner ? positions[random() % std::size(positions)] : kForeignX;
                std::memcpy(snapshot.data() + 14, &x, 4);
                Receive(from, snapshot);
            }
            else
            {
                std::vector<uint8_t> event = KyReplicationMessage(100, 16 + 4);
                KyReplicationPut(event, 4, uint32_t(id));
                KyReplicationPut(event, 8, frame);
                event[12] = uint8_t(1 + random() % 3);
                event[13] = 4;
                Receive(from, event);
            }
            if (i % 16 == 0)
                Step();
        }
    }
};
}  // namespace

TEST_F(KyReplicationFuzzTest, AHostSurvivesCorruptedMessages) { Run(true, 20261215u, 80000); }

TEST_F(KyReplicationFuzzTest, AClientSurvivesCorruptedMessages) { Run(false, 7u, 80000); }
