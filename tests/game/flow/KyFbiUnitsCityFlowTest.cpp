// The FBI's special agents in the running city, each asked of the director
// from its category (as its spawn rule does when its roll comes up; asking
// keeps the test independent of the city's rolls): a sniper drops in, aims at
// the player with its laser sight and fires; a shield guy walks up behind its
// shield and, once its shield has turned away enough of the player's shots,
// charges; a jumper comes down on its parachute, lets go of it where it lands
// and stands; a sky van flies in over the player and drops agents; a
// bulldozer rider drives its bulldozer in from the side and across.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KySpawnMessage.h"
#include "game/actors/KyCharacterManager.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/fbi/KyFbiBulldogzerAiComponent.h"
#include "game/actors/fbi/KyFbiMiniMechStateMachineComponent.h"
#include "game/actors/fbi/KyFbiShieldGuyAiComponent.h"
#include "game/actors/fbi/KyFbiSkyVanAiComponent.h"
#include "game/actors/fbi/KyFbiSkyVanStateMachineComponent.h"
#include "game/actors/fbi/KyFbiSniperAiComponent.h"
#include "game/actors/fbi/KyFbiStateMachineComponent.h"
#include "game/actors/fbi/KyFbiStates.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"

namespace
{
class KyFbiUnitsCityFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    // Into the city with the player standing in the street.
    KyEntity* EnterCity()
    {
        KyRandNumManager::GetInstance()->SetSeed(20261400u);
        KyRandNonDetNumManager::GetInstance()->SetSeed(20261400u);
        m_game->SetStartMissionAtFrontEnd(true);
        EXPECT_TRUE(m_start.RunTicksUntil([&] { return InRunLevel(); }));
        KyEntity* player = nullptr;
        EXPECT_TRUE(m_start.RunTicksUntil(
            [&] { return (player = KyGameEntityUtils::GetPlayerEntityHandle(0).Get()) != nullptr; }, 600));
        EXPECT_TRUE(RunUntilDroppedIn(player, 1200));
        return player;
    }
    // The director's agent of the category near the player.
    static KyEntityHandle AskFor(const char* category, const Math::KyVector2& at)
    {
        return KyRequestSpawnEnemyMessageDefs::Send(category, int32_t(KyCharacterManager::kEntryNone), true, true, at,
                                                    100, "");
    }
    // The names of the states the agent has been in, each once, in order.
    static void Note(std::vector<std::string>& seen, const KyFbiStateMachineComponent* machine)
    {
        const char* top = machine != nullptr ? machine->GetTopStateName() : nullptr;
        if (top != nullptr && (seen.empty() || seen.back() != top))
            seen.push_back(top);
    }
    static std::string Joined(const std::vector<std::string>& names)
    {
        std::string out;
        for (const std::string& name : names)
            out += (out.empty() ? "" : " ") + name;
        return out;
    }
};

TEST_F(KyFbiUnitsCityFlowTest, ASniperFromTheDirectorAimsItsLaserAtThePlayerAndFires)
{
    KyEntity* player = EnterCity();
    ASSERT_NE(player, nullptr);
    const KyEntityHandle sniper =
        AskFor("sniper", Math::KyVector2(player->GetPosition().x + 6.0f, player->GetPosition().y - 3.0f));
    ASSERT_TRUE(sniper.IsValid()) << "the director spawned no sniper from its category";
    ASSERT_NE(sniper.Get()->GetComponent<KyFbiSniperAiComponent>(), nullptr);
    std::vector<std::string> states;
    bool laser = false;
    float beam = 0.0f;
    uint32_t shots = 0;
    m_start.RunTicksUntil(
        [&] {
            KyEntity* agent = sniper.IsValid() ? sniper.Get() : nullptr;
            if (agent == nullptr)
                return true;
            const auto* machine = agent->GetComponent<KyFbiStateMachineComponent>();
            Note(states, machine);
            const auto* shoot = static_cast<const KyFbiStateMachineComponent::StateSniperShoot*>(
                machine->FindState("snipershoot"));
            if (shoot->m_laser.IsValid() && shoot->m_laser.Get() != nullptr)
            {
                laser = true;
                beam = std::max(beam, shoot->m_beamLength);
            }
            shots = agent->GetComponent<KyFbiSniperAiComponent>()->GetShotCount();
            return laser && shots > 0 && states.back() == "idle";
        },
        20 * 60);
    std::printf("sniper states: %s; laser %d (beam %.2f), %u shots\n", Joined(states).c_str(), int(laser), beam,
                shots);
    EXPECT_TRUE(laser) << "no laser sight while it aimed";
    EXPECT_GT(beam, 0.0f);
    EXPECT_GT(shots, 0u);
    EXPECT_NE(std::find(states.begin(), states.end(), "snipershoot"), states.end());
}

TEST_F(KyFbiUnitsCityFlowTest, AShieldGuyFromTheDirectorChargesOnceItsShieldHasTurnedAwayEnoughShots)
{
    KyEntity* player = EnterCity();
    ASSERT_NE(player, nullptr);
    const KyEntityHandle guy =
        AskFor("shieldguy", Math::KyVector2(player->GetPosition().x + 6.0f, player->GetPosition().y - 1.0f));
    ASSERT_TRUE(guy.IsValid()) << "the director spawned no shield guy from its category";
    ASSERT_NE(guy.Get()->GetComponent<KyFbiShieldGuyAiComponent>(), nullptr);
    std::vector<std::string> states;
    bool shotAt = false;
    m_start.RunTicksUntil(
        [&] {
            KyEntity* agent = guy.IsValid() ? guy.Get() : nullptr;
            if (agent == nullptr)
                return true;
            Note(states, agent->GetComponent<KyFbiStateMachineComponent>());
            auto* ai = agent->GetComponent<KyFbiShieldGuyAiComponent>();
            // Each time it settles behind its shield again (a close player
            // may draw a bash first), the player's shots hit the shield anew.
            if (ai->GetMode() != KyFbiShieldGuyAiComponent::kModeHold)
                shotAt = false;
            else if (!shotAt)
            {
                // The player's shots turned away by the shield, as the
                // shield tells its owner of each.
                for (int shot = 0; shot < 5; ++shot)
                {
                    KyEntityMessage deflected(KyHash::Compute("DeflectedDamageAmount"));
                    deflected.SetArgument(5.0f);
                    KyEntityMgr::GetInstance()->SendMsg(guy, deflected);
                }
                shotAt = true;
            }
            return states.back() == "shieldguychargeend";
        },
        20 * 60);
    std::printf("shield guy states: %s\n", Joined(states).c_str());
    EXPECT_NE(std::find(states.begin(), states.end(), "shieldguychargetell"), states.end());
    EXPECT_NE(std::find(states.begin(), states.end(), "shieldguycharge"), states.end());
    EXPECT_NE(std::find(states.begin(), states.end(), "shieldguychargeend"), states.end());
}
TEST_F(KyFbiUnitsCityFlowTest, AJumperFromTheDirectorComesDownOnItsParachuteAndLetsGoOfItWhereItLands)
{
    KyEntity* player = EnterCity();
    ASSERT_NE(player, nullptr);
    const KyEntityHandle jumper =
        AskFor("jumper", Math::KyVector2(player->GetPosition().x + 4.0f, player->GetPosition().y - 3.0f));
    ASSERT_TRUE(jumper.IsValid()) << "the director spawned no jumper from its category";
    std::vector<std::string> states;
    int32_t dropped = 0;
    float highest = jumper.Get()->GetPosition().y;
    m_start.RunTicksUntil(
        [&] {
            KyEntity* agent = jumper.IsValid() ? jumper.Get() : nullptr;
            if (agent == nullptr)
                return true;
            const auto* machine = agent->GetComponent<KyFbiStateMachineComponent>();
            Note(states, machine);
            highest = std::min(highest, agent->GetPosition().y);
            dropped = machine->GetParachutesDropped();
            return dropped > 0 && states.back() != "parachute";
        },
        30 * 60);
    std::printf("jumper states: %s; parachutes dropped %d\n", Joined(states).c_str(), dropped);
    // Its entrance hands over to the parachute at once.
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), "parachute");
    EXPECT_NE(std::find(states.begin(), states.end(), "idle"), states.end()) << "it stands where it lands";
    EXPECT_EQ(dropped, 1) << "it let go of its parachute once";
    EXPECT_LT(highest, player->GetPosition().y - 2.0f) << "it came from above";
}
TEST_F(KyFbiUnitsCityFlowTest, ASkyVanFromTheDirectorSwoopsInHoversOverThePlayerAndDropsAnAgent)
{
    KyEntity* player = EnterCity();
    ASSERT_NE(player, nullptr);
    const KyEntityHandle van =
        AskFor("skyvan", Math::KyVector2(player->GetPosition().x - 12.0f, player->GetPosition().y - 8.0f));
    ASSERT_TRUE(van.IsValid()) << "the director spawned no sky van from its category";
    ASSERT_NE(van.Get()->GetComponent<KyFbiSkyVanStateMachineComponent>(), nullptr);
    std::vector<std::string> states;
    size_t riders = 0;
    m_start.RunTicksUntil(
        [&] {
            KyEntity* entity = van.IsValid() ? van.Get() : nullptr;
            if (entity == nullptr)
                return true;
            const auto* pilot = entity->GetComponent<KyFbiSkyVanAiComponent>();
            static const char* const kNames[] = {"choose", "swoopin", "hover", "flyaway", "zoomby"};
            const int32_t state = pilot->GetAiState();
            const std::string name = state >= 0 && state <= 4 ? kNames[state] : "none";
            if (states.empty() || states.back() != name)
                states.push_back(name);
            riders = entity->GetComponent<KyFbiSkyVanStateMachineComponent>()->GetRiders().size();
            return riders > 0;
        },
        30 * 60);
    std::printf("sky van states: %s; agents dropped %zu\n", Joined(states).c_str(), riders);
    EXPECT_NE(std::find(states.begin(), states.end(), "hover"), states.end());
    EXPECT_GT(riders, 0u) << "it dropped an agent while it hovered";
    ASSERT_TRUE(van.IsValid() && van.Get() != nullptr);
    EXPECT_NE(van.Get()->GetComponent<KyFbiSkyVanStateMachineComponent>()->GetVanClip(), nullptr)
        << "the van is drawn";
}
TEST_F(KyFbiUnitsCityFlowTest, ABulldozerFromTheDirectorDrivesInOnItsVehicleAndOnAcrossTheStreet)
{
    KyEntity* player = EnterCity();
    ASSERT_NE(player, nullptr);
    // Just inside the street's right end, short of the view's inner margin.
    const float startX = player->GetPosition().x + 6.5f;
    const KyEntityHandle driver = AskFor("bulldozer", Math::KyVector2(startX, player->GetPosition().y - 1.0f));
    ASSERT_TRUE(driver.IsValid()) << "the director spawned no bulldozer rider from its category";
    ASSERT_NE(driver.Get()->GetComponent<KyFbiBulldogzerAiComponent>(), nullptr);
    const KyEntityHandle vehicle = KyCharacterUtils::GetMount(driver);
    ASSERT_TRUE(vehicle.IsValid()) << "it came in at the wheel of its bulldozer";
    ASSERT_NE(vehicle.Get()->GetComponent<KyFbiMiniMechStateMachineComponent>(), nullptr);
    std::vector<std::string> states;
    std::vector<int32_t> modes;
    float nearest = startX;
    m_start.RunTicksUntil(
        [&] {
            KyEntity* agent = driver.IsValid() ? driver.Get() : nullptr;
            KyEntity* dozer = vehicle.IsValid() ? vehicle.Get() : nullptr;
            if (agent == nullptr || dozer == nullptr)
                return true;
            Note(states, agent->GetComponent<KyFbiStateMachineComponent>());
            const int32_t mode = agent->GetComponent<KyFbiBulldogzerAiComponent>()->GetMode();
            if (modes.empty() || modes.back() != mode)
                modes.push_back(mode);
            nearest = std::min(nearest, dozer->GetPosition().x);
            return mode == KyFbiBulldogzerAiComponent::kModeDriveAcross && nearest < startX - 5.0f;
        },
        40 * 60);
    std::string modeNames;
    for (int32_t mode : modes)
        modeNames += std::to_string(mode) + " ";
    std::printf("bulldozer driver states: %s; modes %s; from x %.1f to %.1f\n", Joined(states).c_str(),
                modeNames.c_str(), startX, nearest);
    EXPECT_NE(std::find(states.begin(), states.end(), "ride"), states.end()) << "the agent drives";
    ASSERT_GE(modes.size(), 3u);
    EXPECT_EQ(modes[0], KyFbiBulldogzerAiComponent::kModeDriveIn);
    EXPECT_EQ(modes[1], KyFbiBulldogzerAiComponent::kModePause) << "it stopped once inside the view";
    EXPECT_EQ(modes[2], KyFbiBulldogzerAiComponent::kModeDriveAcross);
    EXPECT_LT(nearest, startX - 5.0f) << "coming in on the right, it drove left across the street";
}
}  // namespace
