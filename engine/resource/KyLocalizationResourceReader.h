#pragma once

#include <cstdint>
#include <vector>

// Reads the localisation dictionaries through the resource manager: the
// file name in the folder "loc", hashed with no resource type.
namespace KyLocalizationResourceReader
{
bool Read(const char* fileName, std::vector<uint8_t>& bytes);
// Makes Read the dictionaries' resource reader (engine start-up).
void Install();
}  // namespace KyLocalizationResourceReader
