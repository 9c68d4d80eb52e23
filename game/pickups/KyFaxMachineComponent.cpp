/*
 * Runs a machine that draws papers out of the backpacks of players standing in its trigger, then
 * takes off once it has received the full count. Trigger messages maintain the list of players
 * inside, and the PostTick message drives everything timed: absorbing papers, moving them, the
 * compass marker, the take-off clip and the final removal. A paper is tossed in an arc to the
 * machine's mouth, slides through to the exit and is then counted. The machine's state moves from
 * kReceiving to kTakingOff to kGone, though a SubmitAllIntelToMothership message jumps straight to
 * the end. Snapshots carry the state and the absorbed fraction, so a receiving copy can start its
 * own take-off.
 */
#include "game/pickups/KyFaxMachineComponent.h"

#include <tinyxml2.h>

#include <algorithm>
#include <new>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/anim/KyMovieClipUtils.h"
#include "game/actors/KyCharacterCombat_local.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KySoundMessage.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyLevelQueries.h"
#include "game/level/KyLevelCompass_local.h"
#include "game/camera/KyCameraUtils.h"
#include "game/objective/KyObjectiveQueries.h"
#include "game/level/KyPickupUtils.h"

namespace
{
// These hashes must stay compile-time constants because HandleMessage uses several of them as case
// labels.
constexpr uint32_t kFaxMsgTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kFaxMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kFaxMsgSubmitAll = KyHash::Compute("SubmitAllIntelToMothership");
constexpr uint32_t kFaxMsgPosition = KyHash::Compute("GetFaxMachinePosition");
constexpr uint32_t kFaxMsgMaxFrames = KyHash::Compute("GetMaxIntelBackpackPaperFrames");
constexpr uint32_t kFaxMsgBackpackFrame = KyHash::Compute("SetBackpackIntelFrameNumber");
constexpr uint32_t kFaxMsgLaunchPod = KyHash::Compute("PlayerLaunchPodModeActive");
constexpr uint32_t kFaxMsgPaperLeft = KyHash::Compute("IntelPaperLeftPlayerBody");
constexpr uint32_t kFaxMsgPaperReceived = KyHash::Compute("IntelPaperReceivedByFaxMachine");
constexpr uint32_t kFaxMsgLull = KyHash::Compute("Ai.EngageLull");
constexpr uint32_t kFaxMsgSubmittedToFax = KyHash::Compute("AllIntelSubmittedToFaxMachine");
constexpr uint32_t kFaxMsgSubmittedToMothership = KyHash::Compute("AllIntelSubmittedToMothership");
// PostInitialize subscribes to this list and RemoveEntity unsubscribes from the same one, so an id
// added here is covered at both ends. It still needs its own case in HandleMessage.
constexpr uint32_t kFaxSubscriptions[] = {kFaxMsgPostTick, kFaxMsgSubmitAll, kFaxMsgPosition};
constexpr const char* kFaxPaperClip = "duvev.faxpaper";
constexpr const char* kFaxTakeoffClip = "duvev.faxmachine.takeoff";
constexpr int32_t kFaxRetreatReason = 1;

void FaxBroadcast(uint32_t id)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(id);
        entities->SendMsgToSubscribers(message);
    }
}

// The result slot serves as a second input here: the argument carries true and the result carries
// the reason number.
void FaxEngageLull()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage lull(kFaxMsgLull);
        lull.SetArgument(true);
        lull.SetResult(kFaxRetreatReason);
        entities->SendMsgToSubscribers(lull);
    }
}

// A null or empty name is a quiet no-op, so a sound left out of the XML needs no check at the call
// sites. The play handle is dropped, which means a sound started here cannot be stopped through it
// later.
void FaxPlaySound(const KyEntityHandle& on, const char* name, bool tracked)
{
    if (name == nullptr || name[0] == '\0')
        return;
    KySoundPlayHandle ignored;
    KySoundMessage::RequestPlaySound(ignored, on, on, name, true, false, tracked);
}

// An absent child element leaves the output untouched, so the value already in the field acts as
// the default. FaxReadFloat follows the same rule.
void FaxReadText(const tinyxml2::XMLElement* element, const char* name, KyStringFixed<64>& out)
{
    if (const tinyxml2::XMLElement* child = element->FirstChildElement(name))
        KySerialize::FromXML(child, out);
}

void FaxReadFloat(const tinyxml2::XMLElement* element, const char* name, float& out)
{
    if (const tinyxml2::XMLElement* child = element->FirstChildElement(name))
        KySerialize::FromXML(child, out);
}

Math::KyVector3 FaxMachinePosition(const KyEntityHandle& machine)
{
    KyEntity* entity = machine.IsValid() ? machine.Get() : nullptr;
    return entity != nullptr ? entity->GetWorldPosition() : Math::KyVector3();
}

// The clip of an entity's graphic component of that name (the first one
// without a name).
KyMovieClipObject* FaxGraphicClip(KyEntity* entity, const char* name)
{
    // A named lookup that finds nothing falls back to the unnamed one, so asking for "main" still
    // yields a clip on an entity whose graphic component has another name.
    KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>(name) : nullptr;
    if (graphic == nullptr && entity != nullptr && name != nullptr)
        graphic = entity->GetComponent<KyGraphicComponent>();
    return graphic != nullptr ? graphic->GetClip() : nullptr;
}

// Where a paper leaves a player: "guy" > "backpack" (or "guy" >
// "alienspintexture" > "backpack") > "papers" > "pageposition" of the
// player's first graphic clip; false when the path is missing.
bool FaxBackpackPage(KyEntity* player, Math::KyVector3& out)
{
    KyMovieClipObject* clip = FaxGraphicClip(player, nullptr);
    if (clip == nullptr)
        return false;
    // The GetChild calls are chained without checks in between; only the ends of the two paths are
    // tested with IsValid.
    KyMovieClipRef guy = clip->GetChildByName("guy");
    KyMovieClipRef backpack = guy.GetChild("backpack");
    if (!backpack.IsValid())
        backpack = guy.GetChild("alienspintexture").GetChild("backpack");
    KyMovieClipRef page = backpack.GetChild("papers").GetChild("pageposition");
    if (!page.IsValid())
        return false;
    // The page clip's own origin is passed in as a local point, and LocalToWorld overwrites it
    // with the world position.
    out = Math::KyVector3(0.0f, 0.0f, 0.0f);
    page.LocalToWorld(out, false);
    return true;
}
}  // namespace

// --- papers -------------------------------------------------------------------------

void KyFaxMachineComponent::faxPaper::SetState(int32_t state)
{
    KyMovieClipObject* clip = m_clip.Get();
    if (state == 0)
    {
        if (clip != nullptr)
            clip->SetVisible(true);
        m_tossElapsed = 0.0f;
    }
    else if (state == 1)
    {
        if (clip != nullptr && m_faxMachine.IsValid())
        {
            // Only the start point is used: the clip is put exactly on the mouth so that the slide
            // begins there, whatever the last toss step left.
            Math::KyVector3 start, end;
            GetPaperStartAndEndPoints(start, end);
            PlaceClip(Math::KyVector3(start.x, start.y, 0.0f));
            clip->SetVisible(true);
        }
        m_passProgress = 0.0f;
        FaxPlaySound(m_faxMachine, m_sound.CStr(), false);
    }
    m_state = state;
}

void KyFaxMachineComponent::faxPaper::UpdateToss(float dt)
{
    KyMovieClipObject* clip = m_clip.Get();
    // With nothing to animate the toss is skipped. The paper still goes through state 1, so it is
    // counted as received and the machine can still fill up.
    if (clip == nullptr)
    {
        SetState(1);
        return;
    }
    // The names are from the toss's point of view: its end is the machine's paper_start, and the
    // exit is fetched only because both points come together. The points are read again on each
    // step, so the toss follows a machine that moves.
    Math::KyVector3 end, exit;
    GetPaperStartAndEndPoints(end, exit);
    // A zero or negative duration becomes one second, which also keeps the divisions below valid.
    const float duration = m_tossDuration > 0.0f ? m_tossDuration : 1.0f;
    const float before = std::clamp(m_tossElapsed / duration, 0.0f, 1.0f);
    m_tossElapsed += dt;
    const float t = std::clamp(m_tossElapsed / duration, 0.0f, 1.0f);
    // Comparing the progress before and after the step makes the handover happen once, even if a
    // long tick jumps from 0.2 to 1.0. It has to come before PlaceClip, which picks world or local
    // coordinates by the clip's current parent.
    if (before < 0.5f && t >= 0.5f)
    {
        // Past the top of its arc the paper falls into the machine: from here
        // on it draws with the machine rather than in the world's layer.
        if (KyLayerManager* layers = KyGameServices::Get().m_layerManager)
            KyLevelUtils::RemoveFromLayer(layers, kPaperLayer, clip);
        if (KyEntity* machine = m_faxMachine.IsValid() ? m_faxMachine.Get() : nullptr)
            machine->AddChild(clip, 0);
    }
    // A parabola that is 0 at both ends and 1 in the middle: t = 0.25 gives 1 - 0.25 = 0.75 and t
    // = 0.5 gives 1. It is subtracted from y because smaller y is higher up, so m_tossHeight is
    // the rise above the straight line at mid-flight.
    const float arc = 1.0f - (2.0f * t - 1.0f) * (2.0f * t - 1.0f);
    PlaceClip(Math::KyVector3(m_origin.x + (end.x - m_origin.x) * t,
                              m_origin.y + (end.y - m_origin.y) * t - m_tossHeight * arc, 0.0f));
    if (t >= 1.0f)
        SetState(1);
}

void KyFaxMachineComponent::faxPaper::GetPaperStartAndEndPoints(Math::KyVector3& start, Math::KyVector3& end) const
{
    // A machine without its path clips takes papers in at its position
    // rather than at the world's origin.
    start = end = FaxMachinePosition(m_faxMachine);
    KyEntity* machine = m_faxMachine.IsValid() ? m_faxMachine.Get() : nullptr;
    KyMovieClipObject* clip = FaxGraphicClip(machine, "main");
    const KyMovieClipObject* paper = m_clip.Get();
    // A paper flipped to face left has a negative x scale; both points are then moved 0.5 to the
    // right in world units.
    const float mirrored = paper != nullptr && paper->GetScale().x < 0.0f ? 0.5f : 0.0f;
    const struct
    {
        const char* name;
        Math::KyVector3* out;
        const char* missing;
    } points[] = {{"paper_start", &start, "trying to get start paper pos but failed"},
                  {"paper_end", &end, "trying to get end paper pos but failed"}};
    for (const auto& point : points)
    {
        KyMovieClipRef child = clip != nullptr ? clip->GetChildByName(point.name) : KyMovieClipRef();
        // A missing point is logged and skipped, leaving the machine position set above in that
        // output. The two points fail independently, so one may come from the artwork and the
        // other from the fallback.
        if (!child.IsValid())
        {
            KyLog(kLogWarning, g_logChannelDefault, "KyFaxMachineComponent::faxPaper::GetPaperStartAndEndPoints",
                  "%s", point.missing);
            continue;
        }
        Math::KyVector3 at(0.0f, 0.0f, 0.0f);
        child.LocalToWorld(at, false);
        *point.out = Math::KyVector3(at.x + mirrored, at.y, at.z);
    }
}

// Sets the toss's starting point as well as moving the clip. The per-tick steps use PlaceClip
// instead, since changing m_origin in mid-flight would bend the path.
void KyFaxMachineComponent::faxPaper::SetPosition(const Math::KyVector3& at)
{
    m_origin = at;
    PlaceClip(at);
}

void KyFaxMachineComponent::faxPaper::PlaceClip(const Math::KyVector3& world)
{
    KyMovieClipObject* clip = m_clip.Get();
    if (clip == nullptr)
        return;
    KyEntity* machine = m_faxMachine.IsValid() ? m_faxMachine.Get() : nullptr;
    // In the world's layer the clip takes world coordinates directly. Once it is the machine's
    // child they must be converted: with the machine at x = 10 and scale 2, world x = 14 becomes
    // (14 - 10) / 2 = 2. Rotation is not taken into account, and a zero scale gives 0 rather than
    // a division by zero.
    if (machine == nullptr || clip->GetParent() != machine)
    {
        clip->SetPositionXYZ(world);
        return;
    }
    const Math::KyVector3 origin = machine->GetWorldPosition();
    const Math::KyVector3 scale = machine->GetWorldScale();
    const float x = scale.x != 0.0f ? (world.x - origin.x) / scale.x : 0.0f;
    const float y = scale.y != 0.0f ? (world.y - origin.y) / scale.y : 0.0f;
    clip->SetPositionXYZ(Math::KyVector3(x, y, world.z));
}

// --- machine ------------------------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyFaxMachineComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyFaxMachineComponent::Create() { return new (std::nothrow) KyFaxMachineComponent(); }

// Copies only the settings that ReadXml can fill. Papers, players inside, progress and timers are
// not carried over, so a clone made from a machine in use does not inherit its run.
KyComponentBase* KyFaxMachineComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyFaxMachineComponent*>(created);
    const auto* from = static_cast<const KyFaxMachineComponent*>(source);
    copy->m_submitFaxSound = from->m_submitFaxSound;
    copy->m_faxLeavingPlayerSound = from->m_faxLeavingPlayerSound;
    copy->m_launchSound = from->m_launchSound;
    copy->m_intelActivatedSound = from->m_intelActivatedSound;
    copy->m_intelAbsorptionRate = from->m_intelAbsorptionRate;
    copy->m_tossPaperTime = from->m_tossPaperTime;
    copy->m_passThroughTime = from->m_passThroughTime;
    copy->m_tossMaxRelativeHeight = from->m_tossMaxRelativeHeight;
    return copy;
}

KyFaxMachineComponent::~KyFaxMachineComponent()
{
    for (faxPaper& paper : m_papers)
        paper.m_clip.Release();
    m_takeoffClip.Release();
}

// Reports success even without an element or with children missing, so every setting is optional.
bool KyFaxMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    FaxReadText(element, "submitfaxsound", m_submitFaxSound);
    FaxReadText(element, "faxleavingplayersound", m_faxLeavingPlayerSound);
    FaxReadText(element, "launchsound", m_launchSound);
    FaxReadText(element, "uxobjectiveintelactivated", m_intelActivatedSound);
    FaxReadFloat(element, "intelabsorptionrate", m_intelAbsorptionRate);
    FaxReadFloat(element, "tosspapertime", m_tossPaperTime);
    FaxReadFloat(element, "passthroughtime", m_passThroughTime);
    FaxReadFloat(element, "tossmaxrelativeheight", m_tossMaxRelativeHeight);
    return true;
}

void KyFaxMachineComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    // The paper count comes from the first player's backpack, asked by message with 0 preset as
    // the answer. An unanswered request therefore reads as 0 and is raised to 1, which keeps the
    // step division finite. A backpack of 4 frames gives a step of 0.25, so four papers make up
    // the whole load.
    if (players.count > 0 && players.handles[0].IsValid())
    {
        KyEntityMessage ask(kFaxMsgMaxFrames);
        ask.SetResult(uint16_t(0));
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            entities->SendMsg(players.handles[0], ask);
        const uint16_t frames = ask.GetResult<uint16_t>();
        m_maxPaperFrames = frames == 0 ? 1 : frames;
        m_papers.reserve(size_t(m_maxPaperFrames));
        m_paperFrameStep = 1.0f / float(m_maxPaperFrames);
    }
    if (KyObjectiveQueries::HasCurrentObjective())
        m_fullScreenCompassDelay = kObjectiveCompassDelay;
    FaxPlaySound(GetEntityHandle(), m_intelActivatedSound.CStr(), true);
    // Measured once, here; IsOnScreen relies on the result later, and a change to the artwork's
    // size after this point is not picked up.
    MeasureReceiveBox();
    if (GetEntity() != nullptr)
        m_state = kReceiving;
    for (uint32_t id : kFaxSubscriptions)
        KyPickupUtils::Subscribe(*this, id, true);
}

void KyFaxMachineComponent::MeasureReceiveBox()
{
    static constexpr float kDefaultBox[4] = {-1.0f, -3.0f, 1.0f, 0.0f};
    // The default goes in first so that each early return below leaves a usable box. The order is
    // left, top, right, bottom, relative to the entity's position.
    std::copy(std::begin(kDefaultBox), std::end(kDefaultBox), m_receiveBox);
    KyEntity* owner = GetEntity();
    KyGraphicComponent* back = owner != nullptr ? owner->GetComponent<KyGraphicComponent>("back") : nullptr;
    KyMovieClipObject* node = back != nullptr ? back->GetClip() : nullptr;
    if (node == nullptr || node->GetClip() == nullptr)
        return;
    // The clip's matrix then holds the node's world transform with the
    // pixel-to-world scale, so the box comes out in world units.
    node->SyncClipTransform(1.0f);
    KyBounds2D box;
    KyMovieClipUtils::GetWorldBounds(node->GetClip(), box);
    if (!box.m_valid)
        return;
    const Math::KyVector3 at = owner->GetWorldPosition();
    // Storing offsets instead of world edges lets IsOnScreen add the current position, so the box
    // stays right if the machine moves.
    m_receiveBox[0] = box.m_left - at.x;
    m_receiveBox[1] = box.m_top - at.y;
    m_receiveBox[2] = box.m_right - at.x;
    m_receiveBox[3] = box.m_bottom - at.y;
}

void KyFaxMachineComponent::ReleasePaper(faxPaper& paper) { paper.m_clip.RemoveFromParentAndRelease(); }

// Clips are detached from their parents before the base class lets go of the entity, and the
// subscriptions are dropped so that ticks no longer arrive.
void KyFaxMachineComponent::RemoveEntity()
{
    for (faxPaper& paper : m_papers)
        ReleasePaper(paper);
    m_papers.clear();
    m_takeoffClip.RemoveFromParentAndRelease();
    for (uint32_t id : kFaxSubscriptions)
        KyPickupUtils::Subscribe(*this, id, false);
    KyComponentBase::RemoveEntity();
}

int32_t KyFaxMachineComponent::OnTrigger(const KyEntityMessage& message)
{
    const KyEntityHandle other = KyTriggerMessage::GetOtherHandle(message);
    if (m_destroyed || !KyGameEntityUtils::IsPlayerEntity(other))
        return kMsgResultNoMatch;
    if (other.IsNull() || KyEntityMgr::PeekInstance() == nullptr)
        return kMsgResultNotHandled;
    // Players are matched by handle index. A repeated enter adds no second entry, and a leave for
    // a player not in the list changes nothing, so the list holds a player at most once. Any flag
    // other than kFlagEntered counts as leaving.
    auto same = [&](const KyEntityHandle& held) { return held.GetIndex() == other.GetIndex(); };
    auto found = std::find_if(m_playersInside.begin(), m_playersInside.end(), same);
    if (KyTriggerMessage::GetFlag(message) == KyTriggerMessage::kFlagEntered)
    {
        if (found == m_playersInside.end())
            m_playersInside.push_back(other);
    }
    else if (found != m_playersInside.end())
        m_playersInside.erase(found);
    return kMsgResultHandled;
}

// A player gives papers only while alive and not in launch pod mode. Handling the launch pod
// message at all counts as being in that mode; the reply's contents are not read. A failed health
// query is treated as zero health, so an unknown player is refused.
bool KyFaxMachineComponent::IsEligible(const KyEntityHandle& player) const
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || !player.IsValid())
        return false;
    KyEntityMessage launchPod(kFaxMsgLaunchPod);
    if (entities->SendMsg(player, launchPod) == kMsgResultHandled)
        return false;
    float health = 0.0f;
    float maxHealth = 0.0f;
    if (!KyDamageMessage::QueryHealth(GetEntityHandle(), player, health, maxHealth))
        health = 0.0f;
    return health > 0.0f;
}

void KyFaxMachineComponent::SetBackpackFrame(uint16_t frame)
{
    KyEntityMessage message(kFaxMsgBackpackFrame);
    message.SetArgument(frame);
    KyGameEntityUtils::SendToPlayerCharacters(message);
}

void KyFaxMachineComponent::UpdateAbsorption(float dt)
{
    if (m_absorbed >= 1.0f || m_playersInside.empty())
        return;
    std::vector<KyEntityHandle> eligible;
    // Filtered afresh on each tick because a player can die or enter a launch pod without leaving
    // the trigger.
    for (const KyEntityHandle& player : m_playersInside)
        if (IsEligible(player))
            eligible.push_back(player);
    if (eligible.empty())
        return;  // the accumulator keeps what it had
    // The rate is a fraction of the whole load per second and does not grow with the number of
    // players. At a rate of 0.5 and a step of 0.25, a paper leaves every half second.
    m_absorbAccumulator += dt * m_intelAbsorptionRate;
    if (m_absorbAccumulator < m_paperFrameStep)
        return;
    // Cleared rather than reduced by one step, so a tick sends at most one paper and a long tick
    // does not release a burst.
    m_absorbAccumulator = 0.0f;
    m_absorbed += m_paperFrameStep;
    faxPaper paper;
    paper.m_faxMachine = GetEntityHandle();
    paper.m_tossDuration = m_tossPaperTime;
    paper.m_tossHeight = m_tossMaxRelativeHeight;
    paper.m_sound = m_submitFaxSound;
    KyEntity* owner = GetEntity();
    if (owner != nullptr && KyMovieClipHandle::IsExportedClip(kFaxPaperClip))
    {
        KyMovieClipHandle::NewMovieClip(paper.m_clip, kFaxPaperClip);
        if (KyMovieClipObject* clip = paper.m_clip.Get())
        {
            // It flies in the world's layer until the top of its arc.
            clip->SetClipFlags(uint8_t(clip->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
            // Hidden until SetState(0) shows it; its position is set further down, once the source
            // player is known.
            clip->SetVisible(false);
            if (KyLayerManager* layers = KyGameServices::Get().m_layerManager)
                KyLevelUtils::AddToLayer(layers, kPaperLayer, clip, 0);
            clip->SetDepth(kPaperDepth);
            paper.SetState(0);
        }
    }
    // The source: the only eligible player, else one drawn from the game's generator.
    const size_t pick =
        eligible.size() > 1 ? size_t(KyRandNumManager::GetInstance()->Draw() % uint32_t(eligible.size())) : 0;
    if (KyEntity* source = eligible[pick].Get())
    {
        // One deeper than the source player, replacing the kPaperDepth set at creation.
        if (KyMovieClipObject* clip = paper.m_clip.Get())
            clip->SetDepth(source->GetDepth() + 1);
        Math::KyVector3 page;
        if (!FaxBackpackPage(source, page))
            paper.SetPosition(source->GetWorldPosition());
        else
        {
            // The paper faces the way the player does.
            const uint8_t facing = source->GetScale().x > 0.0f ? 2 : 1;
            if (facing != paper.m_facing)
            {
                if (KyMovieClipObject* clip = paper.m_clip.Get())
                    clip->SetScaleX(facing == 2 ? 1.0f : -1.0f);
                paper.m_facing = facing;
            }
            paper.SetPosition(page);
        }
    }
    m_papers.push_back(std::move(paper));
    FaxPlaySound(GetEntityHandle(), m_faxLeavingPlayerSound.CStr(), false);
    FaxBroadcast(kFaxMsgPaperLeft);
    // The whole load has now left the backpacks, so the marker is withdrawn. m_compassDone then
    // keeps UpdateReceiving from broadcasting it again on the next tick.
    if (m_absorbed >= 1.0f)
    {
        if (GetEntity() != nullptr)
            BroadcastCompass(false);
        m_compassDone = true;
    }
    // Frame 1 is the untouched backpack and m_maxPaperFrames + 1 the emptied one. With 4 papers,
    // one absorbed gives 4 * 0.25 + 1 = 2 and all four give 5.
    const float frame = std::clamp(float(m_maxPaperFrames) * m_absorbed + 1.0f, 1.0f, float(m_maxPaperFrames + 1));
    SetBackpackFrame(uint16_t(frame));
}

// Maps a fraction to a frame counted from 1. With 11 frames, 0 gives 1, 0.5 gives int(10 * 0.5) +
// 1 = 6 and 1 gives 11. The final min keeps a one-frame meter on frame 1, where a fraction of 1
// would otherwise give 2.
uint16_t KyFaxMachineComponent::MeterFrame(uint16_t frames, float fraction)
{
    const uint16_t usable = frames >= 2 ? uint16_t(frames - 1) : frames;
    const uint16_t c = uint16_t(int32_t(float(usable) * fraction) + 1);
    return c == 0 ? 1 : std::min(c, frames);
}

void KyFaxMachineComponent::BroadcastCompass(bool shown)
{
    const uint32_t palette[2] = {0, 0};
    const Math::KyVector3 at = GetEntity() != nullptr ? GetEntity()->GetWorldPosition() : Math::KyVector3();
    // Shown off screen only: a marker that never shows would not lead anyone here.
    KyUpdateCompassMessage::Broadcast(2, 0, nullptr, shown, false,
                                      shown ? KyUpdateCompassMessage::kVisibilityOffScreen
                                            : KyUpdateCompassMessage::kVisibilityNever,
                                      true, at, KyBounds2D(), Math::KyVector3(0.0f, 0.0f, 0.0f), palette, 0, nullptr);
}

bool KyFaxMachineComponent::IsOnScreen() const
{
    KyEntity* owner = GetEntity();
    KyBounds2D view;
    if (owner == nullptr || !KyCameraUtils::GetActiveCameraView(view))
        return false;
    const Math::KyVector3 at = owner->GetWorldPosition();
    // Two boxes overlap unless one lies wholly to one side of the other. Touching edges count as
    // on screen, and a missing owner or camera view counts as off screen.
    return !(view.m_left > at.x + m_receiveBox[2] || at.x + m_receiveBox[0] > view.m_right ||
             view.m_top > at.y + m_receiveBox[3] || at.y + m_receiveBox[1] > view.m_bottom);
}

void KyFaxMachineComponent::UpdateReceiving(float dt)
{
    if (GetEntity() == nullptr)
        return;
    if (!m_compassDone)
    {
        BroadcastCompass(true);
        const bool onScreen = IsOnScreen();
        // The timer runs only while the full-screen compass is hidden and restarts whenever it is
        // seen, so after it closes the full delay must pass before it is shown again. Reaching the
        // machine hides it at once.
        if (KyUpdateCompassMessage::IsFullScreenCompassVisible())
        {
            m_fullScreenCompassTimer = 0.0f;
            if (onScreen)
                KyUpdateCompassMessage::HideFullScreenCompass();
        }
        else
        {
            m_fullScreenCompassTimer += dt;
            if (!onScreen && m_fullScreenCompassTimer >= m_fullScreenCompassDelay)
                KyUpdateCompassMessage::ShowFullScreenCompass();
        }
    }
    // Must stay ahead of the loop below: it can append to m_papers, which would invalidate the
    // loop's iterator. A new paper also takes its first toss step in this same tick.
    UpdateAbsorption(dt);
    bool done = false;
    for (auto it = m_papers.begin(); it != m_papers.end();)
    {
        faxPaper& paper = *it;
        if (paper.m_state == 0 || paper.m_state == -1)
        {
            paper.UpdateToss(dt);
            ++it;
            continue;
        }
        paper.m_passProgress += std::min(dt, 1.0f);
        // A paper whose clip is missing skips the slide and is counted straight away.
        if (paper.m_passProgress < 1.0f && paper.m_clip.Get() != nullptr)
        {
            // Through the machine from the mouth to the exit.
            Math::KyVector3 start, end;
            paper.GetPaperStartAndEndPoints(start, end);
            const float t = paper.m_passProgress;
            paper.PlaceClip(Math::KyVector3(start.x + (end.x - start.x) * t, start.y + (end.y - start.y) * t, 0.0f));
            paper.m_clip.Get()->SetVisible(true);
            ++it;
            continue;
        }
        ++m_papersReceived;
        ReleasePaper(paper);
        it = m_papers.erase(it);
        FaxBroadcast(kFaxMsgPaperReceived);
        done = true;
    }
    if (KyEntity* owner = GetEntity())
        if (KyGraphicComponent* graphic = owner->GetComponent<KyGraphicComponent>())
            if (KyMovieClipObject* clip = graphic->GetClip())
            {
                // The meter follows papers received, not papers absorbed, so it trails the
                // backpack display by whatever is still in flight.
                KyMovieClipRef meter = clip->FindDescendantByName("meter");
                if (meter.IsValid())
                    meter.GotoAndPlay(MeterFrame(meter.GetTotalFrames(), float(m_papersReceived) * m_paperFrameStep));
            }
    // Both totals are needed: absorption is complete while the last papers are still in the air,
    // and launching then would leave them behind. The done flag limits the test to ticks in which
    // a paper arrived.
    if (done && m_absorbed >= 1.0f && m_papersReceived >= m_maxPaperFrames)
        SetState(kTakingOff);
}

void KyFaxMachineComponent::SetState(int32_t state)
{
    // Without an owner the state stays as it was, since none of the changes below could be
    // applied.
    KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return;
    if (state == kTakingOff)
    {
        if (KyGraphicComponent* graphic = owner->GetComponent<KyGraphicComponent>())
            if (KyMovieClipObject* clip = graphic->GetClip())
                clip->SetVisible(false);
        if (KyMovieClipHandle::IsExportedClip(kFaxTakeoffClip))
        {
            KyMovieClipHandle::NewMovieClip(m_takeoffClip, kFaxTakeoffClip);
            if (KyMovieClipObject* clip = m_takeoffClip.Get())
            {
                clip->SetClipFlags(uint8_t(clip->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
                owner->AddChild(clip, 0);
                clip->GotoAndPlay(1);
            }
        }
        // Gravity and the body are switched off so that physics no longer acts on the machine
        // while the clip plays.
        if (KyComponentCollision* collision = owner->GetComponent<KyComponentCollision>())
        {
            collision->GetInterface().SetGravityScale(0.0f);
            collision->GetInterface().SetBodyActive(false);
        }
        FaxPlaySound(GetEntityHandle(), m_launchSound.CStr(), true);
        FaxEngageLull();
        FaxBroadcast(kFaxMsgSubmittedToFax);
        // Remembered so that OnLaunchFinished does not send the lull a second time.
        m_lullSent = true;
    }
    else if (state == kGone)
    {
        m_goneTimer = 0.0f;
        owner->SetVisible(false);
    }
    m_state = state;
}

// Reached from the end of the take-off clip or directly from a SubmitAllIntelToMothership message.
// In the direct case the take-off may never have run, so the lull is sent here if it has not been
// already. The backpacks are set to their emptied frame, and the hidden machine waits out
// kGoneDelay.
void KyFaxMachineComponent::OnLaunchFinished()
{
    if (m_destroyed)
        return;
    if (!m_lullSent)
    {
        FaxEngageLull();
        m_lullSent = true;
    }
    FaxBroadcast(kFaxMsgSubmittedToMothership);
    SetBackpackFrame(uint16_t(m_maxPaperFrames + 1));
    if (KyEntity* owner = GetEntity())
    {
        m_goneTimer = 0.0f;
        owner->SetVisible(false);
        m_state = kGone;
    }
}

int32_t KyFaxMachineComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kFaxMsgTrigger:
        return OnTrigger(message);
    case kFaxMsgPostTick:
    {
        if (message.GetResult<bool>() || m_destroyed)
            return kMsgResultNoMatch;
        const float dt = message.GetArgument<float>();
        if (m_state == kReceiving)
            UpdateReceiving(dt);
        else if (m_state == kTakingOff)
        {
            // Without a take-off clip the launch ends at once.
            KyMovieClipObject* clip = m_takeoffClip.Get();
            // The clip is finished when it sits on its last frame while still playing; it is then
            // stopped and hidden so that it does not run on.
            if (clip == nullptr || (clip->IsPlaying() && clip->GetCurrentFrame() == clip->GetFrameCount()))
            {
                if (clip != nullptr)
                {
                    clip->Stop();
                    clip->SetVisible(false);
                }
                OnLaunchFinished();
            }
        }
        else if (m_state == kGone)
        {
            m_goneTimer += dt;
            if (m_goneTimer >= kGoneDelay)
                if (KyEntity* owner = GetEntity())
                {
                    // The flag makes later ticks, triggers and submit messages do nothing if they
                    // still arrive after Destroy.
                    owner->Destroy();
                    m_destroyed = true;
                }
        }
        return kMsgResultHandled;
    }
    case kFaxMsgSubmitAll:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        if (!m_destroyed)
            OnLaunchFinished();
        return kMsgResultHandled;
    case kFaxMsgPosition:
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        const Math::KyVector3 at = GetEntity() != nullptr ? GetEntity()->GetWorldPosition() : Math::KyVector3();
        // The reply travels back in the message's own argument, replacing whatever the sender put
        // there, and holds only x and y.
        message.SetArgument(Math::KyVector2(at.x, at.y));
        return kMsgResultHandled;
    }
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

bool KyFaxMachineComponent::ToSnapshot(KyOutputStream& stream, int32_t)
{
    // A component with serial 0 writes nothing and reports false. Otherwise the layout is the
    // serial, the state and then the absorbed fraction, and FromSnapshot depends on the last two
    // keeping that order.
    if (GetSerial() == 0)
        return false;
    stream.WriteU8(uint8_t(GetSerial()));
    stream.WriteU8(uint8_t(m_state));
    KyPickupUtils::WriteFloat(stream, m_absorbed);
    return true;
}

bool KyFaxMachineComponent::FromSnapshot(KyInputStream& stream)
{
    uint8_t bytes[5];
    // A short read returns before any member is changed.
    if (!KyPickupUtils::ReadExact(stream, bytes, sizeof(bytes)))
        return false;
    const int32_t state = bytes[0];
    m_absorbed = KyPickupUtils::FloatAt(bytes + 1);
    // Only a machine still receiving reacts, so a snapshot cannot restart a take-off or bring a
    // machine back. A remote kGone also enters kTakingOff, so the launch is still played here
    // before the machine disappears.
    if (m_state == kReceiving && (state == kTakingOff || state == kGone))
    {
        SetBackpackFrame(uint16_t(m_maxPaperFrames + 1));
        SetState(kTakingOff);
    }
    return true;
}
