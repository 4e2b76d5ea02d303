"""cmake --install puts a working package into site-packages: installed into
a folder of its own, it loads the installed kavro-core and plugin, not the
build's."""

import os
import subprocess
import sys

import pytest


def test_installed_package_writes_and_reads(tmp_path):
    site = os.environ["KVRB_PYTHON_INSTALL_DIR"]
    if os.path.isabs(site):
        pytest.skip("the package installs outside the prefix, to " + site)
    prefix = tmp_path / "prefix"
    subprocess.run([os.environ["KVRB_CMAKE"], "--install", os.environ["KVRB_BUILD_DIR"], "--prefix", str(prefix)],
                   check=True, capture_output=True)
    script = (
        "import kvrb, kvrb._paths, numpy, os, sys\n"
        "print(kvrb.__file__); print(os.path.realpath(kvrb._paths.PLUGIN_DIR))\n"
        "kvrb.write('out.kvrb', numpy.array([[0, 1], [1, 1]]))\n"
        "print(kvrb.read('out.kvrb').edges.tolist())\n"
        "print([l.split()[-1] for l in open('/proc/self/maps') if 'kavro-core' in l or 'kvrbexport' in l][:1])\n")
    env = dict(os.environ, PYTHONPATH=str(prefix / site))
    r = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, env=env, capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    package, plugin_dir, edges, loaded = r.stdout.splitlines()
    assert package.startswith(str(prefix / site))
    assert plugin_dir == os.path.realpath(prefix / os.environ["KVRB_LIBDIR"])
    assert edges == "[[0, 1], [1, 1]]"
    assert str(prefix) in loaded
