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

KY_DEFINE_TYPE_RECORD(KyChoosePermadeathMenuItem, KyMenuItem::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyChooseDifficultyCategoryMenuItem, KyMenuItem::GetStaticType())

namespace
{
constexpr const char* kChooserCardClip = "ui.playersetup";

// The chooser clips' texts; the coloured lines keep their colour (dim box -1).
const KyChooseSettingMenuItem::Text kPermadeathTexts[] = {
    {"titletxt", "ksiChoosePermadeathTitle", 235.0f, 0.7f, 0xFFEF85FFu, 1.25f, 0x191919FFu, 0.2f, -1},
    {"subtitletxt", "ksiChoosePermadeathSubtitle", 235.0f, 0.7f, 0x191919FFu, 0.75f, 0x000000FFu, 0.0f, -1},
    {"box0_title", "ksiChoosePermadeathBox0Title", 200.0f, 0.65f, 0xFFFFFFFFu, 1.5473f, 0x000000FFu, 0.0f, 0},
    {"box0_line0", "ksiChoosePermadeathBox0Line0", 220.0f, 0.7f, 0xFFEF85FFu, 0.5497f, 0x000000FFu, 0.0f, -1},
    {"box0_line1", "ksiChoosePermadeathBox0Line1", 225.0f, 0.7f, 0xED3B32FFu, 0.8551f, 0x000000FFu, 0.0f, -1},
    {"box1_title", "ksiChoosePermadeathBox1Title", 200.0f, 0.65f, 0xFFFFFFFFu, 1.5473f, 0x000000FFu, 0.0f, 1},
    {"box1_line0", "ksiChoosePermadeathBox1Line0", 220.0f, 0.7f, 0x8CEEEAFFu, 0.5497f, 0x000000FFu, 0.0f, -1},
    {"box1_line1", "ksiChoosePermadeathBox1Line1", 225.0f, 0.7f, 0xFFFFFFFFu, 0.8551f, 0x000000FFu, 0.0f, 1},
};

const KyChooseSettingMenuItem::Text kDifficultyTexts[] = {
    {"titletxt", "ksiChooseDiffLabel", 235.0f, 0.7f, 0xFFEF85FFu, 1.4f, 0x191919FFu, 0.2f, -1},
    {"box0_title", "ksiChooseDiffInsane", 200.0f, 0.7f, 0xFFFFFFFFu, 1.5473f, 0x000000FFu, 0.0f, 0},
    {"box0_line0", "ksiChooseDiffInsaneLine0", 0.0f, 0.7f, 0xFFFFFFFFu, 0.8551f, 0x000000FFu, 0.0f, 0},
    {"box1_title", "ksiChooseDiffNormal", 200.0f, 0.7f, 0xFFFFFFFFu, 1.5473f, 0x000000FFu, 0.0f, 1},
    {"box1_line0", "ksiChooseDiffNormalLine0", 0.0f, 0.7f, 0xFFFFFFFFu, 0.8551f, 0x000000FFu, 0.0f, 1},
    {"box2_title", "ksiChooseDiffFriendly", 200.0f, 0.7f, 0xFFFFFFFFu, 1.5473f, 0x000000FFu, 0.0f, 2},
    {"box2_line0", "ksiChooseDiffFriendlyLine0", 200.0f, 0.7f, 0x8CEEEAFFu, 0.6108f, 0x000000FFu, 0.0f, -1},
    {"box2_line1", "ksiChooseDiffFriendlyLine1", 0.0f, 0.7f, 0xFFFFFFFFu, 0.8551f, 0x000000FFu, 0.0f, 2},
};

const KyChooseSettingMenuItem::Kind kPermadeathKind = {"insurance", 2, 0, 1, kPermadeathTexts,
                                                       int32_t(std::size(kPermadeathTexts))};
const KyChooseSettingMenuItem::Kind kDifficultyKind = {"difficulty", 3, 1, 2, kDifficultyTexts,
                                                       int32_t(std::size(kDifficultyTexts))};

bool ChooserContains(const KyBounds2D& area, const Math::KyVector2& point)
{
    return area.m_valid && point.x >= area.m_left && point.x <= area.m_right && point.y >= area.m_top &&
           point.y <= area.m_bottom;
}
}  // namespace

KyChooseSettingMenuItem::KyChooseSettingMenuItem(const Kind& kind, KyGameUserManagerBase* users)
    : m_kind(kind), m_userManager(users), m_selection(kind.initialSelection), m_shownRelic(kDefaultRelic)
{
    SetItemFlag(kItemFocusable, false);
    CreateWidgets();
}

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
        if (row.maxWidth > 0.0f)
            text->SetMaxWidth(row.maxWidth);
        text->SetStyle(0, row.colour, row.styleScale, KyScreenFontRenderDelegate::kAlignCentre, row.effectColour,
                       row.effectWidth);
        text->SetUniformScale(row.scale);
        if (KyMovieClipRef target = chooser.IsValid() ? chooser.GetChild(row.child) : KyMovieClipRef(); target.IsValid())
            text->SetTarget(target.GetClip());
        m_texts[i] = text;
    }
    ApplyHighlight();
}

void KyChooseSettingMenuItem::ApplyHighlight()
{
    for (int32_t i = 0; i < m_kind.textCount && i < kMaxTexts; ++i)
    {
        const Text& row = m_kind.texts[i];
        if (row.dimBox < 0 || m_texts[i] == nullptr)
            continue;
        m_texts[i]->SetStyle(0, row.dimBox == m_selection ? 0xFFFFFFFFu : kDimmedColour, row.styleScale,
                             KyScreenFontRenderDelegate::kAlignCentre, row.effectColour, row.effectWidth);
    }
}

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

void KyChooseSettingMenuItem::Select(int32_t box)
{
    m_selection = box;
    ApplyHighlight();
}

void KyChooseSettingMenuItem::Refresh()
{
    m_shownLevel = kDefaultLevel;
    m_shownRelic = kDefaultRelic;
    int32_t profileDifficulty = kDefaultDifficulty;
    const KyGameUserBase* user = m_userManager != nullptr ? m_userManager->GetLocalUser(m_localUser) : nullptr;
    KyGameUserProfileUtils::GetLevelAndDifficulty(user, m_shownLevel, profileDifficulty);
    m_shownDifficulty = ShownDifficulty(profileDifficulty);
    KyMovieClipRef chooser = ChooserClip();
    if (!chooser.IsValid())
        return;
    chooser.GotoFrame(uint16_t(m_selection + 1), true);
    for (int32_t box = 0; box < kMaxBoxes; ++box)
    {
        m_boxAreas[box] = KyBounds2D();
        if (box >= m_kind.boxes)
            continue;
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
        clip->GetChildByPath("diff").GotoFrame(uint16_t(m_shownDifficulty + 1), true);
    }
}

void KyChooseSettingMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    Refresh();
    m_elapsed += dt;
}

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
        return accept ? OnAcceptSelection(user) : true;
    }
    return true;
}

bool KyChooseSettingMenuItem::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    return TakePoint(event.m_x, event.m_y, true, user);
}

bool KyChooseSettingMenuItem::OnPointer(int32_t user, const KyMenuPointerState& pointer)
{
    return TakePoint(pointer.m_x, pointer.m_y, false, user);
}

// --- Permadeath ---

KyChoosePermadeathMenuItem::KyChoosePermadeathMenuItem(KyGameUserManagerBase* users, KyMenuManager* /*menus*/)
    : KyChooseSettingMenuItem(kPermadeathKind, users)
{
}

void KyChoosePermadeathMenuItem::SetValue(int32_t value)
{
    if (value == 1)
        Select(0);
    else if (value == 0)
        Select(1);
}

int32_t KyChoosePermadeathMenuItem::NextSelection(int32_t /*direction*/) const { return GetSelection() == 0 ? 1 : 0; }

// --- Difficulty ---

KyChooseDifficultyCategoryMenuItem::KyChooseDifficultyCategoryMenuItem(KyGameUserManagerBase* users,
                                                                       KyMenuManager* /*menus*/)
    : KyChooseSettingMenuItem(kDifficultyKind, users)
{
}

void KyChooseDifficultyCategoryMenuItem::SetValue(int32_t value)
{
    if (value < 0 || value > 2)
        return;
    Select(2 - value);
    Refresh();
}

int32_t KyChooseDifficultyCategoryMenuItem::NextSelection(int32_t direction) const
{
    return direction == 0 ? (GetSelection() + 2) % 3 : (GetSelection() + 1) % 3;
}

void KyChooseDifficultyCategoryMenuItem::Destroy()
{
    m_permadeathMode = -1;
    KyChooseSettingMenuItem::Destroy();
}

bool KyGameMenuUtils::IsHoldingMenuRightBumper(KyGameUserBase* user)
{
    auto* pad = user != nullptr ? KyDynamicCast<KyMenuGamePad>(user->FindGamePad("menu")) : nullptr;
    return pad != nullptr && pad->GetAction(KyMenuGamePad::kRightBumper).m_down;
}
