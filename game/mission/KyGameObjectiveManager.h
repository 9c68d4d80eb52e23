#pragma once

#include <cstdint>

class KyEntityMessage;

// The mission objectives' manager. Placeholder: answers every message as not
// handled; running objectives and trackers come with the objectives issue.
class KyGameObjectiveManager
{
public:
    virtual ~KyGameObjectiveManager() = default;
    // A damage message handed here is passed on to the running objective.
    virtual int32_t HandleMessage(KyEntityMessage& message);
};
