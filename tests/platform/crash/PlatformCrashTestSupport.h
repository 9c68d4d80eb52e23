#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

// Crash tests run the faulting code in a death-test child. The test and its
// child must agree on the report folder without sharing memory: the test names
// it after its own process id, the child after its parent's (the child of a
// "threadsafe" death test is started by the test process itself).
inline std::string CrashTestFolderFor(pid_t testProcess, const char* tag)
{
    return testing::TempDir() + "ky-crash-" + std::to_string(testProcess) + "-" + tag;
}

// The executable's file name, which reports are named after.
inline std::string CrashTestProgramName()
{
    char exe[PATH_MAX] = {};
    if (readlink("/proc/self/exe", exe, sizeof(exe) - 1) <= 0)
        return "";
    const char* base = std::strrchr(exe, '/');
    return base ? base + 1 : exe;
}

// The test's side: an empty folder, removed again when the test ends.
class CrashTestFolder
{
public:
    explicit CrashTestFolder(const char* tag) : m_path(CrashTestFolderFor(getpid(), tag))
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    ~CrashTestFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }

    const std::string& Path() const { return m_path; }

    std::vector<std::string> FileNames() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_path, error))
            names.push_back(entry.path().filename().string());
        return names;
    }

    std::string ReadFile(const std::string& name) const
    {
        std::ifstream file(m_path + "/" + name);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    std::string m_path;
};

// The child's side of the same folder.
inline std::string CrashTestChildFolder(const char* tag)
{
    return CrashTestFolderFor(getppid(), tag);
}

// Faults that raise each crash signal for real where the processor allows.
// The sanitizers would stop the program before the fault, so they stay out.
namespace CrashTestFaults
{
constexpr uintptr_t kBadAddress = 0x10; // below the lowest address the kernel ever maps

__attribute__((no_sanitize("address", "undefined"), noinline)) inline void WriteBadAddress()
{
    // Read through a volatile so that the compiler neither folds nor flags the address.
    volatile uintptr_t address = kBadAddress;
    *reinterpret_cast<volatile int*>(address) = 1;
}

// Reading a shared mapping past the end of its (empty) file.
inline void ReadPastEndOfFile()
{
    const int fd = memfd_create("ky-crash-test", 0);
    void* mapping = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED)
        _exit(3);
    (void)*static_cast<volatile const char*>(mapping);
}

inline void IllegalInstruction()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_trap(); // ud2
#else
    raise(SIGILL);
#endif
}

inline void Abort()
{
    abort();
}

inline void RaiseFloatingPointError()
{
    raise(SIGFPE);
}

// Deeper than any thread stack; the limit keeps the compiler from seeing an
// endless recursion.
inline volatile int g_recursionLimit = 0x7FFFFFFF;

__attribute__((noinline)) inline int Recurse(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth >= g_recursionLimit)
        return frame[0];
    return Recurse(depth + 1) + frame[0];
}
}  // namespace CrashTestFaults
