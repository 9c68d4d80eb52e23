// A score query's reply of 100 entries read into leaderboard entries, beside
// the bare JSON parse of the same text; and the rich presence manager's tick
// with four players in the session (each tick polls nothing, every fifth
// second polls, a refresh writes the four keys).
#include "game/online/KyGameRichPresenceManager.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/services/KyLeaderboardTransactions.h"
#include "game/online/PlatformUserManager.h"
#include "platform/online/PlatformOnline.h"

#include "KyBenchRatio.h"
#include "tests/game/online/KyOnlineTestFakes.h"

#include <benchmark/benchmark.h>
#include <cjson/cJSON.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Measures two online paths: reading a 100-entry score reply, and ticking rich presence with four
// users. The reply text is built once per run; the bare cJSON parse records its time as
// leaderboard_reply, and the entry reader, registered after it, reports against that. The presence
// benchmark stands alone, with a refresh counter in place of a ratio, and needs the platform layer
// and user manager up before its users exist.
std::string BenchLeaderboardReply()
{
    std::string entries;
    // Scores fall as ranks rise, from 100000 at rank 1 to 96337 at rank 100. Entry 42 is the
    // querying user and each third entry a friend. The online id is quoted because it exceeds
    // 2^53: as a JSON number held in a double, neighbouring ids would run together.
    for (int i = 0; i < 100; ++i)
        entries += (i ? "," : "") + std::string("{\"name\":\"player number ") + std::to_string(i) +
                   "\",\"score\":" + std::to_string(100000 - i * 37) + ",\"globalrank\":" + std::to_string(i + 1) +
                   ",\"isqueryinguser\":" + (i == 42 ? "1" : "0") + ",\"isfriend\":" + (i % 3 ? "0" : "1") +
                   ",\"onlineid\":\"" + std::to_string(76561197960265728ull + uint64_t(i)) + "\"}";
    return "{\"entrycount\":100,\"requiresvalidation\":0,\"entries\":[" + entries + "]}";
}

// The response points into body without copying it, so the caller's string must outlive the
// response and stay unchanged.
PlatformHttpResponse BenchLeaderboardResponse(const std::string& body)
{
    PlatformHttpResponse response;
    response.m_statusCode = 200;
    response.m_body = reinterpret_cast<const uint8_t*>(body.data());
    response.m_bodySize = uint32_t(body.size());
    return response;
}

void BM_LeaderboardReplyJsonParseReference(benchmark::State& state)
{
    const std::string body = BenchLeaderboardReply();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        cJSON* root = cJSON_ParseWithLength(body.data(), body.size());
        benchmark::DoNotOptimize(root);
        cJSON_Delete(root);
    }
    KyBenchRatio::RecordReference("leaderboard_reply", state, clock);
}
BENCHMARK(BM_LeaderboardReplyJsonParseReference);

void BM_LeaderboardReplyOf100Entries(benchmark::State& state)
{
    const std::string body = BenchLeaderboardReply();
    const PlatformHttpResponse response = BenchLeaderboardResponse(body);
    std::vector<KyLeaderboardEntry> entries;
    // Room is reserved once and clear() keeps it, so the vector itself doesn't reallocate in the
    // loop.
    entries.reserve(100);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        entries.clear();
        bool validation = false;
        // Marks the run as failed unless all 100 entries arrive, so that a quick rejection can't
        // pass for a fast read.
        if (!KyCustomLeaderboardQuery::ParseReply(response, entries, validation) || entries.size() != 100)
            state.SkipWithError("reply not read");
        benchmark::DoNotOptimize(entries.data());
    }
    KyBenchRatio::ReportRatio("leaderboard_reply", state, clock);
}
BENCHMARK(BM_LeaderboardReplyOf100Entries);

const char* BenchPresenceText(const char*) { return "%s In a level"; }

void BM_RichPresenceTickWithFourUsers(benchmark::State& state)
{
    // mkdtemp writes the folder's name over the X's, hence a writable array.
    char pattern[] = "/tmp/ky_bench_presence_XXXXXX";
    const std::string folder = mkdtemp(pattern) ? pattern : "";
    PlatformOnline::Init(folder.c_str());
    PlatformUserManager platformUsers;
    PlatformUserManager::SetInstance(&platformUsers);
    KyGameUserManager users;
    users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
    std::vector<KyFakeSend> sent;
    std::vector<std::unique_ptr<KyFakeNetPlayer>> players;
    for (int32_t i = 0; i < 4; ++i)
    {
        players.push_back(std::make_unique<KyFakeNetPlayer>(&sent, 1, true, i == 0));
        users.GetLocalGameUserIncludingOnHold(i)->SetNetworkPlayer(players.back().get());
    }
    users.RecomputeHostFlag();
    {
        // The inner scope ends the manager before the users and platform it works on are taken
        // down.
        KyGameRichPresenceManager manager(&users, nullptr);
        manager.SetTextLookup(&BenchPresenceText);
        manager.SetSituation(KyGameRichPresenceManager::kSituationLevel, "city_01");
        // Counted up before the test: frame 600 gives 1 % 2 and "a", frame 1200 gives "b", so each
        // change passes a name unlike the last.
        int64_t frame = 0;
        for (auto _ : state)
        {
            // A new level name every ten seconds of 60 Hz frames.
            if (++frame % 600 == 0)
                manager.SetSituation(KyGameRichPresenceManager::kSituationLevel, (frame / 600) % 2 ? "a" : "b");
            manager.Update(1.0f / 60.0f);
        }
        state.counters["refreshes"] = double(manager.GetRefreshCount());
    }
    // The players vector owns the fakes; the users are made to let go of them before being
    // released.
    for (int32_t i = 0; i < 4; ++i)
        users.GetLocalGameUserIncludingOnHold(i)->SetNetworkPlayer(nullptr);
    users.ReleaseUsers();
    PlatformUserManager::SetInstance(nullptr);
    PlatformOnline::Shutdown();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RichPresenceTickWithFourUsers);
}  // namespace
