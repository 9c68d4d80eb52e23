// A level's video and the thanks-for-playing screen between two games running
// as separate processes on 127.0.0.1: both machines play the shipped city,
// the level plays a skippable video on each (as a story's video action does
// on every machine), the host's player votes to skip it and its video waits
// for the joiner's vote, which the joiner gives once it has seen the host's
// and heard that the host's video runs; then both videos end. Then both show
// the screen that ends the story (entered directly, the joiner first): only
// the joiner's player confirms it, which starts the host's 5 s countdown; the
// host leaves and tells the joiner (message 134), whose screen has no timer
// of its own and leaves only then. The test program runs itself as each
// machine.
#include <cstdio>
#include <string>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/media/KyVideoManager.h"
#include "engine/render/PlatformDirectX.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyThanksForPlayingMenu.h"
#include "game/menus/KyVideoMenu.h"
#include "platform/gfx/PlatformGfxNullSystem.h"
#include "tests/game/online/KyEnemyProcessSupport.h"

namespace
{
constexpr int kVideoVoteMaxFrames = 8000;
constexpr int kVideoVoteHostVotesAfter = 30;    // frames of video before the host votes
constexpr int kVideoVoteJoinerWaits = 120;      // frames the joiner waits after seeing the host's vote
constexpr int kVideoVoteHostThanksLater = 120;  // the host shows the last screen this much after the joiner
constexpr int kVideoVoteMostFrames = 5000;
const char* const kVideoVoteVideo = "video_thanks_for_playing";

// One machine's part, frame by frame.
struct VideoVoteScript
{
    bool host = false;
    std::ofstream* result = nullptr;
    int phase = 0;
    int videoFrames = 0;
    int sawOtherVoteAt = -1;
    bool voted = false;
    bool heardHost = false;
    bool promptShown = false;
    std::string votes = "0 0";
    int videoClosedAt = -1;
    float thanksShown = 0.0f;
    bool thanksSeen = false;
    bool confirmed = false;
    KyGameUserManagerBase* users = nullptr;

    // The game-user index of this machine's player.
    int32_t LocalIndex() const
    {
        for (int32_t i = 0; users != nullptr && i < users->GetUserCount(); ++i)
            if (const KyGameUserBase* user = users->GetActiveGameUser(i); user != nullptr && user->m_local)
                return i;
        return 0;
    }

    static KyVideoMenu* Video()
    {
        KyMenuManager* menus = KyMenuManager::PeekInstance();
        return menus != nullptr && menus->IsMenuActive("VideoMenu")
                   ? dynamic_cast<KyVideoMenu*>(menus->FindRegisteredMenu("VideoMenu"))
                   : nullptr;
    }
    static KyThanksForPlayingMenu* Thanks()
    {
        KyMenuManager* menus = KyMenuManager::PeekInstance();
        return menus != nullptr && menus->IsMenuActive(KyThanksForPlayingMenu::kMenuName)
                   ? dynamic_cast<KyThanksForPlayingMenu*>(
                         menus->FindRegisteredMenu(KyThanksForPlayingMenu::kMenuName))
                   : nullptr;
    }

    // The level plays the video as a story's video action asks for it.
    void RequestVideo()
    {
        KyRequestPlayVideoInLevelData request;
        request.videoName = kVideoVoteVideo;
        request.flags[0] = 1;  // stops the level's sounds
        request.flags[1] = 1;  // skippable
        request.value = -1;    // no loading screen at its end
        KyEntityMessage play(KyHash::Compute("RequestPlayVideoInLevel"));
        play.SetArgument<const KyRequestPlayVideoInLevelData*>(&request);
        KyEntityMgr::GetInstance()->SendMsgToSubscribers(play);
        *result << "video " << (Video() != nullptr ? "shown" : "missing") << "\n";
    }

    // The skip votes of the first two seats as this machine sees them, on each change.
    void WatchVotes(KyVideoMenu& video, int frame)
    {
        const std::string now = std::to_string(video.GetVote(0)) + " " + std::to_string(video.GetVote(1));
        if (now != votes)
        {
            votes = now;
            *result << "votes " << now << " at " << frame << "\n";
        }
        if (!promptShown && video.IsSkipPromptShown())
        {
            promptShown = true;
            *result << "skip prompt\n";
        }
        if (!heardHost && video.HasHostPlaying())
        {
            heardHost = true;
            *result << "heard the host's video\n";
        }
    }

    bool operator()(int frame, KyRunMissionGameState* mission)
    {
        if (frame > kVideoVoteMostFrames)
        {
            *result << "GAVE UP in phase " << phase << "\n";
            return true;
        }
        switch (phase)
        {
        case 0:
            RequestVideo();
            phase = 1;
            return false;
        case 1:
        {
            KyVideoMenu* video = Video();
            if (video == nullptr)
            {
                *result << "video closed at " << frame << "\n";
                videoClosedAt = frame;
                phase = 2;
                return false;
            }
            WatchVotes(*video, frame);
            ++videoFrames;
            // The other machine's seat voted when a vote shows that is not this machine's own.
            if (sawOtherVoteAt < 0 && (video->GetVote(0) == 1 || video->GetVote(1) == 1) && !voted)
                sawOtherVoteAt = frame;
            // The joiner votes a while after the host's vote came, once it has
            // heard that the host's video runs.
            const bool vote = host ? videoFrames == kVideoVoteHostVotesAfter
                                   : sawOtherVoteAt >= 0 && heardHost && frame - sawOtherVoteAt >= kVideoVoteJoinerWaits;
            if (vote && !voted)
            {
                // A completed hold of select: every local player votes.
                video->OnHoldSelectComplete(0);
                voted = true;
                *result << "voted at " << frame << "\n";
            }
            return false;
        }
        case 2:
            // Nobody confirms the last screen on the host's machine.
            if (mission == nullptr || (host && frame - videoClosedAt < kVideoVoteHostThanksLater))
                return false;
            mission->ChangeState(KyRunMissionStateNames::kThanksForPlaying);
            *result << "thanks entered at " << frame << "\n";
            phase = 3;
            return false;
        case 3:
            if (KyThanksForPlayingMenu* thanks = Thanks())
            {
                if (!thanksSeen)
                    *result << "thanks shown\n";
                thanksSeen = true;
                thanksShown = thanks->GetTimeShown();
                // The joiner's player confirms as soon as the screen takes it.
                if (!host && !confirmed && thanksShown >= KyThanksForPlayingMenu::kConfirmDelay)
                {
                    thanks->OnAcceptSelection(LocalIndex());
                    confirmed = true;
                    *result << "confirmed\n";
                }
                return false;
            }
            if (!thanksSeen)
                return false;
            {
                char shown[32];
                std::snprintf(shown, sizeof(shown), "%.2f", thanksShown);
                *result << "thanks left after " << shown << " s at " << frame << "\n";
            }
            phase = 4;
            return false;
        default:
            // The mission goes on after the story's end.
            if (mission != nullptr && mission->GetSubStateName() != nullptr &&
                std::string(mission->GetSubStateName()) != KyRunMissionStateNames::kThanksForPlaying)
            {
                *result << "after thanks " << mission->GetSubStateName() << "\n";
                return true;
            }
            return false;
        }
    }
};

int VideoVoteChild(bool host, const std::string& resultPath)
{
    std::ofstream result(resultPath);
    // The running game's video player draws on its device.
    KyVideoManager::GetInstance()->Initialize(nullptr);
    if (!PlatformDirectX::Create(new PlatformGfxNullSystem()))
    {
        result << "FAIL device\n";
        return 3;
    }
    PlatformDirectX::SetPresentParameters(320, 200, true, 0, false, PlatformAntialiasingMode{0, 0});
    int exitCode = 3;
    if (PlatformDirectX::CreateDevice(nullptr, 0, PlatformDirectX::GetPresentParameters()))
    {
        KyEnemyProcessGame game(host, result, {"city_01.xml", "standard.xml", 20261350u});
        VideoVoteScript script;
        script.host = host;
        script.result = &result;
        game.SetBothScript([&](int frame, KyRunMissionGameState* mission) {
            game.SetAnswerPrompts(script.phase < 2);
            script.users = game.Game()->GetGameUserManager();
            return script(frame, mission);
        });
        exitCode = game.Run(kVideoVoteMaxFrames, [](int) { return false; });
    }
    else
        result << "FAIL device\n";
    PlatformDirectX::Destroy();
    KyVideoManager::DestroyInstance();
    result << "EXIT " << exitCode << "\n";
    result.close();
    return exitCode;
}

// The frame number after label; -1 when absent.
int VideoVoteFrameAfter(const std::string& text, const std::string& label)
{
    const size_t at = text.find(label);
    if (at == std::string::npos)
        return -1;
    const size_t frame = text.find(" at ", at);
    return frame == std::string::npos ? -1 : std::atoi(text.c_str() + frame + 4);
}

// The seconds in "thanks left after S s"; -1 when absent.
float VideoVoteThanksSeconds(const std::string& text)
{
    const size_t at = text.find("thanks left after ");
    return at == std::string::npos ? -1.0f : std::strtof(text.c_str() + at + 18, nullptr);
}
}  // namespace

// Runs one machine when the parent test starts this program as a child.
TEST(KyVideoVoteProcessChild, Run)
{
    if (!KySessionProcessRunAsChild(&VideoVoteChild))
        GTEST_SKIP() << "runs only as a child of KyVideoVoteProcess";
}

TEST(KyVideoVoteProcess, BothPlayersVoteToSkipAVideoAndLeaveTheLastScreenWhenTheHostSays)
{
    int codes[2];
    std::string results[2];
    KySessionProcessRunPair("KyVideoVoteProcessChild.Run", codes, results, 240);
    const std::string& host = results[0];
    const std::string& joiner = results[1];
    ASSERT_EQ(codes[0], 0) << "host:\n" << host;
    ASSERT_EQ(codes[1], 0) << "joiner:\n" << joiner;
    for (const std::string* text : {&host, &joiner})
    {
        EXPECT_NE(text->find("video shown\n"), std::string::npos) << *text;
        EXPECT_NE(text->find("thanks shown\n"), std::string::npos) << *text;
        EXPECT_NE(text->find("after thanks "), std::string::npos) << *text;
    }
    // The host's video waited for the joiner's vote, which came after the
    // joiner had seen the host's; each video ended once both had voted.
    const int hostVoted = VideoVoteFrameAfter(host, "voted at");
    const int hostBoth = VideoVoteFrameAfter(host, "votes 1 1");
    const int hostClosed = VideoVoteFrameAfter(host, "video closed");
    ASSERT_GE(hostVoted, 0) << host;
    ASSERT_GE(hostBoth, 0) << host;
    EXPECT_GT(hostBoth, hostVoted) << host;
    EXPECT_GE(hostClosed, hostBoth) << host;
    const int joinerSaw = VideoVoteFrameAfter(joiner, "votes ");
    const int joinerVoted = VideoVoteFrameAfter(joiner, "voted at");
    const int joinerClosed = VideoVoteFrameAfter(joiner, "video closed");
    ASSERT_GE(joinerSaw, 0) << joiner;
    EXPECT_GE(joinerVoted, joinerSaw + kVideoVoteJoinerWaits) << "the joiner voted after seeing the host's vote:\n"
                                                              << joiner;
    EXPECT_GE(joinerClosed, joinerVoted) << joiner;
    // The joiner heard the host's video running (before it voted), and the
    // host's vote showed the joiner the skip prompt.
    const size_t heard = joiner.find("heard the host's video\n");
    ASSERT_NE(heard, std::string::npos) << joiner;
    EXPECT_LT(heard, joiner.find("voted at ")) << joiner;
    EXPECT_NE(joiner.find("skip prompt\n"), std::string::npos) << joiner;
    // Only the joiner's player confirmed the last screen: its ready vote
    // started the host's 5 s countdown, after which the host left and told
    // the joiner, who had shown the screen two seconds longer.
    EXPECT_NE(joiner.find("confirmed\n"), std::string::npos) << joiner;
    const float hostSeconds = VideoVoteThanksSeconds(host);
    const float joinerSeconds = VideoVoteThanksSeconds(joiner);
    EXPECT_GE(hostSeconds, KyThanksForPlayingMenu::kReadySeconds) << host;
    EXPECT_LT(hostSeconds, KyThanksForPlayingMenu::kReadySeconds + 2.0f) << host;
    EXPECT_GE(joinerSeconds, hostSeconds + 1.5f) << "host:\n" << host << "joiner:\n" << joiner;
}
