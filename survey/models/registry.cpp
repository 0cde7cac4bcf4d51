// The file systems the survey models: one line each. A new one is a file of its own in this
// folder and its line here; the options, the volumes --fits recognises and the help all read
// this list.
#include "survey/models/file_system_model.h"

#include <stdio.h>
#include <string.h>

extern const FileSystemModel Fat32Model;
extern const FileSystemModel ExfatModel;
extern const FileSystemModel NtfsModel;
extern const FileSystemModel Ext4Model;
extern const FileSystemModel Ext4InlineModel;

const FileSystemModel *const FileSystemModels[] = {
    &Fat32Model, &ExfatModel, &NtfsModel, &Ext4Model, &Ext4InlineModel,
    NULL,
};

static_assert(sizeof FileSystemModels / sizeof FileSystemModels[0] <= MostFileSystemModels + 1,
              "MostFileSystemModels bounds the models a survey may use");

const FileSystemModel *FindFileSystemModel(const char *name, int length)
{
    for (int i = 0; FileSystemModels[i] != NULL; i++) {
        const char *known = FileSystemModels[i]->name;
        int same = (int)strlen(known) == length;
        for (int at = 0; same && at < length; at++) // in any case: "FAT32" as Windows names it
            same = (name[at] >= 'A' && name[at] <= 'Z' ? name[at] - 'A' + 'a' : name[at]) ==
                   known[at];
        if (same)
            return FileSystemModels[i];
    }
    return NULL;
}

void FileSystemNames(char *text, int size)
{
    int used = 0;
    text[0] = '\0';
    for (int i = 0; FileSystemModels[i] != NULL; i++) {
        int written = snprintf(text + used, (size_t)(size - used), "%s%s", used > 0 ? ", " : "",
                               FileSystemModels[i]->name);
        if (written < 0 || written >= size - used)
            return; // cut: the buffer holds every name there is
        used += written;
    }
}

int ModelAllowsCluster(const FileSystemModel *model, uint32_t clusterSize)
{
    return clusterSize >= model->leastCluster && clusterSize <= model->mostCluster &&
           (clusterSize & (clusterSize - 1)) == 0;
}

void TargetTotal(const TargetCost *cost, ExactBytes *total)
{
    *total = cost->fileBytes;
    AddExactBytes(total, &cost->folderBytes);
    AddExactBytes(total, &cost->recordBytes);
}

void TargetMost(const TargetCost *cost, ExactBytes *most)
{
    TargetTotal(cost, most);
    AddExactBytes(most, &cost->mostExtraBytes);
}

// Whether a blank-separated list holds word.
static int ListHolds(const char *list, const char *word)
{
    size_t length = strlen(word);
    for (const char *at = list; at != NULL && *at != '\0';) {
        size_t part = strcspn(at, " ");
        if (part == length && strncmp(at, word, length) == 0)
            return 1;
        at += part;
        at += strspn(at, " ");
    }
    return 0;
}

const FileSystemModel *ModelOfMount(const char *mountType, const unsigned char *start,
                                    uint32_t *clusterSize)
{
    if (start != NULL)
        for (int i = 0; FileSystemModels[i] != NULL; i++)
            if (FileSystemModels[i]->readSignature != NULL &&
                FileSystemModels[i]->readSignature(start, clusterSize))
                return FileSystemModels[i];
    for (int i = 0; FileSystemModels[i] != NULL; i++)
        if (ListHolds(FileSystemModels[i]->mountTypes, mountType))
            return FileSystemModels[i];
    return NULL;
}

const FileSystemModel *ModelOfWindowsName(const char *name)
{
    for (int i = 0; FileSystemModels[i] != NULL; i++) {
        const char *own = FileSystemModels[i]->windowsName;
        if (own == NULL)
            continue;
        // Windows names them in its own case ("exFAT", "NTFS"); a driver may not.
        size_t length = strlen(own);
        int same = strlen(name) == length;
        for (size_t c = 0; same && c < length; c++) {
            char a = name[c], b = own[c];
            if (a >= 'a' && a <= 'z')
                a = (char)(a - 'a' + 'A');
            if (b >= 'a' && b <= 'z')
                b = (char)(b - 'a' + 'A');
            same = a == b;
        }
        if (same)
            return FileSystemModels[i];
    }
    return NULL;
}
