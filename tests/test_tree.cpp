#include "tests/test_tree.h"

#include <stdio.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#define CurrentProcessId _getpid
#else
#include <unistd.h>
#define CurrentProcessId getpid
#endif

namespace fs = std::filesystem;

TestTree::TestTree()
{
    // Wine hands out the same process ids again soon, so the clock makes the name unique.
    static std::atomic<int> counter{0};
    long long ticks = (long long)std::chrono::steady_clock::now().time_since_epoch().count();
    char name[96];
    snprintf(name, sizeof name, "vorkanth-test-%d-%d-%llx", (int)CurrentProcessId(), counter++,
             ticks);
    root_ = fs::temp_directory_path() / name;
    fs::create_directories(root_);
}

// Renames every folder below folder to a one- or two-character name, top down, so that a tree
// deeper than Wine can delete comes within its reach.
static void ShortenFolderNames(const fs::path &folder)
{
    std::error_code error;
    int next = 0;
    std::vector<fs::path> children;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_directory(error))
            children.push_back(it->path());
    for (const fs::path &child : children) {
        fs::path shorter = folder / ("~" + std::to_string(next++));
        fs::rename(child, shorter, error);
        ShortenFolderNames(error ? child : shorter);
    }
}

TestTree::~TestTree()
{
    std::error_code error;
    fs::remove_all(root_, error);
    if (error) {
        ShortenFolderNames(root_);
        fs::remove_all(root_, error);
    }
}

std::string TestTree::Root() const
{
    return root_.string();
}

std::string TestTree::Path(const std::string &relative) const
{
    return (root_ / fs::path(relative).make_preferred()).string();
}

void TestTree::Folder(const std::string &relative)
{
    fs::create_directories(Path(relative));
}

#ifdef _WIN32
// The system's own call: MinGW's resize_file goes through the C library's 32-bit truncate
// in 32-bit builds, which fails above 2 GiB.
static void ResizeFile(const fs::path &path, uint64_t size)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    LARGE_INTEGER length;
    length.QuadPart = (LONGLONG)size;
    bool done = file != INVALID_HANDLE_VALUE &&
                SetFilePointerEx(file, length, NULL, FILE_BEGIN) && SetEndOfFile(file);
    std::error_code error((int)GetLastError(), std::system_category());
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    if (!done)
        throw fs::filesystem_error("cannot resize file", path, error);
}
#else
static void ResizeFile(const fs::path &path, uint64_t size)
{
    fs::resize_file(path, size);
}
#endif

void TestTree::File(const std::string &relative, uint64_t size)
{
    fs::path path = Path(relative);
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    const uint64_t written = size < 4096 ? size : 0;
    for (uint64_t i = 0; i < written; i++)
        out.put('v');
    out.close();
    if (written != size)
        ResizeFile(path, size);
}

#ifndef _WIN32
unsigned long LimitBeyondOpenDescriptors(unsigned long limit)
{
    unsigned long open = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        open++;
    }
    open--; // the listing's own
    return limit + (open > 3 ? open - 3 : 0);
}
#endif
