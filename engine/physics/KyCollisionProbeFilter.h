#pragma once

class b2Fixture;
class KyCollisionVolume;

// The tests that the ray and sweep probes share for each reported fixture.
namespace KyCollisionProbeFilter
{
// The fixture belongs to a collision interface and volume (enabled, when
// asked), and is no drop-down edge while those are passable (a transporter
// stays solid for a body that travels on it). The volume is returned.
bool Passes(const b2Fixture* fixture, bool enabledOnly, bool ignoreDropDown, bool travelling,
            const KyCollisionVolume*& outVolume);
// Edges and edge boxes, which are one-sided surfaces.
bool IsEdgeLike(const b2Fixture* fixture, const KyCollisionVolume* volume);
}  // namespace KyCollisionProbeFilter
