#pragma once

#include <cstdint>

// Milliseconds of the network layer: the engine clock's time since the
// layer first asked (the program's start for the layer). Tests that install
// their own engine clock move this clock too.
namespace KyNetTime
{
uint32_t NowMs();
uint64_t NowMs64();
}
