// The cluster-size query against the scripted fake: the root string, the choice of route by
// the version answer, the VWIN32 request and the free-space fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "survey/cluster_size.h"
#include "tests/fake/fake_winapi.h"

namespace {

const DWORD Windows9x = VER_PLATFORM_WIN32_WINDOWS;
const DWORD WindowsNT = VER_PLATFORM_WIN32_NT;

// True when any recorded call begins with prefix; calls are recorded as the function's name and
// then its arguments, so a bare name matches every call of that function.
bool CalledStartingWith(const std::string &prefix)
{
    for (const std::string &call : FakeCalls())
        if (call.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

class ClusterSizeFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from a reset fake; cases in a loop reset again so one case's calls and
        // answers do not reach the next case's checks.
        FakeReset();
    }
};

TEST_F(ClusterSizeFake, EmptyPathMakesNoPlatformCall)
{
    FakeSetDiskFreeSpace("", 8, 512);
    // Even with an answer set for an empty root, an empty path returns 0 without a single platform
    // call.
    EXPECT_EQ(0u, QueryClusterSize(""));
    EXPECT_TRUE(FakeCalls().empty());
}

TEST_F(ClusterSizeFake, RootStringIsTheFirstThreeCharactersAsTheyStand)
{
    struct Case {
        const char *path;
        const char *root;
    } cases[] = {
        {"C:\\Programme\\Daten\\tief", "C:\\"},
        {"C:\\", "C:\\"},
        {"d:\\x", "d:\\"},
        {"C:", "C:"},
        {"\\\\server\\share\\folder", "\\\\s"},
        {"folder\\sub", "fol"},
        {"..\\up", "..\\"},
        {"x", "x"},
    };
    // Eight 512-byte sectors give 4096 only when the queried root matches the scripted one, and
    // the last call shows that root: the first three characters as they stand, or fewer when the
    // path is shorter.
    for (const Case &c : cases) {
        FakeReset();
        FakeSetDiskFreeSpace(c.root, 8, 512);
        EXPECT_EQ(4096u, QueryClusterSize(c.path)) << c.path;
        EXPECT_EQ(std::string("GetDiskFreeSpaceA ") + c.root + " shared-scratch", FakeCalls().back())
            << c.path;
    }
}

TEST_F(ClusterSizeFake, RefusedRootGivesZero)
{
    FakeSetDiskFreeSpace("C:\\", 8, 512);
    EXPECT_EQ(0u, QueryClusterSize("\\\\server\\share"));
    EXPECT_EQ(0u, QueryClusterSize("D:\\data"));
    EXPECT_EQ(4096u, QueryClusterSize("C:\\data"));
}

TEST_F(ClusterSizeFake, RouteIsChosenByPlatformAndLow16BitsOfTheBuild)
{
    struct Case {
        DWORD platform;
        DWORD build;
        bool extended;
    } cases[] = {
        {Windows9x, 950, false},
        {Windows9x, 1000, false},
        {Windows9x, 1001, true},
        {Windows9x, 2222, true},
        {Windows9x, 0xFFFF, true},
        {Windows9x, 0x040A0000 | 1000, false}, // the high half holds the version, not the build
        {Windows9x, 0x040A0000 | 1001, true},
        {Windows9x, 0x00010000, false},
        {WindowsNT, 1001, false},
        {WindowsNT, 2600, false},
        {WindowsNT, 0xFFFF, false},
        {VER_PLATFORM_WIN32s, 5000, false},
        {3, 5000, false},
    };
    // The free-space answer (4 x 512 = 2048) and the device's (16 x 512 = 8192) differ, so the
    // size alone shows which route ran; only the 9x platform with a low 16-bit build above 1000
    // takes the device.
    for (const Case &c : cases) {
        FakeReset();
        FakeSetVersion(c.platform, c.build);
        FakeSetDiskFreeSpace("C:\\", 4, 512);
        FakeSetDevice({true, TRUE, 0, 16, 512});
        uint32_t size = QueryClusterSize("C:\\data");
        EXPECT_EQ(c.extended ? 8192u : 2048u, size)
            << "platform " << c.platform << " build 0x" << std::hex << c.build;
        EXPECT_EQ(c.extended, CalledStartingWith("CreateFileA"))
            << "platform " << c.platform << " build 0x" << std::hex << c.build;
        EXPECT_EQ(!c.extended, CalledStartingWith("GetDiskFreeSpaceA"))
            << "platform " << c.platform << " build 0x" << std::hex << c.build;
    }
}

TEST_F(ClusterSizeFake, ExtendedRouteSendsGetExtFreeSpaceToTheDevice)
{
    // Build 1998 on the 9x platform takes the device route with no free-space call: 64 x 512 =
    // 32768.
    FakeSetVersion(Windows9x, 1998);
    FakeSetDevice({true, TRUE, 0, 64, 512});
    EXPECT_EQ(32768u, QueryClusterSize("E:\\Spiele\\alt"));

    std::vector<std::string> expected = {
        "GetVersionExA 148",
        "CreateFileA \\\\.\\vwin32 0x00000000 0x00000000 null 0x00000000 0x04000000 null",
        "DeviceIoControl 6",
        "CloseHandle device",
    };
    // The whole sequence is fixed: the version is asked once, then the device is opened, asked
    // once and closed.
    EXPECT_EQ(expected, FakeCalls());

    const FakeDeviceRequest &request = FakeLastDeviceRequest();
    EXPECT_EQ(6u, request.code);
    // The 28 bytes in and out, through one buffer, hold seven 32-bit registers; the indexes below
    // follow that record as the messages name them.
    EXPECT_EQ(28u, request.inSize);
    EXPECT_EQ(28u, request.outSize);
    EXPECT_TRUE(request.sameBuffer);
    EXPECT_TRUE(request.handleWasOpen);
    EXPECT_EQ(44u, request.registers[2]) << "ECX: size of the result record";
    EXPECT_EQ(0x7303u, request.registers[3]) << "EAX: the function";
    EXPECT_EQ(1u, request.registers[6]) << "Flags: carry set going in";
    EXPECT_EQ("E:\\", request.root) << "EDX: the root string";
    EXPECT_EQ(0u, request.level) << "EDI: the record, level 0";
}

TEST_F(ClusterSizeFake, ExtendedRouteFailuresGiveZero)
{
    struct Case {
        const char *what;
        FakeDevice device;
        const char *closed;
    } cases[] = {
        {"device does not open", {false, TRUE, 0, 8, 512}, "CloseHandle invalid"},
        {"control call fails", {true, FALSE, 0, 8, 512}, "CloseHandle device"},
        {"carry still set", {true, TRUE, 1, 8, 512}, "CloseHandle device"},
        {"carry set among other flags", {true, TRUE, 0x247, 8, 512}, "CloseHandle device"},
    };
    for (const Case &c : cases) {
        FakeReset();
        FakeSetVersion(Windows9x, 1111);
        FakeSetDevice(c.device);
        // In each case the size is 0 and the last call closes the handle, the invalid one too when
        // the device did not open.
        EXPECT_EQ(0u, QueryClusterSize("C:\\")) << c.what;
        ASSERT_FALSE(FakeCalls().empty());
        EXPECT_EQ(c.closed, FakeCalls().back()) << c.what;
    }
    FakeReset();
    FakeSetVersion(Windows9x, 1111);
    // 0x246 is 0x247 without bit 0, the carry: the other flags alone are no failure, and 8 x 512 =
    // 4096.
    FakeSetDevice({true, TRUE, 0x246, 8, 512});
    EXPECT_EQ(4096u, QueryClusterSize("C:\\")) << "other flags without carry";
}

TEST_F(ClusterSizeFake, ProductsAreThirtyTwoBitWithNoTableCheck)
{
    struct Case {
        DWORD sectorsPerCluster;
        DWORD bytesPerSector;
        uint32_t expected;
    } cases[] = {
        {1, 512, 512},
        {256, 512, 131072},          // 128 KiB: not a row of the table, returned as it is
        {0x10000, 0x10000, 0},       // 2^32 wraps to 0
        {3, 0x55555556, 2},          // 0x1_0000_0002: the low 32 bits
        {0, 512, 0},
    };
    for (const Case &c : cases) {
        // Each pair is scripted for both routes, so the free-space query and the device must give
        // the same unchecked 32-bit product.
        for (bool extended : {false, true}) {
            FakeReset();
            // Without a version answer the free-space route runs, as the root-string cases show.
            if (extended)
                FakeSetVersion(Windows9x, 1212);
            FakeSetDiskFreeSpace("C:\\", c.sectorsPerCluster, c.bytesPerSector);
            FakeSetDevice({true, TRUE, 0, c.sectorsPerCluster, c.bytesPerSector});
            EXPECT_EQ(c.expected, QueryClusterSize("C:\\x"))
                << c.sectorsPerCluster << " x " << c.bytesPerSector
                << (extended ? " through the device" : " through the free-space query");
        }
    }
}

} // namespace
