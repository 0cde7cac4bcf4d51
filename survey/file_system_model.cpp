#include "survey/file_system_model.h"

#include <string.h>

const FileSystemModel *const FileSystemModels[FileSystemModelCount] = {
    &Fat32Model, &ExfatModel, &NtfsModel, &Ext4Model, &Ext4InlineModel,
};

const FileSystemModel *FindFileSystemModel(const char *name, int length)
{
    for (int i = 0; i < FileSystemModelCount; i++)
        if ((int)strlen(FileSystemModels[i]->name) == length &&
            strncmp(FileSystemModels[i]->name, name, (size_t)length) == 0)
            return FileSystemModels[i];
    return NULL;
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
