#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/KySpareVectors.h"
#include "engine/physics/KyCollisionHitRecord.h"

// A projectile's hits: this step's hits sorted along the sweep and trimmed to
// the pierce budget (max pierce + 1), and the entities already hit, which are
// not hit again until their cooldown runs out. A hit costs its block pierce
// + 1, or nothing when that pierce is negative.
class KyCollisionHitList
{
public:
    static constexpr int32_t kMaxPierce = 63;

    struct AlreadyHit
    {
        KyEntityHandle m_entity;
        int32_t m_pierce = 0;
        float m_timeLeft = 0.0f;
    };
    // How far into the list the cooldowns of a tick read while nothing cools,
    // and a physics step's pass without hits (see the members).
    static constexpr size_t kTickBytes = sizeof(int32_t);
    static constexpr size_t kStepBytes = 16 + sizeof(std::vector<KyCollisionHitRecord>);

    // The lists' room is a spare of the thread's, taken at the first hit and
    // handed back when the list goes (a shot has one, and shots come and go
    // by the hundred).
    KyCollisionHitList() = default;
    ~KyCollisionHitList()
    {
        HitLists::Give(std::move(m_hits));
        AlreadyHitLists::Give(std::move(m_alreadyHit));
    }
    KyCollisionHitList(const KyCollisionHitList&) = default;
    KyCollisionHitList& operator=(const KyCollisionHitList&) = default;

    void Reset(int32_t maxPierce, float cooldown);
    void AddHit(const KyCollisionHitRecord& record);
    // Remembers every ordinary hit as already hit, then empties the hits.
    void CommitHits();
    void ClearHits() { m_hits.clear(); }
    // The hit at the position counting from the nearest; null past the end.
    const KyCollisionHitRecord* GetHit(int32_t index) const;
    int32_t GetHitCount() const { return int32_t(m_hits.size()); }
    int32_t GetUsedPierce() const;
    int32_t GetPendingPierce() const;
    void UpdateCooldowns(float dt);

    int32_t GetMaxPierce() const { return m_maxPierce; }
    float GetCooldown() const { return m_cooldown; }
    int32_t GetAlreadyHitCount() const { return m_alreadyHitCount; }
    const std::vector<AlreadyHit>& GetAlreadyHit() const { return m_alreadyHit; }

private:
    using HitLists = KySpareVectors<KyCollisionHitRecord, 64>;
    using AlreadyHitLists = KySpareVectors<AlreadyHit, 64>;

    static int32_t Cost(int32_t pierce) { return pierce < 0 ? 0 : pierce + 1; }
    bool WasAlreadyHit(const KyEntityHandle& entity) const;

    // A shot asks its list for the cooldowns every tick and for its hits
    // after every physics step: the count of entries still cooling comes
    // first (all the tick reads of a list with none, most lists), then the
    // cooldown, the counts and the hits' ends (all a step without hits reads),
    // so that the shot keeps that head beside its own per-frame fields, and
    // the entries' storage is read only while one cools or a hit came.
    int32_t m_coolingCount = 0;
    float m_cooldown = 0.0f;
    int32_t m_maxPierce = 0;
    int32_t m_alreadyHitCount = 0;
    std::vector<KyCollisionHitRecord> m_hits;
    std::vector<AlreadyHit> m_alreadyHit;
};
