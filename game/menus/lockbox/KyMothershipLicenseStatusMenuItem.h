#pragma once

#include <cstdint>
#include <deque>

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
    // The panel's boxes, relative to its position.
    static constexpr float kBoxLeft = -80.0f;
    static constexpr float kBoxTop = -340.0f;
    static constexpr float kBoxWidth = 200.0f;
    static constexpr float kBoxHeight = 160.0f;
    static constexpr uint32_t kBoxColour = 0x000000C0u;
    static constexpr float kEarnedTop = -220.0f;
    static constexpr float kEarnedHeight = 120.0f;
    static constexpr uint32_t kEarnedColour = 0x000000FFu;
    // Reward kinds of the track: an item, the special pickup, the boost slot.
    static constexpr int32_t kRewardItem = 0;
    static constexpr int32_t kRewardSpecial = 1;
    static constexpr int32_t kRewardBoostSlot = 2;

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
