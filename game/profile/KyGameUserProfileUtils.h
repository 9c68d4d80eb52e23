#pragma once

#include <cstdint>

class KyBindingBuilder;
class KyGamePreferencesManager;
class KyGameUserBase;
struct KyControlBindingTable;
struct KyGamePreferences;

// Applying a player's stored control preferences to the player's pads.
namespace KyGameUserProfileUtils
{
// The binding builder's hook over a control table (the object): adds the keys
// and mouse inputs of every row in use, in row order, whose targets include
// the action being built; slot 0 before slot 1. Mouse buttons added here are live.
void AddControlBindingsForAction(void* table, KyBindingBuilder& builder);

// Rebuilds the user's "menu" pad with the table's keys and gives its
// "DuvevGamePad" pad the table's pad layout with the same keys. Nothing
// without a user or a record; a pad that is missing or of another class is
// left alone.
void ApplyControlPreferences(KyGameUserBase* user, const KyGamePreferences* preferences);
// The same with the record the preferences manager stores for the platform
// user; false (nothing applied) when it stores none.
bool ApplyControlPreferences(KyGameUserBase* user, KyGamePreferencesManager* manager, uint64_t platformUserId);
}  // namespace KyGameUserProfileUtils
