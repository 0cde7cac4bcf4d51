#include "survey/name_rules.h"

#include <stdlib.h>

#include "survey/utf8.h"

// The capital of a letter, for the scripts whose names people write most: ASCII, Latin-1 and
// Latin Extended-A, Greek and Cyrillic. Other characters stand for themselves (the volumes'
// own tables know more; a twin they see and this does not is not told).
static uint32_t Capital(uint32_t c)
{
    if (c >= 'a' && c <= 'z')
        return c - 32;
    if (c < 0xE0)
        return c;
    if (c <= 0xFE)
        return c == 0xF7 ? c : c - 32; // à to þ, not the division sign
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs capitals and small letters, the small one odd, but for a
        // stretch where it is even.
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
            return (c & 1) == 0 ? c - 1 : c;
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        return (c & 1) == 1 ? c - 1 : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return c - 32; // Greek
    if (c == 0x3C2)
        return 0x3A3; // final sigma
    if (c >= 0x430 && c <= 0x44F)
        return c - 32; // Cyrillic
    if (c >= 0x450 && c <= 0x45F)
        return c - 80;
    return c;
}

uint64_t FoldedNameHash(const char *name)
{
    // FNV-1a over the capitals: an ASCII one as its byte, any other as a byte ASCII never has
    // and its code point's four bytes, so that no two names of different capitals hash alike
    // but by chance.
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char *at = (const unsigned char *)name; *at != '\0';) {
        if (*at < 0x80) {
            unsigned char c = *at++;
            hash = (hash ^ (c >= 'a' && c <= 'z' ? c - 32u : c)) * 1099511628211ull;
            continue;
        }
        unsigned codePoint = 0;
        int length = Utf8Character(at, &codePoint);
        uint32_t folded = length > 0 ? Capital(codePoint) : 0x110000u + *at;
        at += length > 0 ? length : 1;
        hash = (hash ^ 0xFF) * 1099511628211ull;
        for (int shift = 0; shift < 32; shift += 8)
            hash = (hash ^ ((folded >> shift) & 0xFF)) * 1099511628211ull;
    }
    return hash | 1; // 0 marks an empty slot
}

// The fewest slots of a table: a folder of a few dozen names.
enum { LeastNameSlots = 64 };

static uint64_t *FindSlot(uint64_t *slots, uint32_t size, uint64_t hash)
{
    uint32_t at = (uint32_t)(hash >> 32) & (size - 1);
    while (slots[at] != 0 && slots[at] != hash)
        at = (at + 1) & (size - 1);
    return &slots[at];
}

int AddFoldedName(NameTable *table, uint64_t hash)
{
    if ((table->used + 1) * 2 > table->size) {
        uint32_t size = table->size == 0 ? (uint32_t)LeastNameSlots : table->size * 2;
        uint64_t *slots = (uint64_t *)calloc(size, sizeof *slots);
        if (slots == NULL)
            return -1;
        for (uint32_t i = 0; i < table->size; i++)
            if (table->slots[i] != 0)
                *FindSlot(slots, size, table->slots[i]) = table->slots[i];
        free(table->slots);
        table->slots = slots;
        table->size = size;
    }
    uint64_t *slot = FindSlot(table->slots, table->size, hash);
    if (*slot == hash)
        return 1;
    *slot = hash;
    table->used++;
    return 0;
}

void ClearNames(NameTable *table)
{
    free(table->slots);
    table->slots = NULL;
    table->size = 0;
    table->used = 0;
}

void MakeCharacterSet(const char *characters, int controls, CharacterSet *set)
{
    set->bits[0] = controls ? 0xFFFFFFFFull : 0; // 0x00 to 0x1F
    set->bits[1] = 0;
    for (const unsigned char *at = (const unsigned char *)characters;
         at != NULL && *at != '\0'; at++)
        if (*at < 0x80)
            set->bits[*at >> 6] |= 1ull << (*at & 63);
}

int HasRefusedCharacter(const char *name, const CharacterSet *set)
{
    if ((set->bits[0] | set->bits[1]) == 0)
        return 0;
    for (const unsigned char *at = (const unsigned char *)name; *at != '\0'; at++)
        if (*at < 0x80 && (set->bits[*at >> 6] >> (*at & 63) & 1) != 0)
            return 1;
    return 0;
}
