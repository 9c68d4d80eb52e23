// The objective panel's text in every shipped language, as each objective
// kind words it: the title it shows (with the count still to go where it has
// one) is the language's own, never a key or the English fallback, and it is
// drawn inside the panel's text strip at 1280 x 720 at a size that reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/anim/KyFlashMovieClip.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/mission/hud/KyLevelHudObjectiveComponent.h"
#include "game/objective/KyGameObjectiveUtils.h"
#include "tests/engine/core/KyShippedDictionaries.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"

namespace
{
// One text an objective kind puts on the panel: its key and the count it
// formats in (-1: none).
struct PanelText
{
    const char* kind;
    const char* key;
    int32_t count;
};

// The kinds' titles, each with its widest count (two digits: the design data
// asks for at most 40 kills and 12 props, squads or papers).
const std::vector<PanelText>& PanelTexts()
{
    static const std::vector<PanelText> kTexts = {
        {"killenemies", "ksiObjectiveKillEnemies", 88},
        {"killenemies", "ksiObjectiveKillEnemiesSingular", 1},
        {"killenemygroup, killwave, obtainenemyitem", "ksiObjectiveKillEnemyGroup", 88},
        {"killenemygroup, killwave, obtainenemyitem", "ksiObjectiveKillEnemyGroupSingular", 1},
        {"killenemygroup (the Megabot)", "ksiObjectiveKillMegabot", -1},
        {"pickupobjects", "ksiObjectivePickupObjectsPlural", 88},
        {"pickupobjects", "ksiObjectivePickupObjectsSingular", 1},
        {"destroyprop", "ksiObjectiveDestroyPropPlural", 88},
        {"destroyprop", "ksiObjectiveDestroyPropSingular", 1},
        {"carryobject", "ksiObjectiveCarryObject", -1},
        {"carryobject (defending the drop)", "ksiObjectiveCarryObjectDefend", -1},
        {"defendobject", "ksiObjectiveDefendObject", -1},
        {"defendobject (switching it on)", "ksiObjectiveDefendObjectPreActivate", -1},
        {"defendcharacter", "ksiObjectiveDefendCharacter", -1},
        {"survival", "ksiSurvivalSingular", -1},
    };
    return kTexts;
}

// English first: the others are compared with its texts.
const uint32_t kShippedLanguages[] = {0u, 1u, 2u, 3u, 5u, 6u, 7u, 13u, 14u, 15u, 16u};

std::string PanelLabel(const PanelText& text)
{
    return text.count >= 0 ? KyGameObjectiveUtils::FormatCountLabel(text.key, text.count).CStr()
                           : KyGameObjectiveUtils::LocalizedText(text.key).CStr();
}
}  // namespace

TEST(KyObjectivePanelTextsTest, EveryKindsTextIsTranslatedAndFitsThePanelInEveryLanguage)
{
    KyLevelHudTest::LoadHudAnimation(true);
    ASSERT_TRUE(KyLevelHudTest::InstallGameFont()) << "data/fonts/gamefont.fnt loads";
    KyMovieClipHandle panelHandle;
    KyMovieClipHandle::NewMovieClip(panelHandle, "hud.objective");
    KyMovieClipObject* panel = panelHandle.Get();
    ASSERT_NE(panel, nullptr);
    panel->GotoAndStop(2, true);
    // Across, the text strip; down, the panel's backing (the strip is a shade
    // on it, thinner than a line of the font with its ascent and descent).
    KyBounds2D strip, back;
    panel->GetChildByName("objectivetextbg").GetClip()->GetWorldBounds(strip);
    panel->GetChildByName("back").GetClip()->GetWorldBounds(back);
    const KyFlashMatrix anchor = panel->GetChildByName("lefttext").GetClip()->GetWorldMatrix(false);
    const float lineHeight = float(KyScreenFontMgr::GetInstance()->GetFont(0)->GetLineHeight());
    const float size = KyLevelHudObjectiveComponent::kTextSize;

    KyShippedDictionaries dictionaries;
    std::vector<std::string> english;
    for (const uint32_t language : kShippedLanguages)
    {
        dictionaries.Load(language);
        for (size_t i = 0; i < PanelTexts().size(); ++i)
        {
            const PanelText& t = PanelTexts()[i];
            SCOPED_TRACE(std::string(t.kind) + ": " + t.key + " in language " + std::to_string(language));
            const std::string label = PanelLabel(t);
            ASSERT_FALSE(label.empty());
            EXPECT_EQ(label.find("ksi"), std::string::npos) << "a key shows: " << label;
            EXPECT_EQ(label.find('%'), std::string::npos) << "an unformatted count: " << label;
            if (language == 0)
                english.push_back(label);
            else
                EXPECT_NE(label, english[i]) << "shows the English text";
            // As the panel draws it: centred on its anchor, narrowed to the
            // text's width when longer, one line of the font high.
            const float fitted = KyMenuUtils::FitFontSizeToWidth(0, label.c_str(), size,
                                                                 KyLevelHudObjectiveComponent::kTextWidth);
            KyScreenFontBounds measured;
            ASSERT_TRUE(KyScreenFontMgr::GetInstance()->GetTextWidth(0, label.c_str(), fitted, size, false, measured));
            const float half = 0.5f * lineHeight * size;
            const float left = anchor.m_translateX - measured.m_width * 0.5f;
            const float right = anchor.m_translateX + measured.m_width * 0.5f;
            EXPECT_GE(left, strip.m_left);
            EXPECT_LE(right, strip.m_right);
            EXPECT_GE(anchor.m_translateY - half, back.m_top);
            EXPECT_LE(anchor.m_translateY + half, back.m_bottom);
            // Narrowed by no more than a tenth, so that the letters keep their shapes.
            EXPECT_GE(fitted, size * 0.9f) << label << " is squeezed to " << fitted;
        }
    }
    panelHandle.Release();
    KyLevelHudTest::ReleaseGameFont();
    KyLevelHudTest::ReleaseHudAnimation();
    KyFlashObjectAllocator::DestroyInstance();
}
