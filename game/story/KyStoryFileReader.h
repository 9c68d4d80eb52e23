#pragma once

#include <vector>

class KyResourceManager;
class KyStoryAction;

// Reads a story file ("story" > "actions" > one element per root action) into
// root actions built by the story action factory.
namespace KyStoryFileReader
{
// Appends the root actions (owned by the caller) to out. True when the file
// was read and parsed, also when it holds no "story" or no "actions"; false
// without a resource manager or when loading or parsing failed (logged).
bool Load(const char* path, KyResourceManager* resources, std::vector<KyStoryAction*>& out);
}  // namespace KyStoryFileReader
