/*
 * Turns level playlist XML into a KyLevelPlaylist, and modifier set elements into lists of
 * modifiers. LoadPlaylistFile passes the checks that can fail before it touches the playlist, then
 * sets the id, the patrol ids, the objective playlists and the levels in that order.
 * ParseModifierSets is independent of it: it shares no state with the loader and reads its entries
 * through ReadPlaylistModifier.
 */
#include "game/level/KyLevelPlaylist.h"

#include <algorithm>
#include <cstdio>

#include <tinyxml2.h>

#include "engine/core/KyLog.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadUtils.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "game/data/KySerialize.h"
#include "game/data/KySerializeLists.h"

using tinyxml2::XMLElement;
using KySerialize::FindChild;
using KySerialize::ReadChild;

namespace
{
void ReadPlaylistModifier(const XMLElement* element, KyGameObjectiveDataTypes::KyLevelPlaylistModifier& modifier)
{
    ReadChild(element, "name", modifier.name);
    ReadChild(element, "instance", modifier.instance);
    ReadChild(element, "instancelist", modifier.instancelist);
    KySerialize::FromXML(element, "disabledbyprogressiverules", "name", modifier.disabledByProgressiveRules);
    // Only modifier placement rules keep the names of the rules that disable them.
    modifier.disabledByProgressiveRules.clear();
}
}  // namespace

// Searches the held names one by one and appends at the end, so the order of first appearance is
// kept: adding "a", "b", "a" leaves "a", "b". The name is converted first so that it is compared
// in the form in which it is stored.
void KyLevelPlaylist::AddObjectivePlaylist(const char* name)
{
    if (name == nullptr || *name == '\0')
        return;
    const KyStringFixed<64> text(name);
    if (std::find(m_objectivePlaylists.begin(), m_objectivePlaylists.end(), text) == m_objectivePlaylists.end())
        m_objectivePlaylists.push_back(text);
}

namespace KyLevelPlaylistSerializer
{
bool LoadPlaylistFile(KyResourceManager* resources, const char* path, int32_t index, KyLevelPlaylist* playlist)
{
    // Large enough for any index: 13 characters of prefix, at most 11 for a signed 32-bit number
    // and the terminator make 25.
    char key[32];
    std::snprintf(key, sizeof(key), "levelplaylist%d", index);
    // Runs before the argument checks and the load, so that a call that fails leaves no
    // registration from an earlier load under this index.
    KyEngineVerifyLoadData::Unregister(key);
    if (resources == nullptr || path == nullptr || playlist == nullptr)
        return false;
    tinyxml2::XMLDocument document;
    const KyDesignFile::Result loaded = KyDesignFile::Load(*resources, path, document);
    if (loaded == KyDesignFile::Result::kParseFailed)
        KyLog(kLogError, g_logChannelDefault, "KyLevelPlaylistSerializer::LoadPlaylistFile",
              "Failed to parse level playlist file %s.", path);
    if (loaded != KyDesignFile::Result::kOk)
        return false;
    const XMLElement* root = document.FirstChildElement("levels");
    if (root == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyLevelPlaylistSerializer::LoadPlaylistFile",
              "Failed to find levels root tag in %s.", path);
        return false;
    }
    // Reached only with a parsed document that has its root. The returns above leave the playlist
    // as it was, so a failed load does not leave it half filled.
    KyEngineVerifyLoadData::RegisterXML(key, document);
    // The whole document's hash stands in for the field-by-field fingerprint:
    // equal files give equal ids on every machine.
    playlist->SetId(KyEngineVerifyLoadData::HashDocument(document));
    // Gathers one entry per patrol tag in file order and hands the list over in a single call,
    // even when it is empty.
    std::vector<KyStringFixed<64>> patrolIds;
    const XMLElement* patrols = FindChild(FindChild(root, "setuprules"), "patrols");
    KyDesignReadUtils::ForEachChild(patrols, "patrol", [&](const XMLElement* patrol) {
        KyStringFixed<64> id;
        ReadChild(patrol, "id", id);
        patrolIds.push_back(id);
    });
    playlist->SetPatrolIds(std::move(patrolIds));
    // AddObjectivePlaylist only appends, so without this names from an earlier load would stay
    // ahead of the names of this file.
    playlist->ClearObjectivePlaylists();
    KyDesignReadUtils::ForEachChild(FindChild(root, "objectiveplaylists"), "objectiveplaylist",
                                    [&](const XMLElement* entry) {
                                        KyStringFixed<64> file;
                                        ReadChild(entry, "file", file);
                                        playlist->AddObjectivePlaylist(file.CStr());
                                    });
    KyDesignReadUtils::ForEachChild(root, "level", [&](const XMLElement* element) {
        KyLevelPlaylist::Level level;
        ReadChild(element, "file", level.file);
        ReadChild(element, "frame", level.frame);
        playlist->AddLevel(level);
    });
    return true;
}

// Both paths return true. A null element leaves the caller's sets alone, while an element without
// "set" children replaces them with an empty list.
bool ParseModifierSets(const XMLElement* modifierSet, std::vector<KyGameObjectiveDataTypes::KyLevelModifierSet>& sets)
{
    if (modifierSet == nullptr)
        return true;
    std::vector<KyGameObjectiveDataTypes::KyLevelModifierSet> read;
    KyDesignReadUtils::ForEachChild(modifierSet, "set", [&](const XMLElement* set) {
        KyGameObjectiveDataTypes::KyLevelModifierSet entries;
        KyDesignReadUtils::ForEachChild(set, "levelmodifier", [&](const XMLElement* item) {
            KyGameObjectiveDataTypes::KyLevelPlaylistModifier modifier;
            ReadPlaylistModifier(item, modifier);
            entries.push_back(std::move(modifier));
        });
        // A set without modifiers is still added, as an empty list, so positions in the result
        // match those of the "set" tags.
        read.push_back(std::move(entries));
    });
    sets = std::move(read);
    return true;
}
}  // namespace KyLevelPlaylistSerializer
