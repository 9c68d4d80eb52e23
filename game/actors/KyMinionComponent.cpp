/*
 * Runs a boss's swarm of minions, from building a table of slots and an attack timetable, through
 * spawning and group attacks, to release. "PostTick" drives it: slot columns are refreshed first,
 * then the state machine moves from idle through spawning, waiting at slots, attacking and
 * releasing back to idle. The records in m_minions are the shared state, and slot and state
 * messages pass them on to the minion entities. The authority decides when the swarm starts,
 * releases and stops. Other machines follow its events and snapshots, rebuilding the table from
 * the random counter these carry.
 */
#include "game/actors/KyMinionComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyAABB.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyAnyValue.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/actors/KyAiDirectorComponent_local.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/actors/KyEntityCreation.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyMinionMessage.h"
#include "game/online/KyLevelRange.h"
#include "game/components/KyLevelQueries.h"
#include "game/camera/KyCameraUtils.h"

KY_DEFINE_TYPE_RECORD(KyMinionComponent, KyComponentBase::GetStaticType())

namespace KyMinionLocal
{
constexpr uint32_t kMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kMsgTriggerMinionSpawn = KyHash::Compute("TriggerMinionSpawn");
constexpr uint32_t kMsgAreMinionsActive = KyHash::Compute("AreMinionsActive");
constexpr uint32_t kMsgInformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t kMsgSetSpawnInfo = KyHash::Compute("SetSpawnInfo");
constexpr uint32_t kMsgEngageLull = KyHash::Compute("Ai.EngageLull");
constexpr uint32_t kMsgEnableAsCameraTarget = KyHash::Compute("EnableAsCameraTarget");
constexpr uint32_t kMsgClearOverrideAttackSets = KyHash::Compute("BossCommon.ClearOverrideAttackSets");
// The first byte of an event's body. Start is followed by the random counter in four bytes, while
// release and stop are a single byte.
constexpr uint8_t kEventStart = 0;
constexpr uint8_t kEventRelease = 1;
constexpr uint8_t kEventStop = 2;
// The authority's camera column: i32, little-endian.
constexpr uint8_t kEventWindow = 3;
// The farthest camera column a peer's event may name (as far as a camera's
// own column is taken).
constexpr int64_t kMostWindowColumn = 1000000000;
// How long the authority stays in kWaitingAtSlots with no valid minion in the table before it ends
// the swarm.
constexpr float kFailSafeSeconds = 1.5f;
// The game's default layer, where the level's utility entity lives too.
constexpr int32_t kMinionLayer = 1;
// Without a level range the spawns keep below this height.
constexpr float kDefaultLevelTop = -400.0f;

// Reads an optional child element's value; the target keeps its default
// when the element is missing.
template <class T>
void ReadOptional(const tinyxml2::XMLElement* parent, const char* tag, T& value)
{
    if (const tinyxml2::XMLElement* child = parent->FirstChildElement(tag))
        KySerialize::FromXML(child, value);
}

// Fails only when "totaltime" is missing or unreadable. A pattern without subpatterns still reads,
// but BuildMinionData turns it down because its size adds up to 0.
bool ReadPattern(const tinyxml2::XMLElement* element, KyMinionComponent::Pattern& pattern)
{
    const tinyxml2::XMLElement* total = KySerialize::FindTag(element, "totaltime");
    if (total == nullptr || !KySerialize::FromXML(total, pattern.totalTime))
        return false;
    if (const tinyxml2::XMLElement* list = element->FirstChildElement("subpatterns"))
        for (const tinyxml2::XMLElement* sub = list->FirstChildElement("subpattern"); sub != nullptr;
             sub = sub->NextSiblingElement("subpattern"))
        {
            // A new object for each element, so a value missing here falls back to the struct's
            // default and not to the previous subpattern's value.
            KyMinionComponent::SubPattern subpattern;
            ReadOptional(sub, "initialdelay", subpattern.initialDelay);
            ReadOptional(sub, "groupamount", subpattern.groupAmount);
            ReadOptional(sub, "timebetweenattackswithingroup", subpattern.timeBetweenAttacks);
            ReadOptional(sub, "postattackdelay", subpattern.postAttackDelay);
            ReadOptional(sub, "waitforgrouptoreturnbeforeattack", subpattern.waitForGroupToReturn);
            ReadOptional(sub, "cycleleft", subpattern.cycleLeft);
            pattern.subpatterns.push_back(subpattern);
        }
    return true;
}

// The view of the active gameplay camera at zoom extent 0; false without one.
bool ActiveView(Math::KyAABB& view)
{
    if (KyCameraUtils::GetActiveCamera() == nullptr)
        return false;
    KyCameraOrthographic camera;
    if (!KyCameraUtils::CopyActiveCamera(0.0f, camera))
        return false;
    view = camera.GetViewRect();
    return true;
}

// A range whose top and bottom are both 0 counts as not set and gives the default. Heights grow
// downwards, so a smaller value is higher up.
float LevelTop()
{
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    return range != nullptr && (range->m_top != 0.0f || range->m_bottom != 0.0f) ? range->m_top : kDefaultLevelTop;
}

float Clamp01(float value) { return std::min(std::max(value, 0.0f), 1.0f); }
}  // namespace KyMinionLocal

KyMinionComponent::KyMinionComponent(int32_t priority) : KyComponentBase(priority)
{
    // The component's own tick stays off because its work is driven by the "PostTick" message it
    // subscribes to in PostInitialize.
    SetTickEnabled(false);
}

KyMinionComponent::~KyMinionComponent() = default;

KyComponentBase* KyMinionComponent::Create() { return new (std::nothrow) KyMinionComponent(); }

// Copies the settings only. The slot table, schedule, state and random stream of the source stay
// behind, so the copy starts idle. Group sizes that BuildMinionData has filled in travel along
// with the patterns.
KyComponentBase* KyMinionComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        const auto* from = static_cast<const KyMinionComponent*>(source);
        auto* to = static_cast<KyMinionComponent*>(copy);
        to->m_distBetweenMinions = from->m_distBetweenMinions;
        to->m_distFromGround = from->m_distFromGround;
        to->m_spawnInterval = from->m_spawnInterval;
        to->m_initPosTime = from->m_initPosTime;
        to->m_attackTime = from->m_attackTime;
        to->m_minionSpawn = from->m_minionSpawn;
        to->m_patterns = from->m_patterns;
    }
    return copy;
}

// False for a null element, or when "patterns" holds entries and none of them could be read.
// Settings without an element keep their current values.
bool KyMinionComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    using KyMinionLocal::ReadOptional;
    if (element == nullptr)
        return false;
    KyComponentBase::ReadXml(element);
    // Read into a local first, so that a bad value never reaches the member, which BuildMinionData
    // and UpdateSlotColumns divide by.
    float distance = m_distBetweenMinions;
    ReadOptional(element, "distbetweenminions", distance);
    // A column width of 0 or less (or not a number) has no window of columns:
    // the default width stays.
    if (distance > 0.0f && std::isfinite(distance))
        m_distBetweenMinions = distance;
    else
        KyLog(kLogError, g_logChannelDefault, "KyMinionComponent::ReadXml",
              "distbetweenminions must be above 0; keeping %f", double(m_distBetweenMinions));
    ReadOptional(element, "distfromground", m_distFromGround);
    ReadOptional(element, "spawninterval", m_spawnInterval);
    ReadOptional(element, "initpostime", m_initPosTime);
    ReadOptional(element, "attacktime", m_attackTime);
    ReadOptional(element, "minionspawn", m_minionSpawn);
    const tinyxml2::XMLElement* list = element->FirstChildElement("patterns");
    if (list == nullptr)
        return true;
    bool any = false;
    bool anyRead = false;
    // A "patterns" element replaces the earlier patterns outright, even when it is empty; without
    // the element they stay, as the return above has already happened.
    m_patterns.clear();
    for (const tinyxml2::XMLElement* child = list->FirstChildElement("pattern"); child != nullptr;
         child = child->NextSiblingElement("pattern"))
    {
        any = true;
        Pattern pattern;
        if (KyMinionLocal::ReadPattern(child, pattern))
        {
            m_patterns.push_back(pattern);
            anyRead = true;
        }
    }
    // An empty list is accepted, and unreadable patterns are skipped as long as at least one was
    // read.
    return !any || anyRead;
}

void KyMinionComponent::PostInitialize()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_owner.IsValid())
    {
        entities->SubscribeToMsg(m_owner, KyMinionLocal::kMsgPostTick);
        // Remembered so that RemoveEntity unsubscribes only when this subscription was really
        // made.
        m_subscribed = true;
    }
}

void KyMinionComponent::RemoveEntity()
{
    // Stop still sends messages to the minions and the boss, so it has to come before the base
    // class removes the component from its entity.
    Stop();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
        entities->UnSubscribeToMsg(m_owner, KyMinionLocal::kMsgPostTick);
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

// A machine that has requested authority already counts as the authority, not just one that holds
// it.
bool KyMinionComponent::IsAuthority() const
{
    const KyEntity* boss = m_owner.IsValid() ? m_owner.Get() : nullptr;
    return boss != nullptr && (boss->GetAuthorityState() == kEntityAuthorityLocal ||
                               boss->GetAuthorityState() == kEntityAuthorityRequested);
}

// --- Messages out ---------------------------------------------------------------

void KyMinionComponent::SendSlot(const MinionRecord& record) const
{
    const float column = record.column == kNoColumn ? 0.0f : float(record.column);
    KyMinionMessage::tMinionSlotInfo info;
    // A minion aims for the middle of its column: with a distance of 2, column 3 gives 2 * 3.5 =
    // 7. A record that has no column yet gives 0.
    info.x = record.column == kNoColumn ? 0.0f
             : m_distBetweenMinions > 0.0f ? m_distBetweenMinions * (column + 0.5f)
                                          : column + 0.5f;
    info.y = m_distFromGround;
    KyEntityMessage message(KyMinionMessage::kMsgSetSlot);
    // The message carries a pointer to a local, which is valid only until this function returns.
    // The same goes for SendState.
    message.SetArgument<const KyMinionMessage::tMinionSlotInfo*>(&info);
    KyAiDirectorLocal::Send(record.minion, message);
}

void KyMinionComponent::SendState(const MinionRecord& record, float attackTime) const
{
    // Slots stay empty until a minion has spawned into them, and callers pass the whole table, so
    // empty ones are skipped here.
    if (!record.minion.IsValid())
        return;
    KyMinionMessage::tMinionStateInfo info{record.state, record.progress, attackTime};
    KyEntityMessage message(KyMinionMessage::kMsgSetState);
    message.SetArgument<const KyMinionMessage::tMinionStateInfo*>(&info);
    KyAiDirectorLocal::Send(record.minion, message);
}

// The message's result field carries a second input here: the flag travels as the argument and the
// number as the result.
void KyMinionComponent::SendToBoss(uint32_t id, bool flag, float value)
{
    KyEntityMessage message(id);
    message.SetArgument(flag);
    message.SetResult(value);
    SendMsgToEntity(message);
}

// Goes to the subscribers of the message, not just to the boss. Start switches the lull on and
// FinishStop switches it off, so the two must stay paired.
void KyMinionComponent::SendLull(bool engage)
{
    KyEntityMessage lull(KyMinionLocal::kMsgEngageLull);
    lull.SetArgument(engage);
    lull.SetResult(int32_t(kRetreatReasonAiDirector));
    KyAiDirectorLocal::SendToSubscribers(lull);
}

// Does nothing without authority. That lets Start and Release run unchanged on every machine: one
// that is replaying an event does not send it out again.
void KyMinionComponent::SendEvent(uint8_t code, const uint32_t* counter)
{
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    const KyEntity* boss = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (channel == nullptr || boss == nullptr || !IsAuthority())
        return;
    uint8_t body[5] = {code, 0, 0, 0, 0};
    size_t size = 1;
    if (counter != nullptr)
    {
        // Lowest byte first, as ApplyEvent puts it together again: 0x01020304 is sent as 04 03 02
        // 01.
        for (int32_t i = 0; i < 4; ++i)
            body[1 + i] = uint8_t(*counter >> (8 * i));
        size = 5;
    }
    channel->Send(*boss, uint8_t(GetSerial()), body, size);
}

void KyMinionComponent::SendWindowColumn(int32_t column)
{
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    const KyEntity* boss = m_owner.IsValid() ? m_owner.Get() : nullptr;
    if (channel == nullptr || boss == nullptr || !IsAuthority())
        return;
    // Shifting is done on the unsigned form, so negative columns keep their bits: -2 is sent as FE
    // FF FF FF and reads back as -2.
    const uint32_t bits = uint32_t(column);
    const uint8_t body[5] = {KyMinionLocal::kEventWindow, uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16),
                             uint8_t(bits >> 24)};
    channel->Send(*boss, uint8_t(GetSerial()), body, sizeof(body));
}

// Applies one event from the authority; the context is the component that HandlePostTick passes to
// the replay. Events that are too short, unknown or do not fit the current state are ignored.
void KyMinionComponent::ApplyEvent(void* context, const uint8_t* data, size_t size)
{
    auto* self = static_cast<KyMinionComponent*>(context);
    if (data == nullptr || size == 0)
        return;
    switch (data[0])
    {
    case KyMinionLocal::kEventStart:
        // A swarm that is already running, perhaps begun by a snapshot, is not restarted by a late
        // start event.
        if (size < 5 || self->m_state != kIdle)
            return;
        // The counter has to be in place before Start, since BuildMinionData draws the pattern and
        // the spawn order from this stream.
        self->m_random.m_counter =
            uint32_t(data[1]) | (uint32_t(data[2]) << 8) | (uint32_t(data[3]) << 16) | (uint32_t(data[4]) << 24);
        self->Start();
        return;
    case KyMinionLocal::kEventRelease:
        if (self->m_state != kIdle && self->m_state != kReleasing)
            self->Release();
        return;
    case KyMinionLocal::kEventStop:
        self->Stop();
        return;
    case KyMinionLocal::kEventWindow:
    {
        if (size < 5)
            return;
        const int32_t column = int32_t(uint32_t(data[1]) | (uint32_t(data[2]) << 8) | (uint32_t(data[3]) << 16) |
                                       (uint32_t(data[4]) << 24));
        // Widened to 64 bits first because the lowest 32-bit value has no positive counterpart.
        // The limit also leaves room for UpdateSlotColumns to add and subtract half the swarm
        // without leaving the 32-bit range.
        if (std::llabs(int64_t(column)) > KyMinionLocal::kMostWindowColumn)
            return;
        self->m_windowColumn = column;
        self->m_hasWindowColumn = true;
        return;
    }
    default:
        return;
    }
}

// --- Phases -----------------------------------------------------------------------

void KyMinionComponent::Start()
{
    // Callers check for the idle state themselves, as nothing here stops a second start. If
    // BuildMinionData fails, the swarm still runs with an empty table: spawning ends at once, and
    // the authority's fail-safe in kWaitingAtSlots then brings it back to idle.
    if (GetEntity() == nullptr)
        return;
    m_state = kSpawning;
    m_stateTimer = 0.0f;
    m_failSafeTimer = 0.0f;
    m_spawnAttempts = 0;
    m_minionsPlaced = 0;
    BuildMinionData();
    SendLull(true);
    SendToBoss(KyMinionLocal::kMsgEnableAsCameraTarget, false, 0.0f);
    // Sent after BuildMinionData, which sets m_buildCounter to the counter that the other machines
    // have to start from.
    SendEvent(KyMinionLocal::kEventStart, &m_buildCounter);
}

// Tells every minion to go but keeps the handles, because kReleasing watches them to learn when
// the last minion is gone.
void KyMinionComponent::Release()
{
    m_state = kReleasing;
    for (MinionRecord& record : m_minions)
    {
        record.state = kMinionReleased;
        record.progress = 0.0f;
        SendState(record, 0.0f);
    }
    SendToBoss(KyMinionLocal::kMsgEnableAsCameraTarget, true, 0.5f);
    SendEvent(KyMinionLocal::kEventRelease, nullptr);
}

void KyMinionComponent::FinishStop()
{
    m_minions.clear();
    // Only a running swarm ends the lull and clears the attack sets. A stop while idle, such as a
    // boss dying before any swarm, therefore sends neither message. The check must come before
    // m_state is reset.
    if (m_state != kIdle)
    {
        KyEntityMessage clear(KyMinionLocal::kMsgClearOverrideAttackSets);
        SendMsgToEntity(clear);
        SendLull(false);
    }
    m_state = kIdle;
    m_stateTimer = 0.0f;
    m_patternIndex = -1;
    m_spawnAttempts = 0;
    m_minionsPlaced = 0;
    m_schedule.clear();
}

// Releases the minions and goes idle in one step, without waiting for them to leave. It sends no
// event, so it affects this machine alone.
void KyMinionComponent::Stop()
{
    for (MinionRecord& record : m_minions)
    {
        record.state = kMinionReleased;
        record.progress = 0.0f;
        SendState(record, 0.0f);
    }
    FinishStop();
}

// Ends the swarm on all machines. It sends no release to the minions, unlike Stop; the releasing
// phase calls it once no valid minion is left.
void KyMinionComponent::CleanUp()
{
    SendEvent(KyMinionLocal::kEventStop, nullptr);
    FinishStop();
}

// --- Building the swarm -------------------------------------------------------------

void KyMinionComponent::BuildMinionData()
{
    static const char* const kFunction = "KyMinionComponent::BuildMinionData";
    m_minions.clear();
    m_schedule.clear();
    // Noted before the first draw: a machine that sets its stream to this counter repeats the same
    // pattern choice and the same order seed.
    m_buildCounter = m_random.m_counter;
    Math::KyAABB view;
    if (!KyMinionLocal::ActiveView(view))
        view = Math::KyAABB();
    // The columns needed to span the view, plus one because the view seldom lines up with the
    // column edges. A width of 20 with a distance of 3 gives 7 + 1 = 8.
    const double columns = std::ceil(double(view.m_maxX - view.m_minX) / double(m_distBetweenMinions)) + 1.0;
    // Written as a negated comparison so that a NaN is rejected too. The upper bound is checked
    // before the cast, which is undefined for a value that does not fit.
    if (!(columns >= 0.0) || columns >= double(std::numeric_limits<uint32_t>::max()))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find valid window size for minions");
        return;
    }
    const uint32_t window = uint32_t(columns);
    if (m_patterns.empty())
    {
        m_patternIndex = -1;
        KyLog(kLogError, g_logChannelDefault, "KyMinionComponent::DetermineAttackPattern",
              "No Attack patterns to choose from");
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find valid attack pattern for minions");
        return;
    }
    m_patternIndex = m_random.NextInt(int32_t(m_patterns.size()));
    Pattern& pattern = m_patterns[size_t(m_patternIndex)];
    // Adds up the minions that one pass through the subpatterns uses. A group amount below 1 means
    // the size follows from the timing: enough minions to fill one minion's whole cycle. With an
    // attack of 2 s, a delay of 1 s and 0.5 s between attacks, that is 3 / 0.5 = 6.
    uint64_t patternSize = 0;
    for (const SubPattern& sub : pattern.subpatterns)
    {
        if (sub.groupAmount >= 1)
        {
            patternSize += uint64_t(sub.groupAmount);
            continue;
        }
        const float t = sub.timeBetweenAttacks > 0.0f ? sub.timeBetweenAttacks : 1.0f;
        const float derived = std::ceil((sub.postAttackDelay + m_attackTime) / t);
        // Large results are held at kMaxMinions, and results below 1 or NaN count as one minion,
        // so the conversion to an integer always gets a value in range.
        patternSize += derived >= 1.0f && derived < float(kMaxMinions) ? uint64_t(derived)
                       : derived >= 1.0f                               ? kMaxMinions
                                                                       : 1;
    }
    if (patternSize == 0)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find valid attack pattern for minions");
        return;
    }
    // Rounded up so that whole passes cover the window: a window of 8 with a pattern of 6 gives (8
    // + 5) / 6 = 2 passes, so 12 minions before the cap.
    const uint64_t passes = (uint64_t(window) + patternSize - 1) / patternSize;
    // The swarm is capped like the director's register: the snapshot counts
    // minions in one byte.
    const uint32_t count = uint32_t(std::min<uint64_t>(patternSize * passes, kMaxMinions));
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "** Minions ** alloc(%d) window(%d) pattern(%d) num(%d)",
          int32_t(count), int32_t(window), int32_t(patternSize), int32_t(passes));

    m_minions.resize(count);
    KyRandNumGenerator<KyRandomSeed> order;
    // The order comes from a generator of its own, seeded by one draw, so the swarm's size does
    // not change how far m_random moves on.
    order.SetSeed(m_random.Next());
    std::vector<uint32_t> permutation(count);
    order.Permutation(permutation.data(), int32_t(count));
    for (uint32_t i = 0; i < count; ++i)
        m_minions[i].order = permutation[i];

    // Repeats the subpatterns until each slot belongs to a group. Groups of 4 and 2 over 12 slots
    // start at 0, 4, 6 and 10. The last group may reach past the end, which GroupSize cuts off.
    int32_t first = 0;
    while (first < int32_t(count) && !pattern.subpatterns.empty())
        for (size_t i = 0; i < pattern.subpatterns.size() && first < int32_t(count); ++i)
        {
            SubPattern& sub = pattern.subpatterns[i];
            if (sub.groupAmount < 1)
            {
                const float t = sub.timeBetweenAttacks > 0.0f ? sub.timeBetweenAttacks : 1.0f;
                const float derived = std::ceil((m_attackTime + sub.postAttackDelay) / t);
                // Without a usable derived size the group takes all the slots that are left, which
                // is at least one, so the loop moves forward. The size is stored in the pattern,
                // where GroupSize reads it and later builds take it as a fixed amount.
                sub.groupAmount = derived >= 1.0f ? int32_t(std::min(derived, float(kMaxMinions)))
                                                  : int32_t(count) - first;
            }
            m_schedule.push_back({i, first});
            first += sub.groupAmount;
        }
}

void KyMinionComponent::SpawnNextMinion()
{
    static const char* const kFunction = "KyMinionComponent::SpawnNextMinion";
    // Both values are drawn before anything can fail, so a failed attempt moves the random stream
    // on as far as a successful one.
    const float u = m_random.NextUnit();
    const float v = m_random.RangeFloat(1.5f, 3.0f);
    Math::KyAABB view;
    if (!KyMinionLocal::ActiveView(view))
        view = Math::KyAABB();
    // Heights grow downwards, so the view's smallest y is its top edge.
    const float top = view.m_minY;
    const float bottom = view.m_maxY;
    // Minions appear just outside the view, above it unless the level's top is near. With a view
    // from -10 to 10, 0.75 * 20 = 15 is compared with the distance from the view's middle to the
    // level's top: 400 away puts them above at -10 - v, 12 away puts them below at 10 + v.
    const float position[2] = {
        view.m_minX + u * (view.m_maxX - view.m_minX),
        0.75f * (bottom - top) > (bottom + top) * 0.5f - KyMinionLocal::LevelTop() ? bottom + v : top - v};
    KyEntity* minion = KyGameEntityUtils::CreateGenericEntityOnLocalPeer(
        position, 0, m_minionSpawn.CStr(), KyMinionLocal::kMinionLayer, false, false, KyAnyValue());
    // Failed attempts count too, otherwise the spawning phase would never end when the minion
    // cannot be created.
    ++m_spawnAttempts;
    if (minion == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to spawn %s for minion controller",
              m_minionSpawn.CStr());
        return;
    }
    MinionRecord* free = nullptr;
    // The free slot with the lowest order is taken, so the columns fill in the shuffled order and
    // not from one side to the other.
    for (MinionRecord& record : m_minions)
        if (!record.minion.IsValid() && (free == nullptr || record.order < free->order))
            free = &record;
    if (free == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction,
              "Failed to find space in the minionSet for the new minion ( %d / %d )", m_minionsPlaced,
              m_spawnAttempts);
        return;
    }
    free->minion = minion->GetHandle();
    // UpdateSlotColumns sends a slot only when its column changes, so a minion that has just taken
    // over a record must be told its place here.
    SendSlot(*free);
    // A minion can be put into a slot that is already attacking, when another machine's empty slot
    // is refilled in mid-attack. It then joins at the record's progress and needs the attack time.
    SendState(*free, free->state == kMinionAttack ? m_attackTime : 0.0f);
    ++m_minionsPlaced;
}

// --- Per frame ------------------------------------------------------------------------

void KyMinionComponent::UpdateSlotColumns()
{
    if (m_minions.empty())
        return;
    // Each machine's camera frames its own view, a column or so from the
    // others': the window follows the authority's camera on every machine
    // (its own until the authority's first word), so that each minion holds
    // the same column everywhere.
    const bool authority = IsAuthority();
    if (authority || !m_hasWindowColumn)
    {
        KyCameraOrthographic* camera = KyCameraUtils::GetActiveCamera();
        if (camera == nullptr)
            return;
        const float x = camera->GetPositionX();
        const float scaled = m_distBetweenMinions > 0.0f ? x / m_distBetweenMinions : x;
        // Keeps the cast to a 32-bit integer defined and stays within the range that ApplyEvent
        // accepts. A camera that fails the check leaves all columns as they are.
        if (!std::isfinite(scaled) || std::fabs(scaled) > 1.0e9f)
            return;
        const int32_t column = int32_t(std::trunc(scaled));
        // Sent on the first column and on changes only, not on every tick.
        if (authority && (!m_hasWindowColumn || column != m_windowColumn))
        {
            m_windowColumn = column;
            m_hasWindowColumn = true;
            SendWindowColumn(column);
        }
        // m_hasWindowColumn stays false here, so the local camera is read again each tick until
        // the authority's column arrives.
        if (!authority)
            m_windowColumn = column;
    }
    const int64_t count = int64_t(m_minions.size());
    // The window is centred on the camera's column, and each minion keeps its column for as long
    // as that lies inside. Five minions around column 10 hold 8 to 12, with record 3 at 8. When
    // the window moves to 11, record 3 alone jumps, from 8 to 13. The second modulo turns a
    // negative remainder positive.
    const int64_t first = int64_t(m_windowColumn) - count / 2;
    for (int64_t k = 0; k < count; ++k)
    {
        // The window column congruent to k modulo the count.
        const int64_t offset = ((k - first) % count + count) % count;
        const int32_t column = int32_t(first + offset);
        MinionRecord& record = m_minions[size_t(k)];
        if (record.column == column)
            continue;
        record.column = column;
        SendSlot(record);
    }
}

// Moves each minion's progress from 0 to 1 over m_initPosTime and reports whether the table has no
// minions, some still on their way, or none moving any more. A time of 0 or less makes a minion
// arrive in one tick.
KyMinionComponent::SlotMove KyMinionComponent::MoveMinionsToSlots(float dt)
{
    const float step = m_initPosTime > 0.0f ? dt / m_initPosTime : 1.0f;
    bool any = false;
    bool moving = false;
    for (MinionRecord& record : m_minions)
    {
        // Empty slots do not advance, so a minion that spawns late still gets its full time to
        // reach the slot.
        if (!record.minion.IsValid())
            continue;
        any = true;
        if (record.state == kMinionMoveToSlot)
        {
            record.timer += dt;
            record.progress += step;
            if (record.progress >= 1.0f)
            {
                record.state = kMinionWait;
                record.timer = 0.0f;
                record.progress = 0.0f;
            }
        }
        moving = moving || record.state == kMinionMoveToSlot;
        SendState(record, 0.0f);
    }
    return !any ? SlotMove::kNone : moving ? SlotMove::kMoving : SlotMove::kArrived;
}

// The part of the group that lies inside the table: an amount of 4 starting at slot 10 of 12 gives
// 2. Needs a chosen pattern, which holds wherever m_schedule has entries.
int32_t KyMinionComponent::GroupSize(const ScheduleEntry& entry) const
{
    const Pattern& pattern = m_patterns[size_t(m_patternIndex)];
    const int32_t amount = pattern.subpatterns[entry.subpattern].groupAmount;
    return std::max(0, std::min(amount, int32_t(m_minions.size()) - entry.first));
}

void KyMinionComponent::ScheduleGroup(const ScheduleEntry& entry, float delay)
{
    const SubPattern& sub = m_patterns[size_t(m_patternIndex)].subpatterns[entry.subpattern];
    const int32_t n = GroupSize(entry);
    for (int32_t k = 0; k < n; ++k)
    {
        MinionRecord& record = m_minions[size_t(entry.first + k)];
        record.state = kMinionWait;
        record.progress = 0.0f;
        // Spaces the attacks out within the group. Four minions with a delay of 2 and 0.5 between
        // attacks wait 2, 2.5, 3 and 3.5 seconds; cycleLeft turns that round, so the last one goes
        // first.
        record.timer = delay + float(sub.cycleLeft ? n - 1 - k : k) * sub.timeBetweenAttacks;
    }
}

void KyMinionComponent::UpdateGroup(const ScheduleEntry& entry, float dt)
{
    const SubPattern& sub = m_patterns[size_t(m_patternIndex)].subpatterns[entry.subpattern];
    // Progress per tick as a share of the attack time. With an attack time of 0 or less an attack
    // is complete after a single step.
    const float step = m_attackTime > 0.0f ? dt / m_attackTime : 1.0f;
    const int32_t n = GroupSize(entry);
    bool waiting = false;
    bool attacking = false;
    for (int32_t k = 0; k < n; ++k)
    {
        MinionRecord& record = m_minions[size_t(entry.first + k)];
        if (record.state == kMinionMoveToSlot || record.state == kMinionWait)
        {
            // A waiting timer counts down to the attack, while an attack's timer counts up from 0;
            // the snapshot relies on the latter to work out progress.
            record.timer -= dt;
            if (record.timer > 0.0f)
                waiting = true;
            else
            {
                record.state = kMinionAttack;
                record.timer = 0.0f;
                record.progress = 0.0f;
            }
        }
        else if (record.state == kMinionAttack)
        {
            record.timer += dt;
            record.progress += step;
            if (record.progress < 1.0f)
                attacking = true;
            else if (sub.waitForGroupToReturn)
            {
                // A returned minion matches neither branch above, so it holds still until
                // ScheduleGroup gives it a new timer.
                record.state = kMinionReturned;
                record.progress = 0.0f;
            }
            else
            {
                record.state = kMinionWait;
                // Without waiting for the group, each minion repeats on its own cycle of attack
                // time plus delay, which keeps the spacing that ScheduleGroup set up.
                record.timer = sub.postAttackDelay;
                record.progress = 0.0f;
            }
        }
        SendState(record, m_attackTime);
    }
    if (sub.waitForGroupToReturn && !waiting && !attacking)
        ScheduleGroup(entry, sub.postAttackDelay);
}

void KyMinionComponent::UpdateState(float dt)
{
    // With the boss dead the state machine stands still; ending the swarm is left to the
    // "InformDeath" message.
    if (!KyHealthUtils::IsAlive(m_owner))
        return;
    switch (m_state)
    {
    case kSpawning:
        MoveMinionsToSlots(dt);
        // Start leaves the timer at 0, so the first minion spawns on the first tick and later ones
        // follow at m_spawnInterval, at most one a tick. Minions already spawned move to their
        // slots meanwhile.
        m_stateTimer -= dt;
        if (m_stateTimer > 0.0f)
            return;
        // Compares attempts and not minions placed, so failed spawns cannot hold up the phase. An
        // empty table passes at once.
        if (m_spawnAttempts >= int32_t(m_minions.size()))
        {
            m_state = kWaitingAtSlots;
            m_stateTimer = 0.0f;
            m_failSafeTimer = 0.0f;
            return;
        }
        SpawnNextMinion();
        m_stateTimer = m_spawnInterval;
        return;
    case kWaitingAtSlots:
    {
        if (m_failSafeTimer >= KyMinionLocal::kFailSafeSeconds)
        {
            CleanUp();
            return;
        }
        const SlotMove move = MoveMinionsToSlots(dt);
        if (move == SlotMove::kNone)
        {
            // Only the authority runs the fail-safe timer, as CleanUp ends the swarm everywhere;
            // the other machines wait for its stop event.
            if (IsAuthority())
            {
                m_failSafeTimer += dt;
                KyLog(kLogWarning, g_logChannelDefault, "KyMinionComponent::UpdateWaitForAllMinionsAtSlot",
                      "NO minions have spawned, fail safe timer value: %f", double(m_failSafeTimer));
            }
            return;
        }
        if (move == SlotMove::kMoving)
            return;
        m_stateTimer -= dt;
        // Without a chosen pattern there is nothing to index below, so the phase does not go on to
        // attacking.
        if (m_stateTimer > 0.0f || m_patternIndex < 0)
            return;
        m_state = kAttacking;
        m_stateTimer = m_patterns[size_t(m_patternIndex)].totalTime;
        // All groups run side by side, each from its own initial delay.
        for (const ScheduleEntry& entry : m_schedule)
            ScheduleGroup(entry, m_patterns[size_t(m_patternIndex)].subpatterns[entry.subpattern].initialDelay);
        return;
    }
    case kAttacking:
        m_stateTimer -= dt;
        // On other machines the timer may run below 0 while the groups go on attacking, until the
        // authority's release event arrives.
        if (m_stateTimer <= 0.0f && IsAuthority())
        {
            Release();
            return;
        }
        for (const ScheduleEntry& entry : m_schedule)
            UpdateGroup(entry, dt);
        return;
    case kReleasing:
    {
        const bool anyLeft = std::any_of(m_minions.begin(), m_minions.end(),
                                         [](const MinionRecord& record) { return record.minion.IsValid(); });
        // The other machines stay in this state after their last minion has gone, until the stop
        // event or a snapshot moves them on.
        if (!anyLeft && IsAuthority())
            CleanUp();
        return;
    }
    default:
        return;
    }
}

int32_t KyMinionComponent::HandlePostTick(float dt, bool paused)
{
    if (paused || GetEntity() == nullptr)
        return kMsgResultNoMatch;
    // Columns come before the state machine, so that a minion spawned in this tick can already be
    // given its column.
    UpdateSlotColumns();
    UpdateState(dt);
    if (!IsAuthority())
    {
        // The frame that Replay returns is kept and handed to it next time, as the mark of how far
        // events have been handled.
        if (KyComponentNetChannel* channel = KyComponentNetChannel::Get())
            m_lastEventFrame = KyComponentNetEvents::Replay(*channel, m_owner, uint8_t(GetSerial()), m_lastEventFrame,
                                                            &ApplyEvent, this);
        // Outside the authority, empty slots are refilled one per tick once spawning is over,
        // whether the spawn failed or the minion has gone since. The authority itself does not
        // refill.
        if ((m_state == kWaitingAtSlots || m_state == kAttacking) &&
            std::any_of(m_minions.begin(), m_minions.end(),
                        [](const MinionRecord& record) { return !record.minion.IsValid(); }))
            SpawnNextMinion();
    }
    return kMsgResultHandled;
}

int32_t KyMinionComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case KyMinionLocal::kMsgPostTick:
        // The tick message carries the time step as its argument and the paused flag in its result
        // field.
        return HandlePostTick(message.GetArgument<float>(), message.GetResult<bool>());
    case KyMinionLocal::kMsgTriggerMinionSpawn:
        // A trigger that arrives without authority or during a running swarm is still reported as
        // handled, but starts nothing.
        if (IsAuthority() && m_state == kIdle)
            Start();
        return kMsgResultHandled;
    case KyMinionLocal::kMsgAreMinionsActive:
        // The answer is the return code itself. It looks at the table, so a swarm whose build
        // failed counts as not active.
        return m_minions.empty() ? kMsgResultNoMatch : kMsgResultHandled;
    case KyMinionLocal::kMsgInformDeath:
        Stop();
        return kMsgResultHandled;
    case KyMinionLocal::kMsgSetSpawnInfo:
        // Replaces the whole random stream, so this has to arrive before the swarm starts if its
        // draws are to follow from the spawn seed. A null pointer leaves the stream alone.
        if (const auto* data = message.GetPointerArgument<KyEnemyCharacterSpawnInfo>())
            m_random = KyRandomStream(data->spawnSeed, 1);
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

// --- Snapshot ---------------------------------------------------------------------------

int16_t KyMinionComponent::PackTimer(float seconds)
{
    // Stores a time in steps of 1/256 s: 1.5 becomes 384. Times beyond about 128 s either way are
    // held at the limit, and values that are not finite become 0.
    if (!std::isfinite(seconds))
        return 0;
    const float scaled = std::round(seconds * 256.0f);
    return int16_t(std::min(std::max(scaled, -32768.0f), 32767.0f));
}

bool KyMinionComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    if (GetSerial() == 0 || mode == 2)
        return false;
    uint32_t timerBits = 0;
    // The state timer is sent as its raw bits and arrives exact, unlike the minion timers, which
    // are rounded by PackTimer.
    std::memcpy(&timerBits, &m_stateTimer, sizeof(timerBits));
    const size_t count = std::min<size_t>(m_minions.size(), kMaxMinions);
    stream.WriteU8(uint8_t(GetSerial()));
    stream.WriteU8(uint8_t(m_state));
    stream.WriteU32(timerBits);
    stream.WriteU32(m_buildCounter);
    stream.WriteU8(uint8_t(count));
    // Three bytes per minion after a head of 11 bytes, so 12 minions take 47. FromSnapshot must
    // read the fields in this same order and width.
    for (size_t i = 0; i < count; ++i)
    {
        stream.WriteU8(uint8_t(m_minions[i].state));
        stream.WriteU16(uint16_t(PackTimer(m_minions[i].timer)));
    }
    return true;
}

bool KyMinionComponent::FromSnapshot(KyInputStream& stream)
{
    KyAiDirectorLocal::SnapshotReader in(stream);
    // Reading starts at the state; the serial number that ToSnapshot writes first is not read
    // here. Everything goes into locals until the whole block has been checked.
    const uint32_t state = in.U8();
    const float timer = in.F32();
    const uint32_t counter = in.U32();
    const uint32_t count = in.U8();
    std::vector<std::pair<int32_t, float>> minions;
    minions.reserve(count);
    bool valid = state <= kReleasing;
    for (uint32_t i = 0; i < count && !in.IsShort(); ++i)
    {
        const uint32_t minionState = in.U8();
        // The cast to a signed 16-bit value brings back negative times: 65408 becomes -128, which
        // is -0.5 s.
        const float minionTimer = float(int16_t(in.U16())) / 256.0f;
        valid = valid && minionState <= kMinionReleased;
        minions.emplace_back(int32_t(minionState), minionTimer);
    }
    // A cut block, a state out of range or a timer that is not a number
    // changes nothing.
    if (!in.IsGood() || !valid)
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyMinionComponent::FromSnapshot", "Dropped an unreadable snapshot.");
        return false;
    }
    m_buildCounter = counter;
    const int32_t previous = m_state;
    const int32_t next = int32_t(state);
    // This machine missed the start: it builds the swarm from the sent counter, and the state and
    // timer that Start sets are then replaced by those of the snapshot below.
    if (previous == kIdle && next >= kSpawning && next <= kAttacking)
    {
        m_random.m_counter = counter;
        Start();
    }
    else if (previous != kIdle && next == kReleasing)
    {
        if (previous != kReleasing && GetEntity() != nullptr)
            Release();
    }
    else if (previous != kIdle && next == kIdle)
        Stop();
    // Set after Start, Release or Stop, since each of them writes m_state itself.
    m_state = next;
    m_stateTimer = timer;
    // The records are applied by index, so they fit only a table of the same size. If this machine
    // built a different number of minions, its own records stay.
    if (!minions.empty() && minions.size() == m_minions.size())
        for (size_t i = 0; i < minions.size(); ++i)
        {
            MinionRecord& record = m_minions[i];
            record.state = minions[i].first;
            record.timer = minions[i].second;
            // Progress is not sent, but in moving and attacking it grows along with the timer and
            // can be worked out from it: 0.5 s into an attack of 2 s is 0.25. In the other states
            // it is 0.
            if (record.state == kMinionMoveToSlot)
                record.progress = m_initPosTime > 0.0f ? KyMinionLocal::Clamp01(record.timer / m_initPosTime) : 1.0f;
            else if (record.state == kMinionAttack)
                record.progress = m_attackTime > 0.0f ? KyMinionLocal::Clamp01(record.timer / m_attackTime) : 1.0f;
            else
                record.progress = 0.0f;
        }
    return true;
}
