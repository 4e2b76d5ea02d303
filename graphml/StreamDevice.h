//===- StreamDevice.h - Qt devices over standard streams --------*- C++ -*-===//
//
// QXmlStreamReader and QXmlStreamWriter work on a QIODevice; these adapt a
// std::istream or std::ostream to one, so documents stream through without
// being held in memory. Both are sequential and borrow their stream, which
// must outlive them.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_GRAPHML_STREAMDEVICE_H
#define KVRB_GRAPHML_STREAMDEVICE_H

#include <QIODevice>

#include <istream>
#include <ostream>

namespace kvrb {

class InputStreamDevice final : public QIODevice {
public:
  /// Opens itself read-only on `in` (borrowed).
  explicit InputStreamDevice(std::istream &in);
  bool isSequential() const override { return true; }
  bool atEnd() const override;
  /// True when the stream failed for another reason than its end.
  bool streamError() const { return in_.bad(); }

protected:
  qint64 readData(char *data, qint64 maxSize) override;
  qint64 writeData(const char *, qint64) override { return -1; }

private:
  std::istream &in_;
};

class OutputStreamDevice final : public QIODevice {
public:
  /// Opens itself write-only on `out` (borrowed).
  explicit OutputStreamDevice(std::ostream &out);
  bool isSequential() const override { return true; }

protected:
  qint64 readData(char *, qint64) override { return -1; }
  qint64 writeData(const char *data, qint64 size) override;

private:
  std::ostream &out_;
};

} // namespace kvrb

#endif // KVRB_GRAPHML_STREAMDEVICE_H
