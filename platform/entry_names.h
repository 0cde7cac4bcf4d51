// Names every walk treats alike, on every platform.
#ifndef VORKANTH_PLATFORM_ENTRY_NAMES_H
#define VORKANTH_PLATFORM_ENTRY_NAMES_H

// "." and "..": a folder's own entry and its parent's, which no walk descends into or counts
// as a name of its own.
static inline int IsSelfOrParent(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

#endif
