#include "game/mission/KyLevelCreationMessage.h"

#include <algorithm>
#include <cstring>

#include "engine/core/KyLog.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/mission/KyMissionData.h"
#include "game/online/KyGameSessionMessageDefs.h"
#include "game/online/KyGameSessionUtils.h"
#include "game/profile/KyLevelModifierDataManager.h"

namespace
{
constexpr uint32_t kCreationOffsetSeed = 0;
constexpr uint32_t kCreationOffsetFrame = 4;
constexpr uint32_t kCreationOffsetLevelFile = 8;
constexpr uint32_t kCreationOffsetPlaylist = 72;
constexpr uint32_t kCreationOffsetModifiers = 136;
constexpr uint32_t kCreationModifierSize = 16;
constexpr uint32_t kCreationOffsetNode = 648;
constexpr uint32_t kCreationOffsetLockbox = 649;
constexpr uint32_t kCreationOffsetDoor = 650;
constexpr uint32_t kCreationOffsetSection = 651;
constexpr uint32_t kCreationOffsetType = 652;
constexpr uint32_t kCreationOffsetPlaylistIndex = 656;
constexpr uint32_t kCreationTextSize = 64;

void CreationPutWord(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }
uint32_t CreationGetWord(const uint8_t* at)
{
    uint32_t value = 0;
    std::memcpy(&value, at, 4);
    return value;
}

void CreationPutText(uint8_t* at, const char* text)
{
    const size_t length = std::min<size_t>(std::strlen(text), kCreationTextSize - 1);
    std::memcpy(at, text, length);
    at[length] = 0;
}

// A value of the modifier: its number, or the id of its text when the stat says it is text.
uint32_t CreationValueWord(int32_t type, const KyLevelModifier::Value& value, const KyStringFixed<64>& text,
                           const KyGameSessionIdRegistry& registry)
{
    if (type == kLevelModifierParamString)
        return registry.GetU8IdFromString(KyLevelCreationMessage::kModifierStringCategory, text.CStr());
    uint32_t word = 0;
    std::memcpy(&word, &value, 4);
    return word;
}

void CreationReadValue(int32_t type, uint32_t word, const KyGameSessionIdRegistry& registry,
                       KyLevelModifier::Value& value, KyStringFixed<64>& text)
{
    if (type == kLevelModifierParamString)
    {
        const char* found = registry.GetStringFromU8Id(KyLevelCreationMessage::kModifierStringCategory, uint8_t(word));
        text = found != nullptr ? found : "";
        return;
    }
    std::memcpy(&value, &word, 4);
}

int32_t CreationSignedByte(uint8_t byte) { return byte == 0xFF ? -1 : int32_t(byte); }
}  // namespace

namespace KyLevelCreationMessage
{
void Write(const KyMissionData& mission, uint32_t networkFrame, uint8_t startSection, const Context& context,
           uint8_t (&out)[kMessageSize])
{
    std::memset(out, 0, sizeof(out));
    KyGameSessionMessageDefs::WriteHeader(out, kType, KyGameSessionMessageDefs::GetMessageSize(kType));
    uint8_t* body = out + KyGameSessionMessageDefs::kHeaderSize;
    CreationPutWord(body + kCreationOffsetSeed, mission.seed);
    CreationPutWord(body + kCreationOffsetFrame, networkFrame);
    CreationPutText(body + kCreationOffsetLevelFile, mission.levelFile.CStr());
    CreationPutText(body + kCreationOffsetPlaylist, mission.objectivePlaylist.CStr());

    const size_t count = mission.levelModifiers.size();
    if (count > kMaxModifiers)
        KyLog(kLogError, g_logChannelDefault, "KyLevelCreationMessage::Write",
              "Failed too many modifiers for network message( %d / %d )", int32_t(count), int32_t(kMaxModifiers));
    const bool convert = context.registry != nullptr && context.modifierData != nullptr;
    for (uint32_t i = 0; i < kMaxModifiers; ++i)
    {
        uint8_t* entry = body + kCreationOffsetModifiers + i * kCreationModifierSize;
        CreationPutWord(entry, 0xFFFFFFFFu);
        if (!convert || i >= count)
            continue;
        const KyLevelModifier& modifier = mission.levelModifiers[i];
        const KyLevelModifierMetadata* metadata = context.modifierData->FindLevelModifierMetadata(modifier.statId);
        const int32_t paramType = metadata != nullptr ? metadata->paramType : kLevelModifierParamFloat;
        const int32_t amountType = metadata != nullptr ? metadata->amountType : kLevelModifierParamFloat;
        CreationPutWord(entry, modifier.statId);
        CreationPutWord(entry + 4, context.registry->GetU8IdFromHash(kModifierNameCategory, modifier.statId));
        CreationPutWord(entry + 8, CreationValueWord(paramType, modifier.paramValue, modifier.paramText, *context.registry));
        CreationPutWord(entry + 12,
                        CreationValueWord(amountType, modifier.amountValue, modifier.amountText, *context.registry));
    }
    body[kCreationOffsetNode] = uint8_t(mission.nodeValue);
    body[kCreationOffsetLockbox] = uint8_t(mission.lockboxIndex);
    body[kCreationOffsetDoor] = uint8_t(mission.hqDoorLevelIndex);
    body[kCreationOffsetSection] = startSection;
    body[kCreationOffsetType] = uint8_t(mission.levelType);
    CreationPutWord(body + kCreationOffsetPlaylistIndex, uint32_t(mission.playlistLevelIndex));
}

bool Read(const uint8_t* message, uint32_t size, const Context& context, KyMissionData& mission,
          uint32_t& networkFrame, int8_t& startSection)
{
    if (message == nullptr || size != kMessageSize || KyGameSessionMessageDefs::ReadType(message) != kType ||
        KyGameSessionMessageDefs::ReadSize(message) != kMessageSize)
        return false;
    const uint8_t* body = message + KyGameSessionMessageDefs::kHeaderSize;
    char text[kCreationTextSize];
    mission.seed = CreationGetWord(body + kCreationOffsetSeed);
    networkFrame = CreationGetWord(body + kCreationOffsetFrame);
    // A peer's text may lack its terminator: the last byte is forced to 0.
    std::memcpy(text, body + kCreationOffsetLevelFile, kCreationTextSize);
    text[kCreationTextSize - 1] = 0;
    mission.levelFile = text;
    std::memcpy(text, body + kCreationOffsetPlaylist, kCreationTextSize);
    text[kCreationTextSize - 1] = 0;
    mission.objectivePlaylist = text;
    mission.levelModifiers.clear();
    for (uint32_t i = 0; i < kMaxModifiers; ++i)
    {
        const uint8_t* entry = body + kCreationOffsetModifiers + i * kCreationModifierSize;
        const uint32_t type = CreationGetWord(entry);
        if (type == 0xFFFFFFFFu)
            continue;
        KyLevelModifier modifier;
        modifier.statId = type;
        const KyLevelModifierMetadata* metadata =
            context.modifierData != nullptr ? context.modifierData->FindLevelModifierMetadata(type) : nullptr;
        const int32_t paramType = metadata != nullptr ? metadata->paramType : kLevelModifierParamFloat;
        const int32_t amountType = metadata != nullptr ? metadata->amountType : kLevelModifierParamFloat;
        if (context.registry != nullptr)
        {
            CreationReadValue(paramType, CreationGetWord(entry + 8), *context.registry, modifier.paramValue,
                              modifier.paramText);
            CreationReadValue(amountType, CreationGetWord(entry + 12), *context.registry, modifier.amountValue,
                              modifier.amountText);
        }
        mission.levelModifiers.push_back(modifier);
    }
    mission.nodeValue = CreationSignedByte(body[kCreationOffsetNode]);
    mission.lockboxIndex = CreationSignedByte(body[kCreationOffsetLockbox]);
    mission.hqDoorLevelIndex = CreationSignedByte(body[kCreationOffsetDoor]);
    startSection = int8_t(body[kCreationOffsetSection]);
    mission.levelType = body[kCreationOffsetType];
    mission.playlistLevelIndex = int32_t(CreationGetWord(body + kCreationOffsetPlaylistIndex));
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
