// The continue button's caption on the cards that carry it, measured with the
// shipped game font in every shipped language: it stays inside the button's
// plate with a margin on each side, however long the translation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/menus/setup/KyReadyButtonMenuItem.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"

namespace
{
// The base's SetUp has to run before the two animation files are loaded, and both files have to be
// loaded before the test creates its cards by name.
class KyReadyButtonCaptionTest : public KyLevelHudTest::ShippedClipsTest
{
protected:
    KyReadyButtonCaptionTest() : ShippedClipsTest(false) {}
    void SetUp() override
    {
        ShippedClipsTest::SetUp();
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/ui", "ui_postrun");
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/ui", "ui");
    }
};

// "Продолжить" filled the synopsis card's plate from edge to edge.
TEST_F(KyReadyButtonCaptionTest, TheCaptionKeepsAMarginInsideItsPlateInEveryLanguage)
{
    ASSERT_TRUE(KyLevelHudTest::InstallGameFont()) << "data/fonts/gamefont.fnt loads";
    const struct
    {
        const char* clip;
        const char* layout;  // the card's frame label, or null
        const char* button;
        const char* caption;
        float scale;  // as the card's screen sets it
    } cards[] = {
        {"ui.synopsis.card", nullptr, "continuebtn", "continuetxt", 0.68f},
        {"ui.endstory.card", nullptr, "ready", "readyup", KyReadyButtonMenuItem::kDefaultTextScale},
        {"ui.relicchooser", nullptr, "ready", "continuetxt", KyReadyButtonMenuItem::kDefaultTextScale},
        // The results card's ("postgame").
        {"ui.playersetup", "postgame", "ready", "continuetxt", 0.7f},
    };
    // The ids have gaps: 4 and 8 to 12 are not listed. A language is measured only if its id
    // stands here.
    const std::vector<uint32_t> languages = {0u, 1u, 2u, 3u, 5u, 6u, 7u, 13u, 14u, 15u, 16u};
    KyShippedDictionaries dictionaries;
    for (const auto& card : cards)
    {
        KyMovieClipObject* clip = New(card.clip);
        ASSERT_NE(clip, nullptr) << card.clip;
        // The card goes to its layout frame before its children are looked up, because a
        // timeline's children depend on the frame it stands on.
        if (card.layout != nullptr)
            ASSERT_TRUE(clip->GotoAndStopLabel(card.layout, false)) << card.layout;
        KyReadyButtonMenuItem button(nullptr);
        button.SetClips(clip->GetChildByPath(card.button), clip->GetChildByPath(card.caption), true);
        button.SetTextScale(card.scale);
        // Clips and scale are set before Refresh; the plate's bounds, the text clip and the
        // caption's width limit are read after it.
        button.Refresh();
        KyBounds2D plate;
        button.GetButtonBounds(plate);
        ASSERT_TRUE(plate.m_valid) << card.clip;
        const KyFlashMovieClip* text = button.GetTextClip().GetClip();
        ASSERT_NE(text, nullptr) << card.clip;
        const KyFlashMatrix at = text->GetWorldMatrix(false);
        // The matrix keeps its scale in units of kScaleUnit, so the division gives a plain factor,
        // and fabs keeps it positive on a mirrored clip. It turns text widths into the units of
        // the plate's bounds.
        const float clipScale = std::fabs(at.m_scaleX) / KyFlashMatrix::kScaleUnit;
        const float margin = (plate.m_right - plate.m_left) * KyReadyButtonMenuItem::kCaptionMarginShare;
        ASSERT_GT(button.GetCaptionMaxWidth(), 0.0f) << card.clip;
        for (uint32_t language : languages)
        {
            // The button is not refreshed per language: the caption resolves its text again
            // against the dictionary just loaded, while the width limit stays the one from the
            // single Refresh.
            dictionaries.Load(language);
            const KyScreenFontRenderDelegate* caption = button.GetCaption();
            const char* label = caption->ResolveText();
            ASSERT_NE(label, nullptr) << card.clip << " in language " << language;
            // The fit starts from the caption's own scale and works in the text clip's units;
            // clipScale is applied only to the measured width.
            const float scale = KyScreenFontRenderDelegate::FitScaleToWidth(0, label, caption->GetScaleX(),
                                                                            button.GetCaptionMaxWidth());
            KyScreenFontBounds measured;
            ASSERT_TRUE(KyScreenFontMgr::GetInstance()->GetTextWidth(0, label, scale, scale, false, measured));
            const float width = measured.m_width * clipScale;
            // The caption is centred on its clip's x: a width of 120 at x 300 would span 240 to
            // 360.
            const float left = at.m_translateX - width * 0.5f;
            // Half a unit of slack on either side keeps rounding in the bounds from failing a
            // caption that just fits.
            EXPECT_GE(left, plate.m_left + margin - 0.5f)
                << card.clip << ": \"" << label << "\" (language " << language << ") is " << width
                << " wide on a plate from " << plate.m_left << " to " << plate.m_right;
            EXPECT_LE(left + width, plate.m_right - margin + 0.5f) << card.clip << ": \"" << label << "\"";
        }
    }
}
}  // namespace
