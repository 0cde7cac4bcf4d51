// mke2fs.conf as mke2fs reads it (misc/mke2fs.c, PRS and parse_fs_type): sections in brackets,
// "name = value" relations, and in [fs_types] one subsection "type = { ... }" per type. A
// setting comes from [defaults], overridden by each type mke2fs uses in turn: the file
// system's kind, then the size's.
#include "survey/images/mke2fs_conf.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// mke2fs's own settings where there is no mke2fs.conf: e2fsprogs 1.47.0's misc/mke2fs.conf.in,
// built in as misc/default_profile.c. Debian builds its mke2fs from its own file, which lacks
// orphan_file and metadata_csum_seed; either way the file usually there is Debian's.
static const char BuiltInConf[] =
    "[defaults]\n"
    "	base_features = sparse_super,large_file,filetype,resize_inode,dir_index,ext_attr\n"
    "	default_mntopts = acl,user_xattr\n"
    "	enable_periodic_fsck = 0\n"
    "	blocksize = 4096\n"
    "	inode_size = 256\n"
    "	inode_ratio = 16384\n"
    "\n"
    "[fs_types]\n"
    "	ext3 = {\n"
    "		features = has_journal\n"
    "	}\n"
    "	ext4 = {\n"
    "		features = has_journal,extent,huge_file,flex_bg,metadata_csum,"
    "metadata_csum_seed,64bit,dir_nlink,extra_isize,orphan_file\n"
    "	}\n"
    "	small = {\n"
    "		blocksize = 1024\n"
    "		inode_ratio = 4096\n"
    "	}\n"
    "	floppy = {\n"
    "		blocksize = 1024\n"
    "		inode_ratio = 8192\n"
    "	}\n"
    "	big = {\n"
    "		inode_ratio = 32768\n"
    "	}\n"
    "	huge = {\n"
    "		inode_ratio = 65536\n"
    "	}\n";

void ReadMke2fsConf(Mke2fsConf *conf)
{
    conf->text[0] = '\0';
#ifndef _WIN32
    const char *path = getenv("MKE2FS_CONFIG"); // mke2fs's own way to name another file
    FILE *file = fopen(path != NULL ? path : "/etc/mke2fs.conf", "r");
    if (file != NULL) {
        size_t length = fread(conf->text, 1, sizeof conf->text - 1, file);
        conf->text[length] = '\0';
        fclose(file);
        return;
    }
#endif
    memcpy(conf->text, BuiltInConf, sizeof BuiltInConf);
}

// Room for a section's, a type's and a relation's name, and a relation's value; longer ones are
// cut, and then match nothing mke2fs asks for.
enum { ConfNameSize = 64, ConfValueSize = 256 };

static int IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Copies at most size - 1 bytes of [from, to) into into, ended.
static void CopyCut(const char *from, const char *to, char *into, int size)
{
    int length = (int)(to - from) < size - 1 ? (int)(to - from) : size - 1;
    memcpy(into, from, (size_t)length);
    into[length] = '\0';
}

// The value of relation name (null: any relation) in [section], inside "type = {...}" where
// type is not null, else at the section's top; the first in the file (profile_get_string).
// Returns 1 and the value in value (size bytes), or 0 where there is none.
static int ConfValue(const Mke2fsConf *conf, const char *section, const char *type,
                     const char *name, char *value, int size)
{
    char currentSection[ConfNameSize] = "", currentType[ConfNameSize] = "";
    int depth = 0;
    for (const char *line = conf->text; *line != '\0';) {
        const char *end = strchr(line, '\n');
        if (end == NULL)
            end = line + strlen(line);
        const char *at = line;
        line = *end != '\0' ? end + 1 : end;
        while (at < end && IsBlank(*at))
            at++;
        if (at == end || *at == '#' || *at == ';')
            continue;
        if (*at == '[') {
            const char *close = (const char *)memchr(at, ']', (size_t)(end - at));
            CopyCut(at + 1, close != NULL ? close : end, currentSection, sizeof currentSection);
            depth = 0;
            continue;
        }
        if (*at == '}') {
            depth -= depth > 0;
            continue;
        }
        const char *tagEnd = at;
        while (tagEnd < end && !IsBlank(*tagEnd) && *tagEnd != '=')
            tagEnd++;
        const char *equals = tagEnd;
        while (equals < end && IsBlank(*equals))
            equals++;
        if (equals == end || *equals != '=')
            continue; // mke2fs refuses such a line; nothing here reads it
        const char *valueStart = equals + 1;
        while (valueStart < end && IsBlank(*valueStart))
            valueStart++;
        const char *valueEnd = end;
        while (valueEnd > valueStart && IsBlank(valueEnd[-1]))
            valueEnd--;
        if (valueStart < end && *valueStart == '{') {
            if (depth == 0)
                CopyCut(at, tagEnd, currentType, sizeof currentType);
            depth++;
            continue;
        }
        if (strcmp(currentSection, section) != 0)
            continue;
        int inType = type != NULL && depth == 1 && strcmp(currentType, type) == 0;
        if (!(type == NULL ? depth == 0 : inType))
            continue;
        if (name != NULL && ((size_t)(tagEnd - at) != strlen(name) ||
                             strncmp(at, name, (size_t)(tagEnd - at)) != 0))
            continue;
        if (valueEnd - valueStart >= 2 && *valueStart == '"' && valueEnd[-1] == '"') {
            valueStart++;
            valueEnd--;
        }
        CopyCut(valueStart, valueEnd, value, size);
        return 1;
    }
    return 0;
}

// The types a file system uses: its kind, and its size's where the file has that section
// (parse_fs_type); as many as there are.
enum { MostConfTypes = 2 };

// A number setting (get_int_from_profile): [defaults]', then each type's in turn.
static long ConfNumber(const Mke2fsConf *conf, const char *const *types, int typeCount,
                       const char *name, long otherwise)
{
    char value[ConfValueSize];
    long number = otherwise;
    if (ConfValue(conf, "defaults", NULL, name, value, sizeof value))
        number = strtol(value, NULL, 0);
    for (int i = 0; i < typeCount; i++)
        if (ConfValue(conf, "fs_types", types[i], name, value, sizeof value))
            number = strtol(value, NULL, 0);
    return number;
}

// A text setting (get_string_from_profile): the last type's that has it, else [defaults]'.
static void ConfText(const Mke2fsConf *conf, const char *const *types, int typeCount,
                     const char *name, const char *otherwise, char *value, int size)
{
    for (int i = typeCount - 1; i >= 0; i--)
        if (ConfValue(conf, "fs_types", types[i], name, value, size))
            return;
    if (!ConfValue(conf, "defaults", NULL, name, value, size))
        CopyCut(otherwise, otherwise + strlen(otherwise), value, size);
}

// The features mke2fs lets the file set (mke2fs.c's ok_features), by e2p's names: those that
// change what an image takes, those that change nothing of it, and those that would and are
// not modelled (then refused, with why).
enum {
    ExtNoMatter = 0,
    ExtProject = 1u << 16,      // raises the inode size to 256 where none is set
    ExtUnmodelled = 1u << 17,   // from here on one bit each
};

static const struct {
    const char *name;
    uint32_t bit;
    const char *refused; // where the feature is not modelled: why, in the program's words
} FeatureNames[] = {
    {"sparse_super", ExtSparseSuper, NULL},
    {"resize_inode", ExtResizeInode, NULL},
    {"has_journal", ExtHasJournal, NULL},
    {"extent", ExtExtents, NULL},
    {"extents", ExtExtents, NULL},
    {"flex_bg", ExtFlexBg, NULL},
    {"metadata_csum", ExtMetadataCsum, NULL},
    {"64bit", ExtSixtyFour, NULL},
    {"orphan_file", ExtOrphanFile, NULL},
    {"inline_data", ExtInlineData, NULL},
    {"metadata_csum_seed", ExtChecksumSeed, NULL},
    {"project", ExtProject, NULL},
    {"dir_index", ExtNoMatter, NULL},
    {"ext_attr", ExtNoMatter, NULL},
    {"filetype", ExtNoMatter, NULL},
    {"large_file", ExtNoMatter, NULL},
    {"huge_file", ExtNoMatter, NULL},
    {"dir_nlink", ExtNoMatter, NULL},
    {"extra_isize", ExtNoMatter, NULL},
    {"uninit_bg", ExtNoMatter, NULL},
    {"uninit_groups", ExtNoMatter, NULL},
    {"large_dir", ExtNoMatter, NULL},
    {"encrypt", ExtNoMatter, NULL},
    {"casefold", ExtNoMatter, NULL},
    {"fname_encoding", ExtNoMatter, NULL},
    {"stable_inodes", ExtNoMatter, NULL},
    {"verity", ExtNoMatter, NULL},
    {"ea_inode", ExtNoMatter, NULL},
    {"sparse_super2", ExtUnmodelled << 0, "mke2fs.conf verlangt sparse_super2, das hier nicht nachgebildet ist"},
    {"fast_commit", ExtUnmodelled << 1, "mke2fs.conf verlangt fast_commit, das hier nicht nachgebildet ist"},
    {"journal_dev", ExtUnmodelled << 2, "mke2fs.conf verlangt journal_dev, das hier nicht nachgebildet ist"},
    {"meta_bg", ExtUnmodelled << 3, "mke2fs.conf verlangt meta_bg, das hier nicht nachgebildet ist"},
    {"mmp", ExtUnmodelled << 4, "mke2fs.conf verlangt mmp, das hier nicht nachgebildet ist"},
    {"bigalloc", ExtUnmodelled << 5, "mke2fs.conf verlangt bigalloc, das hier nicht nachgebildet ist"},
    {"quota", ExtUnmodelled << 6, "mke2fs.conf verlangt quota, das hier nicht nachgebildet ist"},
};

// Whether two names are one in any case of their ASCII letters, as e2p compares features.
static int SameName(const char *name, const char *other)
{
    for (;; name++, other++) {
        char a = *name >= 'A' && *name <= 'Z' ? (char)(*name - 'A' + 'a') : *name;
        char b = *other >= 'A' && *other <= 'Z' ? (char)(*other - 'A' + 'a') : *other;
        if (a != b)
            return 0;
        if (a == '\0')
            return 1;
    }
}

// Applies a feature list to features as e2p_edit_feature2 does: names split by blanks and
// commas, "^" or "-" before one clears it, "none" or "clear" clears all. Returns 0 for a name
// mke2fs does not take (it then refuses to run).
static int EditFeatures(const char *list, uint32_t *features)
{
    char word[ConfNameSize];
    for (const char *at = list; *at != '\0';) {
        while (*at == ' ' || *at == '\t' || *at == ',')
            at++;
        const char *end = at;
        while (*end != '\0' && *end != ' ' && *end != '\t' && *end != ',')
            end++;
        if (end == at)
            break;
        CopyCut(at, end, word, sizeof word);
        at = end;
        if (SameName(word, "none") || SameName(word, "clear")) {
            *features = 0;
            continue;
        }
        const char *name = word;
        int clear = *name == '^' || *name == '-';
        if (clear || *name == '+')
            name++;
        int found = -1;
        for (int i = 0; found < 0 && i < (int)(sizeof FeatureNames / sizeof FeatureNames[0]); i++)
            if (SameName(name, FeatureNames[i].name))
                found = i;
        if (found < 0)
            return 0;
        if (clear)
            *features &= ~FeatureNames[found].bit;
        else
            *features |= FeatureNames[found].bit;
    }
    return 1;
}

// The size types by the blocks mke2fs counts before it settles the block size: in the block
// size given, else in KiB (parse_fs_type).
static const char *SizeType(uint64_t bytes, uint32_t blockSize)
{
    uint64_t unit = blockSize != 0 ? blockSize : 1024;
    uint64_t blocks = bytes / unit, mebibyte = (1u << 20) / unit;
    if (blocks < 3 * mebibyte)
        return "floppy";
    if (blocks < 512 * mebibyte)
        return "small";
    if (blocks < (uint64_t)4 * 1024 * 1024 * mebibyte)
        return "default";
    if (blocks < (uint64_t)16 * 1024 * 1024 * mebibyte)
        return "big";
    return "huge";
}

// The system's page size, which a block size of -1 stands for: 4 KiB on the machines mke2fs
// runs on here.
enum { PageSize = 4096 };

void Mke2fsSettings(const Mke2fsConf *conf, const char *kind, uint64_t bytes, uint32_t blockSize,
                    ExtSettings *settings)
{
    memset(settings, 0, sizeof *settings);
    char value[ConfValueSize];
    const char *types[MostConfTypes];
    int typeCount = 0;
    // A kind the file has no section for stops mke2fs (ext2 needs none).
    if (!ConfValue(conf, "fs_types", kind, NULL, value, sizeof value) && strcmp(kind, "ext2") != 0)
        settings->refused = "mke2fs.conf kennt den Typ nicht";
    types[typeCount++] = kind;
    const char *sizeType = SizeType(bytes, blockSize);
    if (ConfValue(conf, "fs_types", sizeType, NULL, value, sizeof value))
        types[typeCount++] = sizeType;

    uint32_t features = 0;
    ConfText(conf, types, typeCount, "base_features",
             "sparse_super,large_file,filetype,resize_inode,dir_index", value, sizeof value);
    int known = EditFeatures(value, &features);
    for (int i = 0; i < typeCount; i++)
        if (ConfValue(conf, "fs_types", types[i], "features", value, sizeof value))
            known &= EditFeatures(value, &features);
    ConfText(conf, types, typeCount, "default_features", "", value, sizeof value);
    known &= EditFeatures(value, &features);
    if (!known)
        settings->refused = "mke2fs.conf nennt eine Eigenschaft, die mke2fs nicht setzt";
    // Those the file gave without a journal, or without metadata_csum, mke2fs leaves out.
    if (!(features & ExtHasJournal))
        features &= ~(uint32_t)ExtOrphanFile;
    if (!(features & ExtMetadataCsum))
        features &= ~(uint32_t)ExtChecksumSeed;
    for (const auto &feature : FeatureNames)
        if (feature.refused != NULL && (features & feature.bit) && settings->refused == NULL)
            settings->refused = feature.refused;
    if ((features & ExtSixtyFour) && !(features & ExtExtents) && settings->refused == NULL)
        settings->refused = "mke2fs.conf verlangt 64bit ohne extent, was mke2fs ablehnt";
    settings->features = features;
    settings->autoSixtyFour = ConfNumber(conf, types, typeCount, "auto_64-bit_support", 0) != 0;

    long size = blockSize;
    if (size == 0) {
        size = ConfNumber(conf, types, typeCount, "blocksize", 4096);
        if (size == -1)
            size = PageSize;
    }
    if (size < 1024 || size > 65536 || (size & (size - 1)) != 0) {
        if (settings->refused == NULL)
            settings->refused = "mke2fs.conf nennt eine Blockgröße, die mke2fs ablehnt";
        size = 4096;
    }
    settings->blockSize = (uint32_t)size;
    long ratio = ConfNumber(conf, types, typeCount, "inode_ratio", 8192);
    if (ratio < size)
        ratio = size;
    settings->inodeRatio = (uint32_t)ratio;
    long inodeSize = ConfNumber(conf, types, typeCount, "inode_size", 0);
    if ((features & ExtProject) && inodeSize <= 256)
        inodeSize = 256;
    if (inodeSize == 0)
        inodeSize = 128; // ext2fs_initialize's own (EXT2_GOOD_OLD_INODE_SIZE)
    if ((inodeSize < 128 || inodeSize > size || (inodeSize & (inodeSize - 1)) != 0) &&
        settings->refused == NULL)
        settings->refused = "mke2fs.conf nennt eine Inode-Größe, die mke2fs ablehnt";
    settings->inodeSize = (uint32_t)inodeSize;
    // Groups per flex group: the power of two at or below the setting (int_log2).
    long flexSetting = ConfNumber(conf, types, typeCount, "flex_bg_size", 16);
    uint32_t flexGroups = 1;
    while (flexSetting > 1 && flexGroups <= (uint32_t)flexSetting / 2)
        flexGroups *= 2;
    settings->flexGroups = (features & ExtFlexBg) ? flexGroups : 1;
}
