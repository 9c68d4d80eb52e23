#pragma once

#include <box2d/b2_draw.h>

class KyRenderContext;

// Draws the Box2D world for debugging through the engine renderer's own render
// context (outlines only); does nothing when the engine has no renderer or the
// renderer no context. Points become game units, sizes scale with the world.
class KyPhysicsDebugDraw : public b2Draw
{
public:
    ~KyPhysicsDebugDraw() override = default;

    void DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override;
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override;

private:
    static KyRenderContext* GetContext();
};
