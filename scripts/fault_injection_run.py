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
with the pages and page text kept), or when success was reported for a file
left as it was. Bad inputs are kept in DIR. Prints the counts; exit status 1
when any trial was bad.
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

PASSWORD = mutation.PASSWORD


def tool_of(updater, driver):
    folder = os.path.dirname(os.path.abspath(updater))
    return {"update": updater, "text": os.path.join(folder, "text_update_once"),
            "rewrite": os.path.join(folder, "rewrite_once")}[driver]


def args_of(driver, tool, path):
    return [tool, path] if driver == "text" else [tool, path, PASSWORD]


def clean_run(driver, tool, data):
    """Size of the file after an undisturbed run and its duration; None when it was not saved."""
    with tempfile.TemporaryDirectory(prefix="qm-fault-") as work:
        path = os.path.join(work, "in.pdf")
        with open(path, "wb") as f:
            f.write(data)
        start = time.monotonic()
        r = subprocess.run(args_of(driver, tool, path), stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, timeout=120)
        took = time.monotonic() - start
        if not re.search(rb"save=1\b", r.stdout):
            return None
        return os.path.getsize(path), took


def pages_kept(before, after):
    """Why `after` lost pages or page text of `before`; None when it did not. A page
    inserted before page 2 (the rewrite driver's) moves the later pages up by one."""
    pages = mutation.pages_of(before)
    now = mutation.pages_of(after)
    if pages is None or now is None:
        return "pages unknown"
    if now not in (pages, pages + 1):
        return "pages %d before, %d after" % (pages, now)
    for page in range(1, min(pages, 5) + 1):
        words = mutation.page_words(before, page)
        if not words:
            continue
        moved = page + 1 if now == pages + 1 and page >= 2 else page
        kept = mutation.page_words(after, moved)
        if kept is None or not words <= kept:
            return "page %d lost its text" % page
    return None


def whole_update(work, before_bytes, path):
    """Why the file is not a whole update of the input; None when it is."""
    before = os.path.join(work, "before.pdf")
    with open(before, "wb") as f:
        f.write(before_bytes)
    if not mutation.qpdf_ok(path):
        return "file changed and fails qpdf --check"
    lost = pages_kept(before, path)
    return "file changed and " + lost if lost else None


def trial(driver, tool, seed_name, data, clean, fault, index, out_dir):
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

        p = subprocess.Popen(args_of(driver, tool, path), stdout=subprocess.PIPE,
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
            return ("file as it was", None)
        why = whole_update(work, data, path)
        if why:
            return keep(out_dir, seed_name, index, data, "%s: %s" % (fault, why))
        if not saved and not killed:
            return keep(out_dir, seed_name, index, data, "%s: failure reported, file updated" % fault)
        return ("whole update", None)


def keep(out_dir, seed_name, index, data, why):
    return mutation.keep(out_dir, seed_name, index, data, why)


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
    tool = tool_of(args.updater, args.driver)
    cleans = {name: clean_run(args.driver, tool, data) for name, data in seeds.items()}
    names = sorted(name for name, clean in cleans.items() if clean is not None)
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
            futures.append(pool.submit(trial, args.driver, tool, name, seeds[name], cleans[name],
                                       fault, rnd.randrange(1 << 30), args.out))
        for fut in concurrent.futures.as_completed(futures):
            outcome, _ = fut.result()
            counts[outcome] = counts.get(outcome, 0) + 1
    return mutation.report(args.driver, names,
                           "trials: %d (half a file-size limit, half a kill)" % args.trials, counts)


if __name__ == "__main__":
    sys.exit(main())
