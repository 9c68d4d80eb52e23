#pragma once

#include <cstdint>

// The animation matrix of the tag streams: the decomposed scale, rotation and
// skew as last computed (each valid when its bit of m_validFlags is set:
// 0 scale x, 1 scale y, 2 rotation, 3 skew), then the terms the drawing uses:
// scale x and y in percent (100 = 1.0), the rotate/skew terms in twentieths
// (20 = 1.0) and the translation in pixels.
struct KyFlashMatrix
{
    static constexpr float kScaleUnit = 100.0f;
    static constexpr float kRotateSkewUnit = 20.0f;

    float m_storedScaleX = 1.0f;
    float m_storedScaleY = 1.0f;
    float m_storedRotation = 0.0f;
    float m_storedSkew = 0.0f;
    uint8_t m_validFlags = 0;
    float m_scaleX = kScaleUnit;
    float m_scaleY = kScaleUnit;
    float m_rotateSkew0 = 0.0f;
    float m_rotateSkew1 = 0.0f;
    float m_translateX = 0.0f;
    float m_translateY = 0.0f;
};

// The six terms of a matrix without its stored decomposition: the state a
// character had at the previous animation frame, which drawing interpolates
// from and nothing reads the decomposition of. Taken from a whole matrix by
// assignment.
struct KyFlashMatrixTerms
{
    float m_scaleX = KyFlashMatrix::kScaleUnit;
    float m_scaleY = KyFlashMatrix::kScaleUnit;
    float m_rotateSkew0 = 0.0f;
    float m_rotateSkew1 = 0.0f;
    float m_translateX = 0.0f;
    float m_translateY = 0.0f;

    KyFlashMatrixTerms() = default;
    KyFlashMatrixTerms(const KyFlashMatrix& m)
        : m_scaleX(m.m_scaleX)
        , m_scaleY(m.m_scaleY)
        , m_rotateSkew0(m.m_rotateSkew0)
        , m_rotateSkew1(m.m_rotateSkew1)
        , m_translateX(m.m_translateX)
        , m_translateY(m.m_translateY)
    {
    }
};
