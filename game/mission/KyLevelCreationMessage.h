#pragma once

#include <cstdint>

#include "game/online/KyGameSessionUtils.h"

struct KyMissionData;

// Session message 33: the host tells the peers how to build the level (seed,
// network frame, level file, objective playlist, up to 32 level modifiers,
// node values, start section, level type and playlist level index). The
// objective arguments and the enemy blacklist do not travel. The body is the
// session utilities' mission record (KyGameSessionUtils::Convert).
namespace KyLevelCreationMessage
{
constexpr uint8_t kType = 33;
constexpr uint32_t kBodySize = KyGameSessionUtils::kMissionBodySize;
constexpr uint32_t kMessageSize = 664;
constexpr uint32_t kMaxModifiers = KyGameSessionUtils::kMaxMissionModifiers;

// The names of modifiers and their string values travel as one-byte ids.
using Context = KyGameSessionUtils::RecordContext;

// The whole message, header first. Past 32 modifiers the rest is left out
// (logged); without both context parts every modifier entry goes cleared.
void Write(const KyMissionData& mission, uint32_t networkFrame, uint8_t startSection, const Context& context,
           uint8_t (&out)[kMessageSize]);
// A received message into a mission record; the node, lockbox and door bytes
// read as signed values (255 is -1). False (the record untouched) for a message of another
// type or of the wrong size.
bool Read(const uint8_t* message, uint32_t size, const Context& context, KyMissionData& mission,
          uint32_t& networkFrame, int8_t& startSection);

// The host's broadcast at the start of a level (network frame 0, section 0),
// reliable and once per receiving machine; nothing on a client. False when
// nothing went out.
bool Broadcast(const KyMissionData& mission, const Context& context);
}  // namespace KyLevelCreationMessage
