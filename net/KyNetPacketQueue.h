#pragma once

#include <cstdint>

class KyNetPacket;

// A doubly linked list of packets whose nodes come from the network heap.
// Packets are added at the front or in ascending id order (a reliable packet
// whose id is queued already is freed instead; unreliable packets of one id
// stay in the order they were added). The queue owns its packets.
class KyNetPacketQueue
{
public:
    struct Node
    {
        Node* next = nullptr;
        Node* prev = nullptr;
        KyNetPacket* packet = nullptr;
    };

    KyNetPacketQueue() = default;
    ~KyNetPacketQueue();
    KyNetPacketQueue(const KyNetPacketQueue&) = delete;
    KyNetPacketQueue& operator=(const KyNetPacketQueue&) = delete;

    // False (and the packet freed) when no node could be allocated.
    bool PushFront(KyNetPacket* packet);
    // False when the packet was a duplicate (and was freed) or no node was had.
    bool InsertOrdered(KyNetPacket* packet);
    // Takes the packet at the back (the oldest of PushFront); null when empty.
    KyNetPacket* PopBack();
    // Unlinks a node, frees its packet; answers the next node.
    Node* Remove(Node* node);
    void Clear();
    Node* Front() const { return m_head; }
    uint32_t Count() const { return m_count; }
    bool IsEmpty() const { return m_head == nullptr; }

private:
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    uint32_t m_count = 0;
};
