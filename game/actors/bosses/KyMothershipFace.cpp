// The mothership's pilot: the face screen's expressions, the grandma head
// under its dome, and the sounds the boss's tunables name.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <tinyxml2.h>

#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/bosses/KyMothershipStates_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/online/KySoundMessage.h"

namespace MothershipFaceLocal
{
// Drives the boss's drawing and sounds from messages and a timed update. HandleFaceMessage turns
// fist, emitter and dome messages into expression events, emitter states and a recorded dome
// state. An expression event picks a face label and a hold time; UpdateFace counts that time down,
// then plays the next queued event or a default one. The emitters share one state, which
// UpdateEmitters moves on when a nested "guy" clip ends. m_faceFrame and m_expressionFrame
// remember what the face shows, so that the grandma head can change its look and have them put
// back.
constexpr uint32_t FistHasBeenHurt = KyHash::Compute("FistHasBeenHurt");
constexpr uint32_t LeftFistAttackStart = KyHash::Compute("LeftFistAttackStart");
constexpr uint32_t RightFistAttackStart = KyHash::Compute("RightFistAttackStart");
constexpr uint32_t FistHasBeenRetreated = KyHash::Compute("FistHasBeenRetreated");
constexpr uint32_t DomeRemoved = KyHash::Compute("DomeRemovedExposingRedBubble");
constexpr uint32_t BubbleDestroyed = KyHash::Compute("RedBubbleDestroyedLeftWithNothing");
constexpr uint32_t SlamGroundContact = KyHash::Compute("OrbitalSlamMadeGroundContact");
constexpr uint32_t EnableSheen = KyHash::Compute("EnableSheen");
constexpr uint32_t EnableVulnerableGlow = KyHash::Compute("EnableVulnerableGlow");
constexpr uint32_t SetEmitterStateMsg = KyHash::Compute("SetEmitterState");

// The hull's beam emitters, in the order they are scanned.
constexpr const char* kEmitters[] = {"emitter_l1", "emitter_l2", "emitter_r1", "emitter_r2"};

// The emitter label an emitter state selects; nullptr for none.
const char* EmitterLabel(int32_t state)
{
    // A state outside these four gives nullptr, on which ApplyEmitterState leaves the emitters on
    // the frame they hold.
    switch (state)
    {
    case KyBossMothershipMainStateMachineComponent::kEmitterIdle:
        return "idle";
    case KyBossMothershipMainStateMachineComponent::kEmitterExtend:
        return "extend";
    case KyBossMothershipMainStateMachineComponent::kEmitterWhite:
        return "white";
    case KyBossMothershipMainStateMachineComponent::kEmitterRetract:
        return "retract";
    default:
        return nullptr;
    }
}

// A nested clip of the boss's drawing; an empty reference when it has none.
KyMovieClipRef FindClip(const KyEntityHandle& owner, const char* name)
{
    // The clip is looked up afresh at each call and may be missing, so callers test IsValid before
    // using it.
    KyMovieClipObject* clip = KyGameEntityUtils::GetEntityMovieClipObject(owner);
    return clip != nullptr ? clip->FindDescendantByName(name) : KyMovieClipRef();
}

bool IsLabel(const KyMovieClipRef& clip, const char* label)
{
    KyStringFixed<64> current;
    return clip.GetCurrentFrameLabel(current) && std::strcmp(current.CStr(), label) == 0;
}
}  // namespace MothershipFaceLocal

// A null element keeps the events already in `out`; a present one replaces them all, even when it
// holds no event children. An event without anims is still stored, but TriggerExpressionEvent
// ignores it.
void KyBossMothershipMainStateMachineComponent::ReadExpressionEvents(const tinyxml2::XMLElement* element,
                                                                    std::vector<tExpressionEvent>& out)
{
    if (element == nullptr)
        return;
    out.clear();
    for (const tinyxml2::XMLElement* e = element->FirstChildElement("event"); e != nullptr;
         e = e->NextSiblingElement("event"))
    {
        tExpressionEvent event;
        KyStringFixed<64> id;
        KyStateMachineUtils::ReadXmlName(e, "id", id);
        event.id = KyHash(id.CStr());
        KyStateMachineUtils::ReadXmlFloat(e, "time", event.time);
        KyStateMachineUtils::ReadXmlBool(e, "queueevent", event.queueEvent);
        // Each anim child with text is one entry in the draw, so a label listed twice has two
        // entries.
        for (const tinyxml2::XMLElement* a = e->FirstChildElement("anim"); a != nullptr; a = a->NextSiblingElement("anim"))
            if (a->GetText() != nullptr && a->GetText()[0] != '\0')
                event.anims.emplace_back(a->GetText());
        out.push_back(event);
    }
}

// Takes the first event with this id, so a later duplicate in the list is not reached. An unknown
// id or an event without anims leaves face, timer and queue untouched. An event not marked for
// queueing cuts into the running expression and sets the timer to its own time, while events
// already queued go on waiting.
void KyBossMothershipMainStateMachineComponent::TriggerExpressionEvent(KyHash id)
{
    const tExpressionEvent* event = nullptr;
    for (const tExpressionEvent& e : m_settings.expressionEvents)
        if (e.id == id)
        {
            event = &e;
            break;
        }
    if (event == nullptr || event->anims.empty())
        return;
    size_t index = 0;
    if (event->anims.size() > 1)
        index = size_t(KyRandNumManager::GetInstance()->RandIndex(int32_t(event->anims.size())));
    // Just the id is queued, so the anim chosen above is dropped and a new one is drawn when
    // UpdateFace plays the event. With the timer at or below 0, even a queueing event plays at
    // once.
    if (event->queueEvent && m_expressionTimer > 0.0f)
    {
        m_queuedExpressionEvents.push_back(id);
        return;
    }
    m_expressionTimer = event->time;
    SetFaceLabel(event->anims[index].CStr());
}

void KyBossMothershipMainStateMachineComponent::SetFaceLabel(const char* label)
{
    KyMovieClipRef face = MothershipFaceLocal::FindClip(m_owner, "face");
    if (!face.IsValid())
        return;
    // The face holds the expression's frame (the clip format has no stop
    // action, so playing on would run into the next expression).
    const uint16_t frame = face.GetFrameNumberFromLabel(label);
    // Frames count from 1, so 0 means the label was not found; the face and m_faceFrame then keep
    // the earlier expression.
    if (frame == 0)
        return;
    m_faceFrame = frame;
    face.GotoFrame(m_faceFrame, false);
}

void KyBossMothershipMainStateMachineComponent::SetExpressionFrame(uint16_t frame)
{
    KyMovieClipRef expression = MothershipFaceLocal::FindClip(m_owner, "expression");
    if (!expression.IsValid())
        return;
    const uint16_t total = expression.GetTotalFrames();
    // 0 is taken as the first frame and a number past the end is held at the last, so 12 in a
    // 10-frame clip shows frame 10.
    expression.GotoFrame(frame == 0 ? 1 : std::min(frame, total), false);
}

void KyBossMothershipMainStateMachineComponent::UpdateFace(float dt)
{
    KyMovieClipRef face = MothershipFaceLocal::FindClip(m_owner, "face");
    // While the face is missing or on "empty", the timer, the queue and the expression frame all
    // stand still.
    if (!face.IsValid() || MothershipFaceLocal::IsLabel(face, "empty"))
        return;
    if (m_expressionTimer > 0.0f)
    {
        m_expressionTimer -= dt;
        // The timer is at or below 0 here, so the event triggered next passes the queue test and
        // plays instead of being queued again. A default event with a time above 0 leads back to
        // this branch and has its anim redrawn; one with time 0 holds the face until another event
        // sets the timer.
        if (m_expressionTimer <= 0.0f)
        {
            if (m_queuedExpressionEvents.empty())
            {
                // The size is made signed before 1 is taken off, so an empty list gives -1 and not
                // a huge number. With three phases, index 2 counts as the last one, 0 and 1 do
                // not.
                const bool lastPhase = m_desperationPhaseIndex >= int32_t(m_desperationPhases.size()) - 1;
                TriggerExpressionEvent(KyHash(lastPhase ? "finalphasedefault" : "desperationidle"));
            }
            else
            {
                const KyHash next = m_queuedExpressionEvents.front();
                m_queuedExpressionEvents.erase(m_queuedExpressionEvents.begin());
                TriggerExpressionEvent(next);
            }
        }
    }
    KyMovieClipRef expression = MothershipFaceLocal::FindClip(m_owner, "expression");
    // Without the clip the total is 1, which sends the frame counter back to 1 at its next step.
    const uint16_t total = expression.IsValid() ? expression.GetTotalFrames() : 1;
    m_expressionFrameTime += dt;
    // A long tick steps several frames and the rest carries over: 2.5 frame times move the frame
    // on by 2 and leave half a frame time. After the last frame it starts again at 1.
    while (m_expressionFrameTime >= kExpressionFrameTime)
    {
        m_expressionFrameTime -= kExpressionFrameTime;
        m_expressionFrame = m_expressionFrame >= total ? 1 : uint16_t(m_expressionFrame + 1);
    }
    SetExpressionFrame(m_expressionFrame);
}

void KyBossMothershipMainStateMachineComponent::SetEmitterState(int32_t state)
{
    if (!m_owner.IsValid())
        return;
    // Stored even when the drawing lacks the emitter clips, since UpdateEmitters applies the
    // stored state again later.
    m_emitterState = state;
    ApplyEmitterState();
}

void KyBossMothershipMainStateMachineComponent::ApplyEmitterState()
{
    const char* label = MothershipFaceLocal::EmitterLabel(m_emitterState);
    if (label == nullptr || m_owner.Get() == nullptr)
        return;
    // The emitter holds the state's frame (a jump to the frame it stands on
    // keeps it, so its "guy" plays on undisturbed).
    for (const char* name : MothershipFaceLocal::kEmitters)
    {
        KyMovieClipRef emitter = MothershipFaceLocal::FindClip(m_owner, name);
        if (emitter.IsValid())
            emitter.GotoLabel(label, false);
    }
}

// The four emitters change state together. The first one whose "guy" has finished moves them all
// on, from extend to white or from retract to idle, and the loop ends there because the other
// emitters have just been sent to the new label.
void KyBossMothershipMainStateMachineComponent::UpdateEmitters()
{
    if (m_owner.Get() == nullptr)
        return;
    for (const char* name : MothershipFaceLocal::kEmitters)
    {
        KyMovieClipRef emitter = MothershipFaceLocal::FindClip(m_owner, name);
        KyMovieClipRef guy = emitter.IsValid() ? emitter.GetChild("guy") : KyMovieClipRef();
        // A guy counts as finished only while it still plays on its last frame, so one that was
        // stopped there is not handled a second time.
        if (!guy.IsValid() || !guy.IsPlaying() || guy.GetCurrentFrame() != guy.GetTotalFrames())
            continue;
        KyStringFixed<64> label;
        emitter.GetCurrentFrameLabel(label);
        // Under "white" the guy is left playing past its last frame; under another label it is
        // held there.
        if (std::strcmp(label.CStr(), "white") != 0)
            guy.Stop();
        if (std::strcmp(label.CStr(), "retract") == 0)
        {
            SetEmitterState(kEmitterIdle);
            return;
        }
        if (std::strcmp(label.CStr(), "extend") == 0)
        {
            SetEmitterState(kEmitterWhite);
            return;
        }
    }
    // No emitter caused a change, so the current label is applied once more, which also brings
    // back one that stands on a different label.
    ApplyEmitterState();
}

void KyBossMothershipMainStateMachineComponent::SetGrandmaHeadLabel(const char* label)
{
    KyMovieClipRef head = MothershipFaceLocal::FindClip(m_owner, "grandma_head");
    if (!head.IsValid())
        return;
    // Read before the jump, because afterwards the head already stands on the new label. It lets
    // the face be blanked on the change to "nothing" but not at a repeat of it.
    const bool wasGone = MothershipFaceLocal::IsLabel(head, "nothing");
    head.GotoLabel(label, false);
    if (std::strcmp(label, "nothing") == 0 && !wasGone)
    {
        SetFaceLabel("empty");
        return;
    }
    if (std::strcmp(label, "nothing") == 0)
        return;
    // The head shows a look other than "nothing", so face and expression go back to their
    // remembered frames; the timer and the queue are not touched.
    KyMovieClipRef face = MothershipFaceLocal::FindClip(m_owner, "face");
    if (face.IsValid())
        face.GotoFrame(m_faceFrame, false);
    SetExpressionFrame(m_expressionFrame);
}

void KyBossMothershipMainStateMachineComponent::ShowGrandmaHead()
{
    // Indexed by m_domeState, so the order of the looks has to match the kDome values. A value
    // past the end leaves the head as it is.
    static const char* const kLooks[] = {"dome", "bubble", "nothing"};
    if (m_domeState < std::size(kLooks))
        SetGrandmaHeadLabel(kLooks[m_domeState]);
}

// `handled` tells whether the id is one of this handler's, separately from the returned result, so
// a caller can offer other ids elsewhere. An id added to the switch belongs in FaceMessages too.
int32_t KyBossMothershipMainStateMachineComponent::HandleFaceMessage(KyEntityMessage& message, bool& handled)
{
    using namespace MothershipFaceLocal;
    handled = true;
    switch (message.GetId())
    {
    // A true argument selects the destroyed expression, false the hurt one. Unlike the other
    // cases, this one does not set the message's handled flag.
    case FistHasBeenHurt:
        TriggerExpressionEvent(KyHash(message.GetArgument<bool>() ? "fistdestroyed" : "fisthurt"));
        return kMsgResultHandled;
    case LeftFistAttackStart:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        TriggerExpressionEvent(KyHash("triggerfistleft"));
        return kMsgResultHandled;
    case RightFistAttackStart:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        TriggerExpressionEvent(KyHash("triggerfistright"));
        return kMsgResultHandled;
    case FistHasBeenRetreated:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        TriggerExpressionEvent(KyHash("fistretreat"));
        return kMsgResultHandled;
    case EnableSheen:
    case EnableVulnerableGlow:
    {
        // The hull's sheen and the red outline of a vulnerable hull.
        message.SetFlag(KyEntityMessage::kFlagHandled);
        KyMovieClipRef clip = FindClip(m_owner, message.GetId() == EnableSheen ? "hull_sheen" : "redoutline");
        if (clip.IsValid())
            clip.SetVisible(message.GetArgument<bool>());
        return kMsgResultHandled;
    }
    case SetEmitterStateMsg:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        SetEmitterState(message.GetArgument<int32_t>());
        return kMsgResultHandled;
    // Just the dome's stage is recorded here; the head changes its look when ShowGrandmaHead reads
    // it.
    case DomeRemoved:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_domeState = kDomeBubble;
        return kMsgResultHandled;
    case BubbleDestroyed:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_domeState = kDomeNothing;
        return kMsgResultHandled;
    default:
        handled = false;
        return kMsgResultNotHandled;
    }
}

KyHandledMessageIds KyBossMothershipMainStateMachineComponent::FaceMessages()
{
    using namespace MothershipFaceLocal;
    // Static, because the returned record points into this array after the method has ended. It
    // holds the same ids as the cases in HandleFaceMessage.
    static constexpr uint32_t kIds[] = {FistHasBeenHurt, LeftFistAttackStart, RightFistAttackStart,
                                        FistHasBeenRetreated, EnableSheen, EnableVulnerableGlow, SetEmitterStateMsg,
                                        DomeRemoved, BubbleDestroyed};
    return KyHandledMessageIds{nullptr, kIds, uint32_t(sizeof(kIds) / sizeof(kIds[0]))};
}

// An empty name plays nothing and leaves `*handle` as it was. Pass nullptr for a sound that need
// not be stopped later.
void KyBossMothershipMainStateMachineComponent::PlayTunableSound(const char* tunable, KySoundPlayHandle* handle)
{
    KyStringFixed<64> sound;
    KyTunableUtils::GetString(m_owner, KyHash::Compute(tunable), sound, sound);
    if (sound.CStr()[0] == '\0')
        return;
    KySoundPlayHandle played;
    KySoundMessage::RequestPlaySound(played, m_owner, m_owner, sound.CStr(), true, false, true);
    if (handle != nullptr)
        *handle = played;
}

void KyBossMothershipMainStateMachineComponent::PlayAngryIntroSound() { PlayTunableSound("audio.angryintro", nullptr); }

void KyBossMothershipMainStateMachineComponent::PlayDownwardSlamSound()
{
    PlayTunableSound("audio.downwardslam", &m_downwardSlamSound);
}

void KyBossMothershipMainStateMachineComponent::StopDownwardSlamSound()
{
    if (m_downwardSlamSound.IsEmpty())
        return;
    KySoundMessage::RequestStopSound(m_owner, m_owner, m_downwardSlamSound);
    // With the handle cleared, a second stop does nothing until PlayDownwardSlamSound stores a new
    // one.
    m_downwardSlamSound = KySoundPlayHandle();
}

void KyBossMothershipMainStateMachineComponent::PlayOrbitalSlamImpactSound()
{
    PlayTunableSound("audio.orbitalslamimpact", nullptr);
}

void KyBossMothershipMainStateMachineComponent::PlayFirstPreSlamSound() { PlayTunableSound("audio.firstpreslam", nullptr); }

void KyBossMothershipMainStateMachineComponent::SendOrbitalSlamMadeGroundContact()
{
    KyEntityMessage contact(MothershipFaceLocal::SlamGroundContact);
    SendMsgToEntity(contact);
}

void KyBossMothershipMainStateMachineComponent::FireSlamShot()
{
    KyControlEnemyMessage::Shoot(m_owner, m_owner, 0.0f, kSlamGun, false);
}

bool KyBossMothershipMainStateMachineComponent::FindFloor(float x, float& y)
{
    const float floor = KyGameCollisionUtil::CastVerticalRayFromTop(x);
    // Besides infinity and NaN, finite values from 3.0e38 up mean no floor; FLT_MAX, about 3.4e38,
    // is one of them. y then keeps its old value.
    if (!std::isfinite(floor) || floor >= 3.0e38f)
        return false;
    y = floor;
    return true;
}
