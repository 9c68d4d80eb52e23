#pragma once

#include <cstdint>

namespace KyResourceUtils
{
// Copies name into buffer in the canonical form under which resources are
// registered and hashed: every "/" becomes "\" and A-Z become a-z; other bytes
// are kept. A name whose length is not below bufferSize logs
// "Name too long (max is %d)" and returns false; a null name or buffer
// returns false.
bool StandardizeResourceName(const char* name, char* buffer, uint32_t bufferSize);
}
