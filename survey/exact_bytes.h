// Exact counts of bytes: 128 bits, which no real tree overflows, added in any order with the
// same result. The walks add into them; a figure becomes a long double (or decimal text) once,
// when it is shown.
#ifndef VORKANTH_SURVEY_EXACT_BYTES_H
#define VORKANTH_SURVEY_EXACT_BYTES_H

#include <stdint.h>

typedef struct {
    uint64_t low;
    uint64_t high;
} ExactBytes;

static inline void AddBytes(ExactBytes *to, uint64_t amount)
{
    to->low += amount;
    to->high += to->low < amount;
}

static inline void AddExactBytes(ExactBytes *to, const ExactBytes *amount)
{
    AddBytes(to, amount->low);
    to->high += amount->high;
}

// amount rounded up to whole units of unit, a power of two; 2^64 itself (which needs the high
// half) for an amount just below it.
static inline void AddRoundedUp(ExactBytes *to, uint64_t amount, uint64_t unit)
{
    if (amount == 0)
        return;
    uint64_t rounded = (amount + (unit - 1)) & ~(unit - 1);
    if (rounded < amount)
        to->high++; // exactly 2^64
    else
        AddBytes(to, rounded);
}

// Whole clusters of clusterSize for bytes (0 for 0), as bytes; bytes must stay below 2^64 less
// one cluster.
static inline uint64_t WholeClusters(uint64_t bytes, uint64_t clusterSize)
{
    return (bytes + clusterSize - 1) / clusterSize * clusterSize;
}

// left - right, which must not be larger than left (a slack: allocated less raw).
ExactBytes ExactDifference(const ExactBytes *left, const ExactBytes *right);

// -1, 0 or 1 as left is less than, equal to or more than right.
int CompareExact(const ExactBytes *left, const ExactBytes *right);

// The value in whole mebibytes (2^20 bytes), rounded to the nearest, halves to the even one, as
// the table rounds every figure.
ExactBytes ExactMebibytes(const ExactBytes *bytes);

// The value as a long double: exact below 2^64, the nearest value above.
long double ExactValue(const ExactBytes *bytes);

// Room for any count in decimal: 2^128 has 39 digits.
enum { ExactTextSize = 40 };

// The count in decimal digits, every one of them; returns the number of digits.
int ExactText(const ExactBytes *bytes, char text[ExactTextSize]);

#endif
