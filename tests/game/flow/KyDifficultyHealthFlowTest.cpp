// The difficulty a player chooses scales the health of its character in the
// shipped city by the shipped settings' percent: friendly gives more health,
// normal the character's own, insane less.
#include "tests/game/flow/KyCityAgentFlowTest.h"

#include "game/actors/KyHealthComponent.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGlobalSettings.h"
#include "game/profile/KyGameUserProfileQueries.h"

namespace
{
using KyDifficultyHealthFlowTest = KyCityAgentFlowTest;

TEST_F(KyDifficultyHealthFlowTest, TheChosenDifficultyScalesThePlayersMaximumHealthByTheShippedPercent)
{
    StartCity(5);
    ASSERT_NE(LandedFirstPlayer(), nullptr);
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    auto* health = player->GetComponent<KyHealthComponent>();
    ASSERT_NE(health, nullptr);
    const KyGlobalSettings* settings = KyGameDesignData::PeekInstance()->GetGlobalSettings();
    ASSERT_NE(settings, nullptr);
    auto* users = dynamic_cast<KyGameUserManager*>(m_game->GetGameUserManager());
    ASSERT_NE(users, nullptr);
    KyGameUser* user = users->GetLocalGameUserIncludingOnHold(0);
    ASSERT_NE(user, nullptr);
    int32_t mode = 0;
    int32_t category = -1;
    ASSERT_TRUE(KyGameUserProfileUtils::GetPermadeathAndDifficulty(user, mode, category));
    ASSERT_EQ(category, int32_t(KyGlobalSettings::kNormal));

    // The character's own maximum, as the normal difficulty plays it.
    const float base = health->GetMaxHealth();
    const float friendly = settings->m_difficulty[KyGlobalSettings::kFriendly].m_modifierHealthPercent;
    const float insane = settings->m_difficulty[KyGlobalSettings::kInsane].m_modifierHealthPercent;
    EXPECT_GT(friendly, 0.0f) << "friendly is the easier difficulty";
    EXPECT_LT(insane, 0.0f) << "insane is the harder one";
    const struct
    {
        int32_t category;
        float maximum;
    } cases[] = {{KyGlobalSettings::kFriendly, base * (1.0f + friendly / 100.0f)},
                 {KyGlobalSettings::kInsane, base * (1.0f + insane / 100.0f)},
                 {KyGlobalSettings::kNormal, base}};
    for (const auto& c : cases)
    {
        // As the staging menu's chooser changes it: the profile, then the
        // notice to the player's components.
        ASSERT_TRUE(KyGameUserProfileUtils::ChangePermadeathAndDifficulty(user, 0, c.category));
        KyEntityMessage changed(KyHash::Compute("InformChangeUserDifficultyCategory"));
        changed.SetArgument(int32_t(0));
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(changed);
        m_start.RunTicksUntil([] { return false; }, 2);
        EXPECT_FLOAT_EQ(health->GetMaxHealth(), c.maximum) << "category " << c.category;
    }
}
}  // namespace
