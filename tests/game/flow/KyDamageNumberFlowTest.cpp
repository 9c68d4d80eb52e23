// Damage numbers in the running city: the player's shots at a shipped agent
// ask the player's own control whether its user shows damage numbers, and the
// agent's health component asks the level's damage number manager for them.
#include <gtest/gtest.h>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyGamePreferencesManager.h"
#include "engine/resource/storage/KyGamePreferences.h"
#include "game/online/KyDamageMessage.h"
#include "game/online/KyGameServices.h"
#include "game/level/KyDamageNumberManagerComponent.h"
#include "tests/game/flow/KyCityAgentFlowTest.h"

namespace
{
class KyDamageNumberFlowTest : public KyCityAgentFlowTest
{
protected:
    KyDamageNumberManagerComponent* Numbers() const
    {
        const auto* mission = static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
        KyEntity* utility = mission->GetLevelManager()->GetUtilEntity();
        return utility != nullptr ? utility->GetComponent<KyDamageNumberManagerComponent>() : nullptr;
    }
    // Shoots until the agent's health drops below `below` (or it is gone).
    bool ShootUntilHurt(const KyEntityHandle& agent, float below)
    {
        return TapShootUntil([&] { return !agent.IsValid() || agent.Get() == nullptr || HealthOf(agent) < below; });
    }
    void SetPreference(uint8_t enabled)
    {
        KyGamePreferences* preferences = KyGameServices::Get().m_preferences->GetGameUserPreferences(0);
        ASSERT_NE(preferences, nullptr);
        preferences->m_enableDamageNumbers = enabled;
        KyEntityMessage changed(KyHash::Compute("InformChangeEnableDamageNumbers"));
        changed.SetArgument<int32_t>(0);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(changed);
    }
    // The frames of the number's four digit clips, one per two decimal places; -1 without a clip.
    static int64_t DigitFrames(const KyDamageNumberManagerComponent::Slot& slot)
    {
        KyMovieClipObject* clip = slot.clip.GetId() != 0 ? slot.clip.Get() : nullptr;
        if (clip == nullptr)
            return -1;
        int64_t frames = 0;
        for (const char* digit : {"thousands", "hundreds", "tens", "ones"})
            frames = frames * 100 + clip->GetChildByName("digits").GetChild(digit).GetCurrentFrame();
        return frames;
    }
};

TEST_F(KyDamageNumberFlowTest, ThePlayersShotsShowANumberOverTheAgentOnlyWhileThePreferenceIsOn)
{
    StartCity(20261219u);
    KyEntity* player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(KyGameServices::Get().m_preferences, nullptr);
    LandAndClear();
    KyDamageNumberManagerComponent* numbers = Numbers();
    ASSERT_NE(numbers, nullptr);
    m_start.RunTicksUntil([&] { return numbers->GetActiveSlots().empty(); }, 240);
    ASSERT_TRUE(numbers->GetActiveSlots().empty());

    // The preference is on by default: the hit shows a number over the agent,
    // in the manager's last slot when it is the manager's first number (the
    // faux aliens may have hit the player before they were sent away).
    constexpr int32_t kLast = KyDamageNumberManagerComponent::kSlotCount - 1;
    const bool firstNumber = numbers->GetSlot(kLast).id == 0;
    const KyEntityHandle agent = AgentInFront(player, 2.0f);
    ASSERT_TRUE(agent.IsValid());
    m_start.RunTicksUntil([] { return false; }, 10);
    const float full = HealthOf(agent);
    ASSERT_TRUE(ShootUntilHurt(agent, full)) << "no shot reached the agent";
    ASSERT_EQ(numbers->GetActiveSlots().size(), 1u) << "the hit showed no damage number";
    const KyDamageNumberManagerComponent::Slot& slot = numbers->GetSlot(numbers->GetActiveSlots()[0]);
    const uint16_t id = slot.id;
    if (firstNumber)
    {
        EXPECT_EQ(id, 0x017F);
    }
    EXPECT_EQ(slot.target.GetIndex(), agent.GetIndex());
    const int64_t first = DigitFrames(slot);
    EXPECT_GT(first, 0);

    // A second hit of the player's on the next frame, while the number still
    // shows, adds to it (the hit as a shot of the player's makes it, asking
    // the player whether it shows numbers).
    m_start.RunTicksUntil([] { return false; }, 1);
    const float once = HealthOf(agent);
    KyDamageMessage::tApplyDamageInfo hit;
    hit.victim = agent;
    hit.attacker = player->GetHandle();
    hit.sourceType = kDamageSourceBasicShot;
    hit.damage = 3.0f;
    hit.hitPoint = Math::KyVector2(agent.Get()->GetPosition().x, agent.Get()->GetPosition().y);
    hit.showDamageNumber = KyGameEntityUtils::QueryEnableDamageNumber(player->GetHandle());
    KyDamageMessage::ApplyDamage(hit);
    ASSERT_LT(HealthOf(agent), once);
    m_start.RunTicksUntil([] { return false; }, 1);
    EXPECT_EQ(numbers->GetActiveSlots().size(), 1u) << "the second hit made a number of its own";
    EXPECT_EQ(slot.id, id);
    EXPECT_NE(DigitFrames(slot), first) << "the number did not grow";

    // With the preference off the player's hits show none.
    m_start.RunTicksUntil([&] { return numbers->GetActiveSlots().empty(); }, 600);
    ASSERT_TRUE(numbers->GetActiveSlots().empty()) << "the number never went away";
    SetPreference(0);
    const float before = HealthOf(agent);
    ASSERT_GT(before, 0.0f);
    ASSERT_TRUE(ShootUntilHurt(agent, before));
    m_start.RunTicksUntil([] { return false; }, 5);
    EXPECT_TRUE(numbers->GetActiveSlots().empty());
    SetPreference(1);
}
}  // namespace
