#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandomStream.h"
#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/media/KySoundTypes.h"
#include "game/actors/KyEnemyComponentOverrides.h"

class KyStateStack;
namespace Math
{
class KyVector3;
}

// The bombard ("bombardstatemachine"): an enemy that strikes from above. It
// rolls a series of strikes from the stream its spawn record seeds, so every
// peer builds the same strikes; each strike picks a player, lays a cluster of
// reticles on him, lets the lead reticle home in on him, spreads the others
// around it and then drops one shot per reticle from high above, with aim
// brackets along each shot's line. Strikes overlap: the next one starts a
// rolled time after the previous one began homing. The bombard removes itself
// after the last strike and tells a running objective how long the whole
// bombardment lasts ("OverrideObjectiveTimer").
class KyBombardStateMachineComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "bombardstatemachine";
    // The most strikes and reticles a strike design may ask for: each reticle
    // is three clip entities and a shot.
    static constexpr int32_t kMaxStrikes = 32;
    static constexpr int32_t kMaxReticles = 32;
    // How far the lead reticle moves per second towards the aim point.
    static constexpr float kReticleSpeed = 16.0f;
    // The least time between two launches.
    static constexpr float kMinLaunchDelay = 0.00390625f;
    // How far above the definition's depth the bombard's shots are drawn.
    static constexpr float kShotZOffset = 1024.0f;

    struct tMinMax
    {
        float min = 0.0f;
        float max = 0.0f;
    };
    struct tIntMinMax
    {
        int32_t min = 0;
        int32_t max = 0;
    };
    struct tSettings
    {
        tMinMax seekTime;
        tMinMax delayTime;
        tMinMax attackTime;
        tMinMax cooldownTime;
        tMinMax seekVisDelayTime;
        tIntMinMax numStrikes;
        tIntMinMax numReticles;
        tMinMax attackOffset;
        float attackHeight = 1024.0f;
        float aimBracketWidth = 0.0f;
        float aimBracketXScale = 1.0f;
        int32_t reticleFrame = 0;
        tMinMax reticleDist;
        KyStringFixed<64> reticleClip;
        KyStringFixed<64> auxReticleClip;
        KyStringFixed<64> aimBracketClip;
        KyStringFixed<64> weaponId;
        KyStringFixed<64> activeSound;
        bool useGlobalSound = false;
    };

    struct tReticle
    {
        KyEntityHandle entity;
        KyEntityHandle leftBracket;
        KyEntityHandle rightBracket;
        Math::KyVector2 offset;
        float attackTime = 0.0f;
        float attackOffset = 0.0f;
    };

    class StateBase;
    class StateIdle;
    class StateChooseTarget;
    class StateSeek;
    class StateDelayBeforeAttack;
    class StatePlaceReticles;
    class StateAttack;
    class StateCooldownAfterAttack;

    struct tStrike
    {
        tStrike();
        ~tStrike();
        tStrike(const tStrike&) = delete;
        tStrike& operator=(const tStrike&) = delete;
        // Registers the seven states in their order and changes to "idle".
        void BuildStates();
        StateBase* GetTopState() const;
        const char* GetTopStateName() const;

        std::unique_ptr<KyStateStack> states;
        std::vector<tReticle> reticles;
        KyEntityHandle target;
        Math::KyVector2 aimPoint;
        KyBombardStateMachineComponent* owner = nullptr;
        float seekTime = 0.0f;
        float seekShowDelay = 0.0f;
        float delayTime = 0.0f;
        float cooldownTime = 0.0f;
        uint32_t endedShots = 0;
        uint32_t index = 0;
    };

    KyBombardStateMachineComponent();
    ~KyBombardStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS

    KY_ENEMY_COMPONENT_OVERRIDES
    KY_HANDLED_MESSAGES_DECLARATION
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    void OnPostTick(float dt);
    // Rolls the strikes from the stream, in the order every peer repeats.
    void BuildStrikes();
    void ClearStrikes();
    float EstimateShotFlightTime() const;
    // Picks the strike's target; false (and the next launch armed) when there
    // is no player at all.
    bool ChooseTarget(tStrike& strike);
    void SpawnReticles(tStrike& strike);
    void FireShot(uint32_t strikeIndex, const Math::KyVector2& origin, const Math::KyVector2& reticlePoint);
    // Arms the launch of the next strike after the strike's cool-down time.
    void ArmLaunch(const tStrike& strike);
    void CountFinishedStrike();

    // The offset of a shot's origin from its reticle: magnitude between min
    // and max (from min up by |max - min|), sign drawn.
    static float RollAttackOffset(const tMinMax& range, KyRandomStream& stream);
    // A count min .. max with at least 1, never below min; draws only when
    // there is a choice.
    static int32_t RollCount(const tIntMinMax& range, KyRandomStream& stream);
    // The layer's top edge, or the fallback without a level.
    static float LevelTopEdge(float fallback);
    static void PlayBracketOnce(const KyEntityHandle& bracket);
    static void SetShown(const KyEntityHandle& entity, bool shown);
    static void DestroyEntity(KyEntityHandle& entity);

    const tSettings& GetSettings() const { return m_settings; }
    const std::vector<std::unique_ptr<tStrike>>& GetStrikes() const { return m_strikes; }
    tStrike* GetStrike(uint32_t index) const { return index < m_strikes.size() ? m_strikes[index].get() : nullptr; }
    float GetShotFlightTime() const { return m_shotFlightTime; }
    float GetObjectiveTimeTotal() const { return m_objectiveTimeTotal; }
    float GetObjectiveTimeLeft() const { return m_objectiveTimeLeft; }
    uint32_t GetLaunched() const { return m_launched; }
    uint32_t GetFinished() const { return m_finished; }
    uint32_t GetShotsFired() const { return m_shotsFired; }
    bool AllStrikesDone() const { return m_allStrikesDone; }
    const KyEntityHandle& GetTargetA() const { return m_targetA; }
    const KyEntityHandle& GetTargetB() const { return m_targetB; }
    KyRandomStream& GetRandomStream() { return m_random; }

private:
    int32_t HandleReportProjectileEnd(KyEntityMessage& message);
    void StartActiveSound();
    void StopActiveSound();
    void LayoutReticles(tStrike& strike, int32_t count);
    void RollReticle(tReticle& reticle, int32_t k, float step);
    KyEntityHandle CreateClipEntity(const KyStringFixed<64>& clip, const Math::KyVector3& position,
                                    int32_t frame) const;

    tSettings m_settings;
    std::vector<std::unique_ptr<tStrike>> m_strikes;
    KyRandomStream m_random;
    KyEntityHandle m_targetA;
    KyEntityHandle m_targetB;
    bool m_buildPending = false;
    bool m_allStrikesDone = false;
    bool m_subscribed = false;
    uint32_t m_launched = 0;
    uint32_t m_finished = 0;
    uint32_t m_shotsFired = 0;
    float m_launchTimer = 0.0f;
    float m_shotFlightTime = 3.0f;
    float m_objectiveTimeTotal = 0.0f;
    float m_objectiveTimeLeft = 0.0f;
    KySoundPlayHandle m_activeSound;
};
