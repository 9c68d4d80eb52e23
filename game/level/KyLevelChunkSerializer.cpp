/*
 * Turns a level chunk XML file into chunk records that stay usable after the parsed file is gone.
 * Load opens the file, ReadRoot collects its chunks, and the helpers read one chunk with its
 * prefab instances and entity overrides. Overrides at first point into the parsed document and get
 * documents of their own before it is destroyed. A broken chunk or prefab is skipped, and the
 * caller's list grows only once reading and detaching have succeeded.
 */
#include "game/level/KyLevelChunkSerializer.h"

#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KyGamePathUtils.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyXMLUtils.h"
#include "game/data/KyDesignFile.h"
#include "game/data/KyDesignReadUtils.h"
#include "game/data/KySerialize.h"

using tinyxml2::XMLElement;
using KySerialize::FindChild;
using KySerialize::ReadChild;

namespace
{
constexpr const char* kChunkFileFunction = "KyLevelChunkSerializer::Load";

// A required "x"/"y" pair: missing logs; it reads when either part does.
bool ChunkFileReadBound(const XMLElement* element, const char* name, float (&value)[2])
{
    const XMLElement* child = FindChild(element, name);
    if (child == nullptr)
    {
        KySerialize::LogMissingTag(name);
        return false;
    }
    // Read in two statements because x || y in one expression would skip y as soon as x was found.
    const bool x = ReadChild(child, "x", value[0]);
    const bool y = ReadChild(child, "y", value[1]);
    return x || y;
}

bool ChunkFileReadPrefab(const XMLElement* element, KyLevelChunkPrefabInstance& prefab)
{
    if (const XMLElement* name = FindChild(element, "instancename"))
        prefab.instanceName = KySerialize::TextOf(name);
    // The id is the one required tag; the results of the other reads are ignored, so a prefab
    // without a transform or z is still kept.
    if (!KySerialize::FromXML(element, "id", prefab.prefabId))
        return false;
    if (const XMLElement* id = FindChild(element, "entityoverrideid"))
        prefab.entityOverrideId = KySerialize::TextOf(id);
    if (const XMLElement* transform = FindChild(element, "transform"))
    {
        ReadChild(transform, "x", prefab.position[0]);
        ReadChild(transform, "y", prefab.position[1]);
        ReadChild(transform, "scalex", prefab.scale[0]);
        ReadChild(transform, "scaley", prefab.scale[1]);
        ReadChild(transform, "rotation", prefab.rotation);
    }
    ReadChild(element, "z", prefab.z);
    return true;
}

// The chunk with its overrides still pointing into the file's document.
bool ChunkFileReadChunk(const XMLElement* element, KyLevelChunkData& chunk)
{
    chunk.name = KyXMLUtils::GetAttribute(element, "name", "");
    if (!ChunkFileReadBound(element, "min", chunk.min) || !ChunkFileReadBound(element, "max", chunk.max))
        return false;
    ReadChild(element, "lefttags", chunk.leftTags);
    ReadChild(element, "righttags", chunk.rightTags);
    ReadChild(element, "maxinstances", chunk.maxInstances);
    ReadChild(element, "weightscale", chunk.weightScale);
    if (const XMLElement* objects = FindChild(element, "objects"))
    {
        chunk.prefabs.clear();
        // Counted beforehand to tell an empty "objects", which is fine, from one whose prefabs all
        // failed. One bad prefab out of three leaves two; three bad ones refuse the chunk.
        const size_t count = KyDesignReadUtils::CountChildren(objects, "prefab");
        KyDesignReadUtils::ForEachChild(objects, "prefab", [&](const XMLElement* item) {
            KyLevelChunkPrefabInstance prefab;
            if (ChunkFileReadPrefab(item, prefab))
                chunk.prefabs.push_back(prefab);
        });
        if (count > 0 && chunk.prefabs.empty())
            return false;
    }
    if (const XMLElement* overrides = FindChild(element, "entityoverridedata"))
    {
        chunk.overrides.clear();
        KyDesignReadUtils::ForEachChild(overrides, "entityoverride", [&](const XMLElement* item) {
            // An override without an id is dropped, since FindOverride never matches an empty one.
            const char* id = item->Attribute("id");
            if (id == nullptr || id[0] == '\0')
                return;
            KyLevelEntityOverride entry;
            entry.id = id;
            // Borrowed from the file's document and valid only while that lives;
            // ChunkFileDetachOverrides replaces it.
            entry.element = item;
            chunk.overrides.push_back(entry);
        });
    }
    return true;
}

// Gives every override a document of its own holding a deep copy of its element.
bool ChunkFileDetachOverrides(KyLevelChunkData& chunk)
{
    for (KyLevelEntityOverride& entry : chunk.overrides)
    {
        // Held by a shared pointer, so copies of an override share the document and the element
        // stays valid while one of them lives.
        auto document = std::make_shared<tinyxml2::XMLDocument>();
        if (!KyXMLUtils::CopyNodeDeep(entry.element, document.get()))
            return false;
        // Must come before the move on the next line, which leaves the local pointer empty.
        entry.element = document->RootElement();
        entry.document = std::move(document);
    }
    return true;
}
}  // namespace

const KyLevelEntityOverride* KyLevelChunkData::FindOverride(const char* id) const
{
    if (id == nullptr || id[0] == '\0')
        return nullptr;
    // With duplicate ids the first entry wins. The result points into the overrides list and is
    // invalid once that list changes or goes away.
    for (const KyLevelEntityOverride& entry : overrides)
        if (std::strcmp(entry.id.CStr(), id) == 0)
            return &entry;
    return nullptr;
}

namespace KyLevelChunkSerializer
{
bool ReadRoot(const XMLElement* root, std::vector<KyLevelChunkData>& chunks)
{
    if (root == nullptr || std::strcmp(root->Name(), "levelchunks") != 0)
        return false;
    // Gathered in a local list so that a failure leaves the caller's chunks untouched.
    std::vector<KyLevelChunkData> read;
    const size_t count = KyDesignReadUtils::CountChildren(root, "levelchunk");
    KyDesignReadUtils::ForEachChild(root, "levelchunk", [&](const XMLElement* item) {
        KyLevelChunkData chunk;
        if (ChunkFileReadChunk(item, chunk))
            read.push_back(std::move(chunk));
    });
    // A root without chunks succeeds and adds nothing; it fails only when there were chunks and
    // none could be read.
    if (count > 0 && read.empty())
        return false;
    // Has to run while the document that holds root is still alive, as the deep copies read from
    // it.
    for (KyLevelChunkData& chunk : read)
        if (!ChunkFileDetachOverrides(chunk))
            return false;
    chunks.reserve(chunks.size() + read.size());
    for (KyLevelChunkData& chunk : read)
        chunks.push_back(std::move(chunk));
    return true;
}

bool Load(KyResourceManager* resources, const char* fileName, std::vector<KyLevelChunkData>& chunks)
{
    if (resources == nullptr || fileName == nullptr)
        return false;
    // Destroyed when this returns, which is why the chunks may keep no pointer into it.
    tinyxml2::XMLDocument document;
    const KyDesignFile::Result result =
        KyDesignFile::Load(*resources, KyGamePathUtils::GetLevelPath(fileName).CStr(), document);
    if (result == KyDesignFile::Result::kLoadFailed)
    {
        KyLog(kLogError, g_logChannelDefault, kChunkFileFunction, "Failed to load level chunk file %s", fileName);
        return false;
    }
    // A file that does not parse as chunks is a failure for the caller too:
    // its chunks are missing from the level.
    if (result != KyDesignFile::Result::kOk || !ReadRoot(document.RootElement(), chunks))
    {
        KyLog(kLogError, g_logChannelDefault, kChunkFileFunction, "Failed to parse level chunk file %s", fileName);
        return false;
    }
    return true;
}
}  // namespace KyLevelChunkSerializer
