/*
 * Keeps the game's menus on a fixed set of layered state stacks and hands input, drawing and
 * session messages to the right one. A menu is first registered under a name with a layer; pushes,
 * pops and queries then find the layer by that name, suspend or resume the top of a covered lower
 * layer, and tell the listeners. Tick reads the pads, routes their input to the top menu by its
 * input mode, then updates the layers, while touch and mouse gestures arrive separately through
 * static receivers. Layers keep pointers to name text owned by the registration map, so a state
 * must leave its layer before its map entry goes.
 */
#include "engine/ui/KyMenuManager.h"

#include <cstring>
#include <map>

#include "engine/core/KyLog.h"
#include "engine/core/PlatformKyNetVoice.h"
#include "engine/entity/KyNameLess.h"
#include "engine/entity/KyStateStack.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputDispatcher.h"
#include "engine/input/KyMenuGamePad.h"
#include "engine/input/KyMouseInputDevice.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyRenderContext.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuMessages.h"
#include "engine/ui/KyMenuUtils.h"

// The registration map: menu name (compared exactly) to layer. The map's keys
// are the names the layers keep for their states, so they stay put.
//
// IsMenuActive's last answers are kept with the stamp of the menus they were
// drawn from (the registrations here and every layer's stack and states);
// the game asks about the same few menus several times a frame.
struct KyMenuManager::Registry
{
    static constexpr int32_t kKeptAnswers = 4;
    // Names of up to this many bytes (the terminator included) are kept.
    static constexpr size_t kKeptNameSize = 64;
    // One answer of IsMenuActive. It holds only while m_stamp equals the present GetMenusStamp, so
    // nothing has to clear old entries when the menus change.
    struct KeptAnswer
    {
        char m_name[kKeptNameSize];
        uint64_t m_stamp;
        bool m_used;
        bool m_active;
    };

    // A change of the map (bumped after each).
    void Changed() { ++m_changes; }

    std::map<KyStringFixed<64>, int32_t, KyNameLess> m_layerOf;
    // One part of the sum GetMenusStamp returns. It must never be lowered or reset, or an old kept
    // answer could match again.
    uint64_t m_changes = 0;
    KeptAnswer m_kept[kKeptAnswers] = {};
    int32_t m_nextKept = 0;
};

namespace
{
// The gesture receivers are no entity; the dispatcher only orders them by this id.
constexpr int32_t kMenuManagerReceiverId = -1;

// An unchecked cast: it holds because RegisterMenu, which puts states into the layers here, takes
// only KyMenuBase pointers. A null state stays null, and callers test for it.
KyMenuBase* KyMenuManagerAsMenu(IBaseState* state) { return static_cast<KyMenuBase*>(state); }

// Compares with exact zero, so no dead zone is applied here; the smallest deflection counts as
// movement.
bool KyMenuManagerStickMoved(const KyAnalogStick& stick) { return stick.m_x != 0.0f || stick.m_y != 0.0f; }
}  // namespace

// The layers and pads must exist before the input callbacks are registered, since a gesture leads
// to GetTopMenu, which reads the layers without null checks.
KyMenuManager::KyMenuManager()
    : m_registry(new Registry()), m_sharedPad(new KyMenuGamePad()), m_singleDevicePad(new KyMenuGamePad()),
      m_camera(new KyCameraOrthographic())
{
    for (KyStateStack*& layer : m_layers)
        layer = new KyStateStack();
    // The raw this pointer is the listener's context, so the destructor has to take this same pair
    // out again.
    m_sharedPad->GetEventListeners().Add(&KyMenuManager::ForwardPadEvent, this);
    RegisterInputCallbacks();
}

// Incoming calls are cut off first, the pad listener and then the gesture receivers, and only
// afterwards are the objects they use deleted.
KyMenuManager::~KyMenuManager()
{
    m_sharedPad->GetEventListeners().Remove(&KyMenuManager::ForwardPadEvent, this);
    // Peek rather than GetInstance, since the dispatcher may not exist at this point; there is
    // then nothing to unregister.
    if (KyInputDispatcher* dispatcher = KyInputDispatcher::PeekInstance())
    {
        // These six must match the receivers of RegisterInputCallbacks. A receiver added there and
        // not here would stay registered after the manager is gone.
        for (KyInputDispatcher::Callback callback :
             {&KyMenuManager::OnTapGesture, &KyMenuManager::OnLongPressGesture, &KyMenuManager::OnTap2Gesture,
              &KyMenuManager::OnType6Gesture, &KyMenuManager::OnType4Gesture, &KyMenuManager::OnMoveGesture})
            dispatcher->UnregisterReceiver(callback);
    }
    // The layers go before m_registry because the state names they hold point into the keys of its
    // map.
    for (KyStateStack*& layer : m_layers)
    {
        delete layer;
        layer = nullptr;
    }
    delete m_camera;
    delete m_singleDevicePad;
    delete m_sharedPad;
    delete m_registry;
}

// Gives null for an index outside 0 to kLayerCount - 1, so callers with an outside index can test
// the result rather than the range.
KyStateStack* KyMenuManager::GetLayer(int32_t layer) const
{
    return layer >= 0 && layer < kLayerCount ? m_layers[layer] : nullptr;
}

// The result is either -1 (null or unregistered name) or a layer RegisterMenu has accepted, so
// callers index m_layers with it after testing only the sign.
int32_t KyMenuManager::FindLayer(const char* name) const
{
    if (name == nullptr)
        return -1;
    auto it = m_registry->m_layerOf.find(name);
    return it != m_registry->m_layerOf.end() ? it->second : -1;
}

// Enters the name in the map first and adds the state second, because the layer needs the key's
// lasting text. The manager does not take ownership of the menu: nothing here deletes it.
bool KyMenuManager::RegisterMenu(const char* name, KyMenuBase* menu, int32_t layer)
{
    KyStateStack* stack = GetLayer(layer);
    if (stack == nullptr || name == nullptr || name[0] == '\0' || menu == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyMenuManager::RegisterMenu",
              "Could not register %s with KyMenuManager. State stack is probably not initialized",
              name != nullptr ? name : "");
        return false;
    }
    // The layer keeps the text it is given: hand it the map's own key.
    auto [it, inserted] = m_registry->m_layerOf.try_emplace(KyStringFixed<64>(name), layer);
    m_registry->Changed();
    const int32_t previousLayer = it->second;
    // The layer gets the key inside the map node, whose address does not move when other names are
    // added or erased. The caller's own string may be gone after this call.
    if (!stack->AddState(it->first.CStr(), menu))
    {
        // Only an entry made by this call is undone. A name that was registered before keeps its
        // entry and its layer when AddState refuses.
        if (inserted)
            m_registry->m_layerOf.erase(it);
        m_registry->Changed();
        KyLog(kLogError, g_logChannelDefault, "KyMenuManager::RegisterMenu",
              "Could not register %s with KyMenuManager. State stack is probably not initialized", name);
        return false;
    }
    (void)previousLayer;
    it->second = layer;
    m_registry->Changed();
    menu->GetRootView()->SetName(name);
    return true;
}

// Logs and changes nothing for an unknown name, so past the check the lookup in the map is certain
// to succeed.
void KyMenuManager::UnRegisterMenu(const char* name)
{
    const int32_t layer = FindLayer(name);
    if (layer < 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KyMenuManager::UnRegisterMenu", "%s is not registered with KyMenuManager",
              name != nullptr ? name : "");
        return;
    }
    auto it = m_registry->m_layerOf.find(name);
    // The state leaves the layer before the entry is erased; the other way round the layer would
    // hold a name whose text has been freed.
    m_layers[layer]->RemoveState(it->first.CStr());
    m_registry->m_layerOf.erase(it);
    m_registry->Changed();
}

// Compares the highest active layer before and after the push to learn whether the new menu covers
// another layer. With a menu on layer 0 and a push to layer 1 the indices are 0 and 1, so layer
// 0's top is suspended. A push within the top layer, or to a layer below it, leaves them equal and
// suspends nothing here.
void KyMenuManager::PushMenu(const char* name)
{
    const int32_t layer = FindLayer(name);
    if (layer < 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KyMenuManager::PushMenu", "%s is not registered with KyMenuManager",
              name != nullptr ? name : "");
        return;
    }
    const int32_t before = GetTopLayerIndex();
    m_layers[layer]->PushState(name, 0.0f, true);
    const int32_t after = GetTopLayerIndex();
    // A menu of a higher layer covers the top menu of the layer below.
    if (before < after)
        m_layers[before]->SuspendTop(name, 0.0f, true);
    // The false leaves the user list alone; the pop and remove methods pass true and give it an
    // update as well.
    AfterMenusChanged(false);
}

// The counterpart of the suspend in PushMenu, called after a stack has shrunk with the top layer
// index taken before. If layer 1 loses its last menu over an active layer 0, the index falls from
// 1 to 0 and layer 0's top is resumed. An unchanged index means that no lower layer was uncovered.
void KyMenuManager::ResumeLowerTop(int32_t before)
{
    const int32_t after = GetTopLayerIndex();
    if (after < before)
    {
        const char* top = m_layers[after]->GetTopStateName();
        if (top != nullptr)
        {
            // A copy is handed on, so the text stays readable even if the layer's stack or names
            // change while ResumeTop runs.
            KyStringFixed<64> name(top);
            m_layers[after]->ResumeTop(name.CStr(), 0.0f, true);
        }
    }
}

// Called after the suspends and resumes, so listeners find the stacks in their new order. The open
// flag is worked out once, before the first listener runs; a listener that changes menus causes a
// nested call with its own value.
void KyMenuManager::AfterMenusChanged(bool updateUsers)
{
    m_menusChangedListeners.Invoke(AnyMenuCountsAsOpen());
    // A zero time step refreshes the users without advancing their time. m_users is null until
    // SetUserList has been given a list.
    if (updateUsers && m_users != nullptr)
        m_users->Update(0.0f);
}

// Pops only if the named menu is the top of its own layer, which need not be the highest layer.
// Otherwise it returns without a log and without telling the listeners, so a repeated pop does no
// harm to the menu beneath.
void KyMenuManager::PopMenu(const char* name)
{
    const int32_t layer = FindLayer(name);
    if (layer < 0 || !m_layers[layer]->IsTopState(name))
        return;
    // Has to be read before the pop: ResumeLowerTop can tell that a layer was uncovered only from
    // the index as it stood earlier.
    const int32_t before = GetTopLayerIndex();
    m_layers[layer]->PopStates(1, 0.0f, true);
    ResumeLowerTop(before);
    AfterMenusChanged(true);
}

// Unlike PopMenu it does not ask whether the menu is on top, so it also serves for one buried in
// its layer's stack.
void KyMenuManager::RemoveMenu(const char* name)
{
    const int32_t layer = FindLayer(name);
    if (layer < 0)
        return;
    const int32_t before = GetTopLayerIndex();
    m_layers[layer]->QueueRemoveState(name, 0.0f, true);
    ResumeLowerTop(before);
    AfterMenusChanged(true);
}

// An invalid layer returns before the first listener, so the before and after listeners are always
// called as a pair.
void KyMenuManager::PopAllMenus(int32_t layer)
{
    KyStateStack* stack = GetLayer(layer);
    if (stack == nullptr)
        return;
    // These listeners run while the layer's menus are still stacked. The after listeners run last,
    // once the lower top has been resumed and the change listeners have been told.
    m_beforePopAllListeners.Invoke(layer);
    const int32_t before = GetTopLayerIndex();
    stack->PopToRoot(0.0f, true);
    ResumeLowerTop(before);
    AfterMenusChanged(true);
    m_afterPopAllListeners.Invoke(layer);
}

// Searches from the highest layer down. Entry 0 of a stack is its root, so an upper layer counts
// only from two entries on. Layer 0 is the fallback at any size, which means its root, or null,
// can be the answer; callers must test for null.
KyMenuBase* KyMenuManager::GetTopMenu() const
{
    for (int32_t layer = kLayerCount - 1; layer >= 1; --layer)
        if (m_layers[layer]->GetStackSize() > 1)
            return KyMenuManagerAsMenu(m_layers[layer]->GetTopState());
    return KyMenuManagerAsMenu(m_layers[0]->GetTopState());
}

// Layer 0 is returned both when it is the highest with a menu above its root and when no layer has
// one; IsLayerActive(0) tells the two apart.
int32_t KyMenuManager::GetTopLayerIndex() const
{
    for (int32_t layer = kLayerCount - 1; layer >= 0; --layer)
        if (m_layers[layer]->GetStackSize() > 1)
            return layer;
    return 0;
}

// True for the top of any layer, even one covered by a higher layer. To ask for the menu that
// receives input, compare with GetTopMenu instead.
bool KyMenuManager::IsMenuOnTop(const char* name) const
{
    const int32_t layer = FindLayer(name);
    if (layer < 0)
        return false;
    const IBaseState* state = m_layers[layer]->FindState(name);
    if (state == nullptr)
        return false;
    for (KyStateStack* stack : m_layers)
        if (stack->GetTopState() == state)
            return true;
    return false;
}

// With 3 map changes and layer counts of 5 and 2 the stamp is 10; one more change on either layer
// makes it 11, and all answers kept at 10 stop matching. A part that could fall might cancel
// another's rise and let a stale answer through.
uint64_t KyMenuManager::GetMenusStamp() const
{
    // Each part only grows, so their sum moves with any of them.
    uint64_t stamp = m_registry->m_changes;
    for (const KyStateStack* stack : m_layers)
        stamp += stack->GetChangeCount();
    return stamp;
}

// Active means anywhere in its layer's stack, covered or not. The kept answers are tried first,
// then the stack is searched and the result stored. The method is const but writes through
// m_registry, so it is not a pure read if called from several threads.
bool KyMenuManager::IsMenuActive(const char* name) const
{
    if (name == nullptr)
        return false;
    const uint64_t stamp = GetMenusStamp();
    for (const Registry::KeptAnswer& kept : m_registry->m_kept)
    {
        // The stamp is compared before the text since it rejects outdated entries cheaply; the
        // first character then spares most calls to strcmp.
        if (kept.m_used && kept.m_stamp == stamp && kept.m_name[0] == name[0] && std::strcmp(kept.m_name, name) == 0)
            return kept.m_active;
    }
    const int32_t layer = FindLayer(name);
    const IBaseState* state = layer >= 0 ? m_layers[layer]->FindState(name) : nullptr;
    // A non-null state implies a valid layer, so m_layers is not indexed with -1. Unregistered
    // names give false, and that is kept too: registering the name later moves the stamp.
    const bool active = state != nullptr && m_layers[layer]->IsStateObjectInStack(state);
    const size_t length = std::strlen(name);
    // At most 63 characters fit with their terminator. Longer names are still answered correctly,
    // but searched for at each call.
    if (length < Registry::kKeptNameSize)
    {
        Registry::KeptAnswer& kept = m_registry->m_kept[m_registry->m_nextKept];
        // Slots are filled in turn, 0, 1, 2, 3 and 0 again, so a fifth new answer replaces the
        // oldest.
        m_registry->m_nextKept = (m_registry->m_nextKept + 1) % Registry::kKeptAnswers;
        std::memcpy(kept.m_name, name, length + 1);
        kept.m_stamp = stamp;
        kept.m_used = true;
        kept.m_active = active;
    }
    return active;
}

bool KyMenuManager::IsLayerActive(int32_t layer) const
{
    return layer >= 0 && layer < kLayerCount && m_layers[layer]->GetStackSize() > 1;
}

// Counts from the top of the menu's own layer: 0 is the top. In a stack of 4 entries a menu at
// index 2 has depth 4 - 1 - 2 = 1. The result is -1 if the name is unknown or its menu is
// registered but not stacked.
int32_t KyMenuManager::GetMenuDepth(const char* name) const
{
    const int32_t layer = FindLayer(name);
    const IBaseState* state = layer >= 0 ? m_layers[layer]->FindState(name) : nullptr;
    if (state == nullptr)
        return -1;
    const KyStateStack* stack = m_layers[layer];
    for (int32_t i = stack->GetStackSize() - 1; i >= 0; --i)
        if (stack->GetStateAt(i) == state)
            return stack->GetStackSize() - 1 - i;
    return -1;
}

// A single objecting menu is enough, covered ones and roots included. Empty entries are skipped,
// so with no menus at all the answer is true.
bool KyMenuManager::AllMenusAllowPause() const
{
    for (KyStateStack* stack : m_layers)
        for (int32_t i = 0; i < stack->GetStackSize(); ++i)
            if (IBaseState* state = stack->GetStateAt(i); state != nullptr && !KyMenuManagerAsMenu(state)->AllowsPause())
                return false;
    return true;
}

// Looks through all the stacks in the same way, but needs one menu to say yes; with no menus the
// answer is false. AfterMenusChanged passes this value to its listeners.
bool KyMenuManager::AnyMenuCountsAsOpen() const
{
    for (KyStateStack* stack : m_layers)
        for (int32_t i = 0; i < stack->GetStackSize(); ++i)
            if (IBaseState* state = stack->GetStateAt(i); state != nullptr && KyMenuManagerAsMenu(state)->CountsAsOpen())
                return true;
    return false;
}

// Asks the layers rather than the map, and finds menus whether they are stacked or not. The loop
// does not stop at a hit, so if several layers know the name the highest layer's menu is returned.
KyMenuBase* KyMenuManager::FindRegisteredMenu(const char* name) const
{
    KyMenuBase* found = nullptr;
    for (KyStateStack* stack : m_layers)
        if (IBaseState* state = name != nullptr ? stack->FindState(name) : nullptr)
            found = KyMenuManagerAsMenu(state);
    return found;
}

// The same search by name hash, used by ReceiveMenuMessage, whose messages carry a hash in place
// of the text; again the highest layer wins.
KyMenuBase* KyMenuManager::FindRegisteredMenuByHash(KyHash hash) const
{
    KyMenuBase* found = nullptr;
    for (KyStateStack* stack : m_layers)
        if (IBaseState* state = stack->FindStateByNameHash(hash))
            found = KyMenuManagerAsMenu(state);
    return found;
}

// Checks header, type and sizes in that order before any of the body is read, then finds the menu
// by the name in the message. False means dropped, of another type, for an unknown menu, or
// refused by the menu.
bool KyMenuManager::ReceiveSessionMessage(int32_t senderSessionUser, const uint8_t* message, uint32_t size)
{
    uint8_t type = 0;
    uint32_t total = 0;
    if (!KyMenuMessages::ReadHeader(message, size, type, total))
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyMenuManager::ReceiveSessionMessage",
              "Dropped a menu message of %u bytes: shorter than its header", size);
        return false;
    }
    // Relies on the session types being consecutive values. Other types are declined without a
    // log, as they are not malformed.
    if (type < KyMenuMessages::kTypeRelayedInput || type > KyMenuMessages::kTypeInputDisabled)
        return false;
    const uint32_t expected = KyMenuMessages::GetSessionMessageSize(type);
    // The received size, the size in the header and the fixed size of the type must all agree.
    // With 40 bytes received and 40 in the header but 44 expected, the message is dropped, so the
    // menu's handlers need not fear a short body.
    if (total != size || size != expected)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyMenuManager::ReceiveSessionMessage",
              "Dropped menu message %u: %u bytes received, header says %u, expected %u", uint32_t(type), size, total,
              expected);
        return false;
    }
    const uint8_t* body = message + KyMenuMessages::kHeaderSize;
    char name[KyMenuMessages::kNameSize];
    KyMenuMessages::ReadName(body, name);
    KyMenuBase* menu = FindRegisteredMenu(name);
    if (menu == nullptr)
        return false;
    // Session users count from one and menu users from zero: sender 1 becomes user 0.
    const int32_t user = senderSessionUser - 1;
    switch (type)
    {
    case KyMenuMessages::kTypeRelayedInput: return menu->ApplyRemoteInput(user, body);
    case KyMenuMessages::kTypeItemInteraction: return menu->ForwardItemInteraction(user, body);
    case KyMenuMessages::kTypeItemChange: return menu->ForwardItemChangeTo(user, body);
    case KyMenuMessages::kTypeInputEnabled: menu->EnableUser(user); return true;
    // Stands for kTypeInputDisabled. A type added within the checked range without a case of its
    // own would land here and disable the user.
    default: menu->DisableUser(user); return true;
    }
}

// Static, so it looks up the manager itself and returns false when there is none. A well-formed
// message returns true even if no menu has its hash.
bool KyMenuManager::ReceiveMenuMessage(int32_t senderSessionUser, const uint8_t* message, uint32_t size)
{
    KyMenuManager* manager = PeekInstance();
    if (manager == nullptr)
        return false;
    uint8_t type = 0;
    uint32_t total = 0;
    // The minimum size is tested so that the hash can be read at its offset below; the upper end
    // is bounded by requiring the header's total to equal the received size.
    if (!KyMenuMessages::ReadHeader(message, size, type, total) || type != KyMenuMessages::kTypeMenuMessage ||
        size < KyMenuMessages::kMenuMessageMinSize || total != size)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyMenuManager::ReceiveMenuMessage",
              "Dropped a menu message of %u bytes: its header says type %u of %u bytes", size, uint32_t(type), total);
        return false;
    }
    const KyHash hash = KyHash::FromValue(KyMenuMessages::ReadU32(message + KyMenuMessages::kMenuMessageHashOffset));
    // The menu receives the whole message, header included, unlike the session handlers above,
    // which get the body only.
    if (KyMenuBase* menu = manager->FindRegisteredMenuByHash(hash))
        menu->OnMenuMessage(senderSessionUser - 1, message, size);
    return true;
}

// Turns a menu's input mode into the user index a gesture is reported for. False means the gesture
// is not for this menu. True does not promise a user: with an absent or leaving owner the result
// is true and out is -1.
bool KyMenuManager::GetMenuUserIndex(const KyGameUserManagerBase* users, const KyMenuBase* menu, int32_t& out)
{
    out = -1;
    const KyMenuManager* manager = PeekInstance();
    if (manager == nullptr || users == nullptr || menu == nullptr)
        return false;
    const int32_t pointer = KyMenuUtils::GetPointerUserIndex(users);
    switch (menu->GetInputMode())
    {
    case KyMenuBase::kInputControllingUser:
        // Only the controlling user's pointer counts. If neither exists both are -1, and the
        // return below still gives false.
        out = pointer == manager->m_controllingUser ? pointer : -1;
        return out != -1;
    case KyMenuBase::kInputEveryUser: out = pointer; return true;
    case KyMenuBase::kInputSharedDevices: out = 0; return true;
    case KyMenuBase::kInputOwnerUser:
    {
        const int32_t slot = menu->GetOwnerUser();
        const KyGameUserBase* owner =
            slot >= 0 && slot < KyGameUserManagerBase::kMaxUsers ? users->GetLocalUser(slot) : nullptr;
        // The owner is given as its session player index, not as its position among the active
        // users.
        out = owner != nullptr && !owner->m_leaving ? owner->GetSessionPlayerIndex() : -1;
        return true;
    }
    case KyMenuBase::kInputOneDevice:
        for (int32_t i = 0; i < users->GetUserCount(); ++i)
        {
            const KyGameUserBase* user = users->GetActiveGameUser(i);
            // The device count is tested before device 0 is asked for. Only a user's first device
            // is compared, and the first matching user wins.
            if (user != nullptr && user->GetNumInputDevices() > 0 && user->GetInputDevice(0) == menu->GetInputDevice())
            {
                out = i;
                break;
            }
        }
        return out != -1;
    default: return false;
    }
}

KyInputDevice* KyMenuManager::GetLastMenuInputDevice() const { return m_sharedPad->GetLastDevice(); }

KyInputDevice* KyMenuManager::GetLastPressInputDevice() const { return m_sharedPad->GetLastPressDevice(); }

// The list is borrowed: it must outlive the manager or be replaced here first. Both pads get the
// same list so that they agree with RouteInput; null stops routing.
void KyMenuManager::SetUserList(KyGameUserManagerBase* users)
{
    m_users = users;
    m_sharedPad->SetUserManager(users);
    m_singleDevicePad->SetUserManager(users);
}

// The values are copied into the manager's own camera and the pointer is not kept, so later
// changes to the caller's camera need another call. Null goes back to having no menu camera.
bool KyMenuManager::SetCamera(const KyCameraOrthographic* camera)
{
    if (camera == nullptr)
    {
        *m_camera = KyCameraOrthographic();
        m_cameraSet = false;
        return false;
    }
    *m_camera = *camera;
    m_cameraSet = true;
    return true;
}

const KyCameraOrthographic* KyMenuManager::GetCamera() const { return m_cameraSet ? m_camera : nullptr; }

// True means a camera was pushed and the caller has to pop it; after false there is nothing to
// pop.
bool KyMenuManager::ApplyCamera(KyRenderContext* context)
{
    if (!m_cameraSet || context == nullptr)
        return false;
    context->PushCamera(m_camera);
    return true;
}

// The order matters: the pads are read first, the top menu receives their input next, and the
// layers update last, so a menu's update already sees this frame's input.
void KyMenuManager::Tick(float dt)
{
    m_sharedPad->Update(dt);
    KyMenuBase* top = GetTopMenu();
    if (top != nullptr && top->GetInputMode() == KyMenuBase::kInputOneDevice && top->GetInputDevice() != nullptr)
    {
        KyInputDevice* device = top->GetInputDevice();
        m_singleDevicePad->BeginUpdate(dt);
        m_singleDevicePad->UpdateFromDevice(dt, device);
        m_singleDevicePad->UpdateActions(dt);
    }
    else
    {
        // While no one-device menu is on top this pad is not updated, so its old press edges are
        // cleared; otherwise a later menu could receive a press from long before.
        m_singleDevicePad->ClearTransitions();
    }
    RouteInput();
    // Set each tick from the shared pad whatever menu is on top, so releasing the key is passed on
    // as well.
    PlatformKyNetVoice::SetTalkKeyDown(m_sharedPad->GetAction(KyMenuGamePad::kPushToTalk).m_down);
    for (KyStateStack* stack : m_layers)
        stack->Update(dt, false);
}

// Layers are drawn from 0 upwards, so higher ones cover lower ones, and the render listeners draw
// last with the camera still pushed.
void KyMenuManager::Render(KyRenderer* renderer, KyRenderContext* context)
{
    if (context != nullptr)
    {
        // Both branches push exactly one camera, which the single PopCamera at the end relies on.
        if (m_cameraSet)
            context->PushCamera(m_camera);
        else
            context->PushCamera();
    }
    for (KyStateStack* stack : m_layers)
        stack->Render(renderer, context);
    m_renderListeners.Invoke(renderer, context);
    if (context != nullptr)
        context->PopCamera();
}

// Only the top menu gets pad input, and its mode decides whose pad is read. Without users or a top
// menu nothing is dispatched, and this tick's presses are not saved up for later.
void KyMenuManager::RouteInput()
{
    KyMenuBase* top = GetTopMenu();
    if (m_users == nullptr || top == nullptr)
        return;
    switch (top->GetInputMode())
    {
    case KyMenuBase::kInputControllingUser:
    {
        KyGameUserBase* user = m_users->GetActiveGameUser(m_controllingUser);
        KyMenuGamePad* pad = user != nullptr ? KyDynamicCast<KyMenuGamePad>(user->FindGamePad("menu")) : nullptr;
        if (pad != nullptr)
            DispatchPadInput(top, pad, m_controllingUser);
        break;
    }
    case KyMenuBase::kInputEveryUser:
        for (int32_t i = 0; i < m_users->GetUserCount(); ++i)
        {
            KyGameUserBase* user = m_users->GetActiveGameUser(i);
            // A slot with neither a platform user nor a session player index has nobody behind it
            // and is passed over.
            if (user == nullptr || (!user->HasPlatformUser() && user->GetSessionPlayerIndex() == -1))
                continue;
            KyMenuGamePad* pad = KyDynamicCast<KyMenuGamePad>(user->FindGamePad("menu"));
            // Control follows whoever's input was handled. If users 0 and 2 both act in one tick,
            // the later one, 2, ends as the controlling user.
            if (pad != nullptr && DispatchPadInput(top, pad, i) && top->SetsControllingUserOnInput())
                m_controllingUser = i;
        }
        break;
    case KyMenuBase::kInputSharedDevices: DispatchPadInput(top, m_sharedPad, 0); break;
    case KyMenuBase::kInputOwnerUser:
    {
        const int32_t slot = top->GetOwnerUser();
        KyGameUserBase* owner =
            slot >= 0 && slot < KyGameUserManagerBase::kMaxUsers ? m_users->GetLocalUser(slot) : nullptr;
        KyMenuGamePad* pad = owner != nullptr && !owner->m_leaving
                                 ? KyDynamicCast<KyMenuGamePad>(owner->FindGamePad("menu"))
                                 : nullptr;
        if (pad == nullptr)
            return;
        // The menu is told the owner's position among the active users, so it is searched for
        // here; it stays -1 if the owner is not in that list.
        int32_t index = -1;
        for (int32_t i = 0; i < m_users->GetUserCount() && index < 0; ++i)
            if (m_users->GetActiveGameUser(i) == owner)
                index = i;
        // Edges made before the menu's first tick with its owner are stale.
        if (top->GetTickCount() == 0)
            pad->ClearTransitions();
        DispatchPadInput(top, pad, index);
        break;
    }
    case KyMenuBase::kInputOneDevice: DispatchPadInput(top, m_singleDevicePad, 0); break;
    default: break;
    }
}

// Offers one pad's state to one menu in a fixed order: sticks, pointer, navigation, buttons, the
// back group, then holds. It returns whether the input counts as handled and plays at most one
// sound, at the very end.
bool KyMenuManager::DispatchPadInput(KyMenuBase* menu, KyMenuGamePad* pad, int32_t user)
{
    if (menu == nullptr || pad == nullptr)
        return false;
    // Presses and repeats wait until the pad's clock has passed kPadClockGate. Sticks, pointer,
    // the direction mask and holds do not wait for it.
    const bool gate = pad->GetClock() > kPadClockGate;
    // r carries the latest answer: the plain steps overwrite it, while the holds can only turn it
    // true. sound is the last one chosen and is heard only if r is true at the end.
    bool r = false;
    int32_t sound = -1;

    const KyAnalogStick& right = pad->GetRightStick();
    if (KyMenuManagerStickMoved(right))
    {
        const float xy[2] = {right.m_x, right.m_y};
        menu->OnRightStick(user, xy);
    }
    bool leftHandled = false;
    const KyAnalogStick& left = pad->GetLeftStick();
    if (KyMenuManagerStickMoved(left))
    {
        const float xy[2] = {left.m_x, left.m_y};
        leftHandled = menu->OnLeftStick(user, xy);
    }
    if ((pad->GetPadFlags() & KyMenuGamePad::kFlagHadMouseData) != 0)
    {
        const KyMenuPointerState& pointer = pad->GetPointer();
        if (pointer.m_wheel != 0.0f)
            r = menu->OnScroll(user, pointer.m_wheel);
        if (KyMouseInputDevice* mouse = KyMouseInputDevice::PeekInstance())
        {
            // The top menu is looked up again, since the scroll just handled may have changed it
            // and the cursor should suit the menu now on top.
            KyMenuBase* top = GetTopMenu();
            mouse->SetCursorHover(top != nullptr && top->HitTestPointer(Math::KyVector2(pointer.m_x, pointer.m_y)));
        }
        if (pointer.m_moveX != 0.0f || pointer.m_moveY != 0.0f)
        {
            r = menu->OnPointer(user, pointer);
            sound = r ? KyMenuUtils::kSoundPointer : -1;
        }
    }

    const bool useMask = menu->UsesDirectionMask(user);
    // Indices are 0 up, 1 down, 2 left and 3 right, as in kSteps. True lets the direction repeat
    // while held; false makes it answer to new presses only.
    bool held[4];
    held[0] = menu->AllowsHeldNavigation(user, 0);
    held[3] = menu->AllowsHeldNavigation(user, 3);
    held[1] = menu->AllowsHeldNavigation(user, 1);
    held[2] = menu->AllowsHeldNavigation(user, 2);

    // The three tables run in parallel. Their index is also the direction given to OnNavigate and
    // the bit number in the mask, so reordering one means reordering all, and the menus' handlers
    // too.
    static constexpr KyMenuGamePad::Action kSteps[4] = {KyMenuGamePad::kUp, KyMenuGamePad::kDown,
                                                         KyMenuGamePad::kLeft, KyMenuGamePad::kRight};
    static constexpr KyMenuGamePad::Repeat kRepeats[4] = {KyMenuGamePad::kRepeatUp, KyMenuGamePad::kRepeatDown,
                                                           KyMenuGamePad::kRepeatLeft, KyMenuGamePad::kRepeatRight};
    static constexpr int32_t kStepSounds[4] = {KyMenuUtils::kSoundUp, KyMenuUtils::kSoundDown,
                                               KyMenuUtils::kSoundLeft, KyMenuUtils::kSoundRight};
    // A handled left stick takes this frame's navigation and buttons.
    bool buttonsDone = leftHandled;
    if (!leftHandled)
    {
        bool anyDown = false;
        uint32_t mask = 0;
        for (int32_t d = 0; d < 4; ++d)
        {
            if (pad->GetAction(kSteps[d]).m_down)
            {
                anyDown = true;
                // Up and left held together give 1 | 4 = 5, so a mask menu can see diagonals.
                mask |= 1u << d;
            }
        }
        // A mask menu is called on each frame a direction is down, not only at the press, and the
        // buttons are then skipped even if it returns false.
        if (useMask && anyDown)
        {
            r = menu->OnDirectionMask(user, mask);
            buttonsDone = true;
        }
        else
        {
            // One direction per frame. Activated repeats are looked at before fresh presses, and
            // within each pass the lower index wins: down (1) and right (3) pressed together
            // navigate down.
            int32_t direction = -1;
            for (int32_t d = 0; d < 4 && direction < 0; ++d)
                if (held[d] && gate && pad->GetRepeat(kRepeats[d]).IsActivated())
                    direction = d;
            for (int32_t d = 0; d < 4 && direction < 0; ++d)
                if (!held[d] && gate && pad->GetAction(kSteps[d]).m_pressed)
                    direction = d;
            if (direction >= 0)
            {
                r = menu->OnNavigate(user, direction);
                if (r)
                    sound = kStepSounds[direction];
                buttonsDone = true;
            }
        }
    }
    if (!buttonsDone && gate)
    {
        // The chain lets one button through per frame, the earliest in this order, whether or not
        // the menu handles it.
        if (pad->GetAction(KyMenuGamePad::kSelect).m_pressed)
        {
            r = menu->OnAcceptSelection(user);
            if (r)
                sound = KyMenuUtils::kSoundSelect;
        }
        else if (pad->GetAction(KyMenuGamePad::kRightTrigger).m_pressed)
            r = menu->OnRightTrigger(user);
        else if (pad->GetAction(KyMenuGamePad::kLeftTrigger).m_pressed)
            r = menu->OnLeftTrigger(user);
        else if (pad->GetAction(KyMenuGamePad::kLeftBumper).m_pressed)
            r = menu->OnLeftBumper(user);
        else if (pad->GetAction(KyMenuGamePad::kRightBumper).m_pressed)
            r = menu->OnRightBumper(user);
        else if (pad->GetAction(KyMenuGamePad::kRPadUp).m_pressed)
            r = menu->OnRPadUp(user);
        else if (pad->GetAction(KyMenuGamePad::kRPadRight).m_pressed)
            r = menu->OnRPadRight(user);
        else if (pad->GetAction(KyMenuGamePad::kRPadLeft).m_pressed)
            r = menu->OnRPadLeft(user);
        else if (pad->GetAction(KyMenuGamePad::kNextWidget).m_pressed)
            r = menu->OnNextWidget(user);
    }
    // Stands outside the chain above, so it works even on a frame whose navigation or left stick
    // has taken the buttons.
    if (gate && pad->GetAction(KyMenuGamePad::kRename).m_pressed)
        r = menu->OnRename(user);
    // The screens that offer the report form open it from the pass-through input.
    if (!r && gate && pad->GetAction(KyMenuGamePad::kFeedback).m_pressed)
        r = menu->OnPassThroughInput(user);
    if (!r && gate)
    {
        // Unlike the chain above, each of these is offered until one is handled: if OnView
        // refuses, Delete, Back and Start still get their turn.
        if (pad->GetAction(KyMenuGamePad::kView).m_pressed)
            r = menu->OnView(user);
        if (!r && pad->GetAction(KyMenuGamePad::kDelete).m_pressed)
            r = menu->OnDelete(user);
        if (!r && pad->GetAction(KyMenuGamePad::kBack).m_pressed)
        {
            r = menu->OnBack(user);
            if (r)
            {
                // Must happen before the holds are evaluated below, or the press that has just
                // closed something could also fire OnHoldBackComplete or OnHoldBackReleased.
                pad->GetHold(KyMenuGamePad::kHoldBack).ClearTransitions();
                pad->GetAction(KyMenuGamePad::kPlayerSetup).ClearTransitions();
                sound = KyMenuUtils::kSoundBack;
            }
        }
        if (!r && pad->GetAction(KyMenuGamePad::kStart).m_pressed)
            r = menu->OnStart(user);
    }

    // Holds: no clock gate, every applicable one.
    const KyInputActionHold& select = pad->GetHold(KyMenuGamePad::kHoldSelect);
    const KyInputActionHold& back = pad->GetHold(KyMenuGamePad::kHoldBack);
    const KyInputActionHold& rpadLeft = pad->GetHold(KyMenuGamePad::kHoldRPadLeft);
    const KyInputActionHold& rpadUp = pad->GetHold(KyMenuGamePad::kHoldRPadUp);
    const KyInputActionHold& leftBumper = pad->GetHold(KyMenuGamePad::kHoldLeftBumper);
    const KyInputActionHold& rightBumper = pad->GetHold(KyMenuGamePad::kHoldRightBumper);
    const KyInputActionHold& leftMouse = pad->GetHold(KyMenuGamePad::kHoldLeftMouseButton);
    // The operation is called before r is combined, so a hold is not skipped because something
    // else was handled already. A negative sound leaves the earlier choice in place.
    auto hold = [&](bool applies, bool (KyMenuBase::*operation)(int32_t), int32_t soundIfHandled) {
        if (!applies)
            return;
        const bool handled = (menu->*operation)(user);
        r = r || handled;
        if (handled && soundIfHandled >= 0)
            sound = soundIfHandled;
    };
    // The three flags of a hold are tested separately, so a frame with two of them set calls both
    // operations.
    hold(select.m_held, &KyMenuBase::OnHoldSelect, KyMenuUtils::kSoundSelect);
    hold(select.m_holdComplete, &KyMenuBase::OnHoldSelectComplete, KyMenuUtils::kSoundSelect);
    hold(select.m_shortPress, &KyMenuBase::OnHoldSelectReleased, -1);
    hold(back.m_holdComplete, &KyMenuBase::OnHoldBackComplete, KyMenuUtils::kSoundBack);
    hold(back.m_shortPress, &KyMenuBase::OnHoldBackReleased, KyMenuUtils::kSoundBack);
    hold(rpadLeft.m_holdComplete, &KyMenuBase::OnHoldRPadLeftComplete, -1);
    hold(rpadLeft.m_shortPress, &KyMenuBase::OnHoldRPadLeftReleased, -1);
    hold(rpadUp.m_holdComplete, &KyMenuBase::OnHoldRPadUpComplete, -1);
    hold(rpadUp.m_shortPress, &KyMenuBase::OnHoldRPadUpReleased, -1);
    hold(leftBumper.m_holdComplete, &KyMenuBase::OnHoldLeftBumperComplete, -1);
    hold(rightBumper.m_holdComplete, &KyMenuBase::OnHoldRightBumperComplete, -1);
    hold(leftBumper.m_shortPress, &KyMenuBase::OnHoldLeftBumperReleased, -1);
    hold(rightBumper.m_shortPress, &KyMenuBase::OnHoldRightBumperReleased, -1);
    hold(leftMouse.m_holdComplete, &KyMenuBase::OnHoldLeftMouseButtonComplete, -1);
    hold(leftMouse.m_shortPress, &KyMenuBase::OnHoldLeftMouseButtonReleased, -1);

    if (r && sound != -1)
        menu->PlaySound(sound, user);
    return r;
}

// The receivers are static and carry no pointer to the manager. The types given as 4 and 6 must
// stay equal to the cases in HandleGesture.
void KyMenuManager::RegisterInputCallbacks()
{
    KyInputDispatcher* dispatcher = KyInputDispatcher::GetInstance();
    dispatcher->RegisterReceiver(KyInputEvent::kTypeTap, kMenuManagerReceiverId, &KyMenuManager::OnTapGesture,
                                 kGesturePriority);
    dispatcher->RegisterReceiver(KyInputEvent::kTypeLongPress, kMenuManagerReceiverId,
                                 &KyMenuManager::OnLongPressGesture, kGesturePriority);
    dispatcher->RegisterReceiver(KyInputEvent::kTypeDoubleTap, kMenuManagerReceiverId, &KyMenuManager::OnTap2Gesture,
                                 kGesturePriority);
    dispatcher->RegisterReceiver(6, kMenuManagerReceiverId, &KyMenuManager::OnType6Gesture, kGesturePriority);
    dispatcher->RegisterReceiver(4, kMenuManagerReceiverId, &KyMenuManager::OnType4Gesture, kGesturePriority);
    dispatcher->RegisterReceiver(KyInputEvent::kTypePointerMove, kMenuManagerReceiverId,
                                 &KyMenuManager::OnMoveGesture, kGesturePriority);
}

// self is the manager that the constructor registered as context. Only the shared pad is
// forwarded; the one-device pad has no such listener.
void KyMenuManager::ForwardPadEvent(void* self, KyInputDevice* device, KyMenuGamePad* pad)
{
    static_cast<KyMenuManager*>(self)->m_padEventListeners.Invoke(device, pad);
}

// Sends a gesture to the top menu alone, for the user GetMenuUserIndex names. What the menu
// handled affects only the controlling user and the sound, not the return value.
bool KyMenuManager::HandleGesture(const KyInputEvent& event)
{
    KyMenuBase* top = GetTopMenu();
    int32_t user = -1;
    if (top == nullptr || !GetMenuUserIndex(m_users, top, user))
        return false;
    bool handled = false;
    switch (event.m_type)
    {
    case KyInputEvent::kTypeTap:
        if (event.m_tapKind == 0)
            handled = top->OnGestureTapLeft(user, event);
        else if (event.m_tapKind == 1)
            handled = top->OnGestureTapMiddle(user, event);
        else if (event.m_tapKind == 2)
            handled = top->OnGestureTapRight(user, event);
        else
            return false;
        break;
    case KyInputEvent::kTypeDoubleTap: handled = top->OnGestureTap2(user, event); break;
    case KyInputEvent::kTypeLongPress: handled = top->OnGestureLongPress(user, event); break;
    case 4: handled = top->OnGestureType4(user, event); break;
    case 6: handled = top->OnGestureType6(user, event); break;
    case KyInputEvent::kTypePointerMove: handled = top->OnGestureMove(user, event); break;
    default: return false;
    }
    if (handled)
    {
        if (top->SetsControllingUserOnInput())
            m_controllingUser = user;
        // Pointer moves come in streams, so they sound only with flag bit 0x01 set: flags of 3
        // sound, flags of 2 do not. Other handled gestures sound each time.
        if (event.m_type != KyInputEvent::kTypePointerMove)
            top->PlaySound(KyMenuUtils::kSoundSelect, user);
        else if ((event.m_flags & 0x01) != 0)
            top->PlaySound(KyMenuUtils::kSoundPointer, user);
    }
    // The dispatcher offers the event to later receivers as well.
    return false;
}

// This and the receivers after it ignore the entity, as kMenuManagerReceiverId names none, and
// find the manager through PeekInstance, so an event arriving without a manager is simply passed
// by.
bool KyMenuManager::OnTapGesture(KyEntity*, const KyInputEvent& event)
{
    KyMenuManager* manager = PeekInstance();
    return manager != nullptr && manager->HandleGesture(event);
}
bool KyMenuManager::OnLongPressGesture(KyEntity*, const KyInputEvent& event)
{
    KyMenuManager* manager = PeekInstance();
    return manager != nullptr && manager->HandleGesture(event);
}
bool KyMenuManager::OnTap2Gesture(KyEntity*, const KyInputEvent& event)
{
    KyMenuManager* manager = PeekInstance();
    return manager != nullptr && manager->HandleGesture(event);
}
bool KyMenuManager::OnType6Gesture(KyEntity*, const KyInputEvent& event)
{
    KyMenuManager* manager = PeekInstance();
    return manager != nullptr && manager->HandleGesture(event);
}
bool KyMenuManager::OnType4Gesture(KyEntity*, const KyInputEvent& event)
{
    KyMenuManager* manager = PeekInstance();
    return manager != nullptr && manager->HandleGesture(event);
}
bool KyMenuManager::OnMoveGesture(KyEntity*, const KyInputEvent& event)
{
    KyMenuManager* manager = PeekInstance();
    return manager != nullptr && manager->HandleGesture(event);
}

// The caller sets its own waiting time in place of kPadClockGate, and the clock must be strictly
// beyond it.
bool KyMenuManager::WasTextChatPressed(float minClock) const
{
    return m_sharedPad != nullptr && m_sharedPad->GetAction(KyMenuGamePad::kTextChat).m_pressed &&
           m_sharedPad->GetClock() > minClock;
}

float KyMenuManager::GetSharedPadWheel() const { return m_sharedPad != nullptr ? m_sharedPad->GetPointer().m_wheel : 0.0f; }

// Reports the button's state, so it stays true for as long as the button is held, not only on the
// frame of the press.
bool KyMenuManager::IsSharedPointerButtonDown() const
{
    return m_sharedPad != nullptr && m_sharedPad->GetAction(KyMenuGamePad::kLeftMouseButton).m_down;
}

// Uses only the pointer's screen position; its movement and wheel play no part.
Math::KyVector2 KyMenuUtils::PointerToMenuPoint(const KyMenuPointerState& pointer)
{
    return ScreenToMenuPoint(Math::KyVector2(pointer.m_x, pointer.m_y));
}
