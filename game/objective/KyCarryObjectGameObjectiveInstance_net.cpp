// The carry-object objective's exchange with the other machines (snapshot
// tail, the pick-up and drop requests), its HUD record and its compass.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyLayer.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/level/KyLevelPrefabEntity.h"
#include "game/objective/KyCarryObjectGameObjectiveInstance.h"
#include "game/objective/KyCarryObjectGameObjectiveInstance_local.h"
#include "game/objective/KyGameObjectiveUtils.h"
#include "game/objective/KyObjectiveLevel_local.h"
#include "game/online/KyObjectiveMessages.h"
#include "game/objective/KyObjectiveServices.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"

using namespace KyCarryObjectLocal;

namespace
{
// Layout of the tail's first byte: the state in the low three bits, one flag in each of the next
// four. A full snapshot of a carried object with health gives 0x02 + 0x08 + 0x10 = 0x1A.
constexpr uint8_t kCarrySnapStateMask = 0x07;
constexpr uint8_t kCarrySnapFull = 0x08;
constexpr uint8_t kCarrySnapHealth = 0x10;
constexpr uint8_t kCarrySnapDroppedOnce = 0x20;
constexpr uint8_t kCarrySnapAllServed = 0x40;
// Bytes of one listed object in a full snapshot: id, carrier id, health.
constexpr uint32_t kCarrySnapObjectBytes = 12;

// Times travel as signed seconds x 256 in 32 bits, which holds every timer a
// template can give (16 bits would stop at 127.99 s).
int32_t CarryEncodeTime(float seconds)
{
    // Computed in double so that the product keeps all bits of the float; the fraction is cut
    // toward zero. 1.5 s becomes 384, and -0.3 s becomes -76 (from -76.8).
    const double scaled = std::trunc(double(seconds) * 256.0);
    // True just for NaN, which is unequal to itself. Clamping would let it through, and converting
    // it to an integer is undefined.
    if (!(scaled == scaled))
        return 0;
    // The clamp has to come before the cast, since converting a double outside the int32 range is
    // undefined. The limits amount to about 8.39 million seconds either way.
    return int32_t(std::clamp(scaled, -2147483648.0, 2147483647.0));
}

// The bits must become signed before the division: 0xFFFFFF00 is -256 and decodes to -1 s, while
// as an unsigned number it would be a huge positive time.
float CarryDecodeTime(uint32_t bits) { return float(int32_t(bits)) / 256.0f; }

uint32_t CarryNetworkId(const KyEntity* entity)
{
    // Zero is the wire's "no entity": a null pointer and an id that is not positive both end up
    // there.
    return entity != nullptr && entity->GetNetworkId() > 0 ? uint32_t(entity->GetNetworkId()) : 0u;
}

KyEntity* CarryFromNetworkId(uint32_t id)
{
    // Ids above INT32_MAX would turn negative in the cast below, so they are refused together with
    // 0.
    if (id == 0 || id > uint32_t(INT32_MAX))
        return nullptr;
    // An id can refer to an entity that this machine does not have or that is already dead;
    // callers see null in both cases and must expect it.
    KyEntity* entity = KyEntityHandle::FromNetworkId(int32_t(id)).Get();
    return entity != nullptr && entity->IsAlive() ? entity : nullptr;
}

uint32_t CarryReadU32(const uint8_t* p)
{
    // Assembled byte by byte, lowest first, so neither the alignment of the buffer nor the
    // machine's byte order matters.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void CarryWriteU32(uint8_t* p, uint32_t value)
{
    // Counterpart of CarryReadU32: 0x01020304 is stored as 04 03 02 01.
    for (int32_t i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

float CarryClamp(float value, float low, float high) { return std::min(std::max(value, low), high); }
}  // namespace

// --- Game messages 115 and 116 -----------------------------------------------------

bool KyCarryObjectGameObjectiveInstance::IsPlayerOfSender(const KyEntityHandle& player, const KyNetPeerId* sender)
{
    const KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    const int32_t index = KyGameEntityUtils::GetPlayerIndex(player);
    const KyGameUserBase* user = users != nullptr ? users->GetActiveGameUser(index) : nullptr;
    const KyNetPeerId* peer = user != nullptr ? user->GetPeerId() : nullptr;
    // The ids are compared by value, so it does not matter that the user and the session hold
    // different id objects.
    return sender != nullptr && peer != nullptr && *peer == *sender;
}

void KyCarryObjectGameObjectiveInstance::RequestObjectAuthority(const KyEntityHandle& object)
{
    KyGameEntityUtils::RequestAuthorityChange(object);
}

bool KyCarryObjectGameObjectiveInstance::OnPickUpRequest(void* self, const uint8_t* message, uint32_t size,
                                                         const KyNetPeerId* sender)
{
    // The cast has to name the same class whose this pointer SetPeerHandlers passed in; a base
    // class pointer registered there would not be valid here.
    return static_cast<KyCarryObjectGameObjectiveInstance*>(self)->HandlePickUpRequest(message, size, sender);
}

bool KyCarryObjectGameObjectiveInstance::OnDropRequest(void* self, const uint8_t* message, uint32_t size,
                                                       const KyNetPeerId* sender)
{
    return static_cast<KyCarryObjectGameObjectiveInstance*>(self)->HandleDropRequest(message, size, sender);
}

void KyCarryObjectGameObjectiveInstance::WritePeerRequest(uint8_t type, const KyEntityHandle& object,
                                                          const KyEntityHandle& player,
                                                          uint8_t (&out)[kPeerRequestSize])
{
    KyGameSessionMessageDefs::WriteHeader(out, type, kPeerRequestSize);
    // The ids start at offset 4, behind the header; ResolvePeerRequest reads them from the same
    // offsets. A negative id becomes a value above INT32_MAX, which the receiver turns down.
    CarryWriteU32(out + 4, uint32_t(object.GetNetworkId()));
    CarryWriteU32(out + 8, uint32_t(player.GetNetworkId()));
}

void KyCarryObjectGameObjectiveInstance::SendPeerRequest(uint8_t type, const KyEntityHandle& object,
                                                         const KyEntityHandle& player)
{
    // The host decides by itself, so it has nobody to ask.
    if (IsHost())
        return;
    uint8_t message[kPeerRequestSize];
    WritePeerRequest(type, object, player, message);
    KyGameSessionUtils::SendMessage(message, kSendTargetHost, kSendFlagReliable | kSendFlagOncePerMachine, nullptr,
                                    nullptr);
}

void KyCarryObjectGameObjectiveInstance::SetPeerHandlers(bool add)
{
    // Adding twice or removing twice does nothing. Without a session manager the flag stays as it
    // is, so a later call with a manager can still register.
    if (m_sessions == nullptr || add == (m_handlersAdded != 0))
        return;
    IKySessionPauseHost& host = *m_sessions;
    if (add)
    {
        host.AddMessageHandler(kMsgPickUpRequest, this, &OnPickUpRequest);
        host.AddMessageHandler(kMsgDropRequest, this, &OnDropRequest);
    }
    else
    {
        // The type, pointer and function repeat those of the registration. The handlers hold a raw
        // this pointer, so they have to go before the instance does, or a late request would reach
        // freed memory.
        host.RemoveMessageHandler(kMsgPickUpRequest, this, &OnPickUpRequest);
        host.RemoveMessageHandler(kMsgDropRequest, this, &OnDropRequest);
    }
    m_handlersAdded = add ? 1 : 0;
}

bool KyCarryObjectGameObjectiveInstance::ResolvePeerRequest(const uint8_t* message, uint32_t size,
                                                            const KyNetPeerId* sender, KyEntity*& object,
                                                            KyEntity*& player)
{
    constexpr const char* kFunction = "KyCarryObjectGameObjectiveInstance::ResolvePeerRequest";
    // Clears both results for the early exits. Later checks can fail with the pointers already
    // set, so callers must go by the returned bool and not by the pointers.
    object = player = nullptr;
    // The buffer length is tested before ReadSize looks into the header. Both the received and the
    // declared size must cover 12 bytes; longer messages pass and their extra bytes are ignored.
    if (message == nullptr || size < kPeerRequestSize || KyGameSessionMessageDefs::ReadSize(message) < kPeerRequestSize)
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "short carry request dropped");
        return false;
    }
    // Once defending has begun, late requests are turned down without a log entry, since they can
    // arrive in normal play.
    if (m_state == kStateDefend)
        return false;
    object = CarryFromNetworkId(CarryReadU32(message + 4));
    player = CarryFromNetworkId(CarryReadU32(message + 8));
    if (object == nullptr || player == nullptr)
        return false;
    // A machine speaks only for its own players.
    if (!IsPlayerOfSender(player->GetHandle(), sender))
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "carry request for a player of another machine dropped");
        return false;
    }
    KyScopedLock lock(m_lock);
    // Limits requests to objects of this objective: the id of another living entity resolves above
    // but is not found in the list, and the request is refused.
    return std::any_of(m_objects.begin(), m_objects.end(),
                       [&](const ObjectRecord& r) { return r.handle.GetIndex() == object->GetHandle().GetIndex(); });
}

bool KyCarryObjectGameObjectiveInstance::HandlePickUpRequest(const uint8_t* message, uint32_t size,
                                                             const KyNetPeerId* sender)
{
    KyEntity* object = nullptr;
    KyEntity* player = nullptr;
    // The first request wins. If two players ask for the same object, the second finds a holder
    // and is ignored.
    if (ResolvePeerRequest(message, size, sender, object, player) && GetHolder(object) == nullptr)
    {
        KyEntityMessage pickUp(kMsgRequestPickUp);
        pickUp.SetArgument(player->GetHandle());
        CarrySend(object->GetHandle(), pickUp);
    }
    // True also for a refused request, so the result does not tell whether a pick-up took place.
    return true;
}

bool KyCarryObjectGameObjectiveInstance::HandleDropRequest(const uint8_t* message, uint32_t size,
                                                           const KyNetPeerId* sender)
{
    KyEntity* object = nullptr;
    KyEntity* player = nullptr;
    // Needs a holder: a drop that arrives after the object has already come free has no effect.
    if (ResolvePeerRequest(message, size, sender, object, player) && GetHolder(object) != nullptr)
        DropCarriedObject(player->GetHandle(), object->GetHandle());
    return true;
}

// --- Snapshot ---------------------------------------------------------------------

void KyCarryObjectGameObjectiveInstance::ToSnapshot(KyOutputStream& stream, uint32_t flags)
{
    // The base class part comes first, and FromSnapshot reads it first. Everything below must keep
    // the same order and widths on both sides, because the stream has no field markers.
    KyGameObjectiveInstance::ToSnapshot(stream, flags);
    KyScopedLock lock(m_lock);
    // A short tail ends after the two times and takes 1 + 4 + 4 = 9 bytes. Before the start, just
    // a call with flags 0 gets the full form.
    const bool full = m_started != 0 || flags == 0;
    if (full)
        ResetStartTimer();
    uint8_t header = uint8_t(m_state & kCarrySnapStateMask);
    header |= full ? kCarrySnapFull : 0;
    header |= (m_flags & kFlagHasHealth) != 0 ? kCarrySnapHealth : 0;
    header |= m_droppedOnce != 0 ? kCarrySnapDroppedOnce : 0;
    header |= (m_flags & kFlagAllServed) != 0 ? kCarrySnapAllServed : 0;
    stream.WriteU8(header);
    stream.WriteU32(uint32_t(CarryEncodeTime(m_remainingTime)));
    stream.WriteU32(uint32_t(CarryEncodeTime(m_defendProgress)));
    if (!full)
        return;
    stream.WriteU32(uint32_t(CarryEncodeTime(m_startDistance)));
    // Cut to the limit that the reader accepts; a larger count would make it drop the rest of the
    // snapshot.
    const size_t count = std::min<size_t>(m_objects.size(), kMaxObjects);
    stream.WriteU8(uint8_t(count));
    for (size_t i = 0; i < count; ++i)
    {
        // An object that is gone still takes its 12 bytes, with object id 0 and health 0, so the
        // fields behind it stay where the reader expects them.
        KyEntity* object = m_objects[i].handle.Get();
        stream.WriteU32(CarryNetworkId(object));
        stream.WriteU32(CarryNetworkId(GetHolder(object)));
        float health = 0.0f, maxHealth = 0.0f;
        if (object != nullptr)
            KyDamageMessage::QueryHealth(KyEntityHandle(), m_objects[i].handle, health, maxHealth);
        uint32_t bits = 0;
        // The float goes out as raw bits and not through CarryEncodeTime: a rounded value could
        // lie slightly below the real health and make SyncObjectHealth deal tiny hits.
        std::memcpy(&bits, &health, sizeof(bits));
        stream.WriteU32(bits);
    }
    // With one object and two participants the full tail is 9 + 4 + 1 + 12 + 4 + 1 + 8 = 39 bytes
    // long.
    stream.WriteU32(CarryNetworkId(m_target.Get()));
    const size_t participants = std::min<size_t>(m_participants.size(), kMaxParticipants);
    stream.WriteU8(uint8_t(participants));
    for (size_t i = 0; i < participants; ++i)
        stream.WriteU32(CarryNetworkId(m_participants[i].Get()));
}

void KyCarryObjectGameObjectiveInstance::SyncObjectHealth(KyEntity* object, float health)
{
    // Brings the local health down to the host's by dealing the difference as damage: 80 here and
    // 65 at the host give a hit of 15. It does not heal; equal or lower local health is left
    // alone. The negated comparison also rejects a NaN from the stream.
    float current = 0.0f, maxHealth = 0.0f;
    if (object == nullptr || !KyDamageMessage::QueryHealth(KyEntityHandle(), object->GetHandle(), current, maxHealth) ||
        !(current > health))
        return;
    // Looked up before the hit, so the backpack picture is refreshed for whoever carried the
    // object when the damage was dealt.
    KyEntity* holder = GetHolder(object);
    KyDamageMessage::tApplyDamageInfo hit;
    hit.victim = object->GetHandle();
    hit.damage = current - health;
    if (KyDisplayNodeObject* parent = object->GetParent())
        hit.hitPoint = Math::KyVector2(parent->GetPosition().x, parent->GetPosition().y);
    KyDamageMessage::ApplyDamage(hit);
    if (holder != nullptr)
        SyncBackpackDamageFrame(object->GetHandle(), holder->GetHandle());
}

void KyCarryObjectGameObjectiveInstance::FromSnapshot(uint8_t result, KyInputStream& stream)
{
    constexpr const char* kFunction = "KyCarryObjectGameObjectiveInstance::FromSnapshot";
    // Has to run first, as it moves the stream to the start of the tail.
    KyGameObjectiveInstance::FromSnapshot(result, stream);
    KyScopedLock lock(m_lock);
    if (stream.IsEndOfStream())
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "carry snapshot without its tail dropped");
        return;
    }
    const uint8_t header = stream.ReadU8();
    const float remaining = CarryDecodeTime(stream.ReadU32());
    const float progress = CarryDecodeTime(stream.ReadU32());
    const int32_t hostState = header & kCarrySnapStateMask;
    // The mask lets 5 to 7 through, which are no states. The check stands before the first
    // assignment, so such a tail changes none of the fields below.
    if (hostState > kStateDestroyed)
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "carry snapshot with state %d dropped", hostState);
        return;
    }
    // From here on values are taken over at once. A list that turns out to be bad further down
    // ends the method before the state switch, but times and flags already hold the host's values.
    m_remainingTime = remaining;
    m_defendProgress = progress;
    // Swaps in the two shared bits and keeps the rest: 0x0B with a header that has health but not
    // all served becomes 0x08 + 0x02 = 0x0A.
    m_flags = uint8_t((m_flags & ~(kFlagAllServed | kFlagHasHealth)) |
                      ((header & kCarrySnapAllServed) != 0 ? kFlagAllServed : 0) |
                      ((header & kCarrySnapHealth) != 0 ? kFlagHasHealth : 0));
    const float grace = KyGameEntityUtils::ClampToPlaybackDelay(kCarriedGrace);
    if ((header & kCarrySnapFull) != 0)
    {
        const float startDistance = CarryDecodeTime(stream.ReadU32());
        const uint32_t count = stream.ReadU8();
        if (count > kMaxObjects)
        {
            KyLog(kLogWarning, g_logChannelDefault, kFunction, "carry snapshot with %u objects dropped", count);
            return;
        }
        m_startDistance = startDistance;
        // Objects unknown to this machine are left out below, so the new list can be shorter than
        // count.
        m_objects.clear();
        for (uint32_t i = 0; i < count; ++i)
        {
            // The list keeps the records read before the cut.
            if (stream.IsEndOfStream())
            {
                KyLog(kLogWarning, g_logChannelDefault, kFunction, "carry snapshot cut short");
                return;
            }
            KyEntity* object = CarryFromNetworkId(stream.ReadU32());
            const uint32_t carrierId = stream.ReadU32();
            const uint32_t healthBits = stream.ReadU32();
            float health = 0.0f;
            std::memcpy(&health, &healthBits, sizeof(health));
            if (object != nullptr)
            {
                m_objects.push_back({object->GetHandle(), 0});
                // Here players do not collect objects from the ground, so a listed object is
                // hidden and its pick-up switched off with each full snapshot. The pick-up request
                // further down still attaches it to its carrier.
                if (m_spawnOnAllPlayers != 0)
                {
                    if (KyCarryObjectComponent* carry = object->GetComponent<KyCarryObjectComponent>())
                        carry->SetPickupEnabled(false);
                    object->SetVisible(false);
                }
            }
            // Two cases give a null carrier: id 0 means that nobody carries the object, another id
            // that the carrier cannot be found here. The branches below treat them differently.
            KyEntity* carrier = carrierId != 0 ? CarryFromNetworkId(carrierId) : nullptr;
            // During the defend grace a named carrier counts as none, and the object goes to the
            // "not carried" branch. Otherwise an old snapshot would put a delivered object back on
            // the player.
            if (carrierId != 0 && m_defendGrace <= 0.0f)
            {
                if (carrier == nullptr)
                {
                    // Somebody carries it, but not anyone known here, so the holder stays
                    // unchanged and a later snapshot can settle it.
                    SyncObjectHealth(object, health);
                    continue;
                }
                if (object == nullptr)
                    continue;
                KyEntity* holder = GetHolder(object);
                if (holder != carrier)
                {
                    // The old holder has to let go before the new carrier can pick up. Pick-up is
                    // blocked for this drop so that the object is not collected again on the spot.
                    if (holder != nullptr)
                        DropObjectAt(object, holder->GetPosition().x, holder->GetPosition().y, true, m_hideOnDrop != 0);
                    // If the local player delivered a moment ago, the snapshot may predate that.
                    // With a grace of 1 s, a delivery 0.3 s ago suppresses the pick-up and one 1.5
                    // s ago does not.
                    if (!(IsControlledHere(carrier) && m_timeSinceLocalDelivery <= grace))
                    {
                        KyEntityMessage pickUp(kMsgRequestPickUp);
                        pickUp.SetArgument(carrier->GetHandle());
                        CarrySend(object->GetHandle(), pickUp);
                    }
                }
                // Control of the object should lie with the machine that controls its carrier, so
                // it is requested when the two differ.
                if (IsControlledHere(carrier) && !IsControlledHere(object))
                    RequestObjectAuthority(object->GetHandle());
                SyncObjectHealth(object, health);
            }
            else if (object != nullptr)
            {
                KyEntity* holder = GetHolder(object);
                // The reverse case: the host sees no carrier, but a local pick-up within the grace
                // time may not have reached it yet, so the player keeps the object.
                if (holder != nullptr && !(IsControlledHere(holder) && m_timeSinceLocalPickUp <= grace))
                {
                    KyEntity* target = m_target.Get();
                    // With the host defending, the object belongs at the target and is dropped
                    // there without a pick-up block. If the target is not known here yet, neither
                    // branch runs and the holder keeps it.
                    if (hostState == kStateDefend && target != nullptr)
                        DropObjectAt(object, target->GetPosition().x, target->GetPosition().y, false,
                                     m_hideOnDropAtTarget != 0);
                    else if (hostState != kStateDefend)
                        DropObjectAt(object, holder->GetPosition().x, holder->GetPosition().y, true,
                                     m_hideOnDrop != 0);
                }
                SyncObjectHealth(object, health);
            }
        }
        if (stream.IsEndOfStream())
        {
            KyLog(kLogWarning, g_logChannelDefault, kFunction, "carry snapshot cut short");
            return;
        }
        KyEntity* target = CarryFromNetworkId(stream.ReadU32());
        // The target is adopted once; later snapshots do not replace it. Registering gives the box
        // for IsTargetOnScreen and makes the receiver hear who enters the target's trigger.
        if (m_target.IsNull() && target != nullptr)
        {
            m_target = target->GetHandle();
            m_targetLanded = 0;
            CarryRegisterWithEntity(target, m_targetBox.left, m_targetBox.top, m_targetBox.right,
                                    m_targetBox.bottom, m_receiver);
            KyResetCompassMessageDefs::Send(kCompassList, 0);
            KyUpdateCompassMessage::ShowFullScreenCompass();
        }
        const uint32_t participants = stream.ReadU8();
        if (participants > kMaxParticipants)
        {
            KyLog(kLogWarning, g_logChannelDefault, kFunction, "carry snapshot with %u participants dropped",
                  participants);
            return;
        }
        // Decided before the loop, because the list is no longer empty after the first push. The
        // ids are read in either case to keep the stream in step.
        const bool fill = m_participants.empty();
        for (uint32_t i = 0; i < participants; ++i)
        {
            const uint32_t id = stream.ReadU32();
            // Unlike objects, participants are stored without a living entity, so a player who has
            // not appeared here yet still counts in the HUD's total.
            if (fill && id != 0 && id <= uint32_t(INT32_MAX))
                m_participants.push_back(KyEntityHandle::FromNetworkId(int32_t(id)));
        }
    }
    // Runs for short snapshots too, and after the objects were adjusted. "None" and "destroyed"
    // from the host fall to the default and leave the local state alone.
    switch (hostState)
    {
    case kStateFree:
        // Stays carried if the local pick-up is still within the grace time; otherwise the host's
        // "free" wins, even over a local defend state. The dropped flag is taken over just with
        // that change.
        if (!(m_state == kStateFree || (m_state == kStateCarried && m_timeSinceLocalPickUp <= grace)))
        {
            m_state = kStateFree;
            m_droppedOnce = (header & kCarrySnapDroppedOnce) != 0 ? 1 : 0;
        }
        break;
    case kStateCarried:
        // Keeps a defend state that this machine entered early, for as long as its grace lasts.
        if (!(m_state == kStateCarried || (m_state == kStateDefend && m_defendGrace > 0.0f)))
        {
            KyResetCompassMessageDefs::Send(kCompassList, 0);
            KyUpdateCompassMessage::ShowFullScreenCompass();
            m_state = kStateCarried;
        }
        break;
    case kStateDefend:
        // The check makes EnterDefendMode run on the change and not again with each snapshot.
        if (m_state != kStateDefend)
            EnterDefendMode();
        break;
    default:
        break;
    }
}

// --- HUD, compass and tracking -------------------------------------------------------

void KyCarryObjectGameObjectiveInstance::FillDisplayData(KyGameObjectiveDataTypes::KyObjectiveDisplayData& display)
{
    KyScopedLock lock(m_lock);
    display.displayStyle = m_hudStyle;
    // A key without text leaves the label as it was.
    const auto label = [&](const KyStringFixed<64>& key) {
        const KyStringFixed<64> text = KyGameObjectiveUtils::FormatCountLabel(key.CStr(), 0);
        if (!(text == key))
            display.label = text;
    };
    const bool succeeded = m_result == kResultSucceeded;
    if (m_state == kStateDefend)
    {
        label(m_defendLabel);
        // Capped at 0.95 so that the bar is full on success alone: 9.9 of 10 seconds would be 0.99
        // and is shown as 0.95. Without a defend time the division is skipped.
        display.progress = succeeded ? 1.0f
                                     : (m_defendTime > 0.0f ? CarryClamp(m_defendProgress / m_defendTime, 0.0f, 0.95f)
                                                            : 0.0f);
        display.value = m_remainingTime;
        display.ratio = m_defendTime > 0.0f ? CarryClamp(m_remainingTime / m_defendTime, 0.0f, 1.0f) : 0.0f;
        display.hasValue = m_defendTime > 0.0f ? 1 : 0;
        return;
    }
    label(m_carryLabel);
    const float ratio = m_time > 0.0f ? CarryClamp(m_remainingTime / m_time, 0.0f, 1.0f) : 0.0f;
    if (m_spawnOnAllPlayers != 0)
    {
        // With four participants, one object removed and two delivered, the bar stands at 3 / 4 =
        // 0.75.
        const float done = float(m_removedCount + m_deliveredCount);
        display.progress = succeeded ? 1.0f
                                     : (m_participants.empty()
                                            ? 0.0f
                                            : CarryClamp(done / float(m_participants.size()), 0.0f, 1.0f));
        display.valueFlag = 0;
        display.value = m_remainingTime;
        display.ratio = ratio;
        display.hasValue = 1;
        return;
    }
    if (m_objects.size() == 1)
    {
        KyEntity* object = m_objects.front().handle.Get();
        if ((m_flags & kFlagHasHealth) != 0)
        {
            const KyHealthComponent* health = object != nullptr ? object->GetComponent<KyHealthComponent>() : nullptr;
            // A missing health component or a maximum of zero gives 0 instead of a division by
            // zero.
            const float share = health != nullptr && health->GetMaxHealth() != 0.0f
                                    ? CarryClamp(health->GetHealth() / health->GetMaxHealth(), 0.0f, 0.95f)
                                    : 0.0f;
            display.progress = succeeded ? 1.0f : share;
        }
        else
        {
            display.progress = succeeded ? 1.0f : 0.0f;
            KyEntity* target = m_target.Get();
            // Progress by distance counts just while the object is carried; lying on the ground it
            // shows 0, even close to the target.
            if (!succeeded && IsCarried(object) && target != nullptr)
            {
                const Math::KyVector3& a = object->GetWorldPosition();
                const Math::KyVector3& b = target->GetWorldPosition();
                const KyLevelRange* range = KyLevelUtils::GetLevelRange();
                float d = 0.0f;
                if (range != nullptr)
                {
                    // The horizontal part takes the level's left and right borders into account,
                    // the vertical part is a plain difference. Without a level range d stays 0,
                    // and the bar shows 0.95.
                    const float dx = KyMathUtils::WrappedDistance(a.x, b.x, range->m_left, range->m_right);
                    d = std::sqrt(dx * dx + (a.y - b.y) * (a.y - b.y));
                }
                // Starting 40 away with 10 left gives q = 0.25 and a progress of 0.75. The lower
                // limit of 0.05 holds the bar at 0.95 before success, the upper one stops it at 0
                // when the carrier moves farther away than the start. 100 stands in for an unknown
                // start distance.
                const float q = d / (m_startDistance > 0.0f ? m_startDistance : 100.0f);
                display.progress = 1.0f - CarryClamp(q, 0.05f, 1.0f);
            }
        }
        display.value = m_remainingTime;
        display.ratio = ratio;
        display.hasValue = m_time > 0.0f ? 1 : 0;
        return;
    }
    // Reached with no object or with several. Without the health flag the caller's progress and
    // value stay untouched; style and label are already set.
    if ((m_flags & kFlagHasHealth) != 0)
    {
        display.progress = succeeded ? 1.0f : 0.0f;
        display.value = m_remainingTime;
        display.ratio = ratio;
        display.hasValue = m_time > 0.0f ? 1 : 0;
    }
}

bool KyCarryObjectGameObjectiveInstance::GetCompassTarget(float (&position)[3], uint32_t& paletteHandle)
{
    KyEntity* target = m_target.Get();
    if (target == nullptr)
        return false;
    KyScopedLock lock(m_lock);
    const Math::KyVector3& p = target->GetWorldPosition();
    position[0] = p.x;
    position[1] = p.y;
    paletteHandle = m_targetPalette[0];
    return true;
}

bool KyCarryObjectGameObjectiveInstance::IsTargetOnScreen()
{
    KyScopedLock lock(m_lock);
    KyEntity* entity = nullptr;
    const Box* box = nullptr;
    // Before the pick-up the place to look at is the object, afterwards the target. In other
    // states entity stays null and the answer is false.
    if (m_state == kStateFree && !m_objects.empty())
    {
        entity = m_objects.front().handle.Get();
        box = &m_objectBox;
    }
    else if (m_state == kStateCarried || m_state == kStateDefend)
    {
        entity = m_target.Get();
        box = &m_targetBox;
    }
    float cx = 0.0f, cy = 0.0f, minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    if (entity == nullptr || !KyObjectiveServices::Get().getActiveCameraView(cx, cy, minX, maxX, minY, maxY))
        return false;
    const Math::KyVector3& p = entity->GetWorldPosition();
    // The whole box has to lie inside the view; touching the edge still counts. At x = 5 with a
    // right side of 1 the box ends at 6, so a view ending at 5.5 gives false.
    return p.x + box->left >= minX && p.x + box->right <= maxX && p.y + box->top >= minY && p.y + box->bottom <= maxY;
}

void KyCarryObjectGameObjectiveInstance::GetTrackedEntities(std::vector<uint32_t>& networkIds)
{
    KyScopedLock lock(m_lock);
    networkIds.clear();
    networkIds.reserve(2 + m_objects.size() + 1);
    AppendArenaWalls(networkIds);
    // The ids come from the handles without looking up the entities, so an object that no longer
    // exists is still listed while its record remains.
    for (const ObjectRecord& record : m_objects)
        networkIds.push_back(uint32_t(record.handle.GetNetworkId()));
    if (!m_target.IsNull())
        networkIds.push_back(uint32_t(m_target.GetNetworkId()));
}

void KyCarryObjectGameObjectiveInstance::UpdateCompass()
{
    KyScopedLock lock(m_lock);
    // If nothing is chosen below, the broadcast still goes out with shown = false, which takes the
    // arrow away once the objective is decided or the object destroyed.
    KyEntity* pointed = nullptr;
    bool shown = false;
    const auto pointAtTarget = [&]() {
        if (KyEntity* target = m_target.Get())
        {
            pointed = target;
            // The arrow can stay hidden until the landing is recorded, so that it does not follow
            // something still falling.
            shown = m_compassWaitForLanding == 0 || m_targetLanded != 0;
        }
    };
    if (m_result == kResultActive && m_state != kStateDestroyed)
    {
        if (m_state == kStateCarried || m_state == kStateDefend)
            pointAtTarget();
        else if (m_objects.size() == 1 && m_objects.front().handle.Get() != nullptr)
        {
            KyEntity* object = m_objects.front().handle.Get();
            if (!IsCarried(object))
            {
                pointed = object;
                shown = m_compassWaitForLanding == 0 || m_objects.front().landed != 0;
            }
            else
            {
                // This pass does more than draw: it also notices a pick-up. An object found
                // carried while the state is still free goes through TakePickUp before the arrow
                // turns to the target.
                if (m_state == kStateFree)
                    TakePickUp();
                pointAtTarget();
            }
        }
    }
    int32_t mode = 0;
    // Setting 1 gives mode 1 throughout; setting 3 gives mode 3 while carried and 1 otherwise;
    // other settings give 0.
    if (m_carryCompassMode == 1)
        mode = 1;
    else if (m_carryCompassMode == 3)
        mode = m_state == kStateCarried ? 3 : 1;
    const Math::KyVector3 position = pointed != nullptr ? pointed->GetWorldPosition() : Math::KyVector3(0, 0, 0);
    const uint32_t palette[2] = {m_targetPalette[0], m_targetPalette[1]};
    const uint32_t none[2] = {0, 0};
    const void* reference = pointed != nullptr ? static_cast<const void*>(pointed) : nullptr;
    // Sent with each call, not just on changes. The palette belongs to the target, so an arrow at
    // the object gets zeros instead.
    KyUpdateCompassMessage::Broadcast(kCompassList, 0, reference, shown, false, mode, m_borderAdjustment != 0, position,
                                      KyBounds2D(), Math::KyVector3(0, 0, 0), pointed == m_target.Get() ? palette : none,
                                      -1, &m_compassOverride);
    // The objective uses entry 0 alone; entries 1 to 3 are cleared so that no arrow set there
    // earlier remains.
    CarryHideArrows(1, m_borderAdjustment != 0);
}

void KyCarryObjectGameObjectiveInstance::ResetCompass()
{
    // Starts at 0, unlike the update, so the objective's own arrow goes as well.
    CarryHideArrows(0, m_borderAdjustment != 0);
    KyUpdateCompassMessage::HideFullScreenCompass();
}
