#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "game/menus/guide/KyGuideMenuItemTabStandard.h"

class KyArmoryLibrary;
class KyGuideMannequin_Duvev;
class KyGuidePreviewSlot;
class KyPlayerSetupEquipmentPreviewMenuItem;
// A palettes cell: its own paint box drawn inside the cell's icon, in its palette.
struct KyGuidePaletteCell;

// Kind 5: every hat of the armory library (ids 1-511, ascending), fifteen to
// a page. A hat is unlocked once the player's inventory has seen it. The
// details show the player's alien wearing the selected hat.
class KyGuideMenuItemTabHeads : public KyGuideMenuItemTabStandard
{
public:
    struct Entry
    {
        uint32_t hatId = 0;
        int32_t frame = 0;
    };

    explicit KyGuideMenuItemTabHeads(const KyArmoryLibrary* armory);
    ~KyGuideMenuItemTabHeads() override;
    void Destroy() override;
    // Each cell's preview shows the alien's head wearing its hat, in the
    // player's palette, at 1.5 times its size.
    void RefreshPage(KyMovieClipRef guide) override;
    const std::vector<Entry>& GetEntries() const { return m_entries; }
    // The hat frame cell i shows; 0 for none.
    int32_t GetCellHatFrame(int32_t cell) const;
    // The preview of cell i (null outside the page) and whether it draws in the clip.
    const KyPlayerSetupEquipmentPreviewMenuItem* GetCellPreview(int32_t cell) const;
    bool IsCellDrawnIn(int32_t cell, KyMovieClipRef clip) const;
    // The player's palette {group, palette} the heads are drawn in, taken
    // from the dressed alien at each load.
    std::pair<uint32_t, uint32_t> GetUserPalette() const { return m_userPalette; }
    const KyGuideMannequin_Duvev* GetMannequin() const { return m_mannequin.Get(); }

protected:
    void UnlockItems(int32_t userIndex, KyGameUserProfile* profile, KyMetricsManager* metrics) override;
    void DrawItemGrid(int32_t kind, float dt, KyMovieClipRef guide) override;
    void DrawItemDetail(int32_t kind, float dt, KyMovieClipRef details) override;
    void ReleaseDetailTexts() override;

private:
    void DestroyPreviews();

    const KyArmoryLibrary* m_armory = nullptr;
    std::vector<Entry> m_entries;
    // One preview per cell of a page.
    std::vector<KyGuidePreviewSlot*> m_previews;
    std::pair<uint32_t, uint32_t> m_userPalette = {0, 0};
    KySmartPointer<KyGuideMannequin_Duvev> m_mannequin;
};

// Kind 6: the alien's palettes of the armory library (ids containing
// "duvev", case-sensitive, in byte order), fifteen to a page. A palette is
// unlocked while the player holds a palette item of it. The details show the
// player's alien in the selected palette.
class KyGuideMenuItemTabPalettes : public KyGuideMenuItemTabStandard
{
public:
    static constexpr const char* kFilter = "duvev";

    struct Entry
    {
        KyStringFixed<64> id;
        uint32_t groupHash = 0;
        uint32_t paletteHash = 0;
    };

    explicit KyGuideMenuItemTabPalettes(const KyArmoryLibrary* armory);
    ~KyGuideMenuItemTabPalettes() override;
    void Destroy() override;
    void RefreshPage(KyMovieClipRef guide) override;
    const std::vector<Entry>& GetEntries() const { return m_entries; }
    // The palette {group, palette} name hashes cell i draws with; {0, 0} for none.
    std::pair<uint32_t, uint32_t> GetCellPalette(int32_t cell) const;
    bool IsCellDrawnIn(int32_t cell, KyMovieClipRef clip) const;
    const KyGuideMannequin_Duvev* GetMannequin() const { return m_mannequin.Get(); }

protected:
    void UnlockItems(int32_t userIndex, KyGameUserProfile* profile, KyMetricsManager* metrics) override;
    void DrawItemGrid(int32_t kind, float dt, KyMovieClipRef guide) override;
    void DrawItemDetail(int32_t kind, float dt, KyMovieClipRef details) override;
    void ReleaseDetailTexts() override;

private:
    const KyArmoryLibrary* m_armory = nullptr;
    std::vector<Entry> m_entries;
    // Each cell's own "palette.icon.claimed", drawn with its palette pushed.
    std::vector<KyGuidePaletteCell*> m_cells;
    KySmartPointer<KyGuideMannequin_Duvev> m_mannequin;
};
