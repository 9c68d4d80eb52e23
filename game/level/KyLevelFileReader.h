#pragma once

#include <cstdint>

class KyLevelLibrary;
class KyResourceManager;
struct KyLevelFileData;

// Reads one level file (root "level") into a level file record: soundtrack,
// videos, camera and faux-alien settings, tints, weather systems, selection
// variables, entity files and the planes with their runs. Keeps no state; runs
// on the level-file job's worker thread.
namespace KyLevelFileReader
{
// fileName is the bare name under "design\level\" ("city_01.xml"). The record
// arrives with its defaults and is filled in place. False without a library,
// when the file does not load or parse (logged), has no "level" root, or
// holds planes of which none is valid.
bool Load(KyResourceManager* resources, const KyLevelLibrary* library, const char* fileName, KyLevelFileData& data);
// A comma-separated list of chunk tag names as a mask: bit i for every name
// equal to the library's tag name i; unknown names and empty pieces add nothing.
uint32_t ParseTagMask(const KyLevelLibrary* library, const char* text);
}  // namespace KyLevelFileReader
