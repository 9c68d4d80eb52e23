/*
 * Saves where each player stands relative to a reference point and later restores that formation
 * around another one; also broadcasts a root action per player and makes a level entity throw a
 * grenade. Storing writes one text entry per player into the run's variables, and teleporting
 * reads the same keys back, so both need the same prefix, the same run context and the same player
 * order. Each Start resolves its entities or players afresh and sets m_done on every path, so a
 * failed lookup ends the action instead of retrying it.
 */
#include "game/story/KyStoryActions_Players.h"

#include <cstdio>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyStringUtils.h"
#include "engine/core/KyVector3.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "game/actors/KyPlayerCharacterRegistry.h"

namespace KyStoryPlayersImpl
{
// The point the players' offsets are measured from: the nested clip's world
// position when the entity's graphic answers, else the entity's own world
// position; (0, 0) without an entity, so the offsets are absolute.
Math::KyVector2 ReferencePoint(const KyStoryText& levelEntity, const KyStoryText& entityName, const KyStoryText& clip)
{
    KyEntity* entity = KyStoryActionUtils::FindEntity(levelEntity.CStr(), entityName.CStr());
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entity == nullptr || entities == nullptr)
        return Math::KyVector2(0.0f, 0.0f);
    // The message carries a pointer to this local, so the handler writes the answer straight into
    // it. It is read only when the send reports handled; any other result falls through to the
    // entity's own position.
    Math::KyVector3 answer(0.0f, 0.0f, 0.0f);
    KyEntityMessage message{KyHash("GetNestedClipWorldPos")};
    message.SetArgument<KyStringFixed<64>>(clip);
    message.SetResult<Math::KyVector3*>(&answer);
    if (entities->SendMsg(entity->GetHandle(), message) == kMsgResultHandled)
        return Math::KyVector2(answer.x, answer.y);
    const Math::KyVector3& own = entity->GetWorldPosition();
    return Math::KyVector2(own.x, own.y);
}

// Storing and teleporting both build their keys here, which keeps them in step: prefix "form" and
// index 2 give "form.p2".
KyStringFixed<64> VariableName(const KyStoryText& prefix, int32_t index)
{
    char name[96];
    std::snprintf(name, sizeof(name), "%s.p%i", prefix.CStr(), int(index));
    return KyStringFixed<64>(name);
}
}  // namespace KyStoryPlayersImpl

void KyStoreAllPlayerPositionsStoryAction::Start()
{
    if (KyStoryActionContext* context = GetContext())
    {
        KyPlayerHandleArray players;
        KyGameEntityUtils::GetPlayerCharacters(players);
        const Math::KyVector2 reference =
            KyStoryPlayersImpl::ReferencePoint(m_relativeLevelEntity, m_relativeEntity, m_clip);
        for (int32_t i = 0; i < players.count; ++i)
        {
            // A stale handle is skipped but still uses up its index. With entries 0 and 2 alive,
            // ".p0" and ".p2" are written and ".p1" is left as it was.
            KyEntity* player = players.handles[i].IsValid() ? players.handles[i].Get() : nullptr;
            if (player == nullptr)
                continue;
            char text[96];
            // The offset is player minus reference: a player at (130, 40) with the reference at
            // (100, 50) is stored as "30.000000,-10.000000". The comma is the separator that the
            // teleport action splits on.
            std::snprintf(text, sizeof(text), "%f,%f", double(player->GetPosition().x - reference.x),
                          double(player->GetPosition().y - reference.y));
            context->variables[KyStoryPlayersImpl::VariableName(m_prefix, i)] = KyStringFixed<64>(text);
        }
    }
    m_done = true;
    KyLog(kLogStatus, g_logChannelDefault, "KyStoreAllPlayerPositionsStoryAction::Start",
          "Stored all player positions to environment variable %s", m_prefix.CStr());
}

KyStoryAction* KyStoreAllPlayerPositionsStoryAction::Clone() const
{
    // CopyInstantFrom does not name this class's own fields, so each one is copied by hand. A
    // field added to the class needs a line here, or clones start with its default.
    auto* copy = new KyStoreAllPlayerPositionsStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_prefix = m_prefix;
    copy->m_relativeEntity = m_relativeEntity;
    copy->m_relativeLevelEntity = m_relativeLevelEntity;
    copy->m_clip = m_clip;
    return copy;
}

void KyTeleportPlayersStoryAction::Start()
{
    const Math::KyVector2 reference = KyStoryPlayersImpl::ReferencePoint(m_levelEntity, m_entity, m_clip);
    if (KyStoryActionContext* context = GetContext())
    {
        KyPlayerHandleArray players;
        KyGameEntityUtils::GetPlayerCharacters(players);
        for (int32_t i = 0; i < players.count; ++i)
        {
            KyEntity* player = players.handles[i].IsValid() ? players.handles[i].Get() : nullptr;
            if (player == nullptr)
                continue;
            // Looked up with find, not operator[], so a missing entry is not created. That player
            // simply stays where he is, for example one who joined after the positions were
            // stored.
            const auto found = context->variables.find(KyStoryPlayersImpl::VariableName(m_prefix, i));
            if (found == context->variables.end())
                continue;
            std::vector<KyStringFixed<0>> parts;
            KyStringUtils::Split(found->second.CStr(), parts, ",");
            if (parts.size() < 2)
                continue;
            // Adds the stored offset to the new reference: "30.000000,-10.000000" around (500,
            // 200) puts the player at (530, 190).
            const float x = reference.x + float(KyStringUtils::ToFloat(parts[0].CStr()));
            const float y = reference.y + float(KyStringUtils::ToFloat(parts[1].CStr()));
            player->Teleport(Math::KyVector2(x, y), true);
        }
    }
    m_done = true;
}

KyStoryAction* KyTeleportPlayersStoryAction::Clone() const
{
    auto* copy = new KyTeleportPlayersStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_prefix = m_prefix;
    copy->m_entity = m_entity;
    copy->m_levelEntity = m_levelEntity;
    copy->m_clip = m_clip;
    return copy;
}

void KyStartPlayerActionStoryAction::Start()
{
    // Set before the checks, so the early returns below also complete the action.
    m_done = true;
    if (m_rootAction.CStr()[0] == '\0')
    {
        KyLog(kLogError, g_logChannelDefault, "KyStartPlayerActionStoryAction::Start", "%s", "Invalid action");
        return;
    }
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    KyLog(kLogStatus, g_logChannelDefault, "KyStartPlayerActionStoryAction::Start",
          "Starting action %s on all player entities", m_rootAction.CStr());
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return;
    // Every entry, stale or not: each gets its own run with its own variables.
    for (int32_t i = 0; i < players.count; ++i)
    {
        // Built anew for each player. The result slot is used as a second input here: it takes the
        // player's handle in, next to the action name in the argument.
        KyEntityMessage message{KyHash("RequestStoryAction")};
        message.SetArgument<const char*>(m_rootAction.CStr());
        message.SetResult<KyEntityHandle>(players.handles[i]);
        entities->SendMsgToSubscribers(message);
    }
}

KyStoryAction* KyStartPlayerActionStoryAction::Clone() const
{
    auto* copy = new KyStartPlayerActionStoryAction();
    copy->CopyRootNameFrom(*this);
    return copy;
}

void KyActivateArmoryStoryAction::Start()
{
    m_done = true;
    KyEntity* entity = KyStoryActionUtils::FindEntityByLevelEntityName(m_entity.CStr());
    // SetHasGrenade stores 1 or 0, and only 1 goes on to the throw.
    if (entity == nullptr || m_hasGrenade != 1)
        return;
    // Only the peer that runs the entity fires it.
    const KyEntityAuthorityState authority = entity->GetAuthorityState();
    if (authority != kEntityAuthorityLocal && authority != kEntityAuthorityRequested)
        return;
    const KyEntityHandle handle = entity->GetHandle();
    // An empty grenade name means keep the current one. The change is sent ahead of the throw
    // request, so that the throw follows the new choice.
    if (m_grenade.CStr()[0] != '\0')
        KyArmoryMessage::ChangeGrenade(handle, &m_grenade);
    KyControlCharacterMessage::Grenade(handle, handle, 0u);
}

KyStoryAction* KyActivateArmoryStoryAction::Clone() const
{
    auto* copy = new KyActivateArmoryStoryAction();
    copy->CopyInstantFrom(*this);
    copy->m_entity = m_entity;
    copy->m_grenade = m_grenade;
    copy->m_hasGrenade = m_hasGrenade;
    return copy;
}
