#pragma once

#include <cstdint>

#include "engine/render/KyRenderStateValues.h"

// A stencil description as callers register it, and each of the three forms
// the renderer stores for it (one per mask state). There is no depth-fail
// operation. The upper six bits of the stencil buffer hold the mask id of the
// innermost mask (written into the reference at flush time), so a registered
// state may only use the lower two bits.
struct KyStencilState
{
    // Mask states: which form of a registered state is in force.
    static constexpr uint32_t kMaskStateNone = 0;     // no mask active
    static constexpr uint32_t kMaskStateMasker = 1;   // a mask shape is being drawn
    static constexpr uint32_t kMaskStateMaskee = 2;   // content is drawn inside the masks
    static constexpr uint32_t kMaskStateCount = 3;

    // The stencil bits the mask ids occupy, and those left to registered states.
    static constexpr uint8_t kMaskIdBits = 0xFC;
    static constexpr uint8_t kStateBits = 0x03;

    uint8_t m_enable = 0;
    uint32_t m_failOperation = kStencilOpKeep;
    uint32_t m_passOperation = kStencilOpKeep;
    uint8_t m_reference = 0;
    uint8_t m_readMask = 0;
    uint8_t m_writeMask = 0;
    // Set on a maskee form that cannot be drawn correctly inside masks.
    uint8_t m_invalidForMasking = 0;
    uint32_t m_compareFunction = kCompareAlways;

    // The form used while a mask shape is drawn: the test always fails and the
    // fail operation writes the mask id where the shape covers.
    static KyStencilState MakeMaskerVariant(const KyStencilState& description);
    // The form used for content inside the masks: it must also pass the mask-id
    // test on the upper bits; compare functions other than never, equal and
    // always cannot be combined with it and are flagged invalid.
    static KyStencilState MakeMaskeeVariant(const KyStencilState& description);
};

// The three stored forms of a registered stencil state, indexed by mask state.
struct KyStencilStateVariants
{
    KyStencilState m_variants[KyStencilState::kMaskStateCount];
};
