/*
 * Follows one objective from a registered factory and a stored template to its start, driven by
 * the game manager's own ticks. The kind hash ties the factory to the template, and the hashed
 * template id is what CreateObjective looks up. The level messages go out before the objective is
 * created and activated, and the ticks follow.
 */
#include <gtest/gtest.h>

#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/online/KyGameServices.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameObjectiveDataManager.h"
#include "game/data/KyGameObjectiveTemplates.h"
#include "game/flow/KyGameManager.h"
#include "game/objective/KyGameObjectiveInstance.h"
#include "game/objective/KyGameObjectiveManager.h"

namespace
{
// Ignores the config and the float, since the test needs only a plain instance built on the
// template.
KyGameObjectiveInstance* MakeFlowObjective(const KyGameObjectiveTemplate& objectiveTemplate,
                                           const KyGameObjectiveDataTypes::KyObjectiveConfig&, float)
{
    return new KyGameObjectiveInstance(objectiveTemplate);
}

// The game manager makes the objective manager over the design data's
// template store, ticks its objective with the game and destroys it at shutdown.
TEST(GameManagerObjectivesTest, TheObjectiveManagerLivesWithTheGameAndTicksWithIt)
{
    KyEntityMgr::DestroyInstance();
    KyGameManager::OnInit();
    KyGameObjectiveManager* objectives = KyGameServices::Get().m_objectiveManager;
    ASSERT_NE(objectives, nullptr);
    EXPECT_EQ(objectives->GetStore(), KyGameDesignData::PeekInstance()->GetObjectiveDataManager());

    const uint32_t kind = KyHash::Compute("killenemies");
    KyGameObjectiveManager::RegisterKind(kind, &MakeFlowObjective);
    KyObjectiveParams params;
    params.id = "flow_objective";
    params.typeHash = kind;
    objectives->GetStore()->AddTemplate(new KyKillEnemiesGameObjectiveTemplate(params, {}));
    for (const char* name : {"LevelStart", "AllowObjectiveToTick"})
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument<bool>(true);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(message);
    }
    ASSERT_TRUE(objectives->CreateObjective(KyHash::Compute("flow_objective"), 0.0f));
    ASSERT_TRUE(objectives->ActivateObjective());
    // One tick of 0.75 s is too short for the start, and the second brings the total to 1.5 s, so
    // the start depends on accumulated time.
    KyGameManager::OnTick(0.75f);
    EXPECT_FALSE(objectives->GetCurrentObjective()->HasStarted());
    KyGameManager::OnTick(0.75f);
    EXPECT_TRUE(objectives->GetCurrentObjective()->HasStarted());

    KyGameManager::OnShutdown();
    EXPECT_EQ(KyGameServices::Get().m_objectiveManager, nullptr);
    // Kinds are registered through a static call, not on this manager, so the entry is removed by
    // hand to keep it from reaching later tests.
    KyGameObjectiveManager::UnregisterKind(kind);
    KyGameManager::DestroyInstance();
    KyEntityMgr::DestroyInstance();
}
}  // namespace
