/*
 * Keeps a list of named actions and drives at most one of them. PlayAction looks up a name and
 * starts its action, and Tick advances that action and lets go of it when done. The running action
 * is a plain pointer, kept alive by the reference in the list.
 */
#include "engine/anim/KyTweenActionsManager.h"

#include <cstring>

#include "engine/anim/KyTweenAction.h"
#include "engine/core/KyLog.h"

KyActionsManager::KyActionsManager() = default;

KyActionsManager::~KyActionsManager()
{
    m_running = nullptr;
    m_actions.clear();
}

bool KyActionsManager::RegisterAction(const char* name, KyAction* action)
{
    // A null name counts as the empty name, here and in FindAction.
    const KyStringFixed<64> key(name != nullptr ? name : "");
    if (FindEntry(key) != nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyActionsManager::RegisterAction", "Already have action added by name: %s",
              key.CStr());
        return false;
    }
    m_actions.push_back(Entry{key, KySmartPointer<KyAction>(action)});
    return true;
}

const KyActionsManager::Entry* KyActionsManager::FindEntry(const KyStringFixed<64>& key) const
{
    for (const Entry& entry : m_actions)
    {
        if (std::strcmp(entry.name.CStr(), key.CStr()) == 0)
            return &entry;
    }
    return nullptr;
}

KyAction* KyActionsManager::FindAction(const char* name) const
{
    const Entry* entry = FindEntry(KyStringFixed<64>(name != nullptr ? name : ""));
    return entry != nullptr ? entry->action.Get() : nullptr;
}

bool KyActionsManager::PlayAction(const char* name, KyDisplayNodeObject* target)
{
    // Whatever ran before is replaced without a Stop call, even when the new name is unknown.
    m_running = FindAction(name);
    if (m_running == nullptr)
        return false;
    m_running->Start(target);
    return true;
}

bool KyActionsManager::IsRunningActionDone() const { return m_running == nullptr || m_running->IsDone(); }

void KyActionsManager::Tick(float dt)
{
    if (m_running == nullptr)
        return;
    m_running->Tick(dt);
    if (m_running->IsDone())
        m_running = nullptr;
}
