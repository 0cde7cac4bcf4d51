// The platform seam. The survey calls the Windows API by its own names; on Windows those are the
// system's, elsewhere they are the small subset declared below, implemented over POSIX in
// platform/ (or by the scripted fake in tests/fake, linked instead of platform/).
#ifndef VORKANTH_PLATFORM_WINAPI_H
#define VORKANTH_PLATFORM_WINAPI_H

#ifdef _WIN32

#include <windows.h>

// The separator between the parts of a path, and so of a search pattern.
#define PATH_SEPARATOR '\\'

#else

#include <stdint.h>

#define PATH_SEPARATOR '/'

#define WINAPI
#define MAX_PATH 260
#define TRUE 1
#define FALSE 0

typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef DWORD *LPDWORD;
typedef void *HANDLE;
typedef const char *LPCSTR;
typedef void *LPVOID;
typedef void *LPSECURITY_ATTRIBUTES;
typedef void *LPOVERLAPPED;

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u

#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u

// The error codes the file search leaves for GetLastError.
#define ERROR_FILE_NOT_FOUND 2u       // the folder has no entry at all (an empty volume root)
#define ERROR_PATH_NOT_FOUND 3u       // the folder does not exist (any more)
#define ERROR_TOO_MANY_OPEN_FILES 4u  // no descriptor left
#define ERROR_ACCESS_DENIED 5u        // the folder, or an entry's details, may not be read
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_NO_MORE_FILES 18u       // the listing ended normally
#define ERROR_READ_FAULT 30u          // the device failed to read
#define ERROR_GEN_FAILURE 31u         // any other failure of the system
#define ERROR_INVALID_NAME 123u
#define ERROR_FILENAME_EXCED_RANGE 206u
#define ERROR_DIRECTORY 267u          // the path names something that is not a folder

#define VER_PLATFORM_WIN32s 0u
#define VER_PLATFORM_WIN32_WINDOWS 1u
#define VER_PLATFORM_WIN32_NT 2u

typedef struct {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME;

typedef struct {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
} WIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

typedef struct {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
} OSVERSIONINFOA, *LPOSVERSIONINFOA;

// File search. FindFirstFileA takes a pattern "FOLDER/*.*" (the only pattern the survey makes)
// and gives the folder's first entry, or INVALID_HANDLE_VALUE when the folder cannot be listed.
// FindNextFileA gives the next entry, or FALSE at the end (GetLastError: ERROR_NO_MORE_FILES)
// or on failure (any other code). An entry whose details could not be read is passed over and
// makes the search end with ERROR_ACCESS_DENIED instead, once every other entry is listed.
// FindClose ends a search.
// Off Windows a hidden (dot-named) file comes with size 0: the survey never counts hidden
// files, and leaving their size unread saves a stat each.
HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
BOOL WINAPI FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data);
BOOL WINAPI FindClose(HANDLE search);

// The error code of the calling thread's last failed call, as the calls above leave it.
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD error);

// Fills the version record; off Windows the platform id names no Windows family.
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA version);

// Sectors per cluster and bytes per sector of the volume named by root; FALSE on failure.
BOOL WINAPI GetDiskFreeSpaceA(LPCSTR root, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                              LPDWORD freeClusters, LPDWORD totalClusters);

// Devices: there are none off Windows. CreateFileA gives INVALID_HANDLE_VALUE,
// DeviceIoControl fails, CloseHandle accepts any handle.
HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                          HANDLE templateFile);
BOOL WINAPI DeviceIoControl(HANDLE device, DWORD code, LPVOID inBuffer, DWORD inSize,
                            LPVOID outBuffer, DWORD outSize, LPDWORD bytesReturned,
                            LPOVERLAPPED overlapped);
BOOL WINAPI CloseHandle(HANDLE handle);

#endif

#endif
