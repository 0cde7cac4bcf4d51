// vorkanth-cli: the survey of a folder, for a terminal.
#include <stdio.h>

#include "survey/folder_survey.h"

int main(int argc, char **argv)
{
    // With no argument, the current folder is surveyed.
    const char *path = argc > 1 ? argv[1] : ".";
    SurveyFolder(path);
    printf("%s\n", path);
    printf("%12s %20.0Lf\n", "raw", AllocationTotals.RawBytes);
    // ClusterSizeTable ends at a zero entry; the row for VolumeClusterSize is starred, and each
    // row prints its AllocatedBytes entry without decimals.
    for (int i = 0; ClusterSizeTable[i] != 0; i++)
        printf("%11u%c %20.0Lf\n", ClusterSizeTable[i],
               ClusterSizeTable[i] == VolumeClusterSize ? '*' : ' ',
               AllocationTotals.AllocatedBytes[i]);
    return 0;
}
