#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/objective/KyGameObjectiveInstance.h"
#include "engine/entity/messages/KyCompassTexts.h"

template <class T>
class KyEntityMessageReceiver;

// "defendobject": an object placed away from the camera that the players
// first activate by standing near it, then defend for a total time while the
// FBI enemies go for it. Phase 0 is the activation, phase 1 the defence; the
// host ends it through the countdowns, the object's death and the time.
class KyDefendObjectGameObjectiveInstance : public KyGameObjectiveInstance
{
public:
    KyDefendObjectGameObjectiveInstance(const KyGameObjectiveTemplate& objectiveTemplate, float timePercent);
    ~KyDefendObjectGameObjectiveInstance() override;

    KY_OBJECTIVE_INSTANCE_RUN_OVERRIDES
    void CalculateInterestPoints() override;
    void GetTrackedEntities(std::vector<uint32_t>& networkIds) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    // The object's place within the camera's view (the full-screen reminder
    // rests while it is).
    bool IsTargetOnScreen() override;

    int32_t GetPhase() const { return m_phase; }
    const KyEntityHandle& GetObject() const { return m_object; }
    KyEntityHandle GetReceiverHandle() const;
    float GetTime() const { return m_time; }
    float GetPreActivateTime() const { return m_preActivateTime; }
    float GetActivateTime() const { return m_activateTime; }
    float GetRemainingTime() const { return m_remainingTime; }
    float GetDefendTime() const { return m_defendTime; }
    float GetActivationTime() const { return m_activationTime; }

private:
    void TickPreActivation(float dt);
    void TickDefend(float dt);
    void RemoveObject();
    void OnEnd();

    KyEntityMessageReceiver<KyDefendObjectGameObjectiveInstance>* m_receiver = nullptr;
    KyStringFixed<64> m_objectTemplate;
    KyStringFixed<64> m_preActivateLabel;
    KyStringFixed<64> m_defendLabel;
    float m_time = 0.0f;
    float m_preActivateTime = 0.0f;
    float m_activateTime = 0.0f;
    float m_radius = 0.0f;
    float m_defendRadius = 0.0f;
    float m_minDistance = 0.0f;
    float m_maxDistance = 0.0f;
    float m_objectHealth = 0.0f;
    float m_highPoiPercent = 100.0f;
    int32_t m_hudStyle = 0;
    uint8_t m_borderAdjustment = 1;
    KyUpdateCompassMessage::CompassTexts m_compassOverride;
    int32_t m_phase = -1;
    KyEntityHandle m_object;
    float m_remainingTime = 0.0f;
    float m_defendTime = 0.0f;
    float m_activationTime = 0.0f;
};
