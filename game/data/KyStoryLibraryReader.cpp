/*
 * Replaces the library's HQ door levels with those of a story file. OpenStory loads the document
 * and finds its root; LoadPlaylist then collects the names in a local list before it touches the
 * library.
 */
#include "game/data/KyStoryLibraryReader.h"

#include <tinyxml2.h>

#include "engine/core/KyLog.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KySerialize.h"
#include "game/data/KySerializeLists.h"
#include "game/data/KyStoryLibrary.h"

namespace KyStoryLibraryReader
{
bool OpenStory(const char* path, KyResourceManager& resources, tinyxml2::XMLDocument& document,
               const char* function, const tinyxml2::XMLElement*& story)
{
    // Cleared before the load, so a false answer leaves null and not an old pointer.
    story = nullptr;
    if (!KyDesignFile::LoadLogged(resources, path, document, function, "Failed to story playlist file %s.",
                                  "Failed to parse XML document for %s."))
        return false;
    // The element belongs to the document, so the caller must keep the document alive while using
    // it.
    story = document.FirstChildElement("story");
    if (story == nullptr)
        KyLog(kLogWarning, g_logChannelDefault, function, "There is no story node in %s.",
              path != nullptr ? path : "");
    return true;
}

bool LoadPlaylist(const char* path, KyResourceManager* resources, KyStoryLibrary* library)
{
    constexpr const char* kFunction = "KyStoryLibraryReader::LoadPlaylist";
    if (resources == nullptr || library == nullptr)
        return false;
    tinyxml2::XMLDocument document;
    const tinyxml2::XMLElement* story = nullptr;
    if (!OpenStory(path, *resources, document, kFunction, story))
        return false;
    if (story == nullptr)
        return true;
    std::vector<KyStringFixed<64>> names;
    KySerialize::FromXML(story, "hqdoorlevels", "hqdoorlevel", names);
    // Cleared only once the file is open and has its root; an empty list therefore empties the
    // library.
    library->Clear();
    // A repeated name is logged and skipped by the library, and the load still succeeds.
    for (const KyStringFixed<64>& name : names)
        library->AddHqDoorPlaylistEntry(name.CStr());
    return true;
}
}  // namespace KyStoryLibraryReader
