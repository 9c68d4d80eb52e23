#pragma once

#include "engine/core/KyStringFixed.h"

namespace KyUpdateCompassMessage
{
// An objective's compass override: four needle clips, in the order of the
// label index (on screen + 2 x alternate; empty keeps the compass's own), and
// the horizontal and vertical border widths in pixels (the largest float keeps
// the compass's own), copied into the entry.
struct CompassTexts
{
    KyStringFixed<64> labels[4];
    float values[2] = {3.4028235e38f, 3.4028235e38f};
};
}  // namespace KyUpdateCompassMessage
