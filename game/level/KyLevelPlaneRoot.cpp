/*
 * Keeps the world boxes of a plane in step with its placement. The setters store a local box or an
 * offset and then call RecomputeWorldBoxes, so the getters need no check for stale boxes.
 */
#include "game/level/KyLevelPlaneRoot.h"

#include <algorithm>

namespace
{
// The box spanned by the four corners of the local box moved by the offset
// (scale 1, no rotation). An invalid local box stays invalid.
Math::KyAABB ToWorld(const Math::KyAABB& local, const float (&offset)[2])
{
    if (!local.m_valid)
        return Math::KyAABB();
    const float xs[4] = {local.m_minX, local.m_maxX, local.m_maxX, local.m_minX};
    const float ys[4] = {local.m_minY, local.m_minY, local.m_maxY, local.m_maxY};
    Math::KyAABB world;
    for (int i = 0; i < 4; ++i)
        world.AddPoint(xs[i] + offset[0], ys[i] + offset[1]);
    world.m_valid = true;
    return world;
}
}  // namespace

void KyLevelPlaneRoot::SetFromPlaneDefinition(const KyLevelPlaneDefinition& definition)
{
    m_planeIndex = definition.index;
    m_planeName = definition.name;
    m_localBoxA = definition.box;
    // The initial offset is written only here; a later SetOffset moves the plane and leaves this
    // starting value readable.
    m_initialOffset[0] = m_offset[0] = definition.offset[0];
    m_initialOffset[1] = m_offset[1] = definition.offset[1];
    RecomputeWorldBoxes();
}

void KyLevelPlaneRoot::SetLocalBoxB(const Math::KyAABB& box)
{
    m_localBoxB = box;
    RecomputeWorldBoxes();
}

void KyLevelPlaneRoot::SetOffset(float x, float y)
{
    m_offset[0] = x;
    m_offset[1] = y;
    RecomputeWorldBoxes();
}

// Works from the local boxes, never from the previous world boxes, so offsets do not add up: a
// local x range of 0 to 10 at offset 5 and then 7 ends at 7 to 17.
void KyLevelPlaneRoot::RecomputeWorldBoxes()
{
    m_worldBoxA = ToWorld(m_localBoxA, m_offset);
    m_worldBoxB = ToWorld(m_localBoxB, m_offset);
}
