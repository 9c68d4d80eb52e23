// The report form's CSV line (19 quoted fields, inner quotes doubled) beside
// a plain ostringstream join of the same fields with the same quoting, the
// reference it replaces ("vs_reference", see KyBenchRatio.h).
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "bench/KyBenchRatio.h"
#include "game/menus/KyFeedbackMenu.h"

namespace
{
// Both benchmarks build their input here, so they time the same text. The values cover the cases
// that quoting must handle: inner quotes, commas and empty slots.
KyFeedbackMenu::Report BenchReport()
{
    KyFeedbackMenu::Report report;
    report.type = "bug";
    report.category = "gameplay";
    report.line1 = "The \"blaster\" jams after a reload";
    report.text = "Second mission, near the bridge: after reloading twice the gun stops firing, "
                  "and only dying brings it back. It happened three times, with two players.";
    report.line2 = "player@example.org";
    report.game.levelSeed = 123456789u;
    report.game.levelFile = "city_bridge_02";
    // Empty slots still become fields, written as "", so the line keeps its 19 columns: 9 leading
    // fields, 4 guns, 4 relics and 2 camera coordinates.
    report.game.guns = {"blaster", "shotgun", "", ""};
    report.game.relics = {"juice", "", "", ""};
    report.game.cameraX = 1024.5f;
    report.game.cameraY = -312.25f;
    return report;
}

// Wraps the value in quotes and writes each inner quote twice, so a"b becomes "a""b" and an empty
// value becomes "".
void Quote(std::ostream& out, const std::string& value)
{
    out << '"';
    for (char c : value)
    {
        if (c == '"')
            out << '"';
        out << c;
    }
    out << '"';
}

std::string StreamLine(const KyFeedbackMenu::Report& report, const char* stamp)
{
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(2);
    // The order matters: BM_FeedbackLineWriter compares this whole line with the writer's, so a
    // swapped field stops that benchmark.
    const std::string fields[] = {std::to_string(report.version), stamp, report.type.CStr(), report.category.CStr(),
                                  report.line1.CStr(), report.text.CStr(), report.line2.CStr(),
                                  std::to_string(report.game.levelSeed), report.game.levelFile};
    bool first = true;
    for (const std::string& field : fields)
    {
        if (!first)
            out << ',';
        first = false;
        Quote(out, field);
    }
    // The comma goes out while the argument is evaluated, before Quote writes. No first-field
    // check is needed, since the fields above are already in the line.
    for (const std::string& gun : report.game.guns)
        Quote(out << ',', gun);
    for (const std::string& relic : report.game.relics)
        Quote(out << ',', relic);
    // The coordinate is formatted to text first because Quote takes a string; two fixed decimals
    // turn 1024.5 into 1024.50.
    std::ostringstream x;
    x.setf(std::ios::fixed);
    x.precision(2);
    x << report.game.cameraX;
    Quote(out << ',', x.str());
    std::ostringstream y;
    y.setf(std::ios::fixed);
    y.precision(2);
    y << report.game.cameraY;
    Quote(out << ',', y.str());
    return out.str();
}

void BM_FeedbackLineOstringstream(benchmark::State& state)
{
    const KyFeedbackMenu::Report report = BenchReport();
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(StreamLine(report, "Dec 18 2026 03:00:00"));
    KyBenchRatio::RecordReference("feedback_line", state, clock);
}

void BM_FeedbackLineWriter(benchmark::State& state)
{
    const KyFeedbackMenu::Report report = BenchReport();
    // Checked once before the clock starts: a time ratio means little unless both produce
    // identical bytes, which also requires the same stamp.
    if (KyFeedbackMenu::BuildFeedbackLine(report, "Dec 18 2026 03:00:00") != StreamLine(report, "Dec 18 2026 03:00:00"))
    {
        state.SkipWithError("the writer and the reference disagree");
        return;
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        benchmark::DoNotOptimize(KyFeedbackMenu::BuildFeedbackLine(report, "Dec 18 2026 03:00:00"));
    KyBenchRatio::ReportRatio("feedback_line", state, clock);
}
}  // namespace

// Registered first so that the reference time under "feedback_line" is recorded before the
// writer's run reports its ratio against it.
BENCHMARK(BM_FeedbackLineOstringstream);
BENCHMARK(BM_FeedbackLineWriter);
