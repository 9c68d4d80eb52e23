/*
 * On a peer that isn't remote, Tick feeds the agent's position, facing and motion into a small
 * mode machine and sends the resulting move code as a control message to its own entity. PostTick
 * does the second half: it carries out the blade sweep the tick asked for, then stores the camera
 * view, so each decision rests on a view taken before that tick. Tick also records the position
 * that the sweep uses as its back end, so the sweep depends on Tick having run first.
 */
#include "game/actors/fbi/KyFbiBulldogzerAiComponent.h"

#include <algorithm>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/fbi/KyFbiMiniMechStateMachineComponent.h"
#include "game/camera/KyCameraUtils.h"
#include "game/online/KyHealthUtils.h"
#include "game/online/KySoundMessage.h"

KY_DEFINE_TYPE_RECORD(KyFbiBulldogzerAiComponent, KyComponentBase::GetStaticType())

namespace
{
constexpr uint32_t kDozerControlMove = KyHash::Compute("CharacterControlMove");
constexpr uint32_t kDozerPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kDozerIsWalking = KyHash::Compute("IsWalking");
constexpr uint32_t kDozerInformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t kDozerDespawnCustom = KyHash::Compute("RequestDespawnDueToCustom");
constexpr uint32_t kDozerEnableDespawn = KyHash::Compute("RequestEnableDespawn");

KyEntity* DozerResolve(const KyEntityHandle& handle) { return handle.IsValid() ? handle.Get() : nullptr; }
}  // namespace

KyFbiBulldogzerAiComponent::KyFbiBulldogzerAiComponent(int32_t priority) : KyComponentBase(priority) {}

KyFbiBulldogzerAiComponent::~KyFbiBulldogzerAiComponent() = default;

KyComponentBase* KyFbiBulldogzerAiComponent::Create() { return new (std::nothrow) KyFbiBulldogzerAiComponent(); }

KyComponentBase* KyFbiBulldogzerAiComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyFbiBulldogzerAiComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->SubscribeToMsg(m_owner, kDozerPostTick);
    KyControlEnemyMessage::Spawn(m_owner, "spawn");
    m_movingLeft = true;
    const KyEntity* entity = DozerResolve(m_owner);
    KyBounds2D view;
    // Being right of the view's middle means driving left. With a view from 0 to 20 the middle is
    // 10, so an agent at x = 22 goes left and one at -2 goes right. Without a camera it goes left.
    if (entity != nullptr && KyCameraUtils::GetActiveCameraView(view))
        m_movingLeft = (view.m_left + view.m_right) * 0.5f < entity->GetPosition().x;
    StartDrivingSound();
    m_mode = kModeDriveIn;
}

void KyFbiBulldogzerAiComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        entities->UnSubscribeToMsg(m_owner, kDozerPostTick);
    StopDrivingSound();
    KyComponentBase::RemoveEntity();
}

void KyFbiBulldogzerAiComponent::StartDrivingSound()
{
    if (DozerResolve(m_owner) != nullptr)
        KySoundMessage::RequestPlaySound(m_drivingSound, m_owner, m_owner, kDrivingSound, true, false, true);
}

void KyFbiBulldogzerAiComponent::StopDrivingSound()
{
    // An empty handle means there is nothing to stop, so pause, death and removal can each call
    // this in any order.
    if (m_drivingSound.IsEmpty())
        return;
    if (DozerResolve(m_owner) != nullptr)
        KySoundMessage::RequestStopSound(m_owner, m_owner, m_drivingSound);
    m_drivingSound = KySoundPlayHandle();
}

void KyFbiBulldogzerAiComponent::ChangeMode(int32_t mode)
{
    if (mode == kModeDriveIn)
        StartDrivingSound();
    else if (mode == kModePause)
    {
        // A draw of 0.4 gives 0.5 + 0.5 * 0.4 = 0.7 s. The field counts down here but counts up as
        // stuck time in the drive across, so entering either mode sets it anew.
        m_modeTimer = kPauseBase + kPauseSpread * KyRandNumManager::GetInstance()->RandUnit();
        KyArmoryMessage::EndExpirationMeleeSweepAttack(m_owner, m_owner);
        m_walking = false;
        StopDrivingSound();
    }
    else if (mode == kModeDriveAcross)
    {
        m_modeTimer = 0.0f;
        m_walking = true;
        StartDrivingSound();
    }
    m_mode = mode;
}

bool KyFbiBulldogzerAiComponent::IsMoving() const
{
    // A driver's own body sits on its vehicle's seat; the vehicle is what rolls.
    const KyEntityHandle mount = KyCharacterUtils::GetBottomMount(m_owner);
    return KyFbiMiniMechStateMachineComponent::IsBodyMoving(DozerResolve(mount.IsNull() ? m_owner : mount));
}

int32_t KyFbiBulldogzerAiComponent::StepMode(float dt, float x, bool moving, bool facingLeft, const KyBounds2D& view)
{
    int32_t travel = m_movingLeft ? 1 : 2;
    if (m_mode == kModeDriveIn)
    {
        m_walking = true;
        // With a view from 0 to 20 the pause begins at any x from 1.5 to 18.5. Without a valid
        // view the agent simply keeps driving.
        if (view.m_valid && x >= view.m_left + kViewInset && x <= view.m_right - kViewInset)
        {
            ChangeMode(kModePause);
            return 0;
        }
        // Pushed on all the way in: an order withdrawn while it rolls lets
        // its body stand and brake, the next tick's order starts it again,
        // and it would go from standing to walking every few frames.
        (void)moving;
        return travel;
    }
    if (m_mode == kModePause)
    {
        m_walking = false;
        m_modeTimer -= dt;
        if (m_modeTimer <= 0.0f)
        {
            m_modeTimer = 0.0f;
            m_walking = true;
            StartDrivingSound();
            m_mode = kModeDriveAcross;
            return 0;
        }
        // A move code goes out in the pause only while the agent faces the wrong way, to turn it
        // round; once the facing agrees, 0 holds it still.
        return facingLeft != m_movingLeft ? travel : 0;
    }
    if (m_mode != kModeDriveAcross)
        return 0;
    m_walking = true;
    bool stuck = false;
    // Only an unbroken standstill counts, as one moving tick clears the time. At dt = 0.1 the
    // timer reads 0.1, 0.2, 0.3, so the third still tick passes 0.25 and reverses the agent.
    if (moving)
        m_modeTimer = 0.0f;
    else if ((m_modeTimer += dt) >= kStuckTime)
    {
        // Blocked: a pause, then back the other way.
        ChangeMode(kModePause);
        m_movingLeft = !m_movingLeft;
        // The code was taken from the old direction at the top; left as it was, this tick's order
        // would push into the obstacle once more.
        travel = m_movingLeft ? 1 : 2;
        stuck = true;
    }
    // Only a request, served in HandlePostTick. The tick that got stuck makes none, because
    // ChangeMode has just ended the sweep.
    if (!stuck && KyHealthUtils::IsAlive(m_owner))
        m_sweepPending = true;
    // With a view from 0 to 20 the agent leaves at x = 23 going right or -3 going left. The side
    // must match the direction, so one still coming in at -4 and going right stays.
    if (view.m_valid && ((!m_movingLeft && x >= view.m_right + kDespawnBeyondView) ||
                         (m_movingLeft && x <= view.m_left - kDespawnBeyondView)))
    {
        m_despawnAsked = true;
        KyEntityMessage despawn(kDozerDespawnCustom);
        SendMsgToEntity(despawn);
    }
    return travel;
}

void KyFbiBulldogzerAiComponent::Tick(float dt)
{
    KyEntity* entity = DozerResolve(m_owner);
    if (entity == nullptr)
        return;
    if (entity->GetAuthorityState() != kEntityAuthorityRemote)
    {
        const int32_t move =
            StepMode(dt, entity->GetPosition().x, IsMoving(), entity->GetScale().x < 0.0f, m_view);
        KyControlCharacterMessage::tControlData control;
        control.move = move;
        KyEntityMessage order(kDozerControlMove);
        // The message carries a pointer to the local above, so it is valid only while
        // SendMsgToEntity runs.
        order.SetArgument<const KyControlCharacterMessage::tControlData*>(&control);
        order.SetFlag(KyEntityMessage::kFlagFromOwnEntity);
        SendMsgToEntity(order);
    }
    // The messages sent above may have led to the entity's removal, so the pointer is fetched
    // again.
    if ((entity = DozerResolve(m_owner)) == nullptr)
        return;
    entity->UpdateTransform();
    m_lastPosition = Math::KyVector2(entity->GetWorldPosition().x, entity->GetWorldPosition().y);
}

void KyFbiBulldogzerAiComponent::SweepBlade()
{
    KyEntity* entity = DozerResolve(m_owner);
    if (entity == nullptr)
        return;
    entity->UpdateTransform();
    const float reach = m_movingLeft ? -kSweepReach : kSweepReach;
    const Math::KyVector2 front(entity->GetWorldPosition().x + reach, entity->GetWorldPosition().y - kSweepLift);
    // Driving right from x = 10 to 10.2 since Tick puts the ends at 10.7 and 10.9. The lift is
    // subtracted because y grows downward.
    const Math::KyVector2 back(m_lastPosition.x + reach, m_lastPosition.y - kSweepLift);
    const KyEntityHandle rider = KyDuvevRideMessage::GetDuvevRider(m_owner);
    if (!rider.IsNull())
        KyArmoryMessage::RequestMeleeSweepAttack(m_owner, "fbi_bulldogzermelee_rider", front, back, 0.0f, false,
                                                 kSweepExpiry, rider, 0);
    else
        KyArmoryMessage::RequestMeleeSweepAttack(m_owner, "fbi_bulldogzermelee", front, back, 0.0f, false,
                                                 kSweepExpiry);
}

void KyFbiBulldogzerAiComponent::HandlePostTick()
{
    const KyEntity* entity = DozerResolve(m_owner);
    if (entity == nullptr)
        return;
    if (m_sweepPending)
    {
        SweepBlade();
        m_sweepPending = false;
    }
    if (entity->GetAuthorityState() != kEntityAuthorityRemote)
    {
        KyBounds2D view;
        // Without a camera the old view is dropped, so StepMode neither ends the drive in nor asks
        // for a despawn on outdated edges.
        m_view = KyCameraUtils::GetActiveCameraView(view) ? view : KyBounds2D();
    }
}

int32_t KyFbiBulldogzerAiComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kDozerPostTick)
    {
        HandlePostTick();
        return kMsgResultNotHandled;
    }
    // Answered before the role handler below can see it, so the request changes nothing here.
    if (id == kDozerEnableDespawn)
        return kMsgResultHandled;
    if (id == kDozerIsWalking)
    {
        // The flag marks the question as answered even when the result is 0 for not walking.
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return m_walking ? kMsgResultHandled : 0;
    }
    if (id == kDozerInformDeath)
    {
        StopDrivingSound();
        return kMsgResultNotHandled;
    }
    if (int32_t result = 0; KyStateMachineUtils::HandleRoleAiMessage(*this, m_common, message, result))
        return result;
    return KyComponentBase::HandleMessage(message);
}
