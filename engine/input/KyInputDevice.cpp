/*
 * Announces a device's destruction to its listeners and answers questions about controller
 * families from their numeric type.
 */
#include "engine/input/KyInputDevice.h"

#include "engine/core/KyTypeRecord.h"

KY_DEFINE_TYPE_RECORD(KyInputDevice, KyCoreObject::GetStaticType())

KyInputDevice::~KyInputDevice() { m_destructionListeners.Invoke(this); }

KyStringFixed<64> KyInputDevice::GetName() const
{
    return KyStringFixed<64>(KyInputDeviceUtils::GetControllerTypeName(m_controllerType));
}

namespace KyInputDeviceUtils
{
const char* GetControllerTypeName(int32_t type)
{
    // Indexed by KyControllerType, so the order must match the enum: 6 gives "Steam". A new family
    // needs its name at the same position.
    static const char* const kNames[] = {
        "Xbox 360", "Xbox One", "Xbox Series X|S", "PlayStation 3", "PlayStation 4", "PlayStation 5", "Steam",
        "Generic",  "Nx Handheld", "Nx Full",      "Nx Joy Dual",   "Nx Joy Left",   "Nx Joy Right",
    };
    if (type < 0 || type >= int32_t(sizeof(kNames) / sizeof(kNames[0])))
        return "Invalid";
    return kNames[type];
}

bool IsControllerTypeInMask(uint32_t mask, int32_t type)
{
    if (type < 0)
        return false;
    // The modulo keeps the shift below 32; type 33 would test bit 1.
    return (mask & (1u << (uint32_t(type) % 32u))) != 0;
}

bool IsNxControllerType(int32_t type) { return type >= kControllerTypeNxHandheld && type <= kControllerTypeNxJoyRight; }
}  // namespace KyInputDeviceUtils
