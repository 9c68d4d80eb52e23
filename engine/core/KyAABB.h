#pragma once

#include "engine/core/KyVector2.h"

namespace Math
{
// An axis-aligned 2-D box with a validity flag, used for bounds, culling and hit
// tests. An invalid box is empty: the operations that grow a box treat it as
// having no extent.
class KyAABB
{
public:
    // All zero, invalid.
    KyAABB();
    // The given corners, valid.
    KyAABB(float minX, float minY, float maxX, float maxY);
    KyAABB(const KyVector2& minPoint, const KyVector2& maxPoint);

    // Borders included. Contains answers false and ContainsPoint true for a
    // coordinate that is not a number.
    bool Contains(const KyVector2& point) const;
    bool ContainsPoint(const KyVector2& point) const;
    // Touching edges intersect; validity is not consulted.
    bool Intersects(const KyAABB& other) const;
    // The point of the box nearest to the given point.
    KyVector2 ClosestPoint(const KyVector2& point) const;

    // Each side moves out by half the amount; the box is valid afterwards.
    void Inflate(float amount);
    void Inflate(float widthAmount, float heightAmount);
    // Adds the amounts to the edges; valid afterwards.
    void OffsetEdges(float top, float left, float bottom, float right);
    // Subtracts the amounts from the edges; valid exactly when the box keeps a
    // positive width and height.
    void InsetEdges(float top, float left, float bottom, float right);

    // Move or scale the bounds; validity is unchanged. Negative scale factors do
    // not reorder the bounds.
    void Translate(const KyVector2& offset);
    void TranslateXY(float dx, float dy);
    void Scale(float sx, float sy);
    // A valid box becomes the bounding box of its corners rotated about the origin.
    void Rotate(float degrees);

    // Grows to the union with a valid box; an invalid box becomes a copy of it.
    void Merge(const KyAABB& other);
    // Grows to include the point; an invalid box becomes the point itself.
    void AddPoint(const KyVector2& point);
    void AddPoint(float x, float y);

    float m_minX;
    float m_minY;
    float m_maxX;
    float m_maxY;
    bool m_valid;
};
}  // namespace Math
