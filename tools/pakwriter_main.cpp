// kypak: packs every file under a folder into one resource package.
//
//   kypak [--compress] [--encipher] [--no-names] [--id N] <folder> <output.pak>
//
// Each file is stored under its path relative to the folder. --compress stores
// zlib streams, --encipher enciphers the entries (after compression when both
// are given), --no-names leaves the names block out, --id sets the package id.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/KyPakWriter.h"

namespace
{
struct PackContext
{
    KyPakWriter* writer;
    std::string root;
    uint8_t flags;
    bool failed;
};

bool ReadWholeFile(const char* path, std::vector<uint8_t>& out)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    out.clear();
    uint8_t chunk[65536];
    size_t read = 0;
    while ((read = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        out.insert(out.end(), chunk, chunk + read);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

void AddFile(void* object, const char* path)
{
    PackContext* context = static_cast<PackContext*>(object);
    std::vector<uint8_t> bytes;
    const char* name = path + context->root.size();
    if (!ReadWholeFile(path, bytes) || !context->writer->AddEntry(name, bytes.data(), bytes.size(), context->flags))
    {
        std::fprintf(stderr, "kypak: cannot add %s\n", path);
        context->failed = true;
    }
}

int Usage()
{
    std::fprintf(stderr, "usage: kypak [--compress] [--encipher] [--no-names] [--id N] <folder> <output.pak>\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv)
{
    KyPakWriter writer;
    uint8_t flags = KyPakWriter::kStorePlain;
    std::vector<const char*> positional;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--compress") == 0)
            flags |= KyPakWriter::kCompress;
        else if (std::strcmp(argv[i], "--encipher") == 0)
            flags |= KyPakWriter::kEncipher;
        else if (std::strcmp(argv[i], "--no-names") == 0)
            writer.SetWriteNames(false);
        else if (std::strcmp(argv[i], "--id") == 0 && i + 1 < argc)
            writer.SetPackageId(static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0)));
        else if (argv[i][0] == '-')
            return Usage();
        else
            positional.push_back(argv[i]);
    }
    if (positional.size() != 2)
        return Usage();

    PackContext context{&writer, PlatformFileUtils::ToFileSystemPath(positional[0]), flags, false};
    if (!context.root.empty() && context.root.back() != '/')
        context.root += '/';
    PlatformFileUtils::ForEachFile(context.root.c_str(), "*", &context, &AddFile);
    if (context.failed)
        return 1;
    if (!writer.WriteFile(positional[1]))
    {
        std::fprintf(stderr, "kypak: cannot write %s\n", positional[1]);
        return 1;
    }
    std::printf("kypak: %zu resources written to %s\n", writer.GetEntries().size(), positional[1]);
    return 0;
}
