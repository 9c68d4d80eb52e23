#pragma once

// A 2-D box by its edges, with a flag that says whether it holds anything.
// A new box is empty: all edges 0, not valid.
struct KyBounds2D
{
    float m_left = 0.0f;
    float m_top = 0.0f;
    float m_right = 0.0f;
    float m_bottom = 0.0f;
    bool m_valid = false;
};
