// Web requests against a server on 127.0.0.1: a 1 MiB reply without a
// Content-Length through PlatformHttpRequest against reading the same reply
// straight from a socket, and 100 small service requests in flight at once
// against the same 100 exchanges made one after another on raw sockets.
#include "platform/http/PlatformHttpHost.h"
#include "platform/http/PlatformHttpRequest.h"
#include "platform/http/PlatformUtilNetworkDefs.h"
#include "platform/online/PlatformOnline.h"

#include "KyBenchRatio.h"
#include "tests/platform/http/PlatformHttpTestServer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Sizes the reply, the raw read buffer and the completeness check, so these stay in step.
constexpr size_t kBenchHttpReplySize = 1024 * 1024;

// A quiet host: no log, no job queue (the ticket is cached up front).
class BenchHttpHost : public PlatformHttpHost
{
public:
    void Log(int32_t, const char*, const char*) override {}
    bool QueueJob(PlatformHttpJob* job) override
    {
        // The job arrives as a bare pointer, so it is freed here even though it is refused.
        delete job;
        return false;
    }
    void RunPendingWork() override {}
};

// The server, the host and the online state that all the web benchmarks share. The handler
// captures this object's address, so it must not be moved or copied.
struct BenchHttpSetup
{
    BenchHttpSetup()
        : m_server(
              [this](const PlatformHttpTestServer::Request& request)
              {
                  // The large reply is built once and only copied per request, which keeps its
                  // assembly out of the measured time.
                  if (request.m_path == "/big")
                      return m_bigReply;
                  return PlatformHttpTestServer::Reply(200, "{\"success\":true,\"rank\":1}");
              })
    {
        // The last argument leaves out the Content-Length, so a client learns where the body ends
        // only from the connection being closed.
        m_bigReply = PlatformHttpTestServer::Reply(200, std::string(kBenchHttpReplySize, 'b'), "", false);
        // Hundreds of thousands of requests: their records would fill the
        // heap's area with small blocks until no 1 MiB reply fits.
        m_server.SetKeepRequests(false);
        // The host is set before PlatformOnline starts, so the calls that follow already find it.
        PlatformHttpHost::Set(&m_host);
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/ky_bench_http_XXXXXX";
        if (mkdtemp(pattern))
            m_folder = pattern;
        PlatformOnline::Init(m_folder.c_str());
        PlatformOnline::SetTicketKey("bench-key");
        PlatformUtilNetworkDefs::RequestEncryptedAppTicket();
        // Delivers the answer to the ticket request now, before the first service request is made.
        PlatformOnline::RunCallbacks();
    }
    ~BenchHttpSetup()
    {
        // The online layer shuts down while its host is still set and its folder still exists. The
        // host pointer is cleared before m_host itself goes away.
        PlatformOnline::Shutdown();
        PlatformUtilNetworkDefs::ClearEncryptedAppTicket();
        PlatformHttpHost::Set(nullptr);
        std::filesystem::remove_all(m_folder);
    }

    BenchHttpHost m_host;
    std::string m_bigReply;
    std::string m_folder;
    // Declared last, so it is destroyed first, while the reply its handler reads still exists.
    PlatformHttpTestServer m_server;
};

// Built at the first call and kept until the program ends, so every benchmark talks to the same
// server and port.
BenchHttpSetup& BenchHttp()
{
    static BenchHttpSetup s_setup;
    return s_setup;
}

// One whole exchange on a fresh blocking socket; the reply's byte count.
size_t BenchHttpRawExchange(uint16_t port, const char* path, std::vector<char>& buffer)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    size_t total = 0;
    // A failed connect skips the exchange and the function returns 0.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
    {
        const std::string request = std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        // With MSG_NOSIGNAL a connection closed by the other side gives an error instead of a
        // signal that would end the process.
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        for (;;)
        {
            // A full buffer would make recv ask for 0 bytes and return 0, which looks like the end
            // of the reply. Doubling starts from the present size, so the caller must not pass an
            // empty buffer.
            if (total == buffer.size())
                buffer.resize(buffer.size() * 2);
            const ssize_t count = recv(fd, buffer.data() + total, buffer.size() - total, 0);
            // 0 means that the server closed the connection and a negative count is an error; both
            // end the reading. The total includes the header bytes.
            if (count <= 0)
                break;
            total += size_t(count);
        }
    }
    close(fd);
    return total;
}

PlatformHttpRequestSettings BenchHttpSettings(const char* path, int32_t method)
{
    PlatformHttpRequestSettings settings;
    settings.m_method = method;
    settings.m_host = BenchHttp().m_server.Host();
    settings.m_path = path;
    return settings;
}

void BM_RawSocketRead_1MiB(benchmark::State& state)
{
    // Twice the body's size leaves room for the headers, so the buffer does not grow during the
    // measurement.
    std::vector<char> buffer(2 * kBenchHttpReplySize);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(BenchHttpRawExchange(BenchHttp().m_server.Port(), "/big", buffer));
    KyBenchRatio::RecordReference("read_1MiB", state, clock);
    // Set by hand and not measured: recv puts each byte straight into the final buffer. It stands
    // beside the measured value of the request class.
    state.counters["copies_per_byte"] = 1.0;
    state.SetBytesProcessed(int64_t(state.iterations() * kBenchHttpReplySize));
}
BENCHMARK(BM_RawSocketRead_1MiB)->Unit(benchmark::kMillisecond);

void BM_HttpRequest_1MiB_NoContentLength(benchmark::State& state)
{
    PlatformHttpRequest::ReceiveStats stats;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        std::unique_ptr<PlatformHttpRequest> request(
            PlatformHttpRequest::Create(0, BenchHttpSettings("/big", PlatformHttpRequestSettings::kMethodGet)));
        // Yielding instead of sleeping keeps a sleep's coarse wake-up time out of the result.
        while (request && !request->IsIdle())
            std::this_thread::yield();
        PlatformHttpResponse response;
        // Without a Content-Length a connection cut short can look like a normal end, so the
        // body's size is compared with what the server sent.
        if (!request || !request->ReadResponse(response) || response.m_bodySize < kBenchHttpReplySize)
        {
            state.SkipWithError("the reply did not arrive whole");
            break;
        }
        // Overwritten each time, so the counters below describe the last completed request and not
        // an average.
        stats = request->GetReceiveStats();
    }
    KyBenchRatio::ReportRatio("read_1MiB", state, clock);
    // Both values are divisors below, and they may be 0 if the first request already failed.
    if (stats.m_reads > 0 && stats.m_bytes > 0)
    {
        state.counters["reads"] = double(stats.m_reads);
        state.counters["copies_per_byte"] = double(stats.m_bytesCopied) / double(stats.m_bytes);
        state.counters["bytes_per_read"] = double(stats.m_bytes) / double(stats.m_reads);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kBenchHttpReplySize));
}
BENCHMARK(BM_HttpRequest_1MiB_NoContentLength)->Unit(benchmark::kMillisecond);

void BM_RawSocketRequests_100InTurn(benchmark::State& state)
{
    std::vector<char> buffer(4096);
    KyBenchRatio::LoopClock clock;
    // Each exchange opens its own connection and ends before the next begins, so this is the time
    // without any overlap.
    for (auto _ : state)
        for (int i = 0; i < 100; ++i)
            benchmark::DoNotOptimize(BenchHttpRawExchange(BenchHttp().m_server.Port(), "/live/steam/api/steam/postlb", buffer));
    KyBenchRatio::RecordReference("requests_100", state, clock);
}
BENCHMARK(BM_RawSocketRequests_100InTurn)->Unit(benchmark::kMillisecond);

void BM_ServiceRequests_100InFlight(benchmark::State& state)
{
    const std::string body = "{\"lb\":\"board\",\"score\":5,\"username\":\"bench\"}";
    PlatformHttpRequestSettings settings =
        BenchHttpSettings("/live/steam/api/steam/postlb", PlatformHttpRequestSettings::kMethodPost);
    settings.m_extraHeaders = "Content-Type: application/json\n";
    // Only a pointer and a length are set here, so body is declared outside the loop and outlives
    // the requests.
    settings.m_body = body.data();
    settings.m_bodyLength = int32_t(body.size());
    const uint64_t user = PlatformOnline::GetLocalUserId();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // All 100 are created before the first wait, which is what puts them in flight together.
        std::vector<std::unique_ptr<PlatformHttpRequest>> requests;
        for (int i = 0; i < 100; ++i)
            requests.emplace_back(PlatformHttpRequest::Create(user, settings));
        // Waiting in creation order costs nothing extra, because the iteration lasts until the
        // slowest request is done either way.
        for (auto& request : requests)
        {
            while (request && !request->IsIdle())
                std::this_thread::yield();
            PlatformHttpResponse response;
            if (!request || !request->ReadResponse(response) || response.m_statusCode != 200)
            {
                state.SkipWithError("a service request failed");
                // Leaves the function before ReportRatio, so a failed run reports no ratio.
                return;
            }
        }
    }
    KyBenchRatio::ReportRatio("requests_100", state, clock);
}
BENCHMARK(BM_ServiceRequests_100InFlight)->Unit(benchmark::kMillisecond);
}  // namespace
