#pragma once

#include "engine/core/KyCoreObject.h"

// The runtime mesh of one animation shape. Placeholder: a reference-counted object with no buffers yet; meshes come with the animation runtime.
class KyVxaMesh : public KyCoreObject
{
};
