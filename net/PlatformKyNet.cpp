/*
 * Ties the network system to the platform's lobbies, invitations, voice and the one session it
 * holds. Requests to host, search or join pass the base class first and are then forwarded to the
 * session, which EnsureSession makes on first need. While there is no session, Update lets this
 * object listen to the lobbies, so that join requests reach the game as invitations through the
 * callbacks. The connect string parser serves both rich presence joins and the command line.
 */
#include "net/PlatformKyNet.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KyAssert.h"
#include "engine/core/KySingleton.h"
#include "engine/core/PlatformKyNetVoice.h"
#include "engine/media/KyAudioManager.h"
#include "net/IKyNetCallbacks.h"
#include "net/IKyNetGameInviteSessionData.h"
#include "net/KyNetLog.h"
#include "net/PlatformKyNetInviteSessionDataMgr.h"
#include "net/session/KyNetSessionTypes.h"
#include "net/steam/PlatformKyNetSession.h"
#include "net/steam/PlatformKyNetSessionSearch.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineP2P.h"

namespace PlatformKyNetVoicePlayback
{
// Voice plays through the audio manager's voice-chat channels.
uint32_t Create() { return KySingleton<KyAudioManager>::GetInstance()->CreateVoiceChatChannel(); }
void Add(uint32_t channel, const uint8_t* bytes, uint32_t count)
{
    KySingleton<KyAudioManager>::GetInstance()->AddVoiceChatData(channel, bytes, count);
}
void Destroy(uint32_t channel)
{
    // Unlike Create and Add, this does nothing when the audio manager does not exist, so a channel
    // can be given up without bringing the manager into being.
    if (KySingleton<KyAudioManager>::HasInstance())
        KySingleton<KyAudioManager>::GetInstance()->DestroyVoiceChatChannel(channel);
}
void SetResetCallback(void (*callback)())
{
    if (KySingleton<KyAudioManager>::HasInstance())
        KySingleton<KyAudioManager>::GetInstance()->SetVoiceShutdownCallback(callback);
}
}  // namespace PlatformKyNetVoicePlayback

int32_t PlatformKyNet::Create(IKyNetCallbacks* callbacks, const KyNetConfig& config, IKyNet*& out,
                              PlatformOnlineP2P* networking)
{
    out = new PlatformKyNet(callbacks, config, networking);
    return 0;
}

PlatformKyNet::PlatformKyNet(IKyNetCallbacks* callbacks, const KyNetConfig& config, PlatformOnlineP2P* networking)
    : KyNetBase(callbacks, config), m_networking(networking)
{
    // Sets m_localId, which the invitations and the session made later take as the local user.
    DetermineSignIn();
    m_flags |= 1;
    m_inviteMgr = new PlatformKyNetInviteSessionDataMgr();
    // The process's voice system lives with the network system.
    if (PlatformKyNetVoice::GetInstance() == nullptr)
    {
        // Remembering who made the voice system matters at the end: the destructor destroys it
        // only when this object created it, and leaves one that was already there alone.
        PlatformKyNetVoice::CreateInstance();
        m_ownsVoice = true;
    }
    PlatformKyNetVoice::Playback playback;
    playback.create = &PlatformKyNetVoicePlayback::Create;
    playback.add = &PlatformKyNetVoicePlayback::Add;
    playback.destroy = &PlatformKyNetVoicePlayback::Destroy;
    playback.setResetCallback = &PlatformKyNetVoicePlayback::SetResetCallback;
    PlatformKyNetVoice::SetPlayback(playback);
}

PlatformKyNet::~PlatformKyNet()
{
    // The session was given a pointer to this object when it was made, so it is released while the
    // invite manager and the voice system still stand.
    if (m_session)
        m_session->Release();
    m_session = nullptr;
    PlatformOnlineLobbies* lobbies = PlatformOnlineLobbies::GetInstalled();
    // Another listener may have taken over since, and its registration must stay. If this object
    // is still the listener it has to go, or the lobbies would keep a pointer to a destroyed
    // object.
    if (lobbies && lobbies->GetListener() == this)
        lobbies->SetListener(nullptr);
    delete m_inviteMgr;
    m_inviteMgr = nullptr;
    if (m_ownsVoice)
        PlatformKyNetVoice::DestroyInstance();
    // Comes after DestroyInstance, so the playback functions are still set while the voice system
    // shuts down. It happens even when the voice system belongs to someone else.
    PlatformKyNetVoice::SetPlayback(PlatformKyNetVoice::Playback());
}

void PlatformKyNet::SetAppId(uint32_t id)
{
    KyNetBase::SetAppId(id);
    if (PlatformOnlineLobbies* lobbies = PlatformOnlineLobbies::GetInstalled())
        lobbies->SetAppId(id);
}

int32_t PlatformKyNet::QueryInviteSessionProperties(const KyNetInviteInfo& invite, void* outData)
{
    // The untyped outData is really the address of an interface pointer. It is cleared before
    // anything can fail, so the caller finds null after an error and not an old value.
    IKyNetGameInviteSessionData** out = static_cast<IKyNetGameInviteSessionData**>(outData);
    if (out)
        *out = nullptr;
    if (m_inviteMgr == nullptr)
    {
        KYNET_LOG(kLogError, "invite session data mgr does not exist");
        return 1;
    }
    IKyNetGameInviteSessionData* data = m_inviteMgr->QuerySessionData(invite.lobbyId, invite.userId);
    if (data == nullptr)
    {
        KYNET_LOG(kLogError, "Failed to allocate invite session data");
        return 1;
    }
    if (out)
        *out = data;
    return 0;
}

int32_t PlatformKyNet::ReleaseInviteSessionData(IKyNetGameInviteSessionData* data)
{
    if (m_inviteMgr == nullptr)
    {
        KYNET_LOG(kLogError, "invite session data mgr does not exist");
        return 1;
    }
    m_inviteMgr->ReleaseSessionData(data);
    return 0;
}

// Passes on the invite manager's answer, or false without a manager. OnLobbyDataUpdate goes
// through here too and ignores the answer.
bool PlatformKyNet::TakeInviteLobbyData(uint64_t lobbyId, uint64_t memberId, bool success)
{
    return m_inviteMgr != nullptr && m_inviteMgr->OnLobbyDataUpdate(lobbyId, memberId, success);
}

void PlatformKyNet::OnLobbyDataUpdate(uint64_t lobbyId, uint64_t memberId, bool success)
{
    TakeInviteLobbyData(lobbyId, memberId, success);
}

void PlatformKyNet::OnGameLobbyJoinRequested(uint64_t lobbyId, uint64_t)
{
    KyNetInviteInfo invite;
    invite.lobbyId = lobbyId;
    invite.userId = m_localId;
    invite.value0 = -1;
    invite.value1 = 1;
    // This request brings no connect string to read the flag from, so it is fixed at 1; the rich
    // presence request below takes it from its text.
    invite.notInGame = 1;
    if (m_callbacks)
        m_callbacks->NotifyInviteReceived(invite);
}

void PlatformKyNet::OnGameRichPresenceJoinRequested(uint64_t, const char* connect)
{
    if (connect == nullptr || connect[0] == '\0')
    {
        KYNET_LOG(kLogError, "Rich presence join request data is invalid");
        return;
    }
    uint64_t lobbyId = 0;
    bool inGame = false;
    // A string without a usable lobby number leaves lobbyId at 0, and the callback is still told;
    // the command line path answers false in that case.
    ParseConnectString(connect, lobbyId, inGame);
    KyNetInviteInfo invite;
    invite.lobbyId = lobbyId;
    invite.userId = m_localId;
    invite.value0 = -1;
    invite.value1 = 1;
    invite.notInGame = inGame ? 0 : 1;
    if (m_callbacks)
        m_callbacks->NotifyInviteReceived(invite);
}

int32_t PlatformKyNet::DetermineSignIn()
{
    // The networking object given to the constructor wins over the platform's own; with neither,
    // the id comes straight from PlatformOnline.
    PlatformOnlineP2P* networking = m_networking ? m_networking : PlatformOnline::GetNetworking();
    m_localId = networking ? networking->GetLocalUserId() : PlatformOnline::GetLocalUserId();
    // An id of 0 means nobody is signed in. That is only logged, ten times over, and the function
    // still answers 0; Update then holds the connection level at 3.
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

// Makes the session once; later calls only hand it the current type. m_sessionType must therefore
// be set before the call, as HostSession does.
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
    // When the base class refuses, the function ends before a session or a search object is made.
    // The host and join calls follow the same order.
    if (KyNetBase::CreateSessionSearch(userIndex, value, searchFlag, requested, outSearch) != 0)
        return 1;
    EnsureSession();
    // The value is the most results the caller can take.
    PlatformKyNetSessionSearch* search = new PlatformKyNetSessionSearch(int32_t(value));
    // Set before the session starts the search, so the caller has the object even when the session
    // answers with an error.
    outSearch = search;
    return m_session->CreateSessionSearch(userIndex, value, searchFlag, requested, search);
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
    // Joining a search result does not make a session: it relies on the one CreateSessionSearch
    // set up for the search.
    if (m_session == nullptr)
    {
        KYNET_LOG(kLogError, "The session does not exist anymore!");
        return 1;
    }
    // A found session is an online one: a machine that searched from its
    // local session joins it as an online session.
    SetSessionType(KYNET_SESSIONTYPE_ONLINE);
    return m_session->JoinSessionFromSearchResults(record, search);
}

int32_t PlatformKyNet::JoinSessionWithJoinCodeData(const KyNetJoinRequestRecord& record, uint32_t value)
{
    // Checked ahead of the base class, so a refused join leaves nothing behind but the last error.
    // JoinGameFromInviteInfo does the same.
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
    // Until a session hears the lobbies, the system does (invitations and
    // their lobby data arrive before any session exists).
    if (m_session == nullptr)
        if (PlatformOnlineLobbies* lobbies = PlatformOnlineLobbies::GetInstalled())
        {
            // Takes the listener's place only when it is free, and updates the lobbies only while
            // holding it, so another listener is neither replaced nor has its lobbies updated from
            // here. A place taken here is used in the same frame.
            if (lobbies->GetListener() == nullptr)
                lobbies->SetListener(this);
            if (lobbies->GetListener() == this)
                lobbies->Update(dt);
        }
    KyNetBase::Update(dt);
    if (PlatformKyNetVoice::GetInstance())
        PlatformKyNetVoice::RunFrame(dt);
    // Level 4 needs both a logged-on platform and a local id other than 0; a missing one gives 3.
    const uint32_t level = PlatformOnline::IsLoggedOn() && m_localId != 0 ? 4 : 3;
    if (level != GetConnectionLevel())
    {
        // Runs before the new level is stored, so GetConnectionLevel still gives the old one
        // inside the callback. Callers hear of changes only, not of every frame.
        if (m_callbacks)
            m_callbacks->NotifyConnectionLevelChange(level);
        SetConnectionLevel(level);
    }
}

// Reads the lobby number and the in-game flag from blank-separated options in any order.
// "+connect_lobby 123 -in_game_invite" gives 123 and true; null text, or text without these
// options, gives 0 and false.
void PlatformKyNet::ParseConnectString(const char* text, uint64_t& outLobbyId, bool& outInGame)
{
    outLobbyId = 0;
    outInGame = false;
    if (text == nullptr)
        return;
    std::string all(text);
    std::vector<std::string> tokens;
    size_t start = 0;
    // The comparison includes the end of the text, so a trailing blank yields one last empty
    // token. Empty tokens match neither option.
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
        // The option needs a token after it; as the last token it is ignored.
        if (tokens[i] == "+connect_lobby" && i + 1 < tokens.size())
        {
            char* end = nullptr;
            const unsigned long long value = std::strtoull(tokens[i + 1].c_str(), &end, 10);
            // The number must run to the end of its token: "12x" stops at the x and leaves the id
            // as it was. An empty token would pass the end check, hence the separate test.
            if (end && *end == '\0' && !tokens[i + 1].empty())
                outLobbyId = value;
            // Steps over the value, valid or not, so that it is not read as an option itself.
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
    // Lobby 0 stands for no invitation, and out is left untouched. On success it is reset first,
    // so fields not set below hold their defaults.
    if (lobby == 0)
        return false;
    out = KyNetInviteInfo();
    out.lobbyId = lobby;
    out.userId = userId;
    out.notInGame = inGame ? 0 : 1;
    return true;
}

// Only asks the voice system to end; the instance itself is destroyed in the destructor, if this
// object made it.
void PlatformKyNet::EndVoice()
{
    if (PlatformKyNetVoice* voice = PlatformKyNetVoice::GetInstance())
        voice->RequestEndVoice();
}
