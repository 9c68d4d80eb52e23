#include "engine/physics/KyContactClosestPoints.h"

#include <box2d/box2d.h>

#include <cstring>

bool KyContactClosestPoints::Find(int32_t childIndex, int32_t userValue, const b2Fixture* fixture, int32_t shapeType,
                                  const Math::KyVector2& point, KyClosestPointResult& out)
{
    if (fixture == nullptr || fixture->GetBody() == nullptr)
        return KyGameCollisionUtil::GetClosestPointOnFixture(childIndex, userValue, fixture, shapeType, point, out);
    uint32_t inputs[kInputs];
    Inputs(fixture, point, inputs);
    for (int32_t i = 0; i < m_count; ++i)
    {
        const Slot& slot = m_slots[i];
        if (slot.m_fixture == fixture && slot.m_childIndex == childIndex && slot.m_userValue == userValue &&
            slot.m_shapeType == shapeType && std::memcmp(slot.m_inputs, inputs, sizeof(inputs)) == 0)
        {
            if (slot.m_found)
                out = slot.m_result;
            return slot.m_found;
        }
    }
    return Compute(childIndex, userValue, fixture, shapeType, point, out);
}

bool KyContactClosestPoints::Compute(int32_t childIndex, int32_t userValue, const b2Fixture* fixture,
                                     int32_t shapeType, const Math::KyVector2& point, KyClosestPointResult& out)
{
    if (fixture == nullptr || fixture->GetBody() == nullptr)
        return KyGameCollisionUtil::GetClosestPointOnFixture(childIndex, userValue, fixture, shapeType, point, out);
    const bool found = KyGameCollisionUtil::GetClosestPointOnFixture(childIndex, userValue, fixture, shapeType, point,
                                                                    out);
    Slot& slot = m_slots[m_next];
    m_next = (m_next + 1) % kSlots;
    m_count += m_count < kSlots ? 1 : 0;
    slot.m_fixture = fixture;
    slot.m_childIndex = childIndex;
    slot.m_userValue = userValue;
    slot.m_shapeType = shapeType;
    Inputs(fixture, point, slot.m_inputs);
    slot.m_found = found;
    if (found)
        slot.m_result = out;
    return found;
}

void KyContactClosestPoints::Inputs(const b2Fixture* fixture, const Math::KyVector2& point, uint32_t (&out)[kInputs])
{
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    const float values[kInputs] = {point.x, point.y, xf.p.x, xf.p.y, xf.q.s, xf.q.c};
    std::memcpy(out, values, sizeof(values));
}
