#!/usr/bin/env python3
"""Mutation run of the in-place updates and of page copying (run by hand,
not in CI).

    update_mutation_run.py UPDATE_ONCE [--driver update|text|copy] [--count N]
                           [--jobs J] [--seed S] [--out DIR]

UPDATE_ONCE is the build's tests/tools/update_once; the other drivers stand
beside it: text_update_once (the text-level update) and copy_once (every
page copied into a new file). Seed files are made with the interpreter (gs)
and qpdf: classic, object streams, linearized, RC4 and AES-128 encrypted
(user password "u"), RC4 with an empty user password, and a small
hand-made file. Each input is a seed with a few random byte-level or
token-level mutations. A run counts as bad when the driver crashed or
timed out, changed a file it did not update (copying never changes its
input), grew its peak memory beyond 64 MB plus 32 times the file's size,
or reported success while the input passes qpdf --check (with the
password) and the output does not, has fewer pages than the input (as
qpdf counts them), or lost words of a page's text (pdftotext, first five
pages). Bad inputs are kept in DIR. Prints the counts; exit status 1 when
any run was bad.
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


def run(args, timeout=60, stderr=subprocess.DEVNULL):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=stderr, timeout=timeout)


def make_seeds(work):
    ps = os.path.join(work, "in.ps")
    with open(ps, "w") as f:
        f.write("%!PS\n[ /Title (Seed) /DOCINFO pdfmark\n/Helvetica findfont 20 scalefont setfont\n"
                "1 1 3 { 72 700 moveto (Page ) show 3 string cvs show "
                "0 0 1 setrgbcolor 100 100 200 200 rectfill 0 setgray showpage } for\n")
    gs = os.path.join(work, "gs.pdf")
    # Version 1.4: the text-level update opens 1.1 to 1.6 only.
    run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-dCompatibilityLevel=1.4",
         "-sOutputFile=" + gs, ps])
    seeds = {"interpreter": gs}
    variants = {
        "object-streams": ["--object-streams=generate"],
        "linearized": ["--linearize"],
        "qdf": ["--qdf", "--object-streams=disable"],
        "rc4": ["--allow-weak-crypto", "--encrypt", PASSWORD, "o", "128", "--use-aes=n", "--"],
        "aes": ["--encrypt", PASSWORD, "o", "128", "--use-aes=y", "--"],
        "aes-streams": ["--object-streams=generate", "--encrypt", PASSWORD, "o", "128", "--use-aes=y", "--"],
    }
    variants["rc4-empty"] = ["--allow-weak-crypto", "--encrypt", "", "o", "128", "--use-aes=n", "--"]
    for name, args in variants.items():
        out = os.path.join(work, name + ".pdf")
        run(["qpdf"] + args + [gs, out])
        if os.path.exists(out):
            seeds[name] = out
    made = {name: open(path, "rb").read() for name, path in seeds.items()}
    made["hand"] = hand_made()
    return made


def hand_made():
    """One page with its own text, a font and an information object."""
    content = b"BT /F1 24 Tf 72 700 Td (Original) Tj ET"
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
               b"/Resources << /Font << /F1 5 0 R >> >> >>",
               b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", b"<< /Title (Hand) >>"]
    out = b"%PDF-1.4\n"
    offsets = []
    for i, o in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (i + 1, o)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info 6 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, xref)
    return out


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


def qpdf(args, path):
    """qpdf with the password, or without one for a file whose user password is empty
    (qpdf refuses a wrong password there)."""
    r = run(["qpdf"] + args + ["--password=" + PASSWORD, path], stderr=subprocess.PIPE)
    if r.returncode == 2 and b"invalid password" in r.stdout + r.stderr:
        r = run(["qpdf"] + args + [path])
    return r


def qpdf_ok(path):
    try:
        return qpdf(["--check"], path).returncode in (0, 3)
    except subprocess.TimeoutExpired:
        return False


def pages_of(path):
    """Pages as qpdf counts them (the leaves of the tree); None when unknown."""
    try:
        r = qpdf(["--show-pages"], path)
    except subprocess.TimeoutExpired:
        return None
    if r.returncode not in (0, 3):
        return None
    return len(re.findall(rb"^page \d+:", r.stdout, re.M))


def page_words(path, page):
    try:
        r = run(["pdftotext", "-q", "-opw", PASSWORD, "-f", str(page), "-l", str(page), path, "-"])
    except subprocess.TimeoutExpired:
        return None
    return set(r.stdout.split()) if r.returncode == 0 else None


def content_kept(before, after):
    """Why the output lost pages or page text the input had; None when it did not."""
    pages = pages_of(before)
    if pages is None:
        return None
    now = pages_of(after)
    if now is not None and now < pages:
        return "pages %d before, %d after" % (pages, now)
    for page in range(1, min(pages, 5) + 1):
        words = page_words(before, page)
        if not words:
            continue
        kept = page_words(after, page)
        if kept is not None and not words <= kept:
            return "page %d lost its text" % page
    return None


def driver_path(updater, driver):
    folder = os.path.dirname(os.path.abspath(updater))
    return {"update": updater, "text": os.path.join(folder, "text_update_once"),
            "copy": os.path.join(folder, "copy_once")}[driver]


def one(driver, tool, seed_name, data, index, out_dir):
    with tempfile.TemporaryDirectory(prefix="qm-mutation-") as work:
        path = os.path.join(work, "in.pdf")
        copy = os.path.join(work, "copy.pdf")
        with open(path, "wb") as f:
            f.write(data)
        args = {"update": [tool, path, PASSWORD], "text": [tool, path],
                "copy": [tool, path, copy, PASSWORD]}[driver]
        try:
            r = run(args, timeout=120)
        except subprocess.TimeoutExpired:
            return keep(out_dir, seed_name, index, data, "timeout")
        if r.returncode != 0:
            return keep(out_dir, seed_name, index, data, "crash %d" % r.returncode)
        m = re.search(rb"open=(-?\d+).* save=(-?\d+) peak_kb=(-?\d+)", r.stdout)
        if m and int(m.group(3)) > 64 * 1024 + 32 * (len(data) // 1024 + 1):
            return keep(out_dir, seed_name, index, data, "peak memory %s KB" % m.group(3).decode())
        saved = m is not None and int(m.group(2)) == 1
        with open(path, "rb") as f:
            after = f.read()
        if driver == "copy" and after != data:
            return keep(out_dir, seed_name, index, data, "input changed")
        if not saved:
            if after != data:
                return keep(out_dir, seed_name, index, data, "refused but changed")
            return ("refused" if m and int(m.group(1)) != 1 else "failed", None)
        if not after.startswith(data):
            return keep(out_dir, seed_name, index, data, "original bytes changed")
        output = copy if driver == "copy" else path
        before = os.path.join(work, "before.pdf")
        with open(before, "wb") as f:
            f.write(data)
        if not qpdf_ok(before):
            return ("written, input fails qpdf --check", False)
        if not qpdf_ok(output):
            return keep(out_dir, seed_name, index, data, "success reported, output fails qpdf --check")
        lost = content_kept(before, output)
        if lost:
            return keep(out_dir, seed_name, index, data, "success reported, " + lost)
        return ("written, output passes qpdf --check and keeps the pages", True)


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
    ap.add_argument("--driver", choices=["update", "text", "copy"], default="update")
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
    tool = driver_path(args.updater, args.driver)
    rnd = random.Random(args.seed)
    counts = {}
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = []
        for i in range(args.count):
            name = names[i % len(names)]
            futures.append(pool.submit(one, args.driver, tool, name, mutate(seeds[name], rnd), i, args.out))
        for n, fut in enumerate(concurrent.futures.as_completed(futures), 1):
            outcome, _ = fut.result()
            counts[outcome] = counts.get(outcome, 0) + 1
            if n % 500 == 0:
                print("%d done: %s" % (n, counts), flush=True)
    return report(args.driver, names, "inputs: %d" % args.count, counts)


def report(driver, names, runs, counts):
    """Prints the counts of a run; 1 when any outcome was bad, else 0."""
    print("driver: %s" % driver)
    print("seeds: %s" % ", ".join(names))
    print(runs)
    for outcome in sorted(counts):
        print("%s: %d" % (outcome, counts[outcome]))
    bad = sum(v for k, v in counts.items() if k.startswith("bad"))
    print("bad: %d" % bad)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
