"""The reader of tests/data/model_cases.txt, the small trees the file-system models are checked
on; model_table_test.cpp reads the same format (its syntax is told at the file's top). Used by
measure_models.py to build each case's tree on disk.

    cases = read_cases(path)      # [Case], in the file's order
    build(case.root, folder)      # makes the start folder under folder; returns its path
"""
import os


class Entry:
    def __init__(self, name, size=None):
        self.name = name
        self.size = size          # None for a folder
        self.entries = []         # a folder's, in the order they are made

    @property
    def is_folder(self):
        return self.size is None


class Case:
    def __init__(self, name):
        self.name = name
        self.why = []
        self.left_out = {}        # file system -> why it is not measured there
        self.faults = {}          # file system -> a known fault of its model here
        self.root = None


MASK64 = (1 << 64) - 1


def letters(index, count):
    """count small letters drawn from the index by splitmix64, a mix whose outputs for
    neighbouring numbers look unrelated: names made one after another come in no order, as a
    random shuffle's would (a sequence that spreads them evenly would fill an index far more
    evenly than real names do)."""
    z = (index + 0x9E3779B97F4A7C15) & MASK64
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
    z ^= z >> 31
    text = ""
    for _ in range(count):
        text += chr(ord("a") + z % 26)
        z //= 26
    return text


def fingerprint(root):
    """FNV-1a over every entry's name and size (folders -1) in the order a walk hands them
    over, a folder's listing whole and then its subfolders': model_table_test.cpp computes the
    same, so that a table measured on other trees than the test builds is told."""
    value = 0xCBF29CE484222325

    def mix(data):
        nonlocal value
        for byte in data:
            value = ((value ^ byte) * 0x100000001B3) & MASK64

    def walk(folder):
        mix(folder.name.encode("utf-8") + b"/")
        for entry in folder.entries:
            mix(entry.name.encode("utf-8") + b"\0" + str(-1 if entry.is_folder else
                                                          entry.size).encode() + b"\0")
        for entry in folder.entries:
            if entry.is_folder:
                walk(entry)

    walk(root)
    return "%016x" % value


def expand(pattern, index, where):
    """A name of the cases' syntax made whole for the index-th entry of its line."""
    out = []
    at = 0
    while at < len(pattern):
        if pattern[at] != "{":
            out.append(pattern[at])
            at += 1
            continue
        close = pattern.find("}", at)
        if close < 0:
            raise ValueError("%s: no } in %r" % (where, pattern))
        part = pattern[at + 1:close]
        at = close + 1
        if part == "space":
            out.append(" ")
        elif part.startswith("U+"):
            out.append(chr(int(part[2:], 16)))
        elif part.startswith("#"):
            out.append("%0*d" % (int(part[1:]), index))
        elif part.startswith("%"):
            out.append(letters(index, int(part[1:])))
        elif "*" in part:
            text, times = part.rsplit("*", 1)
            out.append(text * int(times))
        else:
            raise ValueError("%s: unknown {%s}" % (where, part))
    return "".join(out)


def read_cases(path):
    cases = []
    case = None
    stack = []  # (indent, [folder]) of the lines of folders open above the next line
    with open(path, encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
            where = "%s:%d" % (os.path.basename(path), number)
            line = line.rstrip("\n").rstrip()
            stripped = line.lstrip(" ")
            if not stripped or stripped.startswith("#"):
                continue
            indent = len(line) - len(stripped)
            words = stripped.split()
            if indent == 0:
                if words[0] != "case" or len(words) != 2:
                    raise ValueError("%s: expected 'case NAME'" % where)
                case = Case(words[1])
                cases.append(case)
                stack = []
                continue
            if case is None:
                raise ValueError("%s: a line before the first case" % where)
            if words[0] == "why":
                case.why.append(stripped[3:].strip())
                continue
            if words[0] in ("not", "fault"):
                kind, _, text = stripped[len(words[0]):].strip().partition(":")
                notes = case.left_out if words[0] == "not" else case.faults
                notes[kind.strip()] = (notes.get(kind.strip(), "") + " " + text.strip()).strip()
                continue
            count = 1
            if (len(words) == {"dir": 3, "file": 4}.get(words[0]) and words[-1][0] == "x" and
                    words[-1][1:].isdigit()):
                count = int(words.pop()[1:])
            if words[0] == "dir" and len(words) == 2:
                size = None
            elif words[0] == "file" and len(words) == 3:
                size = int(words[2])
            else:
                raise ValueError("%s: expected 'dir NAME [xN]' or 'file NAME SIZE [xN]'"
                                 % where)
            while stack and stack[-1][0] >= indent:
                stack.pop()
            if not stack:
                if case.root is not None or count != 1 or size is not None:
                    raise ValueError("%s: a case has one start folder" % where)
                case.root = Entry(expand(words[1], 0, where))
                made = [case.root]
            else:
                # Lines indented below a counted folder describe each of its folders alike.
                made = []
                for parent in stack[-1][1]:
                    own = [Entry(expand(words[1], i, where), size) for i in range(count)]
                    parent.entries.extend(own)
                    made.extend(own)
            if size is None:
                stack.append((indent, made))
    for case in cases:
        if case.root is None:
            raise ValueError("case %s has no start folder" % case.name)
    return cases


def build(root, parent):
    """Makes the tree of root (an Entry) inside parent, entries in their order; files are
    written whole (no holes) so that a copy takes every cluster. Returns the start folder."""
    path = os.path.join(parent, root.name)
    os.mkdir(path)
    block = bytes((i * 7 + 1) % 251 for i in range(65536))
    for entry in root.entries:
        if entry.is_folder:
            build(entry, path)
            continue
        with open(os.path.join(path, entry.name), "xb") as out:  # no name twice
            left = entry.size
            while left > 0:
                left -= out.write(block[:min(left, len(block))])
    return path
