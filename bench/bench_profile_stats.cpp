// The lifetime statistics panel drawn on the null device (its 27 lines read
// from the profile's summary, formatted and localised every frame, under
// its scissor and outline) beside a reference: the same 54 texts, written
// out once beforehand, drawn straight with the screen font.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/KyBenchMenuClips.h"
#include "bench/KyBenchNullRenderer.h"
#include "bench/KyBenchRatio.h"
#include "engine/core/KySmartPointer.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyRenderContext.h"
#include "engine/ui/KyMenuUtils.h"
#include "game/menus/setup/KyProfileStatsMenuItem.h"
#include "tests/game/profile/KyProfileTestSupport.h"

namespace
{
// One panel wired to one user: the manager points at the seat, the seat at the profile, and the
// panel reads through the manager. All three are members, so these are borrowed pointers that the
// destructor undoes.
struct ProfileStatsBench
{
    ProfileStatsBench()
    {
        profile.SetValid(true);
        profile.m_lifetimeStats.nonTutorialKills[0] = 4242;
        profile.m_lifetimeStats.rolls = 77;
        seat.m_profile = &profile;
        // Slot 0 must match the index given to SetUserIndex below, or the panel would look up a
        // different user.
        users.m_users[0] = &seat;
        context = null.renderer->GetRenderContext();
        stats = new KyProfileStatsMenuItem(&users, nullptr, nullptr);
        stats->SetUserIndex(0);
        stats->SetPosition(640.0f, 700.0f);
    }
    ~ProfileStatsBench()
    {
        // The panel goes first, while the manager, seat and profile it was built on are still
        // linked.
        stats->Destroy();
        users.m_users[0] = nullptr;
        seat.m_profile = nullptr;
    }

    // Members are built in this order, so the null renderer exists before the clips and before the
    // constructor body asks it for a context. Destruction runs the other way, with the panel's
    // pointer first.
    KyBenchNullRenderer null{"anim/ui/ui.vxa"};
    KyBenchMenuClips clips{1024};
    KyGameUserProfile profile;
    KyGameUserBase seat;
    KyGameUserManagerBase users;
    KyRenderContext* context = nullptr;
    KySmartPointer<KyProfileStatsMenuItem> stats;
};

void BM_ProfileStatsTextsReference(benchmark::State& state)
{
    ProfileStatsBench bench;
    float left = 0, top = 0, right = 0, bottom = 0;
    // GetBox fills all four edges; top then places the lines and the edges set the scissor, so the
    // reference covers the same area as the panel.
    bench.stats->GetBox(left, top, right, bottom);
    KyProfileStatsMenuItem::Line lines[31];
    const int32_t count = bench.stats->CollectLines(top, lines);
    // The texts are copied out once here, which keeps formatting and localising out of the timed
    // loop.
    std::vector<std::string> labels, values;
    std::vector<float> ys;
    for (int32_t i = 0; i < count; ++i)
    {
        labels.emplace_back(lines[i].label);
        values.emplace_back(lines[i].value);
        ys.push_back(lines[i].y);
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        // Pushed and popped within each pass, so the scissor stack is level again before the next
        // one.
        KyMenuUtils::PushWorldRectScissor(bench.context, left, top, right, bottom);
        // Two draws per line, label and value: 27 lines give the 54 texts. Labels are placed 8
        // units in from the left edge, values 14 in from the right.
        for (size_t i = 0; i < labels.size(); ++i)
        {
            KyMenuUtils::DrawText(bench.null.renderer.get(), bench.context, left + 8.0f, ys[i], 0.5f, 0.5f, 0,
                                  KyProfileStatsMenuItem::kTextColour, labels[i].c_str(), 1);
            KyMenuUtils::DrawText(bench.null.renderer.get(), bench.context, right - 14.0f, ys[i], 0.5f, 0.5f, 0,
                                  KyProfileStatsMenuItem::kTextColour, values[i].c_str(), 0);
        }
        bench.context->PopScissorState();
    }
    KyBenchRatio::RecordReference("plain texts", state, clock);
}
BENCHMARK(BM_ProfileStatsTextsReference);

// Unlike the reference, each Render gathers its lines anew, so the ratio shows what that adds to
// the drawing. It needs the "plain texts" entry recorded first.
void BM_ProfileStatsPanelRender(benchmark::State& state)
{
    ProfileStatsBench bench;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        bench.stats->Render(bench.null.renderer.get(), bench.context);
    KyBenchRatio::ReportRatio("plain texts", state, clock);
}
BENCHMARK(BM_ProfileStatsPanelRender);
}  // namespace
