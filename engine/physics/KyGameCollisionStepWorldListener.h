#pragma once

#include "engine/physics/KyPhysicsManager.h"

// Runs each collision interface's pre-step work and its step sync around
// every physics step (bodies without an interface are passed over).
class KyGameCollisionStepWorldListener : public KyIPhysicsStepWorldListener
{
public:
    void OnPreStep(b2Body* body) override;
    void OnPostStep(b2Body* body) override;
    void OnStepsFinished() override {}
};
