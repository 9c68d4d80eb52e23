/*
 * Drives one text field through typing, key presses, pasted text and the results given to
 * OnKeyboardDone, and checks text, caret, selection and commits after each. Characters and
 * modifier keys enter through the shared keyboard device, while editing keys go straight to the
 * item's OnKey, so the two paths meet in the item's state. The typing tests begin editing first,
 * and an Enter still held from that moment has to be seen released by a tick before it acts.
 * Finished texts come back through a commit listener that appends to a vector of the fixture.
 */
#include "engine/ui/KyMenuItemTextInput.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/input/PlatformInputDeviceManager.h"
#include "engine/input/PlatformKeyboardInputDevice.h"
#include "platform/window/PlatformKeyCodes.h"
#include "tests/engine/ui/KyMenuFontTestSupport.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

namespace
{
// The test font as font 0: 'A', 'B', '?', the space, U+00A0 and U+3000.
class KyMenuItemTextInputTest : public KyMenuTest::MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // The font comes before any item, because a typed character is accepted or refused by
        // whether font 0 has a glyph for it.
        ASSERT_TRUE(KyMenuTestFonts::Install(KyMenuTestFonts::Writer()));
        PlatformInputDeviceManager::GetInstance();
    }
    void TearDown() override
    {
        // The item goes first, while the keyboard device and the font still exist, and the rest is
        // undone in the reverse order of SetUp. The pointer is null when SetUp failed early, since
        // gtest runs TearDown even then.
        if (m_input)
            m_input->Destroy();
        m_input = nullptr;
        PlatformInputDeviceManager::DestroyInstance();
        KyMenuTestFonts::Release();
        MenuFixture::TearDown();
    }
    // Overwrites m_input without calling Destroy on the item it held, so a test that makes several
    // items destroys each earlier one itself.
    KyMenuItemTextInput* Make(bool multiLine, const char* text = "", bool copy = false, bool paste = false)
    {
        m_input = new KyMenuItemTextInput(multiLine, copy, paste, true, text);
        m_input->GetCommitListeners().Add(&Committed, this);
        return m_input.Get();
    }
    // Typing through the keyboard device, as the window's events do.
    static PlatformKeyboardInputDevice* Keyboard() { return PlatformInputDeviceManager::GetInstance()->GetKeyboard(); }
    // One call carries one whole UTF-8 sequence or one control character; the bytes of a longer
    // character have to arrive together.
    static void Type(const char* character) { Keyboard()->OnCharacter(character, 0); }
    static void Key(uint32_t make, uint32_t vk, bool down)
    {
        Keyboard()->OnRawKey(make, down ? 0 : PlatformKeyCodes::kRawKeyBreak, vk);
    }
    static void Control(bool down) { Key(0x1D, 17, down); }
    static void Shift(bool down) { Key(0x2A, 16, down); }
    static void Committed(void* self, const char* text)
    {
        static_cast<KyMenuItemTextInputTest*>(self)->m_commits.push_back(text);
    }
    // Editing with the Enter that began it already released.
    void Edit()
    {
        // BeginEditing arms a guard against an Enter that is still down. The tick sees the key up
        // and lifts the guard, so that a later "\r" counts.
        m_input->BeginEditing();
        m_input->Tick(0.0f);
    }

    KySmartPointer<KyMenuItemTextInput> m_input;
    std::vector<std::string> m_commits;
};

TEST_F(KyMenuItemTextInputTest, TheTextHoldsAtMost1021BytesAndLineFeedsNeedRoom)
{
    // 1019 bytes leave room for exactly two more below the limit of 1021. The typed A and the line
    // feed take them, and the next A and line feed are refused without changing the count.
    KyMenuItemTextInput* input = Make(true, std::string(1019, 'A').c_str());
    Edit();
    Type("A");
    EXPECT_EQ(input->GetByteCount(), 1021);  // 1020 bytes and the terminator
    Type("\n");
    EXPECT_EQ(input->GetByteCount(), 1022);
    Type("A");
    Type("\n");
    EXPECT_EQ(input->GetByteCount(), 1022) << "full";
    input->SetText(std::string(3000, 'B').c_str());
    EXPECT_EQ(input->GetByteCount(), 1022);
    // Two-byte characters are never cut in half.
    std::string wide;
    // 700 characters make 1400 bytes. 510 of them fill 1020 bytes, and the 511th would need 1022,
    // so the last free byte stays unused and the count with the terminator is 1021.
    for (int32_t i = 0; i < 700; ++i)
        wide += "\xC2\xA0";
    input->SetText(wide.c_str());
    EXPECT_EQ(input->GetByteCount(), 1021);
    EXPECT_EQ(input->GetCharacterCount(), 510);
}

TEST_F(KyMenuItemTextInputTest, ControlShortcutsArriveAsCharacters)
{
    KyMenuItemTextInput* input = Make(false, "AB");
    Edit();
    Control(true);
    // Control with A arrives as character 1 and selects the whole text, with the anchor at the
    // start and the caret at the end.
    Type("\x01");
    EXPECT_EQ(input->GetSelectionLength(), 2);
    EXPECT_EQ(input->GetSelectionAnchor(), 0);
    Type("\x03");  // copy is off: insertion, and font 0 has no such glyph
    Type("\x16");  // paste is off
    EXPECT_STREQ(input->GetText(), "AB");
    EXPECT_EQ(input->GetSelectionLength(), 0) << "a refused character collapses the selection";
    Type("\x01");
    Control(false);
    Type("A");  // replaces the selection
    EXPECT_STREQ(input->GetText(), "A");
}

TEST_F(KyMenuItemTextInputTest, TheEnterThatBeganEditingNeitherCommitsNorBreaksALine)
{
    for (bool multiLine : {false, true})
    {
        m_commits.clear();
        KyMenuItemTextInput* input = Make(multiLine, "A");
        // Enter goes down before editing begins, so the "\r" that follows belongs to the press
        // that opened the field. The tick at this point still sees the key down and keeps the
        // guard; only the tick after the release lifts it.
        Key(0x1C, 13, true);
        input->BeginEditing();
        Type("\r");
        input->Tick(0.1f);
        EXPECT_TRUE(input->IsEditing());
        EXPECT_STREQ(input->GetText(), "A");
        Key(0x1C, 13, false);
        input->Tick(0.1f);
        Type("\r");
        if (multiLine)
        {
            EXPECT_STREQ(input->GetText(), "A\n");
            EXPECT_EQ(input->GetLineCount(), 2);
        }
        else
        {
            EXPECT_FALSE(input->IsEditing());
            EXPECT_EQ(m_commits, std::vector<std::string>{"A"});
        }
        input->Destroy();
    }
}

TEST_F(KyMenuItemTextInputTest, PastingDropsCarriageReturnsAndOneTrailingLineFeed)
{
    KyMenuItemTextInput* input = Make(true, "", false, true);
    Edit();
    // The line feed after a stays as the line break, while the one at the very end goes, which
    // leaves three characters on two lines.
    input->PasteText("a\r\nb\n");
    EXPECT_STREQ(input->GetText(), "a\nb");
    EXPECT_EQ(input->GetCharacterCount(), 3);
    EXPECT_EQ(input->GetCaret(), 3);
    EXPECT_EQ(input->GetLineCount(), 2);
    // The three bytes already there leave room for 1018, so at most 339 of the 600 three-byte
    // characters fit, 1017 bytes. The check takes off the terminator and the first three bytes
    // before it divides by three.
    std::string wide;
    for (int32_t i = 0; i < 600; ++i)
        wide += "\xE3\x80\x80";
    input->PasteText(wide.c_str());
    EXPECT_LE(input->GetByteCount(), 1022);
    EXPECT_EQ((input->GetByteCount() - 1 - 3) % 3, 0) << "cut on a character boundary";
}

TEST_F(KyMenuItemTextInputTest, PasswordShowsOneStarPerByte)
{
    // Two characters but three bytes, hence three stars.
    KyMenuItemTextInput* input = Make(false, "A\xC2\xA0");
    input->SetPassword(true);
    EXPECT_EQ(input->GetShownText(), "***");
}

TEST_F(KyMenuItemTextInputTest, ShiftSelectsAndAPlainMoveCollapses)
{
    KyMenuItemTextInput* input = Make(false, "ABABA");
    Edit();
    bool handled = false;
    const auto press = [&](uint32_t key) {
        handled = false;
        input->OnKey(key, &handled);
        EXPECT_TRUE(handled);
    };
    press(36);  // home
    press(39);
    press(39);
    ASSERT_EQ(input->GetCaret(), 2);
    // OnKey carries no modifiers, so the item has to take the shift state from the keyboard
    // device. The first shifted move fixes the anchor at 2, and the caret goes on to 4.
    Shift(true);
    press(39);
    press(39);
    Shift(false);
    EXPECT_EQ(input->GetCaret(), 4);
    EXPECT_EQ(input->GetSelectionAnchor(), 2);
    EXPECT_EQ(input->GetSelectionLength(), 2);
    // A plain move still advances the caret, from 4 to 5, and takes the anchor along; it does not
    // stop at an edge of the old selection.
    press(39);
    EXPECT_EQ(input->GetCaret(), 5);
    EXPECT_EQ(input->GetSelectionLength(), 0);
    EXPECT_EQ(input->GetSelectionAnchor(), 5);
    handled = false;
    input->OnKey(160, &handled);
    EXPECT_FALSE(handled) << "shift itself is left to others";
}

TEST_F(KyMenuItemTextInputTest, BackspaceAtTheStartAndDeleteAtTheEndChangeNothing)
{
    KyMenuItemTextInput* input = Make(false, "AB");
    Edit();
    bool handled = false;
    input->OnKey(46, &handled);  // Delete at the end
    EXPECT_STREQ(input->GetText(), "AB");
    // The argument is a kind of move and not a position: 3 takes the caret to the start, and 12 is
    // no known kind, so it is only logged.
    input->RequestMoveCaret(3);
    Type("\b");
    EXPECT_STREQ(input->GetText(), "AB");
    handled = false;
    input->OnKey(46, &handled);
    EXPECT_STREQ(input->GetText(), "B");
    input->RequestMoveCaret(12);
    EXPECT_EQ(m_log.Count("Unhandled caret move request: 12"), 1);
    EXPECT_TRUE(input->OnNavigate(0, 1)) << "navigation is swallowed while editing";
    handled = false;
    input->OnKey(27, &handled);
    EXPECT_FALSE(input->IsEditing());
    EXPECT_FALSE(input->OnNavigate(0, 1));
}

TEST_F(KyMenuItemTextInputTest, KeyboardResultsAreCutOnACharacterBoundary)
{
    KyMenuItemTextInput* input = Make(false, "");
    Edit();
    // 1500 bytes are cut to 340 characters of three bytes, 1020 in all, because one more would
    // pass 1021.
    std::string wide;
    for (int32_t i = 0; i < 500; ++i)
        wide += "\xE3\x80\x80";
    input->OnKeyboardDone(true, wide.c_str());
    input->Tick(0.0f);
    EXPECT_FALSE(input->IsEditing());
    ASSERT_EQ(m_commits.size(), 1u);
    EXPECT_EQ(m_commits[0].size(), 1020u);  // 340 whole characters
    EXPECT_EQ(input->GetCharacterCount(), 340);
    EXPECT_EQ(input->GetCaret(), 0);
    Edit();
    // A cancelled result ends editing as well, but its text is dropped and no commit is heard.
    input->OnKeyboardDone(false, "ignored");
    input->Tick(0.0f);
    EXPECT_FALSE(input->IsEditing());
    EXPECT_EQ(m_commits.size(), 1u);
}

TEST_F(KyMenuItemTextInputTest, CutAndStrayCharacterSequencesAreRefused)
{
    KyMenuItemTextInput* input = Make(false, "");
    Edit();
    // A lead byte and its continuation sent separately are refused one by one and not joined, so
    // only the terminator is counted.
    Type("\xC2");
    Type("\xA0");
    EXPECT_EQ(input->GetByteCount(), 1);
    Type("\xC2\xA0");
    EXPECT_EQ(input->GetCharacterCount(), 1);
}
}  // namespace
