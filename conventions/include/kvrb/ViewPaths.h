//===- kvrb/ViewPaths.h - view path texts and the bitmap directory -*- C++ -*-===//
//
// Two properties hold file paths: "viewFont" and "viewTexture" (the whole
// name, case and all). Their texts name files in the host's bitmap
// directory, which differs from one installation to the next, so a file
// carries the marker "KavroBitmapDir/" in place of the directory: the
// writer replaces the first occurrence of the directory, wherever it lies
// in the text, and a reader puts its own directory in place of the first
// marker. With the directory /opt/bm/:
//
//   /opt/bm/wood.png               KavroBitmapDir/wood.png
//   x:/opt/bm/a.png;/opt/bm/b.png  x:KavroBitmapDir/a.png;/opt/bm/b.png
//
// The empty directory is found at the start of every text, so the marker
// then goes in front of each.
//
//===----------------------------------------------------------------------===//
#ifndef KVRB_CONVENTIONS_VIEWPATHS_H
#define KVRB_CONVENTIONS_VIEWPATHS_H

#include <cstddef>
#include <string>
#include <utility>

namespace kvrb {

/// What the file holds in place of the bitmap directory.
constexpr const char BITMAP_MARKER[] = "KavroBitmapDir/";
constexpr std::size_t BITMAP_MARKER_SIZE = sizeof BITMAP_MARKER - 1;

/// Whether the property `name` holds view paths.
inline bool isViewPathProperty(const std::string &name) { return name == "viewFont" || name == "viewTexture"; }

/// A bitmap directory as a user names it (kvrb's --bitmap-dir, Python's
/// bitmap_dir), in the form the host holds it. A text holds the directory
/// and then a file name, so a directory without its slash gets one; the
/// empty directory stays empty. "/opt/bm" and "/opt/bm/" give "/opt/bm/".
inline std::string bitmapDirectory(std::string given) {
  if (!given.empty() && given.back() != '/')
    given += '/';
  return given;
}

/// The view path rewrite for one bitmap directory, both ways: the writer's
/// and the reader's side of the same rule.
class ViewPaths {
public:
  /// `dir` as the host holds it (see bitmapDirectory), taken as it is.
  explicit ViewPaths(std::string dir) : dir_(std::move(dir)) {}

  /// Replaces the first occurrence of the directory in `text` by the marker.
  void toFile(std::string &text) const {
    const std::string::size_type at = text.find(dir_);
    if (at != std::string::npos)
      text.replace(at, dir_.size(), BITMAP_MARKER, BITMAP_MARKER_SIZE);
  }

  /// Replaces the first marker in `text` by the directory.
  void fromFile(std::string &text) const {
    const std::string::size_type at = text.find(BITMAP_MARKER, 0, BITMAP_MARKER_SIZE);
    if (at != std::string::npos)
      text.replace(at, BITMAP_MARKER_SIZE, dir_);
  }

  const std::string &directory() const { return dir_; }

private:
  std::string dir_;
};

} // namespace kvrb

#endif // KVRB_CONVENTIONS_VIEWPATHS_H
