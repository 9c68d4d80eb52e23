#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/core/KyDictionary.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/render/KyScreenFontMgr.h"
#include "tests/engine/anim/KyAnimTestSupport.h"
#include "tests/engine/render/KyScreenFontTestSupport.h"
#include "tools/KyDictionaryWriter.h"

// The animation pools plus what text delegates draw with: a screen font
// manager holding the small test font at index 0 (with 'W', 50 units wide
// with no kerning, so that texts of known widths can be built), an empty font
// slot at index 1, a recording render context, and a dictionary read from
// bytes the test supplies. A scene of two pooled clips: the root, and the
// holder at depth 1 of the root's display list that delegates attach to.
class KyRenderDelegateTest : public KyAnimTest
{
protected:
    static constexpr int32_t kTestFont = 0;
    static constexpr int32_t kEmptyFontSlot = 1;

    void SetUp() override
    {
        KyAnimTest::SetUp();
        KyScreenFont::SetPageLoader(&KyTestPageLoader);
        KyTextureReferenceTable::DestroyInstance();
        KyTextureReferenceTable::GetInstance()->SetCapacity(64);
        m_savedGlyphCallback = KyScreenFont::GetInlineGlyphCallback();
        KyScreenFont::SetInlineGlyphCallback(KyInlineGlyphCallback());

        KyScreenFontMgr::DestroyInstance();
        KyScreenFontWriter writer = KyTestFontWriter();
        writer.AddGlyph('W', 60, 0, 48, 24, 1, 4, 50, 0);
        writer.m_softness = 0.5f;
        const std::vector<uint8_t> bytes = writer.Build();
        std::unique_ptr<KyScreenFont> font(new KyScreenFont());
        EXPECT_TRUE(font->CreateFromMemory("test", bytes.data(), uint32_t(bytes.size())));
        EXPECT_EQ(Fonts()->AddLoadedFont(std::move(font)), kTestFont);
        EXPECT_EQ(Fonts()->AddLoadedFont(nullptr), kEmptyFontSlot);

        m_savedReader = KyDictionary::GetResourceReader();
        KyDictionary::SetResourceReader(&ReadDictionary);
        KyLocalizationManager::DestroyInstance();

        KyFlashObjectAllocator* pools = KyFlashObjectAllocator::GetInstance();
        m_root = pools->AcquireMovieClip(nullptr, 0);
        m_holder = pools->AcquireMovieClip(nullptr, 0);
        m_holder->m_depth = 1;
        m_holder->m_flags |= KyFlashCharacter::kFlagDrawable;
        m_holder->SetParent(m_root);
        m_root->GetDisplayList().Insert(m_holder, false);
        m_holder->Release();  // the root's list holds it
    }
    void TearDown() override
    {
        if (m_root != nullptr)
            m_root->Release();
        KyLocalizationManager::DestroyInstance();
        KyDictionary::SetResourceReader(m_savedReader);
        DictionaryBytes().clear();
        KyScreenFontMgr::DestroyInstance();
        KyScreenFont::SetInlineGlyphCallback(m_savedGlyphCallback);
        KyScreenFont::SetPageLoader(nullptr);
        KyTextureReferenceTable::DestroyInstance();
        KyAnimTest::TearDown();
    }

    static KyScreenFontMgr* Fonts() { return KyScreenFontMgr::GetInstance(); }

    // Makes the entries the current language's dictionary.
    static void LoadDictionary(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        KyDictionaryWriter writer;
        for (const auto& entry : entries)
            writer.Add(entry.first, entry.second);
        DictionaryBytes() = writer.Build();
        KyLocalizationManager::GetInstance()->LoadLanguageTable();
    }

    // Moves and tints the holder as a placement would.
    void PlaceHolder(float x, float y, float scale, int16_t alphaMul = 255)
    {
        m_holder->m_matrix = KyFlashMatrixOps::Identity();
        m_holder->m_matrix.m_scaleX = scale * KyFlashMatrix::kScaleUnit;
        m_holder->m_matrix.m_scaleY = scale * KyFlashMatrix::kScaleUnit;
        m_holder->m_matrix.m_translateX = x;
        m_holder->m_matrix.m_translateY = y;
        if (alphaMul != 255)
        {
            KyFlashCXformTerms terms;
            terms.m_alphaMul = alphaMul;
            ASSERT_TRUE(m_holder->SetCXform(terms));
        }
    }

    // Draws the scene; the quads go to m_context.
    void DrawScene()
    {
        m_context.m_quads.clear();
        m_root->Draw(nullptr, &m_context);
    }

    // The quads the font itself draws for the text at (x, y) under the matrix,
    // in the colour, with the scales and alignment: what a delegate must match.
    std::vector<KyRecordingRenderContext::Quad> Reference(const char* text, const Math::KyMatrix44& matrix,
                                                          float x, float y, float sx, float sy, int32_t alignment,
                                                          uint32_t colour)
    {
        KyRecordingRenderContext reference;
        reference.PushWorldMatrix(matrix);
        Fonts()->DrawFontTextUtf8(nullptr, &reference, x, y, sx, sy, kTestFont, colour, text, alignment);
        return reference.m_quads;
    }
    static void ExpectSameQuads(const std::vector<KyRecordingRenderContext::Quad>& actual,
                                const std::vector<KyRecordingRenderContext::Quad>& expected)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
        {
            for (int corner = 0; corner < 4; ++corner)
            {
                EXPECT_NEAR(actual[i].m_p[corner].x, expected[i].m_p[corner].x, 1e-3f) << "quad " << i;
                EXPECT_NEAR(actual[i].m_p[corner].y, expected[i].m_p[corner].y, 1e-3f) << "quad " << i;
            }
            EXPECT_EQ(actual[i].m_colour, expected[i].m_colour) << "quad " << i;
        }
    }
    // The translation-only 4 x 4 matrix.
    static Math::KyMatrix44 Translation(float x, float y)
    {
        Math::KyMatrix44 m;
        m.MakeTranslation(x, y, 0.0f);
        return m;
    }

    KyRecordingRenderContext m_context;
    KyFlashRenderableMovieClip* m_root = nullptr;
    KyFlashRenderableMovieClip* m_holder = nullptr;

private:
    static std::vector<uint8_t>& DictionaryBytes()
    {
        static std::vector<uint8_t> s_bytes;
        return s_bytes;
    }
    static bool ReadDictionary(const char*, std::vector<uint8_t>& bytes)
    {
        if (DictionaryBytes().empty())
            return false;
        bytes = DictionaryBytes();
        return true;
    }

    KyInlineGlyphCallback m_savedGlyphCallback;
    KyDictionary::ResourceReader m_savedReader = nullptr;
};
