// The licence terminal's minimap of the coming node map and the places the
// bought licences' node-map effects take on it: the lockboxes an effect adds
// and the icons of the blocks it changes, hidden as the map is built and
// shown one effect at a time, with a flourish each, as the countdown walks
// over the bought rows.
#include "game/menus/lockbox/KyMothershipLicenseV3MenuItem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyLevelPlaylist.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/data/KyMothershipCoinSettings.h"
#include "game/level/KyLevelUtils.h"
#include "game/menus/KyNodeMapMenuUtils.h"

namespace
{
constexpr uint32_t kLicenceMapNodeMapEffect = KyHash::Compute("nodemapmodifier");
constexpr uint32_t kLicenceMapDeltaLockboxes = KyHash::Compute("deltalockboxcount");
constexpr uint32_t kLicenceMapDeltaMaxAllowed = KyHash::Compute("deltamaxallowed");
// Compared with the low byte of a cell's value; a cell holding it gets no block in BuildMiniMap.
constexpr uint8_t kLicenceMapEmptyCell = 0xFF;
// The icons of the four placement rules a licence can raise, by rule.
struct LicenceMapRuleIcon
{
    uint32_t rule;
    const char* icon;
};
constexpr LicenceMapRuleIcon kLicenceMapRuleIcons[] = {{KyHash::Compute("2xcoin"), "2xcoins"},
                                   {KyHash::Compute("heart"), "heart"},
                                   {KyHash::Compute("dropspecialitem"), "special"},
                                   {KyHash::Compute("mothershipcoin"), "mothershipcoin"}};
// Frame labels of the block clip itself. FindLockboxTargets accepts "key1" but not "city1", so a
// lockbox that has been hidden is no longer found by a new search.
constexpr const char* kLicenceMapLockboxShown = "key1";
constexpr const char* kLicenceMapLockboxHidden = "city1";
constexpr int32_t kLicenceMapFlourishSpacing = 4;

using LicenceMapTarget = KyMothershipLicenseV3MenuItem::EffectTarget;

// Takes up to count targets (at least one) from the source, each on a block
// not yet in the result; a taken source target is marked taken.
void LicenceMapCollectTargets(int32_t count, std::vector<LicenceMapTarget>& source, std::vector<LicenceMapTarget>& out)
{
    // The result is checked against count after a target is pushed, which is why a count of 0
    // still takes one. Whatever out already holds counts too. With source blocks 3, 3, 5 and count
    // 2 the result is 3 and 5; the second target on 3 stays in the source for a later effect.
    for (LicenceMapTarget& target : source)
    {
        if (target.block < 0)
            continue;
        const bool known = std::any_of(out.begin(), out.end(), [&](const LicenceMapTarget& t) { return t.block == target.block; });
        if (known)
            continue;
        out.push_back(target);
        // The default target stands for taken: the test for a negative block passes over it when
        // the next effect draws from the same source.
        target = LicenceMapTarget();
        if (int32_t(out.size()) >= count)
            return;
    }
}

// The name is the frame label of the clip's "icon" child, not of the clip itself. A missing clip
// or a child without a label matches nothing.
bool LicenceMapIconLabelIs(KyMovieClipObject* icon, const char* name)
{
    if (icon == nullptr)
        return false;
    KyStringFixed<64> label;
    return icon->GetChildByName("icon").GetCurrentFrameLabel(label) && std::strcmp(label.CStr(), name) == 0;
}

bool LicenceMapIsLockbox(const LicenceMapTarget& target)
{
    return std::strcmp(target.name.CStr(), KyMothershipLicenseV3MenuItem::kLockboxTargetName) == 0;
}
}  // namespace

// The waiting flourishes go with the blocks, since their targets are indices into the list emptied
// here and would point at other blocks after a rebuild.
void KyMothershipLicenseV3MenuItem::ClearMiniMap()
{
    for (KyMiniMapUtils::MiniMapBlockPtr& block : m_miniMapBlocks)
        if (block)
            block->Clear();
    m_miniMapBlocks.clear();
    m_flourishCount = 0;
}

void KyMothershipLicenseV3MenuItem::BuildMiniMap(const KyNodeMapSummary& grid, const KyLevelPlaylist* playlist)
{
    m_miniMapGrid = grid;
    ClearMiniMap();
    for (size_t i = 0; i < grid.cells.size(); ++i)
    {
        const uint16_t value = grid.cells[i];
        int32_t x = 0, y = 0;
        // One row past the grid is let through on purpose: with a height of 5, rows 0 to 4 get
        // grid names, y 5 becomes "hq" and y 6 is skipped. The column has no such extra.
        if ((value & 0xFFu) == kLicenceMapEmptyCell || !grid.GetCoordinates(int32_t(i), x, y) || x < 0 || x >= grid.width ||
            y < 0 || y > grid.height)
            continue;
        KyMiniMapUtils::MiniMapBlockPtr block(new KyMiniMapUtils::MiniMapBlock());
        block->CreateBlockClip();
        if (y == grid.height)
        {
            block->m_name = "hq";
        }
        else
        {
            KyStringFixed<16> name;
            KyNodeMapMenuUtils::FormatGridName(x, y, name);
            block->m_name = name.CStr();
        }
        KyMiniMapUtils::SetUpBlockClip(value, playlist, block->m_name.CStr(), block->m_blockClip);
        KyMiniMapUtils::CreateModifierIcons(int32_t(i), grid, block->m_iconClips);
        // Skipped cells leave no gap in the list, so a target's block is an index into
        // m_miniMapBlocks and not a cell index of the grid.
        m_miniMapBlocks.push_back(block);
    }
    // The order matters. The zero tick attaches the blocks to their cells, then the effects pick
    // their places while the lockboxes still carry their "key" labels, and last those places are
    // hidden. Hiding first would leave FindLockboxTargets nothing to find.
    TickMiniMap(0.0f);
    InitializePurchaseEffects();
    ResetLockboxLabels();
}

void KyMothershipLicenseV3MenuItem::TickMiniMap(float dt)
{
    if (m_miniMapBlocks.empty())
        return;
    // A block whose cell is not found stays unattached and is tried again on the next tick; it is
    // ticked all the same.
    KyMovieClipRef minimap = m_screen.GetChild("minimap");
    for (const KyMiniMapUtils::MiniMapBlockPtr& block : m_miniMapBlocks)
    {
        if (!block || block->m_name.IsEmpty())
            continue;
        // Attached once to its cell (the blocks go with the screen).
        if (block->m_delegate.GetOwnerClip() == nullptr)
            if (KyMovieClipRef cell = minimap.GetChild(block->m_name.CStr()); cell.IsValid())
                block->m_delegate.SetTarget(cell.GetClip());
        block->Tick(dt);
    }
}

// --- The effects' places ---------------------------------------------------------------------

void KyMothershipLicenseV3MenuItem::FindEffectTargets(const char* name, std::vector<EffectTarget>& out) const
{
    // The icon number counts just the icons of this name within the block, not all its clips. With
    // icons "heart", "special", "heart", a search for "heart" gives numbers 0 and 1, and 1 is the
    // third clip. FindTargetIcon counts the same way, so the two must change together.
    for (size_t i = 0; i < m_miniMapBlocks.size(); ++i)
    {
        if (!m_miniMapBlocks[i])
            continue;
        int32_t matches = 0;
        for (const KyMovieClipHandle& icon : m_miniMapBlocks[i]->m_iconClips)
        {
            if (!LicenceMapIconLabelIs(icon.Get(), name))
                continue;
            EffectTarget target;
            target.block = int32_t(i);
            target.icon = matches++;
            target.name = name;
            out.push_back(target);
        }
    }
}

// A lockbox is a property of the block's own clip, so there is one target at most per block and no
// icon number is set. The clip's current frame label decides, which ties the result to the moment
// of the call.
void KyMothershipLicenseV3MenuItem::FindLockboxTargets(std::vector<EffectTarget>& out) const
{
    for (size_t i = 0; i < m_miniMapBlocks.size(); ++i)
    {
        KyMovieClipObject* clip = m_miniMapBlocks[i] ? m_miniMapBlocks[i]->m_blockClip.Get() : nullptr;
        KyStringFixed<64> label;
        if (clip == nullptr || !clip->GetFrameLabelText(label) || std::strlen(label.CStr()) <= 2 ||
            std::strncmp(label.CStr(), "key", 3) != 0)
            continue;
        EffectTarget target;
        target.block = int32_t(i);
        target.name = kLockboxTargetName;
        out.push_back(target);
    }
}

// Finds the icon afresh by block, name and number instead of keeping a pointer. It gives null for
// a lockbox target, a block out of range, or an icon that has gone or no longer carries the name.
KyMovieClipObject* KyMothershipLicenseV3MenuItem::FindTargetIcon(const EffectTarget& target) const
{
    if (target.block < 0 || size_t(target.block) >= m_miniMapBlocks.size() || !m_miniMapBlocks[size_t(target.block)] ||
        LicenceMapIsLockbox(target))
        return nullptr;
    int32_t matches = 0;
    // The counter moves on only when the label matches, because the label test comes first in the
    // condition.
    for (const KyMovieClipHandle& icon : m_miniMapBlocks[size_t(target.block)]->m_iconClips)
        if (LicenceMapIconLabelIs(icon.Get(), target.name.CStr()) && matches++ == target.icon)
            return icon.Get();
    return nullptr;
}

// The places found here form common pools that the effects draw from in row order, so no place is
// given to two effects and earlier rows choose first. With three lockboxes and two effects asking
// for 2 each, the first gets two and the second gets one.
void KyMothershipLicenseV3MenuItem::InitializePurchaseEffects()
{
    std::vector<EffectTarget> lockboxes;
    FindLockboxTargets(lockboxes);
    std::vector<EffectTarget> ruleTargets[std::size(kLicenceMapRuleIcons)];
    for (size_t r = 0; r < std::size(kLicenceMapRuleIcons); ++r)
        FindEffectTargets(kLicenceMapRuleIcons[r].icon, ruleTargets[r]);
    // Every table starts empty: a row not bought has no places on this map.
    for (auto& row : m_effectDisplays)
        for (EffectDisplay& display : row)
            display = EffectDisplay();
    int32_t line = 0;
    // Stops at the first row not bought, so bought rows have to follow each other from row 0;
    // UpdateTargetIcons walks them the same way.
    for (int32_t row = 0; row < kRowCount && m_rows[row].purchased; ++row)
    {
        const KyMothershipPurchaseItemV3* item = FindItem(m_rows[row].itemId);
        if (item == nullptr || !HasNodeMapModifier(*item))
            continue;
        const size_t count = std::min<size_t>(item->effects.size(), kMaxEffects);
        for (size_t j = 0; j < count; ++j)
        {
            const KyMothershipPurchaseEffect& effect = item->effects[j];
            if (effect.type != kLicenceMapNodeMapEffect)
                continue;
            EffectDisplay& display = m_effectDisplays[row][j];
            display.line = line++;
            display.text = effect.text;
            std::vector<EffectTarget> taken;
            if (effect.modifierId == kLicenceMapDeltaLockboxes)
            {
                LicenceMapCollectTargets(effect.param0, lockboxes, taken);
            }
            else if (effect.modifierId == kLicenceMapDeltaMaxAllowed)
            {
                for (size_t r = 0; r < std::size(kLicenceMapRuleIcons); ++r)
                    if (effect.ruleId == kLicenceMapRuleIcons[r].rule)
                        LicenceMapCollectTargets(effect.param0, ruleTargets[r], taken);
            }
            // The display has a fixed array, so the count is capped before the copy.
            display.count = int32_t(std::min<size_t>(taken.size(), kMaxEffectTargets));
            std::copy_n(taken.begin(), display.count, display.targets);
        }
    }
}

void KyMothershipLicenseV3MenuItem::ResetLockboxLabels()
{
    for (const auto& row : m_effectDisplays)
        for (const EffectDisplay& display : row)
            SetLockboxLabels(display, false);
}

void KyMothershipLicenseV3MenuItem::SetLockboxLabels(const EffectDisplay& display, bool shown)
{
    // Walks the whole array and not just count entries; unused ones hold no block and are skipped.
    // Lockboxes change the block clip's frame, the other targets the visibility of their icon.
    for (const EffectTarget& target : display.targets)
    {
        if (target.block < 0 || size_t(target.block) >= m_miniMapBlocks.size() || !m_miniMapBlocks[size_t(target.block)])
            continue;
        if (LicenceMapIsLockbox(target))
        {
            if (KyMovieClipObject* clip = m_miniMapBlocks[size_t(target.block)]->m_blockClip.Get())
                clip->GotoAndStopLabel(shown ? kLicenceMapLockboxShown : kLicenceMapLockboxHidden, false);
        }
        else if (KyMovieClipObject* icon = FindTargetIcon(target))
        {
            icon->SetVisible(shown);
        }
    }
}

// --- Showing them ----------------------------------------------------------------------------

void KyMothershipLicenseV3MenuItem::ShowEffect(int32_t row, int32_t effect)
{
    if (row < 0 || row >= kRowCount || effect < 0 || effect >= kMaxEffects)
        return;
    const EffectDisplay& display = m_effectDisplays[row][effect];
    // All places of the effect appear at once; just the flourishes are staggered. Target 0 plays
    // now, target 1 after 4 updates, target 2 after 8. Lockboxes have no flourish.
    SetLockboxLabels(display, true);
    for (int32_t k = 0; k < kMaxEffectTargets; ++k)
        if (!display.targets[k].name.IsEmpty() && !LicenceMapIsLockbox(display.targets[k]))
            QueueFlourish(display.targets[k], kLicenceMapFlourishSpacing * k);
}

void KyMothershipLicenseV3MenuItem::QueueFlourish(const EffectTarget& target, int32_t wait)
{
    // With no wait, or with the queue full, the flourish plays at once instead of being lost.
    if (wait > 0 && m_flourishCount < kMaxFlourishes)
    {
        m_flourishes[m_flourishCount++] = {target, wait};
        return;
    }
    if (KyMovieClipObject* icon = FindTargetIcon(target))
        icon->GotoAndPlayLabel("flourish");
}

void KyMothershipLicenseV3MenuItem::UpdateFlourishes()
{
    // The entries still waiting are moved to the front in place. kept never passes i, so a move
    // overwrites only entries already handled. An entry queued with a wait of 4 plays on the
    // fourth call and is then dropped, even if its icon is gone.
    int32_t kept = 0;
    for (int32_t i = 0; i < m_flourishCount; ++i)
    {
        PendingFlourish& entry = m_flourishes[i];
        if (entry.wait > 0 && --entry.wait == 0)
            if (KyMovieClipObject* icon = FindTargetIcon(entry.target))
                icon->GotoAndPlayLabel("flourish");
        if (entry.wait > 0)
            m_flourishes[kept++] = entry;
    }
    m_flourishCount = kept;
}

void KyMothershipLicenseV3MenuItem::UpdateTargetIcons()
{
    for (int32_t row = 0; row < kRowCount && m_rows[row].purchased; ++row)
        for (const EffectDisplay& display : m_effectDisplays[row])
            for (int32_t k = 0; k < display.count; ++k)
            {
                KyMovieClipObject* icon = FindTargetIcon(display.targets[k]);
                // An icon at rest needs nothing; this also leaves alone the ones whose flourish
                // has not begun.
                if (icon == nullptr || !icon->IsPlaying())
                    continue;
                // Played out: at its last frame, or come round to the frames
                // before the flourish.
                const uint16_t frame = icon->GetCurrentFrame();
                if (frame >= icon->GetFrameCount() || frame < icon->GetFrameNumberFromLabel("flourish"))
                    icon->GotoAndStopLabel("static", false);
                // The inner icon is put back on its name after the outer clip has moved.
                // FindTargetIcon recognises the icon by this very label, so losing it would lose
                // the target.
                icon->GetChildByName("icon").GotoLabel(display.targets[k].name.CStr(), true);
            }
}
