// The level manager's entity messages, death penalties, lost items, videos,
// joining and the profile flags it keeps, and its session messages.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "engine/core/KyHash.h"
#include "game/level/KyLevelPickupCounts.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/media/KyVideoManager.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuManager.h"
#include "game/level/IKyVideoMenu.h"
#include "game/level/IKyLevelEntityBuilder.h"
#include "game/online/KyHealthUtils.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameplayQueries.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/components/KyComponentInterface.h"
#include "game/level/IKyLevelRewardCounts.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyInformPickupTakenMessage.h"
#include "game/level/KyLevelPrefabEntity.h"
#include "game/level/KyLevelManager_local.h"
#include "game/online/KyGameSessionManagerBase_local.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionMessageDispatcher.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "game/profile/KyGameUserJoinMonitor.h"
#include "game/online/KyGameUserManager.h"
#include "net/IKyNet.h"
#include "game/profile/KyGameUserProfileUtils.h"
#include "game/profile/KyInventory.h"
#include "game/profile/KyInventoryItem.h"
#include "game/profile/KyGameUserProfileMonitor.h"

namespace
{
using tLostItemId = KySpawnPickupItemMessage::tLostItemId;

// Both the subscribing and the unsubscribing loop walk this table, so the two stay in step. A new
// message needs its name here, a hash constant below and a case in HandleMessage; with the name
// missing here, the case is never reached through a subscription.
constexpr const char* kMessagesReceiverIds[] = {
    "QueryActiveLevelSectionIndex", "QueryLevelManagerState", "FindEntityByLevelEntityName",
    "FindEntitiesByLevelEntityName", "RequestAdvanceToNextLevelSection", "RequestStoryAction", "InformPickupTaken",
    "PlayerStatsIsHqLevel", "ApplyLevelModifier", "LevelStart", "InformPlayerDeath", "InformLevelLoaded",
    "QueryBossIndexDuringLevel", "QueryBossMissionCountDuringLevel", "RequestIsBonusLevel", "RequestIsCheckpointLevel",
    "InformPlayerRevive", "RequestAwardCoinsAtLevelEnd", "QueryInLevelPickupCollectionCounts",
    "QueryExitLevelPenaltyActive", "QueryFauxDuvevSpawnInfo", "InformPlayerCharacterCreated", "QueryPendingEndLevel",
    "RecoverLostItem", "RequestPlayVideoInLevel", "InformEndLevelStoryAction", "EnterTutorialExtractArea"};

// The hashes are compile-time constants because they serve as case labels in HandleMessage. Each
// string must match its entry in the table above letter for letter, or the subscribed id and the
// case differ. Two names with the same hash would stop the build as duplicate labels.
constexpr uint32_t kMsgQueryActiveSection = KyHash::Compute("QueryActiveLevelSectionIndex");
constexpr uint32_t kMsgQueryManagerState = KyHash::Compute("QueryLevelManagerState");
constexpr uint32_t kMsgFindEntityByName = KyHash::Compute("FindEntityByLevelEntityName");
constexpr uint32_t kMsgFindEntitiesByName = KyHash::Compute("FindEntitiesByLevelEntityName");
constexpr uint32_t kMsgRequestAdvance = KyHash::Compute("RequestAdvanceToNextLevelSection");
constexpr uint32_t kMsgRequestStoryAction = KyHash::Compute("RequestStoryAction");
constexpr uint32_t kMsgPickupTaken = KyHash::Compute("InformPickupTaken");
constexpr uint32_t kMsgIsHqLevel = KyHash::Compute("PlayerStatsIsHqLevel");
constexpr uint32_t kMsgApplyModifier = KyHash::Compute("ApplyLevelModifier");
constexpr uint32_t kMsgLevelStart = KyHash::Compute("LevelStart");
constexpr uint32_t kMsgPlayerDeath = KyHash::Compute("InformPlayerDeath");
constexpr uint32_t kMsgLevelLoaded = KyHash::Compute("InformLevelLoaded");
constexpr uint32_t kMsgBossIndex = KyHash::Compute("QueryBossIndexDuringLevel");
constexpr uint32_t kMsgBossMissionCount = KyHash::Compute("QueryBossMissionCountDuringLevel");
constexpr uint32_t kMsgIsBonus = KyHash::Compute("RequestIsBonusLevel");
constexpr uint32_t kMsgIsCheckpoint = KyHash::Compute("RequestIsCheckpointLevel");
constexpr uint32_t kMsgPlayerRevive = KyHash::Compute("InformPlayerRevive");
constexpr uint32_t kMsgAwardCoins = KyHash::Compute("RequestAwardCoinsAtLevelEnd");
constexpr uint32_t kMsgPickupCounts = KyHash::Compute("QueryInLevelPickupCollectionCounts");
constexpr uint32_t kMsgExitPenalty = KyHash::Compute("QueryExitLevelPenaltyActive");
constexpr uint32_t kMsgFauxSpawnInfo = KyHash::Compute("QueryFauxDuvevSpawnInfo");
constexpr uint32_t kMsgCharacterCreated = KyHash::Compute("InformPlayerCharacterCreated");
// The network session state in which a user's leaving is not acted on.
constexpr uint32_t kLevelManagerNetStateWaitedOut = 9;
constexpr uint32_t kMsgPendingEnd = KyHash::Compute("QueryPendingEndLevel");
constexpr uint32_t kMsgRecoverLostItem = KyHash::Compute("RecoverLostItem");
constexpr uint32_t kMsgPlayVideo = KyHash::Compute("RequestPlayVideoInLevel");
constexpr uint32_t kMsgEndLevelStoryAction = KyHash::Compute("InformEndLevelStoryAction");
constexpr uint32_t kMsgTutorialExtract = KyHash::Compute("EnterTutorialExtractArea");

// The ids from here to the backpack pair are sent by this manager to other entities; HandleMessage
// has no case for them.
constexpr uint32_t kMsgInformJoinError = KyHash::Compute("InformJoinError");
constexpr uint32_t kMsgStartPostFailSpawn = KyHash::Compute("RequestStartPostFailSpawn");
constexpr uint32_t kMsgCanSelfRevive = KyHash::Compute("QueryPlayerCanSelfRevive");
constexpr uint32_t kMsgCurrentLevelCurrency = KyHash::Compute("QueryCurrentLevelCurrency");
constexpr uint32_t kMsgLostItemsChanged = KyHash::Compute("InformLostItemCollectionChange");
constexpr uint32_t kMsgSpawnLostCurrency = KyHash::Compute("SpawnLostCurrency");
constexpr uint32_t kMsgSubtractCurrency = KyHash::Compute("SubtractCurrentLevelCurrency");
constexpr uint32_t kMsgSpawnFailItems = KyHash::Compute("SpawnFailItems");
constexpr uint32_t kMsgSpawnFailCurrency = KyHash::Compute("SpawnFailCurrency");
constexpr uint32_t kMsgCurrentObjective = KyHash::Compute("QueryCurrentObjectiveIndex");
constexpr uint32_t kMsgAutoExtract = KyHash::Compute("QueryAutoExtractInProgress");
constexpr uint32_t kMsgShowBackpack = KyHash::Compute("ShowDestroyPropBackpack");
constexpr uint32_t kMsgHideBackpack = KyHash::Compute("HideDestroyPropBackpack");

// These are compared with a level modifier's statId, not with a message id.
constexpr uint32_t kModEnablePlayedTime = KyHash::Compute("enableupdatelevelplayedtime");
constexpr uint32_t kModDisablePlayedTime = KyHash::Compute("disableupdatelevelplayedtime");
constexpr uint32_t kModSetLevelType = KyHash::Compute("setleveltype");
constexpr uint32_t kModShowBackpack = KyHash::Compute("showdestroypropbackpack");
constexpr uint32_t kModDisableJoin = KyHash::Compute("disablejoin");

// Requests 173 and 176 travel from a player's machine to the host. Types 174, 175 and 177 travel
// from the host to the others. The numbers must be the same on all machines of a session.
constexpr uint8_t kMsgTypeRequestLostItems = 173;
constexpr uint8_t kMsgTypeLostItems = 174;
constexpr uint8_t kMsgTypeSpawnFailItems = 175;
constexpr uint8_t kMsgTypeRequestLostCurrency = 176;
constexpr uint8_t kMsgTypeSpawnFailCurrency = 177;
// A fixed size: 20 bytes of header and fields, then room for 8 records of 16 bytes, 20 + 8 * 16 =
// 148. A change to the record size or to the record limit has to change this number too.
constexpr uint32_t kRequestLostItemsSize = 148;
// The header fills the first 4 bytes, the player index sits at 4, the amount at 8 and the position
// at 12 and 16.
constexpr uint32_t kRequestLostCurrencySize = 20;
constexpr uint32_t kLostItemRecordSize = 16;
constexpr uint32_t kMaxLostItemsPerRequest = 8;
constexpr uint32_t kMaxItemsChosenFrom = 32;
// A death never costs more currency than this, whatever a peer asks.
constexpr uint32_t kMaxLostCurrency = 1000000;

constexpr uint32_t kMiscDied = 0x08;
// Two bits, 0x10 and 0x20, which a death in a running level clears in the same step that sets
// kMiscDied.
constexpr uint32_t kMiscDeathClear = 0x30;
constexpr uint32_t kMiscAllDown = 0x40;
constexpr uint32_t kMiscBonusLevel = 0x1000;
// At most one of this and the offline bit is added by UpdateSaveProfiles, which leaves a profile
// alone once either is set.
constexpr uint32_t kMiscPenaltyOnline = 0x4000;
constexpr uint32_t kMiscPenaltyOffline = 0x8000;

// Puts the value together byte by byte, lowest first, so neither the machine's byte order nor the
// alignment of p matters. The bytes 01 02 00 00 give 1 + 2 * 256 = 513.
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void WriteU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
float ReadF32(const uint8_t* p)
{
    const uint32_t bits = ReadU32(p);
    float value;
    // Copies the bit pattern instead of converting the number. Reading the integer through a float
    // pointer would break the language's aliasing rules.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
void WriteF32(uint8_t* p, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    WriteU32(p, bits);
}

// All 16 bytes count, the list and player index among them, so equal unique ids of two players
// stay apart. The valid flag is not compared.
bool SameRecord(const tLostItemId& a, const tLostItemId& b) { return std::memcmp(a.bytes, b.bytes, 16) == 0; }

KyGameUserProfile* LocalProfile(KyGameUserBase* user)
{
    // Null for an empty slot and for a remote user, so callers that test the result touch the
    // profiles of this machine's users and no others. A local user without a profile gives null as
    // well.
    return user != nullptr && user->m_local ? user->m_profile : nullptr;
}

// Sets and clears misc flag bits of a profile.
void ChangeMiscFlags(KyGameUserProfile* profile, uint32_t set, uint32_t clear = 0)
{
    using namespace KyGameUserProfileUtils;
    // Clears first and sets afterwards, so a bit named in both masks ends up set.
    SetMiscFlags(profile, (GetMiscFlags(profile) & ~clear) | set);
}

// A player character counts as up while it lives or can revive itself.
bool AnyPlayerUp(KyEntityMgr* entities)
{
    // With no player characters at all the loop never runs and the answer is false, which callers
    // read as everyone being down.
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    for (int32_t i = 0; i < players.count; ++i)
    {
        const KyEntityHandle& handle = players.handles[i];
        const bool alive = KyHealthUtils::IsAlive(handle);
        if (alive)
            return true;
        if (entities != nullptr)
        {
            KyEntityMessage query(kMsgCanSelfRevive);
            // The answer is the message's return code: a character that handles the query can
            // revive itself. Without an entity manager nobody can be asked, and being alive is all
            // that counts.
            if (entities->SendMsg(handle, query) == kMsgResultHandled)
                return true;
        }
    }
    return false;
}

// The game's link over the game services' session and user managers.
class DefaultSessionLink : public IKyLevelSessionLink
{
public:
    bool SendMessage(const uint8_t* message, int32_t target, IKyNetPlayer* receiver) override
    {
        // Sent reliably and once per machine, so two users sharing a machine do not cause the
        // message to arrive there twice.
        return KyGameSessionUtils::SendMessage(message, target, kSendFlagReliable | kSendFlagOncePerMachine, receiver,
                                               nullptr);
    }
    bool IsNetworkSessionActive() const override
    {
        const KyGameSessionManagerBase* session = KyGameServices::Get().m_sessionManager;
        return session != nullptr && session->IsNetworkSessionActive();
    }
    bool IsNetworkHost() const override
    {
        const KyGameSessionManagerBase* session = KyGameServices::Get().m_sessionManager;
        // Without a session manager this machine counts as host, so the host's part of the work
        // still runs in a game without a session. The neighbouring queries answer false in that
        // case.
        return session == nullptr || session->IsNetworkHost();
    }
    bool IsSessionPaused() const override
    {
        const KyGameSessionManagerBase* session = KyGameServices::Get().m_sessionManager;
        return session != nullptr && session->IsSessionPaused();
    }
    bool IsHostPlayer(const IKyNetPlayer* from) const override { return from != nullptr && from->IsHost(); }
    bool IsSenderOwnerOrHost(const IKyNetPlayer* from, int32_t gameUserIndex) const override
    {
        // An unknown sender is turned away before anything else. The host may speak for any user,
        // any other sender only for a user it owns.
        if (from == nullptr)
            return false;
        if (from->IsHost())
            return true;
        const IKyNetPlayer* owner = GetPlayerOfUser(gameUserIndex);
        // Identity is tried first, then IsSameMember, because two different player objects may
        // stand for one member of the session.
        return owner != nullptr && (owner == from || owner->IsSameMember(from));
    }
    IKyNetPlayer* GetPlayerOfUser(int32_t gameUserIndex) const override
    {
        const KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
        // The index can come straight out of a network message, so its range is tested before it
        // reaches the user manager.
        if (users == nullptr || gameUserIndex < 0 || gameUserIndex >= KyGameUserManagerBase::kMaxUsers)
            return nullptr;
        // The manager hands out base class users; one that is not a KyGameUser has no network
        // player to give and yields null here.
        const auto* user = dynamic_cast<const KyGameUser*>(users->GetActiveGameUser(gameUserIndex));
        return user != nullptr ? user->GetNetworkPlayer() : nullptr;
    }
};
}  // namespace

namespace KyLevelManagerDefs
{
IKyLevelSessionLink* GetDefaultSessionLink()
{
    // Built on the first call and shared by all callers, who must not delete it. It holds no state
    // and looks the managers up anew in each call, so a session manager replaced later is picked
    // up.
    static DefaultSessionLink link;
    return &link;
}

IKySessionPauseHost* PauseHostOf(KyGameSessionManagerBase* session) { return session; }

KyGameSessionReplicationManager* ReplicationOf(KyGameSessionManagerBase* session)
{
    return session != nullptr ? session->GetReplicationManager() : nullptr;
}

void WriteSessionHeader(uint8_t* message, uint8_t type, uint32_t size, bool localDelivery)
{
    KyGameSessionMessageDefs::WriteHeader(message, type, size, localDelivery);
}
}  // namespace KyLevelManagerDefs

// --- Receiver and session handlers -------------------------------------------

void KyLevelManager::CreateMessageReceiver()
{
    // A second call keeps the existing receiver instead of subscribing twice. Without an entity
    // manager nothing is created, and a later call can still do it.
    if (m_receiver.Get() != nullptr || m_context.entities == nullptr)
        return;
    m_receiver = new KyEntityMessageReceiver<KyLevelManager>(this);
    for (const char* id : kMessagesReceiverIds)
        m_receiver->Subscribe(KyHash::Compute(id));
}

void KyLevelManager::DestroyMessageReceiver()
{
    if (m_receiver.Get() == nullptr)
        return;
    // Unsubscribing and destroying need both a living receiver and an entity manager. At shutdown
    // the entity manager may be gone first, and then only the owner link and the reference are
    // dropped.
    if (m_receiver->IsAlive() && KyEntityMgr::PeekInstance() != nullptr)
    {
        for (const char* id : kMessagesReceiverIds)
            m_receiver->UnSubscribe(KyHash::Compute(id));
        // The owner is cut before Destroy, so nothing that happens during destruction can call
        // back into this manager.
        m_receiver->SetOwner(nullptr);
        m_receiver->Destroy();
    }
    // Repeated for the path that skipped the block above: a receiver that something else still
    // refers to must not point at a manager that is going away.
    m_receiver->SetOwner(nullptr);
    m_receiver = nullptr;
}

KyEntity* KyLevelManager::GetMessageReceiver() const { return m_receiver.Get(); }

void KyLevelManager::RegisterSessionHandlers()
{
    KyGameSessionMessageDispatcher* dispatcher =
        m_context.session != nullptr ? m_context.session->GetDispatcher() : nullptr;
    // The flag keeps each handler from being added twice. When there is no dispatcher yet the flag
    // stays 0, so the call can be repeated once there is one.
    if (m_sessionHandlersRegistered != 0 || dispatcher == nullptr)
        return;
    using M = KyLevelManager;
    // Every pair of type and handler here has its counterpart in UnregisterSessionHandlers. A
    // handler added in one place only would stay behind in the dispatcher with a pointer to this
    // manager.
    dispatcher->AddHandler<M, &M::OnPendingFailMessage>(165, this);
    dispatcher->AddHandler<M, &M::OnPendingMissionCompleteMessage>(166, this);
    dispatcher->AddHandler<M, &M::OnPendingBonusVictoryMessage>(167, this);
    dispatcher->AddHandler<M, &M::OnRequestLostItemsMessage>(kMsgTypeRequestLostItems, this);
    dispatcher->AddHandler<M, &M::OnLostItemsMessage>(kMsgTypeLostItems, this);
    dispatcher->AddHandler<M, &M::OnSpawnFailItemsMessage>(kMsgTypeSpawnFailItems, this);
    dispatcher->AddHandler<M, &M::OnRequestLostCurrencyMessage>(kMsgTypeRequestLostCurrency, this);
    dispatcher->AddHandler<M, &M::OnSpawnFailCurrencyMessage>(kMsgTypeSpawnFailCurrency, this);
    m_sessionHandlersRegistered = 1;
}

void KyLevelManager::UnregisterSessionHandlers()
{
    KyGameSessionMessageDispatcher* dispatcher =
        m_context.session != nullptr ? m_context.session->GetDispatcher() : nullptr;
    // Runs only after a registration that went through, which makes a second call harmless.
    if (m_sessionHandlersRegistered == 0 || dispatcher == nullptr)
        return;
    using M = KyLevelManager;
    dispatcher->RemoveHandler<M, &M::OnPendingFailMessage>(165, this);
    dispatcher->RemoveHandler<M, &M::OnPendingMissionCompleteMessage>(166, this);
    dispatcher->RemoveHandler<M, &M::OnPendingBonusVictoryMessage>(167, this);
    dispatcher->RemoveHandler<M, &M::OnRequestLostItemsMessage>(kMsgTypeRequestLostItems, this);
    dispatcher->RemoveHandler<M, &M::OnLostItemsMessage>(kMsgTypeLostItems, this);
    dispatcher->RemoveHandler<M, &M::OnSpawnFailItemsMessage>(kMsgTypeSpawnFailItems, this);
    dispatcher->RemoveHandler<M, &M::OnRequestLostCurrencyMessage>(kMsgTypeRequestLostCurrency, this);
    dispatcher->RemoveHandler<M, &M::OnSpawnFailCurrencyMessage>(kMsgTypeSpawnFailCurrency, this);
    m_sessionHandlersRegistered = 0;
}

// --- Entity messages ---------------------------------------------------------

int32_t KyLevelManager::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    // May be null between levels; the cases that use it test it first.
    KyLevel* level = GetCurrentLevel();
    switch (id)
    {
    case kMsgQueryActiveSection:
        // Two answers in one message: the argument slot returns the section index, -1 meaning
        // none, and the result slot whether that section is ready.
        message.SetArgument<int32_t>(m_currentSection);
        message.SetResult<bool>(m_sectionReady != 0);
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    case kMsgQueryManagerState:
        // The sender passes a pointer to its own struct, which is filled in place. A null pointer
        // is skipped, yet the message still counts as handled.
        if (auto* state = message.GetArgument<KyLevelManagerState*>())
        {
            state->sectionActive = m_currentSection >= 0;
            state->tutorial = m_tutorial != 0;
            state->hqLevel = m_hqLevel != 0;
            state->bonusLevel = m_bonus != 0;
            state->checkpointLevel = m_checkpoint != 0;
            state->midMissionLockbox = m_midMissionLockbox != 0;
            state->postMissionLockbox = m_postMissionLockbox != 0;
            state->sectionReady = m_sectionReady != 0;
            state->levelSeed = m_levelSeed;
            state->currentSection = m_currentSection;
            state->levelFile = m_levelFileName;
            state->killStateGradeOnCompletion = m_killStateGradeOnCompletion != 0;
        }
        return kMsgResultHandled;
    case kMsgFindEntityByName:
    {
        const char* name = message.GetArgument<const char*>();
        KyEntity* found = nullptr;
        if (level != nullptr && name != nullptr)
            found = level->FindPrefabEntityByName(name);
        // The result is set on every path, so the sender reads null when there is no level, no
        // name or no match.
        message.SetResult<KyEntity*>(found);
        return kMsgResultHandled;
    }
    case kMsgFindEntitiesByName:
    {
        const char* name = message.GetArgument<const char*>();
        // Here the result slot carries input: the sender's vector, into which the matches go.
        auto* out = message.GetResult<std::vector<KyEntityHandle>*>();
        if (level != nullptr && name != nullptr && out != nullptr)
            level->FindPrefabEntitiesByName(name, out);
        return kMsgResultHandled;
    }
    case kMsgRequestAdvance:
        // Only raises a flag; the section is not changed inside the message. Several requests
        // before the flag is read count as one.
        m_advanceRequested.exchange(1);
        return kMsgResultHandled;
    case kMsgRequestStoryAction:
    {
        const char* name = message.GetArgument<const char*>();
        const KyLevelSectionData* section = GetSection(m_currentSection);
        // A section without story actions answers as not handled, without a log line; the log
        // below is kept for a named action that could not be started.
        if (section == nullptr || section->storyActions.empty() || name == nullptr)
            return kMsgResultNotHandled;
        // The result slot brings along the entity handle that the story action is started with.
        if (StartSectionStoryAction(name, message.GetResult<KyEntityHandle>()))
            return kMsgResultHandled;
        KyLog(kLogStatus, g_logChannelDefault, "KyLevelManager::HandleMessage", "Failed to start story event '%s'",
              name);
        return kMsgResultNotHandled;
    }
    case kMsgPickupTaken:
    {
        // While pickups are not counted the message is answered as no match and leaves the
        // counters alone.
        if (m_countsPickups == 0)
            return kMsgResultNoMatch;
        // The registry sends its record by value, a player's pickup the HUD's record by pointer.
        KyPickupTakenInfo info = message.GetArgument<KyPickupTakenInfo>();
        if (const KyLootHudParticleStruct* loot = message.GetPointerArgument<KyLootHudParticleStruct>())
            info = KyPickupTakenInfo{nullptr, loot->kind, loot->amount};
        // Kinds 1 and 2 count pickups, kind 5 adds up its value. A pickup of value 3 thus adds 1
        // to kind1 but 3 to kind5Total. Other kinds, such as the coin award of kind 4 sent further
        // down, change none of these counters.
        if (info.kind == 1)
            ++m_pickups.kind1;
        else if (info.kind == 2)
            ++m_pickups.kind2;
        else if (info.kind == 5 && info.value > 0)
        {
            // A mothership coin counts for the results and waits, with the
            // level's other finds, among every player's collected items.
            m_pickups.kind5Total += uint32_t(info.value);
            KyGameUserProfileUtils::AddCollectedMothershipCoinsToCurrentUsers(uint32_t(info.value));
        }
        return kMsgResultHandled;
    }
    case kMsgIsHqLevel:
        message.SetArgument<bool>(m_hqLevel != 0);
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    case kMsgApplyModifier:
        // The result slot says whether the modifier is being applied (true) or taken back (false).
        if (const auto* modifier = message.GetArgument<const KyLevelModifier*>())
            OnApplyLevelModifier(*modifier, message.GetResult<bool>());
        return kMsgResultHandled;
    case kMsgLevelStart:
        OnLevelStart();
        return kMsgResultHandled;
    case kMsgPlayerDeath:
        return HandleInformPlayerDeathMessage(message);
    case kMsgLevelLoaded:
        // An argument of true skips the story action. Otherwise a missing section is passed over
        // silently, and only a section whose action fails to start is logged.
        if (!message.GetArgument<bool>())
        {
            const KyLevelSectionData* section = GetSection(m_currentSection);
            if (section != nullptr && !StartSectionStoryAction("OnLevelLoaded", KyEntityHandle()))
                KyLog(kLogStatus, g_logChannelDefault, "KyLevelManager::HandleMessage",
                      "Failed to start OnLevelLoaded story action");
        }
        return kMsgResultHandled;
    case kMsgBossIndex:
        message.SetArgument<int32_t>(m_bossIndexDuringLevel);
        return kMsgResultHandled;
    case kMsgBossMissionCount:
        message.SetArgument<int32_t>(m_bossMissionCountDuringLevel);
        return kMsgResultHandled;
    case kMsgIsBonus:
        message.SetArgument<bool>(m_bonus != 0);
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    case kMsgIsCheckpoint:
        message.SetArgument<bool>(m_checkpoint != 0);
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    case kMsgPlayerRevive:
        if (m_context.users != nullptr)
            for (int32_t slot = 0; slot < KyGameUserManagerBase::kMaxUsers; ++slot)
            {
                // Undoes the all-down flag that a death or a leaving user put on the local
                // profiles. Only a profile that carries the flag is changed and saved, so a revive
                // in an ordinary moment costs no saves.
                KyGameUserProfile* profile = LocalProfile(m_context.users->GetActiveGameUser(slot));
                if (profile != nullptr && (KyGameUserProfileUtils::GetMiscFlags(profile) & kMiscAllDown) != 0)
                {
                    ChangeMiscFlags(profile, 0, kMiscAllDown);
                    if (m_context.profileMonitor != nullptr)
                        m_context.profileMonitor->ForceSave(slot);
                }
            }
        return kMsgResultHandled;
    case kMsgAwardCoins:
        if (m_context.entities != nullptr)
        {
            KyEntityMessage taken(kMsgPickupTaken);
            // The award is passed on as a pickup of kind 4 with the coin count as its value. This
            // manager subscribes to the same id, but kind 4 adds to none of its counters, so
            // nothing is counted twice.
            taken.SetArgument(KyPickupTakenInfo{nullptr, 4, message.GetArgument<int32_t>()});
            taken.SetResult<int32_t>(0);
            m_context.entities->SendMsgToSubscribers(taken);
        }
        return kMsgResultHandled;
    case kMsgPickupCounts:
        if (auto* counts = message.GetArgument<PickupCollectionCounts*>())
        {
            *counts = m_pickups;
            // Set after the copy, which would overwrite it: the running currency lives in the
            // tracker, not in m_pickups.
            counts->currency = CurrentCurrency();
        }
        return kMsgResultHandled;
    case kMsgExitPenalty:
    {
        bool active = false;
        // Leaving costs something only in a level of status 1 whose type is neither 4 nor 5; in
        // all other cases the answer is false without asking anyone.
        if (m_levelStatus == 1 && m_levelType != 4 && m_levelType != 5 && m_context.entities != nullptr)
        {
            // The objective tracker answers through a pointer to the index.
            int32_t index = -1;
            KyEntityMessage query(kMsgCurrentObjective);
            query.SetArgument<int32_t*>(&index);
            m_context.entities->SendMsgToSubscribers(query);
            // The index stays -1 when nobody answers, which means no penalty. Index 0 already
            // counts in an ordinary level, while an HQ level needs index 1 or more.
            active = index >= (m_hqLevel != 0 ? 1 : 0);
        }
        message.SetArgument<bool>(active);
        return kMsgResultHandled;
    }
    case kMsgFauxSpawnInfo:
        message.SetArgument<const KyLevelFauxDuvevSpawnInfo*>(level != nullptr ? level->GetFauxDuvevSpawnInfo()
                                                                                : nullptr);
        return kMsgResultHandled;
    case kMsgCharacterCreated:
        return OnPlayerCharacterCreated(message.GetArgument<KyEntityHandle>());
    case kMsgPendingEnd:
    {
        // Several bits can be set together, so the order decides: a fail (2) beats a completed
        // mission (1), which beats a bonus victory (3), and 0 means no end is pending. The pending
        // and the announced bit of an end count alike. OnPlayerCharacterCreated picks its message
        // type in the same order, and the two must agree.
        int32_t answer = 0;
        if ((m_pendingEnd & (kPendingFail | kAnnouncedFail)) != 0)
            answer = 2;
        else if ((m_pendingEnd & (kPendingMissionComplete | kAnnouncedMissionComplete)) != 0)
            answer = 1;
        else if ((m_pendingEnd & (kPendingBonusVictory | kAnnouncedBonusVictory)) != 0)
            answer = 3;
        message.SetArgument<int32_t>(answer);
        return kMsgResultHandled;
    }
    case kMsgRecoverLostItem:
        if (const auto* record = message.GetArgument<const tLostItemId*>())
            OnRecoverLostItem(*record);
        return kMsgResultHandled;
    case kMsgPlayVideo:
        return StartInLevelVideo(message);
    case kMsgEndLevelStoryAction:
        // Only notes that it happened; this bit is not among those that close joining.
        m_pendingEnd |= kEndLevelStoryAction;
        return kMsgResultHandled;
    case kMsgTutorialExtract:
        // UpdateJoinInProgress reads this bit and closes joining while it is set.
        m_pendingEnd |= kTutorialExtractArea;
        return kMsgResultHandled;
    default:
        return kMsgResultNotHandled;
    }
}

void KyLevelManager::OnApplyLevelModifier(const KyLevelModifier& modifier, bool applied)
{
    // The played time lock is a counter, not a switch, so modifiers can overlap: two that disable
    // it bring it to 2, and taking one back leaves 1. The enabling modifier counts the other way
    // round.
    if (modifier.statId == kModEnablePlayedTime)
        m_playedTimeLock = int8_t(m_playedTimeLock + (applied ? -1 : 1));
    else if (modifier.statId == kModDisablePlayedTime)
        m_playedTimeLock = int8_t(m_playedTimeLock + (applied ? 1 : -1));
    else if (modifier.statId == kModSetLevelType)
    {
        // The bonus mark has wide effect: deaths then cost neither items nor currency, and
        // AddLostItems takes nothing in.
        if (modifier.paramText.EqualsCString("bonus"))
            m_bonus = 1;
        else if (modifier.paramText.EqualsCString("checkpoint"))
            m_checkpoint = 1;
    }
    else if (modifier.statId == kModShowBackpack)
    {
        KyPlayerHandleArray players;
        KyGameEntityUtils::GetPlayerCharacters(players);
        if (applied)
        {
            // Kept as a copy so that characters created later get the backpack too, through
            // OnPlayerCharacterCreated.
            m_destroyPropBackpack = modifier;
            m_hasDestroyPropBackpack = true;
            for (int32_t i = 0; i < players.count; ++i)
                ApplyDestroyPropBackpackLevelModifier(modifier, players.handles[i]);
        }
        else if (m_hasDestroyPropBackpack && m_destroyPropBackpack.paramText == modifier.paramText)
        {
            // Reached only when the modifier taken back has the same paramText as the kept one. If
            // a newer backpack has replaced it meanwhile, the late removal of the old one leaves
            // the new one showing.
            m_destroyPropBackpack = KyLevelModifier();
            m_hasDestroyPropBackpack = false;
            if (m_context.entities != nullptr)
                for (int32_t i = 0; i < players.count; ++i)
                {
                    KyEntityMessage hide(kMsgHideBackpack);
                    m_context.entities->SendMsg(players.handles[i], hide);
                }
        }
    }
    else if (modifier.statId == kModDisableJoin)
        m_joinLock = int8_t(m_joinLock + (applied ? 1 : -1));
}

void KyLevelManager::ApplyDestroyPropBackpackLevelModifier(const KyLevelModifier& modifier,
                                                           const KyEntityHandle& player)
{
    // The text must hold exactly one semicolon, with the frame before it and the clip after it.
    // "crate;fill" gives the frame "crate" and the clip "fill"; "crate" and "a;b;c" are logged and
    // refused.
    const char* text = modifier.amountText.CStr();
    const char* split = std::strchr(text, ';');
    if (split == nullptr || std::strchr(split + 1, ';') != nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyLevelManager::ApplyDestroyPropBackpackLevelModifier",
              "Failed to extract backpack frame and progress clip from '%s'", text);
        return;
    }
    if (m_context.entities == nullptr)
        return;
    KyStringFixed<64> frame;
    // Copies only the characters ahead of the semicolon, 5 in "crate;fill"; the clip then starts
    // one past it.
    frame.AssignChars(text, int32_t(split - text));
    KyStringFixed<64> clip(split + 1);
    KyEntityMessage show(kMsgShowBackpack);
    // The frame travels in the argument slot and the clip in the result slot, since one message
    // has to carry both strings.
    show.SetArgument<KyStringFixed<64>>(frame);
    show.SetResult<KyStringFixed<64>>(clip);
    m_context.entities->SendMsg(player, show);
}

void KyLevelManager::OnLevelStart()
{
    // The start takes effect once. A repeated LevelStart would otherwise spawn the initial loot
    // and send the messages below again.
    if (m_levelStarted != 0)
        return;
    m_levelStarted = 1;
    // Below 0 no section is active, so there is nothing to place loot in.
    if (m_currentSection >= 0)
        SpawnInitialLoot(m_currentSection, m_levelSeed);
    if (m_context.entities == nullptr)
        return;
    // A join error noted earlier is held until the level starts, and subscribers hear of it then.
    if (m_joinErrorPending != 0)
    {
        KyEntityMessage message(kMsgInformJoinError);
        m_context.entities->SendMsgToSubscribers(message);
    }
    if (m_levelType == 3)
    {
        KyEntityMessage message(kMsgStartPostFailSpawn);
        m_context.entities->SendMsgToSubscribers(message);
    }
}

int32_t KyLevelManager::OnPlayerCharacterCreated(const KyEntityHandle& handle)
{
    // Other entities are answered as not handled and get neither the backpack nor the messages
    // below.
    if (!KyGameEntityUtils::IsPlayerEntity(handle))
        return kMsgResultNotHandled;
    // Catches up on a backpack modifier that was applied before this character existed.
    if (m_hasDestroyPropBackpack)
        ApplyDestroyPropBackpackLevelModifier(m_destroyPropBackpack, handle);
    // A character created after the level's end was announced has missed that announcement. The
    // host repeats it to this one player, with the type chosen in the order QueryPendingEndLevel
    // uses.
    if (IsHost() && m_link != nullptr)
    {
        uint8_t type = 0;
        if ((m_pendingEnd & (kPendingFail | kAnnouncedFail)) != 0)
            type = 165;
        else if ((m_pendingEnd & (kPendingMissionComplete | kAnnouncedMissionComplete)) != 0)
            type = 166;
        else if ((m_pendingEnd & (kPendingBonusVictory | kAnnouncedBonusVictory)) != 0)
            type = 167;
        // Type 0 means no end is pending, the usual case. A user without a network player has
        // nobody to send to and is skipped.
        if (type != 0)
        {
            IKyNetPlayer* receiver = m_link->GetPlayerOfUser(KyGameEntityUtils::GetPlayerIndex(handle));
            if (receiver != nullptr)
                SendPendingMessage(type, kSendTargetAll, receiver);
        }
    }
    // Filling the timer makes the host's next UpdateBroadcastLostItems send at once, so a player
    // who has just joined need not wait out the interval for the list.
    m_lostItemBroadcastTimer = kLostItemBroadcastInterval;
    return kMsgResultHandled;
}

// --- Deaths and penalties ------------------------------------------------------

int32_t KyLevelManager::HandleInformPlayerDeathMessage(KyEntityMessage& message)
{
    // The damage source rides in the result as {name hash, type}.
    const auto source = message.GetResult<std::pair<uint32_t, int32_t>>();
    // Source type 8 is left out entirely: no penalty, no profile flags and no message to spawn
    // fail items.
    if (source.second == 8)
        return kMsgResultHandled;
    // Taken once, so the dying user's flags and the all-down part below work from the same answer.
    const bool allDown = !AnyPlayerUp(m_context.entities);
    const KyEntityHandle dying = message.GetArgument<KyEntityHandle>();
    const int32_t index = KyGameEntityUtils::GetPlayerIndex(dying);
    KyGameUserBase* user =
        m_context.users != nullptr && index >= 0 ? m_context.users->GetActiveGameUser(index) : nullptr;
    // Each machine charges its own users only. The death of a remote player goes on to the
    // all-down part, while its penalties are requested on the machine it plays on.
    if (user != nullptr && user->m_local)
    {
        if (m_bonus == 0)
        {
            ApplyDeathInventoryPenaltyToLocalUser(user);
            ApplyDeathCurrencyPenaltyToLocalUser(user);
        }
        // The last player to fall gets 0x08 | 0x40 = 0x48 set, any earlier one only 0x08, and 0x30
        // is cleared in both cases.
        if (m_levelStatus == 1 && user->m_profile != nullptr)
            ChangeMiscFlags(user->m_profile, kMiscDied | (allDown ? kMiscAllDown : 0u), kMiscDeathClear);
        // Comes after the penalties and the flag change, so the save is requested with the new
        // flags in place.
        if (m_context.profileMonitor != nullptr)
            m_context.profileMonitor->ForceSave(index);
    }
    if (allDown)
    {
        if (m_context.users != nullptr)
            for (int32_t slot = 0; slot < KyGameUserManagerBase::kMaxUsers; ++slot)
            {
                // The dying user's own slot was dealt with above.
                if (slot == index)
                    continue;
                KyGameUserBase* other = m_context.users->GetActiveGameUser(slot);
                if (other == nullptr || !other->m_local)
                    continue;
                ChangeMiscFlags(other->m_profile, kMiscAllDown);
                if (m_context.profileMonitor != nullptr)
                    m_context.profileMonitor->ForceSave(slot);
            }
        // The host alone tells the machines to spawn the fail pickups, or each machine's message
        // would add another set. The two sends are independent: if the items message fails, the
        // currency message still goes out.
        if (m_bonus == 0 && IsHost())
        {
            if (!SendPendingMessage(kMsgTypeSpawnFailItems, kSendTargetAllIfHost, nullptr))
                KyLog(kLogError, g_logChannelDefault, "KyLevelManager::HandleInformPlayerDeathMessage",
                      "Failed to inform remote users to spawn fail items");
            if (!SendPendingMessage(kMsgTypeSpawnFailCurrency, kSendTargetAllIfHost, nullptr))
                KyLog(kLogError, g_logChannelDefault, "KyLevelManager::HandleInformPlayerDeathMessage",
                      "Failed to inform remote users to spawn fail currency");
        }
    }
    return kMsgResultHandled;
}

namespace
{
// The item lists a death can cost: collected items (group A) and special items (group B).
KyInventory* PenaltyList(KyGameUserProfile& profile, int32_t list)
{
    return KyGameUserProfileUtils::GetCollectedItemList(&profile, list);
}

// The reference a lost item travels as: unique id, kind, list and player index.
tLostItemId PenaltyRecord(const KyInventoryItem& item, int32_t list, int32_t playerIndex)
{
    tLostItemId record;
    // Bytes 0 to 3 hold the unique id, 4 to 7 the kind, 8 the list and 9 the player index. An id
    // of 258 is written as 02 01 00 00. SameRecord compares this layout, so it has to be the same
    // on every machine.
    WriteU32(record.bytes, uint32_t(item.GetUniqueId()));
    WriteU32(record.bytes + 4, uint32_t(item.GetKind()));
    record.bytes[8] = uint8_t(list);
    record.bytes[9] = uint8_t(playerIndex);
    record.valid = true;
    return record;
}

// The player entity of an active user and the user's slot; a null handle (and
// slot -1 when the user is not active) otherwise.
KyEntityHandle ActiveUserPlayer(KyGameUserManagerBase& users, const KyGameUserBase* user, int32_t& index)
{
    // The slot is found by comparing pointers; an index of -1 tells the caller that the user is in
    // no active slot.
    index = -1;
    for (int32_t slot = 0; slot < KyGameUserManagerBase::kMaxUsers; ++slot)
        if (users.GetActiveGameUser(slot) == user)
            index = slot;
    return index >= 0 ? KyGameEntityUtils::GetPlayerEntityHandle(index) : KyEntityHandle();
}
}  // namespace

// Picks random items from the local user's four lists and asks the host to turn them into lost
// items. The lists are only read here. The host's OnRequestLostItemsMessage records the chosen
// items and has pickups spawned for them.
void KyLevelManager::ApplyDeathInventoryPenaltyToLocalUser(KyGameUserBase* user)
{
    static constexpr const char* kFunction = "KyLevelManager::ApplyDeathInventoryPenaltyToLocalUser";
    if (user == nullptr || user->m_profile == nullptr || m_context.users == nullptr)
        return;
    int32_t index = -1;
    const KyEntityHandle player = ActiveUserPlayer(*m_context.users, user, index);
    if (player.IsNull())
        return;
    KyGameUserProfile& profile = *user->m_profile;
    uint32_t counts[4];
    uint32_t total = 0;
    for (int32_t list = 0; list < 4; ++list)
    {
        const KyInventory* items = PenaltyList(profile, list);
        // A missing list counts as empty, and a negative count is raised to 0 before it becomes
        // unsigned, where it would turn into a huge number.
        counts[list] = items != nullptr ? uint32_t(std::max(0, items->GetAllItemCount())) : 0u;
        total += counts[list];
    }
    if (total == 0)
        return;
    KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance();
    const float percent =
        random->RandRange(m_settings.deathPenalty[0], m_settings.deathPenalty[1]);
    // With 30 items and a draw of 10 percent the result is 3. With 5 items it is 0.5, and below 1
    // nothing is lost.
    const float lose = float(total) * percent / 100.0f;
    // Written as a negated comparison so that a NaN from the settings leaves here too and is never
    // converted to an integer.
    if (!(lose >= 1.0f))
        return;
    uint32_t n = uint32_t(lose);
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Calculated number of items to lose: %u of %u total", n, total);
    // The limit is also the size of groupA and groupB, since all chosen items may fall into one
    // group. It must not exceed kMaxLostItemsPerRequest either, because the message has room for 8
    // records.
    if (n > kMaxItemsLostPerDeath)
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction,
              "Limiting number of items to lose (should be %u, limiting to %u)", n, kMaxItemsLostPerDeath);
        n = kMaxItemsLostPerDeath;
    }
    // A player cannot lose more items than it holds.
    const uint32_t candidates = std::min(total, kMaxItemsChosenFrom);
    n = std::min(n, candidates);
    uint32_t order[kMaxItemsChosenFrom];
    // Fills order with a shuffled sequence of the candidate indices. Taking its first n entries
    // picks n different items, which single random draws would not ensure.
    random->Permutation(order, int32_t(candidates));

    tLostItemId groupA[kMaxItemsLostPerDeath];
    tLostItemId groupB[kMaxItemsLostPerDeath];
    uint32_t countA = 0;
    uint32_t countB = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        // The index counts through all four lists in a row. With counts of 3, 2, 4 and 1, index 6
        // passes list 0 (6 - 3 = 3) and list 1 (3 - 2 = 1) and ends at item 1 of list 2.
        uint32_t itemIndex = order[i];
        for (int32_t list = 0; list < 4; ++list)
        {
            if (itemIndex >= counts[list])
            {
                itemIndex -= counts[list];
                continue;
            }
            KyInventory* items = PenaltyList(profile, list);
            const KyInventoryItem* item = items != nullptr ? items->GetItemAt(int32_t(itemIndex)) : nullptr;
            // An entry that cannot be fetched is passed over without a substitute, so fewer than n
            // items may be lost.
            if (item != nullptr)
            {
                // Lists 0 and 1 go to group A, lists 2 and 3 to group B, which the host spawns as
                // special items.
                if (list < 2)
                    groupA[countA++] = PenaltyRecord(*item, list, index);
                else
                    groupB[countB++] = PenaltyRecord(*item, list, index);
            }
            break;
        }
    }
    if (countA + countB == 0)
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Failed to find any items to lose");
        return;
    }
    // Sent at full size even for one item, because the host refuses anything shorter; unused
    // records stay zero.
    uint8_t message[kRequestLostItemsSize] = {};
    // Local delivery is on because the dying player may be on the host itself, whose handler has
    // to see the request as well.
    KyLevelManagerDefs::WriteSessionHeader(message, kMsgTypeRequestLostItems, kRequestLostItemsSize, true);
    message[4] = uint8_t(countA);
    message[5] = uint8_t(countB);
    message[6] = uint8_t(index);
    const KyEntity* entity = player.Get();
    // Should the entity be gone already, the position is sent as 0, 0.
    WriteF32(message + 8, entity != nullptr ? entity->GetPosition().x : 0.0f);
    WriteF32(message + 12, entity != nullptr ? entity->GetPosition().y : 0.0f);
    WriteU32(message + 16, uint32_t(player.GetNetworkId()));
    uint8_t* records = message + 20;
    // The records lie without a gap, group A before group B. The host gets no marker between them
    // and splits them at countA.
    for (uint32_t i = 0; i < countA; ++i, records += kLostItemRecordSize)
        std::memcpy(records, groupA[i].bytes, kLostItemRecordSize);
    for (uint32_t i = 0; i < countB; ++i, records += kLostItemRecordSize)
        std::memcpy(records, groupB[i].bytes, kLostItemRecordSize);
    if (m_link == nullptr || !m_link->SendMessage(message, kSendTargetHost, nullptr))
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to request lost items");
}

// The currency side of a death, in the same two steps: the amount is drawn here, and the host
// spawns and subtracts it in OnRequestLostCurrencyMessage. Nothing is taken from the player at
// this point.
void KyLevelManager::ApplyDeathCurrencyPenaltyToLocalUser(KyGameUserBase* user)
{
    if (user == nullptr || m_context.users == nullptr || m_context.entities == nullptr)
        return;
    int32_t index = -1;
    const KyEntityHandle player = ActiveUserPlayer(*m_context.users, user, index);
    if (player.IsNull())
        return;
    // The tracker writes its currency through the pointer it is sent.
    int64_t currency = 0;
    KyEntityMessage query(kMsgCurrentLevelCurrency);
    query.SetArgument<int64_t*>(&currency);
    m_context.entities->SendMsgToSubscribers(query);
    // The amount is still 0 when no tracker answers, so this covers that case as well as a player
    // with no currency.
    if (currency <= 0)
        return;
    const float percent =
        KyRandNonDetNumManager::GetInstance()->RandRange(m_settings.deathPenalty[2], m_settings.deathPenalty[3]);
    // With 2500 currency and a draw of 10 percent, 250 are lost. As with items, a result below 1
    // or a NaN costs nothing.
    const float lost = float(currency) * percent / 100.0f;
    if (!(lost >= 1.0f))
        return;
    uint8_t message[kRequestLostCurrencySize] = {};
    KyLevelManagerDefs::WriteSessionHeader(message, kMsgTypeRequestLostCurrency, kRequestLostCurrencySize, true);
    message[4] = uint8_t(index);
    // The limit is applied while the amount is still a float. Converting a float beyond the 32-bit
    // range to an integer is undefined, so the order of the two steps matters.
    WriteU32(message + 8, uint32_t(std::min(lost, float(kMaxLostCurrency))));
    const KyEntity* entity = player.Get();
    WriteF32(message + 12, entity != nullptr ? entity->GetPosition().x : 0.0f);
    WriteF32(message + 16, entity != nullptr ? entity->GetPosition().y : 0.0f);
    if (m_link == nullptr || !m_link->SendMessage(message, kSendTargetHost, nullptr))
        KyLog(kLogError, g_logChannelDefault, "KyLevelManager::ApplyDeathCurrencyPenaltyToLocalUser",
              "Failed to request lost currency");
}

bool KyLevelManager::OnRequestLostItemsMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to)
{
    (void)to;
    static constexpr const char* kFunction = "KyLevelManager::OnRequestLostItemsMessage";
    // Outside input: the size, the counts and the sender are checked before
    // anything is read or believed.
    if (message == nullptr || KyGameSessionMessageDefs::ReadSize(message) < kRequestLostItemsSize || !IsHost())
        return false;
    // Each count is one byte, so the sum is at most 510 and cannot wrap. The player index cannot
    // be negative for the same reason.
    const uint32_t countA = message[4];
    const uint32_t countB = message[5];
    const int32_t playerIndex = message[6];
    // The sum is limited rather than each count, because both groups share the array of 8 records
    // below. Counts of 5 and 4 are refused.
    if (countA + countB > kMaxLostItemsPerRequest || playerIndex >= KyGameUserManagerBase::kMaxUsers)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Refused lost items request (%u + %u items, player %d)",
              countA, countB, playerIndex);
        return false;
    }
    // A peer can give up items for its own player only; the host may do so for anyone.
    if (m_link == nullptr || !m_link->IsSenderOwnerOrHost(from, playerIndex))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Refused lost items request for player %d from another peer",
              playerIndex);
        return false;
    }
    const float x = ReadF32(message + 8);
    const float y = ReadF32(message + 12);
    const KyEntityHandle player = KyEntityHandle::FromNetworkId(int32_t(ReadU32(message + 16)));
    tLostItemId records[kMaxLostItemsPerRequest];
    for (uint32_t i = 0; i < countA + countB; ++i)
    {
        std::memcpy(records[i].bytes, message + 20 + i * kLostItemRecordSize, kLostItemRecordSize);
        records[i].valid = true;
    }
    // The first countA records are spawned as ordinary items, the rest as special ones. The split
    // relies on the order in which the sender packed them.
    AddLostItems(player, x, y, false, records, countA);
    AddLostItems(player, x, y, true, records + countA, countB);
    return true;
}

// Adds records to the host's list of lost items and requests a pickup for each new one. Full lists
// and repeats are handled per record, so part of a request can be accepted.
void KyLevelManager::AddLostItems(const KyEntityHandle& player, float x, float y, bool special,
                                  const tLostItemId* records, uint32_t count)
{
    // A bonus level loses nothing.
    if (m_bonus != 0)
        return;
    bool added = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Once the list is full the remaining records are dropped and get no pickup.
        // UpdateBroadcastLostItems sizes its message by the same limit.
        if (int32_t(m_lostItems.size()) >= kMaxLostItems)
            break;
        const tLostItemId& record = records[i];
        // A record already held is skipped, so a request that arrives twice does not spawn the
        // same item twice.
        if (std::any_of(m_lostItems.begin(), m_lostItems.end(),
                        [&](const tLostItemId& held) { return SameRecord(held, record); }))
            continue;
        m_lostItems.push_back(record);
        m_lostItems.back().valid = true;
        KySpawnPickupItemMessage::PostRequestSpawnLostItem(player, Math::KyVector2(x, y), special, record);
        added = true;
    }
    if (added)
    {
        // The timer is filled so that the next update sends the new list to the clients; listeners
        // on this machine are told once for the whole batch.
        m_lostItemBroadcastTimer = kLostItemBroadcastInterval;
        InformLostItemsChanged();
    }
}

void KyLevelManager::InformLostItemsChanged()
{
    if (m_context.entities == nullptr)
        return;
    // The listeners (the level HUD) read the ids as UUIDs.
    std::vector<KyUuid> ids(m_lostItems.size());
    for (size_t i = 0; i < m_lostItems.size(); ++i)
    {
        std::copy(std::begin(m_lostItems[i].bytes), std::end(m_lostItems[i].bytes), ids[i].m_data);
        ids[i].m_valid = m_lostItems[i].valid;
    }
    KyEntityMessage message(kMsgLostItemsChanged);
    // Listeners get a pointer to a local vector that is gone when this function returns, so they
    // must copy what they want to keep.
    message.SetArgument<const std::vector<KyUuid>*>(&ids);
    m_context.entities->SendMsgToSubscribers(message);
}

void KyLevelManager::OnRecoverLostItem(const tLostItemId& record)
{
    auto it = std::find_if(m_lostItems.begin(), m_lostItems.end(),
                           [&](const tLostItemId& held) { return SameRecord(held, record); });
    // An unknown record is ignored, which also covers a second recovery of the same item.
    if (it == m_lostItems.end())
        return;
    // Erasing keeps the order of the remaining records, and clients compare the lists position by
    // position.
    m_lostItems.erase(it);
    m_lostItemBroadcastTimer = kLostItemBroadcastInterval;
    InformLostItemsChanged();
}

bool KyLevelManager::OnRequestLostCurrencyMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to)
{
    (void)to;
    // The size is tested before any field is read, and only the host acts on the request.
    if (message == nullptr || KyGameSessionMessageDefs::ReadSize(message) < kRequestLostCurrencySize || !IsHost())
        return false;
    const int32_t playerIndex = message[4];
    // The range test comes first, so an index that fits no user is never looked up.
    if (playerIndex >= KyGameUserManagerBase::kMaxUsers || m_link == nullptr ||
        !m_link->IsSenderOwnerOrHost(from, playerIndex))
    {
        KyLog(kLogError, g_logChannelDefault, "KyLevelManager::OnRequestLostCurrencyMessage",
              "Refused lost currency request for player %d", playerIndex);
        return false;
    }
    // The sender applies the same limit, but the number comes over the network and is limited
    // again here.
    const uint32_t amount = std::min(ReadU32(message + 8), kMaxLostCurrency);
    if (m_context.entities == nullptr)
        return true;
    // The item creator reads a signed count and a pointer to the position
    // (the count is bounded far below the signed range above).
    const Math::KyVector2 at(ReadF32(message + 12), ReadF32(message + 16));
    KyEntityMessage lost(kMsgSpawnLostCurrency);
    // One amount is used for both messages, the pickup and the subtraction, so what appears in the
    // level equals what is taken away.
    lost.SetArgument<int32_t>(int32_t(amount));
    // Points to a local, which lives until both sends are done; a receiver must not keep the
    // pointer.
    lost.SetResult<const Math::KyVector2*>(&at);
    m_context.entities->SendMsgToSubscribers(lost);
    KyEntityMessage subtract(kMsgSubtractCurrency);
    subtract.SetArgument<int64_t>(int64_t(amount));
    m_context.entities->SendMsgToSubscribers(subtract);
    return true;
}

bool KyLevelManager::OnSpawnFailItemsMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to)
{
    (void)message, (void)from, (void)to;
    if (m_context.entities != nullptr)
    {
        // The session message carries nothing but its type; the work is done by whoever subscribes
        // to SpawnFailItems on this machine.
        KyEntityMessage spawn(kMsgSpawnFailItems);
        m_context.entities->SendMsgToSubscribers(spawn);
    }
    return true;
}

bool KyLevelManager::OnSpawnFailCurrencyMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to)
{
    (void)message, (void)from, (void)to;
    if (m_context.entities != nullptr)
    {
        // Passed on in the same way as the fail items, under its own id, so items and currency can
        // be spawned by different entities.
        KyEntityMessage spawn(kMsgSpawnFailCurrency);
        m_context.entities->SendMsgToSubscribers(spawn);
    }
    return true;
}

// Sends the whole list of lost items at intervals from the host to the clients. A client that
// missed a change or joined late is brought up to date by the next broadcast.
void KyLevelManager::UpdateBroadcastLostItems(float dt)
{
    if (!IsHost() || !IsNetworkSessionActive())
        return;
    m_lostItemBroadcastTimer += dt;
    if (m_lostItemBroadcastTimer < kLostItemBroadcastInterval)
        return;
    // Set to zero instead of reduced by the interval, so a very long frame leads to one broadcast
    // and not to several in a row.
    m_lostItemBroadcastTimer = 0.0f;
    const uint32_t n = uint32_t(std::min<size_t>(m_lostItems.size(), size_t(kMaxLostItems)));
    uint8_t message[8 + kLostItemRecordSize * kMaxLostItems] = {};
    // Three items make 8 + 3 * 16 = 56 bytes. An empty list is sent too, as 8 bytes with a count
    // of 0, which is how clients learn that the last item is gone.
    const uint32_t size = 8 + kLostItemRecordSize * n;
    // Local delivery is off: the host's own list is the source and needs no copy.
    KyLevelManagerDefs::WriteSessionHeader(message, kMsgTypeLostItems, size, false);
    message[4] = uint8_t(n);
    for (uint32_t i = 0; i < n; ++i)
        std::memcpy(message + 8 + i * kLostItemRecordSize, m_lostItems[i].bytes, kLostItemRecordSize);
    if (m_link == nullptr || !m_link->SendMessage(message, kSendTargetAllIfHost, nullptr))
        KyLog(kLogError, g_logChannelDefault, "KyLevelManager::UpdateBroadcastLostItems", "Failed to inform lost items");
}

bool KyLevelManager::OnLostItemsMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer* to)
{
    (void)to;
    // Accepted by clients only, and only from the host, whose list replaces the client's own.
    if (message == nullptr || IsHost() || m_link == nullptr || !m_link->IsHostPlayer(from))
        return false;
    const uint32_t size = KyGameSessionMessageDefs::ReadSize(message);
    // Byte 4 is read next, so the message must hold at least the 8 bytes before the records.
    if (size < 8)
        return false;
    const uint32_t n = message[4];
    // The count is limited first, which keeps the multiplication small. A count of 3 in 40 bytes
    // is refused, since 56 are needed.
    if (n > uint32_t(kMaxLostItems) || size < 8 + kLostItemRecordSize * n)
    {
        KyLog(kLogError, g_logChannelDefault, "KyLevelManager::OnLostItemsMessage",
              "Refused lost items of %u records in %u bytes", n, size);
        return false;
    }
    std::vector<tLostItemId> received(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        std::memcpy(received[i].bytes, message + 8 + i * kLostItemRecordSize, kLostItemRecordSize);
        received[i].valid = true;
    }
    // The list arrives again at every interval, mostly unchanged. Comparing it record by record in
    // order keeps listeners from being told when nothing is different.
    bool changed = received.size() != m_lostItems.size();
    for (size_t i = 0; !changed && i < received.size(); ++i)
        changed = !SameRecord(received[i], m_lostItems[i]);
    if (changed)
    {
        m_lostItems.swap(received);
        InformLostItemsChanged();
    }
    return true;
}

// --- Profiles, joining and leaving ------------------------------------------------

void KyLevelManager::UpdateSaveProfiles(float dt)
{
    // Level types 4 and 5 are left out, and so is the first second of a level or a section.
    if (m_context.users == nullptr || m_context.profileMonitor == nullptr || m_levelType == 4 || m_levelType == 5 ||
        m_timeSinceLevelStart < 1.0f || m_timeSinceSectionStart < 1.0f || m_currentSection < 0)
        return;
    m_saveTimer += dt;
    if (m_saveTimer < 2.0f)
        return;
    m_saveTimer = 0.0f;
    bool penalty = false;
    if (m_context.entities != nullptr)
    {
        // Asks its own handler directly, so the profile flag follows the same rule that other
        // entities get from QueryExitLevelPenaltyActive.
        KyEntityMessage query(KyHash::Compute("QueryExitLevelPenaltyActive"));
        query.SetArgument<bool>(false);
        HandleMessage(query);
        penalty = query.GetArgument<bool>();
    }
    // With neither an exit penalty nor a bonus level there is nothing to note in the profiles.
    if (!penalty && m_bonus == 0)
        return;
    for (int32_t slot = 0; slot < KyGameUserManagerBase::kMaxUsers; ++slot)
    {
        KyGameUserProfile* profile = LocalProfile(m_context.users->GetActiveGameUser(slot));
        if (profile == nullptr)
            continue;
        const uint32_t flags = KyGameUserProfileUtils::GetMiscFlags(profile);
        uint32_t set = 0;
        // The bonus flag takes the place of the penalty flags. Otherwise one penalty bit is chosen
        // by whether a network session is active, and a bit already set is kept: a profile marked
        // online stays so after the session has ended.
        if (m_bonus != 0)
            set = (flags & kMiscBonusLevel) == 0 ? kMiscBonusLevel : 0;
        else if ((flags & (kMiscPenaltyOnline | kMiscPenaltyOffline)) == 0)
            set = IsNetworkSessionActive() ? kMiscPenaltyOnline : kMiscPenaltyOffline;
        // A profile that already carries its flag is skipped; without this it would be saved again
        // every two seconds.
        if (set == 0)
            continue;
        ChangeMiscFlags(profile, set);
        KyLog(kLogStatus, g_logChannelDefault, "KyLevelManager::UpdateSaveProfiles",
              "Saving profile after change in misc flags due to bonus level or exit level penalty change");
        m_context.profileMonitor->ForceSave(slot);
    }
}

void KyLevelManager::HandleGameUserLeft(KyGameUserBase* user)
{
    // A user's leaving matters only when nobody left in the level is up, for then the remaining
    // players are all down.
    if (user == nullptr || m_context.users == nullptr || AnyPlayerUp(m_context.entities))
        return;
    // While the network session is in its state 9 the leaving changes nothing here.
    if (IKyNet* net = m_context.session != nullptr ? m_context.session->GetNetworkSystem() : nullptr;
        net != nullptr && net->GetState() == kLevelManagerNetStateWaitedOut)
        return;
    for (int32_t slot = 0; slot < KyGameUserManagerBase::kMaxUsers; ++slot)
    {
        KyGameUserBase* other = m_context.users->GetActiveGameUser(slot);
        // The user who is leaving is passed over, as are remote users; the others on this machine
        // get the all-down flag and a save.
        if (other == nullptr || other == user || !other->m_local)
            continue;
        ChangeMiscFlags(other->m_profile, kMiscAllDown);
        if (m_context.profileMonitor != nullptr)
            m_context.profileMonitor->ForceSave(slot);
    }
}

void KyLevelManager::UpdateJoinInProgress()
{
    // At status -1 nothing is touched, and m_joinAllowed and the join monitor keep their last
    // state.
    if (m_levelStatus == -1)
        return;
    const KyLevelSectionData* section = GetSection(m_currentSection);
    // Every condition must hold: a level status other than 0, no end pending or announced, both
    // start times past the gate, and a main section without a join lock. The lock is a counter, so
    // with two locking modifiers applied, removing one still keeps joining closed.
    bool allowed = m_levelStatus != 0 &&
                   (m_pendingEnd & (kPendingFail | kPendingBonusVictory | kAnnouncedFail | kAnnouncedBonusVictory |
                                    kPendingMissionComplete | kAnnouncedMissionComplete | kTutorialExtractArea)) == 0 &&
                   m_levelType != 5 && !(m_endLevelTimer > 0.0f) && m_timeSinceLevelStart >= kJoinGateSeconds &&
                   m_timeSinceSectionStart >= kJoinGateSeconds && section != nullptr && m_joinLock <= 0 &&
                   section->mainEntry != 0;
    if (allowed && m_context.entities != nullptr)
    {
        KyEntityMessage query(kMsgAutoExtract);
        // Preset to false, so joining stays open when nobody answers. The question is put only if
        // the conditions above already allow joining.
        query.SetArgument<bool>(false);
        m_context.entities->SendMsgToSubscribers(query);
        allowed = !query.GetArgument<bool>();
    }
    m_joinAllowed = allowed;
    const bool host = m_context.users != nullptr && m_context.users->IsHost();
    // The host lets new members into the network session again.
    if (allowed && host && !KyGameSessionUtils::IsSessionOpenForJoining())
        KyGameSessionUtils::OpenSessionForJoining();
    IKyGameFlow* game = IKyGameFlow::Peek();
    KyGameUserJoinMonitor* monitor = game != nullptr ? game->GetJoinMonitor() : nullptr;
    // The monitor is switched only when its state differs from the wanted one, since this function
    // may run again with the same result.
    if (monitor != nullptr && monitor->IsActive() != allowed)
    {
        if (allowed)
            monitor->Activate(1, 0);
        else
        {
            monitor->Deactivate(true);
            return;
        }
    }
    // Users held while joining was closed come in now.
    if (allowed && host)
        if (auto* seats = dynamic_cast<KyGameUserManager*>(m_context.users); seats != nullptr && seats->GetOnHoldMask() != 0)
        {
            // The held users are resolved before the broadcast, so that it goes out after the
            // change to the on-hold state.
            seats->ResolveOnHoldUsers();
            if (m_context.session != nullptr)
                m_context.session->ForceBroadcastOnHold();
        }
}

// --- Videos --------------------------------------------------------------------

bool KyLevelManager::ShowVideoMenu(const KyRequestPlayVideoInLevelData& request, bool closePause)
{
    if (m_context.menus == nullptr)
        return false;
    // Only asked for by an in-level video, the one that can start from a running game with the
    // pause menu open.
    if (closePause && m_context.menus->IsMenuActive("PauseMenu"))
        m_context.menus->RemoveMenu("PauseMenu");
    auto* menu = dynamic_cast<IKyVideoMenu*>(m_context.menus->FindRegisteredMenu(IKyVideoMenu::kName));
    if (menu == nullptr)
        return false;
    KyVideoMenuRequest video;
    // The three flags are, in order, stopping the audio, allowing a skip and updating the rich
    // presence. The intro and outro requests set all of them.
    video.m_stopAudio = request.flags[0] != 0;
    video.m_skippable = request.flags[1] != 0;
    video.m_richPresence = request.flags[2] != 0;
    video.m_videoName = request.videoName;
    video.m_playFlags = request.mode;
    video.m_loadingScreenKind = request.value;
    video.m_creditsStart = request.overlayStartTime;
    video.m_onFinished = request.callback;
    video.m_onFinishedContext = request.context;
    // Must come before PushMenu, so that the menu already has its request when it opens.
    menu->SetRequest(video);
    m_context.menus->PushMenu(IKyVideoMenu::kName);
    return true;
}

// Common path of the intro, outro and in-level video. The flag passed by reference is the member
// that marks which of the three is playing, and it also tells this function which kind it has.
bool KyLevelManager::StartLevelVideo(const KyRequestPlayVideoInLevelData& request, uint8_t& flag)
{
    // An empty or unknown video name ends here, with no menu opened and the flag still 0. Callers
    // take false to mean that there is no video to wait for.
    if (request.videoName.IsEmpty() || m_context.videos == nullptr ||
        !m_context.videos->HasVideo(request.videoName.CStr()))
        return false;
    // Compares addresses, not values: only a request that came with m_inLevelVideo itself closes
    // the pause menu.
    ShowVideoMenu(request, &flag == &m_inLevelVideo);
    if (IsLoadingScreenShowing())
        m_context.loadingScreen->UpdateTransition();
    if (KyLevel* level = GetCurrentLevel())
        level->SetAudioSuspended(true);
    // Stays set until CloseVideoMenu; for an in-level video it makes StartInLevelVideo refuse the
    // next request.
    flag = 1;
    return true;
}

int32_t KyLevelManager::StartInLevelVideo(KyEntityMessage& message)
{
    // Handled but refused: the result slot tells the sender that no second video was started.
    if (m_inLevelVideo != 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KyLevelManager::StartInLevelVideo",
              "Failed to start in-level video when an in-level video is already playing");
        message.SetResult<bool>(false);
        return kMsgResultHandled;
    }
    const auto* request = message.GetArgument<const KyRequestPlayVideoInLevelData*>();
    // A null request gives false through the short-circuit and is never dereferenced.
    message.SetResult<bool>(request != nullptr && StartLevelVideo(*request, m_inLevelVideo));
    return kMsgResultHandled;
}

bool KyLevelManager::PlayLevelIntroVideo()
{
    const KyLevelSectionData* section = GetSection(m_currentSection);
    if (section == nullptr)
        return false;
    KyRequestPlayVideoInLevelData request;
    // Type 3 plays the section's own intro; the other types choose from fixed names below.
    if (m_levelType == 3)
        request.videoName = section->introVideo;
    else
    {
        // Which videos a profile has seen lives in the profile; only the
        // lockbox and first-level videos are played once.
        bool anySeen = false;
        std::vector<KyGameUserProfile*> profiles;
        if (m_context.users != nullptr)
            for (int32_t slot = 0; slot < KyGameUserManagerBase::kMaxUsers; ++slot)
                if (KyGameUserProfile* profile = LocalProfile(m_context.users->GetActiveGameUser(slot)))
                    profiles.push_back(profile);
        if (m_levelType == 4)
        {
            // One local profile that has seen the video is enough to skip it for everybody on this
            // machine.
            for (KyGameUserProfile* profile : profiles)
                anySeen = anySeen || KyGameUserProfileUtils::HasViewedLevelVideo(profile, 0);
            if (!anySeen)
            {
                // Every local profile is marked, so none of them brings the video up again in a
                // later level.
                for (KyGameUserProfile* profile : profiles)
                    KyGameUserProfileUtils::SetViewedLevelVideo(profile, 0);
                request.videoName = "video_kid_hideout";
            }
        }
        else if (m_hqLevel == 0 && m_levelType != 5)
        {
            // The same rule as above, under video index 1, for levels that are not HQ and not of
            // type 5.
            for (KyGameUserProfile* profile : profiles)
                anySeen = anySeen || KyGameUserProfileUtils::HasViewedLevelVideo(profile, 1);
            if (!anySeen)
            {
                for (KyGameUserProfile* profile : profiles)
                    KyGameUserProfileUtils::SetViewedLevelVideo(profile, 1);
                request.videoName = "video_tutorial_intro2b";
            }
        }
        // Covers a video already seen as well as a level that has none assigned.
        if (request.videoName.IsEmpty())
            request.videoName = "none";
    }
    request.flags[0] = request.flags[1] = request.flags[2] = 1;
    request.mode = 2;
    request.value = 0;
    request.overlayStartTime = -1.0f;
    return StartLevelVideo(request, m_introVideo);
}

bool KyLevelManager::PlayLevelOutroVideo()
{
    const KyLevelSectionData* section = GetSection(m_currentSection);
    if (section == nullptr)
        return false;
    KyRequestPlayVideoInLevelData request;
    request.videoName = section->outroVideo;
    // The outro takes its name and the start of its credits from the section; there is no record
    // of who has seen it, so it can play each time.
    request.overlayStartTime = section->outroCreditsOverlayStartTime;
    request.flags[0] = request.flags[1] = request.flags[2] = 1;
    request.mode = 2;
    return StartLevelVideo(request, m_outroVideo);
}

void KyLevelManager::CloseVideoMenu()
{
    // Without a video playing the menu manager is not called.
    if ((m_introVideo | m_outroVideo | m_inLevelVideo) == 0)
        return;
    // All three marks are cleared together because they share one video menu.
    m_introVideo = m_outroVideo = m_inLevelVideo = 0;
    if (m_context.menus != nullptr)
        m_context.menus->RemoveMenu("VideoMenu");
}

void KyLevelManager::CommitLevelPerformancePoints()
{
    if (KyLevel* level = GetCurrentLevel())
        level->CommitPerformancePoints();
}

// Collects the end-of-level numbers from several owners. Where the utility entity, the currency
// tracker or the entity builder is missing, the fields concerned keep their initial values.
KyLevelManager::LevelStatistics KyLevelManager::GetLevelStatistics() const
{
    LevelStatistics statistics;
    if (KyEntity* util = m_utilEntity.Get(); util != nullptr && m_context.entityBuilder != nullptr)
        statistics.score = m_context.entityBuilder->GetScore(*util);
    statistics.currency = CurrentCurrency();
    if (m_currencyTracker != nullptr && m_context.entityBuilder != nullptr)
        statistics.currencyPaid = m_context.entityBuilder->GetCurrencyPaid(*m_currencyTracker);
    // The rewards the level's entity creator made: items, special items, coins.
    if (KyEntity* util = m_utilEntity.Get())
        if (const auto* creator = KyFindComponentInterface<const IKyLevelRewardCounts>(util))
            for (int32_t i = 0; i < 3; ++i)
                statistics.creatorCounters[i] = uint32_t(std::max(creator->GetRewardCounts()[i], 0));
    statistics.pickups = m_pickups;
    // m_pickups does not keep the running currency, so it is filled in after the copy, with the
    // same number as statistics.currency.
    statistics.pickups.currency = statistics.currency;
    return statistics;
}

int64_t KyLevelManager::CurrentCurrency() const
{
    // Without a tracker or a builder to read it the currency counts as 0.
    if (m_currencyTracker == nullptr || m_context.entityBuilder == nullptr)
        return 0;
    return int64_t(m_context.entityBuilder->GetCurrency(*m_currencyTracker));
}

std::vector<uint32_t> KyLevelManager::GetObjectiveRecords()
{
    if (KyEntity* util = m_utilEntity.Get(); util != nullptr && m_context.entityBuilder != nullptr)
        return m_context.entityBuilder->TakeObjectiveRecords(*util);
    return {};
}

std::vector<int32_t> KyLevelManager::GetCheckpointKinds() const
{
    if (const KyEntity* util = m_utilEntity.Get(); util != nullptr && m_context.entityBuilder != nullptr)
        return m_context.entityBuilder->GetObjectiveSlotStates(*util);
    return {};
}

void KyLevelManager::WrapPlanesAroundPlayers()
{
    KyLevel* level = GetCurrentLevel();
    if (level == nullptr)
        return;
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    float sum = 0.0f;
    int32_t count = 0;
    for (int32_t i = 0; i < players.count; ++i)
    {
        const KyEntity* entity = players.handles[i].Get();
        // Dead players and handles without an entity are left out, so a fallen player does not
        // hold the planes back.
        if (entity == nullptr || !KyHealthUtils::IsAlive(players.handles[i]))
            continue;
        sum += entity->GetPosition().x;
        ++count;
    }
    // The planes are centred on the mean position: players at x = 10 and x = 30 give 20. With
    // nobody alive the planes stay where they are, and there is no division by zero.
    if (count > 0)
        level->WrapPlaneToCameraX(sum / float(count));
}

// Lets code without access to the level manager read its counts through the entity message. Both
// outputs are written in every case, with the initial values when nothing has filled them.
bool KyLevelPickupCounts::Query(int64_t& currency, uint32_t& kind5Total)
{
    KyLevelManager::PickupCollectionCounts counts;
    bool answered = false;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage query(kMsgPickupCounts);
        // The address of the local struct is sent; the manager's handler writes through it before
        // the send returns.
        query.SetArgument(&counts);
        entities->SendMsgToSubscribers(query);
        // True means that the question could be sent, not that a level manager was there to answer
        // it.
        answered = true;
    }
    currency = counts.currency;
    kind5Total = counts.kind5Total;
    return answered;
}
