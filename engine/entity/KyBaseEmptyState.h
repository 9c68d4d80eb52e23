#pragma once

#include "engine/entity/IBaseState.h"

// A state that does nothing on any call; concrete states derive from it and
// override only the operations they need.
class KyBaseEmptyState : public IBaseState
{
public:
    void OnEnter(const char* previousState) override { (void)previousState; }
    void Tick(float dt) override { (void)dt; }
    void Render(KyRenderer* renderer, KyRenderContext* context) override
    {
        (void)renderer;
        (void)context;
    }
    void OnExit(const char* nextState) override { (void)nextState; }
    void OnSuspend(const char* coveringState) override { (void)coveringState; }
    void OnResume(const char* uncoveredFrom) override { (void)uncoveredFrom; }
};
