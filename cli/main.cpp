// vorkanth-cli: the survey of a folder and its table, for a terminal, scripts and machines
// without a display.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>

#include "cli/console.h"
#include "cli/report.h"
#include "cli/terminal_text.h"
#include "survey/folder_survey.h"

// Exit codes: a partial total or a failed write, as du has it; a path that cannot be surveyed
// at all; a usage error (as sysexits' EX_USAGE).
enum { ExitPartial = 1, ExitWriteFailed = 1, ExitNoFolder = 2, ExitUsage = 64 };

// The most threads --jobs takes: far beyond any gain.
enum { MostJobs = 256 };

static const char UsageText[] =
#ifdef _WIN32
    "Aufruf: vorkanth-cli [--json] [ORDNER]\n"
#else
    "Aufruf: vorkanth-cli [--json] [-j N] [-x] [ORDNER]\n"
#endif
    "\n"
    "Zeigt, wie viel Platz die Dateien von ORDNER (Vorgabe: der aktuelle Ordner) samt\n"
    "Unterordnern bei Clustergrößen von 512 Bytes bis 64 KiB belegen würden: die Summe der\n"
    "Dateigrößen, und je Clustergröße die belegten Bytes, Megabytes und Prozent.\n"
    "Versteckte und Systemdateien zählen nicht mit (unter Linux: Namen mit \".\" vorn).\n"
    "Verknüpfungen (symbolische Links, Junctions) zählen als Eintrag ohne Größe und werden\n"
    "nie verfolgt, so zählt nichts doppelt.\n"
    "\n"
    "Die Zeile mit \"*\" ist die Clustergröße des Datenträgers, auf dem ORDNER liegt.\n"
#ifndef _WIN32
    "Unter Linux ist das die Zuordnungseinheit des Dateisystems von ORDNER (statvfs).\n"
#endif
    "\n"
    "Was nicht gezählt werden konnte, steht nach der Tabelle auf der Standardfehlerausgabe,\n"
#ifdef _WIN32
    "mit Anzahl und einem Pfad: Ordner, die nicht lesbar waren, Ordner, deren Pfad länger als\n"
    "255 Bytes würde, und nicht verfolgte Verknüpfungen. Mit --json steht es unter \"skipped\".\n"
#else
    "mit Anzahl und einem Pfad: Ordner, die nicht lesbar waren, und nicht verfolgte\n"
    "Verknüpfungen. Mit --json steht es unter \"skipped\". Pfadlänge und Tiefe sind\n"
    "unbegrenzt.\n"
#endif
    "\n"
    "  --json                 ein JSON-Objekt statt der Tabelle\n"
#ifndef _WIN32
    "  -j, --jobs N           N Threads durchsuchen den Baum (Vorgabe: einer je Prozessor);\n"
    "                         die Summen sind für jedes N dieselben\n"
    "  -x, --one-file-system  Ordner auf anderen Dateisystemen zählen als Eintrag, werden\n"
    "                         aber nicht durchsucht (wie du -x)\n"
#endif
    "  --help                 diese Hilfe\n"
    "  --version              die Version\n"
    "\n"
    "Rückgabewert: 0 vollständig gezählt (auch wenn Verknüpfungen übergangen wurden),\n"
    "1 Ordner nicht lesbar oder Pfad zu lang (die Summe ist unvollständig) oder Schreibfehler,\n"
    "2 ORDNER ist kein Ordner, nicht lesbar oder sein Pfad zu lang, 64 falscher Aufruf.\n";

// Reads the number of threads of --jobs; 0 for anything but a whole number from 1 to MostJobs.
static int ParseJobs(const char *text)
{
    if (text == NULL || *text < '1' || *text > '9')
        return 0;
    char *end = NULL;
    long jobs = strtol(text, &end, 10);
    return *end == '\0' && jobs >= 1 && jobs <= MostJobs ? (int)jobs : 0;
}

static std::chrono::steady_clock::time_point SurveyStart;
static std::chrono::steady_clock::time_point LastProgress;
static bool ProgressShown;

// Shows the progress of a survey that takes longer than half a second, a few times a second.
static void ShowProgress(uint64_t folders, uint64_t entries, const char *folder)
{
    using namespace std::chrono;
    steady_clock::time_point now = steady_clock::now();
    if (now - SurveyStart < milliseconds(500) || now - LastProgress < milliseconds(200))
        return;
    LastProgress = now;
    ProgressShown = true;

    char shown[TerminalTextSize];
    TerminalText(folder, RawC1Controls(), shown, sizeof shown);
    char line[TerminalTextSize + 128];
    snprintf(line, sizeof line, "%llu %s, %llu %s: %s", (unsigned long long)folders,
             OwnText("Ordner"), (unsigned long long)entries, OwnText("Einträge"), shown);
    int length = CutToColumns(line, TerminalColumns(stderr) - 1);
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

// Says why path cannot be surveyed: "kein Ordner: PATH" and the like.
static void Refuse(const char *why, const char *path)
{
    char shown[TerminalTextSize];
    TerminalText(path, RawC1Controls(), shown, sizeof shown);
    fprintf(stderr, "vorkanth-cli: %s: %s\n", OwnText(why), shown);
}

// Standard output in full, or a word on standard error and the exit code of a failed write.
static int FinishOutput(int status)
{
    if (fflush(stdout) == 0 && !ferror(stdout))
        return status;
    const char *reason = strerror(errno != 0 ? errno : EIO);
    fprintf(stderr, "vorkanth-cli: %s: %s\n", OwnText("Schreibfehler"), reason);
    return ExitWriteFailed;
}

static void Usage(FILE *out)
{
    fputs(OwnText(UsageText), out);
}

int main(int argc, char **argv)
{
    PrepareConsole();
    bool json = false;
    int jobs = 0; // not given
    bool oneFileSystem = false;
    bool optionsEnded = false;
    const char *path = NULL;
    for (int i = 1; i < argc; i++) {
        const char *argument = argv[i];
        if (!optionsEnded && argument[0] == '-' && argument[1] != '\0') {
            if (strcmp(argument, "--") == 0) {
                optionsEnded = true;
            } else if (strcmp(argument, "--json") == 0) {
                json = true;
            } else if (WalkHasOptions() &&
                       (strcmp(argument, "-x") == 0 ||
                        strcmp(argument, "--one-file-system") == 0)) {
                oneFileSystem = true;
            } else if (WalkHasOptions() &&
                       (strncmp(argument, "-j", 2) == 0 || strcmp(argument, "--jobs") == 0 ||
                        strncmp(argument, "--jobs=", 7) == 0)) {
                // -j N, -jN, --jobs N, --jobs=N
                const char *value = argument[1] == 'j' ? argument + 2 : argument + 6;
                if (*value == '=')
                    value++;
                else if (*value == '\0')
                    value = i + 1 < argc ? argv[++i] : NULL;
                jobs = ParseJobs(value);
                if (jobs == 0) {
                    Refuse("--jobs braucht eine Zahl von 1 bis 256", value != NULL ? value : "");
                    return ExitUsage;
                }
            } else if (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0) {
                Usage(stdout);
                return FinishOutput(0);
            } else if (strcmp(argument, "--version") == 0) {
                printf("vorkanth-cli 0.92\n");
                return FinishOutput(0);
            } else {
                Refuse("unbekannte Option", argument);
                fputc('\n', stderr);
                Usage(stderr);
                return ExitUsage;
            }
        } else if (path == NULL) {
            path = argument;
        } else {
            fprintf(stderr, "vorkanth-cli: %s\n\n", OwnText("nur ein Ordner, bitte"));
            Usage(stderr);
            return ExitUsage;
        }
    }
    if (path == NULL)
        path = ".";

    switch (CheckFolder(path)) {
    case SurveyPathFits:
        break;
    case SurveyPathTooLong:
        Refuse("Pfad länger als 255 Bytes", path);
        return ExitNoFolder;
    case SurveyPathDenied:
        Refuse("kein Zugriff", path);
        return ExitNoFolder;
    case SurveyPathNoFolder:
        Refuse("kein Ordner", path);
        return ExitNoFolder;
    }

    bool progress = IsTerminal(stderr);
    if (progress)
        SurveyStart = LastProgress = std::chrono::steady_clock::now();
    SurveyWithWalk(path, jobs != 0 ? jobs : DefaultJobs(), oneFileSystem,
                   progress ? ShowProgress : NULL);
    ClearProgress();

    uint32_t marked = FolderClusterSize(path);
    if (json)
        WriteJsonReport(stdout, path, &AllocationTotals, marked, &SurveySkips);
    else
        WriteTextReport(stdout, path, &AllocationTotals, marked);
    int status = FinishOutput(0);
    WriteSkipReport(stderr, &SurveySkips);
    if (status == 0 && SurveySkips.count[SkipUnreadable] + SurveySkips.count[SkipTooLong] > 0)
        status = ExitPartial;
    return status;
}
