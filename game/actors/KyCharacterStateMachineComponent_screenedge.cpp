// The character's answer to the player control's screen-edge pushes.
#include <algorithm>
#include <cmath>

#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "game/actors/KyCharacterStateMachineComponent.h"
#include "game/actors/KyCharacterStates.h"
#include "game/actors/KyCharacterUtils.h"

namespace KyScreenEdgePushLocal
{
// A push never asks for more than this speed a second, nor less than 2.
constexpr float kMinPushStep = 2.0f;
constexpr float kPushStepFactor = 1.1f;
constexpr float kPushSpeed = 3.0f;
constexpr float kPushAgainst = 100.0f;
// A rider pushed off its mount by a screen edge may not ride again this soon.
constexpr float kRideBreakTime = 1.0f;
}  // namespace KyScreenEdgePushLocal

using namespace KyScreenEdgePushLocal;

// The push runs in a fixed order. A ride ends, the top state is told, and then a speed is applied
// to the body. A low push gives positive speed and a high push negative, and the low push wins
// when both are set.
void KyCharacterStateMachineComponent::HandlePushByXScreenEdge(const KyControlCharacterMessage::tPushByScreenEdgeInfo& info)
{
    // A screen edge pushes the rider alone: the ride ends first.
    const KyEntityHandle self = GetEntityHandle();
    const KyEntityHandle mount = KyCharacterUtils::GetMount(self);
    if (mount.IsValid())
    {
        KyDuvevRideMessage::PostDuvevRideEnd(mount, self, false);
        KyCharacterUtils::Dismount(self, mount);
        DisableRideFor(kRideBreakTime);
    }
    // Told ahead of the dt and push checks, so a sky ranger flight records the push even when no
    // speed follows from it.
    if (StateBase* top = GetTopState())
        top->OnPushedByScreenEdge();
    KyComponentCollision* collision = GetCollision();
    // Written as a negated comparison so that a NaN dt is refused along with zero and negative
    // ones; dt is a divisor below.
    if (collision == nullptr || !(info.dt > 0.0f))
        return;
    const float p1 = info.lowPush;
    const float p2 = info.highPush;
    if (!(p1 > 0.0f) && !(p2 > 0.0f))
        return;
    // An acceleration of 10 gives a cap of 11, while 1 gives 1.1, which the floor lifts to 2.
    const float step = std::max(m_moveAccel * kPushStepFactor, kMinPushStep);
    const float f = m_screenEdgePushFactor;
    if (f > 0.0f)
    {
        KyImpactDirectionSettings settings;
        settings.m_groundAgainst = settings.m_groundStandard = kPushAgainst;
        if (p1 > 0.0f)
        {
            // Adds push only while the body is slower than the push needs. With p1 0.1, dt 0.05
            // and a step of 11 the limit is 2, so a push velocity of 1.5 is raised and 2.5 is left
            // alone. With f at 0.5 the amount added is 3 * 0.2 = 0.6.
            if (collision->GetPushVelocity() < std::min(p1 / info.dt, step))
                collision->AddPushVelocity(
                    Math::KyVector2(kPushSpeed * std::clamp(std::fabs(p1 / f), 0.05f, 1.0f), 0.0f), &settings);
        }
        else if (collision->GetPushVelocity() > -std::min(p2 / info.dt, step))
            collision->AddPushVelocity(
                Math::KyVector2(-kPushSpeed * std::clamp(std::fabs(p2 / f), 0.05f, 1.0f), 0.0f), &settings);
    }
    else
        collision->ApproachMoveSpeed(p1 > 0.0f ? std::min(p1 / info.dt, step) : -std::min(p2 / info.dt, step), 1024.0f);
    if (info.screenEdge != 0)
        StartScreenEdgeInvulnerability();
}

void KyCharacterStateMachineComponent::HandlePushByYScreenEdge(const KyControlCharacterMessage::tPushByScreenEdgeInfo& info)
{
    KyComponentCollision* collision = GetCollision();
    if (collision == nullptr || !(info.dt > 0.0f))
        return;
    if (info.lowPush > 0.0f)
    {
        const float speed = info.lowPush / info.dt;
        // Raises the speed but does not lower it, so a body already moving faster that way keeps
        // its own speed.
        if (collision->GetVerticalSpeed() < speed)
            collision->SetVerticalSpeed(speed);
        if (info.screenEdge != 0)
            StartScreenEdgeInvulnerability();
    }
    else if (info.highPush > 0.0f && info.screenEdge != 0 && !collision->IsOnGround())
        StartScreenEdgeInvulnerability();
}
