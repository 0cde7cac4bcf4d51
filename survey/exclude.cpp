#include "survey/exclude.h"

#include "survey/utf8.h"

// The length of the character that starts text (1 for a byte that starts none).
static int CharacterLength(const char *text)
{
    unsigned codePoint;
    int length = Utf8Character((const unsigned char *)text, &codePoint);
    return length > 0 ? length : 1;
}

static int IsSeparator(char c)
{
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// Whether two single bytes are the same character here.
static int SameByte(char a, char b)
{
    if (IsSeparator(a) && IsSeparator(b))
        return 1;
#ifdef _WIN32
    if (a >= 'A' && a <= 'Z')
        a = (char)(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z')
        b = (char)(b - 'A' + 'a');
#endif
    return a == b;
}

// Matches the set that starts after "[" at pattern against the character at text, of length
// bytes; *end is set past the set's "]". A set without its "]" is no set: -1.
static int MatchesSet(const char *pattern, const char *text, int length, const char **end)
{
    const char *at = pattern;
    int negated = *at == '!' || *at == '^';
    if (negated)
        at++;
    int matched = 0;
    int first = 1;
    while (*at != '\0' && (*at != ']' || first)) {
        first = 0;
        int itemLength = CharacterLength(at);
        const char *item = at;
        at += itemLength;
        if (itemLength == 1 && length == 1 && at[0] == '-' && at[1] != ']' && at[1] != '\0') {
            // A range of single bytes: a-z.
            unsigned char low = (unsigned char)*item, high = (unsigned char)at[1];
            unsigned char c = (unsigned char)*text;
            matched |= c >= low && c <= high;
            at += 2;
            continue;
        }
        if (itemLength == length) {
            int same = 1;
            for (int i = 0; i < length && same; i++)
                same = SameByte(item[i], text[i]);
            matched |= same;
        }
    }
    if (*at != ']')
        return -1;
    *end = at + 1;
    return matched != negated;
}

int MatchesPattern(const char *pattern, const char *text)
{
    // Where the last "*" was, and the text it stood for then: a mismatch later takes one
    // character more into it. Linear in the text for each star: no backtracking beyond it.
    const char *star = NULL, *starText = NULL;
    while (*text != '\0') {
        int length = CharacterLength(text);
        if (*pattern == '*') {
            star = ++pattern;
            starText = text;
            continue;
        }
        const char *next = NULL;
        int matched;
        if (*pattern == '?') {
            matched = 1;
            next = pattern + 1;
        } else if (*pattern == '[') {
            matched = MatchesSet(pattern + 1, text, length, &next);
            if (matched < 0) { // a lone "[" is itself
                matched = SameByte(*pattern, *text) && length == 1;
                next = pattern + 1;
            }
        } else {
            const char *literal = pattern;
#ifndef _WIN32
            if (*literal == '\\' && literal[1] != '\0')
                literal++; // on Windows a separator, as in the paths
#endif
            int literalLength = CharacterLength(literal);
            matched = literalLength == length;
            for (int i = 0; i < length && matched; i++)
                matched = SameByte(literal[i], text[i]);
            next = literal + literalLength;
        }
        if (matched) {
            pattern = next;
            text += length;
        } else if (star != NULL) {
            pattern = star;
            text = starText += CharacterLength(starText);
        } else {
            return 0;
        }
    }
    while (*pattern == '*')
        pattern++;
    return *pattern == '\0';
}

int IsExcluded(const ExcludeList *list, const char *name, const char *relative)
{
    for (int i = 0; i < list->count; i++)
        if (MatchesPattern(list->patterns[i], name) ||
            (relative != name && MatchesPattern(list->patterns[i], relative)))
            return 1;
    return 0;
}
