// The session operations end to end, with two games as separate processes on
// 127.0.0.1: one hosts through the host machine and answers where its game
// is, the other finds it by a search, by its join code (looked up in a web
// service the parent test runs) or by an invitation, and lands in the staging
// menu. A game of another data version does not find it. The same join runs
// through the players' menus as well: the online popup hosts a private
// session, and the other game's popup joins it by the code typed into the
// join-code entry. The test program runs itself as each machine.
#include <atomic>
#include <memory>
#include <string>

#include "engine/entity/KyEntityMgr.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/ui/KyMenuItemTextInput.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyOnlinePopupMenu.h"
#include "game/menus/KyTextInputMenu.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyGameSessionJoinInviteStateMachine.h"
#include "game/online/KyGameSessionJoinWithJoinCodeStateMachine.h"
#include "game/online/KyGameSessionMatchMaking.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionMessageDispatcher.h"
#include "game/online/KyGameSessionOperationStateMachines.h"
#include "game/online/KyGameSessionSearchStateMachine.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "game/online/KyGameWebService.h"
#include "game/online/PlatformUser.h"
#include "tests/engine/ui/KyMenuFontTestSupport.h"
#include "tests/game/online/KyOnlineTestLog.h"
#include "tests/game/online/KySessionProcessSupport.h"
#include "tests/game/online/KyJoinCodeWebServiceSupport.h"

namespace
{
constexpr int kOperationsMaxFrames = 4000;  // about 40 s of 10 ms frames, more under load

enum class OperationsJoin
{
    kSearch,
    kSearchOtherVersion,
    kJoinCode,
    kInvite,
    // The joiner plays in its local session first (as every started game
    // does) before it joins by the code or the invitation.
    kJoinCodeFromLocalSession,
    kInviteFromLocalSession,
    // From its local session, an invitation to a lobby nobody owns, then the
    // host's own.
    kMissingThenRealInvite,
    // Through the menus: the host's popup hosts a private session; the
    // joiner, in its local session, types the code into its popup's entry.
    kJoinCodeThroughThePopups,
};

bool OperationsStartsLocal(OperationsJoin join)
{
    return join == OperationsJoin::kSearch || join == OperationsJoin::kSearchOtherVersion ||
           join == OperationsJoin::kJoinCodeFromLocalSession || join == OperationsJoin::kInviteFromLocalSession ||
           join == OperationsJoin::kMissingThenRealInvite || join == OperationsJoin::kJoinCodeThroughThePopups;
}

// The players' side of the popup join: every menu of the game, registered as
// the game registers them, over this machine's users and session. The host
// opens the online popup on "host private"; the joiner opens it on "join
// code", types the code into the entry, commits it and says yes to leaving
// its game.
class OperationsPopups
{
public:
    OperationsPopups(KyGameUserManager& users, KyGameSessionManager& session)
    {
        // The entry takes only characters its font draws: a font with the
        // letters and digits of the code's alphabet.
        KyScreenFontWriter font = KyMenuTestFonts::Writer();
        for (int32_t c : std::string("CDEFGHIJKLMNOPQRSTUVWXYZ0123456789"))
            font.AddGlyph(c, 0, 0, 16, 24, 0, 4, 18, 0);
        KyMenuTestFonts::Install(font);
        KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
        m_menus = KyMenuManager::GetInstance();
        m_menus->SetUserList(&users);
        KyGameMenuServices services;
        services.m_users = &users;
        services.m_sessions = &session;
        services.m_menus = m_menus;
        KyGameMenuUtils::RegisterAllMenus(services);
        m_entry = dynamic_cast<KyTextInputMenu*>(m_menus->FindRegisteredMenu("JoinCodePopupMenu"));
        m_popup = dynamic_cast<KyOnlinePopupMenu*>(m_menus->FindRegisteredMenu("OnlinePopupMenu"));
        m_prompt = m_menus->FindRegisteredMenu("PromptMenu");
        if (m_popup != nullptr)
            m_popup->m_onClosed.Add(&OperationsPopups::Closed, this);
    }
    ~OperationsPopups()
    {
        KyMenuManager::DestroyInstance();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
        KyMenuTestFonts::Release();
    }
    bool IsReady() const { return m_entry != nullptr && m_popup != nullptr && m_prompt != nullptr; }
    void Open(int32_t action)
    {
        m_popup->SetRequestedAction(action);
        m_menus->PushMenu("OnlinePopupMenu");
    }
    void JoinByCode(uint32_t number)
    {
        KyGameSessionUtils::EncodeJoinCode(number, m_code);
        Open(KyOnlinePopupMenu::kActionJoinCode);
    }
    // One frame of the menus, with the joiner's typing and answers.
    void Update(float dt)
    {
        m_menus->Tick(dt);
        // The entry takes characters once it has opened for editing.
        m_entryFrames = m_menus->IsMenuActive("JoinCodePopupMenu") ? m_entryFrames + 1 : 0;
        if (m_code[0] != '\0' && !m_typed && m_entryFrames > 2)
        {
            for (const char* c = m_code; *c != '\0'; ++c)
            {
                const char character[2] = {*c, '\0'};
                bool handled = false;
                m_entry->GetInput()->OnCharacter(character, &handled);
            }
            m_typed = true;
            m_entry->OnAcceptSelection(0);
        }
        // The question whether to leave the game under way: yes (its first
        // press may only finish unrolling the text, so it is pressed again).
        m_promptFrames = m_menus->IsMenuActive("PromptMenu") ? m_promptFrames + 1 : 0;
        if (m_typed && m_promptFrames > 0 && m_promptFrames % 10 == 0)
        {
            m_prompt->OnAcceptSelection(0);
            ++m_promptAnswers;
        }
    }
    // The popup's outcome: -2 while it runs, else its closed result.
    int32_t GetResult() const { return m_result; }
    const char* GetLastPrompt() const { return m_popup->GetLastPrompt(); }
    // What the joiner's menus show, for a failure's account.
    std::string Describe() const
    {
        return std::string("popup ") + (m_menus->IsMenuActive("OnlinePopupMenu") ? "shown" : "gone") + " typed " +
               (m_typed ? "yes" : "no") + " entry " + m_entry->GetInput()->GetText() + " joining " +
               (m_popup->IsJoiningWithJoinCode() ? "yes" : "no") + " prompt presses " + std::to_string(m_promptAnswers);
    }

private:
    static void Closed(void* self, int32_t, int32_t result) { static_cast<OperationsPopups*>(self)->m_result = result; }

    KyMenuManager* m_menus = nullptr;
    KyMenuBase* m_prompt = nullptr;
    KyTextInputMenu* m_entry = nullptr;
    KyOnlinePopupMenu* m_popup = nullptr;
    char m_code[KyGameSessionUtils::kJoinCodeLength + 1] = {};
    bool m_typed = false;
    int m_entryFrames = 0;
    int m_promptFrames = 0;
    int m_promptAnswers = 0;
    int32_t m_result = -2;
};

// The host's side of message 32: it is in the staging menu (35).
struct OperationsHostAnswer
{
    KyGameSessionManager* m_session = nullptr;
    int m_asked = 0;
    static bool Answer(void* object, const uint8_t*, IKyNetPlayer* from, IKyNetPlayer*)
    {
        auto* self = static_cast<OperationsHostAnswer*>(object);
        ++self->m_asked;
        uint8_t message[5] = {};
        KyGameSessionMessageDefs::WriteHeader(message, 35, KyGameSessionMessageDefs::GetMessageSize(35));
        self->m_session->SendMessageToPlayer(nullptr, from, message, kSendFlagReliable);
        return true;
    }
};

// Where the joiner ended.
struct OperationsOutcome
{
    std::string m_text;
    static void Staging(void* self) { static_cast<OperationsOutcome*>(self)->m_text = "staging"; }
    static void Failed(void* self, int32_t code)
    {
        static_cast<OperationsOutcome*>(self)->m_text = "failed " + std::to_string(code);
    }
    static void SearchFailed(void* self) { static_cast<OperationsOutcome*>(self)->m_text = "search failed"; }
    static void RequestFailed(void* self) { static_cast<OperationsOutcome*>(self)->m_text = "request failed"; }
    static void Count(void* count, int32_t) { ++*static_cast<int*>(count); }
};

std::string OperationsFolder() { return std::filesystem::path(std::getenv("KYSESSION_CHILD_ROOM")).parent_path(); }

void OperationsPublish(const std::string& name, const std::string& text)
{
    const std::string path = OperationsFolder() + "/" + name;
    std::ofstream(path + ".tmp") << text << "\n";
    std::rename((path + ".tmp").c_str(), path.c_str());
}

bool OperationsRead(const std::string& name, uint64_t& value)
{
    return bool(std::ifstream(OperationsFolder() + "/" + name) >> value) && value != 0;
}

// What the profile layer does here: the profiles of the players of the
// other machine have arrived, and the host lets a joiner that every machine
// holds the profile of off hold.
void OperationsExchangeProfiles(KyGameUserManager& users, KyGameSessionManager& session, bool host)
{
    if (KyGameUser* mine = users.GetLocalGameUserIncludingOnHold(0); mine->GetNetworkPlayer() != nullptr)
        mine->SetProfileReady(true);
    for (int32_t i = 0; i < users.GetCreatedUserCount(); ++i)
        if (KyGameUser* remote = users.GetRemoteGameUser(i); remote->GetNetworkPlayer() != nullptr)
            remote->SetProfileReady(true);
    if (host && users.IsHost() && users.GetOnHoldMask() != 0)
    {
        const uint32_t before = users.GetOnHoldMask();
        users.ResolveOnHoldUsers();
        if (users.GetOnHoldMask() != before)
            session.ForceBroadcastOnHold();
    }
}

int RunOperationsChild(bool host, OperationsJoin join)
{
    std::ofstream result(std::getenv("KYSESSION_CHILD_RESULT"));
    KyOnlineLogCapture log;
    KySessionProcessMachine machine(host, result);
    if (!machine.Open())
        return 2;
    PlatformOnline::SetTicketKey("operations-process-key");
    KyAsyncResourceCreator::GetInstance();
    KyGameWebService::SetHost(std::getenv("KYSESSION_CHILD_WEB"), false);
    int exitCode = 4;
    {
        KyGameUserManager users;
        users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        PlatformUser platformUser;
        users.GetLocalGameUserIncludingOnHold(0)->SetPlatformUser(&platformUser);
        KyGameSessionManager session(&users, nullptr);
        if (!session.Initialize())
        {
            result << "FAIL initialize\n";
            return 3;
        }
        KyGameServices::Get().m_userManager = &users;
        KyGameServices::Get().m_sessionManager = &session;
        if (join == OperationsJoin::kSearchOtherVersion && !host)
            session.ApplyOverridePackage(0, 5, 3);  // other design data: another version id

        OperationsHostAnswer answer;
        answer.m_session = &session;
        KyGameSessionHostStateMachine hostMachine(&session);
        KyGameSessionSearchStateMachine search(nullptr, &users, &session);
        KyGameSessionJoinWithJoinCodeStateMachine byCode(&users, &session);
        KyGameSessionJoinInviteStateMachine byInvite(&users, &session);
        // The popup makes a fresh machine for each operation: the second
        // invitation's.
        KyGameSessionJoinInviteStateMachine byLaterInvite(&users, &session);
        OperationsOutcome outcome;
        int missingFailures = 0;
        int hosted = 0;
        hostMachine.m_onHostSucceeded.Add([](void* count) { ++*static_cast<int*>(count); }, &hosted);
        search.m_onJoinPlayerStaging.Add(&OperationsOutcome::Staging, &outcome);
        search.m_onJoinFailed.Add(&OperationsOutcome::Failed, &outcome);
        search.m_onSearchFailed.Add(&OperationsOutcome::SearchFailed, &outcome);
        byCode.m_onJoinPlayerStaging.Add(&OperationsOutcome::Staging, &outcome);
        byCode.m_onJoinFailed.Add(&OperationsOutcome::Failed, &outcome);
        byCode.m_onRequestFailed.Add(&OperationsOutcome::RequestFailed, &outcome);
        byInvite.m_onJoinPlayerStaging.Add(&OperationsOutcome::Staging, &outcome);
        byInvite.m_onJoinFailed.Add(&OperationsOutcome::Failed, &outcome);
        byLaterInvite.m_onJoinPlayerStaging.Add(&OperationsOutcome::Staging, &outcome);
        byLaterInvite.m_onJoinFailed.Add(&OperationsOutcome::Failed, &outcome);
        if (join == OperationsJoin::kMissingThenRealInvite)
            byInvite.m_onJoinFailed.Add(&OperationsOutcome::Count, &missingFailures);
        const bool throughPopups = join == OperationsJoin::kJoinCodeThroughThePopups;
        std::unique_ptr<OperationsPopups> popups;
        // The popup's own outcome: the one the popup join ends on.
        std::string popupOutcome;
        if (throughPopups)
        {
            popups = std::make_unique<OperationsPopups>(users, session);
            if (!popups->IsReady())
            {
                result << "FAIL menus\n";
                return 3;
            }
        }
        if (host)
        {
            session.GetDispatcher()->AddHandler(32, &answer, &OperationsHostAnswer::Answer);
            if (throughPopups)
                popups->Open(KyOnlinePopupMenu::kActionHostPrivate);
            else
                hostMachine.BeginHost(0, 1, 0, false, false);
        }
        else if (OperationsStartsLocal(join))
            session.AddLocalPlayerToSession(0);  // signed in on this machine: a local session
        bool started = false, published = false, codePublished = false, laterInvited = false;
        int linger = -1;
        for (int frame = 0; frame < kOperationsMaxFrames && linger != 0; ++frame)
        {
            if (linger > 0)
                --linger;
            const float dt = 0.016f;
            KyAsyncResourceCreator::GetInstance()->Update(dt);
            PlatformSteamManager::Update(dt);
            users.Update(dt);
            session.Update(dt);
            hostMachine.Update(dt);
            search.Update(dt);
            byCode.Update(dt);
            byInvite.Update(dt);
            byLaterInvite.Update(dt);
            if (popups != nullptr)
            {
                popups->Update(dt);
                // The popup's host reports through its close.
                if (host && hosted == 0 && popups->GetResult() == KyOnlinePopupMenu::kResultSuccess)
                    hosted = 1;
                if (!host && popupOutcome.empty() && popups->GetResult() != -2)
                    popupOutcome = "popup " + std::to_string(popups->GetResult()) + " " + popups->GetLastPrompt();
            }
            OperationsExchangeProfiles(users, session, host);
            usleep(10000);
            IKyNet* net = session.GetNetworkSystem();
            uint64_t value = 0;
            if (host)
            {
                if (hosted > 0 && !published)
                {
                    OperationsPublish("room.txt", std::to_string(static_cast<KyNetBase*>(net)->GetSessionBase()->GetRoomId()));
                    published = true;
                    result << "hosted\n";
                }
                if (hosted > 0 && !codePublished && session.GetJoinCode() != 0)
                {
                    OperationsPublish("code.txt", std::to_string(session.GetJoinCode()));
                    codePublished = true;
                }
                if (linger < 0 && OperationsRead("joiner.done", value))
                    linger = 50;
                continue;
            }
            const KyGameUser* first = static_cast<const KyGameUser*>(users.GetFirstSessionLocalUser());
            const bool seated = !OperationsStartsLocal(join) || (first != nullptr && first->GetNetworkPlayer() != nullptr);
            if (!started && seated)
            {
                const bool byCodeJoin = join == OperationsJoin::kJoinCode || join == OperationsJoin::kJoinCodeFromLocalSession;
                if ((join == OperationsJoin::kSearch || join == OperationsJoin::kSearchOtherVersion) &&
                         OperationsRead("room.txt", value))
                {
                    search.BeginSearch(1, false, false, false, 0);
                    started = true;
                }
                else if (byCodeJoin && OperationsRead("code.txt", value))
                {
                    byCode.BeginJoin(0, uint32_t(value));
                    started = true;
                }
                else if (throughPopups && OperationsRead("code.txt", value))
                {
                    popups->JoinByCode(uint32_t(value));
                    started = true;
                }
                else if (!byCodeJoin && OperationsRead("room.txt", value))
                {
                    KyNetInviteInfo invite;
                    // A lobby id of the same kind that nobody owns.
                    invite.lobbyId = join == OperationsJoin::kMissingThenRealInvite ? value + 7777 : value;
                    session.SetInviteInfo(invite);
                    byInvite.BeginJoin(0);
                    started = true;
                }
            }
            if (join == OperationsJoin::kMissingThenRealInvite && !laterInvited && missingFailures > 0)
            {
                // The failure reached the owner; the host's invitation comes next.
                result << "missing " << outcome.m_text << "\n";
                outcome.m_text.clear();
                KyNetInviteInfo invite;
                if (OperationsRead("room.txt", value))
                    invite.lobbyId = value;
                session.SetInviteInfo(invite);
                byLaterInvite.BeginJoin(0);
                laterInvited = true;
            }
            if (join == OperationsJoin::kMissingThenRealInvite && !laterInvited)
                continue;
            const std::string& ended = throughPopups ? popupOutcome : outcome.m_text;
            if (linger < 0 && !ended.empty())
            {
                result << ended << "\n";
                result << "players " << net->GetPlayerCount() << "\n";
                if (join == OperationsJoin::kMissingThenRealInvite)
                    result << "missing failures " << missingFailures << "\n";
                OperationsPublish("joiner.done", "1");
                exitCode = ended == "staging" || ended == "popup 0 " ? 0 : 5;
                linger = 30;
            }
        }
        if (host)
        {
            result << "asked " << answer.m_asked << "\n";
            exitCode = answer.m_asked > 0 || join == OperationsJoin::kSearchOtherVersion ? 0 : 6;
            if (throughPopups)
                result << "popup hosted " << hosted << " private " << session.IsPrivateSession() << "\n";
            session.GetDispatcher()->RemoveHandler(32, &answer, &OperationsHostAnswer::Answer);
        }
        else if (outcome.m_text.empty() || (throughPopups && popupOutcome.empty()))
            result << "no outcome " << outcome.m_text << ", state " << search.GetStateName() << " " << byCode.GetStateName() << " "
                   << byInvite.GetStateName() << (popups != nullptr ? " " + popups->Describe() : "") << "\n";
        // The session layer's account of a failure.
        if (exitCode != 0)
            for (const auto& line : log.m_lines)
                if (line.level != kLogDebug)
                    result << "  " << line.function << ": " << line.text << "\n";
        popups.reset();
        session.LeaveSession(0);
        KyGameServices::Get().m_userManager = nullptr;
        KyGameServices::Get().m_sessionManager = nullptr;
        users.GetLocalGameUserIncludingOnHold(0)->DetachPlatformUser();
    }
    KyAsyncResourceCreator::GetInstance()->WaitUntilIdle();
    KyAsyncResourceCreator::DestroyInstance();
    return exitCode;
}

class OperationsProcessTest : public ::testing::Test
{
protected:
    // Runs the pair for one way of joining; the joiner's result text.
    void RunPair(const char* test, int codes[2], std::string results[2])
    {
        KyJoinCodeWebServiceServe(
            [&] { KySessionProcessRunPair((std::string("OperationsProcessTest.") + test).c_str(), codes, results); });
    }
    bool RunAsChild(OperationsJoin join)
    {
        const char* role = KySessionProcessChildRole();
        if (role == nullptr)
            return false;
        std::_Exit(RunOperationsChild(std::string(role) == "host", join));
    }
};

// The searcher plays in its local session first, as a player at the menus
// does: the search lists the host's lobby and the join takes it online.
TEST_F(OperationsProcessTest, ASearchFindsTheHostAndJoinsIt)
{
    if (RunAsChild(OperationsJoin::kSearch))
        return;
    int codes[2];
    std::string results[2];
    RunPair("ASearchFindsTheHostAndJoinsIt", codes, results);
    EXPECT_EQ(codes[0], 0) << results[0];
    EXPECT_EQ(codes[1], 0) << results[1];
    EXPECT_NE(results[1].find("staging\nplayers 2"), std::string::npos) << results[1];
    EXPECT_NE(results[0].find("asked 1"), std::string::npos) << results[0];
}

TEST_F(OperationsProcessTest, AGameOfAnotherVersionDoesNotFindTheHost)
{
    if (RunAsChild(OperationsJoin::kSearchOtherVersion))
        return;
    int codes[2];
    std::string results[2];
    RunPair("AGameOfAnotherVersionDoesNotFindTheHost", codes, results);
    EXPECT_EQ(codes[0], 0) << results[0];
    EXPECT_NE(results[1].find("search failed"), std::string::npos) << results[1];
    EXPECT_NE(results[0].find("asked 0"), std::string::npos) << results[0];
}

TEST_F(OperationsProcessTest, AJoinCodeLeadsToTheHostsSession)
{
    if (RunAsChild(OperationsJoin::kJoinCode))
        return;
    int codes[2];
    std::string results[2];
    RunPair("AJoinCodeLeadsToTheHostsSession", codes, results);
    EXPECT_EQ(codes[0], 0) << results[0];
    EXPECT_EQ(codes[1], 0) << results[1];
    EXPECT_NE(results[1].find("staging\nplayers 2"), std::string::npos) << results[1];
}

TEST_F(OperationsProcessTest, AnInvitationLeadsToTheHostsSession)
{
    if (RunAsChild(OperationsJoin::kInvite))
        return;
    int codes[2];
    std::string results[2];
    RunPair("AnInvitationLeadsToTheHostsSession", codes, results);
    EXPECT_EQ(codes[0], 0) << results[0];
    EXPECT_EQ(codes[1], 0) << results[1];
    EXPECT_NE(results[1].find("staging\nplayers 2"), std::string::npos) << results[1];
}

// A game holding its local session (as every started game does) joins by the
// code or the invitation: the join takes the session online first.
TEST_F(OperationsProcessTest, AJoinCodeFromTheLocalSessionLeadsToTheHostsSession)
{
    if (RunAsChild(OperationsJoin::kJoinCodeFromLocalSession))
        return;
    int codes[2];
    std::string results[2];
    RunPair("AJoinCodeFromTheLocalSessionLeadsToTheHostsSession", codes, results);
    EXPECT_EQ(codes[1], 0) << results[1];
    EXPECT_NE(results[1].find("staging\nplayers 2"), std::string::npos) << results[1];
}

TEST_F(OperationsProcessTest, AnInvitationFromTheLocalSessionLeadsToTheHostsSession)
{
    if (RunAsChild(OperationsJoin::kInviteFromLocalSession))
        return;
    int codes[2];
    std::string results[2];
    RunPair("AnInvitationFromTheLocalSessionLeadsToTheHostsSession", codes, results);
    EXPECT_EQ(codes[1], 0) << results[1];
    EXPECT_NE(results[1].find("staging\nplayers 2"), std::string::npos) << results[1];
}

// The invitation to a lobby nobody owns fails once with the layer's answer
// (a network failure, 3); the session is local again, and the host's
// invitation after it still joins.
TEST_F(OperationsProcessTest, AnInvitationToAMissingLobbyFailsOnceAndALaterOneJoins)
{
    if (RunAsChild(OperationsJoin::kMissingThenRealInvite))
        return;
    int codes[2];
    std::string results[2];
    RunPair("AnInvitationToAMissingLobbyFailsOnceAndALaterOneJoins", codes, results);
    EXPECT_EQ(codes[1], 0) << results[1];
    EXPECT_NE(results[1].find("missing failed 3\n"), std::string::npos) << results[1];
    EXPECT_NE(results[1].find("staging\nplayers 2\nmissing failures 1\n"), std::string::npos) << results[1];
}

// A private session hosted from the online popup is joined from the other
// game's popup by its join code typed into the entry: the popup closes with
// success once the joiner stands in the host's staging, both in one session.
TEST_F(OperationsProcessTest, APrivateSessionHostedFromThePopupIsJoinedByItsCodeTypedIntoThePopup)
{
    if (RunAsChild(OperationsJoin::kJoinCodeThroughThePopups))
        return;
    int codes[2];
    std::string results[2];
    RunPair("APrivateSessionHostedFromThePopupIsJoinedByItsCodeTypedIntoThePopup", codes, results);
    EXPECT_EQ(codes[0], 0) << results[0];
    EXPECT_EQ(codes[1], 0) << results[1];
    EXPECT_NE(results[0].find("popup hosted 1 private 1\n"), std::string::npos) << results[0];
    EXPECT_NE(results[0].find("asked 1"), std::string::npos) << results[0];
    EXPECT_NE(results[1].find("popup 0 \nplayers 2"), std::string::npos) << results[1];
}
}  // namespace
