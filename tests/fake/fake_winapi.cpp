/*
 * Implements Win32 search, version, disk-space and device calls over one file-scope FakeState that
 * the Fake* setters fill and FakeReset returns to defaults. Each call appends a text line to the
 * call log, so callers can check argument shapes and call order afterwards. FindFirstFileA hands
 * out a heap FakeSearch cursor into a registered folder's entry vector, FindNextFileA walks it,
 * and FindClose frees it while the open and peak counters track balance. CreateFileA marks the
 * device open, DeviceIoControl captures the request and answers from FakeDevice, and CloseHandle
 * clears the open flag.
 */
#include "tests/fake/fake_winapi.h"

#include <stdio.h>
#include <string.h>

#include <map>

namespace {

// IsFailure compares entry names against this exact text to tell a failure point from a real
// entry.
const char FailureMarker[] = "\x01search fails here";

struct FakeSearch {
    // Points into a vector owned by FakeState::folders, so the folder must stay registered while
    // the search is open.
    const std::vector<FakeEntry> *entries;
    // Index of the entry the next FindNextFileA returns; starts at 1 because FindFirstFileA
    // already returned entry 0.
    size_t next;
};

struct FakeState {
    std::map<std::string, std::vector<FakeEntry>> folders;
    // Returned by GetVersionExA until FakeSetVersion changes it.
    DWORD platformId = VER_PLATFORM_WIN32_NT;
    DWORD buildNumber = 2600;
    // Keyed by the exact root string passed to GetDiskFreeSpaceA; no normalisation is done.
    std::map<std::string, std::pair<DWORD, DWORD>> volumes;
    FakeDevice device = {false, FALSE, 0, 0, 0};
    FakeDeviceRequest lastRequest = {};
    std::vector<std::string> calls;
    int openSearches = 0;
    // Only ever rises, so it shows the most searches that were open at one time.
    int peakOpenSearches = 0;
    // Set by CreateFileA and cleared by CloseHandle on the device handle; DeviceIoControl reads it
    // as handleWasOpen.
    bool deviceOpen = false;
};

FakeState state;
// Shared by GetLastError, SetLastError and the search calls; FakeReset sets it back to 0.
DWORD lastError;

// Any handle value that is neither null nor INVALID_HANDLE_VALUE stands for the device.
HANDLE const DeviceHandle = (HANDLE)(intptr_t)0x5677;

void Record(const std::string &call)
{
    state.calls.push_back(call);
}

std::string Hex(DWORD value)
{
    char text[16];
    // For example, 3 gives "0x00000003"; the fixed width keeps logged lines comparable as text.
    snprintf(text, sizeof text, "0x%08X", (unsigned)value);
    return text;
}

// The registers hold 32-bit addresses. In a 32-bit build that is the whole address; in a 64-bit
// one the upper half is taken from the register block, a neighbour on the same stack, and the
// result must land within a page or two of it, or the address is reported unresolved.
const void *ResolveRegisterAddress(DWORD value, const void *neighbour)
{
    if (sizeof(void *) == 4)
        return (const void *)(uintptr_t)value;
    uintptr_t near = (uintptr_t)neighbour;
    // With neighbour 0x7FF612340000 and value 0x12341000, full is 0x7FF612341000, 4096 bytes away,
    // so it is returned; value 0x12350000 lands 65536 away and gives nullptr.
    uintptr_t full = (near & ~(uintptr_t)0xFFFFFFFFu) | value;
    uintptr_t distance = full > near ? full - near : near - full;
    return distance < 8192 ? (const void *)full : nullptr;
}

void Fill(const FakeEntry &entry, WIN32_FIND_DATAA *data)
{
    // Zeroing first leaves times and every field not set below at zero; snprintf truncates names
    // that exceed the buffers.
    memset(data, 0, sizeof *data);
    data->dwFileAttributes = entry.attributes;
    data->nFileSizeHigh = (DWORD)(entry.size >> 32);
    data->nFileSizeLow = (DWORD)entry.size;
    snprintf(data->cFileName, sizeof data->cFileName, "%s", entry.name.c_str());
    snprintf(data->cAlternateFileName, sizeof data->cAlternateFileName, "%s",
             entry.shortName.c_str());
}

bool IsFailure(const FakeEntry &entry)
{
    return entry.name == FailureMarker;
}

} // namespace

FakeEntry FakeSearchFailure(DWORD error)
{
    // The error code is carried in the attributes field, which the search calls copy into
    // lastError.
    return FakeEntry{FailureMarker, error, 0};
}

DWORD WINAPI GetLastError(void)
{
    return lastError;
}

void WINAPI SetLastError(DWORD error)
{
    lastError = error;
}

void FakeReset()
{
    state = FakeState();
    lastError = 0;
}

void FakeAddFolder(const std::string &folder, std::initializer_list<FakeEntry> entries)
{
    state.folders[folder] = std::vector<FakeEntry>(entries);
}

void FakeAddFolderEntries(const std::string &folder, const std::vector<FakeEntry> &entries)
{
    state.folders[folder] = entries;
}

void FakeSetVersion(DWORD platformId, DWORD buildNumber)
{
    state.platformId = platformId;
    state.buildNumber = buildNumber;
}

void FakeSetDiskFreeSpace(const std::string &root, DWORD sectorsPerCluster, DWORD bytesPerSector)
{
    state.volumes[root] = std::make_pair(sectorsPerCluster, bytesPerSector);
}

void FakeSetDevice(const FakeDevice &device)
{
    state.device = device;
}

const FakeDeviceRequest &FakeLastDeviceRequest()
{
    return state.lastRequest;
}

const std::vector<std::string> &FakeCalls()
{
    return state.calls;
}

int FakeOpenSearches()
{
    return state.openSearches;
}

int FakePeakOpenSearches()
{
    return state.peakOpenSearches;
}

HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data)
{
    // Logged before validation, so rejected patterns still appear in the call log.
    Record(std::string("FindFirstFileA ") + pattern);
    std::string folder(pattern);
    const std::string allEntries = "*.*";
    // Only patterns ending in "*.*" are accepted: "C:\dir\*.*" looks up folder "C:\dir\", while
    // "C:\dir\*" fails with ERROR_INVALID_NAME.
    if (folder.size() < allEntries.size() ||
        folder.compare(folder.size() - allEntries.size(), allEntries.size(), allEntries) != 0) {
        lastError = ERROR_INVALID_NAME;
        return INVALID_HANDLE_VALUE;
    }
    folder.resize(folder.size() - allEntries.size());

    auto found = state.folders.find(folder);
    if (found == state.folders.end()) {
        lastError = ERROR_PATH_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    // A registered but empty folder reports ERROR_FILE_NOT_FOUND, unlike an unregistered one.
    if (found->second.empty()) {
        lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    // A failure entry at the front yields no handle, so the open-search counters stay untouched.
    if (IsFailure(found->second.front())) {
        lastError = found->second.front().attributes;
        return INVALID_HANDLE_VALUE;
    }

    FakeSearch *search = new FakeSearch{&found->second, 1};
    Fill(found->second.front(), data);
    state.openSearches++;
    if (state.openSearches > state.peakOpenSearches)
        state.peakOpenSearches = state.openSearches;
    return search;
}

BOOL WINAPI FindNextFileA(HANDLE handle, LPWIN32_FIND_DATAA data)
{
    Record("FindNextFileA");
    FakeSearch *search = (FakeSearch *)handle;
    if (search->next >= search->entries->size()) {
        lastError = ERROR_NO_MORE_FILES;
        return FALSE;
    }
    const FakeEntry &entry = (*search->entries)[search->next];
    // next is not advanced, so every later call on this handle fails with the same error.
    if (IsFailure(entry)) {
        lastError = entry.attributes;
        return FALSE;
    }
    search->next++;
    Fill(entry, data);
    return TRUE;
}

BOOL WINAPI FindClose(HANDLE handle)
{
    Record("FindClose");
    delete (FakeSearch *)handle;
    // Only the current count drops; the peak keeps its high-water mark.
    state.openSearches--;
    return TRUE;
}

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA version)
{
    // Logs the size the caller put in dwOSVersionInfoSize, so a check can see which structure size
    // was passed.
    Record("GetVersionExA " + std::to_string(version->dwOSVersionInfoSize));
    version->dwPlatformId = state.platformId;
    version->dwBuildNumber = state.buildNumber;
    return TRUE;
}

BOOL WINAPI GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                              LPDWORD freeClusters, LPDWORD totalClusters)
{
    // Notes whether the caller passed one pointer for both counts; if so, totalClusters is written
    // last and wins.
    Record(std::string("GetDiskFreeSpaceA ") + root +
           (freeClusters == totalClusters ? " shared-scratch" : " two-counts"));
    auto found = state.volumes.find(root);
    // An unknown root fails without touching lastError.
    if (found == state.volumes.end())
        return FALSE;
    *sectorsPerCluster = found->second.first;
    *bytesPerSector = found->second.second;
    *freeClusters = 1234;
    *totalClusters = 5678;
    return TRUE;
}

HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                          HANDLE templateFile)
{
    Record(std::string("CreateFileA ") + name + " " + Hex(access) + " " + Hex(shareMode) + " " +
           (security == NULL ? "null" : "set") + " " + Hex(disposition) + " " + Hex(flags) + " " +
           (templateFile == NULL ? "null" : "set"));
    // A refused open leaves lastError unchanged and deviceOpen false.
    if (!state.device.opens)
        return INVALID_HANDLE_VALUE;
    state.deviceOpen = true;
    return DeviceHandle;
}

BOOL WINAPI DeviceIoControl(HANDLE device, DWORD code, LPVOID inBuffer, DWORD inSize,
                            LPVOID outBuffer, DWORD outSize, LPDWORD bytesReturned,
                            LPOVERLAPPED overlapped)
{
    Record("DeviceIoControl " + std::to_string(code) + (overlapped == NULL ? "" : " overlapped"));
    FakeDeviceRequest &request = state.lastRequest;
    // Cleared on every call so fields captured by an earlier request never carry over.
    request = FakeDeviceRequest();
    request.code = code;
    request.inSize = inSize;
    request.outSize = outSize;
    request.sameBuffer = inBuffer == outBuffer;
    request.handleWasOpen = device == DeviceHandle && state.deviceOpen;
    // A missing or short input buffer fails before the handle check, leaving only the code, sizes,
    // sameBuffer and handleWasOpen recorded.
    if (inBuffer == NULL || inSize < sizeof request.registers)
        return FALSE;
    DWORD *registers = (DWORD *)inBuffer;
    memcpy(request.registers, registers, sizeof request.registers);

    const char *root = (const char *)ResolveRegisterAddress(registers[1], inBuffer);
    if (root != nullptr)
        request.root = std::string(root, strnlen(root, 4));
    unsigned char *record = (unsigned char *)ResolveRegisterAddress(registers[4], inBuffer);
    if (record != nullptr)
        memcpy(&request.level, record + 2, sizeof request.level);

    // bytesReturned is written only past this point, and it is set even when the device result
    // below is FALSE.
    if (!request.handleWasOpen || bytesReturned == NULL)
        return FALSE;
    *bytesReturned = sizeof request.registers;
    if (!state.device.result)
        return FALSE;
    DWORD *out = (DWORD *)outBuffer;
    // Writes the seventh DWORD of outBuffer, which may be the same memory as inBuffer.
    out[6] = state.device.flagsAfter;
    // Writes into the caller's record at offsets 4 and 8 only when its address resolved.
    if (record != nullptr) {
        memcpy(record + 4, &state.device.sectorsPerCluster, 4);
        memcpy(record + 8, &state.device.bytesPerSector, 4);
    }
    return state.device.result;
}

BOOL WINAPI CloseHandle(HANDLE handle)
{
    Record(handle == DeviceHandle ? "CloseHandle device"
           : handle == INVALID_HANDLE_VALUE ? "CloseHandle invalid" : "CloseHandle other");
    if (handle == DeviceHandle)
        state.deviceOpen = false;
    // Returns TRUE only for the device handle; any other handle is logged and reported as failed.
    return handle == DeviceHandle;
}
