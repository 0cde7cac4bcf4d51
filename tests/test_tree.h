// Temporary folder trees for tests on the real file system. Each tree lives in a fresh folder
// under the system's temporary folder and is removed with everything in it at the end.
#ifndef VORKANTH_TESTS_TEST_TREE_H
#define VORKANTH_TESTS_TEST_TREE_H

#include <stdint.h>

#include <filesystem>
#include <string>

class TestTree {
public:
    TestTree();
    ~TestTree();
    TestTree(const TestTree &) = delete;
    TestTree &operator=(const TestTree &) = delete;

    // The tree's root folder, in the platform's own spelling, without a trailing separator.
    std::string Root() const;
    // Root() joined with a relative path written with "/" between its parts.
    std::string Path(const std::string &relative) const;

    void Folder(const std::string &relative);
    // A file of the given size; sizes above a few KiB are made sparse by extending the file.
    void File(const std::string &relative, uint64_t size);

private:
    std::filesystem::path root_;
};

#ifndef _WIN32
// A limit of descriptors that leaves the walk what limit leaves a process holding only the
// standard streams: limit plus the others this process holds (inherited from whoever started
// it, or opened by the test's own tools), which the walk counts as taken.
unsigned long LimitBeyondOpenDescriptors(unsigned long limit);
#endif

#endif
