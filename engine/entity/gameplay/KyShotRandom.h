#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"

class KyEntityHandle;
class KyEntityMessage;
class KyRandomStream;

using KyShotNameList = std::vector<KyStringFixed<64>>;

// Draws of a shot from its shooter's own counter-based random stream, reached
// by a message that the shooter's armory answers with the stream. Every peer
// that rebuilds a shot from the same stream state draws the same values; a
// shooter that does not answer gives the safe fallbacks below.
namespace KyShotRandom
{
// The message the armory answers with its stream.
uint32_t GetStreamMessageId();

// Null for an empty handle, an invalid message id, without an entity manager,
// or when the entity does not handle the message.
KyRandomStream* GetStream(const KyEntityHandle& entity, uint32_t messageId);
void SetAnswerStream(KyEntityMessage& message, KyRandomStream* stream);
// 0 without a stream.
float NextUnit(const KyEntityHandle& entity, uint32_t messageId);
// The minimum, without drawing, when the two are within 1e-6 or there is no stream.
float RangeFloat(float minimum, float maximum, const KyEntityHandle& entity, uint32_t messageId);
// 0, without drawing, for n <= 1 or without a stream.
int32_t NextInt(int32_t n, const KyEntityHandle& entity, uint32_t messageId);
// A stream seeded from the game's deterministic generator, counter 0.
void NewStream(KyRandomStream& out);
// The name at the index; empty when the index is outside the list.
void GetNameAt(KyStringFixed<64>& out, const KyShotNameList& names, int32_t index);
// A cosmetic pick from the non-deterministic generator; empty for an empty list.
void PickRandomName(KyStringFixed<64>& out, const KyShotNameList& names);
}  // namespace KyShotRandom

namespace KyCollisionQuery
{
// 0 without drawing for fewer than 2 names; else a non-deterministic draw
// modulo the list size.
int32_t PickRandomIndex(const KyShotNameList& names);
}  // namespace KyCollisionQuery
