"""What users install: `cmake --install` into a temporary prefix, the six Debian packages that
CPack builds and the Python wheel. Applications are built against both the way their developers
would (pkg-config and find_package) and run against the simulator; the Python package finds the
library by its SONAME.

Environment: BUILD_DIR (a configured and built tree) and BUILD_TYPE, SOURCE_DIR, CORVANE_SIM_TESTING (the folder
of simulator.py)."""

import glob
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile
import zlib

sys.path.insert(0, os.environ["CORVANE_SIM_TESTING"])
from simulator import Simulator  # noqa: E402

BUILD = os.environ["BUILD_DIR"]
SOURCE = os.environ["SOURCE_DIR"]
MULTIARCH = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], capture_output=True,
                           text=True, check=True).stdout.strip()
LIBDIR = "lib/" + MULTIARCH
VERSION = "1.0.0.1"
ARCH = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                      check=True).stdout.strip()
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256]
CARDS = ["classic1k", "cpu-a", "cpu-b", "em4100", "iso15693", "psam", "ultralight"]
PYTHON_FILES = sorted(f for f in os.listdir(os.path.join(SOURCE, "bindings/python/corvane"))
                      if f.endswith(".py") or f == "py.typed")

# Every file (and link) of each package, below /usr unless it starts with /.
PACKAGES = {
    "lintara": ["bin/lintara", "share/applications/lintara.desktop"] +
               ["share/icons/hicolor/%dx%d/apps/lintara.png" % (s, s) for s in ICON_SIZES],
    "libcorvane1": [LIBDIR + "/libcorvane.so.1", LIBDIR + "/libcorvane.so.1.0.0"],
    "libcorvane-dev": ["include/corvane/corvane.h", LIBDIR + "/libcorvane.so",
                       LIBDIR + "/pkgconfig/corvane.pc",
                       LIBDIR + "/cmake/corvane/corvane-config.cmake",
                       LIBDIR + "/cmake/corvane/corvane-config-version.cmake",
                       LIBDIR + "/cmake/corvane/corvane-targets.cmake",
                       LIBDIR + "/cmake/corvane/corvane-targets-%s.cmake"
                       % os.environ["BUILD_TYPE"].lower()],
    "corvane-tools": ["bin/corvane", "bin/corvane-sim"] +
                     ["share/corvane-sim/cards/%s.card" % c for c in CARDS],
    "python3-corvane": ["lib/python3/dist-packages/corvane/" + f for f in PYTHON_FILES],
    "libcorvane-ifd": ["lib/pcsc/drivers/serial/libcorvane_ifd.so", "/etc/reader.conf.d/corvane"],
}
# Installed only into pcscd's own folders: a plain `cmake --install --prefix` leaves it out.
SYSTEM_ONLY = {"libcorvane-ifd"}


def package_path(f):
    return f if f.startswith("/") else "/usr/" + f

# Run by Debian's Python from outside the source tree: the package reads block 4 of the
# simulator's MIFARE card and says where it and the library it loaded came from.
READ_BLOCK = """
import corvane, json, os
with corvane.CardModule() as m:
    m.iso14443a.request()
    m.mifare.authenticate(4, key_a=bytes.fromhex("A0A1A2A3A4A5"))
    data = m.mifare.read(4)
maps = open("/proc/self/maps").read()
print(json.dumps({"package": corvane.__file__, "data": data.hex().upper(),
                  "library": sorted({l.split()[-1] for l in maps.splitlines()
                                     if "libcorvane" in l})}))
"""

DEMO_CMAKE = """cmake_minimum_required(VERSION 3.25)
project(demo_with_find_package LANGUAGES C)
find_package(corvane 1.0 REQUIRED)
add_executable(corvane_demo {source})
target_link_libraries(corvane_demo PRIVATE corvane::corvane)
"""


def run(*command, **kwargs):
    kwargs.setdefault("capture_output", True)
    kwargs.setdefault("text", True)
    kwargs.setdefault("timeout", 300)
    completed = subprocess.run(list(command), stdin=subprocess.DEVNULL, **kwargs)
    if completed.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(command), completed.returncode,
                                                         completed.stdout, completed.stderr))
    return completed.stdout


def dynamic_section(path):
    return run("readelf", "-d", path)


def needed(path):
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic_section(path))


def png_pixels(path):
    """Width, height and RGBA rows of a PNG with filter type 0 rows (what the icon tool writes)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]
        assert zlib.crc32(kind + body) == crc, "bad CRC in %s" % path
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour = header[:4]
    assert (depth, colour) == (8, 6), "not 8-bit RGBA"
    raw = zlib.decompress(idat)
    stride = 1 + 4 * width
    rows = []
    for y in range(height):
        assert raw[y * stride] == 0
        row = raw[y * stride + 1:(y + 1) * stride]
        rows.append([tuple(row[i:i + 4]) for i in range(0, len(row), 4)])
    return width, height, rows


def xpm_pixels(path):
    with open(path) as f:
        strings = re.findall(r'"([^"]*)"', f.read())
    width, height, ncolours, cpp = map(int, strings[0].split())
    palette = {}
    for line in strings[1:1 + ncolours]:
        colour = line[cpp:].split()[-1]
        palette[line[:cpp]] = (0, 0, 0, 0) if colour == "None" else \
            tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5)) + (255,)
    rows = strings[1 + ncolours:1 + ncolours + height]
    return [[palette[r[x * cpp:(x + 1) * cpp]] for x in range(width)] for r in rows]


class Workspace(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="corvane-package-test-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def demo_against_simulator(self, demo, library_dir, sim_program, card_dir):
        """Runs the example application; it succeeds only when every step got its answer."""
        with Simulator(sim_program, [c + ".card" for c in CARDS], barcode="4006381333931",
                       card_dir=card_dir) as sim:
            env = dict(os.environ, CORVANE_DEVICE_DIR=sim.device_dir,
                       LD_LIBRARY_PATH=library_dir)
            env.pop("CORVANE_LOG", None)
            out = run(demo, env=env)
        self.assertIn("== all steps succeeded", out)

    def build_with_pkg_config(self, pc_dir, sysroot=None):
        env = dict(os.environ, PKG_CONFIG_PATH=pc_dir, PKG_CONFIG_LIBDIR=pc_dir)
        if sysroot:
            env["PKG_CONFIG_SYSROOT_DIR"] = sysroot
        flags = run("pkg-config", "--cflags", "--libs", "corvane", env=env).split()
        demo = os.path.join(self.tmp, "demo-pkg-config")
        run("cc", "-std=c11", "-Wall", "-Werror", "-o", demo,
            os.path.join(SOURCE, "corvane/examples/corvane_demo.c"), *flags)
        return demo

    def build_with_find_package(self, prefix):
        project = os.path.join(self.tmp, "find-package")
        os.makedirs(project)
        with open(os.path.join(project, "CMakeLists.txt"), "w") as f:
            f.write(DEMO_CMAKE.format(source=os.path.join(SOURCE, "corvane/examples/corvane_demo.c")))
        build = os.path.join(project, "build")
        run("cmake", "-S", project, "-B", build, "-G", "Ninja", "-DCMAKE_PREFIX_PATH=" + prefix)
        run("cmake", "--build", build)
        return os.path.join(build, "corvane_demo")


class InstallTest(Workspace):
    def setUp(self):
        super().setUp()
        self.prefix = os.path.join(self.tmp, "prefix")
        run("cmake", "--install", BUILD, "--prefix", self.prefix)
        self.libdir = os.path.join(self.prefix, LIBDIR)

    def test_files_and_links(self):
        installed = set()
        for folder, dirs, files in os.walk(self.prefix):
            for name in files:
                installed.add(os.path.relpath(os.path.join(folder, name), self.prefix))
        expected = {path for package, paths in PACKAGES.items() for path in paths
                    if package not in SYSTEM_ONLY}
        self.assertEqual(installed, expected)
        self.assertEqual(os.readlink(os.path.join(self.libdir, "libcorvane.so")), "libcorvane.so.1")
        self.assertEqual(os.readlink(os.path.join(self.libdir, "libcorvane.so.1")),
                         "libcorvane.so.1.0.0")
        self.assertIn("Library soname: [libcorvane.so.1]",
                      dynamic_section(os.path.join(self.libdir, "libcorvane.so.1.0.0")))
        with open(os.path.join(self.libdir, "pkgconfig/corvane.pc")) as f:
            self.assertIn("prefix=%s\n" % self.prefix, f.read())

    def test_example_built_with_pkg_config(self):
        demo = self.build_with_pkg_config(os.path.join(self.libdir, "pkgconfig"))
        self.assertIn("libcorvane.so.1", needed(demo))
        self.demo_against_simulator(demo, self.libdir, os.path.join(self.prefix, "bin/corvane-sim"),
                                    os.path.join(self.prefix, "share/corvane-sim/cards"))

    def test_example_built_with_find_package(self):
        demo = self.build_with_find_package(self.prefix)
        self.assertIn("libcorvane.so.1", needed(demo))
        self.demo_against_simulator(demo, self.libdir, os.path.join(self.prefix, "bin/corvane-sim"),
                                    os.path.join(self.prefix, "share/corvane-sim/cards"))

    def test_installed_tool_scans(self):
        cards = os.path.join(self.prefix, "share/corvane-sim/cards")
        with Simulator(os.path.join(self.prefix, "bin/corvane-sim"), ["em4100.card"],
                       card_dir=cards) as sim:
            out = run(os.path.join(self.prefix, "bin/corvane"), "--device-dir", sim.device_dir,
                      "--json", "scan", env=dict(os.environ, LD_LIBRARY_PATH=self.libdir))
        self.assertEqual([json.loads(line) for line in out.splitlines()],
                         [{"family": "em", "uid": "0102030405"}])


class PackageTest(Workspace):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="corvane-packages-")
        cls.addClassCleanup(shutil.rmtree, cls.out, True)
        run("cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-G", "DEB",
            "-B", cls.out, cwd=BUILD)
        cls.debs = {name: os.path.join(cls.out, "%s_%s_%s.deb" % (
            name, VERSION, "all" if name == "python3-corvane" else ARCH)) for name in PACKAGES}

    def field(self, package, name):
        return run("dpkg-deb", "-f", self.debs[package], name).strip()

    def test_packages_with_their_files(self):
        self.assertEqual(sorted(os.path.basename(p) for p in glob.glob(self.out + "/*.deb")),
                         sorted(os.path.basename(p) for p in self.debs.values()))
        for package, files in PACKAGES.items():
            with self.subTest(package=package):
                listing = run("dpkg-deb", "--contents", self.debs[package])
                entries = {line.split(None, 5)[5].split(" -> ")[0].lstrip(".")
                           for line in listing.splitlines()}
                self.assertEqual({e for e in entries if not e.endswith("/")},
                                 {package_path(f) for f in files})
                self.assertEqual(self.field(package, "Package"), package)
                self.assertEqual(self.field(package, "Version"), VERSION)

    def test_control_fields(self):
        sections = {"lintara": "net", "libcorvane1": "libs", "libcorvane-dev": "libdevel",
                    "corvane-tools": "utils", "python3-corvane": "python",
                    "libcorvane-ifd": "libs"}
        for package, section in sections.items():
            with self.subTest(package=package):
                self.assertEqual(self.field(package, "Section"), section)
                description = self.field(package, "Description").splitlines()
                self.assertGreater(len(description), 2)  # a summary and a long description
                self.assertLessEqual(max(len(line) for line in description), 80)
        self.assertIn("libcorvane1 (= %s)" % VERSION, self.field("libcorvane-dev", "Depends"))
        self.assertEqual(self.field("python3-corvane", "Depends"),
                         "python3, libcorvane1 (>= %s)" % VERSION)
        self.assertEqual(self.field("python3-corvane", "Architecture"), "all")
        self.assertIn("pcscd", self.field("libcorvane-ifd", "Depends"))
        conffiles = run("dpkg-deb", "--info", self.debs["libcorvane-ifd"], "conffiles")
        self.assertEqual(conffiles.split(), ["/etc/reader.conf.d/corvane"])
        shlibs = run("dpkg-deb", "--info", self.debs["libcorvane1"], "shlibs")
        self.assertEqual(shlibs.strip(), "libcorvane 1 libcorvane1 (>= %s)" % VERSION)

    def test_dependencies_cover_every_linked_library(self):
        root = os.path.join(self.tmp, "root")
        for package, deb in self.debs.items():
            os.makedirs(os.path.join(root, package))
            run("dpkg", "-x", deb, os.path.join(root, package))
        for package in PACKAGES:
            depends = {d.split()[0] for alt in self.field(package, "Depends").split(",")
                       for d in alt.split("|") if d.strip()} if package != "libcorvane-dev" else set()
            for path in glob.glob(os.path.join(root, package, "usr/**"), recursive=True):
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                with open(path, "rb") as f:
                    if f.read(4) != b"\x7fELF":
                        continue
                for library in needed(path):
                    with self.subTest(package=package, binary=path, library=library):
                        if library == "libcorvane.so.1":
                            provider = "libcorvane1"
                        else:
                            owner = run("dpkg", "-S", "*/" + library).splitlines()[0]
                            provider = owner.split(":")[0]
                        self.assertIn(provider, depends)

    def test_unpacked_packages_work(self):
        root = os.path.join(self.tmp, "root")
        for deb in self.debs.values():
            run("dpkg", "-x", deb, root)
        libdir = os.path.join(root, "usr", LIBDIR)
        run("desktop-file-validate", os.path.join(root, "usr/share/applications/lintara.desktop"))
        # The header, library and pkg-config file as a developer installs them under /usr.
        demo = self.build_with_pkg_config(os.path.join(libdir, "pkgconfig"), sysroot=root)
        self.demo_against_simulator(demo, libdir, os.path.join(root, "usr/bin/corvane-sim"),
                                    os.path.join(root, "usr/share/corvane-sim/cards"))
        demo = self.build_with_find_package(os.path.join(root, "usr"))
        self.demo_against_simulator(demo, libdir, os.path.join(root, "usr/bin/corvane-sim"),
                                    os.path.join(root, "usr/share/corvane-sim/cards"))

    def test_python_package_finds_the_library_by_its_soname(self):
        root = os.path.join(self.tmp, "root")
        for package in ("libcorvane1", "python3-corvane", "corvane-tools"):
            run("dpkg", "-x", self.debs[package], root)
        libdir = os.path.join(root, "usr", LIBDIR)
        with Simulator(os.path.join(root, "usr/bin/corvane-sim"), ["classic1k.card"],
                       card_dir=os.path.join(root, "usr/share/corvane-sim/cards")) as sim:
            env = {"PATH": os.environ["PATH"], "CORVANE_DEVICE_DIR": sim.device_dir,
                   "PYTHONPATH": os.path.join(root, "usr/lib/python3/dist-packages"),
                   "LD_LIBRARY_PATH": libdir, "PYTHONDONTWRITEBYTECODE": "1"}
            out = json.loads(run("/usr/bin/python3", "-c", READ_BLOCK, env=env, cwd=self.tmp))
        self.assertEqual(out["package"], os.path.join(
            root, "usr/lib/python3/dist-packages/corvane/__init__.py"))
        self.assertEqual(out["data"], "434F5256414E452044454D4F00000000")
        self.assertEqual(out["library"], [os.path.join(libdir, "libcorvane.so.1.0.0")])

    def test_icons_are_the_drawing(self):
        root = os.path.join(self.tmp, "root")
        run("dpkg", "-x", self.debs["lintara"], root)
        drawing = xpm_pixels(os.path.join(SOURCE, "lintara/console/core/mainframe.xpm"))
        for size in ICON_SIZES:
            with self.subTest(size=size):
                width, height, rows = png_pixels(os.path.join(
                    root, "usr/share/icons/hicolor/%dx%d/apps/lintara.png" % (size, size)))
                self.assertEqual((width, height), (size, size))
                if size % 32 == 0:
                    # Whole multiples repeat each pixel of the drawing.
                    k = size // 32
                    self.assertEqual([row[::k] for row in rows[::k]], drawing)
                    self.assertEqual(rows[k - 1][k - 1], drawing[0][0])
                elif size == 16:
                    # Half size: each pixel is the average of a 2 x 2 square of the drawing,
                    # weighted by opacity.
                    for y in range(16):
                        for x in range(16):
                            square = [drawing[2 * y + dy][2 * x + dx] for dy in (0, 1)
                                      for dx in (0, 1)]
                            alpha = sum(p[3] for p in square)
                            got = rows[y][x]
                            self.assertAlmostEqual(got[3], alpha / 4, delta=1)
                            for c in range(3):
                                if alpha:
                                    want = sum(p[c] * p[3] for p in square) / alpha
                                    self.assertAlmostEqual(got[c], want, delta=1)
                else:
                    # Other sizes blend across pixel edges but keep the drawing's coverage.
                    opacity = sum(p[3] for row in drawing for p in row) / 32 ** 2
                    self.assertAlmostEqual(sum(p[3] for row in rows for p in row) / size ** 2,
                                           opacity, delta=0.5)


class WheelTest(unittest.TestCase):
    def test_one_pure_wheel_with_the_package(self):
        run("cmake", "--build", BUILD, "--target", "corvane_wheel")
        wheel = os.path.join(BUILD, "corvane-1.0.0-py3-none-any.whl")
        with zipfile.ZipFile(wheel) as z:
            names = z.namelist()
            info = "corvane-1.0.0.dist-info/"
            self.assertEqual(sorted(n for n in names if not n.startswith(info)),
                             ["corvane/" + f for f in PYTHON_FILES])
            metadata = z.read(info + "METADATA").decode()
            wheel_info = z.read(info + "WHEEL").decode()
        self.assertIn("Root-Is-Purelib: true", wheel_info)
        self.assertIn("Tag: py3-none-any", wheel_info)
        self.assertNotIn("Requires-Dist", metadata)  # the standard library is all it needs
        # Installed as pip installs it, it is the package the tests ran.
        target = tempfile.mkdtemp(prefix="corvane-wheel-")
        self.addCleanup(shutil.rmtree, target, True)
        run("/usr/bin/python3", "-m", "pip", "install", "--quiet", "--no-deps", "--no-index",
            "--target", target, wheel)
        out = run("/usr/bin/python3", "-c", "import corvane; print(corvane.__file__, "
                  "corvane.__version__, len(corvane._library.EXPORTS))",
                  env=dict(os.environ, PYTHONPATH=target), cwd=target)
        self.assertEqual(out.split(), [os.path.join(target, "corvane/__init__.py"), "1.0.0",
                                       "63"])


if __name__ == "__main__":
    unittest.main()
