#pragma once

#include "engine/render/KyDisplayNodeObject.h"

// The walk that ticks a node's children, for the display tree's own files:
// a plain node's walk fetches nothing ahead, a layer's fetches from its
// array, each with its fetch inlined in its walk.
template <typename FetchAhead>
void KyDisplayNodeObject::TickChildrenFetching(float dt, bool forgetInactive, const FetchAhead& fetchAhead)
{
    // The walk's cursor names the next child while the current one ticks, so
    // that a child may remove itself or its next sibling (a walk started from
    // inside a child's tick has a cursor of its own). A ticking child may
    // drop its last link in its tick: the removal holds it for the walk until
    // its tick returns (see WalkFrame). The cursor holds nothing (RemoveChild
    // moves it on before its child goes), so the next child's line is only
    // fetched while this one ticks.
    WalkFrame walk(this);
    KyDisplayNodeObject* child = m_firstChild.Get();
    for (int32_t turn = 0; child != nullptr; ++turn)
    {
        walk.m_next = child->m_nextSibling.Get();
        __builtin_prefetch(walk.m_next);  // read by the next turn, after this child's tick
        fetchAhead(turn);
        if (child->m_nodeFlags & kNodeActive)
        {
            walk.m_current = child;
            child->Tick(dt);
            EndWalkTurn(walk);
        }
        else if (forgetInactive)
        {
            child->ForgetInterpolationTree();
        }
        child = walk.m_next;
    }
}
