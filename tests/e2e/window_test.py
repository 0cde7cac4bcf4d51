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
# The Wine prefix the programs run in: the build folder's own unless a test chooses another,
# and whether it is to be left as it is, not prepared as the tests' prefixes are (Wine's fonts
# copied in, unmanaged windows): a user's own prefix.
PREFIX = None
PREFIX_AS_IS = False

# wine-run.sh without its preparation of the prefix: the output through files, since Wine's
# helper processes outlive the program and would hold a pipe open.
RUN_AS_IS = """prefix=$1; shift; export WINEPREFIX="$prefix" WINEDEBUG="${WINEDEBUG:--all}"
output=$(mktemp); errors=$(mktemp); status=0
wine "$@" >"$output" 2>"$errors" </dev/null || status=$?
cat "$output"; cat "$errors" >&2; rm -f "$output" "$errors"; exit "$status"
"""
CLUSTER_SIZES = [512, 1024, 2048, 4096, 8192, 16384, 32768, 65536]


def wine_command(program, *arguments):
    if PREFIX_AS_IS:
        return ["sh", "-c", RUN_AS_IS, "sh", PREFIX, program] + list(arguments)
    return [os.path.join(TOOLS, "wine-run.sh"), PREFIX or os.path.join(BUILD, "wineprefix"),
            program] + list(arguments)


# What the probe only reads: asked again once if the probe process itself hangs, as Wine's
# cross-process calls did once in many runs (a hung window would hang the second ask too).
READING_PROBES = {"window", "count", "field", "metrics", "cells", "logo"}


def probe(*arguments, check=True):
    command = wine_command(os.path.join(BUILD, "tests", "e2e", "probe.exe"), *arguments)
    try:
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=120)
    except subprocess.TimeoutExpired:
        if arguments[0] not in READING_PROBES:
            raise
        print("probe %s hung; asked once more" % (arguments,), file=sys.stderr)
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=120)
    lines = result.stdout.decode("utf-8", "replace").strip().splitlines()
    report = json.loads(lines[-1]) if lines else {}
    if check and result.returncode != 0:
        raise AssertionError("probe %s failed with exit code %d: %s %s"
                             % (arguments, result.returncode, report, result.stderr))
    return report


def xdotool(*arguments):
    subprocess.run(["xdotool"] + list(arguments), check=True, timeout=30)


def screenshot(name, rect, seconds=30):
    """Saves the screen's rectangle (left, top, right, bottom) under BUILD/screenshots, once two
    captures in a row are the same: what is drawn has reached the screen."""
    folder = os.path.join(BUILD, "screenshots")
    os.makedirs(folder, exist_ok=True)
    left, top, right, bottom = rect
    size = "%dx%d" % (right - left, bottom - top)
    capture = ["import", "-window", "root", "-crop", "%s+%d+%d" % (size, left, top),
               "+repage", "-depth", "8", "rgb:-"]
    deadline = time.time() + seconds
    previous = None
    while True:
        pixels = subprocess.run(capture, stdout=subprocess.PIPE, check=True, timeout=60).stdout
        if pixels == previous or time.time() > deadline:
            break
        previous = pixels
    path = os.path.join(folder, name + ".png")
    subprocess.run(["convert", "-size", size, "-depth", "8", "rgb:-", path], input=pixels,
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


def check_cells(cells):
    """probe's report on the table: where each listed cell stands, and what is wrong."""
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as listing:
        for column, row, text in cells:
            listing.write("%d %d %s\n" % (column, row, text))
    try:
        return probe("cells", wine_path(listing.name), check=False)
    finally:
        os.unlink(listing.name)


def center(rect):
    return (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2


def drop(point, path):
    """Drops path onto the screen point as a file manager would."""
    subprocess.run(["/usr/bin/python3", os.path.join(HERE, "xdnd_drop.py"), str(point[0]),
                    str(point[1]), path], check=True, timeout=60)


def wine_path(path):
    return "Z:" + path.replace("/", "\\")


def control(window, control_id):
    return next(c for c in window["controls"] if c["id"] == control_id)


def survey_by_cli(path):
    """The same folder's totals from the Windows vorkanth-cli, as the window must show them."""
    result = subprocess.run(wine_command(os.path.join(BUILD, "vorkanth-cli.exe"), "--json", path),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    # 1: a total that lacks folders, still a table.
    if result.returncode not in (0, 1):
        raise AssertionError("vorkanth-cli.exe %s ended with %d" % (path, result.returncode))
    report = json.loads(result.stdout)
    return expected_cells(report["raw_bytes"],
                          [row["allocated_bytes"] for row in report["rows"]],
                          report["volume_cluster_size"])


def cli_json(*arguments):
    """The Windows vorkanth-cli's JSON answer, as the target dialog must give it."""
    result = subprocess.run(wine_command(os.path.join(BUILD, "vorkanth-cli.exe"), "--json",
                                         *arguments),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if result.returncode not in (0, 3):
        raise AssertionError("vorkanth-cli.exe %s ended with %d: %s" % (
            arguments, result.returncode, result.stderr))
    return json.loads(result.stdout)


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
                           ("abgelegt/d.bin", 70000), ("abgelegt/e.bin", 1),
                           # small files: up to 2769 % at 64 KiB clusters
                           ("quellen/main.cpp", 4211), ("quellen/main.h", 977),
                           ("quellen/survey.cpp", 3120), ("quellen/survey.h", 1408),
                           ("quellen/table.cpp", 2650), ("quellen/table.h", 1834),
                           # sparse: 99,999,012,345 bytes, 11 digits in every row
                           ("gross/image.raw", 99999000000), ("gross/notes.txt", 12345),
                           ("A&B/&&/x.txt", 30000)]:
            path = os.path.join(cls.folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.truncate(size)

        # The chooser's tree finds a name by the letters typed into it, and takes letters that
        # come within a second of each other as one name, across steps too. So the folder to
        # choose is a free digit in "/", where nothing else starts with one, found by typing
        # that one letter, and "d", its only folder, reached by a step down.
        cls.chosen = None
        for digit in "0123456789":
            try:
                os.mkdir("/" + digit)
            except FileExistsError:
                continue
            cls.chosen = "/" + digit
            break
        if cls.chosen is not None:
            shutil.copytree(os.path.join(cls.folder, "daten"), os.path.join(cls.chosen, "d"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)
        if cls.chosen is not None:
            shutil.rmtree(cls.chosen)

    def setUp(self):
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.stop()

    def start(self):
        program = Program()
        self.programs.append(program)
        return program

    def check_table(self, cells, usual_places=True):
        """The window shows these cells, pixel for pixel, every figure strictly between the
        lines of its column frame, the lines whole, the rows in order and level; with
        usual_places (a system font with Windows' metrics), each column at its multiple of
        the character width and each row at its multiple of the line height."""
        report = check_cells(cells)
        self.assertEqual(len(cells), report.get("cells"), report)
        self.assertTrue(report.get("lines_found"), report)
        for problem in ["missing", "lines_broken", "stray", "misaligned"]:
            self.assertEqual([], report.get(problem), (problem, report))
        if usual_places:
            metrics = probe("metrics")
            for column in report["columns"]:
                self.assertEqual(column["column"] * metrics["char_width"], column["right"],
                                 column)
                for row in column["rows"]:
                    self.assertEqual(row["row"] * metrics["line_height"], row["top"], column)
        return report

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

    def wait_for_path(self, expected):
        """The main window, once its path field shows expected."""
        return probe("field", "11", expected)

    def open_chooser(self):
        window = probe("window")
        xdotool("mousemove", *map(str, center(control(window, 1)["rect"])))
        xdotool("click", "1")
        chooser = probe("dialog", "Pfad1 auswählen")
        # The chooser takes the keyboard once it has put the focus on one of its buttons.
        probe("focus", "Button")
        return chooser

    def test_dir_button_opens_the_chooser_which_cancels_and_confirms(self):
        self.start()
        chooser = self.open_chooser()
        self.assertTrue(chooser["tree"], chooser)
        self.assertEqual("Vorkanth", chooser["owner_class"])
        screenshot("chooser", chooser["rect"])

        xdotool("key", "Escape")
        probe("no-dialog")
        self.assertEqual("", control(probe("window"), 11)["text"])

        self.open_chooser()
        # The tree by keyboard: to the tree, its top, the "/" drive, then each part by name,
        # each step once the tree shows the one before.
        xdotool("key", "Tab", "Tab")
        probe("focus", "SysTreeView32")
        xdotool("key", "Home")
        probe("tree-selected", "Desktop")
        xdotool("key", "Down")
        probe("tree-selected", "/")
        # One letter typed finds the digit; the tree adds letters typed within a second to the
        # name it looks for, so the folder below it, its only one, is reached by a step down.
        self.assertIsNotNone(self.chosen, "no free one-digit folder in / for the chooser")
        target = os.path.join(self.chosen, "d")
        digit = self.chosen.strip("/")
        xdotool("key", "Right")
        probe("tree-expanded", "/")
        xdotool("type", digit)
        probe("tree-selected", digit)
        xdotool("key", "Right")
        probe("tree-expanded", digit)
        xdotool("key", "Down")
        probe("tree-selected", "d")
        xdotool("key", "Return")
        shown = wine_path(target)
        window = self.wait_for_path(shown)
        self.check_table(survey_by_cli(shown))
        screenshot("survey", window["rect"])

    def test_a_folder_dropped_on_the_window_is_surveyed(self):
        self.start()
        window = probe("window")
        target = os.path.join(self.folder, "abgelegt")
        drop(center(window["client"]), target)
        shown = wine_path(target)
        window = self.wait_for_path(shown)
        self.check_table(survey_by_cli(shown))
        screenshot("drop", window["rect"])

    def test_wide_figures_stay_inside_their_frames(self):
        """Percentages of 4 digits (small files at large clusters) and byte totals of 11 digits
        (sparse files) each stand between the lines of their column frame."""
        self.start()
        window = probe("window")
        for folder, screenshot_name, widest in [("quellen", "survey-small-files", (46, 4)),
                                                ("gross", "survey-large-files", (28, 11))]:
            target = os.path.join(self.folder, folder)
            drop(center(window["client"]), target)
            shown = wine_path(target)
            window = self.wait_for_path(shown)
            cells = survey_by_cli(shown)
            column, digits = widest
            self.assertIn(digits, [len(text.strip()) for c, _, text in cells if c == column],
                          (folder, cells))
            self.check_table(cells)
            screenshot(screenshot_name, window["rect"])

    def test_path_field_tells_a_short_total(self):
        """A folder whose only file lies below a path too long for the walk: the field says
        how many folders the total lacks, as many as vorkanth-cli.exe counts; a clean folder
        shows its path alone."""
        self.start()
        window = probe("window")
        deep = os.path.join(self.folder, "tief", "x" * 100, "y" * 100, "z" * 60)
        os.makedirs(deep, exist_ok=True)
        with open(os.path.join(deep, "datei.bin"), "wb") as out:
            out.truncate(5000)
        for folder, note in [("tief", "  (1 Ordner nicht gezählt)"), ("abgelegt", "")]:
            target = os.path.join(self.folder, folder)
            shown = wine_path(target)
            result = subprocess.run(
                wine_command(os.path.join(BUILD, "vorkanth-cli.exe"), "--json", shown),
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
            skipped = json.loads(result.stdout)["skipped"]
            left_out = skipped["unreadable"] + skipped["too_long"]
            self.assertEqual(1 if note else 0, left_out, (folder, skipped))
            self.assertEqual(1 if note else 0, result.returncode, folder)
            drop(center(window["client"]), target)
            window = self.wait_for_path(shown + note)
            self.check_table(survey_by_cli(shown))
            screenshot("short-total" if note else "whole-total", window["rect"])

    def test_path_with_ampersands_is_shown_as_it_is(self):
        self.start()
        window = probe("window")
        target = os.path.join(self.folder, "A&B", "&&")
        drop(center(window["client"]), target)
        # A static control takes "&" for the mark of an underlined letter: the field's text
        # doubles each one, and so shows the path itself.
        window = self.wait_for_path(wine_path(target).replace("&", "&&"))
        screenshot("ampersand", window["rect"])

    def open_about_box(self):
        # The system menu by keyboard; "Über" is its last item, one step up from the first.
        xdotool("key", "alt+space")
        probe("menu")
        xdotool("key", "Up", "Return")
        return probe("dialog", "Über VORKANTH")

    def test_about_box_opens_from_the_system_menu_and_closes_three_ways(self):
        self.start()
        probe("window")
        box = self.open_about_box()
        self.assertFalse(probe("window")["enabled"], "the main window waits for the box")
        texts = [c["text"] for c in box["controls"]]
        self.assertIn("VORKANTH Version 0.92", texts)
        self.assertIn("Oktober 1999", texts)
        screenshot("about", box["rect"])
        xdotool("key", "Return")
        probe("no-dialog")

        box = self.open_about_box()
        xdotool("key", "Escape")
        probe("no-dialog")

        box = self.open_about_box()
        xdotool("mousemove", *map(str, center(control(box, 1)["rect"])))
        xdotool("click", "1")
        probe("no-dialog")
        window = probe("window")
        self.assertTrue(window["enabled"])
        self.assertEqual("", control(window, 11)["text"])

    def open_target_dialog(self):
        # "Ziel..." stands above the separator and "Über": two steps up from the first item.
        xdotool("key", "alt+space")
        probe("menu")
        xdotool("key", "Up", "Up", "Return")
        return probe("dialog", "Ziel")

    def target_figures(self, wanted_id, wanted_text):
        """The target dialog's figures by control id, once control wanted_id shows
        wanted_text."""
        box = probe("dialog-field", "Ziel", str(wanted_id), wanted_text)
        return box, {c["id"]: c["text"] for c in box["controls"]}

    def test_target_dialog_answers_as_fits_does_for_the_drive_and_by_hand(self):
        self.start()
        window = probe("window")
        target = os.path.join(self.folder, "daten")
        drop(center(window["client"]), target)
        shown = wine_path(target)
        self.wait_for_path(shown)
        self.open_target_dialog()
        self.assertFalse(probe("window")["enabled"], "the main window waits for the dialog")

        # The drive of the surveyed folder is chosen, with the figures --fits gives for it.
        listed = probe("list", "Ziel", "102")
        self.assertTrue(listed["items"][listed["selected"]].startswith("Z:\t"), listed)
        fits = cli_json("--fits", "Z:\\", shown)["fits"]
        table = cli_json("--target", "%s:%d" % (fits["file_system"], fits["cluster_size"]),
                         shown)["targets"][0]
        box, figures = self.target_figures(114, str(fits["needed_bytes"]))
        self.assertEqual(str(fits["needed_bytes"]), figures[114])
        self.assertEqual([str(table[key]) for key in ("file_bytes", "folder_bytes",
                                                      "record_bytes", "total_bytes")],
                         [figures[i] for i in (110, 111, 112, 113)])
        # The free space, read when the dialog opened: others write on the same disk.
        self.assertLess(abs(int(figures[115]) - fits["free_bytes"]), 64 << 20, figures)
        self.assertTrue(figures[116].startswith("passt:" if fits["fits"] else "passt nicht:"),
                        figures)
        screenshot("ziel-laufwerk", box["rect"])

        # By hand: exFAT at 4096 bytes a cluster, on cards of 64 MiB (it fits), 4 MiB (it does
        # not) and 2 MiB (no such volume), against --capacity for the same volume; the hidden
        # file counts, as a copy carries it.
        xdotool("key", "alt+h")
        xdotool("key", "alt+d", "Down")
        probe("dialog-field", "Ziel", "104", "exFAT")
        for size in ("64M", "4M", "2M"):
            with self.subTest(size=size):
                xdotool("key", "alt+g", "ctrl+a", "BackSpace")
                xdotool("type", size)
                answer = cli_json("--target", "exfat:4K", "--capacity", size,
                                  shown)["capacity"][0]
                if answer["usable_bytes"] is None:
                    box, figures = self.target_figures(116, "So lässt sich kein Datenträger")
                    self.assertEqual("-", figures[114])
                    continue
                box, figures = self.target_figures(115, str(answer["usable_bytes"]))
                self.assertEqual(str(answer["needed_bytes"]), figures[114])
                if answer["fits"]:
                    self.assertEqual("passt: %d Bytes bleiben frei" % answer["left_bytes"],
                                     figures[116])
                else:
                    self.assertEqual("passt nicht:\n%d Bytes fehlen" % -answer["left_bytes"],
                                     figures[116].replace("\r\n", "\n"))
                    screenshot("ziel-von-hand", box["rect"])
        xdotool("key", "Escape")
        probe("no-dialog")
        self.assertTrue(probe("window")["enabled"])

    def test_a_refused_drop_leaves_the_open_box_in_charge(self):
        """A path too long for the survey, dropped while the About box or the chooser is open:
        after its message the main window is still disabled, the box the only way in."""
        self.start()
        window = probe("window")
        target = os.path.join(self.folder, "lang", "x" * 100, "y" * 100, "z" * 60)
        os.makedirs(target, exist_ok=True)
        for name, open_box, title, close_key in [
                ("About box", self.open_about_box, "Über VORKANTH", "Return"),
                ("chooser", self.open_chooser, "Pfad1 auswählen", "Escape")]:
            box = open_box()
            self.assertFalse(probe("window")["enabled"], name)
            # A point of the main window beside the box.
            client = window["client"]
            left, top, right, bottom = box["rect"]
            point = next(p for p in [(client[2] - 8, client[3] - 8),
                                     (client[0] + 8, client[3] - 8)]
                         if not (left <= p[0] < right and top <= p[1] < bottom))
            drop(point, target)
            message = probe("dialog", "zu lang")
            self.assertEqual("#32770", message["owner_class"], name + ": owned by the box")
            xdotool("key", "Return")
            probe("dialog-gone", "zu lang")
            probe("dialog", title)
            self.assertFalse(probe("window")["enabled"], name + " is still open")
            xdotool("key", close_key)
            probe("no-dialog")
            window = probe("window")
            self.assertTrue(window["enabled"], name + " closed")
            self.assertEqual("", control(window, 11)["text"], name)

    def test_two_copies_each_show_a_window(self):
        first, second = self.start(), self.start()
        probe("count", "2")
        probe("close")
        self.assertEqual(0, first.exit_code())
        self.assertEqual(0, second.exit_code())

    def test_tab_enter_and_escape_do_nothing(self):
        program = self.start()
        probe("window")
        xdotool("key", "Tab", "Return", "Escape")
        # Keys are handled in order: once the About box, opened by the keys after them, is
        # up, these three have had their effect, if any. The box is the only dialog then
        # (Enter opened no chooser), and the window is still there (Esc did not close it).
        self.open_about_box()
        probe("dialog-gone", "Pfad1 auswählen", "0")
        self.assertEqual(1, probe("count")["windows"])
        self.assertIsNone(program.process.poll())
        xdotool("key", "Escape")
        probe("no-dialog")
        self.assertEqual(1, probe("count")["windows"])


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
