/*
 * Adds up the transport's bytes and packets in file-wide counters and turns them into smoothed
 * figures. The Add functions only raise running counters; Update closes a window about once a
 * second, publishes the byte totals and stores the late and taken counts in a ring of 64 windows.
 * The late percentage has its own pair of counters, which start again at each
 * UpdateLatePacketPercent call.
 */
#include "net/KyNetStats.h"

namespace
{
struct Pair
{
    uint32_t late = 0;
    uint32_t taken = 0;
};
uint32_t g_receivedThisSecond = 0, g_sentThisSecond = 0;
uint32_t g_receivedPerSecond = 0, g_sentPerSecond = 0;
float g_secondTimer = 1.0f;
Pair g_current;
Pair g_history[64];
uint32_t g_historyIndex = 0;
float g_rate = 0.0f;
float g_delay = 0.0f;
float g_sinceLate = 0.0f;
float g_decayTimer = 0.5f;
uint32_t g_lateSinceRefresh = 0, g_takenSinceRefresh = 0;
float g_latePercent = 0.0f;
}

uint32_t KyNetStats::GetBytesReceivedPerSecond() { return g_receivedPerSecond; }
uint32_t KyNetStats::GetBytesSentPerSecond() { return g_sentPerSecond; }
float KyNetStats::GetMissingPacketRate() { return g_rate; }
float KyNetStats::GetMissingPacketDelay() { return g_delay; }
float KyNetStats::GetLatePacketPercent() { return g_latePercent; }

void KyNetStats::UpdateLatePacketPercent()
{
    // 3 late of 60 taken gives 5; with none taken the answer is 0 instead of a division by zero.
    g_latePercent = g_takenSinceRefresh ? float(g_lateSinceRefresh) * 100.0f / float(g_takenSinceRefresh) : 0.0f;
    g_lateSinceRefresh = g_takenSinceRefresh = 0;
}

void KyNetStats::AddBytesReceived(uint32_t bytes) { g_receivedThisSecond += bytes; }
void KyNetStats::AddBytesSent(uint32_t bytes) { g_sentThisSecond += bytes; }

void KyNetStats::AddPacketTaken()
{
    ++g_current.taken;
    ++g_takenSinceRefresh;
}

void KyNetStats::AddLatePacket(float waitSeconds)
{
    ++g_current.late;
    ++g_lateSinceRefresh;
    // The newest wait weighs most: a delay of 0.2 and a wait of 1.0 give 0.075 + 0.625 = 0.7.
    g_delay = 0.375f * g_delay + 0.625f * waitSeconds;
    g_sinceLate = 0.0f;
}

void KyNetStats::Update(float dt)
{
    g_secondTimer -= dt;
    if (g_secondTimer <= 0.0f)
    {
        g_secondTimer = 1.0f;
        g_receivedPerSecond = g_receivedThisSecond;
        g_sentPerSecond = g_sentThisSecond;
        g_receivedThisSecond = g_sentThisSecond = 0;
        g_history[g_historyIndex] = g_current;
        // The mask wraps 63 to 0 and works only while the ring's size is a power of two.
        g_historyIndex = (g_historyIndex + 1) & 63;
        g_current = Pair();
        uint64_t late = 0, taken = 0;
        for (const Pair& pair : g_history)
        {
            late += pair.late;
            taken += pair.taken;
        }
        const float rate = taken ? 200.0f * float(late) / float(taken) : 0.0f;
        g_rate = 0.375f * g_rate + 0.625f * rate;
    }
    g_sinceLate += dt;
    // After 16 seconds without a late packet the delay loses 1/64 every half second, down to 0:
    // from 0.5 that takes 32 steps.
    if (g_sinceLate >= 16.0f)
    {
        g_decayTimer -= dt;
        if (g_decayTimer <= 0.0f)
        {
            g_decayTimer = 0.5f;
            g_delay = g_delay > 1.0f / 64.0f ? g_delay - 1.0f / 64.0f : 0.0f;
        }
    }
}

void KyNetStats::Reset()
{
    g_receivedThisSecond = g_sentThisSecond = g_receivedPerSecond = g_sentPerSecond = 0;
    g_secondTimer = 1.0f;
    g_current = Pair();
    for (Pair& pair : g_history)
        pair = Pair();
    g_historyIndex = 0;
    g_rate = g_delay = g_sinceLate = 0.0f;
    g_decayTimer = 0.5f;
    g_lateSinceRefresh = g_takenSinceRefresh = 0;
    g_latePercent = 0.0f;
}
