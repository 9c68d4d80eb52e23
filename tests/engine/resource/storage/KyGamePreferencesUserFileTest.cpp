/*
 * Covers the text form of one user's preferences: writing a record to XML, reading it back, and
 * the behaviour of a reader facing missing sections, bad values or broken documents. The manager
 * works on text in memory here, and a length passed to it counts the terminating zero. The last
 * two tests leave the manager out and check the binding table directly. The parts depend on each
 * other: reading bindings looks rows up by action hash, changes their slots and then resolves
 * conflicts, so the order of the rows decides which of two equal inputs survives.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/KyHash.h"
#include "engine/resource/storage/KyPreferencesTestSupport.h"

namespace
{
// Turns an action name into the hash that the table rows hold and that the "action" attribute
// carries as a decimal number.
uint32_t H(const char* name) { return KyHash::Compute(name); }

void ChangeEveryUserSetting(KyGamePreferences& p)
{
    p.m_textScrollSpeed = 35.5f;
    p.m_gore = 0;
    p.m_stationaryMount = 1;
    p.m_lockCursorToWindow = 0;
    p.m_useMovingPlayerHud = 0;
    p.m_enableDamageNumbers = 0;
    p.m_glowIgnoresZoom = 1;
    p.m_viewportAdjustPadLeft = 0.1f;
    p.m_viewportAdjustPadTop = 0.2f;
    p.m_viewportAdjustPadRight = 0.3f;
    p.m_viewportAdjustPadBottom = 0.4f;
    p.m_pixelation = 2.0f;
    p.m_videoVolume = 0.9f;
    p.m_sfxVolume = 0.8f;
    p.m_musicVolume = 0.7f;
    p.m_dialogVolume = 0.6f;
    p.m_narratorVolume = 0.5f;
    // Uses all six decimals the file keeps, so a shorter format would lose digits and fail the
    // comparison.
    p.m_uiVolume = 0.123456f;
    p.m_muteWhenOutOfFocus = 1;
    p.m_subtitles = KyGamePreferences::kSubtitlesClosedCaptions;
    p.m_textChatEnabled = 0;
    p.m_textAllPlayerChatEnabled = 0;
    p.m_voiceChatEnabled = 0;
    p.m_voiceChatVolume = 0.25f;
    p.m_pushToTalk = 0;
    p.m_controls.m_padLayout = 1;
    p.m_controls.m_rumble = 0;
    p.m_controls.m_allowAutoShoot = 1;
    // The new key must not be bound in another row. Reading ends with conflict resolution, which
    // would empty the later of the two and break the round trip.
    p.m_controls.FindRowForAction(H("Jump"))->SetKey(0, 0x4B);
    // The wheel direction is a signed code, so -1 has to come back with its sign.
    p.m_controls.FindRowForAction(H("Jump"))->SetMouseWheel(1, -1);
    // An emptied slot must be written explicitly. If it were left out, the reader would keep the
    // default key of that slot.
    p.m_controls.FindRowForAction(H("Shoot"))->ClearSlot(0);
    p.m_streamFriendlyMusic = 1;
    p.m_hideJoinCode = 1;
    p.m_enableSkipTutorialPrompt = 1;
    p.m_enableBeta1Survey = 0;
    p.m_enableBeta2Survey = 0;
    p.m_enableBeta3Survey = 0;
    p.m_enableBeta4Survey = 0;
    p.m_enableOnlineBeta8Survey = 0;
}

// Compares each setting by name so a failure says which one was lost. Floats allow 1e-6 because
// the text has six decimals, while flags and binding codes must be equal.
void ExpectSameUserSettings(const KyGamePreferences& a, const KyGamePreferences& b)
{
    EXPECT_NEAR(a.m_textScrollSpeed, b.m_textScrollSpeed, 1e-6f);
    EXPECT_EQ(a.m_gore, b.m_gore);
    EXPECT_EQ(a.m_stationaryMount, b.m_stationaryMount);
    EXPECT_EQ(a.m_lockCursorToWindow, b.m_lockCursorToWindow);
    EXPECT_EQ(a.m_useMovingPlayerHud, b.m_useMovingPlayerHud);
    EXPECT_EQ(a.m_enableDamageNumbers, b.m_enableDamageNumbers);
    EXPECT_EQ(a.m_glowIgnoresZoom, b.m_glowIgnoresZoom);
    EXPECT_NEAR(a.m_viewportAdjustPadLeft, b.m_viewportAdjustPadLeft, 1e-6f);
    EXPECT_NEAR(a.m_viewportAdjustPadTop, b.m_viewportAdjustPadTop, 1e-6f);
    EXPECT_NEAR(a.m_viewportAdjustPadRight, b.m_viewportAdjustPadRight, 1e-6f);
    EXPECT_NEAR(a.m_viewportAdjustPadBottom, b.m_viewportAdjustPadBottom, 1e-6f);
    EXPECT_NEAR(a.m_pixelation, b.m_pixelation, 1e-6f);
    EXPECT_NEAR(a.m_videoVolume, b.m_videoVolume, 1e-6f);
    EXPECT_NEAR(a.m_sfxVolume, b.m_sfxVolume, 1e-6f);
    EXPECT_NEAR(a.m_musicVolume, b.m_musicVolume, 1e-6f);
    EXPECT_NEAR(a.m_dialogVolume, b.m_dialogVolume, 1e-6f);
    EXPECT_NEAR(a.m_narratorVolume, b.m_narratorVolume, 1e-6f);
    EXPECT_NEAR(a.m_uiVolume, b.m_uiVolume, 1e-6f);
    EXPECT_EQ(a.m_muteWhenOutOfFocus, b.m_muteWhenOutOfFocus);
    EXPECT_EQ(a.m_subtitles, b.m_subtitles);
    EXPECT_EQ(a.m_textChatEnabled, b.m_textChatEnabled);
    EXPECT_EQ(a.m_textAllPlayerChatEnabled, b.m_textAllPlayerChatEnabled);
    EXPECT_EQ(a.m_voiceChatEnabled, b.m_voiceChatEnabled);
    EXPECT_NEAR(a.m_voiceChatVolume, b.m_voiceChatVolume, 1e-6f);
    EXPECT_EQ(a.m_pushToTalk, b.m_pushToTalk);
    EXPECT_EQ(a.m_controls.m_padLayout, b.m_controls.m_padLayout);
    EXPECT_EQ(a.m_controls.m_rumble, b.m_controls.m_rumble);
    EXPECT_EQ(a.m_controls.m_allowAutoShoot, b.m_controls.m_allowAutoShoot);
    // An ASSERT, because the loop below indexes both tables with one count.
    ASSERT_EQ(a.m_controls.m_rowCount, b.m_controls.m_rowCount);
    for (uint32_t i = 0; i < a.m_controls.m_rowCount; ++i)
    {
        for (int s = 0; s < 2; ++s)
        {
            const KyControlBindingSlot& x = a.m_controls.m_rows[i].m_slots[s];
            const KyControlBindingSlot& y = b.m_controls.m_rows[i].m_slots[s];
            EXPECT_EQ(x.m_kind, y.m_kind) << "row " << i << " slot " << s;
            // For an empty slot only the kind is compared; a code left in it has no meaning.
            if (x.m_kind != 0)
            {
                EXPECT_EQ(x.m_code, y.m_code) << "row " << i << " slot " << s;
            }
        }
    }
    EXPECT_EQ(a.m_streamFriendlyMusic, b.m_streamFriendlyMusic);
    EXPECT_EQ(a.m_hideJoinCode, b.m_hideJoinCode);
    EXPECT_EQ(a.m_enableSkipTutorialPrompt, b.m_enableSkipTutorialPrompt);
    EXPECT_EQ(a.m_enableBeta1Survey, b.m_enableBeta1Survey);
    EXPECT_EQ(a.m_enableBeta2Survey, b.m_enableBeta2Survey);
    EXPECT_EQ(a.m_enableBeta3Survey, b.m_enableBeta3Survey);
    EXPECT_EQ(a.m_enableBeta4Survey, b.m_enableBeta4Survey);
    EXPECT_EQ(a.m_enableOnlineBeta8Survey, b.m_enableOnlineBeta8Survey);
}

// A user document with the given sections (the text inside the root).
std::string UserDocument(const std::string& inside) { return "<?xml version=\"1.0\"?><preferences>" + inside + "</preferences>"; }

const char* const kAllSections = "<game/><display/><audio/><controls/><chat/><misc/>";
}  // namespace

using KyUserPreferencesTest = KyPreferencesFileTest;

TEST_F(KyUserPreferencesTest, ARecordReadsBackWithItsSectionsAndParamsInOrder)
{
    KyGamePreferences written;
    ChangeEveryUserSetting(written);
    KyStringFixed<0> text;
    ASSERT_TRUE(m_prefs->SaveUserPreferences(text, &written));
    const std::string doc = text.CStr();
    size_t last = 0;
    // Each search starts at the previous hit, so the list fixes the order of sections and params.
    // Some items include the value to tie it to its param. "streamfriendlymusic" and
    // "hidejoincode" are expected between the volumes and "<chat>".
    for (const char* item :
         {"<game>", "\"textscrollspeed\" value=\"35.500000\"", "\"gore\" value=\"0\"",
          "\"stationarymount\" value=\"1\"",
          "\"subtitles\" value=\"closedcaption\"", "\"lockcursortowindow\"", "\"usemovingplayerhud\"",
          "\"enabledamagenumbers\"", "\"glowignoreszoom\"", "<display>", "\"viewportadjustpadleft\"",
          "\"viewportadjustpadtop\"", "\"viewportadjustpadright\"", "\"viewportadjustpadbottom\"", "\"pixelation\"",
          "<controls>", "\"gamepadconfig\" value=\"1\"", "\"rumble\"", "\"allowautoshoot\"", "<bindings>",
          "<audio>", "\"sfxvolume\"", "\"musicvolume\"", "\"dialogvolume\"", "\"narratorvolume\"", "\"uivolume\"",
          "\"videovolume\"", "\"mutewhenoutoffocus\"", "\"streamfriendlymusic\"", "\"hidejoincode\"", "<chat>",
          "\"voicechatenabled\"", "\"voicechatvolume\"", "\"pushtotalk\"", "\"textchatenabled\"",
          "\"textallplayerchatenabled\"", "<misc>", "\"enableskiptutorialprompt\"", "\"enablebeta1survey\"",
          "\"enablebeta2survey\"", "\"enablebeta3survey\"", "\"enablebeta4survey\"", "\"enableonlinebeta8survey\"",
          "<network/>"})
    {
        const size_t at = doc.find(item, last);
        ASSERT_NE(at, std::string::npos) << item;
        last = at;
    }
    // One binding per row: the action hash and both slots.
    const std::string jump = "<binding action=\"" + std::to_string(H("Jump")) + "\">";
    ASSERT_NE(doc.find(jump), std::string::npos);
    // A window of 200 characters from the start of the row is enough to hold both of its params.
    const std::string jumpRow = doc.substr(doc.find(jump), 200);
    // 0x4B is 75; codes are written in decimal.
    EXPECT_NE(jumpRow.find("<param type=\"key\" value=\"75\"/>"), std::string::npos);
    EXPECT_NE(jumpRow.find("<param type=\"mousewheel\" value=\"-1\"/>"), std::string::npos);
    const std::string shoot = doc.substr(doc.find("<binding action=\"" + std::to_string(H("Shoot")) + "\">"), 200);
    // The cleared slot is present as kind "none" with value 0, so the reader empties it too.
    EXPECT_NE(shoot.find("<param type=\"none\" value=\"0\"/>"), std::string::npos);

    // Flags are 1 or 0 and floats six decimals; no other form is written.
    EXPECT_EQ(doc.find("true"), std::string::npos);
    EXPECT_EQ(doc.find("false"), std::string::npos);
    EXPECT_NE(doc.find("\"uivolume\" value=\"0.123456\""), std::string::npos);

    KyGamePreferences read;
    // Length() leaves out the terminating zero and the loader wants it counted, hence the + 1.
    ASSERT_TRUE(m_prefs->LoadUserPreferences(text.CStr(), text.Length() + 1, &read));
    ExpectSameUserSettings(read, written);
    // A document written by the manager contains each section the reader asks for, so no complaint
    // may appear.
    EXPECT_EQ(m_log.Count("Missing"), 0);
}

TEST_F(KyUserPreferencesTest, FilesWrittenWithWordsAndShortFloatsStillRead)
{
    const std::string doc = UserDocument("<game><param type=\"gore\" value=\"false\"/>"
                                         "<param type=\"stationarymount\" value=\"true\"/>"
                                         "<param type=\"textscrollspeed\" value=\"3.55e1\"/></game>"
                                         "<display/><audio><param type=\"musicvolume\" value=\"0.7\"/></audio>"
                                         "<controls/><chat/><misc/>");
    KyGamePreferences read;
    // The words "true" and "false", an exponent and a single decimal are all accepted: 3.55e1
    // reads as 35.5. The writer uses none of these forms, so this keeps the reader from being
    // narrowed to what it writes itself.
    ASSERT_TRUE(m_prefs->LoadUserPreferences(doc.c_str(), int32_t(doc.size() + 1), &read));
    EXPECT_EQ(read.m_gore, 0);
    EXPECT_EQ(read.m_stationaryMount, 1);
    EXPECT_FLOAT_EQ(read.m_textScrollSpeed, 35.5f);
    EXPECT_FLOAT_EQ(read.m_musicVolume, 0.7f);
    EXPECT_EQ(m_log.Count("failed to find param"), 0);
}

TEST_F(KyUserPreferencesTest, SubtitlesFollowTheLanguageAndReadOnlyExactWords)
{
    KyLocalizationUtils::SetLanguageId(2);
    EXPECT_EQ(KyGamePreferences().m_subtitles, uint32_t(KyGamePreferences::kSubtitlesOn));
    // The language is read when a record is constructed: id 2 starts with subtitles on, id 0 with
    // none. Going back to 0 here also keeps the setting from affecting the cases below, because it
    // lives outside the record.
    KyLocalizationUtils::SetLanguageId(0);
    EXPECT_EQ(KyGamePreferences().m_subtitles, uint32_t(KyGamePreferences::kSubtitlesNone));

    struct Case
    {
        const char* text;
        uint32_t expected;
    };
    // Matching is exact and case-sensitive, and the number 2 is not taken as the third mode even
    // though that mode has the value 2.
    const Case cases[] = {{"subtitles", 1}, {"closedcaption", 2}, {"none", 0}, {"Subtitles", 0}, {"", 0}, {"2", 0}};
    for (const Case& c : cases)
    {
        KyGamePreferences record;
        // Starts at 1 so that a 0 afterwards proves the value was overwritten. Unlike a bad
        // number, an unknown word does not keep the old setting but turns subtitles off.
        record.m_subtitles = 1;
        const std::string doc = UserDocument(std::string("<game><param type=\"subtitles\" value=\"") + c.text +
                                             "\"/></game><display/><audio/><controls/><chat/><misc/>");
        ASSERT_TRUE(m_prefs->LoadUserPreferences(doc.c_str(), int32_t(doc.size() + 1), &record)) << c.text;
        EXPECT_EQ(record.m_subtitles, c.expected) << c.text;
    }
}

TEST_F(KyUserPreferencesTest, MissingSectionsAreNamedAndTheOthersStillRead)
{
    struct Case
    {
        const char* left;
        const char* message;  // null: no line of its own
    };
    const Case cases[] = {
        {"game", "Missing game preferences in user profile"},
        {"display", "Missing display preferences in user profile"},
        {"audio", "Missing audio preferences in user profile"},
        {"controls", "Missing control preferences in user profile"},
        {"chat", "Missing chat preferences in user profile"},
        {"misc", nullptr},
    };
    for (const Case& c : cases)
    {
        m_log.m_lines.clear();
        std::string inside;
        // Builds a document with all sections but one. Audio and chat carry values that differ
        // from the defaults, which shows that they are still read when some other section is
        // missing; the rest are empty elements.
        for (const char* section : {"game", "display", "audio", "controls", "chat", "misc"})
        {
            if (std::string(section) == c.left)
                continue;
            if (std::string(section) == "audio")
                inside += "<audio><param type=\"musicvolume\" value=\"0.5\"/></audio>";
            else if (std::string(section) == "chat")
                inside += "<chat><param type=\"pushtotalk\" value=\"0\"/></chat>";
            else
                inside += std::string("<") + section + "/>";
        }
        KyGamePreferences record;
        const std::string doc = UserDocument(inside);
        // A missing section is logged but does not fail the load.
        EXPECT_TRUE(m_prefs->LoadUserPreferences(doc.c_str(), int32_t(doc.size() + 1), &record)) << c.left;
        // This general line appears once in each case, in addition to the section's own message. A
        // missing "misc" has just the general one.
        EXPECT_EQ(m_log.Count("Failed to parse user preferences"), 1) << c.left;
        if (c.message)
        {
            EXPECT_EQ(m_log.Count(c.message), 1) << c.left;
        }
        // With audio left out, the new record keeps its initial 1.0; in the other cases the 0.5 is
        // read. Push to talk works the same way with 1 and 0.
        EXPECT_FLOAT_EQ(record.m_musicVolume, std::string(c.left) == "audio" ? 1.0f : 0.5f) << c.left;
        EXPECT_EQ(record.m_pushToTalk, std::string(c.left) == "chat" ? 1 : 0) << c.left;
    }
}

TEST_F(KyUserPreferencesTest, DamagedDocumentsAreRefusedAndLeaveTheRecord)
{
    KyGamePreferences written;
    ChangeEveryUserSetting(written);
    KyStringFixed<0> text;
    ASSERT_TRUE(m_prefs->SaveUserPreferences(text, &written));
    const std::string good = text.CStr();

    KyGamePreferences record;
    // 0.33 is a marker: it is not the default 1.0, so both a reset and a partial read would show.
    record.m_musicVolume = 0.33f;
    EXPECT_FALSE(m_prefs->LoadUserPreferences(nullptr, 10, &record));
    EXPECT_FALSE(m_prefs->LoadUserPreferences(good.c_str(), 0, &record));
    // The length must end on the terminator.
    EXPECT_FALSE(m_prefs->LoadUserPreferences(good.c_str(), int32_t(good.size()), &record));
    // The three refusals above come from the argument checks, before any parsing, so nothing is
    // logged. In the last one the length stops one short, and the byte it ends on is not the zero.
    EXPECT_EQ(m_log.Count("Failed to load user profile"), 0);

    const std::string truncated = good.substr(0, good.size() / 2);
    // The length is correct here, so the text does reach the parser, and this failure is logged.
    EXPECT_FALSE(m_prefs->LoadUserPreferences(truncated.c_str(), int32_t(truncated.size() + 1), &record));
    EXPECT_EQ(m_log.Count("Failed to load user profile"), 1);
    EXPECT_FLOAT_EQ(record.m_musicVolume, 0.33f);

    // A document without the root loads nothing and still counts as loaded.
    const std::string other = "<settings/>";
    EXPECT_TRUE(m_prefs->LoadUserPreferences(other.c_str(), int32_t(other.size() + 1), &record));
    EXPECT_FLOAT_EQ(record.m_musicVolume, 0.33f);

    // Bad values keep what the record had.
    const std::string bad = UserDocument(
        "<game><param type=\"textscrollspeed\" value=\"fast\"/><param type=\"gore\" value=\"2\"/></game>"
        "<display><param type=\"pixelation\" value=\"inf\"/></display>"
        "<audio><param type=\"musicvolume\" value=\"\"/></audio>"
        "<controls><param type=\"gamepadconfig\" value=\"1.5\"/></controls><chat/><misc/>");
    ASSERT_TRUE(m_prefs->LoadUserPreferences(bad.c_str(), int32_t(bad.size() + 1), &record));
    // "fast" is no number and "inf" is not accepted as a volume-like value either, so both
    // settings stay where they were, at 20 and 1. The empty music volume likewise leaves the 0.33.
    EXPECT_FLOAT_EQ(record.m_textScrollSpeed, 20.0f);
    EXPECT_EQ(record.m_gore, 1);
    EXPECT_FLOAT_EQ(record.m_pixelation, 1.0f);
    EXPECT_FLOAT_EQ(record.m_musicVolume, 0.33f);
    EXPECT_EQ(record.m_controls.m_padLayout, 1) << "numbers parse as tinyxml2 parses them: 1.5 reads 1";
}

TEST_F(KyUserPreferencesTest, BindingsRebindOnlyKnownRowsAndKeepTheFirstOfAKey)
{
    // The action is passed as text so that a case can use something that is not a number.
    const auto binding = [](const std::string& action, const std::string& params) {
        return "<binding action=\"" + action + "\">" + params + "</binding>";
    };
    // Each row targets one rule, and the log counts and slots below are its results. The text
    // "abc" is not a number and fails to parse; the hash of "Pause" is a valid number, but no row
    // answers to it.
    const std::string bindings =
        binding("abc", "<param type=\"key\" value=\"65\"/>") +
        binding(std::to_string(H("Pause")), "<param type=\"key\" value=\"66\"/>") +
        // Three params: the third has no slot.
        binding(std::to_string(H("Dodge")),
                "<param type=\"key\" value=\"71\"/><param type=\"mousebutton\" value=\"1\"/>"
                "<param type=\"key\" value=\"72\"/>") +
        // Found by a target: the movement row answers for the menu's repeat action.
        binding(std::to_string(H("MenuRepeatLeft")), "<param type=\"key\" value=\"65\"/><param type=\"none\" value=\"0\"/>") +
        // The same key again in a later row: emptied after reading.
        binding(std::to_string(H("Interact")), "<param type=\"key\" value=\"65\"/><param type=\"bogus\" value=\"1\"/>") +
        binding(std::to_string(H("Jump")), "<param type=\"mousewheel\"/><param type=\"key\"/>");
    const std::string doc =
        UserDocument("<game/><display/><audio/><controls><bindings>" + bindings + "</bindings></controls><chat/><misc/>");

    KyGamePreferences record;
    ASSERT_TRUE(m_prefs->LoadUserPreferences(doc.c_str(), int32_t(doc.size() + 1), &record));
    EXPECT_EQ(m_log.Count("Error parsing binding action"), 1);
    EXPECT_EQ(m_log.Count("Tried to set binding for unregistered action"), 1);

    const KyControlBindingTable& t = record.m_controls;
    // Still the 13 default rows: an unknown action is reported and skipped, not added.
    EXPECT_EQ(t.m_rowCount, 13u);
    const KyControlBindingRow* dodge = t.FindRowForAction(H("Dodge"));
    EXPECT_EQ(dodge->m_slots[0].m_kind, int32_t(KyControlBindingSlot::kKindKey));
    EXPECT_EQ(dodge->m_slots[0].m_code, 71);
    EXPECT_EQ(dodge->m_slots[1].m_kind, int32_t(KyControlBindingSlot::kKindMouseButton));
    // The second param went into slot 1, so params fill the slots in document order. The third,
    // key 72, is dropped and does not overwrite either.
    EXPECT_EQ(dodge->m_slots[1].m_code, 1);
    const KyControlBindingRow* left = t.FindRowForAction(H("MoveLeft"));
    EXPECT_EQ(left->m_slots[0].m_code, 65);
    // A "none" param empties the slot, in contrast to an unknown type, which leaves it alone.
    EXPECT_EQ(left->m_slots[1].m_kind, int32_t(KyControlBindingSlot::kKindEmpty));
    const KyControlBindingRow* interact = t.FindRowForAction(H("Interact"));
    // Key 65 was given to the movement row and to this one. The movement row stands earlier in the
    // table, so it keeps the key and this slot is emptied.
    EXPECT_EQ(interact->m_slots[0].m_kind, int32_t(KyControlBindingSlot::kKindEmpty));
    EXPECT_EQ(interact->m_slots[1].m_code, 0x6C);  // an unknown type changes nothing
    const KyControlBindingRow* jump = t.FindRowForAction(H("Jump"));
    EXPECT_EQ(jump->m_slots[0].m_code, 0x20);  // params without values change nothing
}

TEST_F(KyUserPreferencesTest, SaveSlotDocumentsHoldAnEmptyRoot)
{
    KyStringFixed<0> text;
    ASSERT_TRUE(m_prefs->SaveSaveSlotPreferences(text));
    EXPECT_NE(std::string(text.CStr()).find("<preferences/>"), std::string::npos);

    KyGamePreferences record;
    record.m_musicVolume = 0.25f;
    const std::string full = UserDocument("<audio><param type=\"musicvolume\" value=\"0.75\"/></audio>");
    EXPECT_TRUE(m_prefs->LoadSaveSlotPreferences(full.c_str(), int32_t(full.size() + 1), &record));
    // The document says 0.75 and is well formed, yet the record keeps 0.25: the save-slot loader
    // checks the text but takes no settings from it.
    EXPECT_FLOAT_EQ(record.m_musicVolume, 0.25f);
    const std::string broken = "<preferences><audio>";
    EXPECT_FALSE(m_prefs->LoadSaveSlotPreferences(broken.c_str(), int32_t(broken.size() + 1), &record));
    EXPECT_EQ(m_log.Count("Failed to load global user preferences"), 1);
    // The same rule as for user documents: a length that does not include the terminating zero is
    // refused.
    EXPECT_FALSE(m_prefs->LoadSaveSlotPreferences(broken.c_str(), int32_t(broken.size()), &record));
}

TEST(KyControlBindingTableTest, DefaultRowsAndLookups)
{
    const KyGamePreferences record;
    const KyControlBindingTable& t = record.m_controls;
    ASSERT_EQ(t.m_rowCount, 13u);
    // The order is part of the behaviour, not just of the display. Conflicts are settled in favour
    // of the earlier row, so moving a row changes which binding survives.
    const char* const actions[] = {"MoveUp", "MoveDown", "MoveLeft", "MoveRight", "Jump", "Shoot", "AutoShoot",
                                   "Grenade", "Dodge", "ReloadGun", "MenuTextChat", "MenuPushToTalk", "Interact"};
    for (uint32_t i = 0; i < 13; ++i)
        EXPECT_EQ(t.m_rows[i].m_actionHash, H(actions[i])) << actions[i];
    EXPECT_EQ(t.m_rows[12].m_slots[0].m_code, 0x0D);
    EXPECT_EQ(t.m_rows[12].m_slots[1].m_code, 0x6C);
    EXPECT_EQ(t.m_rows[5].m_slots[1].m_kind, int32_t(KyControlBindingSlot::kKindMouseButton));
    EXPECT_EQ(t.m_rows[7].m_slots[1].m_code, 2);
    // The lookup also matches a row's targets, so one row can serve several actions. It answers
    // with the row inside the table, which means that edits through the pointer change the table.
    EXPECT_EQ(t.FindRowForAction(H("MenuRepeatLeft")), &t.m_rows[2]);
    EXPECT_EQ(t.FindRowForAction(H("MenuUp")), &t.m_rows[0]);
    EXPECT_EQ(t.FindRowForAction(H("Pause")), nullptr);

    KyControlBindingRow row(H("X"));
    // A row has slots 0 and 1. Any other index gives null, and the setters below ignore it without
    // touching a neighbouring slot.
    EXPECT_EQ(row.GetSlot(2), nullptr);
    row.SetKey(2, 5);
    row.SetKey(-1, 5);
    EXPECT_EQ(row.m_slots[0].m_kind, 0);
    EXPECT_EQ(row.m_slots[1].m_kind, 0);
    // Adds the targets 0 to 3. There is room for three, so 0, 1 and 2 are kept and 3 is dropped
    // without an error.
    for (int i = 0; i < 4; ++i)
        row.AddTarget(uint32_t(i));
    EXPECT_TRUE(row.HasTarget(2));
    EXPECT_FALSE(row.HasTarget(3));
    // A row's own action is not one of its targets; a lookup has to compare both.
    EXPECT_FALSE(row.HasTarget(H("X")));

    KyControlBindingTable full;
    for (uint32_t i = 0; i < 40; ++i)
        full.AppendRow(KyControlBindingRow(i));
    // The table holds 32 rows at most. Of the 40 appended, the last 8 are dropped, and the count
    // never runs past the array.
    EXPECT_EQ(full.m_rowCount, 32u);
}

TEST(KyControlBindingTableTest, ConflictsKeepTheFirstPlaceOfAnInput)
{
    KyGamePreferences record;
    KyControlBindingTable& t = record.m_controls;
    // 0x44 is the default key of the shoot row, which follows the jump row. After resolving, jump
    // keeps the key and shoot loses slot 0, while its mouse button in slot 1 is not affected.
    t.FindRowForAction(H("Jump"))->SetKey(0, 0x44);
    t.ResolveConflicts();
    EXPECT_EQ(t.FindRowForAction(H("Jump"))->m_slots[0].m_kind, int32_t(KyControlBindingSlot::kKindKey));
    EXPECT_EQ(t.FindRowForAction(H("Shoot"))->m_slots[0].m_kind, int32_t(KyControlBindingSlot::kKindEmpty));
    EXPECT_EQ(t.FindRowForAction(H("Shoot"))->m_slots[1].m_kind, int32_t(KyControlBindingSlot::kKindMouseButton));

    // Within one row slot 1 gives way; empty slots never conflict.
    KyControlBindingRow* dodge = t.FindRowForAction(H("Dodge"));
    dodge->SetMouseWheel(0, 1);
    dodge->SetMouseWheel(1, 1);
    // Two rows now have an empty slot 0 at the same time, which must not be treated as a shared
    // input.
    t.FindRowForAction(H("ReloadGun"))->ClearSlot(0);
    t.FindRowForAction(H("AutoShoot"))->ClearSlot(0);
    t.ResolveConflicts();
    EXPECT_EQ(dodge->m_slots[0].m_kind, int32_t(KyControlBindingSlot::kKindMouseWheel));
    EXPECT_EQ(dodge->m_slots[1].m_kind, int32_t(KyControlBindingSlot::kKindEmpty));
    // An empty slot is not equal even to another empty one. The comparison itself thus keeps
    // unbound slots out of the conflict check.
    EXPECT_FALSE(KyControlBindingSlot().Equals(KyControlBindingSlot()));

    // Rows of different groups may share an input when the first has a group.
    KyControlBindingTable grouped;
    KyControlBindingRow a(1), b(2), c(3);
    // All three rows use key 9. The second is in another group than the first and keeps it; the
    // third shares group 1 with the first and comes later, so its slot is emptied.
    a.m_conflictGroup = 1;
    b.m_conflictGroup = 2;
    c.m_conflictGroup = 1;
    a.SetKey(0, 9);
    b.SetKey(0, 9);
    c.SetKey(0, 9);
    grouped.AppendRow(a);
    grouped.AppendRow(b);
    grouped.AppendRow(c);
    grouped.ResolveConflicts();
    EXPECT_EQ(grouped.m_rows[1].m_slots[0].m_kind, int32_t(KyControlBindingSlot::kKindKey));
    EXPECT_EQ(grouped.m_rows[2].m_slots[0].m_kind, int32_t(KyControlBindingSlot::kKindEmpty));
}
