/*
 * Fills a list row with an icon, a name and one or two figures, placed by the named children of a
 * row clip. CreateWidgets builds the parts once, with the labels hidden; each SetStat then
 * rewrites those same parts, so a row can be reused for another stat. The layout depends on
 * whether there is an icon and a second figure, so positions are worked out again on each call.
 * The parts are created and cleared together, so SetStat need only check the row image before it
 * uses the labels.
 */
#include "game/menus/setup/KyStatDetailMenuItem.h"

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/render/KyScreenFont.h"
#include "engine/render/KyScreenFontMgr.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuUtils.h"

KY_DEFINE_TYPE_RECORD(KyStatDetailMenuItem, KyMenuItemListBoxItem::GetStaticType())

namespace KyStatDetailRow
{
// Font alignments: the name starts at its place, the figures end at theirs.
constexpr int32_t kAlignStart = 1;
constexpr int32_t kAlignEnd = 0;
constexpr uint16_t kIconPlaceFrame = 11;
constexpr const char* kDefaultIcon = "jumpheight";
constexpr const char* kLootMarkers[] = {"selected", "equipped", "fav", "newloot", "trash", "sell"};

KyMenuItemLabel* MakeLabel(KyMenuItem* owner, int32_t depth, int32_t alignment, uint32_t colour)
{
    auto* label = new KyMenuItemLabel();
    label->SetAlignment(alignment);
    label->SetVisible(false);
    label->SetScale(KyStatDetailMenuItem::kTextScale, KyStatDetailMenuItem::kTextScale);
    label->SetColorTransform(KyColorTransform::FromRGBA32(colour));
    // The label becomes a child of the owner and stays hidden until SetStat shows it.
    owner->AddChild(label, depth);
    return label;
}

float Width(const char* text)
{
    // Measures at the labels' own scale, so the result can be used to move them. When the text
    // cannot be measured the result is 0, and the value is then not moved aside.
    KyScreenFontMgr* fonts = KyScreenFontMgr::PeekInstance();
    KyScreenFontBounds bounds;
    if (fonts == nullptr ||
        !fonts->GetTextWidth(0, text, KyStatDetailMenuItem::kTextScale, KyStatDetailMenuItem::kTextScale, false,
                             bounds))
        return 0.0f;
    return bounds.m_width;
}
}  // namespace KyStatDetailRow

KyStatDetailMenuItem::KyStatDetailMenuItem()
{
    SetWidth(0.0f);
    // The default has to come first, because CreateWidgets replaces it with the row clip's height
    // when that can be measured.
    SetHeight(kDefaultHeight);
    CreateWidgets();
}

KyStatDetailMenuItem::~KyStatDetailMenuItem() = default;

void KyStatDetailMenuItem::CreateWidgets()
{
    m_rowImage = new KyMenuItemImage(kRowClip);
    KyMovieClipObject* object = m_rowImage->GetClip();
    if (object != nullptr && object->GetClip() != nullptr)
    {
        KyMovieClipRef row(object->GetClip(), object);
        KyBounds2D bounds;
        if (KyMenuUtils::GetClipWorldBounds(row, bounds) && bounds.m_valid)
            SetHeight(bounds.m_bottom - bounds.m_top);
        if (KyMovieClipRef icon = row.GetChild("summ0"); icon.IsValid())
        {
            // The frame is set before the children are looked up, because each frame of a movie
            // clip can hold different ones.
            icon.GotoFrame(KyStatDetailRow::kIconPlaceFrame, true);
            for (const char* marker : KyStatDetailRow::kLootMarkers)
                if (KyMovieClipRef child = icon.GetChild(marker); child.IsValid())
                    child.SetVisible(false);
            if (KyMovieClipRef glyph = icon.GetChild("icon"); glyph.IsValid())
                glyph.GotoLabel(KyStatDetailRow::kDefaultIcon, true);
        }
    }
    m_rowImage->SetVisible(true);
    AddChild(m_rowImage, 0);
    m_nameLabel = KyStatDetailRow::MakeLabel(this, 1, KyStatDetailRow::kAlignStart, kTextColour);
    m_valueLabel = KyStatDetailRow::MakeLabel(this, 2, KyStatDetailRow::kAlignEnd, kTextColour);
    m_secondLabel = KyStatDetailRow::MakeLabel(this, 3, KyStatDetailRow::kAlignEnd, kSecondColour);
}

void KyStatDetailMenuItem::SetStat(const char* iconLabel, const char* name, const char* value, const char* second)
{
    KyMovieClipObject* object = m_rowImage != nullptr ? m_rowImage->GetClip() : nullptr;
    // Without a clip there are no places to read, so the row keeps what it showed before.
    if (object == nullptr || object->GetClip() == nullptr)
        return;
    const KyMovieClipRef row(object->GetClip(), object);
    const bool hasIcon = iconLabel != nullptr && iconLabel[0] != '\0';
    KyMovieClipRef iconPlace = row.GetChild("summ0");
    KyMovieClipRef icon = iconPlace.IsValid() ? iconPlace.GetChild("icon") : KyMovieClipRef();
    if (iconPlace.IsValid())
    {
        if (hasIcon && icon.IsValid())
            icon.GotoLabel(iconLabel, true);
        iconPlace.SetVisible(hasIcon);
    }
    const auto placeOf = [](const KyMovieClipRef& clip, float& x, float& y) {
        // The caller reuses x and y, so they are cleared first: a missing clip gives (0, 0) and
        // not the place of the part before it.
        x = y = 0.0f;
        if (clip.IsValid())
            clip.GetPosition(x, y);
    };
    float x = 0.0f, y = 0.0f;
    if (hasIcon)
    {
        placeOf(row.GetChild("summ0txt"), x, y);
        m_nameLabel->SetMaxWidth(kNameWidth);
    }
    else
    {
        // Without an icon the name moves into the icon's place and may be wider. The glyph's
        // position is relative to its parent clip, so the two are added: a place at (10, 5) and a
        // glyph at (4, 3) put the name at (14, 8).
        placeOf(iconPlace, x, y);
        float ix = 0.0f, iy = 0.0f;
        if (icon.IsValid())
            icon.GetPosition(ix, iy);
        x += ix;
        y += iy;
        m_nameLabel->SetMaxWidth(kNameWidthWithoutIcon);
    }
    m_nameLabel->SetPosition(x, y);
    m_nameLabel->SetText(name);
    m_nameLabel->SetVisible(true);

    placeOf(row.GetChild("summ0num"), x, y);
    const bool hasSecond = second != nullptr && second[0] != '\0';
    m_secondLabel->SetPosition(x, y);
    m_secondLabel->SetText(second);
    m_secondLabel->SetVisible(hasSecond);
    // Both figures are aligned by their ends, so the value moves left by the width of the second:
    // with the place at 200 and a second figure 30 wide, the value ends at 170.
    if (hasSecond)
        x -= KyStatDetailRow::Width(second);
    m_valueLabel->SetPosition(x, y);
    m_valueLabel->SetText(value);
    m_valueLabel->SetVisible(true);
}

void KyStatDetailMenuItem::Render(KyRenderer* renderer, KyRenderContext* context)
{
    KyEntity::Render(renderer, context);
}

void KyStatDetailMenuItem::DestroyWidgets()
{
    if (m_rowImage != nullptr)
        m_rowImage->Destroy();
    for (KyMenuItemLabel* label : {m_nameLabel, m_valueLabel, m_secondLabel})
        if (label != nullptr)
            label->Destroy();
    // Cleared so that a second call finds nothing to destroy and a later SetStat returns at its
    // first check.
    m_rowImage = nullptr;
    m_nameLabel = m_valueLabel = m_secondLabel = nullptr;
}

void KyStatDetailMenuItem::Destroy()
{
    DestroyWidgets();
    KyMenuItem::Destroy();
}
