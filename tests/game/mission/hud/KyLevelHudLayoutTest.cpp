// The level HUD's layout as the shipped HUD animation draws it: every panel
// is placed at the screen centre (its pieces at offsets from it) and the
// player panels at the anchors of "hud.playerpos"; with one to four players,
// at 1280 x 720 and 1920 x 1080, no two panels cover each other, none covers
// the middle of the screen where the players fight, and every panel lies on
// the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/anim/KyFlashMovieClip.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/mission/KyTutorialTaskManagerComponent.h"
#include "game/mission/hud/KyLevelHudObjectiveComponent.h"
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"

namespace
{
struct Box
{
    std::string name;
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    bool valid = false;

    void Add(const KyBounds2D& b)
    {
        if (!b.m_valid)
            return;
        left = valid ? std::min(left, b.m_left) : b.m_left;
        top = valid ? std::min(top, b.m_top) : b.m_top;
        right = valid ? std::max(right, b.m_right) : b.m_right;
        bottom = valid ? std::max(bottom, b.m_bottom) : b.m_bottom;
        valid = true;
    }
    Box Moved(float x, float y) const
    {
        Box b = *this;
        b.left += x;
        b.right += x;
        b.top += y;
        b.bottom += y;
        return b;
    }
    bool Overlaps(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
};

std::ostream& operator<<(std::ostream& out, const Box& b)
{
    return out << b.name << " (" << b.left << ", " << b.top << ") - (" << b.right << ", " << b.bottom << ")";
}

class KyLevelHudLayoutTest : public KyLevelHudTest::ShippedClipsTest
{
protected:
    // The box of the named children of a clip, relative to the clip's origin.
    static Box ChildrenBox(KyMovieClipObject* clip, const std::string& name, const std::vector<std::string>& children)
    {
        Box box;
        box.name = name;
        for (const std::string& child : children)
        {
            const KyMovieClipRef ref = clip->GetChildByName(child.c_str());
            if (ref.GetClip() == nullptr)
            {
                ADD_FAILURE() << name << " has no child " << child;
                continue;
            }
            KyBounds2D bounds;
            ref.GetClip()->GetWorldBounds(bounds);
            box.Add(bounds);
        }
        return box;
    }
    // The whole clip's box relative to its origin.
    static Box ClipBox(KyMovieClipObject* clip, const std::string& name)
    {
        Box box;
        box.name = name;
        KyBounds2D bounds;
        clip->GetClip()->GetWorldBounds(bounds);
        box.Add(bounds);
        return box;
    }

    // The box a clip covers on any frame that one of its parts ("" the clip
    // itself) can stand on: a panel that grows with its count or its progress
    // must stay clear of the others at its largest.
    static Box EveryFrameBox(KyMovieClipObject* clip, const std::string& name, const char* part)
    {
        Box box;
        box.name = name;
        KyMovieClipRef ref = part[0] != 0 ? clip->GetChildByPath(part) : KyMovieClipRef(clip->GetClip(), clip);
        if (ref.GetClip() == nullptr)
        {
            ADD_FAILURE() << name << " has no part " << part;
            return box;
        }
        const uint16_t frames = ref.GetTotalFrames();
        for (uint16_t frame = 1; frame <= frames; ++frame)
        {
            ref.GotoFrame(frame, false);
            KyBounds2D bounds;
            clip->GetClip()->GetWorldBounds(bounds);
            box.Add(bounds);
        }
        ref.GotoFrame(1, false);
        return box;
    }

};

std::vector<std::string> Names(const char* prefix, const std::vector<const char*>& names)
{
    std::vector<std::string> out;
    for (const char* name : names)
        out.push_back(std::string(prefix) + name);
    return out;
}
}  // namespace

TEST_F(KyLevelHudLayoutTest, NoPanelCoversAnotherWithOneToFourPlayers)
{
    KyMovieClipObject* bar = New("hud.objective.bar");
    KyMovieClipObject* objective = New("hud.objective");
    KyMovieClipObject* kills = New("hud.objective.kill");
    KyMovieClipObject* positions = New("hud.playerpos");
    KyMovieClipObject* panel = New("hud.playerhud");
    ASSERT_TRUE(bar && objective && kills && positions && panel) << "the HUD animation exports the panels";

    // The fixed panels, relative to the screen centre.
    const std::vector<Box> fixed = {
        ChildrenBox(bar, "score",
                    Names("", {"ones", "tens", "hundreds", "onethousands", "tenthousands", "hundredthousands",
                               "onemillions", "tenmillions", "hundredmillions", "onebillions", "tenbillions",
                               "hundredbillions", "onetrillions", "tentrillions", "hundredtrillions"})),
        ChildrenBox(bar, "multiplier and loot", {"multi", "loot1", "loot2", "loot3", "loot4"}),
        ChildrenBox(bar, "timer", {"hourtens", "hourones", "mintens", "minones", "millitens", "milliones"}),
        ChildrenBox(bar, "currency", {"currency"}),
        ChildrenBox(bar, "horde and aggression", {"horde1", "aggression1"}),
        ChildrenBox(bar, "connection", {"connection"}),
        ChildrenBox(bar, "objective icons", {"objectiveicons"}),
        EveryFrameBox(objective, "objective panel", ""),
        EveryFrameBox(kills, "objective counter", "meter"),
    };
    const Box hud = ClipBox(panel, "player panel");
    ASSERT_TRUE(hud.valid);
    for (const Box& box : fixed)
        ASSERT_TRUE(box.valid) << box.name << " draws nothing";

    struct Screen
    {
        float width, height;
    };
    for (const Screen screen : {Screen{1280, 720}, Screen{1920, 1080}})
    {
        const float cx = screen.width * 0.5f, cy = screen.height * 0.5f;
        for (uint16_t players = 1; players <= 4; ++players)
        {
            positions->GotoAndStop(players, true);
            // The street the players fight on: the middle of the screen, from
            // 160 pixels above its centre to 200 below (the street's kerb), is
            // kept clear of panels.
            Box play;
            play.name = "the play area";
            play.left = 0.0f;
            play.right = screen.width;
            play.top = cy - 160.0f;
            play.bottom = cy + 200.0f;
            std::vector<Box> boxes = {play};
            for (const Box& box : fixed)
                boxes.push_back(box.Moved(cx, cy));
            for (uint16_t k = 1; k <= players; ++k)
            {
                const std::string anchor = "p" + std::to_string(k);
                const KyMovieClipRef ref = positions->GetChildByName(anchor.c_str());
                ASSERT_NE(ref.GetClip(), nullptr) << anchor;
                const KyFlashMatrix at = ref.GetClip()->GetWorldMatrix(false);
                Box placed = hud.Moved(cx + at.m_translateX, cy + at.m_translateY);
                placed.name = "player panel " + std::to_string(k);
                boxes.push_back(placed);
            }
            const std::string where = std::to_string(int(screen.width)) + " x " + std::to_string(int(screen.height)) +
                                      ", " + std::to_string(players) + " player(s): ";
            for (size_t i = 0; i < boxes.size(); ++i)
            {
                const Box& a = boxes[i];
                EXPECT_TRUE(a.left >= 0 && a.top >= 0 && a.right <= screen.width && a.bottom <= screen.height)
                    << where << a << " leaves the screen";
                for (size_t j = i + 1; j < boxes.size(); ++j)
                    EXPECT_FALSE(a.Overlaps(boxes[j])) << where << a << " covers " << boxes[j];
            }
        }
    }
}

// Each player panel at its anchor, with its lives' row on whichever frame it
// shows (no heart to five and the cap mark), keeps every row and its backing
// 8 pixels inside the view with one to four players.
TEST_F(KyLevelHudLayoutTest, EveryPlayerPanelsRowsKeepAMarginInsideTheView)
{
    KyMovieClipObject* positions = New("hud.playerpos");
    KyMovieClipObject* panel = New("hud.playerhud");
    ASSERT_TRUE(positions && panel) << "the HUD animation exports the panels";
    Box hud = EveryFrameBox(panel, "player panel", "phud.life1");
    ASSERT_TRUE(hud.valid);
    for (const uint16_t players : {1, 2, 3, 4})
    {
        positions->GotoAndStop(players, true);
        for (uint16_t k = 1; k <= players; ++k)
        {
            const std::string anchor = "p" + std::to_string(k);
            const KyMovieClipRef ref = positions->GetChildByName(anchor.c_str());
            ASSERT_NE(ref.GetClip(), nullptr) << anchor;
            const KyFlashMatrix at = ref.GetClip()->GetWorldMatrix(false);
            const Box placed = hud.Moved(640.0f + at.m_translateX, 360.0f + at.m_translateY);
            EXPECT_TRUE(placed.left >= 8.0f && placed.top >= 8.0f && placed.right <= 1272.0f && placed.bottom <= 712.0f)
                << players << " player(s): panel " << k << " at " << placed << " comes within 8 of the view's edge";
        }
    }
}

namespace
{
// One text the HUD or the tutorial's screens lay on an anchor clip: the keys it
// can show (a progress format is filled with two counts), its scale and
// alignment as its owner sets them, the maximum width it shrinks to (0: it
// never shrinks) and the panel it is written on. Texts whose groups share a
// bit are shown at the same time and must not cover each other.
struct FittedText
{
    const char* name;
    const char* file;    // the animation file
    const char* clip;    // the exported clip
    uint16_t frame;      // the frame that shows the text
    const char* anchor;  // path of the anchor clip
    const char* panel;   // path of the panel under the text; "" the whole clip
    std::vector<const char*> keys;
    float scale;
    int32_t alignment;  // 0 ends on the anchor, 1 starts on it, 2 centred
    float maxWidth;
    uint32_t group;
    float russianScale = 0.0f;  // the scale in Russian, when it differs
};

const std::vector<uint32_t>& ShippedLanguages()
{
    static const std::vector<uint32_t> ids = {0u, 1u, 2u, 3u, 5u, 6u, 7u, 13u, 14u, 15u, 16u};
    return ids;
}
}  // namespace

// Every text written on a panel stays inside the panel in every shipped
// language, clear of the texts shown with it: a text with a maximum width is
// drawn no wider than that width, so the width must fit the panel; one without
// is drawn at its scale, so its longest translation must. A text is one line
// of the shipped game font high, centred on its anchor. (The warning screen's
// repeated lines are tickers that run past its edges and are left out.)
TEST_F(KyLevelHudLayoutTest, EveryTextFitsItsPanelInEveryLanguage)
{
    ASSERT_TRUE(KyLevelHudTest::InstallGameFont()) << "data/fonts/gamefont.fnt loads";
    KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/tutorial", "tutorial");
    const float objectiveWidth = KyLevelHudObjectiveComponent::kTextWidth;
    const float objectiveSize = KyLevelHudObjectiveComponent::kTextSize;
    const float popQuiz1 = 2.280174f, popQuiz1Russian = 1.824140f;
    const char* const task = "task.task_disp.";
    const std::string panel = std::string(task) + "panel";
    const std::string title = std::string(task) + "task_title", count = std::string(task) + "task_count";
    const std::vector<FittedText> texts = {
        {"objective text", "anim/hud", "hud.objective", 2, "lefttext", "", {}, objectiveSize, 2, objectiveWidth, 1},
        {"game-over line", "anim/hud", "hud.gameover", 30, "text", "", {"ksiYouDidntRollEnough"}, 2.381968f, 2,
         1100.0f, 16},
        {"task title", "anim/tutorial", "tutorialscreen", 2, title.c_str(), panel.c_str(),
         {"ksiTutTask_DodgeTitle", "ksiTutTask_RelicTitle"}, 1.5f, 2, 600.0f, 2},
        {"task count", "anim/tutorial", "tutorialscreen", 2, count.c_str(), panel.c_str(),
         {"ksiTutTask_DodgeProgress", "ksiTutTask_DodgeComplete", "ksiTutTask_RelicProgress",
          "ksiTutTask_RelicComplete"},
         1.25f, 2, 0.0f, 2},
        {"pop quiz 1", "anim/tutorial", "tutorialscreen", 1, "bigscreen.agentwarning.threat.text1", "screen",
         {"ksiTutorialPopQuiz1"}, popQuiz1, 2, 0.0f, 4, popQuiz1Russian},
        {"pop quiz 2", "anim/tutorial", "tutorialscreen", 1, "bigscreen.agentwarning.threat.text2", "screen",
         {"ksiTutorialPopQuiz2"}, 1.832283f, 2, 600.0f, 4},
        // The intro sign's lines, down its two columns.
        {"sign 1", "anim/tutorial", "introsign", 1, "text1", "board", {"ksiIntroTutorialSign1"}, 0.7125545f, 1, 0.0f, 8},
        {"sign 1a", "anim/tutorial", "introsign", 1, "text1a", "board", {"ksiIntroTutorialSign1a"}, 0.6311197f, 0,
         180.0f, 8},
        {"sign 2", "anim/tutorial", "introsign", 1, "text2", "board", {"ksiIntroTutorialSign2"}, 0.7939893f, 1, 0.0f, 8},
        {"sign 3", "anim/tutorial", "introsign", 1, "text3", "board", {"ksiIntroTutorialSign3"}, 0.7939893f, 1, 0.0f, 8},
        {"sign 4", "anim/tutorial", "introsign", 1, "text4", "board", {"ksiIntroTutorialSign4"}, 0.7939893f, 1, 0.0f, 8},
        {"sign 5", "anim/tutorial", "introsign", 1, "text5", "board", {"ksiIntroTutorialSign5"}, 0.7939893f, 1,
         372.0f, 8},
        {"sign 6", "anim/tutorial", "introsign", 1, "text6", "board", {"ksiIntroTutorialSign6"}, 1.119729f, 1, 290.0f, 8},
        {"sign 7", "anim/tutorial", "introsign", 1, "text7", "board", {"ksiIntroTutorialSign7"}, 0.7125545f, 1, 0.0f, 8},
        {"sign 8", "anim/tutorial", "introsign", 1, "text8", "board", {"ksiIntroTutorialSign8"}, 1.119729f, 0, 0.0f, 8},
        {"sign 9", "anim/tutorial", "introsign", 1, "text9", "board", {"ksiIntroTutorialSign9"}, 1.119729f, 0, 0.0f, 8},
        {"sign 10", "anim/tutorial", "introsign", 1, "text10", "board", {"ksiIntroTutorialSign10"}, 0.6718371f, 0, 0.0f,
         8},
    };
    const float lineHeight = float(KyScreenFontMgr::GetInstance()->GetFont(0)->GetLineHeight());
    KyShippedDictionaries dictionaries;
    // Per language, the boxes drawn so far with their groups.
    std::vector<std::vector<std::pair<Box, uint32_t>>> drawnSoFar(ShippedLanguages().size());
    for (const FittedText& t : texts)
    {
        KyMovieClipObject* clip = New(t.clip);
        ASSERT_NE(clip, nullptr) << t.clip;
        clip->GotoAndStop(t.frame, true);
        const KyMovieClipRef anchor = clip->GetChildByPath(t.anchor);
        const KyMovieClipRef under =
            t.panel[0] != 0 ? clip->GetChildByPath(t.panel) : KyMovieClipRef(clip->GetClip(), clip);
        ASSERT_TRUE(anchor.GetClip() != nullptr && under.GetClip() != nullptr) << t.name;
        const KyFlashMatrix at = anchor.GetClip()->GetWorldMatrix(false);
        Box box;
        box.name = std::string(t.name) + "'s panel";
        KyBounds2D bounds;
        under.GetClip()->GetWorldBounds(bounds);
        box.Add(bounds);
        ASSERT_TRUE(box.valid) << t.name;
        for (size_t l = 0; l < ShippedLanguages().size(); ++l)
        {
            const uint32_t language = ShippedLanguages()[l];
            dictionaries.Load(language);
            const float scale = language == 16 && t.russianScale > 0.0f ? t.russianScale : t.scale;
            float width = 0.0f;
            for (const char* key : t.keys)
            {
                const char* text = KyLocalizationManager::GetInstance()->GetString(key);
                ASSERT_NE(text, nullptr) << t.name << ": " << key << " in language " << language;
                const std::string line = KyTutorialTaskManagerComponent::FormatProgress(text, 10, 10).CStr();
                KyScreenFontBounds measured;
                ASSERT_TRUE(KyScreenFontMgr::GetInstance()->GetTextWidth(0, line.c_str(), scale, scale, false,
                                                                          measured));
                width = std::max(width, measured.m_width);
            }
            if (t.maxWidth > 0.0f)
                width = t.keys.empty() ? t.maxWidth : std::min(width, t.maxWidth);
            width *= at.m_scaleX / KyFlashMatrix::kScaleUnit;
            const float half = 0.5f * lineHeight * scale * at.m_scaleY / KyFlashMatrix::kScaleUnit;
            Box drawn;
            drawn.name = std::string(t.name) + " in language " + std::to_string(language);
            drawn.left = at.m_translateX - (t.alignment == 2 ? width * 0.5f : (t.alignment == 0 ? width : 0.0f));
            drawn.right = drawn.left + width;
            drawn.top = at.m_translateY - half;
            drawn.bottom = at.m_translateY + half;
            EXPECT_TRUE(drawn.left >= box.left && drawn.right <= box.right && drawn.top >= box.top &&
                        drawn.bottom <= box.bottom)
                << drawn << " spills out of " << box;
            for (const auto& [other, group] : drawnSoFar[l])
            {
                if ((group & t.group) != 0)
                {
                    EXPECT_FALSE(drawn.Overlaps(other)) << drawn << " covers " << other;
                }
            }
            drawnSoFar[l].emplace_back(drawn, t.group);
        }
    }
}

// The warning screen's running lines are wider than its display (800 to 1600
// pixels in some languages): a mask over the display, under the threat and its
// line, keeps them on the screen.
TEST_F(KyLevelHudLayoutTest, TheWarningScreensRunningLinesShowOnlyOnItsDisplay)
{
    KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/tutorial", "tutorial");
    KyMovieClipObject* clip = New("tutorialscreen");
    ASSERT_NE(clip, nullptr);
    clip->GotoAndStop(1, true);
    const KyMovieClipRef warning = clip->GetChildByPath("bigscreen.agentwarning");
    const KyMovieClipRef threat = clip->GetChildByPath("bigscreen.agentwarning.threat");
    const KyMovieClipRef line = clip->GetChildByPath("bigscreen.agentwarning.textline");
    const KyMovieClipRef screen = clip->GetChildByPath("screen");
    ASSERT_TRUE(warning.IsValid() && threat.IsValid() && line.IsValid() && screen.IsValid());
    const KyFlashCharacter* mask = warning.GetClip()->GetDisplayList().GetFirst();
    ASSERT_NE(mask, nullptr);
    ASSERT_NE(mask->m_clipDepth, 0) << "the lowest child of the warning is its mask";
    for (const KyFlashCharacter* masked : {static_cast<const KyFlashCharacter*>(threat.GetClip()),
                                           static_cast<const KyFlashCharacter*>(line.GetClip())})
    {
        EXPECT_GT(masked->m_depth, mask->m_depth);
        EXPECT_LE(masked->m_depth, mask->m_clipDepth);
    }
    // The mask is a 96-pixel square scaled over the display inside the
    // screen's bezel: within the screen and over nearly all of it.
    const KyFlashMatrix at = warning.GetClip()->GetWorldMatrix(false);
    const float unit = KyFlashMatrix::kScaleUnit;
    Box covered;
    covered.left = at.m_translateX + mask->m_matrix.m_translateX * at.m_scaleX / unit;
    covered.top = at.m_translateY + mask->m_matrix.m_translateY * at.m_scaleY / unit;
    covered.right = covered.left + 96.0f * mask->m_matrix.m_scaleX / unit * at.m_scaleX / unit;
    covered.bottom = covered.top + 96.0f * mask->m_matrix.m_scaleY / unit * at.m_scaleY / unit;
    KyBounds2D bounds;
    screen.GetClip()->GetWorldBounds(bounds);
    ASSERT_TRUE(bounds.m_valid);
    EXPECT_TRUE(covered.left >= bounds.m_left && covered.right <= bounds.m_right && covered.top >= bounds.m_top &&
                covered.bottom <= bounds.m_bottom)
        << covered << " outside the screen";
    EXPECT_GT(covered.right - covered.left, 0.85f * (bounds.m_right - bounds.m_left)) << covered;
    EXPECT_GT(covered.bottom - covered.top, 0.85f * (bounds.m_bottom - bounds.m_top)) << covered;
}

namespace
{
class KyObjectivePanelLookTest : public KyLevelHudTest::HudFixture
{
protected:
    // Whether the panel draws a part: it stands on the panel's current frame
    // and is shown.
    static bool Draws(KyMovieClipObject* panel, const char* part)
    {
        const KyMovieClipRef ref = panel->GetChildByName(part);
        return ref.GetClip() != nullptr && ref.IsVisible();
    }
};
}  // namespace

// The objective panel stays in the HUD for the whole level, resting on its
// first frame while no objective runs (the tutorial never starts one): there
// it must draw no empty backing, and its bar and text strip once an objective
// shows.
TEST_F(KyObjectivePanelLookTest, NoEmptyPanelWithoutAnObjectiveAndTheBarWhileOneRuns)
{
    auto* objective = new KyLevelHudObjectiveComponent();
    m_entity->AddComponent(objective);
    objective->PostInitialize();
    KyMovieClipObject* panel = objective->GetPanel();
    ASSERT_NE(panel, nullptr);
    KyLevelHudObjectiveComponent::Display display;
    objective->ShowDisplay(display, false);
    ASSERT_TRUE(panel->IsVisible());
    for (const char* part : {"back", "objectivetextbg"})
        EXPECT_FALSE(Draws(panel, part)) << part << " drawn without an objective";

    display.progress = 0.5f;
    objective->ShowDisplay(display, true);
    for (const char* part : {"back", "objectivetextbg"})
        EXPECT_TRUE(Draws(panel, part)) << part << " not drawn while an objective runs";
}

// On a bonus level the objective's text is printed at the wave display's
// "lefttext" anchor (centred, at most its fitting width, one line of the game
// font at its size): it must lie on the bonus objective panel's backing and
// cover none of the waves, their marks, the wave meter or the wave digits.
TEST_F(KyLevelHudLayoutTest, TheBonusObjectiveTextSitsOnItsPanelClearOfTheWaves)
{
    ASSERT_TRUE(KyLevelHudTest::InstallGameFont()) << "data/fonts/gamefont.fnt loads";
    KyMovieClipObject* waves = New("hud.waveprogress");
    KyMovieClipObject* panel = New("hud.objective.bonusclear");
    ASSERT_TRUE(waves && panel) << "the HUD animation exports the bonus displays";
    panel->GotoAndStop(2, true);  // an objective runs
    const Box back = ChildrenBox(panel, "the bonus objective panel", {"back"});
    ASSERT_TRUE(back.valid);

    const KyMovieClipRef anchor = waves->GetChildByName("lefttext");
    ASSERT_NE(anchor.GetClip(), nullptr);
    const KyFlashMatrix at = anchor.GetClip()->GetWorldMatrix(false);
    const float lineHeight = float(KyScreenFontMgr::GetInstance()->GetFont(0)->GetLineHeight());
    const float half = 0.5f * lineHeight * KyLevelHudObjectiveComponent::kTextSize;
    Box text;
    text.name = "the objective text";
    text.left = at.m_translateX - KyLevelHudObjectiveComponent::kTextWidth * 0.5f;
    text.right = at.m_translateX + KyLevelHudObjectiveComponent::kTextWidth * 0.5f;
    text.top = at.m_translateY - half;
    text.bottom = at.m_translateY + half;
    text.valid = true;
    EXPECT_TRUE(text.left >= back.left && text.right <= back.right && text.top >= back.top &&
                text.bottom <= back.bottom)
        << text << " is not on " << back;
    for (const char* part : {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "w0", "w1", "w2", "w3", "w4", "w5", "w6", "meter",
                             "ones", "tens", "onesnext", "tensnext"})
    {
        const Box other = ChildrenBox(waves, part, {part});
        EXPECT_FALSE(text.Overlaps(other)) << text << " covers " << other;
    }
}

// A timed objective's time stands in four digits right of its bar on the
// objective panel (both kinds): at the bar's fullest and with every digit at
// its widest figure, the digits and the bar keep a clear gap between them, and
// the bar stays off the completion markers at its left.
TEST_F(KyLevelHudLayoutTest, TheObjectiveTimersDigitsReadClearOfItsBar)
{
    constexpr float kGap = 4.0f;
    for (const char* name : {"hud.objective", "hud.objective.bonusclear"})
    {
        SCOPED_TRACE(name);
        KyMovieClipObject* panel = New(name);
        ASSERT_NE(panel, nullptr) << "the HUD animation exports the panel";
        panel->GotoAndStop(2, true);  // an objective runs
        KyMovieClipRef bar = panel->GetChildByName("timer");
        ASSERT_NE(bar.GetClip(), nullptr);
        bar.GotoFrame(bar.GetTotalFrames(), false);
        const Box full = ChildrenBox(panel, "the full timer bar", {"timer"});
        ASSERT_TRUE(full.valid);
        for (const char* digit : {"sectens", "secones", "milltens", "millones"})
            panel->GetChildByName(digit).GotoFrame(8, false);  // all seven strokes
        const Box digits = ChildrenBox(panel, "the time's digits", {"sectens", "secones", "milltens", "millones"});
        ASSERT_TRUE(digits.valid);
        EXPECT_FALSE(full.Moved(kGap, 0.0f).Overlaps(digits) || full.Moved(-kGap, 0.0f).Overlaps(digits))
            << full << " runs into " << digits;
        const Box markers = ChildrenBox(panel, "the markers", {"marker0", "marker1", "marker2"});
        EXPECT_FALSE(full.Overlaps(markers)) << full << " covers " << markers;
    }
}
