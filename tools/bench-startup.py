#!/usr/bin/env python3
"""Start-up figures, interleaved: the program in WebKit's default renderer (what users get) and in its fallback
renderer (WEBKIT_DISABLE_DMABUF_RENDERER=1, what users with broken GPU drivers set), Debian's MiniBrowser (default
renderer) showing the same build of the front end from a loopback server, and Chromium showing the browser edition
from that server.

For each run: the time from process start to the first paint of the dark page, the time to the welcome preview's
button on screen, and the peak proportional memory (PSS) summed over every process of the run (RSS would count
shared pages once per process), split by process for the round with the median peak, each process's share split
again into anonymous memory (heaps, JavaScript, GL buffers of a software rasterizer), file pages (libraries) and
shared memory (frames handed between processes). Runs go A B C D A B C D ... so that drift of the machine's speed
hits all alike. Prints figures and ratios; it never fails.

    tools/bench-startup.py BUILD_DIR [ROUNDS]
"""
import ctypes
import ctypes.util
import http.server
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

BUILD = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else "build")
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
MINIBROWSER = os.environ.get("QP_MINIBROWSER", "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser")
CHROMIUM = os.environ.get("QP_CHROMIUM", "/usr/bin/chromium")
WIDTH, HEIGHT = 1920, 1080
WINDOW = (1400, 900)  # the program's window: the others are brought to its size
BUTTON = (0x63, 0x66, 0xF1)  # the welcome page's button
TIMEOUT_S = 90


class Screen:
    """Reads pixels of the X screen through Xlib: a poll costs a few milliseconds, not a screenshot's tenth."""

    class XImage(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_uint8)),
                    ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                    ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                    ("bits_per_pixel", ctypes.c_int)]

    def __init__(self, display):
        self.x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(Screen.XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                      ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                      ctypes.POINTER(ctypes.c_uint)]
        self.x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Screen.Attributes)]
        self.x.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(display.encode())
        self.root = self.x.XDefaultRootWindow(self.display)

    class Attributes(ctypes.Structure):
        _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                    ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                    ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                    ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                    ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                    ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                    ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                    ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                    ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]

    def size_windows(self, width, height):
        """Brings every shown top-level window to the given size (there is no window manager to ask)."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.display, self.root, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(count)):
            return
        resized = False
        for i in range(count.value):
            a = Screen.Attributes()
            if not self.x.XGetWindowAttributes(self.display, children[i], ctypes.byref(a)):
                continue
            if a.map_state == 2 and not a.override_redirect and (a.width, a.height) != (width, height) \
                    and a.width >= 200:  # shown, and not a tooltip or a GTK helper window
                self.x.XResizeWindow(self.display, children[i], width, height)
                resized = True
        if children:
            self.x.XFree(children)
        if resized:
            self.x.XFlush(self.display)
        return resized

    def grab(self, step=4):
        """Every step-th pixel of every step-th row, as (r, g, b) tuples by row."""
        image = self.x.XGetImage(self.display, self.root, 0, 0, WIDTH, HEIGHT, 0xFFFFFFFF, 2)
        data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * HEIGHT)
        stride = image.contents.bytes_per_line
        self.x.XDestroyImage(image)
        rows = []
        for y in range(0, HEIGHT, step):
            line = data[y * stride:(y + 1) * stride]
            rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, WIDTH * 4, 4 * step)])
        return rows


def near(a, b, tolerance=6):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def first_paint(rows):
    """The app's dark page: most of the screen's middle band dark (the root window is white)."""
    band = [p for row in rows[len(rows) // 3: 2 * len(rows) // 3] for p in row]
    return sum(1 for p in band if sum(p) < 3 * 60) > len(band) // 4


def button_shown(rows):
    """The preview's button, some 130 px wide: the colour tool's swatch of the same colour is only 24 px."""
    return any(sum(1 for p in row if near(p, BUTTON)) >= 16 for row in rows)


def process_tree(pid):
    pids, frontier = [pid], [pid]
    while frontier:
        p = frontier.pop()
        try:
            with open(f"/proc/{p}/task/{p}/children") as f:
                kids = [int(k) for k in f.read().split()]
        except OSError:
            kids = []
        pids += kids
        frontier += kids
    return pids


def process_name(pid):
    """The program's file name, and a Chromium process's --type."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            args = [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
    except OSError:
        return "?"
    if len(args) == 1:  # a process that rewrote its title keeps its arguments in one string
        args = args[0].split(" ")
    kind = next((a[len("--type="):] for a in args if a.startswith("--type=")), None)
    name = os.path.basename(args[0]) if args else "?"
    return f"{name} {kind}" if kind else name


def pss_kib(pids):
    """PSS by process: (name, KiB, {"Anon": KiB, "File": KiB, "Shmem": KiB})."""
    out = []
    for p in pids:
        kib, kinds = 0, {}
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    key, _, rest = line.partition(":")
                    if key == "Pss":
                        kib = int(rest.split()[0])
                    elif key in ("Pss_Anon", "Pss_File", "Pss_Shmem"):
                        kinds[key[len("Pss_"):]] = int(rest.split()[0])
        except OSError:
            continue
        out.append((process_name(p), kib, kinds))
    return out


def run_once(screen, command, env, size=None):
    start = time.monotonic()
    proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    paint = shown = None
    peak, peak_split = 0, []
    deadline = start + TIMEOUT_S
    settle = None
    while time.monotonic() < deadline:
        # Once is enough: the window keeps the size it is given.
        if size and screen.size_windows(*size):
            size = None
        rows = screen.grab()
        now = time.monotonic() - start
        if paint is None and first_paint(rows):
            paint = now
        if shown is None and button_shown(rows):
            shown = now
            settle = time.monotonic() + 4
        split = pss_kib(process_tree(proc.pid))
        if sum(kib for _, kib, _ in split) > peak:
            peak, peak_split = sum(kib for _, kib, _ in split), split
        if settle and time.monotonic() > settle:
            break
    try:
        os.killpg(proc.pid, 15)
        proc.wait(10)
    except (subprocess.TimeoutExpired, ProcessLookupError):
        os.killpg(proc.pid, 9)
    return paint, shown, peak / 1024, sorted(peak_split, key=lambda p: -p[1])


def serve(directory):
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *a, **k):
            super().__init__(*a, directory=directory, **k)

        def log_message(self, *a):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Quiet)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def by_process(split):
    """"WebKitWebProcess 420 (anon 390, file 25, shmem 5)" for each process, in MiB."""
    def mib(kib):
        return f"{kib / 1024:.0f}"
    return ", ".join(f"{n} {mib(kib)} (" + ", ".join(f"{k.lower()} {mib(v)}" for k, v in kinds.items()) + ")"
                     for n, kib, kinds in split)


def fmt(v, unit):
    return "none" if v is None else (f"{v * 1000:.0f} ms" if unit == "s" else f"{v:.0f} MiB")


def main():
    work = tempfile.mkdtemp(prefix="qp-bench-")
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", f"{WIDTH}x{HEIGHT}x24", "-nolisten", "tcp",
                             "-wr"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    display = ":" + xvfb.stdout.readline().decode().strip()
    server = serve(os.path.join(BUILD, "frontend-dist"))
    url = f"http://127.0.0.1:{server.server_address[1]}/"
    try:
        screen = Screen(display)
        # Each window the program's size, so that all paint the same area.
        program = [os.path.join(BUILD, "quillpane")]
        contenders = [("quillpane", program, None), ("fallback", program, None)]
        if os.access(MINIBROWSER, os.X_OK):
            contenders.append(("MiniBrowser", [MINIBROWSER, url], WINDOW))  # it has no switch for its size
        if os.access(CHROMIUM, os.X_OK):
            contenders.append(("Chromium", [CHROMIUM, "--no-sandbox", "--disable-gpu", "--no-first-run",
                                            "--disable-background-networking", "--disable-component-update",
                                            "--disable-sync", "--disable-features=Translate", "--no-default-browser-check",
                                            f"--window-size={WINDOW[0]},{WINDOW[1]}", "--window-position=0,0",
                                            "--user-data-dir=PROFILE", "--app=" + url], None))
        results = {name: [] for name, _, _ in contenders}
        for round_ in range(ROUNDS):
            for name, command, size in contenders:
                home = tempfile.mkdtemp(dir=work)
                command = [c.replace("PROFILE", os.path.join(home, "profile")) for c in command]
                env = {"PATH": os.environ["PATH"], "HOME": home, "DISPLAY": display, "LANG": "C.UTF-8",
                       "XDG_DATA_HOME": f"{home}/.local/share", "XDG_CACHE_HOME": f"{home}/.cache",
                       "XDG_CONFIG_HOME": f"{home}/.config", "XDG_RUNTIME_DIR": home, "NO_AT_BRIDGE": "1"}
                if name == "fallback":
                    env["WEBKIT_DISABLE_DMABUF_RENDERER"] = "1"
                results[name].append(run_once(screen, command, env, size))
        load = os.getloadavg()
        print(f"start-up, {ROUNDS} interleaved rounds (load average {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}, "
              f"{os.cpu_count()} CPUs); the program and MiniBrowser in WebKit's default renderer, \"fallback\" the "
              f"program with WEBKIT_DISABLE_DMABUF_RENDERER=1")
        summary = {}
        for name, runs in results.items():
            paint = median([r[0] for r in runs])
            shown = median([r[1] for r in runs])
            peak = median([r[2] for r in runs])
            summary[name] = (paint, shown, peak)
            print(f"  {name:<12} first paint {fmt(paint, 's'):>8}   welcome preview {fmt(shown, 's'):>8}   "
                  f"peak PSS {fmt(peak, 'MiB'):>8}   (runs: " +
                  ", ".join(f"{fmt(r[1], 's')}" for r in runs) + ")")
            # Where the peak lies, in the round with the median peak.
            middle = sorted(runs, key=lambda r: r[2])[len(runs) // 2]
            print(f"  {'':<12} peak by process (MiB): " + by_process(middle[3]))
        base = summary.get("quillpane")
        for name in ("fallback", "MiniBrowser", "Chromium"):
            other = summary.get(name)
            if not base or not other:
                continue
            ratios = []
            for i, label in enumerate(("first paint", "welcome preview", "peak PSS")):
                ratios.append(f"{label} {base[i] / other[i]:.2f}" if base[i] and other[i] else f"{label} n/a")
            print(f"  quillpane / {name}: " + ", ".join(ratios))
        # Paired ratios, run by run (each pair ran side by side in time).
        for name in ("fallback", "MiniBrowser"):
            for i, label in ((1, "welcome preview"), (2, "peak PSS")):
                pairs = [a[i] / b[i] for a, b in zip(results["quillpane"], results.get(name, [])) if a[i] and b[i]]
                if pairs:
                    print(f"  {label}, quillpane / {name} by round: median {statistics.median(pairs):.2f} "
                          f"(" + ", ".join(f"{p:.2f}" for p in pairs) + ")")
    finally:
        server.shutdown()
        xvfb.terminate()
        shutil.rmtree(work, ignore_errors=True)


main()
