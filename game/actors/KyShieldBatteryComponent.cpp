/*
 * Links a battery to the characters it shields, with each side holding its half of the link: the
 * battery a list of targets, the target a handle to its battery. On the machine with authority the
 * battery periodically drops and searches targets, then sends its whole list as a network event;
 * on a remote machine it replays those events and applies the list. Both paths reach the target
 * through the same activate message, on which it takes or gives up the deflect modifier, the
 * shield clip and the arc it redraws every post-tick. Either side can end the link, and the
 * messages are arranged so that the side that is told does not answer back.
 */
#include "game/actors/KyShieldBatteryComponent.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyNetEventStream_local.h"
#include "engine/entity/messages/KyCollisionMessage.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyShieldBatteryArc.h"

KY_DEFINE_TYPE_RECORD(KyShieldBatteryComponent, KyComponentBase::GetStaticType())
KY_DEFINE_TYPE_RECORD(KyShieldBatteryTargetComponent, KyComponentBase::GetStaticType())

namespace
{
// These serve as case labels below, so they must be compile-time constants, and two names with the
// same hash in one switch would not compile.
constexpr uint32_t kSbMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kSbMsgInformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t kSbMsgDisconnect = KyHash::Compute("ShieldBattery.DisconnectTarget");
constexpr uint32_t kSbMsgSearch = KyHash::Compute("ShieldBattery.SearchForTargets");
constexpr uint32_t kSbMsgQueryPosition = KyHash::Compute("ShieldBattery.QueryTargetPosition");
constexpr uint32_t kSbMsgActivate = KyHash::Compute("ShieldBattery.ActivateTarget");
constexpr uint32_t kSbMsgIsActive = KyHash::Compute("ShieldBattery.IsActiveTarget");
constexpr uint32_t kSbMsgDisableDespawn = KyHash::Compute("RequestDisableDespawnDueToShieldBattery");
constexpr uint32_t kSbMsgBlockRetreat = KyHash::Compute("SetRetreatBlockedByActiveShieldBattery");
constexpr uint32_t kSbStatDeflect = KyHash::Compute("deltadeflectchance");

// A character's point: the centre of its collision volume, else its position.
Math::KyVector2 SbPointOf(const KyEntityHandle& handle)
{
    const KyEntity* entity = handle.IsValid() ? handle.Get() : nullptr;
    Math::KyVector2 point;
    if (entity != nullptr)
        point = Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y);
    Math::KyVector2 centre;
    if (entity != nullptr && KyCollisionMessage::QueryVolumeShapeCenter(handle, centre))
        point = centre;
    return point;
}

// Accept adds this modifier and Release removes it. Neither keeps a copy, so both build it here to
// be sure that they name the same stat and value.
KyStatModifier SbDeflectModifier()
{
    KyStatModifier modifier;
    modifier.stat = kSbStatDeflect;
    modifier.SetFloat(KyShieldBatteryTargetComponent::kDeflectChance);
    return modifier;
}

// A handle that does not resolve counts as not remote, so callers that care must check validity
// themselves.
bool SbIsRemote(const KyEntityHandle& handle)
{
    const KyEntity* entity = handle.IsValid() ? handle.Get() : nullptr;
    return entity != nullptr && entity->GetAuthorityState() == kEntityAuthorityRemote;
}
}  // namespace

// --- Battery ------------------------------------------------------------------------

KyShieldBatteryComponent::~KyShieldBatteryComponent() = default;

KyComponentBase* KyShieldBatteryComponent::Create() { return new (std::nothrow) KyShieldBatteryComponent(); }

// Copies the design data only; the target list, the timers and the subscription belong to one
// entity and are not carried over. The casts are unchecked, so source must really be a
// KyShieldBatteryComponent.
KyComponentBase* KyShieldBatteryComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        const auto* from = static_cast<const KyShieldBatteryComponent*>(source);
        auto* to = static_cast<KyShieldBatteryComponent*>(copy);
        to->m_maxTargets = from->m_maxTargets;
        to->m_maxRange = from->m_maxRange;
        to->m_shieldRefresh = from->m_shieldRefresh;
        to->m_shieldGraphic = from->m_shieldGraphic;
        to->m_arc = from->m_arc;
    }
    return copy;
}

// A child element that is absent leaves its member as it was. Only a null element makes the read
// fail.
bool KyShieldBatteryComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    KyComponentBase::ReadXml(element);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("maxtargets"))
    {
        int32_t count = 0;
        // A negative count must not reach the cast: -1 would become 4294967295, which
        // PostInitialize would then try to reserve.
        if (KySerialize::FromXML(child, count) && count >= 0)
            m_maxTargets = uint32_t(count);
    }
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("maxrange"))
        KySerialize::FromXML(child, m_maxRange);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("shieldrefresh"))
        KySerialize::FromXML(child, m_shieldRefresh);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("shieldgraphic"))
        KySerialize::FromXML(child, m_shieldGraphic);
    if (const tinyxml2::XMLElement* arc = element->FirstChildElement("arc"))
    {
        // Read before the child elements, so a value given as a child replaces the one read here.
        m_arc.ReadXml(arc);
        if (const tinyxml2::XMLElement* child = arc->FirstChildElement("asset"))
            KySerialize::FromXML(child, m_arc.asset);
        if (const tinyxml2::XMLElement* child = arc->FirstChildElement("endoffset"))
            KySerialize::FromXML(child, m_arc.endOffset);
        if (const tinyxml2::XMLElement* child = arc->FirstChildElement("zshift"))
            KySerialize::FromXML(child, m_arc.zShift);
    }
    // The arc can never need to be longer than the battery's reach, so its length is not a setting
    // of its own. This has to follow both the range and the arc, or the pool of segment clips
    // would be sized from a stale value.
    m_arc.maxLength = m_maxRange;
    return true;
}

void KyShieldBatteryComponent::PostInitialize()
{
    m_targets.reserve(m_maxTargets);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->SubscribeToMsg(m_owner, kSbMsgPostTick);
        // Remembered so that RemoveEntity unsubscribes only if this subscription was made.
        m_subscribed = true;
    }
}

void KyShieldBatteryComponent::RemoveEntity()
{
    // The targets are released first, while m_owner still identifies the battery they hold; a
    // target ignores a release that comes from any other battery.
    ReleaseAll();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
        entities->UnSubscribeToMsg(m_owner, kSbMsgPostTick);
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

Math::KyVector2 KyShieldBatteryComponent::GetPoint() const { return SbPointOf(m_owner); }

// Tells the battery's own entity whether it is shielding anyone. The state is a plain on or off,
// so callers send it when the list changes between empty and not empty, and once more on death.
void KyShieldBatteryComponent::SendBlockMessages(bool active)
{
    KyEntityMessage despawn(kSbMsgDisableDespawn);
    despawn.SetArgument(active);
    SendMsgToEntity(despawn);
    KyEntityMessage retreat(kSbMsgBlockRetreat);
    retreat.SetArgument(active);
    SendMsgToEntity(retreat);
}

void KyShieldBatteryComponent::ReleaseAll()
{
    // A target answers this with Release(false), which sends no disconnect back. If it did, the
    // disconnect case in HandleMessage would erase from m_targets during this loop.
    for (const KyEntityHandle& target : m_targets)
        KyShieldBatteryMessage::ActivateTarget(m_owner, target, m_shieldGraphic.CStr(), m_arc, m_shieldRefresh, false);
    m_targets.clear();
    // Cleared together with the list, so a later ReportCount sees no change and sends no event for
    // this release.
    m_targetCount = 0;
}

// The layout is a zero byte, a count byte and four bytes per network id, so two targets take 10
// bytes. Ids past kMaxEventTargets are left out. ParseTargetEvent must be changed together with
// this.
void KyShieldBatteryComponent::WriteTargetEvent(const std::vector<int32_t>& networkIds, std::vector<uint8_t>& out)
{
    const uint32_t count = std::min<uint32_t>(uint32_t(networkIds.size()), kMaxEventTargets);
    KyMemoryOutputStream stream;
    stream.WriteU8(0);
    stream.WriteU8(uint8_t(count));
    for (uint32_t i = 0; i < count; ++i)
        stream.WriteU32(uint32_t(networkIds[i]));
    out.assign(stream.GetData(), stream.GetData() + stream.GetSize());
}

// Checks everything before it touches networkIds, so a rejected event leaves the list of the
// previous one in place; ReplayEvents relies on that.
bool KyShieldBatteryComponent::ParseTargetEvent(const uint8_t* payload, uint32_t length,
                                                std::vector<int32_t>& networkIds)
{
    constexpr const char* kFunction = "KyShieldBatteryComponent::ParseTargetEvent";
    if (payload == nullptr || length < 2 || payload[0] != 0)
        return false;
    const uint32_t count = payload[1];
    // The count comes from a single byte, so the size calculation cannot overflow. Three ids need
    // 14 bytes, and surplus bytes at the end are accepted.
    if (count > kMaxEventTargets || length < 2 + 4 * count)
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Dropped shield battery event with %u targets in %u bytes",
              count, length);
        return false;
    }
    networkIds.clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* at = payload + 2 + 4 * i;
        // Puts the id together byte by byte, lowest first, so neither the alignment of the payload
        // nor the byte order of the machine matters.
        networkIds.push_back(int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 |
                                     uint32_t(at[3]) << 24));
    }
    return true;
}

// Compares the list with the count last reported. The event carries the full list rather than a
// difference, so a receiver needs only the newest one; an empty list is sent as well and tells it
// to let go of everyone.
void KyShieldBatteryComponent::ReportCount()
{
    const int32_t count = int32_t(m_targets.size());
    if (count == m_targetCount)
        return;
    // Must run before m_targetCount is overwritten. Going from 0 to 2 targets sends true, from 2
    // to 1 sends nothing and from 1 to 0 sends false.
    if (count == 0 || m_targetCount == 0)
        SendBlockMessages(count > 0);
    m_targetCount = count;
    std::vector<int32_t> ids;
    for (const KyEntityHandle& target : m_targets)
        ids.push_back(target.GetNetworkId());
    std::vector<uint8_t> bytes;
    WriteTargetEvent(ids, bytes);
    KyMemoryOutputStream stream;
    for (uint8_t byte : bytes)
        stream.WriteU8(byte);
    if (KyGameSessionReplicationManager* replication = KyGameEntityUtils::GetReplicationManager())
        KyGameEntityUtils::SendEntityNetworkEvent(replication, GetEntity(), uint8_t(GetSerial()), stream);
}

void KyShieldBatteryComponent::UpdateAuthority(float dt)
{
    // If the entity later turns remote, ReplayEvents starts again from frame 1.
    m_lastReplayedFrame = 0;
    if (!(m_maxRange > 0.0f))
        return;
    m_searchTimer -= dt;
    if (m_searchTimer > 0.0f)
        return;
    // Restarted with the full interval, without making up for the overshoot, so a long tick still
    // leads to one pass only.
    m_searchTimer = kSearchInterval;
    const Math::KyVector2 centre = GetPoint();
    // Pruning comes before the search so that places freed in this pass can be filled in the same
    // pass.
    for (auto it = m_targets.begin(); it != m_targets.end();)
    {
        // Gone or dead: dropped without a message (its own death released it).
        if (!it->IsValid() || KyHealthUtils::IsDead(*it))
        {
            it = m_targets.erase(it);
            continue;
        }
        // A target answers only the battery it currently holds, so one that has let go or changed
        // hands fails here just like one that gives no position in range.
        if (KyShieldBatteryMessage::QueryTargetPosition(m_owner, *it, centre, m_maxRange))
        {
            ++it;
            continue;
        }
        KyShieldBatteryMessage::ActivateTarget(m_owner, *it, m_shieldGraphic.CStr(), m_arc, m_shieldRefresh, false);
        it = m_targets.erase(it);
    }
    if (m_targets.size() < m_maxTargets)
    {
        KyShieldBatteryMessage::tTargetSearch search;
        search.center = centre;
        search.range = m_maxRange;
        // One slot per free place: with a maximum of 3 and one target held, the search can return
        // two. Slots that stay unfilled keep a null target and are skipped below.
        search.slots.resize(m_maxTargets - m_targets.size(), KyShieldBatteryMessage::tSearchSlot{KyEntityHandle(), -1.0f});
        KyShieldBatteryMessage::SearchForTargets(search);
        // A target is listed only once it has accepted. It may refuse, for instance because it
        // already holds a battery, and listing it anyway would make the two sides disagree.
        for (const auto& slot : search.slots)
            if (!slot.target.IsNull() &&
                KyShieldBatteryMessage::ActivateTarget(m_owner, slot.target, m_shieldGraphic.CStr(), m_arc,
                                                       m_shieldRefresh, true))
                m_targets.push_back(slot.target);
    }
    // Called once after pruning and searching, so a pass sends at most one event.
    ReportCount();
}

// Sends messages only for the differences: with A and B held and a new list of B and C, A is
// released, C is activated and B keeps its clip and arc untouched. Both loops compare against the
// old list, so it may be replaced only after them.
void KyShieldBatteryComponent::ApplyTargetList(const std::vector<KyEntityHandle>& targets)
{
    const bool wasActive = !m_targets.empty();
    for (const KyEntityHandle& old : m_targets)
        if (std::find(targets.begin(), targets.end(), old) == targets.end())
            KyShieldBatteryMessage::ActivateTarget(m_owner, old, m_shieldGraphic.CStr(), m_arc, m_shieldRefresh,
                                                   false);
    for (const KyEntityHandle& fresh : targets)
        if (std::find(m_targets.begin(), m_targets.end(), fresh) == m_targets.end())
            KyShieldBatteryMessage::ActivateTarget(m_owner, fresh, m_shieldGraphic.CStr(), m_arc, m_shieldRefresh,
                                                   true);
    m_targets = targets;
    // Kept in step with the list so that ReportCount compares against it if this machine gains
    // authority.
    m_targetCount = int32_t(m_targets.size());
    if (wasActive != !m_targets.empty())
        SendBlockMessages(!m_targets.empty());
}

// Expects the frames in ascending order. If a full window held frames 5, 5, 6, 7, 7, the first
// three events would be used and nextFrame set to 6, so the next read starts at 7 and gets that
// frame whole.
uint32_t KyShieldBatteryComponent::ReplayWindow(const uint32_t* frames, uint32_t count, uint32_t playback,
                                                uint32_t& nextFrame)
{
    nextFrame = playback;
    // A window that is not full holds everything up to the playback frame. An empty one returns
    // here too, which keeps the index count - 1 below valid.
    if (count < kMaxEventsPerTick)
        return count;
    // A full window may leave events behind: replay the frames before the
    // last one read and take that frame again whole on the next tick.
    const uint32_t lastFrame = frames[count - 1];
    // No earlier frame exists to stop at, so the whole window is used and the frame counts as
    // done; stepping back would read the same window again on every tick.
    if (frames[0] == lastFrame)
    {
        nextFrame = lastFrame;
        return count;
    }
    uint32_t use = 0;
    while (use < count && frames[use] < lastFrame)
        ++use;
    nextFrame = lastFrame - 1;
    return use;
}

void KyShieldBatteryComponent::ReplayEvents()
{
    const uint32_t playback = KyGameEntityUtils::GetPlaybackFrame();
    // Nothing new to read, which also covers a playback frame that has moved backwards.
    if (playback <= m_lastReplayedFrame)
        return;
    KyComponentNetEvent events[kMaxEventsPerTick];
    const uint32_t count = KyGameEntityUtils::GetEntityNetworkEvents(m_owner, m_lastReplayedFrame + 1, playback,
                                                                     uint8_t(GetSerial()), events, kMaxEventsPerTick);
    uint32_t frames[kMaxEventsPerTick] = {};
    for (uint32_t i = 0; i < count; ++i)
        frames[i] = events[i].frame;
    uint32_t nextFrame = playback;
    const uint32_t use = ReplayWindow(frames, count, playback, nextFrame);
    bool read = false;
    std::vector<int32_t> ids;
    // Each event that parses overwrites ids, so only the last valid list is applied. The ones
    // before it can be skipped because every event is complete in itself.
    for (uint32_t i = 0; i < use; ++i)
        if (ParseTargetEvent(events[i].data, events[i].size, ids))
            read = true;
    // Moves on even if no event could be parsed, so a malformed one is not read again on each
    // tick.
    m_lastReplayedFrame = nextFrame;
    if (!read)
        return;
    std::vector<KyEntityHandle> targets;
    for (int32_t id : ids)
    {
        const KyEntityHandle handle = KyEntityHandle::FromNetworkId(id);
        if (!handle.IsNull())
            targets.push_back(handle);
    }
    ApplyTargetList(targets);
}

int32_t KyShieldBatteryComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kSbMsgPostTick:
    {
        if (message.GetResult<bool>() || !m_owner.IsValid() || KyHealthUtils::IsDead(m_owner))
            return kMsgResultNotHandled;
        // Decided anew on each tick, so a change of authority switches between searching and
        // replaying without any extra step.
        if (SbIsRemote(m_owner))
            ReplayEvents();
        else
            UpdateAuthority(message.GetArgument<float>());
        return kMsgResultHandled;
    }
    case kSbMsgInformDeath:
        ReleaseAll();
        // Sent explicitly because ReleaseAll has already reset the count, and a dead owner no
        // longer reaches ReportCount through the post-tick.
        SendBlockMessages(false);
        return kMsgResultHandled;
    case kSbMsgDisconnect:
    {
        const KyEntityHandle target = KyShieldBatteryMessage::GetTargetHandle(message);
        const auto found = std::find(m_targets.begin(), m_targets.end(), target);
        if (target.IsNull() || found == m_targets.end())
            return kMsgResultNoMatch;
        // The target has already started its own release, so it gets no message. m_targetCount
        // stays as it is, which lets the next search pass notice the change and report it.
        m_targets.erase(found);
        return kMsgResultHandled;
    }
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

// --- Target -------------------------------------------------------------------------

KyShieldBatteryTargetComponent::KyShieldBatteryTargetComponent(int32_t priority) : KyComponentBase(priority) {}

KyShieldBatteryTargetComponent::~KyShieldBatteryTargetComponent() = default;

KyComponentBase* KyShieldBatteryTargetComponent::Create() { return new (std::nothrow) KyShieldBatteryTargetComponent(); }

// Only the two graphic offsets are copied; the battery link, the clip, the arc and the refresh
// timer are state of a single entity.
KyComponentBase* KyShieldBatteryTargetComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        const auto* from = static_cast<const KyShieldBatteryTargetComponent*>(source);
        auto* to = static_cast<KyShieldBatteryTargetComponent*>(copy);
        to->m_graphicZOffset = from->m_graphicZOffset;
        to->m_graphicYOffset = from->m_graphicYOffset;
    }
    return copy;
}

bool KyShieldBatteryTargetComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    KyComponentBase::ReadXml(element);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("graphiczoffset"))
        KySerialize::FromXML(child, m_graphicZOffset);
    if (const tinyxml2::XMLElement* child = element->FirstChildElement("graphicyoffset"))
        KySerialize::FromXML(child, m_graphicYOffset);
    return true;
}

void KyShieldBatteryTargetComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        entities->SubscribeToMsg(m_owner, kSbMsgPostTick);
        // A search names no receiver, so this subscription is how a battery reaches targets it
        // does not know yet.
        entities->SubscribeToMsg(m_owner, kSbMsgSearch);
        m_subscribed = true;
    }
}

void KyShieldBatteryTargetComponent::RemoveEntity()
{
    // Tells the battery while m_owner still identifies this target, so that the battery can find
    // it in its list and erase it.
    Release(true);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
    {
        entities->UnSubscribeToMsg(m_owner, kSbMsgPostTick);
        entities->UnSubscribeToMsg(m_owner, kSbMsgSearch);
    }
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

Math::KyVector2 KyShieldBatteryTargetComponent::GetPoint() const { return SbPointOf(m_owner); }

// A target offers itself only while it is free, alive and past its refresh delay. This filters
// searches only; Accept does not look at the timer.
bool KyShieldBatteryTargetComponent::CanBeFound() const
{
    if (!m_battery.IsNull() || m_refreshTimer > 0.0f || !m_owner.IsValid() || KyHealthUtils::IsDead(m_owner))
        return false;
    // An owner that rides a mount or carries a rider is not offered.
    return KyCharacterUtils::GetMount(m_owner).IsNull() && KyDuvevRideMessage::GetDuvevRider(m_owner).IsNull();
}

// Takes the battery and everything that comes with it. A missing clip or arc does not refuse the
// activation, since the link and the modifier count without them.
int32_t KyShieldBatteryTargetComponent::Accept(const KyShieldBatteryMessage::tActivateData& data)
{
    if (!data.battery.IsValid())
        return kMsgResultNoMatch;
    if (!m_battery.IsNull())
    {
        // Between remote entities a second battery may take over a target that is still held,
        // because its list can be applied before the first battery's release. The modifier, clip
        // and arc stay as they are, so the modifier is not added twice.
        if (!SbIsRemote(m_owner) || !data.battery.IsValid() || !SbIsRemote(data.battery))
            return kMsgResultNoMatch;
        m_battery = data.battery;
        m_refreshTimer = data.refresh;
        return kMsgResultHandled;
    }
    m_battery = data.battery;
    // Set now but counted down only while no battery is held, so the delay effectively starts at
    // release: with a refresh of 3 and ticks of 0.5, the target can be found again after six
    // ticks.
    m_refreshTimer = data.refresh;
    const KyStatModifier deflect = SbDeflectModifier();
    KyStatModifierMessage::AddNotTracked(m_owner, &deflect);
    KyEntity* owner = GetEntity();
    if (m_shieldClip.Get() == nullptr && !data.shieldGraphic.IsEmpty() && owner != nullptr)
    {
        KyMovieClipHandle::NewMovieClip(m_shieldClip, data.shieldGraphic.CStr());
        if (KyMovieClipObject* clip = m_shieldClip.Get())
        {
            // Adds the flag to those the clip already has.
            clip->SetClipFlags(uint8_t(clip->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
            clip->SetPosition(0.0f, m_graphicYOffset);
            // As a child of the owner the clip needs no update per tick; its position is an offset
            // from the owner.
            owner->AddChild(clip, m_graphicZOffset);
        }
    }
    m_arc.reset();
    // Without an asset or a layer manager m_arc stays null, and the post-tick draws nothing.
    if (!data.arc.asset.IsEmpty() && KyGameServices::Get().m_layerManager != nullptr)
    {
        m_arc = std::make_unique<KyShieldBatteryArc>();
        m_arc->Setup(data.arc, KyGameServices::Get().m_layerManager);
        m_arcZShift = data.arc.zShift;
    }
    return kMsgResultHandled;
}

// Pass true when the target ends the link itself, by death or removal, and false when the battery
// asked for it and handles its own list. Calling it twice is harmless to the stat, because the
// modifier is removed only while a battery is held.
void KyShieldBatteryTargetComponent::Release(bool tellBattery)
{
    if (!m_battery.IsNull())
    {
        if (tellBattery)
            KyShieldBatteryMessage::DisconnectTarget(m_battery, m_owner);
        m_arc.reset();
        const KyStatModifier deflect = SbDeflectModifier();
        KyStatModifierMessage::RemoveNotTracked(m_owner, &deflect);
        // Cleared last, because the disconnect message above still needs the handle.
        m_battery = KyEntityHandle();
    }
    m_shieldClip.RemoveFromParentAndRelease();
}

int32_t KyShieldBatteryTargetComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kSbMsgPostTick:
    {
        if (message.GetResult<bool>())
            return kMsgResultHandled;
        const KyEntity* battery = m_battery.IsValid() ? m_battery.Get() : nullptr;
        const KyEntity* owner = GetEntity();
        // The arc is drawn only while both entities can be resolved, since both positions are read
        // again on each tick.
        if (battery != nullptr && owner != nullptr && m_arc != nullptr)
        {
            const Math::KyVector2 from(battery->GetPosition().x, battery->GetPosition().y - 1.0f);
            const Math::KyVector2 to(owner->GetPosition().x, owner->GetPosition().y - 1.0f);
            // Based on the smaller of the two depths: depths of 40 and 25 with a shift of 5 give
            // 30.
            m_arc->Draw(from, to, std::min(battery->GetDepth(), owner->GetDepth()) + m_arcZShift);
        }
        if (m_battery.IsNull() && m_refreshTimer > 0.0f)
            m_refreshTimer -= message.GetArgument<float>();
        return kMsgResultHandled;
    }
    case kSbMsgSearch:
        if (!CanBeFound())
            return kMsgResultNoMatch;
        KyShieldBatteryMessage::InsertSearchCandidate(m_owner, GetPoint(), message);
        return kMsgResultHandled;
    case kSbMsgQueryPosition:
    {
        Math::KyVector2* answer = message.GetArgument<Math::KyVector2*>();
        // The message's result field brings in the network id of the asking battery, and the
        // answer goes out through the pointer. A battery that no longer holds this target gets no
        // position and drops it.
        if (answer == nullptr || m_battery.IsNull() || message.GetResult<int32_t>() != m_battery.GetNetworkId())
            return kMsgResultNoMatch;
        *answer = GetPoint();
        return kMsgResultHandled;
    }
    case kSbMsgActivate:
    {
        const KyShieldBatteryMessage::tActivateData* data = KyShieldBatteryMessage::GetActivateData(message);
        if (data == nullptr)
            return kMsgResultNoMatch;
        if (data->activate)
            return Accept(*data);
        // A late release from a battery that has since been replaced must not end the new link, so
        // it is accepted but does nothing.
        if (data->battery == m_battery)
            Release(false);
        return kMsgResultHandled;
    }
    case kSbMsgIsActive:
        return m_battery.IsNull() ? kMsgResultNoMatch : kMsgResultHandled;
    case kSbMsgInformDeath:
        // Has the battery told at once, so it does not have to wait for its next search pass to
        // drop a dead target.
        Release(true);
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

// Names the same six ids as the cases of HandleMessage above; keep the two in step.
KY_DEFINE_HANDLED_MESSAGES(KyShieldBatteryTargetComponent, kSbMsgPostTick, kSbMsgSearch, kSbMsgQueryPosition, kSbMsgActivate, kSbMsgIsActive, kSbMsgInformDeath)
