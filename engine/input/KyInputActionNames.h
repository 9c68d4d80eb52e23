/*
 * Holds the action names as text, for code that has to walk them all, and compile-time hashes of
 * those that code refers to directly. The two parts are separate: nothing ties a constant to its
 * table entry except the same spelling, so renaming an action means changing both.
 */
#pragma once

#include <cstdint>

#include "engine/core/KyHash.h"

// The names of every input action, compared by hash (case-insensitive). They
// are also the names of the Steam Input actions of the set "GameControls".
namespace KyInputActionNames
{
// Kept in ASCII order, where capitals sort before small letters: "MenuRPadUp" comes before
// "MenuRename". Names that differ only in case would share a hash, so they cannot stand for
// different actions.
inline constexpr const char* kNames[] = {
    "AutoShoot", "Dodge", "Grenade", "Interact", "Jump", "MenuBack", "MenuDelete", "MenuDismissDialog", "MenuDown",
    "MenuFeedback", "MenuHoldBack", "MenuHoldLeftBumper", "MenuHoldLeftMouseButton", "MenuHoldRPadLeft", "MenuHoldRPadUp",
    "MenuHoldRightBumper", "MenuHoldSelect", "MenuJoinGame", "MenuLeft", "MenuLeftBumper", "MenuLeftMouseButton",
    "MenuLeftTrigger", "MenuMiddleMouseButton", "MenuNextWidget", "MenuPlayerSetup", "MenuPushToTalk",
    "MenuRPadLeft", "MenuRPadRight", "MenuRPadUp", "MenuRename", "MenuRepeatDown", "MenuRepeatLeft",
    "MenuRepeatLeftTrigger", "MenuRepeatRight", "MenuRepeatRightTrigger", "MenuRepeatUp", "MenuRight",
    "MenuRightAnalog", "MenuRightBumper", "MenuRightTrigger", "MenuSelect", "MenuStart", "MenuTextChat", "MenuUp",
    "MenuView", "MoveDown", "MoveDownLeft", "MoveDownRight", "MoveLeft", "MoveRight", "MoveUp", "MoveUpLeft",
    "MoveUpRight", "Pause", "ReloadGun", "Reset", "Shoot"};
// Derived from the array, so it follows when a name is added or removed.
inline constexpr uint32_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);

// Not every name has a constant: "MenuView" and "Reset", for example, appear only in the table. A
// misspelt literal here still compiles and simply yields a hash that belongs to no table entry, so
// check a new constant against the table. Being constexpr, the hashes cost nothing at run time and
// can serve as case labels.
inline constexpr uint32_t kMoveUp = KyHash::Compute("MoveUp");
inline constexpr uint32_t kMoveDown = KyHash::Compute("MoveDown");
inline constexpr uint32_t kMoveLeft = KyHash::Compute("MoveLeft");
inline constexpr uint32_t kMoveRight = KyHash::Compute("MoveRight");
inline constexpr uint32_t kDodge = KyHash::Compute("Dodge");
inline constexpr uint32_t kJump = KyHash::Compute("Jump");
inline constexpr uint32_t kShoot = KyHash::Compute("Shoot");
inline constexpr uint32_t kAutoShoot = KyHash::Compute("AutoShoot");
inline constexpr uint32_t kGrenade = KyHash::Compute("Grenade");
inline constexpr uint32_t kReloadGun = KyHash::Compute("ReloadGun");
inline constexpr uint32_t kPause = KyHash::Compute("Pause");
inline constexpr uint32_t kInteract = KyHash::Compute("Interact");
inline constexpr uint32_t kMenuUp = KyHash::Compute("MenuUp");
inline constexpr uint32_t kMenuDown = KyHash::Compute("MenuDown");
inline constexpr uint32_t kMenuLeft = KyHash::Compute("MenuLeft");
inline constexpr uint32_t kMenuRight = KyHash::Compute("MenuRight");
inline constexpr uint32_t kMenuSelect = KyHash::Compute("MenuSelect");
inline constexpr uint32_t kMenuBack = KyHash::Compute("MenuBack");
inline constexpr uint32_t kMenuStart = KyHash::Compute("MenuStart");
inline constexpr uint32_t kMenuRPadUp = KyHash::Compute("MenuRPadUp");
inline constexpr uint32_t kMenuRepeatUp = KyHash::Compute("MenuRepeatUp");
inline constexpr uint32_t kMenuRepeatDown = KyHash::Compute("MenuRepeatDown");
inline constexpr uint32_t kMenuRepeatLeft = KyHash::Compute("MenuRepeatLeft");
inline constexpr uint32_t kMenuRepeatRight = KyHash::Compute("MenuRepeatRight");
inline constexpr uint32_t kMenuRepeatLeftTrigger = KyHash::Compute("MenuRepeatLeftTrigger");
inline constexpr uint32_t kMenuRepeatRightTrigger = KyHash::Compute("MenuRepeatRightTrigger");
inline constexpr uint32_t kMenuHoldBack = KyHash::Compute("MenuHoldBack");
inline constexpr uint32_t kMenuHoldSelect = KyHash::Compute("MenuHoldSelect");
inline constexpr uint32_t kMenuTextChat = KyHash::Compute("MenuTextChat");
}  // namespace KyInputActionNames
