/*
 * Turns a VXA resource into registered textures, meshes and clip definitions, and loads or reloads
 * the textures that a side XML lists. LoadVxa fills the texture and mesh lists before it builds
 * the definitions, because a graphic gets its mesh by index through AttachMesh. LoadTextures
 * passes through ParseTexturesXML to OnLoadedTextureCountFromXML, which replaces handles slot by
 * slot, and afterwards trims the list and calls the listeners. Exported clips go into a shared
 * name table, and m_exported remembers them so that the destructor can take them out.
 */
#include "engine/anim/KyFlashRuntimeParser.h"

#include <cstdio>
#include <tinyxml2.h>
#include <unistd.h>
#include <unordered_set>

#include "engine/anim/KyFlashGraphic.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyMemoryInputStream.h"
#include "engine/anim/KyVxaMesh.h"
#include "engine/anim/KyVxaReader.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTimer.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/PlatformTexture.h"
#include "engine/render/PlatformTextureLoader.h"
#include "engine/resource/KyMovieClipReferenceTable.h"
#include "engine/resource/KyResourceBlob.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyXMLDocument.h"

const KyTypeRecord* KyFlashRuntimeParser::GetStaticType()
{
    // A local static, built on the first call, so the base class's record exists before this one
    // refers to it.
    static const KyTypeRecord s_record("KyFlashRuntimeParser", KyFlashParser::GetStaticType());
    return &s_record;
}

const KyTypeRecord* KyFlashRuntimeParser::GetType() const { return GetStaticType(); }

KyFlashRuntimeParser::KyFlashRuntimeParser() = default;

KyFlashRuntimeParser::~KyFlashRuntimeParser()
{
    KyScopedLock lock(m_lock);
    // A table whose PeekInstance gives null is skipped along with its entries; GetInstance is not
    // used here.
    if (KyMovieClipReferenceTable* clips = KyMovieClipReferenceTable::PeekInstance())
    {
        for (const KyStringFixed<64>& name : m_exported)
        {
            KyMovieClipHandle handle;
            clips->FindByName(handle, name.CStr());
            // Id 0 means that the name is no longer in the table, so there is nothing to remove.
            if (handle.GetId() != 0)
                clips->RemoveId(handle.GetId());
        }
    }
    if (KyVxaReferenceTable::PeekInstance() != nullptr)
        for (KyVxaMeshHandle& mesh : m_meshes)
            mesh.Release();
    if (KyTextureReferenceTable::PeekInstance() != nullptr)
        for (KyTextureHandle& texture : m_textures)
            texture.Release();
}

bool KyFlashRuntimeParser::LoadVxa(const char* folder, const char* name, bool offThread)
{
    (void)offThread;
    const char* function = "KyFlashRuntimeParser::LoadVxa";
    const KyHash hash = KyResourceManager::CalculateResourceNameHash(folder, name, "vxa");
    KyResourceBlob blob;
    if (!hash.IsValid() || !KyResourceManager::GetInstance()->LoadResourceAsBinary(hash, blob))
    {
        KyLog(kLogError, g_logChannelDefault, function, "Failed to load VXA resource 0x%x", hash.GetValue());
        return false;
    }
    // Started after the resource was read: the time logged at the end covers parsing, registration
    // and the definitions, not the read.
    KyTimer timer;
    KyVxaFileData data;
    KyMemoryInputStream stream(blob.GetData(), blob.GetSize());
    KyVxaReader reader(stream);
    if (!reader.ReadFile(data))
    {
        KyLog(kLogError, g_logChannelDefault, function, "Error while parsing VXA file");
        return false;
    }
    {
        // Shape indexes start at zero again for this file, so handles from an earlier load must
        // not stay in front of the new ones.
        KyScopedLock lock(m_lock);
        m_meshes.clear();
    }
    for (const std::unique_ptr<KyVxaTextureData>& texture : data.m_textures)
    {
        KyTextureHandle handle;
        bool registered = false;
        // Above minor version 1 the loader takes the texture data as it is; otherwise the data is
        // raw pixels of four bytes each. The raw data must cover the whole image, or the texture
        // counts as unregistered: 64 by 32 pixels need 8192 bytes. Widening to 64 bits keeps the
        // product from wrapping at 32.
        if (data.m_versionMinor > 1)
        {
            KyScopedLock lock(m_lock);
            registered = s_textureLoader != nullptr &&
                         s_textureLoader->LoadTextureFromMemory(texture->m_name.CStr(), texture->m_data.get(),
                                                                texture->m_dataSize, handle);
        }
        else if (uint64_t(texture->m_width) * texture->m_height * 4 <= texture->m_dataSize)
        {
            uint8_t* pixels = texture->m_data.get();
            // Moves the first byte of each pixel to the end, in place: 80 10 20 30 becomes 10 20
            // 30 80. The first byte is saved beforehand because the shift overwrites it at once.
            for (uint64_t i = 0; i < uint64_t(texture->m_width) * texture->m_height; ++i)
            {
                uint8_t* p = pixels + i * 4;
                const uint8_t a = p[0];
                p[0] = p[1];
                p[1] = p[2];
                p[2] = p[3];
                p[3] = a;
            }
            KySmartPointer<PlatformTexture> created(new PlatformTexture(texture->m_width, texture->m_height));
            created->SetName(texture->m_name.CStr());
            if (created->CreateTexture2d(pixels))
            {
                KyScopedLock lock(m_lock);
                registered = KyTextureReferenceTable::GetInstance()->Register(texture->m_name.CStr(), created.Get(),
                                                                              handle);
            }
        }
        if (registered)
        {
            KyScopedLock lock(m_lock);
            m_textures.push_back(handle);
        }
        else
        {
            // Only logged: the load goes on with the remaining textures, and this one gets no
            // entry in m_textures.
            KyLog(kLogError, g_logChannelDefault, function, "Unable to register texture %s", texture->m_name.CStr());
        }
    }
    // Meshes are filed under this hash together with their character id, so equal ids in
    // differently named files have separate keys.
    const KyHash fileKey(name);
    SetName(name != nullptr ? name : "");  // the file named in the definitions' errors
    m_meshes.reserve(data.m_shapes.size());
    // The list holds one handle per shape, in shape order (AttachMesh finds a
    // shape's mesh by its index). A later shape of a character id the file
    // had already is refused with its definition (BuildFromVxa): its mesh is
    // not filed, so the first shape's stays under the id.
    std::unordered_set<uint16_t> filedIds;
    for (const std::unique_ptr<KyVxaShape>& shape : data.m_shapes)
    {
        if (!filedIds.insert(uint16_t(shape->m_characterId)).second)
        {
            KyScopedLock lock(m_lock);
            m_meshes.push_back(KyVxaMeshHandle());
            continue;
        }
        // The table holds the mesh once it is filed; one it refuses goes with
        // this local reference.
        KySmartPointer<KyVxaMesh> mesh = KyVxaMesh::CreateFromShape(*shape);
        KyScopedLock lock(m_lock);
        KyVxaMeshHandle handle;
        if (!KyVxaReferenceTable::GetInstance()->RegisterMesh(fileKey, uint16_t(shape->m_characterId), mesh.Get(),
                                                             handle))
        {
            // An empty entry keeps the list in shape order, so that the
            // shapes after a refused one still get their own meshes.
            m_meshes.push_back(KyVxaMeshHandle());
            continue;
        }
        m_meshes.push_back(handle);
    }
    // Every shape has its entry in m_meshes by now, empty or not, so indexes used while the
    // definitions are built match the file's shape order. The loaded state is set whatever
    // BuildFromVxa returns; its outcome reaches the caller as the return value.
    SetDefining(true);
    const bool built = BuildFromVxa(data);
    SetDefining(false);
    SetLoaded(true);
    SetSharedUse(false);
    KyLog(kLogStatus, g_logChannelDefault, function, "Created vxa resource %s in %.2fs", name != nullptr ? name : "",
          double(timer.GetElapsedSeconds()));
    return built;
}

// False means a null graphic or an index past the list: with three meshes, 3 is the first index
// refused. A shape with an empty entry still counts as attached, and the graphic is given whatever
// the empty handle's Get returns.
bool KyFlashRuntimeParser::AttachMesh(KyFlashGraphic* graphic, uint32_t meshIndex)
{
    if (graphic == nullptr || meshIndex >= m_meshes.size())
        return false;
    graphic->SetMesh(m_meshes[meshIndex].Get());
    return true;
}

bool KyFlashRuntimeParser::OnCreatedExportMovieFromXML(const char* name, KyFlashMovieClip* clip)
{
    if (clip == nullptr || name == nullptr)
        return false;
    KyMovieClipReferenceTable* table = KyMovieClipReferenceTable::GetInstance();
    KyMovieClipHandle existing;
    table->FindByName(existing, name);
    // A nonzero id means that the name is taken; the clip filed first keeps it.
    if (existing.GetId() != 0)
    {
        KyLog(kLogError, g_logChannelDefault, "KyFlashRuntimeParser::OnCreatedExportMovieFromXML",
              "Duplicate exported movie clip name '%s'", name);
        return false;
    }
    KySmartPointer<KyMovieClipObject> node(new KyMovieClipObject());
    node->SetName(name);
    node->SetClip(clip);
    KyMovieClipHandle handle;
    if (!table->Add(name, node.Get(), handle) || handle.GetId() == 0)
        return false;
    // Noted only after the table took the clip. A refused duplicate must not be listed, or the
    // destructor would remove the entry that belongs to the other clip.
    m_exported.emplace_back(name);
    return true;
}

bool KyFlashRuntimeParser::LoadTextures(const char* folder, const char* name, bool wait)
{
    const KyHash hash = KyResourceManager::CalculateResourceNameHash(folder, name, "xml");
    KyXMLDocument document;
    if (!hash.IsValid() || document.LoadFromResource(hash) != tinyxml2::XML_SUCCESS)
    {
        KyLog(kLogError, g_logChannelDefault, "KyFlashRuntimeParser::LoadTextures",
              "KyFlashParser::ParseXML - Failed to load XML file: %s\\%s", folder != nullptr ? folder : "",
              name != nullptr ? name : "");
        return false;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement("swf");
    // A document without a named swf root lists nothing to load and counts as success.
    if (root == nullptr || root->Attribute("name") == nullptr)
        return true;
    SetDefining(true);
    // Set before the textures are parsed, because their file names are built from GetName().
    SetName(root->Attribute("name"));
    const uint32_t oldCount = uint32_t(m_textures.size());
    // Order matters in the XML: textures is looked for only among the siblings after scene, and
    // graphics only among those after textures.
    const tinyxml2::XMLElement* scene = root->FirstChildElement("scene");
    const tinyxml2::XMLElement* textures = scene != nullptr ? scene->NextSiblingElement("textures") : nullptr;
    if (textures != nullptr && !ParseTexturesXML(folder, textures, wait))
    {
        // The early exits must end the defining state too, since it was switched on above.
        SetDefining(false);
        return false;
    }
    const tinyxml2::XMLElement* graphics = textures != nullptr ? textures->NextSiblingElement("graphics") : nullptr;
    if (graphics != nullptr && !RebuildTextureNodes(graphics))
    {
        SetDefining(false);
        return false;
    }
    {
        KyScopedLock lock(m_lock);
        // Drops handles beyond the new count: going from 5 textures to 3 releases slots 3 and 4. A
        // count that was out of range has become 0, which releases them all.
        if (m_textureCount < oldCount)
        {
            for (uint32_t i = m_textureCount; i < oldCount; ++i)
                m_textures[i].Release();
            m_textures.resize(m_textureCount);
        }
    }
    // Called after the trim, so that a listener sees the final texture list, and before the
    // defining state ends.
    for (const auto& [listener, user] : m_textureListeners)
        listener(user, this);
    SetDefining(false);
    return true;
}

bool KyFlashRuntimeParser::ParseTexturesXML(const char* folder, const tinyxml2::XMLElement* textures, bool wait)
{
    if (textures == nullptr)
        return true;
    // A missing count attribute reads as 0, which the callee reports as out of range and treats as
    // no textures.
    return OnLoadedTextureCountFromXML(textures->IntAttribute("count", 0), textures->Attribute("type"), folder, wait);
}

bool KyFlashRuntimeParser::OnLoadedTextureCountFromXML(int32_t count, const char* type, const char* folder, bool wait)
{
    const char* function = "KyFlashRuntimeParser::OnLoadedTextureCountFromXML";
    // An unusable count is logged but is no failure: the parser goes on with zero textures. The
    // upper limit keeps the index in the file names below to two digits.
    if (count < 1 || count > 99)
    {
        KyLog(kLogError, g_logChannelDefault, function, "No textures in this file or out of range 1-99. Got: %d",
              count);
        m_textureCount = 0;
        m_textureType = "";
        return true;
    }
    m_textureType = type != nullptr ? type : "png";
    m_textureCount = uint32_t(count);
    {
        KyScopedLock lock(m_lock);
        // Only ever grows here, so that old handles stay until their slot is replaced;
        // LoadTextures cuts the surplus later.
        if (m_textures.size() < m_textureCount)
            m_textures.resize(m_textureCount);
    }
    KyTextureReferenceTable* table = KyTextureReferenceTable::GetInstance();
    for (int32_t i = 0; i < count; ++i)
    {
        char file[160];
        // For the name "menu" and type "png", index 3 gives "menu_03.png". A longer result is cut
        // to fit the buffer.
        std::snprintf(file, sizeof(file), "%s_%02d.%s", GetName(), i, m_textureType.CStr());
        if (s_textureLoader == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, function, "Failed to load texture: %s", file);
            return false;
        }
        // The loader files a texture under its folder and file name (the file
        // name alone when it reads through storage): ask for that name, so a
        // texture loaded before is reloaded rather than handed back unchanged.
        char filed[512];
        if (s_textureLoader->IsLoadThroughStorage())
            std::snprintf(filed, sizeof(filed), "%s", file);
        else
            std::snprintf(filed, sizeof(filed), "%s\\%s", folder != nullptr ? folder : "", file);
        if (!table->Contains(filed))
        {
            KyTextureHandle handle;
            if (!s_textureLoader->LoadTextureFromFile(file, folder, handle))
            {
                KyLog(kLogError, g_logChannelDefault, function, "Failed to load texture: %s", file);
                // The first failure ends the loop; slots before this one keep the handles they
                // were just given.
                return false;
            }
            {
                KyScopedLock lock(m_lock);
                m_textures[size_t(i)].Release();
                m_textures[size_t(i)] = handle;
            }
            // Polls every 4 ms until the texture reports loaded or the handle no longer yields
            // one. The lock was given up above, so other threads can take it during the wait.
            while (wait)
            {
                KyTexture* texture = handle.Get();
                if (texture == nullptr || texture->IsLoaded())
                    break;
                usleep(4000);
            }
        }
        else
        {
            KyTextureHandle handle = table->FindHandle(filed);
            if (!s_textureLoader->ReloadTextureFromFile(file, folder, handle))
            {
                KyLog(kLogError, g_logChannelDefault, function, "Failed to load texture: %s", file);
                return false;
            }
            KyScopedLock lock(m_lock);
            // An equal id means that the slot already refers to the reloaded texture and keeps its
            // handle; a different one is released before it is overwritten.
            if (m_textures[size_t(i)].GetId() != handle.GetId())
            {
                m_textures[size_t(i)].Release();
                m_textures[size_t(i)] = handle;
            }
        }
    }
    return true;
}
