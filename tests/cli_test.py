"""vorkanth-cli end to end, on real temporary trees: the table, the JSON object, the exits.

    cli_test.py CLI                     the native program
    cli_test.py CLI --wine PREFIX       a Windows build under Wine, in the given prefix
    cli_test.py CLI --emulator PROGRAM  a Linux build for another processor (qemu-i386)
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CLI = None
WINE_PREFIX = None
EMULATOR = []
CLUSTER_SIZES = [512, 1024, 2048, 4096, 8192, 16384, 32768, 65536]


def command():
    if WINE_PREFIX:
        return [os.path.join(HERE, "..", "tools", "wine-run.sh"), WINE_PREFIX, CLI]
    return EMULATOR + [CLI]


def run(*arguments):
    if WINE_PREFIX:
        arguments = [os.fsdecode(a) if isinstance(a, bytes) else a for a in arguments]
    return subprocess.run(command() + list(arguments), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=120)


def program_path(path):
    """The path as the program sees it: Wine reaches the Linux tree through drive Z:."""
    if WINE_PREFIX:
        return "Z:" + path.replace("/", "\\")
    return path


def rounded_up(size, cluster):
    return 0 if size == 0 else -(-size // cluster) * cluster


class Tree:
    """A temporary folder with files of the given sizes, removed afterwards."""

    def __init__(self, files):
        self.root = tempfile.mkdtemp(prefix="vorkanth-cli-")
        for name, size in files.items():
            path = os.path.join(os.fsencode(self.root), os.fsencode(name))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.truncate(size)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.root)


class CliTest(unittest.TestCase):
    FILES = {"a.bin": 1000, "sub/b.bin": 5000, "sub/deeper/c.bin": 70000, "empty.bin": 0,
             ".hidden": 300, ".config/settings": 10}

    def expected_totals(self, files):
        counted = [size for name, size in files.items()
                   if not os.path.basename(name).startswith(".")]
        return sum(counted), [sum(rounded_up(s, c) for s in counted) for c in CLUSTER_SIZES]

    def test_json_object_holds_the_totals_and_the_table(self):
        with Tree(self.FILES) as tree:
            result = run("--json", program_path(tree.root))
            self.assertEqual(0, result.returncode, result.stderr)
            self.assertEqual(b"", result.stderr)
            report = json.loads(result.stdout)
            raw, allocated = self.expected_totals(self.FILES)
            self.assertEqual(["path", "raw_bytes", "volume_cluster_size", "rows"], list(report))
            self.assertEqual(program_path(tree.root), report["path"])
            self.assertEqual(raw, report["raw_bytes"])
            self.assertEqual(CLUSTER_SIZES, [row["cluster_size"] for row in report["rows"]])
            for row, expected in zip(report["rows"], allocated):
                self.assertEqual(["cluster_size", "allocated_bytes", "megabytes", "percent",
                                  "marked"], list(row))
                self.assertEqual(expected, row["allocated_bytes"], row)
                self.assertEqual(0, row["megabytes"], row)
                self.assertEqual(int(expected * 100 / raw + 0.5), row["percent"], row)
                self.assertEqual(row["cluster_size"] == report["volume_cluster_size"],
                                 row["marked"], row)
            if not WINE_PREFIX:
                self.assertEqual(os.statvfs(tree.root).f_frsize, report["volume_cluster_size"])

    def test_empty_folder_has_no_percentages(self):
        with Tree({}) as tree:
            report = json.loads(run("--json", program_path(tree.root)).stdout)
            self.assertEqual(0, report["raw_bytes"])
            for row in report["rows"]:
                self.assertEqual((0, 0, None), (row["allocated_bytes"], row["megabytes"],
                                                row["percent"]), row)

    def test_text_table_puts_each_cell_at_its_column(self):
        with Tree({"one.bin": 1000}) as tree:
            result = run(program_path(tree.root))
            self.assertEqual(0, result.returncode, result.stderr)
            lines = result.stdout.decode().splitlines()
            self.assertEqual(program_path(tree.root), lines[0])
            self.assertEqual("  Clustergr.           Bytes        MB       %", lines[1])
            self.assertEqual(" " * 24 + "1000" + " " * 9 + "0", lines[2])
            self.assertEqual(10, len(lines) - 1, lines)
            # Rows of cluster sizes: size with its mark at column 12, bytes ending at 28,
            # megabytes at 38, percent at 46.
            for line, size in zip(lines[3:], CLUSTER_SIZES):
                allocated = rounded_up(1000, size)
                self.assertEqual(str(size), line[:11].strip(), line)
                self.assertIn(line[11], " *", line)
                self.assertEqual(str(allocated).rjust(10), line[18:28], line)
                self.assertEqual("     0", line[32:38], line)
                self.assertEqual(str(round(allocated / 10)).rjust(5), line[41:46], line)
            marks = [line[11] for line in lines[3:]]
            self.assertLessEqual(marks.count("*"), 1)

    def test_names_that_are_not_utf8_are_counted_and_the_json_stays_valid(self):
        if WINE_PREFIX:
            self.skipTest("Wine turns such names into its own code page")
        with Tree({b"caf\xe9/na\xefve\xff.bin": 4096}) as tree:
            folder = os.path.join(os.fsencode(tree.root), b"caf\xe9")
            result = run("--json", folder)
            self.assertEqual(0, result.returncode, result.stderr)
            report = json.loads(result.stdout.decode("utf-8"))
            self.assertEqual(4096, report["raw_bytes"])
            self.assertTrue(report["path"].endswith("caf\ufffd"), report["path"])
            text = run(folder)
            self.assertIn(b"caf\xe9", text.stdout.splitlines()[0])

    def test_errors_exit_with_their_codes_and_print_nothing_on_standard_output(self):
        with Tree({"file.bin": 10}) as tree:
            cases = [
                ("missing folder", [program_path(tree.root + "/missing")], 2),
                ("a file", [program_path(tree.root + "/file.bin")], 2),
                ("a file, as JSON", ["--json", program_path(tree.root + "/file.bin")], 2),
                ("unknown option", ["--fast", program_path(tree.root)], 64),
                ("two folders", [program_path(tree.root), program_path(tree.root)], 64),
            ]
            for what, arguments, code in cases:
                with self.subTest(what):
                    result = run(*arguments)
                    self.assertEqual(code, result.returncode, result.stderr)
                    self.assertEqual(b"", result.stdout)
                    self.assertIn(b"vorkanth-cli:", result.stderr)

    def test_help_and_version(self):
        help_text = run("--help")
        self.assertEqual(0, help_text.returncode)
        self.assertIn(b"--json", help_text.stdout)
        if not WINE_PREFIX:
            self.assertIn(b"statvfs", help_text.stdout)
        version = run("--version")
        self.assertEqual(0, version.returncode)
        self.assertRegex(version.stdout.decode(), r"^vorkanth-cli \d+\.\d+\r?\n$")

    def test_no_progress_when_standard_error_is_not_a_terminal(self):
        with Tree({"x/y/z.bin": 1}) as tree:
            result = run(program_path(tree.root))
            self.assertEqual(b"", result.stderr)

    def test_current_folder_is_the_default(self):
        if WINE_PREFIX:
            self.skipTest("the current folder of a Wine program is the prefix's")
        with Tree({"here.bin": 2048}) as tree:
            result = subprocess.run(command() + ["--json"], cwd=tree.root, stdout=subprocess.PIPE)
            self.assertEqual(2048, json.loads(result.stdout)["raw_bytes"])


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv[1])
    arguments = sys.argv[2:]
    if arguments[:1] == ["--wine"]:
        WINE_PREFIX = arguments[1]
        arguments = arguments[2:]
    elif arguments[:1] == ["--emulator"]:
        EMULATOR = [arguments[1]]
        arguments = arguments[2:]
    unittest.main(argv=[sys.argv[0]] + arguments, verbosity=2)
