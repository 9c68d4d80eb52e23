// The game's session manager: construction, the game settings in the
// session's lobby data, the search filters, the data version id, override
// packages and the per-frame update.
#include "game/online/KyGameSessionManager.h"

#include "engine/core/KyEngineVerifyLoadData.h"
#include "engine/core/KyLog.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionManagerBase_local.h"
#include "game/online/KyGameSessionMatchMaking.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionSettings.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "net/IKyNet.h"
#include "net/session/IKyNetSessionProps.h"
#include "platform/online/PlatformOnlineLobbies.h"

namespace KyGameSessionManagerSettings
{
constexpr int32_t kCompareEqual = 1;
constexpr int32_t kCompareOther = 2;
// Mode 0 is the only game mode.
constexpr int32_t kGameModeCount = 1;

// A named integer property, 0 when the properties lack it: read into a value
// reset first, so that a missing key never shows the previous key's value.
int32_t ReadProp(const IKyNetSessionProps* props, const char* name, int32_t missing)
{
    int32_t value = 0;
    // A nonzero result means the key was not read. The caller chooses what then comes back: -1 for
    // the game mode, 0 for the other keys.
    if (props == nullptr || props->GetIntPropByName(name, value) != 0)
        return missing;
    return value;
}

// In-session values 1 and 2 are the two kinds of network session.
bool InNetworkSession(IKyNet* net)
{
    if (net == nullptr)
        return false;
    const uint32_t value = net->IsInSession();
    return value == 1 || value == 2;
}
}  // namespace KyGameSessionManagerSettings

KyGameSessionManager::KyGameSessionManager(KyGameUserManagerBase* users, KyMetricsManager* metrics)
    : KyGameSessionManagerBase(users), m_metrics(metrics), m_trackFactory(&KyGameWebService::TrackUser)
{
    // The callback is registered with this object as its context, so the destructor has to remove
    // the same pair, or a later host change would call into freed memory.
    GetNewHostList().Add(&KyGameSessionManager::OnNewHost, this);
    if (KyGameUserManager* seats = GetUserManager())
    {
        // The delegates are read, changed and written back as a whole, so the members not named
        // here keep what was installed before.
        KyGameUserManager::OnHoldDelegates delegates = seats->GetOnHoldDelegates();
        delegates.m_object = static_cast<KyGameSessionManagerBase*>(this);
        delegates.m_requestRemoteProfile = &KyGameSessionManager::RequestRemoteProfile;
        seats->SetOnHoldDelegates(delegates);
    }
}

KyGameSessionManager::~KyGameSessionManager()
{
    if (KyGameUserManager* seats = GetUserManager())
    {
        KyGameUserManager::OnHoldDelegates delegates = seats->GetOnHoldDelegates();
        // Cleared only if it is still this class's function; a delegate that someone else has
        // installed since then is left in place.
        if (delegates.m_requestRemoteProfile == &KyGameSessionManager::RequestRemoteProfile)
        {
            delegates.m_requestRemoteProfile = nullptr;
            seats->SetOnHoldDelegates(delegates);
        }
    }
    GetNewHostList().Remove(&KyGameSessionManager::OnNewHost, this);
    delete m_matchMaking;
    m_matchMaking = nullptr;
    ReleaseTrackUserRequests();
}

void KyGameSessionManager::CreateMatchMaking()
{
    // Deleting first lets a repeated initialization replace the object; deleting null does
    // nothing. The new object starts without this manager's callback, so it is added each time.
    delete m_matchMaking;
    m_matchMaking = new KyGameSessionMatchMaking(this, GetUserManager());
    m_matchMaking->GetApplySettingsList().Add(&KyGameSessionManager::OnApplySettings, this);
}

void KyGameSessionManager::OnApplySettings(void* self, const KyGameSessionSettingsRecord* settings)
{
    auto* manager = static_cast<KyGameSessionManager*>(self);
    // The mode has to go through ApplyGameModeChange before m_settings takes it. That method
    // compares against the stored mode, so copying the whole record first would make every change
    // look like no change, and the properties would keep the old slots and name. The join code and
    // privacy are only stored here; WriteGameSettings puts them into the properties.
    manager->ApplyGameModeChange(settings->m_gameMode);
    manager->m_settings.m_joinCode = settings->m_joinCode;
    manager->m_settings.m_private = settings->m_private;
}

void KyGameSessionManager::SetNetworkFrameBase(uint32_t hostFrame)
{
    if (KyGameSessionReplicationManager* replication = GetReplicationManager())
        replication->SetNetworkFrameBase(hostFrame);
}

void KyGameSessionManager::OnNetworkConnectionLost(bool)
{
    if (m_matchMaking != nullptr)
        m_matchMaking->LeaveSession(1);
}

void KyGameSessionManager::StartRemoteJoinSession(int32_t ownerSlot, const void* request)
{
    // The request arrives untyped and is cast below without a check, so callers must pass a
    // KyGameSessionRemoteJoinRecord or null.
    if (m_matchMaking == nullptr || request == nullptr)
        return;
    // Before this machine hosted, searched or joined anything the owner is
    // the first local player of the session.
    if (ownerSlot < 0)
    {
        const KyGameUserManager* seats = GetUserManager();
        const auto* user = seats != nullptr ? static_cast<const KyGameUser*>(seats->GetFirstSessionLocalUser()) : nullptr;
        // Slot 0 is the fallback when there is no user manager, no local session user, or a user
        // without a network player.
        ownerSlot = user != nullptr && user->GetNetworkPlayer() != nullptr ? user->GetNetworkPlayer()->GetLocalUserIndex()
                                                                           : 0;
    }
    m_matchMaking->StartRemoteJoinSession(ownerSlot, *static_cast<const KyGameSessionRemoteJoinRecord*>(request));
}

bool KyGameSessionManager::Initialize()
{
    // The network system's parameters: game value 12, flags 0x01000001, a
    // ping every second.
    if (!KyGameSessionManagerBase::Initialize(KyNetConfig()))
        return false;
    // Both forms of Initialize end in this step, and only after the base has succeeded; after a
    // failure no matchmaking is created and the settings stay as they were.
    StartAfterInitialize();
    return true;
}

bool KyGameSessionManager::Initialize(IKyNet* net)
{
    if (!KyGameSessionManagerBase::Initialize(net))
        return false;
    StartAfterInitialize();
    return true;
}

void KyGameSessionManager::StartAfterInitialize()
{
    // Settings, matchmaking and both timers start anew, so initializing again does not carry them
    // over from the previous run.
    m_settings = KyGameSessionSettingsRecord();
    CreateMatchMaking();
    m_joinCodeTimer = 0.0f;
    m_pauseResendTimer = 0.0f;
}

// --- Settings -----------------------------------------------------------

void KyGameSessionManager::ApplyModeToProps(IKyNetSessionProps* props, int32_t mode)
{
    // One slot count feeds both the properties and the default role, which keeps the two sizes in
    // step. The properties are used unchecked here; both callers test them for null first.
    const uint32_t slots = KyGameSessionSettings::GetMaxPlayerSlotsForGameMode(mode, false);
    props->SetMaxSlots(slots);
    props->SetName(KyGameSessionSettings::GetHopperNameForGameMode(mode));
    if (IKyNet* net = GetNetworkSystem())
        net->DefineRole(0, "default", int32_t(slots));
}

bool KyGameSessionManager::ApplyGameModeChange(int32_t mode)
{
    static const char* const kFunction = "KyGameSessionManager::ApplyGameModeChange";
    IKyNet* net = GetNetworkSystem();
    if (net == nullptr)
        return false;
    // An unchanged mode returns true but writes nothing, neither properties nor role. The result
    // is false only without a network system; a mode kept for later counts as success as well.
    if (mode == m_settings.m_gameMode)
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction,
              "Ignoring game mode change request since it is the same: mode: %d", mode);
        return true;
    }
    // The session's current properties take the mode's player count and name.
    IKyNetSessionProps* props = net->GetSessionProps();
    if (props == nullptr)
    {
        // Matchmaking applies its settings as hosting begins, before the
        // session has properties: the mode is kept, and the properties take
        // it when they are written (WriteGameSettings).
        KyLog(kLogStatus, g_logChannelDefault, kFunction,
              "No session properties yet: mode %d applies when they are written", mode);
        m_settings.m_gameMode = mode;
        return true;
    }
    m_settings.m_gameMode = mode;
    ApplyModeToProps(props, mode);
    return true;
}

void KyGameSessionManager::DefineDefaultRole()
{
    if (IKyNet* net = GetNetworkSystem())
        net->DefineRole(0, "default", int32_t(KyGameSessionSettings::GetMaxPlayerSlotsForGameMode(0, false)));
}

void KyGameSessionManager::WriteGameSettings(IKyNetSessionProps* props, uint32_t, uint32_t visibility, int32_t,
                                             bool, int32_t versionId)
{
    // The value and flag the base passes are the network layer's own; the
    // properties keep only what they have room for.
    if (props == nullptr)
        return;
    // A session is hosted and searched in a game mode: the only one (0) until
    // another is chosen, never the "no mode" that would name it "Invalid".
    if (m_settings.m_gameMode < 0)
        m_settings.m_gameMode = 0;
    ApplyModeToProps(props, m_settings.m_gameMode);
    props->SetVisibility(visibility);
    // The count is set before the values because there are four slots: 0 game mode, 1 data
    // version, 2 join code, 3 private flag. SetJoinCodeProperty and SetPrivatePropValue use the
    // bare indices 2 and 3, so this order cannot change without them.
    props->SetIntPropCount(4);
    props->SetIntProp(0, KyGameSessionSettings::GetPropertyName(0), m_settings.m_gameMode);
    props->SetIntProp(1, KyGameSessionSettings::GetPropertyName(1), versionId);
    // Codes above 2147483647 are stored as negative numbers and come back intact through the
    // uint32_t casts of the readers: 3000000000 is written as -1294967296 and read as 3000000000
    // again.
    props->SetIntProp(2, KyGameSessionSettings::GetPropertyName(2), int32_t(m_settings.m_joinCode));
    props->SetIntProp(3, KyGameSessionSettings::GetPropertyName(3), m_settings.m_private ? 1 : 0);
    SetSearchFilters(props, m_settings);
}

void KyGameSessionManager::SetSearchFilters(IKyNetSessionProps* props, const KyGameSessionSettingsRecord& settings)
{
    using namespace KyGameSessionManagerSettings;
    if (props == nullptr)
        return;
    props->SetSearchAttributeCount(4);
    props->SetSearchAttribute(0, KyGameSessionSettings::GetPropertyName(0), settings.m_gameMode, kCompareEqual);
    props->SetSearchAttribute(1, KyGameSessionSettings::GetPropertyName(1), GetLocalVersionId(), kCompareEqual);
    // The join code decides the last two filters. With code 4711, filter 2 asks for exactly 4711
    // and filter 3 compares the private flag with 0 by kCompareOther. Without a code the kinds
    // swap: filter 2 compares the code with 0 by kCompareOther, and filter 3 asks for a private
    // flag of exactly 0.
    if (settings.m_joinCode != 0)
    {
        props->SetSearchAttribute(2, KyGameSessionSettings::GetPropertyName(2), int32_t(settings.m_joinCode),
                                  kCompareEqual);
        props->SetSearchAttribute(3, KyGameSessionSettings::GetPropertyName(3), 0, kCompareOther);
    }
    else
    {
        props->SetSearchAttribute(2, KyGameSessionSettings::GetPropertyName(2), 0, kCompareOther);
        props->SetSearchAttribute(3, KyGameSessionSettings::GetPropertyName(3), 0, kCompareEqual);
    }
    props->SetName(KyGameSessionSettings::GetHopperNameForGameMode(settings.m_gameMode));
    props->SetMaxSlots(KyGameSessionSettings::GetMaxPlayerSlotsForGameMode(settings.m_gameMode, false));
}

void KyGameSessionManager::ReadGameSettings()
{
    using namespace KyGameSessionManagerSettings;
    static const char* const kFunction = "KyGameSessionManager::ReadGameSettings";
    IKyNet* net = GetNetworkSystem();
    if (net == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "NULL Pointers detected!");
        return;
    }
    const IKyNetSessionProps* current = net->GetSessionProps();
    if (current == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "NULL pNetSessionProps detected!");
        return;
    }
    // The record is reset before the mode is applied, so ApplyGameModeChange compares with the
    // default mode and not with that of an earlier session.
    m_settings = KyGameSessionSettingsRecord();
    // Each key is read on its own: a session that lacks one reads as having
    // none (mode -1, no join code, public), never as the key read before it;
    // a mode this game does not know reads as none too.
    const int32_t mode = ReadProp(current, KyGameSessionSettings::GetPropertyName(0), -1);
    // With one known mode just 0 passes; a session that says 7 is taken as -1.
    ApplyGameModeChange(mode >= 0 && mode < kGameModeCount ? mode : -1);
    m_settings.m_joinCode = uint32_t(ReadProp(current, KyGameSessionSettings::GetPropertyName(2), 0));
    m_settings.m_private = ReadProp(current, KyGameSessionSettings::GetPropertyName(3), 0) != 0;
    const uint32_t slots = KyGameSessionSettings::GetMaxPlayerSlotsForGameMode(m_settings.m_gameMode, false);
    // Needed although ApplyModeToProps defines the role too: ApplyGameModeChange returns early
    // when the mode equals the reset one, and the role would then keep its old size.
    net->DefineRole(0, "default", int32_t(slots));
    if (IKyNetSessionProps* props = GetManagerProps())
    {
        props->SetName(KyGameSessionSettings::GetHopperNameForGameMode(m_settings.m_gameMode));
        SetSearchFilters(props, m_settings);
    }
}

bool KyGameSessionManager::SetPrivatePropValue(bool isPrivate)
{
    IKyNet* net = GetNetworkSystem();
    if (net == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyGameSessionManager::SetPrivatePropValue", "Kynet is invalid");
        return false;
    }
    // Index 3 is the private flag as laid out by WriteGameSettings, and a result of 0 means
    // success. The copy in m_settings is not touched here.
    return net->SetSessionProp(3, isPrivate ? 1 : 0) == 0;
}

uint32_t KyGameSessionManager::GetJoinCode() const
{
    using namespace KyGameSessionManagerSettings;
    // A result of 0 has two meanings: no network session, or a session without a join code.
    if (!InNetworkSession(GetNetworkSystem()) || GetManagerProps() == nullptr)
        return 0;
    return uint32_t(ReadProp(GetManagerProps(), KyGameSessionSettings::GetPropertyName(2), 0));
}

bool KyGameSessionManager::CreateGameSearchResult(KyGameSearchResultRecord& record, IKyNetSessionSearch* search,
                                                  int32_t index)
{
    // The base has to fill the record first, as the room id it stores is used below to look up the
    // owner. Without an installed lobby service the owner is 0 and the result still counts.
    if (!KyGameSessionManagerBase::CreateGameSearchResult(record, search, index))
        return false;
    const PlatformOnlineLobbies* lobbies = PlatformOnlineLobbies::GetInstalled();
    record.m_lobbyOwnerId = lobbies != nullptr ? lobbies->GetLobbyOwner(record.m_roomId) : 0;
    KyLog(kLogDebug, g_logChannelDefault, "KyGameSessionManager::CreateGameSearchResult", "  Room ID %llu name = %s",
          static_cast<unsigned long long>(record.m_roomId), record.m_name);
    return true;
}

// The id follows m_overridePackageId and so changes once ApplyOverridePackage completes phase 3.
// Properties and filters written before that keep the old id until they are written again.
int32_t KyGameSessionManager::GetLocalVersionId()
{
    // Machines with another override package or other design data get
    // another id, and their sessions are filtered out of each other's searches.
    return int32_t(KyEngineVerifyLoadData::ComputeHash(kDataVersion, m_overridePackageId.load()));
}

int32_t KyGameSessionManager::GetSessionVersionId(IKyNetSessionProps* props)
{
    return KyGameSessionManagerSettings::ReadProp(props, KyGameSessionSettings::GetPropertyName(1), 0);
}

void KyGameSessionManager::SetJoinCodeProperty(IKyNetSessionProps* props, uint32_t code)
{
    // Slot 2 exists only once the property count has been set to at least 3; properties with fewer
    // are left alone.
    if (props != nullptr && props->GetIntPropCount() > 2)
        props->SetIntProp(2, KyGameSessionSettings::GetPropertyName(2), int32_t(code));
}

void KyGameSessionManager::OnJoinCodeAssigned(uint32_t code, IKyNetSessionProps* props)
{
    SetJoinCodeProperty(props, code);
    // The settings keep the code as well, so a later WriteGameSettings writes it again and does
    // not put the old value back.
    m_settings.m_joinCode = code;
}

void KyGameSessionManager::OnJoinCodeCleared()
{
    m_settings.m_joinCode = 0;
    SetJoinCodeProperty(GetManagerProps(), 0);
}

void KyGameSessionManager::NotifyUpdatedSessionProperties()
{
    KyGameSessionManagerBase::NotifyUpdatedSessionProperties();
    if (IKyNetSessionProps* props = GetManagerProps())
        m_propertiesUpdated.Invoke(props);
}

// --- Override packages ---------------------------------------------------

void KyGameSessionManager::ApplyOverridePackage(int32_t value, int32_t packageId, int32_t phase)
{
    static const char* const kFunction = "KyGameSessionManager::ApplyOverridePackage";
    const uint32_t previous = m_overridePackageId.load();
    const uint32_t id = uint32_t(packageId);
    // The id is stored in phase 3 only, so all three phases of a new package pass this test. Going
    // from 5 to 7, phases 1 and 2 still see 5, phase 3 stores 7, and any further call with 7
    // returns here without reaching the listeners.
    if (phase < 1 || phase > 3 || id == previous)
        return;
    if (phase == 1)
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Preparing to apply override package %u (previously %u)", id,
              previous);
    else if (phase == 2)
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "Applying override package %u (previously %u)", id,
              previous);
    else
    {
        KyLog(kLogStatus, g_logChannelDefault, kFunction,
              "Completing application of override package %u (previously %u)", id, previous);
        // Stored before the listeners run, so one that asks for the version id during phase 3 gets
        // that of the new package.
        m_overridePackageId.store(id);
    }
    m_overridePackage.Invoke(value, packageId, phase);
}

// --- Per frame -------------------------------------------------------------

void KyGameSessionManager::ResendPauseState()
{
    // Message 56 (frame, value): the clients that missed the last change
    // catch up with the host's pause value.
    if (!IsNetworkSessionActive())
        return;
    uint8_t message[12] = {};
    KyGameSessionMessageDefs::WriteHeader(message, kPauseValueType, sizeof(message));
    const KyGameSessionReplicationManager* replication = GetReplicationManager();
    const uint32_t frame = replication != nullptr ? replication->GetNetworkFrame() : 0;
    // The frame is written byte by byte, lowest first, so the layout does not depend on the
    // machine: frame 0x01020304 becomes 04 03 02 01 in bytes 4 to 7. Byte 8 is the pause value,
    // and bytes 9 to 11 stay zero.
    message[4] = uint8_t(frame);
    message[5] = uint8_t(frame >> 8);
    message[6] = uint8_t(frame >> 16);
    message[7] = uint8_t(frame >> 24);
    message[8] = IsSessionPaused() ? 1 : 0;
    BroadcastMessage(nullptr, message, 3);
}

void KyGameSessionManager::Update(float dt)
{
    using namespace KyGameSessionManagerSettings;
    if (m_matchMaking != nullptr)
        m_matchMaking->Update(dt);
    if (GetReplicationManager() != nullptr && IsNetworkHost())
    {
        // This timer grows only while the machine is host and has a replication manager. Otherwise
        // it stands still, and the time gathered so far counts when hosting resumes.
        m_pauseResendTimer += dt;
        if (m_pauseResendTimer > kPauseResendSeconds)
        {
            m_pauseResendTimer = 0.0f;
            ResendPauseState();
        }
    }
    // Unlike the pause timer, this one runs in every state, so a machine that becomes host late
    // can refresh its code on the first update that meets the conditions below.
    m_joinCodeTimer += dt;
    IKyNet* net = GetNetworkSystem();
    const KyGameUserManager* users = GetUserManager();
    if (net != nullptr && users != nullptr && users->IsHost() && m_joinCodeTimer > kJoinCodeRefreshSeconds &&
        InNetworkSession(net))
    {
        const int32_t code = ReadProp(GetManagerProps(), KyGameSessionSettings::GetPropertyName(2), 0);
        // With no code yet the timer is not reset, so the check repeats each frame and the refresh
        // comes as soon as a code appears.
        if (code != 0)
        {
            net->RefreshJoinCode(code);
            m_joinCodeTimer = 0.0f;
        }
    }
    UpdateTrackRequests();
    // Adding stops at the cap, so the value stays bounded however long the game runs; it may pass
    // the cap by at most one frame's time. The timer below works the same way.
    if (m_sinceTracked < kElapsedCap)
        m_sinceTracked += dt;
    if (m_sincePlayerLeft < kElapsedCap)
        m_sincePlayerLeft += dt;
    // The base runs the network system and the replication steps (1/60 s
    // each, the rest carried over to the next tick).
    KyGameSessionManagerBase::Update(dt);
}

