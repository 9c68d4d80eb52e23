#pragma once

#include "engine/core/KySingleton.h"

// The platform's users. Placeholder: no users are tracked yet.
class PlatformUserManager : public KySingleton<PlatformUserManager>
{
public:
    void Update(float) {}
};
