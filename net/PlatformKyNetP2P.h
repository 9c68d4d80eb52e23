#pragma once

#include <vector>

#include "net/KyNetP2PBase.h"

class PlatformOnlineP2P;

// The transport over the online platform's peer-to-peer packets (channel 0,
// unreliable). Polls the platform once per frame from the update.
class PlatformKyNetP2P : public KyNetP2PBase
{
public:
    // With a null networking the platform's current one is used.
    PlatformKyNetP2P(uint64_t localId, IKyNetPacketSink* sink, PlatformOnlineP2P* networking = nullptr);
    ~PlatformKyNetP2P() override;

    int32_t DoSignalActivateByPeerId(uint64_t peerId, uint64_t remoteId) override;
    int32_t DoSignalDeactivateByPeerId(uint64_t peerId) override;
    void ClosePeerSessions(bool all) override;
    void CheckForMessages() override;
    int32_t StartReceiving() override { return 0; }
    int32_t StopReceiving() override { return 0; }
    int32_t SendP2PInternal(KyNetPeer* peer, const KyNetPacket& packet) override;
    int32_t SendP2PToMachine(uint64_t machineId, const KyNetPacket& packet) override;

    PlatformOnlineP2P* GetNetworking() const;

protected:
    void OnStrangerDropped(uint64_t machineId) override;

private:
    PlatformOnlineP2P* m_networking;
    // Machines without a peer heard during this poll: their platform sessions
    // close once the poll is done, so that they hold nothing here.
    std::vector<uint64_t> m_strangers;
};
