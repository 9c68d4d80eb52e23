#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KySmartPointer.h"
#include "engine/render/KyNullRenderContext.h"
#include "engine/render/KyScreenFont.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/render/KyShader.h"
#include "engine/render/KyTexture.h"
#include "engine/resource/KyTextureReferenceTable.h"
#include "tools/KyScreenFontWriter.h"

// A shader that keeps the vectors set on it by name hash.
class KyRecordingShader : public KyShader
{
public:
    bool SetMatrix(uint32_t, const float*) override { return true; }
    bool SetVector(uint32_t nameHash, const float* values) override
    {
        std::vector<float>& stored = m_vectors[nameHash];
        stored.assign(values, values + 4);
        m_history[nameHash].push_back(stored);
        return true;
    }
    bool SetVectorArray(uint32_t, uint32_t, const float*) override { return true; }
    std::vector<float> Get(const char* name) const
    {
        const auto found = m_vectors.find(KyHash::Compute(name));
        return found != m_vectors.end() ? found->second : std::vector<float>();
    }

    std::map<uint32_t, std::vector<float>> m_vectors;
    std::map<uint32_t, std::vector<std::vector<float>>> m_history;
};

// A render context without a device that records the quads drawn, the
// texture of stage 0 and the shader stack.
class KyRecordingRenderContext : public KyNullRenderContext
{
public:
    struct Quad
    {
        Math::KyVector3 m_p[4];
        Math::KyVector2 m_uv[4];
        KyColorTransform m_colour;
        KyTexture* m_texture = nullptr;
    };

    void DrawQuad(const Math::KyVector3& p0, const Math::KyVector3& p1, const Math::KyVector3& p2,
                  const Math::KyVector3& p3, const Math::KyVector2& uv0, const Math::KyVector2& uv1,
                  const Math::KyVector2& uv2, const Math::KyVector2& uv3) override
    {
        Quad quad;
        quad.m_p[0] = p0;
        quad.m_p[1] = p1;
        quad.m_p[2] = p2;
        quad.m_p[3] = p3;
        quad.m_uv[0] = uv0;
        quad.m_uv[1] = uv1;
        quad.m_uv[2] = uv2;
        quad.m_uv[3] = uv3;
        quad.m_colour = GetColorTransform();
        quad.m_texture = m_texture;
        m_quads.push_back(quad);
    }
    bool SetTexture(uint32_t stage, KyTexture* texture) override
    {
        if (stage == 0)
        {
            m_texture = texture;
            ++m_textureSets;
        }
        return true;
    }
    bool PushShader(uint32_t index) override
    {
        m_shaders.push_back(index);
        return true;
    }
    void PopShader() override
    {
        if (!m_shaders.empty())
            m_shaders.pop_back();
    }
    KyShader* GetCurrentShader() const override
    {
        return (m_shaders.empty() || !m_hasShader) ? nullptr : const_cast<KyRecordingShader*>(&m_shader);
    }

    std::vector<Quad> m_quads;
    KyTexture* m_texture = nullptr;
    int m_textureSets = 0;
    std::vector<uint32_t> m_shaders;
    bool m_hasShader = true;
    KyRecordingShader m_shader;
};

// Pages "loaded" without a device: a texture filed under "fonts\<name>";
// a page named "missing.png" fails.
inline bool KyTestPageLoader(const char* fileName, const char* folder, KyTextureHandle& handle)
{
    if (std::string(fileName) == "missing.png")
        return false;
    const std::string name = std::string(folder) + "\\" + fileName;
    KyTextureReferenceTable* table = KyTextureReferenceTable::GetInstance();
    if (table->Contains(name.c_str()))
    {
        handle = table->FindHandle(name.c_str());
        return true;
    }
    KyTexture* texture = new KyTexture(256, 256);
    texture->SetName(name.c_str());
    return table->Register(name.c_str(), texture, handle);
}

// The screen font manager with the shipped game font as font 0 (its pages
// "loaded" by KyTestPageLoader, from the resources the test has scanned);
// everything is taken down again at the end.
class KyShippedGameFont
{
public:
    KyShippedGameFont()
    {
        KyScreenFont::SetPageLoader(&KyTestPageLoader);
        KyTextureReferenceTable::DestroyInstance();
        KyTextureReferenceTable::GetInstance()->SetCapacity(64);
        KyScreenFontMgr::DestroyInstance();
        m_index = KyScreenFontMgr::GetInstance()->AddFont("gamefont", true);
    }
    ~KyShippedGameFont()
    {
        KyScreenFontMgr::DestroyInstance();
        KyScreenFont::SetPageLoader(nullptr);
        KyTextureReferenceTable::DestroyInstance();
    }
    KyShippedGameFont(const KyShippedGameFont&) = delete;
    KyShippedGameFont& operator=(const KyShippedGameFont&) = delete;
    // 0 when the font loaded.
    int32_t Index() const { return m_index; }

private:
    int32_t m_index = -1;
};

// A small font: line height 32 on 256 x 256 pages; 'A' on page 0, 'B' on
// page 1, '?', the three blank characters, kerning A-B of -3.
inline KyScreenFontWriter KyTestFontWriter(bool withQuestionMark = true)
{
    KyScreenFontWriter font;
    font.m_lineHeight = 32;
    font.m_base = 26;
    font.m_scaleW = 256;
    font.m_scaleH = 256;
    font.m_pages = {"page0.png", "page1.png"};
    font.AddGlyph('A', 0, 0, 20, 24, 1, 4, 22, 0);
    font.AddGlyph('B', 20, 0, 18, 24, 1, 4, 20, 1);
    if (withQuestionMark)
        font.AddGlyph('?', 40, 0, 16, 24, 0, 4, 18, 0);
    font.AddGlyph(' ', 0, 0, 0, 0, 0, 0, 10, 0);
    font.AddGlyph(160, 0, 0, 0, 0, 0, 0, 10, 0);
    font.AddGlyph(0x3000, 0, 0, 0, 0, 0, 0, 32, 0);
    font.AddKerning('A', 'B', -3);
    return font;
}
