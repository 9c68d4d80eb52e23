/*
 * Keeps a user's named pads and input devices, and a manager's local and remote users with the
 * player slots that point at them. A user owns its pads but only borrows its devices, and a
 * destruction listener drops a device from the list when it dies. The manager's Update drives the
 * pads of the users it created, and each pad is handed its user. The slots own nothing, so
 * ReleaseUsers empties them before it deletes the users.
 */
#include "engine/input/KyGameUserBase.h"

#include <map>

#include "engine/core/KyActiveUserList.h"
#include "engine/core/KyHash.h"
#include "engine/core/KySmartPointer.h"
#include "engine/input/KyBaseGamePad.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"

// Keyed by name hash, so pads update in hash order, not in the order they were added, and two
// names with equal hashes count as one.
struct KyGameUserBase::GamePads
{
    std::map<uint32_t, KySmartPointer<KyBaseGamePad>> byName;
};

KyGameUserBase::KyGameUserBase() = default;

KyGameUserBase::~KyGameUserBase()
{
    delete m_pads;
    // The listeners hold this user's address; a device that outlives the user would otherwise call
    // back into freed memory.
    for (int32_t i = 0; i < m_deviceCount; ++i)
        m_devices[i]->GetDestructionListeners().Remove(&KyGameUserBase::OnDeviceRemoved, this);
}

// Without a platform user the devices stay listed but are reported as none, so
// HasDeviceOfInputType answers false too.
int32_t KyGameUserBase::GetNumInputDevices() const { return HasPlatformUser() ? m_deviceCount : 0; }

KyInputDevice* KyGameUserBase::GetInputDevice(int32_t index) const
{
    if (!HasPlatformUser() || index < 0 || index >= m_deviceCount)
        return nullptr;
    return m_devices[index];
}

bool KyGameUserBase::HasDeviceOfInputType(int32_t inputType) const
{
    for (int32_t i = 0; i < GetNumInputDevices(); ++i)
    {
        const KyInputDevice* device = GetInputDevice(i);
        const KyInputDeviceData* data = device ? device->GetData() : nullptr;
        if (data != nullptr && data->GetInputType() == inputType)
            return true;
    }
    return false;
}

// True once the user owns the pad; false for a null pad or a name already taken, as an existing
// pad is not replaced.
bool KyGameUserBase::AddGamePad(const char* name, KyBaseGamePad* pad)
{
    // A refused pad stays the caller's: it is not wrapped (a wrapper would free it).
    const uint32_t key = KyHash::Compute(name);
    if (pad == nullptr || (m_pads != nullptr && m_pads->byName.count(key) != 0))
        return false;
    if (m_pads == nullptr)
        m_pads = new GamePads();
    m_pads->byName.emplace(key, KySmartPointer<KyBaseGamePad>(pad));
    return true;
}

KyBaseGamePad* KyGameUserBase::FindGamePad(const char* name) const
{
    if (m_pads == nullptr)
        return nullptr;
    auto it = m_pads->byName.find(KyHash::Compute(name));
    return it == m_pads->byName.end() ? nullptr : it->second.Get();
}

void KyGameUserBase::UpdateGamePads(float dt)
{
    if (!HasPlatformUser() || m_pads == nullptr)
        return;
    for (auto& [name, pad] : m_pads->byName)
        pad->Update(dt, this, GetClock());
}

// A null device, one already listed or one too many is ignored silently. The duplicate check also
// keeps it to one listener per device, matching the single Remove.
void KyGameUserBase::AddInputDevice(KyInputDevice* device)
{
    if (device == nullptr || m_deviceCount >= int32_t(sizeof(m_devices) / sizeof(m_devices[0])))
        return;
    for (int32_t i = 0; i < m_deviceCount; ++i)
    {
        if (m_devices[i] == device)
            return;
    }
    m_devices[m_deviceCount++] = device;
    device->GetDestructionListeners().Add(&KyGameUserBase::OnDeviceRemoved, this);
}

void KyGameUserBase::RemoveInputDevice(KyInputDevice* device)
{
    for (int32_t i = 0; i < m_deviceCount; ++i)
    {
        if (m_devices[i] != device)
            continue;
        device->GetDestructionListeners().Remove(&KyGameUserBase::OnDeviceRemoved, this);
        // Closes the gap and keeps the order: removing B from A, B, C leaves A, C and a count of
        // 2.
        for (int32_t j = i + 1; j < m_deviceCount; ++j)
            m_devices[j - 1] = m_devices[j];
        --m_deviceCount;
        return;
    }
}

// The same removal, run as the device is destroyed. It leaves the listener list alone and only
// compares the device's address.
void KyGameUserBase::OnDeviceRemoved(void* self, KyInputDevice* device)
{
    KyGameUserBase* user = static_cast<KyGameUserBase*>(self);
    for (int32_t i = 0; i < user->m_deviceCount; ++i)
    {
        if (user->m_devices[i] != device)
            continue;
        for (int32_t j = i + 1; j < user->m_deviceCount; ++j)
            user->m_devices[j - 1] = user->m_devices[j];
        --user->m_deviceCount;
        return;
    }
}

KyGameUserManagerBase::~KyGameUserManagerBase() { ReleaseUsers(); }

void KyGameUserManagerBase::CreateUsers(int32_t count, UserCreator creator)
{
    if (m_createdCount != 0 || creator == nullptr || count <= 0)
        return;
    // The count applies to each kind: 2 asks for two local and two remote users. Once set, it
    // blocks another creation until ReleaseUsers, even if the creator returned null.
    m_createdCount = count < kMaxUsers ? count : kMaxUsers;
    for (int32_t i = 0; i < m_createdCount; ++i)
    {
        m_localUsers[i] = creator(true);
        if (m_localUsers[i] != nullptr)
            AttachUser(m_localUsers[i]);
    }
    for (int32_t i = 0; i < m_createdCount; ++i)
    {
        m_remoteUsers[i] = creator(false);
        if (m_remoteUsers[i] != nullptr)
        {
            m_remoteUsers[i]->m_local = false;
            AttachUser(m_remoteUsers[i]);
        }
    }
}

void KyGameUserManagerBase::ReleaseUsers()
{
    for (int32_t i = 0; i < kMaxUsers; ++i)
    {
        // A released user leaves the player slots it held.
        for (KyGameUserBase*& slot : m_users)
            if (slot != nullptr && (slot == m_localUsers[i] || slot == m_remoteUsers[i]))
                slot = nullptr;
        // Users are detached while both still exist; the deletes follow.
        if (m_localUsers[i] != nullptr)
            DetachUser(m_localUsers[i]);
        if (m_remoteUsers[i] != nullptr)
            DetachUser(m_remoteUsers[i]);
        delete m_localUsers[i];
        delete m_remoteUsers[i];
        m_localUsers[i] = nullptr;
        m_remoteUsers[i] = nullptr;
    }
    m_createdCount = 0;
}

KyGameUserBase* KyGameUserManagerBase::GetLocalUser(int32_t index) const
{
    return index >= 0 && index < m_createdCount ? m_localUsers[index] : nullptr;
}

KyGameUserBase* KyGameUserManagerBase::GetRemoteUser(int32_t index) const
{
    return index >= 0 && index < m_createdCount ? m_remoteUsers[index] : nullptr;
}

void KyGameUserManagerBase::Update(float dt)
{
    for (int32_t i = 0; i < m_createdCount; ++i)
    {
        if (m_localUsers[i] != nullptr)
            m_localUsers[i]->UpdateGamePads(dt);
        if (m_remoteUsers[i] != nullptr)
            m_remoteUsers[i]->UpdateGamePads(dt);
    }
}

KyGameUserBase* KyGameUserManagerBase::GetActiveGameUser(int32_t index) const
{
    if (index < 0 || index >= kMaxUsers)
        return nullptr;
    KyGameUserBase* user = m_users[index];
    return (user != nullptr && !user->m_leaving) ? user : nullptr;
}

bool KyGameUserManagerBase::HasNoRemotePlayers() const
{
    for (int32_t i = 0; i < GetUserCount(); ++i)
    {
        const KyGameUserBase* user = GetActiveGameUser(i);
        // A user without a peer id does not count as remote, whatever IsNetPlayerLocal says.
        if (user != nullptr && user->GetPeerId() != nullptr && !user->IsNetPlayerLocal())
            return false;
    }
    return true;
}

KyGameUserBase* KyGameUserManagerBase::GetFirstSessionLocalUser() const
{
    KyGameUserBase* best = nullptr;
    for (KyGameUserBase* user : m_users)
    {
        if (user == nullptr || user->m_leaving || !user->IsNetPlayerLocal())
            continue;
        // The lowest session index wins, not the lowest slot: 3, 1, 2 gives the user with 1. On a
        // tie the earlier slot stays.
        if (best == nullptr || user->m_sessionPlayerIndex < best->m_sessionPlayerIndex)
            best = user;
    }
    return best;
}

// Leaving users are not dropped here, unlike in GetActiveGameUser; they go to Collect along with
// the flags. A local user in slot 0 and a remote one in slot 2 land in local[0] and remote[2].
void KyGameUserManagerBase::CollectActiveUsers(KyActiveUserList<KyGameUserBase>& out, uint32_t flags) const
{
    // One slot array, split by where each user plays; empty places keep the slot order.
    KyGameUserBase* local[kMaxUsers] = {};
    KyGameUserBase* remote[kMaxUsers] = {};
    for (int32_t i = 0; i < kMaxUsers; ++i)
    {
        KyGameUserBase* user = m_users[i];
        if (user == nullptr)
            continue;
        (user->m_local ? local : remote)[i] = user;
    }
    out.Collect(local, kMaxUsers, remote, kMaxUsers, flags);
}
