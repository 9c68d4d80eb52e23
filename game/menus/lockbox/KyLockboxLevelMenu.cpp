// The lockbox level menu's life and the shop protocol: the host decides who
// controls a slot and whether a purchase goes through; every machine applies
// the host's answer.
#include "game/menus/lockbox/KyLockboxLevelMenu.h"
#include "game/menus/lockbox/KyLockboxLevelMenu_local.h"
#include "game/menus/lockbox/KyMothershipLicenseV3MenuItem.h"
#include "game/menus/lockbox/KyShopMenuItem.h"

#include <algorithm>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "game/pickups/KyShopCompareMenuItem.h"
#include "game/profile/KyGameUserProfileSessionUtils.h"

namespace
{
using namespace KyLockboxLevelMenuDefs;

constexpr int32_t kTargetAll = kLockboxTargetAll;
constexpr int32_t kTargetHost = kLockboxTargetHost;
constexpr uint8_t kReliableOncePerMachine = 3;

// The reroll slot counts as a shop slot but has no entry in the shop's item list, so code that
// indexes the items must handle kRerollSlot first. The value -1, which stands for holding nothing,
// is not a shop slot, and callers that accept a release test for it separately.
bool IsShopSlot(int32_t slot) { return (slot >= 0 && slot < kSlotCount) || slot == kRerollSlot; }

}  // namespace

// Builds the menu in order of need: the shop data first, then a control state for each shop that
// has none yet, then the items that show them. Existing control states are kept, so slots already
// held stay held. OnExit takes the same things down again.
void KyLockboxLevelMenu::OnEnter(const char* previousState)
{
    KyLevelSetupMenu::OnEnter(previousState);
    // The contiguous host stacks every screen once, out of view, as it loads
    // (at the front end, before any level or player): that is no arrival.
    // The screen is entered again, in view, when the players come to it.
    if (!IsInView())
        return;
    // The mothership shop is built on arrival; the node shops come with the
    // rebuilt node map.
    CreateMothershipShopData();
    // Every shop the level shows can be looked at and bought from, also when
    // the level was reached without the level setup states.
    for (const ShopData& shop : m_shops)
        if (FindShopControlState(shop.position.x, shop.position.y) == nullptr)
            m_controlStates.push_back({shop.position, {-1, -1, -1, -1}});
    for (UserShopRecord& record : m_userRecords)
        record = UserShopRecord();
    // The level around the menu: its zones, the muffled music.
    m_timeSinceActivation = 0.0f;
    m_localExitCountdown = 0.0f;
    m_exitReadyUsers = 0;
    // Set only on an entry in view. Tick runs the panels, input and shop updates only while it is
    // set, and OnExit uses it to tell whether the low-pass filter was changed.
    m_loaded = true;
    // Every player's own menu pad reaches the menu (his setup panels).
    SetInputMode(kInputEveryUser);
    AttachLevel();
    CreateShopMenuItem();
    CreateLevelItems();
    CreatePanelItems();
    // After a failed mission each player's first panel waits until his
    // alien has landed; otherwise they open at once.
    m_pendingFirstPanels = m_postFail ? 0xFu : 0u;
    if (!m_postFail)
        OpenFirstPanels();
    QueryLevelCurrency();
    RefreshSessionIds();
    ListenForProfiles(true);
    m_licenseBroadcastTimer = 0.0f;
    m_loggedLicenseVotes = 0;
    m_loggedLicensePresent = 0;
    if (m_licenseTerminalEnabled)
        CreateLicenseItem();
    SetLowPass(kLowPassInsideHz);
    ListenForSessionUsers(true);
}

void KyLockboxLevelMenu::OnExit(const char* nextState)
{
    // The session listener goes first, before the items and panels are torn down. The low-pass
    // filter is put back only if m_loaded is set, because an entry out of view returns from
    // OnEnter before it touches the filter.
    ListenForSessionUsers(false);
    // Whatever this machine's users looked at is given up.
    for (int32_t user = 0; user < 4; ++user)
        if (m_userRecords[user].controlledSlot != -1 && IsLocalUser(user))
            RequestControlShopItem(user, -1);
    if (m_loaded)
        SetLowPass(kLowPassOutsideHz);
    m_loaded = m_licenseTerminalEnabled = false;
    m_timeSinceActivation = m_localExitCountdown = 0.0f;
    m_exitReadyUsers = 0;
    m_postFail = false;
    m_pendingFirstPanels = 0;
    m_levelCurrency = 0;
    DestroyShopMenuItem();
    DestroyLevelItems();
    DestroyLicenseItem();
    DestroyPanelItems();
    ListenForProfiles(false);
    m_sessionIds.clear();
    DetachLevel();
    KyLevelSetupMenu::OnExit(nextState);
}

// The host's duties and the pending reroll run even while the screen is out of view, so departed
// users are still released and a reroll already granted still finishes. Everything after the view
// test, the base class tick included, stops when the screen is hidden.
void KyLockboxLevelMenu::Tick(float dt)
{
    // Time since the last reroll was granted. OnRequestBuyShopItem compares it with the purchase
    // cooldown, so it has to advance on every tick, in view or not.
    m_timeSinceRemoval += dt;
    if (GetUserManager() != nullptr && GetUserManager()->IsHost())
    {
        ReleaseDepartedUsers();
        BroadcastControlStates(dt);
    }
    UpdateDelayedReroll(dt);
    if (!IsInView())
        return;
    if (m_loaded)
    {
        UpdateUserPanels(dt);
        UpdatePendingFirstPanels();
        UpdateShopSlotSelection();
        UpdateErrorIcons();
        UpdateInteractionPrompts();
        if (m_shopItem != nullptr)
            m_shopItem->Tick(dt);
        UpdateInput();
        UpdateTrainShop(dt);
        BroadcastLicenseTerminalUsers(dt);
        UpdateHiddenUserHuds();
        for (float& timer : m_panelTimers)
            timer += dt;
        // Zero means that no countdown is running. The timer is set back to exactly zero before
        // ExitToNodeMap is called, so the exit happens once and not again on the next tick.
        if (m_localExitCountdown > 0.0f)
        {
            m_localExitCountdown -= dt;
            if (m_localExitCountdown <= 0.0f)
            {
                m_localExitCountdown = 0.0f;
                KyLog(kLogStatus, g_logChannelDefault, "KyLockboxLevelMenu::Tick",
                      "Local exit to node map timer ran out. Exiting.");
                ExitToNodeMap();
            }
        }
        m_timeSinceActivation += dt;
    }
    KyLevelSetupMenu::Tick(dt);
}

// The control, purchase, coin and reroll handlers return true for messages they ignore as well,
// and so does an unknown type. The result therefore says nothing about whether a message was
// accepted.
bool KyLockboxLevelMenu::OnSessionMessage(uint8_t type, const uint8_t* message, IKyNetPlayer* from)
{
    switch (type)
    {
    case kMsgRequestPurchaseLicense:
        return OnRequestPurchaseLicenseV3Item(message, from);
    case kMsgInformPurchaseLicense:
        return OnInformPurchaseLicenseV3Item(message, from);
    case kMsgInformLicenseUser:
        return OnInformLicenseTerminalUser(message, from);
    case kMsgInformLicenseRowChoice:
        return OnInformLicenseRowChoice(message, from);
    case kMsgInformFirstHostNodeMap:
        return OnInformFirstHostNodeMapInfo(message, from);
    case kMsgRequestControl:
        return OnRequestControlShopItem(message, from);
    case kMsgInformControl:
        return OnInformControlShopItem(message, from);
    case kMsgRequestBuy:
        return OnRequestBuyShopItem(message, from);
    case kMsgInformBuy:
        return OnInformBuyShopItem(message, from);
    case kMsgInformControlStates:
        return OnInformShopControlStates(message, from);
    case kMsgAddFirstCoin:
        return OnAddFirstMothershipCoin(message, from);
    case kMsgInformHoldingReroll:
        return OnInformHoldingReroll(message, from);
    default:
        return true;
    }
}

// When m_sender is set, it takes over every message sent through here and the session is not used.
// Both routes ask for the same kind of delivery, and both report by their result whether the
// message was sent, not whether a receiver acted on it.
bool KyLockboxLevelMenu::Send(uint8_t* message, int32_t target)
{
    if (m_sender != nullptr)
        return m_sender(m_senderContext, message, target, kReliableOncePerMachine);
    return KyGameSessionUtils::SendMessage(message, target, kReliableOncePerMachine, nullptr, nullptr);
}

bool KyLockboxLevelMenu::IsPresentUser(int32_t user) const
{
    KyGameUserManagerBase* users = GetUserManager();
    const KyGameUserBase* gameUser = users != nullptr ? users->GetActiveGameUser(user) : nullptr;
    // A user of this machine plays through its platform user (a local
    // session gives it no network player); a remote user through its
    // session seat and network player.
    return gameUser != nullptr && (gameUser->HasPlatformUser() ||
                                   (gameUser->GetSessionPlayerIndex() != -1 && gameUser->GetPeerId() != nullptr));
}

bool KyLockboxLevelMenu::IsLocalUser(int32_t user) const
{
    KyGameUserManagerBase* users = GetUserManager();
    const KyGameUserBase* gameUser = users != nullptr && user >= 0 && user < 4 ? users->GetActiveGameUser(user) : nullptr;
    // In a local session this machine's users have no network player.
    return gameUser != nullptr &&
           (gameUser->IsNetPlayerLocal() || (gameUser->GetPeerId() == nullptr && gameUser->HasPlatformUser()));
}

bool KyLockboxLevelMenu::IsFromHost(IKyNetPlayer* from)
{
    // The host's own answers come back to it locally (no sender, or its own
    // player); a peer's copy must come from the session's host.
    return from == nullptr || from->IsLocal() || KyIsSessionHostPlayer(from);
}

bool KyLockboxLevelMenu::IsUserOfSender(int32_t user, IKyNetPlayer* from) const
{
    // This machine speaks for every user (it also releases departed ones); a
    // peer only for the users that play on it.
    if (from == nullptr || from->IsLocal())
        return true;
    KyGameUserManagerBase* users = GetUserManager();
    return users != nullptr && KyGameSessionUtils::IsRemoteUserOfSender(users->GetActiveGameUser(user), from);
}

// The host runs this before it judges a control or purchase request, so a slot still marked for
// someone who has left can't cause a refusal. If user 3 held slot 1 and is gone, his entry becomes
// -1 and user 0 can be given slot 1 in the same call.
void KyLockboxLevelMenu::ReleaseAbsentUsers(ShopControlState& state) const
{
    for (int32_t i = 0; i < 4; ++i)
        if (!IsPresentUser(i))
            state.controller[i] = -1;
}

// --- Control ---------------------------------------------------------------------------------

bool KyLockboxLevelMenu::RequestControlShopItem(int32_t user, int32_t slot)
{
    uint8_t message[kControlSize] = {};
    KyGameSessionMessageDefs::WriteHeader(message, kMsgRequestControl, kControlSize, true);
    const KyGameUserProfile* profile = LockboxUserProfile(GetUserManager(), user);
    const ShopPosition position = profile != nullptr ? LockboxMenuUserPosition(*profile) : ShopPosition();
    // Byte 4 holds the user in its low seven bits, with a flag beside them for a user whose
    // profile, and so whose map position, isn't known here. The host then ignores the two position
    // bytes.
    message[4] = uint8_t(user & 0x7F) | (profile == nullptr ? kUnknownPositionBit : 0);
    message[5] = uint8_t(position.x);
    message[6] = uint8_t(position.y);
    // Slots and coordinates travel as single signed bytes: -1 is sent as 255, and the receiver's
    // int8_t cast turns it back into -1. Reading the byte without that cast would take a release
    // for slot 255.
    message[7] = uint8_t(int8_t(slot));
    if (Send(message, kTargetHost))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyLockboxLevelMenu::RequestControlShopItem",
          "Failed to request control of shop item");
    return false;
}

// Runs on the host and decides who holds a slot. A request with a bad user or slot, or from a
// machine the user doesn't play on, is dropped with a warning and gets no answer, and so is one
// that names no known shop. Anything else is answered to all machines.
bool KyLockboxLevelMenu::OnRequestControlShopItem(const uint8_t* message, IKyNetPlayer* from)
{
    static constexpr const char* kFunction = "KyLockboxLevelMenu::OnRequestControlShopItem";
    KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || !users->IsHost() || !LockboxMessageHasBody(message, kControlSize))
        return true;
    const int32_t user = message[4] & 0x7F;
    const bool unknown = (message[4] & kUnknownPositionBit) != 0;
    int32_t x = int8_t(message[5]);
    int32_t y = int8_t(message[6]);
    const int32_t slot = int8_t(message[7]);
    if (user > 3 || (slot != -1 && !IsShopSlot(slot)) || !IsUserOfSender(user, from))
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Ignored a control request of user %d for slot %d", user,
              slot);
        return true;
    }
    if (unknown)
    {
        x = y = -1;
        for (const ShopControlState& state : m_controlStates)
            if (state.controller[user] == slot)
            {
                x = state.position.x, y = state.position.y;
                break;
            }
    }
    if (FindShopData(x, y) == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Host failed to find shop data at node map %d,%d", x, y);
        return true;
    }
    ShopControlState* state = FindShopControlState(x, y);
    if (state != nullptr)
        ReleaseAbsentUsers(*state);
    // The answer starts as the slot asked for and turns to -1 only if another user holds that slot
    // in the same shop. When user 0 holds slot 2 and user 1 asks for it, user 1 is answered -1.
    // Asking again for a slot one already holds is granted, because the loop skips the user
    // himself.
    int32_t answer = slot;
    if (slot == -1)
    {
        if (state != nullptr)
            state->controller[user] = -1;
    }
    else if (state != nullptr)
    {
        for (int32_t i = 0; i < 4; ++i)
            if (i != user && state->controller[i] == slot)
            {
                answer = -1;
                KyLog(kLogStatus, g_logChannelDefault, kFunction,
                      "Host refuses user %d control of shop item index %d: user %d holds it", user, slot, i);
                break;
            }
        if (answer != -1)
            state->controller[user] = slot;
    }
    uint8_t inform[kControlSize] = {};
    KyGameSessionMessageDefs::WriteHeader(inform, kMsgInformControl, kControlSize, true);
    inform[4] = uint8_t(user);
    inform[5] = uint8_t(int8_t(x));
    inform[6] = uint8_t(int8_t(y));
    inform[7] = uint8_t(int8_t(answer));
    // The host also acts on its own answer: the user records, the shop item's selection and the
    // offer card change in OnInformControlShopItem, there as on the peers.
    if (!Send(inform, kTargetAll))
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to inform control of shop item");
    return true;
}

// Applies the host's decision on every machine. The records and the shop item follow all four
// users, but the offer card is opened or closed only where the user plays, since the profile is
// looked up only for local users.
bool KyLockboxLevelMenu::OnInformControlShopItem(const uint8_t* message, IKyNetPlayer* from)
{
    KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || !LockboxMessageHasBody(message, kControlSize))
        return true;
    // Control answers come from the host (or are this host's own).
    if (!IsFromHost(from))
        return true;
    const int32_t user = message[4];
    const int32_t slot = int8_t(message[7]);
    if (user > 3 || (slot != -1 && !IsShopSlot(slot)))
        return true;
    // The host wrote its control state when it judged the request, so only peers copy the slot
    // here. A peer that doesn't know the shop at that position skips the state but still updates
    // the user's record.
    if (!users->IsHost())
        if (ShopControlState* state = FindShopControlState(int8_t(message[5]), int8_t(message[6])))
            state->controller[user] = slot;
    m_userRecords[user].controlledSlot = slot;
    m_userRecords[user].controlsShopItem = slot >= 0;
    if (m_shopItem != nullptr)
        m_shopItem->SetUserSlot(user, slot);
    if (slot >= 0)
        KyLog(kLogStatus, g_logChannelDefault, "KyLockboxLevelMenu::OnInformControlShopItem",
              "User %d holds shop item index %d", user, slot);
    // The controller's offer card (on his own machine).
    const KyGameUserProfile* profile = IsLocalUser(user) ? LockboxUserProfile(users, user) : nullptr;
    if (profile == nullptr)
        return true;
    if (slot == -1)
        CloseShopComparePanel(user);
    else
    {
        uint64_t cost = 0;
        const ShopItem* entry = m_shopItem != nullptr ? m_shopItem->GetSlotEntry(GetUserShopSlot(user), cost) : nullptr;
        UpdateShopComparePanel(user, slot, entry);
        KyLog(kLogStatus, g_logChannelDefault, "KyLockboxLevelMenu::OnInformControlShopItem",
              "Lockbox shop slot %d offers user %d an item of kind %d for %llu; the user has %llu", slot, user,
              entry != nullptr ? entry->item.GetKind() : -1, static_cast<unsigned long long>(cost),
              static_cast<unsigned long long>(profile->m_currency));
    }
    return true;
}

// Releases go out as ordinary control requests instead of edits to the state, so the peers hear of
// them through the same answer as any other release. The position comes from the control state and
// not from the user's profile, which may be gone along with the user.
void KyLockboxLevelMenu::ReleaseDepartedUsers()
{
    for (int32_t d = 0; d < 4; ++d)
    {
        if (IsPresentUser(d))
            continue;
        for (const ShopControlState& state : m_controlStates)
        {
            if (state.controller[d] == -1)
                continue;
            uint8_t message[kControlSize] = {};
            KyGameSessionMessageDefs::WriteHeader(message, kMsgRequestControl, kControlSize, true);
            message[4] = uint8_t(d);
            message[5] = uint8_t(state.position.x);
            message[6] = uint8_t(state.position.y);
            message[7] = uint8_t(int8_t(-1));
            if (!Send(message, kTargetHost))
                KyLog(kLogError, g_logChannelDefault, "KyLockboxLevelMenu::ReleaseDepartedUsers",
                      "Failed to request control of shop item");
        }
    }
}

// Sends the host's whole control table at a fixed interval, so a peer whose copy differs is
// brought back in line. It runs only during the level setup states; elsewhere peers depend on the
// single answers.
void KyLockboxLevelMenu::BroadcastControlStates(float dt)
{
    if (!m_inLevelSetupStates)
        return;
    m_controlBroadcastTimer += dt;
    if (m_controlBroadcastTimer < kControlBroadcastSeconds)
        return;
    m_controlBroadcastTimer = 0.0f;
    uint8_t message[kControlStatesSize] = {};
    KyGameSessionMessageDefs::WriteHeader(message, kMsgInformControlStates, kControlStatesSize);
    const size_t count = std::min<size_t>(m_controlStates.size(), kMaxControlEntries);
    // The message always has kMaxControlEntries entries. Each takes six bytes, two for the
    // position and four for the controllers, so entry 2 starts 12 bytes after
    // kControlEntriesOffset. Entries without a shop are marked with kNoShopCoordinate in both
    // position bytes, which the reader skips, and shops beyond the maximum are left out.
    for (size_t n = 0; n < size_t(kMaxControlEntries); ++n)
    {
        uint8_t* entry = message + kControlEntriesOffset + 6 * n;
        const ShopControlState* state = n < count ? &m_controlStates[n] : nullptr;
        entry[0] = uint8_t(state != nullptr ? state->position.x : kNoShopCoordinate);
        entry[1] = uint8_t(state != nullptr ? state->position.y : kNoShopCoordinate);
        for (int32_t j = 0; j < 4; ++j)
            entry[2 + j] = uint8_t(int8_t(state != nullptr ? state->controller[j] : -1));
    }
    Send(message, kTargetAll);
}

// Refreshes the control states only, not the user records or the offer cards. The sender must be
// the session's host, and the host itself ignores the message because its own table is the source.
bool KyLockboxLevelMenu::OnInformShopControlStates(const uint8_t* message, IKyNetPlayer* from)
{
    KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || users->IsHost() || !LockboxMessageHasBody(message, kControlStatesSize) || !KyIsSessionHostPlayer(from))
        return true;
    // Entries are matched by position: an unfilled one names no shop.
    for (size_t n = 0; n < size_t(kMaxControlEntries); ++n)
    {
        const uint8_t* entry = message + kControlEntriesOffset + 6 * n;
        if (int8_t(entry[0]) == kNoShopCoordinate && int8_t(entry[1]) == kNoShopCoordinate)
            continue;
        ShopControlState* state = FindShopControlState(int8_t(entry[0]), int8_t(entry[1]));
        if (state == nullptr)
            continue;
        for (int32_t j = 0; j < 4; ++j)
        {
            const int32_t slot = int8_t(entry[2 + j]);
            // A value that is neither -1 nor a shop slot is passed over, which leaves that
            // controller as it was.
            if (slot == -1 || IsShopSlot(slot))
                state->controller[j] = slot;
        }
    }
    return true;
}

// --- Purchase --------------------------------------------------------------------------------

bool KyLockboxLevelMenu::OnRequestBuyItemFromShop(int32_t user, int32_t slot)
{
    // The profile is required because the shop is found from the user's position on the node map.
    // A true result means the request was sent; whether the purchase goes through arrives later in
    // OnInformBuyShopItem.
    const KyGameUserProfile* profile = LockboxUserProfile(GetUserManager(), user);
    if (profile == nullptr || !IsShopSlot(slot))
        return false;
    const ShopPosition position = LockboxMenuUserPosition(*profile);
    uint8_t message[kBuyRequestSize] = {};
    KyGameSessionMessageDefs::WriteHeader(message, kMsgRequestBuy, kBuyRequestSize, true);
    message[4] = uint8_t(user);
    message[5] = uint8_t(position.x);
    message[6] = uint8_t(position.y);
    message[7] = uint8_t(int8_t(slot));
    if (Send(message, kTargetHost))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyLockboxLevelMenu::OnRequestBuyItemFromShop",
          "Failed to request purchase of shop item");
    return false;
}

bool KyLockboxLevelMenu::OnRequestBuyShopItem(const uint8_t* message, IKyNetPlayer* from)
{
    static constexpr const char* kFunction = "KyLockboxLevelMenu::OnRequestBuyShopItem";
    KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || !users->IsHost() || !LockboxMessageHasBody(message, kBuyRequestSize))
        return true;
    const int32_t user = message[4];
    const int32_t slot = int8_t(message[7]);
    if (user > 3 || !IsShopSlot(slot) || !IsUserOfSender(user, from))
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Ignored a purchase request of user %d for slot %d", user,
              slot);
        return true;
    }
    // The buffer starts zeroed, so the verdict in byte 4 means denied unless it is set below. A
    // request for a shop without a control state is therefore answered with a refusal instead of
    // silence.
    uint8_t inform[kBuyInformSize] = {};
    KyGameSessionMessageDefs::WriteHeader(inform, kMsgInformBuy, kBuyInformSize, true);
    // Bytes 4 to 7 of the request (user, x, y, slot) become bytes 5 to 8 of the answer, which
    // makes room for the verdict. OnInformBuyShopItem reads them at those offsets, so the two
    // layouts must change together.
    std::memcpy(inform + 5, message + 4, 4);
    if (ShopControlState* state = FindShopControlState(int8_t(message[5]), int8_t(message[6])))
    {
        ReleaseAbsentUsers(*state);
        // Granted only if the host's table shows the buyer holding this very slot and the cooldown
        // has run out. RemoveShopItem restarts that time for a reroll, so purchases are refused
        // for a while after one. The comparison is strict: a time equal to the cooldown is still
        // refused.
        inform[4] = state->controller[user] == slot && m_timeSinceRemoval > kPurchaseCooldownSeconds ? 1 : 0;
    }
    else
        KyLog(kLogError, g_logChannelDefault, kFunction, "Cannot find shop control state in current node map position");
    if (!Send(inform, kTargetAll))
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to inform purchase of shop item");
    return true;
}

// Every machine applies a granted purchase to its own copy of the shop, but only the buyer's
// machine pays and receives the item. A refusal plays a sound and changes nothing.
bool KyLockboxLevelMenu::OnInformBuyShopItem(const uint8_t* message, IKyNetPlayer* from)
{
    KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || !LockboxMessageHasBody(message, kBuyInformSize))
        return true;
    if (!IsFromHost(from))
        return true;
    const bool granted = message[4] == 1;
    const int32_t user = message[5];
    const int32_t x = int8_t(message[6]);
    const int32_t y = int8_t(message[7]);
    const int32_t slot = int8_t(message[8]);
    if (user > 3 || !IsShopSlot(slot))
        return true;
    if (!granted)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyLockboxLevelMenu::OnInformBuyShopItem",
              "Host denied the request to remove/buy shop item index %d by game user index %d", slot, user);
        KyMenuUtils::PlayMenuSound(7);
        return true;
    }
    // A restock (a bought slot offered again) against an item.
    uint64_t cost = 0;
    const ShopItem* before = m_shopItem != nullptr ? m_shopItem->GetSlotEntry(slot, cost) : nullptr;
    // Worked out now because RemoveShopItem rewrites the slot's entry, after which the kind of
    // purchase could no longer be told.
    const bool restock = before != nullptr && before->IsPlaceholder() && !before->IsSoldOut();
    // The item is given before the slot is emptied: GivePurchasedItem reads the item and its price
    // from the shop entry, and RemoveShopItem resets or replaces both.
    if (IsLocalUser(user))
        GivePurchasedItem(user, slot);
    RemoveShopItem(user, slot, x, y);
    if (slot != kRerollSlot)
        if (const ShopData* shop = FindShopData(x, y); shop != nullptr && slot < int32_t(shop->items.size()))
        {
            const ShopItem& now = shop->items[size_t(slot)];
            KyLog(kLogStatus, g_logChannelDefault, "KyLockboxLevelMenu::OnInformBuyShopItem",
                  "Host granted shop item index %d to game user index %d; the slot now offers %s for %llu", slot, user,
                  now.IsSoldOut() ? "nothing (sold out)" : now.IsPlaceholder() ? "a restock" : "an item",
                  static_cast<unsigned long long>(now.cost));
        }
    PlayPurchasedFlash(user, slot);
    // The buyer's machine sends the changed profile (what was paid, what was
    // bought), so that the peers' copies of that player show it too.
    if (IsLocalUser(user))
        if (auto* buyer = dynamic_cast<KyGameUser*>(users->GetActiveGameUser(user)))
            KyGameUserProfileUtils::SyncProfileWithUser(buyer);
    if (!IsLocalUser(user) || LockboxUserProfile(users, user) == nullptr || slot == kRerollSlot)
        return true;
    // A restock puts nothing in the inventory, so the card goes straight to the slot's new offer
    // with no purchase to play first.
    if (restock)
        UpdateShopComparePanel(user, slot, m_shopItem != nullptr ? m_shopItem->GetSlotEntry(slot, cost) : nullptr);
    else
    {
        // The card plays its purchase, then shows the slot's next offer.
        if (const int32_t index = GetPanelRecordIndex(user); index >= 0)
        {
            m_userRecords[user].compareRefreshPending = true;
            if (m_panels[index].compare != nullptr && m_panels[index].compare->IsVisible())
                m_panels[index].compare->PlayPurchased();
        }
        CloseShopComparePanel(user);
    }
    return true;
}

// Answers 0 if the purchase is possible, otherwise a reason: 1 for no profile, shop or such slot,
// 7 for sold out, 3 for a full inventory, 5 for a palette already unlocked and 2 for too little
// currency. The first reason found wins, so a user who can't pay for a sold out slot gets 7 and
// not 2.
int32_t KyLockboxLevelMenu::CanUserPurchase(int32_t user, int32_t slot) const
{
    const KyGameUserProfile* profile = LockboxUserProfile(GetUserManager(), user);
    if (profile == nullptr || !IsShopSlot(slot))
        return 1;
    const ShopPosition position = LockboxMenuUserPosition(*profile);
    const ShopData* shop = const_cast<KyLockboxLevelMenu*>(this)->FindShopData(position.x, position.y);
    if (shop == nullptr)
        return 1;
    // The reroll has a price but no entry, so the checks on the item are skipped and only the
    // currency test remains.
    uint64_t cost = shop->rerollCost;
    if (slot != kRerollSlot)
    {
        if (slot >= int32_t(shop->items.size()))
            return 1;
        const ShopItem& entry = shop->items[size_t(slot)];
        if (entry.IsSoldOut())
            return 7;
        cost = entry.cost;
        // A restock offer adds no item, so a full inventory doesn't stop it.
        if (!entry.IsPlaceholder() && profile->GetInventory().GetItemCount() >= KyInventory::GetMaxItemCapacity())
            return 3;
        if (const KyPaletteItemData* palette = entry.item.AsPalette())
            for (const auto& owned : profile->GetPaletteUnlocks())
                if (owned == palette->name)
                    return 5;
    }
    return profile->m_currency >= cost ? 0 : 2;
}

// Runs on the buyer's machine. A false result means that nothing was charged, since each failing
// path returns before SpendCurrency is reached.
bool KyLockboxLevelMenu::GivePurchasedItem(int32_t user, int32_t slot)
{
    static constexpr const char* kFunction = "KyLockboxLevelMenu::GivePurchasedItem";
    KyGameUserProfile* profile = LockboxUserProfile(GetUserManager(), user);
    if (profile == nullptr)
        return false;
    const ShopPosition position = LockboxMenuUserPosition(*profile);
    ShopData* shop = FindShopData(position.x, position.y);
    if (shop == nullptr)
        return false;
    // The price and the entry are settled before anything is charged.
    if (slot == kRerollSlot)
    {
        // The charge is capped at what the user has: a reroll priced at 500 takes 300 from a user
        // with 300, so the amount spent is never more than the balance.
        KyGameUserProfileUtils::SpendCurrency(*profile, std::min(shop->rerollCost, profile->m_currency), true);
        return true;
    }
    if (slot < 0 || slot >= int32_t(shop->items.size()) || shop->items[size_t(slot)].IsSoldOut())
        return false;
    const ShopItem& entry = shop->items[size_t(slot)];
    if (profile->m_currency < entry.cost)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "User does not have sufficient currency for purchase");
        return false;
    }
    if (!entry.IsPlaceholder())
    {
        KyInventoryItem bought;
        GenerateShopItemForUser(*profile, slot, entry.item, bought);
        KyInventory& inventory = profile->GetInventory();
        // The new item gets its id from the receiving inventory's own counter, replacing whatever
        // id it carried over from the shop.
        bought.SetUniqueId(int32_t(inventory.NextItemId()));
        bought.SetFlag(KyInventoryItem::kFlagNew, true);
        if (!KyInventoryUtils::AddItemToInventory(bought, inventory))
        {
            KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to add inventory item after shop purchase");
            return false;
        }
        ++profile->m_itemsBought;
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "User %d bought item kind %d for %llu; %d items", user,
              bought.GetKind(), static_cast<unsigned long long>(entry.cost), inventory.GetItemCount());
    }
    // Charged last, after the item is in the inventory, so an item that couldn't be added costs
    // nothing. For a restock offer this payment is all that happens here; the new item appears
    // when RemoveShopItem runs.
    KyGameUserProfileUtils::SpendCurrency(*profile, entry.cost, true);
    return true;
}

bool KyLockboxLevelMenu::RemoveShopItem(int32_t user, int32_t slot, int32_t x, int32_t y)
{
    (void)user;
    ShopData* shop = FindShopData(x, y);
    if (shop == nullptr)
        return true;
    if (slot == kRerollSlot)
    {
        // A reroll changes no items yet. It notes the shop and starts the two countdowns that
        // UpdateDelayedReroll works through, and it restarts the time that holds back further
        // purchases.
        m_rerollPosition = {int8_t(x), int8_t(y)};
        m_curtainCountdown = kRerollCurtainSeconds;
        m_rerollCountdown = kRerollApplySeconds;
        m_timeSinceRemoval = 0.0f;
        return true;
    }
    KyGameUserProfile* profile = KyGameUserProfileUtils::GetFirstSessionLocalUserProfile();
    if (profile == nullptr)
        return true;
    // This is a local copy of the node map info, and state points into it. The changes below reach
    // the profiles only through SetShopStateForCurrentUsers, so a return before that call leaves
    // them as they were.
    KyGameUserNodeMapInfo info = profile->GetNodeMapInfo();
    ShopState* state = info.FindShopState(x, y);
    if (state == nullptr || slot >= int32_t(state->itemStates.size()) || slot >= int32_t(shop->items.size()))
        return true;
    // A slot is bought in two steps. The first purchase takes the item and leaves a restock offer;
    // the second pays for that offer and brings a new item. Hearts and palettes are recorded on
    // the first step alone, because on the second there is no item to count.
    const bool boughtBefore = IsSlotBought(state->itemStates[size_t(slot)]);
    if (!boughtBefore)
    {
        const KyInventoryItem& item = shop->items[size_t(slot)].item;
        if (item.GetKind() == KyInventoryItem::kHeartItem)
            ++state->numPurchasedHearts;
        if (const KyPaletteItemData* palette = item.AsPalette())
            state->purchasedPalettes.push_back(KyHash::Compute(palette->name.CStr()));
    }
    state->itemStates[size_t(slot)] = StepSlotState(state->itemStates[size_t(slot)]);
    const uint8_t b = state->itemStates[size_t(slot)];
    const uint32_t seed = ShopSeedAt(x, y, info.m_randSeed);
    bool restocked = false;
    // A new item is made only when a restock was just paid for and the slot isn't sold out. In the
    // other cases, and when no fitting item is found, the block below leaves a restock offer or a
    // sold out slot.
    if (boughtBefore && !IsSlotSoldOut(b))
        restocked = RegenerateSlot(*shop, *state, seed, slot);
    if (!restocked)
    {
        ShopItem& entry = shop->items[size_t(slot)];
        entry.item.Reset();
        entry.item.SetUniqueId(slot);
        // The state is read again here instead of using b, because RegenerateSlot moves the slot
        // to later generations while it fails and may have reached sold out. A sold out slot costs
        // 0; any other is priced for the generation it ended on.
        entry.item.SetFlag(KyInventoryItem::kFlagSold, IsSlotSoldOut(state->itemStates[size_t(slot)]));
        entry.cost = IsSlotSoldOut(state->itemStates[size_t(slot)])
                         ? 0
                         : CalculateRestockCost(seed, slot, SlotGeneration(state->itemStates[size_t(slot)]));
    }
    KyGameUserProfileUtils::SetShopStateForCurrentUsers(int8_t(x), int8_t(y), *state);
    SignalShopStates(info.GetShopStates());
    RefreshShopMenuItem();
    // Each player's offer card shows his slot's new offer.
    for (int32_t user = 0; m_shopItem != nullptr && user < 4; ++user)
    {
        const int32_t slot = GetUserShopSlot(user);
        if (slot == -1)
            continue;
        uint64_t cost = 0;
        UpdateShopComparePanel(user, slot, m_shopItem->GetSlotEntry(slot, cost));
    }
    return true;
}

// Replaces one slot's item and leaves the others alone. The caller must save the state whatever
// the result, since failed attempts move the slot's generation on.
bool KyLockboxLevelMenu::RegenerateSlot(ShopData& shop, ShopState& state, uint32_t seed, int32_t slot)
{
    KyGameUserProfile* profile = KyGameUserProfileUtils::GetFirstSessionLocalUserProfile();
    if (profile == nullptr)
        return false;
    // Regenerate the whole shop's list for this slot alone: the others stay
    // as the items so far.
    std::vector<ShopItem> others;
    bool otherHeart = false;
    for (size_t i = 0; i < shop.items.size(); ++i)
        if (int32_t(i) != slot)
        {
            others.push_back(shop.items[i]);
            otherHeart = otherHeart || shop.items[i].item.GetKind() == KyInventoryItem::kHeartItem;
        }
    ShopContext context;
    GetShopContext(*profile, context);
    const std::vector<KyStringFixed<64>> guns = KyLootUtils::ConvertGunIdHashesToIds(context.guns, "duvev");
    std::vector<uint32_t> palettes;
    RemoveBoughtPalettes(palettes, context.palettes, state.purchasedPalettes);
    // A heart may be offered only if no other slot shows one and the purchase limit isn't reached.
    // With a limit of 2 and one heart bought, hearts are allowed; a heart in another slot or a
    // second purchase rules them out.
    const bool allowHearts = !otherHeart && uint32_t(state.numPurchasedHearts) < context.heartLimit;
    // Tries generation after generation until an item fits beside the others. The generation is
    // the one input that changes between attempts, which is why it is stepped after each miss. The
    // search ends with false when the slot becomes sold out or kMaxAttempts is used up.
    for (int32_t attempt = 0; attempt < kMaxAttempts; ++attempt)
    {
        const uint8_t b = state.itemStates[size_t(slot)];
        if (IsSlotSoldOut(b))
            return false;
        KyInventoryItem candidate;
        const bool made = GenerateShopItem(LootManagerOfDesign(), LootDataOfDesign(), context.hats, guns, palettes,
                                           allowHearts, seed, slot, SlotGeneration(b), candidate);
        KyLog(kLogStatus, g_logChannelDefault, "KyLockboxLevelMenu::RemoveShopItem",
              "Generating shop item index %u with seed %u generation %u, success=%u", uint32_t(slot), seed,
              SlotGeneration(b), made ? 1u : 0u);
        if (made && DoesShopItemFit(candidate, others, state.numPurchasedHearts, context.heartLimit))
        {
            shop.items[size_t(slot)].item = candidate;
            // The price uses the same seed, slot and generation as the item, so it belongs to the
            // candidate that was accepted and not to an earlier one.
            shop.items[size_t(slot)].cost = CalculateShopItemCost(candidate.GetKind(), seed, slot, SlotGeneration(b));
            return true;
        }
        KyLog(kLogStatus, g_logChannelDefault, "KyLockboxLevelMenu::RemoveShopItem",
              "Item doesn't fit so regenerate with next generation");
        state.itemStates[size_t(slot)] = NextSlotGeneration(b);
    }
    return false;
}

// --- Reroll ----------------------------------------------------------------------------------

void KyLockboxLevelMenu::UpdateDelayedReroll(float dt)
{
    // The two countdowns run one after the other: the reroll's own time doesn't start to fall
    // until the curtain's has reached zero. The items therefore change about kRerollCurtainSeconds
    // plus kRerollApplySeconds after the purchase, with the curtain animation started in between.
    if (m_curtainCountdown > 0.0f)
    {
        m_curtainCountdown -= dt;
        if (m_curtainCountdown <= 0.0f)
        {
            m_curtainCountdown = 0.0f;
            // The curtain drops over the signs while the offer changes.
            GetTrainShopCurtainClip().GotoAndPlay(1);
        }
        return;
    }
    // Zero or less means that no reroll is pending. On the tick the countdown runs out,
    // RerollItems needs m_rerollPosition, so the position is cleared after the call.
    if (m_rerollCountdown <= 0.0f)
        return;
    m_rerollCountdown -= dt;
    if (m_rerollCountdown > 0.0f)
        return;
    RerollItems(m_rerollPosition.x, m_rerollPosition.y);
    m_rerollCountdown = 0.0f;
    m_rerollPosition = ShopPosition();
}

bool KyLockboxLevelMenu::RerollItems(int32_t x, int32_t y)
{
    static constexpr const char* kFunction = "KyLockboxLevelMenu::RerollItems";
    if (GetUserManager() == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to reroll shop data because game user manager is invalid");
        return false;
    }
    KyGameUserProfile* profile = KyGameUserProfileUtils::GetFirstSessionLocalUserProfile();
    if (profile == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction,
              "Failed to reroll shop data because first local user profile is invalid");
        return false;
    }
    ShopData* shop = FindShopData(x, y);
    if (shop == nullptr)
        return false;
    KyGameUserNodeMapInfo info = profile->GetNodeMapInfo();
    ShopState* state = info.FindShopState(x, y);
    if (state == nullptr)
        return false;
    // All slots move to their next generation first, because GenerateShopItems gets the state and
    // builds the new list with it.
    for (uint8_t& b : state->itemStates)
        b = NextSlotGeneration(b);
    const uint32_t seed = ShopSeedAt(x, y, info.m_randSeed);
    ShopContext context;
    GetShopContext(*profile, context);
    bool changed = false;
    GenerateShopItems(LootManagerOfDesign(), LootDataOfDesign(), context.hats, context.guns, context.palettes,
                      context.heartLimit, seed, kSlotCount, *state, changed, shop->items);
    // The next reroll's price depends on the highest generation in the state, so it is worked out
    // after the slots have been stepped and the items generated.
    shop->rerollCost = CalculateRerollCost(seed, HighestGeneration(*state));
    KyGameUserProfileUtils::SetShopStateForCurrentUsers(int8_t(x), int8_t(y), *state);
    SignalShopStates(info.GetShopStates());
    RefreshShopMenuItem();
    return true;
}

// --- Level setup states ----------------------------------------------------------------------

void KyLockboxLevelMenu::OnEnterLevelSetupStates()
{
    // The table is built anew from the shops saved in the first local profile, with nobody in
    // control. OnEnter later adds any shop that is still missing. Without a local profile the
    // table starts empty.
    m_controlStates.clear();
    if (const KyGameUserProfile* profile = KyGameUserProfileUtils::GetFirstSessionLocalUserProfile())
        for (const ShopState& state : profile->GetNodeMapInfo().GetShopStates())
            m_controlStates.push_back({{state.x, state.y}, {-1, -1, -1, -1}});
    m_curtainCountdown = m_rerollCountdown = 0.0f;
    m_rerollPosition = ShopPosition();
    // The cooldown starts as already used up, so the first purchase doesn't have to wait for it:
    // since the host's test is strict, the next tick with time in it is enough to pass.
    m_timeSinceRemoval = kPurchaseCooldownSeconds;
    m_inLevelSetupStates = true;
    // A terminal already open shows its screen again.
    if (m_licenseItem != nullptr)
        m_licenseItem->BindScene();
}

void KyLockboxLevelMenu::OnExitLevelSetupStates()
{
    m_inLevelSetupStates = false;
    m_controlStates.clear();
    ReleaseLicenseScene();
}

// Only the scene is unbound. The terminal item stays until OnExit destroys it, so
// OnEnterLevelSetupStates can bind its scene again.
void KyLockboxLevelMenu::ReleaseLicenseScene()
{
    if (m_licenseItem != nullptr)
        m_licenseItem->UnbindScene();
}

// --- The first mothership coin and the reroll hold -------------------------------------------

bool KyLockboxLevelMenu::SendAddFirstMothershipCoin()
{
    // Only the host may send this. No coin is given here; each machine adds the coins when the
    // message reaches OnAddFirstMothershipCoin, and adding one here as well would count it twice
    // on the host.
    KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || !users->IsHost())
        return false;
    uint8_t message[kAddFirstCoinSize] = {};
    KyGameSessionMessageDefs::WriteHeader(message, kMsgAddFirstCoin, kAddFirstCoinSize, true);
    if (Send(message, kTargetAll))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyLockboxLevelMenu::HandleInformPickupTakenMessage",
          "Failed to request adding first mothership coin");
    return false;
}

bool KyLockboxLevelMenu::OnAddFirstMothershipCoin(const uint8_t* message, IKyNetPlayer* from)
{
    KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || !LockboxMessageHasBody(message, kAddFirstCoinSize) || !IsFromHost(from))
        return true;
    // Each user whose profile is found on this machine gets one coin, remote players' copies
    // included. With two such users, given ends at 2; empty seats are passed over.
    int32_t given = 0;
    for (int32_t user = 0; user < 4; ++user)
        if (KyGameUserProfile* profile = LockboxUserProfile(users, user))
        {
            KyGameUserProfileUtils::AddMothershipCoins(*profile, 1);
            ++given;
        }
    KyLog(kLogStatus, g_logChannelDefault, "KyLockboxLevelMenu::OnAddFirstMothershipCoin",
          "The deck's first mothership coin goes to %d users", given);
    return true;
}

// Tells the other machines who is holding the reroll, and sends only when that changes, so it can
// be called every frame. Going from user 0 to user 2 sends an end for 0 and then a start for 2;
// going to -1 sends the end alone.
void KyLockboxLevelMenu::SetHeldRerollUser(int32_t user)
{
    if (user == m_heldRerollUser)
        return;
    uint8_t message[kHoldingRerollSize] = {};
    KyGameSessionMessageDefs::WriteHeader(message, kMsgInformHoldingReroll, kHoldingRerollSize);
    if (m_heldRerollUser >= 0)
    {
        message[4] = uint8_t(m_heldRerollUser);
        message[5] = 0;
        if (!Send(message, 0))
            KyLog(kLogError, g_logChannelDefault, "KyLockboxLevelMenu::UpdateInput", "Failed to inform ending holding reroll");
    }
    // The new holder is recorded whether or not the messages went out, so a failed send is logged
    // once and not repeated on the next call.
    m_heldRerollUser = user;
    if (user >= 0)
    {
        message[4] = uint8_t(user);
        message[5] = 1;
        if (!Send(message, 0))
            KyLog(kLogError, g_logChannelDefault, "KyLockboxLevelMenu::UpdateInput", "Failed to inform holding reroll");
    }
}

bool KyLockboxLevelMenu::OnInformHoldingReroll(const uint8_t* message, IKyNetPlayer* from)
{
    if (!LockboxMessageHasBody(message, kHoldingRerollSize))
        return true;
    const int32_t user = message[4];
    // Only a peer's own users, and only of the four.
    if (user > 3 || from == nullptr || from->IsLocal() || !IsUserOfSender(user, from))
        return true;
    // Each user has one bit: a hold by user 2 sets bit 2 (value 4), and its end clears that bit
    // without touching the others. A repeated message changes nothing. The earlier limit of 3 on
    // the user keeps the shift within the four bits in use.
    if (message[5] != 0)
        m_remoteRerollHolds |= 1u << user;
    else
        m_remoteRerollHolds &= ~(1u << user);
    return true;
}
