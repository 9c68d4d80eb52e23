#pragma once

#include <cstdint>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "game/camera/KyGameplayCameraRecords.h"

class KyGameCameraManager;
class KyGameplayCameraControllerV2Component;
struct KyCinematicCameraData;

// The level's camera coordinator ("gameplaycameracoordinator"): owns two
// gameplay camera controllers, passes the camera messages to them, switches
// or cross-fades between them for settings changes and cinematic moves, and
// writes their weighted camera state into the gameplay camera every tick.
class KyGameplayCameraCoordinatorComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "gameplaycameracoordinator";
    static constexpr int32_t kSlotCount = 2;

    explicit KyGameplayCameraCoordinatorComponent(int32_t priority = 0);
    ~KyGameplayCameraCoordinatorComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    void SetCameraManager(KyGameCameraManager* manager) { m_cameras = manager; }
    // Rebuilds every active controller's targets (when a level has loaded).
    void RefreshCameraTargets();
    // Ends a running cross-fade at once on its target slot (a level that has
    // finished loading starts without a blend in progress).
    void FinishCameraBlends();

    // --- Read by tests ---
    float GetSlotWeight(int32_t slot) const { return slot >= 0 && slot < kSlotCount ? m_weights[slot] : -1.0f; }
    KyGameplayCameraControllerV2Component* GetController(int32_t slot) const
    {
        return slot >= 0 && slot < kSlotCount ? m_controllers[slot] : nullptr;
    }
    // The slot whose controller answers queries; -1 for none.
    int32_t GetDominantSlot() const;
    float GetBlendDuration() const { return m_blendDuration; }
    float GetBlendElapsed() const { return m_blendElapsed; }
    int32_t GetBlendFrom() const { return m_blendFrom; }
    int32_t GetBlendTo() const { return m_blendTo; }

private:
    bool IsSlotActive(int32_t slot) const { return m_controllers[slot] != nullptr && m_weights[slot] >= 0.0f; }
    void PassToActive(KyEntityMessage& message);
    void ApplyBlendedCamera();
    void HandlePostTick(float dt, bool covered);
    int32_t HandleRequestBlendToCameraMessage(const KyBlendToCameraData* data, float duration);
    int32_t HandleRequestCinematicCameraMessage(KyCinematicCameraData* data, bool* answer);
    void HandleSnapCameraToTargetPos(KyEntityMessage& message);
    // Ends the running cross-fade at once and tells its source controller its cinematic is over.
    void FinishBlend();
    void StartBlend(int32_t from, int32_t to, float duration);
    void ResetBlend();
    void SwitchSlots(int32_t from, int32_t to);
    void StartFromCameraView(KyGameplayCameraControllerV2Component* controller);
    void SubscribeMessages(bool subscribe);

    KyGameCameraManager* m_cameras = nullptr;
    float m_weights[kSlotCount] = {-1.0f, -1.0f};
    KyGameplayCameraControllerV2Component* m_controllers[kSlotCount] = {};
    float m_blendElapsed = 0.0f;
    float m_blendDuration = 0.0f;
    int32_t m_blendFrom = -1;
    int32_t m_blendTo = -1;
    uint8_t m_settingsChanged = 0;
    uint8_t m_subscribed = 0;
    KyCriticalSection m_lock;
    uint8_t m_snapNow = 0;
};
