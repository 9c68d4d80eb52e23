/*
 * Fills up to sixteen rows with the stat modifiers of a user's loadout and, in list mode, draws
 * them as a clipped list that scrolls by itself. Each Tick gathers the entries, has ShowEntries
 * sort, filter and write them into labels and bar frames, then advances the scroll from the row
 * count that step left behind. In list mode the drawing is done by DrawList, called through the
 * render delegate on "bar0", which reads the same labels, bars and scroll offset. The delegate
 * holds a raw pointer to the item, so it is detached before the item goes away or its container
 * changes. The hidden stats are a snapshot taken by SetUser or RecomputeHiddenStats, not by Tick.
 */
#include "game/menus/setup/KyPlayerSetupModifierSummaryMenuItem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/anim/KyFlashMatrixOps.h"
#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyFlashRenderDelegate.h"
#include "engine/anim/KyMovieClipUtils.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyRenderContext.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/profile/KyGameUserProfileSession_local.h"

KY_DEFINE_TYPE_RECORD(KyPlayerSetupModifierSummaryMenuItem, KyMenuItem::GetStaticType())

namespace
{
constexpr uint32_t kSummaryRussian = 16;
constexpr uint32_t kSummaryLabelStart = 0xD0D0D0FFu;

bool SummaryContains(const std::vector<uint32_t>& list, uint32_t stat)
{
    return std::find(list.begin(), list.end(), stat) != list.end();
}

// Characters of a trailing number: digits, signs, separators, "x" and the
// degree sign (0xC2 0xB0).
size_t SummaryNumberStart(const char* text, size_t length)
{
    // Walks back from the end. The degree sign is two bytes and is taken whole: for "Cone 5°" (8
    // bytes) start goes 8, 6, 5 and stops at the space. A 0xB0 that ends another UTF-8 character
    // stops the walk, so that character is not cut in half. The result equals length when there is
    // no numeric tail, and 0 when the whole text is one.
    size_t start = length;
    while (start > 0)
    {
        const unsigned char c = static_cast<unsigned char>(text[start - 1]);
        if ((c >= '0' && c <= '9') || c == '%' || c == '+' || c == ',' || c == '-' || c == '.' || c == 'x')
            --start;
        else if (c == 0xB0 && start >= 2 && static_cast<unsigned char>(text[start - 2]) == 0xC2)
            start -= 2;
        else
            break;
    }
    return start;
}
// A jump replays the bar's frames: only when the frame changes.
void SetBarFrame(KyMovieClipRef bar, uint16_t frame)
{
    if (bar.IsValid() && bar.GetCurrentFrame() != frame)
        bar.GotoFrame(frame, false);
}

// The height of a clip's content; 0 without any.
float ContentHeight(const KyMovieClipRef& clip)
{
    Math::KyVector2 minimum;
    Math::KyVector2 maximum;
    if (clip.IsEmpty() || !KyMovieClipUtils::GetChildrenBounds(clip.GetClip(), minimum, maximum))
        return 0.0f;
    return maximum.y - minimum.y;
}

void SetLabelText(KyMenuItemLabel* label, const std::string& text)
{
    const char* shown = label->GetText();
    if (shown == nullptr || text != shown)
        label->SetText(text.c_str());
}
}  // namespace

// Everything list mode needs beyond the labels. The scroll state lives here, so a new delegate
// from SetUpList starts again at the top with a fresh wait.
struct KyPlayerSetupModifierSummaryMenuItem::ListRenderDelegate : public KyFlashRenderDelegate
{
    KySmartPointer<KyMovieClipObject> barCopy;
    AutoScroll scroll;
    float rowHeight = 0.0f;
    float windowHeight = 0.0f;
};

// The timer restarts at each change of phase, so both waits last the full kWait. With an overflow
// of 40 pixels one cycle is 2 s at the top, 40 / 16 = 2.5 s of scrolling and 2 s at the bottom.
void KyPlayerSetupModifierSummaryMenuItem::AutoScroll::Step(float overflow, float dt)
{
    if (overflow <= 0.0f)
        return;
    timer += dt;
    if (phase == 0)
    {
        offset = 0.0f;
        if (timer >= kWait)
        {
            phase = 1;
            timer = 0.0f;
        }
    }
    else if (phase == 1)
    {
        offset -= kSpeed * dt;
        // A frame's step can overshoot the end, so the offset is clamped: the last row then rests
        // exactly at the window's bottom edge.
        if (offset <= -overflow)
        {
            offset = -overflow;
            phase = 2;
            timer = 0.0f;
        }
    }
    else if (timer >= kWait)
    {
        phase = 0;
        offset = 0.0f;
        timer = 0.0f;
    }
}

KyPlayerSetupModifierSummaryMenuItem::KyPlayerSetupModifierSummaryMenuItem(const Setup& setup)
    : m_userManager(setup.users), m_lootManager(setup.loot), m_definitions(setup.definitions),
      m_panelClip(setup.panel), m_labelScale(setup.labelScale < 0.0f ? 0.5f : setup.labelScale),
      m_nameWidth(setup.nameWidth > 0.0f ? setup.nameWidth : 358.0f),
      m_listMode(setup.listMode)
{
    SetItemFlag(kItemFocusable, false);
    // Russian names are drawn lower, the numbers are not. The default 0.5 becomes 0.475, which is
    // still above 0.45 and shrinks once more to about 0.451; a scale of 0.47 becomes 0.4465 and
    // stays there.
    float nameScaleY = m_labelScale;
    if (KyLocalizationUtils::GetLanguageId() == kSummaryRussian)
    {
        nameScaleY *= 0.95f;
        if (nameScaleY > 0.45f)
            nameScaleY *= 0.95f;
    }
    for (int32_t row = 0; row < kRows; ++row)
    {
        m_nameLabels[row] = new KyMenuItemLabel();
        m_nameLabels[row]->SetScale(m_labelScale, nameScaleY);
        m_nameLabels[row]->SetMaxWidth(m_nameWidth);
        m_numberLabels[row] = new KyMenuItemLabel();
        m_numberLabels[row]->SetScale(m_labelScale, m_labelScale);
        // Labels start hidden; outside list mode ShowEntries shows those it fills.
        for (KyMenuItemLabel* label : {m_nameLabels[row], m_numberLabels[row]})
        {
            label->SetColorTransform(KyColorTransform::FromRGBA32(kSummaryLabelStart));
            label->SetVisible(false);
            AddChild(label, 0);
        }
    }
    // The container name is still empty here, so this sets the list up in the panel clip itself;
    // SetContainerName repeats it for a named child.
    if (m_listMode)
        SetUpList();
}

// Defined here because deleting the unique_ptr's ListRenderDelegate needs its complete type, which
// the header only declares.
KyPlayerSetupModifierSummaryMenuItem::~KyPlayerSetupModifierSummaryMenuItem() { ReleaseList(); }

void KyPlayerSetupModifierSummaryMenuItem::SetContainerName(const char* name)
{
    m_containerName = name != nullptr ? name : "";
    if (m_listMode)
        SetUpList();
}

// Every bar to its first frame and all but "bar0" hidden (the delegate draws
// them); the row height from "bar0", which the delegate then replaces, with a
// copy of it for row 0; the window from "scrollbounds"; every label hidden.
void KyPlayerSetupModifierSummaryMenuItem::SetUpList()
{
    // The old delegate must let go of its "bar0" before m_containerName's new container gets one
    // of its own.
    ReleaseList();
    m_listDelegate = std::make_unique<ListRenderDelegate>();
    // The callback receives this item as a plain pointer, which DrawList casts back. It stays
    // valid only because ReleaseList clears it in both Destroy and the destructor.
    m_listDelegate->SetRenderCallback(this, &KyPlayerSetupModifierSummaryMenuItem::DrawList);
    for (int32_t row = 0; row < kRows; ++row)
    {
        m_nameLabels[row]->SetVisible(false);
        m_numberLabels[row]->SetVisible(false);
    }
    const KyMovieClipRef container = Container();
    char name[24];
    for (int32_t row = 0; row < kRows; ++row)
    {
        std::snprintf(name, sizeof(name), "bar%d", row);
        KyMovieClipRef bar = container.GetChild(name);
        if (bar.IsEmpty())
            continue;
        bar.GotoFrame(1, false);
        bar.SetVisible(row == 0);
    }
    KyMovieClipRef first = container.GetChild("bar0");
    m_listDelegate->windowHeight = ContentHeight(container.GetChild("scrollbounds"));
    // Without "bar0" the delegate has no target and the row height stays 0, so the overflow is not
    // positive and the list does not scroll.
    if (first.IsEmpty())
        return;
    // Measured and copied after the loop above, so that "bar0" stands at frame 1, and before
    // SetTarget, after which the delegate draws in its place.
    m_listDelegate->rowHeight = ContentHeight(first);
    m_listDelegate->barCopy = KyMovieClipObject::CreateInstanceOf(first.GetClip());
    m_listDelegate->SetTarget(first.GetClip());
}

// May be called repeatedly: Destroy and the destructor both do, and the second call finds no
// delegate. Target and callback are cleared before the delegate is deleted.
void KyPlayerSetupModifierSummaryMenuItem::ReleaseList()
{
    if (m_listDelegate == nullptr)
        return;
    m_listDelegate->SetTarget(nullptr);
    m_listDelegate->SetRenderCallback(nullptr, nullptr);
    m_listDelegate.reset();
}

KyFlashRenderDelegate* KyPlayerSetupModifierSummaryMenuItem::GetListDelegate() const { return m_listDelegate.get(); }

// The pointer belongs to the delegate, so do not keep it across SetContainerName or Destroy.
KyMovieClipObject* KyPlayerSetupModifierSummaryMenuItem::GetListBarCopy() const
{
    return m_listDelegate != nullptr ? m_listDelegate->barCopy.Get() : nullptr;
}

float KyPlayerSetupModifierSummaryMenuItem::GetRowHeight() const
{
    return m_listDelegate != nullptr ? m_listDelegate->rowHeight : 0.0f;
}

float KyPlayerSetupModifierSummaryMenuItem::GetWindowHeight() const
{
    return m_listDelegate != nullptr ? m_listDelegate->windowHeight : 0.0f;
}

const KyPlayerSetupModifierSummaryMenuItem::AutoScroll& KyPlayerSetupModifierSummaryMenuItem::GetAutoScroll() const
{
    // Outside list mode callers get this resting state. In list mode the reference points into the
    // delegate and dies with it.
    static const AutoScroll s_none;
    return m_listDelegate != nullptr ? m_listDelegate->scroll : s_none;
}

void KyPlayerSetupModifierSummaryMenuItem::UpdateAutoScroll(float dt)
{
    if (m_listDelegate == nullptr)
        return;
    ListRenderDelegate& list = *m_listDelegate;
    // Ten rows of 24 pixels in a window of 200 overflow by 40. Up to eight rows fit, the overflow
    // is negative and Step does nothing.
    list.scroll.Step(float(m_rowsInUse) * list.rowHeight - list.windowHeight, dt);
}

KyMovieClipRef KyPlayerSetupModifierSummaryMenuItem::RowBar(const KyMovieClipRef& container, int32_t row) const
{
    // DrawList draws the copy for row 0, so a frame set on "bar0" itself would not show. Callers
    // that change a bar's frame must therefore come through here.
    if (row == 0 && m_listDelegate != nullptr && m_listDelegate->barCopy != nullptr)
    {
        KyMovieClipObject* copy = m_listDelegate->barCopy.Get();
        return KyMovieClipRef(copy->GetClip(), copy);
    }
    char name[24];
    std::snprintf(name, sizeof(name), "bar%d", row);
    return container.GetChild(name);
}

// Drawn in place of "bar0" (its matrix in force): inside the scroll window
// on the screen, each row's bar moved from "bar0" to its own place and by
// the scroll offset, then the row's labels at their anchors, moved alike.
void KyPlayerSetupModifierSummaryMenuItem::DrawList(void* object, KyRenderer* renderer, KyRenderContext* context,
                                                    KyFlashRenderDelegate*)
{
    auto* self = static_cast<KyPlayerSetupModifierSummaryMenuItem*>(object);
    if (self == nullptr || context == nullptr || self->m_listDelegate == nullptr)
        return;
    const ListRenderDelegate& list = *self->m_listDelegate;
    const KyMovieClipRef container = self->Container();
    const KyMovieClipRef first = container.GetChild("bar0");
    KyBounds2D window;
    // Without usable bounds no scissor is pushed and the rows are drawn uncut; cut also decides
    // the matching pop at the end.
    const bool cut = KyMenuUtils::GetClipWorldBounds(container.GetChild("scrollbounds"), window) && window.m_valid;
    if (cut)
        KyMenuUtils::PushWorldRectScissor(context, window.m_left, window.m_top, window.m_right, window.m_bottom);
    float firstX = 0.0f, firstY = 0.0f;
    first.GetPosition(firstX, firstY);
    const Math::KyVector3 self3 = self->GetWorldPosition();
    char name[24];
    for (int32_t row = 0; row < kRows; ++row)
    {
        std::snprintf(name, sizeof(name), "bar%d", row);
        const KyMovieClipRef own = container.GetChild(name);
        if (own.IsEmpty())
            continue;
        KyFlashMatrix shift = KyFlashMatrixOps::Identity();
        float x = 0.0f, y = 0.0f;
        own.GetPosition(x, y);
        // The matrix of "bar0" is already in force, so only the difference is applied. With "bar0"
        // at y 20, this bar at y 44 and an offset of -16, the shift is 44 - 20 - 16 = 8.
        shift.m_translateX = x - firstX;
        shift.m_translateY = y - firstY + list.scroll.offset;
        // Pop belongs to a successful Push only; if Push fails the bar is skipped, but the row's
        // labels are still drawn.
        if (KyFlashMatrixOps::Push(*context, shift, true))
        {
            KyMovieClipObject* copy = list.barCopy.Get();
            if (row == 0 && copy != nullptr)
                copy->DrawClipInPlace(renderer, context);
            else if (row != 0)
                own.GetClip()->Draw(renderer, context);
            KyFlashMatrixOps::Pop(*context);
        }
        // Tested after the bar is drawn: unused rows still show their bar, at the frame HideRow
        // gave it, but get no labels.
        if (row >= self->m_rowsInUse)
            continue;
        const char* anchors[2] = {"summary%d", "summarynum%d"};
        KyMenuItemLabel* labels[2] = {self->m_nameLabels[row], self->m_numberLabels[row]};
        for (int32_t i = 0; i < 2; ++i)
        {
            std::snprintf(name, sizeof(name), anchors[i], row);
            const KyMovieClipRef anchor = container.GetChild(name);
            if (anchor.IsEmpty() || labels[i] == nullptr)
                continue;
            // The offset is added in the container's space, before the conversion, so labels scale
            // with the clip just as the bars do. The item's world position is then taken off
            // because the labels are its children.
            Math::KyVector3 at(anchor.GetX(), anchor.GetY() + list.scroll.offset, 0.0f);
            container.LocalToWorld(at, false);
            labels[i]->SetPosition(at.x - self3.x, at.y - self3.y);
            labels[i]->Render(renderer, context);
        }
    }
    if (cut)
        context->PopScissorState();
}

KyMenuItemLabel* KyPlayerSetupModifierSummaryMenuItem::GetNameLabel(int32_t row) const
{
    return row >= 0 && row < kRows ? m_nameLabels[row] : nullptr;
}

KyMenuItemLabel* KyPlayerSetupModifierSummaryMenuItem::GetNumberLabel(int32_t row) const
{
    return row >= 0 && row < kRows ? m_numberLabels[row] : nullptr;
}

KyMovieClipRef KyPlayerSetupModifierSummaryMenuItem::Container() const
{
    return m_containerName.empty() ? m_panelClip : m_panelClip.GetChild(m_containerName.c_str());
}

// Updates the hidden stats at once; the rows themselves follow at the next Refresh.
void KyPlayerSetupModifierSummaryMenuItem::SetUser(int32_t userIndex)
{
    m_userIndex = userIndex;
    RecomputeHiddenStats();
}

// Refresh does not call this, so it must be called again when the equipment changes. Without a
// profile both lists stay empty and no stat is hidden.
void KyPlayerSetupModifierSummaryMenuItem::RecomputeHiddenStats()
{
    m_alwaysHiddenStats.clear();
    m_negativeHiddenStats.clear();
    KyGameUserProfile* profile = KyGameUserProfileUtils::GetProfile(m_userManager, m_userIndex);
    if (profile == nullptr)
        return;
    const KyEquippedItems& equipped = profile->GetEquippedItems();
    const int32_t gun = equipped.GetGunId();
    KyGameUserProfileUtils::GetGunModifierStats(equipped, profile->GetInventory(), false, gun, m_alwaysHiddenStats);
    KyGameUserProfileUtils::GetLoadoutModifiedStats(equipped, profile->GetInventory(), 0, gun, m_negativeHiddenStats);
}

void KyPlayerSetupModifierSummaryMenuItem::SplitDescription(const char* text, std::string& name, std::string& number)
{
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    const size_t start = SummaryNumberStart(text != nullptr ? text : "", length);
    // "Damage +10%" has length 11 and start 7, so it is split. At start 11 there would be no
    // number, and at 0 no name; both cases keep the text whole.
    if (start == length || start == 0)
    {
        name.assign(text != nullptr ? text : "", length);
        number.clear();
        return;
    }
    name.assign(text, start);
    number.assign(text + start, length - start);
}

uint16_t KyPlayerSetupModifierSummaryMenuItem::BarFrame(float value, float best)
{
    float share = best != 0.0f ? value / best : 1.0f;
    share = share < 0.0f ? 0.0f : (share > 1.0f ? 1.0f : share);
    return uint16_t((1.0f - share) * 98.0f + 1.0f);
}

// Whether an entry improves its stat: above 0, or below 0 for a stat where
// less is better. Stats without a float or integer definition do not.
bool KyPlayerSetupModifierSummaryMenuItem::Improves(const KyStatModifier& entry) const
{
    const KyStatModifierMetadata* definition =
        m_definitions != nullptr ? m_definitions->FindStatModifierMetadata(entry.stat) : nullptr;
    if (definition == nullptr || (definition->paramType != kStatParamFloat && definition->paramType != kStatParamInt))
        return false;
    // The definition's type decides how the entry's value must be read; the entry is not asked for
    // it.
    const float value = definition->paramType == kStatParamFloat ? entry.GetFloat() : float(entry.GetInt());
    return definition->negative ? value < 0.0f : value > 0.0f;
}

uint16_t KyPlayerSetupModifierSummaryMenuItem::BarFrameOf(const KyStatModifier& entry) const
{
    const KyStatModifierMetadata* definition =
        m_definitions != nullptr ? m_definitions->FindStatModifierMetadata(entry.stat) : nullptr;
    // An unknown stat gets the frame of an unused row rather than a bar at some value.
    if (definition == nullptr)
        return kBarNone;
    const float value = definition->paramType == kStatParamInt ? float(entry.GetInt()) : entry.GetFloat();
    const bool improvement = definition->negative ? value < 0.0f : value > 0.0f;
    // The best is looked up for the side the value lies on, so a penalty is measured against the
    // largest penalty, not the largest bonus. Without a loot manager best is 0, for which BarFrame
    // returns the full bar.
    const float best = m_lootManager != nullptr
                           ? m_lootManager->GetMaxModifierTotal(entry.stat, improvement, definition->displayMaxCumulative)
                           : 0.0f;
    return BarFrame(value, best);
}

// Frame 100 lies just past the 99 that BarFrame gives for a share of nothing, so an unused row
// differs from a row whose value is 0.
void KyPlayerSetupModifierSummaryMenuItem::HideRow(int32_t row)
{
    m_nameLabels[row]->SetVisible(false);
    m_numberLabels[row]->SetVisible(false);
    SetBarFrame(RowBar(Container(), row), kBarNone);
}

void KyPlayerSetupModifierSummaryMenuItem::Refresh()
{
    // Cleared before the checks, so when a condition fails ShowEntries gets an empty list and
    // hides every row. The vector is a member so that its storage is reused each frame.
    m_gathered.clear();
    if (m_panelClip.IsValid() && m_definitions != nullptr && m_source == 0)
        KyGameUserProfileUtils::MergeLoadoutStatModifiers(m_userManager, m_userIndex, m_lootManager, nullptr, false,
                                                          false, false, 0, false, m_gathered);
    ShowEntries(m_gathered);
}

void KyPlayerSetupModifierSummaryMenuItem::ShowEntries(const std::vector<KyStatModifier>& entries)
{
    m_rowsInUse = 0;
    KyMovieClipRef container = Container();
    if (!m_panelClip.IsValid() || m_definitions == nullptr || entries.empty())
    {
        for (int32_t row = 0; row < kRows; ++row)
            HideRow(row);
        return;
    }
    // Improving entries first, each group in its gathered order.
    std::vector<KyStatModifier> sorted(entries);
    // Works on a copy, which leaves the caller's list in its own order. The partition is stable,
    // so rows do not swap places from frame to frame while the entries stay the same.
    std::stable_partition(sorted.begin(), sorted.end(), [this](const KyStatModifier& e) { return Improves(e); });
    const Math::KyVector3 self = GetWorldPosition();
    int32_t row = 0;
    std::string name;
    std::string number;
    for (const KyStatModifier& entry : sorted)
    {
        if (row >= m_rowLimit)
            break;
        // This test decides hiding and colour, while Improves decides the order. A skipped stat
        // does not advance row, so the next entry moves up and no gap appears.
        const bool beneficial = KyInventoryUtils::IsAdvantageModifier(entry);
        if (SummaryContains(m_alwaysHiddenStats, entry.stat) ||
            (!beneficial && SummaryContains(m_negativeHiddenStats, entry.stat)))
            continue;
        char nameName[24], numberName[24];
        std::snprintf(nameName, sizeof(nameName), "summary%d", row);
        std::snprintf(numberName, sizeof(numberName), "summarynum%d", row);
        KyMovieClipRef nameAnchor = container.GetChild(nameName);
        KyMovieClipRef numberAnchor = container.GetChild(numberName);
        // A row without both anchors is hidden but still used up, which keeps row in step with the
        // numbers in the clip names.
        if (!nameAnchor.IsValid() || !numberAnchor.IsValid())
        {
            HideRow(row++);
            continue;
        }
        SplitDescription(KyInventoryUtils::FormatModifierDescription(entry).CStr(), name, number);
        KyMenuItemLabel* nameLabel = m_nameLabels[row];
        KyMenuItemLabel* numberLabel = m_numberLabels[row];
        // The rows are rebuilt every frame; a label measures its text only when it changes.
        SetLabelText(nameLabel, name);
        SetLabelText(numberLabel, number);
        const uint32_t colour = beneficial ? kBeneficialColour : kHarmfulColour;
        for (KyMenuItemLabel* label : {nameLabel, numberLabel})
        {
            label->SetColorTransform(KyColorTransform::FromRGBA32(colour));
            label->SetRenderOverride(0xFF, 0.4f);
        }
        SetBarFrame(RowBar(container, row), BarFrameOf(entry));
        Math::KyVector3 at;
        nameAnchor.GetWorldPosition(at);
        nameLabel->SetPosition(at.x - self.x, at.y - self.y);
        numberAnchor.GetWorldPosition(at);
        numberLabel->SetPosition(at.x - self.x, at.y - self.y);
        // In list mode the delegate draws them.
        nameLabel->SetVisible(!m_listMode);
        numberLabel->SetVisible(!m_listMode);
        ++row;
        // One past the last filled row, not a count of visible ones: with rows 0 and 2 filled and
        // row 1 lacking anchors it is 3.
        m_rowsInUse = row;
    }
    // Clears what an earlier, longer list left in the remaining rows, including those beyond the
    // row limit.
    for (int32_t rest = row; rest < kRows; ++rest)
        HideRow(rest);
}

void KyPlayerSetupModifierSummaryMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    // Must come before UpdateAutoScroll, which computes the overflow from the row count set here.
    Refresh();
    UpdateAutoScroll(dt);
}

void KyPlayerSetupModifierSummaryMenuItem::Destroy()
{
    // The delegate is detached while the panel clip is still held. Afterwards the label pointers
    // are null, and HideRow, ShowEntries and SetUpList use them unchecked, so neither Tick nor
    // SetContainerName may follow.
    ReleaseList();
    for (int32_t row = 0; row < kRows; ++row)
        m_nameLabels[row] = m_numberLabels[row] = nullptr;
    m_panelClip = KyMovieClipRef();
    KyMenuItem::Destroy();
}
