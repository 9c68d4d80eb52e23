#pragma once

#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

// Records that gameplay code hands to the session replication for the other
// machines, where no record of the owning subsystem exists yet. Each holds
// only what its send needs; the owning subsystems' issues widen them in place.

// An armory's shoot state as the other machines replay it (game message 72):
// three 32-bit values, the state byte, three more bytes, the aim and ten
// fractions (they travel as q8, so within -128..128 at 1/256).
struct KyArmoryRemoteShootState
{
    static constexpr uint32_t kFractionCount = 10;
    KyEntityHandle owner;
    uint32_t values[3] = {};
    uint8_t shootState = 0;
    uint8_t bytes[3] = {};
    float aimAngle = 0.0f;
    float fractions[kFractionCount] = {};
};

// A character that starts dragging another one (game message 88).
struct KyDragConnectInfo
{
    KyEntityHandle dragged;
    Math::KyVector2 contactPoint;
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

// The values a received request hands to the entity it names, as the
// argument of its entity message: a second entity, points, a value, an
// amount and a few bytes, as the message's type fills them.
struct KyRemoteRequest
{
    KyEntityHandle other;
    Math::KyVector2 point;
    Math::KyVector2 second;
    uint32_t value = 0;
    float amount = 0.0f;
    uint8_t bytes[4] = {};
};

// A status effect to create: on this machine by the level's status effect
// library, and on the other machines as the arguments of game message 79.
struct KyRemoteStatusEffect
{
    KyEntityHandle host;
    KyEntityHandle source;
    KyHash attackName;
    KyStringFixed<64> effectName;
    float lifesteal = 0.0f;
    float replenishLife = 0.0f;
};
