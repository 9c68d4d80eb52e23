// Two games as separate processes on 127.0.0.1 through the UDP transport,
// each with the prompt menu as the game registers it and the session as its
// link. Both ask one yes/no question as a vote of every session user; the
// host's player says yes, the joiner's says no. Each vote travels as a menu
// action (message 4) and both machines decide the mixed answer from the same
// two votes. The test program runs itself as each machine.
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/KyGameTimerManager.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyPromptMenu.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "tests/engine/ui/KyMenuAnimData.h"
#include "tests/game/online/KySessionProcessSupport.h"

namespace
{
constexpr int kPromptProcessMaxFrames = 3000;  // about 30 s of 10 ms frames
constexpr int kPromptVoteHostDelay = 100;           // the joiner's box is up by then
constexpr int kPromptVoteStayAfterAnswer = 100;         // the joiner's vote reaches the host
constexpr float kPromptVoteMenuDt = 1.0f / 60.0f;
constexpr int32_t kPromptVoteMixedAnswer = 1;

// The machine's menus with the prompt, its shipped clips loaded.
class PromptMenus
{
public:
    PromptMenus(KyGameUserManager& users, KyGameSessionManager& session)
    {
        KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
        KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
        KyMenuAnimData::Load();
        m_menus = KyMenuManager::GetInstance();
        KyGameMenuUtils::RegisterRootMenus(&users, &session);
        m_prompt = new KyPromptMenu(&users, &session, m_menus);
        m_menus->RegisterMenu("PromptMenu", m_prompt, 0);
    }
    ~PromptMenus()
    {
        KyMenuManager::DestroyInstance();
        KyMenuAnimData::ReleaseClips();
        KyResourceManager::GetInstance()->ClearResources();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
    }
    // A yes/no vote of every session user; the mixed answer is Cancel.
    bool Ask()
    {
        const char* lines[] = {"Leave together?"};
        m_prompt->SetupPrompt(1, lines, false, &Heard, this, KyGameMenuItemPrompt::kButtonsYesNo, false, true);
        m_prompt->SetVoteOptions(false, 1, kPromptVoteMixedAnswer, false, 10.0f);
        return m_prompt->Show(nullptr, "PromptMenu");
    }
    // One frame of the game's menus at 60 Hz: the timers, the menus, the
    // clips stepping on every other frame (30 frames a second).
    void Tick()
    {
        if (++m_parity >= 2)
        {
            KyMovieClipObject::SetClipStepAdvance();
            m_parity = 0;
        }
        KyGameTimerManager::GetInstance()->Tick(kPromptVoteMenuDt);
        m_menus->Tick(kPromptVoteMenuDt);
        KyMovieClipObject::SetClipStepNone();
        KyMovieClipObject::AdvanceAnimationTick(kPromptVoteMenuDt);
        KyMovieClipObject::ProcessFinishedNodes();
    }
    static void Heard(void* self, int32_t answer) { static_cast<PromptMenus*>(self)->m_answer = answer; }

    KyMenuManager* m_menus = nullptr;
    KyPromptMenu* m_prompt = nullptr;
    int32_t m_answer = -2;  // none yet
    int32_t m_parity = 0;
};

// The menu index of this machine's own player among the session's users.
int32_t PromptVoteLocalUser(KyGameUserManager& users)
{
    for (int32_t i = 0; i < users.GetUserCount(); ++i)
    {
        const KyGameUserBase* user = users.GetActiveGameUser(i);
        if (user != nullptr && user->GetPeerId() != nullptr && user->IsNetPlayerLocal())
            return i;
    }
    return -1;
}

int32_t PromptVoteSessionUsers(KyGameUserManager& users)
{
    int32_t count = 0;
    for (int32_t i = 0; i < users.GetUserCount(); ++i)
    {
        const KyGameUserBase* user = users.GetActiveGameUser(i);
        count += user != nullptr && user->GetPeerId() != nullptr ? 1 : 0;
    }
    return count;
}

int PromptProcessChild(bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    int exitCode = 0;
    {
        KySessionProcessGame machine(host, result);
        std::unique_ptr<PromptMenus> menus;
        int askedFrame = -1;
        int answeredFrame = -1;
        bool voted = false;
        exitCode = machine.Run(kPromptProcessMaxFrames, [&](int frame, KyGameUser&) {
            if (menus == nullptr)
            {
                // Both players are in the session before the question.
                if (PromptVoteSessionUsers(machine.Users()) < 2)
                    return false;
                menus = std::make_unique<PromptMenus>(machine.Users(), machine.Session());
                result << "asked " << menus->Ask() << "\n";
                askedFrame = frame;
                return false;
            }
            menus->Tick();
            KyGameMenuItemPrompt* item = menus->m_prompt->GetItem();
            const int32_t me = PromptVoteLocalUser(machine.Users());
            if (!voted && me >= 0)
            {
                // The host says yes first; the joiner says no once the host's
                // vote has reached its box.
                bool hostVoted = false;
                for (int32_t i = 0; i < machine.Users().GetUserCount(); ++i)
                    hostVoted = hostVoted || (i != me && item->GetVote(i) == 1);
                if (host && frame - askedFrame >= kPromptVoteHostDelay)
                    voted = menus->m_prompt->OnAcceptSelection(me);
                else if (!host && hostVoted)
                {
                    result << "saw host vote\n";
                    voted = menus->m_prompt->OnBack(me);
                }
                if (voted)
                    result << "voted\n";
            }
            if (menus->m_answer != -2 && answeredFrame < 0)
            {
                result << "answer " << menus->m_answer << "\n";
                answeredFrame = frame;
            }
            // The host stays until the joiner has gone.
            if (host || answeredFrame < 0 || frame - answeredFrame < kPromptVoteStayAfterAnswer)
                return false;
            return machine.Leave();
        });
        menus.reset();
    }
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}
}  // namespace

// Runs one machine when the parent test starts this program as a child.
TEST(KyPromptVoteProcessChild, Run)
{
    if (!KySessionProcessRunAsChild(&PromptProcessChild))
        GTEST_SKIP() << "runs only as a child of KyPromptVoteProcess.AHostAndAClientVoteOnOnePromptAndBothGetTheMixedAnswer";
}

TEST(KyPromptVoteProcess, AHostAndAClientVoteOnOnePromptAndBothGetTheMixedAnswer)
{
    int codes[2];
    std::string results[2];
    KySessionProcessRunPair("KyPromptVoteProcessChild.Run", codes, results);
    for (int i = 0; i < 2; ++i)
    {
        const char* who = i == 0 ? "host" : "joiner";
        EXPECT_EQ(codes[i], 0) << who << ":\n" << results[i];
        EXPECT_NE(results[i].find("asked 1\n"), std::string::npos) << who << ":\n" << results[i];
        EXPECT_NE(results[i].find("voted\n"), std::string::npos) << who << ":\n" << results[i];
        EXPECT_NE(results[i].find("answer " + std::to_string(kPromptVoteMixedAnswer) + "\n"), std::string::npos)
            << who << ":\n" << results[i];
    }
    EXPECT_NE(results[1].find("saw host vote\n"), std::string::npos) << results[1];
    EXPECT_NE(results[0].find("JOINER LEFT"), std::string::npos) << results[0];
}
