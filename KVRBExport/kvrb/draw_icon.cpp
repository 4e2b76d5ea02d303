//===- draw_icon.cpp - draws the plugin's icon, kvrb_icon.png --------------===//
//
// A 32 x 32 RGBA image: a shaded sphere whose hue turns around its centre,
// with two rows of black binary digits across it. The digits are drawn pixel
// by pixel from 3 x 5 glyphs, so the result does not depend on the fonts of
// the machine that draws it.
//
// Usage: kvrb-draw-icon OUTPUT.png
// The icon in the repository is this program's output; run it again only to
// change the picture.
//
//===----------------------------------------------------------------------===//
#include <QColor>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int SIZE = 32;
constexpr double PI = 3.14159265358979323846;

// 3 x 5 glyphs, one row of three bits per entry, high bit on the left.
constexpr unsigned char GLYPH_0[5] = {0b111, 0b101, 0b101, 0b101, 0b111};
constexpr unsigned char GLYPH_1[5] = {0b010, 0b110, 0b010, 0b010, 0b111};

/// The alpha of pixel (x, y): the part of the pixel inside the disc, found
/// by 4 x 4 supersampling so the rim is smooth.
double coverage(int x, int y, double centre, double radius) {
  int inside = 0;
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx) {
      double dx = x + (sx + 0.5) / 4 - centre;
      double dy = y + (sy + 0.5) / 4 - centre;
      if (dx * dx + dy * dy <= radius * radius)
        ++inside;
    }
  return inside / 16.0;
}

/// Paints the sphere: the hue follows the angle around the centre, the
/// lightness a light from the upper left.
void drawSphere(QImage &image) {
  const double centre = SIZE / 2.0;
  const double radius = SIZE / 2.0 - 1;
  for (int y = 0; y < SIZE; ++y)
    for (int x = 0; x < SIZE; ++x) {
      double alpha = coverage(x, y, centre, radius);
      if (alpha == 0) {
        image.setPixelColor(x, y, QColor(0, 0, 0, 0));
        continue;
      }
      double nx = (x + 0.5 - centre) / radius;
      double ny = (y + 0.5 - centre) / radius;
      double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
      // Light direction (-0.5, -0.5, 0.707), normalised.
      double light = std::max(0.0, -0.5 * nx - 0.5 * ny + 0.707 * nz);
      double hue = (std::atan2(ny, nx) + PI) / (2 * PI);
      QColor c = QColor::fromHsvF(static_cast<float>(hue), 0.85f,
                                  static_cast<float>(0.35 + 0.65 * light));
      c.setAlphaF(static_cast<float>(alpha));
      image.setPixelColor(x, y, c);
    }
}

/// Draws `digits` (a string of '0' and '1') in black, left edge at `left`,
/// top at `top`, one blank column between glyphs.
void drawDigits(QImage &image, const char *digits, int left, int top) {
  for (int i = 0; digits[i] != '\0'; ++i) {
    const unsigned char *glyph = digits[i] == '1' ? GLYPH_1 : GLYPH_0;
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col)
        if (glyph[row] & (0b100 >> col))
          image.setPixelColor(left + 4 * i + col, top + row, QColor(0, 0, 0, 255));
  }
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  QImage image(SIZE, SIZE, QImage::Format_ARGB32);
  drawSphere(image);
  // Six glyphs of 3 pixels with 1-pixel gaps are 23 pixels wide, so a left
  // edge of 5 centres them: 5 + 23 + 4 = 32. The rows sit above and below
  // the middle, at rows 9 to 13 and 18 to 22.
  drawDigits(image, "101100", 5, 9);
  drawDigits(image, "010011", 5, 18);
  if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
