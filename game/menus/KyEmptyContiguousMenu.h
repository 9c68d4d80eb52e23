#pragma once

#include "engine/ui/KyContiguousMenuBase.h"

// "EmptyContiguous": the neutral screen between the contiguous screens. It
// has no content: loading, activating, deactivating and unloading do nothing,
// and it always reports itself loaded.
class KyEmptyContiguousMenu : public KyContiguousMenuBase
{
public:
    using KyContiguousMenuBase::KyContiguousMenuBase;

    void OnEnterActivate(const char*) override {}
    void OnExitDeactivate() override {}
    void Load() override {}
    bool IsLoaded() override { return true; }
    void Unload() override {}
};
