#pragma once

namespace tinyxml2
{
class XMLElement;
}

class KyRumbleEffect;

// Reads the rumble effects of "design\global\rumble.xml" into the rumble
// manager. Runs as a start-up loading job on a worker thread, while the game
// plays no effect.
namespace KyRumbleXMLParser
{
constexpr const char* kRumbleFile = "design\\global\\rumble.xml";

// False only when the document cannot be loaded or has no "rumble" element.
bool LoadRumbleEffects(const char* path);
// Empties the registry and registers every effect of the element; true.
bool ParseRumbleEffects(const tinyxml2::XMLElement* element);
// A new effect (reference count 0), or null without a name. Bad values are
// logged and skipped: the point keeps the value it had.
KyRumbleEffect* ParseRumbleEffect(const tinyxml2::XMLElement* element);
}  // namespace KyRumbleXMLParser
