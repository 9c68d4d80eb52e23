#pragma once

#include <cstdint>

#include "engine/core/KyBounds2D.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "engine/ui/KyMenuItem.h"
#include "game/profile/KyInventoryItem.h"
#include "engine/render/KyMovieClipRef.h"

class KyRenderContext;
class KyRenderer;

// The live picture of one piece of equipment inside an item cell: a hat on a
// head, a gun's display clip or a palette's swatch. It holds its own clip
// instance of the item's model and draws it where its owner asks (a grid
// entry's render delegate draws it inside the cell's "icon" clip), at the
// kind's preview scale, rotation and offset and centred on that place by the
// picture's bounds. A palette item locks the palette to its own, so SetPalette
// then changes nothing. Game thread only.
class KyPlayerSetupEquipmentPreviewMenuItem : public KyMenuItem
{
public:
    KyPlayerSetupEquipmentPreviewMenuItem();
    ~KyPlayerSetupEquipmentPreviewMenuItem() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // Chooses the picture for the item by its kind (null: none); without the
    // armory nothing changes. A pickup item cannot be shown (logged).
    void Initialize(const KyInventoryItem* item);
    // No item and no picture; the palette unlocked.
    void Clear();
    // Clear, and the owner's palette back to none.
    void Reset();
    // A named icon clip (none: no picture) drawn in a fixed palette that
    // SetPalette does not change.
    void SetIconWithPalette(const char* clip, uint32_t group, uint32_t palette);
    // The render palette keys of the armory's palette of that name; false
    // (keys unchanged) for an unknown name or without the armory.
    static bool FindPaletteKeys(const KyStringFixed<64>& name, uint32_t& group, uint32_t& palette);
    // The palette the picture draws in, unless the picture's own is locked.
    void SetPalette(uint32_t group, uint32_t palette);
    // The shop's restock sign ("ui.shop.restock"), never clipped, placed as
    // if its bounds' vertical centre were -16.
    void SetRestockIcon();
    // Until the next item or Clear.
    bool ShowsRestockSign() const { return m_restock; }
    // The host clip the picture is drawn over: none hides it. With the
    // children "scissormin" and "scissormax" the picture is drawn only inside
    // the box they span (in world units). Answers whether the picture shows.
    bool PlaceInClip(const KyMovieClipRef& host);
    // The box of the last placement (invalid: not clipped).
    const KyBounds2D& GetScissor() const { return m_scissor; }
    bool IsScissorOff() const { return m_noScissor; }

    bool HasModel() const { return m_model.Get() != nullptr; }
    const char* GetModelName() const { return m_modelName.CStr(); }
    int32_t GetItemKind() const { return m_item.GetKind(); }
    const KyInventoryItem& GetItem() const { return m_item; }
    uint32_t GetPaletteKey() const { return m_palette; }
    bool IsPaletteLocked() const { return m_paletteLocked; }
    float GetPreviewScale() const { return m_previewScale; }
    float GetPreviewRotation() const { return m_previewRotation; }
    float GetPreviewOffsetX() const { return m_previewOffset[0]; }
    float GetPreviewOffsetY() const { return m_previewOffset[1]; }
    // The picture's bounds at the preview scale and rotation (invalid without one).
    const KyBounds2D& GetClipBounds() const { return m_clipBounds; }
    void ComputeClipBounds();
    // The side of the square, centred on the place it is drawn at, that the
    // picture must stay inside (0: any size; the restock sign is never
    // fitted): a picture larger than that at its kind's scale is drawn
    // smaller, one whose longer side spans less than seven tenths of it
    // larger (up to those seven tenths), and its offset kept only as far as
    // the square lets it.
    void SetFitSize(float size) { m_fitSize = size; }
    float GetFitSize() const { return m_fitSize; }
    // The factor the picture is drawn at beyond its kind's scale (1 for a
    // picture that fits and reads at that scale).
    float GetFitScale() const;
    // Where the picture's origin goes relative to the place it is drawn at:
    // its bounds' centre brought onto the place, then the preview offset.
    void GetPlacement(float& x, float& y) const;
    // The box the picture covers around the place it is drawn at, as drawn
    // (invalid without a picture).
    KyBounds2D GetDrawnBounds() const;

    // Draws the model where the render context stands (the clip it is drawn in).
    void DrawModel(KyRenderer* renderer, KyRenderContext* context);
    void Tick(float dt) override;
    void Destroy() override;

private:
    bool IsFitted() const;
    void MakeModel(const char* clip, uint16_t frame, float scale, float rotation, float offsetX, float offsetY);

    KyInventoryItem m_item;
    KyMovieClipHandle m_model;
    KyStringFixed<64> m_modelName;
    KyBounds2D m_scissor;
    uint32_t m_group = 0;
    uint32_t m_palette = 0;
    // The render palette of the owner, kept for when no palette item is shown.
    uint32_t m_contextGroup = 0;
    uint32_t m_contextPalette = 0;
    KyBounds2D m_clipBounds;
    float m_previewScale = 1.0f;
    float m_previewRotation = 0.0f;
    float m_previewOffset[2] = {0.0f, 0.0f};
    float m_fitSize = 0.0f;
    bool m_paletteLocked = false;
    bool m_noScissor = false;
    bool m_restock = false;
};
