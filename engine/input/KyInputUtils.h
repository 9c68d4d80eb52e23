#pragma once

#include <cstdint>

class KyGameUserManagerBase;
class PlatformSteamControllerSchema;

// Free functions of the input vocabulary: device counts, input type
// compatibility, the Steam Input action set and the key display names.
namespace KyInputUtils
{
// The controller type that describes an action when no suitable device was used last.
inline constexpr int32_t kDefaultControllerType = 0;

// Equal types, either 0, or keyboard with mouse.
bool AreInputTypesCompatible(int32_t deviceInputType, int32_t wantedInputType);
// Devices of the active users whose data has that type (no data counts as 0).
int32_t CountUserDevicesOfInputType(const KyGameUserManagerBase* users, int32_t inputType);
// Connected devices of the device manager with pad data.
int32_t CountConnectedGamePads();

// Builds the schema of the set "GameControls" into schema.
void BuildSteamInputSchema(PlatformSteamControllerSchema& schema);
// Builds the schema and hands it to the input device manager.
void DefineSteamInputActions();

// Resolves a localisation key to its text; keys pass through unchanged until
// the game installs its dictionary.
using TextLookup = const char* (*)(const char* key);
void SetTextLookup(TextLookup lookup);
// Names every key the device manager shows: letters, digits and signs as
// themselves, the other keys by the texts of their localisation keys.
void SetupKeyNames();
// The localisation keys SetupKeyNames looks up: each named key's, then the
// number pad's prefix ("ksiNumberPadPrefix"). Count keys, null past the end.
int32_t GetKeyNameTextKeyCount();
const char* GetKeyNameTextKey(int32_t index);
}  // namespace KyInputUtils
