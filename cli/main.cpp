// vorkanth-cli: the survey of a folder and its table, for a terminal, scripts and machines
// without a display.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <chrono>

#include "cli/console.h"
#include "cli/report.h"
#include "cli/terminal_text.h"
#include "survey/folder_survey.h"

// Exit codes: a partial total or a failed write, as du has it; a path that cannot be surveyed
// at all; a usage error (as sysexits' EX_USAGE).
enum { ExitPartial = 1, ExitWriteFailed = 1, ExitNoFolder = 2, ExitUsage = 64 };

static const char UsageText[] =
    "Aufruf: vorkanth-cli [--json] [ORDNER]\n"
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
    "mit Anzahl und einem Pfad: Ordner, die nicht lesbar waren, Ordner, deren Pfad länger als\n"
    "255 Bytes würde, und nicht verfolgte Verknüpfungen. Mit --json steht es unter \"skipped\".\n"
    "\n"
    "  --json      ein JSON-Objekt statt der Tabelle\n"
    "  --help      diese Hilfe\n"
    "  --version   die Version\n"
    "\n"
    "Rückgabewert: 0 vollständig gezählt (auch wenn Verknüpfungen übergangen wurden),\n"
    "1 Ordner nicht lesbar oder Pfad zu lang (die Summe ist unvollständig) oder Schreibfehler,\n"
    "2 ORDNER ist kein Ordner, nicht lesbar oder sein Pfad zu lang, 64 falscher Aufruf.\n";

static std::chrono::steady_clock::time_point SurveyStart;
static std::chrono::steady_clock::time_point LastProgress;
static bool ProgressShown;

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
    char folder[PatternSize];
    int folderLength = (int)strlen(pattern) - 4;
    snprintf(folder, sizeof folder, "%.*s", folderLength > 0 ? folderLength : 0, pattern);
    char shown[TerminalTextSize];
    TerminalText(folder, RawC1Controls(), shown, sizeof shown);

    char line[TerminalTextSize + 128];
    snprintf(line, sizeof line, "%llu %s, %llu %s: %s", (unsigned long long)SurveyFoldersRead,
             OwnText("Ordner"), (unsigned long long)SurveyEntriesRead, OwnText("Einträge"),
             shown);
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

    switch (CheckSurveyPath(path)) {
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

    if (IsTerminal(stderr)) {
        SurveyStart = LastProgress = std::chrono::steady_clock::now();
        SurveyFolderStarted = ShowProgress;
    }
    SurveyFolder(path);
    SurveyFolderStarted = NULL;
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
