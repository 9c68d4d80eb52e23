#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"

class b2Body;
class b2Fixture;

// The collision component's circle probe: the earliest fixture of a
// collision interface that a circle meets moving from one point to another.
// Edges and edge boxes stop it only from their front while it moves into
// them, and (with their foot-plane check) only when the foot is not below
// them. Game units.
class KySweptCircleRequest
{
public:
    KySweptCircleRequest() = default;

    // True when something was hit: the best fraction, fixture, point and normal.
    bool Sweep(const Math::KyVector2& from, const Math::KyVector2& to, const Math::KyVector2* footPoint,
               float radius, uint16_t category, uint16_t mask, b2Body* ignoredBody = nullptr);

    bool m_ignoreDropDownEdges = false;
    bool m_travellingByInheritedMotion = false;
    bool m_enabledVolumesOnly = true;
    float m_bestFraction = 1.0f;
    b2Fixture* m_hitFixture = nullptr;
    Math::KyVector2 m_hitPoint;
    Math::KyVector2 m_hitNormal;
    Math::KyVector2 m_start;
    Math::KyVector2 m_direction;  // unit
    const Math::KyVector2* m_footPoint = nullptr;

private:
    bool OnFixture(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal, float fraction);
};
