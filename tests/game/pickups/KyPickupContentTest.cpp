// The pickups the game ships: their entity templates, their animation file and
// the coins of the city level load and hold what the pickup code needs.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/anim/KyVxaReader.h"
#include "engine/entity/KyMemoryBufferOutputStream.h"
#include "tests/engine/physics/KyCollisionTestSupport.h"  // the physics world and its listeners
#include "engine/physics/KyPhysicsUtils.h"
#include "game/profile/KyPickupCollection.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/actors/KyEntityCreation.h"
#include "game/actors/KyProjectileUtil.h"
#include "game/flow/KyRunMissionMessages.h"
#include "game/components/KyGraphicComponent.h"
#include "game/components/KyLifetimeComponent.h"
#include "game/pickups/KyPowerupContainerComponent.h"
#include "game/pickups/KyCoinGeneratorComponent.h"
#include "game/pickups/KyCoinPickupItemComponent.h"
#include "game/pickups/KyFaxMachineComponent.h"
#include "game/pickups/KyHeartPickupComponent.h"
#include "game/pickups/KyIntelPickupComponent.h"
#include "game/pickups/KyJuiceComponents.h"
#include "game/pickups/KyLostItemComponents.h"
#include "game/pickups/KyMothershipCoinPickupItemComponent.h"
#include "game/pickups/KyVacuumTargetComponent.h"
#include "game/pickups/KyPickupItemComponent.h"
#include "game/pickups/KyPowerupItemComponent.h"
#include "game/pickups/KyRewardDispenserComponent.h"
#include "game/level/KyCarryObjectComponent.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyPowerupDataSerializer.h"
#include <tinyxml2.h>
#include "game/pickups/KySpecialItemPickupComponent.h"
#include "tests/game/pickups/KyPickupTestSupport.h"
#include "engine/core/KyEngine.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyResourceManager.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "tests/game/objective/KyObjectiveTestSupport.h"

namespace
{
// A file that cannot be opened gives an empty string, not an error, so callers have to notice it
// by an emptiness check, a failed search or a failed parse. Binary mode keeps the bytes of the
// animation files unchanged.
std::string ReadData(const std::string& relative)
{
    // The path starts at the source tree, so the result does not depend on the directory the tests
    // are run from.
    std::ifstream in(std::string(KY_SOURCE_DIR) + "/data/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The shipped animation files of those names, loaded as the game loads
// them, in pools large enough for all of them. Entities that hold clips must
// be gone before it is.
class ShippedAnims
{
public:
    explicit ShippedAnims(std::initializer_list<const char*> names)
    {
        // The three steps build on each other: the scan makes the data directory's files known,
        // the pools get their room, and only then are the named files added.
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyMenuAnimData::InitPools(4096);
        for (const char* name : names)
            KyMenuAnimData::AddFile((std::string("anim/") + name).c_str(), name);
    }
    ~ShippedAnims()
    {
        // Clips are released while the resources they were made from are still loaded; the
        // resources are cleared last.
        KyMenuAnimData::ReleaseClips();
        KyResourceManager::GetInstance()->ClearResources();
    }
};

// Adds a real physics world to the pickup fixture, so shipped collision bodies can be built and
// can touch. Each test gets its own world, and design files are loaded as templates straight from
// the data directory.
class PickupContentTest : public KyPickupTest::Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        m_physics = new KyPhysicsManager();
        KyPhysicsInitParams params;
        // Gravity is positive because y grows downwards, so a negative y speed throws an item up.
        params.m_gravity = Math::KyVector2(0.0f, 28.0f);
        params.m_worldScale = 1.0f;
        params.m_sleepMode = 1;
        // If this fails, the test body is skipped but TearDown still runs. It can still delete the
        // manager, because the pointer was stored before Initialize was called.
        ASSERT_TRUE(m_physics->Initialize(params));
        m_physics->RegisterContactListener(new KyGameCollisionContactListener(), true);
        m_physics->SetStepWorldListener(new KyGameCollisionStepWorldListener());
        KyCollisionInterface::SetPhysicsManager(m_physics);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the base fixture goes first, while the physics manager is still
        // registered, then the interface forgets the manager, and only then is it deleted.
        // Deleting it earlier would leave the interface with a dangling pointer.
        Fixture::TearDown();
        KyCollisionInterface::ClearPhysicsManager();
        delete m_physics;
        // The world scale is global rather than part of the deleted manager, so it is put back to
        // 1 here and does not leak into later tests.
        KyPhysicsUtils::SetWorldScale(1.0f);
    }
    KyPhysicsManager* m_physics = nullptr;

    // Registers the shipped design file as a template under its own name and spawns one entity
    // from it at the origin. An empty file is reported but does not stop the call, and the result
    // may be null, so callers assert on it before use.
    KyEntity* Load(const char* name)
    {
        const std::string text = ReadData(std::string("design/item/") + name + ".xml");
        EXPECT_FALSE(text.empty()) << name;
        m_templates.Add(name, text);
        const float at[2] = {0.0f, 0.0f};
        return KyGameEntityUtils::CreateGenericEntityNonNetworked(at, 0, name, 1, false);
    }
};

// Driven by a table: each row names a template, the check its entity must pass, and whether it
// must have a collision component. A new pickup needs only a new row.
TEST_F(PickupContentTest, ThePickupTemplatesBuildTheirComponents)
{
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        bool (*has)(const KyEntity&);
        // Compared for equality, so false is a demand too: a coin generator that gained a
        // collision component would fail its row.
        bool touchable;
    };
    const Case cases[] = {
        {"coinpickup", [](const KyEntity& e) { return e.GetComponent<KyCoinPickupItemComponent>() != nullptr; }, true},
        {"multicoinpickup", [](const KyEntity& e) { return e.GetComponent<KyCoinPickupItemComponent>() != nullptr; },
         true},
        {"pickup", [](const KyEntity& e) { return e.GetComponent<KyPickupItemComponent>() != nullptr; }, true},
        {"specialitem", [](const KyEntity& e) { return e.GetComponent<KySpecialItemPickupComponent>() != nullptr; },
         true},
        {"powerup", [](const KyEntity& e) { return e.GetComponent<KyPowerupItemComponent>() != nullptr; }, true},
        {"coingenerator", [](const KyEntity& e) { return e.GetComponent<KyCoinGeneratorComponent>() != nullptr; },
         false},
        {"heartpickup",
         [](const KyEntity& e) {
             return e.GetComponent<KyHeartPickupComponent>() != nullptr &&
                    e.GetComponent<KyVacuumTargetComponent>() != nullptr;
         },
         true},
        {"juicepickup",
         [](const KyEntity& e) {
             return e.GetComponent<KyJuicePickupItemComponent>() != nullptr &&
                    e.GetComponent<KyVacuumTargetComponent>() != nullptr;
         },
         true},
        {"juiceorb", [](const KyEntity& e) { return e.GetComponent<KyJuiceOrbComponent>() != nullptr; }, true},
        {"juicegenerator", [](const KyEntity& e) { return e.GetComponent<KyJuiceGeneratorComponent>() != nullptr; },
         false},
        {"pickup_lost", [](const KyEntity& e) { return e.GetComponent<KyLostItemComponent>() != nullptr; }, true},
        {"specialitem_lost", [](const KyEntity& e) { return e.GetComponent<KyLostItemComponent>() != nullptr; },
         true},
        {"fbi_droppedgun",
         [](const KyEntity& e) { return e.GetComponent<KyDroppedEquipmentComponent>() != nullptr; }, true},
        {"intelpickup", [](const KyEntity& e) { return e.GetComponent<KyIntelPickupComponent>() != nullptr; }, true},
        {"faxmachine", [](const KyEntity& e) { return e.GetComponent<KyFaxMachineComponent>() != nullptr; }, true},
        {"mothershipcoinpickup",
         [](const KyEntity& e) {
             return e.GetComponent<KyMothershipCoinPickupItemComponent>() != nullptr &&
                    e.GetComponent<KyVacuumTargetComponent>() != nullptr;
         },
         true},
        // A failed mission's spilled items only fly and fall.
        {"pickup_fail", [](const KyEntity& e) { return e.GetComponent<KyGraphicComponent>() != nullptr; }, true},
        {"specialitem_fail", [](const KyEntity& e) { return e.GetComponent<KyGraphicComponent>() != nullptr; }, true},
        {"checkpoint_keycard",
         [](const KyEntity& e) {
             auto* carry = e.GetComponent<KyCarryObjectComponent>();
             // Who carries it travels to the other machines in its snapshot.
             uint8_t bytes[16] = {};
             // The snapshot is written to a small local buffer. ToSnapshot must return true, so a
             // card that could not write its state within 16 bytes would fail here. It comes last
             // in the chain, after the null check.
             KyMemoryBufferOutputStream snapshot(bytes, sizeof(bytes));
             return carry != nullptr && carry->IsCheckpoint() && carry->ToSnapshot(snapshot, 0);
         },
         true},
        {"reward_kid", [](const KyEntity& e) { return e.GetComponent<KyRewardDispenserComponent>() != nullptr; }, true},
        // The object a waiting reward kid asks for: a bonus pickup, not a checkpoint one.
        {"bonus_icecream_pickup",
         [](const KyEntity& e) {
             auto* carry = e.GetComponent<KyCarryObjectComponent>();
             return carry != nullptr && carry->IsBonus() && !carry->IsCheckpoint();
         },
         true},
        {"bonus_fort", [](const KyEntity& e) { return e.GetComponent<KyGraphicComponent>() != nullptr; }, false},
        {"reward_kid_small",
         [](const KyEntity& e) {
             return e.GetComponent<KyRewardDispenserComponent>() != nullptr &&
                    e.GetComponent<KyCoinGeneratorComponent>() != nullptr;
         },
         true},
    };
    for (const Case& c : cases)
    {
        // Names the template in every failure of this pass, since the checks themselves look the
        // same for each row.
        SCOPED_TRACE(c.name);
        KyEntity* entity = Load(c.name);
        // A null entity ends the whole test, so the rows after it are not tried.
        ASSERT_NE(entity, nullptr);
        EXPECT_TRUE(c.has(*entity));
        EXPECT_EQ(entity->GetComponent<KyComponentCollision>() != nullptr, c.touchable);
    }
    // Any line logged while the templates were built counts as a failure, whatever its level.
    // Reading the log after the loop gathers the complaints of all rows at once.
    for (const auto& line : m_log.m_lines)
        ADD_FAILURE() << line.function << ": " << line.text;
}

// The item creator makes this mark at every level start on the host.
TEST_F(PickupContentTest, TheLevelEntryMarkShipsAndIsMadeWithoutComplaint)
{
    // The template carries no pickup, so nothing is asked of its components: it has to build and
    // leave the log empty.
    KyEntity* mark = Load("safelevelentrycharacter");
    ASSERT_NE(mark, nullptr);
    for (const auto& line : m_log.m_lines)
        ADD_FAILURE() << line.function << ": " << line.text;
}

// Runs the whole path from physics to credit: two overlapping bodies, a contact reported during
// the step, the coin collected and the counter raised. Only the player's shapes come from his
// design file; the rest of his entity is reduced to a body and player control.
TEST_F(PickupContentTest, AShippedCoinIsCollectedWhenTheShippedPlayerBodyTouchesIt)
{
    // The player's body as the game ships it, on an entity with player control.
    const std::string duvev = ReadData("design/character/duvev.xml");
    const size_t from = duvev.find("<shapes>");
    const size_t to = duvev.find("</shapes>");
    ASSERT_NE(from, std::string::npos);
    m_templates.Add("testplayer", "<t><entity><collision serial='1'><body><dynamic>true</dynamic></body>" +
                                      duvev.substr(from, to + 9 - from) +
                                      "</collision><playercontrol serial='2'/></entity></t>");
    const float at[2] = {0.0f, 0.0f};
    KyEntity* player = KyGameEntityUtils::CreateGenericEntityNonNetworked(at, 0, "testplayer", 1, false);
    ASSERT_NE(player, nullptr);
    // The entity is made known as a player character before any step, so the first contact already
    // comes from a registered player.
    KyGameEntityUtils::RegisterPlayerCharacter(player->GetHandle());
    KyEntity* coin = Load("coinpickup");
    ASSERT_NE(coin, nullptr);
    const KyCoinPickupItemComponent* component = coin->GetComponent<KyCoinPickupItemComponent>();
    // The credited count outlives a test, so it is reset here; otherwise the expected total of
    // exactly 1 would depend on what ran before.
    KyPickupCollection::ResetCreditedCoins();
    KyPickupUtils::SetLevelPlayTime(5.0f);
    // Both entities stand at the origin and overlap from the start, so a few steps are enough. The
    // loop ends as soon as the coin is collected, and a coin that is not collected after three
    // steps fails below instead of looping on.
    for (int i = 0; i < 3 && !component->IsCollected(); ++i)
    {
        m_physics->Step(1.0f / 60.0f, 8, 8);
    }
    EXPECT_TRUE(component->IsCollected());
    EXPECT_EQ(KyPickupCollection::GetCreditedCoins(), 1u);
}

TEST_F(PickupContentTest, TheAnimationFileExportsEveryPickupClip)
{
    const std::string vxa = ReadData("anim/pickups/pickups.vxa");
    ASSERT_FALSE(vxa.empty());
    // The stream is built on the string's own bytes, so the string has to stay unchanged while the
    // reader works.
    KyMemoryInputStream stream(vxa.data(), uint32_t(vxa.size()));
    KyVxaReader reader(stream);
    KyVxaFileData data;
    ASSERT_TRUE(reader.ReadFile(data)) << reader.GetError();
    const std::string source = ReadData("anim/pickups/pickups.anim.txt");
    for (const char* clip : {"coin", "multicoin", "loot", "specialitem", "powerup", "heart", "mothershipcoin", "juice",
                             "juiceorb", "intel", "faxmachine", "lostitem", "droppedequipment", "poweruppickup",
                             "powerupdispenser", "keycard", "rewardkid", "rewardkidsmall", "icecream", "bonusfort"})
    {
        // The search in the binary is loose, because "coin" is also found inside "multicoin". The
        // search in the text source is the exact one: the word before the name and the space after
        // it rule out longer names.
        EXPECT_NE(vxa.find(clip), std::string::npos) << clip;
        EXPECT_NE(source.find(std::string("export ") + clip + " "), std::string::npos) << clip;
    }
    // Clips are drawn in pixels at 96 to the world unit: the coin (shape 1)
    // is half a unit across.
    bool coin = false;
    for (const auto& shape : data.m_shapes)
        if ((shape->m_characterId & 0xFFFFu) == 1u)
        {
            // Without this flag the test would also pass when no shape has the id 1, since the
            // loop would then compare nothing. The mask keeps the low 16 bits of the id, so
            // 0x00030001 would match as well.
            coin = true;
            // Half a unit at 96 pixels is 48, with one pixel of room either way.
            EXPECT_NEAR(shape->m_bounds.m_right - shape->m_bounds.m_left, 48.0f, 1.0f);
        }
    EXPECT_TRUE(coin);
    // Every asset a template draws is exported.
    for (const char* name :
         {"coinpickup", "multicoinpickup", "pickup", "specialitem", "powerup", "heartpickup", "mothershipcoinpickup",
          "juicepickup", "juiceorb", "pickup_lost", "specialitem_lost", "fbi_droppedgun", "intelpickup", "faxmachine",
          "fx.poweruppickup", "pickup_fail", "specialitem_fail", "checkpoint_keycard", "reward_kid", "reward_kid_small",
          "bonus_icecream_pickup", "bonus_fort"})
    {
        const std::string text = ReadData(std::string("design/item/") + name + ".xml");
        const size_t at = text.find("<asset>");
        ASSERT_NE(at, std::string::npos) << name;
        // The opening tag has 7 characters, so the name starts 7 after it and its length leaves
        // those 7 out. The first asset in the file is the one compared.
        const std::string asset = text.substr(at + 7, text.find("</asset>") - at - 7);
        EXPECT_NE(source.find("export " + asset + " "), std::string::npos) << asset;
    }
}

// The shop counter shows a gun by its "weapondisplay" clip and frame, and a
// power-up by its frame of the "powerup" icons: each frame must exist.
TEST_F(PickupContentTest, EveryShippedGunAndPowerupShowsAFrameOfItsClip)
{
    const std::string vxa = ReadData("anim/pickups/pickups.vxa");
    KyMemoryInputStream stream(vxa.data(), uint32_t(vxa.size()));
    KyVxaReader reader(stream);
    KyVxaFileData data;
    ASSERT_TRUE(reader.ReadFile(data)) << reader.GetError();
    // Goes from the export name to the character id and from there to the sprite's frame count. A
    // name that is not exported, or whose id belongs to no sprite, gives 0. No frame from 1
    // upwards can be within that, so the comparisons below fail.
    auto frames = [&data](const std::string& clip) {
        for (const auto& [id, name] : data.m_exportNames)
            if (clip == name.CStr())
                for (const KyVxaSpriteData& sprite : data.m_sprites)
                    if (sprite.m_characterId == id)
                        return int32_t(sprite.m_frameCount);
        return 0;
    };
    for (const char* name : {"duvev_blaster", "blaster"})
    {
        tinyxml2::XMLDocument document;
        const std::string text = ReadData(std::string("design/weapon/") + name + ".xml");
        // A missing file shows up here too, because parsing an empty text is an error.
        ASSERT_EQ(document.Parse(text.c_str()), tinyxml2::XML_SUCCESS) << name;
        const tinyxml2::XMLElement* display = document.RootElement()->FirstChildElement("weapondisplay");
        ASSERT_NE(display, nullptr) << name;
        const tinyxml2::XMLElement* clip = display->FirstChildElement("exportclip");
        // Both the element and its text are checked, as an empty element has a null text and the
        // frame lookup below builds a string from it.
        ASSERT_TRUE(clip != nullptr && clip->GetText() != nullptr) << name;
        // A text that is not a number falls back to 0, which the check for at least 1 rejects.
        const int32_t frame = display->FirstChildElement("frame")->IntText(0);
        // Frames count from 1 and the last one is allowed: a clip of 4 frames accepts 1 to 4.
        EXPECT_GE(frame, 1) << name;
        EXPECT_LE(frame, frames(clip->GetText())) << name;
    }
    tinyxml2::XMLDocument powerups;
    const std::string text = ReadData("design/global/powerups.xml");
    ASSERT_EQ(powerups.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
    int count = 0;
    // The counter goes up in the loop's own step, once for each power-up examined.
    for (const tinyxml2::XMLElement* powerup = powerups.RootElement()->FirstChildElement("metadata")->FirstChildElement(
             "powerup");
         powerup != nullptr; powerup = powerup->NextSiblingElement("powerup"), ++count)
    {
        const int32_t frame = powerup->FirstChildElement("frame")->IntText(0);
        EXPECT_GE(frame, 1);
        EXPECT_LE(frame, frames("powerup")) << powerup->FirstChildElement("id")->GetText();
    }
    // Guards against an empty or renamed list, which would otherwise pass without a single frame
    // being checked.
    EXPECT_GE(count, 2);
}

TEST_F(PickupContentTest, ThePowerupPickupFlashPlaysOnceAndGoes)
{
    // The name comes from the component's own constant, so renaming the graphic there makes the
    // test look for the new template.
    const char* name = KyPowerupContainerComponent::kPickupGraphic;
    // Every level loads it with its fixed templates.
    bool listed = false;
    // Converted to a string so that the text is compared, not the addresses of two literals.
    for (const char* fixed : KyRunMissionMessages::kFixedTemplateNames)
        listed = listed || std::string(fixed) == name;
    EXPECT_TRUE(listed);
    const std::string text = ReadData(std::string("design/item/") + name + ".xml");
    ASSERT_FALSE(text.empty());
    m_templates.Add(name, text);
    // Spawned through the helper for impact graphics rather than with Load, so the test also shows
    // that the template works when it is created with a position and a direction.
    KyEntity* flash =
        KyProjectileUtil::CreateImpactGraphic(name, Math::KyVector2(3.0f, 4.0f), Math::KyVector2(1.0f, 0.0f), false,
                                              false, 0);
    ASSERT_NE(flash, nullptr);
    const KyGraphicComponent* graphic = flash->GetComponent<KyGraphicComponent>();
    ASSERT_NE(graphic, nullptr);
    EXPECT_STREQ(graphic->GetPlayModeName(graphic->GetPlayMode()), "onetime");
    const KyLifeTimeComponent* lifetime = flash->GetComponent<KyLifeTimeComponent>();
    ASSERT_NE(lifetime, nullptr);
    EXPECT_GT(lifetime->GetLifetime(), 0.0f);
    // The upper limit matters for the loop below: at 60 ticks a second, 40 ticks last about 0.67
    // seconds and so outlast the longest lifetime allowed here.
    EXPECT_LE(lifetime->GetLifetime(), 0.5f);
    // The handle is taken while the flash exists. After the ticks the raw pointer may be dead, and
    // only the handle can tell that the entity has gone.
    const KyEntityHandle handle = flash->GetHandle();
    for (int frame = 0; frame < 40; ++frame)
        PostTick(false);
    EXPECT_FALSE(handle.IsValid()) << "the flash is gone after its lifetime";
    for (const auto& line : m_log.m_lines)
        ADD_FAILURE() << line.function << ": " << line.text;
}

// Works on the text of the level files alone and builds no level. It ties three things together:
// the coin prefab, its use in the chunks and the player's collision shapes.
TEST_F(PickupContentTest, TheCityPlacesCoinsAPlayerCanTouch)
{
    const std::string prefabs = ReadData("design/level/prefabs_city.xml");
    const std::string chunks = ReadData("design/level/chunks_city.xml");
    EXPECT_NE(prefabs.find("<id>coin</id>"), std::string::npos);
    EXPECT_NE(prefabs.find("<anim>pickups</anim>"), std::string::npos);
    size_t coins = 0;
    // Each search starts one character after the last match, so the loop moves on and counts every
    // placement once.
    for (size_t at = chunks.find("<id>coin</id>"); at != std::string::npos; at = chunks.find("<id>coin</id>", at + 1))
        ++coins;
    EXPECT_GE(coins, 3u);
    // The player's body meets trigger volumes, or no pickup would ever hear it.
    const std::string player = ReadData("design/character/duvev.xml");
    EXPECT_NE(player.find("triggervolume"), std::string::npos);
}

// Follows the counter through the files: the prefab, its graphic, its collision, its dispenser
// settings and finally the chunk that places it. A break in any link would leave the street
// without a working shop.
TEST_F(PickupContentTest, TheCityStreetHasAShopCounter)
{
    // The shipped power-ups name the level shop the counter stands for.
    tinyxml2::XMLDocument powerups;
    ASSERT_EQ(powerups.Parse(ReadData("design/global/powerups.xml").c_str()), tinyxml2::XML_SUCCESS);
    KyGameDesignData design;
    ASSERT_TRUE(KyPowerupDataSerializer::ParsePowerups(powerups.RootElement(), design.GetPowerupDataManager()));
    // The shared instance now points at a local, so it is set back to null once the dispenser has
    // been read and examined.
    KyGameDesignData::SetInstance(&design);

    tinyxml2::XMLDocument prefabs;
    ASSERT_EQ(prefabs.Parse(ReadData("design/level/prefabs_city.xml").c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* counter = nullptr;
    for (const tinyxml2::XMLElement* prefab = prefabs.RootElement()->FirstChildElement("levelprefab");
         prefab != nullptr && counter == nullptr; prefab = prefab->NextSiblingElement("levelprefab"))
    {
        const tinyxml2::XMLElement* id = prefab->FirstChildElement("id");
        // Prefabs without an id, or with an empty one, are passed over. The loop stops at the
        // first match, so a second prefab of the same id would not be looked at.
        if (id != nullptr && id->GetText() != nullptr && std::string(id->GetText()) == "shopdispenser")
            counter = prefab;
    }
    ASSERT_NE(counter, nullptr);
    const tinyxml2::XMLElement* entity = counter->FirstChildElement("entities")->FirstChildElement("entity");
    ASSERT_NE(entity, nullptr);
    // It draws the shipped dispenser clip and has a trigger players meet.
    const tinyxml2::XMLElement* asset = entity->FirstChildElement("graphic")->FirstChildElement("asset");
    ASSERT_NE(asset, nullptr);
    EXPECT_STREQ(asset->GetText(), "powerupdispenser");
    EXPECT_NE(ReadData("anim/pickups/pickups.anim.txt").find("export powerupdispenser "), std::string::npos);
    tinyxml2::XMLPrinter printed;
    // Printing just the collision element limits the search to this entity's own collision.
    // Searching the whole file would also accept a trigger that belongs to another prefab.
    entity->FirstChildElement("collision")->Accept(&printed);
    EXPECT_NE(std::string(printed.CStr()).find("triggervolume"), std::string::npos);

    // Its dispenser reads as a shop: one power-up, of the level-shop kind, with items to sell.
    KyPowerupDispenserComponent dispenser;
    // The dispenser stands alone without an entity, so this covers how its settings are read and
    // nothing it does in play.
    ASSERT_TRUE(dispenser.ReadXml(entity->FirstChildElement("powerupdispenser")));
    // The size is asserted first because the lines below read element 0.
    ASSERT_EQ(dispenser.GetPowerupList().size(), 1u);
    EXPECT_EQ(dispenser.GetPowerupList()[0].type, int32_t(kPowerupTypeLevelShop));
    EXPECT_FALSE(dispenser.GetPowerupList()[0].levelShopItems.empty());
    KyGameDesignData::SetInstance(nullptr);

    // The street, the city's common chunk, places it.
    const std::string chunks = ReadData("design/level/chunks_city.xml");
    const size_t street = chunks.find("<levelchunk name=\"street\">");
    ASSERT_NE(street, std::string::npos);
    // The search starts at the street chunk, so a counter placed in an earlier chunk is not found.
    const size_t shop = chunks.find("<id>shopdispenser</id>", street);
    ASSERT_NE(shop, std::string::npos);
    // Compares with the street's own end. If the street begins at 100 and ends at 900, a counter
    // at 400 passes, while one at 1200 belongs to a later chunk and fails.
    EXPECT_LT(shop, chunks.find("</levelchunk>", street));
}
}  // namespace

// What a player shows when it takes a pickup: each kind's effect draws a clip
// the game loads with the player, and the coin's shows the count on its digit.
TEST_F(PickupContentTest, EveryPickupEffectDrawsAShippedClipAndTheCoinShowsItsCount)
{
    // Declared first and therefore destroyed last, after everything below that uses its clips.
    ShippedAnims anims({"duvev"});
    tinyxml2::XMLDocument particles;
    ASSERT_EQ(particles.Parse(ReadData("design/global/particles.xml").c_str()), tinyxml2::XML_SUCCESS);
    // Returns the value of the first param with the wanted type, passing over one that has no
    // value attribute. When nothing fits it returns an empty string, so a missing param surfaces
    // as a failed comparison in the caller.
    auto param = [](const tinyxml2::XMLElement* parent, const char* type) -> std::string {
        for (const tinyxml2::XMLElement* p = parent->FirstChildElement("param"); p != nullptr;
             p = p->NextSiblingElement("param"))
            if (p->Attribute("type", type) && p->Attribute("value") != nullptr)
                return p->Attribute("value");
        return "";
    };
    const char* effects[] = {"alienpickuplooteffect",  "alienpickupgreeneffect", "alienpickupcoineffect",
                             "alienpickuphearteffect", "alienpickupjuiceeffect", "alienpickupmothershipcoineffect"};
    for (const char* name : effects)
    {
        SCOPED_TRACE(name);
        const tinyxml2::XMLElement* found = nullptr;
        for (const tinyxml2::XMLElement* t = particles.RootElement()->FirstChildElement("templates")->FirstChildElement(
                 "template");
             t != nullptr; t = t->NextSiblingElement("template"))
            if (t->Attribute("name", name))
                found = t;
        ASSERT_NE(found, nullptr);
        const tinyxml2::XMLElement* particle = found->FirstChildElement("particle");
        ASSERT_NE(particle, nullptr);
        // The name leads to a real clip: it has to be exported by the animation file loaded above.
        const std::string asset = param(particle, "asset");
        EXPECT_TRUE(KyMovieClipHandle::IsExportedClip(asset.c_str())) << asset;
        // Only the coin's effect carries a digit; the others are done once their clip is known to
        // exist.
        if (std::string(name) != "alienpickupcoineffect")
            continue;
        // The player control sets the digit's frame by its clip's export name.
        EXPECT_EQ(param(particle, "subclip"), "duvev.digits.coins");
        EXPECT_EQ(param(particle, "subclipisexportname"), "true");
        KyMovieClipHandle coin;
        // A real clip is made because the digit is nested inside it: the export table can confirm
        // a name, but not that the digit is a descendant of this clip.
        KyMovieClipHandle::NewMovieClip(coin, asset.c_str());
        ASSERT_NE(coin.Get(), nullptr);
        KyMovieClipRef digit = coin.Get()->FindDescendantBySecondName("duvev.digits.coins");
        ASSERT_TRUE(digit.IsValid());
        // The digit's frame shows the count, so counts up to 9 need at least nine frames.
        EXPECT_GE(digit.GetTotalFrames(), 9);
        // Released inside the loop, before the loaded files are cleared at the end of the test.
        coin.Release();
    }
}

// The fax machine's "back" graphic is its box for the on-screen test; its
// papers and take-off come with the player's clips.
TEST_F(PickupContentTest, TheShippedFaxMachineTakesItsBoxFromItsBackAndWaitsAMomentDuringAnObjective)
{
    ShippedAnims anims({"pickups", "duvev"});
    for (const char* clip : {"faxmachineback", "duvev.faxpaper", "duvev.faxmachine.takeoff"})
        EXPECT_TRUE(KyMovieClipHandle::IsExportedClip(clip)) << clip;
    // Loaded after the animation files, because the machine gets its box from a clip that must
    // exist by then.
    KyEntity* machine = Load("faxmachine");
    ASSERT_NE(machine, nullptr);
    const KyFaxMachineComponent* fax = machine->GetComponent<KyFaxMachineComponent>();
    ASSERT_NE(fax, nullptr);
    // 120 pixels wide over the body, from a unit above its top to its foot
    // (in the game 96 pixels make a world unit: -0.625, -1, 0.625, 0.625).
    const float pixels[4] = {-60.0f, -96.0f, 60.0f, 60.0f};
    // The expected box is converted with the engine's current factor, so the check holds whatever
    // pixel scale the test runs with. The order is left, top, right, bottom.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(fax->GetReceiveBox()[i], pixels[i] * KyEngine::GetPixelToWorld(), 1e-2f) << i;
    EXPECT_FLOAT_EQ(fax->GetFullScreenCompassDelay(), 0.0f) << "no objective runs";

    KyGameDesignData design;
    ASSERT_TRUE(KyObjectiveTest::LoadShippedObjectives(design, *KyResourceManager::GetInstance()));
    KyGameObjectiveManager objectives(nullptr, design.GetObjectiveDataManager());
    ASSERT_NE(KyObjectiveTest::CreateAfterLevelStart(objectives, "kill_grunts"), nullptr);
    // The service points at a local manager, so it is cleared below, before that manager goes out
    // of scope.
    KyGameServices::Get().m_objectiveManager = &objectives;
    // A second machine is made while the objective is registered. The delay is thus compared
    // between two fresh machines, with nothing carried over from the first.
    KyEntity* second = Load("faxmachine");
    ASSERT_NE(second, nullptr);
    EXPECT_FLOAT_EQ(second->GetComponent<KyFaxMachineComponent>()->GetFullScreenCompassDelay(),
                    KyFaxMachineComponent::kObjectiveCompassDelay);
    KyGameServices::Get().m_objectiveManager = nullptr;

    // Both machines hold clips, so they are destroyed and the frame is ended while the animation
    // files are still loaded.
    machine->Destroy();
    second->Destroy();
    EndFrame();
}

// The take-off plays the shipped clip through once, then the machine goes.
TEST_F(PickupContentTest, TheShippedFaxMachinePlaysItsTakeOffThroughAndGoes)
{
    ShippedAnims anims({"pickups", "duvev"});
    KyEntity* machine = Load("faxmachine");
    ASSERT_NE(machine, nullptr);
    KyFaxMachineComponent* fax = machine->GetComponent<KyFaxMachineComponent>();
    // The state is set directly, so the take-off is tested without a player or a received fax.
    fax->SetState(KyFaxMachineComponent::kTakingOff);
    KyMovieClipObject* takeoff = fax->GetTakeoffClip();
    ASSERT_NE(takeoff, nullptr);
    // The cast brings both pointers to the same base type, so the comparison is about the same
    // node in the display tree.
    EXPECT_EQ(takeoff->GetParent(), static_cast<KyDisplayNodeObject*>(machine));
    // The count is read before the steps, while the clip certainly exists.
    const uint16_t frames = takeoff->GetFrameCount();
    // With a single frame there would be nothing to step through, and the expected frames - 1
    // would be 0.
    ASSERT_GT(frames, 1);
    // The display tree steps the clip a frame per animation tick.
    const bool stepping = KyMovieClipObject::IsClipStepAdvance();
    KyMovieClipObject::SetClipStepAdvance();
    int steps = 0;
    // The limit of 100 turns a take-off that does not end into a failed check instead of a hanging
    // test.
    while (steps < 100 && fax->GetState() == KyFaxMachineComponent::kTakingOff)
    {
        // The clip moves first and the machine's tick follows, so the machine sees the new frame
        // in the same pass. The other way round it would notice the last frame one pass later and
        // the count would be off by one.
        takeoff->Tick(1.0f / 30.0f);
        PostTick(false);
        ++steps;
    }
    if (!stepping)
        KyMovieClipObject::SetClipStepNone();
    EXPECT_EQ(fax->GetState(), KyFaxMachineComponent::kGone);
    // The clip starts on frame 1, so a clip of 10 frames reaches its last one after 9 steps.
    EXPECT_EQ(steps, frames - 1) << "it leaves on the clip's last frame";
    machine->Destroy();
    EndFrame();
}

// The shipped reward kid: his clip's labels follow the dispenser's states,
// the reward of his list entry is shown at his feet only while he is ready,
// and he leaves once "bonusclear" stands on the clip's last frame.
TEST_F(PickupContentTest, TheShippedRewardKidShowsHisRewardWhenReadyAndLeavesAfterHisLastFrame)
{
    ShippedAnims anims({"pickups"});
    // Every reward the game ships draws an exported clip.
    const std::string rewards = ReadData("design/global/rewards.xml");
    size_t graphics = 0;
    for (size_t at = rewards.find("<graphic>"); at != std::string::npos; at = rewards.find("<graphic>", at + 1))
    {
        ++graphics;
        // The opening tag is 9 characters long, so the name starts 9 after it and those 9 are left
        // out of its length.
        const std::string name = rewards.substr(at + 9, rewards.find("</graphic>", at) - at - 9);
        EXPECT_TRUE(KyMovieClipHandle::IsExportedClip(name.c_str())) << name;
    }
    // Makes sure the loop had something to check.
    EXPECT_GE(graphics, 2u);
    Listen("Character.PopulateRewardSingleItem");
    // Stands in for the player's side of the exchange. The dispenser passes a record to fill, and
    // the handler writes a small heart straight into it. The reply thus fixes which reward the kid
    // shows, whatever the shipped list would give.
    m_onHeard = [](KyEntityMessage& m) -> int32_t {
        if (m.GetId() == KyHash::Compute("Character.PopulateRewardSingleItem"))
            if (auto* out = m.GetResult<KyRewardData*>())
            {
                out->id = KyHash::Compute("heart_small");
                out->type = KyRewardData::kTypeHeart;
                out->graphic = "heart";
                out->frame = 1;
            }
        return kMsgResultHandled;
    };

    KyEntity* kid = Load("reward_kid");
    ASSERT_NE(kid, nullptr);
    auto* dispenser = kid->GetComponent<KyRewardDispenserComponent>();
    KyMovieClipObject* clip = kid->GetComponent<KyGraphicComponent>()->GetClip();
    ASSERT_NE(clip, nullptr);
    for (const char* label : {"idle", "hold", "reward", "bonusclear"})
        EXPECT_TRUE(clip->HasFrameLabel(label)) << label;
    EXPECT_EQ(clip->GetCurrentFrame(), 1) << "idle";
    // Has to come after the listener is in place: the reward clip looked up next is named by the
    // listener's reply.
    dispenser->SetSingleRewardFromList(KyHash::Compute("mission_complete"), 0);
    KyMovieClipObject* reward = dispenser->FindRewardClip("heart");
    ASSERT_NE(reward, nullptr);
    EXPECT_EQ(reward->GetParent(), static_cast<KyDisplayNodeObject*>(kid));
    EXPECT_FALSE(reward->IsVisible()) << "hidden until he is ready";
    // Each state moves the clip to its label: it stood on frame 1 for idle and goes to frame 2 for
    // hold. The states are set by hand in the order the kid passes through them.
    dispenser->SetState(KyRewardDispenserComponent::kStateHold);
    EXPECT_EQ(clip->GetCurrentFrame(), 2) << "hold";
    dispenser->SetState(KyRewardDispenserComponent::kStateReady);
    EXPECT_TRUE(reward->IsVisible());
    dispenser->SetState(KyRewardDispenserComponent::kStateAwarded);
    EXPECT_FALSE(reward->IsVisible()) << "given away";
    // Taken before the ticks that remove him, since the pointer cannot be used to ask whether he
    // still exists.
    const KyEntityHandle handle = kid->GetHandle();
    // Leaving takes two ticks. The first puts the clip on its last frame, the second finds it
    // there and asks for the finish, and only the tick after that removes the kid.
    dispenser->Tick(1.0f / 60.0f);
    EXPECT_EQ(clip->GetCurrentFrame(), clip->GetFrameCount()) << "bonusclear is the last frame";
    dispenser->Tick(1.0f / 60.0f);
    EXPECT_TRUE(dispenser->IsFinishRequested());
    PostTick(false);
    EXPECT_FALSE(handle.IsValid()) << "he has left";
    // Nothing he needs is missing (the headless renderer's buffer notes aside).
    for (const auto& line : m_log.m_lines)
        if ((line.level == kLogError || line.level == kLogWarning) && line.function.rfind("Platform", 0) != 0)
            ADD_FAILURE() << line.function << ": " << line.text;
}
