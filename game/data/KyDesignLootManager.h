#pragma once

class KyArmoryLibrary;
class KyDropRateDataManager;
class KyLootDataManager;
class KyLootManager;
class KyStatModifierDataManager;

// The design data owns the loot manager that rolls items from its tables, but
// the loot manager belongs to the profile's loot code, which builds items for
// inventories. That code makes and frees it here (KyLootManager.cpp), so the
// design data needs no more than its name.
KyLootManager* KyMakeDesignLootManager(const KyLootDataManager* lootData, KyArmoryLibrary* const* armorySlot,
                                       const KyStatModifierDataManager* statModifiers,
                                       const KyDropRateDataManager* dropRates);
void KyFreeDesignLootManager(KyLootManager* manager);
