// The shipped loot data gives hats and boosts what guns get: an item
// category with modifier sets and stats with ranges for their kind, so a
// generated hat or boost carries modifiers and the rarity tier they came from;
// and every shipped stat's card line reads with its value.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include <tinyxml2.h>

#include "engine/core/KyDictionary.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/resource/KyLocalizationResourceReader.h"
#include "engine/resource/KyResourceManager.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyLootDataSerializer.h"
#include "game/data/KyStatModifierDataSerializer.h"
#include "game/data/KyArmoryLibrary.h"
#include "game/profile/KyInventoryItem.h"
#include "game/profile/KyInventoryUtils.h"
#include "game/data/KyLootDataManager.h"
#include "game/profile/KyLootManager.h"
#include "game/data/KyStatModifierDataManager.h"
#include "tests/game/profile/KyProfileTestSupport.h"

namespace
{
const std::filesystem::path kGlobalDesign = std::filesystem::path(KY_SOURCE_DIR) / "data" / "design" / "global";

// A file that is missing or empty gives an empty text and so false, the same answer as malformed
// XML. The document keeps its own copy of the characters, so it outlives the local text.
bool ShippedLootParse(const char* file, tinyxml2::XMLDocument& document)
{
    std::ifstream in(kGlobalDesign / file, std::ios::binary);
    // The extra parentheses around the first iterator keep this line from being read as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !text.empty() && document.Parse(text.c_str(), text.size()) == tinyxml2::XML_SUCCESS;
}

class ShippedLootTiersTest : public testing::Test
{
protected:
    // Each ASSERT leaves SetUp at its first failure; the test body is then skipped, but TearDown
    // still runs.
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
        // The four parsers read the same root into one store, which leaves the loading state only
        // after the last of them has succeeded.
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
    // The instance is a bare pointer to the member m_design, which is destroyed soon after this,
    // so it is cleared first.
    void TearDown() override { KyGameDesignData::SetInstance(nullptr); }

    KyProfileTestLog m_log;
    KyGameDesignData m_design;
};
}  // namespace

// Draws one hat and one boost per seed. The exact rolls are not checked, only that each item has a
// tier the data knows and at least one modifier.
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
        // Both draws come from this override, the hat first, so swapping the two calls can change
        // what a seed yields. The pop ends it before the next seed pushes its own.
        loot.PushOverrideGenerator(generator);
        const int32_t tiers[KyLootManager::kTierSlots] = {1, 1, 1};
        KyInventoryItem hat;
        KyInventoryItem boost;
        ASSERT_TRUE(loot.GenerateHat(nullptr, tiers, false, hat));
        ASSERT_TRUE(loot.GenerateBoost(nullptr, tiers, false, boost));
        loot.PopOverrideGenerator();
        // The braced list compiles only if both tuples have the same type, so the tier and
        // modifier members of hats and boosts must keep matching types.
        for (const auto& [name, tier, modifiers] :
             {std::tuple{"hat", hat.AsHat()->lootTier, hat.AsHat()->modifiers},
              std::tuple{"boost", boost.AsBoost()->lootTier, boost.AsBoost()->modifiers}})
        {
            SCOPED_TRACE(name);
            EXPECT_NE(tier, 0xFFFFFFFFu) << "no rarity";
            // A number other than the 0xFFFFFFFF mark passes the line above, so it must also be
            // found among the parsed tiers.
            EXPECT_NE(store->FindTier(tier), nullptr) << "a tier of the shipped data";
            EXPECT_NE(modifiers[0].stat, 0xFFFFFFFFu) << "no modifier";
        }
    }
}

// Every shipped stat's card line reads: its name, then its value with the
// sign (and the percent sign where the stat counts in percent), the number
// last as the setup panel's summary splits it, for gains, losses and the
// small values the loot ranges give. The data names each line by a key of
// the shipped English texts.
TEST_F(ShippedLootTiersTest, EveryShippedModifierReadsItsNameAndValue)
{
    const KyStatModifierDataManager* stats = m_design.GetStatModifierDataManager();
    ASSERT_FALSE(stats->GetMetadata().empty());
    KyResourceManager::GetInstance()->ClearResources();
    KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
    // Saved before Install puts another reader in place; Restore hands this one back.
    const KyDictionary::ResourceReader previous = KyDictionary::GetResourceReader();
    KyLocalizationResourceReader::Install();
    KyLocalizationUtils::SetLanguageId(0);
    KyLocalizationManager::GetInstance()->LoadLanguageTable();
    // The reader, the localization manager and the resources are shared by the whole process. A
    // destructor undoes the changes on every way out, also when an ASSERT in the loop returns
    // early.
    struct Restore
    {
        KyDictionary::ResourceReader reader;
        ~Restore()
        {
            KyDictionary::SetResourceReader(reader);
            KyLocalizationManager::DestroyInstance();
            KyResourceManager::GetInstance()->ClearResources();
        }
    } restore{previous};
    // Integer stats take the value cut toward zero: 12.5 becomes 12 and 0.05 becomes 0, which
    // still reads with a plus sign. Float stats keep their decimals.
    const struct
    {
        float value;
        const char* floatText;
        const char* intText;
    } kCases[] = {{12.5f, "+12.5", "+12"}, {-30.0f, "-30", "-30"}, {0.05f, "+0.05", "+0"}};
    for (const KyStatModifierMetadata& metadata : stats->GetMetadata())
        for (const auto& c : kCases)
        {
            SCOPED_TRACE(std::string(metadata.statName.CStr()) + " " + std::to_string(c.value));
            KyStatModifier modifier;
            modifier.stat = metadata.statHash;
            const bool integer = metadata.paramType == kStatParamInt;
            if (integer)
                modifier.SetInt(int32_t(c.value));
            else
                modifier.SetFloat(c.value);
            std::string text = KyInventoryUtils::FormatModifierDescription(modifier).CStr();
            ASSERT_FALSE(text.empty()) << "the display \"" << metadata.display.CStr() << "\" reads as nothing";
            if (text.back() == '%')
                text.pop_back();
            // With the percent sign gone, both kinds of stat compare alike. The leading space is
            // part of the match, so a name that runs straight into its number fails.
            const std::string number = std::string(" ") + (integer ? c.intText : c.floatText);
            // Keeps the subtraction below from wrapping: " -30" has 4 characters, so the text
            // needs at least 6.
            ASSERT_GT(text.size(), number.size() + 1) << text;
            EXPECT_EQ(text.substr(text.size() - number.size()), number) << text;
            // The cast matters because isalpha is undefined for a negative char, such as a byte
            // above 127 where char is signed.
            EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(text[0]))) << "no stat name before the value: " << text;
        }
}

