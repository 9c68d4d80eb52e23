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
#include "engine/render/KyDisplayNodeObject.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/KyGameServices.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/game/profile/KyLootTestWorld.h"

namespace
{
using Duvev = KyPlayerSetupDuvevMenuItem;

// Stands in for the entity library that CreateCharacter searches. The map owns the templates and
// FindTemplate lends out plain pointers, so such a pointer ends when its name is added again or
// the map is cleared.
class Templates : public KyEntityTemplateSource
{
public:
    void Add(const char* name, const std::string& text)
    {
        auto made = std::make_unique<KyEntityTemplate>(name);
        made->CopyData(text.c_str(), text.size());
        // Adding a name a second time replaces its template and destroys the earlier one.
        m_templates[name] = std::move(made);
    }
    KyEntityTemplate* FindTemplate(const char* name) override
    {
        // The lookup builds a std::string key from the name, so the name must not be null.
        auto it = m_templates.find(name);
        return it != m_templates.end() ? it->second.get() : nullptr;
    }
    std::map<std::string, std::unique_ptr<KyEntityTemplate>> m_templates;
};

// Sets up entities, component functions, templates and the loot world, then an item that has no
// character yet: each test calls CreateCharacter itself, which lets the first one start from the
// failing case.
class DuvevPreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(64);
        // The registered names are the element names used in the template text below; the two have
        // to stay the same for the components to be made from it.
        KyComponentFactory::RegisterCreateFunction("equipmentdisplay", &KyEquipmentDisplayComponent::Create);
        KyComponentFactory::RegisterCloneFunction("equipmentdisplay", &KyEquipmentDisplayComponent::Clone);
        KyComponentFactory::RegisterCreateFunction("playercontrol", &KyPlayerControlComponent::Create);
        KyComponentFactory::RegisterCloneFunction("playercontrol", &KyPlayerControlComponent::Clone);
        // Three pieces, all at frame 1: the hat test takes frame 1 to mean "not changed" and
        // expects exactly three of them.
        m_templates.Add("duvev", "<t><entity name='duvev'><playercontrol serial='3'/><equipmentdisplay serial='6'><items>"
                                 "<item><exportclip>duvev.hat0</exportclip><frame>1</frame></item>"
                                 "<item><exportclip>duvev.hat1</exportclip><frame>1</frame></item>"
                                 "<item><exportclip>duvev.hat2</exportclip><frame>1</frame></item>"
                                 "</items></equipmentdisplay></entity></t>");
        m_world = std::make_unique<KyLootTestWorld>();
        m_item = new Duvev(Duvev::kModeMenu);
    }
    void TearDown() override
    {
        // The item goes first, while the world, the templates and the entity manager it was used
        // with still stand; the manager goes last, after its pending entities are released.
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
        // Reads through the character without a null check, so call it after CreateCharacter has
        // succeeded.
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
    // Empties the registry first, so that the lookup of entry -1 further down can find nothing but
    // what this test itself put there.
    KyGameEntityUtils::ClearPlayerCharacters();
    KyCapturingLogListener log;
    EXPECT_FALSE(m_item->CreateCharacter(&m_templates, "duvev_missing"));
    EXPECT_EQ(log.Count("Failed to find duvev_missing in entity library"), 1);
    EXPECT_EQ(m_item->GetCharacter(), nullptr);
    EXPECT_FALSE(m_item->CreateCharacter(nullptr, "duvev"));
    // Without a character the requests must be harmless: the gun name is still empty below
    // although a name was passed here.
    m_item->SetHat(1);
    m_item->SetGun("duvev_blaster");
    EXPECT_FALSE(m_item->PlayDead());
    EXPECT_STREQ(m_item->GetGunName(), "");

    // The same item takes a character after two failed attempts.
    ASSERT_TRUE(m_item->CreateCharacter(&m_templates, "duvev"));
    EXPECT_FALSE(m_item->GetCharacter()->IsVisible()) << "made hidden";
    // Not a player of the game: out of the registry, on a fixed control word.
    EXPECT_EQ(KyGameEntityUtils::FindPlayerCharacterEntry(-1), nullptr);
    const auto* control = m_item->GetCharacter()->GetComponent<KyPlayerControlComponent>();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetOverrideCount(), 1);
    // Creating does not attach the character; it has no parent until the first Tick hangs it under
    // the item's node.
    EXPECT_EQ(m_item->GetCharacter()->GetParent(), nullptr);
    m_item->Tick(1.0f / 60.0f);
    ASSERT_NE(m_item->GetPrivateNode(), nullptr) << "menu mode hangs it under its own node";
    EXPECT_EQ(m_item->GetCharacter()->GetParent(), m_item->GetPrivateNode());
    EXPECT_TRUE(m_item->GetCharacter()->IsVisible()) << "shown with the item";
    m_item->SetVisible(false);
    // The character's visibility is checked after a Tick, the step in which it follows the item's.
    m_item->Tick(1.0f / 60.0f);
    EXPECT_FALSE(m_item->GetCharacter()->IsVisible());
}

// A known hat goes on all three hat pieces at its display frame; an unknown
// id changes nothing.
TEST_F(DuvevPreviewTest, AHatDressesTheThreeHatPiecesAndAnUnknownOneNothing)
{
    KyArmoryLibrary* armory = KyGameDesignData::PeekInstance()->GetArmoryLibrary();
    KyHatData hat;
    // An id outside the world's own hats 1-3, with frame 5 to differ from the starting frame 1.
    hat.id = 9;
    hat.name = "hat9";
    hat.frame = 5;
    armory->AddHatData(hat);
    ASSERT_TRUE(m_item->CreateCharacter(&m_templates, "duvev"));
    // Asked before the known hat, while every piece is still at 1; after hat 9 an untouched piece
    // would read 5.
    m_item->SetHat(77);
    for (const KyEquipmentDisplayData& piece : Display()->GetItems())
        EXPECT_EQ(piece.frame, 1) << piece.attachmentName.CStr() << ": an unknown hat";
    m_item->SetHat(9);
    // The loops over the pieces would pass on an empty list without checking anything, so the
    // count is asserted too.
    ASSERT_EQ(Display()->GetItems().size(), 3u);
    for (const KyEquipmentDisplayData& piece : Display()->GetItems())
        EXPECT_EQ(piece.frame, 5) << piece.attachmentName.CStr();
}
