/*
 * Keeps a count for each buff invoked by name on one entity, adding the buff's stat modifiers with
 * the first invocation and removing them with the last revocation. On the machine with authority,
 * an invoke message leads to AddBuff, which also sends a network event. On a remote copy, PostTick
 * replays those events into the same AddBuff, and SendEvent stays silent there because the copy
 * lacks authority. PostTick arrives as a subscribed message, so PostInitialize must run before any
 * replay. m_lastEventFrame records how far the events have been worked off.
 */
#include "game/actors/KyPlayerInvokeBuffContainerComponent.h"

#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyNetEventStream_local.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyHealthUtils.h"
#include "game/data/KyBuffLibrary.h"
#include "game/data/KyGameDesignData.h"

KY_DEFINE_TYPE_RECORD(KyPlayerInvokeBuffContainerComponent, KyComponentBase::GetStaticType())

namespace KyInvokeBuffLocal
{
constexpr uint32_t kBuffMsgInvoke = KyHash::Compute("Player.InvokeBuff");
constexpr uint32_t kBuffMsgDeath = KyHash::Compute("InformDeath");
constexpr uint32_t kBuffMsgPostTick = KyHash::Compute("PostTick");

const KyBuffLibrary* Library()
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    return design != nullptr ? design->GetBuffLibrary() : nullptr;
}

bool IsAuthority(const KyEntity* owner)
{
    // A machine that has requested authority already counts as having it, so it takes invocations
    // and sends events while the request is open.
    return owner != nullptr && (owner->GetAuthorityState() == kEntityAuthorityLocal ||
                                owner->GetAuthorityState() == kEntityAuthorityRequested);
}

// The buff's effect on the owner: its stat modifiers. (Its particle effect
// and palette come with the buff template's own apply and remove.)
void ApplyBuffModifiers(const KyEntityHandle& owner, const KyBuffTemplate& buff, bool apply)
{
    // Adding and removing walk the same template's modifiers, so a removal names the entries that
    // the addition named.
    for (const KyStatModifier& modifier : buff.modifiers)
    {
        if (apply)
            KyStatModifierMessage::Add(owner, &modifier);
        else
            KyStatModifierMessage::Remove(owner, &modifier);
    }
}
}  // namespace KyInvokeBuffLocal

using namespace KyInvokeBuffLocal;

KyPlayerInvokeBuffContainerComponent::KyPlayerInvokeBuffContainerComponent(int32_t priority)
    : KyComponentBase(priority)
{
    // The regular tick is off; the per-tick work comes through the PostTick message instead.
    SetTickEnabled(false);
}

KyComponentBase* KyPlayerInvokeBuffContainerComponent::Create()
{
    // Gives null when memory runs out, because of nothrow, instead of throwing.
    return new (std::nothrow) KyPlayerInvokeBuffContainerComponent();
}

KyComponentBase* KyPlayerInvokeBuffContainerComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyPlayerInvokeBuffContainerComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && !GetEntityHandle().IsNull())
        entities->SubscribeToMsg(GetEntityHandle(), kBuffMsgPostTick);
}

void KyPlayerInvokeBuffContainerComponent::RemoveEntity()
{
    // Mirrors the subscription made in PostInitialize, with the same handle and message id; change
    // the two together.
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && !GetEntityHandle().IsNull())
        entities->UnSubscribeToMsg(GetEntityHandle(), kBuffMsgPostTick);
}

int32_t KyPlayerInvokeBuffContainerComponent::GetCount(const char* name) const
{
    // Entries are keyed by the hash of the name, so lookups must hash the name just as AddBuff
    // does.
    const auto it = m_buffs.find(KyHash::Compute(name));
    return it != m_buffs.end() ? it->second.count : 0;
}

bool KyPlayerInvokeBuffContainerComponent::AddBuff(const char* name, bool add)
{
    const uint32_t key = KyHash::Compute(name);
    auto it = m_buffs.find(key);
    if (add)
    {
        if (it != m_buffs.end())
        {
            // Further invocations only raise the count: no modifiers and no event. Three
            // invocations and three revocations thus send one add and one remove, and a remote
            // copy's count stays at 1 meanwhile.
            ++it->second.count;
            return true;
        }
        // A name the library lacks leaves no entry: a later revocation of it
        // then answers false and tells no peer anything.
        const KyBuffLibrary* library = Library();
        const KyBuffTemplate* buff = library != nullptr ? library->FindBuff(name) : nullptr;
        if (buff == nullptr)
            return false;
        // The name is stored beside its hash because RemoveAll finds templates by name, and the
        // key cannot be turned back into one.
        m_buffs[key] = Entry{KyStringFixed<64>(name), 1};
        ApplyBuffModifiers(GetEntityHandle(), *buff, true);
        SendEvent(name, true);
        return true;
    }
    if (it == m_buffs.end())
        return false;
    // Going from 3 to 2 ends here with nothing but the new count; going from 1 to 0 falls through
    // to the real removal.
    if (--it->second.count >= 1)
        return true;
    const KyBuffLibrary* library = Library();
    if (const KyBuffTemplate* buff = library != nullptr ? library->FindBuff(name) : nullptr)
        ApplyBuffModifiers(GetEntityHandle(), *buff, false);
    m_buffs.erase(it);
    // The entry is already erased, so this must use the caller's string. For the same reason a
    // caller must not pass the entry's own name text.
    SendEvent(name, false);
    return true;
}

void KyPlayerInvokeBuffContainerComponent::SendEvent(const char* name, bool add)
{
    const KyEntity* owner = GetEntity();
    const KyBuffLibrary* library = Library();
    // The authority test keeps a remote copy that replays an event from sending it out again.
    if (name == nullptr || name[0] == '\0' || !IsAuthority(owner) || library == nullptr)
        return;
    KyMemoryOutputStream payload;
    payload.WriteU8(kEventInvoke);
    // The payload is three bytes, kind, net id and add flag, which ReplayEvents reads back as
    // data[0], data[1] and data[2].
    payload.WriteU8(library->GetNetIdFromBuffName(name));
    payload.WriteU8(add ? 1 : 0);
    // Sends nothing without a replication manager.
    KyGameEntityUtils::SendEntityNetworkEvent(KyGameEntityUtils::GetReplicationManager(), owner, uint8_t(GetSerial()),
                                              payload);
}

void KyPlayerInvokeBuffContainerComponent::RemoveAll()
{
    const KyBuffLibrary* library = Library();
    // The modifiers come off once per buff whatever its count, since they were added once. No
    // event goes out from here; a copy clears its own list when it gets InformDeath.
    for (const auto& [key, entry] : m_buffs)
        if (const KyBuffTemplate* buff = library != nullptr ? library->FindBuff(entry.name.CStr()) : nullptr)
            ApplyBuffModifiers(GetEntityHandle(), *buff, false);
    m_buffs.clear();
}

void KyPlayerInvokeBuffContainerComponent::ReplayEvents()
{
    const uint32_t playback = KyGameEntityUtils::GetPlaybackFrame();
    if (playback <= m_lastEventFrame)
        return;
    KyComponentNetEvent events[kEventsPerTick];
    const uint32_t count = KyGameEntityUtils::GetEntityNetworkEvents(GetEntityHandle(), m_lastEventFrame + 1, playback,
                                                                     uint8_t(GetSerial()), events, kEventsPerTick);
    // A full fetch may have left later events of the window behind: the events
    // of the last fetched frame wait for the next tick unless that frame is the
    // only one fetched, so that nothing beyond the eighth is skipped.
    uint32_t applyUpTo = playback;
    // With eight events fetched and the last two in frame 14, events up to frame 13 are applied
    // and the next fetch starts at 14. If all eight lie in frame 10, they are all applied.
    if (count == kEventsPerTick && events[count - 1].frame > events[0].frame)
        applyUpTo = events[count - 1].frame - 1;
    else if (count == kEventsPerTick)
        applyUpTo = events[count - 1].frame;
    const KyBuffLibrary* library = Library();
    for (uint32_t i = 0; i < count; ++i)
    {
        const KyComponentNetEvent& event = events[i];
        if (event.frame > applyUpTo || event.size < 3 || event.data[0] != kEventInvoke)
            continue;
        // Events that arrive while the owner is dead are dropped, not postponed, because
        // m_lastEventFrame moves past them below.
        if (!KyHealthUtils::IsAlive(GetEntityHandle()) || library == nullptr)
            continue;
        const char* name = library->GetBuffNameFromNetId(event.data[1]);
        if (name != nullptr && name[0] != '\0')
            AddBuff(name, event.data[2] != 0);
    }
    m_lastEventFrame = applyUpTo;
}

void KyPlayerInvokeBuffContainerComponent::PostTick(bool paused)
{
    const KyEntity* owner = GetEntity();
    if (paused || owner == nullptr || KyGameEntityUtils::GetReplicationManager() == nullptr)
        return;
    const int32_t authority = int32_t(owner->GetAuthorityState());
    if (authority != m_lastAuthority)
    {
        m_lastAuthority = authority;
        const uint32_t playback = KyGameEntityUtils::GetPlaybackFrame();
        // After a change of authority the replay starts at the current playback frame: at 120 this
        // stores 119, so 120 is fetched and older events are left out.
        m_lastEventFrame = playback > 0 ? playback - 1 : 0;
    }
    if (authority == kEntityAuthorityRemote)
        ReplayEvents();
}

int32_t KyPlayerInvokeBuffContainerComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kBuffMsgInvoke:
    {
        const KyStringFixed<64>* name = message.GetPointerArgument<KyStringFixed<64>>();
        const KyEntity* owner = GetEntity();
        if (!IsAuthority(owner) || !KyHealthUtils::IsAlive(GetEntityHandle()) || name == nullptr || name->IsEmpty())
            return kMsgResultNoMatch;
        // The add flag travels in the message's result slot, beside the name in its argument.
        return AddBuff(name->CStr(), message.GetResult<bool>()) ? kMsgResultHandled : kMsgResultNoMatch;
    }
    case kBuffMsgDeath: RemoveAll(); return kMsgResultHandled;
    case kBuffMsgPostTick: PostTick(message.GetResult<bool>()); return kMsgResultHandled;
    default: return KyComponentBase::HandleMessage(message);
    }
}

// These are the ids the switch above handles; keep both lists in step.
KY_DEFINE_HANDLED_MESSAGES(KyPlayerInvokeBuffContainerComponent, kBuffMsgInvoke, kBuffMsgDeath, kBuffMsgPostTick)
