/*
 * Drives the Megabot boss through a stack of named states and keeps copies on other machines in
 * step with the one that has local authority. PostInitialize registers the states and enters
 * "spawn"; after that Tick handles targeting, the beam and delayed sounds, while the "PostTick"
 * message runs the top state and then serves the effect and buddy requests left in member fields.
 * The authority sends target and state records as small byte payloads. Copies without authority
 * replay them through ApplyEvent, and snapshots take the same route into a state through
 * ResolveRemoteState, so both depend on the order of the state-name table.
 */
#include "game/actors/bosses/KyMegabotStateMachineComponent.h"

#include <bit>
#include <cmath>
#include <new>

#include <tinyxml2.h>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "game/actors/bosses/KyBossCommonComponent.h"
#include "game/actors/bosses/KyBosses_local.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyBossAttackWeights.h"
#include "game/actors/bosses/KyMegabotStates_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/camera/KyGameplayCameraRecords.h"
#include "game/online/KySoundMessage.h"

KY_DEFINE_TYPE_RECORD(KyMegabotStateMachineComponent, KyComponentBase::GetStaticType())

// Named rather than anonymous: the unity build joins this file with the
// other bosses' sources.
namespace MegabotComponentLocal
{
using Machine = KyMegabotStateMachineComponent;

namespace MegabotMsg
{
// Ids are hashes of the exact strings, so respelling a string gives a different id and the message
// stops matching. The constant's own name plays no part: QueryCarrying, for instance, is hashed
// from "QueryCarryingEntity".
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t QueryCarrying = KyHash::Compute("QueryCarryingEntity");
constexpr uint32_t Trigger = KyHash::Compute("Trigger");
constexpr uint32_t SetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t RequestDespawn = KyHash::Compute("RequestDespawn");
constexpr uint32_t DeathEndsTradeshow = KyHash::Compute("QueryDeathEndsTradeshowLevel");
constexpr uint32_t InformHurt = KyHash::Compute("Damage.InformHurt");
constexpr uint32_t ChooseAttack = KyHash::Compute("BossCommon.ChooseAttack");
constexpr uint32_t NotifyAttackSelected = KyHash::Compute("BossCommon.NotifyAttackSelected");
constexpr uint32_t AngrySpeed = KyHash::Compute("BossCommon.GetAngrySpeedMultiplier");
constexpr uint32_t CircleMegabot = KyHash::Compute("RequestCircleMegabot");
constexpr uint32_t DespawnDueToDeath = KyHash::Compute("RequestDespawnDueToDeath");
}  // namespace MegabotMsg

constexpr const char* kBeamWeapon = KyMegabotStateMachineComponent::kBeamGun;
constexpr const char* kBuddyTemplate = "flybot_megabot_buddy";
// "Damage.InformHurt": bit 1 of its flags says health is left after the hit.
constexpr uint32_t kHurtHealthLeft = 2;

// One sound record of the XML: "sound" is required, the rest optional.
void ReadSoundRecord(const tinyxml2::XMLElement* element, Machine::SoundRecord& out)
{
    const tinyxml2::XMLElement* sound = element->FirstChildElement("sound");
    // Without a "sound" child the record is left just as it was, since the time, chance and
    // priority are read only after this check.
    if (sound == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Failed to find tag %s", "sound");
        return;
    }
    // GetText returns null for an empty element. The name then becomes empty, and PlaySound skips
    // such a record.
    out.name = sound->GetText() != nullptr ? sound->GetText() : "";
    KyStateMachineUtils::ReadXmlFloat(element, "time", out.time);
    KyStateMachineUtils::ReadXmlFloat(element, "chance", out.chance);
    // Text that does not parse as an unsigned number leaves the priority at its earlier value.
    if (const tinyxml2::XMLElement* priority = element->FirstChildElement("priority"))
        priority->QueryUnsignedText(&out.priority);
}

// Lowest byte first, whatever the byte order of the machine: 04 03 02 01 gives 0x01020304. Each
// byte is widened before its shift, so a high top byte cannot run into a sign bit.
uint32_t ReadLeU32(const uint8_t* data) { return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24; }

// Reads a received body; bytes past its end read as 0.
struct BodyReader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    // The position moves on even past the end, so a short body yields zeros for its remaining
    // fields instead of reading outside the buffer.
    uint8_t U8() { return at < size ? data[at++] : (at++, uint8_t(0)); }
    uint32_t U32()
    {
        // A braced list is evaluated left to right, which keeps the four reads in stream order.
        // Passing four U8() calls as function arguments would not promise that.
        uint8_t bytes[4] = {U8(), U8(), U8(), U8()};
        return ReadLeU32(bytes);
    }
    float F32() { return std::bit_cast<float>(U32()); }
};

// Plain function for the Replay callback; the context is the machine that UpdateWithRemoteSyncData
// passes as its last argument.
void ApplyMegabotEvent(void* context, const uint8_t* data, size_t size)
{
    static_cast<Machine*>(context)->ApplyEvent(data, size);
}
}  // namespace MegabotComponentLocal


KyMegabotStateMachineComponent::KyMegabotStateMachineComponent() = default;

KyMegabotStateMachineComponent::~KyMegabotStateMachineComponent() = default;

KyComponentBase* KyMegabotStateMachineComponent::Create() { return CreateBody<KyMegabotStateMachineComponent>(); }

KyComponentBase* KyMegabotStateMachineComponent::Clone(const KyComponentBase* source)
{
    return CloneBody<KyMegabotStateMachineComponent>(source);
}

bool KyMegabotStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // A null element counts as success and leaves the settings alone, while a real element that
    // the base class rejects returns false.
    if (!KyComponentBase::ReadXml(element) || element == nullptr)
        return element == nullptr;
    KyStateMachineUtils::ReadXmlName(element, "ambienteffect", m_settings.ambientEffect);
    KyStateMachineUtils::ReadXmlName(element, "dasheffect", m_settings.dashEffect);
    // kSoundElements and the sounds array share one index. An element that is absent leaves its
    // record unchanged and is not an error.
    for (int32_t i = 0; i < kSoundCount; ++i)
        if (const tinyxml2::XMLElement* sound = element->FirstChildElement(kSoundElements[i]))
            MegabotComponentLocal::ReadSoundRecord(sound, m_settings.sounds[i]);
    return true;
}

// --- the state-name table ----------------------------------------------------------------

uint8_t KyMegabotStateMachineComponent::GetStateNameIndex(KyHash hash)
{
    // The index found here is what ToSnapshot writes, and the receiver turns it back into a name
    // with its own table. The order of kStateNames is therefore part of the network format and has
    // to agree on both sides.
    for (int32_t i = 0; i < kStateCount; ++i)
        if (KyHash(kStateNames[i]) == hash)
            return uint8_t(i);
    KyLog(kLogError, g_logChannelDefault, "KyMegabotStateMachineComponent::GetStateNameIndex",
          "Unrecognized state(0x%x)", hash.GetValue());
    return kInvalidStateIndex;
}

KyHash KyMegabotStateMachineComponent::GetStateHashFromNameIndex(uint8_t index)
{
    // The empty hash returned for an index past the table is what ResolveRemoteState tests for
    // before it uses the index on kStateNames.
    if (index < kStateCount)
        return KyHash(kStateNames[index]);
    KyLog(kLogError, g_logChannelDefault, "KyMegabotStateMachineComponent::GetStateHashFromNameIndex",
          "Unrecognized state index(%d)", int32_t(index));
    return KyHash();
}

// --- life cycle ---------------------------------------------------------------------------

void KyMegabotStateMachineComponent::BuildStates()
{
    // Finding "spawn" means the states are already on the stack, so a second call does not
    // register them twice.
    if (m_states->FindState("spawn") != nullptr)
        return;
    KyMegabotStates::AddStates(*this, *m_states);
}

// The states must be built before the change to "spawn", which looks the state up by name.
void KyMegabotStateMachineComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    SubscribePostTick(true);
    BuildStates();
    m_states->ChangeState("spawn", 0.0f, true);
    SetCameraTarget(true);
    TakeOverBodyMotion(false);
    if (KyComponentCollision* collision = GetCollision())
        collision->m_replicateCharacterMotion = false;
}

// Undoes the camera target and the PostTick subscription made in PostInitialize, before the base
// class does its own removal.
void KyMegabotStateMachineComponent::RemoveEntity()
{
    SetCameraTarget(false);
    SubscribePostTick(false);
    KyComponentBase::RemoveEntity();
}

void KyMegabotStateMachineComponent::SetCameraTarget(bool enable)
{
    // At the Megabot itself, half weight, dropping off from 20 to 30 units.
    KyBossCommonComponent::RequestCameraTarget(m_owner, {{}, 0.0f, 0.0f, 0.5f, 20.0f, 30.0f, 1, 1, 1.0f}, enable);
}

bool KyMegabotStateMachineComponent::HasLocalAuthority() const
{
    return KyStateMachineUtils::OwnerHasLocalAuthority(*this);
}

// A death that m_remoteDeath is still holding counts as alive. ResolveRemoteState relies on this:
// state events that come in during the hold are still entered rather than dropped as requests to a
// dead boss.
bool KyMegabotStateMachineComponent::IsAlive() const
{
    return m_remoteDeath.IsHeld() || KyStateMachineUtils::IsOwnerAlive(*this);
}

void KyMegabotStateMachineComponent::PlayAnimation(const char* label, bool restart) const
{
    KyStateMachineUtils::PlayAnimation(m_owner, label, restart);
}

// --- per frame ------------------------------------------------------------------------------

void KyMegabotStateMachineComponent::Tick(float dt)
{
    // Only the authority picks a target, and only while it has none. If the choice finds nobody,
    // network id 0 is sent and the choice is tried again on the next Tick.
    if (GetEntity() != nullptr && HasLocalAuthority() && m_target.IsNull())
    {
        ChooseTarget();
        if (HasLocalAuthority())
        {
            const KyEntity* target = m_target.Get();
            SendTargetUpdate(target != nullptr ? target->GetNetworkId() : 0);
        }
    }
    KyEnemyStateMachineComponent::Tick(dt);
    if (m_beamActive)
    {
        KyControlEnemyMessage::TrackHeld(m_owner, m_owner, MegabotComponentLocal::kBeamWeapon);
        // StartBeam fires the first shot. While the beam stays active, this repeats it each time
        // the weapon's cooldown is ready.
        if (KyArmoryMessage::IsCooldownReady(this, m_owner, KyStringFixed<64>(MegabotComponentLocal::kBeamWeapon)))
            KyControlEnemyMessage::Shoot(m_owner, m_owner, 90.0f, MegabotComponentLocal::kBeamWeapon, true);
    }
    // The entity is tested again because the base Tick and the beam calls have run since the first
    // test. Copies without authority take in replayed events here, after their own state update.
    if (GetEntity() != nullptr && !HasLocalAuthority())
        UpdateWithRemoteSyncData();
    UpdateSoundQueue(dt);
}

void KyMegabotStateMachineComponent::HandlePostTick(float dt)
{
    if (GetEntity() == nullptr)
        return;
    // Cleared on every call, so a lost target or a failed query leaves zero motion rather than the
    // value of an earlier frame.
    m_targetMotion = Math::KyVector2(0.0f, 0.0f);
    if (m_target.IsValid())
    {
        Math::KyVector2 position;
        Math::KyVector2 motion;
        if (KyCollisionMessage::QueryPosCharMotion(m_target, position, motion))
            m_targetMotion = motion;
    }
    // The state runs before the two requests below are looked at, so an effect or buddy request it
    // makes in PostTick is served in the same call.
    if (auto* top = TopStateAs<StateBase>())
        top->PostTick(dt);
    if (!m_pendingEffect.IsEmpty())
    {
        // One effect is attached at a time: the old one is removed through its handle before that
        // handle is overwritten. Clearing the pending name afterwards keeps the effect from being
        // added again on the next call.
        if (m_attachedEffect != nullptr)
            KyParticleMessageDefs::RemoveEffect(m_owner, m_owner, m_attachedEffect);
        m_attachedEffect = KyParticleMessageDefs::AddEffect(m_owner, m_owner, m_pendingEffect,
                                                            "KyMegabotStateMachineComponent::HandlePostTickMessage");
        m_pendingEffect = KyStringFixed<64>();
    }
    if (m_buddyRequest)
    {
        SpawnBuddies();
        m_buddyRequest = false;
    }
}

void KyMegabotStateMachineComponent::SpawnBuddies()
{
    const KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    const Math::KyVector2 at(entity->GetPosition().x, entity->GetPosition().y);
    // The fly bot takes the other buddy as its partner: the second one
    // circles opposite the first.
    KyEntityHandle first;
    // On the first pass the partner handle is still null; on the second it holds the first buddy.
    // If the first spawn fails, the second buddy is sent a null partner and becomes the first
    // itself.
    for (int32_t i = 0; i < 2; ++i)
    {
        const KyEntityHandle buddy = KyRequestSpawnEnemyMessageDefs::Send(MegabotComponentLocal::kBuddyTemplate, 5, false, true, at, 0, "");
        if (!buddy.IsValid())
            continue;
        KyEntityMessage circle(MegabotComponentLocal::MegabotMsg::CircleMegabot);
        circle.SetArgument(m_owner);
        circle.SetResult(first);
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            entities->SendMsg(buddy, circle);
        KyLog(kLogStatus, g_logChannelDefault, "KyMegabotStateMachineComponent::SpawnBuddies",
              "Megabot buddy %d circles the Megabot", i + 1);
        if (first.IsNull())
            first = buddy;
    }
}

// Messages not matched here go on to the base class. The return value matters as much as the
// action: some ids are claimed as handled with no work done, and PostTick is reported as not
// handled even though it was used.
int32_t KyMegabotStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == MegabotComponentLocal::MegabotMsg::PostTick)
    {
        // Here, not in Tick: a dead copy's components are not ticked.
        m_remoteDeath.Tick(*this, *m_states);
        // A result of true on the message skips the state's PostTick, but the remote death above
        // has been ticked by then in either case.
        if (!message.GetResult<bool>())
            HandlePostTick(message.GetArgument<float>());
        return kMsgResultNotHandled;
    }
    if (id == MegabotComponentLocal::MegabotMsg::InformDeath)
    {
        m_remoteDeath.Arrive(*this, *m_states, HasLocalAuthority());
        return kMsgResultHandled;
    }
    if (id == MegabotComponentLocal::MegabotMsg::QueryCarrying)
        return KyStateMachineUtils::PassCarryingQuery(m_owner, message);
    if (id == MegabotComponentLocal::MegabotMsg::Trigger)
    {
        // Only the event of something entering the trigger is of interest. The top state decides
        // what it means, and its answer becomes the result of the message.
        if (KyTriggerMessage::GetFlag(message) != KyTriggerMessage::kFlagEntered)
            return kMsgResultNotHandled;
        auto* top = TopStateAs<StateBase>();
        return top != nullptr && top->OnTrigger(KyTriggerMessage::GetOtherHandle(message)) ? kMsgResultHandled
                                                                                          : kMsgResultNotHandled;
    }
    if (id == MegabotComponentLocal::MegabotMsg::SetSpawnInfo)
        return kMsgResultHandled;
    if (id == MegabotComponentLocal::MegabotMsg::RequestDespawn)
        return KyStateMachineUtils::PassDespawnRequest(*this, message);
    if (id == MegabotComponentLocal::MegabotMsg::DeathEndsTradeshow)
    {
        // The answer is always yes; both the result and the handled flag are set before returning.
        message.SetResult(true);
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    }
    if (id == MegabotComponentLocal::MegabotMsg::InformHurt)
    {
        // A hit that leaves no health does not ask for the pain sound.
        if ((message.GetResult<uint32_t>() & MegabotComponentLocal::kHurtHealthLeft) != 0)
            PlaySound(kSoundPain);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// These are the same eight ids that HandleMessage tests for, so an id added to or removed from one
// belongs in the other as well.
KY_DEFINE_HANDLED_MESSAGES(KyMegabotStateMachineComponent, MegabotComponentLocal::MegabotMsg::PostTick,
                           MegabotComponentLocal::MegabotMsg::InformDeath, MegabotComponentLocal::MegabotMsg::QueryCarrying,
                           MegabotComponentLocal::MegabotMsg::Trigger, MegabotComponentLocal::MegabotMsg::SetSpawnInfo,
                           MegabotComponentLocal::MegabotMsg::RequestDespawn,
                           MegabotComponentLocal::MegabotMsg::DeathEndsTradeshow,
                           MegabotComponentLocal::MegabotMsg::InformHurt)

// --- target, attacks, beam ----------------------------------------------------------------------

void KyMegabotStateMachineComponent::ChooseTarget() { KyGameEntityUtils::ChooseFbiTarget(m_target); }

// Sends five bytes: the event kind, then the network id lowest byte first, as BodyReader::U32
// expects. Id 0x01020304 goes out as 04 03 02 01, and 0 stands for no target. Without an entity or
// local authority nothing is sent.
void KyMegabotStateMachineComponent::SendTargetUpdate(int32_t networkId)
{
    if (GetEntity() == nullptr || !HasLocalAuthority())
        return;
    const uint32_t id = uint32_t(networkId);
    const uint8_t payload[5] = {kEventTarget, uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)};
    KyStateMachineUtils::SendNetUpdate(*this, payload, sizeof(payload));
}

// Asks the entity's other components to pick an attack. The selection describes the target and is
// passed by address, so it has to outlive both sends. An empty hash means that no component
// handled the request, and in that case no selection is announced.
KyHash KyMegabotStateMachineComponent::ChooseAttack()
{
    KyBossAttackSelectionStruct selection;
    float dx = 0.0f;
    selection.MeasureTarget(GetEntity(), m_target.Get(), dx);
    // Set after MeasureTarget, so these two values stand whatever the measurement filled in.
    selection.targetInFront = true;
    selection.desperationAllowed = true;
    KyEntityMessage choose(MegabotComponentLocal::MegabotMsg::ChooseAttack);
    choose.SetArgument(&selection);
    choose.SetResult(KyHash());
    if (SendMsgToEntity(choose) != kMsgResultHandled)
        return KyHash();
    const KyHash attack = choose.GetResult<KyHash>();
    KyEntityMessage notify(MegabotComponentLocal::MegabotMsg::NotifyAttackSelected);
    notify.SetArgument(&selection);
    notify.SetResult(attack);
    SendMsgToEntity(notify);
    return attack;
}

// The argument goes out as 1.0 and is read back after the send, so a message that no component
// changes leaves the speed unscaled.
float KyMegabotStateMachineComponent::GetAngrySpeedMultiplier()
{
    KyEntityMessage speed(MegabotComponentLocal::MegabotMsg::AngrySpeed);
    speed.SetArgument(1.0f);
    SendMsgToEntity(speed);
    return speed.GetArgument<float>();
}

// Does nothing while the beam is already active, so a state may call it repeatedly without firing
// extra shots. The flag set here also makes Tick track and repeat the beam until EndBeam clears
// it.
void KyMegabotStateMachineComponent::StartBeam()
{
    if (m_beamActive)
        return;
    m_beamActive = true;
    KyControlEnemyMessage::Shoot(m_owner, m_owner, 90.0f, MegabotComponentLocal::kBeamWeapon, true);
}

// The end message is sent only for a beam that was started, so this may be called on any way out
// of a state.
void KyMegabotStateMachineComponent::EndBeam()
{
    if (!m_beamActive)
        return;
    KyControlEnemyMessage::EndBeamShoot(m_owner, m_owner);
    m_beamActive = false;
}

void KyMegabotStateMachineComponent::SendDespawnDueToDeath()
{
    KyEntityMessage despawn(MegabotComponentLocal::MegabotMsg::DespawnDueToDeath);
    SendMsgToEntity(despawn);
}

// --- sounds -----------------------------------------------------------------------------------

void KyMegabotStateMachineComponent::PlaySound(const SoundRecord& record)
{
    // A chance of 1 or more plays without using up a random number. Below that, the masked draw is
    // scaled to the range 0 to 1, both ends included, and compared with the chance.
    if (record.chance < 1.0f)
    {
        KyRandNumManager* random = KyRandNumManager::GetInstance();
        const uint32_t mask = random->GetMask();
        // A chance of 0 never plays, even on a draw of exactly 0.
        if (!ChancePlays(record.chance, float(double(random->Draw() & mask) / double(mask))))
            return;
    }
    if (record.name.IsEmpty())
        return;
    // A record with no delay starts at once; one with a delay waits in the queue. The chance has
    // been settled by now, so a queued sound is not drawn for a second time when it falls due.
    if (record.time <= 0.0f)
    {
        StartByPriority(record);
        return;
    }
    // When the queue is full the new sound is dropped and those already waiting are kept.
    if (m_queuedSounds >= kMaxQueuedSounds)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyMegabotStateMachineComponent::PlaySound",
              "Too many queued megabot sounds");
        return;
    }
    m_soundQueue[m_queuedSounds++] = record;
}

// Keeps to one sound at a time. With a sound of priority 2 playing, a request of priority 1 is
// dropped, while one of priority 2 or 3 stops it and takes over. Once the current sound has ended
// its priority no longer blocks anything.
void KyMegabotStateMachineComponent::StartByPriority(const SoundRecord& record)
{
    KySoundPlayHandle current;
    current.m_slot = m_currentSound[0];
    current.m_serial = m_currentSound[1];
    const bool playing = !current.IsEmpty() && KySoundMessage::IsSoundPlaying(m_owner, m_owner, current);
    if (record.priority < m_currentPriority && playing)
        return;
    KySoundMessage::RequestStopSound(m_owner, m_owner, current);
    KySoundPlayHandle started;
    KySoundMessage::RequestPlaySound(started, m_owner, m_owner, record.name.CStr(), true, false, true);
    // The handle is kept as its two parts and put together again on the next call, to ask whether
    // this sound is still playing and to stop it.
    m_currentSound[0] = started.m_slot;
    m_currentSound[1] = started.m_serial;
    m_currentPriority = record.priority;
}

void KyMegabotStateMachineComponent::UpdateSoundQueue(float dt)
{
    for (uint32_t i = 0; i < m_queuedSounds;)
    {
        m_soundQueue[i].time -= dt;
        if (m_soundQueue[i].time > 0.0f)
        {
            ++i;
            continue;
        }
        StartByPriority(m_soundQueue[i]);
        // The last entry fills the gap and i stays put, so the moved entry is still counted down
        // in this pass. With times 0.1, 0.5 and 0.3 and a dt of 0.1, the first starts, the third
        // moves to its slot and drops to 0.2, then the second drops to 0.4. The queue therefore
        // keeps no order.
        m_soundQueue[i] = m_soundQueue[--m_queuedSounds];
    }
}

// --- replication --------------------------------------------------------------------------------

void KyMegabotStateMachineComponent::SendStateRecord(const StateRecord& record)
{
    if (GetEntity() == nullptr || !HasLocalAuthority())
        return;
    // The largest record takes 29 bytes: 3 for kind, index and flags, 1 for the sub-state, 8 for
    // each of the two points, 8 for the values and 1 for the facing. A new part has to fit in the
    // remaining 3 bytes or the buffer must grow.
    uint8_t payload[32];
    size_t size = 0;
    auto u8 = [&](uint8_t value) { payload[size++] = value; };
    auto f32 = [&](float value) {
        // Floats travel as their bit pattern, lowest byte first: 1.0 is 0x3F800000 and goes out as
        // 00 00 80 3F.
        const uint32_t bits = std::bit_cast<uint32_t>(value);
        for (int32_t shift = 0; shift < 32; shift += 8)
            u8(uint8_t(bits >> shift));
    };
    u8(kEventState);
    u8(record.index);
    u8(record.flags);
    // The optional parts carry no tags or lengths, only the flag bits. ApplyEvent must read them
    // in this same order, or every later field is taken from the wrong bytes.
    if (record.flags & kPartSubState)
        u8(record.subState);
    if (record.flags & kPartPointA)
        f32(record.pointA.x), f32(record.pointA.y);
    if (record.flags & kPartPointB)
        f32(record.pointB.x), f32(record.pointB.y);
    if (record.flags & kPartValues)
        f32(record.values[0]), f32(record.values[1]);
    if (record.flags & kPartFacing)
        u8(record.facing);
    // The watch is told only of records that were really sent; -1 means the record had no
    // sub-state. ApplyEvent reports to it in the same form on the receiving side.
    if (KyStateMachineUtils::SendNetUpdate(*this, payload, size))
        m_replayWatch.Tell(record.index, (record.flags & kPartSubState) ? int32_t(record.subState) : -1);
}

void KyMegabotStateMachineComponent::UpdateWithRemoteSyncData()
{
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (channel == nullptr || GetEntity() == nullptr)
        return;
    // Replay starts from the last frame played and returns the new one, which has to be stored so
    // that the next call carries on from there. A value other than 0 also tells ResolveRemoteState
    // that events have taken over from snapshots.
    m_lastPlayedFrame = KyComponentNetEvents::Replay(*channel, m_owner, uint8_t(GetSerial() & 0xFF),
                                                     m_lastPlayedFrame, &MegabotComponentLocal::ApplyMegabotEvent, this);
}

// Finds the state for a received index and enters it if it is not on top already; a record for the
// current state does not restart it. Null means the caller has nowhere to put the values. A
// snapshot can get a state back without it being entered, so that its values are still read from
// the stream.
KyMegabotStateMachineComponent::StateBase* KyMegabotStateMachineComponent::ResolveRemoteState(uint8_t index,
                                                                                               bool fromSnapshot)
{
    const KyHash hash = GetStateHashFromNameIndex(index);
    // An index past the table names no state: logged above and ignored.
    if (!hash.IsValid())
    {
        if (fromSnapshot)
            KyLog(kLogError, g_logChannelDefault, "KyMegabotStateMachineComponent::FromSnapshot",
                  "Failed to resolve stateIndex(%d)", int32_t(index));
        else
            KyLog(kLogError, g_logChannelDefault, "KyMegabotStateMachineComponent::UpdateWithRemoteSyncData",
                  "Failed to resolve remote state from index %d", int32_t(index));
        return nullptr;
    }
    const char* name = kStateNames[index];
    const bool alive = IsAlive();
    auto* state = static_cast<StateBase*>(m_states->FindState(name));
    if (state == nullptr)
        return nullptr;
    if (m_states->GetTopState() != state)
    {
        // A snapshot is of the network frame, a few frames ahead of the state
        // events replayed: once the copy replays them they alone change its
        // state, in the host's order (the snapshot's values go to the state
        // it names).
        if (fromSnapshot && m_lastPlayedFrame != 0)
            return state;
        // While the boss is not alive, index 7 is the only state that can still be entered. An
        // event for another state is refused with null, whereas a snapshot still gets the state
        // and fills in its values without a change.
        if (!alive && index != 7)
        {
            if (fromSnapshot)
            {
                const char* top = m_states->GetTopStateName();
                KyLog(kLogError, g_logChannelDefault, "KyMegabotStateMachineComponent::FromSnapshot",
                      "IgnoringSnapshotState '%s' cur(%s)", name, top != nullptr ? top : "");
                return state;
            }
            KyLog(kLogError, g_logChannelDefault, "KyMegabotStateMachineComponent::UpdateWithRemoteSyncData",
                  "Ignoring state request because we are dead index(%d)", int32_t(index));
            return nullptr;
        }
        m_states->ChangeState(name, 0.0f, true);
    }
    return state;
}

// Decodes the payloads built by SendTargetUpdate and SendStateRecord. False is returned for an
// empty body, an unknown kind or a state that cannot be resolved. The state is resolved, and
// entered if need be, before its values are set, so the received values come after whatever
// entering it did.
bool KyMegabotStateMachineComponent::ApplyEvent(const uint8_t* data, size_t size)
{
    if (data == nullptr || size < 1)
        return false;
    MegabotComponentLocal::BodyReader body{data, size};
    const uint8_t kind = body.U8();
    if (kind == kEventTarget)
    {
        m_target = KyEntityHandle::FromNetworkId(int32_t(body.U32()));
        return true;
    }
    if (kind != kEventState)
        return false;
    const uint8_t index = body.U8();
    StateBase* state = ResolveRemoteState(index, false);
    if (state == nullptr)
        return false;
    const uint8_t flags = body.U8();
    const int32_t subState = (flags & kPartSubState) ? int32_t(body.U8()) : -1;
    if (subState >= 0)
        state->SetRemoteSubState(uint8_t(subState));
    m_replayWatch.Tell(index, subState);
    if (flags & kPartPointA)
    {
        // The first coordinate is read into a local because C++ does not fix the order in which
        // arguments are evaluated; two reads in one call could swap x and y.
        const float x = body.F32();
        state->SetRemotePointA(x, body.F32());
    }
    if (flags & kPartPointB)
    {
        const float x = body.F32();
        state->SetRemotePointB(x, body.F32());
    }
    if (flags & kPartValues)
    {
        const float a = body.F32();
        state->SetRemoteValues(a, body.F32());
    }
    if (flags & kPartFacing)
        state->SetRemoteFacing(body.U8());
    return true;
}

// Writes the low byte of the serial, the state index and then the top state's own data. Without a
// serial, an entity or a top state it returns false before anything is written.
bool KyMegabotStateMachineComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    (void)mode;
    auto* top = TopStateAs<StateBase>();
    if (GetSerial() == 0 || GetEntity() == nullptr || top == nullptr)
        return false;
    const char* name = m_states->GetTopStateName();
    stream.WriteU8(uint8_t(GetSerial() & 0xFF));
    stream.WriteU8(GetStateNameIndex(KyHash(name)));
    top->ToSnapshot(stream);
    return true;
}

// Reading begins at the state index, so the stream must already be past the serial byte that
// ToSnapshot writes first. If the state cannot be resolved, the rest of its data stays unread and
// false is returned.
bool KyMegabotStateMachineComponent::FromSnapshot(KyInputStream& stream)
{
    const uint8_t index = stream.ReadU8();
    StateBase* state = ResolveRemoteState(index, true);
    if (state == nullptr)
    {
        // An index past the table has been logged in ResolveRemoteState already, so this message
        // is kept for a valid index whose state is not on the stack.
        if (index < kStateCount)
            KyLog(kLogError, g_logChannelDefault, "KyMegabotStateMachineComponent::FromSnapshot",
                  "Failed to find state by index(%d)", int32_t(index));
        return false;
    }
    state->FromSnapshot(stream);
    return true;
}
