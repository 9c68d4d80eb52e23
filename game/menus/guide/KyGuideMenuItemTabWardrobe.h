#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "game/menus/guide/KyGuideMenuItemTabStandard.h"

class KyArmoryLibrary;

// Kind 5: every hat of the armory library (ids 1-511, ascending), fifteen to
// a page. A hat is unlocked once the player's inventory has seen it.
class KyGuideMenuItemTabHeads : public KyGuideMenuItemTabStandard
{
public:
    struct Entry
    {
        uint32_t hatId = 0;
        int32_t frame = 0;
    };

    explicit KyGuideMenuItemTabHeads(const KyArmoryLibrary* armory);
    const std::vector<Entry>& GetEntries() const { return m_entries; }

protected:
    void UnlockItems(int32_t userIndex, KyGameUserProfile* profile, KyMetricsManager* metrics) override;
    void DrawItemGrid(int32_t kind, float dt, KyMovieClipRef guide) override;
    void DrawItemDetail(int32_t kind, float dt, KyMovieClipRef details) override;
    void ReleaseDetailTexts() override {}

private:
    std::vector<Entry> m_entries;
};

// Kind 6: the alien's palettes of the armory library (ids containing
// "duvev", case-sensitive, in byte order), fifteen to a page. A palette is
// unlocked while the player holds a palette item of it.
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

    // One cell of the page: its own "palette.icon.claimed" drawn in the
    // cell's "palette" icon with the cell's palette pushed.
    struct Cell;

    explicit KyGuideMenuItemTabPalettes(const KyArmoryLibrary* armory);
    ~KyGuideMenuItemTabPalettes() override;
    void Destroy() override;
    void RefreshPage(KyMovieClipRef guide) override;
    const std::vector<Entry>& GetEntries() const { return m_entries; }
    // The palette {group, palette} name hashes cell i draws with; {0, 0} for none.
    std::pair<uint32_t, uint32_t> GetCellPalette(int32_t cell) const;
    bool IsCellDrawnIn(int32_t cell, KyMovieClipRef clip) const;

protected:
    void UnlockItems(int32_t userIndex, KyGameUserProfile* profile, KyMetricsManager* metrics) override;
    void DrawItemGrid(int32_t kind, float dt, KyMovieClipRef guide) override;
    void DrawItemDetail(int32_t kind, float dt, KyMovieClipRef details) override;
    void ReleaseDetailTexts() override {}

private:
    void DestroyCells();

    std::vector<Entry> m_entries;
    std::vector<Cell*> m_cells;
};
