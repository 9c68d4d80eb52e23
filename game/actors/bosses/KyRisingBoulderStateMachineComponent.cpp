/*
 * Runs one boulder through five states in a fixed order: spawn, rising, hangtime, drop and death.
 * Tick lets the current state act first and then, while m_moving is set, adds m_accelY to
 * m_velocityY and that to the entity's y, so the states steer mainly by setting these fields. The
 * PostTick message drives the effects, the landing test, the launch clip and the final removal. Y
 * grows downward, so a rising speed is negative. The apex and the rise distance have to arrive, by
 * message or snapshot, before rising is entered, because that state reads them once.
 */
#include "game/actors/bosses/KyRisingBoulderStateMachineComponent.h"

#include <bit>

#include <tinyxml2.h>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/render/KyLayerManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/bosses/KyBosses_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/online/KyGameServices.h"
#include "game/online/KySoundMessage.h"

KY_DEFINE_TYPE_RECORD(KyRisingBoulderStateMachineComponent, KyComponentBase::GetStaticType())

// The boulder's state base: PostTick runs at each "PostTick".
class KyRisingBoulderStateMachineComponent::StateBase : public KyBaseEmptyState
{
public:
    explicit StateBase(KyRisingBoulderStateMachineComponent& owner) : m_owner(owner) {}
    virtual void PostTick(float dt) { (void)dt; }

protected:
    KyRisingBoulderStateMachineComponent& m_owner;
};

// Named rather than anonymous: the unity build joins this file with the
// other bosses' sources.
namespace RisingBoulderLocal
{
using Boulder = KyRisingBoulderStateMachineComponent;
using StateBase = Boulder::StateBase;

constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t SetBoulderInitData = KyHash::Compute("SetBoulderInitData");
constexpr uint32_t EnableMelee = KyHash::Compute("EnableMelee");
constexpr uint32_t ReachedApex = KyHash::Compute("reachedApex");

KyEntity* Entity(const Boulder& boulder) { return boulder.GetEntity(); }

void Goto(Boulder& boulder, const char* name) { KyStateMachineUtils::GotoState(boulder.GetStateStack(), name); }

class StateSpawn : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        if (KyComponentCollision* collision = m_owner.GetCollision())
        {
            // The component writes y itself, so the body's own gravity has to be off or both would
            // move it.
            collision->m_gravityEnabled = false;
            collision->UpdateGravityScale();
            collision->SetStepSyncEnabled(false);
        }
    }
    void PostTick(float dt) override
    {
        (void)dt;
        m_owner.SpawnEffect(m_owner.GetSettings().spawnEffect);
        m_owner.m_launchPending = true;
        Goto(m_owner, "rising");
    }
};

// Sets the speed and the deceleration on entry and then waits for the speed to run out; the moving
// itself is done by the component's Tick.
class StateRising : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        if (Entity(m_owner) == nullptr)
            return;
        m_targetY = m_owner.GetApexY();
        // The constant deceleration that stops a rise of riseDistance begun
        // at risingSpeed, in steps of 1/60 s.
        const float v = -m_owner.GetSettings().risingSpeed;
        const float step = v / 60.0f;
        // With D the rise distance and s the move of one step, the steps add up to D when the
        // change per step is -s*s / (2D + s); 3600 is 60 squared and turns that into units per
        // second squared. D is negative for a rise, as up is. Speed 1 and distance -1 give s =
        // -0.0167 and an acceleration of about 0.496 downward, which stops the boulder after about
        // two seconds.
        m_owner.m_accelY = -(step * step) / (2.0f * m_owner.GetRiseDistance() + step) * 3600.0f;
        m_owner.m_velocityY = v;
        m_owner.m_moving = true;
        m_owner.PlayTunableSound("risesound");
    }
    void Tick(float dt) override
    {
        (void)dt;
        KyEntity* entity = Entity(m_owner);
        // As long as the speed points up there is nothing to do. The first Tick that finds it at
        // zero or pointing down ends the rise, so a rising speed of zero ends it at once.
        if (entity == nullptr || m_owner.m_velocityY < 0.0f)
            return;
        // The steps need not stop exactly at the apex, since dt may differ from 1/60 s, so the
        // remaining error is removed by placing the entity there. Clearing m_moving below also
        // keeps the component's Tick from adding a move after this one.
        entity->Teleport(Math::KyVector2(entity->GetPosition().x, m_targetY), true);
        m_owner.m_velocityY = 0.0f;
        m_owner.m_moving = false;
        KyEntityMessage apex(ReachedApex);
        m_owner.SendMsgToEntity(apex);
        Goto(m_owner, "hangtime");
    }

private:
    float m_targetY = 0.0f;
};

class StateHangtime : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        m_timer = m_owner.GetSettings().hangTime;
        m_owner.m_moving = false;
    }
    void Tick(float dt) override
    {
        m_timer -= dt;
        // A hang time of zero or less drops the boulder at the first Tick.
        if (m_timer <= 0.0f)
            Goto(m_owner, "drop");
    }

private:
    float m_timer = 0.0f;
};

class StateDrop : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        const KyEntity* entity = Entity(m_owner);
        if (entity == nullptr)
            return;
        // The fall changes y and leaves x alone, so one ray on entry gives the ground height for
        // the whole fall.
        m_groundY = KyGameCollisionUtil::CastVerticalRayFromTop(entity->GetPosition().x);
        m_owner.m_accelY = m_owner.GetSettings().fallAccel;
        // The fall starts from rest. With a fallAccel of 10 and steps of 1/60 s, one second later
        // the speed is 10 and the distance fallen about 5.08.
        m_owner.m_velocityY = 0.0f;
        m_owner.m_moving = true;
        // With no ground below, the boulder would fall for ever: it goes now.
        if (m_groundY >= KyGameCollisionUtil::kNoHeight)
        {
            m_owner.m_moving = false;
            m_owner.ReleaseLaunchClip();
            // Without authority the boulder just stops here, and its removal is left to the
            // machine that owns it.
            if (m_owner.IsOwnedHere())
                m_owner.Remove();
        }
    }
    void PostTick(float dt) override
    {
        (void)dt;
        const KyEntity* entity = Entity(m_owner);
        // Larger y is lower, so reaching or passing m_groundY counts as landing. A fast boulder
        // may already be below the ground by then; it is not moved back, because the death state
        // hides it.
        if (entity == nullptr || entity->GetPosition().y < m_groundY)
            return;
        m_owner.SpawnEffect(m_owner.GetSettings().crashEndEffect);
        Goto(m_owner, "death");
    }

private:
    float m_groundY = 0.0f;
};

class StateDeath : public StateBase
{
public:
    using StateBase::StateBase;
    void OnEnter(const char* previous) override
    {
        (void)previous;
        KyEntity* entity = Entity(m_owner);
        if (entity == nullptr)
            return;
        entity->SetVisible(false);
        m_timer = Boulder::kRemoveDelay;
        m_clipReleased = false;
        m_owner.PlayTunableSound("impactsound");
        m_owner.m_moving = false;
        KyEntityMessage melee(EnableMelee);
        melee.SetArgument(false);
        m_owner.SendMsgToEntity(melee);
    }
    void PostTick(float dt) override
    {
        if (Entity(m_owner) == nullptr)
            return;
        // The clip goes at the first PostTick after the burst. This stands before the authority
        // test, so it happens on machines that do not own the boulder too.
        if (!m_clipReleased)
        {
            m_owner.ReleaseLaunchClip();
            m_clipReleased = true;
        }
        if (!m_owner.IsOwnedHere())
            return;
        // The delay runs down only where the boulder is owned. A machine that gains authority
        // later starts from the full delay.
        m_timer -= dt;
        if (m_timer <= 0.0f)
            m_owner.Remove();
    }

private:
    float m_timer = 0.0f;
    bool m_clipReleased = false;
};
}  // namespace RisingBoulderLocal

KyRisingBoulderStateMachineComponent::KyRisingBoulderStateMachineComponent() = default;

// Covers a component destroyed while it still holds its clip; with no clip held the call does
// nothing.
KyRisingBoulderStateMachineComponent::~KyRisingBoulderStateMachineComponent() { ReleaseLaunchClip(); }

KyComponentBase* KyRisingBoulderStateMachineComponent::Create()
{
    return CreateBody<KyRisingBoulderStateMachineComponent>();
}

KyComponentBase* KyRisingBoulderStateMachineComponent::Clone(const KyComponentBase* source)
{
    return CloneBody<KyRisingBoulderStateMachineComponent>(source);
}

bool KyRisingBoulderStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // A null element is accepted and leaves the settings as they are, while an element that the
    // base class refuses is a failure.
    if (!KyComponentBase::ReadXml(element) || element == nullptr)
        return element == nullptr;
    KyStateMachineUtils::ReadXmlFloat(element, "risingspeed", m_settings.risingSpeed);
    KyStateMachineUtils::ReadXmlFloat(element, "hangtime", m_settings.hangTime);
    KyStateMachineUtils::ReadXmlFloat(element, "fallaccel", m_settings.fallAccel);
    KyStateMachineUtils::ReadXmlName(element, "spawneffect", m_settings.spawnEffect);
    KyStateMachineUtils::ReadXmlName(element, "crashendeffect", m_settings.crashEndEffect);
    KyStateMachineUtils::ReadXmlName(element, "launchclipasset", m_settings.launchClipAsset);
    return true;
}

bool KyRisingBoulderStateMachineComponent::HasLocalAuthority() const
{
    return KyStateMachineUtils::OwnerHasLocalAuthority(*this);
}

void KyRisingBoulderStateMachineComponent::PostInitialize()
{
    using namespace RisingBoulderLocal;
    KyComponentBase::PostInitialize();
    SubscribePostTick(true);
    // The states are added once. A second PostInitialize finds them, keeps them and starts again
    // from spawn, so each state sets its own fields in OnEnter.
    if (m_states->FindState("spawn") == nullptr)
    {
        m_states->AddState("spawn", new RisingBoulderLocal::StateSpawn(*this));
        m_states->AddState("rising", new RisingBoulderLocal::StateRising(*this));
        m_states->AddState("hangtime", new RisingBoulderLocal::StateHangtime(*this));
        m_states->AddState("drop", new RisingBoulderLocal::StateDrop(*this));
        m_states->AddState("death", new RisingBoulderLocal::StateDeath(*this));
    }
    m_states->ChangeState("spawn", 0.0f, true);
}

void KyRisingBoulderStateMachineComponent::RemoveEntity()
{
    SubscribePostTick(false);
    // Released here and not left to the destructor, so the clip goes with the entity even if the
    // component lives longer.
    ReleaseLaunchClip();
    KyArmoryMessage::EndMeleeSweepAttack(m_owner, m_owner);
    KyComponentBase::RemoveEntity();
}

void KyRisingBoulderStateMachineComponent::Tick(float dt)
{
    KyEntity* entity = GetEntity();
    if (entity == nullptr)
        return;
    // The states run first: one that clears m_moving in this call also stops the move of the same
    // Tick.
    m_states->Update(dt);
    if (!m_moving)
        return;
    // The speed changes before the position does, and the deceleration worked out in StateRising
    // counts on this order. From a speed of -1 with an acceleration of 0.496, the first step of
    // 1/60 s moves the boulder by -0.01653.
    m_velocityY += dt * m_accelY;
    entity->Teleport(Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y + dt * m_velocityY), false);
}

int32_t KyRisingBoulderStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    using namespace RisingBoulderLocal;
    switch (message.GetId())
    {
    case PostTick:
        if (GetEntity() == nullptr || message.GetResult<bool>())
            return kMsgResultNotHandled;
        if (StateBase* top = TopStateAs<StateBase>())
            top->PostTick(message.GetArgument<float>());
        // Tested after the state's PostTick, so the request that StateSpawn makes there is served
        // within the same message.
        if (m_launchPending)
            CreateLaunchClip();
        return kMsgResultHandled;
    case SetBoulderInitData:
        // One message carries two inputs: the apex in its argument and the rise distance in its
        // result.
        m_apexY = message.GetArgument<float>();
        m_riseDistance = message.GetResult<float>();
        return kMsgResultHandled;
    default: return KyComponentBase::HandleMessage(message);
    }
}

KY_DEFINE_HANDLED_MESSAGES(KyRisingBoulderStateMachineComponent, RisingBoulderLocal::PostTick,
                           RisingBoulderLocal::SetBoulderInitData)

void KyRisingBoulderStateMachineComponent::CreateLaunchClip()
{
    // Cleared before the checks, so an empty asset name or a failed creation is not tried again at
    // each PostTick.
    m_launchPending = false;
    KyEntity* entity = GetEntity();
    if (entity == nullptr || m_settings.launchClipAsset.IsEmpty() || m_launchClip.GetId() != 0)
        return;
    KyMovieClipHandle::NewMovieClip(m_launchClip, m_settings.launchClipAsset.CStr());
    KyMovieClipObject* clip = m_launchClip.GetId() != 0 ? m_launchClip.Get() : nullptr;
    if (clip == nullptr)
        return;
    clip->SetClipFlags(uint8_t(clip->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
    // If there is no such layer the clip is still placed below, just not added to a layer.
    if (KyLayerManager* layers = KyGameServices::Get().m_layerManager;
        layers != nullptr && kLaunchClipLayer < layers->GetLayerCount())
        layers->AddToLayer(kLaunchClipLayer, clip, entity->GetDepth() + 1);
    const float x = entity->GetPosition().x;
    clip->SetPositionXYZ(Math::KyVector3(x, KyGameCollisionUtil::CastVerticalRayFromTop(x), entity->GetPosition().z));
}

void KyRisingBoulderStateMachineComponent::ReleaseLaunchClip()
{
    if (m_launchClip.GetId() != 0)
        m_launchClip.RemoveFromParentAndRelease();
}

void KyRisingBoulderStateMachineComponent::SpawnEffect(const KyStringFixed<64>& name)
{
    if (!name.IsEmpty())
        KyParticleMessageDefs::SpawnEffect(m_owner, name, "KyRisingBoulderStateMachineComponent::RequestSpawnLaunchAssets");
}

void KyRisingBoulderStateMachineComponent::PlayTunableSound(const char* tunable)
{
    KyStringFixed<64> name;
    // An empty name, which is the default passed here, means that the boulder stays silent.
    KyTunableUtils::GetString(m_owner, KyHash::Compute(tunable), KyStringFixed<64>(), name);
    if (name.IsEmpty())
        return;
    // The handle ends with this call, so nothing here can stop the sound later.
    KySoundPlayHandle handle;
    KySoundMessage::RequestPlaySound(handle, m_owner, m_owner, name.CStr(), true, false, true);
}

void KyRisingBoulderStateMachineComponent::Remove()
{
    if (KyEntity* entity = GetEntity())
        entity->Destroy();
}

bool KyRisingBoulderStateMachineComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    if (mode != 2)
        return false;
    // Neither the current state nor the speed is sent: each machine runs the states for itself
    // from these two values. FromSnapshot reads them in the same order, and values that arrive
    // after rising was entered do not change that rise.
    stream.WriteU32(std::bit_cast<uint32_t>(m_apexY));
    stream.WriteU32(std::bit_cast<uint32_t>(m_riseDistance));
    return true;
}

bool KyRisingBoulderStateMachineComponent::FromSnapshot(KyInputStream& stream)
{
    m_apexY = std::bit_cast<float>(stream.ReadU32());
    m_riseDistance = std::bit_cast<float>(stream.ReadU32());
    return true;
}
