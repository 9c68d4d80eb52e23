#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItem.h"
#include "game/profile/KyInventoryItem.h"

class KyFlashRenderDelegate;
class KyMenuItemImage;
class KyPlayerSetupEquipmentPreviewMenuItem;

// One cell of an item grid ("ui.loot.icons" of the ui_playersetup
// animation): an inventory item as a rarity-coloured icon with its marks
// (favourite, new, for sale, sold, cannot be used, equipped or second gun)
// and a live preview of a hat, gun or palette drawn inside the icon; boosts
// and relics show a named icon picture instead. With a reveal display type
// the icon hides under a loot box until the owner shows it. Loot grids, item
// cards and the result, guide and relic screens use it. Game thread only.
class KyPlayerSetupGridEntryMenuItem : public KyMenuItem
{
public:
    // Icon sets: plain cells, cells whose preview follows the per-frame
    // layout (item cards), and the same with the masked icon clip.
    static constexpr int32_t kIconsPlain = 0;
    static constexpr int32_t kIconsLaidOut = 1;
    static constexpr int32_t kIconsMasked = 2;
    // Icon clip frames beside the item's own (rarity) frames.
    static constexpr int16_t kFrameSold = 23;
    static constexpr int16_t kFrameUnusable = 24;
    static constexpr int16_t kFrameEmpty = 25;
    // Display types with the loot-box overlay (2 the rarer box).
    static constexpr int32_t kRevealPlain = 1;
    static constexpr int32_t kRevealRare = 2;

    explicit KyPlayerSetupGridEntryMenuItem(int32_t iconSet);
    ~KyPlayerSetupGridEntryMenuItem() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // Shows the item (null or an item of no kind empties the cell's item).
    void SetItem(const KyInventoryItem* item);
    // The empty cell whatever its marks.
    void ClearToEmpty();
    // A blank cell of the first frame (a concealed item).
    void ClearToBlank();
    void SetDisplayType(int32_t type);
    void SetShown(bool shown);
    void SetFavorite(bool on) { m_favorite = on; }
    void SetEquipped(bool on) { m_equipped = on; }
    void SetSecondary(bool on) { m_secondary = on; }
    void SetForSale(bool on) { m_forSale = on; }
    void SetNew(bool on) { m_new = on; }
    void SetForbidden(bool on) { m_forbidden = on; }
    void SetMisc(bool on) { m_misc = on; }
    void SetSold(bool on) { m_sold = on; }
    // Makes the item usable or not whatever its kind.
    void SetUsableOverride(bool usable);
    void SetIconLabel(const char* label) { m_iconLabel = label != nullptr ? label : ""; }
    void SetPreviewScale(float x, float y);
    void SetPreviewContext(uint32_t group, uint32_t palette);
    // Whether the cell shows this as highlighted ("selected" frame 1).
    void SetHighlighted(bool on) { m_highlighted = on; }

    bool IsUsable() const { return (m_usable & kUsableOverride) != 0 ? (m_usable & kUsableValue) != 0
                                                                     : (m_usable & kUsableKind) != 0; }
    bool HasItem() const { return m_hasItem; }
    bool IsEquipped() const { return m_equipped; }
    bool IsSecondary() const { return m_secondary; }
    const KyInventoryItem& GetItem() const { return m_item; }
    bool IsShown() const { return m_shown; }
    int32_t GetDisplayType() const { return m_displayType; }
    // The icon frame the cell shows for its marks: empty stays empty, then
    // sold, then unusable, else the item's own frame.
    int16_t GetShownIconFrame() const;
    // The label the "icon" picture takes.
    const char* GetIconPictureLabel() const;
    // The cell's clips and preview, for owners that lay them out and tests.
    KyMovieClipRef GetIconClip() const;
    KyMovieClipRef GetOverlayClip() const;
    KyMenuItemImage* GetFavoriteImage() const { return m_favoriteImage; }
    KyMenuItemImage* GetSaleImage() const { return m_saleImage; }
    KyMenuItemImage* GetForbiddenImage() const { return m_forbiddenImage; }
    KyPlayerSetupEquipmentPreviewMenuItem* GetPreview() const { return m_preview; }
    // Whether the preview draws inside the icon picture.
    bool IsPreviewAttached() const;

    void Tick(float dt) override;
    void Destroy() override;

private:
    static constexpr uint8_t kUsableKind = 0x01;
    static constexpr uint8_t kUsableValue = 0x02;
    static constexpr uint8_t kUsableOverride = 0x04;

    static void DrawPreview(void* object, KyRenderer* renderer, KyRenderContext* context, KyFlashRenderDelegate*);
    void ApplyIconFrame(int16_t frame);
    void AttachPreview();
    void DetachPreview();
    void PlaceMark(KyMenuItemImage* image, const KyMovieClipRef& anchor, bool visible);
    void ShowOverlay(bool visible);

    KyMenuItemImage* m_icon = nullptr;
    KyMenuItemImage* m_overlay = nullptr;
    KyPlayerSetupEquipmentPreviewMenuItem* m_preview = nullptr;
    KyFlashRenderDelegate* m_previewDelegate = nullptr;
    KyMenuItemImage* m_favoriteImage = nullptr;
    KyMenuItemImage* m_saleImage = nullptr;
    KyMenuItemImage* m_forbiddenImage = nullptr;
    KyInventoryItem m_item;
    KyStringFixed<64> m_iconLabel;
    int32_t m_iconSet = kIconsPlain;
    int32_t m_displayType = -1;
    int16_t m_iconFrame = 1;
    uint8_t m_usable = kUsableKind;
    bool m_hasItem = false;
    bool m_favorite = false;
    bool m_new = false;
    bool m_forbidden = false;
    bool m_misc = false;
    bool m_forSale = false;
    bool m_equipped = false;
    bool m_secondary = false;
    bool m_shown = true;
    bool m_sold = false;
    bool m_highlighted = false;
};
