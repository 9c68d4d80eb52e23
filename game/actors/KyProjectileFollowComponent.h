#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyRecycledBlocks.h"
#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/actors/KyProjectileUtil.h"

// A train of projectiles ("projectilefollow"): each projectile of the train
// spawns the next one "time" seconds after it started, until "count" of them
// followed the first, and each follower flies its parent's velocity of "time"
// seconds before, so the train retraces one path. A follower leaves from the
// shooter's muzzle where it is now, and an extra velocity brings it onto its
// parent's start within 0.375 s.
class KyProjectileFollowComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "projectilefollow";

    // "Projectile.AttachFollow": where the parent started and how many more follow.
    struct tFollowInfo
    {
        float x = 0.0f;
        float y = 0.0f;
        uint32_t count = 0;
    };

    explicit KyProjectileFollowComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    // Made and deleted in bursts with the projectiles that carry it: the
    // memory of the last ones deleted is kept for the next.
    KY_RECYCLED_BLOCKS(KyProjectileFollowComponent, 2048)
    ~KyProjectileFollowComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Set by projectile creation: the shot to copy and the follow block.
    void Configure(const KyProjectileUtil::tShotInfo& shot, uint32_t count, float time);
    uint32_t GetCount() const { return m_count; }
    const KyEntityHandle& GetChild() const { return m_child; }
    const KyEntityHandle& GetParent() const { return m_parent; }
    const Math::KyVector2& GetCorrection() const { return m_correction; }
    static constexpr float kCorrectionTime = 0.375f;

private:
    void PostTickStep(float dt);
    void Attach(const tFollowInfo& info, const KyEntityHandle& parent);
    void SubscribeCorrection(bool on);

    KyProjectileUtil::tShotInfo m_shot;
    uint32_t m_count = 0;
    float m_time = 0.0f;
    KyEntityHandle m_parent;
    KyEntityHandle m_child;
    float m_spawnTimer = 0.0f;
    bool m_respectCap = true;
    bool m_subscribed = false;
    KyCriticalSection m_lock;
    // The last "time" seconds of velocities, oldest first; the list's room
    // goes to the next follower when this one is deleted.
    std::vector<Math::KyVector2> m_ring;
    size_t m_capacity = 0;
    Math::KyVector2 m_correction;
    float m_correctionTimer = 0.0f;
    bool m_correctionSubscribed = false;
};
