#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/physics/KyCollisionAreaQuery.h"
#include "engine/physics/KyCollisionHook.h"

class KyEntityHandle;

// Every fixture (with a collision interface) within a circle: the callback
// gets the fixture's owner entity, the fixture and the query sweep, and
// answers true to go on.
class KyCollisionQueryShapesInRange : public KyCollisionAreaQuery
{
public:
    using Callback = KyCollisionHook<bool(const KyEntityHandle&, b2Fixture*, const KyCollisionSweep&)>;

    // The stationary circle of radius `range` at `centre` (game units).
    KyCollisionQueryShapesInRange(const Math::KyVector2& centre, float range);

    bool ReportFixture(b2Fixture* fixture) override;

    Callback m_callback;

protected:
    bool HasCallback() const override { return m_callback.IsSet(); }
};
