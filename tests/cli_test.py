"""vorkanth-cli end to end, on real temporary trees: the table, the JSON object, the exits.

    cli_test.py CLI                     the native program
    cli_test.py CLI --wine PREFIX       a Windows build under Wine, in the given prefix
    cli_test.py CLI --emulator PROGRAM  a Linux build for another processor (qemu-i386)
    cli_test.py CLI --vanish-shim LIB   the native program, and the library that makes an entry
                                        vanish mid-walk (tests/shim/vanish_shim.c)
"""
import json
import os
import pty
import random
import re
import select
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unicodedata
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CLI = None
WINE_PREFIX = None
EMULATOR = []
VANISH_SHIM = None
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


def varied_tree():
    """Files and folders of a small tree of every kind the survey meets on any system: nested
    and empty folders, dot-named folders and files, empty files, sparse files of a few MiB and
    one above 4 GiB. The same tree every time."""
    rng = random.Random(11)
    folders = [""]
    for number in range(24):
        parent = folders[int(rng.random() * len(folders))]
        name = (".dot%d" if number % 5 == 0 else "folder %d") % number
        folders.append(os.path.join(parent, name))
    files = {}
    for number in range(160):
        folder = folders[int(rng.random() * (len(folders) - 3))]  # the last three stay empty
        name = (".hidden%d" if number % 9 == 0 else "file%d.bin") % number
        kind = number % 4
        size = [0, int(rng.random() * 5000), int(rng.random() * (6 << 20)), 4096][kind]
        files[os.path.join(folder, name)] = size
    files["huge.bin"] = (4 << 30) + 1
    return files, folders[1:]


def totals_found_on_disk(root):
    """The survey's totals, counted here from the tree itself: every regular file whose own
    name does not start with ".", in every folder, dot-named ones too; no link followed."""
    sizes = []
    for folder, folder_names, file_names in os.walk(os.fsencode(root)):
        for name in folder_names + file_names:
            status = os.lstat(os.path.join(folder, name))
            if stat.S_ISREG(status.st_mode) and not name.startswith(b"."):
                sizes.append(status.st_size)
    return sum(sizes), [sum(rounded_up(s, c) for s in sizes) for c in CLUSTER_SIZES]


# Calls that open or change files; the survey may only open folders, and write its output.
# Pipes are traced too: what the process writes into a pipe of its own (the sanitizer's
# runtime does) stays inside it.
TRACED_CALLS = ("open,openat,openat2,creat,write,writev,pwrite64,pwritev,unlink,unlinkat,"
                "rename,renameat,renameat2,mkdir,mkdirat,rmdir,truncate,ftruncate,pipe,pipe2")
OPEN_CALLS = ("open", "openat", "openat2")
WRITE_CALLS = ("write", "writev", "pwrite64", "pwritev")
PIPE_CALLS = ("pipe", "pipe2")


def join_interrupted_calls(lines):
    """strace's lines with each call that another thread interrupted made whole again."""
    whole, pending = [], {}
    for line in lines:
        started = re.match(r"^(\d+) +(.*) <unfinished \.\.\.>$", line)
        resumed = re.match(r"^(\d+) +<\.\.\. \w+ resumed>(.*)$", line)
        if started:
            pending[started.group(1)] = started.group(1) + " " + started.group(2)
        elif resumed and resumed.group(1) in pending:
            whole.append(pending.pop(resumed.group(1)) + resumed.group(2))
        else:
            whole.append(line)
    return whole + list(pending.values())


class Tree:
    """A temporary folder with files of the given sizes, removed afterwards."""

    def __init__(self, files, folders=()):
        self.root = tempfile.mkdtemp(prefix="vorkanth-cli-")
        for name in folders:
            os.makedirs(os.path.join(os.fsencode(self.root), os.fsencode(name)), exist_ok=True)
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
            self.assertEqual(["path", "raw_bytes", "volume_cluster_size", "rows", "skipped"],
                             list(report))
            self.assertEqual({"unreadable": 0, "too_long": 0, "links": 0, "hard_links": 0,
                              "vanished": 0, "examples": [], "reasons": []}, report["skipped"])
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

    def test_totals_of_a_varied_tree_match_a_count_of_its_own(self):
        files, folders = varied_tree()
        with Tree(files, folders) as tree:
            if not WINE_PREFIX:
                # Entries only POSIX systems have: links, not followed, and a FIFO, never opened.
                root = tree.root
                os.symlink(os.path.join(root, "huge.bin"), os.path.join(root, "link-to-file"))
                os.symlink(root, os.path.join(root, folders[0], "link-to-root"))
                os.mkfifo(os.path.join(root, folders[1], "fifo"))
            result = run("--json", program_path(tree.root))
            self.assertEqual(0, result.returncode, result.stderr)
            report = json.loads(result.stdout)
            raw, allocated = totals_found_on_disk(tree.root)
            self.assertGreater(raw, 4 << 30)
            self.assertEqual(raw, report["raw_bytes"])
            self.assertEqual(allocated, [row["allocated_bytes"] for row in report["rows"]])

    def test_survey_opens_only_folders_and_writes_only_its_output(self):
        if WINE_PREFIX or EMULATOR:
            self.skipTest("strace would see the calls of Wine or of the emulator")
        self.assertIsNotNone(shutil.which("strace"), "tools/install-packages.sh installs it")
        files, folders = varied_tree()
        with Tree(files, folders) as tree, tempfile.TemporaryDirectory() as scratch:
            os.mkfifo(os.path.join(tree.root, folders[0], "fifo"))
            os.symlink(os.path.join(tree.root, "huge.bin"), os.path.join(tree.root, "link"))
            log = os.path.join(scratch, "trace")
            result = subprocess.run(
                ["strace", "-f", "-qq", "-xx", "-s", "4096", "-o", log, "-e",
                 "trace=" + TRACED_CALLS, CLI, "--json", tree.root],
                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                # The sanitizer build's leak check cannot run under a tracer.
                env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
            self.assertEqual(0, result.returncode, result.stderr)
            with open(log) as trace:
                lines = join_interrupted_calls(trace.read().splitlines())

            # Folders are opened by their path at the start, then each by its name relative to
            # its parent (and as ".." of a child, coming back up): each name once.
            root = os.fsencode(tree.root)
            opened_paths, opened_names, own_pipes, written, wrong = set(), [], set(), 0, []
            for line in lines:
                call = re.match(r"^\d+ +(\w+)\((.*)\) += (-?\d+)", line)
                if call is None:
                    wrong.append("unread: " + line)
                    continue
                name, arguments, returned = call.group(1), call.group(2), int(call.group(3))
                if name in OPEN_CALLS:
                    path = bytes.fromhex(re.search(r'"([^"]*)"', arguments).group(1)
                                         .replace("\\x", ""))
                    flags = set(re.findall(r"O_[A-Z]+", arguments))
                    in_tree = not path.startswith(b"/") or path == root or \
                        path.startswith(root + b"/")
                    if flags & {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND"}:
                        wrong.append("opened for writing: " + line)
                    elif in_tree and "O_DIRECTORY" not in flags:
                        wrong.append("opened in the tree, not as a folder: " + line)
                    elif in_tree and returned >= 0 and path.startswith(b"/"):
                        opened_paths.add(path)
                    elif in_tree and returned >= 0 and path != b"..":
                        opened_names.append(path)
                elif name in PIPE_CALLS:
                    own_pipes.update(re.match(r"\[(\d+), (\d+)\]", arguments).groups())
                elif name in WRITE_CALLS and arguments.startswith("1,"):
                    written += max(returned, 0)
                elif name in WRITE_CALLS and arguments.startswith("2,"):
                    pass  # what was passed over, on standard error
                elif name in WRITE_CALLS and arguments.split(",")[0] in own_pipes:
                    pass
                else:
                    wrong.append("changes something or writes elsewhere: " + line)

            self.assertEqual([], wrong)
            self.assertEqual({root}, opened_paths)
            self.assertEqual(sorted(os.fsencode(os.path.basename(f)) for f in folders),
                             sorted(opened_names))
            self.assertEqual(len(result.stdout), written)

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
        # A folder's name on disk, as the JSON writes it (bytes that are no UTF-8 as U+FFFD),
        # and as the table's first line shows it (such bytes as escapes); every control
        # character escaped in both.
        cases = [
            (b"caf\xe9", b"caf\xef\xbf\xbd", b"caf\\xE9"),
            (b"del\x7f", b"del\\u007f", b"del\\x7F"),
            (b"c1 \xc2\x80\xc2\x9b\xc2\x9f", b"c1 \\u0080\\u009b\\u009f",
             b"c1 \\u0080\\u009B\\u009F"),
            (b"nbsp\xc2\xa0", b"nbsp\xc2\xa0", b"nbsp\xc2\xa0"),  # the first after the C1 ones
            (b"lone \x85", b"lone \xef\xbf\xbd", b"lone \\x85"),  # a C1 control's byte alone
            (b"tab\t\"\\", b'tab\\u0009\\"\\\\', b'tab\\t"\\'),
        ]
        with Tree({name + b"/na\xefve\xff.bin": 4096 for name, _, _ in cases}) as tree:
            for name, in_json, in_text in cases:
                with self.subTest(name=name):
                    folder = os.path.join(os.fsencode(tree.root), name)
                    result = run("--json", folder)
                    self.assertEqual(0, result.returncode, result.stderr)
                    report = json.loads(result.stdout.decode("utf-8"))
                    self.assertEqual(4096, report["raw_bytes"])
                    self.assertEqual(b'  "path": "%s/%s",' % (os.fsencode(tree.root), in_json),
                                     result.stdout.splitlines()[1])
                    text = run(folder)
                    self.assertEqual(os.fsencode(tree.root) + b"/" + in_text,
                                     text.stdout.splitlines()[0])

    def test_errors_exit_with_their_codes_and_print_nothing_on_standard_output(self):
        with Tree({"file.bin": 10}) as tree:
            cases = [
                ("missing folder", [program_path(tree.root + "/missing")], 2),
                ("a file", [program_path(tree.root + "/file.bin")], 2),
                ("a file, as JSON", ["--json", program_path(tree.root + "/file.bin")], 2),
                ("unknown option", ["--fast", program_path(tree.root)], 64),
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
        # Whole, to its last line, however long it grows.
        self.assertTrue(help_text.stdout.rstrip().endswith(b"gilt der erste dieser Reihe: 64, 2, "
                                                           b"1, 3, 0."),
                        help_text.stdout[-200:])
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


def run_as_nobody(*arguments):
    """The native program as another user: root reads every folder whatever its mode."""
    return subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", CLI]
                          + list(arguments), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=120)


def open_to_everybody(root):
    for folder, folder_names, file_names in os.walk(root):
        os.chmod(folder, 0o755)
        for name in file_names:
            os.chmod(os.path.join(folder, name), 0o644)


def read_terminal(arguments, cwd=None, seconds=120):
    """Runs a command with standard output and error on a new pseudo-terminal of 100 columns
    and gives what the terminal received, and the exit status."""
    master, slave = pty.openpty()
    import fcntl
    import struct
    import termios
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
    process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL, stdout=slave, stderr=slave,
                               cwd=cwd, close_fds=True,
                               # The sanitizer build's leak check cannot run under a tracer.
                               env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
    os.close(slave)
    received = b""
    deadline = time.time() + seconds
    while time.time() < deadline:
        ready, _, _ = select.select([master], [], [], 1)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # the other side closed: everything was read
                break
            if not chunk:
                break
            received += chunk
        elif process.poll() is not None:
            break
    os.close(master)
    return received, process.wait(timeout=30)


class TrustTest(unittest.TestCase):
    """Totals a user can trust: no link followed, names of any script, nothing skipped in
    silence, and nothing of a name reaching the terminal as a command."""

    def test_links_are_entries_never_followed_and_names_of_any_script_are_walked(self):
        files = {"漢字/a.bin": 1000, "Ελληνικά/β.bin": 5000, "emoji😀/c.bin": 70000,
                 "Ελληνικά/εσωτερικός/d.bin": 3, "plain/e.bin": 4097}
        with Tree(files) as tree:
            os.symlink(".", os.path.join(tree.root, "me"))
            os.symlink("/", os.path.join(tree.root, "plain", "root"))
            result = run("--json", program_path(tree.root))
            self.assertEqual(0, result.returncode, result.stderr)
            report = json.loads(result.stdout)
            raw, allocated = totals_found_on_disk(tree.root)
            self.assertEqual(1000 + 5000 + 70000 + 3 + 4097, raw)
            self.assertEqual(raw, report["raw_bytes"])
            self.assertEqual(allocated, [row["allocated_bytes"] for row in report["rows"]])
            self.assertEqual({"unreadable": 0, "too_long": 0, "links": 2}, {
                key: report["skipped"][key] for key in ("unreadable", "too_long", "links")})
            self.assertEqual(sorted([program_path(os.path.join(tree.root, "me")),
                                     program_path(os.path.join(tree.root, "plain", "root"))]),
                             sorted(report["skipped"]["examples"]))
            self.assertIn("2 Verknüpfungen nicht verfolgt, z. B. ", result.stderr.decode())

            # A folder of any script is a folder to the program itself, too.
            inner = run("--json", program_path(os.path.join(tree.root, "Ελληνικά")))
            self.assertEqual(0, inner.returncode, inner.stderr)
            self.assertEqual(5003, json.loads(inner.stdout)["raw_bytes"])

    def test_one_length_rule_tells_a_refused_path_from_an_empty_folder(self):
        """The Windows programs take paths of up to 255 bytes; on Linux any path is taken."""
        with tempfile.TemporaryDirectory() as scratch:
            # Folders whose path, as the program sees it, has exactly 255 and 256 bytes.
            base = program_path(scratch)
            folders = {}
            for length in (255, 256):
                name = "n" * (length - len(base) - 1)
                os.makedirs(os.path.join(scratch, name))
                with open(os.path.join(scratch, name, "in.bin"), "wb") as out:
                    out.truncate(777)
                folders[length] = os.path.join(scratch, name)
            separator = "\\" if WINE_PREFIX else "/"
            cases = [
                ("255 bytes", program_path(folders[255]), 0),
                ("255 bytes and a separator", program_path(folders[255]) + separator, 0),
                ("256 bytes", program_path(folders[256]), 2),
                ("255 bytes and two separators", program_path(folders[255]) + separator * 2, 2),
                ("255 bytes and many separators", program_path(folders[255]) + separator * 22,
                 2),
            ]
            for what, path, code in cases:
                if not WINE_PREFIX:
                    code = 0
                with self.subTest(what):
                    result = run("--json", path)
                    self.assertEqual(code, result.returncode, result.stderr)
                    if code == 0:
                        self.assertEqual(777, json.loads(result.stdout)["raw_bytes"])
                    else:
                        self.assertEqual(b"", result.stdout)
                        self.assertIn("Pfad zu lang (höchstens 255 Bytes)", result.stderr.decode())

    def test_unreadable_folders_are_told_with_a_path_and_exit_1(self):
        if WINE_PREFIX or EMULATOR:
            self.skipTest("runs the native program as another user")
        with Tree({"a.bin": 10, "locked/x.bin": 1000, "open/y.bin": 20}) as tree:
            open_to_everybody(tree.root)
            os.chmod(os.path.join(tree.root, "locked"), 0o700)
            text = run_as_nobody(tree.root)
            report_run = run_as_nobody("--json", tree.root)
            start = run_as_nobody(os.path.join(tree.root, "locked"))
        self.assertEqual(1, text.returncode, text.stderr)
        self.assertEqual("vorkanth-cli: 1 Ordner nicht lesbar, z. B. %s/locked (kein Zugriff)\n"
                         % tree.root, text.stderr.decode())
        self.assertEqual(1, report_run.returncode)
        report = json.loads(report_run.stdout)
        self.assertEqual(30, report["raw_bytes"])
        self.assertEqual({"unreadable": 1, "too_long": 0, "links": 0, "hard_links": 0,
                          "vanished": 0, "examples": [tree.root + "/locked"],
                          "reasons": ["no_access"]},
                         report["skipped"])
        self.assertEqual(2, start.returncode)
        self.assertEqual(b"", start.stdout)
        self.assertIn("kein Zugriff", start.stderr.decode())

    def test_write_errors_are_told_and_exit_1(self):
        if WINE_PREFIX:
            self.skipTest("the Wine runner passes the output on through files of its own")
        with Tree({"a.bin": 10}) as tree, open("/dev/full", "wb") as full:
            for what, arguments in [("survey", [tree.root]), ("JSON", ["--json", tree.root]),
                                    ("help", ["--help"]), ("version", ["--version"])]:
                with self.subTest(what):
                    result = subprocess.run(command() + arguments, stdout=full,
                                            stderr=subprocess.PIPE, timeout=60)
                    self.assertEqual(1, result.returncode, result.stderr)
                    self.assertIn("Schreibfehler", result.stderr.decode())

    def test_totals_beyond_64_bits_are_written_in_full(self):
        if WINE_PREFIX or EMULATOR:
            self.skipTest("needs a tmpfs mounted by the native test")
        with tempfile.TemporaryDirectory() as mount_point:
            mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "vorkanth-test",
                                      mount_point], stderr=subprocess.PIPE)
            if mounted.returncode != 0:
                self.skipTest("cannot mount a tmpfs here: %s" % mounted.stderr)
            try:
                # Three files of the largest size a file may have: 8 EiB less one byte.
                for name in ("a", "b", "c"):
                    subprocess.run(["truncate", "-s", str(2 ** 63 - 1),
                                    os.path.join(mount_point, name)], check=True)
                result = run("--json", mount_point)
                text = run(mount_point)
            finally:
                subprocess.run(["umount", mount_point], check=True)
        self.assertEqual(0, result.returncode, result.stderr)
        report = json.loads(result.stdout)
        # Beyond 2^64 the total has more digits than a long double's significand holds: the
        # table and the JSON write the exact sum from the survey's own counts.
        table = text.stdout.decode().splitlines()
        self.assertEqual(3 * (2 ** 63 - 1), report["raw_bytes"])
        self.assertEqual(str(3 * (2 ** 63 - 1)), table[2].split()[0])
        for row, line in zip(report["rows"], table[3:]):
            self.assertEqual((3 * 2 ** 63, 3 * 2 ** 43, 100),
                             (row["allocated_bytes"], row["megabytes"], row["percent"]), row)
            self.assertEqual([str(3 * 2 ** 63), str(3 * 2 ** 43), "100"], line.split()[1:], line)

    def test_names_reach_the_terminal_only_as_visible_escapes(self):
        """A name of controls, a line break and a byte that is no UTF-8 reaches the terminal
        escaped in every output that shows names: the table's path, the progress line,
        --folders, the skip lines, what --target's format refuses and --fits's volume."""
        if WINE_PREFIX or EMULATOR:
            self.skipTest("a pseudo-terminal of the native program")
        self.assertIsNotNone(shutil.which("strace"), "tools/install-packages.sh installs it")
        hostile = "\x1b]2;PWNED\x07\x1b[31mred\nline\x9b2J\u2028end\udcff"
        with tempfile.TemporaryDirectory() as scratch:
            root = os.path.join(scratch, hostile)
            for number in range(300):
                os.makedirs(os.path.join(root, "f%03d" % number))
            os.symlink(".", os.path.join(root, hostile))
            # Each folder opened a millisecond late: long enough for the progress line.
            received, status = read_terminal(
                ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=openat",
                 "-e", "inject=openat:delay_enter=3000", CLI, "--folders", "--target",
                 "fat32:4K", "--fits", root, root])
        self.assertIn(status, (0, 3), received)
        progress = received.count(b"\x1b[K")
        self.assertGreater(progress, 1, "no progress line was shown: %r" % received[:300])
        cleaned = received.replace(b"\x1b[K", b"")  # the progress line's own clearing
        for control in (b"\x1b", b"\x07", b"\xc2\x9b", b"\xe2\x80\xa8", b"\xff"):
            self.assertNotIn(control, cleaned)
        escaped = b"\\x1B]2;PWNED\\x07\\x1B[31mred\\nline\\u009B2J\\u2028end\\xFF"
        path = os.fsencode(scratch) + b"/" + escaped
        lines = re.split(rb"[\r\n]+", cleaned)
        self.assertIn(path, lines)  # the table's path
        self.assertTrue(any(line.endswith(b"  " + path) for line in lines if b" %  " in line),
                        "--folders")
        self.assertTrue(any(line.startswith(b"vorkanth-cli: 1 Verkn") and line.endswith(escaped)
                            for line in lines), lines[-3:])
        self.assertTrue(any(line.startswith(b"  ") and b"z. B. " + path in line
                            for line in lines), "the names fat32 refuses")
        self.assertTrue(any(line.startswith(b"Passt der Ordner auf " + path) for line in lines),
                        "--fits")


def folders_found_on_disk(root, depth, cluster, each_hard_link=False):
    """The figures per folder counted here from the tree itself: for the start folder and each
    folder down to depth levels below it, the regular files of visible names in its whole
    subtree (dot-named folders walked too, links never followed), a file with several names
    counted once unless each counts; keyed by path as the program writes it."""
    figures = {}
    seen = set()
    for folder, folder_names, file_names in os.walk(root):
        folder_names.sort()
        relative = os.path.relpath(folder, root)
        parts = [] if relative == "." else relative.split(os.sep)
        for name in sorted(file_names):
            status = os.lstat(os.path.join(folder, name))
            if not stat.S_ISREG(status.st_mode) or name.startswith("."):
                continue
            if status.st_nlink > 1 and not each_hard_link:
                if (status.st_dev, status.st_ino) in seen:
                    continue
                seen.add((status.st_dev, status.st_ino))
            for level in range(min(len(parts), depth) + 1):
                key = program_path(os.path.join(root, *parts[:level]))
                files, raw, allocated = figures.get(key, (0, 0, 0))
                figures[key] = (files + 1, raw + status.st_size,
                                allocated + rounded_up(status.st_size, cluster))
        if len(parts) <= depth:
            figures.setdefault(program_path(folder), (0, 0, 0))
    return figures


class FoldersTest(unittest.TestCase):
    """Where the slack is: figures per folder against a count of the tree's own."""

    def tree(self):
        files, folders = varied_tree()
        files = {name: min(size, 70000) for name, size in files.items()}  # no sparse giants
        return Tree(files, folders + ["leer/auch leer"])

    def test_figures_per_folder_at_each_depth(self):
        with self.tree() as tree:
            for depth in (0, 1, 2, 10):
                with self.subTest(depth=depth):
                    result = run("--json", "--folders=%d" % depth, "--at", "4K",
                                 program_path(tree.root))
                    self.assertEqual(0, result.returncode, result.stderr)
                    report = json.loads(result.stdout)
                    self.assertEqual(4096, report["folders_cluster_size"])
                    folders = report["folders"]
                    got = {f["path"]: (f["files"], f["raw_bytes"], f["allocated_bytes"])
                           for f in folders}
                    self.assertEqual(folders_found_on_disk(tree.root, depth, 4096), got)
                    for f in folders:
                        self.assertEqual(f["allocated_bytes"] - f["raw_bytes"], f["slack_bytes"])
                        self.assertFalse(f["partial"], f)
                    slacks = [f["slack_bytes"] for f in folders]
                    self.assertEqual(sorted(slacks, reverse=True), slacks, "largest first")
                    top = [f for f in folders if f["depth"] == 0]
                    self.assertEqual([program_path(tree.root)], [f["path"] for f in top])
                    self.assertEqual(report["raw_bytes"], top[0]["raw_bytes"])
            text = run("--folders", "--at=4K", program_path(tree.root)).stdout.decode()
            self.assertIn("Ordner nach Verschnitt bei 4096 Bytes je Cluster:", text)

    def test_hard_links_and_threads(self):
        if WINE_PREFIX:
            self.skipTest("the Linux walk's own options")
        with self.tree() as tree:
            os.link(os.path.join(tree.root, "huge.bin"),
                    os.path.join(tree.root, "leer", "zweiter Name.bin"))
            for each, options in [(False, []), (True, ["-l"])]:
                lists = []
                for jobs in ("1", "8"):
                    result = run("--json", "--folders=2", "--at", "4K", "-j", jobs, *options,
                                 tree.root)
                    self.assertEqual(0, result.returncode, result.stderr)
                    lists.append(json.loads(result.stdout)["folders"])
                self.assertEqual(lists[0], lists[1], "the same list for -j 1 and -j 8")
                got = {f["path"]: (f["files"], f["raw_bytes"], f["allocated_bytes"])
                       for f in lists[0]}
                expected = folders_found_on_disk(tree.root, 2, 4096, each_hard_link=each)
                if not each:
                    # The walk counts the file at the name it meets first, which a count in
                    # another order may not: the totals agree, and the folders but those two.
                    for key in (tree.root, os.path.join(tree.root, "leer")):
                        self.assertIn(key, got)
                    self.assertEqual(expected[tree.root], got[tree.root])
                    del expected[os.path.join(tree.root, "leer")]
                    del got[os.path.join(tree.root, "leer")]
                self.assertEqual(expected, got, options)

    def test_an_unreadable_folder_marks_its_figures_partial(self):
        if WINE_PREFIX or EMULATOR:
            self.skipTest("runs the native program as another user")
        with Tree({"a.bin": 10, "offen/b.bin": 20, "offen/zu/c.bin": 1000}) as tree:
            open_to_everybody(tree.root)
            os.chmod(os.path.join(tree.root, "offen", "zu"), 0o700)
            result = run_as_nobody("--json", "--folders=2", "--at", "4K", tree.root)
        self.assertEqual(1, result.returncode, result.stderr)
        partial = {f["path"]: f["partial"] for f in json.loads(result.stdout)["folders"]}
        self.assertEqual({tree.root: True, tree.root + "/offen": True}, partial)


class SeveralFoldersTest(unittest.TestCase):
    """Several folders in one run: each its own report, then a total that counts every file
    once (a folder inside another given one, or given twice, not again; a file with several
    names in two folders in the first), and --fits and --image for a copy of all of them."""

    # a holds x, which b names again (a hard link); a/sub lies inside a.
    FILES = {"a/x.bin": 5000, "a/sub/y.bin": 3000, "b/z.bin": 7000}

    def tree(self):
        tree = Tree(self.FILES)
        os.link(os.path.join(tree.root, "a", "x.bin"), os.path.join(tree.root, "b", "x-link.bin"))
        return tree

    def survey(self, tree, *arguments):
        paths = [program_path(os.path.join(tree.root, a)) if not a.startswith("-") else a
                 for a in arguments]
        result = run("--json", *paths)
        return result.returncode, json.loads(result.stdout), result.stderr.decode()

    def test_total_counts_each_file_once_in_any_order(self):
        # Windows' walk counts every name of a file: there b holds x too.
        each_name = bool(WINE_PREFIX)
        shared = [5000] if each_name else []
        b_alone = 7000 + sum(shared)
        cases = [
            # folders, each one's raw bytes, the sizes of the files the total counts,
            # (folder, the one it lies in)
            (["a", "b"], [8000, b_alone], [5000, 3000, 7000] + shared, []),
            (["b", "a"], [12000, 8000 if each_name else 3000], [5000, 3000, 7000] + shared, []),
            (["a", "a/sub", "b"], [8000, 3000, b_alone], [5000, 3000, 7000] + shared,
             [("a/sub", "a")]),
            (["a/sub", "a"], [3000, 8000], [5000, 3000], [("a/sub", "a")]),
            (["a", "a"], [8000, 8000], [5000, 3000], [("a", "a")]),
        ]
        if not WINE_PREFIX:  # -l: every name counts
            cases.append((["-l", "a", "b"], [8000, 12000], [5000, 3000, 7000, 5000], []))
        with self.tree() as tree:
            for folders, each, files, inside in cases:
                with self.subTest(folders):
                    status, report, errors = self.survey(tree, *folders)
                    self.assertEqual(0, status, errors)
                    self.assertEqual(each, [s["raw_bytes"] for s in report["surveys"]])
                    total = report["total"]
                    self.assertEqual(sum(files), total["raw_bytes"])
                    rows = {r["cluster_size"]: r["allocated_bytes"] for r in total["rows"]}
                    for cluster in CLUSTER_SIZES:
                        self.assertEqual(sum(rounded_up(f, cluster) for f in files),
                                         rows[cluster])
                    self.assertEqual([[program_path(os.path.join(tree.root, f)) for f in pair]
                                      for pair in inside],
                                     [[i["path"], i["within"]] for i in total["inside_another"]])

    def test_a_folder_given_through_a_link_is_the_same_folder(self):
        if WINE_PREFIX:
            self.skipTest("a link under Wine is the Linux link's")
        with self.tree() as tree:
            os.symlink("a", os.path.join(tree.root, "link-to-a"))
            status, report, errors = self.survey(tree, "a", "link-to-a", "b")
        self.assertEqual(0, status, errors)
        self.assertEqual(15000, report["total"]["raw_bytes"])
        self.assertEqual([tree.root + "/link-to-a"],
                         [i["path"] for i in report["total"]["inside_another"]])

    def test_text_gives_each_folder_then_the_total_and_names_what_it_leaves_out(self):
        with self.tree() as tree:
            missing = os.path.join(tree.root, "fehlt")
            result = run("--sizes", "4K", program_path(os.path.join(tree.root, "a")),
                         program_path(os.path.join(tree.root, "a", "sub")),
                         program_path(missing), program_path(os.path.join(tree.root, "b")))
        text = result.stdout.decode().replace("\r\n", "\n")
        self.assertEqual(2, result.returncode, result.stderr)
        self.assertIn("gibt es nicht: %s" % program_path(missing), result.stderr.decode())
        blocks = text.split("\n\n")
        self.assertEqual(4, len(blocks), text)
        self.assertTrue(blocks[3].startswith("Summe von 2 Ordnern"), text)
        self.assertIn("%s liegt in %s und zählt nicht noch einmal" % (
            program_path(os.path.join(tree.root, "a", "sub")),
            program_path(os.path.join(tree.root, "a"))), blocks[3])
        self.assertIn("%s ist nicht gezählt" % program_path(missing), blocks[3])

    def test_images_of_several_folders_are_those_of_a_folder_that_holds_just_them(self):
        # The image's root holds each folder: as the image of their parent, which holds
        # nothing else. On FAT32, where nothing is counted once for a whole volume, a copy of
        # both takes what each takes alone.
        images = "fat12,fat16,fat32,vfat,exfat,ext2,ext4"
        with self.tree() as tree:
            parent = program_path(tree.root)
            a, b = (program_path(os.path.join(tree.root, f)) for f in ("a", "b"))
            both = json.loads(run("--json", "--image", images, "--target", "fat32:4K",
                                  "--fits", parent, a, b).stdout)
            whole = json.loads(run("--json", "--image", images, parent).stdout)
            each = [json.loads(run("--json", "--target", "fat32:4K", folder).stdout)
                    for folder in (a, b)]
        keys = ("file_system", "cluster_size", "image_bytes", "inodes", "limited_by")
        self.assertEqual([[image[k] for k in keys] for image in whole["images"]],
                         [[image[k] for k in keys] for image in both["total"]["images"]])
        self.assertTrue(all(image["image_bytes"] for image in whole["images"]), whole)
        self.assertEqual(sum(e["targets"][0]["most_bytes"] for e in each),
                         both["total"]["targets"][0]["most_bytes"])
        self.assertIn("needed_bytes", both["total"]["fits"])
        for survey in both["surveys"]:
            self.assertNotIn("fits", survey)
            self.assertNotIn("images", survey)
            self.assertIn("targets", survey)

    def test_the_exit_status_is_the_worst_in_the_helps_order(self):
        if WINE_PREFIX or EMULATOR:
            self.skipTest("runs the native program as another user")
        # "gross" holds a file FAT32 cannot store: it never fits there. "zu" cannot be read
        # below: its total is short.
        with Tree({"gross/riesig.bin": 5 << 30, "zu/innen/x.bin": 10, "gut/y.bin": 10}) as tree:
            open_to_everybody(tree.root)
            os.chmod(os.path.join(tree.root, "zu", "innen"), 0o700)
            fits = ["--fits", "/dev/shm", "--target", "fat32:4K"]
            cases = [
                (["gut"], 0),
                (["gross", "gut"], 3),
                (["zu", "gross"], 1),
                (["gross", "fehlt", "zu"], 2),
                (["--sizes", "3K", "gut", "fehlt"], 64),
            ]
            for folders, expected in cases:
                with self.subTest(folders):
                    arguments = [os.path.join(tree.root, f) if not f.startswith("-") and
                                 f != "3K" else f for f in folders]
                    result = run_as_nobody(*fits, *arguments)
                    self.assertEqual(expected, result.returncode, result.stderr)


class OptionsTest(unittest.TestCase):
    """The command line as Unix tools take theirs, and each mistake named with its status."""

    def test_options_good_and_bad(self):
        linux = not WINE_PREFIX
        with Tree({"a.bin": 1000}) as tree:
            root = program_path(tree.root)
            missing = program_path(os.path.join(tree.root, "fehlt"))
            a_file = program_path(os.path.join(tree.root, "a.bin"))
            cases = [
                # arguments, exit status, first line of standard error ("" for none)
                (["--json", root], 0, ""),
                (["--js", root], 0, ""),                      # a unique prefix
                (["--sizes=4K", root], 0, ""),
                (["--sizes", "4K", root], 0, ""),
                ([root, "--json"], 0, ""),                    # options after the folder
                (["--recommend=0,5", root], 0, ""),
                (["--recommend=0.5", root], 0, ""),
                (["--", root], 0, ""),
                (["--recommend=0x10", root], 64,
                 "vorkanth-cli: --recommend braucht eine Zahl ab 0 (Prozent, etwa 1 oder 0,5): "
                 "0x10"),
                (["--recommend=1e3", root], 64,
                 "vorkanth-cli: --recommend braucht eine Zahl ab 0 (Prozent, etwa 1 oder 0,5): "
                 "1e3"),
                (["--sizes", "4K,,8K", root], 64, "vorkanth-cli: leerer Eintrag in --sizes: 4K,,8K"),
                (["--sizes", ",4K", root], 64, "vorkanth-cli: leerer Eintrag in --sizes: ,4K"),
                (["--sizes", "4K,", root], 64, "vorkanth-cli: leerer Eintrag in --sizes: 4K,"),
                (["--target", "exfat,", root], 64,
                 "vorkanth-cli: leerer Eintrag in --target: exfat,"),
                (["--sizes"], 64, "vorkanth-cli: braucht einen Wert: --sizes"),
                (["--fast", root], 64, "vorkanth-cli: unbekannte Option: --fast"),
                (["-q", root], 64, "vorkanth-cli: unbekannte Option: -q"),
                ([""], 2, "vorkanth-cli: leerer Pfad: kein Ordner ist genannt"),
                ([missing], 2, "vorkanth-cli: gibt es nicht: " + missing),
                ([a_file], 2, "vorkanth-cli: kein Ordner: " + a_file),
                # cluster sizes as K, KiB or bytes, in either case; KB named as the mistake it
                # is; file systems in any case
                (["--sizes", "4KiB,64k,512", root], 0, ""),
                (["--target", "FAT32:4kib", root], 0, ""),
                (["--at", "8K", "--folders", root], 0, ""),
                (["--sizes", "4KB", root], 64,
                 "vorkanth-cli: Clustergröße in --sizes: K und M stehen für 1024 und 1024², "
                 "geschrieben 4K oder 4KiB, nicht mit B: 4KB"),
                (["--target", "exfat:1MB", root], 64,
                 "vorkanth-cli: Clustergröße in --target: K und M stehen für 1024 und 1024², "
                 "geschrieben exfat:1M oder exfat:1MiB, nicht mit B: exfat:1MB"),
                (["--at", "3K", "--folders", root], 64,
                 "vorkanth-cli: ungültige Clustergröße in --at (Zweierpotenzen von 512 bis "
                 "32M): 3K"),
                (["--sizes", "all,4K", root], 64,
                 "vorkanth-cli: all steht in --sizes allein, ohne weitere Größen: all,4K"),
                (["--recommend", "5", root], 64,
                 'vorkanth-cli: --recommend nimmt einen Wert nur nach "=" (--recommend=5), sonst '
                 'ist er ein Ordner, den es nicht gibt: 5'),
                (["--exclude", "*.bin", root], 0, ""),
                (["--exclude", "", root], 64, "vorkanth-cli: leeres Muster in --exclude: --exclude"),
                (["--exclude-from", missing, root], 64,
                 "vorkanth-cli: --exclude-from: gibt es nicht: " + missing),
                (["--exclude-from", root, root], 64,
                 "vorkanth-cli: --exclude-from: ein Ordner, keine Datei: " + root),
                # --fits: a path to nothing is told as such
                (["--fits", missing, root], 2, "vorkanth-cli: --fits: gibt es nicht: " + missing),
                (["--at", "4K", root], 64,
                 "vorkanth-cli: --at gibt die Clustergröße von --folders und --profile an, und "
                 "keines ist gegeben: --at"),
            ]
            if linux:
                cases += [
                    (["-xl", root], 0, ""),
                    (["-lx", root], 0, ""),
                    (["-j2", root], 0, ""),
                    (["-j", "2", root], 0, ""),
                    (["--jobs=2", "-x", root], 0, ""),
                    (["-json", root], 64, "vorkanth-cli: unbekannte Option (gemeint: --json?): "
                                          "-json"),
                    (["-j", root], 64, "vorkanth-cli: --jobs braucht eine Zahl von 1 bis 256: "
                                       + root),
                    (["-j"], 64, "vorkanth-cli: braucht einen Wert: -j"),
                    # --fits takes any path on the volume, a file too (under Wine, Wine has
                    # words of its own on standard error for drive Z:'s device)
                    (["--fits", a_file, "--target", "exfat:4K", root], 0, ""),
                ]
            else:
                cases += [(["-x", root], 64, "vorkanth-cli: unbekannte Option: -x")]
            for arguments, status, message in cases:
                with self.subTest(arguments):
                    result = run(*arguments)
                    self.assertEqual(status, result.returncode, result.stderr)
                    lines = result.stderr.decode().splitlines()
                    self.assertEqual(message, lines[0] if lines else "")
                    if status != 0:
                        self.assertEqual(b"", result.stdout)

    def test_exclude_leaves_out_names_and_paths_told_in_text_and_json(self):
        files = {"a/eins.c": 1, "a/zwei.o": 20, "a/node_modules/x/gross.js": 300,
                 "b/build/tmp/t.o": 50000, "b/build/keep/k.c": 600000, "oben.o": 7000000}
        with Tree(files) as tree, tempfile.NamedTemporaryFile("w", suffix=".lst",
                                                              delete=False) as listing:
            listing.write("*.o\n\nnode_modules\r\n")
            listing.close()
            root = program_path(tree.root)
            try:
                cases = [
                    # arguments, raw bytes, entries left out
                    (["--exclude", "*.o"], 600301, 3),
                    (["--exclude", "b/build/tmp", "--exclude", "node_modules"], 7600021, 2),
                    (["--exclude-from", program_path(listing.name)], 600001, 4),
                ]
                for arguments, raw, excluded in cases:
                    with self.subTest(arguments):
                        result = run("--json", *arguments, root)
                        self.assertEqual(0, result.returncode, result.stderr)
                        report = json.loads(result.stdout)
                        self.assertEqual((raw, excluded),
                                         (report["raw_bytes"], report["excluded"]))
                        text = run(*arguments, root)
                        self.assertIn("Ausgelassen (--exclude): %d Einträge, nicht gezählt"
                                      % excluded, text.stdout.decode())
            finally:
                os.remove(listing.name)

    def test_recommend_says_its_bound_as_a_number(self):
        with Tree({"a.bin": 1000}) as tree:
            # Below the least allocation (2.4 %) no size is advised; at 25 % one is.
            for given, said in [("0,5", "mehr als 0,5 % über"), ("0.50", "mehr als 0,5 % über"),
                                ("025", "höchstens 25 % Belegung"), ("2,30", "mehr als 2,3 %")]:
                text = run("--recommend=" + given, program_path(tree.root)).stdout.decode()
                self.assertIn(said, text, given)


class DocsTest(unittest.TestCase):
    """The README, the help, the manual page and the completion name the options the program
    takes and the JSON keys it writes, all of them and no others."""

    HERE = os.path.dirname(os.path.abspath(__file__))

    @staticmethod
    def options_in(text):
        """Every option named in text: "--json", "-j" (words of letters and dashes only)."""
        return set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*[a-z]|-[a-z])(?![\w-])", text))

    def read(self, *parts):
        with open(os.path.join(self.HERE, "..", *parts), encoding="utf-8") as source:
            return source.read()

    def test_every_document_names_the_options_of_the_help(self):
        if WINE_PREFIX or EMULATOR:
            self.skipTest("the Linux program's documents")
        help_text = run("--help").stdout.decode()
        options = self.options_in("\n".join(line for line in help_text.splitlines()
                                            if line.startswith("  -")))
        self.assertIn("--target", options)
        # Each is one the program takes: none is refused as unknown.
        with Tree({"a.bin": 1}) as tree:
            for option in sorted(options):
                result = run(option, tree.root)
                self.assertNotIn(b"unbekannte Option", result.stderr, option)
        readme = self.read("README.md")
        usage = readme[readme.index("vorkanth-cli [--json]"):]
        usage = usage[:usage.index("```")]
        manual = self.read("packaging", "vorkanth-cli.1").replace("\\-", "-")
        manual = manual[manual.index(".SH OPTIONEN"):manual.index(".SH \"WAS GEZ")]
        # The options' own lines, each the one after .TP; the text below them names others'.
        lines = manual.splitlines()
        manual = "\n".join(lines[i + 1] for i, line in enumerate(lines[:-1]) if line == ".TP")
        completion = self.read("packaging", "vorkanth-cli.bash-completion")
        completion = completion[completion.index("if [[ $cur == -* ]]"):]
        completion = completion[:completion.index("' --")]
        for name, text in [("README", usage), ("manual page", manual),
                           ("completion", completion)]:
            self.assertEqual(options, self.options_in(text) - {"-n"}, name)

    def test_every_document_names_the_file_systems_the_program_knows(self):
        if WINE_PREFIX or EMULATOR:
            self.skipTest("the Linux program's documents")
        listed = run("--file-systems")
        self.assertEqual(0, listed.returncode, listed.stderr)
        lines = listed.stdout.decode().splitlines()
        names = [line.split()[0] for line in lines]
        with_target = [line.split()[0] for line in lines if "--target" in line.split()]
        with_image = [line.split()[0] for line in lines if "--image" in line.split()]
        self.assertIn("fat32", with_target)
        self.assertIn("exfat", with_image)
        help_text = run("--help").stdout.decode()
        # The help's lists may wrap: compare them with the blanks that join lines made one.
        flat_help = " ".join(help_text.split())
        self.assertIn(", ".join(with_target), flat_help)
        start = flat_help.index("--image ABBILDER das")
        image_help = flat_help[start:flat_help.index("--image-round", start)]
        self.assertEqual(sorted(with_image),
                         sorted(image_help.split("DATEISYSTEM: ")[1].strip().split(", ")))
        readme = self.read("README.md")
        usage = readme[readme.index("vorkanth-cli [--json]"):]
        usage = usage[:usage.index("```")]
        manual = self.read("packaging", "vorkanth-cli.1").replace("\\-", "-")
        liesmich = self.read("packaging", "LIESMICH.txt")
        for name in names:
            for document, text in [("README", usage), ("manual page", manual),
                                   ("LIESMICH", liesmich)]:
                self.assertRegex(text, r"(?<![\w-])%s(?![\w-])" % re.escape(name),
                                 "%s does not name %s" % (document, name))
        # The completion asks the program, and names none of its own.
        completion = self.read("packaging", "vorkanth-cli.bash-completion")
        self.assertIn("--file-systems", completion)
        for name in names:
            self.assertNotRegex(completion, r"(?<![\w-])%s(?![\w-])" % re.escape(name),
                                "completion")

    def test_every_document_names_the_json_keys(self):
        if WINE_PREFIX or EMULATOR:
            self.skipTest("the Linux program's documents")
        with Tree({"a.bin": 1000, "b/c.bin": 10}) as tree:
            # Two folders, one inside the other, and one that is not there: every key of a
            # total too.
            result = run("--json", "--recommend", "--profile=4K", "--folders", "--target",
                         "exfat:4K", "--fits", tree.root, "--image", "exfat:4K",
                         "--capacity", "64M", tree.root, tree.root + "/b", tree.root + "/x")
        self.assertEqual(2, result.returncode, result.stderr)
        keys = set()

        def collect(value):
            if isinstance(value, dict):
                keys.update(value)
                for inner in value.values():
                    collect(inner)
            elif isinstance(value, list):
                for inner in value:
                    collect(inner)
        collect(json.loads(result.stdout))
        self.assertIn("too_large_files", keys)
        readme = self.read("README.md")
        manual = self.read("packaging", "vorkanth-cli.1").replace("\\-", "-")
        for key in sorted(keys):
            self.assertIn('"%s"' % key, readme, "README")
            self.assertRegex(manual, r"(?m)^\.[BRI]+ .*\b%s\b" % re.escape(key), "manual page")


class ProgressTest(unittest.TestCase):
    """The progress line on a real terminal: one line that fits its columns, whatever the
    names, counts that move inside a large folder, and nothing of it left at the end."""

    def test_progress_fits_the_terminal_and_moves_inside_a_large_folder(self):
        if WINE_PREFIX or EMULATOR:
            self.skipTest("a pseudo-terminal of the native program")
        wide = "数据文件夹" * 12  # 60 characters of two columns each, more than the terminal
        with tempfile.TemporaryDirectory() as scratch:
            big = os.path.join(scratch, wide)
            os.makedirs(big)
            for number in range(20000):
                open(os.path.join(big, "datei-%05d" % number), "w").close()
            # Each listing call 50 ms late: the large folder takes a second or more to list.
            received, status = read_terminal(
                ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=getdents64",
                 "-e", "inject=getdents64:delay_enter=50000", CLI, "-j", "1", scratch])
        self.assertEqual(0, status, received[-500:])
        text = received.decode("utf-8", "replace")
        lines = [part[:-len("\x1b[K")] for part in text.split("\r") if part.endswith("\x1b[K")]
        shown = [line for line in lines if line]
        self.assertGreater(len(shown), 1, "no progress line was shown: %r" % text[:300])

        def columns(line):
            return sum(0 if unicodedata.combining(c) else
                       2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)
        for line in shown:
            self.assertLessEqual(columns(line), 99, line)  # never wraps to a second line
            self.assertNotIn("\n", line)
        inside = [line for line in shown if wide[:10] in line]
        counts = {re.match(r"(\d+) Ordner, (\d+) Eintr", line).group(2) for line in inside}
        self.assertGreater(len(counts), 1, "the counts stood still in the large folder: %r"
                           % inside)
        # The last thing the progress writes is its own clearing, right before the table.
        last = text.rindex("\x1b[K")
        self.assertTrue(text[last - 1:].startswith("\r\x1b[K" + scratch + "\r\n"),
                        repr(text[last - 60:last + 60]))


class LinuxWalkTest(unittest.TestCase):
    """The Linux program's own walk: no path limit, any number of threads, one file system."""

    def setUp(self):
        if WINE_PREFIX:
            self.skipTest("the Windows programs keep the window's walk")

    def test_every_number_of_threads_gives_the_tree_s_own_count(self):
        files, folders = varied_tree()
        with Tree(files, folders) as tree:
            os.symlink(tree.root, os.path.join(tree.root, folders[2], "loop"))
            raw, allocated = totals_found_on_disk(tree.root)
            for jobs in ("1", "2", "8"):
                with self.subTest(jobs=jobs):
                    result = run("--json", "-j", jobs, tree.root)
                    self.assertEqual(0, result.returncode, result.stderr)
                    report = json.loads(result.stdout)
                    self.assertEqual(raw, report["raw_bytes"])
                    self.assertEqual(allocated,
                                     [row["allocated_bytes"] for row in report["rows"]])
                    self.assertEqual(1, report["skipped"]["links"])

    def test_every_spelling_of_a_folder_gives_one_total(self):
        with Tree({"daten/tief/a.bin": 1000, "daten/tief/unten/b.bin": 70000}) as tree:
            deep = os.path.join(tree.root, "daten", "tief", "unten")
            spellings = [(".", os.path.join(tree.root, "daten", "tief")),
                         (os.path.join(tree.root, "daten", "tief"), "/"),
                         ("daten/../daten/./tief", tree.root),
                         ("../../..", os.path.join(deep, "x")),
                         (os.path.join(tree.root, "daten", "tief") + "//", "/")]
            os.makedirs(os.path.join(deep, "x"))
            for path, cwd in spellings:
                with self.subTest(path):
                    result = subprocess.run(command() + ["--json", path], cwd=cwd,
                                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                    self.assertEqual(0, result.returncode, result.stderr)
                    self.assertEqual(71000, json.loads(result.stdout)["raw_bytes"])

    def test_one_file_system_counts_a_mount_point_and_does_not_walk_it(self):
        if EMULATOR:
            self.skipTest("mounts a tmpfs; the native test does")
        with Tree({"own.bin": 1000, "mounted/.keep": 0}) as tree:
            mount_point = os.path.join(tree.root, "mounted")
            mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "vorkanth-test",
                                      mount_point], stderr=subprocess.PIPE)
            if mounted.returncode != 0:
                self.skipTest("cannot mount a tmpfs here: %s" % mounted.stderr)
            try:
                with open(os.path.join(mount_point, "other.bin"), "wb") as out:
                    out.truncate(5000)
                cases = [([], 6000), (["-x"], 1000), (["--one-file-system"], 1000)]
                for options, raw in cases:
                    with self.subTest(options):
                        result = run("--json", *options, tree.root)
                        self.assertEqual(0, result.returncode, result.stderr)
                        self.assertEqual(raw, json.loads(result.stdout)["raw_bytes"])
            finally:
                subprocess.run(["umount", mount_point], check=True)

    def test_a_file_with_several_names_counts_once_and_the_others_are_told(self):
        with Tree({"a/film.bin": 100000, "klein.bin": 1000}) as tree:
            for name in ("b/film.bin", "b/c/film.bin"):
                os.makedirs(os.path.dirname(os.path.join(tree.root, name)), exist_ok=True)
                os.link(os.path.join(tree.root, "a/film.bin"), os.path.join(tree.root, name))
            names = {os.path.join(tree.root, name)
                     for name in ("a/film.bin", "b/film.bin", "b/c/film.bin")}
            for jobs in ("1", "2"):
                with self.subTest(jobs=jobs):
                    text = run("-j", jobs, "--sizes", "4K", tree.root)
                    self.assertEqual(0, text.returncode, text.stderr)
                    raw_row = text.stdout.decode().splitlines()[2]
                    self.assertEqual(["101000", "0"], raw_row.split())
                    told = text.stderr.decode()
                    prefix = ("vorkanth-cli: 2 weitere Namen schon gezählter Dateien "
                              "(harte Links), z. B. ")
                    self.assertTrue(told.startswith(prefix) and told.endswith("\n"), told)
                    self.assertIn(told[len(prefix):-1], names)

                    report = json.loads(run("--json", "--profile=4K", "-j", jobs,
                                            tree.root).stdout)
                    self.assertEqual(101000, report["raw_bytes"])
                    self.assertEqual(2, report["skipped"]["hard_links"])
                    self.assertEqual(2, len(report["skipped"]["examples"]))
                    self.assertLessEqual(set(report["skipped"]["examples"]), names)
                    self.assertEqual([1, 1], [row["files"] for row in report["profile"]])

            # Every name, as the window counts: three times the film, nothing told.
            for option in ("-l", "--count-links"):
                with self.subTest(option):
                    every = run("--json", option, tree.root)
                    self.assertEqual(0, every.returncode, every.stderr)
                    self.assertEqual(b"", every.stderr)
                    report = json.loads(every.stdout)
                    self.assertEqual(301000, report["raw_bytes"])
                    self.assertEqual(0, report["skipped"]["hard_links"])

    def test_a_start_folder_renamed_while_walked_keeps_its_marked_row(self):
        if EMULATOR:
            self.skipTest("the native program under a tracer")
        with tempfile.TemporaryDirectory() as scratch:
            start = os.path.join(scratch, "start")
            for number in range(20):
                os.makedirs(os.path.join(start, "f%02d" % number))
                with open(os.path.join(start, "f%02d" % number, "x.bin"), "wb") as out:
                    out.write(b"x" * 100)
            # Each listing 100 ms late: the walk is under way long enough to rename its folder.
            walk = subprocess.Popen(
                ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=getdents64",
                 "-e", "inject=getdents64:delay_enter=100000", CLI, "--json", "-j", "1", start],
                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                # The sanitizer build's leak check cannot run under a tracer.
                env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
            # Wait until the program holds its start folder open, then rename the folder.
            deadline = time.time() + 60
            while time.time() < deadline and not self.holds_open(start):
                time.sleep(0.01)
            self.assertTrue(self.holds_open(start), "the walk never opened its folder")
            os.rename(start, start + "-neu")
            out, err = walk.communicate(timeout=120)
        self.assertEqual(0, walk.returncode, err)
        report = json.loads(out)
        self.assertEqual(2000, report["raw_bytes"])
        self.assertNotEqual(0, report["volume_cluster_size"])
        self.assertEqual(1, sum(row["marked"] for row in report["rows"]), report["rows"])

    @staticmethod
    def holds_open(folder):
        """Whether a process of this machine running vorkanth-cli has folder open."""
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                if not open("/proc/%s/comm" % pid).read().startswith("vorkanth-cli"):
                    continue
                for fd in os.listdir("/proc/%s/fd" % pid):
                    if os.readlink("/proc/%s/fd/%s" % (pid, fd)) == folder:
                        return True
            except OSError:
                continue  # a process that ended meanwhile
        return False

    def test_entries_gone_while_walked_are_found_where_renamed_and_told_where_not(self):
        """An entry made to vanish exactly between its folder's listing and its stat or open,
        by a library preloaded into the program: renamed in its folder, it counts under its new
        name; moved out of the tree, it is told with its path and the total lacks it. Exit
        status 0 both ways: a walk cannot tell a move out from a removal."""
        if VANISH_SHIM is None:
            self.skipTest("no library to make entries vanish (run with --vanish-shim)")
        cases = [
            # what, the name whose stat or open moves it, from, to ("" is out of the tree),
            # bytes it holds
            ("a file renamed in its folder", "b.bin", "a/b.bin", "a/c.bin", 0),
            ("a file moved out of the tree", "b.bin", "a/b.bin", "", 5000),
            ("a folder renamed in its folder", "sub", "a/sub", "a/sub2", 0),
            ("a folder moved out of the tree", "sub", "a/sub", "", 760),
        ]
        for what, name, source, target, lost in cases:
            for jobs, form in (("1", "--json"), ("2", "--json"), ("2", "text")):
                with self.subTest(what, jobs=jobs, form=form), \
                        Tree({"a/one.bin": 1000, "a/b.bin": 5000, "a/sub/x.bin": 700,
                              "a/sub/deeper/y.bin": 60, "z.bin": 3}) as tree:
                    away = tree.root + "-weg"
                    environment = dict(os.environ, LD_PRELOAD=VANISH_SHIM,
                                       ASAN_OPTIONS="verify_asan_link_order=0",
                                       VORKANTH_VANISH_NAME=name,
                                       VORKANTH_VANISH_FROM=os.path.join(tree.root, source),
                                       VORKANTH_VANISH_TO=os.path.join(tree.root, target)
                                       if target else away)
                    arguments = [CLI, "-j", jobs, tree.root] + ([form] if form != "text" else [])
                    try:
                        result = subprocess.run(arguments, stdout=subprocess.PIPE,
                                                stderr=subprocess.PIPE, env=environment,
                                                timeout=120)
                        moved = os.path.exists(away if not target
                                               else os.path.join(tree.root, target))
                    finally:
                        shutil.rmtree(away, ignore_errors=True)
                        if os.path.lexists(away):
                            os.remove(away)
                    self.assertTrue(moved, "the entry was not moved: " + result.stderr.decode())
                    self.assertEqual(0, result.returncode, result.stderr)
                    gone = os.path.join(tree.root, source)
                    told = ("vorkanth-cli: 1 Eintrag verschwunden oder umbenannt, bevor er "
                            "gezählt wurde, z. B. %s\n" % gone if lost else "")
                    self.assertEqual(told, result.stderr.decode())
                    if form == "text":
                        continue
                    report = json.loads(result.stdout)
                    self.assertEqual(6763 - lost, report["raw_bytes"])
                    self.assertEqual(1 if lost else 0, report["skipped"]["vanished"])
                    self.assertEqual(0, report["skipped"]["unreadable"])
                    self.assertEqual([gone] if lost else [], report["skipped"]["examples"])
                    self.assertEqual(["vanished"] if lost else [],
                                     report["skipped"]["reasons"])

    def test_jobs_must_be_a_number_from_1_to_256(self):
        with Tree({"a.bin": 1}) as tree:
            for arguments, code in [(["-j", "2"], 0), (["-j2"], 0), (["--jobs=3"], 0),
                                    (["--jobs", "256"], 0), (["-j", "0"], 64),
                                    (["-j", "257"], 64), (["-j", "zwei"], 64), (["-j"], 64),
                                    (["--jobs=-1"], 64)]:
                with self.subTest(arguments):
                    result = run(*arguments, tree.root)
                    self.assertEqual(code, result.returncode, result.stderr)
                    if code:
                        self.assertIn("--jobs", result.stderr.decode())


class SizesTest(unittest.TestCase):
    """Any list of cluster sizes, the advice of the largest thrifty one, and the profile."""

    def test_sizes_list_sets_the_rows_and_bad_values_are_named(self):
        with Tree({"a.bin": 1000}) as tree:
            cases = [("4K,64K,2M", [4096, 65536, 2097152]),
                     ("2M,4k,64K,4K", [4096, 65536, 2097152]),
                     ("512,32M", [512, 33554432]),
                     ("all", [512 << n for n in range(17)])]
            for text, sizes in cases:
                with self.subTest(text):
                    result = run("--json", "--sizes", text, program_path(tree.root))
                    self.assertEqual(0, result.returncode, result.stderr)
                    rows = json.loads(result.stdout)["rows"]
                    self.assertEqual(sizes, [row["cluster_size"] for row in rows])
                    self.assertEqual([rounded_up(1000, s) for s in sizes],
                                     [row["allocated_bytes"] for row in rows])
                    table = run("--sizes=" + text, program_path(tree.root)).stdout.decode()
                    rows = table.splitlines()[3:3 + len(sizes)]
                    self.assertEqual(sizes, [int(row.split()[0].rstrip("*")) for row in rows])
            for bad, named in [("3000", "3000"), ("4K,64M", "64M"), ("256", "256"),
                               ("4K,,8K", "4K,,8K"), ("1G", "1G"), ("zwei", "zwei")]:
                with self.subTest(bad):
                    result = run("--sizes", bad, program_path(tree.root))
                    self.assertEqual(64, result.returncode, result.stderr)
                    self.assertEqual(b"", result.stdout)
                    self.assertTrue(result.stderr.decode().splitlines()[0].endswith(": " + named),
                                    result.stderr)

    def test_volume_size_outside_the_list_is_named_under_the_table(self):
        if WINE_PREFIX:
            self.skipTest("Wine tells 4096 for every drive, which the list below holds")
        with Tree({"a.bin": 1000}) as tree:
            unit = os.statvfs(tree.root).f_frsize
            others = [s for s in (512, 1024, 2048, 4096) if s != unit]
            result = run("--sizes", ",".join(map(str, others)), tree.root)
            self.assertEqual(0, result.returncode, result.stderr)
            self.assertIn("Clustergröße des Datenträgers: %d" % unit, result.stdout.decode())
            self.assertNotIn("*", result.stdout.decode())

    def test_recommend_gives_the_largest_size_within_the_bound(self):
        with Tree({"one.bin": 1 << 20, "two.bin": 3 << 20}) as tree:
            # 4 MiB of files: 6 MiB at 2 MiB clusters (50 % over), 8 MiB at 4 MiB (100 %).
            cases = [([], 1 << 20), (["--recommend=0"], 1 << 20),
                     (["--recommend=49.9"], 1 << 20), (["--recommend=50"], 1 << 21),
                     (["--recommend=100"], 1 << 22), (["--recommend=299"], 1 << 22)]
            for options, recommended in cases:
                with self.subTest(options):
                    arguments = (options or ["--recommend"]) + ["--sizes", "all"]
                    report = json.loads(run("--json", *arguments, program_path(tree.root)).stdout)
                    self.assertEqual(recommended, report["recommended"])
                    text = run(*arguments, program_path(tree.root)).stdout.decode()
                    self.assertIn("Empfehlung: %d Bytes je Cluster" % recommended, text)
            # Nothing fits: even 512-byte clusters cost more than the bound.
            with Tree({"tiny": 1}) as tiny:
                report = json.loads(run("--json", "--recommend", program_path(tiny.root)).stdout)
                self.assertIsNone(report["recommended"])
            for bad in ("--recommend=-1", "--recommend=viel", "--recommend="):
                self.assertEqual(64, run(bad, program_path(tree.root)).returncode, bad)

    def test_wide_figures_widen_their_columns_and_every_row_stays_aligned(self):
        if WINE_PREFIX or EMULATOR:
            self.skipTest("a sparse file of 2^50 bytes on the machine's own tmpfs")
        # A total of 16 digits (2^50 bytes, sparse on tmpfs) and percentages of 10 digits (a
        # file of 1 byte in clusters of up to 32 MiB).
        scratch = tempfile.mkdtemp(dir="/dev/shm")
        try:
            with open(os.path.join(scratch, "gross.bin"), "wb") as out:
                out.truncate(1 << 50)
            folder = os.path.join(scratch, "klein")
            os.mkdir(folder)
            with open(os.path.join(folder, "ein.bin"), "wb") as out:
                out.write(b"x")
            for tree in (scratch, folder):
                text = run("--sizes", "all", tree).stdout.decode().splitlines()
                ends = [[m.end() for m in re.finditer(r"\S+", line)] for line in text[1:]]
                heading, totals, rows = ends[0], ends[1], ends[2:]
                self.assertEqual(17, len(rows), text)
                for row, line in zip(rows, text[3:]):
                    # A size ends one before its column's edge: there stands the "*" that marks
                    # the volume's own.
                    self.assertEqual(heading[1:], row[1:], "\n".join(text[1:3] + [line]))
                    self.assertEqual(heading[0], row[0] + (0 if "*" in line else 1), line)
                self.assertEqual(heading[1:3], totals, text[2])
        finally:
            shutil.rmtree(scratch)

    def test_profile_tells_files_sizes_and_slack_by_class(self):
        files = {"empty": 0, "a": 100, "b": 600, "c": 5000, "d": 5000, "deep/e": 3 << 30,
                 ".hidden": 100}
        with Tree(files) as tree:
            result = run("--json", "--profile=4K", program_path(tree.root))
            self.assertEqual(0, result.returncode, result.stderr)
            report = json.loads(result.stdout)
            self.assertEqual(4096, report["profile_cluster_size"])
            self.assertEqual([
                {"up_to": 0, "files": 1, "raw_bytes": 0, "slack_bytes": 0},
                {"up_to": 512, "files": 1, "raw_bytes": 100, "slack_bytes": 3996},
                {"up_to": 1024, "files": 1, "raw_bytes": 600, "slack_bytes": 3496},
                {"up_to": 8192, "files": 2, "raw_bytes": 10000, "slack_bytes": 6384},
                {"up_to": None, "files": 1, "raw_bytes": 3 << 30, "slack_bytes": 0},
            ], report["profile"])
            text = run("--profile=4K", program_path(tree.root)).stdout.decode().splitlines()
            heading = next(i for i, line in enumerate(text) if "Verschnitt bei 4096" in line)
            rows = [line.split() for line in text[heading + 2:]]
            self.assertEqual(["0 B", "bis 512 B", "bis 1 KiB", "bis 8 KiB", "über 1 GiB"],
                             [" ".join(row[:3] if row[0] in ("bis", "über") else row[:2])
                              for row in rows])
            # The bar shows the share of the slack in 30 characters: 46 %, 29 %, 25 %, none.
            self.assertEqual([0, 9, 8, 14, 0], [row[-1].count("#") for row in rows])
            self.assertEqual(64, run("--profile=5000", program_path(tree.root)).returncode)


class TargetsTest(unittest.TestCase):
    """--target on a small tree counted by hand, and the bad values named."""

    def test_a_small_tree_on_fat32_and_exfat(self):
        files = {"a.bin": 1000, "sub/Langer Name.txt": 5000, "sub/leer": 0, ".versteckt": 9}
        with Tree(files, folders=["sub/leerer Ordner"]) as tree:
            result = run("--json", "--target", "fat32:4K,exfat:4K,exfat:64K",
                         program_path(tree.root))
            self.assertEqual(0, result.returncode, result.stderr)
            targets = json.loads(result.stdout)["targets"]
            # FAT32: the files take whole clusters (the empty one none), the hidden one too,
            # which a copy carries; each folder holds "." and ".." and an entry per 8.3 name
            # ("a.bin", "sub", "leer"), three for "Langer Name.txt" (a long name of 15 units),
            # two for "leerer Ordner" and for ".versteckt".
            # exFAT: 2 entries a name plus one per 15 units, no "." or "..", an empty file no
            # cluster; every folder at least one cluster.
            expected = [
                ("fat32", 4096, 4096 + 8192 + 4096, 3 * 4096),
                ("exfat", 4096, 4096 + 8192 + 4096, 3 * 4096),
                ("exfat", 65536, 3 * 65536, 3 * 65536),
            ]
            self.assertEqual(expected, [(t["file_system"], t["cluster_size"], t["file_bytes"],
                                         t["folder_bytes"]) for t in targets])
            for target in targets:
                self.assertEqual(0, target["record_bytes"])
                self.assertEqual(0, target["too_large_files"])
                self.assertEqual(target["file_bytes"] + target["folder_bytes"],
                                 target["total_bytes"])
            text = run("--target", "exfat:4K", program_path(tree.root)).stdout.decode()
            self.assertIn("Auf einem neuen Datenträger mit exfat:", text)
            self.assertIn(" 4096 %d %d 0 %d " % (16384, 12288, 28672),
                          " ".join(text.split()) + " ")

    def test_without_a_size_every_size_the_file_system_allows(self):
        with Tree({"a.bin": 1000}) as tree:
            for system, sizes in [("fat32", [512 << n for n in range(8)]),
                                  ("ntfs", [512 << n for n in range(8)]),
                                  ("ext4", [1024 << n for n in range(7)]),
                                  ("exfat", [512 << n for n in range(17)])]:
                result = run("--json", "--target", system, program_path(tree.root))
                self.assertEqual(0, result.returncode, result.stderr)
                self.assertEqual(sizes, [t["cluster_size"]
                                         for t in json.loads(result.stdout)["targets"]], system)

    def test_fits_names_the_files_too_large_for_the_format_and_gives_the_true_need(self):
        if WINE_PREFIX:
            self.skipTest("tmpfs, whose kind --target names, is a Linux volume")
        files = {"a.bin": 1000, "big.iso": 5 << 30, "tief/auch.iso": (4 << 30) + 1,
                 "tief/passt.iso": (4 << 30) - 1}
        with Tree(files) as tree:
            arguments = ["--fits", "/dev/shm", "--target", "fat32:4K", program_path(tree.root)]
            result = run("--json", *arguments)
            text = run(*arguments)
        self.assertEqual(3, result.returncode, result.stderr)
        self.assertEqual(3, text.returncode, text.stderr)
        fits = json.loads(result.stdout)["fits"]
        # What the folder takes there in full: the files' clusters and both folders' one each
        # (a few 8.3 names), too large ones included; no room holds it, whatever is free.
        need = 4096 + (5 << 30) + ((4 << 30) + 4096) + (4 << 30) + 2 * 4096
        self.assertEqual((need, 2, False), (fits["needed_bytes"], fits["too_large_files"],
                                            fits["fits"]), fits)
        self.assertEqual(sorted([(program_path(os.path.join(tree.root, "big.iso")), 5 << 30),
                                 (program_path(os.path.join(tree.root, "tief", "auch.iso")),
                                  (4 << 30) + 1)]),
                         sorted((e["path"], e["size"]) for e in fits["too_large_examples"]))
        lines = text.stdout.decode().splitlines()
        verdict = lines.index("passt nicht: 2 Dateien sind größer, als fat32 speichern kann "
                              "(höchstens 4294967295 Bytes)")
        self.assertEqual(sorted(["  %s/big.iso (%d Bytes)" % (tree.root, 5 << 30),
                                 "  %s/tief/auch.iso (%d Bytes)" % (tree.root, (4 << 30) + 1)]),
                         sorted(lines[verdict + 1:verdict + 3]))
        self.assertTrue(lines[verdict + 3].startswith("%d Bytes nötig, " % need), lines)

    def test_every_table_widens_to_its_widest_figure(self):
        if WINE_PREFIX or EMULATOR:
            self.skipTest("sparse files of 2^62 bytes on the machine's own tmpfs")
        scratch = tempfile.mkdtemp(dir="/dev/shm")
        try:
            for name, size in [("riesig/a.bin", 1 << 62), ("gross/b.bin", 10 ** 15),
                               ("klein/c.txt", 1)]:
                os.makedirs(os.path.join(scratch, os.path.dirname(name)), exist_ok=True)
                with open(os.path.join(scratch, name), "wb") as out:
                    out.truncate(size)
            result = run("--profile=4K", "--folders", "--at", "4K", "--target", "exfat:4K",
                         scratch)
        finally:
            shutil.rmtree(scratch)
        self.assertEqual(0, result.returncode, result.stderr)
        text = result.stdout.decode().splitlines()
        for title, columns in [("Dateien nach Größe", 5), ("Ordner nach Verschnitt", 5),
                               ("Auf einem neuen Datenträger mit exfat", 7)]:
            start = next(i for i, line in enumerate(text) if line.startswith(title))
            heading = [m.end() for m in re.finditer(r"\S+", text[start + 1])][:columns]
            rows = text[start + 2:]
            rows = rows[:next((i for i, row in enumerate(rows) if not row.startswith(" ")),
                              len(rows))]
            self.assertTrue(rows, title)
            for row in rows:
                # Each cell ends where its title ends: right-aligned, none run into another.
                ends = {m.end() for m in re.finditer(r"\S+", row)}
                self.assertLessEqual(set(heading), ends, "%s\n%s\n%s" % (title, text[start + 1],
                                                                          row))
        words = " ".join(text).split()
        for figure in (1 << 62, 10 ** 15, (1 << 62) + 10 ** 15 + 1):
            self.assertIn(str(figure), words)

    def copy_tree(self):
        """A tree of every kind of entry a copy meets, on tmpfs (sparse files, FIFOs): its
        root, removed by the case."""
        root = tempfile.mkdtemp(dir="/dev/shm", prefix="vorkanth-copy-")
        self.addCleanup(shutil.rmtree, root)
        def write(name, size):
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.write(b"x" * size)
            return path
        drei = write("drei.bin", 5000)
        os.link(drei, os.path.join(root, "drei-2.bin"))
        os.makedirs(os.path.join(root, "ordner"))
        os.link(drei, os.path.join(root, "ordner", "drei-3.bin"))
        write(".versteckt", 100)
        write(".git/objekt", 3000)             # a hidden folder: its files are visible names
        os.symlink("drei.bin", os.path.join(root, "zur-datei"))
        os.symlink("ordner", os.path.join(root, "zum-ordner"))
        os.symlink("nirgends", os.path.join(root, "ins-leere"))
        os.symlink("z" * 70, os.path.join(root, "lang-ins-leere"))  # a target of 70 bytes
        os.mkfifo(os.path.join(root, "fifo"))
        write("a:b.txt", 10)
        write("Zwilling.txt", 20)
        write("zwilling.txt", 30)
        with open(os.path.join(root, "dünn.img"), "wb") as out:
            out.truncate(5 << 30)
            out.write(b"d" * 4096)              # 4 KiB of data at its start, the rest a hole
        return root

    def test_a_copy_carries_hidden_files_and_each_format_what_its_copier_writes(self):
        if WINE_PREFIX or EMULATOR:
            self.skipTest("links, FIFOs and sparse files of the machine's own tmpfs")
        root = self.copy_tree()
        result = run("--json", "--target", "fat32:4K,exfat:4K,ntfs:4K,ext4:4K", root)
        self.assertEqual(0, result.returncode, result.stderr)
        report = json.loads(result.stdout)
        # The table leaves the hidden file out (the hidden folder's file is a visible name);
        # the targets count it.
        self.assertEqual((1, 100), (report["hidden_files"], report["hidden_bytes"]))
        self.assertEqual(5000 + 3000 + 10 + 20 + 30 + (5 << 30), report["raw_bytes"])
        targets = {t["file_system"]: t for t in report["targets"]}
        refused = {name: {r["kind"]: (r["count"], os.path.basename(r["example"]))
                          for r in t["refused"]} for name, t in targets.items()}
        # Each row: what the format refuses, and what it takes for the files' data at 4 KiB.
        cases = {
            # mcopy: each name of a file in full, a link to a file as that file; no link to a
            # folder or to nothing, no FIFO, no ":" in a name, no twin but for case; the
            # sparse file over 4 GiB - 1 is refused, and counted in full all the same. Besides
            # the three names and the link of 5000 bytes: the hidden file, the hidden
            # folder's file, the twin stored.
            "fat32": ({"name_characters": (1, "a:b.txt"), "case_twins": (1, "twin"),
                       "too_large_file": (1, "dünn.img"), "folder_links": (1, "zum-ordner"),
                       "dangling_links": (2, None), "special_files": (1, "fifo")},
                      4 * 8192 + 3 * 4096 + (5 << 30)),
            # cp -r onto exfat-fuse: no link of any kind.
            "exfat": ({"name_characters": (1, "a:b.txt"), "case_twins": (1, "twin"),
                       "links": (4, None), "special_files": (1, "fifo")},
                      3 * 8192 + 3 * 4096 + (5 << 30)),
            # ntfs-3g stores all; small files stay in their records, the sparse one keeps
            # its hole.
            "ntfs": ({}, 8192 + 4096 + 4096),
            # One inode for the three names, a link's block for the long target, the sparse
            # file's one block of data.
            "ext4": ({}, 8192 + 4096 + 4096 + 4096 + 4096 + 4096 + 4096 + 4096),
        }
        for name, (kinds, data) in cases.items():
            with self.subTest(name):
                # The second of the twins the listing meets is refused: either may be.
                got = {kind: (count, "twin" if example.lower() == "zwilling.txt" else
                              example if expected[1] else None)
                       for kind, (count, example) in refused[name].items()
                       for expected in [kinds.get(kind, (None, None))]}
                self.assertEqual(kinds, got)
                self.assertEqual(data, targets[name]["file_bytes"])
                self.assertGreaterEqual(targets[name]["most_bytes"], targets[name]["total_bytes"])
                self.assertIsNone(targets[name]["no_volume"])
        self.assertEqual([("case_twins", 1)], [(w["kind"], w["count"])
                                               for w in targets["ntfs"]["warnings"]])
        self.assertEqual([], targets["fat32"]["warnings"])

    def test_all_counts_hidden_files_in_the_table(self):
        with Tree({"a.bin": 1000, ".versteckt": 3000, "sub/.auch": 500}) as tree:
            for options, raw in [((), 1000), (("-a",), 4500), (("--all",), 4500)]:
                with self.subTest(options):
                    report = json.loads(run("--json", *options,
                                            program_path(tree.root)).stdout)
                    self.assertEqual(raw, report["raw_bytes"])
                    if options:
                        self.assertEqual((2, 3500),
                                         (report["hidden_files"], report["hidden_bytes"]))
                    else:
                        self.assertNotIn("hidden_files", report)

    def test_fits_refuses_what_the_format_cannot_store_and_names_the_unknown_volume(self):
        if WINE_PREFIX:
            self.skipTest("tmpfs, whose kind --target names, is a Linux volume")
        with Tree({"a:b.txt": 10, "gut.txt": 10}) as tree:
            cases = [
                # The kind of tmpfs is told by --target, exactly one: several are refused.
                (["--target", "exfat"], 2, "--target nennt mehr als ein Ziel"),
                (["--target", "exfat:4K,ntfs:4K"], 2, "--target nennt mehr als ein Ziel"),
                (["--target", "exfat:4K"], 3, "passt nicht: exfat kann nicht alles speichern:"),
                (["--target", "ntfs:4K"], 0, "passt: "),
            ]
            for options, status, said in cases:
                with self.subTest(options):
                    result = run("--fits", "/dev/shm", *options, program_path(tree.root))
                    self.assertEqual(status, result.returncode, result.stderr)
                    self.assertIn(said, (result.stdout + result.stderr).decode())
            report = json.loads(run("--json", "--fits", "/dev/shm", "--target", "exfat:4K",
                                    program_path(tree.root)).stdout)["fits"]
            self.assertEqual((False, [("name_characters", 1)]),
                             (report["fits"], [(r["kind"], r["count"])
                                               for r in report["refused"]]))

    def test_targets_no_volume_could_be_are_told(self):
        if WINE_PREFIX or EMULATOR:
            self.skipTest("a sparse file of 200 GB on the machine's own tmpfs")
        root = tempfile.mkdtemp(dir="/dev/shm")
        self.addCleanup(shutil.rmtree, root)
        with open(os.path.join(root, "gross.bin"), "wb") as out:
            out.truncate(200 * 10 ** 9)
        report = json.loads(run("--json", "--target", "fat32:512,fat32:4K,ext4:4K,ext4:64K",
                                root).stdout)
        # FAT32 numbers at most 2^28 clusters: at 512 bytes no volume holds 200 GB; Linux
        # mounts ext4 blocks up to its page size.
        self.assertEqual([("fat32", 512, "too_large"), ("fat32", 4096, None),
                          ("ext4", 4096, None), ("ext4", 65536, "not_mountable_here")],
                         [(t["file_system"], t["cluster_size"], t["no_volume"])
                          for t in report["targets"]])

    def test_ntfs_gives_the_most_any_order_of_a_large_folder_can_take(self):
        names = {"ordner/datei-%05d.txt" % i: 0 for i in range(3000)}
        with Tree(names) as tree:
            target = json.loads(run("--json", "--target", "ntfs:4K",
                                    program_path(tree.root)).stdout)["targets"][0]
        # 3,000 index entries of 104 bytes: the expected blocks in name order, and at most
        # every lowest block at its worst fill, a few dozen blocks of 4 KiB more.
        extra = target["most_bytes"] - target["total_bytes"]
        self.assertGreater(extra, 0)
        self.assertEqual(0, extra % 4096)
        self.assertLess(extra, target["folder_bytes"] // 5)

    def test_bad_targets_are_named_and_change_nothing(self):
        with Tree({"a.bin": 1000}) as tree:
            for arguments, named in [
                    (["--target", "ntfs:32M"], "ntfs:32M"),
                    (["--target", "fat32:128K"], "fat32:128K"),
                    (["--target", "ext4:512"], "ext4:512"),
                    (["--target", "exfat:3000"], "exfat:3000"),
                    (["--target", "exfat:4K,zfs"], "zfs"),
                    (["--target", ""], ""),
                    (["--image", "ntfs:4K"], "ntfs:4K"),
                    (["--image", "ntfs"], "ntfs"),
                    (["--image", "exfat:4K,"], "exfat:4K,"),
                    (["--image", "exfat:64"], "exfat:64"),
                    (["--image-round", "1000"], "1000"),
                    (["--image-round", "0"], "0"),
                    (["--image-round", "4KB"], "4KB"),
                    (["--capacity", "128G"], "--capacity"),
                    (["--target", "exfat", "--capacity", "12X"], "12X"),
                    (["--target", "exfat", "--capacity", "0"], "0"),
                    (["--target", "exfat", "--capacity", "99999999T"], "99999999T")]:
                with self.subTest(arguments):
                    result = run(*arguments, program_path(tree.root))
                    self.assertEqual(64, result.returncode, result.stderr)
                    self.assertEqual(b"", result.stdout)
                    self.assertTrue(result.stderr.decode().splitlines()[0].endswith(": " + named),
                                    result.stderr)


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv[1])
    arguments = sys.argv[2:]
    if arguments[:1] == ["--wine"]:
        WINE_PREFIX = arguments[1]
        arguments = arguments[2:]
    elif arguments[:1] == ["--emulator"]:
        EMULATOR = [arguments[1]]
        arguments = arguments[2:]
    elif arguments[:1] == ["--vanish-shim"]:
        VANISH_SHIM = os.path.abspath(arguments[1])
        arguments = arguments[2:]
    unittest.main(argv=[sys.argv[0]] + arguments, verbosity=2)
