"""The downloads as a person gets them: the Windows zip unpacked, the Debian package checked by
lintian, installed with dpkg into a scratch root, used from there and removed again.

    packages_test.py RELEASE_FOLDER     the folder release.sh fills

Runs as root (dpkg --root and chroot); the machine's own package database is not touched.
"""
import hashlib
import json
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
RELEASE = None
PACKAGE = "vorkanth-cli"


def licence_text():
    with open(os.path.join(HERE, "..", "LICENSE")) as licence:
        return licence.read()


def project_version():
    with open(os.path.join(HERE, "..", "CMakeLists.txt")) as cmake:
        return re.search(r"project\(Vorkanth VERSION ([0-9.]+)", cmake.read()).group(1)


VERSION = project_version()
ARCHITECTURE = subprocess.run(["dpkg", "--print-architecture"], stdout=subprocess.PIPE,
                              text=True, check=True).stdout.strip()
ZIP = "vorkanth-%s-win32.zip" % VERSION
DEB = "%s_%s_%s.deb" % (PACKAGE, VERSION, ARCHITECTURE)


def run(arguments, **options):
    return subprocess.run(arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          text=True, timeout=120, **options)


def options_of_help(text):
    """The options a help text lists, each line's first column: "--json", "-j", "--jobs"..."""
    found = set()
    for line in text.splitlines():
        match = re.match(r"  (-\w)?(?:, )?(--[a-z-]+)?", line)
        if match:
            found.update(option for option in match.groups() if option)
    return found


def exit_statuses_of_help(text):
    """The exit statuses of the help's last paragraph: "Rückgabewert: 0 ..., 1 ..., 64 ..."."""
    paragraph = text[text.index("Rückgabewert:"):]
    return set(re.findall(r"(?:: |,\n|, )(\d+) ", paragraph))


def section(text, heading):
    """One section of a rendered manual page: from its heading to the next one."""
    match = re.search(r"^%s\n(.*?)(?=^\S|\Z)" % re.escape(heading), text, re.S | re.M)
    if match is None:
        raise AssertionError("no section %s in:\n%s" % (heading, text))
    return match.group(1)


def rounded_up(size, cluster):
    return 0 if size == 0 else -(-size // cluster) * cluster


def sha256_file_matches(test, folder, name):
    with open(os.path.join(folder, name + ".sha256")) as sums:
        line = sums.read()
    with open(os.path.join(folder, name), "rb") as package:
        digest = hashlib.sha256(package.read()).hexdigest()
    test.assertEqual(line.split(), [digest, name], "checksum file of %s" % name)


class WindowsZipTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="vorkanth-zip-")
        with zipfile.ZipFile(os.path.join(RELEASE, ZIP)) as archive:
            cls.names = sorted(archive.namelist())
            archive.extractall(cls.folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_holds_exactly_the_programs_the_readme_and_its_picture(self):
        self.assertEqual(self.names, ["LIESMICH.txt", "screenshot-ziel.png", "vorkanth-cli.exe",
                                      "vorkanth.exe"])
        # Every picture the readme names is there beside it, and is one.
        with open(os.path.join(self.folder, "LIESMICH.txt"), encoding="utf-8-sig") as readme:
            pictures = re.findall(r"[\w-]+\.png", readme.read())
        self.assertEqual(["screenshot-ziel.png"], pictures)
        with open(os.path.join(self.folder, pictures[0]), "rb") as picture:
            self.assertEqual(b"\x89PNG", picture.read(4))

    def test_programs_are_32_bit_windows_programs_of_their_kind(self):
        for name, kind in [("vorkanth.exe", "PE32 executable (GUI) Intel 80386"),
                           ("vorkanth-cli.exe", "PE32 executable (console) Intel 80386")]:
            with self.subTest(name=name):
                seen = run(["file", "-b", os.path.join(self.folder, name)]).stdout
                self.assertTrue(seen.startswith(kind), "%s: %s, expected %s" % (name, seen, kind))

    def test_checksum_beside_it(self):
        sha256_file_matches(self, RELEASE, ZIP)

    def test_readme_is_for_windows_editors(self):
        with open(os.path.join(self.folder, "LIESMICH.txt"), "rb") as readme:
            data = readme.read()
        self.assertTrue(data.startswith(b"\xef\xbb\xbf"), "no UTF-8 byte order mark")
        bare = [number for number, line in enumerate(data.split(b"\n")[:-1], 1)
                if not line.endswith(b"\r")]
        self.assertEqual(bare, [], "lines without CR")
        text = data[3:].decode("utf-8")
        self.assertIn("Vorkanth %s\r\n" % VERSION, text)
        self.assertIn("Rückgabewert", text)

    def test_readme_names_the_licence_and_its_copyright(self):
        with open(os.path.join(self.folder, "LIESMICH.txt"), encoding="utf-8-sig") as readme:
            text = " ".join(readme.read().split())
        holder = re.search(r"Copyright \(c\) (.+)", licence_text()).group(1).strip()
        self.assertIn("MIT-Lizenz (Copyright %s)" % holder, text)

    def test_readme_lists_the_options_of_the_program_it_comes_with(self):
        # The usage text inside vorkanth-cli.exe, in the lines strings(1) cuts it into.
        strings = run(["strings", "-n", "4", os.path.join(self.folder, "vorkanth-cli.exe")])
        program = options_of_help(strings.stdout)
        with open(os.path.join(self.folder, "LIESMICH.txt"), encoding="utf-8-sig") as readme:
            readme_options = options_of_help(readme.read().replace("\r\n", "\n"))
        self.assertIn("--json", program, "usage text not found in the program")
        self.assertEqual(readme_options, program)


class ScratchRoot:
    """An empty root with a dpkg database of its own, into which the package is installed."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="vorkanth-root-")
        for folder in ["var/lib/dpkg/info", "var/lib/dpkg/updates"]:
            os.makedirs(os.path.join(self.path, folder))
        open(os.path.join(self.path, "var/lib/dpkg/status"), "w").close()

    def dpkg(self, *arguments):
        return run(["dpkg", "--root=" + self.path] + list(arguments))

    def files(self):
        """Every file and folder of the root outside the package database."""
        found = []
        for top, folders, names in os.walk(self.path):
            if top == self.path:
                folders.remove("var")
            relative = os.path.relpath(top, self.path)
            found += [os.path.normpath(os.path.join(relative, name)) for name in folders + names]
        return sorted(found)

    def remove(self):
        shutil.rmtree(self.path)


class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = os.path.join(RELEASE, DEB)
        cls.root = ScratchRoot()
        installed = cls.root.dpkg("-i", cls.deb)
        if installed.returncode != 0:
            cls.root.remove()
            raise AssertionError("dpkg -i: %s%s" % (installed.stdout, installed.stderr))
        cls.depends = run(["dpkg-deb", "-f", cls.deb, "Depends"]).stdout.strip()

    @classmethod
    def tearDownClass(cls):
        cls.root.remove()

    def installed_cli(self, *arguments):
        """vorkanth-cli from the root's /usr/bin. A package that depends on nothing must run
        in a root that holds nothing else; one with dependencies runs on the machine's."""
        if self.depends:
            return run([self.root.path + "/usr/bin/vorkanth-cli"] + list(arguments))
        return run(["chroot", self.root.path, "/usr/bin/vorkanth-cli"] + list(arguments))

    def test_metadata(self):
        fields = {"Package": PACKAGE, "Version": VERSION, "Architecture": ARCHITECTURE,
                  "Section": "utils", "Priority": "optional",
                  "Maintainer": "M. Mustermann <mm@example.org>"}
        for field, expected in fields.items():
            with self.subTest(field=field):
                seen = run(["dpkg-deb", "-f", self.deb, field]).stdout.strip()
                self.assertEqual(seen, expected)
        description = run(["dpkg-deb", "-f", self.deb, "Description"]).stdout
        self.assertGreater(len(description.splitlines()), 2, "no extended description")

    def test_dependencies_fit_the_linking(self):
        kind = run(["file", "-b", "-L", self.root.path + "/usr/bin/vorkanth-cli"]).stdout
        if "statically linked" in kind:
            self.assertEqual(self.depends, "", "a static program depends on nothing")
        else:
            self.assertIn("libc6", self.depends, "shlibdeps found no dependencies of " + kind)

    def test_checksum_beside_it(self):
        sha256_file_matches(self, RELEASE, DEB)

    def test_lintian_reports_no_error(self):
        lintian = run(["lintian", "--fail-on", "error", self.deb])
        self.assertEqual(lintian.returncode, 0, lintian.stdout + lintian.stderr)
        errors = [line for line in lintian.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [])

    def test_copyright_holds_the_licence_in_full(self):
        with open(os.path.join(self.root.path, "usr/share/doc", PACKAGE, "copyright")) as file:
            copyright = file.read()
        self.assertIn(licence_text(), copyright)
        self.assertTrue(licence_text().startswith("MIT License\n"), "LICENSE is not MIT's")

    def test_version(self):
        version = self.installed_cli("--version")
        self.assertEqual((version.returncode, version.stdout), (0, "vorkanth-cli %s\n" % VERSION))

    def test_survey_of_a_small_tree(self):
        # Inside the root, where the chroot'ed program sees it as /srv/baum.
        tree = os.path.join(self.root.path, "srv", "baum")
        self.addCleanup(shutil.rmtree, os.path.join(self.root.path, "srv"))
        counted = {"leer": 0, "ein Byte": 1, "voll": 512, "über": 513, "Unterordner/b": 5000,
                   ".verborgener Ordner/c": 10}
        uncounted = {".verborgen": 100}
        for name, size in list(counted.items()) + list(uncounted.items()):
            path = os.path.join(tree, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as data:
                data.write(b"v" * size)
        os.symlink("/", os.path.join(tree, "Verknüpfung"))

        path = "/srv/baum" if not self.depends else tree
        survey = self.installed_cli("--json", "-j", "2", path)
        self.assertEqual(survey.returncode, 0, survey.stderr)
        result = json.loads(survey.stdout)
        self.assertEqual(result["raw_bytes"], sum(counted.values()))
        for row in result["rows"]:
            expected = sum(rounded_up(size, row["cluster_size"]) for size in counted.values())
            self.assertEqual(row["allocated_bytes"], expected, "row %s" % row)
        self.assertEqual(result["skipped"]["links"], 1)
        self.assertEqual(survey.stderr,
                         "vorkanth-cli: 1 Verknüpfung nicht verfolgt, z. B. %s/Verknüpfung\n"
                         % path)

    def test_man_finds_the_page_through_the_program_on_the_path(self):
        # man derives its search path from PATH: /usr/bin leads it to /usr/share/man.
        environment = dict(os.environ, PATH=self.root.path + "/usr/bin:" + os.environ["PATH"])
        environment.pop("MANPATH", None)
        found = run(["man", "-w", "vorkanth-cli"], env=environment)
        self.assertEqual(found.stdout.strip(),
                         self.root.path + "/usr/share/man/man1/vorkanth-cli.1.gz", found.stderr)
        with open(found.stdout.strip(), "rb") as page:
            self.assertEqual(page.read(2), b"\x1f\x8b", "not compressed with gzip")

    def rendered_page(self):
        page = self.root.path + "/usr/share/man/man1/vorkanth-cli.1.gz"
        environment = dict(os.environ, MANWIDTH="100", LANG="C.UTF-8")
        rendered = run(["man", "--warnings", "-E", "UTF-8", "-l", page], env=environment)
        self.assertEqual(rendered.stderr, "", "groff's warnings")
        return re.sub(r".\x08", "", rendered.stdout)

    def test_man_page_documents_every_option_and_exit_status(self):
        help_text = self.installed_cli("--help").stdout
        text = self.rendered_page()
        options = section(text, "OPTIONEN")
        for option in sorted(options_of_help(help_text)):
            with self.subTest(option=option):
                self.assertRegex(options, r"(?m)^       %s\b|, %s\b" % (option, option))
        statuses = set(re.findall(r"(?m)^       (\d+) ", section(text, "RÜCKGABEWERT")))
        self.assertEqual(statuses, exit_statuses_of_help(help_text))
        for heading in ["BEZEICHNUNG", "ÜBERSICHT", "WAS GEZÄHLT WIRD", "BEISPIELE"]:
            with self.subTest(heading=heading):
                section(text, heading)

    def test_bash_completes_in_a_terminal(self):
        """bash with the installed completion in a real terminal: a Tab completes the word,
        Alt-* (insert-completions) puts every candidate into the line; the line is then
        echoed back."""
        completion = self.root.path + "/usr/share/bash-completion/completions/vorkanth-cli"
        help_text = self.installed_cli("--help").stdout
        folder = tempfile.mkdtemp(prefix="vorkanth-completion-")
        self.addCleanup(shutil.rmtree, folder)
        os.mkdir(os.path.join(folder, "Ordner"))
        open(os.path.join(folder, "Oktober.txt"), "w").close()
        tab, every = "\t", "\x1b*"
        every_option = " ".join(sorted(options_of_help(help_text) |
                                       {"--recommend=", "--profile=", "--folders="}))
        # Each case: the line typed, the key, the line then; a value list goes on after a
        # comma, so no blank follows a size of --sizes.
        cases = [
            ("vorkanth-cli -", every, "vorkanth-cli %s " % every_option),
            ("vorkanth-cli --js", tab, "vorkanth-cli --json "),
            ("vorkanth-cli --sizes 4K,6", tab, "vorkanth-cli --sizes 4K,64K"),
            ("vorkanth-cli --sizes=6", tab, "vorkanth-cli --sizes=64K"),
            ("vorkanth-cli --sizes 4K,1", every,
             "vorkanth-cli --sizes 4K,128K 4K,16K 4K,16M 4K,1K 4K,1M "),
            ("vorkanth-cli --sizes a", tab, "vorkanth-cli --sizes all"),
            ("vorkanth-cli --profile=3", every, "vorkanth-cli --profile=32K 32M "),
            ("vorkanth-cli --profile O", tab, "vorkanth-cli --profile Ordner/"),
            ("vorkanth-cli -j 2 --json O", tab, "vorkanth-cli -j 2 --json Ordner/"),
            # The file systems come from the program itself: those it marks for --target, and
            # those it marks for --image (FAT12 and FAT16 are images alone).
            ("vorkanth-cli --target n", tab, "vorkanth-cli --target ntfs:"),
            ("vorkanth-cli --target exfat:4K,ext4-", tab,
             "vorkanth-cli --target exfat:4K,ext4-inline:"),
            ("vorkanth-cli --image ", every,
             "vorkanth-cli --image exfat: ext2: ext3: ext4: fat12: fat16: fat32: vfat: "),
            ("vorkanth-cli --target fa", tab, "vorkanth-cli --target fat32:"),
        ]
        shell = Terminal(["bash", "--norc", "--noprofile", "-i"], folder)
        self.addCleanup(shell.close)
        shell.type("PATH=%s/usr/bin:$PATH; source /usr/share/bash-completion/bash_completion; "
                   "source %s; echo READY\n" % (self.root.path, completion))
        shell.read_until(rb"\nREADY\r\n")
        for line, key, expected in cases:
            with self.subTest(line=line):
                # Ctrl-A, Ctrl-E: to the start and the end of the line.
                shell.type(line + key + "\x01echo '<<\x05>>'\n")
                seen = shell.read_until(rb"\n<<(.*)>>\r\n")
                self.assertEqual(seen.decode(), expected)


class Terminal:
    """A program on a pseudo-terminal, as a person at a terminal runs it."""

    def __init__(self, arguments, folder):
        self.inputrc = os.path.join(folder, ".inputrc")
        with open(self.inputrc, "w") as settings:
            settings.write("set bell-style none\nset enable-bracketed-paste off\n")
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(folder)
            os.environ.update(PS1="$ ", INPUTRC=self.inputrc, TERM="dumb")
            os.execvp(arguments[0], arguments)
        self.seen = b""

    def type(self, text):
        os.write(self.fd, text.encode())

    def read_until(self, pattern, timeout=60):
        """The first group of pattern once the terminal has shown it; what it showed is
        dropped up to there."""
        deadline = time.monotonic() + timeout
        while True:
            match = re.search(pattern, self.seen)
            if match:
                self.seen = self.seen[match.end():]
                return match.group(1) if match.groups() else match.group(0)
            if time.monotonic() > deadline:
                raise AssertionError("terminal never showed %r:\n%r" % (pattern, self.seen))
            ready, _, _ = select.select([self.fd], [], [], 1)
            if ready:
                try:
                    self.seen += os.read(self.fd, 4096)
                except OSError:
                    raise AssertionError("terminal ended:\n%r" % self.seen)

    def close(self):
        os.close(self.fd)
        os.kill(self.pid, 9)
        os.waitpid(self.pid, 0)


class RemovalTest(unittest.TestCase):
    def test_removes_cleanly(self):
        root = ScratchRoot()
        self.addCleanup(root.remove)
        for step in [("-i", os.path.join(RELEASE, DEB)), ("-r", PACKAGE)]:
            done = root.dpkg(*step)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(root.files(), [], "left behind")
        status = root.dpkg("-s", PACKAGE)
        self.assertNotIn("Status: install ok installed", status.stdout)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    RELEASE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
