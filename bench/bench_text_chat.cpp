// The text chat: one 900-character line added to a log that already holds
// its 64 rows (the row is set up with the line word-wrapped, the oldest row
// goes, the rows are dimmed), beside a plain copy of the text into a row; and
// the open window drawn (the frame into its target and over the screen, the
// stencil mask, the log through it), beside drawing its items directly.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/KyBenchRatio.h"
#include "bench/KyBenchWidgetRig.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "engine/ui/KyMenuItemView.h"
#include "game/mission/chat/KyTextChat.h"
#include "game/mission/chat/KyTextChat_local.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameUserManager.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace
{
const std::string& LongLine()
{
    static const std::string s_text = [] {
        std::string text;
        while (text.size() < 900)
            text += "chat words ";
        text.resize(900);
        return text;
    }();
    return s_text;
}

// A session in play whose chat shows lines unvalidated.
class BenchSession : public KyGameSessionManagerBase
{
public:
    bool IsNetworkSessionActive() const override { return true; }
};

// Reference: the text copied into a row of the chat's line list.
void BM_CopyLineIntoRow(benchmark::State& state)
{
    KyTextChatLine row;
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
    {
        row.m_text = LongLine().c_str();
        benchmark::DoNotOptimize(row.m_text.CStr());
    }
    KyBenchRatio::RecordReference("copy", state, clock);
}
BENCHMARK(BM_CopyLineIntoRow);

void BM_AddLine900With64Rows(benchmark::State& state)
{
    WidgetRig rig;
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer remote(&sent, 2, false, false, "Remote");
    KyFakeNet net;
    net.m_inSession = 1;
    BenchSession session;
    session.Initialize(&net);
    KyGameUserManager users;
    users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
    KyGamePreferencesManager preferences;
    {
        KyTextChat chat(&session, &preferences, &users, nullptr);
        chat.Update(0.0f);
        for (uint32_t i = 0; i < KyTextChat::kMaxRows; ++i)
            chat.AddLine(&remote, LongLine().c_str());
        chat.ProcessLines();
        KyBenchRatio::LoopClock clock;
        for (auto _ : state)
        {
            chat.AddLine(&remote, LongLine().c_str());
            chat.ProcessLines();
        }
        KyBenchRatio::ReportRatio("copy", state, clock);
        state.counters["rows"] = double(chat.GetListBox() != nullptr ? chat.GetListBox()->GetItemCount() : 0);
    }
    KyEntityMgr::GetInstance()->ReleasePendingEntities();
}
BENCHMARK(BM_AddLine900With64Rows);

// The widget rig with the menu animation (the chat's frame clip) loaded and
// an open chat holding five rows.
struct ChatWindowRig : WidgetRig
{
    ChatWindowRig() : remote(&sent, 2, false, false, "Remote")
    {
        KyMenuAnimData::Load();
        net.m_inSession = 1;
        session.Initialize(&net);
        users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        chat = std::make_unique<KyTextChat>(&session, &preferences, &users, renderer.get());
        chat->Update(0.0f);
        for (int i = 0; i < 5; ++i)
            chat->AddLine(&remote, "a line of the chat log");
        for (int i = 0; i < 40; ++i)
            chat->Update(0.05f);
    }
    ~ChatWindowRig()
    {
        chat.reset();
        KyMenuAnimData::ReleaseClips();
        KyFlashObjectAllocator::DestroyInstance();
    }
    std::vector<KyFakeSend> sent;
    KyFakeNetPlayer remote;
    KyFakeNet net;
    BenchSession session;
    KyGameUserManager users;
    KyGamePreferencesManager preferences;
    std::unique_ptr<KyTextChat> chat;
};

// Reference: the window's items drawn straight onto the screen.
void BM_ChatItemsDrawnDirectly(benchmark::State& state)
{
    ChatWindowRig rig;
    KyRenderContext* context = rig.renderer->GetRenderContext();
    KyMenuItemView* view = rig.chat->GetRootView();
    if (view == nullptr)
    {
        state.SkipWithError("no chat window");
        return;
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        view->Render(rig.renderer.get(), context);
    KyBenchRatio::RecordReference("items", state, clock);
}
BENCHMARK(BM_ChatItemsDrawnDirectly);

void BM_ChatWindowRender(benchmark::State& state)
{
    ChatWindowRig rig;
    KyRenderContext* context = rig.renderer->GetRenderContext();
    if (!rig.chat->HasRenderTarget() || rig.chat->GetWindowState() != KyTextChat::kOpen)
    {
        state.SkipWithError("the chat window is not open with its target");
        return;
    }
    KyBenchRatio::LoopClock clock;
    for (auto _ : state)
        rig.chat->Render(rig.renderer.get(), context);
    KyBenchRatio::ReportRatio("items", state, clock);
}
BENCHMARK(BM_ChatWindowRender);
}  // namespace
