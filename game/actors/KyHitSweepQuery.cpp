#include "game/actors/KyHitSweepQuery.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>

#include <box2d/box2d.h>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "game/actors/KyCombat_local.h"
#include "engine/physics/KyCollisionQuerySweepPath.h"
#include "engine/physics/KyCollisionVolume.h"
#include "engine/physics/KyCollisionVolumeMap.h"
#include "engine/physics/KyFixtureRecord.h"
#include "game/actors/KyAreaHitQuery.h"
#include "game/actors/KyDeflectAnswerers.h"
#include "game/online/KyHealthUtils.h"
#include "game/data/KyWeaponRecords.h"

namespace KyHitSweepMessages
{
constexpr uint32_t kQueryDeflectProjectile = KyHash::Compute("QueryDeflectProjectile");
constexpr uint32_t kQueryBlockPierce = KyHash::Compute("QueryBlockPierce");
// Terrain, platform and dig-through.
constexpr uint16_t kBlockingCategories = 1 | 2 | 4;
}  // namespace KyHitSweepMessages

namespace HSMsg = KyHitSweepMessages;

namespace
{
using tHit = KyHitSweepQuery::tHit;

// The kept hits written over the reported list itself (each moves down, if
// at all), for hits that came nearest first.
struct KeepInPlace
{
    tHit* list;
    const tHit& Kept(size_t k) const { return list[k]; }
    void Put(size_t at, const tHit& hit)
    {
        if (&list[at] != &hit)
            list[at] = hit;
    }
};

// The kept hits appended to a list with room for them all.
struct KeepAppended
{
    std::vector<tHit>& list;
    const tHit& Kept(size_t k) const { return list[k]; }
    void Put(size_t, const tHit& hit) { list.push_back(hit); }
};

// Walks the reported hits nearest first (the n-th is reported[place(n)]) and
// keeps each entity's nearest hit, until the allowance (L + 1 hits, or in
// pierce-budget mode that much pierce cost) is spent or a hit that stops the
// sweep is kept; the number kept.
template <bool PierceBudget, typename Place, typename Out, typename StopsAt>
size_t ChooseHits(const tHit* reported, size_t count, Place place, Out out, int32_t allowance, StopsAt stops)
{
    int32_t passed = 0;
    size_t kept = 0;
    KyCombatQueryFilters::ListedEntities listed;
    for (size_t n = 0; n < count; ++n)
    {
        const tHit& hit = reported[place(n)];
        const int32_t index = hit.entity.GetIndex();
        if (listed.MayHold(index))
        {
            bool held = false;
            for (size_t k = 0; k < kept && !held; ++k)
                held = out.Kept(k).entity.GetIndex() == index;
            if (held)
                continue;
        }
        listed.Add(index);
        out.Put(kept, hit);
        ++kept;
        if (stops(hit))
            break;
        if constexpr (PierceBudget)
        {
            passed += hit.Cost();
            if (passed >= allowance)
                break;
        }
        else if (kept >= size_t(allowance))
            break;
    }
    return kept;
}

template <typename Place, typename Out, typename StopsAt>
size_t ChooseHits(const tHit* reported, size_t count, Place place, Out out, int32_t allowance, bool pierceBudget,
                  StopsAt stops)
{
    return pierceBudget ? ChooseHits<true>(reported, count, place, out, allowance, stops)
                        : ChooseHits<false>(reported, count, place, out, allowance, stops);
}
}  // namespace

KyHitSweepQuery::KyHitSweepQuery() : m_hits(KyCombatQueryBuffers<tHit>::Take()) {}

KyHitSweepQuery::~KyHitSweepQuery() { KyCombatQueryBuffers<tHit>::Give(std::move(m_hits)); }

bool KyHitSweepQuery::Run(const Math::KyVector2& start, const Math::KyVector2& end, float width, uint16_t category,
                          uint16_t mask, const KyEntityHandle& excluded)
{
    m_hits.clear();
    const float dx = end.x - start.x;
    const float dy = end.y - start.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    m_direction = length > 1e-6f ? Math::KyVector2(dx / length, dy / length) : Math::KyVector2();
    KyCollisionQuerySweepPath query(start, end, width);
    query.m_categoryFilter = category;
    query.m_maskFilter = mask;
    query.m_excludedBody = excluded.IsValid() ? KyCollisionMessage::QueryPhysicsBody(excluded) : nullptr;
    query.m_callback.Set<&KyHitSweepQuery::OnFixture>(this);
    query.RunQuery();
    KeepNearest();
    return !m_hits.empty();
}

void KyHitSweepQuery::KeepNearest()
{
    if (m_hits.empty())
        return;
    const size_t count = m_hits.size();
    if (!m_pierceBudget && m_extraHits <= 0)
    {
        // The nearest is one hit: the first reported of the nearest.
        size_t nearest = 0;
        for (size_t i = 1; i < count; ++i)
            if (m_hits[i].distance < m_hits[nearest].distance)
                nearest = i;
        if (nearest != 0)
            m_hits.front() = m_hits[nearest];
        m_hits.resize(1);
        return;
    }
    // Nearest first, and among equal distances in the order the world
    // reported them. The world's tree often reports a row of targets in
    // order or in reverse, which needs no sort.
    bool ascending = true;
    bool descending = true;
    for (size_t i = 1; i < count; ++i)
    {
        const float before = m_hits[i - 1].distance;
        const float after = m_hits[i].distance;
        ascending &= before <= after;
        descending &= before > after;
    }
    const int32_t allowance = std::max(0, m_extraHits) + 1;
    const auto stops = [this](const tHit& hit) { return Stops(hit); };
    const tHit* reported = m_hits.data();
    if (ascending)
    {
        const size_t kept =
            ChooseHits(reported, count, [](size_t n) { return n; }, KeepInPlace{m_hits.data()}, allowance,
                       m_pierceBudget, stops);
        m_hits.resize(kept);
        return;
    }
    // Otherwise the kept hits go into a spare list, which becomes this one.
    std::vector<tHit> taken = KyCombatQueryBuffers<tHit>::Take(count);
    const KeepAppended out{taken};
    if (descending)
        ChooseHits(reported, count, [count](size_t n) { return count - 1 - n; }, out, allowance, m_pierceBudget,
                   stops);
    else
    {
        // The distances and places alone are sorted. A distance (-0 as 0)
        // becomes a key whose unsigned order is its order, with the place
        // below it; a NaN goes after every distance.
        thread_local std::vector<uint64_t> keys;
        keys.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            const float distance = m_hits[i].distance + 0.0f;
            const uint32_t bits = std::bit_cast<uint32_t>(distance);
            const uint32_t ordered = distance != distance       ? 0xffffffffu
                                     : (bits & 0x80000000u) != 0 ? ~bits
                                                                 : bits | 0x80000000u;
            keys[i] = (uint64_t(ordered) << 32) | uint32_t(i);
        }
        std::sort(keys.begin(), keys.end());
        const uint64_t* order = keys.data();
        ChooseHits(reported, count, [order](size_t n) { return size_t(uint32_t(order[n])); }, out, allowance,
                   m_pierceBudget, stops);
    }
    m_hits.swap(taken);
    KyCombatQueryBuffers<tHit>::Give(std::move(taken));
}

void KyHitSweepQuery::AskTarget(KyEntityMgr& manager, KyEntity* target, const KyEntityHandle& entity,
                                const Math::KyVector2& point, bool askDeflect, int32_t& deflect,
                                int32_t& blockPierce) const
{
    const auto ask = [&manager, target, &entity](KyEntityMessage& message) {
        return target != nullptr ? manager.SendMsg(*target, message) : manager.SendMsg(entity, message);
    };
    if (askDeflect)
    {
        KyDeflectData data;
        data.attacker = entity;
        data.values[0] = std::bit_cast<uint32_t>(m_deflectValues[0]);
        data.values[1] = std::bit_cast<uint32_t>(m_deflectValues[1]);
        data.values[2] = m_deflectFlags;
        KyDeflectResponseData response(m_deflectStrength);
        KyEntityMessage message(HSMsg::kQueryDeflectProjectile);
        message.SetArgument(static_cast<const KyDeflectData*>(&data));
        message.SetResult(&response);
        if (ask(message) == kMsgResultHandled)
            deflect = response.secondFlag ? 3 : response.firstFlag ? 2 : 1;
    }
    if (m_pierceBudget)
    {
        KyEntityMessage message(HSMsg::kQueryBlockPierce);
        message.SetArgument(0);
        message.SetResult(point);
        if (ask(message) == kMsgResultHandled)
            blockPierce = message.GetArgument<int>();
    }
}

bool KyHitSweepQuery::OnFixture(b2Fixture* fixture, const Math::KyVector2& point, const Math::KyVector2& normal,
                                float fraction)
{
    const KyCollisionInterface* owner = KyCollisionInterface::FromFixture(fixture);
    if (owner == nullptr || owner->GetOwner().IsNull())
        return true;
    // A copy: an answer may take the entity's collision away.
    const KyEntityHandle entity = owner->GetOwner();
    const int32_t index = entity.GetIndex();
    for (const KyEntityHandle& excluded : m_excluded)
        if (excluded.GetIndex() == index)
            return true;
    const KyCollisionVolume* volume = owner->FindVolumeRecord(fixture, fixture->GetUserData().pointer);
    if (m_enabledVolumesOnly && (volume == nullptr || !volume->IsEnabled()))
        return true;
    if (m_volumeTypeMask != 0 && volume != nullptr && volume->GetImpactAttribute() != 0 &&
        (volume->GetImpactAttribute() & m_volumeTypeMask) == 0)
        return true;
    // The entity is found once for all its questions.
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    KyEntity* target = manager != nullptr ? KyEntityReferenceTable::ResolveIndex(index) : nullptr;
    if (target != nullptr && KyHealthUtils::IsDead(*target, index))
        return true;

    // The answers first (a handler may run queries of its own), then the hit
    // is built where it is kept. A target without a component that answers
    // the deflect question is not asked it (one whose entity did not resolve
    // is, and the send reports it).
    int32_t deflect = 0;
    int32_t blockPierce = 0;
    const bool askDeflect =
        !m_skipDeflect && manager != nullptr && (target == nullptr || KyDeflectAnswerer::AnyFor(*target, index));
    if (askDeflect || (m_pierceBudget && manager != nullptr))
        AskTarget(*manager, target, entity, point, askDeflect, deflect, blockPierce);
    // Edges are one-sided: a hit from behind an edge is no hit. (The fixture's
    // record is read after the answers, which may have taken it from its volume.)
    if (KyFixtureRecord::ShapeTypeOf(fixture->GetUserData().pointer) == b2Shape::e_edge &&
        !(normal.x * m_direction.x + normal.y * m_direction.y < -1e-6f))
        return true;
    const uint16_t category = fixture->GetFilterData().categoryBits;
    m_hits.emplace_back(entity, point, normal, fraction, category, (category & HSMsg::kBlockingCategories) != 0,
                        blockPierce, deflect);
    return true;
}

void KyHitSweepQuery::Insert(const tHit& hit)
{
    if (m_pierceBudget)
        InsertBudget(hit);
    else
        InsertLimited(hit);
}

void KyHitSweepQuery::RemoveLaterOfEntity(size_t keptIndex)
{
    const int32_t index = m_hits[keptIndex].entity.GetIndex();
    for (size_t i = m_hits.size(); i-- > keptIndex + 1;)
        if (m_hits[i].entity.GetIndex() == index)
            m_hits.erase(m_hits.begin() + static_cast<std::ptrdiff_t>(i));
}

bool KyHitSweepQuery::FindSlot(const tHit& hit, size_t& at, int32_t& passedCost) const
{
    // A hit of an entity already held nearer changes nothing.
    for (const tHit& held : m_hits)
        if (held.entity.GetIndex() == hit.entity.GetIndex() && held.distance <= hit.distance)
            return false;
    at = m_hits.size();
    passedCost = 0;
    for (size_t i = 0; i < m_hits.size(); ++i)
    {
        if (m_hits[i].distance > hit.distance)
        {
            at = i;
            break;
        }
        if (Stops(m_hits[i]))
            return false;  // behind a blocking hit
        passedCost += m_hits[i].Cost();
    }
    return true;
}

void KyHitSweepQuery::InsertAt(size_t at, const tHit& hit)
{
    m_hits.insert(m_hits.begin() + static_cast<std::ptrdiff_t>(at), hit);
    if (Stops(hit))
        m_hits.resize(at + 1);
    RemoveLaterOfEntity(at);
}

void KyHitSweepQuery::InsertLimited(const tHit& hit)
{
    const size_t limit = static_cast<size_t>(std::max(0, m_extraHits)) + 1;
    if (m_extraHits <= 0)
    {
        if (m_hits.empty())
            m_hits.push_back(hit);
        else if (hit.distance < m_hits.front().distance)
            m_hits.front() = hit;
        return;
    }
    size_t at = 0;
    int32_t passed = 0;
    if (!FindSlot(hit, at, passed))
        return;
    if (at == m_hits.size())
    {
        if (m_hits.size() < limit)
            m_hits.push_back(hit);
        return;
    }
    InsertAt(at, hit);
    if (m_hits.size() > limit)
        m_hits.resize(limit);
}

void KyHitSweepQuery::InsertBudget(const tHit& hit)
{
    const int32_t budget = std::max(0, m_extraHits) + 1;
    size_t at = 0;
    int32_t passed = 0;
    if (!FindSlot(hit, at, passed))
        return;
    if (at == m_hits.size())
    {
        if (passed < budget)
            m_hits.push_back(hit);
        return;
    }
    InsertAt(at, hit);
    int32_t total = 0;
    for (const tHit& held : m_hits)
        total += held.Cost();
    while (total > budget && !m_hits.empty())
    {
        const int32_t cost = m_hits.back().Cost();
        if (total - cost < budget)
            break;
        total -= cost;
        m_hits.pop_back();
    }
}

bool KyHitSweepQuery::GetStopPoint(Math::KyVector2& out) const
{
    if (m_hits.empty())
        return false;
    if (Stops(m_hits.back()))
    {
        out = m_hits.back().point;
        return true;
    }
    if (!m_pierceBudget)
    {
        if (static_cast<int32_t>(m_hits.size()) <= std::max(0, m_extraHits))
            return false;
        out = m_hits.back().point;
        return true;
    }
    const int32_t budget = std::max(0, m_extraHits) + 1;
    int32_t total = 0;
    for (const tHit& held : m_hits)
    {
        total += held.Cost();
        if (total >= budget)
        {
            out = held.point;
            return true;
        }
    }
    return false;
}
