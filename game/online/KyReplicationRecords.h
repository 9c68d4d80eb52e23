#pragma once

#include <cstdint>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

// Records that gameplay code hands to the session replication for the other
// machines, where no record of the owning subsystem exists yet. Each holds
// only what its send needs; the owning subsystems' issues widen them in place.

// An armory's shoot state as the other machines replay it (game message 72).
// Placeholder: the owner, the state byte and the aim; the armory issue adds
// the rest of what the shot replay reads.
struct KyArmoryRemoteShootState
{
    KyEntityHandle owner;
    uint8_t shootState = 0;
    float aimAngle = 0.0f;
};

// A character that starts dragging another one (game message 88).
struct KyDragConnectInfo
{
    KyEntityHandle dragged;
    Math::KyVector2 contactPoint;
};

// The five motion values of a character riding a turbine (game message 97).
struct KyTurbineMotion
{
    float values[5] = {};
};

// A zone of a hazard field that stays clear (game message 108): mode 0 uses
// the first point and the value, mode 1 both points.
struct KyClearZone
{
    Math::KyVector2 first;
    Math::KyVector2 second;
    float value = 0.0f;
    bool flag = false;
    uint8_t zone = 0;
};
