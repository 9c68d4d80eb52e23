/*
 * Plays the network system and its room search from memory, so a test can steer the session layer
 * step by step. Creating a search hands out the one search object inside the fake; selecting a
 * room there decides which room a later join records. Hosting, entering the lobby and leaving move
 * the state, while the result fields choose what the calls return.
 */
#pragma once

// A network system whose state, session flag, search and call results a test
// or benchmark sets, recording every call the session layer makes.
#include <string>
#include <vector>

#include "net/session/IKyNetSessionSearch.h"
#include "net/session/PlatformKyNetSessionProps.h"
#include "tests/game/online/KyOnlineTestFakes.h"

// A finished search with rooms 100, 101, ...
class KyOperationFakeSearch : public IKyNetSessionSearch
{
public:
    // Does nothing because the search is a member of the fake network, which ends its life;
    // deleting it here would free it twice.
    void Release() override {}
    void SetCount(int32_t count)
    {
        // Replaces every result, so pointers handed out earlier, the selected one included, end
        // here; select a room again after calling this.
        m_results.assign(size_t(count), KyNetSearchResult());
        for (int32_t i = 0; i < count; ++i)
        {
            m_results[size_t(i)].roomId = 100 + uint64_t(i);
            m_results[size_t(i)].hasName = true;
            m_results[size_t(i)].name[0] = 'r';
        }
    }
    int32_t GetResultCount() const override { return int32_t(m_results.size()); }
    const KyNetSearchResult* GetSearchResultsAtIndex(int32_t index) override
    {
        return index >= 0 && index < int32_t(m_results.size()) ? &m_results[size_t(index)] : nullptr;
    }
    // An unknown room id returns false and keeps the earlier selection.
    bool SelectResult(uint64_t roomId) override
    {
        for (const KyNetSearchResult& result : m_results)
            if (result.roomId == roomId)
            {
                m_selected = &result;
                return true;
            }
        return false;
    }
    const KyNetSearchResult* GetSelectedResult() override { return m_selected; }

    std::vector<KyNetSearchResult> m_results;
    const KyNetSearchResult* m_selected = nullptr;
};

// The network system: a state and a session flag the test sets, the calls
// recorded as text ("search", "join 101", "host 0 1", "leave 2", "lobby").
class KyOperationFakeNet : public KyFakeNet
{
public:
    // Creates the session properties that GetSessionProps lends out; the destructor releases them.
    KyOperationFakeNet() { PlatformKyNetSessionProps::Create(m_current); }
    ~KyOperationFakeNet() override { m_current->Release(); }

    uint32_t GetState() override { return m_state; }
    bool IsHost() override { return m_isHost; }
    bool IsLocalPeerPartyLeader() override { return m_partyLeader; }
    IKyNetPlayer* GetLocalPlayerByUserIndex(int32_t slot) override
    {
        for (KyFakeNetPlayer* player : m_players)
            if (player->IsLocal() && player->GetLocalUserIndex() == slot)
                return player;
        return nullptr;
    }
    int32_t GetPlayerCount() override { return int32_t(m_players.size()); }
    IKyNetPlayer* GetPlayer(int32_t index) override
    {
        return index >= 0 && index < int32_t(m_players.size()) ? m_players[size_t(index)] : nullptr;
    }
    IKyNetSessionProps* GetSessionProps() override { return m_current; }
    int32_t CreateSessionSearch(int32_t, uint32_t, bool, IKyNetSessionProps*, IKyNetSessionSearch*& out) override
    {
        m_calls.push_back("search");
        // The search is handed out even when m_searchResult is set to a failure, so callers have
        // to go by the returned code.
        out = &m_search;
        return m_searchResult;
    }
    int32_t JoinSessionFromSearchResults(const KyNetJoinRequestRecord&, IKyNetSessionSearch* search) override
    {
        const KyNetSearchResult* result = search != nullptr ? search->GetSelectedResult() : nullptr;
        // Room 101 gives "join 101", and with a challenge key of 7 "join 101 key 7"; a key of -1
        // adds nothing. Without a search or a selection the text is "join 0".
        m_calls.push_back("join " + std::to_string(result != nullptr ? result->roomId : 0) +
                          (result != nullptr && result->challengeKey != -1
                               ? " key " + std::to_string(result->challengeKey)
                               : ""));
        return m_joinResult;
    }
    int32_t JoinSessionWithJoinCodeData(const KyNetJoinRequestRecord&, uint32_t room) override
    {
        m_calls.push_back("joincode " + std::to_string(room));
        return m_joinResult;
    }
    int32_t JoinGameFromInviteInfo(int32_t, const KyNetInviteInfo& invite) override
    {
        m_calls.push_back("invite " + std::to_string(invite.lobbyId));
        return m_joinResult;
    }
    int32_t HostSession(int32_t slot, uint32_t kind, IKyNetSessionProps*) override
    {
        m_calls.push_back("host " + std::to_string(slot) + " " + std::to_string(kind));
        // Only a successful call moves the state, and only as far as creating; the test calls
        // EnterLobby when the session should be ready, so the waiting in between can be tested.
        if (m_hostResult == 0)
            m_state = 1;  // creating the session
        return m_hostResult;
    }
    int32_t LeaveGame(uint32_t type) override
    {
        m_calls.push_back("leave " + std::to_string(type));
        // With m_leaveSettles false the call still returns 0 but state and session flag stay, as
        // if leaving were still under way.
        if (m_leaveSettles)
        {
            m_state = 0;
            m_inSession = 0;
        }
        return 0;
    }
    int32_t StartSessionLobby() override
    {
        m_calls.push_back("lobby");
        return 0;
    }
    int32_t SetSessionProp(uint32_t id, int32_t value) override
    {
        // Records the change without writing it to m_current.
        m_calls.push_back("prop " + std::to_string(id) + " " + std::to_string(value));
        return m_propResult;
    }
    int32_t ShowInviteDialog(uint32_t) override
    {
        m_calls.push_back("invite dialog");
        return 0;
    }
    int32_t IsInviteDialogOpen(uint32_t& out) override
    {
        out = m_dialogState;
        return m_dialogResult;
    }
    int32_t SetJoiningAllowed(bool allowed) override
    {
        m_joiningAllowed = allowed;
        return 0;
    }
    bool IsJoiningAllowed() override { return m_joiningAllowed; }
    // The session reached its lobby.
    void EnterLobby()
    {
        m_state = 4;
        m_inSession = 1;
    }
    // Calls made since the last look, which empties the record.
    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> calls;
        // Swapping with an empty vector returns the calls and clears the record in one step, so
        // each look covers only what came since the last.
        calls.swap(m_calls);
        return calls;
    }

    uint32_t m_state = 0;
    bool m_isHost = false;
    bool m_joiningAllowed = false;
    bool m_partyLeader = false;
    bool m_leaveSettles = true;
    int32_t m_searchResult = 0;
    int32_t m_joinResult = 0;
    int32_t m_hostResult = 0;
    int32_t m_propResult = 0;
    uint32_t m_dialogState = 2;
    int32_t m_dialogResult = 0;
    IKyNetSessionProps* m_current = nullptr;
    KyOperationFakeSearch m_search;
    // Borrowed pointers: whoever adds a player keeps it alive for as long as the fake may be asked
    // for it.
    std::vector<KyFakeNetPlayer*> m_players;
    std::vector<std::string> m_calls;
};

