#pragma once

// The horizontal extent of the current level, whose planes repeat endlessly:
// the left and right x of the ring of plane 0's chunks as it lies now, the
// width of one repetition, and the vertical extent of the plane. All 0 until
// the level computes it.
struct KyLevelRange
{
    float m_left = 0.0f;
    float m_right = 0.0f;
    float m_width = 0.0f;
    float m_top = 0.0f;
    float m_bottom = 0.0f;
};
