#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/media/KySoundTypes.h"
#include "game/online/KyObjectiveMessageData.h"
#include "game/objective/KyObjectiveContribution.h"

class KyEntityMessage;
class KyGameObjectiveTemplate;
class KyGameUserManagerBase;
class KyInputStream;
class KyOutputStream;
struct KyLevelModifier;

// A point where a running objective places or spawns something (world units).
struct KyInterestPoint
{
    float x = 0.0f;
    float y = 0.0f;
};

// The overrides of an objective kind that runs its own life cycle: its tick,
// begin and end, its HUD display and its snapshot.
#define KY_OBJECTIVE_INSTANCE_RUN_OVERRIDES                                                 \
    void Tick(float dt) override;                                                           \
    void Begin() override;                                                                  \
    void Succeed() override;                                                                \
    void Fail() override;                                                                   \
    void Cancel() override;                                                                 \
    void FillDisplayData(KyGameObjectiveDataTypes::KyObjectiveDisplayData& display) override; \
    void ToSnapshot(KyOutputStream& stream, uint32_t flags) override;                       \
    void FromSnapshot(uint8_t result, KyInputStream& stream) override;

// The base of the running objectives: the template's id, the result state,
// the start timer, the template's level modifiers while active, the arena
// walls, the countdown sounds, the contributions and the base snapshot. The
// objective manager creates, activates, ticks and ends it; the kinds derive.
class KyGameObjectiveInstance
{
public:
    enum eResult : int32_t
    {
        kResultConstructing = -1,
        kResultCreated = 0,
        kResultActive = 1,
        kResultSucceeded = 2,
        kResultFailed = 3,
        kResultCancelled = 4,
    };
    using EndListener = void (*)(void* context, KyGameObjectiveInstance* objective);
    static constexpr uint32_t kMaxContributions = 255;
    static constexpr uint8_t kMsgFlagAnswered = 0x04;

    explicit KyGameObjectiveInstance(const KyGameObjectiveTemplate& objectiveTemplate);
    virtual ~KyGameObjectiveInstance();
    KyGameObjectiveInstance(const KyGameObjectiveInstance&) = delete;
    KyGameObjectiveInstance& operator=(const KyGameObjectiveInstance&) = delete;

    virtual void Tick(float dt);
    virtual void Begin();
    virtual void Succeed() { End(kResultSucceeded); }
    virtual void Fail() { End(kResultFailed); }
    virtual void Cancel() { End(kResultCancelled); }
    virtual void FillDisplayData(KyGameObjectiveDataTypes::KyObjectiveDisplayData&) {}
    virtual void ToSnapshot(KyOutputStream& stream, uint32_t flags);
    virtual void FromSnapshot(uint8_t result, KyInputStream& stream);
    virtual void CalculateInterestPoints() {}
    virtual bool GetCompassTarget(float (&position)[3], uint32_t& paletteHandle)
    {
        (void)position;
        (void)paletteHandle;
        return false;
    }
    virtual void GetTrackedEntities(std::vector<uint32_t>& networkIds);
    virtual int32_t HandleMessage(KyEntityMessage& message);
    virtual bool IsTargetOnScreen() { return false; }

    void AddEndListener(EndListener callback, void* context);
    void Activate() { m_result = kResultActive; }
    // Begin, then the active state; an end asked for during Begin takes
    // effect once the objective is active.
    void BeginAndActivate();
    // Removes the level modifiers (the first time only); while active, stores
    // the result and tells the end listeners; stops the countdown loop.
    void End(int32_t result);

    int32_t GetResult() const { return m_result; }
    bool IsAllowedToTick() const { return m_allowTick != 0; }
    void SetAllowTick(uint8_t allow) { m_allowTick = allow; }
    bool HasStarted() const { return m_started != 0; }
    void ResetStartTimer();
    void SetUserManager(KyGameUserManagerBase* users) { m_userManager = users; }
    bool IsHost() const;
    const KyStringFixed<64>& GetId() const { return m_id; }
    uint32_t GetIdHash() const { return m_idHash; }
    const float* GetEndPosition() const { return m_endPosition; }
    void SetEndPosition(float x, float y, float z);
    const std::vector<KyInterestPoint>& GetInterestPoints() const { return m_interestPoints; }
    bool AreLevelModifiersApplied() const { return m_levelModifiersApplied; }

    void SetContribution(const KyEntityHandle& handle, float amount);
    void AddContribution(const KyEntityHandle& handle, float amount);
    void GetContributions(std::vector<KyObjectiveContribution>& out);
    void AppendArenaWalls(std::vector<uint32_t>& networkIds);
    void CreateArenaWalls(const char* leftName, const char* rightName, float offsetX);
    void DestroyArenaWalls();
    void PlayCountdownSounds(float oldRemaining, float newRemaining);
    // Counts remaining down by dt with the countdown sounds while the objective
    // is active, timed and allowed to tick; true on the tick it reaches 0
    // (where it then stays), so that the kind can end the objective.
    bool CountDown(float& remaining, float dt);
    // A peer follows the host's end read from a snapshot: while active, a
    // cancel or a fail runs here too (a success comes by other means).
    void FollowHostEnd(uint8_t result);
    // Stores both; mode 1 hides the full-screen compass at once.
    void SetCompassMode(uint8_t fullScreenAllowed, int32_t mode);
    int32_t GetCompassMode() const { return m_compassMode; }
    // While allowed in mode 0: shows the full-screen compass while active and
    // the target is off screen, hides it otherwise.
    void UpdateFullScreenCompass();
    const KySoundPlayHandle& GetCountdownLoop() const { return m_countdownLoop; }

protected:
    void ResetBeginValues() { m_beginValues[0] = m_beginValues[1] = m_beginValues[2] = 0; }

    std::vector<std::pair<EndListener, void*>> m_endListeners;
    std::vector<uint32_t> m_words;
    float m_endPosition[3] = {0.0f, 0.0f, 0.0f};
    uint8_t m_allowTick = 1;
    uint8_t m_timed = 0;
    uint8_t m_started = 0;
    float m_timeSinceBegin = 0.0f;
    int32_t m_compassMode = -1;
    uint8_t m_fullScreenCompassAllowed = 0;
    uint32_t m_beginValues[3] = {0, 0, 0};
    KySoundPlayHandle m_countdownLoop;
    uint8_t m_usePositiveCountdown = 0;
    std::vector<KyLevelModifier> m_levelModifiers;
    KyStringFixed<64> m_id;
    uint32_t m_idHash = 0xFFFFFFFFu;
    KyGameUserManagerBase* m_userManager = nullptr;
    KyCriticalSection m_lock;
    std::vector<KyObjectiveContribution> m_contributions;
    KyEntityHandle m_leftWall;
    KyEntityHandle m_rightWall;
    float m_wallSpawnData[2] = {0.0f, 0.0f};
    std::vector<KyInterestPoint> m_interestPoints;
    int32_t m_result = kResultConstructing;
    // Applied by Begin, removed once when the objective leaves the active state.
    bool m_levelModifiersApplied = false;
    bool m_beginning = false;
    int32_t m_pendingEnd = kResultConstructing;

private:
    void PutContribution(const KyEntityHandle& handle, float amount, bool add, bool keepLarger);
};
