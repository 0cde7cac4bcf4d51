// DrawLogo on real GDI: small bitmaps with known pixels and the program's own LOGO resource,
// drawn into memory device contexts; the button-face colour is set with SetSysColors. And the
// program's icon, as the system draws it.
#include <gtest/gtest.h>

#include <stdint.h>
#include <windows.h>

#include <string>
#include <vector>

#include "display/logo.h"

namespace {

const COLORREF ClassicGrey = RGB(192, 192, 192);
const COLORREF Key = RGB(198, 189, 189);     // the background of the fixture and of the logo
const COLORREF Bluer = RGB(198, 189, 190);   // shades one step from the key: in blue,
const COLORREF Redder = RGB(199, 189, 189);  // in red
const COLORREF Darker = RGB(198, 188, 189);  // and in green
const COLORREF FaceF = RGB(212, 208, 200);   // two other button faces a scheme might have
const COLORREF FaceG = RGB(236, 233, 216);
const COLORREF Marker = RGB(255, 0, 255);    // what a target holds where nothing is drawn

std::string Rgb(COLORREF colour)
{
    char text[40];
    if (colour >> 24)
        snprintf(text, sizeof text, "0x%08lX", (unsigned long)colour);
    else
        snprintf(text, sizeof text, "RGB(%u,%u,%u)", GetRValue(colour), GetGValue(colour),
                 GetBValue(colour));
    return text;
}

// A picture as colours, row by row from the top.
struct Picture {
    int width;
    int height;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

// Reports every pixel that differs, with its position, up to a few, and how many in all.
void ExpectPicture(const Picture &expected, const Picture &seen, const std::string &what)
{
    ASSERT_EQ(expected.width, seen.width) << what << ": width";
    ASSERT_EQ(expected.height, seen.height) << what << ": height";
    int differing = 0;
    for (int y = 0; y < expected.height; y++)
        for (int x = 0; x < expected.width; x++)
            if (expected.At(x, y) != seen.At(x, y) && ++differing <= 5)
                ADD_FAILURE() << what << ": pixel (" << x << "," << y << ") is "
                              << Rgb(seen.At(x, y)) << ", expected " << Rgb(expected.At(x, y));
    EXPECT_EQ(0, differing) << what << ": pixels that differ";
}

BITMAPINFO Format(int width, int height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // rows from the top, as Picture holds them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// A 32-bit pixel of a DIB holds blue in its low byte, a COLORREF red.
uint32_t DibValue(COLORREF colour)
{
    return GetRValue(colour) << 16 | GetGValue(colour) << 8 | GetBValue(colour);
}

COLORREF ColourOf(uint32_t value)
{
    return RGB(value >> 16 & 0xFF, value >> 8 & 0xFF, value & 0xFF);
}

// A bitmap of its own pixels, as the program's LOGO is: a DIB section holding the picture.
HBITMAP MakeBitmap(const Picture &picture)
{
    BITMAPINFO info = Format(picture.width, picture.height);
    void *bits = NULL;
    HBITMAP bitmap = CreateDIBSection(NULL, &info, DIB_RGB_COLORS, &bits, NULL, 0);
    if (bitmap == NULL)
        return NULL;
    for (size_t i = 0; i < picture.pixels.size(); i++)
        ((uint32_t *)bits)[i] = DibValue(picture.pixels[i]);
    return bitmap;
}

// The pixels of a bitmap that is selected into no device context.
Picture ReadBitmap(HBITMAP bitmap)
{
    BITMAP record = {};
    GetObjectA(bitmap, sizeof record, &record);
    Picture picture = {record.bmWidth, record.bmHeight, {}};
    std::vector<uint32_t> values((size_t)record.bmWidth * record.bmHeight);
    BITMAPINFO info = Format(record.bmWidth, record.bmHeight);
    HDC screen = GetDC(NULL);
    int rows = GetDIBits(screen, bitmap, 0, record.bmHeight, values.data(), &info,
                         DIB_RGB_COLORS);
    ReleaseDC(NULL, screen);
    EXPECT_EQ(record.bmHeight, rows) << "rows read back";
    for (uint32_t value : values)
        picture.pixels.push_back(ColourOf(value));
    return picture;
}

// A picture from a map of letters, one per pixel.
Picture FromMap(const std::vector<std::string> &rows)
{
    Picture picture = {(int)rows[0].size(), (int)rows.size(), {}};
    for (const std::string &row : rows)
        for (char letter : row) {
            switch (letter) {
            case 'k': picture.pixels.push_back(Key); break;
            case 'n': picture.pixels.push_back(Bluer); break;
            case 'r': picture.pixels.push_back(Redder); break;
            case 'd': picture.pixels.push_back(Darker); break;
            case 'c': picture.pixels.push_back(ClassicGrey); break;
            case 'f': picture.pixels.push_back(FaceF); break;
            case 'w': picture.pixels.push_back(RGB(255, 255, 255)); break;
            case 'b': picture.pixels.push_back(RGB(0, 0, 0)); break;
            default: picture.pixels.push_back(RGB(0, 0, 255)); break;
            }
        }
    return picture;
}

// The fixture picture: the key at (2, 2) and in all four corners, so a scan that stops one
// short shows; shades one step from the key, the classic grey and FaceF inside the picture.
Picture Fixture()
{
    return FromMap({"kknkwk",
                    "kbkrkc",
                    "kdkkuk",
                    "fkwkkn",
                    "kkckbk"});
}

// The picture with every pixel of colour from changed to to.
Picture Replaced(Picture picture, COLORREF from, COLORREF to)
{
    for (COLORREF &pixel : picture.pixels)
        if (pixel == from)
            pixel = to;
    return picture;
}

// A distinct colour for every pixel (up to 256 x 256): a copy from the wrong place shows.
Picture Gradient(int width, int height)
{
    Picture picture = {width, height, {}};
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            picture.pixels.push_back(RGB(x * 7 % 256, y * 11 % 256, 40 + (x + y) % 100));
    return picture;
}

class DrawLogoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        originalFace_ = GetSysColor(COLOR_BTNFACE);
        ASSERT_TRUE(MakeTarget(40, 30));
    }

    void TearDown() override
    {
        SetFace(originalFace_);
        for (HBITMAP bitmap : bitmaps_)
            DeleteObject(bitmap);
        ReleaseTarget();
    }

    // The button face of the whole session, as a change of colour scheme sets it.
    void SetFace(COLORREF colour)
    {
        INT element = COLOR_BTNFACE;
        ASSERT_TRUE(SetSysColors(1, &element, &colour));
        ASSERT_EQ(Rgb(colour), Rgb(GetSysColor(COLOR_BTNFACE))) << "button face after setting";
    }

    // A memory device context drawing into a width x height DIB section filled with Marker,
    // in place of the one before.
    bool MakeTarget(int width, int height)
    {
        ReleaseTarget();
        BITMAPINFO info = Format(width, height);
        void *bits = NULL;
        targetBitmap_ = CreateDIBSection(NULL, &info, DIB_RGB_COLORS, &bits, NULL, 0);
        target_ = CreateCompatibleDC(NULL);
        if (targetBitmap_ == NULL || target_ == NULL)
            return false;
        targetPrevious_ = SelectObject(target_, targetBitmap_);
        targetBits_ = (uint32_t *)bits;
        targetWidth_ = width;
        targetHeight_ = height;
        for (int i = 0; i < width * height; i++)
            targetBits_[i] = DibValue(Marker);
        return true;
    }

    // A bitmap freed after the test.
    HBITMAP Bitmap(const Picture &picture)
    {
        HBITMAP bitmap = MakeBitmap(picture);
        EXPECT_TRUE(bitmap != NULL) << "CreateDIBSection " << picture.width << "x"
                                    << picture.height;
        bitmaps_.push_back(bitmap);
        return bitmap;
    }

    // Draws, then checks that the bitmap still exists for the next paint.
    void Draw(int x, int y, HBITMAP bitmap)
    {
        // The caller's 32-bit position, cut to 16 bits as the parameters take it.
        DrawLogo(target_, x, y, bitmap);
        if (bitmap != NULL) {
            EXPECT_EQ(OBJ_BITMAP, (int)GetObjectType(bitmap)) << "the bitmap after drawing";
        }
    }

    // What the target shows, in device pixels.
    Picture Target()
    {
        GdiFlush();
        Picture picture = {targetWidth_, targetHeight_, {}};
        for (int i = 0; i < targetWidth_ * targetHeight_; i++)
            picture.pixels.push_back(ColourOf(targetBits_[i]));
        return picture;
    }

    // The target as it should be: picture at device position (left, top), Marker elsewhere.
    Picture TargetWith(const Picture &picture, int left, int top)
    {
        Picture expected = {targetWidth_, targetHeight_,
                            std::vector<COLORREF>((size_t)targetWidth_ * targetHeight_, Marker)};
        for (int y = 0; y < picture.height; y++)
            for (int x = 0; x < picture.width; x++)
                if (left + x >= 0 && left + x < targetWidth_ && top + y >= 0 &&
                    top + y < targetHeight_)
                    expected.pixels[(size_t)(top + y) * targetWidth_ + left + x] =
                        picture.At(x, y);
        return expected;
    }

    HDC target_ = NULL;

private:
    void ReleaseTarget()
    {
        if (target_ != NULL) {
            SelectObject(target_, targetPrevious_);
            DeleteDC(target_);
        }
        if (targetBitmap_ != NULL)
            DeleteObject(targetBitmap_);
        target_ = NULL;
        targetBitmap_ = NULL;
    }

    COLORREF originalFace_ = 0;
    HBITMAP targetBitmap_ = NULL;
    HGDIOBJ targetPrevious_ = NULL;
    uint32_t *targetBits_ = NULL;
    int targetWidth_ = 0;
    int targetHeight_ = 0;
    std::vector<HBITMAP> bitmaps_;
};

TEST_F(DrawLogoTest, FaceColourReplacesTheKeyColourOnly)
{
    struct Case {
        const char *name;
        COLORREF face;
        COLORREF keyBecomes;
    } cases[] = {
        {"classic grey", ClassicGrey, Key},
        {"another grey", FaceF, FaceF},
        {"the key itself", Key, Key},
        {"a shade next to the key", Bluer, Bluer},
        {"white, also in the picture", RGB(255, 255, 255), RGB(255, 255, 255)},
        {"black, also in the picture", RGB(0, 0, 0), RGB(0, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MakeTarget(40, 30));
        HBITMAP bitmap = Bitmap(Fixture());
        SetFace(c.face);
        Draw(0, 0, bitmap);
        Picture expected = Replaced(Fixture(), Key, c.keyBecomes);
        ExpectPicture(expected, ReadBitmap(bitmap), std::string("bitmap, face ") + c.name);
        ExpectPicture(TargetWith(expected, 0, 0), Target(),
                      std::string("target, face ") + c.name);
    }
}

TEST_F(DrawLogoTest, EachPaintStartsFromWhatThePreviousOneLeft)
{
    // Picture pixels of colours FaceF and Bluer: once the background has taken that colour,
    // they count as background.
    struct Case {
        const char *name;
        std::vector<COLORREF> faces;
        COLORREF keyBecomes;
        COLORREF faceFBecomes;
        COLORREF bluerBecomes;
    } cases[] = {
        {"F twice", {FaceF, FaceF}, FaceF, FaceF, Bluer},
        {"F, then G", {FaceF, FaceG}, FaceG, FaceG, Bluer},
        {"F, then back to grey", {FaceF, ClassicGrey}, FaceF, FaceF, Bluer},
        {"F, grey, then G", {FaceF, ClassicGrey, FaceG}, FaceG, FaceG, Bluer},
        {"grey, then G", {ClassicGrey, FaceG}, FaceG, FaceF, Bluer},
        {"the near shade, then G", {Bluer, FaceG}, FaceG, FaceF, FaceG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MakeTarget(40, 30));
        HBITMAP bitmap = Bitmap(Fixture());
        for (COLORREF face : c.faces) {
            SetFace(face);
            Draw(0, 0, bitmap);
        }
        Picture expected = Fixture();
        for (size_t i = 0; i < expected.pixels.size(); i++) {
            COLORREF &pixel = expected.pixels[i];
            pixel = pixel == Key ? c.keyBecomes : pixel == FaceF ? c.faceFBecomes
                                              : pixel == Bluer   ? c.bluerBecomes
                                                                 : pixel;
        }
        ExpectPicture(expected, ReadBitmap(bitmap), std::string("bitmap after ") + c.name);
        ExpectPicture(TargetWith(expected, 0, 0), Target(),
                      std::string("target after ") + c.name);
    }
}

TEST_F(DrawLogoTest, TwoPaintsInARowGiveTheSamePicture)
{
    HBITMAP bitmap = Bitmap(Fixture());
    SetFace(FaceG);
    Draw(0, 0, bitmap);
    Picture first = ReadBitmap(bitmap);
    Picture firstTarget = Target();
    Draw(0, 0, bitmap);
    ExpectPicture(first, ReadBitmap(bitmap), "bitmap after the second paint");
    ExpectPicture(firstTarget, Target(), "target after the second paint");
}

TEST_F(DrawLogoTest, CopyCoversExactlyTheBitmapAtItsPosition)
{
    struct Case {
        int width, height, x, y;
    } cases[] = {
        {1, 1, 0, 0},   {6, 5, 3, 2},     {17, 9, 11, 13}, {40, 30, 0, 0},
        {7, 3, -2, -1}, {10, 10, 35, 25}, {3, 50, 20, -8},
    };
    for (const Case &c : cases) {
        std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + " at (" +
                           std::to_string(c.x) + "," + std::to_string(c.y) + ")";
        SCOPED_TRACE(name);
        ASSERT_TRUE(MakeTarget(40, 30));
        SetFace(ClassicGrey);
        Picture picture = Gradient(c.width, c.height);
        Draw(c.x, c.y, Bitmap(picture));
        ExpectPicture(TargetWith(picture, c.x, c.y), Target(), "target");
    }
}

TEST_F(DrawLogoTest, PositionWrapsAtSixteenBits)
{
    // The window origin puts the wrapped position at device pixel (5, 4); the unwrapped one
    // would lie tens of thousands of pixels off the target.
    struct Case {
        int x, y;        // as the caller computes them
        int wrappedX, wrappedY;
    } cases[] = {
        {32768, 0, -32768, 0},
        {0, 32768, 0, -32768},
        {32770, 40000, -32766, 40000 - 65536},
        {-32769, 0, 32767, 0},
        {65536 + 3, 0, 3, 0},
    };
    Picture picture = Gradient(6, 5);
    for (const Case &c : cases) {
        std::string name = "(" + std::to_string(c.x) + "," + std::to_string(c.y) + ")";
        SCOPED_TRACE(name);
        ASSERT_TRUE(MakeTarget(40, 30));
        SetFace(ClassicGrey);
        SetWindowOrgEx(target_, c.wrappedX - 5, c.wrappedY - 4, NULL);
        Draw(c.x, c.y, Bitmap(picture));
        ExpectPicture(TargetWith(picture, 5, 4), Target(), "target drawn at " + name);
    }
}

TEST_F(DrawLogoTest, BitmapTooSmallForTheKeyIsCopiedUnchanged)
{
    // (2, 2) lies outside these: no pixel is taken for background, not even key-coloured ones.
    const std::vector<std::string> maps[] = {
        {"k"},
        {"kk", "kw"},
        {"kk", "kk", "kb", "kk", "kk"},
        {"kkkkk", "kwkck"},
    };
    for (const std::vector<std::string> &map : maps) {
        Picture picture = FromMap(map);
        std::string name = std::to_string(picture.width) + "x" + std::to_string(picture.height);
        SCOPED_TRACE(name);
        ASSERT_TRUE(MakeTarget(40, 30));
        HBITMAP bitmap = Bitmap(picture);
        SetFace(FaceF);
        Draw(2, 3, bitmap);
        ExpectPicture(picture, ReadBitmap(bitmap), "bitmap " + name);
        ExpectPicture(TargetWith(picture, 2, 3), Target(), "target " + name);
    }
}

TEST_F(DrawLogoTest, NullBitmapDrawsNothing)
{
    HBITMAP before = (HBITMAP)GetCurrentObject(target_, OBJ_BITMAP);
    SetFace(FaceF);
    Draw(0, 0, NULL);
    ExpectPicture(TargetWith(Picture{0, 0, {}}, 0, 0), Target(), "target");
    EXPECT_EQ(before, (HBITMAP)GetCurrentObject(target_, OBJ_BITMAP)) << "target's bitmap";
}

// The program's own logo, from the resources linked into this test program.
TEST_F(DrawLogoTest, LogoResourceTakesTheFaceColourAsItsBackground)
{
    HBITMAP logo = LoadBitmapA(GetModuleHandle(NULL), "logo");
    ASSERT_TRUE(logo != NULL) << "LoadBitmapA \"logo\"";
    Picture original = ReadBitmap(logo);
    ASSERT_EQ(157, original.width);
    ASSERT_EQ(76, original.height);
    ASSERT_EQ(Rgb(Key), Rgb(original.At(2, 2))) << "pixel (2,2) of the logo";
    for (COLORREF pixel : original.pixels)
        ASSERT_NE(FaceF, pixel) << "FaceF must not be in the logo, or the check below is blind";
    ASSERT_TRUE(MakeTarget(170, 90));

    SetFace(ClassicGrey);
    Draw(7, 9, logo);
    ExpectPicture(original, ReadBitmap(logo), "logo on the classic grey");
    ExpectPicture(TargetWith(original, 7, 9), Target(), "target on the classic grey");

    SetFace(FaceF);
    Draw(7, 9, logo);
    Picture expected = Replaced(original, Key, FaceF);
    ExpectPicture(expected, ReadBitmap(logo), "logo on FaceF");
    ExpectPicture(TargetWith(expected, 7, 9), Target(), "target on FaceF");
    DeleteObject(logo);
}

// The icon needs no button face, only a target to draw into.
class IconTest : public DrawLogoTest {};

TEST_F(IconTest, DriveOnATransparentGroundAtEachSize)
{
    for (int size : {16, 32, 48}) {
        SCOPED_TRACE(std::to_string(size) + " pixels");
        HICON icon = (HICON)LoadImageA(GetModuleHandle(NULL), "Vorkanth", IMAGE_ICON, size,
                                       size, 0);
        ASSERT_TRUE(icon != NULL) << "LoadImageA \"Vorkanth\"";
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP record = {};
        GetObjectA(info.hbmColor, sizeof record, &record);
        EXPECT_EQ(size, record.bmWidth) << "width of the colour image";
        EXPECT_EQ(size, record.bmHeight) << "height of the colour image";
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);

        ASSERT_TRUE(MakeTarget(size, size));
        DrawIconEx(target_, 0, 0, icon, size, size, 0, NULL, DI_NORMAL);
        DestroyIcon(icon);
        Picture seen = Target();
        for (int corner = 0; corner < 4; corner++) {
            int x = corner % 2 * (size - 1), y = corner / 2 * (size - 1);
            EXPECT_EQ(Rgb(Marker), Rgb(seen.At(x, y))) << "corner (" << x << "," << y << ")";
        }
        int grey = 0, green = 0;
        for (COLORREF pixel : seen.pixels) {
            int r = GetRValue(pixel), g = GetGValue(pixel), b = GetBValue(pixel);
            grey += r >= 128 && r == g && g <= b && b - r <= 8;
            green += g >= 200 && r < 100 && b < 100;
        }
        EXPECT_GT(grey, size * size / 4) << "light grey pixels";
        EXPECT_GT(green, 0) << "bright green pixels";
    }
}

} // namespace
