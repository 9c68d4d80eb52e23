/*
 * Carries out story actions that affect, move, create and remove entities, each finished by the
 * end of its Start. Start does no work without an entity manager; otherwise targets come from a
 * name lookup or from ForEachPlayer over the player registry, and the work goes to message helpers
 * or to the entity itself. Status and invincibility reach only living players, while the teleport
 * moves dead ones too. A target that can't be found ends the action instead of leaving it waiting.
 * Clone copies the settings field by field.
 */
#include "game/story/KyStoryActions_Damage.h"

#include <algorithm>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/entity/KyAnyValue.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyHealthUtils.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
// Also declares the damage messages.
#include "game/actors/KyStatusEffectMessage.h"

namespace KyStoryDamageImpl
{
// The id is hashed from the name at compile time, so changing one letter of the string gives a
// different message that existing receivers no longer match.
constexpr uint32_t kMsgShowInvincibilityGraphic = KyHash::Compute("SetAllowedToShowInvincibilityGraphic");
// The strength a story's status effect is applied with.
constexpr float kStatusValue = 1000.0f;

// Calls visit for every player character that resolves (and, with
// aliveOnly, is alive), in registry order with its index there; a copy of
// the registry is walked, so visit may change it.
template <class Visit>
void ForEachPlayer(bool aliveOnly, Visit visit)
{
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    for (int32_t i = 0; i < players.count; ++i)
    {
        // A handle can pass IsValid and still resolve to null, so both are tested before visit
        // gets the pointer.
        KyEntity* player = players.handles[i].IsValid() ? players.handles[i].Get() : nullptr;
        if (player == nullptr || (aliveOnly && !KyHealthUtils::IsAlive(players.handles[i])))
            continue;
        // The index is the place in the registry, not a running count. If the second of three
        // handles doesn't resolve, visit sees 0 and 2, so a player's teleport offset doesn't
        // depend on who else was skipped.
        visit(player, i);
    }
}

// Uses the entity manager without a null test, so callers must have checked it;
// KySetInvincibilityStoryAction::Start does that before it reaches Apply.
void ShowInvincibilityGraphic(KyEntity* target, bool show)
{
    KyEntityMessage message(kMsgShowInvincibilityGraphic);
    message.SetArgument<bool>(show);
    KyEntityMgr::PeekInstance()->SendMsg(target->GetHandle(), message);
}
}  // namespace KyStoryDamageImpl

// --- applystatus
// ---------------------------------------------------------------------

void KyApplyStatusStoryAction::Start()
{
    constexpr const char* kFunction = "KyApplyStatusStoryAction::Start";
    // Set ahead of the checks so that every early return below still leaves the action finished.
    m_done = true;
    if (KyEntityMgr::PeekInstance() == nullptr)
        return;
    // One single-entry list serves every target of this run. It is a local passed by address, so
    // the pointer is good only until Start returns.
    const KyApplyStatusEffectList list{KyApplyStatusEffect{m_status, KyStoryDamageImpl::kStatusValue}};
    const auto apply = [&list](KyEntity* target) {
        KyStatusEffectMessage::ApplyStatus(target->GetHandle(), KyEntityHandle(), KyHash(), &list, 0.0f, 0.0f);
    };
    if (m_players)
    {
        KyStoryDamageImpl::ForEachPlayer(true, [&apply](KyEntity* player, int32_t) { apply(player); });
        // Written once after the walk, however many players were reached, even none.
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "applied status %s to all alive players", m_status.CStr());
        return;
    }
    KyEntity* target = KyStoryActionUtils::FindEntity(m_levelEntity.CStr(), m_entity.CStr());
    if (target == nullptr)
        return;
    apply(target);
    // The two log tests are independent: with both names filled in, both lines appear although the
    // effect was applied to one entity.
    if (!m_levelEntity.IsEmpty())
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "applied status %s to level entity %s", m_status.CStr(),
              m_levelEntity.CStr());
    if (!m_entity.IsEmpty())
        KyLog(kLogStatus, g_logChannelDefault, kFunction, "applied status %s to entity %s", m_status.CStr(),
              m_entity.CStr());
}

// A field added to the class must be added here as well, or cloned actions silently run with its
// default. CopyInstantFrom handles the base class part. The same holds for the other Clone methods
// below.
KyStoryAction* KyApplyStatusStoryAction::Clone() const
{
    auto* copy = new KyApplyStatusStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_entity = m_entity;
    copy->m_levelEntity = m_levelEntity;
    copy->m_status = m_status;
    copy->m_players = m_players;
    return copy;
}

// --- dealdamage
// ----------------------------------------------------------------------

void KyDealDamageStoryAction::Start()
{
    // DealDamage is const and can't finish the action itself, so Start marks it done afterwards,
    // whether a hit was sent or cancelled.
    if (KyEntityMgr::PeekInstance() != nullptr)
        DealDamage();
    m_done = true;
}

void KyDealDamageStoryAction::DealDamage() const
{
    constexpr const char* kFunction = "KyDealDamageStoryAction::DealDamage";
    KyEntity* target = KyStoryActionUtils::FindEntity(m_levelEntity.CStr(), m_entity.CStr());
    if (target == nullptr)
    {
        // The names are tested in the order in which FindEntity uses them, so the warning names
        // the level entity when both are set.
        if (!m_levelEntity.IsEmpty())
            KyLog(kLogWarning, g_logChannelDefault, kFunction, "Damage cancelled! level entity %s could not be found!",
                  m_levelEntity.CStr());
        else if (!m_entity.IsEmpty())
            KyLog(kLogWarning, g_logChannelDefault, kFunction, "Damage cancelled! entity %s could not be found!",
                  m_entity.CStr());
        else
            KyLog(kLogWarning, g_logChannelDefault, kFunction, "%s", "Damage cancelled, entity name was not specified");
        return;
    }
    // Written as "not greater than zero" so that a NaN is turned away along with zero and negative
    // values. One positive value is enough: percent -0.5 with flat 20 goes on as a flat hit of 20.
    if (!(m_percent > 0.0f) && !(m_flat > 0.0f))
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "%s", "Damage cancelled! Damage was not positive.");
        return;
    }
    const KyEntityHandle handle = target->GetHandle();
    float health = 0.0f;
    float maxHealth = 0.0f;
    // Without a health answer there is nothing to measure the damage against.
    if (!KyDamageMessage::QueryHealth(KyEntityHandle(), handle, health, maxHealth))
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "Damage cancelled! entity %s did not report its health",
              target->GetName().CStr());
        return;
    }
    // Percent wins when both are positive. Percent 0.25 of a maximum of 200 gives 50 and isn't
    // capped by current health; flat 50 against a health of 30 is cut to 30.
    const float amount = m_percent > 0.0f ? m_percent * maxHealth : std::min(health, m_flat);
    const Math::KyVector3& world = target->GetWorldPosition();
    // The target's own handle fills both handle places, so no other entity is named in the hit.
    // The hit position is the target's world x and y; z is dropped.
    KyDamageMessage::ApplyDamage(handle, handle, KyHash(), kDamageSourceUnknown, amount, KyApplyStatusEffectList(),
                                 KyDamageFlags(), Math::KyVector2(0.0f, 0.0f), Math::KyVector2(world.x, world.y), 0.0f,
                                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false, false, false, true);
}

KyStoryAction* KyDealDamageStoryAction::Clone() const
{
    auto* copy = new KyDealDamageStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_entity = m_entity;
    copy->m_levelEntity = m_levelEntity;
    copy->m_percent = m_percent;
    copy->m_flat = m_flat;
    return copy;
}

// --- setinvincibility
// ------------------------------------------------------------------

void KySetInvincibilityStoryAction::Apply(KyEntity* target) const
{
    // The time is passed on unchecked, so a named entity can be given a time of 0. For players,
    // Start filters that case out before calling here.
    if (m_value)
        KyDamageMessage::SetInvincibility(KyEntityHandle(), target->GetHandle(), m_time);
    else
        KyDamageMessage::ClearInvincibility(KyEntityHandle(), target->GetHandle());
    // Clearing always lets the graphic show again.
    KyStoryDamageImpl::ShowInvincibilityGraphic(target, m_value ? m_showGraphic : true);
}

void KySetInvincibilityStoryAction::Start()
{
    constexpr const char* kFunction = "KySetInvincibilityStoryAction::Start";
    m_done = true;
    if (KyEntityMgr::PeekInstance() == nullptr)
        return;
    // The player form takes precedence: when it is set, the entity names are not looked at.
    if (m_players)
    {
        // A timeless invincibility is never given to the players.
        const bool send = !m_value || m_time > 0.0f;
        // Clearing passes with any time, setting needs a positive one. With value true, a time of
        // 5 reaches the living players, while a time of 0 sends neither the invincibility nor the
        // graphic message and is only logged.
        if (send)
            KyStoryDamageImpl::ForEachPlayer(true, [this](KyEntity* player, int32_t) { Apply(player); });
        if (!m_value)
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "%s", "cleared invincibility on all players");
        else if (send)
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "applied invincibility on all players for %f time",
                  double(m_time));
        else
            KyLog(kLogStatus, g_logChannelDefault, kFunction, "%s",
                  "tried to apply invincibility on all players but time was invalid");
        return;
    }
    // A missing target is skipped without a log line, unlike in the damage action.
    if (KyEntity* target = KyStoryActionUtils::FindEntity(m_levelEntity.CStr(), m_entity.CStr()))
        Apply(target);
}

KyStoryAction* KySetInvincibilityStoryAction::Clone() const
{
    auto* copy = new KySetInvincibilityStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_entity = m_entity;
    copy->m_levelEntity = m_levelEntity;
    copy->m_time = m_time;
    copy->m_players = m_players;
    copy->m_showGraphic = m_showGraphic;
    copy->m_value = m_value;
    return copy;
}

// --- teleport
// ------------------------------------------------------------------------

Math::KyVector2 KyTeleportStoryAction::GetTargetPosition() const
{
    // Without a destination the offset is itself the world position, not a shift from where the
    // target stands now.
    if (!m_hasDestination)
        return m_offset;
    // GetStoryPosition takes a level entity name and an entity name separately; the one
    // destination name goes into the slot the flag selects and the other stays empty.
    const char* level = m_destinationIsLevelEntity ? m_destination.CStr() : "";
    const char* entity = m_destinationIsLevelEntity ? "" : m_destination.CStr();
    return KyStoryActionUtils::GetStoryPosition(level, entity, m_instanceClip.CStr(), m_offset);
}

void KyTeleportStoryAction::Start()
{
    m_done = true;
    if (KyEntityMgr::PeekInstance() == nullptr)
        return;
    // Worked out once before anyone moves. If the destination is itself one of the players being
    // moved, the others still go to where it stood at the start.
    const Math::KyVector2 position = GetTargetPosition();
    if (m_players)
    {
        KyStoryDamageImpl::ForEachPlayer(false, [&position](KyEntity* player, int32_t index) {
            // The bound keeps the table lookup in range; a fifth or later player gets no spread.
            // For a position x of 10, the first four registry places land at 10, 8.5, 11.5 and 13.
            const float spread = index < 4 ? kPlayerOffsets[index] : 0.0f;
            player->Teleport(Math::KyVector2(position.x + spread, position.y), true);
        });
        return;
    }
    if (KyEntity* target = KyStoryActionUtils::FindEntity(m_levelEntity.CStr(), m_entity.CStr()))
        target->Teleport(position, true);
}

KyStoryAction* KyTeleportStoryAction::Clone() const
{
    auto* copy = new KyTeleportStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_entity = m_entity;
    copy->m_levelEntity = m_levelEntity;
    copy->m_destination = m_destination;
    copy->m_instanceClip = m_instanceClip;
    copy->m_offset = m_offset;
    copy->m_players = m_players;
    copy->m_destinationIsLevelEntity = m_destinationIsLevelEntity;
    copy->m_hasDestination = m_hasDestination;
    return copy;
}

// --- spawnentity
// ---------------------------------------------------------------------

bool KySpawnEntityStoryAction::SpawnEntity() const
{
    // Only the host creates; the others receive the entity through replication.
    if (!KyGameEntityUtils::IsHost())
        return true;
    const float at[2] = {m_position.x, m_position.y};
    // Creation and replication are separate steps so that the name can be set in between;
    // ReplicateLocalEntity must come last, with the same position, template and layer as used
    // here.
    KyEntity* entity = KyGameEntityUtils::CreateGenericEntityOnLocalPeerNoReplicate(at, m_z, m_entityTypeName.CStr(),
                                                                                    m_layer, true, KyAnyValue());
    if (entity == nullptr)
        return false;
    // An unnamed entity is valid and is still replicated; it just isn't added to the search map
    // here.
    if (!m_entityName.IsEmpty())
    {
        entity->SetName(m_entityName.CStr());
        // Added after SetName, so the entity already carries its new name at this point. The
        // manager is not tested here, which makes a live manager a precondition of SpawnEntity;
        // Start checks it.
        KyEntityMgr::PeekInstance()->AddEntityToSearchMap(entity->GetHandle());
    }
    KyGameEntityUtils::ReplicateLocalEntity(entity, at, m_z, m_entityTypeName.CStr(), m_layer);
    return true;
}

void KySpawnEntityStoryAction::Start()
{
    constexpr const char* kFunction = "KySpawnEntityStoryAction::Start";
    m_done = true;
    if (KyEntityMgr::PeekInstance() == nullptr)
        return;
    // Without a template there is nothing to create.
    if (m_entityTypeName.IsEmpty())
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "%s",
              "Requested spawn enemy, but m_entityTypeName is invalid!");
        return;
    }
    // On a machine that isn't the host this is true without anything having been created, so
    // "succeeded" in the log there doesn't mean the entity exists yet.
    const bool spawned = SpawnEntity();
    KyLog(kLogStatus, g_logChannelDefault, kFunction, "Requested spawn entity of type %s and %s",
          m_entityTypeName.CStr(), spawned ? "succeeded" : "failed");
}

KyStoryAction* KySpawnEntityStoryAction::Clone() const
{
    auto* copy = new KySpawnEntityStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_entityTypeName = m_entityTypeName;
    copy->m_entityName = m_entityName;
    copy->m_position = m_position;
    copy->m_layer = m_layer;
    copy->m_z = m_z;
    return copy;
}

// --- despawnentity
// -------------------------------------------------------------------

void KyDespawnEntityStoryAction::Start()
{
    m_done = true;
    if (KyEntityMgr::PeekInstance() == nullptr)
        return;
    // A name that matches no entity is not an error, and the log line below is the same in both
    // cases.
    if (KyEntity* entity = KyStoryActionUtils::FindEntityByName(m_entityName.CStr()))
        entity->Destroy();
    KyLog(kLogStatus, g_logChannelDefault, "KyDespawnEntityStoryAction::Start", "Requested despawn entity %s!",
          m_entityName.CStr());
}

KyStoryAction* KyDespawnEntityStoryAction::Clone() const
{
    auto* copy = new KyDespawnEntityStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_entityName = m_entityName;
    return copy;
}
