// A scripted stand-in for the platform calls of the survey, linked into tests instead of
// platform/. Folders, the version answer, the device and the free-space answers are set by
// the test; every call is recorded in order.
#ifndef VORKANTH_TESTS_FAKE_WINAPI_H
#define VORKANTH_TESTS_FAKE_WINAPI_H

#include <stdint.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/winapi.h"

struct FakeEntry {
    std::string name;
    DWORD attributes;
    uint64_t size;
    std::string shortName = ""; // cAlternateFileName
};

// An entry that makes the search fail where it stands, with the given error: as the first
// entry FindFirstFileA fails, further on FindNextFileA does, and the entries after it stay
// unread. A folder that was never added fails with ERROR_PATH_NOT_FOUND, one added without
// entries with ERROR_FILE_NOT_FOUND, and a listing ends with ERROR_NO_MORE_FILES.
FakeEntry FakeSearchFailure(DWORD error = ERROR_ACCESS_DENIED);

// Forgets every folder, answer and recorded call.
void FakeReset();

// A folder the search can list: folder is the pattern without its final "*.*", so it ends
// with the separator ("/data/"). The entries come in the order given.
void FakeAddFolder(const std::string &folder, std::initializer_list<FakeEntry> entries);
void FakeAddFolderEntries(const std::string &folder, const std::vector<FakeEntry> &entries);

// What GetVersionExA answers.
void FakeSetVersion(DWORD platformId, DWORD buildNumber);

// GetDiskFreeSpaceA succeeds for exactly this root string with these values.
void FakeSetDiskFreeSpace(const std::string &root, DWORD sectorsPerCluster,
                          DWORD bytesPerSector);

// How the VWIN32 device behaves: whether CreateFileA opens it, what DeviceIoControl returns,
// the flags it leaves in the register block, and the values it writes into the result record.
struct FakeDevice {
    bool opens;
    BOOL result;
    DWORD flagsAfter;
    DWORD sectorsPerCluster;
    DWORD bytesPerSector;
};
void FakeSetDevice(const FakeDevice &device);

// What the last DeviceIoControl saw.
struct FakeDeviceRequest {
    DWORD code;
    DWORD inSize;
    DWORD outSize;
    bool sameBuffer;            // input and output are the one register block
    DWORD registers[7];         // EBX, EDX, ECX, EAX, EDI, ESI, Flags as they came in
    std::string root;           // the string at EDX
    WORD level;                 // ExtFree_Level of the record at EDI
    bool handleWasOpen;         // the handle was the one CreateFileA gave and not yet closed
};
const FakeDeviceRequest &FakeLastDeviceRequest();

// Every call in order, one line each, such as "FindFirstFileA /data/*.*" or "FindClose".
const std::vector<std::string> &FakeCalls();

// Searches begun and not yet closed, and the most that were open at once.
int FakeOpenSearches();
int FakePeakOpenSearches();

#endif
