#pragma once

#include <cstddef>

// The game's component types: every class that can stand as a child of an
// entity element, under its XML type name, registered with the component
// factory for creation and cloning.
namespace KyGameComponentUtils
{
// Registers every game component type, then the editor-only tags; once, after
// the entity manager and its tables exist and before any entity is created.
void RegisterComponentTypes();
// The creation half of the registration, with the ignored tags "editorguide"
// and "editorgraphic".
void RegisterCreateFunctions();
// Empties the component factory (at shutdown).
void UnregisterComponentTypes();

// The number of type names the game registers.
size_t GetComponentTypeCount();
// The type name at the index (registration order), or null past the end.
const char* GetComponentTypeName(size_t index);
} // namespace KyGameComponentUtils
