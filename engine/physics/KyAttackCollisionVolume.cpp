/*
 * Turns a contact into an attack report: it rebuilds the fixture's motion over the step as a
 * sweep, tests that against the touched child shape, and passes hit, direction and position to the
 * attack handler.
 */
#include "engine/physics/KyAttackCollisionVolume.h"

#include <box2d/box2d.h>

#include "engine/physics/KyCollisionSweep.h"
#include "engine/physics/KyCollisionSweepTest.h"

namespace
{
Math::KyVector2 NormalisedOrZero(const Math::KyVector2& v)
{
    const float length = v.Length();
    return length > 0.0f ? v * (1.0f / length) : Math::KyVector2(0.0f, 0.0f);
}
}  // namespace

void KyAttackCollisionVolume::OnContact(KyCollisionVolume* other, int32_t childIndex, KyCollisionContactRecord&,
                                        const KyCollisionStepMotion& motion)
{
    if (other == nullptr || IsImpactFiltered(*other) || !m_attackHandler.IsSet() || !IsEnabled() ||
        !other->IsEnabled())
        return;
    KyCollisionSweep sweep;
    KyCollisionSweep::BuildFromFixture(sweep, motion.m_previousPosition, motion.m_bodyPosition, GetFixture(),
                                       GetId().m_owner);
    // Written as a negation so that a NaN radius is refused along with zero and negative ones.
    if (!(sweep.m_radius > 0.0f))
        return;
    KyCollisionSweepHit hit;
    KyCollisionSweepTest test(&sweep, &hit);
    if (!test.Check(other->GetFixture(), childIndex, other->GetShapeType()) || hit.m_fraction < 0.0f)
        return;

    Math::KyVector2 direction = NormalisedOrZero(sweep.m_end - sweep.m_start);
    // Without motion there is no direction, so the line between the centres is used. It stays zero
    // if a centre is unavailable or both coincide.
    if (direction.LengthSquared() == 0.0f)
    {
        Math::KyVector2 ownCentre;
        Math::KyVector2 otherCentre;
        if (GetCenter(ownCentre) && other->GetCenter(otherCentre))
            direction = NormalisedOrZero(otherCentre - ownCentre);
    }
    Math::KyVector2 position = hit.m_point;
    // Dynamic bodies are reported at their centre, others at the contact point.
    if (other->IsBodyDynamic())
        other->GetCenter(position);
    const b2Fixture* otherFixture = other->GetFixture();
    const uint16_t category = otherFixture != nullptr ? otherFixture->GetFilterData().categoryBits : 0;
    m_attackHandler(hit, other->GetId(), direction, position, category);
}
