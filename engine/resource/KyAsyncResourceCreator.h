#pragma once

#include "engine/core/KySingleton.h"

// Background resource creation on named queues. Placeholder: no queues yet, so
// it is always idle.
class KyAsyncResourceCreator : public KySingleton<KyAsyncResourceCreator>
{
public:
    void Update(float) {}
    void WaitUntilIdle() {}
};
