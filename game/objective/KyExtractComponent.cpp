/*
 * Runs a level's extraction beam: it tracks which players stand in the beam, extracts those who
 * have stayed long enough, and counts down to an extraction of everybody once enough players are
 * out. The PostTick message drives the work in a fixed order: the beam box is rebuilt from the
 * clip, players and then projectiles are tested against that box, and the majority countdown uses
 * the counts the player pass has just stored. Tick only refreshes the compass. Message handlers
 * read and clear the same player slots, so m_lock guards them. The static zone queries use the box
 * of one current beam, held in a file-wide pointer.
 */
#include "game/objective/KyExtractComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include <tinyxml2.h>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyCompassMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/actors/KyCharacterComponent.h"
#include "game/actors/KyObjectiveHooks.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyGlobalSettings.h"
#include "game/data/KyGameObjectiveDataTypes.h"
#include "game/objective/KyObjectiveTrackerComponent.h"
#include "game/objective/KyObjectiveLevel_local.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyLevelCollision_local.h"
#include "game/actors/KyProjectileComponent.h"
#include "game/objective/KyCollisionQueryShapesInAABB.h"

namespace ExtractPoint
{
// Hashes at compile time, so that message names can serve as case labels and as entries of a
// constexpr table.
constexpr uint32_t H(const char* name) { return KyHash::Compute(name); }
// Subscribe walks this one list both to subscribe and to unsubscribe, so an id added here is also
// given back on removal.
constexpr uint32_t kSubscriptions[] = {H("PostTick"),        H("QueryPlayerCharactersInExtract"),
                                       H("SetAutoExtractEnabled"), H("InformUserLeaving"),
                                       H("GameModeChanged"), H("QueryPlayerInExtractBeam")};
// Added to a player's height before the ceiling test. Heights shrink upwards, so the negative
// value makes the test succeed a little below the ceiling.
constexpr float kCeilingMargin = -1.5f;
constexpr uint16_t kProjectileCategory = 0x200;
constexpr uint16_t kProjectileMask = 0x20;
// Put on top of the beam's depth for both the front clip and the projectiles in the beam.
constexpr int32_t kFrontDepth = 20;
// The game's default layer ("layerdefault"), where the front clip is drawn.
constexpr int32_t kFrontClipLayer = 1;
constexpr uint32_t kModeBetweenObjectives = 3;
constexpr int32_t kLevelTypeNoMajority = 3;

// Not an owner. The latest beam to initialize takes it over, and a beam that goes away clears it
// only if it still points to that beam.
KyExtractComponent* g_currentExtractComponent = nullptr;

// The current beam box when it is valid, else null.
const Math::KyAABB* ExtractCurrentBox()
{
    // A registered beam whose box is not valid counts as no beam, so callers have just the null
    // case to test.
    if (g_currentExtractComponent == nullptr || !g_currentExtractComponent->GetBeamBox().m_valid)
        return nullptr;
    return &g_currentExtractComponent->GetBeamBox();
}

// Whether the objective tracker has an auto-extract under way or counting down
// ("QueryAutoExtractInProgress").
bool IsAutoExtractComing()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return false;
    // The answer is written through the pointer while the message is being sent, so it stays false
    // when no subscriber replies.
    bool coming = false;
    KyEntityMessage query(H("QueryAutoExtractInProgress"));
    query.SetArgument<bool*>(&coming);
    entities->SendMsgToSubscribers(query);
    return coming;
}

// Compass group 3, entry 0, shown off screen only: the beam, or its hidden form.
void SendBeamCompass(bool shown, const Math::KyVector3& position, const KyBounds2D& box)
{
    const uint32_t palette[2] = {0, 0};
    KyUpdateCompassMessage::Broadcast(3, 0, nullptr, shown, false, KyUpdateCompassMessage::kVisibilityOffScreen,
                                      !shown, position, box, Math::KyVector3(0.0f, 0.0f, 0.0f), palette, -1, nullptr);
}

void SendTo(const KyEntityHandle& target, uint32_t id)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(id);
        entities->SendMsg(target, message);
    }
}

// The answer is false when there is no entity manager or when the player does not reply.
bool AskPlayer(const KyEntityHandle& player, uint32_t id)
{
    bool answer = false;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(id);
        message.SetArgument<bool*>(&answer);
        entities->SendMsg(player, message);
    }
    return answer;
}

// Receivers get a pointer to the caller's handle, so one that wants to keep the handle has to copy
// it during the call.
void BroadcastHandle(uint32_t id, const KyEntityHandle& player)
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(id);
        message.SetArgument<const KyEntityHandle*>(&player);
        entities->SendMsgToSubscribers(message);
    }
}

// UpdatePlayersInBeam passes flag 0 when a player enters the beam and 1 when the player leaves it.
void SendTrigger(const KyEntityHandle& beam, const KyEntityHandle& player, uint8_t flag)
{
    KyTriggerMessage::Send(beam, beam, player, flag);
}
}  // namespace ExtractPoint

KY_DEFINE_TYPE_RECORD(KyExtractComponent, KyComponentBase::GetStaticType())

KyComponentBase* KyExtractComponent::Create() { return new (std::nothrow) KyExtractComponent(); }

// Carries over just the two settings that ReadXml fills. Slots, counters, the box and the front
// clip belong to one running beam and are not copied. The cast keeps a null result null, so a
// failed base clone is returned as it is.
KyComponentBase* KyExtractComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (auto* extract = static_cast<KyExtractComponent*>(copy))
    {
        extract->m_beamDepth = static_cast<const KyExtractComponent*>(source)->m_beamDepth;
        extract->m_frontClipName = static_cast<const KyExtractComponent*>(source)->m_frontClipName;
    }
    return copy;
}

// Repeats part of RemoveEntity for a component that is deleted without it, so that the file-wide
// pointer does not keep pointing to a dead beam.
KyExtractComponent::~KyExtractComponent()
{
    m_frontClip.RemoveFromParentAndRelease();
    if (ExtractPoint::g_currentExtractComponent == this)
        ExtractPoint::g_currentExtractComponent = nullptr;
}

bool KyExtractComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    if (element != nullptr)
    {
        // A missing element or one that holds no integer leaves the depth as it was.
        if (const tinyxml2::XMLElement* depth = element->FirstChildElement("entityz"))
            depth->QueryIntText(&m_beamDepth);
        // GetText gives null for an empty element. That is taken as an empty name, with which
        // CreateFrontClip makes no clip.
        if (const tinyxml2::XMLElement* front = element->FirstChildElement("frontclip"))
            m_frontClipName = front->GetText() != nullptr ? front->GetText() : "";
    }
    return true;
}

void KyExtractComponent::Subscribe(bool subscribe)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    for (uint32_t id : ExtractPoint::kSubscriptions)
    {
        if (subscribe)
            entities->SubscribeToMsg(GetEntityHandle(), id);
        else
            entities->UnSubscribeToMsg(GetEntityHandle(), id);
    }
}

KyExtractComponent::KyExtractComponent(int32_t priority) : KyComponentBase(priority)
{
    // The hook is a static function, so setting it again for each new beam changes nothing. It
    // stays set after the beam is gone; PushOutOfExtractZone then finds no box and leaves the
    // point alone.
    KyObjectiveHooks::g_zonePusher = &KyExtractComponent::PushOutOfExtractZone;
}

void KyExtractComponent::PostInitialize()
{
    KyComponentBase::PostInitialize();
    Subscribe(true);
    // The sources are looked up only if m_sourcesSet does not say that they are already given;
    // otherwise the manager flag, the configuration and the table keep their values.
    if (m_sourcesSet == 0)
    {
        m_hasObjectiveManager = KyGameServices::Get().m_objectiveManager != nullptr ? 1 : 0;
        m_config = KyObjectiveTrackerComponent::FindObjectiveConfig();
        const KyGlobalSettings* settings = KyLevelUtils::GetGlobalSettings();
        // Points into the global settings without copying them, so the settings have to outlive
        // the beam.
        m_majorityTable = settings != nullptr ? &settings->m_autoExtractEntries : nullptr;
    }
    ExtractPoint::g_currentExtractComponent = this;
    m_playersInBeam = m_extractedOutsideBeam = 0;
    m_playersExtracted = 0;
    m_autoExtract = 0;
    m_showCompass = 1;
    m_majorityEnabled = KyLevelUtils::GetLevelType() != ExtractPoint::kLevelTypeNoMajority ? 1 : 0;
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities != nullptr)
    {
        KyEntityMessage active(ExtractPoint::H("InformPlayerExtractBeamActive"));
        active.SetArgument<bool>(true);
        entities->SendMsgToSubscribers(active);
    }
    // Creation comes first because SyncFrontClip returns at once when there is no clip.
    CreateFrontClip();
    SyncFrontClip();
    if (entities != nullptr)
    {
        // The compass is shown unless a subscriber writes false through the pointer.
        bool show = true;
        KyEntityMessage compass(ExtractPoint::H("QueryShowExtractCompass"));
        compass.SetArgument<bool*>(&show);
        entities->SendMsgToSubscribers(compass);
        m_showCompass = show ? 1 : 0;
        // Here the subscribers overwrite the argument itself, not a value behind a pointer, so it
        // is read back from the message after the send.
        KyEntityMessage checkpoint(ExtractPoint::H("RequestIsCheckpointLevel"));
        checkpoint.SetArgument<bool>(false);
        entities->SendMsgToSubscribers(checkpoint);
        if (checkpoint.GetArgument<bool>())
        {
            KyLog(kLogStatus, g_logChannelDefault, "KyExtractComponent::PostInitialize",
                  "This is a checkpoint level so extraction from inside the beam is disabled (auto-extract will be "
                  "used)");
            // With this at 0 no player counts as standing in the beam, which leaves the
            // auto-extract as the only way to be extracted. The GameModeChanged handler also reads
            // it, to keep the beam.
            m_beamExtractionEnabled = 0;
        }
    }
    m_ceilingMargin = ExtractPoint::kCeilingMargin;
}

// Players who still hold a slot get the message that they left, but not the exit trigger and
// broadcast that UpdatePlayersInBeam sends for a player who walks out.
void KyExtractComponent::RemoveEntity()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities != nullptr)
    {
        KyEntityMessage active(ExtractPoint::H("InformPlayerExtractBeamActive"));
        active.SetArgument<bool>(false);
        entities->SendMsgToSubscribers(active);
        // The compass lets go of the beam.
        ExtractPoint::SendBeamCompass(false, Math::KyVector3(0.0f, 0.0f, 0.0f), KyBounds2D());
    }
    {
        KyScopedLock lock(m_lock);
        for (KyExtractComponentDefs::BeamSlot& slot : m_slots)
        {
            if (slot.player.IsNull())
                continue;
            // A player removed before the beam (the level torn down after
            // its extraction) is told nothing.
            if (const KyEntity* player = slot.player.Get(); player != nullptr && player->IsAlive())
                ExtractPoint::SendTo(slot.player, ExtractPoint::H("InformExitedExtractBeam"));
            slot = KyExtractComponentDefs::BeamSlot{};
        }
    }
    m_frontClip.RemoveFromParentAndRelease();
    Subscribe(false);
    // Only the current point gives up the game-wide reference; removing an
    // older point must not leave the queries without the live one.
    if (ExtractPoint::g_currentExtractComponent == this)
        ExtractPoint::g_currentExtractComponent = nullptr;
    KyComponentBase::RemoveEntity();
}

void KyExtractComponent::CreateFrontClip()
{
    KyEntity* beam = GetEntityHandle().Get();
    // The id test lets a second call pass without making another clip.
    if (m_frontClipName.IsEmpty() || beam == nullptr || m_frontClip.GetId() != 0)
        return;
    KyMovieClipHandle::NewMovieClip(m_frontClip, m_frontClipName.CStr());
    KyMovieClipObject* clip = GetFrontClip();
    if (clip == nullptr)
        return;
    // Drawn in world units like the beam, through the silhouette stencil so
    // characters behind it stay visible.
    KyGraphicComponent::ApplyClipDrawSettings(clip, true, false);
    clip->SetVisible(true);
    clip->GotoAndStop(1, false);
    KyLevelUtils::AddToGameLayer(clip, ExtractPoint::kFrontClipLayer, beam->GetDepth() + ExtractPoint::kFrontDepth);
}

bool KyExtractComponent::CollisionOverridesZOrder(const KyEntity* entity)
{
    const KyComponentCollision* collision = entity != nullptr ? entity->GetComponent<KyComponentCollision>() : nullptr;
    return collision != nullptr && collision->IsUsingAbsoluteZOrder();
}

KyMovieClipObject* KyExtractComponent::GetFrontClip() const
{
    // Id 0 stands for a clip that was not created. The handle may still give null for another id,
    // so callers test the result.
    return m_frontClip.GetId() != 0 ? m_frontClip.Get() : nullptr;
}

// The front clip is placed in the game layer as a clip of its own, so it has to be given the
// beam's position, depth and visibility again on each PostTick. A beam at depth 5 puts it at 25.
void KyExtractComponent::SyncFrontClip()
{
    KyEntity* beam = GetEntityHandle().Get();
    KyMovieClipObject* clip = GetFrontClip();
    if (beam == nullptr || clip == nullptr)
        return;
    clip->SetPositionXYZ(beam->GetWorldPosition());
    clip->SetDepth(beam->GetDepth() + ExtractPoint::kFrontDepth);
    clip->SetVisible(beam->IsVisible());
}

// The caller must hold m_lock. Free slots are those with a null handle and are passed over;
// players are matched by handle index, and -1 means that the player has no slot.
int32_t KyExtractComponent::FindSlotLocked(const KyEntityHandle& player) const
{
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (!m_slots[i].player.IsNull() && m_slots[i].player.GetIndex() == player.GetIndex())
            return i;
    return -1;
}

// Takes m_lock itself. The range test lets a -1 from FindSlotLocked through without effect.
void KyExtractComponent::RemovePlayerSlot(int32_t slot)
{
    KyScopedLock lock(m_lock);
    if (slot >= 0 && slot < kSlotCount)
        m_slots[slot] = KyExtractComponentDefs::BeamSlot{};
}

void KyExtractComponent::SendInBeam(const KyEntityHandle& player, float progress)
{
    KyExtractMessageDefs::InformInExtractBeam(player, progress, m_autoExtract != 0, m_beamDepth);
}

void KyExtractComponent::UpdatePlayersInBeam(float dt)
{
    // Both counts start as unknown. If the pass ends early because there is no manager, beam or
    // player, the -1 makes UpdateMajorityAutoextract stop before it looks at the table.
    m_playerCount = -1;
    m_deadPlayers = -1;
    KyEntity* beam = GetEntityHandle().Get();
    if (m_hasObjectiveManager == 0 || beam == nullptr)
        return;
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    if (players.count == 0)
        return;
    m_playerCount = players.count;
    float requiredTime = kDefaultExtractTime;
    float halfWidth = kDefaultHalfWidth;
    // A configuration that leaves a value out (0) keeps the default: a zero
    // extraction time would extract every player on the tick it steps in.
    const KyGameObjectiveDataTypes::KyObjectiveConfig* config = m_config;
    if (config != nullptr && config->valid)
    {
        if (config->extractAreaTime > 0.0f)
            requiredTime = config->extractAreaTime;
        if (config->extractAreaFallbackWidth > 0.0f)
            halfWidth = config->extractAreaFallbackWidth;
    }
    // Needed only while the beam has no valid box; players are then tested by their horizontal
    // distance to the beam's position.
    const float beamX = beam->GetWorldPosition().x;
    const float ceiling = KyLevelUtils::GetCeilingHeight();
    int32_t inBeamCount = 0;
    int32_t extractedCount = 0;
    int32_t extractedOutside = 0;
    int32_t deadCount = 0;
    for (int32_t i = 0; i < players.count; ++i)
    {
        const KyEntityHandle player = players.handles[i];
        KyEntity* entity = player.Get();
        if (entity == nullptr)
            continue;
        int32_t slot = -1;
        {
            KyScopedLock lock(m_lock);
            slot = FindSlotLocked(player);
        }
        const Math::KyVector3& position = entity->GetWorldPosition();
        bool inBeam = false;
        if (m_beamExtractionEnabled != 0 && entity->IsVisible() && !KyHealthUtils::IsDead(player))
        {
            // A rider counts when there is no mount, when the lowest mount is the rider's own
            // entity, or when it is another player. On top of anything else the rider is kept out
            // of the beam.
            const KyEntityHandle mount = KyCharacterUtils::GetBottomMount(player);
            const bool mountOkay = mount.IsNull() || mount.GetIndex() == player.GetIndex() ||
                                   KyGameEntityUtils::IsPlayerEntity(mount);
            // This query is answered by the return value of the send, not through a pointer as in
            // AskPlayer.
            KyEntityMessage underground(ExtractPoint::H("QueryCharacterUnderground"));
            const bool isUnderground = KyEntityMgr::PeekInstance() != nullptr &&
                                       KyEntityMgr::PeekInstance()->SendMsg(player, underground) == 1;
            if (mountOkay && !isUnderground)
                inBeam = m_beamBox.m_valid ? m_beamBox.Contains(Math::KyVector2(position.x, position.y))
                                           : std::fabs(position.x - beamX) <= halfWidth;
        }
        // Asked before the beam test can skip the player, so that the majority rule gets the
        // extracted and the dead from the whole level.
        const bool extracted = ExtractPoint::AskPlayer(player, ExtractPoint::H("QueryExtracted"));
        const bool dead = ExtractPoint::AskPlayer(player, ExtractPoint::H("QueryInDeathNoReviveState"));
        extractedCount += extracted ? 1 : 0;
        deadCount += dead ? 1 : 0;
        // During an auto-extract nobody is turned away here, wherever they stand. That is how
        // players outside the beam are extracted, and how a checkpoint level extracts at all.
        if (!inBeam && m_autoExtract == 0)
        {
            if (slot >= 0)
            {
                ExtractPoint::SendTo(player, ExtractPoint::H("InformExitedExtractBeam"));
                // The slot is emptied before the trigger and the broadcast go out, so a receiver
                // that answers them with QueryPlayerInExtractBeam already gets false. On entry the
                // slot is filled first for the same reason.
                RemovePlayerSlot(slot);
                ExtractPoint::SendTrigger(GetEntityHandle(), player, 1);
                ExtractPoint::BroadcastHandle(ExtractPoint::H("InformPlayerExitedExtractBeam"), player);
            }
            // These players miss the in-beam count because of the continue below. Counted apart,
            // they can be added to it in QueryPlayerCharactersInExtract without counting anyone
            // twice.
            if (extracted)
                ++extractedOutside;
            continue;
        }
        if (slot < 0)
        {
            {
                KyScopedLock lock(m_lock);
                for (KyExtractComponentDefs::BeamSlot& free : m_slots)
                    if (free.player.IsNull())
                    {
                        free.player = player;
                        free.timeInBeam = 0.0f;
                        break;
                    }
            }
            // The entering tick adds no time. With a required time of 3 and ticks of 0.5, entry
            // reports progress 0, the third tick after it reports 0.5, and the sixth reaches 3 and
            // extracts.
            SendInBeam(player, 0.0f);
            ExtractPoint::SendTrigger(GetEntityHandle(), player, 0);
            ExtractPoint::BroadcastHandle(ExtractPoint::H("InformPlayerEnteredExtractBeam"), player);
        }
        else
        {
            float time = 0.0f;
            {
                KyScopedLock lock(m_lock);
                m_slots[slot].timeInBeam += dt;
                time = m_slots[slot].timeInBeam;
            }
            if (time >= requiredTime)
            {
                // The slot keeps its time after the extraction, so this is sent again on each tick
                // for as long as the player still counts as in the beam.
                SendInBeam(player, 1.0f);
                KyExtractMessageDefs::Extract(player);
            }
            else
            {
                // Reaching the top of the level extracts without waiting for the timer; a ceiling
                // of 0 turns this off. With a ceiling of 2 and a margin of -1.5, a player at 3.4
                // gives 1.9 and is extracted, while one at 4 gives 2.5 and is not.
                if (ceiling != 0.0f && position.y + m_ceilingMargin <= ceiling)
                    KyExtractMessageDefs::Extract(player);
                SendInBeam(player, requiredTime > 0.0f ? std::clamp(time / requiredTime, 0.0f, 1.0f) : 1.0f);
            }
        }
        ++inBeamCount;
    }
    m_playersInBeam = inBeamCount;
    m_playersExtracted = static_cast<uint32_t>(extractedCount);
    m_extractedOutsideBeam = extractedOutside;
    m_deadPlayers = deadCount;
}

void KyExtractComponent::UpdateMajorityAutoextract(float dt)
{
    if (m_majorityEnabled == 0 || m_autoExtract != 0)
        return;
    // A running countdown goes on even when the player counts are unknown. The table below can
    // shorten it but not stop or lengthen it.
    if (m_majorityTimer > 0.0f)
    {
        m_majorityTimer -= dt;
        if (m_majorityTimer <= 0.0f)
        {
            m_majorityTimer = 0.0f;
            // The player pass of this tick has already run, so the flag takes effect on the next
            // one. Players without a slot then get one and still have to wait out the extraction
            // time.
            m_autoExtract = 1;
            return;
        }
    }
    if (m_playerCount < 0)
        return;
    // Players who are dead without a revive are left out, so four players with one of them dead
    // use the rows for three. Below two there is no majority to speak of.
    const int32_t effective = m_deadPlayers >= 0 ? m_playerCount - m_deadPlayers : m_playerCount;
    if (effective < 2 || m_majorityTable == nullptr || m_majorityTable->empty())
        return;
    const MajorityTable& table = *m_majorityTable;
    // Each row that fits may lower the timer, so the shortest delay wins. Take four players and
    // rows of 30 for two extracted and 10 for three. Two out start the timer at 30. If the third
    // gets out with 12 left, it drops to 10; with 8 left, it stays at 8.
    for (auto row = table.rbegin(); row != table.rend(); ++row)
    {
        if (static_cast<int32_t>(row->m_playerCount) != effective || row->m_playersExtracted > m_playersExtracted)
            continue;
        if (m_majorityTimer == 0.0f || m_majorityTimer > row->m_autoExtractDelay)
        {
            KyLog(kLogStatus, g_logChannelDefault, "KyExtractComponent::UpdateMajorityAutoextract",
                  "Setting majority autoextract timer to %f (num extracted=%u)", row->m_autoExtractDelay,
                  m_playersExtracted);
            m_majorityTimer = row->m_autoExtractDelay;
        }
    }
}

int32_t KyExtractComponent::HandlePostTickMessage(float dt, bool held)
{
    KyEntity* beam = GetEntityHandle().Get();
    if (beam == nullptr)
        return kMsgResultNotHandled;
    // While held, timers, players and removal stand still, but the depth and the front clip below
    // are still kept up.
    if (!held)
    {
        // GameModeChanged only sets the flag; the beam is destroyed here, on the next tick that is
        // not held.
        if (m_removeOnGameMode != 0)
            beam->Destroy();
        else
        {
            RebuildBeamBox();
            UpdatePlayersInBeam(dt);
            UpdateProjectileDepths();
        }
        // Reading and clearing in one step means that a request raised at the same moment is
        // either taken now or left for the next tick, not lost.
        if (__atomic_exchange_n(&m_hideRequest, uint8_t(0), __ATOMIC_ACQ_REL) != 0)
            beam->SetVisible(false);
        UpdateMajorityAutoextract(dt);
    }
    beam->SetDepth(m_beamDepth);
    SyncFrontClip();
    return kMsgResultHandled;
}

void KyExtractComponent::Tick(float) { UpdateCompass(); }

void KyExtractComponent::UpdateProjectileDepths()
{
    if (!m_beamBox.m_valid)
        return;
    // Shots in the beam are drawn in front of it.
    KyEntitiesInAABBCollector collector;
    collector.Collect(m_beamBox, ExtractPoint::kProjectileCategory, ExtractPoint::kProjectileMask, KyEntityHandle());
    for (const KyEntityHandle& handle : collector.m_entities)
    {
        KyEntity* entity = handle.Get();
        // The collector filters by collision category and mask only, so the hits are narrowed to
        // real projectiles here.
        if (entity == nullptr || entity->GetComponent<KyProjectileComponent>() == nullptr)
            continue;
        // The shot's own offset is kept on top of the common depth: a beam at 100 and an offset of
        // 2 give 122.
        if (const KyComponentCollision* collision = entity->GetComponent<KyComponentCollision>())
            entity->SetDepth(m_beamDepth + ExtractPoint::kFrontDepth + collision->GetZOffset());
    }
}

void KyExtractComponent::UpdateCompass()
{
    KyEntity* beam = GetEntityHandle().Get();
    const bool shown = beam != nullptr && beam->IsVisible() && m_showCompass != 0;
    // A hidden beam, or one whose compass is switched off, sends a zero position. The message
    // still goes out on each tick, so the compass follows a change of visibility without a
    // separate event.
    const Math::KyVector3 position = shown ? beam->GetWorldPosition() : Math::KyVector3(0.0f, 0.0f, 0.0f);
    KyBounds2D box;
    if (shown && m_beamBox.m_valid)
        box = KyBounds2D{m_beamBox.m_minX, m_beamBox.m_minY, m_beamBox.m_maxX, m_beamBox.m_maxY, true};
    ExtractPoint::SendBeamCompass(shown, position, box);
}

void KyExtractComponent::RebuildBeamBox()
{
    KyEntity* beam = GetEntityHandle().Get();
    if (beam == nullptr)
        return;
    // The first graphic component decides. When its clip is not ready or has no valid bounds, the
    // method returns and the previous box stays in use.
    for (KyComponentBase* component : beam->GetComponents())
    {
        if (component == nullptr || !KyIsKindOf<KyGraphicComponent>(component))
            continue;
        KyMovieClipObject* clip = static_cast<KyGraphicComponent*>(component)->GetClip();
        if (clip == nullptr || clip->GetClip() == nullptr)
            return;
        KyBounds2D bounds;
        KyEntityUtils::GetGraphicBounds(beam, bounds);
        if (!bounds.m_valid)
            return;
        Math::KyAABB box(bounds.m_left, bounds.m_top, bounds.m_right, bounds.m_bottom);
        // The markers bound the box across; its height stays the clip's.
        KyMovieClipRef left = clip->GetChildByName("left");
        KyMovieClipRef right = clip->GetChildByName("right");
        // Both markers are needed; with just one, the clip's own width is kept. Bounds from -6 to
        // 6 with markers at -2 and 2 give a box from -2 to 2.
        if (left.IsValid() && right.IsValid())
        {
            Math::KyVector3 at;
            left.GetWorldPosition(at);
            box.m_minX = at.x;
            right.GetWorldPosition(at);
            box.m_maxX = at.x;
        }
        m_beamBox = box;
        return;
    }
}

int32_t KyExtractComponent::HandleUserLeaving(KyEntityMessage& message)
{
    // The argument is tried under both pointer types, so a sender may pass the user as const or
    // not.
    const KyGameUserBase* user = message.GetArgument<const KyGameUserBase*>();
    if (user == nullptr)
        user = message.GetArgument<KyGameUserBase*>();
    KyGameUserManagerBase* users = KyGameServices::Get().m_userManager;
    if (user == nullptr || users == nullptr)
        return kMsgResultNotHandled;
    int32_t index = -1;
    for (int32_t i = 0; i < KyGameUserManagerBase::kMaxUsers && index < 0; ++i)
        if (users->GetActiveGameUser(i) == user)
            index = i;
    KyScopedLock lock(m_lock);
    for (KyExtractComponentDefs::BeamSlot& slot : m_slots)
    {
        KyEntity* player = slot.player.IsNull() ? nullptr : slot.player.Get();
        if (player == nullptr)
            continue;
        int32_t answer = -1;
        KyEntityMessage query(ExtractPoint::H("QueryUserIndex"));
        query.SetArgument<int32_t*>(&answer);
        player->HandleMessage(query);
        if (answer == index)
        {
            // The slot is freed silently, without the exit messages, trigger or broadcast of a
            // player who walks out.
            slot = KyExtractComponentDefs::BeamSlot{};
            break;
        }
    }
    return kMsgResultHandled;
}

int32_t KyExtractComponent::HandleMessage(KyEntityMessage& message)
{
    using ExtractPoint::H;
    switch (message.GetId())
    {
    case H("PostTick"):
        // The tick length travels as the argument and the held flag as the result.
        return HandlePostTickMessage(message.GetArgument<float>(), message.GetResult<bool>());
    case H("QueryPlayerCharactersInExtract"):
        if (uint32_t* answer = message.GetArgument<uint32_t*>())
            *answer = static_cast<uint32_t>(m_playersInBeam + m_extractedOutsideBeam);
        message.SetFlag(KyEntityMessage::kFlagHandled);
        return kMsgResultHandled;
    case H("SetAutoExtractEnabled"):
        // The message's argument is not read: receiving it switches the auto-extract on, and
        // PostInitialize is what sets it back to 0.
        m_autoExtract = 1;
        return kMsgResultHandled;
    case H("InformUserLeaving"):
        return HandleUserLeaving(message);
    case H("GameModeChanged"):
        // A checkpoint level's beam is its only way out: the tracker spawns
        // it for the auto-extract as the last arena is won, just before the
        // game goes between objectives, so that change keeps it. So does a
        // beam an auto-extract is on its way to (a bonus level's last wave
        // spawns one and goes between objectives before the auto-extract
        // starts): taken away, it would leave the players no way out.
        if (message.GetArgument<uint32_t>() == ExtractPoint::kModeBetweenObjectives && m_beamExtractionEnabled != 0 &&
            m_autoExtract == 0 && !ExtractPoint::IsAutoExtractComing())
            m_removeOnGameMode = 1;
        return kMsgResultHandled;
    case H("QueryPlayerInExtractBeam"):
    {
        const KyEntityHandle* player = message.GetArgument<const KyEntityHandle*>();
        bool* answer = message.GetResult<bool*>();
        // The player comes in the argument and the pointer for the answer in the result. A missing
        // or null player is answered with false.
        if (answer != nullptr)
        {
            KyScopedLock lock(m_lock);
            *answer = player != nullptr && !player->IsNull() && FindSlotLocked(*player) >= 0;
        }
        return kMsgResultHandled;
    }
    case H("InformTeleport"):
        // Moves the clip at once; the next PostTick sets its full position from the beam again.
        if (const auto* position = message.GetArgument<const Math::KyVector2*>())
            if (KyMovieClipObject* clip = GetFrontClip())
                clip->SetPositionXYZ(Math::KyVector3(position->x, position->y, 0.0f));
        return kMsgResultHandled;
    case H("InformUserData"):
        // Only true has an effect. It raises the same request as a snapshot does, and the beam
        // itself is hidden in the next PostTick that is not held.
        if (message.GetArgument<bool>())
            __atomic_store_n(&m_hideRequest, uint8_t(1), __ATOMIC_RELEASE);
        return kMsgResultHandled;
    default:
        return KyComponentBase::HandleMessage(message);
    }
}

bool KyExtractComponent::ToSnapshot(KyOutputStream& stream, int32_t mode)
{
    if (mode != 2)
        return false;
    KyEntity* beam = GetEntityHandle().Get();
    // A request still waiting for its PostTick already counts as hidden, so a snapshot taken in
    // between does not report the beam as visible. A beam without its entity is written as hidden
    // too.
    const bool hidden = __atomic_load_n(&m_hideRequest, __ATOMIC_ACQUIRE) != 0 || beam == nullptr || !beam->IsVisible();
    stream.WriteU8(hidden ? 1 : 0);
    return true;
}

bool KyExtractComponent::FromSnapshot(KyInputStream& stream)
{
    // Reads the one byte that ToSnapshot writes. It can hide the beam but not show it again: 0
    // changes nothing. The entity is not touched here; the request waits for PostTick.
    if (stream.ReadU8() != 0)
        __atomic_store_n(&m_hideRequest, uint8_t(1), __ATOMIC_RELEASE);
    return true;
}

KyExtractComponent* KyExtractComponent::GetCurrent() { return ExtractPoint::g_currentExtractComponent; }
void KyExtractComponent::SetCurrent(KyExtractComponent* component) { ExtractPoint::g_currentExtractComponent = component; }

bool KyExtractComponent::IsInsideExtractZone(const Math::KyVector2& point)
{
    const Math::KyAABB* box = ExtractPoint::ExtractCurrentBox();
    return box != nullptr && box->Contains(point);
}

// Measures from the middle of the box, not from its edge, and ignores height, unlike
// IsInsideExtractZone, which tests the whole box.
bool KyExtractComponent::IsNearExtractZone(const Math::KyVector2& point, float distance)
{
    const Math::KyAABB* box = ExtractPoint::ExtractCurrentBox();
    if (box == nullptr)
        return false;
    const float centre = (box->m_minX + box->m_maxX) * 0.5f;
    const KyLevelRange* range = KyLevelUtils::GetLevelRange();
    // The distance is taken across the joined ends of the level when that is shorter. In a level
    // from -50 to 50, a point at 48 and a centre at -48 are 4 apart, not 96. Without a usable
    // range the plain distance serves.
    const float horizontal = range != nullptr && range->m_right > range->m_left
                                 ? KyMathUtils::WrappedDistance(point.x, centre, range->m_left, range->m_right)
                                 : std::fabs(point.x - centre);
    return distance >= horizontal;
}

void KyExtractComponent::PushOutOfExtractZone(Math::KyVector2& point, float distance)
{
    if (!IsNearExtractZone(point, distance))
        return;
    // Not tested for null, because IsNearExtractZone has already returned false when there is no
    // box.
    const Math::KyAABB* box = ExtractPoint::ExtractCurrentBox();
    const float centre = (box->m_minX + box->m_maxX) * 0.5f;
    // The point lands exactly at the distance from the centre, on the side it was on. With the
    // centre at 10 and a distance of 4, 8 becomes 6 and 11 becomes 14; a point right at the centre
    // goes to the right. The height is left alone.
    point.x = point.x < centre ? centre - distance : centre + distance;
}
