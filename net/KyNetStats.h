#pragma once

#include <cstdint>

// Process-wide traffic figures of the transport, read by the game's network
// statistics.
namespace KyNetStats
{
uint32_t GetBytesReceivedPerSecond();
uint32_t GetBytesSentPerSecond();
float GetMissingPacketRate();
float GetMissingPacketDelay();
float GetLatePacketPercent();
void UpdateLatePacketPercent();

// Fed by the transport and the peers.
void AddBytesReceived(uint32_t bytes);
void AddBytesSent(uint32_t bytes);
void AddPacketTaken();
void AddLatePacket(float waitSeconds);
// Once per frame: the one-second window and the decay of the delay.
void Update(float dt);
void Reset();
}
