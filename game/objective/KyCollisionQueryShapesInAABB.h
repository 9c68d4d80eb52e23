#pragma once

#include <cstdint>

#include "engine/core/KyAABB.h"
#include "engine/physics/KyCollisionAreaQuery.h"

class b2Body;
class KyEntityHandle;

// Every fixture (with a collision interface) whose bounds overlap a box
// (game units): no exact shape test. The callback gets the user data, the
// fixture's owner entity and the fixture, and answers true to go on. The
// extraction point collects the entities inside its beam with it.
class KyCollisionQueryShapesInAABB : public KyCollisionAreaQuery
{
public:
    using Callback = bool (*)(void* userData, const KyEntityHandle& owner, b2Fixture* fixture);

    explicit KyCollisionQueryShapesInAABB(const Math::KyAABB& box) : m_box(box) {}
    ~KyCollisionQueryShapesInAABB() override = default;

    bool ReportFixture(b2Fixture* fixture) override;
    // False for an invalid box: the query then finds nothing.
    bool GetAABB(b2AABB& out) override;
    // RunQuery (the area query's): 0 without a callback and user data or
    // without a physics manager; the filters are the area query's.

    void* m_userData = nullptr;
    Callback m_callback = nullptr;
    Math::KyAABB m_box;

protected:
    bool HasCallback() const override { return m_callback != nullptr || m_userData != nullptr; }
};
