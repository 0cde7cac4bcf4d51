// The cluster size of the volume that holds a path.
#ifndef VORKANTH_SURVEY_CLUSTER_SIZE_H
#define VORKANTH_SURVEY_CLUSTER_SIZE_H

#include <stdint.h>

// Cluster size in bytes of the volume named by the first three characters of path (a drive
// root such as "C:\"); 0 for an empty path or when the platform does not tell. Asks the
// VWIN32 device on the Windows 95/98 family from build 1001 on, GetDiskFreeSpaceA elsewhere.
uint32_t QueryClusterSize(const char *path);

#endif
