// The enemies' common components: the spawn record and despawns, the ambusher
// retreat rule, jumps, the retreat receiver and the off-screen despawn.
#include "game/actors/KyEnemyCommonComponent.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "engine/entity/messages/KyVehicleMessage.h"
#include "game/actors/KyDespawnWhenOffScreenComponent.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/actors/KyRetreatMessageReceiverComponent.h"
#include "tests/game/actors/KyAiDirectorTestSupport.h"

using namespace KyAiDirectorTest;

namespace
{
// One enemy with the common component under test, plus a recorder on the same entity. Each
// NewCommon call replaces the enemy pointers, but m_ownIds and m_retreats keep growing, so counts
// span all enemies made in a test unless it clears them.
class EnemyCommonTest : public DirectorFixture
{
protected:
    // An enemy entity at x with the common component (spawned with the
    // record) and a recorder of what reaches the entity.
    KyEnemyCommonComponent* NewCommon(float x, bool ambusher = false)
    {
        m_enemy = new KyEntity();
        m_enemy->SetPosition(x, 0.0f);
        m_common = new KyEnemyCommonComponent();
        m_enemy->AddComponent(m_common);
        m_own = new Recording("own", 10, &m_ownJournal);
        // Answering "not handled" keeps the recorder an observer, so the result of HandleMessage
        // comes from the component under test.
        m_own->m_onMessage = [this](KyEntityMessage& m) {
            m_ownIds.push_back(m.GetId());
            if (m.GetId() == KyHash::Compute("RequestRetreat"))
                m_retreats.push_back(m.GetArgument<KyRetreatRequestData>());
            return int32_t(kMsgResultNotHandled);
        };
        m_enemy->AddComponent(m_own);
        m_entities.push_back(m_enemy->GetHandle());
        KyEnemyCharacterSpawnInfo info;
        info.enemyDefinitionName = "grunt";
        info.spawnMethod = "Standard";
        // Returned by GetSlotsTaken, which the ambusher test checks as 2.
        info.definitionValue1 = 2.0f;
        info.ambusher = ambusher;
        KyEntityMessage spawn(KyHash::Compute("SetSpawnInfo"));
        // The record is a local passed by pointer, so it can be read through that pointer only
        // until NewCommon returns. It arrives before PostInitialize, which can then rely on it.
        spawn.SetArgument<const KyEnemyCharacterSpawnInfo*>(&info);
        m_enemy->HandleMessage(spawn);
        m_common->PostInitialize();
        return m_common;
    }

    int32_t Tell(const char* name)
    {
        KyEntityMessage message(KyHash::Compute(name));
        return m_enemy->HandleMessage(message);
    }

    // Counts what the entity itself received through m_own; messages sent to subscribers elsewhere
    // are caught with Listen instead.
    int Count(const char* name) const
    {
        return int(std::count(m_ownIds.begin(), m_ownIds.end(), KyHash::Compute(name)));
    }

    KyEntity* m_enemy = nullptr;
    KyEnemyCommonComponent* m_common = nullptr;
    Recording* m_own = nullptr;
    KyEntityTest::Journal m_ownJournal;
    std::vector<uint32_t> m_ownIds;
    std::vector<KyRetreatRequestData> m_retreats;
};
}  // namespace

TEST_F(EnemyCommonTest, TheLastDespawnRequestOfAFrameDecidesAndEnemyRemovedReportsIt)
{
    struct Case
    {
        const char* first;
        const char* last;
        bool fromDistance;
    };
    // Distance last gives true even when death or custom came first, and death last gives false. A
    // first-request-wins rule would fail every row.
    for (const Case c : {Case{"RequestDespawnDueToDistance", "RequestDespawnDueToDeath", false},
                         Case{"RequestDespawnDueToDeath", "RequestDespawnDueToDistance", true},
                         Case{"RequestDespawnDueToCustom", "RequestDespawnDueToDistance", true}})
    {
        NewCommon(0.0f);
        std::vector<std::pair<int32_t, bool>> removed;
        Recording* listener = Listen("EnemyRemoved", [&](KyEntityMessage& m) {
            // The argument names the removed enemy, and the result slot says whether distance was
            // the reason.
            removed.emplace_back(m.GetArgument<KyEntityHandle>().GetIndex(), m.GetResult<bool>());
            return int32_t(kMsgResultHandled);
        });
        const KyEntityHandle handle = m_enemy->GetHandle();
        Tell(c.first);
        Tell(c.last);
        // The requests only note a reason; the entity lives until PostTick acts on it.
        EXPECT_TRUE(handle.IsValid());
        PostTick();
        EXPECT_FALSE(handle.IsValid()) << c.last;
        ASSERT_EQ(removed.size(), 1u) << c.last;
        // The index can still be read from a handle that is no longer valid.
        EXPECT_EQ(removed[0].first, handle.GetIndex());
        EXPECT_EQ(removed[0].second, c.fromDistance) << c.last;
        // The listener writes to removed, which lives for one round only. Left subscribed, it
        // would write to a dead vector in the next round.
        Mgr()->UnSubscribeToMsg(listener->GetEntityHandle(), KyHash::Compute("EnemyRemoved"));
        EndFrame();
    }
}

namespace
{
// The resolver is a plain function without a context, so the mount it reports has to come from a
// global.
KyEntityHandle g_ridden;
// Ignores which rider is asked about and reports g_ridden for everyone, so the test has to take it
// out again when done.
bool RiddenVehicle(const KyEntityHandle&, KyEntityHandle& mount)
{
    mount = g_ridden;
    return true;
}
}  // namespace

TEST_F(EnemyCommonTest, ADisallowedDistanceDespawnStillAsksTheVehicleToRemoveItself)
{
    int removals = 0;
    // Nothing in this test sends the subscribed name; Listen just supplies an entity with a
    // callback. The remove request is meant to reach it directly through its handle.
    Recording* vehicle = Listen("Vehicle.NoSubscription", [&](KyEntityMessage& m) {
        removals += m.GetId() == KyHash::Compute("Vehicle.RequestRemove") ? 1 : 0;
        return int32_t(kMsgResultHandled);
    });
    g_ridden = vehicle->GetEntityHandle();
    KyVehicleMessage::SetMountResolver(&RiddenVehicle);
    NewCommon(0.0f);
    KyEntityMessage disallow(KyHash::Compute("EnemyCommon.AllowDespawn"));
    // False forbids the enemy's own despawn. The vehicle is still asked, though only for the
    // distance reason.
    disallow.SetArgument(false);
    m_enemy->HandleMessage(disallow);
    Tell("RequestDespawnDueToDeath");
    EndFrame();
    EXPECT_EQ(removals, 0);
    Tell("RequestDespawnDueToDistance");
    // The request to the vehicle is queued: nothing has arrived when Tell returns, and it is
    // delivered in EndFrame.
    EXPECT_EQ(removals, 0);
    EndFrame();
    EXPECT_EQ(removals, 1);
    KyVehicleMessage::SetMountResolver(nullptr);
    PostTick();
    EXPECT_TRUE(m_enemy->GetHandle().IsValid());
    // -1 stands for no despawn pending, so the refused requests left no reason behind that a later
    // tick could act on.
    EXPECT_EQ(m_common->GetDespawnReason(), -1);
}

TEST_F(EnemyCommonTest, RequestsAfterTheDespawnTickAreIgnored)
{
    NewCommon(0.0f);
    const KyEntityHandle handle = m_enemy->GetHandle();
    KyEntityMessage disallow(KyHash::Compute("EnemyCommon.AllowDespawn"));
    // The argument is true, so here the message permits the despawn.
    disallow.SetArgument(true);
    m_enemy->HandleMessage(disallow);
    Tell("RequestDespawnDueToCustom");
    PostTick();
    EXPECT_FALSE(handle.IsValid());
    // The custom request is stored as reason 2, and the reason remains readable after the handle
    // has become invalid.
    EXPECT_EQ(m_common->GetDespawnReason(), 2);
}

TEST_F(EnemyCommonTest, AmbushersRetreatAfterHalfThePlayersDiedPastTheDelay)
{
    KyEntity* players[2] = {new KyEntity(), new KyEntity()};
    for (KyEntity* player : players)
    {
        m_entities.push_back(player->GetHandle());
        // The rule compares deaths with the number of registered players; with two of them, one
        // death is already half.
        KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
    }
    NewCommon(0.0f, true);
    EXPECT_EQ(m_common->GetSlotsTaken(), 2.0f);
    int retreats = 0;
    Listen("AmbushersRetreat", [&](KyEntityMessage&) {
        ++retreats;
        return int32_t(kMsgResultHandled);
    });
    auto die = [&](KyEntity* player, uint8_t flags) {
        KyEntityMessage died(KyHash::Compute("PlayerHasDied"));
        died.SetArgument(player->GetHandle());
        // The flags travel as a pointer to the lambda's own parameter, which works because the
        // subscribers run before the lambda returns.
        died.SetResult<const uint8_t*>(&flags);
        Mgr()->SendMsgToSubscribers(died);
    };
    // Within the delay: recorded, nothing triggered.
    die(players[0], 0);
    EXPECT_EQ(retreats, 0);
    // Takes the enemy past the delay in a single step. The tick alone triggers nothing, even with
    // one death on record; a further death that counts is needed.
    PostTick(15.0f);
    // A death that does not count (bit 0 without bit 1).
    die(players[1], 1);
    EXPECT_EQ(retreats, 0);
    // 3 sets bit 1 as well as bit 0, so unlike the 1 above this death counts.
    die(players[1], 3);
    EXPECT_EQ(retreats, 1);
    EXPECT_EQ(m_log.Count("Showing retreat general message after half players killed by ambushers"), 1);
    ASSERT_EQ(m_retreats.size(), 1u);
    // The enemy itself also gets a retreat request, with reason 3, which the receiver tests below
    // show an ambusher obeying.
    EXPECT_EQ(m_retreats[0].reason, 3);
    EXPECT_TRUE(m_retreats[0].retreat);
}

TEST_F(EnemyCommonTest, TheFirstDeathAfterTheDelayTriggersWithTwoPlayers)
{
    KyEntity* players[2] = {new KyEntity(), new KyEntity()};
    for (KyEntity* player : players)
    {
        m_entities.push_back(player->GetHandle());
        KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
    }
    NewCommon(0.0f, true);
    PostTick(16.0f);
    KyEntityMessage died(KyHash::Compute("PlayerHasDied"));
    died.SetArgument(players[0]->GetHandle());
    // No flags are attached to this message, and the death still counts.
    Mgr()->SendMsgToSubscribers(died);
    EXPECT_EQ(m_log.Count("Showing retreat general message after half players killed by ambushers"), 1);
    // The last ambusher going before the level ends shows the message again.
    m_enemy->Destroy();
    EXPECT_EQ(m_log.Count("Showing retreat general message after removing ambusher"), 1);
}

TEST_F(EnemyCommonTest, LandingPredictionTakesAtMost179Steps)
{
    int casts = 0;
    // The context pointer carries the counter, since the callback captures nothing. Returning
    // false each time makes the prediction run through all its steps.
    auto neverHits = [](void* context, const Math::KyVector2&, const Math::KyVector2&, Math::KyVector2&) {
        ++*static_cast<int*>(context);
        return false;
    };
    const Math::KyVector2 start(0.0f, 0.0f);
    // Up is negative y, so the jump rises for 30 / 28, about 1.07 time units, before the descent
    // that gets cast.
    const Math::KyVector2 velocity(2.0f, -30.0f);
    const Math::KyVector2 gravity(0.0f, 28.0f);
    Math::KyVector2 landing;
    // -1 reports that no ground was found. The landing point is still filled in, with the position
    // at step 179, as the comparison below shows.
    EXPECT_EQ(KyEnemyCommonComponent::PredictLanding(start, velocity, gravity, neverHits, &casts, landing), -1);
    EXPECT_LE(casts, 179);
    EXPECT_GT(casts, 100);  // only the descending steps are cast
    const Math::KyVector2 last = KyEnemyCommonComponent::JumpPosition(start, velocity, gravity, 179.0f);
    // Exact float equality holds only if the prediction evaluates the same formula as
    // JumpPosition; adding up small steps would drift away from it.
    EXPECT_EQ(landing.x, last.x);
    EXPECT_EQ(landing.y, last.y);

    // Through the message, onto a floor 5 units below.
    NewCommon(0.0f);
    KyCollisionInterface* actor = NewActor(Math::KyVector2(0.0f, 0.0f), false);
    auto* floor = new KyPhysicsTest::RecordingVolume("floor", nullptr);
    // The box is centred at 5.5 and reaches 0.5 up from there, so its top lies at y = 5, the
    // expected landing height.
    ASSERT_FALSE(actor->AddVolume(floor, 7, Box(20.0f, 0.5f, {0.0f, 5.5f})).IsEmpty());
    KyLaunchDataTypes::LaunchDataCalculationResults launch;
    launch.totalTime = 1.0f;
    launch.velocityX = 3.0f;
    launch.velocityY = -5.0f;
    KyEntityMessage jump(KyHash::Compute("SendInitJumpData"));
    jump.SetArgument<const KyLaunchDataTypes::LaunchDataCalculationResults*>(&launch);
    EXPECT_EQ(m_enemy->HandleMessage(jump), kMsgResultHandled);
    EXPECT_NEAR(m_common->GetLandingPoint().y, 5.0f, 0.02f);
    // The time comes from the predicted landing and not from the planned total of 1.
    EXPECT_GT(m_common->GetRealJumpTime(), 0.5f);
    EXPECT_LT(m_common->GetRealJumpTime(), 1.0f);
    KyEntityMessage at(KyHash::Compute("GetPositionForCurrentJumpAtTimeValue"));
    at.SetArgument(0.0f);
    EXPECT_EQ(m_enemy->HandleMessage(at), kMsgResultHandled);
    EXPECT_EQ(at.GetResult<Math::KyVector2>().x, 0.0f);
    Tell("SendEndJump");
    // After the end of the jump the position query finds no match. The component is asked
    // directly, so no other component on the entity can affect the answer.
    EXPECT_EQ(m_common->HandleMessage(at), kMsgResultNoMatch);
}

TEST_F(EnemyCommonTest, DeathReportsTellTheStatisticsOfFlyers)
{
    KyAiEnemyCategory grunt;
    grunt.name = "grunt";
    grunt.isflyer = true;
    grunt.lifeform = "robotic";
    // The category must be in place before the director is made. Its name equals the definition
    // name that NewCommon puts into the spawn record, which is how the enemy is found to be a
    // robotic flyer.
    m_settings.categories = {grunt};
    NewDirector();
    NewCommon(0.0f);
    std::vector<std::string> heard;
    for (const char* name : {"InformEnemyDeath", "PlayerStatsRobotDeathHappened", "PlayerStatsFlyerDeathHappened"})
        Listen(name, [&heard, name](KyEntityMessage&) {
            heard.push_back(name);
            return int32_t(kMsgResultHandled);
        });
    KyEntityMessage death(KyHash::Compute("InformDeath"));
    // The empty handle names no entity, and all three reports are still expected, in this order.
    death.SetArgument(KyEntityHandle());
    m_enemy->HandleMessage(death);
    EXPECT_EQ(heard, (std::vector<std::string>{"InformEnemyDeath", "PlayerStatsRobotDeathHappened",
                                               "PlayerStatsFlyerDeathHappened"}));
    // The director registered nothing, so the removal warns but still answers.
    m_enemy->Destroy();
    EXPECT_EQ(m_log.Count("Enemy not found in active enemies list"), 1);
}

// --- Retreat receiver ---------------------------------------------------------------

namespace
{
// Adds the retreat receiver to the enemy of the base fixture. AddReceiver works on m_enemy, so
// NewCommon has to come first.
class RetreatTest : public EnemyCommonTest
{
protected:
    KyRetreatMessageReceiverComponent* AddReceiver(const char* xml = "<retreatreceiver/>")
    {
        m_receiver = new KyRetreatMessageReceiverComponent();
        tinyxml2::XMLDocument doc;
        doc.Parse(xml);
        // The settings are read before the component joins the entity and before PostInitialize.
        // The document dies with this function, so the receiver cannot go on using it.
        EXPECT_TRUE(m_receiver->ReadXml(doc.RootElement()));
        m_enemy->AddComponent(m_receiver);
        m_receiver->PostInitialize();
        return m_receiver;
    }
    void Request(int32_t reason, bool retreat)
    {
        KyEntityMessage request(KyHash::Compute("RequestRetreat"));
        request.SetArgument(KyRetreatRequestData{reason, 2, retreat});
        m_enemy->HandleMessage(request);
    }
    KyRetreatMessageReceiverComponent* m_receiver = nullptr;
};
}  // namespace

TEST_F(RetreatTest, AnAmbusherObeysOnlyTheAmbusherRuleAndUnconditionalRequests)
{
    struct Case
    {
        bool ambusher;
        int32_t reason;
        bool retreats;
    };
    // An ambusher obeys reasons 0 and 3 but refuses 4 and 5, while an ordinary enemy follows 4 and
    // 6. A refused request leaves the state alone and sends no command.
    for (const Case c : {Case{true, 4, false}, Case{true, 3, true}, Case{true, 0, true}, Case{true, 5, false},
                         Case{false, 4, true}, Case{false, 6, true}})
    {
        NewCommon(0.0f, c.ambusher);
        AddReceiver();
        Request(c.reason, true);
        EXPECT_EQ(m_receiver->IsInRetreat(), c.retreats) << c.ambusher << " " << c.reason;
        EXPECT_EQ(Count("CommandRetreat"), c.retreats ? 1 : 0);
        // The ids outlast NewCommon, so without this the next case would also count the command of
        // this one.
        m_ownIds.clear();
    }
}

TEST_F(RetreatTest, CommandRetreatGoesOncePerTransition)
{
    NewCommon(0.0f);
    AddReceiver();
    Request(4, true);
    Request(4, true);
    EXPECT_EQ(Count("CommandRetreat"), 1);
    // Ending the retreat sends no CommandRetreat of its own but makes the next request count as a
    // new transition, hence 2 at the end and not 3.
    Request(4, false);
    EXPECT_FALSE(m_receiver->IsInRetreat());
    Request(4, true);
    EXPECT_EQ(Count("CommandRetreat"), 2);
}

TEST_F(RetreatTest, ARetreatingEnemyBeyondTheViewAndBufferAsksOnceToDespawn)
{
    // The view spans x -10 .. 10; the buffer is 2.
    NewCommon(12.0f);
    AddReceiver();
    Request(0, true);
    PostTick();
    // 12 is exactly the edge at 10 plus the buffer of 2 and does not count as beyond; 12.01 does.
    EXPECT_EQ(Count("RequestDespawnDueToDistance"), 0);
    m_enemy->SetPosition(12.01f, 0.0f);
    PostTick();
    EXPECT_EQ(Count("RequestDespawnDueToDistance"), 1);
    // The common component carries it out at its next "PostTick".
    const KyEntityHandle handle = m_enemy->GetHandle();
    PostTick();
    EXPECT_FALSE(handle.IsValid());
    // The request is not repeated in the tick that carries out the despawn.
    EXPECT_EQ(Count("RequestDespawnDueToDistance"), 1);
    EXPECT_TRUE(m_common->WasDespawnedFromDistance());
}

TEST_F(RetreatTest, NoDespawnWithoutHandleDespawnOrAuthority)
{
    NewCommon(40.0f);
    AddReceiver("<retreatreceiver><handledespawn>false</handledespawn></retreatreceiver>");
    EXPECT_FALSE(m_receiver->GetHandleDespawn());
    Request(0, true);
    PostTick();
    EXPECT_EQ(Count("RequestDespawnDueToDistance"), 0);

    NewCommon(40.0f);
    // The buffer of 50 moves the limit to 10 + 50 = 60, so an enemy at 40 stays.
    AddReceiver("<retreatreceiver><despawnoffscreendistbuffer>50</despawnoffscreendistbuffer></retreatreceiver>");
    Request(0, true);
    PostTick();
    EXPECT_EQ(Count("RequestDespawnDueToDistance"), 0);
    // 70 is past the limit of 60, which leaves the remote authority as the one thing that holds
    // the request back.
    m_enemy->SetPosition(70.0f, 0.0f);
    m_enemy->SetAuthorityState(kEntityAuthorityRemote);
    PostTick();
    EXPECT_EQ(Count("RequestDespawnDueToDistance"), 0);
}

// --- Despawn when off screen -----------------------------------------------------------

namespace
{
// Adds the off-screen component to the enemy of the base fixture; here too NewCommon comes before
// AddOffScreen.
class OffScreenTest : public EnemyCommonTest
{
protected:
    KyDespawnWhenOffScreenComponent* AddOffScreen(const std::string& children)
    {
        m_offScreen = new KyDespawnWhenOffScreenComponent();
        tinyxml2::XMLDocument doc;
        doc.Parse(("<despawnwhenoffscreen>" + children + "</despawnwhenoffscreen>").c_str());
        EXPECT_TRUE(m_offScreen->ReadXml(doc.RootElement()));
        m_enemy->AddComponent(m_offScreen);
        m_offScreen->PostInitialize();
        return m_offScreen;
    }
    KyDespawnWhenOffScreenComponent* m_offScreen = nullptr;
};
}  // namespace

TEST_F(OffScreenTest, ZeroTimeDespawnsInTheSameTick)
{
    NewCommon(11.0f);
    const KyEntityHandle handle = m_enemy->GetHandle();
    // Without a despawn reason the component removes the entity by itself, so a single PostTick is
    // enough.
    AddOffScreen("<initiallyenabled>true</initiallyenabled><timeoffscreen>0</timeoffscreen>");
    PostTick();
    EXPECT_FALSE(handle.IsValid());

    // With a reason the common component carries it out and reports it.
    NewCommon(-11.0f);
    std::vector<bool> fromDistance;
    Listen("EnemyRemoved", [&](KyEntityMessage& m) {
        fromDistance.push_back(m.GetResult<bool>());
        return int32_t(kMsgResultHandled);
    });
    // The flag is given as 1 here and as true above; both switch the check on.
    AddOffScreen("<initiallyenabled>1</initiallyenabled><timeoffscreen>0</timeoffscreen>"
                 "<despawnreason>distance</despawnreason>");
    // With a reason the component only sends the request in the first tick, and the common
    // component carries it out by the second.
    PostTick();
    PostTick();
    EXPECT_EQ(Count("RequestDespawnDueToDistance"), 1);
    EXPECT_EQ(fromDistance, std::vector<bool>{true});
}

TEST_F(OffScreenTest, AVetoFromTheEntityRestartsTheTimer)
{
    NewCommon(11.0f);
    bool veto = false;
    // Replaces the recorder's callback so that it can veto by writing false into the result. It
    // must still store the ids, since Count reads them.
    m_own->m_onMessage = [&](KyEntityMessage& m) {
        m_ownIds.push_back(m.GetId());
        if (m.GetId() == KyHash::Compute("EnsureEntityIsOffScreen") && veto)
            m.SetResult(false);
        return int32_t(kMsgResultNotHandled);
    };
    AddOffScreen("<initiallyenabled>true</initiallyenabled><timeoffscreen>1</timeoffscreen>"
                 "<despawnreason>custom</despawnreason>");
    PostTick(0.6f);
    EXPECT_NEAR(m_offScreen->GetTimer(), 0.4f, 1e-5f);
    veto = true;
    PostTick(0.6f);
    // Without the veto, 0.4 - 0.6 would have run the timer out. The veto puts it back to the full
    // 1 instead of just pausing it.
    EXPECT_EQ(m_offScreen->GetTimer(), 1.0f);
    veto = false;
    PostTick(0.6f);
    // The restarted timer is at 1 - 0.6 = 0.4 again, so 1.8 seconds off screen in total have not
    // led to a request.
    EXPECT_EQ(Count("RequestDespawnDueToCustom"), 0);
    m_enemy->SetPosition(0.0f, 0.0f);
    PostTick(0.6f);
    // Being on screen resets the timer just as the veto did.
    EXPECT_EQ(m_offScreen->GetTimer(), 1.0f);
    EXPECT_EQ(Count("EnsureEntityIsOffScreen"), 3);  // on screen: not asked
}

TEST_F(OffScreenTest, ArmedByTheEndOfTheInitialFallOrByMessage)
{
    NewCommon(11.0f);
    const KyEntityHandle handle = m_enemy->GetHandle();
    bool landed = false;
    Listen("HasInitialFallEnded", [&](KyEntityMessage& m) {
        // The answer goes through a pointer in the argument, and landed is captured by reference
        // so the test can change the reply between ticks.
        if (bool* answer = m.GetArgument<bool*>())
            *answer = landed;
        return int32_t(kMsgResultHandled);
    });
    AddOffScreen("<enableafterplayerlands>true</enableafterplayerlands><timeoffscreen>0.5</timeoffscreen>");
    PostTick(1.0f);
    // One second is twice the allowed 0.5, but the check is not armed until the fall has ended.
    EXPECT_TRUE(handle.IsValid());
    landed = true;
    // This tick of 0.1 is shorter than 0.5 on its own, so the time spent off screen before the
    // landing must count as well.
    PostTick(0.1f);
    EXPECT_FALSE(handle.IsValid());

    // Long off screen, then enabled by message: despawned at once.
    NewCommon(11.0f);
    const KyEntityHandle second = m_enemy->GetHandle();
    AddOffScreen("<timeoffscreen>0.5</timeoffscreen>");
    PostTick(1.0f);
    EXPECT_TRUE(second.IsValid());
    KyEntityMessage enable(KyHash::Compute("EnableOffScreenCheck"));
    enable.SetArgument(true);
    // The despawn happens inside this call, with no further PostTick, because the timer had
    // already run out while the check was off.
    EXPECT_EQ(m_offScreen->HandleMessage(enable), kMsgResultHandled);
    EXPECT_FALSE(second.IsValid());
}
