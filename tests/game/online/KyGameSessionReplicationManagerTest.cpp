// Replicated entities and their authority on one machine of a session; the
// other machines are fake players whose messages are handed to the session
// manager as the network layer would.
#include <algorithm>
#include <map>

#include "tests/game/online/KyReplicationTestSupport.h"

namespace
{
using KyReplicationAuthorityTest = KyReplicationFixture;

// Builds the 16-byte message that hands an entity to a new owner: the frame it takes effect at
// offset 4, the network id at 8 and the new owner's session user index at 12. The tests that seat
// this machine as a client use 0 for its own player and 1 for the first remote one.
std::vector<uint8_t> KyReplicationAuthorityGrant(uint32_t frame, int32_t networkId, int32_t userIndex)
{
    std::vector<uint8_t> grant = KyReplicationMessage(KyGameSessionReplicationManager::kMsgChangeEntityAuthority, 16);
    KyReplicationPut(grant, 4, frame);
    KyReplicationPut(grant, 8, uint32_t(networkId));
    KyReplicationPut(grant, 12, uint32_t(userIndex));
    return grant;
}
}  // namespace

TEST_F(KyReplicationAuthorityTest, AnEntityWithoutANetworkIdIsRefused)
{
    Seat(true);
    auto* entity = new KyEntity();
    const KyNetPeerId peer = LocalPeer();
    // The refusal must leave no trace: beside the false result and the logged error, neither the
    // record list nor the owned list may have gained an item.
    EXPECT_FALSE(m_replication->AddReplicatedEntity(entity->GetHandle(), KyEntityCreationData(kCreationGenericEntity),
                                                    &peer));
    EXPECT_TRUE(m_log.HasError("Network", "Adding a replicated entity requires a valid network id."));
    EXPECT_TRUE(m_replication->GetEntries().empty());
    EXPECT_TRUE(m_replication->GetOwnedEntities().empty());
}

TEST_F(KyReplicationAuthorityTest, OwnedAndRemoteEntitiesGetTheirStateAndAnAnnouncedOneKeepsItsPeer)
{
    Seat(true);
    KyEntity* mine = Replicated(5001, LocalPeer());
    KyEntity* theirs = Replicated(5002, RemotePeer());
    EXPECT_EQ(mine->GetAuthorityState(), kEntityAuthorityLocal);
    EXPECT_EQ(theirs->GetAuthorityState(), kEntityAuthorityRemote);
    EXPECT_EQ(m_replication->GetOwnedEntities(), std::vector<int32_t>{5001});
    // The host announced both to the other machine.
    ASSERT_EQ(SentOfType(Replication::kMsgCreateGenericEntity).size(), 2u);

    // An entity announced before it was built keeps the announced peer.
    const KyNetPeerId remote = RemotePeer();
    // The record for 5003 exists here before its entity does, and it names the remote peer. The
    // later AddReplicatedEntity call passes the local peer, yet the record must keep the remote
    // one, and the entity's state must follow the record and not the argument.
    m_replication->AddEntityData(KyEntityCreationData(kCreationEnemyCharacter), 5003, &remote);
    auto* late = new KyEntity();
    ASSERT_TRUE(KyEntityMgr::GetInstance()->SetEntityNetworkIdInRange("DynamicEntities", late, 5003));
    const KyNetPeerId local = LocalPeer();
    EXPECT_TRUE(m_replication->AddReplicatedEntity(late->GetHandle(), KyEntityCreationData(kCreationEnemyCharacter),
                                                   &local));
    EXPECT_EQ(m_log.Count("Detected new authority for entity netid 5003 after create request was queued"), 1);
    EXPECT_EQ(m_replication->FindEntityData(5003)->peer, RemotePeer().value);
    EXPECT_EQ(late->GetAuthorityState(), kEntityAuthorityRemote);
    // Three and not four: adding the built entity filled in the announced record of 5003 instead
    // of appending a second one under the same id.
    EXPECT_EQ(m_replication->GetEntries().size(), 3u);
    EXPECT_EQ(m_replication->FindEntityData(5003)->priorityWeight, 2u);
}

TEST_F(KyReplicationAuthorityTest, LevelEntitiesAreNeverAnnouncedNorRemovedByMessage)
{
    Seat(true);
    // The range has to be set before the entities are added, because the announcement is made on
    // adding. Id 17 lies inside 1 to 4990 and stays silent, while 5001 lies outside and is
    // announced.
    m_replication->SetLevelEntityIdRange(1, 4990);
    KyEntity* level = Replicated(17, LocalPeer());
    KyEntity* dynamic = Replicated(5001, LocalPeer());
    ASSERT_EQ(SentOfType(Replication::kMsgCreateGenericEntity).size(), 1u);
    level->Destroy();
    dynamic->Destroy();
    // Both entities were destroyed, so a single removal message, carrying 5001, shows that the
    // level entity went without one.
    const auto removals = SentOfType(Replication::kMsgRemoveEntity);
    ASSERT_EQ(removals.size(), 1u);
    EXPECT_EQ(KyReplicationGet(removals[0], 4), 5001u);
    EXPECT_TRUE(m_replication->GetEntries().empty()) << "both records go with their entities";
}

TEST_F(KyReplicationAuthorityTest, AnUnansweredRequestIsSentTenTimesTwoSecondsApartThenStops)
{
    Seat(false);
    KyEntity* entity = Replicated(5001, RemotePeer());
    // The call changes the state at once but leaves the sending to the update, which is why the
    // loop below sees the first message in step 0.
    EXPECT_TRUE(m_replication->RequestAuthorityChange(entity->GetHandle()));
    EXPECT_FALSE(m_replication->RequestAuthorityChange(entity->GetHandle())) << "one request stream per entity";
    EXPECT_EQ(entity->GetAuthorityState(), kEntityAuthorityRequested);

    std::vector<int32_t> sendSteps;
    // 1500 steps are 25 seconds at 60 steps a second. Ten sends 120 steps apart end near step
    // 1080, which leaves some 420 steps in which an eleventh would show.
    for (int32_t step = 0; step < 60 * 25; ++step)
    {
        const size_t before = SentOfType(Replication::kMsgRequestEntityAuthority).size();
        Step();
        if (SentOfType(Replication::kMsgRequestEntityAuthority).size() != before)
            sendSteps.push_back(step);
    }
    ASSERT_EQ(sendSteps.size(), 10u);
    EXPECT_EQ(sendSteps[0], 0) << "the first goes at the next update";
    for (size_t i = 1; i < sendSteps.size(); ++i)
        EXPECT_NEAR(sendSteps[i] - sendSteps[i - 1], 120, 1) << i;
    const auto requests = SentOfType(Replication::kMsgRequestEntityAuthority);
    EXPECT_EQ(requests[0].size(), 16u);
    EXPECT_EQ(KyReplicationGet(requests[0], 8), 5001u);
    EXPECT_EQ(KyReplicationGet(requests[0], 12), 0u) << "the session index of the asking player";
    EXPECT_EQ(m_sent.back().receiver, Host()) << "to the host";
    EXPECT_EQ(m_replication->GetOutgoingAuthorityRequestCount(), 0u);
    // Running out of attempts ends the request stream but does not put the entity back to remote;
    // it stays in the requested state.
    EXPECT_EQ(entity->GetAuthorityState(), kEntityAuthorityRequested);
}

TEST_F(KyReplicationAuthorityTest, AGrantAppliesWhenThePlaybackFrameReachesItsFrame)
{
    Seat(false);
    KyEntity* entity = Replicated(5001, RemotePeer());
    ASSERT_TRUE(m_replication->RequestAuthorityChange(entity->GetHandle()));
    Step(50);
    // With playback at P the grant is stamped P + 7, so it has to wait through the updates that
    // start at P to P + 6 and take effect in the one that starts at P + 7.
    const uint32_t grantFrame = m_replication->GetPlaybackFrame() + 7;
    Receive(Host(), KyReplicationAuthorityGrant(grantFrame, 5001, 0));
    EXPECT_EQ(m_replication->GetOutgoingAuthorityRequestCount(), 0u) << "the answer ends the request";
    int32_t steps = 0;
    // The limit of 100 steps keeps a grant that is never applied from hanging the test; the state
    // check after the loop then fails instead.
    while (entity->GetAuthorityState() != kEntityAuthorityLocal && steps < 100)
    {
        // The update applies what its playback frame (before it advances) reached.
        const uint32_t playback = m_replication->GetPlaybackFrame();
        // The playback frame was read before this call because the step moves it on; read
        // afterwards, it would no longer be the frame the update compared with the grant.
        Step();
        ++steps;
        if (entity->GetAuthorityState() == kEntityAuthorityLocal)
            EXPECT_EQ(playback, grantFrame);
        else
            EXPECT_LT(playback, grantFrame);
    }
    EXPECT_EQ(entity->GetAuthorityState(), kEntityAuthorityLocal);
    EXPECT_EQ(m_replication->GetOwnedEntities(), std::vector<int32_t>{5001});
    EXPECT_EQ(m_log.Count("Local peer is now authority for 5001"), 1);

    // And back to the other machine.
    Receive(Host(), KyReplicationAuthorityGrant(m_replication->GetPlaybackFrame(), 5001, 1));
    // A grant stamped with the current playback frame is already due, so one step is enough to
    // apply it.
    Step();
    EXPECT_EQ(entity->GetAuthorityState(), kEntityAuthorityRemote);
    EXPECT_TRUE(m_replication->GetOwnedEntities().empty());
}

TEST_F(KyReplicationAuthorityTest, TheHostGrantsARequestToEveryMachine)
{
    Seat(true);
    KyEntity* entity = Replicated(5001, LocalPeer());
    std::vector<uint8_t> request = KyReplicationMessage(Replication::kMsgRequestEntityAuthority, 16);
    KyReplicationPut(request, 4, 30);
    KyReplicationPut(request, 8, 5001);
    KyReplicationPut(request, 12, 1);
    Receive(m_remotes[0], request);
    const auto grants = SentOfType(Replication::kMsgChangeEntityAuthority);
    ASSERT_EQ(grants.size(), 1u);
    // The grant repeats the frame and the user index of the request, 30 and 1, so the host and the
    // other machine change owner at the same frame.
    EXPECT_EQ(KyReplicationGet(grants[0], 4), 30u);
    EXPECT_EQ(KyReplicationGet(grants[0], 12), 1u);
    // The host does not switch on sending the grant; it waits for its own playback to reach frame
    // 30 as well, and 40 steps carry it past that.
    Step(40);
    EXPECT_EQ(entity->GetAuthorityState(), kEntityAuthorityRemote);
    EXPECT_TRUE(m_replication->GetOwnedEntities().empty());

    // A request that names another machine's player is refused.
    m_sent.clear();
    // The same bytes go out from the same sender with only the index changed. Index 1 was accepted
    // as this sender's own above, so 0 names somebody else and must produce no grant.
    KyReplicationPut(request, 12, 0);
    Receive(m_remotes[0], request);
    EXPECT_TRUE(SentOfType(Replication::kMsgChangeEntityAuthority).empty());
}

TEST_F(KyReplicationAuthorityTest, TheNewHostTakesOrphanedEntitiesAndItsPendingRequests)
{
    // Three cases for the takeover: 5001 loses its owner, 5002 has an owner who stays but is
    // wanted by this machine, and 5003 has the same owner and nobody asking. Only the first two
    // may change hands.
    Seat(false, 2);
    Replicated(5001, RemotePeer(0));  // the old host's
    KyEntity* asked = Replicated(5002, RemotePeer(1));
    Replicated(5003, RemotePeer(1));  // stays with its machine
    ASSERT_TRUE(m_replication->RequestAuthorityChange(asked->GetHandle()));
    Step();

    // The host leaves; this machine takes over.
    m_users.GetRemoteGameUser(0)->ResetPlatformBinding();
    // The host role is moved in the players, the network layer and the user list before the
    // session is notified, so that whatever reacts to the notification already finds this machine
    // as host.
    m_remotes[0]->m_host = false;
    m_local->m_host = true;
    m_net.m_hostPlayer = m_local;
    m_users.RecomputeHostFlag();
    m_session.NotifyNewHost(m_local);
    m_sent.clear();
    Step();
    const auto grants = SentOfType(Replication::kMsgChangeEntityAuthority);
    ASSERT_EQ(grants.size(), 2u);
    EXPECT_EQ(KyReplicationGet(grants[0], 8), 5002u) << "the pending request first";
    EXPECT_EQ(KyReplicationGet(grants[1], 8), 5001u) << "then every orphan";
    for (const auto& grant : grants)
        EXPECT_EQ(KyReplicationGet(grant, 12), 0u);
    EXPECT_EQ(m_log.Count("Taking control of 5001"), 1);
    // The new host's grants go through playback like those of a remote host, so a few steps must
    // pass before the states change.
    Step(10);
    EXPECT_EQ(KyEntityHandle::FromNetworkId(5001).Get()->GetAuthorityState(), kEntityAuthorityLocal);
    EXPECT_EQ(asked->GetAuthorityState(), kEntityAuthorityLocal);
    EXPECT_EQ(KyEntityHandle::FromNetworkId(5003).Get()->GetAuthorityState(), kEntityAuthorityRemote);
}

// A joining machine hears of the session's host while its own user still
// holds the index the host now has (from its local session): it is not the
// new host, and takes nothing over.
TEST_F(KyReplicationAuthorityTest, AJoinerWhoseUserHoldsTheHostsIndexIsNotTheNewHost)
{
    Seat(false);
    Replicated(5001, RemotePeer(0));
    // With both players on one index, comparing indices would take the remote host for the local
    // player. The notification has to be judged by the player it names.
    Host()->m_sessionUserIndex = m_local->m_sessionUserIndex;
    m_session.NotifyNewHost(Host());
    Step();
    EXPECT_EQ(m_log.Count("The local peer is the new host"), 0);
    EXPECT_EQ(m_log.Count("A remote peer is the new hosting"), 1);
    EXPECT_EQ(m_log.Count("notifychangepeer"), 0);
    EXPECT_TRUE(m_replication->GetOwnedEntities().empty());
}

TEST_F(KyReplicationAuthorityTest, GrantsAreTakenOnlyFromTheHost)
{
    Seat(false, 2);
    KyEntity* entity = Replicated(5001, RemotePeer(1));
    // The sender is the entity's current owner, and even it may not give the entity away. Frame 0
    // is already due, so waiting for playback cannot explain why nothing changes in the ten steps
    // that follow.
    Receive(m_remotes[1], KyReplicationAuthorityGrant(0, 5001, 0));
    Step(10);
    EXPECT_EQ(entity->GetAuthorityState(), kEntityAuthorityRemote);
    EXPECT_EQ(m_replication->GetIncomingAuthorityChangeCount(), 0u);
    // A grant claiming a frame far beyond playback would sit in the list for good.
    Receive(Host(), KyReplicationAuthorityGrant(m_replication->GetPlaybackFrame() + 100000, 5001, 0));
    // No step runs between receiving and this check, so the far frame is refused on arrival and
    // not dropped by a later update.
    EXPECT_EQ(m_replication->GetIncomingAuthorityChangeCount(), 0u);
}

// Records go with their entities from anywhere in the list: the rest keep
// their order, and each is still found by its network id (the entity's own
// record, not its neighbour's).
TEST_F(KyReplicationAuthorityTest, RecordsGoFromAnyPlaceAndTheRestAreFoundByTheirIds)
{
    Seat(true);
    std::vector<int32_t> ids = {5001, 5002, 5003, 5004, 5005, 5006, 5007};
    std::map<int32_t, KyEntity*> entities;
    // Even ids belong to this machine and odd ones to the other, so the removals below mix owned
    // and remote records.
    for (int32_t id : ids)
        entities[id] = Replicated(id, id % 2 == 0 ? LocalPeer() : RemotePeer(), kCreationEnemyCharacter);
    // The middle, the last, the first, two neighbours, then the one left.
    for (int32_t gone : {5004, 5007, 5001, 5002, 5003, 5005, 5006})
    {
        SCOPED_TRACE(testing::Message() << "after " << gone << " went");
        entities[gone]->Destroy();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        // The expected list is shortened in step with the records and keeps its order: once 5004
        // is gone it reads 5001, 5002, 5003, 5005, 5006, 5007.
        ids.erase(std::find(ids.begin(), ids.end(), gone));
        EXPECT_EQ(m_replication->FindEntityData(gone), nullptr);
        std::vector<int32_t> order;
        for (const KyGameSessionReplicationManager::Entry& entry : m_replication->GetEntries())
            order.push_back(entry.networkId);
        EXPECT_EQ(order, ids);
        for (int32_t id : ids)
        {
            // Removing a record moves those behind it. When 5004 goes, 5005 shifts from position 4
            // to 3 and 5006 takes position 4, so a lookup through a stale position would return
            // the neighbour. Comparing both the id and the entity behind the handle catches that.
            const KyGameSessionReplicationManager::Entry* entry = m_replication->FindEntityData(id);
            ASSERT_NE(entry, nullptr) << id;
            EXPECT_EQ(entry->networkId, id);
            EXPECT_EQ(entry->handle.Get(), entities[id]);
        }
    }
    EXPECT_TRUE(m_replication->GetEntries().empty());
}
