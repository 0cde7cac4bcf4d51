"""The real vorkanth.exe under Wine with other system fonts and DPIs: a new prefix as wineboot
makes it, with none of Wine's fonts copied in, and the build folder's prepared prefix at 96,
120 and 144 DPI. In each, after a survey of a folder with a 90 GiB sparse file (11-digit byte
totals), of one of small files (4-digit percentages), of one with a single byte (7-digit
percentages) and of one with a 200 GiB sparse file (12-digit byte totals), every figure stands
whole between the lines of its column frame and a pixel clear of them, in row order, each row
level across the columns, the lines whole; a column is drawn in the narrower font the window
chooses (an outline font of the same family) exactly where the window's font has no room for
its widest figure; the logo stands whole, clear of every frame. probe.exe finds all of it on
the screen, the frames by the window's own rectangles; a screenshot of each.

    layout_test.py BUILD_FOLDER [unittest arguments]
"""
import fcntl
import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import window_test  # noqa: E402  (the shared drivers: probe, drop, screenshots)

TOOLS = os.path.join(HERE, "..", "..", "tools")
BUILD = None
# The new prefix that wineboot makes, nothing copied in: made once, kept in the build folder
# (about 700 MB), or set by the caller (the virtual machine keeps it on its own disk).
DEFAULT_PREFIX = None


def make_default_prefix(prefix):
    """A prefix as a user's own first run of wineboot makes it, once."""
    with open(prefix + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(os.path.join(prefix, "system.reg")):
            return
        environment = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
                           # No offer to download Mono or Gecko: there is no network.
                           WINEDLLOVERRIDES="mscoree,mshtml=")
        subprocess.run(["wineboot", "-i"], env=environment, check=True, timeout=600,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=environment, check=True, timeout=600)


def set_dpi(prefix, dpi):
    """The prefix's DPI, read by every program as it starts; the prefix's server, started
    here, ends so that none of its programs keeps the old one."""
    environment = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
    subprocess.run(["wine", "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                    "/t", "REG_DWORD", "/d", str(dpi), "/f"], env=environment, check=True,
                   timeout=120, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-k"], env=environment, check=False, timeout=60)
    subprocess.run(["wineserver", "-w"], env=environment, check=False, timeout=60)


def stop_server(prefix):
    subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix),
                   check=False, timeout=60)


class LayoutTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="vk-layout-", dir="/tmp")
        for name, size in [("gross/image.raw", 90 << 30), ("gross/notes.txt", 12345),
                           # 4-digit percentages at large clusters: up to 2769 %
                           ("quellen/main.cpp", 4211), ("quellen/main.h", 977),
                           ("quellen/survey.cpp", 3120), ("quellen/survey.h", 1408),
                           ("quellen/table.cpp", 2650), ("quellen/table.h", 1834),
                           # up to 6553600 %: wider than the per-cent frame in most fonts
                           ("winzig/eins.txt", 1),
                           # 12 digits: wider than the byte frame at 96 DPI
                           ("riesig/image.raw", 200 << 30)]:
            path = os.path.join(cls.folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.truncate(size)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["rm", "-rf", cls.folder], check=False)

    def check_target_dialog(self, name):
        """The target dialog over the surveyed folder: every text of it drawn whole, the
        11-digit figures and the verdict's two lines too."""
        # Opened as its item in the system menu opens it (window_test.py opens it by the
        # keyboard): a new prefix may leave the keyboard with another window.
        window_test.probe("syscommand", "2")
        box = window_test.probe("dialog-field", "Ziel", "116", "passt")
        try:
            texts = window_test.probe("legible", "Ziel")
            self.assertGreater(texts["checked"], 10, (name, texts))
            self.assertEqual([], texts["cut"], (name, texts))
            self.assertEqual([], texts["blank"], (name, texts))
            window_test.screenshot("ziel-%s" % name, box["rect"])
        finally:
            window_test.probe("close-dialog", "Ziel")
            window_test.probe("no-dialog")

    def survey_in(self, name, prefix, usual_places, as_is=False):
        """Both folders dropped on the window in prefix, each checked and photographed; a
        prefix as_is is used as it is, never prepared."""
        window_test.BUILD = BUILD
        window_test.PREFIX = prefix
        window_test.PREFIX_AS_IS = as_is
        program = window_test.Program()
        try:
            window = window_test.probe("window", "60")
            metrics = window_test.probe("metrics")
            for folder, column, digits in [("gross", 28, 11), ("quellen", 46, 4),
                                           ("winzig", 46, 7), ("riesig", 28, 12)]:
                target = os.path.join(self.folder, folder)
                window_test.drop(window_test.center(window["client"]), target)
                shown = window_test.wine_path(target)
                window = window_test.probe("field", "11", shown)
                cells = window_test.survey_by_cli(shown)
                self.assertIn(digits, [len(t.strip()) for c, _, t in cells if c == column],
                              (name, folder, cells))
                if folder == "gross":
                    self.check_target_dialog(name)
                report = window_test.check_cells(cells)
                where = "%s, %s: %s" % (name, folder, report)
                self.assertTrue(report.get("lines_found"), where)
                for problem in ["missing", "lines_broken", "stray", "misaligned"]:
                    self.assertEqual([], report.get(problem), problem + " in " + where)
                for placed in report["columns"]:
                    self.assertEqual(not placed["window_font_fits"],
                                     placed["narrower_font"] is not None,
                                     "a narrower font exactly where the window's has no room, "
                                     "column %d in %s" % (placed["column"], where))
                if usual_places:
                    for placed in report["columns"]:
                        self.assertEqual(placed["column"] * metrics["char_width"],
                                         placed["right"], where)
                        for row in placed["rows"]:
                            self.assertEqual(row["row"] * metrics["line_height"], row["top"],
                                             where)
                logo = window_test.probe("logo", window_test.wine_path(
                    os.path.join(BUILD, "vorkanth.exe")))
                self.assertEqual([], logo["frames_touched"], (name, folder, logo))
                client = metrics["client"]
                left, top, right, bottom = logo["rect"]
                self.assertTrue(0 <= left and right <= client[2] and 0 <= top and
                                bottom <= client[3], (name, folder, logo, client))
                path = window_test.screenshot("layout-%s-%s" % (name, folder), window["rect"])
                print("%s, %s: %s, dialog base units %s, %d dpi; columns at %s, narrower "
                      "fonts %s, rows at %s, logo at %s; %s" % (
                          name, folder, metrics["face"], metrics["dialog_base_units"],
                          metrics["dpi"],
                          [c["right"] for c in report["columns"]],
                          [c["narrower_font"] for c in report["columns"]],
                          [r["top"] for r in report["columns"][1]["rows"]],
                          logo["rect"][:2], path), flush=True)
        finally:
            program.stop()
            window_test.PREFIX = None
            window_test.PREFIX_AS_IS = False

    def test_new_default_prefix(self):
        prefix = DEFAULT_PREFIX or os.path.join(BUILD, "wineprefix-default")
        make_default_prefix(prefix)
        try:
            self.assertFalse(os.path.exists(os.path.join(prefix, ".vorkanth-ready")),
                             "the new prefix was prepared as the tests' are")
            self.survey_in("default-prefix", prefix, usual_places=False, as_is=True)
        finally:
            stop_server(prefix)

    def test_prepared_prefix_at_96_dpi_keeps_the_usual_places(self):
        # The build folder's own prefix, at the DPI every prefix starts with.
        self.survey_in("96dpi", os.path.join(BUILD, "wineprefix"), usual_places=True)

    def test_prepared_prefix_at_120_and_144_dpi(self):
        # A second prepared prefix, whose DPI the test may change: made once and kept.
        prefix = os.path.join(BUILD, "wineprefix-dpi")
        subprocess.run([os.path.join(TOOLS, "wine-prefix.sh"), prefix], check=True, timeout=600)
        try:
            for dpi in [120, 144]:
                with self.subTest(dpi=dpi):
                    set_dpi(prefix, dpi)
                    self.survey_in("%ddpi" % dpi, prefix, usual_places=False)
        finally:
            stop_server(prefix)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
