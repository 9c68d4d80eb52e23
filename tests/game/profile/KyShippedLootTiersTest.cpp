// The shipped loot data gives hats and boosts what guns get: an item
// category with modifier sets and stats with ranges for their kind, so a
// generated hat or boost carries modifiers and the rarity tier they came from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include <tinyxml2.h>

#include "game/data/KyGameDesignData.h"
#include "game/data/KyLootDataSerializer.h"
#include "game/data/KyStatModifierDataSerializer.h"
#include "game/data/KyArmoryLibrary.h"
#include "game/profile/KyInventoryItem.h"
#include "game/data/KyLootDataManager.h"
#include "game/profile/KyLootManager.h"
#include "game/data/KyStatModifierDataManager.h"
#include "tests/game/profile/KyProfileTestSupport.h"

namespace
{
const std::filesystem::path kGlobalDesign = std::filesystem::path(KY_SOURCE_DIR) / "data" / "design" / "global";

bool ShippedLootParse(const char* file, tinyxml2::XMLDocument& document)
{
    std::ifstream in(kGlobalDesign / file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !text.empty() && document.Parse(text.c_str(), text.size()) == tinyxml2::XML_SUCCESS;
}

class ShippedLootTiersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        tinyxml2::XMLDocument modifiers;
        ASSERT_TRUE(ShippedLootParse("modifiers.xml", modifiers));
        KyStatModifierDataManager* stats = m_design.GetStatModifierDataManager();
        ASSERT_TRUE(KyStatModifierDataSerializer::ParseModifierData(modifiers.FirstChildElement("modifiers"), stats));
        stats->BuildStatLists();
        stats->SetLoading(false);

        tinyxml2::XMLDocument loot;
        ASSERT_TRUE(ShippedLootParse("loot.xml", loot));
        const tinyxml2::XMLElement* root = loot.FirstChildElement("loot");
        KyLootDataManager* store = m_design.GetLootDataManager();
        ASSERT_TRUE(KyLootDataSerializer::ParseLootSettings(root, store));
        ASSERT_TRUE(KyLootDataSerializer::ParseTiers(root, store));
        ASSERT_TRUE(KyLootDataSerializer::ParseLootItemCategories(root, store));
        ASSERT_TRUE(KyLootDataSerializer::ParseModifierGenerationDataList(root, store));
        store->SetLoading(false);

        // One awardable hat to draw from (the hats themselves are not what is tested).
        KyArmoryLibrary* armory = m_design.GetArmoryLibrary();
        KyHatData hat;
        hat.id = 1;
        hat.name = "hat1";
        armory->AddHatData(hat);
        armory->SetLoading(0);
        KyGameDesignData::SetInstance(&m_design);
    }
    void TearDown() override { KyGameDesignData::SetInstance(nullptr); }

    KyProfileTestLog m_log;
    KyGameDesignData m_design;
};
}  // namespace

TEST_F(ShippedLootTiersTest, SeededHatsAndBoostsCarryModifiersAndATier)
{
    KyLootManager& loot = *m_design.GetLootManager();
    KyLootDataManager* store = m_design.GetLootDataManager();
    for (int32_t kind : {0, 3})
        ASSERT_NE(store->FindItemCategory(kind), nullptr) << "item category of kind " << kind;
    for (uint32_t seed = 1; seed <= 5; ++seed)
    {
        SCOPED_TRACE(seed);
        KyLootManager::Generator generator;
        generator.Reseed(seed);
        loot.PushOverrideGenerator(generator);
        const int32_t tiers[KyLootManager::kTierSlots] = {1, 1, 1};
        KyInventoryItem hat;
        KyInventoryItem boost;
        ASSERT_TRUE(loot.GenerateHat(nullptr, tiers, false, hat));
        ASSERT_TRUE(loot.GenerateBoost(nullptr, tiers, false, boost));
        loot.PopOverrideGenerator();
        for (const auto& [name, tier, modifiers] :
             {std::tuple{"hat", hat.AsHat()->lootTier, hat.AsHat()->modifiers},
              std::tuple{"boost", boost.AsBoost()->lootTier, boost.AsBoost()->modifiers}})
        {
            SCOPED_TRACE(name);
            EXPECT_NE(tier, 0xFFFFFFFFu) << "no rarity";
            EXPECT_NE(store->FindTier(tier), nullptr) << "a tier of the shipped data";
            EXPECT_NE(modifiers[0].stat, 0xFFFFFFFFu) << "no modifier";
        }
    }
}
