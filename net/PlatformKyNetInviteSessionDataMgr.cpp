/*
 * Fetches the data of invited lobbies into a fixed pool of records that the caller watches through
 * their state. QuerySessionData takes a free record and requests the lobby's data;
 * OnLobbyDataUpdate later finds that record by lobby id and turns it from waiting to ready or
 * failed. The caller hands it back through ReleaseSessionData, and until then it stays taken. The
 * records have no lock, so the calls belong on the thread that built the manager.
 */
#include "net/PlatformKyNetInviteSessionDataMgr.h"

#include <cstdio>
#include <cstring>

#include "engine/core/KyAssert.h"
#include "net/KyNetLog.h"
#include "net/session/KyNetSessionTypes.h"
#include "platform/online/PlatformOnlineLobbies.h"
#include "platform/online/PlatformSteamInterfaces.h"

// Keeps m_lobbyId, which IsKnownLobby looks for in freed records; m_name, m_userId and m_result
// also stay until the next query overwrites them.
void PlatformKyNetGameInviteSessionData::Clear()
{
    m_pairs.clear();
    m_state = kStateFree;
    m_released = false;
}

// No buffer sizes are passed: each buffer must hold the text and its terminator, up to 32 bytes
// for pairs stored by OnLobbyDataUpdate. On false neither buffer is touched.
bool PlatformKyNetGameInviteSessionData::GetKeyValue(int32_t index, char* outKey, char* outValue) const
{
    if (index < 0 || index >= GetCount() || outKey == nullptr || outValue == nullptr)
        return false;
    std::memcpy(outKey, m_pairs[size_t(index)].first.CStr(), m_pairs[size_t(index)].first.Length() + 1);
    std::memcpy(outValue, m_pairs[size_t(index)].second.CStr(), m_pairs[size_t(index)].second.Length() + 1);
    return true;
}

PlatformKyNetInviteSessionDataMgr::PlatformKyNetInviteSessionDataMgr(PlatformOnlineLobbies* lobbies)
    : m_lobbies(lobbies), m_creatingThread(std::this_thread::get_id())
{
}

PlatformOnlineLobbies* PlatformKyNetInviteSessionDataMgr::Lobbies() const
{
    return m_lobbies ? m_lobbies : PlatformOnlineLobbies::GetInstalled();
}

PlatformKyNetGameInviteSessionData* PlatformKyNetInviteSessionDataMgr::QuerySessionData(uint64_t lobbyId,
                                                                                         uint64_t userId)
{
    KY_ASSERT(std::this_thread::get_id() == m_creatingThread);
    PlatformOnlineLobbies* lobbies = Lobbies();
    if (lobbies == nullptr)
    {
        KYNET_LOG(kLogError, "steam matchmaking interface is null");
        return nullptr;
    }
    for (PlatformKyNetGameInviteSessionData& record : m_records)
    {
        // Ready and failed records count as taken until released, so 16 unreleased results make
        // the next query return null even with no request pending.
        if (record.m_state != IKyNetGameInviteSessionData::kStateFree)
            continue;
        record.Clear();
        record.m_lobbyId = lobbyId;
        record.m_userId = userId;
        record.m_name.Clear();
        record.m_state = IKyNetGameInviteSessionData::kStateWaiting;
        record.m_result = 0;
        // A lobby id that is no lobby fails at once, as the platform answers.
        if (!lobbies->RequestLobbyData(lobbyId))
        {
            record.m_state = IKyNetGameInviteSessionData::kStateFailed;
            record.m_result = KYNET_ERROR_SEARCH_FAILED;
        }
        return &record;
    }
    return nullptr;
}

void PlatformKyNetInviteSessionDataMgr::ReleaseSessionData(IKyNetGameInviteSessionData* data)
{
    for (PlatformKyNetGameInviteSessionData& record : m_records)
    {
        if (&record != data)
            continue;
        // The answer is still due. Freed now, the record could go to a new query for the same
        // lobby, which the old answer would then settle; marked instead, it absorbs that answer
        // and is cleared there.
        if (record.m_state == IKyNetGameInviteSessionData::kStateWaiting)
            record.m_released = true;
        else
            record.Clear();
        return;
    }
}

bool PlatformKyNetInviteSessionDataMgr::OnLobbyDataUpdate(uint64_t lobbyId, uint64_t, bool success)
{
    PlatformKyNetGameInviteSessionData* record = nullptr;
    // Only the first match is settled: with two queries waiting on one lobby, one update serves
    // the lower-indexed record and the other keeps waiting for a further update.
    for (PlatformKyNetGameInviteSessionData& candidate : m_records)
        if (candidate.m_state == IKyNetGameInviteSessionData::kStateWaiting && candidate.m_lobbyId == lobbyId)
        {
            record = &candidate;
            break;
        }
    if (record == nullptr)
        return false;
    if (record->m_released)
    {
        record->Clear();
        return true;
    }
    if (!success)
    {
        record->m_state = IKyNetGameInviteSessionData::kStateFailed;
        record->m_result = KYNET_ERROR_SEARCH_FAILED;
        return true;
    }
    if (PlatformOnlineLobbies* lobbies = Lobbies())
    {
        const int32_t count = lobbies->GetLobbyDataCount(lobbyId);
        for (int32_t i = 0; i < count; ++i)
        {
            // Keys and values are cut within their 32-byte fields.
            char key[32] = {}, value[32] = {};
            // Entries with an empty key or value are skipped, so five lobby entries with one blank
            // value give a GetCount of 4.
            if (lobbies->GetLobbyDataByIndex(lobbyId, i, key, sizeof(key), value, sizeof(value)) && key[0] != '\0' &&
                value[0] != '\0')
                {
                std::pair<KyStringFixed<64>, KyStringFixed<64>> pair;
                pair.first = key;
                pair.second = value;
                record->m_pairs.push_back(std::move(pair));
            }
        }
    }
    if (ISteamFriends* friends = SteamFriends())
    {
        const char* name = friends->GetFriendPersonaName(record->m_userId);
        if (name != nullptr && name[0] != '\0')
        {
            // Cut within the record's field.
            char cut[IKyNetGameInviteSessionData::kTextSize] = {};
            std::snprintf(cut, sizeof(cut), "%s", name);
            record->m_name = cut;
        }
    }
    record->m_state = IKyNetGameInviteSessionData::kStateReady;
    record->m_result = 0;
    return true;
}

// Records never used hold lobby id 0, so without the zero test an id of 0 would match them.
bool PlatformKyNetInviteSessionDataMgr::IsKnownLobby(uint64_t lobbyId) const
{
    for (const PlatformKyNetGameInviteSessionData& record : m_records)
        if (record.m_state == IKyNetGameInviteSessionData::kStateFree && record.m_lobbyId == lobbyId && lobbyId != 0)
            return true;
    return false;
}
