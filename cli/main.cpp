// vorkanth-cli: the survey of a folder and its table, for a terminal, scripts and machines
// without a display.
#include <stdio.h>
#include <string.h>

#include <chrono>

#include "cli/report.h"
#include "survey/folder_survey.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#define IsTerminal(stream) _isatty(_fileno(stream))
#else
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#define IsTerminal(stream) isatty(fileno(stream))
#endif

// Exit codes: a usage error (as sysexits' EX_USAGE), a path that names no folder.
enum { ExitUsage = 64, ExitNoFolder = 2 };

static const char UsageText[] =
    "Aufruf: vorkanth-cli [--json] [ORDNER]\n"
    "\n"
    "Zeigt, wie viel Platz die Dateien von ORDNER (Vorgabe: der aktuelle Ordner) samt\n"
    "Unterordnern bei Clustergroessen von 512 Bytes bis 64 KiB belegen wuerden: die Summe der\n"
    "Dateigroessen, und je Clustergroesse die belegten Bytes, Megabytes und Prozent.\n"
    "Versteckte und Systemdateien zaehlen nicht mit (unter Linux: Namen mit \".\" vorn).\n"
    "\n"
    "Die Zeile mit \"*\" ist die Clustergroesse des Datentraegers, auf dem ORDNER liegt.\n"
#ifndef _WIN32
    "Unter Linux ist das die Zuordnungseinheit des Dateisystems von ORDNER (statvfs).\n"
#endif
    "\n"
    "  --json      ein JSON-Objekt statt der Tabelle\n"
    "  --help      diese Hilfe\n"
    "  --version   die Version\n";

static std::chrono::steady_clock::time_point SurveyStart;
static std::chrono::steady_clock::time_point LastProgress;
static bool ProgressShown;

// Columns of the terminal on standard error, for a progress line that never wraps.
static int TerminalWidth(void)
{
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
#else
    struct winsize size;
    if (ioctl(fileno(stderr), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#endif
    return 80;
}

// Shows the progress of a survey that takes longer than half a second, a few times a second.
static void ShowProgress(const char *pattern)
{
    using namespace std::chrono;
    steady_clock::time_point now = steady_clock::now();
    if (now - SurveyStart < milliseconds(500) || now - LastProgress < milliseconds(200))
        return;
    LastProgress = now;
    ProgressShown = true;

    // The folder: its pattern without the final separator and "*.*".
    int folderLength = (int)strlen(pattern) - 4;
    char line[512];
    int length = snprintf(line, sizeof line, "%llu Ordner, %llu Eintraege: %.*s",
                          (unsigned long long)SurveyFoldersRead,
                          (unsigned long long)SurveyEntriesRead,
                          folderLength > 0 ? folderLength : 0, pattern);
    int width = TerminalWidth() - 1;
    if (length > width && width > 3)
        length = width;
    fprintf(stderr, "\r%.*s\x1b[K", length, line);
    fflush(stderr);
}

static void ClearProgress(void)
{
    if (ProgressShown) {
        fprintf(stderr, "\r\x1b[K");
        fflush(stderr);
    }
}

// Whether path names a folder; the survey itself would take anything.
static bool IsFolder(const char *path)
{
#ifdef _WIN32
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
#endif
}

// The cluster size whose row is marked. On Windows, the volume's as the survey found it; on
// POSIX the survey's drive-root query names no volume, so the folder's own file system tells.
static uint32_t MarkedClusterSize(const char *path)
{
#ifdef _WIN32
    (void)path;
    return VolumeClusterSize;
#else
    struct statvfs volume;
    if (statvfs(path, &volume) != 0)
        return 0;
    return (uint32_t)(volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize);
#endif
}

int main(int argc, char **argv)
{
    bool json = false;
    bool optionsEnded = false;
    const char *path = NULL;
    for (int i = 1; i < argc; i++) {
        const char *argument = argv[i];
        if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
            if (strcmp(argument, "--") == 0) {
                optionsEnded = true;
            } else if (strcmp(argument, "--json") == 0) {
                json = true;
            } else if (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0) {
                fputs(UsageText, stdout);
                return 0;
            } else if (strcmp(argument, "--version") == 0) {
                printf("vorkanth-cli 0.92\n");
                return 0;
            } else {
                fprintf(stderr, "vorkanth-cli: unbekannte Option %s\n\n%s", argument, UsageText);
                return ExitUsage;
            }
        } else if (path == NULL) {
            path = argument;
        } else {
            fprintf(stderr, "vorkanth-cli: nur ein Ordner, bitte\n\n%s", UsageText);
            return ExitUsage;
        }
    }
    if (path == NULL)
        path = ".";

    if (!IsFolder(path)) {
        fprintf(stderr, "vorkanth-cli: kein Ordner: %s\n", path);
        return ExitNoFolder;
    }
    size_t length = strlen(path);
    while (length > 1 && (path[length - 1] == '/' || path[length - 1] == '\\'))
        length--;
    if (length > SurveyPathLimit) {
        fprintf(stderr, "vorkanth-cli: Pfad laenger als %d Zeichen: %s\n", SurveyPathLimit, path);
        return ExitNoFolder;
    }

    if (IsTerminal(stderr)) {
        SurveyStart = LastProgress = std::chrono::steady_clock::now();
        SurveyFolderStarted = ShowProgress;
    }
    SurveyFolder(path);
    SurveyFolderStarted = NULL;
    ClearProgress();

    uint32_t marked = MarkedClusterSize(path);
    if (json)
        WriteJsonReport(stdout, path, &AllocationTotals, marked);
    else
        WriteTextReport(stdout, path, &AllocationTotals, marked);
    return fflush(stdout) == 0 ? 0 : 1;
}
