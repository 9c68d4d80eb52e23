// The mothership's final phase: its giant fists, where each attack places
// them, their health on each side of the screen, and the requests that start
// the fists-together and throw-hands attacks.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyAnyValue.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "engine/render/KyCameraOrthographic.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/bosses/KyMothershipStates_local.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/camera/KyCameraUtils.h"
#include "game/components/KyLevelQueries.h"
#include "game/online/KyCurrentLevelRange.h"
#include "game/online/KyPlayerCharacterQueries.h"

namespace MothershipFinalPhaseLocal
{
// Runs the fists from messages, with the host creating them and its peers told by replication. Two
// pairs, one for each attack, are spawned inactive beside the boss, and the two fists on a side
// share one health fraction. A request method works out positions, health and launch delays, packs
// them into m_stateRequest and sends it; ResetFist puts one fist in place with such values, and
// the UpdateFistHealth methods read the health back into the fractions. A separate
// extract-and-smack fist is spawned at the view's edge when a beam begins to lock.
constexpr uint32_t SpawnFinalPhaseResources = KyHash::Compute("SpawnFinalPhaseResources");
constexpr uint32_t SyncFinalPhaseResources = KyHash::Compute("SyncFinalPhaseResourcesOverNetwork");
constexpr uint32_t OnFinalPhasePlayable = KyHash::Compute("OnFinalPhasePlayable");
constexpr uint32_t DestroyFinalPhaseFists = KyHash::Compute("DestroyFinalPhaseFists");
constexpr uint32_t BeamSetToLockInEntities = KyHash::Compute("BeamSetToLockInEntities");
constexpr uint32_t SetLeftFistHealthPct = KyHash::Compute("setleftfisthealthpct");
constexpr uint32_t SetRightFistHealthPct = KyHash::Compute("setrightfisthealthpct");
constexpr uint32_t SetControllerEntity = KyHash::Compute("SetControllerEntity");
constexpr uint32_t MakeInactive = KyHash::Compute("MakeInactive");
constexpr uint32_t ResetFistBehavior = KyHash::Compute("ResetFistBehavior");
constexpr uint32_t GetTargetBeamY = KyHash::Compute("GetTargetBeamY");
constexpr uint32_t GroupPosition = KyHash::Compute("AiDirector.GetPlayerGroupPosition");
constexpr float kFistsRaise = 50.0f;
constexpr float kFistsSpread = 5.0f;
constexpr float kDestroyDamage = 1000000.0f;

}  // namespace MothershipFinalPhaseLocal

// Gives the point where a fist waits after spawning, not where it attacks from. With the boss at
// (100, 200) and a distance of 4 the side step is 5 * 4 = 20, so the fists wait at (80, 150) and,
// mirrored, (120, 150). GetFistSpawnPosition uses the plain distance instead.
Math::KyVector2 KyBossMothershipMainStateMachineComponent::FinalPhaseFistSpawnPosition(const Math::KyVector2& boss,
                                                                                      float fistSpawnDist,
                                                                                      bool mirrored)
{
    using namespace MothershipFinalPhaseLocal;
    const float side = kFistsSpread * fistSpawnDist;
    return Math::KyVector2(mirrored ? boss.x + side : boss.x - side, boss.y - kFistsRaise);
}

int32_t KyBossMothershipMainStateMachineComponent::HandleFinalPhaseMessage(KyEntityMessage& message, bool& handled)
{
    using namespace MothershipFinalPhaseLocal;
    handled = true;
    switch (message.GetId())
    {
    case MothershipFinalPhaseLocal::SpawnFinalPhaseResources:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // Sets the fallback of GetFistHeight to halfway between the boss and the ground, for when
        // no beam gives a height.
        m_fistHeightPercent = 50.0f;
        SpawnFinalPhaseFists();
        SetTurretsEnabled(false);
        return kMsgResultHandled;
    case MothershipFinalPhaseLocal::SyncFinalPhaseResources:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        SendFinalPhaseResourcesOverNetwork();
        return kMsgResultHandled;
    case MothershipFinalPhaseLocal::OnFinalPhasePlayable:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        ActivateFixtureForVolume("mainhit", true);
        ActivateFixtureForVolume("bodyhit", true);
        ActivateFixtureForVolume("bodydeflect", false);
        ActivateFixtureForVolume("orbit", true);
        SetTurretsEnabled(true);
        // The fists are told again where the final phase begins: a fight
        // whose last phase has no trigger attack never passes the step that
        // brings the players up, and its peers would never hear of them.
        SendFinalPhaseResourcesOverNetwork();
        return kMsgResultHandled;
    // Qualified because inside a member function the bare name finds the class's method
    // DestroyFinalPhaseFists before the constant.
    case MothershipFinalPhaseLocal::DestroyFinalPhaseFists:
        message.SetFlag(KyEntityMessage::kFlagHandled);
        DestroyFinalPhaseFists();
        return kMsgResultHandled;
    case MothershipFinalPhaseLocal::BeamSetToLockInEntities:
        // The flag is set before the test, so the message is marked handled even when a living
        // fist makes the result kMsgResultNotHandled. `handled` stays true as well, since the id
        // belongs to this handler.
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // A fist that has gone (flown off and removed) no longer counts.
        if (m_extractSmackFistExists && m_extractSmackFist.Get() != nullptr)
            return kMsgResultNotHandled;
        SpawnExtractAndSmackFist();
        return kMsgResultHandled;
    case MothershipFinalPhaseLocal::SetLeftFistHealthPct:
        // The message carries a percentage while the field holds a fraction: 75 is stored as 0.75.
        m_leftFistHealthFraction = message.GetArgument<float>() / 100.0f;
        return kMsgResultHandled;
    case MothershipFinalPhaseLocal::SetRightFistHealthPct:
        m_rightFistHealthFraction = message.GetArgument<float>() / 100.0f;
        return kMsgResultHandled;
    default:
        handled = false;
        return kMsgResultNotHandled;
    }
}

KyHandledMessageIds KyBossMothershipMainStateMachineComponent::FinalPhaseMessages()
{
    using namespace MothershipFinalPhaseLocal;
    // Static, because the returned record points into it. An id handled in HandleFinalPhaseMessage
    // has to be listed here as well.
    static constexpr uint32_t kIds[] = {SpawnFinalPhaseResources, SyncFinalPhaseResources, OnFinalPhasePlayable,
                                        MothershipFinalPhaseLocal::DestroyFinalPhaseFists, BeamSetToLockInEntities,
                                        SetLeftFistHealthPct,
                                        SetRightFistHealthPct};
    return KyHandledMessageIds{nullptr, kIds, uint32_t(sizeof(kIds) / sizeof(kIds[0]))};
}

// Returns an empty handle on a peer that is not the host, for an empty template name or when
// creation fails. Otherwise the handle is that of a fist which has been replicated.
KyEntityHandle KyBossMothershipMainStateMachineComponent::SpawnFinalPhaseFist(const char* templateName,
                                                                              const Math::KyVector2& at,
                                                                              bool mirrored)
{
    using namespace MothershipFinalPhaseLocal;
    if (!IsHost() || templateName == nullptr || templateName[0] == '\0')
        return KyEntityHandle();
    const float position[2] = {at.x, at.y};
    const int32_t depth = mirrored ? -30 : -35;
    // Created without replication, so that its controller, inactive state and mirroring are set up
    // before ReplicateLocalEntity tells the peers of it.
    KyEntity* fist =
        KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(position, depth, templateName, 1, true, KyAnyValue());
    if (fist == nullptr)
        return KyEntityHandle();
    const KyEntityHandle handle = fist->GetHandle();
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage controller(SetControllerEntity);
        controller.SetArgument(m_owner);
        entities->SendMsg(handle, controller);
        KyEntityMessage inactive(MakeInactive);
        entities->SendMsg(handle, inactive);
    }
    if (mirrored)
        fist->SetScaleX(-1.0f);
    // Takes the same position, depth and template as the creation above; keep the two calls in
    // step.
    KyGameEntityUtils::ReplicateLocalEntity(fist, position, depth, templateName, 1);
    return handle;
}

// Does nothing on a repeat call once a fist has been spawned, nor without a boss, the host role or
// an active camera.
void KyBossMothershipMainStateMachineComponent::SpawnFinalPhaseFists()
{
    const KyEntity* boss = GetEntity();
    if (m_finalPhaseResourcesSpawned || boss == nullptr || !IsHost() || KyCameraUtils::GetActiveCamera() == nullptr)
        return;
    const Math::KyVector2 at(boss->GetPosition().x, boss->GetPosition().y);
    const float d = m_settings.fistFight.fistSpawnDist;
    const Math::KyVector2 left = FinalPhaseFistSpawnPosition(at, d, false);
    const Math::KyVector2 right = FinalPhaseFistSpawnPosition(at, d, true);
    // Left and right in the member names mean the side of the boss; the template on the left ends
    // in "_right" and the one on the right in "_left". Both pairs wait at the same two points.
    m_fistsTogetherLeftFist = SpawnFinalPhaseFist("mothershipboss_fiststogetherfist_right", left, false);
    m_fistsTogetherRightFist = SpawnFinalPhaseFist("mothershipboss_fiststogetherfist_left", right, true);
    m_throwHandsLeftFist = SpawnFinalPhaseFist("mothershipboss_throwhandsfist_right", left, false);
    m_throwHandsRightFist = SpawnFinalPhaseFist("mothershipboss_throwhandsfist_left", right, true);
    // One successful spawn is enough to set the flag and block further spawning, whereas
    // IsFinalPhaseReady asks for all four fists.
    m_finalPhaseResourcesSpawned = m_fistsTogetherLeftFist.IsValid() || m_fistsTogetherRightFist.IsValid() ||
                                   m_throwHandsLeftFist.IsValid() || m_throwHandsRightFist.IsValid();
}

// Both sides must have health left: with the left fraction at 0 the result is false, however
// healthy the right side is.
bool KyBossMothershipMainStateMachineComponent::IsFinalPhaseReady() const
{
    return m_finalPhaseResourcesSpawned && m_fistsTogetherLeftFist.IsValid() && m_fistsTogetherRightFist.IsValid() &&
           m_throwHandsLeftFist.IsValid() && m_throwHandsRightFist.IsValid() && m_leftFistHealthFraction > 0.0f &&
           m_rightFistHealthFraction > 0.0f;
}

// Finds the fist's side and gives the point its attack starts from, at the height the caller
// chose. With the boss at x 100 and a distance of 4, that is x 96 on the left and 104 on the
// right. On false, `out` is not written; the request methods ignore the result and so send (0, 0)
// for that fist.
bool KyBossMothershipMainStateMachineComponent::GetFistSpawnPosition(const KyEntityHandle& fist, float y,
                                                                     Math::KyVector2& out) const
{
    const KyEntity* boss = GetEntity();
    if (boss == nullptr || !fist.IsValid())
        return false;
    // Handles are matched by entity index, and an empty member handle matches nothing.
    auto same = [&fist](const KyEntityHandle& h) { return h.IsValid() && h.GetIndex() == fist.GetIndex(); };
    float fraction = 0.0f, x = 0.0f;
    if (same(m_fistsTogetherLeftFist) || same(m_throwHandsLeftFist))
    {
        fraction = m_leftFistHealthFraction;
        x = boss->GetPosition().x - m_settings.fistFight.fistSpawnDist;
    }
    else if (same(m_fistsTogetherRightFist) || same(m_throwHandsRightFist))
    {
        fraction = m_rightFistHealthFraction;
        x = boss->GetPosition().x + m_settings.fistFight.fistSpawnDist;
    }
    else
        return false;
    // Written as a negated comparison so that NaN is refused along with 0 and negative fractions.
    if (!(fraction > 0.0f))
        return false;
    out = Math::KyVector2(x, y);
    return true;
}

// Goes the given fraction of the way from y0 to the ground below x. From y0 10 with ground at 30,
// a fraction of 0.5 gives 20. Without a level range or ground the distance stays 1, so the same
// call gives 10.5.
float KyBossMothershipMainStateMachineComponent::GetGroundLerpY(float x, float y0, float fraction) const
{
    float d = 1.0f;
    if (const KyLevelRange* range = KyLevelUtils::GetLevelRange())
    {
        // x is wrapped into the level's range first, so that the ray is cast at a place inside the
        // level.
        const float g = KyGameCollisionUtil::CastVerticalRayFromTop(KyMathUtils::WrapRange(x, range));
        if (std::isfinite(g) && g < KyGameCollisionUtil::kNoHeight)
            d = g - y0;
    }
    return y0 + fraction * d;
}

// A beam that answers decides the height. An empty or gone beam, an unhandled query or an answer
// that is not finite falls back to m_fistHeightPercent of the way from the boss to the ground, and
// without a boss to 0.
float KyBossMothershipMainStateMachineComponent::GetFistHeight(const KyEntityHandle& beam) const
{
    using namespace MothershipFinalPhaseLocal;
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance(); entities != nullptr && beam.Get() != nullptr)
    {
        KyEntityMessage query(GetTargetBeamY);
        // The argument serves both ways: it goes out as 0 and is read back as the beam's answer
        // once the message was handled.
        query.SetArgument(0.0f);
        if (entities->SendMsg(beam, query) == kMsgResultHandled && std::isfinite(query.GetArgument<float>()))
            return query.GetArgument<float>();
    }
    const KyEntity* boss = GetEntity();
    if (boss == nullptr)
        return 0.0f;
    return GetGroundLerpY(boss->GetPosition().x, boss->GetPosition().y, m_fistHeightPercent / 100.0f);
}

bool KyBossMothershipMainStateMachineComponent::RequestFistsTogetherAttack()
{
    if (GetEntity() == nullptr || !IsHost())
        return false;
    // Both fists get the same height, so that they meet on one line; the offset applies to this
    // attack and not to the throw-hands one.
    const float y = GetFistHeight(m_hugeTractorBeam) + m_settings.fistFight.fistsTogetherYOffset;
    Math::KyVector2 left(0.0f, 0.0f), right(0.0f, 0.0f);
    GetFistSpawnPosition(m_fistsTogetherLeftFist, y, left);
    GetFistSpawnPosition(m_fistsTogetherRightFist, y, right);
    m_stateRequest.type = kRequestFistsTogether;
    // The layout is shared with RequestThrowHandsAttack: left position, right position, left and
    // right health fractions, then left and right launch delays. Zero delays here let both fists
    // start together.
    const float data[8] = {left.x, left.y, right.x, right.y, m_leftFistHealthFraction, m_rightFistHealthFraction,
                           0.0f, 0.0f};
    std::copy(std::begin(data), std::end(data), m_stateRequest.data);
    SendStateRequestOverNetwork();
    return true;
}

// Sends the two fists at different heights and times, with chance deciding which one is late and
// which one is low.
bool KyBossMothershipMainStateMachineComponent::RequestThrowHandsAttack()
{
    if (GetEntity() == nullptr || !IsHost())
        return false;
    const tFistFightConfig& f = m_settings.fistFight;
    const float y = GetFistHeight(m_hugeTractorBeam);
    KyRandNumManager& random = *KyRandNumManager::GetInstance();
    // The draws come from one generator, so changing their order or number changes the outcome of
    // the rolls after them.
    const bool rightLate = (random.Draw() & 1u) != 0;
    const float t = f.throwHandsTimeOffset.Roll("RequestThrowHandsAttack");
    const float high = f.throwHandsYHighOffset.Roll("RequestThrowHandsAttack");
    const float low = f.throwHandsYLowOffset.Roll("RequestThrowHandsAttack");
    const bool leftLow = (random.Draw() & 1u) != 0;
    // y grows downwards, so the high offset is subtracted and the low one added. With y 20, high 3
    // and low 2, a low left fist starts at 22 and the right one at 17.
    const float leftOffset = leftLow ? low : -high;
    const float rightOffset = leftLow ? -high : low;
    Math::KyVector2 left(0.0f, 0.0f), right(0.0f, 0.0f);
    GetFistSpawnPosition(m_throwHandsLeftFist, y + leftOffset, left);
    GetFistSpawnPosition(m_throwHandsRightFist, y + rightOffset, right);
    m_stateRequest.type = kRequestThrowHands;
    // The late fist alone gets the rolled delay: with rightLate and t 0.4 the last two values are
    // 0 and 0.4.
    const float data[8] = {left.x, left.y, right.x, right.y, m_leftFistHealthFraction, m_rightFistHealthFraction,
                           rightLate ? 0.0f : t, rightLate ? t : 0.0f};
    std::copy(std::begin(data), std::end(data), m_stateRequest.data);
    SendStateRequestOverNetwork();
    return true;
}

void KyBossMothershipMainStateMachineComponent::SpawnExtractAndSmackFist()
{
    using namespace MothershipFinalPhaseLocal;
    if (!IsHost() || GetEntity() == nullptr || KyCameraUtils::GetActiveCamera() == nullptr)
        return;
    KyCameraOrthographic camera;
    KyCameraUtils::CopyActiveCamera(0.0f, camera);
    const Math::KyAABB view = camera.GetViewRect();
    // The fist enters from the side away from the players: a group right of the camera's x brings
    // it in from the left, one at or left of that x from the right.
    const bool fromRight = !(GetPlayerGroupPosition().x > GetCameraX());
    // These seeds make the gap enormous when no player character is found, so the distance tests
    // below do not push the fist out.
    float largest = -FLT_MAX, smallest = FLT_MAX;
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    for (int32_t i = 0; i < players.count && i < KyPlayerHandleArray::kCapacity; ++i)
        if (const KyEntity* character = players.handles[i].Get())
        {
            largest = std::max(largest, character->GetPosition().x);
            smallest = std::min(smallest, character->GetPosition().x);
        }
    const float m = m_settings.fistSpawnMinDistFromPlayer;
    float x = 0.0f;
    if (fromRight)
    {
        x = view.m_maxX + 2.5f;
        // Moves out by the whole minimum distance, not just the part that is lacking. With the
        // view ending at 20, x is 22.5; a player at 19 leaves a gap of 3.5, so a minimum of 5
        // moves the fist to 27.5.
        if (m >= x - largest)
            x += m;
    }
    else
    {
        x = view.m_minX - 2.5f;
        if (m >= smallest - x)
            x -= m;
    }
    KyEntityHandle beam;
    // The first tractor beam with a valid handle sets the height; with none, the empty handle
    // makes GetFistHeight use its fallback.
    for (const tTractorBeam& b : m_tractorBeams)
        if (b.entity.IsValid())
        {
            beam = b.entity;
            break;
        }
    const float y = GetFistHeight(beam);
    const float position[2] = {x, y};
    static constexpr const char* kTemplate = "mothershipboss_extractandsmackfist";
    KyEntity* fist =
        KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(position, -35, kTemplate, 1, true, KyAnyValue());
    if (fist == nullptr)
        return;
    if (fromRight)
        fist->SetScaleX(-1.0f);
    // Recorded only after creation succeeded, so a failed attempt leaves the next lock message
    // free to try again.
    m_extractSmackFist = fist->GetHandle();
    m_extractSmackFistExists = true;
    KyGameEntityUtils::ReplicateLocalEntity(fist, position, -35, kTemplate, 1);
}

// Kills the four paired fists through the ordinary damage path, with the boss as attacker, instead
// of removing them. Fists already gone are skipped. The handles and m_finalPhaseResourcesSpawned
// are not cleared here, and the extract-and-smack fist is not included.
void KyBossMothershipMainStateMachineComponent::DestroyFinalPhaseFists()
{
    using namespace MothershipFinalPhaseLocal;
    for (const KyEntityHandle* fist :
         {&m_fistsTogetherLeftFist, &m_fistsTogetherRightFist, &m_throwHandsLeftFist, &m_throwHandsRightFist})
    {
        const KyEntity* entity = fist->Get();
        if (entity == nullptr)
            continue;
        KyDamageMessage::tApplyDamageInfo hit;
        hit.attacker = m_owner;
        hit.victim = *fist;
        hit.damage = kDestroyDamage;
        hit.hitPoint = Math::KyVector2(entity->GetPosition().x, entity->GetPosition().y);
        KyDamageMessage::ApplyDamage(hit);
    }
}

// Puts a fist in place for a new attack. The side's fraction is stored first, and a fist that
// belongs to neither side is left alone before anything moves.
void KyBossMothershipMainStateMachineComponent::ResetFist(const KyEntityHandle& fist, float x, float y,
                                                          float healthFraction, float launchDelay)
{
    using namespace MothershipFinalPhaseLocal;
    KyEntity* entity = fist.Get();
    if (GetEntity() == nullptr || entity == nullptr)
        return;
    auto same = [&fist](const KyEntityHandle& h) { return h.IsValid() && h.GetIndex() == fist.GetIndex(); };
    if (same(m_fistsTogetherLeftFist) || same(m_throwHandsLeftFist))
        m_leftFistHealthFraction = healthFraction;
    else if (same(m_fistsTogetherRightFist) || same(m_throwHandsRightFist))
        m_rightFistHealthFraction = healthFraction;
    else
        return;
    entity->Teleport(Math::KyVector2(x, y), true);
    // The fraction is scaled by this fist's own maximum: 0.25 of 400 gives 100. Damage taken in
    // one attack can so carry over to the side's other fist.
    if (KyHealthComponent* health = entity->GetComponent<KyHealthComponent>())
        health->SetHealth(health->GetMaxHealth() * healthFraction);
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage reset(ResetFistBehavior);
        reset.SetArgument(launchDelay);
        // The result field carries an input here: the fist receives the spawn distance in it
        // beside the launch delay in the argument.
        reset.SetResult(m_settings.fistFight.fistSpawnDist);
        entities->SendMsg(fist, reset);
    }
}

void KyBossMothershipMainStateMachineComponent::UpdateFistHealth(const KyEntityHandle& fist, float& fraction)
{
    // An empty handle keeps the last known fraction instead of counting as a dead fist.
    if (!fist.IsValid())
        return;
    // These starting values give a fraction of 0 if the query fills in nothing. The quotient is
    // held to 0 to 1, so 450 of 400 counts as 1.
    float health = 0.0f, maxHealth = 1.0f;
    KyDamageMessage::QueryHealth(m_owner, fist, health, maxHealth);
    // A fist without a maximum has nothing left to lose.
    fraction = maxHealth > 0.0f ? std::clamp(health / maxHealth, 0.0f, 1.0f) : 0.0f;
}

void KyBossMothershipMainStateMachineComponent::UpdateLeftFistHealth(const KyEntityHandle& fist)
{
    UpdateFistHealth(fist, m_leftFistHealthFraction);
}

void KyBossMothershipMainStateMachineComponent::UpdateRightFistHealth(const KyEntityHandle& fist)
{
    UpdateFistHealth(fist, m_rightFistHealthFraction);
}
