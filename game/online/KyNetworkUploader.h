#pragma once

#include "engine/core/KySingleton.h"

// Uploads to the cloud object store. Placeholder: nothing is uploaded yet.
class KyNetworkUploader : public KySingleton<KyNetworkUploader>
{
};
