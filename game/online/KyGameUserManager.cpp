/*
 * Maps player indices, network players and platform users onto a fixed set of local and remote
 * seats. AttachUser caches a cast pointer per seat and hooks the user's events; the lookups read
 * those caches through Local and Remote. Whether some user holds a network player decides, call by
 * call, if an index means a local slot or a session player index. Update refreshes the state that
 * depends on the users once a frame, and SeatUsers rebuilds m_users from the active users, also
 * right after a binding or hold change.
 */
#include "game/online/KyGameUserManager.h"

#include "engine/core/KyEngine.h"
#include "engine/core/KyStringUtils.h"
#include "engine/input/KyDuvevGamePad.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyMenuGamePad.h"
#include "game/online/KyGameUserMissionStatsMessageHandler.h"
#include "game/online/KyGameUser.h"
#include "game/online/PlatformUser.h"
#include "game/online/PlatformUserManager.h"
#include "net/session/IKyNetPlayer.h"

KyGameUserManager::KyGameUserManager() = default;

KyGameUserManager::~KyGameUserManager()
{
    // The handler was given this manager's pointer, so it goes while the manager is still whole.
    // Releasing the users in this body also matters: virtual calls still reach this class's
    // DetachUser here, but no longer would from the base destructor.
    DestroyMissionStatsHandler();
    // The seats go before the listener lists they call into.
    ReleaseUsers();
}

void KyGameUserManager::CreateMissionStatsHandler()
{
    // A second call keeps the running handler, so it isn't subscribed twice.
    if (m_missionStats != nullptr)
        return;
    m_missionStats = new KyGameUserMissionStatsMessageHandler(this);
    m_missionStats->Subscribe();
}

void KyGameUserManager::DestroyMissionStatsHandler()
{
    if (m_missionStats == nullptr)
        return;
    m_missionStats->Unsubscribe();
    delete m_missionStats;
    // Resetting the pointer lets the destructor repeat this call harmlessly and lets
    // CreateMissionStatsHandler make a new handler later.
    m_missionStats = nullptr;
}

KyGameUserBase* KyGameUserManager::CreateUser(bool withPads)
{
    // Nothing is recorded here; the manager learns of the user only in AttachUser.
    KyGameUser* user = new KyGameUser();
    if (withPads)
    {
        user->AddGamePad("menu", new KyMenuGamePad());
        user->AddGamePad("DuvevGamePad", new KyDuvevGamePad());
    }
    return user;
}

// Finds the seat by comparing against the base's users, so the user must already be stored there
// and counted by GetCreatedUserCount, or no cache entry is written.
void KyGameUserManager::AttachUser(KyGameUserBase* user)
{
    // Null for a user of another class. That null goes into the cache, so the lookups skip the
    // seat, and no listeners are added.
    auto* gameUser = dynamic_cast<KyGameUser*>(user);
    for (int32_t i = 0; i < GetCreatedUserCount(); ++i)
    {
        if (GetLocalUser(i) == user)
            m_localGameUsers[i] = gameUser;
        if (GetRemoteUser(i) == user)
            m_remoteGameUsers[i] = gameUser;
    }
    if (gameUser != nullptr)
    {
        // The manager's pointer travels as void* and each static callback casts it back to
        // KyGameUserManager, so exactly this type must be passed.
        gameUser->GetOnHoldListeners().Add(&KyGameUserManager::OnUserOnHoldChanged, this);
        gameUser->GetSignedOutListeners().Add(&KyGameUserManager::OnUserSignedOut, this);
        gameUser->GetNetworkPlayerSetListeners().Add(&KyGameUserManager::OnUserNetworkPlayerSet, this);
    }
}

void KyGameUserManager::DetachUser(KyGameUserBase* user)
{
    // Covers the whole array rather than the created count, so clearing doesn't depend on what
    // that count is while users are being released.
    for (int32_t i = 0; i < kMaxUsers; ++i)
    {
        if (m_localGameUsers[i] == user)
            m_localGameUsers[i] = nullptr;
        if (m_remoteGameUsers[i] == user)
            m_remoteGameUsers[i] = nullptr;
    }
}

void KyGameUserManager::OnUserSignedOut(void* self, KyGameUser* user)
{
    static_cast<KyGameUserManager*>(self)->m_signedOutListeners.Invoke(user);
}

void KyGameUserManager::OnUserNetworkPlayerSet(void* self, KyGameUser* user)
{
    static_cast<KyGameUserManager*>(self)->m_networkPlayerSetListeners.Invoke(user);
}

bool KyGameUserManager::AssignProfile(KyGameUserBase* user, int32_t saveSlot) const
{
    if (m_profileAssigner == nullptr || user == nullptr)
        return false;
    // The assigner returns nothing, so true means only that it was called, not that the user now
    // has a profile.
    m_profileAssigner(m_profileAssignerContext, user, saveSlot);
    return true;
}

void KyGameUserManager::OnUserOnHoldChanged(void* self, KyGameUser* user, bool onHold)
{
    auto* manager = static_cast<KyGameUserManager*>(self);
    // Listeners run before the reseating, so m_users can still show the seating from before the
    // change; the lookups already follow the new hold state.
    manager->m_onHoldListeners.Invoke(user, onHold);
    manager->SeatUsers();
}

KyGameUser* KyGameUserManager::Local(int32_t i) const
{
    // Null has two meanings: an index out of range, or a seat whose user is not a KyGameUser.
    // Callers test the result even inside a loop over the created count.
    return i >= 0 && i < GetCreatedUserCount() ? m_localGameUsers[i] : nullptr;
}

KyGameUser* KyGameUserManager::Remote(int32_t i) const
{
    return i >= 0 && i < GetCreatedUserCount() ? m_remoteGameUsers[i] : nullptr;
}

// Users on hold count too: a single held user with a network player is enough to switch the index
// lookups to session player indices.
bool KyGameUserManager::AnyUserHasNetworkPlayer() const
{
    for (int32_t i = 0; i < GetCreatedUserCount(); ++i)
    {
        const KyGameUser* local = Local(i);
        const KyGameUser* remote = Remote(i);
        if ((local != nullptr && local->GetNetworkPlayer() != nullptr) ||
            (remote != nullptr && remote->GetNetworkPlayer() != nullptr))
            return true;
    }
    return false;
}

KyGameUser* KyGameUserManager::SearchSessionIndex(int32_t index, bool skipOnHold) const
{
    // Free seats carry session index -1, so searching for it would return an unbound user.
    if (index == -1)
        return nullptr;
    // Pass 0 goes through all local seats before pass 1 looks at the remote ones. With skipOnHold
    // a held match is passed over and the search goes on: if local slot 1 is on hold with index 2
    // and an active remote user also has 2, the remote user is returned; without the flag, local
    // slot 1 is.
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        for (int32_t i = 0; i < GetCreatedUserCount(); ++i)
        {
            KyGameUser* user = pass == 0 ? Local(i) : Remote(i);
            if (user == nullptr || user->GetSessionPlayerIndex() != index || (skipOnHold && user->IsOnHold()))
                continue;
            return user;
        }
    }
    return nullptr;
}

// Includes users on hold, unlike FindActiveGameUser, which reads the index the same way but leaves
// them out.
KyGameUser* KyGameUserManager::GetGameUser(int32_t index) const
{
    if (AnyUserHasNetworkPlayer())
        return SearchSessionIndex(index, false);
    return index >= 0 && index < GetCreatedUserCount() ? Local(index) : nullptr;
}

KyGameUser* KyGameUserManager::FindActiveGameUser(int32_t index) const
{
    if (AnyUserHasNetworkPlayer())
        return SearchSessionIndex(index, true);
    KyGameUser* user = index >= 0 && index < GetCreatedUserCount() ? Local(index) : nullptr;
    return user != nullptr && !user->IsOnHold() ? user : nullptr;
}

KyGameUserBase* KyGameUserManager::GetActiveGameUser(int32_t index) const { return FindActiveGameUser(index); }

// Inverts FindActiveGameUser by trying each index below the created count. A user on hold gives
// -1, and so does an online user whose session player index lies outside that range.
int32_t KyGameUserManager::GetGameUserIndex(const KyGameUser* user) const
{
    for (int32_t i = 0; user != nullptr && i < GetCreatedUserCount(); ++i)
        if (FindActiveGameUser(i) == user)
            return i;
    return -1;
}

KyGameUser* KyGameUserManager::GetLocalGameUserIncludingOnHold(int32_t slot) const
{
    return slot >= 0 && slot < GetCreatedUserCount() ? Local(slot) : nullptr;
}

KyGameUser* KyGameUserManager::GetLocalGameUser(int32_t slot) const
{
    KyGameUser* user = GetLocalGameUserIncludingOnHold(slot);
    return user != nullptr && !user->IsOnHold() ? user : nullptr;
}

KyGameUser* KyGameUserManager::GetRemoteGameUser(int32_t index) const
{
    return index >= 0 && index < GetCreatedUserCount() ? Remote(index) : nullptr;
}

// Remote users and local users on hold both give -1, because the comparison goes through
// GetLocalGameUser.
int32_t KyGameUserManager::GetLocalSlotOfUser(const KyGameUser* user) const
{
    for (int32_t i = 0; user != nullptr && i < GetCreatedUserCount(); ++i)
        if (GetLocalGameUser(i) == user)
            return i;
    return -1;
}

// Takes the index as a session player index even when no user has a network player, where
// FindActiveGameUser would read it as a local slot.
KyGameUser* KyGameUserManager::FindGameUserBySessionIndex(int32_t index) const { return SearchSessionIndex(index, true); }

KyGameUser* KyGameUserManager::FindGameUserByNetworkPlayerIncludingOnHold(const IKyNetPlayer* player) const
{
    // Without this check, null would match the first user that has no network player.
    if (player == nullptr)
        return nullptr;
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        for (int32_t i = 0; i < GetCreatedUserCount(); ++i)
        {
            KyGameUser* user = pass == 0 ? Local(i) : Remote(i);
            if (user != nullptr && user->GetNetworkPlayer() == player)
                return user;
        }
    }
    return nullptr;
}

KyGameUser* KyGameUserManager::FindGameUserByNetworkPlayer(const IKyNetPlayer* player) const
{
    // The first user bound to the player decides: on hold, nobody is found.
    KyGameUser* user = FindGameUserByNetworkPlayerIncludingOnHold(player);
    return user != nullptr && !user->IsOnHold() ? user : nullptr;
}

namespace
{
// Of the local users with a network player, the one with the smallest
// session player index (the earlier slot on a tie).
KyGameUser* KyGameUserManagerFirstSessionLocal(const KyGameUserManager& manager, bool skipOnHold)
{
    KyGameUser* best = nullptr;
    for (int32_t i = 0; i < manager.GetCreatedUserCount(); ++i)
    {
        KyGameUser* user = manager.GetLocalGameUserIncludingOnHold(i);
        if (user == nullptr || user->GetNetworkPlayer() == nullptr || (skipOnHold && user->IsOnHold()))
            continue;
        if (best == nullptr || user->GetSessionPlayerIndex() < best->GetSessionPlayerIndex())
            best = user;
    }
    return best;
}
}  // namespace

KyGameUserBase* KyGameUserManager::GetFirstSessionLocalUser() const { return KyGameUserManagerFirstSessionLocal(*this, true); }

KyGameUser* KyGameUserManager::GetFirstSessionLocalUserIncludingOnHold() const
{
    return KyGameUserManagerFirstSessionLocal(*this, false);
}

// Picks the active local user with a platform user and the smallest session player index, the
// earlier slot on a tie, then converts it to a game user index. Online, with slot 0 at session
// index 2 and slot 1 at 1, the result is 1. With no candidate, best stays null and the result is
// -1.
int32_t KyGameUserManager::GetPrimaryLocalGameUserIndex() const
{
    const KyGameUser* best = nullptr;
    for (int32_t i = 0; i < GetCreatedUserCount(); ++i)
    {
        const KyGameUser* user = GetLocalGameUser(i);
        if (user == nullptr || user->GetPlatformUser() == nullptr)
            continue;
        if (best == nullptr || user->GetSessionPlayerIndex() < best->GetSessionPlayerIndex())
            best = user;
    }
    return GetGameUserIndex(best);
}

KyGameUser* KyGameUserManager::FindLocalUserByPlatformUser(const PlatformUser* platformUser) const
{
    // A null platform user ends the loop at once; otherwise it would match the first active seat
    // with nobody bound.
    for (int32_t i = 0; platformUser != nullptr && i < GetCreatedUserCount(); ++i)
    {
        KyGameUser* user = GetLocalGameUser(i);
        if (user != nullptr && user->GetPlatformUser() == platformUser)
            return user;
    }
    return nullptr;
}

bool KyGameUserManager::FindFreeLocalSlot(KyGameUser*& outUser, int32_t& outSlot) const
{
    for (int32_t i = 0; i < GetCreatedUserCount(); ++i)
    {
        KyGameUser* user = Local(i);
        // Free means neither a platform user nor a session index. A seat holding just one of them
        // is still in use, for example one given a session index before its platform user.
        if (user != nullptr && user->GetPlatformUser() == nullptr && user->GetSessionPlayerIndex() == -1)
        {
            outUser = user;
            outSlot = i;
            return true;
        }
    }
    // Both outputs are written on failure as well, so the caller never keeps stale values.
    outUser = nullptr;
    outSlot = -1;
    return false;
}

KyGameUser* KyGameUserManager::FindFreeRemoteUser() const
{
    for (int32_t i = 0; i < GetCreatedUserCount(); ++i)
    {
        KyGameUser* user = Remote(i);
        if (user != nullptr && user->GetPlatformUser() == nullptr && user->GetSessionPlayerIndex() == -1)
            return user;
    }
    return nullptr;
}

namespace
{
// The user's network player when it plays on another machine, else null.
const IKyNetPlayer* KyGameUserManagerOtherMachinePlayer(const KyGameUser* user)
{
    const IKyNetPlayer* player = user != nullptr ? user->GetNetworkPlayer() : nullptr;
    return player != nullptr && !player->IsLocal() ? player : nullptr;
}
}  // namespace

// Refreshes the cached values behind IsHost, HasNoRemotePlayers and GetNumSessionUsers. Remote
// seats count only if their player is on another machine.
void KyGameUserManager::RecomputeHostFlag()
{
    int32_t remoteActive = 0;
    int32_t hosts = 0;
    int32_t localActive = 0;
    bool remoteHost = false;
    bool anyRemote = false;
    for (int32_t i = 0; i < GetCreatedUserCount(); ++i)
    {
        const KyGameUser* user = Remote(i);
        const IKyNetPlayer* player = KyGameUserManagerOtherMachinePlayer(user);
        if (player == nullptr)
            continue;
        // Set before the hold check, so a remote player on hold clears m_noRemotePlayers yet adds
        // nothing to the user count. One active local player and one held remote player give a
        // count of 1 and m_noRemotePlayers false.
        anyRemote = true;
        remoteActive += user->IsOnHold() ? 0 : 1;
        if (player->IsHost())
        {
            ++hosts;
            remoteHost = true;
        }
    }
    for (int32_t i = 0; i < GetCreatedUserCount(); ++i)
    {
        const KyGameUser* user = Local(i);
        const IKyNetPlayer* player = user != nullptr ? user->GetNetworkPlayer() : nullptr;
        if (player == nullptr)
            continue;
        localActive += user->IsOnHold() ? 0 : 1;
        hosts += player->IsHost() ? 1 : 0;
    }
    // This machine is host unless a remote player is, or no host is known while an active remote
    // player exists. Offline, hosts and remoteActive are both 0, so the flag is true; with one
    // active remote player and no host anywhere it is false.
    m_host = !remoteHost && !(hosts == 0 && remoteActive > 0);
    m_noRemotePlayers = !anyRemote;
    m_sessionUserCount = remoteActive + localActive;
}

bool KyGameUserManager::IsLocalMachineHost() const
{
    bool anyRemote = false;
    for (int32_t i = 0; i < GetCreatedUserCount(); ++i)
    {
        const IKyNetPlayer* player = KyGameUserManagerOtherMachinePlayer(Remote(i));
        if (player == nullptr)
            continue;
        if (player->IsHost())
            return false;
        anyRemote = true;
    }
    // With nobody on another machine this machine is host, whether or not its users have network
    // players. Otherwise a local player must be marked as host.
    if (!anyRemote)
        return true;
    for (int32_t i = 0; i < GetCreatedUserCount(); ++i)
    {
        const KyGameUser* user = Local(i);
        if (user != nullptr && user->GetNetworkPlayer() != nullptr && user->GetNetworkPlayer()->IsHost())
            return true;
    }
    return false;
}

bool KyGameUserManager::CheckNoRemotePlayers(bool skipOnHold) const
{
    for (int32_t i = 0; i < GetCreatedUserCount(); ++i)
    {
        const KyGameUser* user = Remote(i);
        if (user == nullptr || (skipOnHold && user->IsOnHold()))
            continue;
        if (KyGameUserManagerOtherMachinePlayer(user) != nullptr)
            return false;
    }
    return true;
}

void KyGameUserManager::AssignPlatformUser(PlatformUser* platformUser, KyGameUser* user)
{
    // A user on hold can't be rebound here. A null platform user is accepted and unbinds the seat.
    if (user == nullptr || user->IsOnHold() || user->GetPlatformUser() == platformUser)
        return;
    // Runs before the binding below so that no two local seats share a platform user. Local also
    // returns users on hold, so they give it up too.
    for (int32_t i = 0; platformUser != nullptr && i < GetCreatedUserCount(); ++i)
    {
        KyGameUser* other = Local(i);
        // Only unbound: handing the platform user back to its manager would
        // destroy the person this seat is about to take.
        if (other != nullptr && other != user && other->GetPlatformUser() == platformUser)
            other->DetachPlatformUser();
    }
    user->SetPlatformUser(platformUser);
    const int32_t slot = GetLocalSlotOfUser(user);
    // The slot is -1 for a remote user, which then keeps its guest name unchanged. Names count
    // from one: slot 1 becomes "Player 2".
    if (platformUser != nullptr && platformUser->IsGuest() && slot >= 0)
    {
        char name[32];
        KyStringUtils::FormatBuffer(name, sizeof(name), "Player %d", slot + 1);
        platformUser->SetGuestName(name);
    }
    SeatUsers();
}

void KyGameUserManager::ClearLocalPlatformUsers()
{
    for (int32_t i = 0; i < GetCreatedUserCount(); ++i)
        if (KyGameUser* user = Local(i))
            user->SetPlatformUser(nullptr);
    SeatUsers();
}

bool KyGameUserManager::GetUserName(const KyGameUser* user, char* out, uint32_t capacity) const
{
    if (out == nullptr || capacity == 0)
        return false;
    // Emptied before the user is looked at, so the early failures below leave a valid, empty
    // string.
    out[0] = '\0';
    if (user == nullptr)
        return false;
    // The platform user comes first and is used even on hold; the hold check below concerns only
    // names taken from the network player.
    if (const PlatformUser* platformUser = user->GetPlatformUser())
        return PlatformUserManager::FormatUserName(platformUser->GetDisplayName(), GetLocalSlotOfUser(user), out,
                                                   capacity);
    const IKyNetPlayer* player = user->GetNetworkPlayer();
    if (user->IsOnHold() || player == nullptr || player->GetName() == nullptr || player->GetName()[0] == '\0')
        return false;
    // The number comes from the player's own local user index, as a remote user has no local slot
    // here.
    return PlatformUserManager::FormatUserName(player->GetName(), player->GetLocalUserIndex(), out, capacity);
}

void KyGameUserManager::Update(float dt)
{
    // The users go first, since the steps after read their state. Seating comes before the on-hold
    // tracking so that the tracking starts with current seats.
    for (int32_t i = 0; i < GetCreatedUserCount(); ++i)
    {
        if (KyGameUser* local = Local(i))
            local->Update(dt);
        if (KyGameUser* remote = Remote(i))
            remote->Update(dt);
    }
    RecomputeHostFlag();
    UpdateInputDeviceLoss(dt);
    SeatUsers();
    UpdateOnHoldTracking(dt);
}

// Each frame a local user lacks a device, raises one of two listener lists with the time lost so
// far.
void KyGameUserManager::UpdateInputDeviceLoss(float dt)
{
    // Devices are not watched while the window is in the background: the
    // person is elsewhere, and a pad unplugged meanwhile is noticed on return.
    if (const KyEngine* engine = KyEngine::GetInstance(); engine != nullptr && engine->IsWindowFocusPaused())
        return;
    for (int32_t i = 0; i < GetCreatedUserCount() && i < kMaxUsers; ++i)
    {
        KyGameUser* user = GetLocalGameUser(i);
        if (user == nullptr)
        {
            // An empty or held seat restarts at zero, so its next user doesn't inherit the time.
            m_deviceLostTime[i] = 0.0f;
            continue;
        }
        const KyInputDevice* primary = user->GetPrimaryInputDevice();
        DeviceLostListeners* raise = nullptr;
        // The order decides which list is raised. A primary device with nothing connected is a
        // full loss. A user who last used a pad and has only a keyboard left raises the pad list,
        // even without a primary device, because that test precedes the last one.
        if (primary != nullptr && !user->HasConnectedInputDevice())
            raise = &m_deviceLostListeners;
        else if (user->GetLastInputType() == kInputTypePad && !user->HasConnectedInputDeviceOfType(kInputTypePad) &&
                 user->HasConnectedInputDeviceOfType(kInputTypeKeyboard))
            raise = &m_padLostListeners;
        else if (primary == nullptr)
            raise = &m_deviceLostListeners;
        // Seats without a platform user have nobody to warn, so their timer is reset instead.
        if (raise != nullptr && user->GetPlatformUser() != nullptr)
        {
            // Added before the call, so the first report already carries one frame: at a dt of
            // 0.02 the listeners get 0.02, then 0.04. Both lists share the timer, so changing from
            // one kind of loss to the other doesn't restart it.
            m_deviceLostTime[i] += dt;
            raise->Invoke(user, m_deviceLostTime[i]);
        }
        else
        {
            m_deviceLostTime[i] = 0.0f;
        }
    }
}

void KyGameUserManager::SeatUsers()
{
    // Writes every entry, with null past the created count or where no active user has the index.
    // Online, entry i is the user with session player index i, which may sit in another local slot
    // or be remote.
    for (int32_t i = 0; i < kMaxUsers; ++i)
        m_users[i] = i < GetCreatedUserCount() ? FindActiveGameUser(i) : nullptr;
}
