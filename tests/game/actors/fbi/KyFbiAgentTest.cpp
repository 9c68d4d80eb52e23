// The FBI agents: the shared enemy state-machine helpers, the agents' state
// machine with its ground, shoot and melee states (on the shipped "agent"
// drawing), their AI's decisions, the van and its registry of active vans,
// and the component updates that keep the other peers in step (through a
// fake channel).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <limits>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "engine/core/KyRandNumManager.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumGenerator.h"
#include "engine/entity/messages/KyDuvevRideMessage.h"
#include "game/actors/fbi/KyFbi_local.h"
#include "engine/entity/KyBaseEmptyState.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/anim/KyMemoryInputStream.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyColorTransform.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/actors/KyEnemyCharacterSpawnInfo.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyProjectileComponent.h"
#include "game/data/KyGrenadeData.h"
#include "game/online/KySoundMessage.h"
#include "game/actors/KyGameEntityUtils_lists.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/fbi/KyFbiAiComponent.h"
#include "game/actors/fbi/KyFbiJetpackAiComponent.h"
#include "engine/entity/messages/KyControlEnemyMessage.h"
#include "game/actors/fbi/KyFbiStateMachineComponent.h"
#include "game/actors/fbi/KyFbiStates.h"
#include "game/actors/fbi/KyFbiVanComponents.h"
#include "game/actors/fbi/KyStateMachineUtils.h"
#include "game/components/KyParticleEmitterComponent.h"
#include "game/actors/KyGorePieceComponent.h"
#include "game/level/KyNetworkPositionComponent.h"
#include "engine/anim/KyParticleUtil.h"
#include "engine/anim/KyParticleXMLParser.h"
#include "tests/game/pickups/KyPickupPhysicsTestSupport.h"
#include "tests/game/pickups/KyPickupTestSupport.h"
#include "engine/anim/KyParticleEffect.h"
#include "engine/anim/KyParticleManager.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyWeaponRecords.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyLevelQueries.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "tests/game/actors/KyClipTestSupport.h"
#include "tests/game/actors/KyCombatTestSupport.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"

using Fbi = KyFbiStateMachineComponent;
using Van = KyFbiVanStateMachineComponent;
using KyControlCharacterMessage::tControlData;

namespace
{
constexpr float kDt = 1.0f / 60.0f;

class FbiAgentTest : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
        m_clips.Init();
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyMenuAnimData::AddFile("anim/fbi", "fbi");
        Van::ClearVanRegistry();
    }
    void TearDown() override
    {
        if (m_installedDesign != nullptr)
            KyGameDesignData::SetInstance(nullptr);
        m_installedDesign.reset();
        Van::ClearVanRegistry();
        KyGameEntityUtils::ClearPlayerCharacters();
        ComponentCollisionFixture::TearDown();
        m_clips.Shutdown();
        KyResourceManager::GetInstance()->ClearResources();
        KyVxaReferenceTable::DestroyInstance();
    }

    // An agent on the shipped drawing with its body and, after it, a
    // recorder that answers what the test sets and counts what it is sent.
    // A standing agent has come out of its entrance and idles; the others
    // wait in "spawn" for their spawn information.
    KyEntity* MakeAgent(const std::string& extra = "", const Math::KyVector2& at = {0.0f, 0.0f},
                        const std::string& asset = "agent", bool standing = true)
    {
        // An empty asset makes an agent without a drawing.
        KyEntity* agent = Build((asset.empty() ? std::string() : "<graphic><asset>" + asset + "</asset></graphic>") +
                                "<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation>"
                                "</body><shapes><shape><primary>true</primary><category>enemycollide</category>"
                                "<type>circle</type><radius>0.5</radius></shape></shapes></collision>"
                                "<movementstats><runspeed>3</runspeed><rollspeed>6</rollspeed></movementstats>" +
                                    extra + m_machineXml,
                                at);
        if (!m_ground)
        {
            BuildGround(-100.0f, 100.0f, 0.5f);
            m_ground = true;
        }
        m_recorder = new KyEntityTest::RecordingComponent("recorder", 100);
        m_recorder->m_onMessage = [this](KyEntityMessage& message) { return Answer(message); };
        agent->AddComponent(m_recorder);
        if (standing)
            MachineOf(agent)->GetStateStack().ChangeState("idle", 0.0f, true);
        return agent;
    }
    // "SetSpawnInfo" as the character manager sends it.
    static void Spawn(KyEntity* agent, uint32_t type, uint32_t seed = 1, bool visible = false, bool mayPeek = true)
    {
        KyEnemyCharacterSpawnInfo info;
        info.spawnValue2 = type;
        info.spawnSeed = seed;
        info.spawnFlag3 = mayPeek ? 1 : 0;
        KyEntityMessage message(KyHash::Compute("SetSpawnInfo"));
        message.SetArgument<const KyEnemyCharacterSpawnInfo*>(&info);
        message.SetResult(visible);
        agent->HandleMessage(message);
    }
    int32_t Answer(KyEntityMessage& message)
    {
        const uint32_t id = message.GetId();
        ++m_counts[id];
        if (id == KyHash::Compute("HealthIsAlive"))
        {
            // The health component answers the question, dead or alive.
            if (!m_healthClaims)
                return m_alive ? kMsgResultHandled : kMsgResultNotHandled;
            message.SetArgument(m_alive);
            return kMsgResultHandled;
        }
        if (id == KyHash::Compute("EnemyRequestShootTarget") && m_hasTarget)
        {
            message.SetArgument(m_shootTarget);
            return kMsgResultHandled;
        }
        if (id == KyHash::Compute("ArmoryIsFiringComplete"))
            return m_firingComplete ? kMsgResultHandled : kMsgResultNotHandled;
        if (id == KyHash::Compute("GetDuvevRider") && m_rider.IsValid())
        {
            if (KyEntityHandle* rider = message.GetArgument<KyEntityHandle*>())
                *rider = m_rider;
            return kMsgResultHandled;
        }
        if (id == KyHash::Compute("CharacterHasArmor") && m_armor)
            return kMsgResultHandled;
        if (id == KyHash::Compute("GetAiFireDistance") && m_fireDistance > 0.0f)
        {
            message.SetResult(m_fireDistance);
            return kMsgResultHandled;
        }
        if (id == KyHash::Compute("CanRequestShoot"))
        {
            message.SetResult(m_canShoot);
            return kMsgResultHandled;
        }
        if (id == KyHash::Compute("DamageApplyDamage"))
            if (const auto* info = message.GetPointerArgument<KyDamageMessage::tApplyDamageInfo>())
                m_damage.push_back(*info);
        return kMsgResultNotHandled;
    }
    int Count(const char* name) const
    {
        const auto found = m_counts.find(KyHash::Compute(name));
        return found != m_counts.end() ? found->second : 0;
    }
    // The agent's "guy" on one frame and playing, as the display tree moves it.
    static void Advance(KyEntity* agent)
    {
        KyMovieClipRef guy = agent->GetComponent<KyGraphicComponent>()->GetClip()->GetChildByName("guy");
        if (guy.IsPlaying())
            guy.GotoAndPlay(uint16_t(guy.GetCurrentFrame() % guy.GetTotalFrames() + 1));
    }
    // A living player character for the agents to choose.
    KyEntity* MakePlayer(const Math::KyVector2& at)
    {
        KyEntity* player = Build("", at);
        auto* health = new KyEntityTest::RecordingComponent("health", 10);
        const KyEntityHandle handle = player->GetHandle();
        health->m_onMessage = [handle](KyEntityMessage& message) {
            if (message.GetId() == KyHash::Compute("FindFbiTargetEntities"))
            {
                if (auto* list = message.GetArgument<KyFbiTargetCandidateList*>())
                    list->push_back({handle, 1});
                return int32_t(kMsgResultHandled);
            }
            return int32_t(message.GetId() == KyHash::Compute("HealthIsAlive") ? kMsgResultHandled
                                                                                : kMsgResultNotHandled);
        };
        player->AddComponent(health);
        KyEntityMgr::GetInstance()->SubscribeToMsg(handle, KyHash::Compute("FindFbiTargetEntities"));
        KyGameEntityUtils::RegisterPlayerCharacter(handle);
        return player;
    }
    // The director's settings of a design that this test installs (taken
    // away at its end).
    KyAiDirectorSettings* InstallDesignSettings()
    {
        m_installedDesign = std::make_unique<KyGameDesignData>();
        KyGameDesignData::SetInstance(m_installedDesign.get());
        return m_installedDesign->GetAiDirectorSettings();
    }
    static Fbi* MachineOf(KyEntity* agent) { return agent->GetComponent<Fbi>(); }
    static std::string Top(Fbi* machine)
    {
        return machine->GetTopStateName() != nullptr ? machine->GetTopStateName() : "";
    }
    static void Move(Fbi* machine, int32_t move, int32_t roll = 0, int32_t hopBack = 0)
    {
        tControlData control;
        control.move = move;
        control.roll = roll;
        control.extra = hopBack;
        KyEntityMessage message(KyHash::Compute("CharacterControlMove"));
        message.SetArgument<const tControlData*>(&control);
        machine->HandleMessage(message);
    }

    // Ticks the agent's machine after a physics step (its ground contact).
    void Tick(Fbi* machine, int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
        {
            Step();
            machine->Tick(kDt);
        }
    }

    // A rider for the agent: it records how it is thrown off.
    KyEntity* MakeRider()
    {
        KyEntity* rider = Build("", {0.0f, -1.0f});
        auto* record = new KyEntityTest::RecordingComponent("riderrecorder", 10);
        record->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() == KyHash::Compute("DuvevRideForceDismount"))
                m_thrown.push_back(message.GetArgument<Math::KyVector2>());
            return int32_t(kMsgResultNotHandled);
        };
        rider->AddComponent(record);
        m_rider = rider->GetHandle();
        return rider;
    }
    // Puts the agent (and its body) up in the air and steps the world once.
    void Lift(KyEntity* agent, float y)
    {
        agent->SetPosition(agent->GetPosition().x, y);
        MachineOf(agent)->GetCollision()->SetBodyPosition(Math::KyVector2(agent->GetPosition().x, y));
        Step();
    }
    // The label the agent's drawing stands on.
    static std::string Label(KyEntity* agent)
    {
        KyStringFixed<64> label;
        KyGameEntityUtils::GetEntityCurrentFrameLabel(label, agent->GetHandle());
        return label.CStr();
    }
    static void Hurt(Fbi* machine, const Math::KyVector2& direction, float damage, int32_t kind, bool applied)
    {
        KyDamageMessage::tApplyDamageInfo hit;
        hit.damage = damage;
        hit.direction = direction;
        hit.sourceType = eKyDamageSourceType(kind);
        KyEntityMessage hurt(KyHash::Compute("Damage.InformHurt"));
        KyDamageMessage::MakeInformHurt(hurt, &hit, applied, true);
        machine->HandleMessage(hurt);
    }

    std::unique_ptr<KyGameDesignData> m_installedDesign;
    std::string m_machineXml = "<fbistatemachine serial='7'/>";
    KyEntityHandle m_rider;
    bool m_armor = false;
    std::vector<Math::KyVector2> m_thrown;
    KyClipTestBuilder m_clips;
    bool m_ground = false;
    KyEntityTest::RecordingComponent* m_recorder = nullptr;
    std::map<uint32_t, int> m_counts;
    bool m_alive = true;
    bool m_healthClaims = false;
    bool m_hasTarget = false;
    bool m_firingComplete = false;
    bool m_canShoot = false;
    float m_fireDistance = 0.0f;
    Math::KyVector2 m_shootTarget;
    std::vector<KyDamageMessage::tApplyDamageInfo> m_damage;
};

// A state that counts its entries.
class CountingState : public KyBaseEmptyState
{
public:
    void OnEnter(const char*) override { ++m_entries; }
    int m_entries = 0;
};

// --- shared helpers ---------------------------------------------------------------------

TEST_F(FbiAgentTest, RotateTowardsAngleTurnsTheShortWayAtAClampedRate)
{
    struct Case
    {
        float from, to, dt, expected;
    };
    const Case cases[] = {
        {350.0f, 10.0f, 1.0f, 10.0f},                 // +20 through 0, never through 180
        {350.0f, 10.0f, 0.1f, 0.0f},                  // 100 deg/s for 0.1 s: 350 + 10
        {0.0f, 180.0f, 0.1f, 36.0f},                  // +180 stays positive, 360 deg/s at most
        {0.0f, 4.0f, 1.0f / 60.0f, 40.0f / 60.0f},    // a 4 degree gap moves at the 40 deg/s floor
        {10.0f, -350.0f, 1.0f, 10.0f},                // already there
        {30.0f, 0.0f, 1.0f / 60.0f, 30.0f - 2.5f},    // 5 x 30 = 150 deg/s backwards
    };
    KyEntity* body = Build("");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        body->SetRotation(c.from);
        KyStateMachineUtils::RotateTowardsAngle(body->GetHandle(), c.dt, c.to);
        EXPECT_NEAR(body->GetRotation(), c.expected, 1e-3f);
    }
}

// The ride state, with its two generators, is larger than the states'
// shared kept sizes: it keeps blocks of its own, so the next agent's takes
// the memory of the one that went (an agent made in the fight allocates no
// states once one has gone).
TEST_F(FbiAgentTest, TheNextAgentsRideStateTakesTheMemoryOfTheOneThatWent)
{
    KyEntity* first = MakeAgent();
    const IBaseState* ride = MachineOf(first)->GetStateStack().FindState("alienride");
    ASSERT_NE(ride, nullptr);
    const void* block = ride;
    first->Destroy();
    KyEntityMgr::GetInstance()->ReleasePendingEntities();
    EXPECT_GE(Fbi::StateDuvevRideFreakout::RecycledBlocksKept(), 1u);
    KyEntity* second = MakeAgent();
    EXPECT_EQ(static_cast<const void*>(MachineOf(second)->GetStateStack().FindState("alienride")), block);
}

TEST_F(FbiAgentTest, GravityPercentAndQueuedStateChanges)
{
    KyEntity* agent = MakeAgent();
    Fbi* machine = MachineOf(agent);
    KyComponentCollision* collision = CollisionOf(agent);
    const float unset = collision->GetGravityMultiplier(2);
    KyStateMachineUtils::ApplyGravityPercent(*machine, -100, true);  // factor 0: nothing sent
    KyStateMachineUtils::ApplyGravityPercent(*machine, 0, true);
    EXPECT_FLOAT_EQ(collision->GetGravityMultiplier(2), unset);
    KyStateMachineUtils::ApplyGravityPercent(*machine, -50, true);
    EXPECT_FLOAT_EQ(collision->GetGravityMultiplier(2), 0.5f) << "slot 2";
    EXPECT_FLOAT_EQ(collision->GetGravityMultiplier(1), unset);
    KyStateMachineUtils::ApplyGravityPercent(*machine, -50, false);
    EXPECT_FLOAT_EQ(collision->GetGravityMultiplier(2), -1.0f) << "off releases the slot";

    KyStateStack stack;
    auto* a = new CountingState();
    auto* b = new CountingState();
    stack.AddState("a", a);
    stack.AddState("b", b);
    stack.ChangeState("a", 0.0f, true);
    KyStateMachineUtils::GotoState(stack, "a");
    EXPECT_FALSE(stack.HasPendingTransitions()) << "the top state's name queues nothing";
    KyStateMachineUtils::GotoState(stack, "b");
    KyStateMachineUtils::GotoState(stack, "a");  // still the top: skipped, the queued "b" is not looked at
    stack.Update(kDt);
    EXPECT_TRUE(stack.IsTopState("b"));
    EXPECT_EQ(a->m_entries, 1);
    EXPECT_EQ(b->m_entries, 1);
}

// A state's change at once: to the top state's name (in any case) nothing
// happens, to another registered name the stack changes before the call
// returns, to a name no state answers nothing happens.
class GoingState : public Fbi::StateBase
{
public:
    using Fbi::StateBase::StateBase;
    void Go(const char* name) { GotoStateNow(name); }
};

TEST_F(FbiAgentTest, AChangeAtOnceSkipsTheTopStateAndUnknownNamesAndEntersAnyOther)
{
    KyEntity* agent = MakeAgent();
    Fbi* machine = MachineOf(agent);
    KyStateStack& stack = machine->GetStateStack();
    auto* a = new CountingState();
    auto* b = new CountingState();
    stack.AddState("counta", a);
    stack.AddState("countb", b);
    stack.ChangeState("counta", 0.0f, true);
    ASSERT_TRUE(stack.IsTopState("counta"));
    GoingState going(*machine);

    struct Case
    {
        const char* name;
        const char* top;
        int aEntries, bEntries;
    };
    const Case cases[] = {
        {"counta", "counta", 1, 0},   // the top: not entered again
        {"COUNTA", "counta", 1, 0},   // the top's name in other case
        {"nosuch", "counta", 1, 0},   // not registered
        {"countb", "countb", 1, 1},   // another: entered at once
        {"countb", "countb", 1, 1},   // now the top
        {"counta", "counta", 2, 1},   // and back
        {nullptr, "counta", 2, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        going.Go(c.name);
        EXPECT_TRUE(stack.IsTopState(c.top));
        EXPECT_FALSE(stack.HasPendingTransitions());
        EXPECT_EQ(a->m_entries, c.aEntries);
        EXPECT_EQ(b->m_entries, c.bEntries);
    }
}

TEST_F(FbiAgentTest, ComponentUpdatesGoOutUnderTheSerialAndOverlongOnesAreRefused)
{
    KyFakeNetChannel channel;
    KyCapturingLogListener log;
    KyEntity* agent = MakeAgent();
    Fbi* machine = MachineOf(agent);
    machine->SetSerial(0x1FF);
    const std::vector<uint8_t> full(KyStateMachineUtils::kMaxNetUpdatePayload, 7);
    const std::vector<uint8_t> over(KyStateMachineUtils::kMaxNetUpdatePayload + 1, 7);
    EXPECT_TRUE(KyStateMachineUtils::SendNetUpdate(*machine, full.data(), full.size()));
    EXPECT_FALSE(KyStateMachineUtils::SendNetUpdate(*machine, over.data(), over.size()));
    ASSERT_EQ(channel.m_sent.size(), 1u);
    EXPECT_EQ(channel.m_sent[0].kind, 0xFF);
    EXPECT_EQ(channel.m_sent[0].body.size(), 130u);
    EXPECT_EQ(log.Count("update of 131 bytes refused"), 1);

    for (auto [state, local] : {std::pair{kEntityAuthorityLocal, true}, std::pair{kEntityAuthorityRequested, true},
                                std::pair{kEntityAuthorityRemote, false}})
    {
        agent->SetAuthorityState(state);
        EXPECT_EQ(KyStateMachineUtils::OwnerHasLocalAuthority(*machine), local) << int(state);
    }
}

// An entity destroyed this frame still sits in the entity table until the
// frame ends, but it is gone to the agents: a target destroyed this frame
// leads its agent nowhere (the spot stays where it was), and an agent
// destroyed this frame is no owner to the utilities (no position).
TEST_F(FbiAgentTest, AnEntityDestroyedThisFrameIsGoneToTheAgents)
{
    // The agents' choices here draw from the game's generator; the tests
    // after this one go on from the sequence as it was before.
    using Generator = KyRandNumGenerator<KyRandomSeed>;
    struct KeptSequence
    {
        Generator& live = *KyRandNumManager::GetInstance();
        const Generator kept = live;
        ~KeptSequence() { live = kept; }
    } keep;
    KyEntity* player = MakePlayer({20.0f, 0.0f});
    KyEntity* agent = MakeAgent("<fbiai/>", {4.0f, 0.0f});
    auto* ai = agent->GetComponent<KyFbiAiComponent>();
    const KyEntityHandle agentHandle = agent->GetHandle();
    const KyEntityHandle playerHandle = player->GetHandle();
    ai->SetTargetMode(1, playerHandle);
    EXPECT_FLOAT_EQ(ai->GetDestination().x, 20.0f) << "an explicit target: its own spot";
    EXPECT_FLOAT_EQ(KyStateMachineUtils::GetOwnerPosition(agentHandle).x, 4.0f);

    player->SetPosition(30.0f, 0.0f);
    player->Destroy();
    ASSERT_EQ(playerHandle.Get(), player) << "kept in the table until the frame ends";
    EXPECT_FLOAT_EQ(ai->GetDestination().x, 20.0f) << "no spot beside a target that is gone";

    agent->Destroy();
    ASSERT_EQ(agentHandle.Get(), agent);
    const Math::KyVector2 position = KyStateMachineUtils::GetOwnerPosition(agentHandle);
    EXPECT_FLOAT_EQ(position.x, 0.0f);
    EXPECT_FLOAT_EQ(position.y, 0.0f);
}

// --- the machine -------------------------------------------------------------------------

TEST_F(FbiAgentTest, TheRoleComesFromTheAiAndEveryAgentSpawnsAtOnce)
{
    struct Case
    {
        const char* components;
        int32_t role;
    };
    const Case cases[] = {
        {"", Fbi::kRolePlain},
        {"<fbijetpackai/><fbisniperai/>", Fbi::kRoleJetpack},
        {"<fbishieldguyai/>", Fbi::kRoleShieldGuy},
        {"<fbisniperai/>", Fbi::kRoleSniper},
        {"<fbibulldogzerai/><fbisniperai/>", Fbi::kRoleSniper},
        {"<fbibulldogzerai/>", Fbi::kRoleBulldozer},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.components);
        Fbi* machine = MachineOf(MakeAgent(c.components, {}, "agent", false));
        EXPECT_EQ(machine->GetRole(), c.role);
        EXPECT_EQ(Top(machine), "spawn");
        EXPECT_TRUE(machine->GetSpawnFlag());
    }
    Fbi defaults;
    const float accel[] = {60, 60, 60, 60, 60, 60, 60, 12, 4, 160, 0.75f};
    for (int32_t i = 0; i < Fbi::kAccelCount; ++i)
        EXPECT_FLOAT_EQ(defaults.GetAccel(Fbi::eAccel(i)), accel[i]) << i;
}

TEST_F(FbiAgentTest, AHurtFlashesFadesAndPushesTheAgentClamped)
{
    KyEntity* agent = MakeAgent();
    Fbi* machine = MachineOf(agent);
    KyDamageMessage::tApplyDamageInfo hit;
    hit.damage = 20.0f;  // clamped to 10
    hit.direction = Math::KyVector2(0.6f, -0.8f);
    KyEntityMessage hurt(KyHash::Compute("Damage.InformHurt"));
    hurt.SetArgument<const KyDamageMessage::tApplyDamageInfo*>(&hit);
    machine->HandleMessage(hurt);
    EXPECT_FLOAT_EQ(machine->GetHurtFlash(), 0.7f);
    EXPECT_NEAR(machine->GetHurtPush().x, 9.0f, 1e-4f);
    EXPECT_NEAR(machine->GetHurtPush().y, -12.0f, 1e-4f);
    machine->Tick(0.1f);
    EXPECT_NEAR(machine->GetHurtFlash(), 0.4f, 1e-5f);
    machine->Tick(0.1f);  // the tint shows the level before this tick's fall
    ASSERT_NE(agent->GetComponent<KyGraphicComponent>()->GetClip(), nullptr);
    const KyColorTransform tint = agent->GetComponent<KyGraphicComponent>()->GetClip()->GetColorTransform();
    EXPECT_NEAR(tint.m_add[0], 0.4f, 1e-5f);
    EXPECT_NEAR(tint.m_add[1], 0.32f, 1e-5f);
    EXPECT_NEAR(tint.m_add[2], 0.08f, 1e-5f);
    machine->Tick(0.1f);
    EXPECT_FLOAT_EQ(machine->GetHurtFlash(), 0.0f) << "it never goes below 0";

    hit.damage = 0.001f;  // clamped up to 1/64
    hit.direction = Math::KyVector2(1.0f, 0.0f);
    machine->HandleMessage(hurt);
    EXPECT_NEAR(machine->GetHurtPush().x, 1.5f / 64.0f, 1e-6f);
    hit.direction = Math::KyVector2();  // no direction: 1/64 the way it faces
    agent->SetScaleX(-1.0f);
    machine->HandleMessage(hurt);
    EXPECT_FLOAT_EQ(machine->GetHurtPush().x, -1.0f / 64.0f);
}

// --- ground ---------------------------------------------------------------------------------

TEST_F(FbiAgentTest, GroundOrdersHopBackBeforeDodgeAndTurnOnlyWithATurnClip)
{
    Fbi* machine = MachineOf(MakeAgent());
    Tick(machine, 2);
    ASSERT_EQ(Top(machine), "idle");
    Move(machine, 2, 1, 1);
    EXPECT_EQ(Top(machine), "hopback") << "a hop back wins over a dodge";
    machine->GetStateStack().ChangeState("idle", 0.0f, true);
    Move(machine, 2, 2, 0);  // a roll to the right keeps it facing right
    EXPECT_EQ(Top(machine), "dodge");
    machine->GetStateStack().ChangeState("idle", 0.0f, true);

    // Facing right: an order to the right runs, one to the left turns.
    KyEntity* agent = machine->GetEntity();
    Move(machine, 2);
    EXPECT_EQ(Top(machine), "run");
    Move(machine, 1);
    EXPECT_EQ(Top(machine), "turn");
    EXPECT_GT(agent->GetScale().x, 0.0f) << "the turn mirrors at its end";
    for (int i = 0; i < 30 && Top(machine) == "turn"; ++i)
    {
        // The "guy" of the turn plays to its end.
        Advance(agent);
        Tick(machine);
    }
    EXPECT_EQ(Top(machine), "idle");
    EXPECT_LT(agent->GetScale().x, 0.0f);
}

TEST_F(FbiAgentTest, WithoutATurnClipTheAgentFlipsAtOnceAndRuns)
{
    Fbi* machine = MachineOf(MakeAgent("", {}, "agent_shield"));  // a drawing without "turn"
    Tick(machine, 2);
    ASSERT_EQ(Top(machine), "idle");
    KyEntity* agent = machine->GetEntity();
    ASSERT_GT(agent->GetScale().x, 0.0f);
    Move(machine, 1);
    EXPECT_EQ(Top(machine), "run");
    EXPECT_LT(agent->GetScale().x, 0.0f);
}

TEST_F(FbiAgentTest, MoveStepsScaleWithTheSpeedFactorAndAgainstAFastReverse)
{
    struct Case
    {
        float speed, step, measured, factor, speedOut, stepOut;
    };
    const Case cases[] = {
        {3.0f, 1.0f, 0.0f, 4.0f, 12.0f, 2.0f},    // factor 4: speed x4, step x2
        {3.0f, 1.0f, -3.0f, 0.0f, 3.0f, 1.5f},    // reversing faster than 8 (3 x -3 = -9)
        {3.0f, 1.0f, -2.0f, 0.0f, 3.0f, 1.0f},    // -6: not fast enough
        {0.0f, 1.0f, -20.0f, 0.0f, 0.0f, 1.0f},   // stopping is no reverse
        {-3.0f, 1.0f, 3.0f, 0.25f, -0.75f, 0.75f},
    };
    for (const Case& c : cases)
    {
        float speed = c.speed;
        float step = c.step;
        Fbi::ScaleMoveStep(speed, step, c.measured, c.factor);
        EXPECT_FLOAT_EQ(speed, c.speedOut);
        EXPECT_FLOAT_EQ(step, c.stepOut);
    }
}

// --- shooting and melee ----------------------------------------------------------------------

TEST_F(FbiAgentTest, ShotAnglesComeInThirtyDegreeSteps)
{
    KyEntity* agent = MakeAgent("", {0.0f, 0.0f});
    Fbi* machine = MachineOf(agent);
    auto* shoot = static_cast<Fbi::StateShoot*>(machine->FindState("shoot"));
    m_hasTarget = true;
    struct Case
    {
        float degrees;  // measured on screen (y down), from the agent to the target
        float angle;
        uint8_t facing;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 2},      {29.0f, 0.0f, 2},     {-29.0f, 0.0f, 2},  {45.0f, 30.0f, 2},
        {-45.0f, -30.0f, 2},  {180.0f, 0.0f, 1},    {135.0f, 30.0f, 1}, {-135.0f, -30.0f, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.degrees);
        const float r = c.degrees * 3.14159265f / 180.0f;
        m_shootTarget = Math::KyVector2(10.0f * std::cos(r), 10.0f * std::sin(r));
        shoot->PrepareShot();
        EXPECT_FLOAT_EQ(machine->GetShootData().angle, c.angle);
        EXPECT_EQ(machine->GetShootData().facing, c.facing);
    }
    // Exactly 30 degrees either way is not beyond the quantum.
    for (auto [measured, angle] : {std::pair{30.0f, 0.0f}, std::pair{-30.0f, 0.0f}, std::pair{30.01f, 30.0f},
                                   std::pair{-30.01f, -30.0f}, std::pair{89.0f, 30.0f}})
        EXPECT_FLOAT_EQ(Fbi::StateShoot::QuantiseAimAngle(measured), angle) << measured;
}

TEST_F(FbiAgentTest, ThreeShotsPerAttackFireThreeTimesAndLeavingMidShotCancelsIt)
{
    KyFakeNetChannel channel;
    KyEntity* agent = MakeAgent();
    Fbi* machine = MachineOf(agent);
    m_hasTarget = true;
    m_shootTarget = Math::KyVector2(8.0f, 0.0f);
    m_firingComplete = true;
    KyStatModifier three;
    three.stat = KyHash::Compute("shotsperattack");
    three.SetFloat(3.0f);
    KyEntityMessage stat(KyHash::Compute("ApplyStatModifier"));
    stat.SetArgument<const KyStatModifier*>(&three);
    EXPECT_EQ(machine->HandleMessage(stat), kMsgResultHandled);
    Tick(machine, 2);
    KyEntityMessage start(KyHash::Compute("EnemyControlStartShoot"));
    ASSERT_EQ(machine->HandleMessage(start), kMsgResultHandled);
    ASSERT_EQ(Top(machine), "shoot");
    for (int i = 0; i < 400 && Top(machine) == "shoot"; ++i)
    {
        Advance(agent);
        Tick(machine);
    }
    EXPECT_EQ(Top(machine), "idle");
    int shots = 0;
    for (const KyFakeNetChannel::Sent& sent : channel.m_sent)
        shots += !sent.body.empty() && sent.body[0] == Fbi::kEventShoot ? 1 : 0;
    EXPECT_EQ(shots, 3) << "action bit 1 on entry and before the second and third shots";
    EXPECT_EQ(Count("EnemyControlShoot"), 3);
    EXPECT_EQ(Count("Armory.CancelShoot"), 0);

    // Ordered but not reported fired: a hurt reaction calls the shot off.
    three.SetFloat(1.0f);
    machine->HandleMessage(stat);
    m_firingComplete = false;
    machine->HandleMessage(start);
    for (int i = 0; i < 60 && Count("EnemyControlShoot") == 3; ++i)
    {
        Advance(agent);
        Tick(machine);
    }
    ASSERT_EQ(Count("EnemyControlShoot"), 4);
    machine->GetStateStack().ChangeState("idle", 0.0f, true);
    EXPECT_EQ(Count("Armory.CancelShoot"), 1);
    // Leaving while still aiming cancels nothing.
    machine->HandleMessage(start);
    machine->GetStateStack().ChangeState("idle", 0.0f, true);
    EXPECT_EQ(Count("Armory.CancelShoot"), 1);
}

TEST_F(FbiAgentTest, TheMeleeHitLandsOnlyWhenTheClipMovesOntoItsAttackFrame)
{
    KyEntity* agent = MakeAgent();
    Fbi* machine = MachineOf(agent);
    Tick(machine, 2);
    auto* melee = static_cast<Fbi::StateMeleeAttack*>(machine->FindState("meleeattack"));
    melee->m_attackLabel = "attack";
    machine->GetStateStack().ChangeState("meleeattack", 0.0f, true);
    KyMovieClipRef guy = agent->GetComponent<KyGraphicComponent>()->GetClip()->GetChildByName("guy");
    const uint16_t strike = guy.GetFrameNumberFromLabel("attack");
    ASSERT_GT(strike, 1);
    // The clip plays on one frame at a time (no display tree runs here).
    while (guy.GetCurrentFrame() < strike)
    {
        Tick(machine);
        ASSERT_EQ(Top(machine), "meleeattack");
        EXPECT_EQ(Count("ArmoryInflictMeleeAttack"), 0) << guy.GetCurrentFrame();
        Advance(agent);
    }
    Tick(machine, 2);  // staying on the frame strikes no second time
    EXPECT_EQ(Count("ArmoryInflictMeleeAttack"), 1);
    machine->GetStateStack().ChangeState("idle", 0.0f, true);
    EXPECT_EQ(Count("ArmoryEndMeleeAttack"), 1);
}

// --- AI -----------------------------------------------------------------------------------------

TEST_F(FbiAgentTest, TheAgentPicksASpotOnItsOwnSideAndRenewsItWhenTheTargetRunsOff)
{
    KyEntity* player = MakePlayer({20.0f, 0.0f});
    KyEntity* agent = MakeAgent("<fbiai/>", {0.0f, 0.0f});
    auto* ai = agent->GetComponent<KyFbiAiComponent>();
    for (int i = 0; i < 50; ++i)
    {
        const Math::KyVector2 spot = ai->GetDestination();
        ASSERT_TRUE(ai->GetTarget() == player->GetHandle());
        EXPECT_GE(20.0f - spot.x, 3.0f);
        EXPECT_LE(20.0f - spot.x, 15.0f) << "on the agent's side, 3 to 15 units away";
    }
    ai->UpdateMovement(kDt);
    ASSERT_TRUE(ai->IsDestinationValid());
    const float spot = ai->GetDestinationPoint().x;
    player->SetPosition(spot + 13.9f, 0.0f);
    ai->UpdateMovement(kDt);
    EXPECT_FLOAT_EQ(ai->GetDestinationPoint().x, spot) << "13.9 away keeps the spot";
    player->SetPosition(spot + 14.25f, 0.0f);
    ai->UpdateMovement(kDt);
    EXPECT_NE(ai->GetDestinationPoint().x, spot) << "14 or more away gives a new spot";
}

TEST_F(FbiAgentTest, AnAgentThatMakesNoProgressForAFifthOfASecondJumps)
{
    MakePlayer({20.0f, 0.0f});
    KyEntity* agent = MakeAgent("<fbiai/>", {0.0f, 0.0f});
    auto* ai = agent->GetComponent<KyFbiAiComponent>();
    Fbi* machine = MachineOf(agent);
    // A spot far to the right; the agent does not move.
    int updates = 0;
    while (updates < 30 && machine->GetJumpData().height == 0.0f)
    {
        ai->UpdateMovement(kDt);
        ++updates;
    }
    EXPECT_FLOAT_EQ(machine->GetJumpData().height, 10.0f) << "a jump of height 10";
    EXPECT_EQ(updates, 12) << "once 0.2 s have passed without progress (12 ticks of 1/60 s)";
    EXPECT_FALSE(ai->IsDestinationValid()) << "and a new spot";
}

// An agent about to walk off its ground turns back (a spot 5 units behind it)
// and walks on; while the turn cools down (0.8 s) it does not turn back again,
// even with no ground ahead on either side, and then it does. (The cooldown
// starts at 0 and must run below it: the first tick walks on.)
TEST_F(FbiAgentTest, AnAgentTurnsBackAtALedgeAndNotAgainUntilTheTurnHasCooledDown)
{
    BuildGround(-0.05f, 0.05f, 0.5f);  // a post: no ground a tenth of a unit to either side
    m_ground = true;
    MakePlayer({20.0f, 0.0f});
    KyEntity* agent = MakeAgent("<fbiai/>", {0.0f, 0.0f});
    auto* ai = agent->GetComponent<KyFbiAiComponent>();
    std::vector<int32_t> moves;
    m_recorder->m_onMessage = [this, &moves](KyEntityMessage& message) {
        if (message.GetId() == KyHash::Compute("CharacterControlMove"))
            if (const auto* control = message.GetPointerArgument<tControlData>())
                moves.push_back(control->move);
        return Answer(message);
    };
    Step();
    ASSERT_TRUE(CollisionOf(agent)->IsOnGround());
    // The player is to the right and too far from a spot behind the agent:
    // each tick picks a spot on the player's side again, and the agent walks
    // right unless it turns back.
    std::vector<size_t> turns;
    for (size_t tick = 0; tick < 80; ++tick)
    {
        ai->UpdateMovement(kDt);
        ASSERT_EQ(moves.size(), tick + 1);
        if (moves.back() == 1)
        {
            turns.push_back(tick);
            EXPECT_FLOAT_EQ(ai->GetDestinationPoint().x, -5.0f) << tick;
        }
        else
            EXPECT_EQ(moves.back(), 2) << tick;
    }
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_EQ(turns[0], 1u);
    EXPECT_GE(turns[1], 49u) << "not within 0.8 s of the first turn (48 ticks of 1/60 s)";
    EXPECT_LE(turns[1], 50u) << "but as soon as it has cooled down";
}

// An agent that reaches its spot pauses there and may shoot; one whose spot
// lies within 4 units of an active van's parking point does neither and
// looks for another spot.
TEST_F(FbiAgentTest, AnAgentNeverIdlesOrShootsWithinFourUnitsOfAnActiveVan)
{
    KyAiDirectorSettings* settings = InstallDesignSettings();
    settings->idletime = {1.0f, 0.0f};
    settings->shootchance = 100.0f;
    m_canShoot = true;
    MakePlayer({20.0f, 0.0f});
    Van* van = new Van();
    Build("")->AddComponent(van);
    struct Case
    {
        float vanOffset;  // from the spot, along x
        bool pauses;
    };
    KyEntity* agent = MakeAgent("<fbiai/>", {0.0f, 0.0f});
    auto* ai = agent->GetComponent<KyFbiAiComponent>();
    ai->GetDestination();  // it chooses the player
    // (The pause comes last: an agent that pauses takes no new spot for a while.)
    for (const Case& c : {Case{4.0f, false}, Case{-3.0f, false}, Case{0.0f, false}, Case{4.01f, true}})
    {
        SCOPED_TRACE(c.vanOffset);
        // Far off, with no van about: a new spot to walk to.
        van->UnregisterActiveVan();
        agent->SetPosition(-50.0f, agent->GetPosition().y);
        ai->UpdateMovement(kDt);
        ASSERT_TRUE(ai->IsDestinationValid());
        // On its spot (a quarter unit off at most, on a whole quarter, so
        // that the van's offset is exact).
        const float x = std::floor(ai->GetDestinationPoint().x * 4.0f) / 4.0f;
        agent->SetPosition(x, agent->GetPosition().y);
        van->RegisterActiveVan({x + c.vanOffset, agent->GetPosition().y, 0.0f});
        const int shots = Count("EnemyControlStartShoot");
        ai->UpdateMovement(kDt);
        EXPECT_FALSE(ai->IsDestinationValid()) << "a new spot either way";
        EXPECT_EQ(ai->GetWaitTime() > 0.0f, c.pauses) << "an idle pause only away from the van";
        EXPECT_EQ(Count("EnemyControlStartShoot") - shots, c.pauses ? 1 : 0) << "and a shot only there";
    }
}

TEST_F(FbiAgentTest, ASpawnerThatDiesWhileTheAgentComesOutHurtsIt)
{
    KyEntity* spawner = Build("");
    KyEntity* agent = MakeAgent("<fbiai/>", {}, "agent", false);
    KyEntityMessage parent(KyHash::Compute("SetSpawnParentEntityMessage"));
    parent.SetArgument(spawner->GetHandle());
    agent->HandleMessage(parent);
    ASSERT_TRUE(MachineOf(agent)->IsSpawning());
    KyEntityMessage death(KyHash::Compute("InformSpawnerEntityDeath"));
    death.SetArgument(spawner->GetHandle());
    EXPECT_EQ(agent->GetComponent<KyFbiAiComponent>()->HandleMessage(death), kMsgResultHandled);
    ASSERT_EQ(m_damage.size(), 1u);
    EXPECT_FLOAT_EQ(m_damage[0].damage, 50.0f);
    EXPECT_EQ(m_damage[0].sourceType, kDamageSourceDeathImpact);
    EXPECT_EQ(int32_t(m_damage[0].sourceType), 7);
    EXPECT_FLOAT_EQ(m_damage[0].direction.y, -1.0f);
    EXPECT_LE(std::fabs(m_damage[0].direction.x), 0.25f);

    Spawn(agent, 5);  // it stands and falls to the ground: out of its spawn state, no harm
    ASSERT_FALSE(MachineOf(agent)->IsSpawning());
    EXPECT_EQ(agent->GetComponent<KyFbiAiComponent>()->HandleMessage(death), 0);
    EXPECT_EQ(m_damage.size(), 1u);
}

// --- the van ----------------------------------------------------------------------------------

TEST_F(FbiAgentTest, TheVanRegistryMeasuresFromTheParkingPointAndErasesByHandle)
{
    Van* first = new Van();
    Build("")->AddComponent(first);
    Van* second = new Van();
    Build("")->AddComponent(second);
    first->RegisterActiveVan({10.0f, 2.0f, 5.0f});
    second->RegisterActiveVan({10.0f, 2.0f, 5.0f});  // the same parking point
    EXPECT_TRUE(Van::IsNearActiveVan({14.0f, 2.0f}));
    EXPECT_FALSE(Van::IsNearActiveVan({14.01f, 2.0f}));
    EXPECT_TRUE(Van::GetFirstActiveVan() == first->GetEntityHandle());
    second->UnregisterActiveVan();
    ASSERT_EQ(Van::GetActiveVans().size(), 1u);
    EXPECT_TRUE(Van::GetActiveVans()[0].van == first->GetEntityHandle()) << "the second van's own entry went";
    Van::ClearVanRegistry();
    EXPECT_FALSE(Van::IsNearActiveVan({10.0f, 2.0f}));

    struct Case
    {
        float health, maximum;
        int32_t frames, frame;
    };
    for (const Case& c : {Case{50, 100, 5, 3}, Case{100, 100, 5, 1}, Case{0, 100, 5, 5}, Case{10, 0, 5, 1}})
        EXPECT_EQ(Van::ChassisFrame(c.health, c.maximum, c.frames), c.frame);
}

TEST_F(FbiAgentTest, TheParkedVanAsksForAgentsEverySixSecondsUntilThreeAreOut)
{
    KyEntity* vanEntity = Build("<graphic><asset>fbi_van</asset></graphic><fbivanstatemachine/>");
    Van* van = vanEntity->GetComponent<Van>();
    van->GetStateStack().ChangeState("idle", 0.0f, true);
    for (int i = 0; i < 359; ++i)
        van->Tick(kDt);
    EXPECT_FALSE(van->IsSpawnRequested());
    van->Tick(2.0f * kDt);
    EXPECT_TRUE(van->IsSpawnRequested()) << "after the 6 s cool-down";
    std::vector<KyEntityHandle> riders = {Build("")->GetHandle(), Build("")->GetHandle(), Build("")->GetHandle()};
    KyEntityMessage delivered(KyHash::Compute("InformTriggeredRequestedSpawnRule"));
    delivered.SetArgument<const std::vector<KyEntityHandle>*>(&riders);
    van->HandleMessage(delivered);
    KyEntityMessage post(KyHash::Compute("PostTick"));
    post.SetArgument(kDt);
    post.SetResult(false);
    van->HandleMessage(post);
    EXPECT_FALSE(van->IsSpawnRequested());
    for (int i = 0; i < 600; ++i)
        van->Tick(kDt);
    EXPECT_FALSE(van->IsSpawnRequested()) << "the timer stands still with three riders out";
    KyEntityMessage removed(KyHash::Compute("EnemyRemoved"));
    removed.SetArgument(riders[1]);
    EXPECT_EQ(van->HandleMessage(removed), kMsgResultHandled);
    EXPECT_EQ(van->HandleMessage(removed), 0) << "no longer a rider";
    for (int i = 0; i < 358; ++i)
        van->Tick(kDt);
    EXPECT_FALSE(van->IsSpawnRequested());
    van->Tick(2.0f * kDt);
    EXPECT_TRUE(van->IsSpawnRequested()) << "it goes on from where it stood";
}

TEST_F(FbiAgentTest, TheVanSendsItsPointsAndDropsPointsThatAreNotNumbers)
{
    KyFakeNetChannel channel;
    KyEntity* vanEntity = Build("<fbivanstatemachine serial='3'/>");
    Van* van = vanEntity->GetComponent<Van>();
    van->RegisterActiveVan({1.0f, 2.0f, 3.0f});
    van->SetDriveOffPoint({4.0f, 5.0f, 6.0f});
    van->Tick(kDt);
    ASSERT_EQ(channel.m_sent.size(), 2u);
    EXPECT_EQ(channel.m_sent[0].kind, 3);
    EXPECT_EQ(channel.m_sent[0].body.size(), 13u);
    EXPECT_EQ(channel.m_sent[0].body[0], Van::kEventPlaySpacePoint);
    EXPECT_EQ(channel.m_sent[1].body.size(), 9u);
    EXPECT_EQ(channel.m_sent[1].body[0], Van::kEventDriveOffPoint);

    // A copy under remote authority takes the first and drops a NaN one.
    KyEntity* copyEntity = Build("<fbivanstatemachine serial='3'/>");
    copyEntity->SetAuthorityState(kEntityAuthorityRemote);
    Van* copy = copyEntity->GetComponent<Van>();
    std::vector<uint8_t> nan = channel.m_sent[1].body;
    const float bad = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(&nan[1], &bad, 4);
    channel.Store(1, 3, channel.m_sent[0].body);
    channel.Store(2, 3, nan);
    channel.m_playback = 2;
    copy->Tick(kDt);
    ASSERT_NE(copy->GetPlaySpacePoint(), nullptr);
    EXPECT_FLOAT_EQ(copy->GetPlaySpacePoint()->z, 3.0f);
    EXPECT_FLOAT_EQ(copy->GetDriveOffPoint()->x, 0.0f) << "the NaN point is dropped";
}

void ReadDeathInfo(Fbi* machine, const std::string& xml);

// The shipped van blast in the armory (with the test pistol).
class FbiBlastTest : public FbiAgentTest
{
protected:
    void SetUp() override
    {
        FbiAgentTest::SetUp();
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.LoadFile(KY_SOURCE_DIR "/data/design/weapon/fbi_van_blast.xml"), tinyxml2::XML_SUCCESS);
        KyGrenadeData blast;
        ASSERT_TRUE(KySerialize::FromXML(document.RootElement(), blast));
        m_weapons.design.GetArmoryLibrary()->AddGrenadeData(blast);
    }
    KyCombatTest::Weapons m_weapons{KyCombatTest::Weapons::Pistol()};
};

TEST_F(FbiBlastTest, AKilledVanBurstsOnItsKillersAccountOnlyWhereItIsOwned)
{
    KyEntity* killer = Build("", {-6.0f, 0.0f});
    KyEntity* vanEntity = Build("<fbivanstatemachine/>", {5.0f, 1.0f});
    Van* van = vanEntity->GetComponent<Van>();
    const int32_t before = KyProjectileUtil::GetLiveProjectileCount();
    KyGameEntityUtils::InformDeath(vanEntity->GetHandle(), killer->GetHandle(), 0, 0, nullptr, 0);
    EXPECT_STREQ(van->GetTopStateName(), "death");
    ASSERT_EQ(KyProjectileUtil::GetLiveProjectileCount(), before + 1);
    const KyProjectileComponent* blast = nullptr;
    for (uint32_t i = 0; i < 4096 && blast == nullptr; ++i)
        if (KyEntity* any = KyEntityHandle::FromIndex(i).Get())
            blast = any->GetComponent<KyProjectileComponent>();
    ASSERT_NE(blast, nullptr);
    EXPECT_EQ(blast->GetWeaponTag(), KyHash::Compute("fbi_van_blast"));
    EXPECT_EQ(blast->GetShooter().GetIndex(), killer->GetHandle().GetIndex()) << "the killer's blast";

    // A copy of a van another peer owns waits for that peer's blast.
    KyEntity* copyEntity = Build("<fbivanstatemachine/>", {20.0f, 1.0f});
    copyEntity->SetAuthorityState(kEntityAuthorityRemote);
    KyGameEntityUtils::InformDeath(copyEntity->GetHandle(), killer->GetHandle(), 0, 0, nullptr, 0);
    EXPECT_STREQ(copyEntity->GetComponent<Van>()->GetTopStateName(), "death");
    EXPECT_EQ(KyProjectileUtil::GetLiveProjectileCount(), before + 1);
}

TEST_F(FbiBlastTest, TheKillingWeaponsDeathTriggerChoosesTheAgentsDeath)
{
    Fbi* machine = MachineOf(MakeAgent());
    ReadDeathInfo(machine, "<deathinfo><triggers><trigger><name>default</name><group>gd</group></trigger>"
                           "<trigger><name>explosion</name><group>ge</group></trigger></triggers>"
                           "<groups><group><name>gd</name><state>sd</state></group>"
                           "<group><name>ge</name><state>se</state></group></groups>"
                           "<states><state><name>sd</name><anim>death_fall</anim></state>"
                           "<state><name>se</name><anim>death_gib</anim></state></states></deathinfo>");
    struct Case
    {
        const char* weapon;
        int32_t source;
        const char* anim;
    };
    // The blast names "explosion"; the pistol's shot names nothing; the
    // blast's name under another source kind is not the blast.
    for (const Case& c : {Case{"fbi_van_blast", kDamageSourceGrenade, "death_gib"},
                          Case{"pistol", kDamageSourceBasicShot, "death_fall"},
                          Case{"fbi_van_blast", kDamageSourceBasicShot, "death_fall"}})
    {
        SCOPED_TRACE(std::string(c.weapon) + " " + std::to_string(c.source));
        machine->SetRecordedDeathTrigger(0xFFFFFFFFu);
        machine->GetStateStack().ChangeState("idle", 0.0f, true);
        m_alive = false;
        KyGameEntityUtils::InformDeath(machine->GetEntityHandle(), KyEntityHandle(), KyHash::Compute(c.weapon),
                                       c.source, nullptr, 0);
        EXPECT_STREQ(machine->GetDeathState().animation.CStr(), c.anim);
    }
}

// --- the other peers --------------------------------------------------------------------------

TEST_F(FbiAgentTest, ACopyOnAnotherPeerEntersTheSameStatesAsTheAgent)
{
    KyFakeNetChannel channel;
    KyEntity* agent = MakeAgent();
    Fbi* host = MachineOf(agent);
    KyEntity* copyEntity = MakeAgent("", {-40.0f, 0.0f});
    copyEntity->SetAuthorityState(kEntityAuthorityRemote);
    Fbi* copy = MachineOf(copyEntity);
    std::vector<std::string> hostStates;
    std::vector<std::string> copyStates;
    auto note = [](std::vector<std::string>& list, Fbi* machine) {
        if (list.empty() || list.back() != Top(machine))
            list.push_back(Top(machine));
    };
    m_hasTarget = true;
    m_shootTarget = Math::KyVector2(8.0f, 0.0f);
    m_firingComplete = true;
    KyEntityMessage start(KyHash::Compute("EnemyControlStartShoot"));
    for (uint32_t frame = 1; frame <= 240; ++frame)
    {
        if (frame == 10)
            Move(host, 2);
        if (frame == 40)
            Move(host, 0);
        if (frame == 60)
            host->HandleMessage(start);
        const size_t before = channel.m_sent.size();
        Step();
        host->Tick(kDt);
        for (size_t i = before; i < channel.m_sent.size(); ++i)
            channel.Store(frame, channel.m_sent[i].kind, channel.m_sent[i].body);
        channel.m_playback = frame;
        copy->Tick(kDt);
        for (KyEntity* e : {agent, copyEntity})
            Advance(e);
        note(hostStates, host);
        note(copyStates, copy);
    }
    EXPECT_EQ(copyStates, hostStates);
    EXPECT_NE(std::find(hostStates.begin(), hostStates.end(), "shoot"), hostStates.end());
    EXPECT_NE(std::find(hostStates.begin(), hostStates.end(), "run"), hostStates.end());

    // A shot whose numbers are not numbers is dropped.
    std::vector<uint8_t> shot = {Fbi::kEventShoot, 0, 0, 0xC0, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    const Fbi::ShootData before = copy->GetShootData();
    Fbi::ApplyNetworkEvent(copy, shot.data(), shot.size());
    EXPECT_FLOAT_EQ(copy->GetShootData().aimTime, before.aimTime);
    EXPECT_FALSE(std::isnan(copy->GetShootData().angle));
}

// A dead agent's AI still gives orders its body no longer takes: they stay
// on its own machine, or a copy that has not yet heard of the death would
// walk on their word.
TEST_F(FbiAgentTest, ADeadAgentsOrdersAreNotSentToItsCopies)
{
    KyFakeNetChannel channel;
    KyEntity* agent = MakeAgent();
    Fbi* host = MachineOf(agent);
    m_healthClaims = true;
    const auto moves = [&channel]() {
        int count = 0;
        for (const KyFakeNetChannel::Sent& sent : channel.m_sent)
            count += !sent.body.empty() && sent.body[0] == Fbi::kEventMove ? 1 : 0;
        return count;
    };
    Move(host, 2);
    Tick(host);
    ASSERT_EQ(moves(), 1) << "a living agent's order goes out";
    m_alive = false;
    for (int32_t move : {0, 1, 2})
    {
        Move(host, move);
        Tick(host);
    }
    EXPECT_EQ(moves(), 1);
}

// --- jumps and evasive moves ------------------------------------------------------------------

TEST_F(FbiAgentTest, JumpsLaunchAtNineWithoutAHeightAndAreCappedAtFifteenAndDivesAtTwenty)
{
    struct Case
    {
        const char* state;
        float height;
        float launch;
    };
    const Case cases[] = {{"jump", 0.0f, -9.0f},  {"jump", -2.0f, -9.0f}, {"jump", 1000.0f, -15.0f},
                          {"dive", 0.0f, -9.0f},  {"dive", 1000.0f, -20.0f}};
    Fbi* machine = MachineOf(MakeAgent());
    KyComponentCollision* collision = machine->GetCollision();
    collision->SetGravity(20.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.state) + " " + std::to_string(c.height));
        machine->GetStateStack().ChangeState("idle", 0.0f, true);
        machine->SetJumpData(-2.0f, c.height, false);
        machine->GetStateStack().ChangeState(c.state, 0.0f, true);
        EXPECT_FLOAT_EQ(collision->GetVerticalSpeed(), c.launch);
    }
    // A height the gravity reaches under the cap launches at sqrt(2 g h).
    machine->GetStateStack().ChangeState("idle", 0.0f, true);
    machine->SetJumpData(0.0f, 1.0f, false);
    machine->GetStateStack().ChangeState("jump", 0.0f, true);
    EXPECT_NEAR(collision->GetVerticalSpeed(), -std::sqrt(2.0f * 20.0f), 1e-4f);
}

TEST_F(FbiAgentTest, ADoubleJumpFiresOnceAsTheBodyStartsToFallButNeverInASpawnJump)
{
    for (const bool spawnJump : {false, true})
    {
        SCOPED_TRACE(spawnJump ? "spawn jump" : "jump");
        KyEntity* agent = MakeAgent("", {spawnJump ? 30.0f : 0.0f, 0.0f});
        Fbi* machine = MachineOf(agent);
        machine->GetCollision()->SetGravity(20.0f);
        machine->GetCollision()->SetStepTime(kDt);
        Tick(machine, 2);
        machine->SetJumpData(2.0f, 0.0f, true);
        auto* jump = static_cast<Fbi::StateJump*>(machine->FindState("jump"));
        jump->m_spawnJump = spawnJump;
        machine->GetStateStack().ChangeState("jump", 0.0f, true);
        int doubles = 0;
        bool wasDone = false;
        for (int i = 0; i < 240 && Top(machine) == "jump"; ++i)
        {
            const float measured = machine->GetCollision()->GetLinearVelocity().y;
            Step();
            const float before = machine->GetCollision()->GetLinearVelocity().y;
            machine->Tick(kDt);
            if (jump->m_doubleDone && !wasDone)
            {
                ++doubles;
                EXPECT_GT(before, Fbi::StateJump::kFallingThreshold) << "only once the body falls";
                EXPECT_FLOAT_EQ(machine->GetCollision()->GetVerticalSpeed(), -9.0f);
                EXPECT_EQ(Label(agent), "doublejump");
            }
            (void)measured;
            wasDone = jump->m_doubleDone;
        }
        EXPECT_EQ(doubles, spawnJump ? 0 : 1);
        EXPECT_NE(Top(machine), "jump") << "it comes down and lands";
    }
}

TEST_F(FbiAgentTest, AHopBackLastsHalfASecondOrEndsOnAnEarlyLandingAndADodgeCannotBeHit)
{
    KyEntity* agent = MakeAgent();
    Fbi* machine = MachineOf(agent);
    Tick(machine, 2);
    ASSERT_TRUE(machine->GetCollision()->IsOnGround());
    KyEntityMessage query(KyHash::Compute("QueryStateMachineInvulnerability"));
    Move(machine, 0, 0, 2);
    ASSERT_EQ(Top(machine), "hopback");
    EXPECT_LT(agent->GetScale().x, 0.0f) << "code 2 faces left and hops right";
    // Still on the ground (no physics step): 0.46 s left keeps hopping, below
    // 0.45 s the landing ends the hop.
    machine->Tick(0.04f);
    EXPECT_EQ(Top(machine), "hopback");
    machine->Tick(0.02f);
    EXPECT_EQ(Top(machine), "idle");
    EXPECT_EQ(machine->HandleMessage(query), 0);

    // Off the ground it hops for the whole half second, then falls.
    Move(machine, 0, 0, 1);
    ASSERT_EQ(Top(machine), "hopback");
    Lift(agent, -40.0f);
    ASSERT_FALSE(machine->GetCollision()->IsOnGround());
    machine->Tick(0.25f);
    machine->Tick(0.24f);
    EXPECT_EQ(Top(machine), "hopback");
    machine->Tick(0.02f);
    EXPECT_EQ(Top(machine), "fall");

    machine->GetStateStack().ChangeState("idle", 0.0f, true);
    Move(machine, 0, 2, 0);
    ASSERT_EQ(Top(machine), "dodge");
    EXPECT_EQ(machine->HandleMessage(query), kMsgResultHandled) << "a dodging agent cannot be hit";
    EXPECT_GT(agent->GetScale().x, 0.0f) << "code 2 rolls right";
    machine->GetStateStack().ChangeState("tumble", 0.0f, true);
    EXPECT_EQ(machine->HandleMessage(query), 0) << "any exit ends it";
}

// --- hit reactions ---------------------------------------------------------------------------

TEST_F(FbiAgentTest, ATumbleThrowsTheBodyUpFromTheHurtPushAndBouncesOnlyOnHardLandings)
{
    KyEntity* agent = MakeAgent();
    Fbi* machine = MachineOf(agent);
    Tick(machine, 2);
    auto* tumble = static_cast<Fbi::StateTumble*>(machine->FindState("tumble"));
    KyComponentCollision* collision = machine->GetCollision();
    struct Entry
    {
        Math::KyVector2 push, velocity;
        bool bounce;
    };
    for (const Entry& e : {Entry{{2.0f, 0.0f}, {2.0f, -5.0f}, false}, Entry{{10.0f, -4.0f}, {10.0f, -9.0f}, true}})
    {
        machine->GetStateStack().ChangeState("idle", 0.0f, true);
        collision->SetMoveVelocity(Math::KyVector2());
        machine->SetHurtPush(e.push);
        machine->GetStateStack().ChangeState("tumble", 0.0f, true);
        EXPECT_FLOAT_EQ(tumble->m_entryVelocity.x, e.velocity.x);
        EXPECT_FLOAT_EQ(tumble->m_entryVelocity.y, e.velocity.y);
        if (e.bounce)
            EXPECT_TRUE(Label(agent) == "tumble1" || Label(agent) == "tumble3") << Label(agent);
        else
            EXPECT_EQ(Label(agent), "tumble2");
    }
    // Landing (on the ground after time in the air): hard landings bounce at half speed.
    for (auto [fall, after] : {std::pair{8.0f, -4.0f}, std::pair{5.2f, -2.6f}, std::pair{4.9f, 4.9f}})
    {
        SCOPED_TRACE(fall);
        tumble->m_airTime = 0.5f;
        tumble->m_groundTime = 0.0f;
        collision->SetMoveVelocity(Math::KyVector2(0.0f, fall));
        machine->Tick(kDt);
        EXPECT_FLOAT_EQ(collision->GetVerticalSpeed(), after);
    }
    // Airborne for over 12 s: 1/32 of the horizontal speed goes each tick
    // and a rise turns towards a fall at 12.
    Lift(agent, -40.0f);
    tumble->m_airTime = 12.5f;
    tumble->m_stillTime = 0.0f;
    collision->SetMoveVelocity(Math::KyVector2(8.0f, -2.0f));
    machine->Tick(kDt);
    EXPECT_FLOAT_EQ(collision->GetMoveSpeed(), 8.0f * 0.96875f);
    EXPECT_NEAR(collision->GetVerticalSpeed(), -2.0f + 12.0f * kDt, 1e-5f);
}

TEST_F(FbiAgentTest, JugglePushesDecayAndTheMinimumRefreshBlocksWeakOnesUnlessForced)
{
    m_machineXml = "<fbistatemachine serial='7'><juggle><pushvert>-10</pushvert><decayvert>0.5</decayvert>"
                   "<minrefreshvert>-3</minrefreshvert><time>2</time><reactivate>0</reactivate></juggle>"
                   "</fbistatemachine>";
    KyEntity* agent = MakeAgent("", {0.0f, -40.0f});
    Fbi* machine = MachineOf(agent);
    Lift(agent, -40.0f);
    KyComponentCollision* collision = machine->GetCollision();
    ASSERT_FALSE(collision->IsOnGround());
    const float pushes[] = {-10.0f, -5.0f, 0.0f};
    for (float push : pushes)
    {
        collision->SetVerticalSpeed(0.0f);
        Hurt(machine, {1.0f, 0.0f}, 1.0f, 1, true);
        EXPECT_EQ(Top(machine), "juggle");
        EXPECT_FLOAT_EQ(collision->GetVerticalSpeed(), push);
    }
    collision->SetVerticalSpeed(0.0f);
    machine->ApplyJuggle(-2.5f);
    EXPECT_FLOAT_EQ(collision->GetVerticalSpeed(), -2.5f) << "a replayed juggle is forced";

    // Shots that do not juggle (kind 0) and hits on the ground leave it be.
    machine->GetStateStack().ChangeState("idle", 0.0f, true);
    Hurt(machine, {1.0f, 0.0f}, 1.0f, 0, true);
    EXPECT_EQ(Top(machine), "idle");

    // A juggled agent that dies stays up with its hit box on.
    Hurt(machine, {1.0f, 0.0f}, 1.0f, 2, true);
    ASSERT_EQ(Top(machine), "juggle");
    m_alive = false;
    KyEntityMessage death(KyHash::Compute("InformDeath"));
    machine->HandleMessage(death);
    EXPECT_EQ(Top(machine), "juggle");
    KyEntityMessage post(KyHash::Compute("PostTick"));
    post.SetArgument(kDt);
    post.SetResult(false);
    machine->HandleMessage(post);
    EXPECT_EQ(Count("SetCollisionHitBoxEnabled"), 1);
}

TEST_F(FbiAgentTest, AFlinchNeedsTheChanceAndAnAppliedHitOnTheGround)
{
    m_machineXml = "<fbistatemachine serial='7'><flinchchance>1</flinchchance></fbistatemachine>";
    KyEntity* agent = MakeAgent();
    Fbi* machine = MachineOf(agent);
    Tick(machine, 2);
    Hurt(machine, {1.0f, 0.0f}, 1.0f, 0, false);
    EXPECT_EQ(Top(machine), "idle") << "a hit that took nothing";
    Hurt(machine, {1.0f, 0.0f}, 1.0f, 0, true);
    ASSERT_EQ(Top(machine), "flinch");
    const std::string label = Label(agent);
    EXPECT_TRUE(label == "hit1" || label == "hit2" || label == "hit3") << label;
    machine->GetStateStack().ChangeState("idle", 0.0f, true);
    m_machineXml = "<fbistatemachine serial='7'/>";  // -1: never
    Fbi* steady = MachineOf(MakeAgent("", {10.0f, 0.0f}));
    Tick(steady, 2);
    Hurt(steady, {1.0f, 0.0f}, 1.0f, 0, true);
    EXPECT_EQ(Top(steady), "idle");
}

// --- deaths ---------------------------------------------------------------------------------------

// A death information record from its XML text.
void ReadDeathInfo(Fbi* machine, const std::string& xml)
{
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    machine->GetDeathInfo() = KyDeathStateInfo();
    machine->GetDeathInfo().FromXML(document.RootElement());
}

// Agents made from a template share its death information, which they only
// read; one whose information is changed gets its own, and the template and
// the other agents keep theirs.
TEST_F(FbiAgentTest, ClonesShareTheTemplatesDeathInformationUntilOneChangesIts)
{
    Fbi* source = MachineOf(MakeAgent());
    const std::string states = "<groups><group><name>gd</name><state>sd</state></group></groups>"
                               "<states><state><name>sd</name><anim>death_burn</anim></state></states>";
    ReadDeathInfo(source, "<deathinfo><triggers><trigger><name>default</name><group>gd</group></trigger></triggers>" +
                              states + "</deathinfo>");
    std::unique_ptr<KyComponentBase> first(Fbi::Clone(source));
    std::unique_ptr<KyComponentBase> second(Fbi::Clone(source));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const Fbi& a = static_cast<const Fbi&>(*first);
    Fbi& b = static_cast<Fbi&>(*second);
    EXPECT_EQ(&a.DeathInfo(), &source->DeathInfo());
    EXPECT_EQ(&b.DeathInfo(), &source->DeathInfo());

    b.GetDeathInfo().m_triggers.clear();
    EXPECT_NE(&b.DeathInfo(), &source->DeathInfo());
    EXPECT_TRUE(b.DeathInfo().m_triggers.empty());
    EXPECT_EQ(source->DeathInfo().m_triggers.size(), 1u);
    EXPECT_EQ(&a.DeathInfo(), &source->DeathInfo());
    EXPECT_EQ(a.DeathInfo().m_states.size(), 1u);

    // The template's own change leaves the agents made before it as they were.
    source->GetDeathInfo().m_states.clear();
    EXPECT_TRUE(source->DeathInfo().m_states.empty());
    EXPECT_EQ(a.DeathInfo().m_states.size(), 1u);
}

TEST_F(FbiAgentTest, TheDeathWalksTheTriggerEntriesWithOneSeededDrawEachAndSkipsGoreOnlyOnes)
{
    Fbi* machine = MachineOf(MakeAgent());
    // The draws every peer makes: a generator seeded with the network id.
    KyRandNumGenerator<KyRandomSeed> random;
    random.Reseed(uint32_t(machine->GetEntity()->GetNetworkId()));
    const float u1 = random.RandUnit();
    const float u2 = random.RandUnit();
    auto chance = [](float percent) { return std::to_string(int(std::clamp(percent, 1.0f, 99.0f))); };
    const std::string states = "<groups><group><name>ga</name><state>sa</state></group>"
                               "<group><name>gb</name><state>sb</state></group>"
                               "<group><name>gd</name><state>sd</state></group>"
                               "<group><name>gg</name><state>sg</state></group></groups>"
                               "<states><state><name>sa</name><anim>death_fall</anim></state>"
                               "<state><name>sb</name><anim>death_burn</anim></state>"
                               "<state><name>sd</name><anim>death</anim></state>"
                               "<state><name>sg</name><anim>death_gib</anim><gorerequired>1</gorerequired></state>"
                               "</states>";
    auto choose = [&](const std::string& entries) {
        ReadDeathInfo(machine, "<deathinfo><triggers><trigger><name>shot</name>" + entries +
                                   "</trigger><trigger><name>default</name><group>gd</group></trigger></triggers>" +
                                   states + "</deathinfo>");
        machine->SetRecordedDeathTrigger(KyHash::Compute("shot"));
        machine->ChooseDeathState();
        return std::string(machine->GetDeathState().animation.CStr());
    };
    // {a at just under the draw, b certain}: a fails its draw, b is chosen.
    EXPECT_EQ(choose("<group>ga<chance>" + chance(u1 * 100.0f - 2.0f) + "</chance></group><group>gb</group>"),
              "death_burn");
    EXPECT_EQ(choose("<group>ga<chance>" + chance(u1 * 100.0f + 2.0f) + "</chance></group><group>gb</group>"),
              "death_fall");
    // A gore-only entry (gore is off here) takes no draw: the next entry
    // meets the first draw.
    const float between = (u1 + u2) * 50.0f;
    const bool firstPasses = between > u1 * 100.0f;
    EXPECT_EQ(choose("<group>gg</group><group>gb<chance>" + chance(between) + "</chance></group>"),
              firstPasses ? "death_burn" : "death");
    EXPECT_FALSE(machine->IsDefaultDeath());
    EXPECT_EQ(choose("<group>gg</group>"), "death") << "nothing passes: the default";
    EXPECT_TRUE(machine->IsDefaultDeath());

    // Without death information the agent tumbles, then plays "death".
    machine->GetDeathInfo() = KyDeathStateInfo();
    machine->ChooseDeathState();
    EXPECT_TRUE(machine->GetDeathState().useTumble);
    EXPECT_STREQ(machine->GetDeathState().animation.CStr(), "death");
}

TEST_F(FbiAgentTest, TheDeathPushIsClampedAndTheBodyGoesFourTenthsAfterItsAnimationRests)
{
    KyEntity* agent = MakeAgent();
    Fbi* machine = MachineOf(agent);
    Tick(machine, 2);
    ReadDeathInfo(machine, "<deathinfo><triggers><trigger><name>default</name><group>g</group></trigger></triggers>"
                           "<groups><group><name>g</name><state>s</state></group></groups><states><state>"
                           "<name>s</name><anim>death_fall</anim><animpush><minmagnitude>2</minmagnitude>"
                           "<maxmagnitude>6</maxmagnitude></animpush></state></states></deathinfo>");
    machine->SetHurtPush(Math::KyVector2(10.0f, 3.0f));
    m_alive = false;
    KyEntityMessage death(KyHash::Compute("InformDeath"));
    machine->HandleMessage(death);
    ASSERT_EQ(Top(machine), "death");
    auto* dying = static_cast<Fbi::StateDeath*>(machine->FindState("death"));
    const Math::KyVector2 v = dying->m_pushVelocity;
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y), 6.0f, 1e-4f);
    EXPECT_GT(v.x, 0.0f);
    EXPECT_LT(v.y, 0.0f) << "up and away from the hit";
    EXPECT_EQ(Label(agent), "death_fall");

    // The animation plays to its "deathstop" frame and rests there.
    KyMovieClipRef guy = agent->GetComponent<KyGraphicComponent>()->GetClip()->GetChildByName("guy");
    const uint16_t stop = guy.GetFrameNumberFromLabel("deathstop");
    ASSERT_GT(stop, 0);
    for (int i = 0; i < 40 && guy.IsPlaying(); ++i)
    {
        Advance(agent);
        machine->Tick(0.0f);
    }
    EXPECT_FALSE(guy.IsPlaying());
    EXPECT_EQ(guy.GetCurrentFrame(), stop);
    for (int i = 0; i < 3; ++i)
        machine->Tick(0.125f);
    EXPECT_EQ(Count("RequestDespawnDueToDeath"), 0) << "0.375 s is too soon";
    machine->Tick(0.125f);
    EXPECT_EQ(Count("RequestDespawnDueToDeath"), 1);
}

// An agent without a drawing has no animation to wait for: its death rests
// at once and the body goes after the same delay.
TEST_F(FbiAgentTest, WithoutADrawingTheDeathRestsAtOnceAndTheBodyGoesAfterTheDelay)
{
    KyEntity* agent = MakeAgent("", {0.0f, 0.0f}, "");
    ASSERT_EQ(agent->GetComponent<KyGraphicComponent>(), nullptr);
    Fbi* machine = MachineOf(agent);
    Tick(machine, 2);
    ReadDeathInfo(machine, "<deathinfo><triggers><trigger><name>default</name><group>g</group></trigger></triggers>"
                           "<groups><group><name>g</name><state>s</state></group></groups><states><state>"
                           "<name>s</name><anim>death_fall</anim></state></states></deathinfo>");
    m_alive = false;
    KyEntityMessage death(KyHash::Compute("InformDeath"));
    machine->HandleMessage(death);
    ASSERT_EQ(Top(machine), "death");
    for (int i = 0; i < 3; ++i)
        machine->Tick(0.125f);
    EXPECT_EQ(Count("RequestDespawnDueToDeath"), 0) << "0.375 s is too soon";
    machine->Tick(0.125f);
    EXPECT_EQ(Count("RequestDespawnDueToDeath"), 1);
}

TEST_F(FbiAgentTest, AnAgentScreamsWhenKnockedOffItsFeetAndCriesOutAsItDies)
{
    KyEntity* agent = MakeAgent();
    Fbi* machine = MachineOf(agent);
    std::vector<std::string> sounds;
    m_recorder->m_onMessage = [this, &sounds](KyEntityMessage& message) {
        if (message.GetId() == KyHash::Compute("RequestPlaySound"))
            if (const KySoundMessage::tSoundInfo* info = KySoundMessage::GetSoundInfo(message))
                sounds.push_back(info->name.CStr());
        return Answer(message);
    };
    Tick(machine, 2);
    // Without death information a dying agent tumbles first.
    m_alive = false;
    KyEntityMessage death(KyHash::Compute("InformDeath"));
    machine->HandleMessage(death);
    ASSERT_EQ(Top(machine), "tumble");
    EXPECT_EQ(sounds, std::vector<std::string>{"sb_fbi_scream"});
    machine->GetStateStack().ChangeState("death", 0.0f, true);
    EXPECT_EQ(sounds, (std::vector<std::string>{"sb_fbi_scream", "sb_fbi_death"}));
}

TEST_F(FbiAgentTest, ARiggedAgentExplodesOnceAtItsFirstContactAfterDying)
{
    KyEntity* agent = MakeAgent();
    Fbi* machine = MachineOf(agent);
    Tick(machine, 2);
    machine->SetBodyFlag(Fbi::kBodyExplodeOnDeath, true);
    m_alive = false;
    machine->GetStateStack().ChangeState("death", 0.0f, true);
    auto* dying = static_cast<Fbi::StateDeath*>(machine->FindState("death"));
    KyEntityMessage post(KyHash::Compute("PostTick"));
    post.SetArgument(kDt);
    post.SetResult(false);
    for (int i = 0; i < 3; ++i)
    {
        Step();
        machine->HandleMessage(post);
    }
    EXPECT_EQ(dying->m_explosions, 1);
    EXPECT_EQ(Count("RemoveBackpack"), 1);
    EXPECT_EQ(machine->GetBodyFlags() & Fbi::kBodyExplodeOnDeath, 0);
}

// An explosion's push particle rides on the pushed agent for the push's
// particle time; a second push takes the first one's off at once.
TEST_F(FbiAgentTest, APushParticleRidesOnTheAgentForItsTimeAndANewPushReplacesIt)
{
    KyParticleManager particles(nullptr);
    ASSERT_TRUE(particles.AddEffectTemplate("pushfx", new KyParticleEffectTemplate()));
    KyEntity* agent = MakeAgent();
    auto* emitter = new KyParticleEmitterComponent();
    emitter->SetParticleManager(&particles);
    agent->AddComponent(emitter);
    struct Gone
    {
        KyEntity* entity;
        ~Gone() { entity->Destroy(); }
    } gone{agent};
    Fbi* machine = MachineOf(agent);
    Tick(machine, 2);
    KyExplodePushData blast;
    blast.range = 4.0f;
    blast.maxpower = 10.0f;
    blast.pushparticle = "pushfx";
    blast.particleposttime = 0.5f;
    auto push = [&] {
        machine->GetStateStack().ChangeState("idle", 0.0f, true);
        KyEntityMessage message(KyHash::Compute("RequestExplodePush"));
        message.SetArgument<const KyExplodePushData*>(&blast);
        message.SetResult(Math::KyVector2(agent->GetPosition().x - 1.0f, agent->GetPosition().y));
        return machine->HandleMessage(message);
    };
    ASSERT_EQ(push(), kMsgResultHandled);
    ASSERT_EQ(emitter->GetActiveEffects().size(), 1u);
    KyParticleEffect* first = machine->GetTimedEffect();
    EXPECT_EQ(first, emitter->GetActiveEffects()[0]);
    EXPECT_FLOAT_EQ(machine->GetTimedEffectTime(), 0.5f);
    machine->Tick(0.25f);
    EXPECT_EQ(emitter->GetActiveEffects().size(), 1u) << "a quarter second in";
    ASSERT_EQ(push(), kMsgResultHandled);
    ASSERT_EQ(emitter->GetActiveEffects().size(), 1u) << "the first one is off";
    EXPECT_NE(emitter->GetActiveEffects()[0], first);
    EXPECT_FLOAT_EQ(machine->GetTimedEffectTime(), 0.5f);
    machine->Tick(0.25f);
    EXPECT_EQ(emitter->GetActiveEffects().size(), 1u);
    machine->Tick(0.25f);
    EXPECT_TRUE(emitter->GetActiveEffects().empty()) << "its time is up";
    EXPECT_EQ(machine->GetTimedEffect(), nullptr);
}

// The death's burst is thrown along the launch (the hurt push plus the body's
// push), its pieces are made once, as many as the entry says, facing as the
// agent did and dressed as it was (its equipment and palettes are asked for).
TEST_F(FbiAgentTest, TheDeathBurstIsThrownAlongTheLaunchAndItsPiecesWearTheAgentsLook)
{
    KyParticleManager particles(nullptr);
    ASSERT_TRUE(particles.AddEffectTemplate("chunks", new KyParticleEffectTemplate()));
    ASSERT_TRUE(particles.AddEffectTemplate("smoke", new KyParticleEffectTemplate()));
    KyParticleUtil::SetParticleManager(&particles);
    KyPickupTest::Templates templates;
    templates.Add("piece", "<t><entity name='piece'><gorepiece serial='1'><lifetime>1</lifetime></gorepiece>"
                           "</entity></t>");
    KyPickupTest::Layers layers;
    KyGameServices& services = KyGameServices::Get();
    services.m_levelTemplates = &templates;
    services.m_layerManager = &layers;
    struct Restore
    {
        ~Restore()
        {
            KyParticleUtil::SetParticleManager(nullptr);
            KyGameServices::Get().m_levelTemplates = nullptr;
            KyGameServices::Get().m_layerManager = nullptr;
        }
    } restore;

    KyEntity* agent = MakeAgent();
    Fbi* machine = MachineOf(agent);
    Tick(machine, 2);
    agent->SetScaleX(-1.0f);
    ReadDeathInfo(machine, "<deathinfo><triggers><trigger><name>default</name><group>g</group></trigger></triggers>"
                           "<groups><group><name>g</name><state>s</state></group></groups><states><state>"
                           "<name>s</name><anim>death_fall</anim><particle><name>chunks</name>"
                           "<impactmult><min>0.5</min><max>0.5</max></impactmult>"
                           "<impactadd><min>2</min><max>2</max></impactadd></particle><particle>smoke</particle>"
                           "<goreentity><name>piece</name><spawn><min>2</min><max>2</max></spawn></goreentity>"
                           "</state></states></deathinfo>");
    machine->SetHurtPush(Math::KyVector2(3.0f, -4.0f));
    machine->ChooseDeathState();
    machine->GetStateStack().ChangeState("death", 0.0f, true);
    const KyComponentCollision* collision = machine->GetCollision();
    const Math::KyVector2 launch(3.0f + collision->GetPushVelocity(), -4.0f + collision->GetVerticalSpeed());
    const float length = std::sqrt(launch.x * launch.x + launch.y * launch.y);
    KyEntityMessage post(KyHash::Compute("PostTick"));
    post.SetArgument(kDt);
    post.SetResult(false);
    machine->HandleMessage(post);
    machine->HandleMessage(post);

    std::vector<const KyParticleEffect*> effects;
    for (const KyParticleEffect* effect = particles.GetEffectPool().GetActiveHead(); effect != nullptr;
         effect = effect->m_next)
        effects.push_back(effect);
    ASSERT_EQ(effects.size(), 2u) << "once per death";
    const KyParticleEffect* shaped = effects[0]->m_impactFactor != 0.0f ? effects[0] : effects[1];
    const KyParticleEffect* plain = shaped == effects[0] ? effects[1] : effects[0];
    EXPECT_FLOAT_EQ(shaped->m_impactFactor, 0.5f);
    EXPECT_NEAR(shaped->m_impactDirection.x, launch.x / length, 1e-5f);
    EXPECT_NEAR(shaped->m_impactDirection.y, launch.y / length, 1e-5f);
    EXPECT_NEAR(shaped->m_velocityBoost.x, 2.0f * launch.x, 1e-5f);
    EXPECT_NEAR(shaped->m_velocityBoost.y, 2.0f * launch.y, 1e-5f);
    EXPECT_EQ(plain->m_impactFactor, 0.0f) << "no ranges, no shaping";
    EXPECT_EQ(plain->m_velocityBoost, Math::KyVector2());

    auto* dying = static_cast<Fbi::StateDeath*>(machine->FindState("death"));
    EXPECT_EQ(dying->m_gorePieces, 2);
    EXPECT_EQ(Count("QueryEquipmentDisplayInfo"), 1);
    EXPECT_EQ(Count("QueryPalettes"), 1);
    KyEntity* piece = KyEntityMgr::GetInstance()->GetEntityByName("piece").Get();
    ASSERT_NE(piece, nullptr);
    EXPECT_FLOAT_EQ(piece->GetScale().x, -1.0f) << "facing as the agent did";
    EXPECT_FLOAT_EQ(piece->GetComponent<KyGorePieceComponent>()->GetTimeLeft(), 1.0f) << "configured";
}

// The shipped grunt torn apart: its scraps ("gib_chunks") burst along the
// blast with the shipped ranges and one to three shipped pieces fly off.
TEST_F(FbiAgentTest, TheShippedGruntTornApartThrowsItsScrapsAlongTheBlastAndOneToThreePieces)
{
    KyParticleManager particles(nullptr);
    tinyxml2::XMLDocument shipped;
    ASSERT_EQ(shipped.LoadFile(KY_SOURCE_DIR "/data/design/global/particles.xml"), tinyxml2::XML_SUCCESS);
    ASSERT_TRUE(KyParticleXMLParser::ParseDocument(&particles, shipped));
    ASSERT_NE(particles.FindEffectTemplate("gib_chunks"), nullptr);
    EXPECT_STREQ(particles.FindEffectTemplate("gib_chunks")->particles.at(0).asset.CStr(), "agent.gib");
    KyParticleUtil::SetParticleManager(&particles);
    KyPickupTest::Templates templates;
    templates.Add("gib_human", KyPickupTest::ReadDataFile("design/character/gib_human.xml"));
    // The pieces (drawn with the agents' art) go before the art does.
    struct Pieces : KyPickupTest::Layers
    {
        bool AddToLayer(int32_t, KyDisplayNodeObject* node, int32_t) override
        {
            made.push_back(static_cast<KyEntity*>(node));
            return true;
        }
        ~Pieces()
        {
            for (KyEntity* piece : made)
                piece->Destroy();
        }
        std::vector<KyEntity*> made;
    } layers;
    KyGameServices& services = KyGameServices::Get();
    services.m_levelTemplates = &templates;
    services.m_layerManager = &layers;
    struct Restore
    {
        ~Restore()
        {
            KyParticleUtil::SetParticleManager(nullptr);
            KyGameServices::Get().m_levelTemplates = nullptr;
            KyGameServices::Get().m_layerManager = nullptr;
        }
    } restore;

    KyEntity* agent = MakeAgent();
    Fbi* machine = MachineOf(agent);
    Tick(machine, 2);
    ReadDeathInfo(machine, KyPickupTest::ReadDataFile("design/global/deathinfo_grunt.xml"));
    // A blast that always tears it apart (the shipped one does half the time).
    tinyxml2::XMLDocument blast;
    ASSERT_EQ(blast.Parse("<deathinfo><triggers><trigger><name>blast</name><group>gib</group></trigger></triggers>"
                          "</deathinfo>"),
              tinyxml2::XML_SUCCESS);
    machine->GetDeathInfo().FromXML(blast.RootElement());
    ASSERT_TRUE(machine->SelectDeathStateForTrigger(KyHash::Compute("blast"), true));
    ASSERT_STREQ(machine->GetDeathState().animation.CStr(), "death_gib");
    machine->SetHurtPush(Math::KyVector2(6.0f, -2.0f));
    machine->GetStateStack().ChangeState("death", 0.0f, true);
    const KyComponentCollision* collision = machine->GetCollision();
    const Math::KyVector2 launch(6.0f + collision->GetPushVelocity(), -2.0f + collision->GetVerticalSpeed());
    KyEntityMessage post(KyHash::Compute("PostTick"));
    post.SetArgument(kDt);
    post.SetResult(false);
    machine->HandleMessage(post);

    const KyParticleEffect* scraps = particles.GetEffectPool().GetActiveHead();
    ASSERT_NE(scraps, nullptr);
    EXPECT_GE(scraps->m_impactFactor, 0.5f);
    EXPECT_LE(scraps->m_impactFactor, 1.0f);
    const float boost = scraps->m_velocityBoost.x / launch.x;
    EXPECT_GE(boost, 0.33f);
    EXPECT_LE(boost, 0.66f);
    EXPECT_NEAR(scraps->m_velocityBoost.y, boost * launch.y, 1e-4f);
    auto* dying = static_cast<Fbi::StateDeath*>(machine->FindState("death"));
    EXPECT_GE(dying->m_gorePieces, 1);
    EXPECT_LE(dying->m_gorePieces, 3);
    EXPECT_EQ(int32_t(layers.made.size()), dying->m_gorePieces);
    for (KyEntity* piece : layers.made)
    {
        ASSERT_NE(piece->GetComponent<KyGorePieceComponent>(), nullptr);
        EXPECT_FLOAT_EQ(piece->GetComponent<KyGorePieceComponent>()->GetLifetime(), 2.5f) << "the shipped piece";
    }
}

// Peers place a dying body, and a body tumbling to its death, where its
// authority says without smoothing; a knock-down the agent gets up from is
// smoothed as ever.
TEST_F(FbiAgentTest, ADyingBodyAndAFatalTumbleSnapToTheReplicatedPosition)
{
    KyEntity* agent = MakeAgent("<networkposition serial='9'><correctionspeed>4</correctionspeed></networkposition>");
    auto* position = agent->GetComponent<KyNetworkPositionComponent>();
    ASSERT_NE(position, nullptr);
    Fbi* machine = MachineOf(agent);
    Tick(machine, 2);
    machine->GetStateStack().ChangeState("tumble", 0.0f, true);
    EXPECT_FALSE(position->IsSnapping()) << "a live agent's tumble";
    machine->GetStateStack().ChangeState("idle", 0.0f, true);
    // Without death information a death tumbles first.
    m_alive = false;
    machine->ChooseDeathState();
    machine->GetStateStack().ChangeState("tumble", 0.0f, true);
    EXPECT_TRUE(position->IsSnapping());
    machine->GetStateStack().ChangeState("death", 0.0f, true);
    EXPECT_TRUE(position->IsSnapping());
    machine->GetStateStack().ChangeState("idle", 0.0f, true);
    EXPECT_FALSE(position->IsSnapping()) << "cleared as the state is left";
}

// --- spawn entrances ----------------------------------------------------------------------------

TEST_F(FbiAgentTest, TheSameSpawnSeedAndViewGiveTheSameEntranceAndUnknownTypesWarn)
{
    for (uint32_t seed : {1u, 2u, 20261216u})
        for (bool visible : {false, true})
        {
            SCOPED_TRACE(std::to_string(seed) + (visible ? " visible" : " off screen"));
            KyEntity* first = MakeAgent("", {float(seed % 50), 0.0f}, "agent", false);
            KyEntity* second = MakeAgent("", {float(seed % 50) + 1.0f, 0.0f}, "agent", false);
            Spawn(first, 0, seed, visible);
            Spawn(second, 0, seed, visible);
            auto* a = static_cast<Fbi::StateSpawn*>(MachineOf(first)->FindState("spawn"));
            auto* b = static_cast<Fbi::StateSpawn*>(MachineOf(second)->FindState("spawn"));
            EXPECT_EQ(Top(MachineOf(first)), Top(MachineOf(second)));
            EXPECT_FLOAT_EQ(a->m_weight, b->m_weight);
            EXPECT_EQ(a->m_peek, b->m_peek);
            EXPECT_EQ(MachineOf(first)->GetJumpData().flag, MachineOf(second)->GetJumpData().flag);
            // The draws in order: weight, peek (only in view), double jump.
            KyRandNumGenerator<KyRandomSeed> random;
            random.Reseed(seed);
            const float weight = 1.0f + random.RandUnit() * 0.1f - 0.05f;
            EXPECT_FLOAT_EQ(a->m_weight, weight);
            EXPECT_GE(a->m_weight, 0.95f);
            EXPECT_LE(a->m_weight, 1.05f);
            const bool peek = visible && random.RandUnit() < 0.5f;
            EXPECT_EQ(a->m_peek, peek);
            EXPECT_EQ(MachineOf(first)->GetJumpData().flag, random.RandUnit() < 0.5f);
            EXPECT_EQ(a->m_draws, visible ? 3u : 2u);
            EXPECT_FLOAT_EQ(MachineOf(first)->GetJumpData().speedX, -5.0f * weight);
            EXPECT_EQ(Top(MachineOf(first)), peek ? "spawn" : "jump");
        }
    // The fourth draw, only with an explode chance: rigged when the chance
    // beats it.
    KyRandNumGenerator<KyRandomSeed> random;
    random.Reseed(7);
    random.RandUnit();
    random.RandUnit();
    const float fourth = random.RandUnit();
    for (float chance : {0.0f, std::max(0.0f, fourth - 0.01f), std::min(1.0f, fourth + 0.01f)})
    {
        SCOPED_TRACE(chance);
        KyEntity* rigged = MakeAgent("<tunablevars><explodeondeathchance>" + std::to_string(chance) +
                                         "</explodeondeathchance></tunablevars>",
                                     {70.0f + chance, 0.0f}, "agent", false);
        Spawn(rigged, 0, 7, false);
        const auto* spawn = static_cast<Fbi::StateSpawn*>(MachineOf(rigged)->FindState("spawn"));
        EXPECT_EQ(spawn->m_draws, chance > 0.0f ? 3u : 2u);
        EXPECT_EQ((MachineOf(rigged)->GetBodyFlags() & Fbi::kBodyExplodeOnDeath) != 0, chance > fourth);
    }
    KyCapturingLogListener log;
    KyEntity* odd = MakeAgent("", {60.0f, 0.0f}, "agent", false);
    Spawn(odd, 9);
    EXPECT_EQ(log.Count("Unhandled spawn animation type"), 1);
    EXPECT_EQ(Top(MachineOf(odd)), "spawn");
    Spawn(odd, 6);
    EXPECT_EQ(Top(MachineOf(odd)), "assemble");
}

// --- rides and flips ----------------------------------------------------------------------------

TEST_F(FbiAgentTest, AnArmouredAgentThrowsItsRiderAheadAndUpOnTheAttackFrame)
{
    KyEntity* agent = MakeAgent();
    Fbi* machine = MachineOf(agent);
    Tick(machine, 2);
    MakeRider();
    m_armor = true;
    agent->SetScaleX(-1.0f);
    KyEntityMessage ride(KyHash::Compute("DuvevRideStart"));
    ride.SetArgument(m_rider);
    machine->HandleMessage(ride);
    ASSERT_EQ(Top(machine), "resistride");
    for (int i = 0; i < 60 && m_thrown.empty(); ++i)
    {
        Advance(agent);
        Tick(machine);
    }
    ASSERT_FALSE(m_thrown.empty());
    EXPECT_FLOAT_EQ(m_thrown[0].x, -8.0f);
    EXPECT_FLOAT_EQ(m_thrown[0].y, -2.0f);
}

TEST_F(FbiAgentTest, ARideDrawsTheSameOnEveryPeerAndAFlipLandsInAFacePlant)
{
    KyEntity* agent = MakeAgent();
    Fbi* machine = MachineOf(agent);
    Tick(machine, 2);
    KyEntityMessage ride(KyHash::Compute("DuvevRideStart"));
    ride.SetArgument(KyEntityHandle());
    machine->HandleMessage(ride);
    ASSERT_EQ(Top(machine), "alienride");
    EXPECT_EQ(Label(agent), "fbialien");
    auto* freakout = static_cast<Fbi::StateDuvevRideFreakout*>(machine->FindState("alienride"));
    const float timer = freakout->m_freakTimer;
    machine->GetStateStack().ChangeState("idle", 0.0f, true);
    machine->HandleMessage(ride);
    EXPECT_FLOAT_EQ(freakout->m_freakTimer, timer) << "reseeded from the network id at every entry";

    // The flip: spin rate by the spin count, the arc, then 25 ms on the ground.
    for (auto [spins, rate] : {std::pair{uint8_t(0), 47.12389f}, std::pair{uint8_t(2), 94.24778f}})
    {
        machine->GetStateStack().ChangeState("idle", 0.0f, true);
        KyDuvevRideMessage::RequestGetFlipped(agent->GetHandle(), KyEntityHandle(), Math::KyVector2(3.0f, -4.0f),
                                              spins, 0);
        ASSERT_EQ(Top(machine), "getflipped");
        auto* flipped = static_cast<Fbi::StateGetFlipped*>(machine->FindState("getflipped"));
        EXPECT_NEAR(flipped->m_spinRate, rate, 1e-3f);
    }
    auto* flipped = static_cast<Fbi::StateGetFlipped*>(machine->FindState("getflipped"));
    KyEntityMessage post(KyHash::Compute("PostTick"));
    post.SetArgument(0.02f);
    post.SetResult(false);
    machine->Tick(0.1f);  // the arc is over
    machine->HandleMessage(post);
    ASSERT_EQ(flipped->m_phase, 1);
    // Thrown, it comes down.
    KyComponentCollision* collision = machine->GetCollision();
    collision->SetGravity(20.0f);
    collision->SetStepTime(kDt);
    collision->SetPushVelocity(Math::KyVector2(), nullptr);
    for (int i = 0; i < 240 && !KyGameEntityUtils::IsCollisionFlagSet(agent->GetHandle()); ++i)
        Step();
    ASSERT_TRUE(KyGameEntityUtils::IsCollisionFlagSet(agent->GetHandle()));
    machine->HandleMessage(post);
    EXPECT_EQ(Top(machine), "getflipped") << "20 ms on the ground";
    machine->HandleMessage(post);
    EXPECT_EQ(Top(machine), "faceplant") << "past 25 ms";
}

TEST_F(FbiAgentTest, TheHeadRideRollComesFirstAtStartPlusRepeatAndThrowsTheRiderInATumble)
{
    KyAiDirectorSettings* settings = InstallDesignSettings();
    settings->headridetumblechancestart = 3.0f;
    settings->headridetumblechancetime = 2.0f;
    settings->headridetumblechance = 100.0f;  // every roll that is made tumbles
    Fbi* machine = MachineOf(MakeAgent());
    Tick(machine, 2);
    KyEntityMessage ride(KyHash::Compute("DuvevRideStart"));
    ride.SetArgument(KyEntityHandle());
    machine->HandleMessage(ride);
    ASSERT_EQ(Top(machine), "alienride");
    for (int i = 0; i < 19; ++i)
        machine->Tick(0.25f);
    EXPECT_EQ(Top(machine), "alienride") << "the first expiry at 3 s only arms the roll";
    machine->Tick(0.25f);
    EXPECT_EQ(Top(machine), "tumble") << "the first roll at 5 s";
}

// --- replication -----------------------------------------------------------------------------------

TEST_F(FbiAgentTest, TheMoveByteCarriesTheHopBackAndTheFirstFlagOnlyOnce)
{
    struct Case
    {
        int32_t move, roll, hop;
        bool hold, drop;
        uint8_t packed;
    };
    const Case cases[] = {{1, 0, 0, false, false, 0x01}, {2, 1, 0, true, false, 0x16},
                          {0, 0, 2, false, false, 0x80}, {0, 0, 1, true, true, 0x70}};
    for (const Case& c : cases)
    {
        tControlData control;
        control.move = c.move;
        control.roll = c.roll;
        control.extra = c.hop;
        control.hold = c.hold;
        control.dropDown = c.drop;
        EXPECT_EQ(Fbi::PackControl(control), c.packed);
        const tControlData back = Fbi::UnpackControl(c.packed);
        EXPECT_EQ(back.move, c.move);
        EXPECT_EQ(back.roll, c.roll);
        EXPECT_EQ(back.extra, c.hop) << "a hop back reaches the other peers";
        EXPECT_EQ(back.hold, c.hold);
        EXPECT_EQ(back.dropDown, c.drop);
    }

    // The air shot goes out once: the jetpack agent's, or else the parachutist's.
    Fbi* machine = MachineOf(MakeAgent());
    uint8_t bodies[Fbi::kEventCount][Fbi::kMaxEventBytes];
    size_t sizes[Fbi::kEventCount];
    auto kinds = [&](uint8_t actions) {
        machine->RaiseAction(actions);
        const size_t count = machine->EncodeNetworkEvents(bodies, sizes);
        machine->ResetSentEvents();
        std::vector<uint8_t> out;
        for (size_t i = 0; i < count; ++i)
            out.push_back(bodies[i][0]);
        return out;
    };
    using Kinds = std::vector<uint8_t>;
    kinds(0);  // (the standing agent's first ground record)
    EXPECT_EQ(kinds(Fbi::kActionJetpackShoot | Fbi::kActionParachuteShoot), (Kinds{Fbi::kEventJetpackShoot}));
    EXPECT_EQ(kinds(Fbi::kActionParachuteShoot), (Kinds{Fbi::kEventParachuteShoot}));

    // A busy tick's updates go out in their kinds' order (by which a copy
    // tells the ticks of late updates apart).
    Move(machine, 2);
    machine->RaiseSniperFlee(1);
    machine->RaiseReaction(Fbi::kReactionChargeTell | Fbi::kReactionShieldMelee | Fbi::kReactionRideStart |
                           Fbi::kReactionFacePlant);
    machine->SetFlinchEvent(1);
    machine->RaiseRide(Fbi::kRideTumble | Fbi::kRideTumbleEnded);
    machine->RaiseGround(Fbi::kGroundReached);
    machine->RecordGroundEntry(Fbi::kGroundEntryRun);
    const Kinds busy =
        kinds(Fbi::kActionJump | Fbi::kActionShoot | Fbi::kActionSniperShoot | Fbi::kActionShootEnd);
    EXPECT_EQ(busy.size(), 15u);
    for (size_t i = 1; i < busy.size(); ++i)
        EXPECT_LT(Fbi::SendOrder(busy[i - 1]), Fbi::SendOrder(busy[i])) << int(busy[i - 1]) << " " << int(busy[i]);
    EXPECT_EQ(Fbi::SendOrder(Fbi::kEventCount), -1);
}

// The facing goes out with the ground record whenever it turns on the
// ground (idle, run, turn), once; a turn in the air waits for the ground.
TEST_F(FbiAgentTest, TheFacingGoesOutWhenItTurnsOnTheGroundOnceAndNeverFromTheAir)
{
    KyEntity* agent = MakeAgent();
    Fbi* machine = MachineOf(agent);
    uint8_t bodies[Fbi::kEventCount][Fbi::kMaxEventBytes];
    size_t sizes[Fbi::kEventCount];
    auto groundRecordSent = [&]() {
        const size_t count = machine->EncodeNetworkEvents(bodies, sizes);
        machine->ResetSentEvents();
        bool sent = false;
        for (size_t i = 0; i < count; ++i)
            sent = sent || bodies[i][0] == Fbi::kEventGroundEntries;
        return sent;
    };
    struct Step
    {
        const char* state;
        bool left;
        bool sent;
    };
    // Entering a state sends its own record first (with the facing before
    // the step's turn).
    const Step steps[] = {
        {"idle", true, true},  {"idle", true, false}, {"fall", false, false}, {"fall", false, false},
        {"run", true, true},   {"turn", false, true}, {"turn", false, false}, {"idle", true, true},
    };
    groundRecordSent();  // the standing agent's first record
    for (const Step& step : steps)
    {
        SCOPED_TRACE(std::string(step.state) + (step.left ? " left" : " right"));
        if (Top(machine) != step.state)
        {
            machine->GetStateStack().ChangeState(step.state, 0.0f, true);
            ASSERT_EQ(Top(machine), step.state);
            groundRecordSent();
        }
        agent->SetScale(step.left ? -1.0f : 1.0f, 1.0f);
        EXPECT_EQ(groundRecordSent(), step.sent);
    }
}

TEST_F(FbiAgentTest, ACopyHopsBackTumblesAndFacePlantsLikeTheAgentAndLosesNoEvent)
{
    KyFakeNetChannel channel;
    KyEntity* agent = MakeAgent();
    Fbi* host = MachineOf(agent);
    KyEntity* copyEntity = MakeAgent("", {-40.0f, 0.0f});
    copyEntity->SetAuthorityState(kEntityAuthorityRemote);
    Fbi* copy = MachineOf(copyEntity);
    uint32_t frame = 0;
    auto tick = [&] {
        ++frame;
        const size_t before = channel.m_sent.size();
        Step();
        host->Tick(kDt);
        for (size_t i = before; i < channel.m_sent.size(); ++i)
            channel.Store(frame, channel.m_sent[i].kind, channel.m_sent[i].body);
        channel.m_playback = frame;
        copy->Tick(kDt);
    };
    tick();
    Move(host, 0, 0, 2);
    ASSERT_EQ(Top(host), "hopback");
    tick();
    EXPECT_EQ(Top(copy), "hopback") << "the hop back travels in the move byte";
    Move(host, 0);  // the AI's next order asks for nothing
    host->GetStateStack().ChangeState("faceplant", 0.0f, true);
    tick();
    EXPECT_EQ(Top(copy), "faceplant");

    // Ten events waiting, one frame each: eight now, the rest on the next tick.
    copy->GetStateStack().ChangeState("idle", 0.0f, true);
    const uint8_t serial = uint8_t(copy->GetSerial() & 0xFF);
    for (int i = 0; i < 9; ++i)
        channel.Store(++frame, serial, {Fbi::kEventShootEnd});
    channel.Store(++frame, serial, {Fbi::kEventFacePlant, 0, 0, 0, 0});
    channel.m_playback = frame;
    copy->Tick(kDt);
    EXPECT_NE(Top(copy), "faceplant");
    copy->Tick(kDt);
    EXPECT_EQ(Top(copy), "faceplant") << "the tenth event is not lost";

    // Flips, face plants and juggles whose values are not numbers, or
    // absurd, are dropped.
    const std::vector<uint8_t> nan = {0, 0, 0xC0, 0x7F};
    const std::vector<uint8_t> huge = {0xF9, 0x02, 0x15, 0x50};  // 1e10
    for (const std::vector<uint8_t>& bad : {nan, huge})
    {
        std::vector<uint8_t> flip = {Fbi::kEventFlipped, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF};
        flip.insert(flip.end(), bad.begin(), bad.end());
        flip.insert(flip.end(), bad.begin(), bad.end());
        std::vector<uint8_t> face = {Fbi::kEventFacePlant};
        face.insert(face.end(), bad.begin(), bad.end());
        std::vector<uint8_t> juggle = {Fbi::kEventJuggle};
        juggle.insert(juggle.end(), bad.begin(), bad.end());
        for (const std::vector<uint8_t>& body : {flip, face, juggle})
        {
            copy->GetStateStack().ChangeState("idle", 0.0f, true);
            channel.Store(++frame, serial, body);
            channel.m_playback = frame;
            copy->Tick(kDt);
            EXPECT_TRUE(Top(copy) != "getflipped" && Top(copy) != "faceplant" && Top(copy) != "juggle")
                << int(body[0]) << " " << Top(copy);
        }
    }
}

// A copy a few frames behind its agent: an order that finds the copy still
// landing finishes the landing first, a late batch is replayed frame by
// frame, and only the agent itself ends its attack.
TEST_F(FbiAgentTest, ACopyBehindItsAgentFollowsItsStatesInTheirOrder)
{
    KyFakeNetChannel channel;
    std::vector<std::string> entered;
    Fbi* copy = nullptr;
    uint32_t frame = 0;
    float x = 0.0f;
    // A fresh copy standing in the state, then one tick replaying the events
    // (one frame each, all late together): the states it entered.
    auto replay = [&](const std::string& from, const std::vector<std::vector<uint8_t>>& events) {
        KyEntity* entity = MakeAgent("", {x, 0.0f});
        x += 10.0f;
        entity->SetAuthorityState(kEntityAuthorityRemote);
        copy = MachineOf(entity);
        copy->GetStateStack().ChangeState(from.c_str(), 0.0f, true);
        copy->GetStateStack().SetTopWatcher(
            [](void* list, const char* name) { static_cast<std::vector<std::string>*>(list)->push_back(name); },
            &entered);
        channel.m_events.clear();
        for (const std::vector<uint8_t>& body : events)
            channel.Store(++frame, uint8_t(copy->GetSerial() & 0xFF), body);
        channel.m_playback = frame;
        entered.clear();
        Step();
        copy->Tick(kDt);
        return entered;
    };
    using States = std::vector<std::string>;
    const std::vector<uint8_t> jump = {Fbi::kEventJump, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(replay("land", {jump}), (States{"idle", "jump"})) << "an agent lands into idle before it jumps";
    EXPECT_EQ(replay("turn", {jump}), (States{"idle", "jump"}));
    // Running right (the order, then the agent's run), a jump, and a frame
    // later an order to the left that the jumping agent ignored: the copy
    // jumps without turning first.
    EXPECT_EQ(replay("idle", {{Fbi::kEventMove, 2}, {Fbi::kEventGroundEntries, Fbi::kGroundEntryRun}, jump,
                              {Fbi::kEventMove, 1}}),
              (States{"run", "jump"}));

    // The target comes inside the fire distance while the shot is aimed: the
    // copy aims on until the agent's shot-ended event.
    m_fireDistance = 10.0f;
    m_hasTarget = true;
    m_shootTarget = Math::KyVector2(x + 2.0f, 0.0f);
    std::vector<uint8_t> shot = {Fbi::kEventShoot, 0, 0, 0, 0};
    const uint32_t aim = std::bit_cast<uint32_t>(1.0f);
    for (int shift = 0; shift < 32; shift += 8)
        shot.push_back(uint8_t(aim >> shift));
    shot.push_back(0);
    EXPECT_EQ(replay("idle", {shot}), (States{"shoot"}));
    Tick(copy, 30);
    EXPECT_EQ(Top(copy), "shoot") << "a copy does not call its agent's attack off";
    channel.Store(++frame, uint8_t(copy->GetSerial() & 0xFF), {Fbi::kEventShootEnd});
    channel.m_playback = frame;
    Tick(copy);
    EXPECT_EQ(Top(copy), "idle");
}

// The agent's copy idles, runs and turns by the agent's record, not by its
// own clock or its agent's orders: it turns when the agent did and ends the
// turn when the agent did, facing as the agent does. The agent's ground
// states that reach it while it is still busy (a flinch it plays longer, a
// fall that the same frame's landing ends) are kept in their order, and the
// copy goes through them all once it is back on the ground.
TEST_F(FbiAgentTest, ACopyIdlesRunsAndTurnsByItsAgentsRecordAndCatchesUpInOrder)
{
    KyFakeNetChannel channel;
    KyEntity* entity = MakeAgent();
    entity->SetAuthorityState(kEntityAuthorityRemote);
    Fbi* copy = MachineOf(entity);
    std::vector<std::string> entered;
    copy->GetStateStack().SetTopWatcher(
        [](void* list, const char* name) { static_cast<std::vector<std::string>*>(list)->push_back(name); },
        &entered);
    uint32_t frame = 0;
    const uint8_t serial = uint8_t(copy->GetSerial() & 0xFF);
    auto send = [&](const std::vector<std::vector<uint8_t>>& bodies) {
        ++frame;
        for (const std::vector<uint8_t>& body : bodies)
            channel.Store(frame, serial, body);
    };
    auto replay = [&] {
        channel.m_playback = frame;
        Step();
        copy->Tick(kDt);
        Advance(entity);
    };
    using States = std::vector<std::string>;
    const uint8_t idle = Fbi::kGroundEntryIdle;
    const uint8_t run = Fbi::kGroundEntryRun;
    const uint8_t turn = Fbi::kGroundEntryTurn;

    // An order to the left reaches a copy that faces right: the agent's
    // turn, and the idle and run after it, are the record's.
    ASSERT_GT(entity->GetScale().x, 0.0f);
    entered.clear();
    send({{Fbi::kEventMove, 1}});
    for (int i = 0; i < 5; ++i)
        replay();
    EXPECT_TRUE(entered.empty()) << "no turn of its own: " << entered.front();
    send({{Fbi::kEventGroundEntries, turn}});
    for (int i = 0; i < 30; ++i)
        replay();
    EXPECT_EQ(Top(copy), "turn") << "its own turn has played out: the agent's is not over yet";
    EXPECT_GT(entity->GetScale().x, 0.0f);
    send({{Fbi::kEventGroundEntries, uint8_t(idle | run << 2 | Fbi::kGroundEntriesLeft)}});
    replay();
    EXPECT_EQ(entered, (States{"turn", "idle", "run"}));
    EXPECT_LT(entity->GetScale().x, 0.0f);
    send({{Fbi::kEventMove, 0}, {Fbi::kEventGroundEntries, uint8_t(idle | Fbi::kGroundEntriesLeft)}});
    replay();

    // The agent's shorter flinch ended; it idled, ran and turned.
    copy->GetStateStack().ChangeState("flinch", 0.0f, true);
    entered.clear();
    send({{Fbi::kEventGroundEntries, idle}});
    send({{Fbi::kEventGroundEntries, run}});
    send({{Fbi::kEventGroundEntries, uint8_t(turn | Fbi::kGroundEntriesLeft)}});
    for (int i = 0; i < 120 && Top(copy) == "flinch"; ++i)
        replay();
    replay();
    EXPECT_EQ(entered, (States{"idle", "run", "turn"}));

    // A fall ended by the landing of the frame in which the agent also stood
    // up and ran off.
    for (int i = 0; i < 120 && Top(copy) != "idle"; ++i)
        replay();
    send({{Fbi::kEventGround, Fbi::kGroundLeft}});
    replay();
    ASSERT_EQ(Top(copy), "fall");
    entered.clear();
    send({{Fbi::kEventGroundEntries, uint8_t(idle | run << 2)}, {Fbi::kEventGround, Fbi::kGroundReached}});
    replay();
    EXPECT_EQ(entered, (States{"land", "idle", "run"}));
    // A fall of a single frame: the record gives it with its landing.
    entered.clear();
    send({{Fbi::kEventGround, uint8_t(Fbi::kGroundLeft | Fbi::kGroundReached)}});
    replay();
    EXPECT_EQ(entered, (States{"fall", "land"}));
}

// Updates that reach the joiner too late are all replayed under one frame
// (the next one): the copy still goes through each of its agent's ticks in
// it apart and in their order. Here the agent turns, stands and runs off in
// three ticks whose updates all come late together; then a sniper's shot
// ends, it stands, runs, stands and shoots again, all late together.
TEST_F(FbiAgentTest, ACopyReplaysItsAgentsTicksApartWhenTheirUpdatesComeLateTogether)
{
    KyFakeNetChannel channel;
    KyEntity* agent = MakeAgent();
    Fbi* host = MachineOf(agent);
    KyEntity* copyEntity = MakeAgent("", {-40.0f, 0.0f});
    copyEntity->SetAuthorityState(kEntityAuthorityRemote);
    Fbi* copy = MachineOf(copyEntity);
    using States = std::vector<std::string>;
    States hostEntered;
    States copyEntered;
    const auto watch = [](void* list, const char* name) { static_cast<States*>(list)->push_back(name); };
    host->GetStateStack().SetTopWatcher(watch, &hostEntered);
    copy->GetStateStack().SetTopWatcher(watch, &copyEntered);
    uint32_t frame = 0;
    // One frame: the host's tick; its updates are stored under the frame
    // given (the copy's replay frame for updates that came late).
    auto hostTick = [&](uint32_t stamp) {
        ++frame;
        const size_t before = channel.m_sent.size();
        Step();
        host->Tick(kDt);
        for (size_t i = before; i < channel.m_sent.size(); ++i)
            channel.Store(stamp, channel.m_sent[i].kind, channel.m_sent[i].body);
        Advance(agent);
    };
    auto copyTick = [&] {
        channel.m_playback = frame;
        copy->Tick(kDt);
        Advance(copyEntity);
    };
    for (int i = 0; i < 3; ++i)
    {
        hostTick(frame + 1);
        copyTick();
    }
    ASSERT_EQ(Top(copy), "idle");
    ASSERT_GT(agent->GetScale().x, 0.0f);
    hostEntered.clear();
    copyEntered.clear();
    // The agent's AI asks it to run left every tick.
    const uint32_t late = frame + 120;
    for (int i = 0; i < 100 && Top(host) != "run"; ++i)
    {
        Move(host, 1);
        hostTick(late);
    }
    ASSERT_EQ(hostEntered, (States{"turn", "idle", "run"}));
    frame = late;
    copyTick();
    EXPECT_EQ(copyEntered, hostEntered);
    EXPECT_LT(copyEntity->GetScale().x, 0.0f);

    // The sniper's copy, still aiming: its agent's shot has ended, the agent
    // stood, ran, stood and began its next shot.
    copy->GetStateStack().ChangeState("snipershoot", 0.0f, true);
    copyEntered.clear();
    const uint8_t serial = uint8_t(copy->GetSerial() & 0xFF);
    const std::vector<uint8_t> shot = {Fbi::kEventSniperShoot, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    ++frame;
    for (const std::vector<uint8_t>& body :
         {std::vector<uint8_t>{Fbi::kEventShootEnd}, std::vector<uint8_t>{Fbi::kEventGroundEntries, Fbi::kGroundEntryIdle},
          std::vector<uint8_t>{Fbi::kEventGroundEntries, Fbi::kGroundEntryRun},
          std::vector<uint8_t>{Fbi::kEventGroundEntries, Fbi::kGroundEntryIdle}, shot})
        channel.Store(frame, serial, body);
    copyTick();
    EXPECT_EQ(copyEntered, (States{"idle", "run", "idle", "snipershoot"}));

    // A shot ends when the record has its agent on the ground again (the
    // agent's own word did not come in the same tick).
    for (const char* shooting : {"shoot", "snipershoot"})
    {
        SCOPED_TRACE(shooting);
        copy->GetStateStack().ChangeState(shooting, 0.0f, true);
        copyEntered.clear();
        channel.Store(++frame, serial, {Fbi::kEventGroundEntries, uint8_t(Fbi::kGroundEntryIdle | Fbi::kGroundEntryRun << 2)});
        copyTick();
        EXPECT_EQ(copyEntered, (States{"idle", "run"}));
    }
    // With its word, the shot ends on the word and the record follows it.
    copy->GetStateStack().ChangeState("shoot", 0.0f, true);
    copyEntered.clear();
    channel.Store(++frame, serial, {Fbi::kEventShootEnd});
    channel.Store(frame, serial, {Fbi::kEventGroundEntries, uint8_t(Fbi::kGroundEntryIdle | Fbi::kGroundEntryRun << 2)});
    copyTick();
    EXPECT_EQ(copyEntered, (States{"idle", "run"}));
}

// Another peer's rider (or one that is gone) mounting a copy starts no
// ride there: the agent's peer starts it, and its ride-start update reaches
// the copy after what the agent did before (here its shot, which a copy
// already riding would refuse). A rider of this peer takes the agent over
// and rides it at once.
TEST_F(FbiAgentTest, ACopyStartsARideOfAnotherPeersRiderOnlyOnItsAgentsWord)
{
    KyFakeNetChannel channel;
    KyEntity* entity = MakeAgent();
    entity->SetAuthorityState(kEntityAuthorityRemote);
    Fbi* copy = MachineOf(entity);
    Tick(copy, 2);
    ASSERT_EQ(Top(copy), "idle");
    KyEntity* rider = MakeRider();
    rider->SetAuthorityState(kEntityAuthorityRemote);
    using States = std::vector<std::string>;
    States entered;
    copy->GetStateStack().SetTopWatcher(
        [](void* list, const char* name) { static_cast<States*>(list)->push_back(name); }, &entered);
    KyDuvevRideMessage::Start(entity->GetHandle(), rider->GetHandle());
    KyDuvevRideMessage::Start(entity->GetHandle(), KyEntityHandle());
    EXPECT_TRUE(entered.empty()) << entered.front();

    m_fireDistance = 10.0f;
    m_hasTarget = true;
    m_shootTarget = Math::KyVector2(20.0f, 0.0f);
    std::vector<uint8_t> shot = {Fbi::kEventShoot, 0, 0, 0, 0};
    const uint32_t aim = std::bit_cast<uint32_t>(1.0f);
    for (int shift = 0; shift < 32; shift += 8)
        shot.push_back(uint8_t(aim >> shift));
    shot.push_back(0);
    const uint8_t serial = uint8_t(copy->GetSerial() & 0xFF);
    channel.Store(1, serial, shot);
    channel.Store(2, serial, {Fbi::kEventRideStart, 0});
    channel.m_playback = 2;
    Tick(copy);
    EXPECT_EQ(entered, (States{"shoot", "alienride"}));

    // This peer's rider.
    copy->GetStateStack().ChangeState("idle", 0.0f, true);
    rider->SetAuthorityState(kEntityAuthorityLocal);
    KyDuvevRideMessage::Start(entity->GetHandle(), rider->GetHandle());
    EXPECT_EQ(Top(copy), "alienride");
}

// The agent's copy leaves and reaches the ground by the agent's record, not
// by where its own body stands: a body off a ledge the agent never reached
// stands on, the agent's fall and landing carry it through "fall" and
// "land", a hop back ends as the agent's ended, and a hop back that finds
// the copy still landing is not lost.
TEST_F(FbiAgentTest, ACopyLeavesAndReachesTheGroundOnlyByItsAgentsRecord)
{
    KyFakeNetChannel channel;
    KyEntity* agent = MakeAgent();
    Fbi* host = MachineOf(agent);
    KyEntity* copyEntity = MakeAgent("", {-40.0f, 0.0f});
    copyEntity->SetAuthorityState(kEntityAuthorityRemote);
    Fbi* copy = MachineOf(copyEntity);
    std::vector<std::string> entered;
    copy->GetStateStack().SetTopWatcher(
        [](void* list, const char* name) { static_cast<std::vector<std::string>*>(list)->push_back(name); },
        &entered);
    uint32_t frame = 0;
    // One frame: the host's tick, its updates stored, the copy's tick.
    auto tick = [&] {
        ++frame;
        const size_t before = channel.m_sent.size();
        Step();
        host->Tick(kDt);
        for (size_t i = before; i < channel.m_sent.size(); ++i)
            channel.Store(frame, channel.m_sent[i].kind, channel.m_sent[i].body);
        channel.m_playback = frame;
        copy->Tick(kDt);
        Advance(agent);
        Advance(copyEntity);
    };
    auto sentGround = [&](uint8_t bits) {
        return std::any_of(channel.m_sent.begin(), channel.m_sent.end(), [&](const KyFakeNetChannel::Sent& sent) {
            return sent.body == std::vector<uint8_t>{Fbi::kEventGround, bits};
        });
    };
    using States = std::vector<std::string>;
    for (int i = 0; i < 3; ++i)
        tick();
    ASSERT_EQ(Top(host), "idle");
    ASSERT_EQ(Top(copy), "idle");
    entered.clear();

    // The copy's body alone off the ground: it stands on.
    Lift(copyEntity, -40.0f);
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_EQ(Top(copy), "idle");
    // The agent's body off the ground: both fall; the agent's landing lands
    // the copy, whose own body is still in the air.
    Lift(copyEntity, -40.0f);
    Lift(agent, -40.0f);
    tick();
    EXPECT_EQ(Top(host), "fall");
    EXPECT_TRUE(sentGround(Fbi::kGroundLeft));
    EXPECT_EQ(Top(copy), "fall");
    Lift(copyEntity, -40.0f);
    Lift(agent, 0.0f);
    for (int i = 0; i < 3 && Top(host) == "fall"; ++i)
        tick();
    ASSERT_EQ(Top(host), "land");
    EXPECT_TRUE(sentGround(Fbi::kGroundReached));
    EXPECT_FALSE(copy->GetCollision()->IsOnGround());
    EXPECT_EQ(entered, (States{"fall", "land"}));

    // A hop back whose agent lands standing: the copy, down on the ground
    // first, hops on until the agent's word.
    Lift(copyEntity, 0.0f);
    for (int i = 0; i < 120 && (Top(host) != "idle" || Top(copy) != "idle"); ++i)
        tick();
    ASSERT_EQ(Top(copy), "idle");
    entered.clear();
    Move(host, 0, 0, 2);
    ASSERT_EQ(Top(host), "hopback");
    tick();
    Move(host, 0);
    EXPECT_EQ(Top(copy), "hopback");
    channel.m_sent.clear();
    // The host's hop lasts until its agent's body comes down; the copy's own
    // half second runs out earlier (its body is kept on the ground).
    Lift(agent, -3.0f);
    for (int i = 0; i < 40 && Top(host) == "hopback"; ++i)
    {
        Lift(copyEntity, 0.0f);
        tick();
        if (Top(host) == "hopback")
        {
            EXPECT_EQ(Top(copy), "hopback") << "frame " << frame;
        }
    }
    EXPECT_EQ(Top(host), "fall");
    EXPECT_EQ(Top(copy), "fall");
    EXPECT_EQ(entered, (States{"hopback", "fall"}));

    // Standing at the end: the agent tells its copy so.
    // (The test's world has no gravity: the bodies are put down.)
    auto putDown = [&](KyEntity* entity) {
        MachineOf(entity)->GetCollision()->SetMoveVelocity(Math::KyVector2());
        Lift(entity, 0.0f);
    };
    for (int i = 0; i < 120 && (Top(host) != "idle" || Top(copy) != "idle"); ++i)
    {
        putDown(agent);
        putDown(copyEntity);
        tick();
    }
    EXPECT_EQ(entered, (States{"hopback", "fall", "land", "idle"}));
    ASSERT_EQ(Top(copy), "idle");
    entered.clear();
    channel.m_sent.clear();
    Move(host, 0, 0, 1);
    tick();
    Move(host, 0);
    for (int i = 0; i < 40 && Top(host) == "hopback"; ++i)
    {
        putDown(agent);
        putDown(copyEntity);
        tick();
    }
    EXPECT_TRUE(sentGround(Fbi::kGroundStood));
    EXPECT_EQ(entered, (States{"hopback", "idle"}));

    // A hop back that finds the copy still landing: the copy lands into
    // "idle" and hops, as the agent did.
    copy->GetStateStack().ChangeState("land", 0.0f, true);
    entered.clear();
    channel.Store(++frame, uint8_t(copy->GetSerial() & 0xFF), {Fbi::kEventMove, uint8_t(2 << 6)});
    channel.m_playback = frame;
    copy->Tick(kDt);
    EXPECT_EQ(entered, (States{"idle", "hopback"}));
    // Without its agent's word a copy's hop ends a second after its own end
    // (here its early landing: its body stands on the ground).
    channel.Store(++frame, uint8_t(copy->GetSerial() & 0xFF), {Fbi::kEventMove, 0});
    channel.m_playback = frame;
    for (int i = 0; i < 55; ++i)
        copy->Tick(kDt);
    EXPECT_EQ(Top(copy), "hopback");
    for (int i = 0; i < 10; ++i)
        copy->Tick(kDt);
    EXPECT_EQ(Top(copy), "idle");
}

// The killing hit: the agent flinches and dies in one tick, and its death
// event follows the flinch. A copy hears of the death (its health) before it
// replays that tick, flinches as the agent did and dies with the death
// event; without the event it dies a short wait later, and an event ahead
// of the health kills it once.
TEST_F(FbiAgentTest, ACopyThatHearsOfTheDeathFirstReplaysTheFlinchThenDies)
{
    m_machineXml = "<fbistatemachine serial='7'><flinchchance>1</flinchchance></fbistatemachine>";
    KyFakeNetChannel channel;
    Fbi* host = MachineOf(MakeAgent());
    Tick(host, 2);
    Hurt(host, {1.0f, 0.0f}, 1.0f, 0, true);
    ASSERT_EQ(Top(host), "flinch");
    m_alive = false;
    KyEntityMessage hostDeath(KyHash::Compute("InformDeath"));
    host->HandleMessage(hostDeath);
    const std::string dying = Top(host);
    ASSERT_TRUE(dying == "tumble" || dying == "death") << dying;
    Tick(host);
    ASSERT_FALSE(channel.m_sent.empty());
    EXPECT_EQ(channel.m_sent.back().body, (std::vector<uint8_t>{Fbi::kEventDeath})) << "the death goes last";

    uint32_t frame = 100;
    float x = 10.0f;
    std::vector<std::string> entered;
    auto makeCopy = [&]() {
        m_alive = true;
        channel.m_events.clear();
        KyEntity* entity = MakeAgent("", {x, 0.0f});
        x += 10.0f;
        entity->SetAuthorityState(kEntityAuthorityRemote);
        Fbi* copy = MachineOf(entity);
        Tick(copy, 2);
        copy->GetStateStack().SetTopWatcher(
            [](void* list, const char* name) { static_cast<std::vector<std::string>*>(list)->push_back(name); },
            &entered);
        entered.clear();
        return copy;
    };
    auto hearDeath = [&](Fbi* copy) {
        m_alive = false;
        KyEntityMessage death(KyHash::Compute("InformDeath"));
        copy->HandleMessage(death);
    };
    using States = std::vector<std::string>;
    Fbi* copy = makeCopy();
    hearDeath(copy);
    EXPECT_EQ(Top(copy), "idle") << "the death waits for the agent's tick";
    EXPECT_TRUE(copy->IsDeathDeferred());
    channel.Store(++frame, uint8_t(copy->GetSerial() & 0xFF), {Fbi::kEventFlinch, 0});
    channel.Store(frame, uint8_t(copy->GetSerial() & 0xFF), {Fbi::kEventDeath});
    channel.m_playback = frame;
    copy->Tick(kDt);
    EXPECT_EQ(entered, (States{"flinch", dying}));

    // No death event: the copy dies after its wait.
    copy = makeCopy();
    hearDeath(copy);
    Tick(copy, Fbi::kDeferredDeathTicks - 1);
    EXPECT_EQ(Top(copy), "idle");
    Tick(copy);
    EXPECT_EQ(Top(copy), dying);

    // The death event ahead of the health: the copy dies on the event and
    // the death it then hears of changes nothing.
    copy = makeCopy();
    channel.Store(++frame, uint8_t(copy->GetSerial() & 0xFF), {Fbi::kEventDeath});
    channel.m_playback = frame;
    copy->Tick(kDt);
    EXPECT_EQ(entered, (States{dying}));
    hearDeath(copy);
    EXPECT_FALSE(copy->IsDeathDeferred());

    // A copy that takes the authority (a local juggle) waits no longer.
    copy = makeCopy();
    hearDeath(copy);
    copy->GetEntity()->SetAuthorityState(kEntityAuthorityLocal);
    copy->Tick(kDt);
    EXPECT_EQ(Top(copy), dying);
}

// --- the jetpack agent -------------------------------------------------------------------------

class FbiJetpackTest : public FbiAgentTest
{
protected:
    // A jetpack agent hovering in "jetpackidle", up in the air unless asked.
    KyEntity* MakeJetpack(const Math::KyVector2& at, const std::string& tunables = "")
    {
        KyEntity* agent = MakeAgent("<fbijetpackai/><tunablevars>" + tunables + "</tunablevars>", at,
                                    "agent_jetpack", false);
        MachineOf(agent)->GetStateStack().ChangeState("jetpackidle", 0.0f, true);
        return agent;
    }
    static void MoveTo(KyEntity* agent, const Math::KyVector2& point)
    {
        KyControlEnemyMessage::MoveTo(agent->GetHandle(), agent->GetHandle(), point);
    }
    static Fbi::StateJetpackDuvevRideFreakout* Rocket(Fbi* machine)
    {
        return static_cast<Fbi::StateJetpackDuvevRideFreakout*>(machine->FindState("jetpackalienride"));
    }
};

TEST_F(FbiJetpackTest, ADashIsRefusedWhileTouchingAndForFiveEighthsOfASecondAfterTheLast)
{
    // Standing on the ground it touches: a far point means a plain flight.
    KyEntity* grounded = MakeJetpack({-40.0f, 0.0f});
    Fbi* machine = MachineOf(grounded);
    Tick(machine, 2);
    ASSERT_TRUE(machine->GetCollision()->GetContacts().m_hadContact);
    MoveTo(grounded, {-20.0f, -5.0f});
    EXPECT_EQ(Top(machine), "jetpackmove");

    KyEntity* agent = MakeJetpack({0.0f, -20.0f});
    machine = MachineOf(agent);
    Lift(agent, -20.0f);
    MoveTo(agent, {20.0f, -20.0f});
    ASSERT_EQ(Top(machine), "jetpackboostmove");
    Tick(machine, 3);
    EXPECT_TRUE(machine->IsJetpackSmokeWanted());
    // Arrived: back to flying, and a far point is refused for 0.625 s.
    MoveTo(agent, Math::KyVector2(agent->GetPosition().x, agent->GetPosition().y));
    Tick(machine);
    ASSERT_EQ(Top(machine), "jetpackmove");
    EXPECT_FALSE(machine->IsJetpackSmokeWanted());
    int ticks = 0;
    while (Top(machine) == "jetpackmove" && ticks < 120)
    {
        MoveTo(agent, Math::KyVector2(agent->GetPosition().x + 30.0f, -20.0f));
        Tick(machine);
        ++ticks;
    }
    EXPECT_EQ(Top(machine), "jetpackboostmove");
    EXPECT_NEAR(float(ticks) * kDt, Fbi::StateJetpackMove::kBoostCooldown, 2.0f * kDt);
}

TEST_F(FbiJetpackTest, TheJetSmokesBehindTheAgentWhileItBoostsAndStopsWhenItArrives)
{
    KyParticleManager particles(nullptr);
    ASSERT_TRUE(particles.AddEffectTemplate("jetpacksmoke", new KyParticleEffectTemplate()));
    KyEntity* agent = MakeJetpack({0.0f, -20.0f});
    auto* emitter = new KyParticleEmitterComponent();
    emitter->SetParticleManager(&particles);
    agent->AddComponent(emitter);
    // The agent and its emitter go before the effects' manager.
    struct Gone
    {
        KyEntity* entity;
        ~Gone() { entity->Destroy(); }
    } gone{agent};
    Fbi* machine = MachineOf(agent);
    const auto smokes = [&] {
        int count = 0;
        for (const KyParticleEffect* effect : emitter->GetActiveEffects())
            count += effect->IsAlive() ? 1 : 0;
        return count;
    };
    const auto postTick = [&] {
        KyEntityMessage post(KyHash::Compute("PostTick"));
        post.SetArgument(kDt);
        post.SetResult(false);
        machine->HandleMessage(post);
    };
    Lift(agent, -20.0f);
    MoveTo(agent, {20.0f, -20.0f});
    ASSERT_EQ(Top(machine), "jetpackboostmove");
    Tick(machine, 3);
    EXPECT_EQ(smokes(), 0) << "switched at the post tick";
    postTick();
    EXPECT_EQ(smokes(), 1);
    EXPECT_TRUE(machine->IsJetpackSmokeBurning());
    postTick();
    EXPECT_EQ(smokes(), 1) << "one smoke however long it boosts";

    MoveTo(agent, Math::KyVector2(agent->GetPosition().x, agent->GetPosition().y));
    Tick(machine);
    ASSERT_EQ(Top(machine), "jetpackmove");
    postTick();
    EXPECT_EQ(smokes(), 0) << "arrived: the smoke is gone";
    EXPECT_FALSE(machine->IsJetpackSmokeBurning());
}

TEST_F(FbiJetpackTest, TheAirShotAimsInThirtyDegreeStepsMirroredForALeftFacingAgent)
{
    struct Case
    {
        Math::KyVector2 target;
        uint16_t frame;
        float angle;
        uint8_t facing;
    };
    const Case cases[] = {
        {{5.0f, 5.0f}, 4, 30.0f, 2},    // 45 degrees below, facing right
        {{-5.0f, 5.0f}, 4, 30.0f, 1},   // t = 135 mirrored to 45
        {{5.0f, -5.0f}, 2, -30.0f, 2},  // above
        {{-5.0f, -5.0f}, 2, -30.0f, 1},
        {{5.0f, 1.0f}, 3, 0.0f, 2},     // nearly level
        {{-5.0f, 1.0f}, 3, 0.0f, 1},    // t = 169 mirrored to 11: level
    };
    KyEntity* agent = MakeJetpack({0.0f, -20.0f});
    Fbi* machine = MachineOf(agent);
    Lift(agent, -20.0f);
    m_hasTarget = true;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.target.x) + "," + std::to_string(c.target.y));
        m_shootTarget = Math::KyVector2(agent->GetPosition().x + c.target.x, agent->GetPosition().y + c.target.y);
        static_cast<Fbi::StateJetpackShoot*>(machine->FindState("jetpackshoot"))->PrepareShot();
        const Fbi::AirShootData& shot = machine->GetAirShootData();
        EXPECT_EQ(shot.frame, c.frame);
        EXPECT_FLOAT_EQ(shot.angle, c.angle);
        EXPECT_EQ(shot.facing, c.facing);
    }
}

TEST_F(FbiJetpackTest, TheSnapshotCarriesTheRocketsSteeringAndANewMoveTargetThreeTimes)
{
    KyFakeNetChannel channel;
    KyEntity* agent = MakeJetpack({0.0f, -60.0f});
    Fbi* host = MachineOf(agent);
    KyEntity* copyEntity = MakeJetpack({-40.0f, -60.0f});
    copyEntity->SetAuthorityState(kEntityAuthorityRemote);
    Fbi* copy = MachineOf(copyEntity);
    auto write = [](Fbi* machine) {
        KyMemoryOutputStream out;
        EXPECT_TRUE(machine->ToSnapshot(out, 0));
        return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
    };
    // Read as the entity does, past the serial byte.
    auto read = [](Fbi* machine, const std::vector<uint8_t>& bytes) {
        KyMemoryInputStream in(bytes.data() + 1, uint32_t(bytes.size() - 1));
        return machine->FromSnapshot(in);
    };
    MoveTo(agent, {6.0f, -58.0f});
    host->Tick(kDt);  // the new target goes out as an update
    std::vector<size_t> sizes;
    std::vector<uint8_t> first;
    for (int i = 0; i < 4; ++i)
    {
        const std::vector<uint8_t> bytes = write(host);
        sizes.push_back(bytes.size());
        if (i == 0)
            first = bytes;
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{10, 10, 10, 2})) << "the target rides on three snapshots";
    EXPECT_TRUE(read(copy, first));
    ASSERT_TRUE(copy->HasJetpackTarget());
    EXPECT_FLOAT_EQ(copy->GetJetpackTarget().x, 6.0f);
    EXPECT_FLOAT_EQ(copy->GetJetpackTarget().y, -58.0f);
    EXPECT_FALSE(read(host, first)) << "the authority applies nothing";

    // The ridden rocket's steering, and steering that is not a number.
    MakeRider();
    KyEntityMessage ride(KyHash::Compute("DuvevRideStart"));
    ride.SetArgument(m_rider);
    host->HandleMessage(ride);
    ASSERT_EQ(Top(host), "jetpackalienride");
    Rocket(host)->m_boosting = true;
    Rocket(host)->m_boostTimer = 1.25f;
    Rocket(host)->m_drift = -0.5f;
    Rocket(host)->m_predictedAngle = 0.75f;
    Rocket(host)->m_control = 0.25f;
    std::vector<uint8_t> steering = write(host);
    ASSERT_EQ(steering.size(), 19u);
    EXPECT_TRUE(read(copy, steering));
    const Fbi::StateJetpackDuvevRideFreakout* rocket = Rocket(copy);
    EXPECT_TRUE(rocket->m_boosting);
    EXPECT_EQ((std::vector<float>{rocket->m_boostTimer, rocket->m_drift, rocket->m_predictedAngle, rocket->m_control}),
              (std::vector<float>{1.25f, -0.5f, 0.75f, 0.25f}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(&steering[steering.size() - 4], &nan, 4);
    Rocket(copy)->m_control = 0.0f;
    EXPECT_TRUE(read(copy, steering));
    EXPECT_EQ(Rocket(copy)->m_control, 0.0f) << "steering that is not a number is dropped";
}

TEST_F(FbiJetpackTest, ARiddenRocketWaitsBoostsTwoSecondsAtFifteenThenFallsAndExplodesOnce)
{
    KyEntity* agent = MakeJetpack({0.0f, -60.0f});
    Fbi* machine = MachineOf(agent);
    Lift(agent, -60.0f);
    MakeRider();
    KyEntityMessage ride(KyHash::Compute("DuvevRideStart"));
    ride.SetArgument(m_rider);
    machine->HandleMessage(ride);
    ASSERT_EQ(Top(machine), "jetpackalienride");
    Fbi::StateJetpackDuvevRideFreakout* rocket = Rocket(machine);
    KyComponentCollision* collision = machine->GetCollision();
    int boostStart = -1;
    int boostEnd = -1;
    for (int i = 1; i <= 180 && boostEnd < 0; ++i)
    {
        Tick(machine);
        if (rocket->m_boosting && boostStart < 0)
        {
            boostStart = i;
            EXPECT_FALSE(collision->m_gravityEnabled);
        }
        if (rocket->m_boosting)
        {
            const float speed = std::hypot(collision->GetMoveSpeed(), collision->GetVerticalSpeed());
            EXPECT_NEAR(speed, 15.0f, 0.01f) << i;
        }
        if (boostStart > 0 && !rocket->m_boosting)
            boostEnd = i;
    }
    EXPECT_NEAR(float(boostStart) * kDt, 0.25f, 1.5f * kDt);
    EXPECT_NEAR(float(boostEnd - boostStart) * kDt, 2.0f, 1.5f * kDt);
    Tick(machine);
    EXPECT_TRUE(collision->m_gravityEnabled) << "the spent rocket falls";
    // The crash blows it up once: 100 "alienride" damage of kind 7 from the rider.
    for (int i = 0; i < 3; ++i)
    {
        KyEntityMessage ground(KyHash::Compute("TriggerJetpackHitGround"));
        machine->HandleMessage(ground);
    }
    EXPECT_EQ(rocket->m_explosions, 1);
    ASSERT_EQ(m_damage.size(), 1u);
    EXPECT_FLOAT_EQ(m_damage[0].damage, 100.0f);
    EXPECT_EQ(int32_t(m_damage[0].sourceType), 7);
    EXPECT_EQ(m_damage[0].attackName, KyHash("alienride"));
    EXPECT_EQ(m_damage[0].attacker, m_rider);
    EXPECT_NE(machine->GetBodyFlags() & Fbi::kBodyExploded, 0);
}

TEST_F(FbiJetpackTest, WithoutARiderOnlyTheControlPartOfTheTurnIsConvertedFromDegrees)
{
    KyEntity* agent = MakeJetpack({0.0f, -20.0f});
    Fbi::StateJetpackDuvevRideFreakout* rocket = Rocket(MachineOf(agent));
    rocket->m_drift = 0.5f;
    const float pi = 3.14159265f;
    for (float b : {0.0f, 0.25f, 1.0f, 1.75f})
    {
        rocket->m_boostTimer = b;
        const float expected = (0.5f + 0.4375f) * std::sin(-6.5f * (b + 0.5f)) * 10.0f * pi / 180.0f +
                               (std::cos(5.0f * b) + 0.5f) * 10.0f;
        EXPECT_NEAR(rocket->AngularVelocity(rocket->DriftControl()), expected, 1e-4f) << b;
    }
}

TEST_F(FbiJetpackTest, TheAiHoversAboveAndBesideItsTargetAndMovesEveryFourToSixSeconds)
{
    KyEntity* player = MakePlayer({0.0f, 0.0f});
    (void)player;
    KyEntity* agent = MakeJetpack({3.0f, -4.0f}, "<altitudeextrememin>0</altitudeextrememin>");
    auto* ai = agent->GetComponent<KyFbiJetpackAiComponent>();
    Fbi* machine = MachineOf(agent);
    ASSERT_NE(ai, nullptr);
    uint32_t seen = 0;
    int last = 0;
    for (int i = 1; i <= 60 * 40; ++i)
    {
        ai->Tick(kDt);
        Tick(machine);
        if (ai->GetRepositionCount() == seen)
            continue;
        ASSERT_TRUE(ai->GetTarget().IsValid());
        const Math::KyVector2 spot = ai->GetDestination();
        EXPECT_GE(spot.x, -5.0f);
        EXPECT_LE(spot.x, 5.0f);
        EXPECT_LE(spot.y, -0.25f);
        EXPECT_GE(spot.y, -5.25f);
        if (seen > 0)
        {
            EXPECT_GE(float(i - last) * kDt, 4.0f - kDt);
            EXPECT_LE(float(i - last) * kDt, 6.0f + kDt);
        }
        seen = ai->GetRepositionCount();
        last = i;
    }
    EXPECT_GE(seen, 6u);
    // A cleared retarget time picks a new spot on the next tick.
    KyEntityMessage clear(KyHash::Compute("RequestClearRetargetTime"));
    agent->HandleMessage(clear);
    ai->Tick(kDt);
    EXPECT_EQ(ai->GetRepositionCount(), seen + 1);
}

TEST_F(FbiJetpackTest, AHoverSpotIsKeptOffTheFloorAndBelowTheCeilingAndAFlatRangeSitsAQuarterAboveTheTarget)
{
    struct Case
    {
        float altitude;
        float ceiling;  // 0: the level has none
        float expectedY;
        float expectedX = 0.0f;
    };
    // The player stands on the ground (its top at 0.5); a range of 0 puts the
    // spot at -0.25, 0.75 above the floor. The least distance below the
    // ceiling is 5.
    const Case cases[] = {
        {0.0f, 0.0f, -0.25f},
        {3.0f, 0.0f, 0.5f - 3.0f},
        {0.5f, 0.0f, -0.25f},
        // 3.75 below the ceiling: pushed down to 5, into the floor; the way
        // there from (2, -4) stops where the agent's round body (radius 0.5)
        // meets the floor, four fifths of the way.
        {0.0f, -4.0f, 0.0f, 0.4f},
        {0.0f, -5.25f, -0.25f},    // exactly 5 below: pushed to the same place
        {0.0f, -10.0f, -0.25f},    // far below it
    };
    MakePlayer({0.0f, 0.0f});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.altitude) + " " + std::to_string(c.ceiling));
        KyLevelUtils::SetCeilingHeight(c.ceiling);
        KyEntity* agent = MakeJetpack({2.0f, -4.0f}, "<targetrangex>0</targetrangex><targetrangey>0</targetrangey>"
                                                     "<altitudeextrememin>" + std::to_string(c.altitude) +
                                                         "</altitudeextrememin>");
        auto* ai = agent->GetComponent<KyFbiJetpackAiComponent>();
        Step();
        ai->Tick(kDt);
        EXPECT_NEAR(ai->GetDestination().x, c.expectedX, 1e-4f);
        EXPECT_NEAR(ai->GetDestination().y, c.expectedY, 1e-4f);
    }
    KyLevelUtils::SetCeilingHeight(0.0f);
}

TEST_F(FbiJetpackTest, TheFirstShotComesAfterTheShootTimeInsideTheBandAndNeverOutsideIt)
{
    m_canShoot = true;
    // The spot sits a quarter unit above the player: inside the default band
    // of 5, outside a band of 0.1.
    struct Case
    {
        const char* band;
        bool shoots;
    };
    const Case cases[] = {{"", true}, {"<shoottargetdistance>0.1</shoottargetdistance>", false}};
    MakePlayer({0.0f, 0.0f});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.band);
        KyEntity* agent = MakeJetpack({0.0f, -2.0f}, std::string("<targetrangex>0</targetrangex>"
                                                                 "<targetrangey>0</targetrangey>"
                                                                 "<altitudeextrememin>0</altitudeextrememin>") +
                                                         c.band);
        auto* ai = agent->GetComponent<KyFbiJetpackAiComponent>();
        Fbi* machine = MachineOf(agent);
        int first = -1;
        for (int i = 1; i <= 60 * 8 && first < 0; ++i)
        {
            ai->Tick(kDt);
            Tick(machine);
            if (ai->GetShotCount() > 0)
                first = i;
        }
        if (c.shoots)
        {
            EXPECT_NEAR(float(first) * kDt, 5.0f, 2.0f * kDt);
            EXPECT_EQ(Top(machine), "jetpackshoot");
        }
        else
            EXPECT_EQ(first, -1);
    }
}

TEST_F(FbiJetpackTest, ACopyFliesToTheSameSpotAndShootsTheSameAirShotAndDropsSpotsOutsideTheLevel)
{
    KyFakeNetChannel channel;
    KyEntity* agent = MakeJetpack({0.0f, -20.0f});
    Fbi* host = MachineOf(agent);
    Lift(agent, -20.0f);
    KyEntity* copyEntity = MakeJetpack({-40.0f, -20.0f});
    copyEntity->SetAuthorityState(kEntityAuthorityRemote);
    Fbi* copy = MachineOf(copyEntity);
    m_hasTarget = true;
    m_shootTarget = Math::KyVector2(6.0f, -14.0f);
    bool copyShot = false;
    for (uint32_t frame = 1; frame <= 90; ++frame)
    {
        MoveTo(agent, {4.0f, -18.0f});
        if (frame == 30)
        {
            KyEntityMessage start(KyHash::Compute("EnemyControlStartShoot"));
            host->HandleMessage(start);
            ASSERT_EQ(Top(host), "jetpackshoot");
        }
        const size_t before = channel.m_sent.size();
        Step();
        host->Tick(kDt);
        for (size_t i = before; i < channel.m_sent.size(); ++i)
            channel.Store(frame, channel.m_sent[i].kind, channel.m_sent[i].body);
        channel.m_playback = frame;
        copy->Tick(kDt);
        copyShot = copyShot || Top(copy) == "jetpackshoot";
    }
    ASSERT_TRUE(copy->HasJetpackTarget());
    EXPECT_FLOAT_EQ(copy->GetJetpackTarget().x, 4.0f);
    EXPECT_FLOAT_EQ(copy->GetJetpackTarget().y, -18.0f);
    EXPECT_TRUE(copyShot);
    EXPECT_EQ(copy->GetAirShootData().frame, host->GetAirShootData().frame);
    EXPECT_FLOAT_EQ(copy->GetAirShootData().angle, host->GetAirShootData().angle);

    // A spot that is not a number, or absurdly far, is dropped.
    struct Bad
    {
        uint32_t x;
        uint32_t y;
    };
    const Bad bad[] = {{0x7FC00000u, 0}, {0x4E6E6B28u /* 1e9 */, 0}, {0, 0x7F800000u}};
    uint32_t frame = 200;
    for (const Bad& b : bad)
    {
        uint8_t body[9] = {Fbi::kEventJetpackTarget};
        std::memcpy(body + 1, &b.x, 4);
        std::memcpy(body + 5, &b.y, 4);
        channel.Store(frame, uint8_t(copy->GetSerial() & 0xFF), std::vector<uint8_t>(body, body + 9));
        channel.m_playback = frame++;
        copy->Tick(kDt);
        EXPECT_FLOAT_EQ(copy->GetJetpackTarget().x, 4.0f) << b.x;
        EXPECT_FLOAT_EQ(copy->GetJetpackTarget().y, -18.0f) << b.y;
    }
}

TEST_F(FbiJetpackTest, AThrownJetpackAgentBlowsUpOnceAtItsFirstContactOnTheFlippersAccount)
{
    KyEntity* agent = MakeJetpack({0.0f, -3.0f});
    Fbi* machine = MachineOf(agent);
    Lift(agent, -3.0f);
    const KyEntityHandle flipper = MakeRider()->GetHandle();
    m_rider = KyEntityHandle();
    KyDuvevRideMessage::RequestGetFlipped(agent->GetHandle(), flipper, Math::KyVector2(0.0f, 4.0f), 0, 0);
    ASSERT_EQ(Top(machine), "getflipped");
    KyEntityMessage post(KyHash::Compute("PostTick"));
    post.SetArgument(kDt);
    post.SetResult(false);
    machine->Tick(0.1f);  // the arc is over
    machine->HandleMessage(post);
    KyComponentCollision* collision = machine->GetCollision();
    collision->SetGravity(20.0f);
    collision->SetStepTime(kDt);
    for (int i = 0; i < 240 && m_damage.empty(); ++i)
    {
        Step();
        machine->HandleMessage(post);
    }
    for (int i = 0; i < 5; ++i)
        machine->HandleMessage(post);
    ASSERT_EQ(m_damage.size(), 1u) << "blown up once";
    EXPECT_FLOAT_EQ(m_damage[0].damage, 100.0f);
    EXPECT_EQ(m_damage[0].attacker, flipper);
    EXPECT_EQ(m_damage[0].attackName, KyHash("alienride"));
    EXPECT_EQ(Count("RemoveBackpack"), 1);
}

TEST_F(FbiJetpackTest, ARetreatingAgentFliesTenUnitsAwayAtItsHeightOnTheSideItIsGiven)
{
    struct Case
    {
        int32_t side;
        float agentX;
        float expectedX;
    };
    // Without a camera the view's centre is 0: side 0 flies away from it.
    const Case cases[] = {{1, 3.0f, 13.0f}, {2, 3.0f, -7.0f}, {0, 3.0f, 13.0f}, {0, -3.0f, -13.0f}, {5, 3.0f, 3.0f}};
    MakePlayer({0.0f, 0.0f});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.side) + " " + std::to_string(c.agentX));
        KyEntity* agent = MakeJetpack({c.agentX, -6.0f});
        KyRetreatRequestData retreat;
        retreat.retreat = true;
        retreat.side = c.side;
        KyEntityMessage command(KyHash::Compute("CommandRetreat"));
        command.SetArgument<const KyRetreatRequestData*>(&retreat);
        agent->HandleMessage(command);
        agent->GetComponent<KyFbiJetpackAiComponent>()->Tick(kDt);
        Fbi* machine = MachineOf(agent);
        ASSERT_TRUE(machine->HasJetpackTarget());
        EXPECT_FLOAT_EQ(machine->GetJetpackTarget().x, c.expectedX);
        EXPECT_FLOAT_EQ(machine->GetJetpackTarget().y, -6.0f);
    }
}
}  // namespace

// --- the parachute ----------------------------------------------------------------------------

class FbiParachuteTest : public FbiAgentTest
{
protected:
    void SetUp() override
    {
        FbiAgentTest::SetUp();
        KyGameDesignData::SetInstance(&m_design);
        KyAiDirectorSettings* settings = m_design.GetAiDirectorSettings();
        settings->parachutespeedx = {0.5f, 0.0f};
        settings->parachutespeedy = {2.0f, 0.0f};
        settings->parachuteplatformlandchance = 0.0f;
        settings->parachuteridespeedmultiplier = 2.0f;
        settings->parachutetumbleridetime = 1.5f;
    }
    void TearDown() override
    {
        KyGameDesignData::SetInstance(nullptr);
        FbiAgentTest::TearDown();
    }
    // An agent dropped in by parachute high above solid ground (the shared
    // ground is a platform, which a descending parachutist passes).
    KyEntity* MakeParachutist(float height = -30.0f)
    {
        if (!m_terrain)
        {
            Build("<collision serial='1'><body/><shapes><shape><category>terrain</category>"
                  "<mask>playercollide,enemycollide</mask><type>box</type><halfextent><x>100</x><y>1</y></halfextent>"
                  "</shape></shapes></collision>",
                  Math::KyVector2(0.0f, 5.0f));
            m_terrain = true;
        }
        KyEntity* agent = MakeAgent("", {0.0f, height}, "agent", false);
        Lift(agent, height);
        Spawn(agent, 7, 21);
        EXPECT_EQ(Top(MachineOf(agent)), "parachute");
        return agent;
    }
    static bool PassesPlatforms(Fbi* machine)
    {
        return !machine->GetCollision()->GetInterface().VolumeHasMaskBits(0, Fbi::kParachutePlatformMaskBit);
    }
    // Steps until the body touches the ground, then runs the machine's "PostTick".
    void Land(Fbi* machine)
    {
        for (int i = 0; i < 60 * 30 && !KyGameEntityUtils::IsCollisionFlagSet(machine->GetEntityHandle()); ++i)
            Tick(machine);
        ASSERT_TRUE(KyGameEntityUtils::IsCollisionFlagSet(machine->GetEntityHandle()));
        PostTick(machine);
    }
    static void PostTick(Fbi* machine)
    {
        KyEntityMessage post(KyHash::Compute("PostTick"));
        post.SetArgument(kDt);
        post.SetResult(false);
        machine->HandleMessage(post);
    }

    KyGameDesignData m_design;
    bool m_terrain = false;
};

TEST_F(FbiParachuteTest, TheSpawnRollsTheDescentAndTheAgentFloatsDownThroughPlatformsAtIt)
{
    KyEntity* agent = MakeParachutist();
    Fbi* machine = MachineOf(agent);
    EXPECT_EQ(Label(agent), "parachute");
    EXPECT_EQ(machine->GetParachuteLanding(), Fbi::kParachuteLandingDescending);
    EXPECT_TRUE(PassesPlatforms(machine));
    EXPECT_NE(machine->GetBodyFlags() & Fbi::kBodyParachuteSpawn, 0);
    EXPECT_FLOAT_EQ(machine->GetParachuteSpeed().x, 0.5f);
    EXPECT_FLOAT_EQ(machine->GetParachuteSpeed().y, 2.0f);
    const float y0 = agent->GetPosition().y;
    Tick(machine, 60);
    EXPECT_EQ(Top(machine), "parachute");
    EXPECT_NEAR(agent->GetPosition().y - y0, 2.0f, 0.15f) << "a second at the rolled sinking speed";
    EXPECT_NEAR(agent->GetPosition().x, 0.5f, 0.1f);
    // Through the platform at 0.5 onto the solid ground: it stands, lets go
    // of its parachute, and platforms hold it again.
    Land(machine);
    EXPECT_GT(agent->GetPosition().y, 1.0f) << "it passed the platform";
    EXPECT_EQ(Top(machine), "idle");
    EXPECT_FALSE(PassesPlatforms(machine));
    EXPECT_EQ(machine->GetParachuteLanding(), Fbi::kParachuteLandingNone);
    EXPECT_EQ(machine->GetBodyFlags() & (Fbi::kBodyParachuteSpawn | Fbi::kBodyParachuteDown), 0)
        << "the request was served";
    EXPECT_EQ(machine->GetParachutesDropped(), 1);
}

TEST_F(FbiParachuteTest, EveryThreeEighthsOfASecondTheLandChanceInThousandthsMayLetThePlatformsHold)
{
    struct Case
    {
        float chance;
        float expectedShare;  // of the first rolls that land
    };
    const Case cases[] = {{250.0f, 0.25f}, {0.0f, 0.0f}, {1000.0f, 1.0f}};
    KyEntity* agent = MakeParachutist();
    Fbi* machine = MachineOf(agent);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chance);
        m_design.GetAiDirectorSettings()->parachuteplatformlandchance = c.chance;
        // The draws come from the agent's own generator, reseeded from its
        // network id at each descent: every peer lands on the same platform.
        int landed = 0;
        const int kDescents = 400;
        for (int descent = 0; descent < kDescents; ++descent)
        {
            machine->SetParachuteLanding(Fbi::kParachuteLandingArmed);
            machine->BeginParachuteLanding();
            machine->GetParachuteRandom().Reseed(uint32_t(descent * 7919 + 1));
            KyRandNumGenerator<KyRandomSeed> mirror;
            mirror.Reseed(uint32_t(descent * 7919 + 1));
            machine->CheckRollParachutePlatformLandChance(0.374f);
            ASSERT_EQ(machine->GetParachuteLanding(), Fbi::kParachuteLandingDescending) << "no roll before 0.375 s";
            ASSERT_EQ(machine->GetParachuteRandom().GetDrawCount(), 0u);
            machine->CheckRollParachutePlatformLandChance(0.001f);
            const bool lands = c.chance / 1000.0f >= mirror.RandRange(0.0f, 1.0f);
            ASSERT_EQ(machine->GetParachuteLanding() == Fbi::kParachuteLandingNone, lands);
            ASSERT_EQ(PassesPlatforms(machine), !lands);
            landed += lands ? 1 : 0;
            machine->EndParachuteLanding("idle");
        }
        EXPECT_NEAR(float(landed) / float(kDescents), c.expectedShare, 0.05f);
    }
}

TEST_F(FbiParachuteTest, AnAgentShotDeadInTheAirDropsItsParachuteAtOnceAndFallsOn)
{
    KyEntity* agent = MakeParachutist();
    Fbi* machine = MachineOf(agent);
    Tick(machine, 10);
    m_alive = false;
    KyEntityMessage death(KyHash::Compute("InformDeath"));
    death.SetArgument(KyEntityHandle());
    machine->HandleMessage(death);
    ASSERT_NE(Top(machine), "parachute");
    EXPECT_EQ(machine->GetBodyFlags() & Fbi::kBodyParachuteSpawn, 0);
    EXPECT_NE(machine->GetBodyFlags() & Fbi::kBodyParachuteDown, 0);
    EXPECT_FALSE(PassesPlatforms(machine)) << "the body lands on the next platform";
    PostTick(machine);
    EXPECT_EQ(machine->GetParachutesDropped(), 1);
    PostTick(machine);
    EXPECT_EQ(machine->GetParachutesDropped(), 1) << "once";
}

TEST_F(FbiParachuteTest, ARiddenParachutistFallsFasterAndALongRideEndsInAFacePlantThatThrowsTheRider)
{
    struct Case
    {
        float rideSeconds;
        const char* landing;
        bool thrown;
    };
    // A short ride lands standing with the rider still on: the standing agent
    // panics on foot.
    const Case cases[] = {{1.0f, "alienride", false}, {1.5f, "faceplant", true}, {2.5f, "faceplant", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rideSeconds);
        m_thrown.clear();
        MakeRider();
        KyEntity* agent = MakeParachutist(-200.0f);
        Fbi* machine = MachineOf(agent);
        KyEntityMessage ride(KyHash::Compute("DuvevRideStart"));
        ride.SetArgument(m_rider);
        machine->HandleMessage(ride);
        ASSERT_EQ(Top(machine), "parachutealienride");
        machine->Tick(kDt);
        EXPECT_FLOAT_EQ(machine->GetCollision()->GetVerticalSpeed(), 4.0f) << "twice the sinking speed";
        PostTick(machine);
        EXPECT_EQ(Top(machine), "parachutealienride") << "the rider is still on";
        for (float t = kDt; t < c.rideSeconds - kDt / 2; t += kDt)
            machine->Tick(kDt);
        const Math::KyVector2 ground(agent->GetPosition().x, 3.5f);
        agent->SetPosition(ground.x, ground.y);
        machine->GetCollision()->SetBodyPosition(ground);
        Land(machine);
        EXPECT_EQ(Top(machine), c.landing);
        EXPECT_EQ(machine->GetParachutesDropped(), 1);
        EXPECT_EQ(m_thrown.empty(), !c.thrown);
    }
}

TEST_F(FbiParachuteTest, AShotOrderedButNotFiredWhenTheAgentLandsIsCalledOff)
{
    struct Case
    {
        bool firingComplete;
        int cancels;
    };
    const Case cases[] = {{false, 1}, {true, 0}};
    m_design.GetAiDirectorSettings()->aimtime = 0.1f;
    m_design.GetAiDirectorSettings()->aimcooldown = 5.0f;
    m_canShoot = true;
    m_hasTarget = true;
    m_shootTarget = Math::KyVector2(5.0f, 3.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.firingComplete);
        m_counts.clear();
        m_firingComplete = c.firingComplete;
        KyEntity* agent = MakeParachutist(-3.0f);
        Fbi* machine = MachineOf(agent);
        KyEntityMessage start(KyHash::Compute("EnemyControlStartShoot"));
        machine->HandleMessage(start);
        ASSERT_EQ(Top(machine), "parachuteshoot");
        EXPECT_NE(machine->GetActions() & Fbi::kActionParachuteShoot, 0);
        Tick(machine, 10);
        EXPECT_EQ(Count("EnemyControlShoot"), 1);
        Land(machine);
        EXPECT_EQ(Top(machine), "idle");
        EXPECT_EQ(Count("Armory.CancelShoot"), c.cancels);
    }
}

TEST_F(FbiParachuteTest, ACopyShootsTheSameAirShotUnderItsParachuteAndDropsShotsThatAreNotNumbers)
{
    KyFakeNetChannel channel;
    m_canShoot = true;
    m_hasTarget = true;
    m_shootTarget = Math::KyVector2(6.0f, -10.0f);
    KyEntity* agent = MakeParachutist(-20.0f);
    Fbi* host = MachineOf(agent);
    KyEntity* copyEntity = MakeParachutist(-20.0f);
    copyEntity->SetAuthorityState(kEntityAuthorityRemote);
    Fbi* copy = MachineOf(copyEntity);
    KyEntityMessage start(KyHash::Compute("EnemyControlStartShoot"));
    host->HandleMessage(start);
    for (uint32_t frame = 1; frame <= 3; ++frame)
    {
        const size_t before = channel.m_sent.size();
        host->Tick(kDt);
        for (size_t i = before; i < channel.m_sent.size(); ++i)
            channel.Store(frame, channel.m_sent[i].kind, channel.m_sent[i].body);
        channel.m_playback = frame;
        copy->Tick(kDt);
    }
    EXPECT_EQ(Top(copy), "parachuteshoot");
    EXPECT_EQ(copy->GetAirShootData().frame, host->GetAirShootData().frame);
    EXPECT_FLOAT_EQ(copy->GetAirShootData().angle, host->GetAirShootData().angle);

    const uint32_t nan = 0x7FC00000u;
    const uint32_t inf = 0x7F800000u;
    const uint32_t fine = 0;
    struct Bad
    {
        uint32_t angle;
        uint32_t aim;
        uint16_t frame;
    };
    const Bad bad[] = {{nan, fine, 3}, {fine, inf, 3}, {fine, fine, 0}, {fine, fine, 5}};
    uint32_t frame = 100;
    const Fbi::AirShootData kept = copy->GetAirShootData();
    for (const Bad& b : bad)
    {
        uint8_t body[12] = {Fbi::kEventParachuteShoot};
        std::memcpy(body + 1, &b.angle, 4);
        std::memcpy(body + 5, &b.aim, 4);
        body[9] = 2;
        body[10] = uint8_t(b.frame);
        body[11] = uint8_t(b.frame >> 8);
        channel.Store(frame, uint8_t(copy->GetSerial() & 0xFF), std::vector<uint8_t>(body, body + 12));
        channel.m_playback = frame++;
        copy->Tick(kDt);
        EXPECT_EQ(copy->GetAirShootData().frame, kept.frame);
        EXPECT_FLOAT_EQ(copy->GetAirShootData().aimTime, kept.aimTime);
    }
}
