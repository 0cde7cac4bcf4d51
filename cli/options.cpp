/*
 * Reads the command line of vorkanth-cli into a CliOptions, and writes the help and the list of
 * --file-systems. ReadOptions first looks for values that follow an optional-value option after a
 * blank. It then sets the defaults and runs getopt_long over a copy of LongOptions, which is cut
 * short where the walk has no options of its own. Each option's value goes to a parser that either
 * fills options or says what is wrong through Refuse, which makes ReadOptions return OptionsWrong.
 * After the loop it checks options that depend on each other, and points paths at the remaining
 * arguments or at ".". The exclude patterns are heap copies held in options until FreeOptions.
 */
#include "cli/options.h"

#include <errno.h>
#include <getopt.h>
#include <stdlib.h>
#include <string.h>

#include "cli/console.h"
#include "cli/report.h"
#include "cli/terminal_text.h"
#include "survey/tree_walk.h"

// Where the help lists the file systems: all, and those --image takes. WriteUsage puts the
// names of the models there.
#define FileSystemList "@FILE_SYSTEMS@"
#define ImageFileSystemList "@IMAGE_FILE_SYSTEMS@"

// The help in two forms, one per platform; only the non-Windows form lists -j, -x and -l and the
// rules for hard links. WriteUsage passes it through OwnWords and puts names in place of the two
// marks.
static const char UsageText[] =
#ifdef _WIN32
    "Aufruf: vorkanth-cli [--json] [--sizes LISTE] [--recommend[=PROZENT]]\n"
    "                     [--profile[=GRÖSSE]] [--folders[=TIEFE]] [--at GRÖSSE]\n"
    "                     [--target ZIELE] [--fits PFAD] [--image ABBILDER]\n"
    "                     [--image-round GRÖSSE] [--capacity GRÖSSE] [--exclude MUSTER]\n"
    "                     [--exclude-from DATEI] [-a] [ORDNER...]\n"
#else
    "Aufruf: vorkanth-cli [--json] [--sizes LISTE] [--recommend[=PROZENT]]\n"
    "                     [--profile[=GRÖSSE]] [--folders[=TIEFE]] [--at GRÖSSE]\n"
    "                     [--target ZIELE] [--fits PFAD] [--image ABBILDER]\n"
    "                     [--image-round GRÖSSE] [--capacity GRÖSSE] [--exclude MUSTER]\n"
    "                     [--exclude-from DATEI] [-a] [-j N] [-x] [-l]\n"
    "                     [ORDNER...]\n"
#endif
    "\n"
    "Zeigt, wie viel Platz die Dateien von ORDNER (Vorgabe: der aktuelle Ordner) samt\n"
    "Unterordnern bei Clustergrößen von 512 Bytes bis 64 KiB belegen würden: die Summe der\n"
    "Dateigrößen, und je Clustergröße die belegten Bytes, Megabytes und Prozent.\n"
    "Versteckte und Systemdateien zählen nicht mit (unter Linux: Namen mit \".\" vorn), außer\n"
    "mit -a; für --target, --fits und --image zählen sie immer: eine Kopie nimmt sie mit.\n"
    "Verknüpfungen (symbolische Links, Junctions) zählen als Eintrag ohne Größe und werden\n"
    "nie verfolgt, so zählt nichts doppelt.\n"
#ifndef _WIN32
    "Eine Datei mit mehreren Namen (harte Links) zählt einmal, wie bei du.\n"
#endif
    "\n"
    "Mehrere Ordner: jeder bekommt seine Tabelle (und --folders, --profile, --target), dann\n"
    "folgt die Summe über alle; --fits, --image und --capacity antworten für eine Kopie aller\n"
    "zusammen. Ein Ordner, der in einem anderen genannten liegt (oder ihn noch einmal nennt),\n"
    "hat seine Tabelle, zählt in der Summe aber nicht noch einmal.\n"
#ifndef _WIN32
    "Anders als bei du ist jede Tabelle die des Ordners für sich, auch wenn er in einem\n"
    "anderen liegt; nur eine Datei mit mehreren Namen in zwei Ordnern zählt, wie bei du, im\n"
    "ersten.\n"
#endif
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
    "mit Anzahl und einem Pfad: Ordner, die nicht lesbar waren, nicht verfolgte\n"
    "Verknüpfungen und weitere Namen schon gezählter Dateien. Mit --json steht es unter\n"
    "\"skipped\". Pfadlänge und Tiefe sind unbegrenzt.\n"
#endif
    "\n"
    "  --json                 ein JSON-Objekt statt der Tabelle\n"
    "  --sizes LISTE          die Clustergrößen der Tabelle, etwa 4K,64K,2M (K und M, auch\n"
    "                         KiB und MiB, für 1024 und 1024²), oder all: jede Zweierpotenz\n"
    "                         von 512 bis 32M.\n"
    "                         Vorgabe: 512 bis 64K, wie im Fenster\n"
    "  --recommend[=PROZENT]  empfiehlt die größte Clustergröße der Tabelle, die höchstens\n"
    "                         PROZENT (Vorgabe 1) über der Summe der Dateigrößen belegt: große\n"
    "                         Cluster heißen weniger Zuordnungseinheiten und weniger\n"
    "                         Zersplitterung, also ist die größte noch sparsame die beste\n"
    "  --profile[=GRÖSSE]     woher der Verschnitt kommt: die Dateien nach Größenklassen, mit\n"
    "                         ihrem Verschnitt bei GRÖSSE (Vorgabe: die des Datenträgers)\n"
    "  --folders[=TIEFE]      danach ORDNER und seine Ordner bis TIEFE (Vorgabe 1) Ebenen\n"
    "                         darunter, nach Verschnitt geordnet: wo der Platz verloren geht\n"
    "  --at GRÖSSE            die Clustergröße von --folders und --profile (Vorgabe: die des\n"
    "                         Datenträgers)\n"
    "  --target ZIELE         was der Ordner auf einem neu formatierten Datenträger belegt,\n"
    "                         so wie eine Kopie ihn schreibt: versteckte Dateien, Ordner und\n"
    "                         Verwaltung des Dateisystems mitgezählt, und was das Format\n"
    "                         nicht speichern kann (Zeichen in Namen, Verknüpfungen, zu\n"
    "                         große Dateien) genannt. ZIELE ist eine Liste\n"
    "                         DATEISYSTEM[:GRÖSSE],...; ohne GRÖSSE jede Clustergröße, die es\n"
    "                         erlaubt (ntfs wie ntfs-3g schreibt; Windows' eigener Treiber\n"
    "                         kann etwas abweichen). DATEISYSTEM:\n"
    "                         " FileSystemList "\n"
    "  --fits PFAD            passt der Ordner auf den Datenträger von PFAD? Dateisystem und\n"
    "                         Clustergröße vom Datenträger selbst (sonst nennt --target sie,\n"
    "                         genau eines), frei ist, was ein gewöhnlicher Benutzer noch\n"
    "                         schreiben darf; \"passt\" nur, wenn eine Kopie in jeder\n"
    "                         Reihenfolge Platz hat und nichts verweigert wird\n"
    "  --image ABBILDER       das kleinste Abbild, das mkfs (mit seinen Vorgaben) formatiert\n"
    "                         und das den Inhalt des Ordners in seinem Wurzelordner aufnimmt,\n"
    "                         in Bytes, KiB, MiB und Sektoren zu 512 Bytes. ABBILDER ist eine\n"
    "                         Liste DATEISYSTEM[:GRÖSSE],...; ohne GRÖSSE die Clustergröße,\n"
    "                         die mkfs für die Größe selbst wählt. DATEISYSTEM:\n"
    "                         " ImageFileSystemList "\n"
    "  --image-round GRÖSSE   die Abbilder als ganze Vielfache von GRÖSSE (etwa 1M für die\n"
    "                         Ausrichtung einer Partition; Vorgabe 1K)\n"
    "  --capacity GRÖSSE      für jedes Ziel von --target ein Datenträger von GRÖSSE (etwa\n"
    "                         128G; K, M, G, T für 1024 bis 1024^4), wie mkfs ihn formatiert:\n"
    "                         was nutzbar ist, was der Ordner dort belegt, was übrig bleibt,\n"
    "                         ob er passt, was die Tabellen des Formats belegen; \"*\" die\n"
    "                         Clustergröße, die mkfs selbst wählt\n"
    "  --exclude MUSTER       lässt aus, was auf MUSTER passt (mehrfach möglich): Namen und\n"
    "                         Pfade unter ORDNER, wie bei du, mit *, ? und [...]; ein Ordner,\n"
    "                         der passt, wird nicht durchsucht\n"
    "  --exclude-from DATEI   die Muster aus DATEI, eines je Zeile\n"
    "  --file-systems         die bekannten Dateisysteme, je Zeile eines: Name,\n"
    "                         Clustergrößen, ob --target und ob --image es kennt, größte Datei\n"
    "  -a, --all              auch versteckte und Systemdateien zählen in der Tabelle, bei\n"
    "                         --folders und --profile\n"
#ifndef _WIN32
    "  -j, --jobs N           N Threads durchsuchen den Baum (Vorgabe: einer je Prozessor,\n"
    "                         mindestens 8); die Summen sind für jedes N dieselben\n"
    "  -x, --one-file-system  Ordner auf anderen Dateisystemen zählen als Eintrag, werden\n"
    "                         aber nicht durchsucht (wie du -x)\n"
    "  -l, --count-links      jeder Name einer Datei mit mehreren zählt ihre Größe, wie im\n"
    "                         Fenster (wie du -l)\n"
#endif
    "  -h, --help             diese Hilfe\n"
    "  --version              die Version\n"
    "  --                     beendet die Optionen: das Nächste ist ORDNER, auch mit \"-\" vorn\n"
    "\n"
    "Beispiele: passt der Ordner auf meine Karte? Was belegt er auf exFAT mit 128K?\n"
    "  vorkanth-cli --fits /media/karte ~/Urlaub\n"
    "  vorkanth-cli --target exfat:128K,exfat:4K --image fat32:4K ~/Urlaub\n"
    "\n"
#ifndef _WIN32
    "Rückgabewert: 0 vollständig gezählt (auch wenn Verknüpfungen übergangen wurden oder\n"
    "Einträge während der Suche verschwanden: gelöscht oder aus ihrem Ordner verschoben, was\n"
    "nicht zu unterscheiden ist; im selben Ordner umbenannte werden gefunden und gezählt),\n"
    "1 Ordner nicht lesbar, während der Suche verschoben oder Pfad zu lang (die Summe ist\n"
    "unvollständig) oder Schreibfehler,\n"
#else
    "Rückgabewert: 0 vollständig gezählt (auch wenn Verknüpfungen übergangen wurden),\n"
    "1 Ordner nicht lesbar oder Pfad zu lang (die Summe ist unvollständig) oder Schreibfehler,\n"
#endif
    "2 ORDNER ist kein Ordner, nicht lesbar oder sein Pfad zu lang (oder der Datenträger von\n"
    "--fits unbekannt), 3 der Ordner passt nicht (--fits), 64 falscher Aufruf.\n"
    "Bei mehreren Ordnern (und mehreren Gründen) gilt der erste dieser Reihe: 64, 2, 1, 3, 0.\n";

// The help's width: the file systems' names go on lines of their own up to it.
enum { UsageColumns = 89 };

// Writes the names of the models (or of the image formats), joined by ", ", as the rest of a
// line that starts at column, and on further lines indented to it.
static void WriteNames(FILE *out, int column, int images)
{
    // at is the column where the output stands after the last name written; it starts at the
    // column of the mark.
    int at = column;
    int first = 1;
    for (int i = 0; images ? ImageFormats[i] != NULL : FileSystemModels[i] != NULL; i++) {
        const char *name = images ? ImageFormats[i]->name : FileSystemModels[i]->name;
        // The length counts the ", " that goes before every name but the first.
        int length = (int)strlen(name) + (first ? 0 : 2);
        // The + 1 keeps room for the comma that may follow the name. With column 25 and at 80,
        // "exfat" costs 7: 80 + 7 + 1 = 88 stays on the line. A following "ntfs" costs 6: 87 + 6 +
        // 1 = 94 is over 89, so it goes to a new line indented to 25.
        if (!first && at + length + 1 > UsageColumns) {
            fprintf(out, ",\n%*s", column, "");
            at = column;
            // After a break the separator ends the previous line, so this name's length is the
            // name alone.
            length -= 2;
        } else if (!first) {
            fputs(", ", out);
        }
        fputs(name, out);
        at += length;
        first = 0;
    }
}

// Writes the help with the names of the models and image formats in place of the two marks, each
// list wrapped to UsageColumns.
void WriteUsage(FILE *out)
{
    // OwnWords writes UsageText into text, which has 64 bytes beyond the size of UsageText.
    char text[sizeof UsageText + 64];
    OwnWords(UsageText, text, sizeof text);
    const char *at = text;
    for (;;) {
        const char *all = strstr(at, FileSystemList);
        const char *image = strstr(at, ImageFileSystemList);
        // Takes whichever mark comes first in the rest of the text, so the two lists are written
        // in the order the help names them.
        const char *next = all != NULL && (image == NULL || all < image) ? all : image;
        if (next == NULL)
            break;
        fwrite(at, 1, (size_t)(next - at), out);
        // The column for the names is the distance in bytes from the start of the mark's line to
        // the mark.
        const char *lineStart = next;
        while (lineStart > text && lineStart[-1] != '\n')
            lineStart--;
        WriteNames(out, (int)(next - lineStart), next == image);
        // Skips the mark itself, so the search goes on after it.
        at = next + strlen(next == image ? ImageFileSystemList : FileSystemList);
    }
    // Writes the text after the last mark, or the whole text if it has no mark.
    fputs(at, out);
}

// A cluster size as the options take it: 512, 4K, 32M.
static void SizeText(uint32_t size, char *text, int room)
{
    // The largest unit that divides the size evenly: 2097152 gives "2M", 65536 gives "64K", 512
    // gives "512", and 1048576 gives "1M" because M is tried first.
    if (size >= (1u << 20) && size % (1u << 20) == 0)
        snprintf(text, (size_t)room, "%uM", (unsigned)(size >> 20));
    else if (size >= 1024 && size % 1024 == 0)
        snprintf(text, (size_t)room, "%uK", (unsigned)(size >> 10));
    else
        snprintf(text, (size_t)room, "%u", (unsigned)size);
}

// Writes one line of --file-systems.
static void WriteFileSystemLine(FILE *out, const char *name, uint32_t leastCluster,
                                uint32_t mostCluster, int target, int image, uint64_t largestFile)
{
    // Columns are fixed by the widths in the format. An absent flag is written as blanks of its
    // width, so the flags after it stay aligned.
    char least[16], most[16], largest[64] = "", line[160], words[32];
    SizeText(leastCluster, least, sizeof least);
    SizeText(mostCluster, most, sizeof most);
    // A largestFile of 0 writes no size at all.
    if (largestFile != 0)
        snprintf(largest, sizeof largest, "  %s %llu Bytes",
                 OwnWords("größte Datei", words, sizeof words), (unsigned long long)largestFile);
    snprintf(line, sizeof line, "%-12s Cluster %4s bis %-4s%s%s%s", name, least, most,
             target ? "  --target" : "          ", image ? "  --image" : "         ", largest);
    size_t length = strlen(line);
    // Trims the blanks the padding leaves at the end of a line that has no --image flag and no
    // largest file.
    while (length > 0 && line[length - 1] == ' ')
        line[--length] = '\0';
    fprintf(out, "%s\n", line);
}

// Writes every model first, marked --target, and also --image where an image format of the same
// name exists. It then writes the image formats that have no model of their name, marked --image
// only.
void WriteFileSystems(FILE *out)
{
    for (int i = 0; FileSystemModels[i] != NULL; i++) {
        const FileSystemModel *model = FileSystemModels[i];
        const char *name = model->name;
        WriteFileSystemLine(out, name, model->leastCluster, model->mostCluster, 1,
                            FindImageFormat(name, (int)strlen(name)) != NULL, model->largestFile);
    }
    // The image formats that are no target of their own.
    for (int i = 0; ImageFormats[i] != NULL; i++) {
        const ImageFormat *format = ImageFormats[i];
        // Such a format reports the largest file of its own model.
        if (FindFileSystemModel(format->name, (int)strlen(format->name)) == NULL)
            WriteFileSystemLine(out, format->name, format->leastCluster, format->mostCluster, 0,
                                1, format->model->largestFile);
    }
}

// Writes "vorkanth-cli: why: what" to stderr. why goes through OwnWords, and what is made fit for
// the terminal by TerminalText before it is shown.
void Refuse(const char *why, const char *what)
{
    char shown[TerminalTextSize], words[2 * TerminalTextSize + 512];
    TerminalText(what, NamesInUtf8(), shown, sizeof shown);
    Say(stderr, "vorkanth-cli: %s: %s\n", OwnWords(why, words, sizeof words), shown);
}

// Returns the index of a target with the same model and cluster size where one exists, so a
// repeated pair is kept once. Otherwise it appends the pair and returns its new index, or returns
// -1 when MostTargets are held.
int AddTarget(SurveyTarget *targets, int *count, const FileSystemModel *model,
              uint32_t clusterSize)
{
    for (int i = 0; i < *count; i++)
        if (targets[i].model == model && targets[i].clusterSize == clusterSize)
            return i;
    if (*count == MostTargets)
        return -1; // every model at every size fits; nothing else comes here
    targets[*count].model = model;
    targets[*count].clusterSize = clusterSize;
    return (*count)++;
}
// Reads a cluster size such as 4096, 4K or 2M; 0 for anything but a power of two from 512
// bytes to 32 MiB.
static uint32_t ParseClusterSize(const char *text, size_t length)
{
    // Digits are read only while the value is below 2^30. Any further digits are left as trailing
    // text, and trailing text that is not a unit makes the result 0.
    uint64_t value = 0;
    size_t at = 0;
    for (; at < length && text[at] >= '0' && text[at] <= '9' && value < (1u << 30); at++)
        value = value * 10 + (uint64_t)(text[at] - '0');
    if (at == 0)
        return 0;
    // K or M, alone or as KiB and MiB, in either case: powers of 1024.
    int unit = at < length ? text[at] & ~0x20 : 0;
    size_t rest = length - at;
    int binary = rest == 3 && (text[at + 1] & ~0x20) == 'I' && (text[at + 2] & ~0x20) == 'B';
    // "4K" has rest 1 and gives 4096; "64KiB" has rest 3 with "iB" and gives 65536. "4KB" has rest
    // 2, is neither, and gives 0 because text remains after the digits.
    if ((unit == 'K' || unit == 'M') && (rest == 1 || binary))
        value *= unit == 'K' ? 1024 : 1024 * 1024;
    else if (at != length)
        return 0;
    // A value is kept only where AccountedSizeIndex finds it among the accounted sizes and it fits
    // 32 bits.
    return AccountedSizeIndex((uint32_t)value) >= 0 && value <= UINT32_MAX ? (uint32_t)value : 0;
}

// Says why a cluster size given to option cannot be taken: the sizes allowed; and where it
// ends in "KB" or "MB", that K and M stand for 1024 and 1024 squared here, as they do for
// cluster sizes everywhere.
static void RefuseClusterSize(const char *option, const char *value, const char *allowed)
{
    // For "4KB" the message offers "4K" or "4KiB", built from the value without its last byte. For
    // the --target item "exfat:4KB" it offers "exfat:4K" or "exfat:4KiB".
    char why[320];
    size_t length = strlen(value);
    if (length >= 3 && (value[length - 1] & ~0x20) == 'B' &&
        ((value[length - 2] & ~0x20) == 'K' || (value[length - 2] & ~0x20) == 'M'))
        snprintf(why, sizeof why, "Clustergröße in %s: K und M stehen für 1024 und 1024², "
                 "geschrieben %.*s oder %.*siB, nicht mit B", option, (int)length - 1, value,
                 (int)length - 1, value);
    else
        snprintf(why, sizeof why, "ungültige Clustergröße in %s (%s)", option, allowed);
    Refuse(why, value);
}

// Reads the list of --sizes into sizes (0-terminated, smallest first, each once). Returns 1, or
// 0 after saying what was wrong.
static int ParseSizeList(const char *text, uint32_t *sizes)
{
    // chosen marks sizes by their index in AccountedClusterSizes, so a repeated size is kept once
    // and the output follows that table's order. "64K,4K,4K" gives 4096, 65536, 0. sizes needs
    // room for AccountedSizeCount entries and the 0 after them.
    int chosen[AccountedSizeCount] = {0};
    // "all" is taken only alone; it may not appear with other sizes, whether first, in the middle
    // or last.
    if (strcmp(text, "all") == 0) {
        for (int i = 0; i < AccountedSizeCount; i++)
            chosen[i] = 1;
    } else if (strncmp(text, "all,", 4) == 0 || strstr(text, ",all,") != NULL ||
               (strlen(text) > 4 && strcmp(text + strlen(text) - 4, ",all") == 0)) {
        Refuse("all steht in --sizes allein, ohne weitere Größen", text);
        return 0;
    } else {
        for (const char *part = text;;) {
            size_t length = strcspn(part, ",");
            // An empty entry is refused wherever it stands: ",4K", "4K,,8K" and a trailing comma
            // as in "4K," all reach a part of length 0.
            if (length == 0) {
                Refuse("leerer Eintrag in --sizes", text);
                return 0;
            }
            uint32_t size = ParseClusterSize(part, length);
            if (size == 0) {
                char bad[64];
                snprintf(bad, sizeof bad, "%.*s", (int)length, part);
                RefuseClusterSize("--sizes", bad, "Zweierpotenzen von 512 bis 32M, oder all");
                return 0;
            }
            chosen[AccountedSizeIndex(size)] = 1;
            if (part[length] == '\0')
                break;
            part += length + 1;
        }
    }
    int count = 0;
    for (int i = 0; i < AccountedSizeCount; i++)
        if (chosen[i])
            sizes[count++] = AccountedClusterSizes[i];
    sizes[count] = 0;
    return 1;
}

// Reads the list of --target, FS[:SIZE] items joined by commas, into targets; an item without
// SIZE stands for every cluster size its file system allows. Returns the number of targets, or
// -1 after saying what was wrong.
static int ParseTargetList(const char *text, SurveyTarget *targets, int count)
{
    // count comes in as the targets already held, so each further --target adds to them. length
    // runs to the next comma and nameLength to the next colon or comma; for "exfat:128K", length
    // is 10 and nameLength is 5.
    for (const char *part = text;;) {
        size_t length = strcspn(part, ",");
        size_t nameLength = strcspn(part, ":,");
        if (length == 0) {
            Refuse("leerer Eintrag in --target", text);
            return -1;
        }
        char item[64];
        // item is the entry alone, cut to 63 bytes, for the messages.
        snprintf(item, sizeof item, "%.*s", (int)length, part);
        const FileSystemModel *model = FindFileSystemModel(part, (int)nameLength);
        if (model == NULL) {
            char names[256], why[320];
            FileSystemNames(names, sizeof names);
            snprintf(why, sizeof why, "unbekanntes Dateisystem in --target (%s)", names);
            Refuse(why, item);
            return -1;
        }
        if (nameLength < length) {
            uint32_t size = ParseClusterSize(part + nameLength + 1, length - nameLength - 1);
            // A size must both parse and be one that the model allows. A second colon, as in
            // "exfat:4K:x", leaves "4K:x" to ParseClusterSize, which refuses it.
            if (size == 0 || !ModelAllowsCluster(model, size)) {
                char allowed[160];
                snprintf(allowed, sizeof allowed, "%s erlaubt %u bis %u Bytes", model->name,
                         (unsigned)model->leastCluster, (unsigned)model->mostCluster);
                RefuseClusterSize("--target", item, allowed);
                return -1;
            }
            AddTarget(targets, &count, model, size);
        } else {
            // Without a size, every accounted cluster size the model allows becomes a target.
            for (int i = 0; AccountedClusterSizes[i] != 0; i++)
                if (ModelAllowsCluster(model, AccountedClusterSizes[i]))
                    AddTarget(targets, &count, model, AccountedClusterSizes[i]);
        }
        if (part[length] == '\0')
            return count;
        part += length + 1;
    }
}

// Reads the bound of --recommend in per cent: a decimal number of at least 0 with a point or a
// comma before its fraction, such as 1, 0.5 or 0,5; nothing else (no exponent, no hex).
static int ParsePercent(const char *text, long double *percent)
{
    // Digits before the separator build the whole part, and each digit after it adds a tenth of
    // the previous scale. "0,5" gives 0 + 0.1 × 5 = 0.5.
    long double value = 0;
    const char *at = text;
    for (; *at >= '0' && *at <= '9'; at++)
        value = value * 10 + (*at - '0');
    // No leading digit means no number, so a sign, a blank or an empty text is refused.
    if (at == text)
        return 0;
    if (*at == '.' || *at == ',') {
        const char *fraction = ++at;
        long double scale = 1;
        for (; *at >= '0' && *at <= '9'; at++) {
            scale /= 10;
            value += scale * (*at - '0');
        }
        // A separator with no digit after it, as in "1.", is refused.
        if (at == fraction)
            return 0;
    }
    *percent = value;
    // The value is stored before the final check, so *percent is also written for a text refused
    // because of trailing bytes, as in "5%", or for a value of 1e6 or more.
    return *at == '\0' && value < 1e6L;
}

// Writes percent with up to six decimals, trailing zeros removed and a decimal comma. 0.5 is
// written as "0.500000", trimmed to "0.5" and shown as "0,5"; 1 becomes "1." and then "1".
void PercentText(long double percent, char *text, int size)
{
    snprintf(text, (size_t)size, "%.6Lf", percent);
    char *point = strchr(text, '.');
    // Where snprintf wrote no '.', as a locale with another decimal sign does, the text stays as
    // it is.
    if (point == NULL)
        return;
    char *end = point + strlen(point);
    while (end > point + 1 && end[-1] == '0')
        *--end = '\0';
    if (end == point + 1)
        *point = '\0'; // a whole number
    else
        *point = ',';
}

// Reads the number of threads of --jobs; 0 for anything but a whole number from 1 to MostJobs.
static int ParseJobs(const char *text)
{
    // Requiring the first byte to be 1 to 9 refuses "0", "+3", " 3" and "-1" before strtol, which
    // would accept a sign or blanks.
    if (text == NULL || *text < '1' || *text > '9')
        return 0;
    char *end = NULL;
    long jobs = strtol(text, &end, 10);
    // strtol must use up the whole text. A number too large for long is clamped to LONG_MAX, which
    // is above MostJobs and so gives 0.
    return *end == '\0' && jobs >= 1 && jobs <= MostJobs ? (int)jobs : 0;
}

// The most levels below the folder that --folders shows: far beyond any screen.
enum { MostFolderDepth = 1000 };

// Reads the depth of --folders: a whole number from 0 to MostFolderDepth; -1 for anything else.
static int ParseDepth(const char *text)
{
    // A leading digit is required, so strtol never sees a sign and the depth cannot be negative.
    if (*text < '0' || *text > '9')
        return -1;
    char *end = NULL;
    long depth = strtol(text, &end, 10);
    return *end == '\0' && depth <= MostFolderDepth ? (int)depth : -1;
}

// Reads the one cluster size an option takes into *size; says what was wrong and returns 0 for
// anything but a power of two from 512 bytes to 32 MiB.
static int ReadClusterSizeOption(const char *option, const char *text, uint32_t *size)
{
    *size = ParseClusterSize(text, strlen(text));
    if (*size == 0)
        RefuseClusterSize(option, text, "Zweierpotenzen von 512 bis 32M");
    return *size != 0;
}

// The long options' codes beyond the short letters.
enum {
    // Long-only codes start at 256, beyond any byte, so they never equal a short letter;
    // OptionAsGiven tells the two apart by this bound.
    OptionJson = 256,
    OptionSizes,
    OptionRecommend,
    OptionProfile,
    OptionTarget,
    OptionFits,
    OptionImage,
    OptionImageRound,
    OptionCapacity,
    OptionExclude,
    OptionExcludeFrom,
    OptionVersion,
    OptionFileSystems,
    OptionFolders,
    OptionAt,
};

// The walk's own options must stay last, starting at FirstWalkOption, because ReadOptions cuts its
// copy of this table at CommonOptionCount.
static const struct option LongOptions[] = {
    {"json", no_argument, NULL, OptionJson},
    {"sizes", required_argument, NULL, OptionSizes},
    {"recommend", optional_argument, NULL, OptionRecommend},
    {"profile", optional_argument, NULL, OptionProfile},
    {"target", required_argument, NULL, OptionTarget},
    {"fits", required_argument, NULL, OptionFits},
    {"image", required_argument, NULL, OptionImage},
    {"image-round", required_argument, NULL, OptionImageRound},
    {"capacity", required_argument, NULL, OptionCapacity},
    {"exclude", required_argument, NULL, OptionExclude},
    {"exclude-from", required_argument, NULL, OptionExcludeFrom},
    {"folders", optional_argument, NULL, OptionFolders},
    {"at", required_argument, NULL, OptionAt},
    {"help", no_argument, NULL, 'h'},
    {"version", no_argument, NULL, OptionVersion},
    {"file-systems", no_argument, NULL, OptionFileSystems},
    {"all", no_argument, NULL, 'a'},
    // The Linux walk's own; the Windows programs know none of them.
    {"jobs", required_argument, NULL, 'j'},
    {"one-file-system", no_argument, NULL, 'x'},
    {"count-links", no_argument, NULL, 'l'},
    {NULL, 0, NULL, 0},
};

// The Linux walk's first option in LongOptions: those before it are known everywhere, the
// walk's own follow it.
static const char FirstWalkOption[] = "jobs";

// Counts the entries before FirstWalkOption, or all of them where it is not in the table.
static int CommonOptionCount(void)
{
    int count = 0;
    while (LongOptions[count].name != NULL && strcmp(LongOptions[count].name, FirstWalkOption) != 0)
        count++;
    return count;
}

// The name of the option the last call of getopt_long could not take, as given: "-q",
// "--fast", "--sizes".
static void OptionAsGiven(char **argv, char *text, int size)
{
    // After a short option, optopt holds its letter. After a long option, optopt is 0 or its code
    // of 256 or more, so the name is taken from the argument getopt_long last stepped past.
    if (optopt != 0 && optopt < 256)
        snprintf(text, (size_t)size, "-%c", optopt);
    else
        snprintf(text, (size_t)size, "%s", argv[optind - 1]);
}

// Reads the list of --image into options: each a format, with a cluster size, or without one
// where the format's mkfs chooses it by the image's size. Returns 1, or 0 after saying what was
// wrong.
static int ParseImageList(const char *text, CliOptions *options)
{
    // Each further --image adds to the images already held. A cluster size of 0 stands for the
    // size that mkfs chooses for the image.
    for (const char *part = text;;) {
        size_t length = strcspn(part, ",");
        size_t nameLength = strcspn(part, ":,");
        char item[64], why[320];
        snprintf(item, sizeof item, "%.*s", (int)length, part);
        if (length == 0) {
            Refuse("leerer Eintrag in --image", text);
            return 0;
        }
        const ImageFormat *format = FindImageFormat(part, (int)nameLength);
        if (format == NULL) {
            char names[256];
            ImageFormatNames(names, sizeof names);
            snprintf(why, sizeof why, "unbekanntes Dateisystem in --image (%s)", names);
            Refuse(why, item);
            return 0;
        }
        uint32_t size = 0;
        if (nameLength < length) {
            size = ParseClusterSize(part + nameLength + 1, length - nameLength - 1);
            // The bounds are the format's own least and most cluster sizes.
            if (size == 0 || size < format->leastCluster || size > format->mostCluster) {
                snprintf(why, sizeof why, "%s erlaubt %u bis %u Bytes", format->name,
                         (unsigned)format->leastCluster, (unsigned)format->mostCluster);
                RefuseClusterSize("--image", item, why);
                return 0;
            }
        } else if (format->choices == 0) {
            snprintf(why, sizeof why, "--image braucht für %s eine Clustergröße (%s:GRÖSSE)",
                     format->name, format->name);
            Refuse(why, item);
            return 0;
        }
        if (options->imageCount == MostImages) {
            snprintf(why, sizeof why, "mehr als %d Abbilder in --image", (int)MostImages);
            Refuse(why, item);
            return 0;
        }
        options->images[options->imageCount].format = format;
        options->images[options->imageCount].clusterSize = size;
        options->imageCount++;
        if (part[length] == '\0')
            return 1;
        part += length + 1;
    }
}

// Reads the size of --image-round: whole KiB, as 4096, 4K, 1M or 1G; 0 for anything else.
static uint64_t ParseImageRound(const char *text)
{
    // The value must be a whole multiple of 1024, from 1 KiB up to 1 TiB. "1M" is taken; "1500"
    // gives 0.
    uint64_t value = ParseByteSize(text);
    return value >= 1024 && value % 1024 == 0 && value <= ((uint64_t)1 << 40) ? value : 0;
}

// --capacity answers for the targets of --target: there must be some, and a layout of each
// one's file system. Says what is missing where not.
static int CapacityKnowsTargets(const CliOptions *options)
{
    // This is checked only after every option has been read, so --capacity may come before or
    // after --target.
    if (options->targetCount == 0) {
        Refuse("--capacity braucht --target: die Dateisysteme des Datenträgers", "--capacity");
        return 0;
    }
    for (int i = 0; i < options->targetCount; i++)
        if (options->targets[i].model->capacity == NULL) {
            char why[160];
            snprintf(why, sizeof why, "--capacity kennt die Aufteilung durch mkfs nicht für");
            Refuse(why, options->targets[i].model->name);
            return 0;
        }
    return 1;
}

// Tells whether an argument with one dash spells a long option's name, up to any "=". "-json" and
// "-all" do. "-a", "-j4", "-" and anything starting with "--" do not. It checks the full
// LongOptions, so "-jobs" is recognised even where the walk has no options.
static int IsLongNameWithOneDash(const char *argument)
{
    if (argument[0] != '-' || argument[1] == '-')
        return 0;
    size_t length = strcspn(argument + 1, "=");
    for (const struct option *option = LongOptions; option->name != NULL; option++)
        if (strlen(option->name) == length && strncmp(option->name, argument + 1, length) == 0)
            return 1;
    return 0;
}

// Afterwards excludes is NULL and the counts are 0, so a second call frees nothing.
void FreeOptions(CliOptions *options)
{
    for (int i = 0; i < options->excludeCount; i++)
        free(options->excludes[i]);
    free(options->excludes);
    options->excludes = NULL;
    options->excludeCount = options->excludeSize = 0;
}

// Adds a pattern of length bytes to what the survey leaves out. Returns 0, after saying so,
// without memory for it.
static int AddExclude(CliOptions *options, const char *pattern, size_t length)
{
    // The array grows from 0 to 16, 48, 112 entries (twice the size plus 16). If realloc fails,
    // the old array stays in options.
    if (options->excludeCount == options->excludeSize) {
        int size = options->excludeSize * 2 + 16;
        char **grown = (char **)realloc(options->excludes, (size_t)size * sizeof *grown);
        if (grown == NULL) {
            Refuse("kein Speicher für die Muster von --exclude", pattern);
            return 0;
        }
        options->excludes = grown;
        options->excludeSize = size;
    }
    // Each pattern is stored as its own copy ending in a NUL, owned by options until FreeOptions.
    char *copy = (char *)malloc(length + 1);
    if (copy == NULL) {
        Refuse("kein Speicher für die Muster von --exclude", pattern);
        return 0;
    }
    memcpy(copy, pattern, length);
    copy[length] = '\0';
    options->excludes[options->excludeCount++] = copy;
    return 1;
}

// The longest line of --exclude-from's file.
enum { ExcludeLineSize = 4096 };

// Reads the patterns of --exclude-from, one a line (empty lines passed over). Returns 0 after
// saying what is wrong: a file that is not there, a folder, one it may not read, a line too long.
static int ReadExcludeFile(CliOptions *options, const char *path)
{
    // A path that does not exist, or that is a folder, is refused before fopen so that the message
    // can say which of the two it is.
    if (!PathExists(path) || PathIsFolder(path)) {
        Refuse(PathIsFolder(path) ? "--exclude-from: ein Ordner, keine Datei"
                                  : "--exclude-from: gibt es nicht", path);
        return 0;
    }
    FILE *file = fopen(path, "r");
    if (file == NULL) {
        char why[160], words[128];
        snprintf(why, sizeof why, "--exclude-from: %s",
                 CauseText(CauseOfErrno(errno), words, sizeof words));
        Refuse(why, path);
        return 0;
    }
    char line[ExcludeLineSize];
    int ok = 1;
    // The loop stops at the first failure to store a pattern or the first line that is too long.
    while (ok && fgets(line, sizeof line, file) != NULL) {
        size_t length = strlen(line);
        // A full buffer whose last byte is not a newline, with the file not yet at its end, is
        // taken to be a longer line.
        if (length == sizeof line - 1 && line[length - 1] != '\n' && !feof(file)) {
            Refuse("--exclude-from: Zeile länger als 4095 Bytes in", path);
            ok = 0;
            break;
        }
        // Strips both "\n" and "\r\n" endings. A line that is empty after this is skipped, while
        // blanks inside a line stay part of the pattern.
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
            line[--length] = '\0';
        if (length > 0)
            ok = AddExclude(options, line, length);
    }
    // fgets returns NULL on a read error as well as at the end of the file; ferror tells the two
    // apart.
    if (ok && ferror(file)) {
        Refuse("--exclude-from: nicht lesbar", path);
        ok = 0;
    }
    fclose(file);
    return ok;
}

// An option whose value is optional takes it only after "=": "--recommend 5" leaves 5 to be a
// folder. Where what follows such an option names nothing on disk, that is said for what it
// likely is. Returns 0 after saying it.
static int ValueAfterBlank(int argc, char **argv)
{
    // Runs over the raw argv before getopt_long and stops at "--". With "--recommend 5" and no
    // file or folder named 5, it refuses and suggests "--recommend=5". If 5 does exist, it is left
    // to be a folder. A following word that starts with "-" is left to getopt_long.
    static const char *const optional[] = {"--recommend", "--profile", "--folders"};
    for (int i = 1; i + 1 < argc && strcmp(argv[i], "--") != 0; i++)
        for (const char *name : optional)
            if (strcmp(argv[i], name) == 0 && argv[i + 1][0] != '-' && argv[i + 1][0] != '\0' &&
                !PathExists(argv[i + 1])) {
                char why[160];
                snprintf(why, sizeof why, "%s nimmt einen Wert nur nach \"=\" (%s=%s), sonst "
                         "ist er ein Ordner, den es nicht gibt", name, name, argv[i + 1]);
                Refuse(why, argv[i + 1]);
                return 0;
            }
    return 1;
}

// On OptionsSurvey, options holds every value read. Help, version and --file-systems return as
// soon as they are met, and the options after them are not read. A refusal returns OptionsWrong
// after the message has been written.
enum OptionsOutcome ReadOptions(int argc, char **argv, CliOptions *options)
{
    if (!ValueAfterBlank(argc, argv))
        return OptionsWrong;
    memset(options, 0, sizeof *options);
    // The defaults: the table's sizes, a 1 per cent bound for --recommend, folders at -1 for "not
    // asked", and rounding of images to 1 KiB.
    memcpy(options->sizes, ClusterSizeTable, sizeof ClusterSizeTable);
    options->recommendPercent = 1;
    options->folders = -1;
    options->imageRound = 1024;

    struct option known[sizeof LongOptions / sizeof LongOptions[0]];
    memcpy(known, LongOptions, sizeof known);
    if (!WalkHasOptions())
        memset(&known[CommonOptionCount()], 0, sizeof known[0]);
    // The leading ':' makes getopt_long return ':' for a missing value instead of '?', so the two
    // get different messages.
    const char *shortOptions = WalkHasOptions() ? ":haj:xl" : ":ha";

    opterr = 0; // the messages are ours, in German
    // Setting optind to 1 starts the scan at the first argument after the program's name.
    optind = 1;
    for (;;) {
        // previous is the index of the argument this call reads, kept to look at the argument as
        // the user wrote it.
        int previous = optind;
        int code = getopt_long(argc, argv, shortOptions, known, NULL);
        if (code == -1)
            break;
        // An argument such as "-json": the user meant the long name, not -j with "son".
        if (previous < argc && IsLongNameWithOneDash(argv[previous])) {
            char hint[96];
            snprintf(hint, sizeof hint, "unbekannte Option (gemeint: -%s?)", argv[previous]);
            Refuse(hint, argv[previous]);
            return OptionsWrong;
        }
        char given[128];
        switch (code) {
        case OptionJson:
            options->json = 1;
            break;
        case OptionSizes:
            if (!ParseSizeList(optarg, options->sizes))
                return OptionsWrong;
            break;
        case OptionRecommend:
            options->recommend = 1;
            if (optarg != NULL && !ParsePercent(optarg, &options->recommendPercent)) {
                Refuse("--recommend braucht eine Zahl ab 0 (Prozent, etwa 1 oder 0,5)", optarg);
                return OptionsWrong;
            }
            break;
        case OptionProfile:
            options->profile = 1;
            if (optarg != NULL && !ReadClusterSizeOption("--profile", optarg, &options->profileSize))
                return OptionsWrong;
            break;
        case OptionFolders:
            options->folders = 1;
            if (optarg != NULL) {
                options->folders = ParseDepth(optarg);
                if (options->folders < 0) {
                    Refuse("--folders braucht eine Tiefe von 0 bis 1000", optarg);
                    return OptionsWrong;
                }
            }
            break;
        case OptionAt:
            if (!ReadClusterSizeOption("--at", optarg, &options->atSize))
                return OptionsWrong;
            break;
        case OptionTarget:
            // The current count is passed in so that repeated --target options add up. A -1 ends
            // the reading.
            options->targetCount = ParseTargetList(optarg, options->targets, options->targetCount);
            if (options->targetCount < 0)
                return OptionsWrong;
            break;
        case OptionFits:
            // fitsPath points into argv; it is not copied.
            options->fitsPath = optarg;
            break;
        case OptionImage:
            if (!ParseImageList(optarg, options))
                return OptionsWrong;
            break;
        case OptionExclude:
            if (optarg[0] == '\0') {
                Refuse("leeres Muster in --exclude", "--exclude");
                return OptionsWrong;
            }
            if (!AddExclude(options, optarg, strlen(optarg)))
                return OptionsWrong;
            break;
        case OptionExcludeFrom:
            if (!ReadExcludeFile(options, optarg))
                return OptionsWrong;
            break;
        case OptionCapacity:
            // ParseByteSize returning 0 counts as a refused size.
            options->capacityBytes = ParseByteSize(optarg);
            if (options->capacityBytes == 0) {
                Refuse("--capacity braucht eine Größe in Bytes oder mit K, M, G oder T, etwa 128G",
                       optarg);
                return OptionsWrong;
            }
            break;
        case OptionImageRound:
            options->imageRound = ParseImageRound(optarg);
            if (options->imageRound == 0) {
                Refuse("--image-round braucht eine Größe in ganzen KiB wie 4K oder 1M", optarg);
                return OptionsWrong;
            }
            break;
        case 'j':
            // 'j', 'x' and 'l' can only come back where shortOptions and known include them.
            options->jobs = ParseJobs(optarg);
            if (options->jobs == 0) {
                Refuse("--jobs braucht eine Zahl von 1 bis 256", optarg);
                return OptionsWrong;
            }
            break;
        case 'x':
            options->oneFileSystem = 1;
            break;
        case 'l':
            options->eachHardLink = 1;
            break;
        case 'a':
            options->everything = 1;
            break;
        case 'h':
            return OptionsHelp;
        case OptionVersion:
            return OptionsVersion;
        case OptionFileSystems:
            return OptionsFileSystems;
        // Only a missing value of an option that requires one ends up here.
        case ':':
            OptionAsGiven(argv, given, sizeof given);
            Refuse("braucht einen Wert", given);
            return OptionsWrong;
        default: // '?': a name no option has, or the prefix of more than one
            OptionAsGiven(argv, given, sizeof given);
            Refuse("unbekannte Option", given);
            // The full help follows the message for an unknown option, set off by a blank line.
            fputc('\n', stderr);
            WriteUsage(stderr);
            return OptionsWrong;
        }
    }
    // Both checks run after every option is read, so the order of options on the line does not
    // matter.
    if (options->capacityBytes != 0 && !CapacityKnowsTargets(options))
        return OptionsWrong;
    // folders stays at -1 unless --folders was given, so --at with neither --folders nor --profile
    // is refused.
    if (options->atSize != 0 && options->folders < 0 && !options->profile) {
        Refuse("--at gibt die Clustergröße von --folders und --profile an, und keines ist "
               "gegeben", "--at");
        return OptionsWrong;
    }
    // here is static, so paths still points at valid storage after ReadOptions returns.
    static const char *const here[] = {"."};
    // The folders are argv from optind on, where getopt_long leaves them. Without any folder, the
    // current folder "." is the one path.
    options->paths = optind < argc ? (const char *const *)argv + optind : here;
    options->pathCount = optind < argc ? argc - optind : 1;
    return OptionsSurvey;
}
