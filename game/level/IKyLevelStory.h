#pragma once

#include <vector>

class KyEntityHandle;
class KyStoryAction;

// The story as the level manager reaches it: it starts the root action of a
// name among a section's story actions. The story action manager implements
// it; the level manager's owner hands it over with the manager's context.
class IKyLevelStory
{
public:
    // Clones the first template of that name and starts the clone with a new
    // context for the action entity; false when no template has the name.
    virtual bool StartAction(const std::vector<KyStoryAction*>& actions, const char* name,
                             const KyEntityHandle& actionEntity) = 0;

protected:
    ~IKyLevelStory() = default;
};
