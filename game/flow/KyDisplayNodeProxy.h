#pragma once

#include "engine/render/KyDisplayNodeObject.h"

// A display node that hands its tick and its drawing to an object that is not
// a node itself (the loading screen, the menu manager), so that the object
// takes part in a layer's walk at the node's place.
template <class Target>
class KyDisplayNodeProxy : public KyDisplayNodeObject
{
public:
    explicit KyDisplayNodeProxy(Target* target) : m_target(target) {}

    void Tick(float dt) override
    {
        if (m_target != nullptr)
            m_target->Tick(dt);
    }
    void Render(KyRenderer* renderer, KyRenderContext* context) override
    {
        if (m_target != nullptr)
            m_target->Render(renderer, context);
    }
    Target* GetTarget() const { return m_target; }

protected:
    Target* m_target;
};
