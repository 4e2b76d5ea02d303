"""kvrb.read and kvrb.write through gzip, bzip2, xz and zstd: chosen by the
name on output, told by the first bytes on input, and read by the codecs'
own Python modules and command."""

import bz2
import gzip
import io
import lzma
import shutil
import subprocess

import pytest

import kvrb


def _zstd_compress(data):
    return subprocess.run(["zstd", "-cq"], input=data, capture_output=True, check=True).stdout


def _zstd_decompress(data):
    return subprocess.run(["zstd", "-dcq"], input=data, capture_output=True, check=True).stdout


# extension, the peer's compress and decompress
CODECS = [
    (".gz", gzip.compress, gzip.decompress),
    (".bz2", bz2.compress, bz2.decompress),
    (".xz", lzma.compress, lzma.decompress),
    (".zst", _zstd_compress, _zstd_decompress),
]

requires_zstd = pytest.mark.skipif(shutil.which("zstd") is None, reason="the zstd command (scripts/setup.sh)")


def _codecs():
    return [pytest.param(*c, marks=requires_zstd if c[0] == ".zst" else ()) for c in CODECS]


def _same(a, b):
    assert (a.node_count, a.edge_count) == (b.node_count, b.edge_count)
    assert a.edges.tolist() == b.edges.tolist()
    assert [p.name for p in a.properties] == [p.name for p in b.properties]


@pytest.mark.parametrize("extension,compress,decompress", _codecs())
@pytest.mark.parametrize("format", ["kvrb", "graphml"])
def test_written_by_name_read_by_peers_and_back(tmp_path, lesmis, format, extension, compress, decompress):
    h = kvrb.read(lesmis)
    plain = tmp_path / f"plain.{format}"
    kvrb.write(plain, h)
    path = tmp_path / f"g.{format}{extension}"
    kvrb.write(path, h)
    packed = path.read_bytes()
    assert decompress(packed) == plain.read_bytes()
    # By path, by bytes, by file object; the name or the first bytes tell.
    for source in (path, packed, io.BytesIO(packed)):
        _same(kvrb.read(source), h)
    renamed = tmp_path / "no-extension"
    renamed.write_bytes(packed)
    _same(kvrb.read(renamed), h)
    # What the peer compresses reads as well.
    _same(kvrb.read(compress(plain.read_bytes())), h)
    _same(kvrb.read(compress(plain.read_bytes()), format=format), h)


def test_broken_streams_are_format_errors(tmp_path, lesmis):
    h = kvrb.read(lesmis)
    kvrb.write(tmp_path / "g.graphml.gz", h)
    packed = (tmp_path / "g.graphml.gz").read_bytes()
    cut = tmp_path / "cut.graphml.gz"
    cut.write_bytes(packed[:-5])
    kvrb_cut = tmp_path / "cut.kvrb.gz"
    kvrb_cut.write_bytes(gzip.compress(lesmis.read_bytes())[:-5])
    for source in (cut, cut.read_bytes(), kvrb_cut, kvrb_cut.read_bytes()):
        with pytest.raises(kvrb.FormatError, match="the gzip data is truncated"):
            kvrb.read(source)
    with pytest.raises(kvrb.FormatError, match="the bzip2 data holds no document of "):
        kvrb.read(bz2.compress(b"neither format"))
    # Not compressed and no format's: .kvrb refuses it, as before.
    with pytest.raises(kvrb.FormatError, match="offset 0"):
        kvrb.read(b"junk bytes")


def test_tables_beside_each_other_are_each_compressed(tmp_path):
    import pandas as pd
    edges = pd.DataFrame({"source": ["a", "b"], "target": ["b", "c"], "w": [1.5, 2.5]})
    nodes = pd.DataFrame({"group": ["A", "B", "C"]}, index=pd.Index(["a", "b", "c"], name="id"))
    kvrb.write(tmp_path / "edges.csv.gz", kvrb.from_pandas(edges, nodes))
    # pandas reads each table through its own gzip.
    assert pd.read_csv(tmp_path / "nodes.csv.gz")["group:string"].tolist() == ["A", "B", "C"]
    assert len(pd.read_csv(tmp_path / "edges.csv.gz")) == 2
    got_nodes, got_edges = kvrb.to_pandas(kvrb.read(tmp_path / "edges.csv.gz"))
    assert got_nodes["group"].tolist() == ["A", "B", "C"]
    assert got_edges["w"].tolist() == [1.5, 2.5]
    cut = (tmp_path / "nodes.csv.gz").read_bytes()
    (tmp_path / "nodes.csv.gz").write_bytes(cut[:-4])
    with pytest.raises(kvrb.FormatError, match=r"the gzip data is truncated \(in .*nodes.csv.gz\)"):
        kvrb.read(tmp_path / "edges.csv.gz")
