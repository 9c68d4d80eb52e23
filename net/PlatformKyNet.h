#pragma once

#include "net/KyNetBase.h"
#include "platform/online/PlatformOnlineLobbies.h"

class PlatformKyNetInviteSessionDataMgr;
class PlatformOnlineP2P;

// The network system on the online platform: creates the session on demand,
// reads the local user id, reports the connection level and parses the
// "+connect_lobby" command line; fetches the lobby data of invitations and
// turns the platform's join requests into invitations for the game. Until the
// first session exists it hears the lobbies itself (the session takes them
// over and hands on what is the system's).
class PlatformKyNet : public KyNetBase, public PlatformOnlineLobbyListener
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
    void SetAppId(uint32_t id) override;
    // outData: an IKyNetGameInviteSessionData** that receives the record.
    int32_t QueryInviteSessionProperties(const KyNetInviteInfo& invite, void* outData) override;
    int32_t ReleaseInviteSessionData(IKyNetGameInviteSessionData* data) override;
    PlatformKyNetInviteSessionDataMgr* GetInviteSessionDataMgr() const { return m_inviteMgr; }

    // Lobby data meant for an invitation's record; false when it is not.
    bool TakeInviteLobbyData(uint64_t lobbyId, uint64_t memberId, bool success);
    // The platform's join requests: an invitation into a lobby, and a
    // friend's connect string.
    void OnGameLobbyJoinRequested(uint64_t lobbyId, uint64_t inviter) override;
    void OnGameRichPresenceJoinRequested(uint64_t inviter, const char* connect) override;
    void OnLobbyDataUpdate(uint64_t lobbyId, uint64_t memberId, bool success) override;

    int32_t DetermineSignIn();
    // Lobby id and the "+connect_lobby" / "-in_game_invite" flag of a text.
    static void ParseConnectString(const char* text, uint64_t& outLobbyId, bool& outInGame);
    uint64_t GetLocalId() const { return m_localId; }

private:
    void EnsureSession();

    uint64_t m_localId = 0;
    uint32_t m_sessionType = KYNET_SESSIONTYPE_ONLINE;
    PlatformOnlineP2P* m_networking;
    PlatformKyNetInviteSessionDataMgr* m_inviteMgr = nullptr;
    bool m_ownsVoice = false;

public:
    static constexpr uint32_t KYNET_SESSIONTYPE_ONLINE = 1;
};
