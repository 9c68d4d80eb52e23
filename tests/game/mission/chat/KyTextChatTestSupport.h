/*
 * Builds a chat around fake players, a fake net and a session that keeps what it is asked to
 * broadcast, so chat tests can run without a network. A line goes in through the chat, waits on
 * the string validator, and is released when the fixture answers its request and has the chat
 * process its lines. The session and user manager are reached both through the chat's constructor
 * and through the global game services, so both are registered before the chat is built and
 * cleared after it is gone.
 */
#pragma once

#include <memory>
#include <vector>

#include "engine/render/KyRenderer.h"
#include "engine/ui/KyMenuItemListBox.h"
#include "engine/ui/KyStringValidator.h"
#include "game/online/KyGameServices.h"
#include "game/mission/chat/KyTextChat.h"
#include "game/mission/chat/KyTextChat_local.h"
#include "game/online/KyGameSessionManagerBase.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionMessageDispatcher.h"
#include "game/online/KyGameUser.h"
#include "game/online/KyGameUserManager.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/game/online/KyOnlineTestFakes.h"

namespace KyTextChatTest
{
// A session in play (network state 7) that records its broadcasts.
class RecordingSession : public KyGameSessionManagerBase
{
public:
    struct Sent
    {
        std::vector<uint8_t> bytes;
        uint32_t flags = 0;
    };
    bool IsNetworkSessionActive() const override { return m_active; }
    // The message carries its own size, which ReadSize takes from its bytes, so the whole message
    // is copied and can be read after the caller's buffer is gone. The player is ignored and the
    // send succeeds whatever m_active says.
    bool BroadcastMessage(IKyNetPlayer*, const void* message, uint32_t flags) override
    {
        const auto* bytes = static_cast<const uint8_t*>(message);
        m_sent.push_back({std::vector<uint8_t>(bytes, bytes + KyGameSessionMessageDefs::ReadSize(bytes)), flags});
        return true;
    }
    bool m_active = true;
    std::vector<Sent> m_sent;
};

// The chat of a machine with one local player (session user 0) and one
// remote player (session user 1), over the shipped menu animation, created
// by its first update. Lines are validated by hand through the validator.
class ChatFixture : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        m_users.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        Seat(m_users.GetLocalGameUserIncludingOnHold(0), &m_local, 0);
        Seat(m_users.GetRemoteGameUser(0), &m_remote, 1);
        m_local.SetName("Local");
        m_remote.SetName("Remote");
        m_remote.m_sessionUserIndex = 1;
        m_remote.m_onlineId = 77;
        m_net.m_inSession = 1;
        m_session.Initialize(&m_net);
        m_session.SetDispatcher(&m_dispatcher);
        KyGameServices::Get().m_userManager = &m_users;
        KyGameServices::Get().m_sessionManager = &m_session;
        m_chat = std::make_unique<KyTextChat>(&m_session, &m_preferences, &m_users, &m_renderer);
        m_chat->SetStringValidator(&m_validator);
        m_chat->Update(0.0f);
    }
    void TearDown() override
    {
        // The chat goes first, while the services still point at the managers it was built with.
        m_chat.reset();
        KyGameServices::Get().m_userManager = nullptr;
        KyGameServices::Get().m_sessionManager = nullptr;
        KyGlyphDataFixture::TearDown();
    }
    static void Seat(KyGameUser* user, IKyNetPlayer* player, int32_t index)
    {
        user->SetNetworkPlayer(player);
        user->SetSessionPlayerIndex(index);
    }
    // Answers every waiting line with the result, keeping its text, and
    // processes the lines.
    void AnswerAll(int32_t result = 0)
    {
        // Ids and texts are copied out before the first answer, so the loop over the chat's lines
        // is over by the time the validator is called. Lines with request 0 or another status are
        // skipped.
        std::vector<std::pair<uint32_t, std::string>> requests;
        for (const KyTextChatLine& line : m_chat->GetLines())
            if (line.m_request != 0 && line.m_status == KyTextChatLine::kStatusWaiting)
                requests.emplace_back(line.m_request, line.m_text.CStr());
        for (const auto& request : requests)
            m_validator.OnComplete(request.first, result, request.second.c_str());
        m_chat->ProcessLines();
    }
    // Gives 0 when there is no list box, so a test can't tell that case from an empty list by this
    // count alone.
    uint32_t Rows() const { return m_chat->GetListBox() != nullptr ? m_chat->GetListBox()->GetItemCount() : 0; }

    // Declared before the two players because they are built with its address. m_chat stands last
    // in the class, so it would also be destroyed before the objects it points to.
    std::vector<KyFakeSend> m_netSent;
    KyFakeNetPlayer m_local{&m_netSent, 1, true};
    KyFakeNetPlayer m_remote{&m_netSent, 2, false};
    KyFakeNet m_net;
    KyGameUserManager m_users;
    KyGameSessionMessageDispatcher m_dispatcher;
    RecordingSession m_session;
    KyGamePreferencesManager m_preferences;
    KyRenderer m_renderer;
    KyStringValidator m_validator;
    std::unique_ptr<KyTextChat> m_chat;
};
}  // namespace KyTextChatTest
