// Signing an object-store upload of 1 MiB (the payload hash, the canonical
// request and the key derivation), beside a plain SHA-256 of the same bytes,
// which is the least any signed upload must spend on its body.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "platform/http/KyS3Settings.h"
#include "platform/http/KyUtilAWS.h"

namespace
{
// Times a bare SHA-256 and a complete upload signature over identical generated bytes. Both
// benchmarks take their body from SigningBody, so they differ only in the work done on it. The
// hash records its time under "sign" and is registered first, ahead of the signing benchmark that
// reports against that name.
std::vector<unsigned char> SigningBody(size_t size)
{
    std::vector<unsigned char> body(size);
    // 131 is odd, so the product's low byte alone would repeat every 256 bytes; the shifted index
    // breaks that up. Index 2 gives 262, cut to 6, and index 128 gives 128 ^ 1 = 129.
    for (size_t i = 0; i < size; ++i)
        body[i] = static_cast<unsigned char>((i * 131u) ^ (i >> 7));
    return body;
}

void BM_Sha256Reference(benchmark::State& state)
{
    const std::vector<unsigned char> body = SigningBody(size_t(state.range(0)));
    unsigned char digest[32];
    unsigned int length = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // SHA-256 fills exactly the 32 bytes of digest.
        EVP_Digest(body.data(), body.size(), digest, &length, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    KyBenchRatio::RecordReference("sign", state, clock);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Sha256Reference)->Arg(1 << 20);

void BM_SignUpload(benchmark::State& state)
{
    const std::vector<unsigned char> body = SigningBody(size_t(state.range(0)));
    KyS3Settings settings;
    settings.m_host = "store.example";
    settings.m_bucket = "bucket";
    settings.m_accessKeyId = "AKIDEXAMPLEAKIDEXAMP";
    settings.m_secretAccessKey = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
    settings.m_region = "eu-west-2";
    std::string authorization;
    std::string hash;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // Date, path and body stay fixed, so every pass signs the same request.
        benchmark::DoNotOptimize(KyUtilAWS::GetS3AuthorizationHeaderV4(
            settings, KyUtilAWS::kMethodPut, "text/plain", "Tue, 15 Dec 2026 06:30:00 GMT",
            "/bucket/metrics/sessions-20261215.zip", body.data(), body.size(), authorization, hash));
    }
    KyBenchRatio::ReportRatio("sign", state, clock);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SignUpload)->Arg(1 << 20);
}  // namespace
