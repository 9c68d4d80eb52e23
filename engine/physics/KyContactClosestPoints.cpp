/*
 * Remembers the last closest-point answer for a fixture and child so that a repeated question
 * costs a comparison instead of the geometry work. Find looks up the key, then checks the flags,
 * shape type and input bits, and falls back to Compute on any difference. Compute always asks
 * KyGameCollisionUtil and stores the outcome, failures included.
 */
#include "engine/physics/KyContactClosestPoints.h"

#include <box2d/box2d.h>

#include <cstring>

bool KyContactClosestPoints::Find(int32_t childIndex, int32_t userValue, const b2Fixture* fixture, int32_t shapeType,
                                  const Math::KyVector2& point, KyClosestPointResult& out)
{
    // Inputs reads the body's transform, so a fixture without a body can be neither compared nor
    // stored.
    if (fixture == nullptr || fixture->GetBody() == nullptr)
        return KyGameCollisionUtil::GetClosestPointOnFixture(childIndex, userValue, fixture, shapeType, point, out);
    const int32_t index = IndexOf(fixture, childIndex);
    if (index >= 0)
    {
        const Answer& answer = m_answers[index];
        if (answer.m_userValue == userValue && answer.m_shapeType == shapeType)
        {
            uint32_t inputs[kInputs];
            Inputs(fixture, point, inputs);
            // Comparing bits is stricter than comparing floats: 0.0 against -0.0 counts as a
            // change and merely costs a new computation.
            if (std::memcmp(answer.m_inputs, inputs, sizeof(inputs)) == 0)
            {
                if (answer.m_found)
                    out = answer.m_result;
                return answer.m_found;
            }
        }
    }
    return Compute(childIndex, userValue, fixture, shapeType, point, out);
}

bool KyContactClosestPoints::Compute(int32_t childIndex, int32_t userValue, const b2Fixture* fixture,
                                     int32_t shapeType, const Math::KyVector2& point, KyClosestPointResult& out)
{
    const bool found = KyGameCollisionUtil::GetClosestPointOnFixture(childIndex, userValue, fixture, shapeType, point,
                                                                    out);
    if (fixture == nullptr || fixture->GetBody() == nullptr)
        return found;
    int32_t index = IndexOf(fixture, childIndex);
    if (index < 0)
    {
        if (m_count < kKept)
            index = int32_t(m_count++);
        else
        {
            // The slots are given up in a ring: after index 7 comes index 0 again.
            index = int32_t(m_oldest);
            m_oldest = (m_oldest + 1) % kKept;
        }
        m_keys[index].m_fixture = fixture;
        m_keys[index].m_childIndex = childIndex;
    }
    Answer& answer = m_answers[index];
    answer.m_userValue = userValue;
    answer.m_shapeType = shapeType;
    Inputs(fixture, point, answer.m_inputs);
    answer.m_found = found;
    // After a failure m_result keeps older data, which Find never hands out because it tests
    // m_found first.
    if (found)
        answer.m_result = out;
    return found;
}

void KyContactClosestPoints::Inputs(const b2Fixture* fixture, const Math::KyVector2& point, uint32_t (&out)[kInputs])
{
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    const float values[kInputs] = {point.x, point.y, xf.p.x, xf.p.y, xf.q.s, xf.q.c};
    std::memcpy(out, values, sizeof(values));
}

int32_t KyContactClosestPoints::IndexOf(const b2Fixture* fixture, int32_t childIndex) const
{
    for (uint32_t i = 0; i < m_count; ++i)
    {
        if (m_keys[i].m_fixture == fixture && m_keys[i].m_childIndex == childIndex)
            return int32_t(i);
    }
    return -1;
}
