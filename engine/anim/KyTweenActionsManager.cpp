#include "engine/anim/KyTweenActionsManager.h"

#include <cstring>

#include "engine/anim/KyTweenAction.h"
#include "engine/core/KyLog.h"

bool KyActionsManager::NameLess::operator()(const KyStringFixed<64>& a, const KyStringFixed<64>& b) const
{
    return std::strcmp(a.CStr(), b.CStr()) < 0;
}

KyActionsManager::KyActionsManager() = default;

KyActionsManager::~KyActionsManager()
{
    m_running = nullptr;
    m_actions.clear();
}

bool KyActionsManager::RegisterAction(const char* name, KyAction* action)
{
    const KyStringFixed<64> key(name != nullptr ? name : "");
    if (m_actions.find(key) != m_actions.end())
    {
        KyLog(kLogError, g_logChannelDefault, "KyActionsManager::RegisterAction", "Already have action added by name: %s",
              key.CStr());
        return false;
    }
    m_actions.emplace(key, KySmartPointer<KyAction>(action));
    return true;
}

KyAction* KyActionsManager::FindAction(const char* name) const
{
    const auto it = m_actions.find(KyStringFixed<64>(name != nullptr ? name : ""));
    return it != m_actions.end() ? it->second.Get() : nullptr;
}

bool KyActionsManager::PlayAction(const char* name, KyDisplayNodeObject* target)
{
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
