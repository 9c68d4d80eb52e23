#pragma once

#include <cstdint>

#include "engine/core/KyRecycledBlocks.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/data/KyWeaponRecords.h"

struct KyCollisionSweep;
class b2Fixture;

// The push of an explosion ("explodepush"): a projectile or grenade that
// carries one asks every entity its burst reaches to be pushed
// ("RequestExplodePush"), and may show a warning clip that shrinks as the
// burst comes nearer. Pushes of local entities are announced to the peers
// (message 73), which rebuild the push from the named gun or grenade.
class KyExplodePushComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "explodepush";
    // Collision categories the area query looks for (bits 5 and 6).
    static constexpr uint16_t kQueryCategories = 0x60;
    static constexpr int32_t kWarningDepth = 5;

    explicit KyExplodePushComponent(int32_t priority = 0);
    // Made and deleted in bursts with the projectiles that carry it: the
    // memory of the last ones deleted is kept for the next.
    KY_RECYCLED_BLOCKS(KyExplodePushComponent, 2048)
    ~KyExplodePushComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    void RemoveEntity() override;
    // Its tick stays off (the shot shows the warning): nothing to keep off
    // the job threads.
    bool TicksOnAnyThread() const override { return true; }

    void Explode(const KyEntityHandle& target, const Math::KyVector2& point);
    // Always true, so that an area query goes on.
    bool PushTarget(const KyEntityHandle& entity, b2Fixture* fixture, const Math::KyVector2& point);
    void UpdateWarning(float timeLeft);
    // The warning clip's scale for the time left of a warning of w seconds.
    static float WarningScale(float timeLeft, float warning) { return 0.25f + 0.5f * timeLeft / warning; }

    void SetPushData(const KyExplodePushData& data) { m_push = data; }
    const KyExplodePushData& GetPushData() const { return m_push; }
    // The shot that carries the push: shooter, gun or grenade name, kind (1, 2 gun, 3 grenade), alternate shot.
    void SetSource(const KyEntityHandle& shooter, KyHash id, int32_t kind, bool alternate);
    void SetQueryCategories(uint16_t categories) { m_queryCategories = categories; }
    const KyMovieClipHandle& GetWarningClip() const { return m_warningClip; }

private:
    bool OnFixture(const KyEntityHandle& owner, b2Fixture* fixture, const KyCollisionSweep& sweep);

    KyExplodePushData m_push;
    KyMovieClipHandle m_warningClip;
    KyEntityHandle m_source;
    KyHash m_sourceId;
    int32_t m_sourceKind = 0;
    bool m_sourceAlternate = false;
    uint16_t m_queryCategories = kQueryCategories;
    Math::KyVector2 m_burstPoint;
};
