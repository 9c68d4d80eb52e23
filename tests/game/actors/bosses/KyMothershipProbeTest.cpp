// The mothership's probes and their launchers: the scan that fills while the
// probe's brain sees its player in the window and drains otherwise, the one
// full-scan report that turns the probe for home, the launcher told once when
// a returning probe is removed, and the arrivals near the drop point that
// each leave one clone in front of the launcher; and the shipped drawings
// (anim/mothership_probes): the probe's poses and children, and the
// launcher's attack cycle that drops one clone and launches the probes it is
// allowed on frame 15 of "clonedrop".
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/bosses/KyBosses_local.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/bosses/KyBossMothershipProbeLauncherStateMachineComponent.h"
#include "game/actors/bosses/KyMothershipProbeAiComponent.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "game/actors/KyEquipmentDisplayData.h"
#include "game/actors/bosses/KyMothershipProbeStateMachineComponent.h"
#include "game/flow/KyGameComponentUtils.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/game/actors/bosses/KyMechBossTestSupport.h"

using ProbeAi = KyMothershipProbeAiComponent;
using ProbeBody = KyMothershipProbeStateMachineComponent;
using Launcher = KyBossMothershipProbeLauncherStateMachineComponent;

namespace
{
// Counts the messages of one name an entity sees, and says it lives.
struct MessageCounter
{
    // The component's callback captures this object's address, so a counter must stay where it is
    // for as long as its entity can receive messages. The fixture therefore keeps its counters
    // behind unique_ptr, where a growing vector does not move them.
    explicit MessageCounter(KyEntity* entity, const char* name) : id(KyHash::Compute(name))
    {
        auto* component = new KyEntityTest::RecordingComponent("counter", 100);
        component->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() == id)
                ++count;
            // Test entities built without a health component would not answer whether they are
            // alive, so the counter does it for them. Everything else is returned as not handled,
            // even the counted message, so counting does not change how other components react.
            return int32_t(message.GetId() == KyHash::Compute("HealthIsAlive") ? kMsgResultHandled
                                                                                : kMsgResultNotHandled);
        };
        entity->AddComponent(component);
    }
    uint32_t id;
    int32_t count = 0;
};

// Builds players, probes and launchers, each with a counter attached. The counters belong to the
// fixture and not to the entities, so a count can still be read after its entity was removed.
class MothershipProbeTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        // The player registry is global. It is cleared before and after each test so that a probe
        // cannot pick a player left over from another one.
        KyGameEntityUtils::ClearPlayerCharacters();
    }
    void TearDown() override
    {
        KyGameEntityUtils::ClearPlayerCharacters();
        ComponentCollisionFixture::TearDown();
    }
    KyEntity* MakePlayer(const Math::KyVector2& at)
    {
        KyEntity* player = Build("", at);
        // The player needs this counter for its answer to "HealthIsAlive"; the count itself is not
        // read by the tests.
        m_counters.emplace_back(new MessageCounter(player, "QueryCharacterUnderground"));
        KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
        return player;
    }
    // A probe as its template builds it, with the scan rates in percent a
    // second: the brain before the body, so that the body scans by the
    // brain's word of the same post-tick.
    ProbeAi* MakeProbe(const Math::KyVector2& at, float rate, float decay)
    {
        // The rates are percentages per second: 100 fills an empty scan in one second, and 50 as
        // decay empties a full one in two.
        KyEntity* probe = Build("<tunablevars><scan><percentagepersecond>" + std::to_string(rate) +
                                    "</percentagepersecond><decaypercentagepersecond>" + std::to_string(decay) +
                                    "</decaypercentagepersecond></scan></tunablevars>"
                                    "<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation>"
                                    "</body><shapes><shape><primary>true</primary><category>enemycollide</category>"
                                    "<type>circle</type><radius>0.3</radius></shape></shapes></collision>"
                                    "<mothershipprobeai serial='2'/><mothershipprobestatemachine/>",
                                at);
        // The counter for the newest probe is at the back of the list, which is where the tests
        // look for it.
        m_fullScans.emplace_back(new MessageCounter(probe, "NotifyFullScanReached"));
        ProbeAi* ai = probe->GetComponent<ProbeAi>();
        // One tick lets the body enter its first state before the tests start sending post-ticks.
        ai->GetProbeMachine()->Tick(1.0f / 60.0f);
        return ai;
    }
    Launcher* MakeLauncher(const Math::KyVector2& at, int32_t depth)
    {
        KyEntity* launcher = Build("<collision serial='1'><body><dynamic>true</dynamic></body><shapes><shape>"
                                   "<primary>true</primary><category>enemycollide</category><type>circle</type>"
                                   "<radius>0.5</radius></shape></shapes></collision>"
                                   "<bossmothershipprobelauncherstatemachine serial='2'/>",
                                   at);
        // The depth is set explicitly because a dropped clone gets its own depth from the
        // launcher's.
        launcher->SetDepth(depth);
        m_departures.emplace_back(new MessageCounter(launcher, "NotifyNoLongerArriving"));
        return launcher->GetComponent<Launcher>();
    }
    static void PostTick(KyEntity* entity, float dt)
    {
        KyEntityMessage message(KyHash::Compute("PostTick"));
        message.SetArgument(dt);
        message.SetResult(false);
        entity->HandleMessage(message);
    }
    // The visit a scanned-out probe announces.
    static void ExpectVisitor(Launcher* launcher, const KyEntityHandle& probe, const KyEntityHandle& player)
    {
        // The probe goes in as the argument and the scanned player through the result slot. An
        // empty player handle announces a probe the launcher should know although it has scanned
        // nobody yet.
        KyEntityMessage visit(KyHash::Compute("NotifyToExpectVisitor"));
        visit.SetArgument(probe);
        visit.SetResult(player);
        launcher->GetEntity()->HandleMessage(visit);
    }

    std::vector<std::unique_ptr<MessageCounter>> m_counters;
    std::vector<std::unique_ptr<MessageCounter>> m_fullScans;
    std::vector<std::unique_ptr<MessageCounter>> m_departures;
};

TEST(MothershipProbeRules, TheScanWindowNeedsThePlayerBesideAndFacedOrBreaksWithDistance)
{
    const ProbeAi::ScanWindow window;  // 1 across, 0.5 up, 0 down, breaks at 2
    struct Case
    {
        Math::KyVector2 target;
        bool facingRight;
        // Whether a scan is already running. A running scan uses only the break distance, while a
        // new one has to fit the window.
        bool already;
        bool scans;
    };
    const Math::KyVector2 probe(0.0f, 0.0f);
    // At 0.9 across, the probe must face the player; at 0.2 across, facing no longer matters. 1.1
    // is too far to the side, 0.6 too high, and -0.1 is below the window. A running scan survives
    // at 1.9 even when facing away, and breaks at exactly 2.
    for (const Case& c : {Case{{0.9f, 0.3f}, true, false, true}, Case{{0.9f, 0.3f}, false, false, false},
                          Case{{0.2f, 0.3f}, false, false, true}, Case{{1.1f, 0.3f}, true, false, false},
                          Case{{0.5f, 0.6f}, true, false, false}, Case{{0.5f, -0.1f}, true, false, false},
                          Case{{1.9f, 0.0f}, false, true, true}, Case{{2.0f, 0.0f}, true, true, false}})
        EXPECT_EQ(ProbeAi::InScanWindow(window, probe, c.facingRight, c.target, c.already), c.scans)
            << c.target.x << " " << c.target.y << " " << c.facingRight << " " << c.already;
}

TEST_F(MothershipProbeTest, AFullScanAfterOneSecondIsReportedOnceAndTurnsTheProbeHome)
{
    // The player is 0.1 to the right of the probe and 0.2 above it, inside the scan window from
    // the first post-tick on.
    KyEntity* player = MakePlayer({0.1f, -4.8f});
    ProbeAi* ai = MakeProbe({0.0f, -5.0f}, 100.0f, 100.0f);
    Launcher* launcher = MakeLauncher({3.0f, -9.0f}, 10);
    ProbeBody* body = ai->GetProbeMachine();
    ASSERT_EQ(ai->GetTarget(), player->GetHandle());
    // The launcher knows its probe from before (it spawned it).
    ExpectVisitor(launcher, ai->GetEntityHandle(), KyEntityHandle());
    // The launcher takes the announced probe into its list during its own post-tick, so this has
    // to come before the scan completes.
    PostTick(launcher->GetEntity(), 0.125f);
    // An eighth of a second is exact in binary, so seven steps at 100 percent a second add up to
    // 0.875 without rounding and the eighth lands exactly on 1.
    for (int i = 0; i < 7; ++i)
        PostTick(ai->GetEntity(), 0.125f);
    EXPECT_FLOAT_EQ(body->GetScanProgress(), 0.875f);
    EXPECT_EQ(m_fullScans.back()->count, 0);
    // The eighth eighth of a second completes it; later ones change nothing.
    PostTick(ai->GetEntity(), 0.125f);
    EXPECT_FLOAT_EQ(body->GetScanProgress(), 1.0f);
    EXPECT_EQ(m_fullScans.back()->count, 1);
    for (int i = 0; i < 4; ++i)
        PostTick(ai->GetEntity(), 0.125f);
    EXPECT_EQ(m_fullScans.back()->count, 1);
    EXPECT_TRUE(ai->IsReturningToLauncher());
    // The brain swaps its target from the player to the launcher and keeps the scanned player
    // separately, since the launcher needs to know whom the clone is for.
    EXPECT_EQ(ai->GetTarget(), launcher->GetEntityHandle());
    EXPECT_EQ(ai->GetScannedPlayer(), player->GetHandle());
    // The launcher now waits for it with the scanned player.
    ASSERT_EQ(launcher->GetHomeProbes().size(), 1u);
    // There is still a single entry: the report fills in the player of the visit that was
    // announced with an empty handle, and does not add a second one.
    EXPECT_EQ(launcher->GetHomeProbes()[0].scannedPlayer, player->GetHandle());
}

TEST_F(MothershipProbeTest, AnInterruptedScanFallsBackAtTheDecayRate)
{
    MakePlayer({0.1f, -4.8f});
    ProbeAi* ai = MakeProbe({0.0f, -5.0f}, 100.0f, 50.0f);
    ProbeBody* body = ai->GetProbeMachine();
    for (int i = 0; i < 3; ++i)
        PostTick(ai->GetEntity(), 0.2f);
    // Three steps of 0.2 s at 100 percent a second give 0.6.
    EXPECT_NEAR(body->GetScanProgress(), 0.6f, 1e-5f);
    // The probe is taken beyond the break radius: the scan stops.
    ai->GetEntity()->Teleport(Math::KyVector2(5.0f, -5.0f), true);
    for (int i = 0; i < 5; ++i)
        PostTick(ai->GetEntity(), 0.2f);
    // Five steps of 0.2 s at 50 percent a second take off 0.5, which leaves 0.1. Lost progress
    // drains gradually instead of dropping to 0 at the break.
    EXPECT_NEAR(body->GetScanProgress(), 0.1f, 1e-5f);
    EXPECT_FALSE(body->IsFullScanReached());
    EXPECT_EQ(m_fullScans.back()->count, 0);
}

// A hat put on a probe (the stat "headframe") shows on its own hat clip.
TEST_F(MothershipProbeTest, AHatShowsOnTheProbesOwnHatClip)
{
    ProbeAi* ai = MakeProbe({0.0f, -5.0f}, 100.0f, 100.0f);
    KyEntity* probe = ai->GetEntity();
    // Each pair is the name of the attachment clip and the frame it should show.
    std::vector<std::pair<std::string, int>> shown;
    auto* recorder = new KyEntityTest::RecordingComponent("display", 100);
    recorder->m_onMessage = [&shown](KyEntityMessage& message) {
        if (message.GetId() == KyHash::Compute("SetEquipmentDisplayInfo"))
            if (const auto* display = message.GetArgument<const KyEquipmentDisplayData*>())
                shown.emplace_back(display->attachmentName.CStr(), display->frame);
        // The recorder only listens; returning not handled leaves the message open to the probe's
        // other components.
        return int32_t(kMsgResultNotHandled);
    };
    probe->AddComponent(recorder);
    KyStatModifier hat;
    // The stat is identified by the hash of its name, and the integer in the modifier's value is
    // the frame number that arrives at the display.
    hat.stat = KyHash::Compute("headframe");
    hat.value.i = 3;
    KyEntityMessage apply(KyHash::Compute("ApplyStatModifier"));
    apply.SetArgument<const KyStatModifier*>(&hat);
    probe->HandleMessage(apply);
    // One modifier must give one display message, and the next line reads that entry.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (std::pair<std::string, int>("probeclip", 3)));
}

TEST_F(MothershipProbeTest, ARemovedReturningProbeTellsItsLauncherOnce)
{
    MakePlayer({0.1f, -4.8f});
    ProbeAi* ai = MakeProbe({0.0f, -5.0f}, 100.0f, 100.0f);
    Launcher* launcher = MakeLauncher({3.0f, -9.0f}, 10);
    ExpectVisitor(launcher, ai->GetEntityHandle(), KyEntityHandle());
    PostTick(launcher->GetEntity(), 0.1f);
    // The full scan is reported directly instead of being played out in time. The second report
    // reaches a probe that is already on its way home and must not start another return.
    KyEntityMessage full(KyHash::Compute("NotifyFullScanReached"));
    ai->GetEntity()->HandleMessage(full);
    ai->GetEntity()->HandleMessage(full);
    ASSERT_TRUE(ai->IsReturningToLauncher());
    // The handle is kept because the probe must not be used after its removal, while the handle
    // can still be compared.
    const KyEntityHandle probe = ai->GetEntityHandle();
    ai->RemoveEntity();
    ai->RemoveEntity();
    // Two removals, one notice: the launcher must not count the same probe as gone twice.
    EXPECT_EQ(m_departures.back()->count, 1);
    PostTick(launcher->GetEntity(), 0.1f);
    // Looks for the removed probe itself instead of expecting a certain size, so an empty list
    // passes too.
    for (const Launcher::ProbeVisit& visit : launcher->GetHomeProbes())
        EXPECT_NE(visit.probe, probe);
}

TEST_F(MothershipProbeTest, AnArrivalNearTheDropPointLeavesOneCloneInFrontOfTheLauncher)
{
    struct Case
    {
        // Distance of the probe from the drop point, straight up.
        float distance;
        bool taken;
    };
    // The limit of 0.75 is inclusive: a probe at 0.75 is taken and one at 0.76 still has to come
    // closer.
    for (const Case& c : {Case{0.74f, true}, Case{0.75f, true}, Case{0.76f, false}})
    {
        KyEntity* player = MakePlayer({0.0f, 0.0f});
        Launcher* launcher = MakeLauncher({0.0f, -10.0f}, 10);
        // The director's side of "RequestSpawnEnemy": a clone where asked.
        std::vector<KyEntityHandle> clones;
        KyEntity* director = Build("");
        auto* answer = new KyEntityTest::RecordingComponent("director", 0);
        answer->m_onMessage = [&](KyEntityMessage& message) {
            // Anything but the spawn request is passed over, so the director does not swallow
            // other messages that reach it.
            if (message.GetId() != KyHash::Compute("RequestSpawnEnemy"))
                return int32_t(kMsgResultNotHandled);
            EXPECT_STREQ(KyRequestSpawnEnemyMessageDefs::GetCategoryName(message), Launcher::kCloneTemplate);
            KyEntity* clone = Build("", KyRequestSpawnEnemyMessageDefs::GetPosition(message));
            clones.push_back(clone->GetHandle());
            // The answer travels back in the same message. The launcher needs this handle to put
            // the new clone at the right depth.
            KyRequestSpawnEnemyMessageDefs::SetSpawnedEnemy(clone->GetHandle(), message);
            return int32_t(kMsgResultHandled);
        };
        director->AddComponent(answer);
        // The spawn request goes out to subscribers and not to a known entity, so without this
        // line no one would build the clone.
        KyEntityMgr::GetInstance()->SubscribeToMsg(director->GetHandle(), KyHash::Compute("RequestSpawnEnemy"));
        // The drop point is half a unit below the launcher.
        KyEntity* probe = Build("", {0.0f, -9.5f + c.distance});
        MessageCounter despawn(probe, "RequestDespawnDueToCustom");
        ExpectVisitor(launcher, probe->GetHandle(), player->GetHandle());
        // Two post-ticks show that an accepted arrival yields one clone and one despawn request,
        // not one for each tick.
        PostTick(launcher->GetEntity(), 0.1f);
        PostTick(launcher->GetEntity(), 0.1f);
        ASSERT_EQ(clones.size(), c.taken ? 1u : 0u) << c.distance;
        EXPECT_EQ(despawn.count, c.taken ? 1 : 0);
        // A probe that was not taken stays listed, so the launcher goes on waiting for it.
        EXPECT_EQ(launcher->GetHomeProbes().size(), c.taken ? 0u : 1u);
        if (c.taken)
        {
            // The launcher's depth is 10 and the clone gets 10 + 5 = 15, which puts it in front.
            EXPECT_EQ(clones[0].Get()->GetDepth(), 15);
            EXPECT_FLOAT_EQ(clones[0].Get()->GetPosition().y, -9.5f);
        }
        // The director's callback refers to this round's list of clones, which ends with the loop
        // body. Unsubscribing also leaves the next round with a single director, so a request is
        // not answered twice.
        KyEntityMgr::GetInstance()->UnSubscribeToMsg(director->GetHandle(), KyHash::Compute("RequestSpawnEnemy"));
        KyGameEntityUtils::ClearPlayerCharacters();
    }
}

// The shipped clips of the probes and their launchers.
class MothershipProbeDrawingTest : public KyMechBossTest::MechBossFixture
{
protected:
    void SetUp() override
    {
        MechBossFixture::SetUp();
        KyFlashMovieClipMgr::GetInstance()->LoadAnimFile("anim/mothership_probes", "mothership_probes");
    }
    // One frame for a launcher: the post-tick goes to the whole entity first, then the state
    // machine ticks with the same time step.
    static void Step(KyEntity* launcher, float dt = 1.0f / 30.0f)
    {
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(dt);
        tick.SetResult(false);
        launcher->HandleMessage(tick);
        launcher->GetComponent<Launcher>()->Tick(dt);
    }
};

TEST_F(MothershipProbeDrawingTest, TheProbeHasTheFlyingPosesTheLensAndTheWarningLight)
{
    KyEntity* probe = MakeBoss("<graphic serial='4'><asset>mothershipprobe</asset></graphic>"
                               "<mothershipprobeai serial='5'/><mothershipprobestatemachine serial='6'/>",
                               {0.0f, -5.0f});
    const KyGraphicComponent* graphic = probe->GetComponent<KyGraphicComponent>();
    // An ASSERT, because the checks below go through the clip pointer.
    ASSERT_NE(graphic->GetClip(), nullptr) << "anim/mothership_probes holds \"mothershipprobe\"";
    for (const char* label : {"idle", "turn", "landing1", "die"})
        EXPECT_TRUE(graphic->HasLabel(label)) << label;
    EXPECT_TRUE(graphic->GetClip()->GetChildByName("body").GotoLabel("boost", false)) << "the jet flame";
    EXPECT_EQ(graphic->GetClip()->FindDescendantByName("eyes").GetTotalFrames(), 2u);
    ProbeBody* body = probe->GetComponent<ProbeBody>();
    KyMovieClipRef warning = body->GetWarningClip();
    // A missing clip or one with a single frame could not blink, so the visibility checks below
    // would prove little.
    ASSERT_GT(warning.GetTotalFrames(), 1u);
    body->Tick(1.0f / 60.0f);
    EXPECT_FALSE(warning.IsVisible()) << "hidden until the fuse burns";
    // No tick follows before the checks: lighting the fuse shows the warning clip and starts it at
    // once.
    body->SetFuseLit(true);
    EXPECT_TRUE(warning.IsVisible());
    EXPECT_TRUE(warning.IsPlaying());
}

TEST_F(MothershipProbeDrawingTest, AnAttackDropsOneCloneAndTheAllowedProbesOnItsReleaseFrameAndHidesAgain)
{
    int32_t clones = 0, finished = 0;
    std::vector<KyEntityHandle> probes;
    // The director: a clone is counted, a probe is built where asked.
    Listen("RequestSpawnEnemy", [&](KyEntityMessage& m) {
        // Clones and probes come through the same request, and only the category name tells them
        // apart.
        if (std::string(KyRequestSpawnEnemyMessageDefs::GetCategoryName(m)) == Launcher::kProbeCategory)
        {
            KyEntity* probe = MakeBoss("", KyRequestSpawnEnemyMessageDefs::GetPosition(m));
            probes.push_back(probe->GetHandle());
            KyRequestSpawnEnemyMessageDefs::SetSpawnedEnemy(probe->GetHandle(), m);
        }
        else
            ++clones;
        return int32_t(kMsgResultHandled);
    });
    // The mothership: answers the appendages' search and hears the report.
    KyEntityTest::RecordingComponent* controller = nullptr;
    // The callback uses the pointer that Listen() returns, so the variable is declared first and
    // captured by reference. It is still null while Listen() runs and is set before the launcher
    // exists to ask for its controller.
    controller = Listen("SeekAppendageController", [&](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("SeekAppendageController"))
            m.SetResult(controller->GetEntityHandle());
        finished += m.GetId() == KyHash::Compute("AppendageFinishedAttacking") ? 1 : 0;
        return int32_t(kMsgResultHandled);
    });
    KyEntity* launcher = MakeBoss("<graphic serial='4'><asset>mothershipprobelauncher</asset><playback>holdonframe"
                                  "</playback><frame>1</frame></graphic>"
                                  "<bossmothershipprobelauncherstatemachine serial='5'><clonereleaseframe>15"
                                  "</clonereleaseframe></bossmothershipprobelauncherstatemachine>",
                                  {0.0f, -8.0f});
    Launcher* machine = launcher->GetComponent<Launcher>();
    // The first step enters the hidden state, so the attack below starts from the same state in
    // which it has to end.
    Step(launcher);
    EXPECT_STREQ(machine->GetTopStateName(), "hiddenaway");
    EXPECT_FALSE(launcher->IsVisible());
    KyEntityMessage allowed(KyHash::Compute("SetNumberOfProbesAllowedToSpawn"));
    // The allowance is given before the attack starts, so it is in place when the release frame
    // comes.
    allowed.SetArgument(int32_t(2));
    launcher->HandleMessage(allowed);
    KyEntityMessage start(KyHash::Compute("Appendage.InitializeForAttack"));
    start.SetArgument(KyAppendageReInitializeData{});
    launcher->HandleMessage(start);
    Step(launcher);
    Step(launcher);
    ASSERT_STREQ(machine->GetTopStateName(), "appear");
    EXPECT_TRUE(launcher->IsVisible());
    KyMovieClipRef guy = launcher->GetComponent<KyGraphicComponent>()->GetClip()->GetChildByName("guy");
    // Jumping to the last frame ends the pose at once, so the test does not have to step through
    // the whole animation to reach the next state.
    guy.GotoFrame(guy.GetTotalFrames(), false);
    Step(launcher);
    Step(launcher);
    ASSERT_STREQ(machine->GetTopStateName(), "clonedrop");
    // The child is fetched again after each state change, because the launcher's clip then shows
    // another pose with its own "guy"; the old reference would steer the wrong animation.
    guy = launcher->GetComponent<KyGraphicComponent>()->GetClip()->GetChildByName("guy");
    ASSERT_EQ(guy.GetTotalFrames(), 30u) << "the clone drop pose";
    // The frame stays on 15 for three ticks: one clone.
    for (uint16_t frame : {13, 14, 15, 15, 15, 16})
    {
        // The frame is set by hand before each step. A launcher that released whenever it saw
        // frame 15 would drop three clones here, so the release has to be remembered for the whole
        // attack.
        guy.GotoAndPlay(frame);
        Step(launcher);
    }
    EXPECT_EQ(clones, 1);
    // The two allowed probes leave under the doors and are the launcher's own.
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(machine->GetProbesLaunched(), 2u);
    // The probes start at the launcher's y of -8 plus the drop point offset, the same height at
    // which returning probes are received.
    EXPECT_FLOAT_EQ(probes[0].Get()->GetPosition().y, -8.0f + Launcher::kDropPointOffsetY);
    for (const KyEntityHandle& probe : probes)
    {
        KyEntityMessage home(KyHash::Compute("GetProbeLauncherThatSpawnedMe"));
        home.SetArgument(probe);
        // The result starts as an empty handle, so a question that no launcher answers cannot pass
        // by accident.
        home.SetResult(KyEntityHandle());
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(home);
        EXPECT_EQ(home.GetResult<KyEntityHandle>(), launcher->GetHandle());
    }
    guy.GotoFrame(guy.GetTotalFrames(), false);
    Step(launcher);
    Step(launcher);
    ASSERT_STREQ(machine->GetTopStateName(), "closehatch");
    guy = launcher->GetComponent<KyGraphicComponent>()->GetClip()->GetChildByName("guy");
    guy.GotoFrame(guy.GetTotalFrames(), false);
    Step(launcher);
    Step(launcher);
    EXPECT_STREQ(machine->GetTopStateName(), "hiddenaway");
    // The mothership hears of the end once for the whole cycle, and the clone count checked next
    // shows that closing the hatch releases nothing more.
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(clones, 1);
}
}  // namespace
