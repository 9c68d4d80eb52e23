/*
 * Loads voices from XML and indexes them by name hash and by group hash. LoadVoiceBanks opens the
 * file and finds the root, the FromXML overload reads the entries, and Fill stores them and builds
 * both maps. The maps hold pointers into the voice vector, so the two must change together.
 * Lookups return those same pointers, which a later load that replaces the voices leaves dangling.
 */
#include "game/data/KyVoiceLibrary.h"

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadEntries.h"
#include "game/data/KySerialize.h"

using KySerialize::FindChild;
using KySerialize::ReadChild;
using tinyxml2::XMLElement;

// The reader's access to the library it fills.
struct KyVoiceLibraryAccess
{
    static bool Fill(KyVoiceLibrary& library, const XMLElement* voices)
    {
        constexpr const char* kFunction = "KyVoiceLibrarySerializer::LoadVoiceBanks";
        // Read into a new list first: the maps point into the held voices, so a
        // failed read must not touch them.
        if (voices != nullptr)
        {
            std::vector<KyVoiceData> read;
            if (!KySerialize::FromXML(voices, "voice", read))
                return false;
            // Frees the old voices, so the pointers still in both maps are invalid until the maps
            // are cleared below.
            library.m_voices = std::move(read);
        }
        // The maps point into the vector: rebuild them from scratch.
        library.m_names.clear();
        // With no "voices" element the held voices stay, and the same maps are built again from
        // them.
        library.m_groups.clear();
        // The loop variable must stay a reference: its address is what the maps store.
        for (const KyVoiceData& voice : library.m_voices)
        {
            // emplace keeps the entry already there, so the first voice of a hash wins. The later
            // one is logged but stays in the vector and still joins its group, so it can be drawn
            // though not found by name. Two different names with the same hash count as a conflict
            // too.
            if (!library.m_names.emplace(KyHash::Compute(voice.name.CStr()), &voice).second)
                KyLog(kLogError, g_logChannelDefault, kFunction, "Name conflict in voice library: %s",
                      voice.name.CStr());
            library.m_groups[KyHash::Compute(voice.group.CStr())].push_back(&voice);
        }
        return true;
    }
};

const KyVoiceData* KyVoiceLibrary::GetRandomVoice(uint32_t groupHash) const
{
    auto it = m_groups.find(groupHash);
    if (it == m_groups.end() || it->second.empty())
        return nullptr;
    const std::vector<const KyVoiceData*>& voices = it->second;
    // Returning early here leaves the random number sequence where it was.
    if (voices.size() == 1)
        return voices[0];
    return voices[static_cast<size_t>(KyRandNumManager::GetInstance()->RandIndex(static_cast<int32_t>(voices.size())))];
}

const KyVoiceData* KyVoiceLibrary::FindVoice(uint32_t nameHash) const
{
    auto it = m_names.find(nameHash);
    return it != m_names.end() ? it->second : nullptr;
}

namespace KyVoiceLibrarySerializer
{
bool LoadVoiceBanks(const char* path, KyResourceManager* resources, KyVoiceLibrary* library)
{
    constexpr const char* kFunction = "KyVoiceLibrarySerializer::LoadVoiceBanks";
    if (resources == nullptr || library == nullptr)
        return false;
    tinyxml2::XMLDocument document;
    const char* shown = path != nullptr ? path : "";
    const KyDesignFile::Result result = KyDesignFile::Load(*resources, path, document);
    if (result == KyDesignFile::Result::kLoadFailed)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to load voice settings file %s.", shown);
        return false;
    }
    // A parse failure and a missing "voicelibrary" root both become null and share the message
    // below.
    const XMLElement* root = result == KyDesignFile::Result::kOk ? document.FirstChildElement("voicelibrary") : nullptr;
    if (root == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to parse XML document for %s.", shown);
        return false;
    }
    return KyVoiceLibraryAccess::Fill(*library, FindChild(root, "voices"));
}
}  // namespace KyVoiceLibrarySerializer

namespace KySerialize
{
bool FromXML(const XMLElement* parent, const char* itemName, std::vector<KyVoiceData>& voices)
{
    voices =
        KyDesignReadUtils::ReadEntries<KyVoiceData>(parent, itemName, [](const XMLElement* item, KyVoiceData& voice) {
            // The name is the one required field; the others keep their defaults when their
            // elements are missing.
            if (!FromXML(item, "name", voice.name))
                return false;
            ReadChild(item, "group", voice.group);
            ReadChild(item, "ambient", voice.ambient);
            ReadChild(item, "shortscream", voice.shortScream);
            ReadChild(item, "longscream", voice.longScream);
            return true;
        });
    // An empty result is a failure only if there was something to read: three children without a
    // name give false, three with one named give true, and no children give true.
    return !voices.empty() || KyDesignReadUtils::CountChildren(parent, itemName) == 0;
}
}  // namespace KySerialize
