/*
 * Draws a scrolling list of a user's statistics directly as text, without a menu item for each
 * row. Input moves only m_scrollTarget; Tick brings m_scrollPosition towards it, and Render asks
 * CollectLines which rows that position reaches and where they stand. The scroll limits come from
 * GetMaxScroll, which reads the current box. The profile is looked up again at each Render, so no
 * pointer to it is kept between frames.
 */
#include "game/menus/setup/KyProfileStatsMenuItem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyRenderContext.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/KyProfileStatTable.h"
#include "game/online/KyGameUserManager.h"
#include "game/profile/KyGameUserProfileQueries.h"

KY_DEFINE_TYPE_RECORD(KyProfileStatsMenuItem, KyMenuItem::GetStaticType())

namespace KyProfileStatsLayout
{
constexpr float kLeft = -120.0f;
constexpr float kRight = 130.0f;
// The assert below reads kBoxHeight and not these two edges, so a change of the default height has
// to be made in both places.
constexpr float kTop = -620.0f;
constexpr float kBottom = -280.0f;
constexpr float kMargin = 8.0f;
constexpr float kValueMargin = 14.0f;
constexpr int32_t kAlignLeft = 1;
constexpr int32_t kAlignRight = 0;
constexpr float kSnap = 0.1f;
}  // namespace KyProfileStatsLayout

// Ties the constants to the table: 31 x 16 = 496, less 340, is 156. A changed number of rows stops
// the build here, and the array of 31 lines that CollectLines fills has to change with it.
static_assert(KyProfileStatTable::kEntryCount * KyProfileStatsMenuItem::kRowHeight -
                  KyProfileStatsMenuItem::kBoxHeight ==
              KyProfileStatsMenuItem::kMaxScroll);

KyProfileStatsMenuItem::KyProfileStatsMenuItem(KyGameUserManagerBase* users, KyScreenFontMgr* fonts,
                                               KyLocalizationManager* localization)
    : m_users(users),
      m_fonts(fonts),
      m_localization(localization),
      m_boxLeft(KyProfileStatsLayout::kLeft),
      m_boxTop(KyProfileStatsLayout::kTop),
      m_boxRight(KyProfileStatsLayout::kRight),
      m_boxBottom(KyProfileStatsLayout::kBottom)
{
}

void KyProfileStatsMenuItem::SetBox(float left, float top, float right, float bottom)
{
    m_boxLeft = left;
    m_boxTop = top;
    m_boxRight = right;
    m_boxBottom = bottom;
    // The edges are stored first because GetMaxScroll reads them: a box 200 units tall allows 496
    // - 200 = 296, and one of 600 allows 0, which brings the list back to its top.
    m_scrollTarget = std::clamp(m_scrollTarget, 0.0f, GetMaxScroll());
    m_scrollPosition = std::clamp(m_scrollPosition, 0.0f, GetMaxScroll());
}

float KyProfileStatsMenuItem::GetMaxScroll() const
{
    // The floor of 0 also keeps the upper limit of the clamps from falling below their lower one,
    // for which std::clamp has no defined result.
    return std::max(0.0f, float(KyProfileStatTable::kEntryCount) * kRowHeight - (m_boxBottom - m_boxTop));
}

void KyProfileStatsMenuItem::SetAutoScroll(bool on)
{
    m_autoScroll = on;
    // Each call starts the automatic run over; turning it off leaves the list where it stood.
    m_auto = KyPlayerSetupModifierSummaryMenuItem::AutoScroll();
    if (on)
        m_scrollTarget = m_scrollPosition = 0.0f;
}

void KyProfileStatsMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    if (m_autoScroll)
    {
        m_auto.Step(GetMaxScroll(), dt);
        // The automatic offset runs opposite to the scroll, so it is negated. Writing the target
        // as well discards input received since the last tick.
        m_scrollTarget = m_scrollPosition = -m_auto.offset;
        return;
    }
    // Per frame, not per second.
    if (m_scrollPosition != m_scrollTarget)
    {
        // A step of 16 leaves 12.8 after one tick and 10.24 after two, and snaps on the 23rd, when
        // less than 0.1 is left.
        m_scrollPosition += (m_scrollTarget - m_scrollPosition) * kEasing;
        if (std::fabs(m_scrollTarget - m_scrollPosition) < KyProfileStatsLayout::kSnap)
            m_scrollPosition = m_scrollTarget;
    }
}

bool KyProfileStatsMenuItem::OnNavigate(int32_t, int32_t direction)
{
    // Steps add to the target and not to the eased position, so quick presses add up: two from 0
    // aim at 32 even if the list has barely moved.
    if (direction == 1)
        m_scrollTarget = std::clamp(m_scrollTarget + kRowHeight, 0.0f, GetMaxScroll());
    else if (direction == 0)
        m_scrollTarget = std::clamp(m_scrollTarget - kRowHeight, 0.0f, GetMaxScroll());
    return true;
}

bool KyProfileStatsMenuItem::OnScroll(int32_t, float amount)
{
    // A positive amount moves towards the top, and fractions count: 0.5 is 8 units.
    m_scrollTarget = std::clamp(m_scrollTarget - amount * kRowHeight, 0.0f, GetMaxScroll());
    return true;
}

const KyGameUserProfile* KyProfileStatsMenuItem::FindProfile() const
{
    if (m_users == nullptr || m_userIndex < 0)
        return nullptr;
    const KyGameUserBase* user = nullptr;
    if (m_includeLeavingUsers)
        if (auto* seats = dynamic_cast<KyGameUserManager*>(m_users))
            user = seats->GetGameUser(m_userIndex);
    // The active list is not a fallback: with leaving users included, the seat lookup alone
    // decides.
    if (user == nullptr && !m_includeLeavingUsers)
        user = m_users->GetActiveGameUser(m_userIndex);
    return KyGameUserProfileUtils::HasValidProfile(user) ? user->m_profile : nullptr;
}

void KyProfileStatsMenuItem::GetBox(float& left, float& top, float& right, float& bottom)
{
    const Math::KyVector3& at = GetWorldPosition();
    left = at.x + m_boxLeft;
    right = at.x + m_boxRight;
    top = at.y + m_boxTop;
    bottom = at.y + m_boxBottom;
}

int32_t KyProfileStatsMenuItem::CollectLines(float top, Line (&out)[31]) const
{
    const KyGameUserProfile* profile = FindProfile();
    if (profile == nullptr)
        return -1;
    KyProfileStatTable::Figures figures;
    KyProfileStatTable::ReadFigures(profile, figures);
    // 0.0625 is 1 / 16 and has to follow kRowHeight. At a scroll of 40 the first row is 2, with 8
    // of its units already passed, so its y is top + 8 - 8 = top.
    const int32_t first = int32_t(m_scrollPosition * 0.0625f);
    float y = top + KyProfileStatsLayout::kMargin - (m_scrollPosition - float(first) * kRowHeight);
    int32_t count = 0;
    for (int32_t row = std::max(first, 0); row < KyProfileStatTable::kEntryCount; ++row, y += kRowHeight)
    {
        const KyProfileStatTable::Entry* entry = KyProfileStatTable::GetEntry(row);
        // The loop header still advances y, which is how a separator leaves its gap.
        if (entry->kind == KyProfileStatTable::kSeparator)
            continue;
        Line& line = out[count++];
        line.row = row;
        line.y = y;
        const char* label = m_localization != nullptr ? m_localization->GetString(entry->nameKey) : nullptr;
        line.label = label != nullptr ? label : entry->nameKey;
        KyProfileStatTable::FormatValue(figures, *entry, line.value);
    }
    return count;
}

void KyProfileStatsMenuItem::DrawLine(KyRenderer* renderer, KyRenderContext* context, float x, float y,
                                      uint32_t colour, const char* text, int32_t alignment, float maxWidth) const
{
    // Only the horizontal scale shrinks, so a squeezed label keeps the height of the others.
    const float scaleX = maxWidth > 0.0f ? KyMenuUtils::FitFontSizeToWidth(0, text, kTextScale, maxWidth) : kTextScale;
    if (m_fonts != nullptr)
        m_fonts->DrawFontTextUtf8(renderer, context, x, y, scaleX, kTextScale, 0, colour, text, alignment);
    else
        KyMenuUtils::DrawText(renderer, context, x, y, scaleX, kTextScale, 0, colour, text, alignment);
}

void KyProfileStatsMenuItem::Render(KyRenderer* renderer, KyRenderContext* context)
{
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    GetBox(left, top, right, bottom);
    KyMenuItem::Render(renderer, context);
    if (context == nullptr)
        return;
    // CollectLines also returns rows that are partly or wholly outside the box, so the scissor
    // does the cutting. Both pushes are undone in reverse order, the text effect only if its push
    // succeeded.
    KyMenuUtils::PushWorldRectScissor(context, left, top, right, bottom);
    KyTextEffect outline;
    outline.m_outlineColor = kOutlineColour;
    outline.m_outlineWidth = kOutlineWidth;
    const bool outlined = context->PushTextEffect(outline);
    Line lines[KyProfileStatTable::kEntryCount];
    const int32_t count = CollectLines(top, lines);
    // A count of -1 means no valid profile: the message replaces the rows and the loop below does
    // nothing.
    if (count < 0)
    {
        const char* text = m_localization != nullptr ? m_localization->GetString("ksiStatsInvalidProfile") : nullptr;
        DrawLine(renderer, context, left + KyProfileStatsLayout::kMargin, top + KyProfileStatsLayout::kMargin,
                 kInvalidColour, text != nullptr ? text : "ksiStatsInvalidProfile", KyProfileStatsLayout::kAlignLeft);
    }
    for (int32_t i = 0; i < count; ++i)
    {
        DrawLine(renderer, context, left + KyProfileStatsLayout::kMargin, lines[i].y, kTextColour, lines[i].label,
                 KyProfileStatsLayout::kAlignLeft, m_labelWidth);
        DrawLine(renderer, context, right - KyProfileStatsLayout::kValueMargin, lines[i].y, kTextColour,
                 lines[i].value, KyProfileStatsLayout::kAlignRight);
    }
    if (outlined)
        context->PopTextEffect();
    context->PopScissorState();
}
