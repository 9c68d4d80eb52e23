#include "game/menus/setup/KyPlayerSetupModifierSummaryMenuItem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyColorTransform.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "game/profile/KyGameUserProfileSession_local.h"

KY_DEFINE_TYPE_RECORD(KyPlayerSetupModifierSummaryMenuItem, KyMenuItem::GetStaticType())

namespace
{
constexpr float kSummaryNameWidth = 358.0f;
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

void SetLabelText(KyMenuItemLabel* label, const std::string& text)
{
    const char* shown = label->GetText();
    if (shown == nullptr || text != shown)
        label->SetText(text.c_str());
}
}  // namespace

KyPlayerSetupModifierSummaryMenuItem::KyPlayerSetupModifierSummaryMenuItem(const Setup& setup)
    : m_userManager(setup.users), m_lootManager(setup.loot), m_definitions(setup.definitions),
      m_panelClip(setup.panel), m_labelScale(setup.labelScale < 0.0f ? 0.5f : setup.labelScale)
{
    SetItemFlag(kItemFocusable, false);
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
        m_nameLabels[row]->SetMaxWidth(kSummaryNameWidth);
        m_numberLabels[row] = new KyMenuItemLabel();
        m_numberLabels[row]->SetScale(m_labelScale, m_labelScale);
        for (KyMenuItemLabel* label : {m_nameLabels[row], m_numberLabels[row]})
        {
            label->SetColorTransform(KyColorTransform::FromRGBA32(kSummaryLabelStart));
            label->SetVisible(false);
            AddChild(label, 0);
        }
    }
}

KyPlayerSetupModifierSummaryMenuItem::~KyPlayerSetupModifierSummaryMenuItem() = default;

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

void KyPlayerSetupModifierSummaryMenuItem::SetUser(int32_t userIndex)
{
    m_userIndex = userIndex;
    RecomputeHiddenStats();
}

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
    const float value = definition->paramType == kStatParamFloat ? entry.GetFloat() : float(entry.GetInt());
    return definition->negative ? value < 0.0f : value > 0.0f;
}

uint16_t KyPlayerSetupModifierSummaryMenuItem::BarFrameOf(const KyStatModifier& entry) const
{
    const KyStatModifierMetadata* definition =
        m_definitions != nullptr ? m_definitions->FindStatModifierMetadata(entry.stat) : nullptr;
    if (definition == nullptr)
        return kBarNone;
    const float value = definition->paramType == kStatParamInt ? float(entry.GetInt()) : entry.GetFloat();
    const bool improvement = definition->negative ? value < 0.0f : value > 0.0f;
    const float best = m_lootManager != nullptr
                           ? m_lootManager->GetMaxModifierTotal(entry.stat, improvement, definition->displayMaxCumulative)
                           : 0.0f;
    return BarFrame(value, best);
}

void KyPlayerSetupModifierSummaryMenuItem::HideRow(int32_t row)
{
    m_nameLabels[row]->SetVisible(false);
    m_numberLabels[row]->SetVisible(false);
    char name[24];
    std::snprintf(name, sizeof(name), "bar%d", row);
    SetBarFrame(Container().GetChild(name), kBarNone);
}

void KyPlayerSetupModifierSummaryMenuItem::Refresh()
{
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
    std::stable_partition(sorted.begin(), sorted.end(), [this](const KyStatModifier& e) { return Improves(e); });
    const Math::KyVector3 self = GetWorldPosition();
    int32_t row = 0;
    std::string name;
    std::string number;
    for (const KyStatModifier& entry : sorted)
    {
        if (row >= kRows)
            break;
        const bool beneficial = KyInventoryUtils::IsAdvantageModifier(entry);
        if (SummaryContains(m_alwaysHiddenStats, entry.stat) ||
            (!beneficial && SummaryContains(m_negativeHiddenStats, entry.stat)))
            continue;
        char barName[24], nameName[24], numberName[24];
        std::snprintf(barName, sizeof(barName), "bar%d", row);
        std::snprintf(nameName, sizeof(nameName), "summary%d", row);
        std::snprintf(numberName, sizeof(numberName), "summarynum%d", row);
        KyMovieClipRef nameAnchor = container.GetChild(nameName);
        KyMovieClipRef numberAnchor = container.GetChild(numberName);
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
        SetBarFrame(container.GetChild(barName), BarFrameOf(entry));
        Math::KyVector3 at;
        nameAnchor.GetWorldPosition(at);
        nameLabel->SetPosition(at.x - self.x, at.y - self.y);
        numberAnchor.GetWorldPosition(at);
        numberLabel->SetPosition(at.x - self.x, at.y - self.y);
        nameLabel->SetVisible(true);
        numberLabel->SetVisible(true);
        ++row;
        m_rowsInUse = row;
    }
    for (int32_t rest = row; rest < kRows; ++rest)
        HideRow(rest);
}

void KyPlayerSetupModifierSummaryMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    Refresh();
}

void KyPlayerSetupModifierSummaryMenuItem::Destroy()
{
    for (int32_t row = 0; row < kRows; ++row)
        m_nameLabels[row] = m_numberLabels[row] = nullptr;
    m_panelClip = KyMovieClipRef();
    KyMenuItem::Destroy();
}
