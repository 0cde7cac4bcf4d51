#include "cli/json_writer.h"

#include <inttypes.h>
#include <string.h>

#include "display/layout_results.h"
#include "survey/skips.h"
#include "survey/utf8.h"

#ifdef _WIN32
#include <windows.h>
#endif

void JsonStart(JsonWriter *json, FILE *out)
{
    memset(json, 0, sizeof *json);
    json->out = out;
}

// Whether a character goes into a string escaped: quotes and backslashes, and every control
// character, DEL and the C1 ones (U+0080 to U+009F) too, which JSON lets through but a terminal
// showing the output would act on.
static int Escaped(unsigned codePoint)
{
    return codePoint == '"' || codePoint == '\\' || codePoint < 0x20 ||
           (codePoint >= 0x7F && codePoint <= 0x9F);
}

static void WriteString(FILE *out, const char *text)
{
    fputc('"', out);
    // Characters that go out as they are, written together: a long path in one call, not a
    // call for each character.
    const unsigned char *plain = (const unsigned char *)text;
    const unsigned char *in = plain;
    while (*in != '\0') {
        if (*in >= 0x20 && *in < 0x7F && *in != '"' && *in != '\\') {
            in++; // plain ASCII, nearly every byte of a path: no decoding needed
            continue;
        }
        unsigned codePoint;
        int length = Utf8Character(in, &codePoint);
        if (length > 0 && !Escaped(codePoint)) {
            in += length;
            continue;
        }
        fwrite(plain, 1, (size_t)(in - plain), out);
        if (length == 0)
            fputs("\xEF\xBF\xBD", out);
        else if (codePoint == '"' || codePoint == '\\')
            fprintf(out, "\\%c", (char)codePoint);
        else
            fprintf(out, "\\u%04x", codePoint);
        in += length > 0 ? length : 1;
        plain = in;
    }
    fwrite(plain, 1, (size_t)(in - plain), out);
    fputc('"', out);
}

// What goes before a value: the comma after the one before it, the line break and indentation
// of its place, and its key.
static void Place(JsonWriter *json, const char *key)
{
    if (json->depth > 0) {
        int first = json->members[json->depth - 1]++ == 0;
        if (json->inlined[json->depth - 1]) {
            if (!first)
                fputs(", ", json->out);
        } else {
            fputs(first ? "\n" : ",\n", json->out);
            for (int level = 0; level < json->depth; level++)
                fputs("  ", json->out);
        }
    }
    if (key != NULL) {
        WriteString(json->out, key);
        fputs(": ", json->out);
    }
}

static void Open(JsonWriter *json, const char *key, int inlined, char opener, char closer)
{
    Place(json, key);
    fputc(opener, json->out);
    int depth = json->depth;
    json->inlined[depth] = inlined || (depth > 0 && json->inlined[depth - 1]);
    json->members[depth] = 0;
    json->closer[depth] = closer;
    json->depth++;
}

void JsonObject(JsonWriter *json, const char *key, int inlined)
{
    Open(json, key, inlined, '{', '}');
}

void JsonArray(JsonWriter *json, const char *key, int inlined)
{
    Open(json, key, inlined, '[', ']');
}

void JsonEnd(JsonWriter *json)
{
    int depth = --json->depth;
    if (!json->inlined[depth] && json->members[depth] > 0) {
        fputc('\n', json->out);
        for (int level = 0; level < depth; level++)
            fputs("  ", json->out);
    }
    fputc(json->closer[depth], json->out);
    if (depth == 0)
        fputc('\n', json->out);
}

void JsonString(JsonWriter *json, const char *key, const char *text)
{
    Place(json, key);
    WriteString(json->out, text);
}

void JsonPath(JsonWriter *json, const char *key, const char *path)
{
#ifdef _WIN32
    // On Windows a path comes in the ANSI code page, UTF-8 itself where the program's manifest
    // took effect.
    wchar_t wide[ExamplePathSize * 2];
    char utf8[ExamplePathSize * 4];
    if (GetACP() != CP_UTF8 &&
        MultiByteToWideChar(CP_ACP, 0, path, -1, wide, ExamplePathSize * 2) > 0 &&
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof utf8, NULL, NULL) > 0)
        path = utf8;
#endif
    JsonString(json, key, path);
}

void JsonUnsigned(JsonWriter *json, const char *key, uint64_t value)
{
    Place(json, key);
    fprintf(json->out, "%" PRIu64, value);
}

void JsonSigned(JsonWriter *json, const char *key, int64_t value)
{
    Place(json, key);
    fprintf(json->out, "%" PRId64, value);
}

void JsonExact(JsonWriter *json, const char *key, const ExactBytes *value)
{
    char text[ExactTextSize];
    ExactText(value, text);
    Place(json, key);
    fputs(text, json->out);
}

void JsonWhole(JsonWriter *json, const char *key, long double value)
{
    char text[64];
    FormatWholeNumber(text, sizeof text, 0, value);
    Place(json, key);
    fputs(text, json->out);
}

void JsonBool(JsonWriter *json, const char *key, int value)
{
    Place(json, key);
    fputs(value ? "true" : "false", json->out);
}

void JsonNull(JsonWriter *json, const char *key)
{
    Place(json, key);
    fputs("null", json->out);
}
