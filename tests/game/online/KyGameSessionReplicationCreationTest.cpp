// Entities announced by the host and built, and removed, on the other
// machines at the frames the messages name.
#include "game/data/KyAiDirectorSettings.h"
#include "tests/game/online/KyReplicationTestSupport.h"

namespace
{
// A client whose creation callback builds a plain entity for every request
// and records what it was asked.
class KyReplicationCreationTest : public KyReplicationFixture
{
protected:
    // The attempt is recorded before the refusal is looked at, so m_created counts the calls and
    // not the entities built. The retry test depends on this: two refused calls and two accepted
    // ones give four records.
    static KyEntity* Create(void* context, int32_t networkId, const KyEntityCreationData& data, const KyNetPeerId* peer)
    {
        auto* self = static_cast<KyReplicationCreationTest*>(context);
        self->m_created.push_back({networkId, data.GetMethod(), peer != nullptr ? peer->value : 0});
        if (self->m_refuse)
            return nullptr;
        auto* entity = new KyEntity();
        // The entity gets the announced id here, which lets a later KyEntityHandle::FromNetworkId
        // find it and lets a repeated announcement be recognised as a duplicate.
        KyEntityMgr::GetInstance()->SetEntityNetworkIdInRange("DynamicEntities", entity, networkId);
        return entity;
    }
    // Seats the local machine as a client and passes the fixture as the callback's context, which
    // Create casts back. Tests that need a second remote machine repeat these steps themselves
    // with their own Seat call.
    void Client()
    {
        Seat(false);
        m_replication->SetCreationCallback(&KyReplicationCreationTest::Create, this);
        m_replication->SetReplicationActive(true);
    }
    // A creation message of the type from the host, the authority user index
    // 1 (the host's player), for the id and frame.
    std::vector<uint8_t> Creation(uint8_t type, uint32_t size, int32_t networkId, uint32_t frame)
    {
        // The three fields written here share their offsets across the creation types: user index
        // at 4, network id at 8, frame at 12. What follows from 16 on depends on the type, so
        // tests fill it in themselves.
        std::vector<uint8_t> bytes = KyReplicationMessage(type, size);
        KyReplicationPut(bytes, 4, 1);
        KyReplicationPut(bytes, 8, uint32_t(networkId));
        KyReplicationPut(bytes, 12, frame);
        return bytes;
    }
    struct Created
    {
        int32_t networkId;
        uint32_t method;
        // Zero stands for a call that came without a peer.
        uint64_t peer;
    };
    std::vector<Created> m_created;
    bool m_refuse = false;
};
}  // namespace

// Host side: five entities are added and the bytes sent for each are checked against the wire
// layout. A change of a field's offset or of a message's size shows up here first.
TEST_F(KyReplicationCreationTest, EachKindTravelsAtItsSize)
{
    Seat(true);
    m_registry.RegisterU8Id(2, 4, "crate");
    m_registry.RegisterU8Id(2, 5, "grunt");
    // Ids start at 1 because 0 marks an empty slot in the message; modifier0 has id 1 and
    // modifier15 has id 16.
    for (int32_t i = 0; i < 20; ++i)
        m_registry.RegisterU8Id(3, uint8_t(i + 1), ("modifier" + std::to_string(i)).c_str());
    for (int32_t i = 0; i < 8; ++i)
        m_registry.RegisterU8Id(4, uint8_t(i + 1), ("buff" + std::to_string(i)).c_str());

    KyEntityCreationData player(kCreationPlayerCharacter);
    player.GetPlayer()->playerIndex = 0;
    player.GetPlayer()->entryAnimation = 5;
    KyEntityCreationData enemy(kCreationEnemyCharacter);
    KyEnemyCharacterCreationData& e = *enemy.GetEnemy();
    e.characterName = "grunt";
    // The loops fill just 6 buffs and 16 modifiers. The counts are raised to 8 and 20 afterwards,
    // so they claim entries that the test never filled and the sender has to stop at the message's
    // own slots.
    e.buffCount = 6;
    for (int32_t i = 0; i < 6; ++i)
        e.buffNames[i] = ("buff" + std::to_string(i)).c_str();
    e.statModifierCount = 16;
    for (int32_t i = 0; i < 16; ++i)
        e.statModifiers[i] = {KyHash::Compute(("modifier" + std::to_string(i)).c_str()), float(i) + 0.5f};
    // Counts beyond what the message carries: the first 16 and 6 go.
    e.statModifierCount = 20;
    e.buffCount = 8;
    KyEntityCreationData global(kCreationGlobalEntity);
    *global.GetGlobalNameHash() = 0xABCD1234u;
    KyEntityCreationData empty(kCreationGenericEntity);
    empty.GetGeneric()->templateName = "crate";
    KyEntityCreationData full(kCreationGenericEntity);
    full.GetGeneric()->templateName = "crate";
    // 255 is the largest payload that the one-byte length can describe.
    full.GetGeneric()->snapshot.assign(255, 0x5A);

    const KyNetPeerId local = LocalPeer();
    int32_t id = 5001;
    // The order must match the sizes and types tables below, and the ids run from 5001 to 5005 in
    // the same order.
    for (const KyEntityCreationData* data : {&player, &enemy, &global, &empty, &full})
    {
        auto* entity = new KyEntity();
        ASSERT_TRUE(KyEntityMgr::GetInstance()->SetEntityNetworkIdInRange("DynamicEntities", entity, id++));
        ASSERT_TRUE(m_replication->AddReplicatedEntity(entity->GetHandle(), *data, &local));
    }
    // An assertion that stops the test, since the checks below index m_sent up to 4.
    ASSERT_EQ(m_sent.size(), 5u);
    // A generic message is 31 bytes of head, the payload and one spare byte: 31 + 0 + 1 = 32 for
    // the empty one and 31 + 255 + 1 = 287 for the full one. Both go out as type 60.
    const uint32_t sizes[] = {36, 144, 20, 32, 287};
    const uint8_t types[] = {57, 58, 59, 60, 60};
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(m_sent[i].bytes.size(), sizes[i]) << i;
        EXPECT_EQ(KyGameSessionMessageDefs::ReadType(m_sent[i].bytes.data()), types[i]) << i;
        EXPECT_EQ(m_sent[i].flags, uint32_t(kKyNetSendReliable | kKyNetSendOncePerMachine));
        EXPECT_EQ(KyReplicationGet(m_sent[i].bytes, 8), uint32_t(5001 + i));
    }
    const std::vector<uint8_t>& enemyBytes = m_sent[1].bytes;
    EXPECT_EQ(enemyBytes[30], 5) << "the template travels as its id";
    // Modifier ids fill bytes 56 to 71 and buff ids start at 72. The modifiers' float values take
    // the last 64 bytes, from 80 to 143.
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(enemyBytes[56 + i], i + 1);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(enemyBytes[72 + i], i + 1);
    // If all 8 claimed buffs were written from byte 72, the eighth would land on byte 79, just
    // before the float values. Zero here shows that the count was cut.
    EXPECT_EQ(enemyBytes[79], 0);
    EXPECT_EQ(KyReplicationGet(m_sent[2].bytes, 16), 0xABCD1234u);
    EXPECT_EQ(m_sent[4].bytes[30], 255);
    // The last payload byte: the payload starts at 31, so index 254 of it is byte 285, and byte
    // 286 is the spare one.
    EXPECT_EQ(m_sent[4].bytes[31 + 254], 0x5A);
}

// Client side: a hand-built enemy message is received and the decoded record compared with it. Ids
// are turned back into names through the registry, which has a separate table for each kind of
// name, so the names must be registered before the message arrives.
TEST_F(KyReplicationCreationTest, AnEnemyRoundTripsThroughItsMessage)
{
    Client();
    m_registry.RegisterU8Id(1, 3, "turretai");
    m_registry.RegisterU8Id(2, 5, "grunt");
    m_registry.RegisterU8Id(3, 2, "armor");
    m_registry.RegisterU8Id(4, 1, "haste");
    m_registry.RegisterU8Id(5, 9, "red");
    std::vector<uint8_t> bytes = Creation(58, 144, 5005, 0);
    KyReplicationPut(bytes, 24, 77);
    // Bytes 29, 30 and 31 are looked up in tables 1, 2 and 5: the brain, the template and the
    // palette.
    bytes[29] = 3;
    bytes[30] = 5;
    bytes[31] = 9;
    // 0x41 sets bits 0 and 6 only. The latePalette check below makes sure that a neighbouring flag
    // is not switched on with them.
    bytes[33] = 0x41;  // objective target and spawned on screen
    bytes[56] = 0;     // an empty slot is skipped
    bytes[57] = 2;
    // Values sit at 80 + 4 * slot, so 84 belongs to slot 1, the one whose id was put at byte 57. A
    // value written at 80 would belong to the skipped slot 0.
    KyReplicationPut(bytes, 84, 0x40400000u);  // 3.0
    bytes[72] = 1;
    Receive(Host(), bytes);
    // No Step has run, so the request is still queued although its frame is 0; receiving a message
    // does not build the copy.
    ASSERT_EQ(m_replication->GetCreateRequestCount(), 1u);
    const auto* record = m_replication->FindEntityData(5005);
    ASSERT_NE(record, nullptr) << "an enemy's record exists before its copy";
    KyEntityCreationData data = record->data;
    const KyEnemyCharacterCreationData& enemy = *data.GetEnemy();
    EXPECT_STREQ(enemy.characterName.CStr(), "grunt");
    EXPECT_STREQ(enemy.aiBrainName.CStr(), "turretai");
    EXPECT_STREQ(enemy.paletteName.CStr(), "red");
    EXPECT_EQ(enemy.spawnValue1, 77u);
    EXPECT_EQ(enemy.objectiveTarget, 1);
    EXPECT_EQ(enemy.spawnedOnScreen, 1);
    EXPECT_EQ(enemy.latePalette, 0);
    // The decoded list is packed: the modifier from slot 1 of the message ends up at index 0 with
    // its own value, and the empty slot is not counted.
    ASSERT_EQ(enemy.statModifierCount, 1);
    EXPECT_EQ(enemy.statModifiers[0].id, KyHash::Compute("armor"));
    EXPECT_EQ(enemy.statModifiers[0].value, 3.0f);
    ASSERT_EQ(enemy.buffCount, 1);
    EXPECT_STREQ(enemy.buffNames[0].CStr(), "haste");
    EXPECT_EQ(record->peer, RemotePeer().value);
}

// The settings id in byte 32 names a category through table 6, and the category supplies the three
// frames. Id 0 means no category and leaves the frames at 0.
TEST_F(KyReplicationCreationTest, AnEnemyTakesTheFramesOfItsCategory)
{
    Client();
    KyAiDirectorSettings settings;
    KyAiEnemyCategory category;
    category.name = "sniper";
    category.nameHash = KyHash::Compute("sniper");
    category.headframe = 3;
    category.shoulderframe = 4;
    category.backpackframe = 5;
    settings.categories.push_back(category);
    m_replication->SetAiSettingsLibrary(&settings);
    m_registry.RegisterU8Id(2, 5, "grunt");
    m_registry.RegisterU8Id(6, 1, "sniper");
    // The id is added to 5005, so the two passes use the separate ids 5006 and 5005 and cannot
    // meet each other's record.
    for (const uint8_t settingsId : {uint8_t(1), uint8_t(0)})
    {
        std::vector<uint8_t> bytes = Creation(58, 144, 5005 + settingsId, 0);
        bytes[30] = 5;
        bytes[32] = settingsId;
        Receive(Host(), bytes);
        const auto* record = m_replication->FindEntityData(5005 + settingsId);
        ASSERT_NE(record, nullptr);
        KyEntityCreationData data = record->data;
        EXPECT_EQ(data.GetEnemy()->headFrame, settingsId != 0 ? 3u : 0u);
        EXPECT_EQ(data.GetEnemy()->shoulderFrame, settingsId != 0 ? 4u : 0u);
        EXPECT_EQ(data.GetEnemy()->backpackFrame, settingsId != 0 ? 5u : 0u);
    }
}

// Follows two requests for one frame through waiting, a refused attempt, a successful retry and a
// late duplicate.
TEST_F(KyReplicationCreationTest, ACopyIsBuiltAtItsFrameOnceAndRetriedWhenItFails)
{
    Client();
    Step(30);
    const uint32_t frame = m_replication->GetPlaybackFrame() + 5;
    // A player and a global entity wait for the same frame, so the retry is tested with more than
    // one request in the queue.
    Receive(Host(), Creation(57, 36, 10001, frame));
    Receive(Host(), Creation(59, 20, 5002, frame));
    m_refuse = true;
    while (m_replication->GetPlaybackFrame() < frame)
    {
        Step();
        // A request runs once playback has passed its frame, not when it has just reached it. The
        // loop ends with playback at the frame and nothing tried yet.
        EXPECT_TRUE(m_created.empty() || m_replication->GetPlaybackFrame() > frame);
    }
    // This step takes playback past the frame, and each request is tried once and refused: two
    // records, with both requests still queued.
    Step();
    ASSERT_EQ(m_created.size(), 2u);
    EXPECT_EQ(m_replication->GetCreateRequestCount(), 2u) << "a copy that failed is tried again";
    m_refuse = false;
    Step();
    ASSERT_EQ(m_created.size(), 4u);
    // Indexes 0 and 1 are the refused calls, so the successful round starts at 2. The requests
    // keep their order of arrival through the retry.
    EXPECT_EQ(m_created[2].networkId, 10001);
    EXPECT_EQ(m_created[2].method, uint32_t(kCreationPlayerCharacter));
    EXPECT_EQ(m_created[2].peer, RemotePeer().value);
    EXPECT_EQ(m_replication->GetCreateRequestCount(), 0u);
    // A copy built from the host's announcement is not the local machine's to control, so it must
    // be marked as remote.
    EXPECT_EQ(KyEntityHandle::FromNetworkId(5002).Get()->GetAuthorityState(), kEntityAuthorityRemote);

    // An id whose entity exists gets a warning and no second copy.
    Receive(Host(), Creation(59, 20, 5002, 0));
    Step();
    EXPECT_EQ(m_created.size(), 4u);
    EXPECT_EQ(m_log.Count("Received message to create an entity that already exists (net id 5002)"), 1);
}

// A machine that has just joined plays far behind the host until the host's
// frame counts set its clock: an entity announced for a frame beyond what
// it keeps waiting for is made at once, not lost.
TEST_F(KyReplicationCreationTest, ACopyAnnouncedFarAheadOfPlaybackIsBuiltAtOnce)
{
    Client();
    Step(30);
    // The extra 500 frames put the request well beyond the limit, so the test does not hang on the
    // exact boundary.
    const uint32_t far = m_replication->GetPlaybackFrame() + Replication::kMaxFramesAhead + 500;
    Receive(Host(), Creation(59, 20, 5002, far));
    Step();
    // One step is enough although the named frame is still far off. Left to wait for its frame,
    // the list would be empty here.
    ASSERT_EQ(m_created.size(), 1u);
    EXPECT_EQ(m_created[0].networkId, 5002);
    EXPECT_EQ(m_replication->GetCreateRequestCount(), 0u);
    EXPECT_EQ(m_log.Errors(), 0);
}

// Table 2 of the registry holds the template names. While it is empty an enemy or generic request
// is dropped with a log line and not queued, so the host has to announce the entity again later.
TEST_F(KyReplicationCreationTest, EnemiesAndGenericEntitiesWaitForTheLevelsTemplates)
{
    Client();
    Receive(Host(), Creation(58, 144, 5001, 0));
    std::vector<uint8_t> generic = Creation(60, 32, 5002, 0);
    Receive(Host(), generic);
    EXPECT_EQ(m_replication->GetCreateRequestCount(), 0u);
    EXPECT_EQ(m_log.Count("Entity library is not populated yet (not loaded into level)-ignoring enemy creation "
                          "request for network id 5001"),
              1);
    EXPECT_EQ(m_log.Count("Entity library is not populated yet (not loaded into level)-ignoring generic entity "
                          "creation request for network id 5002"),
              1);
    m_registry.RegisterU8Id(2, 1, "crate");
    // In a generic message the template id is at byte 29 and the payload length at 30; in an enemy
    // message the template id is at 30.
    generic[29] = 1;
    Receive(Host(), generic);
    EXPECT_EQ(m_replication->GetCreateRequestCount(), 1u);
}

// The payload length comes from the message itself, so it is checked against the bytes received
// before anything is copied.
TEST_F(KyReplicationCreationTest, AGenericPayloadIsReadOnlyWhenItFitsTheMessage)
{
    Client();
    m_registry.RegisterU8Id(2, 1, "crate");
    // The length byte claims more than arrived.
    std::vector<uint8_t> lying = Creation(60, 40, 5001, 0);
    lying[29] = 1;
    // The head and the claimed payload would need 31 + 200 = 231 bytes, but only 40 arrived. The
    // whole request is dropped and leaves no record, which lets the second half reuse id 5001.
    lying[30] = 200;
    Receive(Host(), lying);
    EXPECT_EQ(m_replication->GetCreateRequestCount(), 0u);
    EXPECT_EQ(m_replication->FindEntityData(5001), nullptr);
    // One that fits (32 + 9 bytes: head, payload and the spare byte) is kept whole.
    std::vector<uint8_t> fits = Creation(60, 41, 5001, 0);
    fits[29] = 1;
    fits[30] = 9;
    for (int i = 0; i < 9; ++i)
        fits[31 + i] = uint8_t(i + 1);
    Receive(Host(), fits);
    ASSERT_NE(m_replication->FindEntityData(5001), nullptr);
    KyEntityCreationData data = m_replication->FindEntityData(5001)->data;
    EXPECT_EQ(data.GetGeneric()->snapshot, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// With two remotes, m_remotes[0] is the host and m_remotes[1] just another client, whose creation
// and removal messages must both have no effect.
TEST_F(KyReplicationCreationTest, CreationAndRemovalAreTakenOnlyFromTheHost)
{
    Seat(false, 2);
    m_replication->SetCreationCallback(&KyReplicationCreationTest::Create, this);
    m_replication->SetReplicationActive(true);
    Receive(m_remotes[1], Creation(59, 20, 5001, 0));
    Receive(m_remotes[1], Creation(57, 36, 10002, 0));
    EXPECT_EQ(m_replication->GetCreateRequestCount(), 0u);
    // The entity belongs to the host's peer, so the sender of the removal is neither its owner nor
    // the host.
    KyEntity* entity = Replicated(5003, RemotePeer(0));
    std::vector<uint8_t> removal = KyReplicationMessage(64, 12);
    KyReplicationPut(removal, 4, 5003);
    Receive(m_remotes[1], removal);
    EXPECT_EQ(m_replication->GetDeferredRemovalCount(), 0u);
    // Steps are run so that a removal queued by mistake would have had time to take effect.
    Step(10);
    EXPECT_TRUE(entity->IsAlive());
}

// Repeated removals are not merged on arrival. Both wait in the queue, the first destroys the
// entity and the second must find nothing left to do.
TEST_F(KyReplicationCreationTest, TwoRemovalsDestroyOnceAtTheirFrame)
{
    Client();
    KyEntity* entity = Replicated(5003, RemotePeer());
    int destroyed = 0;
    struct Counter
    {
        static void Removed(void* count, KyEntity*) { ++*static_cast<int*>(count); }
    };
    // The address of the local counter serves as the listener's context, and the same pair of
    // context and function is needed to unregister it.
    KyEntityMgr::GetInstance()->AddRemovalListener(&destroyed, &Counter::Removed);
    Step(20);
    std::vector<uint8_t> removal = KyReplicationMessage(64, 12);
    KyReplicationPut(removal, 4, 5003);
    KyReplicationPut(removal, 8, m_replication->GetPlaybackFrame() + 3);
    Receive(Host(), removal);
    Receive(Host(), removal);
    EXPECT_EQ(m_replication->GetDeferredRemovalCount(), 2u);
    // Three steps bring playback to the removal's frame but not past it, so the entity is still
    // alive; the following two steps go past it.
    Step(3);
    EXPECT_TRUE(entity->IsAlive());
    Step(2);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(m_replication->GetDeferredRemovalCount(), 0u);
    EXPECT_EQ(m_replication->FindEntityData(5003), nullptr);
    // The listener must go before the counter leaves scope, or a later removal would write through
    // a dangling pointer. The checks above are EXPECTs, which do not return early, so this line is
    // reached even after a failed one.
    KyEntityMgr::GetInstance()->RemoveRemovalListener(&destroyed, &Counter::Removed);
}

// With replication inactive a removal is dropped, unless accumulation is switched on to keep it
// for later. No entity 5003 exists here: queueing a removal does not require one.
TEST_F(KyReplicationCreationTest, RemovalsWaitOnlyWhileAccumulating)
{
    Client();
    m_replication->SetReplicationActive(false);
    std::vector<uint8_t> removal = KyReplicationMessage(64, 12);
    KyReplicationPut(removal, 4, 5003);
    Receive(Host(), removal);
    EXPECT_EQ(m_replication->GetDeferredRemovalCount(), 0u);
    EXPECT_EQ(m_log.Count("ignoring remove request for 5003"), 1);
    m_replication->SetAccumulateRemoveRequests(true);
    Receive(Host(), removal);
    EXPECT_EQ(m_replication->GetDeferredRemovalCount(), 1u);
    // Far beyond playback: refused, so no peer keeps the list growing.
    KyReplicationPut(removal, 8, 1000000);
    Receive(Host(), removal);
    EXPECT_EQ(m_replication->GetDeferredRemovalCount(), 1u);
}

// Destroying an entity that the client owns sends one request of type 63 to the host and drops the
// local record at once, without waiting for an answer.
TEST_F(KyReplicationCreationTest, AClientsReleaseAsksTheHostAndTheHostSpreadsIt)
{
    Client();
    KyEntity* mine = Replicated(5004, LocalPeer());
    mine->Destroy();
    auto requests = SentOfType(63);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(m_sent.back().receiver, Host());
    EXPECT_EQ(m_replication->FindEntityData(5004), nullptr);
}

// The same request is sent first by a machine that does not own the entity and then by its owner.
// Only the second leads to a message of type 64, which keeps the requested frame 2, and the host
// queues the removal for itself as well.
TEST_F(KyReplicationCreationTest, TheHostSpreadsARemovalOnlyFromTheEntitysOwner)
{
    Seat(true, 2);
    m_replication->SetReplicationActive(true);
    Replicated(5004, RemotePeer(0));
    std::vector<uint8_t> request = KyReplicationMessage(63, 12);
    KyReplicationPut(request, 4, 5004);
    KyReplicationPut(request, 8, 2);
    Receive(m_remotes[1], request);
    EXPECT_TRUE(SentOfType(64).empty());
    Receive(m_remotes[0], request);
    const auto spread = SentOfType(64);
    ASSERT_EQ(spread.size(), 1u);
    EXPECT_EQ(KyReplicationGet(spread[0], 8), 2u);
    EXPECT_EQ(m_replication->GetDeferredRemovalCount(), 1u);
}

// The host grants the second client authority over the first client's entity
// at a frame its own playback has not reached; the removal requests come for a
// frame after the grant, before or after the host plays the grant back. The
// new owner's and the old owner's (whose request crossed the hand-over) are
// spread, and the entity goes; a machine that never owned it is refused.
TEST_F(KyReplicationCreationTest, ARemovalAroundAHandOverOfAuthorityIsSpreadFromItsOwners)
{
    Seat(true, 3);
    m_replication->SetReplicationActive(true);
    Step(30);
    struct Case
    {
        const char* what;
        int32_t sender;  // the remote: 0 the old owner, 1 the new owner, 2 neither
        bool playedBack;
        bool spread;
    };
    const Case cases[] = {
        {"the new owner, the grant not yet played back on the host", 1, false, true},
        {"the new owner, the grant played back", 1, true, true},
        {"the old owner, its request crossing the hand-over", 0, false, true},
        {"the old owner, the grant played back", 0, true, true},
        {"a machine that never owned it", 2, false, false},
        {"a machine that never owned it, the grant played back", 2, true, false},
    };
    const uint32_t newOwner = uint32_t(m_users.GetGameUserIndex(m_users.GetRemoteGameUser(1)));
    int32_t id = 5010;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ++id;
        Replicated(id, RemotePeer(0));
        const uint32_t grant = m_replication->GetPlaybackFrame() + 20;
        // The request for authority carries the frame at 4, the entity at 8 and the new owner's
        // user index at 12. The new owner sends it itself.
        std::vector<uint8_t> ask = KyReplicationMessage(54, 16);
        KyReplicationPut(ask, 4, grant);
        KyReplicationPut(ask, 8, uint32_t(id));
        KyReplicationPut(ask, 12, newOwner);
        Receive(m_remotes[1], ask);
        // Asked about the grant's frame, the host already names the new owner, while the record's
        // current peer changes only when playback gets there. The removal is judged between these
        // two views.
        ASSERT_EQ(m_replication->GetAuthorityPeerAt(id, grant), RemotePeer(1).value);
        if (c.playedBack)
            while (m_replication->GetPlaybackFrame() <= grant)
                Step();
        EXPECT_EQ(m_replication->FindEntityData(id)->peer, (c.playedBack ? RemotePeer(1) : RemotePeer(0)).value);
        // The log is kept across the cases but the sent messages are not, so the count of type 64
        // below belongs to this case alone.
        m_sent.clear();
        std::vector<uint8_t> request = KyReplicationMessage(63, 12);
        KyReplicationPut(request, 4, uint32_t(id));
        KyReplicationPut(request, 8, grant + 2);
        Receive(m_remotes[size_t(c.sender)], request);
        EXPECT_EQ(SentOfType(64).size(), c.spread ? 1u : 0u);
        while (m_replication->GetPlaybackFrame() <= grant + 2)
            Step();
        // A removed entity may already be gone from the id lookup or still be found but no longer
        // alive; both count as removed.
        const KyEntity* entity = KyEntityHandle::FromNetworkId(id).Get();
        EXPECT_EQ(entity == nullptr || !entity->IsAlive(), c.spread);
    }
    // The totals cover all six cases: the two sent by remote 2 are refused, and the two sent by
    // the old owner are accepted with the crossing noted. The new owner's two log neither.
    EXPECT_EQ(m_log.Count("Refused the removal"), 2);
    EXPECT_EQ(m_log.Errors(), 2) << "only the refusals are errors";
    EXPECT_EQ(m_log.Count("crossed the hand-over of its authority: removed"), 2);
}

// 0x7FC00000 is the bit pattern of a quiet NaN. The same message and id are accepted once the
// value is 1.0, so the refusal is due to that field alone and leaves nothing behind that blocks a
// later announcement.
TEST_F(KyReplicationCreationTest, APositionThatIsNotANumberIsRefused)
{
    Client();
    std::vector<uint8_t> bytes = Creation(57, 36, 5001, 0);
    KyReplicationPut(bytes, 20, 0x7FC00000u);
    Receive(Host(), bytes);
    EXPECT_EQ(m_replication->GetCreateRequestCount(), 0u);
    KyReplicationPut(bytes, 20, 0x3F800000u);  // 1.0
    Receive(Host(), bytes);
    EXPECT_EQ(m_replication->GetCreateRequestCount(), 1u);
}

// --- Queued create requests, as the level states tidy them ---

TEST_F(KyReplicationCreationTest, TheLevelStatesTidyTheQueuedCreateRequests)
{
    Client();
    Step(30);
    const uint32_t now = m_replication->GetPlaybackFrame();
    for (int32_t player = 0; player < 2; ++player)
    {
        std::vector<uint8_t> character = Creation(57, 36, 10001 + player, now + 100);
        // The player index is at byte 16 of a player message, and HasPlayerCreateRequest and
        // RemovePlayerCreateRequests select by it and not by the network id.
        KyReplicationPut(character, 16, uint32_t(player));
        Receive(Host(), character);
    }
    Receive(Host(), Creation(59, 20, 5002, now + 5));
    Receive(Host(), Creation(59, 20, 5002, now + 50));  // announced again later
    Receive(Host(), Creation(59, 20, 10021, now + 100));
    ASSERT_EQ(m_replication->GetCreateRequestCount(), 5u);
    EXPECT_TRUE(m_replication->HasPlayerCreateRequest(1));
    EXPECT_FALSE(m_replication->HasPlayerCreateRequest(2));

    // Of one id the first request stays: the copy is built at its frame.
    m_replication->RemoveDuplicateCreateRequests();
    EXPECT_EQ(m_replication->GetCreateRequestCount(), 4u);
    // Six steps take playback just past now + 5. Had the later request for now + 50 been kept
    // instead, nothing would be built yet.
    Step(6);
    ASSERT_EQ(m_created.size(), 1u);
    EXPECT_EQ(m_created[0].networkId, 5002);
    EXPECT_EQ(m_replication->GetCreateRequestCount(), 3u);

    // The range includes its first id, 10021. The players' 10001 and 10002 lie outside it and stay
    // queued.
    m_replication->RemoveCreateRequestsInRange(10021, 10030);
    EXPECT_EQ(m_replication->GetCreateRequestCount(), 2u);
    m_replication->RemovePlayerCreateRequests(1);
    EXPECT_FALSE(m_replication->HasPlayerCreateRequest(1));
    EXPECT_TRUE(m_replication->HasPlayerCreateRequest(0));
    m_replication->ClearAllEntityCreateRequests();
    EXPECT_EQ(m_replication->GetCreateRequestCount(), 0u);
    // The log gives the number of requests dropped, here the one left for player 0.
    EXPECT_EQ(m_log.Count("Clearing 1 create entity requests"), 1);
}

// --- A late joiner ---

namespace
{
// Stands in for the objectives with a fixed list. It writes no more than capacity ids and returns
// how many it wrote, so the caller's buffer is never overrun.
class KyReplicationFakeObjectives : public IKyReplicationObjectives
{
public:
    int32_t GetTrackedEntityIds(int32_t* out, int32_t capacity) const override
    {
        int32_t count = 0;
        for (int32_t id : m_ids)
            if (count < capacity)
                out[count++] = id;
        return count;
    }
    std::vector<int32_t> m_ids;
};
}  // namespace

// Checks what the host sends to a single joining machine: creation messages for the entities
// outside the level's id range, then the list of ids that the objective tracks.
TEST_F(KyReplicationCreationTest, ALateJoinerIsToldOfEveryAnnouncedEntityAndTheTrackedIds)
{
    Seat(true, 2);
    Replicated(7, LocalPeer());  // built from the level data by every machine
    // Id 7 falls within 1 to 4990, so the joiner gets no creation message for it, while 5001 and
    // 5005 lie above the range.
    m_replication->SetLevelEntityIdRange(1, 4990);
    Replicated(5001, LocalPeer());
    Replicated(5005, LocalPeer(), kCreationPlayerCharacter);
    m_replication->SetCreatedPlayersState(5);
    m_replication->SetReplicationActive(true);
    Step();  // each sends its full snapshot, the next is due in 10 s
    for (const Replication::Entry& entry : m_replication->GetEntries())
        ASSERT_GT(entry.fullSnapshotTimer, 0.0f);
    m_sent.clear();

    IKyNetPlayer* joiner = m_remotes[1];
    m_replication->ResendCreationDataToPlayer(joiner);
    ASSERT_EQ(m_sent.size(), 2u) << "nothing for the level's id";
    for (const KyFakeSend& send : m_sent)
        EXPECT_EQ(send.receiver, joiner);
    EXPECT_EQ(KyGameSessionMessageDefs::ReadType(m_sent[0].bytes.data()), 60);
    EXPECT_EQ(KyReplicationGet(m_sent[0].bytes, 8), 5001u);
    ASSERT_EQ(KyGameSessionMessageDefs::ReadType(m_sent[1].bytes.data()), 57);
    EXPECT_EQ(m_sent[1].bytes[32], 5) << "the player enters the running level";
    // The timers of all entries are brought to zero or below, that of the level's entity 7
    // included, since the joiner has had no snapshot that a partial one could build on.
    for (const Replication::Entry& entry : m_replication->GetEntries())
        EXPECT_LE(entry.fullSnapshotTimer, 0.0f) << "the next snapshot of " << entry.networkId << " is full";

    // The objective's tracked entities follow, 0 in the empty slots.
    m_sent.clear();
    m_replication->SendCreatedEntityIds(joiner);
    EXPECT_TRUE(m_sent.empty()) << "no objectives, nothing to tell";
    KyReplicationFakeObjectives objectives;
    // Entity 7 is tracked although it was left out of the creation messages; the level range does
    // not filter this list.
    objectives.m_ids = {5001, 7};
    m_replication->SetObjectiveManager(&objectives);
    m_replication->SendCreatedEntityIds(joiner);
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].receiver, joiner);
    // A head of 4 bytes and 32 ids of 4 bytes each: 4 + 32 * 4 = 132.
    ASSERT_EQ(m_sent[0].bytes.size(), 132u);
    EXPECT_EQ(KyReplicationGet(m_sent[0].bytes, 4), 5001u);
    EXPECT_EQ(KyReplicationGet(m_sent[0].bytes, 8), 7u);
    EXPECT_EQ(KyReplicationGet(m_sent[0].bytes, 12), 0u);
    // The objectives object is local to the test, so the manager must let go of the pointer before
    // it leaves scope.
    m_replication->SetObjectiveManager(nullptr);
}

// A client remembers the tracked ids that the host sent, and acts on them only after it has become
// the host itself.
TEST_F(KyReplicationCreationTest, ANewHostRemovesTheEntitiesTheOldOneTracked)
{
    Client();
    KyEntity* tracked = Replicated(5003, RemotePeer());
    std::vector<uint8_t> ids = KyReplicationMessage(118, 132);
    KyReplicationPut(ids, 4, 5003);
    KyReplicationPut(ids, 8, 5004);  // already gone here
    Receive(Host(), ids);
    m_sent.clear();
    // Called on a client this does nothing and must also keep the remembered ids, because the
    // second call below still needs them.
    m_replication->RemoveCreatedEntities();
    EXPECT_TRUE(tracked->IsAlive()) << "only a host removes them";
    EXPECT_TRUE(m_sent.empty());

    // The host's role moves in three places: the flags of both players and the net's host pointer.
    // The user list recomputes its own flag afterwards, once they agree.
    m_remotes[0]->m_host = false;
    m_local->m_host = true;
    m_net.m_hostPlayer = m_local;
    m_users.RecomputeHostFlag();
    m_replication->RemoveCreatedEntities();
    EXPECT_FALSE(tracked->IsAlive());
    const auto removals = SentOfType(64);
    ASSERT_FALSE(removals.empty());
    EXPECT_EQ(KyReplicationGet(removals.front(), 4), 5003u);
    // 5004 was in the list but has no entity on this machine, so no removal may go out for it.
    for (const auto& removal : removals)
        EXPECT_EQ(KyReplicationGet(removal, 4), 5003u);
}
