/*
 * Works on 128-bit unsigned byte counts held as two 64-bit halves: subtraction with a borrow,
 * comparison high half first, rounding to mebibytes, conversion to long double, and decimal text
 * made by long division.
 */
#include "survey/exact_bytes.h"

ExactBytes ExactDifference(const ExactBytes *left, const ExactBytes *right)
{
    ExactBytes difference;
    difference.low = left->low - right->low;
    // A borrow of 1 when the low halves wrap: low 0 minus 1 gives 2^64 - 1 and takes one from
    // high.
    difference.high = left->high - right->high - (left->low < right->low);
    return difference;
}

int CompareExact(const ExactBytes *left, const ExactBytes *right)
{
    if (left->high != right->high)
        return left->high < right->high ? -1 : 1;
    if (left->low != right->low)
        return left->low < right->low ? -1 : 1;
    return 0;
}

ExactBytes ExactMebibytes(const ExactBytes *bytes)
{
    enum { Shift = 20 };
    const uint64_t half = (uint64_t)1 << (Shift - 1);
    uint64_t rest = bytes->low & (((uint64_t)1 << Shift) - 1);
    // The value shifted right by 20 across both halves; rest holds the 20 bits dropped. Halves go
    // to the even result: 1.5 MiB becomes 2, 2.5 MiB stays 2.
    ExactBytes whole = {bytes->low >> Shift | bytes->high << (64 - Shift), bytes->high >> Shift};
    if (rest > half || (rest == half && (whole.low & 1) != 0))
        AddBytes(&whole, 1);
    return whole;
}

long double ExactValue(const ExactBytes *bytes)
{
    // The constant is 2^64, the weight of the high half.
    return (long double)bytes->high * 18446744073709551616.0L + (long double)bytes->low;
}

int ExactText(const ExactBytes *bytes, char text[ExactTextSize])
{
    // Long division by 10^9 in 32-bit words, which 64-bit arithmetic does on every target:
    // the digits come out in groups of nine, lowest first.
    static const uint32_t Group = 1000000000u;
    uint32_t words[4] = {(uint32_t)(bytes->high >> 32), (uint32_t)bytes->high,
                         (uint32_t)(bytes->low >> 32), (uint32_t)bytes->low};
    char reversed[ExactTextSize + 9];
    int length = 0;
    int more;
    do {
        uint64_t remainder = 0;
        more = 0;
        for (int i = 0; i < 4; i++) {
            // remainder is below 10^9, under 2^30, so remainder shifted by 32 plus a word fits in
            // 64 bits.
            uint64_t part = remainder << 32 | words[i];
            words[i] = (uint32_t)(part / Group);
            remainder = part % Group;
            more |= words[i] != 0;
        }
        // All nine digits of a group, leading zeros too, but for the highest group.
        for (int digit = 0; digit < 9; digit++) {
            // The loop writes at least one digit, so a count of 0 gives "0".
            reversed[length++] = (char)('0' + remainder % 10);
            remainder /= 10;
            if (!more && remainder == 0)
                break;
        }
    } while (more);
    for (int i = 0; i < length; i++)
        text[i] = reversed[length - 1 - i];
    text[length] = '\0';
    return length;
}
