/*
 * Drives one equipment slot by pushing its stored state onto named movie clips in each tick. Bind
 * stores the base clip and the names, counts the attribute clips and runs one Tick at once; later
 * ticks look the clips up by name again, so no child ref is kept between frames. The preview,
 * badges and prompt are menu items made in the constructor, which Tick moves to their marker
 * clips. Texts take another path: Render lets the base class draw first and then writes them at
 * anchors inside the box. After Reset the lookups give invalid refs until the next Bind.
 */
#include "game/menus/setup/KyPlayerSetupEquipmentMenuItem.h"

#include <cmath>
#include <cstdio>

#include "engine/core/KyFlashMatrix.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/input/KyInputActionNames.h"
#include "engine/render/KyRenderContext.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/KyPostLevelDigits.h"
#include "game/pickups/KyPlayerSetupEquipmentPreviewMenuItem.h"

KY_DEFINE_TYPE_RECORD(KyPlayerSetupEquipmentMenuItem, KyMenuItem::GetStaticType())

namespace
{
constexpr float kTextScale = 0.5f;
constexpr int32_t kTextFont = 0;
constexpr int32_t kTextAlignment = 1;
constexpr float kTextEffectWidth = 0.25f;
constexpr uint32_t kTitleColour = 0xFFFFFFFFu;
constexpr uint32_t kSubtitleColour = 0xFFFFFFA6u;
constexpr uint32_t kTitleEffectColour = 0x202020FFu;
constexpr float kEase = 0.25f;
// Attribute clips are looked for up to this index; at most kMaxAttributes count.
constexpr int32_t kAttributeSearch = 100;
// Items that stand where a clip stands in the world take no place or scale from the slot.
constexpr uint8_t kWorldPlaced = KyDisplayNodeObject::kLinkNoInheritPosition | KyDisplayNodeObject::kLinkNoInheritScale;

// The panel's own string is the printf format, so it must hold at most one unsigned conversion:
// "attr%u" with index 3 gives "attr3". A longer result is cut to 63 characters and its terminator.
void FormatAttribute(char (&out)[64], const char* format, int32_t index)
{
    std::snprintf(out, sizeof(out), format, unsigned(index));
}

// The scale of one axis of a world matrix: its own term when the axis is not
// turned, else the length of its column.
float AxisScale(float scale, float skew)
{
    const float s = scale / KyFlashMatrix::kScaleUnit;
    // An unturned axis keeps its sign, so a mirrored clip gives a negative scale. The length below
    // cannot be negative: terms of 0.6 and 0.8 give 1.0.
    if (skew == 0.0f)
        return s;
    const float k = skew / KyFlashMatrix::kRotateSkewUnit;
    return std::sqrt(s * s + k * k);
}

void JumpKeepingPlay(KyMovieClipRef clip, uint16_t frame)
{
    if (!clip.IsValid())
        return;
    // The play state is read before the jump, since the jump itself may change it, and a clip that
    // was running is started again from the new frame.
    const bool playing = clip.IsPlaying();
    clip.GotoFrame(frame, false);
    if (playing)
        clip.Play();
}

bool LabelKeepingPlay(KyMovieClipRef clip, const char* label)
{
    if (!clip.IsValid())
        return false;
    const bool playing = clip.IsPlaying();
    const bool found = clip.GotoLabel(label, false);
    if (playing)
        clip.Play();
    return found;
}

template <typename Place>
void ReadPlace(const KyMovieClipRef& clip, Place& place)
{
    // Zeroed first, so a missing clip leaves 0, 0 and not the place read in an earlier Bind.
    place.x = 0.0f;
    place.y = 0.0f;
    if (clip.IsValid())
        clip.GetPosition(place.x, place.y);
}
}  // namespace

KyPlayerSetupEquipmentMenuItem::KyPlayerSetupEquipmentMenuItem()
{
    SetItemFlag(kItemFocusable, false);
    m_preview = new KyPlayerSetupEquipmentPreviewMenuItem();
    AddChild(m_preview, 0);
    m_favoriteBadge = new KyMenuItemImage("ui.favorite", 1);
    m_forSaleBadge = new KyMenuItemImage("ui.trashicon", 1);
    for (KyMenuItemImage* badge : {m_favoriteBadge, m_forSaleBadge})
    {
        // PlaceBadge hands over a world position and a world scale; if the badge also inherited
        // the slot's, both would be applied twice.
        badge->SetLinkFlags(kWorldPlaced, true);
        badge->SetVisible(false);
        AddChild(badge, 1);
    }
    m_selectPrompt = new KyMenuItemButtonHelp(KyInputActionNames::kMenuSelect, 0, nullptr, nullptr);
    m_selectPrompt->SetScale(0.5f, 0.5f);
    m_selectPrompt->SetPosition(0.0f, 200.0f);
    m_selectPrompt->SetVisible(false);
    AddChild(m_selectPrompt, 2);
}

KyPlayerSetupEquipmentMenuItem::~KyPlayerSetupEquipmentMenuItem() = default;

KyMovieClipRef KyPlayerSetupEquipmentMenuItem::Child(const KyStringFixed<64>& name) const
{
    // An empty name means the panel gave no such clip, and gives an invalid ref without a search.
    if (!m_baseClip.IsValid() || name.IsEmpty())
        return KyMovieClipRef();
    return m_baseClip.GetChild(name.CStr());
}

KyMovieClipRef KyPlayerSetupEquipmentMenuItem::GetBox() const { return Child(m_boxName); }
KyMovieClipRef KyPlayerSetupEquipmentMenuItem::GetItem() const { return Child(m_itemName); }
KyMovieClipRef KyPlayerSetupEquipmentMenuItem::GetLock() const { return Child(m_lockName); }
KyMovieClipRef KyPlayerSetupEquipmentMenuItem::GetDps() const { return Child(m_dpsName); }

KyMovieClipRef KyPlayerSetupEquipmentMenuItem::GetAttribute(int32_t index) const
{
    // A negative index is refused here because FormatAttribute casts it to unsigned and would ask
    // for a huge number.
    if (!m_baseClip.IsValid() || m_attributeFormat.IsEmpty() || index < 0)
        return KyMovieClipRef();
    char name[64];
    FormatAttribute(name, m_attributeFormat.CStr(), index);
    return m_baseClip.GetChild(name);
}

void KyPlayerSetupEquipmentMenuItem::Bind(const KyMovieClipRef& clip, const char* box, const char* item,
                                          const char* preview, const char* dps, const char* attributeFormat,
                                          const char* lock)
{
    m_baseClip = clip;
    // A null name is stored as empty, which makes Child and GetAttribute return invalid refs; this
    // is how a panel leaves out a part it does not have.
    m_boxName = box != nullptr ? box : "";
    m_itemName = item != nullptr ? item : "";
    m_previewName = preview != nullptr ? preview : "";
    m_dpsName = dps != nullptr ? dps : "";
    m_attributeFormat = attributeFormat != nullptr ? attributeFormat : "";
    m_lockName = lock != nullptr ? lock : "";
    ReadPlace(GetBox(), m_boxHome);
    ReadPlace(GetItem(), m_itemHome);
    ReadPlace(Child(m_previewName), m_previewHome);
    ReadPlace(GetDps(), m_dpsHome);
    ReadPlace(GetLock(), m_lockHome);
    m_easeToTargets = false;
    m_attributeCount = 0;
    // Counting stops at the first gap, so clips 0, 1 and 3 give a count of 2 and clip 3 is left
    // alone. The count can't pass kMaxAttributes, the size of the attribute arrays.
    for (int32_t i = 0; i < kAttributeSearch && i < kMaxAttributes; ++i)
    {
        if (!GetAttribute(i).IsValid())
            break;
        m_attributeCount = i + 1;
    }
    for (int32_t i = 0; i < m_attributeCount; ++i)
        ReadPlace(GetAttribute(i), m_attributeHome[i]);
    // Shows the slot's state on the new clips at once, without waiting for the next frame's tick.
    Tick(0.0f);
}

// Title, anchor names, selection and the favourite and for-sale states are kept. The kept title is
// not drawn meanwhile, as DrawTexts gives up without a box.
void KyPlayerSetupEquipmentMenuItem::Reset()
{
    m_baseClip = KyMovieClipRef();
    for (KyStringFixed<64>* name : {&m_boxName, &m_itemName, &m_previewName, &m_dpsName, &m_attributeFormat, &m_lockName})
        *name = "";
    m_subtitle = "";
    for (TextLine& line : m_textLines)
        line = TextLine();
    m_easeToTargets = false;
    m_attributeCount = 0;
    m_preview->Reset();
    m_preview->PlaceInClip(KyMovieClipRef());
}

void KyPlayerSetupEquipmentMenuItem::ShowDps(bool visible)
{
    KyMovieClipRef dps = GetDps();
    if (!dps.IsValid())
        return;
    // With the counter switched off the clip is hidden even when the slot is visible; the digits
    // are then left as they were.
    if (!m_showDps)
    {
        dps.SetVisible(false);
        return;
    }
    KyPostLevelDigits::Show(dps, m_dps);
    dps.SetVisible(visible);
}

void KyPlayerSetupEquipmentMenuItem::ShowAttributes(bool visible)
{
    for (int32_t i = 0; i < m_attributeCount; ++i)
    {
        KyMovieClipRef attribute = GetAttribute(i);
        if (!m_showAttributes)
        {
            attribute.SetVisible(false);
            continue;
        }
        attribute.SetVisible(visible);
        LabelKeepingPlay(attribute, m_attributeLabels[i].CStr());
    }
}

void KyPlayerSetupEquipmentMenuItem::EaseToTargets()
{
    // Each call covers a quarter of the distance left: from 0 towards 100 a clip goes to 25, then
    // 43.75. The step counts calls, not time, so dt plays no part.
    auto ease = [](KyMovieClipRef clip, const Place& target) {
        if (!clip.IsValid())
            return;
        float x = 0.0f;
        float y = 0.0f;
        clip.GetPosition(x, y);
        clip.SetX(x + (target.x - x) * kEase);
        clip.SetY(y + (target.y - y) * kEase);
    };
    ease(GetBox(), m_boxTarget);
    ease(GetItem(), m_itemTarget);
    ease(Child(m_previewName), m_previewTarget);
    ease(GetDps(), m_dpsTarget);
    for (int32_t i = 0; i < m_attributeCount; ++i)
        ease(GetAttribute(i), m_attributeTarget[i]);
    ease(GetLock(), m_lockTarget);
}

// A badge stands where its mark clip stands, at the mark's world scale; the mark stays hidden.
void KyPlayerSetupEquipmentMenuItem::PlaceBadge(KyMenuItemImage* badge, KyMovieClipRef anchor, bool shown)
{
    if (!anchor.IsValid())
    {
        badge->SetVisible(false);
        return;
    }
    anchor.SetVisible(false);
    Math::KyVector3 at;
    anchor.GetWorldPosition(at);
    KyFlashMatrix matrix;
    anchor.GetWorldMatrix(matrix, 1.0f, 1.0f);
    badge->SetPosition(at.x, at.y);
    badge->SetScale(AxisScale(matrix.m_scaleX, matrix.m_rotateSkew0), AxisScale(matrix.m_scaleY, matrix.m_rotateSkew1));
    badge->SetVisible(shown);
}

void KyPlayerSetupEquipmentMenuItem::Tick(float dt)
{
    const bool visible = IsVisible();
    KyMovieClipRef box = GetBox();
    KyMovieClipRef item = GetItem();
    // With nothing bound or a clip missing these refs are invalid and are still called, so Tick
    // relies on KyMovieClipRef accepting calls on an invalid ref.
    box.SetVisible(visible);
    item.SetVisible(visible);
    Child(m_previewName).SetVisible(false);
    JumpKeepingPlay(box, m_boxFrame);
    // The jump is made only when the item clip is running or stands on another frame. Without this
    // test "newloot" would be told to play in every tick.
    if (item.IsValid() && (item.IsPlaying() || item.GetCurrentFrame() != m_itemFrame))
    {
        item.GotoFrame(m_itemFrame, true);
        item.GetChild("newloot").Play();
    }
    KyMovieClipRef lock = GetLock();
    JumpKeepingPlay(lock, m_lockFrame);
    lock.SetVisible(visible);
    KyMovieClipRef icon = item.GetChild("icon");
    // The misc flag wins over a set icon label, and an empty label falls back to "empty".
    LabelKeepingPlay(icon, m_misc ? "misc" : (!m_iconLabel.IsEmpty() ? m_iconLabel.CStr() : "empty"));
    const uint16_t selection = m_selected ? kFrameSelected : kFrameNotSelected;
    KyMovieClipRef container = box.GetChild("selectedcontainer");
    JumpKeepingPlay(container, selection);
    JumpKeepingPlay(item.GetChild("selected"), selection);
    KyMovieClipRef promptAnchor = container.GetChild("selectprompt");
    if (m_selected && m_showSelectPrompt && promptAnchor.IsValid())
    {
        Math::KyVector3 at;
        promptAnchor.GetWorldPosition(at);
        // The place set next is a world position, so the slot's own must not be added. Scale is
        // still inherited, unlike for the badges.
        m_selectPrompt->SetLinkFlags(KyDisplayNodeObject::kLinkNoInheritPosition, true);
        m_selectPrompt->SetPosition(at.x, at.y);
        m_selectPrompt->SetVisible(true);
    }
    else
        m_selectPrompt->SetVisible(false);
    if (m_easeToTargets)
        EaseToTargets();
    ShowDps(visible);
    ShowAttributes(visible);
    m_preview->SetVisible(visible);
    // After a successful placing the slot's visibility is set again, so it has the last word over
    // anything PlaceInClip changed.
    if (m_preview->PlaceInClip(item))
        m_preview->SetVisible(visible);
    PlaceBadge(m_favoriteBadge, item.GetChild("fav"), m_favorite);
    PlaceBadge(m_forSaleBadge, item.GetChild("sell"), m_forSale);
    // The overlay is optional. It follows the item clip and is hidden while there is none, keeping
    // its last position.
    if (m_overlay.Get() != nullptr)
    {
        if (item.IsValid())
        {
            Math::KyVector3 at;
            item.GetWorldPosition(at);
            m_overlay->SetPosition(at.x, at.y);
        }
        m_overlay->SetVisible(item.IsValid());
    }
    // The mark for new loot needs both the flag and a lock frame other than 1; on lock frame 1 a
    // new item shows no mark.
    item.GetChild("newloot").SetVisible(m_new && m_lockFrame != 1);
    for (const char* mark : {"trash", "equipped", "sell"})
        item.GetChild(mark).SetVisible(false);
    KyMenuItem::Tick(dt);
}

// Must keep the same conditions as DrawTexts. Title and subtitle need only the first two anchors,
// while a text line also needs the anchor of its own index. Title, subtitle and two lines still
// count as 3.
int32_t KyPlayerSetupEquipmentMenuItem::CountShownTexts() const
{
    KyMovieClipRef box = GetBox();
    if (!box.IsValid() || m_anchorNames[0].IsEmpty() || m_anchorNames[1].IsEmpty() ||
        !box.GetChild(m_anchorNames[0].CStr()).IsValid() || !box.GetChild(m_anchorNames[1].CStr()).IsValid())
        return 0;
    int32_t shown = 0;
    for (const KyStringFixed<64>* text : {&m_title, &m_subtitle})
        if (!text->IsEmpty() && shown < kTextLineCount)
            ++shown;
    for (int32_t i = 0; i < kTextLineCount && shown < kTextLineCount; ++i)
        if (!m_textLines[i].text.IsEmpty() && !m_anchorNames[i].IsEmpty() &&
            box.GetChild(m_anchorNames[i].CStr()).IsValid())
            ++shown;
    return shown;
}

void KyPlayerSetupEquipmentMenuItem::DrawTexts(KyRenderer* renderer, KyRenderContext* context)
{
    KyMovieClipRef box = GetBox();
    if (context == nullptr || !box.IsValid() || m_anchorNames[0].IsEmpty() || m_anchorNames[1].IsEmpty())
        return;
    KyMovieClipRef anchors[kTextLineCount];
    Math::KyVector3 at[kTextLineCount];
    for (int32_t i = 0; i < kTextLineCount; ++i)
    {
        if (!m_anchorNames[i].IsEmpty())
            anchors[i] = box.GetChild(m_anchorNames[i].CStr());
        anchors[i].GetWorldPosition(at[i]);
    }
    // The first two anchors are required for any text at all; the third may be missing.
    if (!anchors[0].IsValid() || !anchors[1].IsValid())
        return;
    int32_t texts = 0;
    for (const TextLine& line : m_textLines)
        texts += line.text.IsEmpty() ? 0 : 1;
    texts += m_subtitle.IsEmpty() ? 0 : 1;
    texts += m_title.IsEmpty() ? 0 : 1;
    // A single text goes to the second anchor instead of the first.
    if (texts == 1)
        at[0] = at[1];
    else if (texts == 2 && m_centreTwoLines)
    {
        // Two texts move to the midpoints between the anchors: heights 0, 40 and 80 give 20 and
        // 60. The first place must be computed before the second is overwritten, or it would come
        // out as 30.
        at[0] = Math::KyVector3((at[0].x + at[1].x) * 0.5f, (at[0].y + at[1].y) * 0.5f, 0.0f);
        at[1] = Math::KyVector3((at[1].x + at[2].x) * 0.5f, (at[1].y + at[2].y) * 0.5f, 0.0f);
    }
    // Places are filled in drawing order, not by line index, so an empty title or subtitle leaves
    // no gap: with both empty, the first line drawn takes the first place.
    int32_t next = 0;
    auto draw = [&](const char* text, uint32_t colour, uint32_t effect) {
        if (next >= kTextLineCount)
            return;
        // The effect is popped only if the push succeeded, which keeps the context's effect stack
        // balanced; an effect colour of 0 pushes nothing.
        const bool pushed = effect != 0 && context->PushTextEffect(KyTextEffect{effect, kTextEffectWidth});
        KyMenuUtils::DrawText(renderer, context, at[next].x, at[next].y, kTextScale, kTextScale, kTextFont, colour,
                              text, kTextAlignment);
        if (pushed)
            context->PopTextEffect();
        ++next;
    };
    if (!m_title.IsEmpty())
        draw(m_title.CStr(), kTitleColour, kTitleEffectColour);
    if (!m_subtitle.IsEmpty())
        draw(m_subtitle.CStr(), kSubtitleColour, kTitleEffectColour);
    // A line is tested against the anchor of its own index but drawn at the next free place. With
    // title and subtitle set, the first line drawn takes the third place and draw drops the rest.
    for (int32_t i = 0; i < kTextLineCount; ++i)
        if (anchors[i].IsValid() && !m_textLines[i].text.IsEmpty())
            draw(m_textLines[i].text.CStr(), m_textLines[i].colour, m_textLines[i].effectColour);
}

void KyPlayerSetupEquipmentMenuItem::Render(KyRenderer* renderer, KyRenderContext* context)
{
    KyMenuItem::Render(renderer, context);
    DrawTexts(renderer, context);
}

void KyPlayerSetupEquipmentMenuItem::Destroy()
{
    // Drops this slot's hold on the overlay and the panel's clip before the base class tears the
    // item down.
    m_overlay = nullptr;
    m_baseClip = KyMovieClipRef();
    KyMenuItem::Destroy();
}
