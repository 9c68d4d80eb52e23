// The lockbox-level sub-state and its nested machine.
#include "game/flow/KyLockboxLevelState.h"
#include "game/flow/KyBetweenLevels_local.h"
#include "game/flow/KyRunMission_local.h"
#include "game/flow/KyRunMissionMessages.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/ui/KyMenuManager.h"
#include "game/actors/KyAiDirectorSpawning.h"
#include "game/data/KyEntityLibrary.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/flow/KyGameManager.h"
#include "game/flow/KyMissionProfileSteps.h"
#include "game/flow/KyLevelSetupSessionMonitor.h"
#include "game/level/KyLevelManager.h"
#include "game/level/KyLevelUtils.h"
#include "game/menus/KyContiguousMenu.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/lockbox/KyLockboxLevelMenu.h"
#include "game/services/KyAchievementManager.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/profile/KyGameUserNodeMapInfo.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/profile/KyInventory.h"
#include "game/profile/KyLootUtils.h"
#include "game/profile/KyNodeMapInfoNetBlock.h"
#include "net/KyNetLog.h"

namespace
{
// Both regenerate messages put their body right behind this header, so the sizes below and the
// read and write offsets are all counted from it.
constexpr uint32_t kLockboxHeader = KyGameSessionMessageDefs::kHeaderSize;
constexpr int32_t kLockboxTemplateCategory = 2;
constexpr uint32_t kLockboxAchievementMidMission = 128;
constexpr uint32_t kLockboxAchievementCommit = 256;
// The regenerated map's body: the sender's whole node-map block.
constexpr uint32_t kLockboxNodeMapSize = kLockboxHeader + KyNodeMapInfoNetBlock::kSize;
// The ready message carries one 32-bit mask behind the header, with a bit for each user slot as
// LockboxUserMask numbers them.
constexpr uint32_t kLockboxMaskSize = kLockboxHeader + 4;

// These names go to the front of the list that RegisterTemplateIds numbers by position, so "duvev"
// gets id 1. Adding, removing or moving an entry shifts the ids of the names behind it, so the
// machines of one session must share the same table.
constexpr const char* kLockboxFixedTemplates[] = {
    "duvev",        "pickup",           "kid",             "shopkid",         "kidwhispers",
    "powerup",      "intelpickup",      "faxmachine",      "continue_platform", "heartpickup",
    "coinpickup",   "multicoinpickup",  "mothershipcoinpickup", "firstmothershipcoinpickup", "coingenerator",
    "juicepickup",  "juiceorb",         "specialitem",     "extract",         "insertbeam",
    "fbi_droppedgun", "duvev_corpse",
    // The mark the item creator sets under the players at every level start,
    // the lockbox level's too.
    "safelevelentrycharacter",
};

// Without an entity manager the message is silently dropped, which lets the start and shutdown
// paths call this at any time.
void LockboxSend(const char* name)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(KyHash::Compute(name));
        entities->SendMsgToSubscribers(message);
    }
}

// Callers spell out the argument type, as in LockboxSend<bool>, so the stored type does not depend
// on how the literal is deduced.
template <class T>
void LockboxSend(const char* name, T argument)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument<T>(argument);
        entities->SendMsgToSubscribers(message);
    }
}

KyGameSessionReplicationManager* LockboxReplication(KyGameSessionManagerBase* sessions)
{
    return sessions != nullptr ? sessions->GetReplicationManager() : nullptr;
}

// Bit i stands for user slot i, and empty slots leave their bit clear. With a local user in slot 0
// and a remote one in slot 1, the local mask is 1 and the full mask is 3. The loop stops at 32
// because a shift by 32 or more would be undefined for this type.
uint32_t LockboxUserMask(KyGameUserManagerBase* users, bool localOnly)
{
    uint32_t mask = 0;
    if (users == nullptr)
        return mask;
    for (int32_t i = 0; i < users->GetUserCount() && i < 32; ++i)
    {
        KyGameUserBase* user = users->GetActiveGameUser(i);
        if (user != nullptr && (!localOnly || user->m_local))
            mask |= 1u << i;
    }
    return mask;
}
// A user's lockbox opening on the lockbox level menu: his lockbox lists
// move into his inventory (committed as the menu's commit would), and each
// moved item goes back to the menu's result handler as it stood in its list.
struct LockboxOpening
{
    KyLockboxLevelMenu* menu = nullptr;
    int32_t user = -1;
    KyLockboxLevelMenu::LockboxResultHandler handler = nullptr;
    // The list the previous item came from. A different address in the callback means a new list
    // has begun and the index must restart.
    const KyInventory* source = nullptr;
    int32_t index = 0;
};

// Callback for one moved item. It finds the item in its old list by counting calls: three moves
// from one list and two from the next read positions 0, 1, 2, 0, 1. This relies on the items of a
// list moving in list order and without being mixed with those of another list.
void LockboxRevealMoved(void* value, void*, KyInventory& source, const KyInventoryItem&, KyInventory& target,
                        int32_t newId)
{
    auto& opening = *static_cast<LockboxOpening*>(value);
    if (opening.source != &source)
    {
        opening.source = &source;
        opening.index = 0;
    }
    // The list is emptied once all its items have moved.
    const KyInventoryItem* item = source.GetItemAt(opening.index++);
    // The position has already advanced here, so a missing item is skipped without holding back
    // the ones that follow.
    if (item == nullptr)
        return;
    KyLockboxLevelMenu::LockboxResult result;
    result.source = &source;
    result.item = item;
    result.target = &target;
    opening.handler(opening.menu, opening.user, result, newId);
}

// Runs when the menu opens a user's panel. The first argument is the state object given to Add; it
// is not used here, but Remove in Shutdown must name the same object.
void LockboxPanelOpened(void*, int32_t user, KyLockboxLevelMenu* menu, KyLockboxLevelMenu::LockboxResultHandler handler)
{
    if (menu == nullptr || handler == nullptr || user < 0)
        return;
    // This lives on the stack and the request keeps its address, so the callbacks must all have
    // run by the time CommitCollectedItems returns. Deferring that work would need an object that
    // lives longer.
    LockboxOpening opening;
    opening.menu = menu;
    opening.user = user;
    opening.handler = handler;
    KyGameUserProfileUtils::tCommitRequest request;
    request.gameUserId = user;
    request.inform = true;
    request.moveValue = &opening;
    request.moveCallback = &LockboxRevealMoved;
    KyGameUserProfileUtils::CommitCollectedItems(request);
}
}  // namespace

// --- Nested states ----------------------------------------------------------------------------

class KyLockboxLevelState::BaseState : public KyBaseEmptyState
{
public:
    // Used as it stands for "Idle" and "Error", which do nothing themselves: the outer Tick
    // watches for "Error" on top and acts on it. The owner pointer is raw, so the nested stack has
    // to be destroyed before the sub-state is.
    explicit BaseState(KyLockboxLevelState* owner) : m_owner(owner) {}
    // Answers for the state on top of the nested stack. Load and CreateLevel override it with
    // false, so extraction is held back while the level is being made.
    virtual bool IsReadyToExtract() { return true; }

protected:
    KyLockboxLevelState* m_owner;
};

// A mere entry point: entering it asks at once for "CreateLevel", so it has no Tick of its own.
class KyLockboxLevelState::LoadState : public BaseState
{
public:
    using BaseState::BaseState;
    void OnEnter(const char*) override { m_owner->ChangeNestedState("CreateLevel"); }
    bool IsReadyToExtract() override { return false; }
};

// Makes the level in phases, at most one step per Tick: 0 waits for the level, 1 for the entity
// templates, 2 places the loot and starts the intro, 3 waits for the video, 100 finishes. Phase -1
// means not begun or failed, and Tick then does nothing.
class KyLockboxLevelState::CreateLevelState : public BaseState
{
public:
    using BaseState::BaseState;
    bool IsReadyToExtract() override { return false; }
    int32_t GetPhase() const { return m_phase; }

    void OnEnter(const char*) override
    {
        // Both id ranges start over before anything is created from them. The player characters
        // made in phase 1 take their ids from "LocalCreateRemovePlayers" on each machine
        // separately, so leftovers from an earlier level would make the machines count from
        // different places.
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            for (const char* range : {"LocalCreateRemovePlayers", "LocalCreateRemoveEntities"})
                if (KyEntityNetworkIdRange* ids = entities->GetNetworkIdRange(range))
                    ids->Reset();
        KyLevelManager* level = m_owner->GetLevelManager();
        // The value is the section the level starts in; -1 (none) starts in
        // the first, as the level manager refuses a section outside the level.
        const int32_t startSection = std::max(m_owner->m_levelValue, 0);
        // A missing level manager is handled like a refused level: phase -1 stops Tick, and the
        // error state leads the outer Tick to raise the error exit.
        if (level != nullptr && level->BeginCreateLevel(m_owner->m_missionData, 0, startSection, 0, 0))
            m_phase = 0;
        else
        {
            m_phase = -1;
            m_owner->ChangeNestedState("Error");
        }
    }

    void Tick(float) override
    {
        static constexpr const char* kFunction = "KyLockboxLevelState::CreateLevelState::Tick";
        KyLevelManager* level = m_owner->GetLevelManager();
        switch (m_phase)
        {
        case 0:
        {
            // A missing level manager reads as -1 and so ends in the failure branch below instead
            // of waiting forever. Values other than -1 and 1 mean that creation is still going on.
            const int32_t status = level != nullptr ? level->GetLevelStatus() : -1;
            if (status != -1 && status != 1)
                return;
            if (status == 1 && level->GetExitMode() == -1)
            {
                KyLog(kLogStatus, g_logChannelDefault, kFunction, "Successfully created level.");
                LockboxSend("RequestEnemiesUseLocalCreateRemoveNetworkIdRange");
                // This has to wait for the finished level, because the template names are gathered
                // from the level's sections.
                if (m_owner->BeginLoadEntities())
                    m_phase = 1;
                else
                {
                    KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to begin loading entities");
                    m_owner->ChangeNestedState("Error");
                    m_phase = -1;
                }
                return;
            }
            // Status -1, or a level that already asks to be left, failed.
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to create level");
            if (level != nullptr)
                level->ClearExitMode();
            m_owner->ChangeNestedState("Error");
            m_phase = -1;
            return;
        }
        case 1:
        {
            KyEntityLibrary* library = m_owner->GetEntityLibrary();
            // Phase 1 is entered only after BeginLoadEntities succeeded, which needs a library;
            // one that has since gone away counts as done and does not stall the phase.
            if (library != nullptr && library->IsLoading())
                return;
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "Spawn initial entities...");
            // Every machine makes every player's character itself, at the
            // same spawns drawn from the level's seed.
            KyLevelUtils::CreateLocalPlayerCharacters(m_owner->GetUsers(), true, level != nullptr ? level->GetLevelSeed() : 0u,
                                                      "LocalCreateRemovePlayers");
            // The creation resources are released only after the characters have been placed.
            if (level != nullptr)
            {
                level->FinishCameraBlends();
                level->ReleaseCreationResources();
            }
            m_phase = 2;
            return;
        }
        case 2:
        {
            // The menu prepares itself before the loot is collected, since CollectInitialLootItems
            // asks the same menu which items it offers.
            if (m_owner->m_isPostMission && m_owner->m_lockboxMenu != nullptr)
                m_owner->m_lockboxMenu->PreCreatePostMissionLockboxLevel();
            std::vector<uint32_t> items;
            // The two outcomes stay apart: a null list means nothing could be collected, while an
            // empty list means the lockbox items are known but the menu already offers all of
            // them.
            const bool collected = m_owner->CollectInitialLootItems(items);
            KyLootUtils::CreateLockboxLevelLoot(m_owner->GetUsers(), KyGameDesignData::FindLootManager(),
                                                collected ? &items : nullptr);
            // Without a level manager or an intro video, the waiting phase is skipped and the next
            // Tick finishes the creation.
            m_phase = level != nullptr && level->PlayLevelIntroVideo() ? 3 : 100;
            return;
        }
        case 3:
            // With no menu manager there is no video to wait for, so the phase moves on.
            if (m_owner->GetMenus() == nullptr || !m_owner->GetMenus()->IsMenuActive("VideoMenu"))
                m_phase = 100;
            return;
        case 100:
            // The phase is not reset afterwards, so GetPhase keeps reporting 100 while "Run" is on
            // top.
            m_owner->FinishCreation();
            m_owner->ChangeNestedState("Run");
            return;
        default:
            return;
        }
    }

private:
    int32_t m_phase = -1;
};

// While the level is in play, this state tells the other machines at intervals about the local
// users, and listens for users who leave.
class KyLockboxLevelState::RunState : public BaseState
{
public:
    using BaseState::BaseState;
    // The other machines first hear "not visible"; the first "visible" follows from Tick once the
    // kFirstBroadcast delay has passed.
    void OnEnter(const char*) override
    {
        m_owner->SubscribeUserLeft(true);
        m_owner->BroadcastUsersVisible(false);
        m_timer = kFirstBroadcast;
    }
    void Tick(float dt) override
    {
        // The timer is set back to the full interval after a broadcast, not reduced by it. A long
        // frame therefore leads to one broadcast, not to several in a row to catch up.
        m_timer -= dt;
        if (m_timer > 0.0f)
            return;
        m_owner->BroadcastUsersVisible(true);
        m_owner->BroadcastUserStates();
        m_timer = kBroadcastInterval;
    }
    void OnExit(const char*) override { Leave(); }
    void OnDestroy() override { Leave(); }

private:
    // Reached from both OnExit and OnDestroy, so it has to stand being called twice. A timer of
    // zero marks the state as not running: the second call, or destroying a state that was not
    // entered, sends nothing. Tick refills the timer as soon as it runs out, which keeps the mark
    // clear during play.
    void Leave()
    {
        m_owner->SubscribeUserLeft(false);
        if (m_timer != 0.0f)
            m_owner->BroadcastUsersVisible(false);
        m_timer = 0.0f;
    }

    float m_timer = 0.0f;
};

// Brings the machines to the same node map. The host repeats its map, clients store it and answer
// with the mask of their users, and the host repeats the mask gathered so far. The host finishes
// when that mask equals its mask of all active users; a client finishes when the host's mask
// equals its own.
class KyLockboxLevelState::RegenerateNodeMap : public BaseState
{
public:
    using BaseState::BaseState;

    void OnEnter(const char*) override
    {
        // The state object is reused for each request made during one stay in the level, so the
        // answers of an earlier round must be cleared or this round would count them.
        m_readyMask = 0;
        m_nodeMapReceived = false;
        m_hostReady = false;
        // The timers start at the full interval, so the first Tick that uses one sends at once
        // instead of waiting a whole interval.
        m_broadcastTimer = kRegenerateInterval;
        m_readyTimer = kRegenerateInterval;
        m_confirmTimer = kRegenerateInterval;
        KyGameUserManagerBase* users = m_owner->GetUsers();
        IKyMissionProfileSteps* steps = KyMissionProfileSteps::Get();
        steps->RefreshGunUnlocksForCurrentUsers(users);
        KyGameUserNodeMapInfo info;
        if (steps->GetLocalUserNodeMapInfo(users, info))
        {
            // The old modifiers are cleared first, so a second run does not pile the menu's
            // choices on top of earlier ones. Without a shop menu the map ends up with no
            // modifiers.
            info.ClearNodeMapModifiers();
            if (KyLockboxLevelMenu* shop = m_owner->GetShopMenu())
                for (const auto& modifier : shop->GetNodeMapModifiers())
                    info.AddNodeMapModifier(modifier);
            // Every machine stores its own menu's result here; on a client the host's map replaces
            // it once OnNodeMap accepts one.
            steps->SetLocalUsersNodeMapInfo(users, info);
        }
        // The handlers are connected last, after the flags above have been cleared and the local
        // map is in place.
        Subscribe(true);
    }

    void Tick(float dt) override
    {
        KyGameUserManagerBase* users = m_owner->GetUsers();
        if (m_owner->IsHost())
        {
            m_broadcastTimer += dt;
            if (m_broadcastTimer >= kRegenerateInterval)
            {
                BroadcastNodeMap();
                m_broadcastTimer = 0.0f;
            }
            m_readyTimer += dt;
            if (m_readyTimer >= kRegenerateInterval)
            {
                BroadcastHostReady();
                m_readyTimer = 0.0f;
            }
            // With the host's user in slot 0 and clients in slots 1 and 2, the right side is 7.
            // The left side is 1 at first, 3 once slot 1 has confirmed, and 7 once slot 2 has too.
            if ((m_readyMask | LockboxUserMask(users, true)) == LockboxUserMask(users, false))
            {
                // The finished mask goes out right away, ahead of the event. A listener may move
                // the host out of this state, and the interval broadcast above would then no
                // longer run to tell the clients.
                BroadcastHostReady();
                m_owner->RaiseNodeMapRegenerated();
            }
            return;
        }
        // A client confirms only once it has stored a map from the host, and it repeats the
        // confirmation at each interval until the state is left.
        if (m_nodeMapReceived)
        {
            m_confirmTimer += dt;
            if (m_confirmTimer >= kRegenerateInterval)
            {
                SendMask(kSendTargetHost, LockboxUserMask(users, true),
                         "KyLockboxLevelState::RegenerateNodeMap::SendClientPeerReadyMessage",
                         "Failed to send confirm regenerate node map message");
                m_confirmTimer = 0.0f;
            }
        }
        if (m_hostReady)
            m_owner->RaiseNodeMapRegenerated();
    }

    void OnExit(const char*) override { Subscribe(false); }
    void OnDestroy() override { Subscribe(false); }

    // Only a client takes the map, and only from the host. The result is true whether the message
    // was used or ignored.
    bool OnNodeMap(const uint8_t* message, IKyNetPlayer* from)
    {
        if (m_owner->IsHost() || from == nullptr || !from->IsHost())
            return true;
        KyGameUserManagerBase* users = m_owner->GetUsers();
        IKyMissionProfileSteps* steps = KyMissionProfileSteps::Get();
        KyGameUserNodeMapInfo info;
        // The local user's current info is the starting point, and the received block is then read
        // into it. If the message fails its check, nothing is stored and no confirmation starts.
        steps->GetLocalUserNodeMapInfo(users, info);
        if (!ReadRegeneratedNodeMap(message, info))
            return true;
        steps->SetLocalUsersNodeMapInfo(users, info);
        m_nodeMapReceived = true;
        return true;
    }

    // One message id serves both directions, and the role decides its meaning. The host adds the
    // received bits to those it has. A client replaces its flag with the outcome of a comparison:
    // with three users a mask of 3 gives false and a later 7 gives true.
    bool OnReady(const uint8_t* message, IKyNetPlayer* from)
    {
        if (!KyLevelSetupMessages::CheckMessage(message, kMsgNodeMapReady, kLockboxMaskSize))
            return true;
        const uint32_t mask = KyNetBytes::GetU32(message + kLockboxHeader);
        if (m_owner->IsHost())
            m_readyMask |= mask;
        else if (from != nullptr && from->IsHost())
            m_hostReady = mask == LockboxUserMask(m_owner->GetUsers(), false);
        return true;
    }

    uint32_t GetReadyMask() const { return m_readyMask; }

private:
    // The flag lets OnExit and OnDestroy both unsubscribe while the handlers are removed once.
    // Without a dispatcher the flag stays as it was, so it keeps matching what is really
    // connected.
    void Subscribe(bool on)
    {
        KyGameSessionManagerBase* sessions = m_owner->GetSessions();
        KyGameSessionMessageDispatcher* dispatcher = sessions != nullptr ? sessions->GetDispatcher() : nullptr;
        if (dispatcher == nullptr || on == m_subscribed)
            return;
        using D = KyGameSessionMessageDispatcher;
        if (on)
        {
            // The handlers belong to the owner, which looks this state up by name and passes the
            // message on. Removal must name the same method, message id and object.
            dispatcher->AddHandler<KyLockboxLevelState, &KyLockboxLevelState::OnRegeneratedNodeMapMessage>(
                kMsgRegeneratedNodeMap, m_owner);
            dispatcher->AddHandler<KyLockboxLevelState, &KyLockboxLevelState::OnNodeMapReadyMessage>(
                kMsgNodeMapReady, m_owner);
        }
        else
        {
            dispatcher->RemoveHandler<KyLockboxLevelState, &KyLockboxLevelState::OnRegeneratedNodeMapMessage>(
                kMsgRegeneratedNodeMap, m_owner);
            dispatcher->RemoveHandler<KyLockboxLevelState, &KyLockboxLevelState::OnNodeMapReadyMessage>(
                kMsgNodeMapReady, m_owner);
        }
        (void)sizeof(D);
        m_subscribed = on;
    }

    void BroadcastNodeMap()
    {
        // The info is read afresh for each broadcast, so a repeat carries the map as it is stored
        // at that moment. The next interval also serves as the retry after a failed send.
        KyGameUserNodeMapInfo info;
        KyMissionProfileSteps::Get()->GetLocalUserNodeMapInfo(m_owner->GetUsers(), info);
        const std::vector<uint8_t> message = WriteRegeneratedNodeMap(info);
        // Alone (no network session, no remote player) there is nobody to
        // tell: a send that is not attempted is no failure.
        if (!KyGameSessionUtils::SendMessage(message.data(), kSendTargetAll, kSendFlagReliable | kSendFlagOncePerMachine,
                                             nullptr, nullptr) &&
            KyGameSessionUtils::CanSendMessage(false, kSendTargetAll, -1))
            KyLog(kLogError, g_logChannelDefault, "KyLockboxLevelState::RegenerateNodeMap::BroadcastRegenerateMessage",
                  "Failed to broadcast regenerate node map message");
    }

    // The mask goes out even while it is incomplete; clients compare it with their full mask and
    // keep waiting. The host's own users are added here because they are not recorded in
    // m_readyMask.
    void BroadcastHostReady()
    {
        SendMask(kSendTargetAllIfHost, LockboxUserMask(m_owner->GetUsers(), true) | m_readyMask,
                 "KyLockboxLevelState::RegenerateNodeMap::BroadcastHostReadyMessage",
                 "Failed to broadcast ready message from host");
    }

    // Shared by host and client, so the caller passes its own function name and error text for the
    // log. As with the map, a failure is logged only when a send to that target was possible at
    // all.
    static void SendMask(int32_t target, uint32_t mask, const char* function, const char* error)
    {
        uint8_t message[kLockboxMaskSize] = {};
        KyGameSessionMessageDefs::WriteHeader(message, kMsgNodeMapReady, sizeof(message));
        KyNetBytes::PutU32(message + kLockboxHeader, mask);
        if (!KyGameSessionUtils::SendMessage(message, target, kSendFlagReliable | kSendFlagOncePerMachine, nullptr,
                                             nullptr) &&
            KyGameSessionUtils::CanSendMessage(false, target, -1))
            KyLog(kLogError, g_logChannelDefault, function, "%s", error);
    }

    float m_broadcastTimer = 0.0f;
    float m_readyTimer = 0.0f;
    // Used on the host: bits of users confirmed by messages. The host's local users are added
    // wherever the mask is compared or sent.
    uint32_t m_readyMask = 0;
    float m_confirmTimer = 0.0f;
    bool m_nodeMapReceived = false;
    // Used on a client: whether the host's latest mask covered exactly the users this client sees
    // as active.
    bool m_hostReady = false;
    bool m_subscribed = false;
};

// --- The sub-state ----------------------------------------------------------------------------

KyLockboxLevelState::KyLockboxLevelState(KyGameManager* game, KyGameUserManagerBase* users,
                                         KyGameSessionManagerBase* sessions, KyMenuManager* menus, bool postMission)
    : m_gameManager(game), m_gameUserManager(users), m_sessionManager(sessions), m_menuManager(menus),
      m_isPostMission(postMission)
{
}

// Also covers a sub-state destroyed without being left first. After an earlier Shutdown, the
// cleared entry flag makes this call return early.
KyLockboxLevelState::~KyLockboxLevelState() { Shutdown(); }

// Without a user manager the machine counts as host, so it follows the host's path and does not
// wait for messages from one.
bool KyLockboxLevelState::IsHost() const { return m_gameUserManager == nullptr || m_gameUserManager->IsHost(); }

void KyLockboxLevelState::SetEntityLibrary(KyEntityLibrary* library)
{
    if (m_entityLibrary.Get() != library)
        m_entityLibrary = library;
}

// Has to be called before the nested "CreateLevel" state is entered, which reads the mission and
// the value. Shutdown drops the mission, so each new entry needs this call again.
void KyLockboxLevelState::SetMissionData(const KyMissionData& mission, int32_t value, bool variant)
{
    m_missionData = mission;
    m_levelValue = value;
    m_entryVariant = variant;
    m_hasMissionData = true;
}

// Builds a new stack for each entry and tears down one that is still there. The names given here
// are the keys that ChangeNestedState and the FindState lookups use, so a renamed state must be
// renamed in those calls too.
void KyLockboxLevelState::CreateNestedStates()
{
    if (m_nestedStates != nullptr)
    {
        m_nestedStates->Shutdown();
        delete m_nestedStates;
    }
    m_nestedStates = new KyStateStack();
    m_nestedStates->AddState("Idle", new BaseState(this));
    m_nestedStates->AddState("Load", new LoadState(this));
    m_nestedStates->AddState("CreateLevel", new CreateLevelState(this));
    m_nestedStates->AddState("Run", new RunState(this));
    m_nestedStates->AddState("Error", new BaseState(this));
    m_nestedStates->AddState("RegenerateNodeMap", new RegenerateNodeMap(this));
}

// Without a stack this does nothing, which lets Shutdown ask for "Idle" before the first entry or
// after an earlier shutdown.
void KyLockboxLevelState::ChangeNestedState(const char* name, bool immediate)
{
    if (m_nestedStates != nullptr)
        m_nestedStates->ChangeState(name, 0.0f, immediate);
}

const char* KyLockboxLevelState::GetNestedStateName() const
{
    return m_nestedStates != nullptr ? m_nestedStates->GetTopStateName() : nullptr;
}

// Lists the lockbox items to lay out in the level, leaving out those the menu already offers.
// Lockbox ids 5, 8 and 9 with 8 on offer give 5 and 9. If the menu reports no offers the full list
// stays. False means there is no menu or no lockbox ids, and callers should then not use the list.
bool KyLockboxLevelState::CollectInitialLootItems(std::vector<uint32_t>& out) const
{
    out.clear();
    if (m_lockboxMenu == nullptr || !KyLootUtils::GetLockboxItemIds(out))
        return false;
    std::vector<uint32_t> offered;
    if (m_lockboxMenu->GetOfferedItemIds(offered))
        out.erase(std::remove_if(out.begin(), out.end(),
                                 [&offered](uint32_t id) {
                                     return std::find(offered.begin(), offered.end(), id) != offered.end();
                                 }),
                  out.end());
    return true;
}

// Looks the creation state up by name and not as the top state, so the phase can still be read
// after the nested machine has moved on.
int32_t KyLockboxLevelState::GetPhase() const
{
    auto* create = m_nestedStates != nullptr ? dynamic_cast<CreateLevelState*>(m_nestedStates->FindState("CreateLevel"))
                                             : nullptr;
    return create != nullptr ? create->GetPhase() : -1;
}

// True means that the change was requested, not that the map is ready; the end is announced
// through RaiseNodeMapRegenerated.
bool KyLockboxLevelState::RequestRegenerateNodeMap()
{
    if (m_nestedStates == nullptr)
        return false;
    ChangeNestedState("RegenerateNodeMap");
    return true;
}

// Sets up the nested machine and connects the menu. It sets the entry flag on both ways out,
// because Shutdown undoes this work only when the flag is set.
void KyLockboxLevelState::OnEnter(const char*)
{
    CreateNestedStates();
    // After a mission, the mission items are reset before the load is requested, so level creation
    // and its loot step start from the reset state.
    if (m_isPostMission)
        KyMissionProfileSteps::Get()->ResetMissionItems(m_gameUserManager);
    ChangeNestedState("Load");
    // Without menus the level is still loaded; only the menu connections and the scene change are
    // left out.
    if (m_menuManager == nullptr)
    {
        m_isEntered = true;
        return;
    }
    m_lockboxMenu = dynamic_cast<KyLockboxLevelMenu*>(m_menuManager->FindRegisteredMenu("LockboxLevelMenu"));
    if (m_lockboxMenu != nullptr)
    {
        // Each Add here has a matching Remove in Shutdown with the same function and object. A new
        // connection needs its counterpart there, or the menu would keep a pointer to a destroyed
        // state.
        m_lockboxMenu->GetCommitLockboxEvent().Add(&KyLockboxLevelState::OnCommitLockbox, this);
        m_lockboxMenu->GetPanelOpenedEvent().Add(&LockboxPanelOpened, this);
        m_lockboxMenu->GetExitEvent().Add(&KyLockboxLevelState::OnShopExit, this);
        m_lockboxMenu->SetOwner(this);
    }
    if (m_menuManager->FindRegisteredMenu("ContiguousMenu") != nullptr)
    {
        // The overlays are taken off before the check of which menu is on top, since one lying
        // over the empty scene would hide it from that check.
        for (const char* overlay : {"PromptMenu", "PauseMenu", "FeedbackMenu"})
            if (m_menuManager->IsMenuActive(overlay))
                m_menuManager->RemoveMenu(overlay);
        if (!m_menuManager->IsMenuOnTop("EmptyContiguous"))
            if (KyContiguousMenu* scene = KyContiguousMenu::Find(m_menuManager))
                scene->QueueTransition("EmptyContiguous");
    }
    m_isEntered = true;
}

// Runs the nested machine and turns its "Error" state into an event for the outside.
void KyLockboxLevelState::Tick(float dt)
{
    if (m_nestedStates == nullptr)
        return;
    m_nestedStates->Update(dt);
    const char* top = m_nestedStates->GetTopStateName();
    if (top != nullptr && std::strcmp(top, "Error") == 0)
    {
        // Going to "Idle" first keeps the error from being raised again on later ticks. The event
        // comes last because a listener may leave this sub-state, and Shutdown deletes the nested
        // stack; nothing may touch the stack after it.
        ChangeNestedState("Idle");
        m_errorExit.Invoke();
    }
}

bool KyLockboxLevelState::CanPause(KyMenuManager* menus) { return menus == nullptr || !menus->IsMenuActive("FeedbackMenu"); }

// During a video pausing is always allowed, and so it is without a lockbox menu. Otherwise the
// menu decides by slot index, and a user who is not found is passed to it as -1.
bool KyLockboxLevelState::CanUserPause(KyMenuManager* menus, KyGameUserBase* user)
{
    if (menus != nullptr && menus->IsMenuActive("VideoMenu"))
        return true;
    if (m_lockboxMenu == nullptr)
        return true;
    int32_t index = -1;
    if (m_gameUserManager != nullptr)
        for (int32_t i = 0; i < m_gameUserManager->GetUserCount(); ++i)
            if (m_gameUserManager->m_users[i] == user)
                index = i;
    return m_lockboxMenu->CanUserPause(index);
}

// With no nested stack, or nothing on top of it, there is no creation under way and the answer is
// yes.
bool KyLockboxLevelState::IsReadyToExtract()
{
    auto* top = m_nestedStates != nullptr ? dynamic_cast<BaseState*>(m_nestedStates->GetTopState()) : nullptr;
    return top == nullptr || top->IsReadyToExtract();
}

void KyLockboxLevelState::ForwardUserPause(int32_t userIndex)
{
    if (m_lockboxMenu != nullptr)
        m_lockboxMenu->OnUserPaused(userIndex);
}

void KyLockboxLevelState::CollectTemplateNames(const std::vector<KyStringFixed<64>>& levelNames,
                                               std::vector<KyStringFixed<64>>& out)
{
    // The list is emptied here, so this must run before CollectEnemyTemplateNames; in the other
    // order the enemy names would be lost. Fixed names come first and the level's names after
    // them, and that order later decides the ids.
    out.clear();
    for (const char* name : kLockboxFixedTemplates)
        KyRunMissionMessages::AddTemplateNameOnce(out, name);
    for (const auto& name : levelNames)
        KyRunMissionMessages::AddTemplateNameOnce(out, name.CStr());
}

void KyLockboxLevelState::CollectEnemyTemplateNames(const KyAiDirectorSettings* ai, std::vector<KyStringFixed<64>>& out)
{
    KyAiDirectorCollectSpawnerTemplates(ai, kEnemySpawnSearchRadius, out);
}

// Gives each name the id of its position plus one, so the first gets 1 and id 0 stays unused. The
// machines agree on ids only if they built the same list in the same order. The result is false
// without a registry, and true even when some names got no id.
bool KyLockboxLevelState::RegisterTemplateIds(const std::vector<KyStringFixed<64>>& names)
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    KyGameSessionIdRegistry* registry = design != nullptr ? design->GetIdRegistry() : nullptr;
    if (registry == nullptr)
        return false;
    // Ids of an earlier level are dropped first, so that a shorter list does not leave old names
    // behind at the higher ids.
    registry->ClearCategory(kLockboxTemplateCategory);
    for (size_t i = 0; i < names.size(); ++i)
    {
        // The limit must not exceed 255: at index 255 the id would wrap around to 0. The error is
        // logged once for all the names left over; if the limit were 255, a list of 260 would
        // report 5 without an id.
        if (i >= kMaxTemplateIds)
        {
            // One byte names a template: the rest cannot travel by id.
            KyLog(kLogError, g_logChannelDefault, "KyLockboxLevelState::CreateLevelState::BeginLoadEntities",
                  "%zu template names do not fit one-byte ids; %zu have none", names.size(), names.size() - i);
            break;
        }
        registry->RegisterU8Id(kLockboxTemplateCategory, uint8_t(i + 1), names[i].CStr());
    }
    return true;
}

// Gathers the names, starts the library load and numbers the same list. False means there is no
// library or the load did not start, and in that case no ids are registered and no event is
// raised.
bool KyLockboxLevelState::BeginLoadEntities()
{
    std::vector<KyStringFixed<64>> levelNames;
    if (m_levelManager != nullptr)
        m_levelManager->CollectSectionEntityNames(levelNames);
    std::vector<KyStringFixed<64>> names;
    CollectTemplateNames(levelNames, names);
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    CollectEnemyTemplateNames(design != nullptr ? design->GetAiDirectorSettings() : nullptr, names);
    if (m_entityLibrary.Get() == nullptr || !m_entityLibrary->BeginLoad(names))
    {
        KyLog(kLogError, g_logChannelDefault, "KyLockboxLevelState::CreateLevelState::BeginLoadEntities",
              "Failed to kick off character library load");
        return false;
    }
    RegisterTemplateIds(names);
    // Raised after the ids are registered, so listeners can already look them up, though the
    // templates themselves may still be loading.
    m_entityLoadStarted.Invoke();
    return true;
}

// Runs once the level, characters and loot exist, just before the change to "Run": it shows the
// menu, switches replication on, announces the start and lets the loading screen move on.
void KyLockboxLevelState::FinishCreation()
{
    if (m_menuManager != nullptr && m_menuManager->FindRegisteredMenu("ContiguousMenu") != nullptr)
    {
        for (const char* overlay : {"PromptMenu", "PauseMenu", "FeedbackMenu"})
            if (m_menuManager->IsMenuActive(overlay))
                m_menuManager->RemoveMenu(overlay);
        // Set before the menu is refreshed or brought in. The variant counts only together with
        // mission data, because Shutdown clears the data flag but leaves the variant as it was.
        if (m_lockboxMenu != nullptr)
            m_lockboxMenu->SetPostFail(m_hasMissionData && m_entryVariant);
        // If the menu is already on top it is refreshed in place. The else branch brings it in and
        // is also the one place here that queues the mid-mission achievement update, so a refresh
        // does not queue it.
        if (m_menuManager->IsMenuOnTop("LockboxLevelMenu"))
        {
            if (m_lockboxMenu != nullptr)
                m_lockboxMenu->Refresh();
        }
        else
        {
            if (KyContiguousMenu* scene = KyContiguousMenu::Find(m_menuManager))
                scene->QueueTransition("LockboxLevelMenu");
            KyAchievementManager* achievements =
                m_gameManager != nullptr ? m_gameManager->GetAchievementManager() : nullptr;
            if (!m_isPostMission && achievements != nullptr)
                achievements->QueueUpdate(kLockboxAchievementMidMission);
        }
    }
    LockboxSend<bool>("RequestGameplayCameraEnableTetherRemotePlayers", false);
    LockboxSend("PushHidePlayerCompasses");
    // Replication is switched on before OnLevelStarted, so that it is already active when
    // listeners react to the start.
    EnableLocalCreateRemoveRanges();
    OnLevelStarted();
    // Read after the start was announced, so a listener's wish to leave is seen here. The loading
    // screen is left alone when the exit mode is 3 or 4 or the outer state reports an exit, or
    // when there is no level manager.
    const int32_t exitMode = m_levelManager != nullptr ? m_levelManager->GetExitMode() : -1;
    const bool exitRequested = m_isExitRequested != nullptr && m_isExitRequested(m_exitOwner);
    KyGameLoadingScreen* loading = m_gameManager != nullptr ? m_gameManager->GetLoadingScreen() : nullptr;
    if (m_levelManager != nullptr && exitMode != 3 && exitMode != 4 && !exitRequested && loading != nullptr &&
        loading->IsShowing())
        loading->UpdateTransition();
}

// Connected listeners hear of the start before the entity messages go out. Shutdown sends the
// matching "LevelEnd".
void KyLockboxLevelState::OnLevelStarted()
{
    m_levelStarted.Invoke();
    LockboxSend("LevelStart");
    LockboxSend<bool>("RequestDisableReminder", true);
}

void KyLockboxLevelState::EnableLocalCreateRemoveRanges()
{
    // The replication manager has no local create-remove id span yet: the
    // entities of these ranges are made on each machine alone.
    KyGameSessionReplicationManager* replication = LockboxReplication(m_sessionManager);
    if (replication == nullptr)
        return;
    // Shutdown switches replication off again, so the two places have to be changed together.
    replication->SetReplicationActive(true);
    replication->SetAccumulateRemoveRequests(false);
    // The lockbox level's entities are announced like any other.
    replication->ResetLevelEntityIdRange();
}

// Sends one message for the whole machine, naming its first local user: with a remote user in slot
// 0 and local ones in slots 1 and 2, it names slot 1. Nothing is sent without a nested stack,
// without a local user, or for a slot above 3.
void KyLockboxLevelState::BroadcastUsersVisible(bool visible)
{
    KyGameUserBase* first = nullptr;
    int32_t index = -1;
    if (m_gameUserManager != nullptr)
        for (int32_t i = 0; i < m_gameUserManager->GetUserCount() && first == nullptr; ++i)
        {
            KyGameUserBase* user = m_gameUserManager->GetActiveGameUser(i);
            if (user != nullptr && user->m_local)
                first = user, index = i;
        }
    if (m_nestedStates == nullptr || first == nullptr || index < 0 || index > 3)
        return;
    uint8_t message[KyRunMissionMessages::kUserTimerSize];
    KyRunMissionMessages::WriteUserTimer({uint8_t(index), uint8_t(visible ? 1 : 0)}, message);
    // Playing without a network session a send may fail for want of a receiver, so the error is
    // logged only while a session is active.
    if (!KyGameSessionUtils::SendMessage(message, kSendTargetAll, kSendFlagReliable | kSendFlagOncePerMachine,
                                         nullptr, nullptr) &&
        m_sessionManager != nullptr && m_sessionManager->IsNetworkSessionActive())
        KyLog(kLogError, g_logChannelDefault, "KyLockboxLevelState::BroadcastUsersVisible",
              "Failed to inform remote users of current state");
}

// Sends one message for each local user in the first four slots. A failed send is not logged;
// RunState calls this again at the next interval.
void KyLockboxLevelState::BroadcastUserStates()
{
    if (m_gameUserManager == nullptr)
        return;
    // Bit 0x04 is always set, and the others follow the menus and the chat input. With the pause
    // menu open and chat active the value is 0x04 + 0x08 + 0x20 = 0x2C. Menus belong to the
    // machine, so its local users all send the same flags.
    uint8_t flags = 0x04;
    if (m_menuManager != nullptr)
    {
        if (m_menuManager->IsMenuActive("PauseMenu") || m_menuManager->IsMenuActive("GuideMenu"))
            flags |= 0x08;
        if (m_menuManager->IsMenuActive("PromptMenu") || m_menuManager->IsLayerActive(2))
            flags |= 0x10;
    }
    if (m_gameManager != nullptr && m_gameManager->IsChatInputActive())
        flags |= 0x20;
    for (int32_t i = 0; i < m_gameUserManager->GetUserCount() && i < 4; ++i)
    {
        KyGameUserBase* user = m_gameUserManager->GetActiveGameUser(i);
        if (user == nullptr || !user->IsNetPlayerLocal())
            continue;
        uint8_t message[KyLevelSetupMessages::kUserStateSize];
        KyLevelSetupMessages::WriteUserState(uint8_t(i), flags, message);
        KyGameSessionUtils::SendMessage(message, kSendTargetAll, kSendFlagReliable | kSendFlagOncePerMachine, nullptr,
                                        nullptr);
    }
}

// The flag makes repeated calls harmless: RunState unsubscribes when it is left and Shutdown does
// so again, yet the callback is removed once.
void KyLockboxLevelState::SubscribeUserLeft(bool on)
{
    if (m_sessionManager == nullptr || on == m_userLeftSubscribed)
        return;
    if (on)
        m_sessionManager->GetPlayerLeavingList().Add(&KyLockboxLevelState::OnUserLeft, this);
    else
        m_sessionManager->GetPlayerLeavingList().Remove(&KyLockboxLevelState::OnUserLeft, this);
    m_userLeftSubscribed = on;
}

void KyLockboxLevelState::OnUserLeft(void* self, KyGameUserBase* user)
{
    auto* state = static_cast<KyLockboxLevelState*>(self);
    KyRunLevelState::InformUserLeaving(user, state->m_gameUserManager, state->m_characterManager,
                                       state->m_levelManager);
}

// Builds a message of fixed size from the zero-filled buffer. ReadRegeneratedNodeMap checks for
// the same size, so a change to the block's layout must reach all machines of a session.
std::vector<uint8_t> KyLockboxLevelState::WriteRegeneratedNodeMap(const KyGameUserNodeMapInfo& info)
{
    std::vector<uint8_t> message(kLockboxNodeMapSize, 0);
    KyGameSessionMessageDefs::WriteHeader(message.data(), kMsgRegeneratedNodeMap, kLockboxNodeMapSize);
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    KyNodeMapInfoNetBlock block{};
    KyGameMenuUtils::WriteNodeMapInfoNetBlock(info, design != nullptr ? design->GetIdRegistry() : nullptr,
                                              design != nullptr ? design->GetArmoryLibrary() : nullptr, block);
    // The menu's own value travels only between menus: zero here.
    block.PutU16(KyNodeMapInfoNetBlock::kMenuValue, 0);
    std::memcpy(message.data() + kLockboxHeader, block.bytes, KyNodeMapInfoNetBlock::kSize);
    return message;
}

// The info is left untouched when the message fails its check, and the caller must look at the
// result before storing it. The block names things through the id registry, so both machines need
// matching registrations.
bool KyLockboxLevelState::ReadRegeneratedNodeMap(const uint8_t* message, KyGameUserNodeMapInfo& info)
{
    if (!KyLevelSetupMessages::CheckMessage(message, kMsgRegeneratedNodeMap, kLockboxNodeMapSize))
        return false;
    KyNodeMapInfoNetBlock block;
    // The bytes are copied into a block of its own, so reading does not depend on how the message
    // buffer is aligned.
    std::memcpy(block.bytes, message + kLockboxHeader, KyNodeMapInfoNetBlock::kSize);
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    KyGameMenuUtils::ReadNodeMapInfoNetBlock(block, design != nullptr ? design->GetIdRegistry() : nullptr,
                                             design != nullptr ? design->GetArmoryLibrary() : nullptr, info);
    return true;
}

// The dispatcher calls the owner, which hands the message to the nested state. It looks the state
// up by name, so this works whichever state is on top; without a stack the message is ignored and
// true is returned.
bool KyLockboxLevelState::OnRegeneratedNodeMapMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    auto* regenerate = m_nestedStates != nullptr
                           ? dynamic_cast<RegenerateNodeMap*>(m_nestedStates->FindState("RegenerateNodeMap"))
                           : nullptr;
    return regenerate == nullptr || regenerate->OnNodeMap(message, from);
}

bool KyLockboxLevelState::OnNodeMapReadyMessage(const uint8_t* message, IKyNetPlayer* from, IKyNetPlayer*)
{
    auto* regenerate = m_nestedStates != nullptr
                           ? dynamic_cast<RegenerateNodeMap*>(m_nestedStates->FindState("RegenerateNodeMap"))
                           : nullptr;
    return regenerate == nullptr || regenerate->OnReady(message, from);
}

// --- The shop's questions ----------------------------------------------------------------------

bool KyLockboxLevelState::QueryStateVisibility(int32_t userIndex)
{
    // A user counts as visible unless a connected delegate says otherwise.
    return m_visibility == nullptr || m_visibility(m_visibilityOwner, userIndex);
}

// Creation is left to the connected delegate. Null comes back when none is connected or it made
// nothing, and the created event is raised only for a real character.
KyEntity* KyLockboxLevelState::CreatePlayerCharacter(KyGameUserBase* user)
{
    if (m_create == nullptr)
        return nullptr;
    KyEntity* character = m_create(m_createOwner, user);
    if (character != nullptr)
        m_playerCreated.Invoke(character, true, false);
    return character;
}

// The lockbox is committed first and the achievement update queued afterwards, so the update
// follows the changed profile.
void KyLockboxLevelState::OnCommitLockbox(void* self, KyGameUserBase* user, int32_t a, int32_t b)
{
    auto* state = static_cast<KyLockboxLevelState*>(self);
    KyMissionProfileSteps::Get()->CommitLockbox(user, true, a, b);
    KyAchievementManager* achievements =
        state->m_gameManager != nullptr ? state->m_gameManager->GetAchievementManager() : nullptr;
    if (achievements != nullptr)
        achievements->QueueUpdate(kLockboxAchievementCommit);
}

// The menu's exit does not end the level here; it is passed on, and the listener decides when to
// leave.
void KyLockboxLevelState::OnShopExit(void* self) { static_cast<KyLockboxLevelState*>(self)->m_exitRequested.Invoke(); }

// --- Shutdown ------------------------------------------------------------------------------------

void KyLockboxLevelState::Shutdown()
{
    // The change is immediate so that the running nested state is left now, while the stack and
    // the session are still there. RunState needs both to send its last "not visible" message and
    // to unsubscribe.
    ChangeNestedState("Idle", true);
    if (!m_isEntered)
        return;
    LockboxSend("LevelEnd");
    if (m_menuManager != nullptr)
        if (auto* menu = dynamic_cast<KyLockboxLevelMenu*>(m_menuManager->FindRegisteredMenu("LockboxLevelMenu")))
        {
            // The shop is closed while its callbacks are still connected, and they are removed
            // afterwards.
            menu->CloseShop();
            menu->GetCommitLockboxEvent().Remove(&KyLockboxLevelState::OnCommitLockbox, this);
            menu->GetPanelOpenedEvent().Remove(&LockboxPanelOpened, this);
            menu->GetExitEvent().Remove(&KyLockboxLevelState::OnShopExit, this);
            menu->SetOwner(nullptr);
        }
    KyMissionProfileSteps::Get()->SetSessionProfilesDirty(m_gameUserManager);
    // Both events are raised while the nested stack and mission data still exist, so listeners can
    // still query them.
    m_levelEnded.Invoke();
    m_levelShutDown.Invoke();
    if (m_nestedStates != nullptr)
    {
        // The pointer is cleared after the delete because the other methods take null to mean that
        // no level is running.
        m_nestedStates->Shutdown();
        delete m_nestedStates;
        m_nestedStates = nullptr;
    }
    // Normally RunState has already done this; the call makes sure that the session keeps no
    // pointer to this object.
    SubscribeUserLeft(false);
    if (KyGameSessionReplicationManager* replication = LockboxReplication(m_sessionManager))
    {
        replication->SetReplicationActive(false);
        replication->SetAccumulateRemoveRequests(false);
    }
    // The sub-state goes back to its state before the entry, so it can be entered again after a
    // new SetMissionData.
    m_missionData = KyMissionData();
    m_levelValue = -1;
    m_hasMissionData = false;
    m_lockboxMenu = nullptr;
    m_isEntered = false;
}
