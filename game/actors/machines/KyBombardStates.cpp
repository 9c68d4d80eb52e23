/*
 * Carries one bombard strike from the choice of a target to the removal of its reticles. The
 * states share the strike record, and each asks for its successor by name: once the reticles are
 * laid, the lead one homes in (seek), the others spread around it (placereticles), a pause follows
 * (delay), the shots are fired (attack) and cooldown clears up. A target that can't be chosen, or
 * is lost during seek, sends the strike straight to cooldown. Spawning, firing and destroying
 * entities happens in the post-tick hooks.
 */
#include <algorithm>
#include <cmath>

#include "engine/core/KyEngine.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyEntity.h"
#include "game/actors/machines/KyBombardStates_local.h"
#include "game/actors/machines/KyMachines_local.h"

using Bombard = KyBombardStateMachineComponent;

// --- state base ---------------------------------------------------------------------------

void Bombard::StateBase::ChangeTo(const char* name) const
{
    if (m_strike.states != nullptr)
        m_strike.states->ChangeState(name, 0.0f, false);
}

// Null stands both for a strike without reticles and for a lead whose entity is gone, so callers
// need one check for the two cases.
KyEntity* Bombard::StateBase::LeadReticle() const
{
    return m_strike.reticles.empty() ? nullptr : m_strike.reticles[0].entity.Get();
}

void Bombard::StateBase::MoveLeadReticle(float dt) const
{
    KyEntity* lead = LeadReticle();
    if (lead == nullptr)
        return;
    Math::KyVector2 at(lead->GetPosition().x, lead->GetPosition().y);
    // The step depends on the tick's length: at 16 units a second a tick of 0.05 s moves the lead
    // at most 0.8 units.
    at.MoveTowards(m_strike.aimPoint, kReticleSpeed * dt);
    lead->SetPosition(at.x, at.y);
}

// --- choosing the target --------------------------------------------------------------------

void Bombard::StateChooseTarget::OnEnter(const char* previousState)
{
    (void)previousState;
    // Cleared on entry, so that a flag left from an earlier pass can't send Tick on to seek before
    // this strike has its reticles.
    m_reticlesLaid = false;
    if (!Bombard().ChooseTarget(m_strike))
        ChangeTo("cooldown");
}

void Bombard::StateChooseTarget::PostTick(float dt)
{
    (void)dt;
    // A null target means the choice failed and cooldown has already been asked for, so no
    // reticles are laid.
    if (m_reticlesLaid || m_strike.target.IsNull())
        return;
    m_reticlesLaid = true;
    Bombard().SpawnReticles(m_strike);
}

void Bombard::StateChooseTarget::Tick(float dt)
{
    (void)dt;
    // The flag is raised in the post-tick and read here, so seek is entered after SpawnReticles
    // has run and can look for its lead.
    if (m_reticlesLaid)
        ChangeTo("seek");
}

// --- homing in ------------------------------------------------------------------------------

void Bombard::StateSeek::OnEnter(const char* previousState)
{
    (void)previousState;
    m_timer = m_strike.seekTime;
    // The lead stays hidden for as long as seekShowDelay is above zero; without a delay it shows
    // at once.
    if (KyEntity* lead = LeadReticle())
        lead->SetVisible(!(m_strike.seekShowDelay > 0.0f));
    Bombard().ArmLaunch(m_strike);
}

void Bombard::StateSeek::Tick(float dt)
{
    KyEntity* target = m_strike.target.Get();
    KyEntity* lead = LeadReticle();
    // Losing the target or the lead while homing in gives the strike up before a shot is fired.
    if (target == nullptr || lead == nullptr)
    {
        ChangeTo("cooldown");
        return;
    }
    // A tenth of the way to the target each tick, whatever the tick's length.
    m_strike.aimPoint.x += (target->GetPosition().x - m_strike.aimPoint.x) * 0.1f;
    // With the target standing at 10 and the aim point starting at 0, the aim point goes to 1,
    // 1.9, then 2.71: it closes in ever more slowly.
    m_strike.aimPoint.y += (target->GetPosition().y - m_strike.aimPoint.y) * 0.1f;
    // The lead follows the eased aim point and not the target itself, so it lags twice: once by
    // the easing and once by its own top speed.
    MoveLeadReticle(dt);
    m_timer -= dt;
    if (m_timer > 0.0f)
    {
        if (m_strike.seekShowDelay > 0.0f)
        {
            // The remaining delay is kept in the strike and counted down there, which lets OnExit
            // see whether the lead is still hidden.
            m_strike.seekShowDelay -= dt;
            if (m_strike.seekShowDelay <= 0.0f)
                lead->SetVisible(true);
        }
        return;
    }
    m_timer = 0.0f;
    ChangeTo("placereticles");
}

void Bombard::StateSeek::OnExit(const char* nextState)
{
    (void)nextState;
    // Covers a show delay longer than the seek itself: with 1 s of seeking and a delay of 2 s, the
    // lead would otherwise stay hidden through the attack.
    if (m_strike.seekShowDelay > 0.0f)
        if (KyEntity* lead = LeadReticle())
            lead->SetVisible(true);
}

// --- spreading the reticles -----------------------------------------------------------------

void Bombard::StatePlaceReticles::OnEnter(const char* previousState)
{
    (void)previousState;
    KyEntity* lead = LeadReticle();
    if (lead != nullptr)
    {
        Math::KyVector3 p = lead->GetPosition();
        // A copy's lead may still be on its way from where the copy first
        // aimed: its reticles go around the owner's aim point, where the
        // owner's lead stands and its shots come down.
        if (IsCopy())
            LeadToOwnersAim(p.x, p.y, p.z);
        // The bombard's own entity is moved to the middle of the strike before the further
        // reticles are laid around the same point.
        if (KyEntity* self = Bombard().GetEntity())
            self->SetPositionXYZ(p);
        LayReticlesAround(p.x, p.y, p.z);
    }
    // This state does all its work on entry and moves on even when the lead is gone.
    ChangeTo("delay");
}

bool Bombard::StateBase::IsCopy() const
{
    const KyEntity* body = Bombard().GetEntity();
    // A bombard without an entity counts as the owner's, not as a copy.
    return body != nullptr && body->GetAuthorityState() == kEntityAuthorityRemote;
}

bool Bombard::StateBase::LeadToOwnersAim(float& x, float& y, float& z) const
{
    // On failure x, y and z are left untouched, so a caller that filled them beforehand keeps its
    // own position.
    KyEntity* lead = LeadReticle();
    if (lead == nullptr)
        return false;
    const Math::KyVector3 p(m_strike.aimPoint.x, m_strike.aimPoint.y, lead->GetPosition().z);
    lead->SetPositionXYZ(p);
    x = p.x;
    y = p.y;
    z = p.z;
    return true;
}

void Bombard::StateBase::LayReticlesAround(float x, float y, float z) const
{
    // Starts at 1 because reticle 0 is the lead and marks the centre. With the centre at (10, 20),
    // an offset of (3, 0) puts a reticle at (13, 20).
    for (size_t k = 1; k < m_strike.reticles.size(); ++k)
        if (KyEntity* reticle = m_strike.reticles[k].entity.Get())
        {
            const Math::KyVector2& offset = m_strike.reticles[k].offset;
            reticle->SetPositionXYZ(Math::KyVector3(x + offset.x, y + offset.y, z));
            reticle->SetVisible(true);
        }
}

// --- the pause before the first shot --------------------------------------------------------

void Bombard::StateDelayBeforeAttack::OnEnter(const char* previousState)
{
    (void)previousState;
    m_timer = m_strike.delayTime;
}

void Bombard::StateDelayBeforeAttack::Tick(float dt)
{
    // Nothing in this state eases the aim point any further, so the owner's lead only covers what
    // distance seek left over.
    MoveLeadReticle(dt);
    // The owner's last aim may still come with its snapshots: a copy's
    // reticles follow it until the attack.
    float x = 0.0f, y = 0.0f, z = 0.0f;
    if (IsCopy() && LeadToOwnersAim(x, y, z))
        LayReticlesAround(x, y, z);
    m_timer -= dt;
    if (m_timer <= 0.0f)
    {
        m_timer = 0.0f;
        ChangeTo("attack");
    }
}

// --- the shots ------------------------------------------------------------------------------

void Bombard::StateAttack::OnEnter(const char* previousState)
{
    (void)previousState;
    m_phase = kPhaseBrackets;
    m_nextReticle = 0;
    m_timer = 0.0f;
}

void Bombard::StateAttack::PlaceBrackets() const
{
    const tSettings& settings = Settings();
    // Turns a length in the world into a sprite scale: if one unscaled bracket covers 2 world
    // units, a line of 10 gets the scale 5. A setting of zero or less would divide by zero or flip
    // the sprite, so the factor is then 1.
    const float xScale = settings.aimBracketXScale > 0.0f
                             ? 1.0f / (KyEngine::GetPixelToWorld() * settings.aimBracketXScale)
                             : 1.0f;
    // With a width of about zero both brackets would lie on the same line, so only the left one is
    // placed.
    const bool twoBrackets = std::fabs(settings.aimBracketWidth) > 1e-6f;
    for (const tReticle& reticle : m_strike.reticles)
    {
        KyEntity* entity = reticle.entity.Get();
        if (entity == nullptr)
            continue;
        const float x = entity->GetPosition().x;
        const float y = entity->GetPosition().y;
        const float top = LevelTopEdge(y - settings.attackHeight);
        // The line runs from the shot's origin to the reticle. With an attackOffset of 5, y at 20
        // and the top edge at 8 it is (-5, 12), which is 13 long.
        const Math::KyVector2 line(-reticle.attackOffset, y - top);
        const float angle = line.GetAngleDegrees();
        const float length = line.Length();
        const float originX = x + reticle.attackOffset;
        if (KyEntity* left = reticle.leftBracket.Get())
        {
            left->SetPosition(originX - settings.aimBracketWidth, top);
            left->SetRotation(angle);
            left->SetScaleX(length * xScale);
            left->SetVisible(true);
        }
        if (!twoBrackets)
            continue;
        if (KyEntity* right = reticle.rightBracket.Get())
        {
            right->SetPosition(originX + settings.aimBracketWidth, top);
            right->SetRotation(angle);
            right->SetScaleX(length * xScale);
            right->SetVisible(true);
        }
    }
}

void Bombard::StateAttack::PostTick(float dt)
{
    switch (m_phase)
    {
    case kPhaseBrackets:
        PlaceBrackets();
        m_phase = kPhaseFiring;
        m_nextReticle = 0;
        m_timer = 0.0f;
        m_reticleCount = int32_t(m_strike.reticles.size());
        return;
    case kPhaseFiring:
        FireNext(dt);
        return;
    default:
        m_timer -= dt;
        // The strike ends as soon as as many shots have ended as there are reticles; the timer
        // bounds the wait if that count is never reached.
        if (m_timer <= 0.0f || m_strike.endedShots >= m_strike.reticles.size())
            ChangeTo("cooldown");
        return;
    }
}

void Bombard::StateAttack::FireNext(float dt)
{
    // Fires at most one shot per call. The timer starts at zero, so the first reticle's shot comes
    // at once, and each later attackTime is the gap before that reticle's own shot.
    m_timer -= dt;
    if (m_timer > 0.0f)
        return;
    if (m_nextReticle < int32_t(m_strike.reticles.size()))
        if (KyEntity* entity = m_strike.reticles[size_t(m_nextReticle)].entity.Get())
        {
            const float x = entity->GetPosition().x;
            const float y = entity->GetPosition().y;
            const float height = y - Settings().attackHeight;
            // Heights grow downwards, so the larger value is the lower one: the shot never starts
            // above the edge that LevelTopEdge answers.
            const Math::KyVector2 origin(x + m_strike.reticles[size_t(m_nextReticle)].attackOffset,
                                         std::max(height, LevelTopEdge(height)));
            Bombard().FireShot(m_strike.index, origin, Math::KyVector2(x, y));
        }
    // Counted on even when the reticle's entity is gone, so a missing reticle is passed over and
    // doesn't hold up the rest.
    ++m_nextReticle;
    if (m_nextReticle < m_reticleCount && m_nextReticle < int32_t(m_strike.reticles.size()))
        m_timer = std::max(0.0f, m_strike.reticles[size_t(m_nextReticle)].attackTime);
    else
    {
        m_phase = kPhaseWaiting;
        m_timer = Bombard().GetShotFlightTime() + 2.0f;
    }
}

// --- the end of a strike --------------------------------------------------------------------

void Bombard::StateCooldownAfterAttack::OnEnter(const char* previousState)
{
    (void)previousState;
    // The steps fix the order whatever the hook that runs first: 0 waits for the post-tick to
    // destroy the entities, 1 for Tick to report the strike, and 2 does nothing more.
    m_step = 0;
    for (tReticle& reticle : m_strike.reticles)
        SetShown(reticle.entity, false);
}

void Bombard::StateCooldownAfterAttack::PostTick(float dt)
{
    (void)dt;
    if (m_step != 0)
        return;
    m_step = 1;
    for (tReticle& reticle : m_strike.reticles)
    {
        DestroyEntity(reticle.entity);
        DestroyEntity(reticle.leftBracket);
        DestroyEntity(reticle.rightBracket);
    }
    // The records go only after their entities were destroyed, because they hold the handles
    // needed for that.
    m_strike.reticles.clear();
}

void Bombard::StateCooldownAfterAttack::Tick(float dt)
{
    (void)dt;
    if (m_step != 1)
        return;
    m_step = 2;
    // Step 2 is set before this call, so one entry into cooldown counts one finished strike.
    Bombard().CountFinishedStrike();
}
