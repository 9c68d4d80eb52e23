#pragma once

#include <cstdint>

namespace Math
{
class KyVector3;
}

// "InformPickupTaken": where, what kind of request and how much.
struct KyLootHudParticleStruct
{
    const Math::KyVector3* position = nullptr;
    int32_t kind = 1;
    int32_t amount = 1;
};
