/*
 * Builds two lists that run in step, the tab's display entries and the base class's items, with
 * guns first and mutations after them, so one index finds both the picture data and the unlock
 * state. UnlockItems matches the profile's records to the items by name hash, and the drawing
 * methods then read the state and the entry at the same index. The detail panel has a mannequin
 * for guns and a video for mutations, and showing one puts the other away. A render delegate draws
 * the video through a callback that is handed the tab's own pointer.
 */
#include "game/menus/guide/KyGuideMenuItemTabWeapons.h"

#include <algorithm>
#include <cstdio>

#include "engine/anim/KyFlashRenderDelegate.h"
#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyHash.h"
#include "engine/render/KyRenderContext.h"
#include "engine/ui/KyMenuItemVideo.h"
#include "game/data/KyPerformanceScoreDataManager.h"
#include "game/menus/guide/KyGuideMannequin.h"
#include "game/menus/guide/KyGuideMenu_local.h"
#include "game/profile/KyLootManager_local.h"

namespace
{
void WeaponText(KyGuideTextSlot& slot, uint32_t colour, float scale, float width)
{
    KyScreenFontRenderDelegate* text = slot.Create();
    text->SetStyle(0, colour, 1.0f, 1, 0x00000080u, 0.25f);
    text->SetUniformScale(scale);
    text->SetMaxWidth(width);
}

// An invalid parent gives an empty reference instead of a lookup on it, so callers can pass the
// details clip on unchecked and test the result.
KyMovieClipRef WeaponChild(KyMovieClipRef clip, const char* name)
{
    return clip.IsValid() ? clip.GetChild(name) : KyMovieClipRef();
}
}  // namespace

KyGuideMenuItemTabWeapons::KyGuideMenuItemTabWeapons(const KyArmoryLibrary* armory,
                                                     const KyPerformanceScoreData* rewards,
                                                     const KyRelicLibrary* relics)
    : KyGuideMenuItemTabStandard(kKindWeapons), m_armory(armory)
{
    if (armory != nullptr)
    {
        AddGun(*armory, kStartingGun);
        for (const KyStringFixed<64>& name : GetRewardGunNames(rewards))
            AddGun(*armory, name.CStr());
    }
    if (relics != nullptr)
        for (const KyRelicData& relic : relics->GetRelics())
        {
            Entry entry;
            entry.labelKey = KyHash::Compute(relic.m_displayName.CStr());
            entry.descriptionKeys = DescriptionKeys(relic.m_guideDescriptions);
            entry.isMutation = true;
            entry.icon = relic.m_icon;
            entry.video = relic.m_video;
            // The entry and its item are pushed together, because the drawing code uses an item
            // index directly on m_entries. Adding to one list alone would shift every later
            // picture against its state.
            m_entries.push_back(entry);
            Item item;
            item.hash = KyHash::Compute(relic.m_name.CStr());
            m_items.push_back(item);
        }
    // The grid takes the item count, so both lists must be complete by this point.
    SetupGrid(3, 5, GetItemCount());
    WeaponText(m_label, 0xFFFD4FFFu, 0.875f, 212.0f);
    for (KyGuideTextSlot& description : m_descriptions)
        WeaponText(description, 0xFFFFFFFFu, 0.6875f, 260.0f);
    m_videoDelegate = std::make_unique<KyFlashRenderDelegate>();
    m_videoDelegate->SetRenderCallback(this, &KyGuideMenuItemTabWeapons::DrawVideo);
    m_mannequin = KyGuideMannequin_Duvev::Make();
}

// Defined here because the unique_ptr needs the full type of KyFlashRenderDelegate to delete it,
// and the header only declares that class. DestroyVideo does nothing more when Destroy has already
// run.
KyGuideMenuItemTabWeapons::~KyGuideMenuItemTabWeapons() { DestroyVideo(); }

void KyGuideMenuItemTabWeapons::Destroy()
{
    m_label.Destroy();
    for (KyGuideTextSlot& description : m_descriptions)
        description.Destroy();
    // The delegate leaves its clip before the video it draws is destroyed, and the base class is
    // torn down last.
    DetachVideo();
    DestroyVideo();
    KyGuideMannequin_Duvev::DestroyHeld(m_mannequin);
    KyGuideMenuItemTabStandard::Destroy();
}

std::vector<KyStringFixed<64>> KyGuideMenuItemTabWeapons::GetRewardGunNames(const KyPerformanceScoreData* rewards)
{
    // A gun awarded by two sets is listed twice, since duplicates are kept. Null rewards give an
    // empty list, which leaves the starting gun as the one gun considered.
    std::vector<KyStringFixed<64>> names;
    if (rewards != nullptr)
        for (const KyPerformanceRewardSet& set : rewards->rewardSets)
            for (const KyPerformanceRewardItem& reward : set.items)
                if (reward.type == kPerformanceRewardGun)
                    names.push_back(reward.id);
    return names;
}

void KyGuideMenuItemTabWeapons::AddGun(const KyArmoryLibrary& armory, const char* id)
{
    // The item is keyed by the hash of the gun's id, which is what UnlockItems compares, while the
    // label uses the hash of the gun's name. An id the armory doesn't know adds neither entry nor
    // item.
    const uint32_t hash = KyHash::Compute(id);
    KyGunData gun;
    if (!armory.GetGunData(hash, gun))
        return;
    Entry entry;
    entry.labelKey = KyHash::Compute(gun.name.CStr());
    entry.descriptionKeys = DescriptionKeys(gun.guidedescriptions);
    entry.displayFrame = static_cast<int32_t>(gun.weapondisplay.frame);
    m_entries.push_back(entry);
    Item item;
    item.hash = hash;
    m_items.push_back(item);
}

// Opens at most one item per call. If a gun is listed at indices 2 and 6, the first unlock record
// opens 2 and a second record of the same gun opens 6. A hash that matches no locked item changes
// nothing.
void KyGuideMenuItemTabWeapons::UnlockFirstLocked(uint32_t hash)
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].hash == hash && m_items[i].state == kStateLocked)
        {
            UnlockItem(static_cast<int32_t>(i));
            return;
        }
}

void KyGuideMenuItemTabWeapons::UnlockItems(int32_t userIndex, KyGameUserProfile* profile, KyMetricsManager*)
{
    // Runs before the profile test, so the mannequin is handed the user even when there is no
    // profile to read unlocks from.
    KyGuideMannequin_Duvev::Equip(m_mannequin.Get(), userIndex, profile, m_armory);
    if (profile == nullptr)
        return;
    for (const KyStringFixed<64>& gun : profile->GetGunUnlocks())
        UnlockFirstLocked(KyHash::Compute(gun.CStr()));
    KyInventory& inventory = profile->GetInventory();
    for (int32_t i = 0; i < inventory.GetRelicCount(); ++i)
    {
        const KyInventoryItem* held = inventory.GetRelicItem(i);
        if (const KyRelicItemData* relic = held != nullptr ? held->AsRelic() : nullptr)
            UnlockFirstLocked(relic->relicId);
    }
}

void KyGuideMenuItemTabWeapons::DrawItemGrid(int32_t, float, KyMovieClipRef guide)
{
    KyMovieClipRef page = GetPageClip(guide);
    if (!page.IsValid())
        return;
    // Cell i shows item first + i. With fifteen cells to a page, page 1 starts at item 15 and its
    // cell 4 shows item 19. The selection is a cell number within the page, so it is compared with
    // i and not with the item index.
    const int32_t first = GetCurrentPage() * GetItemsPerPage();
    const int32_t selected = GetSelectedRow() * GetColumns() + GetSelectedColumn();
    for (int32_t i = 0; i < GetItemsPerPage(); ++i)
    {
        KyMovieClipRef cell = GetItemClip(i, page);
        const Item* item = GetItem(first + i);
        if (!cell.IsValid())
            continue;
        // The last page may be partly filled: with 18 items, page 1 shows cells 0 to 2 and hides
        // the other twelve.
        if (item == nullptr)
        {
            cell.SetVisible(false);
            continue;
        }
        const Entry& entry = m_entries[static_cast<size_t>(first + i)];
        cell.GotoFrame(static_cast<uint16_t>(item->state), false);
        cell.SetVisible(true);
        if (KyMovieClipRef mark = cell.GetChild("selected"); mark.IsValid())
            mark.SetVisible(i == selected);
        const char* label = entry.isMutation ? "mutation" : GetProgressKeyName();
        if (KyMovieClipRef icon = cell.GetChild("icon"); icon.IsValid())
        {
            icon.GotoLabel(label, false);
            if (KyMovieClipRef inner = icon.GetChild(label); inner.IsValid())
            {
                // The icon's label and the child inside it share one name, so the child is fetched
                // after the jump to that label. A mutation picks its picture by label, a gun by
                // frame number, where a display frame of 0 is raised to 1.
                if (entry.isMutation)
                    inner.GotoLabel(entry.icon.CStr(), true);
                else
                    inner.GotoFrame(static_cast<uint16_t>(std::max(1, entry.displayFrame)), true);
            }
        }
        if (item->state == kStateUnlocked)
            ShowClaimPrompt(cell, i == selected);
        NoteItemShown(first + i);
    }
}

void KyGuideMenuItemTabWeapons::DrawItemDetail(int32_t, float dt, KyMovieClipRef details)
{
    const int32_t index = GetSelectedIndex();
    const Item* item = GetItem(index);
    if (item != nullptr && details.IsValid())
        details.GotoLabel(m_entries[static_cast<size_t>(index)].isMutation ? "mutation" : "weapon", false);
    // No item and a locked item look the same: the check shows locked, and the texts, mannequin
    // and video of the previous selection are let go.
    if (item == nullptr || item->state == kStateLocked)
    {
        DrawCheck(kStateLocked, details);
        ReleaseDetailTexts();
        return;
    }
    const Entry& entry = m_entries[static_cast<size_t>(index)];
    DrawCheck(item->state, details);
    m_label.SetTextFromString(entry.labelKey);
    m_label.AttachTo(WeaponChild(details, "label"));
    DrawDescriptionLines(m_descriptions, entry.descriptionKeys, details);
    if (entry.isMutation)
    {
        KyGuideMannequin_Duvev::HideHeld(m_mannequin.Get());
        ShowVideo(entry, dt, details);
        return;
    }
    if (m_mannequin.Get() != nullptr)
    {
        m_mannequin->SetPartFrame("duvev.gun1", entry.displayFrame);
        m_mannequin->ShowIn(details, dt);
    }
    DestroyVideo();
}

void KyGuideMenuItemTabWeapons::ReleaseDetailTexts()
{
    m_label.Detach();
    for (KyGuideTextSlot& description : m_descriptions)
        description.Detach();
    KyGuideMannequin_Duvev::HideHeld(m_mannequin.Get());
    DetachVideo();
    DestroyVideo();
}

// --- The mutation's preview video ------------------------------------------------------

// The selected mutation's video: started when the selection lands on it,
// replaced when the name changes, drawn in the details' "video" child.
void KyGuideMenuItemTabWeapons::ShowVideo(const Entry& entry, float dt, KyMovieClipRef details)
{
    const uint32_t key = KyHash::Compute(entry.video.CStr());
    if (key != m_videoKey)
    {
        // DestroyVideo resets m_videoKey, so the new key has to be stored after it. Once stored,
        // later frames with the same name skip this block and just tick the video.
        DestroyVideo();
        m_videoKey = key;
        CreateVideo(entry.video.CStr());
    }
    if (m_video.Get() != nullptr)
        m_video->Tick(dt);
    KyMovieClipRef place = WeaponChild(details, "video");
    // The target is set again only when the delegate sits in another clip, so a steady selection
    // doesn't reattach it each frame.
    if (m_videoDelegate && place.IsValid() && m_videoDelegate->GetOwnerClip() != place.GetClip())
        m_videoDelegate->SetTarget(place.GetClip());
}

void KyGuideMenuItemTabWeapons::CreateVideo(const char* name)
{
    if (m_video.Get() != nullptr || name == nullptr || name[0] == '\0')
        return;
    m_video = new KyMenuItemVideo(kVideoWidth, kVideoHeight, name, nullptr);
    m_video->RegisterCallback(1.0f, 1);
}

void KyGuideMenuItemTabWeapons::DestroyVideo()
{
    if (m_video.Get() != nullptr)
    {
        m_video->Destroy();
        m_video = nullptr;
    }
    m_videoKey = kNoVideo;
}

void KyGuideMenuItemTabWeapons::DetachVideo()
{
    if (m_videoDelegate)
        m_videoDelegate->SetTarget(nullptr);
}

bool KyGuideMenuItemTabWeapons::IsVideoDrawnIn(KyMovieClipRef clip) const
{
    return m_videoDelegate && clip.IsValid() && m_videoDelegate->GetOwnerClip() == clip.GetClip();
}

// Centred on the clip it draws in: the render context's translation is the clip's place.
void KyGuideMenuItemTabWeapons::DrawVideo(void* self, KyRenderer* renderer, KyRenderContext* context,
                                          KyFlashRenderDelegate*)
{
    KyMenuItemVideo* video = static_cast<KyGuideMenuItemTabWeapons*>(self)->m_video.Get();
    if (video == nullptr || context == nullptr)
        return;
    const KyFlashMatrix& at = context->GetTransform();
    // The video is placed by its top left corner. For a clip at (400, 300) the 240 by 135 video
    // goes to (280, 232.5), which puts its middle on the clip.
    video->SetPosition(at.m_translateX - kVideoWidth * 0.5f, at.m_translateY - kVideoHeight * 0.5f);
    video->SetVisible(true);
    video->Render(renderer, context);
}
