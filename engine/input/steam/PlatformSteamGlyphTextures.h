#pragma once

#include <unordered_map>

#include "engine/core/KyHash.h"
#include "engine/resource/KyTextureReferenceTable.h"

// The textures of Steam Input's glyph images, by image path. The first request
// for a path queues one background load on the asynchronous resource creator's
// default queue and answers an empty handle; once the load has completed,
// requests answer the loaded texture. A failed load leaves an empty entry that
// is never retried. Requests and completions run on the game thread; the load
// runs on the creator's worker. The table must outlive its queued loads
// (glyph loads cannot be cancelled): its owner waits for the creator to go
// idle before destroying it.
class PlatformSteamGlyphTextures
{
public:
    // Loads the image file at the path into a texture (worker thread).
    using LoadFn = bool (*)(const char* path, KyTextureHandle& handle);

    PlatformSteamGlyphTextures() = default;
    PlatformSteamGlyphTextures(const PlatformSteamGlyphTextures&) = delete;
    PlatformSteamGlyphTextures& operator=(const PlatformSteamGlyphTextures&) = delete;

    KyTextureHandle GetGlyphTexture(const char* path);

    // Stores a completed load (game thread).
    void StoreGlyphTexture(const char* path, const KyTextureHandle& handle);

    // The image loader (the device texture loader by default).
    void SetLoadFunction(LoadFn load) { m_load = load != nullptr ? load : &LoadFromFile; }
    LoadFn GetLoadFunction() const { return m_load; }

    size_t GetEntryCount() const { return m_glyphs.size(); }

    // Reads the file and creates a device texture through the renderer's
    // texture loader.
    static bool LoadFromFile(const char* path, KyTextureHandle& handle);

private:
    std::unordered_map<KyHash, KyTextureHandle, KyHashHasher> m_glyphs;
    LoadFn m_load = &LoadFromFile;
};
