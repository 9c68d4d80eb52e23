// The shipped dictionaries against every text key the game can show: the
// keys the design data and the animation texts name, and the keys the game's
// own code passes to the screen (objective titles, boss names, prompts,
// notifications). English has a text for each; every other language has each
// English key too (its own text or the English one), so no screen shows a key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/KyDictionary.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyStringUtils.h"
#include "engine/input/KyInputUtils.h"
#include "engine/render/KyScreenFont.h"
#include "tests/engine/core/KyShippedDictionaries.h"
#include "tests/engine/render/KyScreenFontTestSupport.h"
#include "tools/KyGameTexts.h"

namespace
{
namespace fs = std::filesystem;

const fs::path kSource = KY_SOURCE_DIR;

std::string ReadAll(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsKeyCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Every key found under the folder in files whose names end with one of the
// endings, with the first file naming it. A key is "ksi" and the letters,
// digits and underscores after it; in code (quoted) only a whole string
// literal counts, elsewhere a key standing alone.
void CollectKeys(const fs::path& folder, const std::vector<std::string>& endings, bool quoted,
                 std::map<std::string, std::string>& keys)
{
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        bool wanted = false;
        for (const std::string& ending : endings)
            wanted = wanted || EndsWith(name, ending);
        if (!entry.is_regular_file() || !wanted)
            continue;
        const std::string text = ReadAll(entry.path());
        for (size_t at = text.find("ksi"); at != std::string::npos; at = text.find("ksi", at + 3))
        {
            const char before = at > 0 ? text[at - 1] : ' ';
            size_t end = at + 3;
            while (end < text.size() && IsKeyCharacter(text[end]))
                ++end;
            const char after = end < text.size() ? text[end] : ' ';
            const bool whole = quoted ? (before == '"' && after == '"') : !IsKeyCharacter(before);
            if (whole && (quoted || end > at + 3))
                keys.emplace(text.substr(at, end - at), fs::relative(entry.path(), kSource).string());
        }
    }
}

// The keys the shipped game can show, each with the file that names it.
std::map<std::string, std::string> ShownKeys()
{
    std::map<std::string, std::string> keys;
    CollectKeys(kSource / "data", {".xml", ".anim.txt"}, false, keys);
    CollectKeys(kSource / "game", {".cpp", ".h"}, true, keys);
    CollectKeys(kSource / "app", {".cpp", ".h"}, true, keys);
    return keys;
}

// Stems the code builds keys from (a prefix, then the achievement's name and
// "Name" or "Description"); the built keys are checked through the
// achievements' own texts.
const std::set<std::string> kStems = {"ksi", "ksiAch", "ksiAchGuide"};

struct ShippedDictionary
{
    std::string m_file;
    std::unique_ptr<KyDictionary> m_dictionary = std::make_unique<KyDictionary>();
};

std::vector<ShippedDictionary> LoadDictionaries()
{
    std::vector<ShippedDictionary> dictionaries;
    for (const auto& entry : fs::directory_iterator(kSource / "data" / "loc"))
    {
        if (entry.path().extension() != ".dct")
            continue;
        const std::string bytes = ReadAll(entry.path());
        ShippedDictionary shipped;
        shipped.m_file = entry.path().filename().string();
        shipped.m_dictionary->LoadFromMemory(shipped.m_file.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                             uint32_t(bytes.size()));
        dictionaries.push_back(std::move(shipped));
    }
    return dictionaries;
}

const KyDictionary* Find(const std::vector<ShippedDictionary>& dictionaries, const std::string& file)
{
    for (const ShippedDictionary& shipped : dictionaries)
        if (shipped.m_file == file)
            return shipped.m_dictionary.get();
    return nullptr;
}

bool Has(const KyDictionary& dictionary, const std::string& key)
{
    return dictionary.FindByName(key.c_str(), nullptr, nullptr) != nullptr;
}

// The blocks of English texts that every other language has as pairs of key
// and text (KyGameTexts::KeyedLanguages()).
struct KeyedBlock
{
    const char* m_name;
    const std::vector<std::pair<std::string, std::string>>& (*m_english)();
};

const KeyedBlock kKeyedBlocks[] = {
    {"achievements", &KyGameTexts::AchievementTexts}, {"session status", &KyGameTexts::SessionStatusTexts},
    {"errors", &KyGameTexts::ErrorTexts},             {"shown defaults", &KyGameTexts::ShownTexts},
    {"pause menu", &KyGameTexts::PauseMenuTexts},     {"key names", &KyGameTexts::KeyNameTexts},
    {"licence status", &KyGameTexts::LicenceStatusTexts},
};
}  // namespace

TEST(KyShippedTextsTest, EveryKeyTheGameShowsHasAnEnglishText)
{
    const std::vector<ShippedDictionary> dictionaries = LoadDictionaries();
    const KyDictionary* english = Find(dictionaries, "en.dct");
    ASSERT_NE(english, nullptr) << "data/loc/en.dct is missing";
    const std::map<std::string, std::string> keys = ShownKeys();
    // The walk finds the keys of the code and of the design data.
    ASSERT_TRUE(keys.count("ksiObjectiveKillEnemies") && keys.count("ksiBossHealthBarMegabot") &&
                keys.count("ksiRichPresenceCity"))
        << keys.size() << " keys found";
    for (const auto& [key, file] : keys)
    {
        if (kStems.count(key) != 0)
            continue;
        EXPECT_TRUE(Has(*english, key)) << key << " (named in " << file << ") has no English text";
    }
}

TEST(KyShippedTextsTest, EveryLanguageHasEveryEnglishKeyAndNoTextIsAKey)
{
    const std::vector<ShippedDictionary> dictionaries = LoadDictionaries();
    const KyDictionary* english = Find(dictionaries, "en.dct");
    ASSERT_NE(english, nullptr);
    ASSERT_EQ(dictionaries.size(), 11u) << "English and the ten other languages";
    std::set<std::string> englishKeys;
    for (const auto& [key, file] : ShownKeys())
        if (kStems.count(key) == 0 && Has(*english, key))
            englishKeys.insert(key);
    for (const ShippedDictionary& shipped : dictionaries)
    {
        for (const std::string& key : englishKeys)
        {
            const char* text = shipped.m_dictionary->FindByName(key.c_str(), nullptr, nullptr);
            EXPECT_NE(text, nullptr) << shipped.m_file << " has no text for " << key;
            if (text != nullptr)
            {
                EXPECT_NE(std::string(text).rfind("ksi", 0), 0u)
                    << shipped.m_file << " shows the key " << text << " for " << key;
            }
        }
    }
}

// The objective panel's titles are on screen in every level: each language
// has its own text for each of them (not the English fallback), which takes
// the count still to go through the same conversions as the English one.
TEST(KyShippedTextsTest, EveryLanguageHasItsOwnObjectiveTitles)
{
    const std::vector<ShippedDictionary> dictionaries = LoadDictionaries();
    const KyDictionary* english = Find(dictionaries, "en.dct");
    ASSERT_NE(english, nullptr);
    const auto conversions = [](const std::string& text) {
        std::string found;
        for (size_t at = text.find('%'); at != std::string::npos && at + 1 < text.size(); at = text.find('%', at + 2))
            found += text.substr(at, 2);
        return found;
    };
    size_t titles = 0;
    for (const auto& [key, file] : ShownKeys())
    {
        if (key.rfind("ksiObjective", 0) != 0 && key != "ksiSurvivalSingular")
            continue;
        const char* own = english->FindByName(key.c_str(), nullptr, nullptr);
        if (own == nullptr)
            continue;  // the test above reports it
        ++titles;
        const std::string englishText = own;
        for (const ShippedDictionary& shipped : dictionaries)
        {
            if (shipped.m_file == "en.dct")
                continue;
            const char* text = shipped.m_dictionary->FindByName(key.c_str(), nullptr, nullptr);
            ASSERT_NE(text, nullptr) << shipped.m_file << " has no text for " << key;
            EXPECT_NE(std::string(text), englishText) << shipped.m_file << " shows " << key << " in English";
            EXPECT_EQ(conversions(text), conversions(englishText)) << shipped.m_file << ": " << key << " \"" << text
                                                                   << "\" against \"" << englishText << "\"";
        }
    }
    EXPECT_GE(titles, 14u) << "the walk finds the objectives' titles";
}

// The achievements, the online popup, the error prompts, the game's own
// defaults and the pause menu: each language other than English has its own
// text for every key of these blocks (a key left out would show in English),
// blank exactly where the English one is, with the English text's
// conversions in the same order, and its shipped dictionary answers it. A
// translated key that no block has is a misspelling that nothing shows.
TEST(KyShippedTextsTest, EveryLanguageHasItsOwnTextsForTheTranslatedBlocks)
{
    const std::vector<ShippedDictionary> dictionaries = LoadDictionaries();
    std::map<std::string, std::string> english;
    for (const KeyedBlock& block : kKeyedBlocks)
        for (const auto& [key, text] : block.m_english())
            english.emplace(key, text);
    ASSERT_GT(english.size(), 300u) << "the six blocks' keys";
    std::set<std::string> files;
    for (const KyGameTexts::KeyedLanguage& language : KyGameTexts::KeyedLanguages())
    {
        SCOPED_TRACE(language.m_file);
        files.insert(language.m_file);
        const KyDictionary* shipped = Find(dictionaries, language.m_file);
        ASSERT_NE(shipped, nullptr) << "no shipped dictionary";
        std::map<std::string, std::string> own;
        for (const auto& [key, text] : language.m_texts)
        {
            EXPECT_TRUE(english.count(key) != 0) << key << " is no key of the translated blocks";
            EXPECT_TRUE(own.emplace(key, text).second) << key << " is given twice";
        }
        for (const KeyedBlock& block : kKeyedBlocks)
            for (const auto& [key, englishText] : block.m_english())
            {
                const auto found = own.find(key);
                if (found == own.end())
                {
                    ADD_FAILURE() << block.m_name << ": " << key << " has no text of its own";
                    continue;
                }
                const std::string& text = found->second;
                EXPECT_EQ(text.empty(), englishText.empty()) << key << " \"" << text << "\"";
                EXPECT_EQ(KyTextConversions(text), KyTextConversions(englishText))
                    << key << " \"" << text << "\" against \"" << englishText << "\"";
                const char* answer = shipped->FindByName(key.c_str(), nullptr, nullptr);
                ASSERT_NE(answer, nullptr) << key;
                EXPECT_EQ(std::string(answer), text) << key;
            }
    }
    std::set<std::string> others;
    for (const KyGameTexts::Language& language : KyGameTexts::Languages())
        if (std::string(language.m_file) != "en.dct")
            others.insert(language.m_file);
    EXPECT_EQ(files, others) << "one keyed list for each language other than English";
}

// How a level and a mission ended is what the results screens, the metrics
// and the synopsis title themselves with, and beside it they draw their
// labels, stat rows, buttons and the awards' titles and lines: each language
// other than English has its own text for each of those keys, with the
// English text's conversions, and its shipped dictionary answers it.
TEST(KyShippedTextsTest, EveryLanguageDrawsTheResultsScreensInItsOwnWords)
{
    const std::vector<ShippedDictionary> dictionaries = LoadDictionaries();
    const KyDictionary* english = Find(dictionaries, "en.dct");
    ASSERT_NE(english, nullptr);
    const char* const kTitles[] = {
        "ksiBonusWaveHeader", "ksiContinue", "ksiCurrencyGained", "ksiCurrencyLost", "ksiDamageAbsorbed",
        "ksiDamageDealtText", "ksiDamageDefended", "ksiDamageDeflected", "ksiDamageReceivedText", "ksiDeathsText",
        "ksiDmg", "ksiDmgReceived", "ksiDmgToBoss", "ksiKillsText", "ksiLifeStolen", "ksiLootGained", "ksiLootLost",
        "ksiObjCompleted", "ksiObjFailed", "ksiPostGameBestScore", "ksiPostGameContinue", "ksiPostGameDamageDealt",
        "ksiPostGameDamageReceived", "ksiPostGameDetailedStats", "ksiPostGameGlobalRank", "ksiPostGameHideoutLabel",
        "ksiPostGameKills", "ksiPostGameLevelComplete", "ksiPostGameLevelFailed", "ksiPostGameLocked",
        "ksiPostGameLootBoxes", "ksiPostGameMoreStats", "ksiPostGameMothershipCoins", "ksiPostGameReward",
        "ksiPostGameRewards", "ksiPostGameScore", "ksiPostGameShowXp", "ksiPostGameStats", "ksiPostGameUnlocked",
        "ksiPostGameWaves", "ksiPostGameXpReward", "ksiRegen", "ksiSynopsisBulletsDodgedPerLevel",
        "ksiSynopsisCurrencyPerLevel", "ksiSynopsisDigTimePerLevel", "ksiSynopsisDpsPerLevel", "ksiSynopsisNumLevels",
        "ksiSynopsisRelicUsesPerLevel", "ksiSynopsisRollsPerLevel", "ksiTotalDamageNullified", "ksiTotalKills",
        "ksiTotalKillsHq", "ksiTotalResultsMission", "ksiTotalResultsMissionFailed", "ksiTotalResultsSession"};
    std::vector<std::string> keys(std::begin(kTitles), std::end(kTitles));
    std::map<std::string, std::string> awards;
    CollectKeys(kSource / "data" / "design" / "global", {"quirks.xml"}, false, awards);
    ASSERT_FALSE(awards.empty()) << "the awards name no texts";
    for (const auto& [key, file] : awards)
        keys.push_back(key);
    std::set<std::string> files;
    for (const KyGameTexts::KeyedLanguage& language : KyGameTexts::ResultsOutcomeLanguages())
    {
        SCOPED_TRACE(language.m_file);
        files.insert(language.m_file);
        const KyDictionary* shipped = Find(dictionaries, language.m_file);
        ASSERT_NE(shipped, nullptr) << "no shipped dictionary";
        for (const std::string& key : keys)
        {
            const char* englishText = english->FindByName(key.c_str(), nullptr, nullptr);
            const char* text = shipped->FindByName(key.c_str(), nullptr, nullptr);
            ASSERT_NE(englishText, nullptr) << key;
            ASSERT_NE(text, nullptr) << key;
            EXPECT_FALSE(std::string(text).empty()) << key;
            EXPECT_NE(std::string(text), std::string(englishText)) << key << " shows in English";
            EXPECT_EQ(KyTextConversions(text), KyTextConversions(englishText)) << key << " \"" << text << "\"";
        }
    }
    EXPECT_EQ(files.size(), dictionaries.size() - 1) << "every language other than English";
}

// The game font draws every character of those translations: the accented
// Latin, the Cyrillic, the kana, the hangul and the Chinese characters.
TEST(KyShippedTextsTest, TheGameFontDrawsEveryCharacterOfTheTranslatedBlocks)
{
    const std::string bytes = ReadAll(kSource / "data" / "fonts" / "gamefont.fnt");
    KyScreenFont::SetPageLoader(&KyTestPageLoader);
    KyTextureReferenceTable::DestroyInstance();
    KyTextureReferenceTable::GetInstance()->SetCapacity(64);
    std::unique_ptr<KyScreenFont> font(new KyScreenFont());
    ASSERT_TRUE(
        font->CreateFromMemory("gamefont", reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size())));
    size_t characters = 0;
    for (const auto* languages : {&KyGameTexts::KeyedLanguages(), &KyGameTexts::ResultsOutcomeLanguages(),
                                  &KyGameTexts::ResultsLabelLanguages(), &KyGameTexts::MenuLabelLanguages(),
                                  &KyGameTexts::SetupLabelLanguages()})
        for (const KyGameTexts::KeyedLanguage& language : *languages)
            for (const auto& [key, text] : language.m_texts)
            {
                std::vector<char16_t> units(text.size() + 1);
                const int32_t count = KyStringUtils::Utf8ToUtf16(text.c_str(), int32_t(text.size()), units.data(),
                                                                 int32_t(units.size()));
                for (int32_t i = 0; i < count; ++i, ++characters)
                    EXPECT_NE(font->FindChar(units[size_t(i)]), nullptr) << language.m_file << " " << key << " \""
                                                                         << text << "\" U+" << std::hex
                                                                         << int(units[size_t(i)]);
            }
    EXPECT_GT(characters, 10000u) << "the translations' characters were walked";
    font.reset();
    KyScreenFont::SetPageLoader(nullptr);
    KyTextureReferenceTable::DestroyInstance();
}

// The key caps of the glyphs print the names the input layer looks up when
// the start-up names the keys: every shipped dictionary has a text for each
// of them, so no cap shows a key ("ksiEnterKey" on the first screen).
TEST(KyShippedTextsTest, EveryKeyNameTheInputLayerLooksUpIsInEveryShippedDictionary)
{
    const std::vector<ShippedDictionary> dictionaries = LoadDictionaries();
    ASSERT_EQ(dictionaries.size(), 11u);
    ASSERT_EQ(KyInputUtils::GetKeyNameTextKeyCount(), 27) << "26 named keys and the number pad's prefix";
    EXPECT_EQ(KyInputUtils::GetKeyNameTextKey(27), nullptr);
    // What the English caps of the menus' own keys read.
    const std::map<std::string, std::string> english = {
        {"ksiEnterKey", "Enter"}, {"ksiEscapeKey", "Esc"}, {"ksiSpaceKey", "Space"}, {"ksiNumberPadPrefix", "Num"}};
    for (int32_t i = 0; i < KyInputUtils::GetKeyNameTextKeyCount(); ++i)
    {
        const std::string key = KyInputUtils::GetKeyNameTextKey(i);
        for (const ShippedDictionary& shipped : dictionaries)
        {
            const char* text = shipped.m_dictionary->FindByName(key.c_str(), nullptr, nullptr);
            ASSERT_NE(text, nullptr) << shipped.m_file << " has no name for " << key;
            EXPECT_NE(std::string(text), "") << shipped.m_file << ": " << key;
            EXPECT_NE(std::string(text).rfind("ksi", 0), 0u) << shipped.m_file << ": " << key << " reads " << text;
            const auto expected = english.find(key);
            if (shipped.m_file == "en.dct" && expected != english.end())
            {
                EXPECT_EQ(std::string(text), expected->second) << key;
            }
        }
    }
}

// Exiting from the main menu loses nothing; exiting from a game under way
// loses that level's progress: each question says its own, in every
// language.
TEST(KyShippedTextsTest, TheMainMenuAndAGameUnderWayEachAskTheirOwnExitQuestion)
{
    const std::vector<ShippedDictionary> dictionaries = LoadDictionaries();
    ASSERT_EQ(dictionaries.size(), 11u);
    for (const ShippedDictionary& shipped : dictionaries)
    {
        const char* mainMenu = shipped.m_dictionary->FindByName("ksiConfirmExit2", nullptr, nullptr);
        const char* inLevel = shipped.m_dictionary->FindByName("ksiConfirmExitInLevel2", nullptr, nullptr);
        ASSERT_TRUE(mainMenu != nullptr && inLevel != nullptr) << shipped.m_file;
        EXPECT_NE(std::string(mainMenu), std::string(inLevel)) << shipped.m_file;
        EXPECT_STREQ(shipped.m_dictionary->FindByName("ksiConfirmExit1", nullptr, nullptr),
                     shipped.m_dictionary->FindByName("ksiConfirmExitInLevel1", nullptr, nullptr))
            << shipped.m_file << ": both ask to exit the game";
    }
    const KyDictionary* english = Find(dictionaries, "en.dct");
    ASSERT_NE(english, nullptr);
    EXPECT_STREQ(english->FindByName("ksiConfirmExit2", nullptr, nullptr), "Nothing is lost: your progress is saved.");
    EXPECT_STREQ(english->FindByName("ksiConfirmExitInLevel2", nullptr, nullptr), "Progress in this level is lost.");
}

// The mothership coin settings name their purchase items by dictionary keys
// of their own ("ui_coinshop_..."), which the licence terminal's cards show:
// each has its English text.
TEST(KyShippedTextsTest, EveryMothershipPurchaseItemsNameHasAnEnglishText)
{
    const std::vector<ShippedDictionary> dictionaries = LoadDictionaries();
    const KyDictionary* english = Find(dictionaries, "en.dct");
    ASSERT_NE(english, nullptr) << "data/loc/en.dct is missing";
    const std::string text = ReadAll(kSource / "data" / "design" / "global" / "mothershipcoins.xml");
    const std::string open = "<displayname>", close = "</displayname>";
    std::set<std::string> names;
    for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + open.size()))
    {
        const size_t start = at + open.size();
        const size_t end = text.find(close, start);
        ASSERT_NE(end, std::string::npos);
        names.insert(text.substr(start, end - start));
    }
    ASSERT_GE(names.size(), 4u) << "the licences' names";
    for (const std::string& name : names)
        EXPECT_TRUE(Has(*english, name)) << name << " has no English text";
}

namespace
{
// Every text a language gives of its own (not the English fallback), by key.
std::map<std::string, std::string> OwnTexts(const std::string& file)
{
    std::map<std::string, std::string> own;
    for (const KyGameTexts::Language& language : KyGameTexts::Languages())
        if (language.m_file == file)
            for (size_t i = 0; i < KyGameTexts::Keys().size() && i < language.m_texts.size(); ++i)
                own.emplace(KyGameTexts::Keys()[i], language.m_texts[i]);
    for (const KyGameTexts::HudLanguage& hud : KyGameTexts::HudLanguages())
        if (hud.m_file == file)
            for (size_t i = 0; i < KyGameTexts::HudTexts().size() && i < hud.m_texts.size(); ++i)
                own.emplace(KyGameTexts::HudTexts()[i].first, hud.m_texts[i]);
    for (const auto* languages : {&KyGameTexts::KeyedLanguages(), &KyGameTexts::ResultsOutcomeLanguages(),
                                  &KyGameTexts::ResultsLabelLanguages(), &KyGameTexts::MenuLabelLanguages(),
                                  &KyGameTexts::SetupLabelLanguages()})
        for (const KyGameTexts::KeyedLanguage& language : *languages)
            if (language.m_file == file)
                for (const auto& [key, text] : language.m_texts)
                    own.emplace(key, text);
    return own;
}

// Each language other than English has a text of its own for every key
// shown, with the English text's conversions, and its shipped dictionary
// answers it.
void ExpectOwnTextsInEveryLanguage(const std::vector<ShippedDictionary>& dictionaries, const KyDictionary& english,
                                   const std::vector<std::string>& shown)
{
    for (const ShippedDictionary& shipped : dictionaries)
    {
        if (shipped.m_file == "en.dct")
            continue;
        SCOPED_TRACE(shipped.m_file);
        const std::map<std::string, std::string> own = OwnTexts(shipped.m_file);
        for (const std::string& key : shown)
        {
            const std::string englishText = english.FindByName(key.c_str(), nullptr, nullptr);
            const auto found = own.find(key);
            if (found == own.end())
            {
                ADD_FAILURE() << key << " (\"" << englishText << "\") has no text of its own";
                continue;
            }
            EXPECT_FALSE(found->second.empty()) << key;
            EXPECT_EQ(KyTextConversions(found->second), KyTextConversions(englishText))
                << key << " \"" << found->second << "\" against \"" << englishText << "\"";
            const char* answer = shipped.m_dictionary->FindByName(key.c_str(), nullptr, nullptr);
            ASSERT_NE(answer, nullptr) << key;
            EXPECT_EQ(std::string(answer), found->second) << key;
        }
    }
}
}  // namespace

// The licence terminal, the options pages' footer and reset question, the
// controls and display pages of the options and the staging lobby (its
// panels' cards and the online bar) read in each language's own words:
// every key their code names, the tooltip of each and the names of the
// licences the terminal's cards show has a text of the language's own,
// with the English text's conversions, and the shipped dictionary answers
// it. A key added to these screens without its
// translations fails here.
TEST(KyShippedTextsTest, TheTerminalTheControlsAndDisplayPagesAndStagingReadInEveryLanguage)
{
    const std::vector<ShippedDictionary> dictionaries = LoadDictionaries();
    const KyDictionary* english = Find(dictionaries, "en.dct");
    ASSERT_NE(english, nullptr);
    std::map<std::string, std::string> keys;
    for (const char* folder : {"game/menus/options", "game/menus", "game/menus/lockbox"})
        for (const auto& entry : fs::directory_iterator(kSource / folder))
        {
            const std::string name = entry.path().filename().string();
            const bool wanted = name == "KyOptionsMenuBase.cpp" || name == "KyOptionsControlsPages.cpp" ||
                                name == "KyOptionsDisplayPages.cpp" ||
                                name.rfind("KyPlayerStagingMenu", 0) == 0 || name == "KyPlayerInfoMenuItem_staging.cpp" ||
                                name == "KyOnlineStatusBarMenuItem.cpp" || name.rfind("KyMothershipLicenseV3", 0) == 0;
            if (!wanted)
                continue;
            std::map<std::string, std::string> found;
            CollectKeys(entry.path().parent_path(), {name}, true, found);
            keys.insert(found.begin(), found.end());
        }
    const std::string coins = ReadAll(kSource / "data" / "design" / "global" / "mothershipcoins.xml");
    for (size_t at = coins.find("<displayname>"); at != std::string::npos; at = coins.find("<displayname>", at + 1))
    {
        const size_t start = at + std::string("<displayname>").size();
        keys.emplace(coins.substr(start, coins.find('<', start) - start), "mothershipcoins.xml");
    }
    ASSERT_TRUE(keys.count("ksiMothershipLicenseV3MissionSetup") && keys.count("ksiPlayerStagingReadyUp") &&
                keys.count("ksiBack") && keys.count("ksiResetToDefaultsPrompt1") &&
                keys.count("ksiVibration") && keys.count("ksiWindowMode") && keys.count("ui_coinshop_weapons"))
        << keys.size() << " keys found";
    std::vector<std::string> shown;
    for (const auto& [key, file] : keys)
    {
        const char* text = english->FindByName(key.c_str(), nullptr, nullptr);
        if (kStems.count(key) != 0 || text == nullptr || *text == '\0')
            continue;  // no text to draw (the first test reports a key without one)
        shown.push_back(key);
        if (english->FindByName((key + "ToolTip").c_str(), nullptr, nullptr) != nullptr)
            shown.push_back(key + "ToolTip");
    }
    ExpectOwnTextsInEveryLanguage(dictionaries, *english, shown);
}

// The player setup card, its item lists and relic chooser, the item cards
// and the lifetime statistics read in each language's own words: every key
// the card's code names and every key the design data names its player
// items and their stat lines by (the guns, the hats, the relics and the stat
// modifiers) has a text of the language's own, with the English text's
// conversions, and the shipped dictionary answers it.
TEST(KyShippedTextsTest, ThePlayerSetupCardItsListsAndItemCardsReadInEveryLanguage)
{
    const std::vector<ShippedDictionary> dictionaries = LoadDictionaries();
    const KyDictionary* english = Find(dictionaries, "en.dct");
    ASSERT_NE(english, nullptr);
    std::map<std::string, std::string> keys;
    for (const auto& entry : fs::recursive_directory_iterator(kSource / "game"))
    {
        const std::string name = entry.path().filename().string();
        const std::string folder = entry.path().parent_path().filename().string();
        const bool wanted = name.rfind("KyPlayerSetup", 0) == 0 || (folder == "setup" && name.rfind("Ky", 0) == 0) ||
                            name.rfind("KyItemCardMenuItem", 0) == 0 || name == "KyProfileStatTable.cpp";
        if (entry.is_regular_file() && wanted)
            CollectKeys(entry.path().parent_path(), {name}, true, keys);
    }
    std::map<std::string, std::string> items;
    CollectKeys(kSource / "data" / "design" / "weapon", {".xml"}, false, items);
    for (const char* file : {"hats.xml", "relics.xml", "modifiers.xml"})
        CollectKeys(kSource / "data" / "design" / "global", {file}, false, items);
    ASSERT_TRUE(keys.count("ksiWeapon") && keys.count("ksiBuy") && keys.count("ksiPlayerSetupBaseModel") &&
                keys.count("ksiPlayerSetupSlotStandby") && keys.count("ksiProfileStatLifetimeKills"))
        << keys.size() << " keys found in the card's code";
    ASSERT_TRUE(items.count("ksiGunPistol") && items.count("ksiStatFireRate") && items.count("ksiRelicAssault") &&
                items.count("ksiHatCap"))
        << items.size() << " keys found in the items' data";
    keys.insert(items.begin(), items.end());
    std::vector<std::string> shown;
    for (const auto& [key, file] : keys)
    {
        const char* text = english->FindByName(key.c_str(), nullptr, nullptr);
        if (kStems.count(key) == 0 && text != nullptr && *text != '\0')
            shown.push_back(key);  // a key without an English text fails the first test
    }
    ExpectOwnTextsInEveryLanguage(dictionaries, *english, shown);
}
