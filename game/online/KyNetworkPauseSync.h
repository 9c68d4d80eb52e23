#pragma once

#include <cstdint>
#include <vector>

class IKySessionPauseHost;
class KyGameUserBase;
class KyGameUserManagerBase;
struct KyNetPeerId;

// Lets every machine of an online session tell the others whether it is
// paused (game message 178, sent only when the local state changes), and lets
// the host decide from the reports whether the whole session is paused. While
// the session is paused the host does not wait for peers that never reported.
// Game thread only.
class KyNetworkPauseSync
{
public:
    static constexpr uint8_t kPauseMessageType = 178;
    static constexpr uint32_t kPauseMessageSize = 5;
    static constexpr uint32_t kSendToAll = 0;
    static constexpr uint32_t kSendReliableOncePerMachine = 3;

    // Registers for message 178 and the player notifications of the session.
    KyNetworkPauseSync(IKySessionPauseHost* session, KyGameUserManagerBase* users);
    ~KyNetworkPauseSync();
    KyNetworkPauseSync(const KyNetworkPauseSync&) = delete;
    KyNetworkPauseSync& operator=(const KyNetworkPauseSync&) = delete;

    // Once per game tick with this machine's paused state.
    void Tick(float dt, bool paused);

    bool OnPauseMessage(const uint8_t* message, uint32_t size, const KyNetPeerId* sender);
    void OnPlayerConnected(KyGameUserBase* user);
    void OnPlayerLeaving(KyGameUserBase* user);
    void OnNewHost(KyGameUserBase* user);

    struct PeerEntry
    {
        const KyNetPeerId* m_peer = nullptr;
        bool m_paused = false;
        uint32_t m_reports = 0;
    };
    const std::vector<PeerEntry>& GetPeers() const { return m_peers; }
    bool IsDirty() const { return m_dirty; }

    // The message as it goes on the wire: the 32-bit little-endian header
    // (type, local-delivery bit, size) and the paused byte.
    static void WriteMessage(uint8_t (&message)[kPauseMessageSize], bool paused);

private:
    PeerEntry* FindPeer(const KyNetPeerId* peer);

    static bool PauseMessageThunk(void* self, const uint8_t* message, uint32_t size, const KyNetPeerId* sender);
    static void PlayerConnectedThunk(void* self, KyGameUserBase* user);
    static void PlayerLeavingThunk(void* self, KyGameUserBase* user);
    static void NewHostThunk(void* self, KyGameUserBase* user);

    IKySessionPauseHost* m_sessionManager;
    KyGameUserManagerBase* m_userManager;
    bool m_localPaused = false;
    bool m_dirty = false;
    std::vector<PeerEntry> m_peers;
};
