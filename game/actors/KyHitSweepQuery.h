#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

class KyEntity;
class KyEntityMgr;
class b2Fixture;

// Sweeps a circle of a given width along a segment and keeps what it really
// reaches, nearest first: each entity's nearest hit, at most L + 1 hits (or,
// in pierce-budget mode, as many as the targets' pierce costs allow), and
// nothing behind a blocking hit (level geometry or a deflecting target).
// Beam weapons end their beams at its stop point.
class KyHitSweepQuery
{
public:
    struct tHit
    {
        tHit() = default;
        // A hit as the sweep builds it where it keeps it.
        tHit(const KyEntityHandle& of, const Math::KyVector2& at, const Math::KyVector2& facing, float fraction,
             uint16_t categoryBits, bool blocking, int32_t pierce, int32_t deflected)
            : entity(of), point(at), normal(facing), distance(fraction), blockPierce(pierce), deflect(deflected),
              category(categoryBits), blocks(blocking)
        {
        }
        KyEntityHandle entity;
        Math::KyVector2 point;
        Math::KyVector2 normal;
        float distance = 0.0f;    // fraction of the sweep, as the query reports it
        int32_t blockPierce = 0;  // answer to "QueryBlockPierce" (0 when not asked)
        int32_t deflect = 0;      // 0 not asked / no answer, 1 not deflected, 2 and 3 deflected
        uint16_t category = 0;
        bool blocks = false;  // terrain, platform or dig-through category
        bool IsBlocking() const { return blocks || deflect > 1; }
        int32_t Cost() const { return blockPierce >= 0 ? blockPierce + 1 : 0; }
    };

    KyHitSweepQuery();
    ~KyHitSweepQuery();
    KyHitSweepQuery(const KyHitSweepQuery&) = default;
    KyHitSweepQuery& operator=(const KyHitSweepQuery&) = default;

    // True when the list is not empty. Clears the earlier hits.
    bool Run(const Math::KyVector2& start, const Math::KyVector2& end, float width, uint16_t category, uint16_t mask,
             const KyEntityHandle& excluded);
    // The point where the sweep is stopped; false when it goes through.
    bool GetStopPoint(Math::KyVector2& out) const;

    const std::vector<tHit>& GetHits() const { return m_hits; }
    const Math::KyVector2& GetDirection() const { return m_direction; }

    // Options (set before Run).
    int32_t m_extraHits = 0;          // L
    uint16_t m_volumeTypeMask = 0;    // 0: any
    bool m_enabledVolumesOnly = true;
    bool m_pierceBudget = false;
    bool m_skipDeflect = false;
    uint8_t m_deflectFlags = 0;
    float m_deflectValues[2] = {0.0f, 0.0f};
    float m_deflectStrength = 0.0f;
    // Every answered deflection stops the sweep, a plain one (1) as well as
    // the two flagged ones; beams end at whatever turns them aside.
    bool m_anyDeflectBlocks = false;
    std::vector<KyEntityHandle> m_excluded;

    // The insertion step alone, for a hit already built.
    void Insert(const tHit& hit);

private:
    bool OnFixture(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal, float fraction);
    // The deflect and pierce questions to one of the few targets that answer
    // them: the answers, as the hit keeps them (left alone when not answered).
    void AskTarget(KyEntityMgr& manager, KyEntity* target, const KyEntityHandle& entity, const Math::KyVector2& point,
                   bool askDeflect, int32_t& deflect, int32_t& blockPierce) const;
    // Sorts the fixtures the world reported and keeps what the sweep reaches.
    void KeepNearest();
    void InsertLimited(const tHit& hit);
    void InsertBudget(const tHit& hit);
    void RemoveLaterOfEntity(size_t keptIndex);
    // Where a hit goes among the held ones (nearest first) and the cost of the
    // hits before it; false when an entity's nearer hit is held or a blocking
    // hit stands before it.
    bool FindSlot(const tHit& hit, size_t& at, int32_t& passedCost) const;
    // Puts the hit at the slot: a blocking hit drops those behind it, and a
    // later hit of the same entity goes.
    void InsertAt(size_t at, const tHit& hit);
    bool Stops(const tHit& hit) const { return hit.IsBlocking() || (m_anyDeflectBlocks && hit.deflect != 0); }

    std::vector<tHit> m_hits;
    Math::KyVector2 m_direction;
};
