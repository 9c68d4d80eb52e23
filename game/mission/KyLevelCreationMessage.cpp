/*
 * Packs a mission into a fixed-size session message and unpacks it again. Broadcast builds the
 * message with Write and sends it, while Read takes the same layout apart on arrival. Both leave
 * the body to the converters in KyGameSessionUtils, so this code deals only with the header, the
 * size checks and the choice of receivers.
 */
#include "game/mission/KyLevelCreationMessage.h"

#include "engine/core/KyLog.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/data/KyMissionData.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"

namespace KyLevelCreationMessage
{
void Write(const KyMissionData& mission, uint32_t networkFrame, uint8_t startSection, const Context& context,
           uint8_t (&out)[kMessageSize])
{
    KyGameSessionMessageDefs::WriteHeader(out, kType, KyGameSessionMessageDefs::GetMessageSize(kType));
    // The body is viewed as an array of exactly kBodySize bytes just past the header, so Convert
    // writes straight into the outgoing buffer.
    auto& body = *reinterpret_cast<uint8_t(*)[kBodySize]>(out + KyGameSessionMessageDefs::kHeaderSize);
    KyGameSessionUtils::Convert(mission, networkFrame, startSection, context, body);
}

bool Read(const uint8_t* message, uint32_t size, const Context& context, KyMissionData& mission,
          uint32_t& networkFrame, int8_t& startSection)
{
    // The null and size tests come first because the header reads after them need a complete
    // message.
    if (message == nullptr || size != kMessageSize || KyGameSessionMessageDefs::ReadType(message) != kType ||
        KyGameSessionMessageDefs::ReadSize(message) != kMessageSize)
        return false;
    // The section goes through a local, so startSection keeps its value when the conversion fails.
    uint8_t section = 0;
    if (!KyGameSessionUtils::ConvertFromNetwork(message + KyGameSessionMessageDefs::kHeaderSize, kBodySize, context,
                                                mission, networkFrame, section))
        return false;
    startSection = int8_t(section);
    return true;
}

bool Broadcast(const KyMissionData& mission, const Context& context)
{
    // Only the host, and only into a network session with other machines.
    if (!KyGameEntityUtils::IsHost() || !KyGameSessionUtils::CanSendMessage(false, kSendTargetAllIfHost, -1))
        return false;
    uint8_t message[kMessageSize];
    Write(mission, 0, 0, context, message);
    if (KyGameSessionUtils::SendMessage(message, kSendTargetAllIfHost, kSendFlagReliable | kSendFlagOncePerMachine,
                                        nullptr, nullptr))
        return true;
    KyLog(kLogError, g_logChannelDefault, "KyLevelCreationMessage::Broadcast", "Failed to send level creation data.");
    return false;
}
}  // namespace KyLevelCreationMessage
