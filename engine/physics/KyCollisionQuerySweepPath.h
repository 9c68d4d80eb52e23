#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/physics/KyCollisionAreaQuery.h"
#include "engine/physics/KyCollisionHook.h"

// Every fixture (with a collision interface) that a circle moving from start
// to end touches: the callback gets the fixture, the contact point, the
// contact normal and the fraction of the motion (game units), and answers
// true to go on.
class KyCollisionQuerySweepPath : public KyCollisionAreaQuery
{
public:
    using Callback = KyCollisionHook<bool(b2Fixture*, const Math::KyVector2&, const Math::KyVector2&, float)>;

    KyCollisionQuerySweepPath(const Math::KyVector2& start, const Math::KyVector2& end, float radius);

    bool ReportFixture(b2Fixture* fixture) override;

    Callback m_callback;

protected:
    bool HasCallback() const override { return m_callback.IsSet(); }
};
