#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

class b2Fixture;
struct KyCollisionSweep;

// Aim assistance of a gun: the best live aim target inside the aiming cone
// around the muzzle, and how far to turn the aim toward it. A target on the
// aim axis inside the cone scores 16 x alignment + 4 x closeness; one in the
// extended band beside the cone at most 2.5, so the cone always wins.
class KyAimAssistQuery
{
public:
    KyAimAssistQuery(float aimAngleDegrees, bool facingLeft, const Math::KyVector2& origin, float range,
                     float upLimit, float downLimit, float upExtra, float downExtra, bool wide);

    // Searches the physics world with the hit-volume mask; false when range
    // is not above 0 or nothing could be searched.
    bool Run(uint16_t hitVolumeMask);
    // Scores one candidate point of an entity (what Run does per fixture).
    void Offer(const KyEntityHandle& entity, const Math::KyVector2& targetPoint);

    bool HasTarget() const { return m_bestTarget.IsValid() || m_bestScore > 0.0f; }
    const KyEntityHandle& GetBestTarget() const { return m_bestTarget; }
    // Degrees to add to the aim angle.
    float GetBestAngle() const { return m_bestAngle; }
    float GetBestScore() const { return m_bestScore; }

    KyEntityHandle m_excluded;

private:
    // A target point and, once scored, its score, its alignment with the aim
    // (the cosine of the angle off it), its side and whether it lies in the
    // cone: Score sets all four whenever it scores the point.
    struct tCandidate
    {
        tCandidate() = default;
        tCandidate(const KyEntityHandle& of, const Math::KyVector2& at) : entity(of), point(at) {}
        KyEntityHandle entity;
        Math::KyVector2 point;
        float score = 0.0f;
        float alignment = 0.0f;
        bool above = false;
        bool inCone = false;
    };

    bool OnFixture(const KyEntityHandle& owner, b2Fixture* fixture, const KyCollisionSweep& sweep);
    // True when the point scores above 0.
    bool Score(const Math::KyVector2& targetPoint, tCandidate& candidate) const;
    // Score for four candidates' points at once: bit n set when the n-th scores.
    uint32_t ScoreFour(tCandidate* four) const;
    void Take(const tCandidate& candidate);

    Math::KyVector2 m_origin;
    Math::KyVector2 m_direction;
    Math::KyVector2 m_side;
    float m_range = 0.0f;
    float m_upLimit = 0.0f;
    float m_downLimit = 0.0f;
    float m_upBound = 0.0f;
    float m_downBound = 0.0f;
    float m_wideUpBound = 0.0f;
    float m_wideDownBound = 0.0f;
    float m_alignmentFloor = 0.0f;
    float m_stretchSpan = 1.0f;  // 1 - the floor
    bool m_stretched = false;    // the floor is below 0
    std::vector<tCandidate>* m_candidates = nullptr;  // while Run searches
    float m_worldScale = 1.0f;                         // the physics world's, while Run searches
    KyEntityHandle m_bestTarget;
    float m_bestAngle = 0.0f;
    float m_bestScore = -1.0f;
};

// The same for a shot that falls under gravity: the launch angle that reaches
// each candidate, scored against the aim; out-of-reach targets never win.
class KyLobAimAssistQuery
{
public:
    KyLobAimAssistQuery(const Math::KyVector2& origin, const Math::KyVector2& aimPoint, float aimAngleDegrees,
                        bool facingLeft, float range, float upLimit, float downLimit, float wideUp, float wideDown,
                        float launchSpeed, float gravityScale);

    bool Run(uint16_t hitVolumeMask);
    void Offer(const KyEntityHandle& entity, const Math::KyVector2& targetPoint);
    // The gravity the query solves with (world units), for callers without a world.
    void SetGravity(const Math::KyVector2& gravity) { m_gravity = gravity; }

    const KyEntityHandle& GetBestTarget() const { return m_bestTarget; }
    // The aim angle to use, degrees.
    float GetBestAngle() const { return m_bestAngle; }
    float GetBestScore() const { return m_bestScore; }

    KyEntityHandle m_excluded;

private:
    bool OnFixture(const KyEntityHandle& owner, b2Fixture* fixture, const KyCollisionSweep& sweep);
    // The score of an angle and the angle moved into the primary range; -1 outside both bands.
    float Rate(float distance, float& angle) const;
    // The point's score and launch angle; true when it would take the lead.
    bool Score(const Math::KyVector2& targetPoint, float& score, float& angle) const;
    void Take(const KyEntityHandle& entity, float score, float angle);

    Math::KyVector2 m_origin;
    Math::KyVector2 m_aimPoint;
    Math::KyVector2 m_gravity;
    float m_baseAngle = 0.0f;
    bool m_facingLeft = false;
    float m_range = 0.0f;
    float m_upLimit = 0.0f;
    float m_downLimit = 0.0f;
    float m_wideUp = 0.0f;
    float m_wideDown = 0.0f;
    float m_launchSpeed = 0.0f;
    KyEntityHandle m_bestTarget;
    float m_bestAngle = 0.0f;
    float m_bestScore = -1.0f;
};

// The entities whose fixtures a swept shape overlaps, once each, passing the
// filters: an enabled volume, a dynamic body, a category mask (0: any). The
// character's dodge detection feeds it the fixtures its sweep query reports.
class KyShapeOverlapCollector
{
public:
    // True when the fixture's entity was added. shapeType is the volume's
    // physics shape type (-1 when unknown).
    bool AddIfOverlapping(const KyCollisionSweep& query, b2Fixture* fixture, int32_t childIndex, int32_t shapeType);

    const std::vector<KyEntityHandle>& GetEntities() const { return m_entities; }

    uint16_t m_categoryMask = 0;
    bool m_requireEnabledVolume = false;
    bool m_requireDynamicBody = false;

private:
    std::vector<KyEntityHandle> m_entities;
};
