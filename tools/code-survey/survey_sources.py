"""The project's own source files for the survey commands: which files count and their text,
read from the working tree (tracked files) or from any commit without checking it out."""

import os
import subprocess

# The folders whose files are the project's own; tools/node/node_modules is installed, not ours.
FOLDERS = ("cockpit/", "common/", "couchmaint/", "colorimetry/", "ui/js/", "tests/", "bench/",
           "scripts/", "tools/")
SKIPPED = ("tools/node/node_modules/",)

CPP_SUFFIXES = (".cpp", ".cc", ".cxx", ".h", ".hpp", ".hh", ".c")
LANGUAGE_BY_SUFFIX = {**{s: "cpp" for s in CPP_SUFFIXES}, ".js": "js", ".mjs": "js",
                      ".cmake": "cmake", ".sh": "shell"}


def language(path, text):
    """The language of a file ("cpp", "js", "cmake", "shell"), or None when it is not surveyed."""
    name = os.path.basename(path)
    if name == "CMakeLists.txt":
        return "cmake"
    suffix = os.path.splitext(name)[1]
    if suffix:
        return LANGUAGE_BY_SUFFIX.get(suffix)
    first = text.split("\n", 1)[0]
    if first.startswith("#!"):
        if "node" in first:
            return "js"
        if "sh" in first:
            return "shell"
    return None


def _git(root, *args):
    return subprocess.run(["git", "-C", root, *args], check=True, capture_output=True).stdout


def _wanted(path):
    return path.startswith(FOLDERS) and not path.startswith(SKIPPED)


def _blobs(root, rev):
    """(path, text) of every surveyed folder's file at rev, or in the working tree when rev is
    None (tracked files as they are on disk)."""
    if rev is None:
        for path in _git(root, "ls-files", "-z").decode().split("\0"):
            full = os.path.join(root, path)
            if path and _wanted(path) and os.path.isfile(full):
                with open(full, "rb") as f:
                    yield path, f.read().decode("utf-8", "replace")
        return
    listing = _git(root, "ls-tree", "-r", "-z", rev).decode().split("\0")
    entries = []
    for entry in listing:
        if not entry:
            continue
        meta, path = entry.split("\t", 1)
        mode, kind, sha = meta.split()
        if kind == "blob" and mode != "120000" and _wanted(path):
            entries.append((path, sha))
    # One git process for every blob: "<sha> blob <size>\n<content>\n" per request.
    batch = subprocess.run(["git", "-C", root, "cat-file", "--batch"], check=True,
                           capture_output=True,
                           input="".join(sha + "\n" for _, sha in entries).encode()).stdout
    pos = 0
    for path, _ in entries:
        header_end = batch.index(b"\n", pos)
        size = int(batch[pos:header_end].split()[2])
        yield path, batch[header_end + 1:header_end + 1 + size].decode("utf-8", "replace")
        pos = header_end + 1 + size + 1


def sources(root, rev=None, languages=None):
    """Sorted (path, language, text) of the surveyed files, optionally only some languages."""
    found = []
    for path, text in _blobs(root, rev):
        lang = language(path, text)
        if lang and (languages is None or lang in languages):
            found.append((path, lang, text))
    return sorted(found)


def add_arguments(parser):
    parser.add_argument("--rev", help="survey this commit instead of the working tree")
    parser.add_argument("-C", dest="root", default=".",
                        help="the repository (default: the current folder)")


def repository_root(root):
    return _git(root, "rev-parse", "--show-toplevel").decode().strip()
