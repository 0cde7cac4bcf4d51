// The report as one JSON object, for scripts: the same figures as the text, every count in
// full.
#include <stdlib.h>
#include <string.h>

#include "cli/json_writer.h"
#include "cli/report.h"
#include "display/layout_results.h"
#include "survey/tally.h"

// Writes one row per cluster size in the 0-terminated clusterSizes list, read from
// survey->allocatedBytes at that size's accounted place. Both the exact bytes and their mebibytes
// are written in full. The raw total becomes a long double only for the percentage.
static void WriteRows(JsonWriter *json, const Report *report)
{
    const Survey *survey = report->survey;
    long double raw = ExactValue(&survey->rawBytes);
    JsonArray(json, "rows", 0);
    for (int i = 0; report->clusterSizes[i] != 0; i++) {
        uint32_t size = report->clusterSizes[i];
        const ExactBytes *allocated = &survey->allocatedBytes[AccountedSizeIndex(size)];
        ExactBytes mebibytes = ExactMebibytes(allocated);
        JsonObject(json, NULL, 0);
        JsonUnsigned(json, "cluster_size", size);
        JsonExact(json, "allocated_bytes", allocated);
        JsonExact(json, "megabytes", &mebibytes);
        // With a raw total of 0 there is nothing to take a share of, so percent is null rather
        // than a division by zero.
        if (raw > 0)
            JsonWhole(json, "percent", PercentOf(ExactValue(allocated), raw));
        else
            JsonNull(json, "percent");
        // The loop ends at 0, so no row holds 0, and a volumeClusterSize of 0 (the system does not
        // tell) marks no row.
        JsonBool(json, "marked", size == report->volumeClusterSize);
        JsonEnd(json);
    }
    JsonEnd(json);
}

// What the survey passed over: the counts, then the example paths (the folders the totals lack
// first, then links and hard links, up to the number the survey keeps) and beside each its
// cause, in the same order: null for links and further names.
static void WriteSkipped(JsonWriter *json, const SurveySkipRecord *skips)
{
    JsonObject(json, "skipped", 0);
    JsonUnsigned(json, "unreadable", skips->count[SkipUnreadable]);
    JsonUnsigned(json, "too_long", skips->count[SkipTooLong]);
    JsonUnsigned(json, "links", skips->count[SkipLink]);
    JsonUnsigned(json, "hard_links", skips->count[SkipHardLink]);
    JsonUnsigned(json, "vanished", skips->count[SkipVanished]);
    // Link examples only fill the room the failures leave: with 3 failures, links is at most
    // SkipExampleCount - 3, so both lists together never exceed the number of examples kept.
    int failures = skips->failures;
    int links = skips->links < SkipExampleCount - failures ? skips->links
                                                           : SkipExampleCount - failures;
    JsonArray(json, "examples", 0);
    for (int i = 0; i < failures; i++)
        JsonPath(json, NULL, skips->failureExample[i]);
    for (int i = 0; i < links; i++)
        JsonPath(json, NULL, skips->linkExample[i]);
    JsonEnd(json);
    // reasons follows examples index for index, so reasons[i] is the cause of examples[i]; links
    // get null because they have no cause key.
    JsonArray(json, "reasons", 1);
    for (int i = 0; i < failures; i++)
        JsonString(json, NULL, CauseKey(skips->failureCause[i].reason));
    for (int i = 0; i < links; i++)
        JsonNull(json, NULL);
    JsonEnd(json);
    JsonEnd(json);
}

// Skips classes with no files, so an entry's place in the array is not its class number. The last
// class is open-ended: it has no limit, so up_to is null. Slack comes from ClassSlack at
// profileClusterSize.
static void WriteProfile(JsonWriter *json, const Report *report)
{
    const FileSizeProfile *profile = &report->survey->profile;
    JsonUnsigned(json, "profile_cluster_size", report->profileClusterSize);
    JsonArray(json, "profile", 0);
    for (int c = 0; c < ProfileClassCount; c++) {
        if (profile->files[c] == 0)
            continue;
        JsonObject(json, NULL, 1);
        if (c == ProfileClassCount - 1)
            JsonNull(json, "up_to");
        else
            JsonUnsigned(json, "up_to", ProfileClassLimit(c));
        JsonUnsigned(json, "files", profile->files[c]);
        JsonExact(json, "raw_bytes", &profile->rawBytes[c]);
        ExactBytes slack = ClassSlack(report, c);
        JsonExact(json, "slack_bytes", &slack);
        JsonEnd(json);
    }
    JsonEnd(json);
}

// Folders are written in the order FoldersBySlack gives, and in survey order when it returns null.
// Each folder's slack is its subtree's allocation minus its raw bytes.
static void WriteFolders(JsonWriter *json, const Report *report)
{
    const Survey *survey = report->survey;
    int *order = FoldersBySlack(survey);
    BucketPathBuffer path;
    // The path buffer starts zeroed and is reused by every row's BucketPath. It is released once,
    // after the loop, together with the order array.
    memset(&path, 0, sizeof path);
    JsonUnsigned(json, "folders_cluster_size", report->foldersClusterSize);
    JsonArray(json, "folders", 0);
    for (int i = 0; i < survey->bucketCount; i++) {
        int place = order != NULL ? order[i] : i;
        const FolderBucket *bucket = &survey->buckets[place];
        ExactBytes slack = ExactDifference(&bucket->whole.allocated, &bucket->whole.raw);
        JsonObject(json, NULL, 1);
        JsonPath(json, "path", BucketPath(survey, place, &path));
        JsonSigned(json, "depth", bucket->depth);
        JsonUnsigned(json, "files", bucket->whole.files);
        JsonExact(json, "raw_bytes", &bucket->whole.raw);
        JsonExact(json, "allocated_bytes", &bucket->whole.allocated);
        JsonExact(json, "slack_bytes", &slack);
        JsonBool(json, "partial", bucket->whole.partial);
        JsonEnd(json);
    }
    JsonEnd(json);
    FreeBucketPath(&path);
    free(order);
}

// What the model's format refuses of the folder (warnings: what it only warns of): each kind
// with its count and an example.
static void WriteRefusals(JsonWriter *json, const char *key, const ModelRefusals *refusals,
                          int warnings)
{
    // The array is written even when refusals is null, so the key is always present, as [] when
    // there is nothing to show.
    JsonArray(json, key, 1);
    for (int kind = 0; refusals != NULL && kind < RefusalCount; kind++) {
        // The warnings flag splits the kinds: WarnedCaseTwins appears only in the warnings list,
        // every other kind only in the refused list. Kinds with a count of 0 are left out.
        if (refusals->count[kind] == 0 || (kind == WarnedCaseTwins) != warnings)
            continue;
        JsonObject(json, NULL, 1);
        JsonString(json, "kind", RefusalKey((enum Refusal)kind));
        JsonUnsigned(json, "count", refusals->count[kind]);
        if (refusals->hasExample[kind])
            JsonPath(json, "example", refusals->example[kind]);
        else
            JsonNull(json, "example");
        JsonEnd(json);
    }
    JsonEnd(json);
}

// One object per --target entry, the first targetCount of survey->targets, with targetCosts read
// at the same index. Refusals belong to the model, so two targets of one file system repeat the
// same refused and warnings lists.
static void WriteTargets(JsonWriter *json, const Report *report)
{
    const Survey *survey = report->survey;
    JsonArray(json, "targets", 0);
    for (int i = 0; i < report->targetCount; i++) {
        const TargetCost *cost = &survey->targetCosts[i];
        ExactBytes total;
        // total_bytes is TargetTotal's sum. most_bytes, below, comes from TargetMost and may be
        // larger.
        TargetTotal(cost, &total);
        JsonObject(json, NULL, 1);
        JsonString(json, "file_system", survey->targets[i].model->name);
        JsonUnsigned(json, "cluster_size", survey->targets[i].clusterSize);
        JsonExact(json, "file_bytes", &cost->fileBytes);
        JsonExact(json, "folder_bytes", &cost->folderBytes);
        JsonExact(json, "record_bytes", &cost->recordBytes);
        JsonExact(json, "total_bytes", &total);
        ExactBytes most;
        TargetMost(cost, &most);
        JsonExact(json, "most_bytes", &most);
        JsonUnsigned(json, "too_large_files", cost->tooLargeFiles);
        const ModelRefusals *refusals = RefusalsOf(survey, survey->targets[i].model);
        WriteRefusals(json, "refused", refusals, 0);
        WriteRefusals(json, "warnings", refusals, 1);
        // no_volume is "too_large", "not_mountable_here" or null, as NoVolumeKey decides.
        const char *noVolume = NoVolumeKey(&survey->targets[i], cost);
        if (noVolume != NULL)
            JsonString(json, "no_volume", noVolume);
        else
            JsonNull(json, "no_volume");
        JsonEnd(json);
    }
    JsonEnd(json);
}

// Called only when report->fits is set. The fits flag at the end comes from FolderFits, not from
// comparing the figures written here.
static void WriteFits(JsonWriter *json, const Report *report)
{
    const FitsAnswer *fits = report->fits;
    JsonObject(json, "fits", 1);
    JsonPath(json, "path", fits->path);
    JsonString(json, "file_system", fits->model->name);
    JsonUnsigned(json, "cluster_size", fits->clusterSize);
    JsonUnsigned(json, "free_bytes", fits->freeBytes);
    JsonExact(json, "needed_bytes", &fits->neededBytes);
    // Inode figures appear only where the format counts inodes, marked by a nonzero neededInodes.
    if (fits->neededInodes > 0) {
        JsonUnsigned(json, "free_inodes", fits->freeInodes);
        JsonUnsigned(json, "needed_inodes", fits->neededInodes);
    }
    JsonUnsigned(json, "too_large_files", fits->tooLargeFiles);
    JsonArray(json, "too_large_examples", 1);
    int next = 0;
    // NextTooLarge advances next itself and returns null after the last kept example, so the loop
    // needs no count.
    for (const LargeFileExample *example; (example = NextTooLarge(report, fits->model, &next));) {
        JsonObject(json, NULL, 1);
        JsonPath(json, "path", example->path);
        JsonUnsigned(json, "size", example->size);
        JsonEnd(json);
    }
    JsonEnd(json);
    WriteRefusals(json, "refused", fits->refusals, 0);
    JsonBool(json, "fits", FolderFits(fits));
    JsonEnd(json);
}

// The least images of --image: bytes (whole KiB, or multiples of --image-round), and the same
// in MiB and 512-byte sectors, rounded up; null where no image holds the folder.
static void WriteImages(JsonWriter *json, const Report *report)
{
    JsonArray(json, "images", 0);
    for (int i = 0; i < report->imageCount; i++) {
        const ImageAnswer *image = &report->images[i];
        const ImageSize *size = &image->size;
        // The cluster size chosen for the image wins over the one asked. When both are 0, mkfs
        // chose and nothing is known, so cluster_size is null.
        uint32_t cluster = size->clusterSize != 0 ? size->clusterSize : image->askedCluster;
        JsonObject(json, NULL, 1);
        JsonString(json, "file_system", image->format->name);
        if (cluster != 0)
            JsonUnsigned(json, "cluster_size", cluster);
        else
            JsonNull(json, "cluster_size");
        if (size->bytes != 0) {
            JsonUnsigned(json, "image_bytes", size->bytes);
            // Rounds up to whole MiB: 1048576 bytes gives 1, and 1048577 gives (1048577 + 1048575)
            // >> 20 = 2.
            JsonUnsigned(json, "image_mib", (size->bytes + (1u << 20) - 1) >> 20);
            JsonUnsigned(json, "sectors", size->bytes / 512);
        } else {
            JsonNull(json, "image_bytes");
            JsonNull(json, "image_mib");
            JsonNull(json, "sectors");
        }
        if (size->inodes != 0)
            JsonUnsigned(json, "inodes", size->inodes);
        else
            JsonNull(json, "inodes");
        // limited_by only means something when an image exists, so it is null whenever bytes is 0.
        if (size->bytes != 0)
            JsonString(json, "limited_by",
                       size->limitedBy == ImageLimitedByInodes ? "inodes" : "space");
        else
            JsonNull(json, "limited_by");
        JsonUnsigned(json, "too_large_files", image->tooLargeFiles);
        // Why none holds the folder, where the format says: in the program's words.
        if (size->bytes == 0 && image->tooLargeFiles == 0 && size->noImage != NULL)
            JsonString(json, "no_image", size->noImage);
        else
            JsonNull(json, "no_image");
        WriteRefusals(json, "refused", RefusalsOf(report->survey, image->format->model), 0);
        JsonEnd(json);
    }
    JsonEnd(json);
}

// --capacity: for each target, a volume of the size asked as mkfs makes it. left_bytes is
// negative where the folder needs more than the volume has.
static void WriteCapacity(JsonWriter *json, const Report *report)
{
    // report->capacity has one answer for each of the first targetCount targets, in the same order
    // as survey->targets.
    JsonUnsigned(json, "capacity_bytes", report->capacityBytes);
    JsonArray(json, "capacity", 0);
    for (int i = 0; i < report->targetCount; i++) {
        const CapacityAnswer *answer = &report->capacity[i];
        const SurveyTarget *target = &report->survey->targets[i];
        JsonObject(json, NULL, 1);
        JsonString(json, "file_system", target->model->name);
        JsonUnsigned(json, "cluster_size", target->clusterSize);
        if (answer->made) {
            JsonUnsigned(json, "usable_bytes", answer->capacity.usableBytes);
            JsonExact(json, "needed_bytes", &answer->neededBytes);
            // The usable bytes are widened to ExactBytes so that the comparison with the folder's
            // need is exact, however large the need.
            ExactBytes usable = {answer->capacity.usableBytes, 0};
            if (CompareExact(&answer->neededBytes, &usable) <= 0) {
                ExactBytes left = ExactDifference(&usable, &answer->neededBytes);
                // Here need ≤ usable, so the difference fits in 64 bits and its low part is the
                // whole figure.
                JsonUnsigned(json, "left_bytes", left.low);
            } else {
                ExactBytes missing = ExactDifference(&answer->neededBytes, &usable);
                // The shortfall is negated: usable 1000 with needed 1200 gives left_bytes -200. A
                // shortfall too large for int64 is written as null.
                if (missing.high == 0 && missing.low <= (uint64_t)INT64_MAX)
                    JsonSigned(json, "left_bytes", -(int64_t)missing.low);
                else
                    JsonNull(json, "left_bytes"); // more missing than a signed figure holds
            }
            JsonUnsigned(json, "table_bytes", answer->capacity.tableBytes);
        } else {
            // When mkfs would not make the volume, only the need is known; the volume's figures
            // are null.
            JsonNull(json, "usable_bytes");
            JsonExact(json, "needed_bytes", &answer->neededBytes);
            JsonNull(json, "left_bytes");
            JsonNull(json, "table_bytes");
        }
        if (answer->neededInodes != 0) {
            JsonUnsigned(json, "free_inodes", answer->capacity.freeInodes);
            JsonUnsigned(json, "needed_inodes", answer->neededInodes);
        }
        JsonBool(json, "fits", answer->fits);
        JsonBool(json, "mkfs_default", answer->mkfsDefault);
        JsonEnd(json);
    }
    JsonEnd(json);
}

// Which folders a total holds, and which not.
static void WriteTotalOf(JsonWriter *json, const TotalOfFolders *total)
{
    // All three arrays are always written, possibly empty, so a script can read every key without
    // checking for it.
    JsonArray(json, "paths", 0);
    for (int i = 0; i < total->pathCount; i++)
        JsonPath(json, NULL, total->paths[i]);
    JsonEnd(json);
    JsonArray(json, "inside_another", 0);
    for (int i = 0; i < total->insideCount; i++) {
        JsonObject(json, NULL, 1);
        JsonPath(json, "path", total->inside[i].path);
        JsonPath(json, "within", total->inside[i].within);
        JsonEnd(json);
    }
    JsonEnd(json);
    JsonArray(json, "not_surveyed", 0);
    for (int i = 0; i < total->unsurveyedCount; i++)
        JsonPath(json, NULL, total->unsurveyed[i]);
    JsonEnd(json);
}

void WriteJsonSurvey(JsonWriter *json, const char *key, const Report *report)
{
    const Survey *survey = report->survey;
    // Opens one object under key (null inside an array) and closes it at the end. The sections
    // after the fixed fields appear in a fixed order, each only when its flag or pointer asks for
    // it.
    JsonObject(json, key, 0);
    if (report->total != NULL)
        WriteTotalOf(json, report->total);
    else
        JsonPath(json, "path", report->path);
    JsonExact(json, "raw_bytes", &survey->rawBytes);
    JsonUnsigned(json, "volume_cluster_size", report->volumeClusterSize);
    WriteRows(json, report);
    WriteSkipped(json, &survey->skips);
    // hidden_files and hidden_bytes are present only when WantsHiddenEntries says the survey
    // tracks them.
    if (WantsHiddenEntries(survey)) {
        // What the table's rule leaves out, which a copy carries.
        JsonUnsigned(json, "hidden_files", survey->hiddenFiles);
        JsonExact(json, "hidden_bytes", &survey->hiddenBytes);
    }
    if (report->excluding)
        JsonUnsigned(json, "excluded", survey->excludedEntries);
    // recommended is present only when asked. It is null when no size of the table stays within
    // recommendPercent.
    if (report->recommend) {
        uint32_t recommended = RecommendedClusterSize(report);
        if (recommended != 0)
            JsonUnsigned(json, "recommended", recommended);
        else
            JsonNull(json, "recommended");
    }
    if (report->profile)
        WriteProfile(json, report);
    if (report->folders)
        WriteFolders(json, report);
    if (report->targetCount > 0)
        WriteTargets(json, report);
    if (report->fits != NULL)
        WriteFits(json, report);
    if (report->imageCount > 0)
        WriteImages(json, report);
    if (report->capacity != NULL)
        WriteCapacity(json, report);
    JsonEnd(json);
}

// The whole report is one top-level object, written with a null key on a writer started on out.
void WriteJsonReport(FILE *out, const Report *report)
{
    JsonWriter json;
    JsonStart(&json, out);
    WriteJsonSurvey(&json, NULL, report);
}
