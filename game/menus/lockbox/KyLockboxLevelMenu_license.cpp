// The lockbox level menu's mothership licence terminal: the players enter it
// together, buy licences one coin each (the host reserves the rows, every
// machine applies its answer: messages 140 and 141), tell the peers who uses
// it (154) and which card each of them chose (179), vote at its mission exit point to start the mission, and hear
// the host's node-map information of the coming mission (155).
#include "game/menus/lockbox/KyLockboxLevelMenu.h"
#include "game/menus/lockbox/KyLockboxLevelMenu_local.h"
#include "game/menus/lockbox/KyMothershipLicenseV3MenuItem.h"

#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGamePerformance.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"
#include "game/profile/KyNodeMapInfoNetBlock.h"
#include "game/profile/KyPerformanceScoreDataUtils.h"

namespace
{
using namespace KyLockboxLevelMenuDefs;

constexpr uint32_t kMsgWaterfalls = KyHash::Compute("EnableDuvevWaterfalls");


// The message goes to whichever entities subscribed to it, so the menu holds no handle on them.
// With no entity manager the call does nothing.
void SendWaterfalls(bool enabled)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(kMsgWaterfalls);
        message.SetArgument<bool>(enabled);
        entities->SendMsgToSubscribers(message);
    }
}

// The licence item's hooks.
KyLockboxLevelMenu* Menu(void* object) { return static_cast<KyLockboxLevelMenu*>(object); }
// The licence item keeps plain function pointers and one untyped object. That object must be the
// KyLockboxLevelMenu itself, because Menu() casts it back without a check.
bool AcceptHook(void* object, int32_t user) { return Menu(object)->OnPurchaseLicenseV3Item(user); }
// Installed as the item's rightPadLeft hook. OnInteract calls OnRPadLeft for a user at the mission
// exit point, and the vote comes back to the menu through here.
bool MissionExitHook(void* object, int32_t user) { return Menu(object)->OnLicenseTerminalAccept(user); }
bool StartMissionHook(void* object) { return Menu(object)->IsLicenseMissionStartReady(); }
bool ReadyHook(void* object, int32_t user) { return Menu(object)->IsLicenseUserReady(user); }
void UserReadyHook(void* object, int32_t user) { Menu(object)->OnLicenseUserReady(user); }
void BroadcastHook(void* object) { Menu(object)->OnBroadcastFirstHostNodeMapInfo(); }
bool IdentityHook(void* object, int32_t user, KyUuid& out) { return Menu(object)->GetPositionTableEntry(user, out); }
void CoinsHook(void* object, int32_t inFlight, uint64_t amount, float seconds)
{
    Menu(object)->OnLicenseCurrencyAnimation(inFlight, amount, seconds);
}
void SessionUsersHook(void* object) { Menu(object)->OnSessionUsersChanged(); }
// The object is ignored: the settling works on the current users' profiles and needs nothing from
// the menu.
void PendingResultsHook(void*) { KyGameUserProfileUtils::SettlePendingMissionResultsForCurrentUsers(); }
}  // namespace

// --- The session's users ---------------------------------------------------------------------

void KyLockboxLevelMenu::ListenForSessionUsers(bool listen)
{
    // A session manager the services no longer hold is gone already.
    if (m_sessionUsersSource != nullptr && m_sessionUsersSource == KyGameServices::Get().m_sessionManager)
        m_sessionUsersSource->GetSessionUsersChangedList().Remove(&SessionUsersHook, this);
    // The manager is remembered so that the next call can take the hook out of the same list.
    // Because the old entry goes first, listening twice in a row does not leave two entries, and
    // passing false leaves the source null.
    m_sessionUsersSource = listen ? KyGameServices::Get().m_sessionManager : nullptr;
    if (m_sessionUsersSource != nullptr)
        m_sessionUsersSource->GetSessionUsersChangedList().Add(&SessionUsersHook, this);
}

// Brings the coming mission in line with the group after somebody joins or leaves. The performance
// level worked out from the present users is compared with the one in the host's map. Where they
// differ, the level is written into the map of each session profile that has one.
void KyLockboxLevelMenu::OnSessionUsersChanged()
{
    // Once the mission starts its map is the one the players go to.
    if (!m_licenseTerminalEnabled || m_licenseItem == nullptr || m_licenseItem->IsMissionStarting())
        return;
    const KyGameUserProfile* host = KyGameUserProfileUtils::GetHostGameUserProfile();
    KyGameUserManagerBase* users = GetUserManager();
    if (host == nullptr || users == nullptr)
        return;
    IKyGameFlow* flow = IKyGameFlow::Peek();
    KyGamePerformance* performance = flow != nullptr ? flow->GetGamePerformance() : nullptr;
    const double value = KyGameSessionUtils::GetWeightedPerformance(users);
    const uint32_t level = KyPerformanceScoreDataUtils::GetPerformanceLevelForScore(value);
    // The coming mission was made for a performance level.
    const bool missionFits = host->GetNodeMapInfo().m_genDiff == int32_t(level);
    // Both the level and the exact score must be unchanged to stop here. A score that moves within
    // the same level still has to be stored and the boss mission refreshed, though no profile is
    // touched.
    if (missionFits && performance != nullptr && performance->GetPerformance() == value)
        return;
    if (performance != nullptr)
        performance->SetPerformance(value);
    if (!missionFits)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyLockboxLevelMenu::OnSessionUsersChanged",
              "The session's users changed: the next mission is set up for performance level %u (was %d)", level,
              int32_t(host->GetNodeMapInfo().m_genDiff));
        // Every machine holds the same profiles and so comes to the same
        // level. The map keeps its seed, its modifiers and its shops' bytes
        // (the mothership shop's are in use here): only what follows from
        // the level is set again.
        const KyGameUserProfileUtils::RuleStateList previous = host->GetPersistentNodeMapStates();
        // The old rule states were copied before this loop because it rewrites the maps, and the
        // host's own profile can be among them. Each profile thus carries over from the same
        // starting states, whatever its place in the order.
        for (int32_t i = 0; i < users->GetUserCount(); ++i)
        {
            KyGameUserBase* user = users->GetActiveGameUser(i);
            // A user without a peer id counts as having no profile here. The test below also
            // passes over maps without a seed, since those have no generated mission to adjust.
            KyGameUserProfile* profile = user != nullptr && user->GetPeerId() != nullptr ? user->m_profile : nullptr;
            if (profile == nullptr || !profile->IsValid() || !profile->GetNodeMapInfo().HasRandSeed())
                continue;
            KyGameUserNodeMapInfo& info = profile->GetNodeMapInfo();
            // For level 3 a cinematic still to be shown becomes 2, for level 1 it becomes 1, and a
            // 0 stays 0.
            info.m_genDiff = int32_t(level);
            // The map's opening cinematic, unless it was seen already.
            if (info.m_cinematic != 0)
                info.m_cinematic = level > 1 ? 2 : 1;
            KyGameUserProfileUtils::CarryProgressiveRuleStates(level, previous, info);
            profile->SetDirty(true);
        }
    }
    m_licenseItem->RefreshBossMission();
}

// May be called again at any time: an earlier item is destroyed first, and the users' terminal
// flags and local votes go with it. The reference taken here is the one DestroyLicenseItem
// releases.
void KyLockboxLevelMenu::CreateLicenseItem()
{
    DestroyLicenseItem();
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    m_licenseItem =
        new KyMothershipLicenseV3MenuItem(GetUserManager(), design != nullptr ? design->GetMothershipCoinSettings() : nullptr);
    m_licenseItem->AddRef();
    KyMothershipLicenseV3MenuItem::Hooks hooks;
    // A bare pointer that keeps nothing alive. The menu's destructor calls DestroyLicenseItem, so
    // the item is destroyed before the menu it points to is gone.
    hooks.object = this;
    hooks.accept = &AcceptHook;
    hooks.rightPadLeft = &MissionExitHook;
    hooks.startMission = &StartMissionHook;
    hooks.ready = &ReadyHook;
    hooks.userReady = &UserReadyHook;
    hooks.broadcastNodeMap = &BroadcastHook;
    hooks.identity = &IdentityHook;
    hooks.coins = &CoinsHook;
    // The mission that ended is settled as the next one starts.
    hooks.pendingResults = &PendingResultsHook;
    // The hooks go in before the scene is bound and the offer set, so that a callback from either
    // step already finds the menu.
    m_licenseItem->SetHooks(hooks);
    m_licenseItem->BindScene();
    // The offer the mission's end chose, kept in the first local profile.
    const KyGameUserProfile* profile = KyGameUserProfileUtils::GetFirstSessionLocalUserProfile();
    // Without a local profile the item is given an empty offer; the call is not skipped.
    m_licenseItem->SetLicenseOffer(profile != nullptr ? profile->m_lockboxLevelData.itemsV3 : std::vector<uint32_t>());
}

// The users' flags and votes are cleared before the null check, so this also resets the state when
// there is no item. Only the menu's own vote mask is cleared; the session monitor's ready state is
// left alone.
void KyLockboxLevelMenu::DestroyLicenseItem()
{
    for (int32_t user = 0; user < 4; ++user)
    {
        m_userRecords[user].usingLicenseTerminal = false;
        m_userRecords[user].licensePurchasePending = false;
    }
    m_licenseReadyUsers = 0;
    if (m_licenseItem == nullptr)
        return;
    KyMothershipLicenseV3MenuItem* item = m_licenseItem;
    // The member is cleared before Destroy() runs, so menu code reached during the teardown sees
    // no item and takes its null path.
    m_licenseItem = nullptr;
    item->Destroy();
    item->Release();
}

std::vector<KyGameUserNodeMapInfo::tNodeMapModifier> KyLockboxLevelMenu::GetNodeMapModifiers() const
{
    std::vector<KyGameUserNodeMapInfo::tNodeMapModifier> out;
    if (m_licenseItem != nullptr)
        m_licenseItem->GetNodeMapModifiers(out);
    return out;
}

// --- Using the terminal ----------------------------------------------------------------------

void KyLockboxLevelMenu::EnterLicenseTerminal(int32_t user)
{
    // A user already at the terminal is passed over. The callers rely on this, as they run through
    // all four slots and enter the whole group whenever one player walks up.
    if (user < 0 || user > 3 || m_userRecords[user].usingLicenseTerminal)
        return;
    // Set ahead of the calls below, so a nested call for the same user ends at the guard. It is
    // set even when there is no licence item.
    m_userRecords[user].usingLicenseTerminal = true;
    SendWaterfalls(false);
    if (m_licenseItem != nullptr)
    {
        m_licenseItem->AddFocusUser(user, 0);
        OpenPlayerInfoPanel(user);
    }
}

// Undoes EnterLicenseTerminal for one user and leaves the others where they are. A user who is not
// at the terminal is passed over, so a repeated leave message has no effect.
void KyLockboxLevelMenu::LeaveLicenseTerminal(int32_t user)
{
    if (user < 0 || user > 3 || !m_userRecords[user].usingLicenseTerminal)
        return;
    m_userRecords[user].usingLicenseTerminal = false;
    SendWaterfalls(true);
    if (m_licenseItem != nullptr)
        m_licenseItem->RemoveFocusUser(user);
    ClosePlayerInfoPanel(user);
}

bool KyLockboxLevelMenu::IsLicenseUserReady(int32_t user) const
{
    if (user < 0 || user > 3)
        return false;
    // With a session monitor its state alone decides, because it also knows the peers' votes. The
    // local mask is only the fallback: a mask of 0x5 means users 0 and 2 are ready.
    if (m_host != nullptr)
        return m_host->IsLockboxUserReady(user);
    return (m_licenseReadyUsers & (1u << user)) != 0;
}

// True once each present user has voted. With users 0 and 2 present and only 0 ready, the loop
// returns false at 2. With nobody present the answer is false as well, so an empty session does
// not start a mission.
bool KyLockboxLevelMenu::IsLicenseMissionStartReady() const
{
    bool anyone = false;
    for (int32_t user = 0; user < 4; ++user)
    {
        if (!IsPresentUser(user))
            continue;
        if (!IsLicenseUserReady(user))
            return false;
        anyone = true;
    }
    return anyone;
}

// Keeps the vote in the local mask and, where there is one, in the session monitor, since
// IsLicenseUserReady reads one or the other. Changing the timer brings the next round of terminal
// messages forward, for a withdrawn vote too.
void KyLockboxLevelMenu::SetLicenseReady(int32_t user, bool ready)
{
    if (ready)
        m_licenseReadyUsers |= 1u << user;
    else
        m_licenseReadyUsers &= ~(1u << user);
    // The session monitor's ready state 3 carries the vote to the peers.
    if (m_host != nullptr)
        m_host->SetLockboxReadyFlag(3, user, ready ? 1 : 0);
    m_licenseBroadcastTimer = kLicenseBroadcastNow;
}

bool KyLockboxLevelMenu::OnLicenseTerminalAccept(int32_t user)
{
    if (user < 0 || user > 3 || !m_userRecords[user].usingLicenseTerminal)
        return false;
    // The override is pushed only with the first vote. OnBack and OnLicenseUserReady each pop it
    // once, so a second push from a repeated accept would leave the player held after the pop.
    if (!IsLicenseUserReady(user))
    {
        PushOverridePlayerControl(user, 0);
        KyLog(kLogStatus, g_logChannelDefault, "KyLockboxLevelMenu::OnLicenseTerminalAccept",
              "User %d votes at the licence terminal to start the mission", user);
    }
    SetLicenseReady(user, true);
    return true;
}

// Moves a user from the terminal to the exit. The terminal is left first, then the override pushed
// by the vote is popped, and a new one is pushed for the exit unless the user already stands ready
// there.
void KyLockboxLevelMenu::OnLicenseUserReady(int32_t user)
{
    if (user < 0 || user > 3 || !m_userRecords[user].usingLicenseTerminal)
        return;
    LeaveLicenseTerminal(user);
    PopOverridePlayerControl(user);
    // Ready to leave with the group (an alien is stopped where it stands).
    if ((m_exitReadyUsers & (1u << user)) == 0)
    {
        PushOverridePlayerControl(user, 0);
        // The user becomes ready even if the push found no alien, unlike at the exit zone in
        // OnInteract. Without a session monitor, the last local user to become ready makes
        // SetExitReady request the exit.
        SetExitReady(user, true);
    }
}

// --- Purchases (140, 141) --------------------------------------------------------------------

bool KyLockboxLevelMenu::OnPurchaseLicenseV3Item(int32_t user)
{
    // The profile stays null for a user of another machine, so a purchase can only be started
    // where the buyer plays.
    const KyGameUserProfile* profile = IsLocalUser(user) ? LockboxUserProfile(GetUserManager(), user) : nullptr;
    if (profile == nullptr)
        return false;
    // One request at a time for each user: the coin is still in the profile until the answer
    // arrives, so without the pending flag a quick second press with one coin would send a second
    // request.
    if (profile->m_mothershipCoins == 0 || m_userRecords[user].licensePurchasePending)
    {
        KyMenuUtils::PlayMenuSound(7);
        return false;
    }
    uint8_t message[kLicenseRequestSize] = {};
    KyGameSessionMessageDefs::WriteHeader(message, kMsgRequestPurchaseLicense, kLicenseRequestSize, true);
    message[4] = uint8_t(user);
    if (!Send(message, kLockboxTargetHost))
    {
        KyLog(kLogError, g_logChannelDefault, "KyLockboxLevelMenu::OnPurchaseLicenseV3Item",
              "Failed to purchase license item v3");
        return false;
    }
    // Set only after the send succeeded, so a failed send leaves the user free to try again.
    // OnInformPurchaseLicenseV3Item clears it.
    m_userRecords[user].licensePurchasePending = true;
    KyLog(kLogStatus, g_logChannelDefault, "KyLockboxLevelMenu::OnPurchaseLicenseV3Item",
          "User %d asks the host for a licence row", user);
    // True means that the host was asked. No row has been bought until its answer is applied.
    return true;
}

// The host's half of a purchase: it checks the sender and the coin, reserves a row and tells
// everyone the result. It returns true on every path, for ignored messages too.
bool KyLockboxLevelMenu::OnRequestPurchaseLicenseV3Item(const uint8_t* message, IKyNetPlayer* from)
{
    static constexpr const char* kFunction = "KyLockboxLevelMenu::OnRequestPurchaseLicenseV3Item";
    KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || !users->IsHost() || !LockboxMessageHasBody(message, kLicenseRequestSize))
        return true;
    const int32_t user = message[4];
    // A peer buys only for its own users.
    if (user > 3 || !IsUserOfSender(user, from))
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Ignored a licence purchase request for user %d", user);
        return true;
    }
    // The host's copy of the buyer's profile must hold a coin: a peer's
    // word alone does not pay.
    const KyGameUserProfile* profile = LockboxUserProfile(users, user);
    // Stays -1 when no row can be given. The answer is sent even then, because the buyer's machine
    // waits for it to clear its pending flag.
    int32_t row = -1;
    if (m_licenseItem != nullptr && profile != nullptr && profile->m_mothershipCoins > 0)
        row = m_licenseItem->ReserveNextRow();
    uint8_t inform[kLicenseInformSize] = {};
    KyGameSessionMessageDefs::WriteHeader(inform, kMsgInformPurchaseLicense, kLicenseInformSize, true);
    inform[4] = uint8_t(user);
    inform[5] = row >= 0 ? 1 : 0;
    // The signed row travels as one byte: row 2 goes out as 2 after a granted byte of 1, while -1
    // goes out as 255 after a 0 and is read back as -1 through int8_t.
    inform[6] = uint8_t(int8_t(row));
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "The host gives user %d licence row %d", user, row);
    if (!Send(inform, kLockboxTargetAll))
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to inform purchase of license item");
    return true;
}

bool KyLockboxLevelMenu::OnInformPurchaseLicenseV3Item(const uint8_t* message, IKyNetPlayer* from)
{
    static constexpr const char* kFunction = "KyLockboxLevelMenu::OnInformPurchaseLicenseV3Item";
    KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || !LockboxMessageHasBody(message, kLicenseInformSize) || !IsFromHost(from))
        return true;
    const int32_t user = message[4];
    if (user > 3 || users->GetActiveGameUser(user) == nullptr)
        return true;
    // The pending flag is cleared before the result is looked at, so a refusal also lets the user
    // ask again.
    if (IsLocalUser(user))
    {
        if (m_userRecords[user].licensePurchasePending)
            m_userRecords[user].licensePurchasePending = false;
        else
            KyLog(kLogError, g_logChannelDefault, kFunction,
                  "Host informed a successful purchase for local user (index %u) but user did not have pending purchase",
                  uint32_t(user));
    }
    const bool granted = message[5] == 1;
    const int32_t row = int8_t(message[6]);
    if (granted && m_licenseItem != nullptr && !m_licenseItem->ApplyPurchase(user, row))
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to apply purchase of mothership license v3 item");
    return true;
}

// --- Who uses the terminal (154) -------------------------------------------------------------

void KyLockboxLevelMenu::LogLicenseVotes()
{
    // Each machine tells whose votes to start the mission it holds, its own
    // players' and the peers' (every machine numbers the players alike: the
    // game user index of the session).
    uint32_t present = 0;
    uint32_t ready = 0;
    for (int32_t user = 0; user < 4; ++user)
    {
        if (!IsPresentUser(user))
            continue;
        present |= 1u << user;
        if (IsLicenseUserReady(user))
            ready |= 1u << user;
    }
    // BroadcastLicenseTerminalUsers calls this on each run, so a line is written only when the
    // votes or the present users changed. With users 0, 1 and 2 present and 0 and 2 ready it reads
    // 0x5 of 0x7.
    if (ready == m_loggedLicenseVotes && present == m_loggedLicensePresent)
        return;
    m_loggedLicenseVotes = ready;
    m_loggedLicensePresent = present;
    KyLog(kLogStatus, g_logChannelDefault, "KyLockboxLevelMenu::LogLicenseVotes",
          "Licence terminal votes: users 0x%x of 0x%x ready to start the mission", ready, present);
}

void KyLockboxLevelMenu::BroadcastLicenseTerminalUsers(float dt)
{
    if (m_licenseTerminalEnabled)
        LogLicenseVotes();
    m_licenseBroadcastTimer += dt;
    if (m_licenseBroadcastTimer < kLicenseBroadcastSeconds)
        return;
    // Reset to zero, with no remainder carried over: a long frame leads to one round of messages
    // and not to several in a row.
    m_licenseBroadcastTimer = 0.0f;
    for (int32_t user = 0; user < 4; ++user)
    {
        if (!IsLocalUser(user))
            continue;
        uint8_t message[kLicenseTerminalUserSize] = {};
        KyGameSessionMessageDefs::WriteHeader(message, kMsgInformLicenseUser, kLicenseTerminalUserSize);
        message[4] = uint8_t(user);
        message[5] = m_userRecords[user].usingLicenseTerminal ? 1 : 0;
        // The result of the send is not looked at, since the next round repeats the full state, a
        // 0 as well as a 1, and makes up for a lost message.
        Send(message, kLockboxTargetOthers);
        // A peer that missed a change (or entered the terminal after it)
        // lights the card he chose.
        if (m_userRecords[user].usingLicenseTerminal)
            SendLicenseRowChoice(user);
    }
}

void KyLockboxLevelMenu::SendLicenseRowChoice(int32_t user)
{
    // A row of -1 stands both for no licence item and for no card to report; in either case
    // nothing is sent.
    const int32_t row = m_licenseItem != nullptr ? m_licenseItem->GetChosenRow(user) : -1;
    if (row < 0 || !IsLocalUser(user))
        return;
    uint8_t message[kLicenseRowChoiceSize] = {};
    KyGameSessionMessageDefs::WriteHeader(message, kMsgInformLicenseRowChoice, kLicenseRowChoiceSize);
    message[4] = uint8_t(user);
    message[5] = uint8_t(row);
    Send(message, kLockboxTargetOthers);
}

bool KyLockboxLevelMenu::OnInformLicenseRowChoice(const uint8_t* message, IKyNetPlayer* from)
{
    if (m_licenseItem == nullptr || !LockboxMessageHasBody(message, kLicenseRowChoiceSize))
        return true;
    const int32_t user = message[4];
    // Read as signed, so a byte of 255 becomes -1 and fails the range check below.
    const int32_t row = int8_t(message[5]);
    // Only a peer's word about its own users, and only a card of the four.
    if (user > 3 || row < 0 || row > 3 || from == nullptr || from->IsLocal() || IsLocalUser(user) ||
        !IsUserOfSender(user, from))
        return true;
    // The card is lit while he uses the terminal here; the sender repeats
    // his choice every broadcast, so one that comes first is taken then.
    if (!m_licenseItem->SetChosenRow(user, row))
        return true;
    // The sender repeats the choice with every broadcast, so the log is held to one line per
    // interval. The time is kept for each user, so one player's choices do not hide another's.
    if (m_timeSinceActivation - m_rowChoiceLoggedAt[user] >= kRowChoiceLogSeconds)
    {
        m_rowChoiceLoggedAt[user] = m_timeSinceActivation;
        KyLog(kLogStatus, g_logChannelDefault, "KyLockboxLevelMenu::OnInformLicenseRowChoice",
              "User %d chooses licence row %d on another machine", user, row);
    }
    return true;
}

bool KyLockboxLevelMenu::OnInformLicenseTerminalUser(const uint8_t* message, IKyNetPlayer* from)
{
    KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || !LockboxMessageHasBody(message, kLicenseTerminalUserSize))
        return true;
    const int32_t user = message[4];
    // Only a peer's word about its own users counts.
    if (user > 3 || users->GetActiveGameUser(user) == nullptr || IsLocalUser(user) || from == nullptr ||
        from->IsLocal() || !IsUserOfSender(user, from))
        return true;
    // Only a change is acted on, as the peers repeat their state. One remote user arriving takes
    // the whole group in, just as OnInteract does on his own machine, while a leaving user goes
    // alone. Byte values other than 0 and 1 change nothing.
    if (message[5] == 1 && !m_userRecords[user].usingLicenseTerminal)
    {
        for (int32_t i = 0; i < 4; ++i)
            if (users->GetActiveGameUser(i) != nullptr)
                EnterLicenseTerminal(i);
    }
    else if (message[5] == 0 && m_userRecords[user].usingLicenseTerminal)
        LeaveLicenseTerminal(user);
    return true;
}

// --- The host's node map of the coming mission (155) -----------------------------------------

bool KyLockboxLevelMenu::OnBroadcastFirstHostNodeMapInfo()
{
    KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || !users->IsHost())
        return false;
    KyGameUserNodeMapInfo info;
    KyGameUserProfileUtils::GetLocalUserNodeMapInfo(info);
    std::vector<uint8_t> message(kFirstHostNodeMapSize, 0);
    KyGameSessionMessageDefs::WriteHeader(message.data(), kMsgInformFirstHostNodeMap, kFirstHostNodeMapSize, true);
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    KyNodeMapInfoNetBlock block{};
    KyGameMenuUtils::WriteNodeMapInfoNetBlock(info, design != nullptr ? design->GetIdRegistry() : nullptr,
                                              design != nullptr ? design->GetArmoryLibrary() : nullptr, block);
    // Written after the block is filled, so the zero replaces whatever the writer put in this
    // field.
    block.PutU16(KyNodeMapInfoNetBlock::kMenuValue, 0);
    // The block follows directly after the header, where OnInformFirstHostNodeMapInfo reads it.
    // The message size must cover the header plus the block's kSize, or this copy would run past
    // the vector.
    std::memcpy(message.data() + KyGameSessionMessageDefs::kHeaderSize, block.bytes, KyNodeMapInfoNetBlock::kSize);
    if (Send(message.data(), kLockboxTargetAll))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyLockboxLevelMenu::OnBroadcastFirstHostNodeMapInfo",
          "Failed to broadcast inform first host node map info message");
    return false;
}

bool KyLockboxLevelMenu::OnInformFirstHostNodeMapInfo(const uint8_t* message, IKyNetPlayer* from)
{
    if (m_licenseItem == nullptr || !LockboxMessageHasBody(message, kFirstHostNodeMapSize) || !IsFromHost(from))
        return true;
    // The length check above must come before this copy, which reads a full block from the
    // message. The map is then decoded with this machine's own design data, mirroring the
    // arguments the host encoded it with.
    KyNodeMapInfoNetBlock block;
    std::memcpy(block.bytes, message + KyGameSessionMessageDefs::kHeaderSize, KyNodeMapInfoNetBlock::kSize);
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    KyGameUserNodeMapInfo info;
    KyGameMenuUtils::ReadNodeMapInfoNetBlock(block, design != nullptr ? design->GetIdRegistry() : nullptr,
                                             design != nullptr ? design->GetArmoryLibrary() : nullptr, info);
    m_licenseItem->OnNodeMapInfo(info);
    return true;
}
