// The list of the formats --image answers for.
#include "survey/images/image_format.h"

#include <stdio.h>
#include <string.h>

extern const ImageFormat Fat12Image, Fat16Image, Fat32Image, VfatImage, ExfatImage, Ext2Image,
    Ext3Image, Ext4Image;

// Ends in NULL, which both loops below stop at; the order here is the order ImageFormatNames lists
// the names in.
const ImageFormat *const ImageFormats[] = {
    &Fat12Image,
    &Fat16Image,
    &Fat32Image,
    &VfatImage,
    &ExfatImage,
    &Ext2Image,
    &Ext3Image,
    &Ext4Image,
    NULL,
};

// Whether name (length bytes) is word in any case of its ASCII letters.
static int SameWord(const char *name, int length, const char *word)
{
    for (int i = 0; i < length; i++) {
        // Only name is lowered, so a word matches just when it is lowercase.
        char c = name[i] >= 'A' && name[i] <= 'Z' ? (char)(name[i] - 'A' + 'a') : name[i];
        if (word[i] == '\0' || c != word[i])
            return 0;
    }
    // After length matching bytes the word must also end, so "AB" with length 2 does not match
    // "abc".
    return word[length] == '\0';
}

const ImageFormat *FindImageFormat(const char *name, int length)
{
    for (int i = 0; ImageFormats[i] != NULL; i++)
        if (SameWord(name, length, ImageFormats[i]->name))
            return ImageFormats[i];
    return NULL;
}

void ImageFormatNames(char *text, int size)
{
    int used = 0;
    text[0] = '\0';
    // snprintf returns the length it wanted, so once the names outgrow size, used reaches size and
    // the loop stops with text cut but ended.
    for (int i = 0; ImageFormats[i] != NULL && used < size; i++)
        used += snprintf(text + used, (size_t)(size - used), "%s%s", i > 0 ? ", " : "",
                         ImageFormats[i]->name);
}

int ImageClusterStep(uint32_t clusterSize)
{
    // Step counts doublings from 512: 4096 gives step 3; other sizes give -1.
    for (int step = 0; step < ImageClusterSteps; step++)
        if (clusterSize == (uint32_t)512 << step)
            return step;
    return -1;
}
