/*
 * Adds stuns, replicated bounces and a ground target to the fly bot's brain. A hit or a deflected
 * shot becomes a message to the bot's own entity; if the body grants the stun, the brain marks the
 * bot stunned and sets an event bit. SendNetworkEvents writes the pending event as bytes, and on
 * the receiving peer ReceiveNetworkEvents gathers events into a KeyEventBatch and applies them
 * after the replay. Authority checks keep received events from being sent out again. Event bits
 * survive the base Tick and are cleared right after it.
 */
#include "game/actors/robots/KyKeyBotAiComponent.h"

#include <bit>
#include <cmath>
#include <mutex>
#include <new>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/actors/robots/KyFlyBotStates_local.h"
#include "game/actors/robots/KyKeyBotStateMachineComponent.h"
#include "game/online/KyPlayerCharacterQueries.h"

KY_DEFINE_TYPE_RECORD(KyKeyBotAiComponent, KyFlyBotAiComponent::GetStaticType())

namespace
{
namespace KeyBotAiMsg
{
constexpr uint32_t SetAllowedToAttack = KyHash::Compute("SetAllowedToAttack");
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t InformHurt = KyHash::Compute("Damage.InformHurt");
constexpr uint32_t InformDeflectProjectile = KyHash::Compute("InformDeflectProjectile");
constexpr uint32_t RemoteRequestBounce = KyHash::Compute("RemoteRequestBounce");
constexpr uint32_t OverrideTarget = KyHash::Compute("OverrideTargetGroundXPosition");
constexpr uint32_t CollectObjectiveRelated = KyHash::Compute("CollectObjectiveRelatedEnemies");
// The hashed text is the link to the body's handler, which hashes the same spelling. Changing it
// in one place would leave the request unanswered.
constexpr uint32_t RequestRicochetStun = KyHash::Compute("RequestRichochetStun");
constexpr uint32_t IsRicochetStunned = KyHash::Compute("IsRicochetStunned");
constexpr uint32_t ApplyBounce = KyHash::Compute("Keybot.ApplyBounce");
}  // namespace KeyBotAiMsg

// Knock vectors and damage from a peer: finite and within reason.
bool KeyBotSaneValue(float value) { return std::isfinite(value) && std::fabs(value) < 1e4f; }

float KeyBotReadFloat(const uint8_t* data)
{
    // Bytes are joined lowest first whatever the host's byte order, matching KeyBotPutFloat. The
    // value 1.0, bits 0x3F800000, travels as 00 00 80 3F.
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= uint32_t(data[i]) << (8 * i);
    return std::bit_cast<float>(bits);
}

void KeyBotPutFloat(uint8_t* data, float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        data[i] = static_cast<uint8_t>(bits >> (8 * i));
}

void ApplyKeyBotEvent(void* context, const uint8_t* data, size_t size)
{
    // The context must be the KeyEventBatch handed to Replay in ReceiveNetworkEvents; the cast has
    // no check.
    static_cast<KyKeyBotAiComponent::KeyEventBatch*>(context)->Read(data, size);
}
}  // namespace

KyKeyBotAiComponent::KyKeyBotAiComponent()
{
    // The key bot's snapshot carries y in full floats and no circling.
    m_floatY = true;
    m_circlingWire = false;
    m_entranceFlag = 0x200;
    m_refreshOnBothAxes = true;
}

KyKeyBotAiComponent::~KyKeyBotAiComponent() = default;

KyComponentBase* KyKeyBotAiComponent::Create() { return new (std::nothrow) KyKeyBotAiComponent(); }

KyComponentBase* KyKeyBotAiComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

KyKeyBotStateMachineComponent* KyKeyBotAiComponent::GetKeyBotMachine() const
{
    // Looked up on each call and not cached, so the result is null once the owner is gone or has
    // no such component.
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    return entity != nullptr ? entity->GetComponent<KyKeyBotStateMachineComponent>() : nullptr;
}

void KyKeyBotAiComponent::PostInitialize()
{
    // The base goes first so that the values below have the last word.
    KyFlyBotAiComponent::PostInitialize();
    // The key bot has none of the fly bot's shots, range limit, flip range,
    // adaptive height or kept facing.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_noShoot = true;
    m_rangeLimit = -1.0f;
    m_flipRange = false;
    m_inaccessibleAdaptiveY = false;
    m_retreatKeepsFacing = false;
}

void KyKeyBotAiComponent::SubscribeObjective(bool on)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // Asking for the current setting again does nothing, so repeated spawn messages don't
    // subscribe twice. Without an entity manager the flag stays as it was, and a later call can
    // still succeed.
    if (entities == nullptr || m_owner.IsNull() || on == m_objectiveSubscribed)
        return;
    if (on)
        entities->SubscribeToMsg(m_owner, KeyBotAiMsg::CollectObjectiveRelated);
    else
        entities->UnSubscribeToMsg(m_owner, KeyBotAiMsg::CollectObjectiveRelated);
    m_objectiveSubscribed = on;
}

void KyKeyBotAiComponent::RemoveEntity()
{
    // Done before the base removal, while m_owner still names the entity; SubscribeObjective gives
    // up on a null owner and would leave the subscription behind.
    SubscribeObjective(false);
    KyFlyBotAiComponent::RemoveEntity();
}

// --- messages ------------------------------------------------------------------------

int32_t KyKeyBotAiComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    const bool local = entity != nullptr && entity->GetAuthorityState() != kEntityAuthorityRemote;
    if (id == KeyBotAiMsg::SetAllowedToAttack)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_allowedToAttack = message.GetArgument<bool>();
        return kMsgResultHandled;
    }
    if (id == KeyBotAiMsg::SetSpawnInfo)
    {
        // The base sees the message first, and m_objectiveRelated is read only afterwards, so a
        // value set by this very message counts.
        KyFlyBotAiComponent::HandleMessage(message);
        if (m_objectiveRelated)
            SubscribeObjective(true);
        return kMsgResultHandled;
    }
    if (id == KeyBotAiMsg::InformHurt)
    {
        const auto* info = message.GetPointerArgument<KyDamageMessage::tApplyDamageInfo>();
        // A stun needs damage that was really applied and a direction to fly in; a zero vector
        // gives none. Peers without authority skip this and get the stun through the ricochet
        // event, so one hit isn't counted twice.
        if (info != nullptr && local && (message.GetResult<uint32_t>() & KyDamageMessage::kInformHurtApplied) != 0 &&
            (info->direction.x != 0.0f || info->direction.y != 0.0f))
            RequestRicochetStun(info->direction, info->damage);
        return kMsgResultHandled;
    }
    if (id == KeyBotAiMsg::InformDeflectProjectile)
    {
        // Here the direction comes by value in the argument and the amount in the result, unlike
        // the hurt message, which points to a whole damage record.
        if (local)
            RequestRicochetStun(message.GetArgument<Math::KyVector2>(), message.GetResult<float>());
        return kMsgResultHandled;
    }
    if (id == KeyBotAiMsg::RemoteRequestBounce)
    {
        if (const auto* velocity = message.GetPointerArgument<Math::KyVector2>())
        {
            // The body sends this from RequestBounce and sets its own velocity itself, so the
            // brain just records the bounce for the network.
            m_keyEvents |= 0x2;
            m_eventVector = *velocity;
            m_eventAmount = 0.0f;
        }
        return kMsgResultHandled;
    }
    if (id == KeyBotAiMsg::OverrideTarget)
    {
        // The argument carries the x offset and the result slot the y offset.
        OverrideTargetGroundXPosition(message.GetArgument<float>(), message.GetResult<float>());
        return kMsgResultHandled;
    }
    if (id == KeyBotAiMsg::CollectObjectiveRelated)
    {
        auto* list = message.GetArgument<std::vector<KyEntityHandle>*>();
        if (!m_objectiveRelated || list == nullptr)
            return kMsgResultNotHandled;
        // The list belongs to the sender. This bot adds itself and leaves the entries already
        // there alone.
        list->push_back(m_owner);
        return kMsgResultHandled;
    }
    return KyFlyBotAiComponent::HandleMessage(message);
}

void KyKeyBotAiComponent::RequestRicochetStun(const Math::KyVector2& direction, float amount)
{
    if (!m_owner.IsValid())
        return;
    KyEntityMessage stun(KeyBotAiMsg::RequestRicochetStun);
    // The message carries the address of the caller's vector, so the body has to copy what it
    // wants to keep while handling it.
    stun.SetArgument<const Math::KyVector2*>(&direction);
    stun.SetResult(amount);
    // The body refuses when it is dead or exploding or the values aren't finite. A refusal leaves
    // no mark and sends no event.
    if (SendMsgToEntity(stun) != kMsgResultHandled)
        return;
    m_ricochetStunned = true;
    const KyEntity* entity = m_owner.Get();
    // On a remote peer the stun came from an event, so it is marked there but not queued again.
    if (entity != nullptr && entity->GetAuthorityState() != kEntityAuthorityRemote)
    {
        m_keyEvents |= 0x1;
        m_eventVector = direction;
        m_eventAmount = amount;
    }
}

void KyKeyBotAiComponent::OverrideTargetGroundXPosition(float xOffset, float yOffset)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    Math::KyVector2 sum;
    int32_t found = 0;
    for (int32_t i = 0; i < players.count; ++i)
    {
        const KyEntity* p = players.handles[i].IsValid() ? players.handles[i].Get() : nullptr;
        if (p == nullptr)
            continue;
        sum = Math::KyVector2(sum.x + p->GetPosition().x, sum.y + p->GetPosition().y);
        ++found;
    }
    // Only handles that resolve to an entity are averaged. Players at x 10 and 20 with an offset
    // of 5 give a target x of 20. With no players the mean is (0, 0), so the offsets are measured
    // from the origin.
    const Math::KyVector2 mean = found > 0 ? Math::KyVector2(sum.x / float(found), sum.y / float(found))
                                           : Math::KyVector2();
    const float x = mean.x + xOffset;
    // The ray is cast at the shifted x, not at the mean, so the height fits the ground where the
    // bot will aim.
    float y = KyGameCollisionUtil::CastVerticalRayFromTop(x);
    if (y == KyGameCollisionUtil::kNoHeight)
        y = mean.y;
    m_mode = kModePoint;
    m_point = Math::KyVector2(x, y + yOffset);
}

// --- ticking ---------------------------------------------------------------------------

void KyKeyBotAiComponent::Tick(float dt)
{
    const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (entity == nullptr)
        return;
    // The body decides when a stun ends. The authority peer asks before the base Tick, so the base
    // already runs with the current answer.
    if (m_ricochetStunned && entity->GetAuthorityState() != kEntityAuthorityRemote)
    {
        KyEntityMessage stunned(KeyBotAiMsg::IsRicochetStunned);
        if (SendMsgToEntity(stunned) != kMsgResultHandled)
            m_ricochetStunned = false;
    }
    KyFlyBotAiComponent::Tick(dt);
    // Bits raised by messages between ticks are still set while the base Tick runs; clearing them
    // earlier would lose those events.
    m_keyEvents = 0;
}

// --- network events ------------------------------------------------------------------

void KyKeyBotAiComponent::SendNetworkEvents()
{
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (channel == nullptr)
        return;
    SendFlipAndCameraEvents();
    if ((m_keyEvents & 0x1) != 0)
    {
        // One kind byte and three four-byte floats make 13 bytes. Read relies on this layout and
        // its size, so both must change together.
        uint8_t body[13] = {kEventRicochet};
        KeyBotPutFloat(body + 1, m_eventVector.x);
        KeyBotPutFloat(body + 5, m_eventVector.y);
        KeyBotPutFloat(body + 9, m_eventAmount);
        KyStateMachineUtils::SendNetUpdate(*this, body, sizeof(body));
    }
    else if ((m_keyEvents & 0x2) != 0)
    {
        uint8_t body[9] = {kEventBounce};
        KeyBotPutFloat(body + 1, m_eventVector.x);
        KeyBotPutFloat(body + 5, m_eventVector.y);
        KyStateMachineUtils::SendNetUpdate(*this, body, sizeof(body));
    }
    // The fuse as the fly bot's, under the key bot's own kinds.
    SendFuseEvents(kEventKeyFuseLit, kEventKeyDetonation);
    // The same mark that ReceiveNetworkEvents passes to Replay, so it stays current on a peer that
    // sends.
    m_lastEventFrame = channel->GetPlaybackFrame();
}

void KyKeyBotAiComponent::KeyEventBatch::Read(const uint8_t* data, size_t size)
{
    if (data == nullptr || size == 0)
        return;
    if (data[0] == kEventRicochet)
    {
        // The size is checked before the floats are read, so a short event is dropped and never
        // read past its end. A later event of the same kind in the batch replaces the earlier one.
        if (size < 13)
            return;
        const Math::KyVector2 v(KeyBotReadFloat(data + 1), KeyBotReadFloat(data + 5));
        const float a = KeyBotReadFloat(data + 9);
        // One bad number rejects the whole event; a knock is not applied with half its values.
        if (KeyBotSaneValue(v.x) && KeyBotSaneValue(v.y) && KeyBotSaneValue(a))
        {
            ricochet = true;
            direction = v;
            amount = a;
        }
    }
    else if (data[0] == kEventBounce)
    {
        if (size < 9)
            return;
        const Math::KyVector2 v(KeyBotReadFloat(data + 1), KeyBotReadFloat(data + 5));
        if (KeyBotSaneValue(v.x) && KeyBotSaneValue(v.y))
        {
            bounce = true;
            velocity = v;
        }
    }
    else if (data[0] == kEventFlip || data[0] == kEventOnCamera || data[0] == kEventOffCamera)
        flight.Read(data, size);
    else if (data[0] == kEventKeyFuseLit)
        flight.fuseLit = true;
    else if (data[0] == kEventKeyDetonation)
        flight.detonation = true;
}

void KyKeyBotAiComponent::ApplyKeyEvents(const KeyEventBatch& batch)
{
    // The fuse events were already turned into the fly bot's own flags by Read, because their kind
    // numbers differ from the ones the fly bot uses. ApplyEvents therefore handles them as usual.
    ApplyEvents(batch.flight);
    if (batch.ricochet)
        RequestRicochetStun(batch.direction, batch.amount);
    if (batch.bounce)
    {
        Math::KyVector2 velocity = batch.velocity;
        // Asks the body for ApplyBounce, which sets the velocity directly and sends no bounce
        // request back, so the event doesn't echo.
        KyEntityMessage bounce(KeyBotAiMsg::ApplyBounce);
        bounce.SetArgument<const Math::KyVector2*>(&velocity);
        SendMsgToEntity(bounce);
    }
}

void KyKeyBotAiComponent::ReceiveNetworkEvents()
{
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (channel == nullptr)
        return;
    KeyEventBatch batch;
    // Replay fills the batch through the callback and nothing acts on the bot until it returns.
    // The low byte of the serial is passed along with the owner to pick out this component's
    // events.
    m_lastEventFrame = KyComponentNetEvents::Replay(*channel, m_owner, uint8_t(GetSerial() & 0xFF), m_lastEventFrame,
                                                    &ApplyKeyBotEvent, &batch);
    ApplyKeyEvents(batch);
}
