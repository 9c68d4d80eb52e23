#pragma once

#include <vector>

#include "engine/anim/KyFlashParser.h"
#include "engine/resource/KyTextureReferenceTable.h"
#include "engine/resource/KyVxaReferenceTable.h"

class PlatformTextureLoader;

// The parser of the shipped runtime animation files: loads a "vxa" resource,
// turns its textures and shapes into registered textures and meshes, builds
// the clip definitions, registers exported clips by name, and loads the
// textures that the animation's side XML lists.
class KyFlashRuntimeParser : public KyFlashParser
{
public:
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    KyFlashRuntimeParser();
    ~KyFlashRuntimeParser() override;

    bool LoadVxa(const char* folder, const char* name, bool offThread);
    bool LoadTextures(const char* folder, const char* name, bool wait);
    bool ParseTexturesXML(const char* folder, const tinyxml2::XMLElement* textures, bool wait);

    bool OnCreatedExportMovieFromXML(const char* name, KyFlashMovieClip* clip) override;
    bool OnLoadedTextureCountFromXML(int32_t count, const char* type, const char* folder, bool wait) override;
    bool AttachMesh(KyFlashGraphic* graphic, uint32_t meshIndex) override;

    uint32_t GetMeshCount() const { return uint32_t(m_meshes.size()); }
    // One handle per shape of the file, in shape order; empty for a shape
    // whose mesh the table refused or that repeats an earlier shape's id.
    const std::vector<KyVxaMeshHandle>& GetMeshes() const { return m_meshes; }
    const std::vector<KyTextureHandle>& GetTextures() const { return m_textures; }

    // The loader of texture files and encoded textures (set by the game once
    // the renderer exists); without one, textures are skipped with an error.
    static void SetTextureLoader(PlatformTextureLoader* loader) { s_textureLoader = loader; }
    static PlatformTextureLoader* GetTextureLoader() { return s_textureLoader; }

private:
    std::vector<KyTextureHandle> m_textures;
    std::vector<KyVxaMeshHandle> m_meshes;
    std::vector<KyStringFixed<64>> m_exported;
    static inline PlatformTextureLoader* s_textureLoader = nullptr;
};
