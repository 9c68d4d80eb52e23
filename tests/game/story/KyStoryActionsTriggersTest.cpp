// The trigger listener, collision and message story actions.

#include <tinyxml2.h>

#include "game/level/KyLevelCollision_local.h"
#include "game/story/KyStoryActionManager.h"
#include "game/story/KyStoryActions_Triggers.h"
#include "tests/engine/physics/KyPhysicsTestSupport.h"
#include "tests/game/story/KyStoryTestSupport.h"

namespace
{
// Exercises the actions that install trigger listeners, change collision settings and send
// messages, each started from XML through the base fixture's Run or checked at parse time.
// Installed listeners are read back from a KyStoryActionManager that the actions reach by
// broadcast, so it has to exist before they run. Targets come from two separate lookups, the level
// entity map and the entity manager's name search, and the helpers below register an entity in one
// or both. Receivers append what they hear to one shared list, so the expected counts in a test
// are running totals. The physics manager is created only when a test asks for a body.
constexpr float kTriggerFrame = 1.0f / 60.0f;

class StoryTriggerActionsTest : public KyStoryTest::StoryFixture
{
protected:
    void SetUp() override
    {
        StoryFixture::SetUp();
        m_manager = std::make_unique<KyStoryActionManager>(nullptr, nullptr);
        LevelFinder(&m_levelEntities);
    }
    // Order matters here: the story manager goes first, then the entities, and the physics manager
    // only after EndFrame, so that collision components are not left to outlive the physics they
    // were initialized with. The base fixture is torn down last.
    void TearDown() override
    {
        m_manager.reset();
        // Handles are kept instead of pointers because a test may already have destroyed an
        // entity, as the confirmation test does with its first wall. Such an entity is skipped
        // here.
        for (const KyEntityHandle& handle : m_made)
            if (KyEntity* entity = handle.Get(); entity != nullptr && entity->IsAlive())
                entity->Destroy();
        EndFrame();
        if (m_physics != nullptr)
        {
            // The interface holds a global pointer to the manager, so it is cleared before the
            // delete to keep it from dangling into the next test.
            KyCollisionInterface::ClearPhysicsManager();
            delete m_physics;
        }
        StoryFixture::TearDown();
    }

    // Puts the entity in the level map only. A levelentity element can find it, but an entity
    // element, which searches by entity name, cannot.
    KyEntity* LevelEntity(const char* name)
    {
        auto* entity = new KyEntity();
        m_made.push_back(entity->GetHandle());
        m_levelEntities[name] = entity;
        return entity;
    }
    // An entity registered under the name whose recorder answers the named
    // message as handled (or not) and counts what it hears.
    KyEntity* Receiver(const char* name, const char* message, bool handles)
    {
        auto* entity = new KyEntity();
        m_made.push_back(entity->GetHandle());
        entity->SetName(name);
        Mgr()->AddEntityToSearchMap(entity->GetHandle());
        auto* recorder = new KyEntityTest::RecordingComponent("r", 10);
        const uint32_t id = KyHash::Compute(message);
        // The captures are by value because the handler runs long after Receiver has returned. A
        // matching message is stored before the answer is chosen, so refused attempts count in
        // m_received too.
        recorder->m_onMessage = [this, id, handles](KyEntityMessage& m) -> int32_t {
            if (m.GetId() != id)
                return kMsgResultNotHandled;
            m_received.push_back(m);
            return handles ? kMsgResultHandled : kMsgResultNotHandled;
        };
        entity->AddComponent(recorder);
        return entity;
    }
    // A level entity with a collision body of the component XML.
    KyComponentCollision* Body(const char* levelName, const char* entityName)
    {
        // The first body creates the physics manager and later ones reuse it. Checks in this
        // helper use EXPECT because ASSERT needs a function that returns void.
        if (m_physics == nullptr)
        {
            m_physics = new KyPhysicsManager();
            KyPhysicsInitParams params;
            params.m_gravity = Math::KyVector2(0.0f, 28.0f);
            params.m_worldScale = 1.0f;
            EXPECT_TRUE(m_physics->Initialize(params));
            KyCollisionInterface::SetPhysicsManager(m_physics);
        }
        // Registered under both names, so one body can be reached through levelentity as well as
        // entity. The tests give the two names different values to tell the lookups apart.
        KyEntity* entity = LevelEntity(levelName);
        entity->SetName(entityName);
        Mgr()->AddEntityToSearchMap(entity->GetHandle());
        auto* collision = new KyComponentCollision();
        tinyxml2::XMLDocument document;
        EXPECT_EQ(document.Parse("<collision serial='1'><body/><shapes><shape><category>terrain</category>"
                                 "<type>circle</type><radius>0.5</radius></shape></shapes></collision>"),
                  tinyxml2::XML_SUCCESS);
        // The XML is read before the component is added and initialized, so the body and its
        // circle shape are already described when InitializeComponents runs.
        EXPECT_TRUE(collision->ReadXml(document.RootElement()));
        entity->AddComponent(collision);
        entity->InitializeComponents();
        return collision;
    }

    std::unique_ptr<KyStoryActionManager> m_manager;
    std::vector<KyEntityHandle> m_made;
    std::vector<KyEntityMessage> m_received;
    // Stays null unless Body is called. The fixture owns it and deletes it in TearDown.
    KyPhysicsManager* m_physics = nullptr;
};

TEST_F(StoryTriggerActionsTest, ListenersAreInstalledForTheRunsEntityOrGloballyAndRemoved)
{
    KyEntity* gate = LevelEntity("gate");
    KyEntity* player = Player(0);
    KyStoryActionContext forPlayer;
    // A valid action entity in the context makes this an entity listener. The second install below
    // uses a context without one and is logged as global.
    forPlayer.actionEntity = player->GetHandle();
    auto install = Run("<installtriggerlistener><levelentity value='gate'/><action value='OnGate'/>"
                       "<onlyplayers value='true'/><enableactionentity value='true'/></installtriggerlistener>",
                       &forPlayer);
    ASSERT_NE(install, nullptr);
    EXPECT_TRUE(install->IsComplete());
    const std::string entityLine =
        "Broadcast message to install entity story action trigger listener for trigger level entity gate and "
        "action entity " +
        std::to_string(player->GetHandle().GetIndex());
    EXPECT_EQ(m_log.Count(entityLine), 1);
    ASSERT_EQ(m_manager->GetTriggerListeners().size(), 1u);
    const auto& listener = m_manager->GetTriggerListeners()[0];
    EXPECT_EQ(listener.triggerEntity, gate->GetHandle());
    EXPECT_EQ(listener.actionEntity, player->GetHandle());
    EXPECT_STREQ(listener.action.CStr(), "OnGate");
    EXPECT_TRUE(listener.onlyPlayers);
    EXPECT_TRUE(listener.enableActionEntity) << "no time limit, so the entering entity is passed on";

    KyStoryActionContext global;
    Run("<installtriggerlistener><levelentity value='gate'/><action value='OnTimer'/><maxtime value='5'/>"
        "<enableactionentity value='true'/></installtriggerlistener>",
        &global);
    EXPECT_EQ(m_log.Count("Broadcast message to install global story action trigger listener for level entity gate"),
              1);
    // A maxtime moves the listener to the separate timed list, which is why the untimed list still
    // holds one entry further down.
    ASSERT_EQ(m_manager->GetTimedTriggerListeners().size(), 1u);
    EXPECT_EQ(m_manager->GetTimedTriggerListeners()[0].timeLeft, 5.0f);
    EXPECT_FALSE(m_manager->GetTimedTriggerListeners()[0].enableActionEntity) << "maxtime 5 drops it";

    // Level entity, action name and context all match the first install. Uninstalling blanks the
    // action but keeps the entry, so the size stays 1 and code walking the list has to expect
    // listeners with an empty action.
    auto uninstall = Run("<uninstalltriggerlistener><levelentity value='gate'/><action value='OnGate'/>"
                         "</uninstalltriggerlistener>",
                         &forPlayer);
    EXPECT_TRUE(uninstall->IsComplete());
    ASSERT_EQ(m_manager->GetTriggerListeners().size(), 1u);
    EXPECT_TRUE(m_manager->GetTriggerListeners()[0].action.IsEmpty()) << "cleared, dropped by the manager later";
    EXPECT_EQ(m_log.Count("Failed to uninstall trigger listener"), 0);
    EXPECT_EQ(m_log.Count("Broadcast message to uninstall entity story action trigger listener for trigger level "
                          "entity gate"),
              1);

    // An unknown name and an empty name are logged differently, yet both actions complete, so a
    // bad name does not stall the story.
    auto missing = Run("<installtriggerlistener><levelentity value='nowhere'/><action value='A'/>"
                       "</installtriggerlistener>");
    EXPECT_TRUE(missing->IsComplete());
    EXPECT_EQ(m_log.Count("Failed to find level entity nowhere"), 1);
    auto empty = Run("<installtriggerlistener><levelentity value=''/><action value='A'/></installtriggerlistener>");
    EXPECT_TRUE(empty->IsComplete());
    EXPECT_EQ(m_log.Count("Invalid level entity name"), 1);
    EXPECT_EQ(m_manager->GetTimedTriggerListeners().size(), 1u);
}

TEST_F(StoryTriggerActionsTest, CollisionSettingsApplyOnlyWhenGivenAndALevelNameDecidesAlone)
{
    KyComponentCollision* crate = Body("crate", "crate_entity");
    ASSERT_TRUE(crate->GetInterface().IsBodyActive());
    // The starting value is remembered rather than assumed, so the check after the gravity change
    // compares against whatever the component began with.
    const bool groundZ = crate->IsUsingGroundZ();

    auto gravity = Run("<configurecollision><levelentity value='crate'/><gravityscale value='0.25'/>"
                       "</configurecollision>");
    ASSERT_NE(gravity, nullptr);
    EXPECT_TRUE(gravity->IsComplete());
    EXPECT_EQ(crate->GetGravityMultiplier(0), 0.25f);
    EXPECT_TRUE(crate->GetInterface().IsBodyActive()) << "not given, not touched";
    EXPECT_EQ(crate->IsUsingGroundZ(), groundZ);
    EXPECT_EQ(m_log.Count("Set gravity scale for crate to 0.250000"), 1);

    // This time the lookup goes by entity name and gravity is left out, so the 0.25 from the
    // previous action has to survive. The log prints booleans as 0 and 1.
    Run("<configurecollision><entity value='crate_entity'/><enable value='false'/><usegroundz value='true'/>"
        "</configurecollision>");
    EXPECT_FALSE(crate->GetInterface().IsBodyActive());
    EXPECT_TRUE(crate->IsUsingGroundZ());
    EXPECT_EQ(crate->GetGravityMultiplier(0), 0.25f);
    EXPECT_EQ(m_log.Count("Set collision for crate_entity to 0"), 1);
    EXPECT_EQ(m_log.Count("Set usegroundz for crate_entity to 1"), 1);

    // The body is still disabled from the step above, so falling back to the valid entity name
    // would show up as an active body.
    Run("<configurecollision><levelentity value='elsewhere'/><entity value='crate_entity'/><enable value='true'/>"
        "</configurecollision>");
    EXPECT_EQ(m_log.Count("Failed to find level entity elsewhere"), 1);
    EXPECT_FALSE(crate->GetInterface().IsBodyActive()) << "the entity name is ignored";
    Run("<configurecollision><entity value='ghost'/><enable value='true'/></configurecollision>");
    EXPECT_EQ(m_log.Count("Failed to find entity ghost"), 1);
    Run("<configurecollision><enable value='true'/></configurecollision>");
    EXPECT_EQ(m_log.Count("Unspecified entity"), 1);
}

TEST_F(StoryTriggerActionsTest, TheConfirmationRetriesUntilTheEntityExistsAndHandlesIt)
{
    auto confirm = Run("<entitytriggerconfirmation value='wall'/>");
    ASSERT_NE(confirm, nullptr);
    // Start already makes one attempt, and each Tick makes another. Only a handled answer
    // completes the action; an absent entity or an unhandled message keeps it waiting.
    EXPECT_FALSE(confirm->IsComplete()) << "no such entity yet";
    confirm->Tick(kTriggerFrame);
    EXPECT_FALSE(confirm->IsComplete());
    KyEntity* wall = Receiver("wall", "SendInitialTriggerConfirmation", false);
    confirm->Tick(kTriggerFrame);
    EXPECT_FALSE(confirm->IsComplete()) << "heard but not handled";
    EXPECT_EQ(m_received.size(), 1u);
    // The first wall has to be gone before a second one takes the same name, otherwise the lookup
    // could still reach the receiver that refuses.
    wall->Destroy();
    EndFrame();
    Receiver("wall", "SendInitialTriggerConfirmation", true);
    confirm->Tick(kTriggerFrame);
    EXPECT_TRUE(confirm->IsComplete());
    EXPECT_EQ(m_received.size(), 2u);

    auto trigger = Run("<sendentitytrigger value='nobody'/>");
    EXPECT_TRUE(trigger->IsComplete()) << "one attempt, a missing entity is silent";
    // Unlike the confirmation, this action does not look at the answer: the door refuses the
    // message and the action is complete all the same. The total of 3 is the two confirmations
    // plus this trigger.
    Receiver("door", "SendEntityTrigger", false);
    auto door = Run("<sendentitytrigger value='door'/>");
    EXPECT_TRUE(door->IsComplete());
    EXPECT_EQ(m_received.size(), 3u);
}

TEST_F(StoryTriggerActionsTest, SendMessageCarriesTypedValuesToItsTargetOrItsSubscribers)
{
    Receiver("door", "Open", true);
    auto send = Run("<sendmessage value='door'><message value='Open'/><param1 type='int'><value>-3</value></param1>"
                    "<param2 type='float'><value>2.5</value></param2></sendmessage>");
    ASSERT_NE(send, nullptr);
    EXPECT_TRUE(send->IsComplete());
    ASSERT_EQ(m_received.size(), 1u);
    // param1 travels as the message argument and param2 as its result. Cast is checked for null
    // first because it yields a pointer, which would otherwise be dereferenced on a type mismatch.
    ASSERT_NE(m_received[0].Argument().Cast<int32_t>(), nullptr);
    EXPECT_EQ(*m_received[0].Argument().Cast<int32_t>(), -3);
    ASSERT_NE(m_received[0].Result().Cast<float>(), nullptr);
    EXPECT_EQ(*m_received[0].Result().Cast<float>(), 2.5f);

    KyEntity* listener = Receiver("listener", "Alarm", true);
    // With no target named, only subscribers are reached, so the listener has to subscribe before
    // the message is sent.
    Mgr()->SubscribeToMsg(listener->GetHandle(), KyHash::Compute("Alarm"));
    Run("<sendmessage><message value='Alarm'/><param1><value>loud</value></param1></sendmessage>");
    ASSERT_EQ(m_received.size(), 2u) << "no target: the subscribers hear it";
    // A param without a type attribute arrives as a fixed string, and the omitted param2 leaves
    // the result empty.
    ASSERT_NE(m_received[1].Argument().Cast<KyStringFixed<64>>(), nullptr);
    EXPECT_STREQ(m_received[1].Argument().Cast<KyStringFixed<64>>()->CStr(), "loud");
    EXPECT_TRUE(m_received[1].Result().IsEmpty());

    auto lost = Run("<sendmessage value='nobody'><message value='Open'/></sendmessage>");
    EXPECT_TRUE(lost->IsComplete());
    EXPECT_EQ(m_log.Count("attempted to send a message to nobody, but couldn't find entity!"), 1);
    EXPECT_EQ(m_received.size(), 2u);
}

TEST_F(StoryTriggerActionsTest, SendMessageValuesOfTheWrongTypeAreRefusedWhenRead)
{
    struct Row
    {
        const char* type;
        const char* text;
        bool accepted;
    };
    // The limits are those of 32-bit integers: 3000000000 exceeds the signed maximum of
    // 2147483647, while 4000000000 still fits below the unsigned maximum of 4294967295 and
    // 5000000000 does not. Surrounding spaces are accepted, fractions are refused for int, and
    // 2.5e1 is a valid float.
    for (const Row& row : {Row{"int", " -3 ", true}, Row{"int", "abc", false}, Row{"int", "1.5", false},
                           Row{"int", "3000000000", false}, Row{"int", "", false}, Row{"uint", "4000000000", true},
                           Row{"uint", "-3", false}, Row{"uint", "5000000000", false}, Row{"bool", "false", true},
                           Row{"bool", "yes", false}, Row{"float", "2.5e1", true}, Row{"float", "inf", false},
                           Row{"float", "two", false}, Row{"text", "anything", true}})
    {
        SCOPED_TRACE(std::string(row.type) + " '" + row.text + "'");
        // Cleared for each row so that the count below covers this row alone.
        m_log.m_lines.clear();
        const std::string xml = std::string("<sendmessage><message value='M'/><param2 type='") + row.type +
                                "'><value>" + row.text + "</value></param2></sendmessage>";
        auto action = Parse(xml);
        // A bad value makes the whole action fail to parse, so the error surfaces on loading and
        // not when the message would be sent.
        EXPECT_EQ(action != nullptr, row.accepted);
        EXPECT_EQ(m_log.Count(std::string("sendmessage param2 value '") + row.text + "' is not of type " + row.type),
                  row.accepted ? 0 : 1);
    }

    KySendMessageStoryAction action;
    EXPECT_TRUE(action.SetParam1(KyAnyValue(int32_t(4))));
    // The literal 4.0 is a double, hence the 8 bytes in the log line. A refused value leaves the
    // parameter as it was, so the int 4 set before can still be read.
    EXPECT_FALSE(action.SetParam1(KyAnyValue(4.0))) << "a double is none of the story's kinds";
    EXPECT_EQ(m_log.Count("Refused a message value of 8 bytes"), 1);
    ASSERT_NE(action.GetParam1().Cast<int32_t>(), nullptr) << "the earlier value stays";
    EXPECT_EQ(*action.GetParam1().Cast<int32_t>(), 4);
}
}  // namespace
