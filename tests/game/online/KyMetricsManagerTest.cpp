#include "game/online/KyMetricsManager.h"

#include <gtest/gtest.h>
