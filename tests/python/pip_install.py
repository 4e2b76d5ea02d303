"""`pip install --no-build-isolation .` into a fresh virtualenv that sees
the system's packages (numpy, networkx): the package builds offline with
Debian's setuptools, carries its libraries, imports, and writes and reads
a graph. The source is copied first, so that the build's own folders go
into the test's temporary folder, not the source tree."""

import os
import shutil
import subprocess
import sys

import pytest

SCRIPT = r"""
import os, sys
import networkx as nx
import kvrb
package = os.path.dirname(kvrb.__file__)
assert package.startswith(sys.prefix), package
G = nx.Graph([(0, 1), (1, 2)])
nx.set_node_attributes(G, {0: "a", 1: "b", 2: "c"}, "name")
kvrb.write("g.kvrb", G)
back = kvrb.to_networkx(kvrb.read("g.kvrb"), create_using=nx.Graph)
assert nx.utils.graphs_equal(back, G) and dict(back.nodes(data="name")) == {0: "a", 1: "b", 2: "c"}
loaded = {l.split()[-1] for l in open("/proc/self/maps") if "kavro-core" in l or "kvrbexport" in l}
assert loaded and all(p.startswith(package) for p in loaded), loaded
print("ok")
"""


def test_pip_installs_a_working_package_into_a_virtualenv(tmp_path):
    for module in ("ensurepip", "pip", "setuptools", "wheel"):
        if subprocess.run([sys.executable, "-c", f"import {module}"], capture_output=True).returncode != 0:
            pytest.skip(f"{sys.executable} has no {module} (scripts/setup.sh installs it)")
    source, root = tmp_path / "source", os.environ["KVRB_SOURCE_DIR"]
    # Less the checkout's own build folders and output, at its top.
    left_out = shutil.ignore_patterns(".git", "build*", "out")
    shutil.copytree(root, source, ignore=lambda folder, names: left_out(folder, names) if folder == root else [])
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    python = str(venv / "bin" / "python")
    env = dict(os.environ, PIP_NO_CACHE_DIR="1", PIP_DISABLE_PIP_VERSION_CHECK="1", HOME=str(tmp_path))
    env.pop("PYTHONPATH", None)
    r = subprocess.run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", str(source)],
                       cwd=tmp_path, env=env, capture_output=True, text=True)
    assert r.returncode == 0, r.stdout[-4000:] + r.stderr[-4000:]
    r = subprocess.run([python, "-c", SCRIPT], cwd=tmp_path, env=env, capture_output=True, text=True)
    assert (r.returncode, r.stdout) == (0, "ok\n"), r.stderr
