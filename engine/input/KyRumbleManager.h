#pragma once

#include "engine/core/KySingleton.h"

// The rumble manager. Placeholder: owns no channels yet.
class KyRumbleManager : public KySingleton<KyRumbleManager>
{
public:
    void Update(float) {}
};
