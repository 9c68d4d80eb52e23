#pragma once

#include <cstdint>

// The session messages that keep the menus of the machines in a session in
// step, built and read byte for byte here. Every message starts with a 4-byte
// little-endian header: type in bits 24-31, the local-delivery bit 23 (always
// clear here), total size including the header in bits 0-22. Names travel in
// 64-byte fields, cut to 63 bytes and terminated.
namespace KyMenuMessages
{
constexpr uint8_t kTypeRelayedInput = 4;    // a menu input, replayed on the peers' menu
constexpr uint8_t kTypeItemInteraction = 5; // an input on a named item
constexpr uint8_t kTypeItemChange = 6;      // new data for a named item
constexpr uint8_t kTypeInputEnabled = 7;    // the sender's users take input in a menu
constexpr uint8_t kTypeInputDisabled = 8;   // ... no longer
constexpr uint8_t kTypeItemFocus = 9;       // a user's focus lies on a named item
constexpr uint8_t kTypeMenuMessage = 119;   // a game message addressed to a menu by its name hash

constexpr uint32_t kHeaderSize = 4;
constexpr uint32_t kNameSize = 64;

constexpr uint32_t kRelayedInputSize = 80;
constexpr uint32_t kItemInteractionSize = 144;
constexpr uint32_t kItemChangeSize = 196;
constexpr uint32_t kInputEnabledSize = 68;
constexpr uint32_t kItemFocusSize = 132;
// The smallest menu message: header, 4 bytes of the sender's, the name hash.
constexpr uint32_t kMenuMessageMinSize = 12;

// Offsets inside the body (after the header).
constexpr uint32_t kRelayedKindOffset = 64;
constexpr uint32_t kRelayedArgumentOffset = 65;
constexpr uint32_t kInteractionItemOffset = 64;
constexpr uint32_t kInteractionDataOffset = 128;
constexpr uint32_t kInteractionKindOffset = 136;
constexpr uint32_t kInteractionArgumentOffset = 137;
constexpr uint32_t kChangeDataOffset = 128;
constexpr uint32_t kMenuMessageHashOffset = 8;  // from the start of the message

// The total size of the session-level types 0-9; 0 for any other type.
uint32_t GetSessionMessageSize(uint32_t type);

void WriteHeader(uint8_t* message, uint8_t type, uint32_t totalSize);
// Reads the header of a received message of size bytes; false when the
// message is shorter than a header.
bool ReadHeader(const uint8_t* message, uint32_t size, uint8_t& type, uint32_t& totalSize);

// Fills a 64-byte field, cut to 63 bytes and zero-filled behind the text.
void WriteName(uint8_t* field, const char* name);
// Copies a received 64-byte field into out, terminated whatever the field holds.
void ReadName(const uint8_t* field, char (&out)[kNameSize]);

void WriteU32(uint8_t* at, uint32_t value);
uint32_t ReadU32(const uint8_t* at);

// Relayed input: menu name, input kind, argument, the rest zero.
void BuildRelayedInput(uint8_t (&out)[kRelayedInputSize], const char* menu, uint8_t kind, uint8_t argument);
// Item interaction: the root view's and the item's names, two data words
// (zero without data), kind and argument.
void BuildItemInteraction(uint8_t (&out)[kItemInteractionSize], const char* view, const char* item,
                          const uint32_t* data, uint8_t kind, uint8_t argument);
// Input enabled (7) or disabled (8) for the menu.
void BuildInputEnabled(uint8_t (&out)[kInputEnabledSize], bool enabled, const char* menu);
// Item focus: the menu's and the item's names.
void BuildItemFocus(uint8_t (&out)[kItemFocusSize], const char* menu, const char* item);
}  // namespace KyMenuMessages
