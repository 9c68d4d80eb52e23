#pragma once

#include <cstdint>
#include <vector>

#include "game/menus/guide/KyGuideMenuItemTabBase.h"

// Kind 2: the player's security clearance, 20 levels on four cards of five
// (one card a page) in the guide's "clearancecards" stack. Level i is
// unlocked once the profile's performance level reaches kLevelThresholds[i];
// a stored claim counts only for a level the performance level unlocks.
// Turning a card plays the stack forwards, or backwards at 30 frames a second.
class KyGuideMenuItemTabSecurity : public KyGuideMenuItemTabBase
{
public:
    static constexpr int32_t kLevelCount = 20;
    static constexpr int32_t kLevelsPerCard = 5;
    static constexpr uint32_t kLevelThresholds[kLevelCount] = {1,  2,  3,  4,  5,  6,  9,  12, 15, 18,
                                                               21, 24, 27, 30, 33, 36, 39, 42, 45, 48};

    KyGuideMenuItemTabSecurity();
    ~KyGuideMenuItemTabSecurity() override;
    void Destroy() override;

    void ShowTab(KyMovieClipRef guide) override;
    void UpdateTab(float dt, KyMovieClipRef guide) override;
    KyMovieClipRef GetPageClip(KyMovieClipRef guide) override;
    void HideTab() override;

    // The frame of card c's label in the stack; 0 outside the cards.
    uint16_t GetCardFrame(int32_t card) const;
    const char* GetLevelText(int32_t level) const;

protected:
    void UnlockItems(int32_t userIndex, KyGameUserProfile* profile, KyMetricsManager* metrics) override;

private:
    struct Card
    {
        KyGuideTextSlot title;
        KyGuideTextSlot levels[kLevelsPerCard];
    };

    void BuildCards();
    void AnimateCards(float dt, KyMovieClipRef stack);
    void DrawCards(KyMovieClipRef stack);
    void DrawCard(int32_t card, KyMovieClipRef cardClip);
    void DestroyCards();

    std::vector<uint16_t> m_cardFrames;
    float m_backStepTimer = 0.0f;
    std::vector<Card*> m_cards;
};
