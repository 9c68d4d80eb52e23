// The defend-object and defend-character objectives: their time scaling,
// placement, phases, spawn search, snapshots and the messages they answer.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/core/KyEngineVerifyLoadData.h"
#include "engine/core/KyRandNumManager.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "engine/resource/KyResourceManager.h"
#include "game/data/KyGameObjectiveReader.h"
#include "game/data/KyGameObjectiveDataManager.h"
#include "engine/entity/KyMemoryOutputStream.h"
#include "engine/entity/messages/KySpawnMessage.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyGameEntityUtils_lists.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/camera/KyCameraMessages.h"
#include "game/objective/KyDefendCharacterGameObjectiveInstance.h"
#include "game/objective/KyDefendObjectGameObjectiveInstance.h"
#include "game/objective/KyDefendObjectiveKinds_local.h"
#include "game/objective/KyDestroyPropGameObjectiveInstance.h"
#include "game/objective/KyObtainEnemyItemGameObjectiveInstance.h"
#include "engine/physics/KyLaunchDataTypes.h"
#include "game/objective/KySurvivalGameObjectiveInstance.h"
#include "engine/input/KyGameUserBase.h"
#include "tests/game/level/KyLevelTestSupport.h"
#include "tests/game/objective/KyObjectiveTestSupport.h"
#include "tests/game/online/KyReplicationTestSupport.h"
#include "tests/game/pickups/KyPickupTestSupport.h"

namespace
{
using KyObjectiveTest::Listener;
using KyObjectiveTest::Params;
using KyObjectiveTest::Props;

// Messages are identified by the hash of their name, so this helper both builds messages and
// recognises them inside handlers. A misspelt name still compiles and simply matches nothing.
uint32_t DefendHash(const char* name) { return KyHash::Compute(name); }

// A level 1000 wide, the camera at x 500, a host, and a listener that hears
// the spawn and removal requests.
class DefendObjectivesTest : public KyObjectiveTest::ObjectiveFixture
{
protected:
    // Everything built here has to exist before an objective is made, because the objectives reach
    // the level, the camera and the entity manager through globals and not through their
    // constructors.
    void SetUp() override
    {
        ObjectiveFixture::SetUp();
        m_level = new KyLevel(nullptr, nullptr, nullptr, KyEntityMgr::GetInstance(), nullptr, nullptr, 1);
        m_level->AddLevelPlaneRoot(0, KyLevelTest::MakePlaneRoot(1, 1000.0f, 1, 100.0f).Get(), "",
                                   KyLevelPlaneSettings(), true, 1);
        m_level->UpdateLevelRange();
        // Placement code looks up the current level through this global, so the level is filled
        // and its range updated before it is installed.
        KyLevelUtils::SetCurrentLevel(m_level.Get());
        // The last two numbers are half extents: with 500, 10 and 5 the camera sees x 490 to 510
        // and y -5 to 5. The on-screen cases further down are worked out from these edges.
        m_services.SetView(500.0f, 10.0f, 5.0f);
        m_requests = std::make_unique<Listener>();
        for (const char* name : {"RequestSpawnEntityDeferred", "RequestRemoveObjectiveEntity", "FindEnemySpawns"})
            m_requests->Listen(name);
        // One handler serves the three names. Spawn and removal requests are merely counted and
        // answered as handled, so no entity appears until a test calls Deliver. A spawn search is
        // answered with the points in m_spawnPoints; the handler does not look at the area asked
        // for.
        m_requests->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() == DefendHash("FindEnemySpawns"))
            {
                ++m_searches;
                for (const Math::KyVector2& point : m_spawnPoints)
                    KyFindEnemySpawnsMessage::AddEnemySpawn(message, point, 0, 0, "spawn");
            }
            return int32_t(kMsgResultHandled);
        };
    }
    // The listener goes first because its handler captures this fixture and reads m_spawnPoints.
    // Entities and the player registry follow, and the current level is cleared before the pointer
    // that keeps the level is dropped. The base fixture comes last, the reverse of SetUp.
    void TearDown() override
    {
        m_requests.reset();
        m_players.clear();
        m_spawned.clear();
        KyGameEntityUtils::ClearPlayerCharacters();
        KyLevelUtils::SetCurrentLevel(nullptr);
        m_level = nullptr;
        ObjectiveFixture::TearDown();
    }
    // Registration is what makes the entity count as a player for the distance checks. The
    // registry is handed a handle, while m_players keeps the entity, so the returned raw pointer
    // stays usable until TearDown. A player added in one block of a test is still there in the
    // next.
    KyEntity* AddPlayer(float x, float y)
    {
        KyEntity* player = new KyEntity();
        player->SetPosition(x, y);
        m_players.emplace_back(player);
        KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
        return player;
    }
    // What the item creator does: makes the entity and tells the requester.
    template <class Objective>
    KyEntity* Deliver(Objective& objective, float x, float y, bool withHealth)
    {
        // The entity is complete, with its position and optional health, before the answer is
        // sent, since the objective may read both while handling it. The message goes through the
        // entity manager to the receiver handle, so this also checks that the objective can be
        // reached that way. m_spawned keeps the entity after the objective has let go of it.
        KyEntity* entity = new KyEntity();
        entity->SetPosition(x, y);
        if (withHealth)
            entity->AddComponent(new KyHealthComponent());
        m_spawned.emplace_back(entity);
        KyEntityMessage message(DefendHash("InformSpawnEntityDeferred"));
        message.SetArgument(entity->GetHandle());
        EXPECT_EQ(KyEntityMgr::GetInstance()->SendMsg(objective.GetReceiverHandle(), message), kMsgResultHandled);
        return entity;
    }
    // Counts the entities the objective offers as camera targets. The objective fills the local
    // list through the pointer in the message, so the list must outlive the call. An empty list
    // still expects a handled answer: no candidate is a normal result and not a refusal.
    static size_t FbiTargets(KyGameObjectiveInstance& objective)
    {
        KyFbiTargetCandidateList targets;
        KyEntityMessage message(DefendHash("FindFbiTargetEntities"));
        message.SetArgument(&targets);
        EXPECT_EQ(objective.HandleMessage(message), kMsgResultHandled);
        for (const KyFbiTargetCandidate& target : targets)
            EXPECT_EQ(target.weight, 500u);
        return targets.size();
    }

    KySmartPointer<KyLevel> m_level;
    // Its m_host flag decides whether an objective acts as host or as peer. Tests switch it while
    // running, and a test that continues with host behaviour afterwards has to switch it back.
    KyGameUserManagerBase m_users;
    std::unique_ptr<Listener> m_requests;
    std::vector<KySmartPointer<KyEntity>> m_players;
    // Entities handed out by Deliver, and targets that tests make themselves. They are kept here
    // so that a removal request, which the listener just counts, does not leave a test with a dead
    // pointer.
    std::vector<KySmartPointer<KyEntity>> m_spawned;
    // Points offered to a character spawn search. The list starts empty, so a test that needs a
    // character has to fill it before activating the objective.
    std::vector<Math::KyVector2> m_spawnPoints;
    int32_t m_searches = 0;
};

// A percent of 50 multiplies a time by 1.5. The defended object stretches its three times, 30 to
// 45 and 5 to 7.5. The character stretches just the countdown to failure, 30 to 45, while the time
// it must be defended stays at 30, so a bonus never makes that objective longer to win.
TEST_F(DefendObjectivesTest, TheTimePercentExtendsTheCountdownsAsEachKindSays)
{
    const KyDefendObjectGameObjectiveTemplate object(
        Params("obj", "defendobject"), Props({{"preactivatetime", "30"}, {"time", "30"}, {"activatetime", "5"}}));
    // Make hands over a new instance that the caller owns, hence the unique_ptr. The cast that
    // follows checks that the kind named in the template picked the matching class.
    std::unique_ptr<KyGameObjectiveInstance> made(KyDefendObjectiveKinds::Make(object, {}, 50.0f));
    auto* defend = dynamic_cast<KyDefendObjectGameObjectiveInstance*>(made.get());
    ASSERT_NE(defend, nullptr);
    EXPECT_FLOAT_EQ(defend->GetPreActivateTime(), 45.0f);
    EXPECT_FLOAT_EQ(defend->GetTime(), 45.0f);
    EXPECT_FLOAT_EQ(defend->GetActivateTime(), 7.5f);

    const KyDefendCharacterGameObjectiveTemplate character(
        Params("chr", "defendcharacter"), Props({{"defendfailtime", "30"}, {"defendtime", "30"}}));
    // This deletes the first instance, so the pointer taken from it above must not be used from
    // here on.
    made.reset(KyDefendObjectiveKinds::Make(character, {}, 50.0f));
    auto* guard = dynamic_cast<KyDefendCharacterGameObjectiveInstance*>(made.get());
    ASSERT_NE(guard, nullptr);
    EXPECT_FLOAT_EQ(guard->GetFailTime(), 45.0f);
    EXPECT_FLOAT_EQ(guard->GetDefendTime(), 30.0f);

    // The template's C++ type is still the defend-object one and just the kind name differs. A
    // null result shows that Make decides by the name and returns nothing for a kind it does not
    // make.
    const KyDefendObjectGameObjectiveTemplate other(Params("k", "killenemies"), {});
    EXPECT_EQ(KyDefendObjectiveKinds::Make(other, {}, 0.0f), nullptr);
}

// Distances are drawn between 20 and 40. On the left they are used as they are, giving x 460 to
// 480; on the right another 20 is added, giving x 540 to 560. The height is fixed at y -20.
TEST_F(DefendObjectivesTest, ObjectPlacementsLieLeftOrRightOfTheCameraByTheDrawnDistance)
{
    const KyDefendObjectGameObjectiveTemplate object(Params("obj", "defendobject"),
                                                     Props({{"mindist", "20"}, {"maxdist", "40"}}));
    KyDefendObjectGameObjectiveInstance defend(object, 0.0f);
    int32_t left = 0, right = 0;
    for (int32_t i = 0; i < 200; ++i)
    {
        defend.CalculateInterestPoints();
        // The size stays at one through 200 calls, so a new calculation replaces the earlier point
        // and does not add to it.
        ASSERT_EQ(defend.GetInterestPoints().size(), 1u);
        const KyInterestPoint point = defend.GetInterestPoints()[0];
        EXPECT_EQ(point.y, -20.0f);
        const float offset = point.x - 500.0f;
        if (offset < 0.0f)
        {
            ++left;
            EXPECT_GE(-offset, 20.0f);
            EXPECT_LE(-offset, 40.0f);
        }
        else
        {
            ++right;
            EXPECT_GE(offset, 40.0f);
            EXPECT_LE(offset, 60.0f);
        }
    }
    // An even choice of side would give about 100 on each. The bound of 50 is far enough below
    // that to tolerate chance, yet it catches a choice that leans heavily to one side.
    EXPECT_GT(left, 50);
    EXPECT_GT(right, 50);

    // The last successful pass left a point behind. Without camera data the list has to end up
    // empty, so that an objective is not placed at a stale position.
    m_services.camera = false;
    defend.CalculateInterestPoints();
    EXPECT_TRUE(defend.GetInterestPoints().empty());
    EXPECT_EQ(m_log.Count("default layer camera data missing"), 1);
    KyLevelUtils::SetCurrentLevel(nullptr);
    defend.CalculateInterestPoints();
    EXPECT_EQ(m_log.Count("level plane info data missing"), 1);
}

// Phase 0 waits until a player has stayed near the object for activatetime, and phase 1 counts
// down the defend time. Here these are 2 and 3 seconds with a radius of 3, and the object stands
// at x 100.
TEST_F(DefendObjectivesTest, TheObjectIsActivatedByStayingNearThenDefendedToSuccess)
{
    const KyDefendObjectGameObjectiveTemplate object(
        Params("obj", "defendobject"),
        Props({{"activatetime", "2"}, {"time", "3"}, {"objecthealth", "20"}, {"radius", "3"}}));
    KyDefendObjectGameObjectiveInstance defend(object, 0.0f);
    defend.SetUserManager(&m_users);
    // Order matters: the interest point has to be there when activation asks for the object.
    // Activation just sends the request, and the object is set once the answer arrives through
    // Deliver.
    defend.CalculateInterestPoints();
    defend.BeginAndActivate();
    EXPECT_EQ(m_requests->Count("RequestSpawnEntityDeferred"), 1);
    EXPECT_EQ(defend.GetPhase(), 0);
    KyEntity* thing = Deliver(defend, 100.0f, 0.0f, true);
    EXPECT_EQ(defend.GetObject().Get(), thing);
    auto* health = thing->GetComponent<KyHealthComponent>();

    // Health is refilled every tick before activation.
    health->SetHealth(3.0f);
    // The tick sets the maximum to objecthealth and refills the 3 points left to 20, so damage
    // taken before the defence starts cannot decide the objective.
    defend.Tick(0.5f);
    EXPECT_FLOAT_EQ(health->GetHealth(), 20.0f);
    EXPECT_FLOAT_EQ(health->GetMaxHealth(), 20.0f);

    // Stepping away restarts the activation.
    KyEntity* player = AddPlayer(101.0f, 0.0f);
    // The player is 1 unit away, inside the radius of 3, and gathers 1.5 of the 2 seconds needed.
    defend.Tick(1.5f);
    EXPECT_FLOAT_EQ(defend.GetActivationTime(), 1.5f);
    // A distance of 100 is outside the radius, and a single tick of 0.1 clears the gathered 1.5
    // seconds completely; it does not run down gradually. The object is no camera target while it
    // still waits for activation.
    player->SetPosition(200.0f, 0.0f);
    defend.Tick(0.1f);
    EXPECT_FLOAT_EQ(defend.GetActivationTime(), 0.0f);
    EXPECT_EQ(FbiTargets(defend), 0u);
    player->SetPosition(101.0f, 0.0f);
    defend.Tick(1.5f);
    EXPECT_EQ(defend.GetPhase(), 0);
    // 1.5 + 0.5 reaches the 2 seconds exactly, which is enough. The tick that activates takes
    // nothing from the defence: the remaining time afterwards is the full 3 seconds.
    defend.Tick(0.5f);
    ASSERT_EQ(defend.GetPhase(), 1);
    EXPECT_FLOAT_EQ(defend.GetRemainingTime(), 3.0f);
    EXPECT_EQ(FbiTargets(defend), 1u);

    // Defending: contributions per second, success at the time.
    defend.Tick(1.0f);
    // Two seconds of defence with one player near give that player a share of 2, thus one point
    // for each second. The 2 seconds spent activating are not part of it.
    defend.Tick(1.0f);
    std::vector<KyObjectiveContribution> shares;
    defend.GetContributions(shares);
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_FLOAT_EQ(shares[0].amount, 2.0f);
    // The third second uses up the defend time. Success asks for the object to be removed and
    // clears the handle at once, without waiting for the removal.
    defend.Tick(1.0f);
    EXPECT_EQ(defend.GetResult(), KyGameObjectiveInstance::kResultSucceeded);
    EXPECT_EQ(m_requests->Count("RequestRemoveObjectiveEntity"), 1);
    EXPECT_TRUE(defend.GetObject().IsNull());
    // The object stood at y 0, so the end position is its place moved by -2.5 in y. It can still
    // be read after the object has been given up.
    EXPECT_FLOAT_EQ(defend.GetEndPosition()[1], -2.5f);
    KyGameObjectiveDataTypes::KyObjectiveDisplayData display;
    defend.FillDisplayData(display);
    EXPECT_FLOAT_EQ(display.progress, 1.0f);
}

// Three endings share one fixture, each with its own objective in its own scope. The order counts:
// the first block needs a level without players, and the player added in the second stays
// registered afterwards.
TEST_F(DefendObjectivesTest, ObjectCountdownsDeathAndAMissingAnswerEndTheObjective)
{
    const KyDefendObjectGameObjectiveTemplate object(
        Params("obj", "defendobject"), Props({{"preactivatetime", "2"}, {"activatetime", "0"}, {"time", "2"}}));
    {
        // Nobody comes: the activation countdown fails it on the host.
        KyDefendObjectGameObjectiveInstance defend(object, 0.0f);
        defend.SetUserManager(&m_users);
        defend.CalculateInterestPoints();
        defend.BeginAndActivate();
        Deliver(defend, 100.0f, 0.0f, true);
        defend.Tick(1.0f);
        EXPECT_FLOAT_EQ(defend.GetRemainingTime(), 1.0f);
        // One second is left and the tick takes 1.5. The objective fails and the remaining time is
        // held at 0, where a plain subtraction would give -0.5.
        defend.Tick(1.5f);
        EXPECT_EQ(defend.GetResult(), KyGameObjectiveInstance::kResultFailed);
        EXPECT_FLOAT_EQ(defend.GetRemainingTime(), 0.0f);
    }
    {
        // Death in the defend phase fails it.
        KyDefendObjectGameObjectiveInstance defend(object, 0.0f);
        defend.SetUserManager(&m_users);
        defend.CalculateInterestPoints();
        defend.BeginAndActivate();
        KyEntity* thing = Deliver(defend, 100.0f, 0.0f, true);
        AddPlayer(100.0f, 0.0f);
        // With activatetime 0 and the player on the spot, one short tick is enough to enter the
        // defend phase. Health has to be set to 0 after that, because a tick in the earlier phase
        // would refill it.
        defend.Tick(0.1f);
        ASSERT_EQ(defend.GetPhase(), 1);
        thing->GetComponent<KyHealthComponent>()->SetHealth(0.0f);
        defend.Tick(0.1f);
        EXPECT_EQ(defend.GetResult(), KyGameObjectiveInstance::kResultFailed);
    }
    {
        // The object request answered without an entity cancels it.
        KyDefendObjectGameObjectiveInstance defend(object, 0.0f);
        defend.CalculateInterestPoints();
        defend.BeginAndActivate();
        // The answer is built by hand because Deliver always supplies an entity. A null handle
        // means that the object could not be made, and the objective is cancelled instead of
        // waiting for it forever.
        KyEntityMessage message(DefendHash("InformSpawnEntityDeferred"));
        message.SetArgument(KyEntityHandle());
        EXPECT_EQ(defend.HandleMessage(message), 0);
        EXPECT_EQ(defend.GetResult(), KyGameObjectiveInstance::kResultCancelled);
    }
}

// With times of zero a ratio would be zero divided by zero, and the display must show 0 and not a
// value that is no number. The second half pins the format in which times are sent.
TEST_F(DefendObjectivesTest, ZeroTimesGiveZeroRatiosAndTimesTravelAsClampedFixedPoint)
{
    const KyDefendObjectGameObjectiveTemplate object(
        Params("obj", "defendobject"), Props({{"preactivatetime", "0"}, {"activatetime", "0"}, {"time", "0"}}));
    KyDefendObjectGameObjectiveInstance defend(object, 0.0f);
    defend.BeginAndActivate();
    KyGameObjectiveDataTypes::KyObjectiveDisplayData display;
    defend.FillDisplayData(display);
    EXPECT_EQ(display.hasValue, 0);
    EXPECT_EQ(display.ratio, 0.0f);
    EXPECT_EQ(display.progress, 0.0f);

    struct Case
    {
        float in, out;
    };
    // Times travel as signed 16-bit numbers in steps of 1/256 second. 1.5 becomes 384 and -2.25
    // becomes -576, both exact. The range ends at -128 and at 32767/256, about 127.996, so a time
    // of 1000 arrives as the upper end; a value that is no number arrives as 0.
    for (const Case& c : {Case{1.5f, 1.5f}, Case{-2.25f, -2.25f}, Case{1000.0f, 32767.0f / 256.0f},
                          Case{-1000.0f, -128.0f}, Case{std::nanf(""), 0.0f}})
    {
        KyMemoryOutputStream out;
        KyDefendObjectiveKinds::WriteTime(out, c.in);
        ASSERT_EQ(out.GetSize(), 2u);
        KyMemoryInputStream in(out.GetData(), uint32_t(out.GetSize()));
        EXPECT_FLOAT_EQ(KyDefendObjectiveKinds::ReadTime(in), c.out) << c.in;
    }
}

// The point at distance 5 is taken in the first search and the one at 15 in the second, wider one.
// The one at 30 is outside both, so the objective logs, cancels itself and sends no spawn request.
TEST_F(DefendObjectivesTest, TheCharacterSpawnSearchWidensThenGivesUp)
{
    const KyDefendCharacterGameObjectiveTemplate character(Params("chr", "defendcharacter"),
                                                           Props({{"charid", "hostage"}}));
    struct Case
    {
        float offset;
        int32_t searches;
        int32_t result;
    };
    for (const Case& c : {Case{5.0f, 1, KyGameObjectiveInstance::kResultActive},
                          Case{15.0f, 2, KyGameObjectiveInstance::kResultActive},
                          Case{30.0f, 2, KyGameObjectiveInstance::kResultCancelled}})
    {
        m_spawnPoints = {Math::KyVector2(500.0f + c.offset, 0.0f)};
        m_searches = 0;
        m_log.m_lines.clear();
        // The listener's count runs on through the cases, so the difference is compared. The
        // search counter and the log are reset for each case instead.
        const int32_t before = m_requests->Count("RequestSpawnEntityDeferred");
        // This copies the state of the shared generator before the objective is made. If both then
        // yield the same next number, neither the constructor nor the activation has drawn one.
        // The comparison itself draws from the shared generator, so each case needs a fresh copy.
        KyRandNumGenerator<KyRandomSeed> untouched = *KyRandNumManager::GetInstance();
        KyDefendCharacterGameObjectiveInstance defend(character, 0.0f);
        defend.SetUserManager(&m_users);
        defend.BeginAndActivate();
        EXPECT_EQ(m_searches, c.searches) << c.offset;
        EXPECT_EQ(defend.GetResult(), c.result) << c.offset;
        const bool found = c.result == KyGameObjectiveInstance::kResultActive;
        EXPECT_EQ(m_requests->Count("RequestSpawnEntityDeferred") - before, found ? 1 : 0) << c.offset;
        EXPECT_EQ(m_log.Count("Failed to find spawn point for defend character."), found ? 0 : 1) << c.offset;
        EXPECT_EQ(defend.IsCharacterOnItsWay(), found) << c.offset;
        // A single point is used without a draw.
        EXPECT_EQ(untouched.RandUnit(), KyRandNumManager::GetInstance()->RandUnit()) << c.offset;
    }

    // Only the host creates the character.
    m_users.m_host = false;
    m_searches = 0;
    KyDefendCharacterGameObjectiveInstance client(character, 0.0f);
    client.SetUserManager(&m_users);
    client.BeginAndActivate();
    EXPECT_EQ(m_searches, 0);
    EXPECT_EQ(client.GetResult(), KyGameObjectiveInstance::kResultActive);
}

// The countdown of 12 seconds to failure runs while nobody is within 4 units of the character, and
// the 2 seconds of defence count while somebody is. Neither moves before the character has
// arrived.
TEST_F(DefendObjectivesTest, TheCharacterMovesWithPlayersNearAndOnlyAnArrivedOneCanBeLost)
{
    const KyDefendCharacterGameObjectiveTemplate character(
        Params("chr", "defendcharacter"),
        Props({{"charid", "hostage"}, {"defendtime", "2"}, {"defendfailtime", "12"}, {"defendradius", "4"}}));
    // Two units from the camera is within the first search, so activation finds the place and
    // sends the request.
    m_spawnPoints = {Math::KyVector2(502.0f, 0.0f)};
    KyDefendCharacterGameObjectiveInstance defend(character, 0.0f);
    defend.SetUserManager(&m_users);
    defend.BeginAndActivate();
    // On its way: ticks never fail it.
    for (int32_t i = 0; i < 5; ++i)
        defend.Tick(1.0f);
    EXPECT_EQ(defend.GetResult(), KyGameObjectiveInstance::kResultActive);
    EXPECT_FLOAT_EQ(defend.GetRemainingFailTime(), 12.0f);

    Listener moves;
    KyEntity* hostage = Deliver(defend, 502.0f, 0.0f, true);
    EXPECT_FALSE(defend.IsCharacterOnItsWay());
    std::vector<bool> asked;
    auto* recorder = new KyEntityTest::RecordingComponent("moves", 0);
    // Notes the flag in each move message and answers not handled, so the recorder observes
    // without claiming the message. The flag says whether the character may walk.
    recorder->m_onMessage = [&](KyEntityMessage& message) {
        if (message.GetId() == DefendHash("RequestDefendCharacterMove"))
            asked.push_back(message.GetArgument<bool>());
        return int32_t(kMsgResultNotHandled);
    };
    hostage->AddComponent(recorder);
    EXPECT_TRUE(defend.IsTargetOnScreen());
    EXPECT_EQ(FbiTargets(defend), 1u);
    // The objective adds its entity through the pointer in the message, so the vector has to live
    // until the call has returned. The one entry expected is the character.
    std::vector<KyFindObjectiveEntitiesMessage::tEntityInfo> found;
    KyEntityMessage findObjectives(DefendHash("FindObjectives"));
    findObjectives.SetArgument(&found);
    defend.HandleMessage(findObjectives);
    EXPECT_EQ(found.size(), 1u);

    // Nobody near: holds, the countdown runs and its sounds start at 10 s.
    defend.Tick(1.0f);
    // The countdown goes 12, 11, 9.5 and passes the 10 second mark in this tick, which starts one
    // sound loop. The 2.5 seconds gone by already exceed the defend time of 2 and yet nothing is
    // won, so time without a player does not count as defence.
    defend.Tick(1.5f);
    EXPECT_FLOAT_EQ(defend.GetRemainingFailTime(), 9.5f);
    EXPECT_EQ(m_services.loopsStarted, 1);
    AddPlayer(503.0f, 0.0f);
    // The player is 1 unit away. The countdown stops at 9.5; it is not refilled. The recorder
    // holds one message for each of the three ticks, and the flag turns true with this one.
    defend.Tick(1.0f);
    EXPECT_FLOAT_EQ(defend.GetRemainingFailTime(), 9.5f);
    EXPECT_EQ(asked, (std::vector<bool>{false, false, true}));
    // The second attended second completes the defend time of 2, and the character is asked to be
    // removed.
    defend.Tick(1.0f);
    EXPECT_EQ(defend.GetResult(), KyGameObjectiveInstance::kResultSucceeded);
    EXPECT_EQ(m_requests->Count("RequestRemoveObjectiveEntity"), 1);

    // Snapshot: a client learns the character from its network id.
    KyDefendCharacterGameObjectiveInstance host(character, 0.0f);
    host.SetUserManager(&m_users);
    host.BeginAndActivate();
    KyEntity* second = Deliver(host, 502.0f, 0.0f, false);
    KyEntityMgr::GetInstance()->AddNetworkIdRange("Objectives", 1, 100);
    // The snapshot carries the character's network id, so the id has to be assigned before
    // ToSnapshot. Host and client share one entity manager in this process, which is why the
    // client ends up with the very same entity.
    ASSERT_TRUE(KyEntityMgr::GetInstance()->SetEntityNetworkIdInRange("Objectives", second, 77));
    host.Tick(0.25f);
    KyMemoryOutputStream out;
    host.ToSnapshot(out, 0);
    m_users.m_host = false;
    KyDefendCharacterGameObjectiveInstance client(character, 0.0f);
    KyMemoryInputStream in(out.GetData(), uint32_t(out.GetSize()));
    client.FromSnapshot(1, in);
    EXPECT_EQ(client.GetCharacter().Get(), second);
    EXPECT_FLOAT_EQ(client.GetRemainingFailTime(), host.GetRemainingFailTime());
}

// Runs the real data files through the reader and the manager, so a renamed template, a changed
// time or an item file without health shows up here.
TEST_F(DefendObjectivesTest, TheShippedDefendTemplateMakesItsObjectiveAndItsObjectShips)
{
    KyEngineVerifyLoadData::Create();
    KyResourceManager resources;
    const std::string data = std::string(KY_SOURCE_DIR) + "/data/";
    resources.ScanForResources(data.c_str(), data.c_str(), 0);
    KyGameObjectiveDataManager* store = m_design.GetObjectiveDataManager();
    ASSERT_TRUE(KyGameObjectiveReader::LoadObjectiveData("design\\global\\objectives.xml", &resources, store));
    KyGameObjectiveManager manager(&m_users, store);
    // The manager has to exist before this message is sent in order to hear it, and the objective
    // is created after it.
    KyEntityMessage levelStart(DefendHash("LevelStart"));
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(levelStart);
    // The percent is 0, so the 30 seconds checked below are the shipped value. The interest point
    // is already there after creation; the test does not ask for it itself.
    ASSERT_TRUE(manager.CreateObjective(DefendHash("defend_beacon"), 0.0f));
    auto* defend = dynamic_cast<KyDefendObjectGameObjectiveInstance*>(manager.GetCurrentObjective());
    ASSERT_NE(defend, nullptr);
    EXPECT_FLOAT_EQ(defend->GetTime(), 30.0f);
    EXPECT_EQ(defend->GetInterestPoints().size(), 1u);
    ASSERT_TRUE(manager.ActivateObjective());
    EXPECT_EQ(m_requests->Count("RequestSpawnEntityDeferred"), 1);
    EXPECT_EQ(defend->GetPhase(), 0);
    KyEngineVerifyLoadData::Destroy();

    // The object it asks for ships with health.
    tinyxml2::XMLDocument item;
    ASSERT_EQ(item.LoadFile((data + "design/item/objectivedefend.xml").c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* root = item.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Attribute("name"), "objectivedefend");
    // Without a health element the object would have nothing to refill before activation or to
    // lose during the defence.
    EXPECT_NE(root->FirstChildElement("entity")->FirstChildElement("health"), nullptr);
}

// The other shipped defend kinds: each template makes its own objective, and
// the entity templates they spawn ship with health (the prop with its id).
TEST_F(DefendObjectivesTest, TheShippedCharacterPropAndItemTemplatesMakeTheirObjectives)
{
    KyEngineVerifyLoadData::Create();
    KyResourceManager resources;
    ASSERT_TRUE(KyObjectiveTest::LoadShippedObjectives(m_design, resources));
    KyGameObjectiveDataManager* store = m_design.GetObjectiveDataManager();
    {
        // Each manager lives in its own block, so it is gone before the next one is made and one
        // manager at a time receives the level start.
        KyGameObjectiveManager manager(&m_users, store);
        auto* escort = dynamic_cast<KyDefendCharacterGameObjectiveInstance*>(
            KyObjectiveTest::CreateAfterLevelStart(manager, "escort_scientist"));
        ASSERT_NE(escort, nullptr);
        // The defence lasts 30 seconds, but the players may leave the character alone for just 10
        // in total before it is lost.
        EXPECT_FLOAT_EQ(escort->GetDefendTime(), 30.0f);
        EXPECT_FLOAT_EQ(escort->GetFailTime(), 10.0f);
    }
    {
        KyGameObjectiveManager manager(&m_users, store);
        EXPECT_NE(dynamic_cast<KyDestroyPropGameObjectiveInstance*>(
                      KyObjectiveTest::CreateAfterLevelStart(manager, "smash_generators")),
                  nullptr);
    }
    {
        KyGameObjectiveManager manager(&m_users, store);
        EXPECT_NE(dynamic_cast<KyObtainEnemyItemGameObjectiveInstance*>(
                      KyObjectiveTest::CreateAfterLevelStart(manager, "grab_keycard")),
                  nullptr);
    }
    KyEngineVerifyLoadData::Destroy();

    const std::string data = std::string(KY_SOURCE_DIR) + "/data/";
    // The name attribute inside the file must equal the file name, since one string is used for
    // both checks.
    for (const char* name : {"objectivecharacter", "objectiveprop"})
    {
        tinyxml2::XMLDocument item;
        ASSERT_EQ(item.LoadFile((data + "design/item/" + name + ".xml").c_str()), tinyxml2::XML_SUCCESS) << name;
        const tinyxml2::XMLElement* root = item.RootElement();
        ASSERT_NE(root, nullptr);
        EXPECT_STREQ(root->Attribute("name"), name);
        EXPECT_NE(root->FirstChildElement("entity")->FirstChildElement("health"), nullptr) << name;
    }
    tinyxml2::XMLDocument prop;
    ASSERT_EQ(prop.LoadFile((data + "design/item/objectiveprop.xml").c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* component = prop.RootElement()->FirstChildElement("entity")->FirstChildElement("prop");
    ASSERT_NE(component, nullptr);
    // The id in the prop component is what a search for props by id compares, so it has to match
    // the text exactly.
    EXPECT_STREQ(component->FirstChildElement("propid")->GetText(), "objectiveprop");
}

// Survival: a tracked enemy (a listener entity) and helpers for the frame's
// "PostTick", spawn reports and a target handed over in a host snapshot.
class SurvivalObjectiveTest : public DefendObjectivesTest
{
protected:
    // Carries the frame time as argument and starts the result at false. The answer is ignored on
    // purpose, because these tests judge the objective's state afterwards.
    static void PostTick(KyGameObjectiveInstance& objective, float dt)
    {
        KyEntityMessage message(DefendHash("PostTick"));
        message.SetArgument(dt);
        message.SetResult(false);
        objective.HandleMessage(message);
    }
    // Taking the vector by value gives a local copy whose address can go into the message. It dies
    // with this call, so the objective has to copy the handles it wants to keep. A refused report
    // fails the test here.
    static void Report(KyGameObjectiveInstance& objective, std::vector<KyEntityHandle> spawned)
    {
        KyEntityMessage message(DefendHash("InformTriggeredRequestedSpawnRule"));
        message.SetArgument(&spawned);
        EXPECT_EQ(objective.HandleMessage(message), kMsgResultHandled);
    }
    // The base part of a snapshot (no contributions, no walls) and a survival
    // tail naming the target.
    static void GiveTarget(KyGameObjectiveInstance& objective, int32_t targetNetworkId, float remaining)
    {
        // The writes must follow the order and widths the reader expects, because nothing in the
        // stream names its fields. The first four are the same as in the hand-written destroy prop
        // snapshot further down, so a change to that part of the format has to be made in both
        // places.
        KyMemoryOutputStream out;
        out.WriteU8(0);
        out.WriteU32(0xFFFFFFFFu);
        out.WriteU32(0xFFFFFFFFu);
        out.WriteU8(1);
        // The time passes through the fixed-point format, so remaining should stay below 128
        // seconds. The 60 used by the tests arrives unchanged.
        KyDefendObjectiveKinds::WriteTime(out, remaining);
        out.WriteU8(1);
        out.WriteU32(uint32_t(targetNetworkId));
        KyMemoryInputStream in(out.GetData(), uint32_t(out.GetSize()));
        objective.FromSnapshot(KyGameObjectiveInstance::kResultActive, in);
    }
    // A Listener also counts the messages sent straight to its own entity, which is why tests can
    // ask it for RequestWait without listening for that name first. The caller has to hold the
    // result for as long as the objective should be able to reach the enemy.
    std::unique_ptr<Listener> Enemy(float x)
    {
        auto enemy = std::make_unique<Listener>();
        enemy->m_entity->SetPosition(x, 0.0f);
        return enemy;
    }
};

// A negative percent shortens the time: 60 at -50 becomes 30, and at 50 it becomes 90.
TEST_F(SurvivalObjectiveTest, TheTimeScalesAndLevelEndFailsOnlyWithTimeLeft)
{
    struct Case
    {
        float percent, time;
    };
    const KySurvivalGameObjectiveTemplate sixty(Params("s", "survival"), Props({{"time", "60"}}));
    for (const Case& c : {Case{50.0f, 90.0f}, Case{-50.0f, 30.0f}, Case{0.0f, 60.0f}})
    {
        KySurvivalGameObjectiveInstance survival(sixty, c.percent);
        EXPECT_FLOAT_EQ(survival.GetTime(), c.time) << c.percent;
    }
    for (float left : {1.0f, 0.0f})
    {
        // A peer: the timer running out does not end it there.
        m_users.m_host = false;
        KySurvivalGameObjectiveInstance survival(sixty, 0.0f);
        survival.SetUserManager(&m_users);
        survival.BeginAndActivate();
        // Ticks of 59 and 60 seconds leave exactly 1 and 0. With 1 second left the end of the
        // level is a failure. With none left the peer stays active, because the time was survived
        // and the result is the host's to announce.
        survival.Tick(60.0f - left);
        EXPECT_EQ(survival.GetRemainingTime(), left);
        KyEntityMessage levelEnd(DefendHash("LevelEnd"));
        survival.HandleMessage(levelEnd);
        EXPECT_EQ(survival.GetResult(), left > 0.0f ? KyGameObjectiveInstance::kResultFailed
                                                    : KyGameObjectiveInstance::kResultActive)
            << left;
    }
    // The loop above played a peer. The untimed case needs the host again, since a peer would stay
    // active after 100 seconds whether or not a timer ran.
    m_users.m_host = true;
    // Without a time the timer never runs.
    const KySurvivalGameObjectiveTemplate untimed(Params("s", "survival"), {});
    KySurvivalGameObjectiveInstance survival(untimed, 0.0f);
    survival.SetUserManager(&m_users);
    survival.BeginAndActivate();
    survival.Tick(100.0f);
    EXPECT_EQ(survival.GetResult(), KyGameObjectiveInstance::kResultActive);
    KyGameObjectiveDataTypes::KyObjectiveDisplayData display;
    survival.FillDisplayData(display);
    EXPECT_EQ(display.hasValue, 0);
    EXPECT_EQ(display.progress, 0.0f);
}

// Counts in this test are running totals, so an expected 4 means two more triggers after the first
// 2.
TEST_F(SurvivalObjectiveTest, SpawnRulesAreTriggeredTrackedAndReleasedByTheEndBehaviour)
{
    Listener director;
    for (const char* name : {"RequestTriggerSpecialEnemySpawnRule", "RequestTriggerSpawnRuleTimer", "CleanSpawnQueue"})
        director.Listen(name);
    const KySurvivalGameObjectiveTemplate remove(
        Params("s", "survival"), Props({{"time", "60"}, {"relevantspawnrule", "a"}, {"relevantspawnrule", "b"},
                                              {"ambientspawnrulewithtimer", "c"}, {"spawnruletriggerinterval", "5"},
                                              {"endbehavior", "Remove"}}));
    // The template reports the unknown value when it is built, before there is an objective, and
    // remains usable.
    EXPECT_EQ(m_log.Count("Unknown endbehavior value: Remove"), 1);
    KySurvivalGameObjectiveInstance survival(remove, 0.0f);
    survival.SetUserManager(&m_users);
    survival.BeginAndActivate();
    // The rules go out with the first frame and not at activation. Both relevant rules are
    // triggered directly, giving 2, and the ambient one is passed on once with its timer.
    PostTick(survival, 0.1f);
    EXPECT_EQ(director.Count("RequestTriggerSpecialEnemySpawnRule"), 2);
    EXPECT_EQ(director.Count("RequestTriggerSpawnRuleTimer"), 1);

    auto enemy = Enemy(100.0f);
    Report(survival, {enemy->m_entity->GetHandle()});
    EXPECT_EQ(survival.GetSpawnedCount(), 1);
    EXPECT_EQ(enemy->Count("RequestFlagForExtractionBeamSafeDestination"), 1);
    // The only tracked enemy goes: the relevant rules come again at the next frame.
    KyUpdateStatsMessage::tDeathInfo death;
    death.dying = enemy->m_entity->GetHandle();
    KyEntityMessage died(DefendHash("UpdateStatsDeath"));
    // The explicit template argument makes the stored type a plain pointer to the death
    // information. The structure is a local, so it must live until HandleMessage has returned.
    died.SetArgument<KyUpdateStatsMessage::tDeathInfo*>(&death);
    EXPECT_EQ(survival.HandleMessage(died), kMsgResultHandled);
    // With no tracked enemy left, a and b are triggered again, 2 + 2 = 4. The timer request is not
    // repeated and stays at 1.
    PostTick(survival, 0.1f);
    EXPECT_EQ(director.Count("RequestTriggerSpecialEnemySpawnRule"), 4);
    EXPECT_EQ(director.Count("RequestTriggerSpawnRuleTimer"), 1);
    EXPECT_EQ(survival.GetTrackedCount(), 0u);

    // An unknown end behaviour releases (despawn allowed), it does not remove.
    auto second = Enemy(100.0f);
    Report(survival, {second->m_entity->GetHandle()});
    // Cancelling takes the same path for the enemies as other endings would: the live one is
    // allowed to despawn, and spawns still queued at the director are dropped, so none arrives
    // after the end.
    survival.Cancel();
    EXPECT_EQ(second->Count("RequestEnableDespawn"), 1);
    EXPECT_EQ(m_requests->Count("RequestRemoveObjectiveEntity"), 0);
    EXPECT_EQ(director.Count("CleanSpawnQueue"), 1);
}

// The survival's reminder points at the enemies it sends only while none of
// them stands in the camera's view (x 490 to 510, y -5 to 5).
TEST_F(SurvivalObjectiveTest, TheReminderComesOnlyWhileNoTrackedEnemyIsOnScreen)
{
    Listener compass;
    compass.Listen("ShowObjectiveFullScreenCompass");
    const KySurvivalGameObjectiveTemplate t(Params("s", "survival"), Props({{"time", "60"}}));
    KySurvivalGameObjectiveInstance survival(t, 0.0f);
    survival.SetUserManager(&m_users);
    survival.BeginAndActivate();
    // Without tracked enemies the answer is false. That alone therefore does not mean that an
    // enemy is waiting out of view.
    EXPECT_FALSE(survival.IsTargetOnScreen()) << "nothing sent yet";
    auto far = Enemy(100.0f);
    auto near = Enemy(100.0f);
    Report(survival, {far->m_entity->GetHandle(), near->m_entity->GetHandle()});
    // The far enemy stays at x 100, so each result depends on the other one and a single enemy in
    // view is enough. The edges belong to the view: 510 and -5 are inside, while 510.5 and 5.5 are
    // outside.
    const struct
    {
        float x, y;
        bool onScreen;
    } cases[] = {{100.0f, 0.0f, false}, {505.0f, 0.0f, true}, {510.0f, -5.0f, true}, {510.5f, 0.0f, false},
                 {500.0f, 5.5f, false}};
    for (const auto& c : cases)
    {
        near->m_entity->SetPosition(c.x, c.y);
        EXPECT_EQ(survival.IsTargetOnScreen(), c.onScreen) << c.x << "," << c.y;
    }
    near->m_entity->SetPosition(500.0f, 0.0f);
    // Asking IsTargetOnScreen sends nothing; the compass request comes from the tick. The enemy is
    // moved out of view before the second tick, and that tick sends exactly one.
    survival.Tick(0.1f);
    EXPECT_EQ(compass.Count("ShowObjectiveFullScreenCompass"), 0) << "an enemy in view";
    near->m_entity->SetPosition(100.0f, 0.0f);
    survival.Tick(0.1f);
    EXPECT_EQ(compass.Count("ShowObjectiveFullScreenCompass"), 1) << "every enemy out of view";
}

// Enemies walk to a target at x 200 and must not leave the players behind. A player 20 units away
// is still near enough, and beyond that the enemy is told to wait.
TEST_F(SurvivalObjectiveTest, EnemiesWaitForPlayersAndOneStayingAtTheTargetWins)
{
    const KySurvivalGameObjectiveTemplate target(
        Params("s", "survival"), Props({{"time", "60"}, {"mintargetdist", "30"}, {"maxtargetdist", "40"}}));
    KySurvivalGameObjectiveInstance survival(target, 0.0f);
    survival.SetUserManager(&m_users);
    survival.BeginAndActivate();
    PostTick(survival, 0.1f);
    KyEntity* goal = new KyEntity();
    m_spawned.emplace_back(goal);
    goal->SetPosition(200.0f, 0.0f);
    KyEntityMgr::GetInstance()->AddNetworkIdRange("Objectives", 1, 100);
    ASSERT_TRUE(KyEntityMgr::GetInstance()->SetEntityNetworkIdInRange("Objectives", goal, 12));
    // The target is handed over by a snapshot because the listener never answers a target request
    // with an entity. Its network id has to be set first, or the objective could not find it by
    // the 12 in the stream.
    GiveTarget(survival, 12, 60.0f);
    ASSERT_EQ(survival.GetTarget().Get(), goal);

    auto enemy = Enemy(150.0f);
    Report(survival, {enemy->m_entity->GetHandle()});
    // The enemy is at 150, so 170 is a distance of exactly 20 and must not cause a wait. The step
    // to 170.01 does.
    KyEntity* player = AddPlayer(170.0f, 0.0f);  // exactly the catch-up distance
    PostTick(survival, 0.1f);
    EXPECT_EQ(enemy->Count("RequestWait"), 0);
    player->SetPosition(170.01f, 0.0f);
    PostTick(survival, 0.1f);
    EXPECT_EQ(enemy->Count("RequestWait"), 1);

    // 1.4 units from the target: more than 4 s there wins, one step away resets.
    enemy->m_entity->SetPosition(198.6f, 0.0f);
    // The player moves along, 0.6 from the enemy, so that the catch-up rule plays no part in the
    // arrival checks.
    player->SetPosition(198.0f, 0.0f);
    for (int32_t i = 0; i < 4; ++i)
        PostTick(survival, 1.0f);
    // Four ticks add up to 4 seconds, and the limit has to be exceeded: at exactly 4 the objective
    // is still open.
    EXPECT_FLOAT_EQ(survival.GetArrivalTime(), 4.0f);
    EXPECT_EQ(survival.GetResult(), KyGameObjectiveInstance::kResultActive);
    // At 198.5 the distance is 1.5, which no longer counts as arrived, while 1.4 does. One frame
    // outside clears the 4 seconds, so they have to be earned in one piece.
    enemy->m_entity->SetPosition(198.5f, 0.0f);
    PostTick(survival, 1.0f);
    EXPECT_EQ(survival.GetArrivalTime(), 0.0f);
    enemy->m_entity->SetPosition(198.6f, 0.0f);
    // Counting starts again at 0. The fifth second is the first to exceed 4 and wins.
    for (int32_t i = 0; i < 5; ++i)
        PostTick(survival, 1.0f);
    EXPECT_EQ(survival.GetResult(), KyGameObjectiveInstance::kResultSucceeded);
    EXPECT_EQ(m_requests->Count("RequestRemoveObjectiveEntity"), 1);  // the target
}

// One tracked enemy and one stranger take the same steps, so the difference in the answers comes
// from tracking alone.
TEST_F(SurvivalObjectiveTest, DamageCountsAndAnEnemyAtTheTargetFailsAndEndBuffsAreUndone)
{
    KyObjectiveTest::InstallTestBuff(m_design, "tough");
    KyObjectiveParams params = Params("s", "survival");
    // The list is copied into the template when that is built, so it has to be set before the next
    // statement.
    params.removeBuffsOnEnd = {"tough"};
    const KySurvivalGameObjectiveTemplate target(
        params, Props({{"time", "60"}, {"mintargetdist", "30"}, {"maxtargetdist", "40"}}));
    KySurvivalGameObjectiveInstance survival(target, 0.0f);
    survival.SetUserManager(&m_users);
    survival.BeginAndActivate();
    PostTick(survival, 0.1f);
    KyEntity* goal = new KyEntity();
    m_spawned.emplace_back(goal);
    KyEntityMgr::GetInstance()->AddNetworkIdRange("Objectives", 1, 100);
    ASSERT_TRUE(KyEntityMgr::GetInstance()->SetEntityNetworkIdInRange("Objectives", goal, 12));
    GiveTarget(survival, 12, 60.0f);
    auto enemy = Enemy(150.0f), stranger = Enemy(10.0f);
    int32_t buffsRemoved = 0;
    // The result of this message tells the direction: true applies the modifier, false takes it
    // off. Counting just the false ones keeps a buff given at the start out of the total. The
    // handler is set before the enemy is reported so that nothing is missed.
    enemy->m_onMessage = [&](KyEntityMessage& message) {
        if (message.GetId() == DefendHash("ApplyStatModifier") && !message.GetResult<bool>())
            ++buffsRemoved;
        return int32_t(kMsgResultHandled);
    };
    Report(survival, {enemy->m_entity->GetHandle()});

    // Damage to a tracked enemy counts for the attacker; to another it does not.
    KyEntity* shooter = AddPlayer(0.0f, 0.0f);
    for (const auto& [victim, answer] : {std::pair{enemy.get(), int32_t(kMsgResultHandled)},
                                         std::pair{stranger.get(), int32_t(kMsgResultNoMatch)}})
    {
        KyDamageMessage::tApplyDamageInfo hit;
        hit.attacker = shooter->GetHandle();
        hit.victim = victim->m_entity->GetHandle();
        hit.damage = 7.0f;
        KyEntityMessage damage(DefendHash("DamageApplyDamage"));
        // The cast makes the argument a pointer to const, the type the receiver reads it as. The
        // same is done for the trigger data below.
        damage.SetArgument(static_cast<const KyDamageMessage::tApplyDamageInfo*>(&hit));
        EXPECT_EQ(survival.HandleMessage(damage), answer);
    }
    std::vector<KyObjectiveContribution> contributions;
    survival.GetContributions(contributions);
    // Both hits do 7 damage and come from the same shooter. A single share of 7, and not 14, shows
    // that the hit on the stranger was left out.
    ASSERT_EQ(contributions.size(), 1u);
    EXPECT_FLOAT_EQ(contributions[0].amount, 7.0f);

    // A stranger at the target is nothing; a tracked enemy there fails it.
    KyTriggerMessageDefs::MessageData data{goal->GetHandle(), stranger->m_entity->GetHandle(), 0};
    KyEntityMessage trigger(DefendHash("Trigger"));
    trigger.SetArgument(static_cast<const KyTriggerMessageDefs::MessageData*>(&data));
    EXPECT_EQ(survival.HandleMessage(trigger), kMsgResultNotHandled);
    // The message holds a pointer to data, so changing the field changes what the same message
    // says the second time. Replacing data by a copy would break this.
    data.other = enemy->m_entity->GetHandle();
    EXPECT_EQ(survival.HandleMessage(trigger), kMsgResultHandled);
    EXPECT_EQ(survival.GetResult(), KyGameObjectiveInstance::kResultFailed);
    EXPECT_GE(m_requests->Count("RequestRemoveObjectiveEntity"), 1);
    EXPECT_EQ(buffsRemoved, 1) << "the end buff is taken off the tracked enemy";
}

// The count is sent in one signed byte. 200 arrives as 200 - 256 = -56, and 256, whose low byte is
// 0 and would read as no spawns, arrives as -1. A peer can therefore rely on the count being
// non-zero but not on its size or sign.
TEST_F(SurvivalObjectiveTest, TheSpawnedCountNeverTravelsAsNone)
{
    const KySurvivalGameObjectiveTemplate plain(Params("s", "survival"), Props({{"time", "200"}}));
    struct Case
    {
        size_t spawned;
        int32_t arrives;
    };
    for (const Case& c : {Case{256, -1}, Case{200, -56}, Case{3, 3}})
    {
        KySurvivalGameObjectiveInstance host(plain, 0.0f);
        host.SetUserManager(&m_users);
        host.BeginAndActivate();
        // These are null handles. The count grows by the number of handles reported, so no
        // entities are needed to reach 256.
        std::vector<KyEntityHandle> spawned(c.spawned);
        Report(host, spawned);
        KyMemoryOutputStream out;
        host.ToSnapshot(out, 0);
        KySurvivalGameObjectiveInstance peer(plain, 0.0f);
        peer.BeginAndActivate();
        KyMemoryInputStream in(out.GetData(), uint32_t(out.GetSize()));
        peer.FromSnapshot(KyGameObjectiveInstance::kResultActive, in);
        EXPECT_EQ(peer.GetSpawnedCount(), c.arrives) << c.spawned;
        // The 200 seconds do not fit the format for times either, and the peer gets its upper end,
        // about 127.996.
        EXPECT_FLOAT_EQ(peer.GetRemainingTime(), 32767.0f / 256.0f);
    }
}

// Props answer "FindPropsByPropId" for the id "crate"; pickups are made from
// the template "gem".
class DestroyPropTest : public DefendObjectivesTest
{
protected:
    // Dropped pickups need more than the base fixture has: a template, a layer, a session with a
    // player in it and a range of network ids. The services point straight at members of this
    // fixture, so TearDown has to clear them.
    void SetUp() override
    {
        DefendObjectivesTest::SetUp();
        KyEntityMgr::GetInstance()->AddNetworkIdRange("DynamicEntities", 5001, 10000);
        m_templates.Add("gem", "<t><entity name='gem'/></t>");
        m_user.m_peerId.value = 1;
        m_users.m_users[0] = &m_user;
        KyGameServices& services = KyGameServices::Get();
        services.m_levelTemplates = &m_templates;
        services.m_layerManager = &m_layers;
        services.m_replicationManager = &m_replication;
        m_replication.SetGameUserManager(&m_users);
        services.m_userManager = &m_users;
        m_finder = std::make_unique<Listener>();
        m_finder->Listen("FindPropsByPropId");
        // Props are found in the order of m_props. An id other than crate is answered as handled
        // but with nothing added, which is how a level without matching props looks to the
        // objective.
        m_finder->m_onMessage = [this](KyEntityMessage& message) {
            if (std::strcmp(KyPropMessage::GetPropId(message), "crate") == 0)
                for (const KySmartPointer<KyEntity>& prop : m_props)
                    KyPropMessage::AddFoundProp(message, prop->GetHandle());
            return int32_t(kMsgResultHandled);
        };
    }
    // The finder's handler reads m_props, so it goes before them. The services are a global that
    // holds addresses of members of this fixture, and resetting it to a default value keeps the
    // next test from following them.
    void TearDown() override
    {
        m_finder.reset();
        m_props.clear();
        m_users.m_users[0] = nullptr;
        KyGameServices::Get() = KyGameServices();
        DefendObjectivesTest::TearDown();
    }
    KyEntity* AddProp(float x, float health)
    {
        KyEntity* prop = new KyEntity();
        prop->SetPosition(x, 0.0f);
        auto* component = new KyHealthComponent();
        prop->AddComponent(component);
        // The true also fills the current health, so the prop starts undamaged at the given value.
        component->SetMaxHealth(health, true);
        m_props.emplace_back(prop);
        return prop;
    }

    KyPickupTest::Templates m_templates;
    KyPickupTest::Layers m_layers;
    // The session the pickups are created in (its header comes with the replication test support).
    KyGameSessionReplicationManager m_replication;
    KyGameUserBase m_user;
    std::unique_ptr<Listener> m_finder;
    // Props the finder reports, in index order. Since health events name a prop by its index, the
    // order of AddProp calls matters.
    std::vector<KySmartPointer<KyEntity>> m_props;
};

// Of 5 props at most 2 may take up a place at once. A prop keeps its place from the request until
// its dropped pickup is gone, and only then is it counted as destroyed.
TEST_F(DestroyPropTest, CreatedPropsComeAFewAtATimeAndAPickupHoldsTheCount)
{
    const KyDestroyPropGameObjectiveTemplate created(
        Params("d", "destroyprop"),
        Props({{"createprops", "crate"}, {"max", "5"}, {"concurrent", "2"}, {"time", "0"},
                     {"distribution", "offsetfromlastobject"}, {"postdestroypickup", "gem"}}));
    KyDestroyPropGameObjectiveInstance destroy(created, 0.0f);
    destroy.SetUserManager(&m_users);
    destroy.CalculateInterestPoints();
    // One place is worked out for each of the 5 props, although just 2 will be asked for at first.
    ASSERT_EQ(destroy.GetInterestPoints().size(), 5u);
    destroy.BeginAndActivate();
    destroy.Tick(0.1f);
    EXPECT_EQ(m_requests->Count("RequestSpawnEntityDeferred"), 2);
    KyEntity* first = Deliver(destroy, 100.0f, 0.0f, true);
    // Health is given before the next tick, because a prop that stands at 0 in a tick counts as
    // dead.
    first->GetComponent<KyHealthComponent>()->SetMaxHealth(10.0f, true);
    KyEntity* second = Deliver(destroy, 110.0f, 0.0f, true);
    second->GetComponent<KyHealthComponent>()->SetMaxHealth(10.0f, true);
    EXPECT_EQ(destroy.GetCreatedCount(), 2u);
    for (int32_t i = 0; i < 3; ++i)
        destroy.Tick(0.1f);
    EXPECT_EQ(m_requests->Count("RequestSpawnEntityDeferred"), 2);

    // The first dies: its pickup drops and it counts only once the pickup is gone.
    first->GetComponent<KyHealthComponent>()->SetHealth(0.0f);
    destroy.Tick(0.1f);
    // One live prop and one waiting pickup still fill both places, so no third request goes out.
    EXPECT_EQ(destroy.GetLiveCount(), 1u);
    ASSERT_EQ(destroy.GetDroppedPickupCount(), 1u);
    EXPECT_EQ(destroy.GetDestroyedCount(), 0u);
    // Until its pickup is taken the prop still takes its place among the concurrent ones.
    EXPECT_EQ(m_requests->Count("RequestSpawnEntityDeferred"), 2);
    second->GetComponent<KyHealthComponent>()->SetHealth(0.0f);
    destroy.Tick(0.1f);
    EXPECT_EQ(destroy.GetDroppedPickupCount(), 2u);
    EXPECT_EQ(destroy.GetDestroyedCount(), 0u);
    EXPECT_EQ(destroy.GetResult(), KyGameObjectiveInstance::kResultActive);
    // Taking a pickup counts its prop; a third prop is asked for.
    destroy.GetDroppedPickups()[0].Get()->Destroy();
    destroy.Tick(0.1f);
    EXPECT_EQ(destroy.GetDroppedPickupCount(), 1u);
    EXPECT_EQ(destroy.GetDestroyedCount(), 1u);
    EXPECT_EQ(m_requests->Count("RequestSpawnEntityDeferred"), 3);
}

// With no place found, nothing is created and nothing is left to destroy. That must not be read as
// all props destroyed, so the objective cancels and logs the reason.
TEST_F(DestroyPropTest, WithNowhereToCreateAPropTheObjectiveIsCancelledNotWon)
{
    const KyDestroyPropGameObjectiveTemplate created(Params("d", "destroyprop"),
                                                      Props({{"createprops", "crate"}, {"max", "3"}}));
    KyDestroyPropGameObjectiveInstance destroy(created, 0.0f);
    destroy.SetUserManager(&m_users);
    ASSERT_TRUE(destroy.GetInterestPoints().empty());  // no place was found for a prop
    destroy.BeginAndActivate();
    destroy.Tick(0.1f);
    EXPECT_EQ(m_requests->Count("RequestSpawnEntityDeferred"), 0);
    EXPECT_EQ(destroy.GetResult(), KyGameObjectiveInstance::kResultCancelled);
    EXPECT_EQ(m_log.Count("no place found for prop crate, objective cancelled"), 1);
}

TEST_F(DestroyPropTest, ExistingPropsTakeDamageEventsAndEndOnlyOnce)
{
    const KyDestroyPropGameObjectiveTemplate existing(
        Params("d", "destroyprop"), Props({{"propid", "crate"}, {"max", "3"}, {"time", "1"}}));
    EXPECT_EQ(m_log.Count("When destroy prop objective is set up to use existing props, max count needs to be 0"),
              0);
    // The complaint about max comes from the instance and not from the template: the count is 0
    // before this line and 1 after it. The objective still works, with the single crate that was
    // found.
    KyDestroyPropGameObjectiveInstance destroy(existing, 0.0f);
    EXPECT_EQ(m_log.Count("When destroy prop objective is set up to use existing props, max count needs to be 0"),
              1);
    destroy.SetUserManager(&m_users);
    KyEntity* crate = AddProp(100.0f, 2000.0f);
    destroy.BeginAndActivate();
    // Searching for the props happens in the tick, so they have to be in m_props by then. Damage
    // events refer to the list built here and need it first.
    destroy.Tick(0.1f);
    ASSERT_TRUE(destroy.IsSetUp());
    ASSERT_EQ(destroy.GetExistingCount(), 1u);

    // Message 117: 16 bytes, header 0x75000010; a death applies 1000 damage when due.
    uint8_t message[KyDestroyPropGameObjectiveInstance::kPropHealthEventSize];
    // The arguments are the prop index, the time at which the event is due and the change in
    // health. At 49 the event stays queued; at 50 it takes the crate from 2000 to 1000 and leaves
    // the queue.
    KyDestroyPropGameObjectiveInstance::WritePropHealthEvent(message, 0, 50, -1000.0f);
    EXPECT_EQ(message[0] | message[1] << 8 | message[2] << 16 | uint32_t(message[3]) << 24, 0x75000010u);
    EXPECT_TRUE(destroy.OnPropHealthEventMessage(message, sizeof(message)));
    destroy.ApplyPendingPropDamage(49);
    EXPECT_FLOAT_EQ(crate->GetComponent<KyHealthComponent>()->GetHealth(), 2000.0f);
    destroy.ApplyPendingPropDamage(50);
    EXPECT_FLOAT_EQ(crate->GetComponent<KyHealthComponent>()->GetHealth(), 1000.0f);
    EXPECT_EQ(destroy.GetPendingEventCount(), 0u);

    // Outside input: a wrong size, an unknown prop, a value that is no number or too large.
    struct Bad
    {
        uint8_t index;
        float value;
        uint32_t size;
    };
    // Index 1 is unknown because one crate was found, so 0 is the last valid index. The five cases
    // differ from a good message in one respect each.
    for (const Bad& bad : {Bad{0, -5.0f, 12}, Bad{1, -5.0f, 16}, Bad{0, std::nanf(""), 16}, Bad{0, 1.0e9f, 16},
                           Bad{0, INFINITY, 16}})
    {
        KyDestroyPropGameObjectiveInstance::WritePropHealthEvent(message, bad.index, 1, bad.value);
        if (bad.size != 16)
            KyGameSessionMessageDefs::WriteHeader(message, 117, bad.size);
        EXPECT_FALSE(destroy.OnPropHealthEventMessage(message, sizeof(message))) << int(bad.index) << bad.value;
    }
    EXPECT_EQ(destroy.GetPendingEventCount(), 0u);
    EXPECT_FALSE(destroy.OnPropHealthEventMessage(nullptr, 0));

    // The time runs out: it fails, and a failed objective never succeeds later.
    destroy.Tick(1.0f);
    EXPECT_EQ(destroy.GetResult(), KyGameObjectiveInstance::kResultFailed);
    EXPECT_EQ(crate->GetComponent<KyHealthComponent>()->GetHealth(), 0.0f);
    // With the crate gone these ticks meet the condition for a win, and the result must stay
    // failed. The end position also keeps its 0, although the crate stood at 100.
    destroy.Tick(0.1f);
    destroy.Tick(0.1f);
    EXPECT_EQ(destroy.GetEndPosition()[0], 0.0f);
    EXPECT_EQ(destroy.GetResult(), KyGameObjectiveInstance::kResultFailed);
}

TEST_F(DestroyPropTest, WithoutMatchingPropsTheHostGivesUpAfterBoundedAttempts)
{
    const KyDestroyPropGameObjectiveTemplate existing(Params("d", "destroyprop"), Props({{"propid", "nothing"}}));
    KyDestroyPropGameObjectiveInstance destroy(existing, 0.0f);
    destroy.SetUserManager(&m_users);
    destroy.BeginAndActivate();
    // Each tick is one attempt whatever its length, so the bound is a number of frames and not a
    // time. The loop stops one short of it, and the tick after it is the last attempt. Writing i +
    // 1 on the left avoids subtracting from an unsigned limit.
    for (uint32_t i = 0; i + 1 < KyDestroyPropGameObjectiveInstance::kMaxSetUpAttempts; ++i)
        destroy.Tick(1.0f / 60.0f);
    EXPECT_EQ(destroy.GetResult(), KyGameObjectiveInstance::kResultActive);
    destroy.Tick(1.0f / 60.0f);
    EXPECT_EQ(destroy.GetResult(), KyGameObjectiveInstance::kResultCancelled);
}

// Covers two limits of the prop list: more entries than a reader accepts, and fewer entries than
// were announced.
TEST_F(DestroyPropTest, SnapshotsListAtMost64PropsAndTruncatedOnesAreDropped)
{
    const KyDestroyPropGameObjectiveTemplate created(
        Params("d", "destroyprop"), Props({{"createprops", "crate"}, {"max", "80"}, {"concurrent", "80"}}));
    // Ten real props; the other pairs name nobody (they all share the null handle).
    KyEntityMgr::GetInstance()->AddNetworkIdRange("Props", 20000, 20100);
    std::vector<KySmartPointer<KyEntity>> props;
    for (int32_t i = 0; i < 10; ++i)
    {
        props.emplace_back(new KyEntity());
        ASSERT_TRUE(KyEntityMgr::GetInstance()->SetEntityNetworkIdInRange("Props", props.back().Get(), 20000 + i));
    }
    // Separate numbers for the entries announced and the entries written allow a list that breaks
    // off. Each pair is two 32-bit values, 8 bytes, and the first is the network id.
    auto write = [](uint32_t listed, uint32_t written) {
        auto out = std::make_unique<KyMemoryOutputStream>();
        out->WriteU8(0);
        out->WriteU32(0xFFFFFFFFu);
        out->WriteU32(0xFFFFFFFFu);
        out->WriteU8(1);
        out->WriteU8(3);
        out->WriteU8(0);
        out->WriteU8(7);
        KyDefendObjectiveKinds::WriteTime(*out, 5.0f);
        out->WriteU8(uint8_t(listed));
        for (uint32_t i = 0; i < written; ++i)
        {
            out->WriteU32(20000 + i);
            out->WriteU32(0);
        }
        return out;
    };
    {
        KyDestroyPropGameObjectiveInstance peer(created, 0.0f);
        const auto out = write(70, 70);
        KyMemoryInputStream in(out->GetData(), uint32_t(out->GetSize()));
        peer.FromSnapshot(KyGameObjectiveInstance::kResultActive, in);
        // Of the 64 pairs read, the first ten ids belong to real entities. The other 54 resolve to
        // the same null handle and share one entry, hence 10 + 1 = 11.
        EXPECT_EQ(peer.GetLiveCount(), 11u);
        // 64 pairs read, the last 6 left alone.
        EXPECT_EQ(in.GetSize() - in.GetPosition(), 6u * 8u);
        EXPECT_EQ(peer.GetDestroyedCount(), 3u);
        EXPECT_EQ(peer.GetCreatedCount(), 7u);
    }
    {
        KyDestroyPropGameObjectiveInstance peer(created, 0.0f);
        const auto out = write(10, 4);
        KyMemoryInputStream in(out->GetData(), uint32_t(out->GetSize()));
        peer.FromSnapshot(KyGameObjectiveInstance::kResultActive, in);
        // The destroyed count of 3 precedes the list in the stream and could have been read, yet
        // it stays 0. A cut list discards the whole tail, so a peer never holds half of one.
        EXPECT_EQ(peer.GetLiveCount(), 0u);
        EXPECT_EQ(peer.GetDestroyedCount(), 0u);
        EXPECT_EQ(m_log.Count("truncated destroy prop snapshot dropped"), 1);
    }
}

// Cancelling lets a carrier live on under retreat, so its buff has to be taken off. Under remove
// the carrier is to disappear and its buffs are left alone.
TEST_F(SurvivalObjectiveTest, ObtainItemReportsACarrierThatCannotRetreatAndUndoesEndBuffs)
{
    KyObjectiveTest::InstallTestBuff(m_design, "tough");
    KyObjectiveParams params = Params("o", "obtainenemyitem");
    params.removeBuffsOnEnd = {"tough"};
    for (const char* end : {"retreat", "remove"})
    {
        const KyObtainEnemyItemGameObjectiveTemplate t(params, Props({{"endbehavior", end}}));
        KyObtainEnemyItemGameObjectiveInstance item(t, 0.0f);
        item.SetUserManager(&m_users);
        item.BeginAndActivate();
        auto carrier = Enemy(10.0f);
        int32_t buffsRemoved = 0;
        carrier->m_onMessage = [&](KyEntityMessage& message) {
            if (message.GetId() == DefendHash("ApplyStatModifier") && !message.GetResult<bool>())
                ++buffsRemoved;
            return int32_t(kMsgResultHandled);
        };
        // The log runs on through both rounds, so the difference is compared. The missing
        // component is noticed when the carrier is reported, before the objective ends.
        const int32_t before = m_log.Count("Objective entity does not have retreatreceiver component");
        Report(item, {carrier->m_entity->GetHandle()});
        const bool retreat = std::strcmp(end, "retreat") == 0;
        EXPECT_EQ(m_log.Count("Objective entity does not have retreatreceiver component") - before, retreat ? 1 : 0)
            << end;
        item.Cancel();
        EXPECT_EQ(buffsRemoved, retreat ? 1 : 0) << end << ": a removed carrier keeps its buffs";
    }
}

// Every tail cut short is dropped with a log and changes nothing; the whole
// one still reads.
TEST_F(SurvivalObjectiveTest, SnapshotsCutShortAreDroppedByEveryKind)
{
    const KySurvivalGameObjectiveTemplate survival(Params("s", "survival"), Props({{"time", "60"}}));
    const KyDefendObjectGameObjectiveTemplate defend(Params("d", "defendobject"), {});
    const KyDefendCharacterGameObjectiveTemplate character(Params("c", "defendcharacter"), Props({{"charid", "x"}}));
    const KyObtainEnemyItemGameObjectiveTemplate item(Params("o", "obtainenemyitem"), Props({{"time", "30"}}));
    const KyGameObjectiveTemplate* templates[] = {&survival, &defend, &character, &item};
    for (const KyGameObjectiveTemplate* t : templates)
    {
        std::unique_ptr<KyGameObjectiveInstance> host(KyDefendObjectiveKinds::Make(*t, {}, 0.0f));
        ASSERT_NE(host, nullptr);
        host->SetUserManager(&m_users);
        host->BeginAndActivate();
        // Time has to pass so that the host's state differs from that of a new peer. Otherwise a
        // tail applied in part could go unnoticed.
        host->Tick(5.0f);
        KyMemoryOutputStream out;
        host->ToSnapshot(out, 0);
        KyMemoryOutputStream base;
        // An instance of the base class writes just the common part, so its size marks where the
        // tail of the derived kind begins. This holds because the host has no contributions that
        // would lengthen its own common part.
        KyGameObjectiveInstance plain(*t);
        plain.ToSnapshot(base, 0);
        ASSERT_GT(out.GetSize(), base.GetSize()) << t->GetId();
        // The first cut leaves no tail at all and the last one lacks a single byte, so each field
        // is cut at its start and, if wider than a byte, in its middle.
        for (size_t cut = base.GetSize(); cut < out.GetSize(); ++cut)
        {
            std::unique_ptr<KyGameObjectiveInstance> peer(KyDefendObjectiveKinds::Make(*t, {}, 0.0f));
            peer->SetUserManager(&m_users);
            // The peer's own snapshot serves as a picture of its state. Equal bytes before and
            // after mean that the dropped one changed nothing that would be sent on.
            KyMemoryOutputStream before;
            peer->ToSnapshot(before, 0);
            const int32_t logged = m_log.Count("snapshot cut short; dropped");
            KyMemoryInputStream in(out.GetData(), uint32_t(cut));
            peer->FromSnapshot(KyGameObjectiveInstance::kResultActive, in);
            EXPECT_EQ(m_log.Count("snapshot cut short; dropped"), logged + 1) << t->GetId() << " cut at " << cut;
            KyMemoryOutputStream after;
            peer->ToSnapshot(after, 0);
            ASSERT_EQ(after.GetSize(), before.GetSize()) << t->GetId() << " cut at " << cut;
            EXPECT_EQ(std::memcmp(after.GetData(), before.GetData(), before.GetSize()), 0)
                << t->GetId() << " cut at " << cut;
        }
        std::unique_ptr<KyGameObjectiveInstance> peer(KyDefendObjectiveKinds::Make(*t, {}, 0.0f));
        const int32_t logged = m_log.Count("snapshot cut short; dropped");
        KyMemoryInputStream in(out.GetData(), uint32_t(out.GetSize()));
        peer->FromSnapshot(KyGameObjectiveInstance::kResultActive, in);
        EXPECT_EQ(m_log.Count("snapshot cut short; dropped"), logged) << t->GetId();
    }
}

// The rule is chosen in the constructor and kept, which is why the director has to listen before
// the objective is made.
TEST_F(SurvivalObjectiveTest, ObtainItemDrawsItsRuleOnceAndAsksForCarriersEveryTwoSeconds)
{
    Listener director;
    director.Listen("RequestTriggerSpecialEnemySpawnRule");
    director.Listen("RequestTriggerSpawnRuleTimer");
    director.Listen("CalculateSpawnRuleNumEnemies");
    std::vector<std::string> requested;
    // Plays the director: it answers 4 enemies for the rule that is asked about and notes the
    // names of the rules triggered later.
    director.m_onMessage = [&](KyEntityMessage& message) {
        if (message.GetId() == DefendHash("CalculateSpawnRuleNumEnemies"))
            message.SetResult<int32_t>(4);
        if (message.GetId() == DefendHash("RequestTriggerSpecialEnemySpawnRule"))
            requested.push_back(message.GetArgument<KyAiDirectorComponent::RequestSpawnInfo*>()->ruleName.CStr());
        return int32_t(kMsgResultHandled);
    };
    const KyObtainEnemyItemGameObjectiveTemplate random(
        Params("o", "obtainenemyitem"),
        Props({{"relevantspawnrule", "a"}, {"relevantspawnrule", "b"}, {"relevantspawnrule", "c"},
                     {"spawnrulesetaction", "random"}}));
    KyObtainEnemyItemGameObjectiveInstance item(random, 0.0f);
    EXPECT_GE(item.GetChosenRule(), 0);
    EXPECT_LE(item.GetChosenRule(), 2);
    // One entry, not three: the number is kept for the chosen rule alone.
    EXPECT_EQ(item.GetSpawnCounts(), (std::vector<int32_t>{4}));
    item.SetUserManager(&m_users);
    item.BeginAndActivate();
    PostTick(item, 0.1f);
    EXPECT_EQ(director.Count("RequestTriggerSpawnRuleTimer"), 1);
    // 0.1 + 1.8 = 1.9 seconds, just short of two. The next 0.2 passes the mark for the first
    // request and another 2.0 brings the second.
    PostTick(item, 1.8f);
    EXPECT_EQ(m_log.Count("sending request to spawn"), 0);
    PostTick(item, 0.2f);
    PostTick(item, 2.0f);
    EXPECT_EQ(m_log.Count("sending request to spawn 4 enemies from "), 2);
    // The index counts the rules in the order they are listed, so 0 is a, 1 is b and 2 is c.
    // Finding the same name twice shows that the second request does not draw again.
    const std::string chosen(1, char('a' + item.GetChosenRule()));
    EXPECT_EQ(requested, (std::vector<std::string>{chosen, chosen}));

    // One rule: no draw.
    const KyObtainEnemyItemGameObjectiveTemplate single(
        Params("o", "obtainenemyitem"), Props({{"relevantspawnrule", "a"}, {"spawnrulesetaction", "random"}}));
    // As with a single spawn point, equal next numbers show that the constructor left the shared
    // generator untouched.
    KyRandNumGenerator<KyRandomSeed> untouched = *KyRandNumManager::GetInstance();
    KyObtainEnemyItemGameObjectiveInstance one(single, 0.0f);
    EXPECT_EQ(untouched.RandUnit(), KyRandNumManager::GetInstance()->RandUnit());

    // The time bonus extends the limit.
    const KyObtainEnemyItemGameObjectiveTemplate timed(Params("o", "obtainenemyitem"), Props({{"time", "30"}}));
    // 30 seconds and 20 percent give 30 * 1.2 = 36.
    EXPECT_FLOAT_EQ(KyObtainEnemyItemGameObjectiveInstance(timed, 20.0f).GetTime(), 36.0f);
}

// A drop goes through two steps: the carrier is found fallen, then the item is thrown until
// someone takes it. How it ends depends on the type of level.
TEST_F(SurvivalObjectiveTest, TheItemDropsWhenTheCarrierFallsAndIsThrownAgainUntilTaken)
{
    // Near: the arc tops out 8 above; far: the launch is held to 30.
    const Math::KyVector2 near =
        KyObtainEnemyItemGameObjectiveInstance::ComputeKeycardImpulse(Math::KyVector2(0, 0), Math::KyVector2(10, 0));
    // Up is negative y, so an apex of -8 lies 8 above the start at 0.
    EXPECT_NEAR(KyLaunchDataTypes::CalcApexHeight(0.0f, near.y), -8.0f, 1e-3f);
    EXPECT_LT(near.x * near.x + near.y * near.y, 30.0f * 30.0f);
    const Math::KyVector2 far =
        KyObtainEnemyItemGameObjectiveInstance::ComputeKeycardImpulse(Math::KyVector2(0, 0), Math::KyVector2(200, 0));
    // The limit applies to the length of the launch, both parts together, and not to x and y
    // separately.
    EXPECT_NEAR(std::sqrt(far.x * far.x + far.y * far.y), 30.0f, 1e-3f);

    Listener level;
    level.Listen("GetLevelType");
    int32_t levelType = 0;
    // The level type is returned in the argument and not in the result. The handler reads
    // levelType by reference, so the loop below can change it for each round.
    level.m_onMessage = [&](KyEntityMessage& message) {
        message.SetArgument<int32_t>(levelType);
        return int32_t(kMsgResultHandled);
    };
    const KyObtainEnemyItemGameObjectiveTemplate plain(Params("o", "obtainenemyitem"),
                                                       Props({{"relevantspawnrule", "a"}}));
    for (int32_t type : {0, 2})
    {
        levelType = type;
        KyObtainEnemyItemGameObjectiveInstance item(plain, 0.0f);
        item.SetUserManager(&m_users);
        item.BeginAndActivate();
        auto carrier = Enemy(100.0f);
        carrier->m_onMessage = [](KyEntityMessage&) { return int32_t(kMsgResultNotHandled); };  // not alive
        Report(item, {carrier->m_entity->GetHandle()});
        // Reporting the carrier does not test whether it lives. That is done in the next frame,
        // which then drops the item and makes the first throw.
        EXPECT_EQ(item.GetSubState(), KyObtainEnemyItemGameObjectiveInstance::kCarriersAlive);
        PostTick(item, 0.1f);
        EXPECT_EQ(item.GetSubState(), KyObtainEnemyItemGameObjectiveInstance::kItemDropped);
        EXPECT_EQ(item.GetKeycardsThrown(), 1);
        // 4.9 seconds are too few and 5.1 enough for the second throw. The third needs no more
        // than another 2 seconds, so the first wait is the longer one.
        PostTick(item, 4.9f);
        EXPECT_EQ(item.GetKeycardsThrown(), 1);
        PostTick(item, 0.2f);
        EXPECT_EQ(item.GetKeycardsThrown(), 2);
        PostTick(item, 2.0f);
        EXPECT_EQ(item.GetKeycardsThrown(), 3);

        KyEntityMessage acquired(DefendHash("CheckpointPickupAcquired"));
        item.HandleMessage(acquired);
        if (type == 0)
        {
            EXPECT_EQ(item.GetResult(), KyGameObjectiveInstance::kResultSucceeded);
            continue;
        }
        // On a checkpoint level it waits a second with no pickup left.
        EXPECT_EQ(item.GetSubState(), KyObtainEnemyItemGameObjectiveInstance::kItemAcquiredAtCheckpoint);
        // 0.6 seconds are short of the one second wait, and 0.6 + 0.5 = 1.1 passes it.
        PostTick(item, 0.6f);
        EXPECT_EQ(item.GetResult(), KyGameObjectiveInstance::kResultActive);
        PostTick(item, 0.5f);
        EXPECT_EQ(item.GetResult(), KyGameObjectiveInstance::kResultSucceeded);
    }
}
}  // namespace

// The defended object counts as on screen while its place lies in the
// camera's view, so that the full-screen reminder is asked for only while
// the players cannot see it.
TEST_F(DefendObjectivesTest, TheDefendedObjectIsOnScreenWhileTheCameraSeesIt)
{
    const KyDefendObjectGameObjectiveTemplate object(Params("obj", "defendobject"), Props({{"time", "30"}}));
    KyDefendObjectGameObjectiveInstance defend(object, 0.0f);
    defend.SetUserManager(&m_users);
    defend.CalculateInterestPoints();
    defend.BeginAndActivate();
    EXPECT_FALSE(defend.IsTargetOnScreen()) << "no object yet";
    KyEntity* thing = Deliver(defend, 100.0f, 0.0f, true);
    // The object is seen a little beyond the edges used for survival enemies: x 510.5 counts here
    // and not there, while 512 is out. The vertical range is not centred on the view, since 6.5 is
    // in and -6 is out.
    const struct
    {
        float x, y;
        bool onScreen;
    } cases[] = {{100.0f, 0.0f, false}, {500.0f, 0.0f, true}, {510.5f, 0.0f, true}, {512.0f, 0.0f, false},
                 {489.5f, 0.0f, true}, {500.0f, 20.0f, false}, {500.0f, 6.5f, true}, {500.0f, -6.0f, false}};
    for (const auto& c : cases)
    {
        // The object is moved without a tick, so the answer has to come from its current position
        // and not from one stored earlier.
        thing->SetPosition(c.x, c.y);
        EXPECT_EQ(defend.IsTargetOnScreen(), c.onScreen) << c.x << "," << c.y;
    }
}
