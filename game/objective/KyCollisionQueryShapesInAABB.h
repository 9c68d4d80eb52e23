#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyAABB.h"
#include "engine/physics/KyCollisionAreaQuery.h"

class b2Body;
#include "engine/entity/KyEntityHandle.h"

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

// The entities whose collision volumes overlap a box, in the order the query
// reports them (an entity may appear more than once); only enabled volumes
// count unless the switch is turned off.
class KyEntitiesInAABBCollector
{
public:
    KyEntitiesInAABBCollector() { m_entities.reserve(8); }
    // Runs the query over the box with the filters (0: none), leaving out the
    // excluded entity's physics body; true when it found any entity.
    bool Collect(const Math::KyAABB& box, uint16_t categoryFilter, uint16_t maskFilter, const KyEntityHandle& excluded);
    static bool ReportEntity(void* collector, const KyEntityHandle& owner, b2Fixture* fixture);

    std::vector<KyEntityHandle> m_entities;
    bool m_enabledOnly = true;
};
