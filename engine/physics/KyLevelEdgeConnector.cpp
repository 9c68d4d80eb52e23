/*
 * Collects edge shapes from bodies and links those that share an end point by writing their ghost
 * vertices, which Box2D uses to smooth collisions across seams. ConnectAll empties the list, lets
 * message subscribers fill it through AddBodyEdges, then runs Connect. The list keeps raw shape
 * and body pointers, so both must stay alive until Connect has finished. Ends are compared in
 * world game units, while ghosts are stored in each body's local space.
 */
#include "engine/physics/KyLevelEdgeConnector.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyCollisionInterface.h"
#include "engine/physics/KyPhysicsManager.h"
#include "engine/physics/KyPhysicsUtils.h"

namespace
{
constexpr uint32_t kMsgCollectEdgesToConnect = KyHash::Compute("CollectConnectEdges");
constexpr size_t kReservedEdges = 1024;

// The tolerance is 1e-6 up to magnitude 1 and grows with the larger value beyond it: at 1000,
// coordinates about 0.001 apart still count as equal.
bool SameCoordinate(float a, float b)
{
    return std::fabs(a - b) <= 1e-6f * std::max(1.0f, std::max(std::fabs(a), std::fabs(b)));
}

bool SamePoint(const Math::KyVector2& a, const Math::KyVector2& b)
{
    return SameCoordinate(a.x, b.x) && SameCoordinate(a.y, b.y);
}

Math::KyVector2 WorldPoint(const b2Body* body, const b2Vec2& local)
{
    const b2Vec2 world = b2Mul(body->GetTransform(), local);
    Math::KyVector2 out;
    KyPhysicsUtils::FromPhysics(out, Math::KyVector2(world.x, world.y));
    return out;
}

// Undoes WorldPoint: units are converted first, then the body's transform is inverted, so the
// ghost lands in the same frame as the shape's own vertices.
b2Vec2 LocalPoint(const b2Body* body, const Math::KyVector2& world)
{
    Math::KyVector2 physics;
    KyPhysicsUtils::ToPhysics(physics, world);
    return b2MulT(body->GetTransform(), b2Vec2(physics.x, physics.y));
}
}  // namespace

KyLevelEdgeConnector::KyLevelEdgeConnector() { m_edges.reserve(kReservedEdges); }

void KyLevelEdgeConnector::AddBodyEdges(b2Body* body, KyEntity*)
{
    if (body == nullptr)
        return;
    for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        if (fixture->GetShape() == nullptr || fixture->GetShape()->GetType() != b2Shape::e_edge)
            continue;
        auto* shape = static_cast<b2EdgeShape*>(fixture->GetShape());
        Edge edge;
        edge.m_first = WorldPoint(body, shape->m_vertex1);
        edge.m_second = WorldPoint(body, shape->m_vertex2);
        edge.m_shape = shape;
        edge.m_body = body;
        edge.m_needsPreviousGhost = shape->m_oneSided;
        edge.m_needsNextGhost = shape->m_oneSided;
        m_edges.push_back(edge);
    }
}

void KyLevelEdgeConnector::ConnectAll()
{
    // Connect leaves the list filled, so without this a second call would record edges twice and
    // keep old shape pointers.
    m_edges.clear();
    if (KyEntityMgr* manager = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(kMsgCollectEdgesToConnect);
        message.SetArgument(this);
        manager->SendMsgToSubscribers(message);
    }
    Connect();
}

void KyLevelEdgeConnector::SetPreviousGhost(Edge& edge, const Math::KyVector2& world)
{
    edge.m_shape->m_vertex0 = LocalPoint(edge.m_body, world);
    edge.m_needsPreviousGhost = false;
}

void KyLevelEdgeConnector::SetNextGhost(Edge& edge, const Math::KyVector2& world)
{
    edge.m_shape->m_vertex3 = LocalPoint(edge.m_body, world);
    edge.m_needsNextGhost = false;
}

void KyLevelEdgeConnector::Connect()
{
    KyPhysicsManager* physics = KyCollisionInterface::GetPhysicsManager();
    KyScopedLock lock(physics != nullptr ? &physics->GetLock() : nullptr);
    for (size_t i = 0; i < m_edges.size(); ++i)
    {
        Edge& a = m_edges[i];
        // Starting at i + 1 visits a pair only once, which is why a match also fills b's side. The
        // loop stops once both of a's ghosts are set.
        for (size_t j = i + 1; j < m_edges.size() && (a.m_needsPreviousGhost || a.m_needsNextGhost); ++j)
        {
            Edge& b = m_edges[j];
            if (a.m_needsPreviousGhost)
            {
                if (SamePoint(a.m_first, b.m_second))
                {
                    SetPreviousGhost(a, b.m_first);
                    if (b.m_needsNextGhost)
                        SetNextGhost(b, a.m_second);
                }
                else if (SamePoint(a.m_first, b.m_first))
                {
                    // Both edges start at the shared point, so the ghost of each is the other's
                    // second point.
                    SetPreviousGhost(a, b.m_second);
                    if (b.m_needsPreviousGhost)
                        SetPreviousGhost(b, a.m_second);
                }
            }
            if (a.m_needsNextGhost)
            {
                // With a from (0, 0) to (10, 0) and b from (10, 0) to (20, 0), a's next ghost
                // becomes (20, 0) and b's previous ghost (0, 0).
                if (SamePoint(a.m_second, b.m_first))
                {
                    SetNextGhost(a, b.m_second);
                    if (b.m_needsPreviousGhost)
                        SetPreviousGhost(b, a.m_first);
                }
                else if (SamePoint(a.m_second, b.m_second))
                {
                    SetNextGhost(a, b.m_first);
                    if (b.m_needsNextGhost)
                        SetNextGhost(b, a.m_first);
                }
            }
        }
    }
}
