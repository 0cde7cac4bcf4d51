"""The 32-bit Windows build's tests, run inside the virtual machine of tools/vm-run.sh, where
32-bit code executes: each Windows test program once with all its cases, vorkanth-cli.exe
against the native vorkanth-cli on the same tree and end to end, and the window end to end,
also in a new prefix as wineboot makes it.

    win32_vm_test.py BUILD32 NATIVE_CLI

BUILD32 is the win32 build folder, NATIVE_CLI a Linux vorkanth-cli that runs in the machine.
Runs in a virtual X display, as root, with the 32-bit Wine prefix of tools/vm-prefix.sh in
/root/wineprefix. Prints what failed and a summary line; exits 1 when anything failed.
"""
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

# The end-to-end modules are imported from the shared clone: no compiled copies left in it.
sys.dont_write_bytecode = True

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "tools")
PREPARED_PREFIX = "/root/wineprefix"



class Tally:
    def __init__(self):
        self.passed = self.skipped = 0
        self.failed = []  # (what, details)

    def fail(self, what, details):
        self.failed.append((what, details))
        print("FAILED %s\n%s" % (what, details.rstrip()), flush=True)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def wine(prefix, program, *arguments, timeout=600, cwd=None):
    return subprocess.run([os.path.join(TOOLS, "wine-run.sh"), prefix, program] + list(arguments),
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout, cwd=cwd)


def run_test_program(build, prefix, name, tally):
    """One GoogleTest program in one Wine process; its cases counted from its JSON report."""
    program = os.path.join(build, "tests", name + ".exe")
    report_path = os.path.join(tempfile.mkdtemp(prefix="gtest-"), "report.json")
    started = time.time()
    try:
        result = wine(prefix, program, "--gtest_output=json:" + windows_path(report_path),
                      cwd=os.path.join(build, "tests"))
    except subprocess.TimeoutExpired:
        tally.fail(name, "did not end within 600 s")
        return
    output = (result.stdout + result.stderr).decode("utf-8", "replace")
    try:
        with open(report_path) as report_file:
            report = json.load(report_file)
    except (OSError, ValueError):
        tally.fail(name, "ended with %d and no report:\n%s" % (result.returncode, output[-3000:]))
        return
    passed = skipped = failed = 0
    for suite in report.get("testsuites", []):
        for case in suite.get("testsuite", []):
            label = "%s %s.%s" % (name, suite["name"], case["name"])
            if case.get("failures"):
                tally.fail(label, "\n".join(f.get("failure", "") for f in case["failures"]))
                failed += 1
            elif case.get("result") == "SKIPPED":
                skipped += 1
            else:
                passed += 1
    if result.returncode != 0 and not failed:
        tally.fail(name, "ended with %d:\n%s" % (result.returncode, output[-3000:]))
    tally.passed += passed
    tally.skipped += skipped
    print("%-26s %3d passed, %d skipped  %5.1f s" % (name, passed, skipped, time.time() - started),
          flush=True)


def cli_totals(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    if result.returncode != 0:
        raise AssertionError("%s ended with %d: %s" % (command, result.returncode, result.stderr))
    report = json.loads(result.stdout)
    return report["raw_bytes"], [(row["cluster_size"], row["allocated_bytes"], row["megabytes"],
                                  row["percent"]) for row in report["rows"]]


def compare_clis(build, prefix, native_cli, tally):
    """The 32-bit vorkanth-cli.exe and the native vorkanth-cli give the same totals for one
    small tree: sizes above 4 GiB and above 2^53 bytes in all, empty and hidden files, nested
    and empty folders."""
    started = time.time()
    root = tempfile.mkdtemp(prefix="vk-cli-", dir="/tmp")
    try:
        sizes = {"a.txt": 1000, "leer.bin": 0, ".versteckt": 999, "tief/b.bin": 5 * 1048576 + 3,
                 "tief/tiefer/c.bin": (5 << 30) + 17, ".ordner/d.bin": 4097,
                 "riesig/e.bin": (1 << 53) + 1, "riesig/f.bin": (1 << 53) + 3}
        for name, size in sizes.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.truncate(size)
        os.makedirs(os.path.join(root, "leerer ordner"))
        native = cli_totals([native_cli, "--json", root])
        windows = cli_totals([os.path.join(TOOLS, "wine-run.sh"), prefix,
                              os.path.join(build, "vorkanth-cli.exe"), "--json",
                              windows_path(root)])
        if native != windows:
            tally.fail("vorkanth-cli.exe against vorkanth-cli",
                       "native:  %s\nwin32:   %s" % (native, windows))
        else:
            tally.passed += 1
        print("%-26s %s  %5.1f s" % ("cli totals", "equal" if native == windows else "DIFFER",
                                     time.time() - started), flush=True)
    except (AssertionError, OSError, ValueError, subprocess.TimeoutExpired) as error:
        tally.fail("vorkanth-cli.exe against vorkanth-cli", str(error))
    finally:
        shutil.rmtree(root)


# End-to-end cases that only the 64-bit run has, with the reason.
LEFT_TO_64_BIT = {
    "test_dir_button_opens_the_chooser_which_cancels_and_confirms":
        "types each folder's name into the tree, whose search takes the letters as one name "
        "only while they come quickly; here they come as slowly as the emulated machine "
        "handles them. The drop cases survey folders here",
    "test_prepared_prefix_at_120_and_144_dpi":
        "prepares a second prefix, minutes in the emulated machine. The new default prefix "
        "and 96 DPI are checked here",
}

# The new prefix of the layout's check, as wineboot makes it: on the machine's own disk, which
# the run leaves as it was.
DEFAULT_PREFIX = "/root/wineprefix-default"


def cases(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from cases(item)
        else:
            yield item


def run_unittest_module(label, module, tally):
    """A unittest module of the end-to-end tests, its cases counted into the tally."""
    started = time.time()
    suite = unittest.TestSuite()
    for case in cases(unittest.defaultTestLoader.loadTestsFromModule(module)):
        if case._testMethodName in LEFT_TO_64_BIT:
            print("%s: %s left to the 64-bit run: it %s" % (
                label, case._testMethodName, LEFT_TO_64_BIT[case._testMethodName]), flush=True)
        else:
            suite.addTest(case)
    result = unittest.TextTestRunner(stream=sys.stdout, verbosity=1).run(suite)
    for test, trace in result.failures + result.errors:
        tally.fail("%s %s" % (label, test.id()), trace)
    skipped = len(result.skipped)
    failed = len(result.failures) + len(result.errors)
    tally.passed += result.testsRun - skipped - failed
    tally.skipped += skipped
    print("%-26s %3d passed, %d skipped  %5.1f s" % (label, result.testsRun - skipped - failed,
                                                      skipped, time.time() - started), flush=True)


def main():
    build, native_cli = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    started = time.time()
    # The prepared prefix takes the place of the build folder's own, where the tests look.
    prefix = os.path.join(build, "wineprefix")
    os.makedirs(prefix, exist_ok=True)
    subprocess.run(["mount", "--bind", PREPARED_PREFIX, prefix], check=True)
    os.environ["WINEPREFIX"] = prefix
    os.environ["WINEDEBUG"] = "-all"
    # One Wine server for the whole run: each program then starts in a fraction of a second.
    subprocess.run(["wineserver", "-p"], check=False)
    tally = Tally()
    try:
        # Every Windows test program of the build, each once with all its cases; a build
        # without them (configured without tests) fails rather than passing with none run.
        programs = sorted(glob.glob(os.path.join(build, "tests", "*_test.exe")))
        if not programs:
            tally.fail("test programs", "none in %s" % os.path.join(build, "tests"))
        for name in programs:
            run_test_program(build, prefix, os.path.basename(name)[:-4], tally)
        compare_clis(build, prefix, native_cli, tally)

        sys.path.insert(0, HERE)
        import cli_test
        cli_test.CLI = os.path.join(build, "vorkanth-cli.exe")
        cli_test.WINE_PREFIX = prefix
        run_unittest_module("cli_test.py --wine", cli_test, tally)

        sys.path.insert(0, os.path.join(HERE, "e2e"))
        import window_test
        window_test.BUILD = build
        run_unittest_module("window_test.py", window_test, tally)

        # The window under a system font without Windows' metrics, in a prefix of its own.
        import layout_test
        layout_test.BUILD = build
        layout_test.DEFAULT_PREFIX = DEFAULT_PREFIX
        run_unittest_module("layout_test.py", layout_test, tally)
    finally:
        subprocess.run(["wineserver", "-k"], check=False)
        subprocess.run(["umount", prefix], check=False)

    print("== test win32 (in a virtual machine): %d passed, %d skipped, %d failed in %d s"
          % (tally.passed, tally.skipped, len(tally.failed), time.time() - started))
    for what, _ in tally.failed:
        print("   failed: %s" % what)
    return 1 if tally.failed else 0


if __name__ == "__main__":
    sys.exit(main())
