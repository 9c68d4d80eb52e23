/*
 * Maps input devices to players: a press on an unowned device creates a user, and the first user
 * collects the keyboard, the mouse and a pad until a second person claims part of that set.
 * m_keyboardUserHasPad tells whether the set is still joined, and m_sharedPad remembers its pad.
 * Removing devices refreshes the flag through the users' device-change listeners; adding them does
 * not, so the paths that build or restore the set write the flag by hand. The manager owns the
 * users in m_users and deletes them in ReleaseUser or its destructor.
 */
#include "game/online/PlatformUserManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/KyStringUtils.h"
#include "engine/input/KyInputDevice.h"
#include "engine/input/KyInputDeviceData.h"
#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/input/PlatformKeyboardInputDevice.h"
#include "engine/input/PlatformMouseInputDevice.h"
#include "game/online/PlatformUser.h"

namespace
{
KyInputDevice* PlatformUserManagerFirstPad(void* context)
{
    return static_cast<PlatformInputDeviceManager*>(context)->FindFirstConnectedGamePad();
}

PlatformUserManager::DeviceSource PlatformUserManagerInputDevices()
{
    PlatformInputDeviceManager* input = PlatformInputDeviceManager::GetInstance();
    PlatformUserManager::DeviceSource source;
    source.keyboard = input->GetKeyboard();
    source.mouse = input->GetMouse();
    source.findFirstConnectedPad = &PlatformUserManagerFirstPad;
    source.context = input;
    // This points into the input device manager itself, so it is valid just as long as that
    // instance lives; the destructor checks for that before unsubscribing.
    source.deviceAdded = &input->m_deviceAddedListeners;
    return source;
}

bool PlatformUserManagerIsKeyboardOrMouse(const KyInputDevice* device)
{
    const int32_t type = PlatformUserDeviceInputType(device);
    return type == kInputTypeKeyboard || type == kInputTypeMouse;
}
}  // namespace

PlatformUserManager::PlatformUserManager() : PlatformUserManager(PlatformUserManagerInputDevices()) {}

PlatformUserManager::PlatformUserManager(const DeviceSource& source) : m_source(source)
{
    if (m_source.deviceAdded != nullptr)
        m_source.deviceAdded->Add(&PlatformUserManager::OnInputDeviceAdded, this);
}

PlatformUserManager::~PlatformUserManager()
{
    // The engine destroys the input device manager first: its list went with it.
    const bool sourceGone =
        m_source.findFirstConnectedPad == &PlatformUserManagerFirstPad &&
        PlatformInputDeviceManager::PeekInstance() != m_source.context;
    // The check recognises the built-in source by its pad function. A source passed in by a caller
    // must keep its list alive until this destructor has run.
    if (m_source.deviceAdded != nullptr && !sourceGone)
        m_source.deviceAdded->Remove(&PlatformUserManager::OnInputDeviceAdded, this);
    // With the list swapped out first, a release listener that calls back finds no users, and
    // ReleaseUser cannot delete one a second time.
    std::vector<PlatformUser*> users;
    users.swap(m_users);
    for (PlatformUser* user : users)
    {
        user->GetDeviceChangeListeners().Remove(&PlatformUserManager::OnUserDevicesChanged, this);
        delete user;
    }
}

KyInputDevice* PlatformUserManager::FindFirstConnectedPad() const
{
    return m_source.findFirstConnectedPad != nullptr ? m_source.findFirstConnectedPad(m_source.context) : nullptr;
}

PlatformUser* PlatformUserManager::FindOrCreateUserForInputDevice(KyInputDevice* device)
{
    if (device == nullptr)
        return nullptr;
    const bool keyboardOrMouse = PlatformUserManagerIsKeyboardOrMouse(device);
    if (PlatformUser* existing = FindUserByInputDevice(device))
    {
        // A press on the joined set counts as a second person. The first call with pad P creates
        // user 1 with P, keyboard and mouse; a second call with P moves P to user 2; a third
        // returns user 2, because the set is now split. Callers must therefore not repeat the call
        // for the same person's press.
        if (!m_keyboardUserHasPad || !existing->HasInputDevice(m_source.keyboard))
            return existing;
        // A second person pressed a device of the first user's shared set:
        // that device (or the keyboard-and-mouse pair) moves to a new user.
        if (keyboardOrMouse)
        {
            existing->RemoveInputDevice(m_source.keyboard);
            existing->RemoveInputDevice(m_source.mouse);
        }
        else
        {
            existing->RemoveInputDevice(device);
        }
        // Cleared by hand as well, since the listener would leave it true if the user still held
        // the keyboard and another pad.
        m_keyboardUserHasPad = false;
    }

    PlatformUser* user = new PlatformUser();
    user->GetDeviceChangeListeners().Add(&PlatformUserManager::OnUserDevicesChanged, this);
    if (keyboardOrMouse)
    {
        user->AddInputDevice(m_source.keyboard);
        user->AddInputDevice(m_source.mouse);
    }
    else
    {
        user->AddInputDevice(device);
    }
    if (m_users.empty())
    {
        if (!keyboardOrMouse)
        {
            user->AddInputDevice(m_source.keyboard);
            user->AddInputDevice(m_source.mouse);
            m_sharedPad = device;
        }
        else
        {
            if (!user->HasInputDevice(m_source.keyboard))
                user->AddInputDevice(m_source.keyboard);
            if (!user->HasInputDevice(m_source.mouse))
                user->AddInputDevice(m_source.mouse);
            // Without a connected pad this is null, which AddInputDevice ignores;
            // OnInputDeviceAdded then supplies the pad when one connects.
            m_sharedPad = FindFirstConnectedPad();
            user->AddInputDevice(m_sharedPad);
        }
        m_keyboardUserHasPad = true;
    }
    m_users.push_back(user);
    return user;
}

void PlatformUserManager::ReleaseUser(PlatformUser* user)
{
    if (user == nullptr)
        return;
    auto it = std::find(m_users.begin(), m_users.end(), user);
    if (it == m_users.end())
        return;
    *it = m_users.back();
    // The last user takes the freed slot, so indexes and front() can change: releasing A from [A,
    // B, C] leaves [C, B]. Shrinking the list before the hand-over ensures that devices go to
    // users who stay.
    m_users.pop_back();

    if (m_users.empty())
    {
        m_keyboardUserHasPad = false;
        m_sharedPad = nullptr;
    }
    else
    {
        // The set was split and the leaver held its pad, so the pad returns to whoever holds the
        // keyboard, which need not be the first user.
        if (!m_keyboardUserHasPad && m_sharedPad != nullptr && user->HasInputDevice(m_sharedPad))
        {
            for (PlatformUser* other : m_users)
            {
                if (other->HasInputDevice(m_source.keyboard))
                {
                    other->AddInputDevice(m_sharedPad);
                    break;
                }
            }
            m_keyboardUserHasPad = true;
        }
        if (m_source.keyboard != nullptr && user->HasInputDevice(m_source.keyboard))
        {
            // Keys held by the leaving person must not drive the next one.
            if (auto* keys = dynamic_cast<KyKeyboardInputDeviceData*>(m_source.keyboard->GetData()))
                keys->ReleaseAll();
            m_users.front()->AddInputDevice(m_source.keyboard);
            m_users.front()->AddInputDevice(m_source.mouse);
            m_keyboardUserHasPad = true;
        }
    }
    // This must follow the HasInputDevice tests above, which still need the leaver's devices. The
    // manager is still subscribed, so the call recomputes m_keyboardUserHasPad from what the
    // remaining users really hold, replacing the value set above.
    user->ClearInputDevices();
    user->GetDeviceChangeListeners().Remove(&PlatformUserManager::OnUserDevicesChanged, this);
    delete user;
}

PlatformUser* PlatformUserManager::FindUserByInputDevice(const KyInputDevice* device) const
{
    for (PlatformUser* user : m_users)
        if (user->HasInputDevice(device))
            return user;
    return nullptr;
}

PlatformUser* PlatformUserManager::GetUser(int32_t index) const
{
    return index >= 0 && size_t(index) < m_users.size() ? m_users[size_t(index)] : nullptr;
}

void PlatformUserManager::ReassignInputDevice(PlatformUser* user, KyInputDevice* device)
{
    // Just this user's list changes below; taking the device away from a former holder is left to
    // the caller.
    if (user == nullptr || device == nullptr || user->HasInputDevice(device))
        return;
    if (PlatformUserManagerIsKeyboardOrMouse(device))
    {
        // A keyboard player keeps the mouse (and a mouse player the keys).
        if (!user->HasInputDevice(m_source.keyboard) && !user->HasInputDevice(m_source.mouse))
            user->ClearInputDevices();
        // A user with only pad P who is given the mouse loses P in the clear above and ends with
        // both keyboard and mouse. A user who already held one of the two keeps any pad and gains
        // the missing half.
        for (KyInputDevice* pair : {m_source.keyboard, m_source.mouse})
            if (pair != nullptr && !user->HasInputDevice(pair))
                user->AddInputDevice(pair);
        return;
    }
    user->ClearInputDevices();
    user->AddInputDevice(device);
}

void PlatformUserManager::Update(float dt)
{
    for (PlatformUser* user : m_users)
        user->AddTime(dt);
}

void PlatformUserManager::OnInputDeviceAdded(void* self, KyInputDevice* device)
{
    auto* manager = static_cast<PlatformUserManager*>(self);
    // A pad that connects before there is a user is left for the first press to pick up, and one
    // that connects after the shared pad is set stays unowned until it is pressed.
    if (manager->m_users.empty() || manager->m_sharedPad != nullptr ||
        PlatformUserDeviceInputType(device) != kInputTypePad)
        return;
    manager->m_users.front()->AddInputDevice(device);
    manager->m_sharedPad = device;
    manager->m_keyboardUserHasPad = true;
}

void PlatformUserManager::OnUserDevicesChanged(void* self, PlatformUser*)
{
    static_cast<PlatformUserManager*>(self)->RecomputeKeyboardUserHasPad();
}

void PlatformUserManager::RecomputeKeyboardUserHasPad()
{
    m_keyboardUserHasPad = false;
    for (const PlatformUser* user : m_users)
    {
        // A null keyboard matches nobody, because null is not stored among the held devices; the
        // flag then stays false.
        if (user->HasInputDevice(m_source.keyboard) && user->HasInputDeviceOfType(kInputTypePad))
        {
            m_keyboardUserHasPad = true;
            return;
        }
    }
}

bool PlatformUserManager::FormatUserName(const char* name, int32_t index, char* out, uint32_t capacity)
{
    if (out == nullptr || capacity == 0)
        return true;
    if (name == nullptr)
        name = "";
    if (index == 0)
    {
        KyStringUtils::FormatBuffer(out, capacity, "%s", name);
        return true;
    }
    // Sixteen bytes are enough: two characters before the number, at most eleven for a signed
    // 32-bit value, one after it and the terminator make fifteen.
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), " <%d>", index + 1);
    const uint32_t suffixLength = uint32_t(std::strlen(suffix));
    // The suffix needs room for itself, a terminator and at least one character of the name. "
    // <2>" has four characters, so a capacity of 5 gives the name alone, while 6 gives one letter
    // and the suffix.
    if (suffixLength + 1 >= capacity)
    {
        KyStringUtils::FormatBuffer(out, capacity, "%s", name);
        return true;
    }
    // The name takes what the suffix leaves; both are cut within the buffer
    // and the text is always terminated.
    KyStringUtils::FormatBuffer(out, capacity - suffixLength, "%s", name);
    // Measured after the cut, so the suffix directly follows a short name: "Ann" with index 1
    // gives "Ann <2>", which exactly fills a capacity of 8.
    const size_t used = std::strlen(out);
    KyStringUtils::FormatBuffer(out + used, capacity - used, "%s", suffix);
    return true;
}
