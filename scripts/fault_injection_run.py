#!/usr/bin/env python3
"""Fault-injection run of the in-place updates (run by hand, not in CI).

    fault_injection_run.py UPDATE_ONCE [--driver update|text|rewrite]
                           [--trials N] [--jobs J] [--seed S] [--out DIR]

UPDATE_ONCE is the build's tests/tools/update_once; text_update_once (the
text-level update) and rewrite_once (a page inserted, which takes a file
whose last section is a stream through a copy beside it) stand beside it.
The seeds are those of update_mutation_run.py, unmutated. Each trial runs
the driver once on a fresh copy of a seed with one fault: a file-size limit
(RLIMIT_FSIZE) somewhere between the input's size and the size a clean run
writes, or SIGKILL at a random moment of a clean run's duration. A trial
counts as bad when anything is left beside the file, when the file is
neither byte for byte what it was nor a whole update (qpdf --check passes
and readers show the pages, their size, rotation and text as on the seed),
or when success was reported for a file left as it was. A kill that cut the
update's one write leaves the file's bytes followed by part of the new
section; that is counted apart and not as bad (no in-place update can undo
it without a journal). Bad inputs are kept in DIR. Prints the counts; exit
status 1 when any trial was bad.
"""
import argparse
import concurrent.futures
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import update_mutation_run as mutation


def args_of(driver, tool, path, seed_name):
    return [tool, path] if driver == "text" else [tool, path, mutation.password_of(seed_name)]


def clean_run(driver, tool, seed_name, data):
    """Size of the file after an undisturbed run and its duration; None when it was not saved."""
    with tempfile.TemporaryDirectory(prefix="qm-fault-") as work:
        path = os.path.join(work, "in.pdf")
        with open(path, "wb") as f:
            f.write(data)
        start = time.monotonic()
        r = subprocess.run(args_of(driver, tool, path, seed_name), stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, timeout=120)
        took = time.monotonic() - start
        if not re.search(rb"save=1\b", r.stdout):
            return None
        return os.path.getsize(path), took


def seed_view(data):
    """What readers show of a seed."""
    with tempfile.TemporaryDirectory(prefix="qm-fault-") as work:
        path = os.path.join(work, "seed.pdf")
        with open(path, "wb") as f:
            f.write(data)
        return mutation.reader_view(path)


def whole_update(before_view, path, driver):
    """Why the file is not a whole update of the input; None when it is."""
    if not mutation.qpdf_ok(path):
        return "file changed and fails qpdf --check"
    lost = mutation.reader_loss(before_view, mutation.reader_view(path, 6), driver == "rewrite")
    return "file changed and " + lost if lost else None


def trial(driver, tool, seed_name, data, view, clean, fault, index, out_dir):
    size, took = clean
    with tempfile.TemporaryDirectory(prefix="qm-fault-") as work:
        folder = os.path.join(work, "files")
        os.mkdir(folder)
        path = os.path.join(folder, "in.pdf")
        with open(path, "wb") as f:
            f.write(data)
        limit = None
        if fault == "fsize":
            limit = random.Random(index).randint(len(data), max(len(data), size - 1))

        def limited():
            if limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        p = subprocess.Popen(args_of(driver, tool, path, seed_name), stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, preexec_fn=limited)
        if fault == "kill":
            time.sleep(random.Random(index).uniform(0, took * 1.2))
            p.send_signal(signal.SIGKILL)
        out, _ = p.communicate(timeout=120)
        killed = p.returncode == -signal.SIGKILL
        if p.returncode not in (0, -signal.SIGKILL):
            return keep(out_dir, seed_name, index, data, "%s: exit %d" % (fault, p.returncode))
        saved = re.search(rb"save=1\b", out) is not None
        left = sorted(os.listdir(folder))
        if left != ["in.pdf"]:
            return keep(out_dir, seed_name, index, data, "%s: left %s" % (fault, left))
        with open(path, "rb") as f:
            after = f.read()
        if after == data:
            if saved:
                return keep(out_dir, seed_name, index, data, "%s: success reported, file as it was" % fault)
            return "file as it was"
        why = whole_update(view, path, driver)
        if why and killed and after.startswith(data):
            # The one write of the section was cut: no in-place update can
            # tell that apart without a journal.
            return "killed in the write, part of the section after the file's bytes"
        if why:
            return keep(out_dir, seed_name, index, data, "%s: %s" % (fault, why))
        if not saved and not killed:
            return keep(out_dir, seed_name, index, data, "%s: failure reported, file updated" % fault)
        return "whole update"


def keep(out_dir, seed_name, index, data, why):
    return mutation.keep(out_dir, "%s-%05d" % (seed_name, index), data, why)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("updater")
    ap.add_argument("--driver", choices=["update", "text", "rewrite"], default="update")
    ap.add_argument("--trials", type=int, default=300)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", default="fault-bad")
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="qm-fault-seeds-")
    try:
        seeds = mutation.make_seeds(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    tool = mutation.driver_path(args.updater, args.driver)
    cleans = {name: clean_run(args.driver, tool, name, data) for name, data in seeds.items()}
    names = sorted(name for name, clean in cleans.items() if clean is not None)
    views = {name: seed_view(seeds[name]) for name in names}
    if not names:
        print("no seed is saved by a clean run of %s" % args.driver)
        return 1
    rnd = random.Random(args.seed)
    counts = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = []
        for i in range(args.trials):
            name = names[i % len(names)]
            fault = "fsize" if i % 2 == 0 else "kill"
            futures.append(pool.submit(trial, args.driver, tool, name, seeds[name], views[name], cleans[name],
                                       fault, rnd.randrange(1 << 30), args.out))
        for fut in concurrent.futures.as_completed(futures):
            outcome = fut.result()
            counts[outcome] = counts.get(outcome, 0) + 1
    return mutation.report(args.driver, names,
                           "trials: %d (half a file-size limit, half a kill)" % args.trials, counts)


if __name__ == "__main__":
    sys.exit(main())
