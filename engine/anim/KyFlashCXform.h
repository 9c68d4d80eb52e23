#pragma once

#include <cstdint>

#include "engine/anim/KyFlashObject.h"

class KyFlashCharacter;
struct KyColorTransform;

// The eight terms of a colour transform: multipliers and adds where 255 means
// 1.0 (x 1.0 for a multiplier, + 1.0 for an add).
struct KyFlashCXformTerms
{
    int16_t m_redMul = 255;
    int16_t m_greenMul = 255;
    int16_t m_blueMul = 255;
    int16_t m_redAdd = 0;
    int16_t m_greenAdd = 0;
    int16_t m_blueAdd = 0;
    int16_t m_alphaMul = 255;
    int16_t m_alphaAdd = 0;

    bool operator==(const KyFlashCXformTerms& o) const
    {
        return m_redMul == o.m_redMul && m_greenMul == o.m_greenMul && m_blueMul == o.m_blueMul &&
               m_redAdd == o.m_redAdd && m_greenAdd == o.m_greenAdd && m_blueAdd == o.m_blueAdd &&
               m_alphaMul == o.m_alphaMul && m_alphaAdd == o.m_alphaAdd;
    }
    // previous x (1 - t) + current x t per term, truncated.
    static KyFlashCXformTerms Interpolate(const KyFlashCXformTerms& previous, const KyFlashCXformTerms& current,
                                          float t);
    // The render context's form: each term / 255.
    KyColorTransform ToColorTransform() const;
};

// A colour transform record of the animation runtime (CXFORM): pooled and
// reference counted, owned by the character it tints.
class KyFlashCXform : public KyFlashObject
{
public:
    KyFlashCXform() : KyFlashObject(kKindColorTransform) {}

    // Reads a CXFORM from the bytes: the bytes consumed, or -1 when the record
    // runs past size (nothing is changed then). Absent terms keep their
    // values; negative multipliers are stored as 0. The owner gets the terms.
    virtual int32_t Read(const uint8_t* bytes, uint32_t size);

    void SetAlphaMultiplier(int16_t value);
    // Red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
    void SetMultipliersRGBA(uint32_t colour);
    void SetIdentity() { m_terms = KyFlashCXformTerms(); }

    KyFlashCXformTerms m_terms;
    KyFlashCharacter* m_owner = nullptr;

protected:
    int32_t ReadTerms(const uint8_t* bytes, uint32_t size, bool withAlpha);
    void PrepareOwnerWrite();
    void PushToOwner();
};

// CXFORMWITHALPHA: four multipliers and four adds (red, green, blue, alpha).
class KyFlashCXformA final : public KyFlashCXform
{
public:
    int32_t Read(const uint8_t* bytes, uint32_t size) override;
};
