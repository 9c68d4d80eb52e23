#pragma once

#include "net/KyNetBase.h"

class PlatformOnlineP2P;

// The network system on the online platform: creates the session on demand,
// reads the local user id, reports the connection level and parses the
// "+connect_lobby" command line.
class PlatformKyNet : public KyNetBase
{
public:
    // With a null networking the platform's current one is used.
    static int32_t Create(IKyNetCallbacks* callbacks, const KyNetConfig& config, IKyNet*& out,
                          PlatformOnlineP2P* networking = nullptr);

    PlatformKyNet(IKyNetCallbacks* callbacks, const KyNetConfig& config, PlatformOnlineP2P* networking);
    ~PlatformKyNet() override;

    void Destroy() override { delete this; }
    void SetSessionType(uint32_t type) override;
    int32_t CreateSessionSearch(int32_t userIndex, uint32_t value, bool searchFlag, IKyNetSessionProps* requested,
                                IKyNetSessionSearch*& outSearch) override;
    bool IsVoiceRestricted() override { return false; }
    void EndVoice() override;
    bool IsNotBanned() override { return true; }
    void Update(float dt) override;
    int32_t HostSession(int32_t userIndex, uint32_t online, IKyNetSessionProps* requested) override;
    bool GetInviteInfoFromCommandLine(KyNetInviteInfo& out, uint64_t userId, const char* commandLine) override;
    int32_t JoinSessionFromSearchResults(const KyNetJoinRequestRecord& record, IKyNetSessionSearch* search) override;
    int32_t JoinSessionWithJoinCodeData(const KyNetJoinRequestRecord& record, uint32_t value) override;
    int32_t JoinGameFromInviteInfo(int32_t userIndex, const KyNetInviteInfo& invite) override;

    int32_t DetermineSignIn();
    // Lobby id and the "+connect_lobby" / "-in_game_invite" flag of a text.
    static void ParseConnectString(const char* text, uint64_t& outLobbyId, bool& outInGame);
    uint64_t GetLocalId() const { return m_localId; }

private:
    void EnsureSession();

    uint64_t m_localId = 0;
    uint32_t m_sessionType = KYNET_SESSIONTYPE_ONLINE;
    PlatformOnlineP2P* m_networking;

public:
    static constexpr uint32_t KYNET_SESSIONTYPE_ONLINE = 1;
};
