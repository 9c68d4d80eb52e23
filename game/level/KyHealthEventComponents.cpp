/*
 * Four entity components that react to messages about gaze, health and death. The gaze component
 * keeps a head frame that its messages and Tick choose and that Tick writes to the head clip. The
 * two drop components read an event id from XML, where -1 means none, and trigger it when health
 * falls past a step or when death is reported. The kill receiver ends its entity once, whether the
 * order comes by message or by snapshot. Subscriptions made in PostInitialize are undone in
 * RemoveEntity.
 */
#include "game/level/KyHealthEventComponents.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KySpawnMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyDropRateUtils.h"
#include "game/components/KyGraphicComponent.h"

namespace
{
constexpr uint32_t kGazeMsgRideStart = KyHash::Compute("DuvevRideStart");
constexpr uint32_t kGazeMsgRideEnd = KyHash::Compute("DuvevRideEnd");
constexpr uint32_t kGazeMsgLockGaze = KyHash::Compute("CharacterLockGaze");
constexpr uint32_t kGazeMsgChangeFaceState = KyHash::Compute("CharacterChangeFaceState");
constexpr uint32_t kHealthMsgHealthChange = KyHash::Compute("UpdateStatsHealthChange");
constexpr uint32_t kHealthMsgEnableDamageDrop = KyHash::Compute("EnableHealthDamageDrop");
constexpr uint32_t kHealthMsgInformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t kHealthMsgKillAllEnemies = KyHash::Compute("HealthKillAllEnemies");

// A required child read with the format; a missing one is logged.
template <class T>
bool ReadRequired(const tinyxml2::XMLElement* element, const char* name, const char* format, T& value)
{
    // The format must match T, since sscanf writes through a raw pointer: "%u" for uint32_t, "%f"
    // for float. A tag that is present but empty or unparsable fails without a log line.
    const tinyxml2::XMLElement* child = element->FirstChildElement(name);
    if (child == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Failed to find tag %s", name);
        return false;
    }
    return child->GetText() != nullptr && std::sscanf(child->GetText(), format, &value) == 1;
}

// The drop event of the "event" child; -1, logged, for an unknown name.
int32_t ReadDropEvent(const tinyxml2::XMLElement* element, const char* function)
{
    // Leaving out "event" gives -1 without a log, and the components treat -1 as nothing to
    // trigger.
    const tinyxml2::XMLElement* child = element->FirstChildElement("event");
    if (child == nullptr)
        return -1;
    const char* name = child->GetText() != nullptr ? child->GetText() : "";
    const int32_t event = KyDropRateUtils::ParseDropEvent(name);
    if (event == -1)
        KyLog(kLogError, g_logChannelDefault, function, "Failed to resolve damage drop event '%s'", name);
    return event;
}

void TriggerDropEvent(const KyEntityHandle& source, int32_t event)
{
    KyTriggerDropEventMessageDefs::Send(source, event, 1.0f, false);
}
}  // namespace

// --- Gaze ----------------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyGazeComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyGazeComponent::Create() { return new (std::nothrow) KyGazeComponent(); }

// Only the settings from XML are copied; head frame, face state, ride timer and lock count start
// at their defaults in the copy.
KyComponentBase* KyGazeComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyGazeComponent*>(created);
    const auto* from = static_cast<const KyGazeComponent*>(source);
    copy->m_frameCount = from->m_frameCount;
    copy->m_minAngle = from->m_minAngle;
    copy->m_maxAngle = from->m_maxAngle;
    return copy;
}

bool KyGazeComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    return ReadRequired(element, "numframes", "%u", m_frameCount) &&
           ReadRequired(element, "minangle", "%f", m_minAngle) && ReadRequired(element, "maxangle", "%f", m_maxAngle);
}

// Maps the clamped angle linearly, high angles to low frames. With -20 to 20 degrees and 5 frames,
// 20 gives position 1 and n = 0, raised to 1; 0 gives 0.5 and 2.5, cut to 2; -20 gives 0 and frame
// 5.
uint32_t KyGazeComponent::FrameOfAngle(float degrees) const
{
    const float a = std::clamp(degrees, m_minAngle, m_maxAngle);
    const float range = m_maxAngle - m_minAngle;
    // Equal limits would divide by zero; position 1 then leads to frame 1.
    const float position = range != 0.0f ? (a - m_minAngle) / range : 1.0f;
    const uint32_t n = uint32_t((1.0f - position) * float(m_frameCount));
    return n < 1 ? 1 : std::min(n, m_frameCount);
}

void KyGazeComponent::Tick(float dt)
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    // A lock stops both the choice of frame and the ride timer, but the last frame is still
    // written to the clip below.
    if (m_lockCount <= 0)
    {
        if (m_faceState == kFaceLooking)
        {
            KyPlayerHandleArray players;
            KyGameEntityUtils::GetPlayerCharacters(players);
            KyEntity* player = players.count > 0 ? players.handles[0].Get() : nullptr;
            if (player != nullptr)
            {
                float dx = player->GetPosition().x - entity->GetPosition().x;
                const float dy = player->GetPosition().y - entity->GetPosition().y;
                // A negative x scale mirrors the entity, so dx is mirrored too and dx < 0 means
                // behind it either way. An entity at x 10 with scale -1 and a player at x 4 gives
                // -6, turned to 6: in front.
                if (entity->GetScale().x < 0.0f)
                    dx = -dx;
                m_headFrame = dx < 0.0f ? kFrameBehind : FrameOfAngle(Math::KyVector2(dx, dy).GetAngleDegrees());
            }
        }
        else if (m_faceState == kFaceRidden)
        {
            // Frame 7 shows while the timer runs and frame 6 once it is spent. From 0.25 with dt
            // 0.1 the timer goes 0.15, 0.05, then below zero, so the frames are 7, 7, 6.
            m_rideTimer -= dt;
            if (m_rideTimer > 0.0f)
                m_headFrame = 7;
            else
            {
                m_rideTimer = 0.0f;
                m_headFrame = 6;
            }
        }
    }
    KyGraphicComponent* graphic = entity->GetComponent<KyGraphicComponent>();
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    KyMovieClipRef head = clip->FindDescendantBySecondName("fbi.agent.head");
    if (head.IsValid())
        head.GotoFrame(uint16_t(m_headFrame), false);
}

int32_t KyGazeComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kGazeMsgRideStart)
    {
        m_faceState = kFaceRidden;
        m_rideTimer = 0.25f;
        return kMsgResultHandled;
    }
    if (id == kGazeMsgRideEnd)
    {
        m_faceState = kFaceLooking;
        return kMsgResultHandled;
    }
    if (id == kGazeMsgLockGaze)
    {
        // Locks are counted, so two lock messages need two unlocks before the head moves again.
        m_lockCount += message.GetArgument<bool>() ? 1 : -1;
        return kMsgResultHandled;
    }
    if (id == kGazeMsgChangeFaceState)
    {
        // A refused change is dropped, not stored for the unlock.
        if (m_lockCount > 0)
            return 0;
        m_faceState = message.GetArgument<int32_t>();
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// --- Damage drop ---------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyHealthDamageDropEventComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyHealthDamageDropEventComponent::Create()
{
    return new (std::nothrow) KyHealthDamageDropEventComponent();
}

KyComponentBase* KyHealthDamageDropEventComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyHealthDamageDropEventComponent*>(created);
    const auto* from = static_cast<const KyHealthDamageDropEventComponent*>(source);
    // m_enabled is not copied: a clone starts enabled even if its source was switched off.
    copy->m_percent = from->m_percent;
    copy->m_event = from->m_event;
    return copy;
}

bool KyHealthDamageDropEventComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (const tinyxml2::XMLElement* percent = element->FirstChildElement("healthpercent"); percent && percent->GetText())
        std::sscanf(percent->GetText(), "%f", &m_percent);
    m_event = ReadDropEvent(element, "KyHealthDamageDropEventComponent::FromXml");
    return true;
}

int32_t KyHealthDamageDropEventComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kHealthMsgEnableDamageDrop)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_enabled = message.GetArgument<bool>();
        return kMsgResultHandled;
    }
    if (id != kHealthMsgHealthChange)
        return KyComponentBase::HandleMessage(message);
    const auto* info = message.GetArgument<const KyUpdateStatsMessage::tHealthChangeInfo*>();
    // Only a change to this entity caused by a player counts. A killing blow (newHealth 0 or less)
    // triggers nothing here, and the checks on m_percent and maxHealth keep the divisions below
    // from dividing by zero.
    if (m_percent <= 0.0f || m_event == -1 || (message.GetFlags() & KyEntityMessage::kFlagInWorldTick) != 0 ||
        !m_enabled || info == nullptr || info->newHealth <= 0.0f || info->maxHealth <= 0.0f ||
        info->changed != GetEntityHandle() || !KyGameEntityUtils::IsPlayerEntity(info->source))
        return kMsgResultNotHandled;
    // c turns health into steps of m_percent of the maximum. With maxHealth 200 and 25 percent c
    // is 0.02: 160 health is step 3 (3.2) and 140 is step 2 (2.8), so that hit triggers the event.
    // A hit across several steps still triggers once, and healing raises the step, so the same
    // step can trigger again later.
    const float c = 100.0f / (info->maxHealth * m_percent);
    // The cap puts full health in the top step. At 200 of 200 the raw value is 4, and without the
    // cap of int(4 - 0.5) = 3 the first scratch to 199 (step 3) would already trigger a drop.
    const int32_t previousStep = std::min(int32_t(c * info->oldHealth), int32_t(100.0f / m_percent - 0.5f));
    const int32_t newStep = int32_t(c * info->newHealth);
    if (newStep < previousStep)
        TriggerDropEvent(GetEntityHandle(), m_event);
    return kMsgResultHandled;
}

void KyHealthDamageDropEventComponent::PostInitialize()
{
    // Subscribing depends on m_percent and m_event, so ReadXml or Clone must have filled them
    // first.
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (m_percent > 0.0f && m_event != -1 && entities != nullptr)
        entities->SubscribeToMsg(GetEntityHandle(), kHealthMsgHealthChange);
}

void KyHealthDamageDropEventComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), kHealthMsgHealthChange);
    KyComponentBase::RemoveEntity();
}

// --- Death drop ----------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyHealthDeathDropEventComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyHealthDeathDropEventComponent::Create()
{
    return new (std::nothrow) KyHealthDeathDropEventComponent();
}

KyComponentBase* KyHealthDeathDropEventComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created != nullptr)
        static_cast<KyHealthDeathDropEventComponent*>(created)->m_event =
            static_cast<const KyHealthDeathDropEventComponent*>(source)->m_event;
    return created;
}

bool KyHealthDeathDropEventComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    m_event = ReadDropEvent(element, "KyHealthDeathDropEventComponent::FromXml");
    return true;
}

int32_t KyHealthDeathDropEventComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != kHealthMsgInformDeath)
        return KyComponentBase::HandleMessage(message);
    if (m_event == -1 || (message.GetFlags() & KyEntityMessage::kFlagInWorldTick) != 0)
        return kMsgResultNotHandled;
    TriggerDropEvent(GetEntityHandle(), m_event);
    // Spending the event makes the drop happen once, even if death is reported again.
    m_event = -1;
    return kMsgResultHandled;
}

// --- Kill receiver -------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyHealthKillMessageReceiverComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyHealthKillMessageReceiverComponent::Create()
{
    return new (std::nothrow) KyHealthKillMessageReceiverComponent();
}

KyComponentBase* KyHealthKillMessageReceiverComponent::Clone(const KyComponentBase* source)
{
    // m_armed is not copied, so the clone of a component that has already fired starts armed.
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyHealthKillMessageReceiverComponent::Kill()
{
    // The exchange is atomic: of several callers, from the message or a snapshot, just the one
    // that finds true goes on, and the death is reported once.
    if (!m_armed.exchange(false))
        return;
    KyGameEntityUtils::InformDeath(GetEntityHandle(), KyEntityHandle(), 0, 0, nullptr, 0);
    KyGameEntityUtils::SendDeathToPeers(GetEntityHandle(), KyEntityHandle(), KyHash(), 0);
}

int32_t KyHealthKillMessageReceiverComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() != kHealthMsgKillAllEnemies)
        return KyComponentBase::HandleMessage(message);
    message.SetFlag(KyEntityMessage::kFlagHandled);
    Kill();
    return kMsgResultHandled;
}

void KyHealthKillMessageReceiverComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetEntityHandle(), kHealthMsgKillAllEnemies);
}

void KyHealthKillMessageReceiverComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), kHealthMsgKillAllEnemies);
    KyComponentBase::RemoveEntity();
}

bool KyHealthKillMessageReceiverComponent::ToSnapshot(KyOutputStream& stream, int32_t)
{
    if (GetSerial() == 0)
        return false;
    // The record is two bytes: the serial, cut to 8 bits, then 1 for armed or 0 for killed.
    // FromSnapshot reads just the second, so the serial has to be consumed before it is called.
    stream.WriteU8(uint8_t(GetSerial()));
    stream.WriteU8(m_armed.load() ? 1 : 0);
    return true;
}

bool KyHealthKillMessageReceiverComponent::FromSnapshot(KyInputStream& stream)
{
    if (stream.IsEndOfStream())
        return true;
    // The state goes one way: a 0 kills an armed entity, while a 1 never arms a killed one again.
    if (stream.ReadU8() == 0 && m_armed.load())
        Kill();
    return true;
}
