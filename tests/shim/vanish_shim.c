// Preloaded into vorkanth-cli by the end-to-end tests: makes an entry vanish exactly between its
// folder's listing and its stat or open, as another program's rename would. The first stat or
// relative open of a name whose last part is $VORKANTH_VANISH_NAME first renames
// $VORKANTH_VANISH_FROM to $VORKANTH_VANISH_TO, then makes the call.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

// Shared by every wrapper: once set, later calls pass straight through, so only the first matching
// call triggers the rename.
static int fired;

// Runs before each wrapped call. Only the part after the last slash is compared, so "a/b/item" and
// "item" both match a name of "item".
static void BeforeCall(const char *path)
{
    const char *name = getenv("VORKANTH_VANISH_NAME");
    // With no slash, the whole path is the name.
    const char *slash = strrchr(path, '/');
    // With VORKANTH_VANISH_NAME unset, nothing ever fires.
    if (fired || name == NULL || strcmp(slash != NULL ? slash + 1 : path, name) != 0)
        return;
    // Set before the rename, so a rename that fails or is skipped still counts as the one firing.
    fired = 1;
    const char *from = getenv("VORKANTH_VANISH_FROM");
    const char *to = getenv("VORKANTH_VANISH_TO");
    // If FROM or TO is unset, nothing is renamed. A failed rename is only printed, and the wrapped
    // call goes ahead either way.
    if (from != NULL && to != NULL && rename(from, to) != 0)
        perror("vanish_shim: rename");
}

// Each wrapper looks up the next definition of its own symbol with dlsym(RTLD_NEXT) on first use
// and keeps it in a static. It then runs BeforeCall on the path and hands every argument on
// unchanged.
#define FORWARD_STAT(symbol, status_type)                                                      \
    int symbol(int folder, const char *path, struct status_type *status, int flags)            \
    {                                                                                          \
        static int (*real)(int, const char *, struct status_type *, int);                      \
        if (real == NULL)                                                                      \
            real = (int (*)(int, const char *, struct status_type *, int))dlsym(RTLD_NEXT,     \
                                                                               #symbol);       \
        BeforeCall(path);                                                                      \
        return real(folder, path, status, flags);                                              \
    }
// Both the plain and the 64-bit names are defined, so a stat through either symbol is caught.
FORWARD_STAT(fstatat, stat)
FORWARD_STAT(fstatat64, stat64)

#define FORWARD_OPEN(symbol)                                                                   \
    int symbol(int folder, const char *path, int flags, ...)                                   \
    {                                                                                          \
        static int (*real)(int, const char *, int, ...);                                       \
        if (real == NULL)                                                                      \
            real = (int (*)(int, const char *, int, ...))dlsym(RTLD_NEXT, #symbol);            \
        mode_t mode = 0;                                                                       \
        if (flags & O_CREAT) {                                                                 \
            va_list arguments;                                                                 \
            va_start(arguments, flags);                                                        \
            mode = (mode_t)va_arg(arguments, int);                                             \
            va_end(arguments);                                                                 \
        }                                                                                      \
        BeforeCall(path);                                                                      \
        return real(folder, path, flags, mode);                                                \
    }
FORWARD_OPEN(openat)
FORWARD_OPEN(openat64)
