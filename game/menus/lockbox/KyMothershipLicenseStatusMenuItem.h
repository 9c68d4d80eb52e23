#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/ui/KyMenuItem.h"
#include "game/profile/KyInventoryItem.h"

class KyGameUserManagerBase;
class KyMenuItemImage;
class KyMenuItemMarqueeLabel;
class KyMothershipCoinSettings;
class KyPlayerSetupGridEntryMenuItem;
struct KyGameUserProfile;

// A player's mothership licence panel beside his alien at the licence
// terminal: his name tag, his progress on the mothership-coin reward track
// with the next reward (an item icon, or the special pickup for a lockbox),
// and for 4 s each reward he has just earned (one after the other). Game
// thread only.
class KyMothershipLicenseStatusMenuItem : public KyMenuItem
{
public:
    static constexpr float kRewardSeconds = 4.0f;
    static constexpr float kNameWidth = 124.0f;
    static constexpr float kNameHeight = 24.0f;
    static constexpr float kNameOffsetX = 62.0f;
    // The panel's boxes, relative to its position (where the player's card
    // at the terminal stands: its name tag 290 above it, the figures under
    // the tag, the band from 196 to 76 above it with the setup button at its
    // top): the progress lines in the band under the button, the next
    // reward's icon at the band's right; the earned reward's box under the
    // band. The texts start at the boxes' left.
    static constexpr float kBoxLeft = -130.0f;
    static constexpr float kBoxTop = -156.0f;
    static constexpr float kBoxWidth = 260.0f;
    static constexpr float kBoxHeight = 80.0f;
    static constexpr float kEarnedTop = -70.0f;
    static constexpr float kEarnedHeight = 80.0f;
    static constexpr uint32_t kEarnedColour = 0x0A0E18F0u;
    static constexpr uint32_t kEarnedEdgeColour = 0x4A5A88FFu;
    static constexpr float kTextInset = 10.0f;
    static constexpr float kLineStep = 22.0f;
    static constexpr float kTextScale = 0.5f;
    static constexpr float kIconRoom = 76.0f;
    // Reward kinds of the track: an item, the special pickup, the boost slot.
    static constexpr int32_t kRewardItem = 0;
    static constexpr int32_t kRewardSpecial = 1;
    static constexpr int32_t kRewardBoostSlot = 2;

    // A line of the panel's texts: its left end and the middle of its height
    // (screen coordinates) and its scale (smaller than kTextScale when the
    // text would run into the icon's room).
    struct TextLine
    {
        std::string text;
        float x = 0.0f;
        float y = 0.0f;
        float scale = kTextScale;
    };

    struct EarnedReward
    {
        int32_t kind = -1;
        KyInventoryItem item;
        float secondsLeft = kRewardSeconds;
    };

    KyMothershipLicenseStatusMenuItem(KyGameUserManagerBase* users, const KyMothershipCoinSettings* settings);
    ~KyMothershipLicenseStatusMenuItem() override;
    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void Destroy() override;

    // Binds the panel to the user: shown with the name tag and the next
    // reward when the user has a profile, hidden without one.
    void SetUser(int32_t user);
    int32_t GetUser() const { return m_user; }
    // A reward of the track was given to the user (item null for none): a
    // local user's panel shows it for 4 s; the next reward follows.
    void OnRewardGiven(int32_t kind, const KyInventoryItem* item);

    // The lines Render draws, from the dictionary: the progress and the next
    // reward in the progress box, and while a reward shows, its lines in the
    // earned box. None without a profile.
    void GetTextLines(std::vector<TextLine>& out) const;

    uint64_t GetNextThreshold() const { return m_nextThreshold; }
    int32_t GetNextKind() const { return m_nextKind; }
    const std::deque<EarnedReward>& GetEarnedRewards() const { return m_earned; }
    KyMenuItemImage* GetNameTag() const { return m_nameTag; }
    KyMenuItemMarqueeLabel* GetNameLabel() const { return m_nameLabel; }
    KyPlayerSetupGridEntryMenuItem* GetNextRewardItem() const { return m_nextItem; }
    KyMenuItemImage* GetNextRewardImage() const { return m_nextImage; }
    KyPlayerSetupGridEntryMenuItem* GetEarnedRewardItem() const { return m_earnedItem; }

private:
    KyGameUserProfile* Profile() const;
    void FillNameTag();
    void ShowNextReward(KyGameUserProfile& profile);
    void DropNextReward();
    void DropEarnedItem();

    KyGameUserManagerBase* m_users;
    const KyMothershipCoinSettings* m_settings;
    int32_t m_user = -1;
    KyMenuItemImage* m_nameTag = nullptr;
    KyMenuItemMarqueeLabel* m_nameLabel = nullptr;
    KyPlayerSetupGridEntryMenuItem* m_nextItem = nullptr;
    KyMenuItemImage* m_nextImage = nullptr;
    KyPlayerSetupGridEntryMenuItem* m_earnedItem = nullptr;
    uint64_t m_nextThreshold = 0;
    int32_t m_nextKind = -1;
    std::deque<EarnedReward> m_earned;
};
