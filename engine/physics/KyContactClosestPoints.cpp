#include "engine/physics/KyContactClosestPoints.h"

#include <box2d/box2d.h>

#include <cstring>

bool KyContactClosestPoints::Find(int32_t childIndex, int32_t userValue, const b2Fixture* fixture, int32_t shapeType,
                                  const Math::KyVector2& point, KyClosestPointResult& out)
{
    if (fixture == nullptr || fixture->GetBody() == nullptr)
        return KyGameCollisionUtil::GetClosestPointOnFixture(childIndex, userValue, fixture, shapeType, point, out);
    const Slot& slot = m_slots[SlotOf(fixture, childIndex)];
    if (slot.m_fixture == fixture && slot.m_childIndex == childIndex && slot.m_userValue == userValue &&
        slot.m_shapeType == shapeType)
    {
        uint32_t inputs[kInputs];
        Inputs(fixture, point, inputs);
        if (std::memcmp(slot.m_inputs, inputs, sizeof(inputs)) == 0)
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
    const bool found = KyGameCollisionUtil::GetClosestPointOnFixture(childIndex, userValue, fixture, shapeType, point,
                                                                    out);
    if (fixture == nullptr || fixture->GetBody() == nullptr)
        return found;
    Slot& slot = m_slots[SlotOf(fixture, childIndex)];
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

uint32_t KyContactClosestPoints::SlotOf(const b2Fixture* fixture, int32_t childIndex)
{
    // Fixtures lie at least 64 bytes apart.
    const uintptr_t address = reinterpret_cast<uintptr_t>(fixture);
    return uint32_t((address >> 6) ^ (address >> 8) ^ uintptr_t(uint32_t(childIndex))) & (kSlots - 1);
}
