// Writing the 12 integer properties of a game room as lobby data, as the host
// does when it creates its room, up to the member's copy holding them (one
// state message on the in-process hub), beside the reference it replaces: the
// same 12 decimal texts put into a std::map.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "KyBenchRatio.h"
#include "platform/online/PlatformOnline.h"
#include "platform/online/PlatformOnlineLobbyHub.h"

namespace
{
constexpr int kLobbyBenchProps = 12;

struct LobbyBenchListener : PlatformOnlineLobbyListener
{
    uint64_t created = 0;
    void OnLobbyCreated(uint64_t, int32_t result, uint64_t lobbyId) override { created = result == 1 ? lobbyId : 0; }
};

void LobbyBenchKey(int i, char* out, size_t size) { std::snprintf(out, size, "intprop%02d", i); }

// Hands the 12 properties of a round, as decimal texts, to write.
template <class Write>
void LobbyBenchProperties(uint32_t round, Write&& write)
{
    char key[32], value[16];
    for (int i = 0; i < kLobbyBenchProps; ++i)
    {
        LobbyBenchKey(i, key, sizeof(key));
        std::snprintf(value, sizeof(value), "%u", round + uint32_t(i));
        write(key, value);
    }
}

void BM_ReferenceMapOf12Properties(benchmark::State& state)
{
    std::map<std::string, std::string> data;
    uint32_t round = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        LobbyBenchProperties(++round, [&](const char* key, const char* value) { data[key] = value; });
        benchmark::DoNotOptimize(data);
    }
    KyBenchRatio::RecordReference("props", state, clock);
}
BENCHMARK(BM_ReferenceMapOf12Properties);

void BM_LobbyDataOf12Properties(benchmark::State& state)
{
    PlatformOnlineLobbyHub hub;
    PlatformOnlineLobbyHubLink owner(hub, PlatformOnline::MakeIndividualUserId(1));
    PlatformOnlineLobbyHubLink member(hub, PlatformOnline::MakeIndividualUserId(2));
    LobbyBenchListener listener;
    owner.Lobbies().SetListener(&listener);
    owner.Lobbies().CreateLobby(PlatformOnlineLobbies::kLobbyTypePublic, 4);
    owner.Lobbies().Update(0.0f);
    const uint64_t room = listener.created;
    member.Lobbies().JoinLobby(room);
    for (int i = 0; i < 8; ++i)
    {
        owner.Lobbies().Update(0.01f);
        member.Lobbies().Update(0.01f);
    }
    if (!member.Lobbies().IsInLobby(room))
    {
        state.SkipWithError("the member did not enter the room");
        return;
    }
    uint32_t round = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        LobbyBenchProperties(++round, [&](const char* key, const char* value) {
            owner.Lobbies().SetLobbyData(room, key, value);
        });
        owner.Lobbies().Update(0.0f);
        member.Lobbies().Update(0.0f);
    }
    char key[32], value[16];
    std::snprintf(value, sizeof(value), "%u", round);
    LobbyBenchKey(0, key, sizeof(key));
    if (std::string(member.Lobbies().GetLobbyData(room, key)) != value)
        state.SkipWithError("the member's copy fell behind");
    KyBenchRatio::ReportRatio("props", state, clock);
}
BENCHMARK(BM_LobbyDataOf12Properties);
}  // namespace
