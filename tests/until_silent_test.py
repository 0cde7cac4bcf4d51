"""tools/until-silent.py: a command that goes silent is stopped with its whole process group,
one that keeps writing is not, and the command's output and status come through as they are.

    until_silent_test.py
"""
import os
import subprocess
import sys
import time
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "until-silent.py")
SILENCE = 2


def ended(pid):
    """The process has ended (no such process, or only its exit status left), waited for as
    long as a killed process may take to go on a loaded machine."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        try:
            with open("/proc/%d/stat" % pid) as stat:
                if stat.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return True
        except FileNotFoundError:
            return True
        time.sleep(0.05)
    return False


class UntilSilent(unittest.TestCase):
    def test_silent_command_is_stopped_with_its_group(self):
        # The shell starts a second process in its group, says both ids, then waits forever.
        watched = subprocess.Popen(
            [sys.executable, TOOL, str(SILENCE), "sh", "-c",
             "sleep 100000 & echo $$ $!; wait"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        out, err = watched.communicate(timeout=120)
        self.assertEqual(124, watched.returncode, err)
        self.assertIn("wrote nothing for %d s" % SILENCE, err)
        pids = [int(word) for word in out.split()]
        self.assertEqual(2, len(pids), out)
        for pid in pids:
            self.assertTrue(ended(pid), "process %d of the group still runs" % pid)

    def test_command_that_keeps_writing_runs_to_its_end(self):
        # Each line the test feeds comes back through the command; it goes on for longer than
        # the silence allowed, each pause far shorter.
        with subprocess.Popen(
                [sys.executable, TOOL, str(SILENCE), "sh", "-c",
                 'while read -r line; do echo "$line"; done; exit 3'],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                text=True, bufsize=1) as watched:
            started = time.monotonic()
            lines = 0
            while time.monotonic() - started < 1.5 * SILENCE:
                watched.stdin.write("zeile %d\n" % lines)
                self.assertEqual("zeile %d\n" % lines, watched.stdout.readline())
                lines += 1
            watched.stdin.close()
            self.assertEqual("", watched.stdout.read())
            self.assertEqual(3, watched.wait(timeout=120), watched.stderr.read())

    def test_output_and_errors_each_to_their_own_place(self):
        done = subprocess.run([sys.executable, TOOL, str(SILENCE), "sh", "-c",
                               "echo aus; echo fehler >&2; kill -TERM $$"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=120)
        self.assertEqual(("aus\n", "fehler\n", 128 + 15),
                         (done.stdout, done.stderr, done.returncode))


if __name__ == "__main__":
    unittest.main(verbosity=1)
