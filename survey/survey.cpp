#include "survey/survey.h"

#include <float.h>
#include <stdlib.h>
#include <string.h>

static_assert(LDBL_MANT_DIG == 64, "the totals need the 80-bit extended format");

const uint32_t ClusterSizeTable[ClusterSizeCount + 1] = {
    512, 1024, 2048, 4096, 8192, 16384, 32768, 65536, 0,
};

const uint32_t AccountedClusterSizes[AccountedSizeCount + 1] = {
    512,    1024,    2048,    4096,    8192,     16384,    32768,    65536,    131072,
    262144, 524288, 1048576, 2097152, 4194304, 8388608, 16777216, 33554432, 0,
};

int AccountedSizeIndex(uint32_t clusterSize)
{
    for (int i = 0; AccountedClusterSizes[i] != 0; i++)
        if (AccountedClusterSizes[i] == clusterSize)
            return i;
    return -1;
}

long double AllocatedAt(const AllocationTotalsRecord *totals, uint32_t clusterSize)
{
    int accounted = AccountedSizeIndex(clusterSize);
    return accounted >= 0 ? totals->AllocatedBytes[accounted] : 0.0L;
}

void InitSurvey(Survey *survey)
{
    memset(survey, 0, sizeof *survey);
    survey->folderDepth = -1;
}

int WantsHiddenEntries(const Survey *survey)
{
    return survey->everything || survey->targetCount > 0;
}

int WantsLinkTargets(const Survey *survey)
{
    return survey->targetCount > 0;
}

const ModelRefusals *RefusalsOf(const Survey *survey, const FileSystemModel *model)
{
    for (int m = 0; m < survey->modelCount && survey->refusals != NULL; m++)
        if (survey->models[m] == model)
            return &survey->refusals[m];
    return NULL;
}

void EndSurvey(Survey *survey)
{
    free(survey->refusals);
    survey->refusals = NULL;
    for (int i = 0; i < survey->bucketCount; i++)
        free(survey->buckets[i].path);
    free(survey->buckets);
    survey->buckets = NULL;
    survey->bucketCount = 0;
    survey->bucketsSize = 0;
}

void SurveyTotals(const Survey *survey, AllocationTotalsRecord *totals)
{
    // One conversion of each exact sum: the same totals for any number of walkers, in any order.
    totals->RawBytes = ExactValue(&survey->rawBytes);
    for (int i = 0; i < AccountedSizeCount; i++)
        totals->AllocatedBytes[i] = ExactValue(&survey->allocatedBytes[i]);
}
