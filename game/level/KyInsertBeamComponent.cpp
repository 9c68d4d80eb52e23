/*
 * Runs a timed beam placed from the players' average position, and holds two small message-driven
 * components, one flagging objective targets and one listening for debug messages. The beam places
 * itself on initialisation and then lives off PostTick: one timer runs down the beam time and then
 * the retract time, after which the entity is destroyed. Components that subscribe to messages in
 * PostInitialize drop those subscriptions again in RemoveEntity.
 */
#include "game/level/KyInsertBeamComponent.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/components/KyGraphicComponent.h"

namespace
{
constexpr uint32_t kBeamMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMsgInformSpawnEntityDeferred = KyHash::Compute("InformSpawnEntityDeferred");
constexpr uint32_t kMsgQueryObjectiveTarget = KyHash::Compute("QueryObjectiveTarget");
constexpr uint32_t kMsgClearObjectiveTarget = KyHash::Compute("ClearObjectiveTarget");
constexpr uint32_t kBeamMsgLevelStart = KyHash::Compute("LevelStart");
constexpr uint32_t kMsgSetDebugActionLog = KyHash::Compute("SetDebugActionLog");

// Missing children, empty text and text that sscanf cannot convert leave value as it was. The
// format has to match T (%d for int32_t, %f for float), because sscanf writes through the pointer
// unchecked.
template <class T>
void ReadBeamValue(const tinyxml2::XMLElement* element, const char* name, const char* format, T& value)
{
    const tinyxml2::XMLElement* child = element->FirstChildElement(name);
    if (child != nullptr && child->GetText() != nullptr)
        std::sscanf(child->GetText(), format, &value);
}

void SetEntityY(KyEntity* entity, float y)
{
    entity->SetPosition(entity->GetPosition().x, y);
}
}  // namespace

KY_DEFINE_TYPE_RECORD(KyInsertBeamComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyInsertBeamComponent::Create() { return new (std::nothrow) KyInsertBeamComponent(); }

KyComponentBase* KyInsertBeamComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyInsertBeamComponent*>(created);
    const auto* from = static_cast<const KyInsertBeamComponent*>(source);
    // Only the three authored settings are copied on top of the base fields. Phase, timer and the
    // two heights keep their defaults, as Start works them out for the copy's own entity.
    copy->m_entityDepth = from->m_entityDepth;
    copy->m_beamTime = from->m_beamTime;
    copy->m_retractTime = from->m_retractTime;
    return copy;
}

bool KyInsertBeamComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    ReadBeamValue(element, "entityz", "%d", m_entityDepth);
    ReadBeamValue(element, "beamtime", "%f", m_beamTime);
    ReadBeamValue(element, "retracttime", "%f", m_retractTime);
    return true;
}

// Only handles that still resolve to an entity enter the sum and the count, so a stale one does
// not pull the average towards zero. Players at (2, 10) and (6, 20) give (4, 15), and a lower
// limit of 12 then makes y 12. On false, x and y are left untouched.
bool KyInsertBeamComponent::GetAveragePlayerPosition(float& x, float& y)
{
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    float sumX = 0.0f, sumY = 0.0f;
    int32_t count = 0;
    for (int32_t i = 0; i < players.count; ++i)
        if (KyEntity* entity = players.handles[i].Get())
        {
            sumX += entity->GetPosition().x;
            sumY += entity->GetPosition().y;
            ++count;
        }
    if (count == 0)
        return false;
    x = sumX / float(count);
    y = sumY / float(count);
    // A level that set no lower limit (0) does not bound the players.
    const float limit = KyGameCollisionUtil::GetLevelLowerLimit();
    if (limit != 0.0f)
        y = std::min(y, limit);
    return true;
}

bool KyInsertBeamComponent::StartPlayersInsertBeam()
{
    float x = 0.0f, y = 0.0f;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || !GetAveragePlayerPosition(x, y))
        return false;
    KyEntityMessage camera{KyHash("TeleportCamera")};
    camera.SetArgument(x);
    // The result field carries y to the receivers here; it is input, not an answer from them.
    camera.SetResult(y + 2.5f);
    entities->SendMsgToSubscribers(camera);
    KyEntityMessage start{KyHash("PlayerStartInsertBeamState")};
    entities->SendMsgToSubscribers(start);
    return true;
}

void KyInsertBeamComponent::Start()
{
    // Timer and phase are set before the early return, so a beam that finds no player still counts
    // down and removes its entity.
    m_timer = m_beamTime;
    m_phase = kPhaseBeaming;
    float x = 0.0f, y = 0.0f;
    KyEntity* entity = GetEntity();
    if (entity == nullptr || !GetAveragePlayerPosition(x, y))
        return;
    float offset = kDefaultOffset;
    KyGraphicComponent* graphic = entity->GetComponent<KyGraphicComponent>();
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    if (clip != nullptr)
    {
        KyMovieClipRef top = clip->GetChildByName("top");
        if (top.IsValid())
        {
            Math::KyVector3 world;
            top.GetWorldPosition(world);
            offset = world.y - entity->GetWorldPosition().y;
        }
    }
    m_endY = y;
    // The offset is where the clip's top lies relative to the entity, so subtracting it puts that
    // top at the players' height. With y = 10 and the default -59.5 the origin starts at 69.5, and
    // the top falls at 69.5 - 59.5 = 10.
    m_startY = y - offset;
    entity->Teleport(Math::KyVector2(x, m_startY), true);
    entity->SetDepth(m_entityDepth);
}

void KyInsertBeamComponent::Step(float dt)
{
    if (m_phase == kPhaseBeaming)
    {
        m_timer -= dt;
        if (m_timer <= 0.0f)
        {
            // The retract time is loaded whole, so any overshoot of the beam time is dropped and
            // the slide begins on the next tick.
            m_timer = m_retractTime;
            m_phase = kPhaseRetracting;
        }
        return;
    }
    KyEntity* entity = GetEntity();
    if (m_phase != kPhaseRetracting || entity == nullptr)
        return;
    m_timer -= dt;
    if (m_timer > 0.0f)
    {
        // As t falls from 1 to 0, y moves in a straight line from m_startY to m_endY. Going from
        // 69.5 to 10 over 2 seconds, 1.5 seconds left give t = 0.75 and y = 59.5 * 0.75 + 10 =
        // 54.625.
        const float t = m_retractTime > 0.0f ? std::clamp(m_timer / m_retractTime, 0.0f, 1.0f) : 0.0f;
        SetEntityY(entity, (m_startY - m_endY) * t + m_endY);
        return;
    }
    // The last tick sets the end height exactly, whatever the overshoot, and goes idle before
    // Destroy, so a further Step changes nothing.
    SetEntityY(entity, m_endY);
    m_phase = kPhaseIdle;
    entity->Destroy();
}

int32_t KyInsertBeamComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == kBeamMsgPostTick)
    {
        // A true result already in the message holds the beam: the tick counts as handled, but
        // neither timer nor position moves.
        if (!message.GetResult<bool>())
            Step(message.GetArgument<float>());
        return kMsgResultHandled;
    }
    if (message.GetId() == kMsgInformSpawnEntityDeferred)
        return kMsgResultHandled;
    return KyComponentBase::HandleMessage(message);
}

void KyInsertBeamComponent::PostInitialize()
{
    Start();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(GetEntityHandle(), kBeamMsgPostTick);
}

void KyInsertBeamComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(GetEntityHandle(), kBeamMsgPostTick);
    KyComponentBase::RemoveEntity();
}

// --- Objective target ----------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyObjectiveTargetComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyObjectiveTargetComponent::Create() { return new (std::nothrow) KyObjectiveTargetComponent(); }

// The flag is not copied here: PostInitialize raises it for the clone, even if the source's was
// already cleared.
KyComponentBase* KyObjectiveTargetComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

int32_t KyObjectiveTargetComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == kMsgQueryObjectiveTarget)
    {
        // The sender passes the address of its own bool and reads the answer there. With a null
        // pointer the query still counts as handled.
        if (bool* answer = message.GetArgument<bool*>())
            *answer = m_target;
        return kMsgResultHandled;
    }
    if (message.GetId() == kMsgClearObjectiveTarget)
    {
        m_target = false;
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

// --- Debug action log ----------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyDebugActionLogComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyDebugActionLogComponent::Create() { return new (std::nothrow) KyDebugActionLogComponent(); }

KyComponentBase* KyDebugActionLogComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

int32_t KyDebugActionLogComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == kBeamMsgLevelStart)
        return kMsgResultHandled;
    // This reports not handled without asking the base class, whereas LevelStart is reported as
    // handled; neither message changes any state here.
    if (message.GetId() == kMsgSetDebugActionLog)
        return kMsgResultNotHandled;
    return KyComponentBase::HandleMessage(message);
}

void KyDebugActionLogComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->SubscribeToMsg(GetEntityHandle(), kBeamMsgLevelStart);
        entities->SubscribeToMsg(GetEntityHandle(), kMsgSetDebugActionLog);
    }
}

void KyDebugActionLogComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->UnSubscribeToMsg(GetEntityHandle(), kBeamMsgLevelStart);
        entities->UnSubscribeToMsg(GetEntityHandle(), kMsgSetDebugActionLog);
    }
    KyComponentBase::RemoveEntity();
}
