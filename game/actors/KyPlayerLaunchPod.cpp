// The launch pod, the self-revive, the fall-out and orphan checks and the
// screen-edge step of the player control component.
#include "game/actors/KyPlayerLaunchPod.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/KyAABB.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyInformHudMessage.h"
#include "engine/input/KyDuvevGamePad.h"
#include "engine/input/KyGameUserBase.h"
#include "game/actors/KyCharacterCombat_local.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyHitSweepQuery.h"
#include "game/online/KyMetricsPlayerStatsMessage.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyPlayerControlComponent_local.h"
#include "game/online/KyLevelRange.h"
#include "game/components/KyLevelQueries.h"
#include "game/camera/KyCameraUtils.h"
#include "game/online/KyReplicationRecords.h"
#include "game/profile/KyGameUserProfileEconomy.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "game/actors/KyCharacterComponent.h"
#include "game/actors/KyComponentNetEvents.h"

namespace KyLaunchPodLocal
{
Math::KyVector2 PodPos(const KyEntity* entity) { return Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y); }

constexpr uint32_t kPodMsgModeActive = KyHash::Compute("PlayerLaunchPodModeActive");
constexpr uint32_t kPodMsgForceActive = KyHash::Compute("PlayerForceLaunchPodModeActive");
constexpr uint32_t kPodMsgTrigger = KyHash::Compute("PlayerTriggerLaunchPod");
constexpr uint32_t kPodMsgSelfRevive = KyHash::Compute("RequestSelfRevive");
constexpr uint32_t kPodMsgCanSelfRevive = KyHash::Compute("QueryPlayerCanSelfRevive");
constexpr uint32_t kPodMsgLaunchPodState = KyHash::Compute("CharacterRequestLaunchPodState");
constexpr uint32_t kPodMsgGrenadeAttack = KyHash::Compute("ArmoryGenerateGrenadeAttack");
constexpr uint32_t kPodMsgHealPercent = KyHash::Compute("RequestHealPercent");
constexpr uint32_t kPodMsgQueryPushWalls = KyHash::Compute("QueryPushWalls");
constexpr uint32_t kPodMsgPendingEnd = KyHash::Compute("QueryPendingEndLevel");
constexpr uint32_t kPodMsgPlayerRevive = KyHash::Compute("InformPlayerRevive");
constexpr uint32_t kPodMsgUpdateCollected = KyHash::Compute("RequestUpdateCollectedItems");
constexpr uint32_t kPodMsgOrphaned = KyHash::Compute("InformOrphanedPlayerCharacter");
constexpr uint32_t kPodMsgHealthIsAlive = KyHash::Compute("HealthIsAlive");
constexpr uint32_t kPodBoomGrenade = KyHash::Compute("launchpod_boom");
// The attack category of the boom ("playerattackvolume").
constexpr uint16_t kPodBoomCategory = 64;
// The sweep stops at level geometry (terrain and dig-through ground).
constexpr uint16_t kPodAimSweepCategory = 5;
constexpr float kPodAimSweepWidth = 0.015625f;
// The slide leaves the surface by this much.
constexpr float kPodSurfaceGap = 0.00048828125f;
// The aim follows a remote aim at this fraction a tick when close.
constexpr float kPodRemoteCloseFraction = 0.1f;
// Compared on each axis separately, not as a straight-line distance.
constexpr float kPodRemoteCloseDistance = 4.0f;
constexpr float kPodPutOnGroundLift = 2.0f;

// The values are the indices handed to the pad's GetAction, so the entries must keep their order.
enum eAction : int32_t
{
    kPodMoveUp,
    kPodMoveDown,
    kPodMoveLeft,
    kPodMoveRight,
    kPodDodge,
    kPodJump,
    kPodShoot,
    kPodAutoShoot,
    kPodGrenade,
    kPodReloadGun,
    kPodPause,
    kPodInteract
};

bool IsFinite(const Math::KyVector2& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

bool IsAlive(KyPlayerControlComponent& control)
{
    KyEntityMessage alive(kPodMsgHealthIsAlive);
    alive.SetArgument(true);
    // Needs both a handler and a true answer. An entity on which nothing handles the query counts
    // as dead, although the argument starts out true.
    return control.SendMsgToEntity(alive) == kMsgResultHandled && alive.GetArgument<bool>();
}

KyGameUserBase* UserOf(const KyPlayerControlComponent& control)
{
    KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    return users != nullptr ? users->GetActiveGameUser(control.GetPlayerIndex()) : nullptr;
}

void Clamp(Math::KyVector2& p, const Math::KyAABB& area)
{
    // The inner max keeps std::clamp's rule that the lower bound may not exceed the upper. If
    // walls squeeze the area to a minimum of 10 and a maximum of 8, the point goes to 10.
    p.x = std::clamp(p.x, area.m_minX, std::max(area.m_minX, area.m_maxX));
    p.y = std::clamp(p.y, area.m_minY, std::max(area.m_minY, area.m_maxY));
}

// Sweeps from the aim toward the target; on a hit the target stops there.
// Answers whether it hit, with the hit's normal.
bool SweepTo(const Math::KyVector2& aim, Math::KyVector2& target, const KyEntityHandle& owner, Math::KyVector2& normal)
{
    KyHitSweepQuery sweep;
    // Without a hit, target and normal are left as they were.
    if (!sweep.Run(aim, target, kPodAimSweepWidth, kPodAimSweepCategory, 0, owner))
        return false;
    const KyHitSweepQuery::tHit& hit = sweep.GetHits().front();
    const Math::KyVector2 d(target.x - aim.x, target.y - aim.y);
    // The hit distance is used as a fraction of the path: from (0, 0) toward (10, 0), a distance
    // of 0.4 stops the target at (4, 0).
    const float fraction = std::clamp(hit.distance, 0.0f, 1.0f);
    target = Math::KyVector2(aim.x + d.x * fraction, aim.y + d.y * fraction);
    normal = hit.normal;
    return true;
}
}  // namespace KyLaunchPodLocal

using namespace KyLaunchPodLocal;

bool KyPlayerLaunchPod::GetAllowedArea(Math::KyAABB& area, float inset)
{
    const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
    if (camera == nullptr)
        return false;
    float left, right, top, bottom;
    camera->GetBounds(left, right, top, bottom);
    // The inset shrinks the view on all four sides, with y growing downward: a view from 0 to 100
    // and an inset of 4 leave 4 to 96.
    area = Math::KyAABB(left + inset, top + inset, right - inset, bottom - inset);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage query(kPodMsgQueryPushWalls);
        query.SetArgument<Math::KyAABB*>(&area);
        // Subscribers get a pointer to the caller's rectangle and change it in place. It can come
        // back with its sides crossed, which is why Clamp guards its bounds.
        entities->SendMsgToSubscribers(query);
    }
    return true;
}

void KyPlayerLaunchPod::SetRemoteAim(const Math::KyVector2& aim)
{
    // A value that is not finite would stick, because AimStep moves m_aim by its difference from
    // the remote aim and a NaN does not leave such a sum.
    if (!IsFinite(aim))
        return;
    // The first aim after a reset is where the pod aims; later ones are followed.
    if (!m_aimReceived)
        m_aim = aim;
    m_remoteAim = aim;
    m_aimReceived = true;
}

void KyPlayerLaunchPod::Boom(KyPlayerControlComponent& control)
{
    // Only the controlling machine makes the attack, so the copies of this character do not each
    // add one of their own.
    if (!control.IsLocallyControlled())
        return;
    KyEntityMessage boom(kPodMsgGrenadeAttack);
    boom.SetArgument<uint32_t>(kPodBoomGrenade);
    // The attack category goes in the result slot, beside the grenade id in the argument.
    boom.SetResult<uint16_t>(kPodBoomCategory);
    control.SendMsgToEntity(boom);
}

void KyPlayerLaunchPod::SetMode(KyPlayerControlComponent& control, int32_t mode)
{
    KyEntity* owner = control.GetEntity();
    const KyEntityHandle handle = control.GetEntityHandle();
    switch (mode)
    {
    case kModeOff:
        m_mode.exchange(kModeOff);
        m_timer = 0.0f;
        // Puts back the default that Relaunch may have switched off, so that the next landing
        // heals again.
        m_healOnLanding = true;
        m_aimReceived = false;
        return;
    case kModeAiming:
        m_mode.exchange(kModeAiming);
        m_timer = control.GetLaunchPodAimTime();
        m_aimReceived = false;
        // Aiming starts at the character's own position, so a caller that wants another starting
        // point must move the character before this call.
        m_aim = owner != nullptr ? PodPos(owner) : Math::KyVector2(0.0f, 0.0f);
        // The controlling machine shows the aim and keeps the plain time. A copy waits longer,
        // which leaves room for PlayerTriggerLaunchPod to arrive before the copy would launch by
        // itself.
        if (control.IsLocallyControlled())
            KyInformHudMessage::InformLaunchPodAim(handle, m_aim, m_timer);
        else
            m_timer += kRemoteExtraAimTime;
        {
            KyEntityMessage state(kPodMsgLaunchPodState);
            // The state is 1 on entering aiming and 0 on starting to travel; Cancel sends 2.
            state.SetArgument<int32_t>(1);
            control.SendMsgToEntity(state);
        }
        return;
    case kModeTravelling:
    {
        // The old mode decides below whether an aim was chosen, so it has to be taken in the same
        // step that sets the new one.
        const int32_t old = m_mode.exchange(kModeTravelling);
        m_timer = control.GetLaunchPodTravelTime();
        m_aimReceived = false;
        // A launch straight from off has no chosen aim, so it uses the character's position and
        // booms at the start. Coming from aiming, m_aim already holds the stick's or the trigger's
        // spot and must not be overwritten.
        if (old == kModeOff)
        {
            m_aim = owner != nullptr ? PodPos(owner) : Math::KyVector2(0.0f, 0.0f);
            Boom(control);
        }
        KyInformHudMessage::InformLaunchPodAim(handle);
        // Only the machine with authority announces the spot to the others.
        if (owner != nullptr && (owner->GetAuthorityState() == kEntityAuthorityLocal ||
                                 owner->GetAuthorityState() == kEntityAuthorityRequested))
            KyGameEntityUtils::SendRemotePlayerPosition(handle, m_aim);
        KyEntityMessage state(kPodMsgLaunchPodState);
        state.SetArgument<int32_t>(0);
        control.SendMsgToEntity(state);
        // The character is moved when the travel begins; Land does not move it.
        if (owner != nullptr)
            owner->Teleport(m_aim, true);
        return;
    }
    default: return;
    }
}

void KyPlayerLaunchPod::Relaunch(KyPlayerControlComponent& control, float travelTime)
{
    // A relaunch is a mere change of place: cleared here, the flag makes Land skip the heal, the
    // revive count and the landing boom.
    m_healOnLanding = false;
    SetMode(control, kModeTravelling);
    // Must follow SetMode, which has just put the full travel time into the timer. With a
    // travelTime of 0 the pod lands on the next Step.
    m_timer = travelTime;
}

void KyPlayerLaunchPod::Land(KyPlayerControlComponent& control)
{
    // Land resets the fields itself instead of calling SetMode, because kModeOff would set
    // m_healOnLanding to true before it is tested below.
    m_mode.exchange(kModeOff);
    m_timer = 0.0f;
    m_aimReceived = false;
    if (m_healOnLanding)
    {
        KyEntityMessage heal(kPodMsgHealPercent);
        heal.SetArgument(100.0f);
        control.SendMsgToEntity(heal);
        // Counted together with the heal, so a landing after Relaunch does not add a revive to the
        // player's stats.
        KyMetricsPlayerStatsMessage::Revived(control.GetEntityHandle());
        Boom(control);
    }
    m_healOnLanding = true;
}

void KyPlayerLaunchPod::Cancel(KyPlayerControlComponent& control)
{
    KyEntityMessage state(kPodMsgLaunchPodState);
    state.SetArgument<int32_t>(2);
    control.SendMsgToEntity(state);
    KyInformHudMessage::InformLaunchPodAim(control.GetEntityHandle());
    // Going off without Land means no heal, no boom and no revive count.
    SetMode(control, kModeOff);
}

void KyPlayerLaunchPod::Step(KyPlayerControlComponent& control, float dt)
{
    // Runs before the mode is looked at, so an aim that came in is already in m_remoteAim when
    // AimStep follows it.
    ReplayAimEvents(control);
    switch (m_mode.load())
    {
    case kModeAiming: AimStep(control, dt); return;
    case kModeTravelling:
        m_timer -= dt;
        if (m_timer <= 0.0f)
            Land(control);
        return;
    default: return;
    }
}

void KyPlayerLaunchPod::AimStep(KyPlayerControlComponent& control, float dt)
{
    // Written as a negation so that a NaN is turned away along with zero and negative steps.
    if (!(dt > 0.0f))
        return;
    Math::KyVector2 delta(0.0f, 0.0f);
    KyDuvevGamePad* pad = control.GetGamePad();
    if (control.GetPlayerIndex() != KyPlayerControlComponent::kNoControlUser && pad != nullptr &&
        m_mode.load() != kModeOff)
    {
        // A press only empties the timer. The aim still moves this step, a pending level end can
        // still cancel, and the launch follows at the timer test below.
        for (int32_t action : {kPodJump, kPodShoot, kPodDodge, kPodGrenade, kPodInteract})
            if (pad->GetAction(action).m_pressed)
                m_timer = 0.0f;
        const float t = control.GetRunThreshold();
        const float x = pad->GetLeftStick().m_x;
        const float y = pad->GetLeftStick().m_y;
        const bool left = x <= -t || pad->GetAction(kPodMoveLeft).m_down;
        const bool right = x >= t || pad->GetAction(kPodMoveRight).m_down;
        const bool up = y > t || pad->GetAction(kPodMoveUp).m_down;
        const bool down = y < -t || pad->GetAction(kPodMoveDown).m_down;
        // Opposite directions held together cancel out.
        const float dx = left == right ? 0.0f : (left ? -1.0f : 1.0f);
        // Up gives -1 because y grows downward in the level, while the stick's y grows upward.
        const float dy = up == down ? 0.0f : (up ? -1.0f : 1.0f);
        const float length = std::sqrt(dx * dx + dy * dy);
        // Dividing by the length keeps a diagonal as fast as a straight move: right and down
        // together give about 0.71 of the speed on each axis.
        if (length > 0.0f)
            delta = Math::KyVector2(dx / length * kAimSpeed * dt, dy / length * kAimSpeed * dt);
        // Called even when delta is zero, because MoveAim also pulls a resting aim back into the
        // allowed area as the view moves.
        MoveAim(control, delta);
    }
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        int32_t pending = -1;
        KyEntityMessage query(kPodMsgPendingEnd);
        query.SetArgument<int32_t>(pending);
        entities->SendMsgToSubscribers(query);
        pending = query.GetArgument<int32_t>();
        // A result of -1 means that nobody answered and 0 that no end is pending; any other value
        // calls off the launch.
        if (pending != 0 && pending != -1)
        {
            Cancel(control);
            return;
        }
    }
    m_timer -= dt;
    // After a press the timer is already below zero here, so the launch happens in the same step.
    if (m_timer <= 0.0f)
    {
        SetMode(control, kModeTravelling);
        return;
    }
    const KyEntityHandle handle = control.GetEntityHandle();
    if (control.IsLocallyControlled())
    {
        KyInformHudMessage::InformLaunchPodAim(handle, m_aim, m_timer);
        return;
    }
    // Until a first aim arrives, a copy keeps the starting point and shows nothing.
    if (!m_aimReceived)
        return;
    const float ddx = m_remoteAim.x - m_aim.x;
    const float ddy = m_remoteAim.y - m_aim.y;
    // Within 4 units on both axes the aim closes a tenth of the gap per step, so a gap of 2
    // shrinks by 0.2. Farther away the fraction is dt: a gap of 10 at a dt of 0.02 also shrinks by
    // 0.2.
    const float f = (std::fabs(ddx) <= kPodRemoteCloseDistance && std::fabs(ddy) <= kPodRemoteCloseDistance)
                        ? kPodRemoteCloseFraction
                        : dt;
    m_aim.x += ddx * f;
    m_aim.y += ddy * f;
    // A range with a width wraps around in x, so the followed aim is brought back into it. A width
    // of 0 skips the wrap.
    if (const KyLevelRange* range = KyLevelUtils::GetLevelRange(); range != nullptr && range->m_width > 0.0f)
        m_aim.x = KyMathUtils::WrapRange(m_aim.x, range);
    KyInformHudMessage::InformLaunchPodAim(handle, m_aim, m_timer);
}

void KyPlayerLaunchPod::MoveAim(KyPlayerControlComponent& control, const Math::KyVector2& delta)
{
    const KyGameUserBase* user = UserOf(control);
    // Only a player local to this machine steers here; copies get their aim through SetRemoteAim.
    if (user == nullptr || !user->IsNetPlayerLocal())
        return;
    Math::KyAABB area;
    if (!GetAllowedArea(area, kViewInset))
        return;
    Math::KyVector2 target(m_aim.x + delta.x, m_aim.y + delta.y);
    Clamp(target, area);
    const float dx = target.x - m_aim.x;
    const float dy = target.y - m_aim.y;
    if (dx * dx + dy * dy > 0.0f)
    {
        const KyEntityHandle owner = control.GetEntityHandle();
        // SweepTo overwrites target with the hit point, so the original goal is kept to work out
        // the part of the move that is left.
        const Math::KyVector2 wanted = target;
        Math::KyVector2 n;
        if (SweepTo(m_aim, target, owner, n))
        {
            const float nl = std::sqrt(n.x * n.x + n.y * n.y);
            if (nl > 0.0f)
            {
                // Brought to length 1 so that the surface gap and the slide below are measured in
                // level units.
                n = Math::KyVector2(n.x / nl, n.y / nl);
                const Math::KyVector2 tangent(n.y, -n.x);
                const Math::KyVector2 rest(wanted.x - target.x, wanted.y - target.y);
                const float along = rest.x * tangent.x + rest.y * tangent.y;
                // Zero means the move met the surface head-on; the aim then stays at the hit
                // point.
                if (along != 0.0f)
                {
                    // The whole remaining length is kept along the surface, not just its
                    // projection. From (0, 0) toward (3, 4) with a floor at y 2, the hit is (1.5,
                    // 2) and the rest is 2.5 long, so the slide ends at x 4, lifted off the floor
                    // by the gap.
                    const float remaining = std::sqrt(rest.x * rest.x + rest.y * rest.y) * (along > 0.0f ? 1.0f : -1.0f);
                    target = Math::KyVector2(target.x + tangent.x * remaining + n.x * kPodSurfaceGap,
                                             target.y + tangent.y * remaining + n.y * kPodSurfaceGap);
                    // The slide may have left the area, so the clamp is repeated. The sweep after
                    // it must come last, since it keeps the final target from lying behind other
                    // geometry.
                    Clamp(target, area);
                    Math::KyVector2 ignored;
                    // The second normal is not used, so there is at most one slide per step.
                    SweepTo(m_aim, target, owner, ignored);
                }
            }
        }
    }
    // An aim at rest sends nothing, which keeps the network quiet while the player holds still.
    const bool moved = target.x != m_aim.x || target.y != m_aim.y;
    m_aim = target;
    if (moved)
        SendAim(control);
}

// Network event kind 0 of the player control: the aim, for the copies of this
// character on the other machines.
void KyPlayerLaunchPod::SendAim(KyPlayerControlComponent& control) const
{
    const KyEntity* entity = control.GetEntity();
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    // A serial of 0 gives the event no component to be addressed to, so nothing is sent;
    // ReplayAimEvents skips the same case.
    if (entity == nullptr || channel == nullptr || control.GetSerial() == 0)
        return;
    // Layout: the kind in byte 0, x in bytes 1 to 4 and y in bytes 5 to 8. ApplyAimEvent reads the
    // same offsets, so both must change together.
    uint8_t body[kAimEventSize] = {kAimEventKind};
    std::memcpy(body + 1, &m_aim.x, sizeof(float));
    std::memcpy(body + 5, &m_aim.y, sizeof(float));
    channel->Send(*entity, uint8_t(control.GetSerial()), body, sizeof(body));
}

void KyPlayerLaunchPod::ApplyAimEvent(void* context, const uint8_t* data, size_t size)
{
    // Other kinds of the control's events are not the pod's; a short aim is dropped.
    if (size < kAimEventSize || data[0] != kAimEventKind)
        return;
    Math::KyVector2 aim;
    std::memcpy(&aim.x, data + 1, sizeof(float));
    std::memcpy(&aim.y, data + 5, sizeof(float));
    // A value that is not finite goes past the wrap unchanged and is then refused by SetRemoteAim.
    if (const KyLevelRange* range = KyLevelUtils::GetLevelRange(); range != nullptr && range->m_width > 0.0f &&
                                                                   std::isfinite(aim.x))
        aim.x = KyMathUtils::WrapRange(aim.x, range);
    // The context is the pod that ReplayAimEvents passed as this.
    static_cast<KyPlayerLaunchPod*>(context)->SetRemoteAim(aim);
}

void KyPlayerLaunchPod::ReplayAimEvents(KyPlayerControlComponent& control)
{
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (channel == nullptr || control.IsLocallyControlled() || control.GetSerial() == 0)
        return;
    // The returned frame is the starting point of the next call, so an event already replayed is
    // not applied again.
    m_lastAimEventFrame = KyComponentNetEvents::Replay(*channel, control.GetEntityHandle(),
                                                       uint8_t(control.GetSerial()), m_lastAimEventFrame,
                                                       &KyPlayerLaunchPod::ApplyAimEvent, this);
}

bool KyPlayerLaunchPod::ConsumeHeart(KyPlayerControlComponent& control)
{
    KyGameUserBase* user = UserOf(control);
    // Without a user or a profile no heart can be spent, and the revive request lapses.
    if (user == nullptr || user->m_profile == nullptr)
        return false;
    return KyGameUserProfileUtils::SpendHeartItem(*user->m_profile,
                                                  KyGameEntityUtils::HasNoLivesModifier(control.GetEntityHandle()),
                                                  KyLevelUtils::GetLevelType() == 1);
}

void KyPlayerLaunchPod::ReviveStep(KyPlayerControlComponent& control)
{
    if (!m_selfReviveRequested)
        return;
    // Cleared before the tests below, so a request that fails is not tried again until the player
    // asks anew.
    m_selfReviveRequested = false;
    KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    // Tested before the heart is spent, so a player who came back to life in the meantime does not
    // pay.
    if (users == nullptr || IsAlive(control))
        return;
    // A pending revive is not charged: the short circuit skips ConsumeHeart, which would otherwise
    // take a heart.
    if (!m_revivePending && !ConsumeHeart(control))
        return;
    KyEntity* owner = control.GetEntity();
    const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
    Math::KyAABB area;
    // The inset of 0 takes in the whole view less the walls. The character has to be moved now,
    // because SetMode below takes the starting aim from its position.
    if (owner != nullptr && camera != nullptr && GetAllowedArea(area, 0.0f))
    {
        const Math::KyVector2 p = PodPos(owner);
        if (p.x < area.m_minX || p.x > area.m_maxX || p.y < area.m_minY || p.y > area.m_maxY)
        {
            // The camera's centre is the fallback. The character of the first local user replaces
            // it if that is another entity and stands inside the area.
            Math::KyVector2 to(camera->GetPositionX(), camera->GetPositionY());
            if (const KyGameUserBase* first = users->GetFirstSessionLocalUser())
                for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
                    if (users->m_users[i] == first)
                    {
                        const KyEntity* other = KyGameEntityUtils::GetPlayerEntity(i);
                        if (other != nullptr && other != owner && area.ContainsPoint(PodPos(other)))
                            to = PodPos(other);
                    }
            owner->Teleport(to, true);
            if (auto* collision = owner->GetComponent<KyComponentCollision>())
                collision->SetPushVelocity(Math::KyVector2(0.0f, 0.0f), nullptr);
        }
    }
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage revive(kPodMsgPlayerRevive);
        revive.SetArgument(control.GetEntityHandle());
        entities->SendMsgToSubscribers(revive);
        KyEntityMessage update(kPodMsgUpdateCollected);
        entities->SendMsgToSubscribers(update);
    }
    // SetMode does not touch this flag when aiming starts, so it is set here to make sure that the
    // coming landing heals.
    m_healOnLanding = true;
    // The free revive is used up by this one.
    m_revivePending = false;
    control.ResetHeartPickupTime();
    SetMode(control, kModeAiming);
}

void KyPlayerLaunchPod::FallOutCheck(KyPlayerControlComponent& control)
{
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    KyEntity* owner = control.GetEntity();
    // A range whose plane has no height yet has no lower limit to fall out of.
    if (range == nullptr || owner == nullptr || !(range->m_bottom > range->m_top) ||
        !(PodPos(owner).y > range->m_bottom + kFallOutDistance))
        return;
    // Back on the ground at its x: 2 units above it, its fall stopped. Only a
    // player below the ground it finds has fallen out.
    const float ground = KyGameCollisionUtil::CastVerticalRayFromBottom(PodPos(owner).x);
    if (ground == KyGameCollisionUtil::kNoHeight || !(PodPos(owner).y > ground))
        return;
    // With the ground found at 100, the player is put at 98, since a smaller y is higher up.
    owner->Teleport(Math::KyVector2(PodPos(owner).x, ground - kPodPutOnGroundLift), true);
    // Without this the speed gained in the long fall would go on after the teleport.
    if (auto* collision = owner->GetComponent<KyComponentCollision>())
        collision->SetVerticalSpeed(0.0f);
}

void KyPlayerLaunchPod::OrphanCheck(KyPlayerControlComponent& control)
{
    KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    // An orphan has a player index, but no active user stands behind it any more. An index of -1
    // was given no user and does not count.
    if (users == nullptr || control.GetPlayerIndex() == -1 || users->GetActiveGameUser(control.GetPlayerIndex()) != nullptr)
        return;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        // The run-mission state takes the handle itself.
        KyEntityMessage orphan(kPodMsgOrphaned);
        orphan.SetArgument(control.GetEntityHandle());
        // No state remembers that this was sent, so subscribers get it again at each check while
        // the user is missing and must put up with repeats.
        entities->SendMsgToSubscribers(orphan);
    }
}

// Unknown ids answer kNotMine rather than one of the usual results, so the caller can tell a
// message that is not the pod's from one the pod refused.
int32_t KyPlayerLaunchPod::HandleMessage(KyPlayerControlComponent& control, KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kPodMsgModeActive: return m_mode.load() != kModeOff ? kMsgResultHandled : kMsgResultNoMatch;
    case kPodMsgForceActive:
        // Forcing the pod works only on a living character; a dead one goes through
        // RequestSelfRevive and ReviveStep.
        if (!IsAlive(control))
            return kMsgResultNotHandled;
        m_healOnLanding = true;
        SetMode(control, kModeAiming);
        return kMsgResultHandled;
    case kPodMsgTrigger:
    {
        // A launch at a spot another machine chose: a point that is not a
        // finite number would teleport the character into nowhere.
        const auto* request = message.GetArgument<const KyRemoteRequest*>();
        // Accepted only by a copy that is still aiming, so a trigger that comes after the copy
        // launched by itself changes nothing.
        if (m_mode.load() != kModeAiming || control.IsLocallyControlled() || request == nullptr ||
            !IsFinite(request->point))
            return kMsgResultNotHandled;
        // Set before SetMode, which keeps m_aim when it comes from aiming and teleports the
        // character to it.
        m_aim = request->point;
        SetMode(control, kModeTravelling);
        return kMsgResultHandled;
    }
    case kPodMsgSelfRevive:
        // Only notes the wish; ReviveStep spends the heart and starts the aiming. The answer is
        // handled even when the request is ignored.
        if (!IsAlive(control) && m_mode.load() == kModeOff)
            m_selfReviveRequested = true;
        return kMsgResultHandled;
    case kPodMsgCanSelfRevive:
    {
        const KyGameUserBase* user = UserOf(control);
        if (user == nullptr || user->m_profile == nullptr)
            return kMsgResultNoMatch;
        // Counts only the collected hearts with the no-lives modifier or in a bonus level.
        return KyGameUserProfileUtils::GetNumHeartItems(*user->m_profile) > 0 ? kMsgResultHandled : kMsgResultNoMatch;
    }
    default: return kNotMine;
    }
}

// --- screen edges ---------------------------------------------------------------------

namespace KyScreenEdgeLocal
{
Math::KyVector2 EdgePos(const KyEntity* entity) { return Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y); }

constexpr uint32_t kEdgeMsgPushX = KyHash::Compute("PushByXScreenEdge");
constexpr uint32_t kEdgeMsgPushY = KyHash::Compute("PushByYScreenEdge");
constexpr uint32_t kEdgeMsgQueryPushWalls = KyHash::Compute("QueryPushWalls");
constexpr uint32_t kEdgeMsgNoRevive = KyHash::Compute("QueryInDeathNoReviveState");
constexpr uint32_t kEdgeMsgInDeath = KyHash::Compute("QueryInDeathState");
constexpr uint32_t kEdgeMsgIsOnGround = KyHash::Compute("RequestIsOnGround");
// The area a copy offers the walls: as wide as a float counts whole units.
constexpr float kEdgeOpenArea = 8388608.0f;
// A player this far beyond a side still counts as in view.
constexpr float kEdgeSideGrace = 0.5f;

bool AnswersTrue(KyEntity* owner, uint32_t id)
{
    KyEntityMessage query(id);
    // The argument starts as false, so a query that nobody answers counts as no.
    query.SetArgument(false);
    owner->HandleMessage(query);
    return query.GetArgument<bool>();
}

bool RidesLocalMount(const KyEntityHandle& owner)
{
    const KyEntity* mount = KyCharacterUtils::GetBottomMount(owner).Get();
    // True only for a mount that this machine moves; one driven from elsewhere does not excuse its
    // rider from the pushes.
    return mount != nullptr && mount->GetAuthorityState() == kEntityAuthorityLocal;
}

void Push(KyEntity* owner, uint32_t id, float low, float high, float dt, bool screenEdge)
{
    // low is how far the player is beyond the left or top side, high how far beyond the right or
    // bottom. The info is a local sent by pointer, so it is good only during the HandleMessage
    // call.
    KyControlCharacterMessage::tPushByScreenEdgeInfo info{low, high, dt, uint8_t(screenEdge ? 1 : 0)};
    KyEntityMessage push(id);
    push.SetArgument<KyControlCharacterMessage::tPushByScreenEdgeInfo*>(&info);
    owner->HandleMessage(push);
}

void NarrowByWalls(Math::KyAABB& area)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage query(kEdgeMsgQueryPushWalls);
        query.SetArgument<Math::KyAABB*>(&area);
        entities->SendMsgToSubscribers(query);
    }
}
}  // namespace KyScreenEdgeLocal

using namespace KyScreenEdgeLocal;

void KyPlayerScreenEdge::RemoteStep(KyPlayerControlComponent& control, float dt)
{
    KyEntity* owner = control.GetEntity();
    if (owner == nullptr || KyEntityMgr::PeekInstance() == nullptr)
        return;
    // Only x matters here, so the y sides are left at 0.
    Math::KyAABB area(-kEdgeOpenArea, 0.0f, kEdgeOpenArea, 0.0f);
    NarrowByWalls(area);
    // Any side moved in by half a unit or more means there is a wall. Floats just below 8388608
    // are half a unit apart, so the comparison is exact.
    const bool walled = area.m_minX >= -(kEdgeOpenArea - 0.5f) || area.m_maxX <= kEdgeOpenArea - 0.5f;
    if (!walled || AnswersTrue(owner, kEdgeMsgNoRevive) || RidesLocalMount(control.GetEntityHandle()))
        return;
    const float x = EdgePos(owner).x;
    // With a wall at 50 and the player at 53, the push is 3 on the high side. It is marked as no
    // screen edge, since this machine's camera plays no part for a remote player.
    if (x > area.m_maxX)
        Push(owner, kEdgeMsgPushX, 0.0f, x - area.m_maxX, dt, false);
    else if (area.m_minX > x)
        Push(owner, kEdgeMsgPushX, area.m_minX - x, 0.0f, dt, false);
}

void KyPlayerScreenEdge::Step(KyPlayerControlComponent& control, KyPlayerLaunchPod& pod, float dt)
{
    // Cleared at each step, so the drop-down lasts only as long as the conditions further down
    // keep asking for it.
    control.SetForcedDropDown(false);
    if (dt == 0.0f || control.IsExtracted() || control.GetIgnoreMoveLimitsCount() > 0)
        return;
    KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    const KyGameUserBase* user = users != nullptr ? users->GetActiveGameUser(control.GetPlayerIndex()) : nullptr;
    if (user == nullptr || user->GetPeerId() == nullptr)
        return;
    if (!user->IsNetPlayerLocal())
    {
        RemoteStep(control, dt);
        return;
    }
    const KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
    KyEntity* owner = control.GetEntity();
    if (camera == nullptr || owner == nullptr || AnswersTrue(owner, kEdgeMsgNoRevive))
        return;
    const bool ridingLocalMount = RidesLocalMount(control.GetEntityHandle());

    float left, right, top, bottom;
    camera->GetBounds(left, right, top, bottom);
    // The buffers widen the view, so a player may go that far past the screen before being pushed.
    const Math::KyAABB view(left - m_limits.horizontalBuffer, top - m_limits.topBuffer,
                            right + m_limits.horizontalBuffer, bottom + m_limits.bottomBuffer);
    Math::KyAABB area = view;
    NarrowByWalls(area);
    // A side that the walls moved inward is held by a wall, not by the screen; the pushes below
    // report which of the two it was.
    const bool leftLimited = area.m_minX > view.m_minX;
    const bool rightLimited = area.m_maxX < view.m_maxX;
    const bool topLimited = area.m_minY > view.m_minY;
    const bool bottomLimited = area.m_maxY < view.m_maxY;

    const float x = EdgePos(owner).x;
    const float y = EdgePos(owner).y;
    float leftPush = 0.0f, rightPush = 0.0f;
    if (x > area.m_maxX)
        rightPush = x - area.m_maxX;
    else if (area.m_minX > x)
        leftPush = area.m_minX - x;
    if (leftPush > 0.0f || rightPush > 0.0f)
    {
        // A mount of this machine may carry its rider a little over a side:
        // no push while the rider still counts as in view. One that would
        // carry it on out of view loses its rider there, as the push ends
        // the ride first; else a mount that drives on with its rider drags
        // the view, and the other players at its far edge, along for good.
        if (ridingLocalMount && !(leftPush > kEdgeSideGrace) && !(rightPush > kEdgeSideGrace))
            return;
        // With the view ending at 100, a wall at 90 and the player at 93, the push is 3 and the
        // flag says no screen edge, because the wall set the limit.
        Push(owner, kEdgeMsgPushX, leftPush, rightPush, dt, !(leftPush > 0.0f ? leftLimited : rightLimited));
    }
    float topPush = 0.0f, bottomPush = 0.0f;
    if (y > area.m_maxY + kBottomSlack)
        bottomPush = y - (area.m_maxY + kBottomSlack);
    else if (area.m_minY > y)
        topPush = area.m_minY - y;
    if (topPush > 0.0f || bottomPush > 0.0f)
    {
        // The vertical push is left to the mount. Returning here also skips the off-screen timer,
        // which keeps its value.
        if (ridingLocalMount)
            return;
        Push(owner, kEdgeMsgPushY, topPush, bottomPush, dt, !(topPush > 0.0f ? topLimited : bottomLimited));
    }

    // Adding the buffer back gives the real top of the screen. With the top at 0 and a buffer of 5
    // the area begins at -5, so a player at -2 is not pushed but does count as above the view.
    const bool aboveView = y < area.m_minY + m_limits.topBuffer;
    // A player below the view does not start the timer; only the top and the two sides do.
    if (!aboveView && !(x < area.m_minX - kEdgeSideGrace) && !(x > area.m_maxX + kEdgeSideGrace))
    {
        m_offScreenTime = 0.0f;
        return;
    }
    m_offScreenTime += dt;
    KyComponentCollision* collision = owner->GetComponent<KyComponentCollision>();
    if (m_offScreenTime > m_limits.dropDownTime && aboveView && collision != nullptr)
    {
        // Standing on a ledge that can be dropped through needs only the request; the control does
        // the rest.
        if (collision->GetContacts().m_onDropDownEdge)
            control.SetForcedDropDown(true);
        else if (collision->IsOnGround())
        {
            const Math::KyVector2 at = EdgePos(owner);
            const float ground = KyGameCollisionUtil::CastVerticalRayFromBottom(at.x);
            // A larger y is lower, so this holds only when there is other ground more than the gap
            // beneath the feet. The player is then set 1 unit down, to get through the floor it
            // stands on.
            if (ground != KyGameCollisionUtil::kNoHeight && ground > at.y + kDropThroughGap)
                owner->Teleport(Math::KyVector2(at.x, at.y + 1.0f), true);
        }
    }
    if (m_offScreenTime > m_limits.respawnTime)
    {
        KyEntityMessage onGround(kEdgeMsgIsOnGround);
        // A player in the air or dying is not moved. The timer keeps its value, so the test is
        // repeated at the next step until it passes.
        if (owner->HandleMessage(onGround) != kMsgResultHandled || AnswersTrue(owner, kEdgeMsgInDeath))
            return;
        // Must come before Relaunch, which launches from where the character stands when the pod
        // is off.
        owner->Teleport(Math::KyVector2(camera->GetPositionX(), camera->GetPositionY()), true);
        pod.Relaunch(control, 0.0f);
        m_offScreenTime = 0.0f;
    }
}
