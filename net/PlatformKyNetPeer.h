#pragma once

#include "net/KyNetPeer.h"

// A peer keyed by the remote machine's 64-bit platform id.
class PlatformKyNetPeer : public KyNetPeer
{
public:
    PlatformKyNetPeer(KyNetP2PBase* transport, uint64_t id) : KyNetPeer(transport), m_id(id) {}
    void SetPeerId(uint64_t id) override { m_id = id; }
    void ClearPeerId() override { m_id = 0; }
    uint64_t GetPeerId() const override { return m_id; }

private:
    uint64_t m_id;
};
