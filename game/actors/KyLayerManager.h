#pragma once

#include <cstdint>

class KyDisplayNodeObject;

// The screen layers entities are placed in. Placeholder: an interface the
// renderer's layer stack implements; layers come with the rendering issue.
class KyLayerManager
{
public:
    virtual ~KyLayerManager() = default;
    virtual int32_t GetLayerCount() const = 0;
    // Adds the node to the layer at the depth; false for a layer out of range.
    virtual bool AddToLayer(int32_t layer, KyDisplayNodeObject* node, int32_t depth) = 0;
};
