// The player setup panel's per-frame display: the ready line with its
// warnings, the lockbox's capacity warning, and the item list's scroll thumb.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/core/KyLocalizationUtils.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "game/menus/KyPlayerSetupMenuItem.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"

namespace
{
// Languages whose warning line is drawn 12 units further left.
constexpr uint32_t kShiftedWarningLanguages[] = {3, 5, 6, 16};
constexpr float kWarningShift = 12.0f;
constexpr float kPromptY = 200.0f;
}  // namespace

void KyPlayerSetupMenuItem::CreateReadyLabel()
{
    m_readyLabel = new KyMenuItemLabel();
    m_readyLabel->SetTextKey("ksiReadyUp");
    m_readyLabel->SetMaxWidth(450.0f);
    m_readyLabel->SetRenderOverride(0x202020FFu, 0.25f);
    m_readyLabel->SetScale(0.5f, 0.5f);
    m_readyLabel->SetPosition(0.0f, kPromptY);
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

void KyPlayerSetupMenuItem::UpdatePrompts()
{
    if (m_readyLabel == nullptr)
        return;
    // The ready line shows on the gear and statistics pages of a local user.
    const bool shown = m_user >= 0 && !IsRemoteUser() &&
                       (IsInState(kStateSelectEquipment) || IsInState(kStateShowStats) || IsInState(kStateReady));
    const char* key = shown ? GetReadyLabelKey() : "ksiReadyUp";
    if (std::strcmp(m_readyLabelKey.CStr(), key) != 0)
    {
        m_readyLabelKey = key;
        m_readyLabel->SetTextKey(key);
    }
    m_readyLabel->SetPosition(GetReadyLabelShift(key, KyLocalizationUtils::GetLanguageId()), kPromptY);
    m_readyLabel->SetVisible(shown && m_readyHighlight);
    if (m_startMode == kStartLockbox)
    {
        const KyGameUserProfile* profile = GetProfile();
        m_capacityWarning =
            profile != nullptr
                ? GetCapacityWarning(profile->GetInventory().GetItemCount(), KyInventory::GetMaxItemCapacity(),
                                     (KyGameUserProfileUtils::GetMiscFlags(profile) & 0x4u) != 0)
                : kCapacityNone;
    }
}

// --- Scroll thumb --------------------------------------------------------------------------

bool KyPlayerSetupMenuItem::ComputeScrollThumb(float total, float visible, float offset, float top, float bottom,
                                               ScrollThumb& out)
{
    if (!(total > visible) || !(bottom > top))
        return false;
    const float track = bottom - top;
    out.length = visible / total * track;
    out.centre = std::clamp(offset / total * track + top, top + out.length * 0.5f, bottom - out.length * 0.5f);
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

float KyPlayerSetupMenuItem::GetDragScrollOffset(float y, float grabOffset, float total, float top, float bottom)
{
    return bottom > top ? ((y - grabOffset) - top) * total / (bottom - top) : 0.0f;
}
