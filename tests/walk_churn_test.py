"""vorkanth-cli's threaded walk on a tree whose folders vanish and move while it is walked.

    walk_churn_test.py CLI [ROUNDS]     ROUNDS runs for each of -j 1, 2 and 8 (default 10)

Meant for a build with ThreadSanitizer: a run whose standard error holds a sanitizer's report
fails, whatever its exit status. Besides, every run must end as the walk promises when folders
vanish under it: exit 0, or 1 with the vanished folders counted as unreadable; a total no
smaller than the part of the tree left alone and no larger than what was in the tree when the
run began plus what was moved in while it ran. A folder is never moved from one place in the
tree to another (it could then be met twice, rightly): it leaves for an attic beside the tree,
and comes back under a new name, counted as new.
"""
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

CLI = None
ROUNDS = 10
JOBS = [1, 2, 8]
SANITIZER_REPORT = ["ThreadSanitizer", "AddressSanitizer", "runtime error:"]


def make_unit(path, rng):
    """A folder a few levels deep with files of a few KiB, as sparse files; its byte total."""
    total = 0
    folders = [path]
    os.mkdir(path)
    for number in range(12):
        parent = folders[rng.randrange(len(folders))]
        folder = os.path.join(parent, "d%d" % number)
        os.mkdir(folder)
        folders.append(folder)
    for folder in folders:
        for number in range(rng.randrange(1, 4)):
            size = rng.randrange(0, 5000)
            with open(os.path.join(folder, "f%d" % number), "wb") as file:
                file.truncate(size)
            total += size
    return total


def survey(folder, jobs):
    run = subprocess.run([CLI, "--json", "-j", str(jobs), folder], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True, timeout=300)
    return run


def sanitizer_report(text):
    return next((line for line in text.splitlines()
                 if any(mark in line for mark in SANITIZER_REPORT)), None)


class ChurningTree:
    """A tree of a part left alone and a part whose folders a thread of its own keeps
    removing, moving out to the attic and moving back in, until stopped."""

    PARENTS = 6
    UNITS_PER_PARENT = 4

    def __init__(self):
        self.scratch = tempfile.mkdtemp(prefix="vorkanth-churn-")
        self.root = os.path.join(self.scratch, "baum")
        self.attic = os.path.join(self.scratch, "dachboden")
        os.mkdir(self.root)
        os.mkdir(self.attic)
        self.rng = random.Random(7)
        self.stable_bytes = 0
        stable = os.path.join(self.root, "fest")
        os.mkdir(stable)
        for number in range(8):
            self.stable_bytes += make_unit(os.path.join(stable, "u%d" % number), self.rng)
        self.in_tree = {}   # path of a unit in the tree: its bytes
        self.in_attic = {}  # path of a unit in the attic: its bytes
        self.names = 0
        for parent in range(self.PARENTS):
            os.mkdir(os.path.join(self.root, "p%d" % parent))
            for _ in range(self.UNITS_PER_PARENT):
                path = self.fresh_name(os.path.join(self.root, "p%d" % parent))
                self.in_tree[path] = make_unit(path, self.rng)
        self.lock = threading.Lock()
        self.introduced = 0  # bytes moved into the tree since the start
        self.changes = 0
        self.started = threading.Event()
        self.stopping = threading.Event()
        self.failure = None
        self.thread = threading.Thread(target=self.churn)

    def fresh_name(self, parent):
        self.names += 1
        return os.path.join(parent, "n%d" % self.names)

    def present(self):
        """What the tree holds now, and the bytes moved in so far."""
        with self.lock:
            return self.stable_bytes + sum(self.in_tree.values()), self.introduced

    def change(self):
        """One change: a unit of the tree removed or moved out, or one of the attic (or a
        new one, made there) moved in under a new name."""
        rng = self.rng
        if len(self.in_attic) < 3:
            path = self.fresh_name(self.attic)
            self.in_attic[path] = make_unit(path, rng)
        move_in = len(self.in_tree) < self.PARENTS * self.UNITS_PER_PARENT // 2 or (
            len(self.in_tree) < self.PARENTS * self.UNITS_PER_PARENT * 2 and rng.random() < 0.5)
        removed = None
        with self.lock:
            if move_in:
                source = rng.choice(sorted(self.in_attic))
                parent = os.path.join(self.root, "p%d" % rng.randrange(self.PARENTS))
                target = self.fresh_name(parent)
                os.rename(source, target)
                self.in_tree[target] = self.in_attic.pop(source)
                self.introduced += self.in_tree[target]
            elif rng.random() < 0.5:
                source = rng.choice(sorted(self.in_tree))
                target = self.fresh_name(self.attic)
                os.rename(source, target)
                self.in_attic[target] = self.in_tree.pop(source)
            else:
                # Out of the tree in one step, then removed: a removal in place would let the
                # walk meet a folder half emptied, which keeps within the bounds too but tells
                # less about vanished folders.
                source = rng.choice(sorted(self.in_tree))
                removed = self.fresh_name(self.scratch)
                os.rename(source, removed)
                del self.in_tree[source]
            self.changes += 1
        if removed is not None:
            shutil.rmtree(removed)
        if len(self.in_attic) > 12:
            spare = sorted(self.in_attic)[0]
            del self.in_attic[spare]
            shutil.rmtree(spare)

    def churn(self):
        try:
            while not self.stopping.is_set():
                self.change()
                self.started.set()
        except BaseException as error:  # told by the test that stops the thread
            self.failure = error
            self.started.set()

    def __enter__(self):
        self.thread.start()
        self.started.wait()
        return self

    def __exit__(self, *exception):
        self.stopping.set()
        self.thread.join()
        shutil.rmtree(self.scratch)
        if self.failure is not None:
            raise self.failure


class WalkChurnTest(unittest.TestCase):
    def check_run(self, run, jobs, lowest, highest):
        what = "-j %d: exit %d\n%s" % (jobs, run.returncode, run.stderr[-4000:])
        self.assertIsNone(sanitizer_report(run.stderr), what)
        self.assertIn(run.returncode, (0, 1), what)
        result = json.loads(run.stdout)
        skipped = result["skipped"]
        self.assertEqual((skipped["too_long"], skipped["links"]), (0, 0), what)
        if run.returncode == 0:
            self.assertEqual(skipped["unreadable"], 0, what)
        else:
            self.assertGreater(skipped["unreadable"], 0, what)
        self.assertGreaterEqual(result["raw_bytes"], lowest, what)
        self.assertLessEqual(result["raw_bytes"], highest, what)
        return skipped["unreadable"] + skipped["vanished"]

    def test_folders_vanish_and_move_while_walked(self):
        runs = {jobs: 0 for jobs in JOBS}
        unreadable = 0
        changes_during_runs = 0
        with ChurningTree() as tree:
            for _ in range(ROUNDS):
                for jobs in JOBS:
                    present, introduced_before = tree.present()
                    changes_before = tree.changes
                    run = survey(tree.root, jobs)
                    introduced = tree.present()[1] - introduced_before
                    changes_during_runs += tree.changes - changes_before
                    unreadable += self.check_run(run, jobs, tree.stable_bytes,
                                                 present + introduced)
                    runs[jobs] += 1
        print("\n%d runs while the tree changed %d times; %d folders vanished under a walk"
              % (sum(runs.values()), changes_during_runs, unreadable), file=sys.stderr)
        self.assertGreater(changes_during_runs, 0, "the tree never changed during a run")

    def test_still_tree_gives_its_exact_totals_for_every_number_of_threads(self):
        tree = ChurningTree()  # not started: nothing changes
        self.addCleanup(shutil.rmtree, tree.scratch)
        total = tree.present()[0]
        for jobs in JOBS:
            run = survey(tree.root, jobs)
            self.check_run(run, jobs, total, total)
            self.assertEqual(run.returncode, 0, run.stderr)


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv[1])
    if len(sys.argv) > 2:
        ROUNDS = int(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
