#!/usr/bin/env python3
"""run_path_test.py SOURCE SCRATCH: scripts/run.sh installs only what
building and running the program need, and builds the program alone.

The package lists come from scripts/install-deps.sh --list; the commands
from scripts/run.sh --dry-run SCRATCH. SCRATCH is then configured with the
run path's own configure command, and CMake's file API tells which targets
building the run path's target makes."""

import json
import os
import shlex
import shutil
import subprocess
import sys

TEST_ONLY = ["clang", "mupdf-tools", "img2pdf", "qpdf", "xvfb", "libgtest-dev",
             "libbenchmark-dev", "ghostscript", "python3-fonttools"]
FOR_RUNNING = ["cmake", "build-essential", "libwxgtk3.2-dev", "libpoppler-private-dev",
               "libgs10", "fonts-wqy-zenhei"]
PROGRAM_LAYERS = ("pdfw", "stamp", "app")

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)


def output(args, cwd):
    return subprocess.run(args, cwd=cwd, check=True, capture_output=True, text=True).stdout


def check_packages(source):
    script = os.path.join(source, "scripts", "install-deps.sh")
    run = output(["bash", script, "--run", "--list"], source).split()
    full = output(["bash", script, "--list"], source).split()
    check(set(run) <= set(full), "packages for running missing from the full list: %s"
          % sorted(set(run) - set(full)))
    for name in TEST_ONLY:
        check(name not in run, name + " is installed for running")
        check(name in full, name + " is not installed for the tests")
    for name in FOR_RUNNING:
        check(name in run, name + " is not installed for running")


def run_commands(source, scratch):
    lines = output(["bash", os.path.join(source, "scripts", "run.sh"), "--dry-run", scratch],
                   source).splitlines()
    check(len(lines) == 4, "run.sh --dry-run printed %d commands" % len(lines))
    install, configure, build, start = (shlex.split(line) for line in lines[:4])
    check(install == ["bash", "scripts/install-deps.sh", "--run"], "install: %s" % install)
    for option in ("-DQM_BUILD_TESTS=OFF", "-DQM_BUILD_BENCH=OFF"):
        check(option in configure, "a new folder is configured without " + option)
    check(build[-2:] == ["--target", "quellmark"], "build: %s" % build)
    check(start == [os.path.join(scratch, "app", "quellmark")], "start: %s" % start)
    return configure, build


# Names of the targets that building `target` makes, itself included.
def built_targets(scratch, target):
    reply = os.path.join(scratch, ".cmake", "api", "v1", "reply")
    index = max(f for f in os.listdir(reply) if f.startswith("index-"))
    with open(os.path.join(reply, index)) as f:
        model_file = json.load(f)["reply"]["codemodel-v2"]["jsonFile"]
    with open(os.path.join(reply, model_file)) as f:
        model = json.load(f)
    targets = {}
    for entry in model["configurations"][0]["targets"]:
        with open(os.path.join(reply, entry["jsonFile"])) as f:
            data = json.load(f)
        targets[data["id"]] = data
    by_name = {t["name"]: t for t in targets.values()}
    check(target in by_name, "no target " + target)
    seen, todo = set(), [by_name.get(target)] if target in by_name else []
    while todo:
        t = todo.pop()
        if t["name"] in seen:
            continue
        seen.add(t["name"])
        todo.extend(targets[d["id"]] for d in t.get("dependencies", []))
    return seen, by_name


def check_build(source, scratch, configure, build):
    query = os.path.join(scratch, ".cmake", "api", "v1", "query")
    os.makedirs(query)
    open(os.path.join(query, "codemodel-v2"), "w").close()
    subprocess.run(configure, cwd=source, check=True, stdout=subprocess.DEVNULL)
    built, by_name = built_targets(scratch, build[-1])
    check(not any(name.endswith("_test") for name in by_name),
          "the run path's folder has test targets")
    for name in sorted(built):
        folder = by_name[name]["paths"]["source"].split("/")[0]
        check(folder in PROGRAM_LAYERS, "building the program builds %s (%s)" % (name, folder))
    check("qm_gui" in built and "pdfw" in built, "the program's libraries: %s" % sorted(built))


def main():
    source, scratch = (os.path.abspath(a) for a in sys.argv[1:3])
    shutil.rmtree(scratch, ignore_errors=True)
    check_packages(source)
    configure, build = run_commands(source, scratch)
    if not failures:
        check_build(source, scratch, configure, build)
    shutil.rmtree(scratch, ignore_errors=True)
    for message in failures:
        print("FAILED: " + message)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
