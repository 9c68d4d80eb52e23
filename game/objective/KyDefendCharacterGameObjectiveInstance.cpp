/*
 * Runs an objective in which players must stay near a spawned character until enough defended time
 * has built up. Begin lets the host request the spawn, and the reply reaches HandleMessage through
 * the receiver and sets m_character. From then on Tick adds defended time while players are in
 * range and runs the fail countdown while none are. All machines run these timers, but in the tick
 * only the host declares success or failure; the others take times and character from snapshots.
 * Succeed, Fail and Cancel all finish in OnEnd, which removes the character and hides the compass.
 */
#include "game/objective/KyDefendCharacterGameObjectiveInstance.h"

#include <algorithm>

#include "engine/anim/KyInputStream.h"
#include "engine/core/KyBounds2D.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyCompassMessage.h"
#include "engine/entity/messages/KySpawnMessage.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/actors/KyGameEntityUtils_lists.h"
#include "game/actors/KyHealthComponent.h"
#include "game/online/KyHealthUtils.h"
#include "game/camera/KyCameraMessages.h"
#include "game/objective/KyDefendObjectiveKinds_local.h"
#include "game/objective/KyGameObjectiveUtils.h"
#include "game/online/KyObjectiveMessages.h"
#include "game/objective/KyObjectiveServices.h"

namespace
{
// Message ids are hashes of their names, so a handler matches only if the sender hashes exactly
// the same string.
constexpr uint32_t kDefendCharMsgSpawned = KyHash::Compute("InformSpawnEntityDeferred");
constexpr uint32_t kDefendCharMsgFbiTargets = KyHash::Compute("FindFbiTargetEntities");
constexpr uint32_t kDefendCharMsgFindObjectives = KyHash::Compute("FindObjectives");
constexpr uint32_t kDefendCharMsgMove = KyHash::Compute("RequestDefendCharacterMove");
constexpr uint32_t kDefendCharMsgQueryPalette = KyHash::Compute("QueryPaletteHandle");
constexpr uint32_t kDefendCharMsgRemove = KyHash::Compute("RequestRemoveObjectiveEntity");
constexpr uint32_t kDefendCharWeight = 500;

void DefendCharPosition(const KyEntity* entity, float (&out)[3])
{
    const Math::KyVector3& position = entity->GetPosition();
    out[0] = position.x;
    out[1] = position.y;
    out[2] = position.z;
}
}  // namespace

KyDefendCharacterGameObjectiveInstance::KyDefendCharacterGameObjectiveInstance(
    const KyGameObjectiveTemplate& objectiveTemplate, float timePercent)
    : KyGameObjectiveInstance(objectiveTemplate)
{
    const auto& params = objectiveTemplate.GetParams();
    if (const auto* defend = dynamic_cast<const KyDefendCharacterGameObjectiveTemplate*>(&objectiveTemplate))
    {
        m_defendTime = defend->defendTime;
        // The time percent is added on top below: a fail time of 20 with timePercent 50 becomes 20
        // + 20 * 50 / 100 = 30. The defend time stays as the template gives it.
        m_failTime = defend->defendFailTime;
        m_defendRadius = defend->defendRadius;
        m_characterTemplate = defend->charId;
        m_label = defend->label;
        m_templateCompassMode = defend->compassMode;
        m_hudStyle = params.hudStyle;
        m_borderAdjustment = params.enableHorizontalBorderAdjustment ? 1 : 0;
        m_compassOverride = KyDefendObjectiveKinds::MakeCompassOverride(params);
        // Only the fail countdown grows with the time percent.
        m_failTime += m_failTime * timePercent / 100.0f;
    }
    // The reference taken here is given back by the Release in the destructor, so the receiver
    // lives at least as long as this objective.
    m_receiver = new KyEntityMessageReceiver<KyDefendCharacterGameObjectiveInstance>(this);
    m_receiver->AddRef();
    SetCompassMode(1, params.reminderMode);
}

KyDefendCharacterGameObjectiveInstance::~KyDefendCharacterGameObjectiveInstance()
{
    // The back pointer goes first: the receiver is reference counted and may outlive this object,
    // so it must not keep pointing at it.
    m_receiver->SetOwner(nullptr);
    if (m_receiver->IsAlive())
        m_receiver->Destroy();
    m_receiver->Release();
}

KyEntityHandle KyDefendCharacterGameObjectiveInstance::GetReceiverHandle() const { return m_receiver->GetHandle(); }

void KyDefendCharacterGameObjectiveInstance::Begin()
{
    KyGameObjectiveInstance::Begin();
    m_character = KyEntityHandle();
    ResetBeginValues();
    m_timeDefended = 0.0f;
    m_remainingFailTime = m_failTime;
    // A fail time of zero turns the countdown off, so the absence of players then never fails the
    // objective.
    m_timed = m_failTime > 0.0f ? 1 : 0;
    float cx = 0.0f, cy = 0.0f, minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f;
    // Only the centre x is used, as the middle of the spawn search. Without a camera view nothing
    // is spawned.
    if (!KyObjectiveServices::Get().getActiveCameraView(cx, cy, minX, maxX, minY, maxY))
        return;
    if (SpawnCharacter(cx))
        KyUpdateCompassMessage::ShowFullScreenCompass();
    else
        Cancel();
}

bool KyDefendCharacterGameObjectiveInstance::SpawnCharacter(float x)
{
    if (KyEntityMgr::PeekInstance() == nullptr || KyLevelUtils::GetLevelRange() == nullptr)
        return false;
    // Returning true keeps Begin from cancelling on a machine that is not the host; there the
    // character arrives through FromSnapshot.
    if (!IsHost())
        return true;
    KyFindEnemySpawnsMessage::tFindEnemySpawnsInfo search(Math::KyVector2(x, 0.0f), kNearSpawnSearch);
    KyFindEnemySpawnsMessage::Send(search, 0.0f);
    // The far radius is tried only when the near search found nothing, so a close spawn point wins
    // over a distant one.
    if (search.results.empty())
    {
        search.radius = kFarSpawnSearch;
        KyFindEnemySpawnsMessage::Send(search, 0.0f);
    }
    if (search.results.empty())
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyDefendCharacterGameObjectiveInstance::SpawnCharacter",
              "Failed to find spawn point for defend character.");
        return false;
    }
    const size_t count = search.results.size();
    // A single candidate is taken without drawing a random number.
    const size_t index = count == 1 ? 0 : size_t(KyRandNumManager::GetInstance()->RandIndex(int32_t(count)));
    Math::KyVector3 position(search.results[index].position.x, search.results[index].position.y, 0.0f);
    // The ground can only lower the y value: a spawn y of 5 with ground 3 becomes 3, with ground 7
    // it stays 5.
    const float ground = KyGameCollisionUtil::CastVerticalRayFromTop(position.x);
    if (ground < position.y)
        position.y = ground;
    // The spawn is deferred, so there is no character handle to store here. The receiver handle
    // goes along so that the result comes back as a message.
    KyRequestSpawnEntityDeferredMessageDefs::Send(m_characterTemplate.CStr(), position, 0, m_receiver->GetHandle(),
                                                  true, true, KyAnyValue());
    m_started = 1;
    // Bit 0 marks a spawn still pending. While it is set, TickDefend does not take a missing
    // character for a lost one; HandleCharacterSpawned and FromSnapshot clear it.
    m_stateBits |= 1;
    return true;
}

void KyDefendCharacterGameObjectiveInstance::MergeGraphicBounds(KyEntity* character) { KyDefendObjectiveKinds::MergeGraphicBounds(character, m_box); }

void KyDefendCharacterGameObjectiveInstance::HandleCharacterSpawned(KyEntityMessage& message)
{
    // Used without a null check because HandleMessage has already cancelled the objective when the
    // handle does not resolve.
    KyEntity* character = message.GetArgument<KyEntityHandle>().Get();
    m_character = character->GetHandle();
    MergeGraphicBounds(character);
    KyResetCompassMessageDefs::Send(1, 0);
    KyEntityMessage query(kDefendCharMsgQueryPalette);
    query.SetArgument<uint32_t>(0xFFFFFFFFu);
    // The character is handed a pointer to m_palette to fill in; GetCompassTarget later gives out
    // the hash from it.
    query.SetResult<KyPaletteHandle*>(&m_palette);
    character->HandleMessage(query);
    m_stateBits = uint8_t(m_stateBits & ~1u);
}

void KyDefendCharacterGameObjectiveInstance::Tick(float dt)
{
    KyGameObjectiveInstance::Tick(dt);
    TickDefend(dt);
    // Checked after TickDefend because that call may just have ended the objective and hidden the
    // markers; showing the target again would bring them back.
    if (m_result == kResultActive)
        if (const KyEntity* character = m_character.Get())
        {
            // Modes 1 and 2 pass through; any other template value falls back to 0.
            const int32_t mode = m_templateCompassMode == 1 || m_templateCompassMode == 2 ? m_templateCompassMode : 0;
            const Math::KyVector3& position = character->GetPosition();
            KyDefendObjectiveKinds::ShowCompassTarget(mode, m_borderAdjustment != 0, position.x, position.y,
                                                      position.z, &m_compassOverride);
        }
    UpdateFullScreenCompass();
}

void KyDefendCharacterGameObjectiveInstance::TickDefend(float dt)
{
    if (m_result != kResultActive)
        return;
    KyEntity* character = m_character.Get();
    if (character == nullptr)
    {
        // A character still on its way cannot be lost yet.
        if ((m_stateBits & 1) == 0 && IsHost())
        {
            // The character existed and is gone, for example removed by something else, so the
            // host counts it as lost.
            Fail();
            RemoveCharacter();
        }
        return;
    }
    float position[3];
    DefendCharPosition(character, position);
    // The range is measured from the character's current position, so the defended area moves
    // along with it.
    const std::vector<KyEntityHandle> players = KyGameObjectiveUtils::GetPlayersInRange(position, m_defendRadius);
    if (players.empty())
    {
        SetCharacterMove(false);
        if (m_timed != 0 && IsAllowedToTick())
        {
            // Needs the time before and after this step, so it must run before the subtraction.
            if (m_remainingFailTime > 0.0f)
                PlayCountdownSounds(m_remainingFailTime, m_remainingFailTime - dt);
            // The countdown is not refilled when players return: with a fail time of 10, leaving
            // for 4 seconds and coming back means the next absence starts at 6. Defended time is
            // likewise kept while players are away.
            m_remainingFailTime -= dt;
            if (m_remainingFailTime <= 0.0f)
            {
                // Every machine clamps its timers, but only the host may turn the expiry into a
                // result.
                m_remainingFailTime = 0.0f;
                m_timeDefended = 0.0f;
                if (IsHost())
                {
                    Fail();
                    RemoveCharacter();
                }
            }
        }
    }
    else
    {
        SetCharacterMove(true);
        // Once the full time is reached this stays false, so a machine that is not the host holds
        // at the full value until the host's result arrives.
        if (m_timeDefended < m_defendTime && IsAllowedToTick())
        {
            // Time passes at the same rate for one player or four, as dt is added once per tick.
            m_timeDefended += dt;
            if (m_timeDefended < m_defendTime)
            {
                // Each player in range is credited with the full dt rather than a share: three
                // players in a 0.1 second tick get 0.1 each. The tick that completes the defence
                // credits nobody.
                for (const KyEntityHandle& player : players)
                    if (!player.IsNull())
                        AddContribution(player, dt);
            }
            else
            {
                m_timeDefended = m_defendTime;
                // Must come before Succeed, which removes the character whose position and depth
                // are read here.
                SetEndPosition(position[0], position[1] - 2.5f, float(character->GetDepth()));
                if (IsHost())
                {
                    Succeed();
                    RemoveCharacter();
                }
            }
        }
    }
    // The result is tested again because the branches above may have ended the objective; a
    // defence completed in this tick therefore beats a death in the same tick.
    if (m_result == kResultActive && IsHost() && KyHealthUtils::IsDead(m_character))
    {
        Fail();
        RemoveCharacter();
    }
}

void KyDefendCharacterGameObjectiveInstance::SetCharacterMove(bool move)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // Movement is commanded by the host alone; elsewhere this does nothing.
    if (!IsHost() || entities == nullptr)
        return;
    KyEntityMessage message(kDefendCharMsgMove);
    message.SetArgument<bool>(move);
    entities->SendMsg(m_character, message);
}

void KyDefendCharacterGameObjectiveInstance::RemoveCharacter()
{
    // Makes repeated calls harmless: Succeed and Fail already get here through OnEnd, and
    // TickDefend calls it once more afterwards.
    if (m_character.IsNull())
        return;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(kDefendCharMsgRemove);
        message.SetArgument(m_character);
        // Goes to the message's subscribers with the character as argument, not to the character
        // itself.
        entities->SendMsgToSubscribers(message);
    }
    m_character = KyEntityHandle();
}

void KyDefendCharacterGameObjectiveInstance::OnEnd()
{
    // Clearing the handle here also stops the compass target, the tracked entity list and the
    // objective searches from offering the character.
    RemoveCharacter();
    KyDefendObjectiveKinds::HideCompassMarkers(m_borderAdjustment != 0);
    KyUpdateCompassMessage::HideFullScreenCompass();
}

void KyDefendCharacterGameObjectiveInstance::Succeed()
{
    KyGameObjectiveInstance::Succeed();
    OnEnd();
}

void KyDefendCharacterGameObjectiveInstance::Fail()
{
    KyGameObjectiveInstance::Fail();
    OnEnd();
}

void KyDefendCharacterGameObjectiveInstance::Cancel()
{
    KyGameObjectiveInstance::Cancel();
    OnEnd();
}

void KyDefendCharacterGameObjectiveInstance::FillDisplayData(KyGameObjectiveDataTypes::KyObjectiveDisplayData& display)
{
    using namespace KyDefendObjectiveKinds;
    display.displayStyle = m_hudStyle;
    display.hasValue = m_defendTime > 0.0f ? 1 : 0;
    // Tested before the character, because OnEnd has cleared the handle by the time the objective
    // has succeeded; otherwise the finished display would fall through to the blank one.
    if (m_result == kResultSucceeded)
    {
        display.label = LocalisedLabel(m_label.CStr());
        display.value = 0.0f;
        display.ratio = 0.0f;
        display.progress = 1.0f;
    }
    else if (!m_character.IsNull())
    {
        display.label = LocalisedLabel(m_label.CStr());
        // The value and ratio show the fail countdown, while progress shows the defended time.
        display.value = m_remainingFailTime;
        display.ratio = SafeRatio(m_remainingFailTime, m_failTime);
        display.progress = ClampedProgress(m_timeDefended, m_defendTime);
    }
    else if (m_result == kResultCreated)
        display.label = LocalisedLabel(m_label.CStr());
    else
    {
        // Reached with no character and a result that is neither succeeded nor created, for
        // example while the spawn is still pending.
        display.label = "";
        display.value = 0.0f;
        display.ratio = 1.0f;
        display.progress = 0.0f;
    }
}

void KyDefendCharacterGameObjectiveInstance::ToSnapshot(KyOutputStream& stream, uint32_t flags)
{
    KyGameObjectiveInstance::ToSnapshot(stream, flags);
    // Flags of 0 force the character into the snapshot even before the objective has started.
    const bool withCharacter = HasStarted() || flags == 0;
    stream.WriteU8(withCharacter ? 1 : 0);
    // FromSnapshot reads in this same order: flag byte, remaining fail time, defended time, then
    // the network id if bit 0 is set. Both sides must change together.
    KyDefendObjectiveKinds::WriteTime(stream, m_remainingFailTime);
    KyDefendObjectiveKinds::WriteTime(stream, m_timeDefended);
    if (!withCharacter)
        return;
    const KyEntity* character = m_character.Get();
    // An id of 0 stands for no character and makes the reader clear its handle.
    stream.WriteU32(character != nullptr ? uint32_t(character->GetNetworkId()) : 0u);
    ResetStartTimer();
}

void KyDefendCharacterGameObjectiveInstance::FromSnapshot(uint8_t result, KyInputStream& stream)
{
    KyGameObjectiveInstance::FromSnapshot(result, stream);
    uint8_t flags = 0;
    // Values are read into locals first, so a stream that ends early leaves the timers and the
    // character as they were; only the base part has been applied by then.
    float remainingFail = 0.0f, defended = 0.0f;
    uint32_t networkId = 0;
    if (!KyDefendObjectiveKinds::CheckedRead8(stream, flags) ||
        !KyDefendObjectiveKinds::CheckedReadTime(stream, remainingFail) ||
        !KyDefendObjectiveKinds::CheckedReadTime(stream, defended) ||
        ((flags & 1) != 0 && !KyDefendObjectiveKinds::CheckedRead32(stream, networkId)))
    {
        KyLog(kLogWarning, g_logChannelDefault, "KyDefendCharacterGameObjectiveInstance::FromSnapshot",
              "defend character snapshot cut short; dropped");
        return;
    }
    m_remainingFailTime = remainingFail;
    m_timeDefended = defended;
    // Without the character bit the current handle is kept, unlike an explicit id of 0, which
    // clears it.
    if ((flags & 1) == 0)
        return;
    if (networkId == 0)
    {
        m_character = KyEntityHandle();
        return;
    }
    KyEntity* entity = KyEntityHandle::FromNetworkId(int32_t(networkId)).Get();
    // An unchanged character is skipped so its bounds are not merged again on each snapshot. If
    // the entity does not resolve on this machine yet, the handle stays as it is and a later
    // snapshot can set it.
    if (entity != nullptr && entity->GetHandle().GetIndex() != m_character.GetIndex())
    {
        m_character = entity->GetHandle();
        MergeGraphicBounds(entity);
        m_stateBits = uint8_t(m_stateBits & ~1u);
    }
}

bool KyDefendCharacterGameObjectiveInstance::GetCompassTarget(float (&position)[3], uint32_t& paletteHandle)
{
    const KyEntity* character = m_character.Get();
    if (character == nullptr)
        return false;
    position[0] = character->GetPosition().x;
    position[1] = character->GetPosition().y;
    paletteHandle = m_palette.paletteHash;
    return true;
}

void KyDefendCharacterGameObjectiveInstance::GetTrackedEntities(std::vector<uint32_t>& networkIds)
{
    networkIds.clear();
    networkIds.reserve(3);
    // Walls come first and the character last; the list was emptied above, so nothing from an
    // earlier call remains.
    AppendArenaWalls(networkIds);
    if (!m_character.IsNull())
        networkIds.push_back(uint32_t(m_character.GetNetworkId()));
}

bool KyDefendCharacterGameObjectiveInstance::IsTargetOnScreen()
{
    return KyDefendObjectiveKinds::IsBoxOnScreen(m_character.Get(), m_box);
}

int32_t KyDefendCharacterGameObjectiveInstance::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == kDefendCharMsgSpawned)
    {
        // A spawn reply without a live entity means the spawn failed, which cancels the objective.
        if (message.GetArgument<KyEntityHandle>().Get() == nullptr)
        {
            Cancel();
            return kMsgResultNoMatch;
        }
        HandleCharacterSpawned(message);
        return kMsgResultHandled;
    }
    if (id == kDefendCharMsgFbiTargets)
    {
        auto* targets = message.GetArgument<KyFbiTargetCandidateList*>();
        KyEntity* character = m_character.Get();
        // The character is offered as a target only if it has a health component. The message
        // counts as handled even when nothing is added.
        if (targets != nullptr && character != nullptr && character->GetComponent<KyHealthComponent>() != nullptr)
            targets->push_back({m_character, kDefendCharWeight});
        return kMsgResultHandled;
    }
    if (id == kDefendCharMsgFindObjectives)
    {
        // Here a valid handle is enough; no health component is asked for.
        if (m_character.IsValid())
            KyFindObjectiveEntitiesMessage::AddEntity(message, m_character, int32_t(kDefendCharWeight));
        return kMsgResultHandled;
    }
    return KyGameObjectiveInstance::HandleMessage(message);
}
