/*
 * Runs the named states of a story character and keeps its peers in step. State requests arrive as
 * messages or as synced entries and meet in RequestChangeState, while deaths go through RunDeath.
 * The side with local authority queues state changes and animation ends as pairs of type and
 * index, and UpdateRemoteSync sends them at the start of a Tick; a remote copy replays them
 * through ApplySyncBody instead. PostInitialize builds the states and subscribes to the messages
 * that drive the timeout and the alternative death.
 */
#include "game/story/KyStoryStateMachineComponent.h"

#include <cstring>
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
#include "game/actors/KyComponentNetEvents.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyLevelUtils.h"
#include "game/story/KyStoryStateMachineComponent_local.h"

KY_DEFINE_TYPE_RECORD(KyStoryStateMachineComponent, KyComponentBase::GetStaticType())

namespace
{
namespace StorySmMsg
{
// HandleMessage compares ids by hash, so the spelling here has to match the sender's exactly,
// including case.
constexpr uint32_t PostTick = KyHash::Compute("PostTick");
constexpr uint32_t RequestStoryState = KyHash::Compute("RequestStoryState");
constexpr uint32_t QueryStoryState = KyHash::Compute("QueryStoryState");
constexpr uint32_t QueryStoryStateDone = KyHash::Compute("QueryStoryStateDone");
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t EnemyControlStartShoot = KyHash::Compute("EnemyControlStartShoot");
constexpr uint32_t UpdateStatsDeath = KyHash::Compute("UpdateStatsDeath");
constexpr uint32_t SetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t RequestStoryAction = KyHash::Compute("RequestStoryAction");
// Not a message id: this is the property key that HandlePostTick puts into a SetProperty message.
constexpr uint32_t Asset = KyHash::Compute("asset");
}  // namespace StorySmMsg

// The names in the order of the index that travels on the network.
constexpr const char* kStoryStateNames[KyStoryStateMachineComponent::kStateCount] = {
    "idle",     "notice",    "call",         "call2",         "die",       "ethereal",  "waitshoot",
    "shoot",    "whoops",    "react",        "scared",        "move",      "cower",     "shocked",
    "legshot",  "legdown",   "dietodead",    "dead",          "cry",       "drink",     "crymore",
    "crytransform", "deadtransform", "grab", "walking",       "angry",     "runtotarget0", "punch",
    "juicing",  "melting",   "puddle",       "transform",     "waiting",   "hiding",    "popout",
    "looking",  "dying",     "startanim",    "intro",         "fail",      "shootholdatend", "fallen"};

// A missing child leaves out as it was, so defaults survive; a child that is present but has no
// text clears it.
void ReadStoryText(const tinyxml2::XMLElement* element, const char* name, KyStringFixed<64>& out)
{
    if (const tinyxml2::XMLElement* child = element->FirstChildElement(name))
        out = child->GetText() != nullptr ? child->GetText() : "";
}

void ReadStoryFloat(const tinyxml2::XMLElement* element, const char* name, float& out)
{
    if (const tinyxml2::XMLElement* child = element->FirstChildElement(name))
        KySerialize::FromXML(child, out);
}
}  // namespace

// Each component has a state stack of its own, because the states keep a reference to the
// component they act on.
KyStoryStateMachineComponent::KyStoryStateMachineComponent()
    : KyComponentBase(0), m_states(std::make_unique<KyStateStack>())
{
}

KyStoryStateMachineComponent::~KyStoryStateMachineComponent() = default;

KyComponentBase* KyStoryStateMachineComponent::Create() { return new (std::nothrow) KyStoryStateMachineComponent(); }

// Copies the settings and the alternative death flag onto a fresh component. The state stack, sync
// queue, pending asset change and subscription flag are not carried over here; PostInitialize
// creates the states for the copy.
KyComponentBase* KyStoryStateMachineComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        const auto* from = static_cast<const KyStoryStateMachineComponent*>(source);
        auto* to = static_cast<KyStoryStateMachineComponent*>(copy);
        to->m_deathAction = from->m_deathAction;
        to->m_deathState = from->m_deathState;
        to->m_altDeathState = from->m_altDeathState;
        to->m_altDeathEntity = from->m_altDeathEntity;
        to->m_walkSpeed = from->m_walkSpeed;
        to->m_runSpeed = from->m_runSpeed;
        to->m_target0LevelEntity = from->m_target0LevelEntity;
        to->m_target0X = from->m_target0X;
        to->m_target0Y = from->m_target0Y;
        to->m_target0 = from->m_target0;
        to->m_deathTimeout = from->m_deathTimeout;
        to->m_altDeathDone = from->m_altDeathDone;
    }
    return copy;
}

bool KyStoryStateMachineComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    // No element counts as success and leaves all settings alone; the base class is not called in
    // that case.
    if (element == nullptr)
        return true;
    ReadStoryText(element, "deathaction", m_deathAction);
    ReadStoryText(element, "deathstate", m_deathState);
    ReadStoryText(element, "altdeathstate", m_altDeathState);
    ReadStoryText(element, "altdeathentity", m_altDeathEntity);
    ReadStoryFloat(element, "walkspeed", m_walkSpeed);
    ReadStoryFloat(element, "runspeed", m_runSpeed);
    ReadStoryFloat(element, "deathtimeout", m_deathTimeout);
    if (const tinyxml2::XMLElement* target = element->FirstChildElement("target0"))
    {
        // A "target0" element replaces the whole target, so its three parts are reset first. With
        // only an x of 5 inside, the target becomes (5, 0) with no level entity, whatever was set
        // before.
        m_target0LevelEntity = "";
        m_target0X = 0.0f;
        m_target0Y = 0.0f;
        ReadStoryText(target, "levelentity", m_target0LevelEntity);
        ReadStoryFloat(target, "x", m_target0X);
        ReadStoryFloat(target, "y", m_target0Y);
    }
    KyComponentBase::ReadXml(element);
    return true;
}

// --- names and indexes ------------------------------------------------------------

uint8_t KyStoryStateMachineComponent::GetStateIndex(const char* name)
{
    if (name == nullptr)
        return kNoStateIndex;
    // The position in the table is the index sent to peers: "idle" gives 0 and "shoot" gives 7.
    // Reordering or inserting names changes what an index means, so all peers need the same table.
    for (uint32_t i = 0; i < kStateCount; ++i)
        if (std::strcmp(kStoryStateNames[i], name) == 0)
            return uint8_t(i);
    return kNoStateIndex;
}

const char* KyStoryStateMachineComponent::GetStateName(uint32_t index)
{
    // Accepts any number, since an index may come from outside; one past the table gives null.
    return index < kStateCount ? kStoryStateNames[index] : nullptr;
}

const char* KyStoryStateMachineComponent::GetCurrentStateName() const { return m_states->GetTopStateName(); }

KyStoryStateMachineComponent::StateBase* KyStoryStateMachineComponent::GetCurrentState() const
{
    // The cast is unchecked, so every state placed on this stack has to derive from StateBase.
    return static_cast<StateBase*>(m_states->GetTopState());
}

int32_t KyStoryStateMachineComponent::Authority() const
{
    const KyEntity* entity = m_owner.Get();
    // -1 stands for a component whose entity is gone.
    return entity != nullptr ? int32_t(entity->GetAuthorityState()) : -1;
}

void KyStoryStateMachineComponent::SetPendingAssetChange(const char* asset, const char* animation)
{
    // Only stores the request; HandlePostTick applies it once both names are set and a graphic
    // component exists. A later call replaces a waiting one, and a null for either name holds the
    // change back.
    m_pendingAsset = asset != nullptr ? asset : "";
    m_pendingAnimation = animation != nullptr ? animation : "";
}

// --- life -----------------------------------------------------------------------

void KyStoryStateMachineComponent::PostInitialize()
{
    CreateStates();
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // The flag keeps a repeated call from subscribing the same owner twice.
    if (entities != nullptr && !m_subscribed)
    {
        entities->SubscribeToMsg(m_owner, StorySmMsg::PostTick);
        entities->SubscribeToMsg(m_owner, StorySmMsg::UpdateStatsDeath);
        m_subscribed = true;
    }
    // Drops any handle taken over by Clone, then looks the target up by its level name. Without a
    // name the handle stays empty.
    m_target0 = KyEntityHandle();
    if (!m_target0LevelEntity.IsEmpty())
        m_target0 = KyLevelUtils::FindEntityByLevelEntityName(m_target0LevelEntity.CStr());
}

void KyStoryStateMachineComponent::RemoveEntity()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && m_subscribed)
    {
        entities->UnSubscribeToMsg(m_owner, StorySmMsg::PostTick);
        entities->UnSubscribeToMsg(m_owner, StorySmMsg::UpdateStatsDeath);
    }
    // Cleared even when the entity manager is already gone, so a later PostInitialize can
    // subscribe again.
    m_subscribed = false;
    KyComponentBase::RemoveEntity();
}

void KyStoryStateMachineComponent::Tick(float dt)
{
    // Syncing comes before the state update, so a remote copy updates in the state just received.
    // Whatever the states queue during Update goes out on the next Tick.
    UpdateRemoteSync();
    m_states->Update(dt);
}

// --- state changes --------------------------------------------------------------

void KyStoryStateMachineComponent::QueueSync(uint8_t type, uint8_t index)
{
    // Full: the oldest entry goes, so the latest change is the one the peers
    // end in.
    if (m_syncCount == kMaxSyncEntries)
    {
        // Shifts the rest down by one to keep the order of changes, which matters because peers
        // replay the entries one after another. This also frees the slot written below, keeping
        // the index inside m_sync.
        for (uint32_t i = 1; i < kMaxSyncEntries; ++i)
            m_sync[i - 1] = m_sync[i];
        --m_syncCount;
    }
    m_sync[m_syncCount++] = SyncEntry{type, index};
}

// Common path for requested and replayed changes. The name must be in the state table, otherwise
// it is logged and the current state stays.
void KyStoryStateMachineComponent::RequestChangeState(const char* name)
{
    if (m_owner.Get() == nullptr)
        return;
    const uint8_t index = GetStateIndex(name);
    if (index == kNoStateIndex)
    {
        KyLog(kLogError, g_logChannelDefault, "KyStoryStateMachineComponent::RequestChangeState",
              "Requested invalid state %s", name != nullptr ? name : "(null)");
        return;
    }
    // Only the local authority queues the change. A remote copy also gets here from ApplySyncBody
    // and must not queue what it was just told.
    if (Authority() == kEntityAuthorityLocal)
        QueueSync(kSyncChangeState, index);
    // An animation end received for the previous state must not count for the new one. The heading
    // index records which state a later end has to name.
    m_remoteDone = false;
    m_headingIndex = index;
    m_states->ChangeState(name, 0.0f, false);
}

void KyStoryStateMachineComponent::NotifyStateAnimFinished()
{
    if (Authority() != kEntityAuthorityLocal)
        return;
    // Sends the index along with the end, so that a peer already heading for another state can
    // ignore it.
    const uint8_t index = GetStateIndex(GetCurrentStateName());
    if (index != kNoStateIndex)
        QueueSync(kSyncAnimDone, index);
}

int32_t KyStoryStateMachineComponent::HandleRequestStoryStateMessage(const char* name)
{
    // Checks the state stack itself, while RequestChangeState checks the name table; a name has to
    // be in both to take effect.
    if (name == nullptr || m_states->FindState(name) == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyStoryStateMachineComponent::HandleRequestStoryStateMessage",
              "State %s does not exist for story state machine", name != nullptr ? name : "(null)");
        return kMsgResultNoMatch;
    }
    RequestChangeState(name);
    return kMsgResultHandled;
}

bool KyStoryStateMachineComponent::QueryStateDone(const char* name) const
{
    const StateBase* current = GetCurrentState();
    if (m_owner.Get() == nullptr || current == nullptr)
        return false;
    // A remote copy does not judge by its own clip but waits for the end reported by the
    // authority. If it is asked about a state other than the current one, or about no name, that
    // state counts as done. For example, asking for "react" while in "idle" gives true, while
    // asking for "idle" gives m_remoteDone.
    if (Authority() == kEntityAuthorityRemote)
    {
        const char* currentName = GetCurrentStateName();
        if (name == nullptr || std::strcmp(currentName, name) != 0)
            return true;
        return m_remoteDone;
    }
    // Here the name plays no part: the answer is always about the current state.
    return current->IsAnimFinished();
}

// --- messages -------------------------------------------------------------------

int32_t KyStoryStateMachineComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    // PostTick uses the message's result slot as an input, the menu flag, and not as a place to
    // write to.
    if (id == StorySmMsg::PostTick)
        return HandlePostTick(message.GetArgument<float>(), message.GetResult<bool>());
    if (id == StorySmMsg::RequestStoryState)
        return HandleRequestStoryStateMessage(message.GetArgument<const char*>());
    if (id == StorySmMsg::QueryStoryState)
    {
        if (const char** out = message.GetResult<const char**>())
            *out = GetCurrentStateName();
        return kMsgResultHandled;
    }
    if (id == StorySmMsg::QueryStoryStateDone)
    {
        if (bool* out = message.GetResult<bool*>())
        {
            *out = false;
            *out = QueryStateDone(message.GetArgument<const char*>());
        }
        return kMsgResultHandled;
    }
    if (id == StorySmMsg::InformDeath)
    {
        RunDeath();
        return kMsgResultHandled;
    }
    if (id == StorySmMsg::EnemyControlStartShoot)
    {
        // Passed to whichever state is current; the base version does nothing, so the message has
        // no effect outside a state that overrides it.
        if (StateBase* current = GetCurrentState())
            current->OnStartShoot();
        return kMsgResultHandled;
    }
    if (id == StorySmMsg::UpdateStatsDeath)
    {
        HandleAltDeath(message);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

int32_t KyStoryStateMachineComponent::HandlePostTick(float dt, bool menu)
{
    // Both names stay stored until a graphic component is found, so an early request is retried on
    // each PostTick. The asset is set before the animation is played, since the label is meant for
    // the new asset.
    if (!m_pendingAsset.IsEmpty() && !m_pendingAnimation.IsEmpty())
    {
        const KyEntity* entity = m_owner.Get();
        if (auto* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr)
        {
            KyEntityMessage set(StorySmMsg::SetProperty);
            set.SetArgument<uint32_t>(StorySmMsg::Asset);
            set.SetResult<const char*>(m_pendingAsset.CStr());
            graphic->HandleMessage(set);
            graphic->PlayAnim(m_pendingAnimation, false);
            m_pendingAsset = "";
            m_pendingAnimation = "";
        }
    }
    // The countdown stands still in the menu, and a timeout of 0 or less never starts it. With
    // 0.05 left and steps of 0.03, the first leaves 0.02 and the second about -0.01, which runs
    // the death; the value is then no longer positive, so this does not repeat.
    if (!menu && m_deathTimeout > 0.0f)
    {
        m_deathTimeout -= dt;
        if (m_deathTimeout <= 0.0f)
            RunDeath();
    }
    return kMsgResultHandled;
}

void KyStoryStateMachineComponent::RunDeath()
{
    // Both InformDeath and the timeout lead here; the flag lets the death state and death action
    // happen once per component.
    if (m_deathDone)
        return;
    // After an alternative death the character is already in its own death state, which must not
    // be replaced by the normal one. The death action below still runs.
    if (!m_altDeathDone)
    {
        m_states->ChangeState(m_deathState.CStr(), 0.0f, false);
        const uint8_t index = GetStateIndex(m_deathState.CStr());
        m_remoteDone = false;
        m_headingIndex = index;
        // A death state missing from the name table has no index to send, so peers are not told of
        // it.
        if (index != kNoStateIndex)
            QueueSync(kSyncChangeState, index);
    }
    if (!m_deathAction.IsEmpty())
    {
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
        {
            KyEntityMessage request(StorySmMsg::RequestStoryAction);
            request.SetArgument<const char*>(m_deathAction.CStr());
            // The owner travels in the result slot, telling the receivers which character the
            // action is for.
            request.SetResult<KyEntityHandle>(m_owner);
            entities->SendMsgToSubscribers(request);
        }
    }
    m_deathDone = true;
}

void KyStoryStateMachineComponent::HandleAltDeath(const KyEntityMessage& message)
{
    if (m_altDeathEntity.IsEmpty() || m_altDeathState.IsEmpty())
        return;
    const KyUpdateStatsMessage::tDeathInfo* info = KyUpdateStatsMessage::ReadDeath(message);
    const KyEntity* killer = info != nullptr ? info->killer.Get() : nullptr;
    // The match is on the killer's entity name, exact and case-sensitive; a report without a
    // living killer entity is ignored.
    if (killer == nullptr || std::strcmp(killer->GetName().CStr(), m_altDeathEntity.CStr()) != 0)
        return;
    // Set before the damage is applied, so that a RunDeath caused by that damage leaves the
    // alternative state in place.
    m_altDeathDone = true;
    RequestChangeState(m_altDeathState.CStr());
    // Checked again because the state change runs other code, and the damage below needs the
    // owner.
    if (m_owner.Get() == nullptr)
        return;
    // All the health it has; 100 for a character without a health component.
    float health = 0.0f;
    float maxHealth = 0.0f;
    KyDamageMessage::tApplyDamageInfo hit;
    hit.victim = m_owner;
    hit.attacker = info->killer;
    hit.damage = KyDamageMessage::QueryHealth(m_owner, m_owner, health, maxHealth) ? health : 100.0f;
    KyDamageMessage::ApplyDamage(hit);
}

// --- peers ----------------------------------------------------------------------

size_t KyStoryStateMachineComponent::WriteSyncBody(const SyncEntry* entries, uint32_t count, uint8_t* out)
{
    // Layout is one count byte followed by a type and an index byte per entry, so 2 entries take 5
    // bytes. The limit keeps the output within 1 + 2 * kMaxSyncEntries bytes, which the caller
    // must provide.
    if (count > kMaxSyncEntries)
        count = kMaxSyncEntries;
    size_t at = 0;
    out[at++] = uint8_t(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        out[at++] = entries[i].type;
        out[at++] = entries[i].index;
    }
    return at;
}

bool KyStoryStateMachineComponent::ReadSyncBody(const uint8_t* data, size_t size, SyncEntry* out, uint32_t capacity,
                                                uint32_t& count)
{
    count = 0;
    if (data == nullptr || size < 1)
        return false;
    const size_t named = data[0];
    // Trusts the smaller of the named count and the complete pairs present, so the loop never
    // reads past size. With 6 bytes naming 3 entries, (6 - 1) / 2 gives 2 pairs; both are read and
    // the odd last byte is ignored.
    const size_t whole = (size - 1) / 2;
    const size_t take = named < whole ? named : whole;
    if (named > whole)
        KyLog(kLogWarning, g_logChannelDefault, "KyStoryStateMachineComponent::ReadSyncBody",
              "Story state sync names %zu entries but carries %zu; reading those only", named, whole);
    for (size_t i = 0; i < take && count < capacity; ++i)
        out[count++] = SyncEntry{data[1 + 2 * i], data[2 + 2 * i]};
    return true;
}

void KyStoryStateMachineComponent::ApplySyncBody(void* component, const uint8_t* data, size_t size)
{
    auto* self = static_cast<KyStoryStateMachineComponent*>(component);
    SyncEntry entries[128];
    uint32_t count = 0;
    if (!ReadSyncBody(data, size, entries, 128, count))
        return;
    // Order matters: a change to 6 followed by an end for 6 leaves m_remoteDone true, while the
    // reverse order leaves it false, because the change resets the flag.
    for (uint32_t i = 0; i < count; ++i)
    {
        const SyncEntry& entry = entries[i];
        if (entry.type == kSyncChangeState)
        {
            if (entry.index < kStateCount)
                self->RequestChangeState(kStoryStateNames[entry.index]);
            else
                KyLog(kLogError, g_logChannelDefault, "KyStoryStateMachineComponent::UpdateRemoteSync",
                      "Failed to find state with index %u", unsigned(entry.index));
        }
        else if (entry.type == kSyncAnimDone)
        {
            // An end for a state this copy is no longer heading for is out of date and dropped.
            if (entry.index == self->m_headingIndex)
                self->m_remoteDone = true;
        }
    }
}

void KyStoryStateMachineComponent::UpdateRemoteSync()
{
    KyEntity* entity = m_owner.Get();
    KyComponentNetChannel* channel = KyComponentNetChannel::Get();
    if (entity == nullptr || channel == nullptr)
        return;
    const int32_t authority = int32_t(entity->GetAuthorityState());
    if (authority != m_lastAuthority)
    {
        // Entries queued under the previous authority are thrown away. A side that now holds or
        // requests authority queues its current state instead, giving peers a starting point even
        // if no change follows.
        m_syncCount = 0;
        if (authority == kEntityAuthorityLocal || authority == kEntityAuthorityRequested)
        {
            const uint8_t index = GetStateIndex(GetCurrentStateName());
            if (index != kNoStateIndex)
                QueueSync(kSyncChangeState, index);
        }
    }
    if (authority == kEntityAuthorityLocal || authority == kEntityAuthorityRequested)
    {
        if (m_syncCount > 0)
        {
            // Sized for a full queue: the count byte plus two bytes per entry.
            uint8_t body[1 + 2 * kMaxSyncEntries];
            const size_t size = WriteSyncBody(m_sync, m_syncCount, body);
            channel->Send(*entity, uint8_t(GetSerial()), body, size);
            m_syncCount = 0;
        }
    }
    else if (authority == kEntityAuthorityRemote)
    {
        // The returned frame is kept and passed in again on the next call, so the replay can
        // continue from there.
        m_lastSyncFrame =
            KyComponentNetEvents::Replay(*channel, m_owner, uint8_t(GetSerial()), m_lastSyncFrame, &ApplySyncBody, this);
    }
    // Stored last, since the comparison above needs the value from the previous Tick.
    m_lastAuthority = authority;
}
