/*
 * Drives an entity that counts down, waits for a bonus object or for news that one was accepted,
 * and then gives a reward to the player who touches it. Tick advances the timed steps, OnTrigger
 * answers touches and HandleMessage takes requests and awards from other machines; all three move
 * the same m_state. The rewards come from XML or from a list id and seed, and PopulateRewards
 * gives them hidden clips that ShowReward reveals. Snapshots carry the list choice at creation and
 * the state and timers afterwards. Ending takes two steps: m_finishRequested is set first, and the
 * next PostTick message destroys the entity.
 */
#include "game/pickups/KyRewardDispenserComponent.h"

#include <tinyxml2.h>

#include <new>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyRewardMessage.h"
#include "game/online/KySoundMessage.h"
#include "game/data/KyRewardDataSerializer.h"
#include "game/online/IKyGameFlow.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyLevelCompass_local.h"
#include "game/level/KyLevelEntityLookups.h"
#include "game/objective/KyDefendObjectiveKinds.h"
#include "game/components/KyLevelQueries.h"
#include "game/online/KyGamePerformance.h"
#include "game/level/KyPickupUtils.h"
#include "game/profile/KyPickupItemData.h"

namespace
{
// Message ids are hashes of their names, so a sender reaches this component only by hashing
// exactly the same text. They are constexpr because HandleMessage uses several of them as case
// labels.
constexpr uint32_t kRewardMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kRewardMsgTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kRewardMsgRequestHost = KyHash::Compute("Character.RequestHostAwardReward");
constexpr uint32_t kRewardMsgReceiveRemote = KyHash::Compute("Character.ReceiveRemoteAwardReward");
constexpr uint32_t kRewardMsgBonusAccepted = KyHash::Compute("BonusObjectAccepted");
constexpr uint32_t kRewardMsgDepleted = KyHash::Compute("CoinGenerationDepleted");
constexpr uint32_t kRewardMsgCompass = KyHash::Compute("RewardDispenser.EnableRewardDispenserCompass");
constexpr uint32_t kRewardMsgHasBonus = KyHash::Compute("HasBonusPickupObject");
constexpr uint32_t kRewardMsgDropBonus = KyHash::Compute("DropBonusPickupObject");
constexpr uint32_t kRewardMsgAllow = KyHash::Compute("HandleAllowGeneration");
constexpr uint32_t kRewardMsgAward = KyHash::Compute("AwardReward");
constexpr uint32_t kRewardMsgCountdown = KyHash::Compute("TriggerRoundCountdown");
// Marks a creation snapshot. The bit lies just above the four state bits and apart from 0x20 and
// 0x40, so an update's first byte can never carry it and FromSnapshot can tell the two layouts
// apart.
constexpr uint8_t kRewardCreationMark = 0x10;
constexpr uint32_t kRewardNoIndex = 0xFFFFFFFFu;

// A missing child element leaves the value untouched, so the member defaults from the header stand
// for whatever the XML omits.
template <class T>
void RewardReadChild(const tinyxml2::XMLElement* element, const char* name, T& value)
{
    if (const tinyxml2::XMLElement* child = element->FirstChildElement(name))
        KySerialize::FromXML(child, value);
}

// Sends a message without argument to whoever subscribed to that id; without an entity manager
// nothing is sent.
void RewardBroadcast(uint32_t id)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(id);
        entities->SendMsgToSubscribers(message);
    }
}

// An id of all ones marks an empty reward, which is how a list lookup that found nothing is
// recognised here.
bool RewardIsFilled(const KyRewardData& reward) { return reward.id != 0xFFFFFFFFu; }
}  // namespace

KY_DEFINE_TYPE_RECORD(KyRewardDispenserComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyRewardDispenserComponent::Create() { return new (std::nothrow) KyRewardDispenserComponent(); }

// Copies only the settings that ReadXml fills in. State, timers, clips, list id and seed keep
// their defaults, so a clone starts at idle and builds its own clips. A new XML setting must be
// added here too, or clones lose it.
KyComponentBase* KyRewardDispenserComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyRewardDispenserComponent*>(created);
    const auto* from = static_cast<const KyRewardDispenserComponent*>(source);
    copy->m_initialIdleTime = from->m_initialIdleTime;
    copy->m_cycleTime = from->m_cycleTime;
    copy->m_rewards = from->m_rewards;
    copy->m_awardFrame = from->m_awardFrame;
    copy->m_waitsForBonusObject = from->m_waitsForBonusObject;
    copy->m_initialAwardDelayBase = from->m_initialAwardDelayBase;
    copy->m_initialAwardDelayExtra = from->m_initialAwardDelayExtra;
    copy->m_useCompass = from->m_useCompass;
    copy->m_useReminder = from->m_useReminder;
    return copy;
}

bool KyRewardDispenserComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    RewardReadChild(element, "initialidletime", m_initialIdleTime);
    RewardReadChild(element, "cycletime", m_cycleTime);
    RewardReadChild(element, "awardframe", m_awardFrame);
    RewardReadChild(element, "waitsforbonusobject", m_waitsForBonusObject);
    // The delay is either a plain number or a min and max pair, kept as a base and an extra. A min
    // of 2 and a max of 5 give base 2 and extra 3. With a min but no readable max, both members
    // keep their earlier values.
    if (const tinyxml2::XMLElement* delay = element->FirstChildElement("initialawarddelay"))
    {
        const tinyxml2::XMLElement* min = delay->FirstChildElement("min");
        if (min == nullptr)
        {
            KySerialize::FromXML(delay, m_initialAwardDelayBase);
            m_initialAwardDelayExtra = 0.0f;
        }
        else
        {
            float lo = 0.0f;
            float hi = 0.0f;
            KySerialize::FromXML(min, lo);
            if (KySerialize::FromXML(delay, "max", hi))
            {
                m_initialAwardDelayBase = lo;
                m_initialAwardDelayExtra = hi - lo;
            }
        }
    }
    RewardReadChild(element, "usecompass", m_useCompass);
    RewardReadChild(element, "usereminder", m_useReminder);
    if (const tinyxml2::XMLElement* list = element->FirstChildElement("rewardlist"))
    {
        // A list in the XML replaces the earlier rewards instead of adding to them; without a list
        // element they stay.
        m_rewards.clear();
        for (const tinyxml2::XMLElement* child = list->FirstChildElement("reward"); child != nullptr;
             child = child->NextSiblingElement("reward"))
        {
            KyRewardData reward;
            KySerialize::FromXML(child, reward);
            m_rewards.push_back(reward);
        }
    }
    return true;
}

// Every authority state except remote counts as having authority. Without an entity the answer is
// false, so a detached component never awards on its own decision.
bool KyRewardDispenserComponent::HasAuthority() const
{
    const KyEntity* owner = GetEntity();
    return owner != nullptr && owner->GetAuthorityState() != kEntityAuthorityRemote;
}

// Does nothing when the entity, its graphic, the clip or the label is missing, so a graphic need
// not have all the labels used here.
void KyRewardDispenserComponent::ShowLabel(const char* label)
{
    const KyEntity* owner = GetEntity();
    const KyGraphicComponent* graphic = owner != nullptr ? owner->GetComponent<KyGraphicComponent>() : nullptr;
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    if (clip != nullptr && clip->HasFrameLabel(label))
        clip->GotoAndStopLabel(label, false);
}

void KyRewardDispenserComponent::CreateRewardClip(const KyRewardData& reward)
{
    KyEntity* owner = GetEntity();
    if (owner == nullptr || reward.graphic.IsEmpty())
        return;
    // The map key is the hash of the graphic's name, which makes repeated calls harmless:
    // PopulateRewards may run more than once and still adds one clip per graphic.
    const uint32_t key = KyHash::Compute(reward.graphic.CStr());
    if (m_rewardClips.count(key) != 0)
        return;
    KyMovieClipHandle handle;
    KyMovieClipHandle::NewMovieClip(handle, reward.graphic.CStr());
    KyMovieClipObject* clip = handle.Get();
    // A clip that could not be made is not stored, so a later call for the same graphic tries
    // again.
    if (clip == nullptr)
        return;
    owner->AddChild(clip, 0);
    clip->SetClipFlags(uint8_t(clip->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
    clip->SetPlayMode(KyMovieClipObject::kPlayHoldOnFrame);
    clip->GotoAndStop(uint16_t(reward.frame), false);
    clip->SetVisible(false);
    m_rewardClips.emplace(key, handle);
}

KyMovieClipObject* KyRewardDispenserComponent::FindRewardClip(const char* graphic) const
{
    const auto found = m_rewardClips.find(KyHash::Compute(graphic));
    return found != m_rewardClips.end() ? found->second.Get() : nullptr;
}

// Touches only the clip at m_index. Code that changes the index must therefore hide the old reward
// first, or its clip stays visible.
void KyRewardDispenserComponent::ShowReward(bool visible)
{
    if (m_index >= m_rewards.size() || m_rewards[m_index].graphic.IsEmpty())
        return;
    if (KyMovieClipObject* clip = FindRewardClip(m_rewards[m_index].graphic.CStr()))
        clip->SetVisible(visible);
}

void KyRewardDispenserComponent::UpdateCompass()
{
    // The reminder takes precedence over the plain compass. If no graphic bounds were found at
    // PostInitialize, the entity counts as off screen, and the full-screen compass stays up until
    // the award.
    if (m_useReminder && m_compassEnabled)
    {
        KyLevelCompass::BroadcastObjectEntry(GetEntity(), true, 1);
        // Pointed at while off screen until he has given his reward.
        const bool onScreen =
            m_graphicBoundsValid && KyDefendObjectiveKinds::IsBoxOnScreen(GetEntity(), m_graphicBounds);
        if (onScreen || m_awarded)
            KyUpdateCompassMessage::HideFullScreenCompass();
        else
            KyUpdateCompassMessage::ShowFullScreenCompass();
    }
    else if (m_useCompass && m_compassEnabled)
        KyLevelCompass::BroadcastObjectEntry(GetEntity(), true, 2);
}

void KyRewardDispenserComponent::RemoveRewardClips()
{
    for (auto& entry : m_rewardClips)
        entry.second.RemoveFromParentAndRelease();
    m_rewardClips.clear();
}

// Builds the reward list, its clips and the starting index. A chosen list entry comes first, then
// a list id; with neither, the rewards already in m_rewards are kept. It runs from PostInitialize
// and again when a creation snapshot brings new list data.
void KyRewardDispenserComponent::PopulateRewards()
{
    if (m_listIndex != kRewardNoIndex)
    {
        // The host's entry of the list, the same on every machine.
        m_rewards.clear();
        const KyRewardData reward = KyRewardMessage::PopulateRewardSingleItem(KyHash::FromValue(m_rewardListId),
                                                                              m_listIndex);
        if (RewardIsFilled(reward))
            m_rewards.push_back(reward);
    }
    else if (m_rewardListId != 0xFFFFFFFFu)
        KyRewardMessage::PopulateRewardDispenser(KyHash::FromValue(m_rewardListId), m_cycleRewards, m_rewardSeed,
                                                 m_rewards);
    for (const KyRewardData& reward : m_rewards)
        CreateRewardClip(reward);
    if (m_rewards.size() < 2)
    {
        m_index = 0;
        return;
    }
    // The starting reward is drawn from the seed, not from the shared random manager, so machines
    // with the same seed and the same list start on the same reward. The mask drops the top bit
    // and the remainder keeps the index in range: a draw of 7 with three rewards gives index 1.
    KyRandNumGenerator<KyRandomSeed> random;
    random.Reseed(m_rewardSeed);
    m_index = (random.NextUInt32() & 0x7FFFFFFFu) % uint32_t(m_rewards.size());
}

void KyRewardDispenserComponent::SetSingleRewardFromList(uint32_t listId, uint32_t index)
{
    m_rewardListId = listId;
    // Zero turns cycling off and also moves the count of created rewards: it is reported below, at
    // creation, and AwardReward then does not report it again.
    m_cycleRewards = 0;
    const KyRewardData reward = KyRewardMessage::PopulateRewardSingleItem(KyHash::FromValue(listId), index);
    if (!RewardIsFilled(reward))
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyRewardDispenserComponent::SetSingleRewardFromList",
              "Failed to resolve reward %d for list(0x%x)", int32_t(index), listId);
        return;
    }
    // Set only after the reward was found. From then on PopulateRewards clears the list and looks
    // this entry up again, so the reward pushed here does not end up in it twice.
    m_listIndex = index;
    m_rewards.push_back(reward);
    CreateRewardClip(reward);
    KyRewardMessage::InformRewardCreated(KyRewardData::eRewardType(reward.type), 1);
}

// Subscribes, starts the timers and prepares the rewards. Each subscription made here has its
// counterpart in RemoveEntity, so the two lists must be changed together.
void KyRewardDispenserComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    KyPickupUtils::Subscribe(*this, kRewardMsgPostTick, true);
    KyPickupUtils::Subscribe(*this, kRewardMsgBonusAccepted, true);
    KyPickupUtils::Subscribe(*this, kRewardMsgCompass, true);
    m_cycleTimer = m_cycleTime;
    m_timer = m_initialIdleTime;
    ShowLabel("idle");
    // OnTrigger measures the pickup cooldown from this moment, so a player already standing on the
    // dispenser does not set it off at once.
    m_startTime = KyPickupUtils::GetLevelPlayTime();
    PopulateRewards();
    if (KyEntity* owner = GetEntity())
    {
        KyBounds2D bounds;
        KyLevelEntityLookups::GetGraphicBounds(owner, bounds);
        m_graphicBoundsValid = bounds.m_valid;
        if (bounds.m_valid)
        {
            // Bounds are stored relative to the entity's position: a left edge at 120 with the
            // entity at 100 is kept as 20.
            const Math::KyVector3& at = owner->GetPosition();
            m_graphicBounds[0] = bounds.m_left - at.x;
            m_graphicBounds[1] = bounds.m_top - at.y;
            m_graphicBounds[2] = bounds.m_right - at.x;
            m_graphicBounds[3] = bounds.m_bottom - at.y;
        }
    }
}

void KyRewardDispenserComponent::RemoveEntity()
{
    KyPickupUtils::Subscribe(*this, kRewardMsgPostTick, false);
    KyPickupUtils::Subscribe(*this, kRewardMsgBonusAccepted, false);
    KyPickupUtils::Subscribe(*this, kRewardMsgCompass, false);
    if (GetEntity() != nullptr)
    {
        KyLevelCompass::BroadcastObjectEntry(GetEntity(), false, 1);
        KyUpdateCompassMessage::HideFullScreenCompass();
    }
    RemoveRewardClips();
    KyComponentBase::RemoveEntity();
}

// Opens the dispenser for touches. One that waits for a bonus object reveals its reward clip; the
// other kind tells its own entity to allow generation and shows the reward label. The latter can
// end through the depleted message instead of a touch.
void KyRewardDispenserComponent::EnterReady()
{
    m_state = kStateReady;
    if (m_waitsForBonusObject)
        ShowReward(true);
    else
    {
        KyEntityMessage allow(kRewardMsgAllow);
        allow.SetArgument(true);
        SendMsgToEntity(allow);
        ShowLabel("reward");
    }
}

// Enters a state together with its visible effects and timer. Tick and OnTrigger often set m_state
// directly and repeat the effects they need, so a change to a state's entry effects must be made
// in those places as well.
void KyRewardDispenserComponent::SetState(int32_t state)
{
    m_state = state;
    switch (state)
    {
    case kStateIdle:
    case kStateAwarded:
        ShowReward(false);
        break;
    case kStateHold:
        if (m_waitsForBonusObject)
            ShowLabel("hold");
        break;
    case kStateDelay:
        // Picks a delay between base and base plus extra. With base 2 and extra 3, a random value
        // of 0.5 gives 3.5; with no extra the base is used as it is.
        m_timer = m_initialAwardDelayExtra > 0.0f
                      ? m_initialAwardDelayBase + KyRandNumManager::GetInstance()->RandUnit() * m_initialAwardDelayExtra
                      : m_initialAwardDelayBase;
        break;
    case kStatePrepare:
        m_timer = 0.0f;
        if (!m_waitsForBonusObject)
            ShowLabel("reward");
        break;
    case kStateReady:
        EnterReady();
        break;
    case kStateClearing:
        ShowLabel("bonusclear");
        break;
    default:
        break;
    }
}

// Gives the reward to the player, tells the subscribers, plays the pickup sound and starts the
// countdown. It does nothing once awarded or finishing. It does not change m_state; the callers
// set the awarded state and hide the clip.
void KyRewardDispenserComponent::AwardReward(const KyRewardData& reward, const KyEntityHandle& player)
{
    if (GetEntity() == nullptr || m_awarded || m_finishRequested || m_finished)
        return;
    // Only a cycling dispenser reports its reward here, since a single reward was reported when it
    // was created. A coin reward counts by its metadata, so 25 reports 25, while other types, or a
    // value of 1 or less, report 1.
    if (m_cycleRewards == 1)
    {
        const int32_t amount = reward.type == KyRewardData::kTypeCoin && reward.intmetadata > 1 ? reward.intmetadata : 1;
        KyRewardMessage::InformRewardCreated(KyRewardData::eRewardType(reward.type), uint32_t(amount));
    }
    KyPickupItemData data;
    IKyGameFlow* game = IKyGameFlow::Peek();
    data.m_perfLevel = game != nullptr && game->GetGamePerformance() != nullptr
                           ? game->GetGamePerformance()->GetPerformanceLevel()
                           : 0u;
    data.m_uuid.Create();
    data.m_event = 1;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        // Both messages point at the caller's reward and at the local data, so receivers must not
        // keep these pointers after the call.
        KyEntityMessage award(kRewardMsgAward);
        award.SetArgument(&reward);
        award.SetResult(&data);
        entities->SendMsg(player, award);
        KyEntityMessage broadcast(kRewardMsgAward);
        broadcast.SetArgument(&reward);
        broadcast.SetResult(&data);
        entities->SendMsgToSubscribers(broadcast);
    }
    if (!reward.pickupsound.IsEmpty())
    {
        KySoundPlayHandle ignored;
        KySoundMessage::RequestPlaySound(ignored, GetEntityHandle(), player, reward.pickupsound.CStr(), false, false,
                                         false);
    }
    RewardBroadcast(kRewardMsgCountdown);
    m_awarded = true;
}

// Answers a touch in two states only: in ready it gives the reward, in hold it takes the bonus
// object. Leaving the trigger, or touching it before the cooldown has passed, is ignored.
int32_t KyRewardDispenserComponent::OnTrigger(const KyEntityMessage& message)
{
    if (m_finishRequested || m_finished || (m_state != kStateReady && m_state != kStateHold) ||
        KyTriggerMessage::GetFlag(message) == KyTriggerMessage::kFlagLeft ||
        KyPickupUtils::GetLevelPlayTime() < m_startTime + KyPickupUtils::GetPickupCooldown())
        return kMsgResultNotHandled;
    const KyEntityHandle other = KyTriggerMessage::GetOtherHandle(message);
    if (other.IsNull())
        return kMsgResultNotHandled;
    bool refused = false;
    const KyEntityHandle player = KyPickupUtils::ResolveCollector(other, false, refused);
    if (player.IsNull())
        return kMsgResultNoMatch;
    if (m_state == kStateReady)
    {
        if (m_index < m_rewards.size())
        {
            // A machine without authority only asks, and leaves its state alone. Its award arrives
            // later as the remote award message.
            if (!HasAuthority())
            {
                KyGameEntityUtils::SendRemoteRequestReward(GetEntityHandle(), player, m_index);
                return kMsgResultNotHandled;
            }
            AwardReward(m_rewards[m_index], player);
            KyGameEntityUtils::SendRemoteRewardAwarded(GetEntityHandle(), player, m_index);
            m_state = kStateAwarded;
            ShowReward(false);
            return kMsgResultHandled;
        }
        // Reached when there is no reward at the index, for instance with an empty list: the
        // countdown is still started, but the state stays ready.
        if (HasAuthority())
            RewardBroadcast(kRewardMsgCountdown);
        return kMsgResultNotHandled;
    }
    // Asks the player whether a bonus object is carried; only a handled answer counts as yes.
    KyEntityMessage has(kRewardMsgHasBonus);
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || entities->SendMsg(player, has) != kMsgResultHandled)
        return kMsgResultNotHandled;
    RewardBroadcast(kRewardMsgDropBonus);
    // Both flags were already checked on entry, so only the messages sent since then could have
    // set them.
    if (!m_finishRequested && !m_finished)
    {
        m_state = kStatePrepare;
        m_timer = 0.0f;
        if (!m_waitsForBonusObject)
            ShowLabel("reward");
        // This component subscribes to this message as well. A dispenser that waits for the bonus
        // object ignores it and stays in prepare; the other kind goes to the delay state.
        RewardBroadcast(kRewardMsgBonusAccepted);
    }
    return kMsgResultNotHandled;
}

void KyRewardDispenserComponent::Tick(float dt)
{
    switch (m_state)
    {
    case kStateIdle:
        if (m_timer > 0.0f)
            m_timer -= dt;
        // The idle time alone is not enough: hold is entered only in a level of type 1.
        if (!m_finishRequested && !m_finished && m_timer <= 0.0f && KyLevelUtils::GetLevelType() == 1)
        {
            m_state = kStateHold;
            if (m_waitsForBonusObject)
                ShowLabel("hold");
        }
        break;
    case kStateDelay:
        m_timer -= dt;
        if (m_timer <= 0.0f)
        {
            m_state = kStatePrepare;
            m_timer = 0.0f;
            if (!m_waitsForBonusObject)
                ShowLabel("reward");
        }
        break;
    case kStatePrepare:
        m_timer -= dt;
        // OnTrigger and Tick enter prepare with a zero timer, so it normally lasts until the next
        // tick.
        if (m_timer <= 0.0f)
            EnterReady();
        break;
    case kStateReady:
        if (m_rewards.size() > 1 && m_cycleRewards == 1)
        {
            m_cycleTimer -= dt;
            if (m_cycleTimer <= 0.0f)
            {
                // Hide, advance, then show, because ShowReward works on the current index. With
                // three rewards, index 2 wraps to 0.
                ShowReward(false);
                m_index = m_index + 1 >= m_rewards.size() ? 0u : m_index + 1;
                m_cycleTimer = m_cycleTime;
                ShowReward(true);
            }
        }
        break;
    case kStateAwarded:
        // Awarded lasts a single tick here, then the clearing label is shown.
        m_state = kStateClearing;
        ShowLabel("bonusclear");
        break;
    case kStateClearing:
        if (GetEntity() != nullptr)
        {
            const KyGraphicComponent* graphic = GetEntity()->GetComponent<KyGraphicComponent>();
            const KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
            // Finishing waits for the clip's last frame; without a clip it is requested at once.
            if (clip == nullptr || clip->GetCurrentFrame() >= clip->GetFrameCount())
                m_finishRequested = true;
        }
        break;
    default:
        break;
    }
}

int32_t KyRewardDispenserComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kRewardMsgPostTick:
        if (GetEntity() == nullptr)
            return kMsgResultHandled;
        if (m_finishRequested)
        {
            // The request is cleared before Destroy, so a further PostTick cannot destroy the
            // entity a second time.
            m_finishRequested = false;
            m_finished = true;
            GetEntity()->Destroy();
        }
        else
            UpdateCompass();
        return kMsgResultHandled;
    case kRewardMsgTrigger:
        return OnTrigger(message);
    case kRewardMsgRequestHost:
    case kRewardMsgReceiveRemote:
    {
        const uint32_t index = message.GetArgument<unsigned int>();
        const KyEntityHandle player = KyEntityHandle::FromIndex(message.GetResult<int>());
        const bool request = message.GetId() == kRewardMsgRequestHost;
        const bool authority = GetEntity() != nullptr && HasAuthority();
        // A request is accepted only with authority and an award notice only without it, so
        // neither message acts on the wrong side. The index must also exist in this machine's
        // list.
        if ((request ? !authority : authority) || (request && (m_finishRequested || m_finished)) ||
            !player.IsValid() || index >= m_rewards.size())
            return kMsgResultNoMatch;
        // Uses the index from the message, not m_index, because cycling may show another reward
        // here at that moment.
        AwardReward(m_rewards[index], player);
        if (request)
            KyGameEntityUtils::SendRemoteRewardAwarded(GetEntityHandle(), player, index);
        m_state = kStateAwarded;
        ShowReward(false);
        return kMsgResultHandled;
    }
    case kRewardMsgBonusAccepted:
        // Only a dispenser that does not wait for a bonus object itself starts its award delay on
        // this news.
        if (!m_waitsForBonusObject)
            SetState(kStateDelay);
        return kMsgResultHandled;
    case kRewardMsgDepleted:
        m_finishRequested = true;
        return kMsgResultHandled;
    case kRewardMsgCompass:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        m_compassEnabled = message.GetArgument<bool>();
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

// Mode 2 writes the creation data: the mark and four 32-bit words. Other modes write the serial, a
// state byte and the optional timers, or return false when the serial is 0.
bool KyRewardDispenserComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    if (mode == 2)
    {
        stream.WriteU8(kRewardCreationMark);
        stream.WriteU32(m_rewardListId);
        stream.WriteU32(m_rewardSeed);
        stream.WriteU32(m_cycleRewards);
        stream.WriteU32(m_listIndex);
        return true;
    }
    if (GetSerial() == 0)
        return false;
    stream.WriteU8(uint8_t(GetSerial()));
    const bool timed = m_timer > 0.0f;
    const bool cycling = mode == 0 && m_rewards.size() > 1 && m_cycleRewards == 1;
    // The low four bits hold the state, 0x20 announces a timer and 0x40 an index with its cycle
    // timer. Ready while cycling with no timer running gives 0x44; delay with time left gives
    // 0x22.
    stream.WriteU8(uint8_t((m_state & 0xF) | (timed ? 0x20 : 0) | (cycling ? 0x40 : 0)));
    if (timed)
        KyPickupUtils::WriteFloat(stream, m_timer);
    if (cycling)
    {
        // The index travels in one byte, so it can express 0 to 255.
        stream.WriteU8(uint8_t(m_index));
        KyPickupUtils::WriteFloat(stream, m_cycleTimer);
    }
    return true;
}

bool KyRewardDispenserComponent::FromSnapshot(KyInputStream& stream)
{
    uint8_t packed = 0;
    if (!KyPickupUtils::ReadExact(stream, &packed, 1))
        return false;
    if ((packed & kRewardCreationMark) != 0)
    {
        uint8_t words[16];
        if (!KyPickupUtils::ReadExact(stream, words, sizeof(words)))
            return false;
        m_rewardListId = KyPickupUtils::U32At(words);
        m_rewardSeed = KyPickupUtils::U32At(words + 4);
        m_cycleRewards = KyPickupUtils::U32At(words + 8);
        m_listIndex = KyPickupUtils::U32At(words + 12);
        PopulateRewards();
        // Counts a single reward on the receiving machine too, as SetSingleRewardFromList does on
        // the creating one.
        if (m_cycleRewards == 0 && !m_rewards.empty())
            KyRewardMessage::InformRewardCreated(KyRewardData::eRewardType(m_rewards[0].type), 1);
        return true;
    }
    // Both optional parts are read before anything is judged, so the stream ends at the right
    // place even when the state is ignored.
    uint8_t timerBytes[4] = {};
    if ((packed & 0x20) != 0 && !KyPickupUtils::ReadExact(stream, timerBytes, sizeof(timerBytes)))
        return false;
    uint8_t cycleBytes[5] = {};
    if ((packed & 0x40) != 0 && !KyPickupUtils::ReadExact(stream, cycleBytes, sizeof(cycleBytes)))
        return false;
    const int32_t state = packed & 0xF;
    if (state > kStateClearing)
        return true;  // no such state: ignored whole
    // Taken before SetState, so that entering ready reveals the sender's reward and not the local
    // one.
    if ((packed & 0x40) != 0 && cycleBytes[0] < m_rewards.size())
    {
        m_index = cycleBytes[0];
        m_cycleTimer = KyPickupUtils::FloatAt(cycleBytes + 1);
    }
    if (state < m_state)
        return true;
    if (state > m_state)
        SetState(state);
    // Must follow SetState, which draws its own random time on entering delay; the sender's value
    // replaces it. Without the timer bit the timer becomes zero.
    m_timer = (packed & 0x20) != 0 ? KyPickupUtils::FloatAt(timerBytes) : 0.0f;
    return true;
}
