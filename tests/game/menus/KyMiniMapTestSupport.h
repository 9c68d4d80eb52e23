/*
 * Stands in for the running game by registering itself, through one static pointer, as the source
 * of both the game flow and the host's level playlist. The constructor fills the playlist and then
 * installs the sources; the destructor takes them out again. Between the two, a test sets the
 * public fields and the getters hand those values to the code under test. One object should live
 * at a time, since a second would take over the shared pointer and the first to die clears it for
 * both.
 */
#pragma once

// The game as the pause menu's minimap reads it, for its tests and its
// benchmark: a game flow answering the level type and the node map's
// summary, and the host's level playlist (a city and a bonus level, three
// bosses of which the last shows "boss3"), both installed while the object lives.
#include <cstdint>
#include <vector>

#include "game/level/KyLevelUtils.h"
#include "game/menus/KyNodeMapMenuUtils.h"
#include "game/online/IKyGameFlow.h"

class KyMiniMapTestGame : public IKyGameFlow
{
public:
    KyMiniMapTestGame()
    {
        KyLevelPlaylistLevel city;
        city.file = "city_01.xml";
        city.frame = "city";
        m_playlist.AddLevel(city);
        KyLevelPlaylistLevel bonus;
        bonus.file = "level_bonus.xml";
        bonus.frame = "bonus";
        m_playlist.AddLevel(bonus);
        // Bosses 0 and 1 keep the default icon; index 2, the last, is the one given a name.
        std::vector<KyLevelPlaylistBossSettings> bosses(3);
        bosses[2].minimapBossIcon = "boss3";
        m_playlist.SetBossSettings(bosses);
        // Set before the sources below, because the playlist source dereferences this pointer when
        // it is called.
        Current() = this;
        IKyGameFlow::SetSource([]() -> IKyGameFlow* { return Current(); });
        // The lambda captures nothing and finds the object on each call. It returns the member's
        // address, so later changes to m_playlist show without installing again.
        KyLevelUtils::SetHostLevelPlaylistSource([]() -> const KyLevelPlaylist* { return &Current()->m_playlist; });
    }
    ~KyMiniMapTestGame()
    {
        // Reverse of the constructor: the sources go first, so none is left installed that would
        // read a null Current().
        KyLevelUtils::SetHostLevelPlaylistSource(nullptr);
        IKyGameFlow::SetSource(nullptr);
        Current() = nullptr;
    }
    // A copy would not be the registered object, yet its destructor would still remove the
    // sources.
    KyMiniMapTestGame(const KyMiniMapTestGame&) = delete;
    KyMiniMapTestGame& operator=(const KyMiniMapTestGame&) = delete;

    KyGamePreferencesManager* GetPreferencesManager() const override { return nullptr; }
    KyGameLayerManager* GetLayerManager() const override { return nullptr; }
    KyGameCameraManager* GetCameraManager() const override { return nullptr; }
    KyParticleManager* GetParticleManager() const override { return nullptr; }
    KyGamePostProcessManager* GetPostProcessManager() const override { return nullptr; }
    KyPhysicsManager* GetPhysicsManager() const override { return nullptr; }
    KyGameDesignData* GetDesignData() const override { return nullptr; }
    KyDropRateDataManager* GetDropRateDataManager() const override { return nullptr; }
    KyGameLoadingScreen* GetLoadingScreen() const override { return m_loadingScreen; }
    KyGameRemoteData* GetRemoteData() const override { return nullptr; }
    KyMetricsManager* GetMetricsManager() const override { return nullptr; }
    KyGamePerformance* GetGamePerformance() const override { return m_performance; }
    KyAchievementManager* GetAchievementManager() const override { return m_achievements; }
    KyGameUserJoinMonitor* GetJoinMonitor() const override { return m_joinMonitor; }
    KyGameUserProfileManager* GetProfileManager() const override { return nullptr; }
    KyGameUserProfileMonitor* GetProfileMonitor() const override { return nullptr; }
    KyStoryActionManager* GetStoryActionManager() const override { return nullptr; }
    IKyLevelStory* GetLevelStory() const override { return nullptr; }
    KySoundTrackManager* GetSoundTrackManager() const override { return nullptr; }
    KyGameUserManagerBase* GetGameUserManager() const override { return nullptr; }
    KyGameSessionManagerBase* GetSessionManager() const override { return nullptr; }
    KyGameRichPresenceManager* GetRichPresenceManager() const override { return nullptr; }
    int32_t GetCurrentLevelType() const override { return m_levelType; }
    void SetPauseBlock(bool, uint32_t) override {}
    bool IsPauseBlocked() const override { return false; }
    bool IsTradeshowLastLevel() const override { return false; }
    const char* GetTradeshowBossName() const override { return ""; }
    // Points at the member itself, so a test's edits to m_summary are seen through it; valid only
    // while this object lives.
    KyNodeMapSummary* PeekNodeMapSummary() override { return &m_summary; }

    int32_t m_levelType = 0;
    // The pointers here are borrowed: the destructor deletes none of them, so whoever sets one
    // keeps ownership.
    KyAchievementManager* m_achievements = nullptr;
    KyNodeMapSummary m_summary;
    KyGameLoadingScreen* m_loadingScreen = nullptr;
    KyGameUserJoinMonitor* m_joinMonitor = nullptr;
    KyGamePerformance* m_performance = nullptr;
    // Level 0 a city block, level 1 a bonus block.
    KyLevelPlaylist m_playlist;

private:
    // Returned by reference so that the constructor and destructor can assign the slot; the
    // function-local static needs no definition outside this header.
    static KyMiniMapTestGame*& Current()
    {
        static KyMiniMapTestGame* s_current = nullptr;
        return s_current;
    }
};
