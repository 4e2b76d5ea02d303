"""pip's build of the package kvrb (pyproject.toml): CMake builds the
extension, kavro-core and the plugin and installs them as one package
folder that carries its libraries, which goes into the wheel as it is."""

import os
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = os.path.dirname(os.path.abspath(__file__))


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        temp = os.path.abspath(self.build_temp)
        build, stage = os.path.join(temp, "cmake"), os.path.join(temp, "stage")
        shutil.rmtree(stage, ignore_errors=True)
        configure = ["cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                     "-DKVRB_BUILD_TESTS=OFF", "-DKVRB_BUILD_PYTHON=ON",
                     f"-DPython3_EXECUTABLE={sys.executable}",
                     f"-DCMAKE_INSTALL_PREFIX={stage}",
                     # Absolute, so outside the prefix: the package carries
                     # kavro-core and the plugin (python/CMakeLists.txt).
                     f"-DKVRB_PYTHON_INSTALL_DIR={os.path.join(stage, 'site')}"]
        if shutil.which("ninja") and not os.path.exists(os.path.join(build, "CMakeCache.txt")):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", build, "-j", jobs], check=True)
        subprocess.run(["cmake", "--install", build], check=True)
        package = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        shutil.copytree(os.path.join(stage, "site", "kvrb"), package, symlinks=True, dirs_exist_ok=True)


setup(
    packages=[],
    ext_modules=[Extension("kvrb._kvrb", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Beside the CMake build folders, which are build*/ too.
    options={"build": {"build_base": "build-pip"}, "egg_info": {"egg_base": "build-pip"}},
)
