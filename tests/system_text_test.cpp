// The program's own texts in the system's code page. Built twice: as it is, where Wine gives
// the process Windows-1252, and with the program's manifest, where it gives UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "platform/system_text.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
TEST(SystemText, OwnTextsAreSpeltInTheCodePageOfTheProcess)
{
#ifdef VORKANTH_WITH_MANIFEST
    ASSERT_EQ(65001u, GetACP()) << "the manifest's code page did not take effect";
#else
    ASSERT_EQ(1252u, GetACP()) << "the prefix's own code page";
#endif
    struct Case {
        const char *utf8;
        const char *windows1252;
    } cases[] = {
        {"Über", "\xDC" "ber"},
        {"Pfad1 auswählen", "Pfad1 ausw\xE4hlen"},
        {"Der Pfad ist zu lang: höchstens 255 Bytes.",
         "Der Pfad ist zu lang: h\xF6" "chstens 255 Bytes."},
        {"Clustergrößen", "Clustergr\xF6\xDF" "en"},
        {"漢字", "??"}, // no such letters in Windows-1252
        {"", ""},
    };
    for (const Case &c : cases) {
        char out[64];
        std::string expected = GetACP() == 65001 ? c.utf8 : c.windows1252;
        EXPECT_EQ(expected, SystemText(c.utf8, out, sizeof out)) << c.utf8;
    }
}
#endif

TEST(SystemText, LongTextIsCutBeforeACharacterThatDoesNotFit)
{
    struct Case {
        int size;
        const char *expected; // the same in every code page the tests meet
    } cases[] = {{6, "Verkn"}, {2, "V"}, {1, ""}};
    for (const Case &c : cases) {
        char out[16];
        EXPECT_STREQ(c.expected, SystemText("Verknüpfungen", out, c.size)) << c.size;
    }
#ifdef _WIN32
    char out[7];
    std::string expected = GetACP() == 65001 ? "Verkn" : "Verkn\xFC";
#else
    char out[7];
    std::string expected = "Verkn"; // "ü" is two bytes: both or neither
#endif
    EXPECT_EQ(expected, SystemText("Verknüpfungen", out, sizeof out));
}

} // namespace
