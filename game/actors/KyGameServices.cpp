/*
 * Holds one process-wide services object, constructed on first request.
 */
#include "game/actors/KyGameServices.h"

KyGameServices& KyGameServices::Get()
{
    static KyGameServices s_services;
    return s_services;
}
