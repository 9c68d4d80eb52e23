#include "net/PlatformKyNet.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KyAssert.h"
#include "engine/core/PlatformKyNetVoice.h"
#include "net/IKyNetCallbacks.h"
#include "net/KyNetLog.h"
#include "net/session/KyNetSessionTypes.h"
#include "net/steam/PlatformKyNetSession.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineP2P.h"

int32_t PlatformKyNet::Create(IKyNetCallbacks* callbacks, const KyNetConfig& config, IKyNet*& out,
                              PlatformOnlineP2P* networking)
{
    out = new PlatformKyNet(callbacks, config, networking);
    return 0;
}

PlatformKyNet::PlatformKyNet(IKyNetCallbacks* callbacks, const KyNetConfig& config, PlatformOnlineP2P* networking)
    : KyNetBase(callbacks, config), m_networking(networking)
{
    DetermineSignIn();
    m_flags |= 1;
}

PlatformKyNet::~PlatformKyNet()
{
    if (m_session)
        m_session->Release();
    m_session = nullptr;
}

int32_t PlatformKyNet::DetermineSignIn()
{
    PlatformOnlineP2P* networking = m_networking ? m_networking : PlatformOnline::GetNetworking();
    m_localId = networking ? networking->GetLocalUserId() : PlatformOnline::GetLocalUserId();
    if (m_localId == 0)
        for (int i = 0; i < 10; ++i)
            KYNET_LOG(kLogError, "Need to be signed into steam for online to work");
    return 0;
}

void PlatformKyNet::SetSessionType(uint32_t type)
{
    m_sessionType = type;
    KyNetBase::SetSessionType(type);
}

void PlatformKyNet::EnsureSession()
{
    if (m_session)
    {
        m_session->SetSessionType(m_sessionType);
        return;
    }
    m_session = new PlatformKyNetSession(m_callbacks, m_config, m_sessionType, m_config.flags[3], m_roleMgr,
                                         m_localId, m_appId, this, m_networking);
}

int32_t PlatformKyNet::CreateSessionSearch(int32_t userIndex, uint32_t value, bool searchFlag,
                                           IKyNetSessionProps* requested, IKyNetSessionSearch*& outSearch)
{
    if (KyNetBase::CreateSessionSearch(userIndex, value, searchFlag, requested, outSearch) != 0)
        return 1;
    // Searching for sessions is not built yet.
    KYNET_LOG(kLogError, "Session search is not available");
    KyNetLastError::Set(KYNET_ERROR_SEARCH_FAILED);
    return 1;
}

int32_t PlatformKyNet::HostSession(int32_t userIndex, uint32_t online, IKyNetSessionProps* requested)
{
    if (KyNetBase::HostSession(userIndex, online, requested) != 0)
        return 1;
    m_sessionType = online;
    EnsureSession();
    return m_session->HostSession(userIndex, online, requested);
}

int32_t PlatformKyNet::JoinSessionFromSearchResults(const KyNetJoinRequestRecord& record, IKyNetSessionSearch* search)
{
    if (KyNetBase::JoinSessionFromSearchResults(record, search) != 0)
        return 1;
    if (m_session == nullptr)
    {
        KYNET_LOG(kLogError, "The session does not exist anymore!");
        return 1;
    }
    return m_session->JoinSessionFromSearchResults(record, search);
}

int32_t PlatformKyNet::JoinSessionWithJoinCodeData(const KyNetJoinRequestRecord& record, uint32_t value)
{
    if (m_sessionType == KYNET_SESSIONTYPE_LOCAL)
    {
        KYNET_LOG(kLogError, "Cannot join sessions using KYNET_SESSIONTYPE_LOCAL");
        KyNetLastError::Set(KYNET_ERROR_FAILED_TO_JOIN_ROOM);
        return 1;
    }
    if (KyNetBase::JoinSessionWithJoinCodeData(record, value) != 0)
        return 1;
    EnsureSession();
    return m_session->JoinSessionWithJoinCodeData(record, value);
}

int32_t PlatformKyNet::JoinGameFromInviteInfo(int32_t userIndex, const KyNetInviteInfo& invite)
{
    if (m_sessionType == KYNET_SESSIONTYPE_LOCAL)
    {
        KYNET_LOG(kLogError, "Cannot join sessions using KYNET_SESSIONTYPE_LOCAL");
        KyNetLastError::Set(KYNET_ERROR_FAILED_TO_JOIN_ROOM);
        return 1;
    }
    if (KyNetBase::JoinGameFromInviteInfo(userIndex, invite) != 0)
        return 1;
    EnsureSession();
    return m_session->JoinGameFromInviteInfo(userIndex, invite);
}

void PlatformKyNet::Update(float dt)
{
    KY_ASSERT_GAME_THREAD();
    KyNetBase::Update(dt);
    const uint32_t level = PlatformOnline::IsLoggedOn() && m_localId != 0 ? 4 : 3;
    if (level != GetConnectionLevel())
    {
        if (m_callbacks)
            m_callbacks->NotifyConnectionLevelChange(level);
        SetConnectionLevel(level);
    }
}

void PlatformKyNet::ParseConnectString(const char* text, uint64_t& outLobbyId, bool& outInGame)
{
    outLobbyId = 0;
    outInGame = false;
    if (text == nullptr)
        return;
    std::string all(text);
    std::vector<std::string> tokens;
    size_t start = 0;
    while (start <= all.size())
    {
        const size_t blank = all.find(' ', start);
        const size_t end = blank == std::string::npos ? all.size() : blank;
        tokens.push_back(all.substr(start, end - start));
        if (blank == std::string::npos)
            break;
        start = blank + 1;
    }
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        if (tokens[i] == "+connect_lobby" && i + 1 < tokens.size())
        {
            char* end = nullptr;
            const unsigned long long value = std::strtoull(tokens[i + 1].c_str(), &end, 10);
            if (end && *end == '\0' && !tokens[i + 1].empty())
                outLobbyId = value;
            ++i;
        }
        else if (tokens[i] == "-in_game_invite")
            outInGame = true;
    }
}

bool PlatformKyNet::GetInviteInfoFromCommandLine(KyNetInviteInfo& out, uint64_t userId, const char* commandLine)
{
    if (commandLine == nullptr)
        return false;
    uint64_t lobby = 0;
    bool inGame = false;
    ParseConnectString(commandLine, lobby, inGame);
    if (lobby == 0)
        return false;
    out = KyNetInviteInfo();
    out.lobbyId = lobby;
    out.userId = userId;
    out.notInGame = inGame ? 0 : 1;
    return true;
}

void PlatformKyNet::EndVoice()
{
    if (PlatformKyNetVoice* voice = PlatformKyNetVoice::GetInstance())
        voice->RequestEndVoice();
}
