#pragma once

// Particles that enter from the border of the view: each new particle is put
// just outside one edge of a rectangle, at a random point along that edge
// (from the non-deterministic generator, so the game's sequence is not
// touched), and its velocity is turned inward keeping its magnitude exactly.
namespace KyParticleUtil
{
// {left, top, right, bottom}, y growing downward.
struct EdgeRect
{
    float left;
    float top;
    float right;
    float bottom;
};

// With keepPosition the coordinate along the edge is left as it is and nothing is drawn.
void PlaceOnLeftEdge(const EdgeRect& rect, const float (&margin)[2], bool keepPosition, const float (&highExtent)[2],
                     const float (&lowExtent)[2], float (&position)[2], float (&velocity)[2]);
void PlaceOnRightEdge(const EdgeRect& rect, const float (&margin)[2], bool keepPosition, const float (&highExtent)[2],
                      const float (&lowExtent)[2], float (&position)[2], float (&velocity)[2]);
void PlaceOnBottomEdge(const EdgeRect& rect, const float (&margin)[2], bool keepPosition,
                       const float (&highExtent)[2], const float (&lowExtent)[2], float (&position)[2],
                       float (&velocity)[2]);
}  // namespace KyParticleUtil
