#pragma once

// What the character states ask of the component that moves a copy of a
// character toward the positions its authority sends ("networkposition"),
// for code that meets it among an entity's components without its class
// (KyFindComponentInterface finds it).
class IKyNetworkPosition
{
public:
    // While held, a copy is not moved toward the received positions.
    virtual void SetPositionHold(bool hold) = 0;
    // Invalidates the older snapshots after a teleport-like move.
    virtual void IncrementSynchIndex() = 0;
    // Speeds the next corrections up.
    virtual void BoostCorrection() = 0;
    virtual void SetSyncVerticalVelocity(bool sync) = 0;
    // While snapping, a copy is placed at each received position at once,
    // without smoothing toward it.
    virtual void SetSnap(bool snap) = 0;

protected:
    ~IKyNetworkPosition() = default;
};
