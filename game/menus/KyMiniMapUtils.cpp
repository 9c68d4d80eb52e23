/*
 * Builds, draws and ticks the cells of a small node map. CreateBlockClip makes a block's clip and
 * registers the block with its render delegate, which passes it back to Draw as an untyped
 * pointer. SetUpBlockClip then picks the clip's frame from a packed cell value, and
 * CreateModifierIcons appends started icon clips to a list. Because the delegate refers to the
 * block by address, Clear has to cut that link before the block goes away, which the destructor
 * ensures.
 */
#include "game/menus/KyMiniMapUtils.h"

#include <cstdio>
#include <cstring>

#include "engine/core/KyRandNumManager.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyLevelPlaylist_local.h"
#include "game/data/KyLevelModifierDataManager.h"
#include "game/menus/KyNodeMapSummary.h"

namespace
{
constexpr const char* kMiniMapBlockClip = "minimap.cityblock";
constexpr const char* kMiniMapIconClip = "minimap_icons_anim";
constexpr const char* kMiniMapBlockArrows[] = {"arrowthrough", "arrowleft", "arrowright", "arrowup",  "arrowup2",
                                        "arrowup3",     "arrowup4",  "arrowup5",   "arrowup6", "arrowup7"};

void MiniMapDrawIfShown(KyMovieClipObject* clip, KyRenderer* renderer, KyRenderContext* context)
{
    if (clip != nullptr && clip->IsVisible())
        clip->DrawClipInPlace(renderer, context);
}
}  // namespace

// --- The block ------------------------------------------------------------------------------

KyMiniMapUtils::MiniMapBlock::~MiniMapBlock() { Clear(); }

void KyMiniMapUtils::MiniMapBlock::Clear()
{
    // The callback goes first, so the delegate cannot call Draw on a block whose clips are already
    // being released.
    m_delegate.SetRenderCallback(nullptr, nullptr);
    if (m_delegate.GetOwnerClip() != nullptr)
        m_delegate.SetTarget(nullptr);
    m_blockClip.Release();
    // The handles are emptied but stay in the vector. CreateModifierIcons only appends, so a list
    // that is to be filled again must be cleared separately.
    for (KyMovieClipHandle& icon : m_iconClips)
        icon.Release();
    m_name.Clear();
}

void KyMiniMapUtils::MiniMapBlock::CreateBlockClip()
{
    m_blockClip.Release();
    // When the clip is not exported the handle stays empty. The callback is still set, because
    // Draw and Tick check each handle and the icons can show without the block clip.
    if (KyMovieClipHandle::IsExportedClip(kMiniMapBlockClip))
        KyMovieClipHandle::NewMovieClip(m_blockClip, kMiniMapBlockClip);
    m_delegate.SetRenderCallback(this, &MiniMapBlock::Draw);
}

void KyMiniMapUtils::MiniMapBlock::Tick(float dt)
{
    if (KyMovieClipObject* clip = m_blockClip.Get())
        clip->Tick(dt);
    for (const KyMovieClipHandle& icon : m_iconClips)
        if (KyMovieClipObject* clip = icon.Get())
            clip->Tick(dt);
}

void KyMiniMapUtils::MiniMapBlock::Draw(void* object, KyRenderer* renderer, KyRenderContext* context,
                                        KyFlashRenderDelegate*)
{
    const auto* block = static_cast<const MiniMapBlock*>(object);
    if (block == nullptr)
        return;
    MiniMapDrawIfShown(block->m_blockClip.Get(), renderer, context);
    for (const KyMovieClipHandle& icon : block->m_iconClips)
        MiniMapDrawIfShown(icon.Get(), renderer, context);
}

// --- Setting a block up -----------------------------------------------------------------------

void KyMiniMapUtils::SetUpBlockClip(uint16_t cellValue, const KyLevelPlaylist* playlist, const char* name,
                                    KyMovieClipHandle& handle)
{
    KyMovieClipObject* clip = handle.Get();
    if (clip == nullptr)
        return;
    // For example 0x0203 is level 3 with status 2: if the playlist's level 3 has the frame "dock",
    // the label is "dock2". A level index at or past the playlist's size falls through to the "hq"
    // test.
    const uint32_t level = cellValue & 0xFFu;
    const uint32_t status = uint32_t(cellValue) >> 8;
    char label[80];
    if (playlist != nullptr && level < playlist->GetLevels().size())
    {
        std::snprintf(label, sizeof(label), "%s%u", playlist->GetLevels()[level].frame.CStr(), status);
        clip->GotoAndStopLabel(label, false);
    }
    else if (name != nullptr && std::strcmp(name, "hq") == 0)
    {
        std::snprintf(label, sizeof(label), "hq%u", status);
        clip->GotoAndStopLabel(label, false);
    }
    else
    {
        clip->GotoAndStop(1, false);
    }
    // This runs for all three frame choices, so a host that wants an arrow must show it after this
    // call, and again after each later call.
    for (const char* arrow : kMiniMapBlockArrows)
        clip->GetChildByName(arrow).SetVisible(false);
}

void KyMiniMapUtils::CreateModifierIcons(int32_t cellIndex, const KyNodeMapSummary& summary,
                                         std::vector<KyMovieClipHandle>& icons)
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyLevelModifierDataManager* data = design != nullptr ? design->GetLevelModifierDataManager() : nullptr;
    if (data == nullptr)
        return;
    // These pointers lead into the modifier data's own array and are used only within this call.
    // Two pairs naming the same cell and icon give two clips.
    std::vector<const KyLevelModifierMinimapIcon*> found;
    found.reserve(4);
    for (const KyNodeMapSummary::Icon& pair : summary.miniBossIcons)
        if (int32_t(pair.cell) == cellIndex && pair.icon < data->GetMinimapIcons().size())
            found.push_back(&data->GetMinimapIcons()[pair.icon]);
    const bool exported = KyMovieClipHandle::IsExportedClip(kMiniMapIconClip);
    for (const KyLevelModifierMinimapIcon* names : found)
    {
        KyMovieClipHandle handle;
        if (exported)
            KyMovieClipHandle::NewMovieClip(handle, kMiniMapIconClip);
        if (KyMovieClipObject* clip = handle.Get())
        {
            // The order matters: each child is looked up only after its parent has been put on the
            // wanted frame.
            clip->GotoAndStopLabel("static", false);
            KyMovieClipRef icon = clip->GetChildByName("icon");
            icon.GotoLabel(names->main.CStr(), false);
            KyMovieClipRef anim = icon.GetChild("anim");
            // With a sub name the animation to start lies one level deeper, at icon, anim,
            // miniboss, anim; without one it is the first anim.
            if (!names->sub.IsEmpty())
            {
                KyMovieClipRef miniboss = anim.GetChild("miniboss");
                miniboss.GotoLabel(names->sub.CStr(), false);
                anim = miniboss.GetChild("anim");
            }
            if (anim.IsValid())
            {
                const uint16_t frames = anim.GetTotalFrames();
                uint32_t offset = 0;
                // A random start keeps equal icons from moving in step. With 30 frames the offset
                // is 0 to 29 and play starts at frame 1 to 30; with one frame, or without a random
                // source, it starts at 1.
                if (frames > 1)
                    if (KyRandNonDetNumManager* random = KyRandNonDetNumManager::GetInstance())
                        offset = (random->NextUInt32() & random->GetMask()) % frames;
                anim.GotoAndPlay(uint16_t(1 + offset));
            }
        }
        icons.push_back(handle);
    }
}
