/*
 * Does the arithmetic of the animation matrices and keeps the context's transform stack. The
 * percent and twentieth units are scaled out inside a product and put back into its result, so a
 * joined matrix can be the input of the next join. Push takes the top entry as the outer matrix,
 * so a point drawn under the new entry goes through the newest placement first.
 */
#include "engine/anim/KyFlashMatrixOps.h"

#include "engine/anim/KyFlashBitReader.h"
#include "engine/render/KyRenderContext.h"

namespace KyFlashMatrixOps
{
void SetIdentity(KyFlashMatrix& m)
{
    m.m_storedScaleX = 100.0f;
    m.m_storedScaleY = 100.0f;
    m.m_storedRotation = 0.0f;
    m.m_storedSkew = 0.0f;
    m.m_scaleX = 100.0f;
    m.m_scaleY = 100.0f;
    m.m_rotateSkew0 = 0.0f;
    m.m_rotateSkew1 = 0.0f;
    m.m_translateX = 0.0f;
    m.m_translateY = 0.0f;
    m.m_validFlags = 15;
}

KyFlashMatrix Identity()
{
    KyFlashMatrix m;
    SetIdentity(m);
    return m;
}

KyFlashMatrix Concatenate(const KyFlashMatrix& o, const KyFlashMatrix& i)
{
    KyFlashMatrix r;
    r.m_storedScaleX = 100.0f;
    r.m_storedScaleY = 100.0f;
    r.m_storedRotation = 0.0f;
    r.m_storedSkew = 0.0f;
    r.m_validFlags = 0;
    const bool outerMoves = o.m_scaleX == 100.0f && o.m_scaleY == 100.0f && o.m_rotateSkew0 == 0.0f && o.m_rotateSkew1 == 0.0f;
    const bool innerMoves = i.m_scaleX == 100.0f && i.m_scaleY == 100.0f && i.m_rotateSkew0 == 0.0f && i.m_rotateSkew1 == 0.0f;
    // Neither matrix scales or turns: the translations add up, with no rounding from the products.
    if (outerMoves && innerMoves)
    {
        r.m_translateX = o.m_translateX + i.m_translateX;
        r.m_translateY = o.m_translateY + i.m_translateY;
        return r;
    }
    // 0.0001 takes two percentages to a plain factor and 0.0025 two twentieths: scales of 50 and
    // 200 give 50 * 200 * 0.0001 = 1, stored as 100, and skews of 20 and 20 give 20 * 20 * 0.0025
    // = 1.
    r.m_scaleX = (o.m_scaleX * i.m_scaleX * 0.0001f + o.m_rotateSkew1 * i.m_rotateSkew0 * 0.0025f) * 100.0f;
    r.m_scaleY = (o.m_rotateSkew0 * i.m_rotateSkew1 * 0.0025f + o.m_scaleY * i.m_scaleY * 0.0001f) * 100.0f;
    r.m_rotateSkew0 = (o.m_rotateSkew0 * 0.05f * i.m_scaleX * 0.01f + o.m_scaleY * 0.01f * i.m_rotateSkew0 * 0.05f) * 20.0f;
    r.m_rotateSkew1 = (o.m_scaleX * 0.01f * i.m_rotateSkew1 * 0.05f + o.m_rotateSkew1 * 0.05f * i.m_scaleY * 0.01f) * 20.0f;
    TransformPoint(o, i.m_translateX, i.m_translateY, r.m_translateX, r.m_translateY);
    return r;
}

void TransformPoint(const KyFlashMatrix& m, float x, float y, float& outX, float& outY)
{
    outX = x * m.m_scaleX * 0.01f + y * m.m_rotateSkew1 * 0.05f + m.m_translateX;
    outY = x * m.m_rotateSkew0 * 0.05f + y * m.m_scaleY * 0.01f + m.m_translateY;
}

bool Read(KyFlashBitReader& reader, KyFlashMatrix& matrix)
{
    KyFlashMatrix m = matrix;
    reader.AlignByte();
    if (reader.UBits(1) != 0)
    {
        const uint32_t bits = reader.UBits(5);
        m.m_scaleX = float(reader.SBits(bits)) / 65535.0f * 100.0f;
        m.m_scaleY = float(reader.SBits(bits)) / 65535.0f * 100.0f;
    }
    if (reader.UBits(1) != 0)
    {
        const uint32_t bits = reader.UBits(5);
        m.m_rotateSkew0 = float(reader.SBits(bits)) / 65535.0f * 20.0f;
        m.m_rotateSkew1 = float(reader.SBits(bits)) / 65535.0f * 20.0f;
    }
    // Unlike the two pairs before it, the translation has no presence bit: its width is read in
    // any case, and a raw value of 200 becomes 10 pixels.
    const uint32_t bits = reader.UBits(5);
    m.m_translateX = float(reader.SBits(bits)) / 20.0f;
    m.m_translateY = float(reader.SBits(bits)) / 20.0f;
    reader.AlignByte();
    if (reader.IsOverrun())
        return false;
    // The stored decomposition no longer belongs to the terms just read, so its bits are cleared.
    m.m_validFlags &= uint8_t(~0x0F);
    matrix = m;
    return true;
}

float Determinant(const KyFlashMatrix& m) { return m.m_scaleX * m.m_scaleY - m.m_rotateSkew1 * m.m_rotateSkew0; }
float Determinant(const KyFlashMatrixTerms& m) { return m.m_scaleX * m.m_scaleY - m.m_rotateSkew1 * m.m_rotateSkew0; }

bool Push(KyRenderContext& context, const KyFlashMatrix& matrix, bool concatenate)
{
    const int32_t top = context.GetTransformTop();
    if (top + 1 >= KyRenderContext::kTransformStackSize)
        return false;
    // Joined before the top moves, while GetTransform still gives the entry below.
    const KyFlashMatrix entry = concatenate ? Concatenate(context.GetTransform(), matrix) : matrix;
    context.SetTransformTop(top + 1);
    context.GetTransformEntry(top + 1) = entry;
    return true;
}

void Pop(KyRenderContext& context)
{
    // The bottom entry stays: a pop at top 0 does nothing.
    if (context.GetTransformTop() > 0)
        context.SetTransformTop(context.GetTransformTop() - 1);
}
}  // namespace KyFlashMatrixOps
