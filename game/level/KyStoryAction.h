#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/entity/KyEntityHandle.h"

class KyEntity;
class KyStoryAction;

// Orders the environment variables of a running story by their text.
struct KyStoryTextLess
{
    bool operator()(const KyStringFixed<64>& a, const KyStringFixed<64>& b) const;
};

// The per-run state of one started root action, shared by every action of its
// tree: the entity it was started for (a player, the entity that entered a
// trigger, or the null handle) and the variables its actions write and read.
struct KyStoryActionContext
{
    KyEntityHandle actionEntity;
    std::map<KyStringFixed<64>, KyStringFixed<64>, KyStoryTextLess> variables;
};

// The base of every scripted story action. Parsed actions are templates that
// never run: the story action manager clones a template tree, gives the clone
// a context and starts it; after Start, Tick runs once a game tick until
// IsComplete answers true. Game thread only.
class KyStoryAction
{
public:
    using DestructionCallback = void (*)(void* user, KyStoryAction* action);

    KyStoryAction() = default;
    // Calls every destruction callback (in their order) while the name and
    // context are still intact.
    virtual ~KyStoryAction();
    KyStoryAction(const KyStoryAction&) = delete;
    KyStoryAction& operator=(const KyStoryAction&) = delete;

    virtual void Start() {}
    virtual bool IsComplete() const { return true; }
    virtual void Tick(float dt) { (void)dt; }
    // A new object of the same class with the same parameters (children
    // cloned in order); the destruction callbacks are not copied.
    virtual KyStoryAction* Clone() const = 0;

    const char* GetName() const { return m_name.CStr(); }
    // Null gives the empty name.
    void SetName(const char* name);
    KyStoryActionContext* GetContext() const { return m_context; }
    void SetContext(KyStoryActionContext* context) { m_context = context; }
    // Name and context of another action (every Clone calls it).
    void CopyBaseFrom(const KyStoryAction& other);

    // The pair is kept once, in a fixed order.
    void AddDestructionCallback(DestructionCallback callback, void* user);
    void RemoveDestructionCallback(DestructionCallback callback, void* user);

private:
    std::vector<std::pair<DestructionCallback, void*>> m_destructionCallbacks;
    KyStringFixed<64> m_name;
    KyStoryActionContext* m_context = nullptr;
};

// The entity and position lookups the action classes share.
namespace KyStoryActionUtils
{
// A non-empty level entity name asks the level ("FindEntityByLevelEntityName")
// and decides alone, found or not; otherwise a non-empty entity name asks the
// entity manager's quiet name search. Null with both empty.
KyEntity* FindEntity(const char* levelEntityName, const char* entityName);
KyEntity* FindEntityByName(const char* name);
KyEntity* FindEntityByLevelEntityName(const char* name);
// Empties the list, asks the level ("FindEntitiesByLevelEntityName"); true
// when at least one handle came back.
bool FindEntitiesByLevelEntityName(const char* name, std::vector<KyEntityHandle>& out);
// The entity's position plus the offset, plus the local position of the
// child clip at the dot-separated path of its first graphic component when
// there is one; the offset alone when no entity is found.
Math::KyVector2 GetStoryPosition(const char* levelEntityName, const char* entityName, const char* clipPath,
                                 const Math::KyVector2& offset);
}  // namespace KyStoryActionUtils
