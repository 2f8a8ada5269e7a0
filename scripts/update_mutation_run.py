#!/usr/bin/env python3
"""Mutation run of the in-place update (run by hand, not in CI).

    update_mutation_run.py UPDATE_ONCE [--count N] [--jobs J] [--seed S] [--out DIR]

UPDATE_ONCE is the build's tests/tools/update_once. Seed files are made
with the interpreter (gs) and qpdf: classic, object streams, linearized,
RC4 and AES-128 encrypted (user password "u"). Each input is a seed with
a few random byte-level or token-level mutations. Every input is updated
in place by UPDATE_ONCE; when the update reports success the output is
checked with qpdf --check (with the password). A run counts as bad when the
updater crashed or timed out, changed a file it did not update, or reported
success while the input passes qpdf --check and the output does not (the
input is checked only when the output fails). Bad inputs are kept in DIR. Prints the counts; exit status 1 when any run was bad.
"""
import argparse
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

PASSWORD = "u"


def run(args, timeout=60):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout)


def make_seeds(work):
    ps = os.path.join(work, "in.ps")
    with open(ps, "w") as f:
        f.write("%!PS\n[ /Title (Seed) /DOCINFO pdfmark\n/Helvetica findfont 20 scalefont setfont\n"
                "1 1 3 { 72 700 moveto (Page ) show 3 string cvs show "
                "0 0 1 setrgbcolor 100 100 200 200 rectfill 0 setgray showpage } for\n")
    gs = os.path.join(work, "gs.pdf")
    run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-sOutputFile=" + gs, ps])
    seeds = {"interpreter": gs}
    variants = {
        "object-streams": ["--object-streams=generate"],
        "linearized": ["--linearize"],
        "qdf": ["--qdf", "--object-streams=disable"],
        "rc4": ["--allow-weak-crypto", "--encrypt", PASSWORD, "o", "128", "--use-aes=n", "--"],
        "aes": ["--encrypt", PASSWORD, "o", "128", "--use-aes=y", "--"],
        "aes-streams": ["--object-streams=generate", "--encrypt", PASSWORD, "o", "128", "--use-aes=y", "--"],
    }
    for name, args in variants.items():
        out = os.path.join(work, name + ".pdf")
        run(["qpdf"] + args + [gs, out])
        if os.path.exists(out):
            seeds[name] = out
    return {name: open(path, "rb").read() for name, path in seeds.items()}


TOKENS = [b"0 0 R", b"-1 0 R", b"null", b"<<", b">>", b"[", b"]", b"/Info", b"/Encrypt", b"/Prev", b"/Root",
          b"/Rotate 17", b"/ProcSet", b"obj", b"endobj", b"stream", b"endstream", b"xref", b"trailer",
          b"99999999", b"4294967296", b"-", b"(", b")", b"%", b"\x00", b" 1 R"]


def mutate(data, rnd):
    data = bytearray(data)
    for _ in range(rnd.randint(1, 4)):
        if not data:
            break
        kind = rnd.randrange(7)
        at = rnd.randrange(len(data))
        if kind == 0:  # flip a byte
            data[at] = rnd.randrange(256)
        elif kind == 1:  # change a digit
            digits = [m.start() for m in re.finditer(rb"\d", bytes(data[max(0, at - 4000):at + 4000]))]
            if digits:
                data[max(0, at - 4000) + rnd.choice(digits)] = ord(str(rnd.randrange(10)))
        elif kind == 2:  # cut a run
            del data[at:at + rnd.randint(1, 64)]
        elif kind == 3:  # repeat a run
            data[at:at] = data[at:at + rnd.randint(1, 64)]
        elif kind == 4:  # insert a token
            data[at:at] = rnd.choice(TOKENS)
        elif kind == 5:  # replace a token by another
            word = rnd.choice(TOKENS)
            hit = bytes(data).find(word, at)
            if hit >= 0:
                data[hit:hit + len(word)] = rnd.choice(TOKENS)
        else:  # damage the tail, where the last section stands
            tail = max(0, len(data) - rnd.randint(1, 400))
            data[tail] = rnd.randrange(256)
    return bytes(data)


def qpdf_ok(path):
    try:
        return run(["qpdf", "--check", "--password=" + PASSWORD, path]).returncode in (0, 3)
    except subprocess.TimeoutExpired:
        return False


def one(updater, seed_name, data, index, out_dir):
    with tempfile.TemporaryDirectory(prefix="qm-mutation-") as work:
        path = os.path.join(work, "in.pdf")
        with open(path, "wb") as f:
            f.write(data)
        try:
            r = run([updater, path, PASSWORD], timeout=120)
        except subprocess.TimeoutExpired:
            return keep(out_dir, seed_name, index, data, "timeout")
        if r.returncode != 0:
            return keep(out_dir, seed_name, index, data, "crash %d" % r.returncode)
        m = re.search(rb"open=(-?\d+) save=(-?\d+)", r.stdout)
        saved = m is not None and int(m.group(2)) == 1
        with open(path, "rb") as f:
            after = f.read()
        if not saved:
            if after != data:
                return keep(out_dir, seed_name, index, data, "refused but changed")
            return ("refused" if m and int(m.group(1)) != 1 else "failed", None)
        if not after.startswith(data):
            return keep(out_dir, seed_name, index, data, "original bytes changed")
        if qpdf_ok(path):
            return ("updated, output passes qpdf --check", True)
        # The output fails: bad only when the input passed.
        with open(path, "wb") as f:
            f.write(data)
        if qpdf_ok(path):
            return keep(out_dir, seed_name, index, data, "success reported, output fails qpdf --check")
        return ("updated, input and output fail qpdf --check", False)


def keep(out_dir, seed_name, index, data, why):
    os.makedirs(out_dir, exist_ok=True)
    name = os.path.join(out_dir, "%s-%05d.pdf" % (seed_name, index))
    with open(name, "wb") as f:
        f.write(data)
    with open(name + ".why", "w") as f:
        f.write(why + "\n")
    return ("bad: " + why, None)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("updater")
    ap.add_argument("--count", type=int, default=10000)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", default="mutation-bad")
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="qm-mutation-seeds-")
    try:
        seeds = make_seeds(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    names = sorted(seeds)
    rnd = random.Random(args.seed)
    counts = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = []
        for i in range(args.count):
            name = names[i % len(names)]
            futures.append(pool.submit(one, args.updater, name, mutate(seeds[name], rnd), i, args.out))
        for n, fut in enumerate(concurrent.futures.as_completed(futures), 1):
            outcome, _ = fut.result()
            counts[outcome] = counts.get(outcome, 0) + 1
            if n % 500 == 0:
                print("%d done: %s" % (n, counts), flush=True)
    print("seeds: %s" % ", ".join(names))
    print("inputs: %d" % args.count)
    for outcome in sorted(counts):
        print("%s: %d" % (outcome, counts[outcome]))
    bad = sum(v for k, v in counts.items() if k.startswith("bad"))
    print("bad: %d" % bad)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
