#pragma once

#include <cstddef>
#include <vector>

#include "engine/core/KyVector2.h"

class b2Body;
class b2EdgeShape;
class KyEntity;

// Joins the level's one-sided edges that touch end to end, so that bodies
// slide across the seams: each edge's ghost points become the far ends of its
// neighbours. Edges come from the entities subscribed to "CollectConnectEdges"
// (their collision components add their bodies' edges). Game thread only.
class KyLevelEdgeConnector
{
public:
    KyLevelEdgeConnector();

    // Records every edge fixture of the body (world points in game units).
    // Only one-sided edges need ghost points; two-sided ones are recorded but
    // never changed.
    void AddBodyEdges(b2Body* body, KyEntity* entity);
    // Empties the list, asks the subscribers of "CollectConnectEdges" for their
    // edges, then connects them under the physics lock.
    void ConnectAll();
    // Connects the edges recorded so far (under the physics lock).
    void Connect();

    size_t GetEdgeCount() const { return m_edges.size(); }

private:
    struct Edge
    {
        Math::KyVector2 m_first;
        Math::KyVector2 m_second;
        b2EdgeShape* m_shape = nullptr;
        b2Body* m_body = nullptr;
        bool m_needsPreviousGhost = false;
        bool m_needsNextGhost = false;
    };

    static void SetPreviousGhost(Edge& edge, const Math::KyVector2& world);
    static void SetNextGhost(Edge& edge, const Math::KyVector2& world);

    std::vector<Edge> m_edges;
};
