#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "game/menus/guide/KyGuideMenuItemTabBase.h"

class KyAchievementManager;
struct KyGuideSettings;

// The paged tabs: their items sit in the "page" of the guide's "itempage"
// clip, which plays a page-turn animation between its labels
// "nextpage_oldout", "nextpage_newin", "previouspage_oldout" and
// "previouspage_newin" (without them the page turns at once); the "details"
// clip shows the selected item.
class KyGuideMenuItemTabStandard : public KyGuideMenuItemTabBase
{
public:
    explicit KyGuideMenuItemTabStandard(int32_t kind) : KyGuideMenuItemTabBase(kind) {}

    void ShowTab(KyMovieClipRef guide) override;
    void UpdateTab(float dt, KyMovieClipRef guide) override;
    KyMovieClipRef GetPageClip(KyMovieClipRef guide) override;
    void HideTab() override;
    virtual void RefreshPage(KyMovieClipRef guide) { (void)guide, RequestRefresh(); }

    static KyMovieClipRef GetItemClip(int32_t index, KyMovieClipRef page);
    static void HideItemClip(int32_t index, KyMovieClipRef page);

    // The page-turn frames: next page start, swap, end; previous page start,
    // swap, end.
    const uint16_t* GetTurnFrames() const { return m_turnFrames; }

protected:
    virtual void DrawItemGrid(int32_t kind, float dt, KyMovieClipRef guide) = 0;
    virtual void DrawItemDetail(int32_t kind, float dt, KyMovieClipRef details) = 0;
    virtual void ReleaseDetailTexts() = 0;
    // The details of a tab that shows only whether the selected item is claimed.
    void DrawSelectedCheck(KyMovieClipRef details) const;
    // The key hashes of the non-empty description lines, in order.
    static std::vector<uint32_t> DescriptionKeys(const std::vector<KyStringFixed<64>>& lines);
    // Line k of the keys in the details' "desc%d" child; the slots past the
    // keys are detached.
    static void DrawDescriptionLines(KyGuideTextSlot (&slots)[3], const std::vector<uint32_t>& keys,
                                     KyMovieClipRef details);

private:
    void StepPageTurn(KyMovieClipRef itemPage, KyMovieClipRef guide);

    uint16_t m_turnFrames[6] = {};
};

// Kind 4: every achievement, fifteen to a page; one is unlocked when the
// achievement manager reports it unlocked for the guide user. The details
// show its name, description and progress.
class KyGuideMenuItemTabAchievements : public KyGuideMenuItemTabStandard
{
public:
    struct Entry
    {
        KyStringFixed<64> id;
        uint32_t nameKey = 0;
        uint32_t descriptionKey = 0;
        KyStringFixed<64> progressText;
        int32_t progressPercent = 0;
    };

    explicit KyGuideMenuItemTabAchievements(const KyAchievementManager* achievements);
    ~KyGuideMenuItemTabAchievements() override;
    void Destroy() override;

    const std::vector<Entry>& GetEntries() const { return m_entries; }
    // The details' "progress" frame of a locked entry: the percent within 1..99.
    static uint16_t ProgressFrame(int32_t percent);

protected:
    void UnlockItems(int32_t userIndex, KyGameUserProfile* profile, KyMetricsManager* metrics) override;
    void DrawItemGrid(int32_t kind, float dt, KyMovieClipRef guide) override;
    void DrawItemDetail(int32_t kind, float dt, KyMovieClipRef details) override;
    void ReleaseDetailTexts() override;

private:
    void DrawProgress(const Entry& entry, int32_t state, KyMovieClipRef details);

    const KyAchievementManager* m_achievements = nullptr;
    std::vector<Entry> m_entries;
    KyGuideTextSlot m_label;
    KyGuideTextSlot m_description;
    float m_lineOffset = 0.75f;
    KyGuideTextSlot m_progressLabel;
    KyGuideTextSlot m_progressValue;
};

// Kind 1: the boosts, then the world-map modifiers of the guide settings,
// four cards to a page in the guide clip itself; a boost is unlocked once the
// profile's lifetime statistics list it, a modifier once the profile saw it.
class KyGuideMenuItemTabBoosts : public KyGuideMenuItemTabStandard
{
public:
    struct Entry
    {
        KyStringFixed<64> icon;
        uint32_t nameKey = 0;
        uint32_t descriptionKey = 0;
        bool isModifier = false;
    };

    explicit KyGuideMenuItemTabBoosts(const KyGuideSettings* settings);
    ~KyGuideMenuItemTabBoosts() override;
    void Destroy() override;

    KyMovieClipRef GetPageClip(KyMovieClipRef guide) override { return guide; }
    const std::vector<Entry>& GetEntries() const { return m_entries; }

protected:
    void UnlockItems(int32_t userIndex, KyGameUserProfile* profile, KyMetricsManager* metrics) override;
    void DrawItemGrid(int32_t kind, float dt, KyMovieClipRef guide) override;
    void DrawItemDetail(int32_t kind, float dt, KyMovieClipRef details) override;
    void ReleaseDetailTexts() override {}

private:
    struct Cell
    {
        KyGuideTextSlot name;
        KyGuideTextSlot description;
        float lineOffset = 0.75f;
    };

    void DrawCell(int32_t cell, bool selected, int32_t index, KyMovieClipRef page);
    void DestroyCells();

    std::vector<Entry> m_entries;
    std::vector<Cell*> m_cells;
};
