// The loose power-up item and the power-up dispenser.
#include "game/pickups/KyPowerupItemComponent.h"

#include <tinyxml2.h>

#include <cmath>
#include <new>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyEngine.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyLevelShopMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KyPowerupMessage.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyPowerupDataSerializer.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyPickupUtils.h"

namespace
{
// The hashes are computed at compile time, so they can serve as case labels in the two
// HandleMessage switches. Two names with the same hash in one switch would not compile.
constexpr uint32_t kPowerupMsgTrigger = KyHash::Compute("Trigger");
constexpr uint32_t kPowerupMsgPostTick = KyHash::Compute("PostTick");
constexpr uint32_t kPowerupMsgRemote = KyHash::Compute("RemotePickupItem");
constexpr uint32_t kPowerupMsgRequestHost = KyHash::Compute("CharacterRequestHostAttachPowerup");
constexpr uint32_t kPowerupMsgReceiveRemote = KyHash::Compute("CharacterReceiveRemoteAttachPowerup");
constexpr uint32_t kPowerupMsgPurchased = KyHash::Compute("InformPurchasedLevelShopItem");
constexpr uint32_t kPowerupMsgQueryInside = KyHash::Compute("QueryEntityInside");
constexpr uint32_t kPowerupMsgQueryId = KyHash::Compute("QueryPowerupIdHash");
constexpr uint32_t kPowerupMsgEnable = KyHash::Compute("SetEnableDispense");

// Null passes through at both steps, so callers may hand in GetEntity() unchecked and need only
// test the clip they get back.
KyMovieClipObject* PowerupClipOf(const KyEntity* entity)
{
    const KyGraphicComponent* graphic = entity != nullptr ? entity->GetComponent<KyGraphicComponent>() : nullptr;
    return graphic != nullptr ? graphic->GetClip() : nullptr;
}

// A player entity this machine moves: only its own players ask for a shop.
int32_t PowerupLocalPlayerIndex(const KyEntityHandle& handle)
{
    const KyEntity* entity = handle.IsValid() ? handle.Get() : nullptr;
    // Gives -1 for an invalid handle, a vanished entity or one whose authority is not local.
    // Callers therefore test for a value of 0 or more before they send a shop request.
    if (entity == nullptr || entity->GetAuthorityState() != kEntityAuthorityLocal)
        return -1;
    return KyGameEntityUtils::GetPlayerIndex(handle);
}

// A missing child element leaves the value as it was, so a setting left out of the XML keeps its
// earlier value.
template <class T>
void PowerupReadChild(const tinyxml2::XMLElement* element, const char* name, T& value)
{
    if (const tinyxml2::XMLElement* child = element->FirstChildElement(name))
        KySerialize::FromXML(child, value);
}
}  // namespace

// --- Item -----------------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyPowerupItemComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyPowerupItemComponent::Create() { return new (std::nothrow) KyPowerupItemComponent(); }

KyComponentBase* KyPowerupItemComponent::Clone(const KyComponentBase* source)
{
    return KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
}

void KyPowerupItemComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    // The item destroys itself in PostTick, so it has to be subscribed for as long as it lives.
    // RemoveEntity drops the subscription again.
    KyPickupUtils::Subscribe(*this, kPowerupMsgPostTick, true);
    // The trigger case measures from this time through IsTooEarly, so a touch right after spawning
    // does not collect the item.
    m_spawnTime = KyPickupUtils::GetLevelPlayTime();
}

void KyPowerupItemComponent::RemoveEntity()
{
    KyPickupUtils::Subscribe(*this, kPowerupMsgPostTick, false);
    KyComponentBase::RemoveEntity();
}

// Looks the id up in the game design data and copies the entry, so the item does not depend on the
// table afterwards. With no design data, no manager or an unknown id it returns early and the
// present power-up and clip frame stay.
void KyPowerupItemComponent::SetPowerup(uint32_t id)
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyPowerupDataManager* powerups = design != nullptr ? design->GetPowerupDataManager() : nullptr;
    const KyPowerupData* found = powerups != nullptr ? powerups->FindPowerupData(id) : nullptr;
    if (found == nullptr)
        return;
    m_powerup.id = found->id;
    m_powerup.type = found->type;
    m_powerup.frame = found->frame;
    m_powerup.lifetime = found->lifetime;
    m_powerup.graphic = found->graphic;
    m_powerup.particle = found->particle;
    m_powerup.modifiers = found->modifiers;
    m_powerup.levelShopItems = found->levelShopItems;
    if (KyMovieClipObject* clip = PowerupClipOf(GetEntity()))
        clip->GotoAndStop(uint16_t(m_powerup.frame), false);
}

int32_t KyPowerupItemComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kPowerupMsgTrigger:
    {
        // m_collected covers the time from pickup to the next PostTick and m_removed the time
        // after it, so a second touch in either span gives nothing. An item whose type is not
        // kPowerupTypeModifiers cannot be collected by touch at all.
        if (m_collected || m_removed || KyTriggerMessage::GetFlag(message) != KyTriggerMessage::kFlagEntered ||
            KyPickupUtils::IsTooEarly(m_spawnTime) || m_powerup.type != kPowerupTypeModifiers)
            return kMsgResultNotHandled;
        const KyEntityHandle other = KyTriggerMessage::GetOtherHandle(message);
        if (other.IsNull())
            return kMsgResultNotHandled;
        bool refused = false;
        const KyEntityHandle collector = KyPickupUtils::ResolveCollector(other, false, refused);
        if (collector.IsNull())
            return kMsgResultNoMatch;
        // Only an accepted power-up uses up the item. If AttachPowerup returns false, nothing is
        // replicated, m_collected stays false and the item can be touched again, though the
        // message still counts as handled.
        if (KyPowerupMessageDefs::AttachPowerup(m_powerup, GetEntityHandle()))
        {
            // The collector's machine tells the others (they take its word only).
            KyPickupUtils::ReplicatePickup(GetEntityHandle(), collector);
            m_collected = true;
        }
        return kMsgResultHandled;
    }
    case kPowerupMsgPostTick:
        // Destruction waits for this message instead of happening inside the trigger or remote
        // case, so the entity is still there while those handlers run. m_removed is set before
        // Destroy, which keeps the pickup cases closed from then on.
        if (m_collected)
        {
            m_collected = false;
            m_removed = true;
            if (KyEntity* owner = GetEntity())
                owner->Destroy();
        }
        return kMsgResultHandled;
    case kPowerupMsgRemote:
        // The same pickup reported by another machine. It attaches the power-up here but does not
        // replicate it, since passing it on again would echo the pickup between machines.
        if (m_collected || m_removed || !KyPowerupMessageDefs::AttachPowerup(m_powerup, GetEntityHandle()))
            return kMsgResultNotHandled;
        m_collected = true;
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

bool KyPowerupItemComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    if (mode != 2)
        return false;
    // The id is the whole payload. FromSnapshot rebuilds the other fields through SetPowerup, so
    // both machines need the same design data for that id.
    stream.WriteU32(m_powerup.id);
    return true;
}

bool KyPowerupItemComponent::FromSnapshot(KyInputStream& stream)
{
    // The four bytes match the one WriteU32 in ToSnapshot. A short read fails before the power-up
    // is touched.
    uint8_t bytes[4];
    if (!KyPickupUtils::ReadExact(stream, bytes, sizeof(bytes)))
        return false;
    SetPowerup(KyPickupUtils::U32At(bytes));
    return true;
}

// --- Dispenser --------------------------------------------------------------

KY_DEFINE_TYPE_RECORD(KyPowerupDispenserComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyPowerupDispenserComponent::Create() { return new (std::nothrow) KyPowerupDispenserComponent(); }

KyComponentBase* KyPowerupDispenserComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    auto* copy = static_cast<KyPowerupDispenserComponent*>(created);
    const auto* from = static_cast<const KyPowerupDispenserComponent*>(source);
    // Copies the settings that ReadXml fills, and nothing of the running state: index, timers,
    // flags and the list of entities inside are not carried over. PostInitialize picks the clone's
    // own start index.
    copy->m_offerCooldown = from->m_offerCooldown;
    copy->m_lonelyCooldown = from->m_lonelyCooldown;
    copy->m_shrugCooldown = from->m_shrugCooldown;
    copy->m_playerRange = from->m_playerRange;
    copy->m_cycleTime = from->m_cycleTime;
    copy->m_powerupList = from->m_powerupList;
    return copy;
}

// A shop must be the only entry. One shop alone passes, as does an empty list or a list with no
// shop; a shop plus one modifier power-up fails, and so do two shops. For a valid shop list the
// index therefore stays at 0 while the cycle runs.
bool KyPowerupDispenserComponent::ValidatePowerups(const std::vector<KyPowerupData>& list)
{
    int32_t shops = 0;
    for (const KyPowerupData& powerup : list)
        shops += powerup.type == kPowerupTypeLevelShop ? 1 : 0;
    if (shops >= 2)
    {
        KyLog(kLogError, g_logChannelDefault, "KyPowerupDispenserComponent::ValidatePowerups",
              "Powerup sequence can only contain 1 level shop");
        return false;
    }
    if (shops == 1 && list.size() > 1)
    {
        KyLog(kLogError, g_logChannelDefault, "KyPowerupDispenserComponent::ValidatePowerups",
              "Powerup sequence cannot contain a mix of level shops and others");
        return false;
    }
    return true;
}

bool KyPowerupDispenserComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element == nullptr)
        return true;
    PowerupReadChild(element, "offercooldown", m_offerCooldown);
    PowerupReadChild(element, "lonelycooldown", m_lonelyCooldown);
    PowerupReadChild(element, "shrugcooldown", m_shrugCooldown);
    PowerupReadChild(element, "playerrange", m_playerRange);
    PowerupReadChild(element, "cycletime", m_cycleTime);
    if (const tinyxml2::XMLElement* list = element->FirstChildElement("poweruplist"))
    {
        // The list in the XML replaces the present one rather than adding to it. An empty
        // poweruplist element clears it, while a missing element leaves it alone.
        m_powerupList.clear();
        for (const tinyxml2::XMLElement* child = list->FirstChildElement("powerup"); child != nullptr;
             child = child->NextSiblingElement("powerup"))
        {
            KyPowerupData powerup;
            KySerialize::FromXML(child, powerup);
            m_powerupList.push_back(powerup);
        }
    }
    return ValidatePowerups(m_powerupList);
}

bool KyPowerupDispenserComponent::HasAuthority() const
{
    const KyEntity* owner = GetEntity();
    // Every state other than remote counts as authority, not just the local one. Without an entity
    // there is none.
    return owner != nullptr && owner->GetAuthorityState() != kEntityAuthorityRemote;
}

const KyPowerupData* KyPowerupDispenserComponent::Shown() const
{
    // Null when the list is empty or the index lies past its end, which can happen because
    // FromSnapshot takes the index as sent. The pointer goes into m_powerupList and is good only
    // until that list changes.
    return m_index < m_powerupList.size() ? &m_powerupList[m_index] : nullptr;
}

bool KyPowerupDispenserComponent::ShowsShop() const
{
    const KyPowerupData* shown = Shown();
    return shown != nullptr && shown->type == kPowerupTypeLevelShop;
}

int32_t KyPowerupDispenserComponent::GetShopId() const
{
    // Read from the entity: its id may be given after the component joined it.
    const KyEntity* owner = GetEntity();
    return owner != nullptr ? owner->GetNetworkId() : KyEntityHandle::kNoNetworkId;
}

void KyPowerupDispenserComponent::RemoveShopItem()
{
    if (!m_shopItemClip.IsEmpty())
        m_shopItemClip.RemoveFromParentAndRelease();
}

void KyPowerupDispenserComponent::ShowShopItem()
{
    if (!ShowsShop())
        return;
    // The old item goes first, so there is at most one, and each early return below leaves the
    // dispenser without an item rather than with an outdated one.
    RemoveShopItem();
    KyEntity* owner = GetEntity();
    if (owner == nullptr)
        return;
    KyLevelShopMessage::ItemVisualData visual;
    // Shown() needs no null check here because ShowsShop() has already found an entry. An empty
    // visual name means there is nothing to draw.
    KyLevelShopMessage::QueryCurrentItemVisualData(GetShopId(), KyHash::FromValue(Shown()->id), visual);
    if (visual.visualName.IsEmpty())
        return;
    KyMovieClipHandle::NewMovieClip(m_shopItemClip, visual.visualName.CStr());
    KyMovieClipObject* item = m_shopItemClip.Get();
    if (item == nullptr)
        return;
    item->GotoAndStop(uint16_t(visual.visualValue), false);
    item->SetClipFlags(uint8_t(item->GetClipFlags() | KyMovieClipObject::kClipWorldUnits));
    item->SetRotation(-90.0f);
    owner->AddChild(item, 0);
    // The item stands where the guy holds up the power-up icon.
    if (KyMovieClipObject* clip = PowerupClipOf(owner))
    {
        float x = 0.0f;
        float y = 0.0f;
        clip->GetChildByName("powerup").GetPosition(x, y);
        // The child's position is in pixels while the item is flagged for world units, so it has
        // to be scaled. With a factor of 0.01, for example, a child at x = 50 would put the item
        // at 0.5.
        const float scale = KyEngine::GetPixelToWorld();
        item->SetPositionXYZ(Math::KyVector3(x * scale, y * scale, 0.0f));
    }
}

void KyPowerupDispenserComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    // Starts the cycle at a random entry: with three entries a draw of 10 gives 10 % 3 = 1. Lists
    // of none or one start at 0 without drawing, which also avoids a modulo by zero.
    m_index = m_powerupList.size() > 1
                  ? KyRandNumManager::GetInstance()->Draw() % uint32_t(m_powerupList.size())
                  : 0u;
    m_cycleTimer = m_cycleTime;
    KyPickupUtils::Subscribe(*this, kPowerupMsgPostTick, true);
    ShowState();
    ShowPowerup();
    // OnTrigger ignores touches until the pickup cool-down has passed since this time.
    m_startTime = KyPickupUtils::GetLevelPlayTime();
}

void KyPowerupDispenserComponent::RemoveEntity()
{
    // The shop item is a separate clip held by this component, so it is released before the base
    // class lets go of the entity.
    RemoveShopItem();
    KyPickupUtils::Subscribe(*this, kPowerupMsgPostTick, false);
    KyComponentBase::RemoveEntity();
}

void KyPowerupDispenserComponent::ShowState()
{
    KyMovieClipObject* clip = PowerupClipOf(GetEntity());
    if (clip == nullptr)
        return;
    if (m_state == kStateShrug)
    {
        clip->GotoAndStopLabel("shrug", false);
        KyMovieClipRef guy = clip->GetChildByName("guy");
        // The shrug has to start from frame 1, because Tick takes the guy clip's last frame as the
        // end of the shrug. If it stood at its last frame already, the state would end on the next
        // tick.
        guy.GotoAndPlay(1);
        return;
    }
    clip->GotoAndStopLabel(m_state == kStateHold ? "hold" : "idle", false);
}

void KyPowerupDispenserComponent::ShowPowerup()
{
    KyMovieClipObject* clip = PowerupClipOf(GetEntity());
    const KyPowerupData* shown = Shown();
    if (clip == nullptr || shown == nullptr)
        return;
    KyMovieClipRef icons = clip->GetChildByName("powerup");
    icons.GotoFrame(uint16_t(shown->frame), false);
}

// The result is a grade, not a head count: 0 for no living player in range, 1 when there are some
// but none can gather, 2 when at least one can. Three players on cool-down give 1; add one who can
// gather and it is 2.
int32_t KyPowerupDispenserComponent::CountPlayersInRange() const
{
    KyEntity* owner = GetEntity();
    // A range of zero or less reports nobody, and so does NaN, because the comparison is negated.
    // An idle dispenser with such a range neither offers nor shrugs from Tick.
    if (owner == nullptr || !(m_playerRange > 0.0f))
        return 0;
    const Math::KyVector3 at = owner->GetWorldPosition();
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    int32_t best = 0;
    for (int32_t i = 0; i < players.count; ++i)
    {
        KyEntity* player = players.handles[i].Get();
        if (player == nullptr || !player->IsAlive())
            continue;
        const Math::KyVector3 p = player->GetWorldPosition();
        const float dx = p.x - at.x;
        const float dy = p.y - at.y;
        const float dz = p.z - at.z;
        // Compares squares to avoid a root. With a range of 3, offsets of 2, 2 and 1 give 9
        // against 9, and a player exactly on the edge counts as in range.
        if (dx * dx + dy * dy + dz * dz > m_playerRange * m_playerRange)
            continue;
        const int32_t value = KyPowerupMessageDefs::CanGatherPowerup(players.handles[i]) ? 2 : 1;
        best = value > best ? value : best;
    }
    return best;
}

void KyPowerupDispenserComponent::SetState(int32_t state)
{
    if (state == kStateHold && m_state != kStateHold)
    {
        // Entering Hold only raises a flag; the clip is made in PostTick. Hold also clears the
        // offer cool-down and gives the lonely timer its full time.
        m_flags |= kFlagShowShopItem;
        m_state = kStateHold;
        m_offerRemaining = 0.0f;
        m_lonelyRemaining = m_lonelyCooldown;
    }
    else
    {
        if (state != kStateHold && m_state == kStateHold)
            m_flags |= kFlagRemoveShopItem;
        m_state = state;
        if (state == kStateHold)
        {
            m_offerRemaining = 0.0f;
            m_lonelyRemaining = m_lonelyCooldown;
        }
        else if (state == kStateShrug)
            m_shrugRemaining = m_shrugCooldown;
    }
    ShowState();
    ShowPowerup();
}

// Starts the offer cool-down and returns to idle, whichever way the power-up left: attached here,
// reported by another machine or bought in the shop. Until the cool-down is over, Tick does not go
// back to Hold.
void KyPowerupDispenserComponent::GivenOut()
{
    m_offerRemaining = m_offerCooldown;
    if (m_state == kStateHold)
        m_flags |= kFlagRemoveShopItem;
    m_state = kStateIdle;
    ShowState();
    ShowPowerup();
}

void KyPowerupDispenserComponent::StartShrug()
{
    // Shrugs started by Tick are spaced by the shrug cool-down, otherwise a player who stays near
    // would set off a new one as soon as the last ended. If it still runs, the state stays as it
    // is, even in Hold.
    if (m_shrugRemaining > 0.0f)
        return;
    if (m_state == kStateHold)
        m_flags |= kFlagRemoveShopItem;
    m_shrugRemaining = m_shrugCooldown;
    m_state = kStateShrug;
    ShowState();
    ShowPowerup();
}

// The answer to a touch, so unlike StartShrug it does not wait for the cool-down. The result is
// "not handled" so that OnTrigger can return it directly.
int32_t KyPowerupDispenserComponent::Shrug()
{
    if (m_state == kStateHold)
        m_flags |= kFlagRemoveShopItem;
    m_state = kStateShrug;
    m_shrugRemaining = m_shrugCooldown;
    ShowState();
    ShowPowerup();
    return kMsgResultNotHandled;
}

void KyPowerupDispenserComponent::Tick(float dt)
{
    const bool enabled = (m_flags & kFlagDispense) != 0;
    if (m_state == kStateShrug)
    {
        // The offer cool-down also runs during a shrug, whether or not dispensing is enabled. In
        // idle it runs only while enabled.
        if (m_offerRemaining > 0.0f)
            m_offerRemaining -= dt;
        KyMovieClipObject* clip = PowerupClipOf(GetEntity());
        // The shrug lasts as long as the guy clip plays. Without that clip it ends on the next
        // tick, so a missing graphic cannot hold the dispenser in this state.
        KyMovieClipRef guy = clip != nullptr ? clip->GetChildByName("guy") : KyMovieClipRef();
        if (!(guy.IsValid() && guy.GetCurrentFrame() < guy.GetTotalFrames()))
            SetState(enabled && CountPlayersInRange() == 2 && m_offerRemaining <= 0.0f ? kStateHold : kStateIdle);
    }
    else if (m_state == kStateHold)
    {
        if (!enabled)
        {
            m_flags |= kFlagRemoveShopItem;
            m_state = kStateIdle;
            ShowState();
            ShowPowerup();
        }
        else
        {
            const int32_t players = CountPlayersInRange();
            // A player who can gather refills the lonely timer. One who cannot makes the dispenser
            // shrug, which ends the offer. With nobody there the timer runs down: at 2.0 and a dt
            // of 0.5 the offer is withdrawn on the fourth tick.
            if (players == 2)
                m_lonelyRemaining = m_lonelyCooldown;
            else if (players == 1)
                StartShrug();
            else
            {
                m_lonelyRemaining -= dt;
                if (m_lonelyRemaining <= 0.0f)
                {
                    m_flags |= kFlagRemoveShopItem;
                    m_state = kStateIdle;
                    ShowState();
                    ShowPowerup();
                }
            }
        }
    }
    else if (enabled)
    {
        if (m_offerRemaining > 0.0f)
            m_offerRemaining -= dt;
        const int32_t players = CountPlayersInRange();
        if (players == 2 && m_offerRemaining <= 0.0f)
        {
            m_flags |= kFlagShowShopItem;
            m_state = kStateHold;
            m_offerRemaining = 0.0f;
            m_lonelyRemaining = m_lonelyCooldown;
            ShowState();
            ShowPowerup();
        }
        else if (players != 0)
            StartShrug();
    }
    // The cycle runs in every state, Hold included, so the power-up on offer can change while a
    // player approaches. Three entries go 0, 1, 2, 0. The timer restarts at the full cycle time
    // and drops any overshoot.
    m_cycleTimer -= dt;
    if (m_cycleTimer <= 0.0f)
    {
        m_index = m_powerupList.empty() || m_index + 1 >= m_powerupList.size() ? 0u : m_index + 1;
        m_cycleTimer = m_cycleTime;
        ShowPowerup();
    }
    // Runs in every state, so the pause between shrugs goes on after the shrug clip has ended.
    if (m_shrugRemaining > 0.0f)
        m_shrugRemaining -= dt;
    if (KyMovieClipObject* item = m_shopItemClip.Get())
    {
        // The shop's item pulses between 1.0 and 1.5 times its size.
        m_shopItemPhase += dt;
        // The phase advances 4.5 radians per second of dt, so one full pulse takes about 1.4
        // seconds.
        const float scale = std::sin(m_shopItemPhase * 4.5f) * 0.25f + 1.25f;
        item->SetScale(scale, scale);
    }
}

// A player who walked in while nothing was offered is already inside when
// the shop opens and never touches the counter again: the first local
// player inside asks for the free shop as a touch would.
void KyPowerupDispenserComponent::OfferShopToPlayersInside()
{
    for (const KyEntityHandle& inside : m_inside)
    {
        const int32_t player = PowerupLocalPlayerIndex(inside);
        if (player < 0)
            continue;
        // A controlling user of -1 means that the shop is free. The loop stops at the first local
        // player even when the shop is taken, so one opening sends at most one request from here.
        if (KyLevelShopMessage::QueryControllingUser(GetShopId()) == -1)
            KyLevelShopMessage::RequestControl(GetShopId(), player, player);
        return;
    }
}

int32_t KyPowerupDispenserComponent::OnTrigger(const KyEntityMessage& message)
{
    const KyEntityHandle other = KyTriggerMessage::GetOtherHandle(message);
    if (KyTriggerMessage::GetFlag(message) == KyTriggerMessage::kFlagLeft)
    {
        // The index advances only when nothing is erased, because erasing moves the next entry
        // into the current place.
        for (size_t i = 0; i < m_inside.size();)
            if (m_inside[i].GetIndex() == other.GetIndex())
                m_inside.erase(m_inside.begin() + long(i));
            else
                ++i;
        // A player of this machine leaving a shop gives up its control.
        const int32_t player = ShowsShop() ? PowerupLocalPlayerIndex(other) : -1;
        // The last argument is the new controlling user; -1 gives the shop up, while a player's
        // own index claims it.
        if (player >= 0)
            KyLevelShopMessage::RequestControl(GetShopId(), player, -1);
        return kMsgResultNotHandled;
    }
    // A repeated message for an entity already inside stops here, so it gets one reaction per
    // visit and one entry in m_inside.
    for (const KyEntityHandle& inside : m_inside)
        if (inside.GetIndex() == other.GetIndex())
            return kMsgResultNotHandled;
    // Recorded before the checks below can return, so an entity that enters during a shrug or the
    // start cool-down is still known to the inside query and to OfferShopToPlayersInside.
    m_inside.push_back(other);
    if (m_state == kStateShrug || KyPickupUtils::GetLevelPlayTime() < m_startTime + KyPickupUtils::GetPickupCooldown())
        return kMsgResultNotHandled;
    if (m_state == kStateIdle)
        return Shrug();
    if (!other.IsValid())
        return Shrug();
    bool refused = false;
    if (KyPickupUtils::ResolveCollector(other, true, refused).IsNull())
        return kMsgResultNoMatch;
    const KyPowerupData* shown = Shown();
    if (shown == nullptr)
        return Shrug();
    if (shown->type == kPowerupTypeLevelShop)
    {
        // A player of this machine asks for a free shop; the host decides. The state stays.
        const int32_t player = PowerupLocalPlayerIndex(other);
        if (player >= 0 && KyLevelShopMessage::QueryControllingUser(GetShopId()) == -1)
            KyLevelShopMessage::RequestControl(GetShopId(), player, player);
        return kMsgResultHandled;
    }
    if (HasAuthority())
    {
        // Attach comes first: only when the power-up is taken are the other machines told and the
        // cool-down started. A refusal costs no cool-down, just a shrug.
        if (KyPowerupMessageDefs::AttachPowerup(*shown, GetEntityHandle()))
        {
            KyGameEntityUtils::SendRemotePowerUpDispenserState(GetEntityHandle(), m_index);
            GivenOut();
            return kMsgResultHandled;
        }
        return Shrug();
    }
    // A copy without authority gives nothing by itself. It sends the index it was showing and
    // shrugs; it attaches the power-up only in the kPowerupMsgReceiveRemote case.
    KyGameEntityUtils::SendRemotePowerUpDispense(GetEntityHandle(), m_index);
    return Shrug();
}

int32_t KyPowerupDispenserComponent::HandleMessage(KyEntityMessage& message)
{
    switch (message.GetId())
    {
    case kPowerupMsgPostTick:
        // Offering starts: the shop rolls its item again and it is shown.
        if ((m_flags & kFlagShowShopItem) != 0)
        {
            if (ShowsShop())
            {
                // The reset has to come before ShowShopItem, which asks for the current item's
                // visual and would otherwise show the previous roll.
                KyLevelShopMessage::ResetItem(GetShopId(), KyHash::FromValue(Shown()->id));
                ShowShopItem();
                OfferShopToPlayersInside();
            }
            m_flags &= uint8_t(~kFlagShowShopItem);
        }
        if ((m_flags & kFlagRemoveShopItem) != 0)
        {
            RemoveShopItem();
            m_flags &= uint8_t(~kFlagRemoveShopItem);
        }
        return kMsgResultHandled;
    case kPowerupMsgTrigger:
        return OnTrigger(message);
    case kPowerupMsgRequestHost:
    {
        const uint32_t index = message.GetArgument<uint32_t>();
        // The index comes from the asking machine, whose cycle may differ from this one, so it is
        // checked against the list and used instead of m_index. The checks run left to right, so
        // AttachPowerup is reached only if all others pass. After one request is granted, the
        // offer cool-down turns down the next.
        if (GetEntity() == nullptr || !HasAuthority() || m_offerRemaining > 0.0f || index >= m_powerupList.size() ||
            !KyPowerupMessageDefs::AttachPowerup(m_powerupList[index], GetEntityHandle()))
            return kMsgResultNoMatch;
        KyGameEntityUtils::SendRemotePowerUpDispenserState(GetEntityHandle(), index);
        GivenOut();
        return kMsgResultHandled;
    }
    case kPowerupMsgReceiveRemote:
    {
        const uint32_t index = message.GetArgument<uint32_t>();
        // A copy with authority ignores this message, as it has attached the power-up already and
        // would do so twice.
        if ((GetEntity() != nullptr && HasAuthority()) || index >= m_powerupList.size() ||
            !KyPowerupMessageDefs::AttachPowerup(m_powerupList[index], GetEntityHandle()))
            return kMsgResultNoMatch;
        GivenOut();
        return kMsgResultHandled;
    }
    case kPowerupMsgPurchased:
        GivenOut();
        return kMsgResultHandled;
    case kPowerupMsgQueryInside:
    {
        const KyEntityHandle asked = message.GetArgument<KyEntityHandle>();
        bool inside = false;
        for (const KyEntityHandle& handle : m_inside)
            inside = inside || handle.GetIndex() == asked.GetIndex();
        message.SetResult(inside);
        return kMsgResultHandled;
    }
    case kPowerupMsgQueryId:
        // The all-ones value stands for "nothing shown".
        message.SetResult(Shown() != nullptr ? Shown()->id : 0xFFFFFFFFu);
        return kMsgResultHandled;
    case kPowerupMsgEnable:
        if (message.GetArgument<bool>())
            m_flags |= kFlagDispense;
        else
            m_flags &= uint8_t(~kFlagDispense);
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

bool KyPowerupDispenserComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    if (mode != 0)
        return true;
    if (GetSerial() == 0)
        return false;
    stream.WriteU8(uint8_t(GetSerial()));
    // The low four bits hold the state and the next three tell which timers follow, so a stopped
    // timer costs no bytes. State 1 with only the lonely timer running packs to 0x21, and one
    // float follows the cycle timer.
    const uint8_t packed = uint8_t((m_state & 0xF) | (m_offerRemaining > 0.0f ? 0x10 : 0) |
                                   (m_lonelyRemaining > 0.0f ? 0x20 : 0) | (m_shrugRemaining > 0.0f ? 0x40 : 0));
    stream.WriteU8(packed);
    stream.WriteU8(uint8_t(m_index));
    KyPickupUtils::WriteFloat(stream, m_cycleTimer);
    if ((packed & 0x10) != 0)
        KyPickupUtils::WriteFloat(stream, m_offerRemaining);
    if ((packed & 0x20) != 0)
        KyPickupUtils::WriteFloat(stream, m_lonelyRemaining);
    if ((packed & 0x40) != 0)
        KyPickupUtils::WriteFloat(stream, m_shrugRemaining);
    return true;
}

bool KyPowerupDispenserComponent::FromSnapshot(KyInputStream& stream)
{
    // The six bytes are the packed byte, the index and the four of the cycle timer. The serial
    // that ToSnapshot writes first is not among them, so the stream must already stand behind it.
    uint8_t head[6];
    if (!KyPickupUtils::ReadExact(stream, head, sizeof(head)))
        return false;
    float values[3] = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < 3; ++i)
    {
        // Tests 0x10, 0x20 and 0x40 in turn, the order in which ToSnapshot writes the offer,
        // lonely and shrug timers. For 0x21 only the second is read, and the others stay 0,
        // meaning not running.
        if ((head[0] & (0x10 << i)) == 0)
            continue;
        uint8_t bytes[4];
        if (!KyPickupUtils::ReadExact(stream, bytes, sizeof(bytes)))
            return false;
        values[i] = KyPickupUtils::FloatAt(bytes);
    }
    const int32_t state = head[0] & 0xF;
    // A state the dispenser does not have is refused whole.
    if (state > kStateShrug)
        return false;
    // Members are assigned only after every read and the state check have passed, so a short or
    // refused snapshot leaves the dispenser as it was.
    m_state = state;
    m_index = head[1];
    m_cycleTimer = KyPickupUtils::FloatAt(head + 2);
    m_offerRemaining = values[0];
    m_lonelyRemaining = values[1];
    m_shrugRemaining = values[2];
    ShowState();
    ShowPowerup();
    return true;
}
