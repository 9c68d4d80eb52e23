#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/media/KySoundTypes.h"
#include "game/level/IKyLevelStory.h"

class KyEntity;
class KyEntityMessage;
class KyGameUserManagerBase;
class KyLayerManager;
class KyPlayerSetupTimerMenuItem;
class KyStoryAction;
struct KyStoryActionContext;
template <class T>
class KyEntityMessageReceiver;

// Runs the story: starts root actions by name (cloning the section's
// templates), ticks and removes them, owns the story's trigger listeners, the
// named sound instances, the players' enable-ride stacks and the exit vote,
// and relays the story's HUD switches. One game-wide object made by the game
// manager; it outlives levels. Everything reaches it as messages through its
// receiver entity. Game thread only.
class KyStoryActionManager final : public IKyLevelStory
{
public:
    static constexpr int32_t kMaxEnableRideEntries = 8;
    static constexpr int32_t kMaxFiredListeners = 32;
    static constexpr float kExitCountdownSeconds = 10.0f;
    static constexpr float kExitCountdownVisibleSeconds = 5.0f;
    static constexpr float kForcedExitSeconds = 10.0f;

    struct TriggerListener
    {
        KyEntityHandle triggerEntity;
        KyEntityHandle actionEntity;
        KyStringFixed<64> action;
        bool onlyPlayers = false;
        bool enableActionEntity = false;
    };
    struct TimedTriggerListener
    {
        KyEntityHandle triggerEntity;
        KyEntityHandle actionEntity;
        KyStringFixed<64> action;
        float timeLeft = 0.0f;
        bool onlyPlayers = false;
        bool enableActionEntity = false;
    };
    struct SoundInstance
    {
        uint32_t name = 0;
        KySoundPlayHandle sound;
        KyEntityHandle entity;
    };
    struct EnableRideStack
    {
        KyEntityHandle player;
        bool values[kMaxEnableRideEntries] = {};
        int8_t top = -1;
    };

    // Makes the receiver entity and subscribes it (when the entity manager
    // exists); either argument may be null.
    KyStoryActionManager(KyGameUserManagerBase* users, KyLayerManager* layers);
    ~KyStoryActionManager();
    KyStoryActionManager(const KyStoryActionManager&) = delete;
    KyStoryActionManager& operator=(const KyStoryActionManager&) = delete;

    // Clones the first template of that name and starts the clone with a new
    // context for the action entity; false when no template has the name.
    bool StartAction(const std::vector<KyStoryAction*>& actions, const char* name,
                     const KyEntityHandle& actionEntity) override;
    // Takes a running root action off the list and frees its context (the
    // action itself is not destroyed); nothing when it is not listed.
    void RemoveRootAction(KyStoryAction* action);
    void Tick(float dt);
    // 1 handled, 0 a refused argument, 2 not one of its messages.
    int32_t HandleMessage(KyEntityMessage& message);

    size_t GetRootActionCount() const { return m_running.size(); }
    const KyStoryAction* GetRootAction(size_t index) const;
    bool AreStoryActionsActive() const { return m_storyActionsActive.load(); }
    KyEntity* GetReceiver() const;
    const std::vector<TriggerListener>& GetTriggerListeners() const { return m_listeners; }
    const std::vector<TimedTriggerListener>& GetTimedTriggerListeners() const { return m_timedListeners; }
    const std::vector<SoundInstance>& GetSoundInstances() const { return m_sounds; }
    const std::vector<EnableRideStack>& GetEnableRideStacks() const { return m_rideStacks; }
    KyPlayerSetupTimerMenuItem* GetExitCountdown() const { return m_exitCountdown; }

private:
    struct RunningRoot
    {
        KyStoryAction* action = nullptr;
        KyStoryActionContext* context = nullptr;
    };

    static void OnRootActionDestroyed(void* manager, KyStoryAction* action);
    static void OnEntityRemoved(void* manager, KyEntity* entity);
    void RemoveAllRootActions();
    void HandleEntityRemoved(const KyEntity* entity);
    void InstallTriggerListener(const void* data);
    void UninstallTriggerListener(const void* data);
    void FireTriggerListeners(const KyEntityHandle& source, const KyEntityHandle& other);
    void RequestStoryAction(const char* name, const KyEntityHandle& actionEntity) const;
    void TickTimedListeners(float dt);
    void TickEnableRide();
    EnableRideStack* FindRideStack(const KyEntityHandle& player);
    bool PushEnableRide(const KyEntityHandle& player, bool value);
    int32_t PopEnableRide(const KyEntityHandle& player);
    void RegisterSoundInstance(const void* data);
    void StopSoundInstance(const char* name);
    void StopAllSounds();
    void UpdateExitVotes(float dt);
    void DestroyExitCountdown();
    void ResetExitVote();
    void UpdateHoldAtEnd();
    void RelayHudSwitch(bool& stored, bool enabled, uint32_t popMessage, uint32_t pushMessage);

    KyGameUserManagerBase* m_users;
    KyLayerManager* m_layers;
    std::vector<RunningRoot> m_running;
    KyEntityMessageReceiver<KyStoryActionManager>* m_receiver = nullptr;
    KyPlayerSetupTimerMenuItem* m_exitCountdown = nullptr;
    std::vector<TriggerListener> m_listeners;
    std::vector<TimedTriggerListener> m_timedListeners;
    std::vector<SoundInstance> m_sounds;
    std::vector<EnableRideStack> m_rideStacks;
    std::vector<KyEntityHandle> m_heldEntities;
    bool m_exitVotes[4] = {};
    bool m_votesConcluded = false;
    bool m_forcingExit = false;
    bool m_compassesEnabled = true;
    bool m_hudVisible = true;
    bool m_beginLevelPromptEnabled = true;
    float m_forcingExitTime = 0.0f;
    std::atomic<bool> m_storyActionsActive{false};
};
