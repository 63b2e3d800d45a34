#!/usr/bin/env python3
"""Runs clang-tidy over many sources, several sources to a process.

Most of clang-tidy's time on one of our sources goes to the system headers
every source includes (windows.h and the standard library): the naming
check visits each of their declarations and types again for every source.
Sources are therefore read in batches, a file that includes each of them,
so that those headers are read once for the batch. Sources whose commands
differ only in their include folders share batches, which search the
folders of all of them (the tree has no two headers of one name that a
source could mistake for each other).

Sources written to be compiled alone can clash in a batch (two helpers of
one name in anonymous namespaces). Reading goes in rounds: a source that
meets an error in its batch is read again in the next round with the other
such sources, in smaller batches where the error cannot be laid at one
source, and alone in the end; an error is reported only where a source
cannot be read on its own.

Usage: naming-batches.py WORK JOBS -- CLANG-TIDY-ARGS... < sources (one a line)
WORK holds the compile commands (compile_commands.json) and a copy of the
naming rule (.clang-tidy) for the batch files written there. clang-tidy's
output goes to standard output: every warning of every run, and the whole
output of the sources read alone. Answers 1 if a source could not be read
alone.
"""
import concurrent.futures
import itertools
import json
import os
import re
import subprocess
import sys

# Enough sources to read the system headers once for many; few enough that
# one clang-tidy process stays within a compiler's memory.
BATCH = 32
ERROR = re.compile(r"^(/[^:\n]+):\d+:\d+: (fatal )?error: ", re.M)


def main():
    work, jobs = sys.argv[1], int(sys.argv[2])
    tidy_args = sys.argv[sys.argv.index("--") + 1:]
    sources = [line.strip() for line in sys.stdin if line.strip()]
    with open(os.path.join(work, "compile_commands.json")) as f:
        entries = {os.path.normpath(e["file"]): e for e in json.load(f)}

    # A source the build does not compile goes alone, taking clang-tidy's
    # guess at its command; the others are grouped by their commands less
    # the include folders.
    commands = {}
    pending = []  # (source, command, batch size, part of the round)
    alone = []
    for source in sources:
        entry = entries.get(os.path.normpath(source))
        if entry is None or "command" not in entry:
            alone.append(source)
            continue
        words = re.sub(r" -o \S+ -c \S+$", "", entry["command"]).split(" ")
        key = (entry["directory"], " ".join(w for w in words if not w.startswith("-I")))
        folders = commands.setdefault(key, [])
        folders.extend(w for w in words if w.startswith("-I") and w not in folders)
        pending.append((source, key, BATCH, ""))

    runner = Runner(work, tidy_args, commands)
    failed = False
    read_alone = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        while pending or alone:
            work_items = {}
            for source in alone:
                work_items[pool.submit(runner.alone, source)] = None
            read_alone += len(alone)
            alone = []
            for (key, size, _), members in grouped(pending):
                if size < 2 or len(members) < 2:
                    alone.extend(members)
                    continue
                # Sources of one folder often share helper names: each batch
                # takes every n-th source, so that neighbours rarely meet.
                count = -(-len(members) // size)
                for n in range(count):
                    batch = members[n::count]
                    work_items[pool.submit(runner.batch, key, batch)] = (key, size, batch)
            pending = []
            for future in concurrent.futures.as_completed(work_items):
                item = work_items[future]
                output, result = future.result()
                if item is None:
                    sys.stdout.write(output)
                    failed = failed or result
                    continue
                key, size, batch = item
                again, laid = result
                if not again:
                    sys.stdout.write("".join(line for line in output.splitlines(True) if ": warning: " in line))
                    continue
                # A batch with an error says nothing for sure: a macro of one
                # source may have changed what the next one declares. All its
                # sources are read again: those the error was laid at in the
                # next round's batches of such sources, the others among
                # themselves; an error that cannot be laid at one source (in a
                # header, or one that ends the reading) halves the batches.
                if not laid or len(again) == len(batch):
                    size = min(size, len(batch)) // 2
                    pending.extend((source, key, size, "") for source in batch)
                    continue
                pending.extend((source, key, size, "error") for source in again)
                pending.extend((source, key, size, "clean") for source in batch if source not in again)
    sys.stdout.flush()
    print("naming-batches: %d sources, %d batch runs, %d sources read alone"
          % (len(sources), next(runner.numbers) - 1, read_alone), file=sys.stderr)
    return 1 if failed else 0


def grouped(pending):
    groups = {}
    for source, key, size, part in pending:
        groups.setdefault((key, size, part), []).append(source)
    return groups.items()


class Runner:
    def __init__(self, work, tidy_args, commands):
        self.work = work
        self.tidy_args = tidy_args
        self.commands = commands
        self.numbers = itertools.count(1)

    def batch(self, key, members):
        """Reads the sources in one file; answers the output, the sources to
        read again and whether the errors could be laid at them."""
        folder = os.path.join(self.work, "batch%d" % next(self.numbers))
        os.mkdir(folder)
        main = os.path.join(folder, "Batch.cpp")
        with open(main, "w") as f:
            f.writelines('#include "%s"\n' % source for source in members)
        directory, command = key
        command = "%s %s -ferror-limit=0 -o /dev/null -c %s" % (command, " ".join(self.commands[key]), main)
        with open(os.path.join(folder, "compile_commands.json"), "w") as f:
            json.dump([{"directory": directory, "file": main, "command": command}], f)
        # The sources are headers of the batch file: their names are reported
        # wherever they lie.
        members_filter = "|".join(re.sub(r"([.\[\]()*+?{}|^$\\])", r"\\\1", source) for source in members)
        args = [re.sub(r"^--header-filter=(.*)$", lambda m: "--header-filter=(%s)|^(%s)$" % (m.group(1), members_filter), arg)
                for arg in self.tidy_args]
        output = self.run(folder, main, args)[0]
        errors = list(ERROR.finditer(output))
        places = {os.path.normpath(match.group(1)) for match in errors}
        known = {os.path.normpath(source) for source in members}
        if any(match.group(2) for match in errors) or not places <= known:
            return output, (list(members), False)
        if not errors and "Error while processing" in output:
            return output, (list(members), False)
        return output, ([source for source in members if os.path.normpath(source) in places], True)

    def alone(self, source):
        """Reads one source with its own command; answers its output and whether it failed."""
        output, status = self.run(self.work, source, self.tidy_args)
        failed = status != 0 or ERROR.search(output) is not None or "Error while processing" in output
        return output, failed

    def run(self, database, source, args):
        process = subprocess.run(["clang-tidy", "-p", database, *args, source],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
        return process.stdout, process.returncode


if __name__ == "__main__":
    sys.exit(main())
