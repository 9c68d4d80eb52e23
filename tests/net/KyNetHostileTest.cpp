// A host under attack on the in-process hub while a real client plays: three
// machines that joined and then lie (packets far ahead of a gap, split parts
// that never complete, acknowledgements of packets never sent, requests for
// made-up ids, sender 250, other machines' players, replays, garbage) and
// made-up machines that never joined (random bytes, lying sizes, pings, join
// requests naming others or themselves), four new ones every 1.5 seconds.
// The real client's reliable messages arrive in order both ways without a
// stall, the host keeps its heap within the peers' budgets and never runs out,
// and the session stays as it was.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "KyNetSessionTestSupport.h"

namespace
{
constexpr float kDt = 0.016f;
constexpr int kAttackFrames = 220;
constexpr uint8_t kTagHost = 0xA1;
constexpr uint8_t kTagClient = 0xC1;
constexpr uint8_t kTagLie = 0xEE;

struct Message
{
    uint8_t category = kKyNetCategorySystem;
    bool reliable = true;
    uint8_t sender = 0;
    uint32_t flags = kKyNetSendReliable;
    std::vector<uint8_t> data;
    const uint8_t* split = nullptr;  // total size and split id, for a split part
};

// The bytes of one packet holding the messages.
std::vector<uint8_t> PacketBytes(uint32_t id, const std::vector<Message>& messages)
{
    KyNetPacket* packet = KyNetPacket::Create(KyNetPacket::kMaxPacketSize);
    for (const Message& m : messages)
    {
        const uint32_t size = uint32_t(m.data.size());
        if (m.split)
            packet->WriteSplitMessage(m.category, m.reliable, m.sender, 0, m.flags, KyNetBytes::GetU32(m.split),
                                      KyNetBytes::GetU32(m.split + 4), m.data.data(), size);
        else
            packet->WriteMessage(m.category, m.reliable, m.sender, 0, m.flags, m.data.data(), size);
    }
    packet->PrepareForSend(id, true);
    std::vector<uint8_t> bytes(packet->GetBytes(), packet->GetBytes() + packet->GetSize());
    KyNetPacket::Destroy(packet);
    return bytes;
}

std::vector<uint8_t> SystemMsg(uint8_t id)
{
    std::vector<uint8_t> msg(KyNetSystemMsg::GetSize(id));
    KyNetSystemMsg::Init(msg.data(), id);
    return msg;
}

// A machine that joined and then speaks raw packets, numbered on from where
// its own transport stopped.
struct Hostile
{
    std::unique_ptr<KyNetHubMachine> machine;
    uint32_t nextId = 0;
    std::vector<uint8_t> lastPacket;
    void Send(uint64_t host, const std::vector<uint8_t>& bytes)
    {
        machine->endpoint.SendP2PPacket(host, bytes.data(), uint32_t(bytes.size()));
    }
    void SendNext(uint64_t host, const std::vector<Message>& messages)
    {
        lastPacket = PacketBytes(nextId, messages);
        nextId += 2;
        Send(host, lastPacket);
    }
};

struct HostileTest : ::testing::Test
{
    KyNetFakeClock clock;
    KyNetSessionFixture f;
    std::mt19937 random{1234};
    KyNetHubMachine client{f.hub, 2};
    KyNetPeer* clientToHost = nullptr;
    std::vector<Hostile> hostiles;
    std::vector<std::unique_ptr<PlatformOnlineHubEndpoint>> strangers;
    uint32_t nextStranger = 1000;
    uint32_t runningSplit = 0, runningOffset = 0;

    // Sent and arrival frames of the real traffic, by sequence number.
    std::vector<int> clientSent, clientArrived, hostSent, hostArrived;
    size_t clientSeen = 0, hostSeen = 0;
    int frame = 0;
    int outOfOrder = 0;

    // Random bytes: a slice of a pool made once.
    std::vector<uint8_t> pool = std::vector<uint8_t>(1 << 16);
    std::vector<uint8_t> RandomBytes(size_t size)
    {
        if (pool[0] == 0 && pool[1] == 0)
            for (uint8_t& b : pool)
                b = uint8_t(random() | 1);
        const size_t at = random() % (pool.size() - size);
        return std::vector<uint8_t>(pool.begin() + long(at), pool.begin() + long(at + size));
    }

    void Frame()
    {
        clock.Advance(kDt);
        f.net->Update(kDt);
        client.transport.Update(kDt);
        ++frame;
        Collect();
    }

    // Notes what arrived of the real traffic, checking its order.
    void Collect()
    {
        IKyNetPlayer* clientPlayer = f.Session()->GetPlayerBySessionIndex(2);
        for (; clientSeen < f.callbacks.data.size(); ++clientSeen)
        {
            const std::vector<uint8_t>& d = f.callbacks.data[clientSeen];
            if (f.callbacks.dataSenders[clientSeen] != clientPlayer || d.size() != 4 || d[0] != kTagClient)
                continue;
            const size_t seq = size_t(d[1] | (d[2] << 8));
            outOfOrder += seq != clientArrived.size() ? 1 : 0;
            clientArrived.push_back(frame);
        }
        for (; hostSeen < client.sink.delivered.size(); ++hostSeen)
        {
            const std::vector<uint8_t>& d = client.sink.delivered[hostSeen].data;
            if (d.size() != 4 || d[0] != kTagHost || client.sink.delivered[hostSeen].sender != 1)
                continue;
            const size_t seq = size_t(d[1] | (d[2] << 8));
            outOfOrder += seq != hostArrived.size() ? 1 : 0;
            hostArrived.push_back(frame);
        }
    }

    // One reliable message each way.
    void RealTraffic()
    {
        const uint16_t seq = uint16_t(clientSent.size());
        const uint8_t fromClient[4] = {kTagClient, uint8_t(seq), uint8_t(seq >> 8), 0};
        clientToHost->AddOutgoingMsg(kKyNetCategoryGame, true, 2, 0, kKyNetSendReliable, fromClient, 4);
        clientSent.push_back(frame);
        const uint8_t fromHost[4] = {kTagHost, uint8_t(seq), uint8_t(seq >> 8), 0};
        f.net->GetPlayer(0)->SendData(nullptr, fromHost, 4, kKyNetSendReliable);
        hostSent.push_back(frame);
    }

    // Reliable packets ahead of a gap that never closes, ids beyond the
    // window, garbage and lying sizes.
    void FloodAhead(Hostile& h)
    {
        for (int i = 0; i < 4; ++i)
        {
            Message m;
            m.category = kKyNetCategoryGame;
            m.sender = 3;
            m.data = RandomBytes(1100);
            h.Send(f.localId, PacketBytes(h.nextId + 2 + 2 * uint32_t(random() % 500), {m}));
        }
        h.Send(f.localId, PacketBytes(h.nextId + 4000 + uint32_t(random() % 100000) * 2, {}));
        std::vector<uint8_t> lying = PacketBytes(h.nextId + 2, {});
        KyNetBytes::PutU32(lying.data() + 4, 60000);
        h.Send(f.localId, lying);
        h.Send(f.localId, RandomBytes(1 + random() % 1200));
    }

    // Split messages that never complete: parts of the largest message up to
    // its last one, new ones declaring a megabyte, and parts that lie.
    void SplitParts(Hostile& h)
    {
        uint8_t split[8];
        Message m;
        m.category = kKyNetCategoryGame;
        m.sender = 4;
        m.split = split;
        m.data = RandomBytes(1000);
        for (int i = 0; i < 2; ++i)
        {
            if (runningOffset + 2000 > KyNetPeer::kMaxReassembledSize)
            {
                ++runningSplit;
                runningOffset = 0;
            }
            KyNetBytes::PutU32(split, KyNetPeer::kMaxReassembledSize);
            KyNetBytes::PutU32(split + 4, runningSplit);
            h.SendNext(f.localId, {m});
            runningOffset += 1000;
        }
        KyNetBytes::PutU32(split, 1024 * 1024);
        KyNetBytes::PutU32(split + 4, 1000000 + uint32_t(random() % 1000));
        h.SendNext(f.localId, {m});
        KyNetBytes::PutU32(split, 500);  // a part larger than its message
        h.SendNext(f.localId, {m});
    }

    // Acknowledgements and requests for packets never sent, sender 250, other
    // machines' players, host-only messages, join requests naming others,
    // random system messages and replays.
    void Lies(Hostile& h)
    {
        std::vector<Message> lies;
        Message ack;
        ack.data = SystemMsg(kKyNetMsgPacketAck);
        KyNetBytes::PutU32(ack.data.data() + 4, 1000000 + uint32_t(random() % 1000));
        lies.push_back(ack);
        Message req;
        req.data = SystemMsg(kKyNetMsgPacketReq);
        KyNetBytes::PutU32(req.data.data() + 4, 2);
        KyNetBytes::PutU32(req.data.data() + 8, 2 + 2 * uint32_t(random() % 50));
        lies.push_back(req);
        KyNetBytes::PutU32(req.data.data() + 4, 900000);
        lies.push_back(req);
        Message ready;
        ready.sender = kKyNetSystemUserIndex;
        ready.data = SystemMsg(kKyNetMsgPlayerReady);
        ready.data[5] = 1;
        lies.push_back(ready);
        Message relay;
        relay.category = kKyNetCategoryGame;
        relay.sender = kKyNetSystemUserIndex;
        relay.flags = kKyNetSendReliable | kKyNetSendViaHost;
        relay.data = {kTagLie, 0, 0, 0};
        lies.push_back(relay);
        Message asClient = relay;
        asClient.sender = 2;
        lies.push_back(asClient);
        Message leaving;
        leaving.data = SystemMsg(kKyNetMsgPlayerLeaving);
        KyNetBytes::PutU64(leaving.data.data() + 4, client.id);
        leaving.data[12] = 2;
        lies.push_back(leaving);
        Message state;
        state.data = SystemMsg(kKyNetMsgStateChange);
        state.data[4] = KYNET_STATE_SESSION_IDLE;
        state.data[5] = 1;
        lies.push_back(state);
        Message join;
        join.data = KyNetSessionFixture::JoinRequest(f.Session()->GetRoomId(), client, 9);
        lies.push_back(join);
        Message other;
        const uint8_t id = uint8_t(20 + random() % 30);
        other.data = RandomBytes(KyNetSystemMsg::GetSize(id));
        KyNetBytes::PutU32(other.data.data(), KyNetSystemMsg::MakeHeader(id, uint32_t(other.data.size())));
        lies.push_back(other);
        const std::vector<uint8_t> replay = h.lastPacket;
        h.SendNext(f.localId, lies);
        if (!replay.empty())
            h.Send(f.localId, replay);
    }

    // Machines that never joined (four new ones every 94 frames, or the same ones on).
    void Strangers(bool newcomers = true)
    {
        if (strangers.empty() || (newcomers && frame % 94 == 0))
            for (int i = 0; i < 4; ++i)
                strangers.push_back(std::make_unique<PlatformOnlineHubEndpoint>(
                    f.hub, PlatformOnline::MakeIndividualUserId(nextStranger++)));
        const uint64_t room = f.Session()->GetRoomId();
        for (auto& s : strangers)
        {
            const uint64_t id = s->GetLocalUserId();
            auto send = [&](const std::vector<uint8_t>& bytes) {
                s->SendP2PPacket(f.localId, bytes.data(), uint32_t(bytes.size()));
            };
            send(RandomBytes(1 + random() % 1200));
            std::vector<uint8_t> lying = PacketBytes(2, {});
            KyNetBytes::PutU32(lying.data() + 8, 0x100000);
            send(lying);
            Message ping;
            ping.data = SystemMsg(kKyNetMsgPing);
            Message naming;
            naming.data = KyNetSessionFixture::JoinRequest(room, client, 1);  // the client's user
            Message own;
            own.data = KyNetSessionFixture::JoinRequest(room, client, 1);
            KyNetBytes::PutU64(own.data.data() + 12 + 8, id);
            KyNetBytes::PutU64(own.data.data() + 12 + 16, id);
            Message game;
            game.category = kKyNetCategoryGame;
            game.sender = kKyNetSystemUserIndex;
            game.data = RandomBytes(900);
            send(PacketBytes(2 + 2 * uint32_t(random() % 8), {ping, naming, game}));
            Message full;
            full.category = kKyNetCategoryGame;
            full.data = RandomBytes(1150);
            send(PacketBytes(4 + 2 * uint32_t(random() % 500), {full}));
            if (random() % 8 == 0)
                send(PacketBytes(2, {own}));
        }
    }

    uint32_t HighestHeld()
    {
        uint32_t highest = 0;
        for (KyNetPeer* peer : f.Session()->GetTransport()->GetPeers())
        {
            EXPECT_LE(peer->GetHeldBytes(), KyNetPeer::kReceiveBudget + KyNetPeer::kReceiveAllowance);
            EXPECT_LE(peer->GetReassemblyBytes(), KyNetPeer::kReassemblyBudget);
            EXPECT_LE(peer->GetUnacknowledgedBytes(), KyNetPeer::kUnacknowledgedBudget + 2048);
            EXPECT_LT(peer->GetLastAcknowledgedId(), peer->GetNextReliableId());  // no lie believed
            highest = std::max(highest, peer->GetHeldBytes() + peer->GetReassemblyBytes());
        }
        return highest;
    }
};
}  // namespace

TEST_F(HostileTest, RealClientPlaysOnWhileMachinesAttackTheHost)
{
    f.Host(6);
    clientToHost = f.Contact(client);
    ASSERT_EQ(f.Join(client, clientToHost), 2);
    for (uint32_t account = 3; account <= 5; ++account)
    {
        Hostile h;
        h.machine = std::make_unique<KyNetHubMachine>(f.hub, account);
        KyNetPeer* toHost = f.Contact(*h.machine);
        ASSERT_EQ(f.Join(*h.machine, toHost), uint8_t(account));
        h.nextId = toHost->GetNextReliableId();
        hostiles.push_back(std::move(h));
    }
    ASSERT_EQ(f.net->GetPlayerCount(), 5);
    f.log.Clear();


    uint32_t highestHeld = 0;
    for (int i = 0; i < kAttackFrames; ++i)
    {
        RealTraffic();
        FloodAhead(hostiles[0]);
        SplitParts(hostiles[1]);
        Lies(hostiles[2]);
        Strangers();
        Frame();
        if (i % 50 == 0)
            highestHeld = std::max(highestHeld, HighestHeld());
    }
    for (int i = 0; i < 30; ++i)
        Frame();

    // Every real message arrived, in order, within a few frames.
    EXPECT_EQ(outOfOrder, 0);
    ASSERT_EQ(clientArrived.size(), clientSent.size());
    ASSERT_EQ(hostArrived.size(), hostSent.size());
    int worst = 0;
    for (size_t i = 0; i < clientSent.size(); ++i)
        worst = std::max({worst, clientArrived[i] - clientSent[i], hostArrived[i] - hostSent[i]});
    EXPECT_LE(worst, 4);

    // The heap held what the budgets allow and never ran out.
    EXPECT_GT(highestHeld, KyNetPeer::kReceiveBudget / 2);  // the attacks did reach the host
    EXPECT_LT(KyNetMemoryPool::GetPeakUsedBytes(), uint32_t(KyNetMemoryPool::kSize - KyNetMemoryPool::kSessionReserve));
    EXPECT_EQ(f.log.Count("OUT OF MEMORY"), 0);
    // Machines outside the room got no peer-to-peer session, and none is
    // left holding heap beyond the few that asked to join for themselves.
    EXPECT_GT(f.log.Count("Refusing a peer-to-peer session from a machine outside the session's rooms"), 10);
    EXPECT_LE(f.Session()->CountJoiningMachines(), KyNetSessionBase::kMaxJoiningMachines);

    // The session is as it was: the same host, the client in it, nobody
    // spoke for the host's or the client's player.
    EXPECT_TRUE(f.net->IsHost());
    EXPECT_EQ(f.net->GetState(), uint32_t(KYNET_STATE_SESSION_LOBBY));
    IKyNetPlayer* clientPlayer = f.Session()->GetPlayerBySessionIndex(2);
    ASSERT_NE(clientPlayer, nullptr);
    EXPECT_EQ(clientPlayer->GetOnlineId(), client.id);
    EXPECT_FALSE(f.net->GetPlayer(0)->IsReady());
    EXPECT_EQ(client.sink.timeouts, 0);
    // What the host passes on arrives under the liar's own index.
    int relayed = 0;
    for (const auto& d : client.sink.delivered)
        if (d.data.size() == 4 && d.data[0] == kTagLie)
        {
            ++relayed;
            EXPECT_EQ(d.sender, 5);
        }
    EXPECT_GT(relayed, 0);
    for (size_t i = 0; i < f.callbacks.data.size(); ++i)
    {
        const std::vector<uint8_t>& d = f.callbacks.data[i];
        if (d.size() == 4 && (d[0] == kTagClient || d[0] == kTagLie))
        {
            EXPECT_EQ(f.callbacks.dataSenders[i],
                      d[0] == kTagClient ? clientPlayer : f.Session()->GetPlayerBySessionIndex(5));
        }
    }
    EXPECT_LE(f.Session()->GetTransport()->GetPeers().size(), 4u + KyNetSessionBase::kMaxJoiningMachines);
}

// A liar that keeps at it and machines outside the room that keep asking, for
// half a minute: the host's log holds the first of each refusal at once and
// then one line per machine and refusal every ten seconds with its count, a
// few lines a second in all, while the real client plays on.
TEST_F(HostileTest, RefusalsAreLoggedOncePerMachineAndIntervalWithTheirCount)
{
    f.Host(6);
    clientToHost = f.Contact(client);
    ASSERT_EQ(f.Join(client, clientToHost), 2);
    Hostile liar;
    liar.machine = std::make_unique<KyNetHubMachine>(f.hub, 3);
    KyNetPeer* toHost = f.Contact(*liar.machine);
    ASSERT_EQ(f.Join(*liar.machine, toHost), 3);
    liar.nextId = toHost->GetNextReliableId();
    f.log.Clear();

    constexpr float kSeconds = 35.0f;
    const int frames = int(kSeconds / kDt);
    for (int i = 0; i < frames; ++i)
    {
        RealTraffic();
        Lies(liar);
        Strangers(false);
        Frame();
    }
    for (int i = 0; i < 30; ++i)
        Frame();

    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(clientArrived.size(), clientSent.size());
    int lines = 0;
    int summaries = 0;
    for (const std::string& line : f.log.Lines())
    {
        const bool warningOrError = line.rfind("1 ", 0) == 0 || line.rfind("2 ", 0) == 0;
        lines += warningOrError ? 1 : 0;
        summaries += warningOrError && line.find("more like it from machine") != std::string::npos ? 1 : 0;
    }
    EXPECT_LE(lines, int(kSeconds * 4.0f)) << ::testing::PrintToString(f.log.Lines());
    EXPECT_GT(summaries, 0);
    // Every refusal of the liar's was counted, about 60 a second of each kind.
    EXPECT_GT(KyNetDatagramLog::GetHeldBack(liar.machine->id), uint32_t(frames));
    EXPECT_EQ(f.log.Count("Ignoring a state change from a peer that is not the host (and "), 3);
    // The host stays host and the client in; the liar, which never answered,
    // was let go.
    EXPECT_TRUE(f.net->IsHost());
    IKyNetPlayer* clientPlayer = f.Session()->GetPlayerBySessionIndex(2);
    ASSERT_NE(clientPlayer, nullptr);
    EXPECT_EQ(clientPlayer->GetOnlineId(), client.id);
}
