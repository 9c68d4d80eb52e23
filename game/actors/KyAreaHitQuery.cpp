/*
 * Searches a circle of the physics world for combat targets, either as a plain list of live
 * entities or as damage records with a hit position and category. Run clears the last results,
 * passes the circle and collision filters to a shapes-in-range query, and OnFixture sifts each
 * fixture that query reports. Returning true from OnFixture means "go on", both after a rejection
 * and after a find; false ends the search. Result lists are borrowed from the spare buffers on
 * construction and given back on destruction, so callers must read or copy results while the query
 * object lives.
 */
#include "game/actors/KyAreaHitQuery.h"

#include <algorithm>
#include <utility>

#include <box2d/box2d.h>

#include "engine/entity/KyEntityReferenceTable.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "game/actors/KyCombat_local.h"
#include "engine/physics/KyCollisionQueryShapesInRange.h"
#include "engine/physics/KyCollisionVolume.h"
#include "engine/physics/KyPhysicsUtils.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"

namespace KyCombatQueryFilters
{
const KyCollisionVolume* FindVolume(const b2Fixture* fixture)
{
    // The volume's index is read from the fixture here, where every fixture
    // in range asks it.
    const KyCollisionInterface* owner = KyCollisionInterface::FromFixture(fixture);
    return owner != nullptr ? owner->FindVolumeRecord(fixture, const_cast<b2Fixture*>(fixture)->GetUserData().pointer) : nullptr;
}

// A fixture without a volume record passes this test even with skipDeleted set; such a fixture is
// turned away later by IsVolumeEnabled, unless any-volume applies.
bool PassesDeletedTest(const KyCollisionVolume* volume, bool skipDeleted)
{
    return !skipDeleted || volume == nullptr || volume->GetFixture() != nullptr;
}

bool IsVolumeEnabled(const KyCollisionVolume* volume) { return volume != nullptr && volume->IsEnabled(); }

uint16_t GetCategoryBits(const b2Fixture* fixture) { return fixture->GetFilterData().categoryBits; }
}  // namespace KyCombatQueryFilters

KyAreaHitQuery::KyAreaHitQuery() : m_entities(KyCombatQueryBuffers<KyEntityHandle>::Take()) {}

KyAreaHitQuery::~KyAreaHitQuery() { KyCombatQueryBuffers<KyEntityHandle>::Give(std::move(m_entities)); }

bool KyAreaHitQuery::FindFirstInRange(const Math::KyVector2& centre, float radius, uint16_t category, uint16_t mask,
                                      const KyEntityHandle& excluded)
{
    return Run(centre, radius, category, mask, excluded, true);
}

bool KyAreaHitQuery::FindAllInRange(const Math::KyVector2& centre, float radius, uint16_t category, uint16_t mask,
                                    const KyEntityHandle& excluded)
{
    return Run(centre, radius, category, mask, excluded, false);
}

bool KyAreaHitQuery::Run(const Math::KyVector2& centre, float radius, uint16_t category, uint16_t mask,
                         const KyEntityHandle& excluded, bool firstOnly)
{
    // The list must be emptied before a repeated search: entities left from the last one would be
    // reported again and also count as duplicates. Resetting the bits with it spares needless
    // walks of the list.
    m_entities.clear();
    m_listed = KyCombatQueryFilters::ListedEntities();
    m_firstOnly = firstOnly;
    KyCollisionQueryShapesInRange query(centre, radius);
    query.m_categoryFilter = category;
    query.m_maskFilter = mask;
    // The exclusion works on the physics body, so the handle is turned into one first; an invalid
    // handle names no body.
    query.m_excludedBody = excluded.IsValid() ? KyCollisionMessage::QueryPhysicsBody(excluded) : nullptr;
    query.m_callback.Set<&KyAreaHitQuery::OnFixture>(this);
    query.RunQuery();
    return !m_entities.empty();
}

bool KyAreaHitQuery::OnFixture(const KyEntityHandle& owner, b2Fixture* fixture, const KyCollisionSweep&)
{
    // Cheap duplicates first: an entity already listed needs no volume
    // lookup and no questions (every test here only passes a fixture over).
    const int32_t index = owner.GetIndex();
    // The bit test can only say "surely not listed". With index 5 listed, index 69 shares its bit
    // (69 modulo 64 is 5), so the list is walked, 69 is not found and the fixture goes on to the
    // other tests.
    if (m_listed.MayHold(index) &&
        std::any_of(m_entities.begin(), m_entities.end(),
                    [index](const KyEntityHandle& held) { return held.GetIndex() == index; }))
        return true;
    const KyCollisionVolume* volume = KyCombatQueryFilters::FindVolume(fixture);
    if (!KyCombatQueryFilters::PassesDeletedTest(volume, m_skipDeletedVolumes))
        return true;
    // The fixture's own tests before the question to the entity.
    const bool anyVolume =
        m_anyVolume && (!m_anyVolumeOnlyForPlayers || KyGameEntityUtils::IsPlayerEntity(owner));
    if (!anyVolume && !KyCombatQueryFilters::IsVolumeEnabled(volume))
        return true;
    // The entity found in the reference table inline: every fixture in range asks it.
    KyEntity* entity = KyEntityMgr::PeekInstance() != nullptr ? KyEntityReferenceTable::ResolveIndex(index) : nullptr;
    if (!KyHealthUtils::IsAliveAimTarget(entity, index))
        return true;
    m_entities.push_back(owner);
    m_listed.Add(index);
    // In first-only mode this false stops the search, which is what keeps the list at one entry.
    return !m_firstOnly;
}

KyAreaDamageQuery::KyAreaDamageQuery(const tParams& params)
    : m_params(params), m_hits(KyCombatQueryBuffers<tHit>::Take())
{
    m_hits.reserve(16);
}

KyAreaDamageQuery::KyAreaDamageQuery(tParams&& params)
    : m_params(std::move(params)), m_hits(KyCombatQueryBuffers<tHit>::Take())
{
    m_hits.reserve(16);
}

KyAreaDamageQuery::~KyAreaDamageQuery()
{
    KyCombatQueryBuffers<tHit>::Give(std::move(m_hits));
    KyCombatQueryBuffers<KyEntityHandle>::Give(std::move(m_params.excluded));
}

// Unlike the entity search, no body is excluded in the query itself; the source and the excluded
// list are checked per fixture in OnFixture.
bool KyAreaDamageQuery::Run(const Math::KyVector2& centre, float radius, uint16_t category, uint16_t mask)
{
    m_hits.clear();
    m_listed = KyCombatQueryFilters::ListedEntities();
    m_centre = centre;
    KyCollisionQueryShapesInRange query(centre, radius);
    query.m_categoryFilter = category;
    query.m_maskFilter = mask;
    query.m_callback.Set<&KyAreaDamageQuery::OnFixture>(this);
    query.RunQuery();
    return !m_hits.empty();
}

bool KyAreaDamageQuery::OnFixture(const KyEntityHandle& owner, b2Fixture* fixture, const KyCollisionSweep&)
{
    // The entity's own tests before the volume lookup: each only passes the
    // fixture over.
    const int32_t index = owner.GetIndex();
    if (index == 0 || (!m_params.includeSource && index == m_params.source.GetIndex()))
        return true;
    const auto sameEntity = [index](const KyEntityHandle& held) { return held.GetIndex() == index; };
    // The excluded list is walked each time because m_listed knows only entities already hit, not
    // the excluded ones.
    if (std::any_of(m_params.excluded.begin(), m_params.excluded.end(), sameEntity) ||
        (m_listed.MayHold(index) && std::any_of(m_hits.begin(), m_hits.end(), [index](const tHit& hit) {
             return hit.entity.GetIndex() == index;
         })))
        return true;
    const KyCollisionVolume* volume = KyCombatQueryFilters::FindVolume(fixture);
    if (!KyCombatQueryFilters::PassesDeletedTest(volume, m_params.skipDeletedVolumes))
        return true;
    if (!m_params.anyVolume && !KyCombatQueryFilters::IsVolumeEnabled(volume))
        return true;
    if (!KyHealthUtils::IsAliveAimTarget(owner))
        return true;
    tHit hit;
    hit.queryPoint = m_centre;
    // The entity's position is only the fallback for a fixture without a centre; if the handle
    // does not resolve either, hitPosition keeps its default-constructed value.
    if (!KyPhysicsUtils::GetFixtureCenter(fixture, hit.hitPosition))
        if (const KyEntity* entity = owner.Get())
            hit.hitPosition = Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y);
    hit.entity = owner;
    hit.category = KyCombatQueryFilters::GetCategoryBits(fixture);
    m_hits.push_back(hit);
    // Added only once the record is stored, so an entity whose first fixture failed a test can
    // still be hit through another of its fixtures.
    m_listed.Add(index);
    return true;
}
