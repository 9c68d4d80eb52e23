/*
 * Drives three kinds of spawner against a recorded AI director and checks when they ask for
 * entities, how they count them, and when they stop. A spawner's request reaches the director
 * entity by subscription; the director creates an enemy with a message watcher and writes its
 * handle back into the request, which is how the spawner gets something to track. Time passes only
 * through Tick(), whose step is the message argument, so delays are tested just below and just
 * above their limit. The KySpawnerComponent tests also need "LevelStart" first. m_users.m_host
 * switches between host and client behaviour.
 */
#include "game/level/KySpawnerComponents.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/KyRandNumManager.h"
#include "engine/entity/messages/KySpawnMessage.h"
#include "engine/input/KyGameUserBase.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/online/KyGameServices.h"
#include "game/level/KyEnemySpawnComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
using KyEntityTest::RecordingComponent;

// A stand-in AI director: creates an entity for every "RequestSpawnEnemy",
// answers the local-range query, records helpful-character and spawn-rule
// requests.
class SpawnerTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        // Published through the services so that tests can turn a spawner into a client by
        // clearing m_users.m_host.
        KyGameServices::Get().m_userManager = &m_users;
        m_director = new KyEntity();
        auto* brain = new RecordingComponent("director", 0);
        brain->m_onMessage = [this](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("RequestSpawnEnemy"))
            {
                // The message holds a pointer to the sender's data, so the request is copied and
                // can be examined after the send has ended.
                auto* data = m.GetArgument<KyRequestSpawnEnemyMessageDefs::MessageData*>();
                m_requests.push_back(*data);
                auto* enemy = new KyEntity();
                // The watcher is added before the handle goes back, so it also catches messages
                // the spawner sends as soon as it knows the enemy.
                enemy->AddComponent(MakeWatcher());
                m_spawned.push_back(enemy);
                KyRequestSpawnEnemyMessageDefs::SetSpawnedEnemy(enemy->GetHandle(), m);
            }
            else if (m.GetId() == KyHash::Compute("QueryEnemiesUseLocalCreateRemoveNetworkIdRange"))
                *m.GetArgument<bool*>() = m_localRange;
            else if (m.GetId() == KyHash::Compute("AiDirector.SpawnHelpfulAI"))
                m_helpers.push_back(*m.GetArgument<const simpleSpawnStruct*>());
            else if (m.GetId() == KyHash::Compute("RequestTriggerEnemySpawnRule"))
                m_rules.push_back(*m.GetArgument<KyAiDirectorComponent::RequestSpawnInfo*>());
            return kMsgResultHandled;
        };
        m_director->AddComponent(brain);
        // Subscribing by message id lets requests find the director without the sender knowing its
        // handle.
        for (const char* name : {"RequestSpawnEnemy", "QueryEnemiesUseLocalCreateRemoveNetworkIdRange",
                                 "AiDirector.SpawnHelpfulAI", "RequestTriggerEnemySpawnRule"})
            Mgr()->SubscribeToMsg(m_director->GetHandle(), KyHash::Compute(name));
    }
    void TearDown() override
    {
        KyGameServices::Get().m_userManager = nullptr;
        EntityFixture::TearDown();
    }

    // Records the messages a spawned entity receives.
    RecordingComponent* MakeWatcher()
    {
        // All watchers write to the same m_received, so Received() gives a total over every
        // watched entity, not a count for one of them.
        auto* watcher = new RecordingComponent("w", 0);
        watcher->m_onMessage = [this](KyEntityMessage& m) {
            m_received.push_back(m.GetId());
            return kMsgResultHandled;
        };
        return watcher;
    }
    int Received(const char* name) const
    {
        int count = 0;
        for (uint32_t id : m_received)
            count += id == KyHash::Compute(name) ? 1 : 0;
        return count;
    }

    // Returns the component and hands its entity back through owner. The sibling is added before
    // InitializeComponents() runs, so a spawner can find it during initialisation whatever order
    // the two were created in.
    template <class T>
    T* Make(const char* xml, KyEntity*& owner, KyEnemySpawnComponent* sibling = nullptr)
    {
        tinyxml2::XMLDocument doc;
        doc.Parse(xml);
        auto* component = new T();
        EXPECT_TRUE(component->ReadXml(doc.RootElement()));
        owner = new KyEntity();
        // Not the origin, so that spawn positions relative to the owner differ from absolute ones.
        owner->SetPosition(10.0f, 20.0f);
        if (sibling != nullptr)
            owner->AddComponent(sibling);
        owner->AddComponent(component);
        owner->InitializeComponents();
        return component;
    }
    static KyEnemySpawnComponent* Sibling(const char* xml)
    {
        tinyxml2::XMLDocument doc;
        doc.Parse(xml);
        auto* sibling = new KyEnemySpawnComponent();
        sibling->ReadXml(doc.RootElement());
        return sibling;
    }
    // The step is set for every message, "LevelStart" included, where it stays 0.
    void Send(const char* name, float dt = 0.0f)
    {
        KyEntityMessage message{KyHash(name)};
        message.SetArgument(dt);
        Mgr()->SendMsgToSubscribers(message);
    }
    void Tick(float dt) { Send("PostTick", dt); }

    KyGameUserManagerBase m_users;
    KyEntity* m_director = nullptr;
    // The director's answer to the local-range query: false makes spawners networked, true makes
    // them local.
    bool m_localRange = false;
    std::vector<KyRequestSpawnEnemyMessageDefs::MessageData> m_requests;
    std::vector<KyEntity*> m_spawned;
    std::vector<simpleSpawnStruct> m_helpers;
    std::vector<KyAiDirectorComponent::RequestSpawnInfo> m_rules;
    std::vector<uint32_t> m_received;
};

// The position is an offset from the owner: (10, 20) plus (1, 2) gives the (11, 22) expected in
// the request.
constexpr const char* kEnemySibling =
    "<enemyspawn><position><x>1</x><y>2</y></position><entryanimation>none</entryanimation>"
    "<zoffset>-7</zoffset><enemytype>grunt</enemytype></enemyspawn>";

TEST_F(SpawnerTest, KeepsUpToMaxCountAliveAndStopsAtMaxTotal)
{
    KyEntity* owner = nullptr;
    auto* spawner = Make<KySpawnerComponent>(
        "<spawner><maxcount>2</maxcount><maxtotal>3</maxtotal><respawndelay>1</respawndelay>"
        "<spawnedentityname>guard</spawnedentityname><enabledespawn>0</enabledespawn></spawner>",
        owner, Sibling(kEnemySibling));
    EXPECT_TRUE(spawner->IsNetworked());
    Tick(1.0f);
    EXPECT_TRUE(m_spawned.empty());  // nothing before "LevelStart"
    Send("LevelStart");
    // An active spawner waits only for the short first delay; the respawn delay of 1 applies from
    // the second entity on.
    Tick(0.02f);
    ASSERT_EQ(m_spawned.size(), 1u);
    const auto& request = m_requests[0];
    EXPECT_STREQ(request.categoryName.CStr(), "grunt");
    EXPECT_EQ(request.count, 5);  // the entry animation "none"
    EXPECT_TRUE(request.respectCategoryLimit);
    EXPECT_TRUE(request.hostOnly);
    EXPECT_FLOAT_EQ(request.position.x, 11.0f);
    EXPECT_FLOAT_EQ(request.position.y, 22.0f);
    // The z offset travels in the options field; the cast brings back its sign for the comparison.
    EXPECT_EQ(int32_t(request.options), -7);
    EXPECT_STREQ(m_spawned[0]->GetName().CStr(), "guard");
    EXPECT_EQ(Mgr()->GetEntityByName("guard", true), m_spawned[0]->GetHandle());
    // Sent even though enabledespawn is 0. The watcher keeps just the id, so the value it carries
    // is not checked here.
    EXPECT_EQ(Received("RequestEnableDespawn"), 1);

    // 0.99 stays below the delay of 1, and the further 0.02 brings the sum to 1.01.
    Tick(0.99f);
    EXPECT_EQ(m_spawned.size(), 1u);
    Tick(0.02f);
    EXPECT_EQ(m_spawned.size(), 2u);
    Tick(5.0f);
    EXPECT_EQ(m_spawned.size(), 2u);  // max count reached
    EXPECT_EQ(spawner->GetLiveCount(), 2u);

    m_spawned[0]->Destroy();
    // A zero step lets the spawner notice the missing entity without using up any of the new
    // delay, so the full 1.0 below is needed and enough.
    Tick(0.0f);  // upkeep: the entry leaves and the delay starts
    EXPECT_EQ(spawner->GetLiveCount(), 1u);
    Tick(1.0f);
    EXPECT_EQ(m_spawned.size(), 3u);
    // Frees a place under maxcount, so only maxtotal can hold back a fourth entity during the ten
    // seconds that follow.
    m_spawned[1]->Destroy();
    for (int i = 0; i < 10; ++i)
        Tick(1.0f);
    EXPECT_EQ(m_spawned.size(), 3u);  // max total reached
    EXPECT_EQ(spawner->GetTotalSpawned(), 3u);
}

TEST_F(SpawnerTest, WithoutATotalRespawnsAfterEachDeathWhenToldOfDeaths)
{
    KyEntity* owner = nullptr;
    auto* spawner = Make<KySpawnerComponent>("<spawner><respawnondeath>true</respawnondeath></spawner>", owner,
                                             Sibling(kEnemySibling));
    Send("LevelStart");
    Tick(0.02f);
    // Each round ends with one more spawn, so round n begins with n entities. Four rounds show
    // that leaving out maxtotal sets no limit.
    for (int round = 1; round <= 4; ++round)
    {
        ASSERT_EQ(m_spawned.size(), size_t(round));
        // Taken before Destroy(), because the death message below still has to name this entity.
        const KyEntityHandle dying = m_spawned.back()->GetHandle();
        m_spawned.back()->Destroy();  // leaving is not dying with respawn on death
        Tick(0.0f);
        EXPECT_EQ(spawner->GetLiveCount(), 1u);
        // This report, not the earlier Destroy(), removes the entry and starts the delay.
        KyUpdateStatsMessage::Death({}, nullptr, 0, 0, 0, dying);
        Tick(0.0f);
        EXPECT_FLOAT_EQ(spawner->GetRespawnTimer(), 2.0f);
        // The default delay is 2: after 1.9 nothing has come, and 0.125 more makes 2.025.
        Tick(1.9f);
        EXPECT_EQ(m_spawned.size(), size_t(round));
        Tick(0.125f);
    }
}

TEST_F(SpawnerTest, InactiveNetworkedSpawnersStartApartAfterActivation)
{
    KyEntity* owner = nullptr;
    auto* spawner = Make<KySpawnerComponent>("<spawner><startactive>false</startactive></spawner>", owner,
                                             Sibling(kEnemySibling));
    // The low two bits of the entity index pick one of four waits from 0.125 to 0.5. Index 6, for
    // example, gives 6 & 3 = 2, so (2 + 1) * 0.125 = 0.375. Neighbouring indices therefore start
    // at different times.
    const float wait = float((owner->GetHandle().GetIndex() & 3) + 1) * 0.125f;
    EXPECT_FLOAT_EQ(spawner->GetRespawnTimer(), wait);
    Send("LevelStart");
    // Longer than the longest possible wait, so it is inactivity that prevents the spawn. The time
    // does not count either: after activation the whole wait still has to pass.
    Tick(1.0f);
    EXPECT_TRUE(m_spawned.empty());
    KyEntityMessage on{KyHash("ActivateSpawner")};
    on.SetArgument(true);
    owner->HandleMessage(on);
    EXPECT_TRUE(on.HasFlag(KyEntityMessage::kFlagHandled));
    Tick(wait - 0.01f);
    EXPECT_TRUE(m_spawned.empty());
    Tick(0.02f);
    EXPECT_EQ(m_spawned.size(), 1u);

    // Not networked: the short first delay.
    m_localRange = true;
    // With a local id range the index plays no part, and the fixed first delay is used.
    KyEntity* local = nullptr;
    auto* quick = Make<KySpawnerComponent>("<spawner><startactive>false</startactive></spawner>", local,
                                           Sibling(kEnemySibling));
    EXPECT_FALSE(quick->IsNetworked());
    EXPECT_FLOAT_EQ(quick->GetRespawnTimer(), KySpawnerComponent::kFirstSpawnDelay);
}

TEST_F(SpawnerTest, KillOnDeactivateKillsTheLiveEntities)
{
    KyEntity* owner = nullptr;
    auto* spawner = Make<KySpawnerComponent>(
        "<spawner><killondeactivate>1</killondeactivate><maxcount>2</maxcount><respawndelay>0</respawndelay></spawner>",
        owner, Sibling(kEnemySibling));
    Send("LevelStart");
    // With a respawn delay of 0, each tick can add one entity; the first tick covers the first
    // delay and the later ones fill up to maxcount.
    Tick(0.02f);
    Tick(0.01f);
    Tick(0.01f);
    ASSERT_EQ(spawner->GetLiveCount(), 2u);
    KyEntityMessage off{KyHash("ActivateSpawner")};
    off.SetArgument(false);
    owner->HandleMessage(off);
    // The kill message goes out by this tick. The watchers only record it and the enemies stay in
    // existence, so the live count reaches 0 because the spawner drops its entries.
    Tick(0.01f);
    EXPECT_EQ(Received("HealthKillAllEnemies"), 2);
    EXPECT_EQ(spawner->GetLiveCount(), 0u);
    Tick(5.0f);
    EXPECT_EQ(m_spawned.size(), 2u);
}

TEST_F(SpawnerTest, InvalidSiblingsAreReportedAndNeverSpawn)
{
    struct Case
    {
        const char* sibling;
        int typeErrors;
        int categoryErrors;
    };
    // The type and the category are judged separately. The first row has a type but a category
    // that is not allowed, the second fails on both, and the third has an allowed category but no
    // type.
    const Case cases[] = {
        {"<enemyspawn><category>powerupkid</category><enemytype>grunt</enemytype></enemyspawn>", 0, 1},
        {"<enemyspawn><category>player</category></enemyspawn>", 1, 1},
        {"<enemyspawn><category>extract</category></enemyspawn>", 1, 0},
    };
    const char* kTypeError = "Enemy spawn sibling of spawner component must have a valid enemy type";
    const char* kCategoryError = "Enemy spawn sibling of spawner component must spawn an enemy or extract item";
    for (const Case& c : cases)
    {
        // The log keeps growing over the cases, so each one compares the counts before and after.
        const int types = m_log.Count(kTypeError);
        const int categories = m_log.Count(kCategoryError);
        KyEntity* owner = nullptr;
        auto* spawner = Make<KySpawnerComponent>("<spawner/>", owner, Sibling(c.sibling));
        // Either error is enough for the spawner to give up its sibling.
        EXPECT_EQ(spawner->GetSibling(), nullptr) << c.sibling;
        EXPECT_EQ(m_log.Count(kTypeError) - types, c.typeErrors) << c.sibling;
        EXPECT_EQ(m_log.Count(kCategoryError) - categories, c.categoryErrors) << c.sibling;
        owner->Destroy();
    }
    KyEntity* lone = nullptr;
    auto* spawner = Make<KySpawnerComponent>("<spawner/>", lone);
    Send("LevelStart");
    Tick(1.0f);
    EXPECT_EQ(spawner->GetSibling(), nullptr);
    EXPECT_TRUE(m_spawned.empty());
}

TEST_F(SpawnerTest, ClientsNeverSpawnButLearnTheHostsSpawns)
{
    // Set before the spawner is built, so it is a client from the start.
    m_users.m_host = false;
    KyEntity* owner = nullptr;
    auto* spawner = Make<KySpawnerComponent>("<spawner/>", owner, Sibling(kEnemySibling));
    Send("LevelStart");
    for (int i = 0; i < 10; ++i)
        Tick(1.0f);
    EXPECT_TRUE(m_spawned.empty());

    // Plays the copy of an entity that the host has spawned. The message carries just the network
    // id 150, which the spawner must resolve to this entity; a resolved entity counts towards both
    // the live and the total number.
    auto* remote = new KyEntity();
    Mgr()->AddNetworkIdRange("Test", 100, 200);
    ASSERT_TRUE(Mgr()->SetEntityNetworkIdInRange("Test", remote, 150));
    KyEntityMessage added{KyHash("Spawner.AddRemoteSpawnedEntity")};
    added.SetArgument<int32_t>(150);
    owner->HandleMessage(added);
    EXPECT_EQ(spawner->GetLiveCount(), 1u);
    EXPECT_EQ(spawner->GetTotalSpawned(), 1u);
    KyEntityMessage unknown{KyHash("Spawner.AddRemoteSpawnedEntity")};
    unknown.SetArgument<int32_t>(999999);
    owner->HandleMessage(unknown);
    EXPECT_EQ(spawner->GetLiveCount(), 1u);  // an id that resolves to nothing
}

TEST_F(SpawnerTest, PropertiesAndXmlKeepTheConfiguration)
{
    KyEntity* owner = nullptr;
    auto* spawner = Make<KySpawnerComponent>("<spawner/>", owner);
    // The hash of the property name goes in the argument slot and the new value, as text, in the
    // result slot.
    auto set = [&](const char* name, const char* text) {
        KyEntityMessage message{KyHash("SetProperty")};
        message.SetArgument<uint32_t>(KyHash::Compute(name));
        message.SetResult<const char*>(text);
        owner->HandleMessage(message);
    };
    // Here the result slot holds a pointer to a buffer that the component fills in. A "-" marks a
    // property nobody handled, which keeps it apart from an empty value.
    auto get = [&](const char* name) {
        KyStringFixed<64> out;
        KyEntityMessage message{KyHash("GetProperty")};
        message.SetArgument<uint32_t>(KyHash::Compute(name));
        message.SetResult<KyStringFixed<64>*>(&out);
        return owner->HandleMessage(message) == kMsgResultHandled ? std::string(out.CStr()) : std::string("-");
    };
    set("enabledespawn", "True");
    // "True" ends up as false, while the lower-case "true" below is accepted: the comparison minds
    // the case.
    EXPECT_EQ(get("enabledespawn"), "false");
    set("killondeactivate", "true");
    EXPECT_EQ(get("killondeactivate"), "true");
    set("maxtotal", "-4");
    set("maxcount", "3");
    set("respawndelay", "0.5");
    set("spawnedentityname", "boss");
    EXPECT_EQ(get("maxtotal"), "-4");
    // The property text has six decimals, whereas the XML further down writes the same value as
    // 0.5.
    EXPECT_EQ(get("respawndelay"), "0.500000");
    EXPECT_EQ(get("nosuch"), "-");

    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* root = doc.NewElement("entity");
    doc.InsertEndChild(root);
    ASSERT_TRUE(spawner->WriteXml(root));
    // Compact mode leaves out line breaks and indents, so the elements can be searched for as one
    // string.
    tinyxml2::XMLPrinter printer(nullptr, true);
    root->FirstChildElement("spawner")->Accept(&printer);
    const std::string text = printer.CStr();
    EXPECT_NE(text.find("<enabledespawn>false</enabledespawn><killondeactivate>true</killondeactivate>"
                        "<maxcount>3</maxcount><maxtotal>-4</maxtotal><respawndelay>0.5</respawndelay>"
                        "<spawnedentityname>boss</spawnedentityname>"),
              std::string::npos)
        << text;
    // startactive still has its default, and values at their default are not written.
    EXPECT_EQ(text.find("startactive"), std::string::npos);

    // Reading again starts from the defaults.
    auto* copy = new KySpawnerComponent();
    copy->ReadXml(root->FirstChildElement("spawner"));
    auto* fresh = new KySpawnerComponent();
    tinyxml2::XMLDocument empty;
    // Text that is no number leaves maxcount at its default, so the element is missing when the
    // component is written again.
    empty.Parse("<spawner><maxcount>x</maxcount></spawner>");
    fresh->ReadXml(empty.RootElement());
    tinyxml2::XMLElement* second = doc.NewElement("entity");
    ASSERT_TRUE(fresh->WriteXml(second));
    EXPECT_EQ(second->FirstChildElement("spawner")->FirstChildElement("maxcount"), nullptr);
    // Neither component was added to an entity, so the test has to free them.
    delete copy;
    delete fresh;
}

TEST_F(SpawnerTest, HelpfulCharactersAppearAroundTheDeadOwner)
{
    KyEntity* owner = nullptr;
    Make<KySpawnNonEnemyComponent>(
        "<spawnnonenemy><maxcount>3</maxcount><spawnedentityname>medic</spawnedentityname></spawnnonenemy>", owner);
    owner->SetDepth(40);
    // The death is handled during this call; the three requests are there without a tick.
    KyGameEntityUtils::InformDeath(owner->GetHandle(), KyEntityHandle(), 0, 0, nullptr, 0);
    ASSERT_EQ(m_helpers.size(), 3u);
    for (const simpleSpawnStruct& helper : m_helpers)
    {
        EXPECT_STREQ(helper.name.CStr(), "medic");
        // The characters are spread only sideways, at most 0.5 from the owner's x of 10.
        EXPECT_LE(std::abs(helper.x - 10.0f), 0.5f);
        EXPECT_FLOAT_EQ(helper.y, 20.0f);
        EXPECT_EQ(helper.depth, 40);
    }
    // Fails only if all three share one x, since two random offsets may happen to be equal.
    EXPECT_FALSE(m_helpers[0].x == m_helpers[1].x && m_helpers[1].x == m_helpers[2].x);

    m_helpers.clear();
    // Changed after the component was built, so the host check has to take place at the time of
    // death.
    m_users.m_host = false;
    KyGameEntityUtils::InformDeath(owner->GetHandle(), KyEntityHandle(), 0, 0, nullptr, 0);
    EXPECT_TRUE(m_helpers.empty());  // a client leaves it to the host
}

TEST_F(SpawnerTest, WavesRequestTheRuleThenPause)
{
    KyEntity* owner = nullptr;
    auto* waves = Make<KySpawnEntityWaveComponent>(
        "<spawnentitywave><spawnrule>ambush</spawnrule><spawnsperwave>3</spawnsperwave><maxentities>9</maxentities>"
        "<timebetweenwaves><min>4</min><max>4</max></timebetweenwaves></spawnentitywave>",
        owner);
    EXPECT_FLOAT_EQ(waves->GetSpawnTimer(), 1.0f);
    // Inside a wave one request goes out per second: nothing at the half, one at the full second.
    // With spawnsperwave at 3, the third request ends the wave.
    for (int second = 1; second <= 3; ++second)
    {
        Tick(0.5f);
        EXPECT_EQ(m_rules.size(), size_t(second - 1));
        Tick(0.5f);
        EXPECT_EQ(m_rules.size(), size_t(second));
    }
    // min and max are both 4, which makes the pause between waves exact: 3.9 is too short and 0.1
    // more starts the next wave.
    EXPECT_FLOAT_EQ(waves->GetSpawnTimer(), 4.0f);
    Tick(3.9f);
    EXPECT_EQ(m_rules.size(), 3u);
    Tick(0.1f);
    EXPECT_EQ(m_rules.size(), 4u);
    const auto& rule = m_rules[0];
    EXPECT_STREQ(rule.ruleName.CStr(), "ambush");
    EXPECT_EQ(rule.requester, owner->GetHandle());
    EXPECT_EQ(rule.positionMode, 2);
    // Packs four flags into one number: 12 = 4 + 8 means keepEntry and flagA are set and the other
    // two are clear.
    EXPECT_EQ(rule.carriesItem + rule.flagB * 2 + rule.keepEntry * 4 + rule.flagA * 8, 12);
    EXPECT_FLOAT_EQ(waves->GetSpawnPosition().x, 10.0f);
}

TEST_F(SpawnerTest, AHitWaveSpawnerStopsAndTellsItsEntities)
{
    KyEntity* owner = nullptr;
    auto* waves = Make<KySpawnEntityWaveComponent>(
        "<spawnentitywave><spawnrule>ambush</spawnrule><maxentities>4</maxentities></spawnentitywave>", owner);
    owner->SetDepth(30);
    auto* a = new KyEntity();
    a->AddComponent(MakeWatcher());
    auto* b = new KyEntity();
    b->AddComponent(MakeWatcher());
    // The message gets only the address of this vector, so it has to live until the owner has
    // handled it.
    std::vector<KyEntityHandle> created{a->GetHandle(), b->GetHandle()};
    KyEntityMessage told{KyHash("InformTriggeredRequestedSpawnRule")};
    told.SetArgument<std::vector<KyEntityHandle>*>(&created);  // as the director sends it
    owner->HandleMessage(told);
    EXPECT_EQ(waves->GetTrackedCount(), 2u);
    // Tracked entities are placed two below the spawner's depth: 30 - 2 = 28.
    EXPECT_EQ(a->GetDepth(), 28);
    EXPECT_EQ(Received("InformSpawner"), 2);
    EXPECT_EQ(Received("RequestEnableDespawn"), 2);

    // Gone before the spawner is hit, so of the two tracked entities only the first can still be
    // told of its death.
    b->Destroy();
    KyDamageMessage::tApplyDamageInfo hit;
    KyEntityMessage hurt{KyHash("Damage.InformHurt")};
    hurt.SetArgument<const KyDamageMessage::tApplyDamageInfo*>(&hit);
    hurt.SetResult<uint32_t>(KyDamageMessage::kInformHurtAlive);  // still alive: no effect
    owner->HandleMessage(hurt);
    EXPECT_TRUE(waves->IsSpawningEnabled());
    // The same message with another result value: this one does stop the spawner.
    hurt.SetResult<uint32_t>(KyDamageMessage::kInformHurtApplied);
    owner->HandleMessage(hurt);
    EXPECT_FALSE(waves->IsSpawningEnabled());
    // The stop takes effect at once, but the notice to the entities and the removal of the
    // destroyed one are checked after a tick. Two seconds would also have been enough for a first
    // wave request, which must not come.
    Tick(2.0f);
    EXPECT_EQ(waves->GetTrackedCount(), 1u);
    EXPECT_EQ(Received("InformSpawnerDied"), 1);
    EXPECT_TRUE(m_rules.empty());
    // A second tick shows that the notice is sent once, not on every tick.
    Tick(2.0f);
    EXPECT_EQ(Received("InformSpawnerDied"), 1);

    KyEntityMessage retreat{KyHash("CommandRetreat")};
    retreat.SetArgument(KyRetreatRequestData{1, 0, true});
    owner->HandleMessage(retreat);
    Tick(0.1f);
    EXPECT_EQ(Received("RequestRetreat"), 1);
    // Removing the spawner makes it ask the remaining entity to retreat again, which raises the
    // count from 1 to 2.
    owner->Destroy();
    EXPECT_EQ(Received("RequestRetreat"), 2);
}
}  // namespace
