// Runs a fuzz target over saved inputs (its seeds and the reproducers of faults found before) without
// libFuzzer, so that the normal build and ctest keep every one of them passing. Arguments are files
// or folders; folders are read in name order, hidden files and README files skipped.

#include "fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

void collect(const std::filesystem::path &path, std::vector<std::filesystem::path> &files)
{
    if (std::filesystem::is_directory(path)) {
        std::vector<std::filesystem::path> entries;
        for (const auto &entry : std::filesystem::directory_iterator(path))
            entries.push_back(entry.path());
        std::sort(entries.begin(), entries.end());
        for (const auto &entry : entries)
            collect(entry, files);
        return;
    }
    const std::string name = path.filename().string();
    if (name.empty() || name.front() == '.' || name.rfind("README", 0) == 0)
        return;
    files.push_back(path);
}

} // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::filesystem::exists(argv[i])) {
            std::fprintf(stderr, "no such input: %s\n", argv[i]);
            return 2;
        }
        collect(argv[i], files);
    }
    if (files.empty()) {
        std::fprintf(stderr, "no inputs\n");
        return 2;
    }
    for (const auto &file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "%s\n", file.string().c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    }
    std::printf("replayed %zu inputs\n", files.size());
    return 0;
}
