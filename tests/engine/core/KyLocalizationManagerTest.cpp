/*
 * Tests how dictionary files are read and how their texts are found by key, hash or string id. The
 * fixture writes built bytes below "loc/" in a temporary folder, scans it into the resource
 * manager and loads the table of the current language. Language, dictionary and resources are
 * process-wide, so the fixture restores or clears them after each test. The remaining tests check
 * the table of string ids and compare the shipped dictionaries with the game's own texts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/KyDictionary.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationStringIds.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/resource/KyLocalizationResourceReader.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyResourceTestSupport.h"
#include "tests/engine/core/KyShippedDictionaries.h"
#include "tools/KyDictionaryWriter.h"
#include "tools/KyGameTexts.h"

namespace
{
// Dictionaries read from a temporary data folder through the resource manager.
class KyLocalizationManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedLanguage = KyLocalizationUtils::GetLanguageId();
        KyLocalizationResourceReader::Install();
    }
    void TearDown() override
    {
        // Drops the loaded table and the scanned resources along with the language, so the next
        // test cannot find texts or files of this one.
        KyLocalizationUtils::SetLanguageId(m_savedLanguage);
        KyLocalizationManager::DestroyInstance();
        KyResourceManager::GetInstance()->ClearResources();
    }
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) { m_data.Write("loc/" + name, bytes); }
    void Scan()
    {
        KyResourceManager* resources = KyResourceManager::GetInstance();
        // Cleared first because a test may write the same file several times, and each load must
        // see the latest bytes.
        resources->ClearResources();
        resources->ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0);
    }
    // Loads the bytes as the file of the current language.
    void LoadAsCurrentLanguage(const std::vector<uint8_t>& bytes)
    {
        // The order matters: the file must exist before the scan finds it, and the scan must come
        // before the load. The language in force decides the file name.
        WriteFile(KyLocalizationManager::GetLanguageFileName(KyLocalizationUtils::GetLanguageId()), bytes);
        Scan();
        KyLocalizationManager::GetInstance()->LoadLanguageTable();
    }
    static std::string Text(const char* key, uint32_t* length = nullptr)
    {
        const char* text = KyLocalizationManager::GetInstance()->GetString(key, length);
        // A marker replaces null, so that a missing text differs from an empty one and std::string
        // is never built from a null pointer.
        return text != nullptr ? std::string(text) : std::string("<null>");
    }

    KyTempFolder m_data;
    uint32_t m_savedLanguage = 0;
};

TEST_F(KyLocalizationManagerTest, EntriesWithUniversalLengthsAreFoundByKeyAndHash)
{
    KyDictionaryWriter writer(true, true);
    writer.Add("ksiYes", "Oui");
    writer.Add("ksiResume", "Reprendre \xC3\xA0");  // 11 characters in 12 bytes
    const std::vector<uint8_t> bytes = writer.Build();
    // The count word is stored low byte first, so 0x80000002 reads 02 00 00 80: the entry count in
    // byte 0 and the top bit in byte 3.
    ASSERT_EQ(bytes[3], 0x80);  // count word 0x80000002, then flags 1
    ASSERT_EQ(bytes[0], 2);
    ASSERT_EQ(bytes[4], 1);
    LoadAsCurrentLanguage(bytes);

    // Starts at a value no text here has, so a lookup that leaves the length untouched is noticed.
    uint32_t length = 99;
    EXPECT_EQ(Text("ksiYes", &length), "Oui");
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(Text("ksiResume", &length), "Reprendre \xC3\xA0");
    EXPECT_EQ(length, 11u);
    // The text is handed out exactly as stored, its zero byte included.
    uint32_t size = 0;
    // The dictionary's size counts bytes with the closing zero, 4 for "Oui", while the length
    // above counts characters without it.
    const char* stored = KyLocalizationManager::GetInstance()->GetDictionary()->FindByName("ksiYes", &size, nullptr);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::memcmp(stored, "Oui\0", 4), 0);
    // By hash, and keys compare like every other name hash (case-insensitive).
    EXPECT_STREQ(KyLocalizationManager::GetInstance()->GetString(KyHash::Compute("ksiYes")), "Oui");
    EXPECT_EQ(Text("KSIYES"), "Oui");
    length = 99;
    EXPECT_EQ(Text("ksiNo", &length), "<null>");
    // A key that is not found resets the length instead of leaving the caller's old value.
    EXPECT_EQ(length, 0u);
}

TEST_F(KyLocalizationManagerTest, WithoutFlagsEntriesHaveNoUniversalLength)
{
    KyDictionaryWriter writer(false, false);
    writer.Add("ksiYes", "Ja");
    writer.Add("ksiNo", "Nein");
    LoadAsCurrentLanguage(writer.Build());
    uint32_t length = 99;
    EXPECT_EQ(Text("ksiNo", &length), "Nein");
    // The text is found, but its length is reported as 0 because the file carries none. A caller
    // must not take this 0 for an empty text.
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(KyLocalizationManager::GetInstance()->GetDictionary()->GetFlags(), 0u);
}

TEST_F(KyLocalizationManagerTest, EmptyTextsAndEqualHashes)
{
    KyDictionaryWriter writer;
    KyDictionaryWriter::Entry empty;
    empty.m_key = "ksiOK";
    empty.m_universalLength = 5;
    // An entry with a length of 5 but no text bytes. The lookup treats it like a missing one,
    // returning null and length 0, not 5.
    writer.AddRaw(empty);
    writer.Add("ksiCancel", "first");
    writer.Add("KSICANCEL", "second");  // same hash: the later entry wins
    LoadAsCurrentLanguage(writer.Build());
    uint32_t length = 99;
    EXPECT_EQ(Text("ksiOK", &length), "<null>");
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(Text("ksiCancel"), "second");
    // Three entries were written, but the dictionary counts two.
    EXPECT_EQ(KyLocalizationManager::GetInstance()->GetDictionary()->GetEntryCount(), 2u);
}

// A damaged file whose texts lack their zero byte: callers use the texts as C
// strings, so every stored text must end with one within its size.
TEST_F(KyLocalizationManagerTest, TextsWithoutTheirZeroByteAreStoredTerminated)
{
    KyResourceLogCapture log;
    KyDictionaryWriter writer;
    const struct
    {
        const char* key;
        // A std::string with an explicit size can hold zero bytes in the middle and at the end,
        // which a plain literal would lose.
        std::string bytes;  // exactly as the file holds them
        const char* expected;
    } kCases[] = {
        {"ksiYes", std::string("Oui"), "Oui"},
        {"ksiNo", std::string("N"), "N"},
        {"ksiOK", std::string("A\0B", 3), "A"},  // a zero inside bounds the text already
        {"ksiCancel", std::string("Annuler\0", 8), "Annuler"},
    };
    for (const auto& c : kCases)
        writer.AddRaw({c.key, c.bytes, 3});
    LoadAsCurrentLanguage(writer.Build());
    const KyDictionary* dictionary = KyLocalizationManager::GetInstance()->GetDictionary();
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.key);
        uint32_t size = 0;
        uint32_t length = 0;
        const char* stored = dictionary->FindByName(c.key, &size, &length);
        ASSERT_NE(stored, nullptr);
        ASSERT_GT(size, 0u);
        // Checks the last byte itself, since a string comparison would stop at an earlier zero, as
        // in the "A" case.
        ASSERT_EQ(stored[size - 1], '\0');
        EXPECT_STREQ(stored, c.expected);
        // The length is taken from the file as given: even the one-letter "N" reports the 3
        // written with it.
        EXPECT_EQ(length, 3u);
    }
    EXPECT_TRUE(log.Has(kLogError, "text of key 'ksiYes' has no terminating zero; terminated"));
    // Although its text has a zero inside, its last byte is not one, so it is reported too. The
    // text of "ksiCancel" ends properly and is not.
    EXPECT_TRUE(log.Has(kLogError, "text of key 'ksiOK' has no terminating zero; terminated"));
    EXPECT_FALSE(log.Has(kLogError, "text of key 'ksiCancel' has no terminating zero; terminated"));
    EXPECT_EQ(Text("ksiYes"), "Oui");
}

// A file cut anywhere in its third entry keeps the first two and reports entry 2.
TEST_F(KyLocalizationManagerTest, ACutFileKeepsTheEntriesBeforeTheCut)
{
    KyDictionaryWriter writer;
    writer.Add("ksiYes", "Yes");
    writer.Add("ksiNo", "No");
    writer.Add("ksiSelect", "Select");
    const std::vector<uint8_t> whole = writer.Build();
    // An entry has three 4-byte fields, key size, text size and universal length, followed by the
    // key and the text. The cuts at 2, 6 and 10 bytes therefore land in one field each, and the
    // key starts at 12.
    const size_t third = writer.EntryOffset(2);
    struct Cut
    {
        size_t keep;
        const char* message;
    };
    const Cut cuts[] = {
        {third + 2, "failed to read num chars for entry 2"},
        {third + 6, "failed to read num bytes for entry 2"},
        {third + 10, "failed to read universalLen for entry 2"},
        {third + 12 + 4, "failed to read 9 bytes for entry 2"},  // inside the key
        {whole.size() - 1, "failed to read 7 bytes for entry 2"},  // inside the text
    };
    for (const Cut& cut : cuts)
    {
        SCOPED_TRACE(cut.keep);
        // A new capture for each cut, so a message from an earlier one cannot satisfy the check.
        KyResourceLogCapture log;
        LoadAsCurrentLanguage(std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(cut.keep)));
        EXPECT_EQ(Text("ksiYes"), "Yes");
        EXPECT_EQ(Text("ksiNo"), "No");
        // The damaged entry is dropped as a whole; even a cut in its last byte leaves no partial
        // text behind.
        EXPECT_EQ(Text("ksiSelect"), "<null>");
        EXPECT_TRUE(log.Has(kLogError, cut.message));
    }
}

TEST_F(KyLocalizationManagerTest, SizesBeyondTheFileAreRefusedBeforeAnythingIsAllocated)
{
    KyResourceLogCapture log;
    KyDictionaryWriter writer(true, false);
    writer.Add("ksiYes", "Yes");
    std::vector<uint8_t> bytes = writer.Build();
    // A second entry claiming 4 GB of text, and a count of 1000 entries.
    bytes[0] = 0xE8;
    // The low bytes E8 03 make 0x3E8, which is 1000. The upper bytes of the count word stay as the
    // writer set them.
    bytes[1] = 0x03;
    KyDictionaryWriter::Put32(bytes, 3);
    // As a signed number 0xFFFFFFF0 is -16, which is how the message prints it.
    KyDictionaryWriter::Put32(bytes, 0xFFFFFFF0u);
    bytes.insert(bytes.end(), {'k', 's', 'i', 'x', 'y'});
    LoadAsCurrentLanguage(bytes);
    // The first entry was read before the bad one and stays usable, despite the false count.
    EXPECT_EQ(Text("ksiYes"), "Yes");
    EXPECT_TRUE(log.Has(kLogError, "failed to read -16 bytes for entry 1"));

    // A key longer than the file.
    KyDictionaryWriter::Entry entry;
    std::vector<uint8_t> hugeKey;
    KyDictionaryWriter::Put32(hugeKey, 1);
    // The largest positive 32-bit size, so a check for negative sizes alone would let it through.
    KyDictionaryWriter::Put32(hugeKey, 0x7FFFFFFFu);
    KyDictionaryWriter::Put32(hugeKey, 4);
    LoadAsCurrentLanguage(hugeKey);
    EXPECT_TRUE(log.Has(kLogError, "failed to read 2147483647 bytes for entry 0"));
    EXPECT_EQ(KyLocalizationManager::GetInstance()->GetDictionary()->GetEntryCount(), 0u);
}

TEST_F(KyLocalizationManagerTest, HeaderFailuresAndMissingFiles)
{
    KyResourceLogCapture log;
    // Two bytes of the four-byte count.
    LoadAsCurrentLanguage({0x01, 0x00});
    EXPECT_TRUE(log.Has(kLogError, "failed to read numEntries for 'en.dct'"));
    // The count word is complete and has its top bit set, so a flags word must follow, but only
    // one of its four bytes is there.
    LoadAsCurrentLanguage({0x01, 0x00, 0x00, 0x80, 0x01});
    EXPECT_TRUE(log.Has(kLogError, "failed to read flag data for 'en.dct'"));
    EXPECT_EQ(KyLocalizationManager::GetInstance()->GetDictionary()->GetFlags(), 0u);

    // Id 16 maps to a file this test never writes, so the load fails at opening.
    KyLocalizationUtils::SetLanguageId(16);
    Scan();
    KyLocalizationManager::GetInstance()->LoadLanguageTable();
    EXPECT_TRUE(log.Has(kLogError, "failed to open file 'ru.dct'"));
    EXPECT_EQ(Text("ksiYes"), "<null>");
}

TEST_F(KyLocalizationManagerTest, EachLanguageIdLoadsItsFile)
{
    const struct
    {
        uint32_t id;
        const char* file;
    } kCases[] = {{0, "en.dct"},  {1, "fr.dct"},  {2, "de.dct"},  {3, "ja.dct"},  {4, "en.dct"},
                  {5, "it.dct"},  {6, "es.dct"},  {7, "pt.dct"},  {8, "pt.dct"},  {13, "ko.dct"},
                  {14, "zhs.dct"}, {15, "zht.dct"}, {16, "ru.dct"}, {17, "en.dct"}};
    // Each file holds its own name as the text, so a load shows which file was read. Ids sharing a
    // file, such as 7 and 8, just write the same bytes twice.
    for (const auto& c : kCases)
    {
        KyDictionaryWriter writer;
        writer.Add("ksiTestString", c.file);
        WriteFile(c.file, writer.Build());
    }
    Scan();
    // Starts after all files exist, so a wrong mapping shows up as another file's name.
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.id);
        KyLocalizationUtils::SetLanguageId(c.id);
        KyLocalizationManager::GetInstance()->LoadLanguageTable();
        EXPECT_EQ(Text("ksiTestString"), c.file);
        // String id 0 is "ksiTestString", so the lookup by id must reach the same text as the one
        // by key.
        EXPECT_STREQ(KyLocalizationUtils::GetText(0), c.file);
    }
}

TEST(KyLocalizationStringIdsTest, IdsNameTheirKeysAndHashes)
{
    EXPECT_STREQ(KyLocalizationStringIds::GetKeyName(0), "ksiTestString");
    EXPECT_STREQ(KyLocalizationStringIds::GetKeyName(8), "ksiResume");
    EXPECT_STREQ(KyLocalizationStringIds::GetKeyName(2058), "ksiErrorJoinAndWait1");
    // The first id past the table: the name is null, the key 0 and the text null, with no read
    // beyond the end.
    EXPECT_EQ(KyLocalizationStringIds::GetKeyName(2059), nullptr);
    EXPECT_EQ(KyLocalizationUtils::GetStringKey(8), KyHash::Compute("ksiResume"));
    EXPECT_EQ(KyLocalizationUtils::GetStringKey(2059), 0u);
    // The largest id would wrap to 0 if one were added to it before the range check.
    EXPECT_EQ(KyLocalizationUtils::GetStringKey(0xFFFFFFFFu), 0u);
    EXPECT_EQ(KyLocalizationUtils::GetText(2059), nullptr);
    // Every stored hash is the hash of its name, and every id has a distinct name.
    std::vector<uint32_t> hashes;
    for (uint32_t id = 0; id <= KyLocalizationStringIds::kLastId; ++id)
    {
        ASSERT_NE(KyLocalizationStringIds::GetKeyName(id), nullptr);
        ASSERT_EQ(KyLocalizationStringIds::GetKeyHash(id), KyHash::Compute(KyLocalizationStringIds::GetKeyName(id)));
        hashes.push_back(KyLocalizationStringIds::GetKeyHash(id));
    }
    // Sorting brings equal hashes together, so one pass over neighbours finds any duplicate. Two
    // names with the same hash would answer with the same text.
    std::sort(hashes.begin(), hashes.end());
    EXPECT_EQ(std::adjacent_find(hashes.begin(), hashes.end()), hashes.end());
}

// The game's own dictionaries: one per language, each with the common keys.
TEST(KyLocalizationDataTest, TheGameShipsADictionaryForEveryLanguage)
{
    KyShippedDictionaries dictionaries;
    // Ids that fall back to another language's file, such as 4 and 8, are left out because that
    // file is already covered.
    for (uint32_t id : {0u, 1u, 2u, 3u, 5u, 6u, 7u, 13u, 14u, 15u, 16u})
    {
        SCOPED_TRACE(id);
        dictionaries.Load(id);
        for (uint32_t stringId = 2; stringId <= 11; ++stringId)
            EXPECT_NE(KyLocalizationUtils::GetText(stringId), nullptr) << KyLocalizationStringIds::GetKeyName(stringId);
    }
}

// Every shipped language shows the HUD's, the tutorial's and the reminders'
// texts in its own words: each key has a text, blank exactly where the English
// one is blank, taking the same printf values (a progress line given two
// integers must not ask for a text), and the loaded dictionary answers it.
TEST(KyLocalizationDataTest, EveryLanguageHasTheHudAndTutorialTexts)
{
    const auto& english = KyGameTexts::HudTexts();
    KyShippedDictionaries dictionaries;
    for (const KyGameTexts::HudLanguage& language : KyGameTexts::HudLanguages())
    {
        SCOPED_TRACE(language.m_file);
        // The texts are matched with the English ones by position, so a list of another size must
        // stop the test before the loop indexes it.
        ASSERT_EQ(language.m_texts.size(), english.size());
        for (size_t i = 0; i < english.size(); ++i)
        {
            EXPECT_EQ(language.m_texts[i].empty(), english[i].second.empty()) << english[i].first;
            EXPECT_EQ(KyTextConversions(language.m_texts[i]), KyTextConversions(english[i].second))
                << english[i].first;
        }
        uint32_t id = 0;
        // Looks up the id that belongs to the file name, since the texts know only the file. The
        // limit of 32 turns an unknown file into a failure instead of an endless search.
        while (id < 32 && std::string(KyLocalizationManager::GetLanguageFileName(id)) != language.m_file)
            ++id;
        ASSERT_LT(id, 32u);
        dictionaries.Load(id);
        const KyLocalizationManager* manager = KyLocalizationManager::GetInstance();
        for (const char* key : {"ksiTutTask_DodgeProgress", "ksiIntroTutorialSign5", "ksiReminderRoll0",
                                "ksiTextChatInput", "ksiHUDLevelModSwarms"})
        {
            size_t at = 0;
            // Finds the key's position in the English list, which is also its position in this
            // language's texts.
            while (at < english.size() && english[at].first != key)
                ++at;
            ASSERT_LT(at, english.size()) << key;
            const char* text = manager->GetString(key);
            ASSERT_NE(text, nullptr) << key;
            // Compares the loaded text with the source, so a dictionary that has the key but an
            // outdated text fails as well.
            EXPECT_EQ(std::string(text), language.m_texts[at]) << key;
        }
    }
    // English serves as the reference and has no entry among the translations, hence one fewer.
    EXPECT_EQ(KyGameTexts::HudLanguages().size() + 1, KyGameTexts::Languages().size());
}

// The dictionaries in data/loc are what kytextdata writes from the game's
// texts: a text added to the source but not written out fails here.
TEST(KyLocalizationDataTest, TheShippedDictionariesAreWrittenFromTheGamesTexts)
{
    for (const KyGameTexts::Language& language : KyGameTexts::Languages())
    {
        SCOPED_TRACE(language.m_file);
        // Binary mode keeps the bytes unchanged. A file that cannot be opened reads as empty and
        // fails the comparison.
        std::ifstream file(std::string(KY_SOURCE_DIR) + "/data/loc/" + language.m_file, std::ios::binary);
        const std::vector<uint8_t> shipped((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Compares the whole file, so a changed order or header counts as a difference too, not
        // just a changed text.
        EXPECT_TRUE(shipped == KyGameTexts::BuildDictionary(language));
    }
}
}  // namespace
