// The level logic components: timer, trigger response, message router and
// the level modifier cache.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <string>
#include <vector>

#include "engine/core/KyGameTimerManager.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/level/KyLevelModifierCacheComponent.h"
#include "game/level/KyMessageRouterComponent.h"
#include "game/level/KyTimerComponent.h"
#include "game/components/KyTriggerResponseComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
// One message as a receiver saw it.
struct Seen
{
    std::string name;
    int32_t receiver;
    // The message's argument if it is an entity handle, otherwise a default handle.
    KyEntityHandle first;
    // The text found in the message's result or, failing that, in its argument; empty if neither
    // holds one.
    std::string second;
    uint8_t flags;
};

// Base of the tests below. Listener entities append what they receive to one shared list, m_seen,
// so its order is the order of delivery across all entities. Time moves only when a test calls the
// timer manager or PostTick itself.
class LevelLogicTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
    }
    void TearDown() override
    {
        // The timer manager is a singleton. Without this, timers left by one test would be counted
        // in the next, where an exact count is expected.
        KyGameTimerManager::DestroyInstance();
        EntityFixture::TearDown();
    }

    // An entity whose recorder notes the listed messages (and answers them).
    KyEntity* Listener(std::initializer_list<const char*> names, bool subscribe = false)
    {
        auto* entity = new KyEntity();
        auto* recorder = new KyEntityTest::RecordingComponent("r", 10);
        // The names are copied into strings and captured by value: the array behind the
        // initializer list is gone by the time the recorder receives a message.
        std::vector<std::string> list(names.begin(), names.end());
        const int32_t index = entity->GetHandle().GetIndex();
        recorder->m_onMessage = [this, list, index](KyEntityMessage& m) {
            for (const std::string& name : list)
                if (m.GetId() == KyHash::Compute(name.c_str()))
                {
                    // Cast gives null when the value is of another type, so the text is tried in
                    // turn as a fixed string in the result, a plain character pointer in the
                    // result and a fixed string in the argument. A message with a handle as
                    // argument and "a" as result is noted with both.
                    const KyStringFixed<64>* text = m.Result().Cast<KyStringFixed<64>>();
                    const char* const* raw = m.Result().Cast<const char*>();
                    const KyStringFixed<64>* arg = m.Argument().Cast<KyStringFixed<64>>();
                    std::string second = text ? text->CStr() : raw ? *raw : arg ? arg->CStr() : "";
                    const KyEntityHandle* first = m.Argument().Cast<KyEntityHandle>();
                    m_seen.push_back({name, index, first ? *first : KyEntityHandle(), second, m.GetFlags()});
                    return int32_t(kMsgResultHandled);
                }
            // Messages that are not listed stay unanswered, so a test can tell from the return
            // value of a send whether another component of the entity handled it.
            return int32_t(kMsgResultNotHandled);
        };
        entity->AddComponent(recorder);
        // Needed only for messages that go out to subscribers. One sent to the entity's own handle
        // reaches the recorder without it.
        if (subscribe)
            for (const std::string& name : list)
                Mgr()->SubscribeToMsg(entity->GetHandle(), KyHash::Compute(name.c_str()));
        return entity;
    }
    // The element returned belongs to the caller's document and is valid only as long as that
    // document lives, which is why the document is passed in.
    static tinyxml2::XMLElement* Parse(tinyxml2::XMLDocument& document, const char* xml)
    {
        EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
        return document.RootElement();
    }
    // Sends the tick message alone and does not advance the timer manager; a test that wants time
    // to pass calls Tick as well. With held set, the timer keeps its message back for that tick.
    void PostTick(float dt, bool held = false)
    {
        KyEntityMessage tick(KyHash("PostTick"));
        tick.SetArgument(dt);
        tick.SetResult(held);
        Mgr()->SendMsgToSubscribers(tick);
    }
    std::vector<Seen> m_seen;
};

TEST_F(LevelLogicTest, TheTimerSendsTimeExpireOnEveryTickAfterItRunsOut)
{
    KyEntity* entity = Listener({"timeExpire"});
    auto* timer = new KyTimerComponent();
    tinyxml2::XMLDocument document;
    ASSERT_TRUE(timer->ReadXml(Parse(document, "<timer><time>1.5</time><label>door</label></timer>")));
    entity->AddComponent(timer);
    entity->InitializeComponents();
    KyGameTimerManager* timers = KyGameTimerManager::GetInstance();
    // Initializing the component is what starts its countdown.
    EXPECT_EQ(timers->GetTimerCount(), 1u);

    // The time is 1.5: after the first tick 1.0 has passed and nothing happens, after the second
    // 2.0 has passed and the timer has run out.
    timers->Tick(1.0f);
    PostTick(1.0f);
    EXPECT_TRUE(m_seen.empty());
    timers->Tick(1.0f);
    // Running out only marks the timer as fired. The message itself goes out with the next
    // PostTick that is not held.
    EXPECT_TRUE(timer->HasFired());
    PostTick(1.0f, true);
    EXPECT_TRUE(m_seen.empty()) << "nothing while the game is covered";
    PostTick(1.0f);
    PostTick(1.0f);
    timers->Tick(5.0f);  // a one-shot: it does not fire again, and keeps sending
    PostTick(1.0f);
    // Three PostTicks came after the timer ran out and were not held, so there are three messages.
    // The held one is not made up for later.
    ASSERT_EQ(m_seen.size(), 3u);
    EXPECT_EQ(m_seen[0].second, "door");

    // Cloned: time and label, a fresh countdown.
    KyComponentBase* copy = KyTimerComponent::Clone(timer);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<KyTimerComponent*>(copy)->GetTime(), 1.5f);
    EXPECT_STREQ(static_cast<KyTimerComponent*>(copy)->GetLabel().CStr(), "door");
    EXPECT_FALSE(static_cast<KyTimerComponent*>(copy)->HasFired());
    // The copy was never added to an entity, so the test still owns it.
    delete copy;
}

TEST_F(LevelLogicTest, ATimerRemovedBeforeItRunsOutSendsNothingAndLeavesNoTimer)
{
    KyEntity* entity = Listener({"timeExpire"});
    auto* timer = new KyTimerComponent();
    entity->AddComponent(timer);
    entity->InitializeComponents();
    EXPECT_EQ(KyGameTimerManager::GetInstance()->GetTimerCount(), 1u);
    // Destroying the entity must take its running timer out of the manager, or the tick below
    // would run a timer whose component's entity is destroyed.
    entity->Destroy();
    EXPECT_EQ(KyGameTimerManager::GetInstance()->GetTimerCount(), 0u);
    KyGameTimerManager::GetInstance()->Tick(1.0f);
    PostTick(1.0f);
    EXPECT_TRUE(m_seen.empty());
}

class TriggerResponseTest : public LevelLogicTest
{
protected:
    KyTriggerResponseComponent* Make(const char* xml, KyEntity*& entity)
    {
        entity = new KyEntity();
        auto* response = new KyTriggerResponseComponent();
        // The document ends with this function, so ReadXml must copy whatever the response needs
        // later. It is read before the component is added and initialized, so that it starts with
        // its settings in place.
        tinyxml2::XMLDocument document;
        response->ReadXml(Parse(document, xml));
        entity->AddComponent(response);
        entity->InitializeComponents();
        return response;
    }
    int32_t Trigger(KyEntity* target, KyEntity* other, uint8_t flag)
    {
        return KyTriggerMessage::Send(target->GetHandle(), target->GetHandle(), other->GetHandle(), flag);
    }
};

TEST_F(TriggerResponseTest, EnterInsideAndExitGoToTheEntityThatMoved)
{
    KyEntity* self = nullptr;
    KyTriggerResponseComponent* response =
        Make("<triggerresponse><entermsg>In</entermsg><enterparam>a</enterparam><insidemsg>Still</insidemsg>"
             "<exitmsg>Out</exitmsg><exitparam>c</exitparam></triggerresponse>",
             self);
    KyEntity* player = Listener({"In", "Still", "Out"});
    KyEntity* stranger = Listener({"In", "Still", "Out"});

    // The response remembers who is inside. The first "entered" adds the player and sends "In";
    // the second finds the player already there and sends "Still", so the count stays 1.
    EXPECT_EQ(Trigger(self, player, KyTriggerMessage::kFlagEntered), kMsgResultHandled);
    EXPECT_EQ(Trigger(self, player, KyTriggerMessage::kFlagEntered), kMsgResultHandled);
    EXPECT_EQ(response->GetInsideCount(), 1u);
    // Leaving without having entered is answered as handled but sends no "Out". The three messages
    // seen are therefore the player's alone.
    EXPECT_EQ(Trigger(self, stranger, KyTriggerMessage::kFlagLeft), kMsgResultHandled) << "never entered";
    EXPECT_EQ(Trigger(self, player, KyTriggerMessage::kFlagLeft), kMsgResultHandled);
    EXPECT_EQ(response->GetInsideCount(), 0u);
    ASSERT_EQ(m_seen.size(), 3u);
    EXPECT_EQ(m_seen[0].name, "In");
    EXPECT_EQ(m_seen[0].receiver, player->GetHandle().GetIndex());
    EXPECT_EQ(m_seen[0].first.GetIndex(), self->GetHandle().GetIndex()) << "the trigger response's own handle";
    EXPECT_EQ(m_seen[0].second, "a");
    EXPECT_EQ(m_seen[1].name, "Still");
    // No "insideparam" was given, so the message goes out with an empty text.
    EXPECT_EQ(m_seen[1].second, "");
    EXPECT_EQ(m_seen[2].name, "Out");
    EXPECT_EQ(m_seen[2].second, "c");
    // The message comes from the trigger's entity and not from the player's own, so this flag must
    // not be set.
    EXPECT_EQ(m_seen[0].flags & KyEntityMessage::kFlagFromOwnEntity, 0);

    // Without an argument there is no entity to respond to, and the trigger is left unanswered.
    KyEntityMessage empty(KyHash("Trigger"));
    EXPECT_NE(Mgr()->SendMsg(self->GetHandle(), empty), kMsgResultHandled) << "no other entity";
}

TEST_F(TriggerResponseTest, BroadcastSendsTheEnteringEntityToEverySubscriber)
{
    KyEntity* self = nullptr;
    Make("<triggerresponse><entermsg>Alarm</entermsg><enterparam>x</enterparam><broadcast>true</broadcast>"
         "</triggerresponse>",
         self);
    // Listens for nothing: the player only sets off the trigger here, and the alarm must reach the
    // two subscribers instead.
    KyEntity* player = Listener({});
    Listener({"Alarm"}, true);
    Listener({"Alarm"}, true);
    Trigger(self, player, KyTriggerMessage::kFlagEntered);
    ASSERT_EQ(m_seen.size(), 2u);
    for (const Seen& seen : m_seen)
    {
        // A broadcast carries the entity that entered. A message sent straight to that entity
        // carries the trigger's handle instead, as the test above checks.
        EXPECT_EQ(seen.first.GetIndex(), player->GetHandle().GetIndex());
        EXPECT_EQ(seen.second, "x");
    }
}

TEST_F(TriggerResponseTest, PropertiesAndTheWrittenElement)
{
    KyEntity* self = nullptr;
    KyTriggerResponseComponent* response = Make("<triggerresponse/>", self);
    KyStringFixed<64> text;
    EXPECT_EQ(response->GetPropertyString(KyHash::Compute("Broadcast"), text), kMsgResultHandled);
    EXPECT_STREQ(text.CStr(), "false");
    // The return value tells that the property is known, not that the value was taken: "TRUE" is
    // accepted here and still leaves the setting false.
    EXPECT_TRUE(response->SetPropertyString(KyHash::Compute("broadcast"), "TRUE"));
    response->GetPropertyString(KyHash::Compute("Broadcast"), text);
    EXPECT_STREQ(text.CStr(), "false") << "only the exact text true sets it";
    EXPECT_TRUE(response->SetPropertyString(KyHash::Compute("Broadcast"), "true"));
    EXPECT_TRUE(response->SetPropertyString(KyHash::Compute("ExitMessage"), "Bye"));
    EXPECT_FALSE(response->SetPropertyString(KyHash::Compute("Volume"), "1"));
    EXPECT_EQ(response->GetPropertyString(KyHash::Compute("Volume"), text), kMsgResultNotHandled);

    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = document.NewElement("entity");
    document.InsertEndChild(root);
    ASSERT_TRUE(response->WriteXml(root));
    // Compact printing puts no line breaks or spaces between elements, so the searches below can
    // look for exact text.
    tinyxml2::XMLPrinter printer(nullptr, true);
    document.Print(&printer);
    const std::string written = printer.CStr();
    EXPECT_NE(written.find("<exitmsg>Bye</exitmsg>"), std::string::npos) << written;
    EXPECT_NE(written.find("<broadcast>true</broadcast>"), std::string::npos) << written;
    // The enter message was never set, and an empty message is left out of the written element.
    EXPECT_EQ(written.find("entermsg"), std::string::npos) << written;
}

class MessageRouterTest : public LevelLogicTest
{
protected:
    KyMessageRouterComponent* Make(const std::string& routes, KyEntity*& entity)
    {
        // The recorder sits on the same entity as the router, so whatever a route sends to itself
        // ends up in m_seen.
        entity = Listener({"Open", "Close", "Ping"});
        auto* router = new KyMessageRouterComponent();
        tinyxml2::XMLDocument document;
        EXPECT_TRUE(router->ReadXml(Parse(document, ("<messagerouter><routes>" + routes + "</routes></messagerouter>").c_str())));
        entity->AddComponent(router);
        entity->InitializeComponents();
        return router;
    }
    // The argument and the result are stored with exactly the types passed in, and routes compare
    // types before values. A call must therefore choose its literals with care: 0.1 is a double,
    // float(0.1) a float, and 0 an int, not a bool.
    template <class A, class B>
    int32_t Send(KyEntity* entity, const char* name, const A& a, const B& b)
    {
        KyEntityMessage message{KyHash(name)};
        message.SetArgument(a);
        message.SetResult(b);
        return Mgr()->SendMsg(entity->GetHandle(), message);
    }
};

TEST_F(MessageRouterTest, RoutesCheckTheirConditionsByTypeAndSendToSelf)
{
    KyEntity* entity = nullptr;
    // The first two routes listen for the same message, the first with conditions and the second
    // without. Routes are tried in order and the first one that matches and sends ends the search,
    // so "Open" and "Close" never come from the same message. The third route has no
    // "sendmessagetoself" and must send nothing.
    KyMessageRouterComponent* router = Make(
        "<route><listenmessage>Button</listenmessage><sendmessagetoself>true</sendmessagetoself>"
        "<conditionalparam1><type>scalar</type><value>0.1</value></conditionalparam1>"
        "<conditionalparam2><type>bool</type><value>True</value></conditionalparam2>"
        "<message><name>Open</name><param1><value>gate</value></param1></message></route>"
        "<route><listenmessage>Button</listenmessage><sendmessagetoself>true</sendmessagetoself>"
        "<message><name>Close</name><param1><type>u32</type><value>7</value></param1></message></route>"
        "<route><listenmessage>Button</listenmessage><message><name>Ping</name></message></route>"
        "<route><listenmessage>PostTick</listenmessage><sendmessagetoself>true</sendmessagetoself>"
        "<message><name>Ping</name></message></route>",
        entity);
    ASSERT_EQ(router->GetRoutes().size(), 4u);
    EXPECT_EQ(router->GetRoutes()[0].condition1.type, KyMessageRouteParam::kScalar);
    EXPECT_EQ(router->GetRoutes()[0].param1.type, KyMessageRouteParam::kString) << "no type: a string";
    // A condition that is not given has the type kNone and accepts whatever comes, which makes the
    // second route the fallback of the first.
    EXPECT_EQ(router->GetRoutes()[1].condition1.type, KyMessageRouteParam::kNone);

    // 0.1f matches the conversion of "0.1"; "True" is not "true", so false is expected.
    EXPECT_EQ(Send(entity, "Button", float(0.1), false), kMsgResultHandled);
    ASSERT_EQ(m_seen.size(), 1u);
    EXPECT_EQ(m_seen[0].name, "Open");
    EXPECT_EQ(m_seen[0].second, "");
    // A double is no float; an int no bool: the first route does not match, the second decides.
    Send(entity, "Button", 0.1, false);
    Send(entity, "Button", float(0.1), 0);
    // One "Open" and two "Close" so far; no "Ping" from the third route.
    ASSERT_EQ(m_seen.size(), 3u);
    EXPECT_EQ(m_seen[1].name, "Close");
    EXPECT_EQ(m_seen[2].name, "Close");
    PostTick(0.1f);
    EXPECT_EQ(m_seen.size(), 3u) << "PostTick is answered before the routes";
}

TEST_F(MessageRouterTest, ARouteThatDoesNotSendToSelfHasNoEffectAndSentValuesKeepTheirTypes)
{
    KyEntity* entity = nullptr;
    Make("<route><listenmessage>Go</listenmessage><sendmessagetoself>false</sendmessagetoself>"
         "<message><name>Ping</name></message></route>",
         entity);
    // The route listens for "Go" but does not send, so it does not count as handling the message,
    // and the recorder does not list "Go" either.
    EXPECT_NE(Send(entity, "Go", 1, 2), kMsgResultHandled);
    EXPECT_TRUE(m_seen.empty());

    KyMessageRouteParam param{KyMessageRouteParam::kS32, KyStringFixed<64>("-12")};
    KyAnyValue value;
    // Store converts the text to the type of the parameter: "-12" becomes the int32_t value -12.
    // Matches wants the same type and the same value, so the string "-12" below is refused
    // although it reads the same.
    param.Store(value);
    ASSERT_NE(value.Cast<int32_t>(), nullptr);
    EXPECT_EQ(*value.Cast<int32_t>(), -12);
    EXPECT_TRUE(param.Matches(value));
    KyAnyValue text;
    text.Assign<KyStringFixed<64>>(KyStringFixed<64>("-12"));
    EXPECT_FALSE(param.Matches(text));
    KyMessageRouteParam string{KyMessageRouteParam::kString, KyStringFixed<64>("Gate")};
    KyAnyValue lower;
    lower.Assign<KyStringFixed<64>>(KyStringFixed<64>("gate"));
    // Strings are compared with their letter case: "Gate" does not match "gate".
    EXPECT_FALSE(string.Matches(lower));
}

class ModifierCacheTest : public LevelLogicTest
{
protected:
    // The cache sits on an entity of its own. It hears of modifiers as a subscriber, and the tests
    // also ask it directly through the handle of m_util.
    void SetUp() override
    {
        LevelLogicTest::SetUp();
        m_util = new KyEntity();
        m_cache = new KyLevelModifierCacheComponent();
        m_util->AddComponent(m_cache);
        m_util->InitializeComponents();
    }
    // The instance goes into amountText and the parameter into paramText. The type is kept only as
    // a hash, which is what the queries below pass.
    static KyLevelModifier Modifier(const char* type, const char* instance, const char* param = "")
    {
        KyLevelModifier modifier;
        modifier.statId = KyHash::Compute(type);
        modifier.paramText = param;
        modifier.amountText = instance;
        return modifier;
    }
    // The message carries a pointer to the caller's modifier, often a temporary that is gone after
    // the call, so a receiver has to copy it. A result of true adds the modifier, false removes
    // it.
    void Apply(const KyLevelModifier& modifier, bool applied)
    {
        KyEntityMessage message(KyHash("ApplyLevelModifier"));
        message.SetArgument<const KyLevelModifier*>(&modifier);
        message.SetResult<bool>(applied);
        Mgr()->SendMsgToSubscribers(message);
    }
    KyEntity* m_util = nullptr;
    KyLevelModifierCacheComponent* m_cache = nullptr;
};

TEST_F(ModifierCacheTest, DuplicatesAreKeptAndARemovalErasesTheFirstCopy)
{
    const KyLevelModifier fog = Modifier("weather", "fog", "a");
    const KyLevelModifier fogB = Modifier("weather", "fog", "b");
    const KyLevelModifier intel = Modifier("disableintel", "");
    Apply(fog, true);
    Apply(intel, true);
    Apply(fogB, true);
    Apply(fog, true);
    // The cache holds fog a, intel, fog b, fog a at this point. The removal erases the first equal
    // entry and leaves intel, fog b, fog a. Equality includes the parameter, which is why fog b
    // does not count as a copy.
    Apply(fog, false);
    Apply(Modifier("weather", "rain"), false);  // none equal: nothing changes
    ASSERT_EQ(m_cache->GetCache().size(), 3u);
    EXPECT_EQ(m_cache->GetCache()[0].statId, intel.statId) << "the order of the rest is kept";
    EXPECT_STREQ(m_cache->GetCache()[1].paramText.CStr(), "b");
    EXPECT_STREQ(m_cache->GetCache()[2].paramText.CStr(), "a");

    std::vector<const KyLevelModifier*> found;
    KyEntityMessage all(KyHash("GetAllLevelModifiersOfType"));
    all.SetArgument<uint32_t>(KyHash::Compute("weather"));
    all.SetResult<std::vector<const KyLevelModifier*>*>(&found);
    Mgr()->SendMsgToSubscribers(all);
    ASSERT_EQ(found.size(), 2u);
    // The pointers lead into the cache itself, in its order, so they are good only until the next
    // modifier is added or removed.
    EXPECT_EQ(found[0], &m_cache->GetCache()[1]);
    EXPECT_EQ(found[1], &m_cache->GetCache()[2]);

    bool has = false;
    KyEntityMessage type(KyHash("HasLevelModifierType"));
    type.SetArgument<uint32_t>(KyHash::Compute("setleveltype"));
    type.SetResult<bool*>(&has);
    // With no modifier of that type the query stays unanswered and the caller's bool is left as it
    // was. Callers should start it at false.
    EXPECT_NE(Mgr()->SendMsg(m_util->GetHandle(), type), kMsgResultHandled);
    EXPECT_FALSE(has);
    type.SetArgument<uint32_t>(KyHash::Compute("disableintel"));
    EXPECT_EQ(Mgr()->SendMsg(m_util->GetHandle(), type), kMsgResultHandled);
    EXPECT_TRUE(has);

    KyEntityMessage instance(KyHash("HasLevelModifierInstance"));
    instance.SetArgument<uint32_t>(KyHash::Compute("weather"));
    // Here the result carries a second input, the instance name; the answer is the return value of
    // the send.
    instance.SetResult(KyStringFixed<64>("Fog"));
    EXPECT_NE(Mgr()->SendMsg(m_util->GetHandle(), instance), kMsgResultHandled) << "letter case counts";
    instance.SetResult(KyStringFixed<64>("fog"));
    EXPECT_EQ(Mgr()->SendMsg(m_util->GetHandle(), instance), kMsgResultHandled);
}

TEST_F(ModifierCacheTest, ALateStarterHasTheCachedModifiersSentAgain)
{
    Apply(Modifier("weather", "fog"), true);
    Apply(Modifier("disableintel", ""), true);
    std::vector<uint32_t> received;
    auto* late = new KyEntity();
    auto* recorder = new KyEntityTest::RecordingComponent("late", 0);
    recorder->m_onMessage = [&](KyEntityMessage& m) {
        // Only applied modifiers are noted, by their type. The pointer is read during the call and
        // not kept.
        if (m.GetId() == KyHash::Compute("ApplyLevelModifier") && m.GetResult<bool>())
            received.push_back(m.GetArgument<const KyLevelModifier*>()->statId);
        return int32_t(kMsgResultHandled);
    };
    // The entity is neither initialized nor subscribed, so what it receives can only have been
    // sent to its handle.
    late->AddComponent(recorder);

    KyEntityMessage request(KyHash("RequestLevelModifierData"));
    // A default handle names no entity: the request still counts as handled, but nothing is sent
    // to anyone.
    request.SetArgument(KyEntityHandle());
    EXPECT_EQ(Mgr()->SendMsg(m_util->GetHandle(), request), kMsgResultHandled);
    EXPECT_TRUE(request.HasFlag(KyEntityMessage::kFlagHandled));
    EXPECT_TRUE(received.empty());
    request.SetArgument(late->GetHandle());
    Mgr()->SendMsg(m_util->GetHandle(), request);
    // The modifiers arrive in the order in which they were applied.
    EXPECT_EQ(received, (std::vector<uint32_t>{KyHash::Compute("weather"), KyHash::Compute("disableintel")}));
}
}  // namespace
