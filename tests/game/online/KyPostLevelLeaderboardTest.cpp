// The results screens post the level score to the web service's two
// leaderboards for one local user of this machine, and show the best rank the
// service reports for the level.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/resource/KyAsyncResourceCreator.h"
#include "game/flow/KyPostLevelStates.h"
#include "game/flow/KyRunMissionMessages.h"
#include "game/online/KyGameUser.h"
// The session manager and the profile, through the join monitor's shared header.
#include "game/profile/KyGameUserJoinMonitor_local.h"
#include "game/online/KyGameWebService.h"
#include "game/services/KyLeaderboardManager.h"
#include "game/online/PlatformSteamManager.h"
#include "game/online/PlatformUser.h"
#include "platform/http/PlatformUtilNetworkDefs.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineFriends.h"
#include "tests/game/online/KyOnlineTestFakes.h"
#include "tests/platform/http/PlatformHttpTestServer.h"

namespace
{
// The service answers every post with the rank the test set for its leaderboard.
struct KyPostLevelRanks
{
    std::mutex lock;
    int32_t levelRank = 12;
    int32_t dayRank = 3;
    // Fails the "levelscore0" post alone; the other board still gets its rank with a 200.
    bool failLevelPost = false;

    // Tells the two boards apart by the body alone: one that names "levelscore0" gets levelRank,
    // and every other body gets dayRank. With the defaults, a level post is answered
    // {"success":true,"rank":12}.
    std::string Answer(const PlatformHttpTestServer::Request& request)
    {
        std::lock_guard<std::mutex> hold(lock);
        // The quotes belong to the search, so only the complete JSON string matches, not a longer
        // name that contains it.
        const bool level = request.m_body.find("\"levelscore0\"") != std::string::npos;
        if (level && failLevelPost)
            return PlatformHttpTestServer::Reply(500, "{}");
        return PlatformHttpTestServer::Reply(
            200, "{\"success\":true,\"rank\":" + std::to_string(level ? levelRank : dayRank) + "}");
    }
};

// Runs a real results state and leaderboard manager against an HTTP server inside the test. No
// test calls the service directly: ShowResults starts the posts, TickUntil drives them to the
// server and back, and PostedBodies shows what arrived.
class KyPostLevelLeaderboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/ky_postlevel_lb_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        ASSERT_TRUE(PlatformSteamManager::Initialize(m_folder.c_str()));
        PlatformOnline::SetTicketKey("post-level-test-key");
        PlatformUtilNetworkDefs::ClearEncryptedAppTicket();
        PlatformOnlineFriends::Clear();
        KyAsyncResourceCreator::GetInstance();
        // The server is a member, so it already exists here and can give its address.
        KyGameWebService::SetHost(m_server.Host().c_str(), false);
        // These names are what the posts carry in their "lb" field, and Answer tells the boards
        // apart by them.
        m_leaderboards.RegisterLeaderboard("levelscore0", 0);
        m_leaderboards.RegisterLeaderboard("score24h", 2);

        // Seat 0 plays on another machine; seat 1 is local on the easiest
        // difficulty; seats 2 and 3 are local players who may post.
        for (int32_t i = 0; i < 4; ++i)
        {
            m_platformUsers.push_back(std::make_unique<PlatformUser>());
            m_players.push_back(std::make_unique<KyFakeNetPlayer>(&m_sent, i == 0 ? 2 : 1, i != 0));
            m_profiles.push_back(std::make_unique<KyGameUserProfile>());
            m_profiles[i]->SetValid(true);
            // Seat 0 gets category 1 like seats 2 and 3, so only its being remote can rule it out;
            // seat 1 is ruled out by its category alone.
            m_profiles[i]->SetDifficultyCategory(i == 1 ? 0 : 1);
            m_seats.push_back(std::make_unique<KyGameUser>());
            // The seats and the user manager hold plain pointers. The fixture's vectors own the
            // objects through unique_ptr, so the addresses stay good while the vectors grow.
            m_seats[i]->SetPlatformUser(m_platformUsers[i].get());
            m_seats[i]->SetNetworkPlayer(m_players[i].get());
            m_seats[i]->m_local = i != 0;
            m_seats[i]->m_profile = m_profiles[i].get();
            m_users.m_users[i] = m_seats[i].get();
        }
        m_state = std::make_unique<KyPostLevelState>(nullptr, nullptr, &m_users, &m_sessions);
        m_state->SetServices(nullptr, &m_leaderboards, nullptr);
        // The score is read when the state calls back, not here, so each ShowResults can set a new
        // one.
        m_state->SetFillStats(this, [](void* self, KyPostLevelStatsData& out) {
            out.levelScore = static_cast<KyPostLevelLeaderboardTest*>(self)->m_levelScore;
        });
    }

    void TearDown() override
    {
        // Some tests have already left the state by now, so OnExit has to bear a second call.
        m_state->OnExit(nullptr);
        // With the state gone, TickUntil skips its Tick and only drains the posts that are left.
        m_state.reset();
        // Released posts finish in the background; let them end before the service goes.
        EXPECT_TRUE(TickUntil([&] { return m_leaderboards.GetBackgroundCount() == 0 && m_leaderboards.GetActiveCount() == 0; }));
        // The manager's plain pointers are cleared before the seats they point to are destroyed.
        for (auto& user : m_users.m_users)
            user = nullptr;
        // The seats let go of their platform users first, as those are destroyed further down.
        for (auto& seat : m_seats)
            seat->DetachPlatformUser();
        m_seats.clear();
        m_leaderboards.Shutdown();
        KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
        KyAsyncResourceCreator::DestroyInstance();
        m_platformUsers.clear();
        PlatformOnlineFriends::Clear();
        PlatformSteamManager::Shutdown();
        PlatformOnline::SetTicketKey("");
        // Last, since the Steam manager was started on this folder.
        std::filesystem::remove_all(m_folder);
    }

    // The results of a level that may post its score.
    void ShowResults(int64_t score)
    {
        KyLevelResultsData results;
        results.postLeaderboardScores = 1;
        m_state->SetLevelResults(results);
        // Set before the state is entered, because the fill callback reads it from the fixture.
        m_levelScore = score;
        m_state->OnEnter(nullptr);
        m_state->ShowResults();
    }

    // Game ticks until the condition holds (a generous bound, not a time limit).
    bool TickUntil(const std::function<bool()>& done)
    {
        // At least 20 s of real time: 4000 passes with a 5 ms sleep each. The condition is tested
        // before the first tick, so one that already holds costs nothing.
        for (int frame = 0; frame < 4000; ++frame)
        {
            if (done())
                return true;
            KyAsyncResourceCreator::GetInstance()->Update(0.016f);
            PlatformSteamManager::Update(0.016f);
            m_leaderboards.Update(0.016f);
            if (m_state != nullptr)
                m_state->Tick(0.016f);
            // Gives the HTTP exchange real time to move on; the ticks alone only advance game
            // time.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The loop tests before it ticks, so the result of the last tick still needs a look.
        return done();
    }

    std::vector<std::string> PostedBodies()
    {
        std::vector<std::string> bodies;
        for (const auto& request : m_server.Requests())
            bodies.push_back(request.m_body);
        return bodies;
    }

    // Declared before the server, whose handler uses it: members are destroyed in reverse order,
    // so the server goes first.
    KyPostLevelRanks m_ranks;
    PlatformHttpTestServer m_server{[this](const PlatformHttpTestServer::Request& r) { return m_ranks.Answer(r); }};
    std::string m_folder;
    KyLeaderboardManager m_leaderboards;
    // The fake players are given this vector's address, so it is declared ahead of them and
    // outlives them.
    std::vector<KyFakeSend> m_sent;
    std::vector<std::unique_ptr<PlatformUser>> m_platformUsers;
    std::vector<std::unique_ptr<KyFakeNetPlayer>> m_players;
    std::vector<std::unique_ptr<KyGameUserProfile>> m_profiles;
    std::vector<std::unique_ptr<KyGameUser>> m_seats;
    KyGameUserManagerBase m_users;
    KyGameSessionManagerBase m_sessions;
    std::unique_ptr<KyPostLevelState> m_state;
    int64_t m_levelScore = 0;
};

TEST_F(KyPostLevelLeaderboardTest, TheFirstEligibleLocalUserPostsBothBoardsAndTheLevelRankIsKept)
{
    // Above the 32-bit limit of 4294967295. A plain cut to 32 bits would post 705032704, so the
    // expected bodies tell a cap from a wrap.
    ShowResults(5000000000LL);
    ASSERT_TRUE(TickUntil([&] { return m_state->GetBestLeaderboardRank() != 0xFFFFFFFFu; }));
    EXPECT_EQ(m_state->GetBestLeaderboardRank(), 12u) << "the day board's rank is not awaited";
    ASSERT_TRUE(TickUntil([&] { return m_server.Requests().size() >= 2; }));
    std::vector<std::string> bodies = PostedBodies();
    // The two posts may arrive in either order; sorted, "levelscore0" comes before "score24h".
    std::sort(bodies.begin(), bodies.end());
    const std::vector<std::string> expected = {
        "{\"lb\":\"levelscore0\",\"score\":4294967295,\"username\":\"-\"}",
        "{\"lb\":\"score24h\",\"score\":4294967295,\"username\":\"-\"}",
    };
    EXPECT_EQ(bodies, expected) << "one user per machine, the score capped at 32 bits";
    EXPECT_EQ(m_leaderboards.GetActiveCount(), 0u) << "the finished post is released";
}

TEST_F(KyPostLevelLeaderboardTest, EachLevelShowsItsOwnRankAndAFailedPostShowsNone)
{
    ShowResults(100);
    ASSERT_TRUE(TickUntil([&] { return m_state->GetBestLeaderboardRank() == 12u; }));
    m_state->OnExit(nullptr);

    // The next level ranks worse: its own rank shows, not the better one before.
    m_ranks.levelRank = 40;
    ShowResults(100);
    // Checked before any tick: showing the new level must already have dropped the 12 of the last
    // one.
    EXPECT_EQ(m_state->GetBestLeaderboardRank(), 0xFFFFFFFFu);
    ASSERT_TRUE(TickUntil([&] { return m_state->GetBestLeaderboardRank() != 0xFFFFFFFFu; }));
    EXPECT_EQ(m_state->GetBestLeaderboardRank(), 40u);
    m_state->OnExit(nullptr);

    m_ranks.failLevelPost = true;
    const size_t before = m_server.Requests().size();
    ShowResults(100);
    // Transactions are numbered from 1: this level's post to "levelscore0" is the fifth.
    ASSERT_TRUE(TickUntil([&] {
        KyLeaderboardPostResult result;
        // The two levels before made two posts each, numbers 1 to 4.
        return m_server.Requests().size() >= before + 2 && m_leaderboards.GetPostResult(5, result) &&
               result.m_state == KyLeaderboardTransaction::kStateFailed;
    }));
    // One more tick lets the state see the failed result before its rank is checked.
    m_state->Tick(0.016f);
    EXPECT_EQ(m_state->GetBestLeaderboardRank(), 0xFFFFFFFFu) << "a failed post has no rank";
    m_state->OnExit(nullptr);
    EXPECT_EQ(m_leaderboards.GetActiveCount(), 0u) << "leaving cancels the open post";
}

TEST_F(KyPostLevelLeaderboardTest, NothingIsPostedWithoutPermissionAfterAJoinOrWithoutAnEligibleUser)
{
    struct Case
    {
        const char* name;
        uint8_t post;
        uint8_t joined;
        bool eligible;
    };
    // Each row breaks one condition and keeps the other two good, so a post in a case points at
    // the check that let it through.
    for (const Case& c : {Case{"not allowed", 0, 0, true}, Case{"joined after the level", 1, 1, true},
                          Case{"only easy or remote users", 1, 0, false}})
    {
        SCOPED_TRACE(c.name);
        // Only seats 2 and 3 need changing: seat 0 is remote and seat 1 is already on category 0.
        for (int32_t i = 2; i < 4; ++i)
            m_profiles[i]->SetDifficultyCategory(c.eligible ? 1 : 0);
        KyLevelResultsData results;
        results.postLeaderboardScores = c.post;
        results.joinedAfterLevel = c.joined;
        m_state->SetLevelResults(results);
        m_state->OnEnter(nullptr);
        m_state->ShowResults();
        // Both counts are read without a tick in between, so a post that was merely started would
        // show, whether still held or released to the background.
        EXPECT_EQ(m_leaderboards.GetActiveCount(), 0u);
        EXPECT_EQ(m_leaderboards.GetBackgroundCount(), 0u);
        m_state->OnExit(nullptr);
    }
}
}  // namespace
