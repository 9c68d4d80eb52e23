// The limits of a person at the screen, laid over the fight's player.
#include "app/KyPersonLimits.h"

#include <algorithm>
#include <cmath>

namespace
{
using Point = KyScriptedFighter::Point;

// The kinds of thing a key tells apart (its top byte), so that one entity
// seen as an enemy and as the squad's member is noticed as each.
enum Kind : uint32_t
{
    kEnemy = 1,
    kShot,
    kPickup,
    kObjective,
    kProp,
    kQuarry,
    kGiver,
    kPost,
    kBeam,
    kOnward,
};

uint32_t KeyOf(Kind kind, uint32_t id, size_t index)
{
    // A thing without an id is known by its place in its list.
    const uint32_t own = id != 0 ? id & 0x7FFFFFu : 0x800000u | uint32_t(index & 0x7FFFFFu);
    return (uint32_t(kind) << 24) | own;
}

template <typename T, typename Keep>
void KeepIf(std::vector<T>& items, Keep keep)
{
    items.erase(std::remove_if(items.begin(), items.end(), [&keep](const T& item) { return !keep(item); }),
                items.end());
}
}  // namespace

void KyPersonLimits::KeepInView(const Box& box, KyScriptedFighter::View& view)
{
    auto in = [&box](const Point& p) { return box.Holds(p); };
    KeepIf(view.enemies, in);
    KeepIf(view.shots, [&box](const KyScriptedFighter::Shot& shot) { return box.Holds(shot.at); });
    KeepIf(view.pickups, in);
    KeepIf(view.objectives, in);
    KeepIf(view.props, in);
    KeepIf(view.quarry, in);
    KeepIf(view.givers, in);
    if (view.hasPost && !box.Holds(view.post))
        view.hasPost = false;
    // The beam is a column: seen while any of its width is in the view.
    if (view.beamDown && (view.beamMaxX < box.left || view.beamMinX > box.right))
    {
        view.beamDown = false;
        view.inBeam = false;
    }
}

void KyPersonLimits::Reset(uint32_t seed)
{
    *this = KyPersonLimits();
    m_state = seed != 0 ? seed : 1;
}

uint32_t KyPersonLimits::Draw()
{
    // xorshift32, apart from the fighter's own numbers.
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
}

KyPersonLimits::Seen* KyPersonLimits::Find(uint32_t key)
{
    for (Seen& seen : m_seen)
        if (seen.key == key)
            return &seen;
    return nullptr;
}

bool KyPersonLimits::Noticed(uint32_t key)
{
    Seen* seen = Find(key);
    if (seen == nullptr)
    {
        m_seen.push_back(Seen());
        seen = &m_seen.back();
        seen->key = key;
        seen->since = m_tick;
    }
    seen->seenAt = m_tick;
    return m_tick - seen->since >= kReactionTicks;
}

float KyPersonLimits::AimError(uint32_t key)
{
    Seen* seen = Find(key);
    if (seen == nullptr)
        return 0.0f;
    if (!seen->judged || m_tick - seen->errorAt >= kAimHoldTicks)
    {
        // Even over the whole span, both ways.
        seen->error = (float(Draw() % 20001u) / 10000.0f - 1.0f) * kAimErrorDegrees;
        seen->errorAt = m_tick;
        seen->judged = true;
    }
    return seen->error;
}

Point KyPersonLimits::Turned(const Point& from, const Point& at, float degrees)
{
    const float a = degrees * 3.14159265f / 180.0f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    const float dx = at.x - from.x;
    const float dy = at.y - from.y;
    Point turned = at;
    turned.x = from.x + dx * c - dy * s;
    turned.y = from.y + dx * s + dy * c;
    return turned;
}

void KyPersonLimits::Notice(const KyScriptedFighter::View& seen, KyScriptedFighter::View& acted)
{
    ++m_tick;
    acted = KyScriptedFighter::View();
    // His own character, health and lives he follows all along.
    acted.hasPlayer = seen.hasPlayer;
    acted.playerDead = seen.playerDead;
    acted.outOfLives = seen.outOfLives;
    acted.player = seen.player;
    acted.facingLeft = seen.facingLeft;
    acted.health = seen.health;

    auto notice = [this](Kind kind, const std::vector<Point>& from, std::vector<Point>& into, bool judged) {
        for (size_t i = 0; i < from.size(); ++i)
        {
            const uint32_t key = KeyOf(kind, from[i].id, i);
            if (Noticed(key))
                into.push_back(judged ? Turned(m_judgedFrom, from[i], AimError(key)) : from[i]);
        }
    };
    m_judgedFrom = seen.player;
    notice(kEnemy, seen.enemies, acted.enemies, true);
    for (size_t i = 0; i < seen.shots.size(); ++i)
        if (Noticed(KeyOf(kShot, seen.shots[i].at.id, i)))
            acted.shots.push_back(seen.shots[i]);
    notice(kPickup, seen.pickups, acted.pickups, false);
    notice(kObjective, seen.objectives, acted.objectives, false);
    notice(kProp, seen.props, acted.props, true);
    notice(kQuarry, seen.quarry, acted.quarry, true);
    notice(kGiver, seen.givers, acted.givers, false);
    if (seen.hasPost && Noticed(KeyOf(kPost, seen.post.id, 0)))
    {
        acted.hasPost = true;
        acted.post = seen.post;
        acted.postReach = seen.postReach;
    }
    if (seen.hasOnward && Noticed(KeyOf(kOnward, 0, 0)))
    {
        acted.hasOnward = true;
        acted.onwardX = seen.onwardX;
    }
    if (seen.beamDown && Noticed(KeyOf(kBeam, 0, 0)))
    {
        acted.beamDown = true;
        acted.beamMinX = seen.beamMinX;
        acted.beamMaxX = seen.beamMaxX;
        acted.inBeam = seen.inBeam;
    }
    // What was out of sight this tick is forgotten: seen again, it is new.
    const uint32_t now = m_tick;
    KeepIf(m_seen, [now](const Seen& thing) { return thing.seenAt == now; });
}

uint32_t KyPersonLimits::Limit(uint32_t wanted, uint32_t held)
{
    KeepIf(m_changes, [this](uint32_t at) { return m_tick - at < kTicksPerSecond; });
    uint32_t out = held;
    auto change = [this, &out](uint32_t bit) {
        if (m_changes.size() >= kChangesPerSecond)
            return false;
        out ^= bit;
        m_changes.push_back(m_tick);
        return true;
    };
    using F = KyScriptedFighter;
    for (const uint32_t bit : {uint32_t(F::kDodge), uint32_t(F::kJump)})
        if (((wanted ^ out) & bit) != 0)
            change(bit);
    // A turn lets the old direction go before the new one goes down, so
    // that both are never held.
    const uint32_t ways = F::kLeft | F::kRight;
    for (const uint32_t bit : {uint32_t(F::kLeft), uint32_t(F::kRight)})
        if ((out & bit) != 0 && (wanted & bit) == 0)
            change(bit);
    for (const uint32_t bit : {uint32_t(F::kLeft), uint32_t(F::kRight)})
        if ((out & bit) == 0 && (wanted & bit) != 0 && (out & ways) == 0)
            change(bit);
    for (const uint32_t bit : {uint32_t(F::kShoot), uint32_t(F::kUp), uint32_t(F::kGrenade)})
        if (((wanted ^ out) & bit) != 0)
            change(bit);
    return out;
}
