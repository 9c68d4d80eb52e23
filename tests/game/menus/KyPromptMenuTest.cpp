// The prompt menu and its item: answers by button mode, the text reveal,
// votes decided from every counted user's answer (also across two peers
// through message 4), the settings defaults and the input mode without a
// session.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/KyGameTimerManager.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/core/KyHash.h"
#include "engine/ui/KyButtonHelp.h"
#include "engine/ui/KyMenuItemButtonHelp.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuManager.h"
#include "engine/ui/KyMenuMessages.h"
#include "game/menus/KyEmptyMenu.h"
#include "game/menus/KyPromptMenu.h"
#include "game/story/KyPlayerSetupTimerMenuItem.h"
#include "engine/render/KyMovieClipObject.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/engine/ui/KyMenuTestSupport.h"

namespace
{
// A session that carries the menus' messages to the other peer's menu
// manager, as the session layer does, with the sender's session user index.
class LoopbackLink : public IKyMenuSessionLink
{
public:
    bool IsNetworkSessionActive() const override { return m_active; }
    bool BroadcastFromUser(const KyGameUserBase* from, const uint8_t* message, uint32_t size) override
    {
        // Counts the message before looking for a peer, so a link without one still counts its
        // sends. The vote test relies on this to see three messages from a single Peer.
        ++m_sent;
        m_lastSize = size;
        if (m_peer == nullptr || from == nullptr)
            return true;
        // The receiver is given a user index one above the player index, so user 0 arrives as 1.
        // The call runs straight into the other manager, so a vote has arrived there before the
        // sender's own call returns.
        m_peer->ReceiveSessionMessage(from->GetSessionPlayerIndex() + 1, message, size);
        return true;
    }
    bool m_active = true;
    KyMenuManager* m_peer = nullptr;
    int32_t m_sent = 0;
    uint32_t m_lastSize = 0;
};

// One machine: its users, its session link and its menus with a prompt.
struct Peer
{
    // Prepares both users but does not put them in the user list. Until Seat or the test itself
    // does that, the prompt sees no user. The menus keep pointers to this object's own members, so
    // a Peer must stay where it was built and not be copied.
    Peer()
    {
        for (int32_t i = 0; i < 2; ++i)
        {
            m_user[i].SetSessionPlayerIndex(i);
            m_user[i].m_hasNetPlayer = false;
        }
        m_menus.RegisterMenu("EmptyLowMenu", new KyEmptyMenu(&m_users, &m_link), 0);
        // m_prompt is a second pointer to the menu registered under "PromptMenu". The tests use it
        // to press buttons and tick the prompt without going through the manager.
        m_prompt = new KyPromptMenu(&m_users, &m_link, &m_menus);
        m_menus.RegisterMenu("PromptMenu", m_prompt, 0);
    }
    // Users 0 and 1 play through network players; local says whose are here.
    void Seat(bool local0, bool local1)
    {
        // Both users always take part in the session; the flags say which one sits at this
        // machine. Two linked peers describe one session by swapping them: (true, false) on the
        // host and (false, true) on the client.
        const bool local[2] = {local0, local1};
        for (int32_t i = 0; i < 2; ++i)
        {
            m_user[i].m_hasNetPlayer = true;
            m_user[i].m_local = local[i];
            m_users.m_users[i] = &m_user[i];
        }
    }
    // The assertion in here ends Ask and not the test that called it, so a prompt that fails to
    // open is reported while the test runs on. The false before vote turns the gradual text reveal
    // off, so an accept is an answer at once.
    void Ask(int32_t buttonMode, bool vote, const KyPromptSettings* settings = nullptr)
    {
        const char* lines[] = {"first line", "second line"};
        m_prompt->SetupPrompt(2, lines, false, &Heard, this, buttonMode, false, vote);
        ASSERT_TRUE(m_prompt->Show(settings, "PromptMenu"));
    }
    // Ticks the prompt itself and nothing else: neither the menu manager nor the game's timers
    // advance. A dt of 0 gives the prompt a frame without letting time pass.
    void Tick(float dt, int32_t times = 1)
    {
        for (int32_t i = 0; i < times; ++i)
            m_prompt->Tick(dt);
    }
    // Static because the prompt takes a plain function and a context pointer; self must be the
    // Peer handed to SetupPrompt. Appending every call, rather than keeping the last one, lets the
    // tests notice a second answer.
    static void Heard(void* self, int32_t answer) { static_cast<Peer*>(self)->m_answers.push_back(answer); }

    // The users and the link are declared before m_menus because members are destroyed in reverse
    // order. The menus hold pointers to both, and this way those outlive the manager.
    KyGameUserBase m_user[2];
    KyGameUserManagerBase m_users;
    LoopbackLink m_link;
    KyMenuManager m_menus;
    KyPromptMenu* m_prompt = nullptr;
    std::vector<int32_t> m_answers;
};

class KyPromptMenuTest : public KyMenuTest::MenuFixture
{
};

// Long enough for the closing fade of the box.
constexpr float kCloseTime = KyGameMenuItemPrompt::kCloseSeconds + 0.05f;
}  // namespace

TEST_F(KyPromptMenuTest, EachButtonModeAnswersWithItsCode)
{
    enum Action
    {
        kAccept,
        kBack,
        kNo
    };
    // The same press can mean different answers: Back gives 2 (no) with yes and no buttons, but 1
    // (cancel) once there is a cancel button. A press that is not taken goes with -1 in each row.
    // This -1 is the table's own mark and is never compared with an answer.
    const struct
    {
        int32_t mode;
        Action action;
        bool taken;
        int32_t answer;  // -1: still open
    } cases[] = {
        {KyGameMenuItemPrompt::kButtonsOk, kAccept, true, 0},
        {KyGameMenuItemPrompt::kButtonsOk, kBack, false, -1},
        {KyGameMenuItemPrompt::kButtonsYesNo, kAccept, true, 0},
        {KyGameMenuItemPrompt::kButtonsYesNo, kBack, true, 2},
        {KyGameMenuItemPrompt::kButtonsYesNo, kNo, false, -1},
        {KyGameMenuItemPrompt::kButtonsYesNoCancel, kBack, true, 1},
        {KyGameMenuItemPrompt::kButtonsYesNoCancel, kNo, true, 2},
        {KyGameMenuItemPrompt::kButtonsNone, kAccept, false, -1},
    };
    for (const auto& c : cases)
    {
        // A new Peer for each row starts with an empty answer list and a closed prompt, so a row
        // that leaves its prompt open cannot affect the next one.
        Peer peer;
        peer.m_link.m_active = false;
        peer.Ask(c.mode, false);
        KyPromptMenu* prompt = peer.m_prompt;
        // Back answers No, unless a Cancel button takes Back and No has its own.
        const uint32_t noAction = c.mode == KyGameMenuItemPrompt::kButtonsYesNoCancel ? KyHash::Compute("MenuRPadLeft")
                                                                                     : KyHash::Compute("MenuBack");
        EXPECT_EQ(prompt->GetItem()->GetButton(KyGameMenuItemPrompt::kButtonNo)->GetGlyph()->GetAction(), noAction)
            << c.mode;
        const bool taken = c.action == kAccept ? prompt->OnAcceptSelection(0)
                           : c.action == kBack ? prompt->OnBack(0)
                                               : prompt->OnRPadLeft(0);
        EXPECT_EQ(taken, c.taken) << c.mode << " " << int(c.action);
        // Lets the closing fade run out, because the test expects the answer to be delivered and
        // the menu removed by then. For a press that was not taken, the same wait shows that
        // nothing was pending.
        peer.Tick(kCloseTime);
        if (c.answer == -1)
        {
            EXPECT_TRUE(peer.m_answers.empty()) << c.mode << " " << int(c.action);
            EXPECT_TRUE(peer.m_menus.IsMenuActive("PromptMenu"));
            continue;
        }
        ASSERT_EQ(peer.m_answers.size(), 1u) << c.mode << " " << int(c.action);
        EXPECT_EQ(peer.m_answers[0], c.answer) << c.mode << " " << int(c.action);
        EXPECT_FALSE(peer.m_menus.IsMenuActive("PromptMenu")) << "the answered prompt removes itself";
        // Ticks the closed prompt once more, so a callback that fired again would raise the count
        // to two.
        peer.Tick(kCloseTime);
        EXPECT_EQ(peer.m_answers.size(), 1u) << "one answer per showing";
    }
}

TEST_F(KyPromptMenuTest, BackInModeTwoCancelsWithoutAVoteAndAMixedVoteCanAnswerNone)
{
    Peer peer;
    peer.Seat(true, false);
    peer.Ask(KyGameMenuItemPrompt::kButtonsYesNoCancel, true);
    // The prompt is a vote, yet cancel closes it at once: user 1 has not answered and no message
    // is sent.
    EXPECT_TRUE(peer.m_prompt->OnBack(0));
    EXPECT_EQ(peer.m_link.m_sent, 0) << "a cancel is nobody's vote";
    // A vote of 0 means none was cast; the host and client test shows 1 for accept and 2 for no.
    EXPECT_EQ(peer.m_prompt->GetItem()->GetVote(0), 0);
    peer.Tick(kCloseTime);
    EXPECT_EQ(peer.m_answers, (std::vector<int32_t>{1}));

    // Mixed votes with a mixed answer of -1: nobody's choice.
    peer.m_answers.clear();
    // The same prompt is shown again, which works because the fade above has closed the first
    // showing.
    peer.Ask(KyGameMenuItemPrompt::kButtonsYesNo, true);
    // The third argument is the answer for a mixed vote: -1 here, 1 in the host and client test.
    // It is set after Ask, on the showing that is already open.
    peer.m_prompt->SetVoteOptions(false, 1, -1, false, 10.0f);
    EXPECT_TRUE(peer.m_prompt->OnAcceptSelection(0));
    // User 1 is not local here. Calling the menu directly stands in for the remote press, so the
    // vote can complete without a second Peer.
    EXPECT_TRUE(peer.m_prompt->OnBack(1));
    // Gives the completed vote a frame to be decided in before the next tick spends the fade's
    // time.
    peer.Tick(0.0f);
    peer.Tick(kCloseTime);
    EXPECT_EQ(peer.m_answers, (std::vector<int32_t>{-1}));
}

TEST_F(KyPromptMenuTest, AcceptDuringTheRevealShowsTheWholeTextFirst)
{
    Peer peer;
    peer.m_link.m_active = false;
    const char* lines[] = {"a line long enough to take a while"};
    // Calls SetupPrompt directly because Ask turns the reveal off; here the argument before the
    // last is true.
    peer.m_prompt->SetupPrompt(1, lines, false, &Peer::Heard, &peer, KyGameMenuItemPrompt::kButtonsOk, true, false);
    ASSERT_TRUE(peer.m_prompt->Show(nullptr, "PromptMenu"));
    // A tenth of a second must leave the line partly shown. If the text were short enough to
    // finish in that time, the next assertion would stop the test.
    peer.Tick(0.1f);
    KyGameMenuItemPrompt* item = peer.m_prompt->GetItem();
    ASSERT_TRUE(item->IsRevealing());
    EXPECT_STRNE(item->GetShownLine(0), lines[0]);
    // The press is reported as taken although it gives no answer, so a true return does not by
    // itself mean that the prompt will close.
    EXPECT_TRUE(peer.m_prompt->OnAcceptSelection(0));
    EXPECT_FALSE(item->IsRevealing());
    EXPECT_STREQ(item->GetShownLine(0), lines[0]);
    // A full fade passes with the text complete. Had the first press also answered, the answer
    // would be in the list by now.
    peer.Tick(kCloseTime);
    EXPECT_TRUE(peer.m_answers.empty()) << "the press finished the reveal, it did not answer";
    EXPECT_TRUE(peer.m_prompt->OnAcceptSelection(0));
    peer.Tick(kCloseTime);
    EXPECT_EQ(peer.m_answers, (std::vector<int32_t>{0}));
}

TEST_F(KyPromptMenuTest, VotesAllAcceptAllNoOrMixed)
{
    enum
    {
        kAccept,
        kNo
    };
    const struct
    {
        // Votes that agree give their own code, 0 or 2, and a split gives 1 whichever user
        // accepted. This is the outcome without a call to SetVoteOptions, and both orders of the
        // split are tried.
        int first, second;
        int32_t answer;
    } cases[] = {{kAccept, kAccept, 0}, {kNo, kNo, 2}, {kAccept, kNo, 1}, {kNo, kAccept, 1}};
    for (const auto& c : cases)
    {
        Peer peer;
        peer.Seat(true, true);
        peer.Ask(KyGameMenuItemPrompt::kButtonsYesNo, true);
        // No is cast with Back, since this button mode has no separate button for it. The lambda
        // holds references to this round's peer and must not outlive the loop body.
        auto vote = [&](int32_t user, int how) {
            return how == kAccept ? peer.m_prompt->OnAcceptSelection(user) : peer.m_prompt->OnBack(user);
        };
        // The two seats' marks show (waiting), the empty seats' do not.
        peer.Tick(0.0f);
        // Four seats have a mark but two users are seated, so seats 0 and 1 must show theirs and
        // seats 2 and 3 must not.
        KyGameMenuItemPrompt* item = peer.m_prompt->GetItem();
        for (int32_t seat = 0; seat < 4; ++seat)
            EXPECT_EQ(item->GetReadyUpClip(seat)->IsVisible(), seat < 2) << seat;
        EXPECT_TRUE(vote(0, c.first));
        // Waits a whole fade after the first vote. A prompt that closed on one vote would have
        // answered by the check below.
        peer.Tick(kCloseTime);
        EXPECT_TRUE(peer.m_answers.empty()) << "one vote of two decides nothing";
        EXPECT_TRUE(item->GetReadyUpClip(0)->IsVisible()) << "the mark stays while the vote runs";
        EXPECT_FALSE(vote(0, c.first)) << "the same vote again changes nothing";
        EXPECT_TRUE(vote(1, c.second));
        peer.Tick(0.0f);
        peer.Tick(kCloseTime);
        ASSERT_EQ(peer.m_answers.size(), 1u) << c.first << c.second;
        EXPECT_EQ(peer.m_answers[0], c.answer) << c.first << c.second;
        // User 0 sends twice and user 1 once, which makes 3. The repeated vote returned false
        // above but still went out.
        EXPECT_EQ(peer.m_link.m_sent, 3) << "each local answer goes to the peers, a repeated one too";
        EXPECT_EQ(peer.m_link.m_lastSize, KyMenuMessages::kRelayedInputSize);
    }
}

TEST_F(KyPromptMenuTest, AVoteWithNoCountedUserClosesOnItsFirstFrame)
{
    Peer peer;
    // A session runs, but no active user has a network player.
    peer.m_users.m_users[0] = &peer.m_user[0];
    // User 0 is in the list, but the constructor left m_hasNetPlayer false, so nobody counts for
    // the vote. With no vote to wait for, the prompt must end with 0 (accept) rather than stay
    // open.
    peer.Ask(KyGameMenuItemPrompt::kButtonsOk, true);
    peer.Tick(0.0f);
    peer.Tick(kCloseTime);
    EXPECT_EQ(peer.m_answers, (std::vector<int32_t>{0}));
}

// The box sits at the screen's centre: in screen pixels when the menus have
// no camera (as in a level), around the camera's position when they have one.
TEST_F(KyPromptMenuTest, TheBoxIsCentredWithOrWithoutTheMenusCamera)
{
    Peer peer;
    peer.Ask(KyGameMenuItemPrompt::kButtonsOk, false);
    // The expected 640 and 360 are half of a 1280 by 720 screen. With a camera the same call gives
    // the camera's own 100 and 50, with no half screen added.
    Math::KyVector2 at = peer.m_prompt->GetItem()->GetWorldPosition2D();
    EXPECT_FLOAT_EQ(at.x, 640.0f);
    EXPECT_FLOAT_EQ(at.y, 360.0f);
    // AnswerPrompt closes the showing without waiting for the fade. The next Ask needs this,
    // because Show refuses while the prompt is open.
    peer.m_prompt->AnswerPrompt(0);
    KyCameraOrthographic camera;
    camera.SetPosition(100.0f, 50.0f);
    peer.m_menus.SetCamera(&camera);
    // Shows the prompt anew after the camera is set, so that the box is placed with the camera in
    // effect.
    peer.Ask(KyGameMenuItemPrompt::kButtonsOk, false);
    at = peer.m_prompt->GetItem()->GetWorldPosition2D();
    EXPECT_FLOAT_EQ(at.x, 100.0f);
    EXPECT_FLOAT_EQ(at.y, 50.0f);
    peer.m_prompt->AnswerPrompt(0);
}

TEST_F(KyPromptMenuTest, ShowUsesTheDefaultsForNullSettingsAndReportsAPromptThatCannotOpen)
{
    Peer peer;
    peer.Seat(true, false);
    KyPromptSettings custom;
    // These three values differ from the defaults checked further down (kind 9, another text
    // colour, no pausing), so a setting left over from this showing would be noticed.
    custom.kind = 5;
    custom.textColor = 0x11223344;
    custom.allowsPause = true;
    peer.Ask(KyGameMenuItemPrompt::kButtonsOk, false, &custom);
    EXPECT_TRUE(peer.m_prompt->AllowsPause());
    // A second showing while open is refused and leaves the first in force.
    EXPECT_FALSE(peer.m_prompt->Show(nullptr, "PromptMenu"));
    // Still 5 and not the default 9: the refused call with null settings must not touch the
    // settings in force.
    EXPECT_EQ(peer.m_prompt->GetSettings().kind, 5);
    peer.m_prompt->AnswerPrompt(0);
    EXPECT_FALSE(peer.m_menus.IsMenuActive("PromptMenu"));

    // Show works again without a new SetupPrompt, so the lines and buttons of the last setup stay
    // in place after an answer.
    ASSERT_TRUE(peer.m_prompt->Show(nullptr, "PromptMenu"));
    EXPECT_EQ(peer.m_prompt->GetSettings().kind, 9);
    EXPECT_EQ(peer.m_prompt->GetSettings().textColor, 0xDD83FFFFu);
    EXPECT_EQ(peer.m_prompt->GetSettings().buttonColor, 0xFFFFFFFFu);
    EXPECT_TRUE(peer.m_prompt->GetSettings().showButtons);
    // Zero means the prompt does not answer by itself; it waits for a press however long it is
    // open.
    EXPECT_EQ(peer.m_prompt->GetSettings().dismissTime, 0.0f);
    EXPECT_FALSE(peer.m_prompt->AllowsPause()) << "null settings keep the game from pausing";
    peer.m_prompt->AnswerPrompt(0);

    // A name the menu manager does not know opens nothing: no caller waits.
    EXPECT_FALSE(peer.m_prompt->Show(nullptr, "NoSuchPromptMenu"));
}

TEST_F(KyPromptMenuTest, WithoutSessionPlayersTheSharedDevicesAnswer)
{
    Peer peer;
    peer.m_link.m_active = false;
    peer.Ask(KyGameMenuItemPrompt::kButtonsOk, false);
    // Asks for a mode that needs a controlling user, though nobody is seated and no session runs.
    // The next tick has to replace it with the shared devices, or no press could answer the
    // prompt.
    peer.m_prompt->SetInputMode(KyMenuBase::kInputControllingUser);
    peer.Tick(0.0f);
    EXPECT_EQ(peer.m_prompt->GetInputMode(), KyMenuBase::kInputSharedDevices);
    EXPECT_TRUE(peer.m_menus.IsMenuActive("PromptMenu")) << "not dismissed for want of a controlling user";
}

TEST_F(KyPromptMenuTest, DismissTimeAnswersByItselfOrVotesAcceptForTheLocalUsers)
{
    Peer peer;
    peer.m_link.m_active = false;
    KyPromptSettings settings;
    settings.dismissTime = 1.0f;
    peer.Ask(KyGameMenuItemPrompt::kButtonsOk, false, &settings);
    peer.Tick(0.5f);
    EXPECT_TRUE(peer.m_answers.empty());
    // The time left shows until the prompt answers by itself.
    KyPlayerSetupTimerMenuItem* left = peer.m_prompt->GetItem()->GetDismissCountdown();
    EXPECT_TRUE(left->IsVisible());
    // Half of the one second has passed, so 0.5 is left. The next tick of 0.6 brings the total to
    // 1.1 and crosses the limit.
    EXPECT_FLOAT_EQ(left->GetRemainingTime(), 0.5f);
    peer.Tick(0.6f);
    peer.Tick(kCloseTime);
    // Here -1 is a real answer from the prompt, sent when the time runs out. Callers must tell it
    // apart from accept, which is 0.
    EXPECT_EQ(peer.m_answers, (std::vector<int32_t>{-1})) << "no answer was given";

    Peer voting;
    voting.Seat(true, true);
    // The same one second now ends a vote. Both users are local, so both get an accept when time
    // runs out and the result is 0, not the -1 of a prompt without a vote.
    voting.Ask(KyGameMenuItemPrompt::kButtonsYesNo, true, &settings);
    // The first tick passes the limit, the zero tick leaves a frame for counting the votes, and
    // the last one runs the fade.
    voting.Tick(1.1f);
    voting.Tick(0.0f);
    voting.Tick(kCloseTime);
    EXPECT_EQ(voting.m_answers, (std::vector<int32_t>{0})) << "the local users' votes became accept";
}

TEST_F(KyPromptMenuTest, AHostAndAClientVoteOnOnePromptAndBothGetTheMixedAnswer)
{
    Peer host;
    Peer client;
    host.Seat(true, false);
    client.Seat(false, true);
    // The links must point both ways: each machine decides the vote from its own copy, so each has
    // to receive the other's message.
    host.m_link.m_peer = &client.m_menus;
    client.m_link.m_peer = &host.m_menus;
    host.Ask(KyGameMenuItemPrompt::kButtonsYesNo, true);
    client.Ask(KyGameMenuItemPrompt::kButtonsYesNo, true);
    // Both sides get the same options. With different mixed answers the two machines could end one
    // vote with different results.
    host.m_prompt->SetVoteOptions(false, 1, 1, false, 10.0f);
    client.m_prompt->SetVoteOptions(false, 1, 1, false, 10.0f);

    EXPECT_TRUE(host.m_prompt->OnAcceptSelection(0));
    host.Tick(0.0f);
    client.Tick(0.0f);
    EXPECT_EQ(client.m_prompt->GetItem()->GetVote(0), 1) << "the host's vote arrived as message 4";
    EXPECT_TRUE(host.m_prompt->GetItem()->IsVoteCountdownShown()) << "a remote user still has to vote";
    EXPECT_TRUE(host.m_answers.empty());
    EXPECT_TRUE(client.m_answers.empty());

    EXPECT_TRUE(client.m_prompt->OnBack(1));
    // No tick lies between the client's press and this check, because the link delivers inside the
    // call. User 1's no reaches the host as 2.
    EXPECT_EQ(host.m_prompt->GetItem()->GetVote(1), 2);
    // Three half steps make one and a half closing times. Even if the first step goes to deciding
    // the vote, the other two still cover a whole fade on both machines.
    for (int32_t i = 0; i < 3; ++i)
    {
        host.Tick(kCloseTime / 2);
        client.Tick(kCloseTime / 2);
    }
    EXPECT_EQ(host.m_answers, (std::vector<int32_t>{1}));
    EXPECT_EQ(client.m_answers, (std::vector<int32_t>{1}));
}

// With a remote player the first vote starts the vote's countdown, and the
// box shows the time left; without a running countdown it shows none.
TEST_F(KyPromptMenuTest, TheFirstVoteStartsTheCountdownTheBoxShows)
{
    // User 1 is remote and no peer is linked, so the second vote never comes and the prompt stays
    // open while its countdown is read.
    Peer host;
    host.Seat(true, false);
    host.Ask(KyGameMenuItemPrompt::kButtonsYesNo, true);
    host.Tick(0.0f);
    KyPlayerSetupTimerMenuItem* countdown = host.m_prompt->GetItem()->GetVoteCountdown();
    EXPECT_FALSE(countdown->IsVisible()) << "nobody has voted";
    EXPECT_TRUE(host.m_prompt->OnAcceptSelection(0));
    // The countdown runs on the shared timer manager, which Peer::Tick does not advance. Both need
    // a tick: this one takes the ten seconds down to nine, and the prompt's own frame brings the
    // box up to date.
    KyGameTimerManager::GetInstance()->Tick(1.0f);  // the game's timers run
    host.Tick(1.0f);
    EXPECT_TRUE(countdown->IsVisible());
    EXPECT_NEAR(countdown->GetRemainingTime(), 9.0f, 0.01f) << "the vote's ten seconds count down";
}


#include "engine/core/KyLocalizedText.h"
#include "game/data/KyLevelPlaylistLibrary.h"
#include "game/flow/KyMissionProfileSteps.h"
#include "game/menus/KyNodeMapMenu.h"
#include "tests/game/menus/KyNodeMapTestSupport.h"
#include "tests/game/profile/KyEconomyTestWorld.h"

namespace
{
// Once the map is built and shared, the first visit's tutorial is shown,
// then a map other than the first build's, then each local player's permadeath notice,
// one after the other with the player's name; the cursors wait while a
// prompt shows and act once the last is answered. A notice is shown once.
// The localised text, else the key (the dictionary may not be loaded).
const char* PromptText(const char* key)
{
    // The expected texts go through this same lookup, so the comparisons hold with or without a
    // loaded dictionary.
    const char* text = KyGetLocalizedText(key);
    return text != nullptr ? text : key;
}

TEST(KyNodeMapPromptsTest, TheTutorialTheMismatchPromptAndEachPlayersPermadeathNoticeShowBeforeTheMapRuns)
{
    KyMissionProfileSteps::InstallNodeMapSource();
    KyEconomyTestWorld world(3);
    auto* playlist = new KyLevelPlaylist();
    playlist->AddLevel(KyNodeMapTestLevel("city", 1, 10, false));
    ASSERT_TRUE(world.Loot().Design().GetLevelPlaylistLibrary()->SetDefaultPlaylist(playlist));
    KyGameUserManagerBase& users = world.Users();
    for (int32_t i = 0; i < 3; ++i)
        users.GetActiveGameUser(i)->m_local = true;
    world.Profile(0).GetNodeMapInfo().m_randSeed = 1234;
    // The stored value is compared with the number of random draws the build makes. A 1 differs
    // from it and brings up the mismatch prompt; once GetDrawCount is stored on leaving, the next
    // visit passes without it.
    world.Profile(0).GetNodeMapInfo().m_valRand = 1;  // not what the build takes
    // Players 0 and 2 have a notice waiting and player 1 has none, so two notices are expected
    // from three players.
    for (int32_t i : {0, 2})
        world.Profile(i).m_miscFlags |= IKyNodeMapProfileSteps::kPermadeathNoticeBit;
    KyMenuManager* menus = KyMenuManager::GetInstance();
    menus->SetUserList(&users);
    ASSERT_TRUE(menus->RegisterMenu("EmptyLowMenu", new KyEmptyMenu(&users, nullptr), 0));
    auto* prompt = new KyPromptMenu(&users, nullptr, menus);
    // Keeps the prompt open across frames until the test calls AnswerPrompt, so the states in
    // between can be checked.
    prompt->SetAnswerOnFirstTick(false);
    ASSERT_TRUE(menus->RegisterMenu("PromptMenu", prompt, 0));
    {
        KyNodeMapMenu menu(&users, nullptr);
        KyNodeMapTestConnect(menu);
        menu.OnEnter(nullptr);
        ASSERT_NE(menu.GetBuiltMap(), nullptr);
        // Ticks the menu manager before the map in every frame. After an answer the map needs a
        // few frames to move on, which is why the states are checked after three.
        auto frames = [&](int32_t count) {
            for (int32_t i = 0; i < count; ++i)
            {
                menus->Tick(1.0f / 60.0f);
                menu.Tick(1.0f / 60.0f);
            }
        };
        // The first visit's tutorial comes first; answered, no local player sees it again.
        EXPECT_STREQ(menu.GetNestedStateName(), "CheckTutorialPromptState");
        EXPECT_STREQ(prompt->GetLine(0), PromptText("ksiTutorialNodeMapPrompt1"));
        EXPECT_FALSE(menu.CanUserAct(0));
        // One answer marks the tutorial as seen in all three local profiles, not just in player
        // 0's.
        prompt->AnswerPrompt(0);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(world.Profile(i).m_viewNodeMap, 1) << i;
        frames(3);
        EXPECT_STREQ(menu.GetNestedStateName(), "CheckLevelMismatchPromptState");
        EXPECT_TRUE(menus->IsMenuActive("PromptMenu"));
        EXPECT_STREQ(prompt->GetLine(0), PromptText("ksiLevelMismatchNodeMapPrompt1"));
        EXPECT_FALSE(menu.CanUserAct(0)) << "the cursors wait for the answer";
        prompt->AnswerPrompt(0);
        frames(3);
        std::vector<std::string> firstLines;
        for (int32_t shown = 0; shown < 2; ++shown)
        {
            ASSERT_STREQ(menu.GetNestedStateName(), "CheckPermadeathPromptState") << shown;
            EXPECT_FALSE(menu.CanUserAct(0));
            // Stored as a string, since the prompt's line belongs to the current showing and the
            // next notice replaces it.
            firstLines.push_back(prompt->GetLine(0));
            EXPECT_STREQ(prompt->GetLine(1), PromptText("ksiPostPermadeathPrompt2"));
            prompt->AnswerPrompt(0);
            frames(3);
        }
        char expected[512] = {};
        // Neither player has a known name here, so both notices carry the text for an unknown user
        // and the two expected lines are equal.
        KyNodeMapMenu::FormatPermadeathLine(PromptText("ksiPostPermadeathPrompt1"),
                                            PromptText("ksiUnknownUser"), expected, sizeof(expected));
        EXPECT_EQ(firstLines, (std::vector<std::string>{expected, expected}));
        EXPECT_STREQ(menu.GetNestedStateName(), "RunState");
        EXPECT_EQ(menu.GetAnsweredPermadeathPrompts(), 2);
        EXPECT_FALSE(menus->IsMenuActive("PromptMenu"));
        EXPECT_TRUE(menu.CanUserAct(0));
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(world.Profile(i).m_miscFlags & IKyNodeMapProfileSteps::kPermadeathNoticeBit, 0u) << i;
        menu.OnExit("");
        // Saves the real draw count in the profile. Otherwise the second visit would find the old
        // 1 and show the mismatch prompt again.
        world.Profile(0).GetNodeMapInfo().m_valRand = menu.GetDrawCount();

        // The next visit finds nothing to show: the map runs at once.
        KyNodeMapMenu again(&users, nullptr);
        KyNodeMapTestConnect(again);
        again.OnEnter(nullptr);
        // Checked right after OnEnter with no frame in between: with nothing to show, the map
        // reaches its running state during the entry itself.
        EXPECT_STREQ(again.GetNestedStateName(), "RunState");
        EXPECT_FALSE(menus->IsMenuActive("PromptMenu"));
        again.OnExit("");

        // The mothership-coin reminder waits until every local player holds
        // coins; shown once, every such profile remembers it.
        for (int32_t i = 0; i < 3; ++i)
            world.Profile(i).m_mothershipCoins = i == 1 ? 0 : 2;
        KyNodeMapMenu third(&users, nullptr);
        KyNodeMapTestConnect(third);
        third.OnEnter(nullptr);
        EXPECT_STREQ(third.GetNestedStateName(), "RunState") << "one player holds none";
        third.OnExit("");
        // A single coin is enough. The holdings are now 2, 1 and 2, so no local player is without
        // one and the reminder appears.
        world.Profile(1).m_mothershipCoins = 1;
        KyNodeMapMenu fourth(&users, nullptr);
        KyNodeMapTestConnect(fourth);
        fourth.OnEnter(nullptr);
        EXPECT_STREQ(fourth.GetNestedStateName(), "CheckMothershipMessagesState");
        EXPECT_STREQ(prompt->GetLine(0), PromptText("ksiTutorialMothershipCoinPrompt1"));
        EXPECT_FALSE(fourth.CanUserAct(0));
        prompt->AnswerPrompt(0);
        for (int32_t i = 0; i < 3; ++i)
        {
            menus->Tick(1.0f / 60.0f);
            fourth.Tick(1.0f / 60.0f);
        }
        EXPECT_STREQ(fourth.GetNestedStateName(), "RunState");
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(world.Profile(i).m_viewedMothershipCoinPrompt, 1) << i;
        fourth.OnExit("");
    }
    // This manager is the shared instance, so it is destroyed here to keep its menus out of later
    // tests. The node map menus live in the inner block and are gone before it.
    KyMenuManager::DestroyInstance();
}

}  // namespace

namespace
{
// On the shipped box: the vote marks beside the buttons.
class KyPromptMarksTest : public KyGlyphDataFixture
{
};

// Without a clip the result is 0, which equals none of the mark frames 1, 2 and 4, so a box that
// is not loaded fails the comparison instead of passing as nobody's vote.
uint16_t MarkFrame(KyGameMenuItemPrompt* item, const char* mark)
{
    KyMovieClipObject* clip = item->GetRootClipItem()->GetClip();
    return clip != nullptr ? clip->FindDescendantBySecondName("ui.prompt.largebox.anim").GetChild(mark).GetCurrentFrame()
                           : 0;
}
}  // namespace

// A prompt without a vote shows no vote mark; in a vote each mark shows who
// voted for its side (frame 1 the first session user, 2 the second, 4 nobody).
TEST_F(KyPromptMarksTest, TheVoteMarksShowOnlyTheVotesCast)
{
    {
        Peer peer;
        peer.Ask(KyGameMenuItemPrompt::kButtonsYesNo, false);
        // Four half-second ticks pass two seconds, which gives the box time to finish its intro
        // before the marks are read.
        peer.Tick(0.5f, 4);
        KyGameMenuItemPrompt* item = peer.m_prompt->GetItem();
        ASSERT_NE(item->GetRootClipItem()->GetClip(), nullptr) << "ui.prompt.large ships";
        for (const char* mark : {"voteside1", "voteside2", "voteside3"})
            EXPECT_EQ(MarkFrame(item, mark), KyGameMenuItemPrompt::kVoteMarkNone) << mark;
    }
    // One vote each way, each before the other user's (two votes decide and close).
    const struct
    {
        // User 0 accepts on side 1 and shows frame 1; user 1 says no on side 2 and shows frame 2.
        // The frame names the voter and the mark names the choice, so the two rows differ in both.
        int32_t user;
        bool accept;
        const char* mark;
        const char* other;
        uint16_t frame;
    } kVotes[] = {{0, true, "voteside1", "voteside2", 1}, {1, false, "voteside2", "voteside1", 2}};
    for (const auto& vote : kVotes)
    {
        Peer peer;
        peer.Seat(true, true);
        KyPromptSettings settings;
        settings.skipIntro = true;  // the answers count at once
        peer.Ask(KyGameMenuItemPrompt::kButtonsYesNo, true, &settings);
        peer.Tick(0.0f);
        KyGameMenuItemPrompt* item = peer.m_prompt->GetItem();
        EXPECT_EQ(MarkFrame(item, vote.mark), KyGameMenuItemPrompt::kVoteMarkNone) << "nobody voted yet";
        EXPECT_TRUE(vote.accept ? peer.m_prompt->OnAcceptSelection(vote.user) : peer.m_prompt->OnBack(vote.user));
        // The marks follow the votes on the prompt's tick, so a frame has to run between the press
        // and the reading.
        peer.Tick(0.0f);
        EXPECT_EQ(MarkFrame(item, vote.mark), vote.frame) << vote.mark;
        EXPECT_EQ(MarkFrame(item, vote.other), KyGameMenuItemPrompt::kVoteMarkNone) << vote.other;
        EXPECT_EQ(MarkFrame(item, "voteside3"), KyGameMenuItemPrompt::kVoteMarkNone);
    }
}
