#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/flow/KyGameManager.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "tests/game/online/KyOnlineTestFakes.h"

// The network system of the local session that the running game plays in:
// hosting takes no time, every local player added joins at once, with session
// indices 0, 1, ... in the order they were added, and what the players send
// comes back to this machine at the next update.
class KyLocalSessionNet : public KyFakeNet
{
public:
    void Update(float) override
    {
        std::vector<Loopback> due;
        due.swap(m_loopback);
        for (const Loopback& message : due)
            KyGameManager::GetInstance()->GetSessionManager()->NotifyDataReceived(
                message.from, message.to, message.bytes.data(), uint32_t(message.bytes.size()));
    }
    int32_t HostSession(int32_t, uint32_t, IKyNetSessionProps*) override { return 0; }
    int32_t AddLocalPlayerByUserIndex(int32_t slot, uint32_t) override
    {
        auto player = std::make_unique<KyFakeNetPlayer>(&m_sent, 1, true, m_players.empty(), "local");
        player->m_localUserIndex = slot;
        player->m_sessionUserIndex = uint8_t(m_players.size() + 1);
        KyFakeNetPlayer* from = player.get();
        player->m_onSend = [this, from](IKyNetPlayer* to, const uint8_t* bytes, uint32_t size) {
            // What goes to another machine's player stays in m_sent.
            if (to != nullptr && !to->IsLocal())
                return;
            m_loopback.push_back({from, to != nullptr ? to : from, std::vector<uint8_t>(bytes, bytes + size)});
        };
        if (m_players.empty())
            m_hostPlayer = player.get();
        m_players.push_back(std::move(player));
        KyGameManager::GetInstance()->GetSessionManager()->NotifyPlayerJoined(m_players.back().get());
        return 0;
    }
    // A player of another machine joins: it sends nothing, and what this
    // machine sends it is only recorded.
    KyFakeNetPlayer* AddRemotePlayer()
    {
        auto player = std::make_unique<KyFakeNetPlayer>(&m_sent, 2, false, false, "remote");
        player->m_localUserIndex = -1;
        player->m_sessionUserIndex = uint8_t(m_players.size() + 1);
        m_players.push_back(std::move(player));
        KyGameSessionManagerBase* session = KyGameManager::GetInstance()->GetSessionManager();
        session->NotifyPlayerJoined(m_players.back().get());
        session->NotifyPeerConnectedPlayer(m_players.back().get());
        return m_players.back().get();
    }
    // With m_leaveEndsSession, leaving the session for good (leave type 0,
    // the front end's) lets its players go as the network layer does: each
    // is told to the session manager (its user's binding is reset, a person
    // not kept is let go of); the players themselves stay alive for whoever
    // still points at them. Without it, and for other leaves, the players
    // stay.
    int32_t LeaveGame(uint32_t leaveType) override
    {
        if (!m_leaveEndsSession || leaveType != 0)
            return 1;
        std::vector<std::unique_ptr<KyFakeNetPlayer>> leaving;
        leaving.swap(m_players);
        m_hostPlayer = nullptr;
        m_loopback.clear();
        for (const auto& player : leaving)
            KyGameManager::GetInstance()->GetSessionManager()->NotifyPlayerLeaving(player.get());
        for (auto& player : leaving)
            m_leftPlayers.push_back(std::move(player));
        return 0;
    }
    int32_t GetPlayerCount() override { return int32_t(m_players.size()); }
    IKyNetPlayer* GetPlayer(int32_t index) override
    {
        return index >= 0 && index < GetPlayerCount() ? m_players[size_t(index)].get() : nullptr;
    }
    IKyNetPlayer* GetLocalPlayerByUserIndex(int32_t slot) override
    {
        for (const auto& player : m_players)
            if (player->m_localUserIndex == slot)
                return player.get();
        return nullptr;
    }

    struct Loopback
    {
        IKyNetPlayer* from;
        IKyNetPlayer* to;
        std::vector<uint8_t> bytes;
    };
    std::vector<KyFakeSend> m_sent;
    std::vector<Loopback> m_loopback;
    std::vector<std::unique_ptr<KyFakeNetPlayer>> m_players;
    std::vector<std::unique_ptr<KyFakeNetPlayer>> m_leftPlayers;
    bool m_leaveEndsSession = false;
};
