#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

class KyEntityHandle;
class KyResourceManager;

// A root story action of a level's story file: its name. A section keeps
// plain pointers to its root actions; the level manager deletes them.
class KyStoryAction
{
public:
    explicit KyStoryAction(const char* name) : m_name(name) {}
    const KyStringFixed<64>& GetName() const { return m_name; }

private:
    KyStringFixed<64> m_name;
};

// Starts root story actions by name. Placeholder: it records which actions
// were started and does not run their scripts yet.
class KyStoryActionManager
{
public:
    // False when no action of the list has the name.
    bool StartAction(const std::vector<KyStoryAction*>& actions, const char* name, const KyEntityHandle& entity);
    void Update(float dt) { (void)dt; }
    const std::vector<KyStringFixed<64>>& GetStartedActions() const { return m_started; }

private:
    std::vector<KyStringFixed<64>> m_started;
};

namespace KyStoryFileReader
{
// Reads a story file (root "story"): each child element with a "name" becomes
// a root action, appended to out (the caller owns them); false when the file
// cannot be read or has no "story" root.
bool Load(const char* path, KyResourceManager* resources, std::vector<KyStoryAction*>& out);
}  // namespace KyStoryFileReader
