/*
 * Steers enemies from a story by sending messages: two actions broadcast to subscribers, to switch
 * spawning or to request a category of enemy, and the rest address one enemy by name through
 * SendToEnemy. The category spawn is the only one that can stay unfinished across ticks. It
 * creates a receiver entity, sends its handle with the request, and handles the report of spawned
 * enemies in HandleMessage, which names them and may forbid their despawning. The single-enemy
 * actions try once and finish even when their enemy isn't there.
 */
#include "game/story/KyStoryActions_Enemy.h"

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMessageReceiver.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/physics/KyGameCollisionUtil.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/components/KyLevelQueries.h"
#include "game/story/KyStoryActions_Enemy_local.h"

namespace KyStoryEnemyImpl
{
// The ids are hashes of the strings, so each spelling is part of the contract with the other side.
// Of these, kMsgSpawnedReport is the one received here; the others are sent.
constexpr uint32_t kMsgEngageLull = KyHash::Compute("Ai.EngageLull");
constexpr uint32_t kMsgStorySpawn = KyHash::Compute("RequestStorySpawnEnemyCategory");
constexpr uint32_t kMsgSpawnedReport = KyHash::Compute("InformTriggeredRequestedSpawnRule");
constexpr uint32_t kMsgAllowAttack = KyHash::Compute("RequestEnableAllowAttack");
constexpr uint32_t kMsgOverrideTarget = KyHash::Compute("OverrideTargetGroundXPosition");
constexpr uint32_t kMsgRetreat = KyHash::Compute("RequestRetreat");
constexpr uint32_t kMsgAllowDespawn = KyHash::Compute("EnemyCommon.AllowDespawn");
constexpr uint32_t kMsgRequestAttack = KyHash::Compute("Story.RequestAttack");
constexpr const char* kSpawnPosFunction = "KySpawnEnemyCategoryStoryAction::DetermineSpawnPos";

// Expects a live entity manager; OnSpawnedEntities has checked it before calling.
void SendAllowDespawn(const KyEntityHandle& enemy, bool allow)
{
    KyEntityMessage message(kMsgAllowDespawn);
    message.SetArgument<bool>(allow);
    KyEntityMgr::PeekInstance()->SendMsg(enemy, message);
}

// The players' mean world x; 0 without a player character that resolves.
float MeanPlayerX()
{
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    float sum = 0.0f;
    int32_t count = 0;
    for (int32_t i = 0; i < players.count; ++i)
    {
        // Dead players count towards the mean as long as their handle resolves. Players at x 10
        // and 20 give 15.
        KyEntity* player = players.handles[i].IsValid() ? players.handles[i].Get() : nullptr;
        if (player == nullptr)
            continue;
        sum += player->GetWorldPosition().x;
        ++count;
    }
    // The count covers only players that resolved, not the registry size, and the test prevents a
    // division by zero.
    return count > 0 ? sum / float(count) : 0.0f;
}

// The ground's height under x, added to y unless nothing is below.
float OnGround(float x, float y)
{
    // kNoHeight is a marker, not a height, so it must be tested before adding. With ground at 2 a
    // y of 1.5 becomes 3.5; with no ground it stays 1.5.
    const float ground = KyGameCollisionUtil::CastVerticalRayFromTop(x);
    return ground == KyGameCollisionUtil::kNoHeight ? y : y + ground;
}
}  // namespace KyStoryEnemyImpl

// --- enableenemyspawning
// ---------------------------------------------------------------

void KyEnableEnemySpawningStoryAction::Start()
{
    if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
    {
        KyEntityMessage message(KyStoryEnemyImpl::kMsgEngageLull);
        // The flag is inverted because the message engages a lull: enabling spawning sends false,
        // disabling it sends true.
        message.SetArgument<bool>(!m_enabled);
        // The result slot is filled before sending, so it carries a second value to the
        // subscribers. The spawn request and the target override use it the same way.
        message.SetResult<int32_t>(kRetreatReasonStory);
        entities->SendMsgToSubscribers(message);
    }
    m_done = true;
    KyLog(kLogStatus, g_logChannelDefault, "KyEnableEnemySpawningStoryAction::Start",
          "Broadcast message to set enemy spawning enabled to %u", unsigned(m_enabled));
}

KyStoryAction* KyEnableEnemySpawningStoryAction::Clone() const
{
    auto* copy = new KyEnableEnemySpawningStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_enabled = m_enabled;
    return copy;
}

// --- spawnenemycategory
// ----------------------------------------------------------------

KySpawnEnemyCategoryStoryAction::KySpawnEnemyCategoryStoryAction() = default;

// The owner is cleared first so that the receiver no longer points at this action while it is
// being destroyed or if it outlives it. An action that never started has no receiver. The receiver
// may already have been destroyed, hence the IsAlive test; it is not deleted here.
KySpawnEnemyCategoryStoryAction::~KySpawnEnemyCategoryStoryAction()
{
    if (m_receiver == nullptr)
        return;
    m_receiver->SetOwner(nullptr);
    if (m_receiver->IsAlive())
        m_receiver->Destroy();
    m_receiver = nullptr;
}

// Gives an empty handle until Start has created the receiver.
KyEntityHandle KySpawnEnemyCategoryStoryAction::GetReceiverHandle() const
{
    return m_receiver != nullptr ? m_receiver->GetHandle() : KyEntityHandle();
}

Math::KyVector2 KySpawnEnemyCategoryStoryAction::DetermineSpawnPos() const
{
    using namespace KyStoryEnemyImpl;
    // The plain offset is the starting value and also the fallback: an unknown mode or a name that
    // isn't found in modes 2 and 3 leaves it as the position.
    Math::KyVector2 position = m_offset;
    switch (m_positionMode)
    {
    case 0:
        // The x must be shifted before the ground is looked up, since the height is taken at the
        // final column. Offset (2, 1) with players at 10 and 20 gives x 17, and ground at 3 there
        // gives y 4.
        position.x += MeanPlayerX();
        position.y = OnGround(position.x, position.y);
        break;
    case 1:
        // Here x is an absolute world position, and only y is measured from the ground.
        position.y = OnGround(position.x, position.y);
        break;
    case 2:
        // The lookup is made first so that a wrong name is logged. GetStoryPosition takes the
        // offset itself, so it must not be added again.
        if (KyStoryActionUtils::FindEntityByLevelEntityName(m_positionName.CStr()) == nullptr)
            KyLog(kLogError, g_logChannelDefault, kSpawnPosFunction, "Failed to find level entity with name %s",
                  m_positionName.CStr());
        else
            position = KyStoryActionUtils::GetStoryPosition(m_positionName.CStr(), "", m_positionClip.CStr(), m_offset);
        break;
    case 3:
        // The clip's position is in world units already (a coordinate scale of 1).
        if (KyStoryActionUtils::FindEntityByName(m_positionName.CStr()) == nullptr)
            KyLog(kLogError, g_logChannelDefault, kSpawnPosFunction, "Failed to find entity with name %s",
                  m_positionName.CStr());
        else
            position = KyStoryActionUtils::GetStoryPosition("", m_positionName.CStr(), m_positionClip.CStr(), m_offset);
        break;
    default:
        break;
    }
    // Applies to every mode, including the fallback. Without a level range x stays as computed; y
    // is never wrapped.
    if (const KyLevelRange* range = KyLevelUtils::GetLevelRange())
        position.x = KyMathUtils::WrapRange(position.x, range);
    return position;
}

void KySpawnEnemyCategoryStoryAction::Start()
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities != nullptr)
    {
        // Templates never run, so only a started action needs its receiver.
        if (m_receiver == nullptr)
            m_receiver = new Receiver(this);
        const Math::KyVector2 position = DetermineSpawnPos();
        simpleSpawnStruct spawn;
        spawn.name = m_category;
        spawn.x = position.x;
        spawn.y = position.y;
        spawn.depth = 0;
        KyEntityMessage message(KyStoryEnemyImpl::kMsgStorySpawn);
        message.SetArgument<simpleSpawnStruct>(spawn);
        // The receiver's handle travels with the request, so the receiver has to exist before the
        // broadcast.
        message.SetResult<KyEntityHandle>(m_receiver->GetHandle());
        entities->SendMsgToSubscribers(message);
        KyLog(kLogStatus, g_logChannelDefault, "KySpawnEnemyCategoryStoryAction::Start",
              "Broadcast message to spawn enemy category %s", m_category.CStr());
    }
    // Decided after the broadcast on purpose: OnSpawnedEntities ignores reports once m_done is
    // set, so setting it earlier would drop a report that arrives while the message is being sent.
    // With a name to give or despawning to forbid, the action stays open for Tick.
    if (m_enemyName.IsEmpty() && m_allowDespawn)
        m_done = true;
}

void KySpawnEnemyCategoryStoryAction::Tick(float dt)
{
    (void)dt;
    if (m_done)
        return;
    // With no name to wait for, the first tick finishes, which leaves the time since Start for a
    // report to arrive. With a name, the action stays open until an entity of that name can be
    // found.
    m_done = m_enemyName.IsEmpty() || KyStoryActionUtils::FindEntityByName(m_enemyName.CStr()) != nullptr;
}

void KySpawnEnemyCategoryStoryAction::OnSpawnedEntities(const std::vector<KyEntityHandle>& spawned) const
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    // A finished action leaves later reports alone.
    if (entities == nullptr || m_done)
        return;
    for (const KyEntityHandle& handle : spawned)
    {
        // Entries that no longer resolve are skipped, and the rest of the report is still handled.
        KyEntity* enemy = handle.IsValid() ? handle.Get() : nullptr;
        if (enemy == nullptr)
            continue;
        // An enemy that already carries a registered name keeps it; with no
        // name to give there is nothing to rename.
        if (!m_enemyName.IsEmpty() && entities->GetEntityByName(enemy->GetName().CStr(), true).IsNull())
        {
            // The test above looks at the enemy's own current name, not at m_enemyName, so a
            // report of three unregistered enemies gives the same name to all three.
            enemy->SetName(m_enemyName.CStr());
            entities->AddEntityToSearchMap(handle);
            // The naming above is local to this machine; only the host passes it on to the others.
            if (KyGameEntityUtils::IsHost())
                KyGameEntityUtils::SendRemoteSetEntityName(handle);
        }
        // Sent to every enemy in the report, renamed or not. When despawning is allowed nothing is
        // sent, so the enemy keeps the setting it already has.
        if (!m_allowDespawn)
            KyStoryEnemyImpl::SendAllowDespawn(handle, false);
    }
}

int32_t KySpawnEnemyCategoryStoryAction::HandleMessage(KyEntityMessage& message)
{
    // Other ids are reported as not handled. A spawn report counts as handled even if it has no
    // list or the action is already done.
    if (message.GetId() != KyStoryEnemyImpl::kMsgSpawnedReport)
        return kMsgResultNotHandled;
    // The list arrives by pointer and belongs to the sender, so it is used only during this call
    // and not kept.
    if (const std::vector<KyEntityHandle>* spawned = message.GetPointerArgument<std::vector<KyEntityHandle>>())
        OnSpawnedEntities(*spawned);
    return kMsgResultHandled;
}

// m_receiver is left out on purpose: it points back to one owner, and that owner's destructor
// destroys it. The copy creates its own when it starts.
KyStoryAction* KySpawnEnemyCategoryStoryAction::Clone() const
{
    auto* copy = new KySpawnEnemyCategoryStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_positionMode = m_positionMode;
    copy->m_category = m_category;
    copy->m_enemyName = m_enemyName;
    copy->m_positionName = m_positionName;
    copy->m_positionClip = m_positionClip;
    copy->m_offset = m_offset;
    copy->m_allowDespawn = m_allowDespawn;
    return copy;
}

// --- messages to one named enemy
// ----------------------------------------------------------

KyEntity* KyEnemyStoryActionBase::FindEnemy() const
{
    // An empty name means no enemy, and no lookup is made for it.
    return !m_entity.IsEmpty() ? KyStoryActionUtils::FindEntityByName(m_entity.CStr()) : nullptr;
}

// False means that nothing was sent, because the manager or the enemy is missing. The actions
// below ignore the result and finish either way.
bool KyEnemyStoryActionBase::SendToEnemy(KyEntityMessage& message) const
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    KyEntity* enemy = FindEnemy();
    if (entities == nullptr || enemy == nullptr)
        return false;
    entities->SendMsg(enemy->GetHandle(), message);
    return true;
}

// Does its work on the first tick rather than in Start; the m_done test keeps later ticks from
// sending again. An enemy that appears afterwards isn't told.
void KyEnableAllowEnemyAttackStoryAction::Tick(float dt)
{
    (void)dt;
    if (m_done)
        return;
    KyEntityMessage message(KyStoryEnemyImpl::kMsgAllowAttack);
    message.SetArgument<bool>(m_allow);
    SendToEnemy(message);
    m_done = true;
}

KyStoryAction* KyEnableAllowEnemyAttackStoryAction::Clone() const
{
    auto* copy = new KyEnableAllowEnemyAttackStoryAction();
    copy->CopyEnemyFrom(*this);
    copy->m_allow = m_allow;
    return copy;
}

void KyOverrideTargetPositionStoryAction::AttemptToExecute()
{
    if (m_done)
        return;
    // Looked up here only so that the log can show the handle index; SendToEnemy repeats the
    // lookup and also tests the manager.
    KyEntity* enemy = FindEnemy();
    if (enemy != nullptr)
    {
        KyLog(kLogStatus, g_logChannelDefault, "KyOverrideTargetPositionStoryAction::AttemptToExecute",
              "Sending local override target position ( %f, %f ) to entity handle %u", double(m_x), double(m_y),
              unsigned(enemy->GetHandle().GetIndex()));
        KyEntityMessage message(KyStoryEnemyImpl::kMsgOverrideTarget);
        // x goes in the argument and y in the result slot, so swapping the two calls' values would
        // swap the coordinates for the receiver.
        message.SetArgument<float>(m_x);
        message.SetResult<float>(m_y);
        SendToEnemy(message);
    }
    m_done = true;
}

KyStoryAction* KyOverrideTargetPositionStoryAction::Clone() const
{
    auto* copy = new KyOverrideTargetPositionStoryAction();
    copy->CopyEnemyFrom(*this);
    copy->m_x = m_x;
    copy->m_y = m_y;
    return copy;
}

void KyRetreatStoryAction::Start()
{
    KyEntityMessage message(KyStoryEnemyImpl::kMsgRetreat);
    // Carries the same story reason as the spawning switch above, together with the side chosen
    // for this action.
    message.SetArgument<KyRetreatRequestData>(KyRetreatRequestData{kRetreatReasonStory, m_side, true});
    SendToEnemy(message);
    m_done = true;
}

KyStoryAction* KyRetreatStoryAction::Clone() const
{
    auto* copy = new KyRetreatStoryAction();
    copy->CopyEnemyFrom(*this);
    copy->m_side = m_side;
    return copy;
}

// Uses the same message as the category spawn, so with true it can lift the hold that action
// placed on a named enemy, and with false it can place one.
void KyAllowDespawnStoryAction::Start()
{
    KyEntityMessage message(KyStoryEnemyImpl::kMsgAllowDespawn);
    message.SetArgument<bool>(m_allow);
    SendToEnemy(message);
    m_done = true;
}

KyStoryAction* KyAllowDespawnStoryAction::Clone() const
{
    auto* copy = new KyAllowDespawnStoryAction();
    copy->CopyEnemyFrom(*this);
    copy->m_allow = m_allow;
    return copy;
}

void KyRequestAttackStoryAction::Start()
{
    KyEntityMessage message(KyStoryEnemyImpl::kMsgRequestAttack);
    // The attack travels by name as a KyStringFixed<64>, so the name has to fit that size.
    message.SetArgument<KyStringFixed<64>>(m_attack);
    SendToEnemy(message);
    m_done = true;
}

KyStoryAction* KyRequestAttackStoryAction::Clone() const
{
    auto* copy = new KyRequestAttackStoryAction();
    copy->CopyEnemyFrom(*this);
    copy->m_attack = m_attack;
    return copy;
}
