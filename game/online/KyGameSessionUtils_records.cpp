// The mission record and the post-level record as the fixed bodies of game
// messages 33 (a level is running), 133 (leaving the staging screen) and 36
// (the post-level screens), for the machines that join. Every field is
// written and read at its byte offset, little-endian.
#include <algorithm>
#include <cstring>

#include "engine/core/KyLog.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameSessionIdRegistry.h"
#include "game/data/KyMissionData.h"
#include "game/online/KyGameSessionUtils.h"

namespace KyGameSessionRecords
{
constexpr uint32_t kModifierSize = 16;
constexpr uint32_t kNameSize = 64;
constexpr uint32_t kPostLevelNameSize = 32;
constexpr int32_t kModifierNameCategory = 10;
constexpr int32_t kModifierTextCategory = 11;
// Marks a slot without a modifier. ReadModifiers skips it, so a modifier whose stat id had this
// value would not arrive.
constexpr uint32_t kEmptyModifier = 0xFFFFFFFFu;

// Message 33.
constexpr uint32_t k33Seed = 0;
constexpr uint32_t k33Frame = 4;
constexpr uint32_t k33LevelFile = 8;
constexpr uint32_t k33SecondName = 72;
// The block runs to the coordinates at 648: 512 bytes, or 32 slots of kModifierSize. A change to
// the slot size or count moves every offset after it.
constexpr uint32_t k33Modifiers = 136;
constexpr uint32_t k33Coordinates = 648;
constexpr uint32_t k33Value = 651;
// One byte; 653 to 655 stay zero and the next word starts at 656.
constexpr uint32_t k33Kind = 652;
constexpr uint32_t k33Fourth = 656;
// Message 133.
constexpr uint32_t k133First = 0;
constexpr uint32_t k133Coordinates = 1;
constexpr uint32_t k133Second = 4;
constexpr uint32_t k133Kind = 5;
constexpr uint32_t k133Fourth = 8;
constexpr uint32_t k133Seed = 12;
constexpr uint32_t k133LevelFile = 16;
constexpr uint32_t k133SecondName = 80;
// The slots have the same layout as in message 33, so WriteModifiers and ReadModifiers serve both
// messages.
constexpr uint32_t k133Modifiers = 144;
// Message 36.
constexpr uint32_t k36Flags = 0;
constexpr uint32_t k36Name = 1;
constexpr uint32_t k36First = 36;
constexpr uint32_t k36Second = 40;
constexpr uint32_t k36FirstByte = 44;
constexpr uint32_t k36SecondByte = 45;
constexpr uint32_t k36Count = 46;
// Also the smallest body ConvertFromNetwork accepts for this message, since a record without
// entries ends here.
constexpr uint32_t k36Entries = 50;
constexpr uint32_t kEntrySize = 16;

// Lowest byte first, whatever the machine's own order: 0x12345678 is stored as 78 56 34 12.
void PutWord(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at[2] = uint8_t(value >> 16);
    at[3] = uint8_t(value >> 24);
}

uint32_t GetWord(const uint8_t* at)
{
    // Each byte is widened to unsigned before its shift. Left as uint8_t it would become a signed
    // int, and a top byte of 128 or more would reach the sign bit.
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// The text cut to the field and terminated within it.
void PutText(uint8_t* at, uint32_t field, const char* text)
{
    // One byte is kept for the terminator, so a 70-character text in a 64-byte field keeps 63. The
    // field must have at least one byte, or field - 1 wraps around.
    const size_t length = std::min<size_t>(std::strlen(text), field - 1);
    std::memcpy(at, text, length);
    std::memset(at + length, 0, field - length);
}

// A received text field: whatever the peer sent, it ends within the field.
template <class Text>
void GetText(const uint8_t* at, uint32_t field, Text& out)
{
    char text[kNameSize] = {};
    // The field's last byte is not read, so a 32-byte field gives at most 31 characters. The min
    // keeps the copy inside text for a field larger than kNameSize.
    const uint32_t length = std::min(field, kNameSize) - 1;
    std::memcpy(text, at, length);
    text[length] = 0;
    out = text;
}

// A value of the modifier: its number, or the id of its text when the stat says it is text.
uint32_t ValueWord(int32_t type, const KyLevelModifier::Value& value, const KyStringFixed<64>& text,
                   const KyGameSessionIdRegistry& registry)
{
    // The text itself does not travel, just its id, so both machines must map that id to the same
    // string.
    if (type == kLevelModifierParamString)
        return registry.GetU8IdFromString(kModifierTextCategory, text.CStr());
    uint32_t word = 0;
    // Copies the raw bits, so a float keeps its exact value: 1.0 becomes 0x3F800000.
    std::memcpy(&word, &value, 4);
    return word;
}

// Reverse of ValueWord: sets either the text or the number and leaves the other as it was. The
// message does not carry the type, so the receiver's metadata must agree with the sender's, or a
// text id would be read as a number.
void ReadValue(int32_t type, uint32_t word, const KyGameSessionIdRegistry& registry, KyLevelModifier::Value& value,
               KyStringFixed<64>& text)
{
    if (type == kLevelModifierParamString)
    {
        // The id is the low byte of the word; an id this machine does not know gives an empty
        // text.
        const char* found = registry.GetStringFromU8Id(kModifierTextCategory, uint8_t(word));
        text = found != nullptr ? found : "";
        return;
    }
    std::memcpy(&value, &word, 4);
}

// Writes all kMaxMissionModifiers slots, used or not, so the block has a fixed size. A list that
// is too long is logged, and its first kMaxMissionModifiers entries are still sent.
void WriteModifiers(const std::vector<KyLevelModifier>& modifiers, const KyGameSessionUtils::RecordContext& context,
                    uint8_t* at)
{
    using KyGameSessionUtils::kMaxMissionModifiers;
    const size_t count = modifiers.size();
    // The level-creation broadcast and the join answers share this text.
    if (count > kMaxMissionModifiers)
        KyLog(kLogError, g_logChannelDefault, "KyGameSessionUtils::Convert",
              "Failed too many level modifiers for network message( %d / %d )", int32_t(count),
              int32_t(kMaxMissionModifiers));
    // Without the registry or the metadata every slot goes out empty, while the rest of the record
    // still travels.
    const bool convert = context.registry != nullptr && context.modifierData != nullptr;
    for (uint32_t i = 0; i < kMaxMissionModifiers; ++i)
    {
        uint8_t* entry = at + i * kModifierSize;
        std::memset(entry, 0, kModifierSize);
        // Marked empty before the continue below, so a slot that gets no modifier is already
        // complete.
        PutWord(entry, kEmptyModifier);
        if (!convert || i >= count)
            continue;
        const KyLevelModifier& modifier = modifiers[i];
        const KyLevelModifierMetadata* metadata = context.modifierData->FindLevelModifierMetadata(modifier.statId);
        // A stat without metadata is treated as a number, here and in ReadModifiers alike.
        const int32_t paramType = metadata != nullptr ? metadata->paramType : kLevelModifierParamFloat;
        const int32_t amountType = metadata != nullptr ? metadata->amountType : kLevelModifierParamFloat;
        PutWord(entry, modifier.statId);
        // A slot holds four words: stat id, name id, parameter and amount. The name id lets the
        // receiver check that it knows the modifier.
        PutWord(entry + 4, context.registry->GetU8IdFromHash(kModifierNameCategory, modifier.statId));
        PutWord(entry + 8, ValueWord(paramType, modifier.paramValue, modifier.paramText, *context.registry));
        PutWord(entry + 12, ValueWord(amountType, modifier.amountValue, modifier.amountText, *context.registry));
    }
}

void ReadModifiers(const uint8_t* at, const KyGameSessionUtils::RecordContext& context,
                   std::vector<KyLevelModifier>& modifiers)
{
    using KyGameSessionUtils::kMaxMissionModifiers;
    // Cleared before the early return, so a reused record keeps no modifiers from an earlier
    // message.
    modifiers.clear();
    if (context.registry == nullptr || context.modifierData == nullptr)
        return;
    modifiers.reserve(kMaxMissionModifiers);
    for (uint32_t i = 0; i < kMaxMissionModifiers; ++i)
    {
        const uint8_t* entry = at + i * kModifierSize;
        const uint32_t type = GetWord(entry);
        // Held as a full word so the range test sees all of it: 257 cut to a byte would pass as id
        // 1.
        const uint32_t nameId = GetWord(entry + 4);
        // Empty slots, and names this machine does not know, make no modifier.
        if (type == kEmptyModifier || nameId == 0 || nameId > 0xFF ||
            context.registry->GetStringFromU8Id(kModifierNameCategory, uint8_t(nameId)) == nullptr)
            continue;
        KyLevelModifier modifier;
        modifier.statId = type;
        const KyLevelModifierMetadata* metadata = context.modifierData->FindLevelModifierMetadata(type);
        const int32_t paramType = metadata != nullptr ? metadata->paramType : kLevelModifierParamFloat;
        const int32_t amountType = metadata != nullptr ? metadata->amountType : kLevelModifierParamFloat;
        ReadValue(paramType, GetWord(entry + 8), *context.registry, modifier.paramValue, modifier.paramText);
        ReadValue(amountType, GetWord(entry + 12), *context.registry, modifier.amountValue, modifier.amountText);
        // Skipped slots leave no gap: if just slots 0 and 2 are usable, the list has two modifiers
        // in that order.
        modifiers.push_back(modifier);
    }
}

// Keeps the low byte of each value, so the range that survives is -128 to 127; 200 would come back
// as -56.
void PutCoordinates(uint8_t* at, const KyMissionData& mission)
{
    at[0] = uint8_t(mission.nodeValue);
    at[1] = uint8_t(mission.lockboxIndex);
    at[2] = uint8_t(mission.hqDoorLevelIndex);
}

// Each coordinate is a signed byte: -1 travels as 255 and comes back as -1.
void GetCoordinates(const uint8_t* at, KyMissionData& mission)
{
    mission.nodeValue = int8_t(at[0]);
    mission.lockboxIndex = int8_t(at[1]);
    mission.hqDoorLevelIndex = int8_t(at[2]);
}
}  // namespace KyGameSessionRecords

namespace KyGameSessionUtils
{
using namespace KyGameSessionRecords;

// Either pointer may be null. The converters accept that: WriteModifiers then sends empty slots
// and ReadModifiers gives an empty list.
RecordContext GetRecordContext()
{
    RecordContext context;
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    context.registry = design != nullptr ? design->GetIdRegistry() : nullptr;
    context.modifierData = KyGameDesignData::FindLevelModifierDataManager();
    return context;
}

// Builds the body of message 33. Taking the body as a reference to an array makes a buffer of
// another size a compile error and helps to tell the overloads apart.
void Convert(const KyMissionData& mission, uint32_t networkFrame, uint8_t value, const RecordContext& context,
             uint8_t (&body)[kMissionBodySize])
{
    // Bytes no field covers, such as 653 to 655, go out as zero and not as whatever the buffer
    // held.
    std::memset(body, 0, sizeof(body));
    PutWord(body + k33Seed, mission.seed);
    PutWord(body + k33Frame, networkFrame);
    PutText(body + k33LevelFile, kNameSize, mission.levelFile.CStr());
    PutText(body + k33SecondName, kNameSize, mission.objectivePlaylist.CStr());
    WriteModifiers(mission.levelModifiers, context, body + k33Modifiers);
    PutCoordinates(body + k33Coordinates, mission);
    body[k33Value] = value;
    body[k33Kind] = uint8_t(mission.levelType);
    // A negative index survives the trip: -1 travels as 0xFFFFFFFF and the cast back to int32_t
    // restores it.
    PutWord(body + k33Fourth, uint32_t(mission.playlistLevelIndex));
}

// Builds the body of message 133: the same mission fields at other offsets, with two bytes from
// the caller and no network frame.
void Convert(const KyMissionData& mission, uint8_t firstValue, uint8_t secondValue, const RecordContext& context,
             uint8_t (&body)[kStagingExitBodySize])
{
    std::memset(body, 0, sizeof(body));
    body[k133First] = firstValue;
    PutCoordinates(body + k133Coordinates, mission);
    body[k133Second] = secondValue;
    body[k133Kind] = uint8_t(mission.levelType);
    PutWord(body + k133Fourth, uint32_t(mission.playlistLevelIndex));
    PutWord(body + k133Seed, mission.seed);
    PutText(body + k133LevelFile, kNameSize, mission.levelFile.CStr());
    PutText(body + k133SecondName, kNameSize, mission.objectivePlaylist.CStr());
    WriteModifiers(mission.levelModifiers, context, body + k133Modifiers);
}

// The post-level record's fields as they travel: its first eight flags (bit
// 7 the eighth), the unlocked gun as the name, the playlist level index and
// the seed as the two words, and the masks of users lacking the gun and of
// users out of lives as the two bytes.
void Convert(const KyLevelResultsData& results, uint8_t (&body)[kPostLevelBodySize])
{
    std::memset(body, 0, sizeof(body));
    // The order here sets the bit numbers and has to match the pointer list in ConvertFromNetwork.
    // With just tutorial and levelFailed set, the byte is 4 + 64 = 68.
    const uint8_t flags[8] = {results.skipPostLevelScreens, results.postLeaderboardScores, results.tutorial,
                              results.bonusLevel,           results.checkpointLevel,       results.hqLevel,
                              results.levelFailed,          results.joinedAfterLevel};
    for (uint32_t bit = 0; bit < 8; ++bit)
        body[k36Flags] |= uint8_t((flags[bit] != 0 ? 1u : 0u) << bit);
    PutText(body + k36Name, kPostLevelNameSize, results.unlockedGun.CStr());
    PutWord(body + k36First, uint32_t(results.playlistLevelIndex));
    PutWord(body + k36Second, results.seed);
    // Both masks are cut to their low eight bits.
    body[k36FirstByte] = uint8_t(results.usersLackingGun);
    body[k36SecondByte] = uint8_t(results.usersOutOfLives);
    // Items past kMaxPostLevelEntries are left out without a log line; the count byte gives the
    // number really written.
    const uint32_t count = uint32_t(std::min<size_t>(results.lostItems.size(), kMaxPostLevelEntries));
    body[k36Count] = uint8_t(count);
    // Each record travels as 16 raw bytes, with no byte order conversion here.
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(body + k36Entries + i * kEntrySize, results.lostItems[i].data(), kEntrySize);
}

bool ConvertFromNetwork(const uint8_t* body, uint32_t size, const RecordContext& context, KyMissionData& mission,
                        uint32_t& networkFrame, uint8_t& value)
{
    // Tested before the first write, so a refused body leaves every output as it was. A longer
    // body passes and its extra bytes are ignored.
    if (body == nullptr || size < kMissionBodySize)
        return false;
    mission.seed = GetWord(body + k33Seed);
    networkFrame = GetWord(body + k33Frame);
    GetText(body + k33LevelFile, kNameSize, mission.levelFile);
    GetText(body + k33SecondName, kNameSize, mission.objectivePlaylist);
    ReadModifiers(body + k33Modifiers, context, mission.levelModifiers);
    GetCoordinates(body + k33Coordinates, mission);
    value = body[k33Value];
    mission.levelType = body[k33Kind];
    mission.playlistLevelIndex = int32_t(GetWord(body + k33Fourth));
    return true;
}

// Reads message 133. The two uint8_t references set it apart from the message 33 overload, so the
// types of the caller's variables choose the layout.
bool ConvertFromNetwork(const uint8_t* body, uint32_t size, const RecordContext& context, KyMissionData& mission,
                        uint8_t& firstValue, uint8_t& secondValue)
{
    if (body == nullptr || size < kStagingExitBodySize)
        return false;
    firstValue = body[k133First];
    GetCoordinates(body + k133Coordinates, mission);
    secondValue = body[k133Second];
    mission.levelType = body[k133Kind];
    mission.playlistLevelIndex = int32_t(GetWord(body + k133Fourth));
    mission.seed = GetWord(body + k133Seed);
    GetText(body + k133LevelFile, kNameSize, mission.levelFile);
    GetText(body + k133SecondName, kNameSize, mission.objectivePlaylist);
    ReadModifiers(body + k133Modifiers, context, mission.levelModifiers);
    return true;
}

bool ConvertFromNetwork(const uint8_t* body, uint32_t size, KyLevelResultsData& results)
{
    // Asks just for the fixed part, because the entry list may be shorter than its maximum; the
    // count below is fitted to what arrived.
    if (body == nullptr || size < k36Entries)
        return false;
    uint8_t* flags[8] = {&results.skipPostLevelScreens, &results.postLeaderboardScores, &results.tutorial,
                         &results.bonusLevel,           &results.checkpointLevel,       &results.hqLevel,
                         &results.levelFailed,          &results.joinedAfterLevel};
    for (uint32_t bit = 0; bit < 8; ++bit)
        *flags[bit] = uint8_t((body[k36Flags] >> bit) & 1u);
    GetText(body + k36Name, kPostLevelNameSize, results.unlockedGun);
    // The message does not carry this name, so it is emptied and not left over from an earlier
    // record.
    results.minibossName = "";
    results.playlistLevelIndex = int32_t(GetWord(body + k36First));
    results.seed = GetWord(body + k36Second);
    results.usersLackingGun = body[k36FirstByte];
    results.usersOutOfLives = body[k36SecondByte];
    // A peer's count never reads past the entries that arrived.
    const uint32_t received = std::min(size, kPostLevelBodySize);
    // Whole entries count, a partial one is dropped. If 5 are stated in a 90-byte body and the
    // limits allow it, (90 - 50) / 16 = 2 are read. The size test above keeps the subtraction from
    // wrapping.
    const uint32_t count = std::min({uint32_t(body[k36Count]), kMaxPostLevelEntries, (received - k36Entries) / kEntrySize});
    results.lostItems.assign(count, KyLevelLostItemRecord{});
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(results.lostItems[i].data(), body + k36Entries + i * kEntrySize, kEntrySize);
    return true;
}
}  // namespace KyGameSessionUtils
