#pragma once

#include <vector>

struct KyLevelModifier;

namespace KyGameMenuUtils
{
// Appends the fixed modifiers of an HQ level, in order: "enableregularenemyspawn" "false", "usehqdoorhud",
// "disableinsertbeam", "disableaggression", "disablepickupchance",
// "pauseremindertime", and "showdestroypropbackpack" with
// "destroypropbackpack_hq" and its props "juicetank;juicetank". The level
// manager adds them while it begins creating such a level.
void AddHqLevelModifiers(std::vector<KyLevelModifier>& modifiers);
}  // namespace KyGameMenuUtils
