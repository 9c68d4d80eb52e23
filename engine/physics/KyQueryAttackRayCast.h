#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

class b2Fixture;

// The targets an attack ray passes through, nearest first: at most pierce
// count + 1 of them, cut off at the first blocking surface (terrain, platform,
// digthrough). Points are game units.
class KyQueryAttackRayCast
{
public:
    struct Target
    {
        KyEntityHandle m_entity;
        Math::KyVector2 m_point;
        Math::KyVector2 m_normal;
        float m_fraction = 0.0f;
        bool m_blocking = false;
    };

    KyQueryAttackRayCast() = default;

    // Excludes the entity's own body; true when a target was found.
    bool FindTargets(const Math::KyVector2& start, const Math::KyVector2& end, uint16_t categoryBits,
                     const KyEntityHandle& entity);
    // False without targets, or when the attack passes through everything it hit.
    bool GetStopPoint(Math::KyVector2& out) const;
    const std::vector<Target>& GetTargets() const { return m_targets; }
    const Math::KyVector2& GetDirection() const { return m_direction; }

    int32_t m_pierceCount = 0;
    uint16_t m_impactSearch = 0;  // 0 = no filter
    bool m_enabledVolumesOnly = true;

private:
    bool OnRayHit(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal, float fraction);
    void AddTarget(const Target& target);

    std::vector<Target> m_targets;
    Math::KyVector2 m_direction;
    Math::KyVector2 m_start;
};
