#pragma once

#include "engine/core/KyRandomRange.h"

// Design values given either as one number or as a range: a base and a span
// above it (min and max in the file). From-to ranges, which keep both ends as
// written, are KyFromToRange.
template <typename T>
struct KyValueRange
{
    T base = T(0);
    T span = T(0);

    T Min() const { return base; }
    T Max() const { return base + span; }
};
