#pragma once

class KyGameDesignData;
class KyResourceManager;

// The start-up loading of the design files: the libraries and settings are
// created with their defaults (after the verification registry), then one
// loader job per design file is queued on the resource creator's default
// queue, in the order that readers depend on (stat modifiers and gore before
// the readers that use them). Each job reads its file on the worker thread;
// its completion on the game thread clears the target's loading flag and hands
// out network ids where the target has them. Once all of them have completed,
// the entity template files they name are registered for verification (the
// last start-up job). A reader that fails leaves its target with its
// defaults; start-up goes on.
//
// Stand-in for the start-up game state's loaders until the game flow has one.
namespace KyDesignDataLoader
{
// Creates the registry and the design data, installs the design data for the
// readers, and queues the loader jobs. Game thread.
void StartUp(KyResourceManager* resources);
// Waits for the loader jobs, then destroys the design data and the registry.
// Game thread.
void ShutDown();

// Queues the loader jobs that fill the given design data; false when a job
// could not be queued (the jobs queued before it still run).
bool QueueLoads(KyGameDesignData& data, KyResourceManager* resources);
}
