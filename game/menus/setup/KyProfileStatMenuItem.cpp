/*
 * Builds one statistics row from a movie clip and two text labels, and passes later text changes
 * on to those labels. The constructor does all the building through BuildRow, so the setters have
 * labels to write to as soon as the row exists. The clip is a template as well as a picture: its
 * named children tell where the labels go, and its bounds give the row its size. Destroy clears
 * the pointers to the parts, after which the setters do nothing.
 */
#include "game/menus/setup/KyProfileStatMenuItem.h"

#include "engine/core/KyBounds2D.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyColorTransform.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuUtils.h"

KY_DEFINE_TYPE_RECORD(KyProfileStatMenuItem, KyMenuItemListBoxItem::GetStaticType())

namespace KyProfileStatRow
{
constexpr const char* kDefaultRowClip = "ui.categorypostgame";
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int32_t kLabelAlignment = 1;
constexpr int32_t kValueAlignment = 2;
constexpr float kRowClipY = -1.0f;
constexpr float kExtraHeight = 4.0f;

KyMenuItemLabel* MakeLabel(int32_t alignment)
{
    auto* label = new KyMenuItemLabel();
    label->SetAlignment(alignment);
    label->SetColorTransform(KyColorTransform::FromRGBA32(kWhite));
    label->SetRenderOverride(KyProfileStatMenuItem::kOutlineColour, KyProfileStatMenuItem::kOutlineWidth);
    label->SetScale(KyProfileStatMenuItem::kTextScale, KyProfileStatMenuItem::kTextScale);
    return label;
}

void PlaceAt(KyMenuItemLabel* label, const KyMovieClipRef& anchor)
{
    // A row clip without this anchor leaves the label where it was created.
    if (anchor.IsEmpty())
        return;
    float x = 0.0f, y = 0.0f;
    anchor.GetPosition(x, y);
    label->SetPosition(x, y);
}
}  // namespace KyProfileStatRow

KyProfileStatMenuItem::KyProfileStatMenuItem(KyFlashMovieClip* rowClip) { BuildRow(rowClip); }

KyProfileStatMenuItem::~KyProfileStatMenuItem() = default;

void KyProfileStatMenuItem::BuildRow(KyFlashMovieClip* rowClip)
{
    if (rowClip != nullptr)
    {
        KySmartPointer<KyMovieClipObject> copy(KyMovieClipObject::CreateInstanceOf(rowClip));
        m_rowImage = new KyMenuItemImage(copy.Get());
    }
    else
        m_rowImage = new KyMenuItemImage(KyProfileStatRow::kDefaultRowClip);
    m_rowImage->SetPosition(0.0f, KyProfileStatRow::kRowClipY);
    m_rowImage->SetVisible(true);
    AddChild(m_rowImage, 0);
    m_label = KyProfileStatRow::MakeLabel(KyProfileStatRow::kLabelAlignment);
    m_value = KyProfileStatRow::MakeLabel(KyProfileStatRow::kValueAlignment);
    AddChild(m_label, 1);
    AddChild(m_value, 2);
    KyMovieClipObject* clip = m_rowImage->GetClip();
    // Without a clip the labels still exist and take text, but they are not placed and the row
    // gets no size here.
    if (clip == nullptr || clip->GetClip() == nullptr)
        return;
    KyMovieClipRef row(clip->GetClip(), clip);
    row.SetVisible(true);
    KyProfileStatRow::PlaceAt(m_label, row.GetChild("summ0txt"));
    KyProfileStatRow::PlaceAt(m_value, row.GetChild("summ0num"));
    KyBounds2D bounds;
    // Only the height gets the extra units: bounds from 10 to 40 give 30 + 4 = 34, while the width
    // is taken as measured.
    if (KyMenuUtils::GetClipWorldBounds(row, bounds) && bounds.m_valid)
    {
        SetWidth(bounds.m_right - bounds.m_left);
        SetHeight(bounds.m_bottom - bounds.m_top + KyProfileStatRow::kExtraHeight);
    }
}

void KyProfileStatMenuItem::Render(KyRenderer* renderer, KyRenderContext* context)
{
    // Goes straight to KyEntity, past any drawing that the list box item and menu item classes
    // would add.
    KyEntity::Render(renderer, context);
}

void KyProfileStatMenuItem::Destroy()
{
    if (m_rowImage != nullptr)
        m_rowImage->Destroy();
    m_rowImage = nullptr;
    m_label = nullptr;
    m_value = nullptr;
    KyMenuItem::Destroy();
}

void KyProfileStatMenuItem::SetLabel(const char* text)
{
    if (m_label != nullptr)
        m_label->SetText(text != nullptr ? text : "");
}

void KyProfileStatMenuItem::SetLabelMaxWidth(float width)
{
    if (m_label != nullptr)
        m_label->SetMaxWidth(width);
}

void KyProfileStatMenuItem::SetValue(const char* text)
{
    if (m_value != nullptr)
        m_value->SetText(text != nullptr ? text : "");
}
