/*
 * Derives the masker and maskee forms of a stencil state from the description a caller registered.
 * Both start as a copy of it and then override what masking needs, so the description itself is
 * not changed. The stencil byte is split between them: the masker form writes the mask-id bits,
 * and the maskee forms built here write at most the two state bits.
 */
#include "engine/render/KyStencilState.h"

KyStencilState KyStencilState::MakeMaskerVariant(const KyStencilState& description)
{
    KyStencilState masker = description;
    masker.m_enable = 1;
    masker.m_failOperation = kStencilOpReplace;
    masker.m_compareFunction = kCompareNever;
    masker.m_reference = 0;
    masker.m_readMask = kMaskIdBits;
    masker.m_writeMask = kMaskIdBits;
    return masker;
}

namespace
{
// A maskee form writes the state's own bits only when the operation that
// would write them does something.
void SetStateBitsWrite(KyStencilState& maskee, const KyStencilState& description, uint32_t writingOperation)
{
    // The callers read only the mask-id bits, so these low reference bits matter for the value
    // written, not for the test.
    if (writingOperation == kStencilOpKeep)
    {
        maskee.m_writeMask = 0;
        maskee.m_reference = 0;
    }
    else
    {
        // A registered write mask of 0xFF becomes 0x03 here, so content drawn inside a mask leaves
        // the mask id in the buffer intact.
        maskee.m_writeMask = uint8_t(description.m_writeMask & KyStencilState::kStateBits);
        maskee.m_reference = description.m_reference;
    }
}
}  // namespace

KyStencilState KyStencilState::MakeMaskeeVariant(const KyStencilState& description)
{
    KyStencilState maskee = description;
    if (description.m_enable == 0)
    {
        // Only the mask test.
        maskee.m_enable = 1;
        maskee.m_failOperation = kStencilOpKeep;
        maskee.m_passOperation = kStencilOpKeep;
        maskee.m_compareFunction = kCompareEqual;
        maskee.m_readMask = kMaskIdBits;
        maskee.m_writeMask = 0;
        maskee.m_reference = 0;
        return maskee;
    }
    switch (description.m_compareFunction)
    {
    case kCompareNever:
        maskee.m_compareFunction = kCompareEqual;
        maskee.m_passOperation = kStencilOpKeep;
        maskee.m_readMask = kMaskIdBits;
        SetStateBitsWrite(maskee, description, description.m_failOperation);
        break;
    case kCompareEqual:
        // One equal test covers both conditions: a read mask of 0x01 becomes 0xFD, comparing the
        // state's own bit and the mask id together.
        maskee.m_readMask = uint8_t(description.m_readMask | kMaskIdBits);
        maskee.m_writeMask = uint8_t(description.m_writeMask & kStateBits);
        maskee.m_reference = description.m_reference;
        break;
    case kCompareAlways:
        maskee.m_compareFunction = kCompareEqual;
        maskee.m_failOperation = kStencilOpKeep;
        maskee.m_readMask = kMaskIdBits;
        SetStateBitsWrite(maskee, description, description.m_passOperation);
        break;
    default:
        maskee.m_invalidForMasking = 1;
        break;
    }
    return maskee;
}
