/*
 * Runs an arena wall that travels between a rest x and a crush x, narrows the area left to
 * players, and can open like a gate or snap its mouth. A stack of named states does the moving:
 * Tick updates it and then replays network events, while the post-tick message drives the clip,
 * the sounds and the compass marker. PostInitialize has to fill the stack and subscribe before
 * messages can reach a state. The machine with authority sends new targets as an event, and
 * snapshots carry position, targets and state; receivers check that every float is finite before
 * storing anything.
 */
#include "game/actors/KyArenaWallStateMachineComponent.h"

#include <tinyxml2.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "engine/anim/KyInputStream.h"
#include "engine/anim/KyMemoryInputStream.h"
#include "engine/core/KyAABB.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyNetEventStream_local.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyCompassMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/media/KyAudioUtils.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyArenaWallStates_local.h"
#include "game/online/KyDamageHits.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerPushWallComponent.h"
#include "game/online/KySoundMessage.h"
#include "game/components/KyGraphicComponent.h"
#include "game/online/KyLevelRange.h"
#include "game/components/KyLevelQueries.h"
#include "game/components/KyStateStack_local.h"
#include "game/camera/KyCameraMessages.h"

KY_DEFINE_TYPE_RECORD(KyArenaWallStateMachineComponent, KyComponentBase::GetStaticType())

namespace ArenaWall
{
constexpr uint32_t kMsgQueryPushWalls = KyHash::Compute("QueryPushWalls");
constexpr uint32_t kWallMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMsgGetTargetX = KyHash::Compute("KyArenaWallStateMachineComponent.GetTargetX");
constexpr uint32_t kMsgOpen = KyHash::Compute("OpenArenaWall");
constexpr uint32_t kMsgPickupAcquired = KyHash::Compute("CheckpointPickupAcquired");
constexpr uint32_t kMsgTriggerConfirmation = KyHash::Compute("SendInitialTriggerConfirmation");
constexpr uint32_t kMsgEntityTrigger = KyHash::Compute("SendEntityTrigger");
constexpr uint32_t kMsgReInitialize = KyHash::Compute("ReInitializeForMovement");
constexpr uint32_t kMsgOnHitEnemy = KyHash::Compute("OnHitEnemy");
constexpr uint32_t kMsgTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kMsgEnoughObjectives = KyHash::Compute("CompletedEnoughObjectivesToExtract");
constexpr uint32_t kMsgObjectiveActive = KyHash::Compute("IsObjectiveCurrentlyActive");
constexpr uint32_t kMsgObjectivesCompleted = KyHash::Compute("QueryNumObjectivesCompleted");
// Broadcasts the component subscribes to itself. HandleMessage answers further ids, such as the
// open and trigger messages, which this list does not cover.
constexpr uint32_t kSubscriptions[] = {kMsgQueryPushWalls, kMsgPickupAcquired, kWallMsgPostTick, kMsgTriggerConfirmation,
                                       kMsgEntityTrigger};
// Snapshot and event codes.
constexpr uint8_t kCodeCreation = 1;
// Codes 2 to 5 must stay consecutive and in this order: FromSnapshot tests them as a range and
// uses code minus kCodeOther as a table index, so 4 gives entry 2, the move to crush.
constexpr uint8_t kCodeOther = 2;
constexpr uint8_t kCodeMove = 3;
constexpr uint8_t kCodeMoveToCrush = 4;
constexpr uint8_t kCodeReturnFromCrush = 5;
constexpr uint8_t kCodeOpened = 6;
// First byte of a network event, not of a snapshot, so its numbering is separate from the codes
// above.
constexpr uint8_t kEventReInitialize = 0;
// A frame of the "guy" child clip, not of the wall's own clip; PostTick plays the chomp sound when
// the child stands on it.
constexpr uint16_t kChompFrame = 29;
constexpr float kBasicShotDeflect = 200.0f;

KyMovieClipObject* Clip(KyEntity* entity)
{
    KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    return graphic != nullptr ? graphic->GetClip() : nullptr;
}

void PlayOnWall(const KyEntityHandle& wall, const KyStringFixed<64>& sound)
{
    if (sound.IsEmpty())
        return;
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, wall, wall, sound.CStr(), true, false, true);
}

// The bit pattern goes out unchanged, NaN and infinity included, which is why the readers test
// what they get with isfinite.
void WriteFloat(KyOutputStream& stream, float value) { stream.WriteU32(std::bit_cast<uint32_t>(value)); }
// Four bytes as a float; false, value unchanged, when the stream ends first.
bool ReadFloat(KyInputStream& stream, float& value)
{
    uint32_t bits = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        if (stream.IsEndOfStream())
            return false;
        // The low byte comes first: 00 00 80 3F gives 0x3F800000, which is 1.0. The byte is
        // widened to unsigned before the shift so that a high byte of 0x80 or more does not shift
        // into a sign bit.
        bits |= uint32_t(stream.ReadU8()) << shift;
    }
    value = std::bit_cast<float>(bits);
    return true;
}
}  // namespace ArenaWall

using namespace ArenaWall;

KyArenaWallStateMachineComponent::KyArenaWallStateMachineComponent(int32_t priority)
    : KyComponentBase(priority), m_states(std::make_unique<KyStateStack>())
{
}

// The states were made with a pointer to this component, so the stack is shut down here, while the
// other members still exist.
KyArenaWallStateMachineComponent::~KyArenaWallStateMachineComponent() { m_states->Shutdown(); }

KyComponentBase* KyArenaWallStateMachineComponent::Create() { return new (std::nothrow) KyArenaWallStateMachineComponent(); }

KyComponentBase* KyArenaWallStateMachineComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* base = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (base == nullptr)
        return nullptr;
    auto* copy = static_cast<KyArenaWallStateMachineComponent*>(base);
    const auto* from = static_cast<const KyArenaWallStateMachineComponent*>(source);
    // Only the values that ReadXml can set are copied. Targets, the opened flag, the current state
    // and the network progress start fresh in the clone. A new XML setting needs its own line
    // here, or clones lose it.
    copy->m_spawnSound = from->m_spawnSound;
    copy->m_openWallSound = from->m_openWallSound;
    copy->m_chompSound = from->m_chompSound;
    copy->m_mouthOpenSound = from->m_mouthOpenSound;
    copy->m_speed = from->m_speed;
    copy->m_delay = from->m_delay;
    copy->m_speedTable = from->m_speedTable;
    copy->m_checkpointWallAccel = from->m_checkpointWallAccel;
    copy->m_checkpointWallDecel = from->m_checkpointWallDecel;
    copy->m_leftWall = from->m_leftWall;
    copy->m_isCheckpoint = from->m_isCheckpoint;
    copy->m_useRawDistance = from->m_useRawDistance;
    copy->m_moveCollisionWithEntity = from->m_moveCollisionWithEntity;
    copy->m_isTriggerable = from->m_isTriggerable;
    return copy;
}

bool KyArenaWallStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    KySerialize::FromXMLOptional(element, "spawnsound", m_spawnSound);
    KySerialize::FromXMLOptional(element, "chompsound", m_chompSound);
    KySerialize::FromXMLOptional(element, "mouthopensound", m_mouthOpenSound);
    KySerialize::FromXMLOptional(element, "openwallsound", m_openWallSound);
    KySerialize::FromXMLOptional(element, "speed", m_speed);
    KySerialize::FromXMLOptional(element, "delay", m_delay);
    KySerialize::FromXMLOptional(element, "checkpointwallaccel", m_checkpointWallAccel);
    KySerialize::FromXMLOptional(element, "checkpointwalldecel", m_checkpointWallDecel);
    KySerialize::FromXMLOptional(element, "leftwall", m_leftWall);
    KySerialize::FromXMLOptional(element, "ischeckpoint", m_isCheckpoint);
    KySerialize::FromXMLOptional(element, "istriggerable", m_isTriggerable);
    KySerialize::FromXMLOptional(element, "movecollisionwithentity", m_moveCollisionWithEntity);
    KySerialize::FromXMLOptional(element, "userawdistance", m_useRawDistance);
    if (const tinyxml2::XMLElement* table = element->FirstChildElement("checkpointspeedparams"))
    {
        // Cleared only when the element is present, so reading XML without a table keeps the one
        // already held. The order of the entries matters: GetCheckpointSpeedParams uses the number
        // of completed objectives as the index.
        m_speedTable.clear();
        for (const tinyxml2::XMLElement* entry = table->FirstChildElement("objective"); entry != nullptr;
             entry = entry->NextSiblingElement("objective"))
        {
            CheckpointSpeedParams params;
            KySerialize::FromXMLOptional(entry, "maxspeed", params.maxSpeed);
            KySerialize::FromXMLOptional(entry, "catchupspeed", params.catchUpSpeed);
            KySerialize::FromXMLOptional(entry, "keybotphasespeed", params.keybotPhaseSpeed);
            KySerialize::FromXMLOptional(entry, "keybotphasereturnspeed", params.keybotPhaseReturnSpeed);
            m_speedTable.push_back(params);
        }
    }
    return true;
}

void KyArenaWallStateMachineComponent::Subscribe(bool subscribe)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || GetEntityHandle().IsNull())
        return;
    for (uint32_t id : kSubscriptions)
    {
        if (subscribe)
            entities->SubscribeToMsg(GetEntityHandle(), id);
        else
            entities->UnSubscribeToMsg(GetEntityHandle(), id);
    }
}

void KyArenaWallStateMachineComponent::PostInitialize()
{
    // The states must be on the stack before one can be entered by name. The spawn state is
    // requested before the targets are asked for below, so it cannot count on them at that point.
    for (const ArenaWallStates::NamedState& state : ArenaWallStates::MakeAll(this))
        m_states->AddState(state.name, state.state);
    m_states->ChangeState(kStateSpawn, 0.0f, true);
    Subscribe(true);
    // The objective that spawns the wall answers where it is to stand.
    if (KyEntityMgr::PeekInstance() != nullptr)
    {
        KyArenaWallMessage::SpawnData data;
        // Without an answer m_hasTarget stays false, and a question for the target x is then
        // answered with the entity's present position.
        if (KyArenaWallMessage::QuerySpawnData(data))
        {
            m_restX = data.first;
            m_crushX = data.second;
            m_hasTarget = true;
        }
    }
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    // The wall places itself on every machine; its position is not replicated.
    entity->SetAutoSyncPosition(false);
    if (IsLeftCheckpointWall())
    {
        KyStatModifier deflect;
        deflect.stat = KyHash::Compute("deltabasicshotdeflectchance");
        deflect.SetFloat(kBasicShotDeflect);
        KyStatModifierMessage::Add(GetEntityHandle(), deflect);
    }
}

void KyArenaWallStateMachineComponent::RemoveEntity()
{
    // Unsubscribing and clearing the compass both need the entity, so they come before the base
    // class's removal.
    Subscribe(false);
    ClearCheckpointCompass();
    KyComponentBase::RemoveEntity();
}

KyArenaWallStateMachineComponent::StateBase* KyArenaWallStateMachineComponent::TopState() const
{
    const char* top = m_states->GetTopStateName();
    // The cast holds only while every state added to the stack derives from StateBase. The result
    // is null when the stack has no top state, so callers test it.
    return top != nullptr ? static_cast<StateBase*>(m_states->FindState(top)) : nullptr;
}

const char* KyArenaWallStateMachineComponent::GetStateName() const { return m_states->GetTopStateName(); }

void KyArenaWallStateMachineComponent::ChangeState(const char* name, bool immediate)
{
    m_states->ChangeState(name, 0.0f, immediate);
}

void KyArenaWallStateMachineComponent::GotoState(const char* name)
{
    // Unlike ChangeState, this leaves a state that is already on top alone instead of entering it
    // again.
    if (!m_states->IsTopState(name))
        m_states->ChangeState(name, 0.0f, false);
}

void KyArenaWallStateMachineComponent::Tick(float dt)
{
    // States run before the events are replayed, so a state change that an event asks for comes
    // after this tick's update.
    m_states->Update(dt);
    ReplayEvents();
}

bool KyArenaWallStateMachineComponent::HasCompletedEnoughObjectives()
{
    KyEntityMessage message(kMsgEnoughObjectives);
    // The answer travels back in the argument itself; false stands when no subscriber replaces it.
    message.SetArgument<bool>(false);
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
    return message.GetArgument<bool>();
}

bool KyArenaWallStateMachineComponent::IsObjectiveActive()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return false;
    bool active = false;
    KyEntityMessage message(kMsgObjectiveActive);
    // Here the argument is a pointer to a local, so subscribers must write through it during the
    // send and not keep it.
    message.SetArgument<bool*>(&active);
    entities->SendMsgToSubscribers(message);
    return active;
}

KyArenaWallStateMachineComponent::CheckpointSpeedParams KyArenaWallStateMachineComponent::GetCheckpointSpeedParams() const
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (m_speedTable.empty() || entities == nullptr)
        return CheckpointSpeedParams();
    int32_t completed = -1;
    KyEntityMessage message(kMsgObjectivesCompleted);
    message.SetArgument<int32_t*>(&completed);
    entities->SendMsgToSubscribers(message);
    const int32_t last = int32_t(m_speedTable.size()) - 1;
    // The clamp covers both ends. With three entries, 5 completed objectives use entry 2, and the
    // -1 that remains when nobody answers uses entry 0.
    return m_speedTable[size_t(std::clamp(completed, 0, last))];
}

bool KyArenaWallStateMachineComponent::UpdatePushWallX()
{
    // The centre of the wall's physical volumes, as its collision answers it.
    Math::KyVector2 centre;
    if (GetEntity() == nullptr || !KyCollisionMessage::QueryVolumeShapeCenter(GetEntityHandle(), centre, true))
        return false;
    // The first successful measurement also switches pushing on; until then NarrowArea leaves
    // areas untouched. When the centre cannot be had, the previous push x stays in force.
    m_pushX = centre.x;
    m_pushWallsActive = true;
    return true;
}

bool KyArenaWallStateMachineComponent::GotoFrame(uint16_t frame)
{
    KyMovieClipObject* clip = Clip(GetEntity());
    return clip != nullptr && clip->GotoAndPlay(frame);
}

void KyArenaWallStateMachineComponent::PlaceAt(float x, bool moveBody)
{
    KyEntity* entity = GetEntity();
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    if (entity == nullptr || range == nullptr)
        return;
    // The wrap comes first because the ground ray has to be cast at the x where the wall will
    // really stand. If the ray finds no ground, the wall keeps its present height.
    x = KyMathUtils::WrapRange(x, range);
    float y = KyGameCollisionUtil::CastVerticalRayFromTop(x);
    if (y == KyGameCollisionUtil::kNoHeight)
        y = entity->GetPosition().y;
    if (moveBody)
    {
        // The push x is measured from the collision volumes, so it is refreshed only after the
        // body has been moved. The other branch sets the entity's position alone and leaves the
        // push x as it was.
        entity->Teleport(Math::KyVector2(x, y), false);
        UpdatePushWallX();
    }
    else
        entity->SetPositionXYZ(Math::KyVector3(x, y, 0.0f));
}

void KyArenaWallStateMachineComponent::NarrowArea(Math::KyAABB& area) const
{
    if (m_pushWallsActive)
        KyPlayerPushWallComponent::NarrowAreaAt(area, m_pushX, m_leftWall);
}

void KyArenaWallStateMachineComponent::SendCompass(bool active)
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    const uint32_t palette[2] = {0, 0};
    KyUpdateCompassMessage::Broadcast(2, 0, nullptr, active, false, active ? 2 : 1, false, entity->GetWorldPosition(),
                                      KyBounds2D(), Math::KyVector3(0.0f, 0.0f, 0.0f), palette, 0, nullptr);
}

void KyArenaWallStateMachineComponent::ClearCheckpointCompass()
{
    // Only the right-hand checkpoint wall has a compass marker, so the others have nothing to
    // clear.
    if (!m_isCheckpoint || m_leftWall || GetEntity() == nullptr)
        return;
    // The flag is dropped before the marker is switched off; were it left set, the next PostTick
    // would switch the marker on again.
    m_pickupAcquired.exchange(false);
    SendCompass(false);
}

void KyArenaWallStateMachineComponent::Open()
{
    // The guard matters because an opened wall writes its code into every later snapshot and
    // FromSnapshot calls Open for each one; without it the animation and the sound would start
    // over each time.
    if (m_opened)
        return;
    m_opened = true;
    GotoFrame(2);
    if (GetEntity() != nullptr)
        KyCollisionMessage::SetCollisionEnabled(GetEntityHandle(), GetEntityHandle(), false);
    // Switching off collision alone would not be enough: areas are narrowed from m_pushX without
    // asking the collision, so this flag has to go down too.
    m_pushWallsActive = false;
    if (!m_openWallSound.IsEmpty())
        KyAudioUtils::PlaySoundByName(m_openWallSound.CStr());
    ClearCheckpointCompass();
}

void KyArenaWallStateMachineComponent::ReInitializeForMovement(float restX, float crushX)
{
    // Targets that are not numbers would leave the wall at x NaN for good.
    if (!std::isfinite(restX) || !std::isfinite(crushX))
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyArenaWallStateMachineComponent::ReInitializeForMovement",
              "targets that are not numbers refused");
        return;
    }
    m_restX = restX;
    m_crushX = crushX;
    KyEntity* entity = GetEntity();
    KyGameSessionReplicationManager* replication = KyGameEntityUtils::GetReplicationManager();
    // Only a copy that is not remote sends the event; a remote one would otherwise echo targets
    // back. The record is one code byte and two floats, 9 bytes, which is the least that
    // ApplyEvent accepts.
    if (entity != nullptr && replication != nullptr && entity->GetAuthorityState() != kEntityAuthorityRemote)
    {
        // The peers' copies take the same targets (and pass the delay state first).
        KyMemoryOutputStream stream;
        stream.WriteU8(kEventReInitialize);
        WriteFloat(stream, restX);
        WriteFloat(stream, crushX);
        KyGameEntityUtils::SendEntityNetworkEvent(replication, entity, uint8_t(GetSerial()), stream);
    }
    m_states->ChangeState(kStateMove, 0.0f, false);
}

void KyArenaWallStateMachineComponent::ApplyEvent(void* context, const uint8_t* data, size_t size)
{
    auto* wall = static_cast<KyArenaWallStateMachineComponent*>(context);
    // A record too short for its two floats, or whose targets are not
    // numbers, is skipped whole.
    if (data == nullptr || size < 9 || data[0] != kEventReInitialize)
        return;
    // Reading starts behind the code byte, which leaves at least 8 bytes for the two floats.
    KyMemoryInputStream stream(data + 1, uint32_t(size - 1));
    // Both values are read into locals and checked before either is stored, so a bad record cannot
    // leave one new target beside one old one.
    float rest = 0.0f, crush = 0.0f;
    if (!ReadFloat(stream, rest) || !ReadFloat(stream, crush) || !std::isfinite(rest) || !std::isfinite(crush))
        return;
    wall->m_restX = rest;
    wall->m_crushX = crush;
    wall->m_states->ChangeState(kStateDelay, 0.0f, false);
}

void KyArenaWallStateMachineComponent::ReplayEvents()
{
    KyEntity* entity = GetEntity();
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    // Only remote copies replay: the sending side has already stored the targets and changed state
    // in ReInitializeForMovement.
    if (entity == nullptr || entity->GetAuthorityState() != kEntityAuthorityRemote || channel == nullptr)
        return;
    // At most the shared per-tick share of events; the rest wait for the
    // next tick rather than being dropped.
    m_lastNetworkFrame = KyComponentNetEvents::Replay(*channel, GetEntityHandle(), uint8_t(GetSerial()),
                                                      m_lastNetworkFrame, &ApplyEvent, this);
}

bool KyArenaWallStateMachineComponent::IsMouthAnimating() const
{
    KyMovieClipObject* clip = IsLeftCheckpointWall() ? Clip(GetEntity()) : nullptr;
    // The wall's own clip rests on frame 2 while the mouth moves, and the "guy" child does the
    // animating. With 40 frames in the child, frame 39 still counts as animating and frame 40 does
    // not.
    if (clip == nullptr || clip->GetCurrentFrame() != 2)
        return false;
    KyMovieClipRef guy = clip->GetChildByName("guy");
    return guy.IsValid() && guy.GetCurrentFrame() != guy.GetTotalFrames();
}

void KyArenaWallStateMachineComponent::OpenMouth()
{
    // A mouth already in motion is left to finish, so neither the animation nor the sound
    // restarts.
    if (GetEntity() == nullptr || !IsLeftCheckpointWall() || IsMouthAnimating())
        return;
    GotoFrame(2);
    PlayOnWall(GetEntityHandle(), m_mouthOpenSound);
}

void KyArenaWallStateMachineComponent::PostTick(float dt)
{
    KyMovieClipObject* clip = Clip(GetEntity());
    if (m_opened && clip != nullptr)
    {
        // The gate animation plays once and rests on its last frame.
        KyMovieClipRef gate = clip->GetChildByName("gate");
        if (gate.IsValid() && gate.GetCurrentFrame() == gate.GetTotalFrames())
            gate.Stop();
    }
    StateBase* top = TopState();
    if (IsLeftCheckpointWall() && top != nullptr)
    {
        // The child can stand on the chomp frame for more than one pass, so the flag limits the
        // sound to one per opening; the next open request clears it.
        if (IsMouthAnimating() && !m_chompSoundPlayed && !m_chompSound.IsEmpty() && clip != nullptr)
        {
            KyMovieClipRef guy = clip->GetChildByName("guy");
            if (guy.IsValid() && guy.GetCurrentFrame() == kChompFrame)
            {
                PlayOnWall(GetEntityHandle(), m_chompSound);
                m_chompSoundPlayed = true;
            }
        }
        if (!m_mouthOpenRequest)
        {
            // With no request waiting, the wall returns to its closed frame only after the child
            // has reached its last frame, so the animation is not cut off.
            if (!IsMouthAnimating())
                GotoFrame(1);
        }
        else
        {
            OpenMouth();
            // The request is used up even when OpenMouth declined because the mouth was still
            // moving; it does not wait for the animation to end.
            m_mouthOpenRequest = false;
            m_chompSoundPlayed = false;
        }
    }
    if (top != nullptr)
        top->PostTick(dt);
    // Sent again on each pass while the flag is set, so the marker follows the wall's current
    // position.
    if (m_pickupAcquired.load())
        SendCompass(true);
}

int32_t KyArenaWallStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kMsgQueryPushWalls:
        // The area belongs to the sender and is narrowed in place, so several walls can each cut
        // it in turn.
        if (auto* area = message.GetArgument<Math::KyAABB*>())
            NarrowArea(*area);
        return kMsgResultHandled;
    case kWallMsgPostTick:
        if (message.GetResult<bool>() || GetEntity() == nullptr)
            return kMsgResultNotHandled;
        PostTick(message.GetArgument<float>());
        return kMsgResultHandled;
    case kMsgGetTargetX:
    {
        KyEntity* entity = GetEntity();
        if (!m_hasTarget && entity == nullptr)
            return kMsgResultNotHandled;
        // The answer replaces the message's argument. A wall without a target reports where it
        // stands now, and only one that also lacks an entity leaves the question unhandled.
        message.SetArgument<float>(m_hasTarget ? m_restX : entity->GetPosition().x);
        return kMsgResultHandled;
    }
    case kMsgOpen:
        Open();
        return kMsgResultHandled;
    case kMsgPickupAcquired:
        // Every wall confirms receipt, but only the right-hand checkpoint wall remembers the
        // pickup and shows the marker.
        if (bool* answered = message.GetResult<bool*>())
            *answered = true;
        if (m_isCheckpoint && !m_leftWall)
            m_pickupAcquired.exchange(true);
        return kMsgResultHandled;
    case kMsgTriggerConfirmation:
        m_triggerConfirmationExpected = true;
        return kMsgResultHandled;
    case kMsgEntityTrigger:
        if (StateBase* top = TopState())
            top->OnEntityTrigger();
        return kMsgResultHandled;
    case kMsgReInitialize:
    {
        const auto* data = message.GetArgument<const KyArenaWallMessage::SpawnData*>();
        if (GetEntity() == nullptr || data == nullptr)
            return kMsgResultNotHandled;
        ReInitializeForMovement(data->first, data->second);
        return kMsgResultHandled;
    }
    case kMsgOnHitEnemy:
    {
        if (!IsLeftCheckpointWall())
            return kMsgResultNoMatch;
        // The hit only raises a request; PostTick opens the mouth, so several hits before the next
        // pass give one opening.
        if (KyDamageHits::HitAppliesStatusEffect(message, "ladder_knock"))
            m_mouthOpenRequest = true;
        return kMsgResultHandled;
    }
    case kMsgTrigger:
    {
        const KyEntityHandle other = KyTriggerMessage::GetOtherHandle(message);
        if (KyTriggerMessage::GetFlag(message) != 0 || !other.IsValid())
            return kMsgResultNotHandled;
        if (StateBase* top = TopState())
            top->OnTrigger(other);
        return kMsgResultHandled;
    }
    default: return KyComponentBase::HandleMessage(message);
    }
}

// "OnHitEnemy" acts only for the left checkpoint wall, "Trigger",
// "ReInitializeForMovement" and the target x only with their arguments (or
// an entity); the rest they answer as not handled.
KY_DEFINE_HANDLED_MESSAGES(KyArenaWallStateMachineComponent, kMsgQueryPushWalls, kWallMsgPostTick, kMsgGetTargetX,
                           kMsgOpen, kMsgPickupAcquired, kMsgTriggerConfirmation, kMsgEntityTrigger, kMsgReInitialize,
                           kMsgOnHitEnemy, kMsgTrigger)

bool KyArenaWallStateMachineComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    // The creation record holds the code and the two targets, with no serial in front. The records
    // further down begin with the serial, yet FromSnapshot reads a code first, so the serial must
    // already be off the stream when it is called.
    if (mode == 2)
    {
        stream.WriteU8(kCodeCreation);
        WriteFloat(stream, m_restX);
        WriteFloat(stream, m_crushX);
        return true;
    }
    if (!m_isCheckpoint)
        return true;
    // Checkpoint records are marked with the serial, so without one nothing is written and the
    // call fails.
    if (GetSerial() == 0)
        return false;
    KyEntity* entity = GetEntity();
    if (m_leftWall)
    {
        if (entity == nullptr)
            return true;
        // States without a code of their own are sent as "other": the receiver takes over position
        // and targets but keeps the state it is in.
        uint8_t code = kCodeOther;
        if (m_states->IsTopState(kStateMove))
            code = kCodeMove;
        else if (m_states->IsTopState(kStateMoveToCrush))
            code = kCodeMoveToCrush;
        else if (m_states->IsTopState(kStateReturnFromCrush))
            code = kCodeReturnFromCrush;
        stream.WriteU8(uint8_t(GetSerial()));
        stream.WriteU8(code);
        WriteFloat(stream, entity->GetPosition().x);
        WriteFloat(stream, m_restX);
        WriteFloat(stream, m_crushX);
        // The speed is written for the move state alone, making that record 18 bytes instead of
        // 14, serial included. FromSnapshot reads it under the same condition, and the two must
        // change together.
        if (code == kCodeMove)
            WriteFloat(stream, m_checkpointSpeed);
        return true;
    }
    // A right-hand wall that is still closed writes nothing, so an empty record is normal for it.
    if (m_opened)
    {
        stream.WriteU8(uint8_t(GetSerial()));
        stream.WriteU8(kCodeOpened);
    }
    return true;
}

bool KyArenaWallStateMachineComponent::FromSnapshot(KyInputStream& stream)
{
    if (stream.IsEndOfStream())
        return false;
    const uint8_t code = stream.ReadU8();
    if (code == kCodeCreation)
    {
        float rest = 0.0f, crush = 0.0f;
        if (!ReadFloat(stream, rest) || !ReadFloat(stream, crush))
            return false;  // cut short: the targets stay as they were
        if (!std::isfinite(rest) || !std::isfinite(crush))
            return false;  // not numbers: refused the same way
        m_restX = rest;
        m_crushX = crush;
        m_hasTarget = true;
        return true;
    }
    if (code >= kCodeOther && code <= kCodeReturnFromCrush)
    {
        // The speed starts from the current value, so for codes that carry none the store at the
        // end changes nothing.
        float x = 0.0f, rest = 0.0f, crush = 0.0f, speed = m_checkpointSpeed;
        if (!ReadFloat(stream, x) || !ReadFloat(stream, rest) || !ReadFloat(stream, crush) ||
            (code == kCodeMove && !ReadFloat(stream, speed)))
            return false;
        if (!std::isfinite(x) || !std::isfinite(rest) || !std::isfinite(crush) || !std::isfinite(speed))
            return false;  // not numbers: the wall stays where it is
        m_restX = rest;
        m_crushX = crush;
        // The wall is put in place before the state changes, so a newly entered state starts from
        // the received position and targets.
        if (GetEntity() != nullptr && KyLevelUtils::GetLevelRange() != nullptr)
            PlaceAt(x, true);
        static const char* const kStateOfCode[] = {nullptr, kStateMove, kStateMoveToCrush, kStateReturnFromCrush};
        const char* state = kStateOfCode[code - kCodeOther];
        // Snapshots repeat the same code while a state lasts; entering it again each time would
        // restart it. The null entry for "other" leaves the state alone.
        if (state != nullptr && !m_states->IsTopState(state))
            m_states->ChangeState(state, 0.0f, true);
        // After the change: entering the move state would reset the speed.
        m_checkpointSpeed = speed;
        return true;
    }
    if (code == kCodeOpened)
        Open();
    return true;
}
