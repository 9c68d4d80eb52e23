/*
 * Fills and scrolls one user's statistics panel inside a player card's movie clip. Setters only
 * store what they are given; SetShown is what turns the stored figures into widgets, through
 * BuildWidgets, which tears down the previous set, copies the card's "content" clip, writes the
 * comparison rows and then lays out the list. Figures and multipliers therefore have to be set
 * before the panel is shown. Afterwards Tick places the prompt, name and ready button and eases
 * the scroll, while the content delegate draws the copy clipped to the card's window.
 * DestroyWidgets releases everything that BuildWidgets made, and hiding, rebuilding, Destroy and
 * the destructor all go through it.
 */
#include "game/menus/KyPostLevelV2UserStatsMenuItem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyRenderContext.h"
#include "game/menus/lockbox/KyReplaceClipRenderDelegate.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "engine/ui/KyMenuUtils.h"
#include "engine/resource/KyVxaPaletteLibrary.h"
#include "game/components/KyPaletteComponent.h"
#include "game/menus/KyPlayerInfoMenuItem.h"
#include "game/menus/KyPostLevelStyle.h"
#include "game/menus/KyPostLevelV2UserMenuItem.h"
#include "game/menus/setup/KyReadyButtonMenuItem.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/profile/KyGameUserProfile.h"

KY_DEFINE_TYPE_RECORD(KyPostLevelV2UserStatsMenuItem, KyMenuItem::GetStaticType())

namespace
{
using KyPostLevelStyle::kOutline;
using KyPostLevelStyle::kOutlineWidth;
using KyPostLevelStyle::kWhite;
constexpr const char* kStatsLabel = "postgameb";
constexpr float kRowScale = 0.7125545f;
// The title between the name's bar and the first comparison row.
constexpr float kStatsTitleScale = 1.1f;
// This scale and the column width below have twins in LifeStealValueRenderDelegate (kScale and
// kColumnWidth). Change them together, or the lifesteal row will no longer match the other list
// rows.
constexpr float kListScale = 0.6107610f;
constexpr float kValueWidth = 52.0f;
// One navigation step, or one unit of scroll amount, in the content clip's own units.
constexpr float kScrollStep = 32.0f;
constexpr int32_t kAlignLeft = 1;
constexpr int32_t kAlignRight = 2;
// A comparison row's value ends at its place, right of its label: the label
// keeps the room left between them (at most kCompareLabelWidth, a gap of
// kCompareLabelGap before the value), so that a long figure shrinks the
// label rather than covering it.
constexpr int32_t kAlignEnd = 0;
constexpr float kCompareLabelWidth = 158.0f;
constexpr float kCompareLabelGap = 8.0f;

// The comparison rows: clip, label, label colour; the bonus table's third row
// is "wave" without a value and without the boss rule.
struct CompareRow
{
    const char* clip;
    const char* label;
    uint32_t colour;
};
// The position in the table is also the index into m_compareText, the grades and the label and
// value arrays, so entries cannot be reordered on their own.
constexpr CompareRow kNormalRows[3] = {{"compare1", "ksiPostGameKills", 0xEF3E3DFFu},
                                       {"compare2", "ksiPostGameDamageDealt", 0xFE8B56FFu},
                                       {"compare3", "ksiPostGameDamageReceived", 0x36FF36FFu}};
constexpr CompareRow kBonusRows[3] = {{"compare1", "ksiPostGameKills", 0xEF3E3DFFu},
                                      {"compare2", "ksiPostGameDamageDealt", 0xFE8B56FFu},
                                      {"wave", "ksiPostGameWaves", 0x36FF36FFu}};

// trunc(value + half) as "%.0f"; the figures are the level's own, held to a
// finite value so that a peer's record cannot print an endless number.
void Figure(char* out, size_t size, float value, float half)
{
    // With half 0.5 a positive value rounds to nearest (12.6 gives "13"); with half 0 it is cut
    // (12.9 gives "12"). The sum is made in double so that the half is not lost on large floats.
    double shown = std::trunc(double(value) + double(half));
    // Infinity and NaN both end up as "0".
    if (!std::isfinite(shown))
        shown = 0.0;
    std::snprintf(out, size, "%.0f", shown);
}

KyMovieClipRef Child(KyMenuItemImage* card, const char* path)
{
    // A missing card, clip or child gives an empty reference, so callers test IsValid rather than
    // each step of the path.
    KyMovieClipObject* clip = card != nullptr ? card->GetClip() : nullptr;
    return clip != nullptr ? clip->GetChildByPath(path) : KyMovieClipRef();
}

// The caller owns the returned text and gives it up through Detach. A maxWidth of 0 leaves the
// width unlimited.
KyScreenFontRenderDelegate* MakeText(uint32_t colour, float scale, int32_t alignment, float maxWidth)
{
    auto* text = new KyScreenFontRenderDelegate();
    text->SetStyle(0, colour, scale, alignment, kOutline, kOutlineWidth);
    if (maxWidth > 0.0f)
        text->SetMaxWidth(maxWidth);
    return text;
}

// The room a comparison row's label has left of the row's value.
float CompareLabelRoom(const KyMovieClipRef& row, const char* value)
{
    // Example: with the label at x 0, the value's place at x 200 and a value 60 wide, 200 - 0 - 60
    // - 8 leaves 132 for the label. A value 20 wide would leave 172, which is held to 158.
    const KyMovieClipRef label = row.GetChild("label");
    const KyMovieClipRef place = row.GetChild("value");
    if (!label.IsValid() || !place.IsValid())
        return kCompareLabelWidth;
    float width = 0.0f, height = 0.0f;
    // An empty value, or one that cannot be measured, takes no width, so the label gets all the
    // room up to the value's place.
    if (value == nullptr || value[0] == '\0' ||
        !KyMenuUtils::MeasureText(0, value, uint32_t(std::strlen(value)), kRowScale, kRowScale, width, height))
        width = 0.0f;
    // The lower bound of 1 keeps the width positive when a long value leaves no room at all;
    // MakeText treats 0 as "no limit".
    return std::clamp(place.GetX() - label.GetX() - width - kCompareLabelGap, 1.0f, kCompareLabelWidth);
}

void Detach(KyScreenFontRenderDelegate*& text)
{
    // The pointer is taken by reference and cleared, so a second call on the same member does
    // nothing. The text lets go of its target clip before it is deleted.
    if (text == nullptr)
        return;
    text->SetTarget(nullptr);
    delete text;
    text = nullptr;
}
}  // namespace

struct KyPostLevelV2UserStatsMenuItem::Row
{
    // Both texts are owned, but Row has no destructor: DestroyWidgets must detach them before it
    // deletes the array.
    KyScreenFontRenderDelegate* label = nullptr;
    KyScreenFontRenderDelegate* value = nullptr;
    char text[64] = {};
    // Where the grey part of the lifesteal row's value begins (-1: one colour).
    int32_t suffixAt = -1;
};

// Draws the copy of the card's content in the place of the card's own, its
// palette pushed, inside the window of the card's "scissorrect" as the view
// sees it.
class KyPostLevelV2UserStatsMenuItem::ContentRenderDelegate : public KyReplaceClipRenderDelegate
{
public:
    ContentRenderDelegate(KyMovieClipObject* copy, const KyMovieClipRef& window)
        : KyReplaceClipRenderDelegate(copy), m_window(window)
    {
    }
    bool Draw(KyRenderer* renderer, KyRenderContext* context) override
    {
        // Returns false once the copy has been drawn and true on the paths that draw nothing, such
        // as a hidden copy or a window without valid bounds.
        KyMovieClipObject* copy = GetClip();
        KyFlashMovieClip* window = m_window.GetClip();
        if (context == nullptr || copy == nullptr || copy->GetClip() == nullptr || !copy->GetClip()->IsVisible() ||
            window == nullptr)
            return true;
        // The window's box in its parent (its own place and scale applied),
        // taken from the parent to the view: through the window itself its
        // scale would count twice and the list would show in a quarter of it.
        KyBounds2D box;
        window->GetBounds(KyFlashMatrixOps::Identity(), box);
        if (!box.m_valid)
            return true;
        Math::KyVector3 topLeft(box.m_left, box.m_top, 0.0f);
        Math::KyVector3 bottomRight(box.m_right, box.m_bottom, 0.0f);
        const KyMovieClipRef parent = m_window.GetParent();
        parent.LocalToWorld(topLeft, false);
        parent.LocalToWorld(bottomRight, false);
        // Without an orthographic camera the corners stay in world coordinates and are used for
        // the scissor as they are.
        if (const KyCameraOrthographic* camera = context->GetCurrentOrthographicCamera())
        {
            topLeft = camera->WorldToScreen(topLeft);
            bottomRight = camera->WorldToScreen(bottomRight);
        }
        KyScissorState scissor;
        scissor.m_enable = 1;
        // Adding a half and taking the floor rounds to the nearest whole unit, for negative
        // positions too: 10.5 gives 11 and -3.2 gives -3. The size is rounded from the unrounded
        // corners.
        scissor.m_x = int32_t(std::floor(topLeft.x + 0.5f));
        scissor.m_y = int32_t(std::floor(topLeft.y + 0.5f));
        scissor.m_width = int32_t(std::floor(bottomRight.x - topLeft.x + 0.5f));
        scissor.m_height = int32_t(std::floor(bottomRight.y - topLeft.y + 0.5f));
        context->PushScissorState(scissor);
        // The answer is kept in a local so that push and pop stay paired. The palette is popped
        // before the scissor, the reverse of the order in which they were pushed.
        const bool palette = GetPalette().m_groupKey != 0;
        if (palette)
            context->PushPalette(GetPalette().m_groupKey, GetPalette().m_paletteKey);
        copy->DrawClipInPlace(renderer, context);
        if (palette)
            context->PopPalette();
        context->PopScissorState();
        return false;
    }

private:
    KyMovieClipRef m_window;
};

void KyPostLevelV2UserStatsMenuItem::MakeContentCopy()
{
    // The delegate takes the place of the card's own clip, while m_content refers to the copy.
    // Both members are set here together or not at all, and Tick relies on that when it checks
    // only m_content.
    const KyMovieClipRef content = Child(m_card, "content");
    KyMovieClipObject* copy = content.IsValid() ? KyMovieClipObject::CreateInstanceOf(content.GetClip()) : nullptr;
    if (copy == nullptr)
        return;
    m_contentDelegate = new ContentRenderDelegate(copy, Child(m_card, "scissorrect"));
    m_contentDelegate->SetTarget(content.GetClip());
    m_content = KyMovieClipRef(copy->GetClip(), copy);
}

using KyLifeStealValue = KyPostLevelV2UserStatsMenuItem::LifeStealValueRenderDelegate;

KyLifeStealValue::LifeStealValueRenderDelegate()
{
    SetStyle(0, kWhite, kScale, kAlignLeft, kOutline, kOutlineWidth);
    // The callback is static, so the object hands itself over as the pointer that Render casts
    // back.
    SetRenderCallback(this, &KyLifeStealValue::Render);
}

void KyLifeStealValue::SetTexts(const char* value, const char* suffix)
{
    m_value = value != nullptr ? value : "";
    m_suffix = suffix != nullptr ? suffix : "";
    char whole[64];
    // The joined text becomes the delegate's literal text, which Render measures for the width of
    // the pair; the parts are kept apart for drawing.
    std::snprintf(whole, sizeof(whole), "%s%s", m_value.CStr(), m_suffix.CStr());
    SetText(whole, false);
}

void KyLifeStealValue::Render(void* object, KyRenderer* renderer, KyRenderContext* context, KyFlashRenderDelegate*)
{
    auto* self = static_cast<KyLifeStealValue*>(object);
    if (context == nullptr)
        return;
    // Both parts are measured at the row's scale; the pair shrinks as one.
    float whole = 0.0f;
    float value = 0.0f;
    if (!MeasureWidth(self->m_fontIndex, self->GetLiteralText(), kScale, kScale, whole) ||
        !MeasureWidth(self->m_fontIndex, self->m_value.CStr(), kScale, kScale, value))
        return;
    // Example: a pair 65 wide in the column of 52 gives k = 0.8 and left = -26. If the value part
    // is 40 wide, the suffix starts at -26 + 40 * 0.8 = 6. A pair 40 wide keeps the full scale and
    // starts at -20.
    const float scale = whole > kColumnWidth ? kColumnWidth / whole * kScale : kScale;
    const float k = scale / kScale;
    const float left = -whole * 0.5f * k;
    KyScreenFont* font = self->FindFont();
    self->DrawPart(renderer, context, font, self->m_value.CStr(), self->m_valueCache, left, scale, kWhite);
    self->DrawPart(renderer, context, font, self->m_suffix.CStr(), self->m_suffixCache, left + value * k, scale,
                   kSuffixColour);
}

void KyLifeStealValue::DrawPart(KyRenderer* renderer, KyRenderContext* context, KyScreenFont* font,
                                const char* text, KyScreenFontTextCache& cache, float x, float scale,
                                uint32_t colour)
{
    if (text[0] == '\0')
        return;
    // The part's colour sits in m_color just for the GetTransformedColor call, so that it passes
    // through the clip's colour transform; the style's own colour is then put back.
    const uint32_t style = m_color;
    m_color = colour;
    const uint32_t seen = GetTransformedColor(*context);
    m_color = style;
    // The shift goes into the translation of the transform and is undone after drawing. Otherwise
    // the suffix would be offset from the value's position instead of from the clip's origin.
    const Math::KyMatrix44 transform = m_transform;
    m_transform.m[3][0] += x;
    DrawState state;
    BeginDraw(*context, state);
    DrawCachedText(renderer, context, font, 0.0f, scale, scale, seen, text, cache, cache.Get(text));
    EndDraw(*context, state);
    m_transform = transform;
}

KyPostLevelV2UserStatsMenuItem::KyPostLevelV2UserStatsMenuItem(KyGameUserManagerBase* users, KyMenuItemImage* card)
    : m_users(users), m_card(card)
{
    // The card and the user manager are borrowed: this class drops its pointer to the card but
    // does not destroy either of them.
    SetItemFlag(kItemFocusable, false);
}

KyPostLevelV2UserStatsMenuItem::~KyPostLevelV2UserStatsMenuItem() { DestroyWidgets(); }

void KyPostLevelV2UserStatsMenuItem::SetCallbacks(void* owner, Query waitingForExit, UserAction accept,
                                                  UserAction toggle)
{
    // BuildWidgets already asks whether the screen is waiting when it makes the ready button, so
    // the callbacks belong in place before the panel is shown.
    m_callbacks = {owner, waitingForExit, accept, toggle};
}

void KyPostLevelV2UserStatsMenuItem::SetStats(int32_t user, const KyPostLevelLevelFlags& flags,
                                              const KyPostLevelUserStats& stats, const KyPostLevelUserGrades& grades)
{
    // Nothing on display changes here. The figures appear with the next BuildWidgets; only the
    // user index is picked up sooner, by Tick, for the name and the ready button.
    m_user = user;
    m_levelFlags = flags;
    m_stats = stats;
    m_grades = grades;
}

void KyPostLevelV2UserStatsMenuItem::SetShown(uint8_t mode)
{
    // Mode 1 rebuilds on each call, which is how new figures reach a panel that is already open,
    // and it keeps the scroll position if the mode was 1 before. Mode 2 builds only when coming
    // from neither 1 nor 2, so a panel the user had open keeps its widgets and scroll. The initial
    // 255 counts as not shown.
    if (mode == 1)
    {
        if (m_shownMode != 1)
            m_scroll = m_scrollTarget = 0.0f;
        BuildWidgets();
    }
    else if (mode == 2 && m_shownMode != 1 && m_shownMode != 2)
    {
        m_scroll = m_scrollTarget = 0.0f;
        BuildWidgets();
    }
    else if (mode == 0)
        DestroyWidgets();
    m_shownMode = mode;
}

void KyPostLevelV2UserStatsMenuItem::SetReady(bool ready)
{
    // The screen sets the marks every frame: the badge jumps only on a change.
    if (ready == m_ready)
        return;
    // The state is stored even without a button, since BuildWidgets applies it to the button it
    // makes next.
    m_ready = ready;
    if (m_readyButton != nullptr)
    {
        m_readyButton->SetReady(ready);
        m_readyButton->Refresh();
    }
}

void KyPostLevelV2UserStatsMenuItem::BuildWidgets()
{
    DestroyWidgets();
    // With both heights at zero there is no scroll range, so a panel without a card ignores
    // scrolling.
    m_contentHeight = m_viewHeight = 0.0f;
    m_nameLabel = KyPostLevelStyle::MakeNameLabel();
    AddChild(m_nameLabel, 0);
    KyMovieClipObject* card = m_card != nullptr ? m_card->GetClip() : nullptr;
    if (card == nullptr)
        return;
    // The card goes to its statistics label first, because the copy and the child lookups below
    // work on the clips it has there.
    card->GotoAndStopLabel(kStatsLabel, true);
    // The list scrolls inside the card's window: a copy of the card's
    // "content" is drawn in its place, clipped to "scissorrect".
    MakeContentCopy();
    for (const char* row : {"compare1", "compare2", "compare3", "wave"})
        m_content.GetChild(row).GotoFrame(1, true);
    // "compare3" and "wave" are alternatives for the third row: exactly one of them is meant to
    // show, chosen by the bonus flag.
    m_content.GetChild("compare3").SetVisible(!IsBonus());
    m_content.GetChild("wave").SetVisible(IsBonus());
    Child(m_card, "scrollbar2").GotoFrame(1, true);
    Child(m_card, "ready").GotoFrame(m_ready ? 2 : 1, true);

    m_showXpPrompt = KyPostLevelStyle::MakeTogglePrompt("ksiPostGameShowXp", KyPostLevelStyle::kTogglePromptWidth,
                                                      &m_callbacks);
    AddChild(m_showXpPrompt.Get(), 0);
    m_readyButton = KyPostLevelStyle::MakeReadyButton(m_users, KyMovieClipRef(card->GetClip(), card), m_callbacks.IsWaiting());
    m_readyButton->SetReady(m_ready);
    m_readyButton->SetUserIndex(m_user);
    AddChild(m_readyButton, 0);
    // RefreshUserPalette returns the title's colour and also updates m_paletteGroup and m_palette.
    // It has to run before the content delegate is given those two below.
    m_titleText = MakeText(RefreshUserPalette(), kStatsTitleScale, kAlignRight, 0.0f);
    m_titleText->SetText("ksiPostGameStats", true);
    if (KyMovieClipRef anchor = Child(m_card, "statstxt"); anchor.IsValid())
        m_titleText->SetTarget(anchor.GetClip());
    if (m_contentDelegate != nullptr)
        m_contentDelegate->SetPalette(m_paletteGroup, m_palette);
    m_summaryText = MakeText(kWhite, 0.8550654f, kAlignLeft, 225.0f);
    if (KyMovieClipRef anchor = m_content.GetChild("summtotaltxt"); anchor.IsValid())
        m_summaryText->SetTarget(anchor.GetClip());

    if (KyMovieClipRef scissor = Child(m_card, "scissorrect"); scissor.IsValid())
        m_viewHeight = scissor.GetHeight();
    // The full height of the copy is a starting value; LayoutDetailRows replaces it with the used
    // height when the clip has list rows.
    m_contentHeight = m_content.GetHeight();

    const CompareRow* rows = IsBonus() ? kBonusRows : kNormalRows;
    for (int32_t r = 0; r < 3; ++r)
    {
        KyMovieClipRef row = m_content.GetChild(rows[r].clip);
        m_compareLabels[r] = MakeText(rows[r].colour, kRowScale, kAlignLeft, kCompareLabelWidth);
        m_compareLabels[r]->SetFitVerticalShare(0.3f);
        m_compareLabels[r]->SetText(rows[r].label, true);
        if (KyMovieClipRef label = row.GetChild("label"); label.IsValid())
            m_compareLabels[r]->SetTarget(label.GetClip());
        m_compareValues[r] = MakeText(kWhite, kRowScale, kAlignEnd, 0.0f);
        m_compareValues[r]->SetText("0", false);
        // On a bonus level the third value text is still made, but it gets no target clip, so the
        // "wave" row shows no number.
        const bool showsValue = !(r == 2 && IsBonus());
        if (KyMovieClipRef value = row.GetChild("value"); value.IsValid() && showsValue)
            m_compareValues[r]->SetTarget(value.GetClip());
    }
    // Runs after the loop because it sets the values' texts and the labels' widths, and skips any
    // text that does not exist yet.
    ShowCompareValues();
    LayoutDetailRows();
}

uint32_t KyPostLevelV2UserStatsMenuItem::RefreshUserPalette()
{
    // A negative user index or a missing user manager means no profile.
    const KyGameUserProfile* profile =
        m_users != nullptr && m_user >= 0 ? KyGameUserProfileUtils::GetProfile(m_users, m_user) : nullptr;
    // A user without a palette keeps the one the panel last showed.
    if (const KyPaletteHandle worn = KyPostLevelV2UserMenuItem::EquippedPalette(profile); worn.paletteHash != 0)
    {
        m_paletteGroup = worn.groupHash;
        m_palette = worn.paletteHash;
    }
    // The title falls back to white if the library, the group or the palette cannot be found; the
    // stored hashes stay as they are.
    const KyVxaPaletteLibrary* library = KyPaletteComponent::GetPaletteLibrary();
    const KyVxaPaletteGroup* group = library != nullptr ? library->FindPaletteGroup(m_paletteGroup) : nullptr;
    const KyVxaPalette* palette = group != nullptr ? group->FindPalette(m_palette) : nullptr;
    return palette != nullptr ? KyPlayerInfoMenuItem::PrimaryColorOf(group, palette) : kWhite;
}

void KyPostLevelV2UserStatsMenuItem::ShowCompareValues()
{
    std::snprintf(m_compareText[0], sizeof(m_compareText[0]), "%u", m_stats.kills);
    const bool hq = m_levelFlags.flags[0];
    // On HQ levels the separate HQ damage figure is shown in place of the normal one. Dealt damage
    // is scaled by the enemy multiplier, received damage by the alien one.
    Figure(m_compareText[1], sizeof(m_compareText[1]),
           m_enemyMultiplier * (hq ? m_stats.damageDealtHq : m_stats.damageDealt), 0.5f);
    Figure(m_compareText[2], sizeof(m_compareText[2]), m_alienMultiplier * m_stats.damageReceived, 0.5f);
    const bool bonus = IsBonus();
    // The level kind by precedence: HQ, bonus, checkpoint, else normal.
    const int32_t kind = hq ? 1 : bonus ? 2 : m_levelFlags.flags[2] ? 3 : 0;
    const CompareRow* rows = bonus ? kBonusRows : kNormalRows;
    for (int32_t r = 0; r < 3; ++r)
    {
        if (m_compareValues[r] != nullptr)
            m_compareValues[r]->SetText(m_compareText[r], false);
        KyMovieClipRef row = m_content.GetChild(rows[r].clip);
        if (!row.IsValid())
            continue;
        // The third bonus row passes an empty value, so its label is not narrowed by a figure that
        // is not displayed.
        if (m_compareLabels[r] != nullptr)
            m_compareLabels[r]->SetMaxWidth(CompareLabelRoom(row, r == 2 && bonus ? "" : m_compareText[r]));
        // Grades double as frame numbers, so they are held to 1 to 100: an unset grade of 0 shows
        // frame 1.
        const int32_t grade = std::clamp(m_grades.grades[r], 1, 100);
        row.GotoFrame(uint16_t(grade), true);
        row.GetChild("grade").GotoFrame(uint16_t(grade), true);
        // The bonus table's third row (waves) follows the damage-dealt flag.
        const int32_t figure = bonus && r == 2 ? 1 : r;
        // Three flags per level kind: a checkpoint level (kind 3) reads 9, 10 and 11, the last of
        // the twelve. On a bonus level (kind 2) the third row reads 3 * 2 + 1 = 7, the same flag
        // as the second row.
        row.GetChild("best").SetVisible(m_grades.best[3 * kind + figure]);
        // With a boss in a level that is not a bonus level, damage received earns no badge and its
        // grade clip goes back to frame 1, whatever the stored grade.
        if (r == 2 && !bonus && m_stats.bossInLevel)
        {
            row.GetChild("best").SetVisible(false);
            row.GetChild("grade").GotoFrame(1, true);
        }
    }
    // This overrides the grade clip of the kills row, so it must follow the loop, which would
    // otherwise set the frame again.
    if (m_levelFlags.flags[4])
        m_content.GetChild("compare1").GetChild("grade").GotoFrame(m_levelFlags.flags[3] ? 99 : 1, true);
}

void KyPostLevelV2UserStatsMenuItem::LayoutDetailRows()
{
    const KyMovieClipRef content = m_content;
    char name[24];
    int32_t n = 0;
    // The rows are found by name, counting from "summrow0" up to the first gap or kMaxRows. A clip
    // with summrow0 to summrow3 gives n = 4: one total and at most three entries.
    for (; n < kMaxRows; ++n)
    {
        std::snprintf(name, sizeof(name), "summrow%d", n);
        if (!content.GetChild(name).IsValid())
            break;
    }
    if (n == 0)
        return;
    // m_rowCount stays 0 until the entries are filled in, and is the bound by which DestroyWidgets
    // releases their texts.
    m_rows = new Row[size_t(n)];
    m_rowCount = 0;
    const float a = m_alienMultiplier;
    float nullified = 0.0f;
    int32_t next = 1;  // row 0 holds the total
    bool any = false;
    const auto add = [&](const char* label, const char* valueText) {
        // Set before the room check, so the total still appears when the entry itself finds no
        // free row. The callers add to the nullified sum outside this lambda, so a dropped entry
        // counts there as well.
        any = true;
        if (next >= n)
            return;
        Row& row = m_rows[next++];
        row.label = MakeText(kWhite, kListScale, kAlignLeft, 165.0f);
        row.label->SetText(label, true);
        std::snprintf(row.text, sizeof(row.text), "%s", valueText);
    };
    char value[64];
    const KyPostLevelUserStats& s = m_stats;
    if (s.lifesteal > 0.0f || s.lifesteal2 > 0.0f)
    {
        char stolen[24], potential[24];
        // Both lifesteal figures are cut rather than rounded: 7.4 + 5.5 shows as "12".
        Figure(stolen, sizeof(stolen), a * (s.lifesteal + s.lifesteal2), 0.0f);
        Figure(potential, sizeof(potential), a * (s.lifestealPotential + s.lifesteal2Potential), 0.0f);
        std::snprintf(value, sizeof(value), "%s / %s", stolen, potential);
        add("ksiLifeStolen", value);
        // If only the total's row exists, nothing was added and row 0 must not be marked.
        // Otherwise, for "12 / 40", the offset is 2 + 3 = 5, so "12 / " is one part and "40" the
        // other.
        if (next > 1)
            m_rows[next - 1].suffixAt = int32_t(std::strlen(stolen) + 3);
        nullified += s.lifesteal + s.lifesteal2;
    }
    const struct
    {
        float amount;
        const char* label;
        float half;
    } plain[] = {{s.damageDefended, "ksiDamageDefended", 0.5f},
                 {s.damageDeflected, "ksiDamageDeflected", 0.0f},
                 {s.healthRegenerated, "ksiRegen", 0.5f},
                 {s.damageAbsorbed, "ksiDamageAbsorbed", 0.5f}};
    for (const auto& entry : plain)
    {
        // Written as a negated comparison so that NaN is skipped along with zero and negative
        // amounts, and does not spread into the sum.
        if (!(entry.amount > 0.0f))
            continue;
        Figure(value, sizeof(value), a * entry.amount, entry.half);
        add(entry.label, value);
        nullified += entry.amount;
    }
    if (any)
    {
        // The second figure is the damage received plus what was absorbed, defended and deflected;
        // lifesteal and regeneration count only in the first.
        const float total = s.damageReceived + s.damageAbsorbed + s.damageDefended + s.damageDeflected;
        char shown[24], of[24];
        // The sum is kept unscaled and rounded once, so it can differ from the rows added up: two
        // entries of 1.4 each show "1", while their total of 2.8 shows "3".
        Figure(shown, sizeof(shown), a * nullified, 0.5f);
        Figure(of, sizeof(of), a * total, 0.5f);
        Row& row = m_rows[0];
        row.label = MakeText(kWhite, kListScale, kAlignLeft, 165.0f);
        row.label->SetText("ksiTotalDamageNullified", true);
        std::snprintf(row.text, sizeof(row.text), "%s/%s", shown, of);
        m_rowCount = next;
    }
    for (int32_t r = 0; r < n; ++r)
    {
        std::snprintf(name, sizeof(name), "summrow%d", r);
        KyMovieClipRef clip = content.GetChild(name);
        // Unused row clips are hidden; with nothing nullified the count is 0 and the whole list
        // disappears, the total included.
        clip.SetVisible(r < m_rowCount);
        Row& row = m_rows[r];
        if (r >= m_rowCount || row.label == nullptr)
            continue;
        if (KyMovieClipRef anchor = clip.GetChild("summ0txt"); anchor.IsValid())
            row.label->SetTarget(anchor.GetClip());
        if (row.suffixAt >= 0)
        {
            // The stolen life in two colours, drawn by its own delegate.
            auto* lifeSteal = new LifeStealValueRenderDelegate();
            // The offset always lies inside the text: the stolen figure has at most 23 characters,
            // so it is at most 26, and the whole text fits the row's 64 bytes.
            const std::string whole = row.text;
            lifeSteal->SetTexts(whole.substr(0, size_t(row.suffixAt)).c_str(), whole.c_str() + row.suffixAt);
            row.value = lifeSteal;
        }
        else
        {
            row.value = MakeText(kWhite, kListScale, kAlignRight, 0.0f);
            row.value->SetText(row.text, false);
            // A value wider than the column shrinks to fit it.
            row.value->SetMaxWidth(kValueWidth);
        }
        if (KyMovieClipRef anchor = clip.GetChild("summ0num"); anchor.IsValid())
            row.value->SetTarget(anchor.GetClip());
    }
    // The used height, from the content's top (its first comparison row): to
    // the bottom of the last row clip, or to the top of the first unused one.
    const auto edge = [&](int32_t r, float side) {
        std::snprintf(name, sizeof(name), "summrow%d", r);
        const KyMovieClipRef clip = content.GetChild(name);
        // A clip's Y is taken as its middle: at Y 100 with height 20, side -1 gives the top at 90
        // and side 1 the bottom at 110.
        return clip.GetY() + side * clip.GetHeight() * 0.5f;
    };
    const KyMovieClipRef first = content.GetChild("compare1");
    const float contentTop = first.GetY() - first.GetHeight() * 0.5f;
    // Example: the first comparison row at Y 0 with height 20 puts the top at -10. If the first
    // unused row has its top at 200, the height is 210. With no rows filled, the height ends where
    // the list would begin.
    m_contentHeight = (m_rowCount < n ? edge(m_rowCount, -1.0f) : edge(n - 1, 1.0f)) - contentTop;
    if (m_summaryText != nullptr)
        m_summaryText->SetText(m_rowCount > 0 ? "ksiPostGameDetailedStats" : "", m_rowCount > 0);
}

void KyPostLevelV2UserStatsMenuItem::SetScrollTarget(float target)
{
    // Content of 210 in a view of 150 gives a range of 60, so a second step down from 32 stops at
    // 60 instead of 64. Content that fits leaves the target untouched.
    const float range = std::max(0.0f, m_contentHeight - m_viewHeight);
    if (range <= 0.0f)
        return;
    m_scrollTarget = std::clamp(target, 0.0f, range);
}

bool KyPostLevelV2UserStatsMenuItem::OnNavigate(int32_t, int32_t direction)
{
    // Direction 1 moves down the list and 0 up. Any other direction changes nothing but is still
    // reported as handled.
    if (direction == 1)
        SetScrollTarget(m_scrollTarget + kScrollStep);
    else if (direction == 0)
        SetScrollTarget(m_scrollTarget - kScrollStep);
    return true;
}

bool KyPostLevelV2UserStatsMenuItem::OnScroll(int32_t, float amount)
{
    // A positive amount moves back towards the top, hence the minus sign.
    SetScrollTarget(m_scrollTarget - amount * kScrollStep);
    return true;
}

bool KyPostLevelV2UserStatsMenuItem::OnRPadUp(int32_t user)
{
    // The switch is made for the user who pressed the button, whereas accepting, by button or by
    // tap, is always for the panel's own user.
    return m_callbacks.Toggle(user);
}

bool KyPostLevelV2UserStatsMenuItem::OnAcceptSelection(int32_t)
{
    return m_callbacks.Accept(m_user);
}

bool KyPostLevelV2UserStatsMenuItem::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    if (KyPostLevelStyle::IsTapOnReadyButton(m_readyButton, event))
    {
        m_callbacks.Accept(m_user);
        return true;
    }
    return KyMenuItem::OnGestureTapLeft(user, event);
}

void KyPostLevelV2UserStatsMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    if (m_shownMode != 1 && m_shownMode != 2)
        return;
    // The screen's own display hides the prompt.
    if (KyMovieClipRef prompt = Child(m_card, "statsprompt"); prompt.IsValid())
        prompt.SetVisible(m_shownMode != 2);
    if (m_showXpPrompt != nullptr)
        KyPostLevelStyle::PlacePrompt(*this, *m_showXpPrompt, Child(m_card, "statsprompt"), m_shownMode != 2);
    if (m_nameLabel != nullptr && m_card != nullptr && m_card->GetClip() != nullptr)
        KyPostLevelStyle::PlaceNameLabel(*this, *m_nameLabel, KyMovieClipRef(m_card->GetClip()->GetClip(), m_card->GetClip()),
                                         m_users, m_user);
    if (m_readyButton != nullptr)
    {
        // User and visibility are set again on each tick, so a change of user or of the screen's
        // waiting state shows without a rebuild.
        m_readyButton->SetUserIndex(m_user);
        m_readyButton->SetVisible(m_callbacks.IsWaiting());
        m_readyButton->Refresh();
    }
    if (m_scroll != m_scrollTarget)
    {
        // Each tick covers a fifth of the remaining way, whatever dt is: from 0 towards 32 it
        // reaches 6.4, then 11.52. The snap below 0.1 ends the movement, which would otherwise
        // only creep closer.
        m_scroll += (m_scrollTarget - m_scroll) * 0.2f;
        if (std::fabs(m_scrollTarget - m_scroll) < 0.1f)
            m_scroll = m_scrollTarget;
    }
    if (m_content.IsValid())
    {
        // The copy moves up by the scroll distance while the window it is clipped to belongs to
        // the card and stays put.
        m_content.SetY(-m_scroll);
        m_contentDelegate->Tick(dt);
    }
}

const char* KyPostLevelV2UserStatsMenuItem::GetCompareValue(int32_t row) const
{
    // The pointer leads into the panel's own buffer, which the next build overwrites. The text
    // stays readable while the panel is hidden.
    return row >= 0 && row < 3 ? m_compareText[row] : "";
}

const char* KyPostLevelV2UserStatsMenuItem::GetRowValue(int32_t row) const
{
    // Row 0 is the total. The text lives in the row array, so the pointer is valid only until the
    // widgets are destroyed or rebuilt.
    return row >= 0 && row < m_rowCount && m_rows != nullptr ? m_rows[row].text : "";
}

const KyScreenFontRenderDelegate* KyPostLevelV2UserStatsMenuItem::GetRowValueText(int32_t row) const
{
    return row >= 0 && row < m_rowCount && m_rows != nullptr ? m_rows[row].value : nullptr;
}

void KyPostLevelV2UserStatsMenuItem::DestroyWidgets()
{
    // Each member is cleared once released, so this can run repeatedly: before a build, on hiding,
    // in Destroy and again in the destructor.
    if (m_showXpPrompt != nullptr)
    {
        m_showXpPrompt->Destroy();  // which takes it out of this panel
        if (m_showXpPrompt->GetParent() == this)
            RemoveChild(m_showXpPrompt.Get());
        m_showXpPrompt = nullptr;
    }
    if (m_readyButton != nullptr)
        m_readyButton->Destroy();
    m_readyButton = nullptr;
    if (m_nameLabel != nullptr)
        m_nameLabel->Destroy();
    m_nameLabel = nullptr;
    Detach(m_titleText);
    Detach(m_summaryText);
    // The reference to the copy is emptied along with its delegate, so that Tick does not reach
    // for a deleted one.
    delete m_contentDelegate;
    m_contentDelegate = nullptr;
    m_content = KyMovieClipRef();
    for (int32_t r = 0; r < 3; ++r)
    {
        Detach(m_compareLabels[r]);
        Detach(m_compareValues[r]);
    }
    if (m_rows != nullptr)
    {
        // Texts exist only in rows below m_rowCount, so the rest of the array needs no release.
        for (int32_t r = 0; r < kMaxRows && r < m_rowCount; ++r)
        {
            Detach(m_rows[r].label);
            Detach(m_rows[r].value);
        }
        delete[] m_rows;
        m_rows = nullptr;
    }
    m_rowCount = 0;
}

void KyPostLevelV2UserStatsMenuItem::Destroy()
{
    // The widgets go first, while the base item is still intact to have children removed from it.
    // Without a card, a later build makes only the name label.
    DestroyWidgets();
    m_card = nullptr;
    KyMenuItem::Destroy();
}
