#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

// The date texts of web requests and the process's encrypted application
// ticket: requested once from the online layer, cached for the whole run and
// handed to service requests.
namespace PlatformUtilNetworkDefs
{
// Longest date text (without its terminator).
constexpr size_t kHttpDateMaxLength = 62;
// How long a ticket job waits for the layer's answer before giving up.
constexpr uint32_t kTicketWaitLimitMs = 10000;
constexpr uint32_t kTicketPollMs = 33;

// The RFC 1123 date of a UTC time, "Sun, 06 Nov 1994 08:49:37 GMT", with English
// names whatever the process's locale. False when the time cannot be broken
// down or the text does not fit.
bool FormatHttpDate(time_t time, char* out, size_t size);
// The same for now.
bool GetCurrentHttpDate(char* out, size_t size);
// 1 to 12 for "Jan" to "Dec" (exact, case-sensitive), -1 for anything else.
int32_t GetMonthFromName(const char* name);

// Under the ticket lock: bytes and count are emptied, then true with nothing
// when the layer refused the ticket, true with a fresh copy (new[]; the caller
// deletes[] it) when one is cached, false while no answer has arrived.
bool GetEncryptedAppTicket(uint8_t*& bytes, uint32_t& count);
// Asks the layer for a ticket; its answer arrives through the callback pump.
// False when the layer is not running. A request the layer cannot take (a
// call handle of 0) marks the ticket refused at once, so that nobody waits
// for an answer that never comes.
bool RequestEncryptedAppTicket();
// Forgets the ticket and the refusal (at shutdown).
void ClearEncryptedAppTicket();

// How long ticket jobs wait (kTicketWaitLimitMs unless a test shortens it).
uint32_t GetTicketWaitLimitMs();
void SetTicketWaitLimitMs(uint32_t limitMs);
}  // namespace PlatformUtilNetworkDefs
