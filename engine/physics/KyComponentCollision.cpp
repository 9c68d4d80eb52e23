#include "engine/physics/KyComponentCollision.h"

KY_DEFINE_PLACEHOLDER_COMPONENT(KyComponentCollision, KyComponentBase)
