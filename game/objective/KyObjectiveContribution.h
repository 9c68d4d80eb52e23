#pragma once

#include "engine/entity/KyEntityHandle.h"

// One entity's share in an objective.
struct KyObjectiveContribution
{
    KyEntityHandle handle;
    float amount = 0.0f;
};
