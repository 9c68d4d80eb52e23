#include "game/level/KyLevelFileReader.h"

#include "game/level/KyLevelLibrary.h"
#include "game/level/KyLevelSectionData.h"

namespace KyLevelFileReader
{
bool Load(KyResourceManager*, const KyLevelLibrary*, const char*, KyLevelFileData&) { return false; }
uint32_t ParseTagMask(const KyLevelLibrary*, const char*) { return 0; }
}  // namespace KyLevelFileReader
