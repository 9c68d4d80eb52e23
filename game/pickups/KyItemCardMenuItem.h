#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItem.h"

class KyInventoryItem;
class KyPlayerSetupGridEntryMenuItem;
class KyScreenFontRenderDelegate;

// The card that describes one inventory item beside a player's panel and in
// the shops: the item's title and modifier lines, a gun's attribute icons and
// damage per second with its change against the equipped gun, a relic's
// duration, a price, the rarity colour of its box and a one-shot "purchased"
// animation. It draws nothing itself: everything it shows is a child of the
// card clip its owner hands over with SetClip ("ui.itemcard" of the
// ui_playersetup animation). Missing children skip their piece. Game thread.
class KyItemCardMenuItem : public KyMenuItem
{
public:
    static constexpr int32_t kLineCount = 8;
    static constexpr int32_t kAttributeClips = 32;
    // Equip modes of ShowItem.
    static constexpr int32_t kEquipNone = 0;
    static constexpr int32_t kEquipped = 1;
    static constexpr int32_t kEquippedSecondary = 2;
    // The widest gun title; each attribute icon beside it takes this much, and
    // the title never gets narrower than the minimum.
    static constexpr float kGunTitleWidth = 200.0f;
    static constexpr float kGunTitleAttributeWidth = 28.0f;
    static constexpr float kGunTitleMinWidth = 32.0f;

    KyItemCardMenuItem();
    ~KyItemCardMenuItem() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;

    // Takes a new card clip: the parts are rebuilt and the card shows empty.
    void SetClip(const KyMovieClipRef& clip);
    const KyMovieClipRef& GetClip() const { return m_cardClip; }

    void ShowEmpty();
    // greyed: stats whose modifiers show grey; greyedIfHarmful: stats whose
    // harmful modifiers show grey. dpsDelta is this gun's change of damage per
    // second against the equipped one (0 hides the change).
    void ShowItem(const KyInventoryItem* item, const std::vector<uint32_t>& greyed,
                  const std::vector<uint32_t>& greyedIfHarmful, uint32_t dps, int32_t dpsDelta, int32_t equipMode);
    // The "disabled" face: the item's title and why it cannot be had (the
    // reason codes of GetReasonKey).
    void ShowUnavailable(const KyInventoryItem* item, bool conceal, int32_t reason);
    void ShowReroll() { ShowAction("ksiReroll"); }
    void ShowRestock() { ShowAction("ksiRestock"); }
    // A negative price shows none.
    void SetPrice(int64_t price);
    int64_t GetPrice() const { return m_price; }
    void SetCompareArrowVisible(bool visible);
    void SetVsVisible(bool visible);
    bool IsVsVisible() const { return m_vsVisible; }
    // The render palette the icon's preview is drawn with (a user's colours).
    void SetPreviewPalette(uint32_t group, uint32_t palette);
    // The icon cell's size: the scale its owner draws the card clip at (the
    // cell is drawn at its own size otherwise, whatever the card's).
    void SetIconScale(float scale) { m_iconScale = scale; }
    // The texts and the damage figure drawn this many times their size (1
    // as the card clip has them): a card drawn small keeps them readable. The
    // lines spread apart to suit, a line that no longer fits above the
    // damage figure is left out, and every line keeps inside the card.
    void SetTextScale(float scale);
    float GetTextScale() const { return m_textScale; }
    // The item's icon cell, a child of the card drawn over its "boost1" slot.
    KyPlayerSetupGridEntryMenuItem* GetPreview() const { return m_preview; }
    void PlayPurchased();
    bool IsPurchaseAnimationPlaying() const;

    void Tick(float dt) override;
    void Destroy() override;

    // The text key of a reason why an item cannot be had: 2 not enough
    // currency, 3 inventory full, 4 hearts at their cap, 5 palette locked,
    // 6 palette owned, 7 out of stock, 8 taken by another user; "ksiOK" else.
    static const char* GetReasonKey(int32_t reason);
    // The title width of a gun with that many attribute icons.
    static float GetGunTitleWidth(int32_t attributeCount);
    // The frame of the card's box: 1 for a relic or no item, else the
    // item's rarity tier index + 1.
    static int32_t GetItemBoxFrame(const KyInventoryItem* item);

    // What the card shows, for its owner's tests and the log.
    // The literal text of a line, or the localised text of its key ("" when
    // the dictionary lacks it); GetLineKey the key (none for a literal).
    const char* GetLineText(int32_t line) const;
    KyHash GetLineKey(int32_t line) const;
    uint32_t GetLineColor(int32_t line) const;
    float GetLineMaxWidth(int32_t line) const;
    int32_t GetBoxFrame() const { return m_boxFrame; }

private:
    void CreateParts();
    void ReleaseParts();
    void AttachLineDelegates();
    void ResetCompareParts();
    void SetLine(int32_t line, const char* text, bool isKey);
    void ClearLines();
    void ApplyPlainStyle(int32_t line, float maxWidth);
    void FillLines(const KyInventoryItem* item, const std::vector<uint32_t>& greyed,
                   const std::vector<uint32_t>& greyedIfHarmful);
    void ShowAttributes(const KyInventoryItem* item);
    void ShowDuration(const KyInventoryItem* item);
    void ShowPrice(int64_t price);
    void ShowAction(const char* key);
    void HideCompareSigns();
    void ClearOverlays();
    void SyncVisibility();
    KyMovieClipRef Part(const char* name) const;
    void PlacePreview();
    // The lines' places for the text scale (after every jump of the card).
    void SpaceLines();
    float FitWidth(float width) const;

    KyMovieClipRef m_cardClip;
    KyPlayerSetupGridEntryMenuItem* m_preview = nullptr;
    float m_iconScale = 1.0f;
    float m_textScale = 1.0f;
    // The lines' places were moved from the card clip's.
    bool m_linesMoved = false;
    uint32_t m_previewPalette[2] = {};
    KyScreenFontRenderDelegate* m_lines[kLineCount] = {};
    float m_lineMaxWidth[kLineCount] = {};
    KyScreenFontRenderDelegate* m_activeText = nullptr;
    bool m_compareArrowVisible = false;
    bool m_vsVisible = false;
    uint16_t m_boxFrame = 1;
    int64_t m_price = -1;
};
