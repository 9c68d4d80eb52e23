#include "game/flow/KyGameManager.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyDictionary.h"
#include "engine/core/KyEngineTestSupport.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyGamePostProcessManager.h"
#include "engine/render/KyLayer.h"
#include "engine/render/KyScreenFont.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/media/KySubtitleManager.h"
#include "engine/ui/KyMenuItemButton.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/resource/KyLocalizationResourceReader.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyResourceTestSupport.h"
#include "engine/input/KyDuvevGamePad.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyMenuGamePad.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "engine/resource/KyVxaReferenceTable.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/flow/KyStartupGameStateDefs.h"
#include "game/data/KyArmoryLibrary.h"
#include "game/components/KyGameLayerManager.h"
#include "tests/game/flow/KyGameStartTestSupport.h"

namespace
{
// The game's start-up on the shipped data, headless: the language table, the
// screen fonts and the post-process settings.
class GameManagerPresentationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_start.Install(KyGameStartResources::ShippedData());
        m_previousReader = KyDictionary::GetResourceReader();
        KyLocalizationResourceReader::Install();
        KyScreenFontMgr::DestroyInstance();
        KyLocalizationManager::DestroyInstance();
        KyEntityMgr::DestroyInstance();
        // The engine's mesh reference table, which owns the palette library.
        KyVxaReferenceTable::DestroyInstance();
        KyVxaReferenceTable::GetInstance();
        KyGameManager::OnInit();
    }
    void TearDown() override
    {
        {
            KyScopedFakeClock clock;
            KyGameManager::OnShutdown();
        }
        KyGameManager::DestroyInstance();
        KyEntityMgr::DestroyInstance();
        KyVxaReferenceTable::DestroyInstance();
        KyScreenFontMgr::DestroyInstance();
        KyLocalizationManager::DestroyInstance();
        KyDictionary::SetResourceReader(m_previousReader);
        m_start.Restore();
    }
    bool Logged(int32_t level, const std::string& text) const
    {
        // The loaders' worker threads may still be logging.
        for (const auto& line : m_log.Snapshot())
            if (line.level == level && line.channel == "Startup" && line.text == text)
                return true;
        return false;
    }

    KyResourceLogCapture m_log;
    KyGameStartResources m_start;
    KyDictionary::ResourceReader m_previousReader = nullptr;
};

TEST_F(GameManagerPresentationTest, InitialisationLoadsTheLanguageTableAndTheFontsTheTextsUse)
{
    const KyDictionary* dictionary = KyLocalizationManager::GetInstance()->GetDictionary();
    ASSERT_NE(dictionary, nullptr);
    EXPECT_GT(dictionary->GetEntryCount(), 0u);
    EXPECT_STREQ(KyLocalizationManager::GetInstance()->GetString("ksiYes"), "Yes");
    EXPECT_TRUE(Logged(kLogStatus, "language table 'en.dct' loaded (" + std::to_string(dictionary->GetEntryCount()) +
                                       " entries)"));

    ASSERT_TRUE(m_start.RunStartUpLoads());
    KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
    ASSERT_NE(fonts, nullptr);
    ASSERT_EQ(fonts->GetFontCount(), 3);
    EXPECT_STREQ(fonts->GetFont(0)->GetName(), "gamefont");
    EXPECT_STREQ(fonts->GetFont(1)->GetName(), "debugfont");
    // Every font index that texts are drawn with names a loaded font: the
    // game's texts (prompts, HUD, menus' own texts) use 0, the buttons' labels
    // and the subtitles their own index, which the game font serves.
    const struct
    {
        const char* user;
        int32_t index;
        const char* font;
    } kUsedFonts[] = {
        {"prompts, HUD and menu texts", 0, "gamefont"},
        {"button labels", KyMenuItemButton::kDefaultLabelFont, "gamefont"},
        {"subtitles", KySubtitleTextDraw().m_font, "gamefont"},
    };
    for (const auto& used : kUsedFonts)
    {
        const KyScreenFont* font = fonts->GetFont(used.index);
        ASSERT_NE(font, nullptr) << used.user << " draw with font " << used.index << ", which is not loaded";
        EXPECT_STREQ(font->GetName(), used.font) << used.user;
        EXPECT_TRUE(fonts->HasGlyph(used.index, "A")) << used.user;
    }
    EXPECT_GT(fonts->GetFontLineHeight(0), 0.0f);
    {
        // Two-line texts step by the unscaled line height while their glyphs
        // are drawn at the text's scale (1.83 on the start-up screen), so the
        // game font's line box holds a line's ink at that scale, centred.
        KyScreenFontBounds ink;
        ASSERT_TRUE(fonts->GetFont(0)->MeasureText(u"Wp", 1.0f, 1.0f, true, ink));
        const float pad = 4.0f;  // the baked distance-field margin around each glyph
        const float line = fonts->GetFontLineHeight(0);
        EXPECT_LE((ink.m_bottom - ink.m_top - 2.0f * pad) * 1.8322830f, line);
        // Measured about the line's centre: the ink sits in the middle of the box.
        EXPECT_NEAR(0.5f * (ink.m_top + ink.m_bottom) / line, 0.0f, 0.15f);
    }
    EXPECT_TRUE(Logged(kLogStatus, "screen font library 'design\\global\\screenfont.xml' loaded"));
    EXPECT_TRUE(Logged(kLogStatus, "screen font 'gamefont' loaded (index 0)"));
    EXPECT_TRUE(Logged(kLogStatus, "screen font 'debugfont' loaded (index 1)"));
    EXPECT_TRUE(Logged(kLogStatus, "screen font 'gamefont' serves the menu labels too (index 2)"));
    // (Without a renderer the font pages get no textures; that is not the loaders' concern.)
    for (const auto& line : m_log.m_lines)
        for (const char* loader : {"KyStartupGameStateDefs", "KyScreenFontLibraryXMLParser", "KyScreenFont::Create",
                                   "KyDictionary", "KyLocalizationManager"})
            EXPECT_FALSE(line.level == kLogError && line.function.rfind(loader, 0) == 0)
                << line.function << ": " << line.text;
}

// The palette library of the shipped data is loaded at start-up, its palette
// names get their one-byte ids, and the palettes the armory names are in it;
// the game user manager has made the game users with their pads.
TEST_F(GameManagerPresentationTest, TheStartUpLoadsThePaletteLibraryAndCreatesTheGameUsers)
{
    KyGameManager* game = KyGameManager::GetInstance();
    KyGameUserManagerBase* users = game->GetGameUserManager();
    ASSERT_NE(users, nullptr);
    ASSERT_EQ(users->GetCreatedUserCount(), KyGameUserManagerBase::kMaxUsers);
    for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers; ++i)
    {
        SCOPED_TRACE(i);
        const KyGameUserBase* local = users->GetLocalUser(i);
        const KyGameUserBase* remote = users->GetRemoteUser(i);
        ASSERT_NE(local, nullptr);
        ASSERT_NE(remote, nullptr);
        EXPECT_TRUE(local->m_local);
        ASSERT_NE(local->FindGamePad("menu"), nullptr);
        EXPECT_EQ(local->FindGamePad("menu")->GetType(), KyMenuGamePad::GetStaticType());
        ASSERT_NE(local->FindGamePad("DuvevGamePad"), nullptr);
        EXPECT_EQ(local->FindGamePad("DuvevGamePad")->GetType(), KyDuvevGamePad::GetStaticType());
        EXPECT_FALSE(remote->m_local);
        EXPECT_EQ(remote->FindGamePad("menu"), nullptr);
        EXPECT_EQ(remote->FindGamePad("DuvevGamePad"), nullptr);
    }
    KyGameManager::OnTick(1.0f / 60.0f);  // the users' pads run every frame

    ASSERT_TRUE(m_start.RunStartUpLoads());
    const KyVxaPaletteLibrary* library = KyVxaReferenceTable::GetInstance()->GetPaletteLibrary();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->GetGroupCount(), 3u);
    EXPECT_TRUE(Logged(kLogStatus, "palette library 'design\\global\\palettes.xml' loaded (3 palette groups)"));
    const KyVxaPaletteGroup* players = library->FindPaletteGroupByName("duvev");
    ASSERT_NE(players, nullptr);
    EXPECT_EQ(players->GetPaletteCount(), 4u);
    EXPECT_EQ(players->GetPaletteIndex(KyHash::Compute("Primary Color")), 0);
    EXPECT_EQ(library->GetDefaultPaletteKey(players->GetNameHash()).m_paletteHash, KyHash::Compute("duvev_green"));

    // Every palette the armory offers resolves in the library.
    KyArmoryLibrary* armory = KyGameDesignData::PeekInstance()->GetArmoryLibrary();
    for (const char* id : {"duvev_green", "red"})
    {
        SCOPED_TRACE(id);
        const KyPaletteData* data = armory->FindPalette(id);
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(library->HasPalette(KyVxaPaletteKey(data->group.CStr(), data->palette.CStr())));
    }

    // The palette names in group order, one byte each from 1 on.
    KyGameSessionIdRegistry* registry = KyGameDesignData::PeekInstance()->GetIdRegistry();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->GetCount(KyStartupGameStateDefs::kPaletteIdCategory), 7u);
    EXPECT_EQ(registry->GetU8IdFromString(KyStartupGameStateDefs::kPaletteIdCategory, "duvev_green"), 1);
    EXPECT_EQ(registry->GetU8IdFromString(KyStartupGameStateDefs::kPaletteIdCategory, "steel"), 7);
}

TEST_F(GameManagerPresentationTest, ThePostSettingsReachThePostProcessManagerOnceLoaded)
{
    KyGameManager* game = KyGameManager::GetInstance();
    KyGamePostProcessManager* post = game->GetPostProcessManager();
    ASSERT_NE(post, nullptr);
    ASSERT_TRUE(m_start.RunStartUpLoads());
    KyGlobalSettings* settings = KyGameDesignData::PeekInstance()->GetGlobalSettings();
    settings->m_saturation = 0.5f;
    settings->m_blurBlend = 0.25f;
    settings->m_blurSize = 3.0f;
    settings->m_pixelation = 4.0f;
    game->ApplyGlobalSettings();
    EXPECT_FLOAT_EQ(post->GetSaturation(), 0.5f);
    EXPECT_FLOAT_EQ(post->GetBlurBlend(), 0.25f);
    EXPECT_FLOAT_EQ(post->GetBlurSize(), 3.0f);
    EXPECT_FLOAT_EQ(post->GetPixelation(), 4.0f);
    // Read once: later changes of the design values are not the game's to follow.
    settings->m_saturation = 0.75f;
    KyGameManager::OnTick(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(post->GetSaturation(), 0.5f);

    // The end of every tick keeps the foreground-blur nodes in the default layer.
    ASSERT_NE(post->GetMarkerNode(), nullptr);
    EXPECT_EQ(post->GetMarkerNode()->GetParent(),
              game->GetLayerManager()->GetLayer(KyGameLayerManager::kLayerDefault));
}
}  // namespace
