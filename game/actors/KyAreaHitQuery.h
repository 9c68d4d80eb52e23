#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KySpareVectors.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

class b2Fixture;
class KyCollisionVolume;

// Shared by the combat queries: the fixture passes the deleted-volume and
// enabled-volume tests of the area queries (the volume is looked up once).
namespace KyCombatQueryFilters
{
// The volume record of a fixture, or null.
const KyCollisionVolume* FindVolume(const b2Fixture* fixture);
// False when skip-deleted is set and the fixture's volume has lost its fixture.
bool PassesDeletedTest(const KyCollisionVolume* volume, bool skipDeleted);
// The fixture's volume exists and is enabled.
bool IsVolumeEnabled(const KyCollisionVolume* volume);
uint16_t GetCategoryBits(const b2Fixture* fixture);

// The entities a query has listed, by slot index: a word of one bit per
// index modulo 64 answers "not listed" for most entities without walking
// the list; a set bit still needs the walk.
class ListedEntities
{
public:
    bool MayHold(int32_t index) const { return (m_bits & Bit(index)) != 0; }
    void Add(int32_t index) { m_bits |= Bit(index); }

private:
    static uint64_t Bit(int32_t index) { return uint64_t(1) << (uint32_t(index) & 63u); }
    uint64_t m_bits = 0;
};
}  // namespace KyCombatQueryFilters

struct KyCollisionSweep;

// The live targets around a point: every entity at most once, in the order
// the physics world reports its fixtures, that answers "HealthIsAliveAimTarget"
// and whose fixture's volume is enabled (unless any-volume applies). Used for
// homing and target searches, mines and detonations. Built on the stack per use.
class KyAreaHitQuery
{
public:
    KyAreaHitQuery();
    ~KyAreaHitQuery();
    KyAreaHitQuery(const KyAreaHitQuery&) = default;
    KyAreaHitQuery& operator=(const KyAreaHitQuery&) = default;

    // True when an entity was found; the list then holds exactly that one.
    bool FindFirstInRange(const Math::KyVector2& centre, float radius, uint16_t category, uint16_t mask,
                          const KyEntityHandle& excluded);
    // True when the list is not empty.
    bool FindAllInRange(const Math::KyVector2& centre, float radius, uint16_t category, uint16_t mask,
                        const KyEntityHandle& excluded);

    const std::vector<KyEntityHandle>& GetEntities() const { return m_entities; }
    int32_t GetCount() const { return static_cast<int32_t>(m_entities.size()); }

    bool m_skipDeletedVolumes = false;
    bool m_anyVolume = false;
    bool m_anyVolumeOnlyForPlayers = false;

private:
    bool Run(const Math::KyVector2& centre, float radius, uint16_t category, uint16_t mask,
             const KyEntityHandle& excluded, bool firstOnly);
    bool OnFixture(const KyEntityHandle& owner, b2Fixture* fixture, const KyCollisionSweep& sweep);

    std::vector<KyEntityHandle> m_entities;
    KyCombatQueryFilters::ListedEntities m_listed;
    bool m_firstOnly = false;
};

// Area damage: one hit record per live entity in range, with the world centre
// of the first of its fixtures found (the entity's position for a shape
// without a centre) and that fixture's collision category.
class KyAreaDamageQuery
{
public:
    struct tParams
    {
        bool skipDeletedVolumes = false;
        bool includeSource = false;
        bool anyVolume = false;
        KyEntityHandle source;  // usually the attacker
        std::vector<KyEntityHandle> excluded;
    };
    struct tHit
    {
        Math::KyVector2 queryPoint;
        Math::KyVector2 hitPosition;
        KyEntityHandle entity;
        uint16_t category = 0;
    };

    explicit KyAreaDamageQuery(const tParams& params);
    // Takes the parameters' lists (the excluded list goes back to the spares at the end).
    explicit KyAreaDamageQuery(tParams&& params);
    ~KyAreaDamageQuery();
    KyAreaDamageQuery(const KyAreaDamageQuery&) = default;
    KyAreaDamageQuery& operator=(const KyAreaDamageQuery&) = default;

    // True when hits were found.
    bool Run(const Math::KyVector2& centre, float radius, uint16_t category, uint16_t mask);
    const std::vector<tHit>& GetHits() const { return m_hits; }

private:
    bool OnFixture(const KyEntityHandle& owner, b2Fixture* fixture, const KyCollisionSweep& sweep);

    tParams m_params;
    std::vector<tHit> m_hits;
    Math::KyVector2 m_centre;
    KyCombatQueryFilters::ListedEntities m_listed;
};

// Shared by the combat queries, which are built on the stack for each use:
// spare lists for their results, per thread (a hit's handler may run a query
// of its own, so they nest a few deep).
template <class T>
using KyCombatQueryBuffers = KySpareVectors<T>;
