// The text chat: one 900-character line added to a log that already holds
// its 64 rows (the row is set up with the line word-wrapped, the oldest row
// goes, the rows are dimmed), beside a plain copy of the text into a row.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/KyBenchRatio.h"
#include "bench/KyBenchWidgetRig.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "game/mission/chat/KyTextChat.h"
#include "game/mission/chat/KyTextChat_local.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameUserManager.h"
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
}  // namespace
