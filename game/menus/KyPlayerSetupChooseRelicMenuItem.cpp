/*
 * Presents relic ids and bonus items as one row of slots and redraws the reward card from that
 * state. Relics take the low indices and bonus items follow, so the single index m_selected serves
 * both lists and the getters translate it back. Each change to the choices or the highlight ends
 * in UpdateDisplay, which Tick also calls. Relics have to be set before bonus items, since the
 * bonus list is cut to the room left at that moment. The text delegates are held by raw pointers
 * and target clips of the card, so they are released before the card is destroyed.
 */
#include "game/menus/KyPlayerSetupChooseRelicMenuItem.h"

#include <algorithm>
#include <cstdio>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemVideo.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/PlatformUser.h"
#include "game/menus/KyPlayerSetupMenuItem_local.h"
#include "game/menus/setup/KyReadyButtonMenuItem.h"

namespace
{
constexpr uint32_t kChooserWhite = 0xFFFFFFFFu;
constexpr uint32_t kChooserPromptColour = 0xFFEF85FFu;
constexpr uint32_t kChooserOutline = 0x202020FFu;
constexpr uint32_t kChooserRussian = 16;
constexpr int32_t kChooserSoundNavigate = 0;
// Frames of a slot: 1 plain, 2 highlighted; of its icon: 1 a relic, 2 a hat,
// 3 a gun, 4 a boost, 5 (the last) nothing or an unknown relic.
constexpr uint16_t kIconRelic = 1;
constexpr uint16_t kIconEmpty = 5;

// The caller owns the returned delegate and has to delete it. A maxWidth of zero or less sets no
// width limit, which is how the grenade line is made.
KyScreenFontRenderDelegate* ChooserText(float scale, uint32_t colour, int32_t alignment, float maxWidth)
{
    auto* text = new KyScreenFontRenderDelegate();
    text->SetStyle(0, colour, 1.0f, alignment, kChooserOutline, 0.25f);
    text->SetUniformScale(scale);
    if (maxWidth > 0.0f)
        text->SetMaxWidth(maxWidth);
    return text;
}

bool IsWideTextLanguage()
{
    // True makes the constructor pick smaller scales for the two upper lines, for example 0.68
    // instead of 0.85 for the top one, while the width limits stay the same.
    const uint32_t language = KyLocalizationUtils::GetLanguageId();
    return KyLocalizationUtils::IsAsianLanguage(language) || language == kChooserRussian;
}

uint16_t BonusIconFrame(const KyInventoryItem& item)
{
    // A kind without a case here falls back to the empty frame, so a new kind of item shows no
    // icon until it gets its own frame.
    switch (item.GetKind())
    {
    case KyInventoryItem::kHat:
        return 2;
    case KyInventoryItem::kGun:
        return 3;
    case KyInventoryItem::kBoost:
        return 4;
    default:
        return kIconEmpty;
    }
}

const char* BonusKindName(const KyInventoryItem& item)
{
    // Covers the same kinds as BonusIconFrame, so a slot has both an icon and a name or neither.
    // The result is a text id that the slot's delegate looks up.
    switch (item.GetKind())
    {
    case KyInventoryItem::kHat:
        return "ksiHat";
    case KyInventoryItem::kGun:
        return "ksiGun";
    case KyInventoryItem::kBoost:
        return "ksiBoost";
    default:
        return "";
    }
}
}  // namespace

KyPlayerSetupChooseRelicMenuItem::KyPlayerSetupChooseRelicMenuItem(KyGameUserManagerBase* users,
                                                                   const KyRelicLibrary* relics)
    : m_users(users), m_relics(relics)
{
    SetItemFlag(kItemFocusable, false);
    m_card = new KyMenuItemImage(kCardClip);
    AddChild(m_card.Get(), 0);
    const bool wide = IsWideTextLanguage();
    m_line0 = ChooserText(wide ? 0.68f : 0.85f, kChooserWhite, KyScreenFontRenderDelegate::kAlignCentre, 280.0f);
    m_prompt = ChooserText(wide ? 0.45f : 0.5f, kChooserPromptColour, KyScreenFontRenderDelegate::kAlignCentre, 470.0f);
    m_line2 = ChooserText(0.5f, kChooserWhite, KyScreenFontRenderDelegate::kAlignCentre, 0.0f);
    m_line2->SetText("ksiReplacesGrenade", true);
    m_name = ChooserText(0.5f, kChooserWhite, 0, 124.0f);
    for (auto*& name : m_slotNames)
        name = ChooserText(0.4f, kChooserWhite, KyScreenFontRenderDelegate::kAlignCentre, 76.0f);
    // The ready button is built from two clips of the card. Without a card clip it is never
    // created, which is why later uses test m_readyButton for null.
    if (KyMovieClipObject* clip = m_card->GetClip())
    {
        m_readyButton = new KyReadyButtonMenuItem(users);
        m_readyButton->SetClips(clip->GetChildByPath("ready"), clip->GetChildByPath("continuetxt"), false);
        AddChild(m_readyButton.Get(), 0);
    }
    // Has to follow the creation of the button, so that the button itself starts hidden and not
    // ready and agrees with the two stored flags.
    SetReadyButton(false, false);
}

// After Destroy the pointers are already null, so this second release deletes nothing.
KyPlayerSetupChooseRelicMenuItem::~KyPlayerSetupChooseRelicMenuItem() { ReleaseTexts(); }

void KyPlayerSetupChooseRelicMenuItem::ReleaseTexts()
{
    // The pointer is taken by reference so that the member itself becomes null. The target is
    // dropped before the delete so that the delegate lets go of its clip first.
    auto release = [](KyScreenFontRenderDelegate*& text) {
        if (text != nullptr)
            text->SetTarget(nullptr);
        delete text;
        text = nullptr;
    };
    release(m_line0);
    release(m_prompt);
    release(m_line2);
    release(m_name);
    for (auto*& name : m_slotNames)
        release(name);
}

void KyPlayerSetupChooseRelicMenuItem::Destroy()
{
    // The texts go first, while the card's clips they target still exist. The base class is torn
    // down last, after the children held here.
    ReleaseTexts();
    DestroyVideo();
    if (m_readyButton != nullptr)
        m_readyButton->Destroy();
    m_readyButton = nullptr;
    if (m_card != nullptr)
        m_card->Destroy();
    m_card = nullptr;
    KyMenuItem::Destroy();
}

void KyPlayerSetupChooseRelicMenuItem::SetUser(int32_t user)
{
    m_user = user;
    // Cleared before the lookup, so a negative index, an absent user or a user without a profile
    // leaves the hint off.
    m_line2Flag = false;
    const KyGameUserBase* shown = m_users != nullptr && user >= 0 ? m_users->GetActiveGameUser(user) : nullptr;
    // The grenade hint is for players who have not yet owned two relics.
    if (shown != nullptr && shown->m_profile != nullptr)
        m_line2Flag = shown->m_profile->GetInventory().GetRelicCount() < 2;
    // The cast passes null through, so an absent user and a user of another type both end with an
    // empty name.
    const auto* gameUser = dynamic_cast<const KyGameUser*>(shown);
    const PlatformUser* platform = gameUser != nullptr ? gameUser->GetPlatformUser() : nullptr;
    m_name->SetText(platform != nullptr ? platform->GetDisplayName() : "", false);
    if (m_readyButton != nullptr)
    {
        m_readyButton->SetUserIndex(user);
        m_readyButton->Refresh();
    }
    UpdateDisplay();
}

void KyPlayerSetupChooseRelicMenuItem::SetRelicIds(const std::vector<uint32_t>& ids)
{
    // The highlight keeps its slot number, not its relic. With slot 2 highlighted, a change from
    // three relics to two and no bonus items leaves two choices, so the highlight returns to 0.
    m_relicIds = ids;
    if (m_selected >= GetChoiceCount())
        m_selected = 0;
    UpdateDisplay();
}

void KyPlayerSetupChooseRelicMenuItem::SetBonusItems(const std::vector<KyInventoryItem>& items)
{
    // Only four slots exist: the bonus items take those the relics leave.
    const size_t room = m_relicIds.size() < size_t(kSlotCount) ? size_t(kSlotCount) - m_relicIds.size() : 0;
    m_bonusItems.assign(items.begin(), items.begin() + std::min(items.size(), room));
    if (m_selected >= GetChoiceCount())
        m_selected = 0;
    UpdateDisplay();
}

bool KyPlayerSetupChooseRelicMenuItem::SelectRelic(uint32_t relicId)
{
    // kNoRelic is the value for having no relic highlighted, so it is never searched for as an id.
    if (relicId == kNoRelic)
        return false;
    for (size_t i = 0; i < m_relicIds.size() && i < size_t(kSlotCount); ++i)
        if (m_relicIds[i] == relicId)
        {
            m_selected = int32_t(i);
            UpdateDisplay();
            return true;
        }
    return false;
}

uint32_t KyPlayerSetupChooseRelicMenuItem::GetSelectedRelicId() const
{
    return m_selected >= 0 && size_t(m_selected) < m_relicIds.size() ? m_relicIds[size_t(m_selected)] : kNoRelic;
}

const KyInventoryItem* KyPlayerSetupChooseRelicMenuItem::GetSelectedBonusItem() const
{
    // Signed arithmetic lets the result go negative while a relic is highlighted. With two relics,
    // selection 1 gives -1 and null, and selection 3 gives bonus item 1. The pointer refers into
    // m_bonusItems and lasts only until that list is next assigned.
    const int32_t bonus = m_selected - int32_t(m_relicIds.size());
    return bonus >= 0 && size_t(bonus) < m_bonusItems.size() ? &m_bonusItems[size_t(bonus)] : nullptr;
}

void KyPlayerSetupChooseRelicMenuItem::SetSelectionIndex(int32_t index)
{
    if (index < 0 || index >= kSlotCount || index >= GetChoiceCount())
        return;
    m_selected = index;
    UpdateDisplay();
}

// --- Input ---------------------------------------------------------------------------------

bool KyPlayerSetupChooseRelicMenuItem::OnNavigate(int32_t, int32_t direction)
{
    // The count is capped at the slots on the card, so the highlight never moves to a choice that
    // has no slot.
    const int32_t count = std::min(GetChoiceCount(), kSlotCount);
    if ((direction != 2 && direction != 3) || count <= 0)
        return true;
    // A step to the left is written as three steps to the right modulo four, which keeps the index
    // from going negative.
    const int32_t step = direction == 3 ? 1 : kSlotCount - 1;
    int32_t next = m_selected;
    for (int32_t tries = 0; tries < kSlotCount; ++tries)
    {
        // Slots without a choice are skipped. With three choices, left from slot 0 tries slot 3,
        // finds it unused and stops at slot 2.
        next = (next + step) % kSlotCount;
        if (next < count)
            break;
    }
    // With a single choice the search comes back to the same slot, so neither the sound nor a
    // redraw follows.
    if (next != m_selected && next < count)
    {
        m_selected = next;
        KyMenuUtils::PlayMenuSound(kChooserSoundNavigate);
        UpdateDisplay();
    }
    return true;
}

int32_t KyPlayerSetupChooseRelicMenuItem::SlotAt(const Math::KyVector2& point) const
{
    KyMovieClipObject* clip = m_card != nullptr ? m_card->GetClip() : nullptr;
    if (clip == nullptr)
        return -1;
    for (int32_t i = 0; i < kSlotCount && i < GetChoiceCount(); ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "relic%d", int(i));
        KyMovieClipRef slot = clip->GetChildByPath(name);
        if (!slot.IsValid())
            continue;
        Math::KyVector3 centre;
        slot.GetWorldPosition(centre);
        // The edges count as inside. A slot centred at (100, 200) takes x from 74 to 126 and y
        // from 174 to 226. If two boxes overlapped, the lower slot would win.
        if (point.x >= centre.x - kSlotHitHalf && point.x <= centre.x + kSlotHitHalf &&
            point.y >= centre.y - kSlotHitHalf && point.y <= centre.y + kSlotHitHalf)
            return i;
    }
    return -1;
}

bool KyPlayerSetupChooseRelicMenuItem::HitTestPointer(const Math::KyVector2& point)
{
    return IsEnabled() && SlotAt(point) >= 0;
}

bool KyPlayerSetupChooseRelicMenuItem::TapAt(const Math::KyVector2& point)
{
    const int32_t slot = SlotAt(point);
    // A tap beside the slots is still reported as handled, but changes nothing and raises no
    // event.
    if (slot < 0)
        return true;
    if (slot != m_selected)
    {
        m_selected = slot;
        UpdateDisplay();
    }
    // Raised after the selection is stored, so a listener that asks for the selected relic or
    // bonus item gets the tapped one. A tap on the slot already highlighted raises it too.
    m_chosen.Invoke();
    return true;
}

bool KyPlayerSetupChooseRelicMenuItem::OnGestureTapLeft(int32_t user, const KyInputEvent& event)
{
    // Only the user this panel belongs to may choose. Taps of others are returned as not handled.
    if (!IsEnabled() || user != m_user || m_card == nullptr || m_card->GetClip() == nullptr)
        return false;
    return TapAt(KyMenuUtils::EventToMenuPoint(event));
}

void KyPlayerSetupChooseRelicMenuItem::SetReadyButton(bool shown, bool ready)
{
    // The state is stored even when there is no button, so the getters still answer with what the
    // owner last asked for.
    m_readyShown = shown;
    m_ready = ready;
    if (m_readyButton != nullptr)
    {
        m_readyButton->SetVisible(shown);
        m_readyButton->SetReady(ready);
        m_readyButton->Refresh();
    }
}

// --- Display -------------------------------------------------------------------------------

void KyPlayerSetupChooseRelicMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    UpdateDisplay();
}

const char* KyPlayerSetupChooseRelicMenuItem::ChoiceName(int32_t slot) const
{
    // The slot must not be negative, as it is used as an unsigned index. A slot past both lists,
    // or a relic the library does not know, yields an empty name.
    if (size_t(slot) < m_relicIds.size())
    {
        const KyRelicData* relic = m_relics != nullptr ? m_relics->FindRelic(m_relicIds[size_t(slot)]) : nullptr;
        return relic != nullptr ? relic->m_displayName.CStr() : "";
    }
    const size_t bonus = size_t(slot) - m_relicIds.size();
    return bonus < m_bonusItems.size() ? BonusKindName(m_bonusItems[bonus]) : "";
}

void KyPlayerSetupChooseRelicMenuItem::UpdateDisplay()
{
    KyMovieClipObject* clip = m_card != nullptr ? m_card->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "relic%d", int(i));
        KyMovieClipRef slot = clip->GetChildByPath(name);
        if (!slot.IsValid())
            continue;
        // The highlight also requires a real choice. With nothing offered, m_selected is still 0
        // but slot 0 stays plain.
        slot.GotoFrame(i == m_selected && i < GetChoiceCount() ? 2 : 1, true);
        uint16_t iconFrame = kIconEmpty;
        if (size_t(i) < m_relicIds.size())
            iconFrame = m_relics != nullptr && m_relics->FindRelic(m_relicIds[size_t(i)]) != nullptr ? kIconRelic
                                                                                                      : kIconEmpty;
        else if (size_t(i) - m_relicIds.size() < m_bonusItems.size())
            iconFrame = BonusIconFrame(m_bonusItems[size_t(i) - m_relicIds.size()]);
        if (KyMovieClipRef icon = slot.GetChild("icon"); icon.IsValid())
            icon.GotoFrame(iconFrame, true);
        if (KyMovieClipRef label = slot.GetChild("name"); label.IsValid())
        {
            // The target is set again on each pass, so the text follows whichever clip the label
            // path finds now.
            m_slotNames[i]->SetTarget(label.GetClip());
            m_slotNames[i]->SetText(ChoiceName(i), true);
        }
    }
    if (KyMovieClipRef username = clip->GetChildByPath("username"); username.IsValid())
        m_name->SetTarget(username.GetClip());
    UpdateLabels();
}

void KyPlayerSetupChooseRelicMenuItem::UpdateLabels()
{
    // Relies on UpdateDisplay, its only caller, having checked both the card and its clip.
    KyMovieClipObject* clip = m_card->GetClip();
    m_line0Key = m_relicIds.empty() ? "ksiChooseAReward" : "ksiMutationUnlocked";
    if (KyMovieClipRef line0 = clip->GetChildByPath("line0"); line0.IsValid())
    {
        m_line0->SetTarget(line0.GetClip());
        m_line0->SetText(m_line0Key, true);
    }
    // Without bonus items the relic prompt is used, even when there are no relics either. Bonus
    // items alone give the text that all mutations are unlocked, and a mix of both gives the bonus
    // prompt.
    m_promptKey = m_bonusItems.empty()  ? "ksiChooseRelicPrompt"
                  : m_relicIds.empty() ? "ksiAllMutationsUnlocked"
                                       : "ksiChooseBonusPrompt";
    if (KyMovieClipRef prompt = clip->GetChildByPath("choosemutation"); prompt.IsValid())
    {
        m_prompt->SetTarget(prompt.GetClip());
        m_prompt->SetText(m_promptKey, true);
    }
    const uint32_t relicId = GetSelectedRelicId();
    const KyRelicData* relic = m_relics != nullptr && relicId != kNoRelic ? m_relics->FindRelic(relicId) : nullptr;
    // The hint needs a highlighted relic that the library knows, so it disappears while the
    // highlight is on a bonus item.
    m_line2Shown = relic != nullptr && m_line2Flag;
    if (KyMovieClipRef line2 = clip->GetChildByPath("line2"); line2.IsValid())
    {
        m_line2->SetTarget(line2.GetClip());
        line2.SetVisible(m_line2Shown);
    }
    if (relic != nullptr)
    {
        // The video is rebuilt only when the highlighted relic changes. Without this test the call
        // on each tick would restart it every frame.
        if (m_video == nullptr || m_videoRelic != relicId)
        {
            CreateVideo(relic->m_video.CStr());
            // A relic without a video name leaves m_video null, so no relic is recorded as playing
            // and the next pass tries again.
            m_videoRelic = m_video != nullptr ? relicId : kNoRelic;
        }
    }
    else
        DestroyVideo();
    if (m_video == nullptr)
        return;
    KyMovieClipRef place = clip->GetChildByPath("video");
    m_video->SetVisible(place.IsValid());
    if (place.IsValid())
    {
        float x = 0.0f, y = 0.0f;
        place.GetPosition(x, y);
        // The video is placed by its corner, so half its size is subtracted to centre it on the
        // clip. A clip at (200, 100) puts it at (80, 32.5).
        m_video->SetPosition(x - kVideoWidth * 0.5f, y - kVideoHeight * 0.5f);
    }
}

void KyPlayerSetupChooseRelicMenuItem::CreateVideo(const char* name)
{
    // The old video goes even when the new name turns out to be empty, so a relic without a video
    // never shows the previous one.
    DestroyVideo();
    if (name == nullptr || name[0] == '\0')
        return;
    // The video list knows a video by its bare id; the folder is the list's.
    m_video = new KyMenuItemVideo(kVideoWidth, kVideoHeight, name, nullptr);
    m_video->RegisterCallback(1.0f, 1);
    AddChild(m_video.Get(), 0);
}

void KyPlayerSetupChooseRelicMenuItem::DestroyVideo()
{
    if (m_video != nullptr)
        m_video->Destroy();
    m_video = nullptr;
    // Cleared together with the video, so that highlighting the same relic again creates its video
    // anew.
    m_videoRelic = kNoRelic;
}
