// Straight-line movement and the melee sweep along it, and the two kid AIs,
// each on an entity whose body is a collision component without a physics
// world and a recorder that answers the kid's questions.
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyArmoryMessage.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "engine/physics/KyLaunchDataTypes.h"
#include "game/actors/KyGeneralMeleeComponent.h"
#include "game/actors/KyGeneralMovementComponent.h"
#include "game/actors/KyKidAiComponent.h"
#include "game/actors/KyKidWhispersAiComponent.h"
#include "game/actors/KyMinionComponent.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/flow/KyGameComponentUtils.h"
#include "engine/core/KyTypeRecord.h"
#include "game/level/KyLevel.h"
#include "game/level/KyLevelPrefabEntity.h"
#include "game/level/KyLevelUtils.h"
#include "game/components/KyTunableVariablesComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
using KyControlCharacterMessage::tControlData;

// A test calls Make() with the component under test, drives it with Tick() or PostTick(), and
// reads the outcome in two places: the speeds on m_collision, and the lists that the recorder
// fills from messages reaching the entity. The lists belong to the fixture and not to one entity,
// so they keep growing over several Make() calls until a test clears them. m_collision and m_body
// point at the latest entity.
class MoverTest : public KyEntityTest::EntityFixture
{
protected:
    // The entities are held by handle because a test may already have destroyed one, as the
    // despawn test does; such a handle is skipped here. The destroys come before EndFrame() and
    // the base teardown.
    void TearDown() override
    {
        for (const KyEntityHandle& handle : m_entities)
            if (KyEntity* entity = handle.Get(); entity != nullptr && entity->IsAlive())
                entity->Destroy();
        EndFrame();
        EntityFixture::TearDown();
    }

    // An entity with a body, a recorder of what reaches the entity and the component.
    KyEntity* Make(KyComponentBase* component, const std::string& xml, float scaleX = 1.0f,
                   const std::string& tunables = "")
    {
        // The components are handed over as raw pointers that no test deletes after Make(). The
        // handle is stored at once so that TearDown() finds the entity even when a later
        // expectation fails.
        auto* entity = new KyEntity();
        m_entities.push_back(entity->GetHandle());
        // The scale is set before the components start, because the movement component turns the
        // facing into a velocity while it is being initialised. The mirrored cases read their
        // speeds right after Make(), without a tick.
        entity->SetScale(scaleX, 1.0f);
        m_collision = new KyComponentCollision();
        entity->AddComponent(m_collision);
        m_body = new KyEntityTest::RecordingComponent("body", 50);
        // The recorder mostly listens: it returns "not handled" for everything except "IsJumping",
        // so its presence does not make a message look answered.
        m_body->m_onMessage = [this](KyEntityMessage& message) {
            m_heard.push_back(message.GetId());
            // The id is logged even when a payload is absent, while the typed lists grow only with
            // a payload. Count() and the size of m_moves can therefore differ.
            if (message.GetId() == KyHash::Compute("CharacterControlMove"))
                if (const auto* control = message.GetPointerArgument<tControlData>())
                    m_moves.push_back(control->move);
            if (message.GetId() == KyHash::Compute("SendAimedJump"))
                if (const auto* jump = message.GetPointerArgument<KyLaunchDataTypes::LaunchDataForLaunchCalculation>())
                    m_jumps.push_back(*jump);
            // The kid asks this to learn whether its hop is still in the air. Setting m_jumping to
            // false is how a test makes the kid land.
            if (message.GetId() == KyHash::Compute("IsJumping"))
            {
                message.SetResult(m_jumping);
                return int32_t(kMsgResultHandled);
            }
            // The pair keeps the sweep's own order, start then end. The melee component puts the
            // present position in start and the previous one in end.
            if (message.GetId() == KyHash::Compute("ArmoryRequestMeleeSweepAttack"))
                if (const auto* sweep = KyArmoryMessage::GetMeleeSweepAttackInfo(message))
                    m_sweeps.push_back({sweep->start, sweep->end});
            return int32_t(kMsgResultNotHandled);
        };
        entity->AddComponent(m_body);
        // The table is filled and added before the component under test, so its values are already
        // on the entity when InitializeComponents() runs. Without it the kid uses its built-in
        // ranges.
        if (!tunables.empty())
        {
            auto* table = new KyTunableVariablesComponent();
            tinyxml2::XMLDocument document;
            EXPECT_EQ(document.Parse(tunables.c_str()), tinyxml2::XML_SUCCESS);
            table->ReadXml(document.RootElement());
            entity->AddComponent(table);
        }
        // An empty string skips ReadXml() altogether and leaves the component with its defaults.
        // Otherwise the settings are read before the component joins the entity.
        if (!xml.empty())
        {
            tinyxml2::XMLDocument document;
            EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
            EXPECT_TRUE(component->ReadXml(document.RootElement()));
        }
        entity->AddComponent(component);
        // This comes last, since starting a component may need the scale, the body and the
        // tunables set up above.
        entity->InitializeComponents();
        return entity;
    }
    // The step travels as the message's argument and the pause flag as its result. The message
    // goes to subscribers and is not aimed at one entity, so a component reacts here only if it
    // has subscribed to "PostTick".
    void PostTick(float dt, bool paused = false)
    {
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(dt);
        tick.SetResult(paused);
        Mgr()->SendMsgToSubscribers(tick);
    }
    // Counts from the start of the test, since no test clears m_heard.
    int32_t Count(const char* name) const
    {
        return int32_t(std::count(m_heard.begin(), m_heard.end(), KyHash::Compute(name)));
    }

    std::vector<KyEntityHandle> m_entities;
    KyComponentCollision* m_collision = nullptr;
    KyEntityTest::RecordingComponent* m_body = nullptr;
    std::vector<uint32_t> m_heard;
    // Directions as the kids send them: 0 stands still, 1 is left, 2 is right.
    std::vector<int32_t> m_moves;
    std::vector<KyLaunchDataTypes::LaunchDataForLaunchCalculation> m_jumps;
    std::vector<std::pair<Math::KyVector2, Math::KyVector2>> m_sweeps;
    bool m_jumping = false;
};

// The direction is passed as ready XML, so an empty string leaves the element out and exercises
// the default direction. The speed is written with six decimals, for example 5.000000.
std::string MovementXml(const char* dir, float speed)
{
    return std::string("<generalmovement><initialvelocity>") + dir + "<speed>" + std::to_string(speed) +
           "</speed></initialvelocity></generalmovement>";
}

// The expected velocity is the unit direction times the speed, with both axes negated when the
// scale is negative. For (0.6, 0.8) at speed 5 facing left this gives -5 x 0.6 = -3 and -5 x 0.8 =
// -4.
TEST_F(MoverTest, MovementRunsTheDirectionAtTheSpeedMirroredByFacing)
{
    struct Case
    {
        const char* dir;
        float scaleX;
        float vx;
        float vy;
    };
    // Speed 5 is used for all rows. The direction (3, 4) has length 5 and becomes (0.6, 0.8), so
    // the result is (3, 4) again; without normalising it would be (15, 20).
    const Case cases[] = {
        {"<relativedir><x>1</x><y>0</y></relativedir>", -1.0f, -5.0f, 0.0f},
        {"<relativedir><x>0.6</x><y>0.8</y></relativedir>", -1.0f, -3.0f, -4.0f},
        {"<relativedir><x>3</x><y>4</y></relativedir>", 1.0f, 3.0f, 4.0f},  // normalised
        {"<relativedir><y>2</y></relativedir>", 1.0f, 0.0f, 5.0f},           // missing x counts 0
        {"", 1.0f, 5.0f, 0.0f},                                              // no direction: (1, 0)
    };
    for (const Case& c : cases)
    {
        auto* movement = new KyGeneralMovementComponent();
        Make(movement, MovementXml(c.dir, 5.0f), c.scaleX);
        EXPECT_NEAR(m_collision->GetMoveSpeed(), c.vx, 1e-5f) << c.dir;
        EXPECT_NEAR(m_collision->GetVerticalSpeed(), c.vy, 1e-5f) << c.dir;
        // Gravity has to be off, or the path would bend away from the straight line.
        EXPECT_EQ(m_collision->m_gravityEnabled, false);
    }
    // Without "initialvelocity" nothing moves; a clone made by the factory
    // keeps the direction and speed.
    KyGameComponentUtils::RegisterComponentTypes();
    auto* still = new KyGeneralMovementComponent();
    Make(still, "<generalmovement/>");
    EXPECT_EQ(m_collision->GetMoveSpeed(), 0.0f);
    // The source needs no entity: cloning takes the settings that ReadXml() stored in it.
    KyGeneralMovementComponent source;
    tinyxml2::XMLDocument document;
    document.Parse(MovementXml("<relativedir><x>0</x><y>1</y></relativedir>", 7.0f).c_str());
    source.ReadXml(document.RootElement());
    // The factory finds the class through its registered types, so this has to stand between
    // RegisterComponentTypes() and UnregisterComponentTypes(). The caller owns the clone and
    // deletes it.
    KyComponentBase* clone = KyComponentFactory::CloneComponent(&source);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(static_cast<KyGeneralMovementComponent*>(clone)->GetSpeed(), 7.0f);
    EXPECT_EQ(static_cast<KyGeneralMovementComponent*>(clone)->GetDirection().y, 1.0f);
    delete clone;
    KyGameComponentUtils::UnregisterComponentTypes();
}

// The templates name these components by their XML names; each is the real class.
TEST_F(MoverTest, TheXmlNamesCreateTheRealComponents)
{
    KyGameComponentUtils::RegisterComponentTypes();
    const char* const names[] = {"generalmovement", "generalmelee", "kidai", "kidwhispersai", "minion"};
    // Entry i belongs to names[i], so the two arrays must stay in the same order. Comparing type
    // records tells the real class from another one that merely reports the same XML name.
    const KyTypeRecord* const types[] = {KyGeneralMovementComponent::GetStaticType(),
                                         KyGeneralMeleeComponent::GetStaticType(), KyKidAiComponent::GetStaticType(),
                                         KyKidWhispersAiComponent::GetStaticType(), KyMinionComponent::GetStaticType()};
    // The count is written out by hand; a name added to the arrays is tested only if this number
    // grows too.
    for (size_t i = 0; i < 5; ++i)
    {
        KyComponentBase* made = KyComponentFactory::CreateComponent(names[i]);
        ASSERT_NE(made, nullptr) << names[i];
        EXPECT_EQ(made->GetType(), types[i]) << names[i];
        EXPECT_STREQ(made->GetTypeName(), names[i]);
        delete made;
    }
    KyGameComponentUtils::UnregisterComponentTypes();
}

TEST_F(MoverTest, AccelerationApproachesTheTargetSpeedAndConstantSpeedStopsIt)
{
    auto* movement = new KyGeneralMovementComponent();
    KyEntity* entity = Make(movement, MovementXml("<relativedir><x>1</x><y>0</y></relativedir>", 0.0f));
    // This message has two inputs: the acceleration is the argument and the target speed sits in
    // the result slot.
    KyEntityMessage accelerate(KyHash::Compute("GeneralMovement.SetAccelerationTowardsSpeed"));
    accelerate.SetArgument(2.0f);
    accelerate.SetResult(6.0f);
    EXPECT_EQ(Mgr()->SendMsg(entity->GetHandle(), accelerate), int32_t(kMsgResultHandled));
    // 150 steps of 0.01 s are 1.5 s, and at 2 units per second squared that adds 3. The next 150
    // steps reach 6. The tolerance of 1e-3 covers the rounding that many small additions build up.
    for (int i = 0; i < 150; ++i)
        PostTick(0.01f);
    EXPECT_NEAR(m_collision->GetMoveSpeed(), 3.0f, 1e-3f);
    for (int i = 0; i < 150; ++i)
        PostTick(0.01f);
    EXPECT_NEAR(m_collision->GetMoveSpeed(), 6.0f, 1e-3f);
    // Another second at 2 would give 8, so a speed of 6 shows that the step is cut off at the
    // target.
    PostTick(1.0f);
    EXPECT_NEAR(m_collision->GetMoveSpeed(), 6.0f, 1e-3f) << "it stops at the target";
    // Paused frames do nothing.
    KyEntityMessage slower(KyHash::Compute("GeneralMovement.SetAccelerationTowardsSpeed"));
    // The target is now 0. Had the paused second counted, the speed would have dropped to 4.
    slower.SetArgument(2.0f);
    slower.SetResult(0.0f);
    Mgr()->SendMsg(entity->GetHandle(), slower);
    PostTick(1.0f, true);
    EXPECT_NEAR(m_collision->GetMoveSpeed(), 6.0f, 1e-3f);
    // A constant speed applies at once and ends the acceleration.
    KyEntityMessage constant(KyHash::Compute("GeneralMovement.SetConstantSpeed"));
    // The speed is read before the next tick, which shows that the message itself writes it to the
    // body.
    constant.SetArgument(1.5f);
    Mgr()->SendMsg(entity->GetHandle(), constant);
    EXPECT_EQ(m_collision->GetMoveSpeed(), 1.5f);
    EXPECT_TRUE(constant.HasFlag(KyEntityMessage::kFlagHandled));
    // The slow-down towards 0 was still pending. If it had survived the constant speed, this
    // second would have brought 1.5 down to 0.
    PostTick(1.0f);
    EXPECT_EQ(m_collision->GetMoveSpeed(), 1.5f);
    // Acceleration 0 sets the target but does not accelerate.
    KyEntityMessage zero(KyHash::Compute("GeneralMovement.SetAccelerationTowardsSpeed"));
    // The target changes to 9, yet the speed stays at the earlier 1.5, because there is no rate at
    // which to approach it.
    zero.SetArgument(0.0f);
    zero.SetResult(9.0f);
    Mgr()->SendMsg(entity->GetHandle(), zero);
    EXPECT_FALSE(movement->IsAccelerating());
    EXPECT_EQ(movement->GetTargetSpeed(), 9.0f);
    PostTick(1.0f);
    EXPECT_EQ(m_collision->GetMoveSpeed(), 1.5f);
}

// The component remembers the last position and sweeps from the present one back to it after a
// move. Disabling and enabling must reset that memory, or the next sweep would strike everything
// between the two places.
TEST_F(MoverTest, MeleeSweepsAlongThePathAndRestartsWhereItWasReEnabled)
{
    auto* melee = new KyGeneralMeleeComponent();
    KyEntity* entity = Make(melee, "<generalmelee><meleeattackname>bite</meleeattackname>"
                                   "<extradamage>2</extradamage><expirationtime>0.5</expirationtime></generalmelee>");
    // The first tick sweeps as far as x = 1 and leaves that position as the end of the next sweep.
    // The second one then runs from 3 back to 1.
    entity->SetPosition(1.0f, 0.0f);
    PostTick(0.1f);
    entity->SetPosition(3.0f, 1.0f);
    PostTick(0.1f);
    ASSERT_EQ(m_sweeps.size(), 2u);
    EXPECT_EQ(m_sweeps[1].first.x, 3.0f);
    EXPECT_EQ(m_sweeps[1].second.x, 1.0f);

    KyEntityMessage off(KyHash::Compute("EnableMelee"));
    off.SetArgument(false);
    Mgr()->SendMsg(entity->GetHandle(), off);
    // The expiration time of 0.5 in the XML selects this end message.
    EXPECT_EQ(Count("ArmoryEndExpirationMeleeSweepAttack"), 1) << "an expiring sweep ends its own way";
    entity->SetPosition(10.0f, 0.0f);
    PostTick(0.1f);
    EXPECT_EQ(m_sweeps.size(), 2u);
    // The entity is moved again before it is enabled, so three old positions are possible: 3 from
    // the last sweep, 10 from the disabled tick and 20 from now. The expected end of 20 rules out
    // the other two.
    entity->SetPosition(20.0f, 0.0f);
    KyEntityMessage on(KyHash::Compute("EnableMelee"));
    on.SetArgument(true);
    Mgr()->SendMsg(entity->GetHandle(), on);
    entity->SetPosition(21.0f, 0.0f);
    PostTick(0.1f);
    ASSERT_EQ(m_sweeps.size(), 3u);
    EXPECT_EQ(m_sweeps[2].second.x, 20.0f) << "the first sweep starts where it was re-enabled";

    // The strike is handed straight to the component, so the result is the component's own and not
    // that of another listener.
    KyEntityMessage strike(KyHash::Compute("DealDirectDamageToOtherEntity"));
    strike.SetArgument<KyEntityHandle>(entity->GetHandle());
    EXPECT_EQ(melee->HandleMessage(strike), int32_t(kMsgResultHandled));
}

TEST_F(MoverTest, MeleeWithoutAnAttackNameNeverSweeps)
{
    auto* melee = new KyGeneralMeleeComponent();
    // Being enabled from the start is not enough, since a sweep needs a named attack.
    Make(melee, "<generalmelee><initiallyenabled>true</initiallyenabled></generalmelee>");
    PostTick(0.1f);
    EXPECT_TRUE(m_sweeps.empty());
    KyEntityMessage strike(KyHash::Compute("DealDirectDamageToOtherEntity"));
    // The handle is empty as well, so this strike has neither an attack nor a target. It comes
    // back as "no match" instead of "handled".
    strike.SetArgument<KyEntityHandle>(KyEntityHandle());
    EXPECT_EQ(melee->HandleMessage(strike), int32_t(kMsgResultNoMatch));
}

// --- Kids ---

TEST_F(MoverTest, AKidStandsThreeToFiveSecondsHopsRightThenWalksAndTurnsAtWalls)
{
    // Fixed seeds make the rolled waits and heights repeatable, and three of them check the range
    // at more than one point.
    for (uint32_t seed : {1u, 77u, 4242u})
    {
        KyRandNumManager::GetInstance()->SetSeed(seed);
        // The lists still hold what the previous seed's kid sent, and the count of exactly one
        // jump below needs them empty.
        m_moves.clear();
        m_jumps.clear();
        auto* kid = new KyKidAiComponent();
        KyEntity* entity = Make(kid, "");
        // The hop is measured from where the kid stands when it jumps, so (2, 7) gives the target
        // (3, 7): one unit to the right at the same height.
        entity->SetPosition(2.0f, 7.0f);
        ASSERT_EQ(kid->GetState(), KyKidAiComponent::kStateWait);
        float stood = 0.0f;
        // The limit of 10 s ends the loop for a kid that does not leave its wait; the upper bound
        // below then fails.
        while (kid->GetState() == KyKidAiComponent::kStateWait && stood < 10.0f)
        {
            kid->Tick(0.01f);
            stood += 0.01f;
        }
        // The wait can only end on a tick, so the bounds are widened by one step of 0.01 s and a
        // little rounding.
        EXPECT_GE(stood, 3.0f - 0.011f) << seed;
        EXPECT_LE(stood, 5.0f + 0.011f) << seed;
        // Each move sent while standing has to be 0.
        EXPECT_EQ(std::count(m_moves.begin(), m_moves.end(), 0), int32_t(m_moves.size()));
        ASSERT_EQ(m_jumps.size(), 1u);
        EXPECT_EQ(m_jumps[0].targetX, 3.0f);
        EXPECT_EQ(m_jumps[0].targetY, 7.0f);
        EXPECT_GE(m_jumps[0].apexHeight, 4.0f);
        EXPECT_LE(m_jumps[0].apexHeight, 5.0f);
        EXPECT_TRUE(m_jumps[0].IsValid());
    }
    // The kid of the last seed is reused, still in the middle of its hop. m_collision belongs to
    // the same entity, which the wall check below relies on.
    auto* kid = static_cast<KyKidAiComponent*>(m_entities.back().Get()->GetComponent<KyKidAiComponent>());
    m_jumping = true;
    kid->Tick(0.01f);
    EXPECT_EQ(kid->GetState(), KyKidAiComponent::kStateJump);
    // The landing tick both changes the state and sends the first move to the right, hence exactly
    // one entry in m_moves.
    m_jumping = false;
    m_moves.clear();
    kid->Tick(0.01f);
    EXPECT_EQ(kid->GetState(), KyKidAiComponent::kStateWalk);
    EXPECT_EQ(m_moves, std::vector<int32_t>({2}));
    // A wall on the right turns it on the same tick; a wall behind does not.
    auto& contacts = const_cast<KyCollisionContactAccumulator&>(m_collision->GetContacts());
    // No physics world fills the contacts, so the normal is written by hand. It points away from
    // the wall: (-1, 0) means a wall on the right.
    contacts.m_wallNormal = Math::KyVector2(-1.0f, 0.0f);
    kid->Tick(0.01f);
    EXPECT_TRUE(kid->IsWalkingLeft());
    EXPECT_EQ(m_moves.back(), 1);
    // The contact is still set, but the kid now walks left and the wall lies behind it. Turning on
    // any wall contact would make it flip back and forth.
    kid->Tick(0.01f);
    EXPECT_EQ(m_moves.back(), 1);
}

TEST_F(MoverTest, AKidHopCapsItsApexAndOnlyTheDecidingPeerRunsIt)
{
    auto* kid = new KyKidAiComponent();
    // With equal minimum and maximum the rolls have one possible outcome, a wait of 1 s and a
    // height of 4, so no seed is needed.
    KyEntity* entity = Make(kid, "", 1.0f,
                            "<tunablevars><maxallowedrelativejumpheight>2</maxallowedrelativejumpheight>"
                            "<jumpheightrange><min>4</min><max>4</max></jumpheightrange>"
                            "<idletime><min>1</min><max>1</max></idletime></tunablevars>");
    for (int i = 0; i < 10; ++i)
        kid->Tick(0.1f);
    ASSERT_EQ(m_jumps.size(), 1u) << "a one-second wait from the data";
    EXPECT_EQ(m_jumps[0].apexHeight, 2.0f) << "a rolled 4 capped at 2 on flat ground";
    // Ten seconds would normally be enough to move a kid on. A remote copy sends no move and keeps
    // its state, because the peer that holds authority decides.
    entity->SetAuthorityState(kEntityAuthorityRemote);
    m_moves.clear();
    const int32_t state = kid->GetState();
    kid->Tick(10.0f);
    EXPECT_TRUE(m_moves.empty());
    EXPECT_EQ(kid->GetState(), state);
    // The same message gives three answers: "not handled" on a remote copy, "handled" on the
    // deciding peer, and "no match" when the result slot says the frame is held.
    KyEntityMessage tick(KyHash::Compute("PostTick"));
    tick.SetArgument(0.1f);
    EXPECT_EQ(kid->HandleMessage(tick), int32_t(kMsgResultNotHandled));
    entity->SetAuthorityState(kEntityAuthorityLocal);
    EXPECT_EQ(kid->HandleMessage(tick), int32_t(kMsgResultHandled));
    tick.SetResult(true);
    EXPECT_EQ(kid->HandleMessage(tick), int32_t(kMsgResultNoMatch)) << "held";

    // The kid turns the general request into the specific one and sends it to its own entity,
    // where the recorder hears it.
    KyEntityMessage despawn(KyHash::Compute("RequestDespawn"));
    EXPECT_EQ(Mgr()->SendMsg(entity->GetHandle(), despawn), int32_t(kMsgResultHandled));
    EXPECT_EQ(Count("RequestDespawnDueToCustom"), 1);
}

TEST_F(MoverTest, AKidFarFromThePlayersDespawnsAtTheNextPostTickThatIsNotHeld)
{
    auto* player = new KyEntity();
    m_entities.push_back(player->GetHandle());
    // The kid measures its distance to registered players. The registry is not part of the
    // fixture, so it is emptied at the end to keep this player out of other tests.
    KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
    auto* kid = new KyKidAiComponent();
    KyEntity* entity = Make(kid, "");
    entity->SetPosition(5.0f, 0.0f);
    kid->Tick(0.01f);
    EXPECT_FALSE(kid->IsDespawnRequested()) << "within the despawn distance of 12";

    KyEntityMessage disable(KyHash::Compute("RequestEnableDespawn"));
    disable.SetArgument(false);
    EXPECT_EQ(kid->HandleMessage(disable), int32_t(kMsgResultHandled));
    // 50 units are far beyond 12, so the switch alone holds the despawn back.
    entity->SetPosition(50.0f, 0.0f);
    kid->Tick(0.01f);
    EXPECT_FALSE(kid->IsDespawnRequested()) << "despawn switched off";
    disable.SetArgument(true);
    kid->HandleMessage(disable);
    // Tick() only records the request. The entity is destroyed by a later PostTick that is not
    // held.
    kid->Tick(0.01f);
    EXPECT_TRUE(kid->IsDespawnRequested());

    PostTick(0.01f, true);
    EXPECT_TRUE(entity->IsAlive()) << "a held frame leaves the request pending";
    EXPECT_TRUE(kid->IsDespawnRequested());
    PostTick(0.01f);
    EXPECT_FALSE(entity->IsAlive());
    KyGameEntityUtils::ClearPlayerCharacters();
}

// Adds what this kid needs from a level: a current level, and an entity that answers the search
// for the exit by name and counts requests for removal.
class KidWhispersTest : public MoverTest
{
protected:
    void SetUp() override
    {
        MoverTest::SetUp();
        // The level is built without its collaborators; it is there so that a current level
        // exists.
        m_level = new KyLevel(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
        KyLevelUtils::SetCurrentLevel(m_level);
        auto* finder = new KyEntity();
        m_entities.push_back(finder->GetHandle());
        auto* answer = new KyEntityTest::RecordingComponent("levelmanager", 0);
        answer->m_onMessage = [this](KyEntityMessage& message) {
            // The name asked for is not checked. m_exit is returned for any search, and it is null
            // until the test sets it.
            if (message.GetId() == KyHash::Compute("FindEntityByLevelEntityName"))
            {
                message.SetResult<KyEntity*>(m_exit);
                return int32_t(kMsgResultHandled);
            }
            if (message.GetId() == KyHash::Compute("RequestRemoveEntity"))
                ++m_removals;
            return int32_t(kMsgResultNotHandled);
        };
        finder->AddComponent(answer);
        // Both messages are sent without the finder as their target, so it hears them only through
        // these subscriptions.
        Mgr()->SubscribeToMsg(finder->GetHandle(), KyHash::Compute("FindEntityByLevelEntityName"));
        Mgr()->SubscribeToMsg(finder->GetHandle(), KyHash::Compute("RequestRemoveEntity"));
    }
    void TearDown() override
    {
        // The current level is cleared before the object is deleted so that no pointer to a
        // deleted level remains while the entities are destroyed in the base teardown.
        KyLevelUtils::SetCurrentLevel(nullptr);
        delete m_level;
        MoverTest::TearDown();
    }
    KyLevelPrefabEntity* MakeExit(const char* name)
    {
        auto* exit = new KyLevelPrefabEntity();
        exit->SetLevelEntityName(name);
        m_entities.push_back(exit->GetHandle());
        return exit;
    }
    // The message carries the address of a local variable. That works because HandleMessage()
    // returns before the data goes out of scope.
    int32_t Trigger(KyKidWhispersAiComponent* kid, KyEntity* source, uint8_t flag)
    {
        KyTriggerMessageDefs::MessageData data{source->GetHandle(), kid->GetEntityHandle(), flag};
        KyEntityMessage message(KyHash::Compute("Trigger"));
        message.SetArgument<const KyTriggerMessageDefs::MessageData*>(&data);
        return kid->HandleMessage(message);
    }

    KyLevel* m_level = nullptr;
    KyEntity* m_exit = nullptr;
    int32_t m_removals = 0;
};

TEST_F(KidWhispersTest, WaitsWalksRightThenDropsOutAndAsksForRemovalEveryTick)
{
    // The exit is set before the kid is made, so a search gets an answer whenever the kid starts
    // one.
    m_exit = MakeExit("trigger_exit");
    auto* kid = new KyKidWhispersAiComponent();
    KyEntity* entity = Make(kid, "");
    EXPECT_EQ(kid->GetState(), KyKidWhispersAiComponent::kStateWait);
    // 0.25 is exact in binary, so four ticks sum to exactly 1.0. The fourth tick still sends 0
    // although it changes the state; the first move to the right follows on the next tick.
    for (int i = 0; i < 4; ++i)
        kid->Tick(0.25f);
    EXPECT_EQ(m_moves, std::vector<int32_t>({0, 0, 0, 0})) << "no-direction moves up to the tick that reaches 1.0";
    EXPECT_EQ(kid->GetState(), KyKidWhispersAiComponent::kStateWalk);
    kid->Tick(0.25f);
    EXPECT_EQ(m_moves.back(), 2);

    // Flagged triggers, or ones from another entity, change nothing.
    EXPECT_EQ(Trigger(kid, m_exit, 1), int32_t(kMsgResultHandled));
    EXPECT_EQ(Trigger(kid, MakeExit("door"), 0), int32_t(kMsgResultHandled));
    EXPECT_EQ(kid->GetState(), KyKidWhispersAiComponent::kStateWalk);
    // Here the exit is both source and target. A trigger meant for another entity is "not
    // handled", while the ignored ones above still count as "handled".
    KyTriggerMessageDefs::MessageData other{m_exit->GetHandle(), m_exit->GetHandle(), 0};
    KyEntityMessage elsewhere(KyHash::Compute("Trigger"));
    elsewhere.SetArgument<const KyTriggerMessageDefs::MessageData*>(&other);
    EXPECT_EQ(kid->HandleMessage(elsewhere), int32_t(kMsgResultNotHandled));

    EXPECT_EQ(Trigger(kid, m_exit, 0), int32_t(kMsgResultHandled));
    EXPECT_EQ(kid->GetState(), KyKidWhispersAiComponent::kStateExit);
    // Y grows downward, so -3 is higher up. Leaving the screen at the top or in the middle of the
    // drop must not ask for removal.
    entity->SetPosition(0.0f, -3.0f);
    kid->Tick(0.1f);
    // The first tick in the exit state finishes the pending collision change and sends the one
    // jump.
    EXPECT_FALSE(kid->IsCollisionPending());
    EXPECT_EQ(Count("CharacterControlJump"), 1);
    EXPECT_EQ(m_removals, 0) << "still above the bottom edge";
    // This brings the exit timer to 0.2. Had the second touch entered the state again, the timer
    // would be back at 0.
    kid->Tick(0.1f);
    EXPECT_EQ(Trigger(kid, m_exit, 0), int32_t(kMsgResultHandled));
    EXPECT_NEAR(kid->GetTimer(), 0.2f, 1e-6f) << "a second touch does not restart the exit";
    // Now the kid is below the bottom edge. The recorder only counts the requests and removes
    // nothing, so three ticks give three of them.
    entity->SetPosition(0.0f, 3.0f);
    for (int i = 0; i < 3; ++i)
        kid->Tick(0.1f);
    EXPECT_EQ(m_removals, 3);
}
}  // namespace
