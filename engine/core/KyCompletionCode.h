#pragma once

#include <cstdint>
#include <string>

// The completion code of a finished game: 20 characters of a 32-letter
// alphabet (no 0, 1, I or O) built from a 64-bit platform user id and a fixed
// word of the program, so that the same player always gets the same code and
// a code tells nothing readable about the id. An id of 0 gives no code.
namespace KyCompletionCode
{
constexpr size_t kLength = 20;
std::string Build(uint64_t platformUserId, const char* word);
}  // namespace KyCompletionCode
