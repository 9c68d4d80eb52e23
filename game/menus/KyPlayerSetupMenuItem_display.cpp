// The player setup panel's per-frame display: the ready line with its
// warnings, the lockbox's capacity warning, and the item list's scroll thumb.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "engine/anim/KyFlashMovieClip.h"
#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyFlashMatrix.h"
#include "engine/core/KyFormatCheck.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KyLocalizedText.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/input/KyMenuGamePad.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/setup/KyReadyButtonMenuItem.h"
#include "game/menus/setup/KyPlayerSetupGridMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"

namespace
{
// Languages whose warning line is drawn 12 units further left.
constexpr uint32_t kShiftedWarningLanguages[] = {3, 5, 6, 16};
constexpr float kWarningShift = 12.0f;
constexpr float kReadyLabelY = 200.0f;
// The lockbox's warning lines and continue label.
constexpr float kWarningTextScale = 0.4886f;
constexpr float kWarningTextWidth = 190.0f;
constexpr float kItemCountTextWidth = 170.0f;
constexpr uint32_t kWarningTextColour = 0xFFFFFFFFu;
constexpr uint32_t kItemCountTextColour = 0xFFEF85FFu;
constexpr uint32_t kLockboxTextOutline = 0x202020FFu;
constexpr float kContinueTextScale = 0.6f;
// The right of the lockbox's continue button holds its arrow.
constexpr float kContinueArrowShare = 0.18f;
constexpr const char* kItemCountFallback = "%d / %d";
// A press this close beside the track's middle takes the thumb.
constexpr float kThumbGrabHalfWidth = 12.0f;

// A localised "%d / %d" line; a text whose conversions do not fit shows the plain figures.
void FormatItemCount(char (&out)[128], const char* key, int32_t count, int32_t capacity)
{
    const char* format = KyGetLocalizedText(key);
    if (format == nullptr || KyFormatCheck::CountConversions(format, "di") != 2)
        format = kItemCountFallback;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(out, sizeof(out), format, count, capacity);
#pragma GCC diagnostic pop
}
}  // namespace

void KyPlayerSetupMenuItem::CreateReadyLabel()
{
    m_readyLabel = new KyMenuItemLabel();
    m_readyLabel->SetTextKey("ksiReadyUp");
    // Squeezed to the ready plate's width less its margins (144 pixels at
    // the label's half size), so that a long warning stays on the plate.
    m_readyLabel->SetMaxWidth(240.0f);
    m_readyLabel->SetRenderOverride(0x202020FFu, 0.25f);
    m_readyLabel->SetScale(0.5f, 0.5f);
    m_readyLabel->SetPosition(0.0f, kReadyLabelY);
    m_readyLabel->SetVisible(false);
    AddChild(m_readyLabel, 100);
}

// The ready line warns of an unlocked boost or relic slot left empty while
// the user owns one to put there.
const char* KyPlayerSetupMenuItem::GetReadyLabelKey() const
{
    const KyGameUserProfile* profile = GetProfile();
    if (profile == nullptr)
        return "ksiReadyUp";
    const KyInventory& inventory = profile->GetInventory();
    const KyEquippedItems& worn = profile->GetEquippedItems();
    const bool boostSlotOpen = !profile->IsBoostSlotLocked(0) || !profile->IsBoostSlotLocked(1);
    const bool noBoost = boostSlotOpen && inventory.GetBoostCount() > 0 &&
                         inventory.FindBoost(worn.GetBoostId(0)) == nullptr &&
                         inventory.FindBoost(worn.GetBoostId(1)) == nullptr;
    const bool noRelic = !profile->IsRelicSlotLocked() && inventory.GetRelicCount() > 0 &&
                         inventory.FindRelic(worn.GetRelicId()) == nullptr;
    if (noBoost && noRelic)
        return "ksiWarningNoBoostNoRelic";
    if (noBoost)
        return "ksiWarningNoBoost";
    return noRelic ? "ksiWarningNoRelic" : "ksiReadyUp";
}

float KyPlayerSetupMenuItem::GetReadyLabelShift(const char* key, uint32_t languageId)
{
    if (key == nullptr || std::strcmp(key, "ksiReadyUp") == 0)
        return 0.0f;
    const uint32_t* end = std::end(kShiftedWarningLanguages);
    return std::find(std::begin(kShiftedWarningLanguages), end, languageId) != end ? -kWarningShift : 0.0f;
}

// Full at or above the capacity (or when the profile's items were
// converted); near full from half of it.
int32_t KyPlayerSetupMenuItem::GetCapacityWarning(int32_t count, int32_t capacity, bool converted)
{
    if (converted || count >= capacity)
        return kCapacityFull;
    return count >= capacity / 2 ? kCapacityNear : kCapacityNone;
}

void KyPlayerSetupMenuItem::CreateLockboxTexts()
{
    const uint32_t colours[3] = {kWarningTextColour, kItemCountTextColour, kWarningTextColour};
    for (int32_t i = 0; i < 3; ++i)
    {
        m_lockboxTexts[i] = new KyScreenFontRenderDelegate();
        m_lockboxTexts[i]->SetStyle(0, colours[i], 1.0f, KyScreenFontRenderDelegate::kAlignCentre, kLockboxTextOutline,
                                    0.2f);
        m_lockboxTexts[i]->SetUniformScale(i < 2 ? kWarningTextScale : kContinueTextScale);
    }
    m_lockboxTexts[0]->SetMaxWidth(kWarningTextWidth);
    m_lockboxTexts[1]->SetMaxWidth(kItemCountTextWidth);
    m_lockboxTexts[2]->SetText("ksiContinue", true);
}

void KyPlayerSetupMenuItem::UpdateLockboxView()
{
    for (KyScreenFontRenderDelegate* text : m_lockboxTexts)
        if (text != nullptr)
            text->SetTarget(nullptr);
    m_continueAreaValid = false;
    KyMovieClipObject* clip = GetPanelClip();
    if (clip == nullptr || m_lockboxTexts[0] == nullptr)
        return;
    KyMovieClipRef view = clip->GetChildByPath("lockbox.lockboxanim");
    KyMovieClipRef warning = view.GetChild("warning");
    warning.SetVisible(false);
    const KyGameUserProfile* profile = GetProfile();
    if (profile != nullptr && m_capacityWarning != kCapacityNone && warning.IsValid())
    {
        const bool full = m_capacityWarning == kCapacityFull;
        warning.GotoLabel(full ? "full" : "near", true);
        warning.SetVisible(true);
        char count[128];
        FormatItemCount(count, full ? "ksiLockboxFull2" : "ksiLockboxNear2", profile->GetInventory().GetItemCount(),
                        KyInventory::GetMaxItemCapacity());
        m_lockboxTexts[0]->SetText(full ? "ksiLockboxFull1" : "ksiLockboxNear1", true);
        m_lockboxTexts[1]->SetText(count, false);
        if (KyMovieClipRef line = warning.GetChild("inventorytext"); line.IsValid())
            m_lockboxTexts[0]->SetTarget(line.GetClip());
        if (KyMovieClipRef line = warning.GetChild("itemcount"); line.IsValid())
            m_lockboxTexts[1]->SetTarget(line.GetClip());
    }
    // The continue button is lit while the lockbox has nothing to browse.
    KyMovieClipRef button = view.GetChild("ready");
    m_continueHighlight = IsInState(kStateLockbox) && m_list.empty();
    button.GotoFrame(1, true);
    button.GetChild("selected").GotoFrame(m_continueHighlight ? 1 : 2, true);
    KyBounds2D bounds;
    if (button.IsValid())
        button.GetClip()->GetWorldBounds(bounds);
    if (KyMovieClipRef label = view.GetChild("continuetxt"); label.IsValid())
    {
        m_lockboxTexts[2]->SetTarget(label.GetClip());
        // The label keeps a margin inside the plate, left of its arrow, in
        // every language.
        KyBounds2D plate = bounds;
        plate.m_right -= (plate.m_right - plate.m_left) * kContinueArrowShare;
        const float width = KyReadyButtonMenuItem::CaptionWidthInside(plate, label);
        m_lockboxTexts[2]->SetMaxWidth(width);
        m_lockboxTexts[2]->SetFitVerticalShare(width > 0.0f ? 1.0f : 0.0f);
    }
    if (button.IsValid())
    {
        if (bounds.m_valid)
        {
            const float width = bounds.m_right - bounds.m_left;
            const float height = bounds.m_bottom - bounds.m_top;
            m_continueArea[0] = bounds.m_left + width * 0.14f;
            m_continueArea[1] = bounds.m_top + height * 0.36f;
            m_continueArea[2] = bounds.m_right - width * 0.14f;
            m_continueArea[3] = bounds.m_bottom - height * 0.20f;
            m_continueAreaValid = true;
        }
    }
}

bool KyPlayerSetupMenuItem::GetContinueArea(float& left, float& top, float& right, float& bottom) const
{
    left = m_continueArea[0];
    top = m_continueArea[1];
    right = m_continueArea[2];
    bottom = m_continueArea[3];
    return m_continueAreaValid;
}

// --- Scroll thumb --------------------------------------------------------------------------

namespace
{
// The bounds of a clip's children in its parent's space; invalid without a clip.
KyBounds2D LocalBounds(const KyMovieClipRef& clip)
{
    KyBounds2D box;
    if (clip.IsValid())
        clip.GetClip()->GetBounds(KyFlashMatrix(), box);
    return box;
}
}  // namespace

void KyPlayerSetupMenuItem::UpdateScrollBar()
{
    if (m_scrollThumb == nullptr || m_grid == nullptr || m_gridImage == nullptr)
        return;
    KyMovieClipObject* gridClip = m_gridImage->GetClip();
    KyMovieClipRef boxes = gridClip != nullptr ? gridClip->GetChildByPath("boxshapes") : KyMovieClipRef();
    KyMovieClipRef bar = boxes.GetChild("scrollbar");
    if (!bar.IsValid())
    {
        m_scrollTrackMeasured = false;
        m_scrollThumb->SetVisible(false);
        return;
    }
    // The track runs from the bar's top on its first frame to its bottom on its last.
    if (!m_scrollTrackMeasured)
    {
        bar.GotoFrame(1, true);
        const KyBounds2D first = LocalBounds(bar);
        bar.GotoFrame(bar.GetTotalFrames(), true);
        const KyBounds2D last = LocalBounds(bar);
        bar.GotoFrame(1, true);
        KyMovieClipObject* thumbClip = m_scrollThumb->GetClip();
        const KyBounds2D thumb =
            thumbClip != nullptr ? LocalBounds(KyMovieClipRef(thumbClip->GetClip(), thumbClip)) : KyBounds2D();
        if (!first.m_valid || !last.m_valid || !thumb.m_valid || thumb.m_bottom <= thumb.m_top)
        {
            m_scrollThumb->SetVisible(false);
            return;
        }
        const float gridX = m_gridImage->GetPosition().x;
        const float gridY = m_gridImage->GetPosition().y;
        // The bar's bounds are in the space of "boxshapes", which the grid image places.
        float boxesX = 0.0f, boxesY = 0.0f;
        boxes.GetPosition(boxesX, boxesY);
        const float originX = gridX + boxesX;
        const float originY = gridY + boxesY;
        m_scrollTrack[0] = originX + (first.m_left + first.m_right) * 0.5f;
        m_scrollTrack[1] = originY + first.m_top;
        m_scrollTrack[2] = originY + last.m_bottom;
        m_thumbHeight = thumb.m_bottom - thumb.m_top;
        m_thumbCentre = (thumb.m_top + thumb.m_bottom) * 0.5f;
        m_scrollTrackMeasured = true;
    }
    bar.SetVisible(false);
    float total = 0.0f, visible = 0.0f, offset = 0.0f;
    m_grid->GetScrollMetrics(total, visible, offset);
    ScrollThumb thumb;
    if (!m_grid->IsVisible() || !ComputeScrollThumb(total, visible, offset, m_scrollTrack[1], m_scrollTrack[2], thumb))
    {
        m_scrollThumb->SetVisible(false);
        return;
    }
    const float scale = thumb.length / m_thumbHeight;
    m_scrollThumb->SetScale(1.0f, scale);
    m_scrollThumb->SetPosition(m_scrollTrack[0], thumb.centre - scale * m_thumbCentre);
    m_scrollThumb->SetVisible(true);
}

bool KyPlayerSetupMenuItem::GetScrollTrack(float& x, float& top, float& bottom) const
{
    x = m_scrollTrack[0];
    top = m_scrollTrack[1];
    bottom = m_scrollTrack[2];
    return m_scrollTrackMeasured;
}

bool KyPlayerSetupMenuItem::ComputeScrollThumb(float total, float visible, float offset, float top, float bottom,
                                               ScrollThumb& out)
{
    if (!(total > visible) || !(bottom > top))
        return false;
    const float track = bottom - top;
    out.length = visible / total * track;
    // The thumb's top edge stands at the offset's share of the track, so the
    // last page puts its bottom edge on the track's end.
    out.centre = std::clamp(offset / total * track + top + out.length * 0.5f, top + out.length * 0.5f,
                            bottom - out.length * 0.5f);
    return true;
}

float KyPlayerSetupMenuItem::GetPageScroll(const ScrollThumb& thumb, float y)
{
    if (y < thumb.centre - thumb.length * 0.5f)
        return kPageScroll;
    if (y > thumb.centre + thumb.length * 0.5f)
        return -kPageScroll;
    return 0.0f;
}

bool KyPlayerSetupMenuItem::BeginThumbDrag(const ScrollThumb& thumb, float y, float& grabOffset)
{
    if (y < thumb.centre - thumb.length * 0.5f || y > thumb.centre + thumb.length * 0.5f)
        return false;
    grabOffset = y - thumb.centre;
    return true;
}

float KyPlayerSetupMenuItem::GetDragScrollOffset(float y, float grabOffset, float total, float visible, float top,
                                                 float bottom)
{
    // The inverse of the thumb's placement: its centre sits half a page below the offset's share.
    return bottom > top ? ((y - grabOffset) - top) * total / (bottom - top) - visible * 0.5f : 0.0f;
}

bool KyPlayerSetupMenuItem::DragScrollThumb(float x, float y, bool held)
{
    if (!m_scrollTrackMeasured || m_grid == nullptr || m_scrollThumb == nullptr)
        return false;
    float total = 0.0f, visible = 0.0f, offset = 0.0f;
    m_grid->GetScrollMetrics(total, visible, offset);
    if (m_thumbDragging)
    {
        if (!held)
        {
            EndScrollDrag();
            return true;
        }
        if (total > visible)
            m_grid->SetScrollOffset(std::clamp(
                GetDragScrollOffset(y, m_thumbGrab, total, visible, m_scrollTrack[1], m_scrollTrack[2]), 0.0f,
                total - visible));
        return true;
    }
    ScrollThumb thumb;
    if (!held || !m_scrollThumb->IsVisible() || std::fabs(x - m_scrollTrack[0]) > kThumbGrabHalfWidth ||
        !ComputeScrollThumb(total, visible, offset, m_scrollTrack[1], m_scrollTrack[2], thumb) ||
        !BeginThumbDrag(thumb, y, m_thumbGrab))
        return false;
    m_thumbDragging = true;
    return true;
}

void KyPlayerSetupMenuItem::EndScrollDrag()
{
    m_thumbDragging = false;
    m_thumbGrab = 0.0f;
}

// The pointer drags the item list's thumb in the editors and the lockbox;
// the rest of the panel's pointer input goes to its children (the grid).
bool KyPlayerSetupMenuItem::OnPointer(int32_t user, const KyMenuPointerState& pointer)
{
    if (user < 0 || user != m_user)
        return false;
    if (IsInState(kStateEditItem) || IsInState(kStateLockbox))
    {
        const KyMenuManager* menus = KyMenuManager::PeekInstance();
        const bool held = menus != nullptr && menus->IsSharedPointerButtonDown();
        const Math::KyVector3& origin = GetWorldPosition();
        if (DragScrollThumb(pointer.m_x - origin.x, pointer.m_y - origin.y, held))
            return true;
    }
    // In the editor the pointer over the sell button focuses it; over the grid, the grid.
    const bool editing = IsInState(kStateEditItem);
    const Math::KyVector2 at(pointer.m_x, pointer.m_y);
    if (editing && PressSellButton(at))
        return true;
    const bool taken = KyMenuItem::OnPointer(user, pointer);
    if (taken && editing && IsSellButtonFocused())
        SetSellButtonFocus(false);
    return taken;
}
