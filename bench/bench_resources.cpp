// The resource manager's hot paths: name hashing and lookup of a standardised
// name among many registered resources, and loading a small resource from a
// loose file (into one blob, as a loop over files loads, and into a new blob
// each time) and from plain, compressed and enciphered package entries, each
// beside the reference it must keep up with ("vs_reference", see
// KyBenchRatio.h). The references do the work the load cannot leave out, as a
// plain program would: a loose file is opened, read with pread and closed
// (into a buffer made beforehand, and for the load into a new blob into a new
// buffer each time); a package entry is read with pread from the package
// opened once, as the manager holds its packages open; a compressed entry
// then inflates with zlib's own uncompress; an enciphered entry builds its
// key and the cipher's key schedule (each entry has a key of its own),
// deciphers and proves its checksum. Enciphered loads are also measured over
// more entries than the manager keeps key schedules for.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/KyBenchRatio.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyLogManager.h"
#include "engine/resource/KyResourceBlob.h"
#include "engine/resource/KyResourceDecryptor.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/storage/KyBlowfish.h"
#include "tools/KyPakWriter.h"

namespace
{
constexpr int kLooseFiles = 2000;
constexpr int kPackedEntries = 8000;

// A data folder of 2000 loose files and one package of 8000 entries, scanned
// once and removed at exit.
struct BenchData
{
    BenchData()
    {
        // The "Loading" lines of every load would otherwise dominate.
        KySingleton<KyLogManager>::GetInstance()->SetLevelEnabled(kLogStatus, false);
        m_root = std::filesystem::temp_directory_path() / ("ky_bench_resources_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_root / "design");
        std::string payload;
        for (int i = 0; payload.size() < 4096; ++i)
            payload += "<item id=\"" + std::to_string(i * 7919 % 10007) + "\" weight=\"" + std::to_string(i % 97) +
                       "\" name=\"entry" + std::to_string(i) + "\"/>\n";
        payload.resize(4096);
        for (int i = 0; i < kLooseFiles; ++i)
            std::ofstream(m_root / "design" / ("item" + std::to_string(i) + ".xml")) << payload;
        KyPakWriter writer;
        for (int i = 0; i < kPackedEntries; ++i)
        {
            const uint8_t flags = i % 3 == 0 ? KyPakWriter::kCompress
                                  : i % 3 == 1 ? KyPakWriter::kEncipher
                                               : KyPakWriter::kStorePlain;
            writer.AddText(("packed/entry" + std::to_string(i) + ".xml").c_str(), payload, flags);
        }
        writer.WriteFile((m_root / "content.pak").c_str());
        const std::string folder = m_root.generic_string() + "/";
        m_manager.ScanForResources(folder.c_str(), folder.c_str(), 0);
    }
    ~BenchData()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    std::filesystem::path m_root;
    KyResourceManager m_manager;
};

BenchData& Data()
{
    static BenchData s_data;
    return s_data;
}

void BM_CalculateResourceNameHash(benchmark::State& state)
{
    const char* name = "design\\global\\levels\\chapter_three\\level_07_boss.xml";
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(KyResourceManager::CalculateResourceNameHash(name));
    }
}
BENCHMARK(BM_CalculateResourceNameHash);

void BM_ResourceExists(benchmark::State& state)
{
    KyResourceManager& manager = Data().m_manager;
    std::vector<KyHash> hashes;
    for (int i = 0; i < 64; ++i)
        hashes.push_back(KyResourceManager::CalculateResourceNameHash(
            ("packed/entry" + std::to_string(i * 97 % kPackedEntries) + ".xml").c_str()));
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(manager.ResourceExists(hashes[i]));
        i = (i + 1) & 63;
    }
}
BENCHMARK(BM_ResourceExists);

const char* const kNames[] = {"design/item17.xml", "packed/entry3.xml", "packed/entry4.xml", "packed/entry5.xml"};
const char* const kReferences[] = {"raw read, loose", "pread + zlib", "pread + key schedule + decipher + checksum",
                                   "pread"};

// Where a resource's stored bytes lie.
struct Stored
{
    std::string path;
    KyResourceEntry entry;
    KyHash hash;
};

Stored Locate(const char* name)
{
    Stored stored;
    stored.hash = KyResourceManager::CalculateResourceNameHash(name);
    KyStringFixed<512> path;
    uint32_t offset = 0;
    uint32_t size = 0;
    Data().m_manager.FindResourceFile(stored.hash, path, offset, size);
    Data().m_manager.GetResourceEntry(stored.hash, stored.entry);
    stored.path = path.CStr();
    return stored;
}

// open + pread + close of the stored bytes into a buffer made beforehand.
bool RawRead(const Stored& stored, std::vector<uint8_t>& buffer)
{
    const int descriptor = ::open(stored.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const ssize_t got = ::pread(descriptor, buffer.data(), buffer.size(), stored.entry.m_offset);
    ::close(descriptor);
    return got == ssize_t(buffer.size());
}

// pread of the stored bytes from the package opened beforehand.
bool PackageRead(int package, const Stored& stored, std::vector<uint8_t>& buffer)
{
    return ::pread(package, buffer.data(), buffer.size(), stored.entry.m_offset) == ssize_t(buffer.size());
}

// What a plain program does to prove an enciphered entry read into buffer:
// with schedule null it builds the entry's key and key schedule first (into
// built), then deciphers, checks the checksum and finds the clear size.
bool DecipherAndCheck(const Stored& stored, std::vector<uint8_t>& buffer, const KyBlowfish* schedule,
                      KyBlowfish& built)
{
    if (schedule == nullptr)
    {
        uint8_t key[KyResourceDecryptorSettings::kKeyLength];
        KyResourceDecryptor::BuildKey(uint32_t(buffer.size()), stored.hash.GetValue(), key);
        built.SetKey(key, KyResourceDecryptorSettings::kKeyLength);
        schedule = &built;
    }
    const uint32_t length = uint32_t(buffer.size());
    schedule->DecryptBuffer(buffer.data(), buffer.data(), int32_t(length));
    uint8_t* info = buffer.data() + length - KyResourceDecryptor::kInfoSize;
    const uint32_t checksum = KyBlowfish::LoadWord(info + 4);
    std::memset(info + 4, 0, 4);
    return checksum == KyResourceDecryptor::ComputeChecksum(buffer.data(), length) &&
           KyResourceDecryptor::GetClearDataSize(buffer.data(), length) == stored.entry.m_fullSize;
}

// The package of the entries, open for the references as the manager holds it.
class OpenPackage
{
public:
    explicit OpenPackage(const Stored& stored) : m_descriptor(::open(stored.path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenPackage()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    OpenPackage(const OpenPackage&) = delete;
    OpenPackage& operator=(const OpenPackage&) = delete;
    int Get() const { return m_descriptor; }

private:
    int m_descriptor;
};

// range(0) as for BM_LoadResource: the reference of that load.
void BM_LoadReference(benchmark::State& state)
{
    const Stored stored = Locate(kNames[state.range(0)]);
    const KyResourceEntry& entry = stored.entry;
    const bool encoded = entry.m_compressed || entry.m_enciphered;
    std::vector<uint8_t> buffer(encoded ? entry.m_storedSize : entry.m_fullSize);
    std::vector<uint8_t> clear(entry.m_fullSize);
    const OpenPackage package(stored);
    KyBlowfish schedule;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        bool ok = entry.m_inPackage ? PackageRead(package.Get(), stored, buffer) : RawRead(stored, buffer);
        if (entry.m_compressed)
        {
            uLongf size = clear.size();
            ok = ok && uncompress(clear.data(), &size, buffer.data(), uLong(buffer.size())) == Z_OK;
        }
        else if (entry.m_enciphered)
        {
            ok = ok && DecipherAndCheck(stored, buffer, nullptr, schedule);
        }
        if (!ok)
            state.SkipWithError("reference read failed");
        benchmark::DoNotOptimize(buffer.data());
        benchmark::DoNotOptimize(clear.data());
        benchmark::ClobberMemory();
    }
    KyBenchRatio::RecordReference(kReferences[state.range(0)], state, clock);
    state.SetBytesProcessed(state.iterations() * 4096);
    state.SetLabel(kReferences[state.range(0)]);
}
BENCHMARK(BM_LoadReference)->DenseRange(0, 3);

// The enciphered entry read and proved as above with its key schedule built
// once beforehand: what the manager's kept schedules spare a repeated load.
void BM_LoadReferenceScheduleKept(benchmark::State& state)
{
    const Stored stored = Locate(kNames[2]);
    std::vector<uint8_t> buffer(stored.entry.m_storedSize);
    const OpenPackage package(stored);
    uint8_t key[KyResourceDecryptorSettings::kKeyLength];
    KyResourceDecryptor::BuildKey(stored.entry.m_storedSize, stored.hash.GetValue(), key);
    KyBlowfish schedule;
    schedule.SetKey(key, KyResourceDecryptorSettings::kKeyLength);
    KyBlowfish unused;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        if (!PackageRead(package.Get(), stored, buffer) || !DecipherAndCheck(stored, buffer, &schedule, unused))
            state.SkipWithError("reference read failed");
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    KyBenchRatio::RecordReference("schedule kept", state, clock);
    state.SetBytesProcessed(state.iterations() * 4096);
    state.SetLabel("raw read + decipher, schedule kept");
}
BENCHMARK(BM_LoadReferenceScheduleKept);

// range(0): 0 loose file, 1 compressed entry, 2 enciphered entry, 3 plain
// entry. The enciphered entry, loaded again and again, finds its key schedule
// kept: "vs_schedule_kept" compares with the reference that keeps it too.
void BM_LoadResource(benchmark::State& state)
{
    KyResourceManager& manager = Data().m_manager;
    const char* name = kNames[state.range(0)];
    const KyHash hash = KyResourceManager::CalculateResourceNameHash(name);
    KyResourceBlob blob;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        if (!manager.LoadResourceAsText(hash, blob))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(blob.GetData());
    }
    KyBenchRatio::ReportRatio(kReferences[state.range(0)], state, clock);
    if (state.range(0) == 2)
    {
        KyBenchRatio::ReportRatio("schedule kept", state, clock, "vs_schedule_kept");
        KyBenchRatio::ReportRatio("compressed load", state, clock, "vs_compressed_load");
    }
    if (state.range(0) == 1)
        KyBenchRatio::RecordReference("compressed load", state, clock);
    state.SetBytesProcessed(state.iterations() * 4096);
    state.SetLabel(name);
}
BENCHMARK(BM_LoadResource)->DenseRange(0, 3);

// Enciphered entries in turn, more of them than the manager keeps key
// schedules for, so that every load builds its schedule.
constexpr int kManyEnciphered = 600;

std::vector<Stored> ManyEnciphered()
{
    std::vector<Stored> entries;
    for (int i = 0; int(entries.size()) < kManyEnciphered && i < kPackedEntries; ++i)
    {
        if (i % 3 == 1)
            entries.push_back(Locate(("packed/entry" + std::to_string(i) + ".xml").c_str()));
    }
    return entries;
}

void BM_LoadReferenceManyEnciphered(benchmark::State& state)
{
    const std::vector<Stored> entries = ManyEnciphered();
    const OpenPackage package(entries.front());
    std::vector<uint8_t> buffer;
    KyBlowfish schedule;
    size_t next = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        const Stored& stored = entries[next];
        next = next + 1 < entries.size() ? next + 1 : 0;
        buffer.resize(stored.entry.m_storedSize);
        if (!PackageRead(package.Get(), stored, buffer) || !DecipherAndCheck(stored, buffer, nullptr, schedule))
            state.SkipWithError("reference read failed");
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    KyBenchRatio::RecordReference("many enciphered", state, clock);
    state.SetBytesProcessed(state.iterations() * 4096);
    state.SetLabel("raw read + decipher, entries in turn");
}
BENCHMARK(BM_LoadReferenceManyEnciphered);

void BM_LoadResourceManyEnciphered(benchmark::State& state)
{
    KyResourceManager& manager = Data().m_manager;
    const std::vector<Stored> entries = ManyEnciphered();
    KyResourceBlob blob;
    size_t next = 0;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        const KyHash hash = entries[next].hash;
        next = next + 1 < entries.size() ? next + 1 : 0;
        if (!manager.LoadResourceAsText(hash, blob))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(blob.GetData());
    }
    KyBenchRatio::ReportRatio("many enciphered", state, clock);
    state.SetBytesProcessed(state.iterations() * 4096);
    state.SetLabel("enciphered entries in turn");
}
BENCHMARK(BM_LoadResourceManyEnciphered);

// Reference of a load into a new blob: what a plain program does to read the
// same text into a buffer of its own each time, a new block of the file's size
// and one byte more from the C heap, open + pread + close, the terminating
// zero, and the block back to the heap. The reads into a buffer made
// beforehand above leave out the block's request and release, which a load
// into a new blob cannot.
void BM_LoadReferenceNewBuffer(benchmark::State& state)
{
    const Stored stored = Locate(kNames[0]);
    const uint32_t size = stored.entry.m_fullSize;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        uint8_t* buffer = static_cast<uint8_t*>(std::malloc(size + 1));
        const int descriptor = ::open(stored.path.c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t got = descriptor >= 0 ? ::pread(descriptor, buffer, size, stored.entry.m_offset) : -1;
        if (descriptor >= 0)
            ::close(descriptor);
        if (buffer == nullptr || got != ssize_t(size))
            state.SkipWithError("reference read failed");
        else
            buffer[size] = 0;
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
        std::free(buffer);
    }
    KyBenchRatio::RecordReference("raw read, new buffer", state, clock);
    state.SetBytesProcessed(state.iterations() * 4096);
    state.SetLabel("raw read, new buffer");
}
BENCHMARK(BM_LoadReferenceNewBuffer);

// The loose file loaded into a new blob each time, as a single load is: the
// buffer comes from the heap on every load (for text one byte more than the
// file) and goes back with the blob. "vs_reference" compares with the plain
// read into a new buffer, "vs_buffer_made_before" with the read into a buffer
// made beforehand.
void BM_LoadResourceNewBlob(benchmark::State& state)
{
    KyResourceManager& manager = Data().m_manager;
    const KyHash hash = KyResourceManager::CalculateResourceNameHash(kNames[0]);
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        KyResourceBlob blob;
        if (!manager.LoadResourceAsText(hash, blob))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(blob.GetData());
    }
    KyBenchRatio::ReportRatio("raw read, new buffer", state, clock);
    KyBenchRatio::ReportRatio(kReferences[0], state, clock, "vs_buffer_made_before");
    state.SetBytesProcessed(state.iterations() * 4096);
    state.SetLabel(kNames[0]);
}
BENCHMARK(BM_LoadResourceNewBlob);
}  // namespace
