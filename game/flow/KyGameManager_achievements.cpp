// The game manager's performance keeper and achievement manager.
#include "engine/entity/KyEntityMgr.h"
#include "game/flow/KyGameManager.h"
#include "game/services/KyAchievementManager.h"
#include "game/online/KyGamePerformance.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionManager.h"
#include "platform/online/PlatformSteamInterfaces.h"

void KyGameManager::InitializeAchievements()
{
    m_performance = new KyGamePerformance(KyEntityMgr::PeekInstance(), m_gameUsers);
    auto* session = dynamic_cast<KyGameSessionManager*>(m_sessionManager);
    if (session != nullptr)
        session->SetGamePerformance(m_performance);
    m_achievements = new KyAchievementManager(m_gameUsers, m_sessionManager, m_metrics);
    // Without the online platform's stats the achievements are kept in the
    // players' own files.
    m_achievements->SetLocalMode(SteamUserStats() == nullptr);
    KyGameServices::Get().m_achievementQueue = m_achievements;
}

void KyGameManager::TickAchievements(float dt)
{
    if (m_achievements == nullptr)
        return;
    // The beta build unlocks nothing, from the moment it is chosen.
    if (GetBuildMode() == 2 && m_achievements->IsEnabled())
        m_achievements->SetEnabled(false);
    m_achievements->Tick(dt);
}

void KyGameManager::ShutdownAchievements()
{
    if (KyGameServices::Get().m_achievementQueue == m_achievements)
        KyGameServices::Get().m_achievementQueue = nullptr;
    delete m_achievements;
    m_achievements = nullptr;
    if (auto* session = dynamic_cast<KyGameSessionManager*>(m_sessionManager))
        session->SetGamePerformance(nullptr);
    if (m_performance != nullptr)
        m_performance->DetachReceiver();
    delete m_performance;
    m_performance = nullptr;
}
