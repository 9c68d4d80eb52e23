/*
 * Draws Box2D's debug shapes through the engine's render context, converting points from physics
 * to game units and colours to packed RGBA on the way. Each call fetches the context anew and
 * draws nothing while there is no engine, renderer or context. Where a method pushes the debug
 * shader, it pops it before returning, so the shader stack stays balanced.
 */
#include "engine/physics/KyPhysicsDebugDraw.h"

#include "engine/core/KyEngine.h"
#include "engine/core/KyVector2.h"
#include "engine/physics/KyPhysicsUtils.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyRenderer.h"

namespace
{
constexpr uint32_t kDebugShader = 1;

Math::KyVector2 DrawToGame(const b2Vec2& p)
{
    Math::KyVector2 out;
    KyPhysicsUtils::FromPhysics(out, Math::KyVector2(p.x, p.y));
    return out;
}

uint32_t ToRGBA(const b2Color& color) { return KyPhysicsUtils::ColorToRGBA(color.r, color.g, color.b); }
}  // namespace

KyRenderContext* KyPhysicsDebugDraw::GetContext()
{
    KyEngine* engine = KyEngine::GetInstance();
    if (engine == nullptr || engine->GetRenderer() == nullptr)
        return nullptr;
    return engine->GetRenderer()->GetRenderContext();
}

void KyPhysicsDebugDraw::DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color)
{
    KyRenderContext* context = GetContext();
    // Returning before PushShader keeps pushes and pops paired.
    if (context == nullptr || vertexCount < 3)
        return;
    const uint32_t rgba = ToRGBA(color);
    context->PushShader(kDebugShader);
    // The modulo closes the outline: with four vertices, the last line runs from vertex 3 back to
    // vertex 0.
    for (int32 i = 0; i < vertexCount; ++i)
        context->DrawLine(DrawToGame(vertices[i]), DrawToGame(vertices[(i + 1) % vertexCount]), rgba);
    context->PopShader();
}

void KyPhysicsDebugDraw::DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color)
{
    // Solid polygons get the outline only, with no fill.
    DrawPolygon(vertices, vertexCount, color);
}

void KyPhysicsDebugDraw::DrawCircle(const b2Vec2& center, float radius, const b2Color& color)
{
    if (KyRenderContext* context = GetContext())
        context->DrawCircle(DrawToGame(center), KyPhysicsUtils::FromPhysicsScalar(radius), ToRGBA(color));
}

// The axis argument is left out, so the circle does not show the body's rotation.
void KyPhysicsDebugDraw::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2&, const b2Color& color)
{
    DrawCircle(center, radius, color);
}

void KyPhysicsDebugDraw::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color)
{
    KyRenderContext* context = GetContext();
    if (context == nullptr)
        return;
    context->PushShader(kDebugShader);
    context->DrawLine(DrawToGame(p1), DrawToGame(p2), ToRGBA(color));
    context->PopShader();
}

void KyPhysicsDebugDraw::DrawTransform(const b2Transform& xf)
{
    KyRenderContext* context = GetContext();
    if (context == nullptr)
        return;
    const float length = 0.5f * KyPhysicsUtils::GetWorldScale();
    const Math::KyVector2 origin = DrawToGame(xf.p);
    // The rotation's cosine and sine give the axes directly: x is (c, s) and y is (-s, c). A
    // quarter turn (c 0, s 1) points x along (0, 1) and y along (-1, 0).
    const float c = xf.q.c;
    const float s = xf.q.s;
    context->PushShader(kDebugShader);
    // Red marks the x axis and green the y axis.
    context->DrawLine(origin, origin + Math::KyVector2(c, s) * length, 0xFF0000FFu);
    context->DrawLine(origin, origin + Math::KyVector2(-s, c) * length, 0x00FF00FFu);
    context->PopShader();
}

void KyPhysicsDebugDraw::DrawPoint(const b2Vec2& p, float size, const b2Color& color)
{
    KyRenderContext* context = GetContext();
    if (context == nullptr)
        return;
    context->PushShader(kDebugShader);
    context->DrawCircle(DrawToGame(p), size * KyPhysicsUtils::GetWorldScale(), ToRGBA(color));
    context->PopShader();
}
