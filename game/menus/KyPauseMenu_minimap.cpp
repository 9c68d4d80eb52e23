// The pause menu's minimap: its panel, the city blocks of the node map's
// summary, the route's path clips, the boss sign and the players' alien icon.
#include <algorithm>

#include "engine/core/KyVector3.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuManager.h"
#include "game/actors/KyPlayerEquipment.h"
#include "game/level/KyLevelUtils.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "game/menus/KyPauseMenuMiniMap.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyBuildMode.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/online/KyInformPaletteMessage.h"

namespace
{
constexpr const char* kMiniMapPanelClip = "ui.playersetup";
constexpr const char* kMiniMapPanelLabel = "minimap";
constexpr const char* kMiniMapPathClip = "minimap.path";
constexpr const char* kMiniMapDuvevClip = "duvev.nodemap";
constexpr const char* kMiniMapHatChild = "duvev.hat0";
constexpr const char* kMiniMapGunChild = "duvev.gun1";
constexpr float kMiniMapDuvevScale = 0.75f;
// The boss sign of the trade-show build.
constexpr const char* kMiniMapTradeshowBoss = "boss6";
// The level type without a map (the tutorial).
constexpr int32_t kMiniMapNoMapLevelType = 3;
constexpr uint32_t kMiniMapEmptyCell = 0xFF;
constexpr uint32_t kMiniMapPlayersStatus = 3;

// Lets go of the handle's old clip first, so a name that is not exported gives no clip instead of
// the former one. Callers test the result for null.
KyMovieClipObject* MiniMapNewClip(KyMovieClipHandle& handle, const char* name)
{
    handle.Release();
    if (KyMovieClipHandle::IsExportedClip(name))
        KyMovieClipHandle::NewMovieClip(handle, name);
    return handle.Get();
}

// Goes from the panel clip through its "map" child to the cell at each call. A missing step or an
// empty name gives an empty reference, so callers test only the result.
KyMovieClipRef MiniMapChild(const KyPauseMenu::MiniMap* map, const char* name)
{
    KyMovieClipObject* panel = map != nullptr && map->panel != nullptr ? map->panel->GetClip() : nullptr;
    KyMovieClipRef grid = panel != nullptr ? panel->GetChildByName("map") : KyMovieClipRef();
    return grid.IsValid() && name != nullptr && name[0] != '\0' ? grid.GetChild(name) : KyMovieClipRef();
}

// The icon's pieces the map does not show.
// Frame 0 is not a frame to show (a clip would take it for its last): a look
// not loaded yet leaves the piece as it is.
void MiniMapShowFrame(KyMovieClipRef clip, uint16_t frame)
{
    if (frame != 0)
        clip.GotoFrame(frame, true);
}

// UpdateMiniMap calls this after the icon's tick and frame changes, so that the hiding comes last;
// only those calls hide the clone head.
void MiniMapHideDuvevParts(KyMovieClipObject* icon, bool cloneHead)
{
    KyMovieClipRef backpack = icon->FindDescendantByName("backpack");
    if (backpack.IsEmpty())
        backpack = icon->FindDescendantByName("duvev.backpacks");
    backpack.SetVisible(false);
    icon->GetChildByName("guy").GetChild("gunarm").SetVisible(false);
    icon->GetChildByName("away").SetVisible(false);
    if (cloneHead)
        icon->FindDescendantByName("clone_head").SetVisible(false);
}
}  // namespace

// Turns grid coordinates into the name of the panel's cell child. With 5 rows, y 4 gives a grid
// name, while y 5 or more gives "hq" whatever x is. A negative coordinate returns false and leaves
// the name empty.
bool KyPauseMenu::FormatCellName(int32_t x, int32_t y, int32_t rows, KyStringFixed<64>& out)
{
    out.Clear();
    if (x < 0 || y < 0)
        return false;
    if (y >= rows)
    {
        out = "hq";
        return true;
    }
    KyStringFixed<16> name;
    KyNodeMapMenuUtils::FormatGridName(x, y, name);
    out = name.CStr();
    return true;
}

// Empties the map but keeps the MiniMap object, which BuildMiniMap fills again. Afterwards the
// null panel makes UpdateMiniMap and DrawMiniMap return at once.
void KyPauseMenu::ClearMiniMap()
{
    if (m_miniMap == nullptr)
        return;
    for (KyMiniMapUtils::MiniMapBlockPtr& block : m_miniMap->blocks)
        if (block)
            block->Clear();
    m_miniMap->blocks.clear();
    m_miniMap->icon.Release();
    m_miniMap->playerCell.Clear();
    m_miniMap->currentBlock = -1;
    // Back to 0, so that the next icon loads its look anew instead of wearing the former player's
    // frames.
    m_miniMap->hatFrame = m_miniMap->gunFrame = 0;
    for (MiniMap::PathClip& path : m_miniMap->paths)
        path.clip.Release();
    m_miniMap->paths.clear();
    // The panel item goes with the menu's other items.
    m_miniMap->panel = nullptr;
}

// Starts from an empty map each time. A return before the panel is made leaves no map at all; a
// return after it, for want of a summary, cells or a playlist, leaves the bare panel with its boss
// sign.
void KyPauseMenu::BuildMiniMap(float x, float y)
{
    if (m_miniMap == nullptr)
        m_miniMap = new MiniMap();
    ClearMiniMap();
    IKyGameFlow* flow = IKyGameFlow::Peek();
    if (KyEntityMgr::PeekInstance() == nullptr || flow == nullptr ||
        flow->GetCurrentLevelType() == kMiniMapNoMapLevelType)
        return;
    m_miniMap->panel = new KyMenuItemImage(kMiniMapPanelClip);
    m_miniMap->panel->SetPosition(x, y);
    // The label comes before the lookups of the map's children, because which children a movie
    // clip has depends on its frame.
    if (KyMovieClipObject* clip = m_miniMap->panel->GetClip())
        clip->GotoAndStopLabel(kMiniMapPanelLabel, true);
    AddItem(m_miniMap->panel);
    UpdateBossSign();

    const KyNodeMapSummary* grid = flow->PeekNodeMapSummary();
    const KyLevelPlaylist* playlist = KyLevelUtils::GetHostLevelPlaylist();
    if (grid == nullptr || grid->cells.empty() || playlist == nullptr)
        return;
    CentreMiniMapColumns(grid->width);
    KyStringFixed<64> playersCell;
    int32_t playersBlock = -1;
    for (size_t i = 0; i < grid->cells.size(); ++i)
    {
        const uint16_t value = grid->cells[i];
        int32_t cx = 0, cy = 0;
        KyStringFixed<64> name;
        // A low byte of 0xFF marks an empty cell, so 0x03FF gets no block although its high byte
        // is 3, the players' status. Skipped cells make block indices differ from cell indices.
        if ((value & 0xFFu) == kMiniMapEmptyCell || !grid->GetCoordinates(int32_t(i), cx, cy) ||
            !FormatCellName(cx, cy, grid->height, name))
            continue;
        KyMiniMapUtils::MiniMapBlockPtr block(new KyMiniMapUtils::MiniMapBlock());
        block->CreateBlockClip();
        block->m_name = name.CStr();
        KyMiniMapUtils::SetUpBlockClip(value, playlist, name.CStr(), block->m_blockClip);
        KyMiniMapUtils::CreateModifierIcons(int32_t(i), *grid, block->m_iconClips);
        // The index is the list's size before the push: if cells 0 and 1 are empty and cell 2 is
        // the players', playersBlock is 0. If several cells carry the status, the last one wins.
        if ((uint32_t(value) >> 8) == kMiniMapPlayersStatus)
        {
            playersCell = name.CStr();
            playersBlock = int32_t(m_miniMap->blocks.size());
        }
        m_miniMap->blocks.push_back(block);
    }
    if (playersBlock >= 0)
        CreateDuvevIcon(playersCell.CStr(), playersBlock);
    for (const KyNodeMapSummary::Path& entry : grid->paths)
    {
        int32_t cx = 0, cy = 0;
        MiniMap::PathClip path;
        if (entry.direction >= 4 || !grid->GetCoordinates(entry.cell, cx, cy) ||
            !FormatCellName(cx, cy, grid->height, path.cell))
            continue;
        if (KyMovieClipObject* clip = MiniMapNewClip(path.clip, kMiniMapPathClip))
        {
            clip->GotoAndStopLabel(KyNodeMapSummary::DirectionName(entry.direction), false);
            clip->Stop();
        }
        m_miniMap->paths.push_back(path);
    }
}

// The map's cells stand at fixed places from the left: the map moves
// sideways so that the grid's columns (as many as the map has) stand about
// the panel's middle, so that a map as wide as the cells go (16 columns)
// still fits inside the panel.
void KyPauseMenu::CentreMiniMapColumns(int32_t columns)
{
    KyMovieClipObject* panel = m_miniMap->panel->GetClip();
    KyMovieClipRef map = panel != nullptr ? panel->GetChildByName("map") : KyMovieClipRef();
    KyStringFixed<16> first, last;
    KyNodeMapMenuUtils::FormatGridName(0, 0, first);
    KyNodeMapMenuUtils::FormatGridName(std::max(columns, 1) - 1, 0, last);
    KyMovieClipRef left = map.IsValid() ? map.GetChild(first.CStr()) : KyMovieClipRef();
    KyMovieClipRef right = map.IsValid() ? map.GetChild(last.CStr()) : KyMovieClipRef();
    if (left.IsEmpty() || right.IsEmpty())
        return;
    // The HQ stands over the grid's middle; the boss sign keeps its place on the panel.
    const float middle = 0.5f * (left.GetX() + right.GetX());
    // In an unscaled map with the first column at x 40 and the last at 340, the middle is 190:
    // moving the map to -190 puts those columns at -150 and 150 on the panel, and the HQ, at 190
    // inside the map, at 0.
    map.SetX(-middle);
    if (KyMovieClipRef hq = map.GetChild("hq"); hq.IsValid())
        hq.SetX(middle);
    // The map's shift is added back to the sign's own x, so a second run on the same panel would
    // move it again; BuildMiniMap calls this once for each new panel.
    if (KyMovieClipRef boss = map.GetChild("boss"); boss.IsValid())
        boss.SetX(boss.GetX() + middle);
}

void KyPauseMenu::UpdateBossSign()
{
    KyMovieClipObject* panel = m_miniMap != nullptr && m_miniMap->panel != nullptr ? m_miniMap->panel->GetClip()
                                                                                    : nullptr;
    KyMovieClipRef boss = panel != nullptr ? panel->GetChildByPath("map.boss") : KyMovieClipRef();
    if (boss.IsEmpty())
        return;
    // Frame 1 is the fallback: it stays when the summary or playlist is missing, the boss index
    // lies past the settings, or the icon's name is empty.
    boss.GotoFrame(1, false);
    IKyGameFlow* flow = IKyGameFlow::Peek();
    const KyNodeMapSummary* grid = flow != nullptr ? flow->PeekNodeMapSummary() : nullptr;
    const KyLevelPlaylist* playlist = KyLevelUtils::GetHostLevelPlaylist();
    const char* name = nullptr;
    if (KyBuildMode::Get() == 1)
        name = kMiniMapTradeshowBoss;
    else if (grid != nullptr && playlist != nullptr && grid->bossIndex < playlist->GetBossSettings().size())
        name = playlist->GetBossSettings()[grid->bossIndex].minimapBossIcon.CStr();
    if (name != nullptr && name[0] != '\0')
        boss.GotoLabel(name, false);
    // The mission count is 16 bits wide: a count of 65535 (none yet) shows 1.
    const uint32_t count = grid != nullptr ? uint16_t(grid->bossCounter) : 0u;
    // The frame is the count plus one, held between 1 and 100: 0 gives 1, 41 gives 42, and 250
    // gives 100. The wrap has to come before the limits, or 65535 would show 100.
    const uint32_t frame = std::min(100u, std::max(1u, (count + 1u) % 65536u));
    boss.GetChild("mission").GotoFrame(uint16_t(frame), true);
}

void KyPauseMenu::CreateDuvevIcon(const char* cell, int32_t block)
{
    m_miniMap->playerCell = cell;
    m_miniMap->currentBlock = block;
    KyMovieClipObject* icon = MiniMapNewClip(m_miniMap->icon, kMiniMapDuvevClip);
    if (icon == nullptr)
        return;
    icon->SetScale(kMiniMapDuvevScale, kMiniMapDuvevScale);
    icon->GotoAndStop(1, false);
    LoadDuvevLook();
    MiniMapShowFrame(icon->FindDescendantByName(kMiniMapHatChild), m_miniMap->hatFrame);
    MiniMapShowFrame(icon->FindDescendantByName(kMiniMapGunChild), m_miniMap->gunFrame);
    MiniMapHideDuvevParts(icon, false);
}

// Called when the icon is made and again from UpdateMiniMap while hatFrame is 0, so a look that
// arrives late is still picked up. Nothing is stored without an icon or a user manager.
void KyPauseMenu::LoadDuvevLook()
{
    KyMovieClipObject* icon = m_miniMap != nullptr ? m_miniMap->icon.Get() : nullptr;
    if (icon == nullptr || m_users == nullptr)
        return;
    // The controlling player's palette, hat and gun; a missing one leaves its part as it was.
    const int32_t user = ControllingUser();
    KyPaletteHandle palette;
    if (KyGameEntityUtils::GetEquippedPalette(user, palette))
        icon->SetPalette(palette.groupHash, palette.paletteHash);
    // Capped before the cast: 0x10000 cut to 16 bits would be 0, which here means not loaded.
    if (const uint32_t hat = KyGameEntityUtils::GetEquippedHatFrame(user); hat != 0)
        m_miniMap->hatFrame = uint16_t(std::min<uint32_t>(hat, 0xFFFFu));
    if (const uint32_t gun = KyGameEntityUtils::GetEquippedGunFrame(user); gun != 0)
        m_miniMap->gunFrame = uint16_t(std::min<uint32_t>(gun, 0xFFFFu));
}

// Places the panel, ties the blocks to their cells and advances the clips. The position given to
// BuildMiniMap lasts only until this sets its own.
void KyPauseMenu::UpdateMiniMap(float dt)
{
    if (m_miniMap == nullptr || m_miniMap->panel == nullptr)
        return;
    // Beside the controlling player's own panel.
    int32_t user = m_menus != nullptr ? m_menus->GetControllingUserIndex() : -1;
    if (user < 0)
    {
        const KyGameUserBase* first = m_users != nullptr ? m_users->GetFirstSessionLocalUser() : nullptr;
        user = first != nullptr ? first->GetSessionPlayerIndex() : -1;
    }
    float at[3] = {};
    // User 1 gets place 2, users 2 and 3 get place 0, and user 0 gets place 1, as does -1, when no
    // user was found.
    KyGameMenuUtils::GetPlayerSetupClipPosition(user == 1 ? 2 : (user == 2 || user == 3 ? 0 : 1), at);
    m_miniMap->panel->SetPosition(at[0], at[1]);

    for (const KyMiniMapUtils::MiniMapBlockPtr& block : m_miniMap->blocks)
    {
        if (!block || block->m_name.IsEmpty())
            continue;
        // The cell is looked up again each tick and the block's delegate pointed at its present
        // clip before the block ticks. If the cell is not found, the block keeps its last target.
        if (KyMovieClipRef cell = MiniMapChild(m_miniMap, block->m_name.CStr()); cell.IsValid())
            block->m_delegate.SetTarget(cell.GetClip());
        block->Tick(dt);
    }
    if (KyMovieClipObject* icon = m_miniMap->icon.Get())
    {
        if (m_miniMap->hatFrame == 0)
            LoadDuvevLook();
        icon->Tick(dt);
        KyMovieClipRef hat = icon->FindDescendantByName(kMiniMapHatChild);
        // Set after the icon's tick, so that the tick cannot leave the gun or hat on another
        // frame.
        MiniMapShowFrame(icon->FindDescendantByName(kMiniMapGunChild), m_miniMap->gunFrame);
        MiniMapShowFrame(hat, m_miniMap->hatFrame);
        // The hat's own animation keeps running.
        if (KyMovieClipRef perpetual = hat.GetChild("perpetual"); perpetual.IsValid() && !perpetual.IsPlaying())
            perpetual.Play();
        MiniMapHideDuvevParts(icon, true);
    }
    for (const MiniMap::PathClip& path : m_miniMap->paths)
        if (KyMovieClipObject* clip = path.clip.Get())
            clip->Tick(dt);
}

// Draws what does not sit inside the panel: the path clips first, then the icon over them. The
// blocks reach their cells through their delegates and are not rendered here.
void KyPauseMenu::DrawMiniMap(KyRenderer* renderer, KyRenderContext* context)
{
    if (m_miniMap == nullptr || m_miniMap->panel == nullptr)
        return;
    for (const MiniMap::PathClip& path : m_miniMap->paths)
    {
        KyMovieClipObject* clip = path.clip.Get();
        KyMovieClipRef cell = MiniMapChild(m_miniMap, path.cell.CStr());
        if (clip == nullptr || cell.IsEmpty())
            continue;
        Math::KyVector3 at;
        cell.GetWorldPosition(at);
        clip->SetPosition(at.x, at.y);
        clip->Render(renderer, context);
    }
    KyMovieClipObject* icon = m_miniMap->icon.Get();
    if (icon == nullptr || m_miniMap->hatFrame == 0 || m_miniMap->playerCell.IsEmpty())
        return;
    KyMovieClipRef cell = MiniMapChild(m_miniMap, m_miniMap->playerCell.CStr());
    if (cell.IsEmpty())
        return;
    Math::KyVector3 at;
    cell.GetWorldPosition(at);
    // A currentBlock of -1 becomes a huge size_t and fails the range test, so the icon then stands
    // on the cell itself.
    const size_t index = size_t(m_miniMap->currentBlock);
    KyMovieClipObject* block = index < m_miniMap->blocks.size() && m_miniMap->blocks[index]
                                   ? m_miniMap->blocks[index]->m_blockClip.Get()
                                   : nullptr;
    if (block != nullptr)
    {
        // The offset starts as the block clip's own position and is replaced by the world position
        // of its "p0" child where there is one. With the cell at (300, 120) and "p0" at (-12, 8),
        // the icon is drawn at (288, 128).
        Math::KyVector3 offset(block->GetPosition().x, block->GetPosition().y, 0.0f);
        if (KyMovieClipRef anchor = block->GetChildByName("p0"); anchor.IsValid())
            anchor.GetWorldPosition(offset);
        at.x += offset.x;
        at.y += offset.y;
    }
    icon->SetPosition(at.x, at.y);
    icon->Render(renderer, context);
}
