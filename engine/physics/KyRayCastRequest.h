#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"

class b2Body;
class b2Fixture;

// The collision component's ray probe (ground and wall searches): the nearest
// fixture of a collision interface along a segment, seen only from the front
// of edges and edge boxes and passing drop-down edges when asked. Game units.
//
// Each hit it keeps shortens the ray to itself, so Box2D tests no fixture
// beyond it; a fixture the probe passes over leaves the ray as it was. The
// answer is the one the full ray gives: hits at the kept fraction are still
// reported, and the first of equally near hits stays.
class KyRayCastRequest
{
public:
    static constexpr uint32_t kMaxIgnoredBodies = 4;

    KyRayCastRequest() = default;

    // Further bodies beyond the fourth are dropped.
    void AddIgnoredBody(b2Body* body);
    // True when something was hit: the best fraction, fixture and normal.
    bool Cast(uint16_t category, uint16_t mask, const Math::KyVector2& from, const Math::KyVector2& to);

    b2Body* m_ignoredBodies[kMaxIgnoredBodies] = {};
    uint32_t m_ignoredCount = 0;
    bool m_ignoreDropDownEdges = false;
    bool m_travellingByInheritedMotion = false;
    bool m_enabledVolumesOnly = true;
    float m_bestFraction = 1.0f;
    b2Fixture* m_hitFixture = nullptr;
    Math::KyVector2 m_hitNormal;
    Math::KyVector2 m_start;
    Math::KyVector2 m_direction;

private:
    bool OnFixture(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal, float fraction);

    // The running query's ray length, while Cast runs.
    float* m_clip = nullptr;
};
