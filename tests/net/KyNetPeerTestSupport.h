#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "KyNetTestSupport.h"
#include "engine/core/KyTimer.h"
#include "net/KyNetLog.h"
#include "net/KyNetPacket.h"
#include "net/KyNetPeer.h"
#include "net/KyNetSystemMsgs.h"
#include "net/KyNetTime.h"
#include "net/PlatformKyNetP2P.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineHub.h"

// A clock that stands still until a test moves it.
class KyNetFakeClock : public IKyClock
{
public:
    KyNetFakeClock() : m_now(KyTimer::GetClock()->NowSeconds()), m_previous(KyTimer::GetClock())
    {
        KyTimer::SetClock(this);
    }
    ~KyNetFakeClock() override { KyTimer::SetClock(m_previous == this ? nullptr : m_previous); }
    double NowSeconds() override { return m_now; }
    void SleepMs(uint32_t) override {}
    void Advance(double seconds) { m_now += seconds; }

private:
    double m_now;
    IKyClock* m_previous;
};

// Stands in for the network system: hands the messages of packets on as the
// network system does for acknowledgements, requests, pings, pongs and split
// parts, and records the game messages it is given.
class KyNetRecordingSink : public IKyNetPacketSink
{
public:
    struct Delivery
    {
        std::vector<uint8_t> data;
        bool reliable = false;
        uint8_t sender = 0;  // the message's sender byte
    };
    std::vector<Delivery> delivered;
    std::vector<std::vector<uint8_t>> systemMessages;  // every other system message, whole
    std::vector<std::pair<uint8_t, uint8_t>> systemSenders;  // (id, sender byte) of each of them
    std::vector<uint8_t> systemReceivers;                    // the receiver byte of each of them
    int timeouts = 0;

    // The sender byte of the last system message with this id (-1: none).
    int LastSystemSender(uint8_t id) const
    {
        for (auto it = systemSenders.rbegin(); it != systemSenders.rend(); ++it)
            if (it->first == id)
                return it->second;
        return -1;
    }

    // The last system message with this id, or an empty one.
    std::vector<uint8_t> LastSystem(uint8_t id) const
    {
        for (auto it = systemMessages.rbegin(); it != systemMessages.rend(); ++it)
            if (it->size() >= 4 && (*it)[3] == id)
                return *it;
        return {};
    }

    void ProcessPacketMsgs(KyNetPeer* peer, KyNetPacket* packet, bool earlyPass) override
    {
        for (uint32_t i = 0; i < packet->GetMessageCount(); ++i)
        {
            uint8_t *h, *s, *d;
            if (packet->GetMessage(i, &h, &s, &d) != 0)
                break;
            const uint32_t size = KyNetPacket::MsgSize(h);
            const bool reliable = (h[3] & kKyNetMsgFlagReliable) != 0;
            if (s)
            {
                KyNetPacket* whole = nullptr;
                if (!earlyPass && peer->AddSplitMsgPart(h, s, d, &whole))
                {
                    ProcessPacketMsgs(peer, whole, false);
                    peer->RemoveSplitMsg(KyNetBytes::GetU32(s + 4));
                }
                continue;
            }
            if (KyNetPacket::MsgCategory(h) == kKyNetCategorySystem && size >= 4)
            {
                const uint32_t id = d[3];
                if (id == kKyNetMsgPacketAck && size >= 8)
                    peer->OnRcvPacketAckMsg(KyNetBytes::GetU32(d + 4));
                else if (id == kKyNetMsgPacketReq && size >= 12)
                    peer->OnRcvPacketReqMsg(KyNetBytes::GetU32(d + 4), KyNetBytes::GetU32(d + 8));
                else if (id == kKyNetMsgPing && size >= 12 && !earlyPass)
                {
                    uint8_t pong[16];
                    KyNetSystemMsg::WritePong(pong, KyNetBytes::GetU32(d + 4),
                                              peer->HasFlag(KyNetPeer::kFlagPlayerAttached));
                    peer->AddOutgoingMsg(0, d[8] == 1, 0, 0, 0, pong, 16);
                }
                else if (id == kKyNetMsgPong && size >= 16)
                    peer->ProcessPongMsg(KyNetBytes::GetU32(d + 4), KyNetBytes::GetU32(d + 8), d[12]);
                else if (!earlyPass && id != kKyNetMsgPing)
                {
                    systemMessages.emplace_back(d, d + size);
                    systemSenders.emplace_back(uint8_t(id), KyNetPacket::MsgSender(h));
                    systemReceivers.push_back(KyNetPacket::MsgReceiver(h));
                }
                continue;
            }
            if (KyNetPacket::MsgCategory(h) != kKyNetCategoryGame)
                continue;
            if ((reliable && !earlyPass) || (!reliable && !packet->WasReadEarly()))
                delivered.push_back({std::vector<uint8_t>(d, d + size), reliable, KyNetPacket::MsgSender(h)});
        }
    }
    void OnPeerTimedOut(KyNetPeer*) override { ++timeouts; }
};

// One machine on a hub: its endpoint, its transport and its sink.
struct KyNetHubMachine
{
    KyNetHubMachine(PlatformOnlineHub& hub, uint32_t account)
        : id(PlatformOnline::MakeIndividualUserId(account)), endpoint(hub, id), transport(id, &sink, &endpoint)
    {
        transport.StartP2P();
    }
    // Makes a peer for the other machine that is ready to carry messages.
    KyNetPeer* Connect(KyNetHubMachine& other)
    {
        endpoint.AcceptP2PSessionWithUser(other.id);
        KyNetPeer* peer = transport.AddPeerByPeerId(other.id);
        peer->AddRemoteId(other.id);
        peer->SetFlag(KyNetPeer::kFlagPlayerAttached, true);
        return peer;
    }
    uint64_t id;
    KyNetRecordingSink sink;
    PlatformOnlineHubEndpoint endpoint;
    PlatformKyNetP2P transport;
};
