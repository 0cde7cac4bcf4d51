// What the target formats make of a name: names equal but for case, and the characters a
// format refuses. The tally asks them for each name a survey with targets meets.
#ifndef VORKANTH_SURVEY_NAME_RULES_H
#define VORKANTH_SURVEY_NAME_RULES_H

#include <stdint.h>

// A hash of the name with every letter in one case, as FAT, exFAT and Windows compare names:
// two names equal but for case have the same hash. Bytes that are no UTF-8 stand for
// themselves.
uint64_t FoldedNameHash(const char *name);

// The hashes of one folder's names so far.
typedef struct {
    uint64_t *slots;
    uint32_t size; // a power of two, or 0 before the first name
    uint32_t used;
} NameTable;

// Adds a name's hash: 1 when the folder holds it already (a twin), 0 when it is new, -1
// without memory for it.
int AddFoldedName(NameTable *table, uint64_t hash);

// Frees the table; it may be used again.
void ClearNames(NameTable *table);

// A set of ASCII characters, for a quick look at every byte of a name.
typedef struct {
    uint64_t bits[2];
} CharacterSet;

// The set of characters, and of the control characters where controls is set.
void MakeCharacterSet(const char *characters, int controls, CharacterSet *set);

// Whether name holds a character of set.
int HasRefusedCharacter(const char *name, const CharacterSet *set);

#endif
