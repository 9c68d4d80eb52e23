// The shipped game's report form: opened from the front end's screen as its
// report key does, filled in and sent to an object store on this machine,
// which takes the first report (200) and refuses the second (403).
#include <gtest/gtest.h>

#include <string>

#include "engine/render/KyMovieClipObject.h"
#include "engine/ui/KyMenuItemButton.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemTextInput.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyFeedbackMenu.h"
#include "platform/http/KyS3Settings.h"
#include "tests/game/flow/KyLocalSessionNet.h"
#include "tests/game/flow/KyShippedLevelFlowTest.h"
#include "tests/platform/http/KyTestObjectStore.h"

namespace
{
constexpr const char* kSecret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";

// Fixture that points the game's report upload at a local store. Each test sets an endpoint, opens
// the form, sends a report and then answers the outcome prompt itself.
class KyFeedbackFormFlowTest : public KyShippedLevelFlowTest<KyLocalSessionNet>
{
protected:
    void SetUp() override
    {
        KyShippedLevelFlowTest::SetUp();
        // With automatic answers off, the outcome prompt stays up for Send to find and for the
        // test to answer.
        m_start.SetAnswerPrompts(false);
    }
    void TearDown() override
    {
        // The endpoint is set through a static call and so outlasts the fixture; default settings
        // replace it before m_store is destroyed.
        KyS3Settings::SetUploadEndpoint(KyS3Settings());
        KyShippedLevelFlowTest::TearDown();
    }
    // Only the secret varies between calls: kSecret matches the one m_store was built with, any
    // other text makes the store refuse the upload's signature.
    void Endpoint(const char* secret)
    {
        KyS3Settings settings;
        settings.m_host = m_store.Host();
        settings.m_bucket = "bucket";
        settings.m_accessKeyId = "AKIDEXAMPLEAKIDEXAMP";
        settings.m_secretAccessKey = secret;
        settings.m_region = "eu-west-2";
        settings.m_secure = false;
        KyS3Settings::SetUploadEndpoint(settings);
    }
    static KyMenuManager* Menus() { return KyMenuManager::GetInstance(); }
    static KyPromptMenu* Prompt() { return dynamic_cast<KyPromptMenu*>(Menus()->FindRegisteredMenu("PromptMenu")); }
    // The report key on the screen on top: its pass-through input.
    bool OpenForm()
    {
        KyMenuBase* screen = Menus()->GetTopMenu();
        return screen != nullptr && screen->OnPassThroughInput(0) &&
               RunPlayedTicksUntil([] { return Menus()->IsMenuOnTop("FeedbackMenu"); }, 30);
    }
    // Fills the form and presses its submit area; true once the outcome prompt shows.
    bool Send(KyFeedbackMenu* form, const char* summary, const char* text)
    {
        form->GetLineBox1()->SetText(summary);
        form->GetTextBox()->SetText(text);
        // The condition is never true, so this runs two ticks, giving the form time to take in the
        // texts before its button is read.
        RunPlayedTicksUntil([] { return false; }, 2);
        // A submit button still disabled fails at once instead of waiting out the 600 ticks below.
        if (!form->GetSubmitButton()->IsEnabled())
            return false;
        form->GetSubmitButton()->OnAcceptSelection(0);
        // The prompt comes up for a refusal as well as a success, so true does not mean the store
        // took the report.
        return RunPlayedTicksUntil([] { return Menus()->IsMenuActive("PromptMenu"); }, 600);
    }
    // Counts over the store's whole life, refused uploads included: 1 after the first report, 2
    // after the second.
    size_t PutCount()
    {
        size_t puts = 0;
        for (const auto& request : m_store.Requests())
            puts += request.m_method == "PUT" ? 1 : 0;
        return puts;
    }

    KyObjectStoreTest::TestObjectStore m_store{kSecret};
};
}  // namespace

TEST_F(KyFeedbackFormFlowTest, TheFormOpensFromTheFrontEndAndSendsItsReportToTheStore)
{
    Endpoint(kSecret);
    ASSERT_TRUE(m_start.RunToFrontEnd());
    RunPlayedTicksUntil([] { return false; }, 30);
    ASSERT_TRUE(OpenForm()) << "the front end's screen opens the report form";
    auto* form = dynamic_cast<KyFeedbackMenu*>(Menus()->FindRegisteredMenu("FeedbackMenu"));
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->GetForm()->GetClip(), nullptr) << "the form's clip comes with the start-up's animation files";

    ASSERT_TRUE(Send(form, "Title music", "The title music stops after a minute."));
    ASSERT_EQ(PutCount(), 1u);
    // The count just checked guarantees that the list is not empty.
    const auto put = m_store.Requests().back();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the rest of the name stays free.
    EXPECT_TRUE(put.m_path.rfind("/bucket/opal3/feedback/feedback-", 0) == 0) << put.m_path;
    EXPECT_NE(put.m_body.find("\"bug\",\"unknown\",\"Title music\""), std::string::npos) << put.m_body;
    EXPECT_NE(put.m_body.find(",\"0\",\"\","), std::string::npos) << "no level in the front end: " << put.m_body;
    Prompt()->AnswerPrompt(0);
    ASSERT_TRUE(RunPlayedTicksUntil([] { return !Menus()->IsMenuActive("FeedbackMenu"); }, 30))
        << "sent: the form closes";

    // A store that refuses the signature (403): the form stays with its texts.
    Endpoint("not the secret");
    // The form pointer found earlier is used again after this reopening.
    ASSERT_TRUE(OpenForm());
    ASSERT_TRUE(Send(form, "Second", "Refused by the store."));
    EXPECT_EQ(PutCount(), 2u);
    Prompt()->AnswerPrompt(0);
    // Staying open gives no event to wait for, so a fixed ten ticks pass before the form and its
    // texts are checked.
    RunPlayedTicksUntil([] { return false; }, 10);
    EXPECT_TRUE(Menus()->IsMenuActive("FeedbackMenu"));
    EXPECT_STREQ(form->GetLineBox1()->GetText(), "Second");
    EXPECT_STREQ(form->GetTextBox()->GetText(), "Refused by the store.");
}
