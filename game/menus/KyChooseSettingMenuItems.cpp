/*
 * Builds one user's chooser card from a static description of its boxes and texts, then keeps the
 * card in step with the highlighted box and the user's profile. Navigation, pointer and tap input
 * all end up changing m_selection; Tick calls Refresh, which turns it into clip frames and
 * measures the box areas that later points are tested against. Accepting or backing out only
 * stores a result for the owner to poll. The two concrete choosers supply the mapping between box
 * numbers and setting values, plus what the card's icons show.
 */
#include "game/menus/KyChooseSettingMenuItems.h"

#include <iterator>
#include <string_view>

#include "game/menus/KyGameMenuUtils.h"
#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector3.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyInputDispatcher.h"
#include "engine/input/KyMenuGamePad.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/profile/KyGameUserProfileQueries.h"

// Both records name KyMenuItem as the parent, since KyChooseSettingMenuItem declares no type
// record of its own.
KY_DEFINE_TYPE_RECORD(KyChoosePermadeathMenuItem, KyMenuItem::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyChooseDifficultyCategoryMenuItem, KyMenuItem::GetStaticType())

namespace
{
// Both choosers use this one clip; the label in their Kind picks the part that is shown.
constexpr const char* kChooserCardClip = "ui.playersetup";

// The chooser clips' texts; the coloured lines keep their colour (dim box -1).
// Each box holds its title beside the box's mark and one or two lines under
// it: a title is at most 180 wide (the mark stands left of it), a line 256
// (the box is 276 wide).
constexpr float kTitleWidth = 180.0f;
constexpr float kLineWidth = 256.0f;
constexpr float kTitleScale = 1.05f;
constexpr float kLineScale = 0.58f;

// The rows fill kMaxTexts (8) exactly, and the loops over them stop there, so a ninth row would be
// ignored until that limit grows. The colour column lasts only for rows with dimBox -1;
// ApplyHighlight restyles the others in white or the dimmed colour.
const KyChooseSettingMenuItem::Text kPermadeathTexts[] = {
    {"titletxt", "ksiChoosePermadeathTitle", 270.0f, 0.7f, 0xFFEF85FFu, 0x191919FFu, 0.2f, -1},
    {"subtitletxt", "ksiChoosePermadeathSubtitle", 270.0f, 0.55f, 0xC8D2E0FFu, 0x000000FFu, 0.0f, -1},
    {"box0_title", "ksiChoosePermadeathBox0Title", kTitleWidth, kTitleScale, 0xFFFFFFFFu, 0x000000FFu, 0.0f, 0},
    {"box0_line0", "ksiChoosePermadeathBox0Line0", kLineWidth, kLineScale, 0xFFEF85FFu, 0x000000FFu, 0.0f, -1},
    {"box0_line1", "ksiChoosePermadeathBox0Line1", kLineWidth, kLineScale, 0xED3B32FFu, 0x000000FFu, 0.0f, -1},
    {"box1_title", "ksiChoosePermadeathBox1Title", kTitleWidth, kTitleScale, 0xFFFFFFFFu, 0x000000FFu, 0.0f, 1},
    {"box1_line0", "ksiChoosePermadeathBox1Line0", kLineWidth, kLineScale, 0x8CEEEAFFu, 0x000000FFu, 0.0f, -1},
    {"box1_line1", "ksiChoosePermadeathBox1Line1", kLineWidth, kLineScale, 0xFFFFFFFFu, 0x000000FFu, 0.0f, 1},
};

const KyChooseSettingMenuItem::Text kDifficultyTexts[] = {
    {"titletxt", "ksiChooseDiffLabel", 270.0f, 0.7f, 0xFFEF85FFu, 0x191919FFu, 0.2f, -1},
    {"box0_title", "ksiChooseDiffInsane", kTitleWidth, kTitleScale, 0xFFFFFFFFu, 0x000000FFu, 0.0f, 0},
    {"box0_line0", "ksiChooseDiffInsaneLine0", kLineWidth, kLineScale, 0xFFFFFFFFu, 0x000000FFu, 0.0f, 0},
    {"box1_title", "ksiChooseDiffNormal", kTitleWidth, kTitleScale, 0xFFFFFFFFu, 0x000000FFu, 0.0f, 1},
    {"box1_line0", "ksiChooseDiffNormalLine0", kLineWidth, kLineScale, 0xFFFFFFFFu, 0x000000FFu, 0.0f, 1},
    {"box2_title", "ksiChooseDiffFriendly", kTitleWidth, kTitleScale, 0xFFFFFFFFu, 0x000000FFu, 0.0f, 2},
    {"box2_line0", "ksiChooseDiffFriendlyLine0", kLineWidth, kLineScale, 0x8CEEEAFFu, 0x000000FFu, 0.0f, -1},
    {"box2_line1", "ksiChooseDiffFriendlyLine1", kLineWidth, kLineScale, 0xFFFFFFFFu, 0x000000FFu, 0.0f, 2},
};

// The creation frame is the initial selection plus one, the same rule Refresh uses: box 0 here
// gives frame 1, and box 1 below gives frame 2.
const KyChooseSettingMenuItem::Kind kPermadeathKind = {"insurance", 2, 0, 1, kPermadeathTexts,
                                                       int32_t(std::size(kPermadeathTexts))};
const KyChooseSettingMenuItem::Kind kDifficultyKind = {"difficulty", 3, 1, 2, kDifficultyTexts,
                                                       int32_t(std::size(kDifficultyTexts))};

// Edges count as inside. An area that is not valid holds no point, so a box that could not be
// measured cannot be hit.
bool ChooserContains(const KyBounds2D& area, const Math::KyVector2& point)
{
    return area.m_valid && point.x >= area.m_left && point.x <= area.m_right && point.y >= area.m_top &&
           point.y <= area.m_bottom;
}
}  // namespace

// Keeps a reference to kind, which must outlive the item; the two kinds above are static. Refresh
// must not be called from here, because it uses pure virtual methods that the derived class
// provides only after this constructor ends.
KyChooseSettingMenuItem::KyChooseSettingMenuItem(const Kind& kind, KyGameUserManagerBase* users)
    : m_kind(kind), m_userManager(users), m_selection(kind.initialSelection), m_shownRelic(kDefaultRelic)
{
    SetItemFlag(kItemFocusable, false);
    CreateWidgets();
}

// The texts belong to this item and live until here, even when Destroy has already released the
// card they were drawn on.
KyChooseSettingMenuItem::~KyChooseSettingMenuItem()
{
    for (KyScreenFontRenderDelegate*& text : m_texts)
    {
        if (text != nullptr)
            text->SetTarget(nullptr);
        delete text;
        text = nullptr;
    }
}

// Looks the clip up anew on each call, so no reference outlives the card. Once ReleaseWidgets has
// cleared m_card the result is an invalid reference, which callers must check for.
KyMovieClipRef KyChooseSettingMenuItem::ChooserClip() const
{
    KyMovieClipObject* clip = m_card != nullptr ? m_card->GetClip() : nullptr;
    return clip != nullptr ? clip->GetChildByPath(m_kind.label) : KyMovieClipRef();
}

void KyChooseSettingMenuItem::CreateWidgets()
{
    m_card = new KyMenuItemImage(kChooserCardClip);
    AddChild(m_card, 0);
    if (KyMovieClipObject* clip = m_card->GetClip())
        clip->GotoAndStopLabel(m_kind.label, true);
    KyMovieClipRef chooser = ChooserClip();
    if (chooser.IsValid())
    {
        chooser.GotoFrame(m_kind.creationFrame, true);
        chooser.SetVisible(true);
    }
    for (int32_t i = 0; i < m_kind.textCount && i < kMaxTexts; ++i)
    {
        const Text& row = m_kind.texts[i];
        auto* text = new KyScreenFontRenderDelegate();
        text->SetText(row.key, true);
        text->SetMaxWidth(row.maxWidth);
        // A text too long for its place shrinks whole, not squeezed sideways.
        text->SetFitVerticalShare(1.0f);
        text->SetStyle(0, row.colour, row.scale, KyScreenFontRenderDelegate::kAlignCentre, row.effectColour,
                       row.effectWidth);
        // A text whose clip child is not found is still created and stored, only without a target,
        // so that m_texts[i] keeps matching row i of the kind's table.
        if (KyMovieClipRef target = chooser.IsValid() ? chooser.GetChild(row.child) : KyMovieClipRef(); target.IsValid())
            text->SetTarget(target.GetClip());
        m_texts[i] = text;
    }
    ApplyHighlight();
}

// Restyles the texts tied to a box. With permadeath box 0 selected, box0_title turns white while
// box1_title and box1_line1 are dimmed; rows with dimBox -1 are skipped and keep their table
// colour.
void KyChooseSettingMenuItem::ApplyHighlight()
{
    for (int32_t i = 0; i < m_kind.textCount && i < kMaxTexts; ++i)
    {
        const Text& row = m_kind.texts[i];
        if (row.dimBox < 0 || m_texts[i] == nullptr)
            continue;
        m_texts[i]->SetStyle(0, row.dimBox == m_selection ? 0xFFFFFFFFu : kDimmedColour, row.scale,
                             KyScreenFontRenderDelegate::kAlignCentre, row.effectColour, row.effectWidth);
    }
}

// Compares the characters, not the pointers, so child must not be null. An unknown name gives
// null, and the text returned stays owned by this item.
const KyScreenFontRenderDelegate* KyChooseSettingMenuItem::FindText(const char* child) const
{
    for (int32_t i = 0; i < m_kind.textCount && i < kMaxTexts; ++i)
        if (std::string_view(m_kind.texts[i].child) == child)
            return m_texts[i];
    return nullptr;
}

void KyChooseSettingMenuItem::SetLocalUser(int32_t localUser)
{
    m_localUser = localUser;
    Refresh();
}

// Does no range check, so callers pass a box of this kind. Only the text colours change at once;
// the clip's frame follows with the next Refresh.
void KyChooseSettingMenuItem::Select(int32_t box)
{
    m_selection = box;
    ApplyHighlight();
}

void KyChooseSettingMenuItem::Refresh()
{
    // Level and difficulty restart from the defaults on each refresh, so nothing read for an
    // earlier user lingers when the query leaves a value alone.
    m_shownLevel = kDefaultLevel;
    m_shownRelic = kDefaultRelic;
    int32_t profileDifficulty = kDefaultDifficulty;
    const KyGameUserBase* user = m_userManager != nullptr ? m_userManager->GetLocalUser(m_localUser) : nullptr;
    KyGameUserProfileUtils::GetLevelAndDifficulty(user, m_shownLevel, profileDifficulty);
    m_shownDifficulty = ShownDifficulty(profileDifficulty);
    KyMovieClipRef chooser = ChooserClip();
    // Also the way out after the card is released: a valid chooser implies m_card is set, which
    // the code below relies on.
    if (!chooser.IsValid())
        return;
    // Clip frames count from 1 and boxes from 0. The frame changes before the areas are measured,
    // so the areas match the boxes as now shown.
    chooser.GotoFrame(uint16_t(m_selection + 1), true);
    for (int32_t box = 0; box < kMaxBoxes; ++box)
    {
        m_boxAreas[box] = KyBounds2D();
        if (box >= m_kind.boxes)
            continue;
        // Builds "box0" to "box2". One digit is enough while kMaxBoxes stays below 11.
        char name[8] = {'b', 'o', 'x', char('0' + box), '\0'};
        KyMenuUtils::GetClipWorldBounds(chooser.GetChild(name), m_boxAreas[box]);
    }
    if (KyMovieClipObject* clip = m_card->GetClip())
    {
        // The permadeath icon: frame 1 permadeath, 2 permakeep; hidden when not chosen.
        KyMovieClipRef icon = clip->GetChildByPath("permakeep");
        const int32_t mode = ShownPermadeath();
        icon.SetVisible(mode == 0 || mode == 1);
        if (mode == 0 || mode == 1)
            icon.GotoFrame(uint16_t(mode == 1 ? 1 : 2), true);
        // Difficulty 0 shows frame 1 and difficulty 2 shows frame 3.
        clip->GetChildByPath("diff").GotoFrame(uint16_t(m_shownDifficulty + 1), true);
    }
}

void KyChooseSettingMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    Refresh();
    m_elapsed += dt;
}

// The texts let go of their targets first, because those are children of the card's clip. Clearing
// m_card lets this run again harmlessly and makes a later Refresh stop early.
void KyChooseSettingMenuItem::ReleaseWidgets()
{
    for (KyScreenFontRenderDelegate* text : m_texts)
        if (text != nullptr)
            text->SetTarget(nullptr);
    if (m_card != nullptr)
    {
        m_card->Destroy();
        m_card = nullptr;
    }
}

void KyChooseSettingMenuItem::Destroy()
{
    ReleaseWidgets();
    KyMenuItem::Destroy();
}

// The press counts as handled even while the guard holds. With ticks of 0.016 s, a press after
// three ticks (0.048 s) is swallowed and one after four (0.064 s) is recorded. Nothing sets
// m_result back to kChoosing.
bool KyChooseSettingMenuItem::OnAcceptSelection(int32_t /*user*/)
{
    if (m_elapsed >= kInputGuardSeconds)
    {
        m_result = kAccepted;
        KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundSelect);
    }
    return true;
}

bool KyChooseSettingMenuItem::OnBack(int32_t /*user*/)
{
    if (m_elapsed >= kInputGuardSeconds)
    {
        m_result = kBackedOut;
        KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundBack);
    }
    return true;
}

// Directions other than 0 and 1 are taken without effect, so they do not travel on to another
// handler. The selection is set directly here, which is why ApplyHighlight has to follow.
bool KyChooseSettingMenuItem::OnNavigate(int32_t /*user*/, int32_t direction)
{
    if (direction == 0 || direction == 1)
    {
        m_selection = NextSelection(direction);
        KyMenuUtils::PlayMenuSound(direction == 0 ? KyMenuUtils::kSoundUp : KyMenuUtils::kSoundDown);
    }
    ApplyHighlight();
    return true;
}

// Box areas are in menu space, so the screen point is converted first. The first box that contains
// it wins. The sound plays only when the highlight changes, so a pointer resting on a box stays
// silent.
bool KyChooseSettingMenuItem::TakePoint(float x, float y, bool accept, int32_t user)
{
    const Math::KyVector2 point = KyMenuUtils::ScreenToMenuPoint(Math::KyVector2(x, y));
    for (int32_t box = 0; box < m_kind.boxes; ++box)
    {
        if (!ChooserContains(m_boxAreas[box], point))
            continue;
        if (box != m_selection)
        {
            Select(box);
            KyMenuUtils::PlayMenuSound(KyMenuUtils::kSoundUp);
        }
        // A tap highlights its box before accepting, so the owner reads the tapped box's value.
        // Within the guard time the highlight still moves but nothing is accepted.
        return accept ? OnAcceptSelection(user) : true;
    }
    // A point outside every box is consumed too, and never accepts the current selection.
    return true;
}

bool KyChooseSettingMenuItem::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    return TakePoint(event.m_x, event.m_y, true, user);
}

// Pointing only moves the highlight; accepting takes a tap or the accept input.
bool KyChooseSettingMenuItem::OnPointer(int32_t user, const KyMenuPointerState& pointer)
{
    return TakePoint(pointer.m_x, pointer.m_y, false, user);
}

// --- Permadeath ---

KyChoosePermadeathMenuItem::KyChoosePermadeathMenuItem(KyGameUserManagerBase* users, KyMenuManager* /*menus*/)
    : KyChooseSettingMenuItem(kPermadeathKind, users)
{
}

// Inverse of GetValue: 1 selects box 0 and 0 selects box 1. Another value, such as -1, leaves the
// highlight alone.
void KyChoosePermadeathMenuItem::SetValue(int32_t value)
{
    if (value == 1)
        Select(0);
    else if (value == 0)
        Select(1);
}

// With two boxes, up and down both lead to the other one.
int32_t KyChoosePermadeathMenuItem::NextSelection(int32_t /*direction*/) const { return GetSelection() == 0 ? 1 : 0; }

// --- Difficulty ---

KyChooseDifficultyCategoryMenuItem::KyChooseDifficultyCategoryMenuItem(KyGameUserManagerBase* users,
                                                                       KyMenuManager* /*menus*/)
    : KyChooseSettingMenuItem(kDifficultyKind, users)
{
}

// Boxes run from hardest to easiest, so value 2 selects box 0 and value 0 selects box 2. The range
// check keeps 3 from becoming box -1. Refresh follows at once because the card's difficulty icon
// shows this value.
void KyChooseDifficultyCategoryMenuItem::SetValue(int32_t value)
{
    if (value < 0 || value > 2)
        return;
    Select(2 - value);
    Refresh();
}

int32_t KyChooseDifficultyCategoryMenuItem::NextSelection(int32_t direction) const
{
    // Moving up adds 2 rather than subtracting 1, because -1 % 3 is -1 in C++. Up from box 0 gives
    // (0 + 2) % 3 = 2, and down from box 2 gives 0.
    return direction == 0 ? (GetSelection() + 2) % 3 : (GetSelection() + 1) % 3;
}

void KyChooseDifficultyCategoryMenuItem::Destroy()
{
    // Back to no known mode, for which Refresh hides the permadeath icon.
    m_permadeathMode = -1;
    KyChooseSettingMenuItem::Destroy();
}

// A null user, or a pad that does not cast to KyMenuGamePad, reads as not held.
bool KyGameMenuUtils::IsHoldingMenuRightBumper(KyGameUserBase* user)
{
    auto* pad = user != nullptr ? KyDynamicCast<KyMenuGamePad>(user->FindGamePad("menu")) : nullptr;
    return pad != nullptr && pad->GetAction(KyMenuGamePad::kRightBumper).m_down;
}
