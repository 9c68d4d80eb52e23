#include "platform/online/PlatformOnlineLobbies.h"

#include <algorithm>
#include <cstring>

#include "platform/online/PlatformOnlineLobbies_local.h"

using namespace PlatformOnlineLobbyWire;

namespace
{
PlatformOnlineLobbies* g_installedLobbies = nullptr;

constexpr uint64_t kLobbyIdBits = (uint64_t(1) << 56) | (uint64_t(8) << 52) | (uint64_t(0x40000) << 32);
}  // namespace

PlatformOnlineLobbies::PlatformOnlineLobbies(uint64_t localId, PlatformOnlineLobbyLink* link)
    : m_localId(localId), m_link(link)
{
}

PlatformOnlineLobbies::~PlatformOnlineLobbies()
{
    if (g_installedLobbies == this)
        g_installedLobbies = nullptr;
}

PlatformOnlineLobbies* PlatformOnlineLobbies::GetInstalled() { return g_installedLobbies; }
void PlatformOnlineLobbies::Install(PlatformOnlineLobbies* lobbies) { g_installedLobbies = lobbies; }

uint64_t PlatformOnlineLobbies::MakeLobbyId(uint32_t number) { return kLobbyIdBits | number; }

bool PlatformOnlineLobbies::IsLobbyId(uint64_t id)
{
    return (id & ~0xFFFFFFFFull) == kLobbyIdBits && (id & 0xFFFFFFFFull) != 0;
}

PlatformOnlineLobbies::Lobby* PlatformOnlineLobbies::Find(uint64_t lobbyId)
{
    for (Lobby& lobby : m_lobbies)
        if (lobby.id == lobbyId)
            return &lobby;
    return nullptr;
}

const PlatformOnlineLobbies::Lobby* PlatformOnlineLobbies::Find(uint64_t lobbyId) const
{
    return const_cast<PlatformOnlineLobbies*>(this)->Find(lobbyId);
}

PlatformOnlineLobbies::Lobby* PlatformOnlineLobbies::FindOwned(uint64_t lobbyId)
{
    Lobby* lobby = Find(lobbyId);
    return (lobby && lobby->owner == m_localId) ? lobby : nullptr;
}

const PlatformOnlineLobbies::Member* PlatformOnlineLobbies::FindMember(const Lobby& lobby, uint64_t userId)
{
    for (const Member& member : lobby.members)
        if (member.id == userId)
            return &member;
    return nullptr;
}

void PlatformOnlineLobbies::Raise(int kind, uint64_t a, uint64_t b, uint64_t c, uint32_t value)
{
    Event event;
    event.kind = kind;
    event.a = a;
    event.b = b;
    event.c = c;
    event.value = value;
    m_events.push_back(event);
}

uint64_t PlatformOnlineLobbies::CreateLobby(int32_t type, int32_t maxMembers)
{
    if (type < kLobbyTypePrivate || type > kLobbyTypeInvisible || maxMembers < 1 || maxMembers > kMaxMembers)
        return 0;
    // Lobby numbers mix the owner's account number with a counter, so that
    // two machines never make the same id.
    uint32_t number = 0;
    do
        number = uint32_t(m_localId * 2654435761u) ^ (++m_lobbyCounter * 0x9E3779B9u);
    while (number == 0 || Find(MakeLobbyId(number)) != nullptr);
    Lobby lobby;
    lobby.id = MakeLobbyId(number);
    lobby.owner = m_localId;
    lobby.type = type;
    lobby.limit = maxMembers;
    Member self;
    self.id = m_localId;
    self.packetPort = m_link ? m_link->GetPacketPort() : 0;
    lobby.members.push_back(self);
    m_lobbies.push_back(std::move(lobby));
    const uint64_t call = NextCall();
    Raise(kEventCreated, call, MakeLobbyId(number), 0, 1);
    return call;
}

uint64_t PlatformOnlineLobbies::JoinLobby(uint64_t lobbyId)
{
    const uint64_t call = NextCall();
    if (!IsLobbyId(lobbyId))
    {
        Raise(kEventEntered, call, lobbyId, 0, kEnterDoesntExist);
        return call;
    }
    if (Find(lobbyId))
    {
        Raise(kEventEntered, call, lobbyId, 0, kEnterSuccess);
        return call;
    }
    PendingJoin join;
    join.call = call;
    join.lobbyId = lobbyId;
    m_joins.push_back(join);
    return call;
}

void PlatformOnlineLobbies::LeaveLobby(uint64_t lobbyId)
{
    m_joins.erase(std::remove_if(m_joins.begin(), m_joins.end(),
                                 [lobbyId](const PendingJoin& join) { return join.lobbyId == lobbyId; }),
                  m_joins.end());
    Lobby* lobby = Find(lobbyId);
    if (lobby == nullptr)
        return;
    std::vector<uint8_t> msg = PlatformOnlineLobbyMessage(kLobbyLeave, lobbyId);
    if (lobby->owner == m_localId)
        SendToMembers(*lobby, msg);
    else if (m_link)
        m_link->SendLobbyMessage(lobby->owner, msg.data(), uint32_t(msg.size()));
    m_lobbies.erase(m_lobbies.begin() + (lobby - m_lobbies.data()));
}

uint64_t PlatformOnlineLobbies::GetLobbyOwner(uint64_t lobbyId) const
{
    const Lobby* lobby = FindReadable(lobbyId);
    return lobby ? lobby->owner : 0;
}

int32_t PlatformOnlineLobbies::GetNumLobbyMembers(uint64_t lobbyId) const
{
    const Lobby* lobby = FindReadable(lobbyId);
    if (lobby == nullptr)
        return 0;
    return lobby->listedMembers >= 0 ? lobby->listedMembers : int32_t(lobby->members.size());
}

uint64_t PlatformOnlineLobbies::GetLobbyMemberByIndex(uint64_t lobbyId, int32_t index) const
{
    const Lobby* lobby = Find(lobbyId);
    if (lobby == nullptr || index < 0 || size_t(index) >= lobby->members.size())
        return 0;
    return lobby->members[size_t(index)].id;
}

bool PlatformOnlineLobbies::IsLobbyMember(uint64_t lobbyId, uint64_t userId) const
{
    const Lobby* lobby = Find(lobbyId);
    return lobby && FindMember(*lobby, userId) != nullptr;
}

const char* PlatformOnlineLobbies::GetLobbyData(uint64_t lobbyId, const char* key) const
{
    const Lobby* lobby = FindReadable(lobbyId);
    if (lobby && key)
        for (const auto& entry : lobby->data)
            if (entry.first == key)
                return entry.second.c_str();
    return "";
}

int32_t PlatformOnlineLobbies::GetLobbyDataCount(uint64_t lobbyId) const
{
    const Lobby* lobby = FindReadable(lobbyId);
    return lobby ? int32_t(lobby->data.size()) : 0;
}

bool PlatformOnlineLobbies::GetLobbyDataByIndex(uint64_t lobbyId, int32_t index, char* key, int32_t keySize,
                                                char* value, int32_t valueSize) const
{
    const Lobby* lobby = FindReadable(lobbyId);
    if (lobby == nullptr || index < 0 || size_t(index) >= lobby->data.size() || key == nullptr || value == nullptr ||
        keySize <= 0 || valueSize <= 0)
        return false;
    const auto& entry = lobby->data[size_t(index)];
    const size_t keyLength = std::min(entry.first.size(), size_t(keySize - 1));
    const size_t valueLength = std::min(entry.second.size(), size_t(valueSize - 1));
    std::memcpy(key, entry.first.data(), keyLength);
    key[keyLength] = '\0';
    std::memcpy(value, entry.second.data(), valueLength);
    value[valueLength] = '\0';
    return true;
}

const char* PlatformOnlineLobbies::GetLobbyMemberData(uint64_t lobbyId, uint64_t userId, const char* key) const
{
    const Lobby* lobby = Find(lobbyId);
    const Member* member = lobby ? FindMember(*lobby, userId) : nullptr;
    if (member && key)
        for (const auto& entry : member->data)
            if (entry.first == key)
                return entry.second.c_str();
    return "";
}

int32_t PlatformOnlineLobbies::GetLobbyMemberLimit(uint64_t lobbyId) const
{
    const Lobby* lobby = FindReadable(lobbyId);
    return lobby ? lobby->limit : 0;
}

int32_t PlatformOnlineLobbies::GetLobbyType(uint64_t lobbyId) const
{
    const Lobby* lobby = Find(lobbyId);
    return lobby ? lobby->type : -1;
}

bool PlatformOnlineLobbies::IsLobbyJoinable(uint64_t lobbyId) const
{
    const Lobby* lobby = Find(lobbyId);
    return lobby && lobby->joinable;
}

size_t PlatformOnlineLobbies::StateSize(const Lobby& lobby) const
{
    size_t size = kLobbyHeaderSize + 8 + 1 + 1 + 4 + 2 + 2;
    for (const auto& entry : lobby.data)
        size += 4 + entry.first.size() + entry.second.size();
    for (const Member& member : lobby.members)
    {
        size += 8 + 4 + 2 + 2 + 2;
        for (const auto& entry : member.data)
            size += 4 + entry.first.size() + entry.second.size();
    }
    return size;
}

namespace
{
// Sets key to value in insertion-ordered pairs; answers whether it changed.
bool PlatformOnlineLobbySetValue(std::vector<std::pair<std::string, std::string>>& pairs, const char* key,
                                 const char* value)
{
    for (auto& entry : pairs)
        if (entry.first == key)
        {
            if (entry.second == value)
                return false;
            entry.second = value;
            return true;
        }
    pairs.emplace_back(key, value);
    return true;
}
}  // namespace

bool PlatformOnlineLobbies::SetLobbyData(uint64_t lobbyId, const char* key, const char* value)
{
    Lobby* lobby = FindOwned(lobbyId);
    if (lobby == nullptr || !PlatformOnlineLobbyTextFits(key, kMaxKeyLength) || key[0] == '\0' ||
        !PlatformOnlineLobbyTextFits(value, kMaxValueLength))
        return false;
    const bool known = std::any_of(lobby->data.begin(), lobby->data.end(),
                                   [key](const auto& entry) { return entry.first == key; });
    if (!known && lobby->data.size() >= kMaxDataEntries)
        return false;
    if (StateSize(*lobby) + 4 + std::strlen(key) + std::strlen(value) > kMaxStateSize)
        return false;
    if (PlatformOnlineLobbySetValue(lobby->data, key, value))
    {
        lobby->dirty = true;
        Raise(kEventData, lobbyId, lobbyId, 0, 1);
    }
    return true;
}

bool PlatformOnlineLobbies::SetLobbyMemberLimit(uint64_t lobbyId, int32_t limit)
{
    Lobby* lobby = FindOwned(lobbyId);
    if (lobby == nullptr || limit < 1 || limit > kMaxMembers)
        return false;
    lobby->limit = limit;
    lobby->dirty = true;
    return true;
}

bool PlatformOnlineLobbies::SetLobbyType(uint64_t lobbyId, int32_t type)
{
    Lobby* lobby = FindOwned(lobbyId);
    if (lobby == nullptr || type < kLobbyTypePrivate || type > kLobbyTypeInvisible)
        return false;
    lobby->type = type;
    lobby->dirty = true;
    return true;
}

bool PlatformOnlineLobbies::SetLobbyJoinable(uint64_t lobbyId, bool joinable)
{
    Lobby* lobby = FindOwned(lobbyId);
    if (lobby == nullptr)
        return false;
    lobby->joinable = joinable;
    lobby->dirty = true;
    return true;
}

bool PlatformOnlineLobbies::KickLobbyMember(uint64_t lobbyId, uint64_t userId)
{
    Lobby* lobby = FindOwned(lobbyId);
    if (lobby == nullptr || userId == m_localId || FindMember(*lobby, userId) == nullptr)
        return false;
    std::vector<uint8_t> msg = PlatformOnlineLobbyMessage(kLobbyKicked, lobbyId);
    if (m_link)
        m_link->SendLobbyMessage(userId, msg.data(), uint32_t(msg.size()));
    RemoveMember(*lobby, userId, kMemberKicked);
    return true;
}

bool PlatformOnlineLobbies::SetLobbyMemberData(uint64_t lobbyId, const char* key, const char* value)
{
    Lobby* lobby = Find(lobbyId);
    if (lobby == nullptr || !PlatformOnlineLobbyTextFits(key, kMaxKeyLength) || key[0] == '\0' ||
        !PlatformOnlineLobbyTextFits(value, kMaxValueLength))
        return false;
    if (lobby->owner == m_localId)
    {
        for (Member& member : lobby->members)
            if (member.id == m_localId && PlatformOnlineLobbySetValue(member.data, key, value))
            {
                lobby->dirty = true;
                Raise(kEventData, lobbyId, m_localId, 0, 1);
            }
        return true;
    }
    std::vector<uint8_t> msg = PlatformOnlineLobbyMessage(kLobbyMemberData, lobbyId);
    PlatformOnlineLobbyPutText(msg, key);
    PlatformOnlineLobbyPutText(msg, value);
    return m_link && m_link->SendLobbyMessage(lobby->owner, msg.data(), uint32_t(msg.size()));
}

bool PlatformOnlineLobbies::SendLobbyChatMsg(uint64_t lobbyId, const void* data, int32_t size)
{
    Lobby* lobby = Find(lobbyId);
    if (lobby == nullptr || data == nullptr || size <= 0 || uint32_t(size) > kMaxChatSize)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (lobby->owner == m_localId)
    {
        RelayChat(*lobby, m_localId, bytes, uint32_t(size));
        return true;
    }
    std::vector<uint8_t> msg = PlatformOnlineLobbyMessage(kLobbyChat, lobbyId);
    PlatformOnlineLobbyPut(msg, uint32_t(size), 2);
    msg.insert(msg.end(), bytes, bytes + size);
    return m_link && m_link->SendLobbyMessage(lobby->owner, msg.data(), uint32_t(msg.size()));
}

int32_t PlatformOnlineLobbies::GetLobbyChatEntry(uint64_t lobbyId, uint32_t chatId, uint64_t* sender, void* data,
                                                 int32_t capacity, uint32_t* entryType) const
{
    const Lobby* lobby = Find(lobbyId);
    if (lobby == nullptr)
        return 0;
    for (const ChatEntry& entry : lobby->chat)
        if (entry.chatId == chatId)
        {
            if (sender)
                *sender = entry.sender;
            if (entryType)
                *entryType = 1;
            const int32_t count = (data && capacity > 0) ? std::min(capacity, int32_t(entry.bytes.size())) : 0;
            if (count > 0)
                std::memcpy(data, entry.bytes.data(), size_t(count));
            return count;
        }
    return 0;
}

void PlatformOnlineLobbies::KeepChat(Lobby& lobby, uint64_t sender, const uint8_t* data, uint32_t size)
{
    ChatEntry entry;
    entry.chatId = lobby.nextChatId++;
    entry.sender = sender;
    entry.bytes.assign(data, data + size);
    lobby.chat.push_back(std::move(entry));
    while (lobby.chat.size() > kKeptChatEntries)
        lobby.chat.pop_front();
    Raise(kEventChatMsg, lobby.id, sender, 0, lobby.chat.back().chatId);
}

void PlatformOnlineLobbies::RelayChat(Lobby& lobby, uint64_t sender, const uint8_t* data, uint32_t size)
{
    std::vector<uint8_t> msg = PlatformOnlineLobbyMessage(kLobbyChatRelay, lobby.id);
    PlatformOnlineLobbyPut(msg, sender, 8);
    PlatformOnlineLobbyPut(msg, size, 2);
    msg.insert(msg.end(), data, data + size);
    SendToMembers(lobby, msg);
    KeepChat(lobby, sender, data, size);
}

void PlatformOnlineLobbies::WriteState(const Lobby& lobby, std::vector<uint8_t>& out) const
{
    PlatformOnlineLobbyPut(out, lobby.owner, 8);
    out.push_back(uint8_t(lobby.type));
    out.push_back(lobby.joinable ? 1 : 0);
    PlatformOnlineLobbyPut(out, uint32_t(lobby.limit), 4);
    PlatformOnlineLobbyPut(out, lobby.data.size(), 2);
    for (const auto& entry : lobby.data)
    {
        PlatformOnlineLobbyPutText(out, entry.first);
        PlatformOnlineLobbyPutText(out, entry.second);
    }
    PlatformOnlineLobbyPut(out, lobby.members.size(), 2);
    for (const Member& member : lobby.members)
    {
        PlatformOnlineLobbyPut(out, member.id, 8);
        PlatformOnlineLobbyPut(out, member.ip, 4);
        PlatformOnlineLobbyPut(out, member.lobbyPort, 2);
        PlatformOnlineLobbyPut(out, member.packetPort, 2);
        PlatformOnlineLobbyPut(out, member.data.size(), 2);
        for (const auto& entry : member.data)
        {
            PlatformOnlineLobbyPutText(out, entry.first);
            PlatformOnlineLobbyPutText(out, entry.second);
        }
    }
}

void PlatformOnlineLobbies::SendToMembers(const Lobby& lobby, const std::vector<uint8_t>& msg)
{
    if (m_link == nullptr)
        return;
    for (const Member& member : lobby.members)
        if (member.id != m_localId)
            m_link->SendLobbyMessage(member.id, msg.data(), uint32_t(msg.size()));
}

void PlatformOnlineLobbies::SendState(Lobby& lobby)
{
    std::vector<uint8_t> msg = PlatformOnlineLobbyMessage(kLobbyState, lobby.id);
    WriteState(lobby, msg);
    SendToMembers(lobby, msg);
    lobby.dirty = false;
    lobby.beat = kOwnerBeatSeconds;
}

void PlatformOnlineLobbies::RemoveMember(Lobby& lobby, uint64_t userId, uint32_t flag)
{
    auto it = std::find_if(lobby.members.begin(), lobby.members.end(),
                           [userId](const Member& member) { return member.id == userId; });
    if (it == lobby.members.end())
        return;
    lobby.members.erase(it);
    lobby.dirty = true;
    Raise(kEventChatUpdate, lobby.id, userId, flag == kMemberKicked ? m_localId : userId, flag);
}

void PlatformOnlineLobbies::PassOwnership(Lobby& lobby, uint32_t flag)
{
    const uint64_t gone = lobby.owner;
    RemoveMember(lobby, gone, flag);
    lobby.owner = lobby.members.empty() ? 0 : lobby.members.front().id;
    lobby.beat = 0.0f;
    if (lobby.owner == m_localId && lobby.members.size() > 1)
        SendState(lobby);
}

bool PlatformOnlineLobbies::ApplyState(uint64_t from, uint64_t lobbyId, const uint8_t* body, uint32_t size,
                                       bool entering)
{
    PlatformOnlineLobbyReader reader(body, size);
    Lobby incoming;
    incoming.id = lobbyId;
    incoming.owner = reader.Read(8);
    incoming.type = int32_t(reader.Read(1));
    incoming.joinable = reader.Read(1) != 0;
    incoming.limit = int32_t(reader.Read(4));
    const uint32_t dataCount = uint32_t(reader.Read(2));
    if (!reader.Ok() || incoming.owner != from || incoming.type > kLobbyTypeInvisible || incoming.limit < 1 ||
        incoming.limit > kMaxMembers || dataCount > kMaxDataEntries)
        return false;
    for (uint32_t i = 0; i < dataCount && reader.Ok(); ++i)
    {
        std::string key, value;
        if (reader.Text(key, kMaxKeyLength) && reader.Text(value, kMaxValueLength) && !key.empty())
            incoming.data.emplace_back(std::move(key), std::move(value));
        else
            return false;
    }
    const uint32_t memberCount = uint32_t(reader.Read(2));
    if (!reader.Ok() || memberCount == 0 || memberCount > uint32_t(kMaxMembers))
        return false;
    for (uint32_t i = 0; i < memberCount && reader.Ok(); ++i)
    {
        Member member;
        member.id = reader.Read(8);
        member.ip = uint32_t(reader.Read(4));
        member.lobbyPort = uint16_t(reader.Read(2));
        member.packetPort = uint16_t(reader.Read(2));
        const uint32_t count = uint32_t(reader.Read(2));
        if (!reader.Ok() || member.id == 0 || count > kMaxDataEntries || FindMember(incoming, member.id))
            return false;
        for (uint32_t j = 0; j < count; ++j)
        {
            std::string key, value;
            if (!reader.Text(key, kMaxKeyLength) || !reader.Text(value, kMaxValueLength))
                return false;
            member.data.emplace_back(std::move(key), std::move(value));
        }
        incoming.members.push_back(std::move(member));
    }
    if (!reader.AtEnd() || FindMember(incoming, from) == nullptr || FindMember(incoming, m_localId) == nullptr)
        return false;

    Lobby* lobby = Find(lobbyId);
    if (lobby == nullptr)
    {
        if (!entering)
            return false;
        m_lobbies.push_back(Lobby());
        lobby = &m_lobbies.back();
        lobby->id = lobbyId;
    }
    else if (from != lobby->owner)
    {
        // Only the owner speaks for the lobby, or the member next in line
        // when the owner went away before this machine noticed.
        uint64_t next = 0;
        for (const Member& member : lobby->members)
            if (member.id != lobby->owner)
            {
                next = member.id;
                break;
            }
        if (from != next)
            return false;
    }
    const bool dataChanged = lobby->data != incoming.data || lobby->type != incoming.type ||
                             lobby->joinable != incoming.joinable || lobby->limit != incoming.limit;
    if (!entering)
    {
        for (const Member& member : lobby->members)
            if (FindMember(incoming, member.id) == nullptr)
                Raise(kEventChatUpdate, lobbyId, member.id, member.id, kMemberLeft);
        for (const Member& member : incoming.members)
        {
            const Member* before = FindMember(*lobby, member.id);
            if (before == nullptr)
                Raise(kEventChatUpdate, lobbyId, member.id, member.id, kMemberEntered);
            else if (before->data != member.data)
                Raise(kEventData, lobbyId, member.id, 0, 1);
        }
        if (dataChanged)
            Raise(kEventData, lobbyId, lobbyId, 0, 1);
    }
    lobby->owner = incoming.owner;
    lobby->type = incoming.type;
    lobby->joinable = incoming.joinable;
    lobby->limit = incoming.limit;
    lobby->data = std::move(incoming.data);
    lobby->members = std::move(incoming.members);
    lobby->beat = 0.0f;
    if (m_link)
        for (const Member& member : lobby->members)
            if (member.id != m_localId)
                m_link->LearnMemberAddress(member.id, member.ip, member.lobbyPort, member.packetPort);
    return true;
}

void PlatformOnlineLobbies::OnEnter(uint64_t from, uint64_t lobbyId, const uint8_t* body, uint32_t size, uint32_t ip,
                                    uint16_t port)
{
    PlatformOnlineLobbyReader reader(body, size);
    const uint16_t packetPort = uint16_t(reader.Read(2));
    if (!reader.AtEnd())
        return Reject();
    Lobby* lobby = Find(lobbyId);
    uint32_t response = kEnterSuccess;
    if (lobby == nullptr || lobby->owner != m_localId)
        response = kEnterDoesntExist;
    else if (FindMember(*lobby, from) != nullptr)
        response = kEnterSuccess;
    else if (!lobby->joinable)
        response = kEnterNotAllowed;
    else if (int32_t(lobby->members.size()) >= lobby->limit)
        response = kEnterFull;
    else
    {
        Member member;
        member.id = from;
        member.ip = ip;
        member.lobbyPort = port;
        member.packetPort = packetPort;
        lobby->members.push_back(member);
        Raise(kEventChatUpdate, lobbyId, from, from, kMemberEntered);
        if (m_link)
            m_link->LearnMemberAddress(from, ip, port, packetPort);
    }
    std::vector<uint8_t> msg = PlatformOnlineLobbyMessage(kLobbyEnterResp, lobbyId);
    PlatformOnlineLobbyPut(msg, response, 4);
    if (response == kEnterSuccess)
        WriteState(*lobby, msg);
    if (m_link)
        m_link->SendLobbyMessage(from, msg.data(), uint32_t(msg.size()));
    if (response == kEnterSuccess)
        SendState(*lobby);
}

void PlatformOnlineLobbies::Receive(uint64_t from, const uint8_t* data, uint32_t size, uint32_t ip, uint16_t port)
{
    PlatformOnlineLobbyReader reader(data, size);
    const uint32_t magic = uint32_t(reader.Read(4));
    const uint8_t type = uint8_t(reader.Read(1));
    const uint64_t lobbyId = reader.Read(8);
    if (!reader.Ok() || magic != kLobbyMagic || from == 0 || from == m_localId)
        return Reject();
    if (type >= kLobbyListQuery)
        return ReceiveListing(from, type, lobbyId, data + kLobbyHeaderSize, size - kLobbyHeaderSize);
    if (!IsLobbyId(lobbyId))
        return Reject();
    const uint8_t* body = data + kLobbyHeaderSize;
    const uint32_t bodySize = size - kLobbyHeaderSize;
    Lobby* lobby = Find(lobbyId);
    switch (type)
    {
    case kLobbyFind:
    {
        const uint64_t asker = reader.Read(8);
        if (!reader.AtEnd() || asker != from)
            return Reject();
        if (lobby && lobby->owner == m_localId && m_link)
        {
            std::vector<uint8_t> msg = PlatformOnlineLobbyMessage(kLobbyFound, lobbyId);
            m_link->SendLobbyMessage(from, msg.data(), uint32_t(msg.size()));
        }
        return;
    }
    case kLobbyFound:
        if (!reader.AtEnd())
            return Reject();
        for (PendingJoin& join : m_joins)
            if (join.lobbyId == lobbyId && join.owner == 0)
            {
                join.owner = from;
                std::vector<uint8_t> msg = PlatformOnlineLobbyMessage(kLobbyEnter, lobbyId);
                PlatformOnlineLobbyPut(msg, m_link ? m_link->GetPacketPort() : 0, 2);
                if (m_link)
                    m_link->SendLobbyMessage(from, msg.data(), uint32_t(msg.size()));
            }
        return;
    case kLobbyEnter:
        return OnEnter(from, lobbyId, body, bodySize, ip, port);
    case kLobbyEnterResp:
    {
        const uint32_t response = uint32_t(reader.Read(4));
        auto join = std::find_if(m_joins.begin(), m_joins.end(), [&](const PendingJoin& pending)
                                 { return pending.lobbyId == lobbyId && pending.owner == from; });
        if (!reader.Ok() || join == m_joins.end())
            return Reject();
        const uint64_t call = join->call;
        if (response == kEnterSuccess)
        {
            if (!ApplyState(from, lobbyId, body + 4, bodySize - 4, true))
            {
                // A success that does not hold together enters nothing.
                Reject();
                m_joins.erase(join);
                Raise(kEventEntered, call, lobbyId, 0, kEnterError);
                return;
            }
        }
        else if (!reader.AtEnd() || response < kEnterDoesntExist || response > 11)
        {
            Reject();
            m_joins.erase(join);
            Raise(kEventEntered, call, lobbyId, 0, kEnterError);
            return;
        }
        m_joins.erase(join);
        Raise(kEventEntered, call, lobbyId, 0, response);
        return;
    }
    case kLobbyState:
        if (lobby == nullptr || lobby->owner == m_localId || !ApplyState(from, lobbyId, body, bodySize, false))
            return Reject();
        return;
    case kLobbyLeave:
        if (!reader.AtEnd() || lobby == nullptr || FindMember(*lobby, from) == nullptr)
            return Reject();
        if (lobby->owner == m_localId)
            RemoveMember(*lobby, from, kMemberLeft);
        else if (from == lobby->owner)
            PassOwnership(*lobby, kMemberLeft);
        else
            Reject();
        return;
    case kLobbyMemberData:
    {
        std::string key, value;
        if (!reader.Text(key, kMaxKeyLength) || !reader.Text(value, kMaxValueLength) || !reader.AtEnd() ||
            key.empty() || lobby == nullptr || lobby->owner != m_localId)
            return Reject();
        for (Member& member : lobby->members)
            if (member.id == from)
            {
                if (PlatformOnlineLobbySetValue(member.data, key.c_str(), value.c_str()))
                {
                    lobby->dirty = true;
                    Raise(kEventData, lobbyId, from, 0, 1);
                }
                return;
            }
        return Reject();
    }
    case kLobbyChat:
    {
        const uint32_t length = uint32_t(reader.Read(2));
        const uint8_t* bytes = reader.Bytes(length);
        if (bytes == nullptr || !reader.AtEnd() || length == 0 || length > kMaxChatSize || lobby == nullptr ||
            lobby->owner != m_localId || FindMember(*lobby, from) == nullptr)
            return Reject();
        RelayChat(*lobby, from, bytes, length);
        return;
    }
    case kLobbyChatRelay:
    {
        const uint64_t sender = reader.Read(8);
        const uint32_t length = uint32_t(reader.Read(2));
        const uint8_t* bytes = reader.Bytes(length);
        if (bytes == nullptr || !reader.AtEnd() || length == 0 || length > kMaxChatSize || lobby == nullptr ||
            from != lobby->owner || FindMember(*lobby, sender) == nullptr)
            return Reject();
        KeepChat(*lobby, sender, bytes, length);
        lobby->beat = 0.0f;
        return;
    }
    case kLobbyKicked:
        if (!reader.AtEnd() || lobby == nullptr || from != lobby->owner)
            return Reject();
        Raise(kEventChatUpdate, lobbyId, m_localId, from, kMemberKicked);
        m_lobbies.erase(m_lobbies.begin() + (lobby - m_lobbies.data()));
        return;
    default:
        return Reject();
    }
}

void PlatformOnlineLobbies::Update(float seconds)
{
    if (m_link)
        m_link->ReceiveLobbyMessages(*this);
    for (size_t i = 0; i < m_joins.size();)
    {
        PendingJoin& join = m_joins[i];
        join.timeLeft -= seconds;
        if (join.timeLeft <= 0.0f)
        {
            Raise(kEventEntered, join.call, join.lobbyId, 0, kEnterDoesntExist);
            m_joins.erase(m_joins.begin() + long(i));
            continue;
        }
        join.repeat -= seconds;
        if (join.repeat <= 0.0f && m_link)
        {
            join.repeat = kFindRepeatSeconds;
            std::vector<uint8_t> msg;
            if (join.owner == 0)
            {
                msg = PlatformOnlineLobbyMessage(kLobbyFind, join.lobbyId);
                PlatformOnlineLobbyPut(msg, m_localId, 8);
                m_link->SendDiscovery(msg.data(), uint32_t(msg.size()));
            }
            else
            {
                msg = PlatformOnlineLobbyMessage(kLobbyEnter, join.lobbyId);
                PlatformOnlineLobbyPut(msg, m_link->GetPacketPort(), 2);
                m_link->SendLobbyMessage(join.owner, msg.data(), uint32_t(msg.size()));
            }
        }
        ++i;
    }
    for (size_t i = 0; i < m_lobbies.size(); ++i)
    {
        Lobby& lobby = m_lobbies[i];
        if (lobby.owner == m_localId)
        {
            lobby.beat -= seconds;
            if (lobby.dirty || lobby.beat <= 0.0f)
                SendState(lobby);
        }
        else
        {
            lobby.beat += seconds;
            if (lobby.beat >= kOwnerSilentSeconds)
                PassOwnership(lobby, kMemberDisconnected);
        }
    }
    UpdateListing(seconds);
    // Events are taken out first: a listener may call the layer again.
    std::vector<Event> events;
    events.swap(m_events);
    if (m_listener == nullptr)
        return;
    for (const Event& event : events)
    {
        switch (event.kind)
        {
        case kEventCreated: m_listener->OnLobbyCreated(event.a, int32_t(event.value), event.b); break;
        case kEventEntered: m_listener->OnLobbyEntered(event.a, event.b, event.value); break;
        case kEventData: m_listener->OnLobbyDataUpdate(event.a, event.b, event.value != 0); break;
        case kEventChatUpdate: m_listener->OnLobbyChatUpdate(event.a, event.b, event.c, event.value); break;
        case kEventChatMsg: m_listener->OnLobbyChatMsg(event.a, event.b, 1, event.value); break;
        case kEventMatchList: m_listener->OnLobbyMatchList(event.a, event.value); break;
        case kEventJoinRequested: m_listener->OnGameLobbyJoinRequested(event.a, event.b); break;
        case kEventRichPresenceJoin: m_listener->OnGameRichPresenceJoinRequested(event.a, event.text.c_str()); break;
        default: break;
        }
    }
}
