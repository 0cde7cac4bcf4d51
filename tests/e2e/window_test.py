"""The real vorkanth.exe under Wine, driven from outside as a person would: xdotool for keys
and clicks, a drop through the X drag-and-drop protocol, and probe.exe, a second Windows
program, to read the window, its controls and its drawn table.

    window_test.py BUILD_FOLDER
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "..", "tools")
BUILD = None
CLUSTER_SIZES = [512, 1024, 2048, 4096, 8192, 16384, 32768, 65536]


def wine_command(program, *arguments):
    return [os.path.join(TOOLS, "wine-run.sh"), os.path.join(BUILD, "wineprefix"),
            program] + list(arguments)


def probe(*arguments, check=True):
    result = subprocess.run(wine_command(os.path.join(BUILD, "tests", "e2e", "probe.exe"),
                                         *arguments),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    lines = result.stdout.decode("utf-8", "replace").strip().splitlines()
    report = json.loads(lines[-1]) if lines else {}
    if check and result.returncode != 0:
        raise AssertionError("probe %s failed: %s %s" % (arguments, report, result.stderr))
    return report


def xdotool(*arguments):
    subprocess.run(["xdotool"] + list(arguments), check=True, timeout=30)


def screenshot(name, rect):
    """Saves the screen's rectangle (left, top, right, bottom) under BUILD/screenshots."""
    folder = os.path.join(BUILD, "screenshots")
    os.makedirs(folder, exist_ok=True)
    left, top, right, bottom = rect
    path = os.path.join(folder, name + ".png")
    subprocess.run(["import", "-window", "root", "-crop",
                    "%dx%d+%d+%d" % (right - left, bottom - top, left, top), "+repage", path],
                   check=True, timeout=60)
    return path


def expected_cells(raw, allocated, marked_size):
    """The table's cells as the window must draw them, worked out from the totals alone."""
    cells = [(28, 9, "%10d" % raw), (38, 9, "%6d" % round(raw / 1048576))]
    for i, (size, bytes_) in enumerate(zip(CLUSTER_SIZES, allocated)):
        row = 10 + i
        cells.append((12, row, "%d%s" % (size, "*" if size == marked_size else " ")))
        cells.append((28, row, "%10d" % bytes_))
        cells.append((38, row, "%6d" % round(bytes_ / 1048576)))
        if raw > 0:
            cells.append((46, row, "%5d" % round(bytes_ / (raw * 0.01))))
    return cells


def center(rect):
    return (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2


def control(window, control_id):
    return next(c for c in window["controls"] if c["id"] == control_id)


def survey_by_cli(path):
    """The same folder's totals from the Windows vorkanth-cli, as the window must show them."""
    result = subprocess.run(wine_command(os.path.join(BUILD, "vorkanth-cli.exe"), "--json", path),
                            stdout=subprocess.PIPE, timeout=120, check=True)
    report = json.loads(result.stdout)
    return expected_cells(report["raw_bytes"],
                          [row["allocated_bytes"] for row in report["rows"]],
                          report["volume_cluster_size"])


class Program:
    """One running vorkanth.exe."""

    def __init__(self):
        self.process = subprocess.Popen(wine_command(os.path.join(BUILD, "vorkanth.exe")),
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def exit_code(self, seconds=20):
        return self.process.wait(timeout=seconds)

    def stop(self):
        if self.process.poll() is None:
            probe("close", check=False)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class WindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Folders with short, distinct names, reached through Wine's drive Z:.
        cls.folder = tempfile.mkdtemp(prefix="vk-e2e-", dir="/tmp")
        for name, size in [("daten/a.txt", 1000), ("daten/b.bin", 5000),
                           ("daten/tief/c.bin", 3 * 1048576 + 7), ("daten/.versteckt", 999),
                           ("abgelegt/d.bin", 70000), ("abgelegt/e.bin", 1)]:
            path = os.path.join(cls.folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.truncate(size)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def setUp(self):
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.stop()

    def start(self):
        program = Program()
        self.programs.append(program)
        return program

    def check_table(self, cells):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as listing:
            for column, row, text in cells:
                listing.write("%d %d %s\n" % (column, row, text))
        try:
            report = probe("cells", "Z:" + listing.name.replace("/", "\\"), check=False)
        finally:
            os.unlink(listing.name)
        self.assertEqual(len(cells), report.get("cells"), report)
        self.assertEqual([], report.get("wrong"), report)

    def test_window_shows_its_controls_and_zero_table_and_alt_f4_ends_it_with_zero(self):
        program = self.start()
        window = probe("window")
        self.assertTrue(window["caption"].startswith("Vorkanth       (p) "), window)
        self.assertEqual("Vorkanth", window["class"])
        style = window["style"]
        self.assertEqual(0x00CA0000, style & 0x00CA0000, hex(style))
        self.assertEqual(0, style & (0x00040000 | 0x00010000 | 0x80000000), hex(style))
        controls = [(c["id"], c["class"].upper(), c["text"]) for c in window["controls"]]
        self.assertEqual([
            (-1, "STATIC", "Platten-Belegung bei verschiedenen Clustergrößen zeigen."),
            (-1, "BUTTON", "Direktorie"), (1, "BUTTON", "Dir"), (11, "STATIC", ""),
            (-1, "BUTTON", "Platten-Belegung"), (-1, "BUTTON", "Clustergr."),
            (-1, "BUTTON", "Bytes"), (-1, "BUTTON", "MB"), (-1, "BUTTON", "%"),
        ], controls)
        screenshot("main-window", window["rect"])
        self.check_table(expected_cells(0, [0] * 8, None))
        self.assert_columns_inside_their_frames(window)

        xdotool("key", "alt+F4")
        self.assertEqual(0, program.exit_code())

    def assert_columns_inside_their_frames(self, window):
        """Each column's right edge lies inside its frame, the nine rows within the frames."""
        report = probe("metrics")
        char_width, line_height = report["char_width"], report["line_height"]
        left, top = window["client"][0], window["client"][1]
        frames = {c["text"]: c["rect"] for c in window["controls"]}
        for title, column in [("Clustergr.", 12), ("Bytes", 28), ("MB", 38), ("%", 46)]:
            frame = frames[title]
            edge = left + column * char_width
            self.assertTrue(frame[0] < edge < frame[2], (title, edge, frame))
            self.assertGreater(top + 9 * line_height, frame[1] + line_height // 2, title)
            self.assertLessEqual(top + 18 * line_height, frame[3], title)

    def wait_for_path(self, expected, seconds=30):
        deadline = time.time() + seconds
        while time.time() < deadline:
            window = probe("window")
            if control(window, 11)["text"] == expected:
                return window
            time.sleep(0.3)
        self.fail("the path field never showed %s: %s" % (expected, control(window, 11)))

    def test_dir_button_opens_the_chooser_which_cancels_and_confirms(self):
        self.start()
        window = probe("window")
        xdotool("mousemove", *map(str, center(control(window, 1)["rect"])))
        xdotool("click", "1")
        chooser = probe("dialog", "Pfad1 auswählen")
        self.assertTrue(chooser["tree"], chooser)
        self.assertEqual("Vorkanth", chooser["owner_class"])
        time.sleep(1)
        screenshot("chooser", chooser["rect"])

        xdotool("key", "Escape")
        probe("no-dialog", "1")
        self.assertEqual("", control(probe("window"), 11)["text"])

        xdotool("mousemove", *map(str, center(control(window, 1)["rect"])))
        xdotool("click", "1")
        probe("dialog", "Pfad1 auswählen")
        time.sleep(1)
        # The tree by keyboard: to the tree, its top, the "/" drive, then each part by name.
        for key in ["Tab", "Tab", "Home", "Down"]:
            xdotool("key", key)
            time.sleep(0.3)
        target = os.path.join(self.folder, "daten")
        for part in target.strip("/").split("/"):
            xdotool("key", "Right")
            time.sleep(0.5)
            xdotool("type", part)
            time.sleep(1.2)
        xdotool("key", "Return")
        shown = "Z:" + target.replace("/", "\\")
        window = self.wait_for_path(shown)
        self.check_table(survey_by_cli(shown))
        screenshot("survey", window["rect"])

    def test_a_folder_dropped_on_the_window_is_surveyed(self):
        self.start()
        window = probe("window")
        x, y = center(window["client"])
        target = os.path.join(self.folder, "abgelegt")
        subprocess.run(["/usr/bin/python3", os.path.join(HERE, "xdnd_drop.py"), str(x), str(y),
                        target], check=True, timeout=60)
        shown = "Z:" + target.replace("/", "\\")
        window = self.wait_for_path(shown)
        self.check_table(survey_by_cli(shown))
        screenshot("drop", window["rect"])

    def open_about_box(self):
        # The system menu by keyboard; "Über" is its last item, one step up from the first.
        xdotool("key", "alt+space")
        time.sleep(0.5)
        xdotool("key", "Up")
        time.sleep(0.3)
        xdotool("key", "Return")
        return probe("dialog", "Über VORKANTH")

    def test_about_box_opens_from_the_system_menu_and_closes_three_ways(self):
        self.start()
        probe("window")
        box = self.open_about_box()
        self.assertFalse(probe("window")["enabled"], "the main window waits for the box")
        texts = [c["text"] for c in box["controls"]]
        self.assertIn("VORKANTH Version 0.92", texts)
        self.assertIn("Oktober 1999", texts)
        time.sleep(0.5)
        screenshot("about", box["rect"])
        xdotool("key", "Return")
        probe("no-dialog", "1")

        box = self.open_about_box()
        xdotool("key", "Escape")
        probe("no-dialog", "1")

        box = self.open_about_box()
        xdotool("mousemove", *map(str, center(control(box, 1)["rect"])))
        xdotool("click", "1")
        probe("no-dialog", "1")
        window = probe("window")
        self.assertTrue(window["enabled"])
        self.assertEqual("", control(window, 11)["text"])

    def test_two_copies_each_show_a_window(self):
        first, second = self.start(), self.start()
        deadline = time.time() + 30
        while probe("count")["windows"] < 2 and time.time() < deadline:
            time.sleep(0.3)
        self.assertEqual(2, probe("count")["windows"])
        probe("close")
        self.assertEqual(0, first.exit_code())
        self.assertEqual(0, second.exit_code())

    def test_tab_enter_and_escape_do_nothing(self):
        program = self.start()
        probe("window")
        for key in ["Tab", "Return", "Escape"]:
            xdotool("key", key)
        probe("no-dialog", "1.5")
        self.assertEqual(1, probe("count")["windows"])
        self.assertIsNone(program.process.poll())


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
