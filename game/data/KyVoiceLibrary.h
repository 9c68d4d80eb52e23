#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/KyStringFixed.h"

namespace tinyxml2
{
class XMLElement;
}
class KyResourceManager;

// The sounds that give a character its voice.
struct KyVoiceData
{
    KyStringFixed<64> name;
    KyStringFixed<64> group;
    KyStringFixed<64> shortScream;
    KyStringFixed<64> longScream;
    KyStringFixed<64> ambient;
};

// The voices in file order, found by name or drawn at random from a group.
// Filled at start-up; read on the game thread afterwards. No lock.
class KyVoiceLibrary
{
public:
    KyVoiceLibrary() = default;
    KyVoiceLibrary(const KyVoiceLibrary&) = delete;
    KyVoiceLibrary& operator=(const KyVoiceLibrary&) = delete;

    // A voice of the group (the hash of its group text): the only one without
    // a draw, otherwise one draw of the random number manager; null for a
    // group without voices.
    const KyVoiceData* GetRandomVoice(uint32_t groupHash) const;
    // The first voice of the name's hash, or null.
    const KyVoiceData* FindVoice(uint32_t nameHash) const;
    const std::vector<KyVoiceData>& GetVoices() const { return m_voices; }

private:
    friend struct KyVoiceLibraryAccess;

    std::vector<KyVoiceData> m_voices;
    // Both maps point into m_voices, which is not changed after they are built.
    std::map<uint32_t, const KyVoiceData*> m_names;
    std::map<uint32_t, std::vector<const KyVoiceData*>> m_groups;
};

// Reads "design\audio\voices.xml" into the voice library. The file takes no
// part in the design data hash.
namespace KyVoiceLibrarySerializer
{
bool LoadVoiceBanks(const char* path, KyResourceManager* resources, KyVoiceLibrary* library);
}

namespace KySerialize
{
// Refills the voices from the children of that name that have a name; true
// when there are no children or one read.
bool FromXML(const tinyxml2::XMLElement* parent, const char* itemName, std::vector<KyVoiceData>& voices);
}  // namespace KySerialize
