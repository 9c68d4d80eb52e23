/*
 * Builds outgoing packets and takes incoming ones apart. A packet is a header of four 32-bit
 * fields (magic, uncompressed size, compressed size, packet id), a message count byte and then the
 * messages back to back. A sender calls Create, writes messages and finishes with PrepareForSend,
 * which stamps the id and may compress. A receiver calls CreatePacketFromNetwork, which checks and
 * unpacks, then GetMessage for each index. The header, count and current-message pointers point
 * into m_buffer, so whatever replaces or frees the buffer must also set them anew.
 */
#include "net/KyNetPacket.h"

#include <cstring>
#include <new>

#include "net/KyNetLog.h"
#include "net/KyNetMemoryPool.h"

using namespace KyNetBytes;

// Returns null if either the object or its buffer cannot be allocated. The object is constructed
// in pool memory, so it must be released with Destroy and not with delete.
KyNetPacket* KyNetPacket::Create(uint32_t capacity, bool mayUseReserve)
{
    void* memory = KyNetMemoryPool::Alloc(sizeof(KyNetPacket), mayUseReserve);
    if (memory == nullptr)
        return nullptr;
    KyNetPacket* packet = new (memory) KyNetPacket();
    if (packet->m_buffer.Init(capacity, mayUseReserve) != 0)
    {
        Destroy(packet);
        return nullptr;
    }
    packet->ResolveHeaders(true);
    return packet;
}

KyNetPacket* KyNetPacket::CreateCopy(const KyNetPacket& source)
{
    void* memory = KyNetMemoryPool::Alloc(sizeof(KyNetPacket));
    if (memory == nullptr)
        return nullptr;
    KyNetPacket* packet = new (memory) KyNetPacket();
    if (packet->m_buffer.Init(source.m_buffer.m_size) != 0)
    {
        Destroy(packet);
        return nullptr;
    }
    if (source.m_buffer.m_size)
        std::memcpy(packet->m_buffer.m_data, source.m_buffer.m_data, source.m_buffer.m_size);
    // The reliable flag is copied by hand because ResolveHeaders(false) sets it only from the
    // packet id. A packet with reliable messages that has not been prepared yet still has id 0.
    packet->m_flags = source.m_flags & kFlagReliable;
    packet->ResolveHeaders(false);
    return packet;
}

void KyNetPacket::Destroy(KyNetPacket* packet)
{
    if (packet == nullptr)
        return;
    // The buffer is released first, while the object that holds it still exists. Then come the
    // destructor and the pool memory.
    packet->ReleaseBuffer();
    packet->~KyNetPacket();
    KyNetMemoryPool::Free(packet);
}

// Points the header fields into the buffer and rewinds to the first message. For a new packet it
// also writes an empty header; for an existing one it leaves the bytes alone and takes the
// reliable flag from the id.
int32_t KyNetPacket::ResolveHeaders(bool isNew)
{
    if (m_buffer.m_size <= kHeaderSize || m_buffer.m_data == nullptr)
    {
        KYNET_LOG(kLogError, "The packet size is not big enough to accomdate headers. This is bad.");
        return 1;
    }
    m_header = m_buffer.m_data;
    m_count = m_buffer.m_data + kHeaderSize;
    m_curMsgHeader = m_curSplitHeader = nullptr;
    if (isNew)
    {
        PutU32(m_header, kKyNetPacketMagic);
        // The uncompressed size starts at 1 because it covers the count byte as well as the
        // messages.
        PutU32(m_header + 4, 1);
        PutU32(m_header + 8, 0);
        PutU32(m_header + 12, 0);
        *m_count = 0;
        m_flags &= uint8_t(~kFlagReliable);
    }
    else if (IsReliableId(GetPacketId()))
        m_flags |= kFlagReliable;
    m_buffer.Seek(kFirstMessageOffset);
    m_readIndex = 0;
    return 0;
}

uint32_t KyNetPacket::GetPacketId() const { return m_header ? GetU32(m_header + 12) : 0; }
uint32_t KyNetPacket::GetUncompressedSize() const { return m_header ? GetU32(m_header + 4) : 0; }
uint32_t KyNetPacket::GetCompressedSize() const { return m_header ? GetU32(m_header + 8) : 0; }

void KyNetPacket::SetMessageCount(uint8_t count)
{
    if (m_count)
        *m_count = count;
}

// Never shrinks, and on failure the old buffer stays in use. Pointers handed out by GetMessage
// earlier refer to the old memory and must not be used after a successful growth.
int32_t KyNetPacket::GrowBuffer(uint32_t capacity, bool mayUseReserve)
{
    if (capacity <= m_buffer.m_capacity)
        return 0;
    KyNetIOBuffer grown;
    if (grown.Init(capacity, mayUseReserve) != 0)
        return 1;
    if (m_buffer.m_size)
        std::memcpy(grown.m_data, m_buffer.m_data, m_buffer.m_size);
    grown.m_position = m_buffer.m_position;
    grown.m_written = m_buffer.m_written;
    const bool hadHeader = m_header != nullptr;
    m_buffer.Release();
    m_buffer = grown;
    m_header = hadHeader ? m_buffer.m_data : nullptr;
    m_count = hadHeader ? m_buffer.m_data + kHeaderSize : nullptr;
    // The current message lay in the released buffer, so HasMessageFlag answers false until
    // GetMessage is called again.
    m_curMsgHeader = m_curSplitHeader = nullptr;
    return 0;
}

void KyNetPacket::SetCompressedSize(uint32_t n)
{
    if (m_header)
        PutU32(m_header + 8, n);
}

bool KyNetPacket::HasMessageFlag(uint8_t mask) const
{
    // 0x3c keeps the send flag bits and the split bit. The two lowest bits hold the category, so a
    // mask of 0x03 gives false.
    return m_curMsgHeader != nullptr && (m_curMsgHeader[3] & mask & 0x3c) != 0;
}

// All checks come before the first write, so a refused message leaves the packet as it was and the
// caller can send it and retry in a fresh one.
int32_t KyNetPacket::WriteHeaderAndData(uint8_t flagByte, uint8_t sender, uint8_t receiver, uint32_t size,
                                        const uint8_t* splitHeader, const void* data, uint32_t dataSize,
                                        bool reliable)
{
    if (m_count == nullptr)
        return 1;
    if (*m_count == 255)
    {
        KYNET_LOG(kLogError, "Packet cannot fit message. Max msg count of 255 reached. Need to send the buffer");
        return 1;
    }
    // Room is needed for the split header too, though the size field does not include it.
    // GetMessage likewise steps over it separately.
    const uint32_t total = kMsgHeaderSize + (splitHeader ? kSplitHeaderSize : 0) + dataSize;
    if (size > kMaxMessageSize || (dataSize && data == nullptr) || !m_buffer.HasRoom(total))
        return 1;
    uint8_t header[kMsgHeaderSize];
    PutU24(header, size);
    header[3] = flagByte;
    header[4] = sender;
    header[5] = receiver;
    m_buffer.WriteBytes(header, kMsgHeaderSize);
    if (splitHeader)
        m_buffer.WriteBytes(splitHeader, kSplitHeaderSize);
    if (dataSize)
        m_buffer.WriteBytes(data, dataSize);
    ++*m_count;
    // Keeps the running payload length that PrepareForSend turns into the packet length. In a new
    // packet, a plain 10-byte message takes it from 1 to 1 + kMsgHeaderSize + 10.
    PutU32(m_header + 4, GetU32(m_header + 4) + total);
    ++m_readIndex;
    if (reliable)
        m_flags |= kFlagReliable;
    return 0;
}

// The category takes the two low bits of the flag byte and the send flags the bits above them:
// category 1 with flags 2 gives 1 | 8 = 9. A larger category is cut, so 5 is written as 1.
int32_t KyNetPacket::WriteMessage(uint8_t category, bool reliable, uint8_t sender, uint8_t receiver, uint32_t flags,
                                  const void* data, uint32_t size)
{
    // Only the three send flags the format has are written: a fourth bit would
    // land on the split bit, and the receiver would read this message as a
    // split part and lose the one behind it. SendData refuses such flags.
    const uint8_t flagByte = uint8_t((category & 3) | ((flags & kKyNetMsgSendFlagMask) << 2));
    return WriteHeaderAndData(flagByte, sender, receiver, size, nullptr, data, size, reliable);
}

// The message header carries the size of this part, while the split header carries the size of the
// whole message and the id its parts share.
int32_t KyNetPacket::WriteSplitMessage(uint8_t category, bool reliable, uint8_t sender, uint8_t receiver,
                                       uint32_t flags, uint32_t totalSize, uint32_t splitId, const void* data,
                                       uint32_t partSize)
{
    const uint8_t flagByte = uint8_t((category & 3) | ((flags & kKyNetMsgSendFlagMask) << 2) | kKyNetMsgFlagSplit);
    uint8_t split[kSplitHeaderSize];
    PutU32(split, totalSize);
    PutU32(split + 4, splitId);
    return WriteHeaderAndData(flagByte, sender, receiver, partSize, split, data, partSize, reliable);
}

int32_t KyNetPacket::PrepareForSend(uint32_t packetId, bool doNotCompress)
{
    if (m_header == nullptr)
    {
        KYNET_LOG(kLogError, "SetPacketId failed");
        return 1;
    }
    PutU32(m_header + 12, packetId);
    // The id has the last word on reliability here and overrides what the written messages set.
    if (IsReliableId(packetId))
        m_flags |= kFlagReliable;
    else
        m_flags &= uint8_t(~kFlagReliable);
    const uint32_t u = GetU32(m_header + 4);
    // The length is worked out afresh from the running total, so a size left over from earlier
    // does not matter.
    m_buffer.m_size = m_buffer.m_capacity;
    if (m_buffer.SetSize(kHeaderSize + u) != 0)
        return 1;
    if (doNotCompress || u < kCompressThreshold)
    {
        // A compressed size of 0 marks the payload as plain for the receiver, so each path that
        // sends it uncompressed must write it.
        SetCompressedSize(0);
        return 0;
    }
    uint32_t c = 0;
    if (m_buffer.CompressBuffer(kHeaderSize, c) != 0)
    {
        KYNET_LOG(kLogError, "Failed to compress. Going to send packet as uncompressed");
        SetCompressedSize(0);
        return 0;
    }
    // Compression is kept only when it saves bytes. With u = 900 and c = 600 the packet shrinks to
    // kHeaderSize + 600, while the header still says 900 so that the receiver can size its buffer.
    // Equal sizes go out plain.
    if (c < u)
    {
        if (m_buffer.MergeCompressBuffer(kHeaderSize, c) != 0)
        {
            KYNET_LOG(kLogError, "Failed to merge compress buffer");
            return 1;
        }
        SetCompressedSize(c);
        m_buffer.SetSize(kHeaderSize + c);
        // The count byte now lies inside the compressed stream.
        m_count = nullptr;
    }
    else
        SetCompressedSize(0);
    return 0;
}

// Makes the packet empty for reuse: no messages, id 0 and not reliable.
void KyNetPacket::Reset()
{
    m_header = m_count = m_curMsgHeader = m_curSplitHeader = nullptr;
    m_readIndex = 0;
    m_buffer.Reset();
    ResolveHeaders(true);
}

void KyNetPacket::ReleaseBuffer()
{
    m_buffer.Release();
    m_header = m_count = m_curMsgHeader = m_curSplitHeader = nullptr;
}

// Gives null for null input, mismatched sizes, failed decompression or lack of memory. A datagram
// too short for messages gives an empty packet instead, so callers must not take a non-null result
// as proof of content.
KyNetPacket* KyNetPacket::CreatePacketFromNetwork(const void* bytes, uint32_t length, bool mayUseReserve, bool quiet)
{
    if (bytes == nullptr)
        return nullptr;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    void* memory = KyNetMemoryPool::Alloc(sizeof(KyNetPacket), mayUseReserve);
    if (memory == nullptr)
        return nullptr;
    KyNetPacket* packet = new (memory) KyNetPacket();
    if (length <= kHeaderSize)
    {
        // Too short for a header: a packet without messages.
        if (!quiet)
            KYNET_LOG(kLogError, "The packet size is not big enough to accomdate headers. This is bad.");
        return packet;
    }
    const uint32_t u = GetU32(in + 4);
    const uint32_t c = GetU32(in + 8);
    // A conforming sender's header matches the bytes exactly; anything else is
    // refused before a byte is allocated for it.
    const bool plainOk = c == 0 && u == length - kHeaderSize;
    // u is the sender's claim and decides how much is allocated, hence the upper limit. c must
    // equal the bytes that really arrived.
    const bool compressedOk = c != 0 && c == length - kHeaderSize && u >= 1 && u <= kMaxPayload;
    if (length > kMaxPacketSize || !(plainOk || compressedOk))
    {
        if (!quiet)
        {
            KYNET_LOG(kLogError, "Packet header sizes do not match its length (%u): uncompressed %u compressed %u",
                      length, u, c);
            KYNET_LOG(kLogError, "Failed to import packet from network");
        }
        Destroy(packet);
        return nullptr;
    }
    if (c != 0)
    {
        // Sized for the unpacked payload: 300 compressed bytes that claim 900 get kHeaderSize +
        // 900. The header is copied unchanged, so GetCompressedSize still reports 300 afterwards.
        if (packet->m_buffer.Init(kHeaderSize + u, mayUseReserve) != 0)
        {
            Destroy(packet);
            return nullptr;
        }
        std::memcpy(packet->m_buffer.m_data, in, kHeaderSize);
        if (packet->m_buffer.UncompressBuffer(in + kHeaderSize, c, kHeaderSize, quiet) != 0)
        {
            if (!quiet)
            {
                KYNET_LOG(kLogError, "Error during the uncompression. Discarding packet!");
                KYNET_LOG(kLogError, "Failed to import packet from network");
            }
            Destroy(packet);
            return nullptr;
        }
    }
    else
    {
        if (packet->m_buffer.Init(length, mayUseReserve) != 0)
        {
            Destroy(packet);
            return nullptr;
        }
        std::memcpy(packet->m_buffer.m_data, in, length);
    }
    packet->ResolveHeaders(false);
    return packet;
}

// Messages vary in length, so finding one means walking from the front. Reading in ascending order
// avoids that by resuming where the last call ended. The returned pointers lead into the packet's
// buffer and last no longer than it does.
int32_t KyNetPacket::GetMessage(uint32_t index, uint8_t** outMsgHeader, uint8_t** outSplitHeader, uint8_t** outData)
{
    if (index >= GetMessageCount())
    {
        KYNET_LOG(kLogError, "You accessed a message out of range: %d", int(index));
        return 1;
    }
    uint32_t i = index;
    uint32_t pos = m_buffer.m_position;
    // After GetMessage(2) the read index is 3, so index 3 continues from the stored position. Any
    // other index starts again at the first message.
    if (index != m_readIndex || pos < kFirstMessageOffset)
    {
        i = 0;
        pos = kFirstMessageOffset;
    }
    const uint32_t end = m_buffer.m_size;
    uint8_t* msg = nullptr;
    uint8_t* split = nullptr;
    uint8_t* data = nullptr;
    for (; i <= index; ++i)
    {
        // Each part is checked against the end before it is read, in 64 bits so that the sum
        // cannot wrap. With 3 bytes left, for example, no message header fits and the call fails.
        if (uint64_t(pos) + kMsgHeaderSize > end)
            return 1;
        msg = m_buffer.m_data + pos;
        pos += kMsgHeaderSize;
        // Cleared for each message walked, or a split header of an earlier message would be
        // reported for a later plain one.
        split = nullptr;
        if (msg[3] & kKyNetMsgFlagSplit)
        {
            if (uint64_t(pos) + kSplitHeaderSize > end)
                return 1;
            split = m_buffer.m_data + pos;
            pos += kSplitHeaderSize;
        }
        const uint32_t size = MsgSize(msg);
        if (uint64_t(pos) + size > end)
            return 1;
        data = m_buffer.m_data + pos;
        pos += size;
    }
    // Position, index and outputs change only after the whole walk has succeeded, so a failed call
    // leaves the previous reading state intact.
    m_curMsgHeader = msg;
    m_curSplitHeader = split;
    m_buffer.m_position = pos;
    m_readIndex = index + 1;
    if (outMsgHeader)
        *outMsgHeader = msg;
    if (outSplitHeader)
        *outSplitHeader = split;
    if (outData)
        *outData = data;
    return 0;
}
