// The node map's information between the machines: every machine builds the
// map from the host's node-map information, and the group moves on only once
// every player is known to hold it.
#include <algorithm>
#include <cstring>

#include "engine/core/KyLog.h"
#include "engine/input/KyGameUserBase.h"
#include "game/data/KyGameDesignData.h"
#include "game/menus/IKyNodeMapProfileSteps.h"
#include "game/menus/KyNodeMapMenu.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/profile/KyGameUserProfileSession_local.h"
#include "game/profile/KyNodeMapInfoNetBlock.h"
#include "net/KyNetLog.h"

namespace
{
// Every message here puts its payload right after this header, so the offsets below start from
// kInfoHeader. The assert ties header plus block to kNodeMapInfoSize, which lets the memcpy calls
// in the sender and the receiver go without a length check of their own.
constexpr uint32_t kInfoHeader = KyGameSessionMessageDefs::kHeaderSize;
static_assert(kInfoHeader + KyNodeMapInfoNetBlock::kSize == KyNodeMapMenu::kNodeMapInfoSize);

// Null while there is no design data. The pointer goes to the net block writer and reader as it
// is, just like the one from Armory().
const KyGameSessionIdRegistry* IdRegistry()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->GetIdRegistry() : nullptr;
}

const KyArmoryLibrary* Armory()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->GetArmoryLibrary() : nullptr;
}

// The bits of the users that play on this machine (indices below 16).
uint16_t LocalUserBits(const KyGameUserManagerBase& users)
{
    uint16_t bits = 0;
    // The limit of 16 matches the width of the mask that travels in the node-map message. Local
    // players at indices 0 and 2 give 0x5.
    for (int32_t i = 0; i < users.GetUserCount() && i < 16; ++i)
        if (const KyGameUserBase* user = users.GetActiveGameUser(i); user != nullptr && user->IsNetPlayerLocal())
            bits = uint16_t(bits | (1u << i));
    return bits;
}
}  // namespace

// False for the host and also when there is no user manager, so a machine without one takes the
// host's branch in the methods that ask this.
bool KyNodeMapMenu::IsSessionClient() const
{
    const KyGameUserManagerBase* users = GetUserManager();
    return users != nullptr && !users->IsHost();
}

// Serves both directions: a client reports to the host, the host reports to everyone. The result
// is true only if the send itself succeeded.
bool KyNodeMapMenu::SendPopulateNodeRandGenSeed()
{
    const int32_t target = IsSessionClient() ? kSendTargetHost : kSendTargetAll;
    uint8_t message[kNodeMapInfoSize] = {};
    KyGameSessionMessageDefs::WriteHeader(message, kMsgNodeMapInfo, kNodeMapInfoSize);
    KyNodeMapInfoNetBlock block{};
    // The block is filled from m_builtFrom, the information this machine's map was built from. A
    // machine without a map therefore sends seed 0, which the host's side of OnReceiveNodeMapInfo
    // takes as a request for its information.
    KyGameMenuUtils::WriteNodeMapInfoNetBlock(m_builtFrom, IdRegistry(), Armory(), block);
    // Written after the block has been filled, so that the block writer cannot overwrite the mask.
    block.PutU16(KyNodeMapInfoNetBlock::kMenuValue, m_exchangedUsersMask);
    std::memcpy(message + kInfoHeader, block.bytes, KyNodeMapInfoNetBlock::kSize);
    if (KyGameSessionUtils::SendMessage(message, target, kSendFlagReliable | kSendFlagOncePerMachine, nullptr,
                                        nullptr))
        return true;
    // A failed send is logged as an error only if a message could have gone to this target; with
    // nobody to reach, the failure is expected.
    if (KyGameSessionUtils::CanSendMessage(false, target, -1))
        KyLog(kLogError, g_logChannelDefault, "KyNodeMapMenu::SendPopulateNodeRandGenSeed",
              "Failed to inform users of populate node seed or voting change.");
    return false;
}

// The build comes first because FlagLocalUsersExchanged tests m_builtFrom, and that must describe
// the new map by then.
void KyNodeMapMenu::HostReloadNodeMapInfo()
{
    BuildMap();
    FlagLocalUsersExchanged();
    AssignCursors();
}

void KyNodeMapMenu::FlagLocalUsersExchanged()
{
    // A machine without the information has nothing to vouch for.
    const KyGameUserManagerBase* users = GetUserManager();
    // Bits are only added here. Without a random seed the mask stays as it is, so this machine's
    // players keep counting as not ready.
    if (users != nullptr && m_builtFrom.HasRandSeed())
        m_exchangedUsersMask = uint16_t(m_exchangedUsersMask | LocalUserBits(*users));
}

// Compares the players that have a peer id with those among them whose bit is set in
// m_exchangedUsersMask. With players at 0, 1 and 3, a mask of 0x3 gives 2 of 3 and the group
// waits; 0xB gives 3 of 3. With no such player the answer is true.
bool KyNodeMapMenu::HaveAllUsersExchangedInfo() const
{
    const KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr)
        return true;
    int32_t active = 0;
    int32_t exchanged = 0;
    for (int32_t i = 0; i < users->GetUserCount(); ++i)
    {
        const KyGameUserBase* user = users->GetActiveGameUser(i);
        // A slot without a user or a peer id holds nobody who could answer, so counting it would
        // keep the group waiting.
        if (user == nullptr || user->GetPeerId() == nullptr)
            continue;
        ++active;
        if (i < 16 && (m_exchangedUsersMask & (1u << i)) != 0)
            ++exchanged;
    }
    return exchanged >= active;
}

// Runs on the host and on clients, and returns true on every path, also for messages it drops. The
// host answers requests and collects client bits; a client takes the host's mask and builds or
// refreshes its map. Both then decide whether the sender needs an answer.
bool KyNodeMapMenu::OnReceiveNodeMapInfo(const uint8_t* message, IKyNetPlayer* from)
{
    static constexpr const char* kFunction = "KyNodeMapMenu::OnReceiveNodeMapInfo";
    const KyGameUserManagerBase* users = GetUserManager();
    // The pointer tests stand before the header reads, and the size test before the copy below,
    // which takes a full block from the message.
    if (users == nullptr || message == nullptr || from == nullptr || from->IsLocal() ||
        KyGameSessionMessageDefs::ReadType(message) != kMsgNodeMapInfo ||
        KyGameSessionMessageDefs::ReadSize(message) != kNodeMapInfoSize)
        return true;
    KyNodeMapInfoNetBlock block;
    std::memcpy(block.bytes, message + kInfoHeader, KyNodeMapInfoNetBlock::kSize);
    const uint32_t seed = block.GetU32(KyNodeMapInfoNetBlock::kRandSeed);
    const uint16_t mask = block.GetU16(KyNodeMapInfoNetBlock::kMenuValue);
    // Kept to see at the end whether this message taught the machine anything.
    const uint16_t before = m_exchangedUsersMask;
    if (users->IsHost())
    {
        if (seed == 0)
        {
            // The sender has nothing yet: it gets the host's information at once.
            KyGameUserNodeMapInfo local;
            IKyNodeMapProfileSteps* steps = IKyNodeMapProfileSteps::Peek();
            const bool read = steps != nullptr &&
                              steps->GetLocalUserNodeMapInfo(const_cast<KyGameUserManagerBase*>(users), local);
            // The host rebuilds if it has no seeded map yet, or if the local user's stored seed
            // differs from the one the map was built from. A failed read counts as no difference,
            // so it does not throw away a good map.
            if (!m_builtFrom.HasRandSeed() || (read && local.m_randSeed != m_builtFrom.m_randSeed))
                HostReloadNodeMapInfo();
            FlagLocalUsersExchanged();
            SendPopulateNodeRandGenSeed();
            return true;
        }
        // A client vouches for its own players only, and only for the host's map.
        uint16_t own = 0;
        for (int32_t i = 0; i < users->GetUserCount() && i < 16; ++i)
            if (KyGameSessionUtils::IsRemoteUserOfSender(users->GetActiveGameUser(i), from))
                own = uint16_t(own | (1u << i));
        // With a mask of 0x7 from a machine that owns only index 2, own is 0x4 and just that bit
        // is added. A seed other than the host's adds nothing, because the sender holds a
        // different map.
        if (seed == m_builtFrom.m_randSeed)
            m_exchangedUsersMask = uint16_t(m_exchangedUsersMask | (mask & own));
    }
    else
    {
        if (!KyIsSessionHostPlayer(from))
        {
            KyLog(kLogWarning, g_logChannelDefault, kFunction, "Ignored node-map information not from the host");
            return true;
        }
        // Seed 0 from the host means it has no map yet, so there is nothing to build from.
        if (seed == 0)
            return true;
        // Unlike the host, a client takes the whole mask without an ownership filter, since the
        // host gathers the bits of every machine.
        m_exchangedUsersMask = uint16_t(m_exchangedUsersMask | mask);
        // The host may send the same seed many times, for instance when only the mask changed.
        // Building again just for a new seed keeps such a message from replacing the map.
        if (!m_mapBuilt || seed != m_builtFrom.m_randSeed)
        {
            // The host's map: kept with the local players' profiles and built here.
            KyGameUserNodeMapInfo info;
            KyGameMenuUtils::ReadNodeMapInfoNetBlock(block, IdRegistry(), Armory(), info);
            // The information is stored only if the profile steps exist, but BuildMap gets it
            // directly, so the map is built either way.
            if (IKyNodeMapProfileSteps* steps = IKyNodeMapProfileSteps::Peek())
                steps->SetLocalUsersNodeMapInfo(const_cast<KyGameUserManagerBase*>(users), info);
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "Took the host's node map (seed %u)", seed);
            BuildMap(&info);
            AssignCursors();
        }
        else
        {
            // The same map: the host's mission selection or run may have moved on.
            KyGameUserNodeMapInfo info;
            KyGameMenuUtils::ReadNodeMapInfoNetBlock(block, IdRegistry(), Armory(), info);
            RefreshFromHostUser(info.m_bossMissionInfo, info.m_genMissionCurRun);
        }
    }
    // Comes after the build, so a client that has just taken the host's map now vouches for its
    // own players. That changes the mask and triggers the answer below.
    FlagLocalUsersExchanged();
    // The sender learns what this machine knows when it lacks one of this
    // machine's players, or when this machine learnt something new.
    const uint16_t missing = uint16_t(m_exchangedUsersMask & ~mask & LocalUserBits(*users));
    // With 0xB known, 0x2 from the sender and 0x1 as the local bits, missing is 0x1 and an answer
    // goes out. Once the sender has the local bits and nothing new was learnt, no answer follows;
    // without this test two machines would keep answering each other.
    if (missing != 0 || m_exchangedUsersMask != before)
        SendPopulateNodeRandGenSeed();
    // The machine may go on at once (every player holds the map now).
    UpdateNestedStates(0.0f);
    return true;
}

// --- The flag queue ------------------------------------------------------------------------------

const KyNodeMapMenu::Node* KyNodeMapMenu::FlaggableNodeAt(int32_t x, int32_t y) const
{
    const Node* node = m_mapBuilt ? m_map.GetNode(x, y) : nullptr;
    return node != nullptr && node->levelNode && node->unvisited ? node : nullptr;
}

// Works as a toggle: a flag on a free block is added, and a second one on the same block removes
// it, whichever user placed the first. The search ends at the first empty slot, so the slots must
// be filled from 0 without gaps.
bool KyNodeMapMenu::AddToFlagQueue(int32_t user, int32_t node)
{
    const KyGameUserManagerBase* users = GetUserManager();
    const KyGameUserBase* owner = users != nullptr && user >= 0 && user < users->GetUserCount()
                                      ? users->GetActiveGameUser(user)
                                      : nullptr;
    if (owner == nullptr || owner->m_profile == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyNodeMapMenu::AddToFlagQueue", "Failed to resolve owner for user %d",
              user);
        return false;
    }
    // The owner's profile id is stored with the flag, which is why a user without a profile is
    // refused above.
    const KyUuid& look = owner->m_profile->m_uuid;
    for (int32_t slot = 0; slot < KyGameUserNodeMapInfo::kFlagSlots; ++slot)
    {
        int32_t holder = -1;
        int32_t pos = -1;
        KyUuid kept;
        if (!m_nodeMapInfo.GetFlagLocation(slot, holder, pos, kept))
        {
            m_nodeMapInfo.SetFlagLocation(slot, user, node, look);
            return true;
        }
        if (pos == node)
        {
            m_nodeMapInfo.RemoveFlagLocationAt(slot);
            return true;
        }
    }
    // A fifth flag: the oldest goes.
    m_nodeMapInfo.RemoveFlagLocationAt(0);
    // Relies on the removal moving the later flags down one slot. With A, B, C, D held, adding E
    // leaves B, C, D, E.
    m_nodeMapInfo.SetFlagLocation(KyGameUserNodeMapInfo::kFlagSlots - 1, user, node, look);
    return true;
}

void KyNodeMapMenu::WriteFlagQueue(const KyGameUserNodeMapInfo& info, uint8_t (&out)[kFlagQueueSize])
{
    std::memset(out, 0, sizeof(out));
    KyGameSessionMessageDefs::WriteHeader(out, kMsgFlagQueue, kFlagQueueSize);
    for (int32_t slot = 0; slot < KyGameUserNodeMapInfo::kFlagSlots; ++slot)
    {
        int32_t user = -1;
        int32_t pos = 0;
        KyUuid owner;
        const bool held = info.GetFlagLocation(slot, user, pos, owner);
        // Two bytes per slot: user, then block. User 2 on block 37 in slot 1 writes 2 and 37 at
        // offsets 2 and 3 of the payload. An empty slot gets 0xFF, which the receiver reads as -1;
        // capping the user at 127 keeps real users from looking like that.
        out[kInfoHeader + 2 * slot] = held ? uint8_t(std::clamp(user, 0, 127)) : 0xFF;
        out[kInfoHeader + 2 * slot + 1] = held ? uint8_t(std::clamp(pos, 0, 255)) : 0;
    }
}

void KyNodeMapMenu::SendFlagQueue()
{
    // Reset before the test for a possible send, so a host with nobody to send to tries again
    // after a full interval and not on every tick.
    m_flagQueueSendTimer = 0.0f;
    if (!KyGameSessionUtils::CanSendMessage(false, kSendTargetAllIfHost, -1))
        return;
    uint8_t message[kFlagQueueSize];
    WriteFlagQueue(m_nodeMapInfo, message);
    KyGameSessionUtils::SendMessage(message, kSendTargetAllIfHost, kSendFlagReliable | kSendFlagOncePerMachine,
                                    nullptr, nullptr);
}

// The host's half of PlaceFlag on a client. True means that the queue was changed; a refused
// message leaves it untouched.
bool KyNodeMapMenu::OnReceiveAddFlag(const uint8_t* message, IKyNetPlayer* from)
{
    static constexpr const char* kFunction = "KyNodeMapMenu::OnReceiveAddFlag";
    const KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || !users->IsHost() || !m_mapBuilt || message == nullptr ||
        KyGameSessionMessageDefs::ReadSize(message) != kAddFlagSize)
        return false;
    // Read as signed, so the byte 0xFF becomes -1 and fails the range test below.
    const int32_t user = int8_t(message[kInfoHeader]);
    const int32_t index = message[kInfoHeader + 1];
    // A machine flags for its own players, and only blocks the group may still go to.
    if (user < 0 || user >= KyGameUserManagerBase::kMaxUsers ||
        !KyGameSessionUtils::IsRemoteUserOfSender(users->GetActiveGameUser(user), from))
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Ignored a flag of user %d from another machine", user);
        return false;
    }
    const int32_t width = m_map.GetGridWidth();
    // The index is split by the grid width: 37 on a grid 7 wide is column 2, row 5. The width test
    // also prevents a division by zero before the map has a grid.
    const Node* node = width > 0 ? FlaggableNodeAt(index % width, index / width) : nullptr;
    // The block must lie where the index says. Otherwise the queue would hold an index that does
    // not match the block that was tested.
    if (node == nullptr || node->gridX + node->gridY * width != index)
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Ignored a flag of user %d on block %d", user, index);
        return false;
    }
    if (!AddToFlagQueue(user, index))
        return false;
    // The queue goes out on the next tick.
    m_flagQueueSendTimer = kFlagQueueResendSeconds + 1.0f;
    // Makes TickFlagQueue store the queue with the profiles, apart from the resend that the timer
    // triggers.
    m_flagQueueChanged = true;
    return true;
}

// The host's queue replaces the client's own, including a flag that PlaceFlag had already added
// locally. False is returned only where the message does not apply, on a host or without a user
// manager; a client returns true even for a message it drops.
bool KyNodeMapMenu::OnReceiveFlagQueue(const uint8_t* message, IKyNetPlayer* from)
{
    const KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || users->IsHost())
        return false;
    if (!KyIsSessionHostPlayer(from) || message == nullptr ||
        KyGameSessionMessageDefs::ReadSize(message) != kFlagQueueSize)
        return true;
    // The host repeats its queue at intervals, so the hash tells a real change from a repeat and
    // spares the profiles a needless save.
    const uint32_t before = m_nodeMapInfo.HashFlagLocations();
    int32_t taken = 0;
    for (int32_t entry = 0; entry < KyGameUserNodeMapInfo::kFlagSlots; ++entry)
    {
        const int32_t user = int8_t(message[kInfoHeader + 2 * entry]);
        // The host fills its slots from the front, so the first empty one ends the list.
        if (user < 0)
            break;
        // The flag's owner: a player with a cursor here and a profile.
        const KyGameUserBase* owner = user < users->GetUserCount() ? users->GetActiveGameUser(user) : nullptr;
        if (owner == nullptr || owner->m_profile == nullptr || GetCursor(user) == nullptr)
            continue;
        // Counting taken apart from entry closes the gap a skipped flag leaves: if entry 1 of
        // three has no usable owner, entries 0 and 2 land in slots 0 and 1.
        m_nodeMapInfo.SetFlagLocation(taken++, user, message[kInfoHeader + 2 * entry + 1], owner->m_profile->m_uuid);
    }
    // Clears what is left of the old queue when the new one is shorter.
    for (; taken < KyGameUserNodeMapInfo::kFlagSlots; ++taken)
        m_nodeMapInfo.ClearFlagLocation(taken);
    if (m_nodeMapInfo.HashFlagLocations() != before)
        m_flagQueueChanged = true;
    return true;
}

// The host sends the queue now and then; a changed queue is kept with the
// local players' profiles a moment later.
void KyNodeMapMenu::TickFlagQueue(float dt)
{
    const KyGameUserManagerBase* users = GetUserManager();
    m_flagQueueSendTimer += dt;
    if (m_flagQueueSendTimer >= kFlagQueueResendSeconds && users != nullptr && users->IsHost())
        SendFlagQueue();
    if (m_flagQueueSaveTimer > 0.0f)
        m_flagQueueSaveTimer -= dt;
    // After a quiet spell a change is saved on the tick that sees it. Changes that follow within
    // kFlagQueueSaveSeconds wait for the timer and are stored together in one save.
    if (!m_flagQueueChanged || m_flagQueueSaveTimer > 0.0f)
        return;
    m_flagQueueChanged = false;
    m_flagQueueSaveTimer = kFlagQueueSaveSeconds;
    if (IKyNodeMapProfileSteps* steps = IKyNodeMapProfileSteps::Peek(); steps != nullptr && users != nullptr)
        steps->SetLocalUsersNodeMapInfo(const_cast<KyGameUserManagerBase*>(users), m_nodeMapInfo);
}

// A player's flag on the block under the flag cursor: the host sends the
// queue, a client tells the host.
bool KyNodeMapMenu::PlaceFlag(Cursor& cursor)
{
    const Node* node = FlaggableNodeAt(cursor.flagX, cursor.flagY);
    const int32_t index = node != nullptr ? node->gridX + node->gridY * m_map.GetGridWidth() : -1;
    // The flag is put in the local queue at once, so a client sees it before the host's answer
    // arrives; OnReceiveFlagQueue later brings the client in line with the host.
    if (node == nullptr || !AddToFlagQueue(cursor.user, index))
        return false;
    m_flagQueueChanged = true;
    if (!IsSessionClient())
    {
        SendFlagQueue();
        return true;
    }
    uint8_t message[kAddFlagSize] = {};
    KyGameSessionMessageDefs::WriteHeader(message, kMsgAddFlag, kAddFlagSize);
    // User and block each have one byte in this message, in the layout that OnReceiveAddFlag reads
    // back.
    message[kInfoHeader] = uint8_t(int8_t(std::clamp(cursor.user, -1, 127)));
    message[kInfoHeader + 1] = uint8_t(std::min(index, 255));
    KyGameSessionUtils::SendMessage(message, kSendTargetHost, kSendFlagReliable | kSendFlagOncePerMachine, nullptr,
                                    nullptr);
    return true;
}

// --- The host's question before it leaves --------------------------------------------------------

void KyNodeMapMenu::WriteQueryReady(int32_t x, int32_t y, uint8_t (&out)[kQueryReadySize])
{
    std::memset(out, 0, sizeof(out));
    KyGameSessionMessageDefs::WriteHeader(out, kMsgQueryReady, kQueryReadySize);
    // No selection means both values are negative, and both bytes become 0xFF. Otherwise the clamp
    // to -64..64 keeps each value within a signed byte.
    const bool none = x < 0 && y < 0;
    out[kInfoHeader] = none ? 0xFF : uint8_t(int8_t(std::clamp(x, -64, 64)));
    out[kInfoHeader + 1] = none ? 0xFF : uint8_t(int8_t(std::clamp(y, -64, 64)));
}

// The reply carries 32 user bits, but a machine can answer only for its own players: bits for
// others are masked out. Accepted bits add up over several replies, and true means at least one
// bit was accepted.
bool KyNodeMapMenu::OnReceiveReadyReply(const uint8_t* message, IKyNetPlayer* from)
{
    const KyGameUserManagerBase* users = GetUserManager();
    if (users == nullptr || !users->IsHost() || message == nullptr ||
        KyGameSessionMessageDefs::ReadSize(message) != kReadyReplySize)
        return false;
    const uint32_t bits = KyNetBytes::GetU32(message + kInfoHeader);
    uint32_t own = 0;
    for (int32_t i = 0; i < users->GetUserCount() && i < 32; ++i)
        if (KyGameSessionUtils::IsRemoteUserOfSender(users->GetActiveGameUser(i), from))
            own |= 1u << i;
    m_readyReplyBits |= bits & own;
    return (bits & own) != 0;
}

// Only remote players with a peer id have to reply. With no such player, or with no user manager,
// the group counts as ready.
bool KyNodeMapMenu::AreRemoteUsersReady() const
{
    const KyGameUserManagerBase* users = GetUserManager();
    for (int32_t i = 0; users != nullptr && i < users->GetUserCount() && i < 32; ++i)
    {
        const KyGameUserBase* user = users->GetActiveGameUser(i);
        if (user != nullptr && user->GetPeerId() != nullptr && !user->IsNetPlayerLocal() &&
            (m_readyReplyBits & (1u << i)) == 0)
            return false;
    }
    return true;
}

// Called until it returns true. A client does not wait here; the host repeats its question every
// kQueryReadySeconds until all remote players have replied.
bool KyNodeMapMenu::TickQueryPeersReady(float dt)
{
    if (IsSessionClient() || AreRemoteUsersReady())
        return true;
    m_queryReadyTimer += dt;
    if (m_queryReadyTimer >= kQueryReadySeconds)
    {
        m_queryReadyTimer = 0.0f;
        uint8_t message[kQueryReadySize];
        WriteQueryReady(m_selected[0], m_selected[1], message);
        if (!KyGameSessionUtils::SendMessage(message, kSendTargetAllIfHost, kSendFlagReliable | kSendFlagOncePerMachine,
                                             nullptr, nullptr) &&
            KyGameSessionUtils::CanSendMessage(false, kSendTargetAllIfHost, -1))
            KyLog(kLogError, g_logChannelDefault, "KyNodeMapMenu::ExitToShowSelectLevelState::QueryPeersReady",
                  "Failed to query users ready to load level.");
    }
    return false;
}
