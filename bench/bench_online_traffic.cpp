// What each machine of a four-player online game sends and receives a
// second while the four play a level: four `kygame` processes on 127.0.0.1
// (tests/app/online/KyGamesOnLoopback.h), the shipped slow-network scripts
// (tests/app/online/online_slow_network_*.script.txt): the host opens a
// public session and starts the city, three clients join it from their main
// menus and all four play it. Each game's UDP transport logs its traffic
// every 10 s ("UDP traffic in ... s: sent ... bytes in ... datagrams,
// received ..."); once every client has loaded the level the four play on
// for kMeasureSeconds, and a machine's figure is the bytes of the reports
// after its own level load over their seconds (the envelope of each datagram
// counted, the IP and UDP headers not). The games are stopped then (on the
// loopback the four can hold the city for half an hour).
//
// Rows (manual time = the host's seconds of the level measured):
//   Loopback      no simulated delay or loss: the reference.
//   SlowNetwork   every game holds each datagram it receives 100 ms and
//                 loses 5 % of them (udp_delay_ms, udp_loss_percent);
//                 vs_loopback = the host's bytes sent a second here / on
//                 the loopback row.
// Counters (bytes a second): host_sent, host_received, and for the three
// clients client_sent and client_received (their mean), client_sent_max.
//
// The games are the program built beside this one (build/<preset>/kygame),
// or KY_PLAY_BINARY when it names one.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The harness's default binary: the one beside this program (set in main).
#define KY_GAME_BINARY ""
#include "tests/app/online/KyGamesOnLoopback.h"

namespace
{
constexpr int kLoadSeconds = 600;
constexpr int kMeasureSeconds = 120;
constexpr const char* kLevelLoaded = "Successfully loaded level.";
constexpr const char* kTraffic = "UDP traffic in ";

std::string ShippedScript(const char* name)
{
    std::ifstream in(std::string(KY_SOURCE_DIR) + "/tests/app/online/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Rate
{
    double seconds = 0.0;
    double sent = 0.0;
    double received = 0.0;
    double SentPerSecond() const { return seconds > 0.0 ? sent / seconds : 0.0; }
    double ReceivedPerSecond() const { return seconds > 0.0 ? received / seconds : 0.0; }
};

// The last reports of one game's output after its level load that cover
// the measured time (the host's earlier ones are of its level alone).
Rate LevelTraffic(const std::string& output)
{
    std::vector<Rate> reports;
    const size_t loaded = output.find(kLevelLoaded);
    if (loaded == std::string::npos)
        return Rate();
    for (size_t at = output.find(kTraffic, loaded); at != std::string::npos; at = output.find(kTraffic, at + 1))
    {
        double seconds = 0.0;
        unsigned long long sent = 0, sentDatagrams = 0, received = 0, receivedDatagrams = 0;
        if (std::sscanf(output.c_str() + at,
                        "UDP traffic in %lf s: sent %llu bytes in %llu datagrams, received %llu bytes in %llu datagrams",
                        &seconds, &sent, &sentDatagrams, &received, &receivedDatagrams) == 5)
            reports.push_back({seconds, double(sent), double(received)});
    }
    Rate rate;
    for (auto it = reports.rbegin(); it != reports.rend() && rate.seconds + it->seconds <= kMeasureSeconds + 1.0; ++it)
    {
        rate.seconds += it->seconds;
        rate.sent += it->sent;
        rate.received += it->received;
    }
    return rate;
}

struct Run
{
    bool ok = false;
    std::string error;
    Rate host;
    std::vector<Rate> clients;
};

Run PlayLevel(const std::vector<std::string>& settings)
{
    Run run;
    KyGamesOnLoopback games;
    KyGameOnLoopback& host = games.AddScripted("host", ShippedScript("online_slow_network_host.script.txt"));
    const std::string clientScript = ShippedScript("online_slow_network_client.script.txt");
    std::vector<KyGameOnLoopback*> clients;
    for (const char* name : {"client1", "client2", "client3"})
        clients.push_back(&games.AddScripted(name, clientScript));
    std::vector<KyGameOnLoopback*> all = clients;
    all.insert(all.begin(), &host);
    for (KyGameOnLoopback* game : all)
        for (const std::string& line : settings)
            game->AddSetting(line);
    if (!games.Start(host) || !host.WaitForOutput(kLevelLoaded, kLoadSeconds))
    {
        run.error = "the host did not load its level";
        return run;
    }
    for (KyGameOnLoopback* client : clients)
        if (!games.Start(*client))
        {
            run.error = "a client did not start";
            return run;
        }
    for (KyGameOnLoopback* client : clients)
        if (!client->WaitForOutput(kLevelLoaded, kLoadSeconds))
        {
            run.error = client->Name() + " did not join the level";
            return run;
        }
    // The four play; each report covers 10 s.
    std::this_thread::sleep_for(std::chrono::seconds(kMeasureSeconds));
    run.host = LevelTraffic(host.Output());
    for (KyGameOnLoopback* client : clients)
        run.clients.push_back(LevelTraffic(client->Output()));
    run.ok = run.host.seconds > 0.0 &&
             std::all_of(run.clients.begin(), run.clients.end(), [](const Rate& rate) { return rate.seconds > 0.0; });
    if (!run.ok)
        run.error = "a game logged no traffic during the level";
    return run;
}

double g_loopbackHostSent = 0.0;

void Report(benchmark::State& state, const Run& run, bool reference)
{
    if (!run.ok)
    {
        state.SkipWithError(run.error.c_str());
        return;
    }
    state.SetIterationTime(run.host.seconds);
    state.counters["host_sent"] = run.host.SentPerSecond();
    state.counters["host_received"] = run.host.ReceivedPerSecond();
    double sent = 0.0, received = 0.0, most = 0.0;
    for (const Rate& client : run.clients)
    {
        sent += client.SentPerSecond();
        received += client.ReceivedPerSecond();
        most = std::max(most, client.SentPerSecond());
    }
    state.counters["client_sent"] = sent / double(run.clients.size());
    state.counters["client_received"] = received / double(run.clients.size());
    state.counters["client_sent_max"] = most;
    if (reference)
        g_loopbackHostSent = run.host.SentPerSecond();
    else if (g_loopbackHostSent > 0.0)
        state.counters["vs_loopback"] = run.host.SentPerSecond() / g_loopbackHostSent;
}

void Loopback(benchmark::State& state)
{
    for (auto _ : state)
        Report(state, PlayLevel({}), true);
}

void SlowNetwork(benchmark::State& state)
{
    for (auto _ : state)
        Report(state, PlayLevel({"udp_delay_ms=100", "udp_loss_percent=5"}), false);
}

BENCHMARK(Loopback)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(SlowNetwork)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
}  // namespace

int main(int argc, char** argv)
{
    const char* play = std::getenv("KY_PLAY_BINARY");
    if (play == nullptr || *play == '\0')
    {
        const std::filesystem::path beside = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kygame";
        setenv("KY_PLAY_BINARY", beside.c_str(), 1);
    }
    if (access(std::getenv("KY_PLAY_BINARY"), X_OK) != 0)
    {
        std::fprintf(stderr, "bench_online_traffic: no game program at %s (build kygame or set KY_PLAY_BINARY)\n",
                     std::getenv("KY_PLAY_BINARY"));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
