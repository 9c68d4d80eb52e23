// The mothership's hull turrets: scripted sequences of guns per fight phase,
// fired through the boss's own armory while the brain allows them.
#include <cstring>

#include <tinyxml2.h>

#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "game/actors/bosses/KyMothershipStates_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/online/KyHealthUtils.h"

namespace MothershipTurretLocal
{
constexpr uint32_t TurretsAllowedToFire = KyHash::Compute("TurretsAllowedToFire");
// The turrets aim straight down the hull.
constexpr float kTurretAngle = 90.0f;

// Rebuilds out from the phase's "sequence" children. Clearing comes first, so a missing phase
// element leaves an empty list, which UpdateTurrets takes as nothing to fire.
void ReadPhase(const tinyxml2::XMLElement* phase, std::vector<KyBossMothershipMainStateMachineComponent::tTurretSequence>& out)
{
    out.clear();
    if (phase == nullptr)
        return;
    for (const tinyxml2::XMLElement* q = phase->FirstChildElement("sequence"); q != nullptr;
         q = q->NextSiblingElement("sequence"))
    {
        KyBossMothershipMainStateMachineComponent::tTurretSequence sequence;
        KyStateMachineUtils::ReadXmlFloat(q, "firerate", sequence.fireRate);
        // Steps keep document order with single guns and groups mixed: gunid A, gungroup {B, C},
        // gunid D makes three steps, and B and C fire together on the second. Elements of other
        // names are skipped.
        for (const tinyxml2::XMLElement* c = q->FirstChildElement(); c != nullptr; c = c->NextSiblingElement())
        {
            KyBossMothershipMainStateMachineComponent::tTurretStep step;
            if (std::strcmp(c->Name(), "gunid") == 0)
                step.gunId = KyStringFixed<64>(c->GetText() != nullptr ? c->GetText() : "");
            else if (std::strcmp(c->Name(), "gungroup") == 0)
            {
                for (const tinyxml2::XMLElement* g = c->FirstChildElement("gunid"); g != nullptr;
                     g = g->NextSiblingElement("gunid"))
                    step.group.emplace_back(g->GetText() != nullptr ? g->GetText() : "");
            }
            else
                continue;
            sequence.steps.push_back(step);
        }
        // A sequence without steps is kept too: UpdateTurrets fires nothing for it and goes
        // straight into the break.
        out.push_back(sequence);
    }
}
}  // namespace MothershipTurretLocal

void KyBossMothershipMainStateMachineComponent::ReadTurrets(const tinyxml2::XMLElement* element, tTurretConfig& out)
{
    if (element == nullptr)
        return;
    KyStateMachineUtils::ReadXmlFloat(element, "breakbetweensequences", out.breakBetweenSequences);
    MothershipTurretLocal::ReadPhase(element->FirstChildElement("phase1"), out.phase1);
    MothershipTurretLocal::ReadPhase(element->FirstChildElement("phase2"), out.phase2);
    MothershipTurretLocal::ReadPhase(element->FirstChildElement("phase3"), out.phase3);
}

void KyBossMothershipMainStateMachineComponent::SetTurretsEnabled(bool enable)
{
    KyEntityMessage allowed(MothershipTurretLocal::TurretsAllowedToFire);
    // The entity can veto: the message goes out only for an enable with a valid owner, and any
    // answer other than handled leaves the turrets off.
    const bool on = enable && m_owner.IsValid() && SendMsgToEntity(allowed) == kMsgResultHandled;
    // Only the change from off to on starts over from the first sequence; enabling running turrets
    // again keeps their place.
    if (on && !m_turretsEnabled)
        ResetTurretSequence(true);
    m_turretsEnabled = on;
    SendTurretStateOverNetwork();
}

// Ends a break and goes back to step 0. With restart false the sequence index stays, because
// UpdateTurrets has already moved it on when the break began. The zero timer lets the next update
// fire at once.
void KyBossMothershipMainStateMachineComponent::ResetTurretSequence(bool restart)
{
    m_turretStepIndex = 0;
    m_turretsInBreak = false;
    if (GetCurrentTurretPhase().empty())
    {
        m_turretSequenceIndex = kNoTurretSequence;
        return;
    }
    if (restart)
        m_turretSequenceIndex = 0;
    m_turretTimer = 0.0f;
}

// Phase 1 holds until desperation is signalled, phase 3 belongs to the last desperation phase and
// phase 2 to those before it. With three desperation phases, indices 0 and 1 give phase 2 and
// index 2 gives phase 3. The signed cast makes an empty list compare against -1 instead of
// wrapping to a huge number.
const std::vector<KyBossMothershipMainStateMachineComponent::tTurretSequence>&
KyBossMothershipMainStateMachineComponent::GetCurrentTurretPhase() const
{
    const tTurretConfig& turrets = m_settings.turrets;
    if (!m_desperationModeSignalled)
        return turrets.phase1;
    return m_desperationPhaseIndex < int32_t(m_desperationPhases.size()) - 1 ? turrets.phase2 : turrets.phase3;
}

// Does at most one thing per call: a step or the end of a break. With a fire rate of 0.5, a break
// of 2 and three steps, shots fall near 0, 0.5 and 1.0, the break ends near 3.0 and the next
// sequence opens on the update after that. The timer is set anew each time, so overshoot is not
// carried over.
void KyBossMothershipMainStateMachineComponent::UpdateTurrets(float dt)
{
    if (!m_turretsEnabled)
        return;
    if (!KyHealthUtils::IsAlive(m_owner))
        return;
    const std::vector<tTurretSequence>& phase = GetCurrentTurretPhase();
    if (phase.empty())
        return;
    // The phase can change under running turrets: the indices stay in its range.
    if (m_turretSequenceIndex >= phase.size())
    {
        m_turretSequenceIndex = 0;
        m_turretStepIndex = 0;
    }
    m_turretTimer -= dt;
    if (m_turretTimer > 0.0f)
        return;
    if (m_turretsInBreak)
    {
        ResetTurretSequence(false);
        SendTurretStateOverNetwork();
        return;
    }
    const tTurretSequence& sequence = phase[m_turretSequenceIndex];
    FireTurretStep();
    ++m_turretStepIndex;
    if (m_turretStepIndex < sequence.steps.size())
    {
        m_turretTimer = sequence.fireRate;
        return;
    }
    m_turretTimer = m_settings.turrets.breakBetweenSequences;
    // Moves on before the break rather than after it, wrapping at the end: two sequences run 0, 1,
    // 0. The state is sent when a break starts and when it ends, not per shot.
    ++m_turretSequenceIndex;
    m_turretsInBreak = true;
    if (m_turretSequenceIndex >= phase.size())
        m_turretSequenceIndex = 0;
    SendTurretStateOverNetwork();
}

void KyBossMothershipMainStateMachineComponent::FireTurretStep()
{
    const std::vector<tTurretSequence>& phase = GetCurrentTurretPhase();
    // After a phase change the step index may lie beyond a shorter sequence. Nothing fires then,
    // and UpdateTurrets goes on to the break.
    if (m_turretSequenceIndex >= phase.size() || m_turretStepIndex >= phase[m_turretSequenceIndex].steps.size())
        return;
    const tTurretStep& step = phase[m_turretSequenceIndex].steps[m_turretStepIndex];
    // A filled group takes the place of the single gun. A step with neither fires nothing but
    // still uses up its beat of the fire rate.
    if (step.group.empty())
    {
        if (!step.gunId.IsEmpty())
            KyControlEnemyMessage::Shoot(m_owner, m_owner, MothershipTurretLocal::kTurretAngle, step.gunId.CStr(), false);
        return;
    }
    for (const KyStringFixed<64>& gun : step.group)
        if (!gun.IsEmpty())
            KyControlEnemyMessage::Shoot(m_owner, m_owner, MothershipTurretLocal::kTurretAngle, gun.CStr(), false);
}
