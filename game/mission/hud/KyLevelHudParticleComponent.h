#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyVector2.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/online/KyInformPickupTakenMessage.h"

class KyParticleEffect;

// One clip flying from a pick-up into the HUD element that counts it.
struct KyHudParticleSlot
{
    int32_t kind = -1;  // 0 intel, 1 loot, 2 special loot, 3 heart, 4 currency, 5 lockbox coin; -1 free
    int32_t player = -1;
    float endScale = 1.0f;
    KyMovieClipHandle clip;
    KyParticleEffect* trail = nullptr;
    Math::KyVector2 startVelocity;
    float startDistance = -1.0f;
    float startScale = 1.0f;
    float time = 0.0f;
    float rate = 1.0f;
};

// A queued pick-up, due at a clock time.
struct KyHudParticleRequest
{
    float time = 0.0f;
    int32_t kind = 0;  // 0 intel, 1/6 loot, 2/7 special loot, 3 heart, 4 currency, 8 lockbox coin
    Math::KyVector3 position;
    int32_t extra = -1;
    int32_t amount = 1;
};

// Pick-up feedback on the HUD ("levelhudparticle", on the HUD entity): small
// clips start at the pick-up's screen point and fly into the counter of what
// was picked up, one per player. They live in the HUD layer, not under the
// entity. Game thread only.
class KyLevelHudParticleComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "levelhudparticle";
    static constexpr int32_t kSlotCount = 16;
    static constexpr float kArrivalPixels = 4.0f;

    explicit KyLevelHudParticleComponent(int32_t priority = 4);
    ~KyLevelHudParticleComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    void OnPostTick(float dt);
    // The free slot with the smallest index, now used; -1 when all are used.
    int32_t TakeSlot();
    void ReleaseSlot(int32_t index);

    const KyHudParticleSlot& GetSlot(int32_t index) const { return m_slots[index]; }
    int32_t GetUsedCount() const { return m_usedCount; }
    const std::vector<KyHudParticleRequest>& GetRequests() const { return m_requests; }
    float GetClock() const { return m_clock; }

private:
    void ProcessQueue();
    void FlyClips(float dt);
    // Makes the clip of a taken slot at a screen point; false (and the slot
    // freed at once) when the clip cannot be made.
    bool StartClip(int32_t slot, const char* clipName, const Math::KyVector3& screen);
    void SpawnLootParticles(bool special, const Math::KyVector3& world);
    void Subscribe(bool subscribe);
    void Queue(const KyHudParticleRequest& request);

    KyHudParticleSlot m_slots[kSlotCount];
    bool m_usedSlots[kSlotCount] = {};
    int32_t m_usedCount = 0;
    float m_clock = 0.0f;
    Math::KyVector2 m_intelTarget;
    Math::KyVector2 m_lootTargets[2];
    Math::KyVector2 m_coinTarget;
    Math::KyVector2 m_heartTargets[4];
    Math::KyVector2 m_lockboxCoinTargets[4];
    KyCriticalSection m_lock;
    std::vector<KyHudParticleRequest> m_requests;
};
