/*
 * Holds the process-wide service table, built on the first Get().
 */
#include "game/online/KyGameServices.h"

KyGameServices& KyGameServices::Get()
{
    static KyGameServices s_services;
    return s_services;
}
