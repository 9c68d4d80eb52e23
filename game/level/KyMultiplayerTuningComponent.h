#pragma once

#include <cstdint>

#include "engine/entity/KyComponentBase.h"

class KyGlobalSettings;
struct KyPlayerHandleArray;

// Scales a mission to its number of players ("multiplayertuning"). The host
// watches the player count; whenever it changes it works out the tuning values
// of the global settings' "multiplayer" section and announces each by name to
// its subscribers (enemy and boss health and damage, intel and objective
// requirements, spawn acceleration, score multipliers, enemy caps) and to the
// player characters (health regeneration). The host replicates the count and
// the mission's objective delta in snapshots; peers apply the same tuning.
class KyMultiplayerTuningComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "multiplayertuning";
    static constexpr float kSnapshotInterval = 1.125f;
    static constexpr uint32_t kMaxSnapshotCount = 15;
    static constexpr uint8_t kSnapshotDisabled = 0x80;

    explicit KyMultiplayerTuningComponent(int32_t priority = 0);
    ~KyMultiplayerTuningComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // Sends every tuning message for n players (the neutral values when disabled).
    static void ApplyTuning(uint32_t n, bool disabled, int32_t deltaObjectives, const KyPlayerHandleArray& players,
                            const KyGlobalSettings& settings);
    // "SetMultiplayerDeltaEnemyCap" for n players in the game mode (-1: ask "GetCurrentGameMode").
    static void SendDeltaEnemyCap(uint32_t n, const KyGlobalSettings& settings, int32_t gameMode);
    // The host's per-tick check of the player count.
    void UpdateHost(float dt);

    // The debug count when set (0 or more), else the registered player characters.
    uint32_t GetPlayerCount() const;
    uint32_t GetAppliedPlayerCount() const { return m_appliedCount; }
    int32_t GetDeltaRequiredObjectives() const { return m_deltaObjectives; }
    bool IsDisabled() const { return m_disabled; }
    float GetSnapshotCountdown() const { return m_snapshotCountdown; }

private:
    uint32_t m_appliedCount = 0;
    int32_t m_debugCount = -1;
    int32_t m_deltaObjectives = 0;
    float m_snapshotCountdown = -1.0f;
    int32_t m_snapshotDelta = -1;
    bool m_disabled = false;
};
