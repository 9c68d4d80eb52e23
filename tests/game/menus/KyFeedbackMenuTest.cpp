// The report form: its category list and report-type buttons, when it may be
// sent, the CSV line it uploads and the upload to a local object store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemTextInput.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyEmptyMenu.h"
#include "game/menus/KyFeedbackMenu.h"
#include "game/menus/KyFeedbackMenuItems.h"
#include "game/profile/KyGameUserJoinMonitor_local.h"
#include "platform/http/KyS3Settings.h"
#include "tests/engine/core/KyShippedDictionaries.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/game/menus/KyOptionsPagesTestSupport.h"
#include "tests/game/profile/KyEconomyTestWorld.h"
#include "tests/platform/http/KyTestObjectStore.h"
#include "tests/platform/http/PlatformHttpTestHost.h"

namespace
{
// Used to build the store, and passed to Endpoint by the tests whose uploads should be accepted. A
// different text there makes the store refuse the request.
constexpr const char* kSecret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";

// The fields of one line as the writer quoted them ("a","b""c" -> a, b"c).
std::vector<std::string> SplitCsv(const std::string& line)
{
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < line.size())
    {
        // A failed expectation is recorded but does not stop the loop, so a malformed line still
        // yields fields for the comparison that follows.
        EXPECT_EQ(line[at], '"') << line;
        std::string field;
        ++at;
        for (; at < line.size(); ++at)
        {
            // Commas and line breaks between the quotes are ordinary characters here. A quote
            // followed by another stands for one quote and both are consumed; a quote followed by
            // anything else ends the field.
            if (line[at] != '"')
                field += line[at];
            else if (at + 1 < line.size() && line[at + 1] == '"')
                field += line[++at];
            else
                break;
        }
        fields.push_back(field);
        // For "a","b" the first closing quote is at index 2, so the next field opens at 4. After
        // the last field the step lands beyond the end, which finishes the outer loop.
        at += 2;  // the closing quote and the comma
    }
    return fields;
}

// Runs the real form with its real clips, a prompt menu to catch its questions, and a local store
// that records what is uploaded. Tests set the fields directly, then tick so the form can react,
// and read the result from the clips, the prompt or the store.
class FeedbackMenuTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        // The form's animation is made known before the form is created and shown, since its clips
        // come from there.
        KyMenuAnimData::AddFile("anim/bug_feedback", "bug_feedback");
        m_menus = KyMenuManager::GetInstance();
        ASSERT_TRUE(m_menus->RegisterMenu("EmptyLowMenu", new KyEmptyMenu(nullptr, nullptr), 0));
        m_prompt = new KyPromptMenu(nullptr, nullptr, m_menus);
        ASSERT_TRUE(m_menus->RegisterMenu("PromptMenu", m_prompt, 0));
        m_menu = new KyFeedbackMenu(nullptr, nullptr, m_menus);
        ASSERT_TRUE(m_menus->RegisterMenu("FeedbackMenu", m_menu, 0));
    }
    void TearDown() override
    {
        // The endpoint is shared by the whole process and would leak into the next test. The test
        // without an endpoint relies on this reset.
        KyS3Settings::SetUploadEndpoint(KyS3Settings());
        // Peeking avoids creating a creator in tests that never used one. If there is one, its
        // jobs finish before the menus they report to are destroyed.
        if (KyAsyncResourceCreator::PeekInstance() != nullptr)
            KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
        KyMenuManager::DestroyInstance();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyAsyncResourceCreator::DestroyInstance();
        KyGlyphDataFixture::TearDown();
    }
    void Open(int32_t type = -1)
    {
        // Set before the push, because the type is applied when the form is shown. With -1 the
        // form opens on bug, with 1 on feedback.
        m_menu->SetInitialReportType(type);
        m_menus->PushMenu("FeedbackMenu");
        ASSERT_TRUE(m_menus->IsMenuActive("FeedbackMenu"));
        Tick();
    }
    void Tick(int32_t frames = 1)
    {
        for (int32_t i = 0; i < frames; ++i)
            m_menus->Tick(1.0f / 60.0f);
    }
    // All three boxes are overwritten, so an empty string also wipes what an earlier case left.
    // The tick lets the form bring its submit button and hints up to date.
    void Fill(const char* line1, const char* text, const char* line2)
    {
        m_menu->GetLineBox1()->SetText(line1);
        m_menu->GetTextBox()->SetText(text);
        m_menu->GetLineBox2()->SetText(line2);
        Tick();
    }
    KyMovieClipRef Form(const char* child) const { return m_menu->GetForm()->GetClip()->GetChildByName(child); }
    void Endpoint(const char* secret) { m_store.UseAsUploadEndpoint(secret); }
    // Submits through the submit button (its press runs over a few frames)
    // and waits for the upload's end.
    void SubmitAndWait()
    {
        // Goes through the button, not Submit, so the press and its delay are covered too.
        m_menu->GetSubmitButton()->OnAcceptSelection(0);
        Tick(30);
        KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
        // The upload ends on the creator's side; the form needs one more tick to notice the
        // outcome and raise its prompt.
        Tick();
    }
    std::vector<PlatformHttpTestServer::Request> Puts() { return m_store.Puts(); }

    KyMenuManager* m_menus = nullptr;
    KyPromptMenu* m_prompt = nullptr;
    KyFeedbackMenu* m_menu = nullptr;
    // Declared before m_store, so it is constructed first and destroyed after the store.
    PlatformHttpTestHost m_host;
    KyObjectStoreTest::TestObjectStore m_store{kSecret};
};
}  // namespace

TEST(KyFeedbackReportTest, TheLineQuotesEveryFieldAndDoublesInnerQuotes)
{
    KyFeedbackMenu::Report report;
    report.type = "bug";
    report.category = "unknown";
    report.line1 = "the \"big\" gun, again";
    report.text = "line one\nline two";
    report.line2 = "";
    // Larger than a signed 32-bit number can hold: printed as signed it would come out as
    // -294967296.
    report.game.levelSeed = 4000000000u;
    report.game.levelFile = "city_02";
    report.game.guns = {"blaster", "", "", ""};
    report.game.relics = {"", "juice", "", ""};
    // Two decimals are written, so 12.345 becomes 12.35 and -3 becomes -3.00.
    report.game.cameraX = 12.345f;
    report.game.cameraY = -3.0f;
    const std::string line = KyFeedbackMenu::BuildFeedbackLine(report, "Dec 18 2026 03:00:00");
    // Looks at the raw line, because SplitCsv would undo the doubling. The second search finds the
    // comma before the field, and one further is the field's opening quote. If neither were found
    // the two sides would still differ, since npos plus one wraps to 0.
    EXPECT_EQ(line.find("\"the \"\"big\"\" gun, again\""), line.find(",\"the") + 1);
    EXPECT_EQ(line.back(), '"') << "no line ending";
    const std::vector<std::string> fields = SplitCsv(line);
    // The order is part of the format. Guns take indices 9 to 12 and relics 13 to 16, so "juice",
    // the second relic, is at 14; empty slots are written as empty fields so that the camera stays
    // at 17 and 18.
    const std::vector<std::string> expected = {
        "1", "Dec 18 2026 03:00:00", "bug", "unknown", "the \"big\" gun, again", "line one\nline two", "",
        "4000000000", "city_02", "blaster", "", "", "", "", "juice", "", "", "12.35", "-3.00"};
    EXPECT_EQ(fields, expected);
    EXPECT_EQ(int32_t(fields.size()), KyFeedbackMenu::kFieldCount);

    // The stamp is made fit for a file name: its space turns into a dash and its colons into
    // underscores.
    EXPECT_EQ(KyFeedbackMenu::MakeUploadKey("2026-12-18 03:04:05", "0123456789abcdef0123456789abcdef"),
              "opal3/feedback/feedback-2026-12-18-03_04_05-0123456789abcdef0123456789abcdef.csv");
    // An overlong stamp is cut so that the key ends at 255 characters.
    EXPECT_EQ(KyFeedbackMenu::MakeUploadKey(std::string(300, 'd').c_str(), "ab").size(), 255u);
}

// Gear goes to the next of four slots per active user with a profile, in
// user order: users without one take no slot.
TEST(KyFeedbackReportTest, TwoPlayersWithProfilesFillTheFirstTwoGearSlots)
{
    KyGameUserManagerBase users;
    KyGameUserBase seats[3];
    KyGameUserProfile profiles[2];
    const char* guns[2] = {"blaster", "shotgun"};
    for (int32_t i = 0; i < 2; ++i)
    {
        KyInventoryItem gun;
        gun.InitGun(KyInventoryItem::kGun, guns[i]);
        // The id is set before the gun is added, and the equipped slot then names the gun by that
        // same id. Without a matching id the worn gun could not be found in the inventory.
        gun.SetUniqueId(int32_t(profiles[i].GetInventory().NextItemId()));
        ASSERT_TRUE(profiles[i].GetInventory().AddGun(gun));
        profiles[i].GetEquippedItems().SetGunId(gun.GetUniqueId());
        profiles[i].SetValid(true);
    }
    // Slot 0 has no profile; slots 1 and 2 play.
    users.m_users[0] = &seats[0];
    users.m_users[1] = &seats[1];
    users.m_users[2] = &seats[2];
    // Seat 1 gets the first profile, so its blaster must end up in gear slot 0 although the user
    // sits at index 1. Indexing gear by user would put it one slot too far.
    seats[1].m_profile = &profiles[0];
    seats[2].m_profile = &profiles[1];
    KyFeedbackMenu::GameState state;
    KyFeedbackMenu::FillGameState(&users, state);
    // The seats are destroyed before the manager, which was declared first, so its pointers are
    // cleared while the seats still exist. The loop takes each pointer by reference; a copy would
    // leave the array unchanged.
    for (KyGameUserBase*& user : users.m_users)
        user = nullptr;
    EXPECT_EQ(state.guns, (std::array<std::string, 4>{"blaster", "shotgun", "", ""}));
    EXPECT_EQ(state.relics, (std::array<std::string, 4>{"", "", "", ""})) << "no relic worn";
    // No level is running in this test, so the level and camera values stay at their defaults.
    EXPECT_EQ(state.levelSeed, 0u);
    EXPECT_EQ(state.cameraX, 0.0f);
}

// A worn relic is named by its definition in the relic library; one whose
// definition is unknown, or no relic, leaves the slot empty.
TEST(KyFeedbackReportTest, AWornRelicIsNamedByItsDefinition)
{
    KyLootTestWorld world;
    KyRelicData mutation;
    mutation.m_name = "mutation";
    mutation.m_id = KyHash::Compute("mutation");
    // The library holds this one relic, so the hash of "unknown" finds no definition.
    world.Design().GetRelicLibrary()->SetRelics({mutation});
    KyGameUserManagerBase users;
    KyGameUserBase seats[3];
    KyGameUserProfile profiles[3];
    // One user per case: a known relic, a relic without a definition, and no relic.
    const uint32_t worn[3] = {KyHash::Compute("mutation"), KyHash::Compute("unknown"), 0};
    for (int32_t i = 0; i < 3; ++i)
    {
        profiles[i].SetValid(true);
        users.m_users[i] = &seats[i];
        seats[i].m_profile = &profiles[i];
        // The third user keeps a valid profile but wears nothing, which must give an empty slot
        // just as the missing definition does.
        if (worn[i] == 0)
            continue;
        KyInventoryItem relic;
        relic.InitRelic(KyInventoryItem::kRelic, worn[i]);
        relic.SetUniqueId(int32_t(profiles[i].GetInventory().NextItemId()));
        ASSERT_TRUE(profiles[i].GetInventory().AddRelic(relic));
        profiles[i].GetEquippedItems().SetRelicId(relic.GetUniqueId());
    }
    KyFeedbackMenu::GameState state;
    KyFeedbackMenu::FillGameState(&users, state);
    for (KyGameUserBase*& user : users.m_users)
        user = nullptr;
    EXPECT_EQ(state.relics, (std::array<std::string, 4>{"mutation", "", "", ""}));
}

TEST_F(FeedbackMenuTest, BugButtonsAnswerInsideTheirSlantedHalvesAndEqualCornersContainNothing)
{
    Open();
    // The points below are offsets from the clip's place in the world, so the cases hold wherever
    // the form lays out its buttons.
    Math::KyVector3 origin;
    Form("choice0").GetWorldPosition(origin);
    // The dividing line leans, which an upright box could not reproduce: x 0 belongs to bug at y
    // -70 but to feedback at y 70. The points at 4 and 19 on the middle line show a gap between
    // the halves, where neither button answers.
    const struct
    {
        float x, y;
        bool bug, feedback;
    } cases[] = {
        {-100, 0, true, false},  {150, 0, false, true}, {0, -70, true, false},   {0, 70, false, true},
        {-250, 0, false, false}, {23.5f, -72, false, true}, {-20, 70, true, false}, {150, 100, false, false},
        {4, 0, false, false}, {19, 0, false, true},
    };
    for (const auto& c : cases)
    {
        const Math::KyVector2 point(origin.x + c.x, origin.y + c.y);
        EXPECT_EQ(m_menu->GetBugButton()->ContainsPoint(point), c.bug) << c.x << ", " << c.y;
        EXPECT_EQ(m_menu->GetFeedbackButton()->ContainsPoint(point), c.feedback) << c.x << ", " << c.y;
    }
    // All four corners fall on one point, so the shape has no area and must not even contain that
    // point.
    m_menu->GetBugButton()->SetCorners(5, 5, 5, 5, 5, 5, 5, 5);
    Tick();
    EXPECT_FALSE(m_menu->GetBugButton()->ContainsPoint(Math::KyVector2(origin.x + 5, origin.y + 5)));
    EXPECT_FALSE(m_menu->GetBugButton()->ContainsPoint(Math::KyVector2(origin.x, origin.y)));
}

TEST_F(FeedbackMenuTest, TheCategoryListOpensOnGameplayAndWrapsBothWays)
{
    Open();
    KyFeedbackCategoryMenuItem* category = m_menu->GetCategoryItem();
    KyMovieClipRef box = Form("choice1");
    ASSERT_EQ(category->GetState(), KyFeedbackCategoryMenuItem::kClosedEmpty);
    EXPECT_STREQ(category->GetCategoryName(), "unknown");

    EXPECT_TRUE(category->OnAcceptSelection(0));
    EXPECT_TRUE(category->IsOpen());
    EXPECT_EQ(category->GetHighlight(), 0);
    EXPECT_TRUE(category->GetPulldown()->IsVisible());
    // The list's frame is the highlighted row plus 2: row 0 shows frame 2 and row 5 shows frame 7.
    EXPECT_EQ(category->GetPulldown()->GetClip()->GetCurrentFrame(), 2);
    Tick();
    EXPECT_TRUE(category->GetRowLabel(5)->IsVisible()) << "the open list names its rows";
    // The second argument is the direction: 0 moves up, 1 down, and 2 is sideways. An open list
    // reports all of them as handled, so the focus can't wander off to another item while it is
    // open.
    EXPECT_TRUE(category->OnNavigate(0, 0));
    EXPECT_EQ(category->GetHighlight(), 5) << "up from gameplay wraps to other";
    EXPECT_EQ(category->GetPulldown()->GetClip()->GetCurrentFrame(), 7);
    EXPECT_TRUE(category->OnNavigate(0, 1));
    EXPECT_EQ(category->GetHighlight(), 0) << "down from other wraps to gameplay";
    EXPECT_TRUE(category->OnNavigate(0, 2));
    EXPECT_EQ(category->GetHighlight(), 0) << "sideways moves nothing";

    // Backing out without an earlier choice shows the empty closed box.
    EXPECT_TRUE(category->OnBack(0));
    EXPECT_EQ(category->GetCategory(), -1);
    // The closed box has two looks: frame 1 while nothing is chosen and its last frame once a
    // category is.
    EXPECT_EQ(box.GetCurrentFrame(), 1);
    EXPECT_FALSE(category->GetPulldown()->IsVisible());
    Tick();
    EXPECT_FALSE(category->GetRowLabel(0)->IsVisible());
    EXPECT_FALSE(category->OnBack(0)) << "a closed list takes no back";
    EXPECT_FALSE(category->OnNavigate(0, 1));

    // Opens on row 0, steps down to 1 and 2, and the second accept chooses row 2.
    category->OnAcceptSelection(0);
    category->OnNavigate(0, 1);
    category->OnNavigate(0, 1);
    category->OnAcceptSelection(0);
    EXPECT_EQ(category->GetCategory(), 2);
    EXPECT_STREQ(category->GetCategoryName(), "visual");
    EXPECT_EQ(box.GetCurrentFrame(), box.GetTotalFrames());
    // Reopening starts on the chosen row; backing out keeps the choice.
    category->OnAcceptSelection(0);
    EXPECT_EQ(category->GetHighlight(), 2);
    // Moves the light to row 3 before backing out, so keeping category 2 proves that the highlight
    // alone changes nothing.
    category->OnNavigate(0, 1);
    category->OnBack(0);
    EXPECT_EQ(category->GetCategory(), 2);
    EXPECT_EQ(box.GetCurrentFrame(), box.GetTotalFrames());

    const char* names[] = {"gameplay", "audio", "visual", "menus", "hardware", "other", "unknown"};
    // Rows 0 to 5 have names of their own; -1 below them and 6 above them both fall back to
    // "unknown".
    for (int32_t i = -1; i <= 6; ++i)
        EXPECT_STREQ(KyFeedbackCategoryMenuItem::GetCategoryName(i), names[i < 0 ? 6 : i]) << i;
}

TEST_F(FeedbackMenuTest, TheOpenListFollowsThePointerAndATapOutsideClosesItUnchosen)
{
    Open();
    KyFeedbackCategoryMenuItem* category = m_menu->GetCategoryItem();
    category->OnAcceptSelection(0);
    Tick();
    KyBounds2D list;
    ASSERT_TRUE(category->GetBounds(list));
    // The open list's bounds span its six rows evenly, so 3.5 row heights down is the middle of
    // row 3.
    const float row = (list.m_bottom - list.m_top) / 6.0f;
    const float x = (list.m_left + list.m_right) * 0.5f;
    EXPECT_TRUE(category->PointerAt(0, Math::KyVector2(x, list.m_top + row * 3.5f)));
    EXPECT_EQ(category->GetHighlight(), 3);
    // PointerAt reports whether the highlight changed, not whether the list was hit.
    EXPECT_FALSE(category->PointerAt(0, Math::KyVector2(x, list.m_top + row * 3.6f))) << "the same row";
    // At 4.5 the tap itself lies over row 4, yet category 3 is chosen: a tap confirms the
    // highlight and does not move it first.
    EXPECT_TRUE(category->TapAt(0, Math::KyVector2(x, list.m_top + row * 4.5f)));
    EXPECT_EQ(category->GetCategory(), 3) << "a tap on the list chooses the lit row";

    category->OnAcceptSelection(0);
    Tick();
    // Lights row 4, so that a tap outside which chose the lit row by mistake would show up as
    // category 4.
    category->OnNavigate(0, 1);
    EXPECT_FALSE(category->TapAt(0, Math::KyVector2(list.m_left - 100.0f, list.m_top)));
    EXPECT_FALSE(category->IsOpen());
    EXPECT_EQ(category->GetCategory(), 3) << "a tap outside closes the list without choosing";
}

TEST_F(FeedbackMenuTest, SubmitNeedsLineBoxOneAndTheTextBoxButNoCategory)
{
    Open();
    const struct
    {
        const char* line1;
        const char* text;
        const char* line2;
        bool category;
        bool ready;
    } cases[] = {
        {"", "", "", false, false},          {"title", "", "contact", true, false},
        {"", "what happened", "x", true, false}, {"title", "what happened", "", false, true},
        {"title", "what happened", "me", true, true},
    };
    for (const auto& c : cases)
    {
        // The cases share one showing of the form, so each begins by dropping the category the
        // last one chose.
        m_menu->GetCategoryItem()->Reset();
        if (c.category)
        {
            // The first accept opens the list with row 0 lit and the second one chooses it.
            m_menu->GetCategoryItem()->OnAcceptSelection(0);
            m_menu->GetCategoryItem()->OnAcceptSelection(0);
        }
        Fill(c.line1, c.text, c.line2);
        EXPECT_EQ(m_menu->GetSubmitButton()->IsEnabled(), c.ready) << c.line1 << "/" << c.text;
        EXPECT_EQ(Form("submit").GetCurrentFrame(), c.ready ? 2 : 1);
        // The three marks follow the category, line box 1 and the text box on their own. The
        // category's mark takes part although the button does not wait for it: the fourth case is
        // ready with this mark still on frame 1.
        EXPECT_EQ(Form("submit").GetChild("req0").GetCurrentFrame(), c.category ? 2 : 1);
        EXPECT_EQ(Form("submit").GetChild("req1").GetCurrentFrame(), c.line1[0] ? 2 : 1);
        EXPECT_EQ(Form("submit").GetChild("req2").GetCurrentFrame(), c.text[0] ? 2 : 1);
        EXPECT_EQ(Form("greytxt2").IsVisible(), c.line2[0] == '\0');
    }
}

TEST_F(FeedbackMenuTest, InTheFrontEndTheReportCarriesSeedZeroNoLevelAndCameraZero)
{
    Open(1);
    Fill("Menu \"glitch\"", "It flickers, twice.", "");
    // Builds the report from the form as it stands, without submitting, so no store or upload is
    // involved.
    const KyFeedbackMenu::Report report = m_menu->FillReport();
    EXPECT_STREQ(report.type.CStr(), "feedback") << "the survey opens the form on feedback";
    const std::vector<std::string> fields = SplitCsv(KyFeedbackMenu::BuildFeedbackLine(report, "stamp"));
    ASSERT_EQ(fields.size(), 19u);
    EXPECT_EQ(fields[2], "feedback");
    EXPECT_EQ(fields[3], "unknown") << "no category chosen";
    EXPECT_EQ(fields[4], "Menu \"glitch\"");
    EXPECT_EQ(fields[5], "It flickers, twice.");
    EXPECT_EQ(fields[7], "0");
    EXPECT_EQ(fields[8], "");
    // Four gun fields followed by four relic fields. The message adds one because it counts fields
    // from 1.
    for (int32_t i = 9; i < 17; ++i)
        EXPECT_EQ(fields[i], "") << "no players: no gear in field " << i + 1;
    EXPECT_EQ(fields[17], "0.00");
    EXPECT_EQ(fields[18], "0.00");

    // The next showing opens on bug again, with the boxes emptied.
    m_menus->RemoveMenu("FeedbackMenu");
    Open();
    EXPECT_STREQ(m_menu->FillReport().type.CStr(), "bug");
    EXPECT_STREQ(m_menu->GetLineBox1()->GetText(), "");
}

TEST_F(FeedbackMenuTest, BackEndsTypingFirstThenAsksBeforeLeaving)
{
    Open();
    m_menu->GetTextBox()->BeginEditing();
    // Both presses of back are taken by the form; only the second one, with no box being edited,
    // raises the prompt.
    EXPECT_TRUE(m_menu->OnBack(0));
    EXPECT_FALSE(m_menu->GetTextBox()->IsEditing());
    EXPECT_FALSE(m_menus->IsMenuActive("PromptMenu"));
    EXPECT_TRUE(m_menu->OnBack(0));
    ASSERT_TRUE(m_menus->IsMenuActive("PromptMenu"));
    EXPECT_EQ(m_prompt->GetButtonMode(), 1);
    // Answer 2 is the prompt's No and answer 0 its yes.
    m_prompt->AnswerPrompt(2);
    EXPECT_TRUE(m_menus->IsMenuActive("FeedbackMenu")) << "No keeps the form";
    m_menu->OnBack(0);
    m_prompt->AnswerPrompt(0);
    EXPECT_FALSE(m_menus->IsMenuActive("FeedbackMenu"));
}

// The exit prompt's answer belongs to the form that asked: a form that went
// while its prompt stayed up is not called back, so a later form stays open.
TEST_F(FeedbackMenuTest, AnExitPromptLeftBehindDoesNotCloseTheNextForm)
{
    Open();
    EXPECT_TRUE(m_menu->OnBack(0));
    ASSERT_TRUE(m_menus->IsMenuActive("PromptMenu"));
    m_menus->RemoveMenu("FeedbackMenu");
    Tick();
    ASSERT_FALSE(m_menus->IsMenuActive("FeedbackMenu"));
    ASSERT_TRUE(m_menus->IsMenuActive("PromptMenu"));
    // This shows the same KyFeedbackMenu object again, so comparing addresses could not tell the
    // two forms apart. The prompt's answer has to be tied to the showing that asked.
    Open();
    m_prompt->AnswerPrompt(0);
    Tick();
    EXPECT_TRUE(m_menus->IsMenuActive("FeedbackMenu")) << "the old form's yes does not close the new one";
}

TEST_F(FeedbackMenuTest, TheReportGoesUpOnlyOnStatus200AndAFailureKeepsTheForm)
{
    // The upload runs as a job of the creator, so the creator is brought up before anything is
    // submitted.
    KyAsyncResourceCreator::GetInstance();
    Endpoint(kSecret);
    Open();
    Fill("Gun jams", "The \"blaster\" stops, sometimes.", "me@example.org");
    ASSERT_TRUE(m_menu->GetSubmitButton()->IsEnabled());
    SubmitAndWait();
    // Asserted, not merely expected, because the next line reads the first request.
    ASSERT_EQ(Puts().size(), 1u);
    const PlatformHttpTestServer::Request put = Puts()[0];
    EXPECT_EQ(put.Header("Content-Type"), "text/csv");
    // The path is the bucket followed by the key. Searching backwards from position 0 can match at
    // the very start only, so this is a prefix test.
    EXPECT_TRUE(put.m_path.rfind("/bucket/opal3/feedback/feedback-", 0) == 0) << put.m_path;
    EXPECT_EQ(put.m_path.substr(put.m_path.size() - 4), ".csv");
    const std::vector<std::string> fields = SplitCsv(put.m_body);
    ASSERT_EQ(fields.size(), 19u);
    EXPECT_EQ(fields[2], "bug");
    EXPECT_EQ(fields[5], "The \"blaster\" stops, sometimes.");
    EXPECT_EQ(m_store.Object(put.m_path), put.m_body);
    ASSERT_TRUE(m_menus->IsMenuActive("PromptMenu"));
    // The kind tells the success prompt apart; answering it is what closes the form, not the end
    // of the upload.
    EXPECT_EQ(m_prompt->GetSettings().kind, 5);
    m_prompt->AnswerPrompt(0);
    EXPECT_FALSE(m_menus->IsMenuActive("FeedbackMenu")) << "sent: the form closes";

    // The store refuses the next one (403): the form stays with its texts and
    // will not send again in this showing.
    Endpoint("not the secret");
    Open();
    Fill("Second", "Another report", "");
    SubmitAndWait();
    // The refused request reached the store as well and is counted, so the total is two although
    // one object was stored.
    EXPECT_EQ(Puts().size(), 2u);
    ASSERT_TRUE(m_menus->IsMenuActive("PromptMenu"));
    m_prompt->AnswerPrompt(0);
    EXPECT_TRUE(m_menus->IsMenuActive("FeedbackMenu"));
    EXPECT_STREQ(m_menu->GetLineBox1()->GetText(), "Second");
    EXPECT_STREQ(m_menu->GetTextBox()->GetText(), "Another report");
    EXPECT_TRUE(m_menu->IsSubmitted());
    // Calls Submit directly, past the button, to show that the form itself turns down a second
    // report after a failure.
    m_menu->Submit(0);
    EXPECT_FALSE(m_menu->IsUploadRunning());
    // A job wrongly started by the call above would reach the store during this wait and show in
    // the count.
    KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
    EXPECT_EQ(Puts().size(), 2u) << "one report a showing";
}

TEST_F(FeedbackMenuTest, ACancelledUploadDoesNotStopTheNextReport)
{
    KyAsyncResourceCreator::GetInstance();
    Endpoint(kSecret);
    // Set before the submit so that the upload is certain to be still running when it is
    // cancelled.
    m_store.m_stall.store(true);
    Open();
    Fill("Stalled", "The store is slow", "");
    // SubmitAndWait won't do here: it waits for the upload's end, and the cancel has to come
    // before that.
    m_menu->Submit(0);
    ASSERT_TRUE(m_menu->IsUploadRunning());
    m_menu->CancelUpload();
    // The store answers only once the job has given up.
    KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
    m_store.m_stall.store(false);
    // The form learns of the cancelled job on its tick and raises the same kind of question as
    // after a refusal.
    Tick();
    ASSERT_TRUE(m_menus->IsMenuActive("PromptMenu"));
    m_prompt->AnswerPrompt(0);
    EXPECT_TRUE(m_menus->IsMenuActive("FeedbackMenu")) << "a cancelled upload fails";

    // A report can be sent once per showing, so the form has to be closed and opened again. The
    // earlier cancel must not carry over to the new upload.
    m_menus->RemoveMenu("FeedbackMenu");
    Open();
    Fill("Again", "The store answers now", "");
    SubmitAndWait();
    ASSERT_TRUE(m_menus->IsMenuActive("PromptMenu"));
    m_prompt->AnswerPrompt(0);
    EXPECT_FALSE(m_menus->IsMenuActive("FeedbackMenu")) << "the next report is sent";
}

TEST_F(FeedbackMenuTest, WithoutAnEndpointNothingIsSentAndTheFormStays)
{
    KyAsyncResourceCreator::GetInstance();
    Open();
    Fill("No store", "Nothing configured", "");
    // The submit is accepted by the form and fails later: the prompt still appears, but no request
    // reaches the store.
    SubmitAndWait();
    EXPECT_TRUE(Puts().empty());
    ASSERT_TRUE(m_menus->IsMenuActive("PromptMenu"));
    m_prompt->AnswerPrompt(0);
    EXPECT_TRUE(m_menus->IsMenuActive("FeedbackMenu"));
}

namespace
{
// Whether the form's clip at the path is drawn: every clip on the path shown
// and at full size (a placeholder's second frame scales its hint away).
bool FormPathShown(KyMovieClipObject* form, const std::string& path)
{
    // Starts out invalid, which marks the first name of the path: that one is looked up in the
    // form, the later ones in the clip found before.
    KyMovieClipRef at;
    size_t start = 0;
    while (start <= path.size())
    {
        // A missing dot gives npos, which the minimum turns into the end of the path. For "a.b"
        // the names are "a" from 0 and "b" from 2, after which start is 4 and the loop ends.
        const size_t dot = std::min(path.find('.', start), path.size());
        const std::string name = path.substr(start, dot - start);
        at = at.IsValid() ? at.GetChild(name.c_str()) : form->GetChildByName(name.c_str());
        // One hidden or collapsed clip anywhere on the path hides everything below it, so the walk
        // stops there. A name that isn't found counts as not shown.
        if (!at.IsValid() || !at.IsVisible() || at.GetScaleX() == 0.0f || at.GetScaleY() == 0.0f)
            return false;
        start = dot + 1;
    }
    return true;
}
}  // namespace

// The form's own words (the report types, the boxes' hints, the send bar's
// words) are drawn at their anchors in the form, each a text of the
// dictionary; a box's hint shows only while the box is empty and not being
// edited, the category's only while none is chosen, and after the form is
// opened again every hint is back on its anchor.
TEST_F(FeedbackMenuTest, TheFormWritesItsWordsAtItsAnchorsAndEachHintOnlyOverAnEmptyBox)
{
    KyShippedDictionaries texts;
    texts.Load(0);
    Open();
    KyMovieClipObject* form = m_menu->GetForm()->GetClip();
    // Run once on the first showing and again after the form is reopened. An assertion that fails
    // inside returns from the lambda alone, and the rest of the test goes on.
    auto expectWordsOnAnchors = [&] {
        for (int32_t i = 0; i < KyFeedbackMenu::kFormTextCount; ++i)
        {
            const KyFeedbackMenu::FormText& entry = KyFeedbackMenu::kFormTexts[i];
            SCOPED_TRACE(entry.anchor);
            KyScreenFontRenderDelegate* text = m_menu->GetFormText(i);
            ASSERT_NE(text, nullptr);
            const KyMovieClipRef anchor = form->GetChildByPath(entry.anchor);
            ASSERT_TRUE(anchor.IsValid()) << "the form has no such anchor";
            // Compares the clips themselves, so a text that merely happens to be drawn at the same
            // position does not pass.
            EXPECT_EQ(text->GetOwnerClip(), anchor.GetClip()) << "not drawn at its anchor";
            const char* shown = text->ResolveText();
            ASSERT_NE(shown, nullptr) << "the dictionary has no " << entry.key;
            EXPECT_GT(std::strlen(shown), 0u);
        }
    };
    expectWordsOnAnchors();
    for (const char* words : {"choice0.bugtxt", "choice0.feedbacktxt", "submit.submittxt"})
        EXPECT_TRUE(FormPathShown(form, words)) << words;

    const char* const hints[] = {"choice1.categorytxt", "greytxt0.hint", "greytxt1.hint", "greytxt2.hint"};
    const struct
    {
        const char* line1;
        const char* text;
        const char* line2;
        bool category;
        bool editLine1;
        // In the same order as the hint paths above, since one index walks both.
        bool shown[4];  // category, line box 1, text box, line box 2
    } cases[] = {
        {"", "", "", false, false, {true, true, true, true}},
        {"title", "", "me", true, false, {false, false, true, false}},
        {"", "what happened", "", false, false, {true, true, false, true}},
        {"", "", "", false, true, {true, false, true, true}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.line1) + "/" + c.text + "/" + c.line2);
        m_menu->GetCategoryItem()->Reset();
        if (c.category)
        {
            m_menu->GetCategoryItem()->OnAcceptSelection(0);
            m_menu->GetCategoryItem()->OnAcceptSelection(0);
        }
        // Editing begins before Fill, whose tick then updates the hints while the box is empty but
        // in use. That is the fourth case: line box 1 loses its hint without any text.
        if (c.editLine1)
            m_menu->GetLineBox1()->BeginEditing();
        Fill(c.line1, c.text, c.line2);
        for (int32_t h = 0; h < 4; ++h)
            EXPECT_EQ(FormPathShown(form, hints[h]), c.shown[h]) << hints[h];
        // Called after every case, edited or not, so that the next one does not inherit an open
        // box.
        m_menu->GetLineBox1()->EndEditing();
    }
    m_menus->RemoveMenu("FeedbackMenu");
    Open();
    expectWordsOnAnchors();
    for (const char* hint : hints)
        EXPECT_TRUE(FormPathShown(form, hint)) << hint;
}
// The form's focus marks are clips the menu can show and hide: the chosen
// type's keyboard mark while its button has the focus, and one box's frame
// at a time, following the focus down the form.
TEST_F(FeedbackMenuTest, TheFocusMarksAreClipsThatFollowTheFocusDownTheForm)
{
    Open();
    const char* const marks[] = {"highlight0", "highlight1", "highlight2", "highlight3"};
    // A missing clip would also read as not visible, so the marks are first shown to exist;
    // otherwise the checks for hidden ones below would prove nothing.
    for (const char* mark : marks)
        ASSERT_TRUE(Form(mark).IsValid()) << mark << " is no clip the menu can hide";
    KyMovieClipRef choice0 = Form("choice0");
    ASSERT_TRUE(choice0.GetChild("ikNode_1").IsValid());
    ASSERT_TRUE(choice0.GetChild("highlight").IsValid());
    ASSERT_TRUE(Form("submit").GetChild("highlight").IsValid());
    EXPECT_TRUE(choice0.GetChild("ikNode_1").IsVisible()) << "the bug button has the focus";
    EXPECT_FALSE(choice0.GetChild("highlight").IsVisible());
    for (const char* mark : marks)
        EXPECT_FALSE(Form(mark).IsVisible()) << mark;
    // Down the form: the category, line box 1, the text box, line box 2.
    for (int32_t step = 0; step < 4; ++step)
    {
        SCOPED_TRACE(step);
        m_menu->OnNavigate(0, 1);
        Tick();
        EXPECT_FALSE(choice0.GetChild("ikNode_1").IsVisible());
        // All four marks are checked at each step, so a frame left lit on the box just departed
        // fails as surely as one that is missing.
        for (int32_t m = 0; m < 4; ++m)
            EXPECT_EQ(Form(marks[m]).IsVisible(), m == step) << marks[m];
    }
}
