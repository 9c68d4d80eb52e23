#pragma once

#include "engine/core/KySingleton.h"

// The screen font registry. Placeholder: holds no fonts yet.
class KyScreenFontMgr : public KySingleton<KyScreenFontMgr>
{
public:

};
