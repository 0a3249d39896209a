#!/usr/bin/env python3
"""zirf-tiles against its floor: the window's own steps for the same work in one process.

    bench/tiles/run.py BUILD [--scale] [--magick] [--grid-only] [--only=OPERATION,...]

BUILD holds zirf-tiles, zirf-decode and zirf_tiles_floor (a Release build). The quick run
works on 8192 x 8192 sheets, --scale on 32767 x 32767 (30832 x 30832 where the 16 x 16 grid
must still fit); --magick adds ImageMagick doing the same grid insertion and tile
arrangement from a shell script, on 2048 x 2048; --grid-only measures the grid rows alone,
--only the operations named (grid-add, grid-remove, restore, arrange, derive).
Pictures are BMP in and out, so that the rows show the work and not zlib (the PNG writer
has rows of its own). Each program's runs
take turns with its floor's, the order reversed every round; the peak memory is the
highest sum of the proportional set sizes (shared pages split between the processes that
map them) of the process and its children, the picture decoder among them, sampled every
20 ms. Prints Markdown rows for BENCHMARKS.md."""

import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def tree_pss_kib(pid):
    """The proportional set size of pid and its descendants, in KiB."""
    total, pending = 0, [pid]
    while pending:
        p = pending.pop()
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
            for task in os.listdir(f"/proc/{p}/task"):
                with open(f"/proc/{p}/task/{task}/children") as f:
                    pending += [int(c) for c in f.read().split()]
        except (FileNotFoundError, ProcessLookupError, PermissionError):
            pass
    return total


def run_once(command):
    """Wall ms, CPU ms of the whole tree, peak MiB of the tree."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    peak = 0
    while process.poll() is None:
        peak = max(peak, tree_pss_kib(process.pid))
        time.sleep(0.02)
    wall = (time.perf_counter() - start) * 1000
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if process.returncode != 0:
        sys.exit(f"failed: {' '.join(command)}: {process.stderr.read().decode()}")
    cpu = (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) * 1000
    return wall, cpu, peak / 1024


def alternate(program, floor, rounds):
    """Runs program and floor in turns, ABBA..., and returns both sets of results."""
    results = {"program": [], "floor": []}
    load = [os.getloadavg()[0]]
    for r in range(rounds):
        order = [("program", program), ("floor", floor)]
        for name, command in order if r % 2 == 0 else reversed(order):
            results[name].append(run_once(command))
    load.append(os.getloadavg()[0])
    return results["program"], results["floor"], load


def spread(runs):
    walls = [w for w, _, _ in runs]
    return f"{statistics.median(walls):.0f} ({min(walls):.0f}–{max(walls):.0f}) ×{len(walls)}"


def row(operation, picture, program, floor, floor_name, load, goal, limit):
    pw = statistics.median(w for w, _, _ in program)
    fw = statistics.median(w for w, _, _ in floor)
    pc = statistics.median(c for _, c, _ in program)
    fc = statistics.median(c for _, c, _ in floor)
    pm = max(m for _, _, m in program)
    fm = max(m for _, _, m in floor)
    ratio = pw / fw
    print(f"| {operation} | {picture} | {spread(program)} | {floor_name}: {spread(floor)} | {ratio:.2f}× "
          f"| {pc:.0f} / {fc:.0f} | {pm:.0f} / {fm:.0f} | {load[0]:.1f}→{load[1]:.1f} | {goal} "
          f"| {'met' if ratio <= limit else 'MISSED'} |", flush=True)


def main():
    build = os.path.abspath(sys.argv[1])
    scale = "--scale" in sys.argv
    magick = "--magick" in sys.argv
    only = {"grid-add", "grid-remove", "restore", "arrange", "derive"}
    for arg in sys.argv:
        if arg.startswith("--only="):
            only = set(arg[len("--only="):].split(","))
    if "--grid-only" in sys.argv:
        only &= {"grid-add", "grid-remove"}
    tiles = os.path.join(build, "zirf-tiles")
    floor = os.path.join(build, "bench", "tiles", "zirf_tiles_floor")
    work = tempfile.mkdtemp(prefix="zirf-tiles-bench-", dir=os.environ.get("ZIRF_BENCH_DIR"))
    # At 32767² the runs take minutes: one round, and the sheets read as PNG (the decoder's
    # BMP reader stops short of these sizes) of 4096 kinds of tile, which zlib packs in a
    # reasonable time.
    rounds = 1 if scale else 4
    ext = ".png" if scale else ".bmp"
    kinds = "4096" if scale else "0"
    side = int(os.environ.get("ZIRF_TILES_BENCH_SIDE", 32767 if scale else 8192))  # smaller to try the script
    grid_side = min(side, 32767 // 17 * 16)
    f = lambda name: os.path.join(work, name)
    print("| operation | picture | zirf-tiles ms: median (min–max) ×runs | floor ms: median (min–max) ×runs "
          "| ratio of medians | CPU ms: zirf-tiles / floor | peak MiB, every process: zirf-tiles / floor "
          "| load before→after | goal | result |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    try:
        if only & {"grid-add", "grid-remove"}:
            subprocess.run([floor, "sheet", str(grid_side), str(grid_side), "16", kinds, "1", f("grid" + ext)],
                           check=True)
        if "grid-remove" in only:
            subprocess.run([tiles, "grid", "add", "-q", f("grid" + ext), f("gridded" + ext)], check=True)
        for verb, source in (("add", "grid" + ext), ("remove", "gridded" + ext)):
            if "grid-" + verb not in only:
                continue
            program, base, load = alternate([tiles, "grid", verb, "-q", f(source), f("out-a.bmp")],
                                            [floor, "grid-" + verb, "16", f(source), f("out-b.bmp")], rounds)
            assert open(f("out-a.bmp"), "rb").read() == open(f("out-b.bmp"), "rb").read()
            row(f"zirf-tiles grid {verb} (16×16)", f"{grid_side} × {grid_side}" if verb == "add"
                else f"{grid_side // 16 * 17} × {grid_side // 16 * 17}", program, base,
                "open + Add Grid + save" if verb == "add" else "open + Remove Grid + save", load, "≤ 1.3×", 1.3)
        for name in ("grid" + ext, "gridded" + ext, "out-a.bmp", "out-b.bmp"):
            if os.path.exists(f(name)):
                os.remove(f(name))
        if not only & {"restore", "arrange", "derive"}:
            return

        tile = 8
        count = (side // tile) ** 2
        subprocess.run([floor, "sheet", str(side), str(side), str(tile), kinds, "2", f("home" + ext)], check=True)
        subprocess.run([floor, "map", str(count), "3", f("sheet.zirf-map")], check=True)
        if only & {"restore", "derive"}:
            subprocess.run([tiles, "arrange", "-q", "--tile", "8", f("home" + ext), f("sheet.zirf-map"),
                            f("arranged" + ext)], check=True)
        for verb, source in (("restore", "arranged" + ext), ("arrange", "home" + ext)):
            if verb not in only:
                continue
            program, base, load = alternate(
                [tiles, verb, "-q", "--tile", "8", f(source), f("sheet.zirf-map"), f("out-a.bmp")],
                [floor, "restore", "8", f(source), f("sheet.zirf-map"), f("out-b.bmp")], rounds)
            if verb == "restore":
                assert open(f("out-a.bmp"), "rb").read() == open(f("out-b.bmp"), "rb").read()
            row(f"zirf-tiles {verb} (8×8, {count} tiles)", f"{side} × {side}", program, base,
                "open + open map + Reset Map + save", load, "≤ 1.3×", 1.3)
        if "derive" not in only:
            return
        program, base, load = alternate(
            [tiles, "derive", "-q", "--tile", "8", f("home" + ext), f("arranged" + ext), f("derived.zirf-map")],
            [floor, "read-hash", "8", f("home" + ext), f("arranged" + ext)], rounds)
        if not scale:  # every tile differs: one map only
            assert open(f("derived.zirf-map"), "rb").read() == open(f("sheet.zirf-map"), "rb").read()
        picture = side * side * 3 / 2**20
        row(f"zirf-tiles derive (8×8, {count} tiles; both pictures {2 * picture:.0f} MiB, "
            f"16 bytes a tile {16 * count / 2**20:.0f} MiB)", f"{side} × {side}", program, base,
            "open both + hash every tile of both", load, "≤ 3×, memory ≤ both pictures + 16 B a tile", 3)
        for name in ("home" + ext, "arranged" + ext, "out-a.bmp", "out-b.bmp"):
            if os.path.exists(f(name)):
                os.remove(f(name))

        if magick:
            magick_rows(tiles, floor, f)
    finally:
        shutil.rmtree(work)


def magick_rows(tiles, floor, f):
    """ImageMagick from a script a user would write, against zirf-tiles on the same sheet."""
    side, tile = 2048, 16
    count = (side // tile) ** 2
    subprocess.run([floor, "sheet", str(side), str(side), str(tile), "0", "4", f("sheet.bmp")], check=True)
    subprocess.run([floor, "map", str(count), "5", f("sheet.zirf-map")], check=True)
    grid = f"""set -e
cd {f('')}
convert sheet.bmp -crop 16x{side} +repage -background magenta -gravity NorthWest -extent 17x{side} +append \\
  -crop {side // 16 * 17}x16 +repage -extent {side // 16 * 17}x17 -append -type TrueColor BMP3:magick-grid.bmp
"""
    arrange = f"""set -e
cd {f('')}
rm -rf t && mkdir t
convert sheet.bmp -crop 16x16 +repage t/%06d.bmp
# Position k of the result takes the home tile whose number stands on line k of the map.
awk '{{printf "t/%06d.bmp\\n", $1}}' sheet.zirf-map > order
montage $(cat order) -tile {side // 16}x -geometry +0+0 -type TrueColor BMP3:magick-arranged.bmp
rm -rf t order
"""
    for name, script, program in (
            ("16×16 grid insertion", grid, [tiles, "grid", "add", "-q", f("sheet.bmp"), f("zt.bmp")]),
            (f"tile arrangement by a map ({count} tiles of 16×16)", arrange,
             [tiles, "arrange", "-q", f("sheet.bmp"), f("sheet.zirf-map"), f("zt.bmp")])):
        ours, theirs, load = alternate(program, ["bash", "-c", script], 2)
        ratio = statistics.median(w for w, _, _ in theirs) / statistics.median(w for w, _, _ in ours)
        print(f"| ImageMagick script: {name} | {side} × {side} | {spread(ours)} | ImageMagick: {spread(theirs)} "
              f"| {1 / ratio:.4f}× ({ratio:.0f}× faster) | {statistics.median(c for _, c, _ in ours):.0f} / "
              f"{statistics.median(c for _, c, _ in theirs):.0f} | {max(m for _, _, m in ours):.0f} / "
              f"{max(m for _, _, m in theirs):.0f} | {load[0]:.1f}→{load[1]:.1f} | peer | – |", flush=True)


if __name__ == "__main__":
    main()
