#pragma once

// The lobby messages' wire format, shared by the files of PlatformOnlineLobbies.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace PlatformOnlineLobbyWire
{
// Every lobby message: magic, type, lobby id, then the type's body.
inline constexpr uint32_t kLobbyMagic = 0x424c594bu;
constexpr uint32_t kLobbyHeaderSize = 4 + 1 + 8;
enum LobbyMessage : uint8_t
{
    kLobbyFind = 1,        // discovery: who owns this lobby?
    kLobbyFound = 2,       // the owner's answer
    kLobbyEnter = 3,       // u16 packet port
    kLobbyEnterResp = 4,   // u32 response, then the state on success
    kLobbyState = 5,       // the state
    kLobbyLeave = 6,       // a member leaves; from the owner: the owner leaves
    kLobbyMemberData = 7,  // key, value
    kLobbyChat = 8,        // u16 size, bytes
    kLobbyChatRelay = 9,   // u64 sender, u16 size, bytes
    kLobbyKicked = 10,     // the owner removed the receiver
    // Messages about lobbies the sender is not in; from here on the lobby id
    // may be 0.
    kLobbyListQuery = 11,   // discovery: u32 request, u32 app, u8 distance, u32 slots, u16 n, n filters
    kLobbyListAnswer = 12,  // u32 request, then the lobby's summary
    kLobbyDataQuery = 13,   // discovery: who owns this lobby, and what is its data?
    kLobbyDataAnswer = 14,  // the lobby's summary
    kLobbyPresence = 15,    // discovery: u32 app, the lobby the sender plays in (0 none)
    kLobbyInvite = 16,      // the sender invites the receiver into the lobby
    kLobbyGameInvite = 17,  // the sender invites the receiver into its game: text connect string
    kLobbyListDone = 18,    // u32 request: the sender's answers to that list query are all sent
};
enum LobbyEventKind
{
    kEventCreated = 1,
    kEventEntered,
    kEventData,
    kEventChatUpdate,
    kEventChatMsg,
    kEventMatchList,
    kEventJoinRequested,
    kEventRichPresenceJoin,
};

// Bounded little-endian reading: every read checks what is left, and a
// failed read leaves the reader failed for good.
class PlatformOnlineLobbyReader
{
public:
    PlatformOnlineLobbyReader(const uint8_t* data, uint32_t size) : m_data(data), m_size(size) {}
    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_ok && m_pos == m_size; }
    uint64_t Read(uint32_t bytes)
    {
        if (!m_ok || m_size - m_pos < bytes)
        {
            m_ok = false;
            return 0;
        }
        uint64_t value = 0;
        for (uint32_t i = 0; i < bytes; ++i)
            value |= uint64_t(m_data[m_pos + i]) << (8 * i);
        m_pos += bytes;
        return value;
    }
    const uint8_t* Bytes(uint32_t count)
    {
        if (!m_ok || m_size - m_pos < count)
        {
            m_ok = false;
            return nullptr;
        }
        const uint8_t* at = m_data + m_pos;
        m_pos += count;
        return at;
    }
    // A text of at most limit bytes without a zero byte.
    bool Text(std::string& out, uint32_t limit)
    {
        const uint32_t length = uint32_t(Read(2));
        if (length > limit)
            m_ok = false;
        const uint8_t* at = Bytes(length);
        if (at == nullptr || std::memchr(at, 0, length) != nullptr)
            return m_ok = false;
        out.assign(reinterpret_cast<const char*>(at), length);
        return true;
    }

private:
    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_pos = 0;
    bool m_ok = true;
};

inline void PlatformOnlineLobbyPut(std::vector<uint8_t>& out, uint64_t value, uint32_t bytes)
{
    for (uint32_t i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

inline void PlatformOnlineLobbyPutText(std::vector<uint8_t>& out, const std::string& text)
{
    PlatformOnlineLobbyPut(out, text.size(), 2);
    out.insert(out.end(), text.begin(), text.end());
}

inline std::vector<uint8_t> PlatformOnlineLobbyMessage(uint8_t type, uint64_t lobbyId)
{
    std::vector<uint8_t> out;
    out.reserve(64);
    PlatformOnlineLobbyPut(out, kLobbyMagic, 4);
    out.push_back(type);
    PlatformOnlineLobbyPut(out, lobbyId, 8);
    return out;
}

inline bool PlatformOnlineLobbyTextFits(const char* text, uint32_t limit)
{
    return text != nullptr && std::strlen(text) <= limit;
}

}  // namespace PlatformOnlineLobbyWire
