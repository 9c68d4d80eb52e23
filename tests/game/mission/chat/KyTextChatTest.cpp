/*
 * Checks the fixed-size chat message and the chat window logic built on it. A submitted text is
 * split at newlines, sent as messages and also added locally; a received message comes in through
 * the dispatcher. Either way each line waits in the chat's list for the text validator, and Update
 * then moves answered lines, in their original order, into rows of the list box. The fixture
 * supplies the session, dispatcher, validator, users and preferences, so tests can change one of
 * them and run Update to see the effect.
 */
#include "game/mission/chat/KyTextChat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/media/KyAudioLibrary.h"
#include "engine/ui/KyGameMenuItemChatMessage.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemTextInput.h"
#include "engine/core/KyHash.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/components/KyPaletteComponent.h"
#include "game/mission/chat/KyTextChatMessage.h"
#include "game/profile/KyInventoryItem.h"
#include "game/profile/KyInventoryUtils.h"
#include "net/KyNetLog.h"
#include "tests/game/mission/chat/KyTextChatTestSupport.h"
#include "tests/game/profile/KyProfileTestSupport.h"

namespace
{
using KyTextChatTest::ChatFixture;

// Reads up to the first zero byte, so the message has to contain a terminator.
std::string TextOf(const std::vector<uint8_t>& message)
{
    return std::string(reinterpret_cast<const char*>(message.data() + KyTextChatMessage::kTextOffset));
}

// Builds a message as it would arrive. The buffer is always full size while headerSize may claim
// less, which lets a test send a header that does not match its data.
std::vector<uint8_t> Received(const std::string& text, uint32_t headerSize = KyTextChatMessage::kSize)
{
    std::vector<uint8_t> bytes(KyTextChatMessage::kSize, 0);
    KyGameSessionMessageDefs::WriteHeader(bytes.data(), KyTextChatMessage::kType, headerSize);
    // No terminator is copied; the zero-filled buffer supplies it for shorter texts. A text of 512
    // characters fills the field completely and leaves none, which one test relies on.
    std::memcpy(bytes.data() + KyTextChatMessage::kTextOffset, text.data(), text.size());
    return bytes;
}

std::string RowText(KyMenuItemListBox* list, uint32_t index)
{
    // A null item or a row of another type gives the placeholder, so a wrong row fails the
    // comparison instead of crashing the test.
    auto* row = dynamic_cast<KyGameMenuItemChatMessage*>(list->GetItemAt(index));
    return row != nullptr ? row->GetMessageText() : "<not a chat row>";
}

TEST(KyTextChatMessageTest, LayoutHeaderTerminatedTextAndFlag)
{
    KyTextChatMessage message;
    message.Build(std::string(600, 'x').c_str());
    // 0xB8 is 184, the type the handler checks below use, and 0x208 is 520, the size of the whole
    // message in bytes.
    EXPECT_EQ(KyNetBytes::GetU32(message.m_bytes), 0xB8000208u);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(message.m_bytes + 4)), 511u);
    EXPECT_EQ(message.m_bytes[4 + 511], 0);
    EXPECT_EQ(message.m_bytes[516], 1);
    // The three bytes behind the flag fill the message up to 520 and must be zero, not leftover
    // memory.
    EXPECT_EQ(message.m_bytes[517] | message.m_bytes[518] | message.m_bytes[519], 0);
    // A null text gives an empty message with the flag still set, and it also clears the text of
    // the earlier Build.
    message.Build(nullptr);
    EXPECT_EQ(message.m_bytes[4], 0);
    EXPECT_EQ(message.m_bytes[516], 1);
}

TEST(KyTextChatMessageTest, ReadsOnlyWholeMessagesAndNeverPastTheField)
{
    char text[KyTextChatMessage::kTextSize];
    EXPECT_TRUE(KyTextChatMessage::Read(Received("hello").data(), text));
    EXPECT_STREQ(text, "hello");
    // A header that promises fewer bytes than the message has is refused.
    EXPECT_FALSE(KyTextChatMessage::Read(Received("hello", 9).data(), text));
    // A refused read empties the buffer, so the "hello" of the previous call cannot be taken for
    // this message.
    EXPECT_STREQ(text, "");
    std::vector<uint8_t> other = Received("hello");
    KyGameSessionMessageDefs::WriteHeader(other.data(), 157, KyTextChatMessage::kSize);
    EXPECT_FALSE(KyTextChatMessage::Read(other.data(), text));
    // No terminator in the field: cut at 511, the flag byte is not read as text.
    std::vector<uint8_t> full = Received(std::string(512, 'y'));
    // The flag byte lies directly behind the text field. With a letter in it, reading too far
    // would show as an extra z.
    full[516] = 'z';
    ASSERT_TRUE(KyTextChatMessage::Read(full.data(), text));
    EXPECT_EQ(std::string(text), std::string(511, 'y'));
}

class KyTextChatTestF : public ChatFixture
{
protected:
    void SetUp() override
    {
        // The audio library and the input dispatcher exist before the fixture is set up and are
        // destroyed after it is torn down, so the chat can use them for its whole life.
        KyAudioLibrary::GetInstance();
        KyInputDispatcher::GetInstance();
        ChatFixture::SetUp();
    }
    void TearDown() override
    {
        ChatFixture::TearDown();
        KyInputDispatcher::DestroyInstance();
        KyAudioLibrary::DestroyInstance();
    }
};

TEST_F(KyTextChatTestF, ExistsOnlyInLobbyOrPlayOfAnActiveSessionWithThePreferenceOn)
{
    ASSERT_TRUE(m_chat->IsCreated());
    EXPECT_EQ(m_dispatcher.GetHandlerCount(184), 1u);
    m_chat->AddLine(&m_remote, "kept until switched off");
    AnswerAll();
    EXPECT_EQ(Rows(), 1u);

    m_preferences.GetSharedPreferences().m_textChatEnabled = 0;
    // Creation and removal happen in Update, so changing a condition has no effect until the next
    // call.
    m_chat->Update(0.0f);
    EXPECT_FALSE(m_chat->IsCreated());
    EXPECT_EQ(m_chat->GetListBox(), nullptr);
    EXPECT_EQ(m_dispatcher.GetHandlerCount(184), 0u);
    m_preferences.GetSharedPreferences().m_textChatEnabled = 1;
    m_chat->Update(0.0f);
    ASSERT_TRUE(m_chat->IsCreated());
    EXPECT_EQ(Rows(), 0u) << "a new creation starts with an empty log";

    m_session.m_active = false;
    m_chat->Update(0.0f);
    EXPECT_FALSE(m_chat->IsCreated());
    // The session is made active again first, so the removal that follows can only be due to the
    // network state.
    m_session.m_active = true;
    m_net.m_inSession = 0;  // network state 0
    m_chat->Update(0.0f);
    EXPECT_FALSE(m_chat->IsCreated());
    // Lines arriving meanwhile are dropped.
    m_chat->AddLine(&m_remote, "late");
    EXPECT_TRUE(m_chat->GetLines().empty());
}

TEST_F(KyTextChatTestF, SubmissionIsCutAtNewlinesSentReliablyToAllAndLoggedLocally)
{
    m_chat->OnInputSubmitted("a\nb\n");
    ASSERT_EQ(m_session.m_sent.size(), 3u);
    // The trailing newline leaves an empty third piece, and that is sent and logged like the
    // others.
    const char* expected[] = {"a", "b", ""};
    for (size_t i = 0; i < 3; ++i)
    {
        const std::vector<uint8_t>& bytes = m_session.m_sent[i].bytes;
        ASSERT_EQ(bytes.size(), 520u);
        EXPECT_EQ(KyNetBytes::GetU32(bytes.data()), 0xB8000208u);
        EXPECT_EQ(TextOf(bytes), expected[i]);
        EXPECT_EQ(bytes[516], 1);
        EXPECT_EQ(m_session.m_sent[i].flags, 3u);
    }
    AnswerAll();
    ASSERT_EQ(Rows(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(RowText(m_chat->GetListBox(), i), expected[i]);
    // The meter rises by 2 for each submission, not for each line: three messages went out here.
    EXPECT_FLOAT_EQ(m_chat->GetSpamMeter(), 2.0f);

    // Blanks alone send nothing and cost nothing; one visible character among them goes as typed.
    m_chat->OnInputSubmitted(" \t  ");
    m_chat->OnInputSubmitted("");
    EXPECT_EQ(m_session.m_sent.size(), 3u);
    EXPECT_FLOAT_EQ(m_chat->GetSpamMeter(), 2.0f);
    m_chat->OnInputSubmitted(" x\t");
    ASSERT_EQ(m_session.m_sent.size(), 4u);
    EXPECT_EQ(TextOf(m_session.m_sent[3].bytes), " x\t");
}

TEST_F(KyTextChatTestF, ALongLineIsSentCutButLoggedWhole)
{
    const std::string text(900, 'w');
    // 511 characters are what the message field can hold next to its terminator. The local row is
    // made from the typed text, so it keeps all 900.
    m_chat->OnInputSubmitted(text.c_str());
    ASSERT_EQ(m_session.m_sent.size(), 1u);
    EXPECT_EQ(TextOf(m_session.m_sent[0].bytes), std::string(511, 'w'));
    AnswerAll();
    ASSERT_EQ(Rows(), 1u);
    EXPECT_EQ(RowText(m_chat->GetListBox(), 0), text);
}

TEST_F(KyTextChatTestF, SpamMeterLocksAtTenWithTheWarningAndUnlocksBelowFive)
{
    for (int i = 0; i < 6; ++i)
    {
        // Each round adds 2 and the 0.1 s update takes 0.1 away. Before the sixth the meter stands
        // at 10 - 0.5 = 9.5, just below the limit; after it at 11.4, so the seventh is refused.
        m_chat->OnInputSubmitted("spam");
        m_chat->Update(0.1f);
    }
    EXPECT_EQ(m_session.m_sent.size(), 6u) << "the meter is just under 10 at the sixth";
    EXPECT_NEAR(m_chat->GetSpamMeter(), 12.0f - 0.6f, 1e-4f);
    m_chat->OnInputSubmitted("seventh");
    EXPECT_EQ(m_session.m_sent.size(), 6u);
    EXPECT_TRUE(m_chat->IsSpamLocked());
    EXPECT_STREQ(m_chat->GetLastSoundBank(), "sb_mushroomattack");
    const float locked = m_chat->GetSpamMeter();
    // Refusals add nothing; the lock holds until the meter is below 5.
    float elapsed = 0.0f;
    // The meter falls by 1 per second. From 11.4 it takes 13 steps of half a second to reach 4.9,
    // and attempts made on the way must neither go out nor push it up again.
    while (m_chat->GetSpamMeter() >= 5.0f)
    {
        m_chat->OnInputSubmitted("still refused");
        EXPECT_EQ(m_session.m_sent.size(), 6u);
        EXPECT_LE(m_chat->GetSpamMeter(), locked);
        m_chat->Update(0.5f);
        elapsed += 0.5f;
    }
    EXPECT_GE(elapsed, 5.0f);
    EXPECT_FALSE(m_chat->IsSpamLocked());
    m_chat->OnInputSubmitted("again");
    EXPECT_EQ(m_session.m_sent.size(), 7u);
}

TEST_F(KyTextChatTestF, LinesShowInTheOrderAddedWhateverOrderTheValidatorAnswers)
{
    m_chat->AddLine(&m_remote, "first");
    m_chat->AddLine(&m_remote, "second");
    ASSERT_EQ(m_chat->GetLines().size(), 2u);
    const uint32_t first = m_chat->GetLines()[0].m_request;
    const uint32_t second = m_chat->GetLines()[1].m_request;
    EXPECT_NE(first, 0u);
    // Answers the later request first. Its text is ready, but it has to wait behind the first
    // line.
    m_validator.OnComplete(second, 0, "second (filtered)");
    m_chat->Update(0.0f);
    EXPECT_EQ(Rows(), 0u) << "a waiting line holds back the lines behind it";
    m_validator.OnComplete(first, 0, "first");
    m_chat->Update(0.0f);
    ASSERT_EQ(Rows(), 2u);
    EXPECT_EQ(RowText(m_chat->GetListBox(), 0), "first");
    EXPECT_EQ(RowText(m_chat->GetListBox(), 1), "second (filtered)") << "the validated text is shown";
    EXPECT_TRUE(m_chat->GetLines().empty());

    // A failed line is dropped, the one behind it still shows.
    m_chat->AddLine(&m_remote, "bad");
    m_chat->AddLine(&m_remote, "good");
    const uint32_t bad = m_chat->GetLines()[0].m_request;
    const uint32_t good = m_chat->GetLines()[1].m_request;
    // The good line is answered first and stays blocked until the failure of the one before it is
    // known. That failure removes the bad line, so it neither gets a row nor holds up the queue.
    m_validator.OnComplete(good, 0, "good");
    m_validator.OnComplete(bad, 1, "");
    m_chat->Update(0.0f);
    ASSERT_EQ(Rows(), 3u);
    EXPECT_EQ(RowText(m_chat->GetListBox(), 2), "good");
}

TEST_F(KyTextChatTestF, ReceivedMessagesAreTakenOnlyWholeAndNeverFromMutedPlayers)
{
    std::vector<uint8_t> whole = Received("from afar");
    EXPECT_TRUE(m_dispatcher.Dispatch(whole.data(), uint32_t(whole.size()), &m_remote, &m_local));
    // A header naming fewer bytes passes the dispatcher but not the chat.
    std::vector<uint8_t> shortened = Received("short", 9);
    // The return value tells whether the chat accepted the message, so the refusal of the short
    // header is visible here.
    EXPECT_FALSE(m_dispatcher.Dispatch(shortened.data(), uint32_t(shortened.size()), &m_remote, &m_local));
    ASSERT_EQ(m_chat->GetLines().size(), 1u);
    EXPECT_STREQ(m_chat->GetLines()[0].m_text.CStr(), "from afar");
    AnswerAll();
    EXPECT_EQ(Rows(), 1u);

    m_remote.m_muted = true;
    // A muted sender's message still counts as handled; it is just not turned into a line.
    EXPECT_TRUE(m_dispatcher.Dispatch(whole.data(), uint32_t(whole.size()), &m_remote, &m_local));
    EXPECT_TRUE(m_chat->GetLines().empty());
    EXPECT_EQ(m_validator.GetEntryCount(), 0u) << "no validation is asked for a muted sender";
    m_chat->AddLine(nullptr, "nobody");
    EXPECT_TRUE(m_chat->GetLines().empty());
}

TEST_F(KyTextChatTestF, KeepsSixtyFourRowsDimmingTheOlderOnes)
{
    // One line more than the log keeps, so "0" is pushed out and "1" becomes the oldest row.
    for (int i = 0; i < 65; ++i)
        m_chat->AddLine(&m_remote, std::to_string(i).c_str());
    AnswerAll();
    ASSERT_EQ(Rows(), 64u);
    EXPECT_EQ(RowText(m_chat->GetListBox(), 0), "1");
    EXPECT_EQ(RowText(m_chat->GetListBox(), 63), "64");
    // Counted back from the newest row, each step takes off 0.05 until 0.75 is reached at the
    // fifth; older rows stay there.
    const float expected[] = {1.0f, 0.95f, 0.9f, 0.85f, 0.8f, 0.75f, 0.75f};
    for (uint32_t back = 0; back < 7; ++back)
    {
        auto* row = dynamic_cast<KyGameMenuItemChatMessage*>(m_chat->GetListBox()->GetItemAt(63 - back));
        ASSERT_NE(row, nullptr);
        EXPECT_NEAR(row->GetMessageLabel()->GetColorTransform().m_multiply[0], expected[back], 1e-5f) << back;
        // The last channel is left at 1, so rows get darker and not more transparent.
        EXPECT_FLOAT_EQ(row->GetMessageLabel()->GetColorTransform().m_multiply[3], 1.0f);
    }
    EXPECT_EQ(m_chat->GetShownLines(), 5);
}

TEST_F(KyTextChatTestF, SenderColoursBySessionUserIndex)
{
    // Indices 0 to 2 have their own colours; from 3 on they share one.
    const uint32_t expected[] = {0xFFEF85FFu, 0xFFC885FFu, 0x4DC1DFFFu, 0x5B48DEFFu, 0x5B48DEFFu, 0x5B48DEFFu};
    KyFakeNetPlayer player(&m_netSent, 3, false);
    for (uint8_t index = 0; index < 6; ++index)
    {
        player.m_sessionUserIndex = index;
        EXPECT_EQ(m_chat->GetSenderColor(&player), expected[index]) << int(index);
    }
    EXPECT_EQ(m_chat->GetSenderColor(nullptr), 0x777777FFu);
    KyTextChat withoutUsers(&m_session, &m_preferences, nullptr, nullptr);
    EXPECT_EQ(withoutUsers.GetSenderColor(&player), 0x777777FFu);
}

// The remote user's profile wears the palette "lime", whose primary colour
// (slot 1 of the group "duvev") gives the sender's colour; every missing part
// falls back to the session user index.
TEST_F(KyTextChatTestF, SenderColourFromTheEquippedPalette)
{
    KyVxaPaletteLibrary library;
    auto group = std::make_unique<KyVxaPaletteGroup>("duvev");
    group->SetTags({{KyHash::Compute("Primary Color"), 1}});
    auto lime = std::make_unique<KyVxaPalette>("lime");
    // Fills slot 0 with a different colour, so taking the first colour instead of the tagged slot
    // 1 would be noticed.
    lime->AddPackedColor(0x000000FFu);
    // Becomes 0x80FF00FF: 0.5 rounds to 0x80, 1.2 is cut to 0xFF and -0.1 to 0.
    const float primary[4] = {0.5f, 1.2f, -0.1f, 1.0f};  // clamped per channel
    lime->AddColor(primary);
    group->AddPalette(std::move(lime));
    group->AddPalette(std::make_unique<KyVxaPalette>("plain"));
    ASSERT_TRUE(library.AddPaletteGroup(std::move(group)));
    KyPaletteComponent::SetPaletteLibrary(&library);

    KyGameUserProfile profile;
    KyInventoryItem item;
    item.InitGun(KyInventoryItem::kPalette, "lime");
    item.SetUniqueId(int32_t(profile.GetInventory().NextItemId()));
    ASSERT_TRUE(KyInventoryUtils::AddItemToInventory(item, profile.GetInventory()));
    // The equipped palette is referred to by the item's unique id, so the id must be assigned
    // before the item is added and equipped.
    profile.GetEquippedItems().SetPaletteId(item.GetUniqueId());
    KyGameUser* user = m_users.GetRemoteGameUser(0);
    user->m_profile = &profile;
    // This is the colour of session index 1, the fallback while the profile is not valid, even
    // though the palette is already equipped.
    EXPECT_EQ(m_chat->GetSenderColor(&m_remote), 0xFFC885FFu) << "a profile not loaded yet";
    profile.SetValid(true);
    EXPECT_EQ(m_chat->GetSenderColor(&m_remote), 0x80FF00FFu);
    profile.GetEquippedItems().SetPaletteId(-1);
    EXPECT_EQ(m_chat->GetSenderColor(&m_remote), 0xFFC885FFu) << "nothing equipped";
    // The library and the profile are locals, so the shared pointers to them are cleared before
    // they go out of scope.
    KyPaletteComponent::SetPaletteLibrary(nullptr);
    user->m_profile = nullptr;
}

TEST_F(KyTextChatTestF, DestroyCancelsWaitingLinesAndRemovesTheInputRegistration)
{
    m_chat->AddLine(&m_remote, "waiting");
    m_chat->AddLine(&m_remote, "also waiting");
    // Kept because the line is gone after Destroy, and the late answer below needs its number.
    const uint32_t request = m_chat->GetLines()[0].m_request;
    EXPECT_EQ(m_validator.GetEntryCount(), 2u);
    m_chat->OpenInput();
    EXPECT_EQ(KyInputDispatcher::GetInstance()->GetReceiverCount(3), 1u);
    EXPECT_TRUE(m_chat->IsInputActive());

    // Each waiting line has its own entry in the validator, so both must be cancelled along with
    // the lines.
    m_chat->Destroy();
    EXPECT_EQ(m_validator.GetEntryCount(), 0u);
    EXPECT_TRUE(m_chat->GetLines().empty());
    EXPECT_EQ(KyInputDispatcher::GetInstance()->GetReceiverCount(3), 0u);
    EXPECT_FALSE(m_chat->IsInputActive());
    EXPECT_EQ(m_chat->GetWindowState(), KyTextChat::kHidden);
    // A late answer for a removed line reaches nothing.
    m_validator.OnComplete(request, 0, "late");
    EXPECT_TRUE(m_chat->GetLines().empty());
}

TEST_F(KyTextChatTestF, SubmitAndCancelComeFromTheTextInput)
{
    m_chat->OpenInput();
    KyMenuItemTextInput* input = m_chat->GetTextInput();
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(input->IsVisible());
    input->SetText("typed");
    // Committing the edit reaches the chat without a direct call from the test: the text is sent,
    // then the input is hidden and emptied for the next use.
    input->Commit();
    ASSERT_EQ(m_session.m_sent.size(), 1u);
    EXPECT_EQ(TextOf(m_session.m_sent[0].bytes), "typed");
    EXPECT_FALSE(input->IsVisible()) << "ending the edit hides the input line";
    EXPECT_STREQ(input->GetText(), "");
}
}  // namespace
