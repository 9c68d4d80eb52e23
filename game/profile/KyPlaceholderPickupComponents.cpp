/*
 * Expands the defining macro for the placeholder component that the header declares, with
 * KyComponentBase as its second argument.
 */
#include "game/profile/KyPlaceholderPickupComponents.h"

KY_DEFINE_PLACEHOLDER_COMPONENT(KyFaxMachineComponent, KyComponentBase)
