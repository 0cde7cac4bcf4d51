/*
 * Keeps the table of file system models and the helpers they share: finding a model by its
 * --target name, checking a cluster size, adding and converting 128-bit byte counts, and decoding
 * one UTF-8 character.
 */
#include "survey/file_system_model.h"

#include <string.h>

const FileSystemModel *const FileSystemModels[FileSystemModelCount] = {
    &Fat32Model, &ExfatModel, &NtfsModel, &Ext4Model, &Ext4InlineModel,
};

long double ExactValue(const ExactBytes *bytes)
{
    return (long double)bytes->high * 18446744073709551616.0L + (long double)bytes->low;
}

const FileSystemModel *FindFileSystemModel(const char *name, int length)
{
    // Comparing the lengths first keeps "ext4" from matching a name that only starts with it; name
    // need not end in a zero byte.
    for (int i = 0; i < FileSystemModelCount; i++)
        if ((int)strlen(FileSystemModels[i]->name) == length &&
            strncmp(FileSystemModels[i]->name, name, (size_t)length) == 0)
            return FileSystemModels[i];
    return NULL;
}

int ModelAllowsCluster(const FileSystemModel *model, uint32_t clusterSize)
{
    // A power of two has one bit set, so x & (x - 1) clears it: 4096 & 4095 is 0.
    return clusterSize >= model->leastCluster && clusterSize <= model->mostCluster &&
           (clusterSize & (clusterSize - 1)) == 0;
}

void TargetTotal(const TargetCost *cost, ExactBytes *total)
{
    *total = cost->fileBytes;
    AddExactBytes(total, &cost->folderBytes);
    AddExactBytes(total, &cost->recordBytes);
}

uint32_t Utf8CodePoint(const unsigned char *at, const unsigned char *end, int *length)
{
    int n = *at < 0x80            ? 1
            : (*at & 0xE0) == 0xC0 ? 2
            : (*at & 0xF0) == 0xE0 ? 3
            : (*at & 0xF8) == 0xF0 ? 4
                                   : 0;
    *length = 1;
    // A bad lead byte, or a sequence cut off by end, leaves *length at 1.
    if (n == 0 || at + n > end)
        return 0;
    // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four; C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
    uint32_t c = n == 1 ? *at : (uint32_t)(*at & (0x7F >> n));
    for (int i = 1; i < n; i++) {
        if ((at[i] & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (at[i] & 0x3F);
    }
    *length = n;
    return c;
}
