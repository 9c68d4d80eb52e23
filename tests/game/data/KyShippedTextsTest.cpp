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
#include <set>
#include <string>
#include <vector>

#include "engine/core/KyDictionary.h"
#include "engine/core/KyLocalizationManager.h"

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
