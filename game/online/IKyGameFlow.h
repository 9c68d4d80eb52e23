#pragma once

#include <cstdint>

class KyDropRateDataManager;
class KyGameCameraManager;
class KyGameDesignData;
class KyGameLayerManager;
class KyGameLoadingScreen;
class KyGamePerformance;
class KyGamePostProcessManager;
class KyGamePreferencesManager;
class KyGameRemoteData;
class KyGameRichPresenceManager;
class KyGameSessionManagerBase;
class KyGameUserJoinMonitor;
class KyGameUserManagerBase;
class KyGameUserProfileManager;
class KyGameUserProfileMonitor;
class KyAchievementManager;
class KyMetricsManager;
class KyParticleManager;
class KyPhysicsManager;
class KySoundTrackManager;
class KyStoryActionManager;
class IKyLevelStory;
struct KyNodeMapSummary;

// What the code below the game flow asks of the game's central object: the
// game-wide managers it owns and a little of its own state. The game manager
// implements it and, when it is made, installs the source that answers its
// one instance while that exists; without it (Peek gives null) callers return
// at once or give their neutral answer. Each getter is null before its
// manager is made and after it is destroyed. Game thread only.
class IKyGameFlow
{
public:
    using Source = IKyGameFlow* (*)();
    // The current game flow, or null.
    static IKyGameFlow* Peek() { return s_source != nullptr ? s_source() : nullptr; }
    static void SetSource(Source source) { s_source = source; }

    // --- The game-wide managers ------------------------------------------
    virtual KyGamePreferencesManager* GetPreferencesManager() const = 0;
    virtual KyGameLayerManager* GetLayerManager() const = 0;
    virtual KyGameCameraManager* GetCameraManager() const = 0;
    // The particle manager on the game's layers.
    virtual KyParticleManager* GetParticleManager() const = 0;
    virtual KyGamePostProcessManager* GetPostProcessManager() const = 0;
    virtual KyPhysicsManager* GetPhysicsManager() const = 0;
    virtual KyGameDesignData* GetDesignData() const = 0;
    virtual KyDropRateDataManager* GetDropRateDataManager() const = 0;
    virtual KyGameLoadingScreen* GetLoadingScreen() const = 0;
    virtual KyGameRemoteData* GetRemoteData() const = 0;
    virtual KyMetricsManager* GetMetricsManager() const = 0;
    virtual KyGamePerformance* GetGamePerformance() const = 0;
    virtual KyAchievementManager* GetAchievementManager() const = 0;
    virtual KyGameUserJoinMonitor* GetJoinMonitor() const = 0;
    virtual KyGameUserProfileManager* GetProfileManager() const = 0;
    virtual KyGameUserProfileMonitor* GetProfileMonitor() const = 0;
    virtual KyStoryActionManager* GetStoryActionManager() const = 0;
    // The story manager as the level starts its sections' story actions through it.
    virtual IKyLevelStory* GetLevelStory() const = 0;
    virtual KySoundTrackManager* GetSoundTrackManager() const = 0;
    // While held (count above 0) the game leaves the mixer's volumes as they are.
    virtual void IncrementAudioHold() {}
    virtual void DecrementAudioHold() {}
    virtual KyGameUserManagerBase* GetGameUserManager() const = 0;
    virtual KyGameSessionManagerBase* GetSessionManager() const = 0;
    virtual KyGameRichPresenceManager* GetRichPresenceManager() const = 0;

    // --- The game's own state --------------------------------------------
    // The type of the level being played (0 standard, 1 bonus, 2 checkpoint,
    // 3 tutorial, 4 and 5 lockbox levels); 0 outside missions.
    virtual int32_t GetCurrentLevelType() const = 0;
    // The pause-block flags, one bit each; while any is set the game is not paused.
    virtual void SetPauseBlock(bool set, uint32_t bits) = 0;
    virtual bool IsPauseBlocked() const = 0;
    // Trade-show build on the show's last level, and the boss drawn for it.
    virtual bool IsTradeshowLastLevel() const = 0;
    virtual const char* GetTradeshowBossName() const = 0;
    // The compact copy of the current node map the minimaps draw and the
    // peers receive (the node map menu rewrites it); null without one.
    virtual KyNodeMapSummary* PeekNodeMapSummary() { return nullptr; }

protected:
    ~IKyGameFlow() = default;

private:
    static inline Source s_source = nullptr;
};
