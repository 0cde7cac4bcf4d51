#!/usr/bin/env python3
"""Checks the committed artwork, read back from the files themselves: what the resource
compiler, the window and the logo painting rely on, and that the files are what the generator
makes now.

    python3 tests/art_test.py RES_FOLDER [unittest arguments, e.g. LogoBitmap]
"""
import os
import struct
import sys
import unittest

RES = None  # the folder holding the art, from the command line

KEY = (198, 189, 189)  # the logo's background; the painting code finds it at pixel (2, 2)


def read(name):
    with open(os.path.join(RES, name), "rb") as f:
        return f.read()


class LogoBitmap(unittest.TestCase):
    def setUp(self):
        self.data = read("logo.bmp")
        (self.magic, self.file_size, _, _, self.bits_offset) = struct.unpack_from(
            "<2sIHHI", self.data, 0)
        (self.info_size, self.width, self.height, self.planes, self.depth, self.compression,
         _, _, _, self.colours_used, _) = struct.unpack_from("<IiiHHIIiiII", self.data, 14)

    def palette(self):
        return [struct.unpack_from("<BBB", self.data, 14 + self.info_size + 4 * i)[::-1]
                for i in range(self.colours_used)]

    def pixel(self, x, y):
        """The palette index at column x, row y counted from the top."""
        stride = (self.width + 3) & ~3
        stored_row = self.height - 1 - y if self.height > 0 else y
        return self.data[self.bits_offset + stored_row * stride + x]

    def test_headers_describe_an_uncompressed_8_bit_picture_of_157_by_76(self):
        self.assertEqual(b"BM", self.magic)
        self.assertEqual(len(self.data), self.file_size, "file size in the header")
        self.assertEqual(40, self.info_size, "info header size")
        self.assertEqual((157, 76), (self.width, abs(self.height)), "width, height")
        self.assertEqual(1, self.planes, "planes")
        self.assertEqual(8, self.depth, "bits per pixel")
        self.assertEqual(0, self.compression, "compression (0: uncompressed)")

    def test_palette_holds_exactly_38_colours(self):
        self.assertEqual(38, self.colours_used, "colours used")
        self.assertEqual(14 + 40 + 38 * 4, self.bits_offset, "pixels right after the palette")
        stride = (self.width + 3) & ~3
        self.assertGreaterEqual(len(self.data) - self.bits_offset, stride * abs(self.height),
                                "bytes of pixel rows")

    def test_every_pixel_is_in_the_palette(self):
        for y in range(abs(self.height)):
            for x in range(self.width):
                self.assertLess(self.pixel(x, y), self.colours_used, "pixel (%d, %d)" % (x, y))

    def test_pixel_2_2_has_the_background_colour(self):
        self.assertEqual(KEY, self.palette()[self.pixel(2, 2)], "colour of pixel (2, 2)")

    def test_background_colour_is_its_own(self):
        # Another palette entry of the same colour would be recoloured with the background.
        self.assertEqual(1, self.palette().count(KEY), "palette entries of the background colour")

    def test_edges_are_background(self):
        palette = self.palette()
        height = abs(self.height)
        edges = [(x, y) for x in range(self.width) for y in (0, height - 1)]
        edges += [(x, y) for y in range(height) for x in (0, self.width - 1)]
        for x, y in edges:
            self.assertEqual(KEY, palette[self.pixel(x, y)], "colour of pixel (%d, %d)" % (x, y))


class IconGroup(unittest.TestCase):
    def setUp(self):
        self.data = read("vorkanth.ico")
        self.reserved, self.type, self.count = struct.unpack_from("<HHH", self.data, 0)
        self.entries = [struct.unpack_from("<BBBBHHII", self.data, 6 + 16 * i)
                        for i in range(self.count)]

    def images(self):
        """Per image: size, bits per pixel, palette, colour at (x, y), transparency at (x, y)."""
        for (width, _, _, _, _, _, length, offset) in self.entries:
            (info_size, _, _, _, depth, _, _, _, _, colours_used, _) = struct.unpack_from(
                "<IiiHHIIiiII", self.data, offset)
            colours = colours_used or 1 << depth
            palette = [struct.unpack_from("<BBB", self.data, offset + info_size + 4 * i)[::-1]
                       for i in range(colours)]
            colour_at = offset + info_size + 4 * colours
            colour_stride = (width * depth + 31) // 32 * 4
            mask_at = colour_at + colour_stride * width
            mask_stride = (width + 31) // 32 * 4

            def colour(x, y, depth=depth, palette=palette, at=colour_at, stride=colour_stride,
                       size=width):
                bit = x * depth
                byte = self.data[at + (size - 1 - y) * stride + bit // 8]
                return palette[(byte >> (8 - depth - bit % 8)) & ((1 << depth) - 1)]

            def transparent(x, y, at=mask_at, stride=mask_stride, size=width):
                return bool(self.data[at + (size - 1 - y) * stride + x // 8] & (0x80 >> x % 8))

            yield width, depth, palette, colour, transparent

    def test_group_holds_16_32_and_48_pixels_in_16_and_256_colours(self):
        self.assertEqual((0, 1), (self.reserved, self.type), "reserved, type (1: icon)")
        found = sorted((e[0], e[1], e[5]) for e in self.entries)
        expected = sorted((s, s, d) for s in (16, 32, 48) for d in (4, 8))
        self.assertEqual(expected, found, "width, height, bits per pixel of the images")

    def test_each_image_is_where_its_entry_says_and_as_large(self):
        for (width, height, colour_count, _, planes, depth, length, offset) in self.entries:
            row = "%dx%d, %d bits" % (width, height, depth)
            self.assertEqual(1, planes, row)
            self.assertEqual(16 if depth == 4 else 0, colour_count, row + ": colour count")
            (info_size, info_width, info_height, info_planes, info_depth, compression,
             _, _, _, colours_used, _) = struct.unpack_from("<IiiHHIIiiII", self.data, offset)
            self.assertEqual((40, width, 2 * height, 1, depth, 0),
                             (info_size, info_width, info_height, info_planes, info_depth,
                              compression), row + ": size, width, twice the height, planes, "
                                                  "bits, compression")
            colours = colours_used or 1 << depth
            self.assertEqual(1 << depth, colours, row + ": palette size")
            colour_bytes = (width * depth + 31) // 32 * 4 * height
            mask_bytes = (width + 31) // 32 * 4 * height
            self.assertEqual(40 + 4 * colours + colour_bytes + mask_bytes, length,
                             row + ": bytes of the image, AND mask included")
            self.assertLessEqual(offset + length, len(self.data), row + ": end of the image")

    def test_corners_are_transparent_and_the_middle_is_not(self):
        for size, depth, palette, colour, transparent in self.images():
            row = "%dx%d, %d bits" % (size, size, depth)
            for x, y in ((0, 0), (size - 1, 0), (0, size - 1), (size - 1, size - 1)):
                self.assertTrue(transparent(x, y), "%s: pixel (%d, %d) transparent" % (row, x, y))
                # Under a set mask bit, only black leaves the screen as it was.
                self.assertEqual((0, 0, 0), colour(x, y), "%s: colour at (%d, %d)" % (row, x, y))
            self.assertFalse(transparent(size // 2, size // 2), row + ": middle transparent")

    def test_drive_is_grey_with_a_green_light(self):
        for size, depth, palette, colour, transparent in self.images():
            row = "%dx%d, %d bits" % (size, size, depth)
            seen = [colour(x, y) for y in range(size) for x in range(size)
                    if not transparent(x, y)]
            grey = [c for c in seen if max(c) - min(c) <= 8 and min(c) >= 128]
            green = [c for c in seen if c[1] >= 200 and c[0] < 100 and c[2] < 100]
            self.assertGreater(len(grey), len(seen) // 2, row + ": light grey pixels")
            self.assertTrue(green, row + ": no bright green pixel")


class Generator(unittest.TestCase):
    def test_committed_files_are_what_the_generator_makes(self):
        sys.path.insert(0, RES)
        sys.dont_write_bytecode = True  # nothing written into the source tree
        import make_art
        for name, made in (("logo.bmp", make_art.make_logo()),
                           ("vorkanth.ico", make_art.make_icon())):
            self.assertTrue(read(name) == made,
                            "%s differs from what make_art.py makes: run python3 "
                            "res/make_art.py and commit the result" % name)


if __name__ == "__main__":
    RES = sys.argv.pop(1)
    unittest.main()
