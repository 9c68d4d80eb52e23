#pragma once

#include <cstdint>

#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/online/KyInformPaletteMessage.h"
#include "game/objective/KyGameObjectiveInstance.h"
#include "engine/entity/messages/KyCompassTexts.h"

template <class T>
class KyEntityMessageReceiver;

// "defendcharacter": the host creates a character at an enemy spawn point
// near the camera; it walks while players stay near it and waits otherwise.
// The time the players spend near it adds up to the goal; while nobody is
// near, a fail countdown runs. Its death or disappearance fails it (host).
class KyDefendCharacterGameObjectiveInstance : public KyGameObjectiveInstance
{
public:
    static constexpr float kNearSpawnSearch = 8.0f;
    static constexpr float kFarSpawnSearch = 20.0f;

    KyDefendCharacterGameObjectiveInstance(const KyGameObjectiveTemplate& objectiveTemplate, float timePercent);
    ~KyDefendCharacterGameObjectiveInstance() override;

    KY_OBJECTIVE_INSTANCE_RUN_OVERRIDES
    bool GetCompassTarget(float (&position)[3], uint32_t& paletteHandle) override;
    void GetTrackedEntities(std::vector<uint32_t>& networkIds) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    bool IsTargetOnScreen() override;

    // Asks the spawn points near x and requests the character at one (host);
    // false when none is found or the level is missing.
    bool SpawnCharacter(float x);

    const KyEntityHandle& GetCharacter() const { return m_character; }
    KyEntityHandle GetReceiverHandle() const;
    bool IsCharacterOnItsWay() const { return (m_stateBits & 1) != 0; }
    float GetDefendTime() const { return m_defendTime; }
    float GetFailTime() const { return m_failTime; }
    float GetRemainingFailTime() const { return m_remainingFailTime; }
    float GetTimeDefended() const { return m_timeDefended; }
    const float* GetCharacterBox() const { return m_box; }

private:
    void HandleCharacterSpawned(KyEntityMessage& message);
    void TickDefend(float dt);
    void SetCharacterMove(bool move);
    void RemoveCharacter();
    void OnEnd();
    void MergeGraphicBounds(KyEntity* character);

    KyEntityMessageReceiver<KyDefendCharacterGameObjectiveInstance>* m_receiver = nullptr;
    float m_defendTime = 0.0f;
    float m_failTime = 0.0f;
    float m_defendRadius = 0.0f;
    KyStringFixed<64> m_characterTemplate;
    KyStringFixed<64> m_label;
    int32_t m_hudStyle = 0;
    int32_t m_templateCompassMode = 0;
    uint8_t m_borderAdjustment = 1;
    KyUpdateCompassMessage::CompassTexts m_compassOverride;
    KyEntityHandle m_character;
    KyPaletteHandle m_palette;
    float m_remainingFailTime = 0.0f;
    float m_timeDefended = 0.0f;
    uint8_t m_stateBits = 0;
    // min x, min y, max x, max y around the character's own origin.
    float m_box[4] = {-0.1f, -0.1f, 0.1f, 0.1f};
};
