/*
 * Turns the AI's yes-or-no scan verdicts into a progress value between 0 and 1 and reports when it
 * is full. SendScanState merely stores the verdict; the progress moves in UpdateScan, at the next
 * unpaused post-tick. A full scan sends NotifyFullScanReached to the probe's own entity, where the
 * AI turns the probe homeward. The message handler also puts a hat on the probe and switches off
 * its hazard when the armour breaks.
 */
#include "game/actors/bosses/KyMothershipProbeStateMachineComponent.h"

#include <algorithm>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "game/actors/KyEquipmentDisplayData.h"
#include "game/actors/robots/KyFlyBotStates_local.h"

KY_DEFINE_TYPE_RECORD(KyMothershipProbeStateMachineComponent, KyFlyBotStateMachineComponent::GetStaticType())

namespace ProbeBodyLocal
{
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t SendScanState = KyHash::Compute("SendScanState");
constexpr uint32_t IsCurrentlyScanningTarget = KyHash::Compute("IsCurrentlyScanningTarget");
constexpr uint32_t NotifyFullScanReached = KyHash::Compute("NotifyFullScanReached");
constexpr uint32_t ArmorOnBreak = KyHash::Compute("Armor.OnBreak");
constexpr uint32_t EnableHazardComponent = KyHash::Compute("enableHazardComponent");
constexpr uint32_t ApplyStatModifier = KyHash::Compute("ApplyStatModifier");
constexpr uint32_t SetEquipmentDisplayInfo = KyHash::Compute("SetEquipmentDisplayInfo");
constexpr uint32_t HeadFrameStat = KyHash::Compute("headframe");
}  // namespace ProbeBodyLocal

KyMothershipProbeStateMachineComponent::KyMothershipProbeStateMachineComponent() = default;

KyMothershipProbeStateMachineComponent::~KyMothershipProbeStateMachineComponent() = default;

KyComponentBase* KyMothershipProbeStateMachineComponent::Create()
{
    return CreateBody<KyMothershipProbeStateMachineComponent>();
}

KyComponentBase* KyMothershipProbeStateMachineComponent::Clone(const KyComponentBase* source)
{
    return CloneBody<KyMothershipProbeStateMachineComponent>(source);
}

void KyMothershipProbeStateMachineComponent::CopySettings(const KyMothershipProbeStateMachineComponent& from)
{
    KyFlyBotStateMachineComponent::CopySettings(from);
}

void KyMothershipProbeStateMachineComponent::BuildStates()
{
    AddFlightStates();
    // The flight states must have been added first, because the state is entered by its name.
    m_states->ChangeState("spawn", 0.0f, true);
}

void KyMothershipProbeStateMachineComponent::PostInitialize()
{
    KyFlyBotStateMachineComponent::PostInitialize();
    m_scanProgress = 0.0f;
    m_scanning = false;
    m_fullScanReached = false;
    m_scanningReported = false;
    float perSecond = 100.0f;
    KyTunableUtils::GetScalar(m_owner, KyHash::Compute("scan.percentagepersecond"), 100.0f, perSecond);
    // The tunable is in percent and the rate in fractions: 100 fills the scan in one second, 25
    // gives 0.25 and takes four seconds.
    m_scanRate = perSecond / 100.0f;
    // Set back to the default so that the scan speed just read cannot carry over into the decay
    // rate.
    perSecond = 100.0f;
    KyTunableUtils::GetScalar(m_owner, KyHash::Compute("scan.decaypercentagepersecond"), 100.0f, perSecond);
    m_scanDecayRate = perSecond / 100.0f;
}

float KyMothershipProbeStateMachineComponent::StepScan(float progress, bool scanning, float dt, float rate,
                                                       float decay, bool& full)
{
    full = false;
    if (scanning)
    {
        progress += dt * rate;
        full = progress >= 1.0f;
    }
    else
        progress -= dt * decay;
    return std::clamp(progress, 0.0f, 1.0f);
}

void KyMothershipProbeStateMachineComponent::UpdateScan(float dt)
{
    if (!m_fullScanReached)
    {
        bool full = false;
        m_scanProgress = StepScan(m_scanProgress, m_scanning, dt, m_scanRate, m_scanDecayRate, full);
        if (full)
        {
            // The flag goes up before the message is sent, so a handler that looks at this body
            // already sees the scan as finished, and later post-ticks skip the whole step.
            m_fullScanReached = true;
            KyLog(kLogStatus, g_logChannelDefault, "KyMothershipProbeStateMachineComponent::UpdateScan",
                  "[ Probe ] full scan of its target reached");
            KyEntityMessage reached(ProbeBodyLocal::NotifyFullScanReached);
            SendMsgToEntity(reached);
        }
    }
    // Copied after the step, so the AI's question is answered with the verdict this post-tick
    // worked with and not with one that arrives later.
    m_scanningReported = m_scanning;
}

int32_t KyMothershipProbeStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    using namespace ProbeBodyLocal;
    const uint32_t id = message.GetId();
    if (id == PostTick)
    {
        // The base class handles the tick first; the pause flag is then read from the message's
        // result.
        const int32_t result = KyFlyBotStateMachineComponent::HandleMessage(message);
        const bool paused = message.GetResult<bool>();
        if (m_owner.IsValid() && !paused)
            UpdateScan(message.GetArgument<float>());
        else if (m_owner.IsValid())
            m_scanningReported = m_scanning;
        return result;
    }
    if (id == SendScanState)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // Nothing is filled here. Several verdicts between two post-ticks would simply replace one
        // another.
        m_scanning = message.GetArgument<bool>();
        return kMsgResultHandled;
    }
    if (id == IsCurrentlyScanningTarget)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // The reply itself is the answer: handled means yes and 0 means no, which is what
        // UpdateScanState in the AI compares against.
        return m_scanningReported ? kMsgResultHandled : 0;
    }
    // A hat shows on the probe's own hat clip.
    if (id == ApplyStatModifier)
    {
        const KyStatModifier* modifier = message.GetPointerArgument<KyStatModifier>();
        // Modifiers for other stats fall through to the base class at the end.
        if (modifier != nullptr && modifier->stat == HeadFrameStat)
        {
            // The message carries a pointer to this local, so it is valid only while the send is
            // running.
            KyEquipmentDisplayData display;
            display.attachmentName = "probeclip";
            display.frame = uint8_t(modifier->GetInt());
            KyEntityMessage show(SetEquipmentDisplayInfo);
            show.SetArgument<const KyEquipmentDisplayData*>(&display);
            SendMsgToEntity(show);
            return kMsgResultHandled;
        }
    }
    if (id == ArmorOnBreak)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_armourBroken = true;
        KyEntityMessage hazard(EnableHazardComponent);
        // The false argument switches the hazard off, so a probe with broken armour no longer has
        // it enabled.
        hazard.SetArgument(false);
        SendMsgToEntity(hazard);
        return kMsgResultHandled;
    }
    return KyFlyBotStateMachineComponent::HandleMessage(message);
}

// The fly bot's list and the probe's own.
KY_DEFINE_HANDLED_MESSAGES_WITH(KyMothershipProbeStateMachineComponent, (KyFlyBotStateMachineComponent::HandledMessages()),
                                ProbeBodyLocal::PostTick, ProbeBodyLocal::SendScanState,
                                ProbeBodyLocal::IsCurrentlyScanningTarget, ProbeBodyLocal::ApplyStatModifier,
                                ProbeBodyLocal::ArmorOnBreak)
