/*
 * Links packets into a doubly linked list and owns each packet from the moment an add is called,
 * so a failed add frees it and the caller must not touch it again. PushFront with PopBack gives
 * first in, first out, while InsertOrdered keeps ids rising from head to tail. Use one kind of add
 * per queue, since ordered insertion assumes a list that is sorted already.
 */
#include "net/KyNetPacketQueue.h"

#include "net/KyNetMemoryPool.h"
#include "net/KyNetPacket.h"

KyNetPacketQueue::~KyNetPacketQueue() { Clear(); }

bool KyNetPacketQueue::PushFront(KyNetPacket* packet)
{
    Node* node = KyNetMemoryPool::New<Node>();
    if (node == nullptr)
    {
        KyNetPacket::Destroy(packet);
        return false;
    }
    node->packet = packet;
    node->next = m_head;
    if (m_head)
        m_head->prev = node;
    else
        m_tail = node;
    m_head = node;
    ++m_count;
    return true;
}

bool KyNetPacketQueue::InsertOrdered(KyNetPacket* packet)
{
    const uint32_t id = packet->GetPacketId();
    const bool reliable = KyNetPacket::IsReliableId(id);
    // Unreliable packets share the id of the reliable one they follow and
    // are read in the order they came: one goes behind those of its id.
    // Ids mostly arrive rising: such a packet goes straight to the back.
    const auto before = [id, reliable](const Node* node)
    { return node->packet->GetPacketId() < id || (!reliable && node->packet->GetPacketId() == id); };
    // With 2, 4 and 6 queued, 8 leaves at null, which means append; 5 walks on to 6 and is linked
    // in front of it.
    Node* at = (m_tail && before(m_tail)) ? nullptr : m_head;
    while (at && before(at))
        at = at->next;
    // The walk stops at the first id not below this one, so a queued duplicate can only be here.
    if (at && at->packet->GetPacketId() == id && reliable)
    {
        KyNetPacket::Destroy(packet);
        return false;
    }
    Node* node = KyNetMemoryPool::New<Node>();
    if (node == nullptr)
    {
        KyNetPacket::Destroy(packet);
        return false;
    }
    node->packet = packet;
    if (at == nullptr)
    {
        node->prev = m_tail;
        if (m_tail)
            m_tail->next = node;
        else
            m_head = node;
        m_tail = node;
    }
    else
    {
        node->next = at;
        node->prev = at->prev;
        if (at->prev)
            at->prev->next = node;
        else
            m_head = node;
        at->prev = node;
    }
    ++m_count;
    return true;
}

KyNetPacket* KyNetPacketQueue::PopBack()
{
    Node* node = m_tail;
    if (node == nullptr)
        return nullptr;
    KyNetPacket* packet = node->packet;
    m_tail = node->prev;
    if (m_tail)
        m_tail->next = nullptr;
    else
        m_head = nullptr;
    --m_count;
    KyNetMemoryPool::Delete(node);
    // Ownership passes to the caller, who must destroy the packet or queue it again.
    return packet;
}

KyNetPacketQueue::Node* KyNetPacketQueue::Remove(Node* node)
{
    // Read before the node is deleted, which lets callers remove nodes while they walk the list.
    Node* next = node->next;
    if (node->prev)
        node->prev->next = node->next;
    else
        m_head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        m_tail = node->prev;
    --m_count;
    KyNetPacket::Destroy(node->packet);
    KyNetMemoryPool::Delete(node);
    return next;
}

void KyNetPacketQueue::Clear()
{
    Node* node = m_head;
    while (node)
        node = Remove(node);
}
