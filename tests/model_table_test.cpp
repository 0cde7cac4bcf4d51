// The file-system models' figures against what real volumes took: each case of
// data/model_cases.txt is fed to the tally as a walk feeds it, and what --target would say for
// each file system and cluster size is held against the drop of free space that
// measure_models.py measured for the same tree on a freshly made volume
// (data/model_measured.tsv). No disk is touched: both files are built into the program.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "survey/tally.h"

#ifdef _WIN32
#include <windows.h>
#endif

extern const char ModelCasesText[];
extern const char ModelMeasuredText[];

namespace {

struct Entry {
    std::string name;
    bool folder = true;
    uint64_t size = 0;
    std::vector<Entry> entries; // a folder's, in the order they are made and listed
};

struct Case {
    std::string name;
    std::string why;
    std::map<std::string, std::string> leftOut; // file system -> why it is not measured
    std::map<std::string, std::string> faults;  // file system -> a known fault of its model
    Entry root;
    bool hasRoot = false;
};

struct Measured {
    std::string caseName;
    std::string fileSystem;
    uint32_t clusterSize;
    uint64_t bytes;
    std::string tree; // the fingerprint of the tree measured
};

// A reader's complaint about the data, with the line it is about.
struct DataError {
    std::string text;
};

void AppendUtf8(std::string &out, uint32_t c)
{
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        out += (char)(0xC0 | c >> 6);
        out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += (char)(0xE0 | c >> 12);
        out += (char)(0x80 | (c >> 6 & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    } else {
        out += (char)(0xF0 | c >> 18);
        out += (char)(0x80 | (c >> 12 & 0x3F));
        out += (char)(0x80 | (c >> 6 & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    }
}

// count small letters drawn from the index by splitmix64, as model_cases.py draws them.
std::string Letters(uint64_t index, int count)
{
    uint64_t z = index + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    std::string text;
    for (int i = 0; i < count; i++, z /= 26)
        text += (char)('a' + z % 26);
    return text;
}

// A name of the cases' syntax made whole for the index-th entry of its line.
std::string Expand(const std::string &pattern, int index, const std::string &where)
{
    std::string out;
    for (size_t at = 0; at < pattern.size();) {
        if (pattern[at] != '{') {
            out += pattern[at++];
            continue;
        }
        size_t close = pattern.find('}', at);
        if (close == std::string::npos)
            throw DataError{where + ": no } in " + pattern};
        std::string part = pattern.substr(at + 1, close - at - 1);
        at = close + 1;
        size_t star = part.rfind('*');
        if (part == "space") {
            out += ' ';
        } else if (part.compare(0, 2, "U+") == 0) {
            AppendUtf8(out, (uint32_t)strtoul(part.c_str() + 2, NULL, 16));
        } else if (part[0] == '#') {
            std::string digits = std::to_string(index);
            int width = atoi(part.c_str() + 1);
            out += std::string(width > (int)digits.size() ? width - digits.size() : 0, '0') +
                   digits;
        } else if (part[0] == '%') {
            out += Letters((uint64_t)index, atoi(part.c_str() + 1));
        } else if (star != std::string::npos) {
            int times = atoi(part.c_str() + star + 1);
            for (int i = 0; i < times; i++)
                out += part.substr(0, star);
        } else {
            throw DataError{where + ": unknown {" + part + "}"};
        }
    }
    return out;
}

std::vector<std::string> Words(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The cases, as model_cases.py reads them (the syntax is told at the top of the file).
std::vector<Case> ReadCases(const char *text)
{
    std::vector<Case> cases;
    std::vector<std::pair<size_t, std::vector<Entry *>>> open; // the folders above a line
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        std::string where = "model_cases.txt:" + std::to_string(++number);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
            line.pop_back();
        size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos || line[indent] == '#')
            continue;
        std::vector<std::string> words = Words(line);
        if (indent == 0) {
            if (words.size() != 2 || words[0] != "case")
                throw DataError{where + ": expected 'case NAME'"};
            cases.emplace_back();
            cases.back().name = words[1];
            open.clear();
            continue;
        }
        if (cases.empty())
            throw DataError{where + ": a line before the first case"};
        Case &c = cases.back();
        std::string rest = line.substr(indent + words[0].size());
        rest.erase(0, rest.find_first_not_of(' '));
        if (words[0] == "why") {
            c.why += (c.why.empty() ? "" : " ") + rest;
            continue;
        }
        if (words[0] == "not" || words[0] == "fault") {
            size_t colon = rest.find(':');
            std::string kind = rest.substr(0, colon);
            std::string note = colon == std::string::npos ? "" : rest.substr(colon + 1);
            note.erase(0, note.find_first_not_of(' '));
            std::string &notes = (words[0] == "not" ? c.leftOut : c.faults)[kind];
            notes += (notes.empty() ? "" : " ") + note;
            continue;
        }
        int count = 1;
        size_t expected = words[0] == "dir" ? 3 : words[0] == "file" ? 4 : 0;
        if (words.size() == expected && words.back().size() > 1 && words.back()[0] == 'x' &&
            words.back().find_first_not_of("0123456789", 1) == std::string::npos) {
            count = atoi(words.back().c_str() + 1);
            words.pop_back();
        }
        bool folder = words[0] == "dir" && words.size() == 2;
        if (!folder && !(words[0] == "file" && words.size() == 3))
            throw DataError{where + ": expected 'dir NAME [xN]' or 'file NAME SIZE [xN]'"};
        uint64_t size = folder ? 0 : strtoull(words[2].c_str(), NULL, 10);
        while (!open.empty() && open.back().first >= indent)
            open.pop_back();
        std::vector<Entry *> made;
        if (open.empty()) {
            if (c.hasRoot || count != 1 || !folder)
                throw DataError{where + ": a case has one start folder"};
            c.root.name = Expand(words[1], 0, where);
            c.hasRoot = true;
            made.push_back(&c.root);
        } else {
            // Lines indented below a counted folder describe each of its folders alike.
            for (Entry *parent : open.back().second) {
                size_t first = parent->entries.size();
                for (int i = 0; i < count; i++) {
                    Entry entry;
                    entry.name = Expand(words[1], i, where);
                    entry.folder = folder;
                    entry.size = size;
                    parent->entries.push_back(entry);
                }
                for (size_t i = first; i < parent->entries.size(); i++)
                    made.push_back(&parent->entries[i]);
            }
        }
        if (folder)
            open.emplace_back(indent, made);
    }
    for (const Case &c : cases)
        if (!c.hasRoot)
            throw DataError{"case " + c.name + " has no start folder"};
    return cases;
}

std::vector<Measured> ReadMeasured(const char *text)
{
    std::vector<Measured> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        Measured row;
        std::string cluster, bytes;
        if (!std::getline(fields, row.caseName, '\t') ||
            !std::getline(fields, row.fileSystem, '\t') || !std::getline(fields, cluster, '\t') ||
            !std::getline(fields, bytes, '\t') || !std::getline(fields, row.tree))
            throw DataError{"model_measured.tsv: not five fields: " + line};
        row.clusterSize = (uint32_t)strtoul(cluster.c_str(), NULL, 10);
        row.bytes = strtoull(bytes.c_str(), NULL, 10);
        rows.push_back(row);
    }
    return rows;
}

// What the data files hold; the first complaint of their readers, if any, in dataError.
struct Data {
    std::vector<Case> cases;
    std::vector<Measured> rows;
    std::string dataError;
};

const Data &TheData()
{
    static const Data data = [] {
        Data read;
        try {
            read.cases = ReadCases(ModelCasesText);
            read.rows = ReadMeasured(ModelMeasuredText);
        } catch (const DataError &error) {
            read.cases.clear();
            read.rows.clear();
            read.dataError = error.text;
        }
        return read;
    }();
    return data;
}

// FNV-1a over every entry's name and size (folders -1) in the order a walk hands them over,
// as model_cases.py computes it for the trees it measured.
void Fingerprint(const Entry &folder, uint64_t &value)
{
    auto mix = [&value](const std::string &data) {
        for (unsigned char byte : data)
            value = (value ^ byte) * 0x100000001B3ull;
    };
    mix(folder.name + "/");
    for (const Entry &entry : folder.entries)
        mix(entry.name + std::string(1, '\0') +
            (entry.folder ? std::string("-1") : std::to_string(entry.size)) +
            std::string(1, '\0'));
    for (const Entry &entry : folder.entries)
        if (entry.folder)
            Fingerprint(entry, value);
}

std::string Fingerprint(const Entry &root)
{
    uint64_t value = 0xCBF29CE484222325ull;
    Fingerprint(root, value);
    char text[17];
    snprintf(text, sizeof text, "%016llx", (unsigned long long)value);
    return text;
}

// One folder's listing as a walk hands it over, whole, and then its subfolders'.
void TallyFolder(SurveyTally *tally, const Entry &folder)
{
    FolderTally listing;
    BeginFolderTally(tally, &listing, folder.name.c_str(), -1, 0);
    for (const Entry &entry : folder.entries) {
        EntryFacts facts =
            PlainEntry(entry.name.c_str(), entry.folder ? EntryFolder : EntryFile, entry.size);
        TallyEntry(tally, &listing, &facts);
    }
    EndFolderTally(tally, &listing);
    for (const Entry &entry : folder.entries)
        if (entry.folder)
            TallyFolder(tally, entry);
}

struct Figure {
    std::string fileSystem;
    uint32_t clusterSize;
    uint64_t measured;
    TargetCost cost;
    uint64_t total;
};

// Surveys a case's tree for every target it was measured on, in one survey as --target takes
// several.
std::vector<Figure> SurveyCase(const Case &c, std::vector<Figure> figures)
{
    std::unique_ptr<Survey> survey(new Survey);
    InitSurvey(survey.get());
    for (const Figure &figure : figures) {
        const FileSystemModel *model =
            FindFileSystemModel(figure.fileSystem.c_str(), (int)figure.fileSystem.size());
        survey->targets[survey->targetCount++] = {model, figure.clusterSize};
    }
    StartSurvey(survey.get());
    SurveyTally tally;
    BeginTally(&tally, survey.get());
    TallyFolder(&tally, c.root);
    MergeTally(survey.get(), &tally);
    FinishSurvey(survey.get());
    EXPECT_FALSE(survey->tallyFailed) << c.name;
    for (size_t i = 0; i < figures.size(); i++) {
        figures[i].cost = survey->targetCosts[i];
        ExactBytes total;
        TargetTotal(&figures[i].cost, &total);
        EXPECT_EQ(0u, total.high) << c.name;
        figures[i].total = total.low;
    }
    EndSurvey(survey.get());
    return figures;
}

std::string Describe(const Case &c, const Figure &f)
{
    std::ostringstream text;
    text << "case " << c.name << ", " << f.fileSystem << " at " << f.clusterSize
         << "-byte clusters: the model says " << f.total << " bytes (files "
         << f.cost.fileBytes.low << ", folders " << f.cost.folderBytes.low << ", records "
         << f.cost.recordBytes.low << "), the volume took " << f.measured
         << "; the model's figure less the volume's: " << (int64_t)(f.total - f.measured)
         << "\n  the case: " << c.why;
    return text.str();
}

const Case &CaseNamed(const std::string &name)
{
    for (const Case &c : TheData().cases)
        if (c.name == name)
            return c;
    throw DataError{"no case " + name};
}

// The data read whole, every case measured on the same targets (less those it leaves out,
// with a reason), each once, and nothing measured for a case or a target that is not there.
TEST(ModelData, EveryCaseIsMeasuredOnEveryTarget)
{
    const Data &data = TheData();
    ASSERT_EQ("", data.dataError);
    ASSERT_FALSE(data.cases.empty());
    std::map<std::pair<std::string, uint32_t>, int> targets;
    for (const Measured &row : data.rows) {
        const FileSystemModel *model =
            FindFileSystemModel(row.fileSystem.c_str(), (int)row.fileSystem.size());
        ASSERT_NE(nullptr, model) << row.caseName << ": no model " << row.fileSystem;
        EXPECT_TRUE(ModelAllowsCluster(model, row.clusterSize))
            << row.caseName << ": " << row.fileSystem << " at " << row.clusterSize;
        targets[{row.fileSystem, row.clusterSize}] = 0;
    }
    std::map<std::string, int> casesNamed;
    for (const Case &c : data.cases) {
        EXPECT_EQ(0, casesNamed[c.name]++) << "two cases named " << c.name;
        for (const auto &noted : c.leftOut) {
            EXPECT_NE(nullptr, FindFileSystemModel(noted.first.c_str(), (int)noted.first.size()))
                << c.name << " leaves out " << noted.first;
            EXPECT_NE("", noted.second) << c.name << " leaves out " << noted.first << ": why?";
        }
        for (const auto &noted : c.faults)
            EXPECT_NE(nullptr, FindFileSystemModel(noted.first.c_str(), (int)noted.first.size()))
                << c.name << " has a fault of " << noted.first;
        for (const auto &target : targets) {
            int times = 0;
            for (const Measured &row : data.rows)
                times += row.caseName == c.name && row.fileSystem == target.first.first &&
                         row.clusterSize == target.first.second;
            EXPECT_EQ(c.leftOut.count(target.first.first) ? 0 : 1, times)
                << c.name << " measured on " << target.first.first << " at "
                << target.first.second;
        }
    }
    for (const Measured &row : data.rows) {
        EXPECT_EQ(1u, casesNamed.count(row.caseName)) << "measured, but no case: " << row.caseName;
        if (casesNamed.count(row.caseName)) {
            EXPECT_EQ(Fingerprint(CaseNamed(row.caseName).root), row.tree)
                << row.caseName << " on " << row.fileSystem << " at " << row.clusterSize
                << ": measured on another tree than the case makes; measure it anew";
        }
    }
}

// How far a target's figure may lie from the measured one, and why. FAT32 and exFAT have no
// estimate in them: nothing. Two indexes are filled by splits at places no model can know:
// an ext4 folder that became a hashed tree (its names' hashes, with the volume's own random
// seed, decide where leaves split), and an NTFS folder of more than one index block whose
// names were made in no order of theirs (cp adds them as they were made). The first split is
// certain: an index just past one block's room R has two blocks. From then on a block that
// splits keeps about half of its entries and fills until it splits again, so the E - R bytes
// of entries beyond the first block's take between (E - R) / R blocks more (all full) and
// twice that (all half full); the models take a fill near ln 2 (ext4 0.69, NTFS 0.67), about
// 0.56 (E - R) / R blocks at most from either end. That many blocks, rounded up, are allowed per
// such folder. Everything else (files, records, folders in one block or in their record,
// indexes filled in name order) is exact.
struct Allowance {
    uint64_t bytes = 0;
    std::string why;
};

uint64_t Utf16Units(const std::string &name)
{
    uint64_t units = 0;
    for (unsigned char byte : name)
        units += (byte & 0xC0) != 0x80 ? (byte >= 0xF0 ? 2 : 1) : 0;
    return units;
}

// Whether a folder's entries were made in the order of their names, up or down, as NTFS
// collates them (capitals and small letters alike).
bool InNameOrder(const Entry &folder)
{
    auto key = [](const std::string &name) {
        std::string upper = name;
        for (char &c : upper)
            if (c >= 'a' && c <= 'z')
                c = (char)(c - 'a' + 'A');
        return upper;
    };
    bool up = true, down = true;
    for (size_t i = 1; i < folder.entries.size(); i++) {
        std::string before = key(folder.entries[i - 1].name), after = key(folder.entries[i].name);
        up = up && before < after;
        down = down && before > after;
    }
    return up || down;
}

// ceil(0.56 (E - R) / R) blocks for E bytes of entries past a block's room R.
uint64_t SplitBlocks(uint64_t entryBytes, uint64_t room)
{
    if (entryBytes <= room)
        return 0;
    return ((entryBytes - room) * 56 + room * 100 - 1) / (room * 100);
}

void AddAllowance(const Entry &folder, const std::string &fileSystem, uint32_t clusterSize,
                  Allowance &allowance)
{
    uint64_t entryBytes = 0, bytes = 0;
    if (fileSystem == "ext4" || fileSystem == "ext4-inline") {
        // An entry: inode, record length, name length and type (8 bytes), the name, 4-aligned.
        for (const Entry &entry : folder.entries)
            entryBytes += (8 + entry.name.size() + 3) & ~(uint64_t)3;
        // A block holds "." and ".." (24 bytes) and the checksum tail (12) beside entries; a
        // leaf of a hashed tree the tail alone.
        if (entryBytes > clusterSize - 24 - 12)
            bytes = SplitBlocks(entryBytes, clusterSize - 12) * clusterSize;
    } else if (fileSystem == "ntfs") {
        // An index entry: 16 bytes of header, the file name attribute's 66 and the name in
        // UTF-16, 8-aligned; a block of 4 KiB has room for 4,016 bytes of them, and blocks
        // take whole clusters.
        for (const Entry &entry : folder.entries)
            entryBytes += (82 + 2 * Utf16Units(entry.name) + 7) & ~(uint64_t)7;
        if (!InNameOrder(folder))
            bytes = WholeClusters(SplitBlocks(entryBytes, 4016) * 4096, clusterSize);
    }
    if (bytes > 0) {
        allowance.bytes += bytes;
        allowance.why += "\n  allowed " + std::to_string(bytes) + " bytes for " + folder.name +
                         ", " + std::to_string(entryBytes) +
                         " bytes of entries whose index splits at places the model cannot know";
    }
    for (const Entry &entry : folder.entries)
        if (entry.folder)
            AddAllowance(entry, fileSystem, clusterSize, allowance);
}

class ModelTable : public ::testing::TestWithParam<std::string> {};

// Each target of the case within its allowance of the measured figure. A fault noted for a
// file system in the case is reported for each of its targets that is off, and the case
// skipped with them: once none is off the note must go.
TEST_P(ModelTable, AgreesWithTheVolumes)
{
#ifdef _WIN32
    ASSERT_EQ(65001u, GetACP()) << "the names are UTF-8: the manifest's code page did not take "
                                   "effect";
#endif
    const Case &c = CaseNamed(GetParam());
    std::vector<Figure> figures;
    for (const Measured &row : TheData().rows) {
        if (row.caseName != c.name)
            continue;
        const FileSystemModel *model =
            FindFileSystemModel(row.fileSystem.c_str(), (int)row.fileSystem.size());
        if (model == nullptr || !ModelAllowsCluster(model, row.clusterSize)) {
            ADD_FAILURE() << "case " << c.name << " measured on " << row.fileSystem << " at "
                          << row.clusterSize << ", which no model takes";
            continue;
        }
        figures.push_back({row.fileSystem, row.clusterSize, row.bytes, {}, 0});
    }
    ASSERT_FALSE(figures.empty()) << "case " << c.name << " was never measured";
    ASSERT_LE(figures.size(), (size_t)MostTargets) << "case " << c.name;
    std::string faults;
    std::map<std::string, int> faultsSeen;
    for (const Figure &f : SurveyCase(c, figures)) {
        Allowance allowance;
        AddAllowance(c.root, f.fileSystem, f.clusterSize, allowance);
        uint64_t off = f.total > f.measured ? f.total - f.measured : f.measured - f.total;
        auto fault = c.faults.find(f.fileSystem);
        if (fault != c.faults.end() && off > allowance.bytes) {
            faults += "\n" + Describe(c, f) + allowance.why + "\n  known fault: " + fault->second;
            faultsSeen[f.fileSystem]++;
            continue;
        }
        EXPECT_LE(off, allowance.bytes) << Describe(c, f) << allowance.why;
    }
    for (const auto &fault : c.faults)
        EXPECT_EQ(1u, faultsSeen.count(fault.first))
            << "case " << c.name << ": " << fault.first << " is noted with a fault ("
            << fault.second << "), but every figure of it agrees now: remove the note";
    if (!faults.empty() && !HasFailure())
        GTEST_SKIP() << faults;
}

std::vector<std::string> CaseNames()
{
    std::vector<std::string> names;
    for (const Case &c : TheData().cases)
        names.push_back(c.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelTable, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             std::string name = info.param;
                             for (char &c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

} // namespace
