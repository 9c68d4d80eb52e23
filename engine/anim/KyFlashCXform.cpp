/*
 * Reads bit-packed colour transforms into 16-bit terms and carries changes on to the owning
 * character. The changes made here follow a fixed order: the owner saves any pending copy of its
 * state, the terms are written, then the owner is marked as changed and, if this record is not its
 * own, receives the terms. Blending and conversion to floats work on the terms alone and touch no
 * owner.
 */
#include "engine/anim/KyFlashCXform.h"

#include "engine/anim/KyFlashBitReader.h"
#include "engine/anim/KyFlashCharacter.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/render/KyColorTransform.h"

KyFlashCXformTerms KyFlashCXformTerms::Interpolate(const KyFlashCXformTerms& p, const KyFlashCXformTerms& c, float t)
{
    // The cast truncates towards zero: 255 blended with 0 at t = 0.5 gives 127, and -255 with 0
    // gives -127. t is not clamped.
    auto lerp = [t](int16_t a, int16_t b) { return int16_t(float(a) * (1.0f - t) + float(b) * t); };
    KyFlashCXformTerms r;
    r.m_redMul = lerp(p.m_redMul, c.m_redMul);
    r.m_greenMul = lerp(p.m_greenMul, c.m_greenMul);
    r.m_blueMul = lerp(p.m_blueMul, c.m_blueMul);
    r.m_redAdd = lerp(p.m_redAdd, c.m_redAdd);
    r.m_greenAdd = lerp(p.m_greenAdd, c.m_greenAdd);
    r.m_blueAdd = lerp(p.m_blueAdd, c.m_blueAdd);
    r.m_alphaMul = lerp(p.m_alphaMul, c.m_alphaMul);
    r.m_alphaAdd = lerp(p.m_alphaAdd, c.m_alphaAdd);
    return r;
}

KyColorTransform KyFlashCXformTerms::ToColorTransform() const
{
    KyColorTransform c;
    c.m_multiply[0] = float(m_redMul) / 255.0f;
    c.m_multiply[1] = float(m_greenMul) / 255.0f;
    c.m_multiply[2] = float(m_blueMul) / 255.0f;
    c.m_multiply[3] = float(m_alphaMul) / 255.0f;
    c.m_add[0] = float(m_redAdd) / 255.0f;
    c.m_add[1] = float(m_greenAdd) / 255.0f;
    c.m_add[2] = float(m_blueAdd) / 255.0f;
    c.m_add[3] = float(m_alphaAdd) / 255.0f;
    return c;
}

int32_t KyFlashCXform::ReadTerms(const uint8_t* bytes, uint32_t size, bool withAlpha)
{
    KyFlashBitReader reader(bytes, size);
    // The flag for adds comes first, yet the multipliers precede the adds in the data.
    const bool hasAdd = reader.UBits(1) != 0;
    const bool hasMul = reader.UBits(1) != 0;
    const uint32_t bits = reader.UBits(4);
    KyFlashCXformTerms t = m_terms;
    // Fields are signed, so 255 needs 9 bits: eight set bits in an 8-bit field read as -1 and
    // become 0. The width is at most 15 bits, which int16_t holds.
    auto mul = [&reader, bits]() {
        const int32_t v = reader.SBits(bits);
        return int16_t(v < 0 ? 0 : v);
    };
    if (hasMul)
    {
        t.m_redMul = mul();
        t.m_greenMul = mul();
        t.m_blueMul = mul();
        if (withAlpha)
            t.m_alphaMul = mul();
    }
    if (hasAdd)
    {
        t.m_redAdd = int16_t(reader.SBits(bits));
        t.m_greenAdd = int16_t(reader.SBits(bits));
        t.m_blueAdd = int16_t(reader.SBits(bits));
        if (withAlpha)
            t.m_alphaAdd = int16_t(reader.SBits(bits));
    }
    reader.AlignByte();
    if (reader.IsOverrun())
        return -1;
    PrepareOwnerWrite();
    m_terms = t;
    PushToOwner();
    // The position already counts a partly read byte: the 6-bit header and three 9-bit multipliers
    // make 33 bits, so 5 is returned.
    return int32_t(reader.GetPosition());
}

int32_t KyFlashCXform::Read(const uint8_t* bytes, uint32_t size) { return ReadTerms(bytes, size, false); }

int32_t KyFlashCXformA::Read(const uint8_t* bytes, uint32_t size) { return ReadTerms(bytes, size, true); }

void KyFlashCXform::SetAlphaMultiplier(int16_t value)
{
    PrepareOwnerWrite();
    m_terms.m_alphaMul = value;
    PushToOwner();
}

// The adds keep their values. 0x80FF0000 gives red 0, green 0, blue 255 and alpha 128.
void KyFlashCXform::SetMultipliersRGBA(uint32_t colour)
{
    PrepareOwnerWrite();
    m_terms.m_redMul = int16_t(colour & 0xFF);
    m_terms.m_greenMul = int16_t((colour >> 8) & 0xFF);
    m_terms.m_blueMul = int16_t((colour >> 16) & 0xFF);
    m_terms.m_alphaMul = int16_t((colour >> 24) & 0xFF);
    PushToOwner();
}

void KyFlashCXform::PrepareOwnerWrite()
{
    // The owner's own record holds its colour terms: a copy of its cached
    // state still pending is taken before they change.
    if (m_owner != nullptr && m_owner->GetCXform() == this)
        m_owner->PrepareStateWrite();
}

void KyFlashCXform::PushToOwner()
{
    if (m_owner == nullptr)
        return;
    // The owner's colour changed, through its own record or another's.
    KyFlashMovieClip::MarkStateChanged(m_owner);
    // SetCXform prepares the owner itself and writes straight into its record, so this does not
    // come back here.
    if (m_owner->GetCXform() != this)
        m_owner->SetCXform(m_terms);
}
