// The target dialog: the drives Windows offers, or a file system chosen by hand, and what the
// last surveyed folder takes there, as vorkanth-cli --fits answers it. Its state lives on the
// stack of ShowTargetDialog and is handed to the dialog procedure.
#ifdef _WIN32

#include "app/target_dialog.h"

#include <stdio.h>
#include <string.h>

#include "app/folder_selection.h"
#include "app/main_window.h"
#include "platform/system_text.h"
#include "survey/fits.h"
#include "survey/folder_survey.h"
#include "survey/volume.h"

// One drive of the list, as the system described it when the dialog opened.
typedef struct {
    char root[4];                 // "E:\"
    char fileSystem[32];          // as Windows names it
    const FileSystemModel *model; // null where the survey has no model of it
    uint32_t clusterSize;
    uint64_t freeBytes;           // what the user may still write there
    int used;                     // it holds more than a freshly made one
} TargetDrive;

enum { MostDrives = 26 };

typedef struct {
    TargetDrive drives[MostDrives]; // in the list's order
    int driveCount;
} TargetDialogState;

// Room for a line of the dialog in the system's code page.
enum { LineSize = 512 };

static void SetOwnText(HWND dialog, int control, const char *utf8)
{
    char text[LineSize];
    SetDlgItemTextA(dialog, control, SystemText(utf8, text, sizeof text));
}

// The drives that hold a volume now, removable and fixed ones alike; a drive without a medium
// is left out, without the system's question to insert one.
static void FindDrives(TargetDialogState *state)
{
    UINT errorMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    DWORD present = GetLogicalDrives();
    state->driveCount = 0;
    for (int letter = 0; letter < MostDrives; letter++) {
        if ((present & (1u << letter)) == 0)
            continue;
        char root[4] = {(char)('A' + letter), ':', '\\', '\0'};
        UINT type = GetDriveTypeA(root);
        if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN || type == DRIVE_CDROM)
            continue;
        VolumeFacts facts;
        uint32_t error = 0;
        if (!DescribeVolume(root, &facts, &error) || facts.fileSystem[0] == '?')
            continue;
        TargetDrive *drive = &state->drives[state->driveCount++];
        memcpy(drive->root, root, sizeof root);
        snprintf(drive->fileSystem, sizeof drive->fileSystem, "%s", facts.fileSystem);
        drive->model = facts.model;
        drive->clusterSize = facts.clusterSize;
        drive->freeBytes = facts.freeBytes;
        drive->used = facts.used;
    }
    SetErrorMode(errorMode);
}

// Each drive a line: letter, label, file system, cluster size and free bytes, at the list's
// tab stops. The surveyed folder's drive is chosen.
static void FillDriveList(HWND dialog, const TargetDialogState *state)
{
    HWND list = GetDlgItem(dialog, TargetDriveList);
    static const int tabStops[] = {20, 80, 112, 196};
    SendMessageA(list, LB_SETTABSTOPS, sizeof tabStops / sizeof tabStops[0],
                 (LPARAM)tabStops);
    int chosen = 0;
    for (int i = 0; i < state->driveCount; i++) {
        const TargetDrive *drive = &state->drives[i];
        char label[MAX_PATH] = "";
        GetVolumeInformationA(drive->root, label, sizeof label, NULL, NULL, NULL, NULL, 0);
        // The label comes in the system's code page already; the words are ASCII.
        char line[LineSize];
        snprintf(line, sizeof line, "%.2s\t%s\t%s\t%u Bytes je Cluster\t%llu Bytes frei",
                 drive->root, label, drive->fileSystem, (unsigned)drive->clusterSize,
                 (unsigned long long)drive->freeBytes);
        SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)line);
        if (CurrentPath[1] == ':' && (CurrentPath[0] & ~0x20) == drive->root[0])
            chosen = i;
    }
    SendMessageA(list, LB_SETCURSEL, (WPARAM)chosen, 0);
}

// The cluster sizes of the chosen file system, from its least to its most; 4096 chosen where
// no size was chosen before, else the one chosen before where the file system has it.
static void FillClusterSizes(HWND dialog)
{
    HWND sizes = GetDlgItem(dialog, TargetClusterSize);
    int index = (int)SendDlgItemMessageA(dialog, TargetFileSystem, CB_GETCURSEL, 0, 0);
    int before = (int)SendMessageA(sizes, CB_GETCURSEL, 0, 0);
    uint32_t wanted = before >= 0 ? (uint32_t)SendMessageA(sizes, CB_GETITEMDATA, before, 0) : 4096;
    SendMessageA(sizes, CB_RESETCONTENT, 0, 0);
    const FileSystemModel *model = WindowFileSystem(index < 0 ? 0 : index);
    int chosen = 0;
    for (uint32_t size = model->leastCluster; size != 0 && size <= model->mostCluster;
         size *= 2) {
        char text[16];
        snprintf(text, sizeof text, "%u", (unsigned)size);
        int at = (int)SendMessageA(sizes, CB_ADDSTRING, 0, (LPARAM)text);
        SendMessageA(sizes, CB_SETITEMDATA, at, (LPARAM)size);
        if (size == wanted)
            chosen = at;
    }
    SendMessageA(sizes, CB_SETCURSEL, chosen, 0);
}

static void FillFileSystems(HWND dialog)
{
    const FileSystemModel *model;
    for (int f = 0; (model = WindowFileSystem(f)) != NULL; f++)
        SendDlgItemMessageA(dialog, TargetFileSystem, CB_ADDSTRING, 0,
                            (LPARAM)model->windowsName);
    SendDlgItemMessageA(dialog, TargetFileSystem, CB_SETCURSEL, 0, 0);
    FillClusterSizes(dialog);
}

// What the answer is about: a file system at a cluster size, with the free space where it is
// known. Returns 0 where there is nothing to answer, with the reason in why (UTF-8).
typedef struct {
    const FileSystemModel *model;
    uint32_t clusterSize;
    int knowsFree;
    uint64_t freeBytes;
    int guessed; // chosen by hand
    int used;
} TargetChoice;

static int ReadChoice(HWND dialog, const TargetDialogState *state, TargetChoice *choice,
                      char *why, int size)
{
    memset(choice, 0, sizeof *choice);
    if (IsDlgButtonChecked(dialog, TargetHandChoice) == BST_CHECKED) {
        int index = (int)SendDlgItemMessageA(dialog, TargetFileSystem, CB_GETCURSEL, 0, 0);
        int sizeIndex = (int)SendDlgItemMessageA(dialog, TargetClusterSize, CB_GETCURSEL, 0, 0);
        choice->model = WindowFileSystem(index < 0 ? 0 : index);
        choice->clusterSize = sizeIndex < 0 ? 0
                              : (uint32_t)SendDlgItemMessageA(dialog, TargetClusterSize,
                                                              CB_GETITEMDATA, sizeIndex, 0);
        choice->guessed = 1;
        char capacity[32];
        GetDlgItemTextA(dialog, TargetCapacity, capacity, sizeof capacity);
        if (capacity[0] == '\0')
            return 1;
        uint64_t bytes = ParseByteSize(capacity);
        VolumeCapacity volume;
        if (bytes == 0) {
            snprintf(why, (size_t)size, "Größe nicht lesbar: %s (etwa 128G, mit K, M, G, T "
                     "für 1024 bis 1024^4)", capacity);
            return 0;
        }
        if (choice->model->capacity == NULL ||
            !choice->model->capacity(bytes, choice->clusterSize, &volume)) {
            snprintf(why, (size_t)size, "So lässt sich kein Datenträger formatieren: %s mit "
                     "%u Bytes je Cluster und %llu Bytes", choice->model->windowsName,
                     (unsigned)choice->clusterSize, (unsigned long long)bytes);
            return 0;
        }
        choice->knowsFree = 1;
        choice->freeBytes = volume.usableBytes;
        return 1;
    }
    int index = (int)SendDlgItemMessageA(dialog, TargetDriveList, LB_GETCURSEL, 0, 0);
    if (index < 0 || index >= state->driveCount) {
        snprintf(why, (size_t)size, "Kein Laufwerk gewählt");
        return 0;
    }
    const TargetDrive *drive = &state->drives[index];
    if (drive->model == NULL) {
        snprintf(why, (size_t)size, "Das Dateisystem %s von %.2s kennt Vorkanth nicht; von Hand "
                 "lässt sich eines wählen", drive->fileSystem, drive->root);
        return 0;
    }
    choice->model = drive->model;
    choice->clusterSize = drive->clusterSize;
    choice->knowsFree = 1;
    choice->freeBytes = drive->freeBytes;
    choice->used = drive->used;
    return 1;
}

// Why the folder does not fit, in UTF-8: each reason, one a line.
static void WhyNotFits(const FitsAnswer *fits, char *text, int size)
{
    int used = snprintf(text, (size_t)size, "passt nicht:");
    if (fits->tooLargeFiles > 0)
        used += snprintf(text + used, (size_t)(size - used),
                         "\n%llu %s größer, als %s speichern kann (höchstens %llu Bytes)",
                         (unsigned long long)fits->tooLargeFiles,
                         fits->tooLargeFiles == 1 ? "Datei" : "Dateien",
                         fits->model->windowsName,
                         (unsigned long long)fits->model->largestFile);
    for (int kind = 0; fits->refusals != NULL && kind < RefusalCount && used < size; kind++) {
        if (kind == RefusedTooLargeFile || kind == WarnedCaseTwins ||
            fits->refusals->count[kind] == 0)
            continue;
        char words[256];
        RefusalText((enum Refusal)kind, fits->model, words, sizeof words);
        used += snprintf(text + used, (size_t)(size - used), "\n%llu %s",
                         (unsigned long long)fits->refusals->count[kind], words);
    }
    ExactBytes free = {fits->freeBytes, 0};
    if (CompareExact(&fits->neededBytes, &free) > 0 && used < size) {
        ExactBytes missing = ExactDifference(&fits->neededBytes, &free);
        char figure[ExactTextSize];
        ExactText(&missing, figure);
        snprintf(text + used, (size_t)(size - used), "\n%s Bytes fehlen", figure);
    }
}

static void SetFigure(HWND dialog, int control, const ExactBytes *bytes)
{
    char figure[ExactTextSize];
    ExactText(bytes, figure);
    SetDlgItemTextA(dialog, control, figure);
}

static const int FigureControls[] = {TargetFiles,  TargetFolders, TargetRecords,
                                     TargetSum,    TargetNeeded,  TargetFree};

// The figures and the verdict for what the dialog shows chosen now.
static void ShowAnswer(HWND dialog, const TargetDialogState *state)
{
    TargetChoice choice;
    char why[LineSize] = "";
    int target = -1;
    if (ReadChoice(dialog, state, &choice, why, sizeof why)) {
        target = FindTarget(&WindowSurvey, choice.model, choice.clusterSize);
        if (target < 0)
            snprintf(why, sizeof why, "%s mit %u Bytes je Cluster zählt Vorkanth nicht",
                     choice.model->windowsName, (unsigned)choice.clusterSize);
    }
    if (target < 0) {
        for (int control : FigureControls)
            SetDlgItemTextA(dialog, control, "-");
        SetOwnText(dialog, TargetVerdict, why);
        return;
    }
    FitsAnswer fits;
    memset(&fits, 0, sizeof fits);
    fits.model = choice.model;
    fits.clusterSize = choice.clusterSize;
    fits.freeBytes = choice.freeBytes;
    fits.guessed = choice.guessed;
    fits.used = choice.used;
    AnswerFits(&WindowSurvey, target, &fits);

    const TargetCost *cost = &WindowSurvey.targetCosts[target];
    ExactBytes total;
    TargetTotal(cost, &total);
    SetFigure(dialog, TargetFiles, &cost->fileBytes);
    SetFigure(dialog, TargetFolders, &cost->folderBytes);
    SetFigure(dialog, TargetRecords, &cost->recordBytes);
    SetFigure(dialog, TargetSum, &total);
    SetFigure(dialog, TargetNeeded, &fits.neededBytes);
    char verdict[LineSize * 2];
    if (!choice.knowsFree) {
        SetDlgItemTextA(dialog, TargetFree, "-");
        snprintf(verdict, sizeof verdict, "Ob er passt, sagt eine Größe (etwa 128G)");
    } else {
        ExactBytes free = {choice.freeBytes, 0};
        SetFigure(dialog, TargetFree, &free);
        if (FolderFits(&fits)) {
            ExactBytes rest = ExactDifference(&free, &fits.neededBytes);
            char figure[ExactTextSize];
            ExactText(&rest, figure);
            snprintf(verdict, sizeof verdict, "passt: %s Bytes bleiben frei", figure);
        } else {
            WhyNotFits(&fits, verdict, sizeof verdict);
        }
    }
    SetOwnText(dialog, TargetVerdict, verdict);
}

static void ChooseBy(HWND dialog, int radio, const TargetDialogState *state)
{
    CheckDlgButton(dialog, TargetDriveChoice, radio == TargetDriveChoice ? BST_CHECKED
                                                                          : BST_UNCHECKED);
    CheckDlgButton(dialog, TargetHandChoice, radio == TargetHandChoice ? BST_CHECKED
                                                                        : BST_UNCHECKED);
    ShowAnswer(dialog, state);
}

LRESULT ShowTargetDialog(HWND owner)
{
    TargetDialogState state;
    FindDrives(&state);
    DialogBoxParamA(AppInstance, "TargetBox", owner, TargetDlgProc, (LPARAM)&state);
    return 0;
}

INT_PTR CALLBACK TargetDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    const TargetDialogState *state =
        (const TargetDialogState *)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
    case WM_INITDIALOG:
        state = (const TargetDialogState *)lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)state);
        FillDriveList(dialog, state);
        FillFileSystems(dialog);
        ChooseBy(dialog, state->driveCount > 0 ? TargetDriveChoice : TargetHandChoice, state);
        SetFocus(GetDlgItem(dialog, state->driveCount > 0 ? TargetDriveList : TargetFileSystem));
        return FALSE; // the focus is set
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        case TargetDriveChoice:
        case TargetHandChoice:
            if (HIWORD(wParam) == BN_CLICKED)
                ChooseBy(dialog, LOWORD(wParam), state);
            return TRUE;
        case TargetDriveList:
            if (HIWORD(wParam) == LBN_SELCHANGE)
                ChooseBy(dialog, TargetDriveChoice, state);
            return TRUE;
        case TargetFileSystem:
            if (HIWORD(wParam) == CBN_SELCHANGE) {
                FillClusterSizes(dialog);
                ChooseBy(dialog, TargetHandChoice, state);
            }
            return TRUE;
        case TargetClusterSize:
            if (HIWORD(wParam) == CBN_SELCHANGE)
                ChooseBy(dialog, TargetHandChoice, state);
            return TRUE;
        case TargetCapacity:
            if (HIWORD(wParam) == EN_CHANGE)
                ChooseBy(dialog, TargetHandChoice, state);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

#endif
