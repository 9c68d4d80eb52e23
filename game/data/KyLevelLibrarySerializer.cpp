/*
 * Reads the level design files into a KyLevelLibrary. LoadConfig comes first, because it fills the
 * lists of chunk and prefab files that LoadChunkMetadata and LoadPrefabMetadata then walk. Those
 * two open each listed file, read its entries through the FromXML overloads at the end, stamp each
 * entry with the file it came from and add it to the library. The configuration is gathered in a
 * temporary struct first, so a failed read leaves the library as it was.
 */
#include "game/data/KyLevelLibrarySerializer.h"

#include <algorithm>
#include <cstdio>

#include <tinyxml2.h>

#include "engine/core/KyGamePathUtils.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadEntries.h"
#include "game/data/KySerialize.h"
#include "game/data/KySerializeLists.h"
#include "engine/core/KyXMLUtils.h"
#include "game/data/KyLevelLibrary.h"

using tinyxml2::XMLElement;
using KySerialize::FindChild;
using KySerialize::ReadChild;

// Staging area for one configuration file; it reaches the library only after the whole file has
// been read.
struct KyLevelLibraryConfig
{
    std::vector<KyStringFixed<64>> validAnims;
    std::vector<KyStringFixed<64>> chunkFiles;
    std::vector<KyStringFixed<64>> prefabFiles;
    std::vector<KyLevelChunkSet> chunkSets;
    KyStringFixed<64> chunkTagNames[KyLevelLibrary::kNameCount];
    KyStringFixed<64> tintNames[KyLevelLibrary::kNameCount];
};

namespace
{
// An "index" attribute that reads as an unsigned number below 32.
bool ReadNameIndex(const XMLElement* element, uint32_t& index)
{
    const char* text = element->Attribute("index");
    unsigned value = 0;
    // sscanf stops at the first character that is not a digit, so "7x" reads as 7. "31" is the
    // last index accepted; "32" is refused, which keeps the array writes of the callers in bounds.
    if (text == nullptr || std::sscanf(text, "%u", &value) != 1 || value >= KyLevelLibrary::kNameCount)
        return false;
    index = value;
    return true;
}

// The chunk and prefab file lists must read successfully. The result for the valid animations is
// ignored, and chunk sets may be absent but must parse when present.
bool ReadConfig(const XMLElement* root, KyLevelLibraryConfig& config)
{
    KyXMLUtils::GetIntAttribute(root, "version", 0);
    KySerialize::FromXML(root, "validanims", "anim", config.validAnims);
    if (!KySerialize::FromXML(root, "chunkfiles", "chunkfile", config.chunkFiles) ||
        !KySerialize::FromXML(root, "prefabfiles", "prefabfile", config.prefabFiles))
        return false;
    if (const XMLElement* sets = FindChild(root, "chunksets"))
        if (!KyLevelLibrarySerializerDefs::ParseChunkSets(sets, config.chunkSets))
            return false;
    // An entry without a usable index is skipped and does not fail the file. When two entries
    // share an index, the later one wins.
    KyDesignReadUtils::ForEachChild(FindChild(root, "chunktagnames"), "chunktagname", [&](const XMLElement* name) {
        uint32_t index = 0;
        if (ReadNameIndex(name, index))
            config.chunkTagNames[index] = KySerialize::TextOf(name);
    });
    // Here the index is an attribute of the tintname element itself, while the text comes from its
    // "name" child.
    KyDesignReadUtils::ForEachChild(FindChild(root, "tintnamearray"), "tintname", [&](const XMLElement* tint) {
        uint32_t index = 0;
        const XMLElement* name = FindChild(tint, "name");
        if (name != nullptr && ReadNameIndex(tint, index))
            config.tintNames[index] = KySerialize::TextOf(name);
    });
    return true;
}

// Loads a level file and finds its root; false silently on any failure.
const XMLElement* LoadRoot(KyResourceManager* resources, const char* path, tinyxml2::XMLDocument& document,
                           const char* rootName)
{
    // Must come before the load, which dereferences the resource manager.
    if (resources == nullptr || path == nullptr)
        return nullptr;
    if (KyDesignFile::Load(*resources, path, document) != KyDesignFile::Result::kOk)
        return nullptr;
    // The element belongs to the caller's document and is valid only while that document lives,
    // which is why callers declare the document beside the root.
    return KyXMLUtils::FindElementByPath(static_cast<const tinyxml2::XMLNode*>(&document), rootName);
}

// Needs both the blend value and the colour; a missing tag is logged and fails the tint.
bool ReadTint(const XMLElement* element, KyLevelTint& tint)
{
    const XMLElement* lerp = FindChild(element, "tintlerp");
    if (lerp == nullptr)
    {
        KySerialize::LogMissingTag("tintlerp");
        return false;
    }
    if (!KySerialize::FromXML(lerp, tint.lerp))
        return false;
    const XMLElement* color = FindChild(element, "tintcolor");
    if (color == nullptr)
    {
        KySerialize::LogMissingTag("tintcolor");
        return false;
    }
    return KySerialize::FromXML(color, tint.color);
}
}  // namespace

namespace KyLevelLibrarySerializerDefs
{
// The children are counted separately to tell an empty element from a failed one: no chunkset
// children gives true, but three children and an empty result give false.
bool ParseChunkSets(const XMLElement* element, std::vector<KyLevelChunkSet>& sets)
{
    const size_t count = KyDesignReadUtils::CountChildren(element, "chunkset");
    sets = KyDesignReadUtils::ReadEntries<KyLevelChunkSet>(element, "chunkset", [](const XMLElement* item,
                                                                                    KyLevelChunkSet& set) {
        set.name = KyXMLUtils::GetAttribute(item, "name", "");
        if (const XMLElement* chunks = FindChild(item, "chunks"))
            ParseChunkNames(chunks, set);
        const XMLElement* tints = FindChild(item, "tints");
        // Tints are optional, so their absence counts as success; tints that are present but
        // unreadable fail this set.
        return tints == nullptr || ParseTints(tints, set.tints);
    });
    return count == 0 || !sets.empty();
}

// Replaces the names the set held and keeps file order, repeats included. It cannot fail, so
// ParseChunkSets ignores the result.
bool ParseChunkNames(const XMLElement* element, KyLevelChunkSet& set)
{
    set.chunkNames.clear();
    KyDesignReadUtils::ForEachChild(element, "chunk", [&](const XMLElement* chunk) {
        set.chunkNames.emplace_back(KyXMLUtils::GetAttribute(chunk, "name", ""));
    });
    return true;
}

// Same rule as ParseChunkSets: false only when tint children exist and none ended up in the list.
bool ParseTints(const XMLElement* element, std::vector<KyLevelTint>& tints)
{
    const size_t count = KyDesignReadUtils::CountChildren(element, "tint");
    tints = KyDesignReadUtils::ReadEntries<KyLevelTint>(element, "tint", &ReadTint);
    return count == 0 || !tints.empty();
}
}  // namespace KyLevelLibrarySerializerDefs

namespace KyLevelLibrarySerializer
{
// Replaces the configuration part of the library and leaves the chunk and prefab metadata alone. A
// null library is a failure here, while the two metadata loaders return true for it.
bool LoadConfig(KyResourceManager* resources, const char* fileName, KyLevelLibrary* library)
{
    if (library == nullptr)
        return false;
    tinyxml2::XMLDocument document;
    const XMLElement* root = LoadRoot(resources, fileName, document, "levellibrary");
    if (root == nullptr)
        return false;
    KyLevelLibraryConfig config;
    if (!ReadConfig(root, config))
        return false;
    // Reached only after the file was read in full. The clears are needed because the adds below
    // append to what is there.
    library->ClearChunkSets();
    library->ClearChunkFiles();
    library->ClearPrefabFiles();
    library->ClearValidAnims();
    for (const KyStringFixed<64>& anim : config.validAnims)
        library->AddValidAnim(anim.CStr());
    for (const KyLevelChunkSet& set : config.chunkSets)
        library->AddChunkSet(set);
    for (const KyStringFixed<64>& file : config.chunkFiles)
        library->AddChunkFile(file.CStr());
    for (const KyStringFixed<64>& file : config.prefabFiles)
        library->AddPrefabFile(file.CStr());
    // Writes all 32 slots, including those the file did not name, so no tag or tint name from an
    // earlier load remains. There is no separate clear for these arrays.
    for (uint32_t i = 0; i < KyLevelLibrary::kNameCount; ++i)
    {
        library->SetChunkTagName(i, config.chunkTagNames[i].CStr());
        library->SetTintName(i, config.tintNames[i].CStr());
    }
    return true;
}

// Rebuilds the chunk metadata from the files LoadConfig listed; with an empty list it just clears
// it. It returns true even when files are skipped, so the result does not tell whether every chunk
// was loaded.
bool LoadChunkMetadata(KyResourceManager* resources, KyLevelLibrary* library)
{
    if (library == nullptr)
        return true;
    library->ClearChunkMetadata();
    // A copy, so the loop does not depend on the library's own list staying unchanged while files
    // are loaded.
    const std::vector<KyStringFixed<64>> files = library->GetChunkFiles();
    for (const KyStringFixed<64>& file : files)
    {
        std::vector<KyLevelChunkMetadata> chunks;
        // One unreadable file is passed over and the rest still load.
        if (!LoadChunkFile(resources, file.CStr(), chunks))
            continue;
        for (KyLevelChunkMetadata& chunk : chunks)
        {
            // The entry does not carry its file name in the XML, so it is set here before the
            // library copies the chunk.
            chunk.chunkFile = file;
            // A name already added from this or an earlier file is refused, so the order of the
            // file list decides which chunk stays.
            library->AddChunkMetadata(chunk);
        }
    }
    return true;
}

// Works as LoadChunkMetadata does, with prefab ids as the keys: it clears first, skips files that
// fail and still returns true.
bool LoadPrefabMetadata(KyResourceManager* resources, KyLevelLibrary* library)
{
    if (library == nullptr)
        return true;
    library->ClearPrefabMetadata();
    const std::vector<KyStringFixed<64>> files = library->GetPrefabFiles();
    for (const KyStringFixed<64>& file : files)
    {
        std::vector<KyLevelPrefabMetadata> prefabs;
        if (!LoadPrefabFile(resources, file.CStr(), prefabs))
            continue;
        for (KyLevelPrefabMetadata& prefab : prefabs)
        {
            prefab.prefabFile = file;
            library->AddPrefabMetadata(prefab);
        }
    }
    return true;
}

bool LoadChunkFile(KyResourceManager* resources, const char* fileName, std::vector<KyLevelChunkMetadata>& chunks)
{
    if (fileName == nullptr)
        return false;
    tinyxml2::XMLDocument document;
    const XMLElement* root =
        LoadRoot(resources, KyGamePathUtils::GetLevelPath(fileName).CStr(), document, "levelchunks");
    if (root == nullptr)
        return false;
    KyXMLUtils::GetIntAttribute(root, "version", 0);
    const size_t count = KyDesignReadUtils::CountChildren(root, "levelchunk");
    chunks = KyDesignReadUtils::ReadEntries<KyLevelChunkMetadata>(
        root, "levelchunk", [](const XMLElement* item, KyLevelChunkMetadata& c) { return KySerialize::FromXML(item, c); });
    // A file without levelchunk children is valid and yields no chunks. One with children but no
    // resulting chunk fails, and LoadChunkMetadata then skips it.
    return count == 0 || !chunks.empty();
}

bool LoadPrefabFile(KyResourceManager* resources, const char* fileName, std::vector<KyLevelPrefabMetadata>& prefabs)
{
    if (fileName == nullptr)
        return false;
    tinyxml2::XMLDocument document;
    const XMLElement* root =
        LoadRoot(resources, KyGamePathUtils::GetLevelPath(fileName).CStr(), document, "levelprefabs");
    if (root == nullptr)
        return false;
    KyXMLUtils::GetIntAttribute(root, "version", 0);
    const size_t count = KyDesignReadUtils::CountChildren(root, "levelprefab");
    prefabs = KyDesignReadUtils::ReadEntries<KyLevelPrefabMetadata>(
        root, "levelprefab",
        [](const XMLElement* item, KyLevelPrefabMetadata& p) { return KySerialize::FromXML(item, p); });
    // Same rule as for chunk files: no levelprefab children is success, children without a result
    // is failure.
    return count == 0 || !prefabs.empty();
}
}  // namespace KyLevelLibrarySerializer

namespace KySerialize
{
namespace
{
// Both coordinates are required. They are read into locals first, so the value stays unchanged
// unless both succeed.
bool ReadBound(const XMLElement* element, const char* name, Math::KyVector2& value)
{
    const XMLElement* child = FindChild(element, name);
    if (child == nullptr)
    {
        LogMissingTag(name);
        return false;
    }
    float x = 0.0f;
    float y = 0.0f;
    if (!ReadChild(child, "x", x) || !ReadChild(child, "y", y))
        return false;
    value = Math::KyVector2(x, y);
    return true;
}
}  // namespace

// Only the two bounds are required. On false the chunk may already hold a new name or lower bound.
bool FromXML(const XMLElement* element, KyLevelChunkMetadata& chunk)
{
    if (element == nullptr)
        return false;
    chunk.name = KyXMLUtils::GetAttribute(element, "name", "");
    if (!ReadBound(element, "min", chunk.min) || !ReadBound(element, "max", chunk.max))
        return false;
    // Set before the optional children are read, so a reused chunk keeps nothing old where the
    // file leaves a child out.
    chunk.leftTags = 0;
    chunk.rightTags = 0;
    chunk.maxInstances = 1;
    chunk.weightScale = 1.0f;
    ReadChild(element, "lefttags", chunk.leftTags);
    ReadChild(element, "righttags", chunk.rightTags);
    ReadChild(element, "maxinstances", chunk.maxInstances);
    ReadChild(element, "weightscale", chunk.weightScale);
    chunk.prefabIds.clear();
    // Keeps the first occurrence of each id in file order: a, b, a becomes a, b. A prefab without
    // a readable id is skipped.
    KyDesignReadUtils::ForEachChild(FindChild(element, "objects"), "prefab", [&](const XMLElement* prefab) {
        KyStringFixed<64> id;
        if (ReadChild(prefab, "id", id) && std::find(chunk.prefabIds.begin(), chunk.prefabIds.end(), id) ==
                                               chunk.prefabIds.end())
            chunk.prefabIds.push_back(id);
    });
    return true;
}

// Requires id, name and nextserial, while locked and hotspot fall back to the values set at the
// top. On false the prefab may be partly filled.
bool FromXML(const XMLElement* element, KyLevelPrefabMetadata& prefab)
{
    if (element == nullptr)
        return false;
    prefab.locked = false;
    prefab.hotspot = Math::KyVector2(0.0f, 0.0f);
    if (!FromXML(element, "id", prefab.id) || !FromXML(element, "name", prefab.name))
        return false;
    const XMLElement* serial = FindChild(element, "nextserial");
    if (serial == nullptr)
    {
        LogMissingTag("nextserial");
        return false;
    }
    if (!FromXML(serial, prefab.nextSerial))
        return false;
    ReadChild(element, "locked", prefab.locked);
    ReadChild(element, "hotspot", prefab.hotspot);
    // The animation list decides the final result, so a failure there rejects the prefab even
    // though everything else was read.
    return FromXML(element, "anims", "anim", prefab.anims);
}
}  // namespace KySerialize
