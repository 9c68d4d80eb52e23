// The FBI's special agents in the running city, each asked of the director
// from its category (as its spawn rule does when its roll comes up; asking
// keeps the test independent of the city's rolls): a sniper drops in, aims at
// the player with its laser sight and fires; a shield guy walks up behind its
// shield and, once its shield has turned away enough of the player's shots,
// charges; a jumper comes down on its parachute, lets go of it where it lands
// and stands; a sky van flies in over the player and drops agents; a
// bulldozer rider drives its bulldozer in from the side and across; a surf
// missile flies in from beyond the view and blows up on the player in its
// path. And the player's alien rides the street's parked mini mech.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyInheritMotionMessage.h"
#include "engine/entity/messages/KySpawnMessage.h"
#include "game/data/KyLevelModifierDataManager.h"
#include "game/level/KyVehicleComponent.h"
#include "game/actors/KyCharacterStateMachineComponent.h"
#include "engine/entity/KyEntityReferenceTable.h"
#include "game/actors/KyCharacterManager.h"
#include "game/level/KyLevelManager.h"
#include "game/flow/KyGameStateNames.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyCharacterUtils.h"
#include "game/actors/fbi/KyFbiAiComponent.h"
#include "game/actors/fbi/KyFbiBulldogzerAiComponent.h"
#include "game/actors/fbi/KyFbiMiniMechStateMachineComponent.h"
#include "game/actors/fbi/KyFbiShieldGuyAiComponent.h"
#include "game/actors/fbi/KyFbiSkyVanAiComponent.h"
#include "game/actors/fbi/KyFbiSkyVanStateMachineComponent.h"
#include "game/actors/fbi/KyFbiSniperAiComponent.h"
#include "game/actors/fbi/KyFbiStateMachineComponent.h"
#include "game/actors/fbi/KyFbiStates.h"
#include "game/actors/fbi/KyFbiSurfMissileStateMachineComponent.h"
#include "game/online/KyHealthUtils.h"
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
    // The agents a van drops come within the street's slots, which the
    // player here, who downs nobody, never frees: the level's modifier gives
    // the street ten more.
    void GiveTheStreetRoom()
    {
        const auto* mission = static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
        KyEntity* utility = mission->GetLevelManager()->GetUtilEntity();
        KyAiDirectorComponent* director = utility != nullptr ? utility->GetComponent<KyAiDirectorComponent>() : nullptr;
        ASSERT_NE(director, nullptr);
        KyLevelModifier roomier;
        roomier.statId = KyHash::Compute("modifysoftmaxenemycount");
        roomier.amountValue.i = 10;
        director->HandleApplyLevelModifierMessage(&roomier, true);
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

// From the level's start the director keeps the memory of a full register
// of agents: the kept blocks of an agent's largest state (one an agent makes
// as it spawns), with the agents already there, reach the register's hard
// maximum, and a register filled to it by asking takes every new agent's
// from what is kept, so that a wave that first fills the register late in
// the level allocates nothing.
TEST_F(KyFbiUnitsCityFlowTest, TheDirectorKeepsTheStatesOfAFullRegisterOfAgentsFromTheLevelStart)
{
    using Kept = KyFbiStateMachineComponent::StateDuvevRideFreakout;
    KyEntity* player = EnterCity();
    ASSERT_NE(player, nullptr);
    KyAiDirectorComponent* director = nullptr;
    {
        const auto* mission = static_cast<KyRunMissionGameState*>(m_game->FindGameState(KyGameStateNames::kRunMission));
        KyEntity* utility = mission->GetLevelManager()->GetUtilEntity();
        director = utility != nullptr ? utility->GetComponent<KyAiDirectorComponent>() : nullptr;
    }
    ASSERT_NE(director, nullptr);
    const auto agents = [&] {
        size_t count = 0;
        for (const KyAiDirectorComponent::RegisteredEnemy& enemy : director->GetActiveEnemies())
            count += enemy.handle.IsValid() && enemy.handle.Get()->GetComponent<KyFbiStateMachineComponent>() != nullptr;
        return count;
    };
    const size_t cap = size_t(director->GetHardMaximum());
    ASSERT_GT(cap, 0u);
    EXPECT_GE(Kept::RecycledBlocksKept() + agents(), cap)
        << Kept::RecycledBlocksKept() << " kept, " << agents() << " agents in the register";

    const Math::KyVector2 at(player->GetPosition().x + 8.0f, player->GetPosition().y - 3.0f);
    while (director->GetActiveEnemies().size() < cap)
    {
        const size_t before = director->GetActiveEnemies().size();
        const size_t kept = Kept::RecycledBlocksKept();
        ASSERT_TRUE(AskFor("grunt", at).IsValid()) << "at " << before << " of " << cap;
        ASSERT_GT(director->GetActiveEnemies().size(), before);
        EXPECT_EQ(Kept::RecycledBlocksKept(), kept - 1) << "the agent at " << before << " of " << cap
                                                        << " took its state from the heap";
    }
}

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
    EXPECT_EQ(guy.Get()->GetComponent<KyFbiAiComponent>(), nullptr) << "its own brain alone steers it";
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
    GiveTheStreetRoom();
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
// Over a whole hover the sky van drops an agent every few seconds; each one
// comes down near the player and stays (none so far off that it gives up and
// leaves at once, which a joining machine may not even see).
TEST_F(KyFbiUnitsCityFlowTest, EveryAgentTheSkyVanDropsOverAHoverStays)
{
    KyEntity* player = EnterCity();
    ASSERT_NE(player, nullptr);
    GiveTheStreetRoom();
    const KyEntityHandle van =
        AskFor("skyvan", Math::KyVector2(player->GetPosition().x - 12.0f, player->GetPosition().y - 8.0f));
    ASSERT_TRUE(van.IsValid()) << "the director spawned no sky van from its category";
    std::vector<KyEntityHandle> dropped;
    std::vector<bool> alive;
    int left = 0;
    bool hovered = false;
    float farthest = 0.0f;
    // Counts each dropped agent that went while alive.
    auto track = [&] {
        for (size_t i = 0; i < dropped.size(); ++i)
        {
            const bool exists = dropped[i].Get() != nullptr;
            if (!exists && alive[i])
                ++left;
            alive[i] = exists && KyHealthUtils::IsAlive(dropped[i]);
        }
    };
    m_start.RunTicksUntil(
        [&] {
            track();
            KyEntity* entity = van.Get();
            if (entity == nullptr)
                return true;
            for (const KyEntityHandle& rider : entity->GetComponent<KyFbiSkyVanStateMachineComponent>()->GetRiders())
                if (std::find(dropped.begin(), dropped.end(), rider) == dropped.end() && rider.Get() != nullptr)
                {
                    dropped.push_back(rider);
                    alive.push_back(true);
                    farthest = std::max(farthest, std::fabs(rider.Get()->GetPosition().x - player->GetPosition().x));
                }
            const int32_t state = entity->GetComponent<KyFbiSkyVanAiComponent>()->GetAiState();
            hovered = hovered || state == 2;
            return hovered && state == 3;  // flying away: the hover is over
        },
        40 * 60);
    int after = 0;
    m_start.RunTicksUntil([&] { track(); return ++after > 60; });  // a second more for the last one
    std::printf("sky van hover: %zu agents dropped, the farthest %.1f from the player; %d left alive\n",
                dropped.size(), double(farthest), left);
    EXPECT_TRUE(hovered);
    EXPECT_GE(dropped.size(), 2u) << "it dropped agents through its hover";
    // Agents give up and leave twenty units from the players; the van keeps
    // its drops well inside that.
    EXPECT_LT(farthest, 10.0f) << "it dropped an agent far from the player";
    EXPECT_EQ(left, 0) << "an agent it dropped gave up and left at once";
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
// A surf missile from the director comes in from beyond a side of the view,
// a few units over the street, flying towards the player; the player jumps
// into its path, its nose meets him and it blows up, and the wreck goes.
TEST_F(KyFbiUnitsCityFlowTest, ASurfMissileFromTheDirectorFliesInAndBlowsUpOnThePlayerInItsPath)
{
    KyEntity* player = EnterCity();
    ASSERT_NE(player, nullptr);
    const KyEntityHandle missile =
        AskFor("surfmissile", Math::KyVector2(player->GetPosition().x, player->GetPosition().y));
    ASSERT_TRUE(missile.IsValid()) << "the director spawned no surf missile from its category";
    const auto* body = missile.Get()->GetComponent<KyFbiSurfMissileStateMachineComponent>();
    ASSERT_NE(body, nullptr);
    const float startX = missile.Get()->GetPosition().x;
    const float startY = missile.Get()->GetPosition().y;
    // It flies in towards the player, over the street.
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] {
            const KyEntity* entity = missile.Get();
            return entity == nullptr || std::fabs(entity->GetPosition().x - player->GetPosition().x) < 5.0f;
        },
        15 * 60));
    ASSERT_NE(missile.Get(), nullptr) << "it was gone before it reached the player";
    const float inX = missile.Get()->GetPosition().x;
    EXPECT_GT(std::fabs(inX - startX), 8.0f) << "it flew in from beyond the view's edge";
    EXPECT_LT(missile.Get()->GetPosition().y, player->GetPosition().y - 1.5f) << "over the street";
    // The player leaps into its path, just ahead of its nose.
    const Math::KyVector2 nose = body->GetNosePoint();
    player->Teleport(Math::KyVector2(nose.x + (body->IsFacingLeft() ? -0.75f : 0.75f), nose.y), true);
    std::vector<std::string> states;
    m_start.RunTicksUntil(
        [&] {
            if (missile.Get() == nullptr)
                return true;
            const char* top = body->GetTopStateName();
            if (top != nullptr && (states.empty() || states.back() != top))
                states.push_back(top);
            return false;
        },
        10 * 60);
    std::printf("surf missile from (%.1f, %.1f), in at x %.1f: states %s; %s\n", double(startX), double(startY),
                double(inX), Joined(states).c_str(), missile.Get() == nullptr ? "removed" : "still there");
    const std::vector<std::string> expected = {"run", "death"};
    EXPECT_EQ(states, expected) << "it blew up";
    EXPECT_EQ(missile.Get(), nullptr) << "the wreck went";
}

// The player's alien surfs a surf missile from the director: dropped onto
// its deck as it flies in, it stands on it and is carried along with it, over
// the deck and drawn in front of it, for as long as the missile flies.
TEST_F(KyFbiUnitsCityFlowTest, ThePlayersAlienSurfsASurfMissileAndIsCarriedAlongOnItsDeck)
{
    KyEntity* player = EnterCity();
    ASSERT_NE(player, nullptr);
    const KyEntityHandle missile =
        AskFor("surfmissile", Math::KyVector2(player->GetPosition().x, player->GetPosition().y));
    ASSERT_TRUE(missile.IsValid()) << "the director spawned no surf missile from its category";
    const auto* body = missile.Get()->GetComponent<KyFbiSurfMissileStateMachineComponent>();
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] {
            const KyEntity* entity = missile.Get();
            return entity == nullptr || std::fabs(entity->GetPosition().x - player->GetPosition().x) < 7.0f;
        },
        15 * 60));
    ASSERT_NE(missile.Get(), nullptr) << "it was gone before it reached the player";
    EXPECT_EQ(player->GetDepth(), 100) << "on the street the alien draws at its depth";
    // The alien lands on the middle of its deck.
    const Math::KyVector3 at = missile.Get()->GetPosition();
    player->Teleport(Math::KyVector2(at.x, at.y - 0.9f), true);
    int carried = 0;
    int onDeck = 0;
    int inFront = 0;
    const float startX = at.x;
    m_start.RunTicksUntil(
        [&] {
            const KyEntity* entity = missile.Get();
            if (entity == nullptr || std::string(body->GetTopStateName()) != "run")
                return true;
            const float gap = player->GetPosition().x - entity->GetPosition().x;
            if (KyInheritMotionMessage::QueryCarrier(player->GetHandle()) == missile)
                ++carried;
            if (std::fabs(gap) < 0.8f && player->GetPosition().y < entity->GetPosition().y)
                ++onDeck;
            if (player->GetDepth() > entity->GetDepth())
                ++inFront;
            return false;
        },
        10 * 60);
    const float flown = missile.Get() != nullptr ? missile.Get()->GetPosition().x - startX : 0.0f;
    std::printf("surfing: carried %d ticks, on the deck %d, drawn in front %d; the missile flew %.1f\n",
                carried, onDeck, inFront, double(flown));
    EXPECT_GE(carried, 60) << "the missile carried the alien for a second or more";
    // Left behind, it would be off the deck within a dozen ticks.
    EXPECT_GE(onDeck, carried * 9 / 10) << "the alien stayed over the deck";
    EXPECT_GE(inFront, carried) << "the rider is drawn in front of the missile";
}

// The street's parked mini mech: the player's alien drops onto its saddle
// and rides it; holding right walks the mech right under the rider.
TEST_F(KyFbiUnitsCityFlowTest, ThePlayersAlienRidesTheStreetsMiniMechAndWalksItRight)
{
    KyEntity* player = EnterCity();
    ASSERT_NE(player, nullptr);
    // The nearest mech the street placed (a rideable one: no vehicle of a driver).
    KyEntity* mech = nullptr;
    const KyEntityReferenceTable* table = KyEntityReferenceTable::PeekInstance();
    for (int32_t index = 1; table != nullptr && index < table->GetSlotCount(); ++index)
        if (KyEntity* entity = table->Resolve(index))
            if (entity->GetComponent<KyFbiMiniMechStateMachineComponent>() != nullptr &&
                entity->GetComponent<KyVehicleComponent>() == nullptr &&
                (mech == nullptr || std::fabs(entity->GetPosition().x - player->GetPosition().x) <
                                        std::fabs(mech->GetPosition().x - player->GetPosition().x)))
                mech = entity;
    ASSERT_NE(mech, nullptr) << "the street placed no mini mech";
    const KyEntityHandle mechHandle = mech->GetHandle();
    auto* body = mech->GetComponent<KyFbiMiniMechStateMachineComponent>();
    ASSERT_TRUE(m_start.RunTicksUntil([&] { return body->GetTopStateName() != nullptr; }, 60));
    EXPECT_STREQ(body->GetTopStateName(), "idle") << "unridden, it stands";
    // The alien drops onto the saddle from above.
    player->Teleport(Math::KyVector2(mech->GetPosition().x, mech->GetPosition().y - 2.5f), true);
    const auto* machine = player->GetComponent<KyCharacterStateMachineComponent>();
    ASSERT_TRUE(m_start.RunTicksUntil(
        [&] { return KyCharacterUtils::GetMount(player->GetHandle()) == mechHandle; }, 3 * 60))
        << "the alien never mounted the mech; its state: " << machine->GetTopStateName();
    EXPECT_STREQ(machine->GetTopStateName(), "ride");
    // Holding right walks it right.
    const float startX = mech->GetPosition().x;
    std::vector<std::string> states;
    m_machine.keyboard.m_state.SetKey(0x27, true);
    m_start.RunTicksUntil(
        [&] {
            KyEntity* live = mechHandle.Get();
            if (live == nullptr)
                return true;
            const char* top = body->GetTopStateName();
            if (top != nullptr && (states.empty() || states.back() != top))
                states.push_back(top);
            return live->GetPosition().x > startX + 2.0f;
        },
        4 * 60);
    m_machine.keyboard.m_state.SetKey(0x27, false);
    ASSERT_NE(mechHandle.Get(), nullptr);
    std::printf("mini mech states: %s; walked from x %.2f to %.2f with the rider\n", Joined(states).c_str(),
                double(startX), double(mech->GetPosition().x));
    EXPECT_NE(std::find(states.begin(), states.end(), "run"), states.end());
    EXPECT_GT(mech->GetPosition().x, startX + 2.0f) << "the mech walked right under its rider";
    EXPECT_EQ(KyCharacterUtils::GetMount(player->GetHandle()), mechHandle) << "the alien still rides it";
}
}  // namespace
