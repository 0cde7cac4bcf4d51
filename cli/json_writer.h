// The one writer of vorkanth-cli's JSON: it places the commas, the line breaks and the
// indentation, escapes the strings, and writes counts past 2^64 in full. The report only says
// what comes next.
#ifndef VORKANTH_CLI_JSON_WRITER_H
#define VORKANTH_CLI_JSON_WRITER_H

#include <stdint.h>
#include <stdio.h>

#include "survey/exact_bytes.h"

// The deepest nesting the report writes (a run over several folders: two levels more), with
// room to spare.
enum { JsonMostDepth = 12 };

typedef struct {
    FILE *out;
    int depth;                    // containers open
    int members[JsonMostDepth];   // values written so far in each open container
    int inlined[JsonMostDepth];   // whether each is written on one line
    char closer[JsonMostDepth];   // and the bracket that closes it
} JsonWriter;

void JsonStart(JsonWriter *json, FILE *out);

// Opens an object or an array, as the value of key inside an object (key null elsewhere). An
// inlined one is written on one line, and so is everything inside it.
void JsonObject(JsonWriter *json, const char *key, int inlined);
void JsonArray(JsonWriter *json, const char *key, int inlined);

// Closes the innermost container; closing the outermost ends the document with a line break.
void JsonEnd(JsonWriter *json);

// Values, each as the member key of an object (key null inside an array). A string is written
// as UTF-8 with quotes, backslashes and control characters escaped (DEL and U+0080 to U+009F
// too, as \u007f to \u009f), and every byte that is no part of a UTF-8 character as U+FFFD; a
// path is converted to UTF-8 first where the system's code page is another.
void JsonString(JsonWriter *json, const char *key, const char *text);
void JsonPath(JsonWriter *json, const char *key, const char *path);
void JsonUnsigned(JsonWriter *json, const char *key, uint64_t value);
void JsonSigned(JsonWriter *json, const char *key, int64_t value);
void JsonExact(JsonWriter *json, const char *key, const ExactBytes *value);
// A whole number as the table rounds it (halves to even), written in full however large.
void JsonWhole(JsonWriter *json, const char *key, long double value);
void JsonBool(JsonWriter *json, const char *key, int value);
void JsonNull(JsonWriter *json, const char *key);

#endif
