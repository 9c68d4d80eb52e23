#pragma once

#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "net/IKyNetGameInviteSessionData.h"

class PlatformOnlineLobbies;

// One invited lobby's data.
class PlatformKyNetGameInviteSessionData : public IKyNetGameInviteSessionData
{
public:
    void Clear() override;
    int32_t GetState() const override { return m_state; }
    int32_t GetCount() const override { return int32_t(m_pairs.size()); }
    bool GetKeyValue(int32_t index, char* outKey, char* outValue) const override;
    const char* GetName() const override { return m_name.CStr(); }
    uint32_t GetResult() const override { return m_result; }

private:
    friend class PlatformKyNetInviteSessionDataMgr;
    int32_t m_state = kStateFree;
    uint32_t m_result = 0;
    uint64_t m_lobbyId = 0;
    KyStringFixed<64> m_name;
    uint64_t m_userId = 0;
    bool m_released = false;
    std::vector<std::pair<KyStringFixed<64>, KyStringFixed<64>>> m_pairs;
};

// A fixed pool of 16 invite records: a query takes a free record and asks the
// lobby's owner for its data; the answer (a lobby data update, handed on by
// the network system) fills the record. Game thread only.
class PlatformKyNetInviteSessionDataMgr
{
public:
    static constexpr int32_t kRecordCount = 16;

    // Lobby data is asked of lobbies (the installed ones when null).
    explicit PlatformKyNetInviteSessionDataMgr(PlatformOnlineLobbies* lobbies = nullptr);

    // A waiting record for the lobby, or null (no lobbies, or all 16 in use).
    PlatformKyNetGameInviteSessionData* QuerySessionData(uint64_t lobbyId, uint64_t userId);
    // A record that is not waiting is freed at once; a waiting one when its
    // answer arrives.
    void ReleaseSessionData(IKyNetGameInviteSessionData* data);
    // Takes a lobby data update meant for a waiting record; false otherwise.
    bool OnLobbyDataUpdate(uint64_t lobbyId, uint64_t memberId, bool success);
    // Whether a free record still holds this lobby id (a lobby whose data
    // updates the session need not read).
    bool IsKnownLobby(uint64_t lobbyId) const;
    PlatformKyNetGameInviteSessionData& GetRecord(int32_t index) { return m_records[index]; }

private:
    PlatformOnlineLobbies* Lobbies() const;

    PlatformOnlineLobbies* m_lobbies;
    PlatformKyNetGameInviteSessionData m_records[kRecordCount];
    std::thread::id m_creatingThread;
};
