#pragma once

#include <cstdint>
#include <vector>

#include "game/menus/guide/KyGuideMenuItemTabBase.h"

class KyArmoryLibrary;
class KyPlayerSetupEquipmentPreviewMenuItem;
class KyGuidePreviewSlot;

// Kind 2: the player's security clearance, 20 levels on four cards of five
// (one card a page) in the guide's "clearancecards" stack. Level i is
// unlocked once the profile's performance level reaches kLevelThresholds[i];
// a stored claim counts only for a level the performance level unlocks.
// Turning a card plays the stack forwards, or backwards at 30 frames a second.
// Every card shows the player's portrait in its "duvev" child: the hat the
// player wears on the alien's head, in the player's palette.
class KyGuideMenuItemTabSecurity : public KyGuideMenuItemTabBase
{
public:
    static constexpr int32_t kLevelCount = 20;
    static constexpr int32_t kLevelsPerCard = 5;
    static constexpr uint32_t kLevelThresholds[kLevelCount] = {1,  2,  3,  4,  5,  6,  9,  12, 15, 18,
                                                               21, 24, 27, 30, 33, 36, 39, 42, 45, 48};

    // The player's look on the portraits: the equipped hat's id (0 for none)
    // and the {group, palette} name hashes of the equipped palette ({0, 0}).
    struct HeadLook
    {
        uint32_t hatId = 0;
        uint32_t group = 0;
        uint32_t palette = 0;
    };

    explicit KyGuideMenuItemTabSecurity(const KyArmoryLibrary* armory = nullptr);
    ~KyGuideMenuItemTabSecurity() override;
    void Destroy() override;

    void ShowTab(KyMovieClipRef guide) override;
    void UpdateTab(float dt, KyMovieClipRef guide) override;
    KyMovieClipRef GetPageClip(KyMovieClipRef guide) override;
    void HideTab() override;

    // The frame of card c's label in the stack; 0 outside the cards.
    uint16_t GetCardFrame(int32_t card) const;
    const char* GetLevelText(int32_t level) const;
    static HeadLook GetUserHeadLook(const KyGameUserProfile* profile, const KyArmoryLibrary* armory);
    const HeadLook& GetPortraitLook() const { return m_look; }
    // Whether card c's portrait draws in the clip.
    bool IsPortraitDrawnIn(int32_t card, KyMovieClipRef clip) const;
    // Card c's portrait; null before the first load.
    const KyPlayerSetupEquipmentPreviewMenuItem* GetPortrait(int32_t card) const;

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
    void DrawCards(float dt, KyMovieClipRef stack);
    void DrawCard(int32_t card, float dt, KyMovieClipRef cardClip);
    void DestroyCards();
    void BuildPortraits();

    const KyArmoryLibrary* m_armory = nullptr;
    HeadLook m_look;
    std::vector<KyGuidePreviewSlot*> m_portraits;
    std::vector<uint16_t> m_cardFrames;
    float m_backStepTimer = 0.0f;
    std::vector<Card*> m_cards;
};
