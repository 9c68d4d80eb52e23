#pragma once

#include <cstdint>

#include "net/KyNetIOBuffer.h"

constexpr uint32_t kKyNetPacketMagic = 0x298a3541u;

// Message categories and the flag bits of a message header's fourth byte.
enum : uint8_t
{
    kKyNetCategorySystem = 0,
    kKyNetCategoryGame = 1,
    kKyNetCategoryHandled = 2,
};
constexpr uint8_t kKyNetMsgFlagReliable = 0x04;
constexpr uint8_t kKyNetMsgFlagOncePerMachine = 0x08;
constexpr uint8_t kKyNetMsgFlagRelay = 0x10;
constexpr uint8_t kKyNetMsgFlagSplit = 0x20;
// The send flags a message header carries (bits 0-2 of the flags land in bits
// 2-4 of its flag byte): reliable, once per machine, relay by the host.
constexpr uint32_t kKyNetMsgSendFlagMask = 0x7;

// One packet of the network layer's own format: a 16-byte header {magic,
// uncompressed size, compressed size, packet id}, a message count byte and up
// to 255 messages, each behind a 6-byte message header {24-bit size, flag byte
// (category in bits 0-1, send flags in bits 2-5), sender, receiver} and, for a
// part of a split message, an 8-byte split header {total size, split id}. The
// payload after the header is compressed with zlib when that makes it
// smaller. Packets and their buffers live in the network heap: make them with
// the Create functions and free them with Destroy.
class KyNetPacket
{
public:
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kFirstMessageOffset = 17;
    static constexpr uint32_t kMsgHeaderSize = 6;
    static constexpr uint32_t kSplitHeaderSize = 8;
    static constexpr uint32_t kMaxPacketSize = 1200;
    static constexpr uint32_t kMaxPayload = kMaxPacketSize - kHeaderSize;
    static constexpr uint32_t kMaxMessageSize = 0xFFFFFF;
    static constexpr uint32_t kCompressThreshold = 64;
    static constexpr uint8_t kFlagReliable = 0x01;
    static constexpr uint8_t kFlagReadEarly = 0x02;

    // A new empty packet; null when the network heap has no room (without
    // mayUseReserve: outside the part kept for the session's machines).
    static KyNetPacket* Create(uint32_t capacity, bool mayUseReserve = true);
    // A copy of another packet's bytes up to its size.
    static KyNetPacket* CreateCopy(const KyNetPacket& source);
    // A packet from received bytes, or null when they cannot be read: a
    // header whose sizes disagree with the length, or a failed inflate
    // (logged unless quiet: machines outside the session are counted instead).
    static KyNetPacket* CreatePacketFromNetwork(const void* bytes, uint32_t length, bool mayUseReserve = true,
                                                bool quiet = false);
    static void Destroy(KyNetPacket* packet);

    int32_t ResolveHeaders(bool isNew);
    int32_t WriteMessage(uint8_t category, bool reliable, uint8_t sender, uint8_t receiver, uint32_t flags,
                         const void* data, uint32_t size);
    int32_t WriteSplitMessage(uint8_t category, bool reliable, uint8_t sender, uint8_t receiver, uint32_t flags,
                              uint32_t totalSize, uint32_t splitId, const void* data, uint32_t partSize);
    int32_t PrepareForSend(uint32_t packetId, bool doNotCompress);
    void Reset();
    void ReleaseBuffer();
    void SetCompressedSize(uint32_t n);
    bool HasMessageFlag(uint8_t mask) const;

    // Reads message index: pointers to its message header, split header (null
    // unless a split part) and data. 1 when the index is out of range or the
    // message does not lie inside the packet's bytes.
    int32_t GetMessage(uint32_t index, uint8_t** outMsgHeader, uint8_t** outSplitHeader, uint8_t** outData);

    uint32_t GetPacketId() const;
    uint32_t GetUncompressedSize() const;
    uint32_t GetCompressedSize() const;
    uint32_t GetMessageCount() const { return m_count ? *m_count : 0; }
    bool IsReliable() const { return (m_flags & kFlagReliable) != 0; }
    bool WasReadEarly() const { return (m_flags & kFlagReadEarly) != 0; }
    void SetReadEarly() { m_flags |= kFlagReadEarly; }
    // The bytes to hand to the transport after PrepareForSend.
    const uint8_t* GetBytes() const { return m_buffer.m_data; }
    uint32_t GetSize() const { return m_buffer.m_size; }
    KyNetIOBuffer& GetBuffer() { return m_buffer; }
    void SetMessageCount(uint8_t count);
    // Moves the bytes into larger storage (the position and the written count
    // stay; the new bytes count as valid); 1 when the heap has no room for it.
    int32_t GrowBuffer(uint32_t capacity, bool mayUseReserve);
    uint32_t GetCapacity() const { return m_buffer.m_capacity; }

    // Reads of a message header.
    static uint32_t MsgSize(const uint8_t* msgHeader) { return uint32_t(msgHeader[0]) | (uint32_t(msgHeader[1]) << 8) | (uint32_t(msgHeader[2]) << 16); }
    static uint8_t MsgCategory(const uint8_t* msgHeader) { return msgHeader[3] & 3; }
    static uint8_t MsgFlags(const uint8_t* msgHeader) { return msgHeader[3]; }
    static uint8_t MsgSender(const uint8_t* msgHeader) { return msgHeader[4]; }
    static uint8_t MsgReceiver(const uint8_t* msgHeader) { return msgHeader[5]; }

    static bool IsReliableId(uint32_t id) { return id != 0 && (id & 1) == 0; }
    static uint32_t NextReliableId(uint32_t v) { return (v & 1) ? v + 1 : v + 2; }
    static uint32_t UnreliableIdFor(uint32_t nextReliable) { return nextReliable == 0 ? 1 : nextReliable - 1; }

private:
    KyNetPacket() = default;
    ~KyNetPacket() = default;
    int32_t WriteHeaderAndData(uint8_t flagByte, uint8_t sender, uint8_t receiver, uint32_t size,
                               const uint8_t* splitHeader, const void* data, uint32_t dataSize, bool reliable);

    uint8_t* m_header = nullptr;
    uint8_t* m_count = nullptr;
    uint8_t* m_curMsgHeader = nullptr;
    uint8_t* m_curSplitHeader = nullptr;
    KyNetIOBuffer m_buffer;
    uint32_t m_readIndex = 0;
    uint8_t m_flags = 0;
};
