// Lobby lists, lobby data of lobbies this layer is not in, presence and
// invitations: the discovery side of the lobbies.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/online/PlatformOnlineFriends.h"
#include "platform/online/PlatformOnlineLobbies.h"
#include "platform/online/PlatformOnlineLobbies_local.h"

using namespace PlatformOnlineLobbyWire;

namespace PlatformOnlineListing
{
// A lobby value read as a whole decimal number; false for anything else.
bool ReadNumber(const std::string& text, long long& out)
{
    // GetLobbyData answers "" for a missing key. Without this test strtoll would stop at once on
    // the terminating zero and the text would count as 0, so a lobby without the key could pass a
    // filter such as "equal to 0".
    if (text.empty())
        return false;
    // strtoll sets errno on overflow but never clears it, so an old error left there would make a
    // good number look out of range.
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 10);
    // The whole text must be used up: "12" is read as 12, while "12a" leaves end at the 'a' and
    // fails.
    return errno == 0 && end != nullptr && *end == '\0';
}

// The lobby's value stands on the left and the filter's on the right: a lobby value of 7 passes
// "greater" against a wanted 5.
bool Compare(long long lobbyValue, long long wanted, int32_t comparison)
{
    switch (comparison)
    {
    case PlatformOnlineLobbies::kCompareEqualOrLess: return lobbyValue <= wanted;
    case PlatformOnlineLobbies::kCompareLess: return lobbyValue < wanted;
    case PlatformOnlineLobbies::kCompareEqual: return lobbyValue == wanted;
    case PlatformOnlineLobbies::kCompareGreater: return lobbyValue > wanted;
    case PlatformOnlineLobbies::kCompareEqualOrGreater: return lobbyValue >= wanted;
    case PlatformOnlineLobbies::kCompareNotEqual: return lobbyValue != wanted;
    // AnswerListQuery takes the comparison byte from the network without a range check, so an
    // unknown code ends here and the lobby fails the filter.
    default: return false;
    }
}
}  // namespace PlatformOnlineListing

// The joined copy is looked up first because the owner's state messages keep it current, while an
// entry in m_known is a snapshot from one answer. The pointer leads into a vector, so don't hold
// it across a call that adds or removes lobbies, such as KeepKnown.
const PlatformOnlineLobbies::Lobby* PlatformOnlineLobbies::FindReadable(uint64_t lobbyId) const
{
    if (const Lobby* lobby = Find(lobbyId))
        return lobby;
    for (const Lobby& lobby : m_known)
        if (lobby.id == lobbyId)
            return &lobby;
    return nullptr;
}

// Stores the summary of a lobby this layer is not in, one entry per id. A newer summary replaces
// the old one in place, so the entry keeps its position and with it its age for the eviction
// below.
void PlatformOnlineLobbies::KeepKnown(Lobby&& lobby)
{
    for (Lobby& known : m_known)
        if (known.id == lobby.id)
        {
            known = std::move(lobby);
            return;
        }
    if (m_known.size() >= kMaxKnownLobbies)
    {
        // The oldest entry goes, unless it is listed now.
        auto victim = std::find_if(m_known.begin(), m_known.end(), [this](const Lobby& known)
                                   { return std::find(m_listed.begin(), m_listed.end(), known.id) == m_listed.end(); });
        // New entries go to the back, so the first match is the oldest one. A list filled by
        // UpdateListing has at most 250 ids against 256 entries here, so the fallback to the front
        // entry is just a guard.
        m_known.erase(victim != m_known.end() ? victim : m_known.begin());
    }
    m_known.push_back(std::move(lobby));
}

void PlatformOnlineLobbies::AddRequestLobbyListNumericalFilter(const char* key, int32_t value, int32_t comparison)
{
    // A filter that fails one of these checks is left out without a report, and the list is asked
    // for with the remaining ones. The limits match those AnswerListQuery puts on key length and
    // filter count, since an owner drops a query that exceeds them.
    if (key == nullptr || key[0] == '\0' || !PlatformOnlineLobbyTextFits(key, kMaxKeyLength) ||
        comparison < kCompareEqualOrLess || comparison > kCompareNotEqual || m_nextList.filters.size() >= kMaxListFilters)
        return;
    ListFilter filter;
    filter.key = key;
    filter.value = value;
    filter.comparison = comparison;
    m_nextList.filters.push_back(std::move(filter));
}

void PlatformOnlineLobbies::AddRequestLobbyListDistanceFilter(int32_t distance)
{
    // AnswerListQuery rejects a distance above 3, so the clamp keeps the query acceptable to the
    // owners.
    m_nextList.distance = std::clamp(distance, 0, 3);
}

void PlatformOnlineLobbies::AddRequestLobbyListFilterSlotsAvailable(int32_t slots)
{
    // Clamped to the range AnswerListQuery accepts; a value outside it would make owners drop the
    // whole query.
    m_nextList.slots = std::clamp(slots, 0, kMaxMembers);
}

void PlatformOnlineLobbies::AddRequestLobbyListResultCountFilter(int32_t count)
{
    // This limit is not sent with the query. ReceiveListing applies it on the asking side by
    // ignoring answers once enough lobbies are found.
    m_nextList.count = std::clamp(count, 1, kMaxMembers);
}

// Sends the gathered filters to the discovery group and opens a ListRequest, which ReceiveListing
// fills with answers and UpdateListing closes. The field order and widths written here must match
// what AnswerListQuery reads.
uint64_t PlatformOnlineLobbies::RequestLobbyList()
{
    ListRequest request;
    request.call = NextCall();
    // Answers and "done" messages carry this number back, so late ones for an earlier list don't
    // get into the current one.
    request.request = ++m_lastListRequest;
    request.maxResults = m_nextList.count;
    // Only layers in the same game whose presence names a lobby are waited for. If there are none,
    // the list closes after kListSeconds.
    for (const Presence& presence : m_presences)
        if (presence.appId == m_appId && presence.lobbyId != 0)
            request.awaited.push_back(presence.user);
    std::vector<uint8_t> msg = PlatformOnlineLobbyMessage(kLobbyListQuery, 0);
    PlatformOnlineLobbyPut(msg, request.request, 4);
    PlatformOnlineLobbyPut(msg, m_appId, 4);
    msg.push_back(uint8_t(m_nextList.distance));
    PlatformOnlineLobbyPut(msg, uint32_t(m_nextList.slots), 4);
    PlatformOnlineLobbyPut(msg, m_nextList.filters.size(), 2);
    for (const ListFilter& filter : m_nextList.filters)
    {
        PlatformOnlineLobbyPutText(msg, filter.key);
        PlatformOnlineLobbyPut(msg, uint32_t(filter.value), 4);
        // The comparison can be negative, so it travels as one signed byte: -2 goes out as 0xFE,
        // and the reader turns it back through int8_t.
        msg.push_back(uint8_t(int8_t(filter.comparison)));
    }
    if (m_link)
        m_link->SendDiscovery(msg.data(), uint32_t(msg.size()));
    // The exact bytes are kept for UpdateListing to send again. The request number stays the same,
    // so answers to a repeat count for this same list.
    request.query = std::move(msg);
    // One list at a time: a new request replaces the one still collecting.
    m_listRequests.clear();
    m_listRequests.push_back(std::move(request));
    // The filters hold for one request, as the platform's do.
    m_lastList = std::move(m_nextList);
    // Back to the defaults of ListParams: no filters, distance 1, no slots needed and 50 results.
    m_nextList = ListParams();
    return m_listRequests.back().call;
}

bool PlatformOnlineLobbies::RequestLobbyData(uint64_t lobbyId)
{
    if (!IsLobbyId(lobbyId))
        return false;
    if (Find(lobbyId) != nullptr)
    {
        // A joined lobby's data is already here, so no query goes out. The event is only queued
        // and reaches the listener in a later Update.
        Raise(kEventData, lobbyId, lobbyId, 0, 1);
        return true;
    }
    // A repeated request for the same lobby joins the waiting one: no second query is sent, the
    // time limit starts again, and asked counts the events owed when the answer or the timeout
    // comes.
    for (DataRequest& pending : m_dataRequests)
        if (pending.lobbyId == lobbyId)
        {
            pending.timeLeft = kFindSeconds;
            ++pending.asked;
            return true;
        }
    DataRequest request;
    request.lobbyId = lobbyId;
    m_dataRequests.push_back(request);
    std::vector<uint8_t> msg = PlatformOnlineLobbyMessage(kLobbyDataQuery, lobbyId);
    if (m_link)
        m_link->SendDiscovery(msg.data(), uint32_t(msg.size()));
    return true;
}

bool PlatformOnlineLobbies::GetFriendGamePlayed(uint64_t userId, uint32_t& outAppId, uint64_t& outLobbyId) const
{
    // Cleared first, so the caller reads zeros, not old values, when the user is unknown.
    outAppId = 0;
    outLobbyId = 0;
    for (const Presence& presence : m_presences)
        if (presence.user == userId)
        {
            outAppId = presence.appId;
            outLobbyId = presence.lobbyId;
            return true;
        }
    return false;
}

bool PlatformOnlineLobbies::InviteUserToLobby(uint64_t lobbyId, uint64_t userId)
{
    // Being in the lobby is enough to invite; the local user need not own it. The invitation
    // carries only the lobby id in the message header, and ReceiveListing expects its body to be
    // empty.
    if (Find(lobbyId) == nullptr || userId == 0 || userId == m_localId || m_link == nullptr)
        return false;
    std::vector<uint8_t> msg = PlatformOnlineLobbyMessage(kLobbyInvite, lobbyId);
    return m_link->SendLobbyMessage(userId, msg.data(), uint32_t(msg.size()));
}

bool PlatformOnlineLobbies::InviteUserToGame(uint64_t userId, const char* connect)
{
    if (userId == 0 || userId == m_localId || m_link == nullptr ||
        !PlatformOnlineLobbyTextFits(connect, kMaxConnectLength))
        return false;
    std::vector<uint8_t> msg = PlatformOnlineLobbyMessage(kLobbyGameInvite, 0);
    PlatformOnlineLobbyPutText(msg, connect);
    return m_link->SendLobbyMessage(userId, msg.data(), uint32_t(msg.size()));
}

// Appends what another layer may know of a lobby without joining: 18 fixed bytes (owner 8, type 1,
// joinable 1, limit 4, member count 2, entry count 2), then the key/value texts. Members are
// counted, not named. ReadSummary reads the same layout, so both must change together.
void PlatformOnlineLobbies::WriteSummary(const Lobby& lobby, std::vector<uint8_t>& out) const
{
    PlatformOnlineLobbyPut(out, lobby.owner, 8);
    out.push_back(uint8_t(lobby.type));
    out.push_back(lobby.joinable ? 1 : 0);
    PlatformOnlineLobbyPut(out, uint32_t(lobby.limit), 4);
    PlatformOnlineLobbyPut(out, lobby.members.size(), 2);
    PlatformOnlineLobbyPut(out, lobby.data.size(), 2);
    for (const auto& entry : lobby.data)
    {
        PlatformOnlineLobbyPutText(out, entry.first);
        PlatformOnlineLobbyPutText(out, entry.second);
    }
}

// Reads what WriteSummary wrote, for list answers and data answers alike. On false, out may be
// partly filled, so the callers drop it.
bool PlatformOnlineLobbies::ReadSummary(uint64_t from, uint64_t lobbyId, const uint8_t* body, uint32_t size,
                                        Lobby& out) const
{
    PlatformOnlineLobbyReader reader(body, size);
    out.id = lobbyId;
    out.owner = reader.Read(8);
    out.type = int32_t(reader.Read(1));
    out.joinable = reader.Read(1) != 0;
    out.limit = int32_t(reader.Read(4));
    // A summary names no members, so out.members stays empty and the count is kept here instead.
    out.listedMembers = int32_t(reader.Read(2));
    const uint32_t dataCount = uint32_t(reader.Read(2));
    // The owner named in the summary must be the sender, so a layer can describe only lobbies it
    // claims as its own. The entry count is checked before the loop so that a bad count can't
    // drive it.
    if (!reader.Ok() || !IsLobbyId(lobbyId) || out.owner != from || out.type > kLobbyTypeInvisible ||
        out.limit < 1 || out.limit > kMaxMembers || out.listedMembers < 1 || out.listedMembers > kMaxMembers ||
        dataCount > kMaxDataEntries)
        return false;
    for (uint32_t i = 0; i < dataCount; ++i)
    {
        std::string key, value;
        if (!reader.Text(key, kMaxKeyLength) || !reader.Text(value, kMaxValueLength) || key.empty())
            return false;
        out.data.emplace_back(std::move(key), std::move(value));
    }
    // Bytes left over after the last entry make the whole summary invalid.
    return reader.AtEnd();
}

// Run by the owner on its own lobbies, whose member list is complete, so the free places can be
// worked out from members.size().
bool PlatformOnlineLobbies::PassesFilters(const Lobby& lobby, const std::vector<ListFilter>& filters,
                                          int32_t slots) const
{
    // A limit of 4 with 3 members leaves 1 free place: that passes a request for 1 slot and fails
    // one for 2.
    if (lobby.type != kLobbyTypePublic || !lobby.joinable || lobby.limit - int32_t(lobby.members.size()) < slots)
        return false;
    for (const ListFilter& filter : filters)
    {
        long long value = 0;
        const char* text = GetLobbyData(lobby.id, filter.key.c_str());
        if (!PlatformOnlineListing::ReadNumber(text, value))
            return false;
        // Sessions write their 32-bit properties as unsigned decimal text and
        // filters carry signed 32-bit values: a property with the top bit set
        // (a version hash) is the same 32 bits as the negative filter value.
        if (value > INT32_MAX && value <= int64_t(UINT32_MAX))
            value = int32_t(uint32_t(value));
        if (!PlatformOnlineListing::Compare(value, filter.value, filter.comparison))
            return false;
    }
    return true;
}

// Handles a query in two steps: it reads the whole message before anything is sent, so a malformed
// one gets no partial answer, then sends one answer for each matching lobby and a closing "done"
// with their number.
void PlatformOnlineLobbies::AnswerListQuery(uint64_t from, const uint8_t* body, uint32_t size)
{
    PlatformOnlineLobbyReader reader(body, size);
    const uint32_t request = uint32_t(reader.Read(4));
    const uint32_t appId = uint32_t(reader.Read(4));
    const uint32_t distance = uint32_t(reader.Read(1));
    const int32_t slots = int32_t(reader.Read(4));
    const uint32_t count = uint32_t(reader.Read(2));
    if (!reader.Ok() || distance > 3 || slots < 0 || slots > kMaxMembers || count > kMaxListFilters)
        return Reject();
    // count is at most kMaxListFilters by now, so the sender can't cause a large allocation.
    std::vector<ListFilter> filters(count);
    for (ListFilter& filter : filters)
    {
        if (!reader.Text(filter.key, kMaxKeyLength))
            return Reject();
        filter.value = int32_t(reader.Read(4));
        filter.comparison = int8_t(reader.Read(1));
    }
    if (!reader.AtEnd())
        return Reject();
    if (m_link == nullptr)
        return;
    // A query for another game matches nothing here, yet a layer that is in a lobby still sends
    // its "done", with a count of 0. The same goes for a member that owns no lobby.
    uint32_t answered = 0;
    for (const Lobby& lobby : m_lobbies)
        if (appId == m_appId && lobby.owner == m_localId && PassesFilters(lobby, filters, slots))
        {
            std::vector<uint8_t> msg = PlatformOnlineLobbyMessage(kLobbyListAnswer, lobby.id);
            PlatformOnlineLobbyPut(msg, request, 4);
            WriteSummary(lobby, msg);
            m_link->SendLobbyMessage(from, msg.data(), uint32_t(msg.size()));
            ++answered;
        }
    // A layer in a lobby is one the asker may wait for (its presence names
    // that lobby): it says when it has answered, and how many it answered.
    if (!m_lobbies.empty())
    {
        // The body is 6 bytes, 4 for the request number and 2 for the count. The receiver knows
        // from that size that a count is present.
        std::vector<uint8_t> msg = PlatformOnlineLobbyMessage(kLobbyListDone, 0);
        PlatformOnlineLobbyPut(msg, request, 4);
        PlatformOnlineLobbyPut(msg, answered, 2);
        m_link->SendLobbyMessage(from, msg.data(), uint32_t(msg.size()));
    }
}

// Handles the discovery messages by type. A message that is malformed or not allowed is counted by
// Reject, while a well-formed one that comes late or matches no open request is ignored without
// being counted.
void PlatformOnlineLobbies::ReceiveListing(uint64_t from, uint8_t type, uint64_t lobbyId, const uint8_t* body,
                                           uint32_t size)
{
    switch (type)
    {
    case kLobbyListQuery:
        return AnswerListQuery(from, body, size);
    case kLobbyListAnswer:
    {
        // This must come before the subtraction below: size is unsigned, so size - 4 would wrap to
        // a huge length for a shorter body.
        if (size < 4)
            return Reject();
        const uint32_t request = uint32_t(body[0]) | uint32_t(body[1]) << 8 | uint32_t(body[2]) << 16 |
                                 uint32_t(body[3]) << 24;
        Lobby listed;
        if (!ReadSummary(from, lobbyId, body + 4, size - 4, listed))
            return Reject();
        // The query is repeated while the list waits, so the same lobby can be answered several
        // times; the search in found lets it in once.
        for (ListRequest& pending : m_listRequests)
            if (pending.request == request &&
                std::find(pending.found.begin(), pending.found.end(), lobbyId) == pending.found.end() &&
                int32_t(pending.found.size()) < pending.maxResults)
            {
                pending.found.push_back(lobbyId);
                // Kept in step with found, one owner for each lobby, so that the "done" case can
                // count how many answers came from one layer.
                pending.foundOwners.push_back(from);
                // A joined lobby already has a fuller copy, so its summary is not stored.
                if (Find(lobbyId) == nullptr)
                    KeepKnown(std::move(listed));
            }
        return;
    }
    case kLobbyListDone:
    {
        // The request, then (from layers of this version) the number of
        // lobbies the layer answered with.
        PlatformOnlineLobbyReader reader(body, size);
        const uint32_t request = uint32_t(reader.Read(4));
        // Without a count, answered is 0 and the test below holds at once, so such a layer is no
        // longer waited for after its first "done".
        const bool counted = size == 6;
        const uint32_t answered = counted ? uint32_t(reader.Read(2)) : 0;
        if (!reader.AtEnd())
            return Reject();
        for (ListRequest& pending : m_listRequests)
        {
            const uint32_t arrived =
                uint32_t(std::count(pending.foundOwners.begin(), pending.foundOwners.end(), from));
            // A full list records no further answers, so a layer's count might never be reached.
            // Without this case the list would wait for that layer until kListLongestSeconds.
            const bool full = int32_t(pending.found.size()) >= pending.maxResults;
            // If a "done" counts 3 answers and only 2 have arrived, the layer stays awaited. The
            // next repeat of the query brings its answers and another "done", and it is released
            // once the third lobby has been recorded.
            if (pending.request == request && (arrived >= answered || full))
                pending.awaited.erase(std::remove(pending.awaited.begin(), pending.awaited.end(), from),
                                      pending.awaited.end());
        }
        return;
    }
    case kLobbyDataQuery:
    {
        const Lobby* lobby = IsLobbyId(lobbyId) && size == 0 ? Find(lobbyId) : nullptr;
        if (size != 0 || !IsLobbyId(lobbyId))
            return Reject();
        // Only the owner answers; other members stay silent. Type and joinable flag are not looked
        // at here, unlike in a list query, so whoever has the id gets the summary.
        if (lobby && lobby->owner == m_localId && m_link)
        {
            std::vector<uint8_t> msg = PlatformOnlineLobbyMessage(kLobbyDataAnswer, lobbyId);
            WriteSummary(*lobby, msg);
            m_link->SendLobbyMessage(from, msg.data(), uint32_t(msg.size()));
        }
        return;
    }
    case kLobbyDataAnswer:
    {
        Lobby answered;
        if (!ReadSummary(from, lobbyId, body, size, answered))
            return Reject();
        auto pending = std::find_if(m_dataRequests.begin(), m_dataRequests.end(),
                                    [lobbyId](const DataRequest& request) { return request.lobbyId == lobbyId; });
        if (pending == m_dataRequests.end())
            return;  // late or unasked: nothing to tell
        // Copied first, because erase invalidates the iterator.
        const uint32_t asked = pending->asked;
        m_dataRequests.erase(pending);
        if (Find(lobbyId) == nullptr)
            KeepKnown(std::move(answered));
        // Three RequestLobbyData calls that shared one query get three events.
        for (uint32_t i = 0; i < asked; ++i)
            Raise(kEventData, lobbyId, lobbyId, 0, 1);
        return;
    }
    case kLobbyPresence:
    {
        // A lobby id of 0 is valid here and means that the sender names no lobby.
        if (size != 4 || (lobbyId != 0 && !IsLobbyId(lobbyId)))
            return Reject();
        const uint32_t appId = uint32_t(body[0]) | uint32_t(body[1]) << 8 | uint32_t(body[2]) << 16 |
                               uint32_t(body[3]) << 24;
        for (Presence& presence : m_presences)
            if (presence.user == from)
            {
                presence.appId = appId;
                presence.lobbyId = lobbyId;
                presence.age = 0.0f;
                return;
            }
        // Users already in the table were updated above, so a full table turns away only new ones
        // until old entries expire.
        if (m_presences.size() >= kMaxPresences)
            return Reject();
        Presence presence;
        presence.user = from;
        presence.appId = appId;
        presence.lobbyId = lobbyId;
        m_presences.push_back(presence);
        return;
    }
    case kLobbyInvite:
        // Only friends may invite, as on the platform.
        if (size != 0 || !IsLobbyId(lobbyId) || PlatformOnlineFriends::GetName(from)[0] == '\0')
            return Reject();
        Raise(kEventJoinRequested, lobbyId, from, 0, 0);
        return;
    case kLobbyGameInvite:
    {
        PlatformOnlineLobbyReader reader(body, size);
        std::string connect;
        if (!reader.Text(connect, kMaxConnectLength) || !reader.AtEnd() ||
            PlatformOnlineFriends::GetName(from)[0] == '\0')
            return Reject();
        Raise(kEventRichPresenceJoin, from, 0, 0, 0);
        // Raise takes no text, so the connect string is added to the event it has just queued.
        // Nothing else may be queued between these two lines.
        m_events.back().text = std::move(connect);
        return;
    }
    default:
        return Reject();
    }
}

// Runs the timers of the discovery side: closing lists, timing out data requests, dropping old
// presences and announcing this layer's own. The loops step forward only when the entry stays,
// because erase moves the next one into the same index.
void PlatformOnlineLobbies::UpdateListing(float seconds)
{
    for (size_t i = 0; i < m_listRequests.size();)
    {
        ListRequest& request = m_listRequests[i];
        request.timeLeft -= seconds;
        request.longestLeft -= seconds;
        // With nobody awaited a list closes after 0.5 seconds. If an awaited layer never finishes,
        // it stays open until 3 seconds have passed. In between, it closes at the first update
        // after the last awaited layer is done.
        if (request.longestLeft > 0.0f && (request.timeLeft > 0.0f || !request.awaited.empty()))
        {
            // A query or an answer the network lost: asked again while the list waits.
            request.resendLeft -= seconds;
            if (request.resendLeft <= 0.0f && m_link)
            {
                request.resendLeft = kListResendSeconds;
                m_link->SendDiscovery(request.query.data(), uint32_t(request.query.size()));
            }
            ++i;
            continue;
        }
        // The previous list is replaced even when nothing was found. The count below is taken from
        // m_listed because found has been moved from, and request must not be used after the
        // erase.
        m_listed = std::move(request.found);
        Raise(kEventMatchList, request.call, 0, 0, uint32_t(m_listed.size()));
        m_listRequests.erase(m_listRequests.begin() + long(i));
    }
    for (size_t i = 0; i < m_dataRequests.size();)
    {
        m_dataRequests[i].timeLeft -= seconds;
        if (m_dataRequests[i].timeLeft > 0.0f)
        {
            ++i;
            continue;
        }
        // The last argument is the success flag: 0 for this timeout, 1 where an answer arrived.
        // The events are raised before the erase because they read the lobby id from the entry.
        for (uint32_t n = 0; n < m_dataRequests[i].asked; ++n)
            Raise(kEventData, m_dataRequests[i].lobbyId, m_dataRequests[i].lobbyId, 0, 0);
        m_dataRequests.erase(m_dataRequests.begin() + long(i));
    }
    for (size_t i = 0; i < m_presences.size();)
    {
        m_presences[i].age += seconds;
        // Presences are repeated every second and kept for 6, so a few lost messages don't make a
        // user seem to have left the game.
        if (m_presences[i].age >= kOwnerSilentSeconds)
            m_presences.erase(m_presences.begin() + long(i));
        else
            ++i;
    }
    m_presenceTimer -= seconds;
    // The timer starts at 0, so the first update announces this layer without waiting a full
    // second.
    if (m_presenceTimer <= 0.0f && m_link)
    {
        m_presenceTimer = kPresenceSeconds;
        uint64_t playing = 0;
        // The first public or friends-only lobby is named. A layer that has only private or
        // invisible ones announces 0, which keeps their ids out of the presence and means no list
        // waits for it.
        for (const Lobby& lobby : m_lobbies)
            if (lobby.type == kLobbyTypePublic || lobby.type == kLobbyTypeFriendsOnly)
            {
                playing = lobby.id;
                break;
            }
        std::vector<uint8_t> msg = PlatformOnlineLobbyMessage(kLobbyPresence, playing);
        PlatformOnlineLobbyPut(msg, m_appId, 4);
        m_link->SendDiscovery(msg.data(), uint32_t(msg.size()));
    }
}
