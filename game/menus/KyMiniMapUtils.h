#pragma once

#include <cstdint>
#include <vector>

#include "engine/anim/KyFlashRenderDelegate.h"
#include "engine/core/KyCoreObject.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/resource/KyMovieClipHandle.h"

class KyLevelPlaylist;
class KyRenderContext;
class KyRenderer;
struct KyNodeMapSummary;

// The pieces of the small node maps (the pause menu's, the mothership
// licence's): one block per grid cell, owning the cell's "minimap.cityblock"
// clip and its level modifiers' icons ("minimap_icons_anim"), drawn by a
// render delegate that the host attaches inside its own map clip.
namespace KyMiniMapUtils
{
class MiniMapBlock : public KyCoreObject
{
public:
    static const KyTypeRecord* GetStaticType()
    {
        static const KyTypeRecord s_record("KyMiniMapUtils::MiniMapBlock", KyCoreObject::GetStaticType());
        return &s_record;
    }
    const KyTypeRecord* GetType() const override { return GetStaticType(); }

    MiniMapBlock() = default;
    ~MiniMapBlock() override;
    MiniMapBlock(const MiniMapBlock&) = delete;
    MiniMapBlock& operator=(const MiniMapBlock&) = delete;

    // Detaches the delegate (callback and owner), releases the block clip and
    // every icon clip and empties the name; the icon array keeps its entries.
    void Clear();
    // The delegate's draw callback: the block clip, then each icon, when they
    // exist and are visible.
    static void Draw(void* block, KyRenderer* renderer, KyRenderContext* context, KyFlashRenderDelegate* delegate);
    // Gives the block a new "minimap.cityblock" clip and points the delegate at Draw.
    void CreateBlockClip();
    // Advances the block clip and every icon clip.
    void Tick(float dt);

    KyMovieClipHandle m_blockClip;
    KyFlashRenderDelegate m_delegate;
    KyStringFixed<64> m_name;
    std::vector<KyMovieClipHandle> m_iconClips;
};

using MiniMapBlockPtr = KySmartPointer<MiniMapBlock>;

// The look of a block clip from its summary cell (level index in the low
// byte, status in the high byte): the frame "<level frame><status>" when the
// playlist has that level, "hq<status>" for the block named "hq", else frame
// 1; the ten arrow children are hidden.
void SetUpBlockClip(uint16_t cellValue, const KyLevelPlaylist* playlist, const char* name, KyMovieClipHandle& clip);
// One "minimap_icons_anim" clip per icon pair of the summary on the cell
// whose modifier icon the level modifier data knows, in the summary's order;
// a clip that cannot be made leaves an empty handle.
void CreateModifierIcons(int32_t cellIndex, const KyNodeMapSummary& summary, std::vector<KyMovieClipHandle>& icons);
}  // namespace KyMiniMapUtils
