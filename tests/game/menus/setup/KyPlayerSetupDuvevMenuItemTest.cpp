// The alien preview item on a character built from a template with the real
// equipment display component, and the loot test world's armory (hats 1-3).
#include "game/menus/setup/KyPlayerSetupDuvevMenuItem_local.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/core/KyHash.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyDisplayNodeObject.h"
#include "engine/render/KyLayer.h"
#include "engine/render/KyLayerManager.h"
#include "engine/ui/KyMenuManager.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/KyGameEntityUtils_lists.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/KyGameServices.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/profile/KyLootTestWorld.h"

namespace
{
using Duvev = KyPlayerSetupDuvevMenuItem;

// Checks the character preview shown in menus: how it is made from a template, dressed, kept apart
// from the game's real players and placed on screen. Templates is a small in-memory library that
// owns the template texts by name, and CreateCharacter looks names up in it. The fixture registers
// the component types the template's tags refer to before any character is made, since building an
// entity from the template depends on them. The tests then act on the item and read the result
// from the character's components, parent, position and scale.
class Templates : public KyEntityTemplateSource
{
public:
    void Add(const char* name, const std::string& text)
    {
        auto made = std::make_unique<KyEntityTemplate>(name);
        made->CopyData(text.c_str(), text.size());
        // Adding a name again replaces its template and frees the old one, so a pointer got from
        // FindTemplate earlier would dangle.
        m_templates[name] = std::move(made);
    }
    KyEntityTemplate* FindTemplate(const char* name) override
    {
        // The name is turned into a std::string for the lookup, so it must not be null. An unknown
        // name gives null, and a found template stays owned by the map.
        auto it = m_templates.find(name);
        return it != m_templates.end() ? it->second.get() : nullptr;
    }
    std::map<std::string, std::unique_ptr<KyEntityTemplate>> m_templates;
};

class DuvevPreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(64);
        KyComponentFactory::RegisterCreateFunction("equipmentdisplay", &KyEquipmentDisplayComponent::Create);
        KyComponentFactory::RegisterCloneFunction("equipmentdisplay", &KyEquipmentDisplayComponent::Clone);
        KyComponentFactory::RegisterCreateFunction("playercontrol", &KyPlayerControlComponent::Create);
        KyComponentFactory::RegisterCloneFunction("playercontrol", &KyPlayerControlComponent::Clone);
        KyComponentFactory::RegisterCreateFunction("health", &KyHealthComponent::Create);
        KyComponentFactory::RegisterCloneFunction("health", &KyHealthComponent::Clone);
        // All three hat pieces start at frame 1, the value the hat test expects to find unchanged
        // after an unknown id.
        m_templates.Add("duvev", "<t><entity name='duvev'><health serial='2'><maxhealth>100</maxhealth></health>"
                                 "<playercontrol serial='3'/><equipmentdisplay serial='6'><items>"
                                 "<item><exportclip>duvev.hat0</exportclip><frame>1</frame></item>"
                                 "<item><exportclip>duvev.hat1</exportclip><frame>1</frame></item>"
                                 "<item><exportclip>duvev.hat2</exportclip><frame>1</frame></item>"
                                 "</items></equipmentdisplay></entity></t>");
        m_world = std::make_unique<KyLootTestWorld>();
        m_item = new Duvev(Duvev::kModeMenu);
    }
    void TearDown() override
    {
        // The item and its character go first, while the loot world, the templates and the
        // component factory still exist. Entities waiting for release are then freed before their
        // manager is destroyed.
        m_item->Destroy();
        m_item = nullptr;
        m_world.reset();
        m_templates.m_templates.clear();
        KyComponentFactory::Shutdown();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
    }
    const KyEquipmentDisplayComponent* Display() const
    {
        // The character is not checked, so call this after CreateCharacter has succeeded.
        return m_item->GetCharacter()->GetComponent<KyEquipmentDisplayComponent>();
    }

    Templates m_templates;
    std::unique_ptr<KyLootTestWorld> m_world;
    KySmartPointer<Duvev> m_item;
};
}  // namespace

// A template the library does not hold leaves the item without a character
// (every request then does nothing) and is logged with its name; a made
// one is hidden, kept out of the players and shown with the item.
TEST_F(DuvevPreviewTest, AMissingTemplateIsLoggedAndLeavesNoCharacter)
{
    // Emptied first, so that the registry lookup further down reflects what this test makes and
    // not a character left from before.
    KyGameEntityUtils::ClearPlayerCharacters();
    // Has to be in place before the failing call, whose message it is there to count.
    KyCapturingLogListener log;
    EXPECT_FALSE(m_item->CreateCharacter(&m_templates, "duvev_missing"));
    EXPECT_EQ(log.Count("Failed to find duvev_missing in entity library"), 1);
    EXPECT_EQ(m_item->GetCharacter(), nullptr);
    // A null library fails like an unknown name, even though the template name is a valid one.
    EXPECT_FALSE(m_item->CreateCharacter(nullptr, "duvev"));
    // The calls down to GetGunName run without a character: they must return quietly, PlayDead
    // with false and the gun name as an empty string.
    m_item->SetHat(1);
    m_item->SetGun("duvev_blaster");
    EXPECT_FALSE(m_item->PlayDead());
    EXPECT_STREQ(m_item->GetGunName(), "");

    ASSERT_TRUE(m_item->CreateCharacter(&m_templates, "duvev"));
    EXPECT_FALSE(m_item->GetCharacter()->IsVisible()) << "made hidden";
    // Not a player of the game: out of the registry, on a fixed control word.
    EXPECT_EQ(KyGameEntityUtils::FindPlayerCharacterEntry(-1), nullptr);
    const auto* control = m_item->GetCharacter()->GetComponent<KyPlayerControlComponent>();
    ASSERT_NE(control, nullptr);
    // The preview holds one control override of its own, which is what keeps it on the fixed
    // control word.
    EXPECT_EQ(control->GetOverrideCount(), 1);
    EXPECT_EQ(m_item->GetCharacter()->GetParent(), nullptr);
    // The character gets its parent and its visibility in Tick, not in CreateCharacter, which is
    // why both are checked again after a frame. Hiding the item below also takes a tick to reach
    // the character.
    m_item->Tick(1.0f / 60.0f);
    ASSERT_NE(m_item->GetPrivateNode(), nullptr) << "menu mode hangs it under its own node";
    EXPECT_EQ(m_item->GetCharacter()->GetParent(), m_item->GetPrivateNode());
    EXPECT_TRUE(m_item->GetCharacter()->IsVisible()) << "shown with the item";
    m_item->SetVisible(false);
    m_item->Tick(1.0f / 60.0f);
    EXPECT_FALSE(m_item->GetCharacter()->IsVisible());
}

// A known hat goes on all three hat pieces at its display frame; an unknown
// id changes nothing.
TEST_F(DuvevPreviewTest, AHatDressesTheThreeHatPiecesAndAnUnknownOneNothing)
{
    KyArmoryLibrary* armory = KyGameDesignData::PeekInstance()->GetArmoryLibrary();
    KyHatData hat;
    hat.id = 9;
    hat.name = "hat9";
    // Frame 5 differs from both the id 9 and the starting frame 1, so a piece that took the id as
    // its frame, or was left alone, would fail the check.
    hat.frame = 5;
    armory->AddHatData(hat);
    ASSERT_TRUE(m_item->CreateCharacter(&m_templates, "duvev"));
    m_item->SetHat(77);
    for (const KyEquipmentDisplayData& piece : Display()->GetItems())
        EXPECT_EQ(piece.frame, 1) << piece.attachmentName.CStr() << ": an unknown hat";
    m_item->SetHat(9);
    // Without this count the loop below would pass on an empty list.
    ASSERT_EQ(Display()->GetItems().size(), 3u);
    for (const KyEquipmentDisplayData& piece : Display()->GetItems())
        EXPECT_EQ(piece.frame, 5) << piece.attachmentName.CStr();
}

// A preview is no player of the game: enemies looking for targets find only
// the real character built from the same template, and a broadcast that
// clears every player's control override leaves the preview on its own.
TEST_F(DuvevPreviewTest, APreviewIsNoTargetOfTheEnemiesAndHearsNoneOfTheGamesBroadcasts)
{
    KyGameEntityUtils::ClearPlayerCharacters();
    // Built straight from the template, without a preview item, so it counts as a real player.
    KySmartPointer<KyEntity> player = new KyEntity();
    ASSERT_TRUE(m_templates.FindTemplate("duvev")->PopulateEntity(player.Get()));
    player->InitializeComponents();
    ASSERT_TRUE(m_item->CreateCharacter(&m_templates, "duvev"));
    // One preview in menu mode and one in world mode, so both modes are held to the same rule.
    auto* second = new Duvev(Duvev::kModeWorld);
    ASSERT_TRUE(second->CreateCharacter(&m_templates, "duvev"));

    KyFbiTargetCandidateList candidates;
    KyFindFbiTargetEntitiesMessage::Send(candidates);
    // Three characters from the same template exist at this point, and one candidate is expected:
    // the real player.
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].handle.Get(), player.Get());
    EXPECT_EQ(KyGameEntityUtils::ChooseFbiTarget().Get(), player.Get());

    KyEntityMessage clear(KyHash::Compute("ClearOverridePlayerControl"));
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(clear);
    for (Duvev* preview : {m_item.Get(), second})
        EXPECT_EQ(preview->GetCharacter()->GetComponent<KyPlayerControlComponent>()->GetOverrideCount(), 1);
    EXPECT_EQ(player->GetComponent<KyPlayerControlComponent>()->GetOverrideCount(), 0);
    // Held by a plain pointer, so it has to be destroyed by hand, unlike m_item, which TearDown
    // handles.
    second->Destroy();
    player->Destroy();
}

// In world mode the character stands in layer 1 where that layer's camera
// draws it on the pixel the menu camera draws the item on, scaled by the
// item's scale times 1280 over the menu camera's width; outside a layer with
// a camera it stays where it was.
TEST_F(DuvevPreviewTest, InWorldModeTheCharacterStandsBehindTheItemsPlaceOnScreen)
{
    struct Case
    {
        float menuWidth, menuHeight;
        float itemX, itemY;
        float worldX, worldY, worldWidth;
        // The item's scale of 0.7225 times 1280 over the menu width: a width of 640 doubles it to
        // 1.445, and 2560 halves it to 0.36125. The world camera's width plays no part.
        float expectScale;
    };
    const Case cases[] = {
        {1280.0f, 720.0f, 640.0f, 360.0f, 10.0f, -4.0f, 20.0f, 0.7225f},
        {1280.0f, 720.0f, 1000.0f, 100.0f, 10.0f, -4.0f, 20.0f, 0.7225f},
        {640.0f, 360.0f, 100.0f, 300.0f, -3.0f, 2.0f, 40.0f, 1.445f},
        {2560.0f, 1440.0f, 2000.0f, 90.0f, 0.0f, 0.0f, 10.0f, 0.36125f},
    };
    KyLayerManager layers;
    // Two layers, numbered 0 and 1, so that the layer 1 used by world mode exists.
    layers.CreateLayers(2);
    KyGameServices::Get().m_layerManager = &layers;
    KyMenuManager* menus = KyMenuManager::GetInstance();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.menuWidth);
        KyCameraOrthographic menuCamera;
        menuCamera.SetSize(c.menuWidth, c.menuHeight);
        // Centred on half its size, the camera covers menu coordinates from 0 to the full width
        // and height.
        menuCamera.SetPosition(c.menuWidth * 0.5f, c.menuHeight * 0.5f);
        menus->SetCamera(&menuCamera);
        KyCameraOrthographic world;
        // The same 16:9 shape as the menu sizes in the table, so a width of 20 gives a height of
        // 11.25.
        world.SetSize(c.worldWidth, c.worldWidth * 9.0f / 16.0f);
        world.SetPosition(c.worldX, c.worldY);
        layers.GetLayer(1)->SetCamera(&world);

        KySmartPointer<Duvev> item = new Duvev(Duvev::kModeWorld);
        ASSERT_TRUE(item->CreateCharacter(&m_templates, "duvev"));
        item->SetPosition(c.itemX, c.itemY);
        item->SetScale(0.7225f, 0.7225f);
        // A tick of no length is enough to place the character, so time plays no part in where it
        // stands.
        item->Tick(0.0f);
        EXPECT_FLOAT_EQ(item->GetCharacter()->GetPosition().x, 0.0f) << "no layer yet: not moved";
        item->PutInWorld();
        ASSERT_EQ(item->GetCharacter()->GetParent(), layers.GetLayer(1));
        item->Tick(0.0f);
        const Math::KyVector3& at = item->GetCharacter()->GetPosition();
        const Math::KyVector3 drawn = world.WorldToScreen(Math::KyVector3(at.x, at.y, 0.0f));
        // A copy, so the matrices are worked out here without touching the camera the menu manager
        // holds.
        KyCameraOrthographic menuView(*menus->GetCamera());
        menuView.UpdateMatrices();
        const Math::KyVector3 wanted = menuView.WorldToScreen(Math::KyVector3(c.itemX, c.itemY, 0.0f));
        // In the second case the item is 360 units right of the menu's middle. At 20 world units
        // per 1280 menu units that is 5.625, so the character stands at x = 10 + 5.625 = 15.625.
        EXPECT_NEAR(drawn.x, wanted.x, 0.01f);
        EXPECT_NEAR(drawn.y, wanted.y, 0.01f);
        // True for the first case alone, where 640 and 360 are half of 1280 and 720; there the
        // expected place can be read straight from the table.
        if (c.itemX * 2.0f == c.menuWidth && c.itemY * 2.0f == c.menuHeight)
        {
            EXPECT_NEAR(at.x, c.worldX, 1e-4f) << "the screen's middle is the world camera's";
            EXPECT_NEAR(at.y, c.worldY, 1e-4f);
        }
        EXPECT_NEAR(item->GetCharacter()->GetScale().x, c.expectScale, 1e-5f);
        EXPECT_NEAR(item->GetCharacter()->GetScale().y, c.expectScale, 1e-5f);
        item->Destroy();
        EXPECT_EQ(layers.GetLayer(1)->GetChildCount(), 0) << "taken out of the world again";
        // The world camera is local to this pass of the loop, so the layer has to let go of it
        // before the pass ends.
        layers.GetLayer(1)->SetCamera(nullptr);
    }
    menus->SetCamera(nullptr);
    // The layer manager is a local of this test, so the global services must not keep its address
    // after the return.
    KyGameServices::Get().m_layerManager = nullptr;
    KyMenuManager::DestroyInstance();
}
