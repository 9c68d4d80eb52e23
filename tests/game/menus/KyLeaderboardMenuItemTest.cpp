// The main menu's leaderboard tables: the query through the leaderboard
// manager against a scripted web service, the vetting of every name before
// the rows show, and how a row is drawn.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/ui/KyStringValidator.h"
#include "game/menus/KyLeaderboardMenuItem.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameWebService.h"
#include "game/online/PlatformSteamManager.h"
#include "game/online/PlatformUser.h"
#include "game/services/KyLeaderboardManager.h"
#include "platform/http/PlatformUtilNetworkDefs.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineFriends.h"
#include "tests/platform/http/PlatformHttpTestServer.h"

namespace
{
// The platform's name filter: a name holding "rude" is refused, others pass
// with every 'x' starred. It answers only when the test lets it.
class LeaderboardNameJob : public KyAsyncResourceCreator::ResourceCreator
{
public:
    // The text goes into a std::string, so the job works on its own copy and the caller's buffer
    // may go once the constructor returns.
    LeaderboardNameJob(int32_t handle, const char* text, IKyStringFilterJobs::Completion completion, void* object)
        : m_handle(handle), m_text(text), m_completion(completion), m_object(object)
    {
    }
    void Create(const char*) override
    {
        // "alex" becomes "ale*". Starring an 'x' can't touch the word "rude", so the check in
        // OnCreated still finds it.
        for (char& c : m_text)
            if (c == 'x')
                c = '*';
    }
    void OnCreated(const char*) override
    {
        // A cancelled job never calls back, so an owner that has stopped waiting isn't reached
        // through m_object. The third argument is the verdict, true for refused, and the text
        // pointer points into m_text, so it is good only while the job lives.
        if (!m_cancelled)
            m_completion(m_object, m_handle, m_text.find("rude") != std::string::npos, m_text.c_str(), 0);
    }
    bool RequestCancel() override
    {
        // Cancelling only raises the flag: Create may still run in full, and just the completion
        // is dropped.
        m_cancelled = true;
        return true;
    }

private:
    int32_t m_handle;
    std::string m_text;
    IKyStringFilterJobs::Completion m_completion;
    void* m_object;
    std::atomic<bool> m_cancelled{false};
};

class LeaderboardNameJobs : public IKyStringFilterJobs
{
public:
    // The job is handed out as a raw pointer and this class keeps no reference to it; only the
    // count stays behind for the tests.
    KyAsyncResourceCreator::ResourceCreator* CreateJob(int32_t handle, int32_t, uint64_t, const char* text,
                                                       Completion completion, void* object) override
    {
        ++m_jobs;
        return new LeaderboardNameJob(handle, text, completion, object);
    }
    int m_jobs = 0;
};

std::string Entry(const std::string& name, int64_t score, int64_t rank, int me, int isFriend)
{
    // The name goes into the JSON unescaped, so test names must hold no quotes or backslashes. The
    // two flags are ints because they are written as 0 or 1, not as true or false.
    return "{\"name\":\"" + name + "\",\"score\":" + std::to_string(score) + ",\"globalrank\":" +
           std::to_string(rank) + ",\"isqueryinguser\":" + std::to_string(me) + ",\"isfriend\":" +
           std::to_string(isFriend) + ",\"onlineid\":\"76561198000000001\"}";
}

// Runs one menu item against a real manager and a local HTTP server. Serve sets the answer, Frame
// moves every part on by one step, and Heard records what the item tells its listeners. The
// members point at one another through raw pointers, so the order in SetUp and TearDown matters.
class LeaderboardMenuItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/ky_menu_lb_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        ASSERT_TRUE(PlatformSteamManager::Initialize(m_folder.c_str()));
        PlatformOnline::SetTicketKey("menu-leaderboard-test-key");
        // This state is static and outlives a fixture, so it is cleared here as well as at the end
        // of a test.
        PlatformUtilNetworkDefs::ClearEncryptedAppTicket();
        PlatformOnlineFriends::Clear();
        KyAsyncResourceCreator::GetInstance();
        KyGameWebService::SetHost(m_server.Host().c_str(), false);
        m_leaderboards.RegisterLeaderboard("levelscore0", 0);
        m_platformUser = std::make_unique<PlatformUser>();
        m_seat.SetPlatformUser(m_platformUser.get());
        m_seat.m_local = true;
        m_users.m_users[0] = &m_seat;
        m_validator.SetFilterJobs(&m_jobs);
        m_item = new KyLeaderboardMenuItem(&m_leaderboards, &m_users, &m_sessions, "levelscore0");
        m_item->SetStringValidator(&m_validator);
        // The listener is a bare pointer to the fixture. An item that a test creates later starts
        // without this listener and without the validator, so it adds nothing to m_heard.
        m_item->GetListeners().Add(&Heard, this);
    }

    // Takes things down from the user side inwards: first the item, then the validator, then the
    // manager once its background work has drained, and last the platform parts they rest on.
    void TearDown() override
    {
        if (m_item.Get() != nullptr)
            m_item->Destroy();
        m_item = nullptr;
        m_validator.Shutdown();
        // Frames must keep running for the count to fall; m_item is already null, so Frame skips
        // it. EXPECT rather than ASSERT lets the rest of the teardown run even when the wait
        // fails.
        EXPECT_TRUE(TickUntil([&] { return m_leaderboards.GetBackgroundCount() == 0; }));
        m_users.m_users[0] = nullptr;
        m_seat.DetachPlatformUser();
        m_leaderboards.Shutdown();
        // Jobs still under way finish before the creator is destroyed and before the user and the
        // platform go.
        KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
        KyAsyncResourceCreator::DestroyInstance();
        m_platformUser.reset();
        PlatformOnlineFriends::Clear();
        PlatformSteamManager::Shutdown();
        PlatformOnline::SetTicketKey("");
        std::filesystem::remove_all(m_folder);
    }

    // Game frames until the condition holds (a generous bound, not a time limit).
    bool TickUntil(const std::function<bool()>& done, bool validate = true)
    {
        // 4000 frames with 5 ms of sleep each wait at least 20 real seconds, while the game sees
        // 64 seconds pass. The condition is tested before each frame, so one that already holds
        // costs no frame.
        for (int frame = 0; frame < 4000; ++frame)
        {
            if (done())
                return true;
            Frame(validate);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The last frame may have met the condition, so it is tested once more.
        return done();
    }
    // The item ticks last, so it sees in the same frame whatever the updates before it delivered.
    // With validate false the validator isn't updated, which keeps the names unanswered while
    // everything else moves on.
    void Frame(bool validate)
    {
        KyAsyncResourceCreator::GetInstance()->Update(0.016f);
        PlatformSteamManager::Update(0.016f);
        m_leaderboards.Update(0.016f);
        if (validate)
            m_validator.Update();
        if (m_item.Get() != nullptr)
            m_item->Tick(0.016f);
    }
    void Serve(const std::vector<std::string>& entries, bool validation)
    {
        std::string list;
        for (size_t i = 0; i < entries.size(); ++i)
            list += (i ? "," : "") + entries[i];
        const std::string body = "{\"entrycount\":" + std::to_string(entries.size()) + ",\"requiresvalidation\":" +
                                 (validation ? "1" : "0") + ",\"entries\":[" + list + "]}";
        // The body is built before the lock is taken, so the lock covers just the swap with the
        // m_body that Answer reads for the server.
        std::lock_guard<std::mutex> hold(m_lock);
        m_body = body;
    }
    static void Heard(void* self, bool ready) { static_cast<LeaderboardMenuItemTest*>(self)->m_heard.push_back(ready); }

    std::string Answer()
    {
        // Counted before the hold, so a test can see that a request has arrived while its answer
        // is still kept back.
        ++m_asked;
        // A held service answers once the test lets it (bounded).
        for (int i = 0; i < 2000 && m_hold; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Taken after the wait, so Serve isn't blocked during a hold, and the reply carries the
        // body as it is on release. The wait itself ends after 2000 steps of 5 ms, about 10
        // seconds.
        std::lock_guard<std::mutex> hold(m_lock);
        return PlatformHttpTestServer::Reply(m_status, m_body);
    }

    std::string m_folder;
    std::mutex m_lock;
    std::string m_body = "{}";
    std::atomic<int> m_status{200};
    std::atomic<bool> m_hold{false};
    std::atomic<int> m_asked{0};
    // Declared after the lock, body, status and counters that Answer uses, so it is built after
    // them and destroyed before them; a request can't meet a member that is gone.
    PlatformHttpTestServer m_server{[this](const PlatformHttpTestServer::Request&) { return Answer(); }};
    KyLeaderboardManager m_leaderboards;
    KyGameUserManagerBase m_users;
    KyGameSessionManagerBase m_sessions;
    std::unique_ptr<PlatformUser> m_platformUser;
    KyGameUser m_seat;
    LeaderboardNameJobs m_jobs;
    KyStringValidator m_validator;
    KySmartPointer<KyLeaderboardMenuItem> m_item;
    // One element per call, so comparing with {true} checks both that the table was reported ready
    // and that it was reported once.
    std::vector<bool> m_heard;
};
}  // namespace

TEST_F(LeaderboardMenuItemTest, RowsShowOnlyOnceEveryNameIsVettedAndARejectedNameShowsADash)
{
    Serve({Entry("alex", 900, 1, 0, 0), Entry("rude guy", 800, 2, 0, 1), Entry("me", 700, 3, 1, 1)}, true);
    EXPECT_STREQ(m_item->GetStateName(), "") << "no states before the start";
    m_item->Start();
    // Passing false leaves the validator without updates, which holds the item in this state for
    // the checks below.
    ASSERT_TRUE(TickUntil([&] { return std::strcmp(m_item->GetStateName(), "ValidateState") == 0; }, false));
    // The checker has not answered yet: nothing shows, however long it takes.
    for (int i = 0; i < 20; ++i)
        Frame(false);
    EXPECT_STREQ(m_item->GetStateName(), "ValidateState");
    EXPECT_TRUE(m_item->GetShownRows().empty());
    EXPECT_TRUE(m_heard.empty());

    ASSERT_TRUE(TickUntil([&] { return m_item->IsDisplaying(); }));
    const std::vector<KyLeaderboardEntry>& rows = m_item->GetShownRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_STREQ(rows[0].m_name.CStr(), "ale*") << "the checker's text is shown";
    EXPECT_STREQ(rows[1].m_name.CStr(), "-") << "a rejected name is never drawn";
    EXPECT_STREQ(rows[2].m_name.CStr(), "me");
    // One check per name: the querying user's own name is vetted like the others.
    EXPECT_EQ(m_jobs.m_jobs, 3);
    EXPECT_EQ(m_heard, std::vector<bool>{true});

    // Stopping drops the states; a new start queries afresh.
    m_item->Stop();
    EXPECT_STREQ(m_item->GetStateName(), "");
    EXPECT_TRUE(m_item->GetShownRows().empty());
}

TEST_F(LeaderboardMenuItemTest, AResultWithoutVettingShowsAtOnceAndAFailureRestsWithoutATable)
{
    Serve({}, false);
    m_item->Start();
    ASSERT_TRUE(TickUntil([&] { return m_item->IsDisplaying(); }, false));
    EXPECT_TRUE(m_item->GetShownRows().empty()) << "the header alone";
    EXPECT_FALSE(m_item->IsShowingMustBeOnline());
    EXPECT_EQ(m_jobs.m_jobs, 0);
    EXPECT_EQ(m_heard, std::vector<bool>{true});

    // A leaderboard the manager does not know fails and stays failed.
    m_item->Destroy();
    // No validator or listener is set on this item; the query fails before either would be needed.
    m_item = new KyLeaderboardMenuItem(&m_leaderboards, &m_users, &m_sessions, "nosuchboard");
    m_item->Start();
    ASSERT_TRUE(TickUntil([&] { return std::strcmp(m_item->GetStateName(), "QueryFailed") == 0; }));
    for (int i = 0; i < 300; ++i)
        Frame(true);
    EXPECT_STREQ(m_item->GetStateName(), "QueryFailed") << "a failed query is not retried";
    EXPECT_FALSE(m_item->IsDisplaying());

    // So does a machine without a signed-in user.
    m_users.m_users[0] = nullptr;
    m_item->Destroy();
    m_item = new KyLeaderboardMenuItem(&m_leaderboards, &m_users, &m_sessions, "levelscore0");
    m_item->Start();
    ASSERT_TRUE(TickUntil([&] { return std::strcmp(m_item->GetStateName(), "QueryFailed") == 0; }));
}

TEST_F(LeaderboardMenuItemTest, LeavingWhileNamesAreBeingVettedCancelsTheChecks)
{
    Serve({Entry("alex", 900, 1, 0, 0), Entry("bea", 800, 2, 0, 0)}, true);
    m_item->Start();
    ASSERT_TRUE(TickUntil([&] { return std::strcmp(m_item->GetStateName(), "ValidateState") == 0; }, false));
    Frame(false);
    // One entry per name, both still open because no frame here has updated the validator.
    EXPECT_EQ(m_validator.GetEntryCount(), 2u);
    m_item->Stop();
    // No frame runs between Stop and this check, so the entries must go within Stop itself.
    EXPECT_EQ(m_validator.GetEntryCount(), 0u) << "nobody waits for these answers any more";
}

TEST(LeaderboardMenuItemRows, ARowIsRankAndNameInTheRowsColourAndTheScoreApart)
{
    // The rank is right-aligned in six columns and followed by a space: 7 gets five leading
    // blanks, 123456 gets none. The two "me" rows show that the querying user's colour wins over
    // the friend's.
    struct Case
    {
        const char* name;
        int32_t rank;
        int32_t score;
        bool me;
        bool isFriend;
        const char* left;
        const char* right;
        uint32_t colour;
    } cases[] = {
        {"alex", 7, 1200, false, false, "     7 alex", "1200", KyLeaderboardMenuItem::kColourOther},
        {"bea", 123456, 5, false, true, "123456 bea", "5", KyLeaderboardMenuItem::kColourFriend},
        {"me", 3, 99, true, true, "     3 me", "99", KyLeaderboardMenuItem::kColourQueryingUser},
        {"me", 3, 99, true, false, "     3 me", "99", KyLeaderboardMenuItem::kColourQueryingUser},
        // A name is text: its percent signs are printed, never read as a format.
        {"%s%n%x", 1, 1, false, false, "     1 %s%n%x", "1", KyLeaderboardMenuItem::kColourOther},
    };
    for (const Case& c : cases)
    {
        KyLeaderboardEntry entry;
        entry.m_name = c.name;
        entry.m_globalRank = c.rank;
        entry.m_score = c.score;
        entry.m_isQueryingUser = c.me;
        entry.m_isFriend = c.isFriend;
        const KyLeaderboardMenuItem::Row row = KyLeaderboardMenuItem::FormatRow(entry);
        EXPECT_STREQ(row.m_left, c.left) << c.name;
        EXPECT_STREQ(row.m_score, c.right) << c.name;
        EXPECT_EQ(row.m_colour, c.colour) << c.name;
    }
    // The table above compares the constants with themselves, so their values are pinned here.
    EXPECT_EQ(0xFFFF00FFu, KyLeaderboardMenuItem::kColourQueryingUser);
    EXPECT_EQ(0x90FC84FFu, KyLeaderboardMenuItem::kColourFriend);
    EXPECT_EQ(0xD671FFFFu, KyLeaderboardMenuItem::kColourOther);

    // The longest name the service can send is cut to its field and ends there.
    KyLeaderboardEntry longName;
    longName.m_name = std::string(200, 'w').c_str();
    longName.m_globalRank = 1;
    const KyLeaderboardMenuItem::Row row = KyLeaderboardMenuItem::FormatRow(longName);
    // Six rank columns and a space make 7, and 63 of the 200 letters follow, so the text is 70
    // long.
    EXPECT_EQ(std::strlen(row.m_left), 7u + 63u);
}

TEST(LeaderboardMenuItemRows, TheNameColumnIsCutTo240WideAndTheScoresAreNot)
{
    KyScissorState wide;
    wide.m_enable = 1;
    wide.m_x = 100;
    wide.m_y = 50;
    wide.m_width = 360;
    wide.m_height = 250;
    const KyScissorState cut = KyLeaderboardMenuItem::NameColumnScissor(wide);
    EXPECT_EQ(cut.m_width, 240);
    EXPECT_EQ(cut.m_x, 100);
    EXPECT_EQ(cut.m_height, 250);
    KyScissorState narrow = wide;
    // The limit only narrows: 360 is cut to 240, but 120 stays 120.
    narrow.m_width = 120;
    EXPECT_EQ(KyLeaderboardMenuItem::NameColumnScissor(narrow).m_width, 120);
}

// A query the service fails (status 2) rests in "QueryFailed": no table, no
// listener, no retry.
TEST_F(LeaderboardMenuItemTest, AServiceFailureGoesToQueryFailedWithoutTellingTheListeners)
{
    // Serve isn't called, so the reply is the default body "{}" with this status.
    m_status = 500;
    m_item->Start();
    ASSERT_TRUE(TickUntil([&] { return std::strcmp(m_item->GetStateName(), "QueryFailed") == 0; }));
    EXPECT_EQ(m_asked.load(), 1);
    for (int i = 0; i < 100; ++i)
        Frame(true);
    EXPECT_STREQ(m_item->GetStateName(), "QueryFailed");
    EXPECT_EQ(m_asked.load(), 1) << "not retried";
    EXPECT_TRUE(m_heard.empty());
    EXPECT_FALSE(m_item->IsDisplaying());
    EXPECT_TRUE(m_item->IsShowingMustBeOnline()) << "the table says the scores need the online service";
    m_item->Stop();
    EXPECT_FALSE(m_item->IsShowingMustBeOnline());
}

// A new query while one is pending cancels the older one before it starts:
// only the newest is open in the manager and the table shows once.
TEST_F(LeaderboardMenuItemTest, ANewQueryCancelsThePendingOne)
{
    Serve({Entry("alex", 900, 1, 0, 0)}, false);
    m_hold = true;
    m_item->Start();
    // Waits until the first request is at the server and held there, so the restart below meets a
    // query that is truly under way.
    ASSERT_TRUE(TickUntil([&] { return m_asked.load() == 1; }, false));
    EXPECT_STREQ(m_item->GetStateName(), "QueryState");
    EXPECT_EQ(m_leaderboards.GetActiveCount(), 1u);
    m_item->Start();
    Frame(false);
    EXPECT_EQ(m_leaderboards.GetActiveCount(), 1u) << "the older query was cancelled";
    m_item->RequestState("QueryState");
    Frame(false);
    EXPECT_EQ(m_leaderboards.GetActiveCount(), 1u);
    m_hold = false;
    ASSERT_TRUE(TickUntil([&] { return m_item->IsDisplaying(); }, false));
    // Extra frames give a late answer to an older query the chance to show; it would add a second
    // element to m_heard.
    for (int i = 0; i < 20; ++i)
        Frame(false);
    EXPECT_EQ(m_heard, std::vector<bool>{true});
    ASSERT_EQ(m_item->GetShownRows().size(), 1u);
}
