/*
 * Fills a card clip with an item's icon, text lines, damage, price and compare marks, and plays
 * its purchase animation. SetClip binds the clip; from then on a change of face jumps the clip to
 * a label, resets the marks, moves the text delegates to the new children and only then writes the
 * contents. Price, box frame, palette and text scale are kept in members so that they can be
 * applied again after a jump. Tick keeps the clip's visibility and the separate icon cell in step
 * with the card and stops the purchase clips on their last frame.
 */
#include "game/pickups/KyItemCardMenuItem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyTypeRecord.h"
#include "game/data/KyDesignGunLookup.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyRelicData.h"
#include "game/data/KyRelicLibrary.h"
#include "game/pickups/KyPlayerSetupGridEntryMenuItem.h"
#include "game/profile/KyInventoryItem.h"
#include "game/profile/KyInventoryUtils.h"
#include "game/profile/KyGameUserProfileSession_local.h"

KY_DEFINE_TYPE_RECORD(KyItemCardMenuItem, KyMenuItem::GetStaticType())

namespace
{
constexpr uint32_t kCardWhite = 0xFFFFFFFFu;
constexpr uint32_t kCardOutline = 0x202020FFu;
constexpr uint32_t kCardGunTitle = 0xFFFFFFA6u;
constexpr uint32_t kCardGrey = 0x777777FFu;
constexpr uint32_t kCardHarmful = 0xFF5544FFu;
constexpr uint32_t kCardHarmfulOutline = 0x040000FFu;
constexpr float kCardOutlineWidth = 0.25f;
constexpr float kCardLineScale = 0.5f;
constexpr float kCardActionScale = 0.75f;
constexpr float kCardModifierWidth = 198.0f;
constexpr float kCardReasonWidth = 174.0f;
constexpr float kCardRelicSecondWidth = 192.0f;
constexpr int32_t kCardAlignLeft = 1;
// The card clip's lines: their left edge and the first one's height, 17
// apart; at a larger text scale they spread by 70% of its growth, and the
// last one stands no lower than the damage figure's top allows. A scaled
// text ends 8 short of the card's right edge (130).
constexpr float kCardLineX = -38.0f;
constexpr float kCardFirstLineY = -72.0f;
constexpr float kCardLinePitch = 17.0f;
constexpr float kCardLineSpread = 0.7f;
constexpr float kCardLastScaledLineY = 40.0f;
// From the lines' left edge to 8 short of the card's right edge: 122 + 38 = 160.
constexpr float kCardScaledTextWidth = 122.0f - kCardLineX;
// The damage figure: its left edge (a bolt 38 left of its place) stays put
// as it grows; the compare arrows stand beside lines 2 to 4.
constexpr float kCardDpsLeft = -108.0f;
constexpr float kCardDpsWidthLeft = 38.0f;
constexpr float kCardDpsY = 70.0f;
constexpr float kCardStatArrowX = -48.0f;
constexpr float kCardActiveX = 80.0f;
constexpr float kCardScaledActiveX = 120.0f;
constexpr float kCardActiveWidth = 50.0f;
constexpr float kCardScaledActiveWidth = 100.0f;
// The gun's attribute icons on the title's row: the first at 108, each next
// 22 to its left, each 8 either side of its place.
constexpr float kCardAttributeRight = 108.0f + 8.0f - 22.0f;
constexpr float kCardAttributeStep = 22.0f;
constexpr int32_t kCardMaxDuration = 99;
constexpr uint32_t kCardFrench = 1;
constexpr uint32_t kCardKorean = 13;
constexpr uint32_t kCardRussian = 16;

const char* const kCardLineNames[KyItemCardMenuItem::kLineCount] = {"line1", "line2", "line3", "line4",
                                                                    "line5", "line6", "line7", "line8"};

bool CardContains(const std::vector<uint32_t>& list, uint32_t stat)
{
    for (uint32_t id : list)
        if (id == stat)
            return true;
    return false;
}

// The text and outline colour of one modifier line: grey for a stat the
// caller greys, and for a harmful modifier of a stat it greys when harmful.
void CardModifierColors(const KyStatModifier& modifier, const std::vector<uint32_t>& greyed,
                        const std::vector<uint32_t>& greyedIfHarmful, uint32_t& text, uint32_t& outline)
{
    // The first list greys a stat whichever way the modifier works; the second leaves a beneficial
    // one white.
    const bool beneficial = KyInventoryUtils::IsAdvantageModifier(modifier);
    if (CardContains(greyed, modifier.stat) || (!beneficial && CardContains(greyedIfHarmful, modifier.stat)))
    {
        text = kCardGrey;
        outline = kCardOutline;
    }
    else if (beneficial)
    {
        text = kCardWhite;
        outline = kCardOutline;
    }
    else
    {
        text = kCardHarmful;
        outline = kCardHarmfulOutline;
    }
}

// A digit child shows d on frame d (frame 0 is the last frame, the 0).
void CardDigit(const KyMovieClipRef& parent, const char* name, uint32_t digit, bool shown)
{
    KyMovieClipRef clip = parent.GetChild(name);
    clip.GotoFrame(uint16_t(digit), true);
    clip.SetVisible(shown);
}

// Whether a digit shows depends on the whole value, not on the digit: 105 keeps its middle zero, 7
// shows the ones alone, and 0 still shows a single 0.
void CardThreeDigits(const KyMovieClipRef& parent, uint32_t value)
{
    CardDigit(parent, "hundreds", (value / 100) % 10, value > 99);
    CardDigit(parent, "tens", (value / 10) % 10, value > 9);
    CardDigit(parent, "ones", value % 10, true);
}

// The two faces PlayPurchased jumps to; Tick and IsPurchaseAnimationPlaying recognise a running
// purchase by them.
bool IsPurchaseLabel(const KyStringFixed<64>& label)
{
    return label.EqualsCString("purchased") || label.EqualsCString("purchasedboost");
}

// Null for a null item, another kind of item, absent design data or an unknown relic id, so
// callers need just one check.
const KyRelicData* CardFindRelic(const KyInventoryItem* item)
{
    const KyRelicItemData* relic = item != nullptr ? item->AsRelic() : nullptr;
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyRelicLibrary* library = design != nullptr ? design->GetRelicLibrary() : nullptr;
    return relic != nullptr && library != nullptr ? library->FindRelic(relic->relicId) : nullptr;
}

// Looks the gun up by name; null for a null item, another kind of item or a name the lookup does
// not find.
const KyGunData* CardFindGun(const KyInventoryItem* item)
{
    const KyGunItemData* gun = item != nullptr ? item->AsGun() : nullptr;
    return gun != nullptr ? KyArmoryUtils::FindDesignGun(gun->name.CStr()) : nullptr;
}

}  // namespace

KyItemCardMenuItem::KyItemCardMenuItem()
{
    SetItemFlag(kItemFocusable, false);
    // The delegates belong to the card and outlive its clips and faces: only their targets change
    // until the destructor deletes them. Their text and style therefore survive a jump.
    for (KyScreenFontRenderDelegate*& line : m_lines)
        line = new KyScreenFontRenderDelegate();
    m_activeText = new KyScreenFontRenderDelegate();
}

KyItemCardMenuItem::~KyItemCardMenuItem()
{
    // Targets are let go before the delegates are deleted. The icon cell is not deleted here, as
    // it was handed over with AddChild.
    ReleaseParts();
    for (KyScreenFontRenderDelegate* line : m_lines)
        delete line;
    delete m_activeText;
}

// Looks the child up by name on each call. A reference taken before a label jump must not be kept,
// because the new frame has its own instances.
KyMovieClipRef KyItemCardMenuItem::Part(const char* name) const { return m_cardClip.GetChild(name); }

void KyItemCardMenuItem::SetClip(const KyMovieClipRef& clip)
{
    // Comes before the clip is replaced, so that no delegate stays tied to a child of the old one.
    ReleaseParts();
    m_cardClip = clip;
    CreateParts();
    SyncVisibility();
    ShowEmpty();
}

void KyItemCardMenuItem::CreateParts()
{
    // The item's icon: a grid cell laid over the "boost1" slot every frame.
    if (m_preview == nullptr)
    {
        m_preview = new KyPlayerSetupGridEntryMenuItem(KyPlayerSetupGridEntryMenuItem::kIconsLaidOut);
        AddChild(m_preview, 1);
    }
    m_preview->SetItem(nullptr);
    m_preview->SetShown(true);
    // The card's labels are its faces, not an animation: it stays where it is put.
    m_cardClip.Stop();
    KyMovieClipRef icon = Part("boost1");
    icon.GotoFrame(1, false);
    icon.SetVisible(true);
    for (int32_t i = 0; i < kLineCount; ++i)
    {
        m_lines[i]->SetStyle(0, kCardWhite, kCardLineScale * m_textScale, kCardAlignLeft, kCardOutline, kCardOutlineWidth);
        // Zero stands for "no limit" at text scale 1; at other scales FitWidth turns it into 160.
        m_lines[i]->SetMaxWidth(FitWidth(0.0f));
        // A copy of the width given to the delegate, kept for GetLineMaxWidth. Code that changes
        // one must change the other.
        m_lineMaxWidth[i] = FitWidth(0.0f);
    }
    AttachLineDelegates();
    m_activeText->SetStyle(0, kCardWhite, kCardLineScale * m_textScale, 0, kCardOutline, kCardOutlineWidth);
    m_activeText->SetMaxWidth(m_textScale != 1.0f ? kCardScaledActiveWidth : kCardActiveWidth);
    m_activeText->SetFitVerticalShare(0.4f);
    m_activeText->SetText("ksiMutationActiveLabel", true);
    m_activeText->SetTarget(Part("activetxt").GetClip());
}

// Only detaches; the delegates keep their text and can be attached again.
void KyItemCardMenuItem::ReleaseParts()
{
    for (KyScreenFontRenderDelegate* line : m_lines)
        if (line != nullptr)
            line->SetTarget(nullptr);
    if (m_activeText != nullptr)
        m_activeText->SetTarget(nullptr);
}

// Each labelled frame of the card holds new instances of its children, so
// the text delegates move to the current ones after every jump.
void KyItemCardMenuItem::AttachLineDelegates()
{
    for (int32_t i = 0; i < kLineCount; ++i)
        m_lines[i]->SetTarget(Part(kCardLineNames[i]).GetClip());
    // Must follow the loop above: at larger scales it takes the target away again from lines that
    // would stand too low.
    SpaceLines();
}

// Zero, negative and unchanged scales are ignored. With a valid clip the card is rebuilt and left
// empty, so the owner has to show its item again. Without one the scale is just stored, and
// SetClip applies it later.
void KyItemCardMenuItem::SetTextScale(float scale)
{
    if (scale <= 0.0f || scale == m_textScale)
        return;
    m_textScale = scale;
    if (m_cardClip.IsValid())
    {
        CreateParts();
        ShowEmpty();
    }
}

// At scale 1 widths pass unchanged. At any other scale the limit is 160: 198 and "no limit" (0)
// both become 160, while 153 stays 153.
float KyItemCardMenuItem::FitWidth(float width) const
{
    if (m_textScale == 1.0f)
        return width;
    return width <= 0.0f || width > kCardScaledTextWidth ? kCardScaledTextWidth : width;
}

// Once moved, the places stay held by code: a card back at scale 1 puts them
// where the card clip has them.
void KyItemCardMenuItem::SpaceLines()
{
    if (m_textScale == 1.0f && !m_linesMoved)
        return;
    m_linesMoved = true;
    // At text scale 1.5 the pitch is 17 * (1 + 0.5 * 0.7) = 22.95, so lines spread less than their
    // text grows.
    const float pitch = kCardLinePitch * (1.0f + (m_textScale - 1.0f) * kCardLineSpread);
    for (int32_t i = 0; i < kLineCount; ++i)
    {
        const float y = kCardFirstLineY + pitch * float(i);
        KyMovieClipRef place = Part(kCardLineNames[i]);
        place.SetX(kCardLineX);
        place.SetY(y);
        // Without a target a line is not drawn on the card. At scale 1.5 the sixth line would
        // stand at -72 + 5 * 22.95 = 42.75, past 40, so lines six to eight are dropped. At scale 1
        // the last line stands at 47 and is kept, hence the second condition.
        if (y > kCardLastScaledLineY && m_textScale != 1.0f)
            m_lines[i]->SetTarget(nullptr);
        // Lines 2 to 4 carry the compare arrows.
        if (i >= 1 && i <= 3)
        {
            char name[16];
            // Line indexes 1 to 3 map to statarrow0 to statarrow2.
            std::snprintf(name, sizeof(name), "statarrow%d", i - 1);
            KyMovieClipRef arrow = Part(name);
            arrow.SetX(kCardStatArrowX);
            arrow.SetY(y);
        }
    }
    // A relic's "active" mark (right-aligned on the title's row) moves, when
    // scaled, to the row its texts leave empty, the fourth line's.
    KyStringFixed<64> label;
    // The mark is moved on the relic face only; other faces keep it where the clip has it.
    if (m_cardClip.GetCurrentFrameLabel(label) && label.EqualsCString("mutation"))
    {
        KyMovieClipRef active = Part("activetxt");
        const bool scaled = m_textScale != 1.0f;
        active.SetX(scaled ? kCardScaledActiveX : kCardActiveX);
        active.SetY(scaled ? kCardFirstLineY + pitch * 3.0f : kCardFirstLineY);
    }
    KyMovieClipRef dps = Part("dps");
    // The clip's origin lies 38 units right of its left edge, times the scale: x is -70 at scale 1
    // and -51 at 1.5, and the edge stays at -108 in both cases.
    dps.SetX(kCardDpsLeft + kCardDpsWidthLeft * m_textScale);
    dps.SetY(kCardDpsY);
    // Clip scales are percentages, so a text scale of 1.5 becomes 150.
    dps.SetScale(100.0f * m_textScale, 100.0f * m_textScale);
}

// Run right after a jump to a face and before its contents are filled in: it hides the damage
// figures, arrows and attribute icons, and ShowItem then brings back the ones the item needs. Run
// later, it would wipe them.
void KyItemCardMenuItem::ResetCompareParts()
{
    Part("comparearrow").SetVisible(false);
    Part("vs").SetVisible(false);
    for (const char* name : {"dps", "dps2", "statarrow0", "statarrow1", "statarrow2", "attrib0", "attrib1", "attrib2",
                             "attrib3"})
    {
        KyMovieClipRef clip = Part(name);
        clip.GotoFrame(1, true);
        clip.SetVisible(false);
    }
    Part("box1").GotoFrame(1, false);
    m_cardClip.FindDescendantByExportName("ui.cursor").SetVisible(false);
    Part("glow").SetVisible(false);
    Part("border").SetVisible(false);
    // The purchase's burst rests on its last frame (grown to nothing) until
    // a purchase plays it.
    KyMovieClipRef burst = Part("pickoneanim");
    burst.GotoFrame(burst.GetTotalFrames(), true);
}

// A null text clears the line. With isKey the text is a localization key, otherwise it is shown as
// it stands. The index is not checked, so callers must keep it within 0 to kLineCount - 1.
void KyItemCardMenuItem::SetLine(int32_t line, const char* text, bool isKey)
{
    m_lines[line]->SetText(text != nullptr ? text : "", isKey);
}

// Clears the text only; colours and width limits stay until a line is styled again.
void KyItemCardMenuItem::ClearLines()
{
    for (int32_t i = 0; i < kLineCount; ++i)
        SetLine(i, "", false);
}

// Needed before plain text because a line may still carry the grey or red of an earlier item's
// modifier. The alignment is kept, and a negative width leaves the present limit alone.
void KyItemCardMenuItem::ApplyPlainStyle(int32_t line, float maxWidth)
{
    KyScreenFontRenderDelegate* delegate = m_lines[line];
    delegate->SetStyle(0, kCardWhite, kCardLineScale * m_textScale, delegate->GetAlignment(), kCardOutline, kCardOutlineWidth);
    if (maxWidth >= 0.0f)
    {
        delegate->SetMaxWidth(FitWidth(maxWidth));
        m_lineMaxWidth[line] = FitWidth(maxWidth);
    }
}

void KyItemCardMenuItem::ShowEmpty()
{
    m_cardClip.GotoLabel("gearboost", false);
    ResetCompareParts();
    KyMovieClipRef icon = Part("boost1");
    icon.GotoFrame(1, true);
    icon.SetVisible(true);
    AttachLineDelegates();
    ClearLines();
    // AttachLineDelegates covers only the eight lines, so the "active" text has to be moved to the
    // new frame's child separately.
    m_activeText->SetTarget(Part("activetxt").GetClip());
    ClearOverlays();
}

// The faces without an item drop the signs, the price and the rarity colour.
void KyItemCardMenuItem::ClearOverlays()
{
    if (m_preview != nullptr)
    {
        m_preview->SetItem(nullptr);
        m_preview->SetEquipped(false);
        m_preview->SetSecondary(false);
    }
    SetPreviewPalette(0, 0);
    HideCompareSigns();
    // Negative means no price. Clearing the member matters as well as hiding the clip, since
    // ShowItem draws the stored price again.
    m_price = -1;
    KyMovieClipRef price = Part("item_price");
    price.GotoFrame(1, true);
    price.SetVisible(false);
    // PlayPurchased restores the box from this member, so it is reset along with the clip.
    m_boxFrame = 1;
    Part("box1").GotoFrame(1, false);
}

void KyItemCardMenuItem::HideCompareSigns()
{
    m_compareArrowVisible = false;
    m_vsVisible = false;
    Part("comparearrow").SetVisible(false);
    Part("vs").SetVisible(false);
}

// Frames count from 1: no item, a relic and a tier of 0 or less give frame 1, and tier 3 gives
// frame 4.
int32_t KyItemCardMenuItem::GetItemBoxFrame(const KyInventoryItem* item)
{
    if (item == nullptr || item->GetKind() == KyInventoryItem::kNone || item->GetKind() == KyInventoryItem::kRelic)
        return 1;
    const int32_t tier = KyInventoryUtils::GetItemTierIndex(*item);
    return (tier > 0 ? tier : 0) + 1;
}

float KyItemCardMenuItem::GetGunTitleWidth(int32_t attributeCount)
{
    // Many attribute icons would leave no room, or a negative width that the
    // font would take for no limit at all.
    const float width = kGunTitleWidth - kGunTitleAttributeWidth * float(attributeCount > 0 ? attributeCount : 0);
    return width > kGunTitleMinWidth ? width : kGunTitleMinWidth;
}

void KyItemCardMenuItem::ShowItem(const KyInventoryItem* item, const std::vector<uint32_t>& greyed,
                                  const std::vector<uint32_t>& greyedIfHarmful, uint32_t dps, int32_t dpsDelta,
                                  int32_t equipMode)
{
    // A null item is treated like kind kNone: it gets the gear face with outline 1, blank lines
    // and no damage figure.
    const int32_t kind = item != nullptr ? item->GetKind() : KyInventoryItem::kNone;
    const char* label = kind == KyInventoryItem::kRelic                            ? "mutation"
                        : kind == KyInventoryItem::kGun || kind == KyInventoryItem::kNone ? "gearboost"
                                                                                   : "boost";
    const uint16_t outline = kind == KyInventoryItem::kRelic                            ? 2
                             : kind == KyInventoryItem::kGun || kind == KyInventoryItem::kNone ? 1
                                                                                        : 3;
    // The jump has to come first. It replaces the card's children, so anything set on them earlier
    // would be lost.
    m_cardClip.GotoLabel(label, false);
    Part("outline").GotoFrame(outline, false);
    ResetCompareParts();
    AttachLineDelegates();
    m_boxFrame = uint16_t(GetItemBoxFrame(item));
    Part("box1").GotoFrame(m_boxFrame, false);
    Part("boost1").SetVisible(true);
    if (m_preview != nullptr)
    {
        m_preview->SetItem(item);
        // SetItem is followed by the stored palette, so a palette chosen before the item still
        // applies.
        m_preview->SetPreviewContext(m_previewPalette[0], m_previewPalette[1]);
        m_preview->SetEquipped(equipMode == kEquipped);
        m_preview->SetSecondary(equipMode == kEquippedSecondary);
    }
    FillLines(item, greyed, greyedIfHarmful);

    KyMovieClipRef dpsClip = Part("dps");
    dpsClip.GotoFrame(1, true);
    dpsClip.SetVisible(kind == KyInventoryItem::kGun);
    if (kind == KyInventoryItem::kGun)
        CardThreeDigits(dpsClip, dps);
    ShowAttributes(item);

    KyMovieClipRef change = Part("dps2");
    // Depends on the difference alone, not on the kind of item; a difference of zero hides the
    // figure.
    change.SetVisible(dpsDelta != 0);
    if (dpsDelta != 0)
    {
        change.GetChild("dpsarrow").GotoFrame(dpsDelta < 0 ? 2 : 1, true);
        // Negated as an unsigned number, so that even the lowest int32_t has a defined size; -7
        // gives 7, and the arrow's frame carries the sign.
        const uint32_t size = dpsDelta < 0 ? uint32_t(0) - uint32_t(dpsDelta) : uint32_t(dpsDelta);
        CardThreeDigits(change, size);
    }
    ShowDuration(item);
    // The new face has its own price clip, so the price from the last SetPrice is drawn again.
    ShowPrice(m_price);
}

// Writes the lines that suit the item's kind, starting from blank ones; a kind without a branch
// here leaves them blank. The caller must have attached the delegates to the current face already.
void KyItemCardMenuItem::FillLines(const KyInventoryItem* item, const std::vector<uint32_t>& greyed,
                                   const std::vector<uint32_t>& greyedIfHarmful)
{
    ClearLines();
    const int32_t kind = item != nullptr ? item->GetKind() : KyInventoryItem::kNone;
    // Sets colour, width limit and text together, so that nothing from the line's previous use
    // shows through.
    auto modifierLine = [&](int32_t line, const KyStatModifier& modifier, const char* text) {
        uint32_t color = kCardWhite, outline = kCardOutline;
        CardModifierColors(modifier, greyed, greyedIfHarmful, color, outline);
        KyScreenFontRenderDelegate* delegate = m_lines[line];
        delegate->SetStyle(0, color, kCardLineScale * m_textScale, delegate->GetAlignment(), outline, kCardOutlineWidth);
        delegate->SetMaxWidth(FitWidth(kCardModifierWidth));
        m_lineMaxWidth[line] = FitWidth(kCardModifierWidth);
        SetLine(line, text, false);
    };
    if (kind == KyInventoryItem::kHat || kind == KyInventoryItem::kBoost)
    {
        const KyStatModifier* modifiers =
            kind == KyInventoryItem::kHat ? item->AsHat()->modifiers : item->AsBoost()->modifiers;
        int32_t line = 0;
        for (int32_t k = 0; k < 3; ++k)
        {
            const KyInventoryUtils::Text text = KyInventoryUtils::FormatModifierDescription(modifiers[k]);
            if (!text.IsEmpty())
                modifierLine(line++, modifiers[k], text.CStr());
        }
    }
    else if (kind == KyInventoryItem::kGun)
    {
        const KyGunData* gun = CardFindGun(item);
        const KyInventoryUtils::Text title = KyInventoryUtils::GetItemName(*item);
        KyScreenFontRenderDelegate* delegate = m_lines[0];
        delegate->SetStyle(0, kCardGunTitle, kCardLineScale * m_textScale, delegate->GetAlignment(), kCardOutline,
                           kCardOutlineWidth);
        // A gun the design data does not know has no icons and gets the full title width.
        const int32_t icons = gun != nullptr ? int32_t(gun->icons.size()) : 0;
        float width = gun != nullptr ? GetGunTitleWidth(icons) : kGunTitleWidth;
        // Scaled up, the title ends short of the icons on its row.
        if (m_textScale != 1.0f)
            width = std::min(FitWidth(width), kCardAttributeRight - kCardAttributeStep * float(icons - 1) - kCardLineX);
        // At other scales than 1 the space left of the icons also limits the title: with two icons
        // that is 94 - 22 + 38 = 110 units, or less if FitWidth gives less.
        delegate->SetMaxWidth(width);
        m_lineMaxWidth[0] = width;
        SetLine(0, title.CStr(), false);
        const KyStatModifier& modifier = item->AsGun()->modifier;
        modifierLine(1, modifier, KyInventoryUtils::FormatModifierDescription(modifier).CStr());
        // This stat value marks a gun without a modifier. The check comes after modifierLine so
        // that the base model label replaces whatever text was written there.
        if (modifier.stat == 0xFFFFFFFFu)
            SetLine(1, "ksiPlayerSetupBaseModel", true);
    }
    else if (kind == KyInventoryItem::kPalette)
    {
        ApplyPlainStyle(0, -1.0f);
        SetLine(0, "ksiColorLabel", true);
    }
    else if (kind == KyInventoryItem::kRelic)
    {
        // An unknown relic id leaves all the lines blank.
        if (const KyRelicData* relic = CardFindRelic(item))
        {
            const uint32_t language = KyLocalizationUtils::GetLanguageId();
            // The description's width depends on the language: 198 - 45 = 153 normally, 140 for
            // French, and 137 for Korean and Russian.
            const float shift = language == kCardFrench                              ? -58.0f
                                : language == kCardKorean || language == kCardRussian ? -61.0f
                                                                                       : -45.0f;
            ApplyPlainStyle(0, -1.0f);
            SetLine(0, KyInventoryUtils::GetRelicDisplayName(*relic).CStr(), false);
            ApplyPlainStyle(1, kCardModifierWidth + shift);
            SetLine(1, KyInventoryUtils::GetRelicDescription0(*relic).CStr(), false);
            ApplyPlainStyle(2, kCardRelicSecondWidth);
            SetLine(2, KyInventoryUtils::GetRelicDescription1(*relic).CStr(), false);
            KyGameUserProfileUtils::StatModifierList modifiers;
            KyGameUserProfileUtils::CollectRelicStatModifiers(item->AsRelic()->relicId, item->AsRelic()->level,
                                                               modifiers, true);
            // Index 3 is left empty, as a scaled card puts the "active" mark on that row. Stats
            // take indexes 4 to 7, so at most four show and the loop drops the rest.
            int32_t line = 4;
            for (const KyStatModifier& modifier : modifiers)
            {
                if (line == kLineCount)
                    break;
                const KyInventoryUtils::Text text = KyInventoryUtils::FormatModifierDescription(modifier);
                if (!text.IsEmpty())
                    modifierLine(line++, modifier, text.CStr());
            }
        }
    }
    else if (kind == KyInventoryItem::kHeartItem)
    {
        ApplyPlainStyle(0, -1.0f);
        SetLine(0, "ksiHeart", true);
    }
    else if (kind == KyInventoryItem::kRemovedItemReplacement)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "%u", item->AsRemovedItemReplacement()->currency);
        ApplyPlainStyle(0, -1.0f);
        SetLine(0, text, false);
    }
    else if (kind == KyInventoryItem::kMothershipCoin)
    {
        ApplyPlainStyle(0, -1.0f);
        SetLine(0, "ksiGuideLabelMothershipCoins", true);
        char text[16];
        std::snprintf(text, sizeof(text), "x%u", item->AsMothershipCoin()->quantity);
        ApplyPlainStyle(1, kCardModifierWidth);
        SetLine(1, text, false);
    }
    m_activeText->SetTarget(Part("activetxt").GetClip());
}

void KyItemCardMenuItem::ShowAttributes(const KyInventoryItem* item)
{
    // A gun's icons on the first clips; every other clip rests hidden (an
    // attribute clip left alone plays through its icons).
    const KyGunData* gun = CardFindGun(item);
    const size_t shown = gun != nullptr ? gun->icons.size() : 0;
    // Runs over the clips, not the icons: icons beyond the last clip are not shown, and clips
    // without an icon are still reset and hidden.
    for (int32_t i = 0; i < kAttributeClips; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "attrib%d", i);
        KyMovieClipRef clip = Part(name);
        if (size_t(i) < shown)
            clip.GotoLabel(gun->icons[size_t(i)].CStr(), true);
        else
            clip.GotoFrame(1, true);
        clip.SetVisible(size_t(i) < shown);
    }
}

void KyItemCardMenuItem::ShowDuration(const KyInventoryItem* item)
{
    KyMovieClipRef duration = Part("duration");
    KyMovieClipRef icon = Part("duration_icon");
    // Both parts are hidden before the early return, so an item without a duration shows nothing
    // left over from the frame.
    duration.SetVisible(false);
    icon.SetVisible(false);
    const KyRelicData* relic = CardFindRelic(item);
    const float x = relic != nullptr ? relic->m_activeAbilitySettings.time : 0.0f;
    // Rounded to whole seconds, halves away from zero; below half a second
    // there is no duration to show, and a negative one shows 1.
    const float rounded = std::isfinite(x) ? std::round(x) : 0.0f;
    if (relic == nullptr || rounded == 0.0f)
        return;
    // The limit is applied while the value is still a float, so a huge time never reaches the
    // conversion to int: 150 shows as 99, and -2 as 1.
    const int32_t d = rounded < 1.0f ? 1 : rounded > float(kCardMaxDuration) ? kCardMaxDuration : int32_t(rounded);
    CardDigit(duration, "tens", uint32_t(d / 10) % 10, d > 9);
    CardDigit(duration, "ones", uint32_t(d % 10), true);
    duration.SetVisible(true);
    icon.SetVisible(true);
}

// The price is stored as well as drawn, so that ShowItem and PlayPurchased can put it back after a
// jump. A negative price means none.
void KyItemCardMenuItem::SetPrice(int64_t price)
{
    m_price = price;
    ShowPrice(price);
}

void KyItemCardMenuItem::ShowPrice(int64_t price)
{
    KyMovieClipRef clip = Part("item_price");
    // A face without a price clip has nothing to draw on; the stored price is unaffected.
    if (clip.IsEmpty())
        return;
    if (price < 0)
    {
        clip.GotoFrame(1, true);
        clip.SetVisible(false);
        return;
    }
    clip.GetChild("strikethru").SetVisible(false);
    const uint32_t value = uint32_t(uint64_t(price) & 0xFFFFFFFFu);
    // As with the damage figure, leading places are hidden by the size of the whole value: 1050
    // shows all four digits, 45 only the last two.
    CardDigit(clip, "thousands", (value / 1000) % 10, value > 999);
    CardDigit(clip, "hundreds", (value / 100) % 10, value > 99);
    CardDigit(clip, "tens", (value / 10) % 10, value > 9);
    CardDigit(clip, "ones", value % 10, true);
    clip.SetVisible(true);
}

// Call it after ShowItem, whose ResetCompareParts hides the clip again. The same goes for
// SetVsVisible.
void KyItemCardMenuItem::SetCompareArrowVisible(bool visible)
{
    m_compareArrowVisible = visible;
    Part("comparearrow").SetVisible(visible);
}

void KyItemCardMenuItem::SetVsVisible(bool visible)
{
    m_vsVisible = visible;
    Part("vs").SetVisible(visible);
}

// Reasons outside 2 to 8 fall back to the plain OK text.
const char* KyItemCardMenuItem::GetReasonKey(int32_t reason)
{
    switch (reason)
    {
    case 2: return "ksiErrorInsufficientCurrency";
    case 3: return "ksiErrorInventoryAtCapacity";
    case 4: return "ksiErrorHeartsAtCap";
    case 5: return "ksiErrorPaletteIsLocked";
    case 6: return "ksiErrorPaletteIsOwned";
    case 7: return "ksiErrorOutOfStock";
    case 8: return "ksiErrorControlledByAnotherUser";
    default: return "ksiOK";
    }
}

// Shows the item's title with the reason below it on the disabled face. Concealing blanks the icon
// only; the title is still written.
void KyItemCardMenuItem::ShowUnavailable(const KyInventoryItem* item, bool conceal, int32_t reason)
{
    m_cardClip.GotoLabel("disabled", false);
    ResetCompareParts();
    AttachLineDelegates();
    // The disabled face uses the plain box whatever the item's tier, and a purchase played from
    // here would restore that box.
    m_boxFrame = 1;
    Part("boost1").SetVisible(true);
    if (m_preview != nullptr)
    {
        if (conceal)
            m_preview->ClearToBlank();
        else
            m_preview->SetItem(item);
        m_preview->SetPreviewContext(m_previewPalette[0], m_previewPalette[1]);
        m_preview->SetEquipped(false);
        m_preview->SetSecondary(false);
    }
    KyInventoryUtils::Text title;
    const char* titleKey = nullptr;
    const int32_t kind = item != nullptr ? item->GetKind() : KyInventoryItem::kNone;
    // Guns and relics are titled by their own names, other listed kinds by a general key. With
    // neither, the title is empty and the reason still shows.
    switch (kind)
    {
    case KyInventoryItem::kHat: titleKey = "ksiHat"; break;
    case KyInventoryItem::kGun: title = KyInventoryUtils::GetItemName(*item); break;
    case KyInventoryItem::kPalette: titleKey = "ksiColorLabel"; break;
    case KyInventoryItem::kBoost: titleKey = "ksiBoost"; break;
    case KyInventoryItem::kRelic:
        if (const KyRelicData* relic = CardFindRelic(item))
            title = KyInventoryUtils::GetRelicDisplayName(*relic);
        break;
    case KyInventoryItem::kHeartItem: titleKey = "ksiHeart"; break;
    default: break;
    }
    ApplyPlainStyle(0, kCardModifierWidth);
    if (titleKey != nullptr)
        SetLine(0, titleKey, true);
    else
        SetLine(0, title.CStr(), false);
    ApplyPlainStyle(1, kCardReasonWidth);
    SetLine(1, GetReasonKey(reason), true);
}

void KyItemCardMenuItem::ShowAction(const char* key)
{
    m_cardClip.GotoLabel("restock", false);
    ResetCompareParts();
    AttachLineDelegates();
    ClearLines();
    KyScreenFontRenderDelegate* line = m_lines[0];
    // Styled directly because an action label is larger than the other lines (0.75 against 0.5)
    // and is always aligned left.
    line->SetStyle(0, kCardWhite, kCardActionScale * m_textScale, kCardAlignLeft, kCardOutline, kCardOutlineWidth);
    SetLine(0, key, true);
    // Comes after the jump so that the price and box of the new face are the ones reset.
    ClearOverlays();
}

// Swaps the current face for its purchased counterpart, "purchasedboost" from "boost" and
// "purchased" from the others, then starts the three animated clips. Without a current label there
// is no jump, but the clips are still started.
void KyItemCardMenuItem::PlayPurchased()
{
    KyStringFixed<64> label;
    if (m_cardClip.GetCurrentFrameLabel(label) && !label.IsEmpty())
        m_cardClip.GotoLabel(label.EqualsCString("boost") ? "purchasedboost" : "purchased", false);
    KyMovieClipRef box = Part("box1");
    // The jump brought in a new box clip, so the item's frame is taken from the member.
    box.GotoFrame(m_boxFrame, false);
    box.GetChild("bg").GotoAndPlay(1);
    Part("border").GotoAndPlay(1);
    Part("pickoneanim").GotoAndPlay(1);
    // The delegates still hold the item's text, so attaching them to the new children is enough;
    // the lines need not be filled again.
    AttachLineDelegates();
    m_activeText->SetTarget(Part("activetxt").GetClip());
    ShowPrice(m_price);
}

bool KyItemCardMenuItem::IsPurchaseAnimationPlaying() const
{
    KyStringFixed<64> label;
    if (!m_cardClip.GetCurrentFrameLabel(label) || !IsPurchaseLabel(label))
        return false;
    // Turns false once Tick has stopped the burst on its last frame, so the end of a purchase
    // depends on the card being ticked.
    return Part("pickoneanim").IsPlaying();
}

void KyItemCardMenuItem::SyncVisibility()
{
    // The card clip belongs to the owner's image; it shows while the card does.
    m_cardClip.SetVisible(IsVisible());
    // The border marks the focused card, and this is applied again on each tick.
    Part("border").SetVisible(IsFocused());
    PlacePreview();
}

// Stored even before the icon cell exists; ShowItem and ShowUnavailable hand the stored pair to
// the cell again.
void KyItemCardMenuItem::SetPreviewPalette(uint32_t group, uint32_t palette)
{
    m_previewPalette[0] = group;
    m_previewPalette[1] = palette;
    if (m_preview != nullptr)
        m_preview->SetPreviewContext(group, palette);
}

// The icon cell sits on the card's "boost1" slot, wherever the owner placed
// the card clip, and shows while the slot does.
void KyItemCardMenuItem::PlacePreview()
{
    if (m_preview == nullptr)
        return;
    KyMovieClipRef slot = Part("boost1");
    // Without a slot on the current face, or with the card hidden, the cell has nowhere to lie and
    // is hidden too.
    if (!slot.IsValid() || !IsVisible())
    {
        m_preview->SetVisible(false);
        return;
    }
    Math::KyVector3 at;
    slot.GetWorldPosition(at);
    const Math::KyVector3& origin = GetWorldPosition();
    // The cell is a child of the card, so its position is relative: a slot at world x 500 on a
    // card at 420 puts it at 80.
    m_preview->SetPosition(at.x - origin.x, at.y - origin.y);
    m_preview->SetScale(m_iconScale, m_iconScale);
    m_preview->SetVisible(slot.IsVisible());
}

void KyItemCardMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    SyncVisibility();
    // A hidden card skips the stopping below, so a purchase's clips are checked again only once it
    // is visible.
    if (!IsVisible())
        return;
    KyStringFixed<64> label;
    if (!m_cardClip.GetCurrentFrameLabel(label) || !IsPurchaseLabel(label))
        return;
    // The purchase plays once and holds its last frame.
    for (KyMovieClipRef clip : {Part("pickoneanim"), Part("box1").GetChild("bg"), Part("border")})
        if (clip.IsPlaying() && clip.GetCurrentFrame() >= clip.GetTotalFrames())
            clip.Stop();
}

void KyItemCardMenuItem::Destroy()
{
    // Forgotten before the base class tears the item down, so that the null checks elsewhere stop
    // further use of the cell. The text delegates stay until the destructor, detached from the
    // clip.
    m_preview = nullptr;
    ReleaseParts();
    m_cardClip = KyMovieClipRef();
    KyMenuItem::Destroy();
}

// An index out of range and a text that cannot be resolved both give an empty string, never null.
const char* KyItemCardMenuItem::GetLineText(int32_t line) const
{
    if (line < 0 || line >= kLineCount)
        return "";
    const char* text = m_lines[line]->ResolveText();
    return text != nullptr ? text : "";
}

uint32_t KyItemCardMenuItem::GetLineColor(int32_t line) const
{
    return line >= 0 && line < kLineCount ? m_lines[line]->GetColor() : 0;
}

// Gives a default KyHash for an index out of range.
KyHash KyItemCardMenuItem::GetLineKey(int32_t line) const
{
    return line >= 0 && line < kLineCount ? m_lines[line]->GetTextKey() : KyHash();
}

// Returns the limit after FitWidth, not the one asked for: a line given 198 reports 160 on a
// scaled card.
float KyItemCardMenuItem::GetLineMaxWidth(int32_t line) const
{
    return line >= 0 && line < kLineCount ? m_lineMaxWidth[line] : 0.0f;
}
