/*
 * Builds enemies and players through KyCharacterManager and checks the finished entities, the
 * messages sent to them and the log. The fixture gives the manager an in-memory template library,
 * one buff and a fixed camera view. The library's templates carry a recorder component that writes
 * what it hears into globals, so a test clears those globals before each creation whose messages
 * it compares. The later tests look up templates from the data directory instead, which live in
 * process-wide caches, and they empty those caches before they finish.
 */
#include "game/actors/KyCharacterManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityTemplate.h"
#include "engine/core/KyRecycledBlocks.h"
#include "engine/resource/KyResourceManager.h"
#include "game/actors/KyCharacterComponent.h"
#include "game/actors/KyCharacterStateMachineComponent.h"
#include "game/actors/KyCharacterTemplates.h"
#include "game/actors/robots/KyDigestorStateMachineComponent.h"
#include "game/actors/KyMovementStatsComponent.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/actors/KyArmorComponent.h"
#include "game/actors/KyEnergyShieldComponent.h"
#include "game/actors/KyShieldBatteryComponent.h"
#include "game/actors/KyStatusEffectContainerComponent.h"
#include "game/actors/KyStickyItemContainerComponent.h"
#include "game/data/KyBuffLibrary.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameplayQueries.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyArmoryComponent.h"
#include "game/actors/KyPlayerControlComponent_local.h"
#include "game/components/KyGameLayerManager.h"
#include "game/components/KyTunableUtils.h"
#include "game/pickups/KyItemCarrierComponent.h"
#include "tests/game/camera/KyActiveCameraStub.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/profile/KyEconomyTestWorld.h"

namespace
{
// Every message a "recorder" component of a character receives, by name.
std::vector<std::string> g_received;
// Holds the flag of the latest SetSpawnInfo only. SetUp does not reset it, so it means something
// only after a creation that sent that message.
bool g_spawnedOnScreen = false;
// The argument and result of the latest SetRelicInfo: the relic's id, then its level plus one. The
// relic test resets it itself, because SetUp clears only g_received.
std::pair<uint32_t, uint32_t> g_relicInfo;

// Results go to globals because the messages are sent while the manager is still building the
// character, before a test has a pointer to the entity.
class MessageRecorder : public KyComponentBase
{
public:
    MessageRecorder() : KyComponentBase(50) {}
    const char* GetTypeName() const override { return "recorder"; }
    int32_t HandleMessage(KyEntityMessage& message) override
    {
        // Only these names are recorded. Other messages pass unnoticed, which lets tests compare
        // the whole list exactly; a name added here can break those comparisons.
        for (const char* name : {"SetSpawnInfo", "InformDeath", "PlayerStartAssembleState",
                                 "ApplyExtractStateFromEntryAnim", "ApplyStatModifier", "SetPaletteByName",
                                 "SetRelicInfo"})
            if (message.GetId() == KyHash::Compute(name))
            {
                // Names are kept in order of arrival and repeats are kept too, so both the order
                // and the number of sends can be checked.
                g_received.push_back(name);
                // For this message the result slot carries input: the sender has put the on-screen
                // flag there, and the recorder reads it.
                if (std::strcmp(name, "SetSpawnInfo") == 0)
                    g_spawnedOnScreen = message.GetResult<bool>();
                if (std::strcmp(name, "SetRelicInfo") == 0)
                    g_relicInfo = {message.GetArgument<uint32_t>(), message.GetResult<uint32_t>()};
            }
        // The message still goes to the base class, so recording does not change how it is
        // answered.
        return KyComponentBase::HandleMessage(message);
    }
    static KyComponentBase* Create() { return new MessageRecorder(); }
    static KyComponentBase* Clone(const KyComponentBase* source)
    {
        KyComponentBase* copy = Create();
        copy->CopyFrom(*source);
        return copy;
    }
};

// The map owns the templates, and FindTemplate hands out borrowed pointers that stay good until
// the name is added again or the fixture ends.
class Templates : public KyEntityTemplateSource
{
public:
    void Add(const char* name, const std::string& entityXml)
    {
        // The entity text is wrapped in a template root element, so callers write only the entity
        // part.
        const std::string text = "<template>" + entityXml + "</template>";
        auto made = std::make_unique<KyEntityTemplate>(name);
        made->CopyData(text.c_str(), text.size());
        m_templates[name] = std::move(made);
    }
    KyEntityTemplate* FindTemplate(const char* name) override
    {
        auto found = m_templates.find(name);
        // Null tells the manager that this library lacks the name. The test of the shipped
        // character relies on that answer for "duvev".
        return found != m_templates.end() ? found->second.get() : nullptr;
    }
    std::map<std::string, std::unique_ptr<KyEntityTemplate>> m_templates;
};

// Despite its name it holds no view: it only answers play mode 0 to gameplay queries. The visible
// area comes from m_view.
class Camera : public KyGameplayQueries
{
public:
    uint32_t GetPlayMode() const override { return 0; }
};

// A buff whose one stat modifier shows where it was applied.
KyBuffTemplate HasteBuff()
{
    KyBuffTemplate buff;
    buff.name = "haste";
    KyStatModifier speed;
    speed.stat = KyHash::Compute("deltamovespeed");
    // With exactly one modifier, applying the buff once adds exactly one ApplyStatModifier to the
    // recorded list.
    speed.SetFloat(0.25f);
    buff.modifiers.push_back(speed);
    return buff;
}

class CharacterManagerTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        // Component types, the recorder included, must be registered before an entity is built
        // from a template that names them.
        KyGameComponentUtils::RegisterComponentTypes();
        KyComponentFactory::RegisterCreateFunction("recorder", &MessageRecorder::Create);
        KyComponentFactory::RegisterCloneFunction("recorder", &MessageRecorder::Clone);
        m_layers.Initialize();
        // The global services now point into this fixture, so TearDown has to set the pointer back
        // to null before the fixture is destroyed.
        KyGameServices::Get().m_gameplayQueries = &m_camera;
        // The active camera sees 0..100 by 0..50.
        m_view.SetSize(100.0f, 50.0f);
        // The position is the centre of the view: 50 plus or minus half of 100 gives 0..100, and
        // 25 plus or minus half of 50 gives 0..50.
        m_view.SetPosition(50.0f, 25.0f);
        m_activeCamera = std::make_unique<KyActiveCameraStub>();
        m_activeCamera->Set(&m_view);
        g_received.clear();
        // The highest serial here is 7, so a component added later gets 8. Changing these serials
        // changes the one the brain is looked up by.
        m_templates.Add("grunt", "<entity name='Grunt'><health serial='1'/><armory serial='2'/>"
                                 "<tunablevars serial='7'><Speed>3</Speed></tunablevars><recorder/></entity>");
        m_templates.Add("hero", "<entity name='Hero'><health serial='1'/><playercontrol serial='2'/>"
                                "<recorder/></entity>");
        m_buffs.SetBuffs({HasteBuff()});
        // The null second argument is the place of the users, so characters made by this manager
        // get no equipment from a profile.
        m_manager = std::make_unique<KyCharacterManager>(&m_layers, nullptr, &m_templates, nullptr, &m_buffs);
    }
    void TearDown() override
    {
        // The manager goes first, while the layers, templates, camera and registered component
        // types it was given still exist.
        m_manager.reset();
        m_activeCamera.reset();
        KyGameServices::Get().m_gameplayQueries = nullptr;
        KyGameComponentUtils::UnregisterComponentTypes();
        EntityFixture::TearDown();
    }
    // Sets just the name and position; everything else keeps its default, so a test shows only the
    // fields it is about.
    KyEnemyCharacterSpawnInfo Grunt(float x, float y)
    {
        KyEnemyCharacterSpawnInfo info;
        info.characterName = "grunt";
        info.positionX = x;
        info.positionY = y;
        return info;
    }

    KyGameLayerManager m_layers{nullptr};
    Camera m_camera;
    KyCameraOrthographic m_view;
    std::unique_ptr<KyActiveCameraStub> m_activeCamera;
    Templates m_templates;
    KyBuffLibrary m_buffs;
    std::unique_ptr<KyCharacterManager> m_manager;
};

// The mode goes in and comes out: 0 asks the manager to decide, 1 is on screen and 2 is off
// screen.
TEST_F(CharacterManagerTest, AnUndecidedEntryModeIsDecidedByTheCameraViewBorderIncluded)
{
    struct Case
    {
        float x, y;
        uint8_t mode, expected;
    };
    // The first two points are opposite corners of the view and count as inside; x = 100.5 is just
    // past the edge and gives 2. The last two start with a decided mode, which is kept although
    // the position says otherwise: (50, 10) is in view yet stays 2, and x = 500 is out of view yet
    // stays 1.
    const Case cases[] = {{100.0f, 50.0f, 0, 1}, {0.0f, 0.0f, 0, 1}, {100.5f, 10.0f, 0, 2},
                          {50.0f, 10.0f, 2, 2},  {500.0f, 0.0f, 1, 1}};
    for (const Case& c : cases)
    {
        g_received.clear();
        // A fresh copy for each case, since the manager writes its decision back into the
        // variable.
        uint8_t mode = c.mode;
        KyEntity* enemy = m_manager->CreateEnemyCharacter(Grunt(c.x, c.y), mode);
        ASSERT_NE(enemy, nullptr);
        EXPECT_EQ(mode, c.expected) << c.x;
        EXPECT_EQ(g_spawnedOnScreen, c.expected == 1);
        EXPECT_EQ(enemy->GetDepth(), KyCharacterManager::kEnemyDepth);
        EXPECT_NE(enemy->GetParent(), nullptr);
        EXPECT_EQ(g_received, std::vector<std::string>{"SetSpawnInfo"});
    }
}

TEST_F(CharacterManagerTest, AnEnemyIsDressedAsItsSpawnInfoSays)
{
    KyEnemyCharacterSpawnInfo info = Grunt(10.0f, 10.0f);
    info.aiBrainName = "fbiai";
    info.gunId = "laser";
    info.despawnDistance = 30.0f;
    info.itemCarrierValue = 0.5f;
    info.itemCarrierFull = true;
    info.health[0] = 40.0f;
    info.headFrame = 0;
    info.shoulderFrame = 3;
    // One buff the library has and one it lacks: the unknown one is logged and skipped, and the
    // enemy is still made.
    info.buffNames = {KyStringFixed<64>("haste"), KyStringFixed<64>("missing")};
    uint8_t mode = 0;
    KyEntity* enemy = m_manager->CreateEnemyCharacter(info, mode);
    ASSERT_NE(enemy, nullptr);

    KyComponentBase* brain = enemy->GetComponentBySerial(8);  // one above 1, 2 and 7
    ASSERT_NE(brain, nullptr);
    EXPECT_STREQ(brain->GetTypeName(), "fbiai");
    EXPECT_STREQ(enemy->GetComponent<KyArmoryComponent>()->GetGunName().CStr(), "laser");
    float despawn = 0.0f;
    // The template's tunables hold only Speed, so a found value of 30 must have been added from
    // the spawn info.
    EXPECT_TRUE(KyTunableUtils::GetScalar(enemy->GetHandle(), KyHash::Compute("DespawnDistance"), 0.0f, despawn));
    EXPECT_EQ(despawn, 30.0f);
    const KyItemCarrierComponent* carrier = enemy->GetComponent<KyItemCarrierComponent>();
    ASSERT_NE(carrier, nullptr);
    // The value gives the first item with amount 0.5, and the full flag adds a second one with
    // amount 1.
    ASSERT_EQ(carrier->GetCarriedItems().size(), 2u);
    EXPECT_EQ(carrier->GetCarriedItems()[0].m_type, kItemCarrierIntel);
    EXPECT_EQ(carrier->GetCarriedItems()[0].m_amount, 0.5f);
    EXPECT_EQ(carrier->GetCarriedItems()[1].m_type, kItemCarrierSecond);
    EXPECT_EQ(carrier->GetCarriedItems()[1].m_amount, 1.0f);
    const KyHealthComponent* health = enemy->GetComponent<KyHealthComponent>();
    EXPECT_TRUE(health->HasCreationHealth());
    EXPECT_EQ(health->GetHealth(), 40.0f);
    // The shoulder frame and the buff's modifier; the head frame of 0 is none.
    EXPECT_EQ(std::count(g_received.begin(), g_received.end(), "ApplyStatModifier"), 2);
    EXPECT_EQ(m_log.Count("Buff missing not found"), 1);

    // An unknown brain is only logged and the enemy is made without it, whereas an unknown
    // character name further down yields null.
    info.aiBrainName = "nosuchbrain";
    info.buffNames.clear();
    EXPECT_NE(m_manager->CreateEnemyCharacter(info, mode), nullptr);
    EXPECT_EQ(m_log.Count("Unable to create AI brain nosuchbrain"), 1);

    info.characterName = "nobody";
    EXPECT_EQ(m_manager->CreateEnemyCharacter(info, mode), nullptr);
    EXPECT_EQ(m_log.Count("Failed to find character 'nobody'"), 1);
    // A default-constructed manager has no template library. Creation then logs the failure and
    // returns null.
    KyCharacterManager orphan;
    EXPECT_EQ(orphan.CreateEnemyCharacter(info, mode), nullptr);
    EXPECT_EQ(m_log.Count("Failed! Library does not exist"), 1);
}

TEST_F(CharacterManagerTest, PlayersAreListedByUserAndTheirEntryAnimationActs)
{
    KyPlayerCharacterSpawnInfo info;
    info.characterName = "hero";
    info.playerIndex = 2;
    info.depth = 300;
    info.entryAnimation = KyCharacterManager::kEntryDead;
    KyEntity* dead = m_manager->CreatePlayerCharacter(info);
    ASSERT_NE(dead, nullptr);
    EXPECT_EQ(dead->GetDepth(), 300);
    // A dead entry leaves the player at zero health and sends InformDeath, the only recorded
    // message.
    EXPECT_EQ(dead->GetComponent<KyHealthComponent>()->GetHealth(), 0.0f);
    EXPECT_TRUE(dead->GetComponent<KyHealthComponent>()->IsPlayer());
    EXPECT_EQ(g_received, std::vector<std::string>{"InformDeath"});
    EXPECT_EQ(m_log.Count("entryAnim=8"), 1);

    // Each pair is an entry animation and the message it must send; null means that no recorded
    // message is expected.
    const std::pair<uint32_t, const char*> entries[] = {{KyCharacterManager::kEntryAssemble, "PlayerStartAssembleState"},
                                                        {KyCharacterManager::kEntryExtracted,
                                                         "ApplyExtractStateFromEntryAnim"},
                                                        {KyCharacterManager::kEntryParachute, nullptr}};
    for (const auto& entry : entries)
    {
        g_received.clear();
        info.entryAnimation = entry.first;
        // The animation's value doubles as the player index, which gives each player its own place
        // in the list. Together with the dead player at index 2 that makes four.
        info.playerIndex = int32_t(entry.first);
        ASSERT_NE(m_manager->CreatePlayerCharacter(info), nullptr);
        EXPECT_EQ(g_received, entry.second ? std::vector<std::string>{entry.second} : std::vector<std::string>{});
    }
    EXPECT_EQ(m_manager->GetPlayerCharacterCount(), 4u);

    // No player has index 5, so the call answers false and the count stays at four.
    EXPECT_FALSE(m_manager->RemovePlayerCharacter(5));
    EXPECT_EQ(m_manager->GetPlayerCharacterCount(), 4u);
    EXPECT_TRUE(m_manager->RemovePlayerCharacter(2));
    EXPECT_EQ(m_manager->GetPlayerCharacterCount(), 3u);
    EXPECT_FALSE(dead->GetHandle().IsValid());
    m_manager->RemovePlayerCharacters();
    EXPECT_EQ(m_manager->GetPlayerCharacterCount(), 0u);
}

TEST_F(CharacterManagerTest, APlayerGetsTheStatModifiersAndRelicItsProfileEquips)
{
    KyEconomyTestWorld world;
    KyInventory& inventory = world.Profile().GetInventory();
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 1);
    hat.AsHat()->modifiers[0] = KyEconomyTestWorld::Pair("deltadamage", 0.25f);
    // Add returns the item's id in the inventory, and equipping stores that id, so the item has to
    // be added first.
    world.Profile().GetEquippedItems().SetHatId(KyEconomyTestWorld::Add(inventory, hat));
    KyInventoryItem relic;
    relic.InitRelic(KyInventoryItem::kRelic, KyHash::Compute("doomed"));
    relic.AsRelic()->level = 2;
    world.Profile().GetEquippedItems().SetRelicId(KyEconomyTestWorld::Add(inventory, relic));

    // A manager of its own, because the fixture's has no users and could not reach the profile.
    KyCharacterManager manager(&m_layers, &world.Users(), &m_templates, nullptr, &m_buffs);
    KyPlayerCharacterSpawnInfo info;
    info.characterName = "hero";
    info.playerIndex = 0;
    g_relicInfo = {};
    ASSERT_NE(manager.CreatePlayerCharacter(info), nullptr);
    // The hat's modifier is applied; the relic's own modifiers are left to the
    // relic container, which is told the relic and its level plus one.
    EXPECT_EQ(g_received, (std::vector<std::string>{"ApplyStatModifier", "SetRelicInfo"}));
    EXPECT_EQ(g_relicInfo, std::make_pair(KyHash::Compute("doomed"), 3u));

    // A user without a profile gets neither.
    g_received.clear();
    info.playerIndex = 1;
    ASSERT_NE(manager.CreatePlayerCharacter(info), nullptr);
    EXPECT_TRUE(g_received.empty());
}

// The names come from a static function, so no fixture is needed. The value 10, just after
// "extracted", answers "none".
TEST(CharacterManagerNames, EntryAnimationNames)
{
    EXPECT_STREQ(KyCharacterManager::EntryAnimationName(0), "jumpleft");
    EXPECT_STREQ(KyCharacterManager::EntryAnimationName(8), "dead");
    EXPECT_STREQ(KyCharacterManager::EntryAnimationName(9), "extracted");
    EXPECT_STREQ(KyCharacterManager::EntryAnimationName(10), "none");
}
}  // namespace

// A shipped template read for the first time (as the first enemy of its kind
// is made) makes the memory of the next ones ready: the blocks of its
// components wait on the thread's kept stacks, so the next enemies, and the
// first of them to go, allocate nothing for them.
TEST_F(CharacterManagerTest, AShippedTemplateReadForTheFirstTimeKeepsTheMemoryOfTheNextEnemies)
{
    // Both the resources and the found templates are dropped, so that the Find below has to read
    // the template anew.
    KyResourceManager::GetInstance()->ClearResources();
    KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
    KyCharacterTemplates::Clear();
    // Kept blocks are counted by size, so the size of this component picks the stack to watch.
    constexpr size_t kBytes = sizeof(KyDigestorStateMachineComponent);
    // Empties the stack first: blocks left by earlier work would otherwise satisfy the check for
    // two. A taken block belongs to the caller, who frees it here, so the count falls until the
    // loop ends.
    while (KyRecycledFamily::KeptOnThisThread(kBytes) > 0)
        ::operator delete(KyRecycledFamily::Take(kBytes, true));
    KyEntityTemplate* digestor = KyCharacterTemplates::Find("digestor");
    ASSERT_NE(digestor, nullptr);
    EXPECT_GE(KyRecycledFamily::KeptOnThisThread(kBytes), 2u);
    // Found again, it is not read again and makes nothing more.
    while (KyRecycledFamily::KeptOnThisThread(kBytes) > 0)
        ::operator delete(KyRecycledFamily::Take(kBytes, true));
    // The same pointer shows that the template was cached, and the count still at zero shows that
    // no second reading refilled the stack.
    EXPECT_EQ(KyCharacterTemplates::Find("digestor"), digestor);
    EXPECT_EQ(KyRecycledFamily::KeptOnThisThread(kBytes), 0u);
    KyCharacterTemplates::Clear();
    KyResourceManager::GetInstance()->ClearResources();
}

// The player's alien is not in the level's library: the manager builds it from
// the template shipped in data, and hands its user to the control component.
TEST_F(CharacterManagerTest, AShippedCharacterIsBuiltWhenTheLibraryLacksIt)
{
    KyResourceManager::GetInstance()->ClearResources();
    KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
    KyPlayerCharacterSpawnInfo info;
    // The fixture's library knows only "grunt" and "hero", so this name has to be found among the
    // shipped templates.
    info.characterName = "duvev";
    info.playerIndex = 1;
    KyEntity* player = m_manager->CreatePlayerCharacter(info);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->GetComponent<KyPlayerControlComponent>(), nullptr);
    EXPECT_EQ(player->GetComponent<KyPlayerControlComponent>()->GetPlayerIndex(), 1);
    EXPECT_NE(player->GetComponent<KyCharacterStateMachineComponent>(), nullptr);
    EXPECT_NE(player->GetComponent<KyMovementStatsComponent>(), nullptr);
    EXPECT_NE(player->GetComponent<KyCharacterComponent>(), nullptr);
    EXPECT_STREQ(player->GetComponent<KyCharacterStateMachineComponent>()->GetTopStateName(), "idle");
    EXPECT_EQ(KyGameEntityUtils::GetPlayerIndex(player->GetHandle()), 1);
    const KyHealthComponent* health = player->GetComponent<KyHealthComponent>();
    ASSERT_NE(health, nullptr);
    EXPECT_FLOAT_EQ(health->GetHealth(), 100.0f);
    EXPECT_TRUE(health->IsPlayer());
    // The player suffers status effects and can wear armour, a shield and sticky items.
    EXPECT_NE(player->GetComponent<KyStatusEffectContainerComponent>(), nullptr);
    EXPECT_NE(player->GetComponent<KyArmorComponent>(), nullptr);
    EXPECT_NE(player->GetComponent<KyEnergyShieldComponent>(), nullptr);
    EXPECT_NE(player->GetComponent<KyStickyItemContainerComponent>(), nullptr);
    EXPECT_NE(player->GetComponent<KyShieldBatteryTargetComponent>(), nullptr);

    // Names that are no plain template names never become paths.
    for (const char* name : {"../duvev", "characters\\duvev", "", "duvev.xml"})
    {
        // A step to the parent folder, a backslash and a file extension are each refused, even
        // though "duvev" itself was built just above.
        info.characterName = name;
        EXPECT_EQ(m_manager->CreatePlayerCharacter(info), nullptr) << name;
    }
    // The lookup refuses the name on its own, so the refusal does not depend on the manager.
    EXPECT_EQ(KyCharacterTemplates::Find("../duvev"), nullptr);
    // The players made from the shipped template are removed before the template cache and then
    // the resources are emptied.
    m_manager->RemovePlayerCharacters();
    KyCharacterTemplates::Clear();
    KyResourceManager::GetInstance()->ClearResources();
}
