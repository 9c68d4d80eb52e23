// The save-slot chooser against the real profile manager over a storage the
// test serves: the summaries' load order and retries, the rows' texts, the
// play mode's refusals, deletes and renames, and a renamed slot read back by
// a new manager (as after a restart).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/KyDictionary.h"
#include "engine/core/KyHash.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/core/KySmartPointer.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyLocalizationResourceReader.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "engine/ui/KyMenuItemLabel.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "engine/ui/KyMenuItemListBoxItem.h"
#include "engine/ui/KyMenuUtils.h"
#include "engine/ui/KyMenuItemTextInput.h"
#include "engine/ui/KyMenuManager.h"
#include "game/data/KyGunData.h"
#include "game/menus/KyChooseSlotMenuItem.h"
#include "engine/anim/KyFlashRenderDelegate.h"
#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "game/pickups/KyPlayerSetupEquipmentPreviewMenuItem.h"
#include "tests/game/profile/KyLootTestWorld.h"
#include "game/menus/KyChooseSlotPromptMenuItem.h"
#include "game/menus/KyEmptyMenu.h"
#include "game/menus/KyGameMenuEstablishController.h"
#include "game/menus/KyInviteStatusMenuItem.h"
#include "game/menus/KyTextInputMenu.h"
#include "game/profile/KyProfileLabelText.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/game/profile/KyProfileManagerTestSupport.h"

namespace
{
using Item = KyChooseSlotMenuItem;

// Fills a real profile and writes it with the game's own serializer, so the stored text has the
// form the manager reads back. Bit 0 of versionFlags decides whether play mode 2 accepts the slot.
// The result is a std::string because the fixed string it is made from ends with this function.
std::string StoredProfile(const char* label, uint64_t playSeconds, int32_t versionFlags)
{
    KyGameUserProfile stored;
    stored.m_uuid.Create();
    stored.SetUserLabel(label);
    stored.SetTotalPlayTime(int64_t(playSeconds));
    stored.m_profileVersionFlags = uint32_t(versionFlags);
    KyStringFixed<0> text;
    KyGameUserProfile::SaveToString(text, &stored, 0, 0);
    return text.CStr();
}

// Puts a real profile manager on top of a fake storage that answers when Serve is called. A test
// can therefore look at, count or fail the queued operations between a request and its answer.
class ChooseSlotMenuItemTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        m_menus = KyMenuManager::GetInstance();
        ASSERT_TRUE(m_menus->RegisterMenu("EmptyLowMenu", new KyEmptyMenu(nullptr, nullptr), 0));
        m_input = new KyTextInputMenu(nullptr, nullptr, m_menus);
        ASSERT_TRUE(m_menus->RegisterMenu("TextInputMenu", m_input, 0));
        // File names count from 1 and slots from 0, so user3.dat is slot 2 and user5.dat slot 4.
        // The play times lie on edges of the display: 3599 s shows as 00:59:59 and 36000 s as
        // 10:00:00. The last argument gives slot 2 the version bit that slot 4 lacks.
        m_storage.m_files["vykb_save/user3.dat"] = StoredProfile("Slot three", 3599, 1);
        m_storage.m_files["vykb_save/preferences3.xml"] = "<preferences/>";
        m_storage.m_files["vykb_save/user5.dat"] = StoredProfile("Old one", 36000, 0);
        m_manager = std::make_unique<KyGameUserProfileManager>(&m_seats.m_users, &m_preferences, &m_storage);
        // The English texts as the program reads them (through the resources).
        m_previousReader = KyDictionary::GetResourceReader();
        // The reader in use was saved just before, because Install replaces it and TearDown has to
        // put it back. The language table is loaded last, since it is read through the reader and
        // for the language set here.
        KyLocalizationResourceReader::Install();
        KyLocalizationUtils::SetLanguageId(0);
        KyLocalizationManager::GetInstance()->LoadLanguageTable();
    }
    void TearDown() override
    {
        KyDictionary::SetResourceReader(m_previousReader);
        KyLocalizationManager::DestroyInstance();
        // Null when a test has not started a chooser, as in the one on label formats, or when it
        // has already destroyed its own. The chooser goes before the manager because it was given
        // a bare pointer to it.
        if (m_item.Get() != nullptr)
            m_item->Destroy();
        m_item = nullptr;
        // Released while the users, the preferences and the storage it was built on still exist.
        // The menus, with the text entry that m_input points at, go after it.
        m_manager.reset();
        KyMenuManager::DestroyInstance();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyGlyphDataFixture::TearDown();
    }
    // May be called again within a test: an earlier chooser is destroyed before the pointer is
    // replaced. Tests that must set a callback or a query before loading begins build the chooser
    // themselves instead.
    void Start()
    {
        if (m_item.Get() != nullptr)
            m_item->Destroy();
        m_item = new Item(&m_seats.m_users, m_menus, m_manager.get());
        m_item->Start(&m_seats.m_platformUsers[0]);
    }
    // One frame of the item and the manager, with storage served when asked.
    void Frame(bool serve = true)
    {
        // The order lets a request travel the whole way in one frame: the chooser asks, the
        // manager turns the request into storage operations, and the storage answers last.
        m_item->Tick(0.016f);
        m_manager->Update(0.016f);
        if (serve)
            m_storage.Serve();
    }
    // Returns without a word when 20 s of real time have passed, so a caller has to check the
    // condition again afterwards. The limit keeps a state that never comes from hanging the whole
    // run.
    template <typename Done>
    void FramesUntil(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // A slot counts as settled when it holds a profile, is empty or could not be read. Loading,
    // waiting for a delete and deleting all count as unsettled, so the function also serves to
    // wait for the reload after a delete.
    bool AllLoaded() const
    {
        for (int32_t slot = 0; slot < Item::kSlotCount; ++slot)
        {
            const int32_t status = m_item->GetSlotStatus(slot);
            if (status != Item::kHoldsProfile && status != Item::kEmpty && status != Item::kUnreadable)
                return false;
        }
        return true;
    }

    KyProfileTestOnline m_online;
    KyProfileTestUsers m_seats{1};
    KyProfileFakeStorage m_storage;
    KyGamePreferencesManager m_preferences;
    // Declared behind the users, storage and preferences it points at. Members are destroyed in
    // reverse order, so it would go first even if TearDown had not released it.
    std::unique_ptr<KyGameUserProfileManager> m_manager;
    KyMenuManager* m_menus = nullptr;
    KyTextInputMenu* m_input = nullptr;
    KySmartPointer<Item> m_item;
    KyDictionary::ResourceReader m_previousReader = nullptr;
};
}  // namespace

TEST(ChooseSlotMenuItemFormatTest, PlayTimesAndLabelsAsTheRowsShowThem)
{
    // Hours take at least two digits and the display stops at 999:59:59, which is 3599999 s; one
    // second more shows the same. The value 2^40 has 32 zero bits at its low end, so a cut to 32
    // bits would show 00:00:00 and fail.
    const struct
    {
        uint64_t seconds;
        const char* shown;
    } kTimes[] = {{0, "00:00:00"},          {3599, "00:59:59"},         {35999, "09:59:59"},
                  {36000, "10:00:00"},      {3599998, "999:59:58"},     {3599999, "999:59:59"},
                  {3600000, "999:59:59"},   {uint64_t(1) << 40, "999:59:59"}};
    for (const auto& row : kTimes)
        EXPECT_STREQ(Item::FormatPlayTime(row.seconds).CStr(), row.shown) << row.seconds;

    // The limit is 24 bytes, not 24 letters. In the row with the accented letter, 23 plain letters
    // are followed by two bytes; a cut at 24 would keep half a letter, so 23 bytes remain. Null
    // gives an empty label.
    const struct
    {
        const char* typed;
        const char* kept;
    } kLabels[] = {{"short", "short"},
                   {"exactly twenty-four char", "exactly twenty-four char"},
                   {"twenty-five characters!!", "twenty-five characters!!"},
                   {"twenty-five characters!!x", "twenty-five characters!!"},
                   // A two-byte letter across the 24th byte is left out whole.
                   {"abcdefghijklmnopqrstuvw\xC3\xA9", "abcdefghijklmnopqrstuvw"},
                   {nullptr, ""}};
    for (const auto& row : kLabels)
        EXPECT_STREQ(Item::CutLabel(row.typed).CStr(), row.kept) << (row.typed != nullptr ? row.typed : "null");
}

TEST_F(ChooseSlotMenuItemTest, SummariesLoadOneAtATimeInSlotOrderAndFillTheRows)
{
    Start();
    EXPECT_EQ(m_item->GetStateCode(), Item::kCodeRunning);
    std::vector<std::string> profileLoads;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A loop of its own in place of FramesUntil, because it has to look between the steps: at the
    // number of loading slots right after the chooser's tick, and at the queue after the manager's
    // update.
    while (!AllLoaded() && std::chrono::steady_clock::now() < deadline)
    {
        m_item->Tick(0.016f);
        EXPECT_LE(m_item->CountSlotsWithStatus(Item::kLoading), 1);
        m_manager->Update(0.016f);
        // Read before Serve, while the operations are still waiting. Asking for "/user" in the
        // path keeps out the preferences files, which lie in the same folder and would upset the
        // count of eight.
        for (const auto& operation : m_storage.m_queue)
            if (operation.kind == 0 && operation.path.find("/user") != std::string::npos)
                profileLoads.push_back(operation.path);
        m_storage.Serve();
    }
    ASSERT_TRUE(AllLoaded());
    // One load for each of the eight slots, in the order user1.dat to user8.dat. A slot without a
    // file is not asked for again, so the six empty ones add nothing to the count.
    ASSERT_EQ(profileLoads.size(), 8u);
    for (int32_t slot = 0; slot < 8; ++slot)
        EXPECT_EQ(profileLoads[size_t(slot)], "vykb_save/user" + std::to_string(slot + 1) + ".dat");

    EXPECT_EQ(m_item->GetSlotStatus(2), Item::kHoldsProfile);
    EXPECT_EQ(m_item->GetSlotStatus(4), Item::kHoldsProfile);
    EXPECT_EQ(m_item->GetSlotStatus(0), Item::kEmpty);
    const KySaveSlotMenuItem* three = m_item->GetSaveSlotItem(2);
    EXPECT_STREQ(three->GetUserLabel(), "Slot three");
    EXPECT_STREQ(three->GetLine1Text(), "Played 00:59:59");
    EXPECT_STREQ(m_item->GetSaveSlotItem(4)->GetLine1Text(), "Played 10:00:00");
    EXPECT_STREQ(m_item->GetSaveSlotItem(0)->GetLine0Text(), "empty");
    EXPECT_EQ(m_item->GetSaveSlotItem(0)->GetSlotNumber(), 1);
}

// An occupied row shows the profile's alien head in its hat at the row's
// "headpreview"; an empty row and a hat the armory lacks show none.
TEST_F(ChooseSlotMenuItemTest, OccupiedRowsShowTheProfilesHeadAtTheirHeadPlace)
{
    KyMenuAnimData::AddFile("anim/hud", "hud");
    // The world is made before the chooser starts, so that its armory is there when the loaded
    // rows look up their hats.
    KyLootTestWorld world;
    Start();
    FramesUntil([this] { return AllLoaded(); });
    ASSERT_TRUE(AllLoaded());
    Frame();
    KySaveSlotMenuItem* three = m_item->GetSaveSlotItem(2);
    ASSERT_NE(three->GetHeadPreview(), nullptr) << "the profile wears hat 0";
    EXPECT_STREQ(three->GetHeadPreview()->GetModelName(), "duvev.head0.clip");
    ASSERT_NE(three->GetHeadDelegate(), nullptr);
    const KyMovieClipObject* clip = three->GetClipItem()->GetClip();
    ASSERT_NE(clip, nullptr);
    KyMovieClipRef place = const_cast<KyMovieClipObject*>(clip)->GetChildByPath("headpreview");
    ASSERT_TRUE(place.IsValid()) << "ui.saveslot has its head place";
    // The delegate has to hang on the very clip found by name. Comparing the owner clip, and not a
    // position, also catches a head that is attached elsewhere and merely drawn in the right spot.
    EXPECT_EQ(three->GetHeadDelegate()->GetOwnerClip(), place.GetClip());
    EXPECT_EQ(m_item->GetSaveSlotItem(0)->GetHeadPreview(), nullptr) << "an empty slot";

    // The row already shows a head at this point, so an unknown hat must take the old one away and
    // not just fail to add a new one. The next call brings a head back; its last argument, 6, is
    // the palette key read below.
    three->SetHeadPreview(99, 0, 0);
    EXPECT_EQ(three->GetHeadPreview(), nullptr) << "a hat the armory lacks";
    three->SetHeadPreview(1, 5, 6);
    ASSERT_NE(three->GetHeadPreview(), nullptr);
    EXPECT_EQ(three->GetHeadPreview()->GetPaletteKey(), 6u) << "the head wears the profile's palette";
}

TEST_F(ChooseSlotMenuItemTest, ASlotThatFailsFourTimesShowsErrorAndCanStillBeDeleted)
{
    // Added after the manager was made but before the chooser starts, so the first read of slot 1
    // already finds the file and its failure is the storage's doing.
    m_storage.m_files["vykb_save/user2.dat"] = StoredProfile("Unlucky", 10, 1);
    Start();
    int32_t failures = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_item->GetSlotStatus(1) != Item::kUnreadable && std::chrono::steady_clock::now() < deadline)
    {
        m_item->Tick(0.016f);
        m_manager->Update(0.016f);
        // Runs between the manager's update and Serve, so the failure is in place before the
        // answer is given. The status is set again for each queued access and the accesses are
        // counted: the first read and three repeats make four.
        for (size_t i = 0; i < m_storage.m_queue.size(); ++i)
            if (m_storage.m_queue[i].path == "vykb_save/user2.dat")
            {
                m_storage.m_forcedStatus["vykb_save/user2.dat"] = kStorageStatusFailed;
                ++failures;
            }
        m_storage.Serve();
    }
    EXPECT_EQ(failures, 4);
    EXPECT_EQ(m_item->GetSlotStatus(1), Item::kUnreadable);
    EXPECT_STREQ(m_item->GetSaveSlotItem(1)->GetLine0Text(), "error");
    EXPECT_EQ(m_item->GetSaveSlotItem(1)->GetCurrentLevel(), 0);
    // The failed slot must not hold up the ones behind it, so the remaining slots are loaded to
    // the end before the delete is tried.
    FramesUntil([this] { return AllLoaded(); });

    // Deletable: the prompt asks Yes or No, and only a held accept deletes the file.
    m_item->SelectRow(1);
    EXPECT_TRUE(m_item->IsSlotDeletable(1));
    EXPECT_TRUE(m_item->OnDelete(0));
    EXPECT_STREQ(m_item->GetStateName(), "Deleting");
    ASSERT_TRUE(m_item->GetPrompt()->IsShowing());
    // These settings differ from the prompt's defaults, whose label ids are 4 and 6 and which
    // accept a plain press. The reference points into the prompt and is read while the question is
    // still showing.
    const KyChooseSlotPromptSettings& asked = m_item->GetPrompt()->GetSettings();
    EXPECT_EQ(asked.acceptLabelId, 2);
    EXPECT_EQ(asked.backLabelId, 3);
    EXPECT_TRUE(asked.holdToAccept);
    ASSERT_EQ(m_item->GetPrompt()->GetLineCount(), 4);
    EXPECT_STREQ(m_item->GetPrompt()->GetLine(0), "Delete this save?");
    EXPECT_FALSE(m_item->OnAcceptSelection(0)) << "a plain accept is not a confirmation";
    // A few full frames with the storage served, so that a delete begun by the plain accept would
    // have changed the slot's status by now.
    for (int32_t i = 0; i < 3; ++i)
        Frame();
    EXPECT_TRUE(m_item->GetPrompt()->IsShowing());
    EXPECT_EQ(m_item->GetSlotStatus(1), Item::kUnreadable);
    // The answer closes the prompt and returns the chooser to Running at once, while the file is
    // still there. The delete itself needs further frames, which is why the status and the storage
    // are checked after a wait.
    EXPECT_TRUE(m_item->OnHoldSelectComplete(0));
    EXPECT_STREQ(m_item->GetStateName(), "Running");
    FramesUntil([this] { return m_item->GetSlotStatus(1) == Item::kEmpty; });
    EXPECT_EQ(m_item->GetSlotStatus(1), Item::kEmpty);
    EXPECT_EQ(m_storage.m_files.count("vykb_save/user2.dat"), 0u);
}

TEST_F(ChooseSlotMenuItemTest, PlayModeTwoRefusesOlderProfilesForChoosingAndRenaming)
{
    Start();
    m_item->SetPlayMode(2);
    FramesUntil([this] { return AllLoaded(); });
    // Slot 5 ("Old one") lacks version bit 0, slot 3 has it.
    EXPECT_TRUE(m_item->IsSlotLockedForPlayMode(4));
    EXPECT_FALSE(m_item->IsRowEnabled(4));
    EXPECT_FALSE(m_item->IsSlotLockedForPlayMode(2));
    EXPECT_TRUE(m_item->IsRowEnabled(2));
    // The brightness of a row is brought up to date in a tick, so a frame has to pass before it is
    // read, whereas the lock queries above answer without one.
    Frame();
    EXPECT_FALSE(m_item->GetSaveSlotItem(4)->IsDrawnBright());

    m_item->SelectRow(4);
    // True means that the input was consumed, not that anything was done. The refusal shows in the
    // text entry staying closed and, for the accept below, in the chooser still running.
    EXPECT_TRUE(m_item->OnRename(0));
    EXPECT_FALSE(m_menus->IsMenuActive("TextInputMenu"));
    EXPECT_TRUE(m_item->OnAcceptSelection(0));
    EXPECT_EQ(m_item->GetStateCode(), Item::kCodeRunning);

    // In another play mode the same slot is taken.
    m_item->SetPlayMode(0);
    // The lock is judged by the current play mode: nothing is reloaded or restarted, and the
    // accept refused a moment ago is now taken on the same row.
    EXPECT_TRUE(m_item->OnAcceptSelection(0));
    // Both start at values other than the expected ones, which proves that the call writes them
    // and that the checks below do not pass on leftovers.
    int32_t slot = -1;
    bool empty = true;
    ASSERT_TRUE(m_item->GetSelectedSlot(slot, empty));
    EXPECT_EQ(slot, 4);
    EXPECT_FALSE(empty);
}

TEST_F(ChooseSlotMenuItemTest, ARefusedDeleteWaitsAtDeleteWantedAndIsAskedAgain)
{
    Start();
    FramesUntil([this] { return AllLoaded(); });
    // The manager refuses a second delete of the same user while one is
    // pending: one is started directly first.
    int32_t earlierDone = 0;
    // This takes up the user's one pending delete. No frame runs the manager until the wait
    // further down, so it stays pending while the chooser makes its own request.
    ASSERT_TRUE(m_manager->RequestDeleteProfileBySlot(
        6, 0, {&earlierDone, [](void* count, bool) { ++*static_cast<int32_t*>(count); }}));
    m_item->SelectRow(2);
    ASSERT_TRUE(m_item->OnDelete(0));
    ASSERT_TRUE(m_item->OnHoldSelectComplete(0));
    // Ticks the chooser alone, without updating the manager or serving the storage, so the earlier
    // delete cannot finish in between. The second tick asks again, is refused again, and must
    // leave the slot waiting and not drop the wish.
    m_item->Tick(0.016f);
    EXPECT_EQ(m_item->GetSlotStatus(2), Item::kDeleteWanted);
    m_item->Tick(0.016f);
    EXPECT_EQ(m_item->GetSlotStatus(2), Item::kDeleteWanted);
    // Full frames let the earlier delete finish, after which the waiting one is accepted and
    // carried through. The earlier request must have answered exactly once.
    FramesUntil([this] { return m_item->GetSlotStatus(2) == Item::kEmpty; });
    EXPECT_EQ(earlierDone, 1);
    EXPECT_EQ(m_item->GetSlotStatus(2), Item::kEmpty);
    EXPECT_EQ(m_storage.m_files.count("vykb_save/user3.dat"), 0u);
}

TEST_F(ChooseSlotMenuItemTest, AFailedDeleteKeepsTheSlotAndSaysSo)
{
    Start();
    FramesUntil([this] { return AllLoaded(); });
    // Created before the delete so that it catches the lines logged from here on. The error is
    // reported when the slot is read again, not when the delete answers.
    KyProfileTestLog log;
    // The profile file stays (its preferences go): the manager answers done.
    m_storage.m_forcedStatus["vykb_save/user3.dat"] = kStorageStatusFailed;
    m_item->SelectRow(2);
    ASSERT_TRUE(m_item->OnDelete(0));
    ASSERT_TRUE(m_item->OnHoldSelectComplete(0));
    // With no other delete pending, a single tick of the chooser is enough to go past the waiting
    // state to kDeleting; in the refused case the same tick stops at kDeleteWanted.
    m_item->Tick(0.016f);
    EXPECT_EQ(m_item->GetSlotStatus(2), Item::kDeleting);
    // Two waits, because the slot is first deleted and then loaded again. The second brings the
    // proof that the profile is still there, since the row is filled from the file once more.
    FramesUntil([this] { return m_item->GetSlotStatus(2) != Item::kDeleting; });
    FramesUntil([this] { return AllLoaded(); });
    EXPECT_EQ(m_item->GetSlotStatus(2), Item::kHoldsProfile);
    EXPECT_STREQ(m_item->GetSaveSlotItem(2)->GetUserLabel(), "Slot three");
    int32_t reported = 0;
    // Each line that matches in function, level and text adds one. The slot in the text counts
    // from 0, so "save slot 2" is the profile in user3.dat.
    for (const auto& line : log.lines)
        reported += line.function == "KyChooseSlotMenuItem::OnLoaded" && line.level == 2 &&
                    line.text.find("save slot 2 failed") != std::string::npos;
    EXPECT_EQ(reported, 1);
    // A later plain reload of the slot reports nothing.
    m_item->ReloadSlot(2);
    FramesUntil([this] { return AllLoaded(); });
    // The counter starts again but the log still holds the first report, so the expected total
    // stays 1. A second error line from the plain reload would make it 2.
    reported = 0;
    for (const auto& line : log.lines)
        reported += line.function == "KyChooseSlotMenuItem::OnLoaded" && line.level == 2;
    EXPECT_EQ(reported, 1);
}

TEST_F(ChooseSlotMenuItemTest, TheDeletePromptsBackKeepsTheSlotAndTheSwitchInputIsTaken)
{
    Start();
    FramesUntil([this] { return AllLoaded(); });
    m_item->SelectRow(2);
    ASSERT_TRUE(m_item->OnDelete(0));
    // Back inside the prompt's first tenth of a second is taken and ignored.
    EXPECT_TRUE(m_item->OnBack(0));
    EXPECT_TRUE(m_item->GetPrompt()->IsShowing());
    // Ten frames of 0.016 s make 0.16 s, which is past the 0.1 s in which the prompt ignores a
    // back.
    for (int32_t i = 0; i < 10; ++i)
        Frame();
    EXPECT_TRUE(m_item->OnBack(0));
    EXPECT_FALSE(m_item->GetPrompt()->IsShowing());
    EXPECT_STREQ(m_item->GetStateName(), "Running");
    // A delete started by mistake would need some frames to show, so several pass before the slot
    // is found unchanged.
    for (int32_t i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(m_item->GetSlotStatus(2), Item::kHoldsProfile);
    // No account picker here: the input is consumed and nothing changes.
    EXPECT_TRUE(m_item->OnRPadUp(0));
    EXPECT_EQ(m_item->GetStateCode(), Item::kCodeRunning);
    // Renaming an empty slot is refused.
    m_item->SelectRow(0);
    EXPECT_TRUE(m_item->OnRename(0));
    EXPECT_FALSE(m_menus->IsMenuActive("TextInputMenu"));
    // With the slots loaded and no prompt open, a back now leaves the chooser as cancelled. The
    // same input earlier in this test went to the prompt and left the chooser running.
    EXPECT_TRUE(m_item->OnBack(0));
    EXPECT_EQ(m_item->GetStateCode(), Item::kCodeCanceled);
}

TEST_F(ChooseSlotMenuItemTest, ARenamedSlotIsReadBackTheSameByANewManager)
{
    Start();
    FramesUntil([this] { return AllLoaded(); });
    m_item->SelectRow(2);
    ASSERT_TRUE(m_item->OnRename(0));
    ASSERT_TRUE(m_menus->IsMenuActive("TextInputMenu"));
    EXPECT_STREQ(m_input->GetText(), "Slot three");
    // The same name saves nothing.
    m_input->GetInput()->SetText("Slot three");
    ASSERT_TRUE(m_input->OnAcceptSelection(0));
    Frame();
    EXPECT_EQ(m_item->GetSlotStatus(2), Item::kHoldsProfile);
    EXPECT_STREQ(m_item->GetStateName(), "Running");

    // No row is selected again: the selection has to survive the first, unchanged entry, so that
    // this rename goes to slot 2 as well.
    ASSERT_TRUE(m_item->OnRename(0));
    // The text has 25 characters and is cut to 24 before it is stored, so the label read back ends
    // in "twic".
    m_input->GetInput()->SetText("Renamed by the test twice");
    ASSERT_TRUE(m_input->OnAcceptSelection(0));
    FramesUntil([this] { return m_item->GetSlotStatus(2) == Item::kHoldsProfile; });
    EXPECT_STREQ(m_item->GetSaveSlotItem(2)->GetUserLabel(), "Renamed by the test twic");
    EXPECT_STREQ(m_item->GetStateName(), "Running");

    // As after a restart: a new manager (no cached summaries) and a new chooser.
    m_item->Destroy();
    m_item = nullptr;
    // The new manager is built before the old one is released, and the chooser, which pointed at
    // the old one, is already gone. Both use the same storage object, so whatever the new one
    // shows must have come from the stored file.
    m_manager = std::make_unique<KyGameUserProfileManager>(&m_seats.m_users, &m_preferences, &m_storage);
    Start();
    FramesUntil([this] { return AllLoaded(); });
    EXPECT_EQ(m_item->GetSlotStatus(2), Item::kHoldsProfile);
    EXPECT_STREQ(m_item->GetSaveSlotItem(2)->GetUserLabel(), "Renamed by the test twic");
    // Renaming rewrites the whole profile, so the play time is checked too: 3599 s must survive
    // the change of label.
    EXPECT_STREQ(m_item->GetSaveSlotItem(2)->GetLine1Text(), "Played 00:59:59");
}

// The glyphs beside the front end's buttons say what the button does in the
// player's language: their labels are given keys, never shown as the keys.
TEST_F(ChooseSlotMenuItemTest, ButtonGlyphLabelsShowTheirTextsNotTheirKeys)
{
    // The invite item is held and destroyed by the test. The controller menu is handed to the menu
    // manager instead, so it is not destroyed here.
    KySmartPointer<KyInviteStatusMenuItem> invite(new KyInviteStatusMenuItem());
    auto* controller = new KyGameMenuEstablishController(nullptr, nullptr, m_menus, nullptr);
    ASSERT_TRUE(m_menus->RegisterMenu("ErrorControllerRemovedMenu", controller, 2));
    const struct
    {
        const char* what;
        KyMenuItemButtonHelp* glyph;
        const char* key;
    } rows[] = {
        {"invite OK", invite->GetOkGlyph(), "ksiOK"},
        {"invite cancel", invite->GetCancelGlyph(), "ksiCancel"},
        {"controller accept", controller->GetAcceptGlyph(), "ksiUseThisController"},
        {"controller back", controller->GetBackGlyph(), "ksiKickUser"},
    };
    for (const auto& row : rows)
    {
        ASSERT_NE(row.glyph, nullptr) << row.what;
        // The expected text comes from the loaded language table. It must exist and differ from
        // its key first, as otherwise a glyph that shows the bare key would pass the comparison
        // below.
        const char* english = KyLocalizationManager::GetInstance()->GetString(row.key);
        ASSERT_NE(english, nullptr) << row.key;
        ASSERT_STRNE(english, row.key);
        const char* shown = row.glyph->GetLabel()->GetText();
        ASSERT_NE(shown, nullptr) << row.what;
        EXPECT_STREQ(shown, english) << row.what;
    }
    invite->Destroy();
}


// Under the list the four prompts sit at the header strip's places with
// their texts; the delete prompt hides them while it asks; the account's
// name sits at the header's "gamertag".
TEST_F(ChooseSlotMenuItemTest, TheFourPromptsAndTheNameSitOnTheHeaderAndHideUnderTheDeletePrompt)
{
    Start();
    FramesUntil([this] { return AllLoaded(); });
    KyMovieClipObject* header = nullptr;
    // Walks the children up to the first image item that has a clip, which is the header strip.
    // The test therefore relies on no other image item with a clip standing before it among the
    // chooser's children.
    for (KyDisplayNodeObject* child = m_item->GetFirstChild(); child != nullptr && header == nullptr;
         child = child->GetNextSibling())
        if (auto* image = dynamic_cast<KyMenuItemImage*>(child))
            header = image->GetClip();
    ASSERT_NE(header, nullptr);
    const struct
    {
        int32_t help;
        const char* anchor;
        const char* key;
    } kHelps[] = {{Item::kHelpSelect, "saveprompts.help0", "ksiSelect"},
                  {Item::kHelpCancel, "saveprompts.help1", "ksiCancel"},
                  {Item::kHelpRename, "saveprompts.help2", "ksiRenameButtonHelp"},
                  {Item::kHelpDelete, "saveprompts.help3", "ksiDeleteButtonHelp"}};
    // The places on the header are read in world coordinates, while a prompt's position is
    // relative to the chooser. Subtracting the chooser's own position makes the two comparable
    // wherever the chooser stands.
    const Math::KyVector3 origin = m_item->GetWorldPosition();
    for (const auto& row : kHelps)
    {
        KyMenuItemButtonHelp* help = m_item->GetButtonHelp(row.help);
        ASSERT_NE(help, nullptr) << row.key;
        EXPECT_TRUE(help->IsVisible()) << row.key;
        Math::KyVector3 at;
        header->GetChildByPath(row.anchor).GetWorldPosition(at);
        EXPECT_NEAR(help->GetPosition().x, at.x - origin.x, 0.01f) << row.key;
        EXPECT_NEAR(help->GetPosition().y, at.y - origin.y, 0.01f) << row.key;
        EXPECT_STREQ(help->GetLabel()->GetText(), KyLocalizationManager::GetInstance()->GetString(row.key)) << row.key;
    }
    ASSERT_NE(m_item->GetNameLabel(), nullptr);
    EXPECT_TRUE(m_item->GetNameLabel()->IsVisible());
    // The name must not be empty, or an empty label would match it and prove nothing.
    ASSERT_STRNE(m_item->GetUserName(), "");
    EXPECT_STREQ(m_item->GetNameLabel()->GetLabel()->GetText(), m_item->GetUserName());
    Math::KyVector3 tag;
    header->GetChildByPath("gamertag").GetWorldPosition(tag);
    EXPECT_NEAR(m_item->GetNameLabel()->GetPosition().y, tag.y - origin.y, 0.01f);

    m_item->SelectRow(2);
    ASSERT_TRUE(m_item->OnDelete(0));
    // The prompts follow the state in the next frame and not inside OnDelete, so one frame runs
    // before they are read; the same holds after the back below.
    Frame();
    for (const auto& row : kHelps)
        EXPECT_FALSE(m_item->GetButtonHelp(row.help)->IsVisible()) << row.key << " under the delete prompt";
    // Lets 0.16 s pass, because the prompt would swallow a back in its first 0.1 s and stay open.
    for (int32_t i = 0; i < 10; ++i)
        Frame();
    ASSERT_TRUE(m_item->OnBack(0));
    Frame();
    EXPECT_TRUE(m_item->GetButtonHelp(Item::kHelpSelect)->IsVisible());

    // The prompt strip lies below the list's area: no pointer dead zone.
    EXPECT_FALSE(m_item->GetPointerDeadZone().m_valid);
}

// An accept pressed while summaries still load is kept and carried out on the
// row selected when it was pressed once every slot is in; back while loading
// is refused.
TEST_F(ChooseSlotMenuItemTest, AnAcceptWhileSlotsLoadIsCarriedOutOnItsRowOnceLoadingEnds)
{
    std::vector<std::pair<int32_t, bool>> told;
    m_item = new Item(&m_seats.m_users, m_menus, m_manager.get());
    // Set before Start so that no selection can go unreported. The lambda captures nothing and
    // writes through its context, which points at a local list that outlives the frames run below.
    m_item->SetSelectionActiveCallback(
        [](void* context, int32_t, int32_t slot, bool active) {
            static_cast<std::vector<std::pair<int32_t, bool>>*>(context)->push_back({slot, active});
        },
        &told);
    m_item->Start(&m_seats.m_platformUsers[0]);
    // No frame has run since Start, so the slots are still unloaded, and the assertion makes sure
    // of it. Otherwise the accept would be carried out at once and its delay would go untested.
    m_item->SelectRow(2);
    ASSERT_FALSE(AllLoaded());
    EXPECT_TRUE(m_item->OnAcceptSelection(0)) << "taken, not refused";
    EXPECT_EQ(m_item->GetPendingAcceptRow(), 2);
    EXPECT_TRUE(m_item->OnBack(0));
    EXPECT_EQ(m_item->GetStateCode(), Item::kCodeRunning) << "no going back while slots load";
    // Moves the highlight away after the press. If the row were looked up when loading ends, the
    // result would be slot 0, which is empty, and not slot 2.
    m_item->SelectRow(0);
    FramesUntil([this] { return m_item->GetStateCode() == Item::kCodeSelected; });
    ASSERT_EQ(m_item->GetStateCode(), Item::kCodeSelected);
    EXPECT_TRUE(AllLoaded());
    int32_t slot = -1;
    bool empty = true;
    ASSERT_TRUE(m_item->GetSelectedSlot(slot, empty));
    EXPECT_EQ(slot, 2);
    EXPECT_FALSE(empty);
    // Comparing the whole list shows that the callback came once, for slot 2 and as active;
    // neither the keeping of the accept nor the move to row 0 may report anything.
    EXPECT_EQ(told, (std::vector<std::pair<int32_t, bool>>{{2, true}}));
}

// A profile without a label shows the default label with its slot number;
// renaming starts from it; an unchanged label saves nothing and a cancelled
// entry goes back to choosing.
TEST_F(ChooseSlotMenuItemTest, AnUnlabelledSlotShowsAndEditsTheDefaultLabel)
{
    // An empty label in user7.dat, which is slot 6 and shows number 7. The stored label stays
    // empty, and "Player 7" exists just as the shown text and as the starting point for renaming.
    m_storage.m_files["vykb_save/user7.dat"] = StoredProfile("", 5, 1);
    Start();
    FramesUntil([this] { return AllLoaded(); });
    const KySaveSlotMenuItem* seven = m_item->GetSaveSlotItem(6);
    EXPECT_STREQ(seven->GetUserLabel(), "");
    EXPECT_FALSE(seven->HasCustomLabel());
    EXPECT_STREQ(seven->GetShownLabel(), "Player 7");
    EXPECT_STREQ(m_item->GetSaveSlotItem(2)->GetShownLabel(), "Slot three");
    EXPECT_TRUE(m_item->GetSaveSlotItem(2)->HasCustomLabel());
    EXPECT_STREQ(m_item->GetSaveSlotItem(0)->GetShownLabel(), "Player 1") << "an empty slot too";

    m_item->SelectRow(6);
    ASSERT_TRUE(m_item->OnRename(0));
    EXPECT_STREQ(m_item->GetStateName(), "Saving");
    ASSERT_TRUE(m_menus->IsMenuActive("TextInputMenu"));
    EXPECT_STREQ(m_input->GetText(), "Player 7");
    // Input on the list is swallowed while the label is typed.
    EXPECT_TRUE(m_item->OnScroll(0, 1.0f));
    // Goes to the text entry and not to the chooser, so it cancels the typing. The chooser notices
    // in its next tick, hence the frame before its state is read.
    ASSERT_TRUE(m_input->OnBack(0));
    Frame();
    EXPECT_STREQ(m_item->GetStateName(), "Running");
    EXPECT_EQ(m_item->GetSlotStatus(6), Item::kHoldsProfile);

    // Starts after the cancelled entry, so the one expected line can only come from the accept
    // that follows.
    KyProfileTestLog log;
    ASSERT_TRUE(m_item->OnRename(0));
    // The comparison is with the stored label, which is empty, and not with the shown "Player 7".
    // An empty entry therefore counts as unchanged and no save is made.
    m_input->GetInput()->SetText("");
    ASSERT_TRUE(m_input->OnAcceptSelection(0));
    Frame();
    EXPECT_EQ(m_item->GetSlotStatus(6), Item::kHoldsProfile);
    EXPECT_STREQ(m_item->GetStateName(), "Running");
    int32_t unchanged = 0;
    for (const auto& line : log.lines)
        unchanged += line.function == "KyChooseSlotMenuItem::SavingState::OnAcceptUserLabelInput" &&
                     line.text == "Name has not been changed";
    EXPECT_EQ(unchanged, 1);
}

// The dictionary's formats are used only with the one conversion they must
// take; without a text the number stands alone.
TEST_F(ChooseSlotMenuItemTest, TheDefaultLabelFillsOneCheckedPlaceholder)
{
    // A format passes with exactly one conversion of the fitting kind; a width as in "%3d" is
    // allowed and "%%" does not count. The refused ones would misuse the single argument: "%.*s"
    // takes two, "%ls" expects wide text, "%n" writes through its argument, and a number format
    // given text reads the wrong type.
    const struct
    {
        const char* format;
        bool number;
        bool takes;
    } kFormats[] = {{"Player %u", true, true},   {"Player %d", true, true},    {"%3d. Spieler", true, true},
                    {"Played %s", false, true},  {"Player %s", true, false},   {"Played %d", false, false},
                    {"%s %s", false, false},     {"100%% %s", false, true},    {"%n", true, false},
                    {"%.*s", false, false},      {"%ls", false, false},        {"%1$s", false, false},
                    {"no place", false, false},  {"ends in %", false, false},  {nullptr, false, false}};
    for (const auto& row : kFormats)
        EXPECT_EQ(KyProfileLabelText::FormatTakesOne(row.format, row.number), row.takes)
            << (row.format != nullptr ? row.format : "null");

    EXPECT_STREQ(KySaveSlotMenuItem::FormatDefaultLabel(7).CStr(), "Player 7");
    // From here on the test runs without a language table, so the same call falls back to the bare
    // number, and so does the row made below with number 3.
    KyLocalizationManager::DestroyInstance();
    EXPECT_STREQ(KySaveSlotMenuItem::FormatDefaultLabel(7).CStr(), "7");
    KySmartPointer<KySaveSlotMenuItem> row(new KySaveSlotMenuItem());
    row->Reset(3);
    row->SetLine0Text(nullptr);
    EXPECT_STREQ(row->GetLine0Text(), "");
    EXPECT_STREQ(row->GetShownLabel(), "3");
    // A row that cannot be taken draws dimmed.
    EXPECT_EQ(row->GetShownTextColour(), KySaveSlotMenuItem::kTextColour);
    row->SetAvailable(false);
    EXPECT_EQ(row->GetShownTextColour(), KySaveSlotMenuItem::kDimmedTextColour);
    // The relic's icon shows only with a relic.
    KyMovieClipObject* clip = row->GetClipItem()->GetClip();
    ASSERT_NE(clip, nullptr);
    // The reference is taken once and read again after each change, so it must keep following the
    // row's clip. Showing the relic changes the visibility of this place and does not replace it.
    const KyMovieClipRef mutation = clip->GetChildByPath("mutation");
    ASSERT_TRUE(mutation.IsValid()) << "the row ships its relic place";
    EXPECT_FALSE(mutation.IsVisible());
    row->SetMutation(KyHash::Compute("default_assault"));
    EXPECT_TRUE(mutation.IsVisible());
    row->SetMutation(KySaveSlotMenuItem::kNoMutation);
    EXPECT_FALSE(mutation.IsVisible());
    row->Destroy();
}

// A slot the owner forbids is neither chosen, deleted nor renamed, and its
// row draws dimmed; the other slots are still taken.
TEST_F(ChooseSlotMenuItemTest, ASlotTheOwnerForbidsCannotBeTaken)
{
    m_item = new Item(&m_seats.m_users, m_menus, m_manager.get());
    // Set before Start, so the row is forbidden from the first frame. Slot 2 holds a readable
    // profile that is otherwise free to take, which leaves this query as the reason for the
    // refusals below.
    m_item->SetSlotBlockedQuery([](void*, int32_t, int32_t slot) { return slot == 2; }, nullptr);
    m_item->Start(&m_seats.m_platformUsers[0]);
    FramesUntil([this] { return AllLoaded(); });
    Frame();
    EXPECT_FALSE(m_item->GetSaveSlotItem(2)->IsDrawnBright());
    EXPECT_TRUE(m_item->GetSaveSlotItem(4)->IsDrawnBright());
    m_item->SelectRow(2);
    // Delete, rename and accept all return true although nothing happens: the input is consumed.
    // The refusal is seen in the state, in the text entry staying closed and in the code still
    // being the running one.
    EXPECT_TRUE(m_item->OnDelete(0));
    EXPECT_STREQ(m_item->GetStateName(), "Running");
    EXPECT_TRUE(m_item->OnRename(0));
    EXPECT_FALSE(m_menus->IsMenuActive("TextInputMenu"));
    EXPECT_TRUE(m_item->OnAcceptSelection(0));
    EXPECT_EQ(m_item->GetStateCode(), Item::kCodeRunning);
    m_item->SelectRow(4);
    EXPECT_TRUE(m_item->OnAcceptSelection(0));
    int32_t slot = -1;
    bool empty = true;
    ASSERT_TRUE(m_item->GetSelectedSlot(slot, empty));
    EXPECT_EQ(slot, 4);
}

namespace
{
// The row's gun icon at "itempreview1" shows the frame of the guns' display
// and hides without a gun; the label sits in its marquee on "username".
TEST_F(ChooseSlotMenuItemTest, ARowShowsItsGunIconByFrameAndItsLabelInAMarqueeOnTheLabelPlace)
{
    Start();
    FramesUntil([this] { return AllLoaded(); });
    ASSERT_TRUE(AllLoaded());
    KySaveSlotMenuItem* three = m_item->GetSaveSlotItem(2);
    KyMovieClipObject* clip = three->GetClipItem()->GetClip();
    ASSERT_NE(clip, nullptr);
    KyMovieClipRef icon = clip->GetChildByPath("itempreview1");
    ASSERT_TRUE(icon.IsValid()) << "ui.saveslot has its gun icon";
    EXPECT_FALSE(icon.IsVisible()) << "the stored profile carries no gun";
    // The row order matters: after frame 2, a 0 both hides the icon and sets its clip back to
    // frame 1, so the next gun does not start from the old picture.
    const struct
    {
        int32_t frame;
        bool shown;
        uint16_t clipFrame;
    } kFrames[] = {{1, true, 1}, {2, true, 2}, {0, false, 1}};
    for (const auto& c : kFrames)
    {
        three->SetItemPreviewFrame(c.frame);
        EXPECT_EQ(icon.IsVisible(), c.shown) << c.frame;
        EXPECT_EQ(icon.GetCurrentFrame(), c.clipFrame) << c.frame;
    }
    // Shows the icon again first, because the table ends with it hidden and Reset would otherwise
    // have nothing to clear.
    three->SetItemPreviewFrame(2);
    three->Reset(3);
    EXPECT_FALSE(icon.IsVisible()) << "an emptied row shows no gun";

    const KyMenuItemMarqueeLabel* name = three->GetNameLabel();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetParent(), three);
    ASSERT_NE(name->GetLabel(), nullptr);
    three->SetUserLabel("Slot three", true);
    EXPECT_STREQ(name->GetLabel()->GetText(), "Slot three");
    // The label is a child of the row, so its position is compared with the place's position
    // inside the clip, without going through world coordinates.
    float x = 0.0f;
    float y = 0.0f;
    clip->GetChildByPath("username").GetPosition(x, y);
    EXPECT_FLOAT_EQ(name->GetPosition().x, x);
    EXPECT_FLOAT_EQ(name->GetPosition().y, y);
    three->SetUserLabel("", false);
    EXPECT_STREQ(name->GetLabel()->GetText(), three->GetShownLabel()) << "the default label when none is set";
}

// An occupied row takes its gun icon's frame from the equipped gun's display
// frame in the design; a slot without a known gun shows none.
TEST_F(ChooseSlotMenuItemTest, AnOccupiedRowShowsTheFrameOfItsEquippedGunsDisplay)
{
    KyLootTestWorld world;
    // The frame is found in steps: the profile's equipped gun id 7 names the gun with unique id 7
    // in its inventory, that gun is a "blaster", and the armory's entry for "blaster" gives
    // display frame 2. A break in any step leaves the row at 0.
    KyGunData blaster;
    blaster.id = "blaster";
    blaster.weapondisplay.clip = "weapondisplay";
    blaster.weapondisplay.frame = 2;
    world.Armory()->AddGunData(blaster);
    // Built by hand because StoredProfile carries no inventory. The gun must have its unique id
    // before it is added and equipped, since the id is the link between the two.
    KyGameUserProfile stored;
    stored.m_uuid.Create();
    stored.SetUserLabel("Gunner");
    KyInventoryItem gun;
    gun.InitGun(KyInventoryItem::kGun, "blaster");
    gun.SetUniqueId(7);
    ASSERT_TRUE(stored.GetInventory().AddGun(gun));
    stored.GetEquippedItems().SetGunId(7);
    KyStringFixed<0> text;
    KyGameUserProfile::SaveToString(text, &stored, 0, 0);
    m_storage.m_files["vykb_save/user6.dat"] = text.CStr();
    Start();
    FramesUntil([this] { return AllLoaded(); });
    ASSERT_EQ(m_item->GetSlotStatus(5), Item::kHoldsProfile);
    EXPECT_EQ(m_item->GetSaveSlotItem(5)->GetItemPreviewFrame(), 2);
    EXPECT_EQ(m_item->GetSaveSlotItem(2)->GetItemPreviewFrame(), 0) << "no gun equipped";
    EXPECT_EQ(m_item->GetSaveSlotItem(0)->GetItemPreviewFrame(), 0) << "an empty slot";
}

// A stopped chooser's rows give their clips up and go on ticking without them.
TEST_F(ChooseSlotMenuItemTest, StoppingTheChooserUnloadsEveryRowsClip)
{
    Start();
    FramesUntil([this] { return AllLoaded(); });
    // Makes sure that the clips were there before the stop, so that the null checks below show a
    // change.
    for (int32_t slot = 0; slot < Item::kSlotCount; ++slot)
        ASSERT_NE(m_item->GetSaveSlotItem(slot)->GetClipItem(), nullptr);
    m_item->Stop();
    for (int32_t slot = 0; slot < Item::kSlotCount; ++slot)
    {
        KySaveSlotMenuItem* row = m_item->GetSaveSlotItem(slot);
        EXPECT_EQ(row->GetClipItem(), nullptr) << slot;
        // The row objects outlive their clips, so the setters and the tick must work with no clip
        // to write to. These calls have no expectation; it is enough that they return.
        row->SetItemPreviewFrame(1);
        row->SetMutation(5);
        row->Tick(0.016f);
    }
}

// The head preview is drawn only inside the box "scissormin" and
// "scissormax" span on the row; without a host it hides. The restock sign is
// never clipped and is placed as if its bounds' vertical centre were -16.
TEST_F(ChooseSlotMenuItemTest, TheRowsHeadIsClippedToItsBoxAndTheRestockSignNever)
{
    KyMenuAnimData::AddFile("anim/hud", "hud");
    KyLootTestWorld world;
    Start();
    FramesUntil([this] { return AllLoaded(); });
    Frame();
    KySaveSlotMenuItem* three = m_item->GetSaveSlotItem(2);
    const KyPlayerSetupEquipmentPreviewMenuItem* head = three->GetHeadPreview();
    ASSERT_NE(head, nullptr);
    KyMovieClipObject* clip = three->GetClipItem()->GetClip();
    Math::KyVector3 low;
    Math::KyVector3 high;
    // The two markers give the upper left and lower right corner of the box. They are read in
    // world coordinates, the same as the scissor uses, so the edges can be compared directly.
    clip->GetChildByPath("scissormin").GetWorldPosition(low);
    clip->GetChildByPath("scissormax").GetWorldPosition(high);
    ASSERT_TRUE(head->GetScissor().m_valid) << "ui.saveslot spans the head's box";
    EXPECT_FLOAT_EQ(head->GetScissor().m_left, low.x);
    EXPECT_FLOAT_EQ(head->GetScissor().m_top, low.y);
    EXPECT_FLOAT_EQ(head->GetScissor().m_right, high.x);
    EXPECT_FLOAT_EQ(head->GetScissor().m_bottom, high.y);
    // Were both markers to stand in the same place, the four comparisons would still hold for an
    // empty box. A minimum width rules that out.
    EXPECT_GT(high.x - low.x, 30.0f);
    EXPECT_FALSE(head->IsScissorOff());
    EXPECT_TRUE(head->IsVisible());

    KySmartPointer<KyPlayerSetupEquipmentPreviewMenuItem> preview = new KyPlayerSetupEquipmentPreviewMenuItem();
    // An empty reference stands for a missing host: the call reports false, hides the item and
    // leaves no valid box behind.
    EXPECT_FALSE(preview->PlaceInClip(KyMovieClipRef()));
    EXPECT_FALSE(preview->IsVisible()) << "no host, no picture";
    EXPECT_FALSE(preview->GetScissor().m_valid);
    preview->SetRestockIcon();
    ASSERT_TRUE(preview->HasModel()) << "ui.shop.restock ships";
    EXPECT_STREQ(preview->GetModelName(), "ui.shop.restock");
    EXPECT_TRUE(preview->IsScissorOff());
    EXPECT_FLOAT_EQ(preview->GetPreviewScale(), 1.0f);
    EXPECT_FLOAT_EQ(preview->GetPreviewOffsetY(), -16.0f);
    // Top and bottom are both set to -16, so their centre, (-16 + -16) / 2, is -16 as well. The
    // placing works on these values and not on the sign's real extent.
    EXPECT_FLOAT_EQ(preview->GetClipBounds().m_top, -16.0f);
    EXPECT_FLOAT_EQ(preview->GetClipBounds().m_bottom, -16.0f);
    // The row's whole clip serves as the host here. The item becomes visible and takes over a box,
    // although a sign with its scissor off does not use it.
    EXPECT_TRUE(preview->PlaceInClip(KyMovieClipRef(clip->GetClip(), clip)));
    EXPECT_TRUE(preview->IsVisible());
    EXPECT_TRUE(preview->GetScissor().m_valid) << "the box is kept, the sign ignores it";
    KyInventoryItem hat;
    hat.InitHat(KyInventoryItem::kHat, 1);
    // The same object is used again for a hat, so the switch that turned clipping off for the sign
    // must not stay on for the next item.
    preview->Initialize(&hat);
    EXPECT_FALSE(preview->IsScissorOff()) << "a new item is clipped again";
    preview->Destroy();
}
}  // namespace

// The list fills the header's list area and clips its rows to it, so that
// rows and their summaries never show outside the column; choosing a row
// further down scrolls it into the area.
TEST_F(ChooseSlotMenuItemTest, TheListFillsItsAreaAndShowsOnlyTheRowsInside)
{
    Start();
    FramesUntil([this] { return AllLoaded(); });
    KyMovieClipObject* header = nullptr;
    for (KyDisplayNodeObject* child = m_item->GetFirstChild(); child != nullptr && header == nullptr;
         child = child->GetNextSibling())
        if (auto* image = dynamic_cast<KyMenuItemImage*>(child))
            header = image->GetClip();
    ASSERT_NE(header, nullptr);
    KyBounds2D area;
    ASSERT_TRUE(KyMenuUtils::GetClipWorldBounds(header->GetChildByPath("scissorrect"), area));
    KyMenuItemListBox* list = m_item->GetList();
    ASSERT_NE(list, nullptr);
    // World bounds are worked out from the transforms, so these are brought up to date before the
    // list's box is compared with the header's area.
    list->UpdateTransform();
    const KyBounds2D box = list->GetViewBoundsWorld();
    EXPECT_NEAR(box.m_left, area.m_left, 0.5f);
    EXPECT_NEAR(box.m_right, area.m_right, 0.5f);
    EXPECT_NEAR(box.m_top, area.m_top, 0.5f);
    EXPECT_NEAR(box.m_bottom, area.m_bottom, 0.5f);
    EXPECT_TRUE(list->HasFlag(KyMenuItemListBox::kFlagClip)) << "rows outside the area are cut";
    EXPECT_FALSE(header->GetChildByPath("saveslot").IsVisible()) << "the header's template row stays hidden";

    // The last row, chosen, is scrolled into the area.
    m_item->SelectRow(Item::kSlotCount - 1);
    // Sixty frames make 0.96 s, which gives the list time to finish scrolling; the position is
    // read after that and not on the way.
    for (int32_t i = 0; i < 60; ++i)
        Frame();
    // Rows get their drawn places in this call, so it must come before the last row's transform is
    // updated and its height read. The same call settles which rows are visible.
    list->PlaceRowsForRender(1.0f);
    KyMenuItemListBoxItem* last = list->GetItemAt(uint32_t(Item::kSlotCount - 1));
    last->UpdateTransform();
    const float middle = last->GetWorldPosition().y;
    EXPECT_GT(middle, area.m_top);
    EXPECT_LT(middle, area.m_bottom);
    EXPECT_FALSE(list->GetItemAt(0)->IsVisible()) << "the first row has scrolled out";
}

// A row that cannot be taken dims its texts and keeps their sizes: the date
// and the play time stay inside the row.
TEST_F(ChooseSlotMenuItemTest, ADimmedRowKeepsItsTextsSizes)
{
    KySmartPointer<KySaveSlotMenuItem> row(new KySaveSlotMenuItem());
    row->Reset(1);
    row->Tick(0.016f);
    const KySaveSlotMenuItem::Text texts[] = {KySaveSlotMenuItem::kTextNumber, KySaveSlotMenuItem::kTextLevel,
                                              KySaveSlotMenuItem::kTextLine0, KySaveSlotMenuItem::kTextLine1};
    // The scales are noted while the row is bright and after a first tick, so that the later
    // comparison is with texts that have already been laid out.
    float bright[4] = {};
    for (int32_t i = 0; i < 4; ++i)
        bright[i] = row->GetText(texts[i])->GetScaleX();
    row->SetAvailable(false);
    row->Tick(0.016f);
    ASSERT_FALSE(row->IsDrawnBright());
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(row->GetText(texts[i])->GetScaleX(), bright[i]) << i;
        // The texts are drawn smaller than full size to fit the row. Without this check, a row
        // that set all its scales to 1 in both states would pass the comparison above.
        EXPECT_LT(row->GetText(texts[i])->GetScaleX(), 1.0f) << i;
    }
    row->Destroy();
}
