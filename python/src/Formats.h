//===- Formats.h - the formats of the registry, for Python ------*- C++ -*-===//
//
// kvrb.read and kvrb.write reach every format of the registry
// (kvrb/Formats.h) by name, by extension or by first bytes, compressed or
// not; a plain .kvrb keeps its own paths (Module.cpp, Build.cpp), which
// load the whole file and read it where it lies.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_PYTHON_FORMATS_H
#define KVRB_PYTHON_FORMATS_H

#include "kvrb/Format.h"

#include <pybind11/pybind11.h>

#include <memory>
#include <string>

namespace kvrbpy {

/// Adds formats(), format_of(path), compression_of(path), read_format(path,
/// name) and write_format(hierarchy, path, name, bitmap_dir) to `m`.
void addFormats(pybind11::module_ &m);

/// The format of that name; ValueError for none.
const kvrb::Format &formatNamed(const std::string &name);

/// A start check (OwnedBytes::StartCheck) for a file read as .kvrb: its
/// signature, or a compression's magic number; else the signature's error.
void checkKvrbOrCompressed(const void *data);

/// The hierarchy of data[0, size), which holds still while this runs: in
/// `format`, or (null) in the one its first bytes show, .kvrb when none
/// does; compressed data is decompressed first.
std::unique_ptr<kvr::Graph> readLoaded(const void *data, std::size_t size, const kvr::ReadOptions &options,
                                       const kvrb::Format *format);

} // namespace kvrbpy

#endif // KVRB_PYTHON_FORMATS_H
