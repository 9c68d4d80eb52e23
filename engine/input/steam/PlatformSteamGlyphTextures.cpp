/*
 * Turns glyph image paths into textures without blocking the game thread. A lookup that misses
 * records an empty entry and queues a loader task. The task runs the load function on the worker,
 * and its completion hands the handle back to the table on the game thread. The map is therefore
 * touched only from the game thread and needs no lock.
 */
#include "engine/input/steam/PlatformSteamGlyphTextures.h"

#include <cstdio>

#include "engine/core/KyAssert.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyLog.h"
#include "engine/render/PlatformRenderer.h"
#include "engine/render/PlatformTextureLoader.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/KyByteBuffer.h"

namespace
{
// Loads one glyph image in the background and files it in its table.
class GlyphTextureLoader : public KyAsyncResourceCreator::ResourceCreator
{
public:
    // Keeps its own copy of the load function, so a later SetLoadFunction affects only requests
    // queued after it.
    GlyphTextureLoader(PlatformSteamGlyphTextures* owner, PlatformSteamGlyphTextures::LoadFn load)
        : m_owner(owner), m_load(load)
    {
    }

    void Create(const char* path) override
    {
        if (!m_load(path, m_texture))
        {
            // Clears whatever the failed load may have left in the handle, because OnCreated
            // stores m_texture without knowing how the load went.
            m_texture = KyTextureHandle();
            KyLog(kLogError, g_logChannelDefault, "GlyphTextureLoader::Create", "Unable to load glyph texture %s", path);
        }
    }
    void OnCreated(const char* path) override { m_owner->StoreGlyphTexture(path, m_texture); }
    bool RequestCancel() override { return false; }
    bool IsCancelable() const override { return false; }

private:
    PlatformSteamGlyphTextures* m_owner;
    PlatformSteamGlyphTextures::LoadFn m_load;
    KyTextureHandle m_texture;
};

bool ReadWholeFile(const char* path, KyByteBuffer& bytes)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    // An ftell failure (-1) and an empty file both fail size > 0. The upper bound keeps files
    // below 64 MiB, so the cast to uint32_t below cannot truncate.
    ok = ok && size > 0 && size < 0x4000000 && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok)
    {
        uint8_t* data = new uint8_t[size_t(size)];
        ok = std::fread(data, 1, size_t(size), file) == size_t(size);
        bytes.Assign(data, uint32_t(size));
    }
    std::fclose(file);
    return ok;
}
}  // namespace

KyTextureHandle PlatformSteamGlyphTextures::GetGlyphTexture(const char* path)
{
    KY_ASSERT_GAME_THREAD();
    const KyHash key(path);
    auto it = m_glyphs.find(key);
    if (it != m_glyphs.end())
        return it->second;
    // Entered before queueing: while the load is pending, further requests find this empty entry
    // and do not queue the path again.
    m_glyphs.emplace(key, KyTextureHandle());
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::GetInstance();
    creator->QueueTask(creator->GetDefaultQueue(), new GlyphTextureLoader(this, m_load), path);
    return KyTextureHandle();
}

void PlatformSteamGlyphTextures::StoreGlyphTexture(const char* path, const KyTextureHandle& handle)
{
    KY_ASSERT_GAME_THREAD();
    m_glyphs[KyHash(path)] = handle;
}

bool PlatformSteamGlyphTextures::LoadFromFile(const char* path, KyTextureHandle& handle)
{
    KyEngine* engine = KyEngine::GetInstance();
    // Without an engine, or with a renderer of another type, this ends up null and the load fails
    // like that of an unreadable file.
    PlatformRenderer* renderer = engine != nullptr ? dynamic_cast<PlatformRenderer*>(engine->GetRenderer()) : nullptr;
    if (renderer == nullptr || path == nullptr)
        return false;
    // Glyph images are files of Steam's own, outside the resource folders.
    PlatformTextureLoader loader(renderer);
    loader.SetLoadThroughStorage(true);
    loader.SetStorageReader([](const char* name, KyByteBuffer& bytes) { return ReadWholeFile(name, bytes); });
    return loader.LoadTextureFromFile(path, nullptr, handle);
}
