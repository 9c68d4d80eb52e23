#pragma once

#include <cstdint>

// Numeric values of the fixed-function render states. They keep the device
// numbering of the original graphics interface throughout the engine; the
// device layer under platform/gfx translates them.

// Compare functions of depth, alpha and stencil tests.
enum KyCompareFunction : uint32_t
{
    kCompareNever = 1,
    kCompareLess = 2,
    kCompareEqual = 3,
    kCompareLessEqual = 4,
    kCompareGreater = 5,
    kCompareNotEqual = 6,
    kCompareGreaterEqual = 7,
    kCompareAlways = 8,
};

// Stencil operations.
enum KyStencilOperation : uint32_t
{
    kStencilOpKeep = 1,
    kStencilOpZero = 2,
    kStencilOpReplace = 3,
    kStencilOpIncrementSaturate = 4,
    kStencilOpDecrementSaturate = 5,
    kStencilOpInvert = 6,
    kStencilOpIncrement = 7,
    kStencilOpDecrement = 8,
};
