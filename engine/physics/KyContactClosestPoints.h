#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/physics/KyGameCollisionUtil.h"

class b2Fixture;

// The closest points a character found on the fixtures it touches during one
// physics step. The contact filter computes each contact's closest point when
// Box2D pre-solves it, and the contact's classification in the step sync asks
// for the same contact again: when nothing the answer depends on has moved
// since the step's last pre-solve (the point, the fixture's body transform,
// the child, the flags and the shape type), that answer is handed out again.
//
// Fixtures are only destroyed outside a step (the physics manager defers
// removals inside one), so a fixture's address names one fixture from the
// step's start to the end of its step sync; the owner clears the points
// before every step and after every step sync, so that only the step sync
// reads them, and only the answers of its own step.
class KyContactClosestPoints
{
public:
    // Answers are kept by fixture and child, one answer for each: the last
    // one asked. Up to this many of them; once they are all taken, each new
    // one takes the place of the oldest kept one. A character seldom touches
    // more fixtures than this in one step, and the keys are searched in turn.
    static constexpr uint32_t kKept = 8;

    // As KyGameCollisionUtil::GetClosestPointOnFixture into a fresh result,
    // keeping the answer.
    bool Compute(int32_t childIndex, int32_t userValue, const b2Fixture* fixture, int32_t shapeType,
                 const Math::KyVector2& point, KyClosestPointResult& out);
    // The kept answer to the same question, or Compute.
    bool Find(int32_t childIndex, int32_t userValue, const b2Fixture* fixture, int32_t shapeType,
              const Math::KyVector2& point, KyClosestPointResult& out);
    void Clear()
    {
        m_count = 0;
        m_oldest = 0;
    }

private:
    static constexpr int32_t kInputs = 6;
    // The point and the fixture's body transform (position, sine, cosine), bit for bit.
    static void Inputs(const b2Fixture* fixture, const Math::KyVector2& point, uint32_t (&out)[kInputs]);
    // The index of the answer kept for the fixture and child, or -1.
    int32_t IndexOf(const b2Fixture* fixture, int32_t childIndex) const;

    // The keys apart from the answers, so that a search reads few lines.
    struct Key
    {
        const b2Fixture* m_fixture = nullptr;
        int32_t m_childIndex = 0;
    };
    struct Answer
    {
        int32_t m_userValue = 0;
        int32_t m_shapeType = 0;
        uint32_t m_inputs[kInputs] = {};
        bool m_found = false;
        KyClosestPointResult m_result;
    };

    uint32_t m_count = 0;   // answers kept, the first ones of the arrays
    uint32_t m_oldest = 0;  // once all are taken, the next one to give up its place
    Key m_keys[kKept];
    Answer m_answers[kKept];
};
