#pragma once

#include <cstdint>

#include "engine/resource/KyMovieClipHandle.h"
#include "engine/ui/KyMenuItem.h"
#include "game/profile/KyInventoryItem.h"

class KyRenderContext;
class KyRenderer;

// The live picture of one piece of equipment inside an item cell: a hat on a
// head, a gun's display clip or a palette's swatch. It holds its own clip
// instance of the item's model and draws it where its owner asks (a grid
// entry's render delegate draws it inside the cell's "icon" clip). The render
// palette given by SetContext is used only while no palette item is shown.
// Game thread only.
class KyPlayerSetupEquipmentPreviewMenuItem : public KyMenuItem
{
public:
    KyPlayerSetupEquipmentPreviewMenuItem();
    ~KyPlayerSetupEquipmentPreviewMenuItem() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // Builds the model of a hat, gun or palette; any other kind shows nothing.
    void SetItem(const KyInventoryItem& item);
    // No item and no model.
    void Clear();
    // Clear, and the render palette back to none.
    void Reset();
    void SetContext(uint32_t group, uint32_t palette);
    // The clip over which the preview is drawn (none: it draws in place).
    void SetTargetClip(const KyMovieClipRef& clip) { m_target = clip; }

    bool HasModel() const { return m_model.Get() != nullptr; }
    const char* GetModelName() const { return m_modelName.CStr(); }
    int32_t GetItemKind() const { return m_item.GetKind(); }
    const KyInventoryItem& GetItem() const { return m_item; }
    uint32_t GetPaletteKey() const { return m_palette; }

    // Draws the model where the render context stands (the clip it is drawn in).
    void DrawModel(KyRenderer* renderer, KyRenderContext* context);
    void Tick(float dt) override;
    void Destroy() override;

private:
    void MakeModel(const char* clip, uint16_t frame);

    KyInventoryItem m_item;
    KyMovieClipHandle m_model;
    KyStringFixed<64> m_modelName;
    KyMovieClipRef m_target;
    uint32_t m_group = 0;
    uint32_t m_palette = 0;
    // The render palette of the owner, kept for when no palette item is shown.
    uint32_t m_contextGroup = 0;
    uint32_t m_contextPalette = 0;
};
