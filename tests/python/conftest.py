"""Shared fixtures: the Les Miserables sample as .kvrb, made by the kvrb
command through the plugin."""

import os
import subprocess

import pytest


@pytest.fixture(scope="session")
def lesmis(tmp_path_factory):
    out = tmp_path_factory.mktemp("sample") / "lesmis.kvrb"
    subprocess.run([os.environ["KVRB_TOOL"], "convert", os.environ["KVRB_SAMPLE"], str(out)], capture_output=True,
                   check=True)
    return out
