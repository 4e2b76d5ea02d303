//===- StreamDevice.cpp - Qt devices over standard streams ----------------===//
#include "StreamDevice.h"

namespace kvrb {

// Both constructors open their device at once, so Qt's reads and writes reach the stream through
// readData and writeData, which turn its state into a byte count or -1.
InputStreamDevice::InputStreamDevice(std::istream &in) : in_(in) { open(QIODevice::ReadOnly); }

bool InputStreamDevice::atEnd() const {
  // The base test only shows that Qt's own buffer is empty; peek asks the stream itself and may
  // block.
  return QIODevice::atEnd() && (!in_.good() || in_.peek() == std::char_traits<char>::eof());
}

qint64 InputStreamDevice::readData(char *data, qint64 maxSize) {
  if (!in_.good())
    return in_.bad() ? -1 : 0;
  in_.read(data, static_cast<std::streamsize>(maxSize));
  if (in_.bad())
    return -1;
  // A short last read sets eofbit and failbit, not badbit: with 10 bytes left and maxSize 16 this
  // returns 10, and the next call 0.
  return static_cast<qint64>(in_.gcount());
}

OutputStreamDevice::OutputStreamDevice(std::ostream &out) : out_(out) { open(QIODevice::WriteOnly); }

qint64 OutputStreamDevice::writeData(const char *data, qint64 size) {
  out_.write(data, static_cast<std::streamsize>(size));
  return out_ ? size : -1;
}

} // namespace kvrb
