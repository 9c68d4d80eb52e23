#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "game/menus/guide/KyGuideMenuItemTabStandard.h"

class KyArmoryLibrary;
class KyFlashRenderDelegate;
class KyGuideMannequin_Duvev;
class KyMenuItemVideo;
class KyRelicLibrary;
struct KyPerformanceScoreData;

// Kind 0: the guns (the alien's starting "duvev_blaster", then every gun the
// performance-score reward sets award, in table order) and the mutations
// (every relic of the relic library), fifteen to a page. A gun is unlocked by
// the profile's gun unlocks, a mutation by a relic item of it in the
// inventory. The details show the weapon's name and up to three lines; a
// mutation with a preview video plays it (240 x 135) centred on the details'
// "video" child while it is selected; a gun shows in the hands of the
// player's alien.
class KyGuideMenuItemTabWeapons : public KyGuideMenuItemTabStandard
{
public:
    static constexpr const char* kStartingGun = "duvev_blaster";
    static constexpr uint32_t kNoVideo = 0xFFFFFFFFu;
    static constexpr float kVideoWidth = 240.0f;
    static constexpr float kVideoHeight = 135.0f;

    struct Entry
    {
        uint32_t labelKey = 0;
        std::vector<uint32_t> descriptionKeys;
        bool isMutation = false;
        int32_t displayFrame = 0;
        KyStringFixed<64> icon;
        // A mutation's preview video; empty for guns.
        KyStringFixed<64> video;
    };

    KyGuideMenuItemTabWeapons(const KyArmoryLibrary* armory, const KyPerformanceScoreData* rewards,
                              const KyRelicLibrary* relics);
    ~KyGuideMenuItemTabWeapons() override;
    void Destroy() override;

    const std::vector<Entry>& GetEntries() const { return m_entries; }
    // The gun ids of the reward sets' gun rewards, set by set, in table order.
    static std::vector<KyStringFixed<64>> GetRewardGunNames(const KyPerformanceScoreData* rewards);
    // The hash of the video shown; kNoVideo when none.
    uint32_t GetVideoKey() const { return m_videoKey; }
    KyMenuItemVideo* GetVideo() const { return m_video.Get(); }
    // Whether the video draws in the clip.
    bool IsVideoDrawnIn(KyMovieClipRef clip) const;
    const KyGuideMannequin_Duvev* GetMannequin() const { return m_mannequin.Get(); }

protected:
    void UnlockItems(int32_t userIndex, KyGameUserProfile* profile, KyMetricsManager* metrics) override;
    void DrawItemGrid(int32_t kind, float dt, KyMovieClipRef guide) override;
    void DrawItemDetail(int32_t kind, float dt, KyMovieClipRef details) override;
    void ReleaseDetailTexts() override;

private:
    void AddGun(const KyArmoryLibrary& armory, const char* id);
    void UnlockFirstLocked(uint32_t hash);
    void ShowVideo(const Entry& entry, float dt, KyMovieClipRef details);
    void CreateVideo(const char* name);
    void DestroyVideo();
    void DetachVideo();
    static void DrawVideo(void* self, KyRenderer* renderer, KyRenderContext* context, KyFlashRenderDelegate*);

    const KyArmoryLibrary* m_armory = nullptr;
    std::vector<Entry> m_entries;
    KyGuideTextSlot m_label;
    KyGuideTextSlot m_descriptions[3];
    std::unique_ptr<KyFlashRenderDelegate> m_videoDelegate;
    KySmartPointer<KyMenuItemVideo> m_video;
    uint32_t m_videoKey = kNoVideo;
    KySmartPointer<KyGuideMannequin_Duvev> m_mannequin;
};
