/*
 * Implements the shared base of story actions and the lookups they use to find entities and
 * positions. An action holds a name, a context pointer it does not own, and a sorted list of
 * callback pairs that its destructor runs, so code keeping a raw action pointer can learn when it
 * ends. The lookups resolve a level entity name or an entity name to an entity, and
 * GetStoryPosition builds on FindEntity to turn names, a clip path and an offset into one point.
 */
#include "game/level/KyStoryAction.h"

#include <algorithm>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/components/KyGraphicComponent.h"
#include "game/level/KyLevelUtils.h"

namespace
{
constexpr uint32_t kStoryActionMsgFindAllByLevelName = KyHash::Compute("FindEntitiesByLevelEntityName");

bool StoryNamePresent(const char* name) { return name != nullptr && name[0] != '\0'; }
}  // namespace

bool KyStoryTextLess::operator()(const KyStringFixed<64>& a, const KyStringFixed<64>& b) const
{
    return std::strcmp(a.CStr(), b.CStr()) < 0;
}

KyStoryAction::~KyStoryAction()
{
    // A callback may remove itself (or others) while it runs: walk a copy.
    const auto callbacks = m_destructionCallbacks;
    for (const auto& [callback, user] : callbacks)
        callback(user, this);
}

void KyStoryAction::SetName(const char* name)
{
    // Compares addresses, not text: a caller passing this action's own GetName() would otherwise
    // have the string assigned from its own buffer.
    if (name == m_name.CStr())
        return;
    m_name = name != nullptr ? name : "";
}

void KyStoryAction::CopyBaseFrom(const KyStoryAction& other)
{
    if (&other == this)
        return;
    m_name = other.m_name;
    // Only the pointer is copied, so both actions then read and write the same variables.
    m_context = other.m_context;
}

void KyStoryAction::AddDestructionCallback(DestructionCallback callback, void* user)
{
    const std::pair<DestructionCallback, void*> entry(callback, user);
    // Sorts by callback address, then by user address. std::less gives a total order even for
    // unrelated pointers, which the plain operator does not promise. Callbacks therefore run in
    // address order, not in the order they were added.
    const auto less = [](const auto& a, const auto& b) {
        return std::less<const void*>()(reinterpret_cast<const void*>(a.first), reinterpret_cast<const void*>(b.first)) ||
               (a.first == b.first && std::less<const void*>()(a.second, b.second));
    };
    // One search serves both needs: it finds an equal pair if there is one, and otherwise the slot
    // that keeps the list sorted.
    auto at = std::lower_bound(m_destructionCallbacks.begin(), m_destructionCallbacks.end(), entry, less);
    if (at != m_destructionCallbacks.end() && *at == entry)
        return;
    m_destructionCallbacks.insert(at, entry);
}

void KyStoryAction::RemoveDestructionCallback(DestructionCallback callback, void* user)
{
    std::erase(m_destructionCallbacks, std::pair<DestructionCallback, void*>(callback, user));
}

namespace KyStoryActionUtils
{
KyEntity* FindEntity(const char* levelEntityName, const char* entityName)
{
    if (StoryNamePresent(levelEntityName))
        return FindEntityByLevelEntityName(levelEntityName);
    if (StoryNamePresent(entityName))
        return FindEntityByName(entityName);
    return nullptr;
}

KyEntity* FindEntityByName(const char* name)
{
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr || name == nullptr)
        return nullptr;
    return entities->GetEntityByName(name, true).Get();
}

KyEntity* FindEntityByLevelEntityName(const char* name)
{
    return KyLevelUtils::FindEntityByLevelEntityName(name).Get();
}

bool FindEntitiesByLevelEntityName(const char* name, std::vector<KyEntityHandle>& out)
{
    out.clear();
    KyEntityMgr* entities = KyEntityMgr::PeekInstance();
    if (entities == nullptr)
        return false;
    KyEntityMessage message(kStoryActionMsgFindAllByLevelName);
    message.SetArgument<const char*>(name);
    // The result slot carries the address of the caller's list. Subscribers fill that list
    // directly, so success is read from the list and not from the message.
    message.SetResult<std::vector<KyEntityHandle>*>(&out);
    entities->SendMsgToSubscribers(message);
    return !out.empty();
}

Math::KyVector2 GetStoryPosition(const char* levelEntityName, const char* entityName, const char* clipPath,
                                 const Math::KyVector2& offset)
{
    KyEntity* entity = FindEntity(levelEntityName, entityName);
    if (entity == nullptr)
        return offset;
    // An entity at (10, 5) with offset (2, -1) gives (12, 4); a child clip at local (3, 0) moves
    // that to (15, 4). The child's position is added as it is, without the entity's scale.
    Math::KyVector2 result(entity->GetPosition().x + offset.x, entity->GetPosition().y + offset.y);
    if (!StoryNamePresent(clipPath))
        return result;
    const KyGraphicComponent* graphic = entity->GetComponent<KyGraphicComponent>();
    KyMovieClipObject* clip = graphic != nullptr ? graphic->GetClip() : nullptr;
    if (clip == nullptr)
        return result;
    const KyMovieClipRef child = clip->GetChildByPath(clipPath);
    if (child.IsValid())
    {
        result.x += child.GetX();
        result.y += child.GetY();
    }
    return result;
}
}  // namespace KyStoryActionUtils
